// Any RGB row becomes any other by way of normalised float pixels. So each format needs one decoder and one encoder,
// and no pair of formats has arithmetic of its own.
#pragma once

#include <cstdint>

#include "jx/base/globals.h"
#include "jx/base/uid.h"

namespace kojx::convert {

/// The kernels that a run takes. The AVX2 twins give the bytes of the SSE2 kernels, and are only taken where those
/// would run.
enum class Vectors { kNone, kSse2, kAvx2 };

/// Asked once, as a run starts.
inline Vectors ChooseVectors(bool use_sse2) {
  if (!use_sse2) return Vectors::kNone;
  return UseAvx2() ? Vectors::kAvx2 : Vectors::kSse2;
}

/// What one RGB format is, and the functions that read and write runs of its pixels.
struct RowCodec {
  using Decoder = void(Vectors vectors, const uint8_t* pixels, float* rgba, int count);
  using Encoder = void(Vectors vectors, const float* rgba, uint8_t* pixels, int count);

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
  Decoder* decode_streamed;  ///< Streams the floats where they are aligned, for a caller that fences.
  Encoder* encode_ties_to_even;
  Encoder* encode_half_away;
};

/// Null for a format that has none.
const RowCodec* FindCodec(const _hmwUID& format);

}  // namespace kojx::convert
