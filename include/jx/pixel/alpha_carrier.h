// Carrying an alpha channel inside a video image, so that it survives equipment that knows no alpha, and getting it
// back. The YCbCr carriers avoid the codes that video reserves.
//
// The functions work on raw memory, whose pitches follow from the image's `width`. `region` limits the work and must
// lie inside the image; null means all of it. They return 0, except that the 10-bit ones refuse a region that does not
// start on a multiple of 3 with oxelResultInvalidArgument. A region that ends within a word of three samples clears the
// rest of that word.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/geometry.h"

/// 8-bit alpha into 8-bit Cb Y Cr Y. The luma holds the upper seven bits, and the top of the chroma the lowest.
JX_API int koJXEncodeAlpha(const uint8_t* alpha, uint8_t* carrier, int width, int lines, const koJXBbox2l* region);
/// The reverse, for `count` consecutive pixels.
JX_API int koJXDecodeAlpha(const uint8_t* carrier, uint8_t* alpha, unsigned count);

/// Mono V210 alpha into 4:2:2 V210. The luma holds the upper seven bits, and the top of the chroma the lower three.
/// The rows of both are padded to a multiple of 48 pixels.
JX_API int koJXEncodeAlphaV210ToYCC422V210(const uint8_t* alpha, uint8_t* carrier, int width, int lines,
                                           const koJXBbox2l* region);
JX_API int koJXDecodeAlphaV210FromYCC422V210(const uint8_t* carrier, uint8_t* alpha, int width, int lines,
                                             const koJXBbox2l* region);

/// Packed 10-bit alpha, three to a word, into packed 10-bit RGB: four, four and two bits at the tops of the three
/// components. Words are in the machine's byte order.
JX_API int koJXEncodeAlpha10ToRGB10(const uint8_t* alpha, uint8_t* carrier, int width, int lines,
                                    const koJXBbox2l* region);
JX_API int koJXDecodeAlpha10FromRGB10(const uint8_t* carrier, uint8_t* alpha, int width, int lines,
                                      const koJXBbox2l* region);
