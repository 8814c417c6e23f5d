// The arithmetic of a crop with border, and what its rows share.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "crop/crop_border_weights.h"
#include "jx/base/scratch.h"
#include "jx/image/image_view.h"
#include "jx/pixel/pair_layout.h"
#include "jx/pixel/sample_math.h"

namespace kojx::crop {

/// Integer samples, with weights in which 2^kBits is one.
template <class Sample, class StoredWeight, int kBits>
struct FixedPointFormat {
  using Type = Sample;
  using Weight = StoredWeight;
  using Wide = typename koJXFormat<Sample>::Wide;

  static constexpr Wide kOne = 1 << kBits;

  static constexpr Weight ToWeight(double share) { return TruncSaturate<Weight>(Clamp(share, 0, 1) * kOne + 0.5); }
  static constexpr Wide Scale(Wide value, Wide weight) { return ShiftHalfUp<Wide>(value * weight, kBits); }
  /// Each term is rounded, so the sum can pass full scale by one.
  static constexpr Type Mix(Type a, Wide weight_a, Type b, Wide weight_b) {
    return Saturate<Type>(Scale(a, weight_a) + Scale(b, weight_b));
  }
  static constexpr Type Premultiply(Type sample, Type alpha, Type zero) {
    return Wrap<Type>(zero + MulNorm<Type>(sample - zero, alpha));
  }
};

struct koJXCropBorderFormatUByte : FixedPointFormat<uint8_t, uint16_t, 8> {};
struct koJXCropBorderFormatUShort : FixedPointFormat<uint16_t, uint32_t, 16> {};
struct koJXCropBorderFormatS2_14 : FixedPointFormat<int16_t, int16_t, 14> {};

struct koJXCropBorderFormatFloat {
  using Type = float;
  using Weight = float;
  using Wide = float;

  static constexpr float kOne = 1;

  static constexpr float ToWeight(double share) { return float(share); }
  static constexpr float Scale(float value, float weight) { return value * weight; }
  static constexpr float Mix(float a, float weight_a, float b, float weight_b) { return a * weight_a + b * weight_b; }
  static constexpr float Premultiply(float sample, float alpha, float /*zero*/) { return sample * alpha; }
};

/// The places in a colour of a job. An RGB colour is in the order of its image instead, with alpha last too.
enum Component { kLuma, kCb, kCr, kAlpha };

/// The weights of one column, one row or one pixel.
template <class Format>
struct Weights {
  typename Format::Wide border;
  typename Format::Wide opacity;

  constexpr bool AreNeutral() const { return border == 0 && opacity == Format::kOne; }
};

/// The weights of a span of columns or rows, indexed from its beginning.
template <class Format>
struct WeightTable {
  [[nodiscard]] bool Build(const AxisProfile& profile, Span span) {
    if (!border.Allocate(span.size()) || !opacity.Allocate(span.size())) return false;
    for (int i = 0; i < span.size(); ++i) {
      border[i] = Format::ToWeight(profile.Border(span.begin + i));
      opacity[i] = Format::ToWeight(profile.Opacity(span.begin + i));
    }
    return true;
  }

  Weights<Format> operator[](int index) const { return {border[index], opacity[index]}; }

  AlignedBuffer<typename Format::Weight> border;
  AlignedBuffer<typename Format::Weight> opacity;
};

/// Everything that is the same for all rows. Columns count from the first one that is processed.
template <class Format>
struct Job {
  using Color = std::array<typename Format::Type, 4>;

  bool use_sse2;
  bool premultiplied;       ///< The result is, so it fades towards `default_color`.
  bool premultiply_source;  ///< The input has yet to be.
  bool filter_chroma_alpha;
  bool clamp_alpha;
  PairLayout layout;

  Color zero;  ///< What each component is at no alpha.
  Color border_color;
  Color default_color;

  int width;
  ColumnLimits input_columns;
  WeightTable<Format> columns;
  /// Where every column's weights are neutral, so that a row with neutral weights needs no shading.
  Span interior;
};

/// The first processed pixel of a row in each plane. An alpha pointer is null where there is no such plane.
template <class Sample>
struct Line {
  const Sample* in;
  const Sample* in_alpha;
  Sample* out;
  Sample* out_alpha;
};

}  // namespace kojx::crop
