// What the converters between RGB and YCbCr do alike, whichever way they go.
#pragma once

#include <new>
#include <span>

#include "convert/row_order.h"
#include "convert/ycc/rgb_routines.h"
#include "jx/base/error_codes.h"
#include "jx/format/format_info.h"
#include "jx/image/processing_mode.h"
#include "jx/processor/row_runner.h"

namespace kojx::convert {

/// The side of a conversion between RGB and YCbCr that is YCbCr, and so the one that may hold the pixel pairs of 4:2:2:
/// the output from RGB, the input towards it.
enum class YccSide { kInput, kOutput };

/// Whether the rule of the converter from RGB to YCbCr, or of the one back, takes a pair, rows or none.
/// koJXConvertHelper lays its routes out by these, so that a pair that a rule takes and no rows convert goes to its
/// converter, which refuses it, and not through an intermediate format where it would fail as well.
bool RgbToYccRuleTakes(const _hmwUID& source, const _hmwUID& destination);
bool YccToRgbRuleTakes(const _hmwUID& source, const _hmwUID& destination);

/// Whether the converter from RGB to YCbCr, or the one back, has rows for a pair, which its Execute then converts,
/// whether its rule takes the pair or not.
bool RgbToYccHasRows(const _hmwUID& source, const _hmwUID& destination);
bool YccToRgbHasRows(const _hmwUID& source, const _hmwUID& destination);

/// The run and the checks of both converters, with the members of their base; a friend of both classes.
struct RgbYccConverter {
  /// A converter's own rule for the pairs of formats that it supports, of an input and an output in the right families.
  using Accepts = bool (*)(const FormatInfo& from, const FormatInfo& to);

  /// Whether the pair goes between RGB and YCbCr the right way and `accepts` takes it, rows or none.
  static bool FollowsRule(const _hmwUID& source, const _hmwUID& destination, YccSide ycc, Accepts accepts) {
    const FormatInfo& from = FindFormat(source);
    const FormatInfo& to = FindFormat(destination);
    const bool right_way = ycc == YccSide::kOutput ? from.IsRgb() && to.IsYcc() : from.IsYcc() && to.IsRgb();
    return right_way && accepts(from, to);
  }

  /// IsFormatSupported: 1 where the pair follows the rule and one of `factories` has rows for it, else 0. Which rows
  /// a pair gets depends on the formats alone, so a pair that this takes is one that DoEffect converts.
  static int IsFormatSupported(const _hmwUID& source, const _hmwUID& destination, YccSide ycc, Accepts accepts,
                               std::span<const RoutineFactory> factories) {
    return FollowsRule(source, destination, ycc, accepts) &&
           HasRows(factories, FindFormat(source), FindFormat(destination));
  }

  /// Whether one of `factories` has rows for the pair. A factory allocates only to hand over the rows that it has, so
  /// memory that runs out there says yes, and the question, which hosts ask in Verify, throws nothing.
  static bool HasRows(std::span<const RoutineFactory> factories, const FormatInfo& from, const FormatInfo& to) {
    try {
      return static_cast<bool>(FindRoutine(factories, {from, to, {}, false, false}));
    } catch (const std::bad_alloc&) {
      return true;
    }
  }

  /// Verify: the base's checks, which refuse an output region that starts inside a pair; where DoEffect will convert
  /// any row, the same for the input's pairs; then the rule and the rows, which a run that converts no row, whose
  /// region lies past the input or whose mode skips every line, never asks, as it only fills.
  template <class Converter>
  static int Verify(Converter& converter, YccSide ycc, Accepts accepts, std::span<const RoutineFactory> factories) {
    if (converter.koJXMonadicConvertProc::Verify() != oxelSuccess) return oxelFailure;
    if (converter.ConvertsAnyRow() && ycc == YccSide::kInput && InputStartsInsidePair(converter)) {
      return converter.Fail(oxelErrInvalidYCCRegion);
    }
    const _hmwUID& source = FormatOf(converter.m_pInput);
    const _hmwUID destination = converter.OutputFormat();
    return converter.VerifyPair(IsFormatSupported(source, destination, ycc, accepts, factories), oxelErrFormatRefused);
  }

  /// Whether the input's region that DoEffect converts starts on the second pixel of a pair: DoEffect refuses it, as
  /// the rows would take Cr for Cb.
  template <class Converter>
  static bool InputStartsInsidePair(const Converter& converter) {
    if (!FindFormat(FormatOf(converter.m_pInput)).HasPixelPairs()) return false;
    const koJXBbox2l region = converter.PlanRegions({converter.m_pInput}).source;
    return (int64_t{region.offset.x} + converter.m_oROI.offset.x - converter.m_oOutputOffset.x) % 2 != 0;
  }

  /// DoEffect: the rows of the first of `factories` that gives a routine for the pair.
  template <class Converter>
  static int DoEffect(Converter& converter, std::span<const RoutineFactory> factories, YccSide ycc) {
    using enum ChannelKind;
    const koJXBbox2l& region = converter.m_oFullProcessedRegion;
    const koJXImageHelper& input = converter.m_oInputView;
    const koJXImageHelper& output = converter.m_oOutputView;
    const FormatInfo& from = FindFormat(input.m_Format);
    const FormatInfo& to = FindFormat(output.m_Format);
    const bool to_ycc = ycc == YccSide::kOutput;
    if (StartsInsidePair(to_ycc ? output : input, region)) return converter.RefusePair(oxelErrInvalidYCCRegion);
    const RowRoutine routine = FindRoutine(
        factories, {from, to, ColumnLimitsOf(input, region), converter.m_bUseSSE2 != 0, converter.m_bDoFiltering != 0});
    if (!routine) return converter.RefusePair(oxelErrFormatRefused);

    // A row's seed is its input row. From 8 bits to an 8-bit frame of pairs that is not split into fields, the rows
    // take these seeds in reverse order; from such a frame to 8 bits they keep them in order.
    const bool all_bytes = from.kind == k8Bit && to.kind == k8Bit && (to_ycc ? to : from).HasPixelPairs();
    const bool reverses_seeds = to_ycc && all_bytes && !to.IsSplitField();
    const koJXBbox2l& processed = converter.m_oProcessedRegion;
    const int row_step = converter.m_nProcessingMode & koJXModeSkipAllLines ? 2 : 1;
    const auto seed = [&](int y) {
      if (!reverses_seeds) return y + input.m_OffsetY;
      const int index = (y - region.offset.y) / row_step;
      return converter.GetInputOffsetYFromAdjustedProcessedRegionOffsetY(processed.size.y - 1 - index);
    };
    const RowOptions options = {.poll = all_bytes ? Poll::kNever : Poll::kAfterEachRow, .parallel = true};
    return converter.ForEachRow(OneThreadOverInput(options, converter.GetRowImages()), [&](const Row& row) {
      routine(row, converter.m_bDoDithering ? RowDither(seed(row.y)) : RowDither());
    });
  }
};

}  // namespace kojx::convert
