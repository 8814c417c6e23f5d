// The AVX2 twins of the RGB row kernels against their SSE2 forms, on rows of awkward widths at awkward addresses.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "jx/base/cpu_support.h"
#include "jx/convert/rgb_rows.h"
#include "jx/convert/rgba_to_rgba.h"
#include "jx/format/format_uids.h"
#include "support/formats.h"
#include "support/frame.h"
#include "support/paths.h"
#include "support/runs.h"

namespace jxtest {
namespace {

using Buffer = std::vector<uint8_t>;

/// Widths either side of the blocks of four and eight pixels, odd ones, and a long row.
constexpr int kWidths[] = {1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16, 17, 23, 24, 25, 31, 33, 301};

/// Byte offsets from an aligned address.
constexpr int kOffsets[] = {0, 1, 4, 12};

Buffer RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Buffer bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

/// A row at `offset` bytes past an address aligned to 64, with guard bytes after it.
class Row {
 public:
  static constexpr size_t kGuard = 64;

  Row(size_t size, int offset, uint8_t fill = 0xA5) : size_(size), bytes_(size + offset + 64 + kGuard, fill) {
    const auto address = reinterpret_cast<uintptr_t>(bytes_.data());
    start_ = (address + 63) / 64 * 64 - address + offset;
  }

  uint8_t* data() { return bytes_.data() + start_; }
  /// The row and its guard.
  Buffer Written() const { return Buffer(bytes_.begin() + start_, bytes_.begin() + start_ + size_ + kGuard); }

 private:
  size_t size_;
  Buffer bytes_;
  size_t start_;
};

const _hmwUID kByteFormats[] = {OXELUID_RGBA_RAW_32, OXELUID_BGRA_RAW_32, OXELUID_RGBA_RAW_32_VIDEO,
                                OXELUID_BGRA_RAW_32_VIDEO};
const _hmwUID kPackedFormats[] = {OXELUID_RGB_10LE,       OXELUID_RGB_10BE,  OXELUID_RGB_10LE_VIDEO,
                                  OXELUID_RGB_10BE_VIDEO, OXELUID_RGBA_10LE, OXELUID_RGBA_10BE_VIDEO};

/// Runs `convert(in, out)` on a copy of `source` at `offset`, with AVX2 off and on, and compares the rows that it
/// writes, `out_size` bytes and the guard after them.
template <class Convert>
testing::AssertionResult SameRows(const Buffer& source, size_t out_size, int offset, Convert convert) {
  Buffer written[2];
  for (const bool avx2 : {false, true}) {
    Avx2OffGuard guard(!avx2);
    Row in(source.size(), offset), out(out_size, offset);
    std::memcpy(in.data(), source.data(), source.size());
    convert(in.data(), out.data());
    written[avx2] = out.Written();
  }
  if (written[1] == written[0]) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "AVX2 and SSE2 rows differ";
}

// The packing of bytes works in integers; its codes are those of the way through floats, for every byte.
TEST(RgbTwins, BytesPackAsByWayOfFloats) {
  const int width = 259;
  Buffer pixels(4 * width);
  for (int i = 0; i < 4 * width; ++i) pixels[i] = static_cast<uint8_t>(i % 4 == 2 ? 255 - i / 4 : i / 4 + i % 4);
  for (const _hmwUID& from : kByteFormats) {
    for (const _hmwUID& to : kPackedFormats) {
      SCOPED_TRACE(FormatName(from) + " to " + FormatName(to));
      std::vector<float> floats(4 * width);
      Buffer expected(4 * width), packed(4 * width);
      koJXConvertRowAnyRGBAToAnyRGBA(1, from, OXELUID_RGBA_FLOAT, pixels.data(), floats.data(), width);
      kojx::ConvertPackedRow(1, OXELUID_RGBA_FLOAT, to, floats.data(), nullptr, expected.data(), nullptr, width);
      for (const bool avx2 : {false, true}) {
        Avx2OffGuard guard(!avx2);
        kojx::ConvertPackedRow(1, from, to, pixels.data(), nullptr, packed.data(), nullptr, width);
        EXPECT_EQ(packed, expected) << (avx2 ? "AVX2" : "SSE2");
      }
    }
  }
}

TEST(RgbTwins, PackingBytes) {
  if (!kojx::ProcessorHasAvx2()) GTEST_SKIP();
  for (const _hmwUID& from : kByteFormats) {
    for (const _hmwUID& to : kPackedFormats) {
      for (const int width : kWidths) {
        for (const int offset : kOffsets) {
          SCOPED_TRACE(FormatName(from) + " to " + FormatName(to) + ", " + std::to_string(width) + " pixels at " +
                       std::to_string(offset));
          ASSERT_TRUE(
              SameRows(RandomBytes(4 * width, width + offset), 4 * width, offset, [&](const uint8_t* in, uint8_t* out) {
                kojx::ConvertPackedRow(1, from, to, in, nullptr, out, nullptr, width);
              }));
        }
      }
    }
  }
}

/// Floats that a conversion to bytes must treat alike on both paths: specials, halves, and values in and around [0, 1].
std::vector<float> AwkwardFloats(size_t count, uint32_t seed) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::quiet_NaN(),
                            kInfinity,
                            -kInfinity,
                            -0.0f,
                            0,
                            1,
                            -1,
                            3e38f,
                            -3e38f,
                            1e-40f,
                            2.5f / 255,
                            0.5f / 255,
                            254.5f / 255,
                            1.0f + 0.5f / 255,
                            16.5f / 255};
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-0.25f, 1.25f);
  std::vector<float> floats(count);
  for (float& sample : floats) {
    const uint32_t pick = random() % 4;
    sample = pick == 0   ? specials[random() % std::size(specials)]
             : pick == 1 ? (static_cast<float>(random() % 256) + 0.5f) / 255
                         : value(random);
  }
  return floats;
}

/// Calls `check(video, swap, width, offset)` for each case of the rows of bytes and floats.
template <class Check>
void ForEachByteRow(Check check) {
  for (const int video : {0, 1}) {
    for (const int swap : {0, 1}) {
      for (const int width : kWidths) {
        for (const int offset : kOffsets) {
          SCOPED_TRACE(testing::Message()
                       << "video " << video << ", swap " << swap << ", " << width << " at " << offset);
          check(video, swap, width, offset);
          if (testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

TEST(RgbTwins, DecodingBytes) {
  if (!kojx::ProcessorHasAvx2()) GTEST_SKIP();
  ForEachByteRow([](int video, int swap, int width, int offset) {
    EXPECT_TRUE(
        SameRows(RandomBytes(4 * width, width * 4 + offset), 16 * width, offset, [&](const uint8_t* in, uint8_t* out) {
          koJXConvertRGBA8ToRGBAFloat(1, in, reinterpret_cast<float*>(out), width, video, swap, 1, 1);
        }));
  });
}

TEST(RgbTwins, EncodingFloats) {
  if (!kojx::ProcessorHasAvx2()) GTEST_SKIP();
  ForEachByteRow([](int video, int swap, int width, int offset) {
    const std::vector<float> floats = AwkwardFloats(4 * width, width * 4 + offset);
    Buffer float_bytes(16 * width);
    std::memcpy(float_bytes.data(), floats.data(), float_bytes.size());
    EXPECT_TRUE(SameRows(float_bytes, 4 * width, offset, [&](const uint8_t* in, uint8_t* out) {
      koJXConvertRGBAFloatToRGBA8(1, reinterpret_cast<const float*>(in), out, width, video, swap, 1, 1);
    }));
  });
}

/// What the converter makes of a frame of noise of `width` at `misalignment`, with AVX2 on or off.
Frame Converted(const _hmwUID& from, const _hmwUID& to, int width, int misalignment, bool avx2) {
  Avx2OffGuard guard(!avx2);
  Frame in(from, width, 3, {.misalignment = misalignment});
  in.FillNoise(width + misalignment);
  Frame out(to, width, 3, {.padding = 32, .misalignment = misalignment});
  Connected<koJXRGBA2RGBA> converter(in, out);
  EXPECT_EQ(converter.Execute(), oxelSuccess);
  EXPECT_TRUE(out.PaddingIsIntact()) << (avx2 ? "With" : "Without") << " AVX2, a row was written past its end.";
  return out;
}

TEST(RgbTwins, WholeFramesOfBytes) {
  if (!kojx::ProcessorHasAvx2()) GTEST_SKIP();
  const struct {
    _hmwUID from, to;
  } pairs[] = {{OXELUID_RGBA_RAW_32, OXELUID_BGRA_RAW_32},
               {OXELUID_BGRA_RAW_32_VIDEO, OXELUID_RGBA_RAW_32_VIDEO},
               {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_32_VIDEO},
               {OXELUID_BGRA_RAW_32_VIDEO, OXELUID_RGBA_RAW_32},
               // The floats are streamed.
               {OXELUID_RGBA_RAW_32, OXELUID_RGBA_FLOAT},
               {OXELUID_BGRA_RAW_32_VIDEO, OXELUID_RGBA_FLOAT},
               {OXELUID_RGBA_FLOAT, OXELUID_BGRA_RAW_32}};
  for (const auto& [from, to] : pairs) {
    for (const int width : kWidths) {
      for (const int misalignment : kOffsets) {
        ASSERT_TRUE(
            SamePixels(Converted(from, to, width, misalignment, true), Converted(from, to, width, misalignment, false)))
            << FormatName(from) << " to " << FormatName(to) << ", " << width << " pixels at " << misalignment;
      }
    }
  }
}

}  // namespace
}  // namespace jxtest
