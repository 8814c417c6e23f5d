#include "jx/stylise/crystal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "jx/base/globals.h"
#include "jx/base/parallel_rows.h"
#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/image/region_copy.h"
#include "jx/maths/random.h"
#include "jx/pixel/sse2.h"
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
// more rows than the frame is worth sifting.
std::vector<LatticeRows> WantedRows(const Lattice& lattice, const CommonInfo& info, const LatticeSize& size,
                                    int64_t reach, double pixel_aspect) {
  std::vector<LatticeRows> wanted;
  if (!(size.rows > 2 * int64_t(info.height) + 16 && reach >= 0 && KeepsAll(lattice, info, size))) {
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
  // The farthest row distance that can claim.
  const int64_t claiming =
      FirstFailing([&](int64_t rows) { return rows < (int64_t{1} << 62) && RowDistance(pixel_aspect, rows) < kFar; }) -
      1;
  add(0, first_beyond(RowSpan(lattice, 0).high));
  for (int i = 0; i < info.height; ++i) {
    const double low = i - double(reach) * lattice.aspect, high = i + double(reach) * lattice.aspect;
    const int64_t wholly_below = first_reaching(low) - 1;
    const double lowest = wholly_below >= 0 ? RowSpan(lattice, wholly_below).low : -HUGE_VAL;
    add(first_reaching(std::max(lowest, i - double(claiming) - 1)),
        first_beyond(std::min(high, i + double(claiming) + 1)));
  }
  return wanted;
}

// The staggered lattice with its jitter: two draws for every point, kept or not. The draws of rows that are not
// wanted are skipped.
bool LayOutSeeds(const Lattice& lattice, const CommonInfo& info, uint32_t seed, int64_t reach, double pixel_aspect,
                 std::vector<Seed>& seeds) {
  CXNRandom<double> random;
  random.SetXorshift32Seed(seed);
  const LatticeSize size = SizeOf(lattice, info);
  int64_t drawn = 0;
  try {
    for (const LatticeRows& rows : WantedRows(lattice, info, size, reach, pixel_aspect)) {
      random.Discard(size.Draws(drawn, rows.begin));
      for (int64_t row = rows.begin; row < rows.end; ++row) {
        const double y0 = lattice.RowY(row);
        for (int64_t column = 0; column < size.columns[row % 2]; ++column) {
          const double p = random.GetBits31(), q = random.GetBits31();
          const double x = lattice.SeedX(lattice.ColumnX(row, column), p), y = lattice.SeedY(y0, q);
          if (lattice.KeepsX(x, info) && lattice.KeepsY(y, info)) seeds.push_back({x, y});
        }
      }
      drawn = rows.end;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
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

// The largest whole number whose square is at most `value`.
int64_t SquareRootDown(int64_t value) {
  auto root = int64_t(std::sqrt(double(value)));
  while (root * root > value) --root;
  while ((root + 1) * (root + 1) <= value) ++root;
  return root;
}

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

  // A candidate's column and row, and the vertical part of its distance to the pixels of row i.
  struct Candidate {
    int64_t sx;
    int64_t sy;
    int64_t base;
  };
  Candidate At(size_t k, int i) const {
    const int64_t sx = kojx::TruncSaturate<int64_t>(seeds[k].x), sy = kojx::TruncSaturate<int64_t>(seeds[k].y);
    return {sx, sy, RowDistance(pixel_aspect, i - sy)};
  }

  void Row(int i, int32_t* nearest) const {
    std::fill_n(nearest, info.width, kFar);
    size_t first = Bisect(seeds, i - double(reach) * aspect);
    size_t last = Bisect(seeds, i + double(reach) * aspect);
    unsigned char* row = kojx::stylise::PixelAt(output, info.width, 0, i);
    if (narrowed && first <= last) {
      const Nearest bound = FindNearest(i, first, last, nearest);
      std::fill_n(nearest, info.width, kFar);
      for (size_t k = bound.begin; k < bound.end; ++k) {
        const Candidate seed = At(k, i);
        if (seed.base > bound.limit) continue;
        Claim(seed, std::min(reach, SquareRootDown(bound.limit - seed.base)), row, nearest);
      }
      return;
    }
    for (size_t k = first; k <= last; ++k) {
      const Candidate seed = At(k, i);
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

  // The candidates [begin, end) that can be nearest to a pixel of the row: no pixel has a nearest seed farther than
  // `limit`, and the candidates left out are farther than that in their rows alone.
  struct Nearest {
    size_t begin;
    size_t end;
    int64_t limit;
  };

  // Seeds sort by y, so the vertical part of their distance falls to the row and grows after it. The search widens
  // from the row, taking the nearer side first, and keeps in `nearest` how near each pixel has a seed so far, until
  // the next seed on either side is farther than the farthest of those.
  Nearest FindNearest(int i, size_t first, size_t last, int32_t* nearest) const {
    const auto above = std::partition_point(seeds.begin() + ptrdiff_t(first), seeds.begin() + ptrdiff_t(last) + 1,
                                            [&](const Seed& seed) { return kojx::TruncSaturate<int64_t>(seed.y) < i; });
    size_t low = size_t(above - seeds.begin()), high = low;
    constexpr int64_t kOutside = std::numeric_limits<int64_t>::max();
    int64_t limit = kFar - 1;
    while (true) {
      const int64_t lower = low > first ? At(low - 1, i).base : kOutside;
      const int64_t upper = high <= last ? At(high, i).base : kOutside;
      if (std::min(lower, upper) > limit) break;
      const Candidate seed = At(lower <= upper ? --low : high++, i);
      if (Measure(seed, std::min(reach, SquareRootDown(limit - seed.base)), nearest)) {
        limit = std::min<int64_t>(limit, *std::max_element(nearest, nearest + info.width));
      }
    }
    return {low, high, limit};
  }

  // Lowers the distances of the columns within `width` of the seed where it is nearer; whether any was lowered.
  bool Measure(const Candidate& seed, int64_t width, int32_t* nearest) const {
    const int64_t begin = std::max<int64_t>(0, seed.sx - width), end = std::min<int64_t>(seed.sx + width, info.maxX);
    bool lowered = false;
    for (int64_t c = begin; c <= end; ++c) {
      const auto distance = int32_t(seed.base + (c - seed.sx) * (c - seed.sx));
      if (distance < nearest[c]) {
        nearest[c] = distance;
        lowered = true;
      }
    }
    return lowered;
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
  std::vector<Seed> seeds;
  if (!LayOutSeeds(lattice, common, kojx::stylise::SeedBits(info.seed), reach, common.pixelAspect, seeds)) {
    return kResultNoMemory;
  }
  std::stable_sort(seeds.begin(), seeds.end(), CompareForQSort);
  if (seeds.empty()) return kResultOk;

  const CellPass pass{seeds,
                      common,
                      kojx::stylise::FrameBase(*source.Get()),
                      kojx::stylise::FrameBase(*run.Output()),
                      reach,
                      m,
                      common.pixelAspect,
                      kojx::UseSse2(),
                      NarrowedRows(reach, s)};
  std::atomic<int> result{kResultOk};
  kojx::RunRows(0, common.height, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& rows) {
    kojx::AlignedBuffer<int32_t> nearest(common.width);
    if (!nearest) {
      result.store(kResultNoRowBuffer, std::memory_order_relaxed);
      return;
    }
    for (int i = rows.begin(); i < rows.end(); ++i) pass.Row(i, nearest.data());
  });
  run.Finish();
  return result.load();
}

}  // namespace ZarnVexor
