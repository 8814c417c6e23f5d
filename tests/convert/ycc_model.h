// What the tests of the YCbCr converters share: the meaning of the codes of each format, in double and written down
// apart from the library's own tables.
#pragma once

#include <algorithm>
#include <limits>
#include <utility>

#include "convert/converter_runs.h"
#include "support/frame.h"
#include "support/status.h"

namespace jxtest {

/// The codes of one channel.
struct Scale {
  double Decode(double code) const { return (code - zero) / span; }
  double Encode(double value) const { return std::clamp(zero + value * span, lowest, highest); }

  double zero, span, lowest, highest;
};

struct Scales {
  Scale color;  ///< Or luma.
  Scale chroma;
  Scale alpha;
};

inline Scales ScalesOf(const kojx::FormatInfo& format) {
  using enum kojx::ChannelKind;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const auto uniform = [](Scale scale) { return Scales{scale, scale, scale}; };
  if (format.kind == kFloat) return uniform({0, 1, -kInfinity, kInfinity});
  if (format.kind == kS2_14) return uniform({0, 16384, -32768, 32767});

  const double top = format.kind == k8Bit ? 255 : (format.IsPacked() ? 1023 : 65535);
  const Scale full = {0, top, 0, top};
  if (format.IsRgb() && format.levels == kojx::LevelRange::kFull) return uniform(full);
  const double step = format.kind == k16Bit || format.kind == k16BE ? 257 : (top + 1) / 256;
  return {{16 * step, 219 * step, 0, top}, {128 * step, 224 * step, 0, top}, full};
}

/// The shares of red and of blue in luma.
inline std::pair<double, double> LumaShares(const kojx::FormatInfo& ycc) {
  return ycc.Is709() ? std::pair(0.2126, 0.0722) : std::pair(0.299, 0.114);
}

struct Rgba {
  double red, green, blue, alpha;
};

struct Ycca {
  double y, cb, cr, alpha;
};

/// Between normalised values, by the matrix of the format `ycc`.
inline Ycca ToYcca(const Rgba& color, const kojx::FormatInfo& ycc) {
  const auto [kr, kb] = LumaShares(ycc);
  const double y = kr * color.red + (1 - kr - kb) * color.green + kb * color.blue;
  return {y, (color.blue - y) / (2 - 2 * kb), (color.red - y) / (2 - 2 * kr), color.alpha};
}

inline Rgba ToRgba(const Ycca& color, const kojx::FormatInfo& ycc) {
  const auto [kr, kb] = LumaShares(ycc);
  const double red = color.y + (2 - 2 * kr) * color.cr;
  const double blue = color.y + (2 - 2 * kb) * color.cb;
  return {red, (color.y - kr * red - kb * blue) / (1 - kr - kb), blue, color.alpha};
}

/// Whether a pixel of 4:2:2 has its luma before its chroma, in a conversion to or from `other`.
inline bool IsLumaFirst(const kojx::FormatInfo& ycc, const kojx::FormatInfo& other) {
  const bool chroma_first_for_bytes = ycc.HasAlphaPlane() && other.kind == kojx::ChannelKind::k8Bit;
  return ycc.order == kojx::ComponentOrder::kYCbYCr && !chroma_first_for_bytes;
}

/// How far a result may lie from the exact value: a half and a little, but more where weights or chroma are rounded.
inline double Tolerance(const kojx::FormatInfo& from, const kojx::FormatInfo& to) {
  if (to.IsFloat()) return 1e-5;
  const bool rounded = to.kind == kojx::ChannelKind::k16Bit || (from.SampleSize() == 1 && to.SampleSize() == 1);
  return rounded ? 1.6 : 0.52;
}

/// Whether a converter between RGB and YCbCr takes `in` into the blank `out`. If it does, pixel x of the first row must
/// be `exact_pixel(x)`, rounded. If not, it must refuse the pair, as Verify does, and write nothing.
template <class Converter, class ExactPixel>
bool ConvertsExactly(const Frame& in, const Frame& out, const ConvertOptions& options, const ExactPixel& exact_pixel) {
  if (const int error = ConversionError<Converter>(in, out, options); error != oxelErrNone) {
    EXPECT_EQ(error, oxelErrFormatRefused);
    EXPECT_EQ(out, out.Blank());
    return false;
  }
  const double tolerance = Tolerance(kojx::FindFormat(in.Format()), kojx::FindFormat(out.Format()));
  for (int x = 0; x < options.roi.size.x; ++x)
    EXPECT_TRUE(Near(out.Pixel(x), exact_pixel(x), tolerance)) << "column " << x;
  return true;
}

}  // namespace jxtest
