// The two parts of the motion mask's rows: what each row measures alone, and what spreads it over the rows of its
// field, which reads rows that earlier rows wrote.
#pragma once

#include "deinterlace/adaptive_kernels.h"
#include "jx/image/image_view.h"

namespace kojx::deinterlace {

/// The mask's pixels in a row, margins included, or -1 for a sample type that has no mask.
int MaskPixels(const AdaptiveInterpolateAttributes& record, int margins);

/// Writes the row's mask from the frames alone: the frame difference and the comb. Gives MaskPixels.
int MeasureMotion(const AdaptiveInterpolateAttributes& record, int margins);

/// Where blurring or dilation is on: copies the row's mask, dilates the copy of row r - 2 and blurs the mask of row
/// r - 4 back from the copies above. The rows must come in order, each after its own MeasureMotion.
void SpreadMotion(const AdaptiveInterpolateAttributes& record, int pixels, const koJXImageHelper& masks,
                  const koJXImageHelper& copies);

/// The same spread, as two passes whose rows do not depend on each other, for the mask's `rows` rows once every row
/// has its MeasureMotion: first each row's copy, dilated by the row two below it, then each row's mask blurred from
/// the copies, or copied from its own. They give what SpreadMotion gives row after row.
void DilateMotion(const AdaptiveInterpolateAttributes& record, int pixels, int rows, const koJXImageHelper& masks,
                  const koJXImageHelper& copies);
void BlurMotion(const AdaptiveInterpolateAttributes& record, int pixels, int rows, const koJXImageHelper& masks,
                const koJXImageHelper& copies);

}  // namespace kojx::deinterlace
