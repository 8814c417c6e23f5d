// The steps by which every keyer turns a key into a picture, once for each number format. A format's rounding and
// saturation is its KeyMath policy; a keyer whose arithmetic differs adds a policy rather than a second copy of a step.
#pragma once

#include <algorithm>
#include <cstdint>

#include "jx/base/rounding.h"
#include "jx/key/key_base.h"
#include "jx/pixel/sample_math.h"

namespace kojx::key {

/// The switches of koJXKeyBase, read once for a run.
struct KeySwitches {
  bool invert = false;
  bool min_with_fill = false;
  bool max_with_fill = false;
  bool show_matte = false;
  bool straight_mix = true;

  static KeySwitches Of(const koJXKeyBase& keyer) {
    return {.invert = keyer.m_InvertKey != 0,
            .min_with_fill = keyer.m_MinWithFillAlpha != 0,
            .max_with_fill = keyer.m_MaxWithFillAlpha != 0,
            .show_matte = keyer.m_ShowMatte != 0,
            .straight_mix = keyer.m_StraightMix != 0};
  }
};

/// The products and limits of keys stored as T, which are those of the sample kit: 8-bit products are x * y / 255
/// rounded (Mul8), S2.14 ones (x * y + 8192) >> 14 (Mul14), float ones exact. Integer results saturate to the type.
template <class T>
struct KeyMath {
  using Wide = typename MathOf<T>::Wide;
  static constexpr Wide kUnity = MathOf<T>::Unity();
  static constexpr Wide Mul(Wide a, Wide b) { return MathOf<T>::NormMult(a, b); }
  static constexpr T Store(Wide value) { return MathOf<T>::SaturateStore(value); }
};

/// Steps 1 and 2: the inversion, then the limit by the fill's alpha.
template <class Math, class Wide = typename Math::Wide>
constexpr Wide InvertKey(const KeySwitches& switches, Wide key) {
  return switches.invert ? Math::kUnity - key : key;
}

template <class Wide>
constexpr Wide LimitByFillAlpha(const KeySwitches& switches, Wide key, Wide fill_alpha) {
  if (switches.min_with_fill) return std::min(key, fill_alpha);
  if (switches.max_with_fill) return std::max(key, fill_alpha);
  return key;
}

/// Step 3: the key shown as an opaque grey RGBA pixel.
template <class Math, class T>
constexpr void ShowKeyAsGray(typename Math::Wide key, T* pixel) {
  pixel[0] = pixel[1] = pixel[2] = Math::Store(key);
  pixel[3] = Math::Store(Math::kUnity);
}

/// Step 4: a colour sample of the fill over one of the background by the key. The straight mix takes the stored
/// background; the other first multiplies it by the background's alpha.
template <class Math, class Wide = typename Math::Wide>
constexpr Wide MixStraight(Wide back, Wide front, Wide key) {
  return Math::Store(back + Math::Mul(key, front - back));
}

template <class Math, class Wide = typename Math::Wide>
constexpr Wide MixPremultiplied(Wide back, Wide back_alpha, Wide front, Wide key) {
  const Wide premultiplied = Math::Mul(back_alpha, back);
  return Math::Store(premultiplied + Math::Mul(key, front - premultiplied));
}

template <class Math, class Wide = typename Math::Wide>
constexpr Wide MixColor(const KeySwitches& switches, Wide back, Wide back_alpha, Wide front, Wide key) {
  return switches.straight_mix ? MixStraight<Math>(back, front, key)
                               : MixPremultiplied<Math>(back, back_alpha, front, key);
}

/// The output alpha of a mix: key + background alpha * (unity - key).
template <class Math, class Wide = typename Math::Wide>
constexpr Wide MixAlpha(Wide key, Wide back_alpha) {
  return Math::Store(key + Math::Mul(back_alpha, Math::kUnity - key));
}

}  // namespace kojx::key
