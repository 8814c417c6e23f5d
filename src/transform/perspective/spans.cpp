/*
 * Produces the pixels of one span by pairing a stepper or box filter, which follows the mapping,
 * with an unpacker that reads the source line. Byte spans without a fill are offered to the
 * integer paths first, and what those turn down takes the general route. Polyphase spans have an
 * entry of their own, since their stepper also needs the filter bank and a scale.
 */
#include "transform/perspective/spans.h"

#include "transform/perspective/box_spans.h"
#include "transform/perspective/span_steppers.h"

namespace kojx::transform::two_pass {

template <class T>
void ResampleSpan(OneDInterpolationTypes filter, const ProjectedSpan<T>& span, const BytePaths& paths) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    if (!span.fill && ResampleByteSpan(filter, span, paths)) return;
  }
  LineUnpacker<T> source(span.source, span.fill);
  if (filter == koJXOneDNearestNeighbor) {
    ResampleSpanNearestNeighbor(ProjectionStepper<T>(span.WrittenMapping()), source, span.out);
  } else if (filter == koJXOneDLinear) {
    ResampleSpanLinearly(ProjectionStepper<T>(span.WrittenMapping()), source, span.out);
  } else if (span.fill) {
    // The box filters get the mapping of all output pixels, not WrittenMapping, because
    // GenerateSkipping is told of the stride separately.
    GenerateSkipping(EdgeBoxFilter<T>(span.mapping, source), span.walk.stride == 2, span.out);
  } else {
    GenerateSkipping(InsideBoxFilter<T>(span.mapping, source), span.walk.stride == 2, span.out);
  }
}

template <class T>
void ResamplePolyphaseSpan(const ProjectedSpan<T>& span, const PassSettings<T>& settings, double filter_scale) {
  // Written pixels lie `stride` output pixels apart, which lengthens the distance that the stepper
  // measures. At stride 2, steps of 3 source pixels measure 6, and 6 * filter_scale / 2 is again 3
  // * filter_scale.
  const ProjectionTapStepper<T> stepper(span.WrittenMapping(), settings, filter_scale / span.walk.stride);
  LineUnpacker<T> source(span.source, span.fill);
  ResampleSpanPolyphase(stepper, source, span.out);
}

// The templates are defined only here, so another sample type needs its own instantiation to link.
template void ResampleSpan(OneDInterpolationTypes, const ProjectedSpan<uint8_t>&, const BytePaths&);
template void ResampleSpan(OneDInterpolationTypes, const ProjectedSpan<int16_t>&, const BytePaths&);
template void ResampleSpan(OneDInterpolationTypes, const ProjectedSpan<float>&, const BytePaths&);
template void ResamplePolyphaseSpan(const ProjectedSpan<uint8_t>&, const PassSettings<uint8_t>&, double);
template void ResamplePolyphaseSpan(const ProjectedSpan<int16_t>&, const PassSettings<int16_t>&, double);
template void ResamplePolyphaseSpan(const ProjectedSpan<float>&, const PassSettings<float>&, double);

}  // namespace kojx::transform::two_pass
