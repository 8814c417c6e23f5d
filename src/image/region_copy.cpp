#include "jx/image/region_copy.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>

#include "image/plane_copy.h"
#include "jx/base/globals.h"
#include "jx/base/memory.h"
#include "jx/base/parallel_rows.h"
#include "jx/base/scratch.h"
#include "jx/format/format.h"
#include "jx/image/image_tools.h"
#include "jx/image/plane_layout.h"
#include "jx/pixel/avx2.h"
#include "jx/pixel/format_traits.h"
#include "jx/pixel/sse2.h"

namespace kojx {
namespace {

/// Where a row's columns begin in one plane of one image.
struct RowStart {
  int x;
  int64_t pitch;
};

int64_t BytesToCopy(const Packing& packing, RowStart source, RowStart destination, int width, int destination_width) {
  int64_t bytes = packing.LineSize(width);
  if (packing.IsPacked() && int64_t{destination.x} + width >= destination_width) {
    bytes = RoundUpToMultiple(packing.LineSize(destination_width), kPackedWordSize) - packing.Offset(destination.x);
  }
  const auto room = [&](RowStart start) { return start.pitch - packing.Offset(start.x); };
  return std::max<int64_t>(0, std::min({bytes, room(source), room(destination)}));
}

constexpr int kSlots = PackedCodeLayout::kSlots;

using PlaneAddress = unsigned char* (koJXImageHelper::*)(int x, int y) const;

/// The codes that each pixel of a packed plane has, or 0 where its pixels do not divide its words into whole codes.
int64_t CodesPerPixel(const Packing& packing) {
  const int64_t codes = int64_t{packing.bytes} * kSlots;
  const int64_t words = kPackedWordSize * int64_t{packing.pixels};
  return codes % words == 0 ? codes / words : 0;
}

/// The plan of a plane copied as bytes, from each pixel's offset rounded up to a byte.
RowCopier::Plane BytePlan(const Packing& packing, RowStart source, RowStart destination, int width,
                          int destination_width) {
  RowCopier::Plane plane;
  plane.source_back = packing.Offset(source.x);
  plane.destination_back = packing.Offset(destination.x);
  const int64_t bytes = BytesToCopy(packing, source, destination, width, destination_width);
  plane.read_begin = plane.source_back;
  plane.read_end = plane.source_back + bytes;
  plane.write_begin = plane.destination_back;
  plane.write_end = plane.destination_back + bytes;
  return plane;
}

/// The bytes of the words that hold codes `first` to `end` - 1, within `room` bytes of their line.
std::pair<int64_t, int64_t> WordBytes(int64_t first, int64_t end, int64_t room) {
  if (end <= first) return {0, 0};
  const int64_t begin = first / kSlots * kPackedWordSize;
  const int64_t stop = std::min(((end - 1) / kSlots + 1) * kPackedWordSize, room);
  return stop > begin ? std::pair{begin, stop} : std::pair<int64_t, int64_t>{0, 0};
}

/// The plan of a packed plane copied as codes, `layout` telling where they lie in the destination's words.
RowCopier::Plane CodePlan(const Packing& packing, const PackedCodeLayout& layout, int64_t codes_per_pixel,
                          RowStart source, RowStart destination, int width, int destination_width) {
  RowCopier::Plane plane;
  plane.layout = &layout;
  plane.source_back = packing.Offset(source.x);
  plane.destination_back = packing.Offset(destination.x);
  plane.source_room = source.pitch;
  plane.destination_room = destination.pitch;
  plane.first_code = int64_t{destination.x} * codes_per_pixel;
  plane.end_code = (int64_t{destination.x} + std::max(width, 0)) * codes_per_pixel;
  if (width > 0 && int64_t{destination.x} + width >= destination_width) {
    // The rest of the last word belongs to no pixel of the destination's line.
    plane.end_code = std::max(plane.end_code, RoundUpToMultiple(int64_t{destination_width} * codes_per_pixel, kSlots));
  }
  plane.code_shift = int64_t{source.x} * codes_per_pixel - plane.first_code;
  std::tie(plane.read_begin, plane.read_end) =
      WordBytes(plane.first_code + plane.code_shift, plane.end_code + plane.code_shift, plane.source_room);
  std::tie(plane.write_begin, plane.write_end) = WordBytes(plane.first_code, plane.end_code, plane.destination_room);
  if (plane.read_end == 0 || plane.write_end == 0)
    plane.read_begin = plane.read_end = plane.write_begin = plane.write_end = 0;
  return plane;
}

RowCopier::Plane PlanOf(const Packing& packing, const _hmwUID& destination_format, RowStart source,
                        RowStart destination, int width, int destination_width) {
  const PackedCodeLayout* layout = PackedCodeLayoutOf(FindFormat(destination_format).kind);
  const bool has_codes = packing.IsPacked() && layout && source.x >= 0 && destination.x >= 0;
  const int64_t codes_per_pixel = has_codes ? CodesPerPixel(packing) : 0;
  if (codes_per_pixel == 0) return BytePlan(packing, source, destination, width, destination_width);
  return CodePlan(packing, *layout, codes_per_pixel, source, destination, width, destination_width);
}

/// The bytes of a word that lie before `room` bytes from the start of its line, as bits of a little-endian load.
constexpr uint32_t BytesWithin(int64_t word_offset, int64_t room) {
  const int64_t bytes = room - word_offset;
  if (bytes >= kPackedWordSize) return ~uint32_t{0};
  return bytes <= 0 ? 0 : (uint32_t{1} << (8 * bytes)) - 1;
}

/// Reads the bytes of a word that `bits` touch, as a little-endian load; the others are 0.
uint32_t LoadBytes(const unsigned char* word, uint32_t bits) {
  uint32_t value = 0;
  if (bits == ~uint32_t{0}) {
    std::memcpy(&value, word, sizeof value);
    return value;
  }
  for (int i = 0; i < kPackedWordSize; ++i) {
    if ((bits >> (8 * i) & 0xFF) != 0) value |= uint32_t{word[i]} << (8 * i);
  }
  return value;
}

/// Puts the bits `bits` of `value` into a word, touching only the bytes that they lie in.
void MergeBytes(uint32_t value, unsigned char* word, uint32_t bits) {
  for (int i = 0; i < kPackedWordSize; ++i) {
    const auto mask = static_cast<unsigned char>(bits >> (8 * i));
    if (mask == 0) continue;
    const auto from = static_cast<unsigned char>(value >> (8 * i));
    word[i] = mask == 0xFF ? from : static_cast<unsigned char>((word[i] & ~mask) | (from & mask));
  }
}

/// A word of the destination that the row writes in part, with the bits that it takes from the source's word.
struct PartWord {
  int64_t word = -1;
  uint32_t bits = 0;
  uint32_t value = 0;
};

/// Where source and destination share the place of their codes in their words: words between the row's ends are
/// copied as bytes, and the words at its ends take the row's codes alone. As the converters read it, a word that the
/// source's pitch cuts short holds 0 past the end of its line.
void CopyWordsInPlace(const RowCopier::Plane& plane, const unsigned char* source_line,
                      unsigned char* destination_line) {
  const PackedCodeLayout& layout = *plane.layout;
  const int64_t word_shift = plane.code_shift / kSlots;
  const int64_t first_word = plane.first_code / kSlots;
  const int64_t last_word = (plane.end_code - 1) / kSlots;
  if (source_line + (first_word + word_shift) * kPackedWordSize == destination_line + first_word * kPackedWordSize) {
    return;
  }
  const auto part = [&](int64_t word) {
    const int64_t begin = std::max<int64_t>(plane.first_code - word * kSlots, 0);
    const int64_t end = std::min<int64_t>(plane.end_code - word * kSlots, kSlots);
    PartWord taken;
    if (begin == 0 && end == kSlots) return taken;
    taken.word = word;
    const int64_t source_word = (word + word_shift) * kPackedWordSize;
    taken.bits = layout.StoredBits(int(begin), int(end)) & BytesWithin(word * kPackedWordSize, plane.destination_room);
    taken.value = LoadBytes(source_line + source_word, taken.bits & BytesWithin(source_word, plane.source_room));
    return taken;
  };
  // Both ends are read before any byte is written, as a row that overlaps itself reads them.
  const PartWord first = part(first_word);
  const PartWord last = last_word == first_word ? PartWord{} : part(last_word);

  const int64_t whole_first = first_word + (first.word >= 0);
  const int64_t whole_last = last_word - (last_word == first_word ? first.word >= 0 : last.word >= 0);
  const int64_t whole_begin = whole_first * kPackedWordSize;
  const int64_t whole_end = std::min((whole_last + 1) * kPackedWordSize, plane.destination_room);
  const int64_t read_end = std::clamp(plane.source_room - word_shift * kPackedWordSize, whole_begin, whole_end);
  if (read_end > whole_begin) {
    std::memmove(destination_line + whole_begin, source_line + whole_begin + word_shift * kPackedWordSize,
                 size_t(read_end - whole_begin));
  }
  if (whole_end > read_end) std::memset(destination_line + read_end, 0, size_t(whole_end - read_end));
  for (const PartWord& taken : {first, last}) {
    if (taken.word >= 0) MergeBytes(taken.value, destination_line + taken.word * kPackedWordSize, taken.bits);
  }
}

/// PackedCodeLayout::Following in lanes, of four words as numbers and the four that follow each: the same shifts and
/// masks, but for those that clear bits which a shift has cleared already. The result is a number too.
template <const PackedCodeLayout& kLayout, int kPhase>
__m128i FollowingInLanes(__m128i values, __m128i next_values) {
  constexpr int kWordCodeBits = 10 * PackedCodeLayout::kSlots;
  constexpr int kLowest = kLayout.Shift(kLayout.step > 0 ? 0 : PackedCodeLayout::kSlots - 1);
  constexpr int kMoved = 10 * kPhase;
  const __m128i codes_mask = _mm_set1_epi32((int32_t{1} << kWordCodeBits) - 1);
  const auto codes_of = [&](__m128i words) {
    const __m128i shifted = _mm_srli_epi32(words, kLowest);
    return kLowest + kWordCodeBits == 32 ? shifted : _mm_and_si128(shifted, codes_mask);
  };
  const __m128i first = codes_of(values), second = codes_of(next_values);
  const __m128i codes =
      kLayout.step > 0 ? _mm_or_si128(_mm_srli_epi32(first, kMoved), _mm_slli_epi32(second, kWordCodeBits - kMoved))
                       : _mm_or_si128(_mm_slli_epi32(first, kMoved), _mm_srli_epi32(second, kWordCodeBits - kMoved));
  return _mm_slli_epi32(_mm_and_si128(codes, codes_mask), kLowest);
}

/// The AVX2 twin of FollowingInLanes, eight words at a time.
template <const PackedCodeLayout& kLayout, int kPhase>
JX_AVX2 inline __m256i FollowingInWideLanes(__m256i values, __m256i next_values) {
  constexpr int kWordCodeBits = 10 * PackedCodeLayout::kSlots;
  constexpr int kLowest = kLayout.Shift(kLayout.step > 0 ? 0 : PackedCodeLayout::kSlots - 1);
  constexpr int kMoved = 10 * kPhase;
  const __m256i codes_mask = _mm256_set1_epi32((int32_t{1} << kWordCodeBits) - 1);
  const __m256i first = _mm256_srli_epi32(values, kLowest), second = _mm256_srli_epi32(next_values, kLowest);
  static_assert(kLowest + kWordCodeBits == 32, "the words' codes lie at their top, as in big-endian words");
  const __m256i codes =
      kLayout.step > 0
          ? _mm256_or_si256(_mm256_srli_epi32(first, kMoved), _mm256_slli_epi32(second, kWordCodeBits - kMoved))
          : _mm256_or_si256(_mm256_slli_epi32(first, kMoved), _mm256_srli_epi32(second, kWordCodeBits - kMoved));
  return _mm256_slli_epi32(_mm256_and_si256(codes, codes_mask), kLowest);
}

/// The big-endian words of MoveWholeWords eight at a time, where the words written lie clear of those read; gives the
/// words that it moved, from the first.
template <const PackedCodeLayout& kLayout, int kPhase>
JX_AVX2 int64_t MoveBigEndianWordsInWideLanes(const unsigned char* source_words, unsigned char* destination_words,
                                              int64_t words) {
  int64_t word = 0;
  for (; word + 8 <= words; word += 8) {
    const unsigned char* stored = source_words + word * kPackedWordSize;
    const __m256i values = avx2::SwapLaneBytes(avx2::Load(stored));
    const __m256i next_values = avx2::SwapLaneBytes(avx2::Load(stored + kPackedWordSize));
    avx2::Store(destination_words + word * kPackedWordSize,
                avx2::SwapLaneBytes(FollowingInWideLanes<kLayout, kPhase>(values, next_values)));
  }
  return word;
}

/// Whole words of the destination, each from the two words of the source that hold its three codes, `kPhase` codes
/// into the first: `words` of them, one after the other, as a row that overlaps itself reads them.
template <const PackedCodeLayout& kLayout, int kPhase>
void MoveWholeWords(const unsigned char* source_words, unsigned char* destination_words, int64_t words) {
  int64_t word = 0;
  if constexpr (kLayout.big_endian) {
    // The compiler leaves the byte swaps of big-endian words out of vectors, so eight words go at a time here with
    // AVX2 and four with SSE2, where the words written lie clear of those read and their order cannot be seen; the
    // words left go one at a time below. With SSE2 each four are swapped once, and the four that follow them are made
    // of three of them and the first of the next four.
    const auto from = reinterpret_cast<uintptr_t>(source_words), to = reinterpret_cast<uintptr_t>(destination_words);
    const auto written = uintptr_t(words) * kPackedWordSize, read = written + kPackedWordSize;
    const bool apart = to + written <= from || from + read <= to;
    if (apart && UseAvx2())
      word = MoveBigEndianWordsInWideLanes<kLayout, kPhase>(source_words, destination_words, words);
    if (apart && word + 7 <= words) {
      __m128i values = sse2::SwapLaneBytes(sse2::Load(source_words + word * kPackedWordSize));
      for (; word + 7 <= words; word += 4) {
        const __m128i after = sse2::SwapLaneBytes(sse2::Load(source_words + (word + 4) * kPackedWordSize));
        const __m128i next_values = _mm_or_si128(_mm_srli_si128(values, 4), _mm_slli_si128(after, 12));
        sse2::Store(destination_words + word * kPackedWordSize,
                    sse2::SwapLaneBytes(FollowingInLanes<kLayout, kPhase>(values, next_values)));
        values = after;
      }
    }
  }
  for (; word < words; ++word) {
    const unsigned char* from = source_words + word * kPackedWordSize;
    const uint32_t value =
        kLayout.Following(LoadUnaligned<uint32_t>(from), LoadUnaligned<uint32_t>(from + kPackedWordSize), kPhase);
    StoreUnaligned(destination_words + word * kPackedWordSize, value);
  }
}

using WholeWordMover = void (*)(const unsigned char* source_words, unsigned char* destination_words, int64_t words);

/// For each layout, its movers for phases 1 and 2.
struct WholeWordMovers {
  const PackedCodeLayout* layout;
  std::array<WholeWordMover, 2> by_phase;
};

template <const PackedCodeLayout& kLayout>
constexpr WholeWordMovers kMoversOf = {&kLayout, {MoveWholeWords<kLayout, 1>, MoveWholeWords<kLayout, 2>}};

constexpr WholeWordMovers kWholeWordMovers[] = {kMoversOf<kV210Layout>, kMoversOf<kPacked10Layout<std::endian::little>>,
                                                kMoversOf<kPacked10Layout<std::endian::big>>};

/// Where the codes lie at other places in the source's words than in the destination's: each moves on its own, a word
/// of the destination taking its three from two of the source where it is whole. The bits of a code past the end of
/// the source's line are 0, as the converters read them, and so are the bits of no code in a word whose last code is
/// written.
void MoveCodes(const RowCopier::Plane& plane, const unsigned char* source_line, unsigned char* destination_line) {
  const PackedCodeLayout& layout = *plane.layout;
  const int64_t first_word = plane.first_code / kSlots;
  const int64_t last_word = (plane.end_code - 1) / kSlots;
  // The source's code for slot 0 of a word lies at `phase` in the word `word_shift` further on.
  const int phase = int((plane.code_shift % kSlots + kSlots) % kSlots);
  const int64_t word_shift = (plane.code_shift - phase) / kSlots;
  // The words that the row writes whole and whose two source words lie within the source's line, in one run.
  const int64_t whole_begin = std::max((plane.first_code + kSlots - 1) / kSlots, first_word);
  const int64_t whole_end =
      std::max(std::min({plane.end_code / kSlots, plane.source_room / kPackedWordSize - 1 - word_shift,
                         plane.destination_room / kPackedWordSize}),
               whole_begin);
  const auto move_one_by_one = [&](int64_t word) {
    const int64_t begin = std::max<int64_t>(plane.first_code - word * kSlots, 0);
    const int64_t end = std::min<int64_t>(plane.end_code - word * kSlots, kSlots);
    uint32_t value = 0;
    uint32_t bits = 0;
    for (int64_t slot = begin; slot < end; ++slot) {
      const int64_t code = word * kSlots + slot + plane.code_shift;
      const int64_t code_word = code / kSlots;
      const int code_slot = int(code % kSlots);
      const uint32_t code_bits = layout.Placed(PackedCodeLayout::kCodeBits, code_slot) &
                                 BytesWithin(code_word * kPackedWordSize, plane.source_room);
      const uint32_t stored = LoadBytes(source_line + code_word * kPackedWordSize, code_bits);
      value |= layout.Placed(layout.Code(stored, code_slot), int(slot));
      bits |= layout.StoredBits(int(slot), int(slot) + 1);
    }
    bits &= BytesWithin(word * kPackedWordSize, plane.destination_room);
    MergeBytes(value, destination_line + word * kPackedWordSize, bits);
  };
  const auto movers = std::ranges::find(kWholeWordMovers, plane.layout, &WholeWordMovers::layout);
  if (movers == std::end(kWholeWordMovers)) {
    for (int64_t word = first_word; word <= last_word; ++word) move_one_by_one(word);
    return;
  }
  for (int64_t word = first_word; word < whole_begin; ++word) move_one_by_one(word);
  if (whole_end > whole_begin) {
    movers->by_phase[size_t(phase - 1)](source_line + (whole_begin + word_shift) * kPackedWordSize,
                                        destination_line + whole_begin * kPackedWordSize, whole_end - whole_begin);
  }
  for (int64_t word = whole_end; word <= last_word; ++word) move_one_by_one(word);
}

bool HaveMatchingAlphaPlanes(const koJXImageHelper& a, const koJXImageHelper& b) {
  return a.HasAlphaPlane() && b.HasAlphaPlane() &&
         PixelPacking::Of(*a.m_pImage).alpha.SameDensity(PixelPacking::Of(*b.m_pImage).alpha);
}

/// True when the two images have their pixels, and nothing else, at the same places in each plane.
bool AreLaidOutAlike(const koJXImageHelper& a, const koJXImageHelper& b) {
  const auto is_unpadded = [](IWGImage2* image) {
    return image->GetVideoLinePadding() == 0 && image->GetAlphaLinePadding() == 0;
  };
  return a.Bounds() == b.Bounds() && is_unpadded(a.m_pImage) && is_unpadded(b.m_pImage) &&
         a.m_LineJump == b.m_LineJump && a.m_LineJump2 == b.m_LineJump2;
}

void CopyWholePlanes(const koJXImageHelper& source, const koJXImageHelper& destination, unsigned concurrency) {
  const size_t lines = destination.m_Height;
  IWGImage2& image = *destination.m_pImage;
  koJXMemCopy(source.m_pVideoArray, destination.m_pVideoArray, lines * image.GetVideoLineSize(), concurrency);
  if (HaveMatchingAlphaPlanes(source, destination)) {
    koJXMemCopy(source.m_pAlphaArray, destination.m_pAlphaArray, lines * image.GetAlphaLineSize(), concurrency);
  }
}

bool HaveMatchingPixels(const koJXImageHelper& a, const koJXImageHelper& b) {
  const Packing packing = PixelPacking::Of(*a.m_pImage).video;
  return a.m_Format != OXELUID_NULL && b.m_Format != OXELUID_NULL && packing.bytes != 0 &&
         packing.SameDensity(PixelPacking::Of(*b.m_pImage).video);
}

/// The bytes from the first to the end of the last that the rows of `box` touch in one plane of a view. Rows follow by
/// one jump, or by two that alternate where a host stores its fields apart, so the first and last two rows lie at the
/// ends.
struct Span {
  uintptr_t begin = UINTPTR_MAX;
  uintptr_t end = 0;

  bool Overlaps(const Span& other) const { return begin < other.end && other.begin < end; }
};

/// `row_at` gives the address of a row's first pixel, from which its bytes run from `begin` to `end`.
template <class RowAt>
Span RowsSpan(const koJXBbox2l& box, int64_t begin, int64_t end, const RowAt& row_at) {
  Span span;
  if (end <= begin) return span;
  for (const int64_t y : {int64_t{box.offset.y}, int64_t{box.offset.y} + 1, box.EndY() - 2, box.EndY() - 1}) {
    if (y < box.offset.y || y >= box.EndY()) continue;
    const auto first = reinterpret_cast<uintptr_t>(row_at(int(y)));
    if (first == 0) continue;
    span.begin = std::min(span.begin, first + uintptr_t(begin));
    span.end = std::max(span.end, first + uintptr_t(end));
  }
  return span;
}

/// Whether the bytes that the rows of `box` read in the source and write in the destination, two views whose offsets
/// place the source's rows, lie on the same memory in some plane, so that rows copied in any order could read what
/// others wrote.
bool RowsShareMemory(const koJXImageHelper& source, const koJXImageHelper& destination, const koJXBbox2l& box,
                     const RowCopier& copier) {
  const auto spans = [&](const koJXImageHelper& view, bool read) {
    const auto span = [&](const RowCopier::Plane& plane, PlaneAddress address) {
      const int64_t back = read ? plane.source_back : plane.destination_back;
      const int64_t begin = (read ? plane.read_begin : plane.write_begin) - back;
      const int64_t end = (read ? plane.read_end : plane.write_end) - back;
      return RowsSpan(box, begin, end, [&](int y) { return (view.*address)(box.offset.x, y); });
    };
    return std::array<Span, 2>{span(copier.Video(), &koJXImageHelper::GetPixelPtr),
                               span(copier.Alpha(), &koJXImageHelper::GetAlphaPtr)};
  };
  for (const Span& read : spans(source, true)) {
    for (const Span& written : spans(destination, false)) {
      if (read.Overlaps(written)) return true;
    }
  }
  return false;
}

/// Copies `box` between two views whose rows lie on the same memory, as `copier` does, from a copy of every byte that
/// the rows read, taken before any is written. oxelResultOutOfMemory where there is no room for that copy.
int CopyFromTakenRows(const koJXImageHelper& source, const koJXImageHelper& destination, const koJXBbox2l& box,
                      const RowCopier& copier, unsigned mode, unsigned concurrency) {
  const RowCopier::Plane& video = copier.Video();
  const RowCopier::Plane& alpha = copier.Alpha();
  const auto read_bytes = [](const RowCopier::Plane& plane) { return size_t(plane.read_end - plane.read_begin); };
  const size_t video_bytes = read_bytes(video);
  const size_t row_bytes = video_bytes + read_bytes(alpha);
  AlignedBuffer<unsigned char> taken;
  if (!taken.Allocate(row_bytes, box.size.y)) return oxelResultOutOfMemory;
  const auto each_row = [&](const auto& step) {
    koJXTBBExecute(box.offset.y, box.offset.y + box.size.y, Saturate<int>(concurrency), koJXAnyProcessorGroup,
                   [&](const RowRange& rows) {
                     for (int y = rows.begin(); y < rows.end(); ++y) {
                       if (koJXImageHelper::SkipLine(y, mode)) continue;
                       step(y, taken.data() + size_t(y - box.offset.y) * row_bytes);
                     }
                   });
  };
  const int x = box.offset.x;
  const auto take = [](const RowCopier::Plane& plane, const unsigned char* first_pixel, unsigned char* row) {
    if (plane.read_end > plane.read_begin) {
      std::memcpy(row, RowCopier::LineOf(first_pixel, plane.source_back) + plane.read_begin,
                  size_t(plane.read_end - plane.read_begin));
    }
  };
  each_row([&](int y, unsigned char* row) {
    take(video, source.GetPixelPtr(x, y), row);
    if (alpha.read_end > alpha.read_begin) take(alpha, source.GetAlphaPtr(x, y), row + video_bytes);
  });
  const auto put = [](const RowCopier::Plane& plane, const unsigned char* row, unsigned char* first_pixel) {
    // The taken bytes stand where the plan reads them in a line that starts before them.
    plane.Copy(RowCopier::LineOf(row, plane.read_begin), RowCopier::LineOf(first_pixel, plane.destination_back));
  };
  each_row([&](int y, const unsigned char* row) {
    put(video, row, destination.GetPixelPtr(x, y));
    if (alpha.read_end > alpha.read_begin) put(alpha, row + video_bytes, destination.GetAlphaPtr(x, y));
  });
  return oxelResultOk;
}

/// Copies `from` of the source to `to`, a box of the same size, of the destination.
void CopyBox(koJXImageHelper source, const koJXBbox2l& from, const koJXImageHelper& destination, const koJXBbox2l& to,
             unsigned mode, unsigned concurrency) {
  source.m_OffsetX = from.offset.x - to.offset.x;
  source.m_OffsetY = from.offset.y - to.offset.y;
  image::CopyPixels(source, destination, to, mode, concurrency);
}

}  // namespace

bool ClearIfPacked(IWGImage* image) {
  const koJXImageHelper view(image);
  if (!view.HasPixels()) return false;
  IWGImage2& planes = *view.m_pImage;
  const PixelPacking packing = PixelPacking::Of(planes);
  if (!packing.video.IsPacked() && !packing.alpha.IsPacked()) return false;
  const auto lines = static_cast<size_t>(std::max(planes.GetResY(), 0));
  std::memset(view.m_pVideoArray, 0, lines * planes.GetVideoPitch());
  if (view.m_pAlphaArray) std::memset(view.m_pAlphaArray, 0, lines * planes.GetAlphaPitch());
  return true;
}

RowCopier::RowCopier(const koJXImageHelper& source, const koJXImageHelper& destination, int x, int width)
    : source_(source), destination_(destination), x_(x) {
  if (!source.HasPixels() || !destination.HasPixels()) return;
  const PixelPacking packing = PixelPacking::Of(*source.m_pImage);
  const int source_x = Wrap<int>(int64_t{x} + source.m_OffsetX);
  const int destination_x = Wrap<int>(int64_t{x} + destination.m_OffsetX);
  video_ = PlanOf(packing.video, destination.m_Format, {source_x, source.m_pImage->GetVideoPitch()},
                  {destination_x, destination.m_pImage->GetVideoPitch()}, width, destination.m_Width);
  if (HaveMatchingAlphaPlanes(source, destination)) {
    alpha_ = PlanOf(packing.alpha, destination.m_Format, {source_x, source.m_pImage->GetAlphaPitch()},
                    {destination_x, destination.m_pImage->GetAlphaPitch()}, width, destination.m_Width);
  }
}

const unsigned char* RowCopier::LineOf(const unsigned char* first_pixel, int64_t back) {
  return reinterpret_cast<const unsigned char*>(reinterpret_cast<uintptr_t>(first_pixel) - uintptr_t(back));
}

unsigned char* RowCopier::LineOf(unsigned char* first_pixel, int64_t back) {
  return reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(first_pixel) - uintptr_t(back));
}

void RowCopier::Plane::Copy(const unsigned char* source_line, unsigned char* destination_line) const {
  if (read_end <= read_begin) return;
  if (!layout) {
    // Child images can share bytes with their parent and with each other, so a row may overlap itself.
    const unsigned char* from = source_line + read_begin;
    unsigned char* to = destination_line + write_begin;
    if (from != to) std::memmove(to, from, size_t(read_end - read_begin));
  } else if (code_shift % kSlots == 0) {
    CopyWordsInPlace(*this, source_line, destination_line);
  } else {
    MoveCodes(*this, source_line, destination_line);
  }
}

void RowCopier::CopyRow(int source_y, int destination_y) const {
  if (video_.read_end > video_.read_begin) {
    video_.Copy(LineOf(source_.GetPixelPtr(x_, source_y), video_.source_back),
                LineOf(destination_.GetPixelPtr(x_, destination_y), video_.destination_back));
  }
  if (alpha_.read_end > alpha_.read_begin) {
    alpha_.Copy(LineOf(source_.GetAlphaPtr(x_, source_y), alpha_.source_back),
                LineOf(destination_.GetAlphaPtr(x_, destination_y), alpha_.destination_back));
  }
}

void image::CopyPixels(const koJXImageHelper& source, const koJXImageHelper& destination, const koJXBbox2l& box,
                       unsigned mode, unsigned concurrency) {
  if (box.IsEmpty()) return;
  if (box == destination.Bounds() && !(mode & koJXModeSkipAllLines) && AreLaidOutAlike(source, destination)) {
    return CopyWholePlanes(source, destination, concurrency);
  }
  const RowCopier copier(source, destination, box.offset.x, box.size.x);
  const auto copy_rows = [&](const RowRange& rows) {
    for (int i = rows.begin(); i < rows.end(); ++i) {
      const int y = destination.m_bTopDown ? rows.end() - 1 - (i - rows.begin()) : i;  // Forwards through memory.
      if (!koJXImageHelper::SkipLine(y, mode)) copier.CopyRow(y);
    }
  };
  koJXTBBExecute(box.offset.y, box.offset.y + box.size.y, Saturate<int>(concurrency), koJXAnyProcessorGroup, copy_rows);
}

}  // namespace kojx

int koJXCopyImage(IHMWUnknown* source, IHMWUnknown* destination, const koJXBbox2l* region, const koJXVector2l* offset,
                  unsigned mode, unsigned concurrency) {
  const koJXImageHelper input(source);
  const koJXImageHelper output(destination);
  if (!input.HasPixels() || !output.HasPixels()) return oxelResultNullPointer;
  const koJXBbox2l from = region ? *region : input.Bounds() & output.Bounds();
  const koJXBbox2l to = offset ? from.MovedTo(*offset) : from;
  if (from.IsEmpty()) return oxelResultOk;
  if (!input.Contains(from) || !output.Contains(to) || !kojx::HaveMatchingPixels(input, output)) {
    return oxelResultInvalidArgument;
  }

  // Rows go in any order and on several threads, so a source under its destination is read as it was before the copy:
  // from a copy of the bytes that the rows read where another image lies on its memory, or from a temporary where a
  // region of the same image moves to overlap itself.
  if (!oxelIsSameObject(source, destination)) {
    koJXImageHelper placed = input;
    placed.m_OffsetX = from.offset.x - to.offset.x;
    placed.m_OffsetY = from.offset.y - to.offset.y;
    const kojx::RowCopier copier(placed, output, to.offset.x, to.size.x);
    if (kojx::RowsShareMemory(placed, output, to, copier)) {
      return kojx::CopyFromTakenRows(placed, output, to, copier, mode, concurrency);
    }
    kojx::CopyBox(input, from, output, to, mode, concurrency);
    return oxelResultOk;
  }
  if ((from & to).IsEmpty()) {
    kojx::CopyBox(input, from, output, to, mode, concurrency);
    return oxelResultOk;
  }
  if (from == to) return oxelResultOk;

  // V210 video takes no odd width, so such a region goes through a temporary one column wider.
  const bool pairs_only = oxelIsFormatV210YCC422(input.m_Format) && from.size.x % 2 != 0;
  iptr<IWGImage> temporary;
  const int result = koJXCreateAndAllocImage(IID_IWGImage, from.size.x + (pairs_only ? 1 : 0), from.size.y,
                                             input.m_Format, koJXAllocContigAlpha, temporary.Receive());
  if (result < 0) return result;
  const koJXImageHelper buffer(temporary);
  if (!kojx::HaveMatchingPixels(input, buffer)) return oxelResultInvalidArgument;
  const koJXBbox2l held = {0, 0, from.size.x, from.size.y};
  // A packed region that starts inside a word of a line that its pitch cuts short fills the temporary's lines only as
  // far as that pitch reaches. The temporary first takes the destination's own bytes, so that the copy back leaves them
  // there as a copy between two images does, and 0 in the padding past them.
  if (kojx::ClearIfPacked(temporary)) {
    kojx::CopyBox(output, to, buffer, held, koJXModeAllChannels, concurrency);
  }
  kojx::CopyBox(input, from, buffer, held, koJXModeAllChannels, concurrency);
  kojx::CopyBox(buffer, held, output, to, mode, concurrency);
  return oxelResultOk;
}
