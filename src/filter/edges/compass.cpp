// The directional gradient and the emboss: one sweep per row, which starts from the cleared output and keeps, in each
// channel, the largest response of the chosen directions. Both mixes rise with the response, so the largest of the
// mixed responses is the mix of the largest, and one sweep gives what a sweep per direction would.
#include <algorithm>
#include <array>

#include "filter/edges/edge_output.h"
#include "jx/filter/edge_detectors.h"
#include "jx/format/format.h"
#include "jx/processor/kernel_table.h"

using namespace kojx;
using namespace kojx::filter;

namespace {

/// Three rows of weights, from north (line y + 1) to south, each from west to east.
using CompassKernel = std::array<std::array<int8_t, 3>, 3>;

/// The gradient's kernels, in the order of the direction bits: E, NE, N, NW, W, SW, S, SE.
constexpr CompassKernel kCompass[8] = {
    {{{-1, 0, 1}, {-1, 0, 1}, {-1, 0, 1}}}, {{{0, 1, 1}, {-1, 0, 1}, {-1, -1, 0}}},
    {{{1, 1, 1}, {0, 0, 0}, {-1, -1, -1}}}, {{{1, 1, 0}, {1, 0, -1}, {0, -1, -1}}},
    {{{1, 0, -1}, {1, 0, -1}, {1, 0, -1}}}, {{{0, -1, -1}, {1, 0, -1}, {1, 1, 0}}},
    {{{-1, -1, -1}, {0, 0, 0}, {1, 1, 1}}}, {{{-1, -1, 0}, {-1, 0, 1}, {0, 1, 1}}},
};

struct CompassRun {
  unsigned mode = 0;
  ptrdiff_t line_jump = 0;
  bool prepare = true;  ///< Starts from 0 in the enabled channels, rather than from what the output holds.
  std::array<const CompassKernel*, 8> kernels = {};
  int kernel_count = 0;
  double sensitivity = 1;
  double bias = 0;
};

/// The gradient: the response where it passes the threshold, else 0.
template <class T>
struct GradientPolicy {
  static constexpr int kCentreWeight = 0;
  explicit GradientPolicy(const CompassRun& run) : threshold(run.sensitivity, run.bias) {}
  T operator()(int64_t response) const { return threshold(response); }
  EdgeThreshold<T> threshold;
};

/// The emboss: the sample plus the response, saturated.
template <class T>
struct EmbossPolicy {
  static constexpr int kCentreWeight = 1;
  explicit EmbossPolicy(const CompassRun&) {}
  T operator()(int64_t response) const { return Saturate<T>(response); }
};

template <class T>
int64_t Respond(const Window3<T>& window, const CompassKernel& kernel, int centre_weight) {
  int64_t sum = int64_t{centre_weight} * window.At(1, 1);
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; i < 3; ++i) sum += kernel[row][i] * int64_t{window.At(i, 2 - row)};
  }
  return sum;
}

template <class T, int kChannels, class Policy>
void CompassRow(const Row& row, const CompassRun& run) {
  const Policy policy(run);
  const T* in = row.In<T>();
  T* out = row.Out<T>();
  const ptrdiff_t line = run.line_jump / ptrdiff_t{sizeof(T)};
  for (int x = 0; x < row.width; ++x, in += kChannels, out += kChannels) {
    const T mask = row.mask.AtOr(x, koJXFormat<T>::kUnity);
    if (mask == 0) {
      if (run.prepare) std::copy_n(in, kChannels, out);
      continue;
    }
    for (int c = 0; c < kChannels; ++c) {
      if (kChannels == 4 && !(run.mode >> c & 1)) {
        if (run.prepare) out[c] = in[c];
        continue;
      }
      T best = run.prepare ? T{0} : out[c];
      const Window3<T> window{in + c, kChannels, line};
      for (int k = 0; k < run.kernel_count; ++k) {
        const T response = policy(Respond(window, *run.kernels[k], Policy::kCentreWeight));
        best = std::max(best, EdgeMix(in[c], response, mask));
      }
      out[c] = best;
    }
  }
}

using CompassRowKernel = void(const Row&, const CompassRun&);

struct CompassKernels {
  const _hmwUID* format;
  int sample_bytes;
  CompassRowKernel* gradient;
  CompassRowKernel* emboss;
};

template <class T, int kChannels>
constexpr CompassKernels Kernels(const _hmwUID* format) {
  return {format, sizeof(T), CompassRow<T, kChannels, GradientPolicy<T>>, CompassRow<T, kChannels, EmbossPolicy<T>>};
}

constexpr CompassKernels kKernels[] = {
    Kernels<uint8_t, 4>(&OXELUID_RGBA_RAW_32),
    Kernels<uint8_t, 1>(&OXELUID_MONO_RAW_8),
    Kernels<uint16_t, 4>(&OXELUID_RGBA_RAW_64),
    Kernels<uint16_t, 1>(&OXELUID_MONO_RAW_16),
};

bool IsDirectionWord(unsigned directions) { return directions >= 1 && directions <= koJXDirectionAll; }

int SampleBytesOf(const _hmwUID& format) {
  const CompassKernels* kernels = FindKernel(kKernels, format);
  return kernels ? kernels->sample_bytes : 0;
}

/// The kernels of the low eight bits of `directions`, in their order.
void SelectDirections(unsigned directions, CompassRun& run) {
  for (int bit = 0; bit < 8; ++bit) {
    if (directions >> bit & 1) run.kernels[run.kernel_count++] = &kCompass[bit];
  }
}

}  // namespace

namespace kojx::filter {

/// What the gradient and the emboss do alike with the members they inherit, as a friend of each: a step finds the
/// kernels of the input's format, refuses them where they are not of the step's sample size, and runs the effect's own
/// row kernel of them over the processed region with `run`'s settings and the kernels of `directions`, polling the
/// interrupt after each row, or in parallel where no interrupt could see their order. An empty region gives
/// oxelSuccess, as before PrepareData, and no bordered copy the failure oxelErrInputHasNoPixels, as in a step that a
/// host calls after CleanData.
struct CompassStepRun {
  template <class Effect>
  static int Rows(Effect& effect, CompassRowKernel* CompassKernels::*kernel, CompassRun run, unsigned directions,
                  int sample_bytes) {
    const CompassKernels* kernels = FindKernel(kKernels, effect.InputFormat());
    if (!kernels || kernels->sample_bytes != sample_bytes) return effect.Fail(oxelErrFormatNotSupported);
    if (effect.m_oProcessedRegion.IsEmpty()) return oxelSuccess;
    if (!effect.m_pBorderedInput) return effect.Fail(oxelErrInputHasNoPixels);
    SelectDirections(directions, run);
    CompassRowKernel* const row_kernel = kernels->*kernel;
    return effect.ForEachRow({.poll = Poll::kAfterEachRow, .parallel_unless_observed = true},
                             [&](const Row& row) { row_kernel(row, run); });
  }
};

}  // namespace kojx::filter

// ---- The gradient

void koJXGradientImg::Init() {
  m_nDirection = koJXDirectionE;
  m_dfEdgeSensitivity = 1;
  m_dfBias = 0;
  SetRadius(1.0f);
}

int koJXGradientImg::Verify() {
  if (koJXMonadicSpatialProc::Verify() != oxelSuccess) return oxelFailure;
  if (!FindKernel(kKernels, OutputFormat())) return Fail(oxelErrFormatNotSupported);
  if (!IsDirectionWord(m_nDirection)) return Fail(oxelErrInvalidDirection);
  return FailIf(EdgeParameterError(m_dfEdgeSensitivity, m_dfBias));
}

int koJXGradientImg::PrepareData() {
  SetRadius(1.0f);
  return koJXMonadicSpatialProc::PrepareData();
}

int koJXGradientImg::DoEffect() {
  const int sample_bytes = SampleBytesOf(InputFormat());
  if (sample_bytes == 0) return Fail(oxelErrFormatNotSupported);
  // Sensitivity 0 keeps nothing, so the cleared output stands.
  return Run(true, m_dfEdgeSensitivity == 0 ? 0 : m_nDirection, sample_bytes);
}

int koJXGradientImg::PrepareOutput8() { return Run(true, 0, 1); }
int koJXGradientImg::PrepareOutput16() { return Run(true, 0, 2); }
int koJXGradientImg::GradientE8() { return Run(false, koJXDirectionE, 1); }
int koJXGradientImg::GradientNE8() { return Run(false, koJXDirectionNE, 1); }
int koJXGradientImg::GradientN8() { return Run(false, koJXDirectionN, 1); }
int koJXGradientImg::GradientNW8() { return Run(false, koJXDirectionNW, 1); }
int koJXGradientImg::GradientW8() { return Run(false, koJXDirectionW, 1); }
int koJXGradientImg::GradientSW8() { return Run(false, koJXDirectionSW, 1); }
int koJXGradientImg::GradientS8() { return Run(false, koJXDirectionS, 1); }
int koJXGradientImg::GradientSE8() { return Run(false, koJXDirectionSE, 1); }
int koJXGradientImg::GradientE16() { return Run(false, koJXDirectionE, 2); }
int koJXGradientImg::GradientNE16() { return Run(false, koJXDirectionNE, 2); }
int koJXGradientImg::GradientN16() { return Run(false, koJXDirectionN, 2); }
int koJXGradientImg::GradientNW16() { return Run(false, koJXDirectionNW, 2); }
int koJXGradientImg::GradientW16() { return Run(false, koJXDirectionW, 2); }
int koJXGradientImg::GradientSW16() { return Run(false, koJXDirectionSW, 2); }
int koJXGradientImg::GradientS16() { return Run(false, koJXDirectionS, 2); }
int koJXGradientImg::GradientSE16() { return Run(false, koJXDirectionSE, 2); }

int koJXGradientImg::Run(bool prepare, unsigned directions, int sample_bytes) {
  // The gradient thresholds its responses by sensitivity and bias; the emboss saturates them onto the sample.
  return CompassStepRun::Rows(*this, &CompassKernels::gradient,
                              {.mode = m_nProcessingMode,
                               .line_jump = m_oInputView.m_LineJump,
                               .prepare = prepare,
                               .sensitivity = m_dfEdgeSensitivity,
                               .bias = m_dfBias},
                              directions, sample_bytes);
}

// ---- The emboss

void koJXEmbossImg::Init() {
  m_nDirection = koJXDirectionE;
  SetRadius(1.0f);
}

int koJXEmbossImg::Verify() {
  if (koJXMonadicSpatialProc::Verify() != oxelSuccess) return oxelFailure;
  if (!FindKernel(kKernels, OutputFormat())) return Fail(oxelErrFormatNotSupported);
  return IsDirectionWord(m_nDirection) ? oxelSuccess : Fail(oxelErrInvalidDirection);
}

int koJXEmbossImg::PrepareData() {
  SetRadius(1.0f);
  return koJXMonadicSpatialProc::PrepareData();
}

int koJXEmbossImg::DoEffect() {
  const int sample_bytes = SampleBytesOf(InputFormat());
  if (sample_bytes == 0) return Fail(oxelErrFormatNotSupported);
  return Run(true, m_nDirection, sample_bytes);
}

// The steps by the header's names, as the gradient's; Run differs from the gradient's in the policy of its rows.
int koJXEmbossImg::PrepareOutput8() { return Run(true, 0, 1); }
int koJXEmbossImg::PrepareOutput16() { return Run(true, 0, 2); }
int koJXEmbossImg::EmbossE8() { return Run(false, koJXDirectionE, 1); }
int koJXEmbossImg::EmbossNE8() { return Run(false, koJXDirectionNE, 1); }
int koJXEmbossImg::EmbossN8() { return Run(false, koJXDirectionN, 1); }
int koJXEmbossImg::EmbossNW8() { return Run(false, koJXDirectionNW, 1); }
int koJXEmbossImg::EmbossW8() { return Run(false, koJXDirectionW, 1); }
int koJXEmbossImg::EmbossSW8() { return Run(false, koJXDirectionSW, 1); }
int koJXEmbossImg::EmbossS8() { return Run(false, koJXDirectionS, 1); }
int koJXEmbossImg::EmbossSE8() { return Run(false, koJXDirectionSE, 1); }
int koJXEmbossImg::EmbossE16() { return Run(false, koJXDirectionE, 2); }
int koJXEmbossImg::EmbossNE16() { return Run(false, koJXDirectionNE, 2); }
int koJXEmbossImg::EmbossN16() { return Run(false, koJXDirectionN, 2); }
int koJXEmbossImg::EmbossNW16() { return Run(false, koJXDirectionNW, 2); }
int koJXEmbossImg::EmbossW16() { return Run(false, koJXDirectionW, 2); }
int koJXEmbossImg::EmbossSW16() { return Run(false, koJXDirectionSW, 2); }
int koJXEmbossImg::EmbossS16() { return Run(false, koJXDirectionS, 2); }
int koJXEmbossImg::EmbossSE16() { return Run(false, koJXDirectionSE, 2); }

int koJXEmbossImg::Run(bool prepare, unsigned directions, int sample_bytes) {
  // Unlike the gradient, the emboss uses no threshold: it saturates the sample plus the response.
  return CompassStepRun::Rows(*this, &CompassKernels::emboss,
                              {.mode = m_nProcessingMode, .line_jump = m_oInputView.m_LineJump, .prepare = prepare},
                              directions, sample_bytes);
}
