// Over on 4:2:2 with an alpha plane, one pair at a time, for every sample type and every setting. Each product is
// rounded, but only the store saturates.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

#include "composite/over/over_settings.h"
#include "composite/pair_alpha_row.h"
#include "jx/base/memory.h"
#include "jx/pixel/alpha_rows.h"
#include "jx/pixel/pair_layout.h"
#include "jx/pixel/sample_math.h"
#include "jx/processor/row.h"

namespace kojx::composite {

/// The rows of one run of pairs. The inputs' alphas are filtered already, so the output may be either input.
template <class T>
struct YccaRows {
  PairRow<T> front;
  PairRow<T> back;
  T* color = nullptr;
  T* alphas = nullptr;  ///< Null if the output's alpha is not to be computed.
};

/// Makes the YccaRows of each row, in scratch rows of its own. Short of memory, it leaves the alphas unfiltered.
template <class T>
class YccaRowReader {
 public:
  YccaRowReader(const OverSettings& settings, int width)
      : front_(Options(settings, settings.front), width),
        back_(Options(settings, settings.back), width),
        computes_alpha_(HasAny(settings.mode, koJXModeAlpha)) {}

  bool HasMemory() const { return front_.HasMemory() && back_.HasMemory(); }

  /// Good until the next call.
  YccaRows<T> Read(const Row& row) {
    return {.front = front_.Prepare(row.InB<T>(), row.InBAlpha<T>()),
            .back = back_.Prepare(row.In<T>(), row.InAlpha<T>()),
            .color = row.Out<T>(),
            .alphas = computes_alpha_ ? row.OutAlpha<T>() : nullptr};
  }

 private:
  /// The vector filter of floats rounds differently, so it goes only with the vector arithmetic. Clamping is left to
  /// the kernels, for the same reason.
  static PairAlphaOptions Options(const OverSettings& settings, const OverLayer& layer) {
    const bool use_sse2 = std::is_floating_point_v<T> ? settings.vector_columns > 0 : settings.use_sse2;
    return {.filter = settings.filter_alpha, .use_sse2 = use_sse2, .columns = layer.columns};
  }

  PairAlphaRow<T> front_;
  PairAlphaRow<T> back_;
  bool computes_alpha_;
};

/// Gives the whole pairs of the output the alphas of the dominant input.
template <class T>
void CopyDominantAlphas(const Row& row, bool back_is_dominant) {
  koJXMemCopy(back_is_dominant ? row.in_alpha : row.in_b_alpha, row.out_alpha, row.width / 2 * 2 * sizeof(T), 1);
}

/// Cb Y0 Cr Y1, and the alpha that goes with each.
template <class Value>
struct YccaPair {
  std::array<Value, 4> color;
  std::array<Value, 4> alphas;
};

/// The stored pair, with its alphas clamped if the layer asks for that.
template <class T>
inline YccaPair<T> LoadPair(const PairRow<T>& row, ptrdiff_t index, const OverLayer& layer) {
  const T* color = row.color + 4 * index;
  const YccaPair<T> stored = {{color[0], color[1], color[2], color[3]}, row.Quad(index)};
  bool legal = true;
  for (const T alpha : stored.alphas) legal &= MathOf<T>::ClampUnit(alpha) == alpha;
  if (legal || !layer.clamp_alpha) return stored;

  YccaPair<T> clamped = stored;
  koJXClampAlphaCbYCrYA4228(/*use_sse2=*/0, clamped.alphas.data(), clamped.alphas.data(), color, clamped.color.data(),
                            2, layer.premultiplied);
  return clamped;
}

template <class T>
class YccaOver {
 public:
  explicit YccaOver(const OverSettings& settings)
      : front_(settings.front),
        back_(settings.back),
        front_mix_(settings.MixOf<T>(settings.front)),
        back_mix_(settings.MixOf<T>(settings.back)),
        opacity_(FromUnit<T>(settings.opacity)),
        fixed_alpha_(FixedAlpha<T>(settings.alpha_mode)) {}

  /// Composites the pairs from `first` up to `end`.
  void Process(const YccaRows<T>& rows, ptrdiff_t first, ptrdiff_t end) const {
    for (ptrdiff_t pair = first; pair < end; ++pair) {
      const Pair front = Prepare(LoadPair(rows.front, pair, front_), front_, front_mix_);
      const Pair back = Prepare(LoadPair(rows.back, pair, back_), back_, back_mix_);
      for (int i = 0; i < 4; ++i) {
        const Wide result = Over(front.color[i], front.alphas[i], back.color[i]);
        rows.color[4 * pair + i] =
            Math::SaturateStore(BlendByOpacity(back.color[i], result, opacity_) + kPairBlack<Math>[i]);
      }
      if (rows.alphas) {
        rows.alphas[2 * pair] = Alpha(front.alphas[kChromaFirst.y0], back.alphas[kChromaFirst.y0]);
        rows.alphas[2 * pair + 1] = Alpha(front.alphas[kChromaFirst.y1], back.alphas[kChromaFirst.y1]);
      }
    }
  }

 private:
  using Math = MathOf<T>;
  using Wide = typename Math::Wide;
  /// Its colour is premultiplied, and counts from black.
  using Pair = YccaPair<Wide>;

  static Pair Prepare(const YccaPair<T>& stored, const OverLayer& layer, T mix) {
    Pair pair;
    for (int i = 0; i < 4; ++i) {
      Wide color = stored.color[i] - kPairBlack<Math>[i];
      if (layer.premultiply) color = Math::NormMult(color, stored.alphas[i]);
      pair.color[i] = Scaled(color, mix);
      pair.alphas[i] = Scaled(stored.alphas[i], mix);
    }
    return pair;
  }

  static Wide Scaled(Wide value, T factor) { return factor == Math::kUnity ? value : Math::NormMult(value, factor); }

  static Wide Over(Wide front, Wide front_alpha, Wide back) {
    return front + Math::NormMult(back, Math::Complement(front_alpha));
  }

  T Alpha(Wide front, Wide back) const {
    return Math::SaturateStore(BlendByOpacity(back, fixed_alpha_ ? *fixed_alpha_ : Over(front, front, back), opacity_));
  }

  OverLayer front_;
  OverLayer back_;
  T front_mix_;
  T back_mix_;
  T opacity_;
  std::optional<T> fixed_alpha_;
};

}  // namespace kojx::composite
