// What the tests of the converters between RGB and YCbCr share: a way to run one, and the meaning of the codes of each
// format, in double and written down apart from the library's own tables.
#pragma once

#include <algorithm>
#include <limits>
#include <utility>

#include "support/frame.h"
#include "support/status.h"

namespace jxtest::ycc_rgb {

struct Options {
  bool filter = true;
  bool dither = false;
  koJXBbox2l roi = {};  ///< Empty for the whole input.
  koJXVector2l offset = {};
  unsigned mode = koJXModeAllChannels;
};

/// Executes a converter, and returns its error as ErrorOf does.
template <class Converter>
int ConvertInto(const Frame& in, Frame& out, const Options& options = {}) {
  Converter converter;
  converter.SetInputImg(in);
  converter.SetOutputImg(out);
  converter.SetROI(options.roi.IsEmpty() ? in.Bounds() : options.roi);
  converter.SetOutputOffset(options.offset);
  converter.SetProcessingMode(options.mode);
  converter.SetDoFiltering(options.filter);
  converter.SetDoDithering(options.dither);
  return ErrorOf(converter, converter.Execute());
}

/// The converted region, as a frame of its own.
template <class Converter>
Frame Converted(const Frame& in, const _hmwUID& format, const Options& options = {}) {
  const koJXVector2l size = options.roi.IsEmpty() ? in.Bounds().size : options.roi.size;
  Frame out(format, size.x, size.y);
  EXPECT_EQ(ConvertInto<Converter>(in, out, options), oxelErrNone);
  return out;
}

/// How many rows of a frame a run writes when its interrupt function asks to stop from the second call on.
template <class Converter>
int RowsWrittenWhenInterrupted(const Frame& in, const _hmwUID& format) {
  static int calls;
  calls = 0;
  Frame out(format, in.Width(), in.Height());
  Converter converter;
  converter.SetInputImg(in);
  converter.SetOutputImg(out);
  converter.SetProcessingConcurrency(1);
  converter.SetInterruptFct([] { return int{++calls > 1}; });
  EXPECT_EQ(converter.Execute(), oxelSuccess);
  int rows = 0;
  for (int y = 0; y < out.Height(); ++y) rows += out.Row(y) != out.Blank().Row(y);
  return rows;
}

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

/// Whether a pixel of 4:2:2 has its luma before its chroma, in a conversion to or from `rgb`.
inline bool IsLumaFirst(const kojx::FormatInfo& ycc, const kojx::FormatInfo& rgb) {
  const bool has_two_orders = *ycc.uid == OXELUID_YCCA_24 || *ycc.uid == OXELUID_YCC709A_24;
  return !oxelIsFormatAlternateYUV(*ycc.uid) && !(has_two_orders && oxelIsFormat8Bit(*rgb.uid));
}

/// How far a result may lie from the exact value: a half and a little, but more where weights or chroma are rounded.
inline double Tolerance(const kojx::FormatInfo& from, const kojx::FormatInfo& to) {
  if (to.IsFloat()) return 1e-5;
  const bool rounded = to.kind == kojx::ChannelKind::k16Bit || (from.SampleSize() == 1 && to.SampleSize() == 1);
  return rounded ? 1.6 : 0.52;
}

}  // namespace jxtest::ycc_rgb
