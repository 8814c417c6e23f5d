// The sample types of the box blur, which select its routines in koJXBlurImg. Two of them also offer the passes that it
// runs with SSE2: sums down the columns of a box, and then along each row of those.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/pixel/sample_traits.h"

struct UniformBlurFormatUByte : koJXFormat<uint8_t> {};
struct UniformBlurFormatUShort : koJXFormat<uint16_t> {};

struct UniformBlurFormatS2_14 : koJXFormat<int16_t> {
  /// Writes `rows` rows of `sums_per_row` column sums, each over `box_height` rows of `in`, which lie `in_stride`
  /// samples apart. Only whole groups of eight samples are done; returns their number of pixels.
  JX_API static int UniformConvolvePass1_SSE2(const short* in, int rows, int box_height, int in_stride, int* sums,
                                              int sums_per_row, int channels);

  /// Turns `width + box_width - 1` pixels of column sums into `width` RGBA means, ties to even. A mask, which may be
  /// null and has a sample every `mask_step` bytes, mixes them with `source`, and so do the channel bits of the mode.
  /// The reciprocal is not used. Returns `width`, or 0 if memory runs out.
  JX_API static int UniformConvolveRGBAPass2_SSE2(const int* sums, const short* source, int width, int box_width,
                                                  int box_height, long long reciprocal, unsigned processing_mode,
                                                  short* out, const short* mask, int mask_step);
};

struct UniformBlurFormatFloat : koJXFormat<float> {
  /// As in UniformBlurFormatS2_14, in groups of four samples.
  JX_API static int UniformConvolvePass1_SSE2(const float* in, int rows, int box_height, int in_stride, float* sums,
                                              int sums_per_row, int channels);

  /// As in UniformBlurFormatS2_14, but a mean is its sum times `scale`, and the box's height is not used.
  JX_API static int UniformConvolveRGBAPass2_SSE2(const float* sums, const float* source, int width, int box_width,
                                                  int box_height, float scale, unsigned processing_mode, float* out,
                                                  const float* mask, int mask_step);
};
