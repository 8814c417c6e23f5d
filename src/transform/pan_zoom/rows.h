// Rows of the two-pass resampler.
#pragma once

#include <cstdint>

#include "jx/base/scratch.h"
#include "jx/image/image_view.h"
#include "jx/pixel/pair_layout.h"

namespace kojx::transform::pan_zoom {

/// What the rows of a run hold: four samples a pixel with alpha last, or 4:2:2.
struct RowLayout {
  int width;  ///< Of the output region, and so of the rows between the passes.
  bool is_ycc;
  bool has_alpha_plane;
  PairLayout pair;

  int SamplesPerPixel() const { return is_ycc ? 2 : 4; }
  int64_t ColorSamples() const { return int64_t{width} * SamplesPerPixel(); }
  bool HasAlpha() const { return !is_ycc || has_alpha_plane; }
};

template <class T>
struct RowPointers {
  T* color = nullptr;
  T* alpha = nullptr;  ///< Null without an alpha plane.

  operator RowPointers<const T>() const { return {color, alpha}; }
};

template <class T>
RowPointers<T> RowOf(const koJXImageHelper& image, int x, int y) {
  return {image.PixelAs<T>(x, y), image.HasAlphaPlane() ? image.AlphaAs<T>(x, y) : nullptr};
}

/// Rows of scratch memory, each followed by its alpha plane if the layout has one.
template <class T>
class RowBuffer {
 public:
  [[nodiscard]] bool Allocate(const RowLayout& layout, int64_t rows) {
    color_samples_ = layout.ColorSamples();
    alpha_samples_ = layout.has_alpha_plane ? layout.width : 0;
    return samples_.Allocate(rows, color_samples_ + alpha_samples_);
  }

  RowPointers<T> operator[](int64_t row) {
    T* color = samples_.data() + row * (color_samples_ + alpha_samples_);
    return {color, alpha_samples_ > 0 ? color + color_samples_ : nullptr};
  }

 private:
  AlignedBuffer<T> samples_;
  int64_t color_samples_ = 0;
  int64_t alpha_samples_ = 0;
};

}  // namespace kojx::transform::pan_zoom
