// The raw-buffer resize and the filter catalogue. Buffers have exactly their size, for the sanitizer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "jx/base/error_codes.h"
#include "jx/transform/resize/fast_resize.h"
#include "jx/transform/resize/filter_catalog.h"
#include "jx/transform/resize/filtered_resize.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/samples.h"

namespace jxtest {
namespace {

using namespace ZarnPanZoom;

// The values are bytes per destination pixel, so layout * width is the length of a row: six pixels
// take 12 bytes in k422 and 24 in k444.
enum Layout { k422 = 2, k444 = 4 };

/// The whole of a source that repeats `pattern`, into the whole of a destination, on the pair 1, 2, 3, 4.
struct Resize : ResizeParameterBlock {
  Resize(const Bytes& pattern, koJXVector2l from, koJXVector2l to, Layout out_layout, int filter)
      : ResizeParameterBlock(),
        layout(out_layout),
        in(RepeatedBytes(pattern, 4 * from.x * from.y)),
        out(layout * to.x * to.y) {
    // The block keeps raw pointers into this object's own vectors, so a copied Resize would still
    // work on the buffers of the one it was copied from.
    m_pSrcBuffer = in.data();
    m_lSrcWidth = from.x;
    m_lSrcHeight = from.y;
    m_lSrcRowBytes = 4 * from.x;
    m_pDstBuffer = out.data();
    m_lDstWidth = to.x;
    m_lDstHeight = to.y;
    m_lDstRowBytes = layout * to.x;
    // Edges lie on pixel centres, so a rectangle over n pixels spans n - 1: a width of 9 runs from
    // 0.5 to 8.5, and a width of 1 has no extent.
    m_fSrcTop = m_fSrcLeft = m_fDstTop = m_fDstLeft = 0.5f;
    m_fSrcRight = from.x - 0.5f;
    m_fSrcBottom = from.y - 0.5f;
    m_fDstRight = to.x - 0.5f;
    m_fDstBottom = to.y - 0.5f;
    m_eSrcFieldMode = m_eDstFieldMode = koJXResizeFieldModeFrame;
    m_oBackgroundColor = {0x04030201};
    m_eBackgroundColorType = koJXResizeColorPair;
    m_eFilterType = filter;
  }

  // The result refers to out, so what a temporary Resize returns must be used or copied within the
  // same expression.
  const Bytes& Run() {
    EXPECT_EQ(layout == k422 ? FastResize444YCbCrTo422YCbCr8(this) : FastResize444YCbCrTo444YCbCr8(this), oxelResultOk);
    return out;
  }
  Bytes Row(int y) const { return {out.begin() + y * m_lDstRowBytes, out.begin() + (y + 1) * m_lDstRowBytes}; }

  // Has to stay declared before out, whose size the constructor computes from this member.
  Layout layout;
  Bytes in, out;
};

const Bytes kFlat = {101, 202, 63, 255};

TEST(Resize, AFlatSourceStaysFlat) {
  for (int filter = koJXResizeFilterNone; filter <= koJXResizeFilterLanczos16; ++filter) {
    for (const koJXVector2l to : {koJXVector2l(2, 2), koJXVector2l(6, 5), koJXVector2l(40, 33)}) {
      SCOPED_TRACE(testing::Message() << "filter " << filter << " width " << to.x);
      EXPECT_EQ(Resize(kFlat, {9, 7}, to, k444, filter).Run(), RepeatedBytes(kFlat, 4 * to.x * to.y));
      // In 4:2:2 two pixels become Cb, Y, Cr, Y, so the luma 202 appears twice and the fourth
      // source byte, 255, is dropped. The widths are even, so rows end on whole pairs.
      EXPECT_EQ(Resize(kFlat, {9, 7}, to, k422, filter).Run(), RepeatedBytes({101, 202, 63, 202}, 2 * to.x * to.y));
    }
  }
}

TEST(Resize, TheTriangleAveragesTheSquareThatEndsAtEachPixel) {
  // The mirrored edge makes the first row and column equal to the second.
  const Bytes in = {0, 8, 2, 0, 40, 0, 0, 0, 80, 4, 0, 0, 0, 8, 0, 0, 40, 0, 0, 0, 80, 0, 0, 0};
  for (const Path path : kBothPaths) {
    // Cb is (0 + 40 + 0 + 40) / 4 = 20. The third byte averages 2, 0, 0 and 0 to exactly a half,
    // which the two paths round differently: 1 is expected where path.scalar is set, otherwise 0.
    EXPECT_EQ(Resize(in, {3, 2}, {3, 2}, k444, koJXResizeFilterTriangle).Run(),
              RepeatedBytes({20, 4, path.scalar, 0, 20, 4, path.scalar, 0, 60, 1, 0, 0}, 24));
  }
  // The Cb of the columns is 20, 20, 60 and 100, and each pair weighs three of them 1, 2, 1.
  const Bytes ramp = {0, 0, 0, 0, 40, 2, 0, 0, 80, 4, 0, 0, 120, 6, 8, 0};
  EXPECT_EQ(Resize(ramp, {4, 2}, {4, 2}, k422, koJXResizeFilterTriangle).Run(),
            RepeatedBytes({20, 1, 0, 1, 60, 3, 1, 5}, 16));
}

TEST(Resize, UnfilteredStepsOnOnlyBeyondAWholePixel) {
  const Bytes in = {10, 11, 12, 0, 20, 21, 22, 0};
  // From centre to centre, one source step covers three output steps, so only the last column
  // reads the second pixel. Cb follows the even column and Cr the odd one, hence 10 beside 22 in
  // the second pair.
  EXPECT_EQ(Resize(in, {2, 2}, {4, 4}, k422, 0).Run(), RepeatedBytes({10, 11, 12, 11, 10, 11, 22, 21}, 32));
}

TEST(Resize, TheClipKeepsTheMapping) {
  Resize resize(kFlat, {100, 100}, {300, 100}, k422, 0);
  // Destination minus source is 109.75 at both ends. The clip moves the left edges by 9 and the
  // right ones by 11, whole pixels, so that this difference survives.
  resize.m_fSrcLeft = -9.25f;
  resize.m_fSrcRight = 109.75f;
  resize.m_fDstLeft = 100.5f;
  resize.m_fDstRight = 219.5f;
  EXPECT_TRUE(ClipSourceAndDestinationRectsToImageBufferDimensions(&resize));
  EXPECT_EQ(Samples(resize.m_fSrcLeft, resize.m_fDstLeft, resize.m_fLeftEdgeFraction), Samples(-0.25, 109.5, 0.75));
  EXPECT_EQ(Samples(resize.m_fSrcRight, resize.m_fDstRight, resize.m_fRightEdgeFraction), Samples(98.75, 208.5, 0.75));
  // The uncut edges show the neutral fractions, which differ by side: 0 at the top, 1 at the
  // bottom.
  EXPECT_EQ(Samples(resize.m_fTopEdgeFraction, resize.m_fBottomEdgeFraction), Samples(0, 1));
}

TEST(Resize, WithoutOverlapThereIsOnlyBackground) {
  const auto background = [](int mode, int color_type, uint32_t color) {
    Bytes image = {9, 8, 7, 6, 5, 4};
    // With a single output row, top and bottom are both 0.5, so the rectangle has no height and no
    // picture is drawn. The width of 3 cuts the last pair in half.
    Resize resize(kFlat, {4, 4}, {3, 1}, k422, koJXResizeFilterCubic);
    resize.m_pBackground = image.data();
    resize.m_eBackgroundMode = mode;
    resize.m_eBackgroundColorType = color_type;
    resize.m_oBackgroundColor = {color};
    return resize.Run();
  };
  EXPECT_EQ(background(koJXResizeBackgroundImage, 0, 0), (Bytes{9, 8, 7, 6, 5, 4}));
  EXPECT_EQ(background(0, koJXResizeColorRGB, 0x0000FF), (Bytes{85, 76, 255, 76, 85, 76}));
  EXPECT_EQ(background(0, koJXResizeColorRGB, 0xFFFFFF), RepeatedBytes({128, 255}, 6));
  EXPECT_EQ(background(0, 2, 0x070A6414), (Bytes{114, 85, 135, 7, 114, 85}));
}

TEST(Resize, TheBackgroundMeetsTheRectangleByWholeBytes) {
  const auto middle_row = [](int filter, float left, float right) {
    Resize resize(kFlat, {6, 6}, {8, 8}, k422, filter);
    resize.m_fDstLeft = left;
    resize.m_fDstRight = right;
    resize.m_fDstTop = 2.5f;
    resize.m_fDstBottom = 5.5f;
    resize.Run();
    EXPECT_EQ(resize.Row(1), RepeatedBytes({1, 2, 3, 4}, 16));
    EXPECT_EQ(resize.Row(6), resize.Row(1));
    // Without a filter row 2 is still background.
    EXPECT_EQ(resize.Row(2), resize.Row(filter ? 3 : 1));
    return resize.Row(3);
  };
  EXPECT_EQ(middle_row(1, 2.5f, 5.5f), (Bytes{1, 2, 3, 4, 101, 202, 63, 202, 101, 202, 63, 202, 1, 2, 3, 4}));
  // With a filter both chroma bytes follow the pair's even column: column 1 brings only its luma,
  // while column 4 brings 101 and 63 and leaves the background luma 4 to column 5.
  EXPECT_EQ(middle_row(1, 1.5f, 4.5f), (Bytes{1, 2, 3, 202, 101, 202, 63, 202, 101, 202, 63, 4, 1, 2, 3, 4}));
  // Without a filter only columns 3 and 4 are picture, and each brings its own chroma byte: Cr 63
  // with the odd one, Cb 101 with the even one.
  EXPECT_EQ(middle_row(0, 2.5f, 5.5f), (Bytes{1, 2, 3, 4, 1, 2, 63, 202, 101, 202, 3, 4, 1, 2, 3, 4}));
}

TEST(Resize, CutEdgesBlendIntoTheBackground) {
  Resize resize(kFlat, {8, 8}, {8, 9}, k422, koJXResizeFilterTriangle);
  resize.m_fDstTop = 1.5f;
  resize.m_fSrcLeft = resize.m_fSrcTop = -0.25f;
  resize.m_fSrcRight = resize.m_fSrcBottom = 6.75f;
  resize.Run();
  // A quarter of the first row and column is picture. The pair's chroma has three quarters of that column's.
  EXPECT_EQ(resize.Row(3)[1], (202 + 3 * 2) / 4);
  // 26 is the blended Cb of the first column, (101 + 3 * 1) / 4, and 101 that of the uncut second
  // one: 19.5 + 25.25 = 44.75, rounded to 45.
  EXPECT_EQ(resize.Row(3)[0], std::lround(0.75 * 26 + 0.25 * 101));
  EXPECT_EQ(resize.Row(1)[5], (202 + 3 * 2) / 4);
  EXPECT_EQ(resize.Row(1)[1], std::lround((202 / 16.0 + 2 * 15 / 16.0) / 4 + 1.5));
}

TEST(Resize, AFieldHoldsEverySecondRowOfTheFrame) {
  const Bytes in = {1, 90, 30, 4, 250, 6, 70, 8, 9, 100, 11, 120, 130};
  for (const Layout layout : {k422, k444}) {
    for (const float top : {2.5f, 3.5f}) {
      Resize frame(in, {7, 9}, {6, 12}, layout, koJXResizeFilterCatmullRom);
      frame.m_fDstTop = top;
      frame.m_fDstBottom = top + 6;
      frame.Run();
      for (const int parity : {koJXResizeFieldModeEven, koJXResizeFieldModeOdd}) {
        Resize field(in, {7, 9}, {6, 6}, layout, koJXResizeFilterCatmullRom);
        // The rectangle stays in frame rows, although the field's buffer is only 6 rows high.
        field.m_fDstTop = top;
        field.m_fDstBottom = top + 6;
        field.m_eDstFieldMode = parity;
        field.Run();
        // Needs the two parity enumerators to be 0 and 1: row 5 of the odd field is frame row 11,
        // the last of 12.
        for (int y = 0; y < 6; ++y) EXPECT_EQ(field.Row(y), frame.Row(2 * y + parity)) << top << " " << parity;
      }
    }
  }
}

TEST(Resize, TheExportedStepsMakeTheSamePicture) {
  const Bytes in = {1, 90, 30, 4, 250, 6, 70, 8, 9, 100, 11, 120, 130};
  Resize resize(in, {8, 6}, {4, 3}, k444, koJXResizeFilterCubic);
  ProcessParameterBlock state(&resize, filt_cubic, nullptr, -2, 2, false);
  // The shrink widens the filter's reach of 2. Across, 2 * 7 / 3 is about 4.67, so the taps start
  // at -4; down, 2 * 5 / 2 is exactly 5, where the cubic weighs nothing, so they end at 4.
  EXPECT_EQ(Samples(state.m_lHorzFirstTap, state.m_lVertLastTap), Samples(-4, 4));
  // The flag picks the axis, true for the rows and false for the columns. The column pass reads
  // what the row pass left in m_oIntermediate, so the row loop has to finish first.
  CalculateFilterArrays(&state, true);
  for (int y = 0; y < 6; ++y) {
    std::vector<float> row(resize.in.begin() + 32 * y, resize.in.begin() + 32 * (y + 1));
    FilterPacked4444PixelRow(&state, row.data(), state.m_oIntermediate.m_pfData + 16 * y);
  }
  CalculateFilterArrays(&state, false);
  for (int x = 0; x < 4; ++x) {
    auto* column = reinterpret_cast<unsigned*>(resize.out.data()) + x;
    FilterPackedPixelColumnTo444(&state, state.m_oIntermediate.m_pfData + 4 * x, column);
  }
  EXPECT_EQ(resize.out, Resize(in, {8, 6}, {4, 3}, k444, koJXResizeFilterCubic).Run());
}

// The sanitizers are the judges here.
TEST(Resize, StaysInsideSmallAndOddBuffers) {
  for (const Layout layout : {k422, k444}) {
    for (const int filter : {koJXResizeFilterNone, koJXResizeFilterLanczos5}) {
      for (int size = 1; size <= 5; ++size) {
        // Negative margins push the rectangle outside the buffer. A margin of 1 shrinks it: at
        // size 1 the right edge becomes -0.5, left of the left edge at 0.5. Run still expects
        // success.
        for (const float margin : {-2.3f, -0.4f, 0.0f, 1.0f}) {
          for (const int field : {koJXResizeFieldModeEven, koJXResizeFieldModeOdd, koJXResizeFieldModeFrame}) {
            Resize resize(kFlat, {size % 2 + 1, 1}, {size, 6 - size}, layout, filter);
            resize.m_fSrcRight += 0.4f;
            resize.m_fSrcLeft = resize.m_fSrcTop = -0.7f;
            resize.m_fDstRight -= margin;
            resize.m_fDstLeft = resize.m_fDstTop = std::min(0.5f, 4 * margin);
            resize.m_eDstFieldMode = field;
            resize.Run();
          }
        }
      }
    }
  }
}

TEST(Resize, RefusesMissingBuffers) {
  using Block = ResizeParameterBlock;
  for (const auto missing : {&Block::m_pSrcBuffer, &Block::m_pDstBuffer, &Block::m_pBackground}) {
    Resize resize(kFlat, {2, 2}, {2, 2}, k444, koJXResizeFilterCubic);
    resize.m_eBackgroundMode = koJXResizeBackgroundImage;
    resize.m_pBackground = resize.in.data();
    resize.*missing = nullptr;
    EXPECT_EQ(FastResize444YCbCrTo422YCbCr8(&resize), oxelResultNullPointer);
    // The 4:4:4 resize succeeds without a background even in image mode, and refuses only a null
    // source or destination.
    EXPECT_EQ(FastResize444YCbCrTo444YCbCr8(&resize), resize.m_pBackground ? oxelResultNullPointer : oxelResultOk);
  }
}

TEST(Resize, FillsAndCopiesRectangles) {
  Resize resize(kFlat, {1, 1}, {6, 2}, k422, 0);
  // The order is top, left, bottom, right, with both ends included: row 1, columns 1 to 4. The odd
  // column 1 takes the second half of the pair, 3 and 4.
  IntRect rect = {1, 1, 1, 4};
  SetRectToColor422(&resize, rect, resize.m_oBackgroundColor);
  Bytes image(24, 9);
  resize.m_pBackground = image.data();
  rect = {0, 2, 1, 2};
  CopyBGToDestination422(&resize, rect);
  EXPECT_EQ(resize.Row(0), (Bytes{0, 0, 0, 0, 9, 9, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(resize.Row(1), (Bytes{0, 0, 3, 4, 9, 9, 3, 4, 1, 2, 0, 0}));
}

TEST(FilterCatalog, HoldsTheKnownFilters) {
  const struct {
    const char* name;
    float x, weight;
  } cases[] = {
      {"box", -0.5f, 1},
      {"point", 0.5f, 0},
      {"triangle", -0.25f, 0.75f},
      {"quadratic", 1, 0.125f},
      {"quadratic", 0, 0.75f},
      {"cubic", 0, 2 / 3.0f},
      {"cubic", -1.5f, 1 / 48.0f},
      {"catrom", 0.5f, 0.5625f},
      {"catrom", -1.5f, -0.0625f},
      {"mitchell", 0, 8 / 9.0f},
      {"mitchell", -1, 1 / 18.0f},
      {"mitchell", 1, 1 / 18.0f},
      {"gaussian", 0.5f, 0.483941f},
      {"sinc", 0.5f, 0.620383f},
      {"bessel", 0, 0},
      {"hanning", 0.5f, 0.5f},
      {"hamming", 1, 0.08f},
      {"blackman", 0.5f, 0.34f},
      {"kaiser", 0, 1},
      {"kaiser", 2, 0.009407969f},
  };
  for (const auto& [name, x, weight] : cases) {
    const Filt* filter = filt_find(name);
    ASSERT_TRUE(filter) << name;
    EXPECT_NEAR(filter->func(x, filter->func_data), weight, 1e-6) << name;
  }
  EXPECT_EQ(nfilt, 14);
  EXPECT_FALSE(filt_find("Kaiser"));
  EXPECT_FLOAT_EQ(filt_normal(1, nullptr), 0.24197072f);
  // The true value is far beyond the range of a float, so infinity is expected.
  EXPECT_EQ(bessel_i0(500), INFINITY);

  float catmull_rom[7];
  // The parameters 0 and 0.5 turn Mitchell's cubic into Catmull-Rom. The first three numbers are
  // the piece below 1: at 0.5, 1 - 2.5 * 0.25 + 1.5 * 0.125 gives the 0.5625 listed for catrom.
  filt_find("mitchell")->init_func(0, 0.5f, catmull_rom);
  EXPECT_EQ(Samples(catmull_rom), Samples(1, -2.5, 1.5, 2, -4, 2.5, -0.5));
}

TEST(FilterCatalog, PrintsItsRowsAndWhatItRefuses) {
  testing::internal::CaptureStderr();
  for (const char* name : {"bessel", "kaiser"}) filt_print(filt_find(name));
  std::vector<std::string> names;
  // After the 14 filters in place, a to p fill the table to 30 and q, the 31st, is refused. The
  // duplicate box gets its own message although the table is full, so that check comes first.
  for (char name = 'a'; name <= 'q'; ++name) names.emplace_back(1, name);
  names.push_back("box");
  for (const std::string& name : names) {
    Filt filter = {.name = name.c_str()};
    filt_insert(&filter);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "bessel   \t3.24 (windowed by default)\n"
            "kaiser   \t1.00\n    kaiser: a=6.5 i0a=0.00940797\n\n"
            "filt_insert: too many filters: 31\n"
            "filt_insert: there's already a filter called box\n");
  EXPECT_EQ(filt_find("p"), &filt[29]);
  // Hides the added entries by the count alone, so that a later test finds 14 filters again.
  nfilt = 14;
}

TEST(Resize, OnlyTheFilteredResizeInto422SharesItsRows) {
  for (const Layout layout : {k422, k444}) {
    for (const int filter : {int{koJXResizeFilterNone}, int{koJXResizeFilterLanczos16}}) {
      Resize resize(kFlat, {640, 480}, {400, 300}, layout, filter);
      const int most = MostThreads([&] { resize.Run(); });
      if (layout == k422 && filter != koJXResizeFilterNone) {
        // An arena of one thread cannot share rows, so sharing is demanded only from two upwards.
        if (s_oGlobalTBBManager.GetMaxArenaConcurrency() >= 2) {
          EXPECT_GT(most, 1);
        }
      } else {
        EXPECT_EQ(most, 1) << layout << " " << filter;
      }
    }
  }
}

}  // namespace
}  // namespace jxtest
