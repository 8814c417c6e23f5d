#include "jx/stylise/crystal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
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

// The staggered lattice with its jitter: two draws for every point, kept or not.
bool LayOutSeeds(const Lattice& lattice, const CommonInfo& info, uint32_t seed, std::vector<Seed>& seeds) {
  CXNRandom<double> random;
  random.SetXorshift32Seed(seed);
  const double s = lattice.spacing, m = lattice.aspect, row_step = s * m;
  const double keep = lattice.keep;
  try {
    for (int64_t row = 0;; ++row) {
      const double y0 = double(row - 1) * row_step;
      if (!(y0 <= info.maxY + row_step)) break;
      const double first_x = row % 2 == 0 ? 0 : -s;
      for (int64_t column = 0;; ++column) {
        const double x0 = first_x + double(column) * (2 * s);
        if (!(x0 < info.maxX + s)) break;
        const double p = random.GetBits31(), q = random.GetBits31();
        const double x = x0 + (p / 2147483647 - 0.5) * lattice.jitter * s;
        const double y = y0 + (q / 2147483647 - 0.5) * lattice.jitter * s * m;
        if (x >= -keep && x <= info.maxX + keep && y >= -m * keep && y <= info.maxY + m * keep) seeds.push_back({x, y});
      }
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
void ClaimColumnsSse2(int32_t* nearest, unsigned char* row, int64_t begin, int64_t end, int64_t sx, int32_t base,
                      uint32_t color) {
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

struct CellPass {
  const std::vector<Seed>& seeds;
  CommonInfo& info;
  const unsigned char* source;
  unsigned char* output;
  int64_t reach;  // r
  double aspect;  // m
  double pixel_aspect;
  bool sse2;

  void Row(int i, int32_t* nearest) const {
    constexpr int32_t kFar = 0x40000000;
    std::fill_n(nearest, info.width, kFar);
    const size_t first = Bisect(seeds, i - double(reach) * aspect);
    const size_t last = Bisect(seeds, i + double(reach) * aspect);
    unsigned char* row = kojx::stylise::PixelAt(output, info.width, 0, i);
    for (size_t k = first; k <= last; ++k) {
      const int64_t sx = kojx::TruncSaturate<int64_t>(seeds[k].x), sy = kojx::TruncSaturate<int64_t>(seeds[k].y);
      const double dy = double(i - sy);
      const int64_t base = kojx::TruncSaturate<int64_t>(pixel_aspect * pixel_aspect * dy * dy);
      // No column of this seed can come nearer than what every pixel starts with.
      if (base >= kFar) continue;
      const int64_t begin = std::max<int64_t>(0, sx - reach), end = std::min<int64_t>(sx + reach, info.maxX);
      if (begin > end) continue;
      const uint32_t color = Color(sx, sy);
      // Distances stay within 31 bits when the reach's square does within 30.
      if (sse2 && reach < 32768) {
        ClaimColumnsSse2(nearest, row, begin, end, sx, int32_t(base), color);
        continue;
      }
      for (int64_t c = begin; c <= end; ++c) {
        const int64_t distance = base + (c - sx) * (c - sx);
        if (distance < nearest[c]) {
          nearest[c] = int32_t(distance);
          kojx::stylise::StorePixel(row + 4 * c, color);
        }
      }
    }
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
  std::vector<Seed> seeds;
  if (!LayOutSeeds(lattice, common, kojx::stylise::SeedBits(info.seed), seeds)) return kResultNoMemory;
  std::stable_sort(seeds.begin(), seeds.end(), CompareForQSort);
  if (seeds.empty()) return kResultOk;

  const CellPass pass{seeds,
                      common,
                      kojx::stylise::FrameBase(*source.Get()),
                      kojx::stylise::FrameBase(*run.Output()),
                      reach,
                      m,
                      common.pixelAspect,
                      kojx::UseSse2()};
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
