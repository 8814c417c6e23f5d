/*
 * Finds where a target fits best in a search image by correlation coefficients. Correlate8 is the
 * driver: it chooses the channels and the range of positions, sets mid-range results, and runs
 * either the transform search or the whole-pixel search followed by Refine. The whole-pixel search
 * goes from coarse to fine over halved images, passing flags of promising positions from one level
 * to the next. Refine then fits a surface to the neighbouring coefficients for the subpixel
 * position. kNoMatch travels through these steps as the sign that no coefficient was found, and
 * Correlate8 turns it into an error.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "jx/analysis/correlate.h"
#include "measure.h"
#include "reduce.h"

using namespace kojx::correlate;

namespace {

// Coefficients from the namespace's helpers are compared with the class's constant, so a
// difference between the two would let a failed position pass for a match.
static_assert(kNoMatch == koJXCorrelateImg::kNoMatch);

/// Whether one field masking drops the first row of a rectangle that starts on image row `first_row`.
int DropsFirstRow(unsigned masking, int first_row) {
  // The low bit gives the parity of negative rows as well. With masking 0x100, row 4 gives 1 and
  // row 5 gives 0; with 0x200 it is the reverse, and other values give 0.
  const bool odd = (first_row & 1) != 0;
  return (masking == 0x100 && !odd) || (masking == 0x200 && odd) ? 1 : 0;
}

// Rounds up, so that a partial last pixel is kept: 13 at level 2 is (13 + 3) >> 2 = 4, the same as
// halving step by step, 13 to 7 to 4. The 64-bit sum cannot overflow for an int size.
int Halved(int size, int level) { return int((int64_t{size} + (int64_t{1} << level) - 1) >> level); }

/// One level of the coarse-to-fine search: the search, the target and the mask halved `level` times, packed.
struct Level {
  // On level 0 these planes point to the caller's images and `pixels` is empty. On coarser levels
  // they point into `pixels`, which must not be resized afterwards.
  Plane search;
  Patch patch;
  std::vector<uint8_t> pixels;  // search, target and mask, one after the other
};

/// q(u) = a + b u + c u^2 through the values at u = 0, 1, 2 of the three Lagrange weights.
struct Quadratic {
  // For the values 1, 3, 1 this gives a = 1, b = 4 and c = -2, with the top at u = 1.
  double a, b, c;

  static Quadratic Through(double v0, double v1, double v2) {
    return {v0, -1.5 * v0 + 2 * v1 - 0.5 * v2, 0.5 * v0 - v1 + 0.5 * v2};
  }
  double operator()(double u) const { return a + b * u + c * u * u; }

  /// The largest value on 0 to `end`, and where.
  std::pair<double, double> Maximum(double end) const {
    // A peak exists only where the curve bends downwards, and counts only within the range.
    // Otherwise the larger end wins, and of two equal ends the far one.
    if (c < 0) {
      const double top = -b / (2 * c);
      if (top >= 0 && top <= end) return {(*this)(top), top};
    }
    const double first = (*this)(0), last = (*this)(end);
    return first > last ? std::pair{first, 0.0} : std::pair{last, end};
  }
};

/// The Lagrange weights of the values at 0, 1 and 2, at `t`.
std::array<double, 3> LagrangeWeights(double t) { return {(t - 1) * (t - 2) / 2, t * (2 - t), t * (t - 1) / 2}; }

}  // namespace

// Wraps the raw buffers and the caller's sums for a single position. The sum arrays need
// `channels` entries, and the target's and mask's rows must follow each other without gaps.
double koJXCorrelateImg::ComputeCoefficient(const uint8_t* search, int search_width, int search_height,
                                            int search_stride, int search_pitch, const uint8_t* target,
                                            int target_width, int target_height, int target_stride, int masking,
                                            const uint8_t* mask, int mask_stride, int channels, const double* weights,
                                            const double* target_sums, const double* target_squares,
                                            const double* search_sums, const double* search_squares, int x,
                                            int y) const {
  // The sums below have room for four channels.
  if (channels < 1 || channels > 4) return kNoMatch;
  const Plane in{search, search_width, search_height, search_stride, search_pitch};
  const Patch patch{.target = {target, target_width, target_height, target_stride, target_width * target_stride},
                    .masked = masking != 0,
                    .mask = {mask, target_width, target_height, mask_stride, target_width * mask_stride},
                    .channels = channels,
                    .weights = weights};
  ChannelSums sums[4];
  for (int c = 0; c < channels; ++c) {
    sums[c].t = target_sums[c];
    sums[c].tt = target_squares[c];
    // Sums over the full search window do not fit a masked one, so they are passed on just without
    // a mask.
    if (!masking) sums[c].s = search_sums[c], sums[c].ss = search_squares[c];
  }
  // The width is converted first so that the pixel count is multiplied in double and cannot
  // overflow an int.
  return CoefficientAt(in, patch, sums, double(target_width) * target_height, x, y);
}

// Fills a rectangle of positions, x1 and y1 included, row by row, so `coefficients` needs (x1 - x0
// + 1) * (y1 - y0 + 1) entries. A wrong channel count or an empty range leaves it untouched, and
// the caller gets no sign of that.
void koJXCorrelateImg::ComputeCorrelations(int x0, int y0, int x1, int y1, const uint8_t* search, int search_width,
                                           int search_height, int search_stride, int search_pitch,
                                           const uint8_t* target, int target_width, int target_height,
                                           int target_stride, int masking, const uint8_t* mask, int mask_stride,
                                           int channels, const double* weights, const uint8_t* flags,
                                           double* coefficients) const {
  if (channels < 1 || channels > 4 || x1 < x0 || y1 < y0) return;
  const Plane in{search, search_width, search_height, search_stride, search_pitch};
  const Patch patch{.target = {target, target_width, target_height, target_stride, target_width * target_stride},
                    .masked = masking != 0,
                    .mask = {mask, target_width, target_height, mask_stride, target_width * mask_stride},
                    .channels = channels,
                    .weights = weights,
                    .sse2 = m_bUseSSE2 != 0};
  CoefficientsOver(in, patch, x0, y0, x1, y1, flags, coefficients, ScoringThreads(*this));
}

// The result comes back through the references; the return value does not tell whether a match was
// found, so callers must compare best_coefficient with kNoMatch.
int koJXCorrelateImg::FindMaximumCoefficientOnPixelBoundary(int channels, const double* weights, const uint8_t* search,
                                                            const uint8_t* target, const uint8_t* mask, int x0, int y0,
                                                            int x1, int y1, int& best_x, int& best_y,
                                                            double& best_coefficient) {
  const double amount = m_dFastApproximation;
  int levels = 1;
  // Levels are added while a quarter of the target's shorter side can still be halved, up to six.
  // A side of 40 gives m = 10, 5, 2, 1 and so 4 levels, the coarsest target being 5 pixels there.
  // An amount of 0 keeps one level and tries every position.
  if (amount > 0) {
    int m = std::min(m_oTargetRect.width, m_oTargetRect.masked_height) >> 2;
    while (m > 1 && levels < 6) m >>= 1, ++levels;
  }
  // How far below the best a coarse position may fall and still be followed. An amount of 0.9
  // allows 0.2, and 1 follows just those equal to the best.
  const double tolerance = 2 * (1 - amount);

  // Level 0 is the working images; each further one halves the one before, packed to the correlated channels.
  std::vector<Level> pyramid(static_cast<size_t>(levels));
  const int search_width = m_oSearchRect.width, search_height = m_oSearchRect.masked_height;
  const int target_width = m_oTargetRect.width, target_height = m_oTargetRect.masked_height;
  pyramid[0].search = {search, search_width, search_height, m_nPixelSize, search_width * m_nPixelSize};
  pyramid[0].patch = {.target = {target, target_width, target_height, m_nPixelSize, target_width * m_nPixelSize},
                      .masked = m_bAlphaMasking != 0,
                      .mask = {mask, target_width, target_height, m_nPixelSize, target_width * m_nPixelSize},
                      .channels = channels,
                      .weights = weights,
                      .sse2 = m_bUseSSE2 != 0};
  for (int k = 1; k < levels; ++k) {
    const Level& finer = pyramid[size_t(k - 1)];
    Level& level = pyramid[size_t(k)];
    const int sw = Halved(search_width, k), sh = Halved(search_height, k);
    const int tw = Halved(target_width, k), th = Halved(target_height, k);
    const size_t search_bytes = size_t(sw) * sh * channels, target_bytes = size_t(tw) * th * channels;
    // The buffer gets its final size before pointers into it are taken. Room for the mask is set
    // aside even when there is none.
    level.pixels.assign(search_bytes + 2 * target_bytes, 0);
    uint8_t* packed = level.pixels.data();
    Reduce2x2<AverageHalfUp>(finer.search.pixels, finer.search.width, finer.search.height, finer.search.stride,
                             finer.search.pitch, channels, packed, channels, sw * channels);
    const Plane& fine_target = finer.patch.target;
    Reduce2x2<AverageHalfUp>(fine_target.pixels, fine_target.width, fine_target.height, fine_target.stride,
                             fine_target.pitch, channels, packed + search_bytes, channels, tw * channels);
    level.search = {packed, sw, sh, channels, sw * channels};
    // Copies the weights, channel count and flags along with the finer planes; the target, and the
    // mask if used, are then pointed at this level's pixels.
    level.patch = finer.patch;
    level.patch.target = {packed + search_bytes, tw, th, channels, tw * channels};
    if (level.patch.masked) {
      const Plane& fine_mask = finer.patch.mask;
      // The largest value is taken, not the average, so a single nonzero mask pixel survives on
      // the coarser levels. One byte a pixel is written, at the stride of the packed channels.
      Reduce2x2<Maximum>(fine_mask.pixels, fine_mask.width, fine_mask.height, fine_mask.stride, fine_mask.pitch, 1,
                         packed + search_bytes + target_bytes, channels, tw * channels);
      level.patch.mask = {packed + search_bytes + target_bytes, tw, th, channels, tw * channels};
    }
  }

  const kojx::RunSettings threads = ScoringThreads(*this);
  std::vector<uint8_t> flags;
  std::vector<uint8_t> finer_flags;
  std::vector<double> coefficients;
  best_x = best_y = -1;
  best_coefficient = kNoMatch;
  for (int k = levels - 1; k >= 0; --k) {
    const Level& level = pyramid[size_t(k)];
    // The range is shifted down to this level's pixels: 5 to 21 becomes 1 to 5 at level 2.
    const int lx0 = x0 >> k, lx1 = x1 >> k, ly0 = y0 >> k, ly1 = y1 >> k;
    const int range_width = lx1 - lx0 + 1;
    const size_t positions = size_t(range_width) * (ly1 - ly0 + 1);
    // The coarsest level tries its whole range; finer ones use the flags left by the level before.
    if (k == levels - 1) flags.assign(positions, 1);
    coefficients.assign(positions, kNoMatch);
    CoefficientsOver(level.search, level.patch, lx0, ly0, lx1, ly1, flags.data(), coefficients.data(), threads);

    double best = kNoMatch;
    int bx = -1, by = -1;
    for (int y = ly0; y <= ly1; ++y) {
      for (int x = lx0; x <= lx1; ++x) {
        const size_t index = size_t(y - ly0) * range_width + (x - lx0);
        // The strict comparison keeps the first of equal positions in row order, and a position
        // left at kNoMatch cannot win.
        if (flags[index] && coefficients[index] > best) best = coefficients[index], bx = x, by = y;
      }
    }
    // Back to level 0 pixels, with -1 kept apart because shifting it would give another negative
    // number.
    best_x = bx < 0 ? -1 : bx << k;
    best_y = by < 0 ? -1 : by << k;
    best_coefficient = best;

    if (k > 0) {
      // Every candidate near the best marks its 9 x 9 neighbourhood on the next finer level.
      const int fx0 = x0 >> (k - 1), fx1 = x1 >> (k - 1), fy0 = y0 >> (k - 1), fy1 = y1 >> (k - 1);
      const int fine_width = fx1 - fx0 + 1;
      finer_flags.assign(size_t(fine_width) * (fy1 - fy0 + 1), 0);
      for (int y = ly0; y <= ly1; ++y) {
        for (int x = lx0; x <= lx1; ++x) {
          const size_t index = size_t(y - ly0) * range_width + (x - lx0);
          // The negated test drops a NaN. If nothing was found on this level, best is kNoMatch
          // and, with a tolerance of 0 or more, the flagged positions without a coefficient are
          // carried on.
          if (!flags[index] || !(coefficients[index] >= best - tolerance)) continue;
          // Coarse column 3 marks fine columns 2 to 10, clipped to the range. The margin makes up
          // for the peak shifting when pixels are averaged.
          for (int fy = std::max(fy0, 2 * y - 4); fy <= std::min(fy1, 2 * y + 4); ++fy) {
            for (int fx = std::max(fx0, 2 * x - 4); fx <= std::min(fx1, 2 * x + 4); ++fx) {
              finer_flags[size_t(fy - fy0) * fine_width + (fx - fx0)] = 1;
            }
          }
        }
      }
      flags.swap(finer_flags);
    }
    // Checked after the level's scores are used, since an interrupt may have cut them short.
    // Clearing the coefficient makes the caller treat the result as no match.
    if (IsInterrupted()) {
      best_coefficient = kNoMatch;
      break;
    }
  }
  return oxelSuccess;
}

// The subpixel position: the highest point, within the 3 x 3 coefficients around the best position, of the
// biquadratic surface through them; a row or column beyond the search's edges is extended from those inside.
void koJXCorrelateImg::Refine(int channels, const double* weights, const uint8_t* search, const uint8_t* target,
                              const uint8_t* mask, int x0, int y0, int x1, int y1, int best_x, int best_y, double& x,
                              double& y, double& coefficient) const {
  // Set first, so that the early returns below leave the whole-pixel position and its coefficient
  // in force.
  x = best_x, y = best_y;
  // Up to three columns and rows, fewer at the edge of the range or on a locked axis, where x0
  // equals x1.
  const int xlo = std::max(x0, best_x - 1), xhi = std::min(x1, best_x + 1);
  const int ylo = std::max(y0, best_y - 1), yhi = std::min(y1, best_y + 1);
  const int nx = xhi - xlo + 1, ny = yhi - ylo + 1;
  const int sw = m_oSearchRect.width, tw = m_oTargetRect.width;
  double found[9];
  ComputeCorrelations(xlo, ylo, xhi, yhi, search, sw, m_oSearchRect.masked_height, m_nPixelSize, sw * m_nPixelSize,
                      target, tw, m_oTargetRect.masked_height, m_nPixelSize, m_bAlphaMasking, mask, m_nPixelSize,
                      channels, weights, nullptr, found);
  // A neighbour without a usable coefficient, or a NaN, would distort the surface, so the
  // whole-pixel result stands.
  for (int i = 0; i < nx * ny; ++i) {
    if (!(found[i] >= -1)) return;
  }
  // A full score cannot be improved.
  if (!(coefficient < 1.0)) return;

  // a[i][j]: column xlo + i, row ylo + j, completed to 3 x 3.
  double a[3][3];
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) a[i][j] = found[j * nx + i];
  }
  // One row is repeated and two are continued in a straight line, so 0.6 and 0.8 give 1.0. Rows
  // must be completed before columns, because the second loop reads all three rows.
  for (int i = 0; i < nx; ++i) {
    if (ny == 1) a[i][1] = a[i][2] = a[i][0];
    if (ny == 2) a[i][2] = 2 * a[i][1] - a[i][0];
  }
  for (int j = 0; j < 3; ++j) {
    if (nx == 1) a[1][j] = a[2][j] = a[0][j];
    if (nx == 2) a[2][j] = 2 * a[1][j] - a[0][j];
  }

  // Cuts the surface at a fixed column position u, leaving a quadratic in v whose top has a closed
  // form. `along_x` does the same with the axes exchanged.
  const auto along_y = [&](double u) {
    const auto w = LagrangeWeights(u);
    double b[3];
    for (int j = 0; j < 3; ++j) b[j] = a[0][j] * w[0] + a[1][j] * w[1] + a[2][j] * w[2];
    return Quadratic::Through(b[0], b[1], b[2]);
  };
  const auto along_x = [&](double v) {
    const auto w = LagrangeWeights(v);
    double b[3];
    for (int i = 0; i < 3; ++i) b[i] = a[i][0] * w[0] + a[i][1] * w[1] + a[i][2] * w[2];
    return Quadratic::Through(b[0], b[1], b[2]);
  };

  double best = a[0][0], bx = 0, by = 0;
  const int steps_x = nx == 1 ? 1 : 100;
  // Steps through u in hundredths of the window and solves v exactly. The limits nx - 1 and ny - 1
  // keep the result off the rows and columns that were made up above.
  for (int k = 0; k <= steps_x; ++k) {
    const double u = double(k) * (nx - 1) / steps_x;
    const auto [value, v] = along_y(u).Maximum(ny - 1);
    if (value > best) best = value, bx = u, by = v;
  }
  // A second pass solves u exactly and steps v finely around the first result: a span of 0.04 in
  // 100 steps is 0.0004 a step. It replaces the result only when it is higher.
  const double vlo = std::max(0.0, by - 0.02), vhi = std::min(double(ny - 1), by + 0.02);
  const int steps_y = ny == 1 ? 1 : 100;
  for (int k = 0; k <= steps_y; ++k) {
    const double v = vlo + double(k) * (vhi - vlo) / steps_y;
    const auto [value, u] = along_x(v).Maximum(nx - 1);
    if (value > best) best = value, bx = u, by = v;
  }
  // The window's first column and row are the origin, not the best position, which may itself be
  // the first one at an edge.
  x = xlo + bx;
  y = ylo + by;
  // The fitted surface can rise above its own samples and so beyond 1.
  coefficient = std::min(best, 1.0);
}

int koJXCorrelateImg::Correlate8() {
  void* target_pixels = nullptr;
  void* search_pixels = nullptr;
  m_pTargetWork->GetPixelArray(&target_pixels);
  m_pSearchWork->GetPixelArray(&search_pixels);

  double weights[4];
  GetChannelWeights(weights);
  int first = -1, last = -1;
  // The channels used must be adjacent bytes, so the span runs from the first to the last nonzero
  // weight. Weights 0, 1, 0, 1 give first = 1 and 3 channels, the middle one with weight 0.
  for (int c = 0; c < 4; ++c) {
    if (weights[c] == 0) continue;
    if (first < 0) first = c;
    last = c;
  }
  if (first < 0) return oxelFailure;
  const int channels = last - first + 1;

  const Rect& target = m_oTargetRect;
  const Rect& area = m_oSearchRect;
  // Positions are relative to the search area. An area 100 wide and a target 20 wide give 0 to 80;
  // a lock narrows this to one position.
  const int x0 = m_bLockX ? target.x - area.x : 0;
  const int x1 = m_bLockX ? x0 : area.width - target.width;
  const int y0 = m_bLockY ? target.y - area.y : 0;
  const int y1 = m_bLockY ? y0 : area.masked_height - target.masked_height;
  const bool transform = RunsTransformSearch();

  // A search refused for its work reports nothing, as a call refused before it does.
  const double reported[] = {m_dBestMatchX, m_dBestMatchY, m_dBestAngle,  m_dBestScaleX,     m_dBestScaleY,
                             m_dBestSkew,   m_dBestGain,   m_dBestOffset, m_dBestCoefficient};
  // The middle of the ranges, with a coefficient of -1, is what stays in the results if a later
  // step fails, except when the transform search returns 0.
  m_dBestMatchX = area.x + (area.width - target.width) * 0.5 + m_dReferenceX;
  m_dBestMatchY = area.y + (area.masked_height - target.masked_height) * 0.5 + m_dReferenceY;
  m_dBestAngle = transform ? (m_dAngleRange[0] + m_dAngleRange[1]) * 0.5 : 0;
  m_dBestScaleX = transform ? (m_dScaleXRange[0] + m_dScaleXRange[1]) * 0.5 : 1;
  m_dBestScaleY = transform ? (m_dScaleYRange[0] + m_dScaleYRange[1]) * 0.5 : 1;
  m_dBestSkew = transform ? (m_dSkewRange[0] + m_dSkewRange[1]) * 0.5 : 0;
  m_dBestGain = transform ? (m_dGainRange[0] + m_dGainRange[1]) * 0.5 : 1;
  m_dBestOffset = transform ? (m_dOffsetRange[0] + m_dOffsetRange[1]) * 0.5 : 0;
  m_dBestCoefficient = -1.0;

  if (x1 < x0 || y1 < y0) return oxelFailure;
  // A locked position must keep the target inside the search working image.
  if (x0 < 0 || x1 > area.width - target.width || y0 < 0 || y1 > area.masked_height - target.masked_height) {
    return Fail(oxelErrLockOutsideSearchArea);
  }
  int tp = 0, sp = 0;
  if (m_nTargetFieldMasking) {
    tp = DropsFirstRow(m_nTargetFieldMasking, target.y - m_nTargetOriginY);
    sp = DropsFirstRow(m_nSearchFieldMasking, area.y - m_nSearchOriginY);
  }
  // The search pointer moves to the first used channel here, but the target's does not yet,
  // because the alpha offset counts from the pixel's first byte.
  const auto* search = static_cast<const uint8_t*>(search_pixels) + first;
  const auto* patch = static_cast<const uint8_t*>(target_pixels);
  const uint8_t* mask = patch + m_nAlphaOffset;
  double x = 0, y = 0;
  double coefficient = kNoMatch;
  if (transform) {
    oxelMatrix matrix(3, 3);
    matrix.SetToIdentity();
    matrix(1, 1) = m_dAspectRatio;
    double reference_y = m_dReferenceY;
    // With one field kept, neighbouring rows are two image rows apart, so the aspect doubles and
    // the reference row is halved. Row 7 becomes 3 when the first row was dropped, and 3.5
    // otherwise.
    if (m_nTargetFieldMasking) {
      matrix(1, 1) *= 2;
      reference_y = tp ? reference_y * 0.5 - 0.5 : reference_y * 0.5;
    }
    // The order must follow SearchParams: angle, scales, skew, x, y, gain, offset. `found` is read
    // back by the same indices.
    const double low[8] = {m_dAngleRange[0], m_dScaleXRange[0], m_dScaleYRange[0], m_dSkewRange[0],
                           double(x0),       double(y0),        m_dGainRange[0],   m_dOffsetRange[0]};
    // More than a full turn would repeat angles already covered.
    const double high[8] = {std::min(m_dAngleRange[1], m_dAngleRange[0] + 360),
                            m_dScaleXRange[1],
                            m_dScaleYRange[1],
                            m_dSkewRange[1],
                            double(x1),
                            double(y1),
                            m_dGainRange[1],
                            m_dOffsetRange[1]};
    double found[8];
    const int result = FindMaximumCoefficientWithRotation(first, channels, weights + first, search, patch + first,
                                                          m_dSubpixelPrecision, low, high, matrix, m_dReferenceX,
                                                          reference_y, found, coefficient);
    // Must come before the general failure test, which would otherwise take this case and leave
    // the mid-range values in place.
    if (result == 0) {
      m_dBestMatchX = reported[0], m_dBestMatchY = reported[1], m_dBestAngle = reported[2];
      m_dBestScaleX = reported[3], m_dBestScaleY = reported[4], m_dBestSkew = reported[5];
      m_dBestGain = reported[6], m_dBestOffset = reported[7], m_dBestCoefficient = reported[8];
      return Fail(oxelErrInvalidSearchRange);
    }
    if (result != oxelSuccess) {
      SetLastError(oxelError(oxelErrSearchAreaTooSmall));
      return result;
    }
    m_dBestAngle = found[0], m_dBestScaleX = found[1], m_dBestScaleY = found[2], m_dBestSkew = found[3];
    m_dBestGain = found[6], m_dBestOffset = found[7];
    x = found[4], y = found[5];
  } else {
    int best_x = 0, best_y = 0;
    FindMaximumCoefficientOnPixelBoundary(channels, weights + first, search, patch + first, mask, x0, y0, x1, y1,
                                          best_x, best_y, coefficient);
    // Refine needs a real position to start from, and best_x and best_y are -1 when nothing was
    // found.
    if (coefficient == kNoMatch) return Fail(oxelErrNoMatchFound);
    x = best_x, y = best_y;
    Refine(channels, weights + first, search, patch + first, mask, x0, y0, x1, y1, best_x, best_y, x, y, coefficient);
  }
  if (coefficient == kNoMatch) return Fail(oxelErrNoMatchFound);
  // Field rows back to image rows: search field row y is area row 2y + sp, and the target's first
  // field row is its row tp. With y = 5, sp = 1 and tp = 0 the target starts at row 11.
  if (m_nTargetFieldMasking) y = 2 * y + sp - tp;

  m_dBestCoefficient = coefficient;
  // What is reported is the place of the target's reference point in image coordinates, not the
  // target's corner.
  m_dBestMatchX = x + area.x + m_dReferenceX;
  m_dBestMatchY = y + area.y + m_dReferenceY;
  return oxelSuccess;
}
