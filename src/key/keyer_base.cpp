#include "jx/key/keyer_base.h"

#include <algorithm>
#include <iterator>
#include <typeinfo>

#include "jx/base/rounding.h"
#include "jx/format/format_predicates.h"
#include "jx/image/roi_check.h"
#include "jx/key/keyer_effect.h"
#include "jx/processor/run_plan.h"
#include "processor/masked_loop.h"

void koJXKeyerBase::Init() {
  m_KeyColor = GetDefaultColor();
  m_CropBox = {};
  m_CropLeft = m_CropRight = 0;
  m_FirstBandStart = m_FirstBandEnd = m_SecondBandStart = m_SecondBandEnd = 0;
}

int koJXKeyerBase::Execute() {
  return kojx::ExecuteKeyer(*this, m_pOutput, [this] { return koJXDyadicPixelProc::Execute(); });
}

int koJXKeyerBase::Verify() {
  if (VerifyKeyerRun() != oxelSuccess || CheckOutputSplits() != oxelSuccess) return oxelFailure;
  // On its own the base runs the ready-made rows of koJXDyadicPixelProc, which refuse a format that they do not take
  // once they have a row to run. The keyers on it have rows of their own, and ask this Verify for the rest.
  const bool ready_made_rows = typeid(*this) == typeid(koJXKeyerBase);
  if (ready_made_rows && !kojx::processor::IsMaskedLoopFormat(kojx::FormatOf(m_pInputImgA)) &&
      RunsAnyRowOf(PlanRun().processed)) {
    return Fail(oxelErrFormatNotSupported);
  }
  return oxelSuccess;
}

int koJXKeyerBase::VerifyKeyerRun() {
  const int verified = VerifyWholeRun();
  if (verified != oxelSuccess) return verified;
  // The base's check takes a split-field output processed whole wherever its mask rectangle lies, but Execute refuses
  // a rectangle that cuts the output's pairs as it does on any 4:2:2 output.
  if (oxelIsFormatSplitField(OutputFormat()) && !RunsAsStage() && CheckPairsKeptTogether() != oxelSuccess) {
    return oxelFailure;
  }
  int width = 0;
  int height = 0;
  m_pInputImgA->GetRes(&width, &height);
  const koJXBbox2l inside = m_CropBox & koJXBbox2l(0, 0, width, height);
  return inside == m_CropBox ? oxelSuccess : Fail(oxelErrCropBoxOutsideInput);
}

int koJXKeyerBase::CheckImages() {
  if (koJXDyadicPixelProc::CheckImages() != oxelSuccess) return oxelFailure;
  // The keyers walk a split-field output through its memory, row after row, which only the whole image allows.
  if (!oxelIsFormatSplitField(OutputFormat())) return oxelSuccess;
  IWGImage* const inputs[] = {m_pInputImgA, m_pInputImgB};
  const koJXVector2l offsets[] = {{}, m_InputOffset};
  const int error = koJXVerifyROIAndMask(/*partial_split_field=*/0, inputs, offsets, std::size(inputs), m_pOutput,
                                         nullptr, m_oMaskBox, m_oROI, m_oOutputOffset, IsADominant() ? 0 : 1, 1, 1);
  return error == oxelErrNone ? oxelSuccess : Fail(error);
}

int koJXKeyerBase::OnAdjustProcessedRegionBbox() {
  // A split-field image without field bits is walked line after line through its memory. Its jump is then its line
  // padding, which is what the pitch leaves after the processed pixels only where they fill the line: not at an odd
  // width of 4:2:2, whose last pair has no second pixel.
  if ((m_nProcessingMode & koJXModeSkipAllLines) == 0) {
    const auto walk_lines = [width = int64_t{m_ProcessedRegion.size.x}](const koJXImageHelper& view, int& jump) {
      if (view.m_pImage && view.m_bSplitField) {
        jump = kojx::Saturate<int>(int64_t{view.m_pImage->GetVideoPitch()} - width * view.m_PixelStep);
      }
    };
    walk_lines(m_oHelperA, m_JumpA);
    walk_lines(m_oHelperB, m_JumpB);
    walk_lines(m_oHelperOutput, m_JumpOutput);
  }
  const int adjusted = AdjustCrop();
  return adjusted == oxelSuccess ? koJXDyadicPixelProc::OnAdjustProcessedRegionBbox() : adjusted;
}

int koJXKeyerBase::AdjustCrop() {
  // In 64 bits: a crop box that Verify would refuse may reach to INT_MAX. What is stored saturates.
  const int64_t width = m_ProcessedRegion.size.x;
  const int64_t height = m_ProcessedRegion.size.y;
  const int64_t x = m_CropBox.offset.x;
  const int64_t y = m_CropBox.offset.y;
  const int64_t crop_height = m_CropBox.size.y;
  const int64_t bottom = height - y - crop_height;
  m_CropLeft = int(x);
  m_CropRight = kojx::Saturate<int>(width - x - m_CropBox.size.x);

  const _hmwUID format = kojx::FormatOf(m_pInputImgA);
  const bool split = oxelIsFormatSplitField(format);
  const bool even_first = oxelIsFormatSplitFieldEven(format);
  const bool odd_height = (height & 1) != 0;
  int64_t first_field_rows = 0;
  int64_t bands[4] = {};
  if (!split) {
    bands[0] = y;
    bands[1] = y + crop_height;
    bands[2] = bands[3] = -1;
  } else if (!even_first) {
    first_field_rows = height >> 1;
    bands[0] = odd_height ? bottom >> 1 : (bottom + 1) >> 1;
    bands[1] = first_field_rows - (y >> 1);
    bands[2] = first_field_rows + (odd_height ? (bottom + 1) >> 1 : bottom >> 1);
    bands[3] = height - ((y + 1) >> 1);
  } else {
    first_field_rows = (height + 1) >> 1;
    bands[0] = odd_height ? (bottom + 1) >> 1 : bottom >> 1;
    bands[1] = first_field_rows - ((y + 1) >> 1);
    bands[2] = first_field_rows + (odd_height ? bottom >> 1 : (bottom + 1) >> 1);
    bands[3] = height - (y >> 1);
  }
  m_FirstBandStart = kojx::Saturate<int>(bands[0]);
  m_FirstBandEnd = kojx::Saturate<int>(bands[1]);
  m_SecondBandStart = kojx::Saturate<int>(bands[2]);
  m_SecondBandEnd = kojx::Saturate<int>(bands[3]);

  const unsigned fields = m_nProcessingMode & koJXModeSkipAllLines;
  const auto no_band = [](int& start, int& end) { start = end = -1; };
  const auto move_down = [&](int& start, int& end) {
    start = kojx::Saturate<int>(start - first_field_rows);
    end = kojx::Saturate<int>(end - first_field_rows);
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

bool koJXKeyerBase::RegionRowInCrop(int y) const {
  // The bands count rows as they lie in memory: in a frame from the region's first row, and under one field bit only
  // the rows that are written. A split-field image is walked in picture order, which its bands do not follow.
  const int64_t r = int64_t{y} - m_UnadjustedRegion.offset.y;
  if (oxelIsFormatSplitField(kojx::FormatOf(m_pInputImgA))) {
    return r >= m_CropBox.offset.y && r < int64_t{m_CropBox.offset.y} + m_CropBox.size.y;
  }
  return RowInCrop(int((m_nProcessingMode & koJXModeSkipAllLines) != 0 ? r >> 1 : r));
}
