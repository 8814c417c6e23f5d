// Lines and ovals, taken apart into the surface's spans.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "jx/base/rounding.h"
#include "jx/scopes/scope_canvas.h"
#include "scopes/canvas_layout.h"

namespace {

// Slightly below 2 pi, so that an oval's chain stops one pixel short of where it began.
constexpr double kTurn = 6.2831852712;

int ToInt(int64_t value) { return int(kojx::Clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

/// The runs of a line that is not flat nor upright: run k stretches along the long axis from Start(k) up to
/// Start(k + 1), and lies at across + k * sign on the other axis. The product of a run and the length is worked out
/// in 128 bits, as both reach 2^32 for a line from one end of int to the other.
struct LineRuns {
  int64_t along, length, runs, across, sign;

  int64_t Start(int64_t k) const { return along + int64_t(__int128{k} * length / runs); }
};

/// The runs, from `first` up to `end`, that can reach a surface of `extent` places along the long axis and from `low`
/// to `high` on the other: only those whose stretch ends after 0 and starts before the extent, at a place across
/// within the two. A run outside them would draw nothing, so that a line far longer than the surface walks only the
/// runs over it.
struct RunWindow {
  int64_t first, end;
};

RunWindow RunsThatReach(const LineRuns& line, int64_t extent, int64_t low, int64_t high) {
  int64_t first = 0, end = line.runs;
  // Across, the place moves on by one each run.
  if (line.sign > 0) {
    first = std::max(first, low - line.across);
    end = std::min(end, high - line.across + 1);
  } else {
    first = std::max(first, line.across - high);
    end = std::min(end, line.across - low + 1);
  }
  // Along, the stretches follow each other, so the first run that ends after 0 and the first that starts at the
  // extent or past it are found by halving.
  const auto first_run = [&](auto&& reached) {
    int64_t below = 0, above = line.runs;
    while (below < above) {
      const int64_t middle = below + (above - below) / 2;
      if (reached(middle)) {
        above = middle;
      } else {
        below = middle + 1;
      }
    }
    return below;
  };
  first = std::max(first, first_run([&](int64_t k) { return line.Start(k + 1) >= 1; }));
  end = std::min(end, first_run([&](int64_t k) { return line.Start(k) >= extent; }));
  return {first, std::max(first, end)};
}

/// Where the cosine and the sine of an oval's angles double(k) * step lie for k from `first` to `last`: neither moves
/// further from its value at the middle step than the angle does, and the margin covers the rounding of the angles and
/// of the functions, which is below 1e-14.
struct AngleBounds {
  double cos_low, cos_high, sin_low, sin_high;

  AngleBounds(int64_t first, int64_t last, double step) {
    const int64_t middle = first + (last - first) / 2;
    const double angle = double(middle) * step;
    const double reach = double(std::max(middle - first, last - middle)) * step * (1 + 1e-9) + 1e-12;
    const double cos = std::cos(angle), sin = std::sin(angle);
    cos_low = std::max(-1.0, cos - reach), cos_high = std::min(1.0, cos + reach);
    sin_low = std::max(-1.0, sin - reach), sin_high = std::min(1.0, sin + reach);
  }
};

/// The whole numbers that a coordinate worked out as `low` to `high` and then truncated to int can take, with a pixel
/// of margin for the rounding of its sum.
struct Reach {
  int64_t low, high;

  Reach(double low_value, double high_value)
      : low(kojx::FloorSaturate<int>(low_value - 1)), high(kojx::CeilSaturate<int>(high_value + 1)) {}
};

/// Walks an oval's steps from 0 to `last` in order, a stretch at a time: one that `whole` takes as a whole is done, and
/// the steps of the others, once a stretch is short, go to `draw`. An oval far larger than the surface then works out
/// only the steps near it, with the same steps in the same order as one by one.
template <class Whole, class Draw>
void WalkSteps(int64_t last, const Whole& whole, const Draw& draw) {
  constexpr int64_t kShort = 32;
  struct Stretch {
    int64_t first, last;
  };
  // Each halving leaves one stretch waiting; 2^33 steps are halved 29 times.
  Stretch waiting[72];
  int count = 0;
  waiting[count++] = {0, last};
  while (count > 0) {
    const Stretch stretch = waiting[--count];
    if (whole(stretch.first, stretch.last)) continue;
    if (stretch.last - stretch.first < kShort) {
      for (int64_t k = stretch.first; k <= stretch.last; ++k) draw(k);
    } else {
      const int64_t middle = stretch.first + (stretch.last - stretch.first) / 2;
      waiting[count++] = {middle + 1, stretch.last};
      waiting[count++] = {stretch.first, middle};
    }
  }
}

/// The spans of a filled oval, gathered by buffer row and unit, so that a pixel that many of them cover is blended as
/// often, worked out once for the pixel: an oval far larger than the surface lays thousands of spans on each line
/// near its top and bottom, and millions along a flat one.
template <class T>
class SpansByRow {
 public:
  explicit SpansByRow(const tqvImage<T>& image) : image_(image) {}

  /// `times` spans of one line at line y, of w columns from x.
  void Add(int64_t x, int64_t y, int64_t w, int64_t times) {
    const int64_t row = kojx::scopes::RowOfLine(image_, y);
    if (row < 0) return;
    const kojx::scopes::SpanUnits units = kojx::scopes::UnitsOfSpan(image_, x, w);
    if (units.end <= units.first) return;
    // A surface of millions of rows under an oval far larger still gets its rows a batch at a time.
    if (spans_.size() == kBatch) Blend();
    spans_.push_back({row, units.first, units.end, times});
  }

  /// Blends every row's units as often as the spans so far cover them, and starts again. Each blend of a unit is the
  /// same function of its values, whichever span it belongs to, so neither the order of the spans nor the batches
  /// that they are gathered in change what the unit ends with.
  void Blend() {
    std::sort(spans_.begin(), spans_.end(), [](const Spans& p, const Spans& q) { return p.row < q.row; });
    // Where the count of spans over a row's units changes: by +times at a span's first unit, -times at its end.
    std::vector<std::pair<int64_t, int64_t>> edges;
    for (size_t from = 0; from < spans_.size();) {
      const int64_t row = spans_[from].row;
      edges.clear();
      size_t to = from;
      for (; to < spans_.size() && spans_[to].row == row; ++to) {
        edges.push_back({spans_[to].first, spans_[to].times});
        edges.push_back({spans_[to].end, -spans_[to].times});
      }
      std::sort(edges.begin(), edges.end());
      int64_t times = 0;
      for (size_t i = 0; i < edges.size(); ++i) {
        times += edges[i].second;
        if (i + 1 < edges.size() && times > 0 && edges[i + 1].first > edges[i].first) {
          kojx::scopes::BlendUnitsRepeatedly(image_, row, edges[i].first, edges[i + 1].first, times);
        }
      }
      from = to;
    }
    spans_.clear();
  }

 private:
  static constexpr size_t kBatch = size_t{1} << 16;
  struct Spans {
    int64_t row, first, end, times;
  };
  const tqvImage<T>& image_;
  std::vector<Spans> spans_;
};

}  // namespace

template <class T>
void tqvImage<T>::DrawLine(int x0, int y0, int x1, int y1) {
  int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
  if ((dx < 0 && (dy < 0 || dy < -dx)) || (dx >= 0 && dy < 0 && -dy > dx)) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    dx = -dx;
    dy = -dy;
  }
  // The runs go to the spans in 64 bits: a run from one end of int to the other is longer than int.
  if (dy == 0) {
    Span(x0, y0, dx, m_nPenHeight);
  } else if (dx == 0) {
    Span(x0, y0, m_nPenWidth, dy);
  } else if (dy < dx) {
    // Rows of a line flatter than 45 degrees: a span of the pen's height reaches the surface only from line
    // 1 - m_nPenHeight to its last.
    const LineRuns line{x0, dx, std::llabs(dy), y0, dy > 0 ? 1 : -1};
    const RunWindow window =
        RunsThatReach(line, m_nWidth, 1 - int64_t{m_nPenHeight}, kojx::scopes::FrameLines(*this) - 1);
    for (int64_t k = window.first; k < window.end; ++k) {
      const int64_t from = line.Start(k);
      Span(from, line.across + k * line.sign, line.Start(k + 1) - from, m_nPenHeight);
    }
  } else {
    // Columns of a steeper one, which reach the surface from column 1 - m_nPenWidth to its last.
    const LineRuns line{y0, dy, std::llabs(dx), x0, dx > 0 ? 1 : -1};
    const RunWindow window =
        RunsThatReach(line, kojx::scopes::FrameLines(*this), 1 - int64_t{m_nPenWidth}, int64_t{m_nWidth} - 1);
    for (int64_t k = window.first; k < window.end; ++k) {
      const int64_t from = line.Start(k);
      Span(line.across + k * line.sign, from, m_nPenWidth, line.Start(k + 1) - from);
    }
  }
}

// Each pixel is blended as often as its spans cover it, but once its values come back to values that they held
// before, as they do once they reach the colour or settle beside it, the blends left over go round that cycle and are
// not worked out one by one (BlendRunTimes, in canvas.cpp). Measured: a circle of radius 2^24 whose top lies on a
// surface of 1920 by 1080 took 0.007 to 0.04 s at full opacity and 0.06 to 0.2 s at half, more where the values take
// more blends to settle, as in float; an ellipse of 2^25 by 8 across a row of 64 pixels well under 1 ms. Only at an
// opacity so small that a float value moves on with each of thousands of blends does each of them take its time, about
// what the same spans laid one by one through FillRect take.
template <class T>
void tqvImage<T>::FillOval(int x, int y, int w, int h) {
  if (w < 1 || h < 1 || !kojx::scopes::HasPixels(*this)) return;
  const int a = w / 2, b = h / 2, radius = a > b ? a : b;
  const int64_t angles = int64_t{8} * radius;
  const double step = kTurn / double(angles);
  const int cx = ToInt(int64_t{x} + a), cy = ToInt(int64_t{y} + b);
  SpansByRow<T> spans(*this);
  const auto half_width = [&](double cos) { return kojx::TruncSaturate<int>(a * cos); };
  const auto half_height = [&](double sin) { return kojx::TruncSaturate<int>(b * sin); };
  // Step i lays a span 2 ex wide from cx - ex on the line ey below the centre, and the same above, side -1.
  const auto span = [&](int side, int64_t ex, int64_t ey, int64_t times) {
    spans.Add(int64_t{cx} - ex, int64_t{cy} + side * ey, 2 * ex, times);
  };
  // A single point has no angles to step through, and its spans are of no width.
  if (radius == 0) return;
  // An oval of few steps whose spans are short is blended span by span, which costs no more than gathering them.
  constexpr int64_t kFewSteps = 4096, kFewBlends = int64_t{1} << 18;
  if (angles / 4 < kFewSteps &&
      2 * (2 * int64_t{radius} + 1) * std::min<int64_t>(m_nWidth, 2 * int64_t{a} + 1) <= kFewBlends) {
    for (int64_t i = 0; i <= angles / 4; ++i) {
      const double angle = double(i) * step;
      const int ex = half_width(std::cos(angle)), ey = half_height(std::sin(angle));
      Span(int64_t{cx} - ex, int64_t{cy} + ey, 2 * int64_t{ex}, 1);
      Span(int64_t{cx} - ex, int64_t{cy} - ey, 2 * int64_t{ex}, 1);
    }
    return;
  }
  // The angles of the steps run from 0 to below a right angle, where the cosine falls and the sine rises, so over a
  // stretch of steps both lie between their values at its ends, but for the rounding of the functions, well below the
  // margin. A stretch whose steps all lay their spans on one line, over the same units, or on lines that cover no
  // row, is taken whole.
  constexpr double kMargin = 1e-13;
  const auto whole = [&](int64_t first, int64_t last) {
    const double from = double(first) * step, to = double(last) * step;
    const int64_t widest = half_width(std::cos(from) + kMargin), narrowest = half_width(std::cos(to) - kMargin);
    const int64_t lowest = half_height(std::sin(from) - kMargin), highest = half_height(std::sin(to) + kMargin);
    const auto units = [&](int64_t ex) { return kojx::scopes::UnitsOfSpan(*this, int64_t{cx} - ex, 2 * ex); };
    const kojx::scopes::SpanUnits widest_units = units(widest);
    if (widest_units == kojx::scopes::SpanUnits{}) return true;
    const bool alike = lowest == highest && units(narrowest) == widest_units;
    // Each side is taken whole where its lines cover no row, or where its steps are alike; the stretch only where
    // both are.
    bool laid[2];
    for (const int side : {1, -1}) {
      const int64_t near_line = int64_t{cy} + side * lowest, far_line = int64_t{cy} + side * highest;
      laid[side > 0] =
          kojx::scopes::LinesCoverARow(*this, std::min(near_line, far_line), std::max(near_line, far_line));
      if (laid[side > 0] && !alike) return false;
    }
    for (const int side : {1, -1}) {
      if (laid[side > 0]) span(side, narrowest, lowest, last - first + 1);
    }
    return true;
  };
  const auto draw = [&](int64_t i) {
    const double angle = double(i) * step;
    const int ex = half_width(std::cos(angle)), ey = half_height(std::sin(angle));
    span(1, ex, ey, 1);
    span(-1, ex, ey, 1);
  };
  WalkSteps(angles / 4, whole, draw);
  spans.Blend();
}

// Only the lines that can reach the surface are worked out. Measured: the end of an ellipse of 2^25 by 8 on a surface
// of 1920 by 1080 took about 16 ms, as its short lines crowd there, and a circle of radius 2^24 across it well under
// 1 ms.
template <class T>
void tqvImage<T>::DrawOval(int x, int y, int w, int h) {
  if (w < 1 || h < 1 || !kojx::scopes::HasPixels(*this)) return;
  const int a = w / 2, b = h / 2, radius = a > b ? a : b;
  const int64_t angles = int64_t{8} * radius;
  const double step = kTurn / double(angles);
  const int cx = ToInt(int64_t{x} + a), cy = ToInt(int64_t{y} + b);
  DrawLine(cx, cy, ToInt(int64_t{cx} + a), cy);
  // Without a half axis of 1 or more there are no angles to step through, and every vertex would be the centre.
  if (radius == 0) return;
  const auto vertex_x = [&](int64_t k) { return kojx::TruncSaturate<int>(cx + a * std::cos(double(k) * step)); };
  const auto vertex_y = [&](int64_t k) { return kojx::TruncSaturate<int>(cy + b * std::sin(double(k) * step)); };
  int previous_x = ToInt(int64_t{cx} + a), previous_y = cy;
  const auto draw = [&](int64_t k) {
    const int next_x = vertex_x(k), next_y = vertex_y(k);
    DrawLine(previous_x, previous_y, next_x, next_y);
    previous_x = next_x;
    previous_y = next_y;
  };
  // The lines of a stretch of steps join the vertex before it to its last, and a line with the pen covers the
  // columns of its ends and m_nPenWidth - 1 to their right, and their lines and m_nPenHeight - 1 below, where it
  // covers a row only if the row's last line is among them. The vertex before step 0 is the end of the radius, which
  // is vertex 0.
  const int64_t pen_right = std::max(m_nPenWidth, 1) - 1, pen_below = std::max(m_nPenHeight, 1) - 1;
  const auto reaches = [&](int64_t first, int64_t last) {
    const AngleBounds bounds(first - 1, last, step);
    const Reach across(cx + a * bounds.cos_low, cx + a * bounds.cos_high);
    const Reach down(cy + b * bounds.sin_low, cy + b * bounds.sin_high);
    return across.high + pen_right >= 0 && across.low < m_nWidth &&
           kojx::scopes::LinesCoverARow(*this, down.low, down.high + pen_below);
  };
  // A stretch passed over leaves its last vertex for the next line.
  const auto passed = [&](int64_t first, int64_t last) {
    if (reaches(first, last)) return false;
    previous_x = vertex_x(last);
    previous_y = vertex_y(last);
    return true;
  };
  WalkSteps(angles, passed, draw);
}

template void tqvImage<unsigned char>::DrawLine(int, int, int, int);
template void tqvImage<unsigned char>::FillOval(int, int, int, int);
template void tqvImage<unsigned char>::DrawOval(int, int, int, int);
template void tqvImage<float>::DrawLine(int, int, int, int);
template void tqvImage<float>::FillOval(int, int, int, int);
template void tqvImage<float>::DrawOval(int, int, int, int);
