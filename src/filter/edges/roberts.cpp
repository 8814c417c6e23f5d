/*
 * Computes the Roberts magnitude or angle of an image, or a cleared output, row by row. A table
 * gives each pixel format its row kernels, and byte formats have an extra SSE2 one for the
 * magnitude. DoEffect derives the output from the type and the sensitivity and takes every format
 * of the table, while the public routines fix the output and narrow the formats with a predicate.
 * Both go through Run, which picks the kernel and hands it to EdgeDetectorRun::Rows.
 */
#include "filter/edges/edge_output.h"
#include "filter/edges/roberts_sse2.h"
#include "jx/filter/edge_detectors.h"
#include "jx/format/format.h"
#include "jx/pixel/sse2.h"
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
    // A float sample of 1.5 counts as 1 and one of -0.25 as 0, so values outside the range add
    // nothing to an edge.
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

/// The magnitude of bytes: whole vectors with SSE2 where there is no mask, and the rest as the scalar path does it.
template <int kChannels>
void RobertsBytesRow(const Row& row, const EdgeRun& run) {
  using Scalar = GradientMagnitude<uint8_t, RobertsGradient>;
  // The vector code has no mask input, so a masked row goes to the scalar kernel as a whole.
  if (row.mask) return EdgeRow<uint8_t, kChannels, EdgeMix<uint8_t>, Scalar>(row, run);
  constexpr double kUnity = 255;
  // Sensitivity 0.8 gives a threshold of 51: a magnitude of 51 becomes 0, and 52 is kept and gets
  // the bias. The values are saturated to 16 bits before they fill the lanes, so a large bias
  // cannot wrap round. A mono image has no channels to choose from, so its mask is all ones.
  const RobertsBytes constants{
      .threshold = _mm_set1_epi16(Saturate<int16_t>(RoundSaturate<int32_t>(kUnity * (1 - run.sensitivity)))),
      .bias = _mm_set1_epi16(Saturate<int16_t>(RoundSaturate<int32_t>(kUnity * run.bias))),
      .channels = kChannels == 1 ? _mm_set1_epi8(char(0xFF)) : sse2::ChannelMask<uint8_t>(run.mode)};
  const ptrdiff_t samples = ptrdiff_t{row.width} * kChannels;
  ptrdiff_t i = 0;
  // Counts samples, not pixels. Ten RGBA pixels are 40 samples: two vectors cover 32, and the
  // scalar kernel goes on from pixel 32 / 4 = 8. As i is a multiple of 16, it falls on a pixel
  // boundary with 1 or 4 channels.
  for (; i + 16 <= samples; i += 16) {
    kojx::sse2::Store(row.Out<uint8_t>() + i,
                      RobertsMagnitude16(row.In<uint8_t>() + i, kChannels, run.line_jump, constants));
  }
  if (i < samples)
    EdgeRow<uint8_t, kChannels, EdgeMix<uint8_t>, Scalar>(row.From<uint8_t, kChannels>(int(i / kChannels)), run);
}

/// Which of the public routines serve a format.
enum class Family { k8, k16, kMono };

struct RobertsKernels {
  const _hmwUID* format;
  Family family;
  EdgeRowKernel* magnitude;
  EdgeRowKernel* angle;
  EdgeRowKernel* clear;
  // Null where a format has no vector version; Run then takes the scalar magnitude.
  EdgeRowKernel* magnitude_sse2 = nullptr;
};

template <class T, int kChannels, auto kMix>
constexpr RobertsKernels Kernels(const _hmwUID* format, Family family) {
  return {format, family, EdgeRow<T, kChannels, kMix, GradientMagnitude<T, RobertsGradient>>,
          EdgeRow<T, kChannels, kMix, GradientAngle<T, RobertsGradient>>, ClearEdgeRow<T, kChannels>};
}

// On S2.14 and float only exactly 0 and exactly unity are not mixed.
template <int kChannels>
constexpr RobertsKernels BytesKernels(const _hmwUID* format, Family family) {
  RobertsKernels kernels = Kernels<uint8_t, kChannels, EdgeMix<uint8_t>>(format, family);
  kernels.magnitude_sse2 = RobertsBytesRow<kChannels>;
  return kernels;
}

constexpr RobertsKernels kKernels[] = {
    BytesKernels<4>(&OXELUID_RGBA_RAW_32, Family::k8),
    Kernels<uint16_t, 4, EdgeMix<uint16_t>>(&OXELUID_RGBA_RAW_64, Family::k16),
    Kernels<uint16_t, 1, EdgeMix<uint16_t>>(&OXELUID_MONO_RAW_16, Family::k16),
    BytesKernels<1>(&OXELUID_MONO_RAW_8, Family::kMono),
    Kernels<int16_t, 1, UngatedMix<int16_t>>(&OXELUID_MONO_S2_14, Family::kMono),
    Kernels<float, 1, UngatedMix<float>>(&OXELUID_MONO_FLOAT, Family::kMono),
};

const RobertsKernels* KernelsOf(const _hmwUID& format) { return FindKernel(kKernels, format); }

bool ServesAny(const _hmwUID&) { return true; }
// Mono bytes are not served here, so Roberts8 refuses OXELUID_MONO_RAW_8 although DoEffect takes
// it.
bool Serves8(const _hmwUID& format) { return format == OXELUID_RGBA_RAW_32; }
bool Serves16(const _hmwUID& format) { return KernelsOf(format) && KernelsOf(format)->family == Family::k16; }
// S2.14 is in the kMono family, which Serves16 turns down, so clearing is the one 16-bit routine
// that accepts it.
bool ServesClear16(const _hmwUID& format) { return Serves16(format) || format == OXELUID_MONO_S2_14; }

}  // namespace

int koJXRobertsImg::Verify() {
  if (koJXMonadicSpatialProc::Verify() != oxelSuccess) return oxelFailure;
  if (!KernelsOf(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  if (m_eType != koJXEdgeDetectMagnitude && m_eType != koJXEdgeDetectAngle) {
    return Fail(oxelErrInvalidEdgeDetectorType);
  }
  // The angle succeeds whatever the sensitivity and bias are.
  return m_eType == koJXEdgeDetectMagnitude ? FailIf(EdgeParameterError(m_dfEdgeSensitivity, m_dfBias)) : oxelSuccess;
}

int koJXRobertsImg::DoEffect() {
  const RobertsKernels* kernels = KernelsOf(InputFormat());
  if (!kernels) return Fail(oxelErrFormatNotSupported);
  Output output = Output::kAngle;
  // Sensitivity 0 needs an output of its own: for bytes its threshold would be 255, and larger
  // magnitudes would still pass.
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
  // The null check must stay beside the predicate, since ServesAny accepts formats that are not in
  // the table.
  if (!kernels || !serves(InputFormat())) return Fail(oxelErrFormatNotSupported);
  // The SSE2 setting matters to the magnitude alone; the angle and the clearing have one kernel
  // per format.
  const bool sse2 = m_bUseSSE2 && kernels->magnitude_sse2;
  EdgeRowKernel* kernel = output == Output::kMagnitude ? (sse2 ? kernels->magnitude_sse2 : kernels->magnitude)
                          : output == Output::kAngle   ? kernels->angle
                                                       : kernels->clear;
  return EdgeDetectorRun::Rows(*this, kernel);
}
