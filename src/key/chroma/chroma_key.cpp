/*
 * Keys a picture through byte tables: a pixel's first three bytes become hue, lightness and
 * saturation, and three tables turn these into one key byte. Verify, CheckImages and DoEffect
 * share Refusal, so a wrong format or a missing table gets the same code at each stage. DoEffect
 * runs Process8, which hands three run-time choices (matte table, mask, kept alpha) to
 * RunTableKeyPass; the named Process methods fix the same choices as template arguments of Pass.
 */
#include "jx/key/chroma_key.h"

#include <cstdint>

#include "jx/format/format_uids.h"
#include "jx/key/keyer_effect.h"
#include "jx/pixel/hls_bytes.h"
#include "key/table_key_row.h"

// The format is tested first, so a wrong format with a missing table reports the format.
// MatteMapLUT is not tested because a null one is allowed: it means a pass without a matte map.
int koJXChromaKeyImg::Refusal() const {
  if (InputFormat() != OXELUID_RGBA_RAW_32) return oxelErrFormatNotSupported;
  return HueMapLUT && LightnessMapLUT && SaturationMapLUT ? oxelErrNone : oxelErrInvalidLUT;
}

int koJXChromaKeyImg::Execute() {
  return kojx::ExecuteKeyer(*this, m_pOutput, [this] { return koJXMonadicPixelProc::Execute(); });
}

int koJXChromaKeyImg::Verify() {
  const int verified = koJXMonadicPixelProcBase::Verify();
  return verified == oxelSuccess ? FailIf(Refusal()) : verified;
}

int koJXChromaKeyImg::CheckImages() {
  return koJXMonadicPixelProc::CheckImages() == oxelSuccess ? FailIf(Refusal()) : oxelFailure;
}

int koJXChromaKeyImg::DoEffect() {
  // The tables are tested here too, for a host that skips Verify: the rows read through them.
  if (const int refusal = Refusal(); refusal != oxelErrNone) return Fail(refusal);
  Process8();
  if (m_pOutput) {
    m_pOutput->SetAttributes(koJXImageAttrPremultiplied, 0);
    m_pOutput->SetAttributes(koJXImageAttrFilledAlpha, 0);
  }
  return oxelSuccess;
}

template <bool kMatteMap, bool kMask, bool kKeepAlpha>
void koJXChromaKeyImg::Pass() {
  // The named Process methods come here with no table test of their own; if a needed table is
  // missing, no row runs.
  if (!HueMapLUT || !LightnessMapLUT || !SaturationMapLUT || (kMatteMap && !MatteMapLUT)) return;
  const unsigned char* const hue_map = HueMapLUT;
  const unsigned char* const lightness_map = LightnessMapLUT;
  const unsigned char* const saturation_map = SaturationMapLUT;
  // A pixel that any of the three tables excludes (255) is wholly kept; else the hue's table gives its key.
  const auto key_of = [=](const uint8_t* pixel) {
    const kojx::Hls hls = kojx::HlsBytes(pixel[0], pixel[1], pixel[2]);
    const uint8_t hue_key = hue_map[hls.hue];
    // Lightness and saturation can only veto. With hue entry 40, lightness entry 254 and
    // saturation entry 0 the key is 40; with lightness entry 255 it is 255.
    const bool excluded =
        lightness_map[hls.lightness] == 255 || hue_key == 255 || saturation_map[hls.saturation] == 255;
    return excluded ? uint8_t{255} : hue_key;
  };
  (void)ForEachRow({.poll = kojx::Poll::kAfterEachRow, .parallel_unless_observed = true},
                   kojx::key::TableKeyRow<kMatteMap, kMask, kKeepAlpha>(MatteMapLUT, key_of));
}

void koJXChromaKeyImg::Process8() {
  kojx::key::RunTableKeyPass(*this, MatteMapLUT != nullptr, m_pMask != nullptr, KeepOriginalAlphaFlag != 0);
}

void koJXChromaKeyImg::ProcessMatteMapMaskKeepAlpha8() { Pass<true, true, true>(); }
void koJXChromaKeyImg::ProcessMatteMapMaskNoKeepAlpha8() { Pass<true, true, false>(); }
void koJXChromaKeyImg::ProcessMatteMapNoMaskKeepAlpha8() { Pass<true, false, true>(); }
void koJXChromaKeyImg::ProcessMatteMapNoMaskNoKeepAlpha8() { Pass<true, false, false>(); }
void koJXChromaKeyImg::ProcessNoMatteMapMaskKeepAlpha8() { Pass<false, true, true>(); }
void koJXChromaKeyImg::ProcessNoMatteMapMaskNoKeepAlpha8() { Pass<false, true, false>(); }
void koJXChromaKeyImg::ProcessNoMatteMapNoMaskKeepAlpha8() { Pass<false, false, true>(); }
void koJXChromaKeyImg::ProcessNoMatteMapNoMaskNoKeepAlpha8() { Pass<false, false, false>(); }
