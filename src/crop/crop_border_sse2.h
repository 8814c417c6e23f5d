// The vector paths of an 8-bit crop with border. Each does as many whole groups of pixels as fit, and gives the column
// at which the scalar path goes on. They round a blend once where that rounds each term.
#pragma once

#include "crop/crop_border_job.h"

namespace kojx::crop {

inline constexpr int kRgbaGroup = 4;
inline constexpr int kYccGroup = 8;

using ByteJob = Job<koJXCropBorderFormatUByte>;
using ByteWeights = Weights<koJXCropBorderFormatUByte>;

/// For a black level of 0 only.
int PremultiplyRgbaSse2(const ByteJob& job, const Line<uint8_t>& line);
int ShadeRgbaSse2(const ByteJob& job, const Line<uint8_t>& line, ByteWeights row, Span span);

/// Leaves the alpha plane to the caller.
int PremultiplyYccSse2(const ByteJob& job, const Line<uint8_t>& line);
int ShadeYccSse2(const ByteJob& job, const Line<uint8_t>& line, ByteWeights row, Span span);

}  // namespace kojx::crop
