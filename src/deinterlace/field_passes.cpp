#include "deinterlace/field_passes.h"

#include "jx/base/memory.h"
#include "jx/format/format.h"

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

/// Copies one line, and its alpha line, unless the two are the same memory.
void CopyLine(const FieldViews& views, const koJXImageHelper& from, int from_y, const koJXImageHelper& to,
              const Row& row) {
  const unsigned char* source = from.GetPixelPtr(row.x, from_y);
  unsigned char* target = to.GetPixelPtr(row.x, row.y);
  if (source != target) koJXMemCopy(source, target, views.line_bytes, 1);
  if (!views.separate_alpha) return;
  const unsigned char* alpha_source = from.GetAlphaPtr(row.x, from_y);
  unsigned char* alpha_target = to.GetAlphaPtr(row.x, row.y);
  if (alpha_source != alpha_target) koJXMemCopy(alpha_source, alpha_target, views.alpha_bytes, 1);
}

RunStatus Walk(const RunSettings& settings, const Policy& policy, const FieldViews& views, RowFunction body) {
  return WalkRows(settings, {.region = views.region}, {.parallel = policy.parallel}, body);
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
  static void Run(const AdaptiveInterpolateAttributes& line) { AdaptiveInterpolate<Sample, kLayout>(line); }
};

template <class Sample, Layout kLayout>
struct Show {
  static void Run(const AdaptiveInterpolateAttributes& line, const void* pair_color) {
    AdaptiveShow<Sample, kLayout>(line, static_cast<const Sample*>(pair_color));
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
                        const AdaptiveInterpolateAttributes& common) {
  const koJXImageHelper& input = *views.input;
  return Walk(settings, policy, views, [&](const Row& row) {
    const int line = row.y - views.shift_y;
    const bool for_a = line % 2 != 0;
    const koJXImageHelper& output = AltOutputOf(views, line);
    const koJXImageHelper& comparison = for_a ? *adaptive.comparison_a : *adaptive.comparison_b;
    const koJXImageHelper& motion = for_a ? *adaptive.motion_a : *adaptive.motion_b;
    if (!output.HasPixels()) return;
    if (!comparison.HasPixels() || (!common.threshold && !motion.HasPixels())) return;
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
    kernel(record);
  });
}

RunStatus ShowFields(const RunSettings& settings, const Policy& policy, const FieldViews& views,
                     const AdaptiveViews& adaptive, ShowFunction kernel, const AdaptiveInterpolateAttributes& common,
                     const void* pair_color) {
  const koJXImageHelper& input = *views.input;
  return Walk(settings, policy, views, [&](const Row& row) {
    const auto draw = [&](const koJXImageHelper& output, const koJXImageHelper& comparison,
                          const koJXImageHelper& motion) {
      if (!output.HasPixels() || !(common.threshold ? comparison.HasPixels() : motion.HasPixels())) return;
      AdaptiveInterpolateAttributes record = common;
      record.inputLine = input.GetPixelPtr(row.x, row.y);
      if (common.threshold) {
        record.comparisonLine = comparison.GetPixelPtr(row.x, row.y);
      } else {
        record.motionLine = reinterpret_cast<const float*>(motion.GetPixelPtr(row.x, row.y));
      }
      record.outputLine = output.GetPixelPtr(row.x, row.y);
      if (views.separate_alpha) record.outputAlphaLine = output.GetAlphaPtr(row.x, row.y);
      kernel(record, pair_color);
    };
    draw(*views.output_a, *adaptive.comparison_a, *adaptive.motion_a);
    draw(*views.output_b, *adaptive.comparison_b, *adaptive.motion_b);
  });
}

}  // namespace kojx::deinterlace
