// Per-channel curves: each channel of an RGB frame through its own 1-D table, converting between formats on the way.
#pragma once

#include <cstdint>
#include <vector>

#include "jx/base/api.h"
#include "jx/base/uid.h"
#include "jx/processor/monadic_pixel.h"

/// How a 1-D table is read between its ends.
enum koJXLUTInterpolationType : int32_t {
  koJXLUTNearestNeighbor = 0,  ///< The nearest entry; a position ending in .5 takes the upper one.
  koJXLUTLinear = 1,           ///< Linear between the two neighbouring entries.
  /// No arithmetic: the table has 65536 entries, one for each half-float code, and the input's code, its mantissa
  /// truncated, is the index. Zero of either sign reads entry 0, and the input range plays no part.
  koJXLUTHalfFloatIndexed = 2,
};

/// How a 1-D table answers at or beyond the ends of its input range.
enum koJXLUTExtrapolationType : int32_t {
  koJXLUTClamp = 0,       ///< The end entry.
  koJXLUTLinearEnds = 1,  ///< On along the slope of the end segment.
  koJXLUTUnitLinear = 2,  ///< On with slope 1 through the end entry.
};

/// Maps each channel through its own table of floats: `size` entries spaced evenly over [min, max] of that channel,
/// entry 0 at min. Inputs are normalised first (code / 1023, byte / 255, sample / 16384, float as it is), and the
/// results are written in the output's format, rounded half away from zero and limited to its range; NaN gives the
/// lowest code. A range look-up reads a NaN input as -3.4e10.
///
/// A channel is mapped when its bit is set in the processing mode and it has a table; alpha only where the input and
/// the output have it. Every other channel is only converted. A mask mixes each mapped channel:
/// (1 - m) * input + m * mapped, with m its sample clamped to [0, 1]; a masked run first reads a NaN input of every
/// channel as -3.4e10. A packed 10-bit mask gives the red field of the word under the pixel, whatever its channel.
///
/// Formats: any input and any output among RGBA_FLOAT, RGBA_RAW_32, RGBA_S2_14, RGB_10LE and RGB_10BE. A packed input
/// has alpha 1.0, and a packed output drops alpha. The mask has the output's format.
///
/// Threads: in parallel.
///
/// The tables are borrowed and must not change until the last run has returned. Rows run in parallel and cannot be
/// interrupted.
///
/// Besides the codes of koJXMonadicPixelProcBase:
/// - oxelErrFormatRefused: the mask's format is not the output's; or (Verify) the pair of formats is none of the above.
/// - oxelErrInvalidLUT: linear interpolation or sloped ends with fewer than 2 entries; half-float indexing with other
///   than 65536; or (Verify) no table is given.
/// - oxelResultInvalidArgument (Execute): the formats are none of the above; where Verify refuses the call, Execute
///   records the code that Verify gives instead.
/// - oxelErrOutOfMemory (Execute): the tables of the run could not be made. Nothing is written.
class JX_API koJX1DLUT : public kojx::Named<"koJX1DLUT", koJXMonadicPixelProcBase> {
 public:
  /// The four tables, each null or of `size` entries, and four minima and four maxima, in the order red, green, blue,
  /// alpha. A range with min >= max sends every input to an end.
  koJX1DLUT(const float* red, const float* green, const float* blue, const float* alpha, unsigned int size,
            const float* min, const float* max);

  int Verify() override;
  using koJXMonadicPixelProcBase::DoEffect;
  int DoEffect() override;
  int VerifyForbidsFormatConversion() override { return 0; }

  koJXLUTInterpolationType m_Interpolation = koJXLUTLinear;
  koJXLUTExtrapolationType m_Extrapolation = koJXLUTLinearEnds;

 private:
  /// The checks without which a run would read outside a table or the mask.
  JX_LOCAL int CheckTables();

  std::vector<const float*> tables_;
  unsigned size_;
  float min_[4];
  float max_[4];
};

namespace kojx {

/// The index of the driver for a pair of formats and the two types in the 1-D LUT's table, 0 to 224, or -1. The index
/// is 45 * source + 9 * output + 3 * extrapolation + interpolation, the formats counted in the order RGBA_FLOAT,
/// RGBA_RAW_32, RGBA_S2_14, RGB_10LE, RGB_10BE.
JX_API int GetSupportedProcessorIndex(const _hmwUID& source, const _hmwUID& destination,
                                      koJXLUTInterpolationType interpolation, koJXLUTExtrapolationType extrapolation);

}  // namespace kojx
