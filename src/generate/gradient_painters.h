// The three kinds of gradient. A painter builds its tables in Prepare, which fails when memory runs out, and then
// paints the rows of the region, which count from 0.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "generate/gradient_tables.h"

namespace kojx::generate {

/// The colours at the two ends of one row of a square gradient.
struct Edge {
  koJXColor left;
  koJXColor right;
};

/// A gradient as the region sees it. Positions count from the start point.
struct Gradient {
  int64_t x;  ///< The region's first pixel.
  int64_t y;
  int64_t width;
  int64_t height;
  int64_t vector_x;
  int64_t vector_y;
  // Whole degrees. Only the remainder by 180 counts in LinearPainter: 0 is horizontal, 90 is
  // vertical.
  int angle;
  // Scales y in the painters: with 2, a radius of 100 is reached 50 rows from the centre.
  double ratio;

  // A reference, so the ramp must outlive this description.
  const CColorRamp& ramp;
  bool invert;
  Edge lower;  ///< Already mirrored, if inverted.
  Edge upper;

  // Summed as double because two squares of -2^31 make 2^63, one more than int64_t holds.
  double SquaredLength() const { return double(vector_x) * double(vector_x) + double(vector_y) * double(vector_y); }
  // Rounded up so that the fractional last step has a table entry too: (1, 1) is about 1.41 long
  // and gets 2.
  int64_t LengthRoundedUp() const { return CeilSaturate<int64_t>(std::sqrt(SquaredLength())); }

  // Where the region lies from the rectangle of a square gradient.
  int64_t FromLeft() const { return x - std::min<int64_t>(vector_x, 0); }
  // The vector may point either way, so the rectangle begins at the smaller of 0 and the vector: y
  // = -30 with vector_y = -100 gives 70 out of 100.
  int64_t FromBottom() const { return y - std::min<int64_t>(vector_y, 0); }
  bool IsLeft() const { return FromLeft() + width <= 0; }
  bool IsRight() const { return FromLeft() >= std::abs(vector_x); }
  bool IsBelow() const { return FromBottom() + height <= 0; }
  bool IsAbove() const { return FromBottom() >= std::abs(vector_y); }
};

template <class Pixel>
class LinearPainter {
 public:
  explicit LinearPainter(const Gradient& gradient) : gradient_(gradient) {}

  bool Prepare() { return table_.Build(Length(), gradient_.ramp, gradient_.invert); }

  // Projects the row's first pixel on the vector to get t, and derives the change of t per pixel.
  // With vector (3, 4), ratio 1 and the point (3, 4), t is (9 + 16) / 25 = 1, the end. On an axis,
  // the other component is left out of both t and the table's length.
  void Paint(uint8_t* out, int row) const {
    const double dx = double(gradient_.vector_x);
    const double dy = double(gradient_.vector_y);
    const double x = double(gradient_.x);
    const double y = double(gradient_.y + row);
    const auto along_axis = [length = double(table_.size())](double t) { return t * length; };
    if (IsHorizontal()) return Walk(out, x * (1 / dx), 1 / dx, along_axis);
    // The step is 0 because the whole row lies at one height and has one colour.
    if (IsVertical()) return Walk(out, y * (gradient_.ratio / dy), 0, along_axis);

    const double scale = 1 / gradient_.SquaredLength();
    const auto along_vector = [dx, dy](double t) { return std::sqrt((dx * t) * (dx * t) + (dy * t) * (dy * t)); };
    Walk(out, (dx * x + dy * gradient_.ratio * y) * scale, dx * scale, along_vector);
  }

 private:
  bool IsHorizontal() const { return gradient_.angle % 180 == 0; }
  bool IsVertical() const { return gradient_.angle % 180 == 90; }

  int64_t Length() const {
    if (IsHorizontal()) return std::abs(gradient_.vector_x);
    return IsVertical() ? std::abs(gradient_.vector_y) : gradient_.LengthRoundedUp();
  }

  /// `t` is 0 at the start of the gradient and 1 at its end. It advances by addition, which decides its rounding.
  template <class Distance>
  void Walk(uint8_t* out, double t, double step, Distance distance) const {
    // The callback carries t from pixel to pixel, so it must run once per pixel and in order.
    WritePixels(out, gradient_.width, [&](int64_t) {
      const double here = std::exchange(t, t + step);
      if (here >= 1) return table_.Last();
      return here > 0 ? table_.At(distance(here)) : table_.First();
    });
  }

  // Not a copy: the gradient must live as long as the painter.
  const Gradient& gradient_;
  PixelRun<Pixel> table_;
};

template <class Pixel>
class RadialPainter {
 public:
  explicit RadialPainter(const Gradient& gradient) : gradient_(gradient) {}

  bool Prepare() { return table_.Build(gradient_.LengthRoundedUp(), gradient_.ramp, gradient_.invert); }

  void Paint(uint8_t* out, int row) const {
    const int64_t first_x = gradient_.x;
    const double y = double(gradient_.y + row) * gradient_.ratio;
    const double squared_radius = gradient_.SquaredLength();
    WritePixels(out, gradient_.width, [&](int64_t column) {
      const double x = double(first_x + column);
      const double squared_distance = x * x + y * y;
      // Comparing squares spares the root outside the circle. With vector (3, 4), the point (5, 0)
      // has 25, which is not below 25, and takes the last colour.
      return squared_distance < squared_radius ? table_.At(std::sqrt(squared_distance)) : table_.Last();
    });
  }

 private:
  const Gradient& gradient_;
  PixelRun<Pixel> table_;
};

template <class Pixel>
class SquarePainter {
 public:
  explicit SquarePainter(const Gradient& gradient) : gradient_(gradient) {}

  // The left and right tables run from the lower to the upper edge and have one entry per row of
  // the rectangle; the other two have one per column. Painting reads height and width back from
  // their sizes.
  bool Prepare() {
    const int64_t width = std::abs(gradient_.vector_x);
    const int64_t height = std::abs(gradient_.vector_y);
    const Edge& lower = gradient_.lower;
    const Edge& upper = gradient_.upper;
    return left_.Build(height, lower.left, upper.left) && right_.Build(height, lower.right, upper.right) &&
           upper_.Build(width, upper.left, upper.right) && lower_.Build(width, lower.left, lower.right);
  }

  void Paint(uint8_t* out, int row) const {
    if (gradient_.IsBelow()) return PaintEdge(out, lower_.First(), lower_, lower_.Last());
    if (gradient_.IsAbove()) return PaintEdge(out, upper_.First(), upper_, upper_.Last());

    const double height = double(left_.size());
    // With height 100 and ratio 2, row 50 gives t = 1 and already takes the upper edge.
    const double t = double(gradient_.FromBottom() + row) * (gradient_.ratio / height);
    if (t >= 1) return PaintEdge(out, left_.Last(), upper_, right_.Last());
    if (t > 0) return PaintBlend(out, left_.At(t * height), right_.At(t * height));
    PaintEdge(out, left_.First(), lower_, right_.First());
  }

 private:
  /// `between(x)` gives the pixels strictly inside the rectangle, by their distance from its left side.
  template <class Between>
  void PaintAcross(uint8_t* out, Pixel left, Between between, Pixel right) const {
    const int64_t first_x = gradient_.FromLeft();
    const int64_t width = lower_.size();
    WritePixels(out, gradient_.width, [&](int64_t column) {
      const int64_t x = first_x + column;
      // With width 100, positions up to 0 take the left pixel and those from 100 on the right one,
      // so `between` sees 1 to 99.
      if (x <= 0) return left;
      return x >= width ? right : between(double(x));
    });
  }

  void PaintEdge(uint8_t* out, Pixel left, const PixelRun<Pixel>& edge, Pixel right) const {
    const auto on_edge = [&](double x) { return edge.At(x); };
    PaintAcross(out, left, on_edge, right);
  }

  void PaintBlend(uint8_t* out, Pixel left, Pixel right) const {
    using Sample = typename Pixel::value_type;
    // The largest x inside is width - 1, so the last pixel inside gets the full right colour:
    // width 5 gives shares of 0.25, 0.5, 0.75 and 1. A width below 2 has no pixel inside, so the
    // division is not reached with 0.
    const double last_x = double(lower_.size() - 1);
    const auto blended = [&](double x) {
      const double share = x / last_x;
      Pixel pixel;
      for (size_t i = 0; i < pixel.size(); ++i) pixel[i] = Sample(left[i] + (right[i] - left[i]) * share);
      return pixel;
    };
    PaintAcross(out, left, blended, right);
  }

  const Gradient& gradient_;
  PixelRun<Pixel> left_;
  PixelRun<Pixel> right_;
  PixelRun<Pixel> lower_;
  PixelRun<Pixel> upper_;
};

}  // namespace kojx::generate
