// Which images the splitter and the joiner put together: a `whole` with an alpha plane, and a `part` that holds one of
// its planes.
#pragma once

#include "jx/format/format_info.h"
#include "jx/processor/row_runner.h"

namespace kojx::convert {

/// Whether rows of the two can be moved without misreading either.
constexpr bool HaveSameSamples(const FormatInfo& whole, const FormatInfo& part) {
  return whole.HasPixelPairs() && whole.HasAlphaPlane() && whole.SampleSize() > 0 && part.HasPixelPairs() &&
         part.kind == whole.kind;
}

/// Whether, beyond that, they are the pairs that Verify accepts.
constexpr bool HaveSameColors(const FormatInfo& whole, const FormatInfo& part) {
  return whole.order == ComponentOrder::kCbYCrY && !part.HasAlpha() && whole.Is601() == part.Is601() &&
         whole.levels == LevelRange::kVideo && part.levels == LevelRange::kVideo;
}

constexpr RowOptions PlaneRowOptions(const FormatInfo& whole) {
  return {.poll = whole.kind == ChannelKind::k8Bit ? Poll::kNever : Poll::kAfterEachRow, .parallel = true};
}

}  // namespace kojx::convert
