// The SSE2 kernels of the advanced colour correction. Each corrects the leading `columns` of a row, a whole number of
// its groups, and OptimizedColorCorrection says when it may.
#pragma once

#include "grade/advanced/params.h"

namespace kojx::grade {

void Rgba8KernelRow(const Row& row, int columns, const ColorCorrectionParams& params);
/// CbYCrY without a secondary change of luma, and with one.
void Ycc8KernelRow(const Row& row, int columns, const ColorCorrectionParams& params);
void Ycc8DeltaLumaKernelRow(const Row& row, int columns, const ColorCorrectionParams& params);

}  // namespace kojx::grade
