/*
 * Checks the windowed line blurs at the level of their single routines: one recursive pass, whole
 * RGBA lines, the column convolution and the output writer. The filters are configured through
 * their fields, and the vector routines return how much they handled, with 0 meaning that they did
 * nothing.
 */
#include "jx/filter/window_filters.h"

#include <span>
#include <vector>

#include "filter/blur_model.h"

namespace jxtest {
namespace {

template <class Filter>
Filter Make(double sigma, unsigned radius) {
  Filter filter;
  filter.m_dfSigma = sigma;
  filter.m_uRadius = radius;
  // The decay is derived from the spread, so this must follow any direct change to the fields.
  filter.ParametersHaveChanged();
  return filter;
}

// A spread of 2 gives the exponential window a decay of one half.
TEST(WindowFilters, OnePassWritesTheWindowInReverse) {
  // Two channels of six pixels give 6 - 2 = 4 results. The weights are 4/7, 2/7 and 1/7, so the 7
  // spreads as 4, 2, 1, 0 and is stored last pixel first.
  auto filter = Make<koJXBlurIIR1D>(2, 2);
  EXPECT_EQ(filter.m_nDecayQ16, 32768);
  std::vector<float> in = {0, 0, 0, 0, 7, 14, 0, 0, 0, 0, 0, 0};
  std::vector<float> out(8, -1);
  filter.Execute1Pass(2, 6, in.data(), out.data());
  EXPECT_TRUE(Near(out, {0, 0, 1, 2, 2, 4, 4, 8}, 1e-6));
}

TEST(WindowFilters, LinesStayAsTheyAreWithoutASpreadARadiusOrAWholeWindow) {
  // In turn: no spread, no radius, and windows of 5 and 19 pixels on a line of 3.
  for (auto filter : {Make<koJXBlurUniformIIR1D>(0, 1), Make<koJXBlurUniformIIR1D>(2, 0),
                      Make<koJXBlurUniformIIR1D>(2, 2), Make<koJXBlurUniformIIR1D>(2, 9)}) {
    const std::vector<short> original = {1, 2, 3, 4, 50, 60, 70, 80, 9, 9, 9, 9};
    std::vector<short> a = original, b = original, scratch_a(12), scratch_b(12);
    filter.ExecuteRGBA(3, a.data(), scratch_a.data());
    filter.ExecuteRGBA2Rows(3, a.data(), b.data(), scratch_a.data(), scratch_b.data());
    EXPECT_EQ(a, original);
    EXPECT_EQ(b, original);
  }
}

TEST(WindowFilters, OnlyTheExponentialWindowHasAColumnRoutine) {
  constexpr int kWidth = 6;
  constexpr int kRows = 9;
  std::vector<short> in(kRows * kWidth);
  in[4 * kWidth + 1] = 1000;
  std::vector<float> out(in.size(), -1);
  const auto run = [&](koJXBlur2Pass1D&& filter) {
    return filter.Convolve2PassFloatVerticalPass_SSE2(in.data(), kRows - 4, 5, kWidth, out.data(), kWidth, 1);
  };
  EXPECT_EQ(run(Make<koJXBlurUniformIIR1D>(3, 2)), 0);
  // Only whole vectors of four columns are done, so columns 4 and 5 keep their -1.
  EXPECT_EQ(run(Make<koJXBlurIIR1D>(3, 2)), 4);

  const Line weights = WeightsOf(koJXBlurTypeExponential, 2, 1.5);
  for (int y = 2; y < kRows - 2; ++y) {
    EXPECT_TRUE(Near(std::span(out).subspan(y * kWidth, kWidth), {0, 1000 * weights[y - 2], 0, 0, -1, -1}, 1e-3));
  }
}

TEST(WindowFilters, OutputWriterDoesWholeVectorsUnderAMatchingMask) {
  const std::vector<float> values = {0.5, 1.5, -2.7f, 1e9, 100, 100, 100, 100, 5, 5, 5, 5};
  const std::vector<short> input(12, 10);
  // A mask of 16384 is full weight and 20000 counts as full; 8192 mixes half: (100 + 10) / 2 = 55.
  // Channel 1 keeps the input's 10, and the third pixel, which fills no pair, is not written.
  const std::vector<short> mask = {20000, 0, 0, 0, 8192, 0, 0, 0, 0, 0, 0, 0};
  std::vector<short> out(12, -1);
  const auto write = [&](int mask_pixel_bytes) {
    return koJXBlurIIR1D().TwoPassConvolveWriteOutput_SSE2(values.data(), input.data(), 3, 4,
                                                           koJXModeAllChannels & ~koJXModeChannel1, out.data(),
                                                           mask.data(), mask_pixel_bytes);
  };
  EXPECT_EQ(write(2), 0);
  EXPECT_EQ(write(8), 2);
  EXPECT_EQ(Samples(out), Samples(0, 10, -3, 32767, 55, 10, 55, 55, -1, -1, -1, -1));
}

}  // namespace
}  // namespace jxtest
