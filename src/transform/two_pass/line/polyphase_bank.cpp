/*
 * Computes, at compile time, a Catmull-Rom filter for each pair of scale and phase. The
 * constructor of Tables fills the coefficients and notes for each scale how many leading taps are
 * zero in all phases. The two references at the end make both arrays available under global names.
 */
#include "jx/transform/two_pass/polyphase_bank.h"

#include <algorithm>

namespace kojx::transform {
namespace {

// Each scale stretches the cubic by the inverse of its cut-off.
constexpr double kCutOffs[kCatmullRomScales] = {
    1.00, 0.91, 0.85, 0.789, 0.74, 0.70, 0.67, 0.63, 0.60, 0.57, 0.54, 0.51, 0.48, 0.45, 0.42, 0.39,
    0.37, 0.35, 0.33, 0.31,  0.29, 0.27, 0.25, 0.23, 0.21, 0.19, 0.17, 0.15, 0.13, 0.11, 0.09, 0.07,
};

// Takes a distance that is not negative. The pieces meet at zero for a distance of 1; at 0.5 the
// result is 0.5625, and at 1.5 it is -0.0625.
constexpr double CatmullRom(double distance) {
  if (distance < 1) return (1.5 * distance - 2.5) * distance * distance + 1;
  if (distance < 2) return ((-0.5 * distance + 2.5) * distance - 4) * distance + 2;
  return 0;
}

// The widest filters are cut off by the number of taps, evenly on both sides.
constexpr double RawWeight(int scale, int phase, int tap) {
  constexpr int kReach = kCatmullRomTaps / 2;
  // At phase 0, tap kReach - 1 lies exactly on the position; higher phases move the position
  // towards the next tap.
  const double offset = tap - (kReach - 1) - static_cast<double>(phase) / kCatmullRomPhases;
  const double distance = std::max(offset, -offset);
  return distance < kReach ? CatmullRom(kCutOffs[scale] * distance) : 0;
}

struct Tables {
  float coefficients[kCatmullRomTableSize] = {};
  int first_non_zero[kCatmullRomScales] = {};

  constexpr Tables() {
    for (int scale = 0; scale < kCatmullRomScales; ++scale) {
      first_non_zero[scale] = kCatmullRomTaps;
      for (int phase = 0; phase < kCatmullRomPhases; ++phase) AddFilter(scale, phase);
    }
  }

  constexpr void AddFilter(int scale, int phase) {
    double raw[kCatmullRomTaps] = {};
    double sum = 0;
    for (int tap = 0; tap < kCatmullRomTaps; ++tap) {
      raw[tap] = RawWeight(scale, phase, tap);
      sum += raw[tap];
    }
    float* filter = coefficients + (scale * kCatmullRomPhases + phase) * kCatmullRomTaps;
    for (int tap = 0; tap < kCatmullRomTaps; ++tap) {
      // Dividing by the sum makes up for the stretched and cut-off cubic, so that the weights add
      // up to one but for float rounding.
      filter[tap] = static_cast<float>(raw[tap] / sum);
      if (raw[tap] != 0 && tap < first_non_zero[scale]) first_non_zero[scale] = tap;
    }
  }
};

constexpr Tables kTables;

}  // namespace
}  // namespace kojx::transform

// Being constinit, the references are bound before any dynamic initializer runs, so those may use
// the tables.
constinit const float (&koJXCatmullRomCoefficients)[kojx::kCatmullRomTableSize] = kojx::transform::kTables.coefficients;
constinit const int (&koJXCatmullRomFirstNonZero)[kojx::kCatmullRomScales] = kojx::transform::kTables.first_non_zero;
