/*
 * Checks, before a run, that its images and rectangles suit the output's format, chiefly that no
 * 4:2:2 pair is split. koJXVerifyROIAndMask lets RGB and mono outputs pass at once, then tests the
 * mask, and holds split-field formats to whole, aligned images unless partial ones are allowed.
 * For the rest, Placement brings the inputs, the ROI and the output into one coordinate system, in
 * which KeepsPairsTogether tests the regions.
 */
#include "jx/image/roi_check.h"

#include <span>

#include "jx/format/format.h"
#include "jx/image/image_view.h"

namespace {

koJXVector2l Resolution(IWGImage& image) {
  koJXVector2l resolution;
  image.GetRes(&resolution.x, &resolution.y);
  return resolution;
}

/// Where the images of a run lie, in input coordinates.
struct Placement {
  std::span<IWGImage* const> inputs;
  // May be null, which places every input at the origin.
  const koJXVector2l* input_offsets;
  koJXBbox2l roi;
  koJXVector2l output_offset;
  koJXVector2l output_size;

  /// Empty for an input that does not exist.
  koJXBbox2l InputBox(size_t index) const {
    if (index >= inputs.size() || !inputs[index]) return {};
    const koJXVector2l size = Resolution(*inputs[index]);
    return koJXBbox2l(0, 0, size.x, size.y).MovedTo(input_offsets ? input_offsets[index] : koJXVector2l());
  }

  bool StartsOnPairOfInput(const koJXBbox2l& region, size_t index) const {
    // The subtraction is done in 64 bits so that distant offsets cannot overflow. A region at 5
    // over an input at 3 starts in the input's column 2, which is even and passes.
    return (int64_t{region.offset.x} - InputBox(index).offset.x) % 2 == 0;
  }

  /// A lone last pixel is allowed only at the output's right edge.
  bool CoversPairsOfOutput(const koJXBbox2l& region) const {
    // Converts input coordinates to an output column. With the ROI at 10 and an output offset of
    // 4, a region at 12 starts in column 6; a width of 5 then passes only if the output is 11
    // wide.
    const int64_t column = int64_t{region.offset.x} - roi.offset.x + output_offset.x;
    return column % 2 == 0 && (region.size.x % 2 == 0 || column + region.size.x == output_size.x);
  }
};

int CheckWholeImages(const Placement& placement) {
  const koJXVector2l origin;
  if (placement.roi.offset != origin || placement.roi.size != placement.output_size ||
      placement.output_offset != origin) {
    return oxelErrInvalidYCCRegion;
  }
  for (size_t i = 0; i < placement.inputs.size(); ++i) {
    // A missing input has an empty box, so it is reported as a wrong size unless the output is
    // empty too. Size is tested before offset, which decides the error when both are wrong.
    const koJXBbox2l box = placement.InputBox(i);
    if (box.size != placement.output_size) return oxelErrInvalidYCCInputSize;
    if (box.offset != origin) return oxelErrInvalidYCCInputOffset;
  }
  return oxelErrNone;
}

/// The three nested regions that a run writes: where all inputs meet, the reference input's part, and the ROI.
bool KeepsPairsTogether(const Placement& placement, const koJXBbox2l& mask_box, size_t reference_input) {
  koJXBbox2l common = placement.roi & mask_box;
  for (size_t i = 0; i < placement.inputs.size(); ++i) common = common & placement.InputBox(i);
  // Where the inputs, mask box and ROI do not meet, there is no common region whose pairs could be
  // split.
  if (!common.IsEmpty()) {
    for (size_t i = 0; i < placement.inputs.size(); ++i) {
      if (!placement.StartsOnPairOfInput(common, i)) return false;
    }
    if (!placement.CoversPairsOfOutput(common)) return false;
  }

  // The reference input's part ignores the mask box and the other inputs, so it can have other
  // edges than the common region and needs its own test.
  const koJXBbox2l reference = placement.InputBox(reference_input) & placement.roi;
  if (!reference.IsEmpty() &&
      !(placement.StartsOnPairOfInput(reference, reference_input) && placement.CoversPairsOfOutput(reference))) {
    return false;
  }
  return placement.roi.IsEmpty() || placement.CoversPairsOfOutput(placement.roi);
}

}  // namespace

int koJXVerifyPixelArray(IHMWUnknown* image) {
  const koJXImageHelper view(image);
  // Separate alpha without its plane fails, even if the video pixels are there.
  return view.HasPixels() && (!view.m_bSepAlpha || view.HasAlphaPlane());
}

int koJXVerifyROIAndMask(int partial_split_field, IWGImage* const* inputs, const koJXVector2l* input_offsets,
                         unsigned input_count, IWGImage* output, IWGImage* mask, const koJXBbox2l& mask_box,
                         const koJXBbox2l& roi, const koJXVector2l& output_offset, unsigned reference_input,
                         int masking_supported, int odd_roi_supported) {
  if (!output) return oxelErrNoOutputImage;
  _hmwUID format{};
  output->GetFormat(&format);
  if (oxelIsFormatRGB(format) || oxelIsFormatMono(format)) return oxelErrNone;
  // This returns before any region is tested, so the warning says nothing about the ROI.
  if (oxelIsFormatYCC(format) && mask && !masking_supported) return oxelWarnMaskNotSupported;

  const Placement placement = {{inputs, input_count}, input_offsets, roi, output_offset, Resolution(*output)};
  if (oxelIsFormatSplitField(format) && !partial_split_field) return CheckWholeImages(placement);
  // Support for odd ROIs skips the pair tests altogether, but not the whole-image rule above.
  if (odd_roi_supported || KeepsPairsTogether(placement, mask_box, reference_input)) return oxelErrNone;
  return oxelErrInvalidYCCRegion;
}
