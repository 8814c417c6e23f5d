/*
 * Runs koJXSpillCorrection on pairs of small frames, input A as the picture and input B as the
 * matte, and checks pixels, error codes and prepared values. A test picks the algorithm with
 * m_Method, sets the colours and limits it needs, then verifies and runs the effect, or executes
 * it directly, and reads the output frame. Settings stay on the object between runs, so several
 * tests run once, change a field or two and run again to show what the change does.
 */
#include "jx/key/spill_correction.h"

#include <cmath>

#include "support/accepted_formats.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Spill = TwoInputRun<koJXSpillCorrection>;

// The methods accept different numbers of formats, so a frame that suits one can be refused by
// another. 0 and 7 lie just outside the methods 1 to 6 and accept no format at all.
TEST(SpillCorrection, TakesTheFormatsOfEachMethod) {
  const auto with = [](int method) { return [method](koJXSpillCorrection& spill) { spill.m_Method = method; }; };
  EXPECT_EQ(AcceptedFormats<koJXSpillCorrection>(with(1)).size(), 9u);
  EXPECT_EQ(AcceptedFormats<koJXSpillCorrection>(with(2)).size(), 6u);
  EXPECT_EQ(AcceptedFormats<koJXSpillCorrection>(with(5)).size(), 10u);
  EXPECT_EQ(AcceptedFormats<koJXSpillCorrection>(with(0)).size(), 0u);
  EXPECT_EQ(AcceptedFormats<koJXSpillCorrection>(with(7)).size(), 0u);
}

TEST(SpillCorrection, KeepsTheContract) {
  for (const int method : {1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(method);
    const auto set_up = [method](koJXSpillCorrection& spill) {
      spill.m_Method = method;
      spill.m_KeyColor = koJXColor(0, 0, 1);
      spill.m_ReplaceColor = koJXColor(0.5, 0.4, 0.3);
      spill.m_TargetColor = koJXColor(0.2, 0.6, 0.3);
      spill.m_Gain = 4;
      spill.m_Angle = 40;
      spill.m_Radius = 0.1;
      spill.m_Softness = 0.2;
      spill.m_ChannelMode = 4;
      spill.m_CropBox = {1, 0, 1000, 1000};
    };
    EXPECT_TRUE(KeepsContract<koJXSpillCorrection>(set_up, {.noise = NoiseRange::kWide, .in_place = true}));
  }
}

TEST(SpillCorrection, TheVectorChromaSpillGivesTheScalarBits) {
  // The AVX2 twin, the SSE2 kernel and the scalar pixels, at widths either side of their steps.
  const std::initializer_list<void (*)(koJXSpillCorrection&)> settings = {
      [](auto& s) { s.m_Gain = 4; },
      [](auto& s) { s.m_Gain = 10, s.m_Angle = 60, s.m_Lift = -0.2, s.m_LumaGain = 1.7, s.m_LumaOffset = -0.3; },
      [](auto& s) { s.m_Gain = 2, s.m_ClipLow = 0.2, s.m_ClipHigh = 0.7, s.m_ColorModel = oxelColorModelYCC709; },
      [](auto& s) { s.m_Gain = 1e30, s.m_Angle = 359, s.m_LumaGain = 0, s.m_LumaOffset = 1; },
      [](auto& s) { s.m_KeyColor = koJXColor(0.2, 0.9, 0.1), s.m_Gain = 5, s.m_Angle = 20; },
  };
  // The widest frame gives the mixes enough soft weights to meet every product that rounds up only just.
  for (const int width : {7, 8, 12, 17, 39, 4099}) {
    // 4099 pixels by 256 lines give over a million pixels, enough for rare roundings to occur.
    const int height = width > 64 ? 256 : 6;
    const Frame a = Frame::Noise(OXELUID_RGBA_RAW_32, width, height, 21),
                b = Frame::Noise(OXELUID_RGBA_RAW_32, width, height, 22);
    for (const auto& set : settings) {
      // The path and the AVX2 guard are locals, so they hold during Run and end before the next
      // call. The setting is applied after the common fields so that it can override them, as the
      // last one does with the blue key.
      const auto corrected = [&](Path::Kind kind, bool avx2_off) {
        const Path path(kind);
        const Avx2OffGuard off(avx2_off);
        Spill spill(a, b);
        spill.m_Method = 1;
        spill.m_KeyColor = koJXColor(0, 0, 1);
        spill.m_ReplaceColor = koJXColor(0.6, 0.3, 0.2);
        set(spill);
        return spill.Run();
      };
      const Frame scalar = corrected(Path::kScalar, false);
      // With AVX2 off the SSE2 kernel runs, with it on the AVX2 twin. Both must equal the scalar
      // frame exactly; there is no tolerance.
      EXPECT_EQ(corrected(Path::kSse2, true), scalar) << width;
      EXPECT_EQ(corrected(Path::kSse2, false), scalar) << width;
    }
  }
}

TEST(SpillCorrection, RefusesParametersOutOfRange) {
  const Frame frame(OXELUID_RGBA_RAW_32, 2, 1), ycc(OXELUID_CbYCrY_16, 2, 1), video(OXELUID_BGRA_RAW_32_VIDEO, 2, 1);
  Spill spill(frame, frame);
  // A new object refuses even an RGBA frame until a method is chosen; the same object verifies
  // once m_Method is 1.
  EXPECT_EQ(VerifyError(spill), oxelErrFormatNotSupported);
  spill.m_Method = 1;
  EXPECT_EQ(VerifyError(spill), oxelErrNone);
  // Each bad value goes on a new, otherwise valid object, so the error comes from that value
  // alone. NaN compares false with every bound, so a check that looks for values below the minimum
  // or above the maximum would let it through.
  for (const auto& change : std::initializer_list<void (*)(koJXSpillCorrection&)>{
           [](auto& s) { s.m_Angle = 360.5; }, [](auto& s) { s.m_ChannelMode = 3; },
           [](auto& s) { s.m_LumaGain = 2.5; }, [](auto& s) { s.m_ApexOffset = -0.1; },
           [](auto& s) { s.m_ClipHigh = NAN; }}) {
    Spill changed(frame, frame);
    changed.m_Method = 1;
    change(changed);
    EXPECT_EQ(VerifyError(changed), oxelErrSpillParameterOutOfRange);
  }
  Spill replace(ycc, ycc);
  replace.m_Method = 2;
  EXPECT_EQ(VerifyError(replace), oxelErrFormatNotSupported);
  // Format support depends on the method: the BGRA video frame is refused by method 1 and taken by
  // method 6 on the same object.
  Spill levels(video, video);
  levels.m_Method = 1;
  EXPECT_EQ(VerifyError(levels), oxelErrFormatNotSupported);
  levels.m_Method = 6;
  EXPECT_EQ(VerifyError(levels), oxelErrNone);
}

TEST(SpillCorrection, PreparesTheKeyGeometry) {
  const Frame frame(OXELUID_RGBA_RAW_32, 2, 1);
  Spill spill(frame, frame);
  spill.m_Method = 1;
  spill.m_Angle = 89;
  // A grey key has no chroma, hence no direction to normalise, and the key axis falls back to (1,
  // 0).
  spill.m_KeyColor = koJXColor(0.5, 0.5, 0.5);
  // Equal clips span no range, so there is no ramp to scale and `clip` comes out false.
  spill.m_ClipLow = spill.m_ClipHigh = 0.3;
  ASSERT_EQ(spill.Execute(), oxelSuccess);
  EXPECT_FLOAT_EQ(spill.GetPrepared().slope, 1);
  EXPECT_EQ(spill.GetPrepared().key_x, 1);
  EXPECT_EQ(spill.GetPrepared().key_y, 0);
  EXPECT_FALSE(spill.GetPrepared().clip);
  // A changed method reaches the prepared values at the next Execute, so that call has to come
  // before they are read.
  spill.m_Method = 5;
  ASSERT_EQ(spill.Execute(), oxelSuccess);
  EXPECT_EQ(spill.GetPrepared().edge_scale, 1000000);
}

TEST(SpillCorrection, LimitsOneChannel) {
  const Frame pixel = Frame::FromRow(OXELUID_RGBA_RAW_32, {10, 200, 250, 128});
  Spill spill(pixel, Frame::FromRow(OXELUID_RGBA_RAW_32, {1, 2, 3, 4}));
  // Mode 4 brings blue down from 250 to green's 200, and mode 2 brings green down from 200 to
  // red's 10. Alpha stays A's 128 in both; the matte's 4 does not appear.
  spill.m_Method = 4;
  spill.m_ChannelMode = 4;
  EXPECT_EQ(spill.VerifyAndRun().Row(), Samples(10, 200, 200, 128));
  spill.m_ChannelMode = 2;
  EXPECT_EQ(spill.VerifyAndRun().Row(), Samples(10, 10, 250, 128));
  // Nothing to do: the picture passes through, input A's and not the matte's.
  spill.m_ChannelMode = 0;
  EXPECT_EQ(spill.VerifyAndRun().Row(), Samples(10, 200, 250, 128));
}

TEST(SpillCorrection, ReplacesTheChromaOfTransparentPixels) {
  // Both pixels of A have one colour and differ in alpha. The opaque one keeps its chroma, the
  // transparent one takes the replacement's, and the output alpha is B's, 77 and 99.
  const Frame a = Frame::FromRow(OXELUID_RGBA_RAW_32, {200, 100, 50, 255, 200, 100, 50, 0});
  Spill spill(a, Frame::FromRow(OXELUID_RGBA_RAW_32, {1, 2, 3, 77, 1, 2, 3, 99}));
  spill.m_Method = 2;
  spill.m_ReplaceColor = koJXColor(0, 0, 1);
  const Samples row = spill.VerifyAndRun().Row();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(row[i], a.Pixel(0)[i], 2) << i;
  EXPECT_EQ(row[3], 77);
  EXPECT_GT(row[6], row[4]);  // bluer
  EXPECT_EQ(row[7], 99);
}

TEST(SpillCorrection, ChromaSpillOfTheKeyHue) {
  const Frame a = Frame::FromRow(OXELUID_RGBA_RAW_32, {20, 40, 250, 255, 120, 120, 120, 255});
  Spill spill(a, Frame::FromRow(OXELUID_RGBA_RAW_32, {0, 0, 0, 50, 0, 0, 0, 60}));
  spill.m_Method = 1;
  spill.m_KeyColor = koJXColor(0, 0, 1);
  spill.m_ReplaceColor = koJXColor(0.5, 0.5, 0.5);
  // This run has to come before the gain is raised: with the default gain and angle even a pixel
  // near the key hue keeps its colour, though its alpha is already B's.
  const Samples unchanged = spill.VerifyAndRun().Row();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(unchanged[i], a.Pixel(0)[i], 2) << i;
  EXPECT_EQ(unchanged[3], 50);
  spill.m_Gain = 10;
  spill.m_Angle = 40;
  const Samples keyed = spill.VerifyAndRun().Row();
  EXPECT_NEAR(keyed[0], keyed[2], 2);  // grey now: the replacement's chroma
  EXPECT_NEAR(keyed[4], 120, 2);       // a grey pixel keeps its colour
}

TEST(SpillCorrection, BlueGreenCorrectionOfAGreenScreen) {
  // Samples run Cb, Y, Cr, Y. The first pair is green and takes the replacement's chroma; the
  // second is neutral and stays as it is.
  const Frame a = Frame::FromRow(OXELUID_CbYCrY_16, {54, 145, 34, 145, 128, 126, 128, 126});
  Spill spill(a, a);
  spill.m_Method = 3;
  spill.m_KeyColor = koJXColor(0, 1, 0);
  spill.m_ReplaceColor = koJXColor(1, 0, 0);
  const Samples row = spill.VerifyAndRun().Row();
  uint8_t red[4];
  spill.m_ReplaceColor.GetColorAs32(red, oxelColorModelYCC);
  // Indices 1 and 2 of the converted colour are Cb and Cr, which sit at samples 0 and 2 of the
  // pair.
  EXPECT_EQ(row[0], red[1]);
  EXPECT_EQ(row[2], red[2]);
  EXPECT_EQ(Samples(row[4], row[5], row[6], row[7]), Samples(128, 126, 128, 126));
}

TEST(SpillCorrection, MovesADiscOfChroma) {
  // The first pixel has the colour at the disc's centre, so it moves to the target, where blue
  // exceeds red. Pure blue lies outside a radius of 0.01 and must come back exactly equal.
  const Frame a = Frame::FromRow(OXELUID_RGBA_FLOAT, {0.5, 0.4, 0.3, 0.7, 0, 0, 1, 0.7});
  Spill spill(a, a);
  spill.m_Method = 5;
  spill.m_ReplaceColor = koJXColor(0.5, 0.4, 0.3);
  spill.m_TargetColor = koJXColor(0.3, 0.4, 0.5);
  spill.m_Radius = 0.01;
  const Frame& out = spill.VerifyAndRun();
  EXPECT_GT(out.Sample(0, 0, 2), out.Sample(0, 0, 0));
  EXPECT_FLOAT_EQ(float(out.Sample(0, 0, 3)), 0.7f);
  EXPECT_EQ(out.Pixel(1), a.Pixel(1));
}

TEST(SpillCorrection, SaturatesDiscChromaBeyondTheByte) {
  // The pixel's chroma is the disc's centre, so it takes the target's, whose red lies far outside the unit cube.
  const Frame a = Frame::FromRow(OXELUID_CbYCrY_16, {128, 100, 128, 100});
  Spill spill(a, a);
  spill.m_Method = 5;
  spill.m_ReplaceColor = koJXColor(0.5, 0.5, 0.5);
  spill.m_TargetColor = koJXColor(3, 0, 0);
  spill.m_Radius = 0.1;
  // Red 3 gives Cb 128 - 3 * 37.8 = 14.6, stored as 15, and Cr 128 + 3 * 112 = 464, which
  // saturates at 255; a wrapped byte would read 208. Luma stays 100.
  EXPECT_EQ(spill.VerifyAndRun().Row(), Samples(15, 100, 255, 100));
}

TEST(SpillCorrection, SlidesChromaOutOfTheWedge) {
  // Blue key: a blue pixel moves towards the wedge's edge; one opposite the key stays. A grey key passes through.
  const Frame a = Frame::FromRow(OXELUID_CbYCrYA_24, {220, 60, 120, 60, 40, 100, 136, 100}, {1, 2, 3, 4});
  const Frame b = Frame::FromRow(OXELUID_CbYCrYA_24, {0, 0, 0, 0, 0, 0, 0, 0}, {9, 8, 7, 6});
  Spill spill(a, b);
  spill.m_Method = 6;
  spill.m_KeyColor = koJXColor(0, 0, 1);
  spill.m_Angle = 20;
  const Frame& out = spill.VerifyAndRun();
  EXPECT_LT(out.Sample(0, 0, 0), 220);
  EXPECT_EQ(Samples(out.Row()[4], out.Row()[5], out.Row()[6], out.Row()[7]), Samples(40, 100, 136, 100));
  EXPECT_EQ(out.AlphaRow(), Samples(9, 8, 7, 6));
  spill.m_KeyColor = koJXColor(0.3, 0.3, 0.3);
  // The pass-through returns A whole, its alpha 1, 2, 3, 4 included, where the corrected run took
  // B's alpha.
  EXPECT_EQ(spill.VerifyAndRun(), a);
}

TEST(SpillCorrection, LeavesPixelsOutsideTheCropBox) {
  const Frame a = Frame::Noise(OXELUID_RGBA_RAW_32, 6, 4, 5), b = Frame::Noise(OXELUID_RGBA_RAW_32, 6, 4, 6);
  Spill spill(a, b);
  spill.m_Method = 1;
  spill.m_KeyColor = koJXColor(0, 0, 1);
  spill.m_Gain = 10;
  // The box is left, top, width and height: columns 1 to 3 and rows 1 to 2.
  spill.SetCropBox({1, 1, 3, 2});
  const Frame& out = spill.VerifyAndRun();
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
      if (inside) {
        EXPECT_EQ(out.Pixel(x, y)[3], b.Pixel(x, y)[3]);
      } else {
        EXPECT_EQ(out.Pixel(x, y), a.Pixel(x, y)) << x << ", " << y;
      }
    }
  }
}

TEST(SpillCorrection, IntersectsLines) {
  float x = 0, y = 0;
  // The lines y = x and y = x + 1 are parallel. The result is still finite, a point far along the
  // second line: x is 2^23 and y is x + 1.
  koJXSpillCorrection::LineIntersectionWithReduction(0, 0, 1, 1, 0, 1, 1, 2, x, y);
  EXPECT_EQ(x, 8388608);
  EXPECT_EQ(y, 8388609);
  // The vertical line x = 0 meets y = 2x - 1 at -1.
  koJXSpillCorrection::LineIntersectionWithReduction(0, 0, 0, 1, 1, 1, 2, 3, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, -1);
  // Two vertical lines, x = 3 and x = 1, give back the first point of the first line.
  koJXSpillCorrection::LineIntersectionWithReduction(3, 4, 3, 5, 1, 1, 1, 2, x, y);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 4);
  EXPECT_EQ(koJXSpillCorrection::Cross2D({1.0f, 2.0f}, {3.0f, 4.0f}), -2.0f);
}

}  // namespace
}  // namespace jxtest
