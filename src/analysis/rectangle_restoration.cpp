/*
 * Recovers a 3D rectangle of known side lengths from the perspective images of its four corners
 * and draws it over the initial one. The scene methods hand corners on through member arrays, from
 * initial to transformed to projected, so each must run after the one whose array it reads. The
 * restoration makes a closed-form estimate from the projections, refines it numerically if it
 * misses the tolerance, then maps the result into the rectangle's own plane. PrepareData sets the
 * drawing size and the weight that DoEffect relies on.
 */
#include "jx/analysis/rectangle_restoration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "jx/base/rounding.h"
#include "jx/format/format.h"
#include "jx/maths/geometry.h"
#include "jx/maths/grid.h"
#include "jx/maths/random.h"
#include "processor/refusal.h"
#include "rectangle_corners.h"

namespace {

using Vector2 = CXNVector2<float>;
using Vector3 = CXNVector3<float>;

constexpr float kPi = std::numbers::pi_v<float>;

using kojx::analysis::Corner;
using kojx::analysis::Dot;

/// A square root that takes a magnitude below 1e-7 for 0.
float Root(float value) { return std::fabs(value) < 1e-7f ? 0.0f : std::sqrt(value); }

/// R: the distance from the rectangle's centre to each corner.
float HalfDiagonal(float width, float height) { return 0.5f * Root(width * width + height * height); }

/// The objective that the refinement minimises: the rectangle part and the projection part.
float func(CXNVectorN<float>& corners, void* parameters) {
  // The optimiser carries the record as an untyped pointer, so its caller must pass a
  // koJXRectangleRestorationParameters.
  const auto* record = static_cast<const koJXRectangleRestorationParameters*>(parameters);
  return CalculateFunctionalMainPart(corners, record) + CalculateFunctionalProjectionCloseness(corners, record);
}

/// The shape checks of four corners within `tolerance`: a parallelogram, flat, right angles at corners 1 and 2, and the
/// two side lengths.
bool KeepsShape(const Vector3* d, float width, float height, float tolerance) {
  const Vector3 s0 = d[1] - d[0], s1 = d[2] - d[1], s2 = d[3] - d[2], s3 = d[0] - d[3], diagonal = d[2] - d[0];
  // The sum reduces to d1 + d3 - d0 - d2, zero for a parallelogram. The comparisons are written so
  // that a NaN fails the check.
  if (!((s0 - s3 - diagonal).Length() <= tolerance)) return false;
  if (!(std::fabs(Dot(s0, xnCross(diagonal, s3))) <= tolerance)) return false;
  // One tolerance bounds lengths and products alike, so angles are held tighter than sides: with
  // sides of 100 and a tolerance of 1, the dot product admits a cosine of only 0.0001.
  if (!(std::fabs(Dot(s0, s1)) <= tolerance) || !(std::fabs(Dot(s1, s2)) <= tolerance)) return false;
  return std::fabs(s0.Length() - width) <= tolerance && std::fabs(s1.Length() - height) <= tolerance;
}

}  // namespace

// ---- The restoration

void koJXRectangleRestoration::SetParameters() {
  // The objective reads this record and not the members, so a member changed later has no effect
  // on it until this runs again.
  m_oParameters.fWidth = m_fRectWidth;
  m_oParameters.fHeight = m_fRectHeight;
  m_oParameters.fFocalDistance = m_fFocalDistance;
  m_oParameters.fSpare[1] = m_fSpareValue;
  m_oParameters.fWeight = m_fWeight;
  for (int k = 0; k < 4; ++k) {
    m_oParameters.fProjections[2 * k] = m_aProjections[k][0];
    m_oParameters.fProjections[2 * k + 1] = m_aProjections[k][1];
  }
}

// Solves one diagonal from the two triangles that the eye and the centre form with its end
// corners. `length` is the distance from the eye to the image of the centre, and `scale`
// multiplies it to reach the real centre. `angle` is the one at the centre between the ray to the
// eye and corner a; corner b has its supplement. A result of 1 means that the diagonal is parallel
// to the image plane.
int koJXRectangleRestoration::SolveTriangles(float length, float eye_a, float eye_b, float image_a, float image_b,
                                             float& scale, float& angle) {
  const float half_diagonal = HalfDiagonal(m_fRectWidth, m_fRectHeight);
  // Law of cosines for the angle at the eye between the centre and a corner.
  const auto eye_angle = [&](float eye, float image) {
    return std::acos((length * length + eye * eye - image * image) / (2 * length * eye));
  };
  const float alpha_a = eye_angle(eye_a, image_a), alpha_b = eye_angle(eye_b, image_b);
  // Equal angles mean that the diagonal is perpendicular to the line of sight, and the general
  // formula would divide by a sine near 0. With a half-diagonal of 50, a length of 100 and an
  // angle of 45 degrees, the scale is 0.5.
  if (std::fabs(alpha_a - alpha_b) < 0.01f) {
    scale = half_diagonal / (length * std::tan(alpha_a));
    angle = kPi / 2;
    return 0;
  }
  // The centre's image halves the diagonal's image only when the diagonal is parallel to the image
  // plane, so similar triangles give the scale directly.
  if (std::fabs(image_a - image_b) < 0.01f) {
    scale = half_diagonal / image_a;
    angle = std::acos((length * length - eye_a * eye_a + image_a * image_a) / (2 * length * image_a));
    return 1;
  }
  // The law of sines in both triangles, with the same half-diagonal and centre distance, leaves
  // this tangent of the angle.
  const float t = 2 * std::sin(alpha_a) * std::sin(alpha_b) / std::sin(alpha_a - alpha_b);
  // The angle of a triangle lies between 0 and pi, while atan returns negative values for t below
  // 0: t = -1 gives -pi/4, moved to 3 pi/4.
  angle = t > 0 ? std::atan(t) : std::atan(t) + kPi;
  scale = (half_diagonal / length) * std::sin(alpha_a + angle) / std::sin(alpha_a);
  return 0;
}

// Places each corner on the ray from the eye through its projection, using the known half-diagonal
// to find the depth. Fills both m_aRestoredPoints and the flat vector that the optimiser works on.
void koJXRectangleRestoration::FindInitialApproximation(CXNVectorN<float>& corners) {
  const Vector3 eye(0.0f, 0.0f, -m_fFocalDistance);
  Vector3 c[4];
  for (int k = 0; k < 4; ++k) c[k] = Vector3(m_aProjections[k][0], m_aProjections[k][1], 0.0f);
  Vector3 middle;
  // Perspective keeps straight lines straight, so the images of the diagonals cross at the image
  // of the rectangle's centre.
  CXNGeometry::LineLineIntersection(c[0], c[2] - c[0], c[1], c[3] - c[1], middle);
  middle[2] = 0;

  const float length = xnDist(eye, middle);
  float eye_to[4], middle_to[4];
  for (int k = 0; k < 4; ++k) eye_to[k] = xnDist(eye, c[k]), middle_to[k] = xnDist(middle, c[k]);
  const float half_diagonal = HalfDiagonal(m_fRectWidth, m_fRectHeight);

  // Each diagonal on its own puts the centre at eye + scale (middle - eye).
  constexpr int kDiagonals[2][2] = {{0, 2}, {1, 3}};
  float scales[2], angles[2];
  int flat[2];
  for (int i = 0; i < 2; ++i) {
    const int a = kDiagonals[i][0], b = kDiagonals[i][1];
    flat[i] = SolveTriangles(length, eye_to[a], eye_to[b], middle_to[a], middle_to[b], scales[i], angles[i]);
  }
  // With noisy projections the two diagonals disagree about the centre, so both are rebuilt around
  // the mean.
  const float scale = (scales[0] + scales[1]) / 2;
  const float centre_distance = scale * length;

  float along[4];
  for (int i = 0; i < 2; ++i) {
    const int a = kDiagonals[i][0], b = kDiagonals[i][1];
    // A diagonal parallel to the image plane has both ends at the same depth as the centre, so
    // they take the centre's scale.
    if (flat[i]) {
      along[a] = along[b] = scale;
      continue;
    }
    // Law of cosines for the distance from the eye to a corner, divided by the distance to its
    // image. With a half-diagonal of 3, a centre distance of 4 and a right angle, the corner is 5
    // away; an image at 2.5 gives a factor of 2.
    const float r2 = half_diagonal * half_diagonal + centre_distance * centre_distance;
    const float twice = 2 * centre_distance * half_diagonal;
    along[a] = Root(r2 - twice * std::cos(angles[i])) / eye_to[a];
    along[b] = Root(r2 - twice * std::cos(kPi - angles[i])) / eye_to[b];
  }

  // When the scales agree, the corners stay on their rays and so reproject onto the given points.
  // Otherwise the equal half-diagonals are enforced instead, which can move a corner off its ray.
  if (std::fabs(scales[0] - scales[1]) < 0.001f) {
    for (int k = 0; k < 4; ++k) m_aRestoredPoints[k] = eye + (c[k] - eye) * along[k];
  } else {
    // Each corner at exactly the half-diagonal from the common centre, in the direction of its own estimate.
    const Vector3 centre = eye + (middle - eye) * scale;
    for (int k = 0; k < 4; ++k) {
      Vector3 direction = eye + (c[k] - eye) * along[k] - centre;
      m_aRestoredPoints[k] = centre + direction.Normalize() * half_diagonal;
    }
  }
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 3; ++i) corners[3 * k + i] = m_aRestoredPoints[k][i];
  }
}

// Builds the transform that carries the restored rectangle into the plane z = 0 with its centre at
// the origin, where it can be drawn without perspective.
void koJXRectangleRestoration::FindAffineTransform() {
  const Vector3* d = m_aRestoredPoints;
  const Vector3 centre = (d[0] + d[1] + d[2] + d[3]) * 0.25f;
  CXNAffine3DTransform<float> translation;
  // The two frames below are both anchored at the origin, so the centroid has to be moved there
  // first.
  translation.SetTranslation(Vector3() - centre);
  Vector3 normal = xnCross(d[1] - d[0], d[3] - d[0]);
  Vector3 up = ((d[2] + d[3]) - (d[0] + d[1])) * 0.5f;
  Vector3 across = ((d[0] + d[3]) - (d[1] + d[2])) * 0.5f;
  const Vector3 from[3] = {across.Normalize(), up.Normalize(), normal.Normalize()};
  const Vector3 axes[3] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
  CXNMatrix4<float> frame;
  xnFindAffineTransform(Vector3(), from, Vector3(), axes, frame);
  m_oRestoringTransform.SetTransform(frame * translation.GetMatrix());
}

// Works on the current projections and leaves its results in m_aRestoredPoints,
// m_oRestoringTransform and m_aRestoredCorners.
int koJXRectangleRestoration::Restore3DRectangleByProjections(XN_OPTIMIZATION_INFO&) {
  SetParameters();
  CXNVectorN<float> corners(12);
  FindInitialApproximation(corners);

  const float sigma = m_fNoiseLevel;
  // Replaces the tolerance of the test scene, and Test3DRectangleRecovering then uses this one. A
  // noise level of 0.5 gives 1.
  m_fTolerance = 4 * sigma * sigma;
  // The record holds the weight member here, so its projection part is the weighted reprojection error.
  const bool accepted = KeepsShape(m_aRestoredPoints, m_fRectWidth, m_fRectHeight, m_fTolerance) &&
                        m_fTolerance > CalculateFunctionalProjectionCloseness(corners, &m_oParameters);
  // Below this noise level the closed-form estimate stands even if the check above failed.
  if (!accepted && sigma >= 0.001f) {
    float best = 1e30f;
    CXNVectorN<float> saved = corners;
    // The refinement weighs the projection error fully, whatever weight the acceptance check used;
    // SetParameters restores the member's weight on the next run.
    m_oParameters.fWeight = 1.0f;
    // A noise level of 0.5 stops at 0.5; from about 0.71 on, the limit stays at 1.
    const float good_enough = std::min(1.0f, 2 * sigma * sigma);
    // Each call starts from the corners that the last one reached.
    for (int call = 1; call <= 100; ++call) {
      int sweeps = 0;
      const float value =
          CXNOptimization::PowellConjugateDirections(12, corners, sigma * 0.5f, sweeps, &m_oParameters, func);
      // Also true for NaN, so a failed or worse call falls back to the last good corners.
      if (!(value < best)) {
        corners = saved;
        break;
      }
      const float improvement = best - value;
      saved = corners;
      best = value;
      if (improvement <= 0.001f || value <= good_enough) break;
    }
  }

  // Reads the corners back before the transform is built, because FindAffineTransform works from
  // m_aRestoredPoints.
  for (int k = 0; k < 4; ++k) m_aRestoredPoints[k] = Corner(corners, k);
  FindAffineTransform();
  m_oRestoringTransform.TransformPoints(4, m_aRestoredPoints, m_aRestoredCorners);
  return oxelSuccess;
}

// ---- The effect

bool koJXRectangleRestoration::IsDrawnFormat() const {
  // DoEffect has one branch for each of these, with the 8-bit one as its fallback, so a new format
  // has to be added in both places.
  const _hmwUID format = OutputFormat();
  return format == OXELUID_RGBA_RAW_32 || format == OXELUID_RGBA_S2_14 || format == OXELUID_RGBA_FLOAT;
}

int koJXRectangleRestoration::Verify() {
  if (const int result = koJXSrcImgProc::Verify(); result != oxelSuccess) return result;
  if (!IsDrawnFormat()) return Fail(oxelErrFormatNotSupported);
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) {
      const Vector3 gap = m_aProjections[i] - m_aProjections[j];
      // Two projections closer than 1 in both x and y are refused, since the diagonals need
      // distinct ends: (10, 10) and (10.5, 10.9) fail, while (10, 10) and (11, 10) pass.
      if (std::fabs(gap[0]) < 1 && std::fabs(gap[1]) < 1) return oxelFailure;
    }
  }
  return oxelSuccess;
}

int koJXRectangleRestoration::Execute() {
  // The format and the corners are refused as the run sets up, before anything is written, where Verify may find a
  // region or an image first.
  return kojx::processor::WithCodeOfVerify(
      *this, [this] { return koJXSrcImgProc::Execute(); }, [] { return true; });
}

int koJXRectangleRestoration::PrepareData() {
  if (const int result = koJXSrcImgProc::PrepareData(); result != oxelSuccess) return result;
  // Any other format would be drawn past its pixels.
  if (!IsDrawnFormat()) return Fail(oxelErrFormatNotSupported);
  if (!IsTransformCorrect()) return oxelFailure;
  m_nDrawingWidth = m_oOutputView.m_Width;
  m_nDrawingHeight = m_oOutputView.m_Height;
  const float sigma = m_fNoiseLevel;
  // Noise levels of 2 and 0.5 both give 0.25, and a level of 1 gives 1.
  m_fWeight = sigma >= 1 ? 1 / (sigma * sigma) : sigma * sigma;
  return oxelSuccess;
}

int koJXRectangleRestoration::DoEffect() {
  XN_OPTIMIZATION_INFO unused;
  // Must come before the drawing, which reads the restored corners.
  Restore3DRectangleByProjections(unused);
  const int width = m_nDrawingWidth, height = m_nDrawingHeight;
  std::vector<float> drawing(size_t(width) * size_t(height));
  DrawRectangles(drawing.data());

  const _hmwUID format = OutputFormat();
  const koJXBbox2l whole(0, 0, width, height);
  // Every row, whatever field the processing mode names: the drawing is of the whole image.
  return ForEachRow(whole, {.parallel_unless_observed = true, .ignore_field_bits = true}, [&](const kojx::Row& row) {
    // The drawing is packed without padding, so a row starts at y times the image width.
    const float* values = drawing.data() + size_t(row.y) * size_t(width) + size_t(row.x);
    if (format == OXELUID_RGBA_FLOAT) {
      float* out = row.Out<float>();
      for (int i = 0; i < row.width; ++i, out += 4) {
        out[0] = out[1] = out[2] = std::clamp(values[i], 0.0f, 1.0f);
        out[3] = 1.0f;
      }
    } else if (format == OXELUID_RGBA_S2_14) {
      int16_t* out = row.Out<int16_t>();
      for (int i = 0; i < row.width; ++i, out += 4) {
        // In this format 16384 stands for 1, so the half-bright initial rectangle is stored as
        // 8192.
        out[0] = out[1] = out[2] = kojx::RoundSaturate<int16_t>(std::clamp(values[i] * 16384.0f, 0.0f, 16384.0f));
        out[3] = 16384;
      }
    } else {
      uint8_t* out = row.Out<uint8_t>();
      for (int i = 0; i < row.width; ++i, out += 4) {
        out[0] = out[1] = out[2] = kojx::RoundSaturate<uint8_t>(std::clamp(values[i] * 255.0f, 0.0f, 255.0f));
        out[3] = 255;
      }
    }
  });
}

// ---- The test scene and the checks

void koJXRectangleRestoration::SetInitialCorners() {
  // The order runs round the rectangle: corners 0 to 1 span the width and 1 to 2 the height. The
  // diagonals 0-2 and 1-3 and KeepsShape depend on it.
  const float w = m_fRectWidth / 2, h = m_fRectHeight / 2;
  m_aInitialCorners[0] = Vector3(-w, -h, 0.0f);
  m_aInitialCorners[1] = Vector3(w, -h, 0.0f);
  m_aInitialCorners[2] = Vector3(w, h, 0.0f);
  m_aInitialCorners[3] = Vector3(-w, h, 0.0f);
  m_fNoiseLevel = 0;
  m_fTolerance = 0.05f;
  m_fSpareValue = 0.005f;
}

void koJXRectangleRestoration::TransformInitRectangle() {
  // A translation shorter than 1 counts as none.
  const bool moves = m_vTranslation.Length() >= 1;
  const Vector3& a = m_vRotationAngles;
  const bool turns = a[0] >= 1 || a[1] >= 1 || a[2] >= 1;
  if (!moves && !turns) {
    xnCopyVectorArray(4, m_aInitialCorners, m_aTransformedCorners);
    return;
  }
  CXNAffine3DTransform<float> transform;
  if (moves && turns) {
    transform.SetTR(m_vTranslation, a[0], a[1], a[2], XN_ROTATIONS_XYZ, m_vRotationCenter);
  } else if (moves) {
    transform.SetTranslation(m_vTranslation);
  } else {
    transform.SetRotation(a[0], a[1], a[2], XN_ROTATIONS_XYZ, m_vRotationCenter);
  }
  transform.TransformPoints(4, m_aInitialCorners, m_aTransformedCorners);
}

void koJXRectangleRestoration::ProjectRectangle() {
  const float f = m_fFocalDistance;
  for (int k = 0; k < 4; ++k) {
    const Vector3& p = m_aTransformedCorners[k];
    // The same pinhole model as in the objective, with the eye at z = -f, so noise-free corners
    // have no projection error.
    m_aProjections[k] = Vector3(p[0] * f / (p[2] + f), p[1] * f / (p[2] + f), 0.0f);
  }
}

void koJXRectangleRestoration::AddNoise() {
  CXNRandom<float> random;
  random.SetRandomSeeds();
  const float sigma = m_fNoiseLevel;
  if (m_nNoiseKind) {
    random.SetNormal(0, 0.333f * sigma);
  } else {
    random.SetUniform(-sigma, sigma);
  }
  random.Initialize();
  // Only x and y are disturbed; the projections stay in the plane z = 0.
  for (Vector3& projection : m_aProjections) {
    projection[0] += random.GetNumber();
    projection[1] += random.GetNumber();
  }
}

int koJXRectangleRestoration::IsTransformCorrect() const {
  for (const Vector3& corner : m_aTransformedCorners) {
    // Corners on or beyond the image plane keep z + f at least f, so with a positive focal
    // distance the projection never divides by 0.
    if (corner[2] < 0) return 0;
  }
  return 1;
}

int koJXRectangleRestoration::Test3DRectangleRecovering() {
  // Judges by the tolerance set last, either by SetInitialCorners or by the restoration.
  return KeepsShape(m_aRestoredPoints, m_fRectWidth, m_fRectHeight, m_fTolerance) ? 1 : 0;
}

int koJXRectangleRestoration::IsCloseToRectangle(const Vector2& u0, const Vector2& u1, const Vector2& u2,
                                                 const Vector2& u3, const Vector2& u4) const {
  // The floor leaves room for rounding when there is no noise.
  const float s = std::max(m_fNoiseLevel, 0.01f);
  if ((u0 + u3 - u4).Length() > 4 * s) return 0;
  // The turn of each side if one end shifts by s, added up. With s = 1 and sides of 100 and 50
  // this is about 0.03, and `high` is its sine, so a cosine up to 0.03 passes. Neither side may be
  // shorter than s, as asin ends at 1.
  const float epsilon = std::asin(s / m_fRectHeight) + std::asin(s / m_fRectWidth);
  const float low = std::cos(kPi / 2 + epsilon), high = std::cos(kPi / 2 - epsilon);
  const Vector2* u[4] = {&u0, &u1, &u2, &u3};
  for (int i = 0; i < 4; ++i) {
    const Vector2& a = *u[i];
    const Vector2& b = *u[(i + 1) % 4];
    const float dot = std::fabs(Dot(a, b)), length = a.Length() * b.Length();
    if (dot > high * length || low * length > dot) return 0;
  }
  return 1;
}

int koJXRectangleRestoration::IsRectangleKeepsSizes(const Vector2& u0, const Vector2& u1, const Vector2& u2,
                                                    const Vector2& u3) const {
  const float bound = 2 * std::max(m_fNoiseLevel, 0.01f);
  const auto near = [&](const Vector2& side, float size) { return std::fabs(side.Length() - size) <= bound; };
  // Sides 0 and 2 are compared with the width, 1 and 3 with the height.
  return near(u0, m_fRectWidth) && near(u2, m_fRectWidth) && near(u1, m_fRectHeight) && near(u3, m_fRectHeight);
}

void koJXRectangleRestoration::Draw(float* buffer, const Vector3* corners, float inside) const {
  const float w = float(m_nDrawingWidth), h = float(m_nDrawingHeight);
  // The grid is centred on the origin, as the corners are, with one cell for each pixel. The
  // buffer must hold width times height floats.
  const CXNGrid<float> grid(Vector2(-w / 2, -h / 2), Vector2(w / 2, h / 2), m_nDrawingHeight, m_nDrawingWidth);
  Vector2 polygon[4];
  for (int k = 0; k < 4; ++k) polygon[k] = xnCutVector3To2(corners[k]);
  grid.SetGridPartitionByPolygon(4, polygon, buffer, inside, 0.0f);
}

void koJXRectangleRestoration::DrawRectangle(float* buffer, int which) const {
  // Zero selects the restored rectangle, any other value the initial one.
  Draw(buffer, which ? m_aInitialCorners : m_aRestoredCorners, 1.0f);
}

void koJXRectangleRestoration::DrawRectangles(float* buffer) const {
  const size_t cells = size_t(std::max(m_nDrawingWidth, 0)) * size_t(std::max(m_nDrawingHeight, 0));
  std::vector<float> restored(cells);
  Draw(buffer, m_aInitialCorners, 0.5f);
  Draw(restored.data(), m_aRestoredCorners, 1.0f);
  // The maximum keeps the restored rectangle at full brightness where the two overlap, and the
  // initial one shows at half where it sticks out.
  for (size_t i = 0; i < cells; ++i) buffer[i] = std::max(buffer[i], restored[i]);
}

// This and the getters below write four values to each array, in corner order.
void koJXRectangleRestoration::GetInitialCorners(float* x, float* y, float* z) const {
  for (int k = 0; k < 4; ++k)
    x[k] = m_aInitialCorners[k][0], y[k] = m_aInitialCorners[k][1], z[k] = m_aInitialCorners[k][2];
}

void koJXRectangleRestoration::GetTransformed3DCorners(float* x, float* y, float* z) const {
  for (int k = 0; k < 4; ++k) {
    x[k] = m_aTransformedCorners[k][0], y[k] = m_aTransformedCorners[k][1], z[k] = m_aTransformedCorners[k][2];
  }
}

void koJXRectangleRestoration::GetRestoredPoints(float* x, float* y, float* z) const {
  for (int k = 0; k < 4; ++k)
    x[k] = m_aRestoredPoints[k][0], y[k] = m_aRestoredPoints[k][1], z[k] = m_aRestoredPoints[k][2];
}

void koJXRectangleRestoration::GetProjections(float* x, float* y) const {
  for (int k = 0; k < 4; ++k) x[k] = m_aProjections[k][0], y[k] = m_aProjections[k][1];
}

// No z is returned, since the restoring transform has laid the corners in the plane z = 0.
void koJXRectangleRestoration::GetRestoredCorners(float* x, float* y) const {
  for (int k = 0; k < 4; ++k) x[k] = m_aRestoredCorners[k][0], y[k] = m_aRestoredCorners[k][1];
}
