// Separable convolution of image records, and their 2:1 decimation.
#include <new>

#include "flow/records/records.h"

using namespace kojx;
using namespace kojx::flow;

namespace {

int LengthOf(int columns, int rows) { return std::max(columns, rows); }

/// The float kernel at sample c of a line, l1, l2 before it and r1, r2 after: the paired form when `paired`.
float TapFP(const float* taps, int length, bool paired, float l2, float l1, float c, float r1, float r2) {
  if (length == 3) return paired ? taps[1] * c + taps[0] * (l1 + r1) : taps[2] * l1 + taps[1] * c + taps[0] * r1;
  return paired ? taps[2] * c + taps[1] * (l1 + r1) + taps[0] * (l2 + r2)
                : taps[4] * l2 + taps[3] * l1 + taps[2] * c + taps[1] * r1 + taps[0] * r2;
}

/// TapFP over runs of samples: out[k] from l2[k], l1[k], c[k], r1[k] and r2[k] for k below `count`, with the form
/// fixed for the run, so that the loop is a plain one.
template <int kLength, bool kPaired>
void TapRun(const float* taps, const float* l2, const float* l1, const float* c, const float* r1, const float* r2,
            float* out, int count) {
  const float t[5] = {taps[0], taps[1], taps[2], taps[3], taps[4]};
  for (int k = 0; k < count; ++k) out[k] = TapFP(t, kLength, kPaired, l2[k], l1[k], c[k], r1[k], r2[k]);
}

void TapRunFP(const float* taps, int length, bool paired, const float* l2, const float* l1, const float* c,
              const float* r1, const float* r2, float* out, int count) {
  if (count <= 0) return;
  if (length == 3) {
    (paired ? TapRun<3, true> : TapRun<3, false>)(taps, l2, l1, c, r1, r2, out, count);
  } else {
    (paired ? TapRun<5, true> : TapRun<5, false>)(taps, l2, l1, c, r1, r2, out, count);
  }
}

bool Symmetric(const float* taps, int length) {
  return length == 3 ? taps[0] == taps[2] : taps[0] == taps[4] && taps[1] == taps[3];
}

/// A float convolution of one row: tap k weighs the sample L/2 - k places on, each neighbour taken at the nearest
/// index of first .. last. Edge outputs take the general form; the others the paired form when the kernel is
/// symmetric. Between the outputs whose neighbours reach past first or last, the row is read as it lies.
void LineFP(const float* line, float* out, int begin, int end, int first, int last, const float* kernel, int length) {
  float taps[5] = {};  // held apart from the rows, so that the loops can keep them in registers
  std::copy_n(kernel, length, taps);
  const bool symmetric = Symmetric(taps, length);
  const int half = length / 2;
  const auto at = [&](int k) { return line[std::clamp(k, first, last)]; };
  const auto near_an_end = [&](int i) {
    const bool paired = symmetric && !(i < begin + half || i >= end - half);
    out[i] = TapFP(taps, length, paired, at(i - 2), at(i - 1), at(i), at(i + 1), at(i + 2));
  };
  // The run hands every output two samples either side, which three taps do not weigh, so the inner outputs stay
  // two samples inside first .. last whatever the length.
  const int inner_begin = std::clamp(std::max(begin + half, first + 2), begin, end);
  const int inner_end = std::clamp(std::min(end - half, last - 1), inner_begin, end);
  for (int i = begin; i < inner_begin; ++i) near_an_end(i);
  if (inner_end > inner_begin) {
    const float* at_begin = line + inner_begin;
    TapRunFP(taps, length, symmetric, at_begin - 2, at_begin - 1, at_begin, at_begin + 1, at_begin + 2,
             out + inner_begin, inner_end - inner_begin);
  }
  for (int i = inner_end; i < end; ++i) near_an_end(i);
}

/// One pass of a float kernel over `region`, horizontal or vertical, each output row from the source rows around it
/// alone, so that the rows may go in any order.
void PassFP(const RunSettings& settings, const _IplImage& source, _IplImage& destination, const Region& region,
            const _IplConvKernelFP& kernel, int length, bool horizontal, bool border) {
  if (horizontal) {
    const int first = border ? region.x0 : 0, last = border ? region.x1 - 1 : source.width - 1;
    ForEachRegionRow(settings, region, [&](int y) {
      LineFP(RowOf<const float>(source, y), RowOf<float>(destination, y), region.x0, region.x1, first, last,
             kernel.values, length);
    });
    return;
  }
  const int first = border ? region.y0 : 0, last = border ? region.y1 - 1 : source.height - 1;
  const int half = length / 2;
  float taps[5] = {};
  std::copy_n(kernel.values, length, taps);
  const bool symmetric = Symmetric(taps, length);
  ForEachRegionRow(settings, region, [&](int y) {
    const auto row = [&](int k) { return RowOf<const float>(source, std::clamp(y + k, first, last)); };
    const float* l2 = row(-2);
    const float* l1 = row(-1);
    const float* c = row(0);
    const float* r1 = row(1);
    const float* r2 = row(2);
    const bool paired = symmetric && !(y < region.y0 + half || y >= region.y1 - half);
    float* out = RowOf<float>(destination, y);
    const int x = region.x0;
    TapRunFP(taps, length, paired, l2 + x, l1 + x, c + x, r1 + x, r2 + x, out + x, region.Width());
  });
}

}  // namespace

_IplConvKernel* ojrxCreateConvKernel(int nCols, int nRows, int anchorX, int anchorY, int* values, int nShiftR) {
  const int64_t count = int64_t{nCols} * nRows;
  if (nCols < 1 || nRows < 1 || count > INT32_MAX) return nullptr;
  int* taps = new (std::nothrow) int[static_cast<size_t>(count)];
  _IplConvKernel* kernel =
      taps ? new (std::nothrow) _IplConvKernel{nCols, nRows, anchorX, anchorY, taps, nShiftR} : nullptr;
  if (!kernel) {
    delete[] taps;
    return nullptr;
  }
  std::copy_n(values, count, taps);
  return kernel;
}

_IplConvKernelFP* ojrxCreateConvKernelFP(int nCols, int nRows, int anchorX, int anchorY, float* values) {
  const int64_t count = int64_t{nCols} * nRows;
  if (nCols < 1 || nRows < 1 || count > INT32_MAX) return nullptr;
  float* taps = new (std::nothrow) float[static_cast<size_t>(count)];
  _IplConvKernelFP* kernel = taps ? new (std::nothrow) _IplConvKernelFP{nCols, nRows, anchorX, anchorY, taps} : nullptr;
  if (!kernel) {
    delete[] taps;
    return nullptr;
  }
  std::copy_n(values, count, taps);
  return kernel;
}

void ojrxDeleteConvKernel(_IplConvKernel* kernel) {
  delete[] kernel->values;
  delete kernel;
}

void ojrxDeleteConvKernelFP(_IplConvKernelFP* kernel) {
  delete[] kernel->values;
  delete kernel;
}

void ojrxConvolveSep2D(_IplImage* source, _IplImage* destination, _IplConvKernel* x_kernel, _IplConvKernel* y_kernel,
                       bool border) {
  ConvolveSep2D(kOnOneThread, source, destination, x_kernel, y_kernel, border);
}

void kojx::flow::ConvolveSep2D(const RunSettings& settings, _IplImage* source, _IplImage* destination,
                               _IplConvKernel* x_kernel, _IplConvKernel* y_kernel, bool border) {
  const _IplConvKernel* kernel = x_kernel ? x_kernel : y_kernel;
  if (!kernel || source->depth != 16 || destination->depth != 16 || source == destination) return;
  const Region region = RegionOf(*source).Intersect(BoundsOf(*destination));
  if (region.IsEmpty()) return;
  const int length = LengthOf(kernel->nCols, kernel->nRows);
  if (length < 3) return;  // the rule for lengths other than 3 and 5 reads three taps, more than this kernel holds
  const int32_t* taps = kernel->values;
  const uint16_t* base = reinterpret_cast<const uint16_t*>(source->imageData);
  uint16_t* out = reinterpret_cast<uint16_t*>(destination->imageData);
  const ptrdiff_t pitch = source->widthStep / 2, out_pitch = destination->widthStep / 2;
  if (x_kernel) {
    const int first = border ? region.x0 : 0, last = border ? region.x1 - 1 : source->width - 1;
    ForEachRegionRow(settings, region, [&](int y) {
      SymmetricLine16(base + y * pitch, 1, out + y * out_pitch, 1, region.x0, region.x1, first, last, taps, length,
                      kernel->nShiftR);
    });
  } else {
    // Each output row from the source rows around it: the same sums as SymmetricLine16 down each column.
    const int first = border ? region.y0 : 0, last = border ? region.y1 - 1 : source->height - 1;
    const bool known = length == 3 || length == 5;
    ForEachRegionRow(settings, region, [&](int y) {
      if (!known && (y < region.y0 + 2 || y >= region.y1 - 2)) return;
      const uint16_t* rows[5];
      for (int k = -2; k <= 2; ++k) rows[k + 2] = base + std::clamp(y + k, first, last) * pitch;
      uint16_t* line = out + y * out_pitch;
      for (int x = region.x0; x < region.x1; ++x) {
        line[x] = SymmetricTap16Of(rows[0][x], rows[1][x], rows[2][x], rows[3][x], rows[4][x], taps, known ? length : 5,
                                   kernel->nShiftR);
      }
    });
  }
}

void ojrxConvolveSep2DFP(_IplImage* source, _IplImage* destination, _IplImage* temporary, _IplConvKernelFP* x_kernel,
                         _IplConvKernelFP* y_kernel, bool border) {
  ConvolveSep2DFP(kOnOneThread, source, destination, temporary, x_kernel, y_kernel, border);
}

void kojx::flow::ConvolveSep2DFP(const RunSettings& settings, _IplImage* source, _IplImage* destination,
                                 _IplImage* temporary, _IplConvKernelFP* x_kernel, _IplConvKernelFP* y_kernel,
                                 bool border) {
  const _IplConvKernelFP* kernel = x_kernel ? x_kernel : y_kernel;
  if (!kernel || source->depth != 32 || destination->depth != 32 || source == destination) return;
  const int length = LengthOf(kernel->nCols, kernel->nRows);
  if (length != 3 && length != 5) return;
  Region region = RegionOf(*source).Intersect(BoundsOf(*destination));
  if (x_kernel && y_kernel) {
    if (!temporary || temporary->depth != 32 || temporary == source || temporary == destination) return;
    region = region.Intersect(BoundsOf(*temporary));
    if (region.IsEmpty()) return;
    PassFP(settings, *source, *temporary, region, *x_kernel, length, true, border);
    PassFP(settings, *temporary, *destination, region, *y_kernel, length, false, true);
    return;
  }
  if (!region.IsEmpty()) {
    PassFP(settings, *source, *destination, region, *kernel, length, x_kernel != nullptr, border);
  }
}

void ojrxDecimate(_IplImage* source, _IplImage* destination, int, int, int, int, int) {
  if (source->depth != 16 || destination->depth != 16) return;
  const Region region = RegionOf(*source);
  const int x0 = destination->roi ? destination->roi->xOffset : 0;
  const int y0 = destination->roi ? destination->roi->yOffset : 0;
  for (int j = 0; j < (region.Height() + 1) / 2; ++j) {
    const int y = y0 + j;
    if (y < 0 || y >= destination->height) continue;
    for (int i = 0; i < (region.Width() + 1) / 2; ++i) {
      const int x = x0 + i;
      if (x < 0 || x >= destination->width) continue;
      RowOf<uint16_t>(*destination, y)[x] = RowOf<uint16_t>(*source, region.y0 + 2 * j)[region.x0 + 2 * i];
    }
  }
}
