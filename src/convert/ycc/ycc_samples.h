// The four depths of YCbCr as types, and how a float result becomes a sample of one of them.
//
// Scalar code rounds halves away from zero and vector blocks round ties to even, so where a block ends is part of a
// converter's result. Both saturate to the nearer end, give the lowest code for NaN, and store floats as they are.
#pragma once

#include <type_traits>

#include "jx/format/format_info.h"
#include "jx/pixel/code_rounding.h"
#include "jx/pixel/format_traits.h"
#include "jx/pixel/sse2.h"

namespace kojx::convert {

/// Calls `select` with the coding of YCbCr samples of this kind, and returns its result:
///
///     WithYccCoding(format.kind, []<class Coding>(Coding) { return &ConvertRow<typename Coding::Sample>; });
///
/// Any kind but 8-bit, S2.14, 10.6 and float gives a value-initialised result, such as a null function.
template <class Select>
auto WithYccCoding(ChannelKind kind, Select select) -> decltype(select(coding::Video8{})) {
  switch (kind) {
    case ChannelKind::k8Bit:
      return select(coding::Video8{});
    case ChannelKind::kS2_14:
      return select(coding::S2_14{});
    case ChannelKind::k10_6:
      return select(coding::Video10_6{});
    case ChannelKind::kFloat:
      return select(coding::Float{});
    default:
      return {};
  }
}

/// The sample for `value`, in scalar code.
template <class Sample>
inline Sample ToSample(float value) {
  if constexpr (std::is_floating_point_v<Sample>) {
    return value;
  } else {
    return RoundToCode<Rounding::kHalfAway, Sample>(value);
  }
}

/// Stores the 4, 8 or 16 values of a vector block. With halves away from zero, each sample is that of ToSample.
template <Rounding kRounding = Rounding::kTiesToEven, int kCount, class Sample>
inline void StoreBlock(Sample* samples, sse2::Floats<kCount> values) {
  if constexpr (kRounding == Rounding::kHalfAway && !std::is_floating_point_v<Sample>) {
    for (__m128& vector : values.vectors) vector = _mm_cvtepi32_ps(RoundToCodes<kRounding, Sample>(vector));
  }
  sse2::StoreRounded<sse2::OnNaN::kLowest>(samples, values);
}

}  // namespace kojx::convert
