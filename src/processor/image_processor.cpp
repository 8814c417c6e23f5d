#include "jx/processor/image_processor.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "base/thread_mark.h"
#include "jx/format/format.h"
#include "jx/format/format_info.h"
#include "jx/image/image_tools.h"
#include "jx/image/plane_layout.h"
#include "jx/image/region_copy.h"
#include "jx/image/region_fill.h"
#include "jx/image/roi_check.h"
#include "jx/pixel/alpha_rows.h"
#include "jx/processor/copy_image.h"
#include "jx/processor/fill.h"
#include "jx/processor/frame_copy.h"
#include "jx/processor/row_runner.h"
#include "processor/held_fills.h"
#include "processor/read_beside.h"
#include "processor/refusal.h"
#include "processor/stage_settings.h"

using namespace kojx;

namespace {

/// A copy of `region` of `source` that a run reads in place of it, with its origin where the output has `placed`. A
/// packed region that starts inside a word of a line that its pitch cuts short fills the copy's lines only as far as
/// that pitch reaches; the copy first takes the output's own bytes under `placed`, where they have its layout, so that
/// what a run copies out of the rest leaves the output as a separate input would, and 0 elsewhere.
int BufferRegion(IWGImage* source, IWGImage** out, const koJXBbox2l& region, IWGImage* output,
                 const koJXBbox2l& placed) {
  if (!source || !out) return oxelFailure;
  *out = nullptr;
  iptr<IWGImage> copy = MakeImage(region.size.x, region.size.y, FormatOf(source));
  const koJXVector2l origin;
  if (ClearIfPacked(copy) && output) {
    koJXCopyImage(output, copy, &placed, &origin, koJXModeAllChannels, koJXAutoConcurrency);
  }
  if (!copy || koJXCopyImage(source, copy, &region, &origin, koJXModeAllChannels, koJXAutoConcurrency) < 0) {
    return oxelFailure;
  }
  *out = copy.Detach();
  return oxelSuccess;
}

constexpr koJXBbox2l kDefaultMaskBox(0, 0, 65535, 65535);

/// `box` with `columns` more on either side, as far as `within` goes.
koJXBbox2l Widened(const koJXBbox2l& box, int columns, const koJXBbox2l& within) {
  if (box.IsEmpty()) return box;
  const int64_t first = std::max(int64_t{box.offset.x} - columns, int64_t{within.offset.x});
  const int64_t end = std::min(box.EndX() + columns, within.EndX());
  return end > first ? koJXBbox2l(int(first), box.offset.y, int(end - first), box.size.y) & within : koJXBbox2l();
}

struct MaskFormat {
  const _hmwUID* format;
  unsigned channels;  ///< Any one of these can be the mask.
};

constexpr MaskFormat kMaskFormats[] = {
    {&OXELUID_MONO_RAW_8, koJXImageChannelMono},   {&OXELUID_MONO_RAW_8_TD, koJXImageChannelMono},
    {&OXELUID_MONO_RAW_16, koJXImageChannelMono},  {&OXELUID_MONO_S2_14, koJXImageChannelMono},
    {&OXELUID_MONO_FLOAT, koJXImageChannelMono},   {&OXELUID_RGBA_RAW_32, koJXImageChannelAll},
    {&OXELUID_RGBA_RAW_64, koJXImageChannelAll},   {&OXELUID_RGBA_S2_14, koJXImageChannelAll},
    {&OXELUID_RGBA_FLOAT, koJXImageChannelAll},    {&OXELUID_RGBA_RAW_32_VIDEO, koJXImageChannelAlpha},
    {&OXELUID_BGRA_RAW_32, koJXImageChannelAlpha}, {&OXELUID_BGRA_RAW_32_VIDEO, koJXImageChannelAlpha},
    {&OXELUID_BGRA_S2_14, koJXImageChannelAlpha},
};

bool IsInAlphaPlane(koJXImageChannel channel, const _hmwUID& format) {
  return channel == koJXImageChannelAlpha && oxelIsFormatWithSeparateAlpha(format);
}

/// Whether the plane that holds `channel` packs its samples into words, where no sample has an address of its own.
bool IsInPackedPlane(koJXImageChannel channel, const _hmwUID& format) {
  const PixelPacking planes = PixelPacking::Of(format);
  return (IsInAlphaPlane(channel, format) ? planes.alpha : planes.video).IsPacked();
}

/// The channels that can be the mask in an image of this format; none if the format cannot be a mask. A YCbCr channel
/// whose samples the rows cannot address, in words of packed samples, is none of them.
unsigned MaskChannelsOf(const _hmwUID& format, bool ycc_allowed) {
  if (const MaskFormat* entry = FindKernel(kMaskFormats, format)) return entry->channels;
  if (!ycc_allowed || !oxelIsFormatYCC422(format)) return 0;
  unsigned channels = 0;
  for (const koJXImageChannel channel : {koJXImageChannelLuma, koJXImageChannelAlpha}) {
    const bool has = channel == koJXImageChannelLuma || oxelIsFormatWithAlpha(format);
    if (has && !IsInPackedPlane(channel, format)) channels |= channel;
  }
  return channels;
}

/// Which sample of a pixel, in the plane that holds it, a channel is. The luma is where the order of the samples puts
/// it: second after Cb, first in YCC_422 pairs and in YCCA_RAW_32 and YCCA_RAW_64 (which the format table calls chroma
/// first, as they share the model of the CbYCrY formats), and the first sample of a format that has none.
int SampleIndexOf(koJXImageChannel channel, const _hmwUID& format) {
  switch (channel) {
    case koJXImageChannel1:
      return 1;
    case koJXImageChannel2:
      return 2;
    case koJXImageChannelAlpha:
      return IsInAlphaPlane(channel, format) ? 0 : 3;
    case koJXImageChannelLuma: {
      const ComponentOrder order = FindFormat(format).order;
      return order == ComponentOrder::kCbYCrY || order == ComponentOrder::kCbYCrA ? 1 : 0;
    }
    default:
      return 0;
  }
}

unsigned ChannelSizeOf(IWGImage* image) {
  unsigned size = 0;
  image->GetChannelSize(&size);
  return size;
}

/// The three colour channels of YCbCr go together.
bool CanSelectChannels(const _hmwUID& format, unsigned mode) {
  if (!oxelIsFormatYCC(format) || HasAll(mode, koJXModeColor)) return true;
  return oxelIsFormatWithAlpha(format) && (mode & koJXModeAllChannels) == koJXModeAlpha;
}

int StatusOf(int result) { return result < 0 ? oxelFailure : oxelSuccess; }

}  // namespace

namespace kojx::processor {
namespace {
/// The innermost scope held on this thread.
thread_local const ColumnsReadBeside* current_columns_read_beside = nullptr;
}  // namespace

ColumnsReadBeside::ColumnsReadBeside(const koJXImgProc& processor, int columns)
    : processor_(&processor), columns_(columns), outer_(current_columns_read_beside) {
  current_columns_read_beside = this;
}

ColumnsReadBeside::~ColumnsReadBeside() { current_columns_read_beside = outer_; }

int ColumnsReadBeside::Of(const koJXImgProc& processor) {
  for (const ColumnsReadBeside* scope = current_columns_read_beside; scope; scope = scope->outer_) {
    if (scope->processor_ == &processor) return scope->columns_;
  }
  return 0;
}

int ChromaFilterColumns(int filters, IWGImage* output) {
  return filters && output && oxelIsFormatYCC422(FormatOf(output)) ? kChromaAlphaReach : 0;
}

}  // namespace kojx::processor

// ---- Settings

koJXImgProc::koJXImgProc() { Init(); }

koJXImgProc::~koJXImgProc() = default;

void koJXImgProc::Init() {
  m_pOutput = nullptr;
  m_oDefaultColor = koJXColor(0, 0, 0, 0);
  SetMask(kDefaultMaskBox, nullptr, koJXImageChannelMono);
  m_oROI = koJXBbox2l(0, 0, -1, -1);
  m_bROISet = 0;
  m_oOutputOffset = {};
  m_bFirstLineEven = 1;
  m_bDoFiltering = 0;
  m_bDoDithering = 0;
  m_bClampAlphaWhenUsedAsOpacity = 1;
  m_oMaskView.Init();
}

IWGImage* koJXImgProc::BorrowImage(IHMWUnknown* object) { return Query<IWGImage>(object).Get(); }

void koJXImgProc::SetOutputImg(IHMWUnknown* image) {
  m_pOutput = BorrowImage(image);
  if (m_pOutput && !(m_bROISet & 1)) m_oROI.size = BoundsOf(m_pOutput).size;
}

void koJXImgProc::SetMask(const koJXBbox2l& box, IHMWUnknown* mask, koJXImageChannel channel) {
  m_oMaskBox = box;
  m_pMask = BorrowImage(mask);
  m_eMaskChannel = channel;
}

void koJXImgProc::SetMask(int x, int y, unsigned width, unsigned height, IHMWUnknown* mask, koJXImageChannel channel) {
  SetMask({x, y, Wrap<int>(width), Wrap<int>(height)}, mask, channel);
}

void koJXImgProc::SetROI(const koJXBbox2l& roi) {
  m_oROI = roi;
  m_bROISet |= 1;
}

// ---- Checks

int koJXImgProc::Verify() {
  if (koJXProcessor::Verify() != oxelSuccess) return oxelFailure;
  if (CheckImage(m_pOutput, oxelErrNoOutputImage, oxelErrOutputHasNoPixels) != oxelSuccess) return oxelFailure;
  if (m_pMask && VerifyMask() != oxelSuccess) return oxelFailure;
  if ((BoundsOf(m_pOutput) & OutputRegion()) != OutputRegion()) return Fail(oxelErrRegionOutsideOutput);
  if (!CanSelectChannels(OutputFormat(), m_nProcessingMode)) return Fail(oxelWarnPartialChannelMask);
  return oxelSuccess;
}

int koJXImgProc::VerifyMask() {
  const int code = MaskCode();
  return code == oxelErrNone ? oxelSuccess : Fail(code);
}

int koJXImgProc::MaskCode() {
  if (!koJXVerifyPixelArray(m_pMask)) return oxelErrMaskHasNoPixels;
  if (BoundsOf(m_pMask).size != m_oMaskBox.size) return oxelErrMaskSizeMismatch;

  const unsigned channels = MaskChannelsOf(FormatOf(m_pMask), IsPixelMaskingSupportedForYCCFormats());
  if (channels == 0) return oxelErrMaskFormatNotSupported;
  const unsigned chosen = m_eMaskChannel;
  if (!std::has_single_bit(chosen) || !HasAll(channels, chosen)) return oxelErrInvalidMaskChannel;

  if (ChannelSizeOf(m_pMask) != ChannelSizeOf(m_pOutput)) return oxelErrMaskDepthMismatch;
  return oxelErrNone;
}

int koJXImgProc::VerifyOutputAsMask(const PlacedImage& dominant) {
  if (!m_pMask || m_pMask != m_pOutput) return oxelSuccess;
  return MasksItselfInPlace(dominant) ? oxelSuccess : Fail(oxelErrOutputIsMask);
}

bool koJXImgProc::MasksItselfInPlace(const PlacedImage& dominant) const {
  unsigned channel_count = 0;
  m_pOutput->GetNumChannels(&channel_count);
  const bool in_place = dominant.image == m_pOutput && m_oOutputOffset + dominant.position == m_oROI.offset;
  const bool mask_is_written = channel_count == 1 || HasAny(m_nProcessingMode, m_eMaskChannel);
  return in_place && !mask_is_written;
}

int koJXImgProc::CheckImages() {
  if (CheckImage(m_pOutput, oxelErrNoOutputImage, oxelErrOutputHasNoPixels) != oxelSuccess) return oxelFailure;
  return CheckOutputRegion();
}

int koJXImgProc::CheckOutputRegion() {
  const koJXBbox2l region = OutputRegion();
  return region.IsEmpty() || BoundsOf(m_pOutput).Contains(region) ? oxelSuccess : Fail(oxelErrRegionOutsideOutput);
}

int koJXImgProc::CheckImage(IWGImage* image, int missing_code, int no_pixels_code) {
  if (!image) return Fail(missing_code);
  if (!koJXVerifyPixelArray(image)) return Fail(no_pixels_code);
  return HasAddressablePixels(image) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

int koJXImgProc::CheckDefaultFill(const koJXBbox2l& source) {
  const koJXBbox2l output = OutputRegion();
  if (output.IsEmpty() || (source & output) == output || CanFillWithColor(OutputFormat())) return oxelSuccess;
  return Fail(oxelErrFormatNotSupported);
}

int koJXImgProc::FailFill() { return processor::FailColorFill(*this, OutputFormat()); }

int koJXImgProc::CheckMaskCovers(const koJXBbox2l& processed) {
  if (!m_pMask) return oxelSuccess;
  if (!koJXVerifyPixelArray(m_pMask)) return Fail(oxelErrMaskHasNoPixels);
  if (processed.IsEmpty()) return oxelSuccess;
  const koJXBbox2l under_region = processed.MovedBy(ViewOffset(m_oMaskBox.offset));
  if (!BoundsOf(m_pMask).Contains(under_region)) return Fail(oxelErrMaskSizeMismatch);

  // Kernels read a sample of the output's type. In narrower samples it would be misaligned, or pass the pixel's end.
  // Such a mask is one that Verify refuses too, and the run is refused with the code that Verify gives the mask, which
  // may be that of a cause that it finds first.
  const _hmwUID format = FormatOf(m_pMask);
  const PixelPacking planes = PixelPacking::Of(format);
  const Packing plane = IsInAlphaPlane(m_eMaskChannel, format) ? planes.alpha : planes.video;
  const auto refuse = [this](int code) {
    const int verified = MaskCode();
    return Fail(verified != oxelErrNone ? verified : code);
  };
  if (plane.IsPacked()) return refuse(oxelErrMaskFormatNotSupported);
  const unsigned sample_offset = SampleIndexOf(m_eMaskChannel, format) * ChannelSizeOf(m_pMask);
  if (sample_offset >= plane.bytes) return refuse(oxelErrInvalidMaskChannel);
  if (ChannelSizeOf(m_pMask) < ChannelSizeOf(m_pOutput)) return refuse(oxelErrMaskDepthMismatch);
  return oxelSuccess;
}

namespace {
/// The processor that runs itself into a part of its output (the colour or the alpha plane), the innermost one.
thread_local const koJXImgProc* running_part = nullptr;
}  // namespace

int koJXImgProc::RefuseChecked() {
  // Verify may refuse the call first for another cause: a region that it places beside the output, say, which the
  // checks run as empty. A want of memory, which Verify cannot foresee, keeps its code, and so does a stage, whose
  // effect tells the host why, and a run into a part of the output, whose whole the checks took.
  return GetLastError().GetErrorCode() == oxelErrOutOfMemory ? oxelFailure : RefuseWithCodeOfVerify(oxelFailure);
}

int koJXImgProc::RefuseWithCodeOfVerify(int result) {
  const bool inner = (m_bROISet & kStageOfAnother) || running_part == this;
  return inner ? result : processor::RefuseAsVerifyDoes(*this, result);
}

int koJXImgProc::PassRefusedWithCodeOfVerify(int result) {
  // The rows can read a mask that Verify refuses, a 4:2:2 luma on RGB say, so that an effect's own refusal, of its
  // format say, comes before the mask's; and Verify finds other causes before the format too: a mode without the
  // channels that the effect needs, or a region beside the output, which the checks run as empty.
  if (result == oxelSuccess || GetLastError().GetErrorCode() == oxelErrOutOfMemory) return result;
  if (m_pMask && MaskCode() != oxelErrNone) return RefuseAfterTheMask(result);
  return RefuseWithCodeOfVerify(result);
}

int koJXImgProc::RefuseAfterTheMask(int result) {
  if (!m_pMask || MaskCode() == oxelErrNone) return result;
  return processor::RefuseAsVerifyDoes(*this, result);
}

int koJXImgProc::CheckSameLayout(IWGImage* a, IWGImage* b, int code) {
  const koJXImageHelper first(a);
  const koJXImageHelper second(b);
  const bool same = first.m_HelperPixelSize == second.m_HelperPixelSize &&
                    first.m_HelperChannelSize == second.m_HelperChannelSize &&
                    first.m_bSepAlpha == second.m_bSepAlpha &&
                    PixelPacking::Of(first.m_Format).video.pixels == PixelPacking::Of(second.m_Format).video.pixels &&
                    // A packed image may start on any byte, where a kernel of the other format's samples would load
                    // or store them misaligned.
                    FindFormat(first.m_Format).IsPacked() == FindFormat(second.m_Format).IsPacked();
  return same ? oxelSuccess : Fail(code);
}

// ---- The run

namespace {

/// The processor whose Execute runs its stages on the calling thread, the innermost one.
thread_local const koJXImgProc* running_stages = nullptr;

}  // namespace

int koJXImgProc::Execute() {
  processor::WriteTrial::Starts(m_pOutput);
  processor::MakeEnclosingFills();
  if (CheckImages() != oxelSuccess) return RefuseChecked();
  const ThreadMark<koJXImgProc> running(running_stages, *this);
  return RunStages(*this);
}

bool koJXImgProc::ExecuteRunsStages() const { return running_stages == this; }

int koJXImgProc::PrepareData() { return PrepareMask({}); }

int koJXImgProc::PrepareMask(const PlacedImage& dominant) {
  rows_as_on_one_thread_ = false;
  if (!m_pMask) return oxelSuccess;
  const _hmwUID format = FormatOf(m_pMask);
  // A mask on the output's memory is read from a copy, as a row could otherwise take weights that the run has written
  // already, on another thread, in an earlier row or earlier in its own row, where kernels of other widths would take
  // other ones; but not the output masking itself in place, pixel for pixel, by a channel that the run leaves as it
  // was, where each weight is read where it stays and each row reads its own weights before it writes them. From other
  // pixels, a few lines or pixels away, it is read from a copy too, as an input over the output is: the bits of the
  // mode do not say all that a run writes, as the colour samples of YCbCr go together, so that a mode of some of them
  // writes the channel that masks.
  // The view of an alpha plane owns no memory, so the copy is made of the plane that it views, which the copy owns.
  // A plane that cannot be viewed apart (RGB's, whose alpha the mask cannot be taken from) is no want of memory.
  iptr<IWGImage> mask(m_pMask);
  if (IsInAlphaPlane(m_eMaskChannel, format)) {
    if (const int split = koJXSplitYCCAImage(m_pMask, IID_IWGImage, nullptr, IID_IWGImage, mask.Receive()); split < 0) {
      return Fail(split == oxelResultOutOfMemory ? oxelErrOutOfMemory : oxelErrMaskFormatNotSupported);
    }
  }
  const koJXVector2l offset = ViewOffset(m_oMaskBox.offset);
  const bool stays = m_pMask == m_pOutput && MasksItselfInPlace(dominant) && offset == koJXVector2l();
  if (m_pOutput && !stays && kojx::SharesMemory(m_pMask, m_pOutput)) {
    IWGImage* copy = nullptr;
    if (BufferImage(mask, &copy, BoundsOf(mask)) != oxelSuccess) return Fail(oxelErrOutOfMemory);
    mask.Attach(copy);
  }
  viewed_mask_ = mask;
  // A mask by the luma or the mono sample of an output of several channels takes the mode's bits for none of them, so
  // that it stays uncopied where the run writes its sample, and the rows go as on one thread, whose bytes they are at
  // any concurrency.
  if (stays && (unsigned(m_eMaskChannel) & ~unsigned(koJXImageChannelAll)) != 0) {
    const bool in_alpha = IsInAlphaPlane(m_eMaskChannel, format);
    rows_as_on_one_thread_ = HasAny(m_nProcessingMode, in_alpha ? unsigned(koJXModeAlpha) : unsigned(koJXModeColor));
  }

  m_oMaskView.SetImage(viewed_mask_);
  m_oMaskView.m_OffsetX = offset.x;
  m_oMaskView.m_OffsetY = offset.y;
  m_oMaskView.m_ChannelIndex = SampleIndexOf(m_eMaskChannel, format);
  return oxelSuccess;
}

int koJXImgProc::CleanData() {
  rows_as_on_one_thread_ = false;
  m_oMaskView.Init();
  viewed_mask_.Reset();
  return oxelSuccess;
}

int koJXImgProc::FillOutput(const koJXBbox2l& inner, const koJXBbox2l& outer, const koJXColor& color) {
  if (inner == outer) return oxelSuccess;
  return StatusOf(koJXFillImageWithColor(m_pOutput, color, m_nProcessingMode | koJXModeAllChannels, &outer, &inner));
}

int koJXImgProc::FillOutput(const koJXBbox2l& inner, const koJXBbox2l& outer, const koJXImageHelper& source) {
  if (inner == outer) return oxelSuccess;
  const koJXVector2l shift(source.m_OffsetX, source.m_OffsetY);
  return StatusOf(koJXCopyImage(source.m_pImage, m_pOutput, inner.MovedBy(shift), outer.MovedBy(shift), &outer.offset,
                                0, m_nProcessingMode, koJXAutoConcurrency));
}

int koJXImgProc::FillOutput(const koJXBbox2l& inner, const koJXBbox2l& outer, IWGImage* source, int over_color,
                            const koJXVector2l& source_position) {
  if (inner == outer) return oxelSuccess;
  const koJXVector2l shift = source_position - outer.offset;
  return StatusOf(koJXCopyImage(source, m_pOutput, inner.MovedBy(shift), outer.MovedTo(source_position), &outer.offset,
                                over_color, m_nProcessingMode, koJXAutoConcurrency));
}

// ---- Fields

int koJXImgProc::AdjustProcessedRegionBbox(koJXBbox2l& box) const {
  if (HasAll(m_nProcessingMode, koJXModeSkipAllLines)) {
    box.size.y = 0;
  } else if (HasAny(m_nProcessingMode, koJXModeSkipAllLines)) {
    const int first_row_counts = !koJXImageHelper::SkipLine(box.offset.y, m_nProcessingMode);
    box.size.y = int((int64_t{box.size.y} + first_row_counts) >> 1);
  }
  return oxelSuccess;
}

int koJXImgProc::GetInputOffsetYFromAdjustedProcessedRegionOffsetY(int index) const {
  const int64_t first = m_oROI.offset.y;
  if (!HasAny(m_nProcessingMode, koJXModeSkipAllLines)) return Saturate<int>(first + index);
  const bool starts_odd = m_oOutputOffset.y % 2 != 0;
  const bool first_is_skipped = starts_odd == HasAny(m_nProcessingMode, koJXModeSkipOddLines);
  return Saturate<int>(first + first_is_skipped + 2 * int64_t{index});
}

// ---- Planning

koJXVector2l koJXImgProc::ViewOffset(const koJXVector2l& position) const {
  return m_oROI.offset - position - m_oOutputOffset;
}

RegionPlan koJXImgProc::PlanRegions(const PlacedImage& dominant, std::span<const PlacedImage> others) const {
  const koJXBbox2l source = dominant.Bounds() & m_oROI;
  koJXBbox2l processed = source & m_oMaskBox;
  for (const PlacedImage& other : others) processed = processed & other.Bounds();

  const auto in_output = [&](const koJXBbox2l& box) {
    return box.IsEmpty() ? koJXBbox2l() : box.MovedTo(box.offset - m_oROI.offset + m_oOutputOffset);
  };
  return {.output = OutputRegion(), .source = in_output(source), .processed = in_output(processed)};
}

bool koJXImgProc::NeedsBuffer(const PlacedImage& input) const {
  // Another image over the output's memory is read from a copy, as the output itself is where rows could be read
  // after they are written.
  if (input.image != m_pOutput) return input.image && m_pOutput && kojx::SharesMemory(input.image, m_pOutput);
  const koJXBbox2l written = OutputRegion().MovedBy(input.position);
  // In place, each row reads its own pixels, and their neighbours in the row, before it writes them.
  if (written == m_oROI) return false;
  return !(written & m_oROI).IsEmpty() ||
         !(written & Widened(m_oROI, kojx::processor::ColumnsReadBeside::Of(*this), input.Bounds())).IsEmpty();
}

int koJXImgProc::ViewInput(const PlacedImage& input, const koJXBbox2l& needed, koJXImageHelper& view,
                           iptr<IWGImage>& buffer) {
  IWGImage* image = input.image;
  koJXVector2l offset = ViewOffset(input.position);
  if (!needed.IsEmpty() && NeedsBuffer(input)) {
    // With the columns that the rows read beside it, which the copy must hold as they were too, whether the output
    // lies over the region or beside it.
    koJXBbox2l copied = needed.MovedBy(offset);
    if (const int beside = kojx::processor::ColumnsReadBeside::Of(*this); beside > 0) {
      copied = Widened(copied, beside, BoundsOf(input.image));
    }
    if (BufferRegion(input.image, &image, copied, m_pOutput, copied.MovedBy(-offset)) != oxelSuccess) {
      return Fail(oxelErrOutOfMemory);
    }
    buffer.Attach(image);
    offset = offset - copied.offset;
  }
  view.SetImage(image);
  view.m_OffsetX = offset.x;
  view.m_OffsetY = offset.y;
  return oxelSuccess;
}

int koJXImgProc::BufferImage(IWGImage* source, IWGImage** out, const koJXBbox2l& region) {
  return BufferRegion(source, out, region, nullptr, {});
}

// ---- Images with a separate alpha plane

int koJXImgProc::RunColorAndAlpha(const SplitImages& split, const PlacedImage& dominant,
                                  const std::function<int()>& color_part, const std::function<int()>& alpha_part) {
  if (!split.IsComplete()) return Fail(oxelErrOutOfMemory);

  const auto color_or_copy = [&] {
    return HasAny(m_nProcessingMode, koJXModeColor) ? color_part()
                                                    : CopyPart({split.ColorOf(dominant.image), dominant.position},
                                                               split.ColorOf(m_pOutput), m_oDefaultColor);
  };
  const auto alpha_or_copy = [&] {
    return HasAny(m_nProcessingMode, koJXModeAlpha)
               ? alpha_part()
               : CopyPart({split.AlphaOf(dominant.image), dominant.position}, split.AlphaOf(m_pOutput),
                          koJXColor(m_oDefaultColor.m_dfAlpha, 0, 0));
  };
  // The alpha part, or the copy of the alpha plane that stands for it without the alpha bit, runs once the colour is
  // written, and where it refuses it is tried before, as far as its first write, to refuse the call with its code
  // before anything is written; unless the colour part refuses first, as it does when the parts run, before it writes
  // the output, whatever buffers of its own it writes. A run that an interrupt already stops is left to stop after its
  // colour part.
  // A call that either part refuses before anything is written records the code that Verify gives it, as one that the
  // checks refuse: the parts check only what they run.
  const auto refused = [this](int result) {
    return GetLastError().GetErrorCode() == oxelErrOutOfMemory ? result : RefuseWithCodeOfVerify(result);
  };
  const bool interrupted = m_pnInterrupt && *m_pnInterrupt != 0;
  bool color_refuses_first = false;
  if (!interrupted) {
    const oxelError before = GetLastError();
    if (RefusesBeforeWriting(std::cref(alpha_or_copy), false)) {
      const oxelError refusal = GetLastError();
      if (!RefusesBeforeWriting(std::cref(color_or_copy), true)) {
        SetLastError(refusal);
        return refused(oxelFailure);
      }
      color_refuses_first = true;
    }
    SetLastError(before);
  }

  const int color_result = color_or_copy();
  if (color_refuses_first && color_result != oxelSuccess) return refused(color_result);
  if (IsInterrupted()) return color_result;
  // A colour part that was not tried may have refused before it wrote: tried now as far as its first write, a part
  // that refuses there refused so in its run, and the call records the code that Verify gives it.
  if (color_result != oxelSuccess) return RefusedBeforeWriting(color_or_copy) ? refused(color_result) : color_result;

  return alpha_or_copy();
}

bool koJXImgProc::RefusedBeforeWriting(const std::function<int()>& part) {
  if (GetLastError().GetErrorCode() == oxelErrOutOfMemory || processor::WriteTrial::Active()) return false;
  const oxelError refusal = GetLastError();
  const bool before_writing = RefusesBeforeWriting(part, true);
  SetLastError(refusal);
  return before_writing;
}

bool koJXImgProc::RefusesBeforeWriting(const std::function<int()>& part, bool through_passes) {
  // The trial polls no interrupt: a host's function is asked only by the run.
  struct Uninterrupted {
    koJXImgProc& processor;
    int (*function)() = std::exchange(processor.m_pfnInterrupt, nullptr);
    volatile int* flag = std::exchange(processor.m_pnInterrupt, nullptr);
    ~Uninterrupted() {
      processor.m_pfnInterrupt = function;
      processor.m_pnInterrupt = flag;
    }
  } uninterrupted{*this};
  const processor::WriteTrial trial(
      m_pOutput, through_passes ? processor::WriteTrial::Until::kRunsOutput : processor::WriteTrial::Until::kAnyOutput);
  return part() != oxelSuccess && !trial.ReachedWrite();
}

// A copy is the same with any mask and any channel bits, so neither is passed on.
int koJXImgProc::CopyPart(const PlacedImage& input, IWGImage* output, const koJXColor& default_color) {
  koJXCopyImg copy;
  copy.SetInputImg(input.image);
  copy.SetOutputImg(output);
  copy.SetROI(m_oROI.MovedTo(m_oROI.offset - input.position));
  copy.SetOutputOffset(m_oOutputOffset);
  copy.SetProcessingMode(m_nProcessingMode);
  processor::HandOnThreads(*this, copy);
  copy.SetDefaultColor(default_color);
  return copy.Execute() == oxelSuccess ? oxelSuccess : Fail(copy.GetLastError().GetErrorCode());
}

int koJXImgProc::ExecuteInto(IWGImage* output) {
  IWGImage* const whole = m_pOutput;
  SetOutputImg(output);
  const ThreadMark<koJXImgProc> part(running_part, *this);
  const int result = Execute();
  SetOutputImg(whole);
  return result;
}

int koJXImgProc::ExecuteIntoAlpha(IWGImage* output) {
  const koJXColor whole = std::exchange(m_oDefaultColor, processor::AlphaPlaneColor(m_oDefaultColor));
  const int result = ExecuteInto(output);
  m_oDefaultColor = whole;
  return result;
}
