// Resampling one span of a perspective line: a run of output pixels that one filter serves.
#pragma once

#include "transform/two_pass/line/line_writer.h"

namespace kojx::transform::two_pass {

template <class T>
struct ProjectedSpan {
  SourceLine<T> source;
  /// Null for an inside span, whose filter meets only valid pixels.
  const Pixel<T>* fill;
  /// Output position 0 is the span's first pixel, and the skipped ones count. The denominator is positive, and the
  /// position in the source grows.
  LineMapping mapping;
  Walk walk;
  OutputSpan<T> out;

  /// The mapping of the pixels that are written.
  LineMapping WrittenMapping() const { return mapping.Every(walk.stride); }
};

/// What the integer paths of 8-bit inside spans need besides.
struct BytePaths {
  bool use_sse2;
  int64_t last_valid;
};

/// For all filters but the polyphase one.
template <class T>
void ResampleSpan(OneDInterpolationTypes filter, const ProjectedSpan<T>& span, const BytePaths& paths);

template <class T>
void ResamplePolyphaseSpan(const ProjectedSpan<T>& span, const PassSettings<T>& settings, double filter_scale);

/// The integer paths. Returns false, having written nothing, for a span that they do not take.
bool ResampleByteSpan(OneDInterpolationTypes filter, const ProjectedSpan<uint8_t>& span, const BytePaths& paths);

}  // namespace kojx::transform::two_pass
