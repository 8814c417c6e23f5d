/*
 * Pins the format registry, the yes-or-no predicates and the size, type and precision queries to
 * literal expectations. AllFormats is the common yardstick: the registry must enumerate it in the
 * same order, the predicates are counted over it, and its pixel sizes are recomputed from the
 * layout fields. OXELUID_RGB_JPEG_24 recurs as an id that has no descriptor, to show what the
 * functions answer for such a format. Adding a format to the table therefore touches several
 * numbers here at once.
 */
#include "jx/format/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>

#include "jx/base/error_codes.h"
#include "jx/format/format_aliases.h"
#include "jx/format/format_registry.h"

namespace jxtest {
namespace {

using kojx::AllFormats;
using kojx::FindFormat;
using kojx::FormatInfo;

TEST(FormatRegistry, EnumeratesDistinctFormatsThatCanAllBeFound) {
  // The count is asserted first because the loop uses the same 114 to index AllFormats, which
  // would run past the end if the table were shorter.
  ASSERT_EQ(oxelGetNumOfAvailableFormats(), 114u);
  std::set<_hmwUID> seen;
  _hmwUID format{};
  for (uint32_t index = 0; index < 114; ++index) {
    ASSERT_EQ(oxelGetFormat(index, format), oxelResultOk);
    EXPECT_TRUE(seen.insert(format).second) << index;
    // Compares addresses, so a lookup must return the table's own row at that index and not an
    // equal copy.
    EXPECT_EQ(&FindFormat(format), &AllFormats()[index]) << index;
  }
  // Index 114 is the first one past the end. The refusal also overwrites the output, which still
  // held the last format found, with OXELUID_GENERIC.
  EXPECT_EQ(oxelGetFormat(114, format), oxelResultInvalidArgument);
  EXPECT_EQ(format, OXELUID_GENERIC);
  EXPECT_EQ(g_oFormatToIFD.GetFormat(0), JXGUID_NULL);
  EXPECT_EQ(g_oFormatToIFD.GetFormat(8), QWIF_BGR_RAW_24);
}

TEST(FormatRegistry, PacksDescriptors) {
  _hmwUID near_miss = OXELUID_RGBA_RAW_32;
  // Flips one bit in the last byte, so a lookup that compares only part of the id would still find
  // the format. The expected word is 0, the same as for OXELUID_RGB_JPEG_24.
  near_miss.Data4[7] ^= 1;
  const std::pair<_hmwUID, oxelIFD> cases[] = {
      {OXELUID_RGBA_RAW_32, 0x02110181},
      {OXELUID_CbYCrYA_V210, 0x0B290283},
      {OXELUID_ARGB_16BE_QTVIDEO, 0x10210481},
      {OXELUID_YCC_422_16_SF_PAL, 0x02230205},
      {OXELUID_MONO_JPEG_8, 0x02102109},
      {OXELUID_RGB_JPEG_24, 0},
      {near_miss, 0},
  };
  for (const auto& [format, word] : cases) EXPECT_EQ(g_oFormatToIFD.GetIFD(format), word);
}

TEST(FormatRegistry, NamesFitTheBuffer) {
  const auto name = [](const _hmwUID& format, uint32_t size) {
    // The buffer has exactly the size that is passed and is filled with question marks. If the
    // terminator is missing, find returns npos and the whole buffer is kept, so the comparison
    // fails. A size of 5 thus leaves room for four characters, "OXEL", and a size of 1 for the
    // terminator alone.
    std::string buffer(size, '?');
    EXPECT_EQ(oxelGetFormatName(format, buffer.data(), size), oxelResultOk);
    return buffer.substr(0, buffer.find('\0'));
  };
  EXPECT_EQ(name(QWIF_CbYCrY709A_24, 64), "OXELUID_CbYCrY709A_24");
  EXPECT_EQ(name(OXELUID_GENERIC, 64), "OXELUID_GENERIC");
  // A format without a name is not an error: the call still returns oxelResultOk and writes a
  // placeholder text.
  EXPECT_EQ(name(OXELUID_RGB_JPEG_24, 64), "Unknown Format");
  EXPECT_EQ(name(OXELUID_NULL, 5), "OXEL");
  EXPECT_EQ(name(OXELUID_NULL, 1), "");

  char untouched = '?';
  // With a size of 0 not even a terminator fits, so nothing may be written.
  EXPECT_EQ(oxelGetFormatName(OXELUID_NULL, &untouched, 0), oxelResultInvalidArgument);
  EXPECT_EQ(untouched, '?');
  EXPECT_EQ(oxelGetFormatName(OXELUID_NULL, nullptr, 8), oxelResultInvalidArgument);
}

TEST(FormatPredicates, HoldForTheRightNumberOfFormats) {
  // Some counts hang together: the 58 YCC formats equal 30 of 601 plus 28 of 709, and also 50 of
  // 422 plus 8 of 4444. A new YCC format will therefore usually move more than one number.
  const std::pair<int (*)(const _hmwUID&), int> cases[] = {
      {oxelIsFormatSplitField, 8},    {oxelIsFormatSplitFieldEven, 4},
      {oxelIsFormatMono, 12},         {oxelIsFormatRGB, 40},
      {oxelIsFormatWithAlpha, 56},    {oxelIsFormatWithSeparateAlpha, 24},
      {oxelIsFormatYCC, 58},          {oxelIsFormatYCCA, 30},
      {oxelIsFormatYCCA4444, 8},      {oxelIsFormatYCC422, 50},
      {oxelIsFormatTopDown, 96},      {oxelIsFormat601, 30},
      {oxelIsFormat709, 28},          {oxelIsFormatVideoLevels, 57},
      {oxelIsFormatQtVideoLevels, 4}, {oxelIsFormat8Bit, 39},
      {oxelIsFormatS2_14, 10},        {oxelIsFormatFloat, 11},
      {oxelIsFormat10_6, 13},         {oxelIsFormat16, 14},
      {oxelIsFormat10_6YCC422, 8},    {oxelIsFormat10_6YCCA4444, 2},
      {oxelIsFormatS2_14YCC422, 4},   {oxelIsFormatFloatYCC422, 4},
      {oxelIsFormatFloatYCCA4444, 2}, {oxelIsFormat8BitYCC422, 21},
      {oxelIsFormat8BitYCCA4444, 2},  {oxelIsFormatV210YCC422, 4},
      {oxelIsFormat8BitRGBA, 12},     {oxelIsFormatBGR, 11},
      {oxelIsFormatDIB, 11},          {oxelIsFormatV210, 5},
      {oxelIsFormat10BE, 5},          {oxelIsFormat10LE, 5},
      {oxelIsFormatRGB10, 8},         {oxelIsFormatRGB10_6, 3},
      {oxelIsFormatRGBA10_6, 2},      {oxelIsFormatRGB16, 10},
      {oxelIsFormatRGBS2_14, 3},      {oxelIsFormatMono10, 2},
      {oxelIsFormatAlternateYUV, 50},
  };
  for (const auto& entry : cases) {
    // Function pointers have no printable name, so the trace shows the position in the list above.
    SCOPED_TRACE(&entry - cases);
    const auto& [predicate, expected] = entry;
    int count = 0;
    // Adds up the returned ints themselves, so a predicate that answers yes with anything but 1
    // also spoils the count.
    for (const FormatInfo& info : AllFormats()) count += predicate(*info.uid);
    EXPECT_EQ(count, expected);
    EXPECT_EQ(predicate(OXELUID_RGB_JPEG_24), 0);
  }
}

TEST(FormatTable, PixelSizesAgreeWithTheLayouts) {
  // The loop below checks only formats stored as samples, so the number of zero sizes, 12, is
  // pinned apart from it.
  EXPECT_EQ(std::ranges::count(AllFormats(), 0, &FormatInfo::pixel_size), 114 - 102);
  for (const FormatInfo& info : AllFormats()) {
    if (info.storage != kojx::PixelStorage::kSamples) continue;
    // An alpha plane counts as one more sample per pixel. Packed formats hold three samples in
    // each unit of SampleSize: 3 pixels of 4 samples in 4-byte units take 12 * 4 / 3 = 16 bytes,
    // the size expected of OXELUID_RGBA_10LE_VIDEO in the next test.
    const int samples = info.PixelGroup() * (info.SamplesPerPixel() + info.HasAlphaPlane());
    EXPECT_EQ(info.pixel_size, samples * info.SampleSize() / (info.IsPacked() ? 3 : 1)) << info.name;
  }
}

TEST(FormatQueries, DescribeEachKindOfFormat) {
  struct Case {
    _hmwUID format;
    std::array<int, 5> sizes;  // Pixel size and alignment, channel size and alignment, channels.
    oxelChannelType type;
    oxelColorModel model;
  };
  // Pixel size is not channels times channel size: OXELUID_CbYCrY_16 has three 1-byte channels but
  // 2 bytes per pixel, and OXELUID_RGB_10BE fits three channels in one 4-byte word. A size of 0
  // means unknown rather than unsupported by the other queries, which still report 3 channels for
  // OXELUID_CbYCrY_20.
  const Case cases[] = {
      {OXELUID_NULL, {0, 0, 0, 0, 0}, OXEL_CHANNEL_NONE, oxelColorModelNone},
      {OXELUID_RGB_JPEG_24, {0, 1, 0, 1, 3}, OXEL_CHANNEL_NONE, oxelColorModelNone},
      {OXELUID_RGB_JPEG_32_R5N_WG, {4, 1, 1, 1, 1}, OXEL_CHANNEL_8BIT, oxelColorModelRGB},
      {OXELUID_CbYCrY_16, {2, 1, 1, 1, 3}, OXEL_CHANNEL_8BIT, oxelColorModelYCC},
      {OXELUID_CbYCrY_20, {0, 1, 0, 1, 3}, OXEL_CHANNEL_NONE, oxelColorModelYCC},
      {OXELUID_CbYCrY709A_V210, {12, 3, 4, 3, 3}, OXEL_CHANNEL_V210, oxelColorModelYCC709},
      {OXELUID_RGB_10BE, {4, 1, 4, 3, 3}, OXEL_CHANNEL_10BE, oxelColorModelRGB},
      {OXELUID_RGBA_10LE_VIDEO, {16, 3, 4, 3, 4}, OXEL_CHANNEL_10LE, oxelColorModelRGBVideo},
      {OXELUID_RGBA_10_6, {8, 1, 2, 1, 4}, OXEL_CHANNEL_16BIT, oxelColorModelRGBVideo},
      {OXELUID_ARGB_16BE_QTVIDEO, {8, 1, 2, 1, 4}, OXEL_CHANNEL_16BE, oxelColorModelRGB},
      {OXELUID_MONO_V210, {4, 3, 4, 3, 1}, OXEL_CHANNEL_V210, oxelColorModelMono},
      {OXELUID_HLSA_RAW_64, {8, 1, 2, 1, 4}, OXEL_CHANNEL_16BIT, oxelColorModelHLS},
  };
  for (const auto& [format, sizes, type, model] : cases) {
    SCOPED_TRACE(g_oFormatToIFD.GetName(format));
    EXPECT_EQ(sizes, (std::array{oxelGetPixelSizeFromFormat(format), oxelGetPixelSizeAlignmentFromFormat(format),
                                 oxelGetChannelSizeFromFormat(format), oxelGetChannelSizeAlignmentFromFormat(format),
                                 oxelGetNumOfChannelsFromFormat(format)}));
    EXPECT_EQ(oxelGetChannelTypeFromFormat(format), type);
    EXPECT_EQ(oxelGetColorModelFromFormat(format), model);
  }
}

TEST(FormatQueries, OrderPrecisionByBytesPerSample) {
  // Must stay in strictly rising order, because the loops compare positions in this array to get
  // the expected answers for all 25 pairs. A V210 sample falls between one and two bytes, since
  // three share a 4-byte word.
  const _hmwUID rising[] = {OXELUID_GENERIC, OXELUID_RGBA_RAW_32, OXELUID_CbYCrY_V210, OXELUID_RGBA_HALF,
                            OXELUID_MONO_RAW_32};
  for (const _hmwUID& first : rising) {
    for (const _hmwUID& second : rising) {
      EXPECT_EQ(oxelIsLowerPrecisionFormat(first, second), &first < &second);
      EXPECT_EQ(oxelIsEqualPrecisionFormat(first, second), &first == &second);
    }
    // OXELUID_NULL is neither lower nor higher than the others yet equal to each of them, so equal
    // precision is not transitive and cannot serve as a sorting key.
    EXPECT_FALSE(oxelIsLowerPrecisionFormat(OXELUID_NULL, first) || oxelIsLowerPrecisionFormat(first, OXELUID_NULL));
    EXPECT_TRUE(oxelIsEqualPrecisionFormat(OXELUID_NULL, first));
  }
}

}  // namespace
}  // namespace jxtest
