#include "jx/deinterlace/deinterlace_image.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>

#include "deinterlace/advanced_kernels.h"
#include "deinterlace/field_passes.h"
#include "deinterlace/field_rows.h"
#include "deinterlace/lut_record.h"
#include "deinterlace/motion_mask.h"
#include "deinterlace/motion_mask_sse2.h"
#include "image/format_description.h"
#include "jx/format/format.h"
#include "jx/image/image_tools.h"
#include "jx/image/roi_check.h"
#include "processor/held_fills.h"

using namespace kojx;
using namespace kojx::deinterlace;

namespace {

constexpr Policy kPolicy = {.parallel = false,
                            .parallel_unless_observed = true,
                            .fill_on_processor_threads = false,
                            .copy_rule = CopyRule::kUnlessAloneInPlace,
                            .advanced = true};

/// The rows of the spread of the mask over its fields do not depend on each other.
constexpr RowOptions kSpreadRows = {.parallel_unless_observed = true, .ignore_field_bits = true};

/// The address of pixel (x, y) of a view's image, in the image's own coordinates, whatever the view's offsets.
template <class Sample = void>
const Sample* At(const koJXImageHelper& view, int x, int y) {
  return reinterpret_cast<const Sample*>(view.GetPixelPtr(x - view.m_OffsetX, y - view.m_OffsetY));
}
const void* AlphaAt(const koJXImageHelper& view, int x, int y) {
  return view.GetAlphaPtr(x - view.m_OffsetX, y - view.m_OffsetY);
}

/// Row `line` mirrored into `height` rows: -1 is row 1, `height` is row height - 2, and a single row serves for all.
int Mirrored(int line, int height) {
  if (height == 1) return 0;
  if (line < 0) return 1;
  if (line >= height) return height - 2;
  return line;
}

}  // namespace

void koJXDeinterlaceImage::Init() {
  m_pOutputImgB = m_pCompImgA = m_pCompImgB = nullptr;
  m_pMotionMaskImage = nullptr;
  m_pMaskCopyImage.Reset();
  m_oInputFormat = OXELUID_NULL;
  m_eMode = koJXDeinterlaceModeCopyAltField;
  m_dfMinThreshold = 0;
  m_dfMaxThreshold = 0.15;
  m_fCombFilterThreshold = 64;
  m_nCombRowDistance = 2;
  m_nNumberOfFields = 4;
  m_bCombFilter = m_bBlurring = m_bDilation = m_bLutBasedInterpolation = 1;
  m_bMaskImageCreated = m_bMaskSuppliedByHost = 0;
  for (koJXImageHelper* view :
       {&m_oInputHelper, &m_oCompAHelper, &m_oCompBHelper, &m_oOutputAHelper, &m_oOutputBHelper, &m_oMotionAHelper,
        &m_oMotionBHelper, &m_oMaskHelper, &m_oMaskCopyHelper, &m_oItypeHelper}) {
    view->Init();
  }
  for (iptr<IWGImage>* image :
       {&m_pInputCopy, &m_pCompACopy, &m_pCompBCopy, &m_pMotionImageA, &m_pMotionImageB, &m_pItypeImage,
        &m_pLumaImages[0], &m_pLumaImages[1], &m_pLumaImages[2], &made_mask_, &rebuilt_a_, &rebuilt_b_}) {
    image->Reset();
  }
  m_oHorizontalMargins = m_oVerticalMargins = {0, 0};
  m_nLumaRingState = 0;
  m_nCurrentLumaSlot = 1;
  m_pLutParameters = nullptr;
  m_bFirstCallOfSequence = 1;
  m_bRenderingSequence = 0;
  m_bAllocateMaskImages = 1;
}

void koJXDeinterlaceImage::SetOutputImgB(IHMWUnknown* image) {
  m_pOutputImgB = Borrow(image);
  if (m_pOutputImgB && m_oROI.size.x == -1) m_oROI.size = BoundsOf(m_pOutputImgB).size;
}

void koJXDeinterlaceImage::SetCompImgA(IHMWUnknown* image) { m_pCompImgA = Borrow(image); }
void koJXDeinterlaceImage::SetCompImgB(IHMWUnknown* image) { m_pCompImgB = Borrow(image); }

void koJXDeinterlaceImage::SetMotionMaskOutput(IHMWUnknown* image) {
  made_mask_.Reset();
  m_pMotionMaskImage = Borrow(image);
  m_bMaskSuppliedByHost = m_bMaskImageCreated = m_pMotionMaskImage ? 1 : 0;
  m_bAllocateMaskImages = 1;
}

int koJXDeinterlaceImage::StartRendering() {
  m_bRenderingSequence = m_bFirstCallOfSequence = m_bAllocateMaskImages = 1;
  return oxelSuccess;
}

int koJXDeinterlaceImage::StopRendering() {
  ReleaseSequenceImages();
  m_bRenderingSequence = 0;
  m_bFirstCallOfSequence = m_bAllocateMaskImages = 1;
  return oxelSuccess;
}

void koJXDeinterlaceImage::ReleaseSequenceImages() {
  m_pMaskCopyImage.Reset();
  m_pItypeImage.Reset();
  m_oMaskCopyHelper.Init();
  m_oItypeHelper.Init();
  if (!m_bMaskSuppliedByHost) {
    made_mask_.Reset();
    m_pMotionMaskImage = nullptr;
    m_bMaskImageCreated = 0;
    m_oMaskHelper.Init();
  }
  for (iptr<IWGImage>& luma : m_pLumaImages) luma.Reset();
}

// ---- Checks

Frames koJXDeinterlaceImage::FramesOf() const { return Deinterlacer::FramesOf(*this); }

int koJXDeinterlaceImage::CheckImagesAndMode(bool verifying) {
  if (const int code = CheckFrames(kPolicy, FramesOf(), verifying)) return Fail(code);
  if (m_eMode != koJXDeinterlaceModeAdvancedAdaptive) return oxelSuccess;
  // The host's mask is given a format and a size of its own, which no frame of the run may be made to take.
  if (m_bMaskSuppliedByHost && m_pMotionMaskImage) {
    for (const IWGImage* frame : {m_pInputImg, m_pOutputImg, m_pOutputImgB, m_pCompImgA, m_pCompImgB}) {
      if (frame == m_pMotionMaskImage) return Fail(oxelErrImagesNotDistinct);
    }
  }
  if ((m_nNumberOfFields != 3 && m_nNumberOfFields != 4) || !(m_fCombFilterThreshold >= 0)) {
    return Fail(oxelErrInvalidRange);
  }
  if (m_bLutBasedInterpolation && (!m_pLutParameters || !IsUsable(*m_pLutParameters))) return Fail(oxelErrInvalidLUT);
  return oxelSuccess;
}

int koJXDeinterlaceImage::Verify() {
  if (const int base = koJXFieldBasedImgProc::Verify(); base != oxelSuccess) return base;
  if (CheckImagesAndMode(true) != oxelSuccess) return oxelFailure;
  return FailIf(CheckFieldsToRebuild(FramesOf()));
}

int koJXDeinterlaceImage::CheckImages() { return Deinterlacer::CheckRun(*this, CheckImagesAndMode(false)); }

int koJXDeinterlaceImage::Execute() {
  kojx::processor::MakeEnclosingFills();
  if (CheckImages() != oxelSuccess) return oxelFailure;
  return RunStages(*this, Interruptible::kNo);
}

// ---- Preparation

int koJXDeinterlaceImage::PrepareData() {
  if (PrepareRegions()) return oxelSuccess;
  if (Deinterlacer::BindRun(*this, kPolicy) != oxelSuccess) return oxelFailure;
  if (m_eMode != koJXDeinterlaceModeAdvancedAdaptive) return oxelSuccess;

  const koJXBbox2l clip = ClipInInput();
  m_nCombRowDistance = 2;
  // The widened region, as far as the input reaches; on 4:2:2 whole pairs.
  const koJXBbox2l bounds = BoundsOf(m_pInputImg);
  const auto margin = [](int room) { return room > 0 ? std::min(4, room) : 0; };
  int left = margin(clip.offset.x), right = margin(bounds.size.x - clip.offset.x - clip.size.x);
  const int top = margin(clip.offset.y), bottom = margin(bounds.size.y - clip.offset.y - clip.size.y);
  const _hmwUID format = FormatOf(m_pInputImg);
  if (!oxelIsFormatRGB(format) && (left + right) % 2 != 0) {
    if (left % 2 != 0) {
      --left;
    } else {
      --right;
    }
  }
  m_oHorizontalMargins = {left, right};
  m_oVerticalMargins = {top, bottom};
  const koJXBbox2l widened = {clip.offset.x - left, clip.offset.y - top, clip.size.x + left + right,
                              clip.size.y + top + bottom};
  // A sequence whose frames change their format, region or filters starts again. The class map has the clip's size,
  // which can change while the widened region stays.
  if (m_bRenderingSequence && !m_bFirstCallOfSequence &&
      (widened != sequence_region_ || clip != sequence_clip_ || format != sequence_format_ ||
       m_bLutBasedInterpolation != sequence_lut_)) {
    m_bFirstCallOfSequence = m_bAllocateMaskImages = 1;
  }
  if (m_bFirstCallOfSequence) {
    sequence_region_ = widened;
    sequence_clip_ = clip;
    sequence_format_ = format;
    sequence_lut_ = m_bLutBasedInterpolation;
  }
  if (m_bAllocateMaskImages && PrepareMask() != oxelSuccess) return oxelFailure;
  if (m_bLutBasedInterpolation && !m_pLutParameters) return Fail(oxelErrInvalidLUT);
  return oxelSuccess;
}

int koJXDeinterlaceImage::PrepareMask() {
  const int width = sequence_region_.size.x, height = sequence_region_.size.y;
  if (!m_pMotionMaskImage) {
    if (koJXCreateImage(IID_IWGImage, made_mask_.Receive()) < 0 || !made_mask_) return Fail(oxelErrOutOfMemory);
    m_pMotionMaskImage = made_mask_;
    m_bMaskImageCreated = 1;
  }
  // An image that cannot be allocated, one on the host's own memory say, keeps its description: its memory, and the
  // format and size that it had, are the host's still.
  const kojx::image::FormatDescription described(m_pMotionMaskImage);
  if (m_pMotionMaskImage->SetFormat(OXELUID_MONO_FLOAT) < 0 || m_pMotionMaskImage->Allocate(width, height) < 0) {
    described.GiveBack(m_pMotionMaskImage);
    return Fail(oxelErrOutOfMemory);
  }
  if (!koJXVerifyPixelArray(m_pMotionMaskImage)) return Fail(oxelErrOutOfMemory);
  m_oMaskHelper = koJXImageHelper(m_pMotionMaskImage);
  if (koJXCreateAndAllocImage(IID_IWGImage, width, height, OXELUID_MONO_FLOAT, 0, m_pMaskCopyImage.Receive()) < 0 ||
      !m_pMaskCopyImage) {
    return Fail(oxelErrOutOfMemory);
  }
  m_oMaskCopyHelper = koJXImageHelper(m_pMaskCopyImage);
  if (m_bRenderingSequence) m_bAllocateMaskImages = 0;
  return oxelSuccess;
}

int koJXDeinterlaceImage::CleanData() {
  Deinterlacer::ReleaseRunImages(*this);
  // A sequence keeps its mask, class map and luma images for the next frame.
  if (!m_bRenderingSequence) ReleaseSequenceImages();
  return oxelSuccess;
}

void koJXDeinterlaceImage::FillOutput(const koJXBbox2l& hole, const koJXBbox2l& region, const koJXColor& color) {
  FillOutputs(kPolicy, FramesOf(), color, m_nProcessingMode, region, hole, m_nProcessingConcurrency);
}

// ---- The passes

int koJXDeinterlaceImage::DoEffect() {
  // The images of the alternate field's masks, and the rows that spread the mask, are made before the main field is
  // written.
  SpreadStates spread;
  const struct Held {
    SpreadStates*& states;
    ~Held() { states = nullptr; }
  } held{spread_states_ = &spread};
  if (TakeAltFieldMemory() != oxelSuccess) return oxelFailure;
  return Deinterlacer::RunPasses(*this);
}

koJXBbox2l koJXDeinterlaceImage::WidenedRegion() const {
  const int left = m_oHorizontalMargins.x, top = m_oVerticalMargins.x;
  return {m_oEffectRegion.offset.x - left, m_oEffectRegion.offset.y - top,
          m_oEffectRegion.size.x + left + m_oHorizontalMargins.y, m_oEffectRegion.size.y + top + m_oVerticalMargins.y};
}

RunViews koJXDeinterlaceImage::ViewsOfRun() const { return Deinterlacer::ViewsOfRun(*this); }

void koJXDeinterlaceImage::DoEffectCopyMainField() {
  FailIf(CopyMainField(GetRunSettings(), kPolicy, ViewsOfRun().fields).error);
}

void koJXDeinterlaceImage::DoEffectCopyAltField() {
  FailIf(CopyAltField(GetRunSettings(), kPolicy, ViewsOfRun().fields).error);
}

void koJXDeinterlaceImage::DoEffectAdaptiveShow() {
  FailIf(ShowMeasure(GetRunSettings(), kPolicy, ViewsOfRun()).error);
}

int koJXDeinterlaceImage::DoEffectMotionReconstruction() { return Deinterlacer::Rebuild(*this); }

int koJXDeinterlaceImage::TakeAltFieldMemory() {
  if (m_eMode != koJXDeinterlaceModeAdvancedAdaptive) return oxelSuccess;
  if (oxelIsFormatRGB(FormatOf(m_pInputImg)) && m_bFirstCallOfSequence && MakeLumaImages() != oxelSuccess) {
    return oxelFailure;
  }
  if (m_bLutBasedInterpolation && (m_bFirstCallOfSequence || !m_pItypeImage)) {
    const koJXBbox2l clip = ClipInInput();
    if (koJXCreateAndAllocImage(IID_IWGImage, clip.size.x, clip.size.y, OXELUID_MONO_RAW_8, 0,
                                m_pItypeImage.Receive()) < 0 ||
        !m_pItypeImage) {
      return Fail(oxelErrOutOfMemory);
    }
  }
  // The rows of the spread's bands, where it runs in parallel: a run that keeps its rows in order spreads the mask as
  // it measures it, with none.
  const koJXBbox2l widened = WidenedRegion();
  const RunSettings settings = GetRunSettings();
  if (!(m_bBlurring || m_bDilation) || !spread_states_ || !RunsInParallel(settings, {.region = widened}, kSpreadRows)) {
    return oxelSuccess;
  }
  AdaptiveInterpolateAttributes line = {.inputImage = m_pInputImg};
  line.componentCount = unsigned(m_nLineByteCount / std::max(m_oInputHelper.m_HelperChannelSize, 1));
  const int pixels = MaskPixels(line, m_oHorizontalMargins.x + m_oHorizontalMargins.y);
  if (pixels <= 0) return oxelSuccess;
  try {
    spread_states_->pixels = pixels;
    spread_states_->rows.emplace(settings, RowImages{.region = widened}, kSpreadRows, NewDilatedRows{pixels});
  } catch (const std::bad_alloc&) {
    return Fail(oxelErrOutOfMemory);
  }
  return oxelSuccess;
}

int koJXDeinterlaceImage::DoEffectInterpolateAltField() {
  if (m_eMode != koJXDeinterlaceModeAdvancedAdaptive) {
    return FailIf(MakeAltField(GetRunSettings(), kPolicy, ViewsOfRun()).error);
  }
  const RunViews run = ViewsOfRun();
  AdaptiveInterpolateAttributes record = {.minThreshold = m_dfMinThreshold,
                                          .maxThreshold = m_dfMaxThreshold,
                                          .numberOfFields = m_nNumberOfFields,
                                          .combFilterThreshold = m_fCombFilterThreshold,
                                          .combFilter = m_bCombFilter,
                                          .blurring = m_bBlurring,
                                          .dilation = m_bDilation,
                                          .lutBasedInterpolation = m_bLutBasedInterpolation,
                                          .inputImage = m_pInputImg,
                                          .mode = m_eMode,
                                          .useSIMD = static_cast<unsigned char>(m_bUseSSE2 != 0)};
  m_oInputFormat = FormatOf(m_pInputImg);
  const bool separate_alpha = run.fields.separate_alpha;
  const bool rgb = oxelIsFormatRGB(m_oInputFormat) != 0;
  if (rgb) {
    if (ConvertStoreTemporaryImages() != oxelSuccess) return oxelFailure;
    if (m_bLutBasedInterpolation) m_pLutParameters->rowDirection = m_oInputFormat == OXELUID_RGBA_RAW_32 ? -4 : 4;
  }
  // Rows of even input rows are new rows of output B, of odd ones of output A; the mask's rows likewise by their own.
  const auto class_of = [&](int output_row) { return (output_row - m_nShiftY) % 2 != 0 ? 0 : 1; };
  const koJXBbox2l widened = WidenedRegion();
  const bool every_mask_row = m_bBlurring || m_bDilation || m_bLutBasedInterpolation;
  const RunSettings settings = GetRunSettings();
  const auto mask_rows = [&](bool parallel, const auto& body) {
    return WalkRows(settings, {.region = widened},
                    {.parallel_unless_observed = parallel, .ignore_field_bits = every_mask_row},
                    [&](const Row& row) { body(class_of(row.y), row.y - widened.offset.y); });
  };
  // What a row measures depends on the frames alone, and runs in parallel where nothing can see the order of the rows;
  // the rows read the frames and write the masks through views of their own, tested here. Where the mask is spread
  // over each field, the rows measure into the copy, and the spread then runs as one more pass whose rows do not
  // depend on each other, each writing its mask row from the measured rows around it.
  const auto mask_apart = [&](const koJXImageHelper& written) {
    const RowImages read = {
        .region = widened, .out = &written, .in = &m_oInputHelper, .in_b = &m_oCompAHelper, .mask = &m_oCompBHelper};
    return RunsInParallel(settings, read, {.parallel_unless_observed = true});
  };
  const int margins = m_oHorizontalMargins.x + m_oHorizontalMargins.y;
  const bool spreads = m_bBlurring || m_bDilation;
  // Where two NaNs of a float mask meet in the spread's sums, the sum keeps the payload of the operand that the
  // compiler puts first, which the two spreads need not share: a NaN measured there sends the mask to the spread row
  // after row, as one thread runs it.
  const bool nan_can_meet = spreads && ChannelTypeOf(m_pInputImg) == OXEL_CHANNEL_FLOAT;
  std::atomic<bool> measured_nan = false;
  RunStatus status;
  bool masked = false;
  if (mask_apart(m_oMaskHelper) && mask_apart(m_oMaskCopyHelper)) {
    status = mask_rows(true, [&](int row_class, int r) {
      AdaptiveInterpolateAttributes line = record;
      GetLoopLinePtrs(line, row_class, 1, separate_alpha, widened.size.y, r, 0);
      if (spreads) line.maskLine = line.maskCopyLine;
      const int pixels = MeasureMotion(line, margins);
      if (nan_can_meet && mask_sse2::HoldsNaN(line.maskLine, pixels))
        measured_nan.store(true, std::memory_order_relaxed);
    });
    if (status.error) return Fail(status.error);
    masked = !measured_nan.load(std::memory_order_relaxed);
  }
  if (masked) {
    const int rows = widened.size.y;
    if (spreads && rows > 0) {
      // Every row of the mask has as many pixels.
      AdaptiveInterpolateAttributes first = record;
      GetLoopLinePtrs(first, class_of(int(widened.offset.y)), 1, separate_alpha, rows, 0, 0);
      const int pixels = MaskPixels(first, margins);
      // A sample type without a mask measured nothing, and has nothing to spread.
      if (pixels > 0) {
        const auto spread = [&](DilatedRows& dilated, const Row& row) {
          SpreadMeasuredMotion(record, pixels, rows, m_oMaskCopyHelper, m_oMaskHelper, dilated,
                               row.y - widened.offset.y);
        };
        // The rows made before the main field was written.
        const bool held = spread_states_ && spread_states_->rows && spread_states_->pixels == pixels;
        status = held ? spread_states_->rows->Walk(settings, {.region = widened}, spread)
                      : WalkRowsWithState(settings, {.region = widened}, kSpreadRows, NewDilatedRows{pixels}, spread);
      }
      if (status.error) return Fail(status.error);
    }
    // The record keeps the lines of the last row that the single pass would visit, as that pass leaves it.
    const unsigned field_bits = every_mask_row ? 0 : settings.mode & koJXModeSkipAllLines;
    for (int64_t y = widened.EndY() - 1; y >= widened.offset.y; --y) {
      if (koJXImageHelper::SkipLine(int(y), field_bits)) continue;
      GetLoopLinePtrs(record, class_of(int(y)), 1, separate_alpha, rows, int(y - widened.offset.y), 0);
      break;
    }
  } else {
    status = mask_rows(false, [&](int row_class, int r) {
      GetLoopLinePtrs(record, row_class, 1, separate_alpha, widened.size.y, r, 0);
      ComputeMotionMask(record);
    });
  }
  if (status.error) return Fail(status.error);
  if (m_bLutBasedInterpolation) {
    if (ComputeItypes() != oxelSuccess) return oxelFailure;
    m_oItypeHelper = koJXImageHelper(m_pItypeImage);
  }
  if (m_bRenderingSequence) m_bFirstCallOfSequence = 0;
  // The interpolation reads the frames themselves again, or the working copies that stand for them.
  const koJXVector2l shift = {-m_nShiftX, -m_nShiftY};
  m_oInputHelper = koJXImageHelper(m_pInputCopy ? m_pInputCopy.Get() : m_pInputImg, shift);
  m_oCompAHelper = koJXImageHelper(m_pCompACopy ? m_pCompACopy.Get() : m_pCompImgA, shift);
  m_oCompBHelper = koJXImageHelper(m_pCompBCopy ? m_pCompBCopy.Get() : m_pCompImgB, shift);
  // Each row reads the finished mask and the frames, and writes its own output row: in parallel where nothing can see
  // their order. The rows reach the images through views of their own, which are tested against the outputs here. An
  // input that is the only output is read around each row as the rows above are written, and keeps them in order.
  const auto apart = [&](const koJXImageHelper& output) {
    const auto unobserved = [&](const RowImages& read) {
      return RunsInParallel(settings, read, {.parallel_unless_observed = true});
    };
    return unobserved({.region = m_oEffectRegion,
                       .out = &output,
                       .in = &m_oInputHelper,
                       .in_b = &m_oCompAHelper,
                       .mask = &m_oCompBHelper}) &&
           unobserved({.region = m_oEffectRegion, .out = &output, .in = &m_oMaskHelper, .in_b = &m_oItypeHelper});
  };
  // Two outputs over the same memory would take each other's rows in the order they come.
  const bool parallel =
      apart(m_oOutputAHelper) && apart(m_oOutputBHelper) &&
      RunsInParallel(settings, {.region = m_oEffectRegion, .out = &m_oOutputAHelper, .in = &m_oOutputBHelper},
                     {.parallel_unless_observed = true});
  status = WalkRows(settings, {.region = m_oEffectRegion}, {.parallel_unless_observed = parallel}, [&](const Row& row) {
    // What the mask rows left in the record is the same for every row.
    AdaptiveInterpolateAttributes line = record;
    GetLoopLinePtrs(line, class_of(row.y), 0, separate_alpha, m_oEffectRegion.size.y, row.y - m_oEffectRegion.offset.y,
                    0);
    if (line.outputLine) AdaptiveInterpolate(line);
  });
  return FailIf(status.error);
}

void koJXDeinterlaceImage::GetLoopLinePtrs(AdaptiveInterpolateAttributes& record, int rowClass, int maskPass,
                                           int separateAlpha, int /*rowCount*/, int row, int column) {
  record.lineIndex = row;
  record.componentCount = unsigned(m_nLineByteCount / std::max(m_oInputHelper.m_HelperChannelSize, 1));
  record.outputLine = record.outputAlphaLine = nullptr;
  const int left = m_oHorizontalMargins.x, top = m_oVerticalMargins.x;
  const koJXBbox2l clip = ClipInInput();
  const bool luma = maskPass && oxelIsFormatRGB(m_oInputFormat);
  // The column and row read in the input and comparison images, in their own coordinates, and their height.
  const int x = luma ? column : maskPass ? clip.offset.x - left + column : clip.offset.x + column;
  const int y = luma ? row : maskPass ? clip.offset.y - top + row : clip.offset.y + row;
  const int height = luma ? m_oInputHelper.m_Height : BoundsOf(m_pInputImg).size.y;
  const int above = Mirrored(y - 1, height), below = Mirrored(y + 1, height);
  const koJXImageHelper& input = m_oInputHelper;
  const koJXImageHelper& a = m_oCompAHelper;
  const koJXImageHelper& b = m_oCompBHelper;
  record.aboveLine = At(input, x, above);
  record.belowLine = At(input, x, below);
  record.inputLine = At(input, x, y);
  const int mask_column = maskPass ? column : left + column, mask_row = maskPass ? row : top + row;
  record.maskLine = m_oMaskHelper.PixelAs<float>(mask_column, mask_row);
  record.maskCopyLine = m_oMaskCopyHelper.PixelAs<float>(mask_column, mask_row);
  if (maskPass) {
    // Near the top, rows two up are the row itself; beyond the top, a row is its mirror.
    const auto two_up = [&](int line) { return y < 2 ? line : Mirrored(line - 2, height); };
    if (rowClass == 0) {
      record.comparisonLine = At(b, x, y);
      record.fourFieldLine = At(input, x, above);
      record.fourFieldComparisonLine = At(a, x, above);
      record.combLineA0 = At(input, x, y);
      record.combLineA1 = At(input, x, two_up(y));
      record.combLineB0 = At(b, x, y);
      record.combLineB1 = At(b, x, two_up(y));
      record.combRefLine0 = At(input, x, two_up(below));
      record.combRefLine1 = At(input, x, two_up(above));
    } else {
      record.comparisonLine = At(a, x, y);
      record.fourFieldLine = At(input, x, below);
      record.fourFieldComparisonLine = At(a, x, below);
      record.combLineA0 = At(a, x, two_up(y));
      record.combLineA1 = At(a, x, y);
      record.combLineB0 = At(input, x, two_up(y));
      record.combLineB1 = At(input, x, y);
      record.combRefLine0 = At(input, x, below);
      record.combRefLine1 = At(input, x, above);
    }
    return;
  }
  const koJXImageHelper& comparison = rowClass == 0 ? b : a;
  const koJXImageHelper& output = rowClass == 0 ? m_oOutputAHelper : m_oOutputBHelper;
  record.comparisonLine = At(comparison, x, y);
  record.itypeLine = m_bLutBasedInterpolation ? At<unsigned char>(m_oItypeHelper, column, row) : nullptr;
  record.outputLine = output.GetPixelPtr(m_oEffectRegion.offset.x + column, m_oEffectRegion.offset.y + row);
  if (separateAlpha) {
    record.aboveAlphaLine = AlphaAt(input, x, above);
    record.belowAlphaLine = AlphaAt(input, x, below);
    record.inputAlphaLine = AlphaAt(input, x, y);
    record.comparisonAlphaLine = AlphaAt(comparison, x, y);
    record.outputAlphaLine = record.outputLine
                                 ? output.GetAlphaPtr(m_oEffectRegion.offset.x + column, m_oEffectRegion.offset.y + row)
                                 : nullptr;
  }
}

// ---- Kernels

namespace {

template <class Sample>
void Advanced(const AdaptiveInterpolateAttributes& record, LUTParameters* lut, const TapRows& rows,
              const _hmwUID& format) {
  if (oxelIsFormatYCC(format)) {
    AdaptiveInterpolateYCC_Advanced<Sample>(record, lut, rows, oxelIsFormatAlternateYUV(format) != 0);
  } else if (oxelIsFormatRGB(format)) {
    AdaptiveInterpolateRGBA_Advanced<Sample>(record, lut, rows);
  }
}

}  // namespace

void koJXDeinterlaceImage::AdaptiveInterpolate(AdaptiveInterpolateAttributes& record) {
  const oxelChannelType type = ChannelTypeOf(record.inputImage);
  const _hmwUID format = FormatOf(record.inputImage);
  const bool advanced = record.mode == koJXDeinterlaceModeAdvancedAdaptive;
  if (!advanced || oxelIsFormatMono(format)) {
    // Mono in the motion-mask mode weighs by its difference from the comparison line, as in mode 13.
    if (const AdaptiveFunction kernel = FindAdaptive(type, format)) {
      kernel(record, FactsOf(record.inputImage, record.mode == koJXDeinterlaceModeAdaptive || advanced));
    }
    return;
  }
  // The rows that a class filter's line offsets reach: through memory as the line step of a frame without padding
  // would, which in a view's rows is down or up as the format stores them.
  TapRows rows;
  const bool filtered = record.lutBasedInterpolation && m_pLutParameters;
  if (filtered) {
    const koJXImageHelper& input = m_oInputHelper;
    const int memory_direction = oxelIsFormatRGB(format) && m_pLutParameters->rowDirection < 0 ? -1 : 1;
    const int direction = input.m_bTopDown ? -memory_direction : memory_direction;
    const koJXBbox2l clip = ClipInInput();
    const int y = clip.offset.y + record.lineIndex;
    for (int l = -3; l <= 3; ++l) {
      // Beyond the input, the nearest row of the field that the row keeps: never the row itself, which an output
      // that is the input overwrites while it is read.
      int line = Clamp(y + direction * l, 0, input.m_Height - 1);
      if ((line - y) % 2 == 0 && l % 2 != 0 && input.m_Height > 1) line += line == 0 ? 1 : -1;
      rows.color[l + 3] = static_cast<const unsigned char*>(At(input, 0, line));
      rows.alpha[l + 3] = static_cast<const unsigned char*>(AlphaAt(input, 0, line));
    }
    rows.first_column = clip.offset.x;
    rows.width = input.m_Width;
    rows.luma_second = m_pLutParameters->alternateYUV != 0;
  }
  LUTParameters* const lut = filtered ? m_pLutParameters : nullptr;
  switch (type) {
    case OXEL_CHANNEL_8BIT:
      return Advanced<uint8_t>(record, lut, rows, format);
    case OXEL_CHANNEL_16BIT:
      return Advanced<uint16_t>(record, lut, rows, format);
    case OXEL_CHANNEL_S2_14:
      return Advanced<int16_t>(record, lut, rows, format);
    case OXEL_CHANNEL_FLOAT:
      return Advanced<float>(record, lut, rows, format);
    default:
      return;
  }
}

void koJXDeinterlaceImage::Interpolate(void* line0, void* line1, void* out, int count) {
  InterpolateInputLine(m_pInputImg, m_bUseSSE2 != 0, line0, line1, out, count);
}

void koJXDeinterlaceImage::Interpolate_Intrinsics(void* line0, void* line1, void* out, int count) {
  InterpolateInputLine(m_pInputImg, true, line0, line1, out, count);
}

void koJXDeinterlaceImage::AdaptiveShow(void* inputLine, void* comparisonLine, float* motionLine, void* outputLine,
                                        void* outputAlphaLine, int componentCount) {
  ShowLine(m_pInputImg, m_eMode, m_dfMinThreshold, m_dfMaxThreshold, inputLine, comparisonLine, motionLine, outputLine,
           outputAlphaLine, componentCount);
}
