// How the vector warp turns a position in its source into a pixel: the kernels of the transforms, over a source that
// is surrounded by the fill pixel, and the inside fraction of a position.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "jx/base/geometry.h"
#include "jx/base/memory.h"
#include "jx/base/rounding.h"
#include "jx/pixel/sse2.h"
#include "jx/transform/transform_helper.h"
#include "transform/one_pass/samplers.h"

namespace kojx::warp {

using transform::Point;

/// The sampling format of a koJXTransformHelper.
template <class Helper>
struct HelperTraits;
template <class Format>
struct HelperTraits<koJXTransformHelper<Format>> {
  using type = Format;
};
template <class Helper>
using FormatOf = typename HelperTraits<Helper>::type;

/// Positions farther than this from the origin, and NaN, sample nothing: they give the fill pixel and an inside
/// fraction of 0. The test comes before any conversion to an integer.
inline constexpr double kFarthest = 1073741824.0;

inline bool IsReachable(Point point) {
  // Four comparisons rather than two magnitudes, which would pack the point into one register through memory.
  return (point.x >= -kFarthest) & (point.x <= kFarthest) & (point.y >= -kFarthest) & (point.y <= kFarthest);
}

/// Where an unreachable position samples: every kernel gives the fill pixel there.
inline constexpr Point kNowhere = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};

/// The sample that says "wholly inside".
template <class Sample>
constexpr Sample FullInside() {
  if constexpr (std::is_floating_point_v<Sample>) {
    return Sample{1};
  } else if constexpr (std::is_signed_v<Sample>) {
    return Sample{16384};
  } else {
    return Sample{255};
  }
}

/// How far inside `box` the position lies: 0 outside it, rising over `ramp` source pixels from each edge to full scale.
/// A ramp of 0 gives a hard edge.
template <class Sample>
Sample InsideFraction(Point point, const koJXBbox2l& box, double ramp) {
  const double left = box.offset.x, top = box.offset.y;
  const double right = double(box.offset.x) + box.size.x - 1, bottom = double(box.offset.y) + box.size.y - 1;
  if (!(point.x >= left && point.x <= right && point.y >= top && point.y <= bottom)) return Sample{0};
  if (ramp == 0 ||
      (point.x >= left + ramp && point.x <= right - ramp && point.y >= top + ramp && point.y <= bottom - ramp)) {
    return FullInside<Sample>();
  }
  const double ratio = std::min({point.x - left, right - point.x, point.y - top, bottom - point.y}) / ramp;
  if constexpr (std::is_floating_point_v<Sample>) {
    return Sample(ratio);
  } else if constexpr (std::is_signed_v<Sample>) {
    return RoundSaturate<Sample>(ratio * 16384);
  } else {
    const double scaled = ratio * 255 + 0.5;
    return scaled <= 0 ? Sample{0} : TruncSaturate<Sample>(std::min(scaled, 255.0));
  }
}

/// `box` less a border of the given widths. What the border leaves of it may be empty.
inline koJXBbox2l LessBorder(const koJXBbox2l& box, unsigned left, unsigned right, unsigned top, unsigned bottom) {
  return {Saturate<int32_t>(int64_t{box.offset.x} + left), Saturate<int32_t>(int64_t{box.offset.y} + top),
          Saturate<int32_t>(int64_t{box.size.x} - left - right), Saturate<int32_t>(int64_t{box.size.y} - top - bottom)};
}

/// Where the source lies for output pixels: `shift` takes an output position to the source's, and `box` is the part of
/// the source that is read, in output coordinates.
struct SourcePlace {
  koJXVector2l shift;
  koJXBbox2l box;
};

/// The place of the source part `part` (in source coordinates) for a region at `roi_offset` written at `output_offset`.
/// Where the shift or the box lies beyond what an int holds, far beyond kFarthest of every output pixel, the source is
/// out of reach: the box is empty and the shift none.
inline SourcePlace PlaceSource(const koJXVector2l& roi_offset, const koJXVector2l& output_offset,
                               const koJXBbox2l& part) {
  const int64_t shift_x = int64_t{roi_offset.x} - output_offset.x, shift_y = int64_t{roi_offset.y} - output_offset.y;
  const int64_t x = part.offset.x - shift_x, y = part.offset.y - shift_y;
  const auto fits = [](int64_t value) {
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
  };
  if (!fits(shift_x) || !fits(shift_y) || !fits(x) || !fits(y) || !fits(x + part.size.x) || !fits(y + part.size.y)) {
    return {};
  }
  return {{int(shift_x), int(shift_y)}, {int(x), int(y), part.size.x, part.size.y}};
}

/// The fast path's bilinear kernel writes floats as one polynomial; the complete path's along the rows for four
/// channels. Both take the bicubic kernel of the transforms.
template <class Format>
using FastBilinear = transform::Bilinear<Format, transform::FloatForm::kExpanded>;
template <class Format>
using CellBilinear = transform::Bilinear<Format, transform::FloatForm::kByChannels>;

/// FastBilinear for 8-bit mono pixels, four at a time in vector lanes, to the same bytes: the top and bottom pairs of
/// four squares fill eight 16-bit lanes, both rows are stepped across at once, and then the rows down.
struct MonoByteBilinearInLanes : FastBilinear<koJXFormat1Channel<koJXTransFormatUByte>> {
  using Format = koJXFormat1Channel<koJXTransFormatUByte>;
  using FourPixels = std::array<transform::PixelOf<Format>, 4>;

  static FourPixels ApplyFour(const transform::Window<Format>* squares, const Fraction* across, const Fraction* down) {
    const auto pair = [&](int i, int y) {
      return static_cast<int16_t>(LoadUnaligned<uint16_t>(squares[i].Address(0, y)));
    };
    const __m128i pairs =
        _mm_setr_epi16(pair(0, 0), pair(1, 0), pair(2, 0), pair(3, 0), pair(0, 1), pair(1, 1), pair(2, 1), pair(3, 1));
    const __m128i four_across = sse2::Load<8>(across);
    const __m128i rows = transform::LerpByteWords(sse2::EvenBytes(pairs), sse2::OddBytes(pairs),
                                                  _mm_unpacklo_epi64(four_across, four_across));
    const __m128i pixels = transform::LerpByteWords(rows, _mm_srli_si128(rows, 8), sse2::Load<8>(down));
    return std::bit_cast<FourPixels>(_mm_cvtsi128_si32(_mm_packus_epi16(pixels, pixels)));
  }
};

/// The fast path's bilinear kernel where the processor's switch allows vector lanes.
template <class Format>
struct FastBilinearInLanesOf {
  using type = FastBilinear<Format>;
};
template <>
struct FastBilinearInLanesOf<koJXFormat1Channel<koJXTransFormatUByte>> {
  using type = MonoByteBilinearInLanes;
};
template <class Format>
using FastBilinearInLanes = typename FastBilinearInLanesOf<Format>::type;

template <class Format>
using Bicubic = transform::Bicubic<Format>;

template <class Format, class Kernel>
using Sampler = transform::SquareSampler<Format, Kernel>;

}  // namespace kojx::warp
