// The two recurrences of error diffusion. A chain is one channel of one row: Next turns its next sample into a byte.
#pragma once

#include <cstdint>

#include "jx/base/rounding.h"
#include "jx/pixel/sse2.h"

namespace kojx::convert {

struct FloatChain {
  /// From here on floats are whole numbers, so limiting a value to it changes neither its byte nor its remainder. It
  /// keeps an infinity or a NaN out of the remainder, where it would spoil the rest of the row.
  static constexpr float kLimit = 0x1p24f;

  FloatChain(float gain, float offset, double start) : gain(gain), offset(offset), remainder(float(start)) {}

  uint8_t Next(float sample) {
    const float value = sample * gain + offset;
    const float sum = (value > -kLimit ? (value < kLimit ? value : kLimit) : -kLimit) + remainder;
    const int32_t whole = _mm_cvttss_si32(_mm_set_ss(sum));
    const int64_t floor = int64_t{whole} - (static_cast<float>(whole) > sum);
    remainder = sum - static_cast<float>(floor);
    return Saturate<uint8_t>(floor);
  }

  float gain;
  float offset;
  float remainder;
};

/// In 16.16 fixed point. Unsigned, so that the sum wraps as it does in a vector lane.
struct FixedChain {
  static constexpr uint32_t kFraction = 0xFFFF;

  FixedChain(int gain, int offset, double start)
      : gain(Wrap<uint32_t>(gain)), offset(Wrap<uint32_t>(offset)), remainder(oxelRnd(start * 65536) & kFraction) {}

  uint8_t Next(int sample) {
    const uint32_t sum = Wrap<uint32_t>(sample) * gain + offset + remainder;
    remainder = sum & kFraction;
    return Saturate<uint8_t>(Wrap<int32_t>(sum) >> 16);
  }

  uint32_t gain;
  uint32_t offset;
  uint32_t remainder;
};

}  // namespace kojx::convert
