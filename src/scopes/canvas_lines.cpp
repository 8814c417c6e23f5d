// Lines and ovals, taken apart into the surface's spans.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "jx/base/rounding.h"
#include "jx/scopes/scope_canvas.h"

namespace {

// Slightly below 2 pi, so that an oval's chain stops one pixel short of where it began.
constexpr double kTurn = 6.2831852712;

int ToInt(int64_t value) { return int(kojx::Clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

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
    const int64_t runs = std::llabs(dy), sign = dy > 0 ? 1 : -1;
    for (int64_t k = 0; k < runs; ++k) {
      const int64_t from = x0 + (k * dx) / runs, to = x0 + ((k + 1) * dx) / runs;
      Span(from, y0 + k * sign, to - from, m_nPenHeight);
    }
  } else {
    const int64_t runs = std::llabs(dx), sign = dx > 0 ? 1 : -1;
    for (int64_t k = 0; k < runs; ++k) {
      const int64_t from = y0 + (k * dy) / runs, to = y0 + ((k + 1) * dy) / runs;
      Span(x0 + k * sign, from, m_nPenWidth, to - from);
    }
  }
}

template <class T>
void tqvImage<T>::FillOval(int x, int y, int w, int h) {
  if (w < 1 || h < 1) return;
  const int a = w / 2, b = h / 2, radius = a > b ? a : b;
  const int64_t angles = int64_t{8} * radius;
  const double step = kTurn / double(angles);
  const int cx = ToInt(int64_t{x} + a), cy = ToInt(int64_t{y} + b);
  for (int64_t i = 0; i <= angles / 4; ++i) {
    const double angle = double(i) * step;
    const int ex = kojx::TruncSaturate<int>(a * std::cos(angle));
    const int ey = kojx::TruncSaturate<int>(b * std::sin(angle));
    Span(int64_t{cx} - ex, int64_t{cy} + ey, int64_t{2} * ex, 1);
    Span(int64_t{cx} - ex, int64_t{cy} - ey, int64_t{2} * ex, 1);
  }
}

template <class T>
void tqvImage<T>::DrawOval(int x, int y, int w, int h) {
  if (w < 1 || h < 1) return;
  const int a = w / 2, b = h / 2, radius = a > b ? a : b;
  const int64_t angles = int64_t{8} * radius;
  const double step = kTurn / double(angles);
  const int cx = ToInt(int64_t{x} + a), cy = ToInt(int64_t{y} + b);
  DrawLine(cx, cy, ToInt(int64_t{cx} + a), cy);
  // Without a half axis of 1 or more there are no angles to step through, and every vertex would be the centre.
  if (radius == 0) return;
  int previous_x = ToInt(int64_t{cx} + a), previous_y = cy;
  for (int64_t k = 0; k <= angles; ++k) {
    const double angle = double(k) * step;
    const int vertex_x = kojx::TruncSaturate<int>(cx + a * std::cos(angle));
    const int vertex_y = kojx::TruncSaturate<int>(cy + b * std::sin(angle));
    DrawLine(previous_x, previous_y, vertex_x, vertex_y);
    previous_x = vertex_x;
    previous_y = vertex_y;
  }
}

template void tqvImage<unsigned char>::DrawLine(int, int, int, int);
template void tqvImage<unsigned char>::FillOval(int, int, int, int);
template void tqvImage<unsigned char>::DrawOval(int, int, int, int);
template void tqvImage<float>::DrawLine(int, int, int, int);
template void tqvImage<float>::FillOval(int, int, int, int);
template void tqvImage<float>::DrawOval(int, int, int, int);
