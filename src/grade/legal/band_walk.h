// What the limiter's sources share: the walk over a band's rows, the places of a pair's samples and the float
// matrices of its line operations.
#pragma once

#include "jx/grade/legalize.h"
#include "jx/image/image_view.h"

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

/// Where the samples of a 4:2:2 pair lie, with the next pair's chroma, in each byte order.
struct PairPlaces {
  int luma0, cb, luma1, cr, next_cb, next_cr;
};
inline constexpr PairPlaces kCbFirst = {1, 0, 3, 2, 4, 6};
inline constexpr PairPlaces kLumaFirst = {0, 1, 2, 3, 5, 7};

/// The pairs of a float 4:2:2 line as RGB, four floats a pixel of which the fourth is not written. The second pixel of
/// a pair takes the mean of its pair's chroma and the next's. A lone last pixel is not converted.
void ConvertYCC422FloatToRGBAFloat(const float* source, float* destination, int count, int is709);

}  // namespace kojx::grade::legal

template <class Body>
void koJXLegalizeImg::ForEachBandRow(const koJXBbox2l& band, Body&& body) const {
  for (int n = band.size.y - 1; n >= 0; --n) {
    const int y = band.offset.y + n;
    if (koJXImageHelper::SkipLine(y, m_nProcessingMode)) continue;
    body(y);
  }
}
