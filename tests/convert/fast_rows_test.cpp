/*
 * Checks row functions that reorder channels, change sample depth, split or merge alpha, and blend
 * into 4:2:2, each on a few pixels with known results. Targets are mostly sized to the last sample
 * that may be written and prefilled with a marker, so skipped samples keep a visible value.
 */
#include "jx/convert/fast_rows.h"

#include <cmath>
#include <vector>

#include "support/frame.h"
#include "support/samples.h"

namespace jxtest {
namespace {

using Words = std::vector<uint16_t>;

/// What `convert` makes of two pixels, in a target of exactly `size` samples that start as 99.
template <class From, class To>
Samples Converted(void (*convert)(const From*, To*, unsigned), const std::vector<From>& source, size_t size) {
  // The 99 shows which samples a function leaves alone, as CopyChannel32 does between the channel
  // bytes.
  std::vector<To> target(size, 99);
  convert(source.data(), target.data(), 2);
  return target;
}

TEST(FastRows, Reordering) {
  const Bytes three = {1, 2, 3, 4, 5, 6}, four = {1, 2, 3, 4, 5, 6, 7, 8};
  // Low bytes of 0xFF tell truncation from rounding: 0x01FF must give 1, though 511 / 257 is
  // nearly 2.
  const Words words = {0x01FF, 0x0280, 0x0300, 0x04FF, 0x0500, 0x0600, 0x0700, 0x80FF};
  // The second word holds 1, 2 and 3 in five bits each, which widen to 8, 16 and 24, while 31
  // widens to 255. The top bit differs between the two words, yet alpha is 255 in both.
  EXPECT_EQ(Converted(koJXRowDib16ToRgba32, Words{0x7FFF, 0x8443}, 8), Samples(255, 255, 255, 255, 8, 16, 24, 255));
  EXPECT_EQ(Converted(koJXRowDib24ToRgba32, three, 8), Samples(3, 2, 1, 255, 6, 5, 4, 255));
  EXPECT_EQ(Converted(koJXRowDib32ToRgba32, four, 8), Samples(3, 2, 1, 4, 7, 6, 5, 8));
  EXPECT_EQ(Converted(koJXRowRgba32ToDib32, four, 8), Samples(3, 2, 1, 4, 7, 6, 5, 8));
  EXPECT_EQ(Converted(koJXRowRgba32ToDib24, four, 6), Samples(3, 2, 1, 7, 6, 5));
  EXPECT_EQ(Converted(koJXRowMono8ToDib24, Bytes{1, 2}, 6), Samples(1, 1, 1, 2, 2, 2));
  EXPECT_EQ(Converted(koJXRowMono16ToDib24, words, 6), Samples(1, 1, 1, 2, 2, 2));
  EXPECT_EQ(Converted(koJXRowRgba64ToDib24, words, 6), Samples(3, 2, 1, 7, 6, 5));
  EXPECT_EQ(Converted(koJXRowRgba64ToRgba32, words, 8), Samples(1, 2, 3, 4, 5, 6, 7, 128));
  EXPECT_EQ(Converted(koJXRowRgba32ToRgba64, four, 8), Samples(257, 514, 771, 1028, 1285, 1542, 1799, 2056));
  EXPECT_EQ(Converted(koJXRowCopyChannel32ToChannel32, four, 5), Samples(1, 99, 99, 99, 5));

  // Five words hold the channel of two pixels with a stride of four; writing a whole second pixel
  // would run past the end.
  Words channel(5);
  koJXRowSetChannelRgba64(700, channel.data(), 2);
  EXPECT_EQ(channel, (Words{700, 0, 0, 0, 700}));
}

TEST(FastRows, SplittingAndMergingAlpha) {
  const Bytes rgba = {1, 2, 3, 4, 5, 6, 7, 8};
  Bytes color(8), alpha(5), merged(8);
  koJXRowSplitRgba32ToDib32AndAlpha32(rgba.data(), color.data(), alpha.data(), 2);
  EXPECT_EQ(color, (Bytes{3, 2, 1, 0, 7, 6, 5, 0}));
  EXPECT_EQ(alpha, (Bytes{4, 0, 0, 0, 8}));
  koJXRowMergeDib32AndAlpha32ToRgba32(color.data(), alpha.data(), merged.data(), 2);
  EXPECT_EQ(merged, rgba);

  color = Bytes(6), alpha = Bytes(2), merged = Bytes(8);
  // A null alpha row is allowed both ways: the split drops alpha and the merge writes 0.
  koJXRowSplitRgba32ToRgb24AndAlpha8(rgba.data(), color.data(), nullptr, 2);
  koJXRowMergeRgb24AndAlpha8ToRgba32(color.data(), nullptr, merged.data(), 2);
  EXPECT_EQ(merged, (Bytes{1, 2, 3, 0, 5, 6, 7, 0}));
  koJXRowSplitRgba32ToRgb24AndAlpha8(rgba.data(), color.data(), alpha.data(), 2);
  koJXRowMergeRgb24AndAlpha8ToRgba32(color.data(), alpha.data(), merged.data(), 2);
  EXPECT_EQ(merged, rgba);
  // The colour row still holds RGB order, so reading it as DIB swaps red and blue.
  koJXRowMergeDib24AndAlpha8ToRgba32(color.data(), alpha.data(), merged.data(), 2);
  EXPECT_EQ(merged, (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST(FastRows, FloatToWords) {
  const std::vector<float> floats = {0.5f, -0.2f, 1.7f, 0, 0, 1, NAN, 1};
  EXPECT_EQ(Converted(koJxRowRgbaFloatToRgba64, floats, 8), Samples(32768, 0, 65535, 0, 0, 65535, 0, 65535));
  EXPECT_EQ(Converted(koJxRowRgbaFloatToRgb48SwapEndian, floats, 6), Samples(128, 0, 65535, 0, 65535, 0));
  // Colour goes to 4112 + 56283 * value, so 0.5 gives 32253.5, rounded to 32254, and values
  // outside 0 to 1 keep their headroom until the word ends. Alpha stays at full range, with 1 as
  // 65535. NaN gives 0, not black's 4112.
  EXPECT_EQ(Converted(koJxRowRgbaFloatToRgba64Video, floats, 8), Samples(32254, 0, 65535, 0, 4112, 60395, 0, 65535));
}

TEST(FastRows, WordsToFloat) {
  // 4112 and 60395 have two equal bytes, so swapping does not change them; 0xFF00 proves the swap
  // by becoming 255, and (255 - 4112) / 56283 is the expected value. Alpha is read at video range
  // here, unlike in the float to video row above.
  EXPECT_EQ(Converted(koJxRowRgb48ToRgbaFloat, Words{0, 13107, 65535, 0, 0, 0}, 8), Samples(0, 0.2, 1, 1, 0, 0, 0, 1));
  EXPECT_EQ(Converted(koJxRowRgba64VideoToRgbaFloatSwapEndian, Words{4112, 60395, 0, 60395, 0xFF00, 0, 0, 4112}, 8),
            Samples(0, 1, -16.0 / 219, 1, -3857.0 / 56283, -16.0 / 219, -16.0 / 219, 0));
}

TEST(FastRows, BgraToYcc422) {
  const auto convert = [](const Bytes& bgra, uint8_t opacity, oxelColorModel model, int chroma_first) {
    // Two pixels take four bytes, so an odd last pixel has no room and must be dropped. The 100 is
    // also the background that a partial opacity blends with.
    Bytes target(bgra.size() / 8 * 4, 100);
    koJXConvert8_BGRA2YCC422AndBlend_Line_Dropping(bgra.data(), target.data(), int(bgra.size() / 4), opacity, model,
                                                   chroma_first);
    return Samples(target);
  };
  // Red is Y 81.48, Cb 90.2, Cr 239.998, so the carries show in the second pair.
  const Bytes red = {0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 9, 9, 9, 9};
  // Luma sums to 81.48, 81.96, 82.44 and 81.92, and Cr to 239.998 and then 240.996. The source
  // alpha bytes are 0 and have no effect.
  EXPECT_EQ(convert(red, 255, oxelColorModelYCC, 1), Samples(90, 81, 239, 81, 90, 82, 240, 81));
  const Bytes black_white = {0, 0, 0, 0, 255, 255, 255, 0};
  EXPECT_EQ(convert(black_white, 255, oxelColorModelYCC709, 0), Samples(16, 128, 235, 128));
  // 51 is a fifth of 255: black gives 16 * 0.2 + 100 * 0.8 = 83.2.
  EXPECT_EQ(convert(black_white, 51, oxelColorModelYCC709, 0), Samples(83, 106, 127, 106));
  // A model that is not YCbCr leaves the target as it was.
  EXPECT_EQ(convert(black_white, 255, oxelColorModelRGB, 0), Samples(100, 100, 100, 100));
}

}  // namespace
}  // namespace jxtest
