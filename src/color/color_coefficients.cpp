/*
 * Builds 5 by 4 matrices that convert between RGB and YCbCr or between two YCbCr standards, and
 * packs the YCbCr-bound ones as 16 floats for a pair of pixel formats. A row belongs to an input
 * component, a column to an output component, and the last row holds offsets. A matrix starts out
 * in native ranges, 0 to 1 for RGB, luma and alpha and -0.5 to 0.5 for chroma; TransformInput and
 * TransformOutput then fold in the sample codes. GetCoefficients runs the whole path, while the
 * Create and SetInput or SetOutput functions offer it in steps, Create first.
 */
#include "jx/color/color_coefficients.h"

#include <algorithm>
#include <optional>

#include "jx/base/error_codes.h"
#include "jx/format/format_info.h"

using kojx::FormatInfo;
using kojx::LevelRange;
using enum kojx::ChannelKind;

namespace {

using Matrix = double[5][4];
constexpr int kComponents = 4;
constexpr int kAlpha = 3;
constexpr int kOffsetRow = 4;

/// The codes that stand for the ends of a native range, which is always one wide.
struct Range {
  double low_code;
  double high_code;
  // The high end is native_low + 1. Chroma sets -0.5 here, so that its neutral value is 0.
  double native_low = 0;
};

/// The ranges of the four components.
struct Encoding {
  Range ranges[kComponents];
};

constexpr Encoding Scaled(double unity) { return {{{0, unity}, {0, unity}, {0, unity}, {0, unity}}}; }

/// The studio levels, where `step` is the size of one 8-bit code.
constexpr Encoding VideoRgb(double step, double opaque) {
  // A step of 4 gives the 10-bit codes 64 and 940. Alpha has no studio levels and starts at 0.
  const Range color = {16 * step, 235 * step};
  return {{color, color, color, {0, opaque}}};
}

constexpr Encoding StudioYcc(double step, double opaque) {
  // Neutral chroma lies halfway, at 128 steps, and lands on a native 0.
  const Range chroma = {16 * step, 240 * step, -0.5};
  return {{{16 * step, 235 * step}, chroma, chroma, {0, opaque}}};
}

constexpr Encoding kNative = Scaled(1);
constexpr Encoding kS2_14Codes = Scaled(16384);
constexpr Encoding kRgb8 = Scaled(255);
constexpr Encoding kRgb10 = Scaled(1023);
constexpr Encoding kRgb16 = Scaled(65535);
constexpr Encoding kRgbOffset = VideoRgb(1.0 / 255, 1);
constexpr Encoding kRgbVideo8 = VideoRgb(1, 255);
constexpr Encoding kRgbVideo10 = VideoRgb(4, 1023);
constexpr Encoding kRgb10_6 = VideoRgb(256, 65535);
constexpr Encoding kRgbQtVideo16 = VideoRgb(257, 65535);
constexpr Encoding kYccOffset = StudioYcc(1.0 / 255, 1);
constexpr Encoding kYcc8 = StudioYcc(1, 255);
constexpr Encoding kYccV210 = StudioYcc(4, 65535);
constexpr Encoding kYcc10_6 = StudioYcc(256, 65535);

void MapInput(Matrix matrix, const Encoding& encoding) {
  for (int row = 0; row < kComponents; ++row) {
    const Range& range = encoding.ranges[row];
    TransformInput(matrix, row, range.low_code, range.high_code, range.native_low, range.native_low + 1);
  }
}

void MapOutput(Matrix matrix, const Encoding& encoding) {
  for (int column = 0; column < kComponents; ++column) {
    const Range& range = encoding.ranges[column];
    TransformOutput(matrix, column, range.native_low, range.native_low + 1, range.low_code, range.high_code);
  }
}

std::optional<Encoding> RgbEncoding(const FormatInfo& format) {
  const bool video = format.levels == LevelRange::kVideo;
  switch (format.kind) {
    case kFloat:
    case kHalf:
      return kNative;
    case kS2_14:
      return kS2_14Codes;
    case k10_6:
      return kRgb10_6;
    case k16Bit:
    case k16BE:
      return format.levels == LevelRange::kQtVideo ? kRgbQtVideo16 : kRgb16;
    case k10BE:
    case k10LE:
      return video ? kRgbVideo10 : kRgb10;
    case k8Bit:
      return video ? kRgbVideo8 : kRgb8;
    default:
      return std::nullopt;
  }
}

/// The level range plays no part: full-range formats get studio levels too.
std::optional<Encoding> YccEncoding(const FormatInfo& format) {
  // Half floats and the 16-bit and plain 10-bit kinds have no encoding here although RgbEncoding
  // takes them, so MapCodes reports an error for them.
  switch (format.kind) {
    case kFloat:
      return kNative;
    case kS2_14:
      return kS2_14Codes;
    case k10_6:
      return kYcc10_6;
    case kV210:
      return kYccV210;
    case k8Bit:
      return kYcc8;
    default:
      return std::nullopt;
  }
}

// A side without an encoding is skipped but the other is still mapped, so the matrix is filled
// even when the result is an error.
int32_t MapCodes(Matrix matrix, const std::optional<Encoding>& input, const std::optional<Encoding>& output) {
  if (input) MapInput(matrix, *input);
  if (output) MapOutput(matrix, *output);
  if (!input || !output) return oxelErrComponentTypeNotHandled;
  return oxelResultOk;
}

void CreateMatrixFromRgb(bool rec709, Matrix matrix) {
  const kojx::LumaWeights& weights = rec709 ? kojx::kRec709Weights : kojx::kRec601Weights;
  CreateRGBAToYCCAMatrix(weights.red, weights.green, weights.blue, matrix);
}

int32_t ComputeRGBAtoYCCAMatrixCoefficients(const FormatInfo& source, const FormatInfo& destination, Matrix matrix) {
  CreateMatrixFromRgb(destination.Is709(), matrix);
  return MapCodes(matrix, RgbEncoding(source), YccEncoding(destination));
}

int32_t ComputeYCCAtoYCCAMatrixCoefficients(const FormatInfo& source, const FormatInfo& destination, Matrix matrix) {
  // Within one standard the map is always 601 to 601: the identity, but for the same rounding errors every time.
  Matrix from;
  Matrix to;
  // These matrices only carry luma weights into CreateYCCToYCCMatrix. From 709 to 601, `from` gets
  // the 709 weights and `to` the 601 ones; the other way round they swap.
  CreateMatrixFromRgb(source.Is709() && destination.Is601(), from);
  CreateMatrixFromRgb(source.Is601() && destination.Is709(), to);
  CreateYCCToYCCMatrix(from, to, matrix);
  return MapCodes(matrix, YccEncoding(source), YccEncoding(destination));
}

/// Stores the three weights of an output component.
void StoreWeights(const Matrix matrix, int column, float* out) {
  for (int row = 0; row < 3; ++row) out[row] = static_cast<float>(matrix[row][column]);
}

// Alpha goes to slot 15 here but to slot 13 in StoreYccToYcc, so a reader of the array has to know
// which kind of source it was made for. Slots that are not assigned keep the caller's values.
void StoreRgbToYcc(const Matrix matrix, float coefficients[16]) {
  StoreWeights(matrix, 0, &coefficients[0]);
  coefficients[3] = static_cast<float>(matrix[kOffsetRow][0]);
  StoreWeights(matrix, 1, &coefficients[5]);
  StoreWeights(matrix, 2, &coefficients[8]);
  coefficients[11] = static_cast<float>(matrix[kOffsetRow][2]);
  coefficients[15] = static_cast<float>(matrix[kAlpha][kAlpha]);
}

void StoreYccToYcc(const Matrix matrix, float coefficients[16]) {
  for (int column = 0; column < 3; ++column) {
    StoreWeights(matrix, column, &coefficients[4 * column]);
    coefficients[4 * column + 3] = static_cast<float>(matrix[kOffsetRow][column]);
  }
  coefficients[13] = static_cast<float>(matrix[kAlpha][kAlpha]);
}

/// The matrix with these colour weights that passes alpha through and has no offsets.
void Fill(Matrix matrix, const double (&weights)[3][3]) {
  // Callers pass uninitialised arrays, and the weights cover only three of the five rows and three
  // of the four columns, so every cell is cleared first.
  for (int row = 0; row <= kOffsetRow; ++row) std::ranges::fill(matrix[row], 0.0);
  for (int row = 0; row < 3; ++row) std::ranges::copy(weights[row], matrix[row]);
  matrix[kAlpha][kAlpha] = 1;
}

}  // namespace

int32_t ConversionCoefficients::GetCoefficients(const _hmwUID& source, const _hmwUID& destination,
                                                float coefficients[16]) {
  if (!coefficients) return oxelResultNullPointer;
  const FormatInfo& from = kojx::FindFormat(source);
  const FormatInfo& to = kojx::FindFormat(destination);
  // Like the null check, this returns before the array is touched.
  if (!to.IsYcc() || !(from.IsRgb() || from.IsYcc())) return oxelErrConversionNotSupported;

  Matrix matrix;
  if (from.IsRgb()) {
    const int32_t status = ComputeRGBAtoYCCAMatrixCoefficients(from, to, matrix);
    // The floats are stored whatever the status, so an unhandled component type still overwrites
    // the array, with numbers that leave out the codes of at least one side.
    StoreRgbToYcc(matrix, coefficients);
    return status;
  }
  const int32_t status = ComputeYCCAtoYCCAMatrixCoefficients(from, to, matrix);
  StoreYccToYcc(matrix, coefficients);
  return status;
}

// Cb is (blue - luma) / cb_span and Cr is (red - luma) / cr_span, written out as weights. With kb
// = 0.114 the span is 1.772, and pure blue gives (1 - 0.114) / 1.772 = 0.5, the top of the chroma
// range. Neither kr nor kb may be 1.
void CreateRGBAToYCCAMatrix(double kr, double kg, double kb, double matrix[5][4]) {
  const double cb_span = 2 * (1 - kb);
  const double cr_span = 2 * (1 - kr);
  Fill(matrix, {{kr, -kr / cb_span, 0.5}, {kg, -kg / cb_span, -kg / cr_span}, {kb, 0.5, -kb / cr_span}});
}

// Red and blue undo their colour differences directly. Green is what remains of luma once their
// shares are taken out, which is why kg divides and must not be zero.
void CreateYCCAToRGBAMatrix(double kr, double kg, double kb, double matrix[5][4]) {
  const double cb_span = 2 * (1 - kb);
  const double cr_span = 2 * (1 - kr);
  Fill(matrix, {{1, 1, 1}, {0, -kb * cb_span / kg, cb_span}, {cr_span, -kr * cr_span / kg, 0}});
}

// The closed form of decoding with the source's weights and encoding with the destination's.
void CreateYCCToYCCMatrix(const double source[5][4], const double destination[5][4], double matrix[5][4]) {
  // Only the luma column is read, so both arguments must be RGB to YCbCr matrices whose codes have
  // not been mapped yet.
  const double kr1 = source[0][0];
  const double kb1 = source[2][0];
  const double kr2 = destination[0][0];
  const double kb2 = destination[2][0];

  // This is minus one over the source's green weight, which must not be zero.
  const double scale = 1 / (kr1 + kb1 - 1);
  // Both shifts vanish when the two sets of weights agree, which leaves the identity up to
  // rounding. From red and blue weights of 0.299 and 0.114 to 0.2126 and 0.0722, blue_shift is
  // about -0.0392 and cb_to_y about -0.118.
  const double blue_shift = kb1 * kr2 - kb1 + kb2 - kr1 * kb2;
  const double red_shift = kr1 - kr2 + kb1 * kr2 - kr1 * kb2;

  const double cb_to_y = 2 * (kb1 - 1) * scale * blue_shift;
  const double cb_to_cb = ((red_shift + kb2) * kb1 + 1 - kr1 - kb1 - kb2 + kr1 * kb2) * scale / (kb2 - 1);
  const double cb_to_cr = (kb1 - 1) * scale * blue_shift / (kr2 - 1);
  const double cr_to_y = -2 * (kr1 - 1) * scale * red_shift;
  const double cr_to_cb = (1 - kr1) * scale * red_shift / (kb2 - 1);
  const double cr_to_cr =
      -((kb2 - kb1 - kr2 + kb1 * kr2 - kr1 * kb2) * kr1 + kr1 + kb1 - 1 + kr2 - kb1 * kr2) * scale / (kr2 - 1);
  // Luma passes through with weight 1 and adds nothing to chroma, so grays stay gray.
  Fill(matrix, {{1, 0, 0}, {cb_to_y, cb_to_cb, cb_to_cr}, {cr_to_y, cr_to_cb, cr_to_cr}});
}

// Puts code * scale + offset in place of the input value. For codes 16 to 235 onto 0 to 1, a
// weight of 0.299 becomes 0.299 / 219, and the offset row falls by 0.299 * 16 / 219, about 0.0218.
// The ends of the input range must differ.
void TransformInput(double matrix[5][4], long row, double in_low, double in_high, double out_low, double out_high) {
  const double scale = (out_high - out_low) / (in_high - in_low);
  const double offset = out_low - in_low * scale;
  for (int column = 0; column < kComponents; ++column) {
    // This needs the weight as it was before scaling, so it has to come first.
    matrix[kOffsetRow][column] += matrix[row][column] * offset;
    matrix[row][column] *= scale;
  }
}

void TransformOutput(double matrix[5][4], long column, double in_low, double in_high, double out_low, double out_high) {
  const double scale = (out_high - out_low) / (in_high - in_low);
  for (int row = 0; row < kComponents; ++row) matrix[row][column] *= scale;
  // Offsets take the shift as well as the scale. For chroma from -0.5..0.5 to 16..240, an offset
  // of 0 becomes 0.5 * 224 + 16 = 128.
  matrix[kOffsetRow][column] = (matrix[kOffsetRow][column] - in_low) * scale + out_low;
}

void CopyMat(const double matrix[5][4], float rounded[5][4]) {
  for (int row = 0; row <= kOffsetRow; ++row) {
    for (int column = 0; column < kComponents; ++column) rounded[row][column] = static_cast<float>(matrix[row][column]);
  }
}

// Each setter from here on changes the matrix as it stands, so it belongs after a Create function
// and only once per side: a second call would scale the same weights again.
void SetInputYCC8(double matrix[5][4]) { MapInput(matrix, kYcc8); }
void SetOutputYCC8(double matrix[5][4]) { MapOutput(matrix, kYcc8); }
void SetInputYCC_S2_14(double matrix[5][4]) { MapInput(matrix, kS2_14Codes); }
void SetOutputYCC_S2_14(double matrix[5][4]) { MapOutput(matrix, kS2_14Codes); }
void SetInputYCC_10_6(double matrix[5][4]) { MapInput(matrix, kYcc10_6); }
void SetOutputYCC_10_6(double matrix[5][4]) { MapOutput(matrix, kYcc10_6); }
void SetInputYCC_V210(double matrix[5][4]) { MapInput(matrix, kYccV210); }
void SetOutputYCC_V210(double matrix[5][4]) { MapOutput(matrix, kYccV210); }
void SetInputYCCA_Offset(double matrix[5][4]) { MapInput(matrix, kYccOffset); }
void SetOutputYCCA_Offset(double matrix[5][4]) { MapOutput(matrix, kYccOffset); }
void SetInputRGBA8(double matrix[5][4]) { MapInput(matrix, kRgb8); }
void SetOutputRGBA8(double matrix[5][4]) { MapOutput(matrix, kRgb8); }
void SetInputRGBA_VIDEO8(double matrix[5][4]) { MapInput(matrix, kRgbVideo8); }
void SetOutputRGBA_VIDEO8(double matrix[5][4]) { MapOutput(matrix, kRgbVideo8); }
void SetInputRGBA_S2_14(double matrix[5][4]) { MapInput(matrix, kS2_14Codes); }
void SetOutputRGBA_S2_14(double matrix[5][4]) { MapOutput(matrix, kS2_14Codes); }
void SetInputRGBA_10_6(double matrix[5][4]) { MapInput(matrix, kRgb10_6); }
void SetOutputRGBA_10_6(double matrix[5][4]) { MapOutput(matrix, kRgb10_6); }
void SetInputRGBA_10(double matrix[5][4]) { MapInput(matrix, kRgb10); }
void SetOutputRGBA_10(double matrix[5][4]) { MapOutput(matrix, kRgb10); }
void SetInputRGBA_10_VIDEO(double matrix[5][4]) { MapInput(matrix, kRgbVideo10); }
void SetOutputRGBA_10_VIDEO(double matrix[5][4]) { MapOutput(matrix, kRgbVideo10); }
void SetInputRGBA_16(double matrix[5][4]) { MapInput(matrix, kRgb16); }
void SetOutputRGBA_16(double matrix[5][4]) { MapOutput(matrix, kRgb16); }
void SetInputRGBA_16_QTVIDEO(double matrix[5][4]) { MapInput(matrix, kRgbQtVideo16); }
void SetOutputRGBA_16_QTVIDEO(double matrix[5][4]) { MapOutput(matrix, kRgbQtVideo16); }
// Codes here are fractions of 255, so black is 16 / 255 and white 235 / 255, while alpha is
// unchanged.
void SetInputRGBA_Offset(double matrix[5][4]) { MapInput(matrix, kRgbOffset); }
void SetOutputRGBA_Offset(double matrix[5][4]) { MapOutput(matrix, kRgbOffset); }
