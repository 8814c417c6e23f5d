// What the general two-pass resampler and that of the pan-and-zoom transform are both asked to do.
#pragma once

#include "jx/base/error_codes.h"
#include "jx/base/geometry.h"
#include "jx/image/image_view.h"
#include "jx/pixel/sample_traits.h"
#include "transform/two_pass/line/line_layout.h"

namespace kojx::transform::two_pass {

/// The arguments of TransformImageTwoPass.
struct Request {
  const koJXImageHelper& background;
  bool background_is_dominant;
  const koJXImageHelper& input;
  koJXVector2l input_offset;
  const koJXImageHelper& output;
  koJXBbox2l region;           ///< Inside the output.
  koJXVector2l output_offset;  ///< From the output's coordinates to the background's.
  bool even_lines;
  bool odd_lines;
  unsigned concurrency;
  int group;

  /// The request of TransformImageTwoPass's arguments as both transform bases take them: the region is clipped to
  /// the output, the line flags are ints.
  static Request Of(const koJXImageHelper& background, int background_is_dominant, const koJXImageHelper& input,
                    const koJXVector2l& input_offset, const koJXImageHelper& output, const koJXBbox2l& region,
                    const koJXVector2l& output_offset, int even_lines, int odd_lines, unsigned concurrency, int group) {
    return {background,     background_is_dominant != 0,
            input,          input_offset,
            output,         region & output.Bounds(),
            output_offset,  even_lines != 0,
            odd_lines != 0, concurrency,
            group};
  }

  bool HasBackground() const { return background.HasPixels(); }
  bool WritesRow(int y) const { return y % 2 == 0 ? even_lines : odd_lines; }
  /// The rows of the output that are written, for the general resampler. Asked for neither field, it writes the odd
  /// one.
  Selection Rows() const { return {.alternate = !(even_lines && odd_lines), .parity = even_lines ? 0 : 1}; }

  /// Returns `run(trait)` for the input's type of sample. Fails if there is none, or an image has no pixels.
  template <class Run>
  int Dispatch(const Run& run) const {
    if (!input.HasPixels() || !output.HasPixels()) return oxelFailure;
    return VisitSampleType<UByte, S2_14, Float>(input.m_pImage->GetChannelType(), run, oxelFailure);
  }
};

}  // namespace kojx::transform::two_pass
