/*
 * Stores the settings of a correlation run, checks them and cuts the pixels it reads into work
 * images. Verify and Execute share the same checking helpers, which hand back an error code for
 * their caller to record through Fail. Execute then has PrepareData8 clip the search rectangle and
 * cut both images before Correlate8 runs on the result. Rectangles are held in host coordinates,
 * so an image's origin is subtracted wherever a pixel position is needed, and masked_height counts
 * the rows that field masking keeps. The target's work image is reused until the target or its
 * masking changes, while the search area is cut again on each run.
 */
#include <cmath>
#include <utility>

#include "analysis/gray_cut_out.h"
#include "jx/analysis/correlate.h"
#include "jx/base/geometry.h"
#include "jx/base/memory.h"
#include "jx/format/format.h"
#include "jx/processor/run_plan.h"
#include "processor/refusal.h"
#include "processor/stage_settings.h"

namespace {

bool IsTargetFormat(const _hmwUID& format) { return format == OXELUID_RGBA_RAW_32 || format == OXELUID_MONO_RAW_8; }

// The two wider formats pass here, but CheckMemoryGuards then asks for the target's own format, so
// they end as oxelErrFormatsDiffer and not as oxelErrFormatRefused.
bool IsSearchFormat(const _hmwUID& format) {
  return IsTargetFormat(format) || format == OXELUID_RGBA_RAW_64 || format == OXELUID_MONO_RAW_16;
}

// A null image gives OXELUID_NULL, so IsMonoTarget is simply false while no target is set.
_hmwUID FormatOf(IWGImage* image) {
  _hmwUID format = OXELUID_NULL;
  if (image) image->GetFormat(&format);
  return format;
}

// The image must not be null. The pointer starts as null so that a GetPixelArray that writes
// nothing counts as having no pixels.
bool HasPixels(IWGImage* image) {
  void* pixels = nullptr;
  image->GetPixelArray(&pixels);
  return pixels != nullptr;
}

// 0 keeps all rows, 0x200 the even and 0x100 the odd ones, counted from the image's first row, as
// CopyRegionWithFieldMasking reads them.
bool IsFieldMasking(unsigned masking) { return masking == 0 || masking == 0x100 || masking == 0x200; }

/// Whether min to max is a range: NaN is not.
bool IsOrdered(const double* range) { return range[0] <= range[1]; }

/// Whether `value` lies strictly within `tolerance` of `centre`.
bool IsNear(double value, double centre) { return value > centre - 1e-7 && value < centre + 1e-7; }

}  // namespace

koJXCorrelateImg::koJXCorrelateImg() { Init(); }

koJXCorrelateImg::~koJXCorrelateImg() { Trash(); }

void koJXCorrelateImg::Init() {
  koJXProcessor::Init();
  Trash();
  m_nTargetOriginX = m_nTargetOriginY = m_nSearchOriginX = m_nSearchOriginY = 0;
  m_bAlphaMasking = 0;
  m_eColourSpace = koJXTrackingColourSpaceLuminance;
  m_bTargetChanged = 0;
  m_dFastApproximation = 0;
  m_dSubpixelPrecision = 0.25;
  m_dAspectRatio = 1;
  m_bLockX = m_bLockY = 0;
  // GetBestMatch gives this position and kNoMatch until a run stores a result.
  m_dBestMatchX = m_dBestMatchY = -1;
  m_dBestCoefficient = kNoMatch;
  m_dReferenceX = m_dReferenceY = 0;
  m_oTargetRect = {};
  m_nTargetFieldMasking = 0;
  m_oSearchRect = {};
  m_nSearchFieldMasking = 0;
  // Each range starts as the one point that changes nothing: angle 0, scale 1, skew 0, gain 1,
  // offset 0. HasTransformRanges is therefore false until a host sets something else.
  SetAngleRange(0, 0);
  SetScaleRange(0, 1, 1, 1, 1);
  SetSkewRange(0, 0);
  SetGainRange(1, 1);
  SetOffsetRange(0, 0);
  m_nMaxErrorThreshold = 1000;
  // Placeholders for four-channel pixels; PrepareData8 sets both again from the target's format.
  m_nPixelSize = 4;
  m_nAlphaOffset = 3;
  SetProcessingMode(koJXModeAllChannels);
}

// With its work image gone the target is cut again on the next run, whatever m_bTargetChanged
// says.
void koJXCorrelateImg::Trash() {
  m_pTarget.Reset();
  m_pSearch.Reset();
  m_pTargetWork.Reset();
  m_pSearchWork.Reset();
}

// Without `separate` the y arguments are ignored and y takes the x range: (0, 0.8, 1.2, 1, 1)
// stores 0.8 to 1.2 for both axes. The checks below can then skip y unless it is separate.
void koJXCorrelateImg::SetScaleRange(int separate, double x_min, double x_max, double y_min, double y_max) {
  m_bSeparateScaleY = separate;
  m_dScaleXRange[0] = x_min, m_dScaleXRange[1] = x_max;
  m_dScaleYRange[0] = separate ? y_min : x_min;
  m_dScaleYRange[1] = separate ? y_max : x_max;
}

int koJXCorrelateImg::SetTarget(IHMWUnknown* image, int origin_x, int origin_y, int alpha_masking, int x, int y,
                                int width, int height, double reference_x, double reference_y) {
  iptr<IWGImage> target;
  target.Set(image);
  // Returns before any member is written, so an earlier target stays in force.
  if (!target) return Fail(oxelErrNoInputImageA);
  m_pTarget = target;
  m_nTargetOriginX = origin_x, m_nTargetOriginY = origin_y;
  m_bAlphaMasking = alpha_masking;
  m_oTargetRect.x = x, m_oTargetRect.y = y, m_oTargetRect.width = width, m_oTargetRect.height = height;
  // The reference point is kept relative to the target rectangle, whose top left pixel is the work
  // image's (0, 0): with x = 100, a reference of 130 is stored as 30.
  m_dReferenceX = reference_x - x;
  m_dReferenceY = reference_y - y;

  int image_width = 0, image_height = 0;
  m_pTarget->GetRes(&image_width, &image_height);
  const koJXBbox2l rect(x, y, width, height);
  // The intersection equals the rectangle only when the rectangle lies wholly inside the image.
  // Columns 80 to 129 of an image 100 wide shrink to 80 to 99, which differs, so the target is
  // refused and not clipped as a search area is.
  if ((rect & koJXBbox2l(origin_x, origin_y, image_width, image_height)) != rect) {
    // Dropping the image makes a later run stop at oxelErrNoInputImageA, so the rectangle stored
    // above is not used to read outside it.
    m_pTarget.Reset();
    return Fail(oxelErrTargetOutsideImage);
  }
  // Which rows a field holds depends on the row within the image, hence the origin is taken off;
  // the difference is taken in 64 bits because that of two ints can overflow.
  m_oTargetRect.masked_height = GetFieldMaskedRes(int64_t{y} - origin_y, height, m_nTargetFieldMasking);
  // MakeWorkImage reuses an image of the same size and format, so this flag is what gets new
  // pixels into it.
  m_bTargetChanged = 1;
  return oxelSuccess;
}

int koJXCorrelateImg::SetTargetFieldMasking(unsigned masking) {
  // An unchanged mask leaves the flag alone, which spares the next run a new cut and luminance
  // conversion.
  if (masking == m_nTargetFieldMasking) return oxelSuccess;
  m_nTargetFieldMasking = masking;
  m_oTargetRect.masked_height =
      GetFieldMaskedRes(int64_t{m_oTargetRect.y} - m_nTargetOriginY, m_oTargetRect.height, m_nTargetFieldMasking);
  m_bTargetChanged = 1;
  return oxelSuccess;
}

// The rectangle is not compared with the image here; PrepareData8 clips it when a run starts.
int koJXCorrelateImg::SetSearchArea(IHMWUnknown* image, int origin_x, int origin_y, int x, int y, int width,
                                    int height) {
  iptr<IWGImage> search;
  search.Set(image);
  if (!search) return Fail(oxelErrNoInputImageB);
  m_pSearch = search;
  m_nSearchOriginX = origin_x, m_nSearchOriginY = origin_y;
  m_oSearchRect.x = x, m_oSearchRect.y = y, m_oSearchRect.width = width, m_oSearchRect.height = height;
  m_oSearchRect.masked_height = GetFieldMaskedRes(int64_t{y} - origin_y, height, m_nSearchFieldMasking);
  return oxelSuccess;
}

int koJXCorrelateImg::SetSearchFieldMasking(unsigned masking) {
  m_nSearchFieldMasking = masking;
  m_oSearchRect.masked_height =
      GetFieldMaskedRes(int64_t{m_oSearchRect.y} - m_nSearchOriginY, m_oSearchRect.height, m_nSearchFieldMasking);
  return oxelSuccess;
}

// Locks add up: a call for X and then one for Y hold both axes. Init clears them.
int koJXCorrelateImg::SetLocking(koJXCorrelationLock lock) {
  if (lock == koJXCorrelationLockX) {
    m_bLockX = 1;
  } else if (lock == koJXCorrelationLockY) {
    m_bLockY = 1;
  } else {
    return Fail(oxelErrInvalidLock);
  }
  return oxelSuccess;
}

void koJXCorrelateImg::GetBestMatch(double* x, double* y, double* coefficient) const {
  if (x) *x = m_dBestMatchX;
  if (y) *y = m_dBestMatchY;
  if (coefficient) *coefficient = m_dBestCoefficient;
}

// `weights` must have room for four values, in the order red, green, blue, alpha; alpha stays 0.
void koJXCorrelateImg::GetChannelWeights(double* weights) const {
  weights[0] = weights[1] = weights[2] = weights[3] = 0;
  switch (m_eColourSpace) {
    case koJXTrackingColourSpaceRGB:
      weights[0] = 0.299, weights[1] = 0.587, weights[2] = 0.114;
      break;
    case koJXTrackingColourSpaceGreen:
      weights[1] = 1;
      break;
    case koJXTrackingColourSpaceBlue:
      weights[2] = 1;
      break;
    default:
      // Luminance and red both read channel 0 alone. For luminance, ToLuminance has run on the
      // work images first.
      weights[0] = 1;
      break;
  }
}

bool koJXCorrelateImg::IsMonoTarget() { return FormatOf(m_pTarget) == OXELUID_MONO_RAW_8; }

int koJXCorrelateImg::CheckLock(const Rect& search) const {
  if (!m_bLockX && !m_bLockY) return oxelErrNone;
  // Either lock requires the near edges and the sizes to fit on both axes; the far edge is tested
  // below for a locked axis only.
  if (m_oTargetRect.x < search.x || m_oTargetRect.width > search.width || m_oTargetRect.y < search.y ||
      m_oTargetRect.masked_height > search.masked_height) {
    return oxelErrLockOutsideSearchArea;
  }
  const int64_t x = int64_t{m_oTargetRect.x} - search.x;
  const int64_t y = int64_t{m_oTargetRect.y} - search.y;
  // With a search area 100 wide from x = 0, a target 40 wide can start at 60 at most, so one at 70
  // is refused under a lock on X and passes under a lock on Y alone.
  if (m_bLockX && x > int64_t{search.width} - m_oTargetRect.width) return oxelErrLockOutsideSearchArea;
  if (m_bLockY && y > int64_t{search.masked_height} - m_oTargetRect.masked_height) return oxelErrLockOutsideSearchArea;
  return oxelErrNone;
}

/// The checks without which a run would read outside an image.
int koJXCorrelateImg::CheckMemoryGuards() {
  // The null test comes first because the tests after it call through the pointer.
  if (!m_pTarget) return oxelErrNoInputImageA;
  if (!kojx::HasAddressablePixels(m_pTarget)) return oxelErrFormatNotSupported;
  if (!HasPixels(m_pTarget)) return oxelErrInputAHasNoPixels;
  const _hmwUID format = FormatOf(m_pTarget);
  if (!IsTargetFormat(format)) return oxelErrFormatRefused;
  if (!m_pSearch) return oxelErrNoInputImageB;
  if (!kojx::HasAddressablePixels(m_pSearch)) return oxelErrFormatNotSupported;
  if (!HasPixels(m_pSearch)) return oxelErrInputBHasNoPixels;
  const _hmwUID search_format = FormatOf(m_pSearch);
  if (!IsSearchFormat(search_format)) return oxelErrFormatRefused;
  // Equal formats let PrepareData8 make both work images in the target's format and keep a single
  // m_nPixelSize for the two.
  if (search_format != format) return oxelErrFormatsDiffer;
  // Tests the kept rows and not the full height, since masked_height is the height of the work
  // image.
  if (m_oTargetRect.width <= 0 || m_oTargetRect.masked_height <= 0) return oxelErrTargetOutsideImage;
  return oxelErrNone;
}

int koJXCorrelateImg::CheckSearchRanges() const {
  // The comparisons are written so that NaN fails them: NaN >= 0 is false, and its negation
  // refuses the range. A range of one value passes, and so does a scale of 0.
  const bool scale_y_bad = m_bSeparateScaleY && !(IsOrdered(m_dScaleYRange) && m_dScaleYRange[0] >= 0);
  if (!IsOrdered(m_dAngleRange) || !IsOrdered(m_dScaleXRange) || !(m_dScaleXRange[0] >= 0) || scale_y_bad ||
      !IsOrdered(m_dSkewRange) || !IsOrdered(m_dGainRange) || !IsOrdered(m_dOffsetRange) || !(m_dAspectRatio > 0) ||
      !(m_dSubpixelPrecision >= 0)) {
    return oxelErrInvalidSearchRange;
  }
  return oxelErrNone;
}

// The first check that fails decides the code. Execute reports its own refusals through the same
// order, so moving a check changes what hosts see from both.
int koJXCorrelateImg::Verify() {
  if (const int result = koJXProcessor::Verify(); result != oxelSuccess) return result;
  if (const int code = CheckMemoryGuards(); code != oxelErrNone) return Fail(code);
  if ((m_nProcessingMode & koJXModeAllChannels) != koJXModeAllChannels) return Fail(oxelWarnPartialChannelMask);
  if (const int code = CheckLock(m_oSearchRect); code != oxelErrNone) return Fail(code);
  if (!IsFieldMasking(m_nTargetFieldMasking)) return Fail(oxelErrInvalidTargetFieldMask);
  if (!IsFieldMasking(m_nSearchFieldMasking)) return Fail(oxelErrInvalidSearchFieldMask);
  // Both images are masked or neither is. The fields themselves may differ: 0x100 with 0x200
  // passes.
  if ((m_nTargetFieldMasking == 0) != (m_nSearchFieldMasking == 0)) return Fail(oxelErrFieldMasksDiffer);
  if (!(m_dFastApproximation >= 0 && m_dFastApproximation <= 1)) return Fail(oxelErrApproximationOutOfRange);
  if (const int code = CheckSearchRanges(); code != oxelErrNone) return Fail(code);
  // Relies on luminance being the first and blue the last value of the enumeration.
  if (m_eColourSpace < koJXTrackingColourSpaceLuminance || m_eColourSpace > koJXTrackingColourSpaceBlue) {
    return Fail(oxelErrInvalidColorSpace);
  }
  // A mono pixel has one byte, and only luminance and red confine their weights to channel 0.
  if (IsMonoTarget() && m_eColourSpace != koJXTrackingColourSpaceLuminance &&
      m_eColourSpace != koJXTrackingColourSpaceRed) {
    return Fail(oxelErrInvalidColorSpace);
  }
  return oxelSuccess;
}

int koJXCorrelateImg::Execute() {
  // The run is a lambda so that each of its early returns meets the handling of refusals below.
  const auto run = [this] {
    if (const int code = CheckMemoryGuards(); code != oxelErrNone) return Fail(code);
    // Repeated from Verify because green, blue or RGB weights would make the run read channels
    // that a mono pixel lacks.
    if (IsMonoTarget() &&
        (m_eColourSpace == koJXTrackingColourSpaceRGB || m_eColourSpace == koJXTrackingColourSpaceGreen ||
         m_eColourSpace == koJXTrackingColourSpaceBlue)) {
      return Fail(oxelErrInvalidColorSpace);
    }
    if (const int code = CheckLock(m_oSearchRect); code != oxelErrNone) return Fail(code);
    // A range that is not one (a NaN, a minimum above its maximum, a negative scale) or a precision below 0 keeps the
    // transform search going for ever or for minutes; where that search runs, they are refused as Verify refuses
    // them.
    if (RunsTransformSearch()) {
      if (const int code = CheckSearchRanges(); code != oxelErrNone) return Fail(code);
    }
    try {
      // PrepareData8 has to come first: it makes the work images and settles the clipped size of
      // the search area.
      if (const int result = PrepareData8(); result != oxelSuccess) return result;
      return Correlate8();
    } catch (const std::bad_alloc&) {
      return Fail(oxelErrOutOfMemory);
    }
  };
  // A refused call records the code that Verify gives it, but for a want of memory, as Verify finds it before the
  // run: on the search rectangle that the host set, which the run keeps clipped to its image.
  const Rect asked = m_oSearchRect;
  const int result = run();
  if (result == oxelSuccess || GetLastError().GetErrorCode() == oxelErrOutOfMemory) return result;
  // The host's rectangle is in place only while the refusal is looked up. If 200 columns were
  // clipped to 150, the lookup sees 200 and the object holds 150 again afterwards.
  const Rect clipped = std::exchange(m_oSearchRect, asked);
  const int refused = kojx::processor::RefuseAsVerifyDoes(*this, result);
  m_oSearchRect = clipped;
  return refused;
}

// Written as not above 0, so that a NaN approximation still counts as none and the ranges get
// checked.
bool koJXCorrelateImg::RunsTransformSearch() const {
  return HasTransformRanges() && !(m_dFastApproximation > 0) && !m_bAlphaMasking;
}

// Both ends of a range must lie within 1e-7 of the neutral value for it to count as absent: an
// angle of 0 to 0.00000005 does, 0 to 5 does not. NaN is near nothing, so it counts as a range and
// reaches CheckSearchRanges. A y scale that is not separate is a copy of x and needs no test.
bool koJXCorrelateImg::HasTransformRanges() const {
  const bool scale_y = m_bSeparateScaleY && !(IsNear(m_dScaleYRange[0], 1) && IsNear(m_dScaleYRange[1], 1));
  return !IsNear(m_dAngleRange[0], 0) || !IsNear(m_dAngleRange[1], 0) || !IsNear(m_dSkewRange[0], 0) ||
         !IsNear(m_dSkewRange[1], 0) || !IsNear(m_dOffsetRange[0], 0) || !IsNear(m_dOffsetRange[1], 0) ||
         !IsNear(m_dScaleXRange[0], 1) || !IsNear(m_dScaleXRange[1], 1) || !IsNear(m_dGainRange[0], 1) ||
         !IsNear(m_dGainRange[1], 1) || scale_y;
}

// The destination's size decides what is copied: its width in pixels and its height in rows
// already thinned by the mask. `x` and `y` are pixel positions in the source, without any origin.
int koJXCorrelateImg::CopyRegionWithFieldMasking(IWGImage* source, IWGImage* destination, int x, int y,
                                                 unsigned masking) {
  if (!source || !destination) return oxelResultInvalidArgument;
  int width = 0, kept = 0, source_width = 0, source_height = 0;
  destination->GetRes(&width, &kept);
  source->GetRes(&source_width, &source_height);
  // The kept rows are turned back into the source rows they stretch over, as it is those that must
  // fit inside the source.
  const int64_t spanned = GetNonFieldMaskedRes(y, kept, masking);
  if (x < 0 || y < 0 || width <= 0 || kept <= 0 || spanned <= 0 || int64_t{x} + width > source_width ||
      y + spanned > source_height) {
    return oxelResultInvalidArgument;
  }
  unsigned pixel_size = 0, destination_pixel_size = 0;
  source->GetPixelSize(&pixel_size);
  destination->GetPixelSize(&destination_pixel_size);
  const iptr<IWGImage2> from = kojx::Query<IWGImage2>(source);
  const iptr<IWGImage2> to = kojx::Query<IWGImage2>(destination);
  void* source_pixels = nullptr;
  void* destination_pixels = nullptr;
  source->GetPixelArray(&source_pixels);
  destination->GetPixelArray(&destination_pixels);
  if (!from || !to || !source_pixels || !destination_pixels || pixel_size != destination_pixel_size) {
    return oxelResultInvalidArgument;
  }

  const std::ptrdiff_t pitch = from->GetVideoPitch();
  const auto* in =
      static_cast<const uint8_t*>(source_pixels) + std::ptrdiff_t{x} * pixel_size + std::ptrdiff_t{y} * pitch;
  const bool odd = (y & 1) != 0;
  // Moves on by a row when the first one belongs to the other field. From y = 5, mask 0x200 reads
  // rows 6, 8, 10 and mask 0x100 reads 5, 7, 9.
  if ((masking == 0x200 && odd) || (masking == 0x100 && !odd)) in += pitch;
  const std::ptrdiff_t step = masking == 0x100 || masking == 0x200 ? 2 * pitch : pitch;
  auto* out = static_cast<uint8_t*>(destination_pixels);
  const size_t line = size_t(width) * pixel_size;
  // Copies the bytes of the pixels only and steps each side by its own pitch, as the two images
  // may pad their rows differently.
  for (int row = 0; row < kept; ++row, in += step, out += to->GetVideoPitch()) koJXMemCopy(in, out, line, 0);
  return 0;
}

// A reused image still holds the pixels of its last use, so the caller has to overwrite it.
int koJXCorrelateImg::MakeWorkImage(iptr<IWGImage>& work, const _hmwUID& format, int width, int height) {
  if (work) {
    int work_width = 0, work_height = 0;
    work->GetRes(&work_width, &work_height);
    if (work_width == width && work_height == height && FormatOf(work) == format) return oxelSuccess;
    work.Reset();
  }
  return FailIf(kojx::analysis::MakeImage(format, width, height, work));
}

int koJXCorrelateImg::ToLuminance(IWGImage* work) {
  // A mono image already holds luma.
  if (m_eColourSpace != koJXTrackingColourSpaceLuminance || FormatOf(work) == OXELUID_MONO_RAW_8) return oxelSuccess;
  // Converts in place, which touches only the work image and leaves the host's pixels as they
  // were.
  m_oGrayscale.SetInputImg(work);
  m_oGrayscale.SetOutputImg(work);
  kojx::processor::HandOnThreads(*this, m_oGrayscale);
  const int result = m_oGrayscale.Execute();
  // Recorded on this object as well, because Execute reads the error code from here and not from
  // m_oGrayscale.
  if (result != oxelSuccess) return Fail(result);
  return oxelSuccess;
}

int koJXCorrelateImg::PrepareData8() {
  const _hmwUID format = FormatOf(m_pTarget);
  const bool mono = format == OXELUID_MONO_RAW_8;
  m_nPixelSize = mono ? 1 : 4;
  m_nAlphaOffset = mono ? 0 : 3;

  // A missing work image also forces a cut, which covers the calls after Trash and CleanData.
  if (m_bTargetChanged || !m_pTargetWork) {
    m_bTargetChanged = 0;
    if (const int result = MakeWorkImage(m_pTargetWork, format, m_oTargetRect.width, m_oTargetRect.masked_height);
        result != oxelSuccess) {
      return result;
    }
    CopyRegionWithFieldMasking(m_pTarget, m_pTargetWork, m_oTargetRect.x - m_nTargetOriginX,
                               m_oTargetRect.y - m_nTargetOriginY, m_nTargetFieldMasking);
    if (const int result = ToLuminance(m_pTargetWork); result != oxelSuccess) return result;
  }

  int image_width = 0, image_height = 0;
  m_pSearch->GetRes(&image_width, &image_height);
  // Starts from masked_height, which clipping updates, and not from height, which it leaves alone.
  // The kept rows are widened to image rows for the intersection and counted again under the mask
  // afterwards.
  const int spanned =
      GetNonFieldMaskedRes(m_oSearchRect.y - m_nSearchOriginY, m_oSearchRect.masked_height, m_nSearchFieldMasking);
  // An area from x = -10 with a width of 100, on an image at origin 0, becomes x = 0 with a width
  // of 90. The result replaces the stored rectangle.
  const koJXBbox2l clipped = koJXBbox2l(m_oSearchRect.x, m_oSearchRect.y, m_oSearchRect.width, spanned) &
                             koJXBbox2l(m_nSearchOriginX, m_nSearchOriginY, image_width, image_height);
  m_oSearchRect.x = clipped.GetOffsetX();
  m_oSearchRect.y = clipped.GetOffsetY();
  m_oSearchRect.width = clipped.GetSizeX();
  m_oSearchRect.masked_height =
      GetFieldMaskedRes(clipped.GetOffsetY() - m_nSearchOriginY, clipped.GetSizeY(), m_nSearchFieldMasking);
  // Tested after clipping, since an area that was large enough as set may not be once cut to the
  // image. Equal sizes pass and leave a single position for the target.
  if (m_oSearchRect.width < m_oTargetRect.width || m_oSearchRect.masked_height < m_oTargetRect.masked_height) {
    return Fail(oxelErrSearchAreaTooSmall);
  }

  if (const int result = MakeWorkImage(m_pSearchWork, format, m_oSearchRect.width, m_oSearchRect.masked_height);
      result != oxelSuccess) {
    return result;
  }
  CopyRegionWithFieldMasking(m_pSearch, m_pSearchWork, m_oSearchRect.x - m_nSearchOriginX,
                             m_oSearchRect.y - m_nSearchOriginY, m_nSearchFieldMasking);
  return ToLuminance(m_pSearchWork);
}

// Releases the work images alone. Inputs and settings stay, so the next Execute builds both again.
int koJXCorrelateImg::CleanData() {
  m_pTargetWork.Reset();
  m_pSearchWork.Reset();
  return oxelSuccess;
}
