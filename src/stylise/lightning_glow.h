// The light of a lightning bolt over a picture: a core and a glow from every segment, laid over the source.
#pragma once

#include <cstdint>

#include "jx/stylise/lightning.h"

namespace kojx::stylise {

/// What the bolt's growth leaves for the renderer. Nothing of it is written while rows are drawn.
struct Bolt {
  const ZarnVexor::segment* segments;
  int count;
  const double* falloff;  ///< 1026 entries: exp(-j / 256).
  uint32_t seed;          ///< Seeds the jitter of the supersampled cores, row by row.
};

/// Draws every row of `output` from `source`, which may be the same frame buffer. kResultNoRowBuffer when a pass of
/// rows could not get its accumulators; those rows are left as they were.
int RenderGlow(ZarnVexor::CommonInfo& common, const ZarnVexor::LightningInfo& info, const Bolt& bolt,
               unsigned char* source, unsigned char* output);

}  // namespace kojx::stylise
