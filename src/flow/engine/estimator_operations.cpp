// The pyramid, conversion and derivative operations of the motion estimator.
#include <algorithm>
#include <cstring>

#include "flow/records/records.h"
#include "jx/base/rounding.h"
#include "jx/flow/motion_estimator.h"

using namespace kojx;
using namespace kojx::flow;

namespace {

/// How far a region of `start` .. `end` - 1 may be extended by `wanted` before it reaches 0 or `size` - 1.
int Before(int start, int wanted) { return start - wanted < 0 ? start : wanted; }
// `end` is one past the region, so its last sample is end - 1. With size 10, end 8 and wanted 3,
// sample 7 + 3 would pass 9, and the answer is 2: samples 8 and 9.
int After(int end, int wanted, int size) { return (end - 1) + wanted > size - 1 ? size - 1 - (end - 1) : wanted; }

/// Copies the edge samples of `region` outward: `left` and `right` columns in each of its rows, then (with `rows`)
/// `above` and `below` rows over its columns and the columns just filled.
template <class T>
void Extend(_IplImage& image, const Region& region, int left, int right, int above, int below, bool columns,
            bool rows) {
  if (columns) {
    for (int y = region.y0; y < region.y1; ++y) {
      T* line = RowOf<T>(image, y);
      // The counts must already be cut by Before and After, as nothing here checks them against
      // the image. The region must have at least one column and one row, since its edge samples
      // are read.
      std::fill(line + region.x0 - left, line + region.x0, line[region.x0]);
      std::fill(line + region.x1, line + region.x1 + right, line[region.x1 - 1]);
    }
  }
  if (rows) {
    // The rows come second and span the columns just filled, so the corners get the value of the
    // region's nearest corner sample.
    const int first = columns ? region.x0 - left : region.x0;
    const int count = columns ? region.Width() + left + right : region.Width();
    for (int y = region.y0 - above; y < region.y0; ++y) {
      std::memcpy(RowOf<T>(image, y) + first, RowOf<T>(image, region.y0) + first, sizeof(T) * count);
    }
    for (int y = region.y1; y < region.y1 + below; ++y) {
      std::memcpy(RowOf<T>(image, y) + first, RowOf<T>(image, region.y1 - 1) + first, sizeof(T) * count);
    }
  }
}

/// One line of the doubling interpolation: n samples into 2 n - 1 outputs, or 2 n when `whole`. A missing neighbour
/// is the line's last sample.
void UpsampleLine(const float* in, ptrdiff_t in_step, float* out, ptrdiff_t out_step, int n, bool whole, float side,
                  float half, float centre) {
  // Clamping makes the end samples stand in for what lies beyond them: k = -1 reads sample 0, and
  // k = n reads sample n - 1.
  const auto at = [&](int k) { return in[std::clamp(k, 0, n - 1) * in_step]; };
  for (int j = 0; j < n; ++j) {
    out[2 * j * out_step] = centre * at(j) + side * (at(j - 1) + at(j + 1));
    // Three samples give outputs 0 to 4. The last sample has no right neighbour, so output 5 is
    // written only when `whole`, from that sample taken twice.
    if (j < n - 1 || whole) out[(2 * j + 1) * out_step] = half * (at(j) + at(j + 1));
  }
}

/// UpsampleLine down each of the columns 0 to width - 1 of `in` (n rows, `in_pitch` apart) into the rows of `out`, for
/// the input row j: the output rows 2 j and (where there is one) 2 j + 1, a row at a time, so that every row is read
/// and written as it lies: the same values.
void UpsampleColumns(const float* in, ptrdiff_t in_pitch, float* out, ptrdiff_t out_pitch, int width, int n, bool whole,
                     float side, float half, float centre, int j) {
  const auto row = [&](int k) { return in + std::clamp(k, 0, n - 1) * in_pitch; };
  // Input row j reads rows j - 1 to j + 1 and writes output rows 2 j and 2 j + 1 alone. Calls for
  // different j therefore share no output and may run in any order, as long as `in` and `out` do
  // not overlap.
  const float *above = row(j - 1), *here = row(j), *below = row(j + 1);
  float* even = out + 2 * j * out_pitch;
  for (int x = 0; x < width; ++x) even[x] = centre * here[x] + side * (above[x] + below[x]);
  if (j < n - 1 || whole) {
    float* odd = even + out_pitch;
    for (int x = 0; x < width; ++x) odd[x] = half * (here[x] + below[x]);
  }
}

}  // namespace

// Writes the given rectangle, grown by `margin` and cut to the image, into `roi`. First and last
// are both inclusive. Returns -1 and leaves `roi` alone when nothing remains.
int MotionEstimator::setROIBounds(_IplROI* roi, int firstColumn, int lastColumn, int firstRow, int lastRow, int margin,
                                  int exact, int imageWidth, int imageHeight) {
  int left = std::max(firstColumn - margin, 0), right = std::min(lastColumn + margin, imageWidth - 1);
  int top = std::max(firstRow - margin, 0), bottom = std::min(lastRow + margin, imageHeight - 1);
  if (!exact) {
    // Unless `exact`, the rectangle starts on even and ends on odd coordinates, so both its sides
    // are even. Columns 5 to 10 with margin 2 in a wide image give 3 to 12, then 2 to 13.
    left -= left % 2;
    top -= top % 2;
    // Growing by one is preferred; at the border the end moves inward instead. In an image 13
    // wide, a right end of 12 becomes 11.
    if (right % 2 == 0) right += right + 1 < imageWidth ? 1 : -1;
    if (bottom % 2 == 0) bottom += bottom + 1 < imageHeight ? 1 : -1;
  }
  if (right - left + 1 <= 0 || bottom - top + 1 <= 0 || right > imageWidth || bottom > imageHeight) return -1;
  ojrxSetROI(roi, 0, left, top, right - left + 1, bottom - top + 1);
  return 0;
}

int MotionEstimator::setROIBounds(_IplROI* destination, _IplROI* source, int margin, int exact, int imageWidth,
                                  int imageHeight) {
  // The bounds are computed from `source` before the call, so both arguments may be the same
  // record. `source` must not be null.
  return setROIBounds(destination, source->xOffset, source->xOffset + source->width - 1, source->yOffset,
                      source->yOffset + source->height - 1, margin, exact, imageWidth, imageHeight);
}

int MotionEstimator::extendROIBorder(_IplImage* image, int mode, int width) {
  if (image->depth != 32 && image->depth != 16) return -1;
  const Region region = RegionOf(*image);
  if (region.IsEmpty()) return 0;
  // Mode 0 extends the columns, 1 the rows and 2 both; another mode does nothing and still returns
  // 0.
  const bool columns = mode == 0 || mode == 2, rows = mode == 1 || mode == 2;
  if (!columns && !rows) return 0;
  // The reach is cut at the image's borders, so a region that touches a border is not extended on
  // that side.
  const int left = Before(region.x0, width), right = After(region.x1, width, image->width);
  const int above = Before(region.y0, width), below = After(region.y1, width, image->height);
  if (image->depth == 32) {
    Extend<float>(*image, region, left, right, above, below, columns, rows);
  } else {
    Extend<uint16_t>(*image, region, left, right, above, below, columns, rows);
  }
  return 0;
}

// Smooths along x into work16A, then along y into work16B, and takes every second sample of that.
// Both work images are left with the region of this call as their roi, and workROI may be
// overwritten.
int MotionEstimator::decimateByTwo(_IplImage* source, _IplImage* destination, int clear) {
  const int source_width = source->width, source_height = source->height;
  if (clear) {
    work16A->roi = nullptr;
    if (source->roi) {
      const _IplROI& roi = *source->roi;
      // The same widening and rounding as setROIBounds without `exact`, with roiMargin as the
      // margin. It limits the clearing only: the convolutions get the source's own region further
      // down.
      int left = std::max(roi.xOffset - roiMargin, 0), top = std::max(roi.yOffset - roiMargin, 0);
      left -= left % 2;
      top -= top % 2;
      int right = std::min(roi.xOffset + roi.width - 1 + roiMargin, source_width - 1);
      int bottom = std::min(roi.yOffset + roi.height - 1 + roiMargin, source_height - 1);
      if (right % 2 == 0) right += right + 1 <= source_width - 1 ? 1 : -1;
      if (bottom % 2 == 0) bottom += bottom + 1 <= source_height - 1 ? 1 : -1;
      if (right - left + 1 <= 0 || bottom - top + 1 <= 0 || right > source_width || bottom > source_height) return -1;
      ojrxSetROI(workROI, 0, left, top, right - left + 1, bottom - top + 1);
      work16A->roi = workROI;
    }
    ojrxSet(work16A, 0);
  }
  if (source->depth != 16) return -1;
  _IplROI* region_record = source->roi;
  // A source without a roi is treated as one whole region, lent by workROI because the work images
  // need a record to point to.
  if (!region_record) {
    if (source_width < 1 || source_height < 1) return -1;
    ojrxSetROI(workROI, 0, 0, 0, source_width, source_height);
    region_record = workROI;
  }
  work16A->roi = work16B->roi = region_record;
  const Region region = RegionOf(*source);
  if (region.IsEmpty()) return 0;
  // Half the kernel's longer side, whichever way it is stored: 5 taps reach 2 samples.
  const int reach = std::max(binomialX->nCols, binomialX->nRows) / 2;
  // This writes into the source itself: the samples beside its region are replaced by copies of
  // the region's edge, so the caller cannot count on them afterwards. A region of full width needs
  // none.
  if (source->roi && region.Width() < source_width) {
    Extend<uint16_t>(*source, region, Before(region.x0, reach), After(region.x1, reach, source_width), 0, 0, true,
                     false);
  }
  ConvolveSep2D(runSettings, source, work16A, binomialX, nullptr, false);
  // The rows can be extended only now, because the vertical pass reads work16A and the pass along
  // x has just filled it.
  if (region.Height() < work16A->height) {
    const int vertical_reach = std::max(binomialY->nCols, binomialY->nRows) / 2;
    Extend<uint16_t>(*work16A, region, 0, 0, Before(region.y0, vertical_reach),
                     After(region.y1, vertical_reach, work16A->height), false, true);
  }
  ConvolveSep2D(runSettings, work16A, work16B, nullptr, binomialY, false);
  // Samples are dropped last: the smoothing needs them all, and dropping them first would fold
  // fine detail into the coarse level.
  ojrxDecimate(work16B, destination, 1, 2, 1, 2, 1);
  return 0;
}

int MotionEstimator::multiplyAndUpsampleByTwo(_IplImage* destination, _IplImage* source) {
  if (source->depth != 32 || destination->depth != 32) return -1;
  const int width = source->width, height = source->height;
  // The destination's size picks the form for each axis: a source 5 wide fills 10 columns if the
  // destination is exactly 10 wide, else 9. A larger destination keeps its remaining samples.
  const bool whole_x = destination->width == 2 * width, whole_y = destination->height == 2 * height;
  const int out_width = whole_x ? 2 * width : 2 * width - 1, out_height = whole_y ? 2 * height : 2 * height - 1;
  // floatA holds the lines doubled along x only, so it needs the output's width but just the
  // source's height.
  if (width < 1 || height < 1 || out_width > floatA->width || height > floatA->height ||
      out_width > destination->width || out_height > destination->height) {
    return -1;
  }
  // Rows of images other than floatA go in any order; into floatA itself they keep theirs, as each output then reads
  // and writes only its own column, in the order of the rows, so that the values are those of doubling each column in
  // turn.
  const RunSettings& rows = source == floatA || destination == floatA ? kOnOneThread : runSettings;
  ForEachRegionRow(rows, {0, 0, width, height}, [&](int y) {
    UpsampleLine(RowOf<const float>(*source, y), 1, RowOf<float>(*floatA, y), 1, width, whole_x, upTapSide, upTapHalf,
                 upTapCentre);
  });
  // Starts after the whole horizontal pass, as input row j also reads row j + 1 of floatA. The
  // walk is over input rows, each giving one or two output rows.
  ForEachRegionRow(rows, {0, 0, out_width, height}, [&](int j) {
    UpsampleColumns(RowOf<const float>(*floatA, 0), floatA->widthStep / 4, RowOf<float>(*destination, 0),
                    destination->widthStep / 4, out_width, height, whole_y, upTapSide, upTapHalf, upTapCentre, j);
  });
  return 0;
}

int MotionEstimator::convertFixedToFloat(_IplImage* destination, _IplImage* source) {
  if (destination->depth != 32) return -1;
  // The source's roi sets the region and the destination only bounds it; its own roi is not
  // consulted. Samples keep their coordinates, and those outside the region stay as they were.
  const Region region = RegionOf(*source).Intersect(BoundsOf(*destination));
  if (source->depth == 16) {
    ForEachRegionRow(runSettings, region, [&](int y) {
      for (int x = region.x0; x < region.x1; ++x) {
        // The factor is 1/256, so 384 becomes 1.5.
        RowOf<float>(*destination, y)[x] = RowOf<const uint16_t>(*source, y)[x] * 0.00390625f;
      }
    });
    return 0;
  }
  if (source->depth == kIplDepthSigned16) {
    ForEachRegionRow(runSettings, region, [&](int y) {
      for (int x = region.x0; x < region.x1; ++x) {
        // Signed samples have one fractional bit less: the factor is 1/128, and 192 becomes 1.5.
        RowOf<float>(*destination, y)[x] = RowOf<const int16_t>(*source, y)[x] * 0.0078125f;
      }
    });
    return 0;
  }
  return -1;
}

int MotionEstimator::convertFloatToFixed(_IplImage* destination, _IplImage* source) {
  if (destination->depth != 16 || source->depth != 32) return -1;
  // Here the destination's roi sets the region, the reverse of convertFixedToFloat.
  const Region region = RegionOf(*destination).Intersect(BoundsOf(*source));
  ForEachRegionRow(runSettings, region, [&](int y) {
    for (int x = region.x0; x < region.x1; ++x) {
      // The product goes through 64 bits so that the clamp sees its true size before narrowing:
      // 1.5 gives 384, 300 gives 76800 and is stored as 65535, and a negative value is stored as
      // 0.
      const int64_t value = TruncSaturate<int64_t>(RowOf<const float>(*source, y)[x] * 256.0f);
      RowOf<uint16_t>(*destination, y)[x] = static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 65535));
    }
  });
  return 0;
}

// Gives the x and y derivatives as the mean over both frames, and the time derivative as their
// smoothed difference. The float work images are overwritten, and the region is that of `first`.
int MotionEstimator::computeFxFyFtDerivatives(_IplImage* first, _IplImage* second, _IplImage* fx, _IplImage* fy,
                                              _IplImage* ft) {
  const bool known = [](int depth) { return depth == 16 || depth == kIplDepthSigned16; }(first->depth) &&
                     (second->depth == 16 || second->depth == kIplDepthSigned16);
  _IplROI* region_record = first->roi;
  // Every work and output image takes the roi of `first`, even when the depths are refused just
  // after. `second` keeps its own, which decides what is converted into floatB.
  for (_IplImage* image : {floatA, floatB, floatTemp, floatAx, floatBx, floatAy, floatBy, fx, fy, ft}) {
    image->roi = region_record;
  }
  if (!known) return -1;
  convertFixedToFloat(floatA, first);
  convertFixedToFloat(floatB, second);
  const Region region = RegionOf(*first);
  int reach = 0;
  if (region.Width() < floatA->width) {
    // One reach serves the kernels compared here, so a single extension of each frame is enough.
    // It stays 0 when the region has the full width.
    reach = std::max({diffY->nCols, diffY->nRows, diffX->nCols, diffX->nRows, smoothX->nCols, smoothX->nRows}) / 2;
    extendROIBorder(floatA, 2, reach);
    extendROIBorder(floatB, 2, reach);
  }
  ConvolveSep2DFP(runSettings, floatA, floatAx, floatTemp, diffX, nullptr, false);
  ConvolveSep2DFP(runSettings, floatB, floatBx, floatTemp, diffX, nullptr, false);
  ConvolveSep2DFP(runSettings, floatA, floatAy, floatTemp, nullptr, diffY, false);
  ConvolveSep2DFP(runSettings, floatB, floatBy, floatTemp, nullptr, diffY, false);
  // Smoothing the difference reads samples around the region, so the difference is taken over a
  // wider one. Columns 10 to 19 with a reach of 2 become 8 to 21, cut at the image's borders.
  if (reach != 0) {
    const int left = std::max(region.x0 - reach, 0), top = std::max(region.y0 - reach, 0);
    const int right = std::min(region.x1 - 1 + reach, floatA->width - 1);
    const int bottom = std::min(region.y1 - 1 + reach, floatA->height - 1);
    if (right < left || bottom < top) return -1;
    ojrxSetROI(workROI, 0, left, top, right - left + 1, bottom - top + 1);
    floatTemp->roi = floatB->roi = floatA->roi = workROI;
  }
  Subtract(runSettings, floatB, floatA, floatTemp);
  // Back to the caller's region before smoothing, so that `ft` is computed for the same samples as
  // the other derivatives.
  floatTemp->roi = floatB->roi = floatA->roi = region_record;
  // floatB serves as scratch from here on, so its derivatives and the difference must have been
  // taken before.
  ConvolveSep2DFP(runSettings, floatTemp, ft, floatB, smoothX, smoothY, false);
  Add(runSettings, floatAx, floatBx, fx);
  // Halves the sum of the two frames' derivatives: 3 and 5 give 4.
  MultiplySFP(runSettings, fx, fx, 0.5f);
  Add(runSettings, floatAy, floatBy, fy);
  MultiplySFP(runSettings, fy, fy, 0.5f);
  return 0;
}

int MotionEstimator::matrixMult3x3Homog(float* a, float* b, float* out) {
  // Both matrices are taken to end in the row 0 0 1, so their elements 6 to 8 are never read. Two
  // pure shifts add up: a[2] = 3 and b[2] = 4 give 1 * 4 + 3 + 0 = 7.
  const float product[6] = {a[0] * b[0] + a[1] * b[3], a[0] * b[1] + a[1] * b[4], a[0] * b[2] + a[2] + a[1] * b[5],
                            a[3] * b[0] + a[4] * b[3], a[3] * b[1] + a[4] * b[4], a[3] * b[2] + a[5] + a[4] * b[5]};
  // The product is complete before the first write, so `out` may be `a` or `b`.
  std::copy_n(product, 6, out);
  out[6] = 0;
  out[7] = 0;
  out[8] = 1;
  return 0;
}
