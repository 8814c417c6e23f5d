/*
 * Builds a pruned sorting network for a given number of keys, then runs it on 16 pixels at once,
 * one pixel per byte lane. BuildMedianNetwork fixes the comparators and their order; MedianOf16
 * replays them as min/max pairs, then compares the untouched keys with the middle one to count and
 * locate its holders. The count must not exceed kLargest, which sizes the stack arrays.
 */
#include "filter/rank/median_sse2.h"

#include <algorithm>

#include "jx/pixel/sse2.h"

namespace kojx::filter {

MedianNetwork BuildMedianNetwork(int count) {
  MedianNetwork network;
  network.count = count;
  int size = 1;
  while (size < count) size *= 2;
  network.size = size;
  // Batcher's odd-even merge sort.
  std::vector<std::pair<uint8_t, uint8_t>> all;
  for (int p = 1; p < size; p *= 2) {
    for (int k = p; k >= 1; k /= 2) {
      for (int j = k % p; j + k < size; j += 2 * k) {
        for (int i = 0; i < std::min(k, size - j - k); ++i) {
          // Pairs only within one block of 2p: with p = 2, k = 1, (1, 2) stays but (3, 4)
          // straddles two blocks and is dropped.
          if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) all.emplace_back(uint8_t(i + j), uint8_t(i + j + k));
        }
      }
    }
  }
  // Back from the middle, keep what reaches it.
  std::vector<bool> needed(size_t(size), false);
  // Padding of 255 sorts last, so rank count / 2 is unaffected.
  needed[size_t(count / 2)] = true;
  for (auto comparator = all.rbegin(); comparator != all.rend(); ++comparator) {
    // A comparator with neither output needed is dropped; otherwise both its inputs become needed.
    if (!needed[comparator->first] && !needed[comparator->second]) continue;
    needed[comparator->first] = needed[comparator->second] = true;
    network.comparators.push_back(*comparator);
  }
  std::reverse(network.comparators.begin(), network.comparators.end());
  return network;
}

MedianBlock MedianOf16(const uint8_t* centre, const ptrdiff_t* offsets, const MedianNetwork& network) {
  __m128i keys[MedianNetwork::kLargest];
  __m128i sorted[MedianNetwork::kLargest];
  for (int k = 0; k < network.count; ++k) {
    keys[k] = sse2::Load(centre + offsets[k]);
    sorted[k] = keys[k];
  }
  for (int k = network.count; k < network.size; ++k) sorted[k] = _mm_set1_epi8(char(0xFF));
  for (const auto& [low, high] : network.comparators) {
    const __m128i a = sorted[low];
    sorted[low] = _mm_min_epu8(a, sorted[high]);
    sorted[high] = _mm_max_epu8(a, sorted[high]);
  }
  const __m128i middle = sorted[network.count / 2];
  __m128i matches = _mm_setzero_si128();
  __m128i cell = _mm_setzero_si128();
  for (int k = 0; k < network.count; ++k) {
    const __m128i equal = _mm_cmpeq_epi8(keys[k], middle);
    // Equal lanes hold 0xFF, that is -1, so subtracting adds one.
    matches = _mm_sub_epi8(matches, equal);
    // Later matches overwrite earlier ones, leaving the highest k.
    cell = _mm_or_si128(_mm_and_si128(equal, _mm_set1_epi8(char(k))), _mm_andnot_si128(equal, cell));
  }
  MedianBlock block;
  _mm_store_si128(reinterpret_cast<__m128i*>(block.middle), middle);
  _mm_store_si128(reinterpret_cast<__m128i*>(block.matches), matches);
  _mm_store_si128(reinterpret_cast<__m128i*>(block.cell), cell);
  return block;
}

}  // namespace kojx::filter
