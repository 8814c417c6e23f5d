// The layout of the crystal's seeds: the lattice drawn whole with the seeds that can claim a pixel, sifted as it is
// drawn, or drawn again for each band of rows. One of the crystal's parts, all of which crystal.cpp compiles as one.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <vector>

#include "jx/base/globals.h"
#include "jx/base/parallel_rows.h"
#include "jx/base/rounding.h"
#include "jx/maths/random.h"
#include "stylise/crystal/draw_screen.h"
#include "stylise/crystal/lattice.h"
#include "stylise/crystal/sieve.h"
#include "stylise/crystal/sift.h"

namespace ZarnVexor {
namespace {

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
// highest of the last, and the reach's ends and the vertical distance are bounded as the rows work them out. Sifted for
// one row, 43 x 8,000 at a pixel aspect of 1.1e-5 and size 0.0042, 58 million seeds, took 0.4 s.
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

}  // namespace
}  // namespace ZarnVexor
