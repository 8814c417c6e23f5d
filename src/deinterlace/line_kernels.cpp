/*
 * Picks a line kernel for a sample type that is known only at run time. The wrappers cast untyped
 * lines to that type and fix the scalar or SSE2 path at compile time, so the choice is made once
 * per lookup and not per line.
 */
#include "deinterlace/line_kernels.h"

#include "deinterlace/line_kernels_sse2.h"

namespace kojx::deinterlace {
namespace {

template <class Sample, bool kSse2>
void Interpolate(const void* first, const void* second, void* out, size_t count) {
  const auto* a = static_cast<const Sample*>(first);
  const auto* b = static_cast<const Sample*>(second);
  if constexpr (kSse2) {
    sse2::InterpolateLine(a, b, static_cast<Sample*>(out), count);
  } else {
    InterpolateLine(a, b, static_cast<Sample*>(out), count);
  }
}

// The outer lines are averaged first, and both steps round up for integers: above 0, below 1 and
// current 0 give 1, then 1, although the exact value is 0.25. Changing the order would change the
// samples.
template <class Sample, bool kSse2>
void Merge(const void* above, const void* current, const void* below, void* out, size_t count) {
  const auto* a = static_cast<const Sample*>(above);
  const auto* c = static_cast<const Sample*>(current);
  const auto* b = static_cast<const Sample*>(below);
  if constexpr (kSse2) {
    sse2::MergeLine(a, c, b, static_cast<Sample*>(out), count);
  } else {
    MergeLine(a, c, b, static_cast<Sample*>(out), count);
  }
}

}  // namespace

// The `sse2` argument is taken as given; the processor is not tested here.
InterpolateFunction FindInterpolate(oxelChannelType type, bool sse2) {
  switch (type) {
    case OXEL_CHANNEL_8BIT:
      return sse2 ? Interpolate<uint8_t, true> : Interpolate<uint8_t, false>;
    case OXEL_CHANNEL_16BIT:
      return sse2 ? Interpolate<uint16_t, true> : Interpolate<uint16_t, false>;
    case OXEL_CHANNEL_S2_14:
      return sse2 ? Interpolate<int16_t, true> : Interpolate<int16_t, false>;
    case OXEL_CHANNEL_FLOAT:
      return sse2 ? Interpolate<float, true> : Interpolate<float, false>;
    default:
      return nullptr;
  }
}

MergeFunction FindMerge(oxelChannelType type, bool sse2) {
  switch (type) {
    case OXEL_CHANNEL_8BIT:
      return sse2 ? Merge<uint8_t, true> : Merge<uint8_t, false>;
    case OXEL_CHANNEL_16BIT:
      return sse2 ? Merge<uint16_t, true> : Merge<uint16_t, false>;
    case OXEL_CHANNEL_S2_14:
      // The flag has no effect for this type or for float: asking for SSE2 still returns the
      // scalar kernel, not null.
      return Merge<int16_t, false>;
    case OXEL_CHANNEL_FLOAT:
      return Merge<float, false>;
    default:
      return nullptr;
  }
}

// Null here can also mean a type that FindMerge does take, such as float, so callers need a scalar
// fallback.
MergeFunction FindMergeSse2(oxelChannelType type) {
  switch (type) {
    case OXEL_CHANNEL_8BIT:
      return Merge<uint8_t, true>;
    case OXEL_CHANNEL_16BIT:
      return Merge<uint16_t, true>;
    default:
      return nullptr;
  }
}

}  // namespace kojx::deinterlace
