#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "jx/base/error_codes.h"
#include "jx/base/thread_manager.h"
#include "jx/format/format_uids.h"
#include "jx/scopes/vector_scope.h"
#include "jx/scopes/waveform.h"
#include "support/frame.h"
#include "support/paths.h"
#include "support/process_memory.h"
#include "support/runs.h"

namespace jxtest {
namespace {

using ZarnVectorScope::WaveformInfo;

/// A record for whole frames of `frame`'s format: BGRA, CbYCrY or RGBA float.
WaveformInfo InfoFor(const Frame& frame, int type) {
  WaveformInfo info;
  info.width = frame.Width();
  info.height = frame.Height();
  info.types[0] = type;
  const bool pairs = frame.SamplesPerPixel() == 2;
  info.colorSpaceMode = pairs ? 1 : 2;
  if (frame.Format() == OXELUID_RGBA_FLOAT) {
    const int8_t rgba[4] = {0, 1, 2, 3};
    std::copy_n(rgba, 4, info.rgbIndex);
  }
  return info;
}

/// Canvas row r, which counts down from the top, as a line of the frame.
int LineOf(const Frame& frame, int row) { return frame.Height() - 1 - row; }

/// Column and canvas row of every pixel of `frame` whose colour (B, G, R) is `bgr`.
std::vector<std::pair<int, int>> PixelsOf(const Frame& frame, double b, double g, double r) {
  std::vector<std::pair<int, int>> found;
  for (int row = 0; row < frame.Height(); ++row) {
    for (int x = 0; x < frame.Width(); ++x) {
      const Samples pixel = frame.Pixel(x, LineOf(frame, row));
      if (pixel[0] == b && pixel[1] == g && pixel[2] == r) found.push_back({x, row});
    }
  }
  return found;
}

TEST(Scopes, RefusesWhatItCannotDraw) {
  const Frame bgra = Frame::Noise(OXELUID_BGRA_RAW_32, 64, 32), video = Frame::Noise(OXELUID_BGRA_RAW_32_VIDEO, 64, 32);
  Frame out = video;
  WaveformInfo info = InfoFor(bgra, 0);
  EXPECT_EQ(ZarnVectorScope::Waveform(bgra, info, out), oxelResultWrongFormat);
  EXPECT_EQ(ZarnVectorScope::Waveform(nullptr, info, out), oxelResultNullPointer);
  EXPECT_EQ(ZarnVectorScope::Waveform(bgra, info, nullptr), oxelResultNullPointer);
  const Frame rgba = Frame::Noise(OXELUID_RGBA_RAW_32, 64, 32);
  Frame rgba_out = rgba;
  EXPECT_EQ(ZarnVectorScope::Waveform(rgba, info, rgba_out), oxelResultWrongFormat);

  const Frame pairs = Frame::Noise(OXELUID_CbYCrY_16, 64, 32), padded(OXELUID_BGRA_RAW_32, 64, 32, {.padding = 4});
  const struct {
    const char* what;
    std::function<void(WaveformInfo&)> change;
    const Frame* frame;
  } cases[] = {
      {"narrow", [](WaveformInfo& i) { i.width = 1; }, &video},
      {"beyond the image", [](WaveformInfo& i) { i.originY = 1; }, &video},
      {"part of the lines", [](WaveformInfo& i) { i.width = 32; }, &video},
      {"padded lines", [](WaveformInfo&) {}, &padded},
      {"4:2:2 as RGB", [](WaveformInfo& i) { i.colorSpaceMode = 2; }, &pairs},
      {"RGB as 4:2:2", [](WaveformInfo& i) { i.colorSpaceMode = 0; }, &video},
      {"three components", [](WaveformInfo& i) { i.componentsPerPixel = 3; }, &video},
      {"an index beyond the pixel", [](WaveformInfo& i) { i.rgbIndex[1] = 4; }, &video},
      {"a negative 4:2:2 index", [](WaveformInfo& i) { i.yuvIndex[3] = -1; }, &pairs},
      {"no step", [](WaveformInfo& i) { i.colStep = 0; }, &video},
      {"a negative row step", [](WaveformInfo& i) { i.rowStep = -2; }, &video},
      {"a window before the region", [](WaveformInfo& i) { i.colStartPermille = -10; }, &video},
      {"no denominator", [](WaveformInfo& i) { i.types[0] = 5, i.aspectDen = 0; }, &video},
      {"no denominator in a slot that repeats a vectorscope",
       [](WaveformInfo& i) {
         i.quad = 1, i.types[2] = 5, i.types[3] = 99, i.types[2] = 0, i.types[1] = 5, i.aspectDen = 0;
       },
       &video},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Frame target = *c.frame;
    WaveformInfo changed = InfoFor(*c.frame, 0);
    c.change(changed);
    EXPECT_EQ(ZarnVectorScope::Waveform(*c.frame, changed, target), oxelResultInvalidArgument);
    EXPECT_EQ(target, *c.frame);
  }
  // Without a vectorscope, no denominator is needed.
  WaveformInfo plain = InfoFor(video, 0);
  plain.aspectDen = 0;
  EXPECT_EQ(ZarnVectorScope::Waveform(video, plain, out), 0);
}

TEST(Scopes, SetupAndRunRefusesAVectorscopeOfAZeroWidthRatio) {
  // Its width would be divided by aspectDen. An out-of-table type after a vectorscope slot draws one too.
  const Frame source = Frame::Noise(OXELUID_BGRA_RAW_32, 64, 32);
  for (const int quad : {0, 1}) {
    Frame out = source.Blank();
    WaveformInfo info = InfoFor(source, 5);
    info.quad = quad;
    info.types[1] = 6, info.types[2] = 5, info.types[3] = 99;
    info.aspectDen = 0;
    EXPECT_EQ(ZarnVectorScope::SetupAndRun<unsigned char>(source, info, out, 255), oxelResultInvalidArgument);
    EXPECT_TRUE(SamePixels(out, source.Blank()));
    info.aspectDen = 3;
    EXPECT_EQ(ZarnVectorScope::SetupAndRun<unsigned char>(source, info, out, 255), 0);
    EXPECT_FALSE(SamePixels(out, source.Blank()));
  }
}

TEST(Scopes, AcceptsTheTwelvePairs) {
  const _hmwUID formats[] = {OXELUID_BGRA_RAW_32,   OXELUID_BGRA_RAW_32_VIDEO, OXELUID_YCC_422_16,
                             OXELUID_CbYCrY709_16,  OXELUID_CbYCrY709A_24,     OXELUID_CbYCrY_16,
                             OXELUID_CbYCrYA_24,    OXELUID_RGBA_FLOAT,        OXELUID_CbYCrY_FLOAT,
                             OXELUID_CbYCrYA_FLOAT, OXELUID_CbYCrY709A_FLOAT,  OXELUID_CbYCrY709_FLOAT};
  for (const _hmwUID& format : formats) {
    const Frame source = Frame::Noise(format, 96, 48);
    for (const int type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
      Frame out = source.Blank();
      WaveformInfo info = InfoFor(source, type);
      ASSERT_EQ(ZarnVectorScope::Waveform(source, info, out), 0) << FormatName(format) << " type " << type;
      EXPECT_TRUE(out.PaddingIsIntact());
    }
  }
}

TEST(Scopes, PlacesThePlotsOfTheLayouts) {
  // The frame of a type-0 graticule is orange at full level; its plot is 0.9 of the slot's height.
  const Frame source(OXELUID_BGRA_RAW_32, 1920, 1080);
  Frame out = source.Blank();
  WaveformInfo info = InfoFor(source, 0);
  ASSERT_EQ(ZarnVectorScope::Waveform(source, info, out), 0);
  const Samples orange = {0, 128, 255, 255};
  // The pen is two pixels thick, and grows inwards at the top and left, outwards at the bottom and right. The trace of
  // the black frame lies on the bottom line, over the frame.
  const Samples black = {0, 0, 0, 255}, white = {255, 255, 255, 255};
  EXPECT_EQ(out.Pixel(96, LineOf(out, 54)), orange);
  EXPECT_EQ(out.Pixel(96 + 1728, LineOf(out, 55)), orange);
  EXPECT_EQ(out.Pixel(96 + 1727, LineOf(out, 54 + 874)), white);
  EXPECT_EQ(out.Pixel(96 + 1727, LineOf(out, 54 + 875)), orange);
  EXPECT_EQ(out.Pixel(96, LineOf(out, 53)), black);
  EXPECT_EQ(out.Pixel(96, LineOf(out, 54 + 876)), black);
  EXPECT_EQ(out.Pixel(95, LineOf(out, 200)), black);
  EXPECT_EQ(out.Pixel(96 + 1729, LineOf(out, 200)), black);
  // A right tick at x0 + 1670, 57 long, on the row of 100 %: (1 - 235 / 255) of the plot below its top.
  const int row = 54 + int((1 - 235.0f / 255) * 874);
  EXPECT_EQ(out.Pixel(96 + 1670, LineOf(out, row)), orange);
  EXPECT_EQ(out.Pixel(96 + 1669, LineOf(out, row)), black);
  EXPECT_EQ(out.Pixel(96 + 1726, LineOf(out, row)), orange);

  // Quad: the bottom right slot's frame at (1051, 591), 777 by 437. The bars of bin 0 cover its left edge.
  info.quad = 1;
  info.types[4] = 7;
  ASSERT_EQ(ZarnVectorScope::Waveform(source, info, out), 0);
  EXPECT_EQ(out.Pixel(1060, LineOf(out, 591)), orange);
  EXPECT_EQ(out.Pixel(1051 + 777, LineOf(out, 592)), orange);
  EXPECT_EQ(out.Pixel(1050, LineOf(out, 700)), black);
  EXPECT_EQ(out.Pixel(1051 + 778, LineOf(out, 700)), black);
  EXPECT_EQ(out.Pixel(1100, LineOf(out, 590)), black);

  // NTSC draws on a canvas of twice the height: 648 by 874 at (36, 49), 786 high for type 0. On the first field the
  // frame's top stroke, two lines from line 49, lands in buffer row 24 and 25 alike.
  const Frame ntsc(OXELUID_BGRA_RAW_32, 720, 486);
  Frame ntsc_out = ntsc.Blank();
  WaveformInfo field = InfoFor(ntsc, 0);
  field.videoStandard = 0;
  ASSERT_EQ(ZarnVectorScope::Waveform(ntsc, field, ntsc_out), 0);
  EXPECT_EQ(ntsc_out.Pixel(36, LineOf(ntsc_out, 24)), orange);
  EXPECT_EQ(ntsc_out.Pixel(36 + 648, LineOf(ntsc_out, 25)), orange);
  EXPECT_EQ(ntsc_out.Pixel(36 + 648, LineOf(ntsc_out, (49 + 786) / 2)), orange);
  EXPECT_EQ(ntsc_out.Pixel(36 + 648, LineOf(ntsc_out, (49 + 786) / 2 + 1)), black);
  EXPECT_EQ(ntsc_out.Pixel(35, LineOf(ntsc_out, 100)), black);
  EXPECT_EQ(ntsc_out.Pixel(100, LineOf(ntsc_out, 23)), black);
}

TEST(Scopes, AnUnknownTypeDrawsThePreviousOneOnTheWholePlot) {
  // 200 by 100: the single plot is 180 by 90 at (10, 5). A luma waveform fits itself into 0.9 of that height; a slot
  // of an unknown type keeps the renderer's type, a luma waveform, but none of its fitting, and so frames all 90 lines.
  const Frame source(OXELUID_BGRA_RAW_32, 200, 100);
  const Samples orange = {0, 128, 255, 255}, black = {0, 0, 0, 255};
  for (const int type : {0, 12, -1}) {
    SCOPED_TRACE(type);
    Frame out = source.Blank();
    WaveformInfo info = InfoFor(source, type);
    ASSERT_EQ(ZarnVectorScope::Waveform(source, info, out), 0);
    EXPECT_EQ(out.Pixel(10, LineOf(out, 5)), orange);
    EXPECT_EQ(out.Pixel(10, LineOf(out, 90)), type == 0 ? black : orange);
    EXPECT_EQ(out.Pixel(10, LineOf(out, 5 + 81 + 1)), orange);
  }
}

TEST(Scopes, LabelsCentreOnTheirLines) {
  // The "100" of the right scale, for the row of 235: its digits cover the 13 lines around it.
  const Frame source(OXELUID_BGRA_RAW_32, 1920, 1080);
  Frame out = source.Blank();
  WaveformInfo info = InfoFor(source, 0);
  ASSERT_EQ(ZarnVectorScope::Waveform(source, info, out), 0);
  const int row = 54 + int((1 - 235.0f / 255) * 874);
  int top = -1, bottom = -1;
  for (int r = row - 20; r <= row + 20; ++r) {
    for (int x = 96 + 1728 + 2; x < 96 + 1728 + 2 + 33; ++x) {
      if (out.Pixel(x, LineOf(out, r))[2] == 255) {
        if (top < 0) top = r;
        bottom = r;
      }
    }
  }
  EXPECT_EQ(top, row - 6);
  EXPECT_EQ(bottom, row + 6);
}

/// One sample of luma `level` in the first pixel of a float 4:2:2 source, plotted by itself in a column of
/// `lines`; returns the canvas row where it lands.
int PlottedRow(int type, float level, int lines) {
  std::vector<float> source(size_t(2) * 2 * lines, 0.0f), destination(source.size(), 0.0f);
  source[1] = level;
  tqvWaveform<float> scope(2, lines, 2);
  scope.SetColorSpace(tqvColorspaceYCbCr);
  scope.SetUnit(1.0f);
  scope.m_yuvIndex[0] = 1, scope.m_yuvIndex[1] = 3, scope.m_yuvIndex[2] = 0, scope.m_yuvIndex[3] = 2;
  scope.m_lumaOffset = 0;
  scope.m_lumaRange = 1;
  scope.m_traceColor.m_Y = 0.75f;
  scope.m_graticuleOpacity = 0;
  scope.m_dither = 0;
  scope.m_opaque = 1;
  scope.m_center = 0;
  scope.m_type = type;
  scope.m_plotLeft = 0, scope.m_plotTop = 0, scope.m_plotWidth = 1, scope.m_plotHeight = lines;
  scope.m_rowCount = 1;
  scope.m_colCount = 1;
  scope.Process(source.data(), destination.data(), 2, lines);
  for (int row = 0; row < lines; ++row) {
    if (destination[size_t(row) * 4 + 1] == 0.75f) return row;
  }
  return -1;
}

TEST(Scopes, HdrWaveformsPlotTheLuminanceOfPq) {
  constexpr int kLines = 20000;
  EXPECT_NEAR(PlottedRow(2, 0.5f, kLines), kLines * (1 - 0.491237), 1);
  EXPECT_NEAR(PlottedRow(3, 0.5f, kLines), kLines * (1 - 0.654982), 1);
  EXPECT_EQ(PlottedRow(2, 1.0f, kLines), 0);
  EXPECT_EQ(PlottedRow(3, 1.0f, kLines), -1);  // at 4/3 of the height, above the canvas
  EXPECT_EQ(PlottedRow(0, 0.25f, kLines), kLines * 3 / 4);
}

/// The canvas rows of the plot and its frame, a plot of 100 by `lines` at (60, 0), that the graticule of `type` inks
/// in column `column` of the plot. The unit labels below are left out.
std::vector<int> GraticuleRows(int type, int lines, int column) {
  constexpr int kWidth = 200, kLeft = 60;
  std::vector<unsigned char> pixels(size_t(kWidth) * (lines + 40) * 4, 0);
  tqvWaveform<unsigned char> scope(kWidth, lines + 40, 4);
  scope.SetColorSpace(tqvColorspaceRGB);
  scope.SetComponentType(tqvComponentRec709);
  scope.SetUnit(255);
  scope.m_graticuleColor.SetRGB(255, 128, 0);
  scope.m_type = type;
  scope.m_center = 0;
  scope.m_plotLeft = kLeft, scope.m_plotTop = 0, scope.m_plotWidth = 100, scope.m_plotHeight = lines;
  scope.m_rowCount = 0;
  scope.Process(pixels.data(), pixels.data(), kWidth, lines + 40);
  std::vector<int> rows;
  for (int row = 0; row <= lines + 1; ++row) {
    if (pixels[(size_t(row) * kWidth + kLeft + column) * 4] == 255) rows.push_back(row);
  }
  return rows;
}

TEST(Scopes, HdrAndHlgScalesTickTheirRows) {
  // Each tick is two lines from its row; the frame's strokes are the first two lines and the two from the bottom one.
  const auto ticks = [](std::initializer_list<int> rows) {
    std::vector<int> lines = {0, 1};
    for (const int row : rows) lines.insert(lines.end(), {row, row + 1});
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
  };
  EXPECT_EQ(GraticuleRows(2, 1000, 2), ticks({1000, 555, 517, 408, 346, 294, 226, 166, 80}));
  EXPECT_EQ(GraticuleRows(3, 1000, 2), ticks({1000, 708, 407, 356, 211, 129, 60}));
  // The HLG rows, with the reference line of 75 % one row below the "3.18" tick.
  EXPECT_EQ(GraticuleRows(4, 1024, 2), ticks({1024, 960, 741, 522, 384, 302, 303, 149, 84}));
  // Their right ticks start at x0 + W - W / 30, those of the other scales at x0 + 29 W / 30.
  EXPECT_EQ(GraticuleRows(2, 1000, 96), ticks({1000, 555, 517, 408, 346, 294, 226, 166, 80}));
  EXPECT_EQ(GraticuleRows(4, 1024, 96), ticks({1024, 303}));
  EXPECT_EQ(GraticuleRows(4, 1024, 97), ticks({1024, 960, 741, 522, 384, 302, 303, 149, 84}));
}

TEST(Scopes, ThePictureKeepsTheSourceColours) {
  // A single picture display fills the frame at one sample a pixel, so a flat source comes back as it is, also where
  // float chroma lies below zero.
  const struct {
    const _hmwUID* format;
    Samples pair;
  } cases[] = {
      {&OXELUID_CbYCrY_16, {60, 81, 200, 81}},
      {&OXELUID_CbYCrY_FLOAT, {-0.25, 0.5, -0.1, 0.5}},
      {&OXELUID_CbYCrY709_FLOAT, {0.3, 0.25, -0.45, 0.25}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(FormatName(*c.format));
    const Frame source = Frame::Solid(*c.format, 64, 16, c.pair);
    Frame out = source.Blank();
    WaveformInfo info = InfoFor(source, 10);
    ASSERT_EQ(ZarnVectorScope::Waveform(source, info, out), 0);
    EXPECT_TRUE(SamePixels(out, source));
  }
  // Frames of rows that differ, over several blocks of rows, and every row must still come back. At 64 pixels a row
  // each band of lines has its points in one block and none in the others; at 96 the blocks end inside bands, whose
  // points come from two blocks.
  for (const int width : {64, 96}) {
    Frame rows(OXELUID_CbYCrY_16, width, 300);
    rows.Paint([](int x, int y) {
      return Samples{double(x % 2 == 0 ? 40 + y * 7 % 180 : 30 + y * 3 % 190), double(16 + y % 200)};
    });
    Frame tall_out = rows.Blank();
    WaveformInfo info = InfoFor(rows, 10);
    ASSERT_EQ(ZarnVectorScope::Waveform(rows, info, tall_out), 0);
    EXPECT_TRUE(SamePixels(tall_out, rows)) << width;
  }
}

TEST(Scopes, ColourTracesKeepTheSampleColours) {
  // Every point of a flat float 4:2:2 source takes its chroma, below zero too.
  const Frame source = Frame::Solid(OXELUID_CbYCrY_FLOAT, 64, 32, {-0.25, 0.5, -0.125, 0.5});
  Frame out = source.Blank();
  WaveformInfo info = InfoFor(source, 0);
  info.colorTrace = 1;
  info.opaque = 1;
  info.graticuleOpacity = 0;
  info.lumaOffset = 0, info.lumaRange = 1;
  ASSERT_EQ(ZarnVectorScope::Waveform(source, info, out), 0);
  int points = 0;
  for (int y = 0; y < out.Height(); ++y) {
    const Samples row = out.Row(y);
    for (size_t pair = 0; pair + 3 < row.size(); pair += 4) {
      if (row[pair] == -0.25 && row[pair + 2] == -0.125) ++points;
    }
  }
  EXPECT_GT(points, 0);
}

TEST(Scopes, PointsOnOnePixelKeepTheOrderOfTheRows) {
  // Lines of one level and a chroma of their own, over several blocks of rows: every opaque trace point takes the
  // chroma of the bottom line, which the pass down the picture plots last.
  constexpr int kLines = 300;
  const auto chroma_of = [](int y) { return (y - 150) / 512.0; };
  Frame source(OXELUID_CbYCrY_FLOAT, 64, kLines);
  source.Paint([&](int x, int y) { return Samples{x % 2 == 0 ? chroma_of(y) : -chroma_of(y), 0.5}; });
  Frame out = source.Blank();
  WaveformInfo info = InfoFor(source, 0);
  info.colorTrace = 1;
  info.opaque = 1;
  info.graticuleOpacity = 0;
  info.lumaOffset = 0, info.lumaRange = 1;
  ASSERT_EQ(ZarnVectorScope::Waveform(source, info, out), 0);
  int bottom = 0, others = 0;
  for (int y = 0; y < out.Height(); ++y) {
    const Samples row = out.Row(y);
    for (size_t pair = 0; pair + 3 < row.size(); pair += 4) {
      // Line 150's chroma, 0, is the blank canvas's too.
      for (int line = 0; line < kLines; ++line) {
        if (line != 150 && row[pair] == chroma_of(line) && row[pair + 2] == -chroma_of(line)) {
          ++(line == 0 ? bottom : others);
        }
      }
    }
  }
  EXPECT_GT(bottom, 0);
  EXPECT_EQ(others, 0);
}

TEST(Scopes, AVectorscopeOfOneColourPlotsOnePoint) {
  // Video-level red: R'' = 255, so Cb = -0.117 and Cr = 0.5 on the 8-bit integer weights of Rec. 709.
  Frame source = Frame::Solid(OXELUID_BGRA_RAW_32, 128, 64, {16, 16, 235, 255});
  Frame out = source.Blank();
  WaveformInfo info = InfoFor(source, 5);
  info.graticuleOpacity = 0;
  info.opaque = 1;
  info.dither = 0;
  info.aspectNum = 1;
  info.aspectDen = 1;
  ASSERT_EQ(ZarnVectorScope::Waveform(source, info, out), 0);
  // The plot: 62 high (1.1 of 57, which is 0.9 of 64), 62 / (4 / 3) / 2 + 0.5 = 23 wide, centred.
  const int height = 62, width = 23, left = (128 - width) / 2, top = (64 - height) / 2;
  const auto points = PixelsOf(out, 0, 255, 0);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].first, int(float(left) + (-0.117f + 0.5f) * float(width)));
  EXPECT_EQ(points[0].second, top);
}

TEST(Scopes, AVectorscopeBlendsItsTraceOncePerPoint) {
  // A frame of one colour puts every sample's point on one pixel: blended at 40 / 256 each time, each value that the
  // trace writes there is moved towards it once per sample, and the rest, the other luma of a 4:2:2 pair among them,
  // keeps the background. The opaque trace gives the colour of the values it writes.
  const struct {
    const _hmwUID* format;
    Samples colour;
  } cases[] = {{&OXELUID_CbYCrY_FLOAT, {0.1, 0.5, -0.2, 0.5}},
               {&OXELUID_CbYCrY_16, {150, 128, 100, 128}},
               {&OXELUID_RGBA_FLOAT, {0.8, 0.3, 0.2, 1}},
               {&OXELUID_BGRA_RAW_32, {40, 90, 200, 255}}};
  for (const auto& [format, colour] : cases) {
    SCOPED_TRACE(FormatName(*format));
    constexpr int kWidth = 64, kHeight = 32;
    const Frame source = Frame::Solid(*format, kWidth, kHeight, colour);
    const bool floats = *format == OXELUID_CbYCrY_FLOAT || *format == OXELUID_RGBA_FLOAT;
    const auto drawn = [&](int type, bool opaque) {
      WaveformInfo info = InfoFor(source, type);
      info.graticuleOpacity = 0;
      info.dither = 0;
      info.opaque = opaque;
      info.intensity = 40;
      if (floats) info.lumaOffset = 0, info.lumaRange = 1, info.chromaOffset = 0.5f, info.chromaRange = 1;
      if (floats) info.rgbOffset = 0, info.rgbRange = 1;
      Frame out = source.Blank();
      EXPECT_EQ(ZarnVectorScope::Waveform(source, info, out), 0);
      return out;
    };
    const Frame background = drawn(11, false), opaque = drawn(5, true), blended = drawn(5, false);
    // The luma waveform plots its points within the limits in the same trace colour: the values it writes in each
    // place of a pixel, Cb, either luma and Cr of a pair or the channels of RGB, are those the vectorscope writes.
    const Frame waveform = drawn(0, true);
    const bool pairs = source.SamplesPerPixel() == 2;
    const auto role_of = [&](size_t i) { return pairs && i % 4 == 3 ? 1 : int(i % 4); };
    std::vector<double> traced[4];
    for (int y = 0; y < kHeight; ++y) {
      const Samples before = background.Row(y), trace = waveform.Row(y);
      for (size_t i = 0; i < before.size(); ++i) {
        if (trace[i] != before[i]) traced[role_of(i)].push_back(trace[i]);
      }
    }
    // 40 / 250 of a step of 1 blends by 40 / 256.
    const float share = 40 * 0.00390625f;
    int moved = 0;
    for (int y = 0; y < kHeight; ++y) {
      const Samples before = background.Row(y), trace = opaque.Row(y), after = blended.Row(y);
      for (size_t i = 0; i < before.size(); ++i) {
        double expected = before[i];
        if (trace[i] != before[i]) {
          ++moved;
          const std::vector<double>& same = traced[role_of(i)];
          EXPECT_NE(std::find(same.begin(), same.end(), trace[i]), same.end()) << "sample " << i;
          float value = float(before[i]);
          for (int point = 0; point < kWidth * kHeight; ++point) {
            value = value + (float(trace[i]) - value) * share;
            if (!floats) value = float(int(value));
          }
          expected = value;
        }
        ASSERT_EQ(after[i], expected) << "line " << y << " sample " << i;
      }
    }
    // Luma and both chroma of the pair; of RGB only green, as the green trace over black leaves red and blue at 0.
    EXPECT_EQ(moved, pairs ? 3 : 1);
  }
}

TEST(Scopes, HistogramBarsReachTheTopForTheTallestBin) {
  Frame source = Frame::Solid(OXELUID_BGRA_RAW_32, 300, 40, {16, 125, 235, 255});
  Frame out = source.Blank();
  WaveformInfo info = InfoFor(source, 7);
  info.graticuleOpacity = 0;
  ASSERT_EQ(ZarnVectorScope::Waveform(source, info, out), 0);
  // Red is 235: bin 255 at the right of the red third; green 125, bin 127; blue 16, bin 0, which the first bar shows
  // on a plot wider than 256. A narrower plot would leave bins out.
  const auto red = PixelsOf(out, 0, 0, 255), green = PixelsOf(out, 0, 255, 0), blue = PixelsOf(out, 255, 0, 0);
  EXPECT_FALSE(red.empty());
  EXPECT_FALSE(green.empty());
  const int plot_top = (40 - 36) / 2;
  for (const auto* bars : {&red, &green, &blue}) {
    ASSERT_FALSE(bars->empty());
    const auto highest =
        std::min_element(bars->begin(), bars->end(), [](auto a, auto b) { return a.second < b.second; });
    EXPECT_EQ(highest->second, plot_top);
  }
  // Side by side, each channel in its third: three bars to a column.
  EXPECT_LT(red.back().first, green.front().first);
  EXPECT_LT(green.back().first, blue.front().first);
}

TEST(Scopes, DrawTheSamePixelsOnOneThreadAndOnMany) {
  const _hmwUID formats[] = {OXELUID_BGRA_RAW_32_VIDEO, OXELUID_CbYCrY_16, OXELUID_RGBA_FLOAT, OXELUID_CbYCrY_FLOAT};
  for (const _hmwUID& format : formats) {
    const Frame source = Frame::Noise(format, 512, 256);
    for (const int type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
      for (const int variant : {0, 1, 2}) {
        WaveformInfo info = InfoFor(source, type);
        info.colorTrace = variant == 1;
        info.opaque = variant == 2;
        info.intensity = 40;
        info.colStartPermille = 3;
        Frame serial = source.Blank(), parallel = source.Blank();
        s_oGlobalTBBManager.Enable(0);
        ASSERT_EQ(ZarnVectorScope::Waveform(source, info, serial), 0);
        s_oGlobalTBBManager.Enable(1);
        // The header says "Threads: in parallel".
        const int most = MostThreads([&] { ASSERT_EQ(ZarnVectorScope::Waveform(source, info, parallel), 0); });
        if (s_oGlobalTBBManager.GetMaxArenaConcurrency() >= 2) {
          EXPECT_GT(most, 1) << FormatName(format) << " type " << type;
        }
        EXPECT_TRUE(SamePixels(parallel, serial)) << FormatName(format) << " type " << type << " " << variant;
      }
    }
  }
}

TEST(Scopes, TheLumaWaveformAndTheParadeGiveTheScalarPointsFourAtATime) {
  // The luma waveform of 8-bit RGB and the RGB parade of 8-bit RGB and 4:2:2, at widths either side of four slots,
  // steps of one and three columns from the edge or within it, both matrices, with and without dither, and limits that
  // many samples pass, blended lightly so that any point out of place or order shows. Rows of 600 slots walk past the
  // end of the random table within the row, the fifth row's groups of four meeting it at each of its last entries.
  const struct {
    int type;
    const _hmwUID* format;
  } cases[] = {{0, &OXELUID_BGRA_RAW_32_VIDEO},
               {0, &OXELUID_BGRA_RAW_32},
               {6, &OXELUID_BGRA_RAW_32_VIDEO},
               {6, &OXELUID_CbYCrY_16},
               {6, &OXELUID_CbYCrY709A_24}};
  for (const auto& [type, format] : cases) {
    for (const int odd_or_even : {2, 3, 4, 5, 7, 8, 9, 63, 65, 131, 600}) {
      // 4:2:2 frames are whole pairs wide.
      const int width = *format == OXELUID_CbYCrY_16 || *format == OXELUID_CbYCrY709A_24 ? odd_or_even + odd_or_even % 2
                                                                                         : odd_or_even;
      const Frame source = Frame::Noise(*format, width, 6, uint32_t(width));
      for (const int variant : {0, 1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << FormatName(*format) << " width " << width << " variant " << variant);
        WaveformInfo info = InfoFor(source, type);
        info.intensity = 40;
        info.rec709 = variant % 2 == 0;
        info.dither = variant != 1;
        info.colStep = variant < 2 ? 1 : 3;
        info.colStartPermille = variant == 3 ? 300 : 0;
        info.lumaHighPercent = 60, info.lumaLowPercent = 20;
        info.redMax = 200, info.greenMin = 60, info.blueMax = 150, info.blueMin = 40;
        const auto drawn = [&](Path::Kind kind) {
          const Path path(kind);
          Frame out = source.Blank();
          EXPECT_EQ(ZarnVectorScope::Waveform(source, info, out), 0);
          return out;
        };
        EXPECT_TRUE(SameBytes(drawn(Path::kSse2), drawn(Path::kScalar)));
      }
    }
  }
}

TEST(Scopes, TheLumaWaveformOfRgbGivesTheScalarPointsFourAtATimeOnAnotherUnit) {
  // A renderer on a unit other than 255 takes the thousandths by two divisions.
  constexpr int kWidth = 37, kHeight = 9;
  std::vector<uint8_t> source(size_t(kWidth) * kHeight * 4);
  std::mt19937 random(5);
  for (uint8_t& value : source) value = uint8_t(random());
  const auto drawn = [&](Path::Kind kind) {
    const Path path(kind);
    tqvWaveform<uint8_t> scope(kWidth, kHeight, 4);
    scope.SetColorSpace(tqvColorspaceRGB);
    scope.SetComponentType(tqvComponentRec601);
    scope.SetUnit(200);
    scope.m_type = 0;
    scope.m_lumaHigh = 0.6f, scope.m_lumaLow = 0.3f;
    scope.m_plotWidth = kWidth, scope.m_plotHeight = kHeight;
    scope.m_traceColor.SetRGB(180, 120, 60);
    scope.m_lumaLimitColor.SetRGB(40, 90, 200);
    std::vector<uint8_t> destination(source.size());
    scope.Process(source.data(), destination.data(), kWidth, kHeight);
    return destination;
  };
  const std::vector<uint8_t> scalar = drawn(Path::kScalar);
  EXPECT_GT(std::count_if(scalar.begin(), scalar.end(), [](uint8_t value) { return value != 0; }), 200);
  EXPECT_EQ(drawn(Path::kSse2), scalar);
}

TEST(Scopes, TheLumaWaveformOfRgbGivesTheScalarPointsFourAtATimeOnItsLimits) {
  // Rows of one grey each, every grey once, so that levels fall on the limits themselves: a point on a limit is inside.
  Frame source(OXELUID_BGRA_RAW_32_VIDEO, 9, 256);
  const size_t line = size_t(source.Width() * source.SamplesPerPixel());
  for (int grey = 0; grey < 256; ++grey) source.SetRow(grey, Samples::Repeated(grey, line));
  for (const int percent : {0, 50, 60, 100}) {
    SCOPED_TRACE(testing::Message() << "limits at " << percent << " percent");
    WaveformInfo info = InfoFor(source, 0);
    info.lumaHighPercent = percent, info.lumaLowPercent = percent;
    const auto drawn = [&](Path::Kind kind) {
      const Path path(kind);
      Frame out = source.Blank();
      EXPECT_EQ(ZarnVectorScope::Waveform(source, info, out), 0);
      return out;
    };
    EXPECT_TRUE(SameBytes(drawn(Path::kSse2), drawn(Path::kScalar)));
  }
}

TEST(Scopes, TheParadeOfRgbGivesTheScalarPointsFourAtATimeOnLevelsThatMakeNoNumber) {
  // An RGB range of 0 makes the sample at the offset 0 times infinity, and an offset that is not a number makes every
  // sample so: the channel of such a sample stands at the unit, as the scalar branch holds it.
  const Frame source = Frame::Noise(OXELUID_BGRA_RAW_32_VIDEO, 33, 6, 7);
  const struct {
    float offset, range;
  } levels[] = {
      {0, 0}, {16, 0}, {std::numeric_limits<float>::quiet_NaN(), 219}, {16, std::numeric_limits<float>::infinity()}};
  for (const auto& [offset, range] : levels) {
    SCOPED_TRACE(testing::Message() << "offset " << offset << " range " << range);
    WaveformInfo info = InfoFor(source, 6);
    info.rgbOffset = offset, info.rgbRange = range;
    info.redMax = 200, info.greenMin = 60;
    const auto drawn = [&](Path::Kind kind) {
      const Path path(kind);
      Frame out = source.Blank();
      EXPECT_EQ(ZarnVectorScope::Waveform(source, info, out), 0);
      return out;
    };
    EXPECT_TRUE(SameBytes(drawn(Path::kSse2), drawn(Path::kScalar)));
  }
}

TEST(Scopes, EmptySlotsLeaveTheBackground) {
  const Frame source = Frame::Noise(OXELUID_CbYCrY709A_24, 64, 32);
  Frame out = source.Blank();
  WaveformInfo info = InfoFor(source, 0);
  info.quad = 1;
  for (int slot = 1; slot <= 4; ++slot) info.types[slot] = 11;
  ASSERT_EQ(ZarnVectorScope::Waveform(source, info, out), 0);
  Frame black = source.Blank();
  black.Fill({128, 16, 128, 16, 255});
  EXPECT_TRUE(SamePixels(out, black));

  info.showSource = 1;
  ASSERT_EQ(ZarnVectorScope::Waveform(source, info, out), 0);
  EXPECT_TRUE(SamePixels(out, source));
}

TEST(Scopes, TracesLeaveTheAlphaOfTheBackground) {
  const Frame source = Frame::Noise(OXELUID_BGRA_RAW_32, 64, 32);
  Frame out = source.Blank();
  WaveformInfo info = InfoFor(source, 0);
  info.quad = 1;
  const int types[4] = {0, 5, 6, 7};
  std::copy_n(types, 4, info.types + 1);
  for (const int show : {0, 1}) {
    info.showSource = show;
    ASSERT_EQ(ZarnVectorScope::Waveform(source, info, out), 0);
    for (int y = 0; y < out.Height(); ++y) {
      for (int x = 0; x < out.Width(); ++x) {
        ASSERT_EQ(out.Pixel(x, y)[3], show ? source.Pixel(x, y)[3] : 255.0) << show << " at " << x << ", " << y;
      }
    }
  }
}

/// A renderer that a host sets up itself, over a source of noise and a destination of a pattern, each on exactly its
/// memory: 8-bit or float pixels of `channels` values, or 4:2:2 pairs.
template <class T>
struct DirectScope {
  DirectScope(int width, int height, int channels, bool pairs = false)
      : width(width), height(height), scope(width, height, pairs ? 2 : channels) {
    const T unit = std::is_floating_point_v<T> ? T(1) : T(255);
    const size_t values = size_t(width) * size_t(height) * size_t(pairs ? 2 : channels);
    std::mt19937 random(uint32_t(width * 131 + height));
    source.resize(values);
    for (T& value : source) value = T(float(random() % 256) / 255 * float(unit));
    destination.resize(values);
    for (size_t i = 0; i < values; ++i) destination[i] = T(float(i % 7) / 7 * float(unit));
    scope.SetUnit(unit);
    scope.SetColorSpace(pairs ? tqvColorspaceYCbCr : tqvColorspaceRGB);
    scope.m_traceColor.SetRGB(unit, unit, unit);
    scope.m_graticuleColor.SetRGB(unit, T(0), T(0));
    scope.m_plotWidth = width, scope.m_plotHeight = height;
    if (std::is_floating_point_v<T>) {
      scope.m_lumaOffset = 0, scope.m_lumaRange = 1, scope.m_chromaOffset = 0.5f, scope.m_chromaRange = 1;
      scope.m_rgbOffset = 0, scope.m_rgbRange = 1;
    }
  }
  /// What Process draws over the destination, from `from` (the source by default).
  std::vector<T> Drawn(const T* from) {
    std::vector<T> out = destination;
    scope.Process(const_cast<T*>(from), out.data(), width, height);
    return out;
  }
  std::vector<T> Drawn() { return Drawn(source.data()); }

  int width, height;
  tqvWaveform<T> scope;
  std::vector<T> source, destination;
};

template <class T>
void StepsBelowOneDrawNothing() {
  // Every type of either kernel, a type of none and the picture without a plot, which cannot set its own steps; the
  // source is copied first, so that drawing nothing shows that too. The last rows read upwards from past the frame.
  const struct {
    int type, column_step, row_step, first_row;
  } cases[] = {{0, 1, 0, 0},  {0, 0, 1, 0},  {1, 1, -1, 0},  {4, -3, 2, 0},  {5, 1, 0, 0},
               {5, 0, 1, 0},  {6, -2, 1, 0}, {7, 1, 0, 0},   {8, 0, 0, 0},   {9, -1, 1, 0},
               {13, 0, 1, 0}, {10, 0, 0, 0}, {5, 1, -1, 40}, {7, 2, -3, 90}, {0, 1, -1, 40}};
  for (const auto& [type, column_step, row_step, first_row] : cases) {
    SCOPED_TRACE(testing::Message() << "type " << type << " steps " << column_step << ", " << row_step);
    DirectScope<T> direct(37, 24, 4);
    direct.scope.m_type = type;
    direct.scope.m_copySource = 1;
    direct.scope.m_colStep = column_step, direct.scope.m_rowStep = row_step;
    direct.scope.m_rowStart = first_row;
    if (type == 10) direct.scope.m_plotWidth = 0;
    EXPECT_EQ(direct.Drawn(), direct.destination);
  }
  // The picture with a plot sets its own steps, whatever they were.
  DirectScope<T> picture(37, 24, 4);
  picture.scope.m_type = 10;
  const std::vector<T> drawn = picture.Drawn();
  EXPECT_NE(drawn, picture.destination);
  picture.scope.m_colStep = 0, picture.scope.m_rowStep = -5;
  EXPECT_EQ(picture.Drawn(), drawn);
}

TEST(Scopes, ARendererWithAStepBelowOneDrawsNothing) {
  StepsBelowOneDrawNothing<uint8_t>();
  StepsBelowOneDrawNothing<float>();
}

template <class T>
void SamplesOutsideTheSourceDrawNothing() {
  // Each renderer would read a value before or past its source: a first row before it, a first column a row before
  // it, an index past the last pixel, a grey pixel read for three values, a 4:2:2 region of an odd number of pixels,
  // whose last pair reaches past it, and a missing source.
  const struct {
    const char* what;
    int channels;
    bool pairs;
    int width, height;
    std::function<void(tqvWaveform<T>&)> set;
    bool draws;
  } cases[] = {
      {"first row -1", 4, false, 37, 24, [](tqvWaveform<T>& s) { s.m_rowStart = -1; }, false},
      {"first row at the end of int", 4, false, 37, 24, [](tqvWaveform<T>& s) { s.m_rowStart = INT32_MIN; }, false},
      {"first column a row before", 4, false, 37, 24, [](tqvWaveform<T>& s) { s.m_colStart = -40; }, false},
      {"blue past the pixel", 4, false, 37, 24, [](tqvWaveform<T>& s) { s.m_rgbIndex[2] = 4; }, false},
      {"red before the pixel", 4, false, 37, 24, [](tqvWaveform<T>& s) { s.m_rgbIndex[0] = -1; }, false},
      {"grey read for three", 1, false, 37, 24, [](tqvWaveform<T>&) {}, false},
      {"an odd 4:2:2 region", 2, true, 37, 23, [](tqvWaveform<T>&) {}, false},
      {"Cr past the pair", 2, true, 38, 24, [](tqvWaveform<T>& s) { s.m_yuvIndex[3] = 4; }, false},
      // Reads that stay inside the source draw as they did: the end of the row before, and grey pixels whose
      // last three values are those of the last two columns read.
      {"first column in the row before", 4, false, 37, 24,
       [](tqvWaveform<T>& s) { s.m_rowStart = 1, s.m_colStart = -3; }, true},
      {"grey short of the end", 1, false, 37, 24, [](tqvWaveform<T>& s) { s.m_colCount = 35; }, true},
  };
  for (const auto& c : cases) {
    for (const int type : {0, 5, 6, 7, 10}) {
      SCOPED_TRACE(testing::Message() << c.what << ", type " << type);
      DirectScope<T> direct(c.width, c.height, c.channels, c.pairs);
      direct.scope.m_type = type;
      direct.scope.m_copySource = 1;
      c.set(direct.scope);
      const std::vector<T> drawn = direct.Drawn();
      if (c.draws) {
        EXPECT_NE(drawn, direct.destination);
      } else {
        EXPECT_EQ(drawn, direct.destination);
      }
    }
  }
  DirectScope<T> missing(37, 24, 4);
  EXPECT_EQ(missing.Drawn(nullptr), missing.destination);
  // A region of no pixels has no sample to read nor copy: the graticule is drawn as ever.
  DirectScope<T> empty(37, 24, 4);
  empty.scope.m_copySource = 1;
  std::vector<T> out = empty.destination;
  empty.scope.Process(empty.source.data(), out.data(), -3, 24);
  EXPECT_NE(out, empty.destination);
}

TEST(Scopes, ARendererDrawsNothingWhereASampleWouldLieOutsideTheSource) {
  SamplesOutsideTheSourceDrawNothing<uint8_t>();
  SamplesOutsideTheSourceDrawNothing<float>();
}

template <class T>
void CanvasOffsetsOutsideThePixelCopyNothing() {
  // The index tables are the canvas's offsets too. Here every sample that the kernels read lies in the source, but the
  // canvas cannot draw: the source is not copied either, for a type of none as for the others.
  const struct {
    const char* what;
    bool pairs;
    std::function<void(tqvWaveform<T>&)> set;
  } cases[] = {
      {"blue in the next pixel", false, [](tqvWaveform<T>& s) { s.m_rgbIndex[2] = 4, s.m_colCount = 30; }},
      {"green at the end of the pixel before", false,
       [](tqvWaveform<T>& s) { s.m_rgbIndex[1] = -1, s.m_rowStart = 1; }},
      {"an odd luma past the pair, which no kernel reads", true, [](tqvWaveform<T>& s) { s.m_yuvIndex[1] = 4; }},
  };
  for (const auto& c : cases) {
    for (const int type : {0, 5, 7, 10, 13}) {
      SCOPED_TRACE(testing::Message() << c.what << ", type " << type);
      DirectScope<T> direct(38, 24, 4, c.pairs);
      direct.scope.m_type = type;
      direct.scope.m_copySource = 1;
      EXPECT_NE(direct.Drawn(), direct.destination);
      c.set(direct.scope);
      EXPECT_EQ(direct.Drawn(), direct.destination);
    }
  }
}

TEST(Scopes, ARendererWhoseCanvasCannotDrawCopiesNothing) {
  CanvasOffsetsOutsideThePixelCopyNothing<uint8_t>();
  CanvasOffsetsOutsideThePixelCopyNothing<float>();
}

TEST(Scopes, APlotPastTheEndOfIntDrawsNothingOnTheCanvas) {
  // Its labels and ticks lie past the end of int too, where they once came round to the canvas's left edge. (The
  // vectorscope places its target names in floating point, and takes a place past int as the processor converts it.)
  for (const int type : {0, 1, 2, 3, 4, 6, 7, 8, 9}) {
    for (const bool across : {true, false}) {
      SCOPED_TRACE(testing::Message() << "type " << type << (across ? " across" : " down"));
      DirectScope<uint8_t> direct(64, 40, 4);
      direct.scope.m_type = type;
      direct.scope.m_center = 0;
      (across ? direct.scope.m_plotLeft : direct.scope.m_plotTop) = INT32_MAX - 20;
      EXPECT_EQ(direct.Drawn(), direct.destination);
    }
  }
}

TEST(Scopes, AGraticuleOnAFieldCanvasOfMoreLinesThanIntLiesWhereItsPlotPutsIt) {
  // A grey field canvas of 2^30 + 8 rows, reserved and never filled but for the pages drawn on, with a plot from line
  // 2^31 - 24 that ends past line 2^31 - 1: its strokes and labels there once went to the nearest int, line 2^31 - 1.
  // They must lie as on a small canvas whose plot is 2^30 - 16 rows higher.
  constexpr int kWidth = 48, kRows = (1 << 30) + 8;
  constexpr size_t kBytes = size_t{kWidth} * kRows;
  void* const memory =
      mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // A machine that cannot reserve that much address space has nothing to show here.
  if (memory == MAP_FAILED) GTEST_SKIP() << "48 GB of address space could not be reserved";
  auto* const far_values = static_cast<uint8_t*>(memory);
  constexpr int kSmallRows = 64, kSmallTop = 8, kFarTop = INT32_MAX - 23;
  constexpr int64_t kRowsBetween = (int64_t{kFarTop} - kSmallTop) / 2, kComparedRows = kRows - kRowsBetween;
  static_assert(kRows - 8 == int64_t{1} << 30);
  const struct {
    const char* what;
    int type, left, width, height;
    bool stacked;
  } cases[] = {
      // The histograms' graticule is placed in integers alone, so all of it moves with the plot: the stacked one's
      // second row, and the ticks below it, from line 2^31 + 6, and the frame's bottom stroke, which was placed in 64
      // bits before.
      {"histograms", 7, 2, 40, 45, false},
      {"stacked histograms", 7, 2, 40, 45, true},
      // The HDR scale's rows, worked out in single precision, lie off the far canvas, as the processor converts a
      // place past int, so only its unit label, left of the plot, is compared with the same label drawn alone.
      {"the HDR scale's unit label", 2, 44, 2, 10, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> small_values(size_t{kWidth} * kSmallRows);
    const auto scope_on = [&](uint8_t* values, int rows, int top) {
      auto scope = std::make_unique<tqvWaveform<uint8_t>>(kWidth, rows, 1);
      scope->m_image.m_pData = values;
      scope->m_image.SetInterlaceType(tqvFirstField);
      scope->m_graticuleColor.m_R = scope->m_graticuleColor.m_G = scope->m_graticuleColor.m_B = 90;
      scope->m_type = c.type;
      scope->m_stacked = c.stacked;
      scope->m_plotLeft = c.left, scope->m_plotWidth = c.width, scope->m_plotTop = top, scope->m_plotHeight = c.height;
      return scope;
    };
    scope_on(far_values, kRows, kFarTop)->DrawForm();
    const auto small = scope_on(small_values.data(), kSmallRows, kSmallTop);
    if (c.type == 7) {
      small->DrawForm();
    } else {
      tqvImage<uint8_t>& canvas = small->m_image;
      canvas.m_oColor.SetColor(small->m_graticuleColor);
      canvas.DrawString(0, kSmallTop + c.height + canvas.TextHeight(), "Nits");
    }
    EXPECT_FALSE(std::all_of(small_values.begin(), small_values.end(), [](int v) { return v == 0; }));
    const int columns = c.type == 7 ? kWidth : c.left;
    for (int64_t row = kRowsBetween - 16; row < kRows; ++row) {
      for (int x = 0; x < columns; ++x) {
        const int64_t small_row = row - kRowsBetween;
        const int expected = small_row >= 0 ? small_values[size_t(small_row) * kWidth + x] : 0;
        ASSERT_EQ(far_values[size_t(row) * kWidth + x], expected) << "row " << row << ", column " << x;
      }
    }
    // The rows compared hold lines past the end of int, from row 2^30, that the plot draws on.
    EXPECT_TRUE(std::any_of(small_values.begin() + (kRows - 8 - kRowsBetween) * kWidth,
                            small_values.begin() + kComparedRows * kWidth, [](int v) { return v != 0; }));
    std::fill(far_values + (kRowsBetween - 16) * kWidth, far_values + kBytes, 0);
  }
  munmap(memory, kBytes);
}

TEST(Scopes, ACanvasOfManyLinesToARowHoldsItsPointsByRow) {
  // A canvas row step that only a host sets, kept by an interlace type outside the table. Its points were kept in bands
  // of eight lines: 2^20 lines to a row took 250 MB for 40 rows, 2^24 took 4 GB, and a row of three lines fell in two
  // bands, so that two threads plotted onto its pixels.
  for (const int row_step : {1 << 20, 3}) {
    SCOPED_TRACE(row_step);
    DirectScope<uint8_t> direct(64, 40, 4);
    direct.scope.m_type = 0;
    direct.scope.m_interlaceType = 7;
    direct.scope.m_image.m_nRowStep = row_step;
    direct.scope.m_intensity = 0.2f;
    static_cast<void>(PeakMemorySinceLastAsked());
    const int64_t before = PeakMemorySinceLastAsked();
    s_oGlobalTBBManager.Enable(0);
    const std::vector<uint8_t> serial = direct.Drawn();
    s_oGlobalTBBManager.Enable(1);
    const std::vector<uint8_t> parallel = direct.Drawn();
    EXPECT_LT(PeakMemorySinceLastAsked() - before, 32 * 1024);
    EXPECT_NE(serial, direct.destination);
    EXPECT_EQ(parallel, serial);
  }
}

TEST(Scopes, RendererBasics) {
  tqvWaveform<unsigned char> scope(4, 4, 4);
  EXPECT_EQ(scope.GetRandom(0), scope.GetRandom(1021));
  EXPECT_EQ(scope.GetRandom(1020), 0.643364f);
  EXPECT_EQ(scope.GetRandom(-1), 0.643364f);
  EXPECT_EQ(scope.GetRandom(0), 0.024688f);
  for (int i = -1; i < 1030; ++i) {
    const float value = scope.GetRandom(i);
    ASSERT_TRUE(value >= 0 && value < 1);
  }
}

}  // namespace
}  // namespace jxtest

namespace jxtest {
namespace {

TEST(Scopes, SurviveRandomRecords) {
  const _hmwUID formats[] = {OXELUID_BGRA_RAW_32, OXELUID_CbYCrYA_24, OXELUID_RGBA_FLOAT, OXELUID_CbYCrY709_FLOAT};
  std::mt19937 random(7);
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int trial = 0; trial < 400; ++trial) {
    const _hmwUID& format = formats[pick(0, 3)];
    const int width = 2 * pick(1, 24), height = pick(1, 30);
    const Frame source = Frame::Noise(format, width, height, uint32_t(trial), NoiseRange::kWide);
    Frame out = source.Blank();
    WaveformInfo info = InfoFor(source, pick(-2, 13));
    info.width = pick(0, 2) ? width : pick(-1, width + 2);
    info.height = pick(0, 2) ? height : pick(-1, height + 2);
    info.originY = pick(0, 4) ? 0 : pick(-1, 2);
    info.quad = pick(0, 1);
    for (int& type : info.types) type = pick(-2, 13);
    info.intensity = pick(-300, 3000);
    info.colStep = pick(0, 7);
    info.rowStep = pick(0, 7);
    info.colStartPermille = pick(-50, 1200);
    info.rowStartPermille = pick(-50, 1200);
    info.colCountPermille = pick(-1200, 1200);
    info.rowCountPermille = pick(-1200, 1200);
    info.useRowWindow = pick(0, 1);
    info.colorTrace = pick(0, 1);
    info.opaque = pick(0, 1);
    info.stacked = pick(0, 1);
    info.dimColors = pick(0, 1);
    info.setup = pick(0, 1);
    info.videoStandard = pick(-1, 4);
    info.upperField = uint8_t(pick(0, 1));
    info.aspectNum = pick(-5, 100000);
    info.aspectDen = pick(-3, 3);
    info.displayAspect = pick(0, 3) - 1.0;
    info.dither = uint8_t(pick(0, 1));
    info.tenBitLabels = uint8_t(pick(0, 1));
    info.graticuleOpacity = pick(-50, 200);
    info.lumaRange = float(pick(-1, 300));
    info.chromaRange = float(pick(0, 300));
    info.rgbRange = float(pick(0, 300));
    info.showSource = pick(0, 1);
    if (pick(0, 5) == 0) info.rgbIndex[pick(0, 3)] = int8_t(pick(-2, 5));
    const int result = ZarnVectorScope::Waveform(source, info, out);
    ASSERT_TRUE(result == 0 || result == oxelResultInvalidArgument) << trial << ": " << result;
    ASSERT_TRUE(out.PaddingIsIntact()) << trial;
  }
}

}  // namespace
}  // namespace jxtest
