// The rows of koJXGenerateAlphaImg.
#pragma once

#include "jx/format/format_enums.h"
#include "jx/matte/generate_alpha.h"
#include "jx/pixel/pair_layout.h"
#include "jx/processor/row.h"

namespace kojx::matte {

/// What the rows of one run have in common.
struct GenerateAlphaClassAttributes {
  koJXGenerateAlphaMode mode = koJXGenerateAlphaModeAlpha;
  bool invert = false;
  bool use_sse2 = false;
  bool rec709 = false;

  // RGBA only.
  unsigned channels = 0;
  bool a_is_dominant = true;
  bool blue_first = false;

  // YCbCr only.
  PairLayout layout = kChromaFirst;
  int b_offset = 0;  ///< From a column of the output to that of input B.
  int b_width = 0;
};

using AlphaKernel = void(const Row&, const GenerateAlphaClassAttributes&);

/// Writes whole RGBA pixels. Null if there is none for this type and mode.
AlphaKernel* RgbaKernel(oxelChannelType type, koJXGenerateAlphaMode mode);

/// Writes the alpha plane of 4:2:2 pixels. Null likewise.
AlphaKernel* AlphaPlaneKernel(oxelChannelType type, koJXGenerateAlphaMode mode);

}  // namespace kojx::matte
