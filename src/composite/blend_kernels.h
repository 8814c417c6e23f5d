// An operator, compiled for the row engines. These few loops are all that is instantiated for each operator: the
// engines themselves exist once for each sample type.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <tuple>

#include "composite/modes/blend_operator.h"
#include "composite/modes/blend_operator_avx2.h"
#include "jx/pixel/pair_layout.h"

struct koJXCompImgProcContext;

namespace kojx::composite {

/// The samples Cb, Y0, Cr and Y1 of one input, as distances from black, and the alpha of each.
template <class T>
struct WidePair {
  std::array<Wide<T>, 4> color;
  std::array<Wide<T>, 4> alpha;
};

template <class T>
using PixelKernel = WidePixel<T>(const WidePixel<T>& front, const WidePixel<T>& back, int luma_model);

/// Gives the alphas of the two lumas only.
template <class T>
using PairKernel = WidePair<T>(const WidePair<T>& front, const WidePair<T>& back);

template <class T>
struct ScalarKernels {
  PixelKernel<T>* pixel;
  PairKernel<T>* pair = nullptr;
};

/// Replaces each of `front` by its blend with `back`.
using VectorKernel = void(std::span<FourPixels> front, std::span<const FourPixels> back, int luma_model);

template <class T>
struct EngineSettings;
template <class T>
struct RgbaRows;

/// The AVX2 twin of the RGBA engine's vector path, for one operator: it composites the first `count` pixels, an even
/// number, and gives the bytes of RgbaPairPath with the operator's VectorKernel.
template <class T>
using Avx2RgbaKernel = void(const koJXCompImgProcContext& context, const EngineSettings<T>& settings,
                            const RgbaRows<T>& rows, int count);

/// Defined in rgba_engine_avx2.h, which every file that names kRgbaKernels or kRgbaAndYccaKernels includes.
template <class Op, class T>
void RgbaPairsAvx2(const koJXCompImgProcContext& context, const EngineSettings<T>& settings, const RgbaRows<T>& rows,
                   int count);

struct BlendKernels {
  template <class T>
  constexpr const ScalarKernels<T>& Scalar() const {
    return std::get<ScalarKernels<T>>(scalar);
  }

  template <class T>
  constexpr Avx2RgbaKernel<T>* Avx2() const {
    return std::get<Avx2RgbaKernel<T>*>(avx2);
  }

  constexpr bool TakesYcca() const { return Scalar<uint8_t>().pair != nullptr; }

  std::tuple<ScalarKernels<uint8_t>, ScalarKernels<int16_t>, ScalarKernels<float>> scalar;
  VectorKernel* vector;  ///< Null for an operator without a vector form.
  bool always_premultiplies;
  /// Null where the operator has no AVX2 form.
  std::tuple<Avx2RgbaKernel<uint8_t>*, Avx2RgbaKernel<int16_t>*, Avx2RgbaKernel<float>*> avx2 = {};
};

template <class Op, class T>
WidePair<T> BlendPair(const WidePair<T>& front, const WidePair<T>& back) {
  WidePair<T> result = {};
  for (int i = 0; i < 4; ++i) {
    result.color[i] = BlendSample<Op, T>(front.color[i], back.color[i], front.alpha[i], back.alpha[i]);
  }
  for (const int i : {kChromaFirst.y0, kChromaFirst.y1}) {
    result.alpha[i] = BlendAlpha<Op, T>(front.alpha[i], back.alpha[i]);
  }
  return result;
}

template <class Op>
[[gnu::flatten]] void BlendVectors(std::span<FourPixels> front, std::span<const FourPixels> back, int luma_model) {
  for (size_t i = 0; i < front.size(); ++i) front[i] = BlendFourPixels<Op>(front[i], back[i], luma_model);
}

template <class Op>
constexpr VectorKernel* VectorKernelOf() {
  if constexpr (HasVectorForm<Op>) {
    return BlendVectors<Op>;
  } else {
    return nullptr;
  }
}

template <class Op>
constexpr auto Avx2KernelsOf() -> decltype(BlendKernels::avx2) {
  if constexpr (HasAvx2Form<Op>) {
    return {RgbaPairsAvx2<Op, uint8_t>, RgbaPairsAvx2<Op, int16_t>, RgbaPairsAvx2<Op, float>};
  } else {
    return {};
  }
}

template <class Op>
inline constexpr BlendKernels kRgbaKernels = {
    .scalar = {{BlendPixel<Op, uint8_t>}, {BlendPixel<Op, int16_t>}, {BlendPixel<Op, float>}},
    .vector = VectorKernelOf<Op>(),
    .always_premultiplies = CoverageOperator<Op>,
    .avx2 = Avx2KernelsOf<Op>(),
};

template <class Op>
inline constexpr BlendKernels kRgbaAndYccaKernels = {
    .scalar = {{BlendPixel<Op, uint8_t>, BlendPair<Op, uint8_t>},
               {BlendPixel<Op, int16_t>, BlendPair<Op, int16_t>},
               {BlendPixel<Op, float>, BlendPair<Op, float>}},
    .vector = VectorKernelOf<Op>(),
    .always_premultiplies = CoverageOperator<Op>,
    .avx2 = Avx2KernelsOf<Op>(),
};

}  // namespace kojx::composite
