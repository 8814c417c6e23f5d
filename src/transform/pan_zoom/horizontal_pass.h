// The first pass: from rows of the source to rows that are as wide as the output region.
#pragma once

#include <algorithm>
#include <array>
#include <span>

#include "transform/pan_zoom/rows.h"
#include "transform/pan_zoom/tap_table.h"

namespace kojx::transform::pan_zoom {

class FourTapWeights;

/// The rows go through the pass in blocks of at most this many.
inline constexpr int kBlockRows = 8;

template <class T>
struct HorizontalPass {
  const TapTable<T>& taps;
  RowLayout layout;
  OneDInterpolationTypes filter;
  bool use_sse2;
  /// Where the 8-bit vector path of four samples runs, the weights of its AVX2 twin, if that runs instead.
  const FourTapWeights* four_tap_weights;
  Pixel<T> fill;  ///< What lies outside the window. In 4:2:2: Y, Cb, Cr, A.
  int window_left;
  int source_width;

  /// For the inside span. Nearest and linear interpolation have none.
  bool HasVectorPath() const { return use_sse2 && (filter == koJXOneDBox || filter == koJXOneDPolyphase); }
};

template <class T>
struct Line {
  RowPointers<const T> in;  ///< At column 0 of the source.
  RowPointers<T> out;
};

template <class Byte>
using BlockRows = std::array<Byte*, kBlockRows>;

/// The rows of a block, for the kernels that take all of them at once. A short block repeats its last line.
struct WholeBlock {
  explicit WholeBlock(std::span<const Line<uint8_t>> lines) {
    for (size_t i = 0; i < kBlockRows; ++i) {
      const Line<uint8_t>& line = lines[std::min(i, lines.size() - 1)];
      in_color[i] = line.in.color;
      in_alpha[i] = line.in.alpha;
      out_color[i] = line.out.color;
      out_alpha[i] = line.out.alpha;
    }
  }

  BlockRows<const uint8_t> in_color, in_alpha;
  BlockRows<uint8_t> out_color, out_alpha;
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
/// The vector path. Each tap is cut to 1/32 of a code.
void Transform8LinesYUVA(const HorizontalPass<uint8_t>& pass, std::span<const Line<uint8_t>> lines,
                         TransposedBlock& block);

}  // namespace kojx::transform::pan_zoom
