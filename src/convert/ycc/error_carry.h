// The dither of the float YCbCr converters: each sample is rounded to the nearest, and its rounding error is added to
// the next sample of its channel. The chains of rgb/diffusion_chains.h take the floor instead.
#pragma once

#include <array>
#include <type_traits>

#include "convert/ycc/ycc_samples.h"
#include "jx/base/rounding.h"
#include "jx/maths/random.h"
#include "jx/pixel/sse2.h"

namespace kojx::convert {

/// From here on floats are whole numbers, so limiting a sum to it changes neither its code nor its error. It keeps an
/// infinity or a NaN out of the error, where it would spoil the rest of the row.
inline constexpr float kCarryLimit = 0x1p24f;

/// One channel of one row.
class ErrorCarry {
 public:
  /// Only rounds: the error stays 0.
  ErrorCarry() = default;
  explicit ErrorCarry(float start) : error_(start), carries_(true) {}

  float Error() const { return error_; }

  /// The sample for `sum`, to which the caller has added Error(). The new error is taken before saturation.
  template <class Sample, Rounding kRounding = Rounding::kHalfAway>
  Sample Round(float sum) {
    if constexpr (std::is_floating_point_v<Sample>) {
      return sum;
    } else {
      if (!carries_) return RoundToCode<kRounding, Sample>(sum);
      const float limited = sum > -kCarryLimit ? (sum < kCarryLimit ? sum : kCarryLimit) : -kCarryLimit;
      const int whole = kRounding == Rounding::kHalfAway ? oxelRnd(limited) : _mm_cvtss_si32(_mm_set_ss(limited));
      error_ = limited - static_cast<float>(whole);
      return Saturate<Sample>(whole);
    }
  }

  /// The sample for the channel's next value.
  template <class Sample, Rounding kRounding = Rounding::kHalfAway>
  Sample Next(float value) {
    return Round<Sample, kRounding>(value + error_);
  }

 private:
  float error_ = 0;
  bool carries_ = false;
};

/// Four channels in the lanes of a vector.
template <Rounding kRounding>
class ErrorCarryLanes {
 public:
  explicit ErrorCarryLanes(const std::array<ErrorCarry, 4>& lanes)
      : errors_(_mm_setr_ps(lanes[0].Error(), lanes[1].Error(), lanes[2].Error(), lanes[3].Error())) {}

  /// The next values as whole numbers, not yet saturated.
  __m128 operator()(__m128 values) {
    const __m128 sums = sse2::Clamp(values + errors_, sse2::Splat(-kCarryLimit), sse2::Splat(kCarryLimit));
    const __m128 wholes =
        _mm_cvtepi32_ps(kRounding == Rounding::kHalfAway ? RoundHalfAway(sums) : _mm_cvtps_epi32(sums));
    errors_ = sums - wholes;
    return wholes;
  }

 private:
  __m128 errors_;
};

/// The random numbers with which a row starts its channels: Y, Cb, Cr and alpha, or red, green, blue and alpha. They
/// depend on the seed alone, which is a row number, so a result is the same on any number of threads.
class RowDither {
 public:
  /// No dither.
  RowDither() = default;
  explicit RowDither(int seed) : on_(true) {
    CXNRandom<float> random;
    random.SetXorshift32Seed(Wrap<unsigned>(seed));
    for (float& number : numbers_) number = random.GetNumber();
  }

  explicit operator bool() const { return on_; }

  /// In [0, 1).
  float Number(int channel) const { return numbers_[channel]; }

  /// The four channels at their starting errors, which lie in [-0.5, 0.5).
  std::array<ErrorCarry, 4> Carries() const {
    if (!on_) return {};
    const auto carry = [this](int channel) { return ErrorCarry(numbers_[channel] - 0.5f); };
    return {carry(0), carry(1), carry(2), carry(3)};
  }

 private:
  std::array<float, 4> numbers_ = {};
  bool on_ = false;
};

}  // namespace kojx::convert
