// How the rank filters pick a neighbour from keys and pointers gathered in kernel order. On RGBA the winner is a whole
// neighbour and equal keys may be different pixels, so the exchanges below decide which: they are the definition.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <utility>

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
