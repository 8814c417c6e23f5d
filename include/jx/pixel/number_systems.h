// Number systems: a sample type, and the precision of the weights that are applied to it.
#pragma once

#include <cstdint>
#include <limits>

#include "jx/base/rounding.h"
#include "jx/pixel/constants.h"
#include "jx/pixel/sample_math.h"

/// Integer samples with weights of `kBits` fraction bits. It fixes no rounding: whoever applies a weight names a shift.
template <class Format, unsigned kBits>
struct koJXFixedPoint : Format {
  static constexpr int kFractionBits = kBits;
  static constexpr int64_t kOne = int64_t{1} << kBits;
};

/// The same for S2.14.
template <class Format, unsigned kBits>
struct koJXSignedFixedPoint : koJXFixedPoint<Format, kBits> {};

/// Float samples with float weights.
template <class Format>
struct koJXFloatingPoint : Format {};

/// The arithmetic of the composites: that of the sample type, and the two operations that go through a weight of the
/// number system. Their halves round away from zero.
template <class System>
struct koJXFixedMath : koJXImageMath<System> {
  using Base = koJXImageMath<System>;
  using typename Base::Type;
  using typename Base::Wide;

  /// x * y / unity, not limited to the range of a sample.
  static constexpr Wide NormMul(Wide x, Wide y) { return Base::NormMult(x, y); }

  /// from + (to - from) * weight / unity, for a weight in [0, unity] and values that fit 32 bits.
  static constexpr Wide BlendQ(Wide from, Wide to, Type weight) {
    if constexpr (System::kIsFloat) {
      return from + (to - from) * weight;
    } else {
      const int64_t factor = (weight * System::kOne + Base::Unity() / 2) / Base::Unity();
      return from + kojx::ShiftHalfAway((to - from) * factor, System::kFractionBits);
    }
  }

  /// Whether dividing by `value` counts as dividing by zero.
  static constexpr bool IsZero(Wide value) {
    if constexpr (System::kIsFloat) {
      return value < kojx::s_fEpsilon && value > -kojx::s_fEpsilon;
    } else {
      return value == 0;
    }
  }

  /// The straight colour of a premultiplied one, times `scale`. Over a zero alpha any colour but 0 becomes so large
  /// that it saturates when it is stored.
  static constexpr Wide Unpremultiply(Type color, Type alpha, double scale) {
    if (IsZero(alpha)) return IsZero(color) ? 0 : Overflow(color);
    const double gain = Base::Unity() * scale / alpha;
    if constexpr (System::kIsFloat) {
      return float(color * gain);
    } else {
      constexpr double kLargestFactor = 0x1p47;  // Only a scale far above 1 reaches it.
      const auto factor =
          kojx::RoundSaturate<int64_t>(kojx::Clamp(gain * System::kOne, -kLargestFactor, kLargestFactor));
      return kojx::Saturate<int32_t>(kojx::ShiftHalfAway(color * factor, System::kFractionBits));
    }
  }

 private:
  static constexpr Wide Overflow(Type sign) {
    if constexpr (System::kIsFloat) {
      return sign < 0 ? -kojx::kFloatOverflow : kojx::kFloatOverflow;
    } else {
      return sign > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
    }
  }
};
