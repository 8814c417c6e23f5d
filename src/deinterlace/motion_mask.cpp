// The motion mask of the motion-mask mode: a frame difference and a comb detector per pixel, then a dilation and a blur
// over the rows of each field.
#include "deinterlace/motion_mask.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "deinterlace/adaptive_kernels.h"
#include "deinterlace/field_rows.h"
#include "deinterlace/motion_mask_sse2.h"
#include "jx/base/rounding.h"
#include "jx/format/format.h"

using namespace kojx;
using namespace kojx::deinterlace;

namespace {

/// The levels of the mask, in the units of a sample type. `one` stands for 1.0.
template <class Sample>
struct MaskLevels {
  /// Integer systems sum and square in 64 bits: a 16-bit square of a sum of four reaches 2^34.
  using Value = std::conditional_t<std::is_same_v<Sample, float>, float, int64_t>;

  MaskLevels(double min_threshold, double max_threshold, float comb_threshold) {
    const float fraction = comb_threshold / 255.0f;
    if constexpr (std::is_same_v<Sample, uint8_t>) {
      low = Level(min_threshold * 219, 255), high = Level(max_threshold * 219, 255);
      floor = Level(double(fraction) * 109.5, 255);
      denominator_floor = 0.0078125f;
    } else if constexpr (std::is_same_v<Sample, uint16_t>) {
      low = Level(min_threshold * 56283, 65535), high = Level(max_threshold * 56283, 65535);
      floor = Level(double(fraction) * 28141.5, 65535);
      denominator_floor = 2.0078125f;
    } else if constexpr (std::is_same_v<Sample, int16_t>) {
      low = Signed(min_threshold * 16384), high = Signed(max_threshold * 16384);
      floor = Signed(double(fraction) * 8192);
      denominator_floor = 0.5844748858447488f;
    } else {
      low = float(min_threshold), high = float(max_threshold);
      floor = fraction * 0.5f;
      denominator_floor = 0.0000356735159817f;
    }
  }

  static int64_t Level(double scaled, double most) { return TruncSaturate<int64_t>(Clamp(scaled + 0.5, 0.0, most)); }
  static int64_t Signed(double scaled) { return RoundSaturate<int64_t>(Clamp(scaled, -32768.0, 32767.0)); }

  Value low, high;
  Value floor;  ///< Below it, a squared difference of sums is no comb.
  float denominator_floor;
};

/// The ratio of the squared difference between a same-field pair's sum and the other field's, to the pair's spread.
template <class Value>
float CombRatio(Value first, Value second, Value reference_0, Value reference_1, Value floor, float denominator_floor) {
  const Value reference = reference_0 + reference_1;
  if (first + second == reference) return 0;
  const Value excess = first + second - reference;
  const Value squared = excess * excess;
  if (squared < floor) return 0;
  const Value spread = (first - second) * (first - second) + (reference_0 - reference_1) * (reference_0 - reference_1);
  return float(squared) / std::max(float(spread), denominator_floor);
}

/// Writes the row's mask: `kStep` samples from one pixel's luma to the next, the first at `first`.
template <class Sample>
void FieldDifferencingCombFilter(const AdaptiveInterpolateAttributes& line, int pixels, int step, int first) {
  using Levels = MaskLevels<Sample>;
  using Value = typename Levels::Value;
  const Levels levels(line.minThreshold, line.maxThreshold, line.combFilterThreshold);
  const float high = float(levels.high);
  const float comb_below = 2 * high / 3, still_below = high / 5;
  const float comb_levels[3] = {2 * high / 5, high / 2, high};
  const double comb = line.combFilterThreshold;
  // The record's fields in locals, which the stores into the mask cannot be taken to change.
  const auto row_of = [&](const void* row) { return static_cast<const Sample*>(row) + first; };
  const Sample *const input = row_of(line.inputLine), *const comparison = row_of(line.comparisonLine);
  const Sample *const four_field = row_of(line.fourFieldLine), *const four_field_comparison =
                                                                   row_of(line.fourFieldComparisonLine);
  const Sample *const comb_a0 = row_of(line.combLineA0), *const comb_a1 = row_of(line.combLineA1);
  const Sample *const comb_b0 = row_of(line.combLineB0), *const comb_b1 = row_of(line.combLineB1);
  const Sample *const reference_row_0 = row_of(line.combRefLine0), *const reference_row_1 = row_of(line.combRefLine1);
  float* const mask = line.maskLine;
  const bool four_fields = line.numberOfFields == 4, comb_filter = line.combFilter != 0;
  const size_t stride = size_t(step);
  // First the frame difference, thresholded, of every pixel; then the comb where that is low; then the ratio to hi.
  // A difference of two samples fits an int, whose pixels lend themselves to vectors.
  using Difference = std::conditional_t<std::is_same_v<Sample, float>, float, int32_t>;
  const Difference low = Difference(levels.low), high_level = Difference(levels.high);
  const auto distance = [](Difference a, Difference b) { return a > b ? a - b : b - a; };
  int done = 0;
  if constexpr (std::is_same_v<Sample, uint8_t>) {
    if (line.useSIMD && step == 2) {
      done = mask_sse2::ThresholdedDifferences(comparison, input, four_field, four_field_comparison, four_fields,
                                               int(low), int(high_level), mask, pixels);
    }
  }
  for (int k = done; k < pixels; ++k) {
    const size_t at = size_t(k) * stride;
    Difference difference = distance(Difference(comparison[at]), Difference(input[at]));
    if (four_fields) {
      difference = std::max(difference, distance(Difference(four_field[at]), Difference(four_field_comparison[at])));
    }
    mask[k] = difference <= low ? 0.0f : difference >= high_level ? high : float(difference);
  }
  if (comb_filter) {
    // The pixels whose motion is below the comb's level, in order.
    const auto next = [&](int k) {
      if (line.useSIMD) k = mask_sse2::NextBelow(mask, comb_below, k, pixels);
      while (k < pixels && !(mask[k] < comb_below)) ++k;
      return k;
    };
    int combed = 0;
    if constexpr (std::is_same_v<Sample, uint8_t>) {
      if (line.useSIMD && step == 2) {
        const mask_sse2::CombRows rows{.a0 = comb_a0,
                                       .a1 = comb_a1,
                                       .b0 = comb_b0,
                                       .b1 = comb_b1,
                                       .reference_0 = reference_row_0,
                                       .reference_1 = reference_row_1,
                                       .floor = int(levels.floor),
                                       .denominator_floor = levels.denominator_floor,
                                       .comb = comb,
                                       .levels = {comb_levels[0], comb_levels[1], comb_levels[2]},
                                       .below = comb_below};
        combed = mask_sse2::CombLevels(rows, mask, pixels);
      }
    }
    for (int k = next(combed); k < pixels; k = next(k + 1)) {
      const size_t at = size_t(k) * stride;
      const Value reference_0 = Value(reference_row_0[at]), reference_1 = Value(reference_row_1[at]);
      const float first_ratio = CombRatio(Value(comb_a0[at]), Value(comb_a1[at]), reference_0, reference_1,
                                          levels.floor, levels.denominator_floor);
      const float second_ratio = double(first_ratio) < 4 * comb
                                     ? CombRatio(Value(comb_b0[at]), Value(comb_b1[at]), reference_0, reference_1,
                                                 levels.floor, levels.denominator_floor)
                                     : 0.0f;
      const double ratio = std::max(first_ratio, second_ratio);
      const float level = ratio >= 4 * comb   ? comb_levels[2]
                          : ratio >= 2 * comb ? comb_levels[1]
                          : ratio >= comb     ? comb_levels[0]
                                              : 0.0f;
      mask[k] = std::max(mask[k], level);
    }
  }
  for (int k = line.useSIMD ? mask_sse2::MaskFromMotion(mask, high, still_below, pixels) : 0; k < pixels; ++k) {
    const float motion = mask[k];
    mask[k] = motion < still_below || motion == 0 ? 0.0f : motion == high ? 1.0f : motion / high;
  }
}

}  // namespace

namespace kojx::deinterlace {

int MaskPixels(const AdaptiveInterpolateAttributes& record, int margins) {
  const _hmwUID format = FormatOf(record.inputImage);
  switch (ChannelTypeOf(record.inputImage)) {
    case OXEL_CHANNEL_8BIT:
    case OXEL_CHANNEL_16BIT:
    case OXEL_CHANNEL_S2_14:
    case OXEL_CHANNEL_FLOAT:
      break;
    default:
      return -1;
  }
  // The luma images hold Y in the first of four samples; 4:2:2 has one Y in each pixel's two; mono is all luma.
  const unsigned per_pixel = oxelIsFormatRGB(format) ? 4 : oxelIsFormatYCC(format) ? 2 : 1;
  return int(record.componentCount / per_pixel) + margins;
}

int MeasureMotion(const AdaptiveInterpolateAttributes& record, int margins) {
  const _hmwUID format = FormatOf(record.inputImage);
  const int pixels = MaskPixels(record, margins);
  const int step = oxelIsFormatRGB(format) ? 4 : oxelIsFormatYCC(format) ? 2 : 1;
  const int first = !oxelIsFormatRGB(format) && oxelIsFormatYCC(format) && oxelIsFormatAlternateYUV(format) ? 1 : 0;
  switch (ChannelTypeOf(record.inputImage)) {
    case OXEL_CHANNEL_8BIT:
      FieldDifferencingCombFilter<uint8_t>(record, pixels, step, first);
      break;
    case OXEL_CHANNEL_16BIT:
      FieldDifferencingCombFilter<uint16_t>(record, pixels, step, first);
      break;
    case OXEL_CHANNEL_S2_14:
      FieldDifferencingCombFilter<int16_t>(record, pixels, step, first);
      break;
    case OXEL_CHANNEL_FLOAT:
      FieldDifferencingCombFilter<float>(record, pixels, step, first);
      break;
    default:
      break;
  }
  return pixels;
}

void SpreadMotion(const AdaptiveInterpolateAttributes& record, int pixels, const koJXImageHelper& masks,
                  const koJXImageHelper& copies) {
  if (pixels < 0 || (!record.blurring && !record.dilation)) return;

  // Rows r - 2, r - 4 and r - 6 are the rows of the same field above. The copy is dilated, and the mask of row r - 4
  // written back from it, blurred, once row r is known.
  const int r = record.lineIndex, above = r / 2;
  const auto mask = [&](int row) { return masks.PixelAs<float>(0, row); };
  const auto copy = [&](int row) { return copies.PixelAs<float>(0, row); };
  float* const mask_row = mask(r);
  float* const copy_row = copy(r);
  float* const copy_above = above >= 1 ? copy(r - 2) : nullptr;
  const float* const mask_above = above >= 1 ? mask(r - 2) : nullptr;
  float* const mask_back = above >= 2 ? mask(r - 4) : nullptr;
  const float* const blur_rows[3] = {copy_above, above >= 2 ? copy(r - 4) : nullptr,
                                     above >= 3   ? copy(r - 6)
                                     : above >= 2 ? copy(r - 4)
                                                  : nullptr};
  std::copy(mask_row, mask_row + pixels, copy_row);
  if (above == 0) return;
  // Dilating row r - 2 reads rows r and r - 2 of the mask alone, so it can run ahead of the blur.
  if (record.dilation && pixels > 0) {
    copy_above[0] = std::max(copy_above[0], mask_row[0]);
    for (int x = record.useSIMD ? mask_sse2::Dilate(copy_above, mask_row, mask_above, pixels) : 1; x < pixels; ++x) {
      copy_above[x] = std::max({std::max(copy_above[x], mask_row[x]), mask_row[x - 1], mask_above[x - 1]});
    }
  }
  if (above < 2) return;
  if (!record.blurring) {
    std::copy(blur_rows[1], blur_rows[1] + std::max(pixels - 1, 0), mask_back);
    return;
  }
  // The sum of three columns of the three rows, each column's sum first.
  const auto column = [&](int x) { return blur_rows[0][x] + blur_rows[1][x] + blur_rows[2][x]; };
  if (pixels > 1) mask_back[0] = (column(1) + column(0) + column(0)) * (1.0f / 9);
  for (int x = record.useSIMD ? mask_sse2::Blur(blur_rows, mask_back, pixels) : 2; x < pixels; ++x) {
    mask_back[x - 1] = (column(x) + column(x - 1) + column(x - 2)) * (1.0f / 9);
  }
}

DilatedRows::DilatedRows(int pixels) : rows_(std::max(pixels, 0), kSlots), pixels_(std::max(pixels, 0)) {}

const float* DilatedRows::Row(const AdaptiveInterpolateAttributes& record, int pixels, int rows,
                              const koJXImageHelper& measured, int r) {
  const float* const row = measured.PixelAs<float>(0, r);
  if (!record.dilation || pixels <= 0 || r + 2 >= rows) return row;
  float* const slot = rows_.data() + ptrdiff_t{r % kSlots} * pixels_;
  if (row_in_slot_[r % kSlots] == r) return slot;
  row_in_slot_[r % kSlots] = r;
  const float* const below = measured.PixelAs<float>(0, r + 2);
  std::copy(row, row + pixels, slot);
  slot[0] = std::max(slot[0], below[0]);
  for (int x = record.useSIMD ? mask_sse2::Dilate(slot, below, row, pixels) : 1; x < pixels; ++x) {
    slot[x] = std::max({std::max(slot[x], below[x]), below[x - 1], row[x - 1]});
  }
  return slot;
}

void SpreadMeasuredMotion(const AdaptiveInterpolateAttributes& record, int pixels, int rows,
                          const koJXImageHelper& measured, const koJXImageHelper& masks, DilatedRows& dilated, int r) {
  if (pixels <= 0) return;
  const float* const own = measured.PixelAs<float>(0, r);
  float* const mask_row = masks.PixelAs<float>(0, r);
  // The last four rows wait for rows that never come, and the last column for a column; both keep what was measured.
  mask_row[pixels - 1] = own[pixels - 1];
  if (r + 4 >= rows) {
    std::copy(own, own + pixels - 1, mask_row);
    return;
  }
  if (!record.blurring) {
    const float* const copy = dilated.Row(record, pixels, rows, measured, r);
    std::copy(copy, copy + pixels - 1, mask_row);
    return;
  }
  const float* const blur_rows[3] = {dilated.Row(record, pixels, rows, measured, r + 2),
                                     dilated.Row(record, pixels, rows, measured, r),
                                     dilated.Row(record, pixels, rows, measured, r >= 2 ? r - 2 : r)};
  const auto column = [&](int x) { return blur_rows[0][x] + blur_rows[1][x] + blur_rows[2][x]; };
  if (pixels > 1) mask_row[0] = (column(1) + column(0) + column(0)) * (1.0f / 9);
  for (int x = record.useSIMD ? mask_sse2::Blur(blur_rows, mask_row, pixels) : 2; x < pixels; ++x) {
    mask_row[x - 1] = (column(x) + column(x - 1) + column(x - 2)) * (1.0f / 9);
  }
}

}  // namespace kojx::deinterlace

// A row of the mask, on the luma of the widened region: the frame difference against the comparison frame, and with
// four fields also that of the neighbouring row against comparison image A, 0 at or below the lower threshold and the
// ratio to the upper one above it; where the comb filter is on, a comb level wherever two rows of one field differ
// from the two rows of the other between them by much more than the rows of each field differ among themselves; a
// motion below a fifth of the upper threshold then counts as still; and, where set, a dilation and a 3 x 3 blur over
// the rows of each field. The blur lags four rows behind, so the last four rows and the last column keep their
// unblurred values.
void koJXDeinterlaceImage::ComputeMotionMask(AdaptiveInterpolateAttributes& record) {
  const int pixels = MeasureMotion(record, m_oHorizontalMargins.x + m_oHorizontalMargins.y);
  SpreadMotion(record, pixels, m_oMaskHelper, m_oMaskCopyHelper);
}
