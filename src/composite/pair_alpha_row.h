// Rows of Cb Y0 Cr Y1 with an alpha plane, made ready for compositing: every colour sample gets an alpha of its own.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

#include "jx/base/geometry.h"
#include "jx/base/scratch.h"
#include "jx/image/image_view.h"
#include "jx/pixel/alpha_rows.h"
#include "jx/pixel/pair_layout.h"
#include "jx/pixel/sample_math.h"
#include "jx/pixel/sample_traits.h"
#include "jx/processor/masked_rows.h"

namespace kojx::composite {

/// How the rows of one input are prepared.
struct PairAlphaOptions {
  bool filter = false;         ///< Chroma takes the alpha filtered to its position, not that of the pair's first pixel.
  bool clamp = false;          ///< Alphas are brought into [0, unity].
  bool premultiplied = false;  ///< Clamping an alpha rescales its colour.
  bool use_sse2 = false;       ///< Without it, the values are those of filtering and clamping pair by pair.
  ColumnLimits columns = {};
};

/// A prepared row.
template <class T>
struct PairRow {
  /// The alphas that go with Cb, Y0, Cr and Y1 of a pair.
  std::array<T, 4> Quad(ptrdiff_t pair) const {
    if (filtered) return {alphas[4 * pair], alphas[4 * pair + 1], alphas[4 * pair + 2], alphas[4 * pair + 3]};
    return {alphas[2 * pair], alphas[2 * pair], alphas[2 * pair], alphas[2 * pair + 1]};
  }

  const T* color = nullptr;
  const T* alphas = nullptr;
  bool filtered = false;  ///< There are four alphas to a pair instead of two.
};

/// Two rows of 2 * width samples. A step whose row is null is left out.
template <class T>
struct PairScratch {
  T* alphas = nullptr;
  T* color = nullptr;  ///< Only clamping premultiplied colour needs it.
};

/// Prepares the whole pairs of a row. The filter has read all that it needs, so the row may then be overwritten.
template <class T>
PairRow<T> PreparePairRow(const PairAlphaOptions& options, const T* color, const T* alphas, int width,
                          const PairScratch<T>& scratch) {
  PairRow<T> row = {color, alphas};
  if (!scratch.alphas) return row;

  const int pixels = width / 2 * 2;
  if (options.filter) {
    koJXFilterA0A1ToAfA0AfA1(options.use_sse2, alphas, scratch.alphas, pixels, options.columns.first,
                             options.columns.last);
    row = {color, scratch.alphas, true};
  }

  if (!koJXFormat<T>::kHasHeadroom || !options.clamp || (options.premultiplied && !scratch.color)) return row;
  if (koJXIsAlphaClamped(options.use_sse2, row.alphas, row.filtered ? 2 * pixels : pixels)) return row;

  T* const rescaled = options.premultiplied ? scratch.color : nullptr;
  const auto clamp = row.filtered ? koJXClampAlphaCbYCrYA4228<T> : koJXClampAlphaCbYCrYA4224<T>;
  clamp(options.use_sse2, row.alphas, scratch.alphas, color, rescaled, pixels, options.premultiplied);
  return {rescaled ? rescaled : color, scratch.alphas, row.filtered};
}

/// PreparePairRow with scratch rows of its own, for a serial run. Short of memory, it leaves out the steps that need
/// it.
template <class T>
class PairAlphaRow {
 public:
  PairAlphaRow(const PairAlphaOptions& options, int width) : options_(options), width_(width) {
    const bool clamps = options.clamp && koJXFormat<T>::kHasHeadroom;
    if (options.filter || clamps) alphas_ = AlignedBuffer<T>(width, 2);
    if (options.premultiplied && clamps) color_ = AlignedBuffer<T>(width, 2);
  }

  /// Good until the next call.
  PairRow<T> Prepare(const T* color, const T* alphas) {
    return PreparePairRow<T>(options_, color, alphas, width_, {alphas_.data(), color_.data()});
  }

  /// Whether it has every scratch row that its steps need.
  bool HasMemory() const {
    const bool clamps = options_.clamp && koJXFormat<T>::kHasHeadroom;
    return (alphas_ || !(options_.filter || clamps)) && (color_ || !(options_.premultiplied && clamps));
  }

 private:
  PairAlphaOptions options_;
  int width_;
  AlignedBuffer<T> alphas_;
  AlignedBuffer<T> color_;
};

/// The level that stands for no colour, for each sample of Cb Y0 Cr Y1.
template <class Format>
inline constexpr std::array<SampleOf<Format>, 4> kPairBlack = {Format::kNeutralChroma, Format::kLumaBlack,
                                                               Format::kNeutralChroma, Format::kLumaBlack};

/// Takes a result back towards `back`. An opacity above unity extrapolates.
template <class T, class Wide = typename MathOf<T>::Wide>
Wide BlendByOpacity(std::type_identity_t<Wide> back, std::type_identity_t<Wide> result, T opacity) {
  if (opacity == MathOf<T>::kUnity) return result;
  return opacity <= 0 ? back : MathOf<T>::BlendNorm(back, result, opacity);
}

}  // namespace kojx::composite
