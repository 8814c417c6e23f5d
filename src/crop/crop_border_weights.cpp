/*
 * Turns the crop, border, softness and fall-off settings of an image into weights for positions
 * along one axis. Construction fixes the first and last positions inside the crop and decides
 * whether a fractional edge cuts them, and the queries measure depth from those two. Where both
 * ends reach a position, the low end decides its border and its fade.
 */
#include "crop/crop_border_weights.h"

#include <algorithm>
#include <array>

#include "jx/base/rounding.h"

namespace kojx::crop {
namespace {

constexpr double SmoothStep(double t) { return t * t * (3 - 2 * t); }

/// The height of step number `step` on a slope of `steps` steps between 0 and 1, neither of which is a step.
constexpr double Slope(int64_t step, int64_t steps) { return double(step) / double(steps + 1); }

/// A negative crop arrives wrapped.
constexpr int Signed(unsigned whole_crop) { return Wrap<int>(whole_crop); }

template <class Value>
constexpr Value ValueAt(Side side, const Sides<Value>& sides) {
  return std::array{sides.left, sides.right, sides.top, sides.bottom}[size_t(side)];
}

}  // namespace

AxisProfile::End::End(const koJXCropBorderImgAttributes& attributes, Side side)
    : whole_crop(Signed(ValueAt(side, attributes.whole_crop))),
      crop(ValueAt(side, attributes.crop)),
      border(ValueAt(side, attributes.border)),
      softness(ValueAt(side, attributes.softness)),
      falloff(ValueAt(side, attributes.falloff)) {}

AxisProfile AxisProfile::OfColumns(const koJXCropBorderImgAttributes& attributes, int width, Span wanted) {
  return {width, End(attributes, Side::kLeft), End(attributes, Side::kRight), wanted};
}

AxisProfile AxisProfile::OfRows(const koJXCropBorderImgAttributes& attributes, int height, Span wanted) {
  AxisProfile rows(height, End(attributes, Side::kTop), End(attributes, Side::kBottom), wanted);
  // Rows outside the crop report the overall opacity too, while columns report 0 there.
  rows.opacity_ = rows.opacity_outside_ = attributes.opacity;
  return rows;
}

AxisProfile::AxisProfile(int size, End low, End high, Span wanted)
    : size_(size), low_(low), high_(high), first_(low.whole_crop), last_(size - high.whole_crop - 1) {
  low_.cuts_pixel = !IsNearZero(low.Fraction()) && wanted.begin <= first_;
  high_.cuts_pixel = !IsNearZero(high.Fraction()) && wanted.end > last_;
}

// The border is solid until `softness` positions from its inner edge. With first_ 10, border 4 and
// softness 2, positions 10 and 11 give 1, 12 gives SmoothStep(2/3) = 0.74, 13 gives 0.26 and 14
// gives 0.
double AxisProfile::Border(int position) const {
  if (!IsInside(position)) return 0;
  const auto at_depth = [](int64_t depth, const End& end) {
    return depth > end.softness ? 1 : SmoothStep(Slope(depth, end.softness));
  };
  if (const int64_t depth = first_ + low_.border - position; depth > 0) return at_depth(depth, low_);
  if (const int64_t depth = position - (last_ - high_.border); depth > 0) return at_depth(depth, high_);
  return 0;
}

double AxisProfile::Opacity(int position) const {
  if (!IsInside(position)) return opacity_outside_;
  const double opacity = (1 - SmoothStep(Fade(position))) * opacity_;
  // If one pixel is both first and last, this answer serves both ends, because Coverage also takes
  // off the opposite crop.
  if (position == first_ && low_.cuts_pixel) return opacity * Coverage(low_, high_);
  if (position == last_ && high_.cuts_pixel) return opacity * Coverage(high_, low_);
  return opacity;
}

// Softness needs no place in the reach, as it only shapes the border's own depth. Clamping to
// `span` before the casts keeps both results within int.
Span AxisProfile::Interior(Span span) const {
  const auto reach = [](const End& end) { return std::max({end.border, end.falloff, int64_t{end.cuts_pixel}}); };
  const int64_t begin = std::max<int64_t>(span.begin, first_ + reach(low_));
  const int64_t end = std::min<int64_t>(span.end, last_ - reach(high_) + 1);
  return begin < end ? Span{int(begin), int(end)} : Span{};
}

// Dividing by falloff + 1 keeps the fade below 1: a fall-off of 3 gives 3/4, 2/4 and 1/4, then 0.
double AxisProfile::Fade(int position) const {
  if (const int64_t depth = first_ + low_.falloff - position; depth > 0) return Slope(depth, low_.falloff);
  if (const int64_t depth = position - (last_ - high_.falloff); depth > 0) return Slope(depth, high_.falloff);
  return 0;
}

// With size 10, a low crop of 4.25 and a high one of 5.5, pixel 4 is left from 4.25 to 4.5, so
// min(1, 0.5) - 0.25 = 0.25.
double AxisProfile::Coverage(const End& end, const End& opposite) const {
  // Two crops that end in one pixel can overlap there.
  return std::max(0.0, std::min(1.0, size_ - opposite.crop - double(end.whole_crop)) - end.Fraction());
}

}  // namespace kojx::crop

bool koJXCropBorderImgAttributes::IsSubPixelCroppingPresent() const {
  using kojx::IsNearZero, kojx::crop::Signed;
  // Without Signed, a whole crop of -1 would count as a huge positive number and look like a
  // fraction.
  return !IsNearZero(crop.left - Signed(whole_crop.left)) || !IsNearZero(crop.right - Signed(whole_crop.right)) ||
         !IsNearZero(crop.top - Signed(whole_crop.top)) || !IsNearZero(crop.bottom - Signed(whole_crop.bottom));
}
