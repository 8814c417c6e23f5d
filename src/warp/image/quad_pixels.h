// The output pixels of one displaced cell: where each lies in the cell, where that place lies in the source, and the
// pixel sampled there.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "jx/image/image_view.h"
#include "jx/warp/vector_warp.h"
#include "warp/cells/cell_map.h"
#include "warp/cells/quad_reach.h"
#include "warp/image/sampling.h"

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
  uint8_t* closed;  ///< For each row of the region, 1 once none of its pixels is left to write, as in a skipped row.

  uint8_t& DoneAt(int x, int y) const {
    return done[(int64_t{y} - region.offset.y) * region.size.x + (int64_t{x} - region.offset.x)];
  }
  /// Whether a pixel of row y from column `first` to `last` is not done yet. A pixel once done stays done, so a whole
  /// row found done is closed for good.
  bool IsOpen(int y, int first, int last) const {
    const int64_t row = int64_t{y} - region.offset.y;
    if (closed[row]) return false;
    if (std::memchr(done + row * region.size.x + (first - int64_t{region.offset.x}), 0, size_t(last - first) + 1)) {
      return true;
    }
    if (first == region.offset.x && last == region.EndX() - 1) closed[row] = 1;
    return false;
  }
  bool IsOpen(int y) const { return IsOpen(y, region.offset.x, int(region.EndX() - 1)); }

  /// Writes pixel (x, y) from the source at `position`, and its inside fraction. The position comes by reference,
  /// from memory: packing two doubles of registers into one costs more than the sample. Everything it calls is
  /// compiled into it, since a call to split each coordinate costs as much as the split.
  [[gnu::flatten]] void Write(int x, int y, const Point& position) const {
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

/// What the scan of a displaced cell needs that nothing written before it changes: the coefficients of its bilinear map
/// Q(s, t) = P00 + s (P10 - P00) + t (P01 - P00) + s t (P11 - P10 - P01 + P00), and the box of pixels that it scans.
/// So the cells of a run are prepared one after another, their divisions side by side, before any of them is scanned.
struct PreparedCell {
  double x00, y00;
  double a1, a2, a3, b1, b2, b3;
  double inverse, half_inverse;  ///< Of the coefficient of t squared, where it is not zero.
  bool is_quadratic;
  bool scans;  ///< Whether the box holds a pixel of the rows to write.
  int64_t first_x, last_x, first_y, last_y;
};

/// The cell with target corners P00, P10, P01 and P11, scanned within the columns of `region` and the rows from
/// `first_row` to `end_row` - 1.
inline PreparedCell PrepareCell(const double* p00, const double* p10, const double* p01, const double* p11,
                                const koJXBbox2l& region, int64_t first_row, int64_t end_row) {
  PreparedCell cell;
  cell.scans = false;
  // The scan box, clipped to the processed region before it becomes integers.
  const double xs[] = {p00[0], p10[0], p01[0], p11[0]}, ys[] = {p00[1], p10[1], p01[1], p11[1]};
  for (int n = 0; n < 4; ++n) {
    if (!std::isfinite(xs[n]) || !std::isfinite(ys[n])) return cell;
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
  cell.first_x = ceil_within(std::min({xs[0], xs[1], xs[2], xs[3]}) - kCellMargin, region.offset.x, region.EndX());
  cell.last_x = floor_within(std::max({xs[0], xs[1], xs[2], xs[3]}) + kCellMargin, region.offset.x - int64_t{1},
                             region.EndX() - 1);
  cell.first_y = ceil_within(std::min({ys[0], ys[1], ys[2], ys[3]}) - kCellMargin, first_row, end_row);
  cell.last_y = floor_within(std::max({ys[0], ys[1], ys[2], ys[3]}) + kCellMargin, first_row - 1, end_row - 1);
  cell.scans = cell.first_x <= cell.last_x && cell.first_y <= cell.last_y;

  cell.x00 = p00[0];
  cell.y00 = p00[1];
  cell.a1 = p10[0] - p00[0], cell.a2 = p01[0] - p00[0], cell.a3 = p11[0] - p01[0] - p10[0] + p00[0];
  cell.b1 = p10[1] - p00[1], cell.b2 = p01[1] - p00[1], cell.b3 = p11[1] - p01[1] - p10[1] + p00[1];
  const double quadratic = cell.a2 * cell.b3 - cell.a3 * cell.b2;
  cell.is_quadratic = !(quadratic >= -kCellZero && quadratic <= kCellZero);
  cell.inverse = cell.is_quadratic ? 1 / quadratic : 0;
  cell.half_inverse = cell.is_quadratic ? 0.5 / quadratic : 0;
  return cell;
}

/// Where the grid's nodes rest, and how far the source state moves them.
struct GridPlacement {
  double spacing_x, spacing_y, offset_x, offset_y, factor;
};

/// The s at t = `root` of the pixel `dy` down from P00, where the map's x does not change with s there and the pixel's
/// x is its x: s comes from the pixel's y, which the equation for t does not bind there (of a cell turned a quarter, or
/// collapsed onto a line along y). False where none fits.
[[gnu::noinline]] inline bool FitsAlongY(const PreparedCell& cell, double root, double dy, double& s) {
  const double den = cell.b3 * root + cell.b1, num = dy - cell.b2 * root;
  if (!(den >= -kCellZero && den <= kCellZero)) {
    s = num / den;
    return s >= -kCellMargin && s <= 1 + kCellMargin;
  }
  s = 0.5;
  return num >= -kCellZero && num <= kCellZero;
}

/// The place (s, t) in the cell of the pixel `dx` across from P00 and `dy` down from it, on a row where the t
/// equation's terms are `b` and `c`: the first root t, in order, whose s lies in the cell too. False where none does.
[[gnu::always_inline]] inline bool FindPlace(const PreparedCell& cell, double dx, double dy, double b, double c,
                                             double& s, double& t) {
  const auto is_zero = [](double value) { return value >= -kCellZero && value <= kCellZero; };
  const auto in_range = [](double parameter) { return parameter >= -kCellMargin && parameter <= 1 + kCellMargin; };
  // The roots are tried straight from registers: a list of them in memory would wait on its stores.
  const auto fits = [&](double root) __attribute__((always_inline)) {
    if (!in_range(root)) return false;
    const double den = cell.a3 * root + cell.a1, num = dx - cell.a2 * root;
    if (!is_zero(den)) {
      s = num / den;
      if (!in_range(s)) return false;
    } else if (!is_zero(num) || !FitsAlongY(cell, root, dy, s)) {
      return false;
    }
    t = root;
    return true;
  };
  if (cell.is_quadratic) {
    const double n = b * cell.half_inverse, d = n * n - c * cell.inverse;
    if (d > kCellZero) {
      const double root = std::sqrt(d);
      return fits(-n - root) || fits(-n + root);
    }
    return d >= -kCellZero && fits(-n);
  }
  if (!is_zero(b)) return fits(-c / b);
  if (!is_zero(c)) return false;
  // The first and last rows, then the sides where the pixel's x meets them and then where its y does: of a cell
  // collapsed onto a line that runs along y, only the sides by y hold the pixel's t.
  return fits(0) || fits(1) || (!is_zero(cell.a2) && fits(dx / cell.a2)) ||
         (!is_zero(cell.a2 + cell.a3) && fits((dx - cell.a1) / (cell.a2 + cell.a3))) ||
         (!is_zero(cell.b2) && fits(dy / cell.b2)) ||
         (!is_zero(cell.b2 + cell.b3) && fits((dy - cell.b1) / (cell.b2 + cell.b3)));
}

/// The source position of place (s, t) of cell (i, j): where the place rests, moved by the vector interpolated there.
inline Point SourcePosition(int i, int j, double s, double t, const CellVectors& vectors, const GridPlacement& grid) {
  const auto interpolate = [](const double(&v)[2][2], double s, double t) {
    return ((v[1][1] - v[0][1] - (v[1][0] - v[0][0])) * s + (v[0][1] - v[0][0])) * t + (v[1][0] - v[0][0]) * s +
           v[0][0];
  };
  const double vx = interpolate(vectors.x, s, t), vy = interpolate(vectors.y, s, t);
  return {(i + s) * grid.spacing_x + grid.offset_x + grid.factor * vx,
          (j + t) * grid.spacing_y + grid.offset_y + grid.factor * vy};
}

/// The terms of the t equation that are the same along row `y` of a cell, and those of the pixel at column x.
struct RowTerms {
  double dy, b, c;

  RowTerms(const PreparedCell& cell, int y) : dy(y - cell.y00) {
    b = cell.a3 * dy + cell.a2 * cell.b1 - cell.a1 * cell.b2;
    c = cell.a1 * dy;
  }
  double BAt(const PreparedCell& cell, double dx) const { return b - cell.b3 * dx; }
  double CAt(const PreparedCell& cell, double dx) const { return c - cell.b1 * dx; }
};

/// Writes the pixels of prepared cell (i, j) from column `first` to `last` of row y that are not done yet, from the
/// left.
template <class T>
[[gnu::always_inline]] inline void ScanRow(int i, int j, const PreparedCell& cell, const CellVectors& vectors,
                                           const GridPlacement& grid, PixelTarget<T>& target, int y,
                                           const RowTerms& row, int first, int last) {
  const koJXBbox2l& region = target.region;
  // The row's flags, which start at the region's first column.
  uint8_t* const flags = target.done + (y - int64_t{region.offset.y}) * region.size.x;
  for (int x = first; x <= last; ++x) {
    // A pixel that is done stays as it is, whether or not this cell would take it.
    uint8_t& done = flags[x - int64_t{region.offset.x}];
    if (done) continue;
    const double dx = x - cell.x00;
    double s, t;
    if (!FindPlace(cell, dx, row.dy, row.BAt(cell, dx), row.CAt(cell, dx), s, t)) continue;
    done = 1;
    --*target.remaining;
    // The position comes from memory: the stores of the pixels may alias anything.
    target.Write(x, y, SourcePosition(i, j, s, t, vectors, grid));
  }
}

/// Whether prepared cell `cell` may take a pixel of the rows `first` to `last` of its box: false only where it takes
/// none.
inline bool MayTakeInRows(const PreparedCell& cell, int first, int last) {
  const Reach across = {double(cell.first_x) - cell.x00, double(cell.last_x) - cell.x00};
  const Reach down = {first - cell.y00, last - cell.y00};
  if (across.low == across.high && down.low == down.high) {
    // Every pixel of the block has the same dx and dy, so the cell takes all of them or none.
    const RowTerms row(cell, first);
    double s, t;
    return FindPlace(cell, across.low, row.dy, row.BAt(cell, across.low), row.CAt(cell, across.low), s, t);
  }
  return MayTake(cell, across, down);
}

/// A box of more pixels than this, where the quadrilateral does not fill it (FillsItsBox), is scanned in parts: each
/// block of it that the cell can take a pixel of (MayTake), and whose rows are not all done, is halved, rows before
/// columns, down to rows of a few pixels.
inline constexpr int64_t kScannedWhole = 1024, kScannedRow = 16;

/// The scan of a cell's large box. The blocks are visited in the order of the box's rows and of each row's columns,
/// and a block that is passed over holds no pixel that the cell takes, so the pixels are written in the scan's order.
template <class T>
struct PartScan {
  int i, j;
  const PreparedCell& cell;
  const CellVectors& vectors;
  const GridPlacement& grid;
  PixelTarget<T>& target;

  Reach Across(int first, int last) const { return {first - cell.x00, last - cell.x00}; }

  void Rows(int first, int last) const {
    const int left = int(cell.first_x), right = int(cell.last_x);
    while (first <= last && !target.IsOpen(first, left, right)) ++first;
    while (first <= last && !target.IsOpen(last, left, right)) --last;
    if (first > last) return;
    if ((last - first + 1) * (cell.last_x - cell.first_x + 1) <= kScannedWhole / 4) {
      // A block too small to be worth halving, as the rows of a narrow box are.
      for (int y = first; y <= last; ++y) Row(y, RowTerms(cell, y), int(cell.first_x), int(cell.last_x));
      return;
    }
    if (!MayTakeInRows(cell, first, last)) return;
    if (first < last) {
      const int middle = first + (last - first) / 2;
      Rows(first, middle);
      Rows(middle + 1, last);
      return;
    }
    Row(first, RowTerms(cell, first), int(cell.first_x), int(cell.last_x));
  }

  void Row(int y, const RowTerms& row, int first, int last) const {
    if (!target.IsOpen(y, first, last)) return;
    if (last - first < kScannedRow) {
      ScanRow(i, j, cell, vectors, grid, target, y, row, first, last);
      return;
    }
    if (first - cell.x00 == last - cell.x00) {
      // Every pixel of the run has the same dx, so the cell takes all of them at one place or none.
      const double dx = first - cell.x00;
      double s, t;
      if (!FindPlace(cell, dx, row.dy, row.BAt(cell, dx), row.CAt(cell, dx), s, t)) return;
      const Point position = SourcePosition(i, j, s, t, vectors, grid);
      for (int x = first; x <= last; ++x) {
        uint8_t& done = target.DoneAt(x, y);
        if (done) continue;
        done = 1;
        --*target.remaining;
        target.Write(x, y, position);
      }
      return;
    }
    const double dy = y - cell.y00;
    if (!MayTake(cell, Across(first, last), Reach::Of(dy))) return;
    const int middle = first + (last - first) / 2;
    Row(y, row, first, middle);
    Row(y, row, middle + 1, last);
  }
};

/// ScanCell for a large box. Apart, so that the scan of the usual small box keeps its registers.
template <class T>
[[gnu::noinline]] void ScanInParts(int i, int j, const PreparedCell& cell, const CellVectors& vectors,
                                   const GridPlacement& grid, PixelTarget<T>& target) {
  PartScan<T>{i, j, cell, vectors, grid, target}.Rows(int(cell.first_y), int(cell.last_y));
}

/// Whether the quadrilateral of a cell covers about as much as its box of `box_pixels`, as a cell of a coarse grid
/// does, so that scanning the box whole costs least. One far off, far larger than the region, folded or a sliver does
/// not. Both scans write the same pixels, so this only weighs their costs.
inline bool FillsItsBox(const PreparedCell& cell, int64_t box_pixels) {
  const double xs[] = {cell.x00, cell.x00 + cell.a1, cell.x00 + cell.a2, cell.x00 + cell.a1 + cell.a2 + cell.a3};
  const double ys[] = {cell.y00, cell.y00 + cell.b1, cell.y00 + cell.b2, cell.y00 + cell.b1 + cell.b2 + cell.b3};
  const double spread = (std::max({xs[0], xs[1], xs[2], xs[3]}) - std::min({xs[0], xs[1], xs[2], xs[3]})) *
                        (std::max({ys[0], ys[1], ys[2], ys[3]}) - std::min({ys[0], ys[1], ys[2], ys[3]}));
  // Half the cross product of the diagonals.
  const double area = 0.5 * std::abs((xs[3] - xs[0]) * (ys[2] - ys[1]) - (ys[3] - ys[0]) * (xs[2] - xs[1]));
  return spread <= 2.0 * double(box_pixels) && area >= 0.5 * double(box_pixels);
}

/// Writes the pixels of prepared cell (i, j) that are not done yet, row by row from the top and each row from the left.
template <class T>
void ScanCell(int i, int j, const PreparedCell& cell, const CellVectors& vectors, const GridPlacement& grid,
              PixelTarget<T>& target) {
  const int64_t box_pixels = (cell.last_x - cell.first_x + 1) * (cell.last_y - cell.first_y + 1);
  if (box_pixels > kScannedWhole && !FillsItsBox(cell, box_pixels)) [[unlikely]] {
    ScanInParts(i, j, cell, vectors, grid, target);
    return;
  }
  for (int y = int(cell.first_y); y <= int(cell.last_y); ++y) {
    if (koJXImageHelper::SkipLine(y, target.mode)) continue;
    ScanRow(i, j, cell, vectors, grid, target, y, RowTerms(cell, y), int(cell.first_x), int(cell.last_x));
  }
}

/// The pixels of a prepared cell whose box is small, found before the cells ahead of it in the sweep are scanned:
/// nothing that a scan writes changes where a pixel lies in a cell.
struct FoundPixels {
  static constexpr int kMost = 4;

  bool found = false;  ///< Else the box holds more pixels, and the cell finds them as it scans.
  uint8_t takes[kMost];
  Point positions[kMost];  ///< In the box's order, row by row and each row from the left.
};

/// Finds the pixels of prepared cell (i, j), where its box is small.
inline void FindPixels(int i, int j, const PreparedCell& cell, const CellVectors& vectors, const GridPlacement& grid,
                       FoundPixels& pixels) {
  const int64_t columns = cell.last_x - cell.first_x + 1;
  pixels.found = columns * (cell.last_y - cell.first_y + 1) <= FoundPixels::kMost;
  if (!pixels.found) return;
  int n = 0;
  for (int y = int(cell.first_y); y <= int(cell.last_y); ++y) {
    const RowTerms row(cell, y);
    for (int x = int(cell.first_x); x <= int(cell.last_x); ++x, ++n) {
      const double dx = x - cell.x00;
      double s, t;
      pixels.takes[n] = FindPlace(cell, dx, row.dy, row.BAt(cell, dx), row.CAt(cell, dx), s, t);
      if (pixels.takes[n]) pixels.positions[n] = SourcePosition(i, j, s, t, vectors, grid);
    }
  }
}

/// ScanCell for a cell whose pixels are found.
template <class T>
[[gnu::always_inline]] inline void WriteFoundPixels(const PreparedCell& cell, const FoundPixels& pixels,
                                                    PixelTarget<T>& target) {
  const koJXBbox2l& region = target.region;
  int n = 0;
  for (int y = int(cell.first_y); y <= int(cell.last_y); ++y) {
    const bool skips = koJXImageHelper::SkipLine(y, target.mode);
    uint8_t* const flags = target.done + (y - int64_t{region.offset.y}) * region.size.x;
    for (int x = int(cell.first_x); x <= int(cell.last_x); ++x, ++n) {
      uint8_t& done = flags[x - int64_t{region.offset.x}];
      if (skips || done || !pixels.takes[n]) continue;
      done = 1;
      --*target.remaining;
      target.Write(x, y, pixels.positions[n]);
    }
  }
}

}  // namespace kojx::warp

template <class T>
void koJXVectorWarp::TransformPixelsInQuadrilateral(int i, int j, const double* p00, const double* p10,
                                                    const double* p01, const double* p11,
                                                    const kojx::warp::CellVectors& vectors,
                                                    kojx::warp::PixelTarget<T>& target) {
  using namespace kojx::warp;
  const PreparedCell cell = PrepareCell(p00, p10, p01, p11, target.region, target.first_row, target.end_row);
  if (!cell.scans) return;
  ScanCell(i, j, cell, vectors,
           {m_dfGridSpacingX, m_dfGridSpacingY, m_dfGridOffsetX, m_dfGridOffsetY, m_dfSourceWarpFactor}, target);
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
