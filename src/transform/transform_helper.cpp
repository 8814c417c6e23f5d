/*
 * Offers single-pixel sampling to callers that work with raw pointers: copying a small square of
 * neighbours, sampling one image, and blending two mipmap levels. Each call builds its Source or
 * LevelSampler afresh from the arguments and keeps no state between calls. For floating-point
 * samples the fill is tested first, and a fill with an infinity or NaN goes to samplers that leave
 * it out where its weight is 0. All other calls take the plain path.
 */
#include "jx/transform/transform_helper.h"

#include <algorithm>
#include <cstring>

#include "transform/one_pass/mipmap.h"
#include "transform/one_pass/samplers.h"

using namespace kojx::transform;

namespace {

// Writes kSide rows without gaps into `block`, which needs room for kSide * kSide * kChannels
// samples, and returns it. With four channels and a side of 4, row 1 starts at sample 16.
template <int kSide, class Format>
typename Format::Type* CopySquare(const Source<Format>& source, long x, long y, typename Format::Type* block) {
  // Has to outlive the window, which may refer to it instead of the image.
  typename Source<Format>::template Block<kSide> spare;
  const Window<Format> square = source.template Square<kSide>(x, y, spare);
  for (int row = 0; row < kSide; ++row) {
    // Row by row, because the window's rows need not follow each other in memory.
    std::memcpy(block + row * kSide * Format::kChannels, square.Address(0, row), kSide * sizeof(PixelOf<Format>));
  }
  return block;
}

/// BiLinearPrefilteredInterpolate for a finite fill, compiled apart from the test of the fill with the arguments of the
/// call, so that it keeps the code that the call had before the test: where the test shared its body, the mono float
/// samples took their operands in another order, and kept the other of two NaNs.
template <class Format>
[[gnu::noinline]] void MixLevels(int, const koJXImageHelper* levels, const koJXBbox2l& box,
                                 const typename Format::Type* fill, int level, double blend, double x, double y,
                                 double next_x, double next_y, typename Format::Type* out) {
  PixelOf<Format> pixel = LevelSampler<Format>(levels, level, box, fill)(Point{x, y});
  // The blend is limited to 0 to 1, and a NaN fails the comparison and counts as 0. If the
  // fraction comes out as 0, level + 1 is never touched, so the last level can be sampled with a
  // blend of 0.
  if (const auto fraction = Format::ConvertToFraction(blend > 0 ? std::min(blend, 1.0) : 0.0); fraction > 0) {
    const PixelOf<Format> coarse = LevelSampler<Format>(levels, level + 1, box, fill)(Point{next_x, next_y});
    pixel = LerpPixels<Format>(pixel, coarse, fraction);
  }
  std::ranges::copy(pixel, out);
}

/// BiLinearPrefilteredInterpolate for a fill that is not finite, with the samplers that leave it out where they weigh
/// it by 0 and its kernels compiled into it (PointSampleLeavingOutTheFill).
template <class Format>
[[gnu::flatten, gnu::noinline]] void MixLevelsLeavingOutTheFill(const koJXImageHelper* levels, const koJXBbox2l& box,
                                                                const void* fill, int level, double blend, Point fine,
                                                                Point coarse, typename Format::Type* out) {
  PixelOf<Format> pixel = LevelSampler<Format, true>(levels, level, box, fill)(fine);
  if (const auto fraction = Format::ConvertToFraction(blend > 0 ? std::min(blend, 1.0) : 0.0); fraction > 0) {
    // At a blend that rounds to one, the finer level weighs nothing, and the fill takes no part in it.
    if (fraction == Format::OneFixedPoint() && !IsFinite<Format>(pixel)) {
      // Loaded as unaligned, since the caller's fill is a bare pointer.
      PixelOf<Format> finite_fill = kojx::LoadUnaligned<PixelOf<Format>>(fill);
      // Only the samples that are not finite are replaced; the others keep their value.
      for (auto& sample : finite_fill) sample = std::isfinite(sample) ? sample : 0;
      // Sampled again because LerpPixels would still multiply the finer pixel by 0, and 0 times an
      // infinity or NaN is NaN, which would spoil the coarse result.
      pixel = LevelSampler<Format, true>(levels, level, box, &finite_fill)(fine);
    }
    pixel = LerpPixels<Format>(pixel, LevelSampler<Format, true>(levels, level + 1, box, fill)(coarse), fraction);
  }
  std::ranges::copy(pixel, out);
}

}  // namespace

template <class Format>
auto koJXTransformHelper<Format>::GetNeighbor2x2PixelValues(const Type* origin, int pitch, const koJXBbox2l& box,
                                                            const Type* fill, long x, long y, Type* block) -> Type* {
  return CopySquare<2>(Source<Format>(origin, pitch, box, fill), x, y, block);
}

// As in the 2x2 case, (x, y) is the first pixel of the square. SquareSampler, by contrast, steps
// back by one from its pixel before it fetches a square of four.
template <class Format>
auto koJXTransformHelper<Format>::GetNeighbor4x4PixelValues(const Type* origin, int pitch, const koJXBbox2l& box,
                                                            const Type* fill, long x, long y, Type* block) -> Type* {
  return CopySquare<4>(Source<Format>(origin, pitch, box, fill), x, y, block);
}

template <class Format>
void koJXTransformHelper<Format>::PointSampleInterpolate(int, const Type* origin, int pitch, const koJXBbox2l& box,
                                                         const Type* fill, koJXInterpolationType type, double x,
                                                         double y, Type* out) {
  const Source<Format> source(origin, pitch, box, fill);
  if constexpr (std::is_floating_point_v<Type>) {
    // 0 times such a fill would be NaN, so even a neighbour without weight could spoil the result.
    // Integer formats cannot hold these values and skip the test at compile time.
    if (!IsFinite<Format>(source.Fill())) {
      std::ranges::copy(PointSampleLeavingOutTheFill<FloatForm::kExpanded>(source, type, {x, y}), out);
      return;
    }
  }
  std::ranges::copy(PointSample<FloatForm::kExpanded>(source, type, {x, y}), out);
}

// `x` and `y` are positions in `level`, `next_x` and `next_y` in the level after it. `use_sse2` is
// passed on, but MixLevels ignores it.
template <class Format>
void koJXTransformHelper<Format>::BiLinearPrefilteredInterpolate(int use_sse2, const koJXImageHelper* levels,
                                                                 const koJXBbox2l& box, const Type* fill, int level,
                                                                 double blend, double x, double y, double next_x,
                                                                 double next_y, Type* out) {
  if constexpr (std::is_floating_point_v<Type>) {
    if (!IsFinite<Format>(kojx::LoadUnaligned<PixelOf<Format>>(fill))) {
      return MixLevelsLeavingOutTheFill<Format>(levels, box, fill, level, blend, {x, y}, {next_x, next_y}, out);
    }
  }
  MixLevels<Format>(use_sse2, levels, box, fill, level, blend, x, y, next_x, next_y, out);
}

// The member templates are defined only in this source, so a further format needs a line here, or
// its users fail to link.
template class koJXTransformHelper<koJXFormat1Channel<koJXTransFormatUByte>>;
template class koJXTransformHelper<koJXFormat4Channel<koJXTransFormatUByte>>;
template class koJXTransformHelper<koJXFormat1Channel<koJXTransFormatUShort>>;
template class koJXTransformHelper<koJXFormat4Channel<koJXTransFormatUShort>>;
template class koJXTransformHelper<koJXFormat1Channel<koJXTransFormatS2_14>>;
template class koJXTransformHelper<koJXFormat4Channel<koJXTransFormatS2_14>>;
template class koJXTransformHelper<koJXFormat1Channel<koJXTransFormatFloat>>;
template class koJXTransformHelper<koJXFormat4Channel<koJXTransFormatFloat>>;
