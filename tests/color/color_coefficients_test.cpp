/*
 * Checks the coefficients that turn one pixel format's codes into another's, and the 5-by-4
 * matrices that encode, decode and change the luma standard. Coefficients() runs GetCoefficients
 * over an array of marked floats, checks its status and returns the array, so a test sees both the
 * values and the elements left alone. Apply() runs a colour through a matrix, which lets the
 * matrix tests compare colours.
 */
#include "jx/color/color_coefficients.h"

#include <gtest/gtest.h>

#include <array>

#include "jx/base/error_codes.h"
#include "jx/format/format_uids.h"
#include "support/samples.h"

namespace jxtest {
namespace {

using Four = std::array<double, 4>;
using Floats = std::array<float, 16>;

// Marks an element that GetCoefficients did not write; no expected coefficient has this value.
constexpr float kKept = -99;

Floats Coefficients(const _hmwUID& source, const _hmwUID& destination, int32_t status = oxelResultOk) {
  Floats out;
  out.fill(kKept);
  EXPECT_EQ(ConversionCoefficients::GetCoefficients(source, destination, out.data()), status);
  return out;
}

// Treats the colour as a row vector: output j sums in[i] * matrix[i][j], and row 4 holds the
// offsets.
Four Apply(const double matrix[5][4], const Four& in) {
  Four out;
  for (int j = 0; j < 4; ++j) {
    out[j] = matrix[4][j];
    for (int i = 0; i < 4; ++i) out[j] += in[i] * matrix[i][j];
  }
  return out;
}

// An RGB source has its offsets at 3 and 11 and its alpha scale at 15; a YCC source has its alpha
// scale at 13. In the first case red weighs 0.299 * 219 / 255 = 0.2567882. In the last, 16-bit
// alpha shrinks by 255 / 65535 = 1 / 257.
TEST(ColorCoefficients, FillBothLayouts) {
  EXPECT_TRUE(NearInDouble(Coefficients(OXELUID_RGBA_RAW_32, OXELUID_CbYCrY_16_FR),
                           {0.2567882f, 0.5041294f, 0.0979059f, 16, kKept, -0.1482229f, -0.2909928f, 0.4392157f,
                            0.4392157f, -0.3677883f, -0.0714274f, 128, kKept, kKept, kKept, 1},
                           1e-7));
  EXPECT_TRUE(NearInDouble(Coefficients(OXELUID_CbYCrY_FLOAT, OXELUID_CbYCrY709_FLOAT),
                           {1, -0.1181879f, -0.2126851f, 0, 0, 1.0186397f, 0.114618f, 0, 0, 0.0750494f, 1.0253271f, 0,
                            kKept, 1, kKept, kKept},
                           2e-7));
  EXPECT_TRUE(NearInDouble(Coefficients(OXELUID_CbYCrY709_V210, OXELUID_CbYCrY709_16),
                           {0.25, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 0.25, 0, kKept, 1.0f / 257, kKept, kKept}, 1e-9));
}

TEST(ColorCoefficients, KnowWhereEachRgbFormatPutsWhite) {
  const std::pair<_hmwUID, double> cases[] = {
      {OXELUID_RGBA_HALF, 1},     {OXELUID_RGB_S2_14, 16384},
      {OXELUID_BGRA_10_6, 60160}, {OXELUID_ARGB_16BE_QTVIDEO, 60395},
      {OXELUID_RGB_16, 65535},    {OXELUID_RGB_10LE_VIDEO, 940},
      {OXELUID_RGB_10BE, 1023},   {OXELUID_BGR_RAW_24_VIDEO, 235},
  };
  for (const auto& [format, white] : cases) {
    const Floats c = Coefficients(format, OXELUID_CbYCrY709_10_6);
    // The luma weights add up to 1 before scaling, so white must land on the destination's white,
    // 940 * 64 = 60160, whatever the source's range.
    EXPECT_NEAR((c[0] + c[1] + c[2]) * white + c[3], 60160, 0.02) << white;
    // The common scale cancels here and leaves the ratio of the red and blue weights.
    EXPECT_NEAR(c[0] / c[2], 0.2126 / 0.0722, 1e-5);
  }
}

// An unsupported pair leaves the array unwritten. An unhandled component type is reported too, but
// the coefficients are there, without a scale for that side: 219 is the luma span of the 8-bit
// destination, and 0.299 the bare red weight.
TEST(ColorCoefficients, ReportWhatTheyCannotMap) {
  EXPECT_EQ(ConversionCoefficients::GetCoefficients(OXELUID_RGB_16, OXELUID_CbYCrY_16, nullptr), oxelResultNullPointer);
  EXPECT_EQ(Coefficients(OXELUID_CbYCrY_16, OXELUID_RGB_16, oxelErrConversionNotSupported)[0], kKept);
  EXPECT_EQ(Coefficients(OXELUID_MONO_RAW_8, OXELUID_CbYCrY_16, oxelErrConversionNotSupported)[0], kKept);
  EXPECT_EQ(Coefficients(OXELUID_CbYCrY_20, OXELUID_CbYCrY_16, oxelErrComponentTypeNotHandled)[0], 219);
  EXPECT_EQ(Coefficients(OXELUID_RGB_FLOAT, OXELUID_YCCA_RAW_64, oxelErrComponentTypeNotHandled)[0], 0.299f);
}

TEST(ColorCoefficients, EncodingsMapCodesBothWays) {
  struct Case {
    void (*set_input)(double[5][4]);
    void (*set_output)(double[5][4]);
    Four codes;  // Of the native values 1, 0, 0.5 and 1.
  };
  const Case cases[] = {
      {SetInputYCC8, SetOutputYCC8, {235, 128, 240, 255}},
      {SetInputYCC_S2_14, SetOutputYCC_S2_14, {16384, 0, 8192, 16384}},
      {SetInputYCC_10_6, SetOutputYCC_10_6, {60160, 32768, 61440, 65535}},
      {SetInputYCC_V210, SetOutputYCC_V210, {940, 512, 960, 65535}},
      {SetInputYCCA_Offset, SetOutputYCCA_Offset, {235. / 255, 128. / 255, 240. / 255, 1}},
      {SetInputRGBA8, SetOutputRGBA8, {255, 0, 127.5, 255}},
      {SetInputRGBA_VIDEO8, SetOutputRGBA_VIDEO8, {235, 16, 125.5, 255}},
      {SetInputRGBA_S2_14, SetOutputRGBA_S2_14, {16384, 0, 8192, 16384}},
      {SetInputRGBA_10_6, SetOutputRGBA_10_6, {60160, 4096, 32128, 65535}},
      {SetInputRGBA_10, SetOutputRGBA_10, {1023, 0, 511.5, 1023}},
      {SetInputRGBA_10_VIDEO, SetOutputRGBA_10_VIDEO, {940, 64, 502, 1023}},
      {SetInputRGBA_16, SetOutputRGBA_16, {65535, 0, 32767.5, 65535}},
      {SetInputRGBA_16_QTVIDEO, SetOutputRGBA_16_QTVIDEO, {60395, 4112, 32253.5, 65535}},
      {SetInputRGBA_Offset, SetOutputRGBA_Offset, {235. / 255, 16. / 255, 125.5 / 255, 1}},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(&entry - cases);
    double matrix[5][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {}};
    entry.set_input(matrix);
    EXPECT_TRUE(NearInDouble(Apply(matrix, entry.codes), {1, 0, 0.5, 1}, 1e-12));
    // The output step is added to the matrix that the input step left, so together they must
    // return each code to itself. For 8-bit chroma, 0.5 encodes as 128 + 0.5 * 224 = 240.
    entry.set_output(matrix);
    EXPECT_TRUE(NearInDouble(Apply(matrix, entry.codes), entry.codes, 1e-9));
  }
}

TEST(ColorCoefficients, ChangingStandardIsDecodingThenEncoding) {
  double to_709[5][4];
  double to_601[5][4];
  double from_709[5][4];
  double change[5][4];
  CreateRGBAToYCCAMatrix(0.2126, 0.7152, 0.0722, to_709);
  CreateRGBAToYCCAMatrix(0.299, 0.587, 0.114, to_601);
  CreateYCCAToRGBAMatrix(0.2126, 0.7152, 0.0722, from_709);
  CreateYCCToYCCMatrix(to_709, to_601, change);

  // An alpha other than 1 shows whether the change of standard carries it through.
  const Four ycc = {0.6, -0.3, 0.2, 0.7};
  EXPECT_TRUE(NearInDouble(Apply(change, ycc), Apply(to_601, Apply(from_709, ycc)), 1e-14));
}

}  // namespace
}  // namespace jxtest
