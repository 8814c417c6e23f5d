#pragma once

#include "transform/two_pass/plan.h"

namespace kojx::transform::two_pass {

/// An image as the passes see it: moved by an offset, and perhaps with its axes exchanged.
class WorkingImage {
 public:
  WorkingImage(const koJXImageHelper& view, const koJXVector2l& offset, bool exchanged)
      : view_(view), offset_(offset), exchanged_(exchanged) {}

  const koJXImageHelper& View() const { return view_; }
  Box Bounds() const { return Exchanged(Box::Of(view_.Bounds(), offset_), exchanged_); }

  /// In the image's own frame.
  Spot PixelAt(Spot working) const {
    const Spot natural = Exchanged(working, exchanged_);
    return {natural.x - offset_.x, natural.y - offset_.y};
  }
  Spot Direction(Spot working) const { return Exchanged(working, exchanged_); }

  /// The line that starts at `start`, which must lie in the image, and moves by `step` for each pixel.
  template <class T>
  Track<T> TrackFrom(Spot start, Spot step) const {
    constexpr ptrdiff_t kSampleSize = sizeof(T);
    const Spot pixel = PixelAt(start);
    const auto [columns, rows] = Direction(step);
    const int x = static_cast<int>(pixel.x);
    const int y = static_cast<int>(pixel.y);

    const ptrdiff_t sideways = columns * view_.m_PixelStep;
    const Steps upwards =
        Steps{view_.m_LineJump, view_.m_LineJump2}.Slice(pixel.y + view_.m_OffsetY, static_cast<int>(rows));
    Track<T> track{view_.PixelAs<T>(x, y),
                   {(sideways + upwards.even) / kSampleSize, (sideways + upwards.odd) / kSampleSize}};
    if (view_.HasAlphaPlane()) {
      track.alpha = view_.AlphaAs<T>(x, y);
      track.alpha_step = (columns * view_.m_AlphaStep + rows * view_.m_AlphaLineJump) / kSampleSize;
    }
    return track;
  }

 private:
  const koJXImageHelper& view_;
  koJXVector2l offset_;
  bool exchanged_;
};

}  // namespace kojx::transform::two_pass
