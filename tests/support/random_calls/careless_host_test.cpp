// Calls that careless hosts were seen to make, each once, with what they must give.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <vector>

#include "jx/jx.h"
#include "support/frame.h"
#include "support/random_calls/guarded_image.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

TEST(CarelessHost, ExecuteSaysWhyItFails) {
  const Frame rgba(OXELUID_RGBA_RAW_32, 8, 4), words(OXELUID_RGBA_RAW_64, 8, 4), v210(OXELUID_CbYCrY_V210, 12, 4);
  const Frame ycc444(OXELUID_CbYCrA_8_4444, 8, 4), pairs(OXELUID_CbYCrYA_24, 8, 4, {.padding = 21});
  const Frame floats(OXELUID_RGB_FLOAT, 8, 4), packed(OXELUID_RGBA_10LE, 8, 4), out = rgba.Blank();
  const struct {
    const char* what;
    std::function<std::unique_ptr<koJXProcessor>()> make;
    int code;
  } cases[] = {
      {"pan and zoom over a back, with a one-pass interpolation",
       [&] {
         auto pan = std::make_unique<koJXDyaPanZoomTransform>();
         Connect(*pan, rgba, rgba, out).SetInterpolationType(koJXInterpolationType(0));
         return pan;
       },
       oxelErrInvalidInterpolation},
      {"pan and zoom over a back, filtering less than nothing",
       [&] {
         auto pan = std::make_unique<koJXDyaPanZoomTransform>();
         Connect(*pan, rgba, rgba, out).SetInterpolationType(koJXInterpolationTwoPassLinear);
         pan->SetFilteringLevel(-1);
         return pan;
       },
       oxelErrInvalidInterpolation},
      {"crop and border of 4:4:4:4",
       [&] { return std::unique_ptr<koJXProcessor>(&Connect(*new koJXCropBorderImg, ycc444, ycc444)); },
       oxelErrFormatNotSupported},
      {"flop of V210",
       [&] {
         auto flop = std::make_unique<koJXFlipFlopImg>();
         Connect(*flop, v210, v210).m_nFlipFlopMode = koJXFlipFlopModeFlop;
         return flop;
       },
       oxelErrFormatNotSupported},
      {"gradient into RGB_FLOAT",
       [&] {
         auto grade = std::make_unique<koJXColorGradeImg>();
         grade->SetOutputImg(floats);
         return grade;
       },
       oxelErrFormatNotSupported},
      {"gradient into RGBA_10LE",
       [&] {
         auto grade = std::make_unique<koJXColorGradeImg>();
         grade->SetOutputImg(packed);
         return grade;
       },
       oxelErrFormatNotSupported},
      {"wand from 16-bit samples into padded 8-bit 4:2:2",
       [&] { return std::unique_ptr<koJXProcessor>(&Connect(*new koJXFillImg, words, pairs)); },
       oxelErrFormatNotSupported},
      {"blur of a radius far beyond the frame",
       [&] {
         auto blur = std::make_unique<koJXBlurImg>();
         Connect(*blur, rgba, out).SetType(koJXBlurTypeGaussian);
         blur->SetRadius(65536);
         return blur;
       },
       oxelErrOutOfMemory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<koJXProcessor> effect = c.make();
    EXPECT_EQ(ExecuteError(*effect), c.code);
    EXPECT_TRUE(pairs.PaddingIsIntact());
  }
}

TEST(CarelessHost, AFailedChangeOfFormatLeavesTheCallersMemoryAsItWasDescribed) {
  const Frame source(OXELUID_MONO_RAW_8, 8, 8), destination = source;
  IWGImage2* const planes = destination.Image2();
  const unsigned pitch = planes->GetVideoPitch();
  EXPECT_EQ(koJXConvertImage(source, destination, OXELUID_RGBA_FLOAT, 0, nullptr, nullptr, koJXModeAllChannels),
            oxelResultUnexpected);
  EXPECT_EQ(planes->GetFormat(), OXELUID_MONO_RAW_8);
  EXPECT_EQ(planes->GetResX(), 8);
  EXPECT_EQ(planes->GetResY(), 8);
  EXPECT_EQ(planes->GetVideoPitch(), pitch);
}

TEST(CarelessHost, AConversionByWayOfAnotherFormatRefusesARegionThatOverflows) {
  const Frame source(OXELUID_CbYCrY_V210, 12, 2), destination(OXELUID_RGBA_RAW_32, 12, 2);
  EXPECT_EQ(koJXConvertHelper(source, destination, 0, {INT_MIN, 0, INT_MAX, 1}, {}, koJXModeAllChannels, 1),
            oxelResultInvalidArgument);
}

// Lines as short as the format allows, ending at a page that cannot be read: the last word of each is cut short.
TEST(CarelessHost, PackedTenBitPlanesAreReadAndWrittenOnlyWithinTheirLines) {
  for (const _hmwUID& format : {OXELUID_RGBA_10LE, OXELUID_RGBA_10BE, OXELUID_MONO_10BE}) {
    for (const int width : {4, 5}) {
      SCOPED_TRACE(testing::Message() << FormatName(format) << " " << width);
      const GuardedImage packed({.format = format, .width = width, .height = 3, .unaligned = true}, 1);
      ASSERT_TRUE(packed.Image());
      const Frame eight = Frame::Noise(oxelIsFormatMono(format) ? OXELUID_MONO_RAW_8 : OXELUID_RGBA_RAW_32, width, 3);
      Frame back = eight.Blank();
      EXPECT_EQ(koJXConvertImage(eight, packed.Image(), OXELUID_NULL, 0, nullptr, nullptr, koJXModeAllChannels),
                oxelResultOk);
      EXPECT_EQ(koJXConvertImage(packed.Image(), back, OXELUID_NULL, 0, nullptr, nullptr, koJXModeAllChannels),
                oxelResultOk);
      EXPECT_TRUE(packed.OutsideIntact());
      // In big-endian words the first slots come first in memory, so a cut word still holds the line's own samples.
      if (oxelIsFormat10BE(format)) {
        EXPECT_EQ(back, eight);
      }
    }
  }
}

}  // namespace
}  // namespace jxtest
