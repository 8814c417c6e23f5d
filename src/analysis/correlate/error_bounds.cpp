/*
 * Bounds how well a target can match an image over a whole box of search parameters, without
 * trying its points one by one. ComputeErrorLimits prepares a BoxBounds from the two corner points
 * and lets bands of target rows run AddRows on it; a band fills its own ErrorSums, which is merged
 * under a mutex. For a target pixel, AddRows works out a box of image positions, asks the min/max
 * pyramid for the extreme values there, and turns their distance from the target's value into
 * lower and upper terms. Bounds applies the channel weights last, once no band has reported a
 * pixel outside the image.
 */
#include "error_bounds.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <numbers>

#include "jx/base/rounding.h"
#include "target_mapping.h"

namespace kojx::correlate {
namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180;

// The test subtracts from the maximum instead of adding first, because a wrapped sum would come
// out small and pass for a good match.
uint64_t AddSaturated(uint64_t sum, uint64_t term) {
  return sum > std::numeric_limits<uint64_t>::max() - term ? std::numeric_limits<uint64_t>::max() : sum + term;
}

/// |a - b| in unsigned arithmetic: the levels of a far gain or offset saturate at either end of int64_t, and their
/// difference need not fit one.
uint64_t Distance(int64_t a, int64_t b) { return a < b ? uint64_t(b) - uint64_t(a) : uint64_t(a) - uint64_t(b); }

/// d squared, saturated.
uint64_t Square(uint64_t d) { return d > 0xFFFFFFFFu ? std::numeric_limits<uint64_t>::max() : d * d; }

/// The rotated, scaled and skewed offsets that a target pixel can take over the region, as a box.
struct Footprint {
  // Relative to the centre (cx, cy), u along x and v along y. Until the aspect is divided out
  // again, v is in column widths, so that the rotation works on square units.
  double u_low, u_high, v_low, v_high;
};

// Numbers the quadrants in the order a growing angle meets them: 0 to 1 crosses the positive v
// axis, 1 to 2 the negative u axis, 2 to 3 the negative v axis and 3 to 0 the positive u axis.
// AddRows relies on this order to choose which side to widen. A zero counts as positive.
int Quadrant(double u, double v) {
  if (u >= 0) return v >= 0 ? 0 : 3;
  return v >= 0 ? 1 : 2;
}

/// The sums of the bounds over some rows of the target, each saturating at the top of uint64_t: so the rows may be
/// added in any parts and order, and give the same sums.
struct ErrorSums {
  uint64_t lower[4] = {};
  uint64_t upper[4] = {};
  bool outside = false;  ///< Some pixel's footprint lies wholly outside the image.
  int64_t offers = 0;    ///< The values that the range queries looked at.

  void Add(const ErrorSums& other) {
    offers += other.offers;
    for (int c = 0; c < 4; ++c) {
      lower[c] = AddSaturated(lower[c], other.lower[c]);
      upper[c] = AddSaturated(upper[c], other.upper[c]);
    }
    outside = outside || other.outside;
  }
};

/// A box of parameter points, made ready to bound the error of any rows of the target under it.
class BoxBounds {
 public:
  // Keeps references to the pyramid and the target, so both must outlive the object. From the
  // matrix it takes element (1, 1) alone, the factor between row and column distances.
  BoxBounds(const SearchParams& low_point, const SearchParams& high_point, double cx, double cy,
            const oxelMatrix& matrix, const koJXImageMinMax& pyramid, const TransformTarget& target, unsigned threshold)
      : pyramid_(pyramid), target_(target), cx_(cx), cy_(cy), aspect_(matrix(1, 1)), threshold_(threshold) {
    double centre[SearchParams::kCount];
    for (int k = 0; k < SearchParams::kCount; ++k) low_[k] = low_point[k], high_[k] = high_point[k];
    const double low_angle = low_[SearchParams::kAngle] * kRadiansPerDegree;
    const double high_angle = high_[SearchParams::kAngle] * kRadiansPerDegree;
    // From here on the offsets are in 8-bit levels, so 0.1 has become 25.5 and can be added
    // directly to a pixel value times the gain.
    low_[SearchParams::kOffset] *= 255, high_[SearchParams::kOffset] *= 255;
    for (int k = 0; k < SearchParams::kCount; ++k) centre[k] = (low_[k] + high_[k]) * 0.5;
    sin_low_ = std::sin(low_angle), cos_low_ = std::cos(low_angle);
    sin_high_ = std::sin(high_angle), cos_high_ = std::cos(high_angle);
    middle_ = TargetMapping::Radians((low_angle + high_angle) * 0.5, centre[SearchParams::kScaleX],
                                     centre[SearchParams::kScaleY], centre[SearchParams::kSkew],
                                     centre[SearchParams::kX], centre[SearchParams::kY], cx, cy, aspect_);
    full_turn_ = high_[SearchParams::kAngle] - low_[SearchParams::kAngle];
    // The comparison is exact: a box that is neutral in gain and offset at both ends compares raw
    // pixel values and skips the rounding of adjusted levels.
    adjusted_ = !(low_[SearchParams::kGain] == 1 && high_[SearchParams::kGain] == 1 &&
                  low_[SearchParams::kOffset] == 0 && high_[SearchParams::kOffset] == 0);

    // Valid when the middle point keeps every corner strictly inside.
    const int width = pyramid.Width(), height = pyramid.Height();
    // AddRows samples the image at the middle point without a further range check, and a sample
    // also reads the next column and row. With x < width - 1 the cell's right column is at most
    // width - 1. The negated test also turns a NaN into an invalid box.
    for (const int row : {0, target.height - 1}) {
      for (const int column : {0, target.width - 1}) {
        double x, y;
        middle_.Map(column, row, x, y);
        if (!(x > 0 && x < width - 1 && y > 0 && y < height - 1)) valid_ = false;
      }
    }
  }

  bool Valid() const { return valid_; }

  /// Adds the rows `begin` to `end` - 1 of the target to `sums`, and stops at a pixel whose footprint lies outside.
  void AddRows(int begin, int end, ErrorSums& sums) const;

  /// The weighted bounds of the sums of every row.
  void Bounds(const ErrorSums& sums, float* lower, float* upper) const {
    // The 64-bit sums are converted to float before weighting, so large bounds carry float
    // rounding.
    float lower_bound = 0, upper_bound = 0;
    for (int c = 0; c < target_.channels; ++c) {
      lower_bound += float(target_.weights[c]) * float(sums.lower[c]);
      upper_bound += float(target_.weights[c]) * float(sums.upper[c]);
    }
    *lower = lower_bound;
    *upper = upper_bound;
  }

 private:
  // For a value of 0 or more, this is the least level that the box's gains and offsets can give
  // it, as AtHigh is the greatest. With gains 0.9 to 1.1 and no offset, 100 gives 90 here and 110
  // there.
  int64_t AtLow(double value) const {
    return adjusted_ ? RoundSaturate<int64_t>(value * low_[SearchParams::kGain] + low_[SearchParams::kOffset])
                     : TruncSaturate<int64_t>(value);
  }
  int64_t AtHigh(double value) const {
    return adjusted_ ? RoundSaturate<int64_t>(value * high_[SearchParams::kGain] + high_[SearchParams::kOffset])
                     : TruncSaturate<int64_t>(value);
  }
  // Comparing before multiplying keeps a huge distance from overflowing. With a threshold of 20, a
  // distance of 7 gives 49 and one of 300 gives 400.
  uint64_t Capped(uint64_t d) const { return d < threshold_ ? d * d : uint64_t{threshold_} * threshold_; }

  const koJXImageMinMax& pyramid_;
  const TransformTarget& target_;
  double cx_, cy_, aspect_;
  unsigned threshold_;
  // Angles stay in degrees here, while their sines and cosines are kept apart; offsets are in
  // levels, not fractions.
  double low_[SearchParams::kCount], high_[SearchParams::kCount];
  double sin_low_, cos_low_, sin_high_, cos_high_;
  TargetMapping middle_;
  double full_turn_;
  bool adjusted_;
  bool valid_ = true;
};

// The bounds are gathered pixel by pixel, and the object itself is not changed, so several bands
// can run this at once as long as each has its own `sums`.
void BoxBounds::AddRows(int begin, int end, ErrorSums& sums) const {
  const double* low = low_;
  const double* high = high_;
  const double cx = cx_, cy = cy_, aspect = aspect_;
  const int tw = target_.width, channels = target_.channels;
  uint64_t* lower_sums = sums.lower;
  uint64_t* upper_sums = sums.upper;
  for (int row = begin; row < end; ++row) {
    for (int column = 0; column < tw; ++column) {
      const uint8_t* t = target_.pixels + (std::ptrdiff_t{row} * tw + column) * target_.stride;

      // The footprint box.
      const double dx = column - cx, dy = (row - cy) * aspect;
      const double squared = dx * dx + dy * dy;
      const double radius = squared == 0 ? 0 : std::sqrt(squared);
      // The pixel's offset turned to both ends of the angle range. Between them it moves on a
      // circle of `radius`, so its extremes lie at these ends or where the arc crosses an axis.
      const double u_l = cos_low_ * dx - sin_low_ * dy, v_l = sin_low_ * dx + cos_low_ * dy;
      const double u_h = cos_high_ * dx - sin_high_ * dy, v_h = sin_high_ * dx + cos_high_ * dy;
      Footprint box{std::min(u_l, u_h), std::max(u_l, u_h), std::min(v_l, v_h), std::max(v_l, v_h)};
      const int q_low = Quadrant(u_l, v_l), q_high = Quadrant(u_h, v_h);
      // Two ends in one quadrant mean a sweep below 90 or above 270 degrees. A negative cross
      // product tells the second case, in which the arc touches all four axes and needs the full
      // square.
      if (full_turn_ >= 360 || (q_low == q_high && u_l * v_h - v_l * u_h < 0)) {
        box = {-radius, radius, -radius, radius};
      } else if (q_low != q_high) {
        // The number of axes crossed on the way from the low to the high quadrant. From 3 to 1 it
        // is 2: k = 3 sets u_high and k = 0 sets v_high to the radius, and the other two sides
        // keep the values of the ends.
        const int span = ((q_high - q_low) % 4 + 4) % 4;
        for (int k = 0; k < 4; ++k) {
          if (((k - q_low) % 4 + 4) % 4 >= span) continue;
          if (k == 0) box.v_high = radius;
          if (k == 1) box.u_low = -radius;
          if (k == 2) box.v_low = -radius;
          if (k == 3) box.u_high = radius;
        }
      }
      // Each edge takes the scale that pushes it outwards. With scales 0.9 to 1.1, a low edge of
      // -10 becomes -11, but a low edge of 10 becomes 9.
      box.u_low *= box.u_low < 0 ? high[SearchParams::kScaleX] : low[SearchParams::kScaleX];
      box.u_high *= box.u_high < 0 ? low[SearchParams::kScaleX] : high[SearchParams::kScaleX];
      box.v_low *= box.v_low < 0 ? high[SearchParams::kScaleY] : low[SearchParams::kScaleY];
      box.v_high *= box.v_high < 0 ? low[SearchParams::kScaleY] : high[SearchParams::kScaleY];
      // A product of two ranges has its extremes at their corners, so four products are enough
      // whatever the signs of skew and v. They use v before the aspect is divided out.
      const double skews[4] = {low[SearchParams::kSkew] * box.v_low, high[SearchParams::kSkew] * box.v_low,
                               low[SearchParams::kSkew] * box.v_high, high[SearchParams::kSkew] * box.v_high};
      const double skew_low = *std::min_element(skews, skews + 4), skew_high = *std::max_element(skews, skews + 4);
      const double x0 = box.u_low + low[SearchParams::kX] + cx + skew_low;
      const double x1 = box.u_high + high[SearchParams::kX] + cx + skew_high;
      const double y0 = box.v_low / aspect + low[SearchParams::kY] + cy;
      const double y1 = box.v_high / aspect + high[SearchParams::kY] + cy;

      RangeQuery query;
      // The upper bound is the error at a single point of the box, the middle position with the
      // high gain and offset, which the box's least error cannot exceed.
      if (valid_) {
        double x, y;
        middle_.Map(column, row, x, y);
        for (int c = 0; c < channels; ++c) {
          const int s = pyramid_.Base(c).Sample(x, y);
          const int64_t level = adjusted_ ? AtHigh(s) : s;
          // One query a channel is enough where gains are not negative: a target value below the
          // sampled level cannot lie above the whole range, so just the minimum can give a lower
          // bound, and the other way round.
          query.search_minimum[c] = t[c] < level;
          query.reference[c] = adjusted_ ? (query.search_minimum[c] ? 0 : 255) : t[c];
          upper_sums[c] = AddSaturated(upper_sums[c], Capped(Distance(t[c], level)));
        }
        const int inside = GetImageRange(pyramid_, x0, x1, y0, y1, query);
        sums.offers += query.offers;
        // The sums stay incomplete here, which does no harm because the flag makes
        // ComputeErrorLimits return 0 without using them.
        if (!inside) {
          sums.outside = true;
          return;
        }
        for (int c = 0; c < channels; ++c) {
          if (query.search_minimum[c]) {
            const int64_t bound = AtLow(query.minimum[c]);
            if (t[c] < bound) lower_sums[c] = AddSaturated(lower_sums[c], Capped(Distance(bound, t[c])));
          } else {
            const int64_t bound = AtHigh(query.maximum[c]);
            if (t[c] > bound) lower_sums[c] = AddSaturated(lower_sums[c], Capped(Distance(t[c], bound)));
          }
        }
      } else {
        // Without a usable middle sample both ends of the range are needed, the upper bound being
        // the distance to the farther one. These squares are not capped.
        RangeQuery highest;
        for (int c = 0; c < channels; ++c) {
          query.search_minimum[c] = 1, query.reference[c] = 0;
          highest.search_minimum[c] = 0, highest.reference[c] = 255;
        }
        const bool inside =
            GetImageRange(pyramid_, x0, x1, y0, y1, query) && GetImageRange(pyramid_, x0, x1, y0, y1, highest);
        sums.offers += query.offers + highest.offers;
        if (!inside) {
          sums.outside = true;
          return;
        }
        for (int c = 0; c < channels; ++c) {
          const int64_t least = AtLow(query.minimum[c]), most = AtHigh(highest.maximum[c]);
          // With levels 90 to 110, a target value of 80 adds 100 to the lower and 900 to the upper
          // sum; a value of 95 adds nothing to the lower and 225 to the upper.
          if (t[c] < least) {
            lower_sums[c] = AddSaturated(lower_sums[c], Square(Distance(least, t[c])));
            upper_sums[c] = AddSaturated(upper_sums[c], Square(Distance(most, t[c])));
          } else if (t[c] > most) {
            lower_sums[c] = AddSaturated(lower_sums[c], Square(Distance(t[c], most)));
            upper_sums[c] = AddSaturated(upper_sums[c], Square(Distance(t[c], least)));
          } else {
            upper_sums[c] = AddSaturated(upper_sums[c], Square(std::max(Distance(most, t[c]), Distance(t[c], least))));
          }
        }
      }
    }
  }
}

}  // namespace

int ComputeErrorLimits(const SearchParams& low, const SearchParams& high, double cx, double cy,
                       const oxelMatrix& matrix, const koJXImageMinMax& pyramid, const TransformTarget& target,
                       unsigned threshold, int* valid, float* lower, float* upper, const RunSettings& threads,
                       int64_t* offers) {
  // An empty target has no error and no corners to test; `offers` is left as it was.
  if (target.height <= 0) {
    *valid = 1;
    *lower = *upper = 0;
    return 1;
  }
  const BoxBounds box(low, high, cx, cy, matrix, pyramid, target, threshold);
  *valid = box.Valid() ? 1 : 0;
  ErrorSums sums;
  std::mutex adding;
  // The area is one column wide, so a band is simply a range of rows. Summing into a local part
  // keeps the lock down to the short merge.
  const RunStatus status = WalkBands(threads, {0, 0, 1, target.height}, [&](const koJXBbox2l& band) {
    ErrorSums part;
    box.AddRows(band.offset.y, band.offset.y + band.size.y, part);
    const std::scoped_lock lock(adding);
    sums.Add(part);
  });
  // On this path `valid` is already set, but `lower`, `upper` and `offers` are not written.
  if (status.error || sums.outside) return 0;
  if (offers) *offers = sums.offers;
  box.Bounds(sums, lower, upper);
  return 1;
}

int ComputeErrorLimits(const SearchParams& low, const SearchParams& high, double cx, double cy,
                       const oxelMatrix& matrix, const koJXImageMinMax& pyramid, const TransformTarget& target,
                       unsigned threshold, int* valid, float* lower, float* upper) {
  return ComputeErrorLimits(low, high, cx, cy, matrix, pyramid, target, threshold, valid, lower, upper,
                            {.concurrency = 1});
}

}  // namespace kojx::correlate
