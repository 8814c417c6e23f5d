/*
 * Runs koJXChromaKeyer on small frames and checks its error codes, its matte and its chroma map. A
 * Keyer takes the key source first and the fill second; the output has the fill's colours, and its
 * alpha is the matte worked out from the key source's chroma. Settings go on the keyer before
 * VerifyAndRun, which returns the output frame. With the chroma map switched on, the picture
 * depends on the settings alone, so its pixels are predicted from their positions.
 */
#include "jx/key/rgb_chroma_keyer.h"

#include <cmath>

#include "support/accepted_formats.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Keyer = TwoInputRun<koJXChromaKeyer>;

void BlueScreen(koJXChromaKeyer& keyer) { keyer.SetKeyColor(koJXColor(0, 0, 1)); }

TEST(ChromaKeyer, TakesTheFourRgbaFormatsAndChecksItsParameters) {
  EXPECT_EQ(AcceptedFormats<koJXChromaKeyer>().size(), 4u);
  Keyer bgra(Frame(OXELUID_BGRA_RAW_32, 2, 1), Frame(OXELUID_BGRA_RAW_32, 2, 1));
  EXPECT_EQ(VerifyError(bgra), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(bgra), oxelErrFormatNotSupported);
  // The output still equals a newly made frame, so the refused Execute wrote no pixel.
  EXPECT_EQ(bgra.output, Frame(OXELUID_BGRA_RAW_32, 2, 1));

  // Tolerance runs from 0 to 360, lift and gain from 0 to 1, and the last row passes with all
  // three at their upper limits. NAN needs its own row because each ordered comparison with it is
  // false, so a check for "below 0 or above 360" would let it through.
  const struct {
    double tolerance, lift, gain;
    int color_space, code;
  } cases[] = {
      {361, 0, 0, 64, oxelErrKeyerParameterOutOfRange},
      {-1, 0, 0, 64, oxelErrKeyerParameterOutOfRange},
      {0, 1.1, 0, 64, oxelErrKeyerParameterOutOfRange},
      {0, 0, -0.1, 64, oxelErrKeyerParameterOutOfRange},
      {NAN, 0, 0, 64, oxelErrKeyerParameterOutOfRange},
      {0, 0, 0, 4, oxelErrColorModelMismatch},
      {360, 1, 1, 512, oxelErrNone},
  };
  for (const auto& [tolerance, lift, gain, color_space, code] : cases) {
    Keyer keyer(Frame(OXELUID_RGBA_RAW_32, 2, 1), Frame(OXELUID_RGBA_RAW_32, 2, 1));
    keyer.SetAngleTolerance(tolerance);
    keyer.SetLiftAndGain(lift, gain);
    keyer.ColorSpace = color_space;
    EXPECT_EQ(VerifyError(keyer), code) << tolerance << " " << lift << " " << gain << " " << color_space;
  }
}

TEST(ChromaKeyer, KeepsTheContract) {
  for (const int map : {0, 1}) {
    EXPECT_TRUE(KeepsContract<koJXChromaKeyer>([map](koJXChromaKeyer& keyer, const Scene&) {
      keyer.SetKeyColor(koJXColor(0.1, 0.8, 0.2));
      keyer.SetAngleTolerance(40);
      keyer.SetLiftAndGain(0.1, 0.5);
      keyer.SetOutputChromaMap(map);
    })) << map;
  }
}

TEST(ChromaKeyer, KeysEightBitsByTheWedge) {
  const struct {
    koJXColor key;
    double tolerance, lift, gain;
    Samples pixel;
    int alpha;
  } cases[] = {
      // The key colour itself, with the gentlest fall: Cb 240, Cr 110 give 76.
      {{0, 0, 1}, 0, 0, 0, {0, 0, 255, 9}, 76},
      {{0, 0, 1}, 0, 0, 0, {128, 128, 128, 9}, 255},
      {{0, 0, 1}, 0, 0, 0.1, {0, 0, 255, 9}, 0},
      // Off the hue, outside a narrow wedge but inside a half-plane.
      {{0, 0, 1}, 0, 0, 1, {0, 128, 255, 9}, 255},
      {{0, 0, 1}, 179, 0, 1, {0, 128, 255, 9}, 0},
      // Lift keeps the pale blues.
      {{0, 0, 1}, 40, 0, 1, {150, 150, 200, 9}, 0},
      {{0, 0, 1}, 40, 1, 1, {150, 150, 200, 9}, 255},
      // A grey key colour keys nothing.
      {{0.5, 0.5, 0.5}, 360, 0, 1, {0, 0, 255, 9}, 255},
  };
  for (const auto& [key, tolerance, lift, gain, pixel, alpha] : cases) {
    // The fill's alpha of 200 and the key source's alpha of 9 must both be absent from the result:
    // the matte replaces the one and ignores the other.
    Keyer keyer(Frame::FromRow(OXELUID_RGBA_RAW_32, pixel), Frame::FromRow(OXELUID_RGBA_RAW_32, {1, 2, 3, 200}));
    keyer.SetKeyColor(key);
    keyer.SetAngleTolerance(tolerance);
    keyer.SetLiftAndGain(lift, gain);
    EXPECT_EQ(keyer.VerifyAndRun().Pixel(0), Samples(1, 2, 3, alpha)) << tolerance << " " << lift << " " << gain;
  }
  Keyer kept(Frame::FromRow(OXELUID_RGBA_RAW_32, {128, 128, 128, 9, 0, 0, 255, 0}),
             Frame::FromRow(OXELUID_RGBA_RAW_32, {1, 2, 3, 100, 1, 2, 3, 100}));
  BlueScreen(kept);
  // With this flag the lower of matte and fill alpha wins. Grey has matte 255 against 100 and
  // gives 100; blue has 76 against 100 and gives 76, where a product would give about 30.
  // Tolerance, lift and gain stay at their defaults here.
  kept.SetKeepOrigAlphaFlag(1);
  EXPECT_EQ(kept.VerifyAndRun().AlphaRow(), Samples(100, 76));
}

TEST(ChromaKeyer, GivesEachSampleTypeTheSameMatte) {
  const Frame picture = Frame::Noise(OXELUID_RGBA_RAW_32, 64, 2, 5);
  const struct {
    _hmwUID format;
    double unity;
  } types[] = {{OXELUID_RGBA_RAW_64, 65535}, {OXELUID_RGBA_S2_14, 16384}, {OXELUID_RGBA_FLOAT, 1}};
  for (const int color_space : {64, 512}) {
    const auto matte = [&](const _hmwUID& format, double unity) {
      Frame a(format, picture.Width(), picture.Height());
      a.Paint([&](int x, int y) {
        const Samples p = picture.Pixel(x, y);
        // Integer formats need whole codes: 128 becomes 32896 for unity 65535 and 8224 for unity
        // 16384. Float keeps the plain fraction 128 / 255.
        const auto scaled = [&](double v) { return unity == 1 ? v / 255 : std::round(v / 255 * unity); };
        return Samples(scaled(p[0]), scaled(p[1]), scaled(p[2]), unity);
      });
      Keyer keyer(a, a);
      keyer.SetKeyColor(koJXColor(0.2, 0.3, 0.9));
      keyer.SetAngleTolerance(60);
      keyer.SetLiftAndGain(0.1, 0.3);
      keyer.ColorSpace = color_space;
      return keyer.VerifyAndRun().AlphaRow();
    };
    const Samples reference = matte(OXELUID_RGBA_RAW_32, 255);
    for (const auto& [format, unity] : types) {
      const Samples alpha = matte(format, unity);
      for (size_t i = 0; i < alpha.size(); ++i) {
        // Each side is divided by its own unity, so 0.06 is a share of full scale, about 15 codes
        // of 255.
        EXPECT_NEAR(alpha[i] / unity, reference[i] / 255, 0.06) << FormatName(format) << " " << i;
      }
    }
  }
}

TEST(ChromaKeyer, DrawsTheChromaMapWithoutReadingTheInputs) {
  // 16 by 8: column 8 and row 4 are the axes. The key colour's wedge lies to the right, about the Cb axis.
  Keyer keyer(Frame::Noise(OXELUID_RGBA_RAW_32, 16, 8, 3), Frame::Noise(OXELUID_RGBA_RAW_32, 16, 8, 4));
  BlueScreen(keyer);
  keyer.SetAngleTolerance(20);
  keyer.SetLiftAndGain(0, 1);
  keyer.SetOutputChromaMap(1);
  const Frame& map = keyer.VerifyAndRun();
  EXPECT_EQ(map.Pixel(8, 0), Samples(0, 0, 255, 255));
  EXPECT_EQ(map.Pixel(0, 4), Samples(0, 0, 255, 255));
  // Cb' 0.4375, Cr' -0.125: well inside the wedge, fully keyed, so black.
  EXPECT_EQ(map.Pixel(15, 3), Samples(0, 0, 0, 255));
  // Cb' -0.5, Cr' -0.5: outside, the colour of that chroma at the key colour's luma.
  koJXColor shown;
  // SetColorAsYCCA takes chroma from 0 to 1 with 0.5 as neutral, so a Cb' of -0.5 is passed as 0.
  const double y = 41 / 255.0, cb = 0, cr = 0, alpha = 1;
  shown.SetColorAsYCCA(&y, &cb, &cr, &alpha);
  uint8_t expected[4];
  shown.GetColorAs32(expected, oxelColorModelRGB);
  EXPECT_NEAR(map.Pixel(0, 0)[0], expected[0], 1);
  EXPECT_NEAR(map.Pixel(0, 0)[1], expected[1], 1);
  EXPECT_NEAR(map.Pixel(0, 0)[2], expected[2], 1);

  // The red marker of the key colour's chroma, where a pixel falls within 0.001 of it.
  Keyer wide(Frame(OXELUID_RGBA_RAW_32, 1000, 3), Frame(OXELUID_RGBA_RAW_32, 1000, 3));
  koJXColor key;
  // Column x stands for Cb x / 1000 and a row for Cr row / 3, so 0.7 falls on column 700 and 0.5 -
  // 1/6 = 1/3 on row 1. Columns are 0.001 apart, so a neighbour may qualify too; rows are a third
  // apart, so no other row can.
  const double key_y = 0.5, key_cb = 0.7, key_cr = 0.5 - 1 / 6.0;
  key.SetColorAsYCCA(&key_y, &key_cb, &key_cr, &alpha);
  wide.SetKeyColor(key);
  wide.SetOutputChromaMap(1);
  const Frame& marked = wide.VerifyAndRun();
  int red = 0;
  for (int x = 0; x < 1000; ++x) {
    for (int row = 0; row < 3; ++row) {
      if (marked.Pixel(x, row) == Samples(255, 0, 0, 255)) {
        ++red;
        EXPECT_EQ(row, 1);
        EXPECT_NEAR(x, 700, 1);
      }
    }
  }
  // Without this count the loop above would also pass on a map that has no marker.
  EXPECT_GE(red, 1);
}

}  // namespace
}  // namespace jxtest
