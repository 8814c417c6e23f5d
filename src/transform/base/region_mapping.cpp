// Which part of the output the input covers, and which part of the input that needs.
#include <algorithm>
#include <cmath>

#include "jx/format/format_predicates.h"
#include "jx/transform/transform_base.h"
#include "transform/geometry/clip_planes.h"

using namespace kojx::transform;

namespace {

/// An image thinner than this many output pixels does not show.
constexpr double kThinnest = 0.1;
/// A forward divisor no further from zero than this puts a point at infinity.
constexpr double kSmallestForwardDivisor = 0.000001;

/// What shows of the input, measured on both sides of the transform.
struct VisiblePart {
  // Both extents span the vertices from both clip plane sets, because one VisiblePart is passed to
  // Add once for each set.
  Extent input = Extent::Empty();
  Extent output = Extent::Empty();
  double output_area = 0;

  /// Returns false if a vertex of `polygon`, which lies in the input, has no place in the output.
  bool Add(koJXTransformBase& transform, Polygon polygon) {
    // The polygon was passed by value, so each vertex can be overwritten with its output position.
    // After the loop the same polygon holds the output shape, ready for its area to be taken.
    for (Point& vertex : polygon) {
      input.Include(vertex);
      double divisor = 1;
      // x and y come back still multiplied by the divisor: (6, 4) with divisor 2 is the output
      // point (3, 2).
      transform.TransformPointXYZ(vertex.x, vertex.y, divisor);
      if (std::abs(divisor) <= kSmallestForwardDivisor) return false;
      vertex = {vertex.x / divisor, vertex.y / divisor};
      output.Include(vertex);
    }
    // A mapping that mirrors turns the winding round and makes the signed area negative. Without
    // the absolute value, one set's area could cancel the other's.
    output_area += std::abs(SignedArea(polygon));
    return true;
  }

  // The area test catches a slanted sliver. Its bounding box may be 10 by 10, yet with an area of
  // 0.005 it stays under 0.1 * 0.1 = 0.01.
  bool Shows() const {
    return output.max_x - output.min_x > kThinnest && output.max_y - output.min_y > kThinnest &&
           output_area > kThinnest * kThinnest;
  }
};

}  // namespace

// The result is how many input pixels beyond the box still affect the output. GetTransformedRegion
// uses it both to widen the clip box and to widen the needed input.
double koJXTransformBase::GetInputFilteringExpansion() const {
  switch (m_eInterpolationType) {
    case koJXInterpolationBilinear:
    case koJXInterpolationPixelSummingBilinear:
    case koJXInterpolationTwoPassLinear:
      return 1;
    case koJXInterpolationBicubic:
    case koJXInterpolationPixelSummingBicubic:
      return 2;
    case koJXInterpolationBilinearPrefiltered:
      // Each further mipmap level doubles the reach: 1 level gives 1.5, 2 give 3 and 3 give 6. A
      // count of zero is treated as one level.
      return std::ldexp(1.5, std::max(static_cast<int>(m_nNumMipmapLevels), 1) - 1);
    case koJXInterpolationTwoPassCatmullRom:
      return m_nNumFilterTaps / 2;
    default:
      return 0.5;
  }
}

double koJXTransformBase::GetOutputFilteringExpansion() const {
  switch (m_eInterpolationType) {
    case koJXInterpolationNearestNeighbor:
    case koJXInterpolationBilinear:
    case koJXInterpolationBicubic:
    case koJXInterpolationBilinearPrefiltered:
    case koJXInterpolationTwoPassCatmullRom:
      return 0;
    case koJXInterpolationPixelSummingBilinear:
    case koJXInterpolationPixelSummingBicubic:
    case koJXInterpolationPixelSumming:
      // The reach grows with the filtering level: level 0 gives 0.5 and level 2 gives 1.
      return 0.5 + 0.25 * m_dFilteringLevel;
    default:
      return 0.5;
  }
}

void koJXTransformBase::GetNumClipPlanes(unsigned& first_set, unsigned& second_set) const {
  // One set of four planes, one for each side of the box, is enough here, so the second set stays
  // empty.
  first_set = 4;
  second_set = 0;
}

void koJXTransformBase::GetClipPlaneCoefficients(unsigned index, double min_x, double max_x, double min_y, double max_y,
                                                 double& a, double& b, double& c, double& d) const {
  // For a point with w = 1, a*x + b*y + c*w + d is zero on an edge and positive inside. With min_x
  // 2 and max_x 10, x = 5 gives 3 and 5, while x = 1 gives -1 on the first plane.
  const double planes[4][3] = {{1, 0, -min_x}, {-1, 0, max_x}, {0, 1, -min_y}, {0, -1, max_y}};
  // An index past the last plane leaves the four outputs as they were.
  if (index >= std::size(planes)) return;
  a = planes[index][0];
  b = planes[index][1];
  c = 0;
  d = planes[index][2];
}

void koJXTransformBase::GetTransformedRegion(const koJXBbox2l& input_box, const koJXBbox2l& output_region,
                                             const _hmwUID& input_format, koJXBbox2l& covered_output,
                                             koJXBbox2l& needed_input) {
  // Chroma lies at every second pixel, so it reaches further where the box ends on a pixel that carries it.
  const double reach = GetInputFilteringExpansion();
  // Bilinear goes from 1 to 2 and bicubic from 2 to 4, but nearest neighbor goes from 0.5 to 1.5.
  const double chroma_reach = m_eInterpolationType == koJXInterpolationNearestNeighbor ? reach + 1 : 2 * reach;
  const bool ycc = oxelIsFormatYCC(input_format);
  const double reach_before = ycc && input_box.offset.x % 2 == 0 ? chroma_reach : reach;
  // An odd end means that the last pixel is in an even column: a box that ends at 101 has its last
  // pixel at 100, which carries chroma.
  const double reach_after = ycc && input_box.EndX() % 2 != 0 ? chroma_reach : reach;
  const double output_reach = GetOutputFilteringExpansion();

  const ClipPlanes planes(*this, Extent::OfCenters(input_box).Grown(reach_before, reach_after));
  const auto quad =
      HomogeneousPolygon::MappedBack(*this, Extent::OfCenters(output_region).Grown(0.5).Grown(output_reach));
  VisiblePart visible;
  // The && chain stops at the first vertex without an output position. The extents may then be
  // half filled, but they are not read, since both regions become empty.
  const bool shows = visible.Add(*this, planes.Visible(quad, ClipPlanes::kFirst)) &&
                     visible.Add(*this, planes.Visible(quad, ClipPlanes::kSecond)) && visible.Shows();

  const koJXBbox2l needed =
      shows ? visible.input.Grown(reach_before, reach_after).PixelsWithin(input_box) : koJXBbox2l();
  // The covered output depends on the needed input: if no input pixel is needed, no output counts
  // as covered either.
  covered_output = needed.IsEmpty() ? koJXBbox2l() : visible.output.Grown(output_reach).PixelsWithin(output_region);
  needed_input = needed;
}

void koJXTransformBase::InverseTransformAndClipRegion(double min_x, double max_x, double min_y, double max_y,
                                                      double clip_min_x, double clip_max_x, double clip_min_y,
                                                      double clip_max_y, unsigned& first_count, unsigned& second_count,
                                                      double* xs, double* ys) {
  const ClipPlanes planes(*this, {clip_min_x, clip_max_x, clip_min_y, clip_max_y});
  const auto quad = HomogeneousPolygon::MappedBack(*this, {min_x, max_x, min_y, max_y});
  first_count = StoreVertices(planes.Visible(quad, ClipPlanes::kFirst), xs, ys);
  // The second polygon's vertices are stored right behind the first's, so xs and ys must have room
  // for both counts together.
  second_count = StoreVertices(planes.Visible(quad, ClipPlanes::kSecond), xs + first_count, ys + first_count);
}
