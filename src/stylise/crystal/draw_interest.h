// The draws of the random sequence that can give a seed worth an offer to the sieve, told from the draws alone, a
// lattice row at a time. One of the crystal's parts, all of which crystal.cpp compiles as one.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "stylise/crystal/lattice.h"
#include "stylise/crystal/sieve.h"

namespace ZarnVexor {
namespace {

// The first draw from 0 to kLastDraw whose value `at` reaches `target`, or kLastDraw + 1, where the value rises with
// the draw: the draw that `guess` rounds down to and the one either side of it are tried first.
template <class At>
int64_t FirstDrawReaching(At at, double target, double guess) {
  constexpr auto kEnd = int64_t(kLastDraw) + 1;
  const auto reaches = [&](int64_t draw) { return draw >= kEnd || (draw >= 0 && at(double(draw)) >= target); };
  const auto near = int64_t(std::isnan(guess) ? 0 : std::clamp(std::floor(guess), -1.0, double(kEnd)));
  if (reaches(near)) {
    if (near <= 0 || !reaches(near - 1)) return std::max<int64_t>(near, 0);
  } else if (reaches(near + 1)) {
    return near + 1;
  }
  int64_t low = -1, high = kEnd;
  // Here `low` does not reach and `high` does.
  while (low + 1 < high) {
    const int64_t middle = low + (high - low) / 2;
    (reaches(middle) ? high : low) = middle;
  }
  return high;
}

// Draws from `begin` for `size`, compared in one step.
struct DrawRange {
  uint32_t begin;
  uint32_t size;
  bool Holds(uint32_t draw) const { return draw - begin < size; }
  static DrawRange Of(int64_t begin, int64_t end) {
    return end > begin ? DrawRange{uint32_t(begin), uint32_t(end - begin)} : DrawRange{0, 0};
  }
};

// Where the seeds of a lattice's row move one way with their draws: the ranks of the draws p (Lattice::RankFlip) that
// put the seed of a column of a row of that parity at x from `low` on and below `high`. The ranks rise with x.
DrawRange DrawsPuttingX(const Lattice& lattice, int64_t parity, int64_t column, double low, double high) {
  const double x0 = lattice.ColumnX(parity, column), unit = std::fabs(lattice.jitter) * lattice.spacing;
  const auto x = [&](double rank) { return lattice.SeedX(x0, lattice.DrawOfRank(rank)); };
  const auto guess = [&](double x) { return ((x - x0) / unit + 0.5) * kLastDraw; };
  // A column whose seeds all lie on one side of either end, as nearly all do in a lattice far wider than the frame,
  // gives every draw or none without a search.
  const double lowest = x(0), highest = x(kLastDraw);
  if (lowest >= low && highest < high) return DrawRange::Of(0, int64_t(kLastDraw) + 1);
  if (highest < low || lowest >= high) return DrawRange{0, 0};
  return DrawRange::Of(FirstDrawReaching(x, low, guess(low)), FirstDrawReaching(x, high, guess(high)));
}

// The first rank of a draw q that puts a seed of the row at `target` or above, or kLastDraw + 1; it falls as the row
// rises.
int64_t FirstDrawPuttingY(const Lattice& lattice, int64_t row, double target) {
  const double y0 = lattice.RowY(row), unit = std::fabs(lattice.jitter) * lattice.spacing * lattice.aspect;
  const auto y = [&](double rank) { return lattice.SeedY(y0, lattice.DrawOfRank(rank)); };
  if (target <= y(0)) return 0;
  if (!(target <= y(kLastDraw))) return int64_t(kLastDraw) + 1;
  return FirstDrawReaching(y, target, ((target - y0) / unit + 0.5) * kLastDraw);
}

// Where the seeds of a lattice's row move one way with their draws, the draws that can give a seed worth an offer: a
// test on the draws' ranks alone (Lattice::RankFlip), before any arithmetic, that Interest::Worth makes exact.
class DrawInterest {
 public:
  explicit DrawInterest(const Lattice& lattice)
      : lattice_(lattice), rising_(lattice.Monotone()), flip_(lattice.RankFlip()) {}

  // Readies the test for a lattice row of `columns` points. Where half the draws or more of every column can give a
  // seed near enough, the row is left to Interest::Worth alone.
  void Start(int64_t row, int64_t columns, const SeedSieve::Interest& interest) {
    active_ = false;
    if (!rising_) return;
    const auto parity = size_t(row % 2);
    double left = HUGE_VAL, right = -HUGE_VAL;
    for (int64_t j = 0; j < interest.rows; ++j) {
      left = std::min(left, interest.left[size_t(j)]);
      right = std::max(right, interest.right[size_t(j)]);
    }
    std::vector<Range>& near = near_[parity];
    if (left != left_[parity] || right != right_[parity] || near.size() != size_t(columns)) {
      left_[parity] = left, right_[parity] = right;
      near.resize(size_t(columns));
      // left < x < right: x reaches the next value after left, and not right.
      for (int64_t column = 0; column < columns; ++column) {
        near[size_t(column)] = DrawsPuttingX(lattice_, row % 2, column, std::nextafter(left, HUGE_VAL), right);
      }
      wide_[parity] = std::all_of(near.begin(), near.end(), [](const Range& range) { return range.size >= 1u << 30; });
    }
    if (wide_[parity]) return;
    active_ = true;
    // y in [max(split[k - 1], last[k]), split[k]) for slot k, and y at or below first_y.
    const auto first_reaching = [&](double target) { return FirstDrawPuttingY(lattice_, row, target); };
    slots_ = interest.slots;
    for (int k = 0; k < interest.slots; ++k) {
      const double from = std::max(k > 0 ? interest.split[size_t(k - 1)] : -HUGE_VAL, interest.last[size_t(k)]);
      const double to = k + 1 < interest.slots ? interest.split[size_t(k)] : HUGE_VAL;
      kept_[size_t(k)] = from < to ? DrawRange::Of(first_reaching(from), first_reaching(to)) : Range{0, 0};
    }
    first_ =
        uint32_t(std::min<int64_t>(first_reaching(std::nextafter(interest.first_y, HUGE_VAL)), int64_t(kLastDraw) + 1));
  }

  // Whether the draws p and q of a column can give a seed worth an offer.
  bool Worth(int64_t row, int64_t column, uint32_t p, uint32_t q) const {
    if (!active_) return true;
    p ^= flip_, q ^= flip_;
    bool worth = near_[size_t(row % 2)][size_t(column)].Holds(p) | (q < first_);
    for (int k = 0; k < slots_; ++k) worth |= kept_[size_t(k)].Holds(q);
    return worth;
  }

 private:
  using Range = DrawRange;

  const Lattice lattice_;
  const bool rising_;
  const uint32_t flip_;
  std::array<double, 2> left_ = {std::nan(""), std::nan("")};
  std::array<double, 2> right_ = {std::nan(""), std::nan("")};
  std::array<std::vector<Range>, 2> near_;
  std::array<bool, 2> wide_ = {false, false};
  // Whether the test is made for the row begun last.
  bool active_ = false;
  int slots_ = 0;
  std::array<Range, SeedSieve::kSpread> kept_{};
  uint32_t first_ = 0;
};

}  // namespace
}  // namespace ZarnVexor
