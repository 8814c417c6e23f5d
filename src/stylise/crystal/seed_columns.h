// The kept seeds indexed by the column of pixels that each lies in, for rows that would tie among far more seeds than
// the frame has columns. One of the crystal's parts, all of which crystal.cpp compiles as one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "jx/base/rounding.h"
#include "jx/stylise/stylise_frame.h"
#include "stylise/crystal/lattice.h"

namespace ZarnVexor {
namespace {

// The kept seeds of each column from -reach to maxX + reach, in sorted order; a seed beyond those columns claims no
// pixel. Of the seeds of one column within a row's vertical reach, the one with the least vertical distance to the
// row, the first in sorted order among equals, is as near to every pixel as each of the others and sorts before them,
// so no other can be nearest. Where a pixel aspect far below 1 leaves the whole reach without a vertical distance,
// every candidate of a row ties, and the search for the nearest tries them all; taking that one seed of each column
// tries no more than the frame has columns. So 8 x 70 anti-aliased at a pixel aspect of 0.005 and size 0.226 took 0.02
// to 0.05 s, 43 x 1778 at 0.005 and size 0.5 0.15 to 0.2 s, anti-aliased or not, and 16 x 1000 at 1.45e-4 and size
// 0.05, 1.8 million seeds, 0.08 s.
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

}  // namespace
}  // namespace ZarnVexor
