#include "filter/blur/window_filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

#include "jx/base/rounding.h"
#include "jx/pixel/sse2.h"

namespace kojx::filter {
namespace {

// ---- One pass

/// How many entries after it came in, a sample leaves the flat part of a window and the whole of it.
struct Delays {
  int flat;
  int window;
};

/// Calls `recursion(entering, leaving_flat, leaving)` for each entry that `load(way, index)` gives, with zeros before
/// the start of the line. From the first whole window on, the results go to `store(way, index, result)` in reverse.
///
/// Each step waits for the one before, so several independent ways run side by side, each on a copy of the recursion.
template <int... kWays, class Load, class Store, class Recursion>
void RunPass(std::integer_sequence<int, kWays...>, Delays delays, ptrdiff_t count, Load load, Store store,
             const Recursion& recursion) {
  using Value = decltype(load(0, 0));
  Recursion ways[] = {(static_cast<void>(kWays), recursion)...};
  const auto fill = [&](int way, ptrdiff_t i) {
    const auto result = ways[way](load(way, i), i >= delays.flat ? load(way, i - delays.flat) : Value{}, Value{});
    if (i == delays.window - 1) store(way, count - 1 - i, result);
  };
  const auto slide = [&](int way, ptrdiff_t i) {
    store(way, count - 1 - i, ways[way](load(way, i), load(way, i - delays.flat), load(way, i - delays.window)));
  };
  for (ptrdiff_t i = 0; i < delays.window; ++i) (fill(kWays, i), ...);
  for (ptrdiff_t i = delays.window; i < count; ++i) (slide(kWays, i), ...);
}

template <int kCount>
constexpr std::make_integer_sequence<int, kCount> kWaysOf;

/// A pass over one channel or four, a sample at a time.
template <class Sample, class Recursion>
[[gnu::flatten]] void RunChannels(Delays delays, int channels, int count, const Sample* in, Sample* out,
                                  const Recursion& recursion) {
  const auto load = [=](int channel, ptrdiff_t i) { return in[i * channels + channel]; };
  const auto store = [=](int channel, ptrdiff_t i, Sample result) { out[i * channels + channel] = result; };
  if (channels == 4) {
    RunPass(kWaysOf<4>, delays, count, load, store, recursion);
  } else {
    RunPass(kWaysOf<1>, delays, count, load, store, recursion);
  }
}

/// A pass with the four floats of an entry in one vector.
template <class Recursion>
[[gnu::flatten]] void RunFloatVectors(Delays delays, int count, const float* in, float* out,
                                      const Recursion& recursion) {
  const auto load = [=](int, ptrdiff_t i) { return sse2::LoadFloats(in + 4 * i); };
  const auto store = [=](int, ptrdiff_t i, __m128 result) { sse2::Store(out + 4 * i, result); };
  RunPass(kWaysOf<1>, delays, count, load, store, recursion);
}

/// A pass over `kPairs` pairs of lines, with an entry of both lines of a pair in one vector.
template <int kPairs, class Recursion>
[[gnu::flatten]] void RunPairsAtOnce(Delays delays, int count, const LinePass* first, const Recursion& recursion) {
  LinePass lines[2 * kPairs];
  std::copy_n(first, 2 * kPairs, lines);
  const auto load = [&](int pair, ptrdiff_t i) {
    return _mm_unpacklo_epi64(sse2::Load<8>(lines[2 * pair].in + 4 * i), sse2::Load<8>(lines[2 * pair + 1].in + 4 * i));
  };
  const auto store = [&](int pair, ptrdiff_t i, __m128i result) {
    sse2::Store<8>(lines[2 * pair].out + 4 * i, result);
    sse2::Store<8>(lines[2 * pair + 1].out + 4 * i, _mm_unpackhi_epi64(result, result));
  };
  RunPass(kWaysOf<kPairs>, delays, count, load, store, recursion);
}

template <class Recursion>
void RunLinePairs(Delays delays, int count, std::span<const LinePass> lines, const Recursion& recursion) {
  constexpr int kAtOnce = koJXBlur2Pass1D::kLinesAtOnce;
  if (lines.size() == kAtOnce) return RunPairsAtOnce<kAtOnce / 2>(delays, count, lines.data(), recursion);
  for (size_t i = 0; i < lines.size(); i += 2) RunPairsAtOnce<1>(delays, count, &lines[i], recursion);
}

// ---- Fixed point

constexpr int32_t kHalfQ16 = 1 << 15;
constexpr int16_t kHalfQ15 = 1 << 14;

/// In 64 bits, so that sums of products can be formed first and wrapped to 32 bits once.
int64_t ToQ16(double coefficient) { return RoundSaturate<int32_t>(65536 * coefficient); }
int16_t ToQ15(double coefficient) { return Saturate<int16_t>(ToQ16(coefficient) >> 1); }

/// Eight 32-bit sums in Q15.
struct Q15Sums {
  __m128i low;
  __m128i high;

  static Q15Sums Half() { return {_mm_set1_epi32(kHalfQ15), _mm_set1_epi32(kHalfQ15)}; }

  Q15Sums operator+(const Q15Sums& other) const {
    return {_mm_add_epi32(low, other.low), _mm_add_epi32(high, other.high)};
  }
  /// The floor, saturated to 16 bits.
  __m128i Whole() const { return _mm_packs_epi32(_mm_srai_epi32(low, 15), _mm_srai_epi32(high, 15)); }
};

/// Computes first * a + second * b in eight 16-bit lanes.
class Q15Weights {
 public:
  Q15Weights(int first, int second)
      : weights_(_mm_unpacklo_epi16(_mm_set1_epi16(Wrap<int16_t>(first)), _mm_set1_epi16(Wrap<int16_t>(second)))) {}

  Q15Sums operator()(__m128i a, __m128i b) const {
    return {_mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights_), _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights_)};
  }

 private:
  __m128i weights_;
};

// ---- The two windows

/// The weights are gain * decay^k. Untruncated, the two passes would have a variance of sigma^2.
class koJXBlurIIR1D final : public koJXBlur2Pass1D {
 public:
  using koJXBlur2Pass1D::koJXBlur2Pass1D;

 private:
  void ParametersHaveChanged() override {
    // Below this the difference in the formula is all rounding error, and the window is one tap anyway.
    constexpr double kLeastSigma = 1e-5;
    const double s = m_dfSigma;
    const double rate = s < kLeastSigma ? 1 : (std::sqrt(8 * s * s + 4) - 2) / (2 * s * s);
    m_dfDecay = 1 - rate;
    const double cut_off = std::pow(m_dfDecay, m_uRadius + 1.0);
    m_dfGain = rate / (1 - cut_off);
    m_dfTailEnd = rate * cut_off / (1 - cut_off);
  }

  Delays GetDelays() const { return {.flat = m_uRadius + 1, .window = m_uRadius + 1}; }

  void Execute1PassQ16(int channels, int count, const int16_t* in, int16_t* out) const override {
    const int64_t gain = ToQ16(m_dfGain), decay = ToQ16(m_dfDecay), tail_end = ToQ16(m_dfTailEnd);
    int32_t sum = 0;
    RunChannels(GetDelays(), channels, count, in, out, [=](int16_t entering, int16_t, int16_t leaving) mutable {
      sum = Wrap<int32_t>(decay * sum - tail_end * leaving + gain * entering + kHalfQ16) >> 16;
      return int16_t(sum);
    });
  }

  void Execute1PassRGBA2Rows_SSE2(int count, std::span<const LinePass> lines) const override {
    const Q15Weights ends(ToQ15(m_dfGain), -ToQ15(m_dfTailEnd));
    const Q15Weights decay_and_round(ToQ15(m_dfDecay), kHalfQ15);
    __m128i sum = _mm_setzero_si128();
    RunLinePairs(GetDelays(), count, lines, [=](__m128i entering, __m128i, __m128i leaving) mutable {
      sum = (ends(entering, leaving) + decay_and_round(sum, _mm_set1_epi16(1))).Whole();
      return sum;
    });
  }

  void Execute1Pass(int channels, int count, const float* in, float* out) const override {
    double sum = 0;
    RunChannels(GetDelays(), channels, count, in, out, [this, sum](double entering, double, double leaving) mutable {
      sum = sum * m_dfDecay + entering * m_dfGain - leaving * m_dfTailEnd;
      return float(sum);
    });
  }

  void Execute1PassRGBA_SSE2(int count, const float* in, float* out) const override {
    const float gain = float(m_dfGain), decay = float(m_dfDecay), tail_end = float(m_dfTailEnd);
    __m128 sum = _mm_setzero_ps();
    RunFloatVectors(GetDelays(), count, in, out, [=](__m128 entering, __m128, __m128 leaving) mutable {
      sum = sum * decay - leaving * tail_end + entering * gain;
      return sum;
    });
  }

  double m_dfGain = 0;     ///< The weight of the newest sample.
  double m_dfDecay = 0;    ///< From one weight to the next.
  double m_dfTailEnd = 0;  ///< The weight that a sample would have as it leaves the window.
};

/// Equal weights, followed by a shoulder that decays. The flat part and the shoulder each have a running sum.
class koJXBlurUniformIIR1D final : public koJXBlur2Pass1D {
 public:
  using koJXBlur2Pass1D::koJXBlur2Pass1D;

 private:
  /// A fit of two straight lines, which gives the window a spread of about sigma.
  static double FlatLength(double sigma) {
    constexpr double kKnee = 5.3;
    const auto first_line = [](double s) { return 1.38 * s - 0.28; };
    return sigma < kKnee ? std::max(0.0, first_line(sigma)) : (sigma - kKnee) * 1.61 + first_line(kKnee);
  }

  void ParametersHaveChanged() override {
    const double flat_length = std::min<double>(m_uRadius, FlatLength(m_dfSigma));
    m_uFlatTaps = TruncSaturate<int>(flat_length);
    m_dfDecay = std::exp(-1.83 / m_dfSigma);

    const int shoulder_taps = m_uRadius - m_uFlatTaps;
    const double first_weight = m_dfDecay > 0 ? std::exp(std::log(m_dfDecay) * (1 - flat_length + m_uFlatTaps)) : 0;
    double shoulder = 0;
    for (int i = 0; i < shoulder_taps; ++i) shoulder = shoulder * m_dfDecay + first_weight;

    m_dfNorm = (m_uFlatTaps + 1) + shoulder;
    m_dfTailStart = first_weight / m_dfNorm;
    m_dfTailEnd = std::pow(m_dfDecay, shoulder_taps) * first_weight / m_dfNorm;
  }

  Delays GetDelays() const { return {.flat = m_uFlatTaps + 1, .window = m_uRadius + 1}; }

  void Execute1PassQ16(int channels, int count, const int16_t* in, int16_t* out) const override {
    const int64_t level = ToQ16(1 / m_dfNorm), decay = ToQ16(m_dfDecay);
    const int64_t tail_start = ToQ16(m_dfTailStart), tail_end = ToQ16(m_dfTailEnd);
    int64_t flat = kHalfQ16;
    int64_t shoulder = 0;
    const auto recursion = [=](int16_t entering, int16_t leaving_flat, int16_t leaving) mutable {
      flat += (entering - leaving_flat) * level;
      shoulder = (Wrap<int32_t>(shoulder + kHalfQ16) >> 16) * decay + leaving_flat * tail_start - leaving * tail_end;
      return Wrap<int16_t>((flat + shoulder) >> 16);
    };
    RunChannels(GetDelays(), channels, count, in, out, recursion);
  }

  // Both sums carry a rounding half, so this comes out half a step higher than Q16.
  void Execute1PassRGBA2Rows_SSE2(int count, std::span<const LinePass> lines) const override {
    const Q15Weights flat_ends(ToQ15(1 / m_dfNorm), -ToQ15(1 / m_dfNorm));
    const Q15Weights shoulder_ends(ToQ15(m_dfTailStart), -ToQ15(m_dfTailEnd));
    const Q15Weights decay_and_round(ToQ15(m_dfDecay), kHalfQ15);
    Q15Sums flat = Q15Sums::Half();
    Q15Sums shoulder = Q15Sums::Half();
    const auto recursion = [=](__m128i entering, __m128i leaving_flat, __m128i leaving) mutable {
      flat = flat + flat_ends(entering, leaving_flat);
      shoulder = shoulder_ends(leaving_flat, leaving) + decay_and_round(shoulder.Whole(), _mm_set1_epi16(1));
      return (flat + shoulder).Whole();
    };
    RunLinePairs(GetDelays(), count, lines, recursion);
  }

  void Execute1Pass(int channels, int count, const float* in, float* out) const override {
    double flat = 0;
    double shoulder = 0;
    const auto recursion = [this, flat, shoulder](double entering, double leaving_flat, double leaving) mutable {
      flat += (entering - leaving_flat) / m_dfNorm;
      shoulder = shoulder * m_dfDecay + leaving_flat * m_dfTailStart - leaving * m_dfTailEnd;
      return float(flat + shoulder);
    };
    RunChannels(GetDelays(), channels, count, in, out, recursion);
  }

  void Execute1PassRGBA_SSE2(int count, const float* in, float* out) const override {
    const float level = float(1 / m_dfNorm), decay = float(m_dfDecay);
    const float tail_start = float(m_dfTailStart), tail_end = float(m_dfTailEnd);
    __m128 flat = _mm_setzero_ps();
    __m128 shoulder = _mm_setzero_ps();
    RunFloatVectors(GetDelays(), count, in, out, [=](__m128 entering, __m128 leaving_flat, __m128 leaving) mutable {
      flat += (entering - leaving_flat) * level;
      shoulder = shoulder * decay - leaving * tail_end + leaving_flat * tail_start;
      return flat + shoulder;
    });
  }

  int m_uFlatTaps = 0;       ///< The flat part has one tap more than this.
  double m_dfNorm = 1;       ///< The sum of the weights when those of the flat part are 1.
  double m_dfDecay = 0;      ///< From one weight of the shoulder to the next.
  double m_dfTailStart = 0;  ///< The first weight of the shoulder.
  double m_dfTailEnd = 0;    ///< The weight that a sample would have as it leaves the window.
};

}  // namespace

std::unique_ptr<koJXBlur2Pass1D> koJXBlur2Pass1D::Make(WindowShape shape, double sigma, int radius, bool sse2) {
  std::unique_ptr<koJXBlur2Pass1D> filter;
  if (shape == WindowShape::kExponential) {
    filter = std::make_unique<koJXBlurIIR1D>(sigma, radius, sse2);
  } else {
    filter = std::make_unique<koJXBlurUniformIIR1D>(sigma, radius, sse2);
  }
  if (filter->Blurs()) filter->ParametersHaveChanged();
  return filter;
}

void koJXBlur2Pass1D::ExecuteQ16(int channels, int count, int16_t* line, int16_t* scratch) const {
  if (!Blurs()) return;
  Execute1PassQ16(channels, count, line, scratch);
  Execute1PassQ16(channels, count - m_uRadius, scratch, line + ptrdiff_t{m_uRadius} * channels);
}

void koJXBlur2Pass1D::ExecuteRGBA(int count, int16_t* line, int16_t* scratch) const {
  ExecuteQ16(4, count, line, scratch);
}

void koJXBlur2Pass1D::ExecuteMONO8(int count, int16_t* line, int16_t* scratch) const {
  ExecuteQ16(1, count, line, scratch);
}

void koJXBlur2Pass1D::ExecuteRGBA2Rows(int count, std::span<int16_t* const> lines, Plane<int16_t>& scratch) const {
  if (!m_bSSE2) {
    for (int16_t* line : lines) ExecuteRGBA(count, line, scratch[0]);
  } else if (Blurs()) {
    std::array<LinePass, kLinesAtOnce> there;
    std::array<LinePass, kLinesAtOnce> back;
    for (size_t i = 0; i < lines.size(); ++i) {
      there[i] = {.in = lines[i], .out = scratch[i]};
      back[i] = {.in = scratch[i], .out = lines[i] + ptrdiff_t{m_uRadius} * 4};
    }
    Execute1PassRGBA2Rows_SSE2(count, std::span(there).first(lines.size()));
    Execute1PassRGBA2Rows_SSE2(count - m_uRadius, std::span(back).first(lines.size()));
  }
}

void koJXBlur2Pass1D::Execute(int channels, int count, float* line, float* scratch) const {
  if (!Blurs()) return;
  Execute1Pass(channels, count, line, scratch);
  Execute1Pass(channels, count - m_uRadius, scratch, line + ptrdiff_t{m_uRadius} * channels);
}

void koJXBlur2Pass1D::ExecuteRGBA(int count, float* line, float* scratch) const {
  if (!m_bSSE2) {
    Execute(4, count, line, scratch);
  } else if (Blurs()) {
    Execute1PassRGBA_SSE2(count, line, scratch);
    Execute1PassRGBA_SSE2(count - m_uRadius, scratch, line + ptrdiff_t{m_uRadius} * 4);
  }
}

}  // namespace kojx::filter
