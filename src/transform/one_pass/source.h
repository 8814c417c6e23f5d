// Reading an image that is surrounded by a fill colour.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "jx/base/geometry.h"
#include "jx/base/memory.h"
#include "jx/image/image_view.h"

namespace kojx::transform {

/// One pixel of a sampling format: koJXFormat1Channel or koJXFormat4Channel of a koJXTransFormat trait.
template <class Format>
using PixelOf = std::array<typename Format::Type, Format::kChannels>;

/// Whether every sample of a pixel is finite.
template <class Format>
bool IsFinite(const PixelOf<Format>& pixel) {
  return std::all_of(pixel.begin(), pixel.end(), [](auto sample) { return std::isfinite(1.0 * sample); });
}

/// Rows of pixels that can be read without tests.
template <class Format>
struct Window {
  const uint8_t* origin;
  ptrdiff_t pitch;

  const uint8_t* Address(int64_t x, int64_t y) const {
    return origin + (y * pitch + x * ptrdiff_t{sizeof(PixelOf<Format>)});
  }
  PixelOf<Format> At(int64_t x, int64_t y) const { return LoadUnaligned<PixelOf<Format>>(Address(x, y)); }
};

/// The pixels of an image within a box, and one fill pixel everywhere else.
template <class Format>
class Source {
 public:
  using Pixel = PixelOf<Format>;
  template <int kSide>
  using Block = std::array<Pixel, kSide * kSide>;

  Source() = default;
  /// `origin` is the address of pixel (0, 0), and `pitch` is in bytes.
  Source(const void* origin, ptrdiff_t pitch, const koJXBbox2l& box, const void* fill)
      : pixels_{static_cast<const uint8_t*>(origin), pitch},
        left_(box.offset.x),
        top_(box.offset.y),
        end_x_(box.EndX()),
        end_y_(box.EndY()) {
    fill_row_.fill(LoadUnaligned<Pixel>(fill));
  }
  Source(const koJXImageHelper& view, const koJXBbox2l& box, const void* fill)
      : Source(view.GetPixelPtr(0, 0), view.m_LineJump, box, fill) {}

  const Pixel& Fill() const { return fill_row_[0]; }
  Pixel At(int64_t x, int64_t y) const { return Holds<1>(x, y) ? pixels_.At(x, y) : Fill(); }

  /// Whether the square of pixels that starts at (x, y) lies inside the box.
  template <int kSide>
  bool Holds(int64_t x, int64_t y) const {
    return x >= left_ && x <= end_x_ - kSide && y >= top_ && y <= end_y_ - kSide;
  }
  /// The image from (x, y) on, for a square that the box holds.
  Window<Format> From(int64_t x, int64_t y) const { return {pixels_.Address(x, y), pixels_.pitch}; }

  /// The square of pixels that starts at (x, y): in the image if it lies inside the box, in this object if it lies
  /// outside, and otherwise gathered in `spare`.
  template <int kSide>
  Window<Format> Square(int64_t x, int64_t y, Block<kSide>& spare) const {
    if (Holds<kSide>(x, y)) [[likely]] {
      return From(x, y);
    }
    if (x <= left_ - kSide || x >= end_x_ || y <= top_ - kSide || y >= end_y_) {
      return {reinterpret_cast<const uint8_t*>(&fill_row_), 0};
    }
    Gather<kSide>(x, y, spare);
    return {reinterpret_cast<const uint8_t*>(&spare), kSide * sizeof(Pixel)};
  }

  /// Lines of a square, a bit for each from the first: its columns, and its rows.
  struct Lines {
    unsigned columns = 0, rows = 0;
  };

  /// Square, for a kernel that weighs the square at the fractions `across` and `down`, of which `weightless` gives the
  /// lines that it weighs by 0. Where the fill is not finite, which would make the pixel NaN at any weight, a sample of
  /// it in those lines is gathered as 0, and adds nothing, as a finite one does; where the kernel weighs it, it is
  /// taken as it is. A finite fill gives what Square gives. Only the gathering, which is compiled apart, asks what
  /// fill it has, so that the kernel and its arithmetic are the same for every fill; a square wholly outside holds
  /// only the fill, some of it weighed.
  template <int kSide, class Fraction>
  Window<Format> Square(int64_t x, int64_t y, Block<kSide>& spare, Fraction across, Fraction down,
                        Lines (*weightless)(Fraction, Fraction)) const {
    if (Holds<kSide>(x, y)) [[likely]] {
      return From(x, y);
    }
    if (x <= left_ - kSide || x >= end_x_ || y <= top_ - kSide || y >= end_y_) {
      return {reinterpret_cast<const uint8_t*>(&fill_row_), 0};
    }
    Gather<kSide>(x, y, spare, across, down, weightless);
    return {reinterpret_cast<const uint8_t*>(&spare), kSide * sizeof(Pixel)};
  }

 private:
  template <int kSide>
  [[gnu::noinline, gnu::cold]] void Gather(int64_t x, int64_t y, Block<kSide>& block) const {
    for (int row = 0; row < kSide; ++row) {
      for (int column = 0; column < kSide; ++column) block[row * kSide + column] = At(x + column, y + row);
    }
  }

  template <int kSide, class Fraction>
  [[gnu::noinline, gnu::cold]] void Gather(int64_t x, int64_t y, Block<kSide>& block, Fraction across, Fraction down,
                                           Lines (*weightless)(Fraction, Fraction)) const {
    if constexpr (std::is_floating_point_v<typename Format::Type>) {
      if (!IsFinite<Format>(Fill())) return GatherLeavingOut<kSide>(x, y, block, weightless(across, down));
    }
    Gather<kSide>(x, y, block);
  }

  template <int kSide>
  void GatherLeavingOut(int64_t x, int64_t y, Block<kSide>& block, Lines weightless) const {
    Pixel unweighed = Fill();
    for (auto& sample : unweighed) sample = std::isfinite(sample) ? sample : 0;
    for (int row = 0; row < kSide; ++row) {
      for (int column = 0; column < kSide; ++column) {
        const bool weighed = !(weightless.columns >> column & 1) && !(weightless.rows >> row & 1);
        const int64_t at_x = x + column, at_y = y + row;
        block[row * kSide + column] = Holds<1>(at_x, at_y) ? pixels_.At(at_x, at_y) : weighed ? Fill() : unweighed;
      }
    }
  }

  Window<Format> pixels_;
  int64_t left_, top_, end_x_, end_y_;
  std::array<Pixel, 4> fill_row_;  ///< As wide as the largest square.
};

/// Whether the fill pixel takes part, at `weight`, in the sum of a footprint of `area`: a weight of 0 adds nothing,
/// and a fill that is not finite, which makes the sum NaN or infinite at any weight, none where it would cover no more
/// than 2^-24 of the footprint, a share at which a finite fill moves the mean by less than a unit in the last place of
/// its own value. The rounding of a footprint's mapping can put an edge that falls on the input's edge a few units of
/// the last place past it, as in a frame scaled onto the whole of another, and leave the fill about as much.
inline bool FillTakesPart(bool finite_fill, double weight, double area) {
  return weight != 0 && (finite_fill || !(std::abs(weight) <= 0x1p-24 * area));
}

}  // namespace kojx::transform
