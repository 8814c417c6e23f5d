// How the rank filters pick a neighbour from keys and pointers gathered in kernel order. On RGBA the winner is a whole
// neighbour and equal keys may be different pixels, so the exchanges below decide which: they are the definition.
#pragma once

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
