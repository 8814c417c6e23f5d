#include "jx/processor/spatial_processor.h"

#include <cstring>
#include <vector>

#include "jx/base/rounding.h"
#include "jx/format/format_predicates.h"
#include "jx/image/image_tools.h"
#include "jx/image/plane_layout.h"
#include "jx/processor/fill.h"
#include "processor/held_fills.h"
#include "processor/refusal.h"
#include "processor/window_lines.h"

namespace {

constexpr double kMaxRadius = 1073741824.9;

void CopyRuns(const std::vector<kojx::processor::ColumnRun>& runs, const uint8_t* source_row, uint8_t* row,
              size_t pixel_size) {
  for (const kojx::processor::ColumnRun& run : runs) {
    std::memcpy(row + run.first * pixel_size, source_row + run.source * pixel_size, run.count * pixel_size);
  }
}

void MoveToNextRow(void** pointer, int64_t row_bytes, int jump) {
  *pointer = kojx::OffsetAddress(static_cast<unsigned char*>(*pointer), row_bytes + jump);
}

}  // namespace

int koJXMonadicSpatialProc::Init() {
  m_eEdgeMode = koJXEdgeModeColor;
  m_oEdgeColor = m_oDefaultColor;
  SetRadius(0);
  ReleaseRunState();
  m_oSourceRegion = m_oOutputRegion = m_oMaskedRegion = m_oPassRegion = m_oProcessedRegion = {};
  return oxelSuccess;
}

void koJXMonadicSpatialProc::Trash() {
  m_oSourceView = {};
  buffered_source_.Reset();
}

void koJXMonadicSpatialProc::ReleaseRunState() {
  m_pInStart = m_pMaskStart = m_pOutStart = nullptr;
  m_nInJump = m_nMaskJump = m_nOutJump = 0;
  m_nInRowSize = m_nMaskPixelSize = 0;
  m_oInputView = m_oOutputView = {};
  m_pBorderedInput.Reset();
  Trash();
}

void koJXMonadicSpatialProc::SetRadius(float horizontal, float vertical) {
  m_oRadius = koJXVector2f(horizontal, vertical);
  m_oIntRadius = {kojx::TruncSaturate<int>(horizontal), kojx::TruncSaturate<int>(vertical)};
  m_oKernelSize = m_oIntRadius + m_oIntRadius + koJXVector2l(1, 1);
}

int koJXMonadicSpatialProc::Verify() {
  if (koJXMonadicImgProc::Verify() != oxelSuccess) return oxelFailure;
  if (VerifyPlacement(/*partial_split_field=*/0, /*masking_supported=*/0, OddColumnsTaken()) != oxelSuccess) {
    return oxelFailure;
  }
  if (InputFormat() != OutputFormat()) return Fail(oxelErrFormatsDiffer);
  if (CheckDefaultFill(PlanRegions({m_pInput}).source) != oxelSuccess) return oxelFailure;
  if (VerifyRadius() != oxelSuccess) return oxelFailure;
  return kojx::IsValid(m_eEdgeMode) ? oxelSuccess : Fail(oxelErrInvalidEdgeMode);
}

int koJXMonadicSpatialProc::VerifyRadius() {
  return IsRadiusInRange(m_oRadius.x) && IsRadiusInRange(m_oRadius.y) ? oxelSuccess : Fail(oxelErrRadiusOutOfRange);
}

bool koJXMonadicSpatialProc::IsRadiusInRange(double radius) { return radius >= 0 && radius <= kMaxRadius; }

int koJXMonadicSpatialProc::CheckImages() {
  if (koJXMonadicImgProc::CheckImages() != oxelSuccess ||
      CheckSameLayout(m_pInput, m_pOutput, oxelErrFormatsDiffer) != oxelSuccess) {
    return oxelFailure;
  }
  if (CheckMaskCovers(PlanRegions({m_pInput}).processed) != oxelSuccess) return RefuseAfterTheMask(oxelFailure);
  if (CheckPairsKeptTogether(IsOddROISupportedForYCC422Formats(), /*masking_supported=*/0) != oxelSuccess) {
    return oxelFailure;
  }
  return m_oRadius.x >= 0 && m_oRadius.y >= 0 ? oxelSuccess : Fail(oxelErrRadiusOutOfRange);
}

int koJXMonadicSpatialProc::Execute() {
  // The run checks the images, the radius and the mask in an order of its own, and refuses more as it sets up (a
  // neighbourhood, a border that the format does not take), before anything is written; a refusal records the code of
  // the first cause that Verify finds. A filter may set a radius of its own as its run prepares (the 3 x 3 detectors
  // one of 1, the smear that of its direction): Verify is then asked with the radius that the host set, as it is
  // before the call, and the filter keeps the radius that its run left.
  // One pointer, which the run's function holds without allocating.
  struct Radii {
    koJXMonadicSpatialProc& filter;
    koJXVector2f asked, left;
  } radii{*this, m_oRadius, m_oRadius};
  // A neighbourhood too large for memory at a radius that Verify refuses is no want of memory that Verify cannot
  // foresee: such a call records Verify's code too.
  const bool radius_refused = !IsRadiusInRange(m_oRadius.x) || !IsRadiusInRange(m_oRadius.y);
  int result = kojx::processor::WithCodeOfVerify(
      *this,
      [&radii] {
        const int run = radii.filter.koJXMonadicImgProc::Execute();
        radii.left = radii.filter.m_oRadius;
        if (run != oxelSuccess) radii.filter.SetRadius(radii.asked);
        return run;
      },
      [] { return true; });
  if (result != oxelSuccess && radius_refused && GetLastError().GetErrorCode() == oxelErrOutOfMemory) {
    result = kojx::processor::RefuseAsVerifyDoes(*this, result);
  }
  SetRadius(radii.left);
  return result;
}

int koJXMonadicSpatialProc::PrepareData() { return PrepareReading(IsOverscanSupportedByDoEffect() != 0); }

int koJXMonadicSpatialProc::PrepareReading(bool reads_input) {
  const kojx::PlacedImage input{m_pInput};
  const kojx::RegionPlan plan = PlanRegions(input);
  // A host may prepare a run without Execute's checks; a mask that lacks the channel, the depth or the pixels that the
  // rows read would have them read past its memory. Where no row runs, none reads it.
  const bool mask_covers = plan.processed.IsEmpty() || CheckMaskCovers(plan.processed) == oxelSuccess;
  if (!mask_covers || PrepareMask(input) != oxelSuccess) return oxelFailure;
  m_oOutputRegion = plan.output;
  m_oSourceRegion = m_oPassRegion = plan.source;
  m_oMaskedRegion = m_oProcessedRegion = plan.processed;
  m_bFirstLineEven = m_oProcessedRegion.offset.y % 2 == 0;

  const bool passes_pixels = plan.processed != plan.source;
  if (passes_pixels && ViewInput(input, plan.source, m_oSourceView, buffered_source_) != oxelSuccess) {
    return oxelFailure;
  }
  if (m_oProcessedRegion.IsEmpty()) return oxelSuccess;

  if (reads_input) {
    m_oInputView = koJXImageHelper(m_pInput, m_oROI.offset - m_oOutputOffset);
  } else if (MakeBorderedInput() != oxelSuccess) {
    return oxelFailure;
  }
  m_oOutputView.SetImage(m_pOutput);
  FindRowPointers();
  return oxelSuccess;
}

int koJXMonadicSpatialProc::MakeBorderedInput() {
  const int64_t width = m_oProcessedRegion.size.x + 2 * int64_t{m_oIntRadius.x};
  const int64_t height = m_oProcessedRegion.size.y + 2 * int64_t{m_oIntRadius.y};
  if (width > INT32_MAX || height > INT32_MAX) return Fail(oxelErrOutOfMemory);
  m_pBorderedInput = kojx::MakeImage(int(width), int(height), InputFormat());
  // A width that the format cannot take, V210's odd widths, is the format's refusal, which no want of memory is: the
  // call then records the code that Verify gives the format.
  if (!m_pBorderedInput) {
    return Fail(kojx::TakesWidth(InputFormat(), int(width)) ? oxelErrOutOfMemory : oxelErrFormatNotSupported);
  }

  const koJXVector2l corner = m_oProcessedRegion.offset - m_oIntRadius;
  m_oInputView = koJXImageHelper(m_pBorderedInput, -corner);
  return FillBuffer(m_oInputView.Bounds().MovedTo(corner + (m_oROI.offset - m_oOutputOffset)));
}

void koJXMonadicSpatialProc::FindRowPointers() {
  const koJXVector2l origin = m_oProcessedRegion.offset;
  const auto extract = [this](const koJXImageHelper& view, const koJXVector2l& first, void** start, int* jump) {
    ExtractJumps(view, first.x, first.y, m_oProcessedRegion.size.x, start, nullptr, nullptr, nullptr, jump, nullptr,
                 nullptr, nullptr, m_nProcessingMode & ~koJXModeSkipAllLines);
  };
  extract(m_oInputView, m_pBorderedInput ? origin - m_oIntRadius : origin, &m_pInStart, &m_nInJump);
  extract(m_oMaskView, origin, &m_pMaskStart, &m_nMaskJump);
  extract(m_oOutputView, origin, &m_pOutStart, &m_nOutJump);
  m_nInRowSize = unsigned(m_oInputView.m_Width) * unsigned(m_oInputView.m_HelperPixelSize);
  m_nMaskPixelSize = m_oMaskView.m_PixelStep;
}

int koJXMonadicSpatialProc::FillBuffer(const koJXBbox2l& box) {
  const koJXImageHelper input(m_pInput);
  const koJXImageHelper buffer(m_pBorderedInput);
  const koJXBbox2l inner = box & input.Bounds();
  if (inner.IsEmpty() || !buffer.Contains(box.MovedTo({}))) return oxelFailure;
  if (!kojx::IsValid(m_eEdgeMode)) return Fail(oxelErrInvalidEdgeMode);
  const kojx::PixelPacking packing = kojx::PixelPacking::Of(input.m_Format);
  if (packing.video.IsPacked() || packing.alpha.IsPacked()) return Fail(oxelErrFormatNotSupported);

  if (m_eEdgeMode == koJXEdgeModeColor && inner != box) {
    // A fill that stopped inside a 4:2:2 pair would mix its chroma with what the new buffer happens to hold.
    const koJXBbox2l spared = oxelIsFormatYCC422(input.m_Format) ? koJXBbox2l() : inner.MovedBy(-box.offset);
    const int filled = koJXFillImageWithColor(m_pBorderedInput, m_oEdgeColor, koJXModeAllChannels, nullptr, &spared,
                                              m_nProcessingConcurrency);
    if (filled != oxelResultOk) return Fail(oxelErrFormatNotSupported);
  }

  const std::vector<kojx::processor::ColumnRun> runs = kojx::processor::PlanColumnRuns(m_eEdgeMode, box, input.m_Width);
  const auto fill_row = [&](const kojx::Row& row) {
    const int source_y = kojx::FoldIndex(m_eEdgeMode, int64_t{box.offset.y} + row.y, input.m_Height);
    if (source_y == kojx::kBeyondEdge) return;
    CopyRuns(runs, input.GetPixelPtr(0, source_y), row.out, packing.video.bytes);
    if (row.out_alpha) CopyRuns(runs, input.GetAlphaPtr(0, source_y), row.out_alpha, packing.alpha.bytes);
  };
  return ForEachRowOf({.region = box.MovedTo({}), .out = &buffer}, {.parallel = true, .ignore_field_bits = true},
                      fill_row);
}

int koJXMonadicSpatialProc::ProcessData() {
  // The fills come last because a filter with overscan may be reading the output. A refused filter leaves the output
  // as it was, and so does a format that takes no colour where the output region needs the default colour, which is
  // refused before the filter writes.
  if (kojx::processor::ColorFillFails(m_oSourceRegion, m_oOutputRegion, OutputFormat())) {
    return Fail(oxelErrFormatNotSupported);
  }
  const int result = m_oProcessedRegion.IsEmpty() ? oxelSuccess : DoEffect();
  if (result != oxelSuccess) return result;
  return kojx::processor::MakeBaseFills(
      *this, {m_oSourceRegion, m_oOutputRegion, m_oProcessedRegion, OutputFormat()},
      kojx::processor::PassCopy{*this, m_oMaskedRegion, m_oPassRegion, m_oSourceView});
}

int koJXMonadicSpatialProc::CleanData() {
  ReleaseRunState();
  return koJXImgProc::CleanData();
}

kojx::RowImages koJXMonadicSpatialProc::GetRowImages() const {
  return {.region = m_oProcessedRegion, .out = &m_oOutputView, .in = &m_oInputView, .mask = &m_oMaskView};
}

int koJXMonadicSpatialProc::SkipLine(int& row_is_even, void** output, void** input, void** mask) const {
  const bool skipped = koJXImageHelper::SkipLine(row_is_even ? 0 : 1, m_nProcessingMode);
  row_is_even = !row_is_even;
  if (!skipped) return 0;

  const int64_t width = m_oProcessedRegion.size.x;
  MoveToNextRow(input, width * m_oInputView.m_PixelStep, m_nInJump);
  MoveToNextRow(output, width * m_oOutputView.m_PixelStep, m_nOutJump);
  if (mask && m_pMask) MoveToNextRow(mask, width * m_nMaskPixelSize, m_nMaskJump);
  return 1;
}
