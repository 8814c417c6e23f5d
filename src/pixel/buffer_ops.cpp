/*
 * Reverses bytes within pixels, merges pairs of 8-bit masks and blends paint over 4:2:2 pairs. The
 * two paint functions set up a Painter with the mixing weight and the sample order, then walk
 * image and paint by separate byte offsets. They hand two pixels or two pairs at a time to a
 * vector method and a lone one to its scalar counterpart. Base and gain are first mixed from two
 * entries of paint; the result is the base plus the sample's distance from black, scaled by the
 * gain.
 */
#include "jx/pixel/buffer_ops.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "jx/base/globals.h"
#include "jx/pixel/pair_layout.h"
#include "jx/pixel/sample_math.h"

namespace kojx {
namespace {

// ---- Shuffles and masks

/// Reverses the bytes of each of `count` units of `kUnitBytes`.
template <int kUnitBytes>
void ReverseUnits(const uint8_t* source, uint8_t* target, size_t count) {
  const size_t bytes = count * kUnitBytes;
  size_t i = 0;
  if (UseSse2()) {
    for (; i + 16 <= bytes; i += 16) {
      const __m128i swapped = sse2::SwapBytes(sse2::Load(source + i));
      // Bytes 1 2 3 4 become 2 1 4 3 by the swap, which is enough for units of two; exchanging
      // neighbouring words then gives 4 3 2 1.
      sse2::Stream(target + i, kUnitBytes == 2 ? swapped : sse2::ShuffleWords<1, 0, 3, 2>(swapped));
    }
    // Streaming stores are weakly ordered, so the fence puts them before any store that follows.
    sse2::StreamFence();
  }
  for (; i < bytes; i += kUnitBytes) {
    // The copy lets target equal source, since reverse_copy needs ranges that do not overlap.
    uint8_t unit[kUnitBytes];
    std::memcpy(unit, source + i, kUnitBytes);
    std::reverse_copy(unit, unit + kUnitBytes, target + i);
  }
}

// Leaves a + (255 - a) * b / 255 in both rows, so a sample that is 255 in either stays covered.
// The vector loop scales the first row by the complement of the second, and the scalar loop the
// other way round.
void UniteMaskRows(uint8_t* first, uint8_t* second, int width) {
  int x = 0;
  for (; x <= width - 16; x += 16) {
    const __m128i covered = sse2::Load(second + x);
    const __m128i united = _mm_add_epi8(covered, sse2::Mul8CoarseBytes(sse2::Not(covered), sse2::Load(first + x)));
    sse2::Store(first + x, united);
    sse2::Store(second + x, united);
  }
  for (; x < width; ++x) first[x] = second[x] = uint8_t(first[x] + Mul8(255 - first[x], second[x]));
}

// ---- Painting. Paint is always in the order Y0 Cb Y1 Cr; the vector forms hold one sample in each 16-bit lane.

constexpr int kPairBytes = 4;
// Must stay 1 << kWeightBits. Weights run from 0 to 128, so a mix of bytes reaches at most 255 *
// 128 = 32640 and fits a 16-bit lane.
constexpr int kFullWeight = 128;
constexpr int kWeightBits = 7;

/// The paint of one pixel in koJXPaintBlendHF_SSE2.
enum PixelPaint { kLumaBase, kCbBase, kGain, kCrBase, kPixelPaintBytes };
/// The paint of one pair in koJXPaintBlendF_SSE2.
enum PairPaint { kGains = 0, kBases = 4, kPairPaintBytes = 8 };

class Painter {
 public:
  Painter(int weight, bool chroma_first) : weight_(weight), chroma_first_(chroma_first) {}

  /// Paints the first or the second pixel of a pair, and copies the other. The first brings the chroma.
  void PaintPixel(const uint8_t* source, uint8_t* target, const uint8_t* paint, bool second) const {
    // The weight goes to this pixel's entry and the rest to the next one, so painting a pixel
    // reads eight bytes of paint.
    const auto mixed = [&](PixelPaint field) { return Mix(paint[field], paint[kPixelPaintBytes + field]); };
    std::memmove(target, source, kPairBytes);
    PaintSample(target, second ? kLumaFirst.y1 : kLumaFirst.y0, mixed(kLumaBase), mixed(kGain));
    if (second) return;
    PaintSample(target, kLumaFirst.cb, mixed(kCbBase), mixed(kGain));
    PaintSample(target, kLumaFirst.cr, mixed(kCrBase), mixed(kGain));
  }

  /// Paints both pixels of a pair, from three entries of pixel paint.
  void PaintPixels(const uint8_t* source, uint8_t* target, const uint8_t* paint) const {
    // The low four lanes mix entries 0 and 1 for the first pixel, the high four mix entries 1 and
    // 2 for the second.
    const __m128i mixed = Mix(sse2::Load<8>(paint), sse2::Load<8>(paint + kPixelPaintBytes));
    const int second_base = _mm_extract_epi16(mixed, kPixelPaintBytes + kLumaBase);
    const int second_gain = _mm_extract_epi16(mixed, kPixelPaintBytes + kGain);
    // Lane y1 still holds the first pixel's gain, so the second pixel's luma base replaces it.
    // Chroma keeps the first pixel's base and gain.
    const __m128i bases = _mm_insert_epi16(mixed, second_base, kLumaFirst.y1);
    const __m128i first_gains = sse2::ShuffleWords<kGain, kGain, kGain, kGain>(mixed);
    const __m128i gains = _mm_insert_epi16(first_gains, second_gain, kLumaFirst.y1);
    sse2::Store<kPairBytes>(target, Paint(sse2::Load<kPairBytes>(source), bases, gains));
  }

  // Here the weight goes to the second paint: 128 takes it alone, and 0 takes the first alone.
  void PaintPair(const uint8_t* source, uint8_t* target, const uint8_t* first, const uint8_t* second) const {
    std::memmove(target, source, kPairBytes);
    for (int i = 0; i < kPairBytes; ++i) {
      PaintSample(target, i, Mix(second[kBases + i], first[kBases + i]), Mix(second[kGains + i], first[kGains + i]));
    }
  }

  void PaintTwoPairs(const uint8_t* source, uint8_t* target, const uint8_t* first_paint,
                     const uint8_t* second_paint) const {
    // Paint comes as gains, bases, gains, bases, four bytes each. Swapping the middle two puts the
    // gains of both pairs in the low half and their bases in the high half.
    const auto gains_then_bases = [](const uint8_t* paint) { return sse2::Shuffle<0, 2, 1, 3>(sse2::Load(paint)); };
    const __m128i first = gains_then_bases(first_paint);
    const __m128i second = gains_then_bases(second_paint);
    __m128i samples = sse2::Load<8>(source);
    // True when all eight gains are 255 in both paints. The samples are then copied, whatever the
    // bases hold.
    const bool all_gains_full = _mm_cvtsi128_si64(_mm_and_si128(first, second)) == -1;
    if (!all_gains_full) {
      samples = Paint(samples, Mix(_mm_srli_si128(second, 8), _mm_srli_si128(first, 8)), Mix(second, first));
    }
    sse2::Store<8>(target, samples);
  }

 private:
  int64_t Mix(int weighted, int other) const {
    // With weight 32, 200 and 40 mix to (6400 + 3840) >> 7 = 80. The shift rounds down.
    return (int64_t{weight_} * weighted + (int64_t{kFullWeight} - weight_) * other) >> kWeightBits;
  }

  /// Mixes the first eight bytes of each.
  __m128i Mix(__m128i weighted, __m128i other) const {
    const __m128i weight = sse2::SplatWords(weight_);
    const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(kFullWeight), weight);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(sse2::WidenLow<uint8_t>(weighted), weight),
                                        _mm_mullo_epi16(sse2::WidenLow<uint8_t>(other), rest)),
                          kWeightBits);
  }

  /// `index` is the sample's place in the paint's order.
  void PaintSample(uint8_t* pair, int index, int64_t base, int64_t gain) const {
    // The XOR exchanges 0 with 1 and 2 with 3, which turns Y0 Cb Y1 Cr into Cb Y0 Cr Y1.
    uint8_t& sample = pair[chroma_first_ ? index ^ 1 : index];
    const int black = index % 2 == 0 ? UByte::kLumaBlack : UByte::kNeutralChroma;
    // A sample below black gives a negative product, so the sum can leave the byte range at either
    // end before it is saturated.
    sample = Saturate<uint8_t>(base + Mul8(gain, sample - black));
  }

  /// Paints the first eight bytes of `samples`. Scales sample and black apart, so it can differ from PaintSample by
  /// one.
  __m128i Paint(__m128i samples, __m128i bases, __m128i gains) const {
    const __m128i blacks = _mm_set1_epi32(UByte::kNeutralChroma << 16 | UByte::kLumaBlack);
    const __m128i words = sse2::WidenLow<uint8_t>(chroma_first_ ? sse2::SwapBytes(samples) : samples);
    const __m128i scaled = _mm_sub_epi16(sse2::Mul8CoarseWords(words, gains), sse2::Mul8CoarseWords(blacks, gains));
    const __m128i painted = _mm_packus_epi16(_mm_add_epi16(bases, scaled), _mm_setzero_si128());
    return chroma_first_ ? sse2::SwapBytes(painted) : painted;
  }

  int weight_;
  bool chroma_first_;
};

}  // namespace
}  // namespace kojx

void koJXShuffleYuv16Pixels(const uint8_t* source, uint8_t* target, unsigned width, unsigned height) {
  // Widening before the multiplication keeps a large image from wrapping in 32 bits.
  kojx::ReverseUnits<2>(source, target, size_t{width} * height);
}

void koJXShuffleBytesRGBA2ABGR(const uint8_t* source, uint8_t* target, int width, int height) {
  // A negative size would become a huge size_t.
  if (width > 0 && height > 0) kojx::ReverseUnits<4>(source, target, size_t(width) * size_t(height));
}

void koJXUpdateMask8Bit(int rows, int width, uint8_t* first, uint8_t* second, unsigned second_gap) {
  for (ptrdiff_t y = 0; y < rows && width > 0; ++y) {
    // Rows of the first mask are packed at `width` bytes; only the second has a gap.
    kojx::UniteMaskRows(first + y * width, second + y * (ptrdiff_t{width} + second_gap), width);
  }
}

void UpdateMask1_8Bit_SSE2(int rows, int width, uint8_t* first, uint8_t* second, unsigned second_gap) {
  koJXUpdateMask8Bit(rows, width, first, second, second_gap);
}

void koJXPaintBlendHF_SSE2(const uint8_t* source, uint8_t* target, const uint8_t* paint, int weight, int odd_start,
                           int width, int rows, int image_gap, int paint_gap, bool chroma_first) {
  const kojx::Painter painter(weight, chroma_first);
  ptrdiff_t in_image = 0;
  ptrdiff_t in_paint = 0;
  for (int y = 0; y < rows; ++y, in_image += image_gap, in_paint += paint_gap) {
    for (int x = 0; x < width; in_image += kojx::kPairBytes) {
      // A row may begin at the second pixel of a pair. Width 4 then takes steps of 1, 2 and 1 and
      // touches three pairs, whereas an even start touches two.
      const bool starts_at_second = x == 0 && (odd_start & 1);
      const int pixels = starts_at_second ? 1 : std::min(2, width - x);
      if (pixels == 2) {
        painter.PaintPixels(source + in_image, target + in_image, paint + in_paint);
      } else {
        painter.PaintPixel(source + in_image, target + in_image, paint + in_paint, starts_at_second);
      }
      x += pixels;
      // Paint advances by pixels but the image by pairs. The last pixel also reads the entry after
      // its own, so a row reads width + 1 entries, and paint_gap counts from the end of `width` of
      // them.
      in_paint += pixels * kojx::kPixelPaintBytes;
    }
  }
}

void koJXPaintBlendF_SSE2(const uint8_t* source, const uint8_t* first_paint, const uint8_t* second_paint,
                          uint8_t* target, int weight, int pairs, int rows, int image_gap, int paint_gap,
                          int /*unused*/, bool chroma_first) {
  const kojx::Painter painter(weight, chroma_first);
  ptrdiff_t in_image = 0;
  ptrdiff_t in_paint = 0;
  // The gaps are bytes added after a row's last pair, and paint_gap serves both paints.
  for (int y = 0; y < rows; ++y, in_image += image_gap, in_paint += paint_gap) {
    for (int left = pairs; left > 0;) {
      const int step = std::min(2, left);
      if (step == 2) {
        painter.PaintTwoPairs(source + in_image, target + in_image, first_paint + in_paint, second_paint + in_paint);
      } else {
        painter.PaintPair(source + in_image, target + in_image, first_paint + in_paint, second_paint + in_paint);
      }
      left -= step;
      in_image += step * kojx::kPairBytes;
      in_paint += step * kojx::kPairPaintBytes;
    }
  }
}
