// The SSE2 forms of the line kernels. Sixteen bytes a step, then the scalar formula for the tail; aligned results are
// streamed, and each line ends with a fence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "deinterlace/line_kernels.h"
#include "jx/pixel/sse2.h"

namespace kojx::deinterlace::sse2 {

using namespace kojx::sse2;

/// The rounding average of sixteen bytes of samples.
template <class Sample>
inline __m128i Average(__m128i a, __m128i b) {
  if constexpr (std::is_same_v<Sample, uint8_t>) return AverageBytes(a, b);
  if constexpr (std::is_same_v<Sample, uint16_t>) return AverageWords(a, b);
  if constexpr (std::is_same_v<Sample, int16_t>) return AverageSignedWords(a, b);
  if constexpr (std::is_same_v<Sample, float>) {
    return _mm_castps_si128(_mm_mul_ps(_mm_add_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b)), _mm_set1_ps(0.5f)));
  }
}

template <class Sample>
void InterpolateLine(const Sample* first, const Sample* second, Sample* out, size_t count) {
  constexpr size_t kStep = 16 / sizeof(Sample);
  size_t i = 0;
  for (; i + kStep <= count; i += kStep) {
    Stream(static_cast<void*>(out + i), Average<Sample>(Load(first + i), Load(second + i)));
  }
  deinterlace::InterpolateLine(first + i, second + i, out + i, count - i);
  StreamFence();
}

template <class Sample>
void MergeLine(const Sample* above, const Sample* current, const Sample* below, Sample* out, size_t count) {
  constexpr size_t kStep = 16 / sizeof(Sample);
  size_t i = 0;
  for (; i + kStep <= count; i += kStep) {
    Stream(static_cast<void*>(out + i),
           Average<Sample>(Average<Sample>(Load(above + i), Load(below + i)), Load(current + i)));
  }
  deinterlace::MergeLine(above + i, current + i, below + i, out + i, count - i);
  StreamFence();
}

}  // namespace kojx::deinterlace::sse2
