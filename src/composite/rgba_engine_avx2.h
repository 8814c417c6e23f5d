// The AVX2 twin of the RGBA engine's vector path, for the operators that have an AVX2 form. It takes eight pixels at a
// time, two to a vector, and puts each through the steps of RgbaPairPath in the same order, so that every lane sees the
// same arithmetic; the pixels that are left at the end of a row go to RgbaPairPath itself. Which two pixels share a
// vector changes nothing in them, and is chosen for the cheapest loads and stores.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "composite/modes/blend_operator_avx2.h"
#include "composite/rgba_engine_sse2.h"
#include "jx/pixel/avx2.h"

namespace kojx::composite {

template <class Op, class T>
class RgbaPairPathAvx2 {
 public:
  RgbaPairPathAvx2(const koJXCompImgProcContext& context, const EngineSettings<T>& settings)
      : context_(context), settings_(settings) {}

  /// `count` is even.
  JX_AVX2 void Process(const RgbaRows<T>& rows, int count) const {
    const int grouped = count / kGroup * kGroup;
    if (IsPlain(rows)) {
      for (int x = 0; x < grouped; x += kGroup) ProcessGroup<true>(rows.From(x));
    } else {
      for (int x = 0; x < grouped; x += kGroup) ProcessGroup<false>(rows.From(x));
    }
    if (grouped == count) return;
    RgbaPairPath<T>(context_, settings_, BlendVectors<Op>).Process(rows.From(grouped), count - grouped);
  }

 private:
  static constexpr int kGroup = 8;
  static constexpr int kVectors = kGroup / 2;

  /// The pixel of a group in the half `half` of vector `index`. Bytes pair pixels four apart, so that both halves of a
  /// 32-byte load and store stay where they are; wider samples pair neighbours.
  static constexpr int PixelAt(int index, int half) {
    return std::is_same_v<T, uint8_t> ? index + kVectors * half : 2 * index + half;
  }

  /// All ones in the half of vector `index` whose pixel is the first of four of the SSE2 path's blocks.
  JX_AVX2 static __m256 FirstOfFour(int index) {
    const auto first = [&](int half) { return PixelAt(index, half) % 4 == 0 ? -1 : 0; };
    return _mm256_castsi256_ps(
        _mm256_setr_epi32(first(0), first(0), first(0), first(0), first(1), first(1), first(1), first(1)));
  }

  /// Eight pixels, two to a vector, placed as PixelAt says.
  struct Group {
    __m256& operator[](int index) { return pairs[index]; }
    const __m256& operator[](int index) const { return pairs[index]; }

    __m256 pairs[kVectors];
  };

  /// Whether only the load, the operator and the store have anything to do.
  bool IsPlain(const RgbaRows<T>& rows) const {
    const auto mixes = [&](const InputSteps& steps) { return steps.mix && context_.mix != 1; };
    return !context_.clampToUnitRange && !StraightensFront(context_) && !settings_.front.premultiply &&
           !settings_.back.premultiply && !mixes(settings_.front) && !mixes(settings_.back) && !settings_.fixed_alpha &&
           settings_.opacity == koJXFormat<T>::kUnity && HasAll(context_.processingMode, koJXModeAllChannels) &&
           !rows.mask;
  }

  template <bool kPlain>
  JX_AVX2 void ProcessGroup(const RgbaRows<T>& rows) const {
    Group result = Load(rows.front);
    Group back = Load(rows.back);
    if (!kPlain) {
      Prepare(result, settings_.front, StraightensFront(context_));
      Prepare(back, settings_.back, false);
    }

    for (int i = 0; i < kVectors; ++i) {
      if constexpr (requires { Avx2Form<Op>::Pixels(result[i], back[i], back[i]); }) {
        result[i] = Avx2Form<Op>::Pixels(result[i], back[i], FirstOfFour(i));
      } else {
        result[i] = Avx2Form<Op>::Pixels(result[i], back[i]);
      }
    }

    if (!kPlain) {
      if (settings_.fixed_alpha) {
        const __m256 alpha = avx2::Splat(*settings_.fixed_alpha == 0 ? 0 : s_fOne);
        for (__m256& pixels : result.pairs) pixels = avx2::WithAlpha(pixels, alpha);
      }
      Limit(result);
      if (settings_.opacity != koJXFormat<T>::kUnity) {
        const __m256 opacity = avx2::Splat(float(context_.opacity));
        for (int i = 0; i < kVectors; ++i) result[i] = avx2::Lerp(back[i], result[i], opacity);
      }
      KeepDominant(result, rows);
    }
    // Integer samples give the plain path values within [-2, 2], from which no operator's AVX2 form gives more than 12
    // in size, nor NaN: there the packs alone saturate as the limits of the conversion would.
    Store<kPlain && !std::is_same_v<T, float>>(rows.output, result);
  }

  JX_AVX2 void Prepare(Group& group, const InputSteps& steps, bool straighten) const {
    Limit(group);
    if (straighten) {
      for (__m256& pixels : group.pairs) {
        pixels = avx2::WithAlpha(pixels * avx2::ReciprocalCapped(avx2::SplatAlpha(pixels)), pixels);
      }
    }
    if (steps.premultiply) {
      for (__m256& pixels : group.pairs) pixels = avx2::Premultiply(pixels);
    }
    if (steps.mix && context_.mix != 1) {
      const __m256 mix = avx2::Splat(float(context_.mix));
      for (__m256& pixels : group.pairs) pixels = pixels * mix;
    }
  }

  JX_AVX2 void Limit(Group& group) const {
    if (!context_.clampToUnitRange) return;
    for (__m256& pixels : group.pairs) pixels = avx2::ClampUnit(pixels);
  }

  JX_AVX2 void KeepDominant(Group& result, const RgbaRows<T>& rows) const {
    const bool all_channels = HasAll(context_.processingMode, koJXModeAllChannels);
    if (all_channels && !rows.mask) return;

    const Group dominant = Load(rows.dominant);
    if (rows.mask) {
      for (int i = 0; i < kVectors; ++i) {
        const __m256 mask = avx2::Join(MaskAt(rows.mask, PixelAt(i, 0)), MaskAt(rows.mask, PixelAt(i, 1)));
        result[i] = avx2::Lerp(dominant[i], result[i], avx2::ClampUnit(mask));
      }
    }
    if (!all_channels) {
      const __m256 enabled = avx2::LaneMask(context_.processingMode);
      for (int i = 0; i < kVectors; ++i) result[i] = avx2::Select(enabled, result[i], dominant[i]);
    }
  }

  static __m128 MaskAt(const MaskRow& mask, int x) {
    return sse2::Splat(mask.template At<T>(x) * koJXFormat<T>::kNormalization);
  }

  /// As PixelBlock loads them.
  JX_AVX2 static Group Load(const T* samples) {
    Group group;
    if constexpr (std::is_same_v<T, uint8_t>) {
      const __m256i bytes = avx2::Load(samples);
      for (int i = 0; i < kVectors; ++i) {
        // Pixel i of each half, each byte in a 32-bit lane.
        const __m256i spread = _mm256_set1_epi32(0x80808000 + 4 * i) | _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3);
        group[i] = Normalized(_mm256_shuffle_epi8(bytes, spread));
      }
    } else {
      for (int i = 0; i < kVectors; ++i) {
        if constexpr (std::is_same_v<T, float>) {
          group[i] = avx2::LoadFloats(samples + 8 * i);
        } else {
          group[i] = Normalized(_mm256_cvtepi16_epi32(sse2::Load(samples + 8 * i)));
        }
      }
    }
    return group;
  }

  JX_AVX2 static __m256 Normalized(__m256i values) {
    return _mm256_cvtepi32_ps(values) * avx2::Splat(koJXFormat<T>::kNormalization);
  }

  /// As PixelBlock stores them: integers are rounded, ties to even, and saturated; floats are streamed. `kSmall` says
  /// that every value is a number far inside the 32-bit lanes.
  template <bool kSmall = false>
  JX_AVX2 static void Store(T* samples, const Group& group) {
    if constexpr (std::is_same_v<T, float>) {
      for (int i = 0; i < kVectors; ++i) avx2::Stream(samples + 8 * i, group[i]);
    } else {
      __m256i rounded[kVectors];
      for (int i = 0; i < kVectors; ++i) {
        rounded[i] = RoundEven<kSmall>(group[i] * avx2::Splat(float(koJXFormat<T>::kUnity)));
      }
      // Packing keeps to each half.
      const __m256i first = _mm256_packs_epi32(rounded[0], rounded[1]);
      const __m256i second = _mm256_packs_epi32(rounded[2], rounded[3]);
      if constexpr (std::is_same_v<T, uint8_t>) {
        avx2::Store(samples, _mm256_packus_epi16(first, second));
      } else {
        // Each half holds a pixel of each pair: the permutes put them back in order.
        avx2::Store(samples, _mm256_permute4x64_epi64(first, _MM_SHUFFLE(3, 1, 2, 0)));
        avx2::Store(samples + 16, _mm256_permute4x64_epi64(second, _MM_SHUFFLE(3, 1, 2, 0)));
      }
    }
  }

  /// sse2::RoundEven<T>: NaN gives 0 in S2.14, and the lowest code in bytes by way of the packs. Small numbers need
  /// neither the mask nor the limit.
  template <bool kSmall>
  JX_AVX2 static __m256i RoundEven(__m256 values) {
    if constexpr (!kSmall) {
      if constexpr (std::is_signed_v<T>) values = _mm256_and_ps(values, _mm256_cmp_ps(values, values, _CMP_ORD_Q));
      values = _mm256_min_ps(avx2::Splat(float(std::numeric_limits<T>::max())), values);
    }
    return _mm256_cvtps_epi32(values);
  }

  const koJXCompImgProcContext& context_;
  const EngineSettings<T>& settings_;
};

template <class Op, class T>
void RgbaPairsAvx2(const koJXCompImgProcContext& context, const EngineSettings<T>& settings, const RgbaRows<T>& rows,
                   int count) {
  RgbaPairPathAvx2<Op, T>(context, settings).Process(rows, count);
}

}  // namespace kojx::composite
