#pragma once

#include "jx/image/processing_mode.h"
#include "jx/pixel/pair_layout.h"
#include "jx/processor/luma_mask.h"

namespace kojx::blend {

/// What the rows of one dissolve have in common.
struct BlendConstants {
  double alpha = 0;  ///< The weight of input B, in [0, 1].
  bool a_is_dominant = true;
  unsigned channels = koJXModeAllChannels;  ///< By position. All four in mono and 4:2:2.
  int samples_per_pixel = 4;
  PairLayout layout = kChromaFirst;
  bool use_sse2 = false;
  bool mask_is_luma = false;
  LumaMaskOptions luma = {};
};

}  // namespace kojx::blend
