// The numbers with which YCbCr becomes RGB. The integer sets are stored, not derived: each entry is rounded on its own,
// and results depend on the last digit.
#pragma once

#include <cstdint>

#include "convert/ycc/rgb_row.h"
#include "jx/format/format_info.h"
#include "jx/pixel/format_traits.h"

namespace kojx::convert {

/// What chroma adds to luma in each of red, green and blue.
template <class Number>
struct ChromaGains {
  Number cr_in_red;
  Number cb_in_green;
  Number cr_in_green;
  Number cb_in_blue;
};

/// For normalised values: luma in 0..1 and chroma in -0.5..0.5.
constexpr ChromaGains<double> ChromaGainsOf(const FormatInfo& format) {
  if (format.Is601()) return {1.4020000000000001, -0.3441362862010222, -0.7141362862010222, 1.772};
  return {1.5748, -0.1873242729306488, -0.46812427293064884, 1.8556};
}

/// For 8-bit scalar code, in 16.16.
struct IntegerRgbGains {
  int32_t luma;
  ChromaGains<int32_t> chroma;
  Rgb<int32_t> offsets;
  Rgb<int32_t> offsets_and_half;
};

/// For 8-bit vector code. Blue has a fraction bit less, so that its Cb gain fits.
struct PackedRgbGains {
  static constexpr int kFractionBits = 14;
  static constexpr int kBlueFractionBits = 13;
  static constexpr int kOffsetFactor = 256;

  int16_t luma;
  int16_t luma_in_blue;
  ChromaGains<int16_t> chroma;
  Rgb<int16_t> offsets;  ///< With the rounding half, divided by kOffsetFactor.
};

struct ByteRgbGains {
  IntegerRgbGains integer;
  PackedRgbGains packed;
};

/// The input chooses the matrix and the output the levels.
inline const ByteRgbGains& ByteRgbGainsFor(const FormatInfo& from, const FormatInfo& to) {
  static constexpr ByteRgbGains k601Video = {
      {65536, {89831, -22050, -45757, 113538}, {-11498310, 8679277, -14532814}, {-11465542, 8712045, -14500046}},
      {16384, 8192, {22458, -5512, -11439, 14192}, {-11197, 8508, -7080}}};
  static constexpr ByteRgbGains k601Full = {
      {76309, {104597, -25675, -53279, 132201}, {-14609388, 8885133, -18142714}, {-14576620, 8917902, -18109946}},
      {19077, 9539, {26149, -6419, -13320, 16525}, {-14235, 8709, -8843}}};
  static constexpr ByteRgbGains k709Video = {
      {65536, {100902, -12002, -29994, 118894}, {-12915505, 5375571, -15218448}, {-12882737, 5408339, -15185680}},
      {16384, 8192, {25226, -3001, -7499, 14862}, {-12581, 5282, -7415}}};
  static constexpr ByteRgbGains k709Full = {
      {76309, {117489, -13975, -34925, 138438}, {-16259547, 5038282, -18941055}, {-16226779, 5071050, -18908287}},
      {19077, 9539, {29372, -3494, -8731, 17305}, {-15846, 4952, -9233}}};

  const bool video = to.levels == LevelRange::kVideo;
  if (from.Is601()) return video ? k601Video : k601Full;
  return video ? k709Video : k709Full;
}

/// The levels of an RGB output in 8 bits, S2.14 or float.
struct RgbLevels {
  explicit constexpr RgbLevels(const FormatInfo& format) {
    if (format.kind == ChannelKind::kS2_14) color = alpha = coding::S2_14::kColor;
    if (format.kind == ChannelKind::k8Bit) {
      color = format.levels == LevelRange::kVideo ? coding::Video8::kColor : coding::Full8::kColor;
      alpha = coding::Full8::kAlpha;
    }
  }

  Levels color = coding::Float::kColor;
  Levels alpha = coding::Float::kAlpha;
};

/// From the codes of one format to those of another, for float code.
struct FloatRgbGains {
  float luma;
  ChromaGains<float> chroma;
  Rgb<float> offsets;
  float alpha;
};

/// For an input whose samples are of `Coding`.
template <class Coding>
constexpr FloatRgbGains FloatRgbGainsFor(const FormatInfo& from, const FormatInfo& to) {
  constexpr double kLumaScale = 1.0 / Coding::kLuma.span;
  constexpr double kChromaScale = 1.0 / Coding::kChroma.span;
  const ChromaGains<double> matrix = ChromaGainsOf(from);
  const RgbLevels levels(to);
  const auto gain = [&](double entry) { return static_cast<float>(levels.color.span * entry * kChromaScale); };
  const auto offset = [&](double entries) {
    const double at_zero_codes = Coding::kLuma.zero * kLumaScale + entries * Coding::kChroma.zero * kChromaScale;
    return static_cast<float>(levels.color.zero - levels.color.span * at_zero_codes);
  };
  return {static_cast<float>(levels.color.span * kLumaScale),
          {gain(matrix.cr_in_red), gain(matrix.cb_in_green), gain(matrix.cr_in_green), gain(matrix.cb_in_blue)},
          {offset(matrix.cr_in_red), offset(matrix.cb_in_green + matrix.cr_in_green), offset(matrix.cb_in_blue)},
          static_cast<float>(levels.alpha.span * (1.0 / Coding::kAlpha.span))};
}

}  // namespace kojx::convert
