// Whether a displaced cell can take any pixel of a block of its scan box, answered without looking at the pixels one
// by one: a cell whose corners lie far off, or whose box is mostly outside its quadrilateral, is scanned only where
// its quadrilateral may lie.
//
// The answer follows FindPlace step by step, with a range of values in place of each number. Every step of FindPlace is
// one rounded operation (negation, +, -, *, / or a square root) of the pixel's dx and dy, of the cell's constants and
// of the results of the steps before it, and a rounded operation is monotonic in each operand: a larger operand never
// gives a smaller result, or never a larger one, wherever the result is a number. So over a block of operands, each
// operand within its range, the results that are numbers lie between the least and the greatest of the results at the
// block's corners, and a corner that is not a number widens the range to everything. A result that is not a number is
// refused by every comparison of FindPlace, so a pixel whose steps give one is not taken: only the results that are
// numbers matter. So where each operand of a step has one value over the block, as a product that overflows in every
// pixel has, and the step gives no number, no pixel of the block goes on from it. Where an operand is used twice (n in
// n * n, dx in both equations), the ranges are taken as though the uses were apart, which holds every pair that does
// occur. n * n is |n| * |n|, which grows with |n|; a division, whose sense depends on its divisor's sign, is bounded on
// each side of zero apart, and only beyond the tolerance, where FindPlace divides; the square root only where FindPlace
// takes it. When no range of candidates gives a t and an s in range, no pixel of the block is taken; any other answer
// says only that one may be.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace kojx::warp {

/// The zero tolerance of the cell's equations, and how far s and t may lie outside 0 to 1.
inline constexpr double kCellZero = 1e-6, kCellMargin = 0.01;

inline constexpr double kEverything = std::numeric_limits<double>::infinity();

/// The numbers that a step can give over a block of its operands; none where `low` exceeds `high`.
struct Reach {
  double low, high;

  static Reach Of(double value) { return {value, value}; }
  static Reach None() { return {kEverything, -kEverything}; }
  bool IsNone() const { return low > high; }
  bool IsOne() const { return low == high; }
  bool Meets(double from, double to) const { return low <= to && high >= from; }
};

/// The reach of `step` over the corners of two ranges, where `step` is monotonic in each operand.
template <class Step>
Reach Corners(const Reach& u, const Reach& v, Step step) {
  if (u.IsNone() || v.IsNone()) return Reach::None();
  const double values[] = {step(u.low, v.low), step(u.low, v.high), step(u.high, v.low), step(u.high, v.high)};
  Reach reach = {values[0], values[0]};
  for (const double value : values) {
    if (std::isnan(value)) return u.IsOne() && v.IsOne() ? Reach::None() : Reach{-kEverything, kEverything};
    reach.low = std::min(reach.low, value);
    reach.high = std::max(reach.high, value);
  }
  return reach;
}

/// The reach of a step of one operand, monotonic in it.
template <class Step>
Reach Ends(const Reach& u, Step step) {
  if (u.IsNone()) return u;
  const double low = step(u.low), high = step(u.high);
  if (std::isnan(low) || std::isnan(high)) return u.IsOne() ? Reach::None() : Reach{-kEverything, kEverything};
  return {std::min(low, high), std::max(low, high)};
}

/// The part of `value` beyond the zero tolerance on one side: above it for `sign` 1, below it for -1. Empty where
/// `low` exceeds `high`.
inline Reach BeyondZero(const Reach& value, int sign) {
  const double edge = std::nextafter(sign * kCellZero, sign * kEverything);
  return sign > 0 ? Reach{std::max(value.low, edge), value.high} : Reach{value.low, std::min(value.high, edge)};
}

/// Whether a quotient of `num` and `den` can be in `from` to `to`, where FindPlace divides: beyond the zero tolerance.
inline bool QuotientMeets(const Reach& num, const Reach& den, double from, double to) {
  for (const int sign : {1, -1}) {
    const Reach side = BeyondZero(den, sign);
    if (side.low > side.high) continue;
    if (Corners(num, side, [](double a, double b) { return a / b; }).Meets(from, to)) return true;
  }
  return false;
}

/// Whether a candidate t in `root` can give a place for a dx in `dx`: fits of FindPlace.
template <class Cell>
bool MayFit(const Cell& cell, const Reach& dx, const Reach& root) {
  const Reach t = {std::max(root.low, -kCellMargin), std::min(root.high, 1 + kCellMargin)};
  if (!(t.low <= t.high)) return false;
  const Reach den = Ends(t, [&](double value) { return cell.a3 * value + cell.a1; });
  const Reach num = Corners(dx, Ends(t, [&](double value) { return cell.a2 * value; }),
                            [](double across, double product) { return across - product; });
  if (den.Meets(-kCellZero, kCellZero) && num.Meets(-kCellZero, kCellZero)) return true;
  return QuotientMeets(num, den, -kCellMargin, 1 + kCellMargin);
}

/// Whether FindPlace can take a pixel whose dx lies in `dx` and whose dy lies in `dy`: false only where it takes none.
template <class Cell>
bool MayTake(const Cell& cell, const Reach& dx, const Reach& dy) {
  // The row terms and the pixel's terms, as RowTerms gives them. Where a term of the cell is not a number, every b or
  // every d is not one either, and no pixel is taken.
  const double across = cell.a2 * cell.b1, down = cell.a1 * cell.b2;
  if (std::isnan(across) || std::isnan(down)) return false;
  if (cell.is_quadratic && (std::isnan(cell.inverse) || std::isnan(cell.half_inverse))) return false;
  const Reach row_b = Ends(dy, [&](double value) { return cell.a3 * value + across - down; });
  const Reach row_c = Ends(dy, [&](double value) { return cell.a1 * value; });
  const auto minus = [](double a, double b) { return a - b; };
  const Reach b = Corners(row_b, Ends(dx, [&](double value) { return cell.b3 * value; }), minus);
  const Reach c = Corners(row_c, Ends(dx, [&](double value) { return cell.b1 * value; }), minus);
  if (cell.is_quadratic) {
    const Reach n = Ends(b, [&](double value) { return value * cell.half_inverse; });
    if (n.IsNone()) return false;
    const Reach size =
        n.Meets(0, 0) ? Reach{0, std::max(-n.low, n.high)}
                      : Reach{std::min(std::abs(n.low), std::abs(n.high)), std::max(std::abs(n.low), std::abs(n.high))};
    const Reach square = Ends(size, [](double value) { return value * value; });
    const Reach d = Corners(square, Ends(c, [&](double value) { return value * cell.inverse; }), minus);
    const Reach minus_n = {-n.high, -n.low};
    if (d.high > kCellZero) {
      const Reach above = BeyondZero(d, 1);
      const Reach root = Ends(above, [](double value) { return std::sqrt(value); });
      if (MayFit(cell, dx, Corners(minus_n, root, minus))) return true;
      if (MayFit(cell, dx, Corners(minus_n, root, [](double a, double r) { return a + r; }))) return true;
    }
    return d.Meets(-kCellZero, kCellZero) && MayFit(cell, dx, minus_n);
  }
  // A line of corners with the pixel on it: the candidates of that case are not followed.
  if (b.Meets(-kCellZero, kCellZero) && c.Meets(-kCellZero, kCellZero)) return true;
  for (const int sign : {1, -1}) {
    const Reach side = BeyondZero(b, sign);
    if (side.low > side.high) continue;
    const Reach root = Corners(Reach{-c.high, -c.low}, side, [](double a, double value) { return a / value; });
    if (MayFit(cell, dx, root)) return true;
  }
  return false;
}

}  // namespace kojx::warp
