// The one-dimensional filters of the two-pass blurs.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "filter/blur/routines.h"

namespace kojx::filter {

/// What one pass over a line reads and writes.
struct LinePass {
  const int16_t* in;
  int16_t* out;
};

/// Blurs lines with a one-sided window of radius + 1 taps, computed by recursion.
///
/// One pass reads `count` entries and writes `count - radius` results in reverse order. So a second pass over those
/// runs the window the other way and restores the order: together they make a symmetric blur.
///
/// There are four arithmetics, which differ in their last bits: Q16, Q15 on two lines at once, double precision, and
/// single precision. The fixed-point ones are for samples below 2^14.
class koJXBlur2Pass1D {
 public:
  static constexpr int kLinesAtOnce = 8;

  /// `sigma` is the spread, in entries. Unless both it and the radius are positive, lines stay as they are.
  static std::unique_ptr<koJXBlur2Pass1D> Make(WindowShape shape, double sigma, int radius, bool sse2);

  koJXBlur2Pass1D(double sigma, int radius, bool sse2) : m_dfSigma(sigma), m_uRadius(radius), m_bSSE2(sse2) {}
  virtual ~koJXBlur2Pass1D() = default;

  // Each of these blurs a line in place, except for `radius` entries at either end. A scratch is as long as its line.

  /// Four samples to an entry, in Q16.
  void ExecuteRGBA(int count, int16_t* line, int16_t* scratch) const;
  /// Pairs of such lines: in Q15 with SSE2, else in Q16. Each line has a scratch row. There are at most
  /// kLinesAtOnce, and that many run much faster than one pair after another.
  void ExecuteRGBA2Rows(int count, std::span<int16_t* const> lines, Plane<int16_t>& scratch) const;
  /// One sample to an entry, in Q16.
  void ExecuteMONO8(int count, int16_t* line, int16_t* scratch) const;
  /// One channel or four, in double precision.
  void Execute(int channels, int count, float* line, float* scratch) const;
  /// Four samples to an entry: in single precision with SSE2, else in double.
  void ExecuteRGBA(int count, float* line, float* scratch) const;

 protected:
  /// Derives the coefficients from the spread and the radius, which are positive.
  virtual void ParametersHaveChanged() = 0;

  virtual void Execute1PassQ16(int channels, int count, const int16_t* in, int16_t* out) const = 0;
  virtual void Execute1PassRGBA2Rows_SSE2(int count, std::span<const LinePass> lines) const = 0;
  virtual void Execute1Pass(int channels, int count, const float* in, float* out) const = 0;
  virtual void Execute1PassRGBA_SSE2(int count, const float* in, float* out) const = 0;

  double m_dfSigma;
  int m_uRadius;
  bool m_bSSE2;

 private:
  bool Blurs() const { return m_dfSigma > 0 && m_uRadius > 0; }
  void ExecuteQ16(int channels, int count, int16_t* line, int16_t* scratch) const;
};

}  // namespace kojx::filter
