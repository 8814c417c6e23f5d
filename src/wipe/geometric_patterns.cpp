// The straight ramps, corners, edges, barn doors, diagonals, triangle, box, diamond, circle and ellipse.
#include <algorithm>
#include <cmath>

#include "jx/wipe/wipe_patterns.h"
#include "wipe/pattern_ramps.h"

using namespace kojx::wipe;
using kojx::TruncSaturate;

namespace {

/// (ph / pw) * (h / w): the picture's height over its width, on the display.
double DisplayAspect(const WipeDesc& desc, int width, int height) {
  // Both quotients are taken in floating point, as an integer height / width would be 0 for a wide
  // picture. Square pixels at 1920 by 1080 give 0.5625.
  return (desc.m_pixelH / desc.m_pixelW) * (static_cast<double>(height) / static_cast<double>(width));
}

/// The span of a diagonal ramp, in image widths.
double DiagonalSpan(const WipeDesc& desc, int width, int height, double plus) {
  const double aspect = DisplayAspect(desc, width, height);
  // `plus` is the square of the horizontal run in image widths: 1 for a ramp over the whole width,
  // 0.25 for one over half of it. A square picture with `plus` 1 gives the square root of 2.
  return std::sqrt(aspect * aspect + plus);
}

}  // namespace

// ---- Ramps, corners and edges

void Wipe000::BuildDerived(const WipeDesc&, WipePattern&) { m_scaleX = 0.5; }
// A constant, half of 65535 rounded down, so that no cell comes before another.
int Wipe000::Time(int, int) const { return 32767; }

int Wipe001::Time(int x, int) const { return RampFromLeft(x, m_width); }

// This ramp runs down the height, so its span in image widths is the display aspect, not 1.
void Wipe002::BuildDerived(const WipeDesc& desc, WipePattern&) { m_scaleX = DisplayAspect(desc, m_width, m_height); }
int Wipe002::Time(int, int y) const { return RampFromTop(y, m_height); }

// m_hasAlt goes with a TimeAlt: the patterns here that define one set it, and the others do not.
void Wipe003::BuildDerived(const WipeDesc&, WipePattern&) { m_hasAlt = true; }
// With the larger ramp value, the cells below a given time are those where both ramps are below
// it, a rectangle in the corner. TimeAlt's smaller value needs only one of them, which gives an L
// along the two edges. Ramps of 20000 and 50000 give Time 50000 and TimeAlt 20000.
int Wipe003::Time(int x, int y) const { return std::max(RampFromTop(y, m_height), RampFromLeft(x, m_width)); }
int Wipe003::TimeAlt(int x, int y) const { return std::min(RampFromTop(y, m_height), RampFromLeft(x, m_width)); }

void Wipe004::BuildDerived(const WipeDesc&, WipePattern&) { m_hasAlt = true; }
int Wipe004::Time(int x, int y) const { return std::max(RampFromTop(y, m_height), RampFromRight(x, m_width)); }
int Wipe004::TimeAlt(int x, int y) const { return std::min(RampFromTop(y, m_height), RampFromRight(x, m_width)); }

void Wipe005::BuildDerived(const WipeDesc&, WipePattern&) { m_hasAlt = true; }
int Wipe005::Time(int x, int y) const { return std::max(RampFromBottom(y, m_height), RampFromRight(x, m_width)); }
int Wipe005::TimeAlt(int x, int y) const { return std::min(RampFromBottom(y, m_height), RampFromRight(x, m_width)); }

void Wipe006::BuildDerived(const WipeDesc&, WipePattern&) { m_hasAlt = true; }
int Wipe006::Time(int x, int y) const { return std::max(RampFromBottom(y, m_height), RampFromLeft(x, m_width)); }
int Wipe006::TimeAlt(int x, int y) const { return std::min(RampFromBottom(y, m_height), RampFromLeft(x, m_width)); }

namespace {

/// 65535 at the centre, falling to 0 at the extent.
int32_t RampToCenter(int64_t position, int64_t center, int64_t extent) {
  const int64_t distance = position - center;
  // The numerator is formed in 64 bits, since extent * 65535 passes the 32-bit range from an
  // extent of 32769 on. The extent must not be zero, and a position farther than it from the
  // centre would turn the result negative.
  return Quotient((extent - (distance < 0 ? -distance : distance)) * kFullScale, extent);
}

}  // namespace

void Wipe007::BuildDerived(const WipeDesc&, WipePattern&) {
  m_hasAlt = true;
  m_scaleX = m_scaleY = 0.5;
}
int Wipe007::Time(int x, int y) const {
  // Low only where both axes are far from the centre, so the corners come first and the cross
  // through the centre last. TimeAlt is low where either axis is far out, which makes a frame that
  // closes on the centre.
  return std::max(RampToCenter(x, m_centerX, m_extentX), RampToCenter(y, m_centerY, m_extentY));
}
int Wipe007::TimeAlt(int x, int y) const {
  return std::min(RampToCenter(x, m_centerX, m_extentX), RampToCenter(y, m_centerY, m_extentY));
}

namespace {

/// A cell's distance from the centre of its quarter, on the scale of the quarter.
int32_t QuarterRamp(int64_t position, int64_t center, int64_t extent, int64_t quarter) {
  // Positions before the centre move up by one extent, so both sides share one ramp. With centre
  // 400, extent 400 and quarter 200, positions 200 and 600 both fold to 200 and give 0, while 100
  // and 500 both give half scale.
  const int64_t folded = position >= center ? position - center : position - center + extent;
  const int64_t distance = folded - quarter;
  return Quotient((distance < 0 ? -distance : distance) * kFullScale, quarter);
}

}  // namespace

void Wipe008::BuildDerived(const WipeDesc& desc, WipePattern&) {
  m_hasAlt = true;
  m_scaleX = m_scaleY = 0.25;
  // Half the distance from the centre to the farther edge, rounded to nearest. A width of 1
  // without offset comes to 0.75 and truncates to 0, so the minimum of 1 keeps QuarterRamp from
  // dividing by zero.
  m_quarterX = std::max(1, TruncSaturate<int32_t>((std::abs(desc.m_offsetX) + m_width * 0.5) * 0.5 + 0.5));
  m_quarterY = std::max(1, TruncSaturate<int32_t>((std::abs(desc.m_offsetY) + m_height * 0.5) * 0.5 + 0.5));
}
int Wipe008::Time(int x, int y) const {
  // The larger ramp makes a box about the centre of each quarter, four in all; the smaller one, in
  // TimeAlt, makes a cross through each of those centres.
  return std::max(QuarterRamp(x, m_centerX, m_extentX, m_quarterX), QuarterRamp(y, m_centerY, m_extentY, m_quarterY));
}
int Wipe008::TimeAlt(int x, int y) const {
  return std::min(QuarterRamp(x, m_centerX, m_extentX, m_quarterX), QuarterRamp(y, m_centerY, m_extentY, m_quarterY));
}

// ---- Barn doors and edge centres

void Wipe021::BuildDerived(const WipeDesc&, WipePattern&) { m_scaleX = 0.5; }
int Wipe021::Time(int x, int) const { return RampFromCenter(x, m_centerX, m_extentX); }

void Wipe022::BuildDerived(const WipeDesc& desc, WipePattern&) {
  // Half the display aspect, because the ramp covers half the height and m_scaleX counts in image
  // widths: 0.28125 for square pixels at 1920 by 1080.
  m_scaleX = 0.5 * (desc.m_pixelH / desc.m_pixelW) * (static_cast<double>(m_height) / static_cast<double>(m_width));
}
int Wipe022::Time(int, int y) const { return RampFromCenter(y, m_centerY, m_extentY); }

// Each edge centre crosses a ramp out from the centre line with one from its edge along the other axis: Time takes the
// later of the two and TimeAlt the earlier, as the corners above do. The four differ only in the edge and the axis,
// which a line that names its two ramps says more plainly than a table of ramps would.

void Wipe023::BuildDerived(const WipeDesc&, WipePattern&) {
  m_hasAlt = true;
  // Only the axis with the centre ramp is halved; the ramp from the edge runs the full length of
  // the other. Wipe024 and Wipe026 have their centre ramp along y and so halve m_scaleY instead.
  m_scaleX = 0.5;
}
int Wipe023::Time(int x, int y) const {
  return std::max(RampFromCenter(x, m_centerX, m_extentX), RampFromTop(y, m_height));
}
int Wipe023::TimeAlt(int x, int y) const {
  return std::min(RampFromCenter(x, m_centerX, m_extentX), RampFromTop(y, m_height));
}

void Wipe024::BuildDerived(const WipeDesc&, WipePattern&) {
  m_hasAlt = true;
  m_scaleY = 0.5;
}
int Wipe024::Time(int x, int y) const {
  return std::max(RampFromRight(x, m_width), RampFromCenter(y, m_centerY, m_extentY));
}
int Wipe024::TimeAlt(int x, int y) const {
  return std::min(RampFromRight(x, m_width), RampFromCenter(y, m_centerY, m_extentY));
}

void Wipe025::BuildDerived(const WipeDesc&, WipePattern&) {
  m_hasAlt = true;
  m_scaleX = 0.5;
}
int Wipe025::Time(int x, int y) const {
  return std::max(RampFromCenter(x, m_centerX, m_extentX), RampFromBottom(y, m_height));
}
int Wipe025::TimeAlt(int x, int y) const {
  return std::min(RampFromCenter(x, m_centerX, m_extentX), RampFromBottom(y, m_height));
}

void Wipe026::BuildDerived(const WipeDesc&, WipePattern&) {
  m_hasAlt = true;
  m_scaleY = 0.5;
}
int Wipe026::Time(int x, int y) const {
  return std::max(RampFromLeft(x, m_width), RampFromCenter(y, m_centerY, m_extentY));
}
int Wipe026::TimeAlt(int x, int y) const {
  return std::min(RampFromLeft(x, m_width), RampFromCenter(y, m_centerY, m_extentY));
}

// ---- Diagonals and the triangle

void Wipe041::BuildDerived(const WipeDesc& desc, WipePattern&) {
  const double width = m_width, height = m_height;
  m_ratio = width / height;
  // Equal to the width up to rounding, so the vertical part of Time runs from 0 at the bottom to
  // the width squared at the top, on the same scale as the horizontal part, which m_aspect then
  // weights.
  m_run = m_ratio * height;
  m_aspect = desc.m_aspectY / desc.m_aspectX;
  // The value of Time's sum at the corner (m_width, 0), which therefore maps to full scale. The
  // width is squared in 64 bits, as 46341 squared no longer fits 32.
  m_norm = m_run * m_run + static_cast<double>(int64_t{m_width} * m_width) * m_aspect;
  m_scaleX = DiagonalSpan(desc, m_width, m_height, 1);
}
int Wipe041::Time(int x, int y) const {
  const double across = static_cast<double>(int64_t{x} * m_width) * m_aspect;
  // Grows from the bottom left to the top right. For 100 by 50 cells and m_aspect 1, m_norm is
  // 20000, and cell (50, 25) gives (5000 + 5000) / 20000 * 65535, truncated to 32767.
  return TruncSaturate<int32_t>(((m_height - y) * m_ratio * m_run + across) / m_norm * 65535);
}

int Wipe042::Time(int x, int y) const {
  // Wipe041 mirrored left to right: x counts from the right edge, and the same four fields supply
  // the scale.
  const double across = static_cast<double>(int64_t{m_width} * (int64_t{m_width} - x)) * m_aspect;
  return TruncSaturate<int32_t>(((m_height - y) * m_ratio * m_run + across) / m_norm * 65535);
}

void Wipe045::BuildDerived(const WipeDesc& desc, WipePattern&) {
  m_ratio = static_cast<double>(m_width) / static_cast<double>(m_height);
  m_offset = desc.m_offsetX;
  // The offset's size plus the width is the greatest horizontal distance a cell can have from the
  // shifted diagonal, so Time stays within 65535 without a clamp.
  m_gain = 65535 / (std::abs(desc.m_offsetX) + m_width);
  m_scaleX = DiagonalSpan(desc, m_width, m_height, 1) * 0.5;
}
int Wipe045::Time(int x, int y) const {
  // The distance is measured along the row, from the line that falls from the top left to the
  // bottom right. In 100 by 50 cells without offset, cell (75, 25) lies 25 from it and gives
  // 16383.
  return TruncSaturate<int32_t>(std::abs(x - (y * m_ratio + m_offset)) * m_gain);
}

int Wipe046::Time(int x, int y) const {
  // The other diagonal, from the top right down to the bottom left, with the ratio and gain that
  // Wipe045 uses.
  return TruncSaturate<int32_t>(std::abs(x - ((m_width - m_offset) - y * m_ratio)) * m_gain);
}

void Wipe061::BuildDerived(const WipeDesc& desc, WipePattern& pattern) {
  m_halfWidth = pattern.m_width * 0.5 + std::abs(desc.m_offsetX);
  m_ratio = m_halfWidth / pattern.m_height;
  m_run = pattern.m_height * m_ratio;
  // m_run equals m_halfWidth up to rounding, so height and half width each contribute half of the
  // full scale.
  m_norm = m_halfWidth * m_halfWidth + m_run * m_run;
  m_scaleX = DiagonalSpan(desc, m_width, m_height, 0.25);
}
int Wipe061::Time(int x, int y) const {
  const double across = static_cast<double>(std::abs(int64_t{x} - m_centerX)) * m_halfWidth;
  // Cells of equal time form a triangle standing on the bottom edge, its apex above m_centerX. The
  // cap matters in the top row, where a cell farther from m_centerX than m_halfWidth would pass
  // full scale.
  return AtMostFullScale(TruncSaturate<int32_t>(((m_height - y) * m_ratio * m_run + across) / m_norm * 65535));
}

// ---- Box and diamond

void Wipe101::BuildDerived(const WipeDesc& desc, WipePattern&) {
  // The longer side is stretched and the shorter stays at 1, so neither factor falls below 1: an
  // aspect of 16 to 9 gives 1.78 and 1, an equal one 1 and 1.
  if (desc.m_aspectX > desc.m_aspectY) {
    m_boxX = desc.m_aspectX / desc.m_aspectY;
    m_boxY = 1.0;
  } else {
    m_boxX = 1.0;
    m_boxY = desc.m_aspectY / desc.m_aspectX;
  }
  m_hasAlt = true;
  m_scaleX = m_scaleY = 0.5;
}

namespace {

/// The distance from the centre in units of the stretched extent.
double BoxDistance(int64_t position, int64_t center, int32_t extent, double stretch) {
  // A stretch above 1 lowers the distance, so the box reaches farther along that axis at the same
  // time. A cell 50 from the centre, with extent 100 and stretch 2, gives a quarter of full scale.
  return std::abs(static_cast<double>((position - center) * kFullScale) / (extent * stretch));
}

}  // namespace

int Wipe101::Time(int x, int y) const {
  return TruncSaturate<int32_t>(
      std::max(BoxDistance(x, m_centerX, m_extentX, m_boxX), BoxDistance(y, m_centerY, m_extentY, m_boxY)));
}
int Wipe101::TimeAlt(int x, int y) const {
  return TruncSaturate<int32_t>(
      std::min(BoxDistance(x, m_centerX, m_extentX, m_boxX), BoxDistance(y, m_centerY, m_extentY, m_boxY)));
}

void Wipe102::BuildDerived(const WipeDesc& desc, WipePattern&) {
  const double offset_x = std::abs(desc.m_offsetX);
  m_ratio = static_cast<double>(m_width) / static_cast<double>(m_height);
  m_aspect = desc.m_aspectY / desc.m_aspectX;
  m_shiftX = desc.m_offsetX;
  // Vertical distances are scaled by width / height, here and in Time, so that half the height
  // counts as much as half the width.
  m_shiftY = desc.m_offsetY * m_ratio;
  // For an even width this is (|m_shiftY| + width / 2) + m_aspect * (offset_x + width / 2), the
  // sum that Time forms at the farthest corner. Width 100 and m_aspect 2 without offset give 150.
  const double farthest = ((std::abs(m_shiftY) + offset_x) + m_width) + (offset_x + (m_width / 2)) * (m_aspect - 1);
  m_gain = std::abs(65535 / farthest);
  m_scaleX = std::sqrt(1 + DisplayAspect(desc, m_width, m_height) * DisplayAspect(desc, m_width, m_height)) * 0.5;
}
int Wipe102::Time(int x, int y) const {
  const double dx = static_cast<double>(int64_t{x} - m_width / 2) - m_shiftX;
  const double dy = static_cast<double>(int64_t{y} - m_height / 2) * m_ratio - m_shiftY;
  // Picks the sign so that both terms add up: the magnitude of v is m_aspect * |dx| + |dy| in all
  // four quadrants. With m_aspect 1, dx = 30 and dy = -20 take the second form and give 50.
  const double v = dx * dy >= 0 ? dy + m_aspect * dx : m_aspect * dx - dy;
  return TruncSaturate<int32_t>(std::abs(v) * m_gain);
}

// ---- Circle and ellipse

namespace {

// The centre in cells, the weights of the two axes, and the weighted distance from the centre to
// the farthest corner, which is where Time reaches full scale.
struct RoundShape {
  double cx, cy, radius, weight_x, weight_y;
};

RoundShape RoundShapeOf(const WipeDesc& desc, const WipePattern& pattern, double squeeze) {
  // The halves are integer divisions, so a width of 101 gives 50, the middle column.
  const double hx = pattern.m_width / 2, hy = pattern.m_height / 2;
  const double weight_x = desc.m_aspectX * desc.m_pixelW, weight_y = desc.m_aspectY * desc.m_pixelH;
  return {.cx = hx + desc.m_offsetX,
          .cy = hy + desc.m_offsetY,
          .radius = WeightedDistance(std::abs(desc.m_offsetX) + hx, std::abs(desc.m_offsetY) + hy, weight_x, weight_y,
                                     squeeze),
          .weight_x = weight_x,
          .weight_y = weight_y};
}

}  // namespace

void WipeC::BuildDerived(const WipeDesc& desc, WipePattern& pattern) {
  const RoundShape shape = RoundShapeOf(desc, pattern, 1.0);
  m_weightX = shape.weight_x;
  m_weightY = shape.weight_y;
  m_radius = shape.radius;
  m_cx = shape.cx;
  m_cy = shape.cy;
  m_scaleX = 0.5;
}
int WipeC::Time(int x, int y) const {
  // The squeeze of 1.0 must match the one that BuildDerived gave to RoundShapeOf, or the farthest
  // corner would no longer land on 65535.
  return TruncSaturate<int32_t>(WeightedDistance(x - m_cx, y - m_cy, m_weightX, m_weightY, 1.0) * 65535 / m_radius);
}

void Wipe120::BuildDerived(const WipeDesc& desc, WipePattern& pattern) {
  // Set before RoundShapeOf, which takes it for the radius; Time then measures each cell with the
  // same squeeze.
  m_squeeze = 0.75;
  const RoundShape shape = RoundShapeOf(desc, pattern, m_squeeze);
  m_weightX = shape.weight_x;
  m_weightY = shape.weight_y;
  m_radius = shape.radius;
  m_cx = shape.cx;
  m_cy = shape.cy;
  m_scaleX = 0.5;
}
int Wipe120::Time(int x, int y) const {
  return TruncSaturate<int32_t>(WeightedDistance(x - m_cx, y - m_cy, m_weightX, m_weightY, m_squeeze) * 65535 /
                                m_radius);
}
