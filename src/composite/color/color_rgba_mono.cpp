// The colour composite on RGBA and on mono. Only the kernels exist for each operator: the steps around them exist once
// for each sample type, and work on a block of pixels at a time.
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <type_traits>

#include "composite/color/color_rows.h"
#include "composite/modes/blend_mode_table.h"
#include "jx/base/scratch.h"
#include "jx/pixel/sample_mix.h"

namespace kojx::composite {
namespace {

/// Fills `result` with the operator's result for `color` and each pixel of `back`, saturated.
template <class T>
using Kernel = void(WidePixel<T> color, int luma_model, std::span<const T> back, T* result);

template <class Op>
concept SelectsByLuma = requires {
  &Op::template ColorLuma<float>;
};

/// The operator as a function of the back pixel alone, with all that depends only on the colour worked out.
template <class Op, class T>
auto BindColor(const WidePixel<T>& color, int luma_model) {
  using Pixel = WidePixel<T>;
  if constexpr (SelectsByLuma<Op>) {
    return [=, luma = Op::template ColorLuma<T>(color, luma_model)](const Pixel& back) {
      return Op::FrontWins(luma, Op::template ColorLuma<T>(back, luma_model)) ? color : back;
    };
  } else if constexpr (WholePixelOperator<Op>) {
    return [front = Op::template ToModel<T>(color)](const Pixel& back) { return Op::template Combine<T>(front, back); };
  } else {
    return [=](const Pixel& back) { return BlendPixel<Op, T, Operands::kColorOnImage>(color, back, luma_model); };
  }
}

template <class Op, class T>
[[gnu::flatten]] void RgbaKernel(WidePixel<T> color, int luma_model, std::span<const T> back, T* result) {
  const auto blend = BindColor<Op, T>(color, luma_model);
  for (size_t i = 0; i < back.size(); i += 4) {
    const WidePixel<T> pixel = blend({back[i], back[i + 1], back[i + 2], back[i + kAlpha]});
    for (int channel = 0; channel < 4; ++channel) result[i + channel] = koJXFormat<T>::ClampToType(pixel[channel]);
  }
}

template <class Op, class T>
[[gnu::flatten]] void MonoKernel(WidePixel<T> color, int /*luma_model*/, std::span<const T> back, T* result) {
  for (size_t i = 0; i < back.size(); ++i) {
    const Wide<T> sample = BlendSample<Op, T, Operands::kColorOnMono>(color[0], back[i], color[kAlpha], back[i]);
    result[i] = koJXFormat<T>::ClampToType(sample);
  }
}

/// Whether each channel of an RGBA result depends on that channel of the back and on no other.
bool KeepsChannelsApart(koJXBlendingMode value) {
  bool whole_pixel = false;
  VisitBlendMode(value, [&]<class Mode>(Mode) { whole_pixel = WholePixelOperator<typename Mode::Operation>; });
  return !whole_pixel && !koJXColorCompImg::IsBlendingModeRequiresBackAlpha(value);
}

template <class T, int kChannels>
class ColorRows {
 public:
  static Kernel<T>* FindKernel(const ColorContext& context) {
    Kernel<T>* kernel = nullptr;
    VisitBlendMode(context.m_BlendingMode, [&]<class Mode>(Mode) {
      if constexpr (!kIsMono) {
        kernel = RgbaKernel<typename Mode::Operation, T>;
      } else if constexpr (Mode::kColorLayouts >= kRgbaMono) {
        kernel = MonoKernel<typename Mode::Operation, T>;
      }
    });
    return kernel;
  }

  ColorRows(const ColorContext& context, Kernel<T>* kernel)
      : context_(context), kernel_(kernel), opacity_(FromUnit<T>(context.m_Opacity)) {
    const std::array<float, 4> color = ColorIn<T>(oxelColorModelRGB, context);
    for (int i = 0; i < 4; ++i) color_[i] = FromUnit<T>(color[i] * float(context.m_Mix));

    clamps_ = !kIsMono && ClampsAlpha<T>(context);
    if (clamps_) clamped_row_ = AlignedBuffer<T>(context.m_Region.GetSizeX(), kChannels);
    if constexpr (kIsByte) {
      if (kIsMono || KeepsChannelsApart(context.m_BlendingMode)) table_ = BlendEveryCode();
    }
  }

  /// Short of memory, the rows would go unclamped.
  bool HasMemory() const { return !clamps_ || clamped_row_; }

  void ProcessRow(const Row& row) {
    const T* back = ClampedAlphaRow(context_.m_UseSSE2, row.In<T>(), clamped_row_.data(), row.width, true);
    Block result;
    for (ptrdiff_t x = 0; x < row.width; x += kBlockPixels) {
      const int pixels = int(std::min<ptrdiff_t>(kBlockPixels, row.width - x));
      const std::span<const T> samples(back + x * kChannels, size_t(pixels) * kChannels);
      if (table_) {
        LookUp(samples, result);
      } else {
        Blend(samples, result);
      }
      Store(result, row.From<T, kChannels>(int(x)), pixels);
    }
  }

 private:
  static constexpr bool kIsMono = kChannels == 1;
  static constexpr bool kIsByte = std::is_same_v<T, uint8_t>;
  /// One for each 8-bit code, so that a block can also serve as their table.
  static constexpr int kBlockPixels = 256;
  using Block = std::array<T, kBlockPixels * kChannels>;

  static T Limit(T sample) { return T(ClampUnit<T>(sample)); }

  /// Everything up to and including the opacity.
  void Blend(std::span<const T> back, Block& result) const {
    const bool limits = koJXFormat<T>::kHasHeadroom && context_.m_ClampToUnitRange;
    Block limited;
    // A mono sample is its own alpha, so clamping alpha clamps it.
    if (limits || (kIsMono && ClampsAlpha<T>(context_))) {
      std::ranges::transform(back, limited.begin(), Limit);
      back = std::span(limited).first(back.size());
    }

    kernel_(color_, context_.m_LumaColorModel, back, result.data());
    if (limits) std::ranges::transform(std::span(result).first(back.size()), result.begin(), Limit);

    const T opacity = opacity_;
    if (opacity >= kUnity<T>) return;
    for (size_t i = 0; i < back.size(); ++i) result[i] = ApplyMask(back[i], result[i], opacity);
  }

  Block BlendEveryCode() const {
    Block ramp;
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = T(i / kChannels);
    Block table;
    Blend(ramp, table);
    return table;
  }

  void LookUp(std::span<const T> back, Block& result) const {
    if constexpr (kIsByte) {
      const Block& table = *table_;
      for (size_t i = 0; i < back.size(); i += kChannels) {
        for (int channel = 0; channel < kChannels; ++channel) {
          result[i + channel] = table[back[i + channel] * kChannels + channel];
        }
      }
    }
  }

  /// Applies the mask and the channel bits. Both fall back on the input as it is stored.
  void Store(const Block& result, const Row row, int pixels) const {
    const unsigned channels = context_.m_ProcessingMode;
    if (!row.mask && (kIsMono || HasAll(channels, koJXModeAllChannels))) {
      std::copy_n(result.begin(), pixels * kChannels, row.Out<T>());
      return;
    }
    for (int x = 0; x < pixels; ++x) {
      const T mask = row.mask.AtOr<T>(x, koJXFormat<T>::kUnity);
      if constexpr (kIsMono) {
        row.Out<T>()[x] = ApplyMask(row.In<T>()[x], result[x], mask);
      } else {
        StoreMasked(row.Out<T>() + 4 * x, row.In<T>() + 4 * x, &result[4 * x], mask, channels);
      }
    }
  }

  const ColorContext& context_;
  Kernel<T>* kernel_;
  T opacity_;
  WidePixel<T> color_;
  AlignedBuffer<T> clamped_row_;
  bool clamps_ = false;
  std::optional<Block> table_;  ///< For bytes, Blend of every code, where that tells the result of any pixel.
};

template <class T>
using RgbaColorRows = ColorRows<T, 4>;
template <class T>
using MonoColorRows = ColorRows<T, 1>;

}  // namespace

int CompositeColorOnRgba(const ColorContext& context, const RunSettings& settings) {
  return RunColorRows<RgbaColorRows>(context, settings);
}

int CompositeColorOnMono(const ColorContext& context, const RunSettings& settings) {
  return RunColorRows<MonoColorRows>(context, settings);
}

}  // namespace kojx::composite
