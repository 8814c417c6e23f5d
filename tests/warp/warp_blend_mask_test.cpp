#include "jx/warp/warp_blend_mask.h"

#include <vector>

#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/paths.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

/// The mask of the fractions (a[i], b[i]).
Samples Mask(const _hmwUID& format, double factor, const Samples& a, const Samples& b) {
  TwoInputRun<koJXCreateWarpBlendMaskImg> mask(Frame::FromRow(format, a), Frame::FromRow(format, b));
  mask.m_dfBlendFactor = factor;
  return mask.VerifyAndRun().Row();
}

TEST(WarpBlendMask, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXCreateWarpBlendMaskImg>([](auto& mask) { mask.m_dfBlendFactor = 0.3; },
                                                        {.mask = false, .in_place = true}));
}

TEST(WarpBlendMask, LeansTowardsTheStrongerFraction) {
  // Equal, A zero, B zero, B weaker, A weaker.
  EXPECT_EQ(Mask(OXELUID_MONO_RAW_8, 0.5, {200, 0, 50, 200, 100}, {200, 50, 0, 100, 200}),
            Samples(128, 255, 0, 64, 191));
  EXPECT_EQ(Mask(OXELUID_MONO_RAW_8, 0.75, {255, 51}, {51, 255}), Samples(38, 242));
  EXPECT_EQ(Mask(OXELUID_MONO_RAW_8, 1, {3}, {2}), Samples(170));
  EXPECT_EQ(Mask(OXELUID_MONO_RAW_8, 0.3, {9}, {9}), Samples(77));
  EXPECT_EQ(Mask(OXELUID_MONO_S2_14, 0.5, {16384, 8192, 5, 0, 7}, {8192, 16384, 5, 7, 0}),
            Samples(4096, 12288, 8192, 16384, 0));
  EXPECT_EQ(Mask(OXELUID_MONO_FLOAT, 0.25, {1, 0.5, 5e-8, 0.3}, {0.5, 1, 0.3, 5e-8}), Samples(0.125, 0.625, 1.0, 0.0));
}

TEST(WarpBlendMask, GivesEveryPairOfBytesItsQuotient) {
  // A quarter of the values of a in each row: the rows would pass the default region of interest.
  for (const Path path : kBothPaths) {
    for (const double factor : {0.0, 0.3, 0.5, 0.999, 1.0}) {
      const int d = static_cast<int>(factor * 255 + 0.5);
      for (int quarter = 0; quarter < 4; ++quarter) {
        std::vector<int> a, b, expected;
        for (int x = 64 * quarter; x < 64 * (quarter + 1); ++x) {
          for (int y = 0; y < 256; ++y) {
            a.push_back(x);
            b.push_back(y);
            expected.push_back(x == y   ? d
                               : x == 0 ? 255
                               : y == 0 ? 0
                               : y < x  ? (d * y + x / 2) / x
                                        : 255 - (x * (255 - d) + y / 2) / y);
          }
        }
        EXPECT_EQ(Mask(OXELUID_MONO_RAW_8, factor, a, b), Samples(expected)) << "factor " << factor;
      }
    }
  }
}

/// The byte mask of two noise frames of `width`, placed as given, on the scalar path or the vector one; the padding of
/// the output must stay intact.
Frame NoiseMask(int width, int misalignment, bool scalar) {
  const Placement placement = {.padding = 32, .misalignment = misalignment};
  Frame a(OXELUID_MONO_RAW_8, width, 3, placement), b(OXELUID_MONO_RAW_8, width, 3, placement);
  a.FillNoise(uint32_t(width)), b.FillNoise(uint32_t(width + 1000));
  const ScalarPathGuard guard(scalar);
  TwoInputRun<koJXCreateWarpBlendMaskImg> mask(a, b);
  mask.output = Frame(OXELUID_MONO_RAW_8, width, 3, placement);
  Connect(mask, mask.a, mask.b, mask.output);
  mask.m_dfBlendFactor = 0.6;
  mask.VerifyAndRun();
  EXPECT_TRUE(mask.output.PaddingIsIntact());
  return mask.output;
}

TEST(WarpBlendMask, TheVectorRowsGiveTheTableBytesAtEveryLength) {
  // Lengths either side of the blocks of 16 and 32 bytes, on aligned and misaligned lines.
  for (const int width : {1, 7, 15, 16, 17, 31, 32, 33, 48, 63, 101}) {
    for (const int misalignment : {0, 5}) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", misaligned by " << misalignment);
      EXPECT_TRUE(SamePixels(NoiseMask(width, misalignment, false), NoiseMask(width, misalignment, true)));
    }
  }
}

TEST(WarpBlendMask, DividesExactlyAtEveryFactor) {
  // The vector rows divide in single precision, so every factor in 8-bit units and every pair of bytes: a in each
  // row's number, b in each column's.
  Frame a(OXELUID_MONO_RAW_8, 256, 256), b(OXELUID_MONO_RAW_8, 256, 256);
  a.Paint([](int, int y) { return Samples(y); });
  b.Paint([](int x, int) { return Samples(x); });
  for (const Path path : kBothPaths) {
    for (int d = 0; d < 256; ++d) {
      TwoInputRun<koJXCreateWarpBlendMaskImg> mask(a, b);
      mask.m_dfBlendFactor = d / 255.0;
      const Frame& out = mask.VerifyAndRun();
      int wrong = 0;
      for (int x = 0; x < 256; ++x) {
        for (int y = 0; y < 256; ++y) {
          const int expected = x == y   ? d
                               : y == 0 ? 255
                               : x == 0 ? 0
                               : x < y  ? (d * x + y / 2) / y
                                        : 255 - (y * (255 - d) + x / 2) / x;
          wrong += *out.At<uint8_t>(x, y) != expected;
        }
      }
      EXPECT_EQ(wrong, 0) << "factor " << d << "/255";
    }
  }
}

TEST(WarpBlendMask, ClampsTheFactorToTheSampleRange) {
  EXPECT_EQ(Mask(OXELUID_MONO_RAW_8, 1.5, {4}, {4}), Samples(255));
  EXPECT_EQ(Mask(OXELUID_MONO_RAW_8, -0.2, {4}, {4}), Samples(0));
  EXPECT_EQ(Mask(OXELUID_MONO_S2_14, 3, {4}, {4}), Samples(32767));
  EXPECT_EQ(Mask(OXELUID_MONO_S2_14, -3, {4}, {4}), Samples(-32768));
  // S2.14 halves round away from zero: 8192 · 3 / 2 = 12288, 8191 · 1 / 2 = 4095.5.
  EXPECT_EQ(Mask(OXELUID_MONO_S2_14, 8191.0 / 16384, {2}, {1}), Samples(4096));
}

TEST(WarpBlendMask, RefusesOtherFormatsAndMasks) {
  const Frame words(OXELUID_MONO_RAW_16, 2, 1);
  koJXCreateWarpBlendMaskImg effect;
  Connect(effect, words, words, words);
  EXPECT_EQ(ErrorOf(effect, effect.DoEffect()), oxelErrFormatNotSupported);
  EXPECT_EQ(VerifyError(effect), oxelErrFormatNotSupported);
  TwoInputRun<koJXCreateWarpBlendMaskImg> masked(Frame(OXELUID_MONO_RAW_8, 2, 1), Frame(OXELUID_MONO_RAW_8, 2, 1));
  masked.UseMask(Frame(OXELUID_MONO_RAW_8, 2, 1));
  EXPECT_EQ(VerifyError(masked), oxelWarnMaskNotSupported);
}

}  // namespace
}  // namespace jxtest
