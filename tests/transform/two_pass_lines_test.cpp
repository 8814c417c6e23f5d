// Single lines and spans of the two-pass resampler, whose results can be worked out by hand.
#include <xmmintrin.h>

#include <numeric>

#include "jx/transform/perspective/inside_span_resamplers.h"
#include "support/samples.h"
#include "transform/mappings.h"

namespace jxtest {
namespace {

// Every line of the first pass reads position (slope k + offset) / (1 + tilt k) for pixel k.
template <class Effect>
struct OneLine : Effect {
  OneLine(koJXInterpolationType type, double slope, double offset, double tilt = 0) : mapping{slope, offset, tilt} {
    this->SetInterpolationType(type);
  }

  int ComputePass1Transformation(double, double& num_slope, double& num_offset, double& den_slope,
                                 double& den_offset) override {
    std::tie(num_slope, num_offset, den_slope, den_offset) = std::tuple(mapping[0], mapping[1], mapping[2], 1);
    return 1;
  }

  // `in` and the result are four samples for each pixel, or 4:2:2 rows in the order Y Cb Y Cr.
  template <class T>
  std::vector<T> Resample(std::vector<T> in, koJXIntermediateFormats in_layout, koJXIntermediateFormats out_layout,
                          int count) {
    const int in_step = in_layout == koJXIntermediatePairs ? 2 : 4;
    const int out_step = out_layout == koJXIntermediatePairs ? 2 : 4;
    const int length = static_cast<int>(in.size()) / in_step;
    std::vector<T> out(count * out_step, 7);
    T* const none = nullptr;
    this->ResampleLine(1, in.data(), none, in_layout, T{0}, 0, 1, 3, 5, 7, in_step, in_step, 0, 0, length - 1, 0, 0,
                       length, 1, 0, out.data(), none, out_layout, 0, out_step, out_step, 0, 0, 0, count, count - 1,
                       none, none, 0, 0, 0, 0, 0, 1.0, covered[0], covered[1], covered[2], covered[3]);
    return out;
  }

  // The first channel of a line of grey pixels.
  template <class T = uint8_t>
  Samples Gray(const Samples& levels, int count) {
    std::vector<T> in;
    for (const double level : levels) in.insert(in.end(), 4, static_cast<T>(level));
    const std::vector<T> out = Resample(in, koJXIntermediateFourSamples, koJXIntermediateFourSamples, count);
    std::vector<double> result;
    for (int pixel = 0; pixel < count; ++pixel) result.push_back(out[4 * pixel]);
    return result;
  }

  double mapping[3];
  int covered[4] = {};
};

using AffineLine = OneLine<koJXAffineTransform>;
using PerspectiveLine = OneLine<koJXPerspectiveTransform>;

TEST(TwoPassLines, ARowOfOddWidthHasNoLastCr) {
  const Bytes row = {10, 100, 20, 200, 30, 111, 40, 210, 50, 120};
  const Bytes pixels = {10, 100, 200, 255, 20, 106, 205, 255, 30, 111, 210, 255, 40, 116, 210, 255, 50, 120, 210, 255};
  EXPECT_EQ(AffineLine(kNearest, 1, 0).Resample(row, koJXIntermediatePairs, koJXIntermediateYCCA, 5), pixels);
  EXPECT_EQ(PerspectiveLine(kNearest, 1, 0).Resample(row, koJXIntermediatePairs, koJXIntermediateYCCA, 5), pixels);
  EXPECT_EQ(PerspectiveLine(kNearest, 1, 0).Resample(pixels, koJXIntermediateYCCA, koJXIntermediatePairs, 5), row);
  EXPECT_EQ(AffineLine(kNearest, 1, 0).Resample(Bytes{10, 100}, koJXIntermediatePairs, koJXIntermediateYCCA, 1),
            (Bytes{10, 100, 100, 255}));
}

TEST(AffineLines, ALinearSpanInsideARowTakesChromaStraightFromThePairs) {
  const Bytes row = {0, 10, 0, 0, 0, 11, 0, 0, 0, 11, 0, 0, 0, 11, 0, 0};
  const Bytes out = AffineLine(kLinear, 0.5, 0).Resample(row, koJXIntermediatePairs, koJXIntermediateYCCA, 4);
  // Pixel 1 lies a quarter of the way from 10 to 11. By way of the second pixel's rounded mean it would be 11.
  EXPECT_EQ(Samples(out[1], out[5], out[9], out[13]), Samples(10, 10, 11, 11));
}

TEST(AffineLines, EdgesFadeIntoTheFillAndReportWhatTheyReach) {
  AffineLine enlarged(kLinear, 0.5, -1.5);
  EXPECT_EQ(enlarged.Gray({100, 201}, 7), Samples(7, 7, 50, 100, 151, 201, 101));
  EXPECT_EQ(Samples(enlarged.covered), Samples(2, 6, 7, 6));

  // Pixel k covers the source from 2.5 k - 1.5 to 2.5 k + 1, in either direction.
  EXPECT_EQ(AffineLine(kLinear, 2.5, -0.75).Gray({100, 50, 200, 20}, 3), Samples(40, 104, 4));
  EXPECT_EQ(AffineLine(kLinear, -2.5, 4.25).Gray({100, 50, 200, 20}, 3), Samples(4, 104, 40));
  EXPECT_TRUE(Near(AffineLine(kLinear, -2.5, 4.25).Gray<float>({100, 50, 200, 20}, 3), {4, 104, 40}, 1e-4));
}

TEST(AffineLines, LargeStepsKeepTheirWholePixels) {
  std::vector<double> ramp(40);
  std::iota(ramp.begin(), ramp.end(), -20);
  EXPECT_EQ(AffineLine(kNearest, 5.25, 0.5).Gray<int16_t>(ramp, 5), Samples(-19, -14, -9, -4, 2));
  EXPECT_EQ(AffineLine(kLinear, 9000, 4499.5).Gray<int16_t>(std::vector(9000, -16384.0), 1), Samples(-16384));
}

TEST(PerspectiveLines, TheBoxFilterCountsTheFillAtAnEdge) {
  // The footprint runs from -1.5 to 1.5: half of it is fill, and the rounding of the weights takes the half code.
  EXPECT_EQ(PerspectiveLine(kLinear, 3, -0.5).Gray({255, 255, 0}, 1), Samples(127));
  EXPECT_TRUE(Near(PerspectiveLine(kLinear, 3, -0.5).Gray<float>({6, 6, 0}, 1), {3}, 1e-6));
}

TEST(PerspectiveLines, EachSideOfThePoleReportsItsOwnRange) {
  // The position is 10 + 9 / (k - 4.5): it falls from 8 to below 0, and comes back from above 19 towards 10.
  PerspectiveLine line(kNearest, -10 / 4.5, 8, -1 / 4.5);
  std::vector<double> ramp(20);
  std::iota(ramp.begin(), ramp.end(), 100);
  EXPECT_EQ(line.Gray(ramp, 9), Samples(108, 107, 106, 104, 7, 7, 116, 114, 113));
  EXPECT_EQ(Samples(line.covered), Samples(6, 8, 0, 3));
}

TEST(PerspectiveLines, ACutPairAtTheEndOfARowIsAnEdgePixel) {
  // Inside, a position of 127.6 / 256 after a pixel becomes a half, which gives 128. At an edge it gives 127.
  Bytes row(24);
  for (size_t pixel = 0; pixel < 12; pixel += 2) row[2 * pixel] = 255;
  const Bytes out = PerspectiveLine(kLinear, 1, 1.4985).Resample(row, koJXIntermediatePairs, koJXIntermediateYCCA, 3);
  EXPECT_EQ(Samples(out[0], out[8]), Samples(128, 127));
}

// ---- The exported inside spans

struct InsideSpan {
  bool vector;
  double slope, offset;
  int count;
  bool every_other_pixel = false;

  // The first channel of the result, from pixels whose first channel is `levels`.
  template <template <class> class Resampler>
  Samples Of(const Bytes& levels) const {
    Bytes in;
    for (const uint8_t level : levels) in.insert(in.end(), {level, 0, 0, 255});
    Bytes out(4 * count, 7);
    const auto call = [&](auto... leading) {
      Resampler<koJXTransFormatUByte>::DoOperation(leading..., 0, count, slope, offset, 0, 1, in.data(), nullptr,
                                                   koJXIntermediateFourSamples, 0, 0, 0, 0, 0, 0, 4, 4, 0,
                                                   int(levels.size()) - 1, out.data(), nullptr,
                                                   koJXIntermediateFourSamples, 4, 8, 0, 0, nullptr, nullptr, 0, 0, 0);
    };
    if constexpr (std::is_same_v<Resampler<koJXTransFormatUByte>, InsideSpanFilteredResampler<koJXTransFormatUByte>>) {
      call(vector, every_other_pixel);
    } else {
      call(vector);
    }
    Bytes firsts;
    for (int pixel = 0; pixel < count; ++pixel) firsts.push_back(out[4 * pixel]);
    return firsts;
  }
};

TEST(InsideSpans, NearestTiesGoToTheEvenPixelOnlyInWholeGroups) {
  const Bytes ramp = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ((InsideSpan{true, 0.5, 0, 7}.Of<InsideSpanNearestNeighbourResampler>(ramp)), Samples(0, 0, 1, 2, 2, 3, 3));
  EXPECT_EQ((InsideSpan{false, 0.5, 0, 7}.Of<InsideSpanNearestNeighbourResampler>(ramp)), Samples(0, 1, 1, 2, 2, 3, 3));
}

TEST(InsideSpans, NearestGroupsIgnoreTheRoundingModeOfTheHostAndRestoreIt) {
  const unsigned before = _MM_GET_ROUNDING_MODE();
  _MM_SET_ROUNDING_MODE(_MM_ROUND_UP);
  const Samples picked = InsideSpan{true, 1, 0.25, 4}.Of<InsideSpanNearestNeighbourResampler>({0, 1, 2, 3, 4});
  const unsigned after = _MM_GET_ROUNDING_MODE();
  _MM_SET_ROUNDING_MODE(before);
  EXPECT_EQ(picked, Samples(0, 1, 2, 3));
  EXPECT_EQ(after, _MM_ROUND_UP);
}

TEST(InsideSpans, LinearPositionsHaveEightBitsUnlessTheSpanIsOnePixel) {
  // The position 127.6 / 256 becomes a half, and gives 127.5 where 127.1 is exact.
  EXPECT_EQ((InsideSpan{false, 0.25, 0.4985, 2}.Of<InsideSpanLinearResampler>({0, 255}))[0], 128);
  EXPECT_EQ((InsideSpan{false, 0.25, 0.4985, 1}.Of<InsideSpanLinearResampler>({0, 255}))[0], 127);
}

TEST(InsideSpans, TheBoxFilterRoundsItsFirstWeightByThePath) {
  // The first footprint runs from 1.5 to 3.75. Its weights are 57, 113 and 86, but 56, 113 and 87 in a group.
  Bytes levels(12);
  levels[1] = 255;
  EXPECT_EQ((InsideSpan{false, 2.25, 2.1255, 4}.Of<InsideSpanFilteredResampler>(levels)), Samples(57, 0, 0, 0));
  EXPECT_EQ((InsideSpan{true, 2.25, 2.1255, 4}.Of<InsideSpanFilteredResampler>(levels)), Samples(56, 0, 0, 0));
  EXPECT_EQ((InsideSpan{true, 2.25, 2.1255, 3}.Of<InsideSpanFilteredResampler>(levels)), Samples(57, 0, 0));
}

TEST(InsideSpans, AFootprintTooLongForItsWeightsGivesTheClosingPixel) {
  // 256 pixels weigh 1 / 256 each. Any more weigh nothing.
  Bytes levels(1300, 10);
  levels[256] = levels[1200] = 200;
  EXPECT_EQ((InsideSpan{false, 256, 127.5001, 1}.Of<InsideSpanFilteredResampler>(levels)), Samples(10));
  EXPECT_EQ((InsideSpan{false, 1200, 599.5001, 1}.Of<InsideSpanFilteredResampler>(levels)), Samples(200));
}

TEST(InsideSpans, TheBoxFilterPassesOverEveryOtherPixel) {
  const Bytes levels = {10, 11, 200, 200, 30, 40, 200, 200, 50, 70, 0};
  EXPECT_EQ((InsideSpan{true, 2, 0.5001, 5, true}.Of<InsideSpanFilteredResampler>(levels)), Samples(11, 7, 35, 7, 60));
}

}  // namespace
}  // namespace jxtest
