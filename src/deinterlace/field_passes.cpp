#include "deinterlace/field_passes.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "deinterlace/field_rows.h"
#include "jx/color/color_in_format.h"
#include "jx/flow/motion_tools.h"
#include "jx/format/format.h"
#include "jx/image/image_tools.h"
#include "jx/image/region_copy.h"
#include "jx/image/roi_check.h"
#include "jx/processor/fields.h"
#include "jx/processor/fill.h"
#include "jx/processor/run_plan.h"

namespace kojx::deinterlace {
namespace {

/// The output whose other field holds input row `line`: A for odd rows, B for even ones.
const koJXImageHelper& AltOutputOf(const FieldViews& views, int line) {
  return line % 2 != 0 ? *views.output_a : *views.output_b;
}

/// Input row `line`, mirrored into the input: -1 is row 1, H is row H - 2, and a single row serves for all.
int Mirrored(int line, int height) {
  if (height == 1) return 0;
  if (line < 0) return 1;
  if (line >= height) return height - 2;
  return line;
}

/// Copies one line, and its alpha line, unless the two are the same memory. The input may be another image over the
/// output's memory, whose line can overlap the one that it is copied to.
void CopyLine(const FieldViews& views, const koJXImageHelper& from, int from_y, const koJXImageHelper& to,
              const Row& row) {
  const unsigned char* source = from.GetPixelPtr(row.x, from_y);
  unsigned char* target = to.GetPixelPtr(row.x, row.y);
  if (source != target) std::memmove(target, source, views.line_bytes);
  if (!views.separate_alpha) return;
  const unsigned char* alpha_source = from.GetAlphaPtr(row.x, from_y);
  unsigned char* alpha_target = to.GetAlphaPtr(row.x, row.y);
  if (alpha_source != alpha_target) std::memmove(alpha_target, alpha_source, views.alpha_bytes);
}

/// Whether the rows of a pass may run in parallel because nothing can see their order. They reach the images through
/// the views, which the runner does not see: each output is tested here against what the rows read.
bool Unobserved(const RunSettings& settings, const Policy& policy, const FieldViews& views,
                const AdaptiveViews* adaptive) {
  if (!policy.parallel_unless_observed) return false;
  const auto apart = [&](const koJXImageHelper* output) {
    const auto unobserved = [&](const RowImages& read) {
      return RunsInParallel(settings, read, {.parallel_unless_observed = true});
    };
    if (!unobserved({.region = views.region, .out = output, .in = views.input})) return false;
    if (!adaptive) return true;
    return unobserved({.region = views.region,
                       .out = output,
                       .in = adaptive->comparison_a,
                       .in_b = adaptive->comparison_b,
                       .mask = adaptive->motion_a}) &&
           unobserved({.region = views.region, .out = output, .in = adaptive->motion_b});
  };
  // Two outputs over the same memory would take each other's rows in the order they come.
  return apart(views.output_a) && apart(views.output_b) &&
         RunsInParallel(settings, {.region = views.region, .out = views.output_a, .in = views.output_b},
                        {.parallel_unless_observed = true});
}

/// Whether the rows read another image than an output over that output's memory, or write two outputs over each
/// other's memory. Working copies are made of an output that is read and of an input or comparison image over an
/// output's memory, but the rows of one output can write over those of the other: the rows then go in the order of one
/// thread, at every concurrency.
bool MeetsAnotherImageOverAnOutput(const FieldViews& views, const AdaptiveViews* adaptive) {
  const koJXImageHelper* const read[] = {views.input, adaptive ? adaptive->comparison_a : nullptr,
                                         adaptive ? adaptive->comparison_b : nullptr, views.output_b};
  for (const koJXImageHelper* output : {views.output_a, views.output_b}) {
    if (!output || !output->HasPixels()) continue;
    for (const koJXImageHelper* view : read) {
      if (view && view != output && view->HasPixels() && view->m_pImage != output->m_pImage &&
          ReadsWhatItWrites({.out = output, .in = view})) {
        return true;
      }
    }
  }
  return false;
}

RunStatus Walk(const RunSettings& settings, const Policy& policy, const FieldViews& views, RowFunction body,
               const AdaptiveViews* adaptive = nullptr) {
  const RowOptions options{.parallel = policy.parallel && !MeetsAnotherImageOverAnOutput(views, adaptive),
                           .parallel_unless_observed = Unobserved(settings, policy, views, adaptive)};
  return WalkRows(settings, {.region = views.region}, options, body);
}

}  // namespace

RunStatus CopyMainField(const RunSettings& settings, const Policy& policy, const FieldViews& views) {
  return Walk(settings, policy, views, [&](const Row& row) {
    const int line = row.y - views.shift_y;
    const koJXImageHelper& output = line % 2 == 0 ? *views.output_a : *views.output_b;
    if (output.HasPixels()) CopyLine(views, *views.input, row.y, output, row);
  });
}

RunStatus CopyAltField(const RunSettings& settings, const Policy& policy, const FieldViews& views) {
  return Walk(settings, policy, views, [&](const Row& row) {
    const int line = row.y - views.shift_y;
    const koJXImageHelper& output = AltOutputOf(views, line);
    if (!output.HasPixels()) return;
    const int source = line % 2 != 0 ? line - 1 : Mirrored(line + 1, views.input_height);
    CopyLine(views, *views.input, source + views.shift_y, output, row);
  });
}

RunStatus InterpolateAltField(const RunSettings& settings, const Policy& policy, const FieldViews& views,
                              InterpolateFunction color, InterpolateFunction alpha, size_t color_count) {
  const koJXImageHelper& input = *views.input;
  return Walk(settings, policy, views, [&](const Row& row) {
    const int line = row.y - views.shift_y;
    const koJXImageHelper& output = AltOutputOf(views, line);
    if (!output.HasPixels()) return;
    const int above = Mirrored(line - 1, views.input_height) + views.shift_y;
    const int below = Mirrored(line + 1, views.input_height) + views.shift_y;
    color(input.GetPixelPtr(row.x, above), input.GetPixelPtr(row.x, below), output.GetPixelPtr(row.x, row.y),
          color_count);
    if (views.separate_alpha) {
      alpha(input.GetAlphaPtr(row.x, above), input.GetAlphaPtr(row.x, below), output.GetAlphaPtr(row.x, row.y),
            size_t(row.width));
    }
  });
}

namespace {

/// The instance of `Kernel<Sample, Layout>` for the sample type and colour model of a format; null for others.
template <class Function, template <class, Layout> class Kernel>
Function FindKernel(oxelChannelType type, const _hmwUID& format) {
  const auto of_layout = [&]<class Sample>() -> Function {
    if (oxelIsFormatYCC(format)) return Kernel<Sample, Layout::kPair>::Run;
    if (oxelIsFormatRGB(format)) return Kernel<Sample, Layout::kRgba>::Run;
    if (oxelIsFormatMono(format)) return Kernel<Sample, Layout::kMono>::Run;
    return nullptr;
  };
  switch (type) {
    case OXEL_CHANNEL_8BIT:
      return of_layout.template operator()<uint8_t>();
    case OXEL_CHANNEL_16BIT:
      return of_layout.template operator()<uint16_t>();
    case OXEL_CHANNEL_S2_14:
      return of_layout.template operator()<int16_t>();
    case OXEL_CHANNEL_FLOAT:
      return of_layout.template operator()<float>();
    default:
      return nullptr;
  }
}

template <class Sample, Layout kLayout>
struct Adapt {
  static void Run(const AdaptiveInterpolateAttributes& line, const LineFacts& facts) {
    AdaptiveInterpolate<Sample, kLayout>(line, facts);
  }
};

template <class Sample, Layout kLayout>
struct Show {
  static void Run(const AdaptiveInterpolateAttributes& line, const LineFacts& facts, const void* pair_color) {
    AdaptiveShow<Sample, kLayout>(line, facts, static_cast<const Sample*>(pair_color));
  }
};

}  // namespace

AdaptiveFunction FindAdaptive(oxelChannelType type, const _hmwUID& format) {
  return FindKernel<AdaptiveFunction, Adapt>(type, format);
}

ShowFunction FindShow(oxelChannelType type, const _hmwUID& format) {
  return FindKernel<ShowFunction, Show>(type, format);
}

RunStatus AdaptAltField(const RunSettings& settings, const Policy& policy, const FieldViews& views,
                        const AdaptiveViews& adaptive, AdaptiveFunction kernel,
                        const AdaptiveInterpolateAttributes& common, const LineFacts& facts) {
  const koJXImageHelper& input = *views.input;
  return Walk(
      settings, policy, views,
      [&](const Row& row) {
        const int line = row.y - views.shift_y;
        const bool for_a = line % 2 != 0;
        const koJXImageHelper& output = AltOutputOf(views, line);
        const koJXImageHelper& comparison = for_a ? *adaptive.comparison_a : *adaptive.comparison_b;
        const koJXImageHelper& motion = for_a ? *adaptive.motion_a : *adaptive.motion_b;
        if (!output.HasPixels()) return;
        if (!comparison.HasPixels() || (!facts.threshold && !motion.HasPixels())) return;
        const int above = Mirrored(line - 1, views.input_height) + views.shift_y;
        const int below = Mirrored(line + 1, views.input_height) + views.shift_y;
        AdaptiveInterpolateAttributes record = common;
        record.aboveLine = input.GetPixelPtr(row.x, above);
        record.belowLine = input.GetPixelPtr(row.x, below);
        record.inputLine = input.GetPixelPtr(row.x, row.y);
        record.comparisonLine = comparison.GetPixelPtr(row.x, row.y);
        record.motionLine = reinterpret_cast<const float*>(motion.GetPixelPtr(row.x, row.y));
        record.outputLine = output.GetPixelPtr(row.x, row.y);
        if (views.separate_alpha) {
          record.aboveAlphaLine = input.GetAlphaPtr(row.x, above);
          record.belowAlphaLine = input.GetAlphaPtr(row.x, below);
          record.inputAlphaLine = input.GetAlphaPtr(row.x, row.y);
          record.comparisonAlphaLine = comparison.GetAlphaPtr(row.x, row.y);
          record.outputAlphaLine = output.GetAlphaPtr(row.x, row.y);
        }
        kernel(record, facts);
      },
      &adaptive);
}

RunStatus ShowFields(const RunSettings& settings, const Policy& policy, const FieldViews& views,
                     const AdaptiveViews& adaptive, ShowFunction kernel, const AdaptiveInterpolateAttributes& common,
                     const LineFacts& facts, const void* pair_color) {
  const koJXImageHelper& input = *views.input;
  return Walk(
      settings, policy, views,
      [&](const Row& row) {
        const auto draw = [&](const koJXImageHelper& output, const koJXImageHelper& comparison,
                              const koJXImageHelper& motion) {
          if (!output.HasPixels() || !(facts.threshold ? comparison.HasPixels() : motion.HasPixels())) return;
          AdaptiveInterpolateAttributes record = common;
          record.inputLine = input.GetPixelPtr(row.x, row.y);
          if (facts.threshold) {
            record.comparisonLine = comparison.GetPixelPtr(row.x, row.y);
          } else {
            record.motionLine = reinterpret_cast<const float*>(motion.GetPixelPtr(row.x, row.y));
          }
          record.outputLine = output.GetPixelPtr(row.x, row.y);
          if (views.separate_alpha) record.outputAlphaLine = output.GetAlphaPtr(row.x, row.y);
          kernel(record, facts, pair_color);
        };
        draw(*views.output_a, *adaptive.comparison_a, *adaptive.motion_a);
        draw(*views.output_b, *adaptive.comparison_b, *adaptive.motion_b);
      },
      &adaptive);
}

LineFacts FactsOf(IWGImage* input, bool threshold) {
  const _hmwUID format = FormatOf(input);
  return {.threshold = threshold,
          .videoLevels = oxelIsFormatVideoLevels(format) != 0,
          .lumaSecond = oxelIsFormatAlternateYUV(format) != 0};
}

PairColor::PairColor(const _hmwUID& format) { oxelGetColorInFormat(koJXColor(0, 0, 1, 1), format, samples); }

FieldViews ViewsOf(const koJXBbox2l& region, int shift_y, const koJXImageHelper& input, const koJXImageHelper& output_a,
                   const koJXImageHelper& output_b, int line_bytes) {
  const koJXImageHelper& first = output_a.m_pImage ? output_a : output_b;
  const bool separate_alpha = oxelIsFormatWithSeparateAlpha(first.GetFormat()) != 0;
  return {.region = region,
          .shift_y = shift_y,
          .input = &input,
          .input_height = input.m_Height,
          .output_a = &output_a,
          .output_b = &output_b,
          .line_bytes = size_t(line_bytes),
          .separate_alpha = separate_alpha,
          .alpha_bytes = size_t(input.m_HelperChannelSize) * region.size.x};
}

// ---- What both deinterlacers check and prepare

namespace {

bool IsAdaptive(koJXDeinterlaceMode mode) {
  return mode >= koJXDeinterlaceModeAdaptive && mode <= koJXDeinterlaceModeMotionAdaptiveShow;
}

bool MeasuresMotion(koJXDeinterlaceMode mode) {
  return mode == koJXDeinterlaceModeMotionAdaptive || mode == koJXDeinterlaceModeMotionAdaptiveShow;
}

/// The ROI at the offset lies inside the output, or is empty.
bool Fits(const Frames& frames, IWGImage* output) {
  const koJXBbox2l placed = frames.roi.MovedTo(frames.output_offset);
  return placed.IsEmpty() || BoundsOf(output).Contains(placed);
}

}  // namespace

int CheckFrames(const Policy& policy, const Frames& frames, bool verifying) {
  const _hmwUID format = FormatOf(frames.input);
  if (!verifying) {
    // Either output may be absent, so the base's checks of output A are made only when it is set.
    if (!frames.input) return oxelErrNoInputImage;
    if (!koJXVerifyPixelArray(frames.input)) return oxelErrInputHasNoPixels;
    if (!HasAddressablePixels(frames.input)) return oxelErrFormatNotSupported;
    if (!IsFieldFormat(format)) return oxelErrFormatRefused;
    if (frames.output_a) {
      if (!koJXVerifyPixelArray(frames.output_a)) return oxelErrOutputHasNoPixels;
      if (!HasAddressablePixels(frames.output_a)) return oxelErrFormatNotSupported;
      if (FormatOf(frames.output_a) != format) return oxelErrFormatsDiffer;
      if (!Fits(frames, frames.output_a)) return oxelErrRegionOutsideOutput;
    }
  }
  if (frames.output_b == frames.output_a) return oxelErrImagesNotDistinct;
  for (IWGImage* comparison : {frames.comparison_a, frames.comparison_b}) {
    if (!comparison) continue;
    if (!koJXVerifyPixelArray(comparison)) return oxelErrInputHasNoPixels;
    if (!HasAddressablePixels(comparison)) return oxelErrFormatNotSupported;
    if (FormatOf(comparison) != format) return oxelErrFormatsDiffer;
    if (BoundsOf(comparison) != BoundsOf(frames.input)) return oxelErrImageSizesDiffer;
  }
  if (IWGImage* const output = frames.output_b) {
    if (!koJXVerifyPixelArray(output)) return oxelErrOutputHasNoPixels;
    if (!HasAddressablePixels(output)) return oxelErrFormatNotSupported;
    if (FormatOf(output) != format) return oxelErrFormatsDiffer;
    if (!Fits(frames, output)) return oxelErrRegionOutsideOutput;
    if (verifying) {
      IWGImage* const inputs[] = {frames.input};
      const koJXVector2l offsets[] = {{0, 0}};
      if (const int code = koJXVerifyROIAndMask(0, inputs, offsets, 1, output, nullptr, BoundsOf(frames.input),
                                                frames.roi, frames.output_offset, 0, 0, 0)) {
        return code;
      }
    }
  }
  const koJXDeinterlaceMode last =
      policy.advanced ? koJXDeinterlaceModeAdvancedAdaptive : koJXDeinterlaceModeMotionReconstruction;
  if (frames.mode < koJXDeinterlaceModeCopyAltField || frames.mode > last) return oxelErrInvalidDeinterlaceMode;
  if (frames.mode >= koJXDeinterlaceModeAdaptive &&
      ((frames.output_a && !frames.comparison_a) || (frames.output_b && !frames.comparison_b))) {
    return oxelErrNoInputImage;
  }
  // The mask compares every row with both.
  if (frames.mode == koJXDeinterlaceModeAdvancedAdaptive && (!frames.comparison_a || !frames.comparison_b)) {
    return oxelErrNoInputImage;
  }
  const auto is_fraction = [](double value) { return value >= 0 && value <= 1; };
  if (!is_fraction(frames.min_threshold) || !is_fraction(frames.max_threshold) ||
      !(frames.min_threshold <= frames.max_threshold)) {
    return oxelErrInvalidRange;
  }
  return oxelErrNone;
}

namespace {

/// A view of `image`, or of a copy of it where the run writes what it reads: of `rows` in the image's own place, or of
/// the whole image in the motion-mask mode, whose passes read beyond the processed rows.
int BindRead(IWGImage* image, bool copy_it, const koJXBbox2l& rows, bool whole, const koJXVector2l& offset,
             iptr<IWGImage>& copy, koJXImageHelper& view) {
  if (!copy_it) {
    view = koJXImageHelper(image, offset);
    return oxelErrNone;
  }
  if (!CopyRegion(image, whole ? BoundsOf(image) : rows, copy)) return oxelErrOutOfMemory;
  view = koJXImageHelper(copy, offset);
  return oxelErrNone;
}

/// A mono float image of the input's size, with the motion of `lines` (0x100 the odd fields, 0x200 the even ones, 0
/// none) and of `more_lines` between `comparison` and the input.
int BindMotion(const Frames& frames, IWGImage* comparison, unsigned lines, unsigned more_lines,
               const koJXVector2l& offset, iptr<IWGImage>& motion, koJXImageHelper& view) {
  const koJXBbox2l bounds = BoundsOf(frames.input);
  if (koJXCreateAndAllocImage(IID_IWGImage, bounds.size.x, bounds.size.y, OXELUID_MONO_FLOAT, 0, motion.Receive()) <
          0 ||
      !motion) {
    return oxelErrOutOfMemory;
  }
  // A frame of one row has no row of odd index, whose motion then no row reads: the flow takes no field of no rows.
  const auto has_rows = [&](unsigned fields) { return fields != koJXModeSkipEvenLines || bounds.size.y > 1; };
  for (const unsigned fields : {lines, more_lines}) {
    if (fields != 0 && has_rows(fields) &&
        koJXEstimateMotion(comparison, frames.input, motion, 5 * frames.min_threshold, 5 * frames.max_threshold,
                           fields) != 0) {
      return oxelErrOutOfMemory;
    }
  }
  view = koJXImageHelper(motion, offset);
  return oxelErrNone;
}

}  // namespace

int BindFrames(const Policy& policy, const Frames& frames, const Placement& placement, const Bindings& bindings) {
  const koJXVector2l offset = {-placement.shift_x, -placement.shift_y};
  const koJXBbox2l& clip = placement.clip;
  const bool whole = frames.mode == koJXDeinterlaceModeAdvancedAdaptive;
  const auto overlaps_output = [&](const koJXBbox2l& rows) {
    return !(rows.MovedBy({placement.shift_x, placement.shift_y}) & placement.output_region).IsEmpty();
  };
  const auto is_output = [&](IWGImage* image) { return image == frames.output_a || image == frames.output_b; };
  // Another image over an output's memory, at any place.
  const auto lies_under_output = [&](IWGImage* image) {
    for (IWGImage* output : {frames.output_a, frames.output_b}) {
      if (output && output != image && SharesMemory(image, output)) return true;
    }
    return false;
  };

  // The motion reconstruction reads its images whole, through views of its own, before anything is written.
  if (frames.mode == koJXDeinterlaceModeMotionReconstruction) {
    bindings.input = koJXImageHelper(frames.input, offset);
    bindings.comparison_a = bindings.comparison_b = bindings.motion_a = bindings.motion_b = koJXImageHelper();
    return oxelErrNone;
  }

  const koJXBbox2l lines =
      koJXBbox2l(clip.offset.x, clip.offset.y - 1, clip.size.x, clip.size.y + 2) & BoundsOf(frames.input);
  bool copy_input = is_output(frames.input) && overlaps_output(lines);
  // Unshifted and alone, each row is read before it is written. With both outputs, the second output's pass would read
  // rows of the input that the first one's has written.
  if (policy.copy_rule == CopyRule::kUnlessAloneInPlace && placement.shift_x == 0 && placement.shift_y == 0 &&
      (frames.output_a == nullptr || frames.output_b == nullptr)) {
    copy_input = false;
  }
  // Another image over an output's memory is read as it was before the run too: the new field reads the rows beside
  // its own, which the main field's pass, or the rows before it, would otherwise have written.
  copy_input = copy_input || lies_under_output(frames.input);
  if (const int code = BindRead(frames.input, copy_input, lines, whole, offset, bindings.input_copy, bindings.input)) {
    return code;
  }

  // The rows of each field that the field bits leave alone, whatever output rows they land on.
  const bool odd_shift = placement.shift_y % 2 != 0;
  const bool skip_even = HasAny(placement.processing_mode, odd_shift ? koJXModeSkipOddLines : koJXModeSkipEvenLines);
  const bool skip_odd = HasAny(placement.processing_mode, odd_shift ? koJXModeSkipEvenLines : koJXModeSkipOddLines);
  bindings.comparison_a = bindings.comparison_b = bindings.motion_a = bindings.motion_b = koJXImageHelper();
  if (!IsAdaptive(frames.mode) && !whole) return oxelErrNone;
  // Output A's new rows are the odd ones, output B's the even ones; the show of motion draws both fields, and the show
  // of differences and the motion mask read both comparison images on every row.
  const unsigned odd = skip_odd ? 0u : unsigned{koJXModeSkipEvenLines};
  const unsigned even = skip_even ? 0u : unsigned{koJXModeSkipOddLines};
  const bool both = frames.mode == koJXDeinterlaceModeMotionAdaptiveShow;
  const bool every_row = frames.mode == koJXDeinterlaceModeAdaptiveShow || whole;
  struct Side {
    IWGImage* comparison;
    bool needed;
    unsigned lines, more_lines;
    iptr<IWGImage>& copy;
    koJXImageHelper& view;
    iptr<IWGImage>& motion;
    koJXImageHelper& motion_view;
  };
  const Side sides[] = {
      {frames.comparison_a, every_row || !skip_odd, odd, both ? even : 0u, bindings.comparison_a_copy,
       bindings.comparison_a, bindings.motion_image_a, bindings.motion_a},
      {frames.comparison_b, every_row || !skip_even, even, both ? odd : 0u, bindings.comparison_b_copy,
       bindings.comparison_b, bindings.motion_image_b, bindings.motion_b},
  };
  for (const Side& side : sides) {
    if (!side.comparison) continue;
    if (MeasuresMotion(frames.mode)) {
      if (const int code =
              BindMotion(frames, side.comparison, side.lines, side.more_lines, offset, side.motion, side.motion_view)) {
        return code;
      }
    }
    if (!side.needed) continue;
    // A comparison image that lies over an output's memory is read as it was before the run, as one that is an output.
    const bool copy_it = (is_output(side.comparison) && overlaps_output(clip)) || lies_under_output(side.comparison);
    if (const int code = BindRead(side.comparison, copy_it, clip, whole, offset, side.copy, side.view)) return code;
  }
  return oxelErrNone;
}

void FillOutputs(const Policy& policy, const Frames& frames, const koJXColor& color, unsigned processing_mode,
                 const koJXBbox2l& region, const koJXBbox2l& hole, unsigned concurrency) {
  for (IWGImage* output : {frames.output_a, frames.output_b}) {
    if (output) {
      koJXFillImageWithColor(output, color, processing_mode, &region, &hole,
                             policy.fill_on_processor_threads ? concurrency : 0u);
    }
  }
}

int CheckFieldsToRebuild(const Frames& frames) {
  if (frames.mode != koJXDeinterlaceModeMotionReconstruction) return oxelErrNone;
  const koJXBbox2l bounds = BoundsOf(frames.input);
  // Without a pixel of the ROI in the input, the run only fills.
  if ((bounds & frames.roi).IsEmpty()) return oxelErrNone;
  // The flow takes frames of 2 x 2 pixels or more. The even field has the extra row of an odd height.
  const int width = bounds.size.x, even_rows = (bounds.size.y + 1) / 2, odd_rows = bounds.size.y / 2;
  const bool odd_too_small = frames.output_a && (width < 2 || odd_rows < 2);
  const bool even_too_small = frames.output_b && (width < 2 || even_rows < 2);
  return odd_too_small || even_too_small ? oxelErrInvalidDeinterlaceMode : oxelErrNone;
}

int RebuildFrames(const Frames& frames, unsigned concurrency, iptr<IWGImage>& rebuilt_a, iptr<IWGImage>& rebuilt_b) {
  iptr<IWGImage> even, odd;
  if (koJXSplitFields(frames.input, IID_IWGImage, even.Receive(), IID_IWGImage, odd.Receive(), concurrency) < 0) {
    return oxelErrOutOfMemory;
  }
  // The field that each output lacks, taken from its comparison image, which may be the other output.
  iptr<IWGImage> compared_a, compared_b;
  if (frames.output_a && koJXSplitFields(frames.comparison_a, IID_IWGImage, nullptr, IID_IWGImage, compared_a.Receive(),
                                         concurrency) < 0) {
    return oxelErrOutOfMemory;
  }
  if (frames.output_b && koJXSplitFields(frames.comparison_b, IID_IWGImage, compared_b.Receive(), IID_IWGImage, nullptr,
                                         concurrency) < 0) {
    return oxelErrOutOfMemory;
  }
  // The whole frame is interpolated.
  const auto rebuild = [&](iptr<IWGImage>& compared, bool odd_missing, iptr<IWGImage>& frame) {
    iptr<IWGImage> between;
    if (koJXCloneImageNoData(compared, IID_IWGImage, between.Receive()) < 0 ||
        koJXMotionBasedInterpolateImages(compared, odd_missing ? odd : even, between, 0.5, 0) < 0) {
      return false;
    }
    compared.Reset();
    return (odd_missing ? koJXMergeFields(even, between, IID_IWGImage, frame.Receive(), concurrency)
                        : koJXMergeFields(between, odd, IID_IWGImage, frame.Receive(), concurrency)) >= 0;
  };
  if (frames.output_a && !rebuild(compared_a, true, rebuilt_a)) return oxelErrOutOfMemory;
  if (frames.output_b && !rebuild(compared_b, false, rebuilt_b)) return oxelErrOutOfMemory;
  return oxelErrNone;
}

void CopyRebuiltFrames(const Frames& frames, IWGImage* rebuilt_a, IWGImage* rebuilt_b, const koJXBbox2l& clip,
                       const koJXVector2l& at, unsigned processing_mode, unsigned concurrency) {
  const std::pair<IWGImage*, IWGImage*> copies[] = {{rebuilt_a, frames.output_a}, {rebuilt_b, frames.output_b}};
  for (const auto& [rebuilt, output] : copies) {
    if (rebuilt && output) koJXCopyImage(rebuilt, output, &clip, &at, processing_mode, concurrency);
  }
}

namespace {

AdaptiveInterpolateAttributes CommonOf(const RunViews& run) {
  const size_t sample_bytes = size_t(std::max(run.fields.input->m_HelperChannelSize, 1));
  return {.minThreshold = run.min_threshold,
          .maxThreshold = run.max_threshold,
          .inputImage = run.input,
          .componentCount = unsigned(run.fields.line_bytes / sample_bytes),
          .mode = run.mode,
          .useSIMD = run.sse2};
}

}  // namespace

RunStatus MakeAltField(const RunSettings& settings, const Policy& policy, const RunViews& run) {
  const oxelChannelType type = ChannelTypeOf(run.input);
  if (run.mode == koJXDeinterlaceModeInterpolate) {
    const InterpolateFunction interpolate = FindInterpolate(type, run.sse2);
    if (!interpolate) return {};
    return InterpolateAltField(settings, policy, run.fields, interpolate, interpolate, CommonOf(run).componentCount);
  }
  const AdaptiveFunction kernel = FindAdaptive(type, FormatOf(run.input));
  if (!kernel) return {};
  return AdaptAltField(settings, policy, run.fields, run.adaptive, kernel, CommonOf(run),
                       FactsOf(run.input, run.mode == koJXDeinterlaceModeAdaptive));
}

RunStatus ShowMeasure(const RunSettings& settings, const Policy& policy, const RunViews& run) {
  const ShowFunction kernel = FindShow(ChannelTypeOf(run.input), FormatOf(run.input));
  if (!kernel) return {};
  const PairColor blue(FormatOf(run.input));
  return ShowFields(settings, policy, run.fields, run.adaptive, kernel, CommonOf(run),
                    FactsOf(run.input, run.mode == koJXDeinterlaceModeAdaptiveShow), blue.samples);
}

void InterpolateInputLine(IWGImage* input, bool sse2, void* line0, void* line1, void* out, int count) {
  if (const InterpolateFunction interpolate = FindInterpolate(ChannelTypeOf(input), sse2)) {
    interpolate(line0, line1, out, size_t(std::max(count, 0)));
  }
}

void ShowLine(IWGImage* input, koJXDeinterlaceMode mode, double low, double high, void* line, void* comparison,
              float* motion, void* output, void* output_alpha, int count) {
  if (!input) return;
  const ShowFunction kernel = FindShow(ChannelTypeOf(input), FormatOf(input));
  if (!kernel) return;
  const AdaptiveInterpolateAttributes record = {.inputLine = line,
                                                .comparisonLine = comparison,
                                                .motionLine = motion,
                                                .outputLine = output,
                                                .outputAlphaLine = output_alpha,
                                                .minThreshold = low,
                                                .maxThreshold = high,
                                                .inputImage = input,
                                                .componentCount = unsigned(std::max(count, 0)),
                                                .mode = mode};
  const PairColor blue(FormatOf(input));
  kernel(record, FactsOf(input, mode == koJXDeinterlaceModeAdaptiveShow), blue.samples);
}

}  // namespace kojx::deinterlace
