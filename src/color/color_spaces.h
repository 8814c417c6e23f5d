// The arithmetic between full-range RGB and the other colour spaces.
#pragma once

#include <array>

#include "jx/color/color.h"

namespace kojx::color {

/// The three components of a colour, in the order in which their space names them.
using Triple = std::array<double, 3>;
using Cmyk = std::array<double, 4>;

inline Triple RgbOf(const koJXColor& color) { return {color.m_dfRed, color.m_dfGreen, color.m_dfBlue}; }
inline koJXColor ColorOf(const Triple& rgb, double alpha) { return {rgb[0], rgb[1], rgb[2], alpha}; }

/// A colour space as a pair of conversions.
template <class Components>
struct Space {
  Components (*from_rgb)(const Triple& rgb);
  Triple (*to_rgb)(const Components& components);
};

extern const Space<Triple> kRgb;
extern const Space<Triple> kVideoRgb;
extern const Space<Triple> kCmy;
extern const Space<Cmyk> kCmyk;
extern const Space<Triple> kHls;     ///< Clamps its input to 0..1, both ways.
extern const Space<Triple> kHsv;     ///< Clamps its input to 0..1, both ways.
extern const Space<Triple> kYcc601;  ///< Studio levels.
extern const Space<Triple> kYcc709;  ///< Studio levels.
extern const Space<Triple> kYuv;
extern const Space<Triple> kYiq;

/// HLS to RGB without clamping. A hue that is off the colour wheel gives `fallback`.
Triple RgbFromUnclampedHls(const Triple& hls, const Triple& fallback);

/// Between studio YCbCr and centred YCbCr (Y in 0..1, Cb and Cr in -0.5..0.5).
Triple CenteredFromStudio(const Triple& ycc);
Triple StudioFromCentered(const Triple& ycc);

}  // namespace kojx::color
