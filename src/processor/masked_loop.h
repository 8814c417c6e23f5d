// The loop of the per-pixel effects: an operation on each enabled sample, mixed in by the mask.
//
// A mask sample of 0 (or below, in S2.14 and float) keeps the whole source pixel; unity takes the result; a value
// between mixes the two. Disabled channels keep the source, and the channel bits do not apply to mono.
#pragma once

#include <array>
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

/// How a partial mask mixes a result into the source on bytes. The two differ by a code on some inputs, and each effect
/// is defined with one of them. Deeper samples always take LerpNorm.
enum class Mix {
  kTable,  ///< LerpTable: two look-ups in oxelNormMult.
  kNorm,   ///< LerpNorm: rounded once.
};

/// What a disabled sample gets.
enum class Disabled {
  kSource,     ///< The source's sample.
  kUntouched,  ///< Nothing: the output keeps what it held.
};

/// The choices of the loop. The defaults are those of the ready-made effects of the bases.
struct LoopPolicy {
  Mix mix = Mix::kTable;
  Disabled disabled = Disabled::kSource;
};

/// The policy of the effects that mix bytes by LerpNorm.
inline constexpr LoopPolicy kNormMix = {.mix = Mix::kNorm};

/// What the mask leaves of `result`, by the policy's mix.
template <Mix kMix, class Sample>
Sample MixByMask(Sample kept, Sample result, Sample mask) {
  if constexpr (std::is_same_v<Sample, uint8_t> && kMix == Mix::kTable) {
    return ApplyMask(kept, result, mask, LerpTable);
  } else {
    return ApplyMask(kept, result, mask);
  }
}

namespace masked_loop_detail {

template <LoopPolicy kPolicy, class Sample>
void Store(Sample* out, Sample source, bool enabled, bool kept, Sample mask, Sample result) {
  if (!enabled) {
    if constexpr (kPolicy.disabled == Disabled::kSource) *out = source;
  } else {
    *out = kept ? source : MixByMask<kPolicy.mix>(source, result, mask);
  }
}

}  // namespace masked_loop_detail

/// Writes one row of `channels` samples per pixel. `operation(index, channel)` gives the result for the row's sample
/// number `index`; it is called only where that is needed. The samples that are kept come from `source`, which may be
/// the output row itself. The mask is read in the samples of the image.
template <LoopPolicy kPolicy = LoopPolicy{}, class Sample, class Operation>
void RunMaskedLoop(const Row& row, int channels, unsigned mode, const Sample* source, const Operation& operation) {
  const unsigned enabled = channels == 1 ? unsigned{koJXModeAllChannels} : mode;
  Sample* out = row.Out<Sample>();
  ptrdiff_t index = 0;
  for (int x = 0; x < row.width; ++x) {
    const Sample mask = row.mask.AtOr(x, koJXFormat<Sample>::kUnity);
    const bool kept = mask <= 0;
    for (int channel = 0; channel < channels; ++channel, ++index) {
      const bool computed = !kept && IsChannelEnabled(enabled, channel);
      masked_loop_detail::Store<kPolicy>(out + index, source[index], IsChannelEnabled(enabled, channel), kept, mask,
                                         computed ? Sample(operation(index, channel)) : Sample{});
    }
  }
}

/// The same for an operation that computes a whole pixel at once: `operation(x, result)` fills `result` with the
/// `channels` samples for pixel `x`, and is called only where the mask is above 0.
template <LoopPolicy kPolicy = LoopPolicy{}, class Sample, class Operation>
void RunMaskedPixels(const Row& row, int channels, unsigned mode, const Sample* source, const Operation& operation) {
  const unsigned enabled = channels == 1 ? unsigned{koJXModeAllChannels} : mode;
  Sample* out = row.Out<Sample>();
  std::array<Sample, 4> result = {};
  for (int x = 0; x < row.width; ++x, source += channels, out += channels) {
    const Sample mask = row.mask.AtOr(x, koJXFormat<Sample>::kUnity);
    const bool kept = mask <= 0;
    if (!kept) operation(x, result.data());
    for (int channel = 0; channel < channels; ++channel) {
      masked_loop_detail::Store<kPolicy>(out + channel, source[channel], IsChannelEnabled(enabled, channel), kept, mask,
                                         result[channel]);
    }
  }
}

}  // namespace kojx::processor
