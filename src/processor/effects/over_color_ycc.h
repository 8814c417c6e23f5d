// The scalar 4:2:2 kernels of koJXImgOverColor. Only the 8-bit formats without alpha can have luma first.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "jx/pixel/alpha_rows.h"
#include "jx/pixel/pair_layout.h"
#include "jx/pixel/sample_mix.h"
#include "jx/processor/channels.h"
#include "jx/processor/masked_rows.h"
#include "jx/processor/row.h"
#include "processor/effects/over_color_constants.h"

namespace kojx::processor {

/// The scratch rows of the kernels for alpha planes. Each holds two samples for each pixel.
enum OverColorScratch { kSampleAlphas, kClampedColor, kOverColorScratchRows };

// ---- Pixel by pixel

/// S2.14 or float, in float, with the alpha as it comes. The only 4:2:2 kernel that reads the mask.
template <class Sample>
void CompositeYccPixels(const Row& row, const OverColorConstants& constants) {
  using Format = koJXFormat<Sample>;
  const OverColorLevels<Sample>& levels = constants.In<Sample>();
  const bool premultiplied = constants.premultiplied && row.in_alpha;
  const Sample* in = row.In<Sample>();
  Sample* out = row.Out<Sample>();

  for (int x = 0; x < row.width; ++x) {
    const Sample mask = std::min(row.mask.AtOr(x, Format::kUnity), Format::kUnity);
    const Sample alpha = row.in_alpha ? row.InAlpha<Sample>()[x] : Format::kUnity;
    const OverWeights<float> weights(alpha * Format::kNormalization, mask * Format::kNormalization,
                                     constants.In<float>().opacity, premultiplied);
    const auto mix = [&](Sample front, float weight, Sample background) {
      return mask <= 0 ? front : Format::ClampToType(weight * front + weights.background * background);
    };
    const auto write = [&](int position) {
      const ptrdiff_t index = x / 2 * ptrdiff_t{4} + position;
      out[index] = mix(in[index], weights.color, levels.background[position]);
    };

    if (x % 2 == 0) {
      write(kChromaFirst.cb);
      write(kChromaFirst.y0);
      if (x + 1 < row.width) write(kChromaFirst.cr);
    } else {
      write(kChromaFirst.y1);
    }
    if (!row.out_alpha) continue;
    const bool alpha_enabled = HasAll(constants.mode, koJXModeAlpha);
    row.OutAlpha<Sample>()[x] = alpha_enabled ? mix(alpha, weights.alpha, levels.background_alpha) : alpha;
  }
}

// ---- Without alpha

inline void CompositeOverColorYCC422(const Row& row, const OverColorConstants& constants) {
  const OverColorLevels<uint8_t> levels = constants.In<uint8_t>();
  for (ptrdiff_t i = 0; i < 2 * ptrdiff_t{row.width}; ++i) {
    row.out[i] = LerpTable(levels.background[i % 4], row.in[i], levels.opacity);
  }
}

/// What shows of the background through an opaque input, in sample units.
template <class Sample>
std::array<float, 4> FadedBackground(const OverColorConstants& constants) {
  std::array<float, 4> pair = constants.In<float>().background;
  for (float& sample : pair) sample = float(sample * (1 - constants.opacity)) * koJXFormat<Sample>::kUnity;
  return pair;
}

template <class Sample>
void CompositeOverColorYCC(const Row& row, const OverColorConstants& constants) {
  if (row.mask) return CompositeYccPixels<Sample>(row, constants);
  const std::array<float, 4> background = FadedBackground<Sample>(constants);
  const float opacity = constants.In<float>().opacity;
  const Sample* in = row.In<Sample>();
  Sample* out = row.Out<Sample>();
  for (ptrdiff_t i = 0; i < 2 * ptrdiff_t{row.width}; ++i) {
    out[i] = koJXFormat<Sample>::ClampToType(in[i] * opacity + background[i % 4]);
  }
}

// ---- With an alpha plane

/// Puts an alpha beside each sample of the row's whole pairs, in scratch memory. All of the row is read before any of
/// it is written, so that the filter sees the input's alphas in a run in place too.
template <class Sample>
Sample* SpreadAlphas(const Row& row, const OverColorConstants& constants, bool vector_filter) {
  const Sample* alphas = row.InAlpha<Sample>();
  Sample* spread = row.Scratch<Sample>(kSampleAlphas);
  if (constants.filter_alpha) {
    koJXFilterA0A1ToAfA0AfA1(vector_filter, alphas, spread, row.width, constants.input_columns.first,
                             constants.input_columns.last);
    return spread;
  }
  for (ptrdiff_t x = 0; x + 1 < row.width; x += 2) {
    std::fill_n(spread + 2 * x, 3, alphas[x]);
    spread[2 * x + kChromaFirst.y1] = alphas[x + 1];
  }
  return spread;
}

/// Writes the whole pairs of a row, from its colour and the alpha beside each sample.
template <class Sample>
void CompositePairs(const Row& row, const Sample* color, const Sample* alphas, const OverColorConstants& constants) {
  using Math = MathOf<Sample>;
  const OverColorLevels<Sample> levels = constants.In<Sample>();
  const bool alpha_enabled = HasAll(constants.mode, koJXModeAlpha);

  for (ptrdiff_t i = 0; i < row.width / 2 * ptrdiff_t{4}; ++i) {
    const bool is_luma = i % 2 != 0;
    const typename Math::Wide zero = is_luma ? Math::kLumaBlack : Math::kNeutralChroma;
    auto front = color[i] - zero;
    if (!constants.premultiplied) front = Math::NormMult(front, alphas[i]);
    const auto coverage = Math::NormMult(alphas[i], levels.opacity);
    const auto background = Math::NormMult(Math::Complement(coverage), levels.background[i % 4] - zero);
    row.Out<Sample>()[i] = Math::SaturateStore(Math::NormMult(front, levels.opacity) + background + zero);

    if (!is_luma) continue;
    const auto alpha = coverage + Math::NormMult(Math::Complement(coverage), levels.background_alpha);
    row.OutAlpha<Sample>()[i / 2] = alpha_enabled ? Math::SaturateStore(alpha) : row.InAlpha<Sample>()[i / 2];
  }
}

/// An odd last pixel is not written.
inline void CompositeOverColorYUVA422(const Row& row, const OverColorConstants& constants) {
  CompositePairs(row, row.in, SpreadAlphas<uint8_t>(row, constants, false), constants);
}

/// An odd last pixel has no Cr to go with it. It repeats the pixel before it, or without one becomes 0.
template <class Sample>
void FinishOddPixel(const Row& row, const OverColorConstants& constants) {
  if (row.width % 2 == 0) return;
  RepeatIntoOddPixel(row.Out<Sample>(), row.width, kChromaFirst);

  const int last = row.width - 1;
  Sample* alphas = row.OutAlpha<Sample>();
  const Sample previous = last > 0 ? alphas[last - 1] : Sample{0};
  alphas[last] = HasAll(constants.mode, koJXModeAlpha) ? previous : row.InAlpha<Sample>()[last];
}

/// S2.14 or float, from the even column `first` on, given the whole row's spread alphas, which it may change.
template <class Sample>
void CompositeYccaFrom(int first, const Row& row, Sample* spread_alphas, const OverColorConstants& constants) {
  const Row rest = row.From<Sample, 2>(first);
  if (!constants.clamp_alpha && !constants.filter_alpha) return CompositeYccPixels<Sample>(rest, constants);

  Sample* alphas = spread_alphas + 2 * ptrdiff_t{first};
  const Sample* color = rest.In<Sample>();
  if (constants.clamp_alpha) {
    Sample* clamped = rest.Scratch<Sample>(kClampedColor);
    koJXClampAlphaCbYCrYA4228(false, alphas, alphas, color, clamped, rest.width / 2 * 2, constants.premultiplied);
    color = clamped;
  }
  CompositePairs(rest, color, alphas, constants);
  FinishOddPixel<Sample>(row, constants);
}

template <class Sample>
void CompositeOverColorYCCA(const Row& row, const OverColorConstants& constants) {
  CompositeYccaFrom(0, row, SpreadAlphas<Sample>(row, constants, false), constants);
}

}  // namespace kojx::processor
