// The rank filters: one row kernel over a policy that picks a neighbour from the pixels of the kernel.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "filter/filter_job.h"
#include "filter/rank/elliptical_kernel.h"
#include "filter/rank/median_sse2.h"
#include "filter/rank/selection.h"
#include "jx/base/scratch.h"
#include "jx/filter/rank_filters.h"
#include "jx/format/format.h"
#include "jx/pixel/luma.h"
#include "jx/pixel/luma_sse2.h"
#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sse2.h"
#include "jx/processor/kernel_table.h"
#include "processor/edge_reach.h"
#include "processor/refusal.h"

using namespace kojx;
using namespace kojx::filter;

namespace {

/// The cells of one line of the kernel, where they lie side by side.
struct CellSpan {
  ptrdiff_t first = 0;  ///< Bytes from the centre to the leftmost.
  int cells = 0;
};

struct RankRun {
  unsigned mode = 0;
  const ptrdiff_t* offsets = nullptr;  ///< Bytes from the centre to each cell inside the ellipse, in kernel order.
  int count = 0;
  int limit = 0;  ///< Of the selective filter.

  // The extremes of mono by lines of the kernel: a span for each line that has cells.
  const CellSpan* spans = nullptr;
  int span_count = 0;

  // The keys of RGBA worked out once for the bordered copy, in its layout, one a pixel: for the median of bytes, 16
  // pixels at a time, and for the extremes.
  const void* keys = nullptr;       ///< Null where each pixel's cells work out their own.
  const uint8_t* pixels = nullptr;  ///< The first byte in memory of the bordered copy.
  bool sse2 = false;

  // The median of bytes, 16 pixels at a time.
  const ptrdiff_t* key_offsets = nullptr;
  const MedianNetwork* network = nullptr;

  /// The key of the copy's pixel at `pixel`, of `kChannels` samples.
  template <class T, int kChannels>
  const T* KeyAt(const T* pixel) const {
    const ptrdiff_t bytes = reinterpret_cast<const uint8_t*>(pixel) - pixels;
    return static_cast<const T*>(keys) + bytes / (ptrdiff_t{kChannels} * ptrdiff_t{sizeof(T)});
  }
};

/// Mono pixels by value, RGBA by luma.
template <class T, int kChannels>
T KeyOf(const T* pixel) {
  if constexpr (kChannels == 1) {
    return pixel[0];
  } else {
    return Luma601(pixel[0], pixel[1], pixel[2]);
  }
}

template <class T>
const T* Cell(const T* centre, ptrdiff_t offset) {
  return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(centre) + offset);
}

template <class T, int kChannels>
void Gather(const T* centre, const RankRun& run, T* keys, const T** pointers) {
  for (int i = 0; i < run.count; ++i) {
    pointers[i] = Cell(centre, run.offsets[i]);
    keys[i] = KeyOf<T, kChannels>(pointers[i]);
  }
}

/// Up to how many cells of RGBA the middle is found by the exchanges themselves; beyond, SelectMiddleOf finds where
/// they end, which costs a sort by key and a few passes over the cells, in time of about the cells: at a radius of 100,
/// about half a millisecond for each pixel, where the exchanges took a quarter of a second.
constexpr int kMostExchanged = 64;

/// Whether SelectMiddleOf finds the RGBA middle of `count` cells.
constexpr bool RunsOutTheExchanges(int count) { return count > kMostExchanged && count < (1 << 30); }

/// The keys of RGBA cells in kernel order, and the workspace of SelectMiddleOf in the scratch rows: beside the keys,
/// which take no more than a quarter of theirs, their sorted copy in the next quarter and an array of ints in the
/// other half; and in the scratch of the pointers.
template <class T>
int MiddleOfRgba(const T* centre, const RankRun& run, T* keys, const T** pointers) {
  for (int i = 0; i < run.count; ++i) keys[i] = KeyOf<T, 4>(Cell(centre, run.offsets[i]));
  uint8_t* const row = reinterpret_cast<uint8_t*>(keys);
  auto* const in_pointers = reinterpret_cast<int32_t*>(pointers);
  return SelectMiddleOf(keys, run.count,
                        MiddleWorkspace<T>{.places = in_pointers,
                                           .ranks = in_pointers + run.count,
                                           .scratch = reinterpret_cast<int32_t*>(row + 4 * size_t(run.count)),
                                           .sorted = reinterpret_cast<T*>(row + 2 * size_t(run.count))});
}

// ---- Policies: each picks the neighbour of a pixel.

/// The key of middle rank among the first `count` keys of a mono pixel's cells, which it leaves in the middle, or null
/// without keys. A mono pixel shows only that value: a sample mixed with itself stays as it is, so which of the cells
/// that hold it SelectMiddle would name, the centre or another, gives the same sample. Selecting it takes time of the
/// cells, where the exchanges take time of their square in busy areas.
template <class T>
const T* MiddleValue(T* keys, int count) {
  if (count <= 0) return nullptr;
  T* const middle = keys + count / 2;
  std::nth_element(keys, middle, keys + count);
  return middle;
}

struct Median {
  template <class T, int kChannels>
  static const T* Choose(const T* centre, const RankRun& run, T* keys, const T** pointers) {
    if constexpr (kChannels == 1) {
      Gather<T, kChannels>(centre, run, keys, pointers);
      return MiddleValue(keys, run.count);
    } else {
      if (RunsOutTheExchanges(run.count)) return Cell(centre, run.offsets[MiddleOfRgba(centre, run, keys, pointers)]);
      Gather<T, kChannels>(centre, run, keys, pointers);
      return SelectMiddle(keys, pointers, run.count);
    }
  }
};

struct Selective {
  template <class T, int kChannels>
  static const T* Choose(const T* centre, const RankRun& run, T* keys, const T** pointers) {
    if constexpr (kChannels == 1) {
      Gather<T, kChannels>(centre, run, keys, pointers);
      // The centre is the middle cell of the ellipse, as SelectOutlier takes it.
      if (run.count <= 0) return nullptr;
      const T centre_key = keys[run.count / 2];
      const T* median = MiddleValue(keys, run.count);
      return std::abs(int64_t{centre_key} - int64_t{*median}) > run.limit ? median : centre;
    } else if (RunsOutTheExchanges(run.count)) {
      const int middle = MiddleOfRgba(centre, run, keys, pointers);
      const int64_t centre_key = keys[run.count / 2];
      return std::abs(centre_key - int64_t{keys[middle]}) > run.limit ? Cell(centre, run.offsets[middle]) : centre;
    } else {
      Gather<T, kChannels>(centre, run, keys, pointers);
      return SelectOutlier(keys, pointers, run.count, run.limit);
    }
  }
};

/// The first neighbour whose key beats all before it, starting from `kStart`.
template <bool kHighest>
struct Extreme {
  static constexpr int64_t kStart = kHighest ? -1 : 0x7FFFFFFF;

  template <class T, int kChannels>
  static const T* Choose(const T* centre, const RankRun& run, T*, const T**) {
    int64_t best_key = kStart;
    const T* best = centre;
    for (int i = 0; i < run.count; ++i) {
      const T* cell = Cell(centre, run.offsets[i]);
      const int64_t key = KeyOf<T, kChannels>(cell);
      if (kHighest ? key > best_key : key < best_key) {
        best_key = key;
        best = cell;
      }
    }
    return best;
  }
};

template <class T>
T RankMix(T source, T result, T mask) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    return ApplyMask(source, result, mask, LerpTable);
  } else {
    return ApplyMask(source, result, mask);
  }
}

/// Writes pixel `x` of the row from the neighbour `chosen`: the centre where the mask is 0, else the neighbour mixed
/// with the centre by the mask, in the channels that the mode enables.
template <class T, int kChannels>
void WritePixel(const Row& row, int x, const T* centre, const T* chosen, const RankRun& run) {
  T* out = row.Out<T>() + ptrdiff_t{x} * kChannels;
  const T mask = row.mask.AtOr(x, koJXFormat<T>::kUnity);
  if (chosen == centre || mask == 0) {
    std::copy_n(centre, kChannels, out);
    return;
  }
  T result[kChannels];
  for (int c = 0; c < kChannels; ++c) result[c] = RankMix(centre[c], chosen[c], mask);
  if constexpr (kChannels == 4) {
    SelectChannels(run.mode, centre, result, out);
  } else {
    out[0] = result[0];
  }
}

template <class T, int kChannels, class Policy>
void RankRow(const Row& row, const RankRun& run) {
  T* keys = row.Scratch<T>(0);
  const T** pointers = row.Scratch<const T*>(1);
  const T* in = row.In<T>();
  for (int x = 0; x < row.width; ++x, in += kChannels) {
    const bool masked_out = row.mask && row.mask.At<T>(x) == 0;
    WritePixel<T, kChannels>(row, x, in,
                             masked_out ? in : Policy::template Choose<T, kChannels>(in, run, keys, pointers), run);
  }
}

/// Folds into `extremes` the extreme of `line[x]` to `line[x + taps - 1]` for each x below `count`, or writes it there
/// where `first`. In blocks of `taps` samples from the first, a window that does not start a block takes the end of
/// the block that it starts in and the start of the next, so it costs a few samples whatever its taps. `ends` holds
/// `count` samples.
template <class T, class Pick>
void FoldWindowExtremes(const T* line, int count, int taps, bool first, T* ends, T* extremes, Pick pick) {
  const auto fold = [&](int x, T extreme) { extremes[x] = first ? extreme : pick(extremes[x], extreme); };
  if (taps == 1) {
    for (int x = 0; x < count; ++x) fold(x, line[x]);
    return;
  }
  // From each x to the end of its block; every block that a window starts in lies within the line.
  for (int block = 0; block < count; block += taps) {
    int x = block + taps - 1;
    T extreme = line[x];
    for (; x >= count; --x) extreme = pick(extreme, line[x]);
    for (; x >= block; --x) ends[x] = extreme = pick(extreme, line[x]);
  }
  // From the start of the block of x + taps - 1 to it, which the window of a block's first x holds whole: `into` is
  // how far x lies into its block, and `last_into` how far x + taps - 1 does.
  T start = line[0];
  for (int x = 0, into = 0, last_into = taps - 1; x < count; ++x) {
    const T last = line[x + taps - 1];
    start = last_into == 0 ? last : pick(start, last);
    fold(x, into == 0 ? ends[x] : pick(ends[x], start));
    if (++into == taps) into = 0;
    if (++last_into == taps) last_into = 0;
  }
}

/// The minimum or maximum of mono, for a kernel each of whose lines holds its cells side by side: the extremes of each
/// line's windows, then the extreme of those, which costs the pixel the kernel's lines, not its cells. A mono pixel
/// shows only the value, which the same values give in any order; where it is the centre's, the first neighbour that
/// holds it, mixed with the centre by the mask, gives the centre, so the centre stands for it.
template <class T, bool kHighest>
void SpanExtremeRow(const Row& row, const RankRun& run) {
  const auto pick = [](T current, T sample) {
    return kHighest ? std::max(current, sample) : std::min(current, sample);
  };
  T* ends = row.Scratch<T>(0);
  T* extremes = row.Scratch<T>(1);
  const T* in = row.In<T>();
  for (int s = 0; s < run.span_count; ++s) {
    FoldWindowExtremes(Cell(in, run.spans[s].first), row.width, run.spans[s].cells, s == 0, ends, extremes, pick);
  }
  for (int x = 0; x < row.width; ++x) {
    const T* centre = in + x;
    WritePixel<T, 1>(row, x, centre, extremes[x] == *centre ? centre : extremes + x, run);
  }
}

/// The same on RGBA, whose winner is the first neighbour in kernel order of the best luma, taken whole: along a line,
/// each cell's luma above 32 bits that order it, the first before, so that the line's windows give the first of their
/// best; the lines, in kernel order, give way to a later one only where its best is better. So each pixel takes the
/// neighbour that the scan of every cell takes.
template <class T, bool kHighest>
void SpanExtremeRgbaRow(const Row& row, const RankRun& run) {
  const auto pick = [](uint64_t current, uint64_t cell) {
    return kHighest ? std::max(current, cell) : std::min(current, cell);
  };
  const auto order = [](uint64_t place) { return kHighest ? 0xFFFFFFFF - place : place; };
  uint64_t* line = row.Scratch<uint64_t>(0);
  uint64_t* ends = row.Scratch<uint64_t>(1);
  uint64_t* windows = row.Scratch<uint64_t>(2);
  T* best = row.Scratch<T>(3);
  const T** chosen = row.Scratch<const T*>(4);
  const T* in = row.In<T>();
  for (int s = 0; s < run.span_count; ++s) {
    const T* first = Cell(in, run.spans[s].first);
    const int cells = run.spans[s].cells;
    if (run.keys) {
      const T* keys = run.KeyAt<T, 4>(first);
      for (int i = 0; i < row.width + cells - 1; ++i) line[i] = uint64_t{keys[i]} << 32 | order(uint64_t(i));
    } else {
      for (int i = 0; i < row.width + cells - 1; ++i) {
        line[i] = uint64_t{KeyOf<T, 4>(first + ptrdiff_t{i} * 4)} << 32 | order(uint64_t(i));
      }
    }
    FoldWindowExtremes(line, row.width, cells, true, ends, windows, pick);
    for (int x = 0; x < row.width; ++x) {
      const auto key = T(windows[x] >> 32);
      if (s == 0 || (kHighest ? key > best[x] : key < best[x])) {
        best[x] = key;
        chosen[x] = first + ptrdiff_t(order(windows[x] & 0xFFFFFFFF)) * 4;
      }
    }
  }
  for (int x = 0; x < row.width; ++x) WritePixel<T, 4>(row, x, in + ptrdiff_t{x} * 4, chosen[x], run);
}

/// The extremes of RGBA from the keys of the copy, where the kernel's lines hold few cells for the row's width: each
/// pixel scans its lines' keys side by side, in kernel order, and a later line takes the pixel only with a better key.
/// So each pixel takes the neighbour that the scan of every cell takes.
template <class T, bool kHighest>
void ScanExtremeRgbaRow(const Row& row, const RankRun& run) {
  const T* in = row.In<T>();
  for (int x = 0; x < row.width; ++x) {
    const T* centre = in + ptrdiff_t{x} * 4;
    const T* chosen = centre;
    T best = 0;
    for (int s = 0; s < run.span_count; ++s) {
      const T* first = Cell(centre, run.spans[s].first);
      const T* keys = run.KeyAt<T, 4>(first);
      const T* extreme = FirstExtremeKey<kHighest>(keys, run.spans[s].cells, run.sse2);
      if (s == 0 || (kHighest ? *extreme > best : *extreme < best)) {
        best = *extreme;
        chosen = first + (extreme - keys) * 4;
      }
    }
    WritePixel<T, 4>(row, x, centre, chosen, run);
  }
}

/// The median of bytes with the network, 16 pixels at a time. On mono the middle key is the value; on RGBA it names
/// the neighbour where one alone has it, and the exchanges decide where several do.
template <int kChannels>
void FastMedianRow(const Row& row, const RankRun& run) {
  uint8_t* keys = row.Scratch<uint8_t>(0);
  const uint8_t** pointers = row.Scratch<const uint8_t*>(1);
  const uint8_t* in = row.In<uint8_t>();
  const uint8_t* key_row = kChannels == 1 ? in : run.KeyAt<uint8_t, kChannels>(in);
  int x = 0;
  uint8_t* out = row.Out<uint8_t>();
  const __m128i enabled = sse2::ChannelMask<uint8_t>(run.mode);
  for (; x + 16 <= row.width; x += 16) {
    const MedianBlock block = MedianOf16(key_row + x, run.key_offsets, *run.network);
    if constexpr (kChannels == 1) {
      if (!row.mask) {
        std::memcpy(out + x, block.middle, 16);
      } else {
        for (int i = 0; i < 16; ++i) WritePixel<uint8_t, 1>(row, x + i, in + x + i, &block.middle[i], run);
      }
      continue;
    }
    for (int i = 0; i < 16; ++i) {
      const uint8_t* centre = in + ptrdiff_t{x + i} * kChannels;
      const uint8_t* chosen;
      if (block.matches[i] == 1) {
        chosen = Cell(centre, run.offsets[block.cell[i]]);
      } else {
        // The keys are those that Choose would work out again, and the network has found their middle one.
        const uint8_t* key = key_row + x + i;
        uint8_t cells[MedianNetwork::kLargest];
        for (int k = 0; k < run.count; ++k) {
          keys[k] = key[run.key_offsets[k]];
          cells[k] = uint8_t(k);
        }
        chosen = Cell(centre, run.offsets[MiddleCell(keys, cells, run.count, block.middle[i])]);
      }
      if (row.mask) {
        WritePixel<uint8_t, kChannels>(row, x + i, centre, chosen, run);
      } else {
        std::memcpy(out + ptrdiff_t{x + i} * kChannels, chosen, kChannels);
      }
    }
    // The channels that the mode leaves out keep the centre.
    if (!row.mask && (run.mode & 0xF) != 0xF) {
      for (int i = 0; i < 64; i += 16) {
        uint8_t* block_out = out + ptrdiff_t{x} * kChannels + i;
        sse2::Store(block_out,
                    sse2::Select(enabled, sse2::Load(block_out), sse2::Load(in + ptrdiff_t{x} * kChannels + i)));
      }
    }
  }
  for (; x < row.width; ++x) {
    const uint8_t* centre = in + ptrdiff_t{x} * kChannels;
    WritePixel<uint8_t, kChannels>(row, x, centre, Median::Choose<uint8_t, kChannels>(centre, run, keys, pointers),
                                   run);
  }
}

using RankRowKernel = void(const Row&, const RankRun&);

struct RankKernels {
  const _hmwUID* format;
  int sample_bytes;
  int channels;
  RankRowKernel* rows[4];  ///< By RankFilter::Rank.
  RankRowKernel* fast_median = nullptr;
  RankRowKernel* span_extremes[2] = {};  ///< The maximum and the minimum by lines of the kernel.
  RankRowKernel* key_scans[2] = {};      ///< Of RGBA, the same by the keys of each pixel's lines.
};

template <class T, int kChannels>
constexpr RankKernels Kernels(const _hmwUID* format) {
  RankKernels kernels{format,
                      sizeof(T),
                      kChannels,
                      {RankRow<T, kChannels, Median>, RankRow<T, kChannels, Extreme<true>>,
                       RankRow<T, kChannels, Extreme<false>>, RankRow<T, kChannels, Selective>}};
  if constexpr (std::is_same_v<T, uint8_t>) kernels.fast_median = FastMedianRow<kChannels>;
  if constexpr (kChannels == 1) {
    kernels.span_extremes[0] = SpanExtremeRow<T, true>;
    kernels.span_extremes[1] = SpanExtremeRow<T, false>;
  } else {
    kernels.span_extremes[0] = SpanExtremeRgbaRow<T, true>;
    kernels.span_extremes[1] = SpanExtremeRgbaRow<T, false>;
    kernels.key_scans[0] = ScanExtremeRgbaRow<T, true>;
    kernels.key_scans[1] = ScanExtremeRgbaRow<T, false>;
  }
  return kernels;
}

constexpr RankKernels kKernels[] = {
    Kernels<uint8_t, 4>(&OXELUID_RGBA_RAW_32),
    Kernels<uint8_t, 1>(&OXELUID_MONO_RAW_8),
    Kernels<uint16_t, 4>(&OXELUID_RGBA_RAW_64),
    Kernels<uint16_t, 1>(&OXELUID_MONO_RAW_16),
};

/// The keys of the bordered copy's RGBA pixels from `first` to `end`, one a pixel, into `keys`.
template <class T>
void FindKeys(const T* pixels, size_t first, size_t end, bool sse2, T* keys) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    if (sse2) return sse2::Luma601OfRow(pixels + 4 * first, end - first, keys + first);
  }
  for (size_t i = first; i < end; ++i) keys[i] = KeyOf<T, 4>(pixels + 4 * i);
}

/// The keys of the copy are worked out where the lumas of the lines or cells of the rows come to more than this many
/// times the copy's pixels. A scan of a line's keys costs about this many steps besides two for each vector of them.
constexpr double kKeysOfCopyShare = 0.125;
constexpr double kKeyScanStart = 12;

/// Past the frame, where the neighbourhood is not cut to it, the most cells of its rectangle that a run reads for all
/// the pixels that it computes, and the most that it builds. 2^29 reads take about a second of reading them alone on
/// RGBA; the minimum and maximum of RGBA at that bound on a frame of 1 x 32 take about 0.3 s, half of it the bordered
/// copy. So on a frame of 40 x 30 the median of a radius of 100 runs (under a second of processor time on a busy frame
/// of RGBA), and one of 1,024 is refused; within the bounds the median of RGBA costs up to about 6 seconds.
constexpr double kMostFarReads = 0x1p29;
constexpr double kMostFarEntries = 0x1p24;
constexpr double kMostWidenedBytes = 0x1p29;

}  // namespace

namespace kojx {

void RankFilter::Init() {
  FreeKernel();
  SetRadius(1.0f);
}

void RankFilter::FreeKernel() {
  m_oKernel = {};
  m_nCellCount = 0;
}

int RankFilter::Verify() {
  if (koJXMonadicSpatialProc::Verify() != oxelSuccess) return oxelFailure;
  return FindKernel(kKernels, OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

std::optional<RankFilter::Rank> RankFilter::OwnRank() const {
  return dynamic_cast<const koJXMedianRankImg*>(this)      ? Rank::kMedian
         : dynamic_cast<const koJXMaxRankImg*>(this)       ? Rank::kMaximum
         : dynamic_cast<const koJXMinRankImg*>(this)       ? Rank::kMinimum
         : dynamic_cast<const koJXSelectiveRankImg*>(this) ? Rank::kSelective
                                                           : std::optional<Rank>();
}

// Every pixel that a run computes lies in the input, so that a radius of at least the input's width or height reaches
// past both its edges. The minimum and maximum of mono then read the ellipse cut to the box of the frame's width and
// height, twice those where the edges are mirrored, and give the same pixels: a radius of 2^20 on a frame of 40 x 30
// costs what one of 40 does. The median, the selective filter and the minimum and maximum of RGBA depend on how often a
// sample comes, or on which of equal lumas comes first, and read the whole ellipse.
RankFilter::Reach RankFilter::ReachOverFrame() const {
  const koJXVector2l radius = m_oIntRadius;
  Reach reach{.radius = radius};
  if (radius.x < 0 || radius.y < 0 || !m_pInput) return reach;
  const RankKernels* kernels = FindKernel(kKernels, InputFormat());
  const std::optional<Rank> rank = OwnRank();
  if (!kernels || !rank) return reach;
  const koJXImageHelper input(m_pInput);
  const koJXVector2l frame = {input.m_Width, input.m_Height};
  if (radius.x <= frame.x && radius.y <= frame.y) return reach;
  // Where the whole radius's bordered copy would be wider or taller than an image can be, the run refuses it as ever.
  const koJXBbox2l processed = PlanRegions(PlacedImage{m_pInput}).processed;
  if (processed.IsEmpty() || processed.size.x + 2 * int64_t{radius.x} > INT32_MAX ||
      processed.size.y + 2 * int64_t{radius.y} > INT32_MAX) {
    return reach;
  }

  // The extreme of mono pixels is a value, which the same values give in any order, and a neighbour that is not the
  // centre only where one before the centre, in kernel order, holds it. The ellipse cut to the box of the radius that
  // spans the frame holds, for each of its cells, one on the same side of the centre that shows the same sample, and
  // no farther, so inside the ellipse: it reads the same values, the same before the centre.
  if (kernels->channels == 1 && (*rank == Rank::kMaximum || *rank == Rank::kMinimum)) {
    reach.radius = {processor::SpanningReach(radius.x, frame.x, m_eEdgeMode),
                    processor::SpanningReach(radius.y, frame.y, m_eEdgeMode)};
    return reach;
  }
  // The median counts how often each sample comes, and the extreme of RGBA takes the first neighbour of its luma in
  // kernel order, whole: both read the whole neighbourhood, which fits where the input widened by the radius on every
  // side holds no more than 512 MiB or 64 times the input, the rectangle of the radius no more than 2^24 cells, and
  // its cells times the pixels to compute pass no more than 2^29.
  const double pixel_bytes = double(kernels->channels) * kernels->sample_bytes;
  const double widened = (processed.size.x + 2.0 * radius.x) * (processed.size.y + 2.0 * radius.y) * pixel_bytes;
  const double entries = (2.0 * radius.x + 1) * (2.0 * radius.y + 1);
  const double reads = entries * processed.size.x * processed.size.y;
  const bool widened_fits =
      widened <= kMostWidenedBytes || widened <= 64 * double(frame.x) * double(frame.y) * pixel_bytes;
  reach.fits = widened_fits && entries <= kMostFarEntries && reads <= kMostFarReads;
  return reach;
}

int RankFilter::PrepareData() {
  // The filter's own run refuses a format that no row takes; it does so before the bordered copy is made for it, which
  // far past the frame takes a second and a gigabyte, or fails for want of memory where Verify names the format. A
  // run that computes no pixel still succeeds, as it always has.
  if (m_pInput && OwnRank() && !FindKernel(kKernels, InputFormat()) &&
      !PlanRegions(PlacedImage{m_pInput}).processed.IsEmpty()) {
    return processor::RefuseAsVerifyDoes(*this, Fail(oxelErrFormatNotSupported));
  }
  // Past the frame the run reads the neighbourhood cut to what the frame can show it, where that gives the same
  // pixels, or else refuses one that costs more than it can give before anything is made for it.
  const Reach reach = ReachOverFrame();
  if (!reach.fits) return processor::RefuseAsVerifyDoes(*this, Fail(oxelErrOutOfMemory));
  m_oIntRadius = reach.radius;
  m_oKernelSize = m_oIntRadius + m_oIntRadius + koJXVector2l(1, 1);
  return koJXMonadicSpatialProc::PrepareData();
}

int RankFilter::CleanData() {
  // The whole radius of the host's, which the run may have cut to the frame.
  SetRadius(m_oRadius);
  return koJXMonadicSpatialProc::CleanData();
}

int RankFilter::BuildKernel() {
  FreeKernel();
  try {
    EllipticalKernel kernel = BuildEllipticalKernel(m_oRadius, m_oIntRadius);
    if (kernel.count > INT32_MAX) return Fail(oxelErrOutOfMemory);
    m_oKernel = std::move(kernel.cells);
    m_nCellCount = int(kernel.count);
  } catch (const std::bad_alloc&) {
    return Fail(oxelErrOutOfMemory);
  } catch (const std::length_error&) {
    return Fail(oxelErrOutOfMemory);
  }
  return oxelSuccess;
}

int RankFilter::BuildAndRun(Rank rank, double threshold) {
  const RankKernels* kernels = FindKernel(kKernels, InputFormat());
  if (!kernels) return Fail(oxelErrFormatNotSupported);
  if (BuildKernel() != oxelSuccess) return oxelFailure;
  return RunRank(rank, kernels->sample_bytes, threshold);
}

int RankFilter::RunRank(Rank rank, int sample_bytes, double threshold) {
  const RankKernels* kernels = FindKernel(kKernels, InputFormat());
  if (!kernels || kernels->sample_bytes != sample_bytes) return Fail(oxelErrFormatNotSupported);
  if (m_oProcessedRegion.IsEmpty()) return oxelSuccess;
  if (!m_pBorderedInput) return Fail(oxelErrInputHasNoPixels);
  // A host's run may build the kernel of its whole radius before PrepareData cuts the radius to the frame: its cells
  // within the cut one are those that the cut kernel holds.
  const auto cells_of = [](koJXVector2l whole) { return (2 * int64_t{whole.x} + 1) * (2 * int64_t{whole.y} + 1); };
  const koJXVector2l whole = {TruncSaturate<int>(m_oRadius.x), TruncSaturate<int>(m_oRadius.y)};
  const bool cut = whole != m_oIntRadius && whole.x >= m_oIntRadius.x && whole.y >= m_oIntRadius.y &&
                   std::cmp_equal(m_oKernel.size(), cells_of(whole));
  const koJXVector2l built = cut ? whole : m_oIntRadius;
  if (m_nCellCount == 0 || std::cmp_not_equal(m_oKernel.size(), cells_of(built))) return Fail(oxelErrNoKernel);

  const ptrdiff_t pixel_bytes = m_oInputView.m_PixelStep;
  const ptrdiff_t line_bytes = m_oInputView.m_LineJump;
  // Calls visit(dy, centre) for each line of the kernel within the radius, in kernel order, with its cell under the
  // centre's column.
  const auto for_each_line = [&](auto visit) {
    const ptrdiff_t stride = 2 * ptrdiff_t{built.x} + 1;
    for (ptrdiff_t dy = -m_oIntRadius.y; dy <= m_oIntRadius.y; ++dy) {
      visit(dy, m_oKernel.data() + (dy + built.y) * stride + built.x);
    }
  };
  const auto inside = [](uint8_t cell) { return cell != 0; };
  // The cells of each line within the radius, and whether they lie side by side in every line.
  std::vector<CellSpan> spans;
  bool side_by_side = true;
  int count = 0;
  try {
    for_each_line([&](ptrdiff_t dy, const uint8_t* centre) {
      const uint8_t* begin = centre - m_oIntRadius.x;
      const uint8_t* end = centre + m_oIntRadius.x + 1;
      const auto cells = int(std::count_if(begin, end, inside));
      if (cells == 0) return;
      const uint8_t* leftmost = std::find_if(begin, end, inside);
      const uint8_t* rightmost =
          std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(begin), inside).base() - 1;
      side_by_side &= rightmost - leftmost + 1 == cells;
      spans.push_back({(leftmost - centre) * pixel_bytes + dy * line_bytes, cells});
      count += cells;
    });
  } catch (const std::bad_alloc&) {
    return Fail(oxelErrOutOfMemory);
  }

  const double unity = sample_bytes == 1 ? 255 : 65535;
  RankRun run{.mode = m_nProcessingMode,
              .count = count,
              .limit = FloorSaturate<int32_t>(unity * threshold + 0.5),
              .pixels = m_oInputView.m_pVideoArray,
              .sse2 = m_bUseSSE2 != 0};
  RankRowKernel* kernel = kernels->rows[int(rank)];
  bool reads_cells = true;

  // The keys of RGBA worked out once for the whole bordered copy, in its layout, where the cells of the pixels would
  // each work out their own again and again. Each is its own pixel's, so the rows of the copy go in parallel where
  // those of the output would. False where the copy's lines do not hold whole pixels, or without the memory.
  AlignedBuffer<uint8_t> keys;
  const int channels = kernels->channels;
  const auto find_keys = [&] {
    const int64_t plane_bytes = (line_bytes < 0 ? -line_bytes : line_bytes) * int64_t{m_oInputView.m_Height};
    const auto rows = Saturate<int>(m_oInputView.m_Height);
    if (channels != 4 || rows <= 0 || line_bytes % pixel_bytes != 0 || !keys.Allocate(plane_bytes / 4)) return false;
    const size_t row_keys = size_t(plane_bytes / pixel_bytes) / size_t(rows);
    const auto find_rows = [&](size_t first, size_t end) {
      if (sample_bytes == 1) {
        FindKeys(run.pixels, first * row_keys, end * row_keys, run.sse2, keys.data());
      } else {
        FindKeys(reinterpret_cast<const uint16_t*>(run.pixels), first * row_keys, end * row_keys, run.sse2,
                 reinterpret_cast<uint16_t*>(keys.data()));
      }
    };
    const RunSettings settings = GetRunSettings();
    if (RunsInParallel(settings, GetRowImages(), {.parallel_unless_observed = true})) {
      static_cast<void>(WalkBands(settings, {0, 0, 1, rows}, [&](const koJXBbox2l& band) {
        find_rows(size_t(band.offset.y), size_t(band.offset.y + band.size.y));
      }));
    } else {
      find_rows(0, size_t(rows));
    }
    run.keys = keys.data();
    return true;
  };

  // The extremes take each line's windows where that costs less than every cell: about three steps a line and a
  // pixel, those of a line longer than the row once more, and on RGBA the lumas of the line. So their time goes with
  // the lines of the neighbourhood: 1080p at a radius of 300 takes about 3 s of processor time on mono and 4 s on RGBA.
  // On RGBA, where the lines' lumas would come to many times the bordered copy's pixels, the lumas of the copy are
  // worked out once, in a quarter of its memory (find_keys), and where the row is narrow for its lines each pixel scans
  // its lines' lumas 16 bytes at a time.
  // Each band then holds a few rows of the row's width and the longest line, 8 bytes a sample on RGBA, where the cells
  // take 8 bytes each.
  const int64_t width = m_oProcessedRegion.size.x;
  int64_t longest = 0;
  for (const CellSpan& span : spans) longest = std::max<int64_t>(longest, span.cells);
  const size_t cell_bytes = size_t(count) * sizeof(void*);
  const size_t line_bytes_each = size_t(width + longest) * (channels == 1 ? size_t(sample_bytes) : sizeof(uint64_t));
  size_t scratch_bytes = cell_bytes;
  int scratch_rows = 2;
  RankRowKernel* const* by_lines = kernels->span_extremes;
  if (side_by_side && (rank == Rank::kMaximum || rank == Rank::kMinimum) && by_lines[0] &&
      pixel_bytes == ptrdiff_t{channels} * sample_bytes && width + longest < (int64_t{1} << 30)) {
    double by_cells = double(count) * double(width), by_spans = double(width), lumas = 0, key_scans = 0;
    const double lanes = 16.0 / sample_bytes;
    for (const CellSpan& span : spans) {
      by_spans += (channels == 1 ? 2.0 : 3.0) * double(width) + double(std::max<int64_t>(width, span.cells)) +
                  (channels == 1 ? 0.0 : double(span.cells));
      lumas += double(width + span.cells - 1);
      key_scans += span.cells < 2 * lanes ? double(span.cells) : 2 * double(span.cells) / lanes + kKeyScanStart;
    }
    // On RGBA the keys of the copy spare the lumas of each line where they come to many times the copy's pixels;
    // each pixel then scans the keys of its lines, or the lines' windows are taken as before.
    const double rows = double(m_oProcessedRegion.size.y);
    const double copied = double(m_oInputView.m_Width) * double(m_oInputView.m_Height);
    if (channels == 4 && kKeysOfCopyShare * rows * std::min(lumas, by_cells) > copied && find_keys()) {
      const bool scans = key_scans * double(width) < by_spans;
      kernel = (scans ? kernels->key_scans : by_lines)[rank == Rank::kMaximum ? 0 : 1];
      scratch_bytes = scans ? 0 : line_bytes_each;
      scratch_rows = scans ? 0 : 5;
      reads_cells = false;
    } else if (2 * by_spans < by_cells) {
      kernel = by_lines[rank == Rank::kMaximum ? 0 : 1];
      scratch_bytes = line_bytes_each;
      scratch_rows = channels == 1 ? 2 : 5;
      reads_cells = false;
    }
    run.spans = spans.data();
    run.span_count = int(spans.size());
  }

  // The cells' places, where the kernel takes them one by one.
  std::vector<ptrdiff_t> offsets;
  if (reads_cells) {
    try {
      offsets.reserve(size_t(count));
      for_each_line([&](ptrdiff_t dy, const uint8_t* centre) {
        for (ptrdiff_t dx = -m_oIntRadius.x; dx <= m_oIntRadius.x; ++dx) {
          if (inside(centre[dx])) offsets.push_back(dx * pixel_bytes + dy * line_bytes);
        }
      });
    } catch (const std::bad_alloc&) {
      return Fail(oxelErrOutOfMemory);
    }
    run.offsets = offsets.data();
  }

  // Bytes take the median 16 pixels at a time, with the keys of RGBA worked out once for the whole bordered copy.
  MedianNetwork network;
  std::vector<ptrdiff_t> key_offsets;
  const bool fast = rank == Rank::kMedian && kernels->fast_median && m_bUseSSE2 && count <= MedianNetwork::kLargest &&
                    line_bytes % kernels->channels == 0;
  if (fast) {
    try {
      network = BuildMedianNetwork(count);
      for (const ptrdiff_t offset : offsets) key_offsets.push_back(offset / kernels->channels);
    } catch (const std::bad_alloc&) {
      return Fail(oxelErrOutOfMemory);
    }
    if (kernels->channels == 4 && !find_keys()) return Fail(oxelErrOutOfMemory);
    run.key_offsets = key_offsets.data();
    run.network = &network;
    kernel = kernels->fast_median;
  }
  // The keys and pointers of a pixel's cells, or a row's lines.
  return ForEachRow({.poll = Poll::kAfterEachRow,
                     .parallel_unless_observed = true,
                     .scratch_bytes = scratch_bytes,
                     .scratch_rows = scratch_rows},
                    [&](const Row& row) { kernel(row, run); });
}

}  // namespace kojx

unsigned char* koJXMedianRankImg::FindMedian8(unsigned char* keys, unsigned char** pointers) {
  return SelectMiddle(keys, pointers, m_nCellCount);
}

unsigned short* koJXMedianRankImg::FindMedian16(unsigned short* keys, unsigned short** pointers) {
  return SelectMiddle(keys, pointers, m_nCellCount);
}

int koJXSelectiveRankImg::Verify() {
  if (RankFilter::Verify() != oxelSuccess) return oxelFailure;
  return m_dfThreshold >= 0 && m_dfThreshold <= 1 ? oxelSuccess : Fail(oxelErrInvalidRange);
}

unsigned char* koJXSelectiveRankImg::FindResultPixel8(unsigned char* keys, unsigned char** pointers, int limit) {
  return SelectOutlier(keys, pointers, m_nCellCount, limit);
}

unsigned short* koJXSelectiveRankImg::FindResultPixel16(unsigned short* keys, unsigned short** pointers, int limit) {
  return SelectOutlier(keys, pointers, m_nCellCount, limit);
}
