// The first pass: from rows of the source to rows that are as wide as the output region.
#pragma once

#include <array>
#include <span>

#include "transform/pan_zoom/rows.h"
#include "transform/pan_zoom/tap_table.h"

namespace kojx::transform::pan_zoom {

/// The rows go through the pass in blocks of at most this many.
inline constexpr int kBlockRows = 8;

template <class T>
struct HorizontalPass {
  const TapTable<T>& taps;
  RowLayout layout;
  OneDInterpolationTypes filter;
  bool use_sse2;
  Pixel<T> fill;  ///< What lies outside the window. In 4:2:2: Y, Cb, Cr, A.
  int window_left;
  int source_width;
};

template <class T>
struct Line {
  RowPointers<const T> in;  ///< At column 0 of the source.
  RowPointers<T> out;
};

/// The same byte of all rows of a block.
using BlockBytes = std::array<uint8_t, kBlockRows>;

/// Where the 8-bit 4:2:2 vector path keeps a block, turned on its side. One thread can use it for all its blocks.
struct TransposedBlock {
  [[nodiscard]] bool Allocate(const HorizontalPass<uint8_t>& pass);

  RowBuffer<BlockBytes> in;
  RowBuffer<BlockBytes> out;
  Range pixels;  ///< The part of `in` that is used.
};

template <class T>
void Transform8LinesRGBA(const HorizontalPass<T>& pass, std::span<const Line<T>> lines);

template <class T>
void Transform8LinesYUVA(const HorizontalPass<T>& pass, std::span<const Line<T>> lines);
/// The vector path, for the box and polyphase filters. Each tap is cut to 1/32 of a code.
void Transform8LinesYUVA(const HorizontalPass<uint8_t>& pass, std::span<const Line<uint8_t>> lines,
                         TransposedBlock& block);

}  // namespace kojx::transform::pan_zoom
