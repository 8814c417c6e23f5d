// What the two-pass resampler works out before it touches a pixel.
#include <cfloat>
#include <span>

#include "jx/transform/two_pass/span_helper.h"
#include "transform/mappings.h"

namespace jxtest {
namespace {

// The estimates and pass mappings are read straight from the effect, without Execute, so the
// constructor has to set up the coefficients itself. Results come back as Samples, which a test
// compares in one go.
template <class Effect>
struct Chooser : Effect {
  explicit Chooser(const Mapping& mapping) {
    SetUpTransform(*this, mapping, koJXInterpolationTwoPassLinear);
    this->SetUpCoefficients();
  }

  // Between two images of 100 x 100 pixels.
  Samples BestOrder() {
    // Pixel centres run from 0 to 99. The outer edges of the border pixels are therefore -0.5 and
    // 99.5, and the nearest centres outside are -1 and 100.
    this->DetermineBestResampleOrder(-1, 100, -1, 100, -0.5, 99.5, -0.5, 99.5);
    return {this->m_nPassOrderFlag1, this->m_nPassOrderFlag2, this->m_nPassOrderShear};
  }

  // The return value of the transformation comes first, then slope and offset of the numerator,
  // then slope and offset of the denominator.
  Samples Pass1(double line) {
    double mapping[4];
    const int usable = this->ComputePass1Transformation(line, mapping[0], mapping[1], mapping[2], mapping[3]);
    return {usable, mapping[0], mapping[1], mapping[2], mapping[3]};
  }
};

// The span points into the shared table, which is laid out by scale, then phase, then tap.
std::span<const float> Filter(int scale, int phase) {
  return {koJXCatmullRomCoefficients + (scale * kojx::kCatmullRomPhases + phase) * kojx::kCatmullRomTaps,
          kojx::kCatmullRomTaps};
}

TEST(PolyphaseBank, StartsAtTheCubicAndWidens) {
  // Phase 4 is a quarter of a pixel: the middle tap is 1.5 / 64 - 2.5 / 16 + 1 = 0.8671875. The
  // four taps sum to 1 and start at index 4, the first entry of koJXCatmullRomFirstNonZero.
  EXPECT_EQ(Samples(Filter(0, 4)), Samples(0, 0, 0, 0, -0.0703125, 0.8671875, 0.2265625, -0.0234375, 0, 0, 0, 0));
  EXPECT_TRUE(Near(Filter(1, 0), {0, 0, 0, -0.01215, 0.05496, 0.91437, 0.05496, -0.01215, 0, 0, 0, 0}, 1e-4));
  EXPECT_TRUE(Near(Filter(31, 8).first(7), {0.0676, 0.07553, 0.08244, 0.08807, 0.0921, 0.09425, 0.09425}, 1e-4));
  EXPECT_EQ(Samples(std::span(koJXCatmullRomFirstNonZero).first(17)),
            Samples(4, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 1, 1, 1, 0, 0));
}

// The runs of each position, as their first and last lines, after `ranges` were recorded for lines 0, 1, 2...
std::vector<Samples> Runs(int shear, int positions, const std::vector<std::pair<int, int>>& ranges) {
  std::vector<int> storage(positions * koJXTransformSpanHelper::kIntsPerPosition, -1);
  koJXTransformSpanHelper spans(shear, 0, positions - 1, storage.data());
  int line = 0;
  for (const auto& [first, last] : ranges) spans.RecordSpan(line++, first, last);
  // An empty span, its first above its last, follows the final line, so that runs still open there
  // come to an end.
  spans.RecordSpan(line, 1, 0);

  std::vector<Samples> runs;
  for (int position = 0; position < positions; ++position) {
    std::vector<int> ends;
    // A position has room for two runs, at 2 * position and the slot after it. Slots beyond the
    // count are not read.
    for (int run = 0; run < spans.m_pCounts[position]; ++run) {
      ends.insert(ends.end(), {spans.m_pStarts[2 * position + run], spans.m_pEnds[2 * position + run]});
    }
    runs.push_back(ends);
  }
  return runs;
}

TEST(SpanHelper, TurnsTheRowsOfLinesIntoTheLinesOfRows) {
  using Expected = std::vector<Samples>;
  EXPECT_EQ(Runs(0, 5, {{1, 2}, {2, 9}, {-3, 0}}), (Expected{{2, 2}, {0, 0}, {0, 1}, {1, 1}, {1, 1}}));
  EXPECT_EQ(Runs(1, 3, {{1, 1}, {1, 2}, {9, 9}}), (Expected{{1, 1}, {0, 1}, {}}));
  // A third run joins the second.
  EXPECT_EQ(Runs(0, 2, {{0, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 0}}), (Expected{{0, 0, 2, 4}, {0, 0, 2, 2}}));
}

TEST(ResamplingError, GrowsWithANeedlessShear) {
  Chooser<koJXAffineTransform> identity({});
  EXPECT_EQ(identity.EstimateResamplingError(0, 0, 0, 3, 4), 0);
  EXPECT_EQ(identity.EstimateResamplingError(1, 1, -1, 3, 4), 0.5);
  EXPECT_EQ(identity.EstimateResamplingError(0, 0, 2, 3, 4), 1);
  EXPECT_EQ(identity.EstimateResamplingError(0, 1, 0, 3, 4), DBL_MAX);

  int count = 0;
  koJXVector2d footprint[4];
  // A shear of 1 moves a corner down by its distance from the centre column. At x = 2.5 the
  // corners 4.5 and 3.5 become 4 and 3; at x = 3.5 the corners 3.5 and 4.5 become 4 and 5.
  ASSERT_EQ(identity.GetActualInputPixelsForOutput(0, 0, 1, 3, 4, &count, footprint), 1);
  EXPECT_EQ(std::vector(footprint, footprint + count),
            (std::vector<koJXVector2d>{{2.5, 4}, {2.5, 3}, {3.5, 4}, {3.5, 5}}));
  ASSERT_EQ(
      Chooser<koJXAffineTransform>(Mapping::Scale(2)).GetIdealInputPixelsForOutput(0, 0, 0, 3, 4, &count, footprint),
      1);
  EXPECT_EQ(std::vector(footprint, footprint + count), (std::vector<koJXVector2d>{{2, 3}, {4, 3}, {4, 5}, {2, 5}}));
}

TEST(ResamplingError, APixelOnTheHorizonHasNoFootprint) {
  Chooser<koJXPerspectiveTransform> tilted(Mapping().Tilted(0.25, 0));
  int count = -1;
  koJXVector2d footprint[4];
  EXPECT_EQ(tilted.GetIdealInputPixelsForOutput(0, 0, 0, 4, 0, &count, footprint), 0);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(tilted.EstimateResamplingError(0, 0, 0, 4, 0), 1e30);
}

TEST(PassOrder, FollowsTheAxes) {
  // This sends (x, y) to (99 - y, x), so the 100 x 100 square lands on itself.
  const Mapping quarter_turn{0, -1, 99, 1, 0, 0};
  EXPECT_EQ(Chooser<koJXAffineTransform>({}).BestOrder(), Samples(0, 0, 0));
  EXPECT_EQ(Chooser<koJXAffineTransform>(quarter_turn).BestOrder(), Samples(1, 0, 0));
  EXPECT_EQ(Chooser<koJXPerspectiveTransform>({}).BestOrder(), Samples(0, 0, 0));
  EXPECT_EQ(Chooser<koJXPerspectiveTransform>(quarter_turn).BestOrder(), Samples(1, 0, 0));
  // With nothing to see, the fastest order wins.
  EXPECT_EQ(Chooser<koJXPerspectiveTransform>(Mapping::Shift(500, 0)).BestOrder(), Samples(1, 0, 0));
}

TEST(PassOrder, APerspectiveErrorIsTheWorstOverARegion) {
  Chooser<koJXPerspectiveTransform> identity({});
  EXPECT_EQ(identity.EvaluateResamplingError(0, 9, 0, 9, 0, 9, 0, 9, 1, 1, 2), 1);
  EXPECT_EQ(identity.EvaluateResamplingError(0, 9, 0, 9, 0, 9, 0, 9, 1, 0, 0), DBL_MAX);
  EXPECT_EQ(identity.GetPerspectiveResamplingError(0, 0, 0, 0, 0, nullptr, nullptr), DBL_MAX);

  // The vertices are harmless, but the edges between them cross the horizon at x = 4.
  const double xs[] = {0, 8, 8}, ys[] = {0, 0, 1};
  Chooser<koJXPerspectiveTransform> tilted(Mapping().Tilted(0.25, 0));
  // The counts split the vertices into two polygons. With 1 and 2, no edge joins x = 0 to x = 8;
  // with 3 and 0, one does, and the error jumps to 1e30.
  EXPECT_LT(tilted.GetPerspectiveResamplingError(0, 0, 0, 1, 2, xs, ys), 10);
  EXPECT_EQ(tilted.GetPerspectiveResamplingError(0, 0, 0, 3, 0, xs, ys), 1e30);
}

TEST(PassOrder, ALineThatNoOutputMeetsHasNoMapping) {
  Chooser<koJXPerspectiveTransform> tilted(Mapping().Tilted(-1, 0));
  tilted.SetUpPass1Coefficients(0, 0, 0);
  EXPECT_EQ(tilted.Pass1(0.5), Samples(1, 1, 0, 0, 2));
  EXPECT_EQ(tilted.Pass1(1)[0], 0);

  Chooser<koJXAffineTransform> scaled(Mapping::Scale(2));
  scaled.SetUpPass1Coefficients(1, 0, 0);
  EXPECT_EQ(scaled.Pass1(3), Samples(0, 0, 0, 0, 1));
}

}  // namespace
}  // namespace jxtest
