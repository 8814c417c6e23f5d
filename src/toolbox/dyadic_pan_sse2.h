// The four-pixel path of the pan rows.
#pragma once

#include <cstdint>

namespace kojx::toolbox {

/// Lays `quads` runs of four panned pixels (Cb, Y, Cr, A each) over as many pairs of Cb-first 4:2:2 groups, in single
/// precision: each sample is moved towards `neighbour` (the same place in another pixel, or null for none) by
/// `fraction`, and each result rounded to nearest even and saturated to T. Float output bypasses the cache where it is
/// aligned. Ends with a store fence.
template <class T>
void PanFourPixelRuns(const T* pan, const T* neighbour, float fraction, const T* base, T* output, int quads);

/// The exact twin of the 8-bit fixed point for bilinear samples of Cb-first groups: `quads` runs of four pixels from
/// `pan`, whose line above starts at `above`, with the fractions as bytes (round(255 f)). The same codes as the scalar
/// rows.
void PanBilinearByteRuns(const uint8_t* pan, const uint8_t* above, int weight_x, int weight_y, const uint8_t* base,
                         uint8_t* output, int quads);

}  // namespace kojx::toolbox
