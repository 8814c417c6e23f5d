/*
 * Checks koJXTintImg, which moves the hue, lightness and saturation of RGBA pixels toward those of
 * a tint colour by a strength, with bits that choose which of the three move. The Tint helper runs
 * without a mask and returns the samples. Two larger tests run the same input through the AVX2,
 * SSE2 and scalar code and require equal results. The fourth sample is not written when a tint is
 * applied, so what it holds afterwards comes from the output frame.
 */
#include "jx/point/tint.h"

#include <vector>

#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/paths.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

const koJXColor kRed = {1, 0, 0, 1}, kBlue = {0, 0, 1, 1};

Samples Tint(const Frame& in, const koJXColor& color, double alpha, unsigned channels = 7) {
  OneInputRun<koJXTintImg> tint(in, koJXModeAllChannels);
  tint.SetTintColor(color);
  tint.SetAlpha(alpha);
  tint.SetHLSChannels(channels);
  return tint.VerifyAndRun().Row();
}

TEST(Tint, KeepsTheContractOnTwoFormats) {
  // The strength has to be set first: as constructed, the effect fails Verify with
  // oxelErrMixOutOfRange, as the last test shows, and no format would be accepted.
  EXPECT_EQ(AcceptedFormats<koJXTintImg>([](auto& tint) { tint.SetAlpha(0.5); }).size(), 2u);
  EXPECT_TRUE(KeepsContract<koJXTintImg>(
      [](auto& tint) {
        tint.SetAlpha(0.5);
        tint.SetTintColor({0.2, 0.7, 0.4, 1});
      },
      {.in_place = true}));
}

TEST(Tint, MovesTowardTheTintColour) {
  // Red's lightness of 127.5 becomes code 128, just over half, so full saturation leaves 2 * 128 -
  // 255 = 1 in green and blue rather than 0. The final 0 is the blank output's own, not the
  // input's 9.
  EXPECT_EQ(Tint(Frame::FromRow(OXELUID_RGBA_RAW_32, {128, 128, 128, 9}), kRed, 1), Samples(255, 1, 1, 0));
  // Blue's hue 170 goes the short way, through 255, toward red's 0.
  EXPECT_EQ(Tint(Frame::FromRow(OXELUID_RGBA_RAW_32, {0, 0, 255, 9}), kRed, 128.0 / 255), Samples(255, 1, 252, 0));
  // Bit 0x1 moves the hue alone. Lightness and saturation stay, so the largest and smallest
  // samples remain 200 and 50, now placed as in blue.
  EXPECT_EQ(Tint(Frame::FromRow(OXELUID_RGBA_RAW_32, {200, 100, 50, 9}), kBlue, 1, 0x1), Samples(50, 50, 200, 0));
  // Hue and saturation move but lightness stays at 0, and black has no other colour to become.
  EXPECT_EQ(Tint(Frame::FromRow(OXELUID_RGBA_RAW_32, {0, 0, 0, 9}), kRed, 1, 0x5), Samples(0, 0, 0, 0));
  // Bit 0x4 moves the saturation alone, and a pure red is already fully saturated, so 40000 stays.
  EXPECT_EQ(Tint(Frame::FromRow(OXELUID_RGBA_RAW_64, {40000, 0, 0, 9}), kRed, 1, 0x4), Samples(40000, 0, 0, 0));
}

TEST(Tint, BothPathsAgree) {
  // Every value of each component, in a quarter of the combinations, with the fourth byte as a mask.
  Frame colours(OXELUID_RGBA_RAW_32, 2048, 2048);
  // Red takes the low 8 bits of x; green takes 3 bits from x and the low 5 of y; blue takes the
  // upper 8 of the 11 bits of y. Green and blue share two bits of y, hence a quarter of the 2^24
  // colours in 2^22 pixels.
  colours.Paint([](int x, int y) { return Samples(x & 255, (x >> 8) * 32 + (y & 31), y >> 3, (x * 7 + y) & 255); });
  const struct {
    koJXColor color;
    double alpha;
    unsigned channels;
    bool masked;
  } cases[] = {{{0.9, 0.55, 0.2, 1}, 0.5, 7, false}, {{0.1, 0.3, 0.8, 1}, 0.9, 5, true}};
  for (const auto& c : cases) {
    std::vector<Frame> results;
    for (const bool avx2 : {true, false}) {
      for (const Path path : kBothPaths) {
        // The scalar path is the same whether AVX2 is on or off, so it is skipped once. That
        // leaves three results: AVX2 first, then the two paths with AVX2 off.
        if (avx2 && path.scalar) continue;
        Avx2OffGuard sse2_only(!avx2);
        OneInputRun<koJXTintImg> tint(colours, koJXModeAllChannels);
        tint.SetTintColor(c.color);
        tint.SetAlpha(c.alpha);
        tint.SetHLSChannels(c.channels);
        // The frame masks itself with its fourth byte, so mask values vary along with the colours.
        if (c.masked) tint.SetMask(colours.Bounds(), colours, koJXImageChannelAlpha);
        results.push_back(tint.VerifyAndRun());
      }
    }
    EXPECT_EQ(results[0], results[1]) << c.channels;
    EXPECT_EQ(results[1], results[2]) << c.channels;
  }
}

TEST(Tint, TheVectorBlocksGiveTheScalarBytesOnAwkwardRows) {
  // Widths either side of the blocks of eight and sixteen pixels, on misaligned rows that end in padding which must
  // stay as it is, with and without a mask: the AVX2 twin where the processor has it, the SSE2 kernel and the scalar
  // rows.
  for (const int width : {1, 7, 8, 9, 15, 16, 17, 23, 24, 31, 32, 33, 47, 50}) {
    // Offsets are whole pixels of 4 bytes; 4 and 12 keep the rows off a 16-byte boundary.
    for (const int misalignment : {0, 4, 12}) {
      for (const bool masked : {false, true}) {
        SCOPED_TRACE(testing::Message() << "width " << width << ", misaligned by " << misalignment
                                        << (masked ? ", masked" : ""));
        const Placement placement = {.padding = 64, .misalignment = misalignment};
        Frame in(OXELUID_RGBA_RAW_32, width, 3, placement);
        in.FillNoise(uint32_t(width * 3 + misalignment));
        const Frame mask = Frame::Noise(OXELUID_MONO_RAW_8, width, 3, uint32_t(width));
        std::vector<Frame> results;
        for (const bool avx2 : {true, false}) {
          for (const Path path : kBothPaths) {
            if (avx2 && path.scalar) continue;
            Avx2OffGuard sse2_only(!avx2);
            Frame out(OXELUID_RGBA_RAW_32, width, 3, placement);
            // The same seed fills each output. The fourth bytes are not written, so they must
            // start out equal for the byte comparison below to hold.
            out.FillNoise(7);
            koJXTintImg tint;
            Connect(tint, in, out);
            tint.SetTintColor({0.3, 0.8, 0.6, 1});
            tint.SetAlpha(0.6);
            if (masked) tint.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
            EXPECT_TRUE(VerifiesAndExecutes(tint));
            EXPECT_TRUE(out.PaddingIsIntact());
            results.push_back(out);
          }
        }
        EXPECT_TRUE(SameBytes(results[0], results[1]));
        EXPECT_TRUE(SameBytes(results[1], results[2]));
      }
    }
  }
}

TEST(Tint, NeverWritesTheFourthSample) {
  // Input and output are one frame here, so a write to the fourth sample would show as a change of
  // 77 or 66. The mask of 0 keeps the second pixel's colours as well.
  Frame frame = Frame::FromRow(OXELUID_RGBA_RAW_32, {128, 128, 128, 77, 10, 20, 30, 66});
  koJXTintImg tint;
  Connect(tint, frame, frame);
  tint.SetTintColor(kRed);
  tint.SetAlpha(1);
  const Frame mask = Frame::FromRow(OXELUID_MONO_RAW_8, {255, 0});
  tint.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
  ASSERT_TRUE(VerifiesAndExecutes(tint));
  EXPECT_EQ(frame.Row(), Samples(255, 1, 1, 77, 10, 20, 30, 66));
}

TEST(Tint, NoStrengthOrNoChannelsCopiesWithoutTheMask) {
  const Frame noise = Frame::Noise(OXELUID_RGBA_RAW_32, 5, 2);
  // With nothing to move, the run is a plain copy, and that includes the fourth sample, which a
  // real tint leaves alone.
  EXPECT_EQ(Tint(noise, kRed, 0), noise.Row());
  EXPECT_EQ(Tint(noise, kRed, 1, 0), noise.Row());
}

TEST(Tint, ReportsWhatIsWrong) {
  const Frame frame(OXELUID_RGBA_RAW_32, 2, 1), floats(OXELUID_RGBA_FLOAT, 2, 1);
  koJXTintImg tint;
  Connect(tint, frame, frame);
  // No strength has been set yet, and the initial one is refused.
  EXPECT_EQ(VerifyError(tint), oxelErrMixOutOfRange);
  tint.SetAlpha(0.5);
  tint.SetProcessingMode(0x3);
  EXPECT_EQ(VerifyError(tint), oxelWarnPartialChannelMask);
  Connect(tint, floats, floats);
  // The full colour mode is restored so that the warning for a partial one cannot stand in for the
  // format error.
  tint.SetProcessingMode(0x7);
  EXPECT_EQ(VerifyError(tint), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(tint), oxelErrFormatNotSupported);
}

}  // namespace
}  // namespace jxtest
