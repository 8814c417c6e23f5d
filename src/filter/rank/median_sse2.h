// The median of byte keys for 16 pixels at a time. A sorting network finds the key of middle rank; where only one
// neighbour has it, that neighbour is the one the exchanges of SelectMiddle would leave in the middle, and the
// exchanges need to run only where several have it.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kojx::filter {

/// The comparators of a network that puts the key of rank count / 2 of `count` keys in its place. The keys are padded
/// with 255 up to a power of two, and only the comparators that lead to that place are kept.
struct MedianNetwork {
  std::vector<std::pair<uint8_t, uint8_t>> comparators;
  int count = 0;  ///< Of the keys.
  int size = 0;   ///< With the padding.

  /// The most keys it takes.
  static constexpr int kLargest = 64;
};

/// Throws std::bad_alloc.
MedianNetwork BuildMedianNetwork(int count);

/// For 16 adjacent pixels, whose keys lie at `centre` plus each of `offsets`: the middle key of each, how many of its
/// keys equal it, and the index of the last cell that has it.
struct MedianBlock {
  alignas(16) uint8_t middle[16];
  alignas(16) uint8_t matches[16];
  alignas(16) uint8_t cell[16];
};

MedianBlock MedianOf16(const uint8_t* centre, const ptrdiff_t* offsets, const MedianNetwork& network);

}  // namespace kojx::filter
