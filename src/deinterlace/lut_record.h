// What the motion-mask mode reads of a LUT record, and the checks that keep its reads within the record.
#pragma once

#include "jx/deinterlace/deinterlace_image.h"

namespace kojx::deinterlace {

using LUTParameters = koJXDeinterlaceImage::LUTParameters;
using LUTCell = koJXDeinterlaceImage::LUTCell;
using LUTTap = koJXDeinterlaceImage::LUTTap;

/// The widest window, and the most bits of a pattern code, that a record may have.
inline constexpr int kMostWindowColumns = 256;
inline constexpr int kMostCodeBits = 30;

/// Whether every index that the record holds lies within its arrays: cells and runs, their rows within three of the
/// pixel, taps that name runs, classes from 3 to 255, and a class for every pattern code of its regions.
bool IsUsable(const LUTParameters& lut);

/// The class of still pixels and of those whose window the source does not hold: half of the classes less 2, rounded
/// up.
int MiddleClass(int class_count);

/// The columns and rows, from a pixel, that its classification may read.
struct WindowReach {
  int first_column = 0;
  int last_column = 0;
  int first_line = 0;
  int last_line = 0;
};

WindowReach ReachOf(const LUTParameters& lut);

}  // namespace kojx::deinterlace
