#include "jx/analysis/diff_img.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "jx/base/rounding.h"
#include "jx/base/uid_list.h"
#include "jx/format/format.h"
#include "jx/format/format_predicates.h"
#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sse2.h"

using namespace kojx;

namespace {

constexpr const _hmwUID* kFormats[] = {
    &OXELUID_RGBA_RAW_32,   &OXELUID_BGRA_RAW_32_VIDEO, &OXELUID_RGBA_S2_14,    &OXELUID_RGBA_FLOAT,
    &OXELUID_CbYCrY_16,     &OXELUID_CbYCrY709_16,      &OXELUID_CbYCrY_S2_14,  &OXELUID_CbYCrY709_S2_14,
    &OXELUID_CbYCrY_FLOAT,  &OXELUID_CbYCrY709_FLOAT,   &OXELUID_CbYCrYA_24,    &OXELUID_CbYCrY709A_24,
    &OXELUID_CbYCrYA_S2_14, &OXELUID_CbYCrY709A_S2_14,  &OXELUID_CbYCrYA_FLOAT, &OXELUID_CbYCrY709A_FLOAT,
};

/// The difference of two samples: integers as integers, floats in single precision.
template <class Sample>
double Difference(Sample minuend, Sample subtrahend) {
  if constexpr (std::is_floating_point_v<Sample>) {
    return double(minuend - subtrahend);
  } else {
    return double(int32_t{minuend} - int32_t{subtrahend});
  }
}

/// An RGBA sample of the difference image.
template <class Sample>
Sample RgbaValue(double half, double difference) {
  if constexpr (std::is_same_v<Sample, float>) {
    return std::clamp(float(half * difference) + 0.5f, 0.0f, 1.0f);
  } else {
    // In 64 bits, so that a saturated product still has room for the mid level.
    constexpr int64_t kUnity = koJXFormat<Sample>::kUnity;
    const int64_t mid = std::is_same_v<Sample, uint8_t> ? 128 : 8192;
    return Sample(std::clamp<int64_t>(TruncSaturate<int32_t>(half * difference) + mid, 0, kUnity));
  }
}

/// A 4:2:2 sample of the difference image around `mid`.
template <class Sample>
Sample PairValue(double value) {
  if constexpr (std::is_same_v<Sample, float>) {
    return float(value);
  } else if constexpr (std::is_same_v<Sample, uint8_t>) {
    return Sample(TruncSaturate<int32_t>(std::clamp(value, 0.0, 255.0) + 0.5));
  } else {
    return Sample(RoundSaturate<int32_t>(std::clamp(value, -32768.0, 32767.0)));
  }
}

template <class Sample>
constexpr double kLumaMid = std::is_same_v<Sample, uint8_t> ? 125.5
                            : std::is_same_v<Sample, float> ? 0.5
                                                            : 8192;
template <class Sample>
constexpr double kChromaMid = std::is_same_v<Sample, uint8_t> ? 128 : 0;

}  // namespace

int koJXDiffImg::Verify() {
  if (koJXDyadicPixelProcBase::Verify() != oxelSuccess) return oxelFailure;
  return Lists(kFormats, OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

int koJXDiffImg::DoEffect() {
  const _hmwUID& format = m_oHelperA.GetFormat();
  const FormatInfo& info = FindFormat(format);
  if (info.IsRgb()) {
    if (info.SamplesPerPixel() != 4) return Fail(oxelErrFormatNotSupported);
    if (info.kind == ChannelKind::k8Bit) return ProcessRGBA<uint8_t>();
    if (info.kind == ChannelKind::kS2_14) return ProcessRGBA<int16_t>();
    if (info.kind == ChannelKind::kFloat) return ProcessRGBA<float>();
    return Fail(oxelErrFormatNotSupported);
  }
  if (info.IsYcc()) {
    if (!info.HasPixelPairs()) return Fail(oxelErrFormatNotSupported);
    const bool luma_second = oxelIsFormatAlternateYUV(format) != 0;
    if (info.kind == ChannelKind::k8Bit) return ProcessYCC422<uint8_t>(luma_second);
    if (info.kind == ChannelKind::kS2_14) return ProcessYCC422<int16_t>(luma_second);
    if (info.kind == ChannelKind::kFloat) return ProcessYCC422<float>(luma_second);
    return Fail(oxelErrFormatNotSupported);
  }
  // The alpha plane of a CbYCrYA image comes here as a mono image of whole samples; a packed one is left alone.
  const bool whole_samples =
      info.kind == ChannelKind::k8Bit || info.kind == ChannelKind::kS2_14 || info.kind == ChannelKind::kFloat;
  if (info.IsMono() && whole_samples) return PassAlphaThrough();
  return oxelSuccess;
}

/// The 8-bit results of every difference, -255 to 255, which the rows look up.
///
/// When half the multiplier is K / 2^s with |K| at most 128 and s at most 14 (1, 2, 3, 0.5, 1.5 among them), the
/// truncated product of a difference d is K d / 2^s toward zero, which 16-bit lanes hold exactly; SSE2 rows work it
/// out so, and only after the lanes' formula has given the table's value for every d.
class ByteDifferences {
 public:
  explicit ByteDifferences(double half) {
    for (int d = -255; d <= 255; ++d) values_[size_t(d + 255)] = RgbaValue<uint8_t>(half, d);
    for (int shift = 0; shift <= 14 && !lanes_; ++shift) {
      const double whole = std::ldexp(half, shift);
      if (!(std::fabs(whole) <= 128) || whole != std::trunc(whole)) continue;
      factor_ = int16_t(whole), shift_ = shift;
      lanes_ = true;
      for (int d = -255; d <= 255 && lanes_; ++d) lanes_ = InLanes(d) == values_[size_t(d + 255)];
    }
  }
  uint8_t operator()(uint8_t minuend, uint8_t subtrahend) const { return values_[size_t(minuend - subtrahend + 255)]; }

  /// Whether Rows may be used.
  bool HasLanes() const { return lanes_; }

  /// The results of `count` samples, 16 at a time and past the cache where the row is aligned, since a frame of
  /// differences is seldom read again soon; the rest of them by the table.
  void Rows(const uint8_t* minuend, const uint8_t* subtrahend, uint8_t* out, ptrdiff_t count) const {
    const __m128i zero = _mm_setzero_si128(), factor = _mm_set1_epi16(factor_), mid = _mm_set1_epi16(128);
    const __m128i round = _mm_set1_epi16(int16_t((1 << shift_) - 1)), shift = _mm_cvtsi32_si128(shift_);
    const auto half = [&](__m128i a, __m128i b) {
      const __m128i product = _mm_mullo_epi16(_mm_sub_epi16(a, b), factor);
      // Toward zero: a negative product first gains 2^s - 1.
      const __m128i bias = _mm_and_si128(_mm_srai_epi16(product, 15), round);
      return _mm_add_epi16(_mm_sra_epi16(_mm_add_epi16(product, bias), shift), mid);
    };
    ptrdiff_t i = 0;
    for (; i + 16 <= count; i += 16) {
      const __m128i a = sse2::Load(minuend + i), b = sse2::Load(subtrahend + i);
      const __m128i low = half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
      const __m128i high = half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
      sse2::Stream(out + i, _mm_packus_epi16(low, high));
    }
    for (; i < count; ++i) out[i] = (*this)(minuend[i], subtrahend[i]);
  }

 private:
  /// What the lanes give for `d`, worked out one at a time.
  uint8_t InLanes(int d) const {
    const int product = factor_ * d;
    const int quotient = (product + (product < 0 ? (1 << shift_) - 1 : 0)) >> shift_;
    return uint8_t(std::clamp(quotient + 128, 0, 255));
  }

  std::array<uint8_t, 511> values_;
  int16_t factor_ = 0;
  int shift_ = 0;
  bool lanes_ = false;
};

/// The RGBA result of two samples.
template <class Sample>
class RgbaDifferences {
 public:
  explicit RgbaDifferences(double half) : half_(half) {}
  Sample operator()(Sample minuend, Sample subtrahend) const {
    return RgbaValue<Sample>(half_, Difference(minuend, subtrahend));
  }

 private:
  double half_;
};

template <>
class RgbaDifferences<uint8_t> : public ByteDifferences {
  using ByteDifferences::ByteDifferences;
};

template <class Sample>
int koJXDiffImg::ProcessRGBA() {
  RowImages images = GetRowImages();
  if (m_bSwapImages) std::swap(images.in, images.in_b);
  const RgbaDifferences<Sample> differences(double{m_fMultiplier} * 0.5);
  const bool from_minuend = IsADominant();
  const unsigned channels = m_nProcessingMode & koJXModeAllChannels;
  bool lanes = false;
  if constexpr (std::is_same_v<Sample, uint8_t>) lanes = m_bUseSSE2 && differences.HasLanes();
  return ForEachRowOf(images, {.order = Order::kDescending, .parallel_unless_observed = true}, [&](const Row& row) {
    const Sample* minuend = row.In<Sample>();
    const Sample* subtrahend = row.InB<Sample>();
    const Sample* through = from_minuend ? minuend : subtrahend;
    Sample* out = row.Out<Sample>();
    if (!row.mask && channels == koJXModeAllChannels) {
      if constexpr (std::is_same_v<Sample, uint8_t>) {
        if (lanes) return differences.Rows(minuend, subtrahend, out, ptrdiff_t{4} * row.width);
      }
      for (ptrdiff_t i = 0; i < ptrdiff_t{4} * row.width; ++i) out[i] = differences(minuend[i], subtrahend[i]);
      return;
    }
    for (int x = 0; x < row.width; ++x) {
      const ptrdiff_t i = ptrdiff_t{4} * x;
      Sample value[4];
      for (int c = 0; c < 4; ++c) value[c] = differences(minuend[i + c], subtrahend[i + c]);
      const Sample source[4] = {through[i], through[i + 1], through[i + 2], through[i + 3]};
      StoreMasked(out + i, source, value, row.mask.AtOr<Sample>(x, koJXFormat<Sample>::kUnity), channels);
    }
  });
}

template <class Sample>
int koJXDiffImg::ProcessYCC422(bool luma_second) {
  RowImages images = GetRowImages();
  if (m_bSwapImages) std::swap(images.in, images.in_b);
  const double half = double{m_fMultiplier} * 0.5;
  const int luma = luma_second ? 1 : 0;
  return ForEachRowOf(images, {.order = Order::kDescending, .parallel_unless_observed = true}, [&](const Row& row) {
    const Sample* minuend = row.In<Sample>();
    const Sample* subtrahend = row.InB<Sample>();
    Sample* out = row.Out<Sample>();
    for (ptrdiff_t i = 0; i < ptrdiff_t{2} * row.width; ++i) {
      const double mid = i % 2 == luma ? kLumaMid<Sample> : kChromaMid<Sample>;
      out[i] = PairValue<Sample>(half * Difference(minuend[i], subtrahend[i]) + mid);
    }
  });
}

int koJXDiffImg::PassAlphaThrough() {
  RowImages images = GetRowImages();
  if (m_bSwapImages) std::swap(images.in, images.in_b);
  const bool from_minuend = IsADominant();
  const size_t bytes = size_t(m_oHelperA.m_HelperPixelSize);
  return ForEachRowOf(images, {.order = Order::kDescending, .parallel_unless_observed = true}, [&](const Row& row) {
    std::memmove(row.out, from_minuend ? row.in : row.in_b, bytes * row.width);
  });
}
