// What the limiter's sources share: the walk over a band's rows, the places of a pair's samples and the float
// matrices of its line operations.
#pragma once

#include <emmintrin.h>

#include <cmath>
#include <cstddef>

#include "jx/grade/legalize.h"
#include "jx/image/image_view.h"
#include "jx/pixel/sse2.h"

namespace kojx::grade::legal {

/// The float matrices of the line operations, between normalised YCbCr and RGB.
struct LineMatrix {
  float red_cr;
  float green_cb;  ///< Subtracted.
  float green_cr;  ///< Subtracted.
  float blue_cb;
  float luma_red, luma_green, luma_blue;
  float cb_red, cb_green, cb_blue;
  float cr_red, cr_green, cr_blue;
};

inline constexpr LineMatrix kLine601 = {1.402f, 0.3441363f,   0.7141363f,   1.772f,      0.299f,
                                        0.587f, 0.114f,       -0.16873589f, -0.3312641f, 0.5f,
                                        0.5f,   -0.41868758f, -0.08131241f};
inline constexpr LineMatrix kLine709 = {1.5748f, 0.18732427f, 0.46812427f,  1.8556f,     0.2126f,
                                        0.7152f, 0.0722f,     -0.11457211f, -0.3854279f, 0.5f,
                                        0.5f,    -0.4541529f, -0.04584709f};

inline const LineMatrix& LineMatrixFor(int is709) { return is709 ? kLine709 : kLine601; }

/// a + b, or a where a is NaN. Where both are NaN, which one a plain sum keeps is the compiler's choice, since it may
/// swap the operands; the float sums whose results reach the output keep the first on both paths.
inline float AddKeepingFirstNan(float a, float b) { return std::isnan(a) ? a : a + b; }
inline __m128 AddKeepingFirstNan(__m128 a, __m128 b) {
  return sse2::Select(_mm_cmpunord_ps(a, a), a, _mm_add_ps(a, b));
}

/// A sum of lanes: AddKeepingFirstNan, or with `kKeepFirstNan` false the plain sum. A block of lanes is worked with
/// plain sums, and again keeping the first NaN of each only where one of its outputs is NaN (AnyNan): elsewhere no NaN
/// reached an output, and no other result depends on which NaN a sum kept.
template <bool kKeepFirstNan>
__m128 SumLanes(__m128 a, __m128 b) {
  if constexpr (kKeepFirstNan) {
    return AddKeepingFirstNan(a, b);
  } else {
    return _mm_add_ps(a, b);
  }
}

/// Whether any lane of the vectors is NaN.
template <size_t kCount>
bool AnyNan(const __m128 (&lanes)[kCount]) {
  __m128 any = _mm_cmpunord_ps(lanes[0], lanes[kCount - 1]);
  for (size_t i = 1; i + 1 < kCount; i += 2) any = _mm_or_ps(any, _mm_cmpunord_ps(lanes[i], lanes[i + 1]));
  return _mm_movemask_ps(any) != 0;
}

/// Where the samples of a 4:2:2 pair lie, with the next pair's chroma, in each byte order.
struct PairPlaces {
  int luma0, cb, luma1, cr, next_cb, next_cr;
};
inline constexpr PairPlaces kCbFirst = {1, 0, 3, 2, 4, 6};
inline constexpr PairPlaces kLumaFirst = {0, 1, 2, 3, 5, 7};

/// The pairs of a float 4:2:2 line as RGB, four floats a pixel of which the fourth is not written. The second pixel of
/// a pair takes the mean of its pair's chroma and the next's. A lone last pixel is not converted. With `use_sse2`, four
/// pairs at a time while the pair after them and one more pixel follow.
void ConvertYCC422FloatToRGBAFloat(const float* source, float* destination, int count, int is709,
                                   bool use_sse2 = false);

/// The chroma of a normalised pixel at luma `y`, scaled until its blue, red and green lie in [0, 1]. Each bound scales
/// the other component by the same quotient (other *= limit / value), so the hue is kept. The RGBA path's mode 4
/// divides the product instead (other * limit / value), which can round differently, and keeps its own.
inline void ScaleChromaIntoRange(double y, double& cb, double& cr, double blue, double red, double green_cb,
                                 double green_cr) {
  const auto bound = [](double& value, double& other, double high, double low) {
    if (value > high) {
      other *= high / value;
      value = high;
    } else if (value < low) {
      other *= low / value;
      value = low;
    }
  };
  const double headroom = 1 - y;
  bound(cb, cr, headroom / blue, -y / blue);
  bound(cr, cb, headroom / red, -y / red);
  const double green = green_cb * cb + green_cr * cr;
  if (green > headroom) {
    cb *= headroom / green;
    cr *= headroom / green;
  } else if (green < -y) {
    cb *= -y / green;
    cr *= -y / green;
  }
}

}  // namespace kojx::grade::legal

template <class Body>
void koJXLegalizeImg::ForEachBandRow(const koJXBbox2l& band, Body&& body) const {
  for (int n = band.size.y - 1; n >= 0; --n) {
    const int y = band.offset.y + n;
    if (koJXImageHelper::SkipLine(y, m_nProcessingMode)) continue;
    body(y);
  }
}
