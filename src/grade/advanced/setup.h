// The tables of one run of the advanced colour correction, made from the effect's members.
#pragma once

#include <cstdint>

#include "grade/advanced/params.h"
#include "jx/base/scratch.h"
#include "jx/grade/advanced_color_correction.h"

namespace kojx::grade {

/// What a run owns, freed when it ends.
struct RunTables {
  AlignedBuffer<FixedMatrix> level_matrices;  // one, or one per 8-bit level
  AlignedBuffer<FixedMatrix> fixed_matrices;  // post-LUT, RGB to YCbCr, YCbCr to RGB
  AlignedBuffer<uint8_t> secondary_chroma;    // new Cb, then new Cr
  AlignedBuffer<int16_t> secondary_delta;
  AlignedBuffer<float> float_luma_lut;
  AlignedBuffer<float> float_level_matrices;
  AlignedBuffer<float> float_matrices;   // post-LUT, RGB to YCbCr, YCbCr to RGB
  AlignedBuffer<float> float_secondary;  // new Cb, new Cr, change of luma
  AlignedBuffer<float> float_alpha_lut;
  AlignedBuffer<float> float_level_alpha;
};

/// Whether a clip whose bounds are these is on.
constexpr bool ClipIsOn(double low, double high) { return low > -32768 || high < 32767; }

/// The levels, bounds and switches that every path copies from the effect.
void FillCommon(const koJXAdvancedColorCorrectionImg& effect, ColorCorrectionParams& params);

/// The 8-bit tables and constants. False when memory runs out.
[[nodiscard]] bool Setup8Bit(const koJXAdvancedColorCorrectionImg& effect, RunTables& tables,
                             ColorCorrectionParams& params);
/// The conversions of 8-bit RGB, each when its flag asks for it.
[[nodiscard]] bool SetupRGB8Bit(const koJXAdvancedColorCorrectionImg& effect, RunTables& tables,
                                ColorCorrectionParams& params);
/// The 8-bit alpha constants: gain, offset and clip.
void SetupAlpha8Bit(const koJXAdvancedColorCorrectionImg& effect, ColorCorrectionParams& params);

/// The S2.14 and float tables of colour, with `is_float` for float samples.
[[nodiscard]] bool SetupFLOAT(const koJXAdvancedColorCorrectionImg& effect, bool is_float, RunTables& tables,
                              ColorCorrectionParams& params);
/// The conversions of S2.14 and float RGB.
[[nodiscard]] bool SetupRGBFLOAT(const koJXAdvancedColorCorrectionImg& effect, RunTables& tables,
                                 ColorCorrectionParams& params);
/// The alpha gain, offset, clip and tables of S2.14 and float images. `with_luma_lut` makes the float luma table too.
[[nodiscard]] bool SetupAlphaFLOAT(const koJXAdvancedColorCorrectionImg& effect, bool is_float, bool with_luma_lut,
                                   RunTables& tables, ColorCorrectionParams& params);

}  // namespace kojx::grade
