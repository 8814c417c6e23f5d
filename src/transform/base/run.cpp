// A run of a transform: its preparation, its two drivers, and its end.
#include <algorithm>
#include <utility>

#include "jx/color/color_in_format.h"
#include "jx/format/format_predicates.h"
#include "jx/format/format_queries.h"
#include "jx/format/format_uids.h"
#include "jx/image/image_tools.h"
#include "jx/processor/row_runner.h"
#include "jx/processor/run_plan.h"
#include "jx/transform/transform_base.h"
#include "transform/one_pass/line_kernel.h"
#include "transform/one_pass/run_memo.h"
#include "transform/report.h"

using namespace kojx;
using namespace kojx::transform;

namespace {

// The whole mask has to match, because a mode that skips only even or only odd lines still renders
// the others.
bool HasNothingToRender(const koJXBbox2l& region, unsigned mode) {
  return region.IsEmpty() || (mode & koJXModeSkipAllLines) == koJXModeSkipAllLines;
}

/// The row order, which is all that tells these two formats apart, means nothing to a transform.
const _hmwUID& RenderedAs(const _hmwUID& format) { return format == OXELUID_DIB_RAW_32 ? OXELUID_BGRA_RAW_32 : format; }

/// R, G, B, A in the order of `format`, or Y, Cb, Cr, A.
void StoreComponents(const koJXColor& color, const koJXImageHelper& image, unsigned char* components) {
  oxelGetColorAsType(color, image.m_Format, components);
  const int sample = image.m_HelperChannelSize;
  // The first and third samples trade places while the second and fourth stay. With 2-byte
  // samples, bytes 0-1 are exchanged with bytes 4-5.
  if (oxelIsFormatBGR(image.m_Format)) std::swap_ranges(components, components + sample, components + 2 * sample);
}

int RenderLines(koJXTransformBase& transform, const koJXImageHelper& output, const koJXBbox2l& region,
                const koJXVector2l& offset, const RunSettings& settings, int* error) {
  // One memo serves the whole run. Every band makes it current again, because the pointer to it is
  // kept per thread.
  RunMemo memo(transform);
  const RunStatus status = WalkBands(settings, region, [&](const koJXBbox2l& band) {
    const CurrentRunMemo current(memo);
    for (koJXVector2l first = band.offset; first.y < band.EndY(); ++first.y) {
      // The skip test takes the row in the output image, before the offset is added. The
      // transform, in contrast, gets the position with the offset.
      if (!koJXImageHelper::SkipLine(first.y, settings.mode)) {
        transform.TransformLine(first + offset, band.size.x, output.GetPixelPtr(first.x, first.y));
      }
      // Asked after every row, skipped ones too. The return leaves only this band's callback, with
      // its remaining rows unwritten.
      if (transform.OnMustInterrupt()) return;
    }
  });
  return Report(status.error, error);
}

// Null on a thread that is not inside a band. Each thread has its own pointer, so bands can run
// side by side without a lock.
thread_local RunMemo* current_run_memo = nullptr;

}  // namespace

namespace kojx::transform {

// A memo that belongs to another transform is not handed out, so a transform used inside another's
// band gets null instead of foreign data.
RunMemo* RunMemoOf(const koJXTransformBase& transform) {
  return current_run_memo && &current_run_memo->Transform() == &transform ? current_run_memo : nullptr;
}

// The memo that was current before is kept and put back by the destructor. Nested scopes must
// therefore end in reverse order, on the thread that opened them.
CurrentRunMemo::CurrentRunMemo(RunMemo& memo) : outer_(std::exchange(current_run_memo, &memo)) {}

CurrentRunMemo::~CurrentRunMemo() { current_run_memo = outer_; }

}  // namespace kojx::transform

int koJXTransformBase::OnPrepareData(IWGImage* input, const koJXVector2l& input_offset, const koJXBbox2l& output_region,
                                     const koJXColor& default_color, int two_inputs, int do_filtering, int clamp_alpha,
                                     IWGImage* output, int (*interrupt)(), volatile int* interrupt_flag,
                                     koJXBbox2l& covered_region, int* error) {
  // What Verify refuses and a run of two inputs cannot do.
  if (two_inputs && (!HasTwoPassForm(m_eInterpolationType) || !(m_dFilteringLevel >= 0))) {
    return Report(oxelErrInvalidInterpolation, error);
  }
  // This has to come before MapRegions, which maps the output region through the coefficients.
  if (const int result = SetUpCoefficients(); result != oxelSuccess) {
    *error = oxelErrInvalidTransform;
    return result;
  }
  if (!HasValidCrops()) return Report(oxelErrCropTooLarge, error);
  MapRegions(input, input_offset, output_region, covered_region);
  // Held in the input's format for now; BeginRendering later replaces it with the color in the
  // output's format.
  oxelGetColorInFormat(default_color, FormatOf(input), m_aDefaultPixel);

  // m_oInputRegion includes the input offset, but the image's own pixels do not. A region that
  // starts at (12, 7) with offset (10, 5) starts at (2, 2) in the image.
  koJXBbox2l needed = m_oInputRegion.MovedTo(m_oInputRegion.offset - input_offset);
  IWGImage* prepared = nullptr;
  const int result = PreprocessImage(input, m_bImgBPremultiplied, default_color, two_inputs, do_filtering, clamp_alpha,
                                     needed, &prepared, &m_oOpaqueBox, error);
  // Attached before the result is checked, so that an image handed back by a failed call is still
  // owned and gets released.
  m_pInputImage.Attach(prepared);
  if (result != oxelSuccess) return result;

  // An input that is the output, or another image over its memory, is read from a clone.
  const bool in_place = !covered_region.IsEmpty() && m_pInputImage && output &&
                        (m_pInputImage == output || kojx::SharesMemory(m_pInputImage.Get(), output));
  // Without the clone, rows already written would be read again as input for later rows.
  if (in_place && koJXCloneImage(input, IID_IWGImage, m_pInputImage.Receive()) != oxelResultOk) {
    return Report(oxelErrOutOfMemory, error);
  }

  // Comes last because the mipmaps must be built from the image that will really be read, after
  // any cloning.
  if (m_eInterpolationType == koJXInterpolationBilinearPrefiltered) {
    return BuildMipmaps(m_pInputImage, m_oInputRegion, default_color, interrupt, interrupt_flag, error);
  }
  if (m_eInterpolationType == koJXInterpolationTwoPassCatmullRom) return BuildPolyphaseFilters(error);
  return oxelSuccess;
}

void koJXTransformBase::MapRegions(IWGImage* input, const koJXVector2l& input_offset, const koJXBbox2l& output_region,
                                   koJXBbox2l& covered_region) {
  m_oInputBox = CroppedBox(BoundsOf(input).size).MovedBy(input_offset);
  // The level count must be known before the regions are chosen, since the reach of the
  // prefiltered filter depends on it.
  if (m_eInterpolationType == koJXInterpolationBilinearPrefiltered) SetMipMappingMaxLevels(m_oInputBox, output_region);
  // If the crop leaves nothing, all three boxes are emptied. The drivers then return oxelFailure
  // for any region that has lines to render.
  if (m_oInputBox.IsEmpty()) {
    m_oInputBox = m_oInputRegion = covered_region = {};
  } else {
    ChooseRegions(output_region, FormatOf(input), covered_region);
  }
}

void koJXTransformBase::ChooseRegions(const koJXBbox2l& output_region, const _hmwUID& format,
                                      koJXBbox2l& covered_region) {
  // The needed input goes straight into m_oInputRegion, which OnPrepareData, the mipmaps and both
  // drivers read afterwards.
  GetTransformedRegion(m_oInputBox, output_region, format, covered_region, m_oInputRegion);
}

int koJXTransformBase::OnCleanData(int* error) {
  m_pMipmapLevels.reset();
  m_pMipmapScales.reset();
  mipmap_images_.reset();
  // Back to zero along with the levels, so that the filter reach of a later run does not start
  // from this run's count.
  m_nNumMipmapLevels = 0;
  // The view is cleared before the image it looks into is released.
  m_oInputView.Init();
  m_pInputImage.Reset();
  return Report(oxelErrNone, error);
}

int koJXTransformBase::BeginRendering(const koJXImageHelper& output, const koJXColor& default_color, bool two_inputs,
                                      int* error) {
  // On failure the error is already reported, so the drivers only pass on oxelFailure.
  if (!RendersFormat(RenderedAs(output.m_Format), two_inputs)) return Report(oxelErrFormatNotSupported, error);
  m_oInputView.SetImage(m_pInputImage);
  oxelGetColorInFormat(default_color, output.m_Format, m_aDefaultPixel);
  // With two inputs, what lies outside the image must let the background through, so transparent
  // black replaces the default color here.
  StoreComponents(two_inputs ? koJXColor(0, 0, 0, 0) : default_color, output, m_aDefaultColorComponents);
  // A format without alpha counts as premultiplied, as there is no alpha left to divide by. Two
  // inputs always give premultiplied output.
  m_bOutputImgPremultiplied =
      two_inputs || !oxelIsFormatWithAlpha(output.m_Format) || m_bCreatePremultipliedOutput || m_bImgBPremultiplied;
  return oxelSuccess;
}

int koJXTransformBase::DoMonadicTransformEffect(const koJXColor& default_color, IWGImage* output,
                                                const koJXBbox2l& region, const koJXVector2l& offset, unsigned mode,
                                                unsigned concurrency, int group, int* error) {
  *error = oxelErrNone;
  // Tested first, so that an empty region or a mode that skips all lines succeeds even when the
  // input region is empty.
  if (HasNothingToRender(region, mode)) return oxelSuccess;
  // This fails with the error left at oxelErrNone, so callers must look at the return value too.
  if (m_oInputRegion.IsEmpty()) return oxelFailure;
  const koJXImageHelper output_view(output);
  if (BeginRendering(output_view, default_color, false, error) != oxelSuccess) return oxelFailure;

  // Asking as if for two inputs limits the answer to the formats on the two-pass list, even though
  // there is only one input here.
  const bool suits_two_passes = RendersFormat(RenderedAs(output_view.m_Format), true);
  // Nearest neighbor has both forms. It takes two passes if the format and the resampler allow it,
  // and otherwise falls through to the lines below.
  if (suits_two_passes && HasTwoPassForm(m_eInterpolationType) && HasTwoPassResampler()) {
    // An empty view stands in for the background. The skip bits are inverted into flags for
    // rendering even and odd lines: a mode that skips even lines passes false, then true.
    return TransformImageTwoPass({}, 0, m_oInputView, {}, output_view, region, offset, !(mode & koJXModeSkipEvenLines),
                                 !(mode & koJXModeSkipOddLines), concurrency, group, error);
  }

  // Reached, for example, by a two-pass-only type whose format or resampler did not suit the
  // branch above.
  if (!HasOnePassForm(m_eInterpolationType)) return Report(oxelErrInvalidInterpolation, error);
  // The lines write the kind of pixel that they read.
  if (LinePixelOf(m_oInputView.m_Format) == LinePixel::kNone || m_oInputView.m_PixelStep != output_view.m_PixelStep) {
    return Report(oxelErrFormatNotSupported, error);
  }
  return RenderLines(*this, output_view, region, offset, {mode, concurrency, group}, error);
}

int koJXTransformBase::DoDyadicTransformEffect(IWGImage* background, int background_is_dominant,
                                               const koJXVector2l& input_offset, const koJXColor& default_color,
                                               IWGImage* output, const koJXBbox2l& region, const koJXVector2l& offset,
                                               unsigned mode, unsigned concurrency, int group, int* error) {
  *error = oxelErrNone;
  if (HasNothingToRender(region, mode)) return oxelSuccess;
  // There is no one-pass path for two inputs, so a type such as bilinear is refused here.
  if (!HasTwoPassForm(m_eInterpolationType)) return Report(oxelErrInvalidInterpolation, error);
  if (m_oInputRegion.IsEmpty()) return oxelFailure;
  const koJXImageHelper output_view(output);
  if (BeginRendering(output_view, default_color, true, error) != oxelSuccess) return oxelFailure;

  // Unlike the run with one input, this passes on the input offset, which places the input
  // relative to the background.
  return TransformImageTwoPass(koJXImageHelper(background), background_is_dominant, m_oInputView, input_offset,
                               output_view, region, offset, !(mode & koJXModeSkipEvenLines),
                               !(mode & koJXModeSkipOddLines), concurrency, group, error);
}
