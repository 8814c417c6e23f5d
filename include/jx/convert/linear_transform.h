// Rows of samples from one type to another: destination[i] = source[i] * gain[i % 4] + offset[i % 4], in float.
//
// Four gains and offsets serve RGBA pixels, 4:2:2 pairs and, when they are equal, mono rows. `count` is in samples, and
// rows may lie at any address. `offset` may be null. With `swap_pairs` the samples 2k and 2k + 1 change places before
// they are scaled, which turns Cb Y Cr Y into Y Cb Y Cr; `count` must then be even.
//
// Integer results saturate, and NaN gives the lowest code. With `use_sse2`, whole steps from the start of the row (16
// samples if either side is a byte, else 8) round halves to even. All other samples round them away from zero.
//
// Threads: on the calling thread, each function of this header, since a call is one row.
#pragma once

#include "jx/base/api.h"

/// `gain` may be null too.
JX_API void koJXLinearTransformUbyteToFloat(int use_sse2, const unsigned char* source, float* destination, int count,
                                            const float* gain, const float* offset, int swap_pairs);
JX_API void koJXLinearTransformUShortToFloat(int use_sse2, const unsigned short* source, float* destination, int count,
                                             const float* gain, const float* offset, int swap_pairs);
JX_API void koJXLinearTransformShortToFloat(int use_sse2, const short* source, float* destination, int count,
                                            const float* gain, const float* offset, int swap_pairs);

JX_API void koJXLinearTransformUbyteToShort(int use_sse2, const unsigned char* source, short* destination, int count,
                                            const float* gain, const float* offset, int swap_pairs);
JX_API void koJXLinearTransformUShortToShort(int use_sse2, const unsigned short* source, short* destination, int count,
                                             const float* gain, const float* offset, int swap_pairs);
JX_API void koJXLinearTransformFloatToShort(int use_sse2, const float* source, short* destination, int count,
                                            const float* gain, const float* offset, int swap_pairs);

JX_API void koJXLinearTransformShortToUbyte(int use_sse2, const short* source, unsigned char* destination, int count,
                                            const float* gain, const float* offset, int swap_pairs);
JX_API void koJXLinearTransformFloatToUbyte(int use_sse2, const float* source, unsigned char* destination, int count,
                                            const float* gain, const float* offset, int swap_pairs);

JX_API void koJXLinearTransformShortToUShort(int use_sse2, const short* source, unsigned short* destination, int count,
                                             const float* gain, const float* offset, int swap_pairs);
JX_API void koJXLinearTransformFloatToUShort(int use_sse2, const float* source, unsigned short* destination, int count,
                                             const float* gain, const float* offset, int swap_pairs);

/// Unlike the others this works in 16.16 fixed point, rounds halves up and needs `offset`. With `use_sse2`, gains in
/// [0, 1) and offsets in [-0.5, 255.5), whole steps of 16 samples use 8.8 fixed point, and can differ by one.
JX_API void koJXLinearTransformUbyteToUbyte(int use_sse2, const unsigned char* source, unsigned char* destination,
                                            int count, const float* gain, const float* offset);
