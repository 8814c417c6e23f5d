// The cell pass: each row of pixels given the colour of its nearest seed. One of the crystal's parts, all of which
// crystal.cpp compiles as one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/pixel/sse2.h"
#include "jx/stylise/stylise_frame.h"
#include "stylise/crystal/lattice.h"
#include "stylise/crystal/seed_columns.h"
#include "stylise/packed_pixels.h"

namespace ZarnVexor {
namespace {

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
// rows than a seed's neighbours take. So a pixel aspect far above 1, which stacks many rows of seeds into one row of
// pixels, or a randomness far above 100 costs about what the usual cells do, and more where the cells are a few pixels
// wide: 1080p at a pixel aspect of 300 took 0.16 s of processor time at size 5 and 0.65 s and 50 MB at size 1, where a
// pixel aspect of 1 took 0.03 and 0.1 s.
bool NarrowedRows(int64_t reach, double spacing) { return double(reach) > 6 * spacing; }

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

}  // namespace
}  // namespace ZarnVexor
