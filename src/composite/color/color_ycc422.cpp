// The colour composite on 4:2:2, with or without an alpha plane. Luma and chroma are taken as distances from black, and
// stay unlimited until they are stored. There is no mask.
#include <array>
#include <cstddef>
#include <type_traits>

#include "composite/color/color_rows.h"
#include "composite/modes/blend_mode_table.h"
#include "composite/pair_alpha_row.h"
#include "jx/base/memory.h"
#include "jx/format/format_queries.h"
#include "jx/pixel/pair_layout.h"
#include "jx/pixel/sample_mix.h"

namespace kojx::composite {
namespace {

/// The colour as a pair of equal pixels.
template <class T>
struct PairColor {
  std::array<Wide<T>, 4> samples;  ///< Cb, Y0, Cr and Y1, as distances from black.
  T alpha;
};

/// What a run works out once.
template <class T>
struct PairSettings {
  PairColor<T> color;
  T opacity;
  PairLayout layout;
  bool limits_alpha;
  unsigned mode;
};

/// Writes the whole pairs of a row, in the planes that the processing mode enables.
template <class T>
using PairKernel = void(PairSettings<T> settings, PairRow<T> back, const Row& row);

template <class T>
PairColor<T> MakePairColor(const ColorContext& context) {
  const oxelColorModel model = oxelGetColorModelFromFormat(context.m_InputImage->GetFormat());
  const auto [y, cb, cr, alpha] = ColorIn<T>(model, context);

  // Unsigned samples have video levels, in which luma spans 219 and chroma 224 parts in 255.
  constexpr float kLumaSpan = std::is_unsigned_v<T> ? kUnity<T> / 255 * 219 : kUnity<T>;
  constexpr float kChromaSpan = std::is_unsigned_v<T> ? kUnity<T> / 255 * 224 : kUnity<T>;
  const auto scale = [&](float value, float span) -> Wide<T> {
    const float scaled = value * span * float(context.m_Mix);
    if constexpr (std::is_floating_point_v<T>) {
      return scaled;
    } else {
      // Far outside any picture, yet small enough for the products of 16-bit samples.
      constexpr int kLargest = 1 << 30;
      return Clamp(RoundSaturate<int32_t>(scaled), -kLargest, kLargest);
    }
  };
  const Wide<T> luma = scale(y, kLumaSpan);
  return {.samples = {scale(cb, kChromaSpan), luma, scale(cr, kChromaSpan), luma},
          .alpha = koJXFormat<T>::ClampToType(scale(alpha, koJXFormat<T>::kUnity))};
}

template <class Op, class T, Operands kOperands>
void BlendColorPlane(const PairSettings<T>& settings, const PairRow<T>& back, T* output, int pairs) {
  using Math = MathOf<T>;
  constexpr std::array<T, 4> kOpaque = {Math::kUnity, Math::kUnity, Math::kUnity, Math::kUnity};
  const std::array slots = {settings.layout.cb, settings.layout.y0, settings.layout.cr, settings.layout.y1};
  const PairColor<T>& color = settings.color;

  for (ptrdiff_t pair = 0; pair < pairs; ++pair) {
    const std::array<T, 4> alphas = kOperands == Operands::kColorOnOpaque ? kOpaque : back.Quad(pair);
    for (int i = 0; i < 4; ++i) {
      const ptrdiff_t index = 4 * pair + slots[i];
      const Wide<T> below = back.color[index] - kPairBlack<Math>[i];
      Wide<T> result = BlendSample<Op, T, kOperands>(color.samples[i], below, color.alpha, alphas[i]);
      if (!(settings.opacity >= Math::kUnity)) {
        result = settings.opacity <= 0 ? below : Math::BlendNorm(below, result, settings.opacity);
      }
      // Adding a black of 0 is not nothing to a float: it would drop the sign of a zero.
      output[index] = Math::SaturateStore(std::is_unsigned_v<T> ? result + kPairBlack<Math>[i] : result);
    }
  }
}

template <class Op, class T>
void BlendAlphaPlane(const PairSettings<T>& settings, const PairRow<T>& back, T* output, int pairs) {
  const auto blend = [&](T below) {
    const Wide<T> alpha = BlendAlpha<Op, T, Operands::kColorOnImage>(settings.color.alpha, below);
    const T result = koJXFormat<T>::ClampToType(settings.limits_alpha ? ClampUnit<T>(alpha) : alpha);
    return ApplyMask(below, result, settings.opacity);
  };
  for (ptrdiff_t pair = 0; pair < pairs; ++pair) {
    const std::array<T, 4> alphas = back.Quad(pair);
    output[2 * pair] = blend(alphas[kChromaFirst.y0]);
    output[2 * pair + 1] = blend(alphas[kChromaFirst.y1]);
  }
}

/// The colour comes first, because in place it reads the alphas that the second step overwrites.
template <class Op, class T, bool kHasAlpha>
[[gnu::flatten]] void BlendPairs(PairSettings<T> settings, PairRow<T> back, const Row& row) {
  const int pairs = row.width / 2;
  if (HasAll(settings.mode, koJXModeColor)) {
    constexpr Operands kOperands = kHasAlpha ? Operands::kColorOnImage : Operands::kColorOnOpaque;
    BlendColorPlane<Op, T, kOperands>(settings, back, row.Out<T>(), pairs);
  } else {
    CopySamples(row.In<T>(), row.Out<T>(), ptrdiff_t{4} * pairs);
  }

  if constexpr (kHasAlpha) {
    if (HasAll(settings.mode, koJXModeAlpha)) {
      BlendAlphaPlane<Op, T>(settings, back, row.OutAlpha<T>(), pairs);
    } else {
      CopySamples(row.InAlpha<T>(), row.OutAlpha<T>(), ptrdiff_t{2} * pairs);
    }
  }
}

bool HasAlphaPlanes(const ColorContext& context) {
  return context.m_InputImage->HasAlphaPlane() && context.m_OutputImage->HasAlphaPlane();
}

template <class T>
class PairColorRows {
 public:
  static PairKernel<T>* FindKernel(const ColorContext& context) {
    PairKernel<T>* kernel = nullptr;
    VisitBlendMode(context.m_BlendingMode, [&]<class Mode>(Mode) {
      using Op = typename Mode::Operation;
      if constexpr (Mode::kColorLayouts >= kRgbaMonoYcc) {
        kernel = HasAlphaPlanes(context) ? BlendPairs<Op, T, true> : BlendPairs<Op, T, false>;
      }
    });
    return kernel;
  }

  PairColorRows(const ColorContext& context, PairKernel<T>* kernel)
      : kernel_(kernel),
        settings_{.color = MakePairColor<T>(context),
                  .opacity = FromUnit<T>(context.m_Opacity),
                  .layout = PairLayoutOf(context.m_InputImage->GetFormat()),
                  .limits_alpha = context.m_ClampToUnitRange != 0,
                  .mode = context.m_ProcessingMode},
        back_(AlphaOptions(context), context.m_Region.GetSizeX()) {}

  bool HasMemory() const { return back_.HasMemory(); }

  void ProcessRow(const Row& row) {
    kernel_(settings_, back_.Prepare(row.In<T>(), row.InAlpha<T>()), row);
    RepeatIntoOddPixel(row.Out<T>(), row.OutAlpha<T>(), row.width, settings_.layout);
  }

 private:
  static PairAlphaOptions AlphaOptions(const ColorContext& context) {
    if (!HasAlphaPlanes(context)) return {};
    return {.filter = context.m_DoFiltering,
            .clamp = ClampsAlpha<T>(context),
            .premultiplied = true,
            .use_sse2 = context.m_UseSSE2,
            .columns = {context.m_InputFirstColumn, context.m_InputLastColumn}};
  }

  PairKernel<T>* kernel_;
  PairSettings<T> settings_;
  PairAlphaRow<T> back_;
};

}  // namespace

int CompositeColorOnPairs(const ColorContext& context, const RunSettings& settings) {
  return RunColorRows<PairColorRows>(context, settings);
}

}  // namespace kojx::composite
