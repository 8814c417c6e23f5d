// The vector path of the RGBA engine. Whatever the sample type, it works in floats in which 1.0 is unity, and rounds
// once, at the store. A block of pixels goes through one step after another, so no loop tests an option.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <type_traits>

#include "composite/blend_kernels.h"
#include "composite/engine_settings.h"
#include "jx/pixel/sample_traits.h"
#include "jx/pixel/sse2.h"
#include "jx/processor/row.h"

namespace kojx::composite {

/// Where the RGBA engine reads and writes.
template <class T>
struct RgbaRows {
  RgbaRows From(int x) const {
    const ptrdiff_t skipped = ptrdiff_t{4} * x;
    return {front + skipped, back + skipped, dominant + skipped, output + skipped, mask.From(x)};
  }

  const T* front;
  const T* back;
  const T* dominant;  ///< As it is stored, even where the alphas of the front or the back had to be clamped.
  T* output;
  MaskRow mask;
};

inline bool StraightensFront(const koJXCompImgProcContext& context) {
  return context.frontUnpremultiplied && context.frontPremultiplied;
}

/// An even number of pixels as floats, few enough to stay in the first-level cache.
class PixelBlock {
 public:
  static constexpr int kCapacity = 64;

  template <class T>
  PixelBlock(const T* samples, int count) : count_(count) {
    for (int x = 0; x + 4 <= count; x += 4) groups_[x / 4] = Load<16>(samples + 4 * x);
    if (count % 4 != 0) {
      const sse2::Floats<8> pair = Load<8>(samples + 4 * (count - 2));
      groups_[count / 4] = {pair[0], pair[1], pair[0], pair[1]};
    }
  }

  template <class T>
  void Store(T* samples) const {
    for (int x = 0; x + 4 <= count_; x += 4) Store(samples + 4 * x, groups_[x / 4]);
    if (count_ % 4 != 0) Store(samples + 4 * (count_ - 2), sse2::Floats<8>{(*this)[count_ - 2], (*this)[count_ - 1]});
  }

  /// The last group may end in two pixels that are never stored.
  std::span<FourPixels> Groups() { return {groups_, size_t(count_ + 3) / 4}; }

  __m128 operator[](unsigned x) const { return groups_[x / 4][x % 4]; }

  /// Replaces each pixel by `step(pixel)`.
  template <class Step>
  void Apply(const Step& step) {
    for (FourPixels& group : Groups()) group = {step(group[0]), step(group[1]), step(group[2]), step(group[3])};
  }

  /// Replaces each pixel by `step(pixel, other's pixel)`.
  template <class Step>
  void ApplyWith(const PixelBlock& other, const Step& step) {
    const FourPixels* others = other.groups_;
    for (FourPixels& group : Groups()) {
      for (int i = 0; i < FourPixels::kVectors; ++i) group[i] = step(group[i], (*others)[i]);
      ++others;
    }
  }

  /// Replaces each pixel by `step(pixel, x)`.
  template <class Step>
  void ApplyAt(const Step& step) {
    for (unsigned x = 0; x < unsigned(count_); ++x) groups_[x / 4][x % 4] = step((*this)[x], x);
  }

 private:
  template <int kSamples, class T>
  static sse2::Floats<kSamples> Load(const T* samples) {
    const sse2::Floats<kSamples> values = sse2::LoadAsFloats<kSamples>(samples);
    return std::is_floating_point_v<T> ? values : values * koJXFormat<T>::kNormalization;
  }

  template <int kSamples, class T>
  static void Store(T* samples, const sse2::Floats<kSamples>& values) {
    sse2::StreamOrStoreRounded(samples, std::is_floating_point_v<T> ? values : values * koJXFormat<T>::kUnity);
  }

  FourPixels groups_[kCapacity / 4];
  int count_;
};

template <class T>
class RgbaPairPath {
 public:
  RgbaPairPath(const koJXCompImgProcContext& context, const EngineSettings<T>& settings, VectorKernel* kernel)
      : context_(context), settings_(settings), kernel_(kernel) {}

  /// `count` is even.
  void Process(const RgbaRows<T>& rows, int count) const {
    for (int x = 0; x < count; x += PixelBlock::kCapacity) {
      ProcessBlock(rows.From(x), std::min(count - x, PixelBlock::kCapacity));
    }
  }

 private:
  void ProcessBlock(const RgbaRows<T>& rows, int count) const {
    PixelBlock result(rows.front, count);
    PixelBlock back(rows.back, count);
    Prepare(result, settings_.front, StraightensFront(context_));
    Prepare(back, settings_.back, false);

    kernel_(result.Groups(), back.Groups(), context_.lumaColorModel);

    if (settings_.fixed_alpha) {
      const __m128 alpha = sse2::Splat(*settings_.fixed_alpha == 0 ? 0 : s_fOne);
      result.Apply([&](__m128 pixel) { return sse2::WithAlpha(pixel, alpha); });
    }
    Limit(result);
    // The quantised opacity decides whether to blend, and the real one by how much.
    if (settings_.opacity != koJXFormat<T>::kUnity) {
      const __m128 opacity = sse2::Splat(float(context_.opacity));
      result.ApplyWith(back, [&](__m128 pixel, __m128 base) { return sse2::Lerp(base, pixel, opacity); });
    }
    KeepDominant(result, rows, count);
    result.Store(rows.output);
  }

  void Prepare(PixelBlock& block, const InputSteps& steps, bool straighten) const {
    Limit(block);
    if (straighten) {
      block.Apply(
          [](__m128 pixel) { return sse2::WithAlpha(pixel * sse2::ReciprocalCapped(sse2::SplatAlpha(pixel)), pixel); });
    }
    if (steps.premultiply) block.Apply([](__m128 pixel) { return sse2::Premultiply(pixel); });
    if (steps.mix && context_.mix != 1) {
      const __m128 mix = sse2::Splat(float(context_.mix));
      block.Apply([&](__m128 pixel) { return pixel * mix; });
    }
  }

  void Limit(PixelBlock& block) const {
    if (context_.clampToUnitRange) block.Apply([](__m128 pixel) { return sse2::ClampUnit(pixel); });
  }

  /// Brings back the dominant input where the mask is not full, and in disabled channels.
  void KeepDominant(PixelBlock& result, const RgbaRows<T>& rows, int count) const {
    const bool all_channels = HasAll(context_.processingMode, koJXModeAllChannels);
    if (all_channels && !rows.mask) return;

    const PixelBlock dominant(rows.dominant, count);
    if (rows.mask) {
      result.ApplyAt([&](__m128 pixel, int x) {
        const __m128 mask = sse2::Splat(rows.mask.template At<T>(x) * koJXFormat<T>::kNormalization);
        return sse2::Lerp(dominant[x], pixel, sse2::ClampUnit(mask));
      });
    }
    if (!all_channels) {
      const __m128 enabled = sse2::LaneMask(context_.processingMode);
      result.ApplyWith(dominant, [&](__m128 pixel, __m128 base) { return sse2::Select(enabled, pixel, base); });
    }
  }

  const koJXCompImgProcContext& context_;
  const EngineSettings<T>& settings_;
  VectorKernel* kernel_;
};

}  // namespace kojx::composite
