// Rows of single samples from one depth to another, and into and out of 4:2:2 rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

#include "convert/rgb/linear_row.h"
#include "convert/ycc/error_carry.h"
#include "jx/base/memory.h"
#include "jx/convert/error_diffusion.h"
#include "jx/pixel/buffer_ops.h"
#include "jx/pixel/pair_layout.h"

namespace kojx::convert {

/// The code of 1.0 at full range.
template <class Sample>
inline constexpr Sample kFullScale = FromUnit<Sample>(1.0f);

/// What takes full scale to full scale.
template <class Source, class Destination>
inline constexpr float kFullRangeGain = float{kFullScale<Destination>} / float{kFullScale<Source>};

/// The first remainder of a row's error diffusion; none for a row that is rounded.
using DitherStart = std::optional<double>;

inline DitherStart StartOf(const RowDither& dither, int channel) {
  return dither ? DitherStart(dither.Number(channel)) : std::nullopt;
}

constexpr std::array<float, 4> FourTimes(float value) { return {value, value, value, value}; }

/// sample * gain + offset, rounded as by LinearTransformRow.
template <class Source, class Destination>
void ScaleRow(bool use_sse2, const Source* source, Destination* destination, int count, float gain, float offset = 0) {
  const std::array<float, 4> offsets = FourTimes(offset);
  LinearTransformRow(use_sse2, source, destination, count, FourTimes(gain).data(), offset ? offsets.data() : nullptr);
}

/// Dithers full-range samples to the bytes from `levels.zero` over `levels.span`. Integers use 16.16 fixed point.
template <class Source>
void DiffuseRow(bool use_sse2, const Source* source, uint8_t* bytes, int count, Levels levels, double start) {
  constexpr int kOne = 1 << 16;
  const int gain = oxelRnd(double{kOne} * levels.span / kFullScale<Source>);
  const int offset = levels.zero * kOne;
  if constexpr (std::is_same_v<Source, float>) {
    koJXLinearTransformMonoToUbyteWithErrorDiffusion<koJXFormatFloat_SSE2>(
        use_sse2, source, bytes, count, FourTimes(levels.EncodeScale()).data(), FourTimes(levels.EncodeOffset()).data(),
        start);
  } else if constexpr (std::is_same_v<Source, uint8_t>) {
    koJXLinearTransformUbyteToUbyteWithErrorDiffusionFP16(use_sse2, source, bytes, count, gain, offset, start);
  } else {
    using Format = std::conditional_t<std::is_signed_v<Source>, koJXFormatS2_14_SSE2, koJXFormatUShort_SSE2>;
    koJXLinearTransformMonoToUbyteWithErrorDiffusionFP16<Format>(use_sse2, source, bytes, count, gain, offset, start);
  }
}

/// Mono or alpha to another depth. Only deeper samples that become bytes are dithered.
template <class Source, class Destination>
void ConvertFullRange(bool use_sse2, const Source* source, Destination* destination, int count,
                      [[maybe_unused]] DitherStart dither = {}) {
  constexpr bool kToBytes = std::is_same_v<Destination, uint8_t>;
  if constexpr (std::is_same_v<Source, Destination>) {
    CopySamples(source, destination, count);
  } else {
    if constexpr (kToBytes) {
      if (dither) return DiffuseRow(use_sse2, source, destination, count, coding::Full8::kColor, *dither);
    }
    if constexpr (kToBytes && std::is_same_v<Source, uint16_t>) {
      // Divides by 65536 rather than by 65535.
      for (int x = 0; x < count; ++x) destination[x] = static_cast<uint8_t>(ShiftHalfUp(source[x] * 255, 16));
    } else {
      ScaleRow(use_sse2, source, destination, count, kFullRangeGain<Source, Destination>);
    }
  }
}

/// Copies `width` pixels of 4:2:2, perhaps in place. Only bytes come in two orders, which `swap` exchanges.
template <class Sample>
void CopyPairs(const Sample* source, Sample* destination, int width, [[maybe_unused]] bool swap) {
  if (width <= 0) return;
  if constexpr (std::is_same_v<Sample, uint8_t>) {
    if (swap) return koJXShuffleYuv16Pixels(source, destination, width, 1);
  }
  CopySamples(source, destination, ptrdiff_t{2} * width);
}

/// Writes `width` pixels of 4:2:2, with `luma_of(sample)` as their luma.
template <class Sample, class LumaOf>
void WriteGrayPairs(const Sample* samples, Sample* pairs, int width, PairLayout order, Sample neutral, LumaOf luma_of) {
  for (ptrdiff_t x = 0; x < width; ++x) {
    const Sample luma = luma_of(samples[x]);
    pairs[2 * x] = order == kChromaFirst ? neutral : luma;
    pairs[2 * x + 1] = order == kChromaFirst ? luma : neutral;
  }
}

/// Writes `sample_of(luma)` for `width` pixels of 4:2:2.
template <class Sample, class SampleOf>
void ReadLuma(const Sample* pairs, Sample* samples, int width, PairLayout order, SampleOf sample_of) {
  for (ptrdiff_t x = 0; x < width; ++x) samples[x] = sample_of(pairs[2 * x + order.y0]);
}

}  // namespace kojx::convert
