// What the 3x3 edge detectors share once they have a response: the threshold and bias, the angle scale, the mask mix,
// the channel bits and the clearing at sensitivity 0. A detector is a response functor over a Window3; EdgeRow turns
// it into a row kernel, and EdgeDetectorRun runs that over the processed region of a detector on kojx::EdgeDetector.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/filter/edge_detectors.h"
#include "jx/format/format_uids.h"
#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sample_traits.h"
#include "jx/processor/kernel_table.h"
#include "jx/processor/row.h"
#include "jx/processor/row_runner.h"

namespace kojx::filter {

/// The 3x3 neighbourhood of one sample in the bordered copy. At(i, j) is the sample at column x - 1 + i and line
/// y - 1 + j: j = 2 is the line above, whatever the order of lines in memory.
template <class T>
struct Window3 {
  const T* centre;
  ptrdiff_t column;  ///< Samples from one pixel to the next.
  ptrdiff_t line;    ///< Samples from line y to line y + 1; negative in a top-down format.

  T At(int i, int j) const { return centre[(i - 1) * column + (j - 1) * line]; }
};

/// What a detector's response is summed in: whole numbers, or double for float samples.
template <class T>
using EdgeSum = std::conditional_t<std::is_floating_point_v<T>, double, int64_t>;

/// What a row kernel of an edge detector needs of its run.
struct EdgeRun {
  unsigned mode = 0;        ///< The channel bits choose the RGBA components that get the result.
  ptrdiff_t line_jump = 0;  ///< Bytes from a line of the bordered copy to the one above.
  double sensitivity = 1;
  double bias = 0;
};

/// Keeps a magnitude m above t = unity * (1 - sensitivity), raised by b = unity * bias: m + b, saturated, where m > t,
/// else 0. For integers t and b are rounded halves away; for float, t stays in double and b is the bias in single
/// precision, and nothing is clamped.
template <class T>
class EdgeThreshold {
 public:
  EdgeThreshold(double sensitivity, double bias) {
    if constexpr (std::is_floating_point_v<T>) {
      threshold_ = 1 - sensitivity;
      bias_ = static_cast<float>(bias);
    } else {
      constexpr double kUnity = koJXFormat<T>::kUnity;
      threshold_ = RoundSaturate<int32_t>(kUnity * (1 - sensitivity));
      bias_ = RoundSaturate<int32_t>(kUnity * bias);
    }
  }

  T operator()(EdgeSum<T> magnitude) const {
    if (!(magnitude > threshold_)) return T{0};
    if constexpr (std::is_floating_point_v<T>) {
      return static_cast<T>(magnitude + bias_);
    } else {
      return Saturate<T>(magnitude + bias_);
    }
  }

 private:
  EdgeSum<T> threshold_;
  EdgeSum<T> bias_;
};

/// The direction of a gradient in degrees, from 0 to 360, scaled so that a full turn is unity. A vertical gradient is
/// exactly 90 or 270 degrees, and none 0. The factor is 180 / 3.1416 in single precision, so a half turn is 179.99958
/// degrees: 127, 32767 or 8192, not half of unity. Integers are rounded halves away; a float is the fraction of a turn.
template <class T>
T EdgeAngle(EdgeSum<T> gx, EdgeSum<T> gy) {
  constexpr double kDegreesPerRadian = 57.29564666748047;  // float(180 / 3.1416)
  double degrees = 0;
  if (gx != 0) {
    degrees = std::atan2(double(gy), double(gx)) * kDegreesPerRadian;
    if (degrees < 0) degrees += 360;
  } else if (gy != 0) {
    degrees = gy > 0 ? 90 : 270;
  }
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(degrees / 360);
  } else {
    constexpr double kScale = static_cast<float>(koJXFormat<T>::kUnity / 360.0);
    return RoundSaturate<T>(degrees * kScale);
  }
}

/// The responses of a detector whose Gradient<T>(window) has the differences gx and gy: the magnitude |gx| + |gy|
/// through the threshold, and the angle.
template <class T, template <class> class Gradient>
struct GradientMagnitude {
  explicit GradientMagnitude(const EdgeRun& run) : threshold(run.sensitivity, run.bias) {}

  T operator()(const Window3<T>& window) const {
    const Gradient<T> g(window);
    return threshold((g.gx < 0 ? -g.gx : g.gx) + (g.gy < 0 ? -g.gy : g.gy));
  }

  EdgeThreshold<T> threshold;
};

template <class T, template <class> class Gradient>
struct GradientAngle {
  explicit GradientAngle(const EdgeRun&) {}

  T operator()(const Window3<T>& window) const {
    const Gradient<T> g(window);
    return EdgeAngle<T>(g.gx, g.gy);
  }
};

/// Verify's checks of a detector's parameters, as a code or 0: the sensitivity, then the bias, each within [0, 1].
inline int EdgeParameterError(double sensitivity, double bias) {
  const auto in_unit = [](double value) { return value >= 0 && value <= 1; };
  if (!in_unit(sensitivity)) return oxelErrEdgeSensitivityOutOfRange;
  return in_unit(bias) ? 0 : oxelErrBiasOutOfRange;
}

// ---- Mask mixes. A detector is defined with one of them.

/// The source at 0, the result at unity, and between them the mix of the normalised-multiply table for bytes and the
/// usual one otherwise.
template <class T>
T EdgeMix(T source, T result, T mask) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    return ApplyMask(source, result, mask, LerpTable);
  } else {
    return ApplyMask(source, result, mask);
  }
}

/// The source at exactly 0, the result at exactly unity, and the usual mix at every other value, also below 0 and
/// above unity (S2.14 saturates).
template <class T>
T UngatedMix(T source, T result, T mask) {
  if (mask == T{0}) return source;
  if (mask == koJXFormat<T>::kUnity) return result;
  return LerpNorm(source, result, mask);
}

// ---- Rows

/// Writes `response(window)` for each component of a row, mixed by the mask with the centre sample. Every mix gives the
/// source at 0, so there the whole centre pixel passes. In RGBA the channels that the mode leaves out keep the centre
/// pixel; mono ignores the channel bits.
template <class T, int kChannels, auto kMix, class Response>
void WriteEdgeRow(const Row& row, const EdgeRun& run, const Response& response) {
  const T* in = row.In<T>();
  T* out = row.Out<T>();
  const ptrdiff_t line = run.line_jump / ptrdiff_t{sizeof(T)};
  for (int x = 0; x < row.width; ++x, in += kChannels, out += kChannels) {
    T result[kChannels];
    for (int c = 0; c < kChannels; ++c) result[c] = response(Window3<T>{in + c, kChannels, line});
    if (row.mask) {
      const T mask = row.mask.At<T>(x);
      for (int c = 0; c < kChannels; ++c) result[c] = kMix(in[c], result[c], mask);
    }
    if constexpr (kChannels == 4) {
      SelectChannels(run.mode, in, result, out);
    } else {
      out[0] = result[0];
    }
  }
}

/// What a detector writes at sensitivity 0: 0 in the enabled channels (every channel of mono), and the centre pixel
/// where the mask is exactly 0. Partial mask samples are not mixed.
template <class T, int kChannels>
void ClearEdgeRow(const Row& row, const EdgeRun& run) {
  const T* in = row.In<T>();
  T* out = row.Out<T>();
  constexpr T kZero[4] = {};
  for (int x = 0; x < row.width; ++x, in += kChannels, out += kChannels) {
    if (row.mask && row.mask.At<T>(x) == T{0}) {
      for (int c = 0; c < kChannels; ++c) out[c] = in[c];
    } else if constexpr (kChannels == 4) {
      SelectChannels(run.mode, in, kZero, out);
    } else {
      out[0] = T{0};
    }
  }
}

/// The row kernel of a detector. `Response` is built from the run once per row.
template <class T, int kChannels, auto kMix, class Response>
void EdgeRow(const Row& row, const EdgeRun& run) {
  WriteEdgeRow<T, kChannels, kMix>(row, run, Response(run));
}

using EdgeRowKernel = void(const Row&, const EdgeRun&);

/// The kernels of a detector of three outputs, the Sobel's or the Laplace's, for a format: `outputs` in the order of
/// the detector's Output, the first two from the responses `First` and `Second`, the third clearing.
struct EdgeKernels {
  const _hmwUID* format;
  int sample_bytes;
  EdgeRowKernel* outputs[3];
};

template <class T, int kChannels, template <class> class First, template <class> class Second>
constexpr EdgeKernels EdgeKernelsOf(const _hmwUID* format) {
  return {format,
          sizeof(T),
          {EdgeRow<T, kChannels, EdgeMix<T>, First<T>>, EdgeRow<T, kChannels, EdgeMix<T>, Second<T>>,
           ClearEdgeRow<T, kChannels>}};
}

/// The formats that the Sobel and Laplace detectors take, with their kernels.
template <template <class> class First, template <class> class Second>
inline constexpr EdgeKernels kEdgeKernels[] = {
    EdgeKernelsOf<uint8_t, 4, First, Second>(&OXELUID_RGBA_RAW_32),
    EdgeKernelsOf<uint8_t, 1, First, Second>(&OXELUID_MONO_RAW_8),
    EdgeKernelsOf<uint16_t, 4, First, Second>(&OXELUID_RGBA_RAW_64),
    EdgeKernelsOf<uint16_t, 1, First, Second>(&OXELUID_MONO_RAW_16),
};

/// What the Roberts, Sobel and Laplace detectors do alike with the members of their base, whose friend it is.
struct EdgeDetectorRun {
  /// Runs the kernel of output `output` (the detector's Output) of the row of `table` for the detector's input format
  /// as Rows does; the failure oxelErrFormatNotSupported where the format has none or its samples are not
  /// `sample_bytes` wide, as a step named for the other width finds.
  template <class Type, size_t kRows, class Output>
  static int OutputRows(EdgeDetector<Type>& detector, const EdgeKernels (&table)[kRows], Output output,
                        int sample_bytes) {
    const EdgeKernels* kernels = FindKernel(table, detector.InputFormat());
    if (!kernels || kernels->sample_bytes != sample_bytes) return detector.Fail(oxelErrFormatNotSupported);
    return Rows(detector, kernels->outputs[static_cast<int>(output)]);
  }

  /// Runs `kernel` over the detector's processed region with its mode, sensitivity and bias, polling the interrupt
  /// after each row, or in parallel where no interrupt could see their order. Gives the detector's result: oxelSuccess
  /// at once where the region is empty, as before PrepareData, and the failure oxelErrInputHasNoPixels where no
  /// bordered copy is held, as in a step that a host calls after CleanData, which keeps the region.
  template <class Type>
  static int Rows(EdgeDetector<Type>& detector, EdgeRowKernel* kernel) {
    if (detector.m_oProcessedRegion.IsEmpty()) return oxelSuccess;
    if (!detector.m_pBorderedInput) return detector.Fail(oxelErrInputHasNoPixels);
    const EdgeRun run{.mode = detector.m_nProcessingMode,
                      .line_jump = detector.m_oInputView.m_LineJump,
                      .sensitivity = detector.m_dfEdgeSensitivity,
                      .bias = detector.m_dfBias};
    return detector.ForEachRow({.poll = Poll::kAfterEachRow, .parallel_unless_observed = true},
                               [&](const Row& row) { kernel(row, run); });
  }
};

}  // namespace kojx::filter
