/*
 * Carries the checks, region arithmetic and run stages shared by the converters that join or split
 * an alpha plane. A derived class supplies CheckImages and DoEffect. Execute repeats the checks
 * needed to run at all, then PrepareData stores the region in output coordinates and ProcessData
 * hands over to DoEffect.
 */
#include "jx/convert/ycca_plane_processor.h"

#include "convert/ycc/v210_words.h"
#include "jx/image/image_tools.h"
#include "jx/image/roi_check.h"
#include "jx/processor/row_runner.h"
#include "jx/processor/run_plan.h"
#include "processor/held_fills.h"
#include "processor/refusal.h"

namespace kojx {
namespace {

// Marks a region of interest whose size was never set; BorrowOutput replaces it with the size of
// an output.
constexpr int kUnsetSize = -1;

}  // namespace

void YccaPlaneProcessor::Init() {
  m_nProcessingMode = koJXModeAllChannels;
  inputs_ = outputs_ = {};
  processed_region_ = {};
  default_color_ = koJXColor(0, 0, 0, 0);
  roi_ = {0, 0, kUnsetSize, kUnsetSize};
  output_offset_ = {};
}

IWGImage* YccaPlaneProcessor::BorrowImage(IHMWUnknown* object) { return Query<IWGImage>(object).Get(); }

// The first output given while the size is unset fixes the region's size; a later output does not
// change it.
IWGImage* YccaPlaneProcessor::BorrowOutput(IHMWUnknown* object) {
  IWGImage* const image = BorrowImage(object);
  if (image && roi_.size.x == kUnsetSize) roi_.size = BoundsOf(image).size;
  return image;
}

// Rows are written while the input is read, so an input that shares memory with an output is
// cloned first. `copy` owns the clone and must outlive the use of the returned pointer. Null means
// no input or a failed clone.
IWGImage* YccaPlaneProcessor::ApartFromOutputs(IWGImage* input, iptr<IWGImage>& copy) const {
  if (!input) return nullptr;
  const auto shares = [input](IWGImage* output) { return output && SharesMemory(input, output); };
  if (!shares(outputs_.a) && !shares(outputs_.b)) return input;
  return koJXCloneImage(input, IID_IWGImage, copy.Receive()) == oxelResultOk ? copy.Get() : nullptr;
}

koJXBbox2l YccaPlaneProcessor::ClippedRoi() const { return roi_ & BoundsOf(inputs_.First()); }

// With the region at column 10 and an output offset of 4, a box at column 12 goes to 12 - 10 + 4 =
// 6.
koJXBbox2l YccaPlaneProcessor::InOutput(const koJXBbox2l& box) const {
  return box.MovedTo(box.offset - roi_.offset + output_offset_);
}

int YccaPlaneProcessor::CheckRegion() const {
  const koJXBbox2l read = ClippedRoi();
  // An empty region passes, since ProcessData then does nothing.
  if (read.IsEmpty()) return oxelErrNone;
  const koJXBbox2l written = InOutput(read);

  const auto covers = [](const Side& side, const koJXBbox2l& box) {
    return (!side.a || BoundsOf(side.a).Contains(box)) && (!side.b || BoundsOf(side.b).Contains(box));
  };
  if (!covers(inputs_, read) || !covers(outputs_, written)) return oxelErrRegionOutsideOutput;

  // All images have one kind of sample.
  const FormatInfo& format = FindFormat(FormatOf(inputs_.First()));
  const bool cuts_group =
      convert::IsInsideV210Group(format, read.offset.x) || convert::IsInsideV210Group(format, written.offset.x);
  // Columns must agree in parity, or Cb would land in the place of Cr: reading from 3 and writing
  // to 5 is fine, writing to 4 is not.
  return cuts_group || read.offset.x % 2 != written.offset.x % 2 ? oxelErrInvalidYCCRegion : oxelErrNone;
}

int YccaPlaneProcessor::Verify() {
  // The images come first, because the later checks use their bounds and formats.
  if (const int code = CheckImages(Strictness::kDocumented)) return Fail(code);
  IWGImage* const input = inputs_.First();
  if (const int code = koJXVerifyROIAndMask(/*partial_split_field=*/1, &input, nullptr, 1, outputs_.First(), nullptr,
                                            roi_, roi_, output_offset_, 0, 0, 0)) {
    return Fail(code);
  }
  if (!HasAll(m_nProcessingMode, koJXModeColor)) return Fail(oxelWarnPartialChannelMask);
  return FailIf(CheckRegion());
}

int YccaPlaneProcessor::Execute() {
  kojx::processor::MakeEnclosingFills();
  // Images or a region that Execute cannot run are ones that Verify refuses too, where it may find another cause
  // first: the mode, say, before the region.
  int code = CheckImages(Strictness::kSafe);
  // CheckRegion relies on images that CheckImages has accepted, so it is skipped after a failure.
  if (code == oxelErrNone) code = CheckRegion();
  if (code != oxelErrNone) return processor::RefuseAsVerifyDoes(*this, Fail(code));
  return RunStages(*this, Interruptible::kNo);
}

int YccaPlaneProcessor::PrepareData() {
  processed_region_ = InOutput(ClippedRoi());
  return oxelSuccess;
}

// DoEffect can therefore count on a region that is not empty.
int YccaPlaneProcessor::ProcessData() { return processed_region_.IsEmpty() ? oxelSuccess : DoEffect(); }

int YccaPlaneProcessor::CleanData() { return oxelSuccess; }

}  // namespace kojx
