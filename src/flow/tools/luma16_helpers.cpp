/*
 * Works on 16-bit luma images, with bilinear sampling, an affine warp and a one-direction
 * symmetric filter, and also turns BGRA into float luma. The 16-bit functions count rows from the
 * top, while the pixel pointers of the images count them the other way, so TopDown16 and
 * TopDownRow16 translate between the two. The warp and the filter share the checks of
 * CheckLuma16Pair and spread their work over threads, each of which writes only its own rows or
 * columns. A warp row is done in groups of eight where AVX2 allows, then in groups of four, then
 * singly.
 */
#include <emmintrin.h>

#include <cstring>

#include "flow/records/luma16_lanes.h"
#include "flow/records/records.h"
#include "flow/tools/warp_affine_avx2.h"
#include "jx/base/globals.h"
#include "jx/base/parallel_rows.h"
#include "jx/flow/field_flow.h"
#include "jx/format/format_uids.h"

using namespace kojx;
using namespace kojx::flow;

namespace {

/// A MONO_RAW_16_TD image as rows from the top.
Luma16View TopDown16(IWGImage2* image) {
  // Row 0 of the view is the highest y of the image: with 1080 rows the base is the pointer for y
  // = 1079. The pitch is halved because it counts 16-bit samples, not bytes.
  const int height = image->GetResY();
  return {reinterpret_cast<const uint16_t*>(image->GetPixelPtr(0, height - 1)),
          static_cast<ptrdiff_t>(image->GetVideoPitch() / 2), image->GetResX(), height};
}

uint16_t* TopDownRow16(IWGImage2* image, int row) {
  return reinterpret_cast<uint16_t*>(image->GetPixelPtr(0, image->GetResY() - 1 - row));
}

/// The checks of the two-image helpers: both present, both 16-bit luma, the region inside both.
int CheckLuma16Pair(IWGImage2* source, IWGImage2* destination, const koJXBbox2l& roi) {
  // Asking for the pixel pointer also catches an image that exists but has no pixels yet.
  if (!source || !destination || !source->GetPixelPtr(0, 0) || !destination->GetPixelPtr(0, 0)) {
    return oxelResultNullPointer;
  }
  if (source->GetFormat() != OXELUID_MONO_RAW_16_TD || destination->GetFormat() != OXELUID_MONO_RAW_16_TD) {
    return oxelResultInvalidArgument;
  }
  // An empty region passes without a bounds check, so callers have to test for it themselves
  // before they touch a pixel.
  if (roi.IsEmpty()) return oxelResultOk;
  const koJXBbox2l source_bounds(0, 0, source->GetResX(), source->GetResY());
  const koJXBbox2l destination_bounds(0, 0, destination->GetResX(), destination->GetResY());
  return source_bounds.Contains(roi) && destination_bounds.Contains(roi) ? oxelResultOk : oxelResultInvalidArgument;
}

/// Writes outputs x_begin .. x_end - 1 of one row, four at a time with SSE2 and the rest one by one: the same float
/// operations in the same order as BilinearLuma16 and ToLevel16, so the two give the same bits.
void WarpAffineRow(const Luma16View& plane, const AffineRow& row, int x_begin, int x_end, uint16_t* out) {
  // From 10 to 21, the lanes write 10 to 13 and 14 to 17, and the loop after them writes 18, 19
  // and 20. After an AVX2 run x_begin is where that run stopped, so fewer than eight outputs are
  // left.
  int x = x_begin;
  const __m128 m0 = _mm_set1_ps(row.m0), row_x = _mm_set1_ps(row.row_x), m2 = _mm_set1_ps(row.m2);
  const __m128 m3 = _mm_set1_ps(row.m3), row_y = _mm_set1_ps(row.row_y), m5 = _mm_set1_ps(row.m5);
  for (; x + 4 <= x_end; x += 4) {
    const __m128 xs = _mm_cvtepi32_ps(_mm_setr_epi32(x, x + 1, x + 2, x + 3));
    const __m128 sx = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m0, xs), row_x), m2);
    const __m128 sy = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m3, xs), row_y), m5);
    // A comparison with NaN is false, so a position that is not a number counts as outside.
    const __m128 inside =
        _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(sx, _mm_set1_ps(row.x_low)), _mm_cmplt_ps(sx, _mm_set1_ps(row.x_high))),
                   _mm_and_ps(_mm_cmpge_ps(sy, _mm_set1_ps(row.y_low)), _mm_cmplt_ps(sy, _mm_set1_ps(row.y_high))));
    // Inside lanes lie before the last column and row, so the 2 x 2 rule holds.
    StoreBilinearLevels(plane, sx, sy, inside, out + x);
  }
  for (; x < x_end; ++x) {
    // Keep the order of the additions, first row_x and then m2: another order can round
    // differently and make the tail of a row disagree with its lanes.
    const float sx = row.m0 * x + row.row_x + row.m2, sy = row.m3 * x + row.row_y + row.m5;
    float value = 0;
    const bool inside = sx >= row.x_low && sx < row.x_high && sy >= row.y_low && sy < row.y_high;
    out[x] = inside && BilinearLuma16(plane, sx, sy, &value) ? ToLevel16(value) : 0;
  }
}

}  // namespace

// Position y counts rows from the top. The result is cleared before the checks, so a call that
// fails them leaves 0 there.
int ZarnOpticalFlow::BilinInterpUS(IWGImage2* image, float x, float y, float& result) {
  result = 0;
  if (!image || !image->GetPixelPtr(0, 0)) return oxelResultNullPointer;
  if (image->GetFormat() != OXELUID_MONO_RAW_16_TD) return oxelResultInvalidArgument;
  return BilinearLuma16(TopDown16(image), x, y, &result) ? oxelResultOk : oxelResultFailed;
}

// Each output (x, y) takes the source at (m[0] x + m[1] y + m[2], m[3] x + m[4] y + m[5]), so m
// maps output to source and must hold six values. The region bounds both the outputs written and
// the source positions read; a position outside it gives 0.
int ZarnOpticalFlow::WarpAffine(IWGImage2* source, const float* m, const koJXBbox2l& roi, IWGImage2* destination) {
  if (const int result = CheckLuma16Pair(source, destination, roi); result != oxelResultOk || roi.IsEmpty()) {
    return result;
  }
  const Luma16View plane = TopDown16(source);
  // The upper limits are one less than the end because sampling also needs the next column and
  // row. A region from 16 to 80 accepts positions below 79: 78.9 blends columns 78 and 79, while
  // 79.0 gives 0.
  const float x_low = static_cast<float>(roi.offset.x), x_high = static_cast<float>(roi.EndX() - 1);
  const float y_low = static_cast<float>(roi.offset.y), y_high = static_cast<float>(roi.EndY() - 1);
  // The gathers index with 32 bits, so a plane too large for that takes the SSE2 path even where
  // AVX2 is present.
  const bool avx2 = UseAvx2() && GathersReach(plane);
  RunRows(roi.offset.y, static_cast<int>(roi.EndY()), koJXAutoConcurrency, koJXAnyProcessorGroup,
          [&](const RowRange& rows) {
            for (int y = rows.begin(); y < rows.end(); ++y) {
              // The products with y are the same along the row, so they are worked out once here.
              const AffineRow row{m[0], m[1] * y, m[2], m[3], m[4] * y, m[5], x_low, x_high, y_low, y_high};
              uint16_t* out = TopDownRow16(destination, y);
              const int end = static_cast<int>(roi.EndX());
              const int x = avx2 ? WarpAffineRowAvx2(plane, row, roi.offset.x, end, out) : roi.offset.x;
              WarpAffineRow(plane, row, x, end, out);
            }
          });
  return oxelResultOk;
}

// Filters in one direction per call: the horizontal kernel if there is one, else the vertical. A
// blur in both directions takes two calls.
int ZarnOpticalFlow::ConvolveSep2D(IWGImage2* source, KernelInfo* horizontal, KernelInfo* vertical, int roi_edge,
                                   const koJXBbox2l& roi, IWGImage2* destination) {
  if (const int result = CheckLuma16Pair(source, destination, roi); result != oxelResultOk) return result;
  const KernelInfo* kernel = horizontal ? horizontal : vertical;
  if (!kernel) return oxelResultInvalidArgument;
  // Tested after the kernel, so a call with no kernel is an invalid argument even for an empty
  // region.
  if (roi.IsEmpty()) return oxelResultOk;
  const int length = std::max(kernel->size1, kernel->size2);
  const int32_t taps[3] = {kernel->coefficient0, kernel->coefficient1, kernel->coefficient2};
  const Luma16View plane = TopDown16(source);
  const int x0 = roi.offset.x, x1 = static_cast<int>(roi.EndX()), y0 = roi.offset.y, y1 = static_cast<int>(roi.EndY());
  if (horizontal) {
    // The line may use samples from first to last: for columns 16 to 79 of an image 320 wide,
    // roi_edge limits it to 16 to 79, and without it the limits are 0 and 319.
    const int first = roi_edge ? x0 : 0, last = roi_edge ? x1 - 1 : plane.width - 1;
    RunRows(y0, y1, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const RowRange& rows) {
      for (int y = rows.begin(); y < rows.end(); ++y) {
        SymmetricLine16(plane.base + y * plane.pitch, 1, TopDownRow16(destination, y), 1, x0, x1, first, last, taps,
                        length, kernel->shift);
      }
    });
    return oxelResultOk;
  }
  const int first = roi_edge ? y0 : 0, last = roi_edge ? y1 - 1 : plane.height - 1;
  uint16_t* out = TopDownRow16(destination, 0);
  const ptrdiff_t out_pitch = static_cast<ptrdiff_t>(destination->GetVideoPitch() / 2);
  // The ranges are columns here, not rows: each line runs down the image, stepping by the pitch.
  // Source and destination have steps of their own, as their pitches may differ.
  RunRows(x0, x1, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const RowRange& columns) {
    for (int x = columns.begin(); x < columns.end(); ++x) {
      SymmetricLine16(plane.base + x, plane.pitch, out + x, out_pitch, y0, y1, first, last, taps, length,
                      kernel->shift);
    }
  });
  return oxelResultOk;
}

int ZarnRansacTracker::ConvertToLuma601(IWGImage2* source, IWGImage2* destination) {
  if (!source || !destination || !source->GetPixelPtr(0, 0) || !destination->GetPixelPtr(0, 0)) {
    return oxelResultNullPointer;
  }
  if (source->GetFormat() != OXELUID_BGRA_RAW_32_VIDEO || destination->GetFormat() != OXELUID_MONO_FLOAT ||
      source->GetResX() != destination->GetResX() || source->GetResY() != destination->GetResY()) {
    return oxelResultInvalidArgument;
  }
  const int width = source->GetResX();
  // Both images are addressed by the same y, so no row flip is needed.
  RunRows(0, source->GetResY(), koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const RowRange& rows) {
    for (int y = rows.begin(); y < rows.end(); ++y) {
      const uint8_t* in = source->GetPixelPtr(0, y);
      float* out = reinterpret_cast<float*>(destination->GetPixelPtr(0, y));
      for (int x = 0; x < width; ++x, in += 4) {
        // The bytes are blue, green, red and alpha, and the result stays on the 0 to 255 scale:
        // (10, 20, 30) gives 1.14 + 11.74 + 8.97 = 21.85. Alpha has weight 0 and adds nothing.
        out[x] = ((in[0] * 0.114f + in[1] * 0.587f) + in[2] * 0.299f) + in[3] * 0.0f;
      }
    }
  });
  return oxelResultOk;
}
