// The advanced colour correction: a primary correction of look-up tables and matrices, and a secondary one of chroma.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/format/format_enums.h"
#include "jx/maths/matrix_3d.h"
#include "jx/processor/monadic_pixel.h"

namespace kojx::grade {
struct ColorCorrectionParams;
}

/// Corrects every pixel through one chain of stages, in the order that the section on the primary correction below
/// gives; a stage whose table, matrix or switch is absent is left out.
///
/// Formats: RGBA_RAW_32, RGBA_S2_14 and RGBA_FLOAT; the 8-bit Rec. 601 and Rec. 709 4:2:2 formats, both byte orders
/// and split fields, and CbYCrYA_24 and CbYCrY709A_24; CbYCrY, CbYCrY709, CbYCrYA and CbYCrY709A in S2.14 and in
/// float. A separate alpha plane is corrected when the mode enables alpha. An odd last pixel of a 4:2:2 row is left as
/// it was.
///
/// Threads: in parallel. It cannot be interrupted once its rows have started.
///
/// Besides the codes of koJXMonadicPixelProcBase:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrColorModelMismatch: ColorModel does not suit the format.
/// - oxelErrInvalidLUT: a channel table with a ChannelLutSize of 0; an 8-bit image has a SecondaryTable whose
///   SecondaryTableDim is not 128; or an S2.14 or float image has tables by luma level with LumaLutSize below 1, an
///   AlphaLut with AlphaLutSize below 1, or a secondary table with SecondaryTableDim outside 1 to 32768. Nothing is
///   written.
/// - oxelErrOutOfMemory (Execute): the tables of the run could not be made. No row is written.
/// Where Execute refuses a format or tables and Verify refuses the call for a cause that it finds first (a mask, a
/// region or a mode, say), Execute records the code that Verify gives instead.
class JX_API koJXAdvancedColorCorrectionImg
    : public kojx::Named<"koJXAdvancedColorCorrectionImg", koJXMonadicPixelProc> {
 public:
  koJXAdvancedColorCorrectionImg() { Init(); }

  /// Restores the defaults of the parameters and of the computed levels; the two matrices and the four computed flags
  /// are left alone.
  void Init();
  void Trash() {}

  int Verify() override;
  /// On a format with a separate alpha plane, where the mode enables alpha, refuses a whole format that has no
  /// kernel, or whose tables do not fit it, before the colour is written.
  int Execute() override;
  /// Also works out the levels and composes PreLutMatrix and PostLutMatrix, and the four flags.
  int PrepareData() override;
  using koJXMonadicPixelProc::DoEffect;
  int DoEffect() override;
  /// Corrects the separate alpha plane. The two images are not used: the plane is read and written through the
  /// effect's own input and output.
  int ExecuteAlphaPart(IWGImage* input_alpha, IWGImage* output_alpha) override;

  /// The 4:2:2 paths of DoEffect, which may be called only during a run on their formats. `cbycry` is non-zero for
  /// Cb, Y0, Cr, Y1 order; `is_float` is non-zero for float samples and zero for S2.14, whose only order is Cb first.
  int ColorCorrectionYCC422(int cbycry);
  int ColorCorrectionYCC422FLOAT(int is_float, int cbycry);

  // ---- The luma table's range. Levels and index bounds are computed from them by each run. Normalised RGB and luma
  // run from 0 (black) to 1 (white), chroma from -0.5 to 0.5. A LUT "level" is an index of the luma and channel
  // tables: with the defaults 4096 levels, black at 256 and white at 3760. The 8-bit paths index LumaLut and AlphaLut
  // by 8-bit codes and take 256 levels of the per-level tables; the S2.14 and float paths index them by level and take
  // LumaLutSize levels.

  double LutRangeMin = -16.0 / 219;  ///< Normalised value of level 0.
  double LutRangeMax = 239.0 / 219;  ///< Normalised value of the last level.
  int32_t LumaLutSize = 4096;        ///< Levels of LumaLut and of the per-level tables, in S2.14 and float.
  uint32_t ChannelLutSize = 8192;    ///< Entries of RedLut, GreenLut and BlueLut.
  int32_t AlphaLutSize = 4096;       ///< Entries of AlphaLut, in S2.14 and float.

  // ---- Computed by each run from the five above. The defaults are those of the default range.

  int32_t LutBlackLevel = 256;   ///< The level of normalised 0.
  int32_t LutWhiteLevel = 3760;  ///< The level of normalised 1.
  int32_t LutChromaMinLevel = 256;
  int32_t LutChromaMidLevel = 2048;  ///< The level of zero chroma.
  int32_t LutChromaMaxLevel = 3840;
  int32_t ChannelLutMinIndex = 0;  ///< The bounds of the indices that the tables are read at.
  int32_t ChannelLutMaxIndex = 8191;
  int32_t LumaLutMinIndex = 0;
  int32_t LumaLutMaxIndex = 4095;
  int32_t AlphaLutMinIndex = 0;
  int32_t AlphaLutMaxIndex = 4095;
  int32_t SecondaryTableEntries = 16384;  ///< SecondaryTableDim squared.
  uint32_t SecondaryTableDim = 128;       ///< The side of the square secondary tables; a parameter.
  uint32_t SecondaryIndexScale = 112;     ///< Table positions per unit of normalised chroma.
  uint32_t SecondaryIndexCentre = 64;     ///< The table position of zero chroma.
  int32_t SecondaryTableMaxIndex = 127;

  // ---- The primary correction. Null tables and matrices are off, and every table is borrowed and must hold what the
  // path indexes. Matrices are 4 by 4 on column vectors (Y, Cb, Cr, 1) or (R, G, B, 1), given as 16 doubles column
  // after column, so elements 12 to 14 are the offsets. The stages run in this order: RGB images to YCbCr with the
  // fixed matrix of ColorModel, when a later stage needs YCbCr; CbOffset and CrOffset added to chroma; LumaLut, whose
  // result, the "LUT luma", chooses the level of the per-level tables; alpha * AlphaGain + AlphaOffset plus the
  // level's LevelAlphaOffsets entry, then AlphaLut; the level's LevelChromaOffsets and LevelMatrices entries, then
  // InputYCCMatrix, InputRGBMatrix and the step into channel-table indices; RedLut, GreenLut and BlueLut;
  // OutputRGBMatrix and OutputYCCMatrix; ScaleChromaWithLuma; PreserveLuma; the luma clip, then the chroma clip; the
  // secondary correction; RGB images back to RGB; the alpha clip. On RGBA, disabled channels keep the input and a mask
  // mixes the result with it; 4:2:2 colour is rewritten whatever the channel bits.

  /// 8-bit: 256 entries indexed by luma, holding luma (above 255 counts as 255). Otherwise LumaLutSize levels.
  const uint16_t* LumaLut = nullptr;
  double CbOffset = 0;  ///< Normalised.
  double CrOffset = 0;
  double AlphaGain = 1.0;
  double AlphaOffset = 0.0;                    ///< Normalised: 1 is full scale.
  const double* LevelChromaOffsets = nullptr;  ///< A normalised (Cb, Cr) per level, added after the global offsets.
  /// An alpha offset per level: in 8-bit codes, or in units of 1 / (AlphaLutSize - 1).
  const int16_t* LevelAlphaOffsets = nullptr;
  const double* LevelMatrices = nullptr;   ///< 16 doubles per level, applied in YCbCr.
  const double* InputYCCMatrix = nullptr;  ///< Before the channel tables, in YCbCr.
  const double* InputRGBMatrix = nullptr;  ///< Before the channel tables, in RGB.
  double ChannelLutScale = 1.0;            ///< Index of a normalised value v: (v * span + black) * scale + offset.
  double ChannelLutOffset = 2048.0;
  const uint16_t* RedLut = nullptr;  ///< The first, second and third RGB channel; ChannelLutSize entries.
  const uint16_t* GreenLut = nullptr;
  const uint16_t* BlueLut = nullptr;
  /// 8-bit: 256 entries indexed by alpha, holding alpha. Otherwise AlphaLutSize entries, AlphaLutSize - 1 meaning 1.
  const uint16_t* AlphaLut = nullptr;
  const double* OutputRGBMatrix = nullptr;  ///< After the channel tables, in RGB.
  const double* OutputYCCMatrix = nullptr;  ///< After the channel tables, in YCbCr.
  int32_t PreserveLuma = 0;                 ///< Non-zero: the output luma is the LUT luma.
  /// Non-zero: chroma is scaled by the ratio of the corrected luma to the LUT luma, limited to 0 to 2.
  int32_t ScaleChromaWithLuma = 0;
  /// Normalised. A clip is off while its minimum is at or below -32768 and its maximum at or above 32767.
  double LumaClipMin = -32768;
  double LumaClipMax = 32767;
  double ChromaClipMin = -32768;  ///< Applies to Cb and Cr alike.
  double ChromaClipMax = 32767;
  double AlphaClipMin = -32768;
  double AlphaClipMax = 32767;

  // ---- The secondary correction

  /// SecondaryTableDim rows (by Cb) of as many columns (by Cr). Bits 0 to 9 of a word are the new Cr and bits 10 to 19
  /// the new Cb, as 10-bit codes (512 is no colour, 896 codes per normalised unit); bits 20 to 30 a signed change of
  /// luma in 10-bit steps (876 per unit). 8-bit images need the side 128.
  const uint32_t* SecondaryTable = nullptr;
  /// Normalised new Cb, new Cr and change of luma in the same layout. With SecondaryCbTable, S2.14 and float images use
  /// these in place of SecondaryTable.
  const float* SecondaryCbTable = nullptr;
  const float* SecondaryCrTable = nullptr;
  const float* SecondaryDeltaLumaTable = nullptr;

  /// oxelColorModelYCC (Rec. 601, the default) or oxelColorModelYCC709 for RGB images and for YCbCr of that model; 0
  /// for the model of a YCbCr format.
  oxelColorModel ColorModel = oxelColorModelYCC;
  /// Zero keeps the SSE2 kernels off. They take the leading whole groups of each row, not under a mask, and can
  /// differ from the scalar rows in the rounding of ties, for LumaLut entries of 32768 or more, in chroma scaled with
  /// luma and in which bound wins a clip whose bounds cross.
  int32_t UseOptimizedPaths = 1;

  // ---- Computed by each run

  int32_t ConvertInputToYCC = 0;   ///< RGB images are converted to YCbCr first.
  int32_t ConvertOutputToRGB = 0;  ///< And back at the end.
  int32_t HasPreLutMatrix = 0;
  int32_t HasPostLutMatrix = 0;
  oxelMatrix3D PreLutMatrix;   ///< Before the channel tables.
  oxelMatrix3D PostLutMatrix;  ///< After them.

  /// Non-zero: S2.14 images extrapolate the tables beyond their ends, as float images always do.
  uint32_t ExtrapolateLuts = 0;
  /// Non-zero: the luma table is read from 16/219 of the black-to-white span below black to 20/219 above white, and the
  /// channel tables from the same lower bound; both bounds are held inside the luma table.
  uint32_t RestrictLutRange = 0;

 private:
  /// Hands the leading columns of every row to an SSE2 kernel, which it notes in the record. Returns how many, counted
  /// from the region's left edge: 0 when no kernel suits the record.
  JX_LOCAL int OptimizedColorCorrection(kojx::grade::ColorCorrectionParams& params);
  JX_LOCAL void CalculateLutLevels();
  JX_LOCAL bool ComposeMatrices();
  JX_LOCAL int ColorCorrectionRGBA32();
  JX_LOCAL int ColorCorrectionRGBAFLOAT(int is_float);
  JX_LOCAL int ColorCorrectionAlpha8(int cbycry);
  JX_LOCAL int ColorCorrectionAlphaFLOAT(int is_float, int cbycry);
};
