#include "jx/key/spectra_plot.h"

#include <array>
#include <cmath>

#include "support/accepted_formats.h"
#include "support/pairs_422.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Plot = TwoInputRun<koJXSpectraPlotImg>;

TEST(SpectraPlot, KeepsTheContractOnFifteenFormats) {
  EXPECT_EQ(AcceptedFormats<koJXSpectraPlotImg>().size(), 15u);
  EXPECT_TRUE(KeepsContract<koJXSpectraPlotImg>([](koJXSpectraPlotImg& plot) {
    plot.m_LumaBoost = 1;
    plot.m_MarkerColor[0] = 1;
  }));
  // A range of no width puts every dot at a saturated place, which is outside.
  EXPECT_TRUE(
      KeepsContract<koJXSpectraPlotImg>([](koJXSpectraPlotImg& plot) { plot.m_RangeMin = plot.m_RangeMax = 0.2; }));
}

TEST(SpectraPlot, RefusesABoostOutOfRangeWithoutACode) {
  const Frame frame(OXELUID_RGBA_RAW_32, 2, 1), mono(OXELUID_MONO_RAW_8, 2, 1);
  Plot plot(frame, frame);
  plot.m_LumaBoost = 1.5;
  EXPECT_EQ(plot.Verify(), oxelFailure);
  EXPECT_EQ(plot.GetLastError().GetErrorCode(), oxelErrNone);
  Plot other(mono, mono);
  EXPECT_EQ(other.Verify(), oxelFailure);
  EXPECT_EQ(ExecuteError(other), oxelErrFormatNotSupported);
}

TEST(SpectraPlot, SizesDotsByThePicture) {
  // A neutral picture plots one dot at the centre, which the black marker then covers in white.
  for (const auto& [width, height, dot_width, dot_height] :
       {std::array{1280, 720, 6, 3}, {720, 486, 4, 2}, {255, 4, 2, 1}}) {
    const Frame a = Frame::Solid(OXELUID_CbYCrY_16, width, height, {128, 30, 128, 30});
    const Frame b = Frame::Solid(OXELUID_CbYCrY_16, width, height, {100, 60, 150, 60});
    Plot plot(a, b);
    const Frame& out = plot.VerifyAndRun();
    const int cx = int(std::lround(width / 2.0)) & ~1, cy = int(std::lround(height / 2.0));
    int white = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) white += out.Pixel(x, y) != b.Pixel(x, y);
    }
    EXPECT_EQ(white, dot_width * dot_height) << width;
    EXPECT_EQ(out.Pixel(cx, cy), Samples(128, 235)) << width;
    EXPECT_EQ(out.Pixel(cx + dot_width - 1, cy + dot_height - 1)[1], 235) << width;
  }
}

TEST(SpectraPlot, PlacesTheMarkerAtItsColoursChroma) {
  const Frame a = Frame::Solid(OXELUID_CbYCrY_16, 224, 224, {128, 30, 128, 30});
  const Frame b = Frame::Solid(OXELUID_CbYCrY_16, 224, 224, {128, 60, 128, 60});
  Plot plot(a, b);
  plot.m_MarkerColor[0] = 1;  // red: Cb 95, Cr 226, drawn with the mirrored chroma 161, 30
  const Frame& out = plot.VerifyAndRun();
  const int x = int(std::lround((95.0 - 128) / 224 * 224 + 112)) & ~1;
  const int y = int(std::lround((226.0 - 128) / 224 * 224 + 112));
  EXPECT_EQ(out.Row(y)[2 * x], 161);
  EXPECT_EQ(out.Row(y)[2 * x + 1], 235);
  EXPECT_EQ(out.Row(y)[2 * x + 2], 30);
}

TEST(SpectraPlot, BoostsDarkChromaOutward) {
  // Float, boost 1: a black pixel of chroma (-0.2, 0) plots at Cb -0.5, the left edge.
  const Frame a = Frame::Solid(OXELUID_CbYCrY_FLOAT, 8, 8, {-0.2, 0, 0, 0});
  const Frame b = Frame::Solid(OXELUID_CbYCrY_FLOAT, 8, 8, {0.1, 0.5, 0.1, 0.5});
  Plot plot(a, b);
  plot.m_LumaBoost = 1;
  plot.m_MarkerColor[1] = 1;  // move the marker away from the row
  const Frame& out = plot.VerifyAndRun();
  EXPECT_EQ(out.Pixel(0, 4), Samples(-0.5, 0));
  EXPECT_EQ(out.Pixel(1, 4), Samples(0, 0));
}

TEST(SpectraPlot, PlotsRgbPixelsInTheirOwnColour) {
  const Frame a = Frame::Solid(OXELUID_RGBA_RAW_32, 16, 16, {180, 90, 90, 77});
  const Frame b(OXELUID_RGBA_RAW_32, 16, 16);
  Plot plot(a, b);
  plot.m_MarkerColor[2] = 1;
  const Frame& out = plot.VerifyAndRun();
  int red = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) red += out.Pixel(x, y)[3] == 77;
  }
  EXPECT_EQ(red, 2);
}

/// The copy of input B under the plot reads its chroma samples where the output has its own, and the dots of input A
/// take each pair's chroma: Execute refuses each placement that Verify refuses for cutting pairs, with its code and
/// before it writes, and keeps whole the pairs of each one that it takes.
TEST(SpectraPlot, ExecuteRefusesThePlacementsThatCutPairsAsVerifyDoes) {
  const PairSweep sweep = ExpectExecuteKeepsThePairsThatVerifyKeeps<koJXSpectraPlotImg>(
      {OXELUID_CbYCrY_16, OXELUID_CbYCrYA_S2_14, OXELUID_CbYCrY709_FLOAT}, [](koJXSpectraPlotImg&) {});
  EXPECT_GT(sweep.accepted, 0);
  EXPECT_GT(sweep.refused, sweep.accepted);
}

}  // namespace
}  // namespace jxtest
