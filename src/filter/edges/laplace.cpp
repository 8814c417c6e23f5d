/*
 * Runs a 3x3 Laplace over an image with one of two kernels, which differ in the neighbours they
 * subtract from the centre. Both hand a signed sum to EdgeThreshold, set up from the run's
 * sensitivity and bias. DoEffect turns the type and the sensitivity into an output, while the
 * public routines name theirs outright; all of them end in Run, which passes the kernel table on
 * to EdgeDetectorRun.
 */
#include "filter/edges/edge_output.h"
#include "jx/filter/edge_detectors.h"
#include "jx/format/format.h"
#include "jx/processor/kernel_table.h"

using namespace kojx;
using namespace kojx::filter;

namespace {

/// Four times the pixel minus its side neighbours, above and below.
template <class T>
struct FourNeighbours {
  explicit FourNeighbours(const EdgeRun& run) : threshold(run.sensitivity, run.bias) {}

  T operator()(const Window3<T>& w) const {
    // Corners do not count, and equal samples cancel to 0. A centre of 10 with sides 5, 5, 5 and 9
    // gives 40 - 24 = 16.
    const int64_t sides = int64_t{w.At(1, 0)} + w.At(0, 1) + w.At(2, 1) + w.At(1, 2);
    return threshold(4 * int64_t{w.At(1, 1)} - sides);
  }

  EdgeThreshold<T> threshold;
};

/// Eight times the pixel minus the rest of its neighbourhood.
template <class T>
struct EightNeighbours {
  explicit EightNeighbours(const EdgeRun& run) : threshold(run.sensitivity, run.bias) {}

  T operator()(const Window3<T>& w) const {
    // The loop takes in the centre as well, so it weighs 9 below to leave 8: a 10 among eight 5s
    // gives 90 - 50 = 40.
    int64_t all = 0;
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 3; ++i) all += w.At(i, j);
    }
    return threshold(9 * int64_t{w.At(1, 1)} - all);
  }

  EdgeThreshold<T> threshold;
};

constexpr const auto& kKernels = kEdgeKernels<FourNeighbours, EightNeighbours>;

}  // namespace

int koJXLaplaceImg::Verify() {
  if (koJXMonadicSpatialProc::Verify() != oxelSuccess) return oxelFailure;
  if (!FindKernel(kKernels, OutputFormat())) return Fail(oxelErrFormatNotSupported);
  if (m_eType != koJXLaplaceFourNeighbours && m_eType != koJXLaplaceEightNeighbours) {
    return Fail(oxelErrInvalidLaplaceType);
  }
  // Both outputs use sensitivity and bias, so they are always checked, unlike the Sobel angle.
  return FailIf(EdgeParameterError(m_dfEdgeSensitivity, m_dfBias));
}

int koJXLaplaceImg::DoEffect() {
  // Verify looked up the output format; the kernels go by the input's, so a missing entry is
  // refused here too.
  const EdgeKernels* kernels = FindKernel(kKernels, InputFormat());
  if (!kernels) return Fail(oxelErrFormatNotSupported);
  // The sensitivity is looked at before the type.
  Output output = m_eType == koJXLaplaceFourNeighbours ? Output::kFour : Output::kEight;
  if (m_dfEdgeSensitivity == 0) output = Output::kClear;
  return Run(output, kernels->sample_bytes);
}

// These bypass DoEffect, so neither m_eType nor a sensitivity of 0 changes which output they ask
// for.
int koJXLaplaceImg::DLaplace8() { return Run(Output::kFour, 1); }
int koJXLaplaceImg::SLaplace8() { return Run(Output::kEight, 1); }
int koJXLaplaceImg::ClearOutput8() { return Run(Output::kClear, 1); }
int koJXLaplaceImg::DLaplace16() { return Run(Output::kFour, 2); }
int koJXLaplaceImg::SLaplace16() { return Run(Output::kEight, 2); }
int koJXLaplaceImg::ClearOutput16() { return Run(Output::kClear, 2); }

int koJXLaplaceImg::Run(Output output, int sample_bytes) {
  return EdgeDetectorRun::OutputRows(*this, kKernels, output, sample_bytes);
}
