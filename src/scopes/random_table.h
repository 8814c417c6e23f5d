// The scopes' only source of randomness: a fixed table, so that a point lands where it does on any thread.
#pragma once

#include <array>
#include <cstdint>

namespace kojx::scopes {

/// 1024 numbers uniform in [0, 1), with six decimals. Only the first 1021 are ever read.
extern const std::array<float, 1024> randLUT;

/// Entry i mod 1021, for any i.
inline float RandomAt(int64_t i) {
  const int64_t index = i % 1021;
  return randLUT[index < 0 ? index + 1021 : index];
}

}  // namespace kojx::scopes
