// RgbaOver<uint8_t>, four pixels at a time and equal to it in every bit: it is what makes a mask or an opacity cheap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "composite/over/over_settings.h"
#include "jx/pixel/masked_store.h"
#include "jx/pixel/sample_mix_sse2.h"
#include "jx/pixel/sse2.h"
#include "jx/processor/masked_rows.h"
#include "jx/processor/row.h"

namespace kojx::composite {

// Lays the pixels of `in_b` over those of `in`, four to a step, and writes them to `out`. Each
// step premultiplies and mixes both inputs, adds the front to the uncovered part of the back, puts
// in a fixed alpha if there is one, and fades from the prepared back by the opacity. The mask and
// the choice of channels come last and fall back on the stored samples of the dominant input. The
// settings become byte factors once, in the constructor.
class RgbaOver8Exact {
 public:
  explicit RgbaOver8Exact(const OverSettings& settings)
      : settings_(settings),
        front_mix_(settings.MixOf<uint8_t>(settings.front)),
        back_mix_(settings.MixOf<uint8_t>(settings.back)),
        opacity_(FromUnit<uint8_t>(settings.opacity)),
        fixed_alpha_(FixedAlpha<uint8_t>(settings.alpha_mode)) {}

  /// Composites the first `columns` pixels, a multiple of four.
  void Process(const Row row, int columns) const {
    const __m128i enabled = sse2::ChannelMask<uint8_t>(settings_.mode);
    const uint8_t* const dominant = settings_.back_is_dominant ? row.in : row.in_b;
    // A step stores 16 bytes whatever is left of the row, so a count of 6 would also write pixels
    // 6 and 7.
    for (int x = 0; x < columns; x += 4) {
      const ptrdiff_t i = ptrdiff_t{4} * x;
      const __m128i kept = sse2::Load(dominant + i);
      __m128i result = Composite(sse2::Load(row.in_b + i), sse2::Load(row.in + i));
      if (row.mask) result = sse2::LerpNormBytes(kept, result, sse2::LoadRgbaMask(row.mask, x));
      sse2::Store(row.out + i, sse2::Select(enabled, result, kept));
    }
  }

 private:
  __m128i Composite(__m128i stored_front, __m128i stored_back) const {
    const __m128i front = Prepare(stored_front, settings_.front, front_mix_);
    const __m128i back = Prepare(stored_back, settings_.back, back_mix_);
    // A premultiplied input may hold a colour above its alpha. A front of 200 with alpha 0 over a
    // back of 100 makes 300, which saturates at 255 instead of wrapping.
    __m128i result = _mm_adds_epu8(front, sse2::Mul8Bytes(back, sse2::Not(SplatAlphas(front))));
    if (fixed_alpha_) result = sse2::Select(AlphaBytes(), sse2::SplatBytes(*fixed_alpha_), result);
    return opacity_ == UByte::kUnity ? result : sse2::LerpNormBytes(back, result, sse2::SplatBytes(opacity_));
  }

  static __m128i Prepare(__m128i pixels, const OverLayer& layer, uint8_t mix) {
    // Setting the alpha bytes of the weights to 255 keeps the alpha as it is. With alpha 128, a
    // colour of 200 becomes 100 and the alpha stays 128.
    if (layer.premultiply) pixels = sse2::Mul8Bytes(pixels, SplatAlphas(pixels) | AlphaBytes());
    return mix == UByte::kUnity ? pixels : sse2::Mul8Bytes(pixels, sse2::SplatBytes(mix));
  }

  static __m128i AlphaBytes() { return sse2::ChannelMask<uint8_t>(koJXModeAlpha); }

  /// Each pixel's alpha in all four of its bytes.
  static __m128i SplatAlphas(__m128i pixels) {
    // After the shift the odd words hold the alphas and the even ones green, so words 1 and 3 are
    // spread over their pixels.
    const __m128i words = sse2::ShuffleWords<1, 1, 3, 3>(_mm_srli_epi16(pixels, 8));
    return words | _mm_slli_epi16(words, 8);
  }

  OverSettings settings_;
  uint8_t front_mix_;
  uint8_t back_mix_;
  uint8_t opacity_;
  std::optional<uint8_t> fixed_alpha_;
};

}  // namespace kojx::composite
