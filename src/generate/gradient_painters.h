// The three kinds of gradient. A painter builds its tables in Prepare, which fails when memory runs out, and then
// paints the rows of the region, which count from 0.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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
  int angle;
  double ratio;

  const CColorRamp& ramp;
  bool invert;
  Edge lower;  ///< Already mirrored, if inverted.
  Edge upper;

  double SquaredLength() const { return double(vector_x) * double(vector_x) + double(vector_y) * double(vector_y); }
  int64_t LengthRoundedUp() const { return CeilSaturate<int64_t>(std::sqrt(SquaredLength())); }

  // Where the region lies from the rectangle of a square gradient.
  int64_t FromLeft() const { return x - std::min<int64_t>(vector_x, 0); }
  int64_t FromBottom() const { return y - std::min<int64_t>(vector_y, 0); }
  bool IsLeft() const { return FromLeft() + width <= 0; }
  bool IsRight() const { return FromLeft() >= std::abs(vector_x); }
  bool IsBelow() const { return FromBottom() + height <= 0; }
  bool IsAbove() const { return FromBottom() >= std::abs(vector_y); }
};

/// What the painters share.
template <class SampleType, int kChannels>
struct Painter {
  using Sample = SampleType;
  static constexpr unsigned kPixelSize = kChannels * sizeof(Sample);

  /// Calls `pixel_at(column)` from left to right, and copies the pixels that it points at.
  template <class PixelAt>
  void CopyRow(Sample* out, PixelAt pixel_at) const {
    const int64_t width = gradient.width;
    for (int64_t column = 0; column < width; ++column) {
      std::memcpy(out + column * kChannels, pixel_at(column), kPixelSize);
    }
  }

  const Gradient& gradient;
};

template <class Sample, int kChannels>
class LinearPainter : public Painter<Sample, kChannels> {
 public:
  explicit LinearPainter(const Gradient& gradient) : Painter<Sample, kChannels>{gradient} {}

  bool Prepare() {
    const Gradient& g = this->gradient;
    const int64_t length = IsHorizontal() ? g.vector_x : IsVertical() ? g.vector_y : g.LengthRoundedUp();
    return table_.Build(std::abs(length), g.ramp, g.invert);
  }

  void Paint(Sample* out, int row) const {
    const Gradient& g = this->gradient;
    const double dx = double(g.vector_x);
    const double dy = double(g.vector_y);
    const double y = double(g.y + row);
    const auto along_axis = [length = double(table_.size())](double t) { return t * length; };
    if (IsHorizontal()) return Walk(out, double(g.x) * (1 / dx), 1 / dx, along_axis);
    if (IsVertical()) return Walk(out, y * (g.ratio / dy), 0, along_axis);

    const double scale = 1 / g.SquaredLength();
    Walk(out, (dx * double(g.x) + dy * g.ratio * y) * scale, dx * scale,
         [&](double t) { return std::sqrt((dx * t) * (dx * t) + (dy * t) * (dy * t)); });
  }

 private:
  bool IsHorizontal() const { return this->gradient.angle % 180 == 0; }
  bool IsVertical() const { return this->gradient.angle % 180 == 90; }

  /// `t` is 0 at the start of the gradient and 1 at its end. It advances by addition, which decides its rounding.
  template <class Distance>
  void Walk(Sample* out, double t, double step, Distance distance) const {
    this->CopyRow(out, [&](int64_t) {
      const Sample* const pixel = t >= 1 ? table_.Last() : t > 0 ? table_.At(distance(t)) : table_.First();
      t += step;
      return pixel;
    });
  }

  PixelRun<Sample, kChannels> table_;
};

template <class Sample, int kChannels>
class RadialPainter : public Painter<Sample, kChannels> {
 public:
  explicit RadialPainter(const Gradient& gradient) : Painter<Sample, kChannels>{gradient} {}

  bool Prepare() { return table_.Build(this->gradient.LengthRoundedUp(), this->gradient.ramp, this->gradient.invert); }

  void Paint(Sample* out, int row) const {
    const int64_t first_x = this->gradient.x;
    const double y = double(this->gradient.y + row) * this->gradient.ratio;
    const double squared_radius = this->gradient.SquaredLength();
    this->CopyRow(out, [&](int64_t column) {
      const double x = double(first_x + column);
      const double squared_distance = x * x + y * y;
      return squared_distance < squared_radius ? table_.At(std::sqrt(squared_distance)) : table_.Last();
    });
  }

 private:
  PixelRun<Sample, kChannels> table_;
};

template <class Sample, int kChannels>
class SquarePainter : public Painter<Sample, kChannels> {
 public:
  explicit SquarePainter(const Gradient& gradient) : Painter<Sample, kChannels>{gradient} {}

  bool Prepare() {
    const Gradient& g = this->gradient;
    const int64_t width = std::abs(g.vector_x);
    const int64_t height = std::abs(g.vector_y);
    return left_.Build(height, g.lower.left, g.upper.left) && right_.Build(height, g.lower.right, g.upper.right) &&
           upper_.Build(width, g.upper.left, g.upper.right) && lower_.Build(width, g.lower.left, g.lower.right);
  }

  void Paint(Sample* out, int row) const {
    const Gradient& g = this->gradient;
    if (g.IsBelow()) return PaintEdge(out, lower_.First(), lower_, lower_.Last());
    if (g.IsAbove()) return PaintEdge(out, upper_.First(), upper_, upper_.Last());

    const double height = left_.size();
    const double t = double(g.FromBottom() + row) * (g.ratio / height);
    if (t >= 1) return PaintEdge(out, left_.Last(), upper_, right_.Last());
    if (t > 0) return PaintBlend(out, left_.At(t * height), right_.At(t * height));
    PaintEdge(out, left_.First(), lower_, right_.First());
  }

 private:
  using Run = PixelRun<Sample, kChannels>;

  /// `between(x)` gives the pixels strictly inside the rectangle, by their distance from its left side.
  template <class Between>
  void PaintAcross(Sample* out, const Sample* left, Between between, const Sample* right) const {
    const int64_t first_x = this->gradient.FromLeft();
    this->CopyRow(out, [&](int64_t column) {
      const int64_t x = first_x + column;
      return x <= 0 ? left : x >= lower_.size() ? right : between(x);
    });
  }

  void PaintEdge(Sample* out, const Sample* left, const Run& edge, const Sample* right) const {
    const auto on_edge = [&](int64_t x) { return edge[x]; };
    PaintAcross(out, left, on_edge, right);
  }

  void PaintBlend(Sample* out, const Sample* left, const Sample* right) const {
    Sample pixel[kChannels];
    const auto blended = [&](int64_t x) -> const Sample* {
      const double share = double(x) / (lower_.size() - 1);
      for (int i = 0; i < kChannels; ++i) pixel[i] = Sample(left[i] + (right[i] - left[i]) * share);
      return pixel;
    };
    PaintAcross(out, left, blended, right);
  }

  Run left_;
  Run right_;
  Run lower_;
  Run upper_;
};

}  // namespace kojx::generate
