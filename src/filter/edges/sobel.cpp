#include "filter/edges/edge_output.h"
#include "jx/filter/edge_detectors.h"
#include "jx/format/format.h"
#include "jx/processor/kernel_table.h"

using namespace kojx;
using namespace kojx::filter;

namespace {

/// The right column minus the left, and the upper line minus the lower, the middle sample of each halved.
template <class T>
struct SobelGradient {
  explicit SobelGradient(const Window3<T>& w)
      : gx(EdgeSum<T>{w.At(2, 0)} + (w.At(2, 1) >> 1) + w.At(2, 2) -
           (EdgeSum<T>{w.At(0, 0)} + (w.At(0, 1) >> 1) + w.At(0, 2))),
        gy(EdgeSum<T>{w.At(0, 2)} + (w.At(1, 2) >> 1) + w.At(2, 2) -
           (EdgeSum<T>{w.At(0, 0)} + (w.At(1, 0) >> 1) + w.At(2, 0))) {}

  EdgeSum<T> gx;
  EdgeSum<T> gy;
};

template <class T>
using SobelMagnitude = GradientMagnitude<T, SobelGradient>;
template <class T>
using SobelAngle = GradientAngle<T, SobelGradient>;

constexpr const auto& kKernels = kEdgeKernels<SobelMagnitude, SobelAngle>;

}  // namespace

int koJXSobelImg::Verify() {
  if (koJXMonadicSpatialProc::Verify() != oxelSuccess) return oxelFailure;
  if (!FindKernel(kKernels, OutputFormat())) return Fail(oxelErrFormatNotSupported);
  if (m_eType != koJXEdgeDetectMagnitude && m_eType != koJXEdgeDetectAngle) {
    return Fail(oxelErrInvalidEdgeDetectorType);
  }
  // Only the magnitude uses sensitivity and bias, so the angle leaves them unchecked, unlike the Laplace.
  return m_eType == koJXEdgeDetectMagnitude ? FailIf(EdgeParameterError(m_dfEdgeSensitivity, m_dfBias)) : oxelSuccess;
}

int koJXSobelImg::DoEffect() {
  const EdgeKernels* kernels = FindKernel(kKernels, InputFormat());
  if (!kernels) return Fail(oxelErrFormatNotSupported);
  // Only the magnitude looks at the sensitivity, where each of the Laplace's outputs does.
  Output output = Output::kAngle;
  if (m_eType == koJXEdgeDetectMagnitude) output = m_dfEdgeSensitivity == 0 ? Output::kClear : Output::kMagnitude;
  return Run(output, kernels->sample_bytes);
}

int koJXSobelImg::Sobel8() { return Run(Output::kMagnitude, 1); }
int koJXSobelImg::SobelAngle8() { return Run(Output::kAngle, 1); }
int koJXSobelImg::ClearOutput8() { return Run(Output::kClear, 1); }
int koJXSobelImg::Sobel16() { return Run(Output::kMagnitude, 2); }
int koJXSobelImg::SobelAngle16() { return Run(Output::kAngle, 2); }
int koJXSobelImg::ClearOutput16() { return Run(Output::kClear, 2); }

int koJXSobelImg::Run(Output output, int sample_bytes) {
  return EdgeDetectorRun::OutputRows(*this, kKernels, output, sample_bytes);
}
