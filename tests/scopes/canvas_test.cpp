#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "jx/scopes/scope_canvas.h"
#include "support/processor_time.h"

namespace jxtest {
namespace {

/// A surface over a buffer of its own, with a margin after it that nothing may touch.
template <class T>
struct Surface {
  static constexpr int kMargin = 64;

  Surface(int width, int height, int channels, tqvColorspace space = tqvColorspaceRGB)
      : values(width * height * (space == tqvColorspaceYCbCr ? 2 : channels) + kMargin, T(0)) {
    image.m_nWidth = width;
    image.m_nHeight = height;
    image.m_nChannels = channels;
    image.m_eColorspace = space;
    image.m_pData = values.data();
    image.m_oColor.m_eColorspace = space;
    image.m_oColor.m_R = image.m_oColor.m_G = image.m_oColor.m_B = T(200);
    image.m_oColor.m_Y = T(200);
    image.m_oColor.m_Cb = T(100);
    image.m_oColor.m_Cr = T(50);
  }

  int PixelValues() const { return image.m_eColorspace == tqvColorspaceYCbCr ? 2 : image.m_nChannels; }
  T& At(int x, int row, int value = 0) { return values[(row * image.m_nWidth + x) * PixelValues() + value]; }
  /// The (column, row) of every pixel whose first value is not 0.
  std::set<std::pair<int, int>> Inked() {
    std::set<std::pair<int, int>> inked;
    for (int row = 0; row < image.m_nHeight; ++row) {
      for (int x = 0; x < image.m_nWidth; ++x) {
        if (At(x, row) != 0) inked.insert({x, row});
      }
    }
    return inked;
  }
  bool MarginIsClean() const {
    for (size_t i = values.size() - kMargin; i < values.size(); ++i) {
      if (values[i] != 0) return false;
    }
    return true;
  }

  std::vector<T> values;
  tqvImage<T> image;
};

using Points = std::set<std::pair<int, int>>;

Points operator|(Points a, const Points& b) {
  a.insert(b.begin(), b.end());
  return a;
}

Points Box(int x0, int x1, int y0, int y1) {
  Points points;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) points.insert({x, y});
  }
  return points;
}

TEST(ScopeCanvas, StartsBlackOnUnit255) {
  tqvImage<float> image;
  EXPECT_EQ(image.m_oColor.m_Unit, 255.0f);
  EXPECT_EQ(image.m_oColor.m_G, 0.0f);
  EXPECT_EQ(image.m_nPenWidth, 1);
  EXPECT_EQ(image.m_nOffsetCb, 1);
  EXPECT_EQ(image.GetInterlaceType(), tqvProgressive);
}

TEST(ScopeCanvas, SpansClipAndCoverTheSameColumnsInEveryRow) {
  Surface<unsigned char> surface(20, 10, 4);
  surface.image.FillRect(-5, -3, 10, 6);
  EXPECT_EQ(surface.Inked(), Box(0, 4, 0, 2));
  EXPECT_EQ(surface.At(0, 0, 3), 0);  // The fourth value is never written.

  Surface<unsigned char> right(20, 10, 4);
  right.image.FillRect(15, 0, 10, 3);
  EXPECT_EQ(right.Inked(), Box(15, 19, 0, 2));
  right.image.FillRect(0, 9, 100, 100);
  right.image.FillRect(0, -100, 20, 50);
  EXPECT_TRUE(right.MarginIsClean());
}

TEST(ScopeCanvas, PairSpansStartOnTheEvenColumn) {
  Surface<unsigned char> surface(8, 2, 2, tqvColorspaceYCbCr);
  surface.image.DrawHLine(3, 0, 4);
  EXPECT_EQ(surface.Inked(), Box(2, 5, 0, 0));
  EXPECT_EQ(surface.At(2, 0, 1), 100);  // Cb
  EXPECT_EQ(surface.At(3, 0, 1), 50);   // Cr
  surface.image.DrawHLine(3, 1, 1);
  EXPECT_EQ(surface.Inked(), Box(2, 5, 0, 0) | Box(2, 3, 1, 1));

  // A width whose last column has no pair of its own stays within its rows.
  Surface<unsigned char> odd(5, 1, 2, tqvColorspaceYCbCr);
  odd.image.FillRect(0, 0, 5, 1);
  odd.image.SetPixel(4, 0, odd.image.m_oColor);
  EXPECT_EQ(odd.At(4, 0), 0);
  EXPECT_TRUE(odd.MarginIsClean());
}

TEST(ScopeCanvas, FieldSurfacesDrawOnlySpansThatHoldAnOddLine) {
  Surface<unsigned char> surface(10, 4, 1);
  surface.image.SetInterlaceType(tqvFirstField);
  surface.image.FillRect(0, 4, 10, 1);
  EXPECT_TRUE(surface.Inked().empty());
  surface.image.FillRect(0, 5, 10, 1);
  EXPECT_EQ(surface.Inked(), Box(0, 9, 2, 2));

  Surface<unsigned char> pen(10, 4, 1);
  pen.image.SetInterlaceType(tqvFirstField);
  pen.image.m_nPenHeight = 2;
  pen.image.DrawHLine(0, 4, 10);
  EXPECT_EQ(pen.Inked(), Box(0, 9, 2, 2));
  pen.image.SetPixel(3, 7, tqvColor<unsigned char>(0, 9, 0, 255));
  EXPECT_EQ(pen.At(3, 3), 9);

  pen.image.SetInterlaceType(tqvInterlaceType(5));
  EXPECT_EQ(pen.image.GetInterlaceType(), 5);
  EXPECT_EQ(pen.image.m_nRowStep, 2);
}

TEST(ScopeCanvas, RectanglesBlendTheirCornersTwice) {
  Surface<unsigned char> surface(10, 10, 4);
  surface.image.DrawRect(2, 2, 5, 4);
  EXPECT_EQ(surface.Inked(), Box(2, 6, 2, 2) | Box(2, 6, 5, 5) | Box(2, 2, 2, 5) | Box(6, 6, 2, 5));

  Surface<unsigned char> half(10, 10, 4);
  half.image.m_dfOpacity = 0.5;
  half.image.DrawRect(2, 2, 5, 4);
  EXPECT_EQ(half.At(4, 2), 100);
  EXPECT_EQ(half.At(2, 2), 150);  // 100, then 100 + 50
  EXPECT_EQ(half.At(6, 5), 150);
}

TEST(ScopeCanvas, RampsEndAStepShortOfTheBottomColour) {
  for (const int height : {100, 256}) {
    Surface<unsigned char> surface(4, 300, 4);
    const tqvColor<unsigned char> black(0, 0, 0, 255), white(255, 255, 255, 255);
    surface.image.FillRectVRamp(0, 0, 4, height, black, white);
    if (height == 100) {
      EXPECT_EQ(surface.At(0, 0), 1);
      EXPECT_EQ(surface.At(0, 50), 129);
      EXPECT_EQ(surface.At(0, 99), 254);
      EXPECT_EQ(surface.At(0, 100), 0);
    } else {
      for (int line = 0; line < 256; ++line) ASSERT_EQ(surface.At(1, line), 255 * line / 256) << line;
      EXPECT_EQ(surface.At(1, 256), 254);
    }
    EXPECT_EQ(surface.image.m_oColor.m_R, 200);
  }

  Surface<float> floats(1, 256, 4);
  floats.image.FillRectVRamp(0, 0, 1, 256, tqvColor<float>(0, 0, 0, 1), tqvColor<float>(1, 1, 1, 1));
  EXPECT_EQ(floats.At(0, 128), 0.5f);
}

TEST(ScopeCanvas, SinglePixels) {
  Surface<unsigned char> pairs(8, 1, 2, tqvColorspaceYCbCr);
  tqvColor<unsigned char> color;
  color.m_Y = 77;
  color.m_Cb = 88;
  color.m_Cr = 99;
  pairs.image.SetPixel(5, 0, color);
  EXPECT_EQ(pairs.values[8 + 2], 77);  // the odd luma of the pair of columns 4 and 5
  EXPECT_EQ(pairs.values[8 + 0], 0);
  EXPECT_EQ(pairs.values[8 + 1], 88);
  EXPECT_EQ(pairs.values[8 + 3], 99);
  tqvColor<unsigned char> read;
  pairs.image.GetPixel(5, 0, &read);
  EXPECT_EQ(read.m_Y, 77);
  EXPECT_EQ(read.m_Cr, 99);
  read.m_Y = 5;
  pairs.image.GetPixel(8, 0, &read);
  pairs.image.GetPixel(0, -1, &read);
  EXPECT_EQ(read.m_Y, 5);

  Surface<unsigned char> rgba(4, 1, 4);
  const tqvColor<unsigned char> target(250, 130, 10, 255);
  rgba.image.SetPixel(0, 0, target);
  rgba.image.BlendPixel(1, 0, target, 256);
  rgba.image.BlendPixel(2, 0, target, 0);
  rgba.image.BlendPixel(3, 0, target, 128);
  EXPECT_EQ(std::vector<int>(rgba.values.begin(), rgba.values.begin() + 16),
            std::vector<int>({250, 130, 10, 0, 250, 130, 10, 0, 0, 0, 0, 0, 125, 65, 5, 0}));

  // Grey pixels take green, and blend it in integers.
  Surface<unsigned char> grey(2, 1, 3);
  grey.image.SetPixel(0, 0, target);
  grey.At(1, 0) = 255;
  grey.image.BlendPixel(1, 0, target, 100);  // 255 + (130 - 255) * 100 / 256, truncated towards zero
  EXPECT_EQ(std::vector<int>(grey.values.begin(), grey.values.begin() + 4), std::vector<int>({130, 130, 130, 207}));
}

TEST(ScopeCanvas, OffsetsOutsideThePixelDrawNothing) {
  // Offsets that reach into the next pixel, past the buffer at its last, or before it: no way of drawing touches the
  // buffer or what follows it, and reading a pixel leaves the colour as it was. The same surface with its offsets
  // inside the pixel draws.
  const struct {
    const char* what;
    int channels;
    tqvColorspace space;
    std::function<void(tqvImage<unsigned char>&)> set;
  } cases[] = {
      {"red past a pixel of 4", 4, tqvColorspaceRGB, [](tqvImage<unsigned char>& image) { image.m_nOffsetR = 4; }},
      {"blue past a pixel of 3", 3, tqvColorspaceRGB, [](tqvImage<unsigned char>& image) { image.m_nOffsetB = 3; }},
      {"green before the pixel", 4, tqvColorspaceRGB, [](tqvImage<unsigned char>& image) { image.m_nOffsetG = -1; }},
      {"odd luma past the pair", 2, tqvColorspaceYCbCr, [](tqvImage<unsigned char>& image) { image.m_nOffsetY1 = 4; }},
      {"Cr before the pair", 2, tqvColorspaceYCbCr, [](tqvImage<unsigned char>& image) { image.m_nOffsetCr = -2; }},
  };
  for (const auto& c : cases) {
    for (const bool outside : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (outside ? "" : ", inside"));
      Surface<unsigned char> surface(6, 4, c.channels, c.space);
      if (outside) c.set(surface.image);
      tqvImage<unsigned char>& image = surface.image;
      image.FillRect(0, 0, 6, 4);
      image.DrawRect(0, 0, 6, 4);
      image.DrawLine(0, 0, 5, 3);
      image.FillOval(0, 0, 6, 4);
      image.DrawString(0, 14, "##");
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
          image.SetPixel(x, y, image.m_oColor);
          image.BlendPixel(x, y, image.m_oColor, 128);
        }
      }
      const bool untouched = std::all_of(surface.values.begin(), surface.values.end(), [](int v) { return v == 0; });
      EXPECT_EQ(untouched, outside);
      EXPECT_TRUE(surface.MarginIsClean());
      tqvColor<unsigned char> read(7, 7, 7, 255);
      read.m_Y = read.m_Cb = read.m_Cr = 7;
      image.GetPixel(5, 3, &read);
      if (outside) {
        EXPECT_TRUE(read.m_R == 7 && read.m_G == 7 && read.m_B == 7 && read.m_Y == 7 && read.m_Cr == 7);
      }
    }
  }
}

TEST(ScopeCanvas, RectanglesPastTheEndOfIntStayOffTheSurface) {
  // Their far strokes lie past the end of int, where the sum of place and size once wrapped round: with a pen of four
  // the last four onto column or line 0 (-3 + 4), and from past the start of int onto column 5 or line 2.
  Surface<unsigned char> surface(6, 4, 4);
  surface.image.m_nPenWidth = surface.image.m_nPenHeight = 4;
  surface.image.DrawRect(INT32_MAX - 2, 0, 8, 4);
  surface.image.DrawRect(0, INT32_MAX - 2, 6, 8);
  surface.image.DrawRect(INT32_MIN, INT32_MIN, -5, -5);
  surface.image.DrawRect(INT32_MAX, 0, INT32_MAX, 4);
  surface.image.DrawRect(0, INT32_MAX, 6, INT32_MAX);
  surface.image.m_nPenWidth = surface.image.m_nPenHeight = 1;
  surface.image.DrawRect(INT32_MIN + 3, 0, INT32_MIN + 3, 4);
  surface.image.DrawRect(0, INT32_MIN + 1, 6, INT32_MIN + 2);
  EXPECT_TRUE(surface.Inked().empty());
  EXPECT_TRUE(surface.MarginIsClean());
}

TEST(ScopeCanvas, FarStrokesOfASurfaceOfMoreLinesThanIntLieWhere64BitsPutThem) {
  // A row step that only a host sets: 2^30 lines to each of four rows. The rectangle's top stroke, a row high, falls
  // in row 1, its sides in rows 1 and 2, and its bottom stroke, from line 3 x 2^30 + 8, in row 3, where the nearest
  // int put it in row 1.
  Surface<unsigned char> surface(6, 4, 4);
  surface.image.m_nRowStep = 1 << 30;
  surface.image.m_nPenHeight = 1 << 30;
  surface.image.DrawRect(0, INT32_MAX - 10, 6, (1 << 30) + 20);
  EXPECT_EQ(surface.Inked(), Box(0, 5, 1, 1) | Box(0, 0, 2, 2) | Box(5, 5, 2, 2) | Box(0, 5, 3, 3));
  EXPECT_TRUE(surface.MarginIsClean());
}

TEST(ScopeCanvas, LinesAcrossTheWholeOfIntCoverTheSurface) {
  // Their lengths are past the end of int, which once held them to it: the span ended before column or line 0.
  Surface<unsigned char> surface(6, 4, 4);
  surface.image.DrawLine(INT32_MIN, 1, INT32_MAX, 1);
  surface.image.DrawLine(2, INT32_MIN, 2, INT32_MAX);
  EXPECT_EQ(surface.Inked(), Box(0, 5, 1, 1) | Box(2, 2, 0, 3));
  EXPECT_TRUE(surface.MarginIsClean());
}

TEST(ScopeCanvas, SlopedLinesFarLongerThanTheSurfaceWalkOnlyTheRunsOverIt) {
  // Two flat lines and a steep one across the whole of int, whose runs of one row or column each fall on the surface
  // only along its diagonals. Each once walked its two to four billion runs, 30 s to a minute, and the second
  // multiplied runs by its length past 64 bits.
  Surface<unsigned char> surface(6, 4, 4);
  const double start = ProcessorSeconds();
  surface.image.DrawLine(0, 0, INT32_MAX, INT32_MAX - 1);
  surface.image.DrawLine(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX - 1);
  surface.image.DrawLine(5, 0, 5 - (INT32_MAX - 1), INT32_MAX);
  EXPECT_LT(ProcessorSeconds() - start, 1.0);
  const Points diagonal = {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, other_diagonal = {{5, 0}, {4, 1}, {3, 2}, {2, 3}};
  EXPECT_EQ(surface.Inked(), diagonal | other_diagonal);
  EXPECT_TRUE(surface.MarginIsClean());
}

TEST(ScopeCanvas, RowsOfMoreThan2To31ValuesAreDrawnWhereTheyLie) {
  // One row of 2^31 + 4 values, reserved and never filled but for the pages drawn on: a pair of 4:2:2 columns from
  // 2^30, or a pixel of four values at 2^29, starts at value 2^31, which an int product once put 2^31 values before
  // the buffer.
  constexpr size_t kValues = (size_t{1} << 31) + 4;
  void* const memory =
      mmap(nullptr, kValues, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // A machine that cannot reserve that much address space has nothing to show here.
  if (memory == MAP_FAILED) GTEST_SKIP() << "2 GB of address space could not be reserved";
  auto* const values = static_cast<unsigned char*>(memory);
  const auto last_four = [&] { return std::vector<int>(values + kValues - 4, values + kValues); };
  for (const bool pairs : {true, false}) {
    SCOPED_TRACE(pairs ? "4:2:2" : "RGBA");
    tqvImage<unsigned char> image;
    image.m_nWidth = pairs ? (1 << 30) + 2 : (1 << 29) + 1;
    image.m_nHeight = 1;
    image.m_nChannels = 4;
    image.m_eColorspace = pairs ? tqvColorspaceYCbCr : tqvColorspaceRGB;
    image.m_pData = values;
    const int x = pairs ? (1 << 30) + 1 : 1 << 29;
    image.m_oColor.m_R = image.m_oColor.m_Y = 10, image.m_oColor.m_G = image.m_oColor.m_Cb = 20;
    image.m_oColor.m_B = image.m_oColor.m_Cr = 30;
    image.DrawHLine(x, 0, 1);
    EXPECT_EQ(last_four(), pairs ? std::vector<int>({10, 20, 10, 30}) : std::vector<int>({10, 20, 30, 0}));
    image.SetPixel(x, 0, tqvColor<unsigned char>(40, 50, 60, 255));
    tqvColor<unsigned char> read;
    image.GetPixel(x, 0, &read);
    if (pairs) {
      EXPECT_EQ(last_four(), std::vector<int>({10, read.m_Cb, read.m_Y, read.m_Cr}));
    } else {
      EXPECT_EQ(last_four(), std::vector<int>({40, 50, 60, 0}));
      EXPECT_TRUE(read.m_R == 40 && read.m_G == 50 && read.m_B == 60);
    }
    std::fill_n(values + kValues - 4, 4, 0);
  }
  munmap(memory, kValues);
}

TEST(ScopeCanvas, SpansOnGreyPixelsIgnoreTheOpacity) {
  Surface<unsigned char> surface(3, 1, 2);
  surface.image.m_dfOpacity = 0.25;
  surface.image.FillRect(0, 0, 3, 1);
  EXPECT_EQ(surface.At(2, 0, 1), 200);
}

TEST(ScopeLines, FollowTheirRunsAndLeaveOutTheEndPoint) {
  const struct {
    int x0, y0, x1, y1;
    Points drawn;
  } cases[] = {
      {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {0, 0, 2, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
      {10, 0, 0, 5, {{0, 5}, {1, 5}, {2, 4}, {3, 4}, {4, 3}, {5, 3}, {6, 2}, {7, 2}, {8, 1}, {9, 1}}},
      {5, 1, 0, 1, Box(0, 4, 1, 1)},
      {3, 3, 3, 3, {}},
      {0, 5, 5, 0, {{0, 5}, {1, 4}, {2, 3}, {3, 2}, {4, 1}}},
      {0, 0, 5, 5, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
  };
  for (const auto& c : cases) {
    Surface<unsigned char> surface(12, 8, 1);
    surface.image.DrawLine(c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(surface.Inked(), c.drawn) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
  }
}

TEST(ScopeLines, Ovals) {
  Surface<unsigned char> filled(30, 30, 4);
  filled.image.m_dfOpacity = 0.5;
  filled.image.m_oColor.m_R = 255;
  filled.image.FillOval(10, 20, 4, 4);
  EXPECT_EQ(filled.Inked(), Box(11, 12, 21, 21) | Box(10, 13, 22, 22) | Box(11, 12, 23, 23));
  EXPECT_EQ(filled.At(11, 22), 239);  // blended four times: 127, 191, 223, 239
  EXPECT_EQ(filled.At(10, 22), 191);
  EXPECT_EQ(filled.At(11, 21), 127);

  Surface<unsigned char> outline(30, 30, 1);
  outline.image.DrawOval(10, 20, 4, 4);
  const Points inked = outline.Inked();
  EXPECT_TRUE(inked.contains({12, 22}) && inked.contains({13, 22}));  // the radius
  // The vertices run (14, 22), (13, 22), (13, 23), (12, 23), (12, 24), (11, 23), ... and each segment leaves out the
  // end point that comes second in its own order.
  EXPECT_TRUE(inked.contains({12, 23}) && inked.contains({11, 23}) && inked.contains({10, 22}));
  EXPECT_FALSE(inked.contains({14, 22}) || inked.contains({12, 24}) || inked.contains({11, 22}));

  // Boxes too small for a half axis have no vertices to go round: nothing is drawn, and no line runs from the centre.
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{1, 0}, std::pair{0, 1}}) {
    Surface<unsigned char> dot(30, 30, 1);
    dot.image.DrawOval(10, 20, w, h);
    dot.image.FillOval(10, 20, w, h);
    EXPECT_TRUE(dot.Inked().empty()) << w << " by " << h;
  }
}

TEST(ScopeLines, OvalsFarLargerThanTheSurfaceWorkOutOnlyTheStepsNearIt) {
  // Half axes of 2^24 on a surface of 6 by 4: around it, off it to the right, and with its leftmost point in column 2.
  // Each once went through its 2^27 steps, or the fill its 2^25, 0.7 to 4 s of one core, however few drew anything.
  constexpr int kHalf = 1 << 24;
  // Each box is at (x - left * half, y - up * half), for ovals of every half axis alike.
  const struct {
    const char* what;
    int x, left, y, up;
    Points outline, filled;
  } cases[] = {
      // Only the radius, from the centre to the right, crosses a surface well inside the ellipse.
      {"around", 3, 1, 2, 1, Box(3, 5, 2, 2), Box(0, 5, 0, 3)},
      {"off", 100, 0, 0, 0, {}, {}},
      // The rim runs down column 2. The fill's spans start there on the centre's line, where the half width is whole,
      // and a column further right on the others.
      {"through", 2, 0, 2, 1, Box(2, 2, 0, 3), Box(2, 5, 2, 2) | Box(3, 5, 0, 3)},
  };
  const auto draw = [&](int half, bool fill) {
    for (const auto& c : cases) {
      Surface<unsigned char> surface(6, 4, 4);
      const int x = c.x - c.left * half, y = c.y - c.up * half;
      fill ? surface.image.FillOval(x, y, 2 * half, 2 * half) : surface.image.DrawOval(x, y, 2 * half, 2 * half);
      if (half == kHalf) {
        EXPECT_EQ(surface.Inked(), fill ? c.filled : c.outline) << c.what << (fill ? ", filled" : ", outline");
        EXPECT_TRUE(surface.MarginIsClean());
      }
    }
  };
  // Timed in turn with the same ovals of half axes of 2^10, the least of three of each.
  const auto [far, near] = BestProcessorSecondsInTurn(
      3, [&] { draw(kHalf, false), draw(kHalf, true); }, [&] { draw(1 << 10, false), draw(1 << 10, true); });
  EXPECT_LT(far, 10 * near + 0.05);
}

TEST(ScopeLines, OutlinesOverRowsOfManyLinesWorkOutOnlyTheStepsNearTheRowsLastLines) {
  // An outline of 4 by 2^23 over 32 rows of 2^18 lines each, a row step that only a host sets, where only the last line
  // of a row takes ink: every one of its 2^25 steps lay over the surface's lines and was worked out, 1.0 s of one core,
  // where the same outline of 4 by 32 over rows of one line takes microseconds. Both ink each row, on its left and
  // right, and nothing left of the box.
  Surface<unsigned char> tall(6, 32, 4), short_one(6, 32, 4);
  tall.image.m_nRowStep = 1 << 18;
  for (Surface<unsigned char>* surface : {&tall, &short_one}) {
    surface->image.m_nPenWidth = surface->image.m_nPenHeight = 2;
  }
  const auto [far, near] = BestProcessorSecondsInTurnUntil(
      3, [](const auto& best) { return best[0] < 10 * best[1] + 0.05; }, [&] { tall.image.DrawOval(1, 0, 4, 2 << 22); },
      [&] { short_one.image.DrawOval(1, 0, 4, 32); });
  EXPECT_LT(far, 10 * near + 0.05);
  for (Surface<unsigned char>* surface : {&tall, &short_one}) {
    const Points inked = surface->Inked();
    for (int row = 0; row < 32; ++row) {
      EXPECT_TRUE(inked.contains({2, row}) || inked.contains({3, row})) << row;
      EXPECT_FALSE(inked.contains({0, row})) << row;
    }
    EXPECT_TRUE(surface->MarginIsClean());
  }
}

/// A fill's spans laid one by one through FillRect, as the header describes them: 2r + 1 steps of angle over a
/// quarter turn short of a right angle, each a span 2 ex wide on the line ey below the centre and one above.
template <class T>
void FillOvalSpanBySpan(tqvImage<T>& image, int x, int y, int w, int h) {
  const int a = w / 2, b = h / 2, radius = std::max(a, b);
  const double step = 6.2831852712 / (8.0 * radius);
  const int cx = x + a, cy = y + b;
  for (int i = 0; i <= 2 * radius; ++i) {
    const int ex = int(a * std::cos(double(i) * step)), ey = int(b * std::sin(double(i) * step));
    image.FillRect(cx - ex, cy + ey, 2 * ex, 1);
    image.FillRect(cx - ex, cy - ey, 2 * ex, 1);
  }
}

template <class T>
void FillsBlendEachPixelAsOftenAsTheirSpansCoverIt() {
  // Near the top and bottom of a large oval, and along a flat one, each line takes hundreds to thousands of spans. At
  // an opacity of 2 a value swings between two, so that the count of blends shows in every pixel, at 0.001 a float
  // takes thousands of blends to settle, and at -1 and NaN every blend gives another value or the same.
  const struct {
    const char* what;
    int width, height, channels;
    tqvColorspace space;
    int row_step;
    int x, y, w, h;
  } cases[] = {
      {"the top of a circle", 24, 6, 4, tqvColorspaceRGB, 1, 12 - 3000, 1, 6000, 6000},
      {"the bottom of a circle, 4:2:2", 23, 6, 2, tqvColorspaceYCbCr, 1, 11 - 3000, 3 - 6000, 6000, 6000},
      {"a flat ellipse across a row", 16, 2, 3, tqvColorspaceRGB, 1, 8 - (1 << 14), -2, 1 << 15, 6},
      {"a flat ellipse on a field", 16, 3, 1, tqvColorspaceRGB, 2, 8 - (1 << 14), 0, 1 << 15, 9},
      {"the end of a flat ellipse, three lines to a row", 20, 3, 4, tqvColorspaceRGB, 3, 14 - (1 << 15), -3, 1 << 15,
       17},
      {"through the surface", 30, 20, 4, tqvColorspaceRGB, 1, 5, -2, 40, 17},
  };
  for (const auto& c : cases) {
    for (const double opacity : {1.0, 0.5, 2.0, 0.001, -1.0, double(NAN)}) {
      for (const bool aliased : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.what << ", opacity " << opacity << (aliased ? ", offsets shared" : ""));
        Surface<T> fill(c.width, c.height, c.channels, c.space), reference(c.width, c.height, c.channels, c.space);
        for (Surface<T>* surface : {&fill, &reference}) {
          for (size_t i = 0; i + Surface<T>::kMargin < surface->values.size(); ++i)
            surface->values[i] = T(i * 37 % 251);
          surface->image.m_dfOpacity = opacity;
          surface->image.m_nRowStep = c.row_step;
          if (aliased) surface->image.m_nOffsetB = surface->image.m_nOffsetR, surface->image.m_nOffsetCr = 1;
        }
        fill.image.FillOval(c.x, c.y, c.w, c.h);
        FillOvalSpanBySpan(reference.image, c.x, c.y, c.w, c.h);
        EXPECT_EQ(std::memcmp(fill.values.data(), reference.values.data(), fill.values.size() * sizeof(T)), 0);
      }
    }
  }
}

TEST(ScopeLines, FillsBlendEachPixelAsOftenAsTheirSpansCoverIt) {
  FillsBlendEachPixelAsOftenAsTheirSpansCoverIt<unsigned char>();
  FillsBlendEachPixelAsOftenAsTheirSpansCoverIt<float>();
}

TEST(ScopeLines, FillsFarLargerThanTheSurfaceTakeTheTimeOfTheSurface) {
  // A circle of radius 2^24 whose top lies on a surface 1920 wide, and an ellipse of 2^20 by 8 across a row of 64, at
  // half opacity: their spans crowd each line by the thousand, and each of them was once blended over the whole row,
  // 0.47 s of one core for the two, where the same fills of half axes of 2^10 take half a millisecond.
  Surface<unsigned char> circle(1920, 16, 4), ellipse(64, 1, 4);
  circle.image.m_dfOpacity = ellipse.image.m_dfOpacity = 0.5;
  const auto fill = [&](int radius, int half_width) {
    std::fill(circle.values.begin(), circle.values.end(), 0);
    std::fill(ellipse.values.begin(), ellipse.values.end(), 0);
    circle.image.FillOval(960 - radius, 0, 2 * radius, 2 * radius);
    ellipse.image.FillOval(32 - half_width, -4, 2 * half_width, 8);
  };
  const auto inked = [&] {
    std::vector<int> values(circle.values.begin() + 1920 * 4, circle.values.end() - Surface<unsigned char>::kMargin);
    values.insert(values.end(), ellipse.values.begin(), ellipse.values.end() - Surface<unsigned char>::kMargin);
    return values;
  };
  // Blended many times from 0 towards 200 at half opacity, every value settles at 199 (100, 150, 175, ..., 199), but
  // for the fourth of a pixel, which no span writes; the far circle's top line takes no span wider than 0.
  std::vector<int> settled;
  for (int i = 0; i < 15 * 1920 + 64; ++i) settled.insert(settled.end(), {199, 199, 199, 0});
  const auto [far, near] = BestProcessorSecondsInTurnUntil(
      3, [](const auto& best) { return best[0] < 10 * best[1] + 0.05; }, [&] { fill(1 << 24, 1 << 19); },
      [&] { fill(1 << 10, 1 << 10); });
  EXPECT_LT(far, 10 * near + 0.05);
  fill(1 << 24, 1 << 19);
  EXPECT_EQ(inked(), settled);
  EXPECT_TRUE(std::all_of(circle.values.begin(), circle.values.begin() + 1920 * 4, [](int v) { return v == 0; }));
  // The ellipse of 2^10 by 8 covers the row as often over.
  fill(1 << 10, 1 << 10);
  EXPECT_TRUE(std::equal(ellipse.values.begin(), ellipse.values.end() - Surface<unsigned char>::kMargin,
                         settled.end() - 64 * 4));
}

TEST(ScopeLines, FillsWhoseFloatValuesMoveOnWithEachBlendTakeNoLongerThanTheirSpansLaidOneByOne) {
  // At an opacity of 1e-6 a float pixel moves on with each of the 84,000 spans that a flat ellipse lays over its row,
  // and at 1e-3 with each of the hundreds to thousands that the top of a circle of radius 2^16 lays on each line: the
  // spans, gathered by pixel, were blended pixel after pixel, each blend waiting for the one before, and took 1.7 and
  // 2.2 times as long as the same spans laid one by one through FillRect, which blend a row of pixels at a time; they
  // take 0.7 and 1.0 times as long when the pixels of a run are blended together.
  Surface<float> flat(64, 1, 4), flat_twin(64, 1, 4), top(1920, 64, 4), top_twin(1920, 64, 4);
  flat.image.m_dfOpacity = flat_twin.image.m_dfOpacity = 1e-6;
  top.image.m_dfOpacity = top_twin.image.m_dfOpacity = 1e-3;
  const auto fill = [](Surface<float>& surface, int x, int y, int w, int h, bool one_by_one) {
    std::fill(surface.values.begin(), surface.values.end(), 0.0f);
    one_by_one ? FillOvalSpanBySpan(surface.image, x, y, w, h) : surface.image.FillOval(x, y, w, h);
  };
  const auto fill_flat = [&](Surface<float>& surface, bool one_by_one) {
    fill(surface, 32 - (1 << 17), -4, 1 << 18, 8, one_by_one);
  };
  const auto fill_top = [&](Surface<float>& surface, bool one_by_one) {
    fill(surface, 960 - (1 << 16), 0, 1 << 17, 1 << 17, one_by_one);
  };
  const auto [flat_seconds, flat_twin_seconds, top_seconds, top_twin_seconds] = BestProcessorSecondsInTurn(
      5, [&] { fill_flat(flat, false); }, [&] { fill_flat(flat_twin, true); }, [&] { fill_top(top, false); },
      [&] { fill_top(top_twin, true); });
  EXPECT_LT(flat_seconds, 1.25 * flat_twin_seconds);
  EXPECT_LT(top_seconds, 1.75 * top_twin_seconds);
  EXPECT_EQ(flat.values, flat_twin.values);
  EXPECT_EQ(top.values, top_twin.values);
  EXPECT_GT(flat.values[0], 16.0f);
}

TEST(ScopeText, MeasuresEveryCode) {
  tqvImage<unsigned char> image;
  EXPECT_EQ(image.StringWidth(""), 0);
  EXPECT_EQ(image.StringWidth("100%"), 44);
  EXPECT_EQ(image.StringWidth("A\n1"), 28);
  EXPECT_EQ(image.StringWidth("\xC3\xA9"), 12);
  EXPECT_EQ(image.TextHeight(), 24);
  EXPECT_EQ(image.DrawChar(-5, 10, 'x', false), 6);
  EXPECT_EQ(image.DrawChar(3, 10, '\t', false), 9);
}

TEST(ScopeText, DrawsTheGlyphOfOneAboveTheLine) {
  Surface<unsigned char> surface(11, 30, 1);
  surface.image.m_oColor.m_G = 255;
  EXPECT_EQ(surface.image.DrawChar(0, 24, '1', true), 11);
  // Rows 10 to 22 of the cell land on lines 10 to 22.
  const Points one = Box(5, 6, 10, 22) | Points{{4, 10}, {3, 11}, {4, 11}, {2, 12}} | Box(2, 9, 22, 22);
  EXPECT_EQ(surface.Inked(), one);
  EXPECT_EQ(surface.At(5, 15), 255);

  Surface<unsigned char> clipped(11, 30, 1);
  clipped.image.DrawChar(-5, 24, '1', true);
  for (const auto& [x, y] : clipped.Inked()) EXPECT_TRUE(surface.Inked().contains({x + 5, y}));
  Surface<unsigned char> moved(11, 30, 1);
  moved.image.DrawString(-5, 24, "1");
  EXPECT_EQ(moved.Inked(), one);

  Surface<unsigned char> low(11, 30, 1);
  low.image.DrawString(0, 1, "-.");
  EXPECT_TRUE(low.Inked().empty());  // only row 23 of each cell, which is blank
  low.image.DrawString(0, 0, "\n");
  EXPECT_TRUE(low.Inked().empty());
  low.image.DrawString(0, 1, "\n");
  EXPECT_EQ(low.Inked(), Box(0, 5, 0, 0));
}

TEST(ScopeText, BlendsByOpacityAndTruncates) {
  Surface<unsigned char> surface(12, 24, 3);
  surface.image.m_dfOpacity = 0.5;
  surface.image.m_oColor.m_R = 255;
  surface.image.DrawString(0, 24, "-");
  EXPECT_EQ(surface.At(2, 17, 0), 127);
  EXPECT_EQ(surface.At(2, 17, 1), 100);
  surface.image.m_dfOpacity = 0;
  surface.image.DrawString(0, 24, "\x7f");
  EXPECT_EQ(surface.At(0, 0, 0), 0);
}

TEST(ScopeText, FieldsShowTheLineBelowOnTheSecondOnly) {
  // The hyphen is row 17 alone: an odd line, which both fields hold in buffer row 8.
  Surface<unsigned char> second(12, 12, 1);
  second.image.SetInterlaceType(tqvSecondField);
  second.image.m_oColor.m_G = 255;
  second.image.DrawString(0, 24, "-");
  EXPECT_EQ(second.Inked(), Box(2, 8, 8, 8));
  Surface<unsigned char> shifted(12, 12, 1);
  shifted.image.SetInterlaceType(tqvSecondField);
  shifted.image.m_oColor.m_G = 255;
  shifted.image.DrawString(0, 25, "-");  // row 17 on line 18, even: drawn on line 17 as the line below it
  EXPECT_EQ(shifted.Inked(), Box(2, 8, 8, 8));

  Surface<unsigned char> first(12, 12, 1);
  first.image.SetInterlaceType(tqvFirstField);
  first.image.m_oColor.m_G = 255;
  first.image.DrawString(0, 24, ".");  // rows 20, 21 and 22: buffer rows 10 and 11
  EXPECT_EQ(first.Inked(), Box(4, 6, 10, 11));
}

TEST(ScopeText, PairsStartOnAnEvenColumn) {
  Surface<unsigned char> surface(24, 24, 2, tqvColorspaceYCbCr);
  surface.image.DrawString(3, 24, "-");  // drawn from column 2: ink on glyph columns 2 to 8
  EXPECT_EQ(surface.Inked(), Box(4, 10, 17, 17));
  // The glyph's last half pair, column 10 of the cell on pixel 12, changes Y0, Cb and Cr but not Y1.
  surface.image.m_oColor.m_G = 0;
  Surface<unsigned char> block(24, 24, 2, tqvColorspaceYCbCr);
  block.image.DrawString(1, 24, "\x01");  // 6 columns from 0
  EXPECT_EQ(block.Inked(), Box(0, 5, 0, 23));
  EXPECT_EQ(block.At(0, 0, 1), 100);
  EXPECT_EQ(block.At(1, 0, 1), 50);
}

}  // namespace
}  // namespace jxtest
