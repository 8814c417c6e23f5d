/*
 * Corrects hue, saturation, gain and brightness with matrices, and optionally with an offset table
 * and an output table. PrepareData turns the settings into up to three matrices, split where a
 * table has to act between them. DoEffect then picks a kernel by layout, and ConstantsOf freezes
 * matrices, tables and limits into one fixed-point struct that the rows share. PrepareData
 * therefore has to succeed before DoEffect. A separate alpha plane is corrected in a later pass,
 * which prepares the matrices again.
 */
#include "jx/grade/color_correction.h"

#include <cstdint>
#include <cstdlib>
#include <numbers>

#include "grade/alpha_part.h"
#include "grade/color_correction_kernels.h"
#include "grade/color_matrices.h"
#include "jx/format/format_aliases.h"
#include "jx/format/format_predicates.h"
#include "processor/held_fills.h"

using namespace kojx;
using namespace kojx::grade;

namespace {

// Both byte orders of 4:2:2 share kYcc422; DoEffect tells them apart with
// oxelIsFormatAlternateYUV.
enum class Layout { kRgba8, kRgba16, kYcc422 };

struct FormatEntry {
  const _hmwUID* format;
  Layout layout;
};

// Verify, PrepareData, Execute and DoEffect all look formats up here, so a new entry is accepted
// at once and needs a layout whose kernel can read it. A YCbCr entry must also be known to the 601
// or 709 predicate, which chooses its matrix.
constexpr FormatEntry kFormats[] = {
    {&QWIF_RGBA_RAW_32, Layout::kRgba8},
    {&QWIF_RGBA_RAW_64, Layout::kRgba16},
    {&QWIF_YCC_422_16, Layout::kYcc422},
    {&QWIF_YCC_422_16_SF_NTSC, Layout::kYcc422},
    {&QWIF_YCC_422_16_SF_PAL, Layout::kYcc422},
    {&QWIF_CbYCrY_16, Layout::kYcc422},
    {&QWIF_CbYCrY_16_SF_TFL, Layout::kYcc422},
    {&QWIF_CbYCrY_16_SF_TFF, Layout::kYcc422},
    {&QWIF_CbYCrYA_24, Layout::kYcc422},
    {&QWIF_YCC709_422_16, Layout::kYcc422},
    {&QWIF_YCC709_422_16_SF_EVEN, Layout::kYcc422},
    {&QWIF_YCC709_422_16_SF_ODD, Layout::kYcc422},
    {&QWIF_CbYCrY709_16, Layout::kYcc422},
    {&QWIF_CbYCrY709_16_SF_TFL, Layout::kYcc422},
    {&QWIF_CbYCrY709_16_SF_TFF, Layout::kYcc422},
    {&QWIF_CbYCrY709A_24, Layout::kYcc422},
};

bool IsRgba(const _hmwUID& format) { return format == QWIF_RGBA_RAW_32 || format == QWIF_RGBA_RAW_64; }

// The building blocks of the matrices. Each operation multiplies on the right, so the last acts first on a pixel.

/// Turns the chroma by `hue`, scales it by `saturation`, scales everything by `gain` and adds `brightness` to luma.
void Adjust(oxelMatrix3D& m, double hue, double saturation, double gain, double brightness) {
  // Brightness is added after the gain and so is not scaled by it: luma 100 with gain 1.5 and
  // brightness 25.5 gives 175.5.
  m.Translate(brightness, 0, 0);
  m.Scale(gain, gain, gain);
  m.Scale(1, saturation, saturation);
  m.RotateXAxis(hue);
}

/// From 8-bit studio YCbCr to full range with chroma about 0.
void VideoToFull(oxelMatrix3D& m) {
  m.Translate(0, -128, -128);
  // The factors are 255/219 for luma and 255/224 for chroma. Luma 16 and 235 become 0 and 255;
  // chroma 16 and 240 become -128 and 127.
  m.Scale(1.1643835616438356, 1.1383928571428572, 1.1383928571428572);
  m.Translate(-16, -16, -16);
}

/// The reverse, in place of what the matrix held.
void FullToVideo(oxelMatrix3D& m) {
  m.SetToIdentity();
  m.Translate(16, 16, 16);
  // The factors are 219/255 and 224/255, so luma 255 returns to 235 and chroma -128 and 127 to 16
  // and 240.
  m.Scale(0.8588235294117647, 0.8784313725490196, 0.8784313725490196);
  m.Translate(0, 128, 128);
}

// Fixed point with 8 fractional bits. The 128 is half a unit, so the kernels' shift right by 8
// rounds: gain 1.5 is 384, and 101 * 384 + 128 = 38912, which shifts to 152 for 151.5.
FixedMatrix ToFixed8(const oxelMatrix& matrix) {
  FixedMatrix fixed = ToFixed(matrix, 256);
  AddToOffsets(fixed, 128);
  return fixed;
}

// The tables are borrowed, not copied, so they must stay alive until the rows are done. A post
// matrix is converted only if its table is set and otherwise stays zero.
SimpleCorrection ConstantsOf(const koJXColorCorrectionImg& effect) {
  SimpleCorrection constants = {.correction = ToFixed8(effect.m_oCorrectionMatrix),
                                .offsets = effect.m_pOffsetTable,
                                .lut = effect.m_pRGBALut,
                                .channels = effect.GetProcessingMode() & koJXModeAllChannels};
  if (constants.offsets) constants.post_offset = ToFixed8(effect.m_oPostOffsetMatrix);
  if (constants.lut) constants.post_lut = ToFixed8(effect.m_oPostLutMatrix);
  if (effect.m_bClampToLegal) {
    constants.low = 16;
    constants.high_luma = 235;
    constants.high_chroma = 240;
  }
  return constants;
}

}  // namespace

// Checks the entries that hue, saturation and gain can fill: t[0] scales luma, t[3] alpha, and
// t[5], t[6], t[9] and t[10] turn and scale the chroma. With 8 fractional bits, a signed 16-bit
// lane holds a factor of just under 128.
bool SimpleCorrection::FitsVectorLanes() const {
  const FixedMatrix& t = correction;
  const FixedMatrix& u = post_offset;
  for (const int32_t value : {t[0], t[3], t[5], t[6], t[9], t[10]}) {
    if (!FitsInWord(value)) return false;
  }
  return !offsets || (FitsInWord(u[0]) && FitsInWord(u[5]) && FitsInWord(u[10]));
}

// Bounds each result by its offset plus 255 times the sizes of its weights. Three weights of 16
// bits add at most about 25 million, so it is a huge offset, from an extreme brightness, that can
// break the 32-bit limit.
bool SimpleCorrection::FitsRgbaLanes() const {
  const FixedMatrix& t = correction;
  for (int row = 0; row < 4; ++row) {
    int64_t largest = std::abs(int64_t{t[12 + row]});
    for (int column = 0; column < 3; ++column) {
      // Alpha depends on its own sample alone, through the gain in t[3]; the rest of row 3 counts
      // as zero.
      const int32_t weight = row == 3 ? (column == 0 ? t[3] : 0) : t[4 * column + row];
      if (!FitsInWord(weight)) return false;
      largest += 255 * std::abs(int64_t{weight});
    }
    if (largest > INT32_MAX) return false;
  }
  return true;
}

// Hue is in degrees; saturation, gain and brightness are percentages. These defaults leave the
// adjustment neutral.
void koJXColorCorrectionImg::Init() {
  m_dHue = 0.0;
  m_dSaturation = 100.0;
  m_dGain = 100.0;
  m_dBrightness = 0.0;
  m_pOffsetTable = nullptr;
  m_pRGBALut = nullptr;
  m_eColorModel = oxelColorModelYCC;
  m_bClampToLegal = 0;
}

// Model 0 lets a YCbCr format choose its own matrix. A named model must agree with the format,
// except for RGBA, which belongs to neither standard and accepts either.
int koJXColorCorrectionImg::Verify() {
  if (koJXMonadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  const _hmwUID format = OutputFormat();
  if (!FindKernel(kFormats, format)) return Fail(oxelErrFormatNotSupported);
  switch (m_eColorModel) {
    case 0:
      return oxelIsFormatYCC(format) ? oxelSuccess : Fail(oxelErrColorModelMismatch);
    case oxelColorModelYCC:
      return oxelIsFormat601(format) || IsRgba(format) ? oxelSuccess : Fail(oxelErrColorModelMismatch);
    case oxelColorModelYCC709:
      return oxelIsFormat709(format) || IsRgba(format) ? oxelSuccess : Fail(oxelErrColorModelMismatch);
    default:
      return Fail(oxelErrColorModelMismatch);
  }
}

int koJXColorCorrectionImg::PrepareData() {
  if (const int result = koJXMonadicPixelProc::PrepareData(); result != oxelSuccess) return result;
  // Refused here, before anything is written, for hosts that skip Verify; where Execute runs this, with the code that
  // Verify gives the call.
  const _hmwUID format = InputFormat();
  if (!FindKernel(kFormats, format)) {
    Fail(oxelErrFormatNotSupported);
    return ExecuteRunsStages() ? PassRefusedWithCodeOfVerify(oxelFailure) : oxelFailure;
  }

  unsigned channel_size = 0;
  m_pInput->GetChannelSize(&channel_size);
  const double hue = m_dHue * (std::numbers::pi / 180);
  const double saturation = m_dSaturation * 0.01;
  const double gain = m_dGain * 0.01;
  // Percent of full scale: a brightness of 10 is 25.5 for one-byte channels and 6553.5 for
  // two-byte ones.
  const double brightness = m_dBrightness * (channel_size == 1 ? 2.55 : 655.35);
  // A matrix that an earlier run could not make is empty; these start again from the identity.
  for (oxelMatrix3D* matrix : {&m_oCorrectionMatrix, &m_oPostOffsetMatrix, &m_oPostLutMatrix}) {
    if (!IsFourByFour(*matrix)) *matrix = oxelMatrix3D();
  }
  oxelMatrix3D& c = m_oCorrectionMatrix;

  if (IsRgba(format)) {
    const bool rec601 = m_eColorModel == oxelColorModelYCC;
    // The offset table acts on YCbCr, so the way back to RGB moves out of the correction into the
    // matrix applied after the table.
    if (m_pOffsetTable) {
      c.SetToIdentity();
      m_oPostOffsetMatrix = YccToRgb(rec601);
    } else {
      c = YccToRgb(rec601);
    }
    Adjust(c, hue, saturation, gain, brightness);
    c.PostMultiply(RgbToYcc(rec601));
  } else {
    const bool rec601 = m_eColorModel == oxelColorModelYCC || (m_eColorModel == 0 && oxelIsFormat601(format) != 0);
    // The output table acts on full-range RGB, so even YCbCr input is taken to RGB for it, and the
    // post-table matrix brings the result back to studio YCbCr.
    if (m_pRGBALut) {
      if (m_pOffsetTable) {
        c.SetToIdentity();
        m_oPostOffsetMatrix = YccToRgb(rec601);
      } else {
        c = YccToRgb(rec601);
      }
      Adjust(c, hue, saturation, gain, brightness);
      VideoToFull(c);
      FullToVideo(m_oPostLutMatrix);
      m_oPostLutMatrix.PostMultiply(RgbToYcc(rec601));
    } else {
      FullToVideo(c);
      // The correction then stops at full-range YCbCr, where the offsets are added, and the return
      // to studio range follows them.
      if (m_pOffsetTable) {
        m_oPostOffsetMatrix = c;
        c.SetToIdentity();
      }
      Adjust(c, hue, saturation, gain, brightness);
      VideoToFull(c);
    }
  }
  // Matrices of absent tables are not read, so their state does not matter. The check has to come
  // before the writes below, which need a four-by-four matrix.
  const bool made = IsFourByFour(c) && (!m_pOffsetTable || IsFourByFour(m_oPostOffsetMatrix)) &&
                    (!m_pRGBALut || IsFourByFour(m_oPostLutMatrix));
  if (!made) return Fail(oxelErrOutOfMemory);
  // The fourth row is the alpha's gain and offset.
  c(3, 0) = gain;
  // Written last, because a later multiplication would change this row. The kernels find the gain
  // at t[3] and this offset at t[15]: gain 150 becomes 384, and brightness 10 on bytes becomes
  // 6528.
  c(3, 3) = brightness;
  return oxelSuccess;
}

int koJXColorCorrectionImg::DoEffect() {
  const FormatEntry* entry = FindKernel(kFormats, InputFormat());
  if (!entry) return Fail(oxelErrFormatNotSupported);
  switch (entry->layout) {
    case Layout::kRgba8:
      return m_pMask ? ColorCorrectionRGBA32() : ColorCorrectionRGBA32_NoMask();
    case Layout::kRgba16:
      return ColorCorrectionRGBA64();
    case Layout::kYcc422:
      break;
  }
  const int cbycry = oxelIsFormatAlternateYUV(InputFormat());
  // An output table forces the scalar kernel, as the vector one does not apply it.
  return !m_pRGBALut && m_bUseSSE2 ? ColorCorrectionYCC422_NoRGBALut_SSE2(cbycry) : ColorCorrectionYCC422(cbycry);
}

// The alpha part is prepared for the whole format, after the colour part has written: a format that has no kernel is
// refused before that.
int koJXColorCorrectionImg::Execute() {
  // CheckImages comes before the lookup so that bad images are left to the base Execute to report,
  // not refused here as a format.
  if (RunsAlphaPart(OutputFormat(), m_nProcessingMode) && CheckImages() == oxelSuccess &&
      !FindKernel(kFormats, InputFormat())) {
    return RefuseWithCodeOfVerify(Fail(oxelErrFormatNotSupported));
  }
  return koJXMonadicPixelProc::Execute();
}

// Works through the members, not the image arguments. RunAlphaPart clears the colour bits and runs
// PrepareData again, so the matrices are fresh when the kernel starts.
int koJXColorCorrectionImg::ExecuteAlphaPart(IWGImage*, IWGImage*) {
  return RunAlphaPart(*this, [this] {
    return processor::FillAndRun(*this, {m_oSourceRegion, m_oOutputRegion, m_oProcessedRegion, OutputFormat()},
                                 processor::PassCopy{*this, m_oMaskedRegion, m_oPassRegion, m_oSourceView}, [this] {
                                   // An interruption is not a failure: the alpha kernel is skipped
                                   // and success returned, and CleanData still follows.
                                   if (IsInterrupted()) return oxelSuccess;
                                   return !m_pRGBALut && m_bUseSSE2 ? ColorCorrectionAlpha8_NoRGBALut_SSE2()
                                                                    : ColorCorrectionAlpha8();
                                 });
  });
}

// ---- Kernels

int koJXColorCorrectionImg::ColorCorrectionRGBA32() {
  const SimpleCorrection constants = ConstantsOf(*this);
  return ForEachRow({.parallel_unless_observed = true}, [&](const Row& row) { CorrectRgba32Row(row, constants); });
}

int koJXColorCorrectionImg::ColorCorrectionRGBA32_NoMask() {
  const SimpleCorrection constants = ConstantsOf(*this);
  // The vector row applies neither table and needs its sums to fit; anything else falls back to
  // the scalar row.
  if (m_bUseSSE2 && !constants.offsets && !constants.lut && constants.FitsRgbaLanes()) {
    return ForEachRow({.parallel_unless_observed = true},
                      [&](const Row& row) { CorrectRgba32RowSse2(row, constants); });
  }
  return ForEachRow({.parallel_unless_observed = true},
                    [&](const Row& row) { CorrectRgba32RowNoMask(row, constants); });
}

int koJXColorCorrectionImg::ColorCorrectionRGBA64() {
  const SimpleCorrection constants = ConstantsOf(*this);
  return ForEachRow({.parallel_unless_observed = true}, [&](const Row& row) { CorrectRgba64Row(row, constants); });
}

int koJXColorCorrectionImg::ColorCorrectionYCC422(int cbycry) {
  const SimpleCorrection constants = ConstantsOf(*this);
  const PairLayout layout = cbycry ? kChromaFirst : kLumaFirst;
  return ForEachRow({.parallel_unless_observed = true},
                    [&](const Row& row) { CorrectYcc422Row(row, constants, layout); });
}

int koJXColorCorrectionImg::ColorCorrectionYCC422_NoRGBALut_SSE2(int cbycry) {
  const SimpleCorrection constants = ConstantsOf(*this);
  const PairLayout layout = cbycry ? kChromaFirst : kLumaFirst;
  // Multipliers beyond 16 bits would lose their high bits in the vector lanes.
  if (constants.lut || !constants.FitsVectorLanes()) {
    return ForEachRow({.parallel_unless_observed = true},
                      [&](const Row& row) { CorrectYcc422Row(row, constants, layout); });
  }
  return ForEachRow({.parallel_unless_observed = true},
                    [&](const Row& row) { CorrectYcc422RowSse2(row, constants, layout); });
}

int koJXColorCorrectionImg::ColorCorrectionAlpha8() {
  const SimpleCorrection constants = ConstantsOf(*this);
  return ForEachRow({.parallel_unless_observed = true}, [&](const Row& row) { CorrectAlpha8Row(row, constants); });
}

// Uses the same lane test as the colour, chroma multipliers included, so with equal settings both
// parts fall back to scalar code together.
int koJXColorCorrectionImg::ColorCorrectionAlpha8_NoRGBALut_SSE2() {
  const SimpleCorrection constants = ConstantsOf(*this);
  if (constants.lut || !constants.FitsVectorLanes()) {
    return ForEachRow({.parallel_unless_observed = true}, [&](const Row& row) { CorrectAlpha8Row(row, constants); });
  }
  return ForEachRow({.parallel_unless_observed = true}, [&](const Row& row) { CorrectAlpha8RowSse2(row, constants); });
}
