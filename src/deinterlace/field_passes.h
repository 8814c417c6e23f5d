// The passes that both deinterlacers run: the copy of each output's main field, and the making of the field it lacks.
#pragma once

#include <cstddef>

#include "deinterlace/adaptive_kernels.h"
#include "deinterlace/line_kernels.h"
#include "jx/base/geometry.h"
#include "jx/image/image_view.h"
#include "jx/processor/row_runner.h"

namespace kojx::deinterlace {

/// How a deinterlacer runs its passes.
struct Policy {
  bool parallel = true;  ///< Spreads the rows of each pass over threads.
};

/// What the passes read and write. Rows and columns are the output's; the input view has the offsets that take them
/// to the input's.
struct FieldViews {
  koJXBbox2l region;
  int shift_y = 0;
  const koJXImageHelper* input = nullptr;  ///< The input, or its working copy.
  int input_height = 0;
  const koJXImageHelper* output_a = nullptr;  ///< Keeps the even input rows. Without pixels when absent.
  const koJXImageHelper* output_b = nullptr;  ///< Keeps the odd input rows.
  size_t line_bytes = 0;                      ///< Colour bytes of one line.
  bool separate_alpha = false;                ///< Whether each line also has a line in an alpha plane.
  size_t alpha_bytes = 0;                     ///< Bytes of that line.
};

/// Each input row into the output whose main field it is.
RunStatus CopyMainField(const RunSettings& settings, const Policy& policy, const FieldViews& views);
/// Each row of the other field repeats the main-field row beside it: for output A the one above, for output B the one
/// below, or above at the end of an odd height.
RunStatus CopyAltField(const RunSettings& settings, const Policy& policy, const FieldViews& views);
/// Each row of the other field is the average of the rows above and below, mirrored at the edges of the input.
/// `alpha` averages the alpha lines, in samples of the same type.
RunStatus InterpolateAltField(const RunSettings& settings, const Policy& policy, const FieldViews& views,
                              InterpolateFunction color, InterpolateFunction alpha, size_t color_count);

/// The frames against which the adaptive modes weigh each output's new rows, with the views' offsets of the input.
struct AdaptiveViews {
  const koJXImageHelper* comparison_a = nullptr;  ///< For output A; without pixels when not needed.
  const koJXImageHelper* comparison_b = nullptr;
  const koJXImageHelper* motion_a = nullptr;  ///< Mono float, one weight per input pixel; for weighing by motion.
  const koJXImageHelper* motion_b = nullptr;
};

/// The line kernel for the input's sample type and colour model; null for one that it does not take.
AdaptiveFunction FindAdaptive(oxelChannelType type, const _hmwUID& format);

/// Each row of the other field is blended from the temporal value toward the spatial one by `kernel`. `common` gives
/// the thresholds, the count and the switches; the lines are filled in for each row.
RunStatus AdaptAltField(const RunSettings& settings, const Policy& policy, const FieldViews& views,
                        const AdaptiveViews& adaptive, AdaptiveFunction kernel,
                        const AdaptiveInterpolateAttributes& common);

/// Draws one line of the show; the second argument is opaque blue in the input's format, for 4:2:2.
using ShowFunction = void (*)(const AdaptiveInterpolateAttributes&, const void*);

/// The show kernel for the input's sample type and colour model; null for one that it does not take.
ShowFunction FindShow(oxelChannelType type, const _hmwUID& format);

/// Draws the measure of the adaptive modes into every row of both outputs, instead of deinterlacing.
RunStatus ShowFields(const RunSettings& settings, const Policy& policy, const FieldViews& views,
                     const AdaptiveViews& adaptive, ShowFunction kernel, const AdaptiveInterpolateAttributes& common,
                     const void* pair_color);

}  // namespace kojx::deinterlace
