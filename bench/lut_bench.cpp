/*
 * Times one-dimensional and three-dimensional lookup tables over several pixel formats. Curve and
 * Cube compute the table data, TimeCurves and TimeCube wrap it in a lookup object, and the jobs
 * choose the format and the interpolation. The tables are rebuilt for each run, outside the timed
 * part. They stay alive until the timing ends, so the pointers given to the lookup object remain
 * good.
 */
#include <vector>

#include "bench.h"
#include "jx/lut/lut_1d.h"
#include "jx/lut/lut_3d.h"

namespace jxbench {
namespace {

/// A gamma-like curve of 1024 entries, a different one for each channel.
std::vector<float> Curve(int channel) {
  std::vector<float> table(1024);
  // A square law scaled per channel: the last entry is 0.7 for channel 0 and 1.0 for channel 3.
  // Entry 512 of channel 0 is about 0.2505 * 0.7 = 0.175. The largest i * i is 1046529, which a
  // float holds exactly.
  for (int i = 0; i < 1024; ++i) table[i] = float(i * i) / (1023.0f * 1023.0f) * (0.7f + 0.1f * float(channel));
  return table;
}

void TimeCurves(Timer& timer, const _hmwUID& format, koJXLUTInterpolationType interpolation,
                koJXLUTExtrapolationType extrapolation) {
  const std::vector<float> red = Curve(0), green = Curve(1), blue = Curve(2), alpha = Curve(3);
  const float min[4] = {0, 0, 0, 0}, max[4] = {1, 1, 1, 1};
  // The 1024 must equal the length of the tables that Curve returns.
  koJX1DLUT lut(red.data(), green.data(), blue.data(), alpha.data(), 1024, min, max);
  lut.m_Interpolation = interpolation;
  lut.m_Extrapolation = extrapolation;
  timer.TimeEffect(lut, format);
}

/// A cube of 33 points on each axis that twists the colours a little.
std::vector<float> Cube() {
  constexpr int kSize = 33;
  std::vector<float> cube;
  for (int r = 0; r < kSize; ++r) {
    for (int g = 0; g < kSize; ++g) {
      for (int b = 0; b < kSize; ++b) {
        const float red = float(r) / 32, green = float(g) / 32, blue = float(b) / 32;
        // Blue varies fastest, so the point (r, g, b) starts at 3 * ((r * 33 + g) * 33 + b). Every
        // result stays within 0 to 1: r = 32, g = 0, b = 16 gives 0.8, 0 and 0.5.
        cube.insert(cube.end(), {0.8f * red + 0.2f * green, green * green, 0.5f * (blue + red * blue)});
      }
    }
  }
  return cube;
}

void TimeCube(Timer& timer, const _hmwUID& format, koJX3LUTInterpolationType interpolation) {
  const std::vector<float> cube = Cube();
  // The 33 repeats kSize in Cube, and the 32 that Cube divides by is one less; the three have to
  // change together.
  koJX3DLUT lut(cube.data(), 33, 0, 1, interpolation);
  timer.TimeEffect(lut, format);
}

const Job kCurvesBytes("lut1d_rgba8", Threads::kParallel,
                       [](Timer& timer) { TimeCurves(timer, OXELUID_RGBA_RAW_32, koJXLUTLinear, koJXLUTLinearEnds); });

// Clamps beyond the ends of the curve, where the 8-bit and 10-bit jobs use linear ends.
const Job kCurvesFloats("lut1d_float", Threads::kParallel,
                        [](Timer& timer) { TimeCurves(timer, OXELUID_RGBA_FLOAT, koJXLUTLinear, koJXLUTClamp); });

const Job kCurvesTenBit("lut1d_rgb10", Threads::kParallel,
                        [](Timer& timer) { TimeCurves(timer, OXELUID_RGB_10LE, koJXLUTLinear, koJXLUTLinearEnds); });

const Job kCubeBytes("lut3d_rgba8", Threads::kParallel,
                     [](Timer& timer) { TimeCube(timer, OXELUID_RGBA_RAW_32, koJX3LUTTrilinear); });

const Job kCubeTetrahedral("lut3d_float_tetra", Threads::kParallel,
                           [](Timer& timer) { TimeCube(timer, OXELUID_RGBA_FLOAT, koJX3LUTTetrahedral); });

}  // namespace
}  // namespace jxbench
