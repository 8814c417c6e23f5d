// The sieve, which keeps of the seeds of a lattice far larger than the frame only those that can hold a pixel, as they
// are drawn. One of the crystal's parts, all of which crystal.cpp compiles as one.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "jx/base/rounding.h"
#include "stylise/crystal/lattice.h"

namespace ZarnVexor {
namespace {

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
// and below yhigh = i + r * m lies in the vertical reach of row i, the two bounds computed as the cell pass computes
// them (CellPass::WindowOf). Keeping only those that can be nearest costs more where each can be nearest in many rows
// of pixels: 1080p at size 1 and a randomness of 10^6 took 0.9 to 1.1 s and 85 MB at a pixel aspect of 100, 3.4 s and
// 330 to 360 MB anti-aliased, and 1.8 to 2.6 s and 110 MB at 300.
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
  // end are taken; each part's pixels go before the seeds are gathered, and its seeds as they are taken. Where each row
  // of pixels wants many, they are all kept as they are drawn: anti-aliased 1080p at size 0.5, a pixel aspect of 50
  // and a randomness of 10^5 kept about 15 million, and took 16 to 19 s and 0.6 GB.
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
  // what its pixels leave to a seed, as farthest_tree_ does over whole rows, for up to 16 bytes more a pixel.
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
  // The column trees' searches, and the rows that an offer tries by column, in rows_by_column.h.
  void BuildColumnTrees();
  bool NodeReaches(int64_t c, size_t node, const RowHeld& least) const;
  int64_t FirstInColumn(int64_t c, int64_t from, int64_t end, const RowHeld& least) const;
  int64_t FirstRowOf(size_t node) const;
  int64_t LastInColumn(int64_t c, size_t node, int64_t low, int64_t high, int64_t begin, int64_t to,
                       const RowHeld& least) const;
  static int64_t LevelRows(double pixel_aspect);
  bool ColumnReachesIn(int64_t c, int64_t begin, int64_t end, const RowHeld& least) const;
  void RowsByColumn(int begin, int end, int64_t sx, int64_t sy, double y);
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
  // before it. Whether it took any. Where a seed's reach spans fewer rows than the frame has, the seeds take their
  // pixels as they come: 1080p at a pixel aspect of 0.005 and size 0.01 took 4.7 to 5.2 s, and 1920 x 150 there about
  // twice what cells of a few pixels take on that frame.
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
  // Where a seed reaches few columns: for each column, from ColumnNode(c, 1) on, the greatest of what its pixels leave
  // to a seed in each range of rows of farthest_tree_, whose leaves are the pixels themselves (NodeBound), and its
  // greatest of all in column_greatest_; and the rows that an offer has noted, those whose mark is stamp_.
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

}  // namespace
}  // namespace ZarnVexor
