#include "jx/key/keyer_base.h"

#include <algorithm>

#include "jx/format/format_predicates.h"
#include "jx/processor/run_plan.h"

void koJXKeyerBase::Init() {
  m_KeyColor = GetDefaultColor();
  m_CropBox = {};
  m_CropLeft = m_CropRight = 0;
  m_FirstBandStart = m_FirstBandEnd = m_SecondBandStart = m_SecondBandEnd = 0;
}

int koJXKeyerBase::Verify() {
  const int verified = koJXDyadicPixelProcBase::Verify();
  if (verified != oxelSuccess) return verified;
  int width = 0;
  int height = 0;
  m_pInputImgA->GetRes(&width, &height);
  const koJXBbox2l inside = m_CropBox & koJXBbox2l(0, 0, width, height);
  return inside == m_CropBox ? oxelSuccess : Fail(oxelErrCropBoxOutsideInput);
}

int koJXKeyerBase::OnAdjustProcessedRegionBbox() {
  const int adjusted = AdjustCrop();
  return adjusted == oxelSuccess ? koJXDyadicPixelProc::OnAdjustProcessedRegionBbox() : adjusted;
}

int koJXKeyerBase::AdjustCrop() {
  const int width = m_ProcessedRegion.size.x;
  const int height = m_ProcessedRegion.size.y;
  const int x = m_CropBox.offset.x;
  const int y = m_CropBox.offset.y;
  const int crop_height = m_CropBox.size.y;
  m_CropLeft = x;
  m_CropRight = int(int64_t{width} - x - m_CropBox.size.x);
  const int bottom = int(int64_t{height} - y - crop_height);

  const _hmwUID format = kojx::FormatOf(m_pInputImgA);
  const bool split = oxelIsFormatSplitField(format);
  const bool even_first = oxelIsFormatSplitFieldEven(format);
  const bool odd_height = (height & 1) != 0;
  int first_field_rows = 0;
  if (!split) {
    m_FirstBandStart = y;
    m_FirstBandEnd = int(int64_t{y} + crop_height);
    m_SecondBandStart = m_SecondBandEnd = -1;
  } else if (!even_first) {
    first_field_rows = height >> 1;
    m_FirstBandStart = odd_height ? bottom >> 1 : (bottom + 1) >> 1;
    m_FirstBandEnd = first_field_rows - (y >> 1);
    m_SecondBandStart = first_field_rows + (odd_height ? (bottom + 1) >> 1 : bottom >> 1);
    m_SecondBandEnd = height - ((y + 1) >> 1);
  } else {
    first_field_rows = (height + 1) >> 1;
    m_FirstBandStart = odd_height ? (bottom + 1) >> 1 : bottom >> 1;
    m_FirstBandEnd = first_field_rows - ((y + 1) >> 1);
    m_SecondBandStart = first_field_rows + (odd_height ? bottom >> 1 : (bottom + 1) >> 1);
    m_SecondBandEnd = height - (y >> 1);
  }

  const unsigned fields = m_nProcessingMode & koJXModeSkipAllLines;
  const auto no_band = [](int& start, int& end) { start = end = -1; };
  const auto move_down = [&](int& start, int& end) {
    start -= first_field_rows;
    end -= first_field_rows;
  };
  if (fields == koJXModeSkipAllLines) {
    no_band(m_FirstBandStart, m_FirstBandEnd);
    no_band(m_SecondBandStart, m_SecondBandEnd);
  } else if (fields != 0 && !split) {
    m_FirstBandStart >>= 1;
    m_FirstBandEnd >>= 1;
  } else if (fields != 0) {
    // The field that is processed is the one whose band stays, counted from its own first row.
    const bool second_field_kept = (fields == koJXModeSkipOddLines) != even_first;
    if (second_field_kept) {
      no_band(m_FirstBandStart, m_FirstBandEnd);
      move_down(m_SecondBandStart, m_SecondBandEnd);
    } else {
      no_band(m_SecondBandStart, m_SecondBandEnd);
    }
  }
  return oxelSuccess;
}

koJXKeyerBase::Columns koJXKeyerBase::CropColumns(int width) const {
  const int left = std::clamp(m_CropLeft, 0, std::max(width, 0));
  const int right = std::clamp(m_CropRight, 0, std::max(width, 0) - left);
  return {left, right};
}
