// The kernels of the simple colour correction, and the constants of one run that they share.
#pragma once

#include <cstdint>

#include "grade/fixed_point.h"
#include "jx/pixel/pair_layout.h"
#include "jx/processor/row.h"

namespace kojx::grade {

/// What the kernels read of the effect, made once per run.
struct SimpleCorrection {
  FixedMatrix correction = {};   ///< With 128 added to the colour rows' offsets; row 3 is the alpha gain and offset.
  FixedMatrix post_offset = {};  ///< Likewise, when there is an offset table.
  FixedMatrix post_lut = {};     ///< Likewise, when there is an output table.
  const void* offsets = nullptr;
  const void* lut = nullptr;
  unsigned channels = 0;  ///< The channel bits of the mode.
  int low = 0;            ///< The limits of YCbCr results.
  int high_luma = 255;
  int high_chroma = 255;

  /// Whether every multiplier of the vector kernels fits their 16-bit lanes.
  bool FitsVectorLanes() const;
  /// Whether the RGBA vector kernel's multipliers fit its 16-bit lanes and its sums of 8-bit samples 32 bits.
  bool FitsRgbaLanes() const;
};

/// The chroma offsets that a 4:2:2 pair takes from the offset table: the mean of its two pixels' entries, or the entry
/// of its first pixel.
enum class PairOffsets { kMeanOfPair, kEvenPixel };

void CorrectRgba32Row(const Row& row, const SimpleCorrection& constants);
void CorrectRgba32RowNoMask(const Row& row, const SimpleCorrection& constants);
/// CorrectRgba32RowNoMask where there is no offset table and no output table, and FitsRgbaLanes holds.
void CorrectRgba32RowSse2(const Row& row, const SimpleCorrection& constants);
void CorrectRgba64Row(const Row& row, const SimpleCorrection& constants);

/// `pairs` 4:2:2 pairs from `in` to `out`.
template <PairOffsets kOffsets>
void CorrectPairs(const uint8_t* in, uint8_t* out, int pairs, const SimpleCorrection& constants,
                  const PairLayout& layout);
void CorrectYcc422Row(const Row& row, const SimpleCorrection& constants, const PairLayout& layout);
void CorrectYcc422RowSse2(const Row& row, const SimpleCorrection& constants, const PairLayout& layout);

/// `pairs` pairs of alpha samples, whose colour is Cb, Y0, Cr, Y1.
void CorrectAlphaPairs(const uint8_t* color, const uint8_t* in_alpha, uint8_t* out_alpha, int pairs,
                       const SimpleCorrection& constants);
void CorrectAlpha8Row(const Row& row, const SimpleCorrection& constants);
void CorrectAlpha8RowSse2(const Row& row, const SimpleCorrection& constants);

}  // namespace kojx::grade
