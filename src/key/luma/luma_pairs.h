// Where the images of a luma key can lie on 4:2:2.
#pragma once

#include <cstdint>
#include <span>

#include "jx/base/error_codes.h"
#include "jx/base/geometry.h"
#include "jx/base/uid_list.h"
#include "jx/format/format.h"
#include "jx/image/image_interfaces.h"
#include "key/key_formats.h"

namespace kojx::key {

/// The images of a luma key's run, in input coordinates.
struct LumaKeyPlacement {
  std::span<const koJXBbox2l> inputs;  ///< Each input's pixels.
  unsigned key_source;                 ///< The input whose luma alone the rows read.
  unsigned reference;                  ///< The input copied beside the part that all inputs cover.
  koJXBbox2l mask_box;
  koJXBbox2l roi;
  koJXVector2l output_offset;
  int64_t output_width;
};

/// The box of an input with its origin at `offset`.
inline koJXBbox2l InputBox(IWGImage* image, const koJXVector2l& offset) {
  if (!image) return {};
  koJXVector2l size;
  image->GetRes(&size.x, &size.y);
  return koJXBbox2l(0, 0, size.x, size.y).MovedTo(offset);
}

/// The rule of koJXVerifyROIAndMask for 4:2:2, but for the key source's columns: each pixel takes its key from the
/// key source's luma alone, so the key source may lie at any column, unless it is the reference input and is copied
/// beside the part that all inputs cover, where its chroma would land on the other sample of each pair.
inline bool KeepsPairsAsLumaKeyReads(const LumaKeyPlacement& placement) {
  const auto starts_on_pair = [](const koJXBbox2l& region, const koJXBbox2l& input) {
    return (int64_t{region.offset.x} - input.offset.x) % 2 == 0;
  };
  // A lone last pixel only at the output's right edge.
  const auto covers_pairs = [&](const koJXBbox2l& region) {
    const int64_t column = int64_t{region.offset.x} - placement.roi.offset.x + placement.output_offset.x;
    return column % 2 == 0 && (region.size.x % 2 == 0 || column + region.size.x == placement.output_width);
  };
  koJXBbox2l common = placement.roi & placement.mask_box;
  for (const koJXBbox2l& input : placement.inputs) common = common & input;
  if (!common.IsEmpty()) {
    for (unsigned i = 0; i < placement.inputs.size(); ++i) {
      if (i != placement.key_source && !starts_on_pair(common, placement.inputs[i])) return false;
    }
    if (!covers_pairs(common)) return false;
  }
  if (placement.reference < placement.inputs.size()) {
    const koJXBbox2l& input = placement.inputs[placement.reference];
    const koJXBbox2l reference = input & placement.roi;
    const bool copied = !(reference == common);
    const bool any_column = placement.reference == placement.key_source && !copied;
    if (!reference.IsEmpty() && !((any_column || starts_on_pair(reference, input)) && covers_pairs(reference))) {
      return false;
    }
  }
  return placement.roi.IsEmpty() || covers_pairs(placement.roi);
}

/// Whether a luma key runs its 4:2:2 rows on the format of `output`.
inline bool KeysPairsOn(IWGImage* output) {
  if (!output) return false;
  _hmwUID format{};
  output->GetFormat(&format);
  return oxelIsFormatYCC422(format) && Lists(kKeyFormats, format);
}

/// `code`, or none where koJXVerifyROIAndMask refused a placement that KeepsPairsAsLumaKeyReads takes.
inline int LumaKeyPlacementCode(int code, IWGImage* output, const LumaKeyPlacement& placement) {
  if (code != oxelErrInvalidYCCRegion || !KeysPairsOn(output)) return code;
  return KeepsPairsAsLumaKeyReads(placement) ? oxelErrNone : code;
}

}  // namespace kojx::key
