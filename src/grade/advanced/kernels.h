// The SSE2 kernels of the advanced colour correction. Each corrects the leading `columns` of a row, a whole number of
// its groups, and OptimizedColorCorrection says when it may.
#pragma once

#include "grade/advanced/params.h"

namespace kojx::grade {

void Rgba8KernelRow(const Row& row, int columns, const ColorCorrectionParams& params);
/// CbYCrY without a secondary change of luma, and with one.
void Ycc8KernelRow(const Row& row, int columns, const ColorCorrectionParams& params);
void Ycc8DeltaLumaKernelRow(const Row& row, int columns, const ColorCorrectionParams& params);
/// RGBA and CbYCrY in S2.14 and in float, four pixels a step.
void RgbaS2_14KernelRow(const Row& row, int columns, const ColorCorrectionParams& params);
void RgbaFloatKernelRow(const Row& row, int columns, const ColorCorrectionParams& params);
void YccS2_14KernelRow(const Row& row, int columns, const ColorCorrectionParams& params);
void YccFloatKernelRow(const Row& row, int columns, const ColorCorrectionParams& params);
/// Separate alpha planes: 8-bit sixteen pixels a step, S2.14 and float eight.
void Alpha8KernelRow(const Row& row, int columns, const ColorCorrectionParams& params);
void AlphaS2_14KernelRow(const Row& row, int columns, const ColorCorrectionParams& params);
void AlphaFloatKernelRow(const Row& row, int columns, const ColorCorrectionParams& params);

}  // namespace kojx::grade
