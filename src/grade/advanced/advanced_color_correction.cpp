/*
 * Corrects colour and alpha through matrices, per-channel tables, per-level tables and a secondary
 * chroma table. PrepareData derives the table levels and folds the matrices into one before and
 * one after the channel tables; DoEffect then picks a path by pixel format. Each path fills a
 * ColorCorrectionParams record, asks OptimizedColorCorrection for a kernel to take the leading
 * columns, and leaves the rest of each row to a generic routine. The alpha of 4:2:2 formats is
 * corrected in a part of its own, through ExecuteAlphaPart. The levels must be computed before the
 * matrices, which use them.
 */
#include "jx/grade/advanced_color_correction.h"

#include <algorithm>
#include <cmath>

#include "grade/advanced/fixed8_lanes.h"
#include "grade/advanced/kernels.h"
#include "grade/advanced/params.h"
#include "grade/advanced/setup.h"
#include "grade/alpha_part.h"
#include "grade/color_matrices.h"
#include "jx/format/format_predicates.h"
#include "jx/format/format_uids.h"
#include "processor/held_fills.h"

using namespace kojx;
using namespace kojx::grade;

namespace {

// S2.14 and float share the normalised paths, and the is_float flag of the table entry tells them
// apart there.
enum class Path { kRgba8, kRgbaNormalised, kYcc8, kYccNormalised };

struct FormatEntry {
  const _hmwUID* format;
  Path path;
  bool is_float;
};

// One table for Verify, PrepareData and DoEffect.
constexpr FormatEntry kFormats[] = {
    {&OXELUID_RGBA_RAW_32, Path::kRgba8, false},
    {&OXELUID_RGBA_FLOAT, Path::kRgbaNormalised, true},
    {&OXELUID_RGBA_S2_14, Path::kRgbaNormalised, false},
    {&OXELUID_YCC_422_16_SF_NTSC, Path::kYcc8, false},
    {&OXELUID_YCC_422_16_SF_PAL, Path::kYcc8, false},
    {&OXELUID_YCC709_422_16_SF_EVEN, Path::kYcc8, false},
    {&OXELUID_YCC709_422_16_SF_ODD, Path::kYcc8, false},
    {&OXELUID_YCC_422_16, Path::kYcc8, false},
    {&OXELUID_YCC709_422_16, Path::kYcc8, false},
    {&OXELUID_CbYCrY_16, Path::kYcc8, false},
    {&OXELUID_CbYCrY709_16, Path::kYcc8, false},
    {&OXELUID_CbYCrY_16_SF_TFL, Path::kYcc8, false},
    {&OXELUID_CbYCrY_16_SF_TFF, Path::kYcc8, false},
    {&OXELUID_CbYCrY709_16_SF_TFL, Path::kYcc8, false},
    {&OXELUID_CbYCrY709_16_SF_TFF, Path::kYcc8, false},
    {&OXELUID_CbYCrY709A_24, Path::kYcc8, false},
    {&OXELUID_CbYCrYA_24, Path::kYcc8, false},
    {&OXELUID_CbYCrY_FLOAT, Path::kYccNormalised, true},
    {&OXELUID_CbYCrYA_FLOAT, Path::kYccNormalised, true},
    {&OXELUID_CbYCrY709_FLOAT, Path::kYccNormalised, true},
    {&OXELUID_CbYCrY709A_FLOAT, Path::kYccNormalised, true},
    {&OXELUID_CbYCrY_S2_14, Path::kYccNormalised, false},
    {&OXELUID_CbYCrYA_S2_14, Path::kYccNormalised, false},
    {&OXELUID_CbYCrY709_S2_14, Path::kYccNormalised, false},
    {&OXELUID_CbYCrY709A_S2_14, Path::kYccNormalised, false},
};

bool IsEightBit(const FormatEntry& entry) { return entry.path == Path::kRgba8 || entry.path == Path::kYcc8; }

/// Whether the tables of the run have the geometry that the path reads them in. Every path reads at least the first
/// of ChannelLutSize entries of a channel table. The 8-bit paths read the secondary table as 128 by 128; the others
/// make tables of LumaLutSize levels, AlphaLutSize entries and SecondaryTableDim squared cells and read at least their
/// first, with row addresses in 32 bits.
bool TablesFit(const koJXAdvancedColorCorrectionImg& e, const FormatEntry& entry) {
  // A size of 0 would leave not even the first entry to read, so it is refused as soon as one of
  // the three tables is set.
  if ((e.RedLut || e.GreenLut || e.BlueLut) && e.ChannelLutSize == 0) return false;
  // The separate Cb table counts only for the normalised paths. On an 8-bit format it does not
  // bring the side of 128 into force; SecondaryTable does.
  const bool secondary = e.SecondaryTable || (!IsEightBit(entry) && e.SecondaryCbTable);
  if (IsEightBit(entry)) return !secondary || e.SecondaryTableDim == 128;
  // These four are indexed by the same luma level, so one size check covers them all.
  const bool by_level = e.LumaLut || e.LevelChromaOffsets || e.LevelMatrices || e.LevelAlphaOffsets;
  // At the largest side, 32768, the table has 2^30 cells, a number that a signed 32-bit index
  // still holds.
  return (!by_level || e.LumaLutSize >= 1) && (!e.AlphaLut || e.AlphaLutSize >= 1) &&
         (!secondary || (e.SecondaryTableDim >= 1 && e.SecondaryTableDim <= 32768));
}

// The 16 elements are stored column by column, so elements 0, 5, 10 and 15 form the diagonal.
// ComposeMatrices relies on this when it reads elements 5 and 10 directly.
oxelMatrix FromColumns(const double* elements) {
  return oxelMatrix(elements, 4, 4, OXEL_MATRIX_STORE_BY_COLUMNS, OXEL_MATRIX_ROWS_FIRST_TO_LAST,
                    OXEL_MATRIX_COLUMNS_FIRST_TO_LAST);
}

/// Runs the kernel, if one was chosen, on the first `done` columns of each row and `generic` on the rest.
template <class Sample, int kSamplesPerPixel, class Generic>
auto CorrectionRows(const ColorCorrectionParams& params, int done, const Generic& generic) {
  // The record and the generic routine are captured by reference, so both must stay alive until
  // the rows are done; the callers keep them as locals across ForEachRow.
  return [&params, done, &generic](const Row& row) {
    // Kernel may be null, but then `done` is 0: OptimizedColorCorrection returns more than 0 only
    // after it has set a kernel.
    if (done > 0) params.Kernel(row, done, params);
    // The generic routine gets a row that begins `done` columns in. The template's sample count
    // turns columns into samples: 4 a pixel for RGBA, 2 a column for 4:2:2.
    if (done < row.width) generic(row.From<Sample, kSamplesPerPixel>(done));
  };
}

}  // namespace

// The levels and indices set here agree with what CalculateLutLevels derives from the default
// sizes and range: 4096 entries are four times 1024, so black is 4 * 64 = 256 and white 4 * 940 =
// 3760. A changed default size needs its dependent values changed along with it.
void koJXAdvancedColorCorrectionImg::Init() {
  LutRangeMin = -16.0 / 219;
  LutRangeMax = 239.0 / 219;
  LumaLutSize = 4096;
  ChannelLutSize = 8192;
  AlphaLutSize = 4096;
  LutBlackLevel = LutChromaMinLevel = 256;
  LutWhiteLevel = 3760;
  LutChromaMidLevel = 2048;
  LutChromaMaxLevel = 3840;
  ChannelLutMinIndex = LumaLutMinIndex = AlphaLutMinIndex = 0;
  ChannelLutMaxIndex = 8191;
  LumaLutMaxIndex = AlphaLutMaxIndex = 4095;
  SecondaryTableEntries = 16384;
  SecondaryTableDim = 128;
  SecondaryIndexScale = 112;
  SecondaryIndexCentre = 64;
  SecondaryTableMaxIndex = 127;
  LumaLut = nullptr;
  CbOffset = CrOffset = 0;
  AlphaGain = 1.0;
  AlphaOffset = 0.0;
  LevelChromaOffsets = nullptr;
  LevelAlphaOffsets = nullptr;
  LevelMatrices = InputYCCMatrix = InputRGBMatrix = OutputRGBMatrix = OutputYCCMatrix = nullptr;
  ChannelLutScale = 1.0;
  ChannelLutOffset = 2048.0;
  RedLut = GreenLut = BlueLut = AlphaLut = nullptr;
  PreserveLuma = ScaleChromaWithLuma = 0;
  LumaClipMin = ChromaClipMin = AlphaClipMin = -32768;
  LumaClipMax = ChromaClipMax = AlphaClipMax = 32767;
  SecondaryTable = nullptr;
  SecondaryCbTable = SecondaryCrTable = SecondaryDeltaLumaTable = nullptr;
  ColorModel = oxelColorModelYCC;
  UseOptimizedPaths = 1;
  ExtrapolateLuts = 0;
  RestrictLutRange = 0;
}

int koJXAdvancedColorCorrectionImg::Verify() {
  if (koJXMonadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  const _hmwUID format = OutputFormat();
  const FormatEntry* entry = FindKernel(kFormats, format);
  if (!entry) return Fail(oxelErrFormatNotSupported);
  const bool rgb = oxelIsFormatRGB(format) != 0;
  // Model 0 leaves the choice between 601 and 709 to the format, which an RGB format cannot make,
  // so RGB needs an explicit model. A YCC format with an explicit model must agree with it: a 709
  // format with oxelColorModelYCC is refused.
  const bool fits = (ColorModel == 0 && !rgb) ||
                    (ColorModel == oxelColorModelYCC && (rgb || oxelIsFormat601(format))) ||
                    (ColorModel == oxelColorModelYCC709 && (rgb || oxelIsFormat709(format)));
  if (!fits) return Fail(oxelErrColorModelMismatch);
  if (!TablesFit(*this, *entry)) return Fail(oxelErrInvalidLUT);
  return oxelSuccess;
}

int koJXAdvancedColorCorrectionImg::PrepareData() {
  if (const int result = koJXMonadicPixelProc::PrepareData(); result != oxelSuccess) return result;
  // Refused here, before anything is written, for hosts that skip Verify; where Execute runs this, with the code that
  // Verify gives the call.
  const auto refuse = [this](int code) {
    Fail(code);
    return ExecuteRunsStages() ? PassRefusedWithCodeOfVerify(oxelFailure) : oxelFailure;
  };
  const FormatEntry* entry = FindKernel(kFormats, InputFormat());
  if (!entry) return refuse(oxelErrFormatNotSupported);
  if (!TablesFit(*this, *entry)) return refuse(oxelErrInvalidLUT);
  // This must come first, since ComposeMatrices scales the channel tables' indices by the distance
  // between LutBlackLevel and LutWhiteLevel.
  CalculateLutLevels();
  return ComposeMatrices() ? oxelSuccess : Fail(oxelErrOutOfMemory);
}

// Finds the table entries at which black, white and the chroma limits lie, then the first and last
// index that lookups may use. Work is done in 64 bits and saturated on the way into the members.
void koJXAdvancedColorCorrectionImg::CalculateLutLevels() {
  const int64_t size = LumaLutSize;
  int64_t black, white, chroma_max, chroma_mid, unit;
  const bool video_range = std::abs(LutRangeMin + 16.0 / 219) <= 0.001 && std::abs(LutRangeMax - 239.0 / 219) <= 0.001;
  // For the usual video range the 10-bit codes 64, 512, 940 and 960 are scaled by whole factors,
  // so no rounding enters: 2048 entries give 128, 1024, 1880 and 1920. Other sizes or ranges take
  // the general formula.
  if (video_range && size % 1024 == 0) {
    const int64_t q = size / 1024;
    chroma_mid = 512 * q;
    black = 64 * q;
    white = 940 * q;
    chroma_max = 960 * q;
    unit = 876 * q;
  } else {
    // The table runs evenly over its range, so black is the index of value 0 and `unit` the number
    // of entries from 0 to 1. For a range of -0.5 to 1.5 and 1001 entries, black is 250, unit 500,
    // white 750, the chroma maximum 250 + 511 = 761 and the middle (250 + 761 + 1) >> 1 = 506.
    const double range = LutRangeMax - LutRangeMin;
    black = RoundSaturate<int32_t>(-LutRangeMin * double(size - 1) / range);
    unit = RoundSaturate<int32_t>(double(size - 1) / range);
    white = black + unit;
    chroma_max = black + RoundSaturate<int32_t>(double(unit) * 48 / 47);
    chroma_mid = (black + chroma_max + 1) >> 1;
  }
  LutBlackLevel = LutChromaMinLevel = Saturate<int32_t>(black);
  LutWhiteLevel = Saturate<int32_t>(white);
  LutChromaMaxLevel = Saturate<int32_t>(chroma_max);
  LutChromaMidLevel = Saturate<int32_t>(chroma_mid);
  if (RestrictLutRange) {
    // Kept inside the table and in order, whatever range it covers.
    const int64_t last = std::max<int64_t>(size - 1, 0);
    // Leaves 16/219 of a unit below black and 20/219 above white. With 4096 entries in video
    // range, 16/219 of 3504 is 256 and 20/219 is 320, so the indices run from 0 to 4080 and the
    // last 15 entries are not used.
    const int64_t low = Clamp<int64_t>(black - RoundSaturate<int32_t>(double(unit) * 16 / 219), 0, last);
    LumaLutMinIndex = Saturate<int32_t>(low);
    LumaLutMaxIndex =
        Saturate<int32_t>(Clamp<int64_t>(white + RoundSaturate<int32_t>(double(unit) * 20 / 219), low, last));
  } else {
    LumaLutMinIndex = 0;
    LumaLutMaxIndex = Saturate<int32_t>(size - 1);
  }
  ChannelLutMaxIndex =
      int64_t{ChannelLutSize} == size ? LumaLutMaxIndex : Saturate<int32_t>(int64_t{ChannelLutSize} - 1);
  // A channel table smaller than the luma table could end before the luma minimum; taking the
  // smaller of the two keeps the first index from passing the last.
  ChannelLutMinIndex = std::min(LumaLutMinIndex, ChannelLutMaxIndex);
  AlphaLutMinIndex = 0;
  AlphaLutMaxIndex = Saturate<int32_t>(int64_t{AlphaLutSize} - 1);
  const int64_t side = SecondaryTableDim;
  // The square is taken in 64 bits because a side of 65536 already gives 2^32, which is then held
  // at the 32-bit maximum.
  SecondaryTableEntries = Saturate<int32_t>(side * side);
  // Scale and centre grow with the whole multiples of 128 in the side: 128 gives 112 and 64, 256
  // gives 224 and 128.
  SecondaryIndexScale = Saturate<uint32_t>((side >> 7) * 112);
  SecondaryIndexCentre = Saturate<uint32_t>((side >> 7) * 64);
  SecondaryTableMaxIndex = Saturate<int32_t>(side - 1);
}

// Folds the stages into PreLutMatrix and PostLutMatrix in a fixed order: input YCC matrix, input
// RGB matrix, channel tables, output RGB matrix, output YCC matrix. Conversions between the two
// colour spaces are inserted where neighbouring stages differ. Returns false if a product came out
// empty.
bool koJXAdvancedColorCorrectionImg::ComposeMatrices() {
  const _hmwUID format = InputFormat();
  const bool luts = RedLut || GreenLut || BlueLut;
  const bool any_rgb = InputRGBMatrix || luts || OutputRGBMatrix;
  const bool rec601 = ColorModel == oxelColorModelYCC || (ColorModel == 0 && oxelIsFormat601(format));
  const oxelMatrix to_ycc = RgbToYcc(rec601);
  const oxelMatrix to_rgb = YccToRgb(rec601);
  const bool int8 = !oxelIsFormatFloat(format) && !oxelIsFormatS2_14(format);

  // The channel tables' indices: X scales by `scale` and then adds `offset`; its inverse undoes that.
  const double scale = int8 ? 219 * ChannelLutScale : (LutWhiteLevel - LutBlackLevel) * ChannelLutScale;
  // Eight-bit runs index by 8-bit codes, the others by luma table levels. With the defaults, 8-bit
  // black lands on 16 + 2048 = 2064 and white on 2064 + 219 = 2283, while normalised black lands
  // on 256 + 2048 = 2304 and white on 2304 + 3504 = 5808.
  const double offset =
      int8 ? 16 * ChannelLutScale + ChannelLutOffset : LutBlackLevel * ChannelLutScale + ChannelLutOffset;
  oxelMatrix3D to_index, from_index;
  // In these calls the last one acts first on a pixel, so the order reads backwards: Translate
  // before Scale means scale, then shift. The inverse below is written the other way round for the
  // same reason.
  to_index.Translate(offset, offset, offset);
  to_index.Scale(scale, scale, scale);
  from_index.Scale(1 / scale, 1 / scale, 1 / scale);
  from_index.Translate(-offset, -offset, -offset);

  oxelMatrix3D& a = PreLutMatrix;
  oxelMatrix3D& b = PostLutMatrix;
  // Both matrices are members and the lambdas below multiply onto what they hold, so without this
  // reset a second PrepareData would stack its stages on those of the first.
  a = oxelMatrix3D();
  b = oxelMatrix3D();
  HasPreLutMatrix = HasPostLutMatrix = 0;
  const auto before = [&](const oxelMatrix& m) {
    // PreMultiply puts the new matrix behind those already collected, so, unlike with Translate
    // and Scale, calls are written in the order in which the stages act.
    a.PreMultiply(m);
    HasPreLutMatrix = 1;
  };
  const auto after = [&](const oxelMatrix& m) {
    b.PreMultiply(m);
    HasPostLutMatrix = 1;
  };

  if (oxelIsFormatRGB(format)) {
    // Only 8-bit input counts, with a second or third diagonal element above 16: a gain of 20
    // turns on ConvertInputToYCC even if no other stage asks for YCC, a gain of exactly 16 does
    // not.
    const bool big_chroma = int8 && InputYCCMatrix && (InputYCCMatrix[5] > 16 || InputYCCMatrix[10] > 16);
    // These stages need luma and chroma ahead of the first matrix, so the pixel is converted as a
    // step of its own. Otherwise a conversion is folded into a matrix, and only if a stage calls
    // for it.
    const bool ycc_stage = LumaLut || !IsNearZero(CbOffset) || !IsNearZero(CrOffset) || LevelChromaOffsets ||
                           LevelAlphaOffsets || LevelMatrices || PreserveLuma || ScaleChromaWithLuma;
    ConvertInputToYCC = ycc_stage || big_chroma;
    bool in_ycc = ConvertInputToYCC != 0;
    // Adds a conversion only when the colour space really changes. `apply` is `before` or `after`
    // and decides on which side of the channel tables it goes. With no YCC stage, an RGB matrix
    // alone needs no conversion, while a YCC matrix followed by an RGB one collects to_ycc, the
    // first, to_rgb, the second.
    const auto into = [&](bool ycc, const auto& apply) {
      if (in_ycc != ycc) apply(ycc ? to_ycc : to_rgb);
      in_ycc = ycc;
    };
    if (InputYCCMatrix) {
      into(true, before);
      before(FromColumns(InputYCCMatrix));
    }
    if (InputRGBMatrix) {
      into(false, before);
      before(FromColumns(InputRGBMatrix));
    }
    if (luts) {
      into(false, before);
      // The index scaling has to be the last thing ahead of the tables and its inverse the first
      // thing behind them; a matrix placed between would act on table indices instead of colours.
      before(to_index);
      after(from_index);
    }
    if (OutputRGBMatrix) {
      into(false, after);
      after(FromColumns(OutputRGBMatrix));
    }
    if (OutputYCCMatrix) {
      into(true, after);
      after(FromColumns(OutputYCCMatrix));
    }
    // These stages run behind the matrices and work on luma and chroma, so the pixel has to leave
    // the second matrix in YCC.
    const bool need_ycc = PreserveLuma || ScaleChromaWithLuma || ClipIsOn(LumaClipMin, LumaClipMax) ||
                          ClipIsOn(ChromaClipMin, ChromaClipMax) || SecondaryTable || SecondaryCbTable;
    if (need_ycc && !in_ycc) {
      after(to_ycc);
    } else if (!need_ycc && in_ycc && !big_chroma) {
      // Nothing further needs YCC, so the way back is folded into the matrix, which saves a
      // separate conversion.
      after(to_rgb);
    }
    ConvertOutputToRGB = need_ycc || big_chroma;
  } else {
    // Pixels of these formats are YCC at both ends, so RGB is only a detour between the matrices:
    // to_rgb goes in before the tables and to_ycc after them, and both hang on any_rgb so that one
    // cannot appear without the other.
    ConvertInputToYCC = ConvertOutputToRGB = 1;
    if (InputYCCMatrix) before(FromColumns(InputYCCMatrix));
    if (any_rgb) before(to_rgb);
    if (InputRGBMatrix) before(FromColumns(InputRGBMatrix));
    if (luts) {
      before(to_index);
      after(from_index);
    }
    if (OutputRGBMatrix) after(FromColumns(OutputRGBMatrix));
    if (any_rgb) after(to_ycc);
    if (OutputYCCMatrix) after(FromColumns(OutputYCCMatrix));
  }
  // With no table between them the two matrices are one.
  if (HasPostLutMatrix && !luts) {
    // The second matrix is folded behind the first but keeps its own contents, so
    // HasPostLutMatrix, and not the matrix, tells whether it is still to be applied.
    a.PreMultiply(b);
    HasPostLutMatrix = 0;
    HasPreLutMatrix = 1;
  }
  // Any matrix that could not be made leaves its products empty.
  return IsFourByFour(a) && IsFourByFour(b);
}

int koJXAdvancedColorCorrectionImg::DoEffect() {
  // The table is searched again because nothing is kept from PrepareData; an unknown format fails
  // here before a row is touched.
  const FormatEntry* entry = FindKernel(kFormats, InputFormat());
  if (!entry) return Fail(oxelErrFormatNotSupported);
  const int cbycry = oxelIsFormatAlternateYUV(InputFormat());
  switch (entry->path) {
    case Path::kRgba8:
      return ColorCorrectionRGBA32();
    case Path::kRgbaNormalised:
      return ColorCorrectionRGBAFLOAT(entry->is_float);
    case Path::kYcc8:
      return ColorCorrectionYCC422(cbycry);
    case Path::kYccNormalised:
      return ColorCorrectionYCC422FLOAT(entry->is_float, cbycry);
  }
  return Fail(oxelErrFormatNotSupported);
}

// The alpha part is prepared for the whole format, after the colour part has written: a format that has no kernel, or
// whose tables do not fit it, is refused before that.
int koJXAdvancedColorCorrectionImg::Execute() {
  if (RunsAlphaPart(OutputFormat(), m_nProcessingMode) && CheckImages() == oxelSuccess) {
    const FormatEntry* entry = FindKernel(kFormats, InputFormat());
    if (!entry) return RefuseWithCodeOfVerify(Fail(oxelErrFormatNotSupported));
    if (!TablesFit(*this, *entry)) return RefuseWithCodeOfVerify(Fail(oxelErrInvalidLUT));
  }
  return koJXMonadicPixelProc::Execute();
}

// Corrects the alpha of the two 4:2:2 paths. RGBA formats have no case here, because their colour
// paths set up alpha together with colour. The image arguments are not used; the work goes through
// the regions and views of the effect.
int koJXAdvancedColorCorrectionImg::ExecuteAlphaPart(IWGImage*, IWGImage*) {
  return RunAlphaPart(*this, [this] {
    return processor::FillAndRun(*this, {m_oSourceRegion, m_oOutputRegion, m_oProcessedRegion, OutputFormat()},
                                 processor::PassCopy{*this, m_oMaskedRegion, m_oPassRegion, m_oSourceView}, [this] {
                                   const FormatEntry* entry = FindKernel(kFormats, InputFormat());
                                   const int cbycry = oxelIsFormatAlternateYUV(InputFormat());
                                   if (entry && entry->path == Path::kYcc8) return ColorCorrectionAlpha8(cbycry);
                                   if (entry && entry->path == Path::kYccNormalised)
                                     return ColorCorrectionAlphaFLOAT(entry->is_float, cbycry);
                                   return Fail(oxelErrFormatNotSupported);
                                 });
  });
}

// ---- Paths. Each makes its tables, lets a kernel take the leading columns, and runs the generic rows on the rest.

namespace {

// Fills what the paths have in common. The mode decides which rows of kKernelChoices are
// considered, and the alpha paths pass false for the mask.
ColorCorrectionParams StartParams(const koJXAdvancedColorCorrectionImg& effect, const _hmwUID& format, int width,
                                  bool has_mask, CorrectionMode mode) {
  ColorCorrectionParams params;
  FillCommon(effect, params);
  params.Format = format;
  params.Width = width;
  params.HasMask = has_mask;
  params.Mode = mode;
  params.CbCrFirst = oxelIsFormatAlternateYUV(format) ? 1 : 0;
  return params;
}

}  // namespace

int koJXAdvancedColorCorrectionImg::ColorCorrectionRGBA32() {
  RunTables tables;
  ColorCorrectionParams p =
      StartParams(*this, InputFormat(), m_oProcessedRegion.size.x, m_pMask != nullptr, CorrectionMode::kRgba);
  // All setup has to be finished before OptimizedColorCorrection, whose tests read the record to
  // decide whether a kernel can take it. The tables are locals that last until the rows are done.
  if (!Setup8Bit(*this, tables, p) || !SetupRGB8Bit(*this, tables, p)) return Fail(oxelErrOutOfMemory);
  SetupAlpha8Bit(*this, p);
  const int done = OptimizedColorCorrection(p);
  const auto generic = [&p](const Row& row) { AdvancedRgba8Row(row, p); };
  return ForEachRow({.parallel = true}, CorrectionRows<uint8_t, 4>(p, done, generic));
}

int koJXAdvancedColorCorrectionImg::ColorCorrectionRGBAFLOAT(int is_float) {
  RunTables tables;
  ColorCorrectionParams p =
      StartParams(*this, InputFormat(), m_oProcessedRegion.size.x, m_pMask != nullptr, CorrectionMode::kRgba);
  if (!SetupFLOAT(*this, is_float, tables, p) || !SetupRGBFLOAT(*this, tables, p) ||
      !SetupAlphaFLOAT(*this, is_float, false, tables, p)) {
    return Fail(oxelErrOutOfMemory);
  }
  const int done = OptimizedColorCorrection(p);
  const auto generic = [&p, is_float](const Row& row) { AdvancedRgbaNormalisedRow(row, p, is_float); };
  // The two branches differ only in sample type, since a generic row has to be moved on by float
  // or by 16-bit samples.
  return is_float ? ForEachRow({.parallel = true}, CorrectionRows<float, 4>(p, done, generic))
                  : ForEachRow({.parallel = true}, CorrectionRows<int16_t, 4>(p, done, generic));
}

int koJXAdvancedColorCorrectionImg::ColorCorrectionYCC422(int cbycry) {
  RunTables tables;
  ColorCorrectionParams p =
      StartParams(*this, InputFormat(), m_oProcessedRegion.size.x, m_pMask != nullptr, CorrectionMode::kYcc422);
  // Both 8-bit 4:2:2 colour kernels ask for KernelAllowed, so data in another order than Cb first
  // is left entirely to the generic rows. Alpha is not set up here, as it has its own part.
  p.CbCrFirst = p.KernelAllowed = cbycry ? 1 : 0;
  if (!Setup8Bit(*this, tables, p)) return Fail(oxelErrOutOfMemory);
  const int done = OptimizedColorCorrection(p);
  const auto generic = [&p](const Row& row) { AdvancedPairs8Row(row, p); };
  return ForEachRow({.parallel = true}, CorrectionRows<uint8_t, 2>(p, done, generic));
}

int koJXAdvancedColorCorrectionImg::ColorCorrectionYCC422FLOAT(int is_float, int cbycry) {
  RunTables tables;
  ColorCorrectionParams p =
      StartParams(*this, InputFormat(), m_oProcessedRegion.size.x, m_pMask != nullptr, CorrectionMode::kYcc422);
  p.CbCrFirst = cbycry ? 1 : 0;
  if (!SetupFLOAT(*this, is_float, tables, p)) return Fail(oxelErrOutOfMemory);
  const int done = OptimizedColorCorrection(p);
  const auto generic = [&p, is_float](const Row& row) { AdvancedPairsNormalisedRow(row, p, is_float); };
  return is_float ? ForEachRow({.parallel = true}, CorrectionRows<float, 2>(p, done, generic))
                  : ForEachRow({.parallel = true}, CorrectionRows<int16_t, 2>(p, done, generic));
}

int koJXAdvancedColorCorrectionImg::ColorCorrectionAlpha8(int cbycry) {
  ColorCorrectionParams p = StartParams(*this, InputFormat(), m_oProcessedRegion.size.x, false, CorrectionMode::kAlpha);
  p.CbCrFirst = cbycry ? 1 : 0;
  // Unlike the other paths, this one makes no tables and so has no failure for lack of memory.
  SetupAlpha8Bit(*this, p);
  const int done = OptimizedColorCorrection(p);
  const auto generic = [&p](const Row& row) { AdvancedAlpha8Row(row, p); };
  return ForEachRow({.parallel = true}, CorrectionRows<uint8_t, 2>(p, done, generic));
}

int koJXAdvancedColorCorrectionImg::ColorCorrectionAlphaFLOAT(int is_float, int cbycry) {
  RunTables tables;
  ColorCorrectionParams p = StartParams(*this, InputFormat(), m_oProcessedRegion.size.x, false, CorrectionMode::kAlpha);
  p.CbCrFirst = cbycry ? 1 : 0;
  // The fourth argument is true here and false in ColorCorrectionRGBAFLOAT, which handles alpha
  // along with colour.
  if (!SetupAlphaFLOAT(*this, is_float, true, tables, p)) return Fail(oxelErrOutOfMemory);
  const int done = OptimizedColorCorrection(p);
  const auto generic = [&p, is_float](const Row& row) { AdvancedAlphaNormalisedRow(row, p, is_float); };
  return is_float ? ForEachRow({.parallel = true}, CorrectionRows<float, 2>(p, done, generic))
                  : ForEachRow({.parallel = true}, CorrectionRows<int16_t, 2>(p, done, generic));
}

namespace {

/// A kernel, and whether it takes a record; the first row that takes it wins.
struct KernelChoice {
  CorrectionMode mode;
  const _hmwUID* format;  ///< Null for any format of the mode.
  // Asked only after mode, format and width have matched.
  bool (*takes)(const ColorCorrectionParams&);
  CorrectionKernel kernel;
  int group;  ///< Columns a step.
};

bool Rgba8Takes(const ColorCorrectionParams& p) {
  // An 8.8 alpha gain beyond 16 bits would lose its high bits in the lanes.
  return !p.HasMask && (!(p.Channels & 8) || (p.AlphaGain >= INT16_MIN && p.AlphaGain <= INT16_MAX));
}

/// Only Cb, Y0, Cr, Y1 order, and both secondary chroma tables.
bool Ycc8Takes(const ColorCorrectionParams& p) {
  return oxelIsFormat8BitYCC422(p.Format) && p.KernelAllowed && !p.SecondaryDeltaLuma &&
         (!p.SecondaryCbTable || p.SecondaryCrTable);
}
// Differs from Ycc8Takes in wanting a delta luma table, so at most one of the two accepts a
// record. A Cb table without a Cr table is refused by both.
bool Ycc8DeltaLumaTakes(const ColorCorrectionParams& p) {
  return oxelIsFormat8BitYCC422(p.Format) && p.KernelAllowed && p.SecondaryDeltaLuma && p.SecondaryCbTable &&
         p.SecondaryCrTable;
}

/// The kernels read the new Cr wherever there is a new Cb.
bool HasBothChromaTables(const ColorCorrectionParams& p) { return !p.FloatSecondaryCb || p.FloatSecondaryCr; }
/// The RGBA kernels correct alpha only after a level matrix.
bool NormalisedRgbaTakes(const ColorCorrectionParams& p) {
  return !p.HasMask && HasBothChromaTables(p) && (!(p.Channels & 8) || p.FloatLevelMatrix);
}
// The 4:2:2 and alpha rows of kKernelChoices name no format, so each of their tests has to check
// the sample type itself.
bool S2_14YccTakes(const ColorCorrectionParams& p) {
  return oxelIsFormatS2_14YCC422(p.Format) && HasBothChromaTables(p);
}
bool FloatYccTakes(const ColorCorrectionParams& p) {
  return oxelIsFormatFloatYCC422(p.Format) && HasBothChromaTables(p);
}

/// An 8.8 gain within 16 bits.
bool Alpha8Takes(const ColorCorrectionParams& p) {
  return oxelIsFormat8BitYCC422(p.Format) && p.AlphaGain >= INT16_MIN && p.AlphaGain <= INT16_MAX;
}
/// Per-level offsets with an alpha table of another size are left to the generic rows.
bool AlphaTablesAgree(const ColorCorrectionParams& p) {
  return !p.FloatLevelAlphaOffsets || p.LumaLutSize == p.AlphaLutSize;
}
bool S2_14AlphaTakes(const ColorCorrectionParams& p) {
  return oxelIsFormatS2_14YCC422(p.Format) && AlphaTablesAgree(p);
}
bool FloatAlphaTakes(const ColorCorrectionParams& p) {
  return oxelIsFormatFloatYCC422(p.Format) && AlphaTablesAgree(p);
}

// The kernels take the leading whole groups of a row, and the generic rows the rest. Where the two may differ: a
// kernel's 16-bit lanes saturate, so LumaLut entries of 32768 or more and the rounding of ties can come out
// otherwise; chroma scaled with luma divides by the processor's reciprocal estimate; and a clip whose bounds cross
// can end on the other bound.
constexpr KernelChoice kKernelChoices[] = {
    {CorrectionMode::kAlpha, nullptr, Alpha8Takes, Alpha8KernelRow, 16},
    {CorrectionMode::kAlpha, nullptr, S2_14AlphaTakes, AlphaS2_14KernelRow, 8},
    {CorrectionMode::kAlpha, nullptr, FloatAlphaTakes, AlphaFloatKernelRow, 8},
    {CorrectionMode::kRgba, &OXELUID_RGBA_S2_14, NormalisedRgbaTakes, RgbaS2_14KernelRow, 4},
    {CorrectionMode::kRgba, &OXELUID_RGBA_FLOAT, NormalisedRgbaTakes, RgbaFloatKernelRow, 4},
    {CorrectionMode::kYcc422, nullptr, S2_14YccTakes, YccS2_14KernelRow, 4},
    {CorrectionMode::kYcc422, nullptr, FloatYccTakes, YccFloatKernelRow, 4},
    {CorrectionMode::kRgba, &OXELUID_RGBA_RAW_32, Rgba8Takes, Rgba8KernelRow, 8},
    {CorrectionMode::kYcc422, nullptr, Ycc8Takes, Ycc8KernelRow, 8},
    {CorrectionMode::kYcc422, nullptr, Ycc8DeltaLumaTakes, Ycc8DeltaLumaKernelRow, 8},
};

}  // namespace

namespace {

/// The three float secondary tables side by side, for the S2.14 and float kernels. False when memory runs out.
bool MakeSecondaryCells(ColorCorrectionParams& p) {
  // Without both chroma tables there is nothing to interleave, and this counts as success: the
  // kernel can still run, with SecondaryCells left as it was.
  if (!p.FloatSecondaryCb || !p.FloatSecondaryCr) return true;
  const int64_t cells = int64_t{p.SecondaryTableDim} * p.SecondaryTableDim;
  if (!p.KernelFloats.Allocate(cells, 4)) return false;
  for (int64_t i = 0; i < cells; ++i) {
    // Four floats fill 16 bytes, the width of one SSE register. A missing delta luma table becomes
    // 0, and the fourth float is padding.
    float* cell = p.KernelFloats.data() + 4 * i;
    cell[0] = p.FloatSecondaryCb[i];
    cell[1] = p.FloatSecondaryCr[i];
    cell[2] = p.FloatSecondaryDeltaLuma ? p.FloatSecondaryDeltaLuma[i] : 0.0f;
    cell[3] = 0;
  }
  // This points into KernelFloats, so it is good only as long as that buffer is neither freed nor
  // allocated anew.
  p.SecondaryCells = p.KernelFloats.data();
  return true;
}

}  // namespace

// Chooses the kernel for a record and returns how many leading columns of each row it takes; 0
// leaves the whole row to the generic routine. Apart from setting Kernel it may build the
// secondary tables in the form that the chosen kernel reads.
int koJXAdvancedColorCorrectionImg::OptimizedColorCorrection(ColorCorrectionParams& params) {
  // Cleared first, so that each return of 0 below goes with a null kernel.
  params.Kernel = nullptr;
  if (!m_bUseSSE2 || !UseOptimizedPaths) return 0;
  for (const KernelChoice& choice : kKernelChoices) {
    if (choice.mode != params.Mode || (choice.format && *choice.format != params.Format)) continue;
    // A row narrower than one step would give the kernel no columns at all, so the search goes on.
    if (params.Width < choice.group || !choice.takes(params)) continue;
    // The 8-bit kernels look the secondary tables up in their means; without memory for them, the generic rows work.
    const bool eight_bit =
        choice.kernel == Rgba8KernelRow || choice.kernel == Ycc8KernelRow || choice.kernel == Ycc8DeltaLumaKernelRow;
    // Running out of memory is no error here: the generic rows read the tables as they are and do
    // the whole width.
    if (eight_bit && !lanes::MakeSecondaryMeans(params)) return 0;
    if (choice.kernel == RgbaS2_14KernelRow || choice.kernel == RgbaFloatKernelRow ||
        choice.kernel == YccS2_14KernelRow || choice.kernel == YccFloatKernelRow) {
      if (!MakeSecondaryCells(params)) return 0;
    }
    params.Kernel = choice.kernel;
    // Rounds down to whole steps: a width of 1923 with steps of 8 gives 1920, and the generic
    // routine does the last 3 columns. The steps in the table are all multiples of 4, so in 4:2:2
    // data the split does not part a Cb from its Cr.
    return params.Width - params.Width % choice.group;
  }
  return 0;
}
