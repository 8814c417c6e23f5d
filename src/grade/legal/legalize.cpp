/*
 * Checks the limiter's settings, turns its limits into the scales the kernels multiply by, and
 * sends each band to the kernel for its sample type. Verify tests the mode against the output
 * format, and both DoEffect overloads test it again against the input format. Bypass, and marking
 * illegal colours on 8-bit RGB, are handed to another effect on the same images. The scales have
 * to be set before bands run, since the composite test works only with them. Analysis records are
 * merged into shared totals with atomic operations and printed from there.
 */
#include "jx/grade/legalize.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "jx/base/error_codes.h"
#include "jx/base/uid_list.h"
#include "jx/format/format_predicates.h"
#include "jx/format/format_uids.h"
#include "jx/grade/color_correction.h"
#include "jx/processor/copy_image.h"
#include "processor/stage_settings.h"

namespace {

constexpr const _hmwUID* kFormats[] = {
    &OXELUID_YCC_422_16,
    &OXELUID_YCC_422_16_SF_NTSC,
    &OXELUID_YCC_422_16_SF_PAL,
    &OXELUID_YCC709_422_16,
    &OXELUID_YCC709_422_16_SF_EVEN,
    &OXELUID_YCC709_422_16_SF_ODD,
    &OXELUID_CbYCrY_16,
    &OXELUID_CbYCrY709_16,
    &OXELUID_CbYCrY_16_SF_TFL,
    &OXELUID_CbYCrY_16_SF_TFF,
    &OXELUID_CbYCrY709_16_SF_TFL,
    &OXELUID_CbYCrY709_16_SF_TFF,
    &OXELUID_CbYCrYA_24,
    &OXELUID_CbYCrY709A_24,
    &OXELUID_YCCA_24,
    &OXELUID_YCC709A_24,
    &OXELUID_CbYCrY_S2_14,
    &OXELUID_CbYCrY709_S2_14,
    &OXELUID_CbYCrY_FLOAT,
    &OXELUID_CbYCrY709_FLOAT,
    &OXELUID_RGBA_RAW_32,
    &OXELUID_RGBA_S2_14,
    &OXELUID_RGBA_FLOAT,
};

/// The code that the parameters give on `format`, or oxelErrNone.
int ParameterError(const _hmwUID& format, uint32_t mode) {
  // The format is tested first, so an unlisted format with a bad mode reports the format. The two
  // reduction modes pass only on 8-bit formats.
  if (!kojx::Lists(kFormats, format)) return oxelErrFormatNotSupported;
  if (mode < koJXLegalizeRGBClip || mode > koJXLegalizeBypass) return oxelErrInvalidMode;
  const bool needs_bytes = mode == koJXLegalizeGainReduction || mode == koJXLegalizeSaturationReduction;
  if (needs_bytes && !oxelIsFormat8Bit(format)) return oxelErrFormatNotSupported;
  return oxelErrNone;
}

}  // namespace

// The five scale and offset values match, to their printed digits, what SetSafeColorParams gives
// with set-up on and composite limits of -19.5 and 109.5: 92.5 * 256 / 129 = 183.5658 and (7.5 -
// 45) * 256 / 129 = -74.4186. The inverse is the exception, held as 0.0054 rather than 0.00545.
void koJXLegalizeImg::Init() {
  m_nMode = koJXLegalizeRGBClip;
  m_dfLevel = 50.0;
  m_fLumaScale = 183.5658f;
  m_fInvLumaScale = 0.0054f;
  m_fLumaOffset = -74.4186f;
  m_fCbScale = 160.0732f;
  m_fCrScale = 225.777f;
  m_fLumaMin = 0.0f;
  m_fLumaMax = 1.0f;
  m_fRGBMin = 0.0f;
  m_fRGBMax = 1.0f;
  m_bInterpolatedChroma = 0;
  m_bAnalysis = 0;
}

// Maps the composite window onto -128 to 128: scaled luma plus offset is 0 midway between the
// limits, and the chroma length is measured in the same units, so the test compares their sum with
// 128.
void koJXLegalizeImg::SetSafeColorParams(int set_up, double luma_min, double luma_max, double composite_min,
                                         double composite_max) {
  const double set_up_ire = set_up ? 7.5 : 0.0;
  double span = composite_max - composite_min;
  // The scales divide by the span. One strictly between -3 and 3 grows by 3 and so ends above 0:
  // limits of 100 and 100 become 100 and 103, while 140 and 140 become 137 and 140.
  if (span > -3 && span < 3) {
    if (composite_max <= 130) {
      composite_max += 3;
    } else {
      composite_min -= 3;
    }
    span = composite_max - composite_min;
  }
  const double range = 100 - set_up_ire;
  // Luma is also held to what fits the composite limits with no chroma at all. With set-up and a
  // composite maximum of 90, luma stops at 82.5 / 92.5 = 0.892 even if luma_max is 1.
  m_fLumaMax = static_cast<float>(std::min<double>(static_cast<float>(luma_max), (composite_max - set_up_ire) / range));
  m_fLumaMin = static_cast<float>(std::max<double>(static_cast<float>(luma_min), (composite_min - set_up_ire) / range));
  m_fLumaScale = static_cast<float>(range * 256 / span);
  m_fInvLumaScale = 1.0f / m_fLumaScale;
  m_fLumaOffset = static_cast<float>((set_up_ire - (composite_min + composite_max) * 0.5) * 256 / span);
  m_fCbScale = static_cast<float>(0.436010346 * range * 256 / (0.5 * span));
  m_fCrScale = static_cast<float>(0.614975383 * range * 256 / (0.5 * span));
}

// Fills four scale and offset pairs, one for each sample of a 4:2:2 pair in memory order, so that
// code * scale + offset gives the normalised value, or the reverse when to_float is 0. For 8-bit
// luma to float the scale is 1/219 and the offset -16/219, which takes 16 to 0 and 235 to 1.
void koJXLegalizeImg::InitScalesAndOffsets(const _hmwUID& format, int eight_bit, int to_float, float* scales,
                                           float* offsets) {
  struct Span {
    double low, high;
  };
  const Span luma_codes = eight_bit ? Span{16, 235} : Span{0, 16384};
  const Span chroma_codes = eight_bit ? Span{16, 240} : Span{-8192, 8192};
  const auto map = [to_float](Span codes, Span normal, float& scale, float& offset) {
    const Span from = to_float ? codes : normal;
    const Span to = to_float ? normal : codes;
    const double factor = (to.high - to.low) / (from.high - from.low);
    scale = static_cast<float>(factor);
    offset = static_cast<float>(to.low - factor * from.low);
  };
  // Luma sits in the odd slots when chroma comes first, else in the even ones; slots 2 and 3
  // repeat 0 and 1.
  const int luma = oxelIsFormatAlternateYUV(format) ? 1 : 0;
  map(luma_codes, {0, 1}, scales[luma], offsets[luma]);
  map(chroma_codes, {-0.5, 0.5}, scales[1 - luma], offsets[1 - luma]);
  scales[2] = scales[0];
  scales[3] = scales[1];
  offsets[2] = offsets[0];
  offsets[3] = offsets[1];
}

int koJXLegalizeImg::Verify() {
  if (koJXMonadicPixelProcBase::Verify() != oxelSuccess) return oxelFailure;
  if (const int code = ParameterError(OutputFormat(), m_nMode); code != oxelErrNone) return Fail(code);
  // Written as a negated range so that a NaN level, which fails both comparisons, is refused too.
  if (!(m_dfLevel >= 0.0 && m_dfLevel <= 100.0)) return Fail(oxelErrLevelOutOfRange);
  return oxelSuccess;
}

bool koJXLegalizeImg::RunsNestedEffect() const {
  if (m_nMode == koJXLegalizeBypass) return true;
  return m_nMode == koJXLegalizeShowIllegal && oxelIsFormatRGB(InputFormat()) && oxelIsFormat8Bit(InputFormat());
}

// Works on the whole input and output, not on a band, which is why DoEffect() asks for it before
// the base class takes over.
int koJXLegalizeImg::RunNestedEffect() {
  // A failure is stored with the nested effect's result as its code, except that memory which ran out is reported as
  // such, as by every effect.
  const auto outcome = [this](const koJXProcessor& nested, int result) {
    if (result >= 0) return oxelSuccess;
    const bool no_memory = nested.GetLastError().GetErrorCode() == oxelErrOutOfMemory;
    return Fail(no_memory ? oxelErrOutOfMemory : result);
  };
  if (m_nMode == koJXLegalizeBypass) {
    koJXCopyImg copy;
    kojx::processor::AimStage(*this, copy, m_pInput, m_pOutput, m_nProcessingMode | koJXModeColor);
    copy.SetDefaultColor(m_oDefaultColor);
    return outcome(copy, copy.Execute());
  }
  {
    koJXColorCorrectionImg grey;
    kojx::processor::AimStage(*this, grey, m_pInput, m_pOutput, m_nProcessingMode);
    grey.SetMask(m_oMaskBox, m_pMask, m_eMaskChannel);
    grey.SetDefaultColor(m_oDefaultColor);
    grey.m_dSaturation = 0.0;
    grey.m_dGain = 50.0;
    return outcome(grey, grey.Execute());
  }
}

int koJXLegalizeImg::DoEffect() {
  if (const int code = ParameterError(InputFormat(), m_nMode); code != oxelErrNone) return Fail(code);
  return RunsNestedEffect() ? RunNestedEffect() : koJXMonadicPixelProcBase::DoEffect();
}

int koJXLegalizeImg::DoEffect(const koJXBbox2l& band) {
  if (band.IsEmpty()) return oxelSuccess;
  const _hmwUID format = InputFormat();
  if (const int code = ParameterError(format, m_nMode); code != oxelErrNone) return Fail(code);
  if (RunsNestedEffect()) return RunNestedEffect();

  int result;
  if (oxelIsFormatRGB(format)) {
    if (oxelIsFormat8Bit(format)) {
      result = ProcessRGBA<uint8_t>(band);
    } else if (oxelIsFormatS2_14(format)) {
      result = ProcessRGBA<int16_t>(band);
    } else {
      // Whatever is neither 8-bit nor S2.14 is taken as float, here and in the YCbCr branch, so a
      // format of another sample type added to kFormats needs its own case.
      result = ProcessRGBA<float>(band);
    }
  } else {
    const oxelColorModel model = oxelIsFormat709(format) ? oxelColorModelYCC709 : oxelColorModelYCC;
    const int cb_first = oxelIsFormatAlternateYUV(format);
    if (oxelIsFormat8Bit(format)) {
      result = ProcessYCC422<uint8_t>(band, model, cb_first);
    } else if (oxelIsFormatS2_14(format)) {
      result = ProcessYCC422<int16_t>(band, model, cb_first);
    } else {
      result = ProcessYCC422<float>(band, model, cb_first);
    }
  }
  // Only the sign of the kernel's result is kept.
  return result < 0 ? oxelFailure : oxelSuccess;
}

int koJXLegalizeImg::ExecuteAlphaPart(IWGImage* input_alpha, IWGImage* output_alpha) {
  koJXCopyImg copy;
  kojx::processor::AimStage(*this, copy, input_alpha, output_alpha, m_nProcessingMode | 0x10);
  copy.SetDefaultColor(kojx::processor::AlphaPlaneColor(m_oDefaultColor));
  return copy.Execute();
}

// Expects ten records. Counts add up, while the longest run is a maximum, so bands may merge in
// any order and at the same time.
void koJXLegalizeImg::MergeAnalysis(const koJXSCLAnalysisLimit* records) {
  for (int k = 0; k < 10; ++k) {
    koJXSCLAnalysisLimit& total = m_aAnalysis[k];
    std::atomic_ref(total.m_nCount).fetch_add(records[k].m_nCount, std::memory_order_relaxed);
    std::atomic_ref(total.m_nLongRunCount).fetch_add(records[k].m_nLongRunCount, std::memory_order_relaxed);
    std::atomic_ref max_run(total.m_nMaxRun);
    uint32_t seen = max_run.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`, so the loop ends once the total is large enough: with 12
    // to store over 7, another thread's 15 stops it.
    while (seen < records[k].m_nMaxRun && !max_run.compare_exchange_weak(seen, records[k].m_nMaxRun)) {
    }
  }
}

// Reads the totals without atomics, so it belongs after the last merge. Record k fills n[3k] to
// n[3k + 2] as long runs, longest run and count; record 3 is thus n[9] to n[11], the second group
// under G.
int koJXLegalizeImg::GetAnalysisStats(char* buffer) {
  const auto group = [this](int k) {
    const koJXSCLAnalysisLimit& r = m_aAnalysis[k];
    return std::array<int, 3>{static_cast<int>(r.m_nLongRunCount), static_cast<int>(r.m_nMaxRun),
                              static_cast<int>(r.m_nCount)};
  };
  std::array<int, 30> n;
  for (int k = 0; k < 10; ++k) std::ranges::copy(group(k), n.begin() + 3 * k);
  return std::sprintf(buffer,
                      "SCL: R(%d: %d %d | %d: %d %d) G(%d: %d %d | %d: %d %d) B(%d: %d %d | %d: %d %d)\n\tY(%d: %d "
                      "%d | %d: %d %d) YC(%d: %d %d | %d: %d %d)\n",
                      n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11], n[12], n[13], n[14],
                      n[15], n[16], n[17], n[18], n[19], n[20], n[21], n[22], n[23], n[24], n[25], n[26], n[27], n[28],
                      n[29]);
}
