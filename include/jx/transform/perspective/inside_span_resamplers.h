// The inner step of the two-pass perspective transform, for hosts that walk lines themselves.
//
// Each DoOperation resamples `count` pixels of 8-bit samples. Output pixel k reads the source at the position
// (num_slope k + num_offset) / (den_slope k + den_offset), which must increase with k and have a positive denominator.
// Nothing is checked: every pixel that the filter touches, and the chroma on both sides of it, must exist.
//
// The arguments are those of ResampleLine, except that the output and the background start at the span's first pixel,
// and give their steps as the first one and the sum of two. A null background is none. `use_vector_path` selects the
// rounding of the SSE2 paths.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/pixel/sampling_traits.h"
#include "jx/transform/two_pass/resample_line.h"

namespace kojx::transform {

/// What the three resamplers share. A stride of 2 writes every other pixel.
template <OneDInterpolationTypes kFilter, int kStride = 1>
struct JX_API InsideSpanResampler {
  static void DoOperation(int use_vector_path, int chroma_phase, int count,                          //
                          double num_slope, double num_offset, double den_slope, double den_offset,  //
                          uint8_t* in, uint8_t* in_alpha, koJXIntermediateFormats in_layout, uint8_t black_level,
                          int luma_offset, int cb_offset, int cr_offset, int next_cb_offset, int next_cr_offset,
                          int in_even_step, int in_odd_step, int in_alpha_step, int last_valid,  //
                          uint8_t* out, uint8_t* out_alpha, koJXIntermediateFormats out_layout,  //
                          int out_first_step, int out_pair_step, int out_alpha_step,             //
                          int back_premultiplied, uint8_t* back, uint8_t* back_alpha,            //
                          int back_first_step, int back_pair_step, int back_alpha_step);
};

extern template struct InsideSpanResampler<koJXOneDNearestNeighbor>;
extern template struct InsideSpanResampler<koJXOneDLinear>;

}  // namespace kojx::transform

template <class Format>
struct InsideSpanNearestNeighbourResampler;
template <class Format>
struct InsideSpanLinearResampler;
template <class Format>
struct InsideSpanFilteredResampler;

template <>
struct InsideSpanNearestNeighbourResampler<koJXTransFormatUByte>
    : kojx::transform::InsideSpanResampler<koJXOneDNearestNeighbor> {};

template <>
struct InsideSpanLinearResampler<koJXTransFormatUByte> : kojx::transform::InsideSpanResampler<koJXOneDLinear> {};

/// The box filter, for spans in which every output pixel covers more than one source pixel. With `every_other_pixel` it
/// writes only the even ones.
template <>
struct JX_API InsideSpanFilteredResampler<koJXTransFormatUByte> {
  static void DoOperation(int use_vector_path, int every_other_pixel, int chroma_phase, int count,   //
                          double num_slope, double num_offset, double den_slope, double den_offset,  //
                          uint8_t* in, uint8_t* in_alpha, koJXIntermediateFormats in_layout, uint8_t black_level,
                          int luma_offset, int cb_offset, int cr_offset, int next_cb_offset, int next_cr_offset,
                          int in_even_step, int in_odd_step, int in_alpha_step, int last_valid,  //
                          uint8_t* out, uint8_t* out_alpha, koJXIntermediateFormats out_layout,  //
                          int out_first_step, int out_pair_step, int out_alpha_step,             //
                          int back_premultiplied, uint8_t* back, uint8_t* back_alpha,            //
                          int back_first_step, int back_pair_step, int back_alpha_step);
};
