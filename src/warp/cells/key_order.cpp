// Ordering the points by keys of 64 bits, a byte at a time.
#include "warp/cells/key_order.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <utility>

uint64_t kojx::warp::OrderKey(double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  return (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

void kojx::warp::OrderByKeys(AlignedBuffer<uint64_t>& keys, AlignedBuffer<int>& order,
                             AlignedBuffer<uint64_t>& other_keys, AlignedBuffer<int>& other_order, int count) {
  // A pass for each byte, but for the bytes that all keys share, which would leave the order as it is.
  size_t counts[8][256] = {};
  for (int n = 0; n < count; ++n) {
    for (int digit = 0; digit < 8; ++digit) ++counts[digit][(keys[size_t(n)] >> (8 * digit)) & 255];
  }
  for (int digit = 0; digit < 8; ++digit) {
    const size_t* const digit_counts = counts[digit];
    if (std::any_of(digit_counts, digit_counts + 256, [count](size_t c) { return c == size_t(count); })) continue;
    size_t starts[256];
    size_t start = 0;
    for (int value = 0; value < 256; ++value) starts[value] = start, start += digit_counts[value];
    for (int n = 0; n < count; ++n) {
      const uint64_t key = keys[size_t(n)];
      const size_t to = starts[(key >> (8 * digit)) & 255]++;
      other_keys[to] = key;
      other_order[to] = order[size_t(n)];
    }
    std::swap(keys, other_keys);
    std::swap(order, other_order);
  }
}
