// What the kernels of Over and of fade over make of a composite's parameters.
#pragma once

#include <optional>

#include "composite/pair_alpha_row.h"
#include "jx/base/rounding.h"
#include "jx/composite/composite_base.h"
#include "jx/pixel/sample_traits.h"
#include "jx/processor/channels.h"

namespace kojx::composite {

/// What happens to one of the two inputs before they meet, in this order.
struct OverLayer {
  bool clamp_alpha = false;    ///< In S2.14 and float, the alpha is brought into [0, 1].
  bool premultiplied = false;  ///< Clamping the alpha rescales the colour.
  bool premultiply = false;    ///< The colour is multiplied by the alpha.
  bool takes_mix = false;      ///< Colour and alpha are multiplied by the mix.
  ColumnLimits columns = {};
};

/// The alpha that an alpha mode puts in the place of the computed one, if it does.
template <class T>
std::optional<T> FixedAlpha(int alpha_mode) {
  if (alpha_mode == koJXAlphaModeComputed) return std::nullopt;
  return alpha_mode == koJXAlphaModeZero ? T{0} : koJXFormat<T>::kUnity;
}

struct OverSettings {
  /// The factor for a layer, as a sample. An unverified mix that does not fit keeps its low bits.
  template <class T>
  T MixOf(const OverLayer& layer) const {
    using Format = koJXFormat<T>;
    if (!layer.takes_mix) return Format::kUnity;
    if constexpr (Format::kIsFloat) {
      return T(mix);
    } else {
      return Wrap<T>(oxelRnd(mix * Format::kUnity));
    }
  }

  OverLayer front;
  OverLayer back;
  double mix = 1;
  double opacity = 1;
  int alpha_mode = koJXAlphaModeComputed;
  unsigned mode = 0;  ///< The processing mode.
  bool back_is_dominant = true;
  bool clamp_to_unit = false;
  bool filter_alpha = false;
  bool use_sse2 = false;

  /// How many leading columns of each row take the vector arithmetic: a whole number of the kernel's blocks. The scalar
  /// arithmetic takes the rest.
  int vector_columns = 0;
};

/// With `back_as_stored`, a straight back is not premultiplied.
inline OverSettings OverSettingsOf(const koJXCompImgProcContext& context, bool back_as_stored) {
  return {.front = {.clamp_alpha = context.clampAlpha,
                    .premultiplied = context.frontPremultiplied,
                    .premultiply = !context.frontPremultiplied,
                    .takes_mix = !context.mixAppliesToBack,
                    .columns = {context.frontFirstColumn, context.frontLastColumn}},
          .back = {.clamp_alpha = context.clampAlpha,
                   .premultiplied = context.backPremultiplied,
                   .premultiply = !context.backPremultiplied && !back_as_stored,
                   .takes_mix = context.mixAppliesToBack,
                   .columns = {context.backFirstColumn, context.backLastColumn}},
          .mix = context.mix,
          .opacity = context.opacity,
          .alpha_mode = context.alphaMode,
          .mode = context.processingMode,
          .back_is_dominant = context.backIsDominant,
          .clamp_to_unit = context.clampToUnitRange,
          .filter_alpha = context.doFiltering,
          .use_sse2 = context.useSSE2};
}

}  // namespace kojx::composite
