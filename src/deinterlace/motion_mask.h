// The two parts of the motion mask's rows: what each row measures alone, and what spreads it over the rows of its
// field, which reads rows that earlier rows wrote.
#pragma once

#include <optional>

#include "deinterlace/adaptive_kernels.h"
#include "jx/base/scratch.h"
#include "jx/image/image_view.h"
#include "jx/processor/row_runner.h"

namespace kojx::deinterlace {

/// The mask's pixels in a row, margins included, or -1 for a sample type that has no mask.
int MaskPixels(const AdaptiveInterpolateAttributes& record, int margins);

/// Writes the row's mask from the frames alone: the frame difference and the comb. Gives MaskPixels.
int MeasureMotion(const AdaptiveInterpolateAttributes& record, int margins);

/// Where blurring or dilation is on: copies the row's mask, dilates the copy of row r - 2 and blurs the mask of row
/// r - 4 back from the copies above. The rows must come in order, each after its own MeasureMotion.
void SpreadMotion(const AdaptiveInterpolateAttributes& record, int pixels, const koJXImageHelper& masks,
                  const koJXImageHelper& copies);

/// The dilated copies of the measured rows that a band of SpreadMeasuredMotion has worked out lately, so that each
/// is worked out about once. Each band has its own.
class DilatedRows {
 public:
  /// Room for rows of `pixels` pixels.
  explicit DilatedRows(int pixels);
  /// Whether the room was had.
  bool HasMemory() const { return bool(rows_); }

  /// Row r of the copy that SpreadMotion dilates, from the measured rows r and r + 2 of the mask's `rows`.
  const float* Row(const AdaptiveInterpolateAttributes& record, int pixels, int rows, const koJXImageHelper& measured,
                   int r);

 private:
  /// Rows r - 2 to r + 3 of rows that come in order, each in slot r % kSlots.
  static constexpr int kSlots = 8;
  AlignedBuffer<float> rows_;
  int row_in_slot_[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int pixels_ = 0;
};

/// Makes the rows of a band of SpreadMeasuredMotion.
struct NewDilatedRows {
  int pixels;
  DilatedRows operator()() const { return DilatedRows(pixels); }
};

/// The rows of the bands of the spread, made before a run writes anything: for rows of `pixels` pixels.
struct SpreadStates {
  int pixels = 0;
  std::optional<RowStates<NewDilatedRows>> rows;
};

/// The same spread as SpreadMotion gives row after row, once every row of the mask's `rows` has its MeasureMotion in
/// `measured` rather than in the mask: writes row r of the mask alone, so that its rows do not depend on each other.
/// The rows that the spread leaves alone take their measured values.
void SpreadMeasuredMotion(const AdaptiveInterpolateAttributes& record, int pixels, int rows,
                          const koJXImageHelper& measured, const koJXImageHelper& masks, DilatedRows& dilated, int r);

}  // namespace kojx::deinterlace
