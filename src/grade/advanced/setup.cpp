/*
 * Turns the effect's matrices, tables and bounds into the constants that the rows read: fixed
 * point for 8-bit images, single precision for S2.14 and float ones. FillCommon copies the sizes,
 * switches and borrowed tables, and the setup functions add what must be computed. Computed tables
 * live in RunTables while the params hold bare pointers to them, so both the RunTables and the
 * effect must outlive the rows. The colour and RGB setups share one block of three matrices,
 * post-LUT, RGB to YCbCr and YCbCr to RGB, which whichever runs first allocates. A setup that
 * returns false may leave the params half filled.
 */
#include "grade/advanced/setup.h"

#include <cmath>

#include "grade/color_matrices.h"
#include "jx/maths/matrix_3d.h"

namespace kojx::grade {
namespace {

// Expects 16 doubles with element 4 * column + row, the layout that FloatMatrix also has.
oxelMatrix FromColumns(const double* elements) {
  return oxelMatrix(elements, 4, 4, OXEL_MATRIX_STORE_BY_COLUMNS, OXEL_MATRIX_ROWS_FIRST_TO_LAST,
                    OXEL_MATRIX_COLUMNS_FIRST_TO_LAST);
}

/// A diagonal scale followed by offsets, as a matrix.
oxelMatrix ScaleAndOffset(double y, double cb, double cr, double y_offset, double cb_offset, double cr_offset) {
  // The offsets sit in the fourth column, so they are added after the scale and must be given in
  // output units.
  const double elements[16] = {y, 0, 0, 0, 0, cb, 0, 0, 0, 0, cr, 0, y_offset, cb_offset, cr_offset, 1};
  return FromColumns(elements);
}

/// From 8-bit codes to normalised values, with the bias of chroma left to the offset codes, and back.
oxelMatrix Normalize(bool ycc) {
  // Luma code 16 gives 16/219 - 16/219 = 0 and code 235 gives 1. Chroma gets no offset here, so
  // Setup8Bit has to take 128 off the offset codes whenever it uses this matrix for converted
  // input.
  return ycc ? ScaleAndOffset(1.0 / 219, 1.0 / 224, 1.0 / 224, -16.0 / 219, 0, 0)
             : ScaleAndOffset(1.0 / 255, 1.0 / 255, 1.0 / 255, 0, 0, 0);
}
oxelMatrix Denormalize(bool ycc) {
  // Unlike Normalize, this puts the 128 of chroma back itself, since no offset code is added after
  // the last matrix.
  return ycc ? ScaleAndOffset(219, 224, 224, 16, 128, 128) : ScaleAndOffset(255, 255, 255, 0, 0, 0);
}

/// The fixed-point form of the 8-bit kernels: coefficients limited to 16 bits, and offsets times `offset_factor`
/// plus the rounding `bias` of the shift.
FixedMatrix Fixed(const oxelMatrix& matrix, double scale, int64_t offset_factor, int64_t bias) {
  FixedMatrix fixed = ToFixed(matrix, scale);
  // Elements 0 to 11 are the three coefficient columns, which the kernels multiply in 16-bit
  // lanes. With a scale of 16384 the largest coefficient is just under 2, with 8192 just under 4
  // and with 2048 just under 16; larger ones are clamped, not wrapped.
  for (int i = 0; i < 12; ++i) fixed[i] = Clamp(fixed[i], INT16_MIN, INT16_MAX);
  // The product is formed in 64 bits and then saturated. A factor of 255 takes a normalised offset
  // to codes: 0.5 at scale 16384 is 8192, and 8192 * 255 is 127.5 codes.
  for (int row = 0; row < 3; ++row) fixed[12 + row] = Saturate<int32_t>(fixed[12 + row] * offset_factor + bias);
  return fixed;
}
// The 1024 is half of 2048, so the shift by 11 rounds to nearest. The factor is 1 because the
// offsets are already in the matrix's output units.
FixedMatrix LevelFixed(const oxelMatrix& matrix) { return Fixed(matrix, 2048, 1, 1024); }

/// False for a matrix that could not be made.
[[nodiscard]] bool ToFloats(const oxelMatrix& matrix, float* out) {
  if (!IsFourByFour(matrix)) return false;
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) out[4 * column + row] = static_cast<float>(matrix(row, column));
  }
  return true;
}

/// A bound of the 8-bit clips, in codes: scaled in single precision, rounded and limited to a byte.
int ClipCode(double bound, float scale, int bias) {
  // Luma 1.0 gives 219 + 16 = 235, and chroma -0.5 gives -112 + 128 = 16. The bias is added in 64
  // bits, so a bound that saturated in the rounding cannot overflow before the clamp.
  return static_cast<int>(
      Clamp<int64_t>(int64_t{RoundSaturate<int32_t>(scale * static_cast<float>(bound))} + bias, 0, 255));
}

/// The slopes that a table is continued along beyond its ends, in its entries per index. Float images take the
/// least-squares slopes of the first four and the last four entries; S2.14 images, and tables too short to fit, take
/// `unit`: one step of the table's own scale per index, which is 1 for a table of levels and the inverse of the scale
/// for one normalised from levels.
template <class Entry>
void Slopes(bool is_float, const Entry* table, int64_t size, float unit, float& low, float& high) {
  // A missing table gets `unit` too, so callers need not test for one.
  if (!is_float || !table || size < 4) {
    low = high = unit;
    return;
  }
  const auto t = [table](int64_t i) { return static_cast<float>(table[i]); };
  // The least-squares line through four equally spaced points: entries 0, 2, 4, 6 give 0.1 * (-2 +
  // 4 + 18) = 2 per index.
  low = 0.1f * (-3 * t(0) - t(1) + t(2) + 3 * t(3));
  high = 0.1f * (-3 * t(size - 4) - t(size - 3) + t(size - 2) + 3 * t(size - 1));
}

/// Fields of a secondary word.
inline int NewCr(uint32_t word) { return word & 0x3FF; }
inline int NewCb(uint32_t word) { return word >> 10 & 0x3FF; }
// The left shift drops bit 31 and brings bit 30 to the sign position, and the right shift then
// extends it: a field of 0x7FF reads as -1. The range is -1024 to 1023.
inline int LumaChange(uint32_t word) { return static_cast<int>(word << 1) >> 21; }  // bits 20 to 30, signed

bool HasOffsets(const koJXAdvancedColorCorrectionImg& e) { return !IsNearZero(e.CbOffset) || !IsNearZero(e.CrOffset); }

}  // namespace

// The LUT pointers are borrowed from the effect, not copied. The colour clip switches are set
// here, while Setup8Bit and SetupFLOAT set just the bounds, so a colour run needs both calls.
void FillCommon(const koJXAdvancedColorCorrectionImg& e, ColorCorrectionParams& p) {
  p.ScaleChromaWithLuma = e.ScaleChromaWithLuma;
  p.PreserveLuma = e.PreserveLuma;
  p.Channels = e.GetProcessingMode() & koJXModeAllChannels;
  p.LumaLutSize = e.LumaLutSize;
  p.ChannelLutSize = static_cast<int>(e.ChannelLutSize);
  p.AlphaLutSize = e.AlphaLutSize;
  p.LutBlackLevel = e.LutBlackLevel;
  p.LutWhiteLevel = e.LutWhiteLevel;
  p.LumaLutMinIndex = e.LumaLutMinIndex;
  p.LumaLutMaxIndex = e.LumaLutMaxIndex;
  p.ChannelLutMinIndex = e.ChannelLutMinIndex;
  p.ChannelLutMaxIndex = e.ChannelLutMaxIndex;
  p.AlphaLutMaxIndex = e.AlphaLutMaxIndex;
  p.SecondaryTableDim = static_cast<int>(e.SecondaryTableDim);
  p.SecondaryTableMaxIndex = e.SecondaryTableMaxIndex;
  p.SecondaryIndexScale = static_cast<float>(e.SecondaryIndexScale);
  p.SecondaryIndexCentre = static_cast<float>(e.SecondaryIndexCentre);
  p.ExtrapolateLuts = e.ExtrapolateLuts != 0;
  p.RedLut = e.RedLut;
  p.GreenLut = e.GreenLut;
  p.BlueLut = e.BlueLut;
  p.LumaLut = e.LumaLut;
  p.LevelAlphaOffsets = e.LevelAlphaOffsets;
  p.AlphaLut = e.AlphaLut;
  p.LumaClipOn = ClipIsOn(e.LumaClipMin, e.LumaClipMax);
  p.ChromaClipOn = ClipIsOn(e.ChromaClipMin, e.ChromaClipMax);
}

// Builds the chain so that the first matrix in use normalises the codes and the last one returns
// them to codes. With no matrix at all, codes stay codes and the chroma offsets are plain
// additions.
bool Setup8Bit(const koJXAdvancedColorCorrectionImg& e, RunTables& tables, ColorCorrectionParams& p) {
  // Kept in 64 bits until the end, so that subtracting the bias cannot overflow.
  int64_t cb_offset = RoundSaturate<int32_t>(224 * e.CbOffset);
  int64_t cr_offset = RoundSaturate<int32_t>(224 * e.CrOffset);
  p.LumaClipMin = ClipCode(e.LumaClipMin, 219, 16);
  p.LumaClipMax = ClipCode(e.LumaClipMax, 219, 16);
  p.ChromaClipMin = ClipCode(e.ChromaClipMin, 224, 128);
  p.ChromaClipMax = ClipCode(e.ChromaClipMax, 224, 128);

  const oxelMatrix normalize = Normalize(e.ConvertInputToYCC != 0);
  const oxelMatrix denormalize = Denormalize(e.ConvertOutputToRGB != 0);
  // The bias of converted chroma goes with the offsets, before the matrix normalises it.
  const int64_t bias = e.ConvertInputToYCC ? 128 : 0;
  bool levels_made = false;
  if (e.LevelChromaOffsets || e.LevelMatrices) {
    // One matrix for each 8-bit luma, whatever LumaLutSize says, so the effect's per-level arrays
    // must hold 256 levels here.
    if (!tables.level_matrices.Allocate(256)) return false;
    for (int level = 0; level < 256; ++level) {
      oxelMatrix3D m;
      if (e.LevelChromaOffsets) m.Translate(0, e.LevelChromaOffsets[2 * level], e.LevelChromaOffsets[2 * level + 1]);
      if (e.LevelMatrices) m.PreMultiply(FromColumns(e.LevelMatrices + 16 * level));
      if (e.HasPreLutMatrix) m.PreMultiply(e.PreLutMatrix);
      // Post-multiplying puts the normalisation before everything already in the matrix. The order
      // on a pixel is normalise, level offset, level matrix, pre-LUT matrix.
      m.PostMultiply(normalize);
      // With a post-LUT matrix to follow, the return to codes belongs to that one; doing it here
      // as well would apply it twice.
      if (!e.HasPostLutMatrix) m.PreMultiply(denormalize);
      if (!IsFourByFour(m)) return false;
      tables.level_matrices[level] = LevelFixed(m);
    }
    p.PerLevelMatrices = 1;
    levels_made = true;
  } else if (e.HasPreLutMatrix) {
    if (!tables.level_matrices.Allocate(1)) return false;
    oxelMatrix3D m = e.PreLutMatrix;
    m.PostMultiply(normalize);
    if (!e.HasPostLutMatrix) m.PreMultiply(denormalize);
    if (!IsFourByFour(m)) return false;
    tables.level_matrices[0] = LevelFixed(m);
    levels_made = true;
  }
  if (levels_made) {
    p.LevelMatrix = tables.level_matrices.data();
    // For converted input the level matrix expects chroma centred on 0. With no effect offset, Cb
    // 128 becomes 128 - 128 = 0, and Denormalize later restores 128.
    cb_offset -= bias;
    cr_offset -= bias;
  }
  if (e.HasPostLutMatrix) {
    if (!tables.fixed_matrices && !tables.fixed_matrices.Allocate(3)) return false;
    oxelMatrix3D m = e.PostLutMatrix;
    // Without a level matrix this is the first one, so it takes over the normalisation and the
    // bias. The test keeps the 128 from being subtracted twice.
    if (!levels_made) {
      m.PostMultiply(normalize);
      cb_offset -= bias;
      cr_offset -= bias;
    }
    m.PreMultiply(denormalize);
    if (!IsFourByFour(m)) return false;
    tables.fixed_matrices[0] = Fixed(m, 16384, 1, 8192);
    p.PostMatrix = &tables.fixed_matrices[0];
  }
  p.CbOffsetCode = Saturate<int32_t>(cb_offset);
  p.CrOffsetCode = Saturate<int32_t>(cr_offset);

  if (e.SecondaryTable) {
    constexpr int kCells = 128 * 128;
    // The table is read as 128 by 128 words whatever SecondaryTableDim says, with Cb and Cr
    // sharing one buffer, one after the other.
    if (!tables.secondary_chroma.Allocate(2 * kCells) || !tables.secondary_delta.Allocate(kCells)) return false;
    uint8_t* cb = tables.secondary_chroma.data();
    uint8_t* cr = cb + kCells;
    bool changes_luma = false;
    for (int i = 0; i < kCells; ++i) {
      const uint32_t word = e.SecondaryTable[i];
      // Ten bits to eight, rounded: 1023 would become 256, which the limit brings back to 255
      // before the cast could wrap it to 0.
      cb[i] = static_cast<uint8_t>(std::min((NewCb(word) + 2) >> 2, 255));
      cr[i] = static_cast<uint8_t>(std::min((NewCr(word) + 2) >> 2, 255));
      // Floor division rounds negative changes like positive ones, with ties upwards: 2 gives 1,
      // -2 gives 0 and -3 gives -1.
      tables.secondary_delta[i] = static_cast<int16_t>(FloorDiv(LumaChange(word) + 2, 4));
      changes_luma |= tables.secondary_delta[i] != 0;
    }
    // The test is on the rounded values, so a table whose changes all round to 0 counts as leaving
    // luma alone, and the null pointer says so.
    if (!changes_luma) tables.secondary_delta.Reset();
    p.SecondaryCbTable = cb;
    p.SecondaryCrTable = cr;
    p.SecondaryDeltaLuma = changes_luma ? tables.secondary_delta.data() : nullptr;
  }
  return true;
}

// Fills slots 1 and 2 and leaves slot 0 to Setup8Bit. The block is allocated just once, so
// pointers already handed to the params stay valid in either order of calls.
bool SetupRGB8Bit(const koJXAdvancedColorCorrectionImg& e, RunTables& tables, ColorCorrectionParams& p) {
  if (!tables.fixed_matrices && !tables.fixed_matrices.Allocate(3)) return false;
  const bool rec601 = e.ColorModel == oxelColorModelYCC;
  if (e.ConvertInputToYCC) {
    const oxelMatrix m = RgbToStudioYcc(rec601);
    if (!IsFourByFour(m)) return false;
    // The offset factor is 255 because the matrix works on values normalised by 255: its
    // coefficients hold for codes as they are, but its offsets do not.
    tables.fixed_matrices[1] = Fixed(m, 16384, 255, 8192);
    p.RGBToYCCMatrix = &tables.fixed_matrices[1];
  }
  if (e.ConvertOutputToRGB) {
    const oxelMatrix m = StudioYccToRgb(rec601);
    if (!IsFourByFour(m)) return false;
    // Thirteen bits, since the studio-range coefficient from Cb to blue is a little above 2 and
    // would be clamped at fourteen.
    tables.fixed_matrices[2] = Fixed(m, 8192, 255, 4096);
    p.YCCToRGBMatrix = &tables.fixed_matrices[2];
  }
  return true;
}

void SetupAlpha8Bit(const koJXAdvancedColorCorrectionImg& e, ColorCorrectionParams& p) {
  p.AlphaGain = RoundSaturate<int32_t>(Clamp(e.AlphaGain, -16384.0, 16384.0) * 256);
  // 65280 is 255 * 256, and 128 rounds the shift by 8. With gain 1 and offset 0.1, alpha 100 gives
  // 25600 + 6528 + 128 = 32256, which shifts down to 126.
  p.AlphaOffset = Saturate<int32_t>(int64_t{RoundSaturate<int32_t>(e.AlphaOffset * 65280)} + 128);
  const bool clip = ClipIsOn(e.AlphaClipMin, e.AlphaClipMax);
  // The rows apply the alpha clip unconditionally, so a clip that is off becomes the full byte
  // range.
  p.AlphaClipMin = clip ? ClipCode(e.AlphaClipMin, 255, 0) : 0;
  p.AlphaClipMax = clip ? ClipCode(e.AlphaClipMax, 255, 0) : 255;
}

namespace {

/// LumaLut in normalised luma, for S2.14 and float images.
bool MakeFloatLumaLut(const koJXAdvancedColorCorrectionImg& e, bool is_float, RunTables& tables,
                      ColorCorrectionParams& p) {
  if (!e.LumaLut) return true;
  if (!tables.float_luma_lut.Allocate(std::max(e.LumaLutSize, 0))) return false;
  const float black = static_cast<float>(e.LutBlackLevel);
  const float span = static_cast<float>(e.LutWhiteLevel - e.LutBlackLevel);
  for (size_t i = 0; i < tables.float_luma_lut.size(); ++i) {
    // With black at 64 and white at 940, an entry of 502 becomes 438 / 876 = 0.5. Entries outside
    // the two levels fall below 0 or above 1 and are kept.
    tables.float_luma_lut[i] = (static_cast<float>(e.LumaLut[i]) - black) / span;
  }
  p.FloatLumaLut = tables.float_luma_lut.data();
  Slopes(is_float, p.FloatLumaLut, e.LumaLutSize, 1 / span, p.LumaLutSlopeLow, p.LumaLutSlopeHigh);
  return true;
}

}  // namespace

// Unlike the 8-bit setup, this needs no scaling to codes, and it folds the chroma offsets into the
// level matrix instead of passing them separately.
bool SetupFLOAT(const koJXAdvancedColorCorrectionImg& e, bool is_float, RunTables& tables, ColorCorrectionParams& p) {
  p.FloatLumaClipMin = static_cast<float>(e.LumaClipMin);
  p.FloatLumaClipMax = static_cast<float>(e.LumaClipMax);
  p.FloatChromaClipMin = static_cast<float>(e.ChromaClipMin);
  p.FloatChromaClipMax = static_cast<float>(e.ChromaClipMax);
  if (!MakeFloatLumaLut(e, is_float, tables, p)) return false;
  for (int k = 0; k < 3; ++k) {
    // The channel tables stay in the effect's integer levels, hence a unit of 1.
    Slopes(is_float, p.ChannelLut(k), e.ChannelLutSize, 1, p.ChannelSlopeLow[k], p.ChannelSlopeHigh[k]);
  }

  const int levels = std::max(e.LumaLutSize, 0);
  if (e.LevelChromaOffsets || e.LevelMatrices) {
    // One matrix per entry of the luma table, not 256, so the effect's per-level arrays must be
    // LumaLutSize long.
    if (!tables.float_level_matrices.Allocate(levels, 16)) return false;
    for (int level = 0; level < levels; ++level) {
      oxelMatrix3D m;
      const double* o = e.LevelChromaOffsets;
      // The global and per-level chroma offsets add up, and both apply before the level and
      // pre-LUT matrices.
      m.Translate(0, e.CbOffset + (o ? o[2 * level] : 0), e.CrOffset + (o ? o[2 * level + 1] : 0));
      if (e.LevelMatrices) m.PreMultiply(FromColumns(e.LevelMatrices + 16 * ptrdiff_t{level}));
      if (e.HasPreLutMatrix) m.PreMultiply(e.PreLutMatrix);
      if (!ToFloats(m, tables.float_level_matrices.data() + 16 * ptrdiff_t{level})) return false;
    }
    p.FloatLevelMatrix = tables.float_level_matrices.data();
    p.PerLevelMatrices = 1;
  } else if (HasOffsets(e) || e.HasPreLutMatrix) {
    if (!tables.float_level_matrices.Allocate(16)) return false;
    oxelMatrix3D m;
    // PerLevelMatrices keeps its default of 0 on this path, which marks the table as a single
    // matrix.
    m.Translate(0, e.CbOffset, e.CrOffset);
    if (e.HasPreLutMatrix) m.PreMultiply(e.PreLutMatrix);
    if (!ToFloats(m, tables.float_level_matrices.data())) return false;
    p.FloatLevelMatrix = tables.float_level_matrices.data();
  }
  if (!tables.float_matrices && !tables.float_matrices.Allocate(3, 16)) return false;
  if (e.HasPostLutMatrix) {
    if (!ToFloats(e.PostLutMatrix, tables.float_matrices.data())) return false;
    p.FloatPostMatrix = tables.float_matrices.data();
  }

  if (e.SecondaryCbTable) {
    // Ready-made float tables take precedence and are borrowed from the effect; the packed words
    // are unpacked only when there are none.
    p.FloatSecondaryCb = e.SecondaryCbTable;
    p.FloatSecondaryCr = e.SecondaryCrTable;
    p.FloatSecondaryDeltaLuma = e.SecondaryDeltaLumaTable;
  } else if (e.SecondaryTable) {
    const int64_t cells = int64_t{e.SecondaryTableDim} * e.SecondaryTableDim;
    if (!tables.float_secondary.Allocate(cells, 3)) return false;
    float* cb = tables.float_secondary.data();
    float* cr = cb + cells;
    float* delta = cr + cells;
    bool changes_luma = false;
    for (int64_t i = 0; i < cells; ++i) {
      const uint32_t word = e.SecondaryTable[i];
      // The factor is 1/896, four times the 224 steps of 8-bit chroma: a field of 960 gives 448 /
      // 896 = 0.5. For luma below it is 1/876, four times 219.
      cb[i] = static_cast<float>(NewCb(word) - 512) * 0.0011160715f;
      cr[i] = static_cast<float>(NewCr(word) - 512) * 0.0011160715f;
      delta[i] = static_cast<float>(LumaChange(word)) * 0.0011415525f;
      changes_luma |= LumaChange(word) != 0;
    }
    p.FloatSecondaryCb = cb;
    p.FloatSecondaryCr = cr;
    p.FloatSecondaryDeltaLuma = changes_luma ? delta : nullptr;
  }
  return true;
}

bool SetupRGBFLOAT(const koJXAdvancedColorCorrectionImg& e, RunTables& tables, ColorCorrectionParams& p) {
  // The same sharing as in the 8-bit setup: slot 0 holds the post-LUT matrix, and the conversions
  // start at floats 16 and 32.
  if (!tables.float_matrices && !tables.float_matrices.Allocate(3, 16)) return false;
  const bool rec601 = e.ColorModel == oxelColorModelYCC;
  if (e.ConvertInputToYCC) {
    if (!ToFloats(RgbToYcc(rec601), tables.float_matrices.data() + 16)) return false;
    p.FloatRGBToYCC = tables.float_matrices.data() + 16;
  }
  if (e.ConvertOutputToRGB) {
    if (!ToFloats(YccToRgb(rec601), tables.float_matrices.data() + 32)) return false;
    p.FloatYCCToRGB = tables.float_matrices.data() + 32;
  }
  return true;
}

bool SetupAlphaFLOAT(const koJXAdvancedColorCorrectionImg& e, bool is_float, bool with_luma_lut, RunTables& tables,
                     ColorCorrectionParams& p) {
  p.FloatAlphaGain = static_cast<float>(Clamp(e.AlphaGain, -1e6, 1e6));
  p.FloatAlphaOffset = static_cast<float>(e.AlphaOffset);
  p.FloatAlphaClipOn = ClipIsOn(e.AlphaClipMin, e.AlphaClipMax);
  p.FloatAlphaClipMin = static_cast<float>(e.AlphaClipMin);
  p.FloatAlphaClipMax = static_cast<float>(e.AlphaClipMax);
  // SetupFLOAT already makes this table, so the flag serves runs that do not call it but still
  // look up alpha offsets by luma.
  if (with_luma_lut && !MakeFloatLumaLut(e, is_float, tables, p)) return false;

  // The top index of the alpha table is also its full-scale value: with 256 entries, 255 becomes
  // 1. LevelAlphaOffsets are divided by it too, so AlphaLutSize matters even without an AlphaLut.
  const float unit = static_cast<float>(e.AlphaLutSize - 1);
  if (e.AlphaLut) {
    if (!tables.float_alpha_lut.Allocate(std::max(e.AlphaLutSize, 0))) return false;
    for (size_t i = 0; i < tables.float_alpha_lut.size(); ++i) tables.float_alpha_lut[i] = e.AlphaLut[i] / unit;
    p.FloatAlphaLut = tables.float_alpha_lut.data();
    Slopes(is_float, p.FloatAlphaLut, e.AlphaLutSize, 1 / unit, p.AlphaLutSlopeLow, p.AlphaLutSlopeHigh);
  }
  // One offset per luma level, which is how the rows look them up.
  if (e.LevelAlphaOffsets) {
    if (!tables.float_level_alpha.Allocate(std::max(e.LumaLutSize, 0))) return false;
    for (size_t i = 0; i < tables.float_level_alpha.size(); ++i) {
      tables.float_level_alpha[i] = e.LevelAlphaOffsets[i] / unit;
    }
    p.FloatLevelAlphaOffsets = tables.float_level_alpha.data();
    // The table is indexed by luma but holds alpha, so its size is LumaLutSize while its unit
    // slope is one alpha level.
    Slopes(is_float, p.FloatLevelAlphaOffsets, e.LumaLutSize, 1 / unit, p.LevelAlphaSlopeLow, p.LevelAlphaSlopeHigh);
  }
  return true;
}

}  // namespace kojx::grade
