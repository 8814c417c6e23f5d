// The rows of a crop with border. A row is first brought into the output, premultiplied if need be, and then shaded
// there: blended towards the border colour, and faded.
#pragma once

#include <algorithm>
#include <cstddef>

#include "crop/crop_border_job.h"
#include "crop/crop_border_sse2.h"
#include "jx/base/memory.h"
#include "jx/pixel/alpha_rows.h"

namespace kojx::crop {

// Tested with `if constexpr`, so that the SSE2 functions are not instantiated for the other sample
// types.
template <class Format>
inline constexpr bool kHasVectorPath = std::is_same_v<Format, koJXCropBorderFormatUByte>;

// Signed and float samples can hold an alpha outside the range from none to full. With clamping, a
// float alpha of 1.2 is used as 1; without it, 1.2 goes into the products as it is.
template <class Format, class Sample>
Sample AlphaAsUsed(const Job<Format>& job, Sample alpha) {
  return job.clamp_alpha ? Clamp<Sample>(alpha, 0, koJXFormat<Sample>::kUnity) : alpha;
}

/// Borders overlap like two layers. Only in float does the order of the operands matter.
template <class Format>
Weights<Format> Combine(Weights<Format> a, Weights<Format> b) {
  // The second border covers its share of what the first leaves free, so the sum does not pass
  // one. In 8 bits, where 256 is one, two borders of 128 give 128 + 64 = 192, and two opacities of
  // 128 give 64. Neutral weights leave the others as they were.
  return {a.border + Format::Scale(Format::kOne - a.border, b.border), Format::Scale(a.opacity, b.opacity)};
}

template <class Format, class Sample>
void Shade(const Job<Format>& job, Weights<Format> pixel, int component, Sample& sample) {
  constexpr auto kOne = Format::kOne;
  // The border comes before the fade, so that it fades along with the picture. In 8 bits, a sample
  // of 100 under a border of 200 with weight 64 becomes 75 + 50 = 125.
  if (pixel.border != 0) sample = Format::Mix(sample, kOne - pixel.border, job.border_color[component], pixel.border);
  if (pixel.opacity == kOne) return;
  if (job.premultiplied) {
    // A premultiplied result moves towards the default colour in every component, alpha included.
    sample = Format::Mix(sample, pixel.opacity, job.default_color[component], kOne - pixel.opacity);
  } else if (component == kAlpha) {
    // Straight colour does not depend on alpha, so a fade lowers the alpha and leaves the other
    // components alone.
    sample = Sample(Format::Scale(sample, pixel.opacity));
  }
}

/// Calls `shade` for the spans of a row that need it.
template <class Format, class ShadeSpan>
void ForEachShadedSpan(const Job<Format>& job, Weights<Format> row, const ShadeSpan& shade) {
  // With a width of 100 and an interior of 8 up to 96, a neutral row is shaded in 0 up to 8 and 96
  // up to 100. For another row the skipped span is empty, so the first call gets nothing and the
  // second gets the full width. `shade` must therefore accept empty spans.
  const Span skipped = row.AreNeutral() ? job.interior : Span{};
  shade(Span{0, skipped.begin});
  shade(Span{skipped.end, job.width});
}

template <class Format>
struct RGBACropBorder {
  using Sample = typename Format::Type;

  // The first step must write the full width, since shading reads its samples back from the output
  // and skips the interior.
  static void DoOperation(const Job<Format>& job, const Line<Sample>& line, Weights<Format> row) {
    if (job.premultiply_source) {
      Premultiply(job, line);
    } else {
      CopySamples(line.in, line.out, ptrdiff_t{4} * job.width);
    }
    ForEachShadedSpan(job, row, [&](Span span) { ShadeSpan(job, line, row, span); });
  }

 private:
  static void Premultiply(const Job<Format>& job, const Line<Sample>& line) {
    ptrdiff_t x = 0;
    if constexpr (kHasVectorPath<Format>) {
      // The vector path returns the first column it has not done, and the loop below finishes the
      // row from there.
      if (job.use_sse2) x = PremultiplyRgbaSse2(job, line);
    }
    for (; x < job.width; ++x) {
      const Sample* const in = line.in + 4 * x;
      Sample* const out = line.out + 4 * x;
      // Read before the pixel is written, so this also works in place. The alpha that was used for
      // the colour is the one stored, so the two agree after clamping.
      const Sample alpha = AlphaAsUsed(job, in[kAlpha]);
      for (int i = 0; i < 3; ++i) out[i] = Format::Premultiply(in[i], alpha, job.zero[i]);
      out[kAlpha] = alpha;
    }
  }

  static void ShadeSpan(const Job<Format>& job, const Line<Sample>& line, Weights<Format> row, Span span) {
    if constexpr (kHasVectorPath<Format>) {
      if (job.use_sse2) span.begin = ShadeRgbaSse2(job, line, row, span);
    }
    for (int x = span.begin; x < span.end; ++x) {
      // The row comes first here, but second in YCCCropBorder. Swapping them can change the last
      // bits of a float result.
      const Weights<Format> pixel = Combine(row, job.columns[x]);
      for (int i = 0; i < 4; ++i) Shade(job, pixel, i, line.out[ptrdiff_t{4} * x + i]);
    }
  }
};

/// The alpha that goes with the chroma of the pair at column `x`.
template <class Format, class Sample>
Sample ChromaAlpha(const Job<Format>& job, const Sample* alphas, int x) {
  // Without filtering, the chroma takes the alpha of the pair's first pixel.
  if (!job.filter_chroma_alpha) return alphas[x];
  return FilteredChromaAlpha(alphas, x, job.input_columns.first, job.input_columns.last);
}

/// Premultiplies a 4:2:2 row that has alpha.
template <class Format, class Sample = typename Format::Type>
void PremultiplyYCCA(const Job<Format>& job, const Line<Sample>& line) {
  // Needs `in_alpha`: `premultiply_source` is set for a 4:2:2 input only if it has an alpha plane.
  // The layout gives the place of each sample among the four of a pair.
  const auto [cb, y0, cr, y1] = job.layout;
  int x = 0;
  if constexpr (kHasVectorPath<Format>) {
    if (job.use_sse2) x = PremultiplyYccSse2(job, line);
  }
  for (; x < job.width; x += 2) {
    const Sample* const in = line.in + ptrdiff_t{2} * x;
    Sample* const out = line.out + ptrdiff_t{2} * x;
    // The alpha is filtered from the values as stored, and the result is clamped afterwards.
    const Sample chroma_alpha = AlphaAsUsed(job, ChromaAlpha(job, line.in_alpha, x));
    out[cb] = Format::Premultiply(in[cb], chroma_alpha, job.zero[kCb]);
    out[y0] = Format::Premultiply(in[y0], AlphaAsUsed(job, line.in_alpha[x]), job.zero[kLuma]);
    // In an odd width the last column has Cb and luma but no second pixel: with a width of 7 the
    // loop stops here at column 6, before it would go past the end of the row.
    if (x + 1 == job.width) break;
    out[cr] = Format::Premultiply(in[cr], chroma_alpha, job.zero[kCr]);
    out[y1] = Format::Premultiply(in[y1], AlphaAsUsed(job, line.in_alpha[x + 1]), job.zero[kLuma]);
  }
  // The alpha comes last, since in place the filter must see it as it was.
  if (!line.out_alpha) return;
  // Stores the alphas as the colours used them. The output may be the input's own plane, since
  // each value is read before its place is written.
  std::transform(line.in_alpha, line.in_alpha + job.width, line.out_alpha,
                 [&](Sample alpha) { return AlphaAsUsed(job, alpha); });
}

/// The chroma of a pair goes with the weights of its first pixel.
template <class Format>
struct YCCCropBorder {
  using Sample = typename Format::Type;

  static void DoOperation(const Job<Format>& job, const Line<Sample>& line, Weights<Format> row) {
    if (job.premultiply_source) {
      PremultiplyYCCA(job, line);
    } else {
      Copy(job, line);
    }
    ForEachShadedSpan(job, row, [&](Span span) { ShadeSpan(job, line, row, span); });
  }

 private:
  static void Copy(const Job<Format>& job, const Line<Sample>& line) {
    // Two samples per column, so an odd width of 7 copies 14 samples and ends in the middle of a
    // pair.
    CopySamples(line.in, line.out, ptrdiff_t{2} * job.width);
    if (!line.out_alpha) return;
    if (line.in_alpha) {
      CopySamples(line.in_alpha, line.out_alpha, job.width);
    } else {
      // An input without an alpha plane is opaque, so an output that has one gets full alpha.
      std::fill_n(line.out_alpha, job.width, koJXFormat<Sample>::kUnity);
    }
  }

  static void ShadeSpan(const Job<Format>& job, const Line<Sample>& line, Weights<Format> row, Span span) {
    if constexpr (kHasVectorPath<Format>) {
      if (job.use_sse2) span.begin = ShadeYccSse2(job, line, row, span);
    }
    // The span has to begin on an even column, or chroma and luma would be taken from the wrong
    // places. SkippedColumns sees to this by rounding to whole pairs.
    for (int x = span.begin; x < span.end; x += 2) {
      const Weights<Format> first = Combine(job.columns[x], row);
      Sample* const pair = line.out + ptrdiff_t{2} * x;
      Shade(job, first, kCb, pair[job.layout.cb]);
      Shade(job, first, kLuma, pair[job.layout.y0]);
      if (line.out_alpha) Shade(job, first, kAlpha, line.out_alpha[x]);
      // Tested against the row's width rather than the end of the span, because only the end of
      // the row can cut a pair short.
      if (x + 1 == job.width) break;

      const Weights<Format> second = Combine(job.columns[x + 1], row);
      // Cr takes the first pixel's weights like Cb, so that both chroma samples of a pair change
      // alike; the second pixel's weights apply to its luma and alpha.
      Shade(job, first, kCr, pair[job.layout.cr]);
      Shade(job, second, kLuma, pair[job.layout.y1]);
      if (line.out_alpha) Shade(job, second, kAlpha, line.out_alpha[x + 1]);
    }
  }
};

}  // namespace kojx::crop
