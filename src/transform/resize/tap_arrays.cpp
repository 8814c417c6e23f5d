// The state of a filtered resize: its buffers, and the taps of its two passes.
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "jx/base/memory.h"
#include "jx/base/rounding.h"
#include "transform/resize/buffers.h"

using namespace kojx;
using namespace kojx::transform::resize;
using kojx::transform::Range;

namespace {

constexpr int kPackedPixelBytes = kComponents * sizeof(float);

// Low and high are in units of the filter, so a reduction widens them by the scale. For -1 and 2,
// a scale of 2 gives taps -2 to 4, while a scale of 1 or less gives -1 to 2.
Range TapRange(double scale, double low, double high) {
  if (scale > 1) return {TruncSaturate<int>(low * scale - 0.5), TruncSaturate<int>(0.5 + scale * high)};
  return {TruncSaturate<int>(low), TruncSaturate<int>(high)};
}

/// What differs between the two passes.
struct Pass {
  float start;  ///< The source position of the first output.
  float scale;
  int64_t outputs;
  float origin;  ///< The position at which the pass's input begins.
  int64_t last_index;
  // The distance in bytes between neighbouring inputs: one packed pixel across, one whole
  // intermediate row down.
  int64_t bytes_per_index;
  Range taps;
};

Pass HorizontalPass(const ProcessParameterBlock& state) {
  const Block& block = *state.m_pResize;
  return {.start = block.m_fSrcLeft,
          .scale = HorizontalScale(block),
          .outputs = Columns(state).Size(),
          .origin = 0,
          .last_index = block.m_lSrcWidth - int64_t{1},
          .bytes_per_index = kPackedPixelBytes,
          .taps = {state.m_lHorzFirstTap, state.m_lHorzLastTap}};
}

// Reads the intermediate image, whose row 0 is the source row at floor(m_fSrcTop). The origin
// takes that row off again: a top of 10.5 starts at 0.5 within the image.
Pass VerticalPass(const ProcessParameterBlock& state) {
  const Block& block = *state.m_pResize;
  return {.start = block.m_fSrcTop,
          .scale = VerticalScale(block),
          .outputs = FrameRows(state).Size(),
          .origin = std::floor(block.m_fSrcTop),
          .last_index = SourceRows(state).Size() - 1,
          .bytes_per_index = kPackedPixelBytes * Columns(state).Size(),
          .taps = {state.m_lVertFirstTap, state.m_lVertLastTap}};
}

/// Counts and offsets are held in 32 bits.
bool FitsTapArrays(const Pass& pass) {
  // Only the overflow flags matter, not the product. The second check covers the input's size in
  // bytes, which bounds every offset because Mirror never goes past last_index.
  int product = 0;
  return pass.outputs > 0 && pass.taps.Size() > 0 &&
         !__builtin_mul_overflow(pass.outputs, pass.taps.Size(), &product) &&
         !__builtin_mul_overflow(pass.last_index + 1, pass.bytes_per_index, &product);
}

/// Reflects an index into 0 to `last`, without repeating the pixel at the edge.
int64_t Mirror(int64_t index, int64_t last) {
  // A single pixel has nothing to reflect, and the period below would be 0.
  if (last <= 0) return 0;
  // The pattern repeats every 2 * last. For a last index of 3, -1 becomes 1, 4 becomes 2 and 7
  // becomes 1.
  const int64_t folded = std::abs(index) % (2 * last);
  return folded > last ? 2 * last - folded : folded;
}

/// The filter's argument for a tap of the output at `position`. A reduction stretches the filter.
float FilterArgument(float position, float tap, float scale) {
  const double pixel = std::floor(double{position});
  // Written as a negation so that a NaN scale also takes the branch without stretching.
  if (!(scale > 1)) return static_cast<float>(pixel + 1 - position) + tap;
  const float shrink = 1 / scale;
  return shrink * tap - static_cast<float>((0.5 - pixel) + position) * shrink;
}

}  // namespace

AlignedPackedFloatArray::~AlignedPackedFloatArray() { koJXAlignedFree(m_pRaw); }

// Sizes are in packed pixels, not floats. Old contents are lost.
void AlignedPackedFloatArray::Allocate(int64_t rows, int64_t columns) {
  koJXAlignedFree(std::exchange(m_pRaw, nullptr));
  // Cleared before anything can throw, so that a failure leaves no pointer to freed memory.
  m_pfData = m_pfEnd = nullptr;

  size_t bytes = 0;
  if (__builtin_mul_overflow(rows, columns, &bytes) || __builtin_mul_overflow(bytes, kPackedPixelBytes, &bytes)) {
    throw std::bad_array_new_length();
  }
  m_pRaw = koJXAlignedMalloc(bytes, kPackedPixelBytes);
  if (!m_pRaw) throw std::bad_alloc();
  m_pfData = static_cast<float*>(m_pRaw);
  m_pfEnd = m_pfData + bytes / sizeof(float);
}

ProcessParameterBlock::ProcessParameterBlock(Block* block, ResizeFilter filter, void* data, double low, double high,
                                             bool make_vertical)
    : m_pResize(block),
      m_pFilter(filter),
      m_pFilterData(data),
      m_lSrcTop(oxelRndDown(block->m_fSrcTop)),
      m_lSrcLeft(oxelRndDown(block->m_fSrcLeft)),
      m_lSrcBottom(oxelRndDown(block->m_fSrcBottom)),
      m_lSrcRight(oxelRndDown(block->m_fSrcRight)),
      m_lDstTop(oxelRndDown(block->m_fDstTop)),
      m_lDstLeft(oxelRndDown(block->m_fDstLeft)),
      m_lDstBottom(oxelRndDown(block->m_fDstBottom)),
      m_lDstRight(oxelRndDown(block->m_fDstRight)),
      m_lOutTop(WritesField(*block) ? m_lDstTop / 2 : m_lDstTop),
      m_lOutLeft(m_lDstLeft),
      m_lOutBottom(WritesField(*block) ? m_lDstBottom / 2 : m_lDstBottom),
      m_lOutRight(m_lDstRight),
      m_bMakeVertical(make_vertical) {
  const Range across = TapRange(HorizontalScale(*block), low, high);
  const Range down = TapRange(VerticalScale(*block), low, high);
  // Both passes share one range, the one that starts lower: -2 to 4 across and -1 to 2 down give
  // -2 to 4 for both. They have to agree, because Taps reads the horizontal fields in the vertical
  // pass as well.
  const Range taps = across.first > down.first ? down : across;
  m_lHorzFirstTap = m_lVertFirstTap = static_cast<int>(taps.first);
  m_lHorzLastTap = m_lVertLastTap = static_cast<int>(taps.last);
  // Needs the positions and taps set above, and comes before the allocations that depend on these
  // sizes.
  if (!FitsTapArrays(HorizontalPass(*this)) || !FitsTapArrays(VerticalPass(*this))) throw std::bad_array_new_length();

  const int64_t columns = Columns(*this).Size();
  const int64_t rows = FrameRows(*this).Size();
  // The passes take turns with the same arrays, which therefore have to fit the longer one.
  const int64_t outputs = std::max(columns, rows);
  m_oIntermediate.Allocate(SourceRows(*this).Size(), columns);
  m_oWeights.Allocate(outputs, taps.Size());
  m_oNormalizers.Allocate(outputs);
  if (make_vertical) m_oVertical.Allocate(rows, columns);
  m_oRowScratch.Allocate(kLinesAtOnce, block->m_lSrcWidth);
  // Left uninitialised: CalculateFilterArrays has to fill it before a pass reads it.
  tap_offsets_ = std::make_unique_for_overwrite<int[]>(outputs * taps.Size());
  m_plTapOffsets = tap_offsets_.get();
}

ProcessParameterBlock::~ProcessParameterBlock() = default;

// Overwrites the arrays of the other pass, so the horizontal pass must be finished before this is
// called for the vertical one.
void CalculateFilterArrays(ProcessParameterBlock* state, bool horizontal) {
  const Pass pass = horizontal ? HorizontalPass(*state) : VerticalPass(*state);
  int* offsets = state->m_plTapOffsets;
  float* weights = state->m_oWeights.m_pfData;
  float* normalizers = state->m_oNormalizers.m_pfData;

  float position = pass.start;
  for (int64_t output = 0; output < pass.outputs; ++output, position += pass.scale) {
    float sum = 0;
    for (int64_t tap = pass.taps.first; tap <= pass.taps.last; ++tap) {
      const auto distance = static_cast<float>(tap);
      // Taps beyond the edge are mirrored back, so every offset stays within the pass's input.
      const int64_t index = Mirror(oxelRndDown(distance + (position - pass.origin)), pass.last_index);
      const float weight = state->m_pFilter(FilterArgument(position, distance, pass.scale), state->m_pFilterData);
      *offsets++ = static_cast<int>(index * pass.bytes_per_index);
      // Repeated for each component, so that Taps can load the weight as a vector and multiply a
      // whole pixel by it.
      weights = std::fill_n(weights, kComponents, weight);
      sum += weight;
    }
    // Makes up for weights that do not add up to 1, which would change the brightness: 0.5, 1 and
    // 0.5 give a normalizer of 0.5.
    normalizers = std::fill_n(normalizers, kComponents, 1 / sum);
  }
}
