// Over on RGBA, one pixel at a time, for every sample type and every setting. Each product is rounded, and in S2.14
// saturated.
#pragma once

#include <array>
#include <cstddef>

#include "composite/over/over_settings.h"
#include "jx/pixel/alpha_rows.h"
#include "jx/pixel/sample_math.h"
#include "jx/pixel/sample_mix.h"
#include "jx/processor/row.h"

namespace kojx::composite {

/// A pixel on its way through Over or fade over.
template <class T>
struct RgbaPixel {
  using Math = MathOf<T>;
  static constexpr int kAlpha = 3;

  /// The stored pixel, with its alpha clamped if the layer asks for that.
  RgbaPixel(const T* stored, const OverLayer& layer, bool use_sse2)
      : samples{stored[0], stored[1], stored[2], stored[kAlpha]} {
    // A pixel whose alpha is already in range skips the call and keeps its stored samples. For the
    // others the whole pixel is replaced, because the colour of a premultiplied layer has to
    // follow its alpha.
    if (layer.clamp_alpha && Math::ClampUnit(stored[kAlpha]) != stored[kAlpha]) {
      std::array<T, 4> clamped;
      koJXClampAlphaRGBA(use_sse2, stored, clamped.data(), 1, layer.premultiplied);
      samples = clamped;
    }
  }

  void Premultiply() {
    // The bound leaves the alpha out: it is the factor of the three products and must not be
    // multiplied by itself.
    for (int i = 0; i < kAlpha; ++i) samples[i] = Math::NormMultSaturated(samples[i], samples[kAlpha]);
  }

  void Scale(T factor) {
    if (factor == Math::kUnity) return;
    // The alpha is scaled along with the colour, so a premultiplied pixel stays premultiplied.
    for (T& sample : samples) sample = Math::NormMultSaturated(sample, factor);
  }

  void ClampToUnit() {
    for (T& sample : samples) sample = T(Math::ClampUnit(sample));
  }

  /// Both are premultiplied.
  void LayOver(const RgbaPixel& back) {
    const T alpha = samples[kAlpha];
    // The alpha takes the same formula as the colour. In bytes, a front alpha of 128 over a back
    // alpha of 255 gives 128 + 127 = 255.
    for (int i = 0; i < 4; ++i) samples[i] = Math::OverChannelFPBP(samples[i], alpha, back.samples[i]);
  }

  std::array<T, 4> samples;
};

template <class T>
class RgbaOver {
 public:
  explicit RgbaOver(const OverSettings& settings)
      : settings_(settings),
        front_mix_(settings.MixOf<T>(settings.front)),
        back_mix_(settings.MixOf<T>(settings.back)),
        opacity_(FromUnit<T>(settings.opacity)),
        fixed_alpha_(FixedAlpha<T>(settings.alpha_mode)) {}

  /// Composites the row from its pixel `first` on.
  void Process(const Row& row, int first) const {
    // Where the mask or the processing mode holds the result back, the stored samples of this
    // input show, not the prepared ones.
    const T* dominant = settings_.back_is_dominant ? row.In<T>() : row.InB<T>();
    for (int x = first; x < row.width; ++x) {
      const ptrdiff_t index = ptrdiff_t{4} * x;
      const Pixel result = Composite(row.InB<T>() + index, row.In<T>() + index);
      const T mask = row.mask.AtOr<T>(x, kUnity);
      StoreMasked(row.Out<T>() + index, dominant + index, result.samples.data(), mask, settings_.mode);
    }
  }

 private:
  using Pixel = RgbaPixel<T>;
  static constexpr T kUnity = koJXFormat<T>::kUnity;

  Pixel Composite(const T* stored_front, const T* stored_back) const {
    const Pixel back = Prepare(stored_back, settings_.back, back_mix_);
    Pixel result = Prepare(stored_front, settings_.front, front_mix_);
    result.LayOver(back);
    // The fixed alpha goes in before the opacity, which therefore fades it too: in bytes, a fixed
    // 255 over a back alpha of 0 at opacity 128 ends as 128.
    if (fixed_alpha_) result.samples[Pixel::kAlpha] = *fixed_alpha_;
    if (settings_.clamp_to_unit) result.ClampToUnit();
    for (int i = 0; i < 4; ++i) result.samples[i] = ApplyMask(back.samples[i], result.samples[i], opacity_);
    return result;
  }

  // The mix has to come after the premultiplication. An opaque sample of 1.0 with a mix of 0.5
  // becomes 0.5; scaled first, its colour would meet the mix again through the alpha and become
  // 0.25.
  Pixel Prepare(const T* stored, const OverLayer& layer, T mix) const {
    Pixel pixel(stored, layer, settings_.use_sse2);
    if (settings_.clamp_to_unit) pixel.ClampToUnit();
    if (layer.premultiply) pixel.Premultiply();
    pixel.Scale(mix);
    return pixel;
  }

  OverSettings settings_;
  // Unity for a layer that does not take the mix, which makes Scale return at once.
  T front_mix_;
  T back_mix_;
  T opacity_;
  std::optional<T> fixed_alpha_;
};

}  // namespace kojx::composite
