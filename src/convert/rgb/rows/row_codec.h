// Any RGB row becomes any other by way of normalised float pixels. So each format needs one decoder and one encoder,
// and no pair of formats has arithmetic of its own.
#pragma once

#include <cstdint>

#include "jx/base/uid.h"

namespace kojx::convert {

/// What one RGB format is, and the functions that read and write runs of its pixels.
struct RowCodec {
  using Decoder = void(bool use_sse2, const uint8_t* pixels, float* rgba, int count);
  using Encoder = void(bool use_sse2, const float* rgba, uint8_t* pixels, int count);

  const _hmwUID* format;
  int pixel_bytes;
  bool packed;
  bool big_endian;
  bool blue_first;
  bool video_levels;
  bool has_alpha;      ///< Within the pixel.
  bool is_normalized;  ///< RGBA_FLOAT, which needs no decoding.
  /// Whether halves may round to even with this format as the source, and as the destination.
  bool even_ties_from;
  bool even_ties_to;

  Decoder* decode;
  Encoder* encode_ties_to_even;
  Encoder* encode_half_away;
};

/// Null for a format that has none.
const RowCodec* FindCodec(const _hmwUID& format);

}  // namespace kojx::convert
