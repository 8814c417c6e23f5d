/*
 * Turns two distance images into a soft ramp between an inside and an outside fill, pixel by
 * pixel, in a mono output of 8 bits, 2.14 or float. The mode chooses whether the pair is read as a
 * signed distance across one edge or as a position between two shapes. The checks run both from
 * Verify and again from DoEffect, which then packs the double parameters into one float record,
 * picks a row function by output format and mode, and hands it each row.
 */
#include <cfloat>

#include "jx/base/rounding.h"
#include "jx/format/format.h"
#include "jx/morphology/distance.h"
#include "jx/processor/kernel_table.h"

using namespace kojx;

namespace {

struct Falloff {
  float inside_distance;   ///< e
  float outside_distance;  ///< f
  float slope;             ///< 1 / (f - e), rounded to float once
  float inside_fill;
  float span;  ///< The outside fill less the inside one.
};

/// h^2 (3 - 2h), from the inside fill at 0 to the outside fill at 1, evaluated in this order.
float Smooth(const Falloff& falloff, float h) { return falloff.span * h * h * (3 - h - h) + falloff.inside_fill; }

/// Across an edge: A is the distance inside the shape and B outside; the edge lies half a pixel from both.
float AcrossEdge(const Falloff& falloff, float a, float b) {
  const float e = falloff.inside_distance;
  const float f = falloff.outside_distance;
  float g;
  // With e < f, a ramp wholly outside needs only B, and one wholly inside only A; one that
  // straddles the edge takes whichever side the pixel is on. For e = -2 and f = 2, A = 0 and B = 1
  // give g = 0.5, h = 2.5 * 0.25 = 0.625.
  if (e >= 0) {
    g = b - 0.5f;
  } else if (f <= 0) {
    g = 0.5f - a;
  } else {
    g = a != 0 ? 0.5f - a : b - 0.5f;  // NaN counts as not 0
  }
  float h;
  // A hard step, with g equal to e counted as outside. The ramp below would give h = 0 for every
  // pixel here, since c could only be e.
  if (e == f) {
    h = g < e ? 0.0f : 1.0f;
  } else {
    // A NaN fails both comparisons and so ends at f, the outside fill.
    const float c = g <= e ? e : (g < f ? g : f);
    h = (c - e) * falloff.slope;
  }
  return Smooth(falloff, h);
}

float BetweenShapes(const Falloff& falloff, float a, float b) {
  // Testing A first gives the inside fill where both are 0, and avoids 0 / 0. A = 1 and B = 3 give
  // t = 0.25.
  const float t = a == 0 ? 0.0f : b == 0 ? 1.0f : a / (b + a);
  return Smooth(falloff, t);
}

template <class T>
T Store(float value) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    const float scaled = value * 255 + 0.5f;
    // Adding a half before truncating rounds halves up: 0.5 becomes 127.5 + 0.5 = 128.
    return scaled <= 0 ? 0 : TruncSaturate<uint8_t>(scaled);
  } else if constexpr (std::is_same_v<T, int16_t>) {
    // 1.0 is stored as 16384, so -2.0 lands exactly on the lowest value, -32768.
    const float scaled = value * 16384;
    return scaled <= -32768 ? int16_t{-32768} : RoundSaturate<int16_t>(scaled);
  } else {
    return value;
  }
}

template <class T, float (*kValue)(const Falloff&, float, float)>
void FalloffRow(const Row& row, const Falloff& falloff) {
  const float* first = row.In<float>();
  const float* second = row.InB<float>();
  T* out = row.Out<T>();
  for (int x = 0; x < row.width; ++x) out[x] = Store<T>(kValue(falloff, first[x], second[x]));
}

struct FalloffKernels {
  const _hmwUID* format;
  void (*across_edge)(const Row&, const Falloff&);
  void (*between_shapes)(const Row&, const Falloff&);
};

template <class T>
constexpr FalloffKernels Kernels(const _hmwUID* format) {
  return {format, FalloffRow<T, AcrossEdge>, FalloffRow<T, BetweenShapes>};
}

constexpr FalloffKernels kKernels[] = {
    Kernels<uint8_t>(&OXELUID_MONO_RAW_8),
    Kernels<int16_t>(&OXELUID_MONO_S2_14),
    Kernels<float>(&OXELUID_MONO_FLOAT),
};

// Converting a double beyond float's range is undefined, so it is clamped first; this also makes
// the infinite slope of equal distances finite.
float ToFloat(double value) { return static_cast<float>(Clamp(value, -double(FLT_MAX), double(FLT_MAX))); }

bool IsDistanceImage(IWGImage2* image) { return image && image->GetFormat() == OXELUID_MONO_FLOAT; }

}  // namespace

void koJXDistanceFalloff::Init() {
  m_pFirstDistance = m_pSecondDistance = nullptr;
  m_oFirstView = m_oSecondView = {};
  m_eMode = koJXFalloffAcrossEdge;
  m_dfInsideDistance = 0;
  m_dfInsideFillValue = 1;
  m_dfOutsideDistance = 0;
  m_dfOutsideFillValue = 0;
}

void koJXDistanceFalloff::SetDistanceTransformInputs(IHMWUnknown* first, IHMWUnknown* second) {
  m_pFirstDistance = m_pSecondDistance = nullptr;
  GetImg(first, IID_IWGImage2, reinterpret_cast<void**>(&m_pFirstDistance));
  GetImg(second, IID_IWGImage2, reinterpret_cast<void**>(&m_pSecondDistance));
  m_oFirstView = koJXImageHelper(m_pFirstDistance);
  m_oSecondView = koJXImageHelper(m_pSecondDistance);
}

int koJXDistanceFalloff::CheckInputs() {
  if (!IsDistanceImage(m_pFirstDistance) || !IsDistanceImage(m_pSecondDistance)) return Fail(oxelErrFormatNotRGB);
  if (!FindKernel(kKernels, OutputFormat())) return Fail(oxelErrFormatNotSupported);
  // Both are read at the output's coordinates.
  m_oFirstView = koJXImageHelper(m_pFirstDistance);
  m_oSecondView = koJXImageHelper(m_pSecondDistance);
  // The row loop indexes both inputs without a bounds check, so the region must lie within each.
  if (!m_oFirstView.Bounds().Contains(m_oROI) || !m_oSecondView.Bounds().Contains(m_oROI)) {
    return Fail(oxelErrMaskSizeMismatch);
  }
  return oxelSuccess;
}

int koJXDistanceFalloff::Verify() {
  if (koJXSrcImgProc::Verify() != oxelSuccess) return oxelFailure;
  if (m_eMode != koJXFalloffAcrossEdge && m_eMode != koJXFalloffBetweenShapes) return Fail(oxelErrInvalidFalloffMode);
  // Only the first input has a code of its own when absent; an absent second one is refused by
  // CheckInputs as a wrong format.
  if (!m_pFirstDistance) return Fail(oxelErrNoInputImage);
  return CheckInputs();
}

int koJXDistanceFalloff::DoEffect() {
  // Repeated here because the kernel choice below takes every mode but the first as between
  // shapes.
  if (m_eMode != koJXFalloffAcrossEdge && m_eMode != koJXFalloffBetweenShapes) return Fail(oxelErrInvalidFalloffMode);
  if (CheckInputs() != oxelSuccess) return oxelFailure;
  // Not null, for CheckInputs has already found a kernel for this format.
  const FalloffKernels* kernels = FindKernel(kKernels, OutputFormat());
  const Falloff falloff{.inside_distance = ToFloat(m_dfInsideDistance),
                        .outside_distance = ToFloat(m_dfOutsideDistance),
                        .slope = ToFloat(1.0 / (m_dfOutsideDistance - m_dfInsideDistance)),
                        .inside_fill = ToFloat(m_dfInsideFillValue),
                        .span = ToFloat(m_dfOutsideFillValue) - ToFloat(m_dfInsideFillValue)};
  const auto kernel = m_eMode == koJXFalloffAcrossEdge ? kernels->across_edge : kernels->between_shapes;
  kojx::RowImages images = GetRowImages();
  images.in = &m_oFirstView;
  images.in_b = &m_oSecondView;
  return ForEachRowOf(images, {.poll = Poll::kAfterEachRow, .parallel_unless_observed = true},
                      [&](const Row& row) { kernel(row, falloff); });
}
