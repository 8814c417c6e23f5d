/*
 * Converts single rows of samples between mono, luma, grey RGBA and chroma-first 4:2:2 pairs. The
 * mono and luma conversions go through MonoToLuma and LumaToMono, except for two diffusing cases
 * that have arithmetic of their own. No state is kept between calls: a diffusing function takes
 * the row's first remainder as `start` and drops the last one. The template bodies live here, so a
 * combination of types links only if it is instantiated at the end.
 */
#include "jx/convert/mono_rows.h"

#include <cmath>
#include <functional>

#include "convert/mono/mono_levels.h"

using namespace kojx;
using namespace kojx::convert;

template <class Source, class Destination>
void koJXConvertMonoToRGBA(int /*use_sse2*/, const Source* mono, Destination* rgba, int count, koJXAlphaMode mode) {
  // The computed mode gets full scale here too, but the loop then takes the grey instead.
  const Destination constant_alpha = mode == koJXAlphaModeZero ? 0 : kFullScale<Destination>;
  for (ptrdiff_t x = 0; x < count; ++x) {
    const Destination gray = mono[x];
    rgba[4 * x] = rgba[4 * x + 1] = rgba[4 * x + 2] = gray;
    rgba[4 * x + 3] = mode == koJXAlphaModeComputed ? gray : constant_alpha;
  }
}

// No dither start is passed, so nothing is diffused. Byte luma gets video levels, so 16-bit mono 0
// and 65535 become 16 and 235; S2.14 and float luma stays at full range.
template <class Source, class Destination>
void koJXConvertMonoToY(int use_sse2, const Source* mono, Destination* luma, int count) {
  MonoToLuma(use_sse2, mono, luma, count);
}

// Byte luma is stretched from video levels: for 16-bit mono the gain is 65535 / 219, so 16 becomes
// 0 and 235 becomes 65535. Byte mono comes from a table instead. S2.14 and float luma only changes
// its depth.
template <class Source, class Destination>
void koJXConvertYToMono(int use_sse2, const Source* luma, Destination* mono, int count) {
  LumaToMono(use_sse2, luma, mono, count);
}

template <class Source, class Destination>
void koJXConvertMonoToYWithErrorDiffusion(int use_sse2, const Source* mono, Destination* luma, int count,
                                          double start) {
  if constexpr (std::is_same_v<Source, float>) {
    // The converter adds the remainder last. Here it comes first, which can move the last bit of a sum.
    float remainder = static_cast<float>(start);
    for (int x = 0; x < count; ++x) {
      // The whole part is stored and the fraction carried on. Mono 0.5 twice with a start of 0.25:
      // 0.25 + 16 + 109.5 = 125.75 stores 125 and carries 0.75, then 126.25 stores 126 and carries
      // 0.25.
      const float sum = (remainder + kByteLuma.EncodeOffset()) + kByteLuma.EncodeScale() * mono[x];
      luma[x] = TruncSaturate<uint8_t>(sum);
      // The excess of a saturated sum is not carried: 300.5 stores 255 and passes on 0.5. A NaN or
      // infinite sum passes on 0, as it would otherwise spoil the rest of the row.
      remainder = std::isfinite(sum) ? sum - std::floor(sum) : 0;
    }
  } else {
    MonoToLuma(use_sse2, mono, luma, count, start);
  }
}

template <class Source, class Destination>
void koJXConvertYToMonoWithErrorDiffusion(int use_sse2, const Source* luma, Destination* mono, int count,
                                          double start) {
  // Byte luma needs a path of its own, because LumaToMono ignores the dither start for it.
  if constexpr (std::is_same_v<Source, uint8_t>) {
    constexpr int kGain = 76309;  // 255 / 219 in 16.16
    // In 16.16, luma 16 gives 16 * 76309 - 1220945 = -1, just under 0, and luma 126 gives 8393989,
    // about 128.08.
    constexpr int kOffset = -(kByteLuma.zero * kGain + 1);
    koJXLinearTransformUbyteToUbyteWithErrorDiffusionFP16(use_sse2, luma, mono, count, kGain, kOffset, start);
  } else {
    LumaToMono(use_sse2, luma, mono, count, start);
  }
}

template <class Source, class Destination>
void koJXConvertYToUYVY(int /*use_sse2*/, const Source* luma, Destination* pairs, int count) {
  // Grey has no colour, so both chroma samples are neutral: 128 in bytes, 0 in S2.14 and float.
  // Byte luma 16, 235 becomes 128, 16, 128, 235.
  constexpr Destination kNeutral = std::is_same_v<Destination, uint8_t> ? coding::Video8::kChroma.zero : 0;
  WriteGrayPairs(luma, pairs, count, kChromaFirst, kNeutral, std::identity());
}

template <class Source, class Destination>
void koJXConvertUYVYToY(int /*use_sse2*/, const Source* pairs, Destination* luma, int count) {
  // Chroma is dropped and the luma codes are unchanged, so bytes are still at video levels
  // afterwards.
  ReadLuma(pairs, luma, count, kChromaFirst, std::identity());
}

// Source and destination have the same depth here, since the samples are copied without scaling:
// the caller converts the depth first.
template void koJXConvertMonoToRGBA(int, const uint8_t*, uint8_t*, int, koJXAlphaMode);
template void koJXConvertMonoToRGBA(int, const int16_t*, int16_t*, int, koJXAlphaMode);
template void koJXConvertMonoToRGBA(int, const float*, float*, int, koJXAlphaMode);

template void koJXConvertMonoToY(int, const uint8_t*, uint8_t*, int);
template void koJXConvertMonoToY(int, const uint8_t*, int16_t*, int);
template void koJXConvertMonoToY(int, const uint8_t*, float*, int);
template void koJXConvertMonoToY(int, const uint16_t*, uint8_t*, int);
template void koJXConvertMonoToY(int, const uint16_t*, int16_t*, int);
template void koJXConvertMonoToY(int, const uint16_t*, float*, int);
template void koJXConvertMonoToY(int, const int16_t*, uint8_t*, int);
template void koJXConvertMonoToY(int, const int16_t*, int16_t*, int);
template void koJXConvertMonoToY(int, const int16_t*, float*, int);
template void koJXConvertMonoToY(int, const float*, uint8_t*, int);
template void koJXConvertMonoToY(int, const float*, int16_t*, int);
template void koJXConvertMonoToY(int, const float*, float*, int);

template void koJXConvertYToMono(int, const uint8_t*, uint8_t*, int);
template void koJXConvertYToMono(int, const uint8_t*, uint16_t*, int);
template void koJXConvertYToMono(int, const uint8_t*, int16_t*, int);
template void koJXConvertYToMono(int, const uint8_t*, float*, int);
template void koJXConvertYToMono(int, const int16_t*, uint8_t*, int);
template void koJXConvertYToMono(int, const int16_t*, uint16_t*, int);
template void koJXConvertYToMono(int, const int16_t*, int16_t*, int);
template void koJXConvertYToMono(int, const int16_t*, float*, int);
template void koJXConvertYToMono(int, const float*, uint8_t*, int);
template void koJXConvertYToMono(int, const float*, uint16_t*, int);
template void koJXConvertYToMono(int, const float*, int16_t*, int);
template void koJXConvertYToMono(int, const float*, float*, int);

template void koJXConvertMonoToYWithErrorDiffusion(int, const uint8_t*, uint8_t*, int, double);
template void koJXConvertMonoToYWithErrorDiffusion(int, const uint16_t*, uint8_t*, int, double);
template void koJXConvertMonoToYWithErrorDiffusion(int, const int16_t*, uint8_t*, int, double);
template void koJXConvertMonoToYWithErrorDiffusion(int, const float*, uint8_t*, int, double);

template void koJXConvertYToMonoWithErrorDiffusion(int, const uint8_t*, uint8_t*, int, double);
template void koJXConvertYToMonoWithErrorDiffusion(int, const int16_t*, uint8_t*, int, double);
template void koJXConvertYToMonoWithErrorDiffusion(int, const float*, uint8_t*, int, double);

template void koJXConvertYToUYVY(int, const uint8_t*, uint8_t*, int);
template void koJXConvertYToUYVY(int, const int16_t*, int16_t*, int);
template void koJXConvertYToUYVY(int, const float*, float*, int);

template void koJXConvertUYVYToY(int, const uint8_t*, uint8_t*, int);
template void koJXConvertUYVYToY(int, const int16_t*, int16_t*, int);
template void koJXConvertUYVYToY(int, const float*, float*, int);
