/*
 * Draws small regions of linear, radial and square gradients and compares them with values worked
 * out by hand. The Gradient fixture starts with a black to white ramp; Draw renders a region
 * through Verify and Execute, while Table fills a lookup table directly. The effect keeps its
 * vector, type, ratio, ramp and flags from one call to the next, so the steps inside a test depend
 * on their order. The last tests cover refusals, and check that Execute records the code that
 * Verify gives.
 */
#include "jx/generate/gradient.h"

#include <climits>
#include <cmath>
#include <functional>

#include "support/colors.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/refusal_codes.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Stops = std::vector<std::pair<koJXColor, int>>;

// Splits the pairs into the two parallel arrays that SetColors takes. Both arrays end with this
// function, so pointers into them must not be used later.
void SetRamp(koJXColorGradeImg& effect, const Stops& stops) {
  std::vector<koJXColor> colors;
  std::vector<int> weights;
  for (const auto& [color, weight] : stops) {
    colors.push_back(color);
    weights.push_back(weight);
  }
  effect.SetColors(colors.data(), weights.data(), unsigned(stops.size()));
}

// GoogleTest builds a new fixture for each test, so settings leak between the steps of one test
// but not between tests.
class Gradient : public testing::Test {
 protected:
  Gradient() { SetRamp(effect_, {{kBlack, 0}, {kWhite, 99}}); }

  // The region's position is in gradient coordinates and may be negative, while the frame is only
  // as large as the region. Starting from noise makes a pixel that was never written show up in
  // the comparison. A failed run is reported without stopping, so the frame is returned either
  // way.
  Frame Draw(const koJXBbox2l& roi, const _hmwUID& format = OXELUID_MONO_RAW_8) {
    Frame out = Frame::Noise(format, roi.size.x, roi.size.y);
    effect_.SetOutputImg(out);
    effect_.SetROI(roi);
    EXPECT_TRUE(VerifiesAndExecutes(effect_));
    return out;
  }

  // Leaves its stops in the effect, so a later Draw would use them. The table starts at 9, a value
  // that no expected table contains, to expose entries that were not filled.
  Samples Table(const Stops& stops, int count) {
    SetRamp(effect_, stops);
    std::vector<uint8_t> table(count, 9);
    effect_.FillMultiColorsMONO(table.data(), count);
    return table;
  }

  koJXColorGradeImg effect_;
};

TEST(ColorRamp, HoldsStopsAndChecksTheirOrder) {
  const koJXColor colors[] = {kRed, kBlue, kWhite};
  CColorRamp ramp;
  EXPECT_EQ(ramp.Verify(), oxelSuccess);
  // Weights must not fall, but two may be equal. Of the limits, -1 and 100 are refused here and 0
  // and 99 accepted.
  const std::pair<std::array<int, 3>, int> cases[] = {
      {{0, 1, 100}, oxelFailure}, {{-1, 0, 1}, oxelFailure}, {{0, 50, 40}, oxelFailure}, {{0, 0, 99}, oxelSuccess}};
  for (const auto& [weights, result] : cases) {
    ramp.SetColors(colors, weights.data(), 3);
    EXPECT_EQ(ramp.Verify(), result);
  }
  // Setting a single colour without weights leaves the second one from the loop in place. Index 3
  // is past the three stops, and asking for it gives a weight of -1 and the shared invalid colour
  // instead of a failure.
  ramp.SetColors(colors, nullptr, 1);
  EXPECT_EQ(ramp.GetColor(1), kBlue);
  EXPECT_EQ(ramp.GetColorWeight(3), -1);
  EXPECT_EQ(ramp.GetPtrToColor(3), &CColorRamp::s_oInvalidColor);
}

TEST_F(Gradient, KeepsTheContract) {
  for (const koJXRampType type : {koJXRampLinear, koJXRampRadial, koJXRampSquare}) {
    EXPECT_TRUE(KeepsContract<koJXColorGradeImg>([&](koJXColorGradeImg& effect) {
      SetRamp(effect, {{kRed, 10}, {kBlue, 100}});
      effect.SetType(type);
      effect.SetVector(3, 1, 9, 4);
    }));
  }
}

TEST_F(Gradient, TablesTruncateAndStayInBounds) {
  // A stop lands on entry weight * count / 100, cut to a whole number: with 5 entries, 20 goes to
  // entry 1 and 60 to entry 3. Entry 2 lies halfway, and 127.5 is cut to 127. Entries outside the
  // stops take the nearest stop's colour.
  EXPECT_EQ(Table({{kBlack, 20}, {kWhite, 60}}, 5), Samples(0, 0, 127, 255, 255));
  // Extreme weights are held to the first and last entries instead of indexing outside the table.
  EXPECT_EQ(Table({{kBlack, INT_MIN}, {kWhite, INT_MAX}}, 3), Samples(0, 127, 255));
  EXPECT_EQ(Table({{kBlack, 0}, {kBlack, 50}, {kWhite, 51}}, 4), Samples(0, 0, 255, 255)) << "the later stop wins";
  // Stops are applied in the order given, even when weights fall. The third puts black on entry 2,
  // before the white on entry 3, and the last segment, from entry 2 to 4, then overwrites entry 3
  // with 127.
  EXPECT_EQ(Table({{kWhite, 0}, {kWhite, 60}, {kBlack, 40}, {kWhite, 80}}, 5), Samples(255, 255, 0, 127, 255));
  // A single stop spans nothing, so the table becomes 0 and not the stop's colour.
  EXPECT_EQ(Table({{kWhite, 0}}, 2), Samples(0, 0));

  std::vector<uint16_t> run(12);
  effect_.Fill2ColorsRGBA(run.data(), 3, kRed, {0, 0, 1, 0});
  EXPECT_EQ(Samples(run), Samples(65535, 0, 0, 65535, 32767, 0, 32767, 32767, 0, 0, 65535, 0));
  // With one entry there is no distance to divide by, and the first colour is used: half of 65535,
  // cut to 32767.
  effect_.Fill2ColorsMONO(run.data(), 1, {0.5, 0, 0}, kWhite);
  EXPECT_EQ(run[0], 32767);
}

TEST_F(Gradient, InvertingReadsOnlyAColorRampBackwards) {
  effect_.SetVector(0, 0, 4, 0);
  const Frame color = Draw({0, 0, 5, 1}, OXELUID_RGBA_RAW_32), gray = Draw({0, 0, 5, 1});
  effect_.SetInvertFlag(1);
  EXPECT_EQ(Draw(gray.Bounds()), gray);
  // The region starts at the vector's end, where the row drawn before inversion is 255. It takes
  // the flat fill, which does obey the flag, so for mono the result depends on the region asked
  // for.
  EXPECT_EQ(Draw({4, 0, 1, 1}).Row(), Samples(0)) << "but the flat fill is reversed";
  // The same stops listed last first, drawn with the flag still set, must give the picture that
  // the original order gave without it. Weights therefore have to travel with their colours.
  SetRamp(effect_, {{kWhite, 99}, {kBlack, 0}});
  EXPECT_EQ(Draw(color.Bounds(), color.Format()), color);
}

TEST_F(Gradient, Angles) {
  // Angles grow towards positive y and are rounded to whole degrees in 0 to 359. (100, 1) is 0.57
  // degrees and gives 1; (200, -1) is 359.71, which would round to 360 and wraps to 0. A zero
  // vector gives 270.
  const int cases[][3] = {{1, 1, 45}, {-1, 0, 180}, {1, -1, 315}, {0, 5, 90}, {0, 0, 270}, {200, -1, 0}, {100, 1, 1}};
  for (const auto& [x, y, angle] : cases) {
    effect_.SetVector(10, 10, x, y);
    EXPECT_EQ(effect_.GetAngle(), angle);
  }
}

TEST_F(Gradient, Linear) {
  // A table of four is 0, 85, 170, 255.
  effect_.SetVector(1, 0, 4, 0);
  // The last two arguments of SetVector are extents, not an end point: the ramp starts at x = 1
  // and reaches its last entry at x = 4. Pixels beyond either end repeat the end colour, and y
  // does not matter for a horizontal vector.
  EXPECT_EQ(Draw({0, 7, 7, 1}).Row(), Samples(0, 0, 85, 170, 255, 255, 255));
  effect_.SetVector(1, 0, -4, 0);
  EXPECT_EQ(Draw({-3, 0, 6, 1}).Row(), Samples(255, 255, 170, 85, 0, 0));
  effect_.SetVector(0, 0, 0, -4);
  effect_.SetRatio(2);
  // The ratio of 2 doubles the vertical distance, so y = -1 reads entry 2, which is 170, and y =
  // -2 would read entry 4 and is held at the last, 255.
  EXPECT_EQ(Draw({0, -2, 2, 3}), Frame::FromRows(OXELUID_MONO_RAW_8, {{255, 255}, {170, 170}, {0, 0}}));

  // Along (3, 4) the distance is 0.6 x + 0.8 y, and the table 0, 63, 127, 191, 255.
  effect_.SetRatio(1);
  effect_.SetVector(0, 0, 3, 4);
  EXPECT_EQ(Draw({-2, 1, 4, 1}).Row(), Samples(0, 0, 0, 63));
  // Distances are cut, not rounded: at (2, 3) it is 1.2 + 2.4 = 3.6, which reads entry 3, or 191.
  EXPECT_EQ(Draw({2, 3, 4, 1}).Row(), Samples(191, 255, 255, 255));
  // The length is 17, so the valid entries are 0 to 16, but the far corner lies at a distance of
  // 17. Without a limit on the index it would read one entry past the table.
  effect_.SetVector(0, 0, 8, 15);
  EXPECT_EQ(Draw({0, 0, 9, 16}).Sample(8, 15), 255) << "the root rounds up to the table's length";
}

TEST_F(Gradient, Radial) {
  effect_.SetType(koJXRampRadial);
  effect_.SetVector(0, 0, 100, 0);
  const Frame circle = Draw({-50, 0, 151, 61}, OXELUID_RGBA_RAW_32);
  // Column 0 is x = -50 and column 80 is x = 30, so with y = 40 both pixels lie 50 from the
  // centre. Entry 50 of 100 is 50 * 255 / 99 = 128.8, cut to 128.
  EXPECT_EQ(circle.Pixel(0, 0), Samples(128, 128, 128, 255));
  EXPECT_EQ(circle.Pixel(80, 40), Samples(128, 128, 128, 255));
  EXPECT_EQ(circle.Pixel(149, 0), Samples(255, 255, 255, 255));
  EXPECT_EQ(circle.Pixel(150, 60), Samples(255, 255, 255, 255));
  effect_.SetRatio(2);
  // With the ratio, 25 rows down count as a distance of 50: 50 * 65535 / 99 is cut to 33098.
  EXPECT_EQ(Draw({0, 25, 1, 1}, OXELUID_MONO_RAW_16).Row(), Samples(33098));
}

TEST_F(Gradient, RegionsThatMissItAreFilledAndRounded) {
  SetRamp(effect_, {{{0.25, 0, 0}, 0}, {{0.5, 0, 0}, 99}});
  effect_.SetVector(0, 0, 10, 0);
  // A region wholly beyond one end is filled with a single colour, which is rounded: 127.5 becomes
  // 128 and 63.75 becomes 64. The region two lines down touches the ramp, goes through the table
  // and is cut to 63. The same pixel can thus differ by one between regions.
  EXPECT_EQ(Draw({10, 0, 2, 1}).Row(), Samples(128, 128));
  EXPECT_EQ(Draw({-2, 0, 2, 1}).Row(), Samples(64, 64));
  EXPECT_EQ(Draw({-1, 0, 2, 1}).Row(), Samples(63, 63));
  effect_.SetType(koJXRampRadial);
  EXPECT_EQ(Draw({-13, 0, 2, 1}).Row(), Samples(128, 128));
  effect_.Trash();
  // After Trash the effect must still verify and run, drawing zeros. The ramp has to be set again
  // before the next case.
  EXPECT_EQ(Draw({0, 0, 2, 1}).Row(), Samples(0, 0));

  SetRamp(effect_, {{kBlack, 0}, {kWhite, 99}});
  effect_.SetType(koJXRampLinear);
  effect_.SetVector(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
  // The offset from the vector's start to this pixel is INT_MIN - INT_MAX, about -2^32, which
  // overflows a 32-bit int. The arithmetic has to be wider for the pixel to land past the end.
  EXPECT_EQ(Draw({INT_MIN, INT_MIN, 1, 1}).Row(), Samples(255)) << "far beyond the end";
}

TEST_F(Gradient, TheLongestVectorsNeedNoMemoryToMatch) {
  SetRamp(effect_, {{kBlack, 0}, {kWhite, 50}});
  constexpr int kQuarter = 1 << 29;
  for (const koJXRampType type : {koJXRampLinear, koJXRampRadial}) {
    effect_.SetType(type);
    // The vector is 2^31 long, so a full table of 8-byte pixels would take 16 GiB. The pixel lies
    // a quarter of the way along, and as white is at weight 50, it is halfway up the ramp: 32767.
    effect_.SetVector(0, 0, INT_MIN, 0);
    EXPECT_EQ(Draw({-kQuarter, 0, 1, 1}, OXELUID_RGBA_RAW_64).Pixel(0), Samples(32767, 32767, 32767, 65535));
  }
  effect_.SetType(koJXRampSquare);
  effect_.SetVector(0, 0, INT_MAX, INT_MAX);
  EXPECT_EQ(Draw({kQuarter, 0, 1, 1}, OXELUID_RGBA_RAW_32).Pixel(0), Samples(191, 0, 0, 255));
}

TEST_F(Gradient, Square) {
  effect_.SetType(koJXRampSquare);
  // The corner named UL is at the larger y: its 0.5 shows up as 127 in the lower rows. A mono
  // output takes the red component.
  effect_.SetColorUL({0.5, 0, 0});
  effect_.SetVector(1, 1, 3, 2);
  const Frame whole = Draw({0, 0, 5, 4});
  EXPECT_EQ(whole,
            Frame::FromRows(
                whole.Format(),
                {{255, 255, 127, 0, 0}, {255, 255, 127, 0, 0}, {127, 127, 191, 255, 255}, {127, 127, 191, 255, 255}}));
  // The parts lie in the margins that repeat the edge colours, or on a corner, so a shortcut taken
  // for such a region must still agree with the full picture.
  for (const koJXBbox2l& part : {koJXBbox2l(0, 0, 5, 1), {0, 3, 5, 1}, {0, 0, 1, 4}, {4, 0, 1, 4}, {4, 0, 1, 1}}) {
    EXPECT_EQ(Draw(part), whole.Crop(part));
  }
  // Outside the square in both directions, so the colour is rounded to 128, while the whole
  // picture has 127 at this pixel.
  EXPECT_EQ(Draw({0, 3, 1, 1}).Row(), Samples(128));

  // Negative extents describe the same rectangle from the opposite corner: 4 - 3 = 1 and 3 - 2 =
  // 1. The colours stay where they were and are not mirrored.
  effect_.SetVector(4, 3, -3, -2);
  EXPECT_EQ(Draw(whole.Bounds()), whole);
  effect_.SetInvertFlag(1);
  EXPECT_EQ(Draw({0, 0, 5, 4}).Row(2), Samples(255, 255, 191, 127, 127));
}

TEST_F(Gradient, SquareRowsFollowTheOrderOfOperations) {
  effect_.SetType(koJXRampSquare);
  effect_.SetColorLL(kBlack);
  effect_.SetColorUL({0.75, 0, 0});
  effect_.SetVector(0, 0, 2, 7);
  const Frame column = Draw({0, 0, 1, 8});
  // Going from 0 to 0.75 in six steps makes entry e worth e / 8 of white: entry 3 gives 3 * 255 /
  // 8 = 95. Row 5 repeats entry 4, and row 7 is held at the last, 6. Regrouping the arithmetic in
  // a way that is equal on paper may round otherwise and move row 5.
  const int entries[] = {0, 1, 2, 3, 4, 4, 6, 6};
  for (int y = 0; y < 8; ++y) EXPECT_EQ(column.Sample(0, y), entries[y] * 255 / 8) << y;
}

TEST_F(Gradient, ExecuteRefusesWhatItCannotDraw) {
  effect_.SetVector(0, 0, 4, 0);
  effect_.SetROI({0, 0, 4, 2});
  EXPECT_EQ(ExecuteError(effect_), oxelErrNoOutputImage);

  const Frame small(OXELUID_MONO_RAW_8, 3, 2), narrow(OXELUID_MONO_RAW_8_TD, 4, 2);
  // The refusals are met one at a time. The type is tried last, with an output that is otherwise
  // accepted, so that no other cause can hide it.
  effect_.SetOutputImg(small);
  EXPECT_EQ(ExecuteError(effect_), oxelErrRegionOutsideOutput);
  effect_.SetOutputImg(narrow);
  EXPECT_EQ(ExecuteError(effect_), oxelErrFormatNotSupported);
  const Frame fits(OXELUID_MONO_RAW_8, 4, 2), unlisted(OXELUID_RGB_FLOAT, 4, 2);
  effect_.SetOutputImg(unlisted);
  EXPECT_EQ(ExecuteError(effect_), oxelErrFormatNotSupported);
  effect_.SetOutputImg(fits);
  effect_.SetType(koJXRampType(0));
  EXPECT_EQ(ExecuteError(effect_), oxelErrInvalidGradientType);
}

TEST_F(Gradient, ReportsWhatIsWrong) {
  using Effect = koJXColorGradeImg;
  const Frame out(OXELUID_RGBA_RAW_32, 4, 4), video(OXELUID_RGBA_RAW_32_VIDEO, 4, 4);
  // The last argument of each entry is the code Verify must report, which may be a warning. A
  // square refuses the extents (5, -1) that the linear type accepts.
  const std::pair<std::function<void(Effect&)>, int> cases[] = {
      {[](Effect& e) { e.SetProcessingMode(koJXModeColor); }, oxelWarnPartialChannelMask},
      {[](Effect& e) { e.SetProcessingMode(koJXModeAllChannels | koJXModeSkipEvenLines); },
       oxelErrFieldProcessingNotSupported},
      {[](Effect& e) { e.SetOutputImg(nullptr); }, oxelErrNoOutputImage},
      {[&](Effect& e) { e.SetOutputImg(video); }, oxelErrFormatNotSupported},
      {[](Effect& e) {
         e.SetOutputOffset({1, 0});
       },
       oxelErrRegionOutsideOutput},
      {[](Effect& e) { e.SetType(koJXRampType(4)); }, oxelErrInvalidGradientType},
      {[](Effect& e) { e.SetVector(1, 1, 0, 0); }, oxelErrInvalidGradientVector},
      {[](Effect& e) { e.SetType(koJXRampSquare); }, oxelErrInvalidGradientVector},
      {[](Effect& e) { e.SetRatio(NAN); }, oxelErrInvalidRatio},
      {[](Effect& e) { e.SetRatio(INFINITY); }, oxelErrInvalidRatio},
      {[](Effect& e) { e.SetInvertFlag(2); }, oxelErrInvalidInvertFlag},
  };
  for (const auto& [set_up, error] : cases) {
    Effect effect;
    effect.SetOutputImg(out);
    effect.SetVector(0, 2, 5, -1);
    SetRamp(effect, {{kBlack, 0}, {kWhite, 99}});
    // Proves that the starting state is accepted, so the code found afterwards comes from the
    // single change made by set_up.
    ASSERT_EQ(effect.Verify(), oxelSuccess);
    set_up(effect);
    EXPECT_EQ(VerifyError(effect), error);
    effect.Execute();  // Whatever it makes of them, it must stay within its memory.
  }
}

TEST_F(Gradient, RefusesTheOutputWithTheCodeOfVerify) {
  // Execute runs any mode and an empty region anywhere; where Verify finds such a cause before the output's format,
  // the refusal records its code, and writes nothing.
  using Cases = RefusalCases<koJXColorGradeImg>;
  // One maker, three formats and four set-ups make twelve combinations. The maker supplies a valid
  // vector and ramp, so that the causes come from the format and the set-up.
  const RefusalTally tally = ExpectExecuteRefusesWithTheCodeOfVerify<koJXColorGradeImg>({
      .formats = {OXELUID_RGBA_RAW_32_VIDEO, OXELUID_CbYCrY_16, OXELUID_RGBA_FLOAT},
      .makes = {[] {
        auto effect = std::make_unique<koJXColorGradeImg>();
        effect->SetVector(0, 2, 5, -1);
        SetRamp(*effect, {{kBlack, 0}, {kWhite, 99}});
        return effect;
      }},
      .set_ups = {Cases::AsConnected, Cases::OnAlphaAlone, Cases::OverARegionOffTheFrames,
                  [](koJXColorGradeImg& effect, const RefusalFrames&) {
                    effect.SetProcessingMode(koJXModeAllChannels | koJXModeSkipEvenLines);
                  }},
      .connect = [](koJXColorGradeImg& effect, const RefusalFrames&, IHMWUnknown* out) { effect.SetOutputImg(out); },
      .every_call_refused = true,
  });
  // Makes sure that the set-ups really reach causes found ahead of the format; otherwise the order
  // of the checks would go untested.
  EXPECT_GT(tally.before_the_format, 5);
  // A type that the run does not draw, on a format that it takes.
  const RefusalTally unknown_type = ExpectExecuteRefusesWithTheCodeOfVerify<koJXColorGradeImg>({
      .formats = {OXELUID_RGBA_RAW_32},
      .makes = {[] {
        auto effect = std::make_unique<koJXColorGradeImg>();
        effect->SetVector(0, 2, 5, -1);
        SetRamp(*effect, {{kBlack, 0}, {kWhite, 99}});
        effect->SetType(koJXRampType(4));
        return effect;
      }},
      .set_ups = {Cases::AsConnected, Cases::OnAlphaAlone, Cases::OverAnEmptyRegionBesideTheOutput,
                  [](koJXColorGradeImg& effect, const RefusalFrames&) {
                    effect.SetProcessingMode(koJXModeAllChannels | koJXModeSkipEvenLines);
                  }},
      .connect = [](koJXColorGradeImg& effect, const RefusalFrames&, IHMWUnknown* out) { effect.SetOutputImg(out); },
      .every_call_refused = true,
  });
  // One format, one maker and four set-ups give four combinations, and all of them must be counted
  // here.
  EXPECT_EQ(unknown_type.before_the_format, 4);
}

}  // namespace
}  // namespace jxtest
