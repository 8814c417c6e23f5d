/*
 * Turns sigma and radius into the weights of two one-sided windows, an exponential one and a flat
 * one with a decaying shoulder, and runs them by recursion in fixed point, double or single
 * precision. The coefficients have to be derived before a pass, since the recursions only read
 * them. A line pass writes its results in reverse, so a second pass over those makes the blur
 * symmetric and restores the order. The column blur gets the same symmetry by walking the rows
 * down and then up. Running sums belong to one pass and start afresh in the next.
 */
#include "jx/filter/window_filters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "filter/blur/window_pass.h"
#include "filter/blur/window_q15_sse2.h"
#include "jx/base/globals.h"
#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/pixel/sse2.h"

using namespace kojx;
using namespace kojx::filter;

namespace {

// Added before a shift right by 16, this turns the floor into rounding to nearest: 1.5 is 98304 in
// Q16, and 98304 + 32768 shifts down to 2.
constexpr int32_t kHalfQ16 = 1 << 15;

int32_t ToQ16(double coefficient) { return RoundSaturate<int32_t>(65536 * coefficient); }

// ---- The exponential window. In Q16, sums of products are formed in 64 bits and wrapped to 32 bits once.

auto Q16Recursion(const koJXBlurIIR1D& filter) {
  const int64_t gain = filter.m_nGainQ16;
  const int64_t decay = filter.m_nDecayQ16;
  const int64_t tail_end = filter.m_nTailEndQ16;
  int32_t sum = 0;
  return [=](int16_t entering, int16_t, int16_t leaving) mutable {
    // The shift leaves a value of 16 bits, so the cast below loses nothing. The rounded sum is
    // also what the next step decays, so rounding at another point would change later results too.
    sum = Wrap<int32_t>(decay * sum - tail_end * leaving + gain * entering + kHalfQ16) >> 16;
    return int16_t(sum);
  };
}

auto DoubleRecursion(const koJXBlurIIR1D& filter) {
  // The filter is held by reference and must outlive the callable. The sum stays in double; only
  // the result is narrowed, so that rounding is not fed back.
  return [&filter, sum = 0.0](double entering, double, double leaving) mutable {
    sum = sum * filter.m_dfDecay + entering * filter.m_dfGain - leaving * filter.m_dfTailEnd;
    return float(sum);
  };
}

auto SingleRecursion(const koJXBlurIIR1D& filter) {
  const float gain = float(filter.m_dfGain);
  const float decay = float(filter.m_dfDecay);
  const float tail_end = float(filter.m_dfTailEnd);
  __m128 sum = _mm_setzero_ps();
  return [=](__m128 entering, __m128, __m128 leaving) mutable {
    sum = sum * decay - leaving * tail_end + entering * gain;
    return sum;
  };
}

// ---- The flat window. The flat part and the shoulder each have a running sum.

/// A fit of two straight lines, which gives the window a spread of about sigma.
double FlatLength(double sigma) {
  // The lines meet at the knee, so the length has no jump there. Sigma 2 gives 2.48 and sigma 10
  // gives about 14.6; below about 0.2 the first line is negative and the length is 0.
  constexpr double kKnee = 5.3;
  const auto first_line = [](double spread) { return 1.38 * spread - 0.28; };
  return sigma < kKnee ? std::max(0.0, first_line(sigma)) : (sigma - kKnee) * 1.61 + first_line(kKnee);
}

auto Q16Recursion(const koJXBlurUniformIIR1D& filter) {
  const int64_t level = filter.m_nInvNormQ16;
  const int64_t decay = filter.m_nDecayQ16;
  const int64_t tail_start = filter.m_nTailStartQ16;
  const int64_t tail_end = filter.m_nTailEndQ16;
  // The rounding half goes in once and stays. A sample is added and later subtracted with the same
  // unshifted product, so this sum does not drift, however long the line is.
  int64_t flat = kHalfQ16;
  int64_t shoulder = 0;
  return [=](int16_t entering, int16_t leaving_flat, int16_t leaving) mutable {
    flat += (entering - leaving_flat) * level;
    // A sample moves from the flat sum to the shoulder in the step in which it leaves the flat
    // part. The half here rounds only the value to be decayed; the result is rounded by the half
    // in the flat sum.
    shoulder = (Wrap<int32_t>(shoulder + kHalfQ16) >> 16) * decay + leaving_flat * tail_start - leaving * tail_end;
    return Wrap<int16_t>((flat + shoulder) >> 16);
  };
}

auto DoubleRecursion(const koJXBlurUniformIIR1D& filter) {
  return [&filter, flat = 0.0, shoulder = 0.0](double entering, double leaving_flat, double leaving) mutable {
    flat += (entering - leaving_flat) / filter.m_dfNorm;
    shoulder = shoulder * filter.m_dfDecay + leaving_flat * filter.m_dfTailStart - leaving * filter.m_dfTailEnd;
    return float(flat + shoulder);
  };
}

auto SingleRecursion(const koJXBlurUniformIIR1D& filter) {
  const float level = float(1 / filter.m_dfNorm);
  const float decay = float(filter.m_dfDecay);
  const float tail_start = float(filter.m_dfTailStart);
  const float tail_end = float(filter.m_dfTailEnd);
  __m128 flat = _mm_setzero_ps();
  __m128 shoulder = _mm_setzero_ps();
  return [=](__m128 entering, __m128 leaving_flat, __m128 leaving) mutable {
    flat += (entering - leaving_flat) * level;
    shoulder = shoulder * decay - leaving * tail_end + leaving_flat * tail_start;
    return flat + shoulder;
  };
}

// ---- One pass of either window

/// A sample at a time.
template <class Sample, class Recursion>
void RunChannels(Delays delays, unsigned channels, unsigned count, const Sample* in, Sample* out,
                 const Recursion& recursion) {
  const auto run = [&](auto ways, unsigned first) {
    const auto load = [=](int way, ptrdiff_t i) { return in[i * channels + first + way]; };
    const auto store = [=](int way, ptrdiff_t i, Sample result) { out[i * channels + first + way] = result; };
    RunPass(ways, delays, count, load, store, recursion);
  };
  // Any other channel count takes one pass per channel over the interleaved line.
  if (channels == 4) return run(kWaysOf<4>, 0);
  for (unsigned channel = 0; channel < channels; ++channel) run(kWaysOf<1>, channel);
}

template <class Filter>
void RunQ15(const Filter& filter, unsigned count, const short* in_a, const short* in_b, short* out_a, short* out_b) {
  // Eight lanes hold one pixel of both lines, so a single way does the work of eight. Both lines
  // must have `count` entries.
  const auto load = [=](int, ptrdiff_t i) { return LoadPixelPair(in_a + 4 * i, in_b + 4 * i); };
  const auto store = [=](int, ptrdiff_t i, __m128i result) { StorePixelPair(out_a + 4 * i, out_b + 4 * i, result); };
  RunPass(kWaysOf<1>, DelaysOf(filter), count, load, store, Q15Recursion(filter));
}

template <class Filter>
void RunSingle(const Filter& filter, unsigned count, const float* in, float* out) {
  const auto load = [=](int, ptrdiff_t i) { return sse2::LoadFloats(in + 4 * i); };
  const auto store = [=](int, ptrdiff_t i, __m128 result) { sse2::Store(out + 4 * i, result); };
  RunPass(kWaysOf<1>, DelaysOf(filter), count, load, store, SingleRecursion(filter));
}

// ---- Columns

/// Four neighbouring columns, in the order of a pass.
template <class T>
struct Columns {
  T* first;
  ptrdiff_t stride;

  T* operator[](ptrdiff_t row) const { return first + row * stride; }
  // Row 0 of the reversed view is the last row, and the negative stride walks upwards. No samples
  // move.
  Columns Reversed(ptrdiff_t rows) const { return {(*this)[rows - 1], -stride}; }
};

/// Unlike RunPass it keeps the order, and the results of the windows that are not yet whole.
template <class T>
void RunColumns(const koJXBlurIIR1D& filter, ptrdiff_t taps, ptrdiff_t rows, Columns<T> in, Columns<float> out) {
  // The leaving row is negative until the window has filled, and counts as zero then.
  const auto load = [&](ptrdiff_t row) { return row >= 0 ? sse2::LoadAsFloats(in[row]) : _mm_setzero_ps(); };
  auto recursion = SingleRecursion(filter);
  for (ptrdiff_t row = 0; row < rows; ++row) sse2::Store(out[row], recursion(load(row), __m128{}, load(row - taps)));
}

template <class T>
int BlurColumns(const koJXBlurIIR1D& filter, Columns<T> in, int rows, int kernel_size, Columns<float> out,
                int channels) {
  if (kernel_size < 2 || rows < 1 || channels < 1) return 0;
  // The tail weight was derived for radius + 1 taps, so half the kernel size has to equal the
  // filter's radius. With kernel size 5 and 10 rows, there are 3 taps and 14 rows are read and
  // written; rows 2 to 11 of the output hold whole windows.
  const ptrdiff_t taps = kernel_size / 2 + 1;
  const ptrdiff_t all_rows = ptrdiff_t{rows} + kernel_size - 1;
  AlignedBuffer<float> scratch(all_rows, 4);
  if (!scratch) return 0;

  const Columns<float> between{scratch.data(), 4};
  int done = 0;
  // The output stride is also the number of samples in a row. Up to three last columns are left
  // for the caller: a width of 10 with one channel gives 8.
  for (; done + ptrdiff_t{4} <= out.stride; done += 4, in.first += 4, out.first += 4) {
    RunColumns(filter, taps, all_rows, in, between);
    RunColumns(filter, taps, all_rows, between.Reversed(all_rows), out.Reversed(all_rows));
  }
  return done / channels;
}

}  // namespace

// ---- koJXBlur2Pass1D

koJXBlur2Pass1D::koJXBlur2Pass1D() : m_bSSE2(UseSse2()) {}

void koJXBlur2Pass1D::ExecuteRGBA(unsigned count, short* line, short* scratch) {
  // The count is unsigned, so `count - m_uRadius` would wrap without this check.
  if (!Blurs() || count <= m_uRadius) return;
  Execute1PassRGBA(count, line, scratch);
  // With 10 entries and radius 2, the first pass leaves 8 results and this one writes 6, to
  // entries 2 to 7. If the count is at most twice the radius, no window is whole here and the line
  // keeps its samples.
  Execute1PassRGBA(count - m_uRadius, scratch, line + 4 * ptrdiff_t{m_uRadius});
}

void koJXBlur2Pass1D::ExecuteRGBA2Rows(unsigned count, short* line_a, short* line_b, short* scratch_a,
                                       short* scratch_b) {
  if (!Blurs() || count <= m_uRadius) return;
  if (m_bSSE2) {
    const ptrdiff_t margin = 4 * ptrdiff_t{m_uRadius};
    Execute1PassRGBA2Rows_SSE2(count, line_a, line_b, scratch_a, scratch_b);
    Execute1PassRGBA2Rows_SSE2(count - m_uRadius, scratch_a, scratch_b, line_a + margin, line_b + margin);
  } else {
    ExecuteRGBA(count, line_a, scratch_a);
    ExecuteRGBA(count, line_b, scratch_b);
  }
}

// ---- koJXBlurIIR1D

void koJXBlurIIR1D::ParametersHaveChanged() {
  if (!Blurs()) return;
  // Below this the difference in the formula is all rounding error, and the window is one tap anyway.
  constexpr double kLeastSigma = 1e-5;
  const double variance = m_dfSigma * m_dfSigma;
  // The positive root of variance * rate² + 2 * rate - 2 = 0, which gives two opposite passes of
  // the endless window a variance of sigma². Sigma 1 gives a rate of about 0.732.
  const double rate = m_dfSigma < kLeastSigma ? 1 : (std::sqrt(8 * variance + 4) - 2) / (2 * variance);
  m_dfDecay = 1 - rate;
  const double cut_off = std::pow(m_dfDecay, m_uRadius + 1.0);
  // Dividing by what the cut leaves makes the weights sum to one. For sigma 1 and radius 1 they
  // are about 0.789 and 0.211. The tail end is the gain times the cut-off, just what a sample
  // still weighs when it leaves.
  m_dfGain = rate / (1 - cut_off);
  m_dfTailEnd = rate * cut_off / (1 - cut_off);

  m_nGainQ16 = ToQ16(m_dfGain);
  m_nDecayQ16 = ToQ16(m_dfDecay);
  m_nTailEndQ16 = ToQ16(m_dfTailEnd);
}

void koJXBlurIIR1D::Execute1PassRGBA(unsigned count, short* in, short* out) {
  RunChannels(DelaysOf(*this), 4, count, in, out, Q16Recursion(*this));
}

void koJXBlurIIR1D::Execute1PassMONO8(unsigned count, short* in, short* out) {
  RunChannels(DelaysOf(*this), 1, count, in, out, Q16Recursion(*this));
}

void koJXBlurIIR1D::Execute1PassRGBA2Rows_SSE2(unsigned count, short* in_a, short* in_b, short* out_a, short* out_b) {
  RunQ15(*this, count, in_a, in_b, out_a, out_b);
}

void koJXBlurIIR1D::Execute1Pass(unsigned channels, unsigned count, float* in, float* out) {
  RunChannels(DelaysOf(*this), channels, count, in, out, DoubleRecursion(*this));
}

void koJXBlurIIR1D::Execute1PassRGBA_SSE2(unsigned count, float* in, float* out) { RunSingle(*this, count, in, out); }

int koJXBlurIIR1D::Convolve2PassFloatVerticalPass_SSE2(float* in, int rows, int kernel_size, int in_stride, float* out,
                                                       int width, int channels) {
  return BlurColumns<float>(*this, {in, in_stride}, rows, kernel_size, {out, width}, channels);
}

// Only the first pass reads 16-bit samples; its results, and so the second pass, are in float.
int koJXBlurIIR1D::Convolve2PassFloatVerticalPass_SSE2(short* in, int rows, int kernel_size, int in_stride, float* out,
                                                       int width, int channels) {
  return BlurColumns<short>(*this, {in, in_stride}, rows, kernel_size, {out, width}, channels);
}

// ---- koJXBlurUniformIIR1D

void koJXBlurUniformIIR1D::ParametersHaveChanged() {
  if (!Blurs()) return;
  // The cap keeps the flat taps within the radius, so the unsigned subtraction for the shoulder
  // below cannot wrap.
  m_dfFlatLength = std::min<double>(m_uRadius, FlatLength(m_dfSigma));
  m_uFlatTaps = TruncSaturate<unsigned>(m_dfFlatLength);
  m_dfDecay = std::exp(-1.83 / m_dfSigma);

  const unsigned shoulder_taps = m_uRadius - m_uFlatTaps;
  // The fraction lost in truncating the flat length raises the first shoulder weight. For sigma 2
  // and a radius of at least 3, the length 2.48 leaves 2 taps, and the weight is the decay 0.40 to
  // the power 0.52, about 0.62. A tiny sigma can bring the decay to 0, which has no finite
  // logarithm.
  const double first_weight = m_dfDecay > 0 ? std::exp(std::log(m_dfDecay) * (1 - m_dfFlatLength + m_uFlatTaps)) : 0;
  double shoulder = 0;
  for (unsigned i = 0; i < shoulder_taps; ++i) shoulder = shoulder * m_dfDecay + first_weight;

  // The flat part has one tap more than `m_uFlatTaps`, as the current sample counts too; DelaysOf
  // adds the same one.
  m_dfNorm = (m_uFlatTaps + 1.0) + shoulder;
  m_dfTailStart = first_weight / m_dfNorm;
  // Without shoulder taps the power is 1 and both tail weights are equal. The two delays are then
  // equal as well, so the terms cancel and the shoulder stays zero.
  m_dfTailEnd = std::pow(m_dfDecay, shoulder_taps) * first_weight / m_dfNorm;

  m_nDecayQ16 = ToQ16(m_dfDecay);
  m_nTailStartQ16 = ToQ16(m_dfTailStart);
  m_nTailEndQ16 = ToQ16(m_dfTailEnd);
  m_nInvNormQ16 = ToQ16(1 / m_dfNorm);
}

void koJXBlurUniformIIR1D::Execute1PassRGBA(unsigned count, short* in, short* out) {
  RunChannels(DelaysOf(*this), 4, count, in, out, Q16Recursion(*this));
}

void koJXBlurUniformIIR1D::Execute1PassMONO8(unsigned count, short* in, short* out) {
  RunChannels(DelaysOf(*this), 1, count, in, out, Q16Recursion(*this));
}

void koJXBlurUniformIIR1D::Execute1PassRGBA2Rows_SSE2(unsigned count, short* in_a, short* in_b, short* out_a,
                                                      short* out_b) {
  RunQ15(*this, count, in_a, in_b, out_a, out_b);
}

// Input and output must not overlap, since results are written from the far end while earlier
// samples are still to be read.
void koJXBlurUniformIIR1D::Execute1Pass(unsigned channels, unsigned count, float* in, float* out) {
  RunChannels(DelaysOf(*this), channels, count, in, out, DoubleRecursion(*this));
}

void koJXBlurUniformIIR1D::Execute1PassRGBA_SSE2(unsigned count, float* in, float* out) {
  RunSingle(*this, count, in, out);
}
