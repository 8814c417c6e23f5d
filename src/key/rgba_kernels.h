// The kernel table of the keyers that take the four RGBA formats, one row for each sample type.
#pragma once

#include <array>
#include <cstdint>

#include "jx/format/format_uids.h"

namespace kojx::key {

/// A sample type, handed to a row maker.
template <class T>
struct SampleOf {
  using type = T;
};

/// The rows of a kernel table for RGBA_RAW_32, RGBA_RAW_64, RGBA_S2_14 and RGBA_FLOAT, in that order:
/// `row(format, SampleOf<T>{})` gives the row of the format whose samples are T.
template <class Kernel, class Row>
constexpr std::array<Kernel, 4> RgbaKernels(Row row) {
  return {row(&OXELUID_RGBA_RAW_32, SampleOf<uint8_t>{}), row(&OXELUID_RGBA_RAW_64, SampleOf<uint16_t>{}),
          row(&OXELUID_RGBA_S2_14, SampleOf<int16_t>{}), row(&OXELUID_RGBA_FLOAT, SampleOf<float>{})};
}

}  // namespace kojx::key
