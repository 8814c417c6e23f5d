// The two passes of the filtered resize.
#include "jx/transform/resize/filtered_resize.h"

#include <algorithm>
#include <atomic>
#include <type_traits>

#include "jx/base/error_codes.h"
#include "jx/base/globals.h"
#include "jx/base/parallel_rows.h"
#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/pixel/sse2.h"
#include "transform/resize/buffers.h"

using namespace kojx;
using namespace kojx::transform::resize;
using kojx::transform::Range;

namespace {

using State = ProcessParameterBlock;

/// The taps of one output position of the pass for which the arrays were last calculated.
class Taps {
 public:
  Taps(const State& state, int64_t output)
      : count_(Range{state.m_lHorzFirstTap, state.m_lHorzLastTap}.Size()),
        offsets_(state.m_plTapOffsets + output * count_),
        weights_(state.m_oWeights.m_pfData + output * count_ * kComponents),
        normalizer_(sse2::LoadFloats(state.m_oNormalizers.m_pfData + output * kComponents)) {}

  /// Filters `kLines` rows or columns, which start `distance` floats apart, and calls `store(line, pixel)`.
  template <int kLines, class Store>
  void Weigh(const float* in, int64_t distance, const Store& store) const {
    __m128 sums[kLines] = {};
    for (int64_t tap = 0; tap < count_; ++tap) {
      const float* pixel = in + offsets_[tap] / sizeof(float);
      const __m128 weight = sse2::LoadFloats(weights_ + tap * kComponents);
      for (int line = 0; line < kLines; ++line) sums[line] += sse2::LoadFloats(pixel + line * distance) * weight;
    }
    for (int line = 0; line < kLines; ++line) store(line, sums[line] * normalizer_);
  }

 private:
  int64_t count_;
  const int* offsets_;
  const float* weights_;
  __m128 normalizer_;
};

/// Calls `body(first, count)` for groups of kLinesAtOnce lines, and then for single ones. `count` is a constant.
template <class Body>
void InGroups(const Range& lines, const Body& body) {
  int64_t line = lines.first;
  for (; lines.last - line + 1 >= kLinesAtOnce; line += kLinesAtOnce) {
    body(line, std::integral_constant<int, kLinesAtOnce>());
  }
  for (; line <= lines.last; ++line) body(line, std::integral_constant<int, 1>());
}

/// The horizontal pass for `kRows` successive rows of floats.
template <int kRows>
void FilterFloatRows(const State& state, const float* in, float* out) {
  const int64_t in_pitch = int64_t{state.m_pResize->m_lSrcWidth} * kComponents;
  const int64_t width = Columns(state).Size();
  for (int64_t column = 0; column < width; ++column) {
    Taps(state, column).Weigh<kRows>(in, in_pitch, [=](int row, __m128 pixel) {
      sse2::Store(out + (row * width + column) * kComponents, pixel);
    });
  }
}

/// The horizontal pass for some rows of the intermediate image. `scratch` has room for kLinesAtOnce source rows.
void FilterRows(const State& state, const Range& rows, float* scratch) {
  const Block& block = *state.m_pResize;
  const int64_t samples = int64_t{block.m_lSrcWidth} * kComponents;
  InGroups(rows, [&](int64_t row, auto count) {
    for (int i = 0; i < count; ++i) {
      const int64_t source_row = Clamp<int64_t>(state.m_lSrcTop + row + i, 0, block.m_lSrcHeight - 1);
      std::copy_n(SourceRow(block, source_row), samples, scratch + i * samples);
    }
    FilterFloatRows<count>(state, scratch, state.m_oIntermediate.m_pfData + row * Columns(state).Size() * kComponents);
  });
}

/// The vertical pass for some rows of the destination buffer, and the `count` columns that start at `in`. It goes row
/// by row, which suits the cache, and calls `store(row, column, pixel)`.
template <class Store>
void FilterColumns(const State& state, const Range& rows, const float* in, int64_t count, const Store& store) {
  const Field field(*state.m_pResize);
  for (int64_t row = rows.first; row <= rows.last; ++row) {
    const Taps taps(state, field.FrameRow(row) - state.m_lDstTop);
    InGroups({0, count - 1}, [&](int64_t column, auto columns) {
      taps.Weigh<columns>(in + column * kComponents, kComponents,
                          [&](int i, __m128 pixel) { store(row, column + i, pixel); });
    });
  }
}

Range KeptRows(const State& state) { return Field(*state.m_pResize).BufferRows(FrameRows(state)); }

/// `out` lies in the first row of m_oVertical.
void FilterColumnsToFloats(const State& state, const Range& rows, const float* in, int64_t count, float* out) {
  const int64_t first_row = KeptRows(state).first;
  const int64_t width = Columns(state).Size();
  FilterColumns(state, rows, in, count, [=](int64_t row, int64_t column, __m128 pixel) {
    sse2::Store(out + ((row - first_row) * width + column) * kComponents, pixel);
  });
}

/// `out` lies in row `out_row` of the destination.
void FilterColumnsToBytes(const State& state, const float* in, int64_t count, uint8_t* out, int64_t out_row) {
  const Block& block = *state.m_pResize;
  // A last row that the rectangle does not cover wholly is left out.
  const int64_t height = TruncSaturate<int>(block.m_fDstBottom + 1 - block.m_fDstTop);
  const Range frame_rows = {state.m_lDstTop, std::min<int64_t>(state.m_lDstTop + height - 1, state.m_lDstBottom)};
  const Range rows = Field(block).BufferRows(frame_rows).Within(block.m_lDstHeight);

  const bool ties_to_even = UseSse2();
  const int64_t pitch = block.m_lDstRowBytes;
  FilterColumns(state, rows, in, count, [=](int64_t row, int64_t column, __m128 pixel) {
    uint8_t* bytes = out + (row - out_row) * pitch + column * kComponents;
    if (ties_to_even) {
      sse2::StoreRounded(bytes, pixel);
    } else {
      for (int c = 0; c < kComponents; ++c) bytes[c] = RoundSaturate<uint8_t>(pixel[c]);
    }
  });
}

/// Calls `body` for parts of `rows`, on several threads.
template <class Body>
void InParallel(const Range& rows, const Body& body) {
  koJXTBBExecute(0, Saturate<int>(rows.Size()), koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const RowRange& part) {
    body(Range{rows.first + part.begin(), rows.first + part.end() - 1});
  });
}

}  // namespace

void FilterPacked4444PixelRow(State* state, float* in, float* out) { FilterFloatRows<1>(*state, in, out); }

void FilterFloatPackedPixelColumnToPackedFloat(State* state, float* in, float* out) {
  FilterColumnsToFloats(*state, KeptRows(*state), in, 1, out);
}

void FilterPackedPixelColumnTo444(State* state, float* in, unsigned* out) {
  FilterColumnsToBytes(*state, in, 1, reinterpret_cast<uint8_t*>(out), state->m_lOutTop);
}

int Generic2PassFilteredResize4444YCbCrATo422YCbYCr(Block* block, ResizeFilter filter, void* data, double low,
                                                    double high) {
  State state(block, filter, data, low, high, true);
  const ScopedJobPriority priority;
  std::atomic<int> result = oxelResultOk;

  CalculateFilterArrays(&state, true);
  InParallel({0, SourceRows(state).Size() - 1}, [&](const Range& rows) {
    if (AlignedBuffer<float> scratch(kLinesAtOnce, block->m_lSrcWidth, int{kComponents}); scratch) {
      FilterRows(state, rows, scratch.data());
    } else {
      result = oxelResultOutOfMemory;
    }
  });
  if (result != oxelResultOk) return result;

  CalculateFilterArrays(&state, false);
  InParallel(KeptRows(state), [&](const Range& rows) {
    FilterColumnsToFloats(state, rows, state.m_oIntermediate.m_pfData, Columns(state).Size(),
                          state.m_oVertical.m_pfData);
  });
  CompositeTo422Output(&state);
  return oxelResultOk;
}

int Generic2PassFilteredResize444YCbCrATo444YCbCrA8(Block* block, ResizeFilter filter, void* data, int low, int high) {
  State state(block, filter, data, low, high, false);
  const Range columns = Columns(state).Within(block->m_lDstWidth);
  if (columns.Size() <= 0) return oxelResultOk;

  CalculateFilterArrays(&state, true);
  FilterRows(state, {0, SourceRows(state).Size() - 1}, state.m_oRowScratch.m_pfData);
  CalculateFilterArrays(&state, false);
  FilterColumnsToBytes(state, state.m_oIntermediate.m_pfData + (columns.first - state.m_lDstLeft) * kComponents,
                       columns.Size(), block->m_pDstBuffer + columns.first * kComponents, 0);
  return oxelResultOk;
}
