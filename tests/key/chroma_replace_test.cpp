#include "jx/key/chroma_replace.h"

#include <cmath>
#include <vector>

#include "support/accepted_formats.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Replace = TwoInputRun<koJXChromaReplace>;

TEST(ChromaReplace, TakesTheFourRgbaFormatsAndChecksItsParameters) {
  EXPECT_EQ(AcceptedFormats<koJXChromaReplace>().size(), 4u);
  Replace bgra(Frame(OXELUID_BGRA_RAW_32, 2, 1), Frame(OXELUID_BGRA_RAW_32, 2, 1));
  EXPECT_EQ(VerifyError(bgra), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(bgra), oxelErrFormatNotSupported);
  EXPECT_EQ(bgra.output, Frame(OXELUID_BGRA_RAW_32, 2, 1));

  const struct {
    double offset, gain;
    int color_space, code;
  } cases[] = {{1.5, 1, 64, oxelErrLumaParameterOutOfRange},
               {-1.01, 1, 64, oxelErrLumaParameterOutOfRange},
               {0, 2.5, 64, oxelErrLumaParameterOutOfRange},
               {0, -0.1, 64, oxelErrLumaParameterOutOfRange},
               {NAN, 1, 64, oxelErrLumaParameterOutOfRange},
               {0, 1, 4, oxelErrColorModelMismatch},
               {-1, 2, 512, oxelErrNone}};
  for (const auto& [offset, gain, color_space, code] : cases) {
    Replace replace(Frame(OXELUID_RGBA_RAW_32, 2, 1), Frame(OXELUID_RGBA_RAW_32, 2, 1));
    replace.SetLuma(offset, gain);
    replace.ColorSpace = color_space;
    EXPECT_EQ(VerifyError(replace), code) << offset << " " << gain << " " << color_space;
  }
}

TEST(ChromaReplace, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXChromaReplace>([](koJXChromaReplace& replace, const Scene&) {
    replace.SetKeyColor(koJXColor(0, 0.8, 0.2));
    replace.SetLuma(0.1, 1.2);
  }));
}

TEST(ChromaReplace, BlendsEightBitsTowardsTheKeyChroma) {
  const struct {
    double offset, gain;
    Samples pixel, expected;
  } cases[] = {
      {0, 1, {200, 100, 50, 255}, {200, 101, 50}},
      {0, 1, {200, 100, 50, 0}, {96, 95, 255}},
      {0, 1, {200, 100, 50, 128}, {149, 98, 199}},
      // The luma of replaced pixels: doubled, and pulled down to black.
      {0, 2, {100, 100, 100, 0}, {190, 190, 255}},
      {-1, 1, {100, 100, 100, 0}, {0, 0, 207}},
  };
  for (const auto& [offset, gain, pixel, expected] : cases) {
    Replace replace(Frame::FromRow(OXELUID_RGBA_RAW_32, pixel), Frame::FromRow(OXELUID_RGBA_RAW_32, {1, 2, 3, 77}));
    replace.SetKeyColor(koJXColor(0, 0, 1));
    replace.SetLuma(offset, gain);
    const Samples out = replace.VerifyAndRun().Pixel(0);
    EXPECT_EQ(out, Samples(expected[0], expected[1], expected[2], 77)) << pixel[3] << " " << gain;
  }
}

TEST(ChromaReplace, GivesEachSampleTypeTheSamePicture) {
  const struct {
    _hmwUID format;
    double unity;
  } types[] = {
      {OXELUID_RGBA_RAW_32, 255}, {OXELUID_RGBA_RAW_64, 65535}, {OXELUID_RGBA_S2_14, 16384}, {OXELUID_RGBA_FLOAT, 1}};
  const struct {
    int color_space;
    Samples pixel;  // As fractions of unity.
    Samples expected;
  } cases[] = {
      // Opaque pixels keep their colour.
      {64, {0.8, 0.3, 0.1, 1}, {0.8, 0.3, 0.1}},
      {512, {0.1, 0.7, 0.4, 1}, {0.1, 0.7, 0.4}},
      // Transparent ones take the key colour's chroma with their own luma: a grey of the key colour's luma gives the
      // key colour back, in the matrix of the colour space only.
      {512, {0.342, 0.342, 0.342, 0}, {0.8, 0.2, 0.4}},
      {64, {0.4022, 0.4022, 0.4022, 0}, {0.8, 0.2, 0.4}},
      {64, {0.342, 0.342, 0.342, 0}, {0.7398, 0.1398, 0.3398}},
  };
  for (const auto& [format, unity] : types) {
    for (const auto& [color_space, pixel, expected] : cases) {
      std::vector<double> scaled;
      for (const double value : pixel) scaled.push_back(unity == 1 ? value : std::round(value * unity));
      Replace replace(Frame::FromRow(format, Samples(scaled)), Frame::FromRow(format, {0, 0, 0, unity / 2}));
      replace.SetKeyColor(koJXColor(0.8, 0.2, 0.4));
      replace.ColorSpace = color_space;
      const Samples out = replace.VerifyAndRun().Pixel(0);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(out[i] / unity, expected[i], 2.5 / 255) << FormatName(format) << " " << color_space << " " << i;
      }
      EXPECT_NEAR(out[3], unity / 2, 0.5);
    }
  }
}

TEST(ChromaReplace, HugeUncheckedLumaGainsSaturateTheLuma) {
  // A host that skips Verify: in S2.14 a gain of 1e12 lifts a replaced pixel's luma past white, as 1e4 does, and a
  // huge offset does the same; neither wraps the sums.
  const Frame pixel = Frame::FromRow(OXELUID_RGBA_S2_14, {8192, 8192, 8192, 0});
  const auto replaced = [&](double offset, double gain) {
    Replace replace(pixel, Frame::FromRow(OXELUID_RGBA_S2_14, {0, 0, 0, 16384}));
    replace.SetKeyColor(koJXColor(0.5, 0.5, 0.5));
    replace.SetLuma(offset, gain);
    return replace.Run().Pixel(0);
  };
  const Samples white = replaced(0, 1e4);
  EXPECT_EQ(white, Samples(16384, 16384, 16384, 16384));
  EXPECT_EQ(replaced(0, 1e12), white);
  EXPECT_EQ(replaced(1e12, 1), white);
  EXPECT_EQ(replaced(-1e12, 1), Samples(0, 0, 0, 16384));
}

TEST(ChromaReplace, GivesEachSampleTypeTheSameLumaOffsets) {
  // Offsets across the whole range that Verify passes move the luma of replaced pixels alike in every sample type:
  // 16 bits hold 65535 * 65536 * offset, which is beyond 32 bits from an offset of a half.
  const struct {
    _hmwUID format;
    double unity;
  } types[] = {
      {OXELUID_RGBA_RAW_32, 255}, {OXELUID_RGBA_RAW_64, 65535}, {OXELUID_RGBA_S2_14, 16384}, {OXELUID_RGBA_FLOAT, 1}};
  for (const double offset : {-1.0, -0.6, -0.2, 0.2, 0.6, 1.0}) {
    double expected = -1;
    for (const auto& [format, unity] : types) {
      const double grey = unity == 1 ? 0.4 : std::round(0.4 * unity);
      Replace replace(Frame::FromRow(format, {grey, grey, grey, 0}), Frame::FromRow(format, {0, 0, 0, unity}));
      replace.SetKeyColor(koJXColor(0.5, 0.5, 0.5));
      replace.SetLuma(offset, 1);
      const double out = replace.VerifyAndRun().Pixel(0)[1] / unity;
      if (expected < 0) expected = out;
      EXPECT_NEAR(out, expected, 2.5 / 255) << FormatName(format) << " " << offset;
    }
  }
}

}  // namespace
}  // namespace jxtest
