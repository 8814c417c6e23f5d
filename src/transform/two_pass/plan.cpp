#include "transform/two_pass/plan.h"

#include <cmath>

namespace kojx::transform::two_pass {
namespace {

// From the centre of its first pixel to the centre of its last.
Extent CentersOf(const Box& box) {
  return {static_cast<double>(box.x.first), static_cast<double>(box.x.last), static_cast<double>(box.y.first),
          static_cast<double>(box.y.last)};
}

// Grows `range` until it holds the pixels within `reach` of `position`.
void Include(Range& range, double position, double reach) {
  if (std::isnan(position)) return;
  range.first = std::min(range.first, FloorSaturate<int64_t>(position - reach));
  range.last = std::max(range.last, CeilSaturate<int64_t>(position + reach));
}

// Never empty: if nothing is visible, the passes still run, over the first pixel.
Range NeededPixels(std::span<const Point> visible, double Point::*axis, double reach, const Range& readable) {
  Range needed{readable.last, readable.first};
  for (const Point& vertex : visible) Include(needed, vertex.*axis, reach);
  needed = needed & readable;
  return needed.IsEmpty() ? Range{readable.first, readable.first} : needed;
}

// The values of row + shear * column over two ranges.
Range Sheared(const Range& rows, int shear, const Range& columns) {
  const int64_t at_first = shear * columns.first;
  const int64_t at_last = shear * columns.last;
  return {rows.first + std::min(at_first, at_last), rows.last + std::max(at_first, at_last)};
}

// Without a shear these are the rows of the output. With one, they also reach wherever the lines of the second pass
// that meet the picture cross the first line of the first.
Range IntermediateRows(koJXTransformBase& transform, const Plan& plan, std::span<const Point> visible, double reach) {
  Range rows = plan.output.y;
  const int shear = plan.order.shear;
  if (shear == 0) return rows;

  const auto [min_x, max_x, min_y, max_y] = CentersOf(plan.output).Grown(0.5);
  for (Point vertex : visible) {
    transform.TransformPointXY(vertex.x, vertex.y);
    const auto [x, y] = Exchanged(vertex, plan.order.exchange_output);
    const double row =
        (static_cast<double>(plan.input.x.first) - Clamp(x, min_x, max_x)) * shear + Clamp(y, min_y, max_y);
    Include(rows, row, reach * std::abs(static_cast<double>(shear)));
  }
  return rows;
}

// Whether an int can count the range, and name its pixels and the one after them.
bool FitsInt(const Range& range) {
  constexpr Range kInts = Range::Everything();
  return range.first >= kInts.first && range.last < kInts.last && range.Size() <= kInts.last;
}

}  // namespace

VisibleInput::VisibleInput(koJXTransformBase& transform, const Extent& output, const Extent& input) {
  double xs[Polygon::kCapacity];
  double ys[Polygon::kCapacity];
  unsigned second_count = 0;
  transform.InverseTransformAndClipRegion(output.min_x, output.max_x, output.min_y, output.max_y, input.min_x,
                                          input.max_x, input.min_y, input.max_y, first_count_, second_count, xs, ys);
  for (unsigned vertex = 0; vertex < first_count_ + second_count; ++vertex) vertices_.Add({xs[vertex], ys[vertex]});
}

Range Plan::PositionsOn(int64_t line, const Box& box) const {
  if (order.shear == 0) return box.y.Contains(line) ? box.x : Range{};
  const int64_t entry_row = order.shear > 0 ? box.y.first : box.y.last;
  const int64_t exit_row = order.shear > 0 ? box.y.last : box.y.first;
  return box.x & Range{CeilDiv(entry_row - line, order.shear), FloorDiv(exit_row - line, order.shear)};
}

Range Plan::RowsOf(int64_t line) const {
  const Range stored = intermediate_rows.MovedBy(order.shear * (line - input.x.first));
  return stored & second_pass_lines.MovedBy(order.shear * line);
}

std::optional<Plan> MakePlan(koJXTransformBase& transform, const PlanInput& input, const Request& request) {
  const Box output = Box::Of(request.region, request.output_offset);
  if (!FitsInt(output.x) || !FitsInt(output.y) || !FitsInt(input.readable.x) || !FitsInt(input.readable.y)) return {};

  const VisibleInput visible(transform, CentersOf(output).Grown(0.5), CentersOf(input.readable).Grown(input.reach));
  const Box needed{NeededPixels(visible.Vertices(), &Point::x, input.reach, input.readable.x),
                   NeededPixels(visible.Vertices(), &Point::y, input.reach, input.readable.y)};
  const Box opaque{input.opaque.x & needed.x, input.opaque.y & needed.y};
  const bool has_opaque = request.input.HasAlphaPlane() && !visible.Vertices().empty() && !opaque.IsEmpty();

  Plan plan;
  plan.order = input.order;
  plan.input = Exchanged(needed, plan.order.exchange_input);
  plan.opaque = has_opaque ? Exchanged(opaque, plan.order.exchange_input) : Box{};
  plan.output = Exchanged(output, plan.order.exchange_output);
  plan.intermediate_rows = IntermediateRows(transform, plan, visible.Vertices(), input.reach);
  plan.second_pass_lines = Sheared(plan.output.y, -plan.order.shear, plan.output.x);
  if (!FitsInt(plan.intermediate_rows) || !FitsInt(plan.second_pass_lines)) return {};
  if (!FitsInt(Sheared(plan.intermediate_rows, plan.order.shear, {0, plan.input.x.Size() - 1}))) return {};
  return plan;
}

}  // namespace kojx::transform::two_pass
