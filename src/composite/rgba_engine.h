// The row engine for RGBA: everything that happens to a pixel before and after its operator.
#pragma once

#include <cstdint>
#include <type_traits>

#include "composite/blend_kernels.h"
#include "composite/engine_settings.h"
#include "composite/rgba_engine_avx2.h"
#include "composite/rgba_engine_sse2.h"
#include "jx/base/globals.h"
#include "jx/base/scratch.h"
#include "jx/pixel/alpha_rows.h"
#include "jx/pixel/number_systems.h"
#include "jx/pixel/sample_mix.h"

namespace kojx::composite {

// Composites rows of four-channel pixels: each input is limited, straightened or premultiplied and
// scaled by the mix, the operator joins the two, and the result then gets its fixed alpha, limit,
// opacity, mask and channel selection. As many pixels as make whole pairs go through a float
// vector path, and the rest one by one through the scalar steps here, in the fixed-point or float
// arithmetic chosen by the sample type. Both paths must keep the same order of steps, or the last
// column of an odd row would visibly differ from its neighbours.
template <class T>
using NumberSystem = std::conditional_t<
    std::is_same_v<T, uint8_t>, koJXFixedPoint<UByte, 14>,
    std::conditional_t<std::is_same_v<T, int16_t>, koJXSignedFixedPoint<S2_14, 31>, koJXFloatingPoint<Float>>>;

// Keeps references to the context and the kernels, which must outlive it. Calls of ProcessRow
// share the two scratch rows, so concurrent rows need an engine each.
template <class T>
class RgbaEngine {
 public:
  RgbaEngine(const koJXCompImgProcContext& context, const BlendKernels& kernels)
      : context_(context), kernels_(kernels), settings_(context, kernels) {
    if (context.useSSE2 && kernels.vector && UseAvx2()) avx2_ = kernels.Avx2<T>();
    // The operator wants straight front colour here, so multiplying by alpha would undo that. The
    // vector paths read the same settings.
    if (context.frontUnpremultiplied) settings_.front.premultiply = false;
    clamps_ = context.clampAlpha && Math::kHasHeadroom;
    if (clamps_) {
      clamped_front_ = AlignedBuffer<T>(context.region.GetSizeX(), 4);
      clamped_back_ = AlignedBuffer<T>(context.region.GetSizeX(), 4);
    }
  }

  /// Short of memory, the rows would go unclamped.
  bool HasMemory() const { return !clamps_ || (clamped_front_ && clamped_back_); }

  [[gnu::flatten]] void ProcessRow(const Row& row) {
    const bool use_sse2 = context_.useSSE2;
    const RgbaRows<T> rows = {
        .front = ClampedAlphaRow(use_sse2, row.InB<T>(), clamped_front_.data(), row.width, context_.frontPremultiplied),
        .back = ClampedAlphaRow(use_sse2, row.In<T>(), clamped_back_.data(), row.width, context_.backPremultiplied),
        .dominant = context_.backIsDominant ? row.In<T>() : row.InB<T>(),
        .output = row.Out<T>(),
        .mask = row.mask};

    // With a vector kernel, a width of 21 gives 20 paired pixels: AVX2 takes 16 and hands 4 to
    // RgbaPairPath, and the last goes to ProcessPixel. Without one, this is 0 and every pixel is
    // scalar.
    const int paired = use_sse2 && kernels_.vector ? row.width / 2 * 2 : 0;
    if (avx2_) {
      avx2_(context_, settings_, rows, paired);
    } else {
      // A null kernel is never called, since `paired` is then 0.
      RgbaPairPath<T>(context_, settings_, kernels_.vector).Process(rows, paired);
    }
    for (int x = paired; x < row.width; ++x) ProcessPixel(rows.From(x));
  }

 private:
  using Math = koJXFixedMath<NumberSystem<T>>;
  using Pixel = WidePixel<T>;

  void ProcessPixel(const RgbaRows<T>& at) const {
    const Pixel front = StraightensFront(context_) ? Straighten(Load(at.front)) : Prepare(at.front, settings_.front);
    const Pixel back = Prepare(at.back, settings_.back);

    Pixel result = kernels_.Scalar<T>().pixel(front, back, context_.lumaColorModel);
    // Set before the opacity blend, so the back's alpha still counts: a fixed alpha of 1 over a
    // back alpha of 0 at opacity 0.5 stores 0.5.
    if (settings_.fixed_alpha) result[kAlpha] = *settings_.fixed_alpha;
    Limit(result);
    // Blends towards the prepared back, whereas the mask below returns to the dominant input as
    // stored.
    BlendTowards(result, back.data(), settings_.opacity);
    if (at.mask) BlendTowards(result, at.dominant, at.mask.template At<T>(0));

    T stored[4];
    for (int i = 0; i < 4; ++i) stored[i] = Math::SaturateStore(result[i]);
    SelectChannels(context_.processingMode, at.dominant, stored, at.output);
  }

  Pixel Load(const T* samples) const {
    Pixel pixel = {samples[0], samples[1], samples[2], samples[kAlpha]};
    if (Math::kHasHeadroom) Limit(pixel);
    return pixel;
  }

  Pixel Prepare(const T* samples, const InputSteps& steps) const {
    Pixel pixel = Load(samples);
    if (steps.premultiply) {
      for (int i = 0; i < kAlpha; ++i) pixel[i] = Math::NormMultSaturated(pixel[i], pixel[kAlpha]);
    }
    // Scales alpha too, and must follow premultiplication: colour 0.8 with alpha 0.5 and mix 0.5
    // gives 0.2 and 0.25, but mixing first would give colour 0.1.
    if (steps.mix && settings_.mix != Math::kUnity) {
      for (Wide<T>& value : pixel) value = Math::NormMultSaturated(value, settings_.mix);
    }
    return pixel;
  }

  /// Divides the front's colour by its alpha, and applies the mix in the same rounding.
  Pixel Straighten(Pixel pixel) const {
    const bool mixes = settings_.front.mix;
    const T alpha = T(pixel[kAlpha]);
    // Leaves before the division, with all four channels 0.
    if (Math::IsZero(alpha) && mixes && Math::IsZero(settings_.mix)) return {};

    for (int i = 0; i < kAlpha; ++i) pixel[i] = Math::Unpremultiply(T(pixel[i]), alpha, mixes ? context_.mix : 1);
    if (mixes) pixel[kAlpha] = Math::NormMultSaturated(alpha, settings_.mix);
    if (Math::IsZero(alpha)) pixel[kAlpha] = 0;
    return pixel;
  }

  void Limit(Pixel& pixel) const {
    if (!context_.clampToUnitRange) return;
    for (Wide<T>& value : pixel) value = Math::ClampUnit(value);
  }

  /// Keeps `weight` of the result, and takes the rest from `base`.
  template <class Sample>
  static void BlendTowards(Pixel& result, const Sample* base, T weight) {
    // A full weight returns before the narrowing below, so a wide result reaches the store intact.
    if (weight >= Math::kUnity) return;
    for (int i = 0; i < 4; ++i) {
      // An operator's result can exceed the 32 bits that BlendQ has room for.
      if constexpr (!Math::kIsFloat) result[i] = Saturate<int32_t>(result[i]);
      result[i] = weight <= 0 ? base[i] : Math::BlendQ(base[i], result[i], weight);
    }
  }

  const koJXCompImgProcContext& context_;
  const BlendKernels& kernels_;
  EngineSettings<T> settings_;
  Avx2RgbaKernel<T>* avx2_ = nullptr;  ///< The twin of the vector path, where it runs.
  AlignedBuffer<T> clamped_front_;
  AlignedBuffer<T> clamped_back_;
  bool clamps_ = false;
};

}  // namespace kojx::composite
