/*
 * Checks two functions that store a colour as samples: oxelGetColorInFormat follows the format's
 * own sample order, and oxelGetColorAsType puts red or luma first. Written() lets either one write
 * into marked bytes and works out from the marks how much was stored.
 */
#include "jx/color/color_in_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "jx/format/format.h"

namespace jxtest {
namespace {

using Writer = void (*)(const koJXColor&, const _hmwUID&, void*);

constexpr koJXColor kFaintRed(1, 0, 0, 0.2);
constexpr uint8_t kUnwritten = 0xA5;

/// The samples that `writer` stores at an odd address.
template <class Sample>
std::vector<Sample> Written(Writer writer, const _hmwUID& format) {
  // The tail is trimmed back to the last changed byte, so a stored value that ended in 0xA5 would
  // be cut short.
  std::vector<uint8_t> bytes(32, kUnwritten);
  writer(kFaintRed, format, &bytes[1]);
  while (bytes.size() > 1 && bytes.back() == kUnwritten) bytes.pop_back();
  std::vector<Sample> samples((bytes.size() - 1) / sizeof(Sample));
  if (!samples.empty()) std::memcpy(samples.data(), &bytes[1], samples.size() * sizeof(Sample));
  return samples;
}

template <class Sample>
void ExpectInFormat(const _hmwUID& format, const std::vector<Sample>& expected) {
  EXPECT_EQ(Written<Sample>(oxelGetColorInFormat, format), expected) << kojx::FindFormat(format).name;
}

// Alpha, 0.2 * 255 = 51, follows even where the format has none. A 4:2:2 pair repeats its luma,
// 81, around the shared chroma.
TEST(ColorInFormat, FollowsTheSampleOrder) {
  ExpectInFormat<uint8_t>(OXELUID_RGB_RAW_24, {255, 0, 0, 51});
  ExpectInFormat<uint8_t>(OXELUID_BGR_RAW_24_VIDEO, {16, 16, 235, 51});
  ExpectInFormat<uint8_t>(OXELUID_CbYCrY_16, {90, 81, 240, 81, 51});
  ExpectInFormat<uint8_t>(OXELUID_YCC709_422_16, {63, 102, 63, 240, 51});
  ExpectInFormat<uint8_t>(OXELUID_CbYCrA_8_4444, {90, 81, 240, 51});
  ExpectInFormat<uint8_t>(OXELUID_YCCA_RAW_32, {81, 90, 240, 51});
  ExpectInFormat<uint16_t>(OXELUID_BGRA_10_6, {4096, 4096, 60160, 13107});
  ExpectInFormat<uint16_t>(OXELUID_MONO_RAW_16, {65535});
  ExpectInFormat<int16_t>(OXELUID_CbYCrYA_S2_14, {-2765, 4899, 8192, 4899, 3277});
  ExpectInFormat<float>(OXELUID_RGBA_FLOAT, {1, 0, 0, 0.2f});

  EXPECT_EQ(Written<uint8_t>(oxelGetColorAsType, OXELUID_BGRA_RAW_32), (std::vector<uint8_t>{255, 0, 0, 51}));
  EXPECT_EQ(Written<uint8_t>(oxelGetColorAsType, OXELUID_CbYCrY_16), (std::vector<uint8_t>{81, 90, 240, 51}));
}

TEST(ColorInFormat, LeavesOtherFormatsAlone) {
  for (const auto& [writer, expected] : {std::pair{&oxelGetColorInFormat, 64}, {&oxelGetColorAsType, 65}}) {
    int count = 0;
    for (const kojx::FormatInfo& info : kojx::AllFormats()) count += !Written<uint8_t>(writer, *info.uid).empty();
    // The totals change when a writer begins or ceases to handle a format.
    EXPECT_EQ(count, expected);
    // A null destination must be ignored; the test has only to get past this call.
    writer(kFaintRed, OXELUID_CbYCrY_16, nullptr);
  }
}

}  // namespace
}  // namespace jxtest
