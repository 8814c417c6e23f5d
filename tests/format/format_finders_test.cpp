/*
 * Runs the format finders on literal inputs and compares both the returned code and the format
 * they write. Single lookups go through ExpectFinds, which takes a callable of one shape;
 * YccFinder and TypeFinder bind the extra argument of the two functions that need one. The
 * splitters, which write two formats, are instead run over the whole of AllFormats and checked
 * against the table's own fields. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "jx/base/error_codes.h"
#include "jx/format/format.h"

namespace jxtest {
namespace {

using kojx::FindFormat;
using kojx::FormatInfo;
using Finder = std::function<int32_t(const _hmwUID&, _hmwUID*)>;

// An omitted result means oxelResultOk. In the cases below oxelResultFalse goes with a format that
// comes back unchanged, but an unchanged format may also come with oxelResultOk, so the code has
// to be stated and cannot be derived from the pair.
struct Case {
  _hmwUID format;
  _hmwUID found;
  int32_t result = oxelResultOk;
};

/// Runs each case in place, the harder way to call a finder.
void ExpectFinds(const Finder& finder, std::initializer_list<Case> cases) {
  for (const Case& expected : cases) {
    SCOPED_TRACE(FindFormat(expected.format).name);
    // This one variable is both input and output, so a finder that writes its result before it has
    // finished reading the input goes on with the wrong format and fails here. The case itself
    // stays intact for the comparisons.
    _hmwUID format = expected.format;
    EXPECT_EQ(finder(format, &format), expected.result);
    EXPECT_EQ(format, expected.found) << "found " << FindFormat(format).name;
  }
}

// Takes an int so that a value such as -1 can be passed on as the model. The model is captured by
// value because the returned function outlives this call.
Finder YccFinder(int model) {
  return [=](const _hmwUID& format, _hmwUID* found) {
    return oxelFindAssociateYCCImageFormat(format, found, oxelColorModel{model});
  };
}

// The wrapped function wants the type between the two formats, so the lambda reorders the
// arguments to fit Finder.
Finder TypeFinder(oxelChannelType type) {
  return
      [=](const _hmwUID& format, _hmwUID* found) { return oxelConvertFormatBasedOnChannelType(format, type, found); };
}

TEST(FormatFinders, LowerPrecision) {
  // The way down may add a channel: OXELUID_RGB_10BE ends at an RGBA format. A failure still
  // writes, replacing the input by OXELUID_NULL.
  ExpectFinds(oxelFindAssociateImageFormatWithLowerPrecision,
              {{OXELUID_RGBA_FLOAT, OXELUID_RGBA_S2_14},
               {OXELUID_RGB_10BE, OXELUID_RGBA_RAW_32_VIDEO},
               {OXELUID_CbYCrY_10_6_FR, OXELUID_NULL, oxelResultFailed}});
}

TEST(FormatFinders, Rgb) {
  // OXELUID_NULL is no error here, it yields OXELUID_RGBA_RAW_32 with oxelResultOk. The BE and LE
  // mono inputs part ways, one going to a video format and the other not, so neither row can be
  // inferred from the other.
  ExpectFinds(oxelFindAssociateRGBImageFormat, {{OXELUID_BGRA_16, OXELUID_BGRA_16, oxelResultFalse},
                                                {OXELUID_NULL, OXELUID_RGBA_RAW_32},
                                                {OXELUID_CbYCrYA_V210, OXELUID_RGBA_10LE},
                                                {OXELUID_CbYCrY_10_6, OXELUID_RGBA_S2_14},
                                                {OXELUID_CbYCrA_10_6_4444, OXELUID_RGBA_RAW_32},
                                                {OXELUID_MONO_V210, OXELUID_RGBA_RAW_32},
                                                {OXELUID_MONO_10BE, OXELUID_RGB_10BE_VIDEO},
                                                {OXELUID_MONO_10LE, OXELUID_RGB_10LE}});
}

TEST(FormatFinders, Ycc) {
  // A format that is YCC already comes back with oxelResultOk, where the RGB finder answers
  // oxelResultFalse for one that is RGB already.
  ExpectFinds(YccFinder(oxelColorModelYCC),
              {{OXELUID_RGBA_10LE, OXELUID_CbYCrYA_V210}, {OXELUID_CbYCrY_16, OXELUID_CbYCrY_16}});
  ExpectFinds(YccFinder(-1), {{OXELUID_RGB_10_6, OXELUID_CbYCrY_10_6}, {OXELUID_RGBA_16, OXELUID_CbYCrYA_24}});
  ExpectFinds(YccFinder(oxelColorModelNone), {{OXELUID_RGBA_HALF, OXELUID_CbYCrY709A_FLOAT}});
}

TEST(FormatFinders, Mono) {
  ExpectFinds(oxelFindAssociatedMonoImageFormat, {{OXELUID_MONO_RAW_10, OXELUID_MONO_RAW_10, oxelResultFalse},
                                                  {OXELUID_RGBA_16, OXELUID_MONO_RAW_8},
                                                  {OXELUID_HLSA_RAW_32, OXELUID_MONO_RAW_8_TD},
                                                  {OXELUID_RGBA_HALF, OXELUID_MONO_FLOAT},
                                                  {OXELUID_RGBA_10_6, OXELUID_MONO_RAW_16_TD}});
}

TEST(FormatFinders, Float) {
  // OXELUID_RGBA_HALF already counts as float and is not widened. The last row is the one failure
  // in these lists that writes something other than OXELUID_NULL, so a caller has to test the code
  // and not the format.
  ExpectFinds(oxelFindAssociatedFloatImageFormat, {{OXELUID_RGBA_HALF, OXELUID_RGBA_HALF, oxelResultFalse},
                                                   {OXELUID_BGR_RAW_24, OXELUID_RGBA_FLOAT},
                                                   {OXELUID_YCC709A_24, OXELUID_CbYCrY709A_FLOAT},
                                                   {OXELUID_CbYCrA_8_4444, OXELUID_CbYCrA_FLOAT_4444},
                                                   {OXELUID_HLSA_RAW_32, OXELUID_RGBA_FLOAT, oxelResultFailed}});
}

TEST(FormatFinders, Alpha) {
  // Having no alpha to remove gives oxelResultFalse; having alpha but no counterpart without it is
  // a failure.
  ExpectFinds(oxelFindAssociateImageFormatWithoutAlpha, {{OXELUID_BGRA_S2_14, OXELUID_RGB_S2_14},
                                                         {OXELUID_RGBA_16, OXELUID_NULL, oxelResultFailed},
                                                         {OXELUID_RGB_JPEG_24, OXELUID_RGB_JPEG_24, oxelResultFalse}});
  ExpectFinds(oxelFindAssociateImageFormatWithAlpha, {{OXELUID_RGB_S2_14, OXELUID_RGBA_S2_14},
                                                      {OXELUID_YCC709_422_16_SF_ODD, OXELUID_YCC709A_24},
                                                      {OXELUID_CbYCrY_16_SF_TFL, OXELUID_CbYCrYA_24},
                                                      {OXELUID_RGBA_16, OXELUID_RGBA_16, oxelResultFalse},
                                                      {OXELUID_MONO_RAW_8, OXELUID_NULL, oxelResultFailed}});
  // A mono input can serve as its own alpha format: OXELUID_MONO_RAW_32 comes back unchanged, with
  // oxelResultOk.
  ExpectFinds(oxelFindAssociateSeparateAlphaFormat, {{OXELUID_CbYCrY_16_SF_TFF, OXELUID_MONO_RAW_8_TD},
                                                     {OXELUID_BGR_RAW_24, OXELUID_MONO_RAW_8},
                                                     {OXELUID_MONO_RAW_32, OXELUID_MONO_RAW_32},
                                                     {OXELUID_BGRA_S2_14, OXELUID_NULL, oxelResultFailed},
                                                     {OXELUID_RGB_16, OXELUID_NULL, oxelResultFailed}});
}

TEST(FormatFinders, PairOrder) {
  ExpectFinds(oxelFindAssociateAltYUVImageFormat,
              {{OXELUID_YCC_422_16_SF_NTSC, OXELUID_CbYCrY_16_SF_TFL},
               {OXELUID_CbYCrY709_16_SF_TFF, OXELUID_CbYCrY709_16_SF_TFF, oxelResultFalse},
               {OXELUID_YCCA_24, OXELUID_NULL, oxelResultFailed}});
  // Unlike the finder above, this one also drops the _SF_ part. That is why
  // OXELUID_CbYCrY709_16_SF_TFF, which the first leaves alone with oxelResultFalse, still changes
  // here.
  ExpectFinds(oxelFindAssociateAltYUVNonSFImageFormat, {{OXELUID_YCC_422_16_SF_NTSC, OXELUID_CbYCrY_16},
                                                        {OXELUID_CbYCrY709_16_SF_TFF, OXELUID_CbYCrY709_16},
                                                        {OXELUID_RGB_16, OXELUID_RGB_16, oxelResultFalse},
                                                        {OXELUID_YCCA_24, OXELUID_NULL, oxelResultFailed}});
}

TEST(FormatFinders, ChannelType) {
  ExpectFinds(TypeFinder(OXEL_CHANNEL_8BIT), {{OXELUID_RGBA_10_6, OXELUID_RGBA_RAW_32_VIDEO},
                                              {OXELUID_DIB_RAW_24, OXELUID_BGR_RAW_24},
                                              {OXELUID_CbYCrY_16_FR, OXELUID_CbYCrY_16}});
  ExpectFinds(TypeFinder(OXEL_CHANNEL_16BIT), {{OXELUID_RGBA_16, OXELUID_NULL, oxelResultFailed},
                                               {OXELUID_YCC709A_24, OXELUID_CbYCrY709A_10_6},
                                               {OXELUID_MONO_FLOAT, OXELUID_MONO_RAW_16_TD}});
  ExpectFinds(TypeFinder(OXEL_CHANNEL_FLOAT),
              {{OXELUID_RGB_RAW_24, OXELUID_RGBA_FLOAT}, {OXELUID_BGRA_RAW_32, OXELUID_NULL, oxelResultFailed}});
}

TEST(FormatFinders, SplitsKeepTheFamilyAndAccountForEveryByte) {
  for (const auto& [split, expected_count] :
       {std::pair{&oxelSplitYCCAImageFormat, 20}, {&koJXSplitRGBAImageFormat, 11}}) {
    int count = 0;
    for (const FormatInfo& whole : kojx::AllFormats()) {
      SCOPED_TRACE(whole.name);
      // Both outputs start as OXELUID_GENERIC, so a splitter that fails without writing
      // OXELUID_NULL to both of them is caught below.
      _hmwUID color_format = OXELUID_GENERIC;
      _hmwUID alpha_format = OXELUID_GENERIC;
      if (split(*whole.uid, &color_format, &alpha_format) != oxelResultOk) {
        EXPECT_TRUE(color_format == OXELUID_NULL && alpha_format == OXELUID_NULL);
        continue;
      }
      ++count;
      const FormatInfo& color = FindFormat(color_format);
      const FormatInfo& alpha = FindFormat(alpha_format);
      EXPECT_TRUE(color.model == whole.model && color.kind == whole.kind && color.levels == whole.levels);
      EXPECT_TRUE(alpha.IsMono());
      // A pixel_size covers a group of pixels, and the colour format may group differently from
      // the whole, so its size is first scaled to the whole's group. With equal groups, 8 bytes of
      // colour and 4 of alpha must make a whole of 12. Multiplying before dividing keeps
      // whole-number division from losing a ratio below one.
      EXPECT_EQ(color.pixel_size * whole.PixelGroup() / color.PixelGroup() + alpha.pixel_size, whole.pixel_size);
    }
    // Without the count, a splitter that refused everything and wrote nulls would pass the loop. A
    // change to the table that adds or removes a splittable format has to change these numbers
    // too.
    EXPECT_EQ(count, expected_count);
  }
}

}  // namespace
}  // namespace jxtest
