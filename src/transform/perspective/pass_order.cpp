// Splitting a perspective mapping into two passes. Along each line of either pass, it is a projection again.
#include <limits>
#include <span>
#include <tuple>

#include "jx/transform/perspective/perspective_transform_base.h"
#include "transform/two_pass/plan.h"

namespace kojx::transform::two_pass {
namespace {

constexpr double kNoEstimate = std::numeric_limits<double>::max();
constexpr int kMaxShear = 6;
// An error that nobody sees, in output pixels.
constexpr double kNegligibleError = 0.25;
// For each of the things that make an order faster: reading rows, writing rows, and having no shear.
constexpr double kSpeedWeight = 0.95;

// The inverse mapping between the working frames: the output position (x, y) comes from the input position
// (a x + b y + c, d x + e y + f) / (g x + h y + i).
struct WorkingMatrix {
  double a, b, c, d, e, f, g, h, i;

  static WorkingMatrix Of(const double* adjugate, const PassOrder& order) {
    const auto [a, b, c] = order.WorkingRow(adjugate, 0);
    const auto [d, e, f] = order.WorkingRow(adjugate, 1);
    const auto [g, h, i] = order.WorkingRow(adjugate, 2);
    return {a, b, c, d, e, f, g, h, i};
  }
};

// The part of the output that shows the input: a polygon for each side of the projection.
struct Outline {
  Polygon vertices;
  unsigned first_count = 0;

  static Outline Of(koJXTransformBase& transform, const Extent& output, const Extent& input) {
    const VisibleInput visible(transform, output, input);
    Outline outline{{}, visible.FirstCount()};
    for (Point vertex : visible.Vertices()) {
      transform.TransformPointXY(vertex.x, vertex.y);
      outline.vertices.Add(vertex);
    }
    return outline;
  }
};

// The worst error of one order along the edges of polygons. It peaks at their vertices, and where they cross one of the
// two lines along which a pass collapses.
class WorstError {
 public:
  WorstError(koJXTransformBase& transform, const double* adjugate, const PassOrder& order)
      : transform_(transform), matrix_(WorkingMatrix::Of(adjugate, order)), order_(order) {}

  // `vertex_at(index)` gives the vertices of both polygons, in output coordinates.
  double Over(unsigned first_count, unsigned second_count, auto vertex_at) {
    for (const auto& [first, count] : {std::pair{0u, first_count}, std::pair{first_count, second_count}}) {
      for (unsigned index = 0; index < count; ++index) {
        VisitEdge(Exchanged(vertex_at(first + index), order_.exchange_output),
                  Exchanged(vertex_at(first + (index + 1) % count), order_.exchange_output));
      }
    }
    return worst_ < 0 ? kNoEstimate : worst_;
  }

  double Over(const Outline& outline) {
    return Over(outline.first_count, outline.vertices.size() - outline.first_count,
                [&](unsigned index) { return outline.vertices[index]; });
  }

 private:
  void VisitEdge(Point from, Point to) {
    const auto [a, b, c, d, e, f, g, h, i] = matrix_;
    const double shear = order_.shear;
    Visit(from);

    // The line of the second pass whose pixels all come from one line of the first.
    const double y_minor = a * h - b * g;
    VisitCrossing(from, to, (a + b * shear) * i - (g + h * shear) * c + y_minor * (from.y - shear * from.x),
                  y_minor * ((from.y - to.y) - shear * (from.x - to.x)));
    // The column through the vanishing point of the input's x axis.
    const double x_minor = g * e - d * h;
    VisitCrossing(from, to, x_minor * from.x + (e * i - f * h), x_minor * (from.x - to.x));
  }

  void VisitCrossing(Point from, Point to, double numerator, double denominator) {
    if (denominator == 0) return;
    const double along = numerator / denominator;
    if (along >= 0 && along <= 1) Visit({from.x + along * (to.x - from.x), from.y + along * (to.y - from.y)});
  }

  void Visit(Point point) {
    const double error = transform_.EstimateResamplingError(order_.exchange_input, order_.exchange_output, order_.shear,
                                                            point.x, point.y);
    worst_ = worst_ > error ? worst_ : error;
  }

  koJXTransformBase& transform_;
  WorkingMatrix matrix_;
  PassOrder order_;
  double worst_ = -1;
};

double SpeedWeight(const PassOrder& order) {
  double weight = order.exchange_input ? kSpeedWeight : 1;
  if (!order.exchange_output) weight *= kSpeedWeight;
  return order.shear == 0 ? weight * kSpeedWeight : weight;
}

// The orders that one stage of the choice looks at.
struct Stage {
  bool reads_rows_only;
  bool writes_rows_only;
  int max_shear;
  double max_error;

  bool Admits(const PassOrder& order) const {
    return (order.exchange_input || !reads_rows_only) && (!order.exchange_output || !writes_rows_only);
  }
};

// The fastest orders come first, and are taken if they are good enough.
constexpr Stage kStages[] = {
    {true, true, 0, kNegligibleError},   {false, true, 0, kNegligibleError},     {true, false, 0, kNegligibleError},
    {false, false, 0, kNegligibleError}, {false, false, kMaxShear, kNoEstimate},
};

std::optional<PassOrder> BestOrderOf(const Stage& stage, auto error_of) {
  std::optional<PassOrder> best;
  double best_score = kNoEstimate;
  for (int variant = 0; variant < PassOrder::kVariants; ++variant) {
    for (int shear = -stage.max_shear; shear <= stage.max_shear; ++shear) {
      const PassOrder order = PassOrder::OfVariant(variant, shear);
      if (!stage.Admits(order)) continue;
      const double error = error_of(order);
      const double score = SpeedWeight(order) * error;
      if (error <= stage.max_error && score < best_score) {
        best = order;
        best_score = score;
      }
    }
  }
  return best;
}

PassOrder BestOrder(auto error_of) {
  for (const Stage& stage : kStages) {
    if (const std::optional<PassOrder> order = BestOrderOf(stage, error_of)) return *order;
  }
  return {};
}

// A polynomial whose highest power comes first.
double Evaluate(std::span<const double> coefficients, double x) {
  double value = coefficients.front();
  for (const double coefficient : coefficients.subspan(1)) value = value * x + coefficient;
  return value;
}

}  // namespace
}  // namespace kojx::transform::two_pass

using namespace kojx::transform::two_pass;

void koJXPerspectiveTransformBase::DetermineBestResampleOrder(double in_min_x, double in_max_x, double in_min_y,
                                                              double in_max_y, double out_min_x, double out_max_x,
                                                              double out_min_y, double out_max_y) {
  const Outline outline =
      Outline::Of(*this, {out_min_x, out_max_x, out_min_y, out_max_y}, {in_min_x, in_max_x, in_min_y, in_max_y});
  const PassOrder best =
      BestOrder([&](const PassOrder& order) { return WorstError(*this, m_dfAdjugate, order).Over(outline); });
  SetPassOrder(best);
  SetUpPass1Coefficients(best.exchange_input, best.exchange_output, best.shear);
}

double koJXPerspectiveTransformBase::GetPerspectiveResamplingError(int exchange_input, int exchange_output, int shear,
                                                                   unsigned first_count, unsigned second_count,
                                                                   const double* xs, const double* ys) {
  return WorstError(*this, m_dfAdjugate, {exchange_input != 0, exchange_output != 0, shear})
      .Over(first_count, second_count, [&](unsigned index) {
        return kojx::transform::Point{xs[index], ys[index]};
      });
}

double koJXPerspectiveTransformBase::EvaluateResamplingError(double in_min_x, double in_max_x, double in_min_y,
                                                             double in_max_y, double out_min_x, double out_max_x,
                                                             double out_min_y, double out_max_y, int keep_input_axes,
                                                             int keep_output_axes, int shear) {
  if (SetUpCoefficients() != 1) return 0;
  const Outline outline =
      Outline::Of(*this, {out_min_x, out_max_x, out_min_y, out_max_y}, {in_min_x, in_max_x, in_min_y, in_max_y});
  return WorstError(*this, m_dfAdjugate, {!keep_input_axes, !keep_output_axes, shear}).Over(outline);
}

void koJXPerspectiveTransformBase::SetUpPass1Coefficients(int exchange_input, int exchange_output, int shear) {
  const auto [a, b, c, d, e, f, g, h, i] =
      WorkingMatrix::Of(m_dfAdjugate, {exchange_input != 0, exchange_output != 0, shear});
  const double num_step = b * shear + a;
  const double den_step = h * shear + g;
  m_oPass1Coefficients = {
      .divisor = {-den_step, num_step},
      .num_slope = {d * h - e * g, e * a - d * b},
      .num_offset = {(e * g - d * h) * shear, ((i - a) * e + d * b - h * f) * shear + d * i - g * f,
                     f * num_step - (d + e * shear) * c},
      .den_slope = h * a - g * b,
      .den_offset = {shear * (g * b - h * a), i * num_step - den_step * c},
  };
}

int koJXPerspectiveTransformBase::ComputePass1Transformation(double line, double& num_slope, double& num_offset,
                                                             double& den_slope, double& den_offset) {
  const double divisor = Evaluate(m_oPass1Coefficients.divisor, line);
  if (divisor == 0) {
    // The output meets this line only at infinity.
    constexpr double kFarAway = 1e300;
    std::tie(num_slope, num_offset, den_slope, den_offset) = std::tuple(0, kFarAway, 0, 1);
    return 0;
  }
  const double scale = 1 / divisor;
  num_slope = Evaluate(m_oPass1Coefficients.num_slope, line) * scale;
  num_offset = Evaluate(m_oPass1Coefficients.num_offset, line) * scale;
  den_slope = m_oPass1Coefficients.den_slope * scale;
  den_offset = Evaluate(m_oPass1Coefficients.den_offset, line) * scale;
  return 1;
}

void koJXPerspectiveTransformBase::ComputePass2Transformation(double x, double y, int exchange_input,
                                                              int exchange_output, int shear, double& num_slope,
                                                              double& num_offset, double& den_slope,
                                                              double& den_offset) {
  const WorkingMatrix m = WorkingMatrix::Of(m_dfAdjugate, {exchange_input != 0, exchange_output != 0, shear});
  num_slope = m.b * shear + m.a;
  num_offset = (m.a - num_slope) * x + (m.c + m.b * y);
  den_slope = m.h * shear + m.g;
  den_offset = (m.g - den_slope) * x + (m.i + m.h * y);
}
