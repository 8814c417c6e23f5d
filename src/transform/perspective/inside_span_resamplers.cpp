/*
 * Turns the flat arguments of one 8-bit inside span into the structures of the shared span code
 * and runs it. The filtered entry point picks the box filter over every pixel or every other one
 * and passes its arguments on to the templated one. That packs samples, steps, mapping and
 * background, with no fill for what lies outside the source, so the caller must have made sure
 * that the filter stays on valid pixels. Before ResampleSpan runs, the valid range is cut off
 * after the last pixel that the filter can touch.
 */
#include "jx/transform/perspective/inside_span_resamplers.h"

#include "transform/perspective/spans.h"

using namespace kojx::transform::two_pass;

namespace {

template <class T>
Track<T> TrackOf(T* samples, T* alpha, int first_step, int pair_step, int alpha_step) {
  // The pair step spans two pixels, so the second step is what the first leaves of it: 1 and 4
  // give steps of 1 and 3. Widening before the subtraction keeps it from overflowing an int.
  return {samples, {first_step, ptrdiff_t{pair_step} - first_step}, alpha, alpha_step};
}

// Without a background the premultiplied flag has no effect.
Backing BackingOf(const uint8_t* background, int premultiplied) {
  if (!background) return Backing::kReplaced;
  return premultiplied ? Backing::kPremultiplied : Backing::kStraight;
}

// The caller vouches only for the pixels that the filter touches, so no others may be read ahead.
int64_t LastTouchedPixel(OneDInterpolationTypes filter, const ProjectedSpan<uint8_t>& span, int64_t last_valid) {
  // The integer paths can round a position up into the next pixel.
  constexpr double kRounding = 1.0 / 64;
  // Positions must grow along the span, as only its far end is looked at. The box filter ends half
  // a pixel after the last centre, the others at that centre.
  const LineMapping end = span.mapping.From(span.walk.length - (filter == koJXOneDBox ? 0.5 : 1));
  // Linear also reads the pixel after the position. For the others, half a pixel more makes
  // rounding down find the pixel that holds the position.
  const double reach = end.num_offset / end.den_offset + (filter == koJXOneDLinear ? 1 : 0.5);
  // The pixel that rounding might add counts only if the caller vouches for it. A linear span that
  // ends at 9.99 reaches 10.99, so pixel 10 is always included; with the allowance it is 11.006,
  // and pixel 11 joins only if last_valid is at least 11.
  return std::max<int64_t>(oxelRndDown(reach), std::min<int64_t>(oxelRndDown(reach + kRounding), last_valid));
}

void ResampleInsideSpan(OneDInterpolationTypes filter, ProjectedSpan<uint8_t> span, const BytePaths& paths) {
  // An empty span has no last pixel from which to work out the reach.
  if (span.walk.length <= 0 || !IsReadable(span.source.layout)) return;
  span.source.row = kojx::transform::Range::Everything();
  span.source.valid = {span.source.row.first, LastTouchedPixel(filter, span, paths.last_valid)};
  ResampleSpan(filter, span, paths);
}

}  // namespace

template <OneDInterpolationTypes kFilter, int kStride>
void kojx::transform::InsideSpanResampler<kFilter, kStride>::DoOperation(
    int use_vector_path, int chroma_phase, int count, double num_slope, double num_offset, double den_slope,
    double den_offset, uint8_t* in, uint8_t* in_alpha, koJXIntermediateFormats in_layout, uint8_t black_level,
    int luma_offset, int cb_offset, int cr_offset, int next_cb_offset, int next_cr_offset, int in_even_step,
    int in_odd_step, int in_alpha_step, int last_valid, uint8_t* out, uint8_t* out_alpha,
    koJXIntermediateFormats out_layout, int out_first_step, int out_pair_step, int out_alpha_step,
    int back_premultiplied, uint8_t* back, uint8_t* back_alpha, int back_first_step, int back_pair_step,
    int back_alpha_step) {
  const SourceLine<uint8_t> source{{in, {in_even_step, in_odd_step}, in_alpha, in_alpha_step},
                                   in_layout,
                                   {luma_offset, cb_offset, cr_offset, next_cb_offset, next_cr_offset}};
  const OutputLine<uint8_t> output{
      .track = TrackOf(out, out_alpha, out_first_step, out_pair_step, out_alpha_step),
      .background = TrackOf<const uint8_t>(back, back_alpha, back_first_step, back_pair_step, back_alpha_step),
      .layout = out_layout,
      .luma_offset = luma_offset,
      .chroma_phase = chroma_phase & 1,
      .black_level = black_level,
      .backing = BackingOf(back, back_premultiplied)};
  // The count includes the pixels that a stride of 2 skips.
  const Walk walk{.stride = kStride, .length = count};
  ResampleInsideSpan(kFilter, {source, nullptr, {num_slope, num_offset, den_slope, den_offset}, walk, {output, walk}},
                     {use_vector_path != 0, last_valid});
}

// The template is defined in this source file, so other files can link only to what is
// instantiated here. The box versions come into being through their use below.
template struct kojx::transform::InsideSpanResampler<koJXOneDNearestNeighbor>;
template struct kojx::transform::InsideSpanResampler<koJXOneDLinear>;

void InsideSpanFilteredResampler<koJXTransFormatUByte>::DoOperation(
    int use_vector_path, int every_other_pixel, int chroma_phase, int count, double num_slope, double num_offset,
    double den_slope, double den_offset, uint8_t* in, uint8_t* in_alpha, koJXIntermediateFormats in_layout,
    uint8_t black_level, int luma_offset, int cb_offset, int cr_offset, int next_cb_offset, int next_cr_offset,
    int in_even_step, int in_odd_step, int in_alpha_step, int last_valid, uint8_t* out, uint8_t* out_alpha,
    koJXIntermediateFormats out_layout, int out_first_step, int out_pair_step, int out_alpha_step,
    int back_premultiplied, uint8_t* back, uint8_t* back_alpha, int back_first_step, int back_pair_step,
    int back_alpha_step) {
  using kojx::transform::InsideSpanResampler;
  const auto resample = every_other_pixel ? InsideSpanResampler<koJXOneDBox, 2>::DoOperation
                                          : InsideSpanResampler<koJXOneDBox>::DoOperation;
  resample(use_vector_path, chroma_phase, count, num_slope, num_offset, den_slope, den_offset, in, in_alpha, in_layout,
           black_level, luma_offset, cb_offset, cr_offset, next_cb_offset, next_cr_offset, in_even_step, in_odd_step,
           in_alpha_step, last_valid, out, out_alpha, out_layout, out_first_step, out_pair_step, out_alpha_step,
           back_premultiplied, back, back_alpha, back_first_step, back_pair_step, back_alpha_step);
}
