// Rows of samples to bytes, dithered by error diffusion along the row.
//
// Each byte is floor(sample * gain + offset + remainder), limited to [0, 255]. The fraction is the remainder of the
// next sample of the same channel; what the limit cuts off is not carried. A `start` is the first remainder of its
// channel, in [0, 1). The functions named FP16 take gains and offsets in 16.16 fixed point, and their sums wrap at 32
// bits. In the others NaN gives 0, and neither it nor an infinity affects later samples.
//
// Rows may lie at any address, and `use_sse2` never changes a byte.
//
// Threads: on the calling thread, each function of this header, since the remainder of each sample carries to the
// next.
#pragma once

#include "jx/base/api.h"
#include "jx/maths/random.h"
#include "jx/pixel/sample_traits.h"

namespace kojx {

/// The generator from which a row draws its starting remainders, uniform in [0, 1). Seeded with the row, so that the
/// picture does not depend on how rows are spread over threads.
inline CXNRandom<float> MakeRowGenerator(int input_row) {
  CXNRandom<float> generator;
  generator.SetUniform(0, 1);
  generator.SetXorshift32Seed(static_cast<unsigned>(input_row));
  generator.Initialize();
  return generator;
}

}  // namespace kojx

/// RGB or RGBA pixels; `Format` is koJXFormatFloat_SSE2. The four gains, the four offsets (which may be null) and the
/// starts are in the order of the source. With `swap_red_blue` the first and third bytes change places. A side without
/// alpha has three samples to a pixel, and a missing source alpha gives 255.
template <class Format>
JX_API void koJXLinearTransformRGBAToUbyteWithErrorDiffusion(int use_sse2, const typename Format::Type* source,
                                                             unsigned char* destination, int pixels, const float* gain,
                                                             const float* offset, double red_start, double green_start,
                                                             double blue_start, double alpha_start, int swap_red_blue,
                                                             int destination_has_alpha, int source_has_alpha);

/// The same for koJXFormatS2_14_SSE2. The source always has alpha.
template <class Format>
JX_API void koJXLinearTransformRGBAToUbyteWithErrorDiffusionFP16(int use_sse2, const typename Format::Type* source,
                                                                 unsigned char* destination, int pixels,
                                                                 const int* gain, const int* offset, double red_start,
                                                                 double green_start, double blue_start,
                                                                 double alpha_start, int swap_red_blue,
                                                                 int destination_has_alpha);

/// One channel; `Format` is koJXFormatFloat_SSE2. `gain` and `offset` (which may be null) hold four equal values.
template <class Format>
JX_API void koJXLinearTransformMonoToUbyteWithErrorDiffusion(int use_sse2, const typename Format::Type* source,
                                                             unsigned char* destination, int count, const float* gain,
                                                             const float* offset, double start);

/// One channel of koJXFormatUShort_SSE2, koJXFormat10_6_SSE2 or koJXFormatS2_14_SSE2.
template <class Format>
JX_API void koJXLinearTransformMonoToUbyteWithErrorDiffusionFP16(int use_sse2, const typename Format::Type* source,
                                                                 unsigned char* destination, int count, int gain,
                                                                 int offset, double start);

/// One channel of bytes.
JX_API void koJXLinearTransformUbyteToUbyteWithErrorDiffusionFP16(int use_sse2, const unsigned char* source,
                                                                  unsigned char* destination, int count, int gain,
                                                                  int offset, double start);

/// YCbCr 4:2:2; `Format` is koJXFormatFloat_SSE2. `gain` and `offset` are for Cb, Y, Cr, Y, with equal luma entries.
/// A chroma-first side is Cb Y0 Cr Y1, the other kind Y0 Cb Y1 Cr. An odd last pixel has only its Cb and luma.
template <class Format>
JX_API void koJXLinearTransformYUVToUbyteWithErrorDiffusion(int use_sse2, const typename Format::Type* source,
                                                            unsigned char* destination, int pixels, const float* gain,
                                                            const float* offset, double luma_start, double cb_start,
                                                            double cr_start, int source_chroma_first,
                                                            int destination_chroma_first);

/// The same for koJXFormat10_6_SSE2 or koJXFormatS2_14_SSE2.
template <class Format>
JX_API void koJXLinearTransformYUVToUbyteWithErrorDiffusionFP16(int use_sse2, const typename Format::Type* source,
                                                                unsigned char* destination, int pixels, int luma_gain,
                                                                int luma_offset, int chroma_gain, int chroma_offset,
                                                                double luma_start, double cb_start, double cr_start,
                                                                int source_chroma_first, int destination_chroma_first);
