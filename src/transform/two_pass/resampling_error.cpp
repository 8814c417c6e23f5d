// How far two passes in a given order stray from the exact mapping. Both are judged by the footprint that they give one
// output pixel in the input, mapped to the output again.
#include <cmath>

#include "jx/transform/transform_base.h"
#include "transform/two_pass/plan.h"

namespace kojx::transform::two_pass {
namespace {

using Quad = std::array<Point, 4>;

constexpr double kTiny = 1e-15;
constexpr double kTinier = 1e-20;
// The error where the mapping itself degenerates, which is no fault of the order.
constexpr double kDegenerateError = 1e30;

double SquaredDistance(Point a, Point b) { return (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y); }

double DistanceToEdge(Point point, Point from, Point to) {
  const Point edge{to.x - from.x, to.y - from.y};
  const double squared_length = SquaredDistance(from, to);
  const double along =
      squared_length < kTinier ? 0 : (edge.y * (point.y - from.y) + (point.x - from.x) * edge.x) / squared_length;
  Point nearest{from.x + along * edge.x, from.y + along * edge.y};
  if (along <= 0) nearest = from;
  if (along >= 1) nearest = to;
  return std::sqrt(SquaredDistance(nearest, point));
}

// 0 inside the polygon.
double koJXGetPointPolygonDist(Point point, const Quad& polygon) {
  const size_t step = SignedArea(polygon) > 0 ? 1 : polygon.size() - 1;
  std::optional<double> distance;
  for (size_t vertex = 0; vertex < polygon.size(); ++vertex) {
    const Point from = polygon[vertex];
    const Point to = polygon[(vertex + step) % polygon.size()];
    const bool faces_point = (point.x - from.x) * (to.y - from.y) - (to.x - from.x) * (point.y - from.y) > 0;
    if (faces_point) distance = std::min(distance.value_or(kDegenerateError), DistanceToEdge(point, from, to));
  }
  return distance.value_or(0);
}

double FarthestVertex(const Quad& vertices, const Quad& polygon) {
  double farthest = 0;
  for (const Point& vertex : vertices) farthest = std::max(farthest, koJXGetPointPolygonDist(vertex, polygon));
  return farthest;
}

// An output pixel in the input: its corners, the middles of its sides and its centre.
struct MappedPixel {
  Point top_left, top, top_right;
  Point left, center, right;
  Point bottom_left, bottom, bottom_right;
};

// The mappings of a transform between the working frames of one order.
class WorkingMapping {
 public:
  WorkingMapping(koJXTransformBase& transform, int exchange_input, int exchange_output)
      : transform_(transform), exchange_input_(exchange_input != 0), exchange_output_(exchange_output != 0) {}

  // Empty if a part of the pixel maps to infinity.
  std::optional<MappedPixel> MapBack(Point center, int shear) const {
    bool finite = true;
    const auto at = [&](double right, double down) {
      Point point = Exchanged(Point{center.x + right, center.y + down + shear * right}, exchange_output_);
      double divisor = 1;
      transform_.InvertTransformPointXYZ(point.x, point.y, divisor);
      finite &= !(std::abs(divisor) < kTiny);
      return Exchanged(Point{point.x / divisor, point.y / divisor}, exchange_input_);
    };
    const MappedPixel pixel{at(-0.5, -0.5), at(0, -0.5), at(0.5, -0.5),  //
                            at(-0.5, 0),    at(0, 0),    at(0.5, 0),     //
                            at(-0.5, 0.5),  at(0, 0.5),  at(0.5, 0.5)};
    return finite ? std::optional(pixel) : std::nullopt;
  }

  Quad MapForward(Quad quad) const {
    for (Point& vertex : quad) {
      vertex = Exchanged(vertex, exchange_input_);
      transform_.TransformPointXY(vertex.x, vertex.y);
      vertex = Exchanged(vertex, exchange_output_);
    }
    return quad;
  }

 private:
  koJXTransformBase& transform_;
  bool exchange_input_;
  bool exchange_output_;
};

// A band one pixel wide around a segment.
Quad Widened(Point from, Point to) {
  const Point half = std::abs(to.x - from.x) > std::abs(to.y - from.y) ? Point{0, 0.5} : Point{0.5, 0};
  return {{{from.x + half.x, from.y + half.y},
           {from.x - half.x, from.y - half.y},
           {to.x - half.x, to.y - half.y},
           {to.x + half.x, to.y + half.y}}};
}

// The mapped pixel, but in no direction thinner than an input pixel.
std::optional<Quad> IdealFootprint(const MappedPixel& pixel) {
  const Quad corners{pixel.top_left, pixel.top_right, pixel.bottom_right, pixel.bottom_left};
  const double area = std::abs(SignedArea(corners));
  const double squared_across = SquaredDistance(pixel.left, pixel.right);
  const double squared_down = SquaredDistance(pixel.top, pixel.bottom);
  if (area < kTiny || squared_across < kTiny || squared_down < kTiny) return {};

  const bool tall = area / std::sqrt(squared_across) > 1;
  const bool wide = area / std::sqrt(squared_down) > 1;
  if (tall && wide) return corners;
  if (wide) return Widened(pixel.left, pixel.right);
  if (tall) return Widened(pixel.top, pixel.bottom);
  const auto [x, y] = pixel.center;
  return Quad{{{x - 0.5, y - 0.5}, {x + 0.5, y - 0.5}, {x + 0.5, y + 0.5}, {x - 0.5, y + 0.5}}};
}

// The y at which the line through `from` and `to` crosses `x`.
std::optional<double> HeightAt(double x, Point from, Point to) {
  if (std::abs(to.x - from.x) > kTinier) return from.y + (x - from.x) * (to.y - from.y) / (to.x - from.x);
  if (to.x == from.x && to.y == from.y && from.x == x) return from.y;
  return {};
}

// What the first pass reads of the input line through `middle`: at least one pixel.
struct Cut {
  Point bottom;
  Point top;

  static std::optional<Cut> Through(Point middle, const MappedPixel& pixel) {
    const std::optional<double> bottom = HeightAt(middle.x, pixel.bottom_left, pixel.bottom_right);
    const std::optional<double> top = HeightAt(middle.x, pixel.top_left, pixel.top_right);
    if (!bottom || !top) return {};
    if (!(std::abs(*bottom - *top) < 1)) return Cut{{middle.x, *bottom}, {middle.x, *top}};
    const double half = *bottom > *top ? 0.5 : -0.5;
    return Cut{{middle.x, middle.y + half}, {middle.x, middle.y - half}};
  }
};

// The second pass reads at least one line of the first, between two cuts along those lines.
std::optional<Quad> ActualFootprint(const MappedPixel& pixel) {
  Point left = pixel.left;
  Point right = pixel.right;
  const double width = std::abs(right.x - left.x);
  if (width < kTiny) return {};
  if (width < 1) {
    const Point half{0.5 * (right.x - left.x) / width, 0.5 * (right.y - left.y) / width};
    left = {pixel.center.x - half.x, pixel.center.y - half.y};
    right = {pixel.center.x + half.x, pixel.center.y + half.y};
  }
  const std::optional<Cut> first = Cut::Through(left, pixel);
  const std::optional<Cut> last = Cut::Through(right, pixel);
  if (!first || !last) return {};
  return Quad{first->bottom, first->top, last->top, last->bottom};
}

// A footprint of the output pixel at `center`, in the output.
std::optional<Quad> Footprint(std::optional<Quad> (*kind)(const MappedPixel&), const WorkingMapping& mapping,
                              Point center, int shear) {
  const std::optional<MappedPixel> pixel = mapping.MapBack(center, shear);
  const std::optional<Quad> in_input = pixel ? kind(*pixel) : std::nullopt;
  if (!in_input) return {};
  return mapping.MapForward(*in_input);
}

int StoreFootprint(const std::optional<Quad>& footprint, int* count, koJXVector2d* vertices) {
  if (!footprint) return 0;
  *count = static_cast<int>(footprint->size());
  for (const Point& vertex : *footprint) *vertices++ = {vertex.x, vertex.y};
  return 1;
}

}  // namespace
}  // namespace kojx::transform::two_pass

using namespace kojx::transform::two_pass;

int koJXTransformBase::GetIdealInputPixelsForOutput(int exchange_input, int exchange_output, int /*shear*/, double x,
                                                    double y, int* count, koJXVector2d* vertices) {
  return StoreFootprint(Footprint(IdealFootprint, {*this, exchange_input, exchange_output}, {x, y}, 0), count,
                        vertices);
}

int koJXTransformBase::GetActualInputPixelsForOutput(int exchange_input, int exchange_output, int shear, double x,
                                                     double y, int* count, koJXVector2d* vertices) {
  return StoreFootprint(Footprint(ActualFootprint, {*this, exchange_input, exchange_output}, {x, y}, shear), count,
                        vertices);
}

double koJXTransformBase::EstimateResamplingError(int exchange_input, int exchange_output, int shear, double x,
                                                  double y) {
  const WorkingMapping mapping(*this, exchange_input, exchange_output);
  const std::optional<Quad> ideal = Footprint(IdealFootprint, mapping, {x, y}, 0);
  if (!ideal) return kDegenerateError;
  const std::optional<Quad> actual = Footprint(ActualFootprint, mapping, {x, y}, shear);
  if (!actual) return std::numeric_limits<double>::max();
  return std::max(FarthestVertex(*actual, *ideal), FarthestVertex(*ideal, *actual));
}
