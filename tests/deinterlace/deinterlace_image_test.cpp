#include "jx/deinterlace/deinterlace_image.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "jx/format/format.h"
#include "jx/image/image_tools.h"
#include "support/effect_contract.h"
#include "support/failing_allocation.h"
#include "support/formats.h"
#include "support/paths.h"
#include "support/runs.h"

namespace jxtest {
namespace {

using LUTParameters = koJXDeinterlaceImage::LUTParameters;

/// A LUT record read from `text`, which the test owns while the record lives.
class LutFile {
 public:
  explicit LutFile(const std::string& text) : path_(testing::TempDir() + "jx_deinterlace_lut_" + Unique() + ".txt") {
    std::ofstream(path_) << text;
    koJXDeinterlaceImage::readLUTFile(path_.c_str(), record_);
  }
  ~LutFile() {
    std::remove(path_.c_str());
    if (!record_) return;
    // Freed as the header says readLUTFile allocates it.
    for (int i = 0; i < 4 * record_->windowWidth; ++i) delete record_->cells[i];
    for (int i = 0; i < record_->runCount; ++i) delete record_->runs[i];
    for (int n = 0; n < record_->classCount; ++n) delete[] record_->classFilters[n];
    delete[] record_->cells;
    delete[] record_->runs;
    delete[] record_->classFilters;
    delete[] record_->classTable;
    delete record_;
  }
  LutFile(const LutFile&) = delete;
  LutFile& operator=(const LutFile&) = delete;
  LUTParameters* record() const { return record_; }

 private:
  /// Test programs run side by side, each with its own files.
  static std::string Unique() {
    static int count = 0;
    return std::to_string(::getpid()) + "_" + std::to_string(++count);
  }
  std::string path_;
  LUTParameters* record_ = nullptr;
};

/// Four cells of one column, each its own region, so that run k is the cell of line offset 2k - 3; every class takes
/// the run of `line_offset` alone.
std::string OneTapLut(int line_offset) {
  const int run = (line_offset + 3) / 2 + 1;
  std::string text = "%window\n1\n1\n2\n3\n4\n%classes and bits\n3 4\n";
  for (int n = 0; n < 3; ++n) text += "1 [" + std::to_string(run) + " 1 ]\n";
  text += "%table\n0\n";
  for (int code = 0; code < 16; ++code) text += "2 ";
  return text;
}

/// The host's image that receives the mask.
iptr<IWGImage> MaskImage() {
  iptr<IWGImage> image;
  koJXCreateImage(IID_IWGImage, image.Receive());
  return image;
}

float MaskAt(IWGImage* mask, int x, int y) { return *koJXImageHelper(mask).PixelAs<float>(x, y); }

koJXBbox2l SizeOf(IWGImage* image) {
  int width = 0, height = 0;
  image->GetRes(&width, &height);
  return {0, 0, width, height};
}

/// A pixel of `frame`'s format from a value: grey RGBA, 4:2:2 with chroma against luma, mono; opaque.
Samples PixelOf(const Frame& frame, double value, double most = 255) {
  std::vector<double> pixel;
  const int count = frame.SamplesPerPixel();
  if (count == 4) pixel = {value, value / 2, most - value, most};
  if (count == 2) pixel = {most - value, value};
  if (count == 1) pixel = {value};
  if (frame.HasAlphaPlane()) pixel.push_back(most);
  return pixel;
}

/// An effect in the motion-mask mode with the three frames, output A, and only the settings named switched on.
struct MaskRun {
  koJXDeinterlaceImage effect;
  MaskRun(const Frame& input, const Frame& a, const Frame& b, const Frame& out) {
    Connect(effect, input, out);
    effect.SetCompImgA(a);
    effect.SetCompImgB(b);
    effect.SetMode(koJXDeinterlaceModeAdvancedAdaptive);
    effect.SetNumberOfFields(3);
    effect.SetCombFilter(0);
    effect.SetBlurring(0);
    effect.SetDilation(0);
    effect.SetLUTBasedInterpolation(0);
  }
};

TEST(DeinterlaceImage, MakesThePixelsOfTheOtherDeinterlacerInItsModes) {
  const Frame in = Frame::Noise(OXELUID_CbYCrYA_24, 10, 9, 1), comparison = Frame::Noise(OXELUID_CbYCrYA_24, 10, 9, 2);
  for (const koJXDeinterlaceMode mode :
       {koJXDeinterlaceModeCopyAltField, koJXDeinterlaceModeInterpolate, koJXDeinterlaceModeAdaptive,
        koJXDeinterlaceModeAdaptiveShow, koJXDeinterlaceModeMotionReconstruction}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    Frame a = in.Blank(), b = in.Blank(), expected_a = in.Blank(), expected_b = in.Blank();
    const auto set = [&](auto& effect, const Frame& out_a, const Frame& out_b) {
      Connect(effect, in, out_a);
      effect.SetOutputImgB(out_b);
      effect.SetCompImgA(comparison);
      effect.SetCompImgB(in);
      effect.SetMode(mode);
      effect.SetMinThreshold(0.02);
      effect.SetROI({2, 1, 8, 7});
      effect.SetOutputOffset({0, 2});
      EXPECT_TRUE(VerifiesAndExecutes(effect));
    };
    koJXDeinterlace reference;
    set(reference, expected_a, expected_b);
    koJXDeinterlaceImage effect;
    set(effect, a, b);
    EXPECT_EQ(a, expected_a);
    EXPECT_EQ(b, expected_b);
  }
}

TEST(DeinterlaceImage, RefusesWhatItCannotRun) {
  const Frame in(OXELUID_RGBA_RAW_32, 8, 8), out = in.Blank(), other = in.Blank();
  const LutFile lut(OneTapLut(1));
  LUTParameters broken = *lut.record();
  broken.regionCount = 5;  // More regions than bits.
  // A run whose column no position can be added to.
  LUTParameters far = *lut.record();
  koJXDeinterlaceImage::LUTCell far_cell = *far.runs[0];
  far_cell.columnOffset = 2147483647;
  std::vector<koJXDeinterlaceImage::LUTCell*> far_runs(far.runs, far.runs + far.runCount);
  far_runs[0] = &far_cell;
  far.runs = far_runs.data();
  struct Case {
    const char* name;
    int mode;
    bool comparison_b;
    int fields;
    float comb;
    int lut_based;
    LUTParameters* record;
    int code;
  } cases[] = {
      {"mode 19", 19, true, 4, 64, 0, nullptr, oxelErrInvalidDeinterlaceMode},
      {"no comparison B", 18, false, 4, 64, 0, nullptr, oxelErrNoInputImage},
      {"five fields", 18, true, 5, 64, 0, nullptr, oxelErrInvalidRange},
      {"a negative comb threshold", 18, true, 4, -1, 0, nullptr, oxelErrInvalidRange},
      {"no LUT", 18, true, 4, 64, 1, nullptr, oxelErrInvalidLUT},
      {"a LUT with more regions than bits", 18, true, 4, 64, 1, &broken, oxelErrInvalidLUT},
      {"a LUT with a run beyond any column", 18, true, 4, 64, 1, &far, oxelErrInvalidLUT},
      {"no LUT, none asked for", 18, true, 3, 0, 0, nullptr, oxelErrNone},
      {"a LUT", 18, true, 4, 64, 1, lut.record(), oxelErrNone},
      {"no comparison B in mode 13, with only output A", 13, false, 4, 64, 1, nullptr, oxelErrNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    koJXDeinterlaceImage effect;
    Connect(effect, in, out);
    effect.SetCompImgA(other);
    if (c.comparison_b) effect.SetCompImgB(other);
    effect.SetMode(koJXDeinterlaceMode(c.mode));
    effect.SetNumberOfFields(c.fields);
    effect.SetCombFilterThreshold(c.comb);
    effect.SetLUTBasedInterpolation(c.lut_based);
    effect.SetLUTParameters(c.record);
    EXPECT_EQ(VerifyError(effect), c.code);
    EXPECT_EQ(ExecuteError(effect), c.code);
  }
}

TEST(DeinterlaceImage, WidensTheRoiByUpToFourPixelsWithWholePairs) {
  struct Case {
    _hmwUID format;
    koJXBbox2l roi;
    int width, height;
  } cases[] = {
      {OXELUID_CbYCrY_16, {2, 0, 100, 50}, 106, 54},  // left 2, right 4, top 0, bottom 4
      {OXELUID_CbYCrY_16, {1, 0, 100, 50}, 104, 54},  // left 1 and right 4: left loses 1
      {OXELUID_CbYCrY_16, {2, 0, 105, 50}, 109, 54},  // left 2 and right 3: right loses 1
      {OXELUID_RGBA_RAW_32, {1, 0, 100, 50}, 105, 54},
      {OXELUID_RGBA_RAW_32, {8, 40, 100, 30}, 106, 24},  // the ROI overhangs the input: its clip is widened
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.roi.offset.x << " " << c.roi.size.x);
    const Frame in = Frame::Noise(c.format, 110, 60);
    Frame out(c.format, 110, 60);
    koJXDeinterlaceImage effect;
    Connect(effect, in, out);
    effect.SetCompImgA(in);
    effect.SetCompImgB(in);
    effect.SetMode(koJXDeinterlaceModeAdvancedAdaptive);
    effect.SetLUTBasedInterpolation(0);
    effect.SetROI(c.roi);
    effect.SetOutputOffset({0, 0});
    const iptr<IWGImage> mask = MaskImage();
    effect.SetMotionMaskOutput(mask);
    ASSERT_EQ(ExecuteError(effect), oxelErrNone);
    EXPECT_EQ(SizeOf(mask), koJXBbox2l(0, 0, c.width, c.height));
  }
}

TEST(DeinterlaceImage, MapsTheFrameDifferenceBetweenTheThresholds) {
  // Thresholds 0 and 0.15 give levels up to 33 (8-bit), 8442 (16-bit), 2458 (S2.14) and 0.15 (float); a fifth of the
  // upper level or less counts as still.
  struct Case {
    _hmwUID format;
    double base, difference;
    float mask;
  } cases[] = {
      {OXELUID_MONO_RAW_8, 100, 6, 0},
      {OXELUID_MONO_RAW_8, 100, 7, 7.0f / 33},
      {OXELUID_MONO_RAW_8, 100, 33, 1},
      {OXELUID_MONO_RAW_8, 100, 90, 1},
      {OXELUID_MONO_RAW_16, 1000, 1688, 0},
      {OXELUID_MONO_RAW_16, 1000, 1689, 1689.0f / 8442},
      {OXELUID_MONO_RAW_16, 1000, 8442, 1},
      {OXELUID_MONO_S2_14, -3000, 2000, 2000.0f / 2458},
      {OXELUID_MONO_FLOAT, 0.25, 0.0625, 0.0625f / 0.15f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.difference);
    const Frame in = Frame::Solid(c.format, 6, 12, {c.base}),
                moved = Frame::Solid(c.format, 6, 12, {c.base + c.difference});
    Frame out = in.Blank();
    MaskRun run(in, moved, moved, out);
    const iptr<IWGImage> mask = MaskImage();
    run.effect.SetMotionMaskOutput(mask);
    ASSERT_TRUE(VerifiesAndExecutes(run.effect));
    for (int y = 0; y < 12; ++y) EXPECT_FLOAT_EQ(MaskAt(mask, 3, y), c.mask) << y;
  }
}

TEST(DeinterlaceImage, FindsCombsWhereTheFieldsDrift) {
  // Woven fields of constant values differ by a wide margin from their own rows' spread: a full comb. The signed frame
  // of +1 and -1 makes a squared sum of exactly 2^32.
  struct Case {
    _hmwUID format;
    double even, odd;
  } cases[] = {{OXELUID_MONO_RAW_8, 100, 50}, {OXELUID_CbYCrY_S2_14, 16384, -16384}, {OXELUID_RGBA_RAW_64, 0, 65535}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.even << " " << c.odd);
    Frame in(c.format, 8, 10);
    in.Paint([&](int, int y) {
      const double value = y % 2 == 0 ? c.even : c.odd;
      if (in.SamplesPerPixel() == 4) return Samples(value, value, value, 65535);
      return in.SamplesPerPixel() == 2 ? Samples(0, value) : Samples(value);
    });
    for (const int comb : {1, 0}) {
      Frame out = in.Blank();
      MaskRun run(in, in, in, out);
      run.effect.SetCombFilter(comb);
      const iptr<IWGImage> mask = MaskImage();
      run.effect.SetMotionMaskOutput(mask);
      ASSERT_TRUE(VerifiesAndExecutes(run.effect));
      for (int y = 0; y < 10; ++y) EXPECT_EQ(MaskAt(mask, 5, y), comb ? 1.0f : 0.0f) << y;
    }
  }
}

TEST(DeinterlaceImage, DilatesAndBlursTheMaskWithinEachField) {
  // One moving pixel at (5, 9), in a row that compares with comparison image B.
  const Frame in = Frame::Solid(OXELUID_MONO_RAW_8, 12, 20, {100});
  Frame moved = in;
  moved.SetPixel(5, 9, {200});
  struct Case {
    int dilation, blurring;
    std::vector<std::pair<int, int>> where;  // The pixels that end up set.
    float value;
  } cases[] = {
      {1, 0, {{5, 9}, {6, 9}, {5, 7}, {6, 7}}, 1},
      {0, 1, {{4, 7}, {5, 7}, {6, 7}, {4, 9}, {5, 9}, {6, 9}, {4, 11}, {5, 11}, {6, 11}}, 1.0f / 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dilation ? "dilation" : "blurring");
    Frame out = in.Blank();
    MaskRun run(in, in, moved, out);
    run.effect.SetDilation(c.dilation);
    run.effect.SetBlurring(c.blurring);
    const iptr<IWGImage> mask = MaskImage();
    run.effect.SetMotionMaskOutput(mask);
    ASSERT_TRUE(VerifiesAndExecutes(run.effect));
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 11; ++x) {
        const bool set = std::find(c.where.begin(), c.where.end(), std::pair{x, y}) != c.where.end();
        EXPECT_FLOAT_EQ(MaskAt(mask, x, y), set ? c.value : 0.0f) << x << ", " << y;
      }
    }
  }
}

TEST(DeinterlaceImage, MasksAlikeOnOneThreadAndOnMany) {
  // Frames of noise make a mask that moves everywhere; the rows of each field spread it over their neighbours. A spread
  // mask has every row, whichever rows the processing mode leaves untouched.
  const Frame in = Frame::Noise(OXELUID_CbYCrY_16, 30, 61, 1), a = Frame::Noise(OXELUID_CbYCrY_16, 30, 61, 2),
              b = Frame::Noise(OXELUID_CbYCrY_16, 30, 61, 3);
  for (const int dilation : {0, 1}) {
    for (const int blurring : {0, 1}) {
      std::vector<Frame> masks_of_every_row;
      for (const unsigned skip : {0u, unsigned{koJXModeSkipEvenLines}, unsigned{koJXModeSkipOddLines}}) {
        if (skip != 0 && !dilation && !blurring) continue;
        SCOPED_TRACE(testing::Message() << "dilation " << dilation << ", blurring " << blurring << ", skip " << skip);
        std::vector<Frame> outputs, masks;
        for (const unsigned concurrency : {1u, 4u}) {
          Frame out = in.Blank();
          MaskRun run(in, a, b, out);
          run.effect.SetProcessingMode(koJXModeAllChannels | skip);
          run.effect.SetNumberOfFields(4);
          run.effect.SetCombFilter(1);
          run.effect.SetDilation(dilation);
          run.effect.SetBlurring(blurring);
          run.effect.SetMinThreshold(0.05);
          run.effect.SetMaxThreshold(0.4);
          run.effect.SetProcessingConcurrency(concurrency);
          const iptr<IWGImage> mask = MaskImage();
          run.effect.SetMotionMaskOutput(mask);
          ASSERT_TRUE(VerifiesAndExecutes(run.effect));
          outputs.push_back(out);
          masks.push_back(Frame::CopyOf(mask));
        }
        EXPECT_EQ(outputs[0], outputs[1]);
        EXPECT_EQ(masks[0], masks[1]);
        EXPECT_NE(outputs[0], in.Blank());
        if (skip == 0) masks_of_every_row = masks;
        EXPECT_EQ(masks[1], masks_of_every_row[1]);
      }
    }
  }
}

TEST(DeinterlaceImage, BlursNotANumberAlikeOnOneThreadAndOnMany) {
  // Two NaNs of different payloads two rows apart in one field meet in the blur of the mask, whose sum keeps the
  // payload of the operand that comes first; the last columns are summed one by one.
  Frame in = Frame::Solid(OXELUID_MONO_FLOAT, 13, 24, {0.5f});
  const Frame still = in;
  for (const int y : {9, 11, 13}) {
    for (const int x : {10, 11, 12}) in.SetPixel(x, y, {std::bit_cast<float>(0x7fc00000u + unsigned(y * 64 + x))});
  }
  std::vector<Frame> masks;
  for (const unsigned concurrency : {1u, 4u}) {
    Frame out = in.Blank();
    MaskRun run(in, still, still, out);
    run.effect.SetBlurring(1);
    run.effect.SetDilation(1);
    run.effect.SetProcessingConcurrency(concurrency);
    const iptr<IWGImage> mask = MaskImage();
    run.effect.SetMotionMaskOutput(mask);
    ASSERT_TRUE(VerifiesAndExecutes(run.effect));
    masks.push_back(Frame::CopyOf(mask));
  }
  EXPECT_TRUE(std::isnan(MaskAt(masks[0].Image(), 11, 11)));
  EXPECT_TRUE(SameBytes(masks[1], masks[0]));
}

TEST(DeinterlaceImage, MeasuresRgbOnVideoLumaOrOnFullRange) {
  // 8-bit: thresholds 0 and 0.5 give levels 0 and 110. Against black, video luma steps 65 (red), 129 (green), 25
  // (blue).
  Frame in(OXELUID_RGBA_RAW_32, 3, 6);
  in.Paint([](int x, int) { return Samples(x == 0 ? 255 : 0, x == 1 ? 255 : 0, x == 2 ? 255 : 0, 255); });
  const Frame black = Frame::Solid(OXELUID_RGBA_RAW_32, 3, 6, {0, 0, 0, 255});
  Frame out = in.Blank();
  MaskRun run(in, black, black, out);
  run.effect.SetMaxThreshold(0.5);
  const iptr<IWGImage> mask = MaskImage();
  run.effect.SetMotionMaskOutput(mask);
  ASSERT_TRUE(VerifiesAndExecutes(run.effect));
  EXPECT_FLOAT_EQ(MaskAt(mask, 0, 2), 65.0f / 110);
  EXPECT_FLOAT_EQ(MaskAt(mask, 1, 2), 1);
  EXPECT_FLOAT_EQ(MaskAt(mask, 2, 2), 25.0f / 110);

  // S2.14 luma is full range, rounded half away from zero: (2, 0, 0) is 1 and (-1, 0, 0) is 0; the levels are 0 and 2.
  Frame signed_in(OXELUID_RGBA_S2_14, 3, 6);
  signed_in.Paint([](int x, int) {
    return x == 0   ? Samples(2, 0, 0, 16384)
           : x == 1 ? Samples(-1, 0, 0, 16384)
                    : Samples(-16384, -16384, -16384, 16384);
  });
  const Frame zero = Frame::Solid(OXELUID_RGBA_S2_14, 3, 6, {0, 0, 0, 16384});
  Frame signed_out = signed_in.Blank();
  MaskRun signed_run(signed_in, zero, zero, signed_out);
  signed_run.effect.SetMaxThreshold(0.0001);
  const iptr<IWGImage> signed_mask = MaskImage();
  signed_run.effect.SetMotionMaskOutput(signed_mask);
  ASSERT_TRUE(VerifiesAndExecutes(signed_run.effect));
  EXPECT_FLOAT_EQ(MaskAt(signed_mask, 0, 3), 0.5f);
  EXPECT_FLOAT_EQ(MaskAt(signed_mask, 1, 3), 0);
  EXPECT_FLOAT_EQ(MaskAt(signed_mask, 2, 3), 1);
}

TEST(DeinterlaceImage, WeavesStillPixelsAndInterpolatesMovingOnes) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 8, 8, 3);
  Frame far = in;
  far.Paint([&](int x, int y) {
    const Samples pixel = in.Pixel(x, y);
    return x < 4 ? pixel : Samples(255 - pixel[0], 255 - pixel[1], 255 - pixel[2], pixel[3]);
  });
  Frame out = in.Blank();
  MaskRun run(in, far, far, out);
  // Equal thresholds make the mask 0 or 1.
  run.effect.SetMinThreshold(0.3);
  run.effect.SetMaxThreshold(0.3);
  const iptr<IWGImage> mask = MaskImage();
  run.effect.SetMotionMaskOutput(mask);
  ASSERT_TRUE(VerifiesAndExecutes(run.effect));
  int moving = 0;
  for (int y = 1; y < 7; y += 2) {
    for (int x = 0; x < 8; ++x) {
      const float value = MaskAt(mask, x, y);
      ASSERT_TRUE(value == 0 || value == 1);
      EXPECT_EQ(value != 0, x >= 4 && value != 0);
      moving += value != 0;
      std::vector<double> expected(4);
      for (int j = 0; j < 4; ++j) {
        const int temporal = (int(in.Sample(x, y, j)) + int(far.Sample(x, y, j)) + 1) / 2;
        const int spatial = (int(in.Sample(x, y - 1, j)) + int(in.Sample(x, y + 1, j)) + 1) / 2;
        expected[j] = value == 0 ? temporal : spatial;
      }
      EXPECT_EQ(out.Pixel(x, y), Samples(expected)) << x << ", " << y;
    }
    EXPECT_EQ(out.Row(y - 1), in.Row(y - 1));
  }
  EXPECT_GT(moving, 4);
}

TEST(DeinterlaceImage, FiltersMovingPixelsWithTheirClassFilter) {
  // Every class takes the sample of line offset 1 (or -1, or 3), which is the row above in a frame stored top-down or
  // as RGBA_RAW_32 is, and the row below in RGBA_RAW_32_VIDEO. Beyond the input, the nearest row.
  struct Case {
    _hmwUID format;
    int line_offset, row_step;
  } cases[] = {{OXELUID_RGBA_RAW_32, 1, -1},
               {OXELUID_RGBA_RAW_32_VIDEO, 1, 1},
               {OXELUID_CbYCrY_16, 1, -1},
               {OXELUID_CbYCrYA_24, -1, 1},
               {OXELUID_RGBA_FLOAT, 3, -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << FormatName(c.format) << ", offset " << c.line_offset);
    const LutFile lut(OneTapLut(c.line_offset));
    ASSERT_NE(lut.record(), nullptr);
    const bool real = c.format == OXELUID_RGBA_FLOAT;
    const Frame in = Frame::Noise(c.format, 10, 9, 4);
    Frame far = in;
    far.Paint([&](int x, int y) {
      std::vector<double> pixel;
      for (size_t j = 0; j < in.Pixel(x, y).size(); ++j) pixel.push_back((real ? 1 : 255) - in.Pixel(x, y)[j]);
      return Samples(pixel);
    });
    Frame out = in.Blank();
    MaskRun run(in, far, far, out);
    run.effect.SetMaxThreshold(0.003);  // A step of 1 in 8 bits is full motion.
    run.effect.SetLUTBasedInterpolation(1);
    run.effect.SetLUTParameters(lut.record());
    const iptr<IWGImage> mask = MaskImage();
    run.effect.SetMotionMaskOutput(mask);
    ASSERT_TRUE(VerifiesAndExecutes(run.effect));
    int filtered = 0;
    for (int y = 1; y < 9; y += 2) {
      const int from = std::clamp(y + c.row_step, 0, 8);
      for (int x = 0; x < 10; ++x) {
        // A 4:2:2 pixel's chroma follows the first pixel of its pair.
        const int first = in.SamplesPerPixel() == 2 ? x & ~1 : x;
        const float value = std::min(MaskAt(mask, x, y), MaskAt(mask, first, y));
        if (MaskAt(mask, x, y) == 0 && MaskAt(mask, first, y) == 0) {
          std::vector<double> temporal;
          for (size_t j = 0; j < in.Pixel(x, y).size(); ++j) {
            const double sum = in.Pixel(x, y)[j] + far.Pixel(x, y)[j];
            temporal.push_back(real ? double(float(sum) * 0.5f) : std::floor((sum + 1) / 2));
          }
          EXPECT_EQ(out.Pixel(x, y), Samples(temporal)) << x << ", " << y;
        } else if (value == 1) {
          EXPECT_EQ(out.Pixel(x, y), in.Pixel(x, from)) << x << ", " << y;
          ++filtered;
        }
      }
    }
    EXPECT_GT(filtered, 20);
  }
}

TEST(DeinterlaceImage, GivesTheFirstAndLastRowsTheirOwnClasses) {
  // Three classes: the middle one (1) reaches line offset 1, class 2 (the first row's) -1, class 3 (the last row's) 3.
  // In RGBA_RAW_32 line offset l is the row l above; beyond the input, the nearest row.
  const LutFile lut("%w\n1\n1\n2\n3\n4\n%c\n3 4\n1 [3 1 ]\n1 [2 1 ]\n1 [4 1 ]\n%t\n0\n1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1");
  ASSERT_NE(lut.record(), nullptr);
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 6, 8, 7);
  Frame far = in;
  far.Paint([&](int x, int y) {
    const Samples pixel = in.Pixel(x, y);
    return Samples(255 - pixel[0], 255 - pixel[1], 255 - pixel[2], 255 - pixel[3]);
  });
  Frame a = in.Blank(), b = in.Blank();
  MaskRun run(in, far, far, a);
  run.effect.SetOutputImgB(b);
  run.effect.SetMaxThreshold(0.003);
  run.effect.SetLUTBasedInterpolation(1);
  run.effect.SetLUTParameters(lut.record());
  const iptr<IWGImage> mask = MaskImage();
  run.effect.SetMotionMaskOutput(mask);
  ASSERT_TRUE(VerifiesAndExecutes(run.effect));
  const int from[8] = {1, 0, 1, 2, 3, 4, 5, 4};
  int checked = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 6; ++x) {
      if (MaskAt(mask, x, y) != 1) continue;
      EXPECT_EQ((y % 2 == 0 ? b : a).Pixel(x, y), in.Pixel(x, from[y])) << x << ", " << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 30);
}

TEST(DeinterlaceImage, BlendsMonoByItsDifferenceFromTheOtherComparisonImage) {
  // Output A's rows are compared with comparison image B, output B's with A, over the whole row. Here B differs
  // everywhere and A nowhere, so output A's new rows are interpolated and output B's woven.
  const Frame in =
      Frame::FromRows(OXELUID_MONO_S2_14, {{-100, 300, 5}, {1000, 2000, -3000}, {-300, 500, 7}, {3, 3, 3}});
  const Frame moved = Frame::Solid(OXELUID_MONO_S2_14, 3, 4, {16000});
  Frame a = in.Blank(), b = in.Blank();
  MaskRun run(in, in, moved, a);
  run.effect.SetOutputImgB(b);
  ASSERT_TRUE(VerifiesAndExecutes(run.effect));
  EXPECT_EQ(a, Frame::FromRows(OXELUID_MONO_S2_14, {{-100, 300, 5}, {-200, 400, 6}, {-300, 500, 7}, {-300, 500, 7}}));
  EXPECT_EQ(b, in);
  // The field bits leave the even rows alone, in the mask's pass too.
  Frame kept = Frame::Solid(OXELUID_MONO_S2_14, 3, 4, {9});
  MaskRun skipping(in, in, moved, kept);
  skipping.effect.SetProcessingMode(koJXModeAllChannels | koJXModeSkipEvenLines);
  ASSERT_TRUE(VerifiesAndExecutes(skipping.effect));
  EXPECT_EQ(kept, Frame::FromRows(OXELUID_MONO_S2_14, {{9, 9, 9}, {-200, 400, 6}, {9, 9, 9}, {-300, 500, 7}}));
}

TEST(DeinterlaceImage, VectorAndScalarPathsAgree) {
  // Widths either side of a vector step, with the margins that a ROI inside the frame gets.
  for (const int width : {10, 18, 38}) {
    const std::vector<Frame> frames = [&] {
      std::vector<Frame> noise;
      for (uint32_t seed = 1; seed <= 3; ++seed) noise.push_back(Frame::Noise(OXELUID_CbYCrY_16, width + 4, 12, seed));
      return noise;
    }();
    // Blends, then still everywhere, then moving nearly everywhere.
    const std::pair<double, double> thresholds[] = {{0.1, 0.4}, {0, 0}, {0, 0.003}};
    for (const int switches : {0, 15}) {
      for (const auto& [low, high] : thresholds) {
        SCOPED_TRACE(testing::Message() << width << " wide, switches " << switches << ", thresholds " << low << " "
                                        << high);
        std::vector<Frame> outputs;
        std::vector<std::vector<float>> masks;
        for (const Path path : kBothPaths) {
          Frame out = frames[0].Blank();
          koJXDeinterlaceImage effect;
          Connect(effect, frames[1], out);
          effect.SetCompImgA(frames[0]);
          effect.SetCompImgB(frames[2]);
          effect.SetMode(koJXDeinterlaceModeAdvancedAdaptive);
          effect.SetMinThreshold(low);
          effect.SetMaxThreshold(high);
          effect.SetCombFilter(switches & 1);
          effect.SetBlurring(switches & 2);
          effect.SetDilation(switches & 4);
          effect.SetLUTBasedInterpolation(0);
          effect.SetROI({2, 2, width, 8});
          effect.SetOutputOffset({2, 2});
          const iptr<IWGImage> mask = MaskImage();
          effect.SetMotionMaskOutput(mask);
          ASSERT_TRUE(VerifiesAndExecutes(effect));
          outputs.push_back(out);
          std::vector<float> values;
          const koJXBbox2l size = SizeOf(mask);
          for (int y = 0; y < size.size.y; ++y) {
            for (int x = 0; x < size.size.x; ++x) values.push_back(MaskAt(mask, x, y));
          }
          masks.push_back(values);
        }
        EXPECT_EQ(outputs[0], outputs[1]);
        EXPECT_EQ(masks[0], masks[1]);
      }
    }
  }
}

TEST(DeinterlaceImage, TheVectorCombReachesTheScalarLevels) {
  // Lumas a few levels apart keep every frame difference below the comb's level and spread the comb ratios over all
  // of its levels, the second ratio deciding some, with comb thresholds that are and are not whole floats.
  for (const _hmwUID& format : {OXELUID_CbYCrY_16, OXELUID_YCC_422_16}) {
    const bool chroma_first = format == OXELUID_CbYCrY_16;
    std::vector<Frame> frames;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      Frame frame(format, 46, 14);
      frame.Paint([&](int x, int y) {
        const uint32_t hash = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^ (seed * 83492791u);
        const double luma = 100 + double(hash % 1009 % 9);
        return chroma_first ? Samples(128, luma) : Samples(luma, 128);
      });
      frames.push_back(frame);
    }
    for (const float comb : {0.5f, 2.0f, 7.3f, 30.0f}) {
      SCOPED_TRACE(testing::Message() << FormatName(format) << ", comb threshold " << comb);
      std::vector<std::vector<float>> masks;
      for (const Path path : kBothPaths) {
        Frame out = frames[0].Blank();
        koJXDeinterlaceImage effect;
        Connect(effect, frames[1], out);
        effect.SetCompImgA(frames[0]);
        effect.SetCompImgB(frames[2]);
        effect.SetMode(koJXDeinterlaceModeAdvancedAdaptive);
        effect.SetMinThreshold(0);
        effect.SetMaxThreshold(0.4);
        effect.SetCombFilterThreshold(comb);
        effect.SetBlurring(0);
        effect.SetDilation(0);
        effect.SetLUTBasedInterpolation(0);
        effect.SetROI({2, 2, 40, 10});
        effect.SetOutputOffset({2, 2});
        const iptr<IWGImage> mask = MaskImage();
        effect.SetMotionMaskOutput(mask);
        ASSERT_TRUE(VerifiesAndExecutes(effect));
        std::vector<float> values;
        const koJXBbox2l size = SizeOf(mask);
        for (int y = 0; y < size.size.y; ++y) {
          for (int x = 0; x < size.size.x; ++x) values.push_back(MaskAt(mask, x, y));
        }
        masks.push_back(values);
      }
      EXPECT_EQ(masks[0], masks[1]);
      // Each level of the comb is reached: hi / 2 (0.5 of the mask), 2 hi / 5 (0.4), and hi (1).
      for (const float level : {0.4f, 0.5f, 1.0f}) {
        EXPECT_NE(std::find(masks[1].begin(), masks[1].end(), level), masks[1].end()) << level;
      }
    }
  }
}

TEST(DeinterlaceImage, TheVectorCombTakesItsFloorAndSparesTheMovingPixels) {
  // Fields a step apart on flat frames: every sum's excess is twice the step and no pair has a spread, so a squared
  // excess just at the floor is a comb of the highest level. One pixel in four moves by 70, above the comb's level of
  // 2 hi / 3 (hi is 88 here), and keeps its own motion however combed its rows are.
  struct Case {
    float comb;  // Whose floor is 4 or 16.
    int step;
  } cases[] = {{9, 1}, {37, 2}};
  for (const _hmwUID& format : {OXELUID_CbYCrY_16, OXELUID_YCC_422_16}) {
    const bool chroma_first = format == OXELUID_CbYCrY_16;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << FormatName(format) << ", comb threshold " << c.comb);
      const auto frame = [&](int moved) {
        Frame made(format, 23, 12);
        made.Paint([&](int x, int y) {
          const double luma = 100 + c.step * (y % 2) + (x % 4 == 1 ? moved : 0);
          return chroma_first ? Samples(128, luma) : Samples(luma, 128);
        });
        return made;
      };
      const Frame still = frame(0), moving = frame(70);
      std::vector<std::vector<float>> masks;
      for (const Path path : kBothPaths) {
        Frame out = still.Blank();
        MaskRun run(moving, still, still, out);
        run.effect.SetCombFilter(1);
        run.effect.SetCombFilterThreshold(c.comb);
        run.effect.SetMinThreshold(0.05);
        run.effect.SetMaxThreshold(0.4);
        const iptr<IWGImage> mask = MaskImage();
        run.effect.SetMotionMaskOutput(mask);
        ASSERT_TRUE(VerifiesAndExecutes(run.effect));
        std::vector<float> values;
        const koJXBbox2l size = SizeOf(mask);
        for (int y = 0; y < size.size.y; ++y) {
          for (int x = 0; x < size.size.x; ++x) values.push_back(MaskAt(mask, x, y));
        }
        masks.push_back(values);
      }
      EXPECT_EQ(masks[0], masks[1]);
      for (const float level : {1.0f, 70.0f / 88}) {
        EXPECT_NE(std::find(masks[1].begin(), masks[1].end(), level), masks[1].end()) << level;
      }
    }
  }
}

TEST(DeinterlaceImage, ReadsItsLutFile) {
  // A window of five columns; a region that runs over a row's end; classes written as the file allows.
  const LutFile lut(
      "% window, five wide\n5\n"
      "0 0 1 1 2\n2 0 0 0 0\n-1 3 3 3 0\n0 0 0 4 4\n"
      "%classes 3 and bits 8\n3 8\n"
      "2 [2 0.5 ][4 0.5 ]\n1 [ 3 1.0 ]\n1 [1 1 ]\n"
      "% the table\n0\n" +
      [] {
        std::string table;
        for (int i = 0; i < 256; ++i) table += std::to_string(1 + i % 3) + " ";
        return table;
      }());
  const LUTParameters* record = lut.record();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->windowWidth, 5);
  EXPECT_EQ(record->halfWidth, 3);
  EXPECT_EQ(record->cells[0]->columnOffset, -2);
  EXPECT_EQ(record->cells[4]->columnOffset, 2);
  EXPECT_EQ(record->cells[15]->lineOffset, 3);
  EXPECT_EQ(record->classCount, 3);
  EXPECT_EQ(record->codeBits, 8);
  EXPECT_EQ(record->classTableSize, 257);
  EXPECT_EQ(record->regionCount, 4);
  EXPECT_EQ(record->labelledCellCount, 10);
  EXPECT_EQ((std::vector<int>(record->rowSpanStart, record->rowSpanStart + 4)), (std::vector<int>{-1, -3, -3, 0}));
  // Runs: 1 1 at the top; 2 over the row's end; 3 3 3; then the last two cells, 4 and 4, each alone.
  ASSERT_EQ(record->runCount, 5);
  EXPECT_EQ(record->cells[4]->runLength, 2);
  const int lengths[] = {2, 2, 3, 1, 1};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(record->runs[k]->runLength, lengths[k]) << k;
  EXPECT_EQ(record->classFilters[0][0].runIndex, 2);
  EXPECT_EQ(record->classFilters[0][1].runIndex, 4);
  EXPECT_EQ(record->classFilters[0][1].weight, 0.5f);
  EXPECT_EQ(record->classFilters[0][1].tapCount, 2);
  EXPECT_EQ(record->classFilters[1][0].runIndex, 3);
  EXPECT_EQ(record->classTable[4], 2);

  // What a record may not be.
  for (const char* broken :
       {"%w\n1\n1\n2\n3\n4\n%c\n2 4\n1 [1 1 ]\n1 [1 1 ]\n%t\n0\n1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1",
        "%w\n1\n1\n2\n3\n4\n%c\n3 4\n1 [5 1 ]\n1 [1 1 ]\n1 [1 1 ]\n%t\n0\n1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1",
        "%w\n1\n1\n2\n3\n4\n%c\n3 4\n1 [1 1 ]\n1 [1 1 ]\n1 [1 1 ]\n%t\n0\n1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 4",
        "%w\n1\n1\n2\n3\n4\n%c\n3 2\n1 [1 1 ]\n1 [1 1 ]\n1 [1 1 ]\n%t\n0\n1 1 1 1",
        "%w\n1\n1\n2\n3\n4\n%c\n3 4\n1 [1 1 ]\n"}) {
    EXPECT_EQ(LutFile(broken).record(), nullptr) << broken;
  }
  // A few bytes that ask for a table of 2^30 classes are refused without making it.
  rusage before = {}, after = {};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(LutFile("%w\n1\n1\n2\n3\n4\n%c\n3 30\n1 [1 1 ]\n1 [1 1 ]\n1 [1 1 ]\n%t\n0\n1 1 1").record(), nullptr);
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes";
  LUTParameters* missing = reinterpret_cast<LUTParameters*>(1);
  koJXDeinterlaceImage::readLUTFile("/nonexistent/jx.lut", missing);
  EXPECT_EQ(missing, nullptr);
}

/// Six consecutive frames of bands that move.
std::vector<Frame> MovingFrames(const _hmwUID& format) {
  std::vector<Frame> frames;
  for (int t = 0; t < 6; ++t) {
    Frame frame(format, 24, 16);
    frame.Paint([&](int x, int y) { return PixelOf(frame, ((x + 3 * t) / 4 + y / 3) % 2 == 0 ? 40 : 200); });
    frames.push_back(frame);
  }
  return frames;
}

TEST(DeinterlaceImage, KeepsItsImagesThroughARenderingSequence) {
  // One filter for all, and one for each of the first row's, the last row's and the other classes.
  const LutFile one(OneTapLut(1)),
      three("%w\n1\n1\n2\n3\n4\n%c\n3 4\n1 [3 1 ]\n1 [2 1 ]\n1 [4 1 ]\n%t\n0\n1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1");
  for (const auto& [format, lut] : {std::pair<_hmwUID, const LutFile&>{OXELUID_RGBA_RAW_32, one},
                                    {OXELUID_CbYCrY_16, one},
                                    {OXELUID_RGBA_RAW_32, three},
                                    {OXELUID_CbYCrY_16, three}}) {
    SCOPED_TRACE(testing::Message() << FormatName(format) << (&lut == &one ? ", one filter" : ", three filters"));
    const std::vector<Frame> frames = MovingFrames(format);
    koJXDeinterlaceImage sequence;
    sequence.StartRendering();
    const iptr<IWGImage> mask = MaskImage();
    for (size_t t = 0; t + 2 < frames.size(); ++t) {
      SCOPED_TRACE(t);
      const auto set = [&](koJXDeinterlaceImage& effect, const Frame& out) {
        Connect(effect, frames[t + 1], out);
        effect.SetCompImgA(frames[t]);
        effect.SetCompImgB(frames[t + 2]);
        effect.SetMode(koJXDeinterlaceModeAdvancedAdaptive);
        effect.SetLUTParameters(lut.record());
        // The last call moves the ROI within the same widened region, which starts the sequence again.
        effect.SetROI(t == 3 ? koJXBbox2l(2, 1, 20, 14) : koJXBbox2l(4, 1, 16, 14));
        effect.SetOutputOffset({0, 0});
      };
      Frame in_sequence = frames[0].Blank(), alone = frames[0].Blank();
      set(sequence, in_sequence);
      if (t == 1) sequence.SetMotionMaskOutput(mask);
      ASSERT_TRUE(VerifiesAndExecutes(sequence));
      koJXDeinterlaceImage single;
      set(single, alone);
      ASSERT_TRUE(VerifiesAndExecutes(single));
      EXPECT_EQ(in_sequence, alone);
    }
    EXPECT_GT(MaskAt(mask, 10, 5) + MaskAt(mask, 11, 5) + MaskAt(mask, 12, 5), 0);
    sequence.StopRendering();
  }
}

TEST(DeinterlaceImage, StartsASequenceAgainWhenItsRoiChanges) {
  // The widened region stays, but the ROI and its class map grow: the sequence must not keep the smaller map.
  const LutFile three(
      "%w\n1\n1\n2\n3\n4\n%c\n3 4\n1 [3 1 ]\n1 [2 1 ]\n1 [4 1 ]\n%t\n0\n1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1");
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_CbYCrY_16}) {
    SCOPED_TRACE(FormatName(format));
    const Frame in = Frame::Noise(format, 48, 9, 4);
    Frame far = in;
    far.Paint([&](int x, int y) {
      std::vector<double> pixel;
      for (const double sample : in.Pixel(x, y)) pixel.push_back(255 - sample);
      return Samples(pixel);
    });
    const auto set = [&](koJXDeinterlaceImage& effect, const Frame& a, const Frame& b, const koJXBbox2l& roi) {
      Connect(effect, in, a);
      effect.SetOutputImgB(b);
      effect.SetCompImgA(far);
      effect.SetCompImgB(far);
      effect.SetMode(koJXDeinterlaceModeAdvancedAdaptive);
      effect.SetMaxThreshold(0.003);
      effect.SetLUTParameters(three.record());
      effect.SetROI(roi);
      effect.SetOutputOffset(roi.offset);
      EXPECT_TRUE(VerifiesAndExecutes(effect));
    };
    koJXDeinterlaceImage sequence;
    sequence.StartRendering();
    Frame a = in.Blank(), b = in.Blank(), expected_a = in.Blank(), expected_b = in.Blank();
    set(sequence, a, b, {4, 0, 40, 9});
    set(sequence, a, b, {0, 0, 48, 9});
    sequence.StopRendering();
    koJXDeinterlaceImage single;
    set(single, expected_a, expected_b, {0, 0, 48, 9});
    EXPECT_EQ(a, expected_a);
    EXPECT_EQ(b, expected_b);
  }
}

TEST(DeinterlaceImage, RunsInPlaceAsIntoAnotherImage) {
  // One filter straight up, one that takes the pixels up and down a column to the left: beyond the last row, those
  // below must not be read from the row that is being written.
  const LutFile straight(OneTapLut(-1)),
      diagonal(
          "%w\n3\n0 0 0\n1 0 0\n2 0 0\n0 0 0\n%c\n3 2\n2 [1 0.5 ][2 0.5 ]\n2 [1 0.5 ][2 0.5 ]\n"
          "2 [1 0.5 ][2 0.5 ]\n%t\n0\n1 2 3 1");
  ASSERT_NE(diagonal.record(), nullptr);
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_CbYCrYA_24}) {
    const std::vector<Frame> frames = MovingFrames(format);
    for (const auto& [shift, lut] : {std::pair<int, const LutFile&>{0, straight}, {1, straight}, {0, diagonal}}) {
      SCOPED_TRACE(testing::Message() << FormatName(format) << ", shift " << shift << ", "
                                      << (&lut == &straight ? "straight" : "diagonal"));
      const auto run = [&](const Frame& input, const Frame& a, const Frame* b) {
        koJXDeinterlaceImage effect;
        Connect(effect, input, a);
        if (b) effect.SetOutputImgB(*b);
        effect.SetCompImgA(frames[0]);
        effect.SetCompImgB(frames[2]);
        effect.SetMode(koJXDeinterlaceModeAdvancedAdaptive);
        effect.SetLUTParameters(lut.record());
        effect.SetROI({0, 0, 24, 16 - shift});
        effect.SetOutputOffset({0, shift});
        EXPECT_TRUE(VerifiesAndExecutes(effect));
      };
      Frame expected_a = frames[1].Blank(), expected_b = frames[1].Blank();
      run(frames[1], expected_a, &expected_b);
      Frame alone = frames[1], with_b = frames[1], b = frames[1].Blank();
      run(alone, alone, nullptr);
      run(with_b, with_b, &b);
      const koJXBbox2l written = {0, shift, 24, 16 - shift};
      EXPECT_TRUE(SamePixelsInside(written, alone, expected_a));
      EXPECT_TRUE(SamePixelsInside(written, with_b, expected_a));
      EXPECT_TRUE(SamePixelsInside(written, b, expected_b));
    }
  }
}

TEST(DeinterlaceImage, ReadsAComparisonImageThatItWritesFromACopy) {
  // The mask reads comparison image A's rows of both fields, after output A's own rows have been copied into it.
  const std::vector<Frame> frames = MovingFrames(OXELUID_RGBA_RAW_32);
  const auto run = [&](const Frame& a, const Frame& out) {
    koJXDeinterlaceImage effect;
    Connect(effect, frames[1], out);
    effect.SetCompImgA(a);
    effect.SetCompImgB(frames[2]);
    effect.SetMode(koJXDeinterlaceModeAdvancedAdaptive);
    effect.SetLUTBasedInterpolation(0);
    EXPECT_TRUE(VerifiesAndExecutes(effect));
  };
  Frame expected = frames[0].Blank(), both = frames[0];
  run(frames[0], expected);
  run(both, both);
  EXPECT_EQ(both, expected);
}

// Any one allocation of a run in the motion-mask mode may fail, on any thread: the run then refuses with nothing
// written, or gives the bytes of an ordinary run. The luma images of RGB, the image of classes and the rows with which
// each band spreads the mask over its field were made after the main field had been copied into the output.
TEST(DeinterlaceImage, ARunShortOfMemoryRefusesBeforeItWrites) {
  const LutFile lut(OneTapLut(1));
  ASSERT_NE(lut.record(), nullptr);
  struct Spread {
    bool blurring, dilation;
  };
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_CbYCrYA_24}) {
    const Frame in = Frame::Noise(format, 62, 96, 1), a = Frame::Noise(format, 62, 96, 2);
    const Frame b = Frame::Noise(format, 62, 96, 3);
    for (const bool classes : {false, true}) {
      for (const Spread spread : {Spread{false, false}, Spread{true, true}, Spread{false, true}, Spread{true, false}}) {
        // Each spread once, with classes or without.
        if ((spread.blurring != spread.dilation) && classes != spread.blurring) continue;
        SCOPED_TRACE(testing::Message() << FormatName(format) << (classes ? ", with classes" : "")
                                        << (spread.blurring ? ", blurred" : "")
                                        << (spread.dilation ? ", dilated" : ""));
        EXPECT_TRUE(RefusesEachAllocationBeforeItWrites([&](unsigned concurrency, const FailingExecution& execute) {
          Frame out = in.Blank();
          MaskRun run(in, a, b, out);
          run.effect.SetLUTBasedInterpolation(classes);
          if (classes) run.effect.SetLUTParameters(lut.record());
          run.effect.SetBlurring(spread.blurring);
          run.effect.SetDilation(spread.dilation);
          return RunWritten(run.effect, concurrency, execute, out);
        }));
      }
    }
  }
}

TEST(DeinterlaceImage, GivesEachRunsMaskToTheHost) {
  const std::vector<Frame> frames = MovingFrames(OXELUID_CbYCrY_16);
  const auto set = [&](koJXDeinterlaceImage& effect, size_t t, const Frame& out) {
    Connect(effect, frames[t + 1], out);
    effect.SetCompImgA(frames[t]);
    effect.SetCompImgB(frames[t + 2]);
    effect.SetMode(koJXDeinterlaceModeAdvancedAdaptive);
    effect.SetLUTBasedInterpolation(0);
  };
  const iptr<IWGImage> mask = MaskImage(), last = MaskImage();
  koJXDeinterlaceImage effect;
  effect.SetMotionMaskOutput(mask);
  Frame into = frames[0].Blank();
  for (size_t t = 0; t < 2; ++t) {
    set(effect, t, into);
    ASSERT_TRUE(VerifiesAndExecutes(effect));
  }
  koJXDeinterlaceImage fresh;
  Frame out = frames[0].Blank();
  set(fresh, 1, out);
  fresh.SetMotionMaskOutput(last);
  ASSERT_TRUE(VerifiesAndExecutes(fresh));
  ASSERT_EQ(SizeOf(mask), koJXBbox2l(0, 0, 24, 16));
  float total = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) {
      EXPECT_EQ(MaskAt(mask, x, y), MaskAt(last, x, y)) << x << ", " << y;
      total += MaskAt(mask, x, y);
    }
  }
  EXPECT_GT(total, 0);
  // Without the host's image the effect keeps a mask of its own for the run.
  effect.SetMotionMaskOutput(nullptr);
  ASSERT_TRUE(VerifiesAndExecutes(effect));
  // A mask that is one of the frames would be remade under the effect's feet.
  Frame input = frames[2], a = frames[1], b = frames[3];
  for (Frame* frame : {&input, &into, &a, &b}) {
    koJXDeinterlaceImage shared;
    Connect(shared, input, into);
    shared.SetCompImgA(a);
    shared.SetCompImgB(b);
    shared.SetMode(koJXDeinterlaceModeAdvancedAdaptive);
    shared.SetLUTBasedInterpolation(0);
    shared.SetMotionMaskOutput(*frame);
    const Frame before = *frame;
    EXPECT_EQ(VerifyError(shared), oxelErrImagesNotDistinct);
    EXPECT_EQ(ExecuteError(shared), oxelErrImagesNotDistinct);
    EXPECT_EQ(*frame, before);
  }
}

// An image on the host's own memory cannot be given the mask's size: the run refuses, and the image keeps its format,
// size, pitch and bytes, where the mask's format was left on memory of another sample size.
TEST(DeinterlaceImage, LeavesAMaskOnTheHostsMemoryAsItWasWhereItCannotTakeTheMasksSize) {
  const Frame in = Frame::Noise(OXELUID_MONO_RAW_8, 8, 12, 1), a = Frame::Noise(OXELUID_MONO_RAW_8, 8, 12, 2);
  struct Case {
    _hmwUID format;
    int width, height;
  } cases[] = {{OXELUID_MONO_RAW_8, 9, 35}, {OXELUID_RGBA_FLOAT, 3, 5}, {OXELUID_MONO_FLOAT, 8, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(FormatName(c.format));
    const unsigned pixel = oxelGetPixelSizeFromFormat(c.format);
    std::vector<unsigned char> memory(size_t(c.width) * c.height * pixel, 0x5A);
    iptr<IWGImage2> host;
    ASSERT_EQ(koJXCreateImage(IID_IWGImage2, host.Receive()), oxelResultOk);
    ASSERT_EQ(host->SetPixelArray(c.width, c.height, c.format, memory.data(), nullptr, 0, 0), oxelResultOk);
    const iptr<IWGImage> mask = kojx::Query<IWGImage>(host.Get());
    Frame out = in.Blank();
    const Frame before = out;
    MaskRun run(in, a, a, out);
    run.effect.SetMotionMaskOutput(mask);
    EXPECT_EQ(ExecuteError(run.effect), oxelErrOutOfMemory);
    EXPECT_EQ(out, before);
    _hmwUID format{};
    mask->GetFormat(&format);
    unsigned pixel_size = 0;
    mask->GetPixelSize(&pixel_size);
    void* video = nullptr;
    void* alpha = nullptr;
    host->GetPixelArray(&video, &alpha);
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(pixel_size, pixel);
    EXPECT_EQ(SizeOf(mask), koJXBbox2l(0, 0, c.width, c.height));
    EXPECT_EQ(host->GetVideoPitch(), unsigned(c.width) * pixel);
    EXPECT_EQ(video, memory.data());
    EXPECT_TRUE(std::ranges::all_of(memory, [](unsigned char byte) { return byte == 0x5A; }));
  }
}

Subject MaskSubject(bool lut_based) {
  static const LutFile lut(OneTapLut(1));
  return {.make =
              [=](const Scene& scene) {
                auto effect = std::make_unique<koJXDeinterlaceImage>();
                effect->SetInputImg(scene.inputs[0]);
                effect->SetOutputImg(scene.output);
                effect->SetCompImgA(scene.inputs[1]);
                effect->SetCompImgB(scene.inputs[2]);
                effect->SetMode(koJXDeinterlaceModeAdvancedAdaptive);
                effect->SetLUTBasedInterpolation(lut_based);
                effect->SetLUTParameters(lut.record());
                effect->SetROI(scene.roi);
                effect->SetOutputOffset(scene.output_offset);
                return std::unique_ptr<koJXProcessor>(std::move(effect));
              },
          .input_count = 3,
          .takes_mask = false};
}

TEST(DeinterlaceImage, KeepsTheContract) {
  for (const bool lut_based : {false, true}) {
    SCOPED_TRACE(lut_based ? "with LUT" : "without LUT");
    EXPECT_TRUE(KeepsContract(MaskSubject(lut_based), {.in_place = true}));
  }
}

}  // namespace
}  // namespace jxtest
