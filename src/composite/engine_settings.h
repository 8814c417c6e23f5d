// What the two row engines make of a composite's parameters.
#pragma once

#include <optional>

#include "composite/blend_kernels.h"
#include "jx/composite/composite_base.h"

namespace kojx::composite {

/// What is done to one input before the operator sees it.
struct InputSteps {
  bool premultiply = false;
  bool mix = false;
};

template <class T>
struct EngineSettings {
  EngineSettings(const koJXCompImgProcContext& context, const BlendKernels& kernels)
      : mix(FromUnit<T>(context.mix)), opacity(FromUnit<T>(context.opacity)) {
    const bool premultiplies = kernels.always_premultiplies || context.premultiplyForArithmetic;
    front = {.premultiply = premultiplies && !context.frontPremultiplied, .mix = !context.mixAppliesToBack};
    back = {.premultiply = premultiplies && !context.backPremultiplied, .mix = context.mixAppliesToBack};
    if (context.alphaMode == koJXAlphaModeZero) fixed_alpha = T{0};
    if (context.alphaMode == koJXAlphaModeOpaque) fixed_alpha = koJXFormat<T>::kUnity;
  }

  T mix;
  T opacity;
  InputSteps front;
  InputSteps back;
  std::optional<T> fixed_alpha;  ///< Replaces the operator's alpha.
};

}  // namespace kojx::composite
