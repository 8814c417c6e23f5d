#include "convert/ycc/v210_words.h"

#include <algorithm>
#include <cstring>

#include "jx/base/memory.h"
#include "jx/pixel/sse2.h"

namespace kojx::convert {
namespace {

constexpr int kCodesPerWord = 3;
constexpr int kCodeBits = 10;
constexpr uint32_t kHighestCode = 1023;
constexpr size_t kWordSize = 4;

/// The bits of the first `count` codes of a word.
constexpr uint32_t BitsOf(int count) { return (uint32_t{1} << count * kCodeBits) - 1; }
/// The bytes that hold them.
constexpr size_t BytesOf(int count) { return count + 1; }

uint32_t LoadWord(const uint8_t* address, size_t bytes) {
  uint32_t word = 0;
  std::memcpy(&word, address, bytes);
  return word;
}

inline void UnpackWord(const uint8_t* address, uint16_t* codes, int count) {
  const uint32_t word = LoadWord(address, BytesOf(count));
  for (int i = 0; i < count; ++i) codes[i] = word >> i * kCodeBits & kHighestCode;
}

/// Two words, which lie in the low halves of 64-bit lanes, as three codes and a zero each.
inline __m128i SpreadCodes(__m128i words) {
  const auto code = [](__m128i shifted, int place) {
    return _mm_and_si128(shifted, _mm_set1_epi64x(int64_t{kHighestCode} << 16 * place));
  };
  return code(words, 0) | code(_mm_slli_epi64(words, 6), 1) | code(_mm_slli_epi64(words, 12), 2);
}

inline uint32_t PackWord(const uint16_t* codes, int count) {
  uint32_t word = 0;
  for (int i = 0; i < count; ++i) word |= std::min<uint32_t>(codes[i], kHighestCode) << i * kCodeBits;
  return word;
}

/// Of two words: the first two codes in one 32-bit lane, and the third in the next. Reads a seventh code.
inline __m128i GatherCodes(const uint16_t* codes) {
  const __m128i loaded = _mm_unpacklo_epi64(sse2::Load<8>(codes), sse2::Load<8>(codes + kCodesPerWord));
  const __m128i limited = _mm_sub_epi16(loaded, _mm_subs_epu16(loaded, sse2::SplatWords(kHighestCode)));
  const __m128i weights = _mm_setr_epi16(1, 1 << kCodeBits, 1, 0, 1, 1 << kCodeBits, 1, 0);
  return _mm_madd_epi16(limited, weights);
}

/// Reads a thirteenth code.
inline __m128i PackFourWords(const uint16_t* codes) {
  const __m128i front = GatherCodes(codes);
  const __m128i back = GatherCodes(codes + 2 * kCodesPerWord);
  const __m128i first_two = sse2::EvenLanes(front, back);
  const __m128i third = sse2::OddLanes(front, back);
  return first_two | _mm_slli_epi32(third, 2 * kCodeBits);
}

/// Of a last word that the codes do not fill, `tail_bytes` are written.
void Pack(const uint16_t* codes, uint8_t* words, ptrdiff_t count, WordTail tail, size_t tail_bytes) {
  constexpr int kStep = 4 * kCodesPerWord;
  for (; count > kStep; count -= kStep, codes += kStep, words += 4 * kWordSize) {
    sse2::Store<16>(words, PackFourWords(codes));
  }
  for (; count >= kCodesPerWord; count -= kCodesPerWord, codes += kCodesPerWord, words += kWordSize) {
    StoreUnaligned(words, PackWord(codes, kCodesPerWord));
  }
  if (count == 0) return;

  const int left = static_cast<int>(count);
  uint32_t word = PackWord(codes, left);
  if (tail == WordTail::kKeep) word |= LoadWord(words, tail_bytes) & BitsOf(kCodesPerWord) & ~BitsOf(left);
  std::memcpy(words, &word, tail_bytes);
}

}  // namespace

void UnpackV210(const uint8_t* words, uint16_t* codes, ptrdiff_t count) {
  // Each store also writes a zero in the place of the next code, so one more code must follow.
  constexpr int kStep = 2 * kCodesPerWord;
  for (; count > kStep; count -= kStep, codes += kStep, words += 2 * kWordSize) {
    const __m128i spread = SpreadCodes(_mm_unpacklo_epi32(sse2::Load<8>(words), _mm_setzero_si128()));
    sse2::Store<8>(codes, spread);
    sse2::Store<8>(codes + kCodesPerWord, _mm_unpackhi_epi64(spread, spread));
  }
  for (; count >= kCodesPerWord; count -= kCodesPerWord, codes += kCodesPerWord, words += kWordSize) {
    UnpackWord(words, codes, kCodesPerWord);
  }
  if (count > 0) UnpackWord(words, codes, static_cast<int>(count));
}

void PackV210Pixels(const uint16_t* codes, uint8_t* words, int width, WordTail tail) {
  Pack(codes, words, 2 * ptrdiff_t{width}, tail, kWordSize);
}

void PackV210Alpha(const uint16_t* codes, uint8_t* words, int width, WordTail tail) {
  Pack(codes, words, width, tail, BytesOf(width % kCodesPerWord));
}

}  // namespace kojx::convert
