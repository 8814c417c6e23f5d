// The line kernels of the field effects: the average of two lines and the vertical 1-2-1 merge of three, per sample.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jx/format/format_enums.h"
#include "jx/pixel/sample_mix.h"

namespace kojx::deinterlace {

/// out = the average of `first` and `second`, halves rounded up for integers.
template <class Sample>
void InterpolateLine(const Sample* first, const Sample* second, Sample* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = AverageOfTwo(first[i], second[i]);
}

/// out = the average of the current sample and the average of those above and below, each halving rounded as in
/// InterpolateLine.
template <class Sample>
void MergeLine(const Sample* above, const Sample* current, const Sample* below, Sample* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = AverageOfTwo(AverageOfTwo(above[i], below[i]), current[i]);
}

/// The kernels over untyped lines of `count` samples.
using InterpolateFunction = void (*)(const void* first, const void* second, void* out, size_t count);
using MergeFunction = void (*)(const void* above, const void* current, const void* below, void* out, size_t count);

/// The kernels for a sample type, on the SSE2 path or not; null for a type they do not take. Both paths give the same
/// samples. The merge has an SSE2 path only for 8-bit and 16-bit samples, which FindMergeSse2 gives alone.
InterpolateFunction FindInterpolate(oxelChannelType type, bool sse2);
MergeFunction FindMerge(oxelChannelType type, bool sse2);
MergeFunction FindMergeSse2(oxelChannelType type);

}  // namespace kojx::deinterlace
