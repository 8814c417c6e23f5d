// Laying a resampled pixel, which is premultiplied, over the background.
#pragma once

#include <type_traits>

#include "jx/pixel/sample_math.h"

namespace kojx::transform {

/// A straight background has two factors: its own alpha, and what the front leaves uncovered. Floats round differently
/// in the two orders, and each resampler has its own. Integers always take their own alpha first.
enum class FloatOrder { kOwnAlphaFirst, kUncoveredFirst };

/// Lays the samples of one pixel over those behind it.
///
/// The front's colour is not held to its alpha. Just outside a hard edge a cubic's negative lobe leaves the colour
/// below black where the alpha is held at 0, and it is laid over the back as it is. The back there loses up to 2/27 of
/// the front's level above black, the lobe's depth, and a little more near a corner; ringing of the step between the
/// two levels alone would lose 2/27 of their difference (luma 188 over 102 gives 89, not 96). Full-range 8-bit RGB
/// holds no sample below black, and shows no such line.
template <class T, FloatOrder kOrder = FloatOrder::kOwnAlphaFirst>
class Over {
 public:
  Over(T front_alpha, T back_alpha, bool straight_back)
      : front_alpha_(front_alpha), back_alpha_(back_alpha), straight_back_(straight_back) {}

  T Color(T front, T back, T black) const {
    if (!straight_back_) return Math::OverChannelFPBP_BlackLevel(front, Unit(front_alpha_), back, black);
    if constexpr (std::is_floating_point_v<T> && kOrder == FloatOrder::kUncoveredFirst) {
      return (back - black) * Math::Complement(Unit(front_alpha_)) * Unit(back_alpha_) + front;
    } else {
      return Math::OverChannelFPBN_BlackLevel(front, Unit(front_alpha_), back, Unit(back_alpha_), black);
    }
  }
  T Alpha() const { return Math::OverChannelFPBP(front_alpha_, Unit(front_alpha_), back_alpha_); }

 private:
  using Math = MathOf<T>;

  static T Unit(T alpha) { return static_cast<T>(Math::ClampUnit(alpha)); }

  T front_alpha_;
  T back_alpha_;
  bool straight_back_;
};

}  // namespace kojx::transform
