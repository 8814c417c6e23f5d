// The spatial and temporal derivatives of the level images of the gradient flow.
#include "flow/pyramidal/planes.h"
#include "jx/flow/optical_flow.h"

using namespace kojx;
using kojx::flow::BytePlane;
using kojx::flow::PlaneOf;

namespace {

/// Reads a line of an image and of its partner: the backward sample of every difference comes from the image, the
/// forward one from the partner.
struct Line {
  const uint8_t* image;
  const uint8_t* partner;
  ptrdiff_t image_step;  ///< Samples from one position of the line to the next.
  ptrdiff_t partner_step;
  long length;

  double A(long i) const { return image[i * image_step]; }
  double P(long i) const { return partner[i * partner_step]; }

  /// The three-tap derivative at i: one-sided at the ends, central between.
  double ThreeTap(long i) const {
    if (i == 0) return P(1) - A(0);
    if (i == length - 1) return P(length - 1) - A(length - 2);
    return (P(i + 1) - A(i - 1)) * 0.5;
  }
  /// The five-tap derivative at i. The ends keep the one-sided and three-tap forms, so that lines of 2 to 4 samples
  /// equal the three-tap kernel.
  double FiveTap(long i) const {
    if (i == 0 || i == length - 1 || i == 1 || i == length - 2) return ThreeTap(i);
    return (A(i + 2) - A(i - 2) + 8 * (A(i - 1) - A(i + 1))) * -0.08333333333333333;
  }
};

/// Both derivatives of `image` row by row, polled after every row but the last.
template <bool kFiveTap, class Poll>
void Differentiate(const BytePlane& image, const BytePlane& partner, double* dx, double* dy, const Poll& interrupted) {
  const long width = image.width, height = image.height;
  if (width == 1 || height == 1) {
    std::fill_n(dx, width * height, 0.0);
    std::fill_n(dy, width * height, 0.0);
    return;
  }
  for (long y = 0; y < height; ++y) {
    const Line row{image.Row(y), partner.Row(y), 1, 1, width};
    for (long x = 0; x < width; ++x) {
      const Line column{image.Row(0) + x, partner.Row(0) + x, image.pitch, partner.pitch, height};
      dx[y * width + x] = kFiveTap ? row.FiveTap(x) : row.ThreeTap(x);
      dy[y * width + x] = kFiveTap ? column.FiveTap(y) : column.ThreeTap(y);
    }
    if (y < height - 1 && interrupted()) return;
  }
}

}  // namespace

void koJXOpticalFlow::DifferentiateImageSpatially(IWGImage* image, IWGImage* partner, double* dx, double* dy) const {
  const BytePlane plane = PlaneOf<uint8_t>(image);
  const BytePlane other = m_useBergenDeriv ? PlaneOf<uint8_t>(partner) : plane;
  if (!plane || !other || other.width != plane.width || other.height != plane.height) return;
  Differentiate<false>(plane, other, dx, dy, [this] { return IsInterrupted(); });
}

void koJXOpticalFlow::DifferentiateImageSpatially5Tap(IWGImage* image, IWGImage* partner, double* dx,
                                                      double* dy) const {
  const BytePlane plane = PlaneOf<uint8_t>(image);
  const BytePlane other = m_useBergenDeriv ? PlaneOf<uint8_t>(partner) : plane;
  if (!plane || !other || other.width != plane.width || other.height != plane.height) return;
  Differentiate<true>(plane, other, dx, dy, [this] { return IsInterrupted(); });
}

int koJXOpticalFlow::ComputeSpatialDerivatives(long level) {
  FlowLevelArrays& arrays = m_levelArrays[static_cast<size_t>(level)];
  IWGImage* first = m_pyramid1[level];
  IWGImage* second = m_pyramid2[level];
  const auto kernel = [this](IWGImage* image, IWGImage* partner, double* dx, double* dy) {
    if (m_use5TapDeriv) {
      DifferentiateImageSpatially5Tap(image, partner, dx, dy);
    } else {
      DifferentiateImageSpatially(image, partner, dx, dy);
    }
  };
  if (m_derivativeMethod == koJXOFDerivativeFirstImage) {
    kernel(first, second, arrays.dx.data(), arrays.dy.data());
    return oxelSuccess;
  }
  if (m_derivativeMethod != koJXOFDerivativeAverage) {
    kernel(second, first, arrays.dx.data(), arrays.dy.data());
    return oxelSuccess;
  }
  const long width = arrays.width, height = arrays.height;
  AlignedBuffer<double> s1, s2, s3, s4;
  if (!s1.Allocate(width, height) || !s2.Allocate(width, height) || !s3.Allocate(width, height) ||
      !s4.Allocate(width, height)) {
    return Fail(oxelErrOutOfMemory);
  }
  kernel(first, second, s1.data(), s3.data());
  kernel(second, first, s2.data(), s4.data());
  AverageDoubleArray(s1.data(), s2.data(), arrays.dx.data(), width, height);
  AverageDoubleArray(s3.data(), s4.data(), arrays.dy.data(), width, height);
  return oxelSuccess;
}

void koJXOpticalFlow::DifferentiateImageTemporally(IWGImage* first, IWGImage* second, double* dt) const {
  const BytePlane a = PlaneOf<uint8_t>(first);
  const BytePlane b = PlaneOf<uint8_t>(second);
  if (!a || !b || b.width < a.width || b.height < a.height) return;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) *dt++ = static_cast<double>(b.At(x, y)) - static_cast<double>(a.At(x, y));
    if (IsInterrupted()) return;
  }
}

void koJXOpticalFlow::ComputeTemporalDerivatives(long level) {
  DifferentiateImageTemporally(m_pyramid1[level], m_pyramid2[level],
                               m_levelArrays[static_cast<size_t>(level)].dt.data());
}

int koJXOpticalFlow::ComputeSpatioTemporalDerivatives(long level) {
  const int result = ComputeSpatialDerivatives(level);
  ComputeTemporalDerivatives(level);
  return result;
}

void koJXOpticalFlow::MultiplyArrays(const double* a, const double* b, double* out, long width, long height) const {
  const long count = width * height;
  for (long k = 0; k < count; ++k) out[k] = a[k] * b[k];
}

void koJXOpticalFlow::AverageDoubleArray(const double* a, const double* b, double* out, long width, long height) const {
  for (long y = 0; y < height; ++y) {
    for (long x = 0; x < width; ++x, ++a, ++b, ++out) *out = (*a + *b) * 0.5;
    if (IsInterrupted()) return;
  }
}
