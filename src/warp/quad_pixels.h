// The output pixels of one displaced cell: where each lies in the cell, where that place lies in the source, and the
// pixel sampled there.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "jx/image/image_view.h"
#include "jx/warp/vector_warp.h"
#include "warp/cell_points.h"
#include "warp/sampling.h"

namespace kojx::warp {

/// What the pixels of a run share. `T` is the koJXTransformHelper of the output format.
template <class T>
struct PixelTarget {
  using Format = FormatOf<T>;
  using Sample = typename Format::Type;

  /// Rows of an image without split fields, or none.
  struct Plane {
    uint8_t* origin = nullptr;  ///< Pixel (0, 0).
    ptrdiff_t pitch = 0;

    explicit Plane(const koJXImageHelper& view)
        : origin(view.HasPixels() ? view.GetPixelPtr(0, 0) : nullptr), pitch(view.m_LineJump) {}
    template <int kSamples>
    Sample* At(int x, int y) const {
      return reinterpret_cast<Sample*>(origin + y * pitch) + int64_t{x} * kSamples;
    }
  };

  Plane output;
  Plane inside;  ///< The inside-fraction image, or none.
  double ramp;
  transform::Source<Format> source;
  koJXBbox2l inner;            ///< The source less the static border.
  bool bilinear;               ///< Else bicubic.
  koJXBbox2l region;           ///< The processed region.
  int64_t first_row, end_row;  ///< The rows of the region that cells write here: all of them, or one band's.
  unsigned mode;
  uint8_t* done;  ///< One flag per pixel of the region, row after row.
  int64_t* remaining;

  uint8_t& DoneAt(int x, int y) const {
    return done[(int64_t{y} - region.offset.y) * region.size.x + (int64_t{x} - region.offset.x)];
  }

  /// Writes pixel (x, y) from the source at `position`, and its inside fraction. The position comes by reference,
  /// from memory: packing two doubles of registers into one costs more than the sample.
  void Write(int x, int y, const Point& position) const {
    const bool reachable = IsReachable(position);
    if (inside.origin) {
      *inside.template At<1>(x, y) = reachable ? InsideFraction<Sample>(position, inner, ramp) : Sample{0};
    }
    const Point& sampled = reachable ? position : kNowhere;
    const auto pixel = bilinear ? bilinear_sampler(sampled) : bicubic_sampler(sampled);
    StoreUnaligned(output.template At<Format::kChannels>(x, y), pixel);
  }

  Sampler<Format, CellBilinear<Format>> bilinear_sampler = Sampler<Format, CellBilinear<Format>>(source);
  Sampler<Format, Bicubic<Format>> bicubic_sampler = Sampler<Format, Bicubic<Format>>(source);
};

}  // namespace kojx::warp

template <class T>
void koJXVectorWarp::TransformPixelsInQuadrilateral(int i, int j, const double* p00, const double* p10,
                                                    const double* p01, const double* p11,
                                                    const kojx::warp::CellVectors& vectors,
                                                    kojx::warp::PixelTarget<T>& target) {
  constexpr double kZero = 1e-6, kMargin = 0.01;
  const auto is_zero = [](double value) { return value >= -kZero && value <= kZero; };
  const auto in_range = [](double parameter) { return parameter >= -kMargin && parameter <= 1 + kMargin; };

  // Q(s, t) = P00 + s (P10 - P00) + t (P01 - P00) + s t (P11 - P10 - P01 + P00).
  const double a1 = p10[0] - p00[0], a2 = p01[0] - p00[0], a3 = p11[0] - p01[0] - p10[0] + p00[0];
  const double b1 = p10[1] - p00[1], b2 = p01[1] - p00[1], b3 = p11[1] - p01[1] - p10[1] + p00[1];
  // The scan box, clipped to the processed region before it becomes integers.
  const double xs[] = {p00[0], p10[0], p01[0], p11[0]}, ys[] = {p00[1], p10[1], p01[1], p11[1]};
  for (int n = 0; n < 4; ++n) {
    if (!std::isfinite(xs[n]) || !std::isfinite(ys[n])) return;
  }
  // Each bound is clipped to the region's whole numbers before it is rounded, which gives what rounding and then
  // clipping gives, and the clipped value converts to an integer exactly.
  const auto ceil_within = [](double value, int64_t low, int64_t high) {
    const double clipped = std::min(std::max(value, double(low)), double(high));
    const int64_t whole = int64_t(clipped);
    return whole + int64_t{double(whole) < clipped};
  };
  const auto floor_within = [](double value, int64_t low, int64_t high) {
    const double clipped = std::min(std::max(value, double(low)), double(high));
    const int64_t whole = int64_t(clipped);
    return whole - int64_t{double(whole) > clipped};
  };
  const koJXBbox2l& region = target.region;
  const int64_t first_x = ceil_within(std::min({xs[0], xs[1], xs[2], xs[3]}) - kMargin, region.offset.x, region.EndX());
  const int64_t last_x =
      floor_within(std::max({xs[0], xs[1], xs[2], xs[3]}) + kMargin, region.offset.x - int64_t{1}, region.EndX() - 1);
  const int64_t first_y =
      ceil_within(std::min({ys[0], ys[1], ys[2], ys[3]}) - kMargin, target.first_row, target.end_row);
  const int64_t last_y =
      floor_within(std::max({ys[0], ys[1], ys[2], ys[3]}) + kMargin, target.first_row - 1, target.end_row - 1);
  if (first_x > last_x || first_y > last_y) return;

  const double quadratic = a2 * b3 - a3 * b2;
  const bool is_quadratic = !is_zero(quadratic);
  const double inverse = is_quadratic ? 1 / quadratic : 0, half_inverse = is_quadratic ? 0.5 / quadratic : 0;

  // Locals, since the stores of the pixels may alias anything.
  const double spacing_x = m_dfGridSpacingX, spacing_y = m_dfGridSpacingY, offset_x = m_dfGridOffsetX;
  const double offset_y = m_dfGridOffsetY, factor = m_dfSourceWarpFactor;
  const auto interpolate = [](const double(&v)[2][2], double s, double t) {
    return ((v[1][1] - v[0][1] - (v[1][0] - v[0][0])) * s + (v[0][1] - v[0][0])) * t + (v[1][0] - v[0][0]) * s +
           v[0][0];
  };
  uint8_t* const done_flags = target.done;
  const int64_t flag_pitch = region.size.x;
  for (int y = int(first_y); y <= int(last_y); ++y) {
    if (koJXImageHelper::SkipLine(y, target.mode)) continue;
    const int64_t flag_row = (y - int64_t{region.offset.y}) * flag_pitch - region.offset.x;
    const double dy = y - p00[1];
    const double row_b = a3 * dy + a2 * b1 - a1 * b2, row_c = a1 * dy;
    for (int x = int(first_x); x <= int(last_x); ++x) {
      // A pixel that is done stays as it is, whether or not this cell would take it.
      uint8_t& done = done_flags[flag_row + x];
      if (done) continue;
      const double dx = x - p00[0];
      const double b = row_b - b3 * dx, c = row_c - b1 * dx;
      // Takes the pixel at root t where its s lies in the cell too. The roots are tried in their order straight from
      // registers: a list of them in memory would wait on its stores.
      const auto takes = [&](double t) __attribute__((always_inline)) {
        if (!in_range(t)) return false;
        const double den = a3 * t + a1, num = dx - a2 * t;
        double s;
        if (!is_zero(den)) {
          s = num / den;
          if (!in_range(s)) return false;
        } else if (is_zero(num)) {
          s = 0.5;
        } else {
          return false;
        }
        done = 1;
        --*target.remaining;
        const double vx = interpolate(vectors.x, s, t), vy = interpolate(vectors.y, s, t);
        target.Write(x, y,
                     {(i + s) * spacing_x + offset_x + factor * vx, (j + t) * spacing_y + offset_y + factor * vy});
        return true;
      };
      if (is_quadratic) {
        const double n = b * half_inverse, d = n * n - c * inverse;
        if (d > kZero) {
          const double root = std::sqrt(d);
          if (!takes(-n - root)) takes(-n + root);
        } else if (d >= -kZero) {
          takes(-n);
        }
      } else if (!is_zero(b)) {
        takes(-c / b);
      } else if (is_zero(c)) {
        if (takes(0) || takes(1)) continue;
        if (!is_zero(a2) && takes(dx / a2)) continue;
        if (!is_zero(a2 + a3)) takes((dx - a1) / (a2 + a3));
      }
    }
  }
}

template <class T>
void koJXVectorWarp::InterpolatePixel(double gx, double gy, double vx, double vy, int x, int y,
                                      kojx::warp::PixelTarget<T>& target) {
  uint8_t& done = target.DoneAt(x, y);
  if (done) return;
  done = 1;
  --*target.remaining;
  target.Write(x, y,
               {m_dfGridSpacingX * gx + m_dfGridOffsetX + m_dfSourceWarpFactor * vx,
                m_dfGridSpacingY * gy + m_dfGridOffsetY + m_dfSourceWarpFactor * vy});
}
