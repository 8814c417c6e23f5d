/*
 * Checks that pixel formats load stored bytes as red, green, blue and alpha codes and store them
 * back unchanged, and that the decoding constants match to the last bit.
 */
#include "jx/pixel/format_traits.h"

#include <gtest/gtest.h>

namespace jxtest {
namespace {

using namespace kojx;

template <class Format, size_t kSize>
void ExpectLayout(const std::array<uint8_t, kSize>& stored, const typename Format::Codes& codes) {
  static_assert(sizeof(typename Format::pixel_type) == kSize);
  EXPECT_EQ(Format::Load(stored.data()), codes);
  std::array<uint8_t, kSize> written;
  Format::Store(written.data(), codes);
  EXPECT_EQ(written, stored);
}

TEST(FormatTraits, LoadAndStoreFollowTheLayout) {
  ExpectLayout<SpecFormatBGR_RAW_24, 3>({10, 20, 30}, {30, 20, 10, 255});
  ExpectLayout<SpecFormatRGB_S2_14, 6>({0xFF, 0xFF, 2, 0, 0, 1}, {-1, 2, 256, 16384});
  ExpectLayout<SpecFormatARGB_16BE, 8>({1, 2, 3, 4, 5, 6, 7, 8}, {0x0304, 0x0506, 0x0708, 0x0102});
  // Read as a little-endian word this is 0xFFE00000: the top ten bits give red 1023, the next ten
  // green 512. Alpha loads as 1023 although the low two bits are zero.
  ExpectLayout<SpecFormatRGB_10LE, 4>({0x00, 0x00, 0xE0, 0xFF}, {1023, 512, 0, 1023});
  ExpectLayout<SpecFormatRGBA_10BE_VIDEO, 4>({0x00, 0x00, 0xC0, 0xFC}, {0, 12, 63, 1023});
}

TEST(FormatTraits, DecodeConstantsAreTheNearestFloats) {
  EXPECT_EQ(std::bit_cast<uint32_t>(SpecFormatRGBA_RAW_32::kColor.DecodeScale()), 0x3B808081u);
  // The bits of 1 / (219 * 256); the offset below is -16 / 219.
  EXPECT_EQ(std::bit_cast<uint32_t>(SpecFormatRGB_10_6::kColor.DecodeScale()), 0x3795A025u);
  EXPECT_EQ(std::bit_cast<uint32_t>(SpecFormatRGBA_16_QTVIDEO::kColor.DecodeOffset()), 0xBD95A025u);
}

}  // namespace
}  // namespace jxtest
