// The scopes' only source of randomness: a fixed table, so that a point lands where it does on any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kojx::scopes {

/// 1024 numbers uniform in [0, 1), with six decimals. Only the first 1021 are ever read.
extern const std::array<float, 1024> randLUT;

/// The entries that are read.
constexpr int kRandomEntries = 1021;

/// (0.5 - entry i) / 255 in single precision, for each entry: a level's dither of half of 1/255 either way.
extern const std::array<float, 1024> levelDitherLUT;

/// i mod 1021, for any i: the entry that RandomAt(i) reads.
inline int RandomIndex(int64_t i) {
  const int64_t index = i % kRandomEntries;
  return int(index < 0 ? index + kRandomEntries : index);
}

/// Entry i mod 1021, for any i.
inline float RandomAt(int64_t i) { return randLUT[size_t(RandomIndex(i))]; }

/// The index of the entry after entry `index`, for walking the table without a division per number.
inline int NextRandomIndex(int index) { return index == kRandomEntries - 1 ? 0 : index + 1; }

}  // namespace kojx::scopes
