/*
 * Limits green to red, or blue to green, in 8-bit RGBA pixels that the mask selects. DoEffect
 * checks format and mask, then Process8 runs SuppressRow over the rows with the key type. Alpha
 * passes through.
 */
#include "jx/point/foreground_suppress.h"

#include <algorithm>
#include <array>

#include "jx/base/memory.h"
#include "jx/format/format_uids.h"

using namespace kojx;

namespace {

void SuppressRow(const Row& row, int key_type) {
  for (int x = 0; x < row.width; ++x) {
    auto pixel = LoadUnaligned<std::array<uint8_t, 4>>(row.in + ptrdiff_t{4} * x);
    auto& [red, green, blue, alpha] = pixel;
    // The mask is a switch, not a blend: 1 acts as fully as 255. With red 90 and green 140,
    // koJXModeChannel1 lowers green to 90.
    if (row.mask.At<uint8_t>(x) != 0) {
      if (key_type == koJXModeChannel1) green = std::min(green, red);
      if (key_type == koJXModeChannel2) blue = std::min(blue, green);
    }
    // Stored for unselected pixels too, so the output is complete.
    StoreUnaligned(row.out + ptrdiff_t{4} * x, pixel);
  }
}

}  // namespace

int koJXFGSurpress::Verify() {
  if (koJXMonadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  if (OutputFormat() == OXELUID_MONO_RAW_8) return oxelSuccess;
  if (OutputFormat() != OXELUID_RGBA_RAW_32) return Fail(oxelErrFormatNotSupported);
  return m_pMask ? oxelSuccess : Fail(oxelErrMaskRequired);
}

int koJXFGSurpress::DoEffect() {
  const _hmwUID format = InputFormat();
  if (format == OXELUID_MONO_RAW_8 || format == OXELUID_MONO_RAW_16 || format == OXELUID_RGBA_RAW_64) {
    return oxelFailure;
  }
  if (format != OXELUID_RGBA_RAW_32) return Fail(oxelErrFormatNotSupported);
  if (!m_pMask) return Fail(oxelErrMaskRequired);
  Process8();
  return oxelSuccess;
}

void koJXFGSurpress::Process8() {
  if (InputFormat() != OXELUID_RGBA_RAW_32 || !m_pMask) return;
  ForEachRow({.poll = Poll::kAfterEachRow, .parallel_unless_observed = true},
             [&](const Row& row) { SuppressRow(row, m_nKeyType); });
}
