/*
 * Keys 8-bit RGBA by one table, indexed with the pixel's lightness. DoEffect refuses a wrong
 * format or a missing table, then Process8 hands the choice of variant to RunTableKeyPass. The
 * eight named methods are Pass with its three flags fixed, so that the row code tests none of them
 * for each pixel.
 */
#include "jx/key/lum_key.h"

#include <algorithm>
#include <cstdint>

#include "jx/format/format_uids.h"
#include "jx/key/keyer_effect.h"
#include "key/table_key_row.h"

int koJXLumKeyImg::Execute() {
  return kojx::ExecuteKeyer(*this, m_pOutput, [this] { return koJXMonadicPixelProc::Execute(); });
}

int koJXLumKeyImg::Verify() {
  const int verified = koJXMonadicPixelProcBase::Verify();
  if (verified != oxelSuccess) return verified;
  if (InputFormat() != OXELUID_RGBA_RAW_32) return Fail(oxelErrFormatNotSupported);
  return m_LuminanceMapLUT ? oxelSuccess : Fail(oxelErrInvalidLUT);
}

int koJXLumKeyImg::CheckImages() {
  if (koJXMonadicPixelProc::CheckImages() != oxelSuccess) return oxelFailure;
  // The format is tested before the table, so an image of another format reports that error even
  // when the table is missing too.
  if (InputFormat() != OXELUID_RGBA_RAW_32) return Fail(oxelErrFormatNotSupported);
  return m_LuminanceMapLUT ? oxelSuccess : Fail(oxelErrInvalidLUT);
}

int koJXLumKeyImg::DoEffect() {
  if (InputFormat() != OXELUID_RGBA_RAW_32) return Fail(oxelErrFormatNotSupported);
  // Without the table the rows would read through null: refused here too, for a host that skips Verify.
  if (!m_LuminanceMapLUT) return Fail(oxelErrInvalidLUT);
  Process8();
  if (m_pOutput) {
    m_pOutput->SetAttributes(koJXImageAttrPremultiplied, 0);
    m_pOutput->SetAttributes(koJXImageAttrFilledAlpha, 0);
  }
  return oxelSuccess;
}

template <bool kMatteMap, bool kMask, bool kKeepAlpha>
void koJXLumKeyImg::Pass() {
  // A pass that lacks a table it reads returns here and leaves the output as it was. The matte map
  // is needed only by the variants that apply it.
  if (!m_LuminanceMapLUT || (kMatteMap && !m_MatteMapLUT)) return;
  const unsigned char* const lightness_map = m_LuminanceMapLUT;
  // One table, by lightness ((max + min) / 2, rounded down), where the chroma key reads three, by hue, lightness and
  // saturation.
  const auto key_of = [=](const uint8_t* pixel) {
    // The sum is an int and at most 510, so the index stays within 0 to 255. For (200, 100, 50) it
    // is (200 + 50) >> 1 = 125.
    return lightness_map[(std::max({pixel[0], pixel[1], pixel[2]}) + std::min({pixel[0], pixel[1], pixel[2]})) >> 1];
  };
  (void)ForEachRow({.poll = kojx::Poll::kAfterEachRow, .parallel_unless_observed = true},
                   kojx::key::TableKeyRow<kMatteMap, kMask, kKeepAlpha>(m_MatteMapLUT, key_of));
}

void koJXLumKeyImg::Process8() {
  // A matte map or a mask counts as in use as soon as its pointer is set.
  kojx::key::RunTableKeyPass(*this, m_MatteMapLUT != nullptr, m_pMask != nullptr, m_KeepOriginalAlpha != 0);
}

void koJXLumKeyImg::ProcessMatteMapMaskKeepAlpha8() { Pass<true, true, true>(); }
void koJXLumKeyImg::ProcessMatteMapMaskNoKeepAlpha8() { Pass<true, true, false>(); }
void koJXLumKeyImg::ProcessMatteMapNoMaskKeepAlpha8() { Pass<true, false, true>(); }
void koJXLumKeyImg::ProcessMatteMapNoMaskNoKeepAlpha8() { Pass<true, false, false>(); }
void koJXLumKeyImg::ProcessNoMatteMapMaskKeepAlpha8() { Pass<false, true, true>(); }
void koJXLumKeyImg::ProcessNoMatteMapMaskNoKeepAlpha8() { Pass<false, true, false>(); }
void koJXLumKeyImg::ProcessNoMatteMapNoMaskKeepAlpha8() { Pass<false, false, true>(); }
void koJXLumKeyImg::ProcessNoMatteMapNoMaskNoKeepAlpha8() { Pass<false, false, false>(); }
