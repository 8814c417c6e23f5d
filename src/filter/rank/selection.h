// How the rank filters pick a neighbour from keys and pointers gathered in kernel order. On RGBA the winner is a whole
// neighbour and equal keys may be different pixels, so the exchanges below decide which: they are the definition.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "jx/pixel/sse2.h"

namespace kojx::filter {

/// Rearranges the first `count` keys and pointers so that index count / 2 holds the key of that rank, counted from
/// the smallest, and returns its pointer. Only the upper half is sorted: each step moves the first of the largest
/// unsorted keys to the top, skipping a run of maxima already there, and the search ends once the unsorted keys are
/// all equal. Without keys it gives null.
template <class Key, class Pointer>
Pointer SelectMiddle(Key* keys, Pointer* pointers, int count) {
  if (count <= 0) return Pointer{};
  const int middle = count / 2;
  int top = count - 1;
  while (top >= middle && top > 0) {
    Key largest = keys[0];
    int first_largest = 0;
    bool all_equal = true;
    for (int i = 1; i <= top; ++i) {
      all_equal &= keys[i] == keys[0];
      if (keys[i] > largest) {
        largest = keys[i];
        first_largest = i;
      }
    }
    if (all_equal) break;
    if (keys[top] == largest) {
      // Some key below the maximum exists, so this stops inside the array.
      while (keys[top] == largest) --top;
      if (first_largest > top) continue;
    }
    std::swap(keys[first_largest], keys[top]);
    std::swap(pointers[first_largest], pointers[top]);
    --top;
  }
  return pointers[middle];
}

/// SelectMiddle for up to 64 keys whose middle key, the key of rank count / 2, is known: the same exchanges, but each
/// step finds the first of the largest keys from masks of where the keys above the middle one and equal to it lie,
/// rather than by scanning every key. The keys below the middle one are never the largest. `cells` holds what the
/// exchanges move with the keys, as SelectMiddle moves its pointers; it gives what ends in the middle.
template <class Key, class Cell>
Cell MiddleCell(Key* keys, Cell* cells, int count, Key middle_key) {
  if (count <= 0 || count > 64) return Cell{};
  const int middle = count / 2;
  uint64_t above = 0;  // positions whose key is above the middle one
  uint64_t at = 0;     // and equal to it
  for (int i = 0; i < count; ++i) {
    above |= uint64_t{keys[i] > middle_key} << i;
    at |= uint64_t{keys[i] == middle_key} << i;
  }
  int top = count - 1;
  const auto up_to_top = [&] { return top >= 63 ? ~uint64_t{0} : (uint64_t{2} << top) - 1; };
  const auto clear = [&](int i) {
    above &= ~(uint64_t{1} << i);
    at &= ~(uint64_t{1} << i);
  };
  // The largest key goes to the top, and the key from the top takes its place.
  const auto exchange = [&](int first) {
    clear(first);
    if (keys[top] > middle_key) above |= uint64_t{1} << first;
    if (keys[top] == middle_key) at |= uint64_t{1} << first;
    clear(top);
    std::swap(keys[first], keys[top]);
    std::swap(cells[first], cells[top]);
    --top;
  };
  // While keys above the middle one are left, one of them is the largest, and some key below it is left too.
  while (const uint64_t left = above & up_to_top()) {
    int first = std::countr_zero(left);
    Key largest = keys[first];
    for (uint64_t rest = left & (left - 1); rest; rest &= rest - 1) {
      const int i = std::countr_zero(rest);
      if (keys[i] > largest) {
        largest = keys[i];
        first = i;
      }
    }
    if (keys[top] == largest) {
      while (keys[top] == largest) clear(top--);
      if (first > top) continue;
    }
    exchange(first);
  }
  // Then the middle key is the largest, and the first of those left is the first that it has.
  while (top >= middle && top > 0) {
    const uint64_t left = at & up_to_top();
    if (left == up_to_top() || left == 0) break;
    if (at >> top & 1) {
      while (at >> top & 1) clear(top--);
      const uint64_t below = at & up_to_top();
      if (below == 0) continue;
      exchange(std::countr_zero(below));
    } else {
      exchange(std::countr_zero(left));
    }
  }
  return cells[middle];
}

/// Where SelectMiddleOf works: arrays of at least `count` entries each.
template <class Key>
struct MiddleWorkspace {
  int32_t* places;   ///< Of each rank among the keys sorted, the place that its key holds.
  int32_t* ranks;    ///< At each place, the rank of the key that it holds.
  int32_t* scratch;  ///< For the sort, the bounds of the keys' bands and the places of one key.
  Key* sorted;       ///< The keys sorted.
};

/// Which of the first `count` keys SelectMiddle leaves in the middle, by its index among them, without moving them:
/// in time of about the count, where the exchanges take time of its square in busy areas. -1 without keys; counts
/// below 2^30.
///
/// The exchanges, run out: let M be the key of middle rank, and give each key the band of places that its rank takes
/// among the keys sorted. Each larger key v, from the largest down, fills its band from the top: a place that holds a
/// v keeps it, and any other sends what it holds to the lowest place below the band that holds a v, which the v leaves
/// for the band; those below are untouched. So what leaves v's band, the highest first, takes the places of v's lowest
/// keys below the band, in order. M's band fills the same way until the middle is reached: where no key is below M, the
/// first step finds every key left equal and stops; else the middle keeps what it holds where that is M, and otherwise
/// takes the lowest M but as many as the places above it in the band that did not hold M.
template <class Key>
int SelectMiddleOf(const Key* keys, int count, const MiddleWorkspace<Key>& work) {
  if (count <= 0) return -1;
  if (count == 1) return 0;
  const int middle = count / 2;
  int32_t* const places = work.places;
  int32_t* const ranks = work.ranks;
  int32_t* const scratch = work.scratch;
  Key* const sorted = work.sorted;
  // A place that has taken another key, and no longer names that key's index.
  constexpr int32_t kMoved = int32_t{1} << 30;
  // Where every key is the same, the first step stops.
  if (std::all_of(keys + 1, keys + count, [&](Key key) { return key == keys[0]; })) return middle;

  // The ranks: the indices sorted by key, equal keys by index, a byte of the key at a time, the keys carried along.
  // Each place holds the key of its own index at first.
  const auto by_byte = [count](const auto& key_at, unsigned shift, const auto& put) {
    int32_t starts[257] = {};
    for (int i = 0; i < count; ++i) ++starts[((key_at(i) >> shift) & 0xFF) + 1];
    for (int b = 0; b < 256; ++b) starts[b + 1] += starts[b];
    for (int i = 0; i < count; ++i) put(i, starts[(key_at(i) >> shift) & 0xFF]++);
  };
  if constexpr (sizeof(Key) == 1) {
    by_byte([&](int i) { return keys[i]; }, 0,
            [&](int i, int32_t rank) {
              places[rank] = i;
              sorted[rank] = keys[i];
            });
  } else {
    static_assert(sizeof(Key) == 2);
    by_byte([&](int i) { return keys[i]; }, 0,
            [&](int i, int32_t at) {
              scratch[at] = i;
              ranks[at] = keys[i];
            });
    by_byte([&](int i) { return ranks[i]; }, 8,
            [&](int i, int32_t rank) {
              places[rank] = scratch[i];
              sorted[rank] = Key(ranks[i]);
            });
  }
  for (int rank = 0; rank < count; ++rank) ranks[places[rank]] = rank;

  // The band of M, and the first rank of each larger key's, stored from the end of the scratch down, the largest key's
  // first. A band of v and the places of v below it come to no more than the keys outside the other bands, and so does
  // a bit for each place below a band.
  const Key middle_key = sorted[middle];
  int band_start = middle;
  while (band_start > 0 && sorted[band_start - 1] == middle_key) --band_start;
  int band_end = middle + 1;
  while (band_end < count && sorted[band_end] == middle_key) ++band_end;
  int bands = 0;
  for (int rank = count - 1; rank >= band_end; --rank) {
    if (rank == band_end || sorted[rank - 1] != sorted[rank]) scratch[count - 1 - bands++] = rank;
  }

  // The larger keys fill their bands. The places of a band's keys below it come in order where none has moved; else
  // they are sorted, or marked in bits where those are few beside them.
  auto* const bits = reinterpret_cast<uint32_t*>(scratch);
  int end = count;
  for (int band = 0; band < bands; ++band) {
    const int start = scratch[count - 1 - band];
    int lowest = 0;
    bool moved = false;
    for (int rank = start; rank < end; ++rank) {
      if ((places[rank] & ~kMoved) >= start) continue;
      ++lowest;
      moved |= (places[rank] & kMoved) != 0;
    }
    if (lowest == 0) {
      end = start;
      continue;
    }
    const int words = (start + 31) / 32;
    const bool marked = moved && words <= 4 * lowest;
    if (marked) {
      std::fill_n(bits, words, 0u);
      for (int rank = start; rank < end; ++rank) {
        const int32_t place = places[rank] & ~kMoved;
        if (place < start) bits[place / 32] |= uint32_t{1} << (place % 32);
      }
    } else {
      for (int rank = start, next = 0; rank < end; ++rank) {
        const int32_t place = places[rank] & ~kMoved;
        if (place < start) scratch[next++] = place;
      }
      if (moved) std::sort(scratch, scratch + lowest);
    }
    int word = 0;
    auto next_place = [&, next = 0]() mutable {
      if (!marked) return scratch[next++];
      while (bits[word] == 0) ++word;
      const int bit = std::countr_zero(bits[word]);
      bits[word] &= bits[word] - 1;
      return int32_t(word * 32 + bit);
    };
    for (int place = end - 1, left = lowest; left > 0; --place) {
      const int32_t rank = ranks[place];
      if (rank >= start) continue;
      const int32_t to = next_place();
      ranks[to] = rank;
      places[rank] = to | kMoved;
      --left;
    }
    end = start;
  }

  // M's band, down to the middle.
  const auto is_middle_key = [&](int32_t rank) { return rank >= band_start && rank < band_end; };
  int32_t chosen = ranks[middle];
  if (band_start > 0 && !is_middle_key(chosen)) {
    int passed = 0;
    for (int place = middle + 1; place < band_end; ++place) passed += !is_middle_key(ranks[place]);
    int held = 0;
    for (int rank = band_start; rank < band_end; ++rank) scratch[held++] = places[rank] & ~kMoved;
    std::nth_element(scratch, scratch + passed, scratch + held);
    chosen = ranks[scratch[passed]];
  }
  // The index of the key of that rank: its place, unless it moved; else the how-manieth of M's keys, by index.
  if ((places[chosen] & kMoved) == 0) return places[chosen];
  for (int i = 0, seen = band_start; i < count; ++i) {
    if (keys[i] == middle_key && seen++ == chosen) return i;
  }
  return -1;
}

/// The first of `count` keys that none before it equals or beats and none after beats: the first of the greatest, or
/// of the least. With `sse2` the extreme is found a vector at a time, and then the first place that holds it.
template <bool kHighest, class T>
const T* FirstExtremeKey(const T* keys, int count, bool sse2) {
  constexpr int kLanes = 16 / sizeof(T);
  if (sse2 && count >= 2 * kLanes) {
    const auto pick = [](__m128i current, __m128i next) {
      if constexpr (sizeof(T) == 1) {
        return kHighest ? _mm_max_epu8(current, next) : _mm_min_epu8(current, next);
      } else {
        // Where current is above next by `over`, and by 0 elsewhere.
        const __m128i over = _mm_subs_epu16(current, next);
        return kHighest ? _mm_add_epi16(next, over) : _mm_sub_epi16(current, over);
      }
    };
    __m128i extreme = sse2::Load(keys);
    int i = kLanes;
    for (; i + kLanes <= count; i += kLanes) extreme = pick(extreme, sse2::Load(keys + i));
    extreme = pick(extreme, sse2::Load(keys + count - kLanes));
    // Lane 0 takes the others in; the lanes shifted in are never its.
    extreme = pick(extreme, _mm_srli_si128(extreme, 8));
    extreme = pick(extreme, _mm_srli_si128(extreme, 4));
    extreme = pick(extreme, _mm_srli_si128(extreme, 2));
    if constexpr (sizeof(T) == 1) extreme = pick(extreme, _mm_srli_si128(extreme, 1));
    const auto value = T(_mm_cvtsi128_si32(extreme));
    const __m128i splat = sizeof(T) == 1 ? sse2::SplatBytes(uint8_t(value)) : sse2::SplatWords(value);
    for (i = 0; i + kLanes <= count; i += kLanes) {
      const __m128i loaded = sse2::Load(keys + i);
      const int equal =
          _mm_movemask_epi8(sizeof(T) == 1 ? _mm_cmpeq_epi8(loaded, splat) : _mm_cmpeq_epi16(loaded, splat));
      if (equal != 0) return keys + i + std::countr_zero(unsigned(equal)) / int(sizeof(T));
    }
    while (keys[i] != value) ++i;
    return keys + i;
  }
  const T* best = keys;
  for (int i = 1; i < count; ++i) {
    if (kHighest ? keys[i] > *best : keys[i] < *best) best = keys + i;
  }
  return best;
}

/// The middle neighbour when the centre's key, gathered at index count / 2, differs from its key by more than `limit`,
/// else the centre.
template <class Key, class Pointer>
Pointer SelectOutlier(Key* keys, Pointer* pointers, int count, int limit) {
  if (count <= 0) return Pointer{};
  const int middle = count / 2;
  const Key centre_key = keys[middle];
  const Pointer centre = pointers[middle];
  const Pointer median = SelectMiddle(keys, pointers, count);
  return std::abs(int64_t{centre_key} - int64_t{keys[middle]}) > limit ? median : centre;
}

}  // namespace kojx::filter
