#include "jx/stylise/crystal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "jx/base/globals.h"
#include "jx/base/parallel_rows.h"
#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/image/region_copy.h"
#include "jx/maths/random.h"
#include "jx/pixel/avx2.h"
#include "jx/pixel/sse2.h"
#include "jx/stylise/anti_alias.h"
#include "stylise/packed_pixels.h"
#include "stylise/stylise_call.h"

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
  // seeds below are written with these alone, so that a bound is a seed's own extreme.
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

// How many lattice points the walk below visits at most, from the bounds of its two loops.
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

// Whether to sift the seeds as they are drawn: worth it where the rows drawn hold many more seeds than the frame has
// pixels. An offer looks only at the rows of pixels that a seed can still claim in, which are those within reach of
// what the farthest pixel holds, so that once the rows hold near seeds a seed is tried in its own row alone, whatever
// the rows it could claim in at first: at a pixel aspect of 100 and a randomness far above the usual, a 1080-row frame
// sifts in a third of the time that sorting every seed took, and in a seventh of its memory.
bool Sifted(const std::vector<LatticeRows>& wanted, const LatticeSize& size, const CommonInfo& info, int64_t reach,
            double aspect) {
  uint64_t draws = 0;
  for (const LatticeRows& rows : wanted) draws += size.Draws(rows.begin, rows.end);
  const double pixels = double(info.width) * info.height, half_height = double(reach) * aspect;
  return reach >= 0 && std::isfinite(half_height) && double(draws / 2) > 4 * pixels + 65536;
}

// A seed as it is drawn, with its place in the layout: seeds of equal y sort in that order.
struct DrawnSeed {
  Seed seed;
  uint64_t place;
};

// Sifts the seeds of a lattice far larger than the frame while they are drawn. It keeps for every pixel how near a
// kept seed that can claim it lies, and which of those sorts first; a seed that is farther from every pixel it can
// claim than such a seed, or as far and sorted after it, never holds a pixel, and is left out. A row of pixels tries
// the seeds of its vertical reach and the last seed below that, or the first seed of all where none lies below, so
// those are kept too: every row then tries the kept ones among the seeds it would have tried, one of which holds each
// pixel that any holds, and in the same order, so the cells are the same. A seed with y at or above ylow = i - r * m
// and below yhigh = i + r * m lies in the vertical reach of row i, the two bounds computed as the row pass computes
// them.
class SeedSieve {
 public:
  SeedSieve(const CommonInfo& info, int64_t reach, double aspect, double pixel_aspect, int64_t claiming)
      : width_(info.width),
        height_(info.height),
        max_x_(info.maxX),
        reach_(reach),
        half_height_(double(reach) * aspect),
        pixel_aspect_(pixel_aspect),
        claiming_(claiming),
        level_rows_(LevelRows(pixel_aspect)),
        distance_(size_t(info.width) * size_t(info.height), kFar),
        holder_y_(size_t(info.width) * size_t(info.height), -HUGE_VAL),
        holder_place_(size_t(info.width) * size_t(info.height), 0),
        holder_column_(size_t(info.width) * size_t(info.height), 0),
        farthest_(size_t(info.height), kFar),
        as_far_(size_t(info.height), size_t(info.width)),
        leaves_(LeavesFor(info.height)),
        farthest_tree_(2 * leaves_, RowHeld{-1, -HUGE_VAL}),
        highest_y_(size_t(info.height), -HUGE_VAL),
        highest_y_stale_(size_t(info.height), false),
        below_(size_t(info.height)) {
    std::fill_n(farthest_tree_.begin() + ptrdiff_t(leaves_), info.height, RowHeld{kFar, -HUGE_VAL});
    for (size_t node = leaves_ - 1; node >= 1; --node) {
      farthest_tree_[node] = RowHeld::Greater(farthest_tree_[2 * node], farthest_tree_[2 * node + 1]);
    }
    if (reach <= kColumnTreeReach && info.height > kSearchedRows) BuildColumnTrees();
  }

  // The rows of pixels that Interest tells apart; a lattice row whose seeds spread over more is taken as a whole.
  static constexpr int kSpread = 16;

  // What a seed of a lattice row must pass for Offer to do anything with it: a test cheap enough for every seed. Its
  // tables are indexed by the seed's row (from `top`) and by where its y lies among the rows' reaches (from
  // `first_slot`).
  struct Interest {
    int64_t top;
    int64_t rows;
    // A seed in row top + j can hold a pixel only where left[j] < x < right[j].
    std::array<double, kSpread> left;
    std::array<double, kSpread> right;
    // It takes the place of the last seed below a row's reach only where its y is at least last[k], k its slot
    // counted from the first: the number of split[] it reaches, each where SlotOf moves on.
    int slots;
    std::array<double, kSpread> split;
    std::array<double, kSpread> last;
    // It can be the first seed of all only at or below this.
    double first_y;

    // Without branches, since a seed's draws give no pattern to predict.
    bool Worth(const Seed& seed) const {
      size_t k = 0;
      for (int slot = 0; slot + 1 < slots; ++slot) k += size_t(seed.y >= split[size_t(slot)]);
      return MayHold(seed) | (seed.y >= last[k]) | (seed.y <= first_y);
    }
    // Whether the seed lies near enough to the frame to hold a pixel: a seed worth an offer for its y alone can only
    // be noted.
    bool MayHold(const Seed& seed) const {
      const auto j = size_t(std::clamp<int64_t>(kojx::TruncSaturate<int64_t>(seed.y) - top, 0, rows - 1));
      return (seed.x > left[j]) & (seed.x < right[j]);
    }
  };

  // The interest in the seeds of a lattice row, which lie from `low` to `high` in y.
  const Interest& RowInterest(double low, double high) {
    const int64_t top = kojx::TruncSaturate<int64_t>(low), bottom = kojx::TruncSaturate<int64_t>(high);
    const int first_slot = SlotOf(low), last_slot = SlotOf(high), from_row = FromRow(low);
    Interest& interest = interest_;
    if (top != top_ || bottom != bottom_ || from_row != from_row_ || last_slot != end_row_ ||
        kept_.size() != kept_seen_) {
      top_ = top, bottom_ = bottom, from_row_ = from_row, end_row_ = last_slot, kept_seen_ = kept_.size();
      Beyond(interest, top, bottom, from_row, last_slot);
    }
    if (first_slot != first_slot_ || last_slot != last_slot_ || notes_ != notes_seen_) {
      first_slot_ = first_slot, last_slot_ = last_slot, notes_seen_ = notes_;
      Slots(interest, first_slot, last_slot);
    }
    return interest;
  }

 private:
  // The columns of Interest for seeds of the rows top to bottom, which claim in the rows of pixels from `first` to
  // `end` alone: those whose reach holds a seed of the lattice row.
  void Beyond(Interest& interest, int64_t top, int64_t bottom, int64_t first, int64_t end) const {
    const bool apart = uint64_t(bottom) - uint64_t(top) < kSpread;
    interest.top = apart ? top : 0;
    interest.rows = apart ? bottom - top + 1 : 1;
    for (int64_t j = 0; j < interest.rows; ++j) {
      const int64_t g = apart ? ColumnsBeyond(top + j, RowsFrom(top + j, 1), first, end)
                              : ColumnsBeyond(top, RowsFrom(bottom, 1), first, end);
      interest.left[size_t(j)] = g >= 0 ? -double(g + 1) : HUGE_VAL;
      interest.right[size_t(j)] = g >= 0 ? double(max_x_) + double(g + 1) : -HUGE_VAL;
    }
  }

  // The slots of Interest from first_slot to last_slot, and the first seed.
  void Slots(Interest& interest, int first_slot, int last_slot) const {
    const auto held = [&](int slot) { return Held(slot); };
    if (last_slot - first_slot < kSpread) {
      interest.slots = last_slot - first_slot + 1;
      for (int k = 0; k < interest.slots; ++k) {
        interest.split[size_t(k)] = first_slot + k - half_height_;
        interest.last[size_t(k)] = held(first_slot + k);
      }
    } else {
      interest.slots = 1;
      interest.last[0] = HUGE_VAL;
      for (int slot = first_slot; slot <= last_slot; ++slot) interest.last[0] = std::min(interest.last[0], held(slot));
    }
    interest.first_y = FirstY();
  }

 public:
  // How many columns beyond the frame a seed whose row lies from sy_begin to sy_end - 1 can still hold a pixel: a seed
  // g + 1 columns beyond it or more, where g^2 + its row distance to a row of pixels passes what that row's farthest
  // pixel holds, is farther from each pixel than the pixel's nearest. -1 where it can hold none; it only falls as
  // seeds are kept, and it rises with the range of rows. Only the rows of pixels from `first` to `end` are looked at.
  //
  // The rows of the seed's own take the farthest of them; away from those, the vertical part grows with each row, so
  // the search of each side stops where even the farthest of all that side's rows, less the vertical part at the row
  // reached, would give no more.
  int64_t ColumnsBeyond(int64_t sy_begin, int64_t sy_end, int64_t first = 0,
                        int64_t end = std::numeric_limits<int64_t>::max()) const {
    const auto [begin, claimed_end] =
        Claimed(sy_begin, sy_end, std::max<int64_t>(first, 0), std::min<int64_t>(end, height_));
    end = claimed_end;
    int64_t g = -1;
    // Rows that wrap around to the seed's come nearer to it the farther they lie: take every row as its own.
    if (Wraps(sy_begin)) return begin < end ? SquareRootDown(FarthestIn(begin, end)) : g;
    const int64_t own_begin = std::max(begin, sy_begin), own_end = std::min(end, sy_end);
    if (own_begin < own_end) g = SquareRootDown(FarthestIn(own_begin, own_end));
    const auto outward = [&](int64_t from, int64_t to, int64_t step, int64_t nearest_row) {
      if (from == to) return;
      const int64_t most = step > 0 ? FarthestIn(from, to) : FarthestIn(to + 1, from + 1);
      for (int64_t i = from; i != to; i += step) {
        const int64_t base = RowDistance(pixel_aspect_, i - nearest_row);
        if (base > most || SquareRootDown(most - base) <= g) return;
        const int64_t farthest = farthest_[size_t(i)];
        if (base <= farthest) g = std::max(g, SquareRootDown(farthest - base));
      }
    };
    const int64_t below_end = std::min(end, sy_begin), above_begin = std::max(begin, sy_end);
    if (begin < below_end) outward(below_end - 1, begin - 1, -1, sy_begin);
    if (above_begin < end) outward(above_begin, end, 1, sy_end - 1);
    return g;
  }

  // ColumnsBeyond, the same for a seed that must come nearer to a pixel than what it holds, and the highest y of what
  // the rows hold: a seed only as near as a pixel's nearest holds it only if it sorts before the holder, and so lies no
  // higher than that.
  struct Bounds {
    int64_t as_near;
    int64_t nearer;
    double highest_y;
  };
  Bounds BoundsOf(int64_t sy_begin, int64_t sy_end, int64_t first, int64_t end) {
    Bounds beyond{-1, -1, -HUGE_VAL};
    const auto [claimed_begin, claimed_end] =
        Claimed(sy_begin, sy_end, std::max<int64_t>(first, 0), std::min<int64_t>(end, height_));
    for (int64_t i = claimed_begin; i < claimed_end; ++i) {
      const int64_t nearest_row = std::clamp(i, sy_begin, std::max(sy_begin, sy_end - 1));
      const int64_t base = Wraps(sy_begin) ? 0 : RowDistance(pixel_aspect_, i - nearest_row);
      const int64_t farthest = farthest_[size_t(i)];
      if (base <= farthest) {
        const int64_t root = SquareRootDown(farthest - base);
        beyond.as_near = std::max(beyond.as_near, root);
        // The largest g whose square lies below farthest - base.
        beyond.nearer = std::max(beyond.nearer, root * root == farthest - base ? root - 1 : root);
      }
      beyond.highest_y = std::max(beyond.highest_y, HighestY(i));
    }
    return beyond;
  }

  // The y of the last seed noted below the reach of the row `slot` and not below that of the row before: a seed below
  // it takes no one's place. It only rises as seeds are offered.
  double Held(int slot) const {
    if (slot >= height_) return HUGE_VAL;
    return below_[size_t(slot)].has ? below_[size_t(slot)].drawn.seed.y : -HUGE_VAL;
  }
  // The rows of pixels that it sifts for.
  int Rows() const { return height_; }
  // How many seeds are kept so far.
  size_t KeptCount() const { return kept_.size(); }
  // The y of the first seed of all so far, which only falls; a seed of that y laid out before it takes its place.
  double FirstY() const { return has_first_ ? first_.seed.y : HUGE_VAL; }
  // The first row that has y below its reach, and where the reach of a row begins.
  int SlotOf(double y) const {
    return FirstRowWhere([&](int i) { return i - half_height_ > y; }, y + half_height_);
  }
  double Split(int slot) const { return slot - half_height_; }
  // r * m, half the height of a row's reach.
  double HalfHeight() const { return half_height_; }
  // The first row that has y within or below its reach: a seed at y claims in no row before it, as in none from
  // SlotOf(y) on.
  int FromRow(double y) const {
    return FirstRowWhere([&](int i) { return i + half_height_ > y; }, y - half_height_);
  }

  // Takes the seed at `place` if it can hold a pixel, and notes it if it is the first of all or the last below a
  // row's reach. Without `may_hold`, which Interest::MayHold gives, it is only noted. Seeds may come in any order, and
  // one offered again changes nothing: what the pixels hold and what is noted depend only on which seeds were offered.
  // What is kept can depend on their order, as a seed may be kept before a nearer one takes its pixels; such a seed
  // changes no cell.
  void Offer(const Seed& seed, uint64_t place, bool may_hold) {
    const DrawnSeed drawn{seed, place};
    if (!has_first_ || SortsBefore(drawn, first_)) {
      first_ = drawn;
      has_first_ = true;
      ++notes_;
    }
    // The rows from `above` on have the seed below their reach.
    const int above = SlotOf(seed.y);
    if (above < height_ && (!below_[size_t(above)].has || SortsBefore(below_[size_t(above)].drawn, drawn))) {
      below_[size_t(above)] = {drawn, true};
      ++notes_;
    }
    if (!may_hold) return;
    const int from = FromRow(seed.y);
    const int64_t sx = kojx::TruncSaturate<int64_t>(seed.x), sy = kojx::TruncSaturate<int64_t>(seed.y);
    // Within the frame's rows, however far from them the seed lies.
    const auto [claimed_begin, claimed_end] = Claimed(sy, RowsFrom(sy, 1), from, above);
    const int begin = int(std::min<int64_t>(claimed_begin, above));
    const int end = int(std::clamp<int64_t>(claimed_end, begin, above));
    const Rank rank{seed.y, uint32_t(place)};
    RowsWithin(begin, end, sx, sy, seed.y);
    // Each row holds only what the seed can hold there, so a seed that holds nothing leaves every row as it was.
    bool held = false;
    for (const int i : rows_) held |= Hold(i, sx, sy, rank);
    if (held) kept_.push_back(drawn);
  }

  // The seeds kept by sieves that took the lattice's rows in turn, one part each, sorted as the cells take them: by y,
  // and seeds of equal y in the order of the layout. Of those kept as they came, only those that hold a pixel at the
  // end are taken; each part's pixels go before the seeds are gathered, and its seeds as they are taken.
  static std::vector<Seed> Kept(std::vector<SeedSieve>& parts) {
    std::vector<DrawnSeed> all;
    size_t kept = 0;
    for (SeedSieve& part : parts) {
      kept += part.KeepHolders();
      part.ReleasePixels();
    }
    all.reserve(kept + 1 + parts.front().below_.size());
    // Of seeds with equal y, the first of all is the one laid out first, and the last below a reach the one laid out
    // last.
    const auto lower = [](const DrawnSeed& a, const DrawnSeed& b) {
      return a.seed.y < b.seed.y || (a.seed.y == b.seed.y && a.place < b.place);
    };
    std::optional<DrawnSeed> first, last;
    for (SeedSieve& part : parts) {
      all.insert(all.end(), part.kept_.begin(), part.kept_.end());
      if (part.has_first_ && (!first || lower(part.first_, *first))) first = part.first_;
      std::vector<DrawnSeed>().swap(part.kept_);
    }
    if (first) all.push_back(*first);
    for (size_t slot = 0; slot < parts.front().below_.size(); ++slot) {
      for (const SeedSieve& part : parts) {
        const Below& below = part.below_[slot];
        if (below.has && (!last || lower(*last, below.drawn))) last = below.drawn;
      }
      if (last) all.push_back(*last);
    }
    // A seed kept and noted, or noted twice, is one place, and sorts beside itself.
    std::sort(all.begin(), all.end(), lower);
    std::vector<Seed> seeds;
    seeds.reserve(all.size());
    for (size_t k = 0; k < all.size(); ++k) {
      if (k == 0 || all[k].place != all[k - 1].place) seeds.push_back(all[k].seed);
    }
    return seeds;
  }

 private:
  struct Below {
    DrawnSeed drawn;
    bool has;
  };

  // Where a seed sorts: by y, and seeds of equal y in the order of the layout. A place fits in 32 bits, since no
  // lattice of more than kMaxLatticePoints is laid out.
  struct Rank {
    double y;
    uint32_t place;
    bool operator<(const Rank& other) const { return y < other.y || (y == other.y && place < other.place); }
  };
  static_assert(kMaxLatticePoints <= 4294967296.0);
  Rank HolderOf(size_t pixel) const { return {holder_y_[pixel], holder_place_[pixel]}; }
  // Leaves in kept_ only the seeds that hold a pixel now, and how many. Each pixel holds the nearest of the part's
  // seeds that reach it, the first in sorted order among equals, so a seed that holds none is nearer to no pixel than
  // one kept, and the rows of pixels draw the same without it; the seeds that they try beyond their reach are noted
  // apart.
  size_t KeepHolders() {
    std::vector<uint32_t> held;
    held.reserve(distance_.size());
    for (size_t pixel = 0; pixel < distance_.size(); ++pixel) {
      if (distance_[pixel] < kFar) held.push_back(holder_place_[pixel]);
    }
    const uint32_t last = held.empty() ? 0 : *std::max_element(held.begin(), held.end());
    // A bit for each place up to the last held where that takes no more memory than the places held, which are
    // sorted and searched otherwise, as in a lattice far larger than the frame.
    if (size_t(last) / 64 + 1 <= held.size() / 2) {
      std::vector<uint64_t> holding(size_t(last) / 64 + 1, 0);
      for (const uint32_t place : held) holding[place / 64] |= uint64_t{1} << (place % 64);
      std::erase_if(kept_, [&](const DrawnSeed& seed) {
        return seed.place > last || (holding[size_t(seed.place / 64)] >> (seed.place % 64) & 1) == 0;
      });
    } else {
      std::sort(held.begin(), held.end());
      held.erase(std::unique(held.begin(), held.end()), held.end());
      std::erase_if(kept_, [&](const DrawnSeed& seed) {
        return seed.place > last || !std::binary_search(held.begin(), held.end(), uint32_t(seed.place));
      });
    }
    return kept_.size();
  }
  // Gives back the memory of the pixels and of their columns' trees, once the seeds that hold them are known.
  void ReleasePixels() {
    for (auto* pixels : {&distance_, &holder_column_}) std::vector<int32_t>().swap(*pixels);
    std::vector<double>().swap(holder_y_);
    std::vector<uint32_t>().swap(holder_place_);
    std::vector<ColumnBound>().swap(column_tree_);
    std::vector<ColumnBound>().swap(column_greatest_);
  }
  // The highest y that a pixel of row i holds, worked out again only where a holder at that y gave way since.
  double HighestY(int64_t i) {
    if (highest_y_stale_[size_t(i)]) {
      const auto row = holder_y_.begin() + ptrdiff_t(size_t(i) * size_t(width_));
      highest_y_[size_t(i)] = *std::max_element(row, row + width_);
      highest_y_stale_[size_t(i)] = false;
      SetRowHeld(i);
    }
    return highest_y_[size_t(i)];
  }
  // Lists in rows_ the rows of pixels from begin to end - 1 in which a seed of row sy at y can hold a pixel: those
  // whose farthest pixel is farther than the vertical part of the seed's distance to them, or as far, where a holder
  // of such a pixel lies no lower than the seed, since one as near holds a pixel only if it sorts before its holder.
  // That part grows with the rows between, so a search from a row passes over every row whose farthest and highest
  // holder lie below what it needs there. Once the rows hold near seeds, a seed is tried in its own row alone, however
  // many rows it could claim in at first; and where every pixel holds one at its own column, as where a pixel aspect
  // far below 1 leaves each row's reach without a vertical distance, only a seed no higher than one of their holders.
  void RowsWithin(int begin, int end, int64_t sx, int64_t sy, double y) {
    rows_.clear();
    const auto base = [&](int64_t i) { return RowDistance(pixel_aspect_, RowsApart(i, sy)); };
    if (!column_tree_.empty() && end - begin > kSearchedRows && !Wraps(sy)) {
      RowsByColumn(begin, end, sx, sy, y);
      return;
    }
    const auto reaches = [&] [[gnu::always_inline]] (int64_t i) {
      const int64_t vertical = base(i), farthest = farthest_[size_t(i)];
      return vertical < farthest || (vertical == farthest && ReachesAsNear(i, y));
    };
    // A few rows are cheaper to look at than to search, and so are rows whose distance to the seed need not grow away
    // from it.
    if (end - begin <= kSearchedRows || (Wraps(sy) && sy != INT64_MIN)) {
      for (int i = begin; i < end; ++i) {
        if (reaches(i)) rows_.push_back(i);
      }
      return;
    }
    // The next row is looked at first, and the tree searched only past a row that the seed cannot reach, for what the
    // seed needs there: no farthest reaches a vertical distance past kFar.
    const auto least = [&](int64_t i) { return RowHeld{int32_t(std::min<int64_t>(base(i), int64_t{kFar} + 1)), y}; };
    // A seed at the lowest row of all lies nearest the last row of pixels, which wraps around to it first.
    const int64_t middle = sy == INT64_MIN ? end : std::clamp<int64_t>(sy, begin, end);
    for (int64_t i = middle; i < end; ++i) {
      if (!reaches(i) && (i = FirstAtLeast(i, end, least(i))) == end) break;
      if (reaches(i)) rows_.push_back(int(i));
    }
    for (int64_t i = middle - 1; i >= begin; --i) {
      if (!reaches(i) && (i = LastAtLeast(begin, i, least(i))) < begin) break;
      if (reaches(i)) rows_.push_back(int(i));
    }
  }
  static constexpr int kSearchedRows = 16;
  // The rows from `low` to high - 1 within claiming_ of the rows of seeds [sy_begin, sy_end), however far those lie.
  std::array<int64_t, 2> Claimed(int64_t sy_begin, int64_t sy_end, int64_t low, int64_t high) const {
    if (claiming_ == kEveryRow) return {low, high};
    return {std::max(low, RowsFrom(sy_begin, -claiming_)), std::min(high, RowsFrom(sy_end, claiming_))};
  }
  // Whether a seed in row sy lies so low that the rows of pixels wrap around to it (RowsApart).
  bool Wraps(int64_t sy) const { return sy < INT64_MIN + height_; }
  // Whether a seed at y as near as row i's farthest pixel can take a pixel there. A highest holder that gave way is
  // worked out again only where it alone would let the seed in.
  [[gnu::noinline]] bool ReachesAsNear(int64_t i, double y) {
    return highest_y_[size_t(i)] >= y && (!highest_y_stale_[size_t(i)] || HighestY(i) >= y);
  }
  // What the pixels of a row, or of a range of rows, leave to a seed: the farthest of their distances, and the highest
  // y of the holders of that row's pixels, or a y above it. Of two, the greater holds every seed that either holds.
  struct RowHeld {
    int32_t farthest;
    double highest_y;
    // Whether a seed whose vertical distance to the row and whose y `least` holds can take a pixel there.
    bool Reaches(const RowHeld& least) const {
      return farthest > least.farthest || (farthest == least.farthest && highest_y >= least.highest_y);
    }
    static RowHeld Greater(const RowHeld& a, const RowHeld& b) { return b.Reaches(a) ? b : a; }
  };

  // Where a seed reaches only a few columns, rows are told apart by each of those columns, not by the farthest pixel
  // and highest holder of the whole row: at a pixel aspect far below 1 every row reaches nearly every seed with no
  // vertical distance, and one column that no seed of its own has reached yet, as at the frame's edge or before a
  // lattice row has passed it, left the whole row open to every seed (43 x 100 at a pixel aspect of 1.45e-4 tried
  // each of 9.5 million seeds in 16 rows, for 2,532 that held a pixel). Each column keeps a tree over the rows of
  // what its pixels leave to a seed, as farthest_tree_ does over whole rows.
  static constexpr int64_t kColumnTreeReach = 1;
  // What the pixels of a range of rows of one column leave to a seed, at least: the greatest of their distances, and
  // above that of the y of their holders at that distance, rounded up to a float, which halves the trees' memory. A
  // seed that a bound does not let in takes none of its pixels.
  struct ColumnBound {
    int32_t farthest;
    float highest_y;
    bool Reaches(const RowHeld& least) const {
      return farthest > least.farthest || (farthest == least.farthest && double(highest_y) >= least.highest_y);
    }
    bool operator==(const ColumnBound&) const = default;
    static ColumnBound Of(const RowHeld& held) {
      const double y = held.highest_y;
      constexpr double kMost = std::numeric_limits<float>::max();
      if (!(y <= kMost)) return {held.farthest, HUGE_VALF};
      if (y < -kMost) return {held.farthest, -std::numeric_limits<float>::max()};
      auto bound = float(y);
      if (double(bound) < y) bound = std::nextafter(bound, HUGE_VALF);
      return {held.farthest, bound};
    }
    static ColumnBound Greater(const ColumnBound& a, const ColumnBound& b) {
      return b.farthest > a.farthest || (b.farthest == a.farthest && b.highest_y >= a.highest_y) ? b : a;
    }
  };
  void BuildColumnTrees() {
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
  // What pixel (c, i) leaves to a seed.
  RowHeld PixelHeld(int64_t c, int64_t i) const {
    const size_t pixel = size_t(i) * size_t(width_) + size_t(c);
    return {distance_[pixel], holder_y_[pixel]};
  }
  ColumnBound& ColumnNode(int64_t c, size_t node) { return column_tree_[size_t(c) * leaves_ + node]; }
  // The bound of a node of column c's tree, whose leaves from leaves_ on are the rows' pixels, and none past the frame.
  ColumnBound NodeBound(int64_t c, size_t node) const {
    if (node >= leaves_) {
      return node - leaves_ < size_t(height_) ? ColumnBound::Of(PixelHeld(c, int64_t(node - leaves_)))
                                              : ColumnBound{-1, -HUGE_VALF};
    }
    return column_tree_[size_t(c) * leaves_ + node];
  }
  // Sets the nodes above pixel (c, i) after it was taken, up to the first that keeps its bound.
  void SetColumnHeld(int64_t c, int64_t i) {
    for (size_t node = (leaves_ + size_t(i)) / 2; node >= 1; node /= 2) {
      const ColumnBound bound = ColumnBound::Greater(NodeBound(c, 2 * node), NodeBound(c, 2 * node + 1));
      ColumnBound& kept = ColumnNode(c, node);
      if (bound == kept) return;
      kept = bound;
    }
    column_greatest_[size_t(c)] = ColumnNode(c, 1);
  }
  // Whether a node of column c's tree may let in a seed that needs `least`: a leaf, by its pixel itself.
  bool NodeReaches(int64_t c, size_t node, const RowHeld& least) const {
    if (node < leaves_) return column_tree_[size_t(c) * leaves_ + node].Reaches(least);
    return node - leaves_ < size_t(height_) && PixelHeld(c, int64_t(node - leaves_)).Reaches(least);
  }
  // The first row from `from` to end - 1 whose pixel of column c `least` reaches, or end: from the row's leaf up to
  // the first range to its right that may hold one, and down that range, so that a row near `from` costs a few steps.
  // A range whose bound, rounded to a float, lets in what none of its pixels does sends the search on past it.
  int64_t FirstInColumn(int64_t c, int64_t from, int64_t end, const RowHeld& least) const {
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
  int64_t FirstRowOf(size_t node) const {
    return int64_t((node << (std::bit_width(leaves_) - std::bit_width(node))) - leaves_);
  }
  // The last row from `to` down to begin whose pixel of column c `least` may reach, or begin - 1.
  int64_t LastInColumn(int64_t c, size_t node, int64_t low, int64_t high, int64_t begin, int64_t to,
                       const RowHeld& least) const {
    if (high <= begin || to < low || !NodeBound(c, node).Reaches(least)) return begin - 1;
    if (high - low == 1) return low;
    const int64_t middle = low + (high - low) / 2;
    const int64_t found = LastInColumn(c, 2 * node + 1, middle, high, begin, to, least);
    return found != begin - 1 ? found : LastInColumn(c, 2 * node, low, middle, begin, to, least);
  }
  // How many rows apart a seed and a pixel can lie with no vertical distance between them, below 2^62.
  static int64_t LevelRows(double pixel_aspect) {
    return FirstFailing(
               [&](int64_t rows) { return rows < (int64_t{1} << 62) && RowDistance(pixel_aspect, rows) == 0; }) -
           1;
  }
  // Whether a pixel of column c in the rows [begin, end) lets in a seed that needs `least` there: the few nodes of the
  // column's tree that cover those rows, from the leaves up, each the greatest of its range.
  bool ColumnReachesIn(int64_t c, int64_t begin, int64_t end, const RowHeld& least) const {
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
  void RowsByColumn(int begin, int end, int64_t sx, int64_t sy, double y) {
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
  // The first row from `from` to end - 1 that `least` reaches, or end; the last from `to` down to begin, or begin - 1.
  int64_t FirstAtLeast(int64_t from, int64_t end, const RowHeld& least) const {
    return FirstAtLeast(1, 0, int64_t(leaves_), from, end, least);
  }
  int64_t FirstAtLeast(size_t node, int64_t low, int64_t high, int64_t from, int64_t end, const RowHeld& least) const {
    if (high <= from || end <= low || !farthest_tree_[node].Reaches(least)) return end;
    if (high - low == 1) return low;
    const int64_t middle = low + (high - low) / 2;
    const int64_t found = FirstAtLeast(2 * node, low, middle, from, end, least);
    return found != end ? found : FirstAtLeast(2 * node + 1, middle, high, from, end, least);
  }
  int64_t LastAtLeast(int64_t begin, int64_t to, const RowHeld& least) const {
    return LastAtLeast(1, 0, int64_t(leaves_), begin, to, least);
  }
  int64_t LastAtLeast(size_t node, int64_t low, int64_t high, int64_t begin, int64_t to, const RowHeld& least) const {
    if (high <= begin || to < low || !farthest_tree_[node].Reaches(least)) return begin - 1;
    if (high - low == 1) return low;
    const int64_t middle = low + (high - low) / 2;
    const int64_t found = LastAtLeast(2 * node + 1, middle, high, begin, to, least);
    return found != begin - 1 ? found : LastAtLeast(2 * node, low, middle, begin, to, least);
  }
  // Sets row i's leaf from its farthest and its highest holder, and the greatest of each range of rows above it, up
  // to the first range that it leaves as it was.
  void SetRowHeld(int64_t i) {
    size_t node = leaves_ + size_t(i);
    farthest_tree_[node] = {farthest_[size_t(i)], highest_y_[size_t(i)]};
    for (node /= 2; node >= 1; node /= 2) {
      const RowHeld greater = RowHeld::Greater(farthest_tree_[2 * node], farthest_tree_[2 * node + 1]);
      if (greater.farthest == farthest_tree_[node].farthest && greater.highest_y == farthest_tree_[node].highest_y) {
        return;
      }
      farthest_tree_[node] = greater;
    }
  }
  // The greatest farthest of the rows [begin, end), or -1 where there are none.
  int32_t FarthestIn(int64_t begin, int64_t end) const {
    int32_t most = -1;
    for (size_t low = leaves_ + size_t(begin), high = leaves_ + size_t(end); low < high; low /= 2, high /= 2) {
      if (low & 1) most = std::max(most, farthest_tree_[low++].farthest);
      if (high & 1) most = std::max(most, farthest_tree_[--high].farthest);
    }
    return most;
  }
  static size_t LeavesFor(int height) {
    size_t leaves = 1;
    while (leaves < size_t(std::max(height, 1))) leaves *= 2;
    return leaves;
  }
  static bool SortsBefore(const DrawnSeed& a, const DrawnSeed& b) {
    return a.seed.y < b.seed.y || (a.seed.y == b.seed.y && a.place < b.place);
  }

  // The first row from 0 to height_ where `holds`, which holds from some row on, starting the search near `near`.
  template <class Holds>
  int FirstRowWhere(Holds holds, double near) const {
    auto row = int(std::clamp(std::floor(near), -1.0, double(height_)));
    while (row > 0 && holds(row - 1)) --row;
    row = std::max(row, 0);
    while (row < height_ && !holds(row)) ++row;
    return row;
  }

  // The columns within the seed's reach, clipped to the frame; begin > end when there are none.
  std::array<int64_t, 2> Columns(int64_t sx) const {
    return {std::max<int64_t>(0, sx - reach_), std::min<int64_t>(sx + reach_, max_x_)};
  }

  // Gives the seed the pixels of row i that it can hold: those that none nearer holds, nor one as near that sorts
  // before it. Whether it took any.
  bool Hold(int i, int64_t sx, int64_t sy, const Rank& rank) {
    const int64_t base = RowDistance(pixel_aspect_, RowsApart(i, sy));
    if (base >= kFar) return false;
    const auto [begin, end] = Columns(sx);
    if (begin > end) return false;
    if (base > farthest_[size_t(i)]) return false;
    const size_t row = size_t(i) * size_t(width_);
    const int32_t farthest = farthest_[size_t(i)];
    // Columns farther than this from the seed lie farther than every pixel's nearest.
    const int64_t width = SquareRootDown(farthest - base);
    const int64_t first = std::max(begin, sx - width), last = std::min(end, sx + width);
    // Distances only fall, so the row's farthest can change only where every pixel that held it is taken, and its
    // highest holder can fall only where the pixel of that holder is.
    bool held_any = false;
    size_t held_farthest = 0;
    double highest = highest_y_[size_t(i)];
    bool highest_stale = highest_y_stale_[size_t(i)];
    // Whether the seed takes column c; where it does not, whether it takes none beyond c on the side `outward`
    // points to. Every pixel holds the nearest of the seeds offered that reach it, the first in sorted order among
    // equals, so a pixel held by a seed h no nearer to the seed's column than c is held there no farther than h
    // lies: the seed's distance exceeds h's by as much at c, or more, where h does not come nearer to it.
    const auto take = [&](int64_t c, int64_t outward) {
      const size_t pixel = row + size_t(c);
      const int64_t distance = base + (c - sx) * (c - sx);
      const int32_t held = distance_[pixel];
      if (distance < held || (distance == held && rank < HolderOf(pixel))) {
        held_any = true;
        // A pixel taken at its own distance, by a seed that sorts before its holder, leaves the farthest as it was.
        held_farthest += size_t(held == farthest && distance < held);
        const double holder_y = holder_y_[pixel];
        highest_stale |= holder_y == highest && rank.y < holder_y;
        highest = std::max(highest, rank.y);
        distance_[pixel] = int32_t(distance);
        holder_y_[pixel] = rank.y;
        holder_place_[pixel] = rank.place;
        holder_column_[pixel] = int32_t(sx);
        if (!column_tree_.empty()) SetColumnHeld(c, i);
        return true;
      }
      // A pixel that no seed holds is one that the seed cannot reach, nor any beyond it.
      return held < kFar && (int64_t(holder_column_[pixel]) - sx) * outward < 0;
    };
    for (int64_t c = std::max(first, sx); c <= last && take(c, 1); ++c) {
    }
    for (int64_t c = std::min(last, sx - 1); c >= first && take(c, -1); --c) {
    }
    size_t& as_far = as_far_[size_t(i)];
    as_far -= std::min(as_far, held_farthest);
    const bool fell = as_far == 0;
    if (fell) {
      const auto pixels = distance_.begin() + ptrdiff_t(row);
      farthest_[size_t(i)] = *std::max_element(pixels, pixels + width_);
      as_far = size_t(std::count(pixels, pixels + width_, farthest_[size_t(i)]));
    }
    const bool rose = highest != highest_y_[size_t(i)];
    highest_y_[size_t(i)] = highest;
    highest_y_stale_[size_t(i)] = highest_stale;
    if (fell || rose) SetRowHeld(i);
    return held_any;
  }

  int width_;
  int height_;
  int64_t max_x_;
  int64_t reach_;
  double half_height_;  // r * m
  double pixel_aspect_;
  int64_t claiming_;
  // How many rows apart a seed and a pixel can lie with no vertical distance between them.
  int64_t level_rows_;
  // For each pixel, row by row: the distance of the nearest kept seed (kFar while none is nearer), and where the
  // first in sorted order of those at that distance sorts. For each row, the farthest of its pixels' distances, worked
  // out again once every pixel that held it is taken, and the highest y of their holders, kept as seeds are held and
  // worked out again when asked after the holder at it gave way (-HUGE_VAL where none is held, which no seed as far as
  // kFar takes).
  std::vector<int32_t> distance_;
  std::vector<double> holder_y_;
  std::vector<uint32_t> holder_place_;
  // The column of each pixel's holder, which a seed held only by kFar or more never lies beyond the frame's.
  std::vector<int32_t> holder_column_;
  std::vector<int32_t> farthest_;
  // How many pixels of each row are as far as its farthest.
  std::vector<size_t> as_far_;
  // The farthest and highest holder of each row in the leaves of a tree from leaves_ on, rows past the last at -1, and
  // the greater of each node's two in the node.
  size_t leaves_;
  std::vector<RowHeld> farthest_tree_;
  // The rows that an offer tries.
  std::vector<int> rows_;
  // Where a seed reaches few columns: for each column, from ColumnNode(c, 1) on, the row of the greatest of what its
  // pixels leave to a seed in each range of rows of farthest_tree_, as RowOfNode reads it; and the rows that an offer
  // has noted, those whose mark is stamp_.
  std::vector<ColumnBound> column_tree_;
  std::vector<ColumnBound> column_greatest_;
  std::vector<uint32_t> mark_;
  uint32_t stamp_ = 0;
  std::vector<double> highest_y_;
  std::vector<bool> highest_y_stale_;
  // For each row, the last seed that lies below its reach and not below the reach of the row before.
  std::vector<Below> below_;
  DrawnSeed first_{};
  bool has_first_ = false;
  std::vector<DrawnSeed> kept_;
  // The last interest made: its columns from the rows top_ to bottom_, which claim in the rows of pixels from
  // from_row_ to end_row_, when kept_seen_ seeds were kept, its slots
  // from first_slot_ to last_slot_ after notes_seen_ of the notes_ of first seeds and last seeds below a reach.
  Interest interest_{};
  int64_t top_ = 0;
  int64_t bottom_ = -1;
  int from_row_ = 0;
  int end_row_ = -1;
  int first_slot_ = 0;
  int last_slot_ = -1;
  uint64_t notes_ = 0;
  uint64_t notes_seen_ = ~uint64_t{0};
  size_t kept_seen_ = ~size_t{0};
};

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

// The lanes of a screen, two vectors of four, or of eight with AVX2, or eight drawn in turn on the scalar path, and the
// lattice rows that each draws in a window: an even number, so that the rows of every lane have the same parity at
// each step.
constexpr size_t kScreenLanes = 8;
constexpr size_t kMostScreenLanes = 16;
constexpr int64_t kLaneRows = 8;
using ScreenStates = std::array<uint32_t, kMostScreenLanes>;

// How a screen draws its lanes, and how many it has.
enum class ScreenPath { kOneByOne, kSse2, kAvx2 };
constexpr size_t LanesOf(ScreenPath path) { return path == ScreenPath::kAvx2 ? kMostScreenLanes : kScreenLanes; }

// A draw that a screen passed: the seed's row, counted from its lane's first, its column and its two draws.
struct ScreenHit {
  int32_t row;
  int32_t column;
  uint32_t p;
  uint32_t q;
};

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

// The draws of a window of lattice rows that can give a seed worth an offer, whatever the row of the window, for a test
// of several lanes at once: for each column, the draws p that put x where a seed can come nearer to a pixel of the
// rows of pixels that the window's seeds reach than what the pixel holds, those that put it where it can come as near,
// together with the draws q that put y no higher than what those rows hold, and the draws q that put y where it can be
// the first seed of all, or the last below the reach of a row of pixels in which such a seed can claim. Once every
// pixel of a row holds a seed at its own place, only a seed that sorts before the holder can still take it. The
// sieve's bounds only narrow as seeds are offered (a pixel's holder gives way only to one nearer, or as near and
// sorted before it), so what the screen passes holds all that the exact tests of each row pass then, but for draws
// that could only note a last seed below the reach of a row where it claims nothing, as no seed lower than it can.
// Its tests are of the draws' ranks (Lattice::RankFlip), which rise with x and y whichever way the jitter moves them.
class DrawScreen {
 public:
  DrawScreen(const Lattice& lattice, const CommonInfo& info, const LatticeSize& size, int trying_rows)
      : lattice_(lattice), flip_(lattice.RankFlip()), max_x_(info.maxX), size_(size), trying_rows_(trying_rows) {
    // Only a seed that the layout keeps can be noted: the draws p that keep x, for each column.
    const double low = -lattice_.keep, high = std::nextafter(double(max_x_) + lattice_.keep, HUGE_VAL);
    widest_kept_ = XTests(low, high, kept_);
  }

  // Readies the screen for the lattice rows [begin, end). False where it would pass so many draws that they are
  // better tested one by one.
  bool Start(SeedSieve& sieve, int64_t begin, int64_t end) {
    const Span first = RowSpan(lattice_, begin), last = RowSpan(lattice_, end - 1);
    const int64_t top = kojx::TruncSaturate<int64_t>(first.low), bottom = kojx::TruncSaturate<int64_t>(last.high);
    // The seeds of the window claim only in the rows of pixels whose reach holds them.
    const std::array<int64_t, 5> reached = {top, bottom, sieve.FromRow(first.low), sieve.SlotOf(last.high),
                                            int64_t(sieve.KeptCount())};
    if (reached != reached_) {
      reached_ = reached;
      bounds_ = sieve.BoundsOf(top, RowsFrom(bottom, 1), reached[2], reached[3]);
    }
    // A seed that comes only as near to a pixel as what it holds must sort before its holder: y at or below the
    // highest holder's, at the window's first row, where a draw reaches it latest. Where no draw of the window can,
    // only the columns where a seed comes nearer pass; where every draw can, or where the test of y would spare few
    // offers for what it costs each draw, so do those where it comes as near.
    const auto x_tests = [&](int64_t beyond, XTestSet& set) {
      if (beyond == set.beyond) return;
      set.beyond = beyond;
      const double left = beyond >= 0 ? -double(beyond + 1) : HUGE_VAL;
      const double right = beyond >= 0 ? double(max_x_) + double(beyond + 1) : -HUGE_VAL;
      // left < x < right: x reaches the next value after left, and not right.
      set.widest = XTests(std::nextafter(left, HUGE_VAL), right, set.tests);
    };
    x_tests(bounds_.as_near, as_near_);
    nearer_only_ = false;
    by_rank_ = false;
    uint64_t by_rank = 0;
    if (bounds_.nearer != bounds_.as_near) {
      const DrawRange as_near_y = DrawRange::Of(0, FirstReaching(begin, std::nextafter(bounds_.highest_y, HUGE_VAL)));
      x_tests(bounds_.nearer, nearer_columns_);
      const double as_near_passed = double(as_near_.widest), nearer_passed = double(nearer_columns_.widest);
      const double ranked_passed = nearer_passed + as_near_passed * (double(as_near_y.size) / (kLastDraw + 1));
      by_rank_ = as_near_y.size > 0 && as_near_y.size <= uint32_t(kLastDraw) &&
                 as_near_passed - ranked_passed > (kLastDraw + 1) / kRankedSaving;
      nearer_only_ = as_near_y.size == 0 || by_rank_;
      if (by_rank_) {
        as_near_y_ = Test::Of(as_near_y);
        by_rank = std::min(as_near_y.size, as_near_.widest);
      }
    }
    const uint64_t widest = Near().widest;
    if (widest + by_rank > kMostDraws) return false;
    // y at or below the first seed's, at the window's first row, where a draw reaches it latest.
    const DrawRange first_seed = DrawRange::Of(0, FirstReaching(begin, std::nextafter(sieve.FirstY(), HUGE_VAL)));
    uint64_t by_y = first_seed.size;
    // What passes by x, and by y among the draws that keep x.
    const auto passed = [&] { return widest + by_rank + std::min<uint64_t>(by_y, widest_kept_); };
    if (passed() > kMostDraws) return false;
    first_seed_ = Test::Of(first_seed);
    by_y_ = first_seed.size > 0;
    // For each slot of the window's rows: y from what a seed must reach to take the place of the last below the
    // reach, at the window's last row, to the top of the slot, at its first. No seed of the window lies below the
    // slot of its lowest y.
    const int first_slot = sieve.SlotOf(first.low), window_slot = sieve.SlotOf(last.high);
    const int last_slot = std::min(window_slot, trying_rows_ - 1);
    below_count_ = 0;
    for (int slot = first_slot; slot <= last_slot; ++slot) {
      const double low = std::max(slot > 0 ? sieve.Split(slot - 1) : -HUGE_VAL, sieve.Held(slot));
      const double high = slot < window_slot ? sieve.Split(slot) : HUGE_VAL;
      if (!(low < high)) continue;
      const DrawRange below = DrawRange::Of(FirstReaching(end - 1, low), FirstReaching(begin, high));
      if (below.size == 0) continue;
      by_y += below.size;
      if (passed() > kMostDraws || below_count_ == kScreenSlots) return false;
      below_[size_t(below_count_++)] = Test::Of(below);
      by_y_ = true;
    }
    return true;
  }

  // Draws the seeds of the one lattice row `row` from `state`, column after column, and notes in order the draws that
  // pass, for a screen readied for that row alone; `state` ends at the row's last draw. A part with fewer rows than a
  // window of lanes draws its rows so, where its rows hold many columns.
  void DrawRow(int64_t row, uint32_t& state, std::vector<ScreenHit>& hits) const {
    const auto by = [&]<bool kByY, bool kByRank> {
      const auto parity = size_t(row % 2);
      const std::vector<Test>& near = Near().tests[parity];
      const std::vector<Test>& kept = kept_[parity];
      const std::vector<Test>& as_near = as_near_.tests[parity];
      uint32_t at = state;
      for (size_t column = 0; column < near.size(); ++column) {
        const uint32_t p_state = kojx::Xorshift32Step(at);
        at = kojx::Xorshift32Step(p_state);
        const uint32_t p = (p_state >> 1) ^ flip_, q = (at >> 1) ^ flip_;
        bool worth = near[column].range.Holds(p);
        if constexpr (kByY) {
          bool by_y = first_seed_.range.Holds(q);
          for (int slot = 0; slot < below_count_; ++slot) by_y |= below_[size_t(slot)].range.Holds(q);
          worth |= by_y & kept[column].range.Holds(p);
        }
        if constexpr (kByRank) worth |= as_near_y_.range.Holds(q) & as_near[column].range.Holds(p);
        if (worth) [[unlikely]]
          hits.push_back({0, int32_t(column), p ^ flip_, q ^ flip_});
      }
      state = at;
    };
    if (by_y_) {
      by_rank_ ? by.template operator()<true, true>() : by.template operator()<true, false>();
    } else {
      by_rank_ ? by.template operator()<false, true>() : by.template operator()<false, false>();
    }
  }

  // Draws the seeds of the lattice rows from `begin`, kLaneRows in each of LanesOf(path) lanes, the lanes one after
  // the other: each lane's generator starts at its first draw and ends at its last. Notes the draws that pass, each
  // lane's in order.
  void Draw(ScreenPath path, int64_t begin, ScreenStates& states,
            std::array<std::vector<ScreenHit>, kMostScreenLanes>& hits) const {
    const auto by = [&]<bool kByY, bool kByRank> {
      if (path == ScreenPath::kAvx2) {
        DrawLanesAvx2<kByY, kByRank>(begin, states, hits);
      } else if (path == ScreenPath::kSse2) {
        DrawVectors<Sse2Lanes, kByY, kByRank>(begin, states, hits);
      } else {
        DrawLanesOneByOne<kByY, kByRank>(begin, states, hits);
      }
    };
    if (by_y_) {
      by_rank_ ? by.template operator()<true, true>() : by.template operator()<true, false>();
    } else {
      by_rank_ ? by.template operator()<false, true>() : by.template operator()<false, false>();
    }
  }

 private:
  // A range, and as two vectors: its first draw, and its size with the sign bit flipped, for a signed comparison.
  struct Test {
    __m128i begin;
    __m128i size;
    DrawRange range;
    static Test Of(DrawRange range) {
      return {_mm_set1_epi32(int32_t(range.begin)), _mm_set1_epi32(int32_t(range.size ^ 0x80000000u)), range};
    }
    // Whether draw - begin < size, as whole numbers without sign.
    __m128i Holds(__m128i draws) const {
      return _mm_cmplt_epi32(_mm_xor_si128(_mm_sub_epi32(draws, begin), _mm_set1_epi32(INT32_MIN)), size);
    }
  };

  // The lanes without vectors of our own: each step is a loop over every lane, without a branch, on a copy of the
  // states, which the compiler takes four lanes at a time. It would unroll the loops of eight lanes and then draw each
  // lane on its own, in twice the time, so they stay loops.
  template <bool kByY, bool kByRank>
  void DrawLanesOneByOne(int64_t begin, ScreenStates& states,
                         std::array<std::vector<ScreenHit>, kMostScreenLanes>& hits) const {
    using Lanes = std::array<uint32_t, kScreenLanes>;
    const auto holds = [](const Test& test, const Lanes& draws, Lanes& passed) {
#pragma GCC unroll 1
      for (size_t lane = 0; lane < kScreenLanes; ++lane) passed[lane] |= uint32_t(test.range.Holds(draws[lane]));
    };
    Lanes state;
    std::copy_n(states.begin(), kScreenLanes, state.begin());
    for (int64_t row = 0; row < kLaneRows; ++row) {
      const std::vector<Test>& near = Near().tests[size_t((begin + row) % 2)];
      const std::vector<Test>& kept = kept_[size_t((begin + row) % 2)];
      const std::vector<Test>& as_near = as_near_.tests[size_t((begin + row) % 2)];
      for (size_t column = 0; column < near.size(); ++column) {
        Lanes p, q, worth = {};
#pragma GCC unroll 1
        for (size_t lane = 0; lane < kScreenLanes; ++lane) {
          const uint32_t p_state = kojx::Xorshift32Step(state[lane]);
          state[lane] = kojx::Xorshift32Step(p_state);
          p[lane] = (p_state >> 1) ^ flip_;
          q[lane] = (state[lane] >> 1) ^ flip_;
        }
        holds(near[column], p, worth);
        if constexpr (kByY) {
          Lanes by_y = {}, keeps_x = {};
          holds(first_seed_, q, by_y);
          for (int slot = 0; slot < below_count_; ++slot) holds(below_[size_t(slot)], q, by_y);
          holds(kept[column], p, keeps_x);
          for (size_t lane = 0; lane < kScreenLanes; ++lane) worth[lane] |= by_y[lane] & keeps_x[lane];
        }
        if constexpr (kByRank) {
          Lanes lower = {}, as_near_x = {};
          holds(as_near_y_, q, lower);
          holds(as_near[column], p, as_near_x);
          for (size_t lane = 0; lane < kScreenLanes; ++lane) worth[lane] |= lower[lane] & as_near_x[lane];
        }
        uint32_t any = 0;
        for (const uint32_t lane : worth) any |= lane;
        if (any == 0) [[likely]]
          continue;
        for (size_t lane = 0; lane < kScreenLanes; ++lane) {
          if (worth[lane] != 0) {
            hits[lane].push_back({int32_t(row), int32_t(column), p[lane] ^ flip_, q[lane] ^ flip_});
          }
        }
      }
    }
    std::copy_n(state.begin(), kScreenLanes, states.begin());
  }

  // The lanes of a screen as two vectors, of four lanes each or, with AVX2, eight. Each operation works in place, so
  // that no vector of AVX2 passes through the shared loop below by value.
  struct Sse2Lanes {
    using Vector = __m128i;
    static constexpr size_t kWidth = 4;
    static void Load(Vector& lanes, const uint32_t* from) { lanes = kojx::sse2::Load(from); }
    static void Store(uint32_t* to, const Vector& lanes) { kojx::sse2::Store(to, lanes); }
    // What the generator does in a step.
    static void Step(Vector& state) {
      state = _mm_xor_si128(state, _mm_slli_epi32(state, 13));
      state = _mm_xor_si128(state, _mm_srli_epi32(state, 17));
      state = _mm_xor_si128(state, _mm_slli_epi32(state, 5));
    }
    // The ranks of the draws that the states give.
    static void Draws(const Vector& state, const Vector& flip, Vector& draws) {
      draws = _mm_xor_si128(_mm_srli_epi32(state, 1), flip);
    }
    static void Splat(uint32_t word, Vector& lanes) { lanes = _mm_set1_epi32(int32_t(word)); }
    // `passed` with the lanes whose draws the test holds added, or, with kNarrow, with only those kept.
    template <bool kNarrow = false>
    static void Pass(const Test& test, const Vector& draws, Vector& passed) {
      const Vector holds = test.Holds(draws);
      passed = kNarrow ? _mm_and_si128(passed, holds) : _mm_or_si128(passed, holds);
    }
    static void Add(const Vector& lanes, Vector& into) { into = _mm_or_si128(into, lanes); }
    static int Mask(const Vector& lanes) { return _mm_movemask_ps(_mm_castsi128_ps(lanes)); }
    static void Leave() {}
  };
  struct Avx2Lanes {
    using Vector = __m256i;
    static constexpr size_t kWidth = 8;
    JX_AVX2 static void Load(Vector& lanes, const uint32_t* from) { lanes = kojx::avx2::Load(from); }
    JX_AVX2 static void Store(uint32_t* to, const Vector& lanes) { kojx::avx2::Store(to, lanes); }
    JX_AVX2 static void Step(Vector& state) {
      state = _mm256_xor_si256(state, _mm256_slli_epi32(state, 13));
      state = _mm256_xor_si256(state, _mm256_srli_epi32(state, 17));
      state = _mm256_xor_si256(state, _mm256_slli_epi32(state, 5));
    }
    JX_AVX2 static void Draws(const Vector& state, const Vector& flip, Vector& draws) {
      draws = _mm256_xor_si256(_mm256_srli_epi32(state, 1), flip);
    }
    JX_AVX2 static void Splat(uint32_t word, Vector& lanes) { lanes = _mm256_set1_epi32(int32_t(word)); }
    template <bool kNarrow = false>
    JX_AVX2 static void Pass(const Test& test, const Vector& draws, Vector& passed) {
      const __m256i shifted = _mm256_sub_epi32(draws, _mm256_broadcastsi128_si256(test.begin));
      const __m256i holds = _mm256_cmpgt_epi32(_mm256_broadcastsi128_si256(test.size),
                                               _mm256_xor_si256(shifted, _mm256_set1_epi32(INT32_MIN)));
      passed = kNarrow ? _mm256_and_si256(passed, holds) : _mm256_or_si256(passed, holds);
    }
    JX_AVX2 static void Add(const Vector& lanes, Vector& into) { into = _mm256_or_si256(into, lanes); }
    JX_AVX2 static int Mask(const Vector& lanes) { return _mm256_movemask_ps(_mm256_castsi256_ps(lanes)); }
    JX_AVX2 static void Leave() { kojx::avx2::LeaveAvx(); }
  };

  // The lanes two vectors at a time, low and high, as `Lanes` makes them.
  template <class Lanes, bool kByY, bool kByRank>
  [[gnu::always_inline]] void DrawVectors(int64_t begin, ScreenStates& states,
                                          std::array<std::vector<ScreenHit>, kMostScreenLanes>& hits) const {
    static_assert(kLaneRows % 2 == 0 && 2 * Sse2Lanes::kWidth == kScreenLanes &&
                  2 * Avx2Lanes::kWidth == kMostScreenLanes);
    using Vector = typename Lanes::Vector;
    constexpr size_t kWidth = Lanes::kWidth;
    Vector low, high, flip;
    Lanes::Splat(flip_, flip);
    Lanes::Load(low, states.data());
    Lanes::Load(high, states.data() + kWidth);
    for (int64_t row = 0; row < kLaneRows; ++row) {
      const std::vector<Test>& near = Near().tests[size_t((begin + row) % 2)];
      const std::vector<Test>& kept = kept_[size_t((begin + row) % 2)];
      const std::vector<Test>& as_near = as_near_.tests[size_t((begin + row) % 2)];
      for (size_t column = 0; column < near.size(); ++column) {
        Vector p_low = low, p_high = high;
        Lanes::Step(p_low);
        Lanes::Step(p_high);
        low = p_low;
        high = p_high;
        Lanes::Step(low);
        Lanes::Step(high);
        Vector x_low, x_high, worth_low = Vector{}, worth_high = Vector{};
        Lanes::Draws(p_low, flip, x_low);
        Lanes::Draws(p_high, flip, x_high);
        Lanes::Pass(near[column], x_low, worth_low);
        Lanes::Pass(near[column], x_high, worth_high);
        if constexpr (kByY) {
          Vector q_low, q_high, y_low = Vector{}, y_high = Vector{};
          Lanes::Draws(low, flip, q_low);
          Lanes::Draws(high, flip, q_high);
          Lanes::Pass(first_seed_, q_low, y_low);
          Lanes::Pass(first_seed_, q_high, y_high);
          for (int slot = 0; slot < below_count_; ++slot) {
            Lanes::Pass(below_[size_t(slot)], q_low, y_low);
            Lanes::Pass(below_[size_t(slot)], q_high, y_high);
          }
          Lanes::template Pass<true>(kept[column], x_low, y_low);
          Lanes::template Pass<true>(kept[column], x_high, y_high);
          Lanes::Add(y_low, worth_low);
          Lanes::Add(y_high, worth_high);
        }
        if constexpr (kByRank) {
          Vector q_low, q_high, lower_low = Vector{}, lower_high = Vector{};
          Lanes::Draws(low, flip, q_low);
          Lanes::Draws(high, flip, q_high);
          Lanes::Pass(as_near_y_, q_low, lower_low);
          Lanes::Pass(as_near_y_, q_high, lower_high);
          Lanes::template Pass<true>(as_near[column], x_low, lower_low);
          Lanes::template Pass<true>(as_near[column], x_high, lower_high);
          Lanes::Add(lower_low, worth_low);
          Lanes::Add(lower_high, worth_high);
        }
        const int lanes = Lanes::Mask(worth_low) | Lanes::Mask(worth_high) << kWidth;
        if (lanes == 0) [[likely]]
          continue;
        ScreenStates p, q;
        Lanes::Store(p.data(), p_low);
        Lanes::Store(p.data() + kWidth, p_high);
        Lanes::Store(q.data(), low);
        Lanes::Store(q.data() + kWidth, high);
        NoteHits(lanes, 2 * kWidth, p, q, row, column, hits);
      }
    }
    Lanes::Store(states.data(), low);
    Lanes::Store(states.data() + kWidth, high);
    Lanes::Leave();
  }
  template <bool kByY, bool kByRank>
  JX_AVX2 void DrawLanesAvx2(int64_t begin, ScreenStates& states,
                             std::array<std::vector<ScreenHit>, kMostScreenLanes>& hits) const {
    DrawVectors<Avx2Lanes, kByY, kByRank>(begin, states, hits);
  }

  // Notes a hit at (row, column) for each of the first `count` lanes whose bit `lanes` sets, with the draws that the
  // states before the seed's x draw and after its y draw give.
  static void NoteHits(int lanes, size_t count, const ScreenStates& p, const ScreenStates& q, int64_t row,
                       size_t column, std::array<std::vector<ScreenHit>, kMostScreenLanes>& hits) {
    for (size_t lane = 0; lane < count; ++lane) {
      if ((lanes >> lane & 1) != 0) hits[lane].push_back({int32_t(row), int32_t(column), p[lane] >> 1, q[lane] >> 1});
    }
  }

  int64_t FirstReaching(int64_t row, double target) const { return FirstDrawPuttingY(lattice_, row, target); }

  // The tests of the draws p that put x from `low` on and below `high`, for each column of either parity; the most
  // draws that one passes.
  uint32_t XTests(double low, double high, std::array<std::vector<Test>, 2>& tests) const {
    uint32_t widest = 0;
    for (const int64_t parity : {0, 1}) {
      std::vector<Test>& of_parity = tests[size_t(parity)];
      of_parity.resize(size_t(size_.columns[size_t(parity)]));
      for (size_t column = 0; column < of_parity.size(); ++column) {
        const DrawRange range = DrawsPuttingX(lattice_, parity, int64_t(column), low, high);
        widest = std::max(widest, range.size);
        of_parity[column] = Test::Of(range);
      }
    }
    return widest;
  }

  // Where a window's draws would pass more often than this, of 2^31, by x or by y, they are tested one by one.
  static constexpr uint64_t kMostDraws = uint64_t{1} << 28;

  const Lattice lattice_;
  const uint32_t flip_;
  const int64_t max_x_;
  const LatticeSize size_;
  const int trying_rows_;
  // The rows of pixels that the last window's seeds reach, the seeds kept when it began, and how far beyond the frame
  // they can lie; the columns that this lets through.
  std::array<int64_t, 5> reached_ = {0, -1, 0, 0, -1};
  SeedSieve::Bounds bounds_ = {-1, -1, -HUGE_VAL};
  // The tests of x for the columns where a seed can come nearer to a pixel than what it holds, and for those where it
  // can come as near; those whose seeds pass by x alone, and whether the columns where a seed comes only as near pass
  // where y passes as_near_y_ too.
  struct XTestSet {
    int64_t beyond = std::numeric_limits<int64_t>::min();
    uint32_t widest = 0;
    std::array<std::vector<Test>, 2> tests;
  };
  XTestSet nearer_columns_;
  XTestSet as_near_;
  bool nearer_only_ = false;
  bool by_rank_ = false;
  const XTestSet& Near() const { return nearer_only_ ? nearer_columns_ : as_near_; }
  Test as_near_y_{};
  // A test of y is made where it spares more than this share of a window's draws an offer.
  static constexpr double kRankedSaving = 512;
  uint32_t widest_kept_ = 0;
  std::array<std::vector<Test>, 2> kept_;
  Test first_seed_{};
  // At most kScreenSlots slots, each tested on its own: together they would pass every draw between them.
  static constexpr int kScreenSlots = 8;
  std::array<Test, kScreenSlots> below_{};
  int below_count_ = 0;
  bool by_y_ = false;
};

// The lattice rows that a part draws first, a window of kFirstRows of them for each row of pixels: in the middle of
// where a seed lies in that row of pixels and within its reach, so that it claims there with no distance of rows, and
// the highest of the part below the row's reach, where its last seed below the reach lies. Drawn in order alone, a
// lattice of many rows to each row of pixels reaches a row's own seeds only after those of the rows before, which were
// then nearer than anything that the row held, however far away, and passed every bound, and each window of rows below
// a reach passed all its draws that lay higher than every seed before it; drawn first, these give every row near seeds
// and its last seed below nearly at once, and the draws in order are held to them from the start. A seed that they
// offer is offered again in order, which changes nothing. Where they would be more than a sixteenth of the part, the
// windows are halved until they are not, since a few rows of seeds already give a row near ones; none where windows
// of one row would be more still.
constexpr int64_t kFirstRows = 32;

// Runs of rows in an order that spreads them over the lattice, each step halving the gaps between those taken: the
// runs whose index, its bits reversed, comes first. Taken from the bottom up, runs for rows of pixels far above the
// seeds' reach still gave every row that they reached seeds nearer than what it held, seeds each of whose rows of
// pixels nearer to it then took all its pixels again, for each row drawn; spread out, a row's nearest rows of seeds
// close in on it in a few steps.
std::vector<LatticeRows> SpreadOut(const std::vector<LatticeRows>& runs) {
  int bits = 0;
  while ((size_t{1} << bits) < runs.size()) ++bits;
  std::vector<LatticeRows> spread;
  spread.reserve(runs.size());
  for (size_t k = 0; k < (size_t{1} << bits); ++k) {
    size_t reversed = 0;
    for (int bit = 0; bit < bits; ++bit) reversed |= (k >> bit & 1) << (bits - 1 - bit);
    if (reversed < runs.size()) spread.push_back(runs[reversed]);
  }
  return spread;
}
std::vector<LatticeRows> FirstWindows(const Lattice& lattice, const CommonInfo& info, const LatticeSize& size,
                                      const SeedSieve& sieve, const std::vector<LatticeRows>& part, int64_t window) {
  int64_t part_rows = 0;
  for (const LatticeRows& rows : part) part_rows += rows.end - rows.begin;
  const auto first_where = [&](const auto& holds) { return FirstReached(0, size.rows, holds); };
  // A seed at y from i to i + band lies in row i of pixels, and within its reach.
  const double band = std::min(sieve.HalfHeight(), 1.0);
  // The windows of `width` rows for every row of pixels, joined where they meet, and how many rows they hold.
  const auto gather = [&](int64_t width, std::vector<LatticeRows>& first) {
    std::vector<LatticeRows> windows;
    for (int i = 0; i < info.height; ++i) {
      const double middle = i + band / 2;
      const int64_t begin = first_where([&](int64_t row) { return lattice.RowY(row) >= middle; }) - width / 2;
      for (const LatticeRows& rows : part) {
        const int64_t from = std::max(begin, rows.begin), to = std::min(begin + width, rows.end);
        if (from < to) windows.push_back({from, to});
      }
      const int64_t above = first_where([&](int64_t row) { return RowSpan(lattice, row).low >= sieve.Split(i); });
      for (auto rows = part.rbegin(); rows != part.rend(); ++rows) {
        if (rows->begin >= above) continue;
        const int64_t to = std::min(rows->end, above);
        windows.push_back({std::max(rows->begin, to - width), to});
        break;
      }
    }
    std::sort(windows.begin(), windows.end(),
              [](const LatticeRows& a, const LatticeRows& b) { return a.begin < b.begin; });
    first.clear();
    int64_t first_rows = 0;
    for (const LatticeRows& rows : windows) {
      if (!first.empty() && rows.begin <= first.back().end) {
        first_rows += std::max<int64_t>(0, rows.end - first.back().end);
        first.back().end = std::max(first.back().end, rows.end);
      } else {
        first.push_back(rows);
        first_rows += rows.end - rows.begin;
      }
    }
    return first_rows;
  };
  std::vector<LatticeRows> first;
  for (int64_t width = window; width >= 1; width /= 2) {
    if (16 * gather(width, first) <= part_rows) return SpreadOut(first);
  }
  return {};
}

// Rows of more lattice points than this many times the frame's width and the rows that the sieve keeps together, which
// a part draws one by one where it has too few rows for a window of lanes, are screened a row at a time: readying the
// screen for a row costs about what the sieve's rows and the frame's columns do. Where every row of pixels draws
// alike the sieve keeps one row, and 43 x 8,000 at a pixel aspect of 1.1e-5 and size 0.0042, whose lattice rows of
// 119,000 points fell short of 16 times the frame's 8,043 rows and columns, offered every seed of them one by one.
// Offered one by one at a pixel aspect far below 1, nearly every seed of such a lattice reached the sieve, since each
// lies within reach of every row's pixels and as near to them as their holders, and only the screen's test of y tells
// apart the few that sort before a holder (43 x 615 at a pixel aspect of 1.45e-4 offered 57 million seeds of 59
// million).
constexpr double kScreenedRowColumns = 16;

// Draws the seeds of the lattice rows of `part` into its sieve, the generator moved on to each run of rows. Given the
// leap over a lane's draws, windows of rows are drawn on several lanes at once, as `path` says, and only the draws that
// their screen passes are tested further; `trying_rows` rows of pixels from the first can have their last seed below
// the reach claim.
void SiftPart(const Lattice& lattice, const CommonInfo& info, const LatticeSize& size, uint32_t seed,
              const std::vector<LatticeRows>& part, SeedSieve& sieve, const kojx::Xorshift32Leap* lane_leap,
              ScreenPath path, int trying_rows) {
  // The layout's arithmetic, with what it reads held here rather than read again after every offer.
  const Lattice here = lattice;
  DrawInterest draws(here);
  // A row's tests are made where its first draw reaches them: nothing that they read changes before.
  int64_t started = -1;
  const SeedSieve::Interest* interest = nullptr;
  // Without jitter every seed of a lattice row lies at its lattice point, at the row's y. One whose column of pixels is
  // that of a seed of its row offered before it, from a column to its left, sorts after that seed and has its
  // distances and its colour, so that it takes no pixel from it nor from any seed that it would take one from, and a
  // row of pixels that tries it in its place as the last seed below its reach draws the same: the cells are those
  // without it. At a pixel aspect far below 1 a lattice row holds thousands of seeds to each column of pixels, all
  // within the reach of every row of pixels and as near to its pixels as their holders, which no screen tells apart.
  struct Offered {
    int64_t row = -1, column = 0, pixel_column = 0;
  } last;
  const auto offer = [&](int64_t row, int64_t column, uint32_t p, uint32_t q) {
    if (row != started) {
      const Span span = RowSpan(here, row);
      interest = &sieve.RowInterest(span.low, span.high);
      draws.Start(row, size.columns[row % 2], *interest);
      started = row;
    }
    if (!draws.Worth(row, column, p, q)) return;
    const Seed drawn{here.SeedX(here.ColumnX(row, column), p), here.SeedY(here.RowY(row), q)};
    if (here.KeepsX(drawn.x, info) && here.KeepsY(drawn.y, info) && interest->Worth(drawn)) {
      const int64_t pixel_column = kojx::TruncSaturate<int64_t>(drawn.x);
      if (here.jitter == 0 && row == last.row && column > last.column && pixel_column == last.pixel_column) return;
      sieve.Offer(drawn, size.Draws(0, row) / 2 + uint64_t(column), interest->MayHold(drawn));
      last = {row, column, pixel_column};
    }
  };
  DrawScreen screen(here, info, size, trying_rows);
  std::array<std::vector<ScreenHit>, kMostScreenLanes> hits;
  std::vector<ScreenHit> row_hits;
  const size_t lanes = LanesOf(path);
  const int64_t window = int64_t(lanes) * kLaneRows;
  const auto state_at = [&](int64_t row) {
    CXNRandom<double> random;
    random.SetXorshift32Seed(seed);
    random.Discard(size.Draws(0, row));
    return random.GetXorshift32Seed();
  };
  const auto draw = [&](const std::vector<LatticeRows>& runs) {
    for (const LatticeRows& rows : runs) {
      uint32_t state = state_at(rows.begin);
      for (int64_t row = rows.begin; row < rows.end;) {
        if (lane_leap && rows.end - row >= window && screen.Start(sieve, row, row + window)) {
          ScreenStates states;
          states[0] = state;
          for (size_t lane = 1; lane < lanes; ++lane) states[lane] = (*lane_leap)(states[lane - 1]);
          for (std::vector<ScreenHit>& lane : hits) lane.clear();
          screen.Draw(path, row, states, hits);
          for (size_t lane = 0; lane < lanes; ++lane) {
            for (const ScreenHit& hit : hits[lane])
              offer(row + int64_t(lane) * kLaneRows + hit.row, hit.column, hit.p, hit.q);
          }
          state = states[lanes - 1];
          row += window;
          continue;
        }
        for (const int64_t end = std::min(rows.end, row + window); row < end; ++row) {
          if (lane_leap && double(size.columns[row % 2]) >= kScreenedRowColumns * (info.width + sieve.Rows()) &&
              screen.Start(sieve, row, row + 1)) {
            row_hits.clear();
            screen.DrawRow(row, state, row_hits);
            for (const ScreenHit& hit : row_hits) offer(row, hit.column, hit.p, hit.q);
            continue;
          }
          for (int64_t column = 0; column < size.columns[row % 2]; ++column) {
            state = kojx::Xorshift32Step(state);
            const uint32_t p = state >> 1;
            state = kojx::Xorshift32Step(state);
            offer(row, column, p, state >> 1);
          }
        }
      }
    }
  };
  draw(FirstWindows(here, info, size, sieve, part, kFirstRows));
  // Then the part itself, in blocks of a few windows spread out as the first windows are: where it has no first
  // windows, drawn from the bottom up it gave each row of pixels the seeds of each nearer row below it in turn, each
  // taking all its pixels again (an anti-aliased 1080p frame at a pixel aspect of 50, size 0.5 and a randomness of
  // 10^5 took 4.2 billion pixels for 8.3 million, and 82 s).
  const int64_t block = 4 * window;
  std::vector<LatticeRows> blocks;
  for (const LatticeRows& rows : part) {
    for (int64_t begin = rows.begin; begin < rows.end; begin += block) {
      blocks.push_back({begin, std::min(rows.end, begin + block)});
    }
  }
  draw(SpreadOut(blocks));
}

// How many rows of pixels, from the first, have a last seed below their reach that can claim in them. A row of pixels
// tries that seed, which the sieve must keep; elsewhere it lies in rows of the lattice too far above the row to claim
// in it, whatever its draws, as does any seed lower still that the row tries in its place.
int RowsClaimedFromBelow(const CommonInfo& info, int64_t reach, double aspect, int64_t claiming) {
  int rows = 0;
  for (int i = 0; i < info.height; ++i) {
    // The lowest row of pixels that the seed can lie in, and so the lowest y: seeds at y < 0 lie in row 0 above -1.
    const int64_t lowest = int64_t(i) - claiming;
    const double lowest_y = claiming == kEveryRow ? -HUGE_VAL : lowest >= 1 ? double(lowest) : double(lowest) - 1;
    // The bound as the row pass computes it; one that is not a number keeps the row.
    if (!(i - double(reach) * aspect <= lowest_y)) rows = i + 1;
  }
  return rows;
}

// Parts of the wanted rows with about as many seeds each, as many as the seeds to draw are worth, and no more than
// the sieves' memory allows.
std::vector<std::vector<LatticeRows>> SplitRows(const std::vector<LatticeRows>& wanted, const LatticeSize& size,
                                                const CommonInfo& info) {
  uint64_t draws = 0;
  int64_t rows = 0;
  for (const LatticeRows& run : wanted) draws += size.Draws(run.begin, run.end), rows += run.end - run.begin;
  const double pixels = double(info.width) * info.height;
  const int64_t count = std::clamp<int64_t>(int64_t(double(draws / 2) / (64 * pixels + 1048576)), 1, 32);
  const int64_t rows_per_part = std::max<int64_t>(1, (rows + count - 1) / count);
  std::vector<std::vector<LatticeRows>> parts(1);
  int64_t in_part = 0;
  for (LatticeRows run : wanted) {
    while (run.begin < run.end) {
      if (in_part == rows_per_part) parts.emplace_back(), in_part = 0;
      const int64_t end = std::min(run.end, run.begin + (rows_per_part - in_part));
      parts.back().push_back({run.begin, end});
      in_part += end - run.begin;
      run.begin = end;
    }
  }
  return parts;
}

// Which seeds of a lattice drawn whole can claim a pixel. A seed claims in a row of pixels only within ClaimingRows of
// it, and only the columns within its reach and within 32767 of it, since a square of 32768 reaches kFar; the others
// change no cell. They can be left out where a row's vertical reach is more than ClaimingRows and three rows besides,
// room for a seed's row, its y towards zero, and for the rounding of the reach's ends: the seeds below the reach,
// among them the last such seed that the row tries, and those at or above it, among them the first seed of all where
// it is tried alone, then lie too far from the row to claim in it, so a row that tries another such seed in place of
// one left out draws the same. Elsewhere every seed is kept.
class Claimants {
 public:
  Claimants(const CommonInfo& info, int64_t reach, double aspect, double pixel_aspect)
      : max_x_(info.maxX),
        max_y_(info.maxY),
        claiming_(ClaimingRows(pixel_aspect)),
        columns_(std::min<int64_t>(reach, 32767)),
        all_(claiming_ == kEveryRow || !(double(reach) * aspect > double(claiming_) + 3)) {}

  bool MayClaim(double x, double y) const {
    if (all_) return true;
    const int64_t sx = kojx::TruncSaturate<int64_t>(x), sy = kojx::TruncSaturate<int64_t>(y);
    return sx >= -columns_ && sx <= max_x_ + columns_ && sy >= -claiming_ && sy <= max_y_ + claiming_;
  }

 private:
  int64_t max_x_;
  int64_t max_y_;
  int64_t claiming_;
  int64_t columns_;
  bool all_;
};

// The seeds of the wanted rows of a lattice drawn whole that can claim a pixel, sorted by y, those of equal y in the
// order of the layout. Allocates only where `seeds` has too little room.
void DrawWhole(const Lattice& lattice, const CommonInfo& info, uint32_t seed, const LatticeSize& size,
               const std::vector<LatticeRows>& wanted, const Claimants& claimants, std::vector<Seed>& seeds) {
  seeds.clear();
  CXNRandom<double> random;
  random.SetXorshift32Seed(seed);
  int64_t drawn = 0;
  for (const LatticeRows& rows : wanted) {
    random.Discard(size.Draws(drawn, rows.begin));
    for (int64_t row = rows.begin; row < rows.end; ++row) {
      const double y0 = lattice.RowY(row);
      for (int64_t column = 0; column < size.columns[row % 2]; ++column) {
        const double p = random.GetBits31(), q = random.GetBits31();
        const double x = lattice.SeedX(lattice.ColumnX(row, column), p), y = lattice.SeedY(y0, q);
        if (lattice.KeepsX(x, info) && lattice.KeepsY(y, info) && claimants.MayClaim(x, y)) seeds.push_back({x, y});
      }
    }
    drawn = rows.end;
  }
  // Its buffer is taken without throwing, and it sorts in place where it cannot be.
  std::stable_sort(seeds.begin(), seeds.end(), CompareForQSort);
}

// Whether every row of pixels draws the same cells: each tries every seed of the lattice, all of them lying within its
// vertical reach, and measures each alike, none lying far enough from any row for a vertical distance above 0. The
// seeds that one row keeps then draw them all. The seeds lie from the lowest draw of the first lattice row to the
// highest of the last, and the reach's ends and the vertical distance are bounded as the rows work them out.
bool RowsAlike(const Lattice& lattice, const CommonInfo& info, const LatticeSize& size, int64_t reach,
               double pixel_aspect) {
  if (size.rows < 1 || reach < 0) return false;
  const double lowest = RowSpan(lattice, 0).low, highest = RowSpan(lattice, size.rows - 1).high;
  constexpr double kFarRow = 4503599627370496.0;  // 2^52, where rows are still whole numbers apart
  if (!(lowest >= -kFarRow && highest <= kFarRow)) return false;
  const double half_height = double(reach) * lattice.aspect;
  if (!(info.maxY - half_height <= lowest && 0 + half_height > highest)) return false;
  const auto low = kojx::TruncSaturate<int64_t>(lowest), high = kojx::TruncSaturate<int64_t>(highest);
  const int64_t farthest =
      std::max({std::abs(low), std::abs(high), std::abs(info.maxY - low), std::abs(info.maxY - high)});
  return RowDistance(pixel_aspect, farthest) == 0;
}

// The staggered lattice with its jitter: two draws for every point, kept or not. The draws of rows that are not
// wanted are skipped. A lattice far larger than the frame is sifted as it is drawn, in parts on several threads,
// each from its place in the random sequence. The seeds come sorted by y, those of equal y in the order of the layout.
bool LayOutSeeds(const Lattice& lattice, const CommonInfo& info, uint32_t seed, int64_t reach, double pixel_aspect,
                 std::vector<Seed>& seeds) {
  const LatticeSize size = SizeOf(lattice, info);
  try {
    const std::vector<LatticeRows> wanted = WantedRows(lattice, info, size, reach, pixel_aspect, 0, info.height);
    if (Sifted(wanted, size, info, reach, lattice.aspect)) {
      const std::vector<std::vector<LatticeRows>> parts = SplitRows(wanted, size, info);
      const int64_t claiming = ClaimingRows(pixel_aspect);
      // Where every row draws alike, the sieves keep what the first row wants: at a pixel aspect far below 1 on a few
      // hundred rows, every seed that took a column of pixels took it in every row (43 x 615 at 1.45e-4 and size
      // 0.0042, 59 million seeds, each part's first lattice row taking each column some 17 times).
      CommonInfo sifted = info;
      if (RowsAlike(lattice, info, size, reach, pixel_aspect)) sifted.height = 1, sifted.maxY = 0;
      const int trying_rows = RowsClaimedFromBelow(sifted, reach, lattice.aspect, claiming);
      // The screen needs the seeds to move one way with their draws. Its lanes each draw as many as kLaneRows rows
      // do, the same from a row of either parity.
      std::optional<kojx::Xorshift32Leap> lane_leap;
      if (lattice.Monotone()) lane_leap.emplace(size.Draws(0, kLaneRows));
      const ScreenPath path = !kojx::UseSse2()  ? ScreenPath::kOneByOne
                              : kojx::UseAvx2() ? ScreenPath::kAvx2
                                                : ScreenPath::kSse2;
      std::vector<SeedSieve> sieves;
      sieves.reserve(parts.size());
      for (size_t k = 0; k < parts.size(); ++k) {
        sieves.emplace_back(sifted, reach, lattice.aspect, pixel_aspect, claiming);
      }
      std::atomic<bool> failed{false};
      kojx::RunRows(0, int(parts.size()), koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& range) {
        try {
          for (int k = range.begin(); k < range.end(); ++k) {
            SiftPart(lattice, info, size, seed, parts[size_t(k)], sieves[size_t(k)], lane_leap ? &*lane_leap : nullptr,
                     path, trying_rows);
          }
        } catch (const std::bad_alloc&) {
          failed.store(true, std::memory_order_relaxed);
        }
      });
      if (failed.load()) return false;
      seeds = SeedSieve::Kept(sieves);
      return true;
    }
    DrawWhole(lattice, info, seed, size, wanted, Claimants(info, reach, lattice.aspect, pixel_aspect), seeds);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Where a lattice drawn whole holds many more seeds than a few rows of pixels want, the rows are drawn in bands, each
// from the seeds of the lattice rows that it wants alone, about kBandSeeds of them: an anti-aliased 1080p frame at a
// pixel aspect of 100 and a randomness of 1,000 held all 28 million, 697 MB. The memory for the seeds of any band is
// taken before the first is drawn. No bands where the frame is drawn from one layout.
constexpr uint64_t kBandSeeds = uint64_t{1} << 20;
struct SeedBands {
  LatticeSize size;
  int rows;  // of pixels, in each band but the last
  std::vector<std::vector<LatticeRows>> wanted;
  uint64_t most_seeds = 0;
};
SeedBands PlanBands(const Lattice& lattice, const CommonInfo& info, int64_t reach, double pixel_aspect) {
  SeedBands bands{SizeOf(lattice, info), info.height, {}, 0};
  const LatticeSize& size = bands.size;
  if (!RowsAreWanted(lattice, info, size, reach)) return bands;
  uint64_t draws = 0;
  const std::vector<LatticeRows> wanted = WantedRows(lattice, info, size, reach, pixel_aspect, 0, info.height);
  if (Sifted(wanted, size, info, reach, lattice.aspect)) return bands;
  for (const LatticeRows& rows : wanted) draws += size.Draws(rows.begin, rows.end);
  const uint64_t count = draws / 2 / kBandSeeds;
  if (count < 2) return bands;
  bands.rows = int(std::max<uint64_t>(1, (uint64_t(info.height) + count - 1) / count));
  uint64_t band_draws = 0;
  for (int first = 0; first < info.height; first += bands.rows) {
    bands.wanted.push_back(
        WantedRows(lattice, info, size, reach, pixel_aspect, first, std::min(info.height, first + bands.rows)));
    uint64_t these = 0;
    for (const LatticeRows& rows : bands.wanted.back()) these += size.Draws(rows.begin, rows.end);
    bands.most_seeds = std::max(bands.most_seeds, these / 2);
    band_draws += these;
  }
  // Bands whose seeds reach far beyond them would draw the lattice many times over.
  if (band_draws > 2 * draws) bands.wanted.clear(), bands.most_seeds = 0;
  return bands;
}

// The bisection of the sorted seeds: the last index whose y lies below `limit`, or the first when none does.
size_t Bisect(const std::vector<Seed>& seeds, double limit) {
  size_t low = 0, high = seeds.size() - 1;
  while (low + 1 < high) {
    const size_t middle = (low + high) / 2;
    if (limit > seeds[middle].y) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return limit > seeds[high].y ? high : low;
}

// Claims the columns begin to end of a row where the seed is nearer than what they hold, with the distance
// base + (c - sx)^2. The caller makes sure that every distance fits in 31 bits.
[[gnu::always_inline]] inline void ClaimColumnsSse2(int32_t* nearest, unsigned char* row, int64_t begin, int64_t end,
                                                    int64_t sx, int32_t base, uint32_t color) {
  namespace v = kojx::sse2;
  const auto offset = int32_t(begin - sx);
  // Four columns at a time: their distances, and how much each grows over the next four.
  __m128i distance =
      _mm_add_epi32(_mm_set1_epi32(base), _mm_set_epi32((offset + 3) * (offset + 3), (offset + 2) * (offset + 2),
                                                        (offset + 1) * (offset + 1), offset * offset));
  __m128i growth = _mm_set_epi32(8 * (offset + 3) + 16, 8 * (offset + 2) + 16, 8 * (offset + 1) + 16, 8 * offset + 16);
  const __m128i growth_step = _mm_set1_epi32(32), colors = _mm_set1_epi32(int32_t(color));
  int64_t c = begin;
  for (; c + 3 <= end; c += 4) {
    const __m128i held = v::Load(nearest + c);
    const __m128i nearer = _mm_cmplt_epi32(distance, held);
    v::Store(nearest + c, v::Select(nearer, distance, held));
    v::Store(row + 4 * c, v::Select(nearer, colors, v::Load(row + 4 * c)));
    distance = _mm_add_epi32(distance, growth);
    growth = _mm_add_epi32(growth, growth_step);
  }
  for (; c <= end; ++c) {
    const int32_t d = base + int32_t(c - sx) * int32_t(c - sx);
    if (d < nearest[c]) {
      nearest[c] = d;
      kojx::stylise::StorePixel(row + 4 * c, color);
    }
  }
}

// Whether to look first for the seeds that can be nearest: worth it once the vertical reach spans many more lattice
// rows than a seed's neighbours take.
bool NarrowedRows(int64_t reach, double spacing) { return double(reach) > 6 * spacing; }

// The kept seeds of each column from -reach to maxX + reach, in sorted order; a seed beyond those columns claims no
// pixel. Of the seeds of one column within a row's vertical reach, the one with the least vertical distance to the
// row, the first in sorted order among equals, is as near to every pixel as each of the others and sorts before them,
// so no other can be nearest. Where a pixel aspect far below 1 leaves the whole reach without a vertical distance,
// every candidate of a row ties, and the search for the nearest tries them all; taking that one seed of each column
// tries no more than the frame has columns.
class SeedColumns {
 public:
  static double CountFor(const CommonInfo& info, int64_t reach) { return double(info.maxX) + 2 * double(reach) + 1; }

  // Leaves no index where memory runs out: the rows then try every candidate.
  void Build(const std::vector<Seed>& seeds, const CommonInfo& info, int64_t reach) {
    Clear();
    const auto count = size_t(CountFor(info, reach));
    const auto slot_of = [&](const Seed& seed) {
      const int64_t sx = kojx::TruncSaturate<int64_t>(seed.x);
      return sx >= -reach && sx <= info.maxX + reach ? size_t(sx + reach) : count;
    };
    try {
      starts_.assign(count + 1, 0);
      for (const Seed& seed : seeds) {
        if (const size_t slot = slot_of(seed); slot < count) ++starts_[slot + 1];
      }
      for (size_t slot = 0; slot < count; ++slot) starts_[slot + 1] += starts_[slot];
      std::vector<uint32_t> next(starts_.begin(), starts_.end() - 1);
      seeds_.resize(starts_[count]);
      for (size_t k = 0; k < seeds.size(); ++k) {
        if (const size_t slot = slot_of(seeds[k]); slot < count) seeds_[next[slot]++] = uint32_t(k);
      }
    } catch (const std::bad_alloc&) {
      Clear();
    }
  }
  void Clear() {
    std::vector<uint32_t>().swap(starts_);
    std::vector<uint32_t>().swap(seeds_);
  }
  bool Built() const { return !starts_.empty(); }
  size_t Count() const { return starts_.size() - 1; }
  const uint32_t* Begin(size_t slot) const { return seeds_.data() + starts_[slot]; }
  const uint32_t* End(size_t slot) const { return seeds_.data() + starts_[slot + 1]; }

 private:
  // The seeds of column c - reach from starts_[c] to starts_[c + 1] - 1, by their index in the sorted seeds.
  std::vector<uint32_t> starts_;
  std::vector<uint32_t> seeds_;
};

struct CellPass {
  const std::vector<Seed>& seeds;
  CommonInfo& info;
  const unsigned char* source;
  unsigned char* output;
  int64_t reach;  // r
  double aspect;  // m
  double pixel_aspect;
  bool sse2;
  // Whether rows look first for the seeds that can be nearest, where the vertical reach holds many more.
  bool narrowed;
  // The seeds by column, where a row ties among many more candidates than there are columns.
  const SeedColumns& columns;

  // A row takes the nearest seed of each column where it would try this many times as many candidates.
  static constexpr double kTiesPerColumn = 16;

  // A candidate's column and row, and the vertical part of its distance to the pixels of row i.
  struct Candidate {
    int64_t sx;
    int64_t sy;
    int64_t base;
  };
  Candidate At(size_t k, int i) const {
    const int64_t sx = kojx::TruncSaturate<int64_t>(seeds[k].x), sy = kojx::TruncSaturate<int64_t>(seeds[k].y);
    return {sx, sy, RowDistance(pixel_aspect, RowsApart(i, sy))};
  }

  // The candidates of row i: the seeds from `first` to `last`.
  struct Window {
    size_t first;
    size_t last;
  };
  Window WindowOf(int i) const {
    return {Bisect(seeds, i - double(reach) * aspect), Bisect(seeds, i + double(reach) * aspect)};
  }
  static size_t Own(size_t k) { return k; }

  // What a run of rows keeps from row to row to take the seeds by column: the seeds chosen, and where each column's
  // search of the last row that took them ended. The rows of a run go down the frame, so their windows and the seeds
  // not below them move only forward, and each row searches each column on from where the last one stopped.
  class ColumnScratch {
   public:
    // Where each column's candidates begin and end, and where its seeds not below the row begin.
    static constexpr size_t kCursors = 3;

    explicit ColumnScratch(const SeedColumns& columns) {
      if (!columns.Built() || !chosen_.Allocate(columns.Count())) return;
      if (cursors_.Allocate(columns.Count(), kCursors)) {
        for (size_t slot = 0; slot < columns.Count(); ++slot) {
          std::fill_n(Cursors(slot), kCursors, columns.Begin(slot));
        }
      }
    }
    bool Ready() const { return bool(chosen_); }
    uint32_t* Chosen() { return chosen_.data(); }

    // The cursors of each column for a row whose bounds are `window` and `above`: where the last row left them, or at
    // each column's first seed where a bound moved back.
    const uint32_t** CursorsFor(const SeedColumns& columns, const Window& window, uint32_t above) {
      if (!cursors_) return nullptr;
      if (window.first < last_.first || window.last < last_.last || above < last_above_) {
        for (size_t slot = 0; slot < columns.Count(); ++slot) {
          std::fill_n(Cursors(slot), kCursors, columns.Begin(slot));
        }
      }
      last_ = window;
      last_above_ = above;
      return cursors_.data();
    }

   private:
    const uint32_t** Cursors(size_t slot) { return cursors_.data() + kCursors * slot; }

    kojx::AlignedBuffer<uint32_t> chosen_;
    kojx::AlignedBuffer<const uint32_t*> cursors_;
    // The bounds of the last row, or the least where none was: the cursors lie where those leave them.
    Window last_{0, 0};
    uint32_t last_above_ = 0;
  };

  void Row(int i, int32_t* nearest, ColumnScratch& scratch) const {
    std::fill_n(nearest, info.width, kFar);
    const Window window = WindowOf(i);
    unsigned char* row = kojx::stylise::PixelAt(output, info.width, 0, i);
    // Rows wrap around to a seed at the ends of int64_t (RowsApart), whose distance then need not grow away from it.
    const bool wraps = kojx::TruncSaturate<int64_t>(seeds[window.first].y) < INT64_MIN + info.height;
    if (!wraps && scratch.Ready() && TiesMany(i, window)) {
      uint32_t* const chosen = scratch.Chosen();
      const size_t count = Choose(i, window, scratch);
      const auto of_chosen = [&](size_t j) { return size_t(chosen[j]); };
      if (count > 0) Draw(i, 0, count - 1, of_chosen, narrowed, row, nearest);
      return;
    }
    Draw(i, window.first, window.last, Own, narrowed && !wraps, row, nearest);
  }

  // Whether some row from `first` to end - 1 ties among enough candidates to take the seeds by column.
  bool WantsColumns(int first, int end) const {
    if (!(kTiesPerColumn * SeedColumns::CountFor(info, reach) < double(seeds.size()))) return false;
    for (int i = first; i < end; ++i) {
      const Window window = WindowOf(i);
      if (!(kojx::TruncSaturate<int64_t>(seeds[window.first].y) < INT64_MIN + info.height) && TiesMany(i, window)) {
        return true;
      }
    }
    return false;
  }

  // Whether row i would try many more candidates than there are columns: all of them where it does not look first for
  // those that can be nearest, and otherwise at least those with no vertical distance to it, which tie with one another
  // wherever they are as near.
  bool TiesMany(int i, const Window& window) const {
    if (window.first > window.last) return false;
    size_t tried = window.last - window.first + 1;
    if (narrowed) {
      const size_t above = Above(i, window.first, window.last + 1, Own);
      const auto none_below = [&](int64_t k) { return At(size_t(k), i).base <= 0; };
      const auto some_above = [&](int64_t k) { return At(size_t(k), i).base > 0; };
      tried = size_t(FirstReached(int64_t(above), int64_t(window.last) + 1, some_above) -
                     FirstReached(int64_t(window.first), int64_t(above), none_below));
    }
    return double(tried) > kTiesPerColumn * SeedColumns::CountFor(info, reach);
  }

  // Puts in `chosen`, in sorted order, the one candidate of row i in each column that can be nearest to a pixel, and
  // gives how many there are. Below the row the vertical distance falls towards it, and above it grows away from it:
  // the one is the first below the row as near in rows as the highest below, unless the lowest above is nearer.
  size_t Choose(int i, const Window& window, ColumnScratch& scratch) const {
    const auto above = uint32_t(Above(i, window.first, window.last + 1, Own));
    uint32_t* const chosen = scratch.Chosen();
    const uint32_t** const cursors = scratch.CursorsFor(columns, window, above);
    size_t count = 0;
    for (size_t slot = 0; slot < columns.Count(); ++slot) {
      const uint32_t *begin, *end, *middle;
      if (cursors) {
        // Each column's seeds sort by index, so the first of them not below a bound lies at or past where it lay for
        // a lower one; the window and the seeds not below the row lie between those of each column.
        const uint32_t** const cursor = cursors + ColumnScratch::kCursors * slot;
        const uint32_t* const column_end = columns.End(slot);
        cursor[0] = FirstFrom(cursor[0], column_end, [&](uint32_t k) { return k < window.first; });
        cursor[1] = FirstFrom(cursor[1], column_end, [&](uint32_t k) { return k <= window.last; });
        cursor[2] = FirstFrom(cursor[2], column_end, [&](uint32_t k) { return k < above; });
        begin = cursor[0];
        end = std::max(begin, cursor[1]);
        middle = std::clamp(cursor[2], begin, end);
      } else {
        begin = std::lower_bound(columns.Begin(slot), columns.End(slot), uint32_t(window.first));
        end = std::upper_bound(begin, columns.End(slot), uint32_t(window.last));
        middle = std::lower_bound(begin, end, above);
      }
      if (begin == end) continue;
      if (middle != begin) {
        const int64_t below = At(middle[-1], i).base;
        if (middle == end || below <= At(*middle, i).base) {
          const uint32_t* const first =
              At(*begin, i).base <= below
                  ? begin
                  : std::partition_point(begin, middle, [&](uint32_t k) { return At(k, i).base > below; });
          chosen[count++] = *first;
          continue;
        }
      }
      chosen[count++] = *middle;
    }
    std::sort(chosen, chosen + count);
    return count;
  }

  // The first of [from, end) for which `before` fails, where it holds for all before it and fails for all after it:
  // it looks ever farther ahead from `from` and then bisects the last step, so a search that moves little is cheap.
  template <class Before>
  static const uint32_t* FirstFrom(const uint32_t* from, const uint32_t* end, Before before) {
    if (from == end || !before(*from)) return from;
    size_t step = 1;
    while (size_t(end - from) > step && before(from[step])) {
      from += step;
      step *= 2;
    }
    return std::partition_point(from + 1, from + std::min(step, size_t(end - from)), before);
  }

  // Draws row i from the candidates `first` to `last`, the seeds that `index` gives them, in sorted order; with
  // `narrow`, after looking for those that can be nearest.
  template <class Index>
  void Draw(int i, size_t first, size_t last, const Index& index, bool narrow, unsigned char* row,
            int32_t* nearest) const {
    if (narrow && first <= last) {
      const Nearest bound = FindNearest(i, first, last, index, nearest);
      std::fill_n(nearest, info.width, kFar);
      for (size_t j = bound.begin; j < bound.end; ++j) {
        const Candidate seed = At(index(j), i);
        if (seed.base > bound.limit) continue;
        Claim(seed, std::min(reach, SquareRootDown(bound.limit - seed.base)), row, nearest);
      }
      return;
    }
    for (size_t j = first; j <= last; ++j) {
      const Candidate seed = At(index(j), i);
      // No column of this seed can come nearer than what every pixel starts with.
      if (seed.base >= kFar) continue;
      Claim(seed, reach, row, nearest);
    }
  }

  // Gives the columns within `width` of the seed its colour where it is nearer than what they hold.
  [[gnu::always_inline]] void Claim(const Candidate& seed, int64_t width, unsigned char* row, int32_t* nearest) const {
    const int64_t sx = seed.sx, base = seed.base;
    const int64_t begin = std::max<int64_t>(0, sx - width), end = std::min<int64_t>(sx + width, info.maxX);
    if (begin > end) return;
    const uint32_t color = Color(sx, seed.sy);
    // Distances stay within 31 bits when the width's square does within 30.
    if (sse2 && width < 32768) {
      ClaimColumnsSse2(nearest, row, begin, end, sx, int32_t(base), color);
      return;
    }
    for (int64_t c = begin; c <= end; ++c) {
      const int64_t distance = base + (c - sx) * (c - sx);
      if (distance < nearest[c]) {
        nearest[c] = int32_t(distance);
        kojx::stylise::StorePixel(row + 4 * c, color);
      }
    }
  }

  // The first of the candidates [begin, end) whose row is not below i, or end.
  template <class Index>
  size_t Above(int i, size_t begin, size_t end, const Index& index) const {
    return size_t(FirstReached(int64_t(begin), int64_t(end), [&](int64_t j) {
      return kojx::TruncSaturate<int64_t>(seeds[index(size_t(j))].y) >= i;
    }));
  }

  // The candidates [begin, end) that can be nearest to a pixel of the row: no pixel has a nearest seed farther than
  // `limit`, and the candidates left out are farther than that in their rows alone.
  struct Nearest {
    size_t begin;
    size_t end;
    int64_t limit;
  };

  // Seeds sort by y, so the vertical part of their distance falls to the row and grows after it. The search widens
  // from the row, taking the nearer side first, and keeps in `nearest` how near each pixel has a seed so far, until
  // the next seed on either side is farther than the farthest of those. Distances only fall, so the farthest changes
  // only where a seed lowers a pixel that held it, and is looked for again only then.
  template <class Index>
  Nearest FindNearest(int i, size_t first, size_t last, const Index& index, int32_t* nearest) const {
    size_t low = Above(i, first, last + 1, index), high = low;
    constexpr int64_t kOutside = std::numeric_limits<int64_t>::max();
    int32_t farthest = kFar;
    // How many pixels are as far as that: the farthest falls only once none is.
    auto as_far = size_t(std::count(nearest, nearest + info.width, farthest));
    int64_t limit = kFar - 1;
    while (true) {
      const int64_t lower = low > first ? At(index(low - 1), i).base : kOutside;
      const int64_t upper = high <= last ? At(index(high), i).base : kOutside;
      if (std::min(lower, upper) > limit) break;
      const Candidate seed = At(index(lower <= upper ? --low : high++), i);
      if (const size_t lowered = Measure(seed, std::min(reach, SquareRootDown(limit - seed.base)), farthest, nearest);
          lowered > 0) {
        as_far -= std::min(as_far, lowered);
        if (as_far == 0) {
          farthest = *std::max_element(nearest, nearest + info.width);
          as_far = size_t(std::count(nearest, nearest + info.width, farthest));
        }
        limit = std::min<int64_t>(limit, farthest);
      }
    }
    return {low, high, limit};
  }

  // Lowers the distances of the columns within `width` of the seed where it is nearer; how many of those it lowered
  // were `farthest`.
  size_t Measure(const Candidate& seed, int64_t width, int32_t farthest, int32_t* nearest) const {
    const int64_t begin = std::max<int64_t>(0, seed.sx - width), end = std::min<int64_t>(seed.sx + width, info.maxX);
    size_t lowered_farthest = 0;
    for (int64_t c = begin; c <= end; ++c) {
      const auto distance = int32_t(seed.base + (c - seed.sx) * (c - seed.sx));
      if (distance < nearest[c]) {
        lowered_farthest += size_t(nearest[c] == farthest);
        nearest[c] = distance;
      }
    }
    return lowered_farthest;
  }

  // The source pixel under a seed: the nearest pixel of the frame, mirrored into the active region.
  uint32_t Color(int64_t sx, int64_t sy) const {
    int x = int(kojx::Clamp<int64_t>(sx, 0, info.maxX)), y = int(kojx::Clamp<int64_t>(sy, 0, info.maxY));
    reflectEdgePixels(x, y, info, false, false);
    unsigned pixel;
    getPixel(const_cast<unsigned char*>(source), kojx::Clamp(x, 0, info.maxX), kojx::Clamp(y, 0, info.maxY), pixel,
             info);
    return pixel;
  }
};

// Anti-aliased cells that leave pixels of the doubled frame that no seed reaches: the doubled output is first given
// the caller's output enlarged, as the doubled source is given the source, the cells are drawn over it again, and
// after the filter down a pixel of the caller's output whose filter reads none of the pixels that seeds reach keeps
// its bytes. Such pixels then show what the output held, as they do without anti-aliasing, and the filter of the
// others reads the enlarged output where it once read whatever the heap held. Throws what filterDecimateImg throws.
template <class DrawCells>
int ShowOutputInGaps(kojx::stylise::AntiAliasedRun& run, IWGImage2* dst, const DrawCells& draw_cells,
                     std::atomic<int>& result) {
  IWGImage2& doubled = *run.Output();
  const int width = dst->GetResX(), height = dst->GetResY(), doubled_width = doubled.GetResX();
  const int doubled_height = doubled.GetResY();
  std::vector<uint32_t> held;
  std::vector<unsigned char> reached, reached_across;
  try {
    held.resize(size_t(width) * size_t(height));
    reached.resize(size_t(doubled_width) * size_t(doubled_height));
    reached_across.resize(size_t(width) * size_t(doubled_height));
  } catch (const std::bad_alloc&) {
    return kResultNoMemory;
  }
  std::memcpy(held.data(), kojx::stylise::FrameBase(*dst), held.size() * sizeof(uint32_t));
  upsampleImg(dst, &doubled);
  draw_cells(reached.data());
  run.Finish();
  // The filter down reads, for output column x, doubled columns 2x - 3 to 2x + 3, and for output row y, doubled rows
  // 2y - 2 to 2y + 2, each clipped to the frame.
  kojx::RunRows(0, doubled_height, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& rows) {
    for (int r = rows.begin(); r < rows.end(); ++r) {
      const unsigned char* const row = reached.data() + size_t(r) * size_t(doubled_width);
      for (int x = 0; x < width; ++x) {
        const int begin = std::max(0, 2 * x - 3), end = std::min(doubled_width - 1, 2 * x + 3);
        reached_across[size_t(r) * size_t(width) + size_t(x)] =
            std::find(row + begin, row + end + 1, 1) != row + end + 1;
      }
    }
  });
  unsigned char* const output = kojx::stylise::FrameBase(*dst);
  kojx::RunRows(0, height, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& rows) {
    for (int y = rows.begin(); y < rows.end(); ++y) {
      const int begin = std::max(0, 2 * y - 2), end = std::min(doubled_height - 1, 2 * y + 2);
      for (int x = 0; x < width; ++x) {
        bool any = false;
        for (int r = begin; r <= end; ++r) any |= reached_across[size_t(r) * size_t(width) + size_t(x)] != 0;
        const size_t at = size_t(y) * size_t(width) + size_t(x);
        if (!any) kojx::stylise::StorePixel(output + 4 * at, held[at]);
      }
    }
  });
  return result.load();
}

}  // namespace

int Crystal(IWGImage2* src, CommonInfo& common, CrystalInfo& info, IWGImage2* dst) {
  std::array<unsigned char*, 2> bases;
  if (const int code = kojx::stylise::CheckImages(common, std::array{src, dst}, bases)) return code;

  const bool doubled = common.antiAlias && common.width >= 3 && common.height >= 3;
  Lattice lattice;
  lattice.spacing = common.width * 0.001 * (doubled ? 2 * info.size : info.size);
  lattice.jitter = 0.04 * info.randomness;
  lattice.aspect = common.invPixelAspect;
  const double s = lattice.spacing, m = lattice.aspect;
  const int64_t reach = kojx::TruncSaturate<int32_t>(1 + (1 + lattice.jitter) * s);
  lattice.keep = 2 * double(reach);
  // Cells under half a pixel, and rows or columns that would never advance, leave the picture as it is.
  if ((s < 0.5 && s * m < 0.5) || !(s * m > 0) || !(s > 0)) return koJXCopyImage(src, dst, nullptr, nullptr, 0xF, 0);

  kojx::stylise::AntiAliasedRun run(common, dst, src);
  if (run.Result()) return run.Result();
  const kojx::stylise::ReadableSource source(run.Input(), run.Output());
  if (source.Result()) return source.Result();

  if (!(LatticeBound(lattice, common) <= kMaxLatticePoints)) return kResultNoMemory;
  // No seed is kept where the keep margin is negative enough to leave no room, or where the jitter moves every seed
  // farther than the kept band is wide (a jitter that is not finite moves them to no place at all). The draw that
  // moves a seed least is either side of the middle of the draws.
  const double least_move = std::min(std::fabs(lattice.SeedX(0, 1073741823)), std::fabs(lattice.SeedX(0, 1073741824)));
  if (-lattice.keep > common.maxX + lattice.keep || -m * lattice.keep > common.maxY + m * lattice.keep ||
      !(least_move <= 2 * (common.maxX + lattice.keep + s) + 1)) {
    return kResultOk;
  }
  // A reach below 0 leaves every seed without a column to claim, however many there are: the output keeps what it
  // held, as where no seed is kept.
  if (reach < 0) return kResultOk;
  std::vector<Seed> seeds;
  std::optional<SeedBands> bands;
  try {
    bands.emplace(PlanBands(lattice, common, reach, common.pixelAspect));
    seeds.reserve(size_t(bands->most_seeds));
  } catch (const std::bad_alloc&) {
    return kResultNoMemory;
  }
  const bool banded = !bands->wanted.empty();
  if (!banded) {
    if (!LayOutSeeds(lattice, common, kojx::stylise::SeedBits(info.seed), reach, common.pixelAspect, seeds)) {
      return kResultNoMemory;
    }
    if (seeds.empty()) return kResultOk;
  }
  const Claimants claimants(common, reach, m, common.pixelAspect);

  SeedColumns columns;
  const CellPass pass{seeds,
                      common,
                      kojx::stylise::FrameBase(*source.Get()),
                      kojx::stylise::FrameBase(*run.Output()),
                      reach,
                      m,
                      common.pixelAspect,
                      kojx::UseSse2(),
                      NarrowedRows(reach, s),
                      columns};
  // Indexes the seeds by column where a row from `first` to end - 1 takes them so.
  const auto index_columns = [&](int first, int end) {
    columns.Clear();
    if (pass.WantsColumns(first, end)) columns.Build(seeds, common, reach);
  };
  if (!banded) index_columns(0, common.height);
  // Draws every row, and notes in `reached`, where it is given, which pixels a seed reached. Whether any was not.
  std::atomic<int> result{kResultOk};
  bool drew_any = !banded;
  const auto draw_cells = [&](unsigned char* reached) {
    std::atomic<bool> gaps{false};
    const auto draw_rows = [&](int first, int end) {
      kojx::RunRows(first, end, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& rows) {
        kojx::AlignedBuffer<int32_t> nearest(common.width);
        if (!nearest) {
          result.store(kResultNoRowBuffer, std::memory_order_relaxed);
          gaps.store(true, std::memory_order_relaxed);
          return;
        }
        // Without it, the rows try every candidate.
        CellPass::ColumnScratch by_column(columns);
        for (int i = rows.begin(); i < rows.end(); ++i) {
          pass.Row(i, nearest.data(), by_column);
          if (!run.Active()) continue;
          const int32_t *const begin = nearest.data(), *const end = begin + common.width;
          // A distance below kFar, a power of 2, has none of its bits: so a row has a gap where they add up to one.
          int32_t bits = 0;
          for (const int32_t* distance = begin; distance != end; ++distance) bits |= *distance;
          if ((bits & kFar) != 0) gaps.store(true, std::memory_order_relaxed);
          if (reached) {
            std::transform(begin, end, reached + size_t(i) * size_t(common.width),
                           [](int32_t distance) { return distance < kFar; });
          }
        }
      });
    };
    if (!banded) {
      draw_rows(0, common.height);
      return gaps.load();
    }
    const uint32_t seed_bits = kojx::stylise::SeedBits(info.seed);
    for (size_t band = 0; band < bands->wanted.size(); ++band) {
      const int first = int(band) * bands->rows, end = std::min(common.height, first + bands->rows);
      DrawWhole(lattice, common, seed_bits, bands->size, bands->wanted[band], claimants, seeds);
      index_columns(first, end);
      // Rows whose band has no seed are drawn as the rest of a frame without seeds would be: not at all.
      if (seeds.empty()) {
        if (run.Active()) gaps.store(true, std::memory_order_relaxed);
        continue;
      }
      drew_any = true;
      draw_rows(first, end);
    }
    return gaps.load();
  };
  const bool gaps = draw_cells(nullptr);
  if (!drew_any) return kResultOk;
  if (gaps) return ShowOutputInGaps(run, dst, draw_cells, result);
  run.Finish();
  return result.load();
}

}  // namespace ZarnVexor
