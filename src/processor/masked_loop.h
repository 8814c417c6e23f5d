// The loop of the ready-made pixel effects: an operation on each enabled sample, mixed in by the mask.
#pragma once

#include <cstdint>
#include <type_traits>

#include "jx/format/format_uids.h"
#include "jx/pixel/sample_mix.h"
#include "jx/processor/channels.h"
#include "jx/processor/row.h"

namespace kojx::processor {

/// The samples per pixel of a format that the loop runs with this type of sample; 0 for any other format.
template <class Sample>
int MaskedLoopChannels(const _hmwUID& format) {
  constexpr bool kBytes = std::is_same_v<Sample, uint8_t>;
  if (format == (kBytes ? OXELUID_RGBA_RAW_32 : OXELUID_RGBA_RAW_64)) return 4;
  return format == (kBytes ? OXELUID_MONO_RAW_8 : OXELUID_MONO_RAW_16) ? 1 : 0;
}

inline bool IsMaskedLoopFormat(const _hmwUID& format) {
  return MaskedLoopChannels<uint8_t>(format) != 0 || MaskedLoopChannels<uint16_t>(format) != 0;
}

inline uint8_t MixByMask(uint8_t kept, uint8_t result, uint8_t mask) {
  return ApplyMask(kept, result, mask, LerpTable);
}
inline uint16_t MixByMask(uint16_t kept, uint16_t result, uint16_t mask) { return ApplyMask(kept, result, mask); }

/// Writes one row of `channels` samples per pixel. `operation(index, channel)` gives the result for the row's sample
/// number `index`; it is called only where that is needed. Disabled channels, and pixels under a mask of 0, get the
/// samples of `dominant`. The channel bits do not apply to mono.
template <class Sample, class Operation>
void RunMaskedLoop(const Row& row, int channels, unsigned mode, const Sample* dominant, const Operation& operation) {
  const unsigned enabled = channels == 1 ? unsigned{koJXModeAllChannels} : mode;
  Sample* out = row.Out<Sample>();
  ptrdiff_t index = 0;
  for (int x = 0; x < row.width; ++x) {
    const Sample mask = row.mask.AtOr(x, koJXFormat<Sample>::kUnity);
    for (int channel = 0; channel < channels; ++channel, ++index) {
      const bool computed = mask != 0 && IsChannelEnabled(enabled, channel);
      out[index] = computed ? MixByMask(dominant[index], Sample(operation(index, channel)), mask) : dominant[index];
    }
  }
}

}  // namespace kojx::processor
