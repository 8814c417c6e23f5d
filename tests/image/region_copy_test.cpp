#include "jx/image/region_copy.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "image/test_images.h"
#include "jx/format/format_info.h"
#include "jx/image/plane_layout.h"
#include "support/formats.h"
#include "support/over_input.h"
#include "support/processor_time.h"
#include "support/runs.h"

namespace jxtest {
namespace {

int Copy(IHMWUnknown* source, IHMWUnknown* destination, koJXBbox2l region, koJXVector2l offset,
         unsigned mode = koJXModeAllChannels) {
  return koJXCopyImage(source, destination, &region, &offset, mode, 0);
}

/// An image of `format`, `width` pixels wide and 30 lines high, on the memory of `frame` from its line `line` on, with
/// its pitch whatever the width.
iptr<IWGImage2> OnLineOf(const Frame& frame, int line, const _hmwUID& format, int width) {
  const unsigned pitch = frame.Image2()->GetVideoPitch();
  void* memory = nullptr;
  frame.Image2()->GetPixelArray(&memory, nullptr);
  const auto line_size = unsigned(kojx::PixelPacking::Of(format).video.LineSize(width));
  iptr<IWGImage2> image = EmptyImage();
  image->SetPixelArray(width, 30, format, static_cast<unsigned char*>(memory) + size_t(line) * pitch, nullptr,
                       pitch - line_size, 0);
  EXPECT_EQ(image->GetVideoPitch(), pitch);
  return image;
}

TEST(CopyImage, MovesARegionAndNothingElseInEveryFormat) {
  // Six pixels are whole words in every packing. The second region ends in a partial word at the right edge.
  const koJXBbox2l regions[] = {{6, 1, 6, 9}, {6, 0, 8, 2}};
  for (const _hmwUID& format : FrameFormats()) {
    for (const koJXBbox2l& region : regions) {
      const Frame source = Frame::Noise(format, 14, 10);
      Frame destination(format, 20, 12, {.padding = 4});
      destination.FillNoise(2);
      Frame expected = destination;
      expected.Paste(source.Crop(region), 12, 3);

      ASSERT_EQ(Copy(source, destination, region, {12, 3}, koJXModeChannel0), oxelResultOk);
      EXPECT_TRUE(SamePixels(destination, expected));
      EXPECT_TRUE(destination.PaddingIsIntact());
    }
  }
}

TEST(CopyImage, MovesTheCodesOfARegionWhoseEdgesCutWords) {
  // Where pixels share words, a region's edges can fall inside them, at the same place in the source's words as in the
  // destination's or at another: the region's codes arrive whole, and the destination's other codes stay. The last
  // two regions reach the destination's right edge.
  struct Move {
    koJXBbox2l region;
    koJXVector2l to;
  };
  const Move moves[] = {{{1, 1, 4, 9}, {13, 3}}, {{2, 1, 6, 9}, {12, 3}}, {{4, 2, 2, 3}, {13, 5}},
                        {{5, 0, 2, 8}, {0, 4}},  {{4, 0, 8, 2}, {12, 3}}, {{2, 0, 6, 2}, {14, 3}}};
  for (const _hmwUID& format : FrameFormats()) {
    for (const Move& move : moves) {
      SCOPED_TRACE(testing::Message() << FormatName(format) << " from " << move.region.offset.x << " to " << move.to.x);
      const Frame source = Frame::Noise(format, 14, 10);
      Frame destination(format, 20, 12, {.padding = 4});
      destination.FillNoise(2);
      Frame expected = destination;
      expected.Paste(source.Crop(move.region), move.to.x, move.to.y);

      ASSERT_EQ(Copy(source, destination, move.region, move.to), oxelResultOk);
      EXPECT_TRUE(SamePixels(destination, expected));
      EXPECT_TRUE(destination.PaddingIsIntact());
    }
  }
}

TEST(CopyImage, AnOverlappingCopyEqualsOneBetweenTwoImages) {
  // V210 video of an odd width, which no image can have, was refused within one image.
  const struct {
    _hmwUID format;
    int width;
  } cases[] = {{OXELUID_RGBA_RAW_32, 8}, {OXELUID_CbYCrYA_24, 8}, {OXELUID_CbYCrYA_V210, 7}, {OXELUID_CbYCrY_V210, 5}};
  for (const auto& test : cases) {
    for (const koJXVector2l offset : {koJXVector2l(4, 2), koJXVector2l(0, 0), koJXVector2l(2, 1)}) {
      for (const unsigned field_bits : {0u, unsigned{koJXModeSkipEvenLines}}) {
        SCOPED_TRACE(testing::Message() << FormatName(test.format) << " to " << offset.x << ", " << offset.y);
        const unsigned mode = koJXModeAllChannels | field_bits;
        const koJXBbox2l region = {2, 1, test.width, 38};
        const Frame source = Frame::Noise(test.format, 12, 40);
        Frame expected = source;
        Frame in_place = source;
        Copy(source, expected, region, offset, mode);
        EXPECT_EQ(Copy(in_place.Image(), in_place.Image2(), region, offset, mode), oxelResultOk);
        EXPECT_TRUE(SamePixels(in_place, expected));
      }
    }
  }
}

TEST(CopyImage, BetweenTwoImagesOnOneMemoryReadsTheSourceAsItWas) {
  // The output a few lines or bytes after the input's start, or before it: a copy from a separate input is the result,
  // at every concurrency. Rows copied forwards through memory onto lines further on read what they wrote.
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_BGRA_S2_14, OXELUID_MONO_V210}) {
    for (const int lines : {1, 3}) {
      for (const int bytes : {0, 16}) {
        for (const bool output_after : {true, false}) {
          for (const unsigned concurrency : {1u, 4u}) {
            SCOPED_TRACE(testing::Message()
                         << FormatName(format) << ", " << lines << " lines and " << bytes << " bytes, output "
                         << (output_after ? "after" : "before") << ", concurrency " << concurrency);
            Frame memory = Frame::Noise(format, 24, 60);
            Frame expected = memory;
            const Frame source_apart = memory;
            const iptr<IWGImage2> view = OnMemoryOf(memory, lines, bytes, format, 24);
            const iptr<IWGImage2> expected_view = OnMemoryOf(expected, lines, bytes, format, 24);
            const iptr<IWGImage2> apart_view = OnMemoryOf(source_apart, lines, bytes, format, 24);
            const koJXBbox2l region(6, 1, 12, 50);
            const koJXVector2l offset(6, 4);
            IWGImage2* const source = output_after ? memory.Image2() : view.Get();
            IWGImage2* const destination = output_after ? view.Get() : memory.Image2();
            ASSERT_EQ(koJXCopyImage(output_after ? source_apart.Image2() : apart_view.Get(),
                                    output_after ? expected_view.Get() : expected.Image2(), &region, &offset,
                                    koJXModeAllChannels, 1),
                      oxelResultOk);
            ASSERT_EQ(koJXCopyImage(source, destination, &region, &offset, koJXModeAllChannels, concurrency),
                      oxelResultOk);
            EXPECT_TRUE(SameBytes(memory, expected));
          }
        }
      }
    }
  }
}

TEST(CopyImage, BetweenTwoImagesOnOneMemoryReadsPastTheSourcesLineAsACopyFromApartDoes) {
  // A packed row that reaches the destination's right edge goes on to the end of its word: from a region further into
  // its word than the destination's, that reads the bytes after the source's line, which lie on the memory's own
  // pixels here. The output lies a few lines after the input or before it; a copy from a separate input gives the
  // bytes.
  const _hmwUID format = OXELUID_MONO_V210;
  const auto on_memory_of = [&](const Frame& frame, int line, int width) {
    return OnLineOf(frame, line, format, width);
  };
  for (const int lines : {3, -3}) {
    for (const unsigned concurrency : {1u, 4u}) {
      SCOPED_TRACE(testing::Message() << lines << " lines on, concurrency " << concurrency);
      Frame memory = Frame::Noise(format, 96, 40);
      Frame expected = memory;
      const Frame apart = memory;
      const int source_line = lines > 0 ? 0 : -lines, destination_line = lines > 0 ? lines : 0;
      const koJXBbox2l region(2, 0, 1, 30);
      const koJXVector2l offset(0, 0);
      ASSERT_EQ(koJXCopyImage(on_memory_of(apart, source_line, 3), on_memory_of(expected, destination_line, 1), &region,
                              &offset, koJXModeAllChannels, 1),
                oxelResultOk);
      ASSERT_EQ(koJXCopyImage(on_memory_of(memory, source_line, 3), on_memory_of(memory, destination_line, 1), &region,
                              &offset, koJXModeAllChannels, concurrency),
                oxelResultOk);
      EXPECT_TRUE(SameBytes(memory, expected));
    }
  }
}

TEST(CopyImage, BetweenTwoImagesOnOneMemoryCopiesLayoutsThatNoImageAllocates) {
  // V210 of odd width, which an image describes though it allocates none, copies on one memory as between images
  // apart: the copy holds the bytes that the rows read, not an image of the source's layout.
  const _hmwUID format = OXELUID_CbYCrY_V210;
  const auto on_memory_of = [&](const Frame& frame, int line) { return OnLineOf(frame, line, format, 23); };
  for (const int lines : {3, -3}) {
    SCOPED_TRACE(testing::Message() << lines << " lines on");
    Frame memory = Frame::Noise(format, 24, 40);
    Frame expected = memory;
    const Frame apart = memory;
    const int source_line = lines > 0 ? 0 : -lines, destination_line = lines > 0 ? lines : 0;
    const koJXBbox2l region(3, 0, 20, 30);
    const koJXVector2l offset(1, 0);
    ASSERT_EQ(koJXCopyImage(on_memory_of(apart, source_line), on_memory_of(expected, destination_line), &region,
                            &offset, koJXModeAllChannels, 1),
              oxelResultOk);
    ASSERT_EQ(koJXCopyImage(on_memory_of(memory, source_line), on_memory_of(memory, destination_line), &region, &offset,
                            koJXModeAllChannels, 4),
              oxelResultOk);
    EXPECT_TRUE(SameBytes(memory, expected));
  }
}

TEST(CopyImage, FieldBitsCountTheDestinationsRows) {
  const Frame source = Frame::FromRows(OXELUID_MONO_RAW_8, {{1}, {2}, {3}});
  const Frame destination(OXELUID_MONO_RAW_8, 1, 4);
  Copy(source, destination, source.Bounds(), {0, 1}, koJXModeSkipAllLines);
  EXPECT_EQ(destination, destination.Blank());
  Copy(source, destination, source.Bounds(), {0, 1}, koJXModeSkipEvenLines);
  EXPECT_EQ(destination, Frame::FromRows(OXELUID_MONO_RAW_8, {{0}, {1}, {0}, {3}}));
}

TEST(CopyImage, KeepsThePictureUprightBetweenRowOrders) {
  const Frame source = Frame::Noise(OXELUID_MONO_RAW_8, 3, 4);
  const Frame destination(OXELUID_MONO_RAW_8_TD, 3, 4);
  koJXCopyImage(source, destination, nullptr, nullptr, koJXModeAllChannels, 0);
  EXPECT_EQ(destination, source);
}

TEST(CopyImage, CopiesAlphaPlanesOnlyWhenBothHaveOneOfOneSampleSize) {
  const Frame without = Frame::Noise(OXELUID_CbYCrY_16, 4, 2);
  const Frame with = Frame::Solid(OXELUID_CbYCrYA_24, 4, 2, {1, 2, 3});
  EXPECT_EQ(koJXCopyImage(without, with, nullptr, nullptr, koJXModeAllChannels, 0), oxelResultOk);
  EXPECT_EQ(with.Row(1), without.Row(1));
  EXPECT_EQ(with.AlphaRow(1), Samples(3, 3, 3, 3));

  const Frame packed_alpha = Frame::Noise(OXELUID_RGBA_10LE, 4, 2);
  const Frame short_alpha(OXELUID_CbYCrYA_S2_14, 4, 2);
  EXPECT_EQ(koJXCopyImage(packed_alpha, short_alpha, nullptr, nullptr, koJXModeAllChannels, 0), oxelResultOk);
  EXPECT_EQ(short_alpha.AlphaRow(1), Samples(0, 0, 0, 0));
}

TEST(CopyImage, ACodePastTheSourcesPitchArrivesAsTheConvertersReadIt) {
  // Packed 10-bit words keep their first code in their highest bits, so the last of 4 pixels lies past a pitch of 6
  // bytes: it reads as 0, whatever the destination held, at the same place in its word and at another.
  const auto code = [](const std::vector<uint8_t>& line, int x) {
    uint32_t word = 0;
    std::memcpy(&word, &line[size_t(x / 3) * 4], sizeof word);
    return word >> (22 - 10 * (x % 3)) & 0x3FF;
  };
  for (const int to : {0, 1}) {
    for (const uint8_t held : {0x00, 0xFF}) {
      SCOPED_TRACE(testing::Message() << "to " << to << ", destination of bytes " << int(held));
      std::vector<uint8_t> from(6, 0xFF), into(12, held);
      const auto source = EmptyImage();
      const auto destination = EmptyImage();
      source->SetPixelArray(4, 1, OXELUID_MONO_10LE, from.data(), nullptr, 0, 0);
      destination->SetPixelArray(9, 1, OXELUID_MONO_10LE, into.data(), nullptr, 0, 0);
      ASSERT_EQ(Copy(source, destination, {0, 0, 4, 1}, {to, 0}), oxelResultOk);
      for (int x = 0; x < 9; ++x) {
        const uint32_t expected = x < to || x > to + 3 ? (held ? 0x3FF : 0) : x < to + 3 ? 0x3FF : 0;
        EXPECT_EQ(code(into, x), expected) << x;
      }
    }
  }
}

/// Where the codes of a packed plane lie: three to a 32-bit word, from `first_shift` by `step`, stored little- or
/// big-endian. A byte past the line's pitch reads as 0 and is never written.
struct CodeWords {
  int first_shift;
  int step;
  bool big_endian;
  int codes_per_pixel;

  uint32_t LoadWord(const uint8_t* line, int64_t pitch, int64_t word) const {
    uint32_t value = 0;
    for (int64_t i = 0; i < 4; ++i) {
      const int64_t at = word * 4 + i;
      if (at < pitch) value |= uint32_t{line[at]} << 8 * (big_endian ? 3 - i : i);
    }
    return value;
  }
  void StoreWord(uint8_t* line, int64_t pitch, int64_t word, uint32_t value) const {
    for (int64_t i = 0; i < 4; ++i) {
      const int64_t at = word * 4 + i;
      if (at < pitch) line[at] = uint8_t(value >> 8 * (big_endian ? 3 - i : i));
    }
  }
  int Shift(int64_t code) const { return first_shift + step * int(code % 3); }
  uint32_t Code(const uint8_t* line, int64_t pitch, int64_t code) const {
    return LoadWord(line, pitch, code / 3) >> Shift(code) & 0x3FF;
  }
  void SetCode(uint8_t* line, int64_t pitch, int64_t code, uint32_t value) const {
    const uint32_t word = LoadWord(line, pitch, code / 3) & ~(0x3FFu << Shift(code));
    StoreWord(line, pitch, code / 3, word | value << Shift(code));
  }
  /// The two bits of a word that hold no code.
  uint32_t SpareBits() const { return ~(0x3FFu << Shift(0) | 0x3FFu << Shift(1) | 0x3FFu << Shift(2)); }
};

struct PackedPlane {
  const _hmwUID* format;
  bool alpha;
  CodeWords words;
};

TEST(CopyImage, AnyPackedRegionArrivesAsItsCodesAndNothingElseChanges) {
  // Each plane's codes are read one by one as the layout places them, moved, and written back: random regions and
  // places in the words, widths from 1, pitches that cut the last word short or pad the line, in place and apart,
  // with and without field bits. The two bits of no code in a word whose last code the copy writes are not compared.
  constexpr CodeWords kV210Video = {0, 10, false, 2}, kV210 = {0, 10, false, 1}, k10LE = {22, -10, false, 1},
                      k10BE = {22, -10, true, 1};
  const PackedPlane planes[] = {
      {&OXELUID_MONO_V210, false, kV210},      {&OXELUID_MONO_10LE, false, k10LE},
      {&OXELUID_MONO_10BE, false, k10BE},      {&OXELUID_CbYCrY_V210, false, kV210Video},
      {&OXELUID_CbYCrYA_V210, true, kV210},    {&OXELUID_CbYCrY709A_V210, false, kV210Video},
      {&OXELUID_RGBA_10LE, true, k10LE},       {&OXELUID_RGBA_10BE, true, k10BE},
      {&OXELUID_RGBA_10LE_VIDEO, true, k10LE}, {&OXELUID_RGBA_10BE_VIDEO, true, k10BE},
  };
  std::mt19937 random(7);
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  int failures = 0;
  for (int trial = 0; trial < 20000 && failures < 10; ++trial) {
    const PackedPlane& plane = planes[size_t(pick(0, std::size(planes) - 1))];
    const bool in_place = pick(0, 3) == 0;
    // Now and then rows long enough for a loop over many words.
    const int widest = pick(0, 7) == 0 ? 300 : 40;
    const int source_width = pick(1, widest), source_height = pick(1, 5);
    const int destination_width = in_place ? source_width : pick(1, widest);
    const int destination_height = in_place ? source_height : pick(1, 5);
    const kojx::PixelPacking packing = kojx::PixelPacking::Of(*plane.format);
    struct Image {
      iptr<IWGImage2> image = EmptyImage();
      std::vector<uint8_t> video, alpha;
      int64_t pitch = 0;
    };
    const auto make = [&](int width, int height) {
      Image made;
      // Bytes around the planes show a write outside them; without any, the address sanitizer sees a read outside.
      const int64_t guard = pick(0, 1) * 16;
      const unsigned video_padding = unsigned(pick(0, 2) == 0 ? 0 : pick(0, 9));
      const unsigned alpha_padding = unsigned(pick(0, 2) == 0 ? 0 : pick(0, 9));
      const int64_t video_pitch = packing.video.LineSize(width) + video_padding;
      const int64_t alpha_pitch = packing.alpha.LineSize(width) + alpha_padding;
      made.video.resize(size_t(video_pitch * height + 2 * guard));
      made.alpha.resize(plane.alpha ? size_t(alpha_pitch * height + 2 * guard) : 0);
      for (uint8_t& byte : made.video) byte = uint8_t(pick(0, 255));
      for (uint8_t& byte : made.alpha) byte = uint8_t(pick(0, 255));
      // V210 of an odd width or pitch is refused but attached all the same.
      made.image->SetPixelArray(width, height, *plane.format, made.video.data() + guard,
                                plane.alpha ? made.alpha.data() + guard : nullptr, video_padding, alpha_padding);
      made.pitch = plane.alpha ? alpha_pitch : video_pitch;
      EXPECT_EQ(int64_t{plane.alpha ? made.image->GetAlphaPitch() : made.image->GetVideoPitch()}, made.pitch);
      return made;
    };
    Image source = make(source_width, source_height);
    Image separate = in_place ? Image{} : make(destination_width, destination_height);
    Image& destination = in_place ? source : separate;

    const int width = pick(1, std::min(source_width, destination_width));
    const int height = pick(1, std::min(source_height, destination_height));
    const koJXBbox2l region = {pick(0, source_width - width), pick(0, source_height - height), width, height};
    const koJXVector2l to = {pick(0, destination_width - width), pick(0, destination_height - height)};
    const unsigned mode = std::array<unsigned, 3>{koJXModeAllChannels, koJXModeAllChannels | koJXModeSkipEvenLines,
                                                  koJXModeAllChannels | koJXModeSkipOddLines}[size_t(pick(0, 2))];
    const auto line_of = [&](Image& image, int y) {
      return plane.alpha ? image.image->GetAlphaPtr(0, y) : image.image->GetPixelPtr(0, y);
    };
    std::vector<const uint8_t*> source_lines;
    const std::vector<uint8_t> source_bytes = plane.alpha ? source.alpha : source.video;
    const uint8_t* source_start = (plane.alpha ? source.alpha : source.video).data();
    for (int y = 0; y < source_height; ++y)
      source_lines.push_back(source_bytes.data() + (line_of(source, y) - source_start));

    std::vector<uint8_t>& memory = plane.alpha ? destination.alpha : destination.video;
    std::vector<uint8_t> expected = memory;
    std::vector<uint8_t> ignored(memory.size(), 0);
    const CodeWords& words = plane.words;
    const int64_t codes_per_pixel = words.codes_per_pixel;
    for (int y = to.y; y < to.y + height; ++y) {
      if (koJXImageHelper::SkipLine(y, mode)) continue;
      const int64_t line = line_of(destination, y) - memory.data();
      const uint8_t* from = source_lines[size_t(y - to.y + region.offset.y)];
      const int64_t end = (int64_t{to.x} + width) * codes_per_pixel;
      for (int64_t code = int64_t{to.x} * codes_per_pixel; code < end; ++code) {
        const int64_t source_code = code + (int64_t{region.offset.x} - to.x) * codes_per_pixel;
        words.SetCode(expected.data() + line, destination.pitch, code, words.Code(from, source.pitch, source_code));
        if (code % 3 == 2) words.StoreWord(ignored.data() + line, destination.pitch, code / 3, words.SpareBits());
      }
      // A row that reaches the right edge may write the codes of no pixel in its last word, and the bits of no code.
      if (to.x + width == destination_width && end % 3 != 0) {
        words.StoreWord(ignored.data() + line, destination.pitch, end / 3,
                        words.step > 0 ? ~0u << words.Shift(end) : (1u << (words.Shift(end) + 10)) - 1);
      }
    }
    const int result = Copy(source.image, destination.image, region, to, mode);
    bool same = result == oxelResultOk;
    for (size_t i = 0; i < memory.size() && same; ++i) same = ((memory[i] ^ expected[i]) & ~ignored[i]) == 0;
    if (!in_place) same = same && (plane.alpha ? source.alpha : source.video) == source_bytes;
    if (!same) {
      ++failures;
      ADD_FAILURE() << "case " << trial << ": " << kojx::FindFormat(*plane.format).name << (plane.alpha ? " alpha" : "")
                    << (in_place ? " in place" : "") << ", " << source_width << " x " << source_height << " pitch "
                    << source.pitch << " into " << destination_width << " x " << destination_height << " pitch "
                    << destination.pitch << ", region " << region.offset.x << ", " << region.offset.y << ", " << width
                    << " x " << height << " to " << to.x << ", " << to.y << ", mode " << mode;
    }
  }
}

TEST(CopyImage, MovesCodesToOtherPlacesInTheirWordsAtAFewTimesTheCostOfMovingWholeWords) {
  // A region moved by one column takes each word's codes from two words of the source; one moved by three copies
  // whole words. Moved code by code, the first took twenty times as long as the second. Big-endian words, whose byte
  // swaps the compiler keeps out of vectors, took six and a half times as long moved one at a time, and two to five
  // times now.
  for (const _hmwUID& format : {OXELUID_MONO_V210, OXELUID_MONO_10LE, OXELUID_MONO_10BE}) {
    SCOPED_TRACE(FormatName(format));
    const Frame source = Frame::Noise(format, 1920, 540);
    const Frame destination = source.Blank();
    const auto moved_by = [&](int columns) {
      return [&, columns] {
        const koJXBbox2l region = {0, 0, 1920 - columns, 540};
        const koJXVector2l to = {columns, 0};
        EXPECT_EQ(koJXCopyImage(source, destination, &region, &to, koJXModeAllChannels, 1), oxelResultOk);
      };
    };
    const auto [codes, words] = BestProcessorSecondsInTurn(5, moved_by(1), moved_by(3));
    EXPECT_LT(codes, 8 * words + 0.0001);
  }
}

TEST(CopyImage, APackedRowNeverLeavesItsPitch) {
  for (int width = 1; width <= 7; ++width) {
    for (int x = 0; x < width; ++x) {
      const size_t line_size = (4 * width + 2) / 3;
      std::vector<uint8_t> from(line_size, 1), to(2 * line_size);
      const auto source = EmptyImage();
      const auto destination = EmptyImage();
      source->SetPixelArray(width, 1, OXELUID_MONO_V210, from.data(), nullptr, 0, 0);
      destination->SetPixelArray(width, 2, OXELUID_MONO_V210, to.data(), nullptr, 0, 0);
      EXPECT_EQ(Copy(source, destination, {x, 0, width - x, 1}, {x, 1}), oxelResultOk);
      EXPECT_EQ(to[line_size - 1], 1);
      EXPECT_EQ(to[line_size], 0);
    }
  }
}

TEST(CopyImage, RefusesWhatItCannotCopy) {
  const Frame source = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 4);
  const Frame destination = source.Blank();
  const Frame narrower_pixels(OXELUID_RGB_RAW_24, 4, 4);
  EXPECT_EQ(Copy(nullptr, destination, {}, {}), oxelResultNullPointer);
  EXPECT_EQ(Copy(source, EmptyImage(), {}, {}), oxelResultNullPointer);
  EXPECT_EQ(Copy(source, narrower_pixels, {9, 9, 0, 1}, {}), oxelResultOk);
  EXPECT_EQ(Copy(source, narrower_pixels, {0, 0, 1, 1}, {}), oxelResultInvalidArgument);
  EXPECT_EQ(Copy(source, destination, {1, 0, 4, 1}, {}), oxelResultInvalidArgument);
  EXPECT_EQ(Copy(source, destination, {0, 0, 2, 2}, {0, -1}), oxelResultInvalidArgument);
  EXPECT_EQ(Copy(source, destination, {0, 0, 2, 2}, {INT32_MAX, 0}), oxelResultInvalidArgument);
  EXPECT_EQ(destination, destination.Blank());

  const auto sizeless = AllocatedImage(OXELUID_CbYCrY_20, 4, 4);
  EXPECT_EQ(Copy(sizeless, sizeless, {0, 0, 2, 2}, {2, 2}), oxelResultInvalidArgument);
}

TEST(ImageRegions, ABufferHoldsTheVideoLinesThenTheAlphaLinesInMemoryOrder) {
  const Frame frame = Frame::FromRows(OXELUID_CbYCrYA_24, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}},
                                      {{21, 22}, {23, 24}, {25, 26}});
  std::vector<uint8_t> buffer(6);
  ASSERT_EQ(frame.Image()->CopyRegion(buffer.data(), 1, 1, 1, 2), oxelResultOk);
  EXPECT_EQ(Samples(buffer), Samples(11, 12, 7, 8, 26, 24));

  const Frame pasted = frame.Blank();
  ASSERT_EQ(pasted.Image2()->PasteRegion(&buffer[0], &buffer[4], 0, 0, 1, 2), oxelResultOk);
  EXPECT_EQ(pasted, Frame::FromRows(OXELUID_CbYCrYA_24, {{7, 8, 0, 0}, {11, 12, 0, 0}, {0, 0, 0, 0}},
                                    {{24, 0}, {26, 0}, {0, 0}}));

  EXPECT_EQ(frame.Image()->CopyRegion(buffer.data(), 1, 1, 2, 1), oxelResultInvalidArgument);
  EXPECT_EQ(frame.Image()->PasteRegion(buffer.data(), 0, 0, 0, 1), oxelResultInvalidArgument);
  EXPECT_EQ(frame.Image()->PasteRegion(buffer.data(), 1, 1, INT32_MAX, INT32_MAX), oxelResultInvalidArgument);
  EXPECT_EQ(frame.Image2()->CopyRegion(buffer.data(), nullptr, 0, 0, 1, 1), oxelResultInvalidArgument);

  const auto memoryless = EmptyImage();
  memoryless->SetPixelArray(1, 1, OXELUID_MONO_RAW_8, nullptr, nullptr, 0, 0);
  EXPECT_EQ(memoryless->CopyRegion(buffer.data(), nullptr, 0, 0, 1, 1), oxelResultNullPointer);
}

TEST(CopyImage, SharesItsRowsUpToItsConcurrency) {
  const Frame source = Frame::Noise(OXELUID_RGBA_RAW_32, 640, 480);
  const koJXBbox2l region(1, 1, 600, 400);
  EXPECT_TRUE(SharesUpToItsConcurrency([&](unsigned concurrency) {
    Frame destination = source.Blank();
    EXPECT_EQ(koJXCopyImage(source, destination, &region, nullptr, koJXModeAllChannels, concurrency), oxelResultOk);
  }));
}

}  // namespace
}  // namespace jxtest
