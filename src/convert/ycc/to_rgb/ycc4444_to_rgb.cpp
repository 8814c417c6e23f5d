// 4:4:4:4 to RGB. Each pixel is normalised in float, goes through the matrix in double, and is scaled in float.

#include "convert/ycc/rgb_routines.h"
#include "convert/ycc/rgb_row.h"
#include "convert/ycc/to_rgb/ycc_to_rgb_coefficients.h"

namespace kojx::convert {
namespace {

using DestinationLayouts = ByteLayouts::And<SpecFormatRGBA_S2_14, SpecFormatBGRA_S2_14, SpecFormatRGB_S2_14,
                                            SpecFormatRGBA_FLOAT, SpecFormatRGB_FLOAT>;

/// Cb, Y, Cr and alpha in their normalised ranges.
template <class Coding>
inline __m128 LoadNormalized(const typename Coding::Sample* pixel) {
  // 10.6 chroma is scaled from its lowest code and then centred, which rounds differently.
  constexpr float kShift = std::is_same_v<Coding, coding::Video10_6> ? 0.5f : 0;
  constexpr Levels kChroma = Coding::kChroma;
  // With a shift of 0.5 the origin moves down by half the span, and the shift is taken off again
  // after the division. For a zero of 512 and a span of 896 the origin is 64, so code 64 gives 0 -
  // 0.5 = -0.5 and code 512 gives 0.5 - 0.5 = 0.
  constexpr float kChromaOrigin = kChroma.zero - kShift * kChroma.span;
  // The lanes follow the samples in memory, chroma, luma, chroma, alpha, and alpha has no offset.
  const __m128 origins = _mm_setr_ps(kChromaOrigin, Coding::kLuma.zero, kChromaOrigin, 0);
  const __m128 spans = _mm_setr_ps(kChroma.span, Coding::kLuma.span, kChroma.span, Coding::kAlpha.span);
  return (sse2::LoadAsFloats(pixel) - origins) / spans - _mm_setr_ps(kShift, 0, kShift, 0);
}

// Pixels are independent of each other: each has its own chroma, so there is no filter and no
// special case at the ends of a row.
template <class Coding, class Destination>
void koJXConvertYCCA4444toRGBARow(const Row row, const ChromaGains<double> matrix, const RgbLevels levels) {
  const __m128 spans =
      sse2::WithAlpha(sse2::Splat(levels.color.EncodeScale()), sse2::Splat(levels.alpha.EncodeScale()));
  // Alpha gets its own scale but a zero offset, as the offset of the colour levels must not reach
  // it.
  const __m128 offsets = sse2::WithAlpha(sse2::Splat(levels.color.EncodeOffset()), _mm_setzero_ps());
  for (int x = 0; x < row.width; ++x) {
    const __m128 pixel = LoadNormalized<Coding>(row.In<typename Coding::Sample>() + 4 * ptrdiff_t{x});
    // The lanes are widened to double for the matrix, and each sum is narrowed to float just once.
    // Alpha in lane 3 bypasses the matrix.
    const double cb = pixel[0];
    const double luma = pixel[1];
    const double cr = pixel[2];
    const __m128 rgba = _mm_setr_ps(static_cast<float>(luma + matrix.cr_in_red * cr),
                                    static_cast<float>(luma + matrix.cb_in_green * cb + matrix.cr_in_green * cr),
                                    static_cast<float>(luma + matrix.cb_in_blue * cb), pixel[3]);
    StoreRgba<Destination>(row.out, x, rgba * spans + offsets);
  }
}

}  // namespace

RowRoutine Ycc4444ToRgbRoutine(const Conversion& conversion) {
  const auto kernel = DestinationLayouts::With(conversion.to, [&]<class Destination>(Destination) {
    return WithYccCoding(conversion.from.kind,
                         []<class Coding>(Coding) { return &koJXConvertYCCA4444toRGBARow<Coding, Destination>; });
  });
  // Choosing a kernel runs nothing, so the input layout can be tested afterwards; a failed test
  // returns an empty routine.
  if (!kernel || !conversion.from.IsYcc4444()) return {};
  // The matrix and levels are worked out once here and captured by value, so rows share them
  // without needing `conversion`.
  const ChromaGains<double> matrix = ChromaGainsOf(conversion.from);
  const RgbLevels levels(conversion.to);
  return [kernel, matrix, levels](const Row& row, const RowDither&) { kernel(row, matrix, levels); };
}

}  // namespace kojx::convert
