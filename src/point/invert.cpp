#include "jx/point/invert.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <type_traits>

#include "jx/base/uid_list.h"
#include "jx/format/format.h"
#include "jx/pixel/sample_traits.h"
#include "jx/pixel/sse2.h"
#include "processor/masked_loop.h"

using namespace kojx;
using namespace kojx::processor;

namespace {

using InvertKernel = void(const Row& row, unsigned mode);

/// Unity minus x. S2.14 saturates, which it does from -16383 down; float is not clamped.
template <class T>
constexpr T Inverse(T x) {
  if constexpr (std::is_same_v<T, int16_t>) {
    return T(std::min(koJXFormat<T>::kUnity - x, 32767));
  } else {
    return T(koJXFormat<T>::kUnity - x);
  }
}

/// Swaps video black and white: 251 - Y in 8 bits (16 and 235 swap) and that times 257 in 16, floored at 0.
template <class T>
constexpr T InvertLuma(T luma) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    return T(std::max(251 - luma, 0));
  } else if constexpr (std::is_same_v<T, uint16_t>) {
    return T(std::max(251 * 257 - luma, 0));
  } else if constexpr (std::is_same_v<T, int16_t>) {
    return T(std::min(koJXFormat<T>::kUnity - luma, 32767));
  } else {
    return 1.0f - luma;
  }
}

/// Reflects chroma about its neutral value: 256 - C in 8 bits and that times 257 in 16, capped at the largest code.
template <class T>
constexpr T InvertChroma(T chroma) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    return T(std::min(256 - chroma, 255));
  } else if constexpr (std::is_same_v<T, uint16_t>) {
    return T(std::min(256 * 257 - chroma, 65535));
  } else if constexpr (std::is_same_v<T, int16_t>) {
    return T(std::min(-chroma, 32767));
  } else {
    return -chroma;
  }
}

/// RGB and mono. The mask mixes by LerpNorm.
template <class T, int kSamples>
void InvertRow(const Row& row, unsigned mode) {
  const T* in = row.In<T>();
  if (row.mask) {
    RunMaskedLoop<kNormMix>(row, kSamples, mode, in, [in](ptrdiff_t index, int) { return Inverse(in[index]); });
    return;
  }
  const unsigned enabled = kSamples == 1 ? unsigned{koJXModeAllChannels} : mode;
  T* out = row.Out<T>();
  for (int x = 0; x < row.width; ++x, in += kSamples, out += kSamples) {
    for (int i = 0; i < kSamples; ++i) out[i] = IsChannelEnabled(enabled, i) ? Inverse(in[i]) : in[i];
  }
}

/// The same for 8-bit and 16-bit samples, whose inverse is the complement of their bits: without a mask, each vector
/// of pixels is XORed with the enabled samples.
template <class T, int kSamples>
void InvertBitsRowSse2(const Row& row, unsigned mode) {
  if (row.mask) return InvertRow<T, kSamples>(row, mode);
  std::array<T, 4> enabled_bits = {};
  for (int i = 0; i < 4; ++i) {
    enabled_bits[i] = kSamples == 1 || IsChannelEnabled(mode, i) ? koJXFormat<T>::kMax : T{0};
  }
  const __m128i selection = sse2::Repeat(enabled_bits);
  constexpr int kPixelsPerVector = 16 / (kSamples * sizeof(T));
  const uint8_t* in = row.in;
  uint8_t* out = row.out;
  int x = 0;
  for (; x + 2 * kPixelsPerVector <= row.width; x += 2 * kPixelsPerVector, in += 32, out += 32) {
    const __m128i first = sse2::Load(in), second = sse2::Load(in + 16);
    sse2::Store(out, _mm_xor_si128(first, selection));
    sse2::Store(out + 16, _mm_xor_si128(second, selection));
  }
  if (x < row.width) InvertRow<T, kSamples>(row.From<T, kSamples>(x), mode);
}

/// 4:2:2, whose pixels are a chroma and a luma sample in either order. Neither mask nor channel bits apply.
template <class T, bool kChromaFirst>
void InvertPairsRow(const Row& row, unsigned) {
  constexpr int kLuma = kChromaFirst ? 1 : 0;
  const T* in = row.In<T>();
  T* out = row.Out<T>();
  for (int x = 0; x < row.width; ++x, in += 2, out += 2) {
    const T luma = in[kLuma], chroma = in[1 - kLuma];
    out[kLuma] = InvertLuma(luma);
    out[1 - kLuma] = InvertChroma(chroma);
  }
}

/// The kernel for a format whose pixel is four RGB samples, one mono sample or a 4:2:2 pair of a type that the effect
/// has; null for any other.
InvertKernel* SelectInvertKernel(const _hmwUID& format, bool use_sse2) {
  const FormatInfo& info = FindFormat(format);
  if (info.IsPacked() || info.HasAlphaPlane()) return nullptr;
  const int samples = info.SamplesPerPixel();
  const bool chroma_first = oxelIsFormatAlternateYUV(format) != 0;
  return VisitSampleType(oxelGetChannelTypeFromFormat(format), [&]<class Format>(Format) -> InvertKernel* {
    using T = SampleOf<Format>;
    constexpr bool kBits = std::is_unsigned_v<T>;
    if (info.IsRgb() && samples == 4) return use_sse2 && kBits ? InvertBitsRowSse2<T, 4> : InvertRow<T, 4>;
    if (info.IsMono() && samples == 1) return use_sse2 && kBits ? InvertBitsRowSse2<T, 1> : InvertRow<T, 1>;
    if (info.IsYcc422() && info.HasPixelPairs()) {
      return chroma_first ? InvertPairsRow<T, true> : InvertPairsRow<T, false>;
    }
    return nullptr;
  });
}

constexpr const _hmwUID* kFormats[] = {
    &OXELUID_RGBA_RAW_32,          &OXELUID_RGBA_RAW_64,
    &OXELUID_RGBA_S2_14,           &OXELUID_RGBA_FLOAT,
    &OXELUID_MONO_RAW_8,           &OXELUID_MONO_RAW_8_TD,
    &OXELUID_MONO_RAW_16,          &OXELUID_MONO_S2_14,
    &OXELUID_MONO_FLOAT,           &OXELUID_CbYCrY_16,
    &OXELUID_CbYCrY709_16,         &OXELUID_CbYCrY_16_SF_TFL,
    &OXELUID_CbYCrY_16_SF_TFF,     &OXELUID_CbYCrY709_16_SF_TFL,
    &OXELUID_CbYCrY709_16_SF_TFF,  &OXELUID_YCC_422_16,
    &OXELUID_YCC709_422_16,        &OXELUID_YCC_422_16_SF_NTSC,
    &OXELUID_YCC_422_16_SF_PAL,    &OXELUID_YCC709_422_16_SF_EVEN,
    &OXELUID_YCC709_422_16_SF_ODD, &OXELUID_CbYCrYA_24,
    &OXELUID_CbYCrY709A_24,        &OXELUID_YCCA_24,
    &OXELUID_YCC709A_24,           &OXELUID_CbYCrY_S2_14,
    &OXELUID_CbYCrY709_S2_14,      &OXELUID_CbYCrYA_S2_14,
    &OXELUID_CbYCrY709A_S2_14,     &OXELUID_CbYCrY_FLOAT,
    &OXELUID_CbYCrY709_FLOAT,      &OXELUID_CbYCrYA_FLOAT,
    &OXELUID_CbYCrY709A_FLOAT,
};

}  // namespace

int koJXInvertImg::Verify() {
  if (koJXMonadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  return Lists(kFormats, OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

int koJXInvertImg::DoEffect() {
  InvertKernel* const kernel = SelectInvertKernel(InputFormat(), m_bUseSSE2);
  if (!kernel) return Fail(oxelErrFormatNotSupported);
  return ForEachRow({.parallel = true}, [&](const Row& row) { kernel(row, m_nProcessingMode); });
}
