#include <cstdlib>

#include "filter/edges/edge_output.h"
#include "jx/filter/edge_detectors.h"
#include "jx/format/format.h"
#include "jx/processor/kernel_table.h"

using namespace kojx;
using namespace kojx::filter;

namespace {

/// S2.14 and float samples count within [0, 1]; bytes and words as they are.
template <class T>
EdgeSum<T> Term(T sample) {
  if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>) {
    return sample;
  } else {
    return Clamp<EdgeSum<T>>(sample, 0, koJXFormat<T>::kUnity);
  }
}

/// The right column minus the left, and the lower line minus the upper, each sample weighing 1.
template <class T>
struct RobertsGradient {
  explicit RobertsGradient(const Window3<T>& w)
      : gx(Term(w.At(2, 0)) + Term(w.At(2, 1)) + Term(w.At(2, 2)) -
           (Term(w.At(0, 0)) + Term(w.At(0, 1)) + Term(w.At(0, 2)))),
        gy(Term(w.At(0, 0)) + Term(w.At(1, 0)) + Term(w.At(2, 0)) -
           (Term(w.At(0, 2)) + Term(w.At(1, 2)) + Term(w.At(2, 2)))) {}

  EdgeSum<T> gx;
  EdgeSum<T> gy;
};

template <class T>
struct RobertsMagnitude {
  explicit RobertsMagnitude(const EdgeRun& run) : threshold(run.sensitivity, run.bias) {}

  T operator()(const Window3<T>& window) const {
    const RobertsGradient<T> g(window);
    return threshold(std::abs(g.gx) + std::abs(g.gy));
  }

  EdgeThreshold<T> threshold;
};

template <class T>
struct RobertsAngle {
  explicit RobertsAngle(const EdgeRun&) {}

  T operator()(const Window3<T>& window) const {
    const RobertsGradient<T> g(window);
    return EdgeAngle<T>(g.gx, g.gy);
  }
};

/// Which of the public routines serve a format.
enum class Family { k8, k16, kMono };

struct RobertsKernels {
  const _hmwUID* format;
  Family family;
  EdgeRowKernel* magnitude;
  EdgeRowKernel* angle;
  EdgeRowKernel* clear;
};

template <class T, int kChannels, auto kMix>
constexpr RobertsKernels Kernels(const _hmwUID* format, Family family) {
  return {format, family, EdgeRow<T, kChannels, kMix, RobertsMagnitude<T>>,
          EdgeRow<T, kChannels, kMix, RobertsAngle<T>>, ClearEdgeRow<T, kChannels>};
}

// On S2.14 and float only exactly 0 and exactly unity are not mixed.
constexpr RobertsKernels kKernels[] = {
    Kernels<uint8_t, 4, EdgeMix<uint8_t>>(&OXELUID_RGBA_RAW_32, Family::k8),
    Kernels<uint16_t, 4, EdgeMix<uint16_t>>(&OXELUID_RGBA_RAW_64, Family::k16),
    Kernels<uint16_t, 1, EdgeMix<uint16_t>>(&OXELUID_MONO_RAW_16, Family::k16),
    Kernels<uint8_t, 1, EdgeMix<uint8_t>>(&OXELUID_MONO_RAW_8, Family::kMono),
    Kernels<int16_t, 1, UngatedMix<int16_t>>(&OXELUID_MONO_S2_14, Family::kMono),
    Kernels<float, 1, UngatedMix<float>>(&OXELUID_MONO_FLOAT, Family::kMono),
};

const RobertsKernels* KernelsOf(const _hmwUID& format) { return FindKernel(kKernels, format); }

bool ServesAny(const _hmwUID&) { return true; }
bool Serves8(const _hmwUID& format) { return format == OXELUID_RGBA_RAW_32; }
bool Serves16(const _hmwUID& format) { return KernelsOf(format) && KernelsOf(format)->family == Family::k16; }
bool ServesClear16(const _hmwUID& format) { return Serves16(format) || format == OXELUID_MONO_S2_14; }

bool IsUnitInterval(double value) { return value >= 0 && value <= 1; }

}  // namespace

void koJXRobertsImg::Init() {
  m_eType = koJXEdgeDetectMagnitude;
  m_dfEdgeSensitivity = 1;
  m_dfBias = 0;
  SetRadius(1.0f);
}

int koJXRobertsImg::Verify() {
  if (koJXMonadicSpatialProc::Verify() != oxelSuccess) return oxelFailure;
  if (!KernelsOf(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  if (m_eType != koJXEdgeDetectMagnitude && m_eType != koJXEdgeDetectAngle) {
    return Fail(oxelErrInvalidEdgeDetectorType);
  }
  if (m_eType != koJXEdgeDetectMagnitude) return oxelSuccess;
  if (!IsUnitInterval(m_dfEdgeSensitivity)) return Fail(oxelErrEdgeSensitivityOutOfRange);
  return IsUnitInterval(m_dfBias) ? oxelSuccess : Fail(oxelErrBiasOutOfRange);
}

int koJXRobertsImg::PrepareData() {
  SetRadius(1.0f);
  return koJXMonadicSpatialProc::PrepareData();
}

int koJXRobertsImg::DoEffect() {
  const RobertsKernels* kernels = KernelsOf(InputFormat());
  if (!kernels) return Fail(oxelErrFormatNotSupported);
  Output output = Output::kAngle;
  if (m_eType == koJXEdgeDetectMagnitude) output = m_dfEdgeSensitivity == 0 ? Output::kClear : Output::kMagnitude;
  return Run(output, ServesAny);
}

int koJXRobertsImg::Roberts8() { return Run(Output::kMagnitude, Serves8); }
int koJXRobertsImg::RobertsAngle8() { return Run(Output::kAngle, Serves8); }
int koJXRobertsImg::ClearOutput8() { return Run(Output::kClear, Serves8); }
int koJXRobertsImg::Roberts16() { return Run(Output::kMagnitude, Serves16); }
int koJXRobertsImg::RobertsAngle16() { return Run(Output::kAngle, Serves16); }
int koJXRobertsImg::ClearOutput16() { return Run(Output::kClear, ServesClear16); }

int koJXRobertsImg::Run(Output output, bool (*serves)(const _hmwUID& format)) {
  const RobertsKernels* kernels = KernelsOf(InputFormat());
  if (!kernels || !serves(InputFormat())) return Fail(oxelErrFormatNotSupported);
  if (m_oProcessedRegion.IsEmpty()) return oxelSuccess;
  if (!m_pBorderedInput) return Fail(oxelErrInputHasNoPixels);

  EdgeRowKernel* kernel = output == Output::kMagnitude ? kernels->magnitude
                          : output == Output::kAngle   ? kernels->angle
                                                       : kernels->clear;
  const FilterJob job{GetRowImages(), GetRunSettings(), m_oIntRadius, m_bUseSSE2 != 0};
  return FailIf(
      RunEdgeRows(job, kernel, {.mode = m_nProcessingMode, .sensitivity = m_dfEdgeSensitivity, .bias = m_dfBias}));
}
