/*
 * Gives keyers their default options, checks that an output format suits the colour model, and
 * fits the crop box to the region being processed. KeyerPrepareData derives m_AdjustedCropBox
 * afresh from m_CropBox, which it leaves as set. ExecuteKeyer stands apart from the class: it runs
 * a keyer and decides which of its error codes count.
 */
#include "jx/key/key_base.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "jx/base/uid_list.h"
#include "jx/format/format_predicates.h"
#include "jx/key/keyer_effect.h"
#include "jx/processor/run_plan.h"
#include "key/key_formats.h"
#include "processor/refusal.h"

void koJXKeyBase::Init() {
  m_ShowMatte = 0;
  m_MinWithFillAlpha = 0;
  m_InvertKey = 0;
  m_MaxWithFillAlpha = 0;
  m_StraightMix = 1;
  m_CropBox = {0, 0, kUnsetCropSize, kUnsetCropSize};
  m_AdjustedCropBox = {};
}

int koJXKeyBase::KeyerVerify(IWGImage* output) {
  const _hmwUID format = kojx::FormatOf(output);
  switch (m_ColorModel) {
    case oxelColorModelYCC:
      if (!oxelIsFormat601(format) && !oxelIsFormatRGB(format)) return oxelFailure;
      break;
    case oxelColorModelYCC709:
      if (!oxelIsFormat709(format) && !oxelIsFormatRGB(format)) return oxelFailure;
      break;
    // HLS sets no condition of its own, so the list of key formats below decides alone.
    case oxelColorModelHLS:
      break;
    default:
      return oxelFailure;
  }
  return kojx::Lists(kojx::key::kKeyFormats, format) ? oxelSuccess : oxelFailure;
}

bool koJXKeyBase::IsKeyFormat(const _hmwUID& format) { return kojx::Lists(kojx::key::kKeyFormats, format); }

int koJXKeyBase::KeyerPrepareData(const koJXImageHelper&, const koJXBbox2l& region, const koJXBbox2l& roi,
                                  const koJXVector2l& output_offset) {
  AdjustCrop(region, roi, output_offset);
  return oxelSuccess;
}

void koJXKeyBase::AdjustCrop(const koJXBbox2l& region, const koJXBbox2l& roi, const koJXVector2l& output_offset) {
  // Both sizes must be unset for the whole region to be taken.
  if (m_CropBox.size.x == kUnsetCropSize && m_CropBox.size.y == kUnsetCropSize) {
    m_AdjustedCropBox = region;
    return;
  }
  // Emptied first, so that the early returns below mean an empty crop.
  m_AdjustedCropBox = {};
  if (m_CropBox.IsEmpty() || region.IsEmpty()) return;
  // The edges in 64 bits, so that a box that reaches beyond the 32-bit range is clipped rather than wrapped.
  const int64_t x = int64_t{m_CropBox.offset.x} + output_offset.x - roi.offset.x;
  const int64_t y = int64_t{m_CropBox.offset.y} + output_offset.y - roi.offset.y;
  const int64_t left = std::max<int64_t>(x, region.offset.x);
  // Edges are inclusive, hence the - 1 here and the + 1 in the sizes. A box at x = -10 of width
  // 100, in a region from 0 to 49, gives left 0, right 49 and width 50.
  const int64_t right = std::min<int64_t>(x + m_CropBox.size.x - 1, region.EndX() - 1);
  const int64_t top = std::max<int64_t>(y, region.offset.y);
  const int64_t bottom = std::min<int64_t>(y + m_CropBox.size.y - 1, region.EndY() - 1);
  if (right < left || bottom < top) return;
  m_AdjustedCropBox = {int(left), int(top), int(right - left + 1), int(bottom - top + 1)};
}

void koJXKeyBase::SetAlphaUpperLimit(const koJXImageHelper& output) {
  const _hmwUID format = output.GetFormat();
  // The value of full alpha in the output's own samples; formats that are neither float nor S2.14
  // get 255.
  m_AlphaUpperLimit = oxelIsFormatFloat(format) ? 1.0f : oxelIsFormatS2_14(format) ? 16384.0f : 255.0f;
}

int kojx::ExecuteKeyer(koJXProcessor& keyer, IWGImage* output, const std::function<int()>& run, int format_code) {
  // One reference is all that the question takes along, so that asking it takes no memory.
  const struct {
    koJXProcessor& keyer;
    IWGImage* output;
    int format_code;
  } call = {keyer, output, format_code};
  return processor::WithCodeOfVerify(keyer, run, [&call] {
    const int code = call.keyer.GetLastError().GetErrorCode();
    // The output's format is looked at only when the code is neither of these two.
    return code == call.format_code || code == oxelErrInvalidLUT ||
           processor::HasAlphaInEachPixel(FormatOf(call.output));
  });
}
