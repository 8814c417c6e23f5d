/*
 * Runs the keyer on small frames and checks the matte that it writes as alpha beside the colours
 * of the second input, the fill. The expected mattes come from hand-worked pixels, from the scalar
 * path as reference for the vector path, and from one picture expressed in four sample types. The
 * remaining tests cover refused formats, values outside the nominal range and a run cut short by
 * the host.
 */
#include "jx/key/blue_green_keyer.h"

#include "support/accepted_formats.h"
#include "support/paths.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Keyer = TwoInputRun<koJXBlueGreenKeyer>;

void GreenBacking(koJXBlueGreenKeyer& keyer) {
  keyer.SetKeyColor(koJXColor(0, 1, 0));
  keyer.SetC0(1);
}

TEST(BlueGreenKeyer, TakesTheFourRgbaFormats) {
  EXPECT_EQ(AcceptedFormats<koJXBlueGreenKeyer>().size(), 4u);
  Keyer keyer(Frame(OXELUID_BGRA_RAW_32, 2, 1), Frame(OXELUID_BGRA_RAW_32, 2, 1));
  EXPECT_EQ(VerifyError(keyer), oxelErrFormatNotRGB);
  // Execute has to refuse the format by itself and leave the output blank, whatever Verify said
  // before.
  EXPECT_EQ(ExecuteError(keyer), oxelErrFormatNotRGB);
  EXPECT_EQ(keyer.output, Frame(OXELUID_BGRA_RAW_32, 2, 1));
}

TEST(BlueGreenKeyer, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXBlueGreenKeyer>([](koJXBlueGreenKeyer& keyer, const Scene&) {
    GreenBacking(keyer);
    keyer.SetC1(0.5);
    keyer.SetC2(0.25);
  }));
}

TEST(BlueGreenKeyer, PullsAnEightBitMatte) {
  // The matte is full scale less C0 times the excess of the key channel. In the first case green
  // 200 is below its cap of 204, C1 takes off 0.5 * 100 for the red, and 255 - (200 - 50) = 105.
  const struct {
    koJXColor key;
    double c0, c1, c2;
    Samples pixel;
    int alpha;
  } cases[] = {
      // A green backing: the key channel is capped at the key colour's 204.
      {{0, 0.8, 0.2}, 1, 0.5, 0, {100, 200, 50, 9}, 105},
      {{0, 1, 0}, 1, 0, 0, {0, 255, 0, 9}, 0},
      {{0, 1, 0}, 1, 0, 0, {255, 255, 255, 9}, 0},
      {{0, 1, 0}, 1, 0, 0, {128, 128, 128, 9}, 127},
      {{0, 1, 0}, 1, 0, 0, {0, 0, 0, 9}, 255},
      {{0, 1, 0}, 1, 0, 0, {255, 0, 0, 9}, 255},
      {{0, 0.5, 0}, 1, 0, 0, {0, 255, 0, 9}, 127},
      // Equal green and blue key blue; the third channel (red) raises the matte.
      {{0, 1, 1}, 1, 0, 0, {0, 255, 0, 9}, 255},
      {{0, 1, 1}, 1, 0, 0, {0, 0, 255, 9}, 0},
      {{0, 1, 1}, 1, 0, 0.5, {200, 0, 255, 9}, 100},
      // Weights far beyond full scale push into the limits, never round them.
      {{0, 1, 0}, 300, 0, 0, {0, 255, 0, 9}, 0},
      {{0, 1, 0}, 1e12, 1, 0, {255, 0, 0, 9}, 255},
      {{0, 1, 0}, -1e12, 0, 0, {0, 255, 0, 9}, 255},
  };
  for (const auto& [key, c0, c1, c2, pixel, alpha] : cases) {
    Keyer keyer(Frame::FromRow(OXELUID_RGBA_RAW_32, pixel), Frame::FromRow(OXELUID_RGBA_RAW_32, {1, 2, 3, 4}));
    keyer.SetKeyColor(key);
    keyer.SetC0(c0);
    keyer.SetC1(c1);
    keyer.SetC2(c2);
    // The colours are the fill's; its alpha of 4 gives way to the matte.
    EXPECT_EQ(keyer.VerifyAndRun().Pixel(0), Samples(1, 2, 3, alpha)) << alpha << " C0 " << c0;
  }
}

TEST(BlueGreenKeyer, VectorPixelsGiveTheScalarBytes) {
  // Noise either side of the four pixels of a vector step, for green and blue backings, weights of either sign up to
  // where the sums leave 32 bits, and the fill's alpha kept.
  const struct {
    koJXColor key;
    double c0, c1, c2;
    bool keep_alpha;
  } cases[] = {{{0, 0.8, 0.2}, 1, 0.5, 0.25, false},
               {{0.1, 0.3, 0.9}, 2.5, 0.7, -0.4, true},
               {{0, 1, 0}, 60, 0.9, 0.3, false},
               {{0, 0.2, 0.6}, -3, 1.5, 2, true},
               {{0, 0.9, 0.1}, 119, 0.01, 0.01, false}};
  // Widths 1 and 3 never fill a vector step, 4 and 8 fill whole steps, and 5 and 13 leave one
  // pixel over.
  for (const int width : {1, 3, 4, 5, 8, 13}) {
    const Frame key = Frame::Noise(OXELUID_RGBA_RAW_32, width, 2, uint32_t(width));
    const Frame fill = Frame::Noise(OXELUID_RGBA_RAW_32, width, 2, 40);
    for (const auto& [color, c0, c1, c2, keep_alpha] : cases) {
      const auto keyed = [&](Path::Kind kind) {
        const Path path(kind);
        Keyer keyer(key, fill);
        keyer.SetKeyColor(color);
        keyer.SetC0(c0);
        keyer.SetC1(c1);
        keyer.SetC2(c2);
        keyer.SetKeepOrigAlphaFlag(keep_alpha);
        // The lambda returns a copy of the output frame, which is needed because the keyer that
        // owns it ends here.
        return keyer.VerifyAndRun();
      };
      EXPECT_EQ(keyed(Path::kSse2), keyed(Path::kScalar)) << width << " C0 " << c0;
    }
  }
}

TEST(BlueGreenKeyer, GivesEachSampleTypeTheSameMatte) {
  const struct {
    _hmwUID format;
    double unity;
  } types[] = {
      {OXELUID_RGBA_RAW_32, 255}, {OXELUID_RGBA_RAW_64, 65535}, {OXELUID_RGBA_S2_14, 16384}, {OXELUID_RGBA_FLOAT, 1}};
  for (const auto& [format, unity] : types) {
    // Pure green, mid grey and black give mattes of 0, 1/2 and 1. The fill's alphas are 1, 1 and
    // 1/3, so the kept alpha shows only on the third pixel.
    const Samples key = {0, unity, 0, unity, unity / 2, unity / 2, unity / 2, unity, 0, 0, 0, 0};
    const Samples fill = {unity / 4, unity / 2, unity, unity, 0, 0, 0, unity, unity, 0, 0, unity / 3};
    {
      // The defaults leave every pixel opaque.
      Keyer keyer(Frame::FromRow(format, key), Frame::FromRow(format, fill));
      EXPECT_EQ(keyer.VerifyAndRun().AlphaRow(), Samples(unity, unity, unity)) << FormatName(format);
    }
    Keyer keyer(Frame::FromRow(format, key), Frame::FromRow(format, fill));
    GreenBacking(keyer);
    keyer.SetKeepOrigAlphaFlag(1);
    const Frame& out = keyer.VerifyAndRun();
    // Read back from the frame because unity / 4 need not be a code of the format: in 8 bits it is
    // 63.75.
    const Samples first = keyer.b.Pixel(0);
    EXPECT_EQ(out.Pixel(0), Samples(first[0], first[1], first[2], 0)) << FormatName(format);
    // In 8 bits half of unity is 127.5, so the tolerance of 1.275 codes admits either neighbour.
    EXPECT_NEAR(out.Alpha(1), unity / 2, unity / 200) << FormatName(format);
    // Kept at input B's alpha.
    EXPECT_NEAR(out.Alpha(2), unity / 3, 0.5) << FormatName(format);
  }
}

TEST(BlueGreenKeyer, ComparesSignedSamplesAndLimitsWideValues) {
  // S2.14 below zero and above one: -0.5 in the key channel counts as -0.5, and the matte stays within [0, 1].
  Keyer s214(Frame::FromRow(OXELUID_RGBA_S2_14, {0, -8192, 0, 0, 0, 32767, 0, 0, 32767, 0, 0, 0}),
             Frame::FromRow(OXELUID_RGBA_S2_14, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  GreenBacking(s214);
  s214.SetC1(0.5);
  // First pixel: 1 + 0.5 = 1.5, limited to 1. Second: green near 2 is capped at the key colour's
  // 1, which leaves 0. Third: red near 2 times C1 0.5 adds about 1, and the sum is limited to 1
  // again.
  EXPECT_EQ(s214.VerifyAndRun().AlphaRow(), Samples(16384, 0, 16384));
  Keyer wide(Frame::FromRow(OXELUID_RGBA_FLOAT, {0, 0.5f, 0, 0, 0, -1, 0, 0, 0, 0.25f, 0, 0}),
             Frame::FromRow(OXELUID_RGBA_FLOAT, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  GreenBacking(wide);
  // This replaces the key colour that GreenBacking set, so it must follow that call. Green 0.5 is
  // now capped at 0.25, giving 0.75, and green -1 gives 2, limited to 1.
  wide.SetKeyColor(koJXColor(0, 0.25, 0));
  EXPECT_EQ(wide.VerifyAndRun().AlphaRow(), Samples(0.75, 1, 0.75));
}

TEST(BlueGreenKeyer, StopsWhenTheHostInterrupts) {
  Keyer keyer(Frame::Solid(OXELUID_RGBA_RAW_32, 2, 3, {0, 255, 0, 255}),
              Frame::Solid(OXELUID_RGBA_RAW_32, 2, 3, {7, 7, 7, 255}));
  GreenBacking(keyer);
  InterruptOnceStarted(keyer);
  const Frame& out = keyer.VerifyAndRun();
  EXPECT_EQ(out.Pixel(0, 0), Samples(7, 7, 7, 0));
  // The run stops between rows: row 0 is complete, with matte 0 for pure green, and row 1 is still
  // blank.
  EXPECT_EQ(out.Pixel(0, 1), Samples(0, 0, 0, 0));
}

}  // namespace
}  // namespace jxtest
