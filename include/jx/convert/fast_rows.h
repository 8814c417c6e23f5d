// Converting single rows between a host's bitmaps and the library's layouts. `count` is in pixels. Nothing is checked.
//
// Threads: on the calling thread, each function of this header, since a call is one row: a host spreads its rows
// over threads of its own.
//
//     Dib16          one word: red in bits 14 to 10, green in 9 to 5, blue in 4 to 0
//     Dib24, Dib32   B G R, and B G R A
//     Rgb24, Rgba32  R G B, and R G B A
//     Rgb48, Rgba48  R G B in 16 bits each: neither has alpha
//     Rgba64         R G B A in 16 bits each
//     Alpha32        alpha in the first of four bytes
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/format/format_enums.h"

/// Returns 1.
JX_API int koJXFast();

// ---- Reordering. A missing alpha becomes 255. A sample gains bits by repeating its own, and loses them by truncation.

JX_API void koJXRowDib16ToRgba32(const uint16_t* source, uint8_t* target, unsigned count);
JX_API void koJXRowDib24ToRgba32(const uint8_t* source, uint8_t* target, unsigned count);
JX_API void koJXRowDib32ToRgba32(const uint8_t* source, uint8_t* target, unsigned count);
JX_API void koJXRowMono8ToDib24(const uint8_t* source, uint8_t* target, unsigned count);
JX_API void koJXRowMono16ToDib24(const uint16_t* source, uint8_t* target, unsigned count);
JX_API void koJXRowRgba32ToDib24(const uint8_t* source, uint8_t* target, unsigned count);
JX_API void koJXRowRgba64ToDib24(const uint16_t* source, uint8_t* target, unsigned count);
JX_API void koJXRowRgba32ToDib32(const uint8_t* source, uint8_t* target, unsigned count);
JX_API void koJXRowRgba32ToRgba64(const uint8_t* source, uint16_t* target, unsigned count);
JX_API void koJXRowRgba64ToRgba32(const uint16_t* source, uint8_t* target, unsigned count);
/// Writes nothing.
JX_API void koJXRowRgba32ToDib16(const uint8_t* source, uint8_t* target, unsigned count);

// ---- One channel: every fourth sample from the one that is pointed at.

JX_API void koJXRowSetChannelRgba32(uint8_t value, uint8_t* channel, unsigned count);
JX_API void koJXRowSetChannelRgba64(uint16_t value, uint16_t* channel, unsigned count);
JX_API void koJXRowCopyChannel32ToChannel32(const uint8_t* source, uint8_t* target, unsigned count);

// ---- Colour and alpha in rows of their own. Bytes that receive neither are left as they are.

JX_API void koJXRowMergeDib32AndAlpha32ToRgba32(const uint8_t* dib32, const uint8_t* alpha32, uint8_t* target,
                                                unsigned count);
JX_API void koJXRowMergeDib24AndAlpha8ToRgba32(const uint8_t* dib24, const uint8_t* alpha8, uint8_t* target,
                                               unsigned count);
JX_API void koJXRowSplitRgba32ToDib32AndAlpha32(const uint8_t* source, uint8_t* dib32, uint8_t* alpha32,
                                                unsigned count);
/// In these two, a null `alpha8` skips the alpha.
JX_API void koJXRowMergeRgb24AndAlpha8ToRgba32(const uint8_t* rgb24, const uint8_t* alpha8, uint8_t* target,
                                               unsigned count);
JX_API void koJXRowSplitRgba32ToRgb24AndAlpha8(const uint8_t* source, uint8_t* rgb24, uint8_t* alpha8, unsigned count);

// ---- Float RGBA to 16 bits, rounded and saturated; NaN gives 0. "SwapEndian" is big-endian. "Video" puts the colour's
// 0 at 4112 and its 1 at 60395, but leaves alpha at full range.

JX_API void koJxRowRgbaFloatToRgba64(const float* source, uint16_t* target, unsigned count);
JX_API void koJxRowRgbaFloatToRgba64SwapEndian(const float* source, uint16_t* target, unsigned count);
JX_API void koJxRowRgbaFloatToRgba48(const float* source, uint16_t* target, unsigned count);
JX_API void koJxRowRgbaFloatToRgb48SwapEndian(const float* source, uint16_t* target, unsigned count);
JX_API void koJxRowRgbaFloatToRgba64Video(const float* source, uint16_t* target, unsigned count);
JX_API void koJxRowRgbaFloatToRgba64VideoSwapEndian(const float* source, uint16_t* target, unsigned count);
JX_API void koJxRowRgbaFloatToRgba48Video(const float* source, uint16_t* target, unsigned count);
JX_API void koJxRowRgbaFloatToRgb48VideoSwapEndian(const float* source, uint16_t* target, unsigned count);

// ---- 16 bits to float RGBA, not clamped. A missing alpha becomes 1. Here "Video" applies to alpha too.

JX_API void koJxRowRgba64ToRgbaFloat(const uint16_t* source, float* target, unsigned count);
JX_API void koJxRowRgba64ToRgbaFloatSwapEndian(const uint16_t* source, float* target, unsigned count);
JX_API void koJxRowRgb48ToRgbaFloat(const uint16_t* source, float* target, unsigned count);
JX_API void koJxRowRgba64VideoToRgbaFloat(const uint16_t* source, float* target, unsigned count);
JX_API void koJxRowRgba64VideoToRgbaFloatSwapEndian(const uint16_t* source, float* target, unsigned count);
JX_API void koJxRowRgb48VideoToRgbaFloat(const uint16_t* source, float* target, unsigned count);

/// Converts 8-bit BGRA to 4:2:2 and mixes it into `target` by `opacity`. The source's alpha plays no part.
///
/// A pair takes the chroma of its first pixel, and each component's rounding error is carried along the row. `model` is
/// oxelColorModelYCC or oxelColorModelYCC709; any other writes nothing. The target is Cb Y Cr Y if `chroma_first`, else
/// Y Cb Y Cr. An odd last pixel is ignored.
JX_API void koJXConvert8_BGRA2YCC422AndBlend_Line_Dropping(const uint8_t* source, uint8_t* target, int count,
                                                           uint8_t opacity, oxelColorModel model, int chroma_first);
