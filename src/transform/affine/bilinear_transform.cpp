#include "jx/transform/affine/bilinear_transform.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "jx/base/uid_list.h"
#include "jx/format/format_uids.h"
#include "jx/processor/run_plan.h"
#include "transform/geometry/extent.h"
#include "transform/geometry/round_trip.h"

using namespace kojx;
using namespace kojx::transform;

namespace {

constexpr const _hmwUID* kFormats[] = {&OXELUID_RGBA_RAW_32, &OXELUID_RGBA_RAW_64, &OXELUID_MONO_RAW_8,
                                       &OXELUID_MONO_RAW_8_TD, &OXELUID_MONO_RAW_16};

constexpr double kUnsolved = -10;

/// A root of (a / 2) y^2 + b y + c.
std::optional<double> Solve(double a, double b, double c, bool adds_square_root) {
  if (a == 0) return b == 0 ? std::nullopt : std::optional(-c / b);
  const double discriminant = b * b - 2 * a * c;
  if (discriminant < 0) return std::nullopt;
  const double root = std::sqrt(discriminant);
  return (adds_square_root ? root - b : -(b + root)) / a;
}

}  // namespace

int koJXBilinearTransform::Verify() {
  if (const int result = koJXMonadicTransformProc::Verify(); result != oxelSuccess) return result;
  if (!HasOnePassForm(m_eInterpolationType)) return Fail(oxelErrInvalidInterpolation);
  return Lists(kFormats, OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

int koJXBilinearTransform::Execute() {
  // The layouts and the coefficients are refused before anything is written; the base records the code of the first
  // cause that Verify finds, a format or an interpolation of its own included.
  return koJXMonadicTransformProc::Execute();
}

int koJXBilinearTransform::SetUpCoefficients() {
  std::copy_n(m_dCoefficients, kCoefficients, m_dfCoef);
  const auto& c = m_dfCoef;
  m_dfQuadA = 2 * (c[0] * c[6] - c[2] * c[4]);
  m_dfQuadC0 = c[1] * c[7] - c[3] * c[5];
  m_dfQuadB0 = c[0] * c[7] - c[3] * c[4] + c[1] * c[6] - c[2] * c[5];
  if (!m_pInput) return oxelFailure;

  const auto returns = [&](const koJXVector2l& corner) { return RoundTrip(*this, corner).Returns(); };
  m_RootSign = 1;
  if (!returns({0, 0})) m_RootSign = 0;
  return std::ranges::all_of(CornerPixels(BoundsOf(m_pInput).size), returns) ? oxelSuccess : oxelFailure;
}

// The corners of the output say little here: the inverse curves, and beyond its fold it does not exist. But the forward
// mapping keeps a rectangle within the images of its corners.
void koJXBilinearTransform::ChooseRegions(const koJXBbox2l& output_region, const _hmwUID&, koJXBbox2l& covered_region) {
  Extent image = Extent::Empty();
  for (Point corner : Extent::OfCenters(m_oInputBox).Grown(GetInputFilteringExpansion()).Corners()) {
    TransformPointXY(corner.x, corner.y);
    image.Include(corner);
  }
  covered_region = image.Grown(GetOutputFilteringExpansion()).PixelsWithin(output_region);
  m_oInputRegion = covered_region.IsEmpty() ? koJXBbox2l() : m_oInputBox;
}

void koJXBilinearTransform::TransformPointXY(double& x, double& y) {
  const auto& c = m_dfCoef;
  const double mapped_x = (c[0] * y + c[1]) * x + (c[2] * y + c[3]);
  const double mapped_y = (c[4] * y + c[5]) * x + (c[6] * y + c[7]);
  x = mapped_x;
  y = mapped_y;
}

void koJXBilinearTransform::InvertTransformPointXY(double& x, double& y) {
  const auto& c = m_dfCoef;
  const std::optional<double> row =
      Solve(m_dfQuadA, m_dfQuadB0 - c[0] * y + c[4] * x, m_dfQuadC0 - c[1] * y + c[5] * x, m_RootSign == 1);
  y = row.value_or(kUnsolved);
  const double stretch = c[0] * y + c[1];
  x = row && stretch != 0 ? (x - c[3] - c[2] * y) / stretch : kUnsolved;
}
