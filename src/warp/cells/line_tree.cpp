// Making the tree of boxes over the points left to move.
#include "warp/cells/line_tree.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "jx/base/globals.h"
#include "jx/pixel/avx2.h"
#include "warp/cells/key_order.h"

using namespace kojx;
using namespace kojx::warp;

namespace {

/// The top half of the key that orders the numbers as they compare (OrderKey).
uint32_t OrderedKey(double value) { return uint32_t(OrderKey(value) >> 32); }

/// The bits of `value` spread to the even places of 64.
uint64_t Spread(uint32_t value) {
  uint64_t bits = value;
  bits = (bits | (bits << 16)) & 0x0000FFFF0000FFFFull;
  bits = (bits | (bits << 8)) & 0x00FF00FF00FF00FFull;
  bits = (bits | (bits << 4)) & 0x0F0F0F0F0F0F0F0Full;
  bits = (bits | (bits << 2)) & 0x3333333333333333ull;
  bits = (bits | (bits << 1)) & 0x5555555555555555ull;
  return bits;
}

/// Where most of `values` (count of them, which it reorders) lie, as a shift that brings them into one binade: from
/// the lower quartile less the spread between the quartiles, over a power of two at least three times that spread.
/// Points far from the others, even a good share of them, then lie in binades of their own, and do not squeeze the
/// rest into a few keys.
void Core(double* values, int count, double& low, double& size) {
  const int lower = count / 4, upper = count - 1 - count / 4;
  std::nth_element(values, values + lower, values + count);
  const double first = values[lower];
  std::nth_element(values + lower, values + upper, values + count);
  const double spread = values[upper] - first;
  low = first - spread;
  int exponent = 1023;
  if (std::isfinite(3 * spread)) std::frexp(3 * spread, &exponent);
  size = spread > 0 ? std::ldexp(1.0, exponent) : 1.0;
}

/// Whether any of the first `count` points of `xs` and `ys` (rounded up to the pairs, or fours, that are read) may lie
/// on the line through `p00` along `e`: OpenCell::OnLine's steps, a few points at a time.
bool AnyOnLine(const double* xs, const double* ys, int count, CellCorner p00, CellCorner e) {
  const __m128d from_x = _mm_set1_pd(p00.x), from_y = _mm_set1_pd(p00.y);
  const __m128d along_x = _mm_set1_pd(e.x), along_y = _mm_set1_pd(e.y);
  const __m128d zero = _mm_set1_pd(kCellZero), sign = _mm_set1_pd(-0.0);
  __m128d on = _mm_setzero_pd();
  for (int k = 0; k < count; k += 2) {
    const __m128d dx = _mm_sub_pd(_mm_load_pd(xs + k), from_x), dy = _mm_sub_pd(_mm_load_pd(ys + k), from_y);
    const __m128d c0 = _mm_sub_pd(_mm_mul_pd(along_x, dy), _mm_mul_pd(along_y, dx));
    on = _mm_or_pd(on, _mm_cmple_pd(_mm_andnot_pd(sign, c0), zero));
  }
  return _mm_movemask_pd(on) != 0;
}

JX_AVX2 bool AnyOnLineAvx2(const double* xs, const double* ys, int count, CellCorner p00, CellCorner e) {
  const __m256d from_x = _mm256_set1_pd(p00.x), from_y = _mm256_set1_pd(p00.y);
  const __m256d along_x = _mm256_set1_pd(e.x), along_y = _mm256_set1_pd(e.y);
  const __m256d zero = _mm256_set1_pd(kCellZero), sign = _mm256_set1_pd(-0.0);
  __m256d on = _mm256_setzero_pd();
  for (int k = 0; k < count; k += 4) {
    const __m256d dx = _mm256_sub_pd(_mm256_load_pd(xs + k), from_x);
    const __m256d dy = _mm256_sub_pd(_mm256_load_pd(ys + k), from_y);
    const __m256d c0 = _mm256_sub_pd(_mm256_mul_pd(along_x, dy), _mm256_mul_pd(along_y, dx));
    on = _mm256_or_pd(on, _mm256_cmp_pd(_mm256_andnot_pd(sign, c0), zero, _CMP_LE_OQ));
  }
  return _mm256_movemask_pd(on) != 0;
}

}  // namespace

void LineTree::Reset() {
  x_.Reset();
  y_.Reset();
  index_.Reset();
  boxes_.Reset();
  counts_.Reset();
  levels_.Reset();
  filed_ = -1;
  leaves_ = 0;
  refused_ = false;
}

bool LineTree::Make(int count, const double* x, const double* y, const unsigned char* done, int64_t left) {
  Reset();
  int filed = 0;
  for (int n = 0; n < count; ++n) filed += !done[n] && std::isfinite(x[n]) && std::isfinite(y[n]);
  int64_t leaves = 1;
  while (leaves * kLeaf < filed) leaves *= 2;
  // The leaves' entries to the end of the last leaf that holds points, which the tests of a few at a time may read.
  const int64_t entries = (int64_t{filed} + kLeaf - 1) / kLeaf * kLeaf;
  const int room = std::max(filed, 1);
  AlignedBuffer<uint64_t> keys, other_keys;
  AlignedBuffer<int> order, other_order;
  AlignedBuffer<double> values;
  if (!x_.Allocate(std::max<int64_t>(entries, 1)) || !y_.Allocate(std::max<int64_t>(entries, 1)) ||
      !index_.Allocate(room) || !counts_.Allocate(leaves) || !boxes_.Allocate(8 * leaves) ||
      !levels_.Allocate(2 * leaves) || !values.Allocate(room) || !keys.Allocate(room) || !other_keys.Allocate(room) ||
      !order.Allocate(room) || !other_order.Allocate(room)) {
    Reset();
    refused_ = true;
    return false;
  }
  filed = 0;
  for (int n = 0; n < count; ++n) {
    if (done[n] || !std::isfinite(x[n]) || !std::isfinite(y[n])) continue;
    order[size_t(filed++)] = n;
  }
  // The keys: x and y brought into one binade each where most of the points lie, their bits interleaved, so that the
  // points that follow each other by key lie near each other. The shifted coordinates round, but never out of order,
  // which is all that the keys need: the boxes come from the points themselves.
  if (filed > 0) {
    double low_x, size_x, low_y, size_y;
    for (int n = 0; n < filed; ++n) values[size_t(n)] = x[order[size_t(n)]];
    Core(values.data(), filed, low_x, size_x);
    for (int n = 0; n < filed; ++n) values[size_t(n)] = y[order[size_t(n)]];
    Core(values.data(), filed, low_y, size_y);
    for (int n = 0; n < filed; ++n) {
      const int q = order[size_t(n)];
      keys[size_t(n)] = Spread(OrderedKey((x[q] - low_x) + size_x)) << 1 | Spread(OrderedKey((y[q] - low_y) + size_y));
    }
  }
  OrderByKeys(keys, order, other_keys, other_order, filed);
  x_.Fill(NAN);
  y_.Fill(NAN);
  for (int n = 0; n < filed; ++n) {
    const int q = order[size_t(n)];
    x_[size_t(n)] = x[q], y_[size_t(n)] = y[q];
    index_[size_t(n)] = q;
  }
  for (int64_t leaf = 0; leaf < leaves; ++leaf) {
    counts_[size_t(leaf)] = (unsigned char)(std::clamp<int64_t>(filed - leaf * kLeaf, 0, kLeaf));
  }
  any_on_line_ = UseAvx2() ? AnyOnLineAvx2 : AnyOnLine;
  filed_ = filed;
  leaves_ = leaves;
  live_ = filed, left_ = left;
  Bound();
  return true;
}

void LineTree::CloseUp(const unsigned char* done, int64_t left) {
  live_ = 0;
  for (int64_t leaf = 0; leaf < leaves_; ++leaf) {
    const size_t first = size_t(leaf * kLeaf);
    size_t kept = first;
    for (size_t n = first; n < first + counts_[size_t(leaf)]; ++n) {
      if (done[index_[n]]) continue;
      x_[kept] = x_[n], y_[kept] = y_[n];
      index_[kept++] = index_[n];
    }
    counts_[size_t(leaf)] = (unsigned char)(kept - first);
    live_ += int64_t(kept - first);
  }
  left_ = left;
  Bound();
}

void LineTree::Bound() {
  double* const boxes = boxes_.data();
  for (int64_t leaf = 0; leaf < leaves_; ++leaf) {
    double* const box = boxes + 4 * (leaves_ + leaf);
    box[0] = box[2] = INFINITY, box[1] = box[3] = -INFINITY;
    const int64_t first = leaf * kLeaf;
    for (int64_t n = first; n < first + counts_[size_t(leaf)]; ++n) {
      box[0] = std::min(box[0], x_[size_t(n)]), box[1] = std::max(box[1], x_[size_t(n)]);
      box[2] = std::min(box[2], y_[size_t(n)]), box[3] = std::max(box[3], y_[size_t(n)]);
    }
  }
  for (int64_t node = leaves_ - 1; node >= 1; --node) {
    double* const box = boxes + 4 * node;
    const double* const left = boxes + 8 * node;
    const double* const right = left + 4;
    box[0] = std::min(left[0], right[0]), box[1] = std::max(left[1], right[1]);
    box[2] = std::min(left[2], right[2]), box[3] = std::max(left[3], right[3]);
  }
}
