// The row converters of the safe-colour limiter: a 4:2:2 row of one sample type to another, through a 3 by 4 matrix.
#pragma once

#include <cstdint>

#include "jx/base/uid.h"
#include "jx/pixel/format_traits.h"

namespace kojx::grade::legal {

/// One row to convert. The converter reads nothing outside 2 * width samples of each row.
struct koJXConvertYCC422ToYCC422Attributes {
  uint32_t use_sse2;
  _hmwUID source_format;       ///< Chooses the converter; not read by it.
  _hmwUID destination_format;  ///< Gives the order of a lone last pixel.
  const void* source;          ///< Any alignment.
  void* destination;           ///< Any alignment.
  int width;                   ///< Pixels.
  const float* coefficients;   ///< 16, from ConversionCoefficients::GetCoefficients for the two formats.
};

/// Converts a row and returns 0. Every group Cb', Y0', Cr', Y1' is, in single precision, with t = m1 Cb + m2 Cr + m3:
/// Y' = m0 Y + t, Cb' = m5 Cb + m6 Cr + m7, Cr' = m9 Cb + m10 Cr + m11, each sum from left to right.
///
/// The vector stage takes eight pixels a step and rounds ties to even, then saturates; with a luma gain of 1 it adds
/// luma unmultiplied. The pair stage saturates, then rounds halves up (S2.14 away from zero), so the two can differ by
/// one code at ties. A lone last pixel gets the luma before it and the last group's Cb, or, in a row of one, black
/// and neutral chroma.
template <class Source, class Destination>
int koJXConvertRowYCC422ToYCC422(const koJXConvertYCC422ToYCC422Attributes& attributes);

/// The instance for a pair of formats, or null when either side has none of the sample types.
using RowConverter = int (*)(const koJXConvertYCC422ToYCC422Attributes&);
RowConverter FindRowConverter(const _hmwUID& source, const _hmwUID& destination);

}  // namespace kojx::grade::legal
