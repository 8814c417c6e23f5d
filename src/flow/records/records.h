// What the image-record primitives share: regions, typed rows, and the samplers that several of them use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "jx/flow/image_records.h"
#include "jx/processor/row_runner.h"

namespace kojx::flow {

/// A rectangle of columns x0 .. x1 - 1 and rows y0 .. y1 - 1; empty when either end is not beyond its start.
struct Region {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  bool IsEmpty() const { return x1 <= x0 || y1 <= y0; }
  int Width() const { return x1 - x0; }
  int Height() const { return y1 - y0; }
  Region Intersect(const Region& other) const {
    return {std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1), std::min(y1, other.y1)};
  }
};

/// The settings of a primitive called through its exported form, which takes none: one thread, as before.
inline constexpr RunSettings kOnOneThread = {.concurrency = 1};

/// Calls `body(y)` for each row of `region`. The rows must not depend on each other: they go to several threads up to
/// the concurrency, unless an interrupt is set, in any order.
template <class Body>
void ForEachRegionRow(const RunSettings& settings, const Region& region, const Body& body) {
  if (region.IsEmpty()) return;
  // A body that neither fails nor allocates leaves the runner nothing to report.
  (void)WalkRows(settings, {.region = {region.x0, region.y0, region.Width(), region.Height()}},
                 {.parallel_unless_observed = true, .ignore_field_bits = true}, [&](const Row& row) { body(row.y); });
}

/// Bytes of one component: 1, 2 or 4.
inline int ComponentSize(int depth) { return (depth & 0xFFFF) / 8; }

/// The whole image.
inline Region BoundsOf(const _IplImage& image) { return {0, 0, image.width, image.height}; }

/// The image's region (its ROI, or the whole image), cut to the image.
inline Region RegionOf(const _IplImage& image) {
  const Region bounds = BoundsOf(image);
  if (!image.roi) return bounds;
  const _IplROI& roi = *image.roi;
  const int64_t x1 = int64_t{roi.xOffset} + roi.width, y1 = int64_t{roi.yOffset} + roi.height;
  return bounds.Intersect({roi.xOffset, roi.yOffset, static_cast<int>(std::clamp<int64_t>(x1, INT32_MIN, INT32_MAX)),
                           static_cast<int>(std::clamp<int64_t>(y1, INT32_MIN, INT32_MAX))});
}

/// Row `y` of the image's pixels as samples of type T.
template <class T>
T* RowOf(const _IplImage& image, int64_t y) {
  return reinterpret_cast<T*>(image.imageData + y * image.widthStep);
}

inline bool IsFourByte(const _IplImage& image) { return image.depth == 8 && image.nChannels == 4; }

/// A one-channel 16-bit plane: base, pitch in samples, size.
struct Luma16View {
  const uint16_t* base = nullptr;
  ptrdiff_t pitch = 0;
  int width = 0;
  int height = 0;

  uint16_t At(int x, int y) const { return base[y * pitch + x]; }
};

inline Luma16View Luma16Of(const _IplImage& image) {
  return {reinterpret_cast<const uint16_t*>(image.imageData), image.widthStep / 2, image.width, image.height};
}

/// The one bilinear rule of 16-bit luma, in 8-bit levels: false, with `value` untouched, outside 0 .. width - 1 by
/// 0 .. height - 1 (not-a-number included). No sample beyond the last column or row is read.
inline bool BilinearLuma16(const Luma16View& plane, float x, float y, float* value) {
  if (!(x >= 0 && x <= plane.width - 1 && y >= 0 && y <= plane.height - 1)) return false;
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  const float fx = x - ix, fy = y - iy;
  const bool last_column = x == plane.width - 1, last_row = y == plane.height - 1;
  float v;
  if (last_column && last_row) {
    v = plane.At(ix, iy);
  } else if (last_column) {
    v = (1 - fy) * plane.At(ix, iy) + fy * plane.At(ix, iy + 1);
  } else if (last_row) {
    v = (1 - fx) * plane.At(ix, iy) + fx * plane.At(ix + 1, iy);
  } else {
    v = ((1 - fy) * plane.At(ix, iy) + fy * plane.At(ix, iy + 1)) * (1 - fx) +
        ((1 - fy) * plane.At(ix + 1, iy) + fy * plane.At(ix + 1, iy + 1)) * fx;
  }
  *value = v * 0.00390625f;
  return true;
}

/// The one bilinear rule of four-byte pixels: bytes 0 .. 2 at (x, y), which must lie in x_min .. x_max by
/// y_min .. y_max, the four terms summed in order; at x_max or y_max the linear forms, at both the pixel itself. A
/// byte enters as itself, or through `table` when it is given. False outside, `out` untouched.
inline bool BilinearFourByte(const uint8_t* base, ptrdiff_t pitch, float x, float y, float x_min, float x_max,
                             float y_min, float y_max, const float* table, float* out) {
  if (!(x >= x_min && x <= x_max && y >= y_min && y <= y_max)) return false;
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  const float fx = x - ix, fy = y - iy;
  const uint8_t* p = base + static_cast<ptrdiff_t>(iy) * pitch + 4 * static_cast<ptrdiff_t>(ix);
  const auto s = [&](int i, int j, int c) {
    const uint8_t byte = p[j * pitch + 4 * i + c];
    return table ? table[byte] : static_cast<float>(byte);
  };
  const bool at_x_max = x == x_max, at_y_max = y == y_max;
  for (int c = 0; c < 3; ++c) {
    if (at_x_max && at_y_max) {
      out[c] = s(0, 0, c);
    } else if (at_x_max) {
      out[c] = (1 - fy) * s(0, 0, c) + fy * s(0, 1, c);
    } else if (at_y_max) {
      out[c] = (1 - fx) * s(0, 0, c) + fx * s(1, 0, c);
    } else {
      out[c] = (1 - fx) * (1 - fy) * s(0, 0, c) + fx * (1 - fy) * s(1, 0, c) + (1 - fx) * fy * s(0, 1, c) +
               fx * fy * s(1, 1, c);
    }
  }
  return true;
}

/// A sample in 8-bit levels written back as a 16-bit level: clamped to 0 .. 255, times 256 in single precision, plus
/// a half in double, truncated. 65280 is the largest.
inline uint16_t ToLevel16(float value) {
  const float scaled = std::clamp(value, 0.0f, 255.0f) * 256.0f;
  return static_cast<uint16_t>(static_cast<double>(scaled) + 0.5);
}

/// The windowed-sinc table: 801 values of the kernel at -4 .. 4 in steps of 1/100. Built once.
const float* SincTable();

}  // namespace kojx::flow

namespace kojx::flow {

/// The one symmetric 3- or 5-tap kernel of 16-bit samples, of the five samples around an output, the outermost first
/// (a three-tap kernel reads the middle three): `taps` are the outermost, the next and (of five) the centre; the sum is
/// formed in 64 bits, wrapped to 32 and shifted right by `shift` modulo 32, and its low 16 bits are the result.
inline uint16_t SymmetricTap16Of(int64_t back2, int64_t back1, int64_t centre, int64_t on1, int64_t on2,
                                 const int32_t* taps, int length, int shift) {
  int64_t sum;
  if (length == 3) {
    sum = int64_t{taps[1]} * centre + int64_t{taps[0]} * (back1 + on1);
  } else {
    sum = int64_t{taps[2]} * centre + int64_t{taps[1]} * (back1 + on1) + int64_t{taps[0]} * (back2 + on2);
  }
  return static_cast<uint16_t>(static_cast<int32_t>(static_cast<uint32_t>(sum)) >> (shift & 31));
}

/// SymmetricTap16Of at index i of a line whose sample k lies at line[k * stride], each neighbour taken at the nearest
/// index of first .. last.
inline uint16_t SymmetricTap16(const uint16_t* line, ptrdiff_t stride, int i, int first, int last, const int32_t* taps,
                               int length, int shift) {
  const auto at = [&](int k) { return int64_t{line[std::clamp(k, first, last) * stride]}; };
  return SymmetricTap16Of(at(i - 2), at(i - 1), at(i), at(i + 1), at(i + 2), taps, length, shift);
}

/// SymmetricTap16 along a line from index `begin` to `end` - 1 into out[k * out_stride]. A kernel whose length is
/// neither 3 nor 5 takes the five-tap rule and leaves the two outputs at each end unwritten. Between the outputs whose
/// neighbours reach past first or last, the line is read as it lies.
inline void SymmetricLine16(const uint16_t* line, ptrdiff_t stride, uint16_t* out, ptrdiff_t out_stride, int begin,
                            int end, int first, int last, const int32_t* taps, int length, int shift) {
  const bool known = length == 3 || length == 5;
  const int form = known ? length : 5;
  const int written_begin = known ? begin : begin + 2, written_end = known ? end : end - 2;
  if (written_end <= written_begin) return;
  const int inner_begin = std::clamp(first + 2, written_begin, written_end);
  const int inner_end = std::clamp(last - 1, inner_begin, written_end);
  const auto near_an_end = [&](int i) {
    out[i * out_stride] = SymmetricTap16(line, stride, i, first, last, taps, form, shift);
  };
  for (int i = written_begin; i < inner_begin; ++i) near_an_end(i);
  for (int i = inner_begin; i < inner_end; ++i) {
    const uint16_t* p = line + i * stride;
    out[i * out_stride] =
        SymmetricTap16Of(p[-2 * stride], p[-stride], p[0], p[stride], p[2 * stride], taps, form, shift);
  }
  for (int i = inner_end; i < written_end; ++i) near_an_end(i);
}

}  // namespace kojx::flow

namespace kojx::flow {

// ---- The exported primitives that the estimators call, with the run's settings. The exported forms run these on one
// thread; each gives the same bytes at every concurrency.

void ConvolveSep2DFP(const RunSettings& settings, _IplImage* source, _IplImage* destination, _IplImage* temporary,
                     _IplConvKernelFP* x_kernel, _IplConvKernelFP* y_kernel, bool border);
void ConvolveSep2D(const RunSettings& settings, _IplImage* source, _IplImage* destination, _IplConvKernel* x_kernel,
                   _IplConvKernel* y_kernel, bool border);
void Remap(const RunSettings& settings, _IplImage* source, _IplImage* x_map, _IplImage* y_map, _IplImage* destination,
           int code, _IplImage* mask);
void SetFP(const RunSettings& settings, _IplImage* image, float value);
void Add(const RunSettings& settings, _IplImage* first, _IplImage* second, _IplImage* destination);
void Subtract(const RunSettings& settings, _IplImage* first, _IplImage* second, _IplImage* destination);
void Multiply(const RunSettings& settings, _IplImage* first, _IplImage* second, _IplImage* destination);
void AddSFP(const RunSettings& settings, _IplImage* source, _IplImage* destination, float value);
void MultiplySFP(const RunSettings& settings, _IplImage* source, _IplImage* destination, float value);

}  // namespace kojx::flow
