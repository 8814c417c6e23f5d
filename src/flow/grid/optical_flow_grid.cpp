#include "jx/flow/optical_flow_grid.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "flow/grid/grid_sampling.h"
#include "flow/grid/row_search.h"
#include "jx/base/parallel_rows.h"
#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/format/format_aliases.h"
#include "jx/image/image_tools.h"
#include "jx/image/image_view.h"
#include "jx/processor/row_runner.h"
#include "jx/processor/run_plan.h"

using namespace kojx;
using namespace kojx::flow;
using Entry = koJXOpticalFlowGrid::ScheduleEntry;

namespace {

constexpr int kMaxEntries = 100;
constexpr int kMaxSearchRadius = 5;

// clang-format off
Entry defaultTable[koJXOpticalFlowGrid::NumTableLevels] = {
    {256.0, 16, 0, 0, 16, 32, 1, 1000.0, 2},
    {128.0, 8, 0, 0, 16, 16, 1, 1000.0, 2},
    {64.0, 4, 0, 0, 16, 8, 1, 1000.0, 2},
    {32.0, 4, 0, 0, 32, 4, 1, 1000.0, 3},
    {16.0, 4, 0, 0, 16, 4, 1, 1000.0, 2},
    {8.0, 4, 1, 1, 32, 1, 1, 1000.0, 2},
    {4.0, 1, 0, 0, 8, 2, 1, 1000.0, 2},
    {2.0, 0, 1, 1, 8, 1, 1, 1000.0, 1},
    {1.0, 0, 0, 0, 4, 1, 1, 1000.0, 1},
};
// clang-format on

/// The grid-count ceiling: x itself when whole, else the next whole number up; towards zero below 0.
double GridCeiling(double x) {
  if (x < 0) return std::trunc(x);
  return x == std::trunc(x) ? x : std::trunc(x) + 1;
}

/// Node counts along a side of `size` pixels: enough nodes from `start` to reach the far edge minus `start`.
int NodeCount(int size, double start, double step) {
  const double count = GridCeiling((size - 1 - 2 * start) / step) + 1;
  return std::max(TruncSaturate<int>(count), 1);
}

/// The sum of the values at -radius .. radius along a line of `size`, each index clamped into the line: the first
/// and the last value repeated as often as the window passes the ends.
template <class Sum>
Sum ClampedWindowSum(int64_t radius, int size, const auto& value_at) {
  const int64_t reach = std::min<int64_t>(radius, size - 1);
  Sum sum = static_cast<Sum>((radius + 1) * value_at(0) + (radius - reach) * value_at(size - 1));
  for (int i = 1; i <= reach; ++i) sum += static_cast<Sum>(value_at(i));
  return sum;
}

/// The weight of a window of 2 radius + 1 values in 16 fraction bits.
int64_t BoxWeight(int radius) { return static_cast<int64_t>(65536.0 / (2.0 * radius + 1) + 0.5); }

/// Whether the sums of a box blur and their products with its weight fit 32 bits: up to 255 (2 r + 1) for the sums,
/// and about 255 x 65536 for the products, so for radii up to 2^16 - 1.
bool FitsInt32(int radius) { return radius < (1 << 16); }

/// The colour bytes of 4-byte pixels from all four lanes of `values`, the fourth byte of `out` kept.
void StoreColour(uint8_t* out, const uint8_t* values, int width) {
  for (int x = 0; x < width; ++x) {
    uint32_t pixel, colour;
    std::memcpy(&pixel, out + 4 * x, 4);
    std::memcpy(&colour, values + 4 * x, 4);
    pixel = (pixel & 0xFF000000u) | (colour & 0x00FFFFFFu);
    std::memcpy(out + 4 * x, &pixel, 4);
  }
}

/// (weight x sum + 0x8000) >> 16 in each of `count` lanes, stopping at 255. In Sum, which holds the products.
template <class Sum>
void ScaleSums(const Sum* sums, int64_t weight, int count, uint8_t* out) {
  const Sum w = static_cast<Sum>(weight);
  for (int i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(std::min<Sum>((w * sums[i] + 0x8000) >> 16, 255));
}

/// sums[i] += entering[i] - leaving[i] for `count` lanes; sixteen at a time in SSE2 for 32-bit sums.
template <class Sum>
void AddDifferences(Sum* sums, const uint8_t* entering, const uint8_t* leaving, int count) {
  int i = 0;
  if constexpr (std::is_same_v<Sum, int32_t>) {
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
      const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entering + i));
      const __m128i out = _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaving + i));
      const __m128i low = _mm_sub_epi16(_mm_unpacklo_epi8(in, zero), _mm_unpacklo_epi8(out, zero));
      const __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(in, zero), _mm_unpackhi_epi8(out, zero));
      const __m128i differences[4] = {
          _mm_unpacklo_epi16(low, _mm_srai_epi16(low, 15)), _mm_unpackhi_epi16(low, _mm_srai_epi16(low, 15)),
          _mm_unpacklo_epi16(high, _mm_srai_epi16(high, 15)), _mm_unpackhi_epi16(high, _mm_srai_epi16(high, 15))};
      for (int q = 0; q < 4; ++q) {
        __m128i* sum = reinterpret_cast<__m128i*>(sums + i + 4 * q);
        _mm_storeu_si128(sum, _mm_add_epi32(_mm_loadu_si128(sum), differences[q]));
      }
    }
  }
  for (; i < count; ++i) sums[i] += static_cast<Sum>(entering[i]) - static_cast<Sum>(leaving[i]);
}

/// One row of the horizontal pass: the running sums of all four lanes of each pixel, the window's indices clamped into
/// the row, kept in `sums` (4 x width) and then scaled into `out`, four lanes a pixel. For 32-bit sums a pixel's four
/// lanes go in one register.
template <class Sum>
void BlurRowAcross(const uint8_t* src, int width, int radius, int64_t weight, Sum* sums, uint8_t* out) {
  Sum sum[4];
  for (int c = 0; c < 4; ++c) {
    sum[c] = ClampedWindowSum<Sum>(radius, width, [&](int64_t i) { return int64_t{src[4 * i + c]}; });
  }
  const auto entering = [&](int x) { return src + 4 * std::min<int64_t>(int64_t{x} + radius + 1, width - 1); };
  const auto leaving = [&](int x) { return src + 4 * std::max<int64_t>(int64_t{x} - radius, 0); };
  if constexpr (std::is_same_v<Sum, int32_t>) {
    const __m128i zero = _mm_setzero_si128();
    const auto lanes = [&](const uint8_t* pixel) {
      int32_t bytes;
      std::memcpy(&bytes, pixel, 4);
      return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
    };
    __m128i running = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum));
    for (int x = 0; x < width; ++x) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 4 * x), running);
      running = _mm_add_epi32(running, _mm_sub_epi32(lanes(entering(x)), lanes(leaving(x))));
    }
  } else {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 4; ++c) {
        sums[4 * x + c] = sum[c];
        sum[c] += static_cast<Sum>(entering(x)[c]) - static_cast<Sum>(leaving(x)[c]);
      }
    }
  }
  ScaleSums(sums, weight, 4 * width, out);
}

/// Box-blurs the colour bytes of a 4-byte image into another of its size, horizontally with radius rx and then
/// vertically with ry, the edge pixels repeated. The fourth byte of the destination is not written. Each pass keeps
/// running sums, so the cost does not grow with the radius; the vertical one keeps a sum for every column and walks
/// the rows of a band in order. Rows, and bands, go in parallel up to the concurrency. The rounded weight can make the
/// gain a little above 1 for very wide windows; such values stop at 255 rather than wrap. The sums are whole numbers,
/// so their type does not change a value: 32 bits wherever they fit, which the compiler can put four to a register.
/// Both radii 0 copy the colour bytes.
template <class SumAcross, class SumDown>
int BlurImage(const RunSettings& settings, IWGImage* source, IWGImage* destination, int rx, int ry) {
  const koJXBbox2l bounds = BoundsOf(source);
  const int width = bounds.size.x, height = bounds.size.y;
  const koJXImageHelper in(source), out(destination);
  const koJXBbox2l whole(0, 0, width, height);
  const RowOptions rows{.parallel = true, .ignore_field_bits = true};
  if (rx == 0 && ry == 0) {
    const RunStatus copied = WalkRows(settings, {.region = whole}, rows, [&](const Row& line) {
      StoreColour(out.m_pPixelBase + int64_t{out.m_LineJump} * line.y,
                  in.m_pPixelBase + int64_t{in.m_LineJump} * line.y, width);
    });
    return copied.error ? -1 : 1;
  }
  const iptr<IWGImage> temporary = MakeImage(width, height, QWIF_RGBA_RAW_32);
  if (!temporary) return -1;
  const koJXImageHelper middle(temporary);

  // The temporary's fourth bytes are written too: nothing reads them.
  const int64_t across = BoxWeight(rx);
  RowOptions with_sums = rows;
  with_sums.scratch_bytes = sizeof(SumAcross) * 4 * static_cast<size_t>(width);
  const RunStatus rows_done = WalkRows(settings, {.region = whole}, with_sums, [&](const Row& line) {
    BlurRowAcross<SumAcross>(in.m_pPixelBase + int64_t{in.m_LineJump} * line.y, width, rx, across,
                             line.Scratch<SumAcross>(), middle.m_pPixelBase + int64_t{middle.m_LineJump} * line.y);
  });
  if (rows_done.error) return -1;

  const int64_t down = BoxWeight(ry);
  const auto row = [&](int64_t y) {
    return middle.m_pPixelBase + int64_t{middle.m_LineJump} * std::clamp<int64_t>(y, 0, height - 1);
  };
  const int lanes = 4 * width;
  // Each band starts its column sums afresh at its first row: they are whole numbers, so where a band starts does not
  // change them.
  const RunStatus columns_done = WalkBands(settings, whole, [&](const koJXBbox2l& band) -> RunStatus {
    AlignedBuffer<SumDown> sums(lanes);
    AlignedBuffer<uint8_t> values(lanes);
    if (!sums || !values) return {oxelErrOutOfMemory};
    const int first = band.offset.y;
    // The window of the first row: the rows inside the frame once each, the first and the last row for as many places
    // as it reaches past them.
    const int64_t top = int64_t{first} - ry, bottom = int64_t{first} + ry;
    const int64_t above = std::max<int64_t>(-top, 0), below = std::max<int64_t>(bottom - (height - 1), 0);
    const int64_t inside_from = std::max<int64_t>(top, 0), inside_to = std::min<int64_t>(bottom, height - 1);
    for (int i = 0; i < lanes; ++i) {
      sums[i] = static_cast<SumDown>(above * row(0)[i] + below * row(height - 1)[i]);
    }
    for (int64_t y = inside_from; y <= inside_to; ++y) {
      const uint8_t* line = row(y);
      for (int i = 0; i < lanes; ++i) sums[i] += line[i];
    }
    for (int y = first; y < first + band.size.y; ++y) {
      ScaleSums(sums.data(), down, lanes, values.data());
      StoreColour(out.m_pPixelBase + int64_t{out.m_LineJump} * y, values.data(), width);
      const uint8_t* entering = row(int64_t{y} + ry + 1);
      const uint8_t* leaving = row(int64_t{y} - ry);
      AddDifferences(sums.data(), entering, leaving, lanes);
    }
    return {};
  });
  return columns_done.error ? -1 : 1;
}

int blur_image(const RunSettings& settings, IWGImage* source, IWGImage* destination, int rx, int ry) {
  if (FitsInt32(rx)) {
    return FitsInt32(ry) ? BlurImage<int32_t, int32_t>(settings, source, destination, rx, ry)
                         : BlurImage<int32_t, int64_t>(settings, source, destination, rx, ry);
  }
  return FitsInt32(ry) ? BlurImage<int64_t, int32_t>(settings, source, destination, rx, ry)
                       : BlurImage<int64_t, int64_t>(settings, source, destination, rx, ry);
}

}  // namespace

// clang-format off
koJXOpticalFlowGrid::ScheduleEntry koJXOpticalFlowGrid::Tables[NumTables * NumTableLevels] = {
    // Table 0, the default.
    {256.0, 16, 0, 0, 16, 32, 1, 1000.0, 2}, {128.0, 8, 0, 0, 16, 16, 1, 1000.0, 2}, {64.0, 4, 0, 0, 16, 8, 1, 1000.0, 2},
    {32.0, 4, 0, 0, 32, 4, 1, 1000.0, 3},    {16.0, 4, 0, 0, 16, 4, 1, 1000.0, 2},   {8.0, 4, 1, 1, 32, 1, 1, 1000.0, 2},
    {4.0, 1, 0, 0, 8, 2, 1, 1000.0, 2},      {2.0, 0, 1, 1, 8, 1, 1, 1000.0, 1},     {1.0, 0, 0, 0, 4, 1, 1, 1000.0, 1},
    // Table 1.
    {256.0, 16, 0, 0, 16, 32, 1, 1000.0, 2}, {128.0, 8, 0, 0, 16, 16, 1, 1000.0, 2}, {64.0, 4, 0, 0, 16, 8, 1, 1000.0, 2},
    {32.0, 4, 0, 0, 32, 4, 1, 1000.0, 3},    {16.0, 4, 0, 0, 16, 4, 1, 1000.0, 2},   {8.0, 4, 1, 1, 32, 1, 1, 1000.0, 2},
    {4.0, 1, 1, 1, 8, 2, 1, 1000.0, 2},      {2.0, 0, 1, 1, 8, 1, 1, 1000.0, 1},     {1.0, 0, 1, 1, 4, 1, 1, 1000.0, 1},
    // Table 2.
    {256.0, 16, 0, 0, 16, 32, 1, 1000.0, 2}, {128.0, 8, 0, 0, 16, 16, 1, 1000.0, 2}, {64.0, 4, 0, 0, 16, 8, 1, 1000.0, 2},
    {32.0, 4, 0, 0, 32, 4, 1, 1000.0, 3},    {16.0, 4, 0, 0, 16, 4, 1, 1000.0, 2},   {8.0, 4, 1, 1, 32, 1, 1, 1000.0, 2},
    {4.0, 1, 1, 1, 8, 2, 1, 1000.0, 2},      {2.0, 0, 1, 1, 8, 1, 1, 1000.0, 1},     {1.0, 0, 1, 1, 4, 1, 1, 1000.0, 2},
    // Table 3.
    {256.0, 16, 0, 0, 16, 32, 1, 1000.0, 2}, {128.0, 8, 0, 0, 16, 16, 1, 1000.0, 2}, {64.0, 4, 0, 0, 16, 8, 1, 1000.0, 2},
    {32.0, 4, 0, 0, 32, 4, 1, 1000.0, 3},    {16.0, 4, 0, 0, 16, 4, 1, 1000.0, 2},   {8.0, 4, 1, 1, 32, 1, 1, 1000.0, 2},
    {4.0, 1, 1, 1, 8, 2, 1, 1000.0, 2},      {2.0, 0, 0, 0, 4, 4, 1, 1000.0, 2},     {1.0, 0, 1, 1, 8, 1, 1, 1000.0, 1},
    // Table 4.
    {256.0, 16, 0, 0, 16, 32, 1, 1000.0, 2}, {128.0, 8, 0, 0, 16, 16, 1, 1000.0, 2}, {64.0, 4, 0, 0, 16, 8, 1, 1000.0, 2},
    {32.0, 4, 0, 0, 32, 4, 1, 1000.0, 3},    {16.0, 4, 0, 0, 16, 4, 1, 1000.0, 2},   {8.0, 4, 1, 1, 32, 1, 1, 1000.0, 2},
    {4.0, 1, 1, 1, 8, 2, 1, 1000.0, 2},      {2.0, 0, 0, 0, 4, 4, 1, 1000.0, 2},     {1.0, 0, 0, 0, 8, 2, 1, 1000.0, 2},
    // Table 5.
    {256.0, 16, 0, 0, 16, 32, 1, 1000.0, 2}, {128.0, 8, 0, 0, 16, 16, 1, 1000.0, 2}, {64.0, 4, 0, 0, 16, 8, 1, 1000.0, 2},
    {32.0, 4, 0, 0, 32, 4, 1, 1000.0, 3},    {16.0, 4, 1, 1, 32, 4, 1, 1000.0, 3},   {8.0, 4, 1, 1, 32, 1, 1, 1000.0, 2},
    {4.0, 1, 1, 1, 8, 2, 1, 1000.0, 2},      {2.0, 0, 0, 0, 4, 4, 1, 1000.0, 3},     {1.0, 0, 1, 1, 8, 2, 1, 1000.0, 2},
};
// clang-format on

/// The current grid of a run: an image whose pixel memory holds the vectors, and its layout.
struct koJXOpticalFlowGrid::GridState {
  iptr<IWGImage> image;
  double* vectors = nullptr;
  int cols = -1;
  int rows = -1;
  double spacing = -1;

  /// A grid of cols x rows zero vectors, or false when it cannot be made.
  bool Make(int new_cols, int new_rows, double new_spacing) {
    iptr<IWGImage> made;
    const int64_t bytes = int64_t{16} * new_cols;
    if (bytes > INT32_MAX || koJXCreateAndAllocImage(nullptr, IID_IWGImage, static_cast<int>(bytes), new_rows,
                                                     QWIF_MONO_RAW_8_TD, made.Receive()) < 0) {
      return false;
    }
    const iptr<IWGImage2> image2 = Query<IWGImage2>(made);
    void* pixels = nullptr;
    image2->GetPixelArray(&pixels, nullptr);
    if (!pixels || image2->GetVideoPitch() != static_cast<unsigned>(bytes)) return false;
    image = std::move(made);
    vectors = static_cast<double*>(pixels);
    std::fill_n(vectors, 2 * int64_t{new_cols} * new_rows, 0.0);
    cols = new_cols;
    rows = new_rows;
    spacing = new_spacing;
    return true;
  }
};

koJXOpticalFlowGrid::koJXOpticalFlowGrid() : m_table(defaultTable) {}

int koJXOpticalFlowGrid::CheckFrames(IWGImage* image1, IWGImage* image2) {
  if (!image1 || !image2) return Fail(oxelErrNoInputImage);
  const koJXBbox2l bounds = BoundsOf(image1);
  if (FormatOf(image1) != QWIF_RGBA_RAW_32 || FormatOf(image2) != QWIF_RGBA_RAW_32) return Fail(oxelErrFormatRefused);
  if (BoundsOf(image2) != bounds) return Fail(oxelErrImageSizesDiffer);
  if (bounds.size.x < 2 || bounds.size.y < 2) return Fail(oxelErrFormatRefused);
  if (!koJXImageHelper(image1).HasPixels() || !koJXImageHelper(image2).HasPixels()) {
    return Fail(oxelErrInputHasNoPixels);
  }
  return oxelSuccess;
}

int koJXOpticalFlowGrid::CheckTable() {
  if (!m_table || m_numTableLevels < 0 || m_numTableLevels > kMaxEntries) return Fail(oxelErrInvalidParameter);
  for (int e = 0; e < m_numTableLevels; ++e) {
    const Entry& entry = m_table[e];
    if (!(entry.step > 0) || !std::isfinite(entry.step) || entry.subdivisions < 1 || entry.blurRadius < 0 ||
        std::min(entry.searchRadius, entry.subdivisions - 1) > kMaxSearchRadius) {
      return Fail(oxelErrInvalidParameter);
    }
  }
  return oxelSuccess;
}

int koJXOpticalFlowGrid::Verify() {
  if (koJXOpticalFlow::Verify() != oxelSuccess) return oxelFailure;
  if (CheckFrames(m_image1, m_image2) != oxelSuccess) return oxelFailure;
  return CheckTable();
}

namespace {

/// Whether the rows of a pass may go as a wavefront: more than one, more than one thread, and no interrupt that could
/// see how far they got.
bool RowsGoAsAWavefront(const RunSettings& settings, int rows) {
  return rows > 1 && RunsInParallel(settings, {.region = {0, 0, 1, rows}}, {.parallel_unless_observed = true});
}

/// How many nodes of a row are final, alone in its cache line: the thread of the row below reads it at every node,
/// and would otherwise also lose the line to the rows beside it as they count.
struct alignas(64) RowProgress {
  std::atomic<int> done{0};
};

/// Improves rows 0 to count - 1 as ImproveRowFast does them one after another, on several threads at once: each thread
/// takes the next row not yet taken, and each node waits for the row above as Wavefront says. A row is only taken by
/// a running thread, after the row above it, so every wait is on a row that is going. The job is the grid's rows, and
/// each share only starts a thread that takes rows in turn. At the automatic concurrency it asks for as many threads
/// as rows can go side by side, each three nodes behind the one above: a coarse grid has few rows, but each of its
/// nodes weighs many samples. 1, or -1 when a row failed, with the rows before it improved and those after it
/// untouched.
template <class Search>
int ImproveRowsAsAWavefront(const RunSettings& settings, int count, const Search& row_search) {
  std::vector<RowProgress> progress(static_cast<size_t>(count));
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  const int side_by_side = std::min(count, row_search(0).cols / 3 + 1);
  const int concurrency = settings.concurrency > 0 ? Saturate<int>(settings.concurrency) : side_by_side;
  RunRows(0, count, concurrency, settings.processor_group, [&](const RowRange&) {
    for (int r = next.fetch_add(1); r < count; r = next.fetch_add(1)) {
      RowSearch search = row_search(r);
      search.wavefront = {r > 0 ? &progress[static_cast<size_t>(r - 1)].done : nullptr,
                          &progress[static_cast<size_t>(r)].done};
      if (ImproveRowFast(search) != 1) failed = true;
    }
  });
  return failed ? -1 : 1;
}

}  // namespace

int koJXOpticalFlowGrid::RunSchedule(IWGImage* image1, IWGImage* image2, int first, int end, double grid_start,
                                     GridState& grid) {
  const koJXBbox2l bounds = BoundsOf(image1);
  const int width = bounds.size.x, height = bounds.size.y;
  const int n = m_numTableLevels;

  Entry work[kMaxEntries];
  std::copy_n(m_table, n, work);
  if (m_smoothness >= 0) {
    for (int e = 0; e < n; ++e) {
      if (work[e].step < 64) work[e].smoothness = m_smoothness;
    }
  }
  if (m_zeroStartEntry < first && first > 0) {
    const Entry& before = work[first - 1];
    if (!grid.Make(NodeCount(width, grid_start, before.step), NodeCount(height, grid_start, before.step),
                   before.step)) {
      return Fail(oxelErrOutOfMemory);
    }
  }
  if (first >= end) return oxelSuccess;

  const iptr<IWGImage> blurred1 = MakeImage(width, height, QWIF_RGBA_RAW_32);
  const iptr<IWGImage> blurred2 = MakeImage(width, height, QWIF_RGBA_RAW_32);
  if (!blurred1 || !blurred2) return Fail(oxelErrOutOfMemory);
  const ValidArea area{double(m_staticBorder[0]), double(int64_t{width} - m_staticBorder[1] - 1),
                       double(m_staticBorder[2]), double(int64_t{height} - m_staticBorder[3] - 1)};

  const RunSettings settings = GetRunSettings();
  int blurred_radius = -1;
  for (int e = first; e < end; ++e) {
    const Entry& entry = work[e];
    if (entry.blurRadius != blurred_radius) {
      if (blur_image(GetRunSettings(), image1, blurred1, entry.blurRadius, entry.blurRadius) != 1 ||
          blur_image(GetRunSettings(), image2, blurred2, entry.blurRadius, entry.blurRadius) != 1) {
        return Fail(oxelErrOutOfMemory);
      }
      blurred_radius = entry.blurRadius;
    }
    const int cols = NodeCount(width, grid_start, entry.step), rows = NodeCount(height, grid_start, entry.step);
    if (cols != grid.cols || rows != grid.rows) {
      GridState refined;
      if (!refined.Make(cols, rows, entry.step)) return Fail(oxelErrOutOfMemory);
      if (e != m_zeroStartEntry && grid.vectors) {
        // Each node of the new grid is read from the old one alone, so its rows go in parallel.
        const auto refine_row = [&](const Row& line) {
          for (int j = 0; j < cols; ++j) {
            const Vector2 v = InterpolateVector(grid.cols, grid.rows, grid.vectors, j * entry.step / grid.spacing,
                                                line.y * entry.step / grid.spacing);
            double* node = refined.vectors + 2 * (int64_t{line.y} * cols + j);
            node[0] = v.u;
            node[1] = v.v;
          }
        };
        const RunStatus refined_rows = WalkRows(settings, {.region = {0, 0, cols, rows}},
                                                {.parallel = true, .ignore_field_bits = true}, refine_row);
        if (refined_rows.error) return Fail(oxelErrOutOfMemory);
      }
      grid = std::move(refined);
    }
    int last_row = grid.rows - 1;
    if (grid_start >= grid.spacing) {
      last_row =
          TruncSaturate<int>(std::min<double>(grid.rows - 1, GridCeiling((height - 1 - grid_start) / grid.spacing)) -
                             std::max(std::floor(grid_start / grid.spacing), 0.0));
    }
    const int radius = std::min(entry.searchRadius, entry.subdivisions - 1);
    const int k = entry.samplesPerCell;
    const double lambda = (2.0 * k - 1) * (2.0 * k - 1) * 0.25 * entry.smoothness;
    const auto row_search = [&](int r) {
      return RowSearch{
          m_bUseSSE2 != 0, blurred1, blurred2,           area,   grid.cols,      grid.rows, grid_start, grid.spacing,
          grid.vectors,    radius,   entry.subdivisions, lambda, std::max(1, k), r,         nullptr};
    };
    for (int pass = 0; pass < entry.passes; ++pass) {
      if (IsInterrupted()) continue;
      if (RowsGoAsAWavefront(settings, last_row + 1)) {
        if (ImproveRowsAsAWavefront(settings, last_row + 1, row_search) != 1) return oxelFailure;
        continue;
      }
      for (int r = 0; r <= last_row; ++r) {
        if (ImproveRowFast(row_search(r)) != 1) return oxelFailure;
        if (IsInterrupted()) break;
      }
    }
  }
  return oxelSuccess;
}

int koJXOpticalFlowGrid::Execute() {
  if (koJXOpticalFlowGrid::Verify() != oxelSuccess) return oxelFailure;
  const koJXBbox2l bounds = BoundsOf(m_image1);
  const int width = bounds.size.x, height = bounds.size.y;
  const int n = m_numTableLevels;
  // Levels beyond the ends of int reach as far as those at them, and their differences from n do not overflow.
  const auto level = [](int64_t value) { return std::clamp<int64_t>(value, INT_MIN, INT_MAX); };
  int first = static_cast<int>(std::clamp<int64_t>(n - level(m_numLevels), 0, std::max(n - 1, 0)));
  const int end = static_cast<int>(std::clamp<int64_t>(n - level(m_endLevel), 0, n));
  first = std::min(std::max(first, m_zeroStartEntry), n);

  GridState grid;
  if (RunSchedule(m_image1, m_image2, first, end, m_gridStart, grid) != oxelSuccess) return oxelFailure;

  // Each pixel's vector is read from the grid alone, so the rows go in parallel.
  const auto write_row = [&](const Row& line) {
    const int y = line.y;
    for (int x = 0; x < width; ++x) {
      Vector2 v;
      if (!grid.vectors) {
        v = {};
      } else if (grid.cols == width && grid.rows == height) {
        const double* node = grid.vectors + 2 * (int64_t{y} * width + x);
        v = {node[0], node[1]};
      } else {
        v = InterpolateVector(grid.cols, grid.rows, grid.vectors, x / grid.spacing, y / grid.spacing);
      }
      m_flowX[int64_t{y} * width + x] = v.u;
      m_flowY[int64_t{y} * width + x] = v.v;
    }
  };
  static_cast<void>(WalkRows(GetRunSettings(), {.region = {0, 0, width, height}},
                             {.parallel = true, .ignore_field_bits = true}, write_row));
  return oxelSuccess;
}

int koJXOpticalFlowGrid::FindFlow(IWGImage* image1, IWGImage* image2, int, FlowConstraint*, int firstEntry,
                                  int endEntry, double gridStart, int* cols, int* rows, double* spacing,
                                  IWGImage** gridImage, double** grid) {
  const auto hand_out = [&](GridState& state) {
    if (cols) *cols = state.cols;
    if (rows) *rows = state.rows;
    if (spacing) *spacing = state.spacing;
    if (grid) *grid = state.vectors;
    if (gridImage) {
      *gridImage = state.image.Detach();
    }
  };
  GridState state;
  if (CheckFrames(image1, image2) != oxelSuccess || CheckTable() != oxelSuccess) {
    hand_out(state);
    return oxelFailure;
  }
  const int n = m_numTableLevels;
  // Entries before the table's first do not exist: a negative start is the first entry.
  const int first = std::clamp(std::max(firstEntry, m_zeroStartEntry), 0, n);
  const int end = std::min(n, endEntry);
  if (RunSchedule(image1, image2, first, end, gridStart, state) != oxelSuccess) {
    GridState none;
    hand_out(none);
    return oxelFailure;
  }
  hand_out(state);
  return oxelSuccess;
}

int koJXOpticalFlowGrid::FindFlowUsingOneAtATimeGridSearch(int, int, int firstRow, int lastRow, IWGImage* image1,
                                                           IWGImage* image2, int, FlowConstraint*, int cols, int rows,
                                                           double gridStart, double spacing, double* grid,
                                                           int searchRadius, int auxRadius, int subdivisions,
                                                           int samplesPerCell, int, double lambda) {
  static_cast<void>(auxRadius);
  if (CheckFrames(image1, image2) != oxelSuccess) return oxelFailure;
  if (!grid || cols < 1 || rows < 1 || subdivisions < 1) return Fail(oxelErrInvalidParameter);
  const koJXBbox2l bounds = BoundsOf(image1);
  const ValidArea area{double(m_staticBorder[0]), double(int64_t{bounds.size.x} - m_staticBorder[1] - 1),
                       double(m_staticBorder[2]), double(int64_t{bounds.size.y} - m_staticBorder[3] - 1)};
  if (lastRow - firstRow < 0) return oxelSuccess;
  const int count = std::min(lastRow - firstRow, rows - 1);
  const auto row_search = [&](int i) {
    return RowSearch{m_bUseSSE2 != 0,
                     image1,
                     image2,
                     area,
                     cols,
                     rows,
                     gridStart,
                     spacing,
                     grid,
                     std::min(searchRadius, subdivisions - 1),
                     subdivisions,
                     lambda,
                     std::max(1, samplesPerCell),
                     i,
                     nullptr};
  };
  if (RowsGoAsAWavefront(GetRunSettings(), count + 1))
    return ImproveRowsAsAWavefront(GetRunSettings(), count + 1, row_search);
  for (int i = 0; i <= count; ++i) {
    if (const int result = ImproveRowFast(row_search(i)); result != 1) return result;
    if (IsInterrupted()) return oxelSuccess;
  }
  return oxelSuccess;
}
