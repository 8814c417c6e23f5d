// 4:4:4:4 to RGB. Each pixel is normalised in float, goes through the matrix in double, and is scaled in float.

#include "convert/ycc/rgb_routines.h"
#include "convert/ycc/ycc_to_rgb_coefficients.h"

namespace kojx::convert {
namespace {

using DestinationLayouts = ByteLayouts::And<SpecFormatRGBA_S2_14, SpecFormatBGRA_S2_14, SpecFormatRGB_S2_14,
                                            SpecFormatRGBA_FLOAT, SpecFormatRGB_FLOAT>;

// The inverse of `encode` in ConvertRow. With an offset of 16 and a scale of 219, code 235 gives
// 1.
inline float Normalize(float code, Levels levels) { return (code - levels.EncodeOffset()) / levels.EncodeScale(); }

/// 10.6 chroma is scaled from its lowest code and then centred, which rounds differently.
template <class Coding>
inline float NormalizeChroma(float code) {
  constexpr Levels kLevels = Coding::kChroma;
  if constexpr (std::is_same_v<Coding, coding::Video10_6>) {
    // The shifted levels map chroma to 0 to 1, and the subtraction centres it. With a zero of
    // 32768 and a span of 57344 the lowest code is 4096, so 32768 gives 0.5 and then 0.
    return Normalize(code, {kLevels.zero - kLevels.span / 2, kLevels.span}) - 0.5f;
  } else {
    return Normalize(code, kLevels);
  }
}

template <class Coding, class Destination>
void ConvertRow(const Row row, const ChromaGains<double> matrix, const RgbLevels levels) {
  // The value returns to float before it is scaled. Doing the scaling in double could round some
  // samples to another code.
  const auto encode = [](double value, Levels to) {
    return ToSample<typename Destination::Sample>(static_cast<float>(value) * to.EncodeScale() + to.EncodeOffset());
  };
  // Each pixel has its own Cb, Y, Cr and A, in that order, so there are no pairs or edges to
  // treat. Alpha bypasses the matrix and has its own levels.
  for (int x = 0; x < row.width; ++x) {
    const auto* pixel = row.In<typename Coding::Sample>() + 4 * ptrdiff_t{x};
    const double cb = NormalizeChroma<Coding>(pixel[0]);
    const double luma = Normalize(pixel[1], Coding::kLuma);
    const double cr = NormalizeChroma<Coding>(pixel[2]);
    Destination::Store(PixelAt<Destination>(row.out, x),
                       {encode(luma + matrix.cr_in_red * cr, levels.color),
                        encode(luma + matrix.cb_in_green * cb + matrix.cr_in_green * cr, levels.color),
                        encode(luma + matrix.cb_in_blue * cb, levels.color),
                        encode(Normalize(pixel[3], Coding::kAlpha), levels.alpha)});
  }
}

}  // namespace

RowRoutine Ycc4444ToRgbRoutine(const Conversion& conversion) {
  const auto kernel = DestinationLayouts::With(conversion.to, [&]<class Destination>(Destination) {
    return WithYccCoding(conversion.from.kind, []<class Coding>(Coding) { return &ConvertRow<Coding, Destination>; });
  });
  // The kernel is null when either the destination or the coding is unsupported. The matrix and
  // levels are worked out once here and copied into the routine, not computed for each row.
  if (!kernel || !conversion.from.IsYcc4444()) return {};
  const ChromaGains<double> matrix = ChromaGainsOf(conversion.from);
  const RgbLevels levels(conversion.to);
  return [kernel, matrix, levels](const Row& row, const RowDither&) { kernel(row, matrix, levels); };
}

}  // namespace kojx::convert
