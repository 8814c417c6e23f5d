// Single rows between mono, RGBA and YCbCr 4:2:2: the steps of koJXMono2RGBAorYCCA and koJXYCCA2Mono.
//
// The sample types are unsigned char, short (S2.14) and float; a mono row may also be unsigned short. Mono is full
// range. Luma runs from 16 to 235 in bytes, and from 0 to one otherwise. `count` is in pixels. Integer results
// saturate, and round as in linear_transform.h, which is all that `use_sse2` can change.
//
// Threads: on the calling thread, each function of this header, since a call is one row.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/channels.h"

/// Grey RGBA pixels of the source's type. Alpha is zero, the grey value (koJXAlphaModeComputed), or else opaque.
template <class Source, class Destination>
JX_API void koJXConvertMonoToRGBA(int use_sse2, const Source* mono, Destination* rgba, int count, koJXAlphaMode mode);

template <class Source, class Destination>
JX_API void koJXConvertMonoToY(int use_sse2, const Source* mono, Destination* luma, int count);

template <class Source, class Destination>
JX_API void koJXConvertYToMono(int use_sse2, const Source* luma, Destination* mono, int count);

/// To bytes, dithered as in error_diffusion.h from the remainder `start`, in [0, 1).
template <class Source, class Destination>
JX_API void koJXConvertMonoToYWithErrorDiffusion(int use_sse2, const Source* mono, Destination* luma, int count,
                                                 double start);

/// Likewise.
template <class Source, class Destination>
JX_API void koJXConvertYToMonoWithErrorDiffusion(int use_sse2, const Source* luma, Destination* mono, int count,
                                                 double start);

/// A Cb Y Cr Y row of the source's type, with neutral chroma.
template <class Source, class Destination>
JX_API void koJXConvertYToUYVY(int use_sse2, const Source* luma, Destination* pairs, int count);

/// The luma of a Cb Y Cr Y row, in its own type.
template <class Source, class Destination>
JX_API void koJXConvertUYVYToY(int use_sse2, const Source* pairs, Destination* luma, int count);
