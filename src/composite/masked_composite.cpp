/*
 * Lays the front over the back in 8-bit or 16-bit RGBA, weighted by the mask times one overall
 * strength. Only colour is mixed that way; alpha comes from a rule passed down as a function,
 * either the OR of both alphas or a constant. DoEffect picks the sample type, ProcessByAlphaMode
 * turns the alpha mode into a rule, and Process runs it on each row.
 */
#include "jx/composite/masked_composite.h"

#include <cstdint>
#include <functional>
#include <type_traits>

#include "jx/format/format_uids.h"
#include "jx/pixel/sample_mix.h"

using namespace kojx;

namespace {

uint8_t Mix(uint8_t back, uint8_t front, uint8_t mask, uint8_t strength) {
  return LerpTable(back, front, uint8_t(Mul8(mask, strength)));
}

uint16_t Mix(uint16_t back, uint16_t front, uint16_t mask, uint16_t strength) {
  return LerpNorm(back, front, Mul16Truncated(mask, strength));
}

template <class Sample, class AlphaRule>
void CompositeRow(const Row row, Sample strength, const AlphaRule alpha_of) {
  const Sample* back = row.In<Sample>();
  const Sample* front = row.InB<Sample>();
  Sample* out = row.Out<Sample>();
  for (int x = 0; x < row.width; ++x, back += 4, front += 4, out += 4) {
    const Sample mask = row.mask.At<Sample>(x);
    for (int i = 0; i < 3; ++i) out[i] = Mix(back[i], front[i], mask, strength);
    // Mask and strength have no say here: alpha follows the rule even where the mask is 0 and the
    // colour stays that of the back.
    out[3] = Sample(alpha_of(back[3], front[3]));
  }
}

template <class Sample>
auto Always(Sample fill) {
  return [fill](Sample, Sample) { return fill; };
}

template <class Sample>
const _hmwUID& RgbaFormat() {
  return std::is_same_v<Sample, uint8_t> ? OXELUID_RGBA_RAW_32 : OXELUID_RGBA_RAW_64;
}

bool IsSupported(const _hmwUID& format) { return format == RgbaFormat<uint8_t>() || format == RgbaFormat<uint16_t>(); }

}  // namespace

void koJXCompositeImg::Init() {
  m_dfAlpha = 1;
  m_nAlphaMode = koJXAlphaModeComputed;
}

int koJXCompositeImg::Verify() {
  // Both settings replace the caller's choice and stay in the object after the call. They match
  // CompositeRow, which writes all four channels of each pixel.
  m_nProcessingMode |= koJXModeAllChannels;
  m_pDominantInput = m_pInputImgA;

  if (koJXDyadicPixelProcBase::Verify() != oxelSuccess) return oxelFailure;
  if (!IsSupported(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  if (!m_pMask) return Fail(oxelErrMaskRequired);
  if (m_dfAlpha < 0 || m_dfAlpha > 1) return Fail(oxelErrParameterOutOfRange);
  if (m_nAlphaMode < koJXAlphaModeZero || m_nAlphaMode > koJXAlphaModeComputed) return Fail(oxelErrInvalidAlphaMode);
  return oxelSuccess;
}

int koJXCompositeImg::DoEffect() {
  // The morphology effects run this on any format, with their result already in the output.
  const _hmwUID format = m_oHelperA.GetFormat();
  if (!IsSupported(format)) return oxelSuccess;
  if (!m_pMask) return Fail(oxelErrMaskRequired);

  if (format == RgbaFormat<uint8_t>()) {
    ProcessByAlphaMode<uint8_t>();
  } else {
    ProcessByAlphaMode<uint16_t>();
  }
  return oxelSuccess;
}

template <class Sample, class AlphaRule>
void koJXCompositeImg::Process(const AlphaRule& alpha_of) {
  if (!m_pMask || m_oHelperA.GetFormat() != RgbaFormat<Sample>()) return;
  // Rounds to the nearest step: for bytes, 0.5 gives 127.5 + 0.5 = 128. With m_dfAlpha from 0 to 1
  // the value fits the sample type, so nothing wraps.
  const Sample strength = Wrap<Sample>(TruncSaturate<int>(m_dfAlpha * koJXFormat<Sample>::kUnity + 0.5));
  ForEachRow({.parallel_unless_observed = true}, [&](const Row& row) { CompositeRow(row, strength, alpha_of); });
}

template <class Sample>
void koJXCompositeImg::ProcessByAlphaMode() {
  // The OR is bitwise, neither a sum nor a maximum: 200 and 100 give 236. It is never below the
  // larger alpha and cannot leave the range of the sample.
  if (m_nAlphaMode == koJXAlphaModeComputed) return Process<Sample>(std::bit_or());
  Process<Sample>(Always<Sample>(m_nAlphaMode == koJXAlphaModeOpaque ? koJXFormat<Sample>::kUnity : 0));
}

// These four take the alpha rule from the call instead of m_nAlphaMode, but m_dfAlpha still
// applies. Without a mask, or on the other sample size, Process returns before it writes a pixel.
void koJXCompositeImg::Over32OrWithMask() { Process<uint8_t>(std::bit_or()); }
void koJXCompositeImg::Over32FillWithMask(unsigned char fill) { Process<uint8_t>(Always(fill)); }
void koJXCompositeImg::Over64OrWithMask() { Process<uint16_t>(std::bit_or()); }
void koJXCompositeImg::Over64FillWithMask(unsigned short fill) { Process<uint16_t>(Always(fill)); }
