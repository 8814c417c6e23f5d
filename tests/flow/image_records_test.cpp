/*
 * Tests the ojrx image-record calls on small planes whose results are worked out by hand or
 * recomputed by a plain loop in the test. Make builds a record and fills it from a flat vector, a
 * call under test runs on it, and Samples copies the whole plane back for comparison. Outputs are
 * often pre-filled with a marker, so that samples a call must leave alone can be told from those
 * it writes. Regions are locals that a record merely points to, so a test takes them off its
 * records before those are released. The two line tests share ForEachLineCase, which walks widths,
 * regions and border settings.
 */
#include "jx/flow/image_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "support/paths.h"
#include "support/runs.h"

namespace jxtest {
namespace {

struct Release {
  // The value 3 releases the record, where 4 is shown below to change nothing. unique_ptr skips
  // its deleter for a null pointer, so a refused header does not get here.
  void operator()(_IplImage* image) const { ojrxDeallocate(image, 3); }
};
using Record = std::unique_ptr<_IplImage, Release>;

/// An allocated image record of `channels` x depth, width x height, with its samples set from `values` in rows.
template <class T>
Record Make(int channels, int depth, int width, int height, const std::vector<T>& values = {}) {
  Record image(ojrxCreateImageHeader(channels, channels == 4 ? 4 : 0, depth, "GRAY", "GRAY", 0, 0, 8, width, height,
                                     nullptr, nullptr, nullptr, nullptr));
  // Float planes have their own allocation call. Both branches ask for a fill with zero, so a
  // record made without values starts as zeros.
  if (depth == 32) {
    ojrxAllocateImageFP(image.get(), 1, 0.0f);
  } else {
    ojrxAllocateImage(image.get(), 1, 0);
  }
  // One flat copy is right only because rows have no padding, which the first test checks. The
  // caller must not pass more than imageSize bytes.
  if (!values.empty()) std::memcpy(image->imageData, values.data(), values.size() * sizeof(T));
  return image;
}

template <class T>
std::vector<T> Samples(const _IplImage& image) {
  // T has to match the record's depth, since it sets both the step and the count: 30 bytes read as
  // uint16_t give 15 samples. The region is ignored, so samples outside it are compared too.
  const T* first = reinterpret_cast<const T*>(image.imageData);
  return std::vector<T>(first, first + image.imageSize / sizeof(T));
}

using Words = std::vector<uint16_t>;
using Bytes = std::vector<uint8_t>;
using Floats = std::vector<float>;

TEST(ImageRecords, HeadersAreUnpaddedAndOwnTheirBlock) {
  _IplImage* image = ojrxCreateImageHeader(1, 0, 16, "GRAY", "GRAY", 0, 0, 8, 5, 3, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(image, nullptr);
  // 5 samples of 2 bytes give a step of 10, not rounded up to 12 or 16, and 3 rows give 30 bytes.
  EXPECT_EQ(image->widthStep, 10);
  EXPECT_EQ(image->imageSize, 30);
  EXPECT_EQ(image->imageData, nullptr);
  ojrxAllocateImage(image, 0, 0);
  EXPECT_EQ(image->imageData, image->imageDataOrigin);
  ojrxDeallocate(image, 4);  // changes nothing
  EXPECT_NE(image->imageData, nullptr);
  ojrxDeallocate(image, 3);
  // 65536 x 65536 x 4 is 2^34 bytes, more than 32 bits can count, so the request is refused with a
  // null header.
  EXPECT_EQ(ojrxCreateImageHeader(4, 4, 8, "RGBA", "BGRA", 0, 0, 8, 65536, 65536, nullptr, nullptr, nullptr, nullptr),
            nullptr);
}

TEST(ImageRecords, ArithmeticClampsAndSkipsWhatItDoesNotHandle) {
  Record a = Make<uint16_t>(1, 16, 2, 1, Words{40000, 100}), b = Make<uint16_t>(1, 16, 2, 1, Words{30000, 200});
  ojrxAdd(a.get(), b.get(), a.get());
  // 40000 + 30000 is 70000, which stops at 65280, that is 255 x 256, and not at 65535.
  EXPECT_EQ(Samples<uint16_t>(*a), (Words{65280, 300}));
  Record c = Make<uint8_t>(4, 8, 1, 1, Bytes{200, 1, 2, 3}), d = Make<uint8_t>(4, 8, 1, 1, Bytes{100, 1, 2, 3});
  ojrxAdd(c.get(), d.get(), c.get());
  // Bytes stop at 255, and the fourth one is summed like the others: 3 + 3 is 6.
  EXPECT_EQ(Samples<uint8_t>(*c), (Bytes{255, 2, 4, 6}));
  // Signed 16-bit records are passed over. Had any of the three calls acted, the final comparison
  // would differ: the set would leave 1, the add 14, the copy 65280 and 300.
  Record s = Make<uint16_t>(1, kIplDepthSigned16, 2, 1, Words{7, 7});
  ojrxSet(s.get(), 1);
  ojrxAdd(s.get(), s.get(), s.get());
  ojrxCopy(a.get(), s.get());
  EXPECT_EQ(Samples<uint16_t>(*s), (Words{7, 7}));

  Record f = Make<float>(1, 32, 3, 1, Floats{1, 2, 3});
  // The fields are channel, x, y, width and height, so this region is the middle sample alone.
  _IplROI roi{0, 1, 0, 1, 1};
  f->roi = &roi;
  ojrxMultiplySFP(f.get(), f.get(), 10);  // only the region
  f->roi = nullptr;
  EXPECT_EQ(Samples<float>(*f), (Floats{1, 20, 3}));
}

TEST(ImageRecords, ConvertsToYCrCbWithoutClamping) {
  Record rgb = Make<uint8_t>(4, 8, 4, 1, Bytes{0, 0, 0, 9, 255, 255, 255, 9, 0, 0, 255, 9, 0, 255, 0, 9});
  Record ycc = Make<uint8_t>(4, 8, 4, 1);
  ojrxRGB2YCrCb(rgb.get(), ycc.get());
  // Red is the third byte of a pixel: 0, 0, 255 gives a luma of 76, from 0.299 x 255. Its second
  // output is 1, as left when a sum just past 255 wraps in a byte; clamping would give 255. White
  // yields 130 and 132 where black has 128. The fourth byte comes out 0 though the source holds 9.
  EXPECT_EQ(Samples<uint8_t>(*ycc), (Bytes{0, 128, 128, 0, 255, 130, 132, 0, 76, 1, 86, 0, 149, 20, 44, 0}));
}

TEST(ImageRecords, AlphaCompositeTruncatesAndKeepsTheFourthByte) {
  Record a = Make<uint8_t>(4, 8, 1, 1, Bytes{100, 0, 255, 1}), b = Make<uint8_t>(4, 8, 1, 1, Bytes{201, 255, 0, 2});
  Record out = Make<uint8_t>(4, 8, 1, 1, Bytes{0, 0, 0, 77});
  ojrxAlphaCompositeC(a.get(), b.get(), out.get(), 0, 128, 255, 0, 0);
  // With 128 the first source weighs slightly more than the second, and fractions are cut off: 255
  // over 0 gives 128 and 0 over 255 gives 126. Rounding instead would fail here.
  EXPECT_EQ(Samples<uint8_t>(*out), (Bytes{150, 126, 128, 77}));
  // 300 acts as full weight for the first source, and -5 further down as none, so values out of
  // range are held to the ends.
  ojrxAlphaCompositeC(a.get(), b.get(), out.get(), 0, 300, 255, 0, 0);
  EXPECT_EQ(Samples<uint8_t>(*out), (Bytes{100, 0, 255, 77}));
  ojrxAlphaCompositeC(a.get(), b.get(), out.get(), 0, -5, 255, 0, 0);
  EXPECT_EQ(Samples<uint8_t>(*out), (Bytes{201, 255, 0, 77}));
}

TEST(ImageRecords, PixelsOfOneByteCanBePutButNotGot) {
  Record mono = Make<uint8_t>(1, 8, 2, 1, Bytes{0, 0});
  uint8_t value = 42, got = 9;
  ojrxPutPixel(mono.get(), 1, 0, &value);
  // Getting a one-byte pixel returns without touching the destination, so got keeps its 9.
  ojrxGetPixel(mono.get(), 1, 0, &got);
  EXPECT_EQ(Samples<uint8_t>(*mono), (Bytes{0, 42}));
  EXPECT_EQ(got, 9);
  ojrxPutPixel(mono.get(), 2, 0, &value);  // outside: nothing
  _IplROI roi{0, 0, 0, 1, 1};
  mono->roi = &roi;
  // The clone takes over the region pointer itself and not a copy of the region, so it has to be
  // released while roi is still in scope.
  _IplImage* clone = ojrxCloneImage(mono.get());
  EXPECT_EQ(clone->roi, &roi);
  mono->roi = nullptr;
  ojrxDeallocate(clone, 3);
}

TEST(ImageRecords, ConvolutionRepeatsTheNearestSample) {
  int pyramid[5] = {16, 64, 96, 64, 16};
  _IplConvKernel* binomial = ojrxCreateConvKernel(5, 1, 2, 0, pyramid, 8);
  const Words row = {100, 200, 40, 80, 160, 20};
  Record source = Make<uint16_t>(1, 16, 6, 1, row), out = Make<uint16_t>(1, 16, 6, 1);
  ojrxConvolveSep2D(source.get(), out.get(), binomial, binomial, false);  // horizontal only
  // Positions left of the row take its first sample, 100: 9600 + 19200 + 2240 is 31040, and >> 8
  // gives 121.
  EXPECT_EQ(Samples<uint16_t>(*out)[0], (96 * 100 + 64 * (100 + 200) + 16 * (100 + 40)) >> 8);
  _IplROI roi{0, 1, 0, 5, 1};
  source->roi = &roi;
  ojrxConvolveSep2D(source.get(), out.get(), binomial, nullptr, false);
  // The region starts at x = 1, but with the border off the kernel still reads the 100 to its
  // left, and the tap beyond that falls back on the same 100.
  EXPECT_EQ(Samples<uint16_t>(*out)[1], (96 * 200 + 64 * (100 + 40) + 16 * (100 + 80)) >> 8);
  ojrxConvolveSep2D(source.get(), out.get(), binomial, nullptr, true);
  // With the border on, the region's own first sample, 200, stands in on the left, and the result
  // rises from 121 to 152.
  EXPECT_EQ(Samples<uint16_t>(*out)[1], (96 * 200 + 64 * (200 + 40) + 16 * (200 + 80)) >> 8);
  source->roi = nullptr;
  ojrxDeleteConvKernel(binomial);

  // The taps are applied in reverse, the last one on the left neighbour, so this gives half of
  // right minus left. On the ramp that is 1 inside and 0.5 at the ends, where the missing
  // neighbour equals the sample itself.
  float derivative[3] = {0.5f, 0, -0.5f};
  _IplConvKernelFP* diff = ojrxCreateConvKernelFP(3, 1, 1, 0, derivative);
  Record ramp = Make<float>(1, 32, 4, 1, Floats{0, 1, 2, 3}), slope = Make<float>(1, 32, 4, 1);
  ojrxConvolveSep2DFP(ramp.get(), slope.get(), nullptr, diff, nullptr, false);
  EXPECT_EQ(Samples<float>(*slope), (Floats{0.5f, 1, 1, 0.5f}));
  ojrxDeleteConvKernelFP(diff);
}

/// The lines that the convolution tests walk: every width from one sample to 13, regions starting at every second
/// sample and ending at every third, the border off and on; `first` and `last` bound the nearest-sample rule.
struct LineCase {
  // x1 is one past the region's last sample, while first and last are both inclusive. For a region
  // from 2 to 6 in a width of 9 they are 0 and 8 with the border off, 2 and 5 with it on.
  int width, x0, x1;
  bool border;
  int first, last;
};

template <class Check>
void ForEachLineCase(const Check& check) {
  // Region lengths come out as 1, 4, 7, 10 and 13, so some are shorter than the kernel and others
  // leave room for outputs away from both ends.
  for (int width = 1; width <= 13; ++width) {
    for (int x0 = 0; x0 < width; x0 += 2) {
      for (int x1 = x0 + 1; x1 <= width; x1 += 3) {
        for (const bool border : {false, true}) {
          // The trace lasts for one pass of the loop, so check has to run inside it for a failure
          // to name its case.
          SCOPED_TRACE(testing::Message() << width << " wide, " << x0 << " to " << x1 << ", border " << border);
          check(LineCase{width, x0, x1, border, border ? x0 : 0, border ? x1 - 1 : width - 1});
        }
      }
    }
  }
}

TEST(ImageRecords, FloatLinesTakeTheNearestSampleOnlyNearTheirEnds) {
  // Every output is the kernel over the nearest samples of the row, or of the region with the border on; the paired
  // form wherever the kernel is symmetric and the output is not at the region's ends. Each length from one sample,
  // regions at either end and between, the four forms of kernel, along rows and down columns. The last two kernels
  // are symmetric with taps that round, so that the paired and the general forms give different sums.
  const float kernels[6][5] = {{0.25f, 0.5f, 0.25f},
                               {0.1f, 0.7f, 0.3f},
                               {0.0625f, 0.25f, 0.375f, 0.25f, 0.0625f},
                               {0.3f, -0.2f, 0.6f, 0.15f, 0.05f},
                               {0.2f, 0.6f, 0.2f},
                               {0.05f, 0.3f, 0.3f, 0.3f, 0.05f}};
  const int lengths[6] = {3, 3, 5, 5, 3, 5};
  for (int kind = 0; kind < 6; ++kind) {
    const float* t = kernels[kind];
    const int length = lengths[kind], half = length / 2;
    const bool symmetric = length == 3 ? t[0] == t[2] : t[0] == t[4] && t[1] == t[3];
    // Made as one row of taps, the kernel serves for columns too: its place in the convolution
    // call decides the direction.
    _IplConvKernelFP* kernel = ojrxCreateConvKernelFP(length, 1, half, 0, const_cast<float*>(t));
    SCOPED_TRACE(kind);
    ForEachLineCase([&](const LineCase& line) {
      const auto [width, x0, x1, border, first, last] = line;
      Floats row(static_cast<size_t>(width));
      // The row moves in quarters, which float holds exactly: -8, 2.5, -4.25 and so on. The marker
      // -7 cannot occur in it, since 1 is not a multiple of 0.75.
      for (int k = 0; k < width; ++k) row[size_t(k)] = float((k * 37) % 23) * 0.75f - 8.0f;
      Floats expected(static_cast<size_t>(width), -7.0f);
      for (int i = x0; i < x1; ++i) {
        const auto at = [&](int k) { return row[size_t(std::clamp(i + k, first, last))]; };
        // With five taps and a region from 0 to 7, outputs 2 to 4 are paired while 0, 1, 5 and 6
        // use the general form. These limits follow the region even when the border is off and
        // real samples lie beyond it.
        const bool paired = symmetric && i >= x0 + half && i < x1 - half;
        // The sums must be grouped just like this, because results are compared exactly and float
        // addition depends on its order. The general form runs the taps backwards, t[2] on the
        // left neighbour.
        if (length == 3) {
          expected[size_t(i)] =
              paired ? t[1] * at(0) + t[0] * (at(-1) + at(1)) : t[2] * at(-1) + t[1] * at(0) + t[0] * at(1);
        } else {
          expected[size_t(i)] = paired ? t[2] * at(0) + t[1] * (at(-1) + at(1)) + t[0] * (at(-2) + at(2))
                                       : t[4] * at(-2) + t[3] * at(-1) + t[2] * at(0) + t[1] * at(1) + t[0] * at(2);
        }
      }
      Record source = Make<float>(1, 32, width, 1, row);
      Record out = Make<float>(1, 32, width, 1, Floats(size_t(width), -7.0f));
      _IplROI roi{0, x0, 0, x1 - x0, 1};
      source->roi = &roi;
      ojrxConvolveSep2DFP(source.get(), out.get(), nullptr, kernel, nullptr, border);
      source->roi = nullptr;
      EXPECT_EQ(Samples<float>(*out), expected);
      // The same line down the columns of a frame three samples wide.
      Record tall = Make<float>(1, 32, 3, width), tall_out = Make<float>(1, 32, 3, width);
      for (int k = 0; k < width; ++k) {
        for (int x = 0; x < 3; ++x) {
          reinterpret_cast<float*>(tall->imageData + k * tall->widthStep)[x] = row[size_t(k)];
          reinterpret_cast<float*>(tall_out->imageData + k * tall_out->widthStep)[x] = -7.0f;
        }
      }
      // The region turns with the line: the full width of 3, and rows x0 up to but not including
      // x1.
      _IplROI rows{0, 0, x0, 3, x1 - x0};
      tall->roi = &rows;
      ojrxConvolveSep2DFP(tall.get(), tall_out.get(), nullptr, nullptr, kernel, border);
      tall->roi = nullptr;
      for (int k = 0; k < width; ++k) {
        for (int x = 0; x < 3; ++x) {
          EXPECT_EQ(reinterpret_cast<const float*>(tall_out->imageData + k * tall_out->widthStep)[x],
                    expected[size_t(k)])
              << k;
        }
      }
    });
    ojrxDeleteConvKernelFP(kernel);
  }
}

TEST(ImageRecords, WordLinesTakeTheNearestSampleOnlyNearTheirEnds) {
  // The 16-bit kernels as the float ones above, along rows and down columns: three and five taps, and seven, which
  // takes the five-tap rule and leaves two outputs at each end of the region as they were.
  int three[3] = {64, 128, 64}, five[5] = {16, 64, 96, 64, 16}, seven[7] = {3, 16, 64, 96, 64, 16, 3};
  int* kernels[3] = {three, five, seven};
  for (int kind = 0; kind < 3; ++kind) {
    // Lengths run 3, 5 and 7, but seven taps use the five-tap sum on their first entries: 64 in
    // the centre, 16 beside it and 3 outermost.
    const int length = 3 + 2 * kind, form = kind == 0 ? 3 : 5;
    const int* t = kernels[kind];
    _IplConvKernel* kernel = ojrxCreateConvKernel(length, 1, length / 2, 0, kernels[kind], 8);
    SCOPED_TRACE(length);
    ForEachLineCase([&](const LineCase& line) {
      const auto [width, x0, x1, border, first, last] = line;
      Words row(static_cast<size_t>(width));
      // Steps of 7919 reach 63352 at k = 8 and wrap to 5735 at k = 9, so large codes sit next to
      // small ones.
      for (int k = 0; k < width; ++k) row[size_t(k)] = uint16_t((k * 7919) % 65536);
      Words expected(static_cast<size_t>(width), 7);
      // For seven taps a region from 0 to 7 yields outputs 2 to 4, and one of four samples or
      // fewer yields none, so the marker stays throughout.
      for (int i = length == 7 ? x0 + 2 : x0; i < (length == 7 ? x1 - 2 : x1); ++i) {
        const auto at = [&](int k) { return int64_t{row[size_t(std::clamp(i + k, first, last))]}; };
        const int64_t sum = form == 3 ? t[1] * at(0) + t[0] * (at(-1) + at(1))
                                      : t[2] * at(0) + t[1] * (at(-1) + at(1)) + t[0] * (at(-2) + at(2));
        // The sum is cut to 32 bits, shifted as a signed value and cut to 16 bits. The largest
        // possible here, 256 x 65535, still fits, so no case in this test wraps.
        expected[size_t(i)] = uint16_t(int32_t(uint32_t(sum)) >> 8);
      }
      Record source = Make<uint16_t>(1, 16, width, 1, row);
      Record out = Make<uint16_t>(1, 16, width, 1, Words(static_cast<size_t>(width), 7));
      _IplROI roi{0, x0, 0, x1 - x0, 1};
      source->roi = &roi;
      ojrxConvolveSep2D(source.get(), out.get(), kernel, nullptr, border);
      source->roi = nullptr;
      EXPECT_EQ(Samples<uint16_t>(*out), expected);
      // The same line down the columns of a frame three samples wide.
      Record tall = Make<uint16_t>(1, 16, 3, width), tall_out = Make<uint16_t>(1, 16, 3, width);
      for (int k = 0; k < width; ++k) {
        for (int x = 0; x < 3; ++x) {
          reinterpret_cast<uint16_t*>(tall->imageData + k * tall->widthStep)[x] = row[size_t(k)];
          reinterpret_cast<uint16_t*>(tall_out->imageData + k * tall_out->widthStep)[x] = 7;
        }
      }
      _IplROI rows{0, 0, x0, 3, x1 - x0};
      tall->roi = &rows;
      ojrxConvolveSep2D(tall.get(), tall_out.get(), nullptr, kernel, border);
      tall->roi = nullptr;
      for (int k = 0; k < width; ++k) {
        for (int x = 0; x < 3; ++x) {
          EXPECT_EQ(reinterpret_cast<const uint16_t*>(tall_out->imageData + k * tall_out->widthStep)[x],
                    expected[size_t(k)])
              << k;
        }
      }
    });
    ojrxDeleteConvKernel(kernel);
  }
}

TEST(ImageRecords, AWordKernelOfFewerThanThreeTapsLeavesTheOutputAsItWas) {
  // The pass reads the first three taps of any longer kernel; one of one or two taps has none to read there.
  int taps[2] = {64, 128};
  for (const int length : {1, 2}) {
    SCOPED_TRACE(length);
    _IplConvKernel* across = ojrxCreateConvKernel(length, 1, 0, 0, taps, 8);
    _IplConvKernel* down = ojrxCreateConvKernel(1, length, 0, 0, taps, 8);
    // The marker would show even a one-tap pass that wrote something: 64 x 1000 >> 8 is 250, not
    // 7.
    Record source = Make<uint16_t>(1, 16, 6, 4, Words(24, 1000)), out = Make<uint16_t>(1, 16, 6, 4, Words(24, 7));
    ojrxConvolveSep2D(source.get(), out.get(), across, nullptr, false);
    ojrxConvolveSep2D(source.get(), out.get(), nullptr, down, false);
    EXPECT_EQ(Samples<uint16_t>(*out), Words(24, 7));
    ojrxDeleteConvKernel(across);
    ojrxDeleteConvKernel(down);
  }
}

TEST(ImageRecords, DecimateKeepsEverySecondSampleOfTheRegion) {
  Words values(15);
  for (int i = 0; i < 15; ++i) values[i] = uint16_t(i);
  Record source = Make<uint16_t>(1, 16, 5, 3, values), out = Make<uint16_t>(1, 16, 3, 2);
  // Columns 0, 2 and 4 of rows 0 and 2 are kept, so the output needs half of each size rounded up:
  // 3 x 2 from 5 x 3.
  ojrxDecimate(source.get(), out.get(), 1, 2, 1, 2, 1);
  EXPECT_EQ(Samples<uint16_t>(*out), (Words{0, 2, 4, 10, 12, 14}));
  // A float source with a 16-bit output is left undone. The source is zeros, so a write would
  // replace the values kept from the call before.
  Record floats = Make<float>(1, 32, 5, 3);
  ojrxDecimate(floats.get(), out.get(), 1, 2, 1, 2, 1);
  EXPECT_EQ(Samples<uint16_t>(*out), (Words{0, 2, 4, 10, 12, 14}));
}

TEST(ImageRecords, SamplersStayInsideTheImage) {
  Record luma = Make<uint16_t>(1, 16, 2, 2, Words{256, 512, 768, 1024});
  float value = -1;
  // Codes are read on the 8-bit scale, divided by 256: the mean of the four is 640, which gives
  // 2.5.
  EXPECT_EQ(ojrxBilinInterpUS(&value, luma.get(), 0.5f, 0.5f), 0);
  EXPECT_EQ(value, 2.5f);
  EXPECT_EQ(ojrxBilinInterpUS(&value, luma.get(), 1, 1), 0);
  EXPECT_EQ(value, 4.0f);
  EXPECT_EQ(ojrxBilinInterpUS(&value, luma.get(), -0.001f, 0), -1);
  // NaN makes both x < 0 and x > end false, so a bounds check written that way would let it in.
  EXPECT_EQ(ojrxBilinInterpUS(&value, luma.get(), NAN, 0), -1);
  EXPECT_EQ(ojrxSincInterp(&value, luma.get(), 1, 0, nullptr), 0);
  EXPECT_NEAR(value, 2.0f, 1e-4);
}

TEST(ImageRecords, TheWindowedSincReproducesWholePositions) {
  Bytes pixels(4 * 9 * 9);
  for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint8_t>((k * 37) % 251);
  Record colour = Make<uint8_t>(4, 8, 9, 9, pixels), warped = Make<uint8_t>(4, 8, 9, 9);
  float value[3];
  ASSERT_EQ(ojrxSincInterp(value, colour.get(), 4, 5, nullptr), 0);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(value[c], pixels[4 * (5 * 9 + 4) + c], 0.05) << c;
  // The table has one float for each byte value. The byte at 4 x 49 = 196 is 224, and doubling the
  // table gives about 448, so the result is not held to 255.
  float doubled[256];
  for (int i = 0; i < 256; ++i) doubled[i] = 2.0f * i;
  ASSERT_EQ(ojrxSincInterp(value, colour.get(), 4, 5, doubled), 0);
  EXPECT_NEAR(value[0], 2 * pixels[4 * (5 * 9 + 4)], 0.1);
  EXPECT_EQ(ojrxSincInterp(value, colour.get(), 8.5f, 0, nullptr), -1);
  const double identity[2][3] = {{1, 0, 0}, {0, 1, 0}};
  ojrxWarpAffine(colour.get(), warped.get(), identity, 0);  // code 0: windowed sinc, not the nearest pixel
  const Bytes out = Samples<uint8_t>(*warped);
  // The fourth byte is written as 0 and not sampled; the colour bytes may be off by 1.
  for (size_t k = 0; k < out.size(); ++k) EXPECT_NEAR(out[k], k % 4 == 3 ? 0 : pixels[k], 1) << k;
}

TEST(ImageRecords, GiveBlocksClearedWhateverTheirSize) {
  // Small blocks from the heap and large ones from the system, cleared without being asked to fill, each time anew
  // after one was written and freed.
  for (const auto& [width, height] : {std::pair{7, 3}, {1500, 1001}, {2048, 1024}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    // The image is released at the end of each round with 0xA5 in it, so the second round may be
    // handed the same dirty block and must still see zeros.
    for (int round = 0; round < 2; ++round) {
      Record image(
          ojrxCreateImageHeader(1, 0, 16, "GRAY", "GRAY", 0, 0, 8, width, height, nullptr, nullptr, nullptr, nullptr));
      ojrxAllocateImage(image.get(), 0, 0);
      ASSERT_NE(image->imageData, nullptr);
      const Words samples = Samples<uint16_t>(*image);
      ASSERT_EQ(std::count(samples.begin(), samples.end(), 0), int64_t{width} * height);
      std::memset(image->imageData, 0xA5, static_cast<size_t>(image->imageSize));
    }
  }
}

#ifdef JX_SANITIZE
TEST(ImageRecordsDeathTest, TheSanitizerSeesPastTheEndOfALargeBlock) {
  // Blocks as large as those that a release build maps from the system come from the heap here, so that the address
  // sanitizer sees where they end.
  Record image(
      ojrxCreateImageHeader(1, 0, 16, "GRAY", "GRAY", 0, 0, 8, 2048, 1024, nullptr, nullptr, nullptr, nullptr));
  ojrxAllocateImage(image.get(), 0, 0);
  ASSERT_NE(image->imageData, nullptr);
  // This is the first byte after the block. Reading through a volatile pointer keeps the compiler
  // from dropping a load whose result is thrown away.
  const volatile char* end = image->imageData + image->imageSize;
  EXPECT_DEATH(static_cast<void>(*end), "heap-buffer-overflow");
}
#endif

TEST(ImageRecords, RemapAlongTheIdentityReproducesTheSource) {
  Record source = Make<uint16_t>(1, 16, 3, 1, Words{100, 65280, 65535});
  Record x_map = Make<float>(1, 32, 3, 1, Floats{0, 1, 2}), y_map = Make<float>(1, 32, 3, 1);
  Record out = Make<uint16_t>(1, 16, 3, 1), mask = Make<uint8_t>(1, 8, 3, 1, Bytes{9, 9, 9});
  ojrxRemap(source.get(), x_map.get(), y_map.get(), out.get(), 1, mask.get());
  // 65535 comes back as 65280, while 65280 itself passes. x = 2 is the last column and still
  // counts as inside, so its mask goes from 9 to 0.
  EXPECT_EQ(Samples<uint16_t>(*out), (Words{100, 65280, 65280}));
  EXPECT_EQ(Samples<uint8_t>(*mask), (Bytes{0, 0, 0}));
  reinterpret_cast<float*>(x_map->imageData)[0] = -0.5f;
  ojrxRemap(source.get(), x_map.get(), y_map.get(), out.get(), 1, mask.get());
  EXPECT_EQ(Samples<uint16_t>(*out)[0], 0);
  EXPECT_EQ(Samples<uint8_t>(*mask)[0], 1);
}

TEST(ImageRecords, RemapGivesTheSameBitsFourAtATimeAsOneAtATime) {
  // Positions inside, on the last column and row, at the corner, just before them, outside on every side, NaN and
  // negative zero, over the whole plane and over a region that starts and ends off a block of four.
  constexpr int kWidth = 29, kHeight = 17;
  std::mt19937 random(5);
  Words luma(kWidth * kHeight);
  // About a third of the samples lie from 65236 to 65535, on both sides of the 65280 at which
  // results are limited.
  for (uint16_t& sample : luma) sample = static_cast<uint16_t>(random() % 3 == 0 ? 65535 - random() % 300 : random());
  const float last_x = kWidth - 1, last_y = kHeight - 1;
  const Floats special = {
      0.0f,  -0.0f, last_x, last_y, std::nextafter(last_x, 0.0f), std::nextafter(last_y, 0.0f), -1e-7f, -3.0f, 40.0f,
      1e-8f, NAN,   2.5f,   7.0f};
  Floats xs(kWidth * kHeight), ys(xs.size());
  std::uniform_real_distribution<float> inside_x(0, last_x), inside_y(0, last_y);
  for (size_t k = 0; k < xs.size(); ++k) {
    // A third of the pixels may draw special positions, and then each coordinate does so half the
    // time, so x and y are special separately as well as together.
    const bool odd_one = random() % 3 == 0;
    xs[k] = odd_one && random() % 2 ? special[random() % special.size()] : inside_x(random);
    ys[k] = odd_one && random() % 2 ? special[random() % special.size()] : inside_y(random);
  }
  // 21 columns are five blocks of four and one over, starting at column 3.
  _IplROI part{0, 3, 2, 21, 13};
  for (_IplROI* roi : {static_cast<_IplROI*>(nullptr), &part}) {
    SCOPED_TRACE(roi ? "a region" : "the whole plane");
    Record source = Make<uint16_t>(1, 16, kWidth, kHeight, luma);
    source->roi = roi;
    Record x_map = Make<float>(1, 32, kWidth, kHeight, xs), y_map = Make<float>(1, 32, kWidth, kHeight, ys);
    std::vector<Words> outs;
    std::vector<Bytes> marks;
    // The one-at-a-time run comes first, so index 0 is the reference in both vectors.
    for (const bool scalar : {true, false}) {
      const ScalarPathGuard path(scalar);
      Record out = Make<uint16_t>(1, 16, kWidth, kHeight, Words(kWidth * kHeight, 7));
      Record mask = Make<uint8_t>(1, 8, kWidth, kHeight, Bytes(kWidth * kHeight, 9));
      ojrxRemap(source.get(), x_map.get(), y_map.get(), out.get(), 1, mask.get());
      outs.push_back(Samples<uint16_t>(*out));
      marks.push_back(Samples<uint8_t>(*mask));
    }
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_EQ(marks[0], marks[1]);
    // The marker 9 has to survive outside the region and nowhere else: 29 x 17 - 21 x 13 leaves
    // 220.
    EXPECT_EQ(std::count(marks[0].begin(), marks[0].end(), 9), roi ? kWidth * kHeight - 21 * 13 : 0);
    source->roi = nullptr;
  }
}

TEST(ImageRecords, WarpAffineShiftsByHalfALine) {
  Record luma = Make<uint16_t>(1, 16, 3, 2, Words{1, 2, 3, 4, 5, 6}), luma_out = Make<uint16_t>(1, 16, 3, 2);
  const double identity[2][3] = {{1, 0, 0}, {0, 1, 0}};
  ojrxWarpAffine(luma.get(), luma_out.get(), identity, 1);
  // For 16-bit luma the last column and row come out 0 even under the identity, which leaves 1 and
  // 2.
  EXPECT_EQ(Samples<uint16_t>(*luma_out), (Words{1, 2, 0, 0, 0, 0}));

  Record colour = Make<uint8_t>(4, 8, 1, 3, Bytes{10, 20, 30, 40, 11, 21, 31, 41, 50, 60, 70, 80});
  Record shifted = Make<uint8_t>(4, 8, 1, 3, Bytes(12, 99));
  // The matrix maps source to destination and is inverted for sampling: row 1 reads halfway
  // between rows 0 and 1, and (10 + 11) / 2 rounds up to 11. Row 0 would read from -0.5 and is 0.
  // The colour image keeps its last column, unlike the luma one.
  const double down[2][3] = {{1, 0, 0}, {0, 1, 0.5}};
  ojrxWarpAffine(colour.get(), shifted.get(), down, 1);
  EXPECT_EQ(Samples<uint8_t>(*shifted), (Bytes{0, 0, 0, 0, 11, 21, 31, 0, 31, 41, 51, 0}));
  const double flat[2][3] = {{1, 0, 0}, {0, 0, 0}};  // cannot be inverted: nothing is written
  // Capture has to start before the call. Byte 4 of the output still holds the 11 of the call
  // before, which shows that nothing was written.
  testing::internal::CaptureStderr();
  ojrxWarpAffine(colour.get(), shifted.get(), flat, 1);
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Samples<uint8_t>(*shifted)[4], 11);
}

TEST(ImageRecords, ThePrimitivesRunOnTheCallingThread) {
  const Record first = Make<float>(1, 32, 640, 480), second = Make<float>(1, 32, 640, 480);
  EXPECT_TRUE(RunsOnOneThread([&] {
    ojrxSetFP(first.get(), 0.5f);
    ojrxAdd(first.get(), first.get(), second.get());
    ojrxMultiplySFP(second.get(), second.get(), 2);
  }));
  // (0.5 + 0.5) x 2, read from the last sample to show that the work reached the end of the plane.
  EXPECT_EQ(Samples<float>(*second)[640 * 480 - 1], 2.0f);
}

}  // namespace
}  // namespace jxtest
