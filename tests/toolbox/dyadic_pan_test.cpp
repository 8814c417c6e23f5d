#include "jx/toolbox/dyadic_pan.h"

#include <cmath>
#include <vector>

#include "jx/base/thread_manager.h"
#include "support/frame.h"
#include "support/runs.h"

namespace jxtest {
namespace {

using Math8 = kojx::MathOf<uint8_t>;
using Math14 = kojx::MathOf<int16_t>;
using MathFloat = kojx::MathOf<float>;

/// Runs one row of `width` pixels, from pixel 1 of `pan` (so that pixel 0 is its left neighbour), over `base`. With
/// `down`, the fraction is vertical, and the line above lies one pixel before: the same samples.
template <class Math, class T>
std::vector<T> PanRow(const std::vector<T>& pan, const std::vector<T>& base, int width, double fraction_x,
                      bool use_simd = false, int even_start = 1, int alternate = 1, bool down = false) {
  std::vector<T> output(base.size(), T(-1));
  koJXDyadicPanParams params = {};
  params.panRow = pan.data() + 4;
  params.baseRow = base.data();
  params.outputRow = output.data();
  (down ? params.fracY : params.fracX) = fraction_x;
  params.alternateOrder = alternate;
  params.evenStart = even_start;
  params.width = width;
  params.useSIMD = use_simd;
  params.panPitch = 4 * sizeof(T);
  (down ? params.verticalOnly : params.horizontalOnly) = fraction_x != 0;
  koJXDyadicPan_Specialized_SrcB_YCC4444_Row<Math>(params);
  return output;
}

TEST(DyadicPanRows, EightBitArithmetic) {
  // Opaque pixels, halfway between luma 235 (left) and 16: 16 + (219 * 128 * 257 + 32896) / 65536 = 126.
  const std::vector<uint8_t> pan = {128, 235, 128, 255, 128, 16, 128, 255, 128, 16, 128, 255};
  EXPECT_EQ(PanRow<Math8>(pan, {128, 50, 128, 60}, 2, 0.5), (std::vector<uint8_t>{128, 126, 128, 16}));
  // Y 100 at alpha 128 over Y 200: 100 + (184 * 127 * 257 + 32896) / 65536 = 192; chroma 100 over 60: 100 - 34 = 66.
  const std::vector<uint8_t> half = {0, 0, 0, 0, 100, 100, 100, 128, 16, 16, 128, 0};
  EXPECT_EQ(PanRow<Math8>(half, {60, 200, 200, 77}, 2, 0), (std::vector<uint8_t>{66, 192, 136, 77}));
  // Transparent black gives the base, and base black gives the sample.
  const std::vector<uint8_t> clear = {0, 0, 0, 0, 128, 16, 128, 0, 128, 16, 128, 0};
  EXPECT_EQ(PanRow<Math8>(clear, {3, 250, 200, 17}, 2, 0), (std::vector<uint8_t>{3, 250, 200, 17}));
  EXPECT_EQ(PanRow<Math8>(half, {128, 16, 128, 16}, 2, 0), (std::vector<uint8_t>{100, 100, 100, 16}));
  // An odd start keeps the base's Cb, Y0 and Cr; an odd end keeps the base's Y1. Luma first here.
  const std::vector<uint8_t> opaque = {0, 0, 0, 0, 10, 20, 30, 255, 40, 50, 60, 255};
  EXPECT_EQ(PanRow<Math8>(opaque, {1, 2, 3, 4}, 1, 0, false, 0, 0), (std::vector<uint8_t>{1, 2, 20, 4}));
  EXPECT_EQ(PanRow<Math8>(opaque, {1, 2, 3, 4}, 1, 0, false, 1, 0), (std::vector<uint8_t>{20, 10, 3, 30}));
}

TEST(DyadicPanRows, FixedPointArithmetic) {
  const std::vector<int16_t> pan = {3, 16384, 0, 16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
  EXPECT_EQ(PanRow<Math14>(pan, {0, 0, 0, 0}, 2, 0.5), (std::vector<int16_t>{2, 8192, 0, 0}));
  // Over: the base scaled by the transparency, saturated.
  const std::vector<int16_t> half = {0, 0, 0, 0, 30000, 30000, -8192, 8192, 0, 0, 0, 0};
  EXPECT_EQ(PanRow<Math14>(half, {16384, 16384, -8192, 100}, 2, 0), (std::vector<int16_t>{32767, 32767, -12288, 100}));
  const std::vector<float> floats = {1, 1, 1, 1, 0.25f, 0.5f, -0.25f, 0.5f, 0, 0, 0, 0};
  EXPECT_EQ(PanRow<MathFloat>(floats, {0.5f, 1, 0.5f, 2}, 2, 0.5),
            (std::vector<float>{0.625f + 0.25f * 0.5f, 0.75f + 0.25f, 0.375f + 0.25f * 0.5f, 0.25f + 1.5f}));
}

/// Panned pixels of one depth, every value kept inside the ranges the arithmetic expects.
template <class T>
std::vector<T> PannedNoise(int pixels, uint32_t seed) {
  std::vector<T> values;
  uint32_t state = seed;
  for (int i = 0; i < 4 * pixels; ++i) {
    state = state * 1664525 + 1013904223;
    const double unit = (state >> 8) / double(1 << 24);
    const int component = i % 4;
    if constexpr (std::is_same_v<T, uint8_t>) {
      const double alpha = 255 * unit;
      values.push_back(T(component == 3   ? alpha
                         : component == 1 ? 16 + alpha * 219 / 255
                                          : 128 + (unit - 0.5) * alpha));
    } else if constexpr (std::is_same_v<T, int16_t>) {
      values.push_back(T(component == 3 ? 16384 * unit : (unit - 0.3) * 20000));
    } else {
      values.push_back(T(component == 3 ? unit : unit - 0.3));
    }
  }
  return values;
}

template <class Math, class T>
void ExpectFastPathNear(double tolerance) {
  for (const int width : {4, 5, 8, 13}) {
    for (const double fraction : {0.0, 0.3, 0.5}) {
      const std::vector<T> pan = PannedNoise<T>(width + 2, width);
      std::vector<T> base = PannedNoise<T>((width + 1) / 2, 7);
      const std::vector<T> scalar = PanRow<Math>(pan, base, width, fraction, false);
      const std::vector<T> simd = PanRow<Math>(pan, base, width, fraction, true);
      for (size_t i = 0; i < scalar.size(); ++i) {
        EXPECT_NEAR(double(simd[i]), double(scalar[i]), tolerance) << width << " " << fraction << " at " << i;
      }
      // Both paths move down as they move across.
      for (const bool use_simd : {false, true}) {
        EXPECT_EQ(PanRow<Math>(pan, base, width, fraction, use_simd, 1, 1, true), use_simd ? simd : scalar);
      }
    }
  }
}

TEST(DyadicPanRows, FourPixelPathIsWithinACodeOfTheFixedPoint) {
  ExpectFastPathNear<Math8, uint8_t>(1);
  ExpectFastPathNear<Math14, int16_t>(1);
  ExpectFastPathNear<MathFloat, float>(1e-6);
}

TEST(DyadicPanRows, BilinearVectorPathEqualsTheFixedPoint) {
  for (const int width : {4, 7, 8, 21}) {
    for (const double fraction : {0.001, 0.25, 0.5, 0.999}) {
      // Two lines of panned pixels, one more than the row on the left.
      const int line = 4 * (width + 1);
      const std::vector<uint8_t> pan = PannedNoise<uint8_t>(2 * (width + 1), width);
      const std::vector<uint8_t> base = PannedNoise<uint8_t>((width + 1) / 2, 11);
      std::vector<uint8_t> results[2];
      for (const bool use_simd : {false, true}) {
        std::vector<uint8_t> output(base.size());
        koJXDyadicPanParams params = {};
        params.panRow = pan.data() + line + 4;
        params.baseRow = base.data();
        params.outputRow = output.data();
        params.fracX = fraction;
        params.fracY = 1 - fraction;
        params.alternateOrder = 1;
        params.evenStart = 1;
        params.width = width;
        params.useSIMD = use_simd;
        params.panPitch = line;
        params.bilinear = 1;
        koJXDyadicPan_Specialized_SrcB_YCC4444_Row<Math8>(params);
        results[use_simd] = output;
      }
      EXPECT_EQ(results[1], results[0]) << width << " " << fraction;
    }
  }
  // By hand: halfway in both directions between 16 and 235 (left) here, 100 and 200 (left) above: 126, 150, and 138.
  const std::vector<uint8_t> pan = {128, 200, 128, 255, 128, 100, 128, 255, 0, 0, 0, 0, 0, 0, 0, 0,
                                    128, 235, 128, 255, 128, 16,  128, 255, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> output(4);
  const std::vector<uint8_t> base = {128, 16, 128, 16};
  koJXDyadicPanParams params = {};
  params.panRow = pan.data() + 20;
  params.baseRow = base.data();
  params.outputRow = output.data();
  params.fracX = params.fracY = 0.5;
  params.alternateOrder = 1;
  params.evenStart = 1;
  params.width = 1;
  params.panPitch = 16;
  params.bilinear = 1;
  koJXDyadicPan_Specialized_SrcB_YCC4444_Row<Math8>(params);
  EXPECT_EQ(output, (std::vector<uint8_t>{128, 138, 128, 16}));
}

// ---- Whole calls

const _hmwUID& kBase8 = OXELUID_CbYCrYA_24;
const _hmwUID& kPan8 = OXELUID_CbYCrA_8_4444;

/// Opaque panned pixels whose values say where they are.
Frame Labelled(int width, int height) {
  Frame frame(kPan8, width, height);
  frame.Paint([](int x, int y) { return Samples(100 + x, 20 + 10 * y + x, 150 + y, 255); });
  return frame;
}

TEST(DyadicPan, WholeMovesLayThePannedImageOverTheBase) {
  const Frame base = Frame::Noise(kBase8, 10, 6, 1);
  const Frame panned = Labelled(4, 5);
  Frame output = Frame::Noise(kBase8, 10, 6, 2);
  ASSERT_EQ(koJXDyadicPan(base, panned, output, 3.0, -2.0, 0xF, nullptr), oxelResultOk);
  for (int y = 0; y < 6; ++y) {
    const Samples row = output.Row(y);
    const Samples base_row = base.Row(y);
    for (int x = 0; x < 10; ++x) {
      const int px = x - 3, py = y + 2;
      const auto over = [&](int column) { return column - 3 >= 0 && column - 3 < 4 && py < 5; };
      // A pair's chroma comes from its first pixel, the panned one where that lies in the region: the pair 6, 7
      // has both chroma samples of panned pixel 3, though pixel 7 keeps the base's luma.
      const int pair = x & ~1;
      const bool chroma_over = over(pair);
      EXPECT_EQ(row[2 * x + 1], over(x) ? 20 + 10 * py + px : base_row[2 * x + 1]) << x << ", " << y;
      const int chroma = 2 * x;
      const double expected_chroma = x % 2 == 0 ? (chroma_over ? 100 + (pair - 3) : base_row[chroma])
                                                : (chroma_over ? 150 + py : base_row[chroma]);
      EXPECT_EQ(row[chroma], expected_chroma) << x << ", " << y;
      EXPECT_EQ(output.Alpha(x, y), base.Alpha(x, y));
    }
  }
}

TEST(DyadicPan, CopiesTheBaseOnSeveralThreadsAndPansItsRowsOnTheCallingOne) {
  const Frame base = Frame::Noise(kBase8, 320, 240, 1);
  const Frame panned = Frame::Noise(kPan8, 16, 240, 3);
  Frame output = base.Blank();
  // Over a narrow strip, nearly all of the frame is the copy of the base around it; over the whole frame, none is.
  const koJXBbox2l strip(4, 0, 16, 240), whole(0, 0, 320, 240);
  const int around =
      MostThreads([&] { EXPECT_EQ(koJXDyadicPan(base, panned, output, 4, 0, 0xF, &strip), oxelResultOk); });
  EXPECT_EQ(around > 1, s_oGlobalTBBManager.GetMaxArenaConcurrency() >= 2);
  const Frame wide = Frame::Noise(kPan8, 320, 240, 4);
  EXPECT_TRUE(RunsOnOneThread([&] { EXPECT_EQ(koJXDyadicPan(base, wide, output, 0, 0, 0xF, &whole), oxelResultOk); }));
}

TEST(DyadicPan, FractionsNeedAPixelBeforeTheRegion) {
  const Frame base = Frame::Noise(kBase8, 8, 4, 1);
  const Frame panned = Labelled(8, 4);
  Frame output = Frame::Noise(kBase8, 8, 4, 2);
  const Frame before = output;
  EXPECT_EQ(koJXDyadicPan(base, panned, output, 0.5, 0, 0xF, nullptr), oxelResultFailed);
  EXPECT_EQ(koJXDyadicPan(base, panned, output, 1.5, 0, 0xF, nullptr), oxelResultFailed);
  EXPECT_EQ(koJXDyadicPan(base, panned, output, 0, 2e-9, 0xF, nullptr), oxelResultFailed);
  EXPECT_EQ(output, before);
  // A fraction below 1e-9 is none.
  ASSERT_EQ(koJXDyadicPan(base, panned, output, 1e-10, 0, 0xF, nullptr), oxelResultOk);
  EXPECT_EQ(output.Sample(3, 1, 1), 20 + 10 + 3);
  // Back by half a pixel: halfway between panned pixels x and x + 1, from the first column on.
  ASSERT_EQ(koJXDyadicPan(base, panned, output, -0.5, 0, 0xF, nullptr), oxelResultOk);
  for (int x = 0; x < 7; ++x) EXPECT_NEAR(output.Sample(x, 2, 1), 40 + x + 0.5, 0.5) << x;
  // Forward by one and a half, from the second column.
  const koJXBbox2l roi(2, 0, 6, 4);
  ASSERT_EQ(koJXDyadicPan(base, panned, output, 1.5, 0, 0xF, &roi), oxelResultOk);
  for (int x = 2; x < 8; ++x) EXPECT_NEAR(output.Sample(x, 0, 1), 20 + x - 1.5, 0.5) << x;
  EXPECT_EQ(output.Pixel(0, 0), base.Pixel(0, 0));
}

TEST(DyadicPan, KeepsTheLinesThatTheFieldBitsSkip) {
  const Frame base = Frame::Noise(kBase8, 8, 4, 1);
  const Frame panned = Labelled(8, 4);
  const Frame start = Frame::Noise(kBase8, 8, 4, 2);
  Frame output = start;
  ASSERT_EQ(koJXDyadicPan(base, panned, output, 2, 1, 0x207, nullptr), oxelResultOk);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (y % 2 == 1) {
        EXPECT_EQ(output.Pixel(x, y), start.Pixel(x, y)) << x << ", " << y;
      } else {
        EXPECT_EQ(output.Alpha(x, y), base.Alpha(x, y));
      }
    }
  }
}

TEST(DyadicPan, RefusesWhatItCannotDo) {
  const Frame base = Frame::Noise(kBase8, 8, 4, 1);
  const Frame panned = Labelled(4, 4);
  Frame small = Frame::Noise(kBase8, 6, 4, 2);
  const Frame small_before = small;
  EXPECT_EQ(koJXDyadicPan(base, panned, small, 0, 0, 0xF, nullptr), oxelResultFailed);
  EXPECT_EQ(small, small_before);
  Frame other = Frame::Noise(OXELUID_CbYCrY_16, 8, 4, 2);
  EXPECT_EQ(koJXDyadicPan(base, panned, other, 0, 0, 0xF, nullptr), oxelResultFailed);
  const Frame float_pan(OXELUID_CbYCrA_FLOAT_4444, 4, 4);
  Frame output = base.Blank();
  EXPECT_EQ(koJXDyadicPan(base, float_pan, output, 0, 0, 0xF, nullptr), oxelResultFailed);
  EXPECT_EQ(koJXDyadicPan(base, panned, output, std::nan(""), 0, 0xF, nullptr), oxelResultInvalidArgument);
  EXPECT_EQ(koJXDyadicPan(base, panned, output, 0, 1e12, 0xF, nullptr), oxelResultInvalidArgument);
  EXPECT_EQ(koJXDyadicPan(nullptr, panned, output, 0, 0, 0xF, nullptr), oxelResultNullPointer);
  // Nothing in common: the base is copied.
  const koJXBbox2l outside(20, 20, 4, 4);
  ASSERT_EQ(koJXDyadicPan(base, panned, output, 0, 0, 0xF, &outside), oxelResultOk);
  EXPECT_EQ(output, base);
  // Without alpha in the output there is none to copy.
  const Frame plain_base = Frame::Noise(OXELUID_CbYCrY_16, 8, 4, 3);
  Frame plain = plain_base.Blank();
  ASSERT_EQ(koJXDyadicPan(plain_base, panned, plain, 4, 0, 0xF, nullptr), oxelResultOk);
  EXPECT_EQ(plain.Sample(4, 0, 0), 100);
  EXPECT_EQ(plain.Sample(5, 0, 1), 21);
  EXPECT_EQ(plain.Pixel(1, 3), plain_base.Pixel(1, 3));
}

}  // namespace
}  // namespace jxtest
