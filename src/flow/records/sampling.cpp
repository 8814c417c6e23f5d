// Sampling image records at fractional positions: the two point samplers, the remap along maps, the affine warp.
#include <cmath>

#include "flow/records/luma16_lanes.h"
#include "flow/records/records.h"
#include "jx/base/globals.h"
#include "jx/base/rounding.h"
#include "jx/maths/float_decompositions.h"

using namespace kojx;
using namespace kojx::flow;

namespace {

/// The eight weights of one direction at a fractional position, normalised to sum 1.
void SincWeights(float position, int whole, float* weights) {
  const float* table = SincTable();
  const int start = TruncSaturate<int>(static_cast<double>((1 - position + whole) * 100) + 0.5);
  float sum = 0;
  for (int k = 0; k < 8; ++k) sum += weights[k] = table[start + 100 * k];
  const float scale = 1 / sum;
  for (int k = 0; k < 8; ++k) weights[k] *= scale;
}

/// The 8 x 8 windowed sinc of a 16-bit or 8-bit four-channel image; false outside it or for another depth.
bool SincSample(const _IplImage& image, float x, float y, const float* table, float* out) {
  if (!(x >= 0 && x <= image.width - 1 && y >= 0 && y <= image.height - 1)) return false;
  if (image.depth != 8 && image.depth != 16) return false;
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  float wx[8], wy[8];
  SincWeights(x, ix, wx);
  SincWeights(y, iy, wy);
  int columns[8], rows[8];
  for (int k = 0; k < 8; ++k) {
    columns[k] = std::clamp(ix - 3 + k, 0, image.width - 1);
    rows[k] = std::clamp(iy - 3 + k, 0, image.height - 1);
  }
  if (image.depth == 16) {
    float sum = 0;
    for (int j = 0; j < 8; ++j) {
      const uint16_t* row = RowOf<const uint16_t>(image, rows[j]);
      float line = 0;
      for (int k = 0; k < 8; ++k) line += wx[k] * 0.00390625f * row[columns[k]];
      sum += wy[j] * line;
    }
    out[0] = sum;
    return true;
  }
  if (image.nChannels != 4) return false;
  for (int c = 0; c < 3; ++c) {
    float sum = 0;
    for (int j = 0; j < 8; ++j) {
      const uint8_t* row = RowOf<const uint8_t>(image, rows[j]);
      float line = 0;
      for (int k = 0; k < 8; ++k) {
        const uint8_t byte = row[4 * columns[k] + c];
        line += wx[k] * (table ? table[byte] : static_cast<float>(byte));
      }
      sum += wy[j] * line;
    }
    out[c] = sum;
  }
  return true;
}

/// BilinearLuma16 and ToLevel16 at one position of the remap, with its mark.
inline void BilinearPixel(const Luma16View& plane, float sx, float sy, uint16_t* out, uint8_t* mark) {
  float value;
  const bool sampled = BilinearLuma16(plane, sx, sy, &value);
  *out = sampled ? ToLevel16(value) : 0;
  if (mark) *mark = sampled ? 0 : 1;
}

/// One row of the bilinear remap of a 16-bit plane, from columns x0 to x1 - 1, with the marks of samples outside when
/// `marks` is given. Its arguments are its own, so that the loop keeps them in registers. `sse2` takes four positions
/// at a time where each lies before the plane's last column and row or outside: the 2 x 2 rule with the operations of
/// BilinearLuma16 and ToLevel16 in their order, so that both give the same bits. The others go one at a time.
void BilinearRow(const Luma16View plane, const float* xs, const float* ys, uint16_t* out, uint8_t* marks, int x0,
                 int x1, bool sse2) {
  int x = x0;
  if (sse2) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 last_x = _mm_set1_ps(static_cast<float>(plane.width - 1));
    const __m128 last_y = _mm_set1_ps(static_cast<float>(plane.height - 1));
    for (; x + 4 <= x1; x += 4) {
      const __m128 sx = _mm_loadu_ps(xs + x), sy = _mm_loadu_ps(ys + x);
      const __m128 from_origin = _mm_and_ps(_mm_cmpge_ps(sx, zero), _mm_cmpge_ps(sy, zero));
      const __m128 inside = _mm_and_ps(from_origin, _mm_and_ps(_mm_cmple_ps(sx, last_x), _mm_cmple_ps(sy, last_y)));
      const __m128 interior = _mm_and_ps(from_origin, _mm_and_ps(_mm_cmplt_ps(sx, last_x), _mm_cmplt_ps(sy, last_y)));
      const int lanes = _mm_movemask_ps(interior);
      if (_mm_movemask_ps(inside) != lanes) {
        // A position on the last column or row, which takes the linear forms.
        for (int k = x; k < x + 4; ++k) BilinearPixel(plane, xs[k], ys[k], out + k, marks ? marks + k : nullptr);
        continue;
      }
      if (marks) {
        for (int lane = 0; lane < 4; ++lane) marks[x + lane] = (lanes >> lane & 1) ? 0 : 1;
      }
      StoreBilinearLevels(plane, sx, sy, interior, out + x);
    }
  }
  for (; x < x1; ++x) BilinearPixel(plane, xs[x], ys[x], out + x, marks ? marks + x : nullptr);
}

}  // namespace

int ojrxBilinInterpUS(float* out, _IplImage* image, float x, float y) {
  return BilinearLuma16(Luma16Of(*image), x, y, out) ? 0 : -1;
}

int ojrxSincInterp(float* out, _IplImage* image, float x, float y, float* table) {
  return SincSample(*image, x, y, table, out) ? 0 : -1;
}

void ojrxRemap(_IplImage* source, _IplImage* x_map, _IplImage* y_map, _IplImage* destination, int code,
               _IplImage* mask) {
  Remap(kOnOneThread, source, x_map, y_map, destination, code, mask);
}

void kojx::flow::Remap(const RunSettings& settings, _IplImage* source, _IplImage* x_map, _IplImage* y_map,
                       _IplImage* destination, int code, _IplImage* mask) {
  if (destination->depth != 16 || x_map->depth != 32 || y_map->depth != 32) return;
  if (mask && (mask->depth != 8 || mask->nChannels != 1)) return;
  Region region = RegionOf(*source).Intersect(BoundsOf(*x_map)).Intersect(BoundsOf(*y_map));
  region = region.Intersect(BoundsOf(*destination));
  if (mask) region = region.Intersect(BoundsOf(*mask));
  const Luma16View plane = Luma16Of(*source);
  // Each output row reads its maps' row and the source: the rows go in any order, unless the source is the
  // destination, whose rows keep their order.
  const RunSettings& rows = source == destination ? kOnOneThread : settings;
  const bool sse2 = UseSse2();
  ForEachRegionRow(rows, region, [&](int y) {
    const float* xs = RowOf<const float>(*x_map, y);
    const float* ys = RowOf<const float>(*y_map, y);
    uint16_t* out = RowOf<uint16_t>(*destination, y);
    uint8_t* marks = mask ? RowOf<uint8_t>(*mask, y) : nullptr;
    if (code == 1 && source->depth == 16) {
      BilinearRow(plane, xs, ys, out, marks, region.x0, region.x1, sse2);
      return;
    }
    for (int x = region.x0; x < region.x1; ++x) {
      float value[3];
      bool sampled;
      if (code == 1) {
        sampled = source->depth == 16 && BilinearLuma16(plane, xs[x], ys[x], value);
      } else {
        sampled = SincSample(*source, xs[x], ys[x], nullptr, value);
      }
      out[x] = sampled ? ToLevel16(value[0]) : 0;
      if (marks) marks[x] = sampled ? 0 : 1;
    }
  });
}

void ojrxWarpAffine(_IplImage* source, _IplImage* destination, const double matrix[2][3], int code) {
  const bool luma = source->depth == 16 && destination->depth == 16;
  const bool colour = IsFourByte(*source) && IsFourByte(*destination);
  if (!luma && !colour) return;
  float forward[9] = {static_cast<float>(matrix[0][0]),
                      static_cast<float>(matrix[0][1]),
                      static_cast<float>(matrix[0][2]),
                      static_cast<float>(matrix[1][0]),
                      static_cast<float>(matrix[1][1]),
                      static_cast<float>(matrix[1][2]),
                      0.0f,
                      0.0f,
                      1.0f};
  // The inversion reports a row of zeros, or a lack of memory, and then leaves the inverse as it found it.
  const bool zero_row = (forward[0] == 0 && forward[1] == 0 && forward[2] == 0) ||
                        (forward[3] == 0 && forward[4] == 0 && forward[5] == 0);
  float inverse[9];
  std::fill_n(inverse, 9, NAN);
  trackMatrixInv(forward, inverse, 3);
  if (zero_row || std::isnan(inverse[8])) return;

  const Region source_region = RegionOf(*source);
  const Region region = source_region.Intersect(BoundsOf(*destination));
  const Luma16View plane = Luma16Of(*source);
  for (int y = region.y0; y < region.y1; ++y) {
    const float a = inverse[1] * y + inverse[2];
    const float b = inverse[4] * y + inverse[5];
    for (int x = region.x0; x < region.x1; ++x) {
      const float xs = inverse[0] * x + a, ys = inverse[3] * x + b;
      if (luma) {
        uint16_t& out = RowOf<uint16_t>(*destination, y)[x];
        float value = 0;
        const bool in_region =
            xs >= source_region.x0 && xs < source_region.x1 - 1 && ys >= source_region.y0 && ys < source_region.y1 - 1;
        const bool sampled = in_region && (code == 1 ? BilinearLuma16(plane, xs, ys, &value)
                                                     : SincSample(*source, xs, ys, nullptr, &value));
        out = sampled ? ToLevel16(value) : 0;
        continue;
      }
      uint8_t* out = RowOf<uint8_t>(*destination, y) + 4 * x;
      float value[3];
      const bool sampled = code == 1
                               ? BilinearFourByte(reinterpret_cast<const uint8_t*>(source->imageData),
                                                  source->widthStep, xs, ys, 0, static_cast<float>(source->width - 1),
                                                  0, static_cast<float>(source->height - 1), nullptr, value)
                               : SincSample(*source, xs, ys, nullptr, value);
      if (!sampled) {
        std::fill_n(out, 4, 0);
        continue;
      }
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(std::clamp(value[c] + 0.5f, 0.0f, 255.0f));
      out[3] = 0;
    }
  }
}
