// The sample types, as traits. A kernel is a template over one of kojx::UByte, UShort, S2_14, Fixed10_6 and Float.
//
//   trait      stored as  1.0 is  luma black  neutral chroma
//   UByte      uint8_t    255     16          128
//   UShort     uint16_t   65535   4112        32768
//   Fixed10_6  uint16_t   65535   4096        32768           a 10-bit code times 64; only alpha reaches 65535
//   S2_14      int16_t    16384   0           0               holds -2 to just under 2
//   Float      float      1       0           0
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/format/format_enums.h"
#include "jx/pixel/constants.h"
#include "jx/pixel/sse2.h"

namespace kojx {

/// What every sample type has.
template <class Stored, class Working, int kUnityCode, int kLumaBlackCode, int kNeutralChromaCode>
struct SampleTraits {
  using Type = Stored;
  /// Signed, and large enough for the product of two samples.
  using Wide = Working;

  static constexpr bool kIsFloat = std::is_floating_point_v<Type>;
  /// Whether a sample, and so an alpha or a mask, can lie outside [0, unity].
  static constexpr bool kHasHeadroom = std::is_signed_v<Type>;

  static constexpr Type kUnity = kUnityCode;
  static constexpr float kNormalization = 1.0f / kUnityCode;
  static constexpr Type kMin = std::numeric_limits<Type>::lowest();
  static constexpr Type kMax = std::numeric_limits<Type>::max();
  static constexpr Type kLumaBlack = kLumaBlackCode;
  static constexpr Type kNeutralChroma = kNeutralChromaCode;

  static constexpr Type GetTypeMaxValue() { return kMax; }
  static constexpr Type GetYccYBlackLevel() { return kLumaBlack; }
  static constexpr Type GetYccCBlackLevel() { return kNeutralChroma; }

  /// The sample nearest to `value`, which is in sample units. Saturates; halves round away from zero.
  template <class Number>
  static constexpr Type ClampToType(Number value) {
    if constexpr (std::is_integral_v<Number> && !kIsFloat) {
      return Saturate<Type>(value);
    } else {
      return RoundToSample<Type>(value);
    }
  }
};

}  // namespace kojx

/// Names a sample type that shares its size with another.
template <class Stored, class Tag>
struct _true_typedef;
struct _koJX10_6;

/// The traits of a sample type.
template <class T>
struct koJXFormat;

template <>
struct koJXFormat<uint8_t> : kojx::SampleTraits<uint8_t, int32_t, 255, 16, 128> {};
template <>
struct koJXFormat<uint16_t> : kojx::SampleTraits<uint16_t, int64_t, 65535, 4112, 32768> {};
template <>
struct koJXFormat<int16_t> : kojx::SampleTraits<int16_t, int32_t, 16384, 0, 0> {};
template <>
struct koJXFormat<float> : kojx::SampleTraits<float, float, 1, 0, 0> {};

/// 10.6 samples are read unsigned, whatever this name says.
template <>
struct koJXFormat<_true_typedef<short, _koJX10_6>> : kojx::SampleTraits<uint16_t, int64_t, 65535, 4096, 32768> {
  static constexpr Type GetRgbaRGBMin() { return 64 << 6; }
  static constexpr Type GetRgbaRGBMax() { return 940 << 6; }
  static constexpr Type GetRgbaAlphaMin() { return 0; }
  static constexpr Type GetRgbaAlphaMax() { return 65535; }
};

struct koJXFormatUByte_SSE2 : koJXFormat<uint8_t> {};
struct koJXFormatUShort_SSE2 : koJXFormat<uint16_t> {};
struct koJXFormat10_6_SSE2 : koJXFormat<_true_typedef<short, _koJX10_6>> {};

/// The 10-bit codes of V210, once they are unpacked.
struct koJXFormatV210_SSE2 : kojx::SampleTraits<uint16_t, int32_t, 1023, 64, 512> {};

struct koJXFormatS2_14_SSE2 : koJXFormat<int16_t> {
  static void Load_16TypesAsNormalizedFloats(const Type* samples, __m128* a, __m128* b, __m128* c, __m128* d) {
    kojx::sse2::Scatter(kojx::sse2::LoadAsFloats<16>(samples) * kojx::s_fS2_14Normalization, a, b, c, d);
  }
  /// Never streams.
  static void StreamOrStore16NormalizedFloatsAsType(Type* samples, __m128 a, __m128 b, __m128 c, __m128 d) {
    kojx::sse2::StoreRounded(samples, kojx::sse2::Floats<16>{a, b, c, d} * kojx::s_fS2_14Unity);
  }
};

struct koJXFormatFloat_SSE2 : koJXFormat<float> {
  static void Load_4TypesAsFloats(const Type* samples, __m128* a) { *a = kojx::sse2::LoadFloats(samples); }
  static void Load_8TypesAsFloats(const Type* samples, __m128* a, __m128* b) {
    kojx::sse2::Scatter(kojx::sse2::LoadAsFloats<8>(samples), a, b);
  }
  static void Load_16TypesAsFloats(const Type* samples, __m128* a, __m128* b, __m128* c, __m128* d) {
    kojx::sse2::Scatter(kojx::sse2::LoadAsFloats<16>(samples), a, b, c, d);
  }
  static void StreamOrStore8FloatsAsType(Type* samples, __m128 a, __m128 b) {
    kojx::sse2::StreamOrStoreRounded(samples, kojx::sse2::Floats<8>{a, b});
  }
  static void StreamOrStore16FloatsAsType(Type* samples, __m128 a, __m128 b, __m128 c, __m128 d) {
    kojx::sse2::StreamOrStoreRounded(samples, kojx::sse2::Floats<16>{a, b, c, d});
  }
};

namespace kojx {

using UByte = koJXFormatUByte_SSE2;
using UShort = koJXFormatUShort_SSE2;
using Fixed10_6 = koJXFormat10_6_SSE2;
using S2_14 = koJXFormatS2_14_SSE2;
using Float = koJXFormatFloat_SSE2;
using V210 = koJXFormatV210_SSE2;

/// How the samples of a trait are stored.
template <class Format>
using SampleOf = typename Format::Type;

/// From the type of sample that a format has at run time to the trait that a kernel is a template over. Returns
/// `visit(trait)` with UByte, UShort, S2_14 or Float, and `otherwise` for any other type:
///
///     Kernel* kernel = VisitSampleType(type, []<class Format>(Format) -> Kernel* { return InvertRow<Format>; });
///
/// An effect that lacks one of the four names those that it has: `VisitSampleType<UByte, S2_14, Float>(type, visit)`.
template <class... Offered, class Visitor, class Result = std::invoke_result_t<Visitor, UByte>>
Result VisitSampleType(oxelChannelType type, const Visitor& visit, std::type_identity_t<Result> otherwise = {}) {
  const auto visit_if_offered = [&]<class Format>(Format format) -> Result {
    if constexpr (sizeof...(Offered) == 0 || (std::is_same_v<Format, Offered> || ...)) {
      return visit(format);
    } else {
      return otherwise;
    }
  };
  switch (type) {
    case OXEL_CHANNEL_8BIT:
      return visit_if_offered(UByte());
    case OXEL_CHANNEL_16BIT:
      return visit_if_offered(UShort());
    case OXEL_CHANNEL_S2_14:
      return visit_if_offered(S2_14());
    case OXEL_CHANNEL_FLOAT:
      return visit_if_offered(Float());
    default:
      return otherwise;
  }
}

namespace sse2 {

/// Four samples, such as one RGBA pixel, as floats in which 1.0 is unity.
template <class T>
inline __m128 LoadNormalized(const T* samples) {
  if constexpr (std::is_floating_point_v<T>) {
    return LoadFloats(samples);
  } else {
    return LoadAsFloats(samples) * Splat(koJXFormat<T>::kNormalization);
  }
}

/// The reverse of LoadNormalized. Integer samples round ties to even and saturate.
template <class T>
inline void StoreNormalized(T* samples, __m128 values) {
  if constexpr (std::is_floating_point_v<T>) {
    Store(samples, values);
  } else {
    StoreRounded(samples, values * Splat(koJXFormat<T>::kUnity));
  }
}

}  // namespace sse2
}  // namespace kojx
