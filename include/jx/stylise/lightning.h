// A lightning bolt drawn over a frame.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/stylise/stylise_frame.h"

namespace ZarnVexor {

/// A point: column, then frame row.
struct _avx2Point2D {
  double x;
  double y;
};

/// One straight piece of a bolt.
struct segment {
  _avx2Point2D start;
  _avx2Point2D end;  ///< The next piece of the same branch starts here.
  bool isMain;       ///< Of the main bolt, not of a branch.
  int32_t step;      ///< Its place in its own branch, from 0.
  int32_t depth;     ///< Growth order: what progress reveals first. Branches start later than their fork.
  double width;      ///< Of the core, in pixels.
  double intensity;  ///< Of the core: 1.
  double glow;       ///< 1 on the main bolt, less on branches.
};

/// The parameters of Lightning.
struct LightningInfo {
  int32_t mode = 0;       ///< 1: a white skeleton on black; 2: glow, with fine cores supersampled; else: glow.
  double progress = 100;  ///< Percent of the growth order shown; 99.99 and above show all.
  double branching = 10;  ///< A branch forks at a step with probability 0.003 * branching.
  double seed = 0;        ///< Its integer part chooses the bolt.
  double startX = 0;      ///< -0.5 is column 0, 0.5 the last.
  double startY = -0.5;   ///< -0.5 is row 0, the top.
  double coreWidth = 2;   ///< Of the main bolt's core, in pixels.
  double coreRed = 1;     ///< The core's colour, 1.0 being full.
  double coreGreen = 1;
  double coreBlue = 1;
  double glowWidth = 10;  ///< Of the glow, in pixels; at most 40.
  double glowRed = 0.4;   ///< The glow's colour.
  double glowGreen = 0.5;
  double glowBlue = 1;
};

/// Grows a reproducible zig-zag bolt with tapering branches from the start point down the frame, and shows the part
/// that `progress` reveals: in mode 1 as one-pixel white lines on opaque black (`src` is not read), otherwise as a
/// coloured core and glow laid over `src`, with alpha 255. `src` may be `dst`.
/// Threads: in parallel: the rows of the glow, or in mode 1 of the black fill, go to several threads at the automatic
/// concurrency; the bolt is grown, and in mode 1 drawn, on the calling thread, since each piece starts where one
/// before it ended.
/// Formats: BGRA_RAW_32_VIDEO. Codes: kResultNullImage, kResultWrongFormat, kResultInvalidArgument, kResultNoMemory,
/// kResultNoRowBuffer (the rows of that pass are left as they were, the others drawn).
JX_API int Lightning(IWGImage2* src, CommonInfo& common, LightningInfo& info, IWGImage2* dst);

}  // namespace ZarnVexor
