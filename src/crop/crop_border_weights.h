// How much border and how much opacity each column and each row of a cropped image gets.
#pragma once

#include <cstdint>

#include "jx/crop/crop_border_engine.h"

namespace kojx::crop {

/// The columns or rows `begin` to `end` - 1.
struct Span {
  int begin = 0;
  int end = 0;

  constexpr int size() const { return end - begin; }
};

enum class Side { kLeft, kRight, kTop, kBottom };

/// The weights along one axis of the image, each from 0 to 1.
class AxisProfile {
 public:
  /// `wanted` is what the caller asked for: a fractional edge counts only if it lies there.
  static AxisProfile OfColumns(const koJXCropBorderImgAttributes& attributes, int width, Span wanted);
  /// The rows also carry the overall opacity.
  static AxisProfile OfRows(const koJXCropBorderImgAttributes& attributes, int height, Span wanted);

  double Border(int position) const;
  double Opacity(int position) const;

  /// The part of `span` that no border, fall-off or fractional edge reaches. Its size is 0 if there is none.
  Span Interior(Span span) const;

 private:
  /// The settings of one end of the axis.
  struct End {
    End(const koJXCropBorderImgAttributes& attributes, Side side);

    int64_t whole_crop;
    double crop;
    int64_t border;
    int64_t softness;
    int64_t falloff;
    bool cuts_pixel = false;

    double Fraction() const { return crop - double(whole_crop); }
  };

  AxisProfile(int size, End low, End high, Span wanted);

  bool IsInside(int position) const { return position >= first_ && position <= last_; }
  double Fade(int position) const;
  /// The share of the outermost pixel at `end` that the two crops leave.
  double Coverage(const End& end, const End& opposite) const;

  int size_;
  End low_;
  End high_;
  int64_t first_;  ///< The first and the last position inside the crop.
  int64_t last_;
  double opacity_ = 1;
  double opacity_outside_ = 0;
};

}  // namespace kojx::crop
