// The filtered resize of fast_resize.h with a filter of the host's choice, and its steps one by one.
//
// Nothing here clips. Call ClipSourceAndDestinationRectsToImageBufferDimensions on the block first, and go on only if
// it returns true: it cuts both rectangles to the source buffer and sets the edge fractions that the 4:2:2 output
// blends with. The entry points of fast_resize.h do that themselves.
//
// The filter is the one passed, with its `data`; m_eFilterType is not read here. (The entry points of fast_resize.h
// pick a filter by m_eFilterType and pass it on, with its support as the data.)
//
// As in fast_resize.h, a rectangle is given by the centres of its first and last pixels, pixel k being centred on
// k + 0.5, and last - first + 1 pixels of the source go onto last - first + 1 of the destination. To double the whole
// of a 360 x 243 source into the top-left 720 x 486 pixels of a destination with the Catmull-Rom filter:
//
//     block.m_fSrcLeft = 0.5f, block.m_fSrcRight = 359.5f, block.m_fSrcTop = 0.5f, block.m_fSrcBottom = 242.5f;
//     block.m_fDstLeft = 0.5f, block.m_fDstRight = 719.5f, block.m_fDstTop = 0.5f, block.m_fDstBottom = 485.5f;
//     if (ClipSourceAndDestinationRectsToImageBufferDimensions(&block)) {
//       double support = 2;
//       Generic2PassFilteredResize444YCbCrATo444YCbCrA8(&block, filt_catrom, &support, -2, 2);
//     }
//
// which makes the bytes of FastResize444YCbCrTo444YCbCr8 with koJXResizeFilterCatmullRom.
#pragma once

#include <cstdint>
#include <memory>

#include "jx/base/api.h"
#include "jx/transform/resize/fast_resize.h"

namespace kojx {
/// The weight at a distance of x pixels, like the filters of filter_catalog.h.
using ResizeFilter = float (*)(float x, void* data);
}  // namespace kojx

/// These resize with `filter`, whose support runs from `low` (negative) to `high` pixels. They return and throw as the
/// entry points do.
///
/// Threads: in parallel: into 4:2:2 the passes go to several threads at the automatic concurrency; into 4:4:4 they run
/// on the calling thread, not split between threads. The steps below are single rows or columns, on the calling thread.
JX_API int Generic2PassFilteredResize4444YCbCrATo422YCbYCr(ZarnPanZoom::ResizeParameterBlock* block,
                                                           kojx::ResizeFilter filter, void* data, double low,
                                                           double high);
JX_API int Generic2PassFilteredResize444YCbCrATo444YCbCrA8(ZarnPanZoom::ResizeParameterBlock* block,
                                                           kojx::ResizeFilter filter, void* data, int low, int high);

/// Owns an array of packed pixels: the four floats Cb, Y, Cr, A.
struct JX_API AlignedPackedFloatArray {
  AlignedPackedFloatArray() = default;
  AlignedPackedFloatArray(const AlignedPackedFloatArray&) = delete;
  AlignedPackedFloatArray& operator=(const AlignedPackedFloatArray&) = delete;
  ~AlignedPackedFloatArray();

  /// Replaces the array by one of `rows` times `columns` pixels. Throws std::bad_alloc.
  void Allocate(int64_t rows, int64_t columns = 1);

  void* m_pRaw = nullptr;     ///< The block that is owned.
  float* m_pfData = nullptr;  ///< The first pixel, on a 16-byte boundary.
  float* m_pfEnd = nullptr;
};

/// The state of one filtered resize.
struct JX_API ProcessParameterBlock {
  /// Sizes and allocates the buffers, m_oVertical only with `make_vertical`. Throws std::bad_alloc.
  ProcessParameterBlock(ZarnPanZoom::ResizeParameterBlock* block, kojx::ResizeFilter filter, void* data, double low,
                        double high, bool make_vertical);
  ~ProcessParameterBlock();

  ZarnPanZoom::ResizeParameterBlock* m_pResize;
  /// Where the taps lie, relative to the pixel under an output position. Both passes have the wider one's.
  int m_lHorzFirstTap, m_lHorzLastTap, m_lVertFirstTap, m_lVertLastTap;
  kojx::ResizeFilter m_pFilter;
  void* m_pFilterData;
  int m_lSrcTop, m_lSrcLeft, m_lSrcBottom, m_lSrcRight;  ///< The floors of the source edges.
  int m_lDstTop, m_lDstLeft, m_lDstBottom, m_lDstRight;  ///< The floors of the destination edges.
  int m_lOutTop, m_lOutLeft, m_lOutBottom, m_lOutRight;  ///< The same in the buffer: a field has half the rows.

  AlignedPackedFloatArray m_oIntermediate;  ///< The source rows, each as wide as the destination rectangle.
  AlignedPackedFloatArray m_oWeights;       ///< For each output position of the current pass, for each tap.
  AlignedPackedFloatArray m_oNormalizers;   ///< For each output position, 1 / the sum of its weights.
  AlignedPackedFloatArray m_oVertical;      ///< The rows of the destination rectangle that lie in its field.
  AlignedPackedFloatArray m_oRowScratch;    ///< Room for a few source rows.
  int* m_plTapOffsets = nullptr;            ///< Beside each weight, the byte offset of the pixel that it weighs.
  bool m_bMakeVertical;

 private:
  std::unique_ptr<int[]> tap_offsets_;
};

/// Sets the weights, normalisers and offsets up for one of the passes. Taps beyond an edge are mirrored.
JX_API void CalculateFilterArrays(ProcessParameterBlock* state, bool horizontal);

/// The horizontal pass for one row: from a whole source row in floats to a row of m_oIntermediate.
JX_API void FilterPacked4444PixelRow(ProcessParameterBlock* state, float* in, float* out);

/// The vertical pass for one column: from its first pixel in m_oIntermediate to its first pixel in m_oVertical.
JX_API void FilterFloatPackedPixelColumnToPackedFloat(ProcessParameterBlock* state, float* in, float* out);

/// The same into a 4:4:4 destination. `out` is the column's pixel in row m_lOutTop.
JX_API void FilterPackedPixelColumnTo444(ProcessParameterBlock* state, float* in, unsigned* out);

/// Writes the whole 4:2:2 destination: m_oVertical in the rectangle, and the background around it.
JX_API void CompositeTo422Output(ProcessParameterBlock* state);

/// Writes the rectangle's part of one destination row from row `row + offset` of m_oVertical, and blends its two ends
/// into what the destination holds.
JX_API void CompositeRowTo422Output(ProcessParameterBlock* state, int row, int offset);
