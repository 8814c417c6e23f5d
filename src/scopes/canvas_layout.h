// Where a scope surface keeps its pixels, for the spans, the single pixels and the text alike.
#pragma once

#include <cstdint>

#include "jx/scopes/scope_canvas.h"

namespace kojx::scopes {

/// Frame lines per buffer row, never below 1.
template <class T>
int RowStep(const tqvImage<T>& image) {
  return image.m_nRowStep > 1 ? image.m_nRowStep : 1;
}

/// The frame lines of the buffer.
template <class T>
int64_t FrameLines(const tqvImage<T>& image) {
  return int64_t{RowStep(image)} * image.m_nHeight;
}

template <class T>
bool IsPairs(const tqvImage<T>& image) {
  return image.m_eColorspace == tqvColorspaceYCbCr;
}

/// Values in a pixel: 2 in the YCbCr layout.
template <class T>
int ValuesPerPixel(const tqvImage<T>& image) {
  return IsPairs(image) ? 2 : image.m_nChannels;
}

/// The columns that hold whole pixels: in the YCbCr layout an odd last column has no pair of its own.
template <class T>
int UsableWidth(const tqvImage<T>& image) {
  return IsPairs(image) ? image.m_nWidth & ~1 : image.m_nWidth;
}

/// The first value of buffer row `row`.
template <class T>
T* RowAt(const tqvImage<T>& image, int row) {
  return image.m_pData + int64_t{row} * image.m_nWidth * ValuesPerPixel(image);
}

}  // namespace kojx::scopes
