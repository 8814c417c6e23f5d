// One row of RGB pixels from one format to another.
//
// All follow one rule. A code becomes a float in which black is 0 and white is 1; that is scaled to the destination,
// rounded, and limited to the range of the sample type, not to the legal levels. NaN gives the lowest code. Alpha is
// full range in every format, and opaque where the source has none. Floats are neither rounded nor limited.
//
// Exact halves round away from zero. With `use_sse2` they round to even instead in the whole groups of four pixels from
// the start of the row or, with an alpha plane on either side, in the whole groups of three before its last pixel.
// That does not hold for a 24-bit format or RGB_FLOAT on either side, nor for RGB_10_6 or ARGB_16BE as destination.
//
// Rows may lie at any address. The functions keep no state, so any number of threads may call them.
//
// Threads: on the calling thread, each function of this header, since a call is one row.
#pragma once

#include "jx/base/api.h"
#include "jx/base/uid.h"
#include "jx/pixel/format_traits.h"

// ---- The general formats: RGBA and BGRA in 8 bits, RGBA_FLOAT, and all RGB formats in 16 bits, 10.6 or S2.14

/// Returns oxelResultOk, or oxelErrConversionNotSupported without writing when either format is not a general one.
JX_API int koJXConvertRowAnyRGBAToAnyRGBA(int use_sse2, const _hmwUID& source_format, const _hmwUID& destination_format,
                                          const void* source, void* destination, int width);

/// The same for a source format that is known as a kojx::SpecFormat type.
template <class Source>
int koJXConvertRowRGBAToAnyRGBA(int use_sse2, const _hmwUID& destination_format,
                                const typename Source::pixel_type* source, void* destination, int width) {
  return koJXConvertRowAnyRGBAToAnyRGBA(use_sse2, *Source::kUid, destination_format, source, destination, width);
}

/// Converts the pixels from `position` up to `width` and moves `position` there. The pointers address the first of
/// them.
template <class Source, class Destination>
void koJXConvertRowRGBAToRGBA(int use_sse2, const typename Source::pixel_type* source,
                              typename Destination::pixel_type* destination, int width, int& position) {
  if (position >= width) return;
  koJXConvertRowRGBAToAnyRGBA<Source>(use_sse2, *Destination::kUid, source, destination, width - position);
  position = width;
}

// ---- Packed 10-bit RGB to and from the general formats
//
// An alpha row is null, or the word of the alpha plane whose first slot belongs to the first pixel. Slots of its last
// word that have no pixel are written as 0. On the general side it is never used, but still asks for groups of three.
// Nothing is written for any other pair of formats, or when both alpha rows are given.

namespace kojx {

JX_API void ConvertPackedRow(int use_sse2, const _hmwUID& source_format, const _hmwUID& destination_format,
                             const void* source, const void* source_alpha, void* destination, void* destination_alpha,
                             int width);

}  // namespace kojx

template <class Source>
void koJXConvertRowToRGB10(int use_sse2, _hmwUID destination_format, const typename Source::pixel_type* source,
                           const typename Source::pixel_type* source_alpha, unsigned* destination,
                           unsigned* destination_alpha, int width) {
  kojx::ConvertPackedRow(use_sse2, *Source::kUid, destination_format, source, source_alpha, destination,
                         destination_alpha, width);
}

template <class Destination>
void koJXConvertRowFromRGB10(int use_sse2, _hmwUID source_format, const unsigned* source, const unsigned* source_alpha,
                             typename Destination::pixel_type* destination,
                             typename Destination::pixel_type* destination_alpha, int width) {
  kojx::ConvertPackedRow(use_sse2, source_format, *Destination::kUid, source, source_alpha, destination,
                         destination_alpha, width);
}

/// Converts the pixels from `position` up to `width`; the pointers address the first of them. `position` moves to
/// `width` or, with an alpha row, past the last whole group of three.
template <class Source, class Destination>
void koJXConvertRowRGB10_SIMD(const typename Source::pixel_type* source,
                              const typename Source::pixel_type* source_alpha,
                              typename Destination::pixel_type* destination,
                              typename Destination::pixel_type* destination_alpha, int width, int& position,
                              int use_sse2) {
  static_assert(Source::kPacked != Destination::kPacked);
  if (position >= width || (source_alpha && destination_alpha)) return;
  const int count = width - position;
  kojx::ConvertPackedRow(use_sse2, *Source::kUid, *Destination::kUid, source, source_alpha, destination,
                         destination_alpha, count);
  position = source_alpha || destination_alpha ? width - count % 3 : width;
}

/// The same without SSE2.
template <class Source, class Destination>
void koJXConvertRowRGB10(const typename Source::pixel_type* source, const typename Source::pixel_type* source_alpha,
                         typename Destination::pixel_type* destination,
                         typename Destination::pixel_type* destination_alpha, int width, int& position) {
  koJXConvertRowRGB10_SIMD<Source, Destination>(source, source_alpha, destination, destination_alpha, width, position,
                                                0);
}

/// Packs mono samples, three to a word; `Sample` is float. Halves always round away from zero.
template <class Sample>
JX_API void koJXConvertMonoToMono10(int use_sse2, const Sample* source, unsigned* destination, int width,
                                    int big_endian);

// ---- 8-bit, S2.14 and float pixels, described by flags
//
// `video_levels` puts the black and white of the bytes at 16 and 235. `swap_red_blue` exchanges the first and third
// components. A side without alpha has three components to a pixel; S2.14 always has four.

JX_API void koJXConvertRGBAFloatToRGBA8(int use_sse2, const float* source, unsigned char* destination, int width,
                                        int video_levels, int swap_red_blue, int destination_has_alpha,
                                        int source_has_alpha);
JX_API void koJXConvertRGBA8ToRGBAFloat(int use_sse2, const unsigned char* source, float* destination, int width,
                                        int video_levels, int swap_red_blue, int source_has_alpha,
                                        int destination_has_alpha);
JX_API void koJXConvertRGBAFloatToRGBAS2_14(int use_sse2, const float* source, short* destination, int width,
                                            int swap_red_blue, int source_has_alpha);
JX_API void koJXConvertRGBAS2_14ToRGBAFloat(int use_sse2, const short* source, float* destination, int width,
                                            int swap_red_blue, int destination_has_alpha);
JX_API void koJXConvertRGBA8ToRGBAS2_14(int use_sse2, const unsigned char* source, short* destination, int width,
                                        int video_levels, int swap_red_blue, int source_has_alpha);
JX_API void koJXConvertRGBAS2_14ToRGBA8(int use_sse2, const short* source, unsigned char* destination, int width,
                                        int video_levels, int swap_red_blue, int destination_has_alpha);

/// Does nothing: the processor's own prefetching serves rows that are read in order.
JX_API void prefetch_src_aligned(int size, unsigned char* source);
