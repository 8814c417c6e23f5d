/*
 * Runs one image effect per call on behalf of a host. Each function gathers its images, region,
 * mode and mask in a OneCall and hands it to RunOnce with a way to build the effect and a lambda
 * that configures it. RunOnce checks the required images, builds the effect, calls the lambda,
 * then sets the region, offset and mode and executes, so a lambda must not count on those being
 * set yet. The effect is destroyed before the function returns. Unpremultiplying differs: it
 * creates its own output image and drives the effect directly.
 */
#include "jx/toolbox/effect_wrappers.h"

#include <memory>

#include "jx/base/interface_ptr.h"
#include "jx/blend/blend.h"
#include "jx/blend/color_blend.h"
#include "jx/composite/composite_factory.h"
#include "jx/composite/copy_over.h"
#include "jx/grade/advanced_color_correction.h"
#include "jx/point/invert.h"
#include "jx/point/unpremultiply.h"
#include "jx/processor/over_color.h"
#include "toolbox/one_call.h"

using namespace kojx;
using namespace kojx::toolbox;

namespace {

constexpr koJXColor kTransparentBlack(0, 0, 0, 0);

}  // namespace

// The default ROI is the whole output here, whereas copy-over and blend below take the whole of
// input A. Without an output offset the result lands at the ROI's own origin: an ROI that starts
// at (10, 20) is written at (10, 20).
int koJXCompositeImage(IHMWUnknown* input_b, IHMWUnknown* input_a, IHMWUnknown* output, koJXBlendingMode blending_mode,
                       double mix, int premultiplied_b, int premultiplied_a, koJXAlphaMode alpha_mode,
                       IHMWUnknown* mask, koJXImageChannel mask_channel, const koJXBbox2l* roi,
                       const koJXVector2l* output_offset, unsigned mode, unsigned concurrency) {
  const OneCall call = Requiring(input_b, input_a, output)
                           .Region(output, roi, output_offset, mode)
                           .Concurrency(concurrency)
                           .Mask(mask, mask_channel);
  // The blending mode picks the class at run time, so this `make` returns an owning base pointer
  // instead of the optional that Build gives. EffectOf dereferences either form.
  const auto make = [&] { return std::unique_ptr<koJXCompImg>(koJXGetDyadicCompProcessor(blending_mode)); };
  return RunOnce(call, make, [&](koJXCompImg& composite) {
    BindTwoInputs(composite, input_b, input_a, output);
    composite.SetMix(mix);
    composite.SetAlphaMode(alpha_mode);
    // The caller's word on premultiplication wins over the images' attributes, for each image that was taken.
    if (Query<IWGImage>(input_a)) composite.SetBackPremultiplied(premultiplied_a);
    // B is the front layer and A the back one. An object that does not answer to IWGImage keeps
    // whatever state the binding left it with.
    if (Query<IWGImage>(input_b)) composite.SetFrontPremultiplied(premultiplied_b);
  });
}

// The 0 passed on counts as a given concurrency, so SetProcessingConcurrency(0) is still called.
// Functions that leave out Concurrency() do not touch the effect's default.
int koJXCompositeImage(IHMWUnknown* input_b, IHMWUnknown* input_a, IHMWUnknown* output, koJXBlendingMode blending_mode,
                       double mix, int premultiplied_b, int premultiplied_a, koJXAlphaMode alpha_mode,
                       IHMWUnknown* mask, koJXImageChannel mask_channel, const koJXBbox2l* roi,
                       const koJXVector2l* output_offset, unsigned mode) {
  return koJXCompositeImage(input_b, input_a, output, blending_mode, mix, premultiplied_b, premultiplied_a, alpha_mode,
                            mask, mask_channel, roi, output_offset, mode, 0);
}

int koJXCopyOverImage(IHMWUnknown* input_b, IHMWUnknown* input_a, IHMWUnknown* output, IHMWUnknown* mask,
                      koJXImageChannel mask_channel, const koJXBbox2l* roi, const koJXVector2l* output_offset,
                      unsigned mode) {
  // The resolution of input A is read even when the caller gives an ROI, because
  // roi_image_only_when_needed stays false. An input A that is no image therefore ends in
  // oxelResultFailed before the effect is built.
  const OneCall call =
      Requiring(input_b, input_a, output).Region(input_a, roi, output_offset, mode).Mask(mask, mask_channel);
  // Build defers the construction until RunOnce is inside its try block, so a constructor that
  // throws becomes a result code instead of reaching the host.
  return RunOnce(call, Build<koJXCopyOverImg>(),
                 [&](koJXCopyOverImg& copy) { BindTwoInputs(copy, input_b, input_a, output); });
}

int koJXBlendImage(IHMWUnknown* input_b, IHMWUnknown* input_a, IHMWUnknown* output, double alpha, IHMWUnknown* mask,
                   koJXImageChannel mask_channel, const koJXBbox2l* roi, const koJXVector2l* output_offset,
                   unsigned mode, unsigned concurrency) {
  // Null images among the three required ones give oxelResultNullPointer. The mask is not one of
  // them: with a null mask SetMask is not called and the effect runs as it was built.
  const OneCall call = Requiring(input_b, input_a, output)
                           .Region(input_a, roi, output_offset, mode)
                           .Concurrency(concurrency)
                           .Mask(mask, mask_channel);
  return RunOnce(call, Build<koJXBlendImg>(), [&](koJXBlendImg& blend) {
    BindTwoInputs(blend, input_b, input_a, output);
    blend.SetAlpha(alpha);
  });
}

int koJXColorBlendImage(IHMWUnknown* input, IHMWUnknown* output, const koJXColor& color, double alpha,
                        IHMWUnknown* mask, koJXImageChannel mask_channel, const koJXBbox2l* roi,
                        const koJXVector2l* output_offset, unsigned mode) {
  const OneCall call = Requiring(input, output).Region(input, roi, output_offset, mode).Mask(mask, mask_channel);
  // The lambda captures by reference, which works because RunOnce calls it before returning, while
  // the arguments are still alive.
  return RunOnce(call, Build<koJXColorBlendImg>(), [&](koJXColorBlendImg& blend) {
    BindOneInput(blend, input, output);
    blend.SetAlpha(alpha);
    blend.SetBlendColor(color);
  });
}

// Shares its effect class with koJXSecondaryColorCorrection. This one sets the curves, matrices
// and clip limits and leaves SecondaryTable at the effect's default.
int koJXPrimaryColorCorrection(IHMWUnknown* input, IHMWUnknown* output, const unsigned short* luma_curve,
                               const unsigned short* red_curve, const unsigned short* green_curve,
                               const unsigned short* blue_curve, const double* luma_matrix_table,
                               const double* color_matrix, double luma_clip_min, double luma_clip_max,
                               double chroma_clip_min, double chroma_clip_max, int scale_chroma_with_luma,
                               const koJXBbox2l* roi, const koJXVector2l* output_offset, unsigned mode) {
  const OneCall call = Requiring(input, output).Region(output, roi, output_offset, mode);
  return RunOnce(call, Build<koJXAdvancedColorCorrectionImg>(), [&](koJXAdvancedColorCorrectionImg& correction) {
    BindOneInput(correction, input, output);
    // The curves and matrices go to the effect exactly as given. No null or length check happens
    // on the way, so each table has to stay valid until the call returns.
    correction.LumaLut = luma_curve;
    correction.RedLut = red_curve;
    correction.GreenLut = green_curve;
    correction.BlueLut = blue_curve;
    correction.LevelMatrices = luma_matrix_table;
    correction.InputYCCMatrix = color_matrix;
    correction.LumaClipMin = luma_clip_min;
    correction.LumaClipMax = luma_clip_max;
    correction.ChromaClipMin = chroma_clip_min;
    correction.ChromaClipMax = chroma_clip_max;
    correction.ScaleChromaWithLuma = scale_chroma_with_luma;
  });
}

// The counterpart of the primary correction: only SecondaryTable is set, and the curves, matrices
// and clip limits keep the effect's defaults.
int koJXSecondaryColorCorrection(IHMWUnknown* input, IHMWUnknown* output, const unsigned* secondary_table,
                                 const koJXBbox2l* roi, const koJXVector2l* output_offset, unsigned mode) {
  const OneCall call = Requiring(input, output).Region(output, roi, output_offset, mode);
  return RunOnce(call, Build<koJXAdvancedColorCorrectionImg>(), [&](koJXAdvancedColorCorrectionImg& correction) {
    BindOneInput(correction, input, output);
    correction.SecondaryTable = secondary_table;
  });
}

int koJXBlurImage(IHMWUnknown* input, IHMWUnknown* output, koJXBlurType blur_type, koJXEdgeMode edge_mode,
                  koJXColor* edge_color, double radius_x, double radius_y, double degree, const koJXBbox2l* roi,
                  const koJXVector2l* output_offset, unsigned mode) {
  const OneCall call = Requiring(input, output).Region(output, roi, output_offset, mode);
  return RunOnce(call, Build<koJXBlurImg>(), [&](koJXBlurImg& blur) {
    BindOneInput(blur, input, output);
    blur.SetType(blur_type);
    blur.SetEdgeMode(edge_mode);
    // A null edge colour is allowed and leaves the effect's own default in force, whichever edge
    // mode was chosen.
    if (edge_color) blur.SetEdgeColor(*edge_color);
    // The interface takes doubles but the effect works with float radii and degree, so precision
    // beyond float is lost here.
    blur.SetRadius(float(radius_x), float(radius_y));
    blur.SetDegree(float(degree));
  });
}

int koJXInvertImage(IHMWUnknown* input, IHMWUnknown* output, const koJXBbox2l* roi, const koJXVector2l* output_offset,
                    unsigned mode, unsigned concurrency) {
  const OneCall call = Requiring(input, output).Region(output, roi, output_offset, mode).Concurrency(concurrency);
  return RunOnce(call, Build<koJXInvertImg>(), [&](koJXInvertImg& invert) { BindOneInput(invert, input, output); });
}

int koJX3DLUTImage(IHMWUnknown* input, IHMWUnknown* output, const float* lut, unsigned grid_size, float input_min,
                   float input_max, koJX3LUTInterpolationType interpolation, const koJXBbox2l* roi,
                   const koJXVector2l* output_offset, unsigned mode) {
  const OneCall call = Requiring(input, output).Region(output, roi, output_offset, mode);
  // Build copies its arguments into the closure, and for the table that means the pointer, not the
  // values: `lut` must outlive the call. The braces in int{interpolation} refuse a narrowing
  // conversion at compile time.
  const auto make = Build<koJX3DLUT>(lut, grid_size, input_min, input_max, int{interpolation});
  return RunOnce(call, make, [&](koJX3DLUT& cube) { BindOneInput(cube, input, output); });
}

int koJX1DLUTImage(IHMWUnknown* input, IHMWUnknown* output, const float* table1, const float* table2,
                   const float* table3, const float* table4, unsigned table_size, float* input_mins, float* input_maxs,
                   koJXLUTInterpolationType interpolation, koJXLUTExtrapolationType extrapolation,
                   const koJXBbox2l* roi, const koJXVector2l* output_offset, unsigned mode) {
  const OneCall call = Requiring(input, output).Region(output, roi, output_offset, mode);
  // Captures by reference, which holds because RunOnce invokes it while this function's arguments
  // are still in scope.
  const auto make = [&] {
    return std::make_optional<koJX1DLUT>(table1, table2, table3, table4, table_size, input_mins, input_maxs);
  };
  return RunOnce(call, make, [&](koJX1DLUT& curves) {
    BindOneInput(curves, input, output);
    // The constructor takes only the tables and their input ranges, so both of these modes have to
    // be set on the finished object, before Execute.
    curves.m_Interpolation = interpolation;
    curves.m_Extrapolation = extrapolation;
  });
}

int koJXPremultiplyImage(IHMWUnknown* input, IHMWUnknown* output, unsigned mode, const koJXBbox2l* roi,
                         const koJXVector2l* output_offset) {
  OneCall call = Requiring(input, output).Region(input, roi, output_offset, mode);
  // With a caller's ROI the input's resolution is not queried at all. Without one, it still
  // supplies the default region.
  call.roi_image_only_when_needed = true;
  return RunOnce(call, Build<koJXImgOverColor>(), [&](koJXImgOverColor& over) {
    // Laid over zero colour and zero alpha, a pixel keeps only its own colour times its alpha: 0.8
    // at alpha 0.5 becomes 0.4. That is the premultiplied value.
    over.SetBackgroundColor(kTransparentBlack);
    BindOneInput(over, input, output);
    // Declares the input's colour as not yet multiplied, whatever the caller's image says, since
    // otherwise the multiplication would be left out.
    over.SetInputImgPremultiplied(0);
  });
}

// On success `*result` is a new image. If the ROI misses the image, it is the input itself under
// `iid`, with oxelResultFalse. In the failure paths after the null check it stays null.
int koJXUnpremultiplyImage(IHMWUnknown* input, const _hmwUID& iid, void** result, unsigned mode,
                           const koJXBbox2l& roi) {
  if (!result) return oxelResultNullPointer;
  *result = nullptr;
  const iptr<IWGImage2> image = Query<IWGImage2>(input);
  if (!image) return oxelResultUnexpected;
  const int cloned = image->CloneNoData(iid, result);
  if (cloned != oxelResultOk) {
    *result = nullptr;
    return cloned;
  }
  // Owns the new image until it is handed over.
  iptr<IHMWUnknown> made;
  // Attach takes over the reference that CloneNoData returned without adding another. Clearing
  // `*result` right after means that an early return below releases the clone and leaves the
  // caller no dangling pointer.
  made.Attach(static_cast<IHMWUnknown*>(*result));
  *result = nullptr;

  // Clips the region to the image: for a 100 by 100 image, an ROI at (90, 90) of size 20 by 20
  // becomes (90, 90) of size 10 by 10.
  const koJXBbox2l region = roi & koJXBbox2l(0, 0, image->GetResX(), image->GetResY());
  if (region.IsEmpty()) {
    // There is nothing to process, so the input is handed back with a reference of its own, and
    // `made` releases the unused clone.
    input->QueryInterface(iid, result);
    return oxelResultFalse;
  }
  try {
    koJXUnpremultiplyImg unpremultiply;
    unpremultiply.SetBackgroundColor(kTransparentBlack);
    unpremultiply.SetInputImg(input);
    unpremultiply.SetOutputImg(made);
    // The offset equals the region's origin, so the processed pixels keep their coordinates in the
    // new image.
    unpremultiply.SetOutputOffset(region.offset);
    unpremultiply.SetROI(region);
    unpremultiply.SetProcessingMode(mode);
    if (unpremultiply.Execute() != oxelSuccess) return oxelResultFailed;
  } catch (...) {
    return oxelResultFailed;
  }
  *result = made.Detach();
  return oxelResultOk;
}

int koJXGenerateAlpha(IHMWUnknown* input_a, IHMWUnknown* input_b, IHMWUnknown* output, int invert,
                      koJXGenerateAlphaMode alpha_mode, oxelColorModel color_model, unsigned mode,
                      const koJXBbox2l* roi, const koJXVector2l* output_offset, unsigned concurrency) {
  // The alpha flag is added to the caller's mode, so alpha is among the processed channels even if
  // the caller did not ask for it. The default region comes from input B.
  OneCall call = Requiring(input_a, input_b, output)
                     .Region(input_b, roi, output_offset, mode | koJXModeAlpha)
                     .Concurrency(concurrency);
  call.roi_image_only_when_needed = true;
  return RunOnce(call, Build<koJXGenerateAlphaImg>(), [&](koJXGenerateAlphaImg& generate) {
    // The images are set one by one because BindTwoInputs would also name input A as the dominant
    // input.
    generate.SetInputImgA(input_a);
    generate.SetInputImgB(input_b);
    generate.SetOutputImg(output);
    generate.m_bInvert = invert;
    generate.m_eMode = alpha_mode;
    generate.m_eColorModel = color_model;
  });
}
