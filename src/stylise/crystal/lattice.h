// The staggered lattice of the crystal's seeds: where its points and seeds lie, how many there are, how far a seed lies
// from a pixel, and which of its rows hold seeds that can claim one; with the searches that the other parts share.
// One of the crystal's parts, all of which crystal.cpp compiles as one.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "jx/base/rounding.h"
#include "jx/stylise/stylise_frame.h"

namespace ZarnVexor {
namespace {

struct Seed {
  double x;
  double y;
};

// Seeds with equal y keep the order in which they were laid out.
bool CompareForQSort(const Seed& a, const Seed& b) { return a.y < b.y; }

struct Lattice {
  double spacing;  // s
  double jitter;   // u
  double aspect;   // m, the inverse pixel aspect
  double keep;     // J

  // The lattice point of a row and column, and where a draw moves a seed from it. The layout and the bounds of the
  // seeds in the other parts are written with these alone, so that a bound is a seed's own extreme.
  double RowY(int64_t row) const { return double(row - 1) * (spacing * aspect); }
  double ColumnX(int64_t row, int64_t column) const {
    return (row % 2 == 0 ? 0 : -spacing) + double(column) * (2 * spacing);
  }
  double SeedX(double x0, double p) const { return x0 + (p / 2147483647 - 0.5) * jitter * spacing; }
  double SeedY(double y0, double q) const { return y0 + (q / 2147483647 - 0.5) * jitter * spacing * aspect; }
  bool KeepsX(double x, const CommonInfo& info) const { return x >= -keep && x <= info.maxX + keep; }
  // Whether a seed moves one way with its draws, which rise with a jitter above 0 and fall with one below; and what
  // turns a draw into its rank, counted from the draw that puts the seed lowest: the draw itself, or 2^31 - 1 less
  // it, which is the draw with its 31 bits flipped.
  bool Monotone() const { return (jitter > 0 || jitter < 0) && spacing > 0 && aspect > 0; }
  uint32_t RankFlip() const { return jitter < 0 ? 0x7FFFFFFFu : 0; }
  double DrawOfRank(double rank) const { return jitter < 0 ? 2147483647 - rank : rank; }
  bool KeepsY(double y, const CommonInfo& info) const { return y >= -aspect * keep && y <= info.maxY + aspect * keep; }
};

// The largest lattice that is laid out: beyond it the seeds would take more memory than a frame can use.
constexpr double kMaxLatticePoints = 268435456.0;  // 2^28

// How many lattice points the layout's walk over the rows and their columns (LatticeSize) visits at most, from the
// bounds of its two loops.
double LatticeBound(const Lattice& lattice, const CommonInfo& info) {
  const double row_step = lattice.spacing * lattice.aspect, column_step = 2 * lattice.spacing;
  const double rows = (info.maxY + row_step) / row_step + 2;
  const double columns = (info.maxX + 2 * lattice.spacing) / column_step + 2;
  return rows * columns;
}

// The first of 0, 1, 2, ... for which `holds` is false, where it holds up to some point and not after.
template <class Holds>
int64_t FirstFailing(Holds holds) {
  int64_t low = 0, high = 1;
  while (holds(high)) {
    low = high;
    high *= 2;
  }
  while (low + 1 < high) {
    const int64_t middle = low + (high - low) / 2;
    (holds(middle) ? low : high) = middle;
  }
  return holds(low) ? high : low;
}

// The first index of [begin, end) where `reached` turns true, or end, where it is false up to some point and true
// after.
template <class Reached>
int64_t FirstReached(int64_t begin, int64_t end, Reached reached) {
  while (begin < end) {
    const int64_t middle = begin + (end - begin) / 2;
    if (reached(middle)) {
      end = middle;
    } else {
      begin = middle + 1;
    }
  }
  return begin;
}

constexpr double kLastDraw = 2147483647;

// The lattice's rows, and the points in an even and in an odd row: where the layout's two loops end.
struct LatticeSize {
  int64_t rows;
  std::array<int64_t, 2> columns;

  // The draws of the rows [begin, end): two for every point.
  uint64_t Draws(int64_t begin, int64_t end) const {
    const auto evens = uint64_t((end + 1) / 2 - (begin + 1) / 2), odds = uint64_t(end - begin) - evens;
    return 2 * (evens * uint64_t(columns[0]) + odds * uint64_t(columns[1]));
  }
};

LatticeSize SizeOf(const Lattice& lattice, const CommonInfo& info) {
  LatticeSize size;
  size.rows =
      FirstFailing([&](int64_t row) { return lattice.RowY(row) <= info.maxY + lattice.spacing * lattice.aspect; });
  for (const int64_t parity : {0, 1}) {
    size.columns[parity] =
        FirstFailing([&](int64_t column) { return lattice.ColumnX(parity, column) < info.maxX + lattice.spacing; });
  }
  return size;
}

// The lowest and highest y that a seed of a lattice row can take, whatever its draw.
struct Span {
  double low;
  double high;
};
Span RowSpan(const Lattice& lattice, int64_t row) {
  const double y0 = lattice.RowY(row), first = lattice.SeedY(y0, 0), last = lattice.SeedY(y0, kLastDraw);
  return {std::min(first, last), std::max(first, last)};
}

// Whether every draw keeps its seed: the seeds at the ends of the lattice's rows and columns, drawn at either end of
// the draws' range, bound all the others.
bool KeepsAll(const Lattice& lattice, const CommonInfo& info, const LatticeSize& size) {
  for (const double draw : {0.0, kLastDraw}) {
    for (const int64_t parity : {0, 1}) {
      for (const int64_t column : {int64_t{0}, size.columns[parity] - 1}) {
        if (!lattice.KeepsX(lattice.SeedX(lattice.ColumnX(parity, column), draw), info)) return false;
      }
    }
    for (const int64_t row : {int64_t{0}, size.rows - 1}) {
      if (!lattice.KeepsY(lattice.SeedY(lattice.RowY(row), draw), info)) return false;
    }
  }
  return true;
}

// What every pixel's distance starts at: a seed must come nearer than this to claim it.
constexpr int32_t kFar = 0x40000000;

// The vertical part of a seed's distance, from the rows between the pixel and the seed's row.
int64_t RowDistance(double pixel_aspect, int64_t rows) {
  const double dy = double(rows);
  return kojx::TruncSaturate<int64_t>(pixel_aspect * pixel_aspect * dy * dy);
}

// Row i less row sy, modulo 2^64 as the subtraction of two int64_t wraps it: what a seed whose row lies at the ends of
// int64_t, beyond 2^63 - 1 rows from a row of pixels, is measured with.
int64_t RowsApart(int64_t i, int64_t sy) { return int64_t(uint64_t(i) - uint64_t(sy)); }

// `row` moved by `rows`, held at the ends of int64_t.
int64_t RowsFrom(int64_t row, int64_t rows) {
  int64_t moved = 0;
  if (__builtin_add_overflow(row, rows, &moved)) return rows > 0 ? std::numeric_limits<int64_t>::max() : INT64_MIN;
  return moved;
}

// Where a seed can claim in every row of pixels: at a pixel aspect below about 2^-47, whose vertical distance over 2^62
// rows stays below kFar. Init takes such an aspect with an inverse of 1; seeds lie 2^62 rows and more from the frame
// only where a host sets the inverse itself, past the 10^9 that Init makes.
constexpr int64_t kEveryRow = std::numeric_limits<int64_t>::max();

// The farthest apart in rows that a seed and a pixel can be for the seed to claim it, or kEveryRow.
int64_t ClaimingRows(double pixel_aspect) {
  if (RowDistance(pixel_aspect, int64_t{1} << 62) < kFar) return kEveryRow;
  return FirstFailing(
             [&](int64_t rows) { return rows < (int64_t{1} << 62) && RowDistance(pixel_aspect, rows) < kFar; }) -
         1;
}

// The largest whole number whose square is at most `value`.
int64_t SquareRootDown(int64_t value) {
  // The values below 4, common once every pixel has a seed near it, without the square root.
  if (value < 4) return value > 0 ? 1 : 0;
  auto root = int64_t(std::sqrt(double(value)));
  while (root * root > value) --root;
  while ((root + 1) * (root + 1) <= value) ++root;
  return root;
}

// Rows [begin, end) of the lattice.
struct LatticeRows {
  int64_t begin;
  int64_t end;
};

// The lattice rows whose seeds can claim a pixel; the others need not be laid out, and their draws are skipped. A row
// of pixels tries the seeds of its vertical reach and the last seed below it, and a seed claims nothing in a row where
// the vertical part of its distance reaches kFar. When every draw keeps its seed every lattice row holds seeds, so the
// last seed below a reach lies no lower than the lowest that the highest lattice row wholly below the reach can hold,
// and the first seed of all, which a row with no seed below its reach tries, lies no higher than the highest of row
// 0. A row of pixels then finds among the wanted seeds all those that it tries and that can claim in it, and a seed
// that it tries in place of one left out lies farther from it still and claims nothing. Only a lattice with many
// more rows than the frame is worth sifting. The rows of pixels from `first_row` to end_row - 1 alone want the lattice
// rows that their own reach and the first seed of all want.
bool RowsAreWanted(const Lattice& lattice, const CommonInfo& info, const LatticeSize& size, int64_t reach) {
  return size.rows > 2 * int64_t(info.height) + 16 && reach >= 0 && KeepsAll(lattice, info, size);
}
std::vector<LatticeRows> WantedRows(const Lattice& lattice, const CommonInfo& info, const LatticeSize& size,
                                    int64_t reach, double pixel_aspect, int first_row, int end_row) {
  std::vector<LatticeRows> wanted;
  if (!RowsAreWanted(lattice, info, size, reach)) {
    wanted.push_back({0, size.rows});
    return wanted;
  }
  const auto add = [&](int64_t begin, int64_t end) {
    if (begin >= end) return;
    if (!wanted.empty() && begin <= wanted.back().end) {
      wanted.back().end = std::max(wanted.back().end, end);
    } else {
      wanted.push_back({begin, end});
    }
  };
  const auto first_reaching = [&](double y) {
    return FirstReached(0, size.rows, [&](int64_t row) { return RowSpan(lattice, row).high >= y; });
  };
  const auto first_beyond = [&](double y) {
    return FirstReached(0, size.rows, [&](int64_t row) { return RowSpan(lattice, row).low > y; });
  };
  const int64_t claiming = ClaimingRows(pixel_aspect);
  add(0, first_beyond(RowSpan(lattice, 0).high));
  for (int i = first_row; i < end_row; ++i) {
    const double low = i - double(reach) * lattice.aspect, high = i + double(reach) * lattice.aspect;
    const int64_t wholly_below = first_reaching(low) - 1;
    const double lowest = wholly_below >= 0 ? RowSpan(lattice, wholly_below).low : -HUGE_VAL;
    const double claimed = claiming == kEveryRow ? HUGE_VAL : double(claiming) + 1;
    add(first_reaching(std::max(lowest, i - claimed)), first_beyond(std::min(high, i + claimed)));
  }
  return wanted;
}

}  // namespace
}  // namespace ZarnVexor
