// The two entry points, and the clip with which they begin.
#include "jx/transform/resize/fast_resize.h"

#include <algorithm>
#include <cmath>

#include "jx/base/error_codes.h"
#include "jx/base/rounding.h"
#include "jx/transform/resize/filter_catalog.h"
#include "transform/resize/buffers.h"

using namespace kojx::transform::resize;

namespace {

struct Filter {
  koJXResizeFilterType type;
  kojx::ResizeFilter weight;
  double support;  ///< Also the filter's data, which only the Lanczos filters read.
};

// Types that are not listed here get the unfiltered resize. The two Lanczos entries share one
// weight function and differ in the support that it reads as its data.
constexpr Filter kFilters[] = {
    {koJXResizeFilterTriangle, filt_triangle, 1},   {koJXResizeFilterQuadratic, filt_quadratic, 1.5},
    {koJXResizeFilterCubic, filt_cubic, 2},         {koJXResizeFilterCatmullRom, filt_catrom, 2},
    {koJXResizeFilterGaussian, filt_gaussian, 1.5}, {koJXResizeFilterLanczos5, filt_sinc, 5},
    {koJXResizeFilterLanczos16, filt_sinc, 16},
};

const Filter* FindFilter(const Block& block) {
  const Filter* filter = std::ranges::find(kFilters, block.m_eFilterType, &Filter::type);
  return filter == std::end(kFilters) ? nullptr : filter;
}

bool LacksBackground(const Block& block) {
  return block.m_eBackgroundMode == koJXResizeBackgroundImage && !block.m_pBackground;
}

/// One side of the two rectangles.
struct Edge {
  // These refer to fields of the caller's block, so a cut changes the block itself.
  float& source;
  float& destination;
  float& fraction;

  /// Cuts the source at the centre `source_limit`, which maps to `position` + 0.5 in the destination.
  void Cut(float source_limit, float position, float scale) const {
    // Moves the edge to the centre of the pixel that holds the cut, and the source by the same
    // amount, so both stay on the old mapping. With scale 2, a first edge at source -2.5 and
    // destination 0.5 gives position 1.5: fraction 0.5, destination 1.5, source 0.5 - 0.5 * 2 =
    // -0.5. The source may thus still lie outside the image by less than one destination pixel's
    // worth.
    const double pixel = std::floor(double{position});
    fraction = static_cast<float>(position - pixel);
    destination = static_cast<float>(pixel + 0.5);
    source = source_limit - fraction * scale;
  }
};

bool ClipAxis(const Edge& first, const Edge& last, int source_size) {
  // Edges are centres, hence the added 1. The scale is taken before either edge moves, so that
  // both cuts use the same one.
  const float scale = (1 - first.source + last.source) / (1 - first.destination + last.destination);
  const auto size = static_cast<float>(source_size);
  // The first edge's fraction is the background's share of its pixel and the last edge's is the
  // picture's, so 0 and 1 both mean an uncut edge.
  first.fraction = 0;
  last.fraction = 1;
  if (first.source < 0.5f) first.Cut(0.5f, first.destination + (0.5f - first.source) / scale - 0.5f, scale);
  if (last.source > size - 0.5f) {
    last.Cut(size - 0.5f, last.destination - ((last.source + 0.5f) - size) / scale - 0.5f, scale);
  }
  return source_size > 0 && first.source < last.source && first.destination < last.destination;
}

}  // namespace

bool ClipSourceAndDestinationRectsToImageBufferDimensions(Block* block) {
  const bool has_width = ClipAxis({block->m_fSrcLeft, block->m_fDstLeft, block->m_fLeftEdgeFraction},
                                  {block->m_fSrcRight, block->m_fDstRight, block->m_fRightEdgeFraction},  //
                                  block->m_lSrcWidth);
  // Computed before the test below, so the second axis is clipped even if the first has nothing
  // left.
  const bool has_height = ClipAxis({block->m_fSrcTop, block->m_fDstTop, block->m_fTopEdgeFraction},
                                   {block->m_fSrcBottom, block->m_fDstBottom, block->m_fBottomEdgeFraction},  //
                                   block->m_lSrcHeight);
  return has_width && has_height;
}

int ZarnPanZoom::FastResize444YCbCrTo422YCbCr8(Block* block) {
  // The source is not checked yet: a picture that lies wholly outside still gets its background,
  // and needs no source for that.
  if (!block || !block->m_pDstBuffer || LacksBackground(*block)) return oxelResultNullPointer;
  if (!ClipSourceAndDestinationRectsToImageBufferDimensions(block)) {
    LayBackground(*block, {0, block->m_lDstHeight}, {0, block->m_lDstWidth});
    return oxelResultOk;
  }
  if (!block->m_pSrcBuffer) return oxelResultNullPointer;
  if (const Filter* filter = FindFilter(*block)) {
    // The weight function's data is passed by pointer, so it needs a copy that is not const.
    double support = filter->support;
    return Generic2PassFilteredResize4444YCbCrATo422YCbYCr(block, filter->weight, &support, -support, support);
  }
  FastResize444YCbCrTo422YCbCr8NearestNeighbor(block);
  // Follows the resize, and relies on the destination edges that the clip has stored in the block.
  CopyExposedBGToDestination(block);
  return oxelResultOk;
}

int ZarnPanZoom::FastResize444YCbCrTo444YCbCr8(Block* block) {
  if (!block) return oxelResultNullPointer;
  // With nothing to show, the destination stays untouched and null buffers are no error, as they
  // are checked only afterwards.
  if (!ClipSourceAndDestinationRectsToImageBufferDimensions(block)) return oxelResultOk;
  if (!block->m_pSrcBuffer || !block->m_pDstBuffer) return oxelResultNullPointer;
  if (const Filter* filter = FindFilter(*block)) {
    double support = filter->support;
    // Unlike the 4:2:2 path, this one passes whole numbers as limits: a support of 1.5 becomes -2
    // to 2, while the weight function's data stays 1.5.
    const int reach = kojx::CeilSaturate<int>(support);
    return Generic2PassFilteredResize444YCbCrATo444YCbCrA8(block, filter->weight, &support, -reach, reach);
  }
  ResizeNearestTo444(*block);
  return oxelResultOk;
}
