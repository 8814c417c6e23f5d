// Operations on raw 8-bit buffers, for hosts that work outside the processors. Nothing is checked.
#pragma once

#include <cstdint>

#include "jx/base/api.h"

/// Turns Cb Y Cr Y into Y Cb Y Cr, and back. Rows have no gaps, and `target` may be `source`.
JX_API void koJXShuffleYuv16Pixels(const uint8_t* source, uint8_t* target, unsigned width, unsigned height);

/// Reverses the four bytes of every pixel. Rows have no gaps, and `target` may be `source`.
JX_API void koJXShuffleBytesRGBA2ABGR(const uint8_t* source, uint8_t* target, int width, int height);

/// Replaces two coverage masks by their union, p + q - p * q / 255. `second_gap` bytes follow each row of the second.
/// In whole blocks of 16 a result can be one lower than the nearest.
JX_API void koJXUpdateMask8Bit(int rows, int width, uint8_t* first, uint8_t* second, unsigned second_gap);
/// Another name for koJXUpdateMask8Bit.
JX_API void UpdateMask1_8Bit_SSE2(int rows, int width, uint8_t* first, uint8_t* second, unsigned second_gap);

// Painting 4:2:2 rows: a sample becomes base + gain * (sample - black) / 255, where black is 16 for luma and 128 for
// chroma. Base and gain are each mixed from two paint values by `weight`, from 0 to 128. The rows are Cb Y Cr Y if
// `chroma_first`, else Y Cb Y Cr. The gaps are the bytes between the last pair or entry used in a row and the first of
// the next.

/// Paints at a horizontal fraction. `paint` has an entry of four bytes for each pixel (Y base, Cb base, gain, Cr base)
/// and one more at the end. A pixel's own entry has `weight`, and its right neighbour's the rest. If `odd_start` is odd
/// the span starts at the second pixel of the pair at `source`.
JX_API void koJXPaintBlendHF_SSE2(const uint8_t* source, uint8_t* target, const uint8_t* paint, int weight,
                                  int odd_start, int width, int rows, int image_gap, int paint_gap, bool chroma_first);

/// Paints between two rows of paint, of which the second has `weight`. Each has an entry of eight bytes for each pair:
/// the gains of Y0, Cb, Y1 and Cr, then their bases. Two pairs whose gains are all 255 are copied unchanged.
JX_API void koJXPaintBlendF_SSE2(const uint8_t* source, const uint8_t* first_paint, const uint8_t* second_paint,
                                 uint8_t* target, int weight, int pairs, int rows, int image_gap, int paint_gap,
                                 int unused, bool chroma_first);
