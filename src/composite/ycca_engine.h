// The row engine for Cb Y0 Cr Y1 with an alpha plane. It has no mask and no vector path, and rounds its opacity blend
// differently from the RGBA engine.
#pragma once

#include <array>
#include <cstddef>

#include "composite/blend_kernels.h"
#include "composite/engine_settings.h"
#include "composite/pair_alpha_row.h"
#include "jx/pixel/pair_layout.h"
#include "jx/pixel/sample_math.h"
#include "jx/processor/row.h"

namespace kojx::composite {

// Blends a row two pixels at a time. Samples are widened and shifted so that black is zero, handed
// to the pair kernel, blended with the back by opacity, then shifted back and saturated. The
// context is held by reference and must outlive the engine.
template <class T>
class YccaEngine {
 public:
  YccaEngine(const koJXCompImgProcContext& context, const BlendKernels& kernels)
      : context_(context),
        blend_(kernels.Scalar<T>().pair),
        settings_(context, kernels),
        front_(InputRows(context.frontPremultiplied, {context.frontFirstColumn, context.frontLastColumn})),
        back_(InputRows(context.backPremultiplied, {context.backFirstColumn, context.backLastColumn})) {}

  bool HasMemory() const { return front_.HasMemory() && back_.HasMemory(); }

  void ProcessRow(const Row& row) {
    const PairRow<T> front_row = front_.Prepare(row.InB<T>(), row.InBAlpha<T>());
    const PairRow<T> back_row = back_.Prepare(row.In<T>(), row.InAlpha<T>());
    // Where the mode leaves out colour or alpha, the output takes these samples as they are in the
    // row, without mix, premultiplication or opacity.
    const T* const dominant = context_.backIsDominant ? row.In<T>() : row.InB<T>();
    const T* const dominant_alpha = context_.backIsDominant ? row.InAlpha<T>() : row.InBAlpha<T>();
    const bool writes_color = HasAll(context_.processingMode, koJXModeColor);
    const bool writes_alpha = HasAll(context_.processingMode, koJXModeAlpha);

    // An odd width leaves its last pixel to RepeatIntoOddPixel: a width of 5 gives pairs 0 and 1,
    // which cover pixels 0 to 3.
    for (ptrdiff_t pair = 0; pair < row.width / 2; ++pair) {
      const WidePair<T> back = Load(back_row, pair, settings_.back);
      const WidePair<T> result = blend_(Load(front_row, pair, settings_.front), back);
      for (int i = 0; i < 4; ++i) {
        row.Out<T>()[4 * pair + i] = writes_color ? ColorOf(result, back, i) : dominant[4 * pair + i];
      }
      for (int i = 0; i < 2; ++i) {
        // The kernel's alpha has an entry for each of the four samples, the output one for each
        // pixel, so the entries at the two luma positions are stored.
        const int luma = i == 0 ? kChromaFirst.y0 : kChromaFirst.y1;
        row.OutAlpha<T>()[2 * pair + i] = writes_alpha ? AlphaOf(result, back, luma) : dominant_alpha[2 * pair + i];
      }
    }
    RepeatIntoOddPixel(row.Out<T>(), row.OutAlpha<T>(), row.width, kChromaFirst);
  }

 private:
  using Math = MathOf<T>;

  // Runs while front_ and back_ are being initialised, so context_ must stay declared before them.
  PairAlphaRow<T> InputRows(bool premultiplied, const ColumnLimits& columns) const {
    return {{.filter = context_.doFiltering,
             .clamp = context_.clampAlpha,
             .premultiplied = premultiplied,
             .use_sse2 = context_.useSSE2,
             .columns = columns},
            context_.region.GetSizeX()};
  }

  WidePair<T> Load(const PairRow<T>& row, ptrdiff_t pair, const InputSteps& steps) const {
    const bool mixes = steps.mix && settings_.mix != Math::kUnity;
    const std::array<T, 4> alphas = row.Quad(pair);
    WidePair<T> loaded;
    for (int i = 0; i < 4; ++i) {
      loaded.alpha[i] = mixes ? Math::NormMultSaturated(alphas[i], settings_.mix) : alphas[i];
      // With black at zero, scaling by alpha or mix draws chroma towards neutral instead of
      // towards its lowest code. ColorOf adds the black back.
      loaded.color[i] = row.color[4 * pair + i] - kPairBlack<Math>[i];
      // The alpha already carries the mix.
      if (steps.premultiply || mixes) {
        // In float, an alpha of 0.8 with a mix of 0.5 loads as 0.4. The colour is then scaled
        // once, by 0.4 if this step premultiplies and by 0.5 if not.
        loaded.color[i] = Math::NormMult(loaded.color[i], steps.premultiply ? loaded.alpha[i] : settings_.mix);
      }
    }
    return loaded;
  }

  T ColorOf(const WidePair<T>& result, const WidePair<T>& back, int index) const {
    return Math::SaturateStore(BlendByOpacity(back.color[index], result.color[index], settings_.opacity) +
                               kPairBlack<Math>[index]);
  }

  T AlphaOf(const WidePair<T>& result, const WidePair<T>& back, int index) const {
    // A fixed alpha replaces the kernel's, but is still blended with the back's alpha by opacity.
    const T alpha = settings_.fixed_alpha.value_or(Math::SaturateStore(result.alpha[index]));
    return Math::SaturateStore(BlendByOpacity(back.alpha[index], alpha, settings_.opacity));
  }

  const koJXCompImgProcContext& context_;
  PairKernel<T>* blend_;
  EngineSettings<T> settings_;
  PairAlphaRow<T> front_;
  PairAlphaRow<T> back_;
};

}  // namespace kojx::composite
