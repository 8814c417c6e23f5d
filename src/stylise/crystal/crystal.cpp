// The crystal's entry: it checks the call, sizes the lattice, lays out the seeds, whole or band by band, and draws
// the rows of cells, with the gaps that anti-aliased cells leave. Its parts are the headers beside this file.
#include "jx/stylise/crystal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "jx/base/globals.h"
#include "jx/base/parallel_rows.h"
#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/image/region_copy.h"
#include "jx/stylise/anti_alias.h"
#include "stylise/packed_pixels.h"
#include "stylise/stylise_call.h"

// The crystal's parts, each in a header of its own, compiled here as one unit with their names kept to it. Compiled
// apart, with names that other units could share, the compiler inlined less of what each calls in another: the sieve
// took 1.6 times as long, a 1920 x 100 frame at a pixel aspect of 100 and a randomness of 10^6, and the usual cells of
// 1080p 1.1 times; as one unit, each function compiles to what it did when the crystal was one file. So the parts are
// headers and not .cpp files, which the module's build would compile each on its own, and each holds its names in an
// unnamed namespace: they are for this file alone, since another unit that took one would have copies of its own.
// Each includes the parts that it uses, but for the sieve's column trees, declared in sieve.h and defined in
// rows_by_column.h, which only this file takes.
#include "stylise/crystal/cell_pass.h"
#include "stylise/crystal/draw_interest.h"
#include "stylise/crystal/draw_screen.h"
#include "stylise/crystal/lattice.h"
#include "stylise/crystal/layout.h"
#include "stylise/crystal/rows_by_column.h"
#include "stylise/crystal/seed_columns.h"
#include "stylise/crystal/sieve.h"
#include "stylise/crystal/sift.h"

namespace ZarnVexor {

namespace {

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
