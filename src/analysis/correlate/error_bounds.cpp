#include "error_bounds.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "jx/base/rounding.h"
#include "target_mapping.h"

namespace kojx::correlate {
namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180;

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
  double u_low, u_high, v_low, v_high;
};

int Quadrant(double u, double v) {
  if (u >= 0) return v >= 0 ? 0 : 3;
  return v >= 0 ? 1 : 2;
}

}  // namespace

int ComputeErrorLimits(const SearchParams& low_point, const SearchParams& high_point, double cx, double cy,
                       const oxelMatrix& matrix, const koJXImageMinMax& pyramid, const TransformTarget& target,
                       unsigned threshold, int* valid, float* lower, float* upper) {
  const double aspect = matrix(1, 1);
  double low[SearchParams::kCount], high[SearchParams::kCount], centre[SearchParams::kCount];
  for (int k = 0; k < SearchParams::kCount; ++k) low[k] = low_point[k], high[k] = high_point[k];
  const double low_angle = low[SearchParams::kAngle] * kRadiansPerDegree;
  const double high_angle = high[SearchParams::kAngle] * kRadiansPerDegree;
  low[SearchParams::kOffset] *= 255, high[SearchParams::kOffset] *= 255;
  for (int k = 0; k < SearchParams::kCount; ++k) centre[k] = (low[k] + high[k]) * 0.5;
  const double sin_low = std::sin(low_angle), cos_low = std::cos(low_angle);
  const double sin_high = std::sin(high_angle), cos_high = std::cos(high_angle);
  const TargetMapping middle = TargetMapping::Radians(
      (low_angle + high_angle) * 0.5, centre[SearchParams::kScaleX], centre[SearchParams::kScaleY],
      centre[SearchParams::kSkew], centre[SearchParams::kX], centre[SearchParams::kY], cx, cy, aspect);

  const int width = pyramid.Width(), height = pyramid.Height();
  const int tw = target.width, th = target.height, channels = target.channels;
  if (th <= 0) {
    *valid = 1;
    *lower = *upper = 0;
    return 1;
  }
  // Valid when the middle point keeps every corner strictly inside.
  *valid = 1;
  for (const int row : {0, th - 1}) {
    for (const int column : {0, tw - 1}) {
      double x, y;
      middle.Map(column, row, x, y);
      if (!(x > 0 && x < width - 1 && y > 0 && y < height - 1)) *valid = 0;
    }
  }

  const bool adjusted = !(low[SearchParams::kGain] == 1 && high[SearchParams::kGain] == 1 &&
                          low[SearchParams::kOffset] == 0 && high[SearchParams::kOffset] == 0);
  const auto at_low = [&](double value) {
    return adjusted ? RoundSaturate<int64_t>(value * low[SearchParams::kGain] + low[SearchParams::kOffset])
                    : TruncSaturate<int64_t>(value);
  };
  const auto at_high = [&](double value) {
    return adjusted ? RoundSaturate<int64_t>(value * high[SearchParams::kGain] + high[SearchParams::kOffset])
                    : TruncSaturate<int64_t>(value);
  };
  const uint64_t cap = uint64_t{threshold} * threshold;
  const auto capped = [&](uint64_t d) { return d < threshold ? d * d : cap; };

  uint64_t lower_sums[4] = {}, upper_sums[4] = {};
  const double full_turn = high[SearchParams::kAngle] - low[SearchParams::kAngle];
  for (int row = 0; row < th; ++row) {
    for (int column = 0; column < tw; ++column) {
      const uint8_t* t = target.pixels + (std::ptrdiff_t{row} * tw + column) * target.stride;

      // The footprint box.
      const double dx = column - cx, dy = (row - cy) * aspect;
      const double squared = dx * dx + dy * dy;
      const double radius = squared == 0 ? 0 : std::sqrt(squared);
      const double u_l = cos_low * dx - sin_low * dy, v_l = sin_low * dx + cos_low * dy;
      const double u_h = cos_high * dx - sin_high * dy, v_h = sin_high * dx + cos_high * dy;
      Footprint box{std::min(u_l, u_h), std::max(u_l, u_h), std::min(v_l, v_h), std::max(v_l, v_h)};
      const int q_low = Quadrant(u_l, v_l), q_high = Quadrant(u_h, v_h);
      if (full_turn >= 360 || (q_low == q_high && u_l * v_h - v_l * u_h < 0)) {
        box = {-radius, radius, -radius, radius};
      } else if (q_low != q_high) {
        const int span = ((q_high - q_low) % 4 + 4) % 4;
        for (int k = 0; k < 4; ++k) {
          if (((k - q_low) % 4 + 4) % 4 >= span) continue;
          if (k == 0) box.v_high = radius;
          if (k == 1) box.u_low = -radius;
          if (k == 2) box.v_low = -radius;
          if (k == 3) box.u_high = radius;
        }
      }
      box.u_low *= box.u_low < 0 ? high[SearchParams::kScaleX] : low[SearchParams::kScaleX];
      box.u_high *= box.u_high < 0 ? low[SearchParams::kScaleX] : high[SearchParams::kScaleX];
      box.v_low *= box.v_low < 0 ? high[SearchParams::kScaleY] : low[SearchParams::kScaleY];
      box.v_high *= box.v_high < 0 ? low[SearchParams::kScaleY] : high[SearchParams::kScaleY];
      const double skews[4] = {low[SearchParams::kSkew] * box.v_low, high[SearchParams::kSkew] * box.v_low,
                               low[SearchParams::kSkew] * box.v_high, high[SearchParams::kSkew] * box.v_high};
      const double skew_low = *std::min_element(skews, skews + 4), skew_high = *std::max_element(skews, skews + 4);
      const double x0 = box.u_low + low[SearchParams::kX] + cx + skew_low;
      const double x1 = box.u_high + high[SearchParams::kX] + cx + skew_high;
      const double y0 = box.v_low / aspect + low[SearchParams::kY] + cy;
      const double y1 = box.v_high / aspect + high[SearchParams::kY] + cy;

      RangeQuery query;
      if (*valid) {
        double x, y;
        middle.Map(column, row, x, y);
        for (int c = 0; c < channels; ++c) {
          const int s = pyramid.Base(c).Sample(x, y);
          const int64_t level = adjusted ? at_high(s) : s;
          query.search_minimum[c] = t[c] < level;
          query.reference[c] = adjusted ? (query.search_minimum[c] ? 0 : 255) : t[c];
          upper_sums[c] = AddSaturated(upper_sums[c], capped(Distance(t[c], level)));
        }
        if (!GetImageRange(pyramid, x0, x1, y0, y1, query)) return 0;
        for (int c = 0; c < channels; ++c) {
          if (query.search_minimum[c]) {
            const int64_t bound = at_low(query.minimum[c]);
            if (t[c] < bound) lower_sums[c] = AddSaturated(lower_sums[c], capped(Distance(bound, t[c])));
          } else {
            const int64_t bound = at_high(query.maximum[c]);
            if (t[c] > bound) lower_sums[c] = AddSaturated(lower_sums[c], capped(Distance(t[c], bound)));
          }
        }
      } else {
        RangeQuery highest;
        for (int c = 0; c < channels; ++c) {
          query.search_minimum[c] = 1, query.reference[c] = 0;
          highest.search_minimum[c] = 0, highest.reference[c] = 255;
        }
        if (!GetImageRange(pyramid, x0, x1, y0, y1, query)) return 0;
        if (!GetImageRange(pyramid, x0, x1, y0, y1, highest)) return 0;
        for (int c = 0; c < channels; ++c) {
          const int64_t least = at_low(query.minimum[c]), most = at_high(highest.maximum[c]);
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
  float lower_bound = 0, upper_bound = 0;
  for (int c = 0; c < channels; ++c) {
    lower_bound += float(target.weights[c]) * float(lower_sums[c]);
    upper_bound += float(target.weights[c]) * float(upper_sums[c]);
  }
  *lower = lower_bound;
  *upper = upper_bound;
  return 1;
}

}  // namespace kojx::correlate
