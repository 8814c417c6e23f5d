// The sieve's rows by column: where a seed reaches only a few columns, the rows of pixels that an offer tries are told
// apart by each of those columns, from a tree over the rows of each. One of the crystal's parts, all of which
// crystal.cpp compiles as one.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>
#include <vector>

#include "stylise/crystal/lattice.h"
#include "stylise/crystal/sieve.h"

namespace ZarnVexor {
namespace {

inline void SeedSieve::BuildColumnTrees() {
  try {
    column_tree_.resize(size_t(width_) * leaves_);
    column_greatest_.resize(size_t(width_));
    mark_.assign(size_t(height_), 0);
  } catch (const std::bad_alloc&) {
    // Without them the rows are told apart as wholes.
    std::vector<ColumnBound>().swap(column_tree_);
    std::vector<ColumnBound>().swap(column_greatest_);
    std::vector<uint32_t>().swap(mark_);
    return;
  }
  for (int64_t c = 0; c < width_; ++c) {
    for (size_t node = leaves_ - 1; node >= 1; --node) {
      ColumnNode(c, node) = ColumnBound::Greater(NodeBound(c, 2 * node), NodeBound(c, 2 * node + 1));
    }
    column_greatest_[size_t(c)] = NodeBound(c, 1);
  }
}

// Whether a node of column c's tree may let in a seed that needs `least`: a leaf, by its pixel itself.
inline bool SeedSieve::NodeReaches(int64_t c, size_t node, const RowHeld& least) const {
  if (node < leaves_) return column_tree_[size_t(c) * leaves_ + node].Reaches(least);
  return node - leaves_ < size_t(height_) && PixelHeld(c, int64_t(node - leaves_)).Reaches(least);
}

// The first row from `from` to end - 1 whose pixel of column c `least` reaches, or end: from the row's leaf up to
// the first range to its right that may hold one, and down that range, so that a row near `from` costs a few steps.
// A range whose bound, rounded to a float, lets in what none of its pixels does sends the search on past it.
inline int64_t SeedSieve::FirstInColumn(int64_t c, int64_t from, int64_t end, const RowHeld& least) const {
  if (from >= end) return end;
  size_t node = leaves_ + size_t(from);
  if (NodeReaches(c, node, least)) return from;
  while (true) {
    // Up past the ranges whose right side has been looked at, and over to the next range on the right.
    while ((node & 1) != 0) node /= 2;
    if (node == 0) return end;
    ++node;
    if (FirstRowOf(node) >= end) return end;
    if (!NodeReaches(c, node, least)) continue;
    // Down to its first leaf that reaches, through the first child of each range that may.
    while (node < leaves_) {
      node *= 2;
      if (!NodeReaches(c, node, least)) ++node;
      if (!NodeReaches(c, node, least)) break;
    }
    if (node >= leaves_ && NodeReaches(c, node, least)) return std::min(int64_t(node - leaves_), end);
  }
}

// The first row of a node's range.
inline int64_t SeedSieve::FirstRowOf(size_t node) const {
  return int64_t((node << (std::bit_width(leaves_) - std::bit_width(node))) - leaves_);
}

// The last row from `to` down to begin whose pixel of column c `least` may reach, or begin - 1.
inline int64_t SeedSieve::LastInColumn(int64_t c, size_t node, int64_t low, int64_t high, int64_t begin, int64_t to,
                                       const RowHeld& least) const {
  if (high <= begin || to < low || !NodeBound(c, node).Reaches(least)) return begin - 1;
  if (high - low == 1) return low;
  const int64_t middle = low + (high - low) / 2;
  const int64_t found = LastInColumn(c, 2 * node + 1, middle, high, begin, to, least);
  return found != begin - 1 ? found : LastInColumn(c, 2 * node, low, middle, begin, to, least);
}

// How many rows apart a seed and a pixel can lie with no vertical distance between them, below 2^62.
inline int64_t SeedSieve::LevelRows(double pixel_aspect) {
  return FirstFailing([&](int64_t rows) { return rows < (int64_t{1} << 62) && RowDistance(pixel_aspect, rows) == 0; }) -
         1;
}

// Whether a pixel of column c in the rows [begin, end) lets in a seed that needs `least` there: the few nodes of the
// column's tree that cover those rows, from the leaves up, each the greatest of its range.
inline bool SeedSieve::ColumnReachesIn(int64_t c, int64_t begin, int64_t end, const RowHeld& least) const {
  const auto reaches = [&](size_t node) { return NodeReaches(c, node, least); };
  for (size_t low = leaves_ + size_t(begin), high = leaves_ + size_t(end); low < high; low /= 2, high /= 2) {
    if ((low & 1) != 0 && reaches(low++)) return true;
    if ((high & 1) != 0 && reaches(--high)) return true;
  }
  return false;
}

// RowsWithin by the seed's columns: a row where the seed takes a pixel has one of them that is farther from its
// holder than from the seed, or as far, with a holder no lower than the seed. The vertical distance grows away from
// the seed's row, so a search from a row that a column does not let the seed into passes over every row whose pixel
// of that column lies below what the seed needs there.
inline void SeedSieve::RowsByColumn(int begin, int end, int64_t sx, int64_t sy, double y) {
  const auto [first, last] = Columns(sx);
  if (first > last) return;
  if (++stamp_ == 0) std::fill(mark_.begin(), mark_.end(), 0), stamp_ = 1;
  const int64_t middle = std::clamp<int64_t>(sy, begin, end);
  // The rows level with the seed, and those below and above them.
  const int64_t level_begin = std::clamp<int64_t>(RowsFrom(sy, -level_rows_), begin, end);
  const int64_t level_end = std::clamp<int64_t>(RowsFrom(RowsFrom(sy, level_rows_), 1), begin, end);
  for (int64_t c = first; c <= last; ++c) {
    const int64_t across = (c - sx) * (c - sx);
    const auto least = [&](int64_t i) {
      // No distance of kFar or more claims a pixel.
      const int64_t vertical = std::min<int64_t>(RowDistance(pixel_aspect_, RowsApart(i, sy)), int64_t{kFar} + 1);
      return RowHeld{int32_t(std::min<int64_t>(vertical + across, int64_t{kFar} + 1)), y};
    };
    const auto note = [&](int64_t i) {
      if (mark_[size_t(i)] != stamp_) mark_[size_t(i)] = stamp_, rows_.push_back(int(i));
    };
    // The column's greatest, against what the seed needs at its nearest row, rules out most columns at once, and
    // the greatest of the rows that the seed can claim in most of the others: those that lie level with it, and
    // those beyond, where it needs more, each against what it needs at the nearest of them.
    const int64_t nearest = std::clamp<int64_t>(sy, begin, end - 1);
    const RowHeld weakest = least(nearest);
    const auto lets_in = [&](int64_t from, int64_t to, int64_t at) {
      return from < to && ColumnReachesIn(c, from, to, least(at));
    };
    const auto any_lets_in = [&] {
      return lets_in(level_begin, level_end, nearest) || lets_in(begin, level_begin, level_begin - 1) ||
             lets_in(level_end, end, level_end);
    };
    if (!column_greatest_[size_t(c)].Reaches(weakest) || !any_lets_in()) continue;
    for (int64_t i = middle; i < end; ++i) {
      RowHeld need = least(i);
      if (!PixelHeld(c, i).Reaches(need)) {
        if ((i = FirstInColumn(c, i, end, need)) == end) break;
        need = least(i);
      }
      if (PixelHeld(c, i).Reaches(need)) note(i);
    }
    for (int64_t i = middle - 1; i >= begin; --i) {
      RowHeld need = least(i);
      if (!PixelHeld(c, i).Reaches(need)) {
        if ((i = LastInColumn(c, 1, 0, int64_t(leaves_), begin, i, need)) < begin) break;
        need = least(i);
      }
      if (PixelHeld(c, i).Reaches(need)) note(i);
    }
  }
}

}  // namespace
}  // namespace ZarnVexor
