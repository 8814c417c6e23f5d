// The scalar RGBA kernels of koJXImgOverColor.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "jx/pixel/alpha_rows.h"
#include "jx/pixel/sample_mix.h"
#include "jx/processor/row.h"
#include "processor/effects/over_color_constants.h"

namespace kojx::processor {

template <class Sample>
using Rgba = std::array<Sample, 4>;
inline constexpr int kAlpha = 3;

/// Writes the enabled channels of `composite(pixel, mask)`, wherever the mask is above 0, and the input elsewhere.
template <class Sample, class Composite>
void CompositePixels(const Row& row, unsigned mode, const Composite& composite) {
  const Sample* in = row.In<Sample>();
  Sample* out = row.Out<Sample>();
  for (int x = 0; x < row.width; ++x, in += 4, out += 4) {
    // Copied out before anything is stored, so that input and output may be the same memory.
    const Rgba<Sample> pixel = {in[0], in[1], in[2], in[3]};
    // Without a mask every pixel counts as fully masked in. S2.14 and float masks can exceed
    // unity, and are cut to it so that the blends do not overshoot.
    const Sample mask = std::min(row.mask.AtOr(x, koJXFormat<Sample>::kUnity), koJXFormat<Sample>::kUnity);
    const Rgba<Sample> result = mask <= 0 ? pixel : composite(pixel, mask);
    SelectChannels(mode, pixel.data(), result.data(), out);
  }
}

/// For a straight input.
inline Rgba<uint8_t> CompositeOverColorFNP8(const Rgba<uint8_t>& pixel, uint8_t mask,
                                            const OverColorLevels<uint8_t>& levels) {
  const auto coverage = uint8_t(Mul8(pixel[kAlpha], levels.opacity));
  // The mask scales the background's share only. With alpha 128, full opacity and mask 128, the
  // coverage is 128, the background's share is 128 * 127 / 255, about 64, and the input keeps 191.
  const auto weight = uint8_t(255 - Mul8(mask, 255 - coverage));
  Rgba<uint8_t> result;
  for (int i = 0; i < kAlpha; ++i) result[i] = LerpTable(levels.background[i], pixel[i], weight);
  // The inner blend gives the composite's alpha, from the background's at no coverage up to 255 at
  // full coverage; the outer one moves there from the input's alpha by the mask.
  result[kAlpha] = LerpTable(pixel[kAlpha], LerpTable(levels.background_alpha, 255, coverage), mask);
  return result;
}

/// For a premultiplied input, whose colour may exceed its alpha.
inline Rgba<uint8_t> CompositeOverColorFP8(const Rgba<uint8_t>& pixel, uint8_t mask,
                                           const OverColorLevels<uint8_t>& levels) {
  const int64_t masked_opacity = Mul8(mask, levels.opacity);
  // With mask 255, opacity 128 and an opaque pixel, the input weighs 255 - (255 - 128) = 128 and
  // the background 255 - 128 = 127.
  const int64_t input_weight = 255 - (mask - masked_opacity);
  const int64_t background_weight = mask - Mul8(masked_opacity, pixel[kAlpha]);
  Rgba<uint8_t> result;
  for (int i = 0; i < 4; ++i) {
    // A colour above its alpha can push the sum past 255, hence the saturation.
    result[i] = Saturate<uint8_t>(Mul8(pixel[i], input_weight) + Mul8(levels.background[i], background_weight));
  }
  return result;
}

/// S2.14 or float, in the arithmetic of the sample type, with the alpha brought into range first.
template <class Sample>
Rgba<Sample> ClampedOver(const Rgba<Sample>& pixel, Sample mask, const OverColorConstants& constants) {
  using Math = MathOf<Sample>;
  const OverColorLevels<Sample>& levels = constants.In<Sample>();

  Rgba<Sample> front = pixel;
  if (pixel[kAlpha] < 0 || pixel[kAlpha] > Math::Unity()) {
    koJXClampAlphaRGBA(constants.use_sse2, pixel.data(), front.data(), 1, constants.premultiplied);
  }
  if (!constants.premultiplied) {
    // From here on `front` is premultiplied whichever way the input came, so one formula serves
    // both.
    for (int i = 0; i < kAlpha; ++i) front[i] = Math::NormMultSaturated(front[i], front[kAlpha]);
  }
  for (Sample& sample : front) sample = Math::NormMultSaturated(sample, levels.opacity);

  Rgba<Sample> result;
  for (int i = 0; i < 4; ++i) {
    const auto background = Math::NormMult(Math::Complement(front[kAlpha]), levels.background[i]);
    // Blends back towards `pixel`, not `front`, so a partial mask brings in the input as it came,
    // with its alpha unclamped.
    result[i] = ApplyMask(pixel[i], Math::SaturateStore(front[i] + background), mask);
  }
  return result;
}

/// S2.14 or float, in float, with the alpha as it comes.
template <class Sample>
Rgba<Sample> UnclampedOver(const Rgba<Sample>& pixel, Sample mask, const OverColorConstants& constants) {
  using Format = koJXFormat<Sample>;
  const OverColorLevels<float>& levels = constants.In<float>();
  const OverWeights<float> weights(pixel[kAlpha] * Format::kNormalization, mask * Format::kNormalization,
                                   levels.opacity, constants.premultiplied);
  Rgba<Sample> result;
  for (int i = 0; i < 4; ++i) {
    const float front = pixel[i] * (i == kAlpha ? weights.alpha : weights.color);
    // `front` is already in sample units while the background level has 1.0 as unity, so only the
    // background is scaled: 0.5 becomes 8192 in S2.14.
    result[i] = Format::ClampToType(weights.background * (levels.background[i] * Format::kUnity) + front);
  }
  return result;
}

inline void CompositeOverColor8(const Row& row, const OverColorConstants& constants) {
  const OverColorLevels<uint8_t> levels = constants.In<uint8_t>();
  CompositePixels<uint8_t>(row, constants.mode, [&](const Rgba<uint8_t>& pixel, uint8_t mask) {
    return constants.premultiplied ? CompositeOverColorFP8(pixel, mask, levels)
                                   : CompositeOverColorFNP8(pixel, mask, levels);
  });
}

template <class Sample>
void CompositeOverColorRGBA(const Row& row, const OverColorConstants& constants) {
  CompositePixels<Sample>(row, constants.mode, [&](const Rgba<Sample>& pixel, Sample mask) {
    // The flag selects the arithmetic as well as the range. S2.14 results can therefore round
    // differently between the two settings even where every alpha is already in range.
    return constants.clamp_alpha ? ClampedOver(pixel, mask, constants) : UnclampedOver(pixel, mask, constants);
  });
}

}  // namespace kojx::processor
