/*
 * Maps a format's identifier to the pixel layout by which ForLineFormat picks its sampling format,
 * so that RGBA and BGRA of one depth share the same lines.
 */
#include "transform/one_pass/line_kernel.h"

#include "jx/format/format_uids.h"
#include "jx/processor/kernel_table.h"

namespace kojx::transform {
namespace {

struct LineFormat {
  const _hmwUID* format;
  LinePixel pixel;
};

// A format without an entry here becomes kNone, for which ForLineFormat calls nothing: its lines
// leave the output as it was, and no error is reported.
constexpr LineFormat kLineFormats[] = {
    {&OXELUID_RGBA_RAW_32, LinePixel::kByte4},   {&OXELUID_RGBA_RAW_32_VIDEO, LinePixel::kByte4},
    {&OXELUID_BGRA_RAW_32, LinePixel::kByte4},   {&OXELUID_BGRA_RAW_32_VIDEO, LinePixel::kByte4},
    {&OXELUID_DIB_RAW_32, LinePixel::kByte4},    {&OXELUID_MONO_RAW_8, LinePixel::kByte1},
    {&OXELUID_MONO_RAW_8_TD, LinePixel::kByte1}, {&OXELUID_RGBA_RAW_64, LinePixel::kWord4},
    {&OXELUID_MONO_RAW_16, LinePixel::kWord1},   {&OXELUID_RGBA_S2_14, LinePixel::kS2_14x4},
    {&OXELUID_BGRA_S2_14, LinePixel::kS2_14x4},  {&OXELUID_MONO_S2_14, LinePixel::kS2_14x1},
    {&OXELUID_RGBA_FLOAT, LinePixel::kFloat4},   {&OXELUID_MONO_FLOAT, LinePixel::kFloat1},
};

}  // namespace

LinePixel LinePixelOf(const _hmwUID& format) {
  const LineFormat* entry = FindKernel(kLineFormats, format);
  return entry ? entry->pixel : LinePixel::kNone;
}

}  // namespace kojx::transform
