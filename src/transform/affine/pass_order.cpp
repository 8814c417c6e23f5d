// Splitting an affine mapping into two passes.
#include <limits>

#include "jx/transform/affine/affine_transform_base.h"
#include "transform/two_pass/plan.h"

using kojx::transform::two_pass::PassOrder;

namespace {

constexpr int kMaxShear = 2;

// Orders that follow the rows of memory are faster, and worth a little more error.
constexpr double kPlainOutputRowsWeight = 0.8;
constexpr double kInputRowsWeight = 0.81;

double Weighted(double error, const PassOrder& order) {
  if (!order.exchange_output && order.shear == 0) error *= kPlainOutputRowsWeight;
  return order.exchange_input ? error * kInputRowsWeight : error;
}

}  // namespace

// The error is the same everywhere, so the regions do not matter.
void koJXAffineTransformBase::DetermineBestResampleOrder(double, double, double, double, double, double, double,
                                                         double) {
  PassOrder best;
  double least_error = std::numeric_limits<double>::max();
  for (int variant = 0; variant < PassOrder::kVariants; ++variant) {
    for (int shear = -kMaxShear; shear <= kMaxShear; ++shear) {
      const PassOrder order = PassOrder::OfVariant(variant, shear);
      const double error =
          Weighted(EstimateResamplingError(order.exchange_input, order.exchange_output, shear, 0, 0), order);
      if (error < least_error) {
        best = order;
        least_error = error;
      }
    }
  }
  SetPassOrder(best);
  SetUpPass1Coefficients(best.exchange_input, best.exchange_output, best.shear);
}

// In the working frames, the output position (x, y) comes from (u_x x + u_y y + u_0, v_x x + v_y y + v_0). A line of
// the first pass holds u fixed, and finds v for each position y - shear (x - u).
void koJXAffineTransformBase::SetUpPass1Coefficients(int exchange_input, int exchange_output, int shear) {
  const PassOrder order{exchange_input != 0, exchange_output != 0, shear};
  const auto [u_x, u_y, u_0] = order.WorkingRow(m_dfInverse, 0);
  const auto [v_x, v_y, v_0] = order.WorkingRow(m_dfInverse, 1);

  const double u_step = u_x + u_y * shear;
  m_dfPass1Denominator = u_step;
  if (u_step == 0) return;
  m_dfPass1Step = -(u_y * v_x - u_x * v_y) / u_step;
  m_dfPass1LineSlope = -((u_x * v_y - (u_y * v_x + v_y)) * shear - v_x) / u_step;
  m_dfPass1Offset = -((v_x + v_y * shear) * u_0 - u_step * v_0) / u_step;
}

int koJXAffineTransformBase::ComputePass1Transformation(double line, double& num_slope, double& num_offset,
                                                        double& den_slope, double& den_offset) {
  const bool usable = m_dfPass1Denominator != 0;
  num_slope = usable ? m_dfPass1Step : 0;
  num_offset = usable ? m_dfPass1LineSlope * line + m_dfPass1Offset : 0;
  den_slope = 0;
  den_offset = 1;
  return usable;
}

void koJXAffineTransformBase::ComputePass2Transformation(double x, double y, int exchange_input, int exchange_output,
                                                         int shear, double& num_slope, double& num_offset,
                                                         double& den_slope, double& den_offset) {
  const auto [u_x, u_y, u_0] = PassOrder{exchange_input != 0, exchange_output != 0, shear}.WorkingRow(m_dfInverse, 0);
  num_slope = u_x + u_y * shear;
  num_offset = (u_x - num_slope) * x + (u_0 + u_y * y);
  den_slope = 0;
  den_offset = 1;
}
