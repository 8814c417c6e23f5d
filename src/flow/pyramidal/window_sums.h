// The uniform window of the gradient flow, summed straight from the derivatives whose products it smooths.
#pragma once

#include "jx/processor/row_runner.h"

namespace kojx::flow {

/// The radius of the square window of UniformBlur for the deviation `sigma`: that of a box of variance sigma^2.
long UniformRadius(double sigma);

/// `out` = UniformBlur of the products a[k] b[k] of two width x height arrays, without the products being stored:
/// the same sums in the same order. `scratch` holds width x height doubles. For passes that RowsGoInGroups lets go in
/// groups; it does not poll.
void UniformBlurOfProducts(const RunSettings& settings, const double* a, const double* b, double* out, long width,
                           long height, long radius, double* scratch);

}  // namespace kojx::flow
