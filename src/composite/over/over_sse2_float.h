// Over on float and S2.14, in single precision and in the samples' own units. A vector holds an RGBA pixel or a 4:2:2
// pair, and S2.14 is rounded once, at the store. There is no mask and no opacity here.
#pragma once

#include <cstddef>
#include <type_traits>

#include "composite/over/over_settings.h"
#include "composite/over/over_ycca.h"
#include "jx/pixel/alpha_rows.h"
#include "jx/pixel/sample_traits.h"
#include "jx/pixel/sse2.h"
#include "jx/processor/row.h"

namespace kojx::composite {

/// What the RGBA and the 4:2:2 kernel share.
template <class T>
class FloatLanesOver {
 protected:
  static constexpr bool kIsFloat = koJXFormat<T>::kIsFloat;
  static constexpr float kUnity = koJXFormat<T>::kUnity;

  struct Layer : OverLayer {
    // A layer without the mix gets a factor of 1, so the kernels can multiply by it without a
    // test.
    Layer(const OverLayer& layer, double mix) : OverLayer(layer), mix(sse2::Splat(takes_mix ? float(mix) : 1)) {}

    __m128 mix;
  };

  explicit FloatLanesOver(const OverSettings& settings)
      : front_(settings.front, settings.mix),
        back_(settings.back, settings.mix),
        fixed_alpha_(FixedAlpha<T>(settings.alpha_mode)) {}

  // Only weights are brought to a scale where one is opaque; the samples keep their own units. In
  // S2.14 an alpha of 8192 gives 0.5.
  static __m128 Fractions(__m128 alphas) { return kIsFloat ? alphas : alphas * koJXFormat<T>::kNormalization; }

  static __m128 Over(__m128 front, __m128 front_fractions, __m128 back) {
    // Equals front + back * (1 - fraction). A front of 0.25 that covers 0.5 of a back of 0.8 gives
    // 1.05 - 0.4 = 0.65.
    return (front + back) - back * front_fractions;
  }

  static __m128 IsNegative(__m128 alphas) { return _mm_cmplt_ps(alphas, _mm_setzero_ps()); }

  /// One bit for each lane that lies outside [0, unity].
  static int IllegalLanes(__m128 alphas) {
    // Both comparisons are false for a NaN, so such a lane does not count as illegal.
    return _mm_movemask_ps(_mm_or_ps(IsNegative(alphas), _mm_cmpgt_ps(alphas, sse2::Splat(kUnity))));
  }

  Layer front_;
  Layer back_;
  std::optional<T> fixed_alpha_;
};

template <class T>
class RgbaOverSse2 : FloatLanesOver<T> {
  using Base = FloatLanesOver<T>;
  using Base::back_, Base::fixed_alpha_, Base::front_, Base::kIsFloat, Base::kUnity;
  using typename Base::Layer;

 public:
  // Either block is 32 bytes of samples. The loop advances by two pixels, so a block of S2.14
  // takes two passes.
  static constexpr int kBlock = kIsFloat ? 2 : 4;

  explicit RgbaOverSse2(const OverSettings& settings)
      : Base(settings),
        enabled_(sse2::LaneMask(settings.mode)),
        back_is_dominant_(settings.back_is_dominant),
        clamp_to_unit_(settings.clamp_to_unit),
        selects_(!HasAll(settings.mode, koJXModeAllChannels)) {}

  /// Composites the first `columns` pixels.
  void Process(const Row& row, int columns) const {
    // The general loop also selects channels, so `selects_` need not be asked here; with every
    // channel enabled the selection just passes the result through.
    if (clamp_to_unit_ || fixed_alpha_) return Loop<Steps::kAll>(row, columns);
    selects_ ? Loop<Steps::kOverAndChannels>(row, columns) : Loop<Steps::kOver>(row, columns);
  }

 private:
  using TwoPixels = sse2::Floats<8>;

  /// The common settings have loops that leave out what they do not need.
  enum class Steps { kOver, kOverAndChannels, kAll };

  template <Steps kSteps>
  void Loop(const Row row, int columns) const {
    const RgbaOverSse2 self = *this;  // No store can alias a copy, so it stays in registers.
    // `i` counts samples, not pixels: eight of them are two RGBA pixels.
    for (ptrdiff_t i = 0; i < ptrdiff_t{4} * columns; i += 8) {
      sse2::PrefetchAhead(row.InB<T>() + i);
      sse2::PrefetchAhead(row.In<T>() + i);
      const TwoPixels front = sse2::LoadAsFloats<8>(row.InB<T>() + i);
      const TwoPixels back = sse2::LoadAsFloats<8>(row.In<T>() + i);
      sse2::StreamOrStoreRounded(row.Out<T>() + i, self.Composite<kSteps>(front, back));
    }
  }

  template <Steps kSteps>
  TwoPixels Composite(TwoPixels front, TwoPixels back) const {
    // Taken before any alpha is clamped, so the channels that are not enabled keep their stored
    // values.
    const TwoPixels dominant = back_is_dominant_ ? back : front;
    // One test covers the alphas of all four pixels. It does not look at `clamp_alpha`;
    // WithAlphaClamped does, and tests each pixel again.
    if (Base::IllegalLanes(FourAlphas(front, back))) [[unlikely]] {
      for (int i = 0; i < 2; ++i) {
        front[i] = WithAlphaClamped(front[i], front_);
        back[i] = WithAlphaClamped(back[i], back_);
      }
    }

    TwoPixels result;
    for (int i = 0; i < 2; ++i) {
      if constexpr (kSteps == Steps::kAll) {
        // The inputs are limited before they are weighted, and the result once more after the
        // fixed alpha is in. Without `clamp_to_unit_` both steps change nothing.
        result[i] = Over(Limited(front[i]), Limited(back[i]));
        if (fixed_alpha_) result[i] = sse2::WithAlpha(result[i], sse2::Splat(*fixed_alpha_));
        result[i] = Limited(result[i]);
      } else {
        result[i] = Over(front[i], back[i]);
      }
      if constexpr (kSteps != Steps::kOver) result[i] = sse2::Select(enabled_, result[i], dominant[i]);
    }
    return result;
  }

  __m128 Over(__m128 front, __m128 back) const {
    front = Weighted(front, front_);
    // The fraction is read from the weighted front, so it includes the mix: an opaque front with a
    // mix of 0.5 hides half of the back.
    return Base::Over(front, Base::Fractions(sse2::SplatAlpha(front)), Weighted(back, back_));
  }

  static __m128 Weighted(__m128 pixel, const Layer& layer) {
    // The product would square the alpha, so the old one is put back in its lane.
    if (layer.premultiply) pixel = sse2::WithAlpha(pixel * Base::Fractions(sse2::SplatAlpha(pixel)), pixel);
    return pixel * layer.mix;
  }

  static __m128 FourAlphas(const TwoPixels& front, const TwoPixels& back) {
    // The high unpacks leave the alphas in their upper halves, and the move joins those halves.
    // The backs come first, which does not matter to a test for any illegal lane.
    return _mm_movehl_ps(_mm_unpackhi_ps(front[0], front[1]), _mm_unpackhi_ps(back[0], back[1]));
  }

  static __m128 WithAlphaClamped(__m128 pixel, const Layer& layer) {
    const __m128 alpha = sse2::SplatAlpha(pixel);
    if (!layer.clamp_alpha || !Base::IllegalLanes(alpha)) return pixel;
    const __m128 color = layer.premultiplied ? pixel / sse2::AlphaDivisors(alpha, kUnity) * kUnity : pixel;
    // Only an illegal alpha gets this far, so the new one is either 0, for a negative alpha, or
    // unity.
    return sse2::WithAlpha(color, _mm_andnot_ps(Base::IsNegative(alpha), sse2::Splat(kUnity)));
  }

  __m128 Limited(__m128 pixel) const {
    return clamp_to_unit_ ? sse2::Clamp(pixel, _mm_setzero_ps(), sse2::Splat(kUnity)) : pixel;
  }

  __m128 enabled_;
  bool back_is_dominant_;
  bool clamp_to_unit_;
  bool selects_;  ///< Some channel comes from the dominant input.
};

template <class T>
class YccaOverSse2 : FloatLanesOver<T> {
  using Base = FloatLanesOver<T>;
  using Base::back_, Base::fixed_alpha_, Base::front_, Base::kIsFloat, Base::kUnity;
  using typename Base::Layer;

 public:
  static constexpr int kBlock = kIsFloat ? 4 : 8;

  explicit YccaOverSse2(const OverSettings& settings) : Base(settings) {}

  /// Composites the first `columns` pixels.
  void Process(const YccaRows<T> rows, int columns) const {
    const YccaOverSse2 self = *this;  // No store can alias a copy, so it stays in registers.
    for (ptrdiff_t x = 0; x < columns; x += 4) {
      const TwoPairs front = Load(rows.front, x);
      const TwoPairs back = Load(rows.back, x);
      const Pair first = self.Composite(front.first, back.first);
      const Pair second = self.Composite(front.second, back.second);
      sse2::StreamOrStoreRounded(rows.color + 2 * x, sse2::Floats<8>{first.color, second.color});
      if (rows.alphas)
        sse2::StreamOrStoreRounded(rows.alphas + x, sse2::Floats<4>{sse2::OddLanes(first.alphas, second.alphas)});
    }
  }

 private:
  /// Cb Y0 Cr Y1, and the alpha that goes with each.
  struct Pair {
    __m128 color;
    __m128 alphas;
  };
  struct TwoPairs {
    Pair first;
    Pair second;
  };

  static TwoPairs Load(const PairRow<T>& row, ptrdiff_t x) {
    const sse2::Floats<8> color = sse2::LoadAsFloats<8>(row.color + 2 * x);
    if (row.filtered) {
      const sse2::Floats<8> quads = sse2::LoadAsFloats<8>(row.alphas + 2 * x);
      // A filtered row has an alpha for each colour sample, chroma included, and so is indexed
      // like the colour.
      return {{color[0], quads[0]}, {color[1], quads[1]}};
    }
    const __m128 alphas = sse2::LoadAsFloats(row.alphas + x);
    // Both chroma samples take the alpha of the first pixel of their pair; only Y1 takes the
    // second.
    return {{color[0], sse2::Shuffle<0, 0, 0, 1>(alphas)}, {color[1], sse2::Shuffle<2, 2, 2, 3>(alphas)}};
  }

  [[gnu::always_inline]] Pair Composite(Pair front, Pair back) const {
    ClampAlphas(front, front_);
    // The coverage holds alpha and mix together, so a straight front needs one multiplication.
    // With both at 0.5 the coverage is 0.25, and a colour of 0.8 becomes 0.2.
    const __m128 coverage = Base::Fractions(front.alphas) * front_.mix;
    front.color = front.color * (front_.premultiply ? coverage : front_.mix);

    ClampAlphas(back, back_);
    // The mix is left out here because the last line applies it, once to the colour and once to
    // the alphas.
    if (back_.premultiply) back.color = back.color * Base::Fractions(back.alphas);
    return {Base::Over(front.color, coverage, back.color * back_.mix), Alphas(coverage, back.alphas * back_.mix)};
  }

  __m128 Alphas(__m128 coverage, __m128 back) const {
    if (fixed_alpha_) return sse2::Splat(*fixed_alpha_);
    // The coverage is a fraction while the S2.14 back is in sample units, so the uncovered rest of
    // the back is what gets scaled. A coverage of 0.5 over 8192 gives 8192 * 0.5 + 8192 = 12288.
    return kIsFloat ? Base::Over(coverage, coverage, back) : (kUnity - back) * coverage + back;
  }

  /// An alpha above unity is scaled by its reciprocal, so it can land a last bit short.
  static void ClampAlphas(Pair& pair, const Layer& layer) {
    if (!layer.clamp_alpha || !Base::IllegalLanes(pair.alphas)) return;
    const __m128 factors = kUnity / sse2::AlphaDivisors(pair.alphas, kUnity);
    if (layer.premultiplied) pair.color = pair.color * factors;
    // The mask turns negative alphas into zero, whatever their factor was.
    pair.alphas = _mm_andnot_ps(Base::IsNegative(pair.alphas), pair.alphas * factors);
  }
};

}  // namespace kojx::composite
