// The spatial and temporal derivatives of the level images of the gradient flow.
#include "flow/pyramidal/array_rows.h"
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

/// The central three-tap derivative from the forward sample of the partner and the backward one of the image.
inline double ThreeTapOf(uint8_t forward, uint8_t backward) {
  return (static_cast<double>(forward) - static_cast<double>(backward)) * 0.5;
}

/// The five-tap derivative from the image's samples two back, one back, one on and two on.
inline double FiveTapOf(uint8_t back2, uint8_t back1, uint8_t on1, uint8_t on2) {
  return (static_cast<double>(on2) - static_cast<double>(back2) +
          8 * (static_cast<double>(back1) - static_cast<double>(on1))) *
         -0.08333333333333333;
}

/// How many samples at each end of a line take the one-sided or shorter forms.
template <bool kFiveTap>
constexpr long kEnds = kFiveTap ? 2 : 1;

/// The derivative along row y at every column, handed to `store(x, value)`: the ends as Line gives them, the samples
/// between in a plain loop over the row.
template <bool kFiveTap, class Store>
void AlongRow(const BytePlane& image, const BytePlane& partner, long y, const Store& store) {
  const long width = image.width;
  const uint8_t* a = image.Row(y);
  const uint8_t* p = partner.Row(y);
  const Line line{a, p, 1, 1, width};
  const long begin = std::min(kEnds<kFiveTap>, width), end = std::max(width - kEnds<kFiveTap>, begin);
  const auto at_end = [&](long x) { store(x, kFiveTap ? line.FiveTap(x) : line.ThreeTap(x)); };
  for (long x = 0; x < begin; ++x) at_end(x);
  for (long x = begin; x < end; ++x) {
    store(x, kFiveTap ? FiveTapOf(a[x - 2], a[x - 1], a[x + 1], a[x + 2]) : ThreeTapOf(p[x + 1], a[x - 1]));
  }
  for (long x = end; x < width; ++x) at_end(x);
}

/// The derivative down the columns at row y, handed to `store(x, value)`: rows near the ends as Line gives them,
/// those between from the rows around them in a plain loop over the row.
template <bool kFiveTap, class Store>
void DownColumns(const BytePlane& image, const BytePlane& partner, long y, const Store& store) {
  const long width = image.width, height = image.height;
  if (y < kEnds<kFiveTap> || y >= height - kEnds<kFiveTap>) {
    for (long x = 0; x < width; ++x) {
      const Line column{image.Row(0) + x, partner.Row(0) + x, image.pitch, partner.pitch, height};
      store(x, kFiveTap ? column.FiveTap(y) : column.ThreeTap(y));
    }
    return;
  }
  if constexpr (kFiveTap) {
    const uint8_t *back2 = image.Row(y - 2), *back1 = image.Row(y - 1), *on1 = image.Row(y + 1),
                  *on2 = image.Row(y + 2);
    for (long x = 0; x < width; ++x) store(x, FiveTapOf(back2[x], back1[x], on1[x], on2[x]));
  } else {
    const uint8_t *forward = partner.Row(y + 1), *backward = image.Row(y - 1);
    for (long x = 0; x < width; ++x) store(x, ThreeTapOf(forward[x], backward[x]));
  }
}

/// Stores each derivative of a row.
auto Keep(double* out) {
  return [out](long x, double value) { out[x] = value; };
}

/// Takes the mean of each derivative of a row with the one stored there, the stored one first.
auto MeanWith(double* out) {
  return [out](long x, double value) { out[x] = (out[x] + value) * 0.5; };
}

/// Both derivatives of `image`, row by row.
template <bool kFiveTap>
void Differentiate(const RunSettings& settings, const BytePlane& image, const BytePlane& partner, double* dx,
                   double* dy) {
  const long width = image.width, height = image.height;
  if (width == 1 || height == 1) {
    std::fill_n(dx, width * height, 0.0);
    std::fill_n(dy, width * height, 0.0);
    return;
  }
  flow::ForEachRow(settings, height, flow::Polls::kAfterEachRowButTheLast, [&](long y) {
    AlongRow<kFiveTap>(image, partner, y, Keep(dx + y * width));
    DownColumns<kFiveTap>(image, partner, y, Keep(dy + y * width));
  });
}

/// The mean of the derivatives of `first` (with its partner) and of `second` (with its), pixel by pixel: what
/// averaging the two kernels' arrays gives, without the arrays.
template <bool kFiveTap>
void DifferentiateBoth(const RunSettings& settings, const BytePlane& first, const BytePlane& first_partner,
                       const BytePlane& second, const BytePlane& second_partner, double* dx, double* dy) {
  const long width = first.width, height = first.height;
  if (width == 1 || height == 1) {
    std::fill_n(dx, width * height, 0.0);
    std::fill_n(dy, width * height, 0.0);
    return;
  }
  flow::ForEachRow(settings, height, flow::Polls::kNever, [&](long y) {
    double* across = dx + y * width;
    double* down = dy + y * width;
    AlongRow<kFiveTap>(first, first_partner, y, Keep(across));
    AlongRow<kFiveTap>(second, second_partner, y, MeanWith(across));
    DownColumns<kFiveTap>(first, first_partner, y, Keep(down));
    DownColumns<kFiveTap>(second, second_partner, y, MeanWith(down));
  });
}

}  // namespace

void koJXOpticalFlow::DifferentiateImageSpatially(IWGImage* image, IWGImage* partner, double* dx, double* dy) const {
  const BytePlane plane = PlaneOf<uint8_t>(image);
  const BytePlane other = m_useBergenDeriv ? PlaneOf<uint8_t>(partner) : plane;
  if (!plane || !other || other.width != plane.width || other.height != plane.height) return;
  Differentiate<false>(GetRunSettings(), plane, other, dx, dy);
}

void koJXOpticalFlow::DifferentiateImageSpatially5Tap(IWGImage* image, IWGImage* partner, double* dx,
                                                      double* dy) const {
  const BytePlane plane = PlaneOf<uint8_t>(image);
  const BytePlane other = m_useBergenDeriv ? PlaneOf<uint8_t>(partner) : plane;
  if (!plane || !other || other.width != plane.width || other.height != plane.height) return;
  Differentiate<true>(GetRunSettings(), plane, other, dx, dy);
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
  const RunSettings settings = GetRunSettings();
  const BytePlane plane1 = PlaneOf<uint8_t>(first), plane2 = PlaneOf<uint8_t>(second);
  const bool alike = plane1 && plane2 && plane1.width == width && plane1.height == height && plane2.width == width &&
                     plane2.height == height;
  if (alike && flow::RowsGoInGroups(settings)) {
    // No interrupt could see the order of the passes: both kernels go pixel by pixel into the mean.
    const BytePlane& partner1 = m_useBergenDeriv ? plane2 : plane1;
    const BytePlane& partner2 = m_useBergenDeriv ? plane1 : plane2;
    if (m_use5TapDeriv) {
      DifferentiateBoth<true>(settings, plane1, partner1, plane2, partner2, arrays.dx.data(), arrays.dy.data());
    } else {
      DifferentiateBoth<false>(settings, plane1, partner1, plane2, partner2, arrays.dx.data(), arrays.dy.data());
    }
    return oxelSuccess;
  }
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
  flow::ForEachRow(GetRunSettings(), a.height, flow::Polls::kAfterEachRow, [&](long y) {
    double* out = dt + y * a.width;
    for (int x = 0; x < a.width; ++x) out[x] = static_cast<double>(b.At(x, y)) - static_cast<double>(a.At(x, y));
  });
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
  flow::ForEachRow(GetRunSettings(), height, flow::Polls::kNever, [&](long y) {
    for (long k = y * width; k < (y + 1) * width; ++k) out[k] = a[k] * b[k];
  });
}

void koJXOpticalFlow::AverageDoubleArray(const double* a, const double* b, double* out, long width, long height) const {
  flow::ForEachRow(GetRunSettings(), height, flow::Polls::kAfterEachRow, [&](long y) {
    for (long k = y * width; k < (y + 1) * width; ++k) out[k] = (a[k] + b[k]) * 0.5;
  });
}
