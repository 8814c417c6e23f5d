// The look-up of one channel through a 1-D table: the interior rules, the end rules, the half-float index, and the mix
// of a masked run.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <type_traits>

#include "jx/base/rounding.h"

namespace kojx {

/// A borrowed array whose subscript is checked.
template <class T>
struct ArrayConstAccessor {
  const T* m_Data = nullptr;  ///< May be null when m_Size is 0.
  uint32_t m_Size = 0;

  const T& operator[](uint32_t index) const {
    if (index >= m_Size) throw std::out_of_range("Invalid ArrayAccessor subscript");
    return m_Data[index];
  }
};

/// What stands for a NaN input before a range look-up: the float with bits 0xD0FD51DA.
inline constexpr float kNaNSubstitute = -3.4e10f;

inline float WithoutNaN(float value) { return std::isnan(value) ? kNaNSubstitute : value; }

/// The half-float code of `value`, by truncation: the index of a table of 65536 entries. Both zeros give 0, magnitudes
/// below 2^-15 a signed zero, and magnitudes of 2^17 or more a signed infinity; those in [2^16, 2^17) land on codes
/// with exponent field 31, which the half-float standard keeps for infinity and NaN.
inline uint32_t HalfFloatCode(float value) {
  if (value == 0.0f) return 0;
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const uint32_t sign = bits >> 16 & 0x8000;
  const uint32_t exponent = bits >> 23 & 0xFF;
  const uint32_t mantissa = bits >> 13 & 0x3FF;
  if (exponent == 255) return sign | 0x7C00 | mantissa;
  if (exponent < 112) return sign;
  if (exponent > 143) return sign | 0x7C00;
  return sign | (exponent - 112) << 10 | mantissa;
}

/// The weight of a masked run's look-up: below 0 gives 0, above 1 gives 1, NaN stays NaN.
inline float MaskWeight(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

/// The masked mix of an input and its look-up, in this order of operations.
inline float MaskedMix(float input, float looked_up, float weight) {
  return (1.0f - weight) * input + looked_up * weight;
}

// ---- Strategies. An interpolation is a tag; an extrapolation also holds the data of its ends.

struct LinearInterpolationStrategy {};
struct NearestNeighborInterpolationStrategy {};

/// How the unit-linear ends add up. The two orders differ in the last bit, and each path is defined with one.
enum class EndSum {
  kTableFirst,  ///< (end - bound) + x: the channel functions and the 10-bit tables.
  kInputFirst,  ///< (x + end) - bound: the masked look-ups.
};

struct ClampExtrapolationStrategy {
  float m_LowInput = 0;
  float m_LowOutput = 0;
  float m_HighInput = 0;
  float m_HighOutput = 0;

  template <EndSum>
  float Low(float) const {
    return m_LowOutput;
  }
  template <EndSum>
  float High(float) const {
    return m_HighOutput;
  }
};

/// The clamp's data, then three more floats. Built only for tables of two entries or more.
struct SlopedEnds : ClampExtrapolationStrategy {
  float m_Scale = 0;
  float m_LowSlope = 0;
  float m_HighSlope = 0;
};

struct LinearExtrapolationStrategy : SlopedEnds {
  template <EndSum>
  float Low(float x) const {
    return (x - m_LowInput) * m_LowSlope + m_LowOutput;
  }
  template <EndSum>
  float High(float x) const {
    return (x - m_HighInput) * m_HighSlope + m_HighOutput;
  }
};

/// Slope 1 through the end entries. It keeps the slopes, which it never reads, so that its data is the linear one's.
struct UnitLinearExtrapolationStrategy : SlopedEnds {
  template <EndSum kSum>
  float Low(float x) const {
    return kSum == EndSum::kTableFirst ? (m_LowOutput - m_LowInput) + x : (x + m_LowOutput) - m_LowInput;
  }
  template <EndSum kSum>
  float High(float x) const {
    return kSum == EndSum::kTableFirst ? (m_HighOutput - m_HighInput) + x : (x + m_HighOutput) - m_HighInput;
  }
};

/// One channel's table over [min, max]: entry 0 belongs to min and the last entry to max. Inputs on or beyond an end
/// take the extrapolation `E`; with min >= max every input does. In half-float mode the input's code is the index.
///
/// The table is borrowed. It must have an entry, and two for linear interpolation or sloped ends, or 65536 in
/// half-float mode.
template <class I, class E>
struct InterpolatedLUT {
  InterpolatedLUT(const ArrayConstAccessor<float>& table, float min, float max, int half_indexed)
      : m_Table(table.m_Data),
        m_InputMin(min),
        m_InputMax(max),
        m_Scale(static_cast<float>(table.m_Size - 1) / (max - min)),
        m_HalfIndexed(half_indexed),
        m_LastIndex(table.m_Size - 1) {
    m_Ends.m_LowInput = min;
    m_Ends.m_LowOutput = table[0];
    m_Ends.m_HighInput = max;
    m_Ends.m_HighOutput = table[table.m_Size - 1];
    if constexpr (std::is_base_of_v<SlopedEnds, E>) {
      m_Ends.m_Scale = m_Scale;
      m_Ends.m_LowSlope = (m_Table[1] - m_Table[0]) * m_Scale;
      m_Ends.m_HighSlope = (m_Table[m_LastIndex] - m_Table[m_LastIndex - 1]) * m_Scale;
    }
  }

  /// A NaN input reads its own code in half-float mode, and is replaced by kNaNSubstitute in range mode.
  template <EndSum kSum>
  float Lookup(float x) const {
    if (m_HalfIndexed) return m_Table[HalfFloatCode(x)];
    x = WithoutNaN(x);
    if (x <= m_InputMin) return m_Ends.template Low<kSum>(x);
    if (x >= m_InputMax) return m_Ends.template High<kSum>(x);
    const float position = (x - m_InputMin) * m_Scale;
    if constexpr (std::is_same_v<I, NearestNeighborInterpolationStrategy>) {
      return m_Table[IndexAt(position + 0.5f)];
    } else {
      const uint32_t i = IndexAt(position);
      if (i == m_LastIndex) return m_Table[i];
      return (m_Table[i + 1] - m_Table[i]) * (position - static_cast<float>(i)) + m_Table[i];
    }
  }

  const float* m_Table;
  float m_InputMin;
  float m_InputMax;
  float m_Scale;  ///< Table positions per input unit.
  int32_t m_HalfIndexed;
  E m_Ends = {};
  uint32_t m_LastIndex;

 private:
  /// The entry at or below `position`, never past the table: rounding can carry the position of a large table's top
  /// inputs to its end or beyond. A position that is not a number, from bounds that are not, reads entry 0.
  uint32_t IndexAt(float position) const {
    // The usual position, in 32 bits; the rest (tables beyond 2^31 entries, NaN) saturated.
    if (position >= 0.0f && position < 2147483648.0f) {
      return std::min(static_cast<uint32_t>(static_cast<int32_t>(position)), m_LastIndex);
    }
    return static_cast<uint32_t>(std::clamp<int64_t>(TruncSaturate<int64_t>(position), 0, m_LastIndex));
  }
};

}  // namespace kojx
