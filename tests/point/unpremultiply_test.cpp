/*
 * Checks koJXUnpremultiplyImg, which takes a background colour out of RGBA pixels and divides by
 * alpha. Where the given alpha is too small for the colours, it uses the least alpha that keeps
 * them in range. The Unpremultiply helper runs one frame over a background, transparent black
 * unless another is given, and returns the samples; the other tests set up the effect themselves
 * for a mask or for formats it refuses.
 */
#include "jx/point/unpremultiply.h"

#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

Samples Unpremultiply(const Frame& in, const koJXColor& background = {0, 0, 0, 0},
                      unsigned mode = koJXModeAllChannels) {
  OneInputRun<koJXUnpremultiplyImg> unpremultiply(in, mode);
  unpremultiply.SetBackgroundColor(background);
  return unpremultiply.VerifyAndRun().Row();
}

TEST(Unpremultiply, KeepsTheContractOnFourFormats) {
  EXPECT_EQ(AcceptedFormats<koJXUnpremultiplyImg>().size(), 4u);
  EXPECT_TRUE(KeepsContract<koJXUnpremultiplyImg>({.noise = NoiseRange::kWide, .in_place = true}));
  EXPECT_TRUE(KeepsContract<koJXUnpremultiplyImg>(
      [](auto& effect) {
        effect.SetBackgroundColor({0.3, 0.6, 1, 0.5});
      },
      {.noise = NoiseRange::kWide}));
}

TEST(Unpremultiply, DividesByTheLeastAlphaThatFits) {
  // The first pixel divides by its own alpha: 64 * 255 / 128 = 127.5 gives 128. In the second, 200
  // exceeds the alpha of 100, so alpha rises to 200 and the colours become 255, 127 and 64. A
  // pixel of zeros stays zero instead of dividing by zero.
  EXPECT_EQ(Unpremultiply(Frame::FromRow(OXELUID_RGBA_RAW_32, {64, 32, 0, 128, 200, 100, 50, 100, 0, 0, 0, 0})),
            Samples(128, 64, 0, 128, 255, 127, 64, 200, 0, 0, 0, 0));
  // With alpha disabled the division still uses 200, but the stored alpha remains 100.
  EXPECT_EQ(Unpremultiply(Frame::FromRow(OXELUID_RGBA_RAW_32, {200, 100, 50, 100}), {}, koJXModeColor),
            Samples(255, 127, 64, 100));
  const koJXColor grey = {0.5, 0.5, 0.5, 1};
  // The background is code 128. Sample 192 lies 64 above it out of a possible 127, which needs an
  // alpha of 64 / 127, or 128.5 codes, so 129. The second pixel equals the background, needs no
  // alpha at all and becomes transparent black.
  EXPECT_EQ(Unpremultiply(Frame::FromRow(OXELUID_RGBA_RAW_32, {192, 128, 64, 255, 128, 128, 128, 255}), grey),
            Samples(255, 128, 1, 129, 0, 0, 0, 0));
  EXPECT_EQ(Unpremultiply(Frame::FromRow(OXELUID_RGBA_RAW_64, {32768, 0, 0, 32768})), Samples(65535, 0, 0, 32768));
  EXPECT_EQ(Unpremultiply(Frame::FromRow(OXELUID_RGBA_FLOAT, {0.25, 0.125, 0, 0.5})), Samples(0.5, 0.25, 0, 0.5));
}

TEST(Unpremultiply, StaysInRange) {
  // S2.14 below zero over transparent black saturates rather than wrapping, and rounds down by a half.
  EXPECT_EQ(Unpremultiply(Frame::FromRow(OXELUID_RGBA_S2_14, {-32768, 0, 0, 16384, -100, 0, 0, 16384})),
            Samples(-32768, 0, 0, 16384, -101, 0, 0, 16384));
  // A background whose colour lies far above 1 premultiplies to (38, 38, 38, 0): the quotient 268 saturates.
  EXPECT_EQ(Unpremultiply(Frame::FromRow(OXELUID_RGBA_RAW_32, {200, 38, 38, 0}), {100, 100, 100, 0.0015}),
            Samples(255, 51, 51, 190));
  // Black under a background component of one code: that component's bound is unity, which stays opaque rather than
  // wrapping to 0.
  EXPECT_EQ(Unpremultiply(Frame::FromRow(OXELUID_RGBA_RAW_32, {0, 0, 0, 255}), {1.0 / 255, 0, 0, 1}),
            Samples(0, 0, 0, 255));
  // The same in 16 bits and in blue: a sample of 0 under a background of one code needs an alpha
  // of (1 - 0) / 1, exactly unity.
  EXPECT_EQ(Unpremultiply(Frame::FromRow(OXELUID_RGBA_RAW_64, {0, 0, 0, 65535}), {0, 0, 1.0 / 65535, 1}),
            Samples(0, 0, 0, 65535));
}

TEST(Unpremultiply, AMaskMixesAllFourThenTheChannelsChoose) {
  OneInputRun<koJXUnpremultiplyImg> unpremultiply(Frame::FromRow(OXELUID_RGBA_RAW_32, {64, 32, 0, 128, 9, 9, 9, 9}));
  // The mask mixes the result (128, 64, 0, 128) with the input: (128 * 128 + 64 * 127) / 255 =
  // 96.1 gives 96, and 32 likewise gives 48. Mask 0 keeps the second pixel, whose colours would
  // otherwise go to 255.
  EXPECT_EQ(unpremultiply.Through(Frame::FromRow(OXELUID_MONO_RAW_8, {128, 0})).Row(),
            Samples(96, 48, 0, 128, 9, 9, 9, 9));
}

TEST(Unpremultiply, RefusesFormatsOfOtherPixels) {
  for (const _hmwUID& format : {OXELUID_BGRA_RAW_32, OXELUID_RGB_RAW_24}) {
    const Frame frame(format, 2, 1);
    koJXUnpremultiplyImg unpremultiply;
    Connect(unpremultiply, frame, frame);
    EXPECT_EQ(VerifyError(unpremultiply), oxelErrFormatNotSupported);
  }
  const Frame rgb(OXELUID_RGB_RAW_24, 2, 1);
  // This object is never verified, so Execute has to refuse the format by itself, with the code
  // that Verify gives.
  koJXUnpremultiplyImg unverified;
  Connect(unverified, rgb, rgb);
  EXPECT_EQ(ExecuteError(unverified), oxelErrFormatNotSupported);
}

}  // namespace
}  // namespace jxtest
