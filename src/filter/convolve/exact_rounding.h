// The bytes of a disc whose weights are floats, from the integer sums of its samples: each byte is the exact real
// value share * others + center * c, rounded as the float sums of the one-pass kernels round, trunc(value + 0.5)
// saturated to 0 .. 255, so that no order of additions or width of vector can change it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kojx::filter {

/// Rounds share * others + center * c exactly, where `others` is the integer sum of the samples under every point of
/// a disc but its centre, each of which weighs `share`, and `c` is the centre's sample, which weighs `center`. The
/// byte is floor(value + 0.5), limited to 0 .. 255: trunc(value + 0.5) saturated, as the 8-bit float sums round it.
///
/// Where the call's weights and bound let doubles hold every term and sum exactly, which they do for discs of degree
/// 1 up to a radius of about 1000, a row runs two values a step in SSE2 and four in AVX2 (where UseAvx2() holds as
/// the rounding is made); elsewhere, for any finite weights, integer arithmetic gives the same exact bytes.
class ExactDiscRounding {
 public:
  /// `most_others` is the largest `others` that a call will pass (255 times the disc's points but one). `share` and
  /// `center` are finite.
  ExactDiscRounding(float share, float center, uint64_t most_others);

  uint8_t Round(uint32_t others, uint8_t center_sample) const;

  /// out[i] = Round(others[i], centers[i]) for `count` samples; any count, no alignment.
  void RoundRow(const uint32_t* others, const uint8_t* centers, ptrdiff_t count, uint8_t* out) const;

  /// Whether doubles hold every value exactly, so that rows run in vectors.
  bool IsQuick() const { return quick_; }

 private:
  /// A float as odd_mantissa * 2^exponent, or a mantissa of 0.
  struct Binary {
    int64_t mantissa;
    int exponent;
  };

  static Binary ToBinary(float value);

  uint8_t RoundExactly(uint32_t others, uint8_t center_sample) const;

  Binary share_bits_;
  Binary center_bits_;
  bool quick_;
  bool avx2_;
  double share_ = 0;  ///< Where quick_ holds.
  double center_ = 0;
};

}  // namespace kojx::filter
