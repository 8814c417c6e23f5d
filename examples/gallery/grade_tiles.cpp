/*
 * Draws the colour grading tiles in two groups. The first three run a correction on the RGBA
 * picture through the shared mask. The other two first make an over-saturated 4:2:2 image, run the
 * legalizer on it in that format, and convert to RGBA only at the end.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "gallery/gallery.h"
#include "jx/convert/convert_image.h"
#include "jx/grade/advanced_color_correction.h"
#include "jx/grade/channel_switch.h"
#include "jx/grade/color_correction.h"
#include "jx/grade/legalize.h"

namespace gallery {
namespace {

Image WarmerAndBrighter() {
  koJXColorCorrectionImg correction;
  correction.m_dHue = -20;
  correction.m_dSaturation = 160;
  correction.m_dBrightness = 8;
  return AppliedMasked(correction, Picture());
}

Image ContrastAndWarmth() {
  // The table is static, so it is computed on the first draw only and stays alive while the effect
  // uses the pointer it is given below.
  static const std::array<uint16_t, 256> kSCurve = [] {
    std::array<uint16_t, 256> curve;
    for (int i = 0; i < 256; ++i) {
      // Codes 16 to 235 become t from 0 to 1, and the sine term then pulls shadows down and lifts
      // highlights: code 71 becomes 39 and code 180 becomes 211, while 16 and 235 stay put. The
      // factor 0.9 is below 1, so the curve never turns downwards.
      const double t = (i - 16) / 219.0, turn = 2 * std::numbers::pi * t;
      curve[i] = uint16_t(std::clamp(16 + 219 * (t - 0.9 * std::sin(turn) / (2 * std::numbers::pi)), 0.0, 255.0));
    }
    return curve;
  }();
  koJXAdvancedColorCorrectionImg correction;
  correction.LumaLut = kSCurve.data();
  correction.CbOffset = -0.08;
  correction.CrOffset = 0.08;
  return AppliedMasked(correction, Picture());
}

Image LightnessAsGrey() {
  koJXChannelSwitch channel_switch;
  // The same source in the first three entries gives red, green and blue equal values, which is
  // what makes the result grey.
  const int sources[] = {9, 9, 9, 3};
  channel_switch.SetSourceChannels(sources);
  return AppliedMasked(channel_switch, Picture());
}

/// The picture in 8-bit 4:2:2, with its saturation pushed past what a broadcast chain takes while every code stays in
/// its legal range.
Image OversaturatedVideo() {
  Image video = NewImage(OXELUID_CbYCrY_16);
  // The null format leaves the choice to the destination, which was created as 4:2:2 just above.
  Check(koJXConvertImage(Picture(), video, OXELUID_NULL, 1, nullptr, nullptr, koJXModeAllChannels), "koJXConvertImage");
  koJXColorCorrectionImg correction;
  correction.m_dSaturation = 220;
  correction.m_bClampToLegal = 1;
  // The format is named because Applied would otherwise create an RGBA result, and the limiter is
  // meant to receive video.
  return Applied(correction, video, OXELUID_CbYCrY_16);
}

/// A 4:2:2 image back in RGBA, for the sheet.
Image AsRgba(const Image& video) {
  Image result = NewImage();
  Check(koJXConvertImage(video, result, OXELUID_NULL, 0, nullptr, nullptr, koJXModeAllChannels), "koJXConvertImage");
  return result;
}

Image IllegalShown() {
  koJXLegalizeImg limiter;
  limiter.m_nMode = koJXLegalizeShowIllegal;
  // The limiter's output stays in 4:2:2, so it works from video to video and the conversion for
  // the sheet comes last.
  return AsRgba(Applied(limiter, OversaturatedVideo(), OXELUID_CbYCrY_16));
}

Image MadeSafe() {
  koJXLegalizeImg limiter;
  limiter.m_nMode = koJXLegalizeSafeRGBAndComposite;
  limiter.m_bInterpolatedChroma = 1;
  return AsRgba(Applied(limiter, OversaturatedVideo(), OXELUID_CbYCrY_16));
}

const Section kSection("grade", {{"Colour correction: hue, saturation, masked", WarmerAndBrighter},
                                 {"Advanced: S-curve and warmth, masked", ContrastAndWarmth},
                                 {"Channel switch: lightness, masked", LightnessAsGrey},
                                 {"Broadcast-legal: over-saturated, shown", IllegalShown},
                                 {"Broadcast-legal: safe colour, RGB+composite", MadeSafe}});

}  // namespace
}  // namespace gallery
