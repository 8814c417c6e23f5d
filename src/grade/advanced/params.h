// The record of one run of the advanced colour correction: every table and constant that its rows read, in the
// number system of the image. Each path fills it from the effect before the rows start, and nothing changes it while
// they run.
#pragma once

#include <cstdint>

#include "grade/fixed_point.h"
#include "jx/base/scratch.h"
#include "jx/base/uid.h"
#include "jx/pixel/pair_layout.h"
#include "jx/processor/row.h"

namespace kojx::grade {

/// A matrix of 16 floats, element 4 * column + row.
using FloatMatrix = float[16];

struct ColorCorrectionParams;
/// An SSE2 kernel: it corrects columns [0, `columns`) of one row.
using CorrectionKernel = void (*)(const Row& row, int columns, const ColorCorrectionParams& params);

/// Which rows a run corrects.
enum class CorrectionMode { kRgba, kYcc422, kAlpha };

struct ColorCorrectionParams {
  _hmwUID Format = {};
  CorrectionMode Mode = CorrectionMode::kRgba;
  int Width = 0;  ///< Of the processed region.
  bool HasMask = false;
  int KernelAllowed = 1;  ///< 0 forbids the 8-bit 4:2:2 kernels.
  unsigned Channels = 0;  ///< The channel bits of the mode.
  int ScaleChromaWithLuma = 0;
  int PreserveLuma = 0;
  int CbCrFirst = 1;  ///< 4:2:2 order: Cb, Y0, Cr, Y1, or Y0, Cb, Y1, Cr.

  // ---- Levels and bounds, from the effect
  int LumaLutSize = 0, ChannelLutSize = 0, AlphaLutSize = 0;
  int LutBlackLevel = 0, LutWhiteLevel = 0;
  int LumaLutMinIndex = 0, LumaLutMaxIndex = 0;
  int ChannelLutMinIndex = 0, ChannelLutMaxIndex = 0;
  int AlphaLutMaxIndex = 0;
  int SecondaryTableDim = 0, SecondaryTableMaxIndex = 0;
  float SecondaryIndexScale = 0, SecondaryIndexCentre = 0;
  int ExtrapolateLuts = 0;

  // ---- Tables of the effect's own
  const uint16_t* RedLut = nullptr;
  const uint16_t* GreenLut = nullptr;
  const uint16_t* BlueLut = nullptr;

  // ---- 8-bit images: codes, and matrices in fixed point
  const uint16_t* LumaLut = nullptr;           ///< By 8-bit luma.
  const int16_t* LevelAlphaOffsets = nullptr;  ///< By 8-bit LUT luma.
  const uint16_t* AlphaLut = nullptr;          ///< By 8-bit alpha.
  int CbOffsetCode = 0, CrOffsetCode = 0;
  const FixedMatrix* LevelMatrix = nullptr;  ///< 11 fractional bits; 256 of them when PerLevelMatrices.
  int PerLevelMatrices = 0;
  const FixedMatrix* PostMatrix = nullptr;                 ///< 14 bits.
  const FixedMatrix* RGBToYCCMatrix = nullptr;             ///< 14 bits, to 8-bit codes.
  const FixedMatrix* YCCToRGBMatrix = nullptr;             ///< 13 bits.
  int LumaClipOn = 0, LumaClipMin = 0, LumaClipMax = 255;  ///< In codes.
  int ChromaClipOn = 0, ChromaClipMin = 0, ChromaClipMax = 255;
  int AlphaClipMin = 0, AlphaClipMax = 255;   ///< Always applied.
  int32_t AlphaGain = 256;                    ///< 8.8 fixed point.
  int32_t AlphaOffset = 128;                  ///< In 256ths of a code, with the rounding of the shift.
  const uint8_t* SecondaryCbTable = nullptr;  ///< 128 by 128 new Cb.
  const uint8_t* SecondaryCrTable = nullptr;
  const int16_t* SecondaryDeltaLuma = nullptr;  ///< Null when no cell changes luma.

  // ---- S2.14 and float images: normalised values in single precision
  const float* FloatLumaLut = nullptr;      ///< LumaLutSize levels, black 0 and white 1.
  const float* FloatLevelMatrix = nullptr;  ///< 16 floats, or 16 per level when PerLevelMatrices.
  const float* FloatPostMatrix = nullptr;
  const float* FloatRGBToYCC = nullptr;
  const float* FloatYCCToRGB = nullptr;
  float FloatLumaClipMin = 0, FloatLumaClipMax = 0, FloatChromaClipMin = 0, FloatChromaClipMax = 0;
  int FloatAlphaClipOn = 0;
  float FloatAlphaClipMin = 0, FloatAlphaClipMax = 0;
  float FloatAlphaGain = 1, FloatAlphaOffset = 0;
  const float* FloatLevelAlphaOffsets = nullptr;  ///< LumaLutSize levels, normalised.
  const float* FloatAlphaLut = nullptr;           ///< AlphaLutSize entries, normalised.
  float LumaLutSlopeLow = 1, LumaLutSlopeHigh = 1;
  float ChannelSlopeLow[3] = {1, 1, 1}, ChannelSlopeHigh[3] = {1, 1, 1};  ///< Red, green, blue.
  float LevelAlphaSlopeLow = 1, LevelAlphaSlopeHigh = 1;
  float AlphaLutSlopeLow = 1, AlphaLutSlopeHigh = 1;
  const float* FloatSecondaryCb = nullptr;  ///< SecondaryTableDim squared, by Cb then Cr.
  const float* FloatSecondaryCr = nullptr;
  const float* FloatSecondaryDeltaLuma = nullptr;

  /// Set by OptimizedColorCorrection.
  CorrectionKernel Kernel = nullptr;
  /// For the 8-bit kernels, the secondary tables' means at every pair of chroma bytes (Cb * 256 + Cr): new Cb in bits
  /// 0 to 7, new Cr in 8 to 15, the change of luma in 16 to 31. Made by OptimizedColorCorrection, or null.
  const uint32_t* SecondaryMeans = nullptr;
  AlignedBuffer<uint32_t> KernelScratch;
  /// For the S2.14 and float kernels, the three secondary tables as one: new Cb, new Cr and the change of luma (0
  /// without a table) in the first three floats of four per cell. Made by OptimizedColorCorrection, or null.
  const float* SecondaryCells = nullptr;
  AlignedBuffer<float> KernelFloats;

  const uint16_t* ChannelLut(int channel) const { return channel == 0 ? RedLut : channel == 1 ? GreenLut : BlueLut; }
};

// ---- The generic rows. Each corrects the whole of the row that it is given.

void AdvancedRgba8Row(const Row& row, const ColorCorrectionParams& params);
void AdvancedPairs8Row(const Row& row, const ColorCorrectionParams& params);
void AdvancedAlpha8Row(const Row& row, const ColorCorrectionParams& params);

/// S2.14 when `is_float` is false.
void AdvancedRgbaNormalisedRow(const Row& row, const ColorCorrectionParams& params, bool is_float);
void AdvancedPairsNormalisedRow(const Row& row, const ColorCorrectionParams& params, bool is_float);
void AdvancedAlphaNormalisedRow(const Row& row, const ColorCorrectionParams& params, bool is_float);

}  // namespace kojx::grade
