// The steps of the transform blur: the motion cut into m_nSteps affine maps, each taking a pixel back to where its
// content was at that moment.
#include <cmath>
#include <memory>
#include <new>
#include <type_traits>

#include "jx/maths/affine_transform.h"
#include "jx/motion_blur/image_motion_blur.h"
#include "motion_blur/motion.h"

using kojx::motion_blur::NewArray;

namespace {

template <int D>
using Matrix = CXNMatrix<float, D>;
template <int D>
using Vector = CXNVector<float, D>;

/// The linear part and the translation of a homogeneous matrix of D + 1 rows.
template <int D>
Matrix<D> LinearPart(const CXNMatrix<float, D + 1>& homogeneous) {
  // Points are column vectors multiplied as matrix * p, so the first D rows and columns act on the
  // point and column D moves it.
  return kojx::maths::UpperLeft<D>(homogeneous);
}
template <int D>
Vector<D> TranslationPart(const CXNMatrix<float, D + 1>& homogeneous) {
  Vector<D> translation;
  for (int i = 0; i < D; ++i) translation[i] = homogeneous(i, D);
  return translation;
}

/// The motion of the blur in D dimensions. In the plane, the angle is the one about z.
template <int D>
struct MotionParameters {
  // Also the length of each table that the step functions write.
  int steps;
  Vector<D> translation;
  // Three angles in both dimensions, so that the parameters keep one layout; the plane reads only
  // angles[2].
  Vector<3> angles;
  Vector<D> rotation_center;
  // The factor per axis for the whole motion, where 1 means no change. ScaleSteps spreads it over
  // the steps.
  Vector<D> scaling;
  Vector<D> scaling_center;
  CXNVector2<float> shear;
};

// The branch is chosen at compile time because the two returns have different types and only one
// of them fits Vector<D>.
template <int D>
Vector<D> Cut(const CXNVector3<float>& vector) {
  if constexpr (D == 3) {
    return vector;
  } else {
    return xnCutVector3To2(vector);
  }
}

// The braces fill the members in order of declaration. Several of them share the type Vector<D>,
// so a swapped pair would still compile and would mix up, say, a centre and a factor.
template <int D>
MotionParameters<D> ParametersOf(const koJXImageMotionBlur& blur) {
  return {blur.m_nSteps,           Cut<D>(blur.m_vTranslation),   blur.m_vRotation, Cut<D>(blur.m_vRotationCenter),
          Cut<D>(blur.m_vScaling), Cut<D>(blur.m_vScalingCenter), blur.m_vShear};
}

/// Step k: (k + 1) * -f * T, accumulated.
template <int D>
void TranslationSteps(int steps, float f, const Vector<D>& translation, Vector<D>* out) {
  // With 4 steps, f = 0.25 and a translation of 8 in x, first is -2 and the table reads -2, -4,
  // -6, -8. The minus sign leads from the pixel back along the motion.
  const Vector<D> first = translation * -f;
  Vector<D> step = first;
  for (int k = 0; k < steps; ++k, step += first) out[k] = step;
}

/// Step k: the turn by (k + 1) * -f of the angles about the centre; in space accumulated, in the plane multiplied.
template <int D>
void RotationSteps(const MotionParameters<D>& motion, float f, Matrix<D>* matrices, Vector<D>* translations) {
  if constexpr (D == 3) {
    CXNAffine3DTransform<float> transform;
    // The angles are summed, not the matrices multiplied. With more than one angle in play, step k
    // is therefore in general not the first turn repeated k + 1 times.
    const Vector<3> first = motion.angles * -f;
    Vector<3> angles = first;
    for (int k = 0; k < motion.steps; ++k, angles += first) {
      // The transform is reused and the angles already hold the whole turn up to this step, so
      // SetRotation has to replace the previous matrix, not add to it. The translation comes from
      // turning about a centre other than the origin.
      transform.SetRotation(angles[0], angles[1], angles[2], XN_ROTATIONS_XYZ, motion.rotation_center);
      matrices[k] = xnMatrix4To3(transform.GetMatrix());
      translations[k] = TranslationPart<3>(transform.GetMatrix());
    }
  } else {
    CXNAffine2DTransform<float> transform;
    for (int k = 0; k < motion.steps; ++k) {
      // Computed afresh from k, so rounding errors do not add up from step to step.
      transform.SetRotation(static_cast<float>(k + 1) * -f * motion.angles[2], motion.rotation_center);
      matrices[k] = xnMatrix3To2(transform.GetMatrix());
      translations[k] = TranslationPart<2>(transform.GetMatrix());
    }
  }
}

/// Step k scales each axis by q^(k + 1), with q = (1 / sqrt(s))^f: the last step by 1 / sqrt(s).
template <int D>
void ScaleSteps(const MotionParameters<D>& motion, float f, Matrix<D>* matrices, Vector<D>* translations) {
  // The share of one step for each axis. For s = 4 and 2 steps, f is 0.5, the inverse root is 0.5
  // and the factor is 0.5^0.5, about 0.707; the steps then scale by 0.707 and 0.5.
  Vector<D> factor;
  for (int i = 0; i < D; ++i) {
    const float s = motion.scaling[i];
    const float change = s - 1.0f;
    // A scaling within about 0.001 of 1 counts as none. The factor is then exactly 1, and so is
    // its product over any number of steps.
    if (change >= -0.001f && change <= 0.001f) {
      factor[i] = 1;
      continue;
    }
    const float root = std::fabs(s) < 1e-7f ? 0.0f : std::sqrt(s);
    const float inverse = 1 / root;
    factor[i] = std::fabs(inverse) < 1e-7f ? 0.0f : std::pow(inverse, f);
  }
  // SetScaling and GetMatrix are called alike in both dimensions, so one body serves both, unlike
  // the rotation.
  std::conditional_t<D == 3, CXNAffine3DTransform<float>, CXNAffine2DTransform<float>> transform;
  Vector<D> factors = factor;
  for (int k = 0; k < motion.steps; ++k) {
    transform.SetScaling(factors, motion.scaling_center);
    matrices[k] = LinearPart<D>(transform.GetMatrix());
    translations[k] = TranslationPart<D>(transform.GetMatrix());
    // Multiplied only after use, so that step 0 gets the factor itself and step k its power k + 1.
    for (int i = 0; i < D; ++i) factors[i] *= factor[i];
  }
}

/// Step k: the shear (k + 1) * -f * Sh, accumulated, about the origin.
template <int D>
void ShearSteps(const MotionParameters<D>& motion, float f, Matrix<D>* matrices) {
  // A shear about the origin moves no centre, so this function fills matrices only and BuildSteps
  // has no translation table for it.
  const CXNVector2<float> first = motion.shear * -f;
  CXNVector2<float> shear = first;
  for (int k = 0; k < motion.steps; ++k, shear += first) {
    if constexpr (D == 3) {
      CXNAffine3DTransform<float> transform;
      transform.SetShearXY(shear[0], shear[1]);
      matrices[k] = xnMatrix4To3(transform.GetMatrix());
    } else {
      CXNAffine2DTransform<float> transform;
      transform.SetShear(shear[0], shear[1]);
      matrices[k] = xnMatrix3To2(transform.GetMatrix());
    }
  }
}

// Callers pass flags as int; any non-zero value counts as set.
kojx::motion_blur::Motion PartsOf(int translation, int rotation, int scaling, int shear) {
  return {translation != 0, rotation != 0, scaling != 0, shear != 0};
}

/// Fills new tables with each step of the flagged parts composed as p -> R (Sh (S p + s)) + r + T; without steps there
/// are no tables. False when memory runs out.
template <int D>
bool BuildSteps(const MotionParameters<D>& motion, const kojx::motion_blur::Motion& parts,
                std::unique_ptr<Matrix<D>[]>& matrices, std::unique_ptr<Vector<D>[]>& translations) {
  const int n = motion.steps;
  // No steps is a success, and both pointers stay as the caller left them. The callers run
  // ReleaseSteps beforehand.
  if (n < 1) return true;
  matrices = NewArray<Matrix<D>>(n);
  translations = NewArray<Vector<D>>(n);
  // Parts that are not flagged ask for zero elements. The check below covers their pointers too,
  // so NewArray has to return non-null for a length of 0.
  auto moves = NewArray<Vector<D>>(parts.translation ? n : 0);
  auto rotations = NewArray<Matrix<D>>(parts.rotation ? n : 0);
  auto rotation_moves = NewArray<Vector<D>>(parts.rotation ? n : 0);
  auto scalings = NewArray<Matrix<D>>(parts.scaling ? n : 0);
  auto scaling_moves = NewArray<Vector<D>>(parts.scaling ? n : 0);
  auto shears = NewArray<Matrix<D>>(parts.shear ? n : 0);
  if (!matrices || !translations || !moves || !rotations || !rotation_moves || !scalings || !scaling_moves || !shears) {
    // Both tables go together, so a failure never leaves one without the other.
    matrices.reset();
    translations.reset();
    return false;
  }
  // With f = 1 / n the last step, k = n - 1, covers the whole motion, as n * -f is -1.
  const float f = 1.0f / static_cast<float>(n);
  if (parts.translation) TranslationSteps<D>(n, f, motion.translation, moves.get());
  if (parts.rotation) RotationSteps(motion, f, rotations.get(), rotation_moves.get());
  if (parts.scaling) ScaleSteps(motion, f, scalings.get(), scaling_moves.get());
  if (parts.shear) ShearSteps(motion, f, shears.get());

  for (int k = 0; k < n; ++k) {
    Matrix<D> matrix;
    // The identity is what gets stored when neither rotation, shear nor scaling is flagged, for
    // example for a pure translation.
    matrix.Unit();
    Vector<D> translation;
    if (parts.rotation && parts.shear) {
      // The shear stands on the right, so it acts on the point before the rotation does. Swapping
      // the factors would give another motion.
      matrix = rotations[k] * shears[k];
    } else if (parts.rotation) {
      matrix = rotations[k];
    } else if (parts.shear) {
      matrix = shears[k];
    }
    if (parts.scaling) {
      // The offset of the scaling passes through the rotation and shear that follow it. It has to
      // be computed before the next line, while matrix is still R * Sh without S.
      translation = parts.rotation || parts.shear ? matrix * scaling_moves[k] : scaling_moves[k];
      matrix = parts.rotation || parts.shear ? matrix * scalings[k] : scalings[k];
    }
    // The rotation's own offset applies after its matrix, so it is added as it is. The plain
    // translation comes last for the same reason.
    if (parts.rotation) translation = parts.scaling ? translation + rotation_moves[k] : rotation_moves[k];
    if (parts.translation) {
      translation = parts.rotation || parts.scaling ? translation + moves[k] : moves[k];
    }
    matrices[k] = matrix;
    translations[k] = translation;
  }
  return true;
}

}  // namespace

// The old tables are released before the new ones are built, so after a failure there are none.
// The trajectory functions then leave points where they are.
int koJXImageMotionBlur::InterpolateTransformSteps3D(int has_translation, int has_rotation, int has_scaling,
                                                     int has_shear) {
  ReleaseSteps();
  const bool built =
      BuildSteps<3>(ParametersOf<3>(*this), PartsOf(has_translation, has_rotation, has_scaling, has_shear),
                    m_pStepMatrices3D, m_pStepTranslations3D);
  return built ? oxelSuccess : Fail(oxelErrOutOfMemory);
}

int koJXImageMotionBlur::InterpolateTransformSteps2D(int has_translation, int has_rotation, int has_scaling,
                                                     int has_shear) {
  ReleaseSteps();
  const bool built =
      BuildSteps<2>(ParametersOf<2>(*this), PartsOf(has_translation, has_rotation, has_scaling, has_shear),
                    m_pStepMatrices2D, m_pStepTranslations2D);
  return built ? oxelSuccess : Fail(oxelErrOutOfMemory);
}

// Here the caller chooses f and provides room for m_nSteps entries. The last entry is the full
// motion only if f is 1 / m_nSteps.
void koJXImageMotionBlur::InterpolateTranslationSteps3D(float f, CXNVector3<float>* translations) const {
  TranslationSteps<3>(m_nSteps, f, m_vTranslation, translations);
}

void koJXImageMotionBlur::InterpolateRotationSteps3D(float f, CXNMatrix3<float>* matrices,
                                                     CXNVector3<float>* translations) const {
  RotationSteps(ParametersOf<3>(*this), f, matrices, translations);
}

void koJXImageMotionBlur::InterpolateScaleSteps3D(float f, CXNMatrix3<float>* matrices,
                                                  CXNVector3<float>* translations) const {
  ScaleSteps(ParametersOf<3>(*this), f, matrices, translations);
}

void koJXImageMotionBlur::InterpolateShearSteps3D(float f, CXNMatrix3<float>* matrices) const {
  ShearSteps(ParametersOf<3>(*this), f, matrices);
}

void koJXImageMotionBlur::InterpolateTranslationSteps2D(float f, const CXNVector2<float>& translation,
                                                        CXNVector2<float>* translations) const {
  TranslationSteps<2>(m_nSteps, f, translation, translations);
}

// Angle and centre come from the arguments and replace the members in a local copy, so the object
// keeps its own values. The number of steps is still m_nSteps.
void koJXImageMotionBlur::InterpolateRotationSteps2D(float f, float angle, const CXNVector2<float>& center,
                                                     CXNMatrix2<float>* matrices,
                                                     CXNVector2<float>* translations) const {
  MotionParameters<2> motion = ParametersOf<2>(*this);
  motion.angles[2] = angle;
  motion.rotation_center = center;
  RotationSteps(motion, f, matrices, translations);
}

// Works like the rotation above: only the local copy takes the given factors and centre.
void koJXImageMotionBlur::InterpolateScaleSteps2D(float f, const CXNVector2<float>& scale,
                                                  const CXNVector2<float>& center, CXNMatrix2<float>* matrices,
                                                  CXNVector2<float>* translations) const {
  MotionParameters<2> motion = ParametersOf<2>(*this);
  motion.scaling = scale;
  motion.scaling_center = center;
  ScaleSteps(motion, f, matrices, translations);
}

void koJXImageMotionBlur::InterpolateShearSteps2D(float f, CXNMatrix2<float>* matrices) const {
  ShearSteps(ParametersOf<2>(*this), f, matrices);
}

// ---- Positions under the steps

void koJXImageMotionBlur::TransformPointIn3D(float x, float y, float& out_x, float& out_y,
                                             const CXNMatrix3<float>& matrix,
                                             const CXNVector3<float>& translation) const {
  // The pixel is scaled onto the image plane first, because the matrix acts on points in space
  // with m_fImagePlaneZ as their depth.
  const float a = m_fImagePlaneScale * x, b = m_fImagePlaneScale * y;
  const CXNVector3<float> moved = matrix * CXNVector3<float>(a, b, m_fImagePlaneZ) + translation;
  if (moved[2] < 0.05f) {
    // Perspective projection: offsets from the plane origin shrink with distance. With an eye
    // distance of 2, a depth of -2 gives 2 / 4 = 0.5 and a depth of 0 gives 1.
    const float factor = m_fEyeDistance / (m_fEyeDistance - moved[2]);
    out_x = (moved[0] - m_fPlaneOriginX) * factor + m_fViewCenterX;
    out_y = (moved[1] - m_fPlaneOriginY) * factor + m_fViewCenterY;
  } else {
    // From a depth of 0.05 on, the point is not projected; the result is the scaled input without
    // the motion.
    out_x = a;
    out_y = b;
  }
}

// The output takes 2 * (m_nSteps + 1) floats: the pixel itself, then one x, y pair per step.
void koJXImageMotionBlur::CalculateTrajectory(float x, float y, float* out) const {
  if (m_bIs2D) {
    CalculateTrajectory2D(x, y, out);
  } else {
    CalculateTrajectory3D(x, y, out);
  }
}

void koJXImageMotionBlur::CalculateTrajectory2D(float x, float y, float* out) const {
  out[0] = x;
  out[1] = y;
  for (int i = 0; i < m_nSteps; ++i) {
    // Each step starts from the original pixel, not from the previous position, since the tables
    // already hold accumulated motion. Without tables the point is repeated.
    CXNVector2<float> position(x, y);
    if (m_pStepMatrices2D && m_pStepTranslations2D) {
      position = m_pStepMatrices2D[i] * position + m_pStepTranslations2D[i];
    }
    out[2 * i + 2] = position[0];
    out[2 * i + 3] = position[1];
  }
}

void koJXImageMotionBlur::CalculateTrajectory3D(float x, float y, float* out) const {
  out[0] = x;
  out[1] = y;
  for (int i = 0; i < m_nSteps; ++i) {
    float* position = out + 2 * i + 2;
    // Written first as the fallback for missing tables. The call below overwrites both values
    // through its reference parameters, while x and y are passed by value.
    position[0] = x;
    position[1] = y;
    if (m_pStepMatrices3D && m_pStepTranslations3D) {
      TransformPointIn3D(x, y, position[0], position[1], m_pStepMatrices3D[i], m_pStepTranslations3D[i]);
    }
  }
}
