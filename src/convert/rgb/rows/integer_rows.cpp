#include "convert/rgb/rows/integer_rows.h"

#include <cstddef>

#include "convert/rgb/rows/byte_pixels_avx2.h"
#include "convert/rgb/rows/byte_pixels_sse2.h"
#include "jx/base/memory.h"
#include "jx/base/rounding.h"
#include "jx/pixel/avx2.h"
#include "jx/pixel/level_maps.h"
#include "jx/pixel/sse2.h"

namespace kojx::convert {
namespace {

/// A level map as a table and, with the same results, as (code * factor + addend) >> kShift.
struct LevelChange {
  static constexpr int kShift = 15;
  ByteMap table;
  uint16_t factor;
  int32_t addend;
};

constexpr LevelChange kVideoToGraphics = {MakeByteMap(koJXConvertY2A), 38155, -594088};
constexpr LevelChange kGraphicsToVideo = {MakeByteMap(koJXConvertA2Y), 28142, 540672};

struct Shuffle {
  bool swap_red_blue;
  const LevelChange* levels;  ///< Null when both sides have the same.
};

template <int kInBytes, int kOutBytes>
void ShufflePixels(Shuffle shuffle, const uint8_t* in, uint8_t* out, int width) {
  const int red = shuffle.swap_red_blue ? 2 : 0;
  for (int x = 0; x < width; ++x, in += kInBytes, out += kOutBytes) {
    uint8_t pixel[4] = {in[red], in[1], in[2 - red], 255};
    if constexpr (kInBytes == 4) pixel[3] = in[3];
    for (int i = 0; i < kOutBytes; ++i) out[i] = shuffle.levels && i < 3 ? shuffle.levels->table[pixel[i]] : pixel[i];
  }
}

/// Applies `change` to whole blocks of four pixels, and returns the number of pixels done.
template <class Change>
int ChangeBlocks(const uint8_t* in, uint8_t* out, int width, Change change) {
  const int done = width / 4 * 4;
  // One block is so little work that the speed of a rolled loop depends on where the linker puts it.
#pragma GCC unroll 4
  for (ptrdiff_t x = 0; x < done; x += 4) sse2::Store(out + 4 * x, change(sse2::Load(in + 4 * x)));
  return done;
}

/// The factors and addends of ScaleBytes, which leave alpha as it is.
struct Scales {
  __m128i factors;
  __m128i addends;

  explicit Scales(const LevelChange& levels) {
    const int16_t color = Wrap<int16_t>(levels.factor);
    const int16_t alpha = Wrap<int16_t>(1 << LevelChange::kShift);
    factors = _mm_setr_epi16(color, color, color, alpha, color, color, color, alpha);
    addends = _mm_setr_epi32(levels.addend, levels.addend, levels.addend, 0);
  }
};

/// The AVX2 twin of ShuffleBlocks for whole blocks of eight pixels. Returns the number of pixels done.
template <bool kSwap, bool kScale>
JX_AVX2 int ShuffleEights(const LevelChange* levels, const uint8_t* in, uint8_t* out, int width) {
  __m256i factors = _mm256_setzero_si256(), addends = _mm256_setzero_si256();
  if constexpr (kScale) {
    const Scales scales(*levels);
    factors = _mm256_broadcastsi128_si256(scales.factors);
    addends = _mm256_broadcastsi128_si256(scales.addends);
  }
  const int done = width / 8 * 8;
#pragma GCC unroll 4
  for (ptrdiff_t x = 0; x < done; x += 8) {
    __m256i pixels = avx2::Load(in + 4 * x);
    if constexpr (kScale) pixels = ScaleBytes<LevelChange::kShift>(pixels, factors, addends);
    if constexpr (kSwap) pixels = SwapRedBlueBytes(pixels);
    avx2::Store(out + 4 * x, pixels);
  }
  return done;
}

/// For four bytes on both sides. Returns the number of pixels done.
int ShuffleBlocks(Vectors vectors, Shuffle shuffle, const uint8_t* in, uint8_t* out, int width) {
  int done = 0;
  if (vectors == Vectors::kAvx2) {
    constexpr decltype(&ShuffleEights<false, false>) kBySwapAndScale[2][2] = {
        {ShuffleEights<false, false>, ShuffleEights<false, true>},
        {ShuffleEights<true, false>, ShuffleEights<true, true>}};
    done = kBySwapAndScale[shuffle.swap_red_blue][shuffle.levels != nullptr](shuffle.levels, in, out, width);
    in += 4 * done, out += 4 * done, width -= done;
  }

  const auto reorder = [shuffle](__m128i pixels) { return shuffle.swap_red_blue ? SwapRedBlueBytes(pixels) : pixels; };
  if (!shuffle.levels) return done + ChangeBlocks(in, out, width, reorder);
  const Scales scales(*shuffle.levels);
  return done + ChangeBlocks(in, out, width, [&](__m128i pixels) {
           return reorder(ScaleBytes<LevelChange::kShift>(pixels, scales.factors, scales.addends));
         });
}

}  // namespace

void ShuffleByteRow(Vectors vectors, const RowCodec& from, const RowCodec& to, const uint8_t* in, uint8_t* out,
                    int width) {
  Shuffle shuffle = {.swap_red_blue = from.blue_first != to.blue_first, .levels = nullptr};
  if (from.video_levels != to.video_levels) shuffle.levels = from.video_levels ? &kVideoToGraphics : &kGraphicsToVideo;

  constexpr decltype(&ShufflePixels<4, 4>) kByAlpha[2][2] = {{ShufflePixels<3, 3>, ShufflePixels<3, 4>},
                                                             {ShufflePixels<4, 3>, ShufflePixels<4, 4>}};
  const int done =
      vectors != Vectors::kNone && from.has_alpha && to.has_alpha ? ShuffleBlocks(vectors, shuffle, in, out, width) : 0;
  kByAlpha[from.has_alpha][to.has_alpha](shuffle, in + 4 * done, out + 4 * done, width - done);
}

void WidenRow(const uint8_t* in, uint8_t* out, int count) {
  for (ptrdiff_t i = 0; i < count; ++i) out[2 * i] = out[2 * i + 1] = in[i];
}

void NarrowRow(bool use_sse2, const uint8_t* in, uint8_t* out, int count) {
  // Six more bits of gain than needed let the high half of a 16-bit product keep the bit that decides the rounding.
  const auto narrow = [](__m128i words) {
    const __m128i times_64 = _mm_mulhi_epu16(words, _mm_set1_epi16(255 << 6));
    return _mm_srli_epi16(_mm_add_epi16(times_64, _mm_set1_epi16(32)), 6);
  };

  ptrdiff_t i = 0;
  for (; use_sse2 && i + 16 <= count; i += 16) {
    sse2::Store(out + i, _mm_packus_epi16(narrow(sse2::Load(in + 2 * i)), narrow(sse2::Load(in + 2 * i + 16))));
  }
  for (; i < count; ++i) {
    const auto sample = LoadUnaligned<uint16_t>(in + 2 * i);
    out[i] = static_cast<uint8_t>(ShiftHalfUp(sample * 255, 16));
  }
}

}  // namespace kojx::convert
