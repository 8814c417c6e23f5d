// Number systems: a sample type, and the precision of the weights that are applied to it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <type_traits>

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

  /// The foreground that gives `pixel` when it is laid over `background`, which is premultiplied, with the least
  /// opacity that keeps each of its components within [Min, Max] (the samples' range, and +-1e6 in float). Writes its
  /// straight colour and that opacity. Each array holds four samples, alpha last; `out` may be `pixel`.
  static constexpr void Uncomposite(const Type* pixel, const Type* background, Type* out) {
    if constexpr (System::kIsFloat) {
      UncompositeReal(pixel, background, out);
    } else {
      UncompositeFixed(pixel, background, out);
    }
  }

 private:
  static constexpr void UncompositeFixed(const Type* pixel, const Type* background, Type* out) {
    constexpr int64_t kUnity = Base::Unity(), kMax = System::kMax, kMin = System::kMin;
    constexpr int kBits = System::kFractionBits;
    const int64_t back_alpha = background[3];
    // The least opacity that each component allows.
    int64_t alpha =
        back_alpha == 0 ? pixel[3]
        : back_alpha == kUnity
            ? 0
            : kojx::Clamp<int64_t>(kojx::DivRoundSigned<int64_t>((pixel[3] - back_alpha) * kUnity, kUnity - back_alpha),
                                   std::is_signed_v<Type> ? kMin : 0, kMax);
    for (int i = 0; i < 3; ++i) {
      const int64_t difference = int64_t{pixel[i]} - background[i];
      const int64_t room = difference >= 0 ? kMax - background[i] : kMin - background[i];
      // The difference never exceeds the room, so neither does the bound exceed unity; the rounded quotient passes it
      // by one where the room is -1, which would wrap an 8-bit or 16-bit alpha to 0.
      const int64_t bound = room == 0 ? 0 : std::min(kojx::DivRoundSigned<int64_t>(difference * kUnity, room), kUnity);
      alpha = std::max(alpha, bound);
    }
    std::array<Type, 3> colors;
    for (int i = 0; i < 3; ++i) {
      const int64_t difference = int64_t{pixel[i]} - background[i];
      colors[i] = difference == 0 ? 0 : difference > 0 ? Type(kMax) : Type(kMin);
    }
    if (alpha != 0) {
      const int64_t reciprocal = kojx::RoundSaturate<int64_t>(double(kUnity) / double(alpha) * double(System::kOne));
      // S2.14 rounds its negative quotients down by a half; unsigned quotients are rounded by halves up.
      const auto shift = [](int64_t value) {
        if constexpr (std::is_signed_v<Type>) {
          return kojx::ShiftSignedBias(value, kBits);
        } else {
          return kojx::ShiftHalfUp(value, kBits);
        }
      };
      for (int i = 0; i < 3; ++i) {
        const int64_t base = back_alpha == 0 ? 0 : background[i];
        colors[i] = kojx::Saturate<Type>(base + shift((pixel[i] - base) * reciprocal));
      }
    }
    for (int i = 0; i < 3; ++i) out[i] = colors[i];
    out[3] = Type(alpha);
  }

  static constexpr void UncompositeReal(const Type* pixel, const Type* background, Type* out) {
    constexpr double kMax = kojx::kFloatOverflow;
    const auto is_zero = [](double value) { return value > -kojx::s_fEpsilon && value < kojx::s_fEpsilon; };
    const double back_alpha = background[3];
    double bound = is_zero(back_alpha)       ? double(pixel[3])
                   : is_zero(1 - back_alpha) ? 0.0
                                             : (double(pixel[3]) - back_alpha) / (1 - back_alpha);
    for (int i = 0; i < 3; ++i) {
      const double difference = double(pixel[i]) - background[i];
      const double room = pixel[i] >= background[i] ? kMax - background[i] : -kMax - background[i];
      const double color_bound = !is_zero(room)        ? difference / room
                                 : is_zero(difference) ? 0.0
                                 : difference < 0      ? -kMax
                                                       : kMax;
      bound = std::max(bound, color_bound);
    }
    const float alpha = float(bound);
    std::array<float, 3> colors;
    for (int i = 0; i < 3; ++i) {
      if (is_zero(alpha)) {
        const double difference = double(pixel[i]) - background[i];
        colors[i] = is_zero(difference) ? 0.0f : pixel[i] > background[i] ? float(kMax) : float(-kMax);
      } else if (is_zero(back_alpha)) {
        colors[i] = float(pixel[i] * (1.0 / alpha));
      } else {
        colors[i] = background[i] + float(float(pixel[i] - background[i]) * (1.0 / alpha));
      }
    }
    for (int i = 0; i < 3; ++i) out[i] = colors[i];
    out[3] = alpha;
  }

  static constexpr Wide Overflow(Type sign) {
    if constexpr (System::kIsFloat) {
      return sign < 0 ? -kojx::kFloatOverflow : kojx::kFloatOverflow;
    } else {
      return sign > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
    }
  }
};
