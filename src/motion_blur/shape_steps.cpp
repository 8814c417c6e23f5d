// The shape motion blur: its outlines, its checks, and the steps of its motion, symmetric about the rest.
#include <algorithm>
#include <cmath>
#include <new>

#include "jx/maths/affine_transform.h"
#include "jx/motion_blur/shape_motion_blur.h"
#include "motion_blur/motion.h"

using kojx::motion_blur::ClampScale;
using kojx::motion_blur::NewArray;

namespace {

using Point = CXNVector2<float>;
using Matrix = CXNMatrix2<float>;

// Keeps copies of a shape's outer outline and holes, and turns its translation, rotation and
// scaling into one affine step per sample. SetTransformData asks MotionOf which parts really move,
// and InterpolateTransformSteps has each part fill its own list before composing them into the
// step matrices and translations. The steps run from half the motion backward to half the motion
// forward and leave out the rest position, which CalculateTrajectory puts back between the two
// halves. Setters come before the steps are built, and the trajectory reads whatever steps were
// built last.
constexpr int kMostHoles = 3;

/// The value of a part of the motion at step k: `start` at step 0 and `at_half` at step `half`, each advanced by
/// `advance` at every later step.
template <class Value, class Advance>
Value Symmetric(int k, int half, const Value& start, const Value& at_half, const Value& previous, Advance advance) {
  // Tested before step 0, because with a single step `half` is 0 as well and the step must be
  // `at_half`. With 8 steps and a translation of 8 the values are -4, -3, -2, -1, then 1, 2, 3, 4:
  // the jump at `half` passes over 0.
  if (k == half) return at_half;
  return k == 0 ? start : advance(previous);
}

Point TranslationOf(const CXNMatrix3<float>& homogeneous) {
  CXNVector3<float> column;
  // Column 2 of the homogeneous matrix holds the offset; its third element is dropped.
  homogeneous.Column(2, column);
  return xnCutVector3To2(column);
}

}  // namespace

// Small values count as no motion: an angle of exactly 0.5 or a factor of 1.0005 starts no steps.
// Scaling counts as soon as one axis changes.
kojx::motion_blur::ShapeMotion kojx::motion_blur::MotionOf(const koJXShapeMotionBlur& blur) {
  const auto changes = [](float factor) { return std::fabs(double{factor} - 1) > 0.001; };
  return {!blur.m_vShapeTranslation.IsAlmostZero(1e-6f), std::fabs(blur.m_fShapeRotationAngle) > 0.5f,
          changes(blur.m_vShapeScaling[0]) || changes(blur.m_vShapeScaling[1])};
}

// ---- Life

koJXShapeMotionBlur::koJXShapeMotionBlur() { Init(); }

koJXShapeMotionBlur::~koJXShapeMotionBlur() { Trash(); }

// Sets the state in which MotionOf finds no motion: zero translation and angle, and factors of 1
// rather than 0.
void koJXShapeMotionBlur::Init() {
  m_nExternalBorderPoints = m_nInternalBorderPoints = m_nInternalBorders = 0;
  m_fTransparency = 1;
  m_fShapeRotationAngle = 0;
  m_nTypeOfBorder = 0;
  m_bShowOriginalShape = 0;
  m_vShapeRotationCenter.SetToZero();
  m_vShapeScalingCenter.SetToZero();
  m_vShapeTranslation.SetToZero();
  m_vShapeScaling.SetToConstant(1);
  // Forgotten, not freed: the host calls Trash first.
  static_cast<void>(m_pExternalBorder.release());
  static_cast<void>(m_pInternalBorders.release());
  static_cast<void>(m_pInternalBorderSizes.release());
  static_cast<void>(m_pShapeStepMatrices.release());
  static_cast<void>(m_pShapeStepTranslations.release());
  outer_kept_ = holes_kept_ = 0;
}

// Frees the buffers and zeroes the kept counts with them, but leaves the public border counts as
// they are; SetInternalBorder therefore checks the pointers before it trusts an earlier list.
void koJXShapeMotionBlur::Trash() {
  m_pExternalBorder.reset();
  m_pInternalBorders.reset();
  m_pInternalBorderSizes.reset();
  outer_kept_ = holes_kept_ = 0;
  ReleaseShapeSteps();
}

void koJXShapeMotionBlur::ReleaseShapeSteps() {
  m_pShapeStepMatrices.reset();
  m_pShapeStepTranslations.reset();
}

// ---- Setters

int koJXShapeMotionBlur::SetExternalBorder(int count, const Point* points) {
  // A null list or a negative count becomes an empty outline, which still needs a non-null array
  // from NewArray to succeed.
  count = points ? std::max(count, 0) : 0;
  auto copy = NewArray<Point>(count);
  if (!copy) return Fail(oxelErrOutOfMemory);
  xnCopyVectorArray(count, points, copy.get());
  // The old outline is replaced only once the copy is complete, so a failed allocation leaves it
  // as it was.
  m_pExternalBorder = std::move(copy);
  m_nExternalBorderPoints = outer_kept_ = count;
  return oxelSuccess;
}

// All holes lie end to end in one array, with the size of each in a second one. Holes of 4 and 5
// points give sizes 4, 5, 0 and 9 points; a third of 6 is appended at 9 and makes 15.
int koJXShapeMotionBlur::SetInternalBorder(int count, const Point* points) {
  count = points ? std::max(count, 0) : 0;
  if (m_nInternalBorders >= kMostHoles) {
    // A hole too many is counted but not stored: the call succeeds, and the count above the limit
    // makes Verify fail later.
    ++m_nInternalBorders;
    return oxelSuccess;
  }
  // Lists that Trash released count as empty.
  const bool kept = m_pInternalBorderSizes && m_pInternalBorders;
  const int64_t before = kept ? holes_kept_ : 0;
  auto sizes = NewArray<int>(kMostHoles);
  // `before` has 64 bits, so the sum cannot overflow an int.
  auto joined = NewArray<Point>(before + count);
  if (!sizes || !joined) return Fail(oxelErrOutOfMemory);
  // Slots without a hole yet are set to 0.
  for (int i = 0; i < kMostHoles; ++i) sizes[i] = kept && i < m_nInternalBorders ? m_pInternalBorderSizes[i] : 0;
  xnCopyVectorArray(before, m_pInternalBorders.get(), joined.get());
  const int64_t total = xnAppendVectorArray(before, joined.get(), count, points);

  sizes[std::max(m_nInternalBorders, 0)] = count;
  m_pInternalBorderSizes = std::move(sizes);
  m_pInternalBorders = std::move(joined);
  m_nInternalBorderPoints = holes_kept_ = static_cast<int>(std::min<int64_t>(total, INT32_MAX));
  m_nInternalBorders = std::max(m_nInternalBorders, 0) + 1;
  return oxelSuccess;
}

void koJXShapeMotionBlur::SetRotation(float angle, const Point& center) {
  m_fShapeRotationAngle = angle;
  m_vShapeRotationCenter = center;
}

void koJXShapeMotionBlur::SetScaling(const Point& scaling) {
  // The centre is taken from the size at the time of the call, (320, 240) for 640 by 480, and does
  // not follow a later change of size.
  SetScaling(scaling, Point(0.5f * static_cast<float>(m_nWidth), 0.5f * static_cast<float>(m_nHeight)));
}

void koJXShapeMotionBlur::SetScaling(const Point& scaling, const Point& center) {
  m_vShapeScaling = Point(ClampScale(scaling[0]), ClampScale(scaling[1]));
  m_vShapeScalingCenter = center;
}

void koJXShapeMotionBlur::SetSamplesNumber(int samples) {
  // Doubled in 64 bits so that large counts cannot overflow, and at least 8: 3 samples give 8
  // steps, 10 give 20. Below the upper limit the number is even, so both halves of the motion have
  // equally many steps.
  m_nSteps = static_cast<int>(std::clamp<int64_t>(2 * int64_t{samples}, 8, INT32_MAX));
}

// ---- The run

int koJXShapeMotionBlur::Execute() { return koJXImageMotionBlur::Execute(); }

int koJXShapeMotionBlur::Verify() {
  if (koJXImageMotionBlur::Verify() != oxelSuccess) return oxelFailure;
  return m_nInternalBorders > kMostHoles ? oxelFailure : oxelSuccess;
}

int koJXShapeMotionBlur::PrepareData() {
  if (koJXImageMotionBlur::PrepareData() != oxelSuccess) return oxelFailure;
  // Set after the base has prepared, so that it holds for the run whatever the base left there.
  m_bIs2D = 1;
  m_oShapeGrid.SetGridPixelSizes(m_nWidth, m_nHeight, m_fPixelWidth, m_fPixelHeight);
  return oxelSuccess;
}

int koJXShapeMotionBlur::CleanData() { return koJXImageMotionBlur::CleanData(); }

// ---- The motion

int koJXShapeMotionBlur::SetTransformData() {
  const kojx::motion_blur::ShapeMotion motion = kojx::motion_blur::MotionOf(*this);
  if (!motion.Any()) return 0;
  return InterpolateTransformSteps(motion.translation, motion.rotation, motion.scaling) == oxelSuccess ? 1
                                                                                                       : oxelFailure;
}

void koJXShapeMotionBlur::InterpolateTranslationSteps(int half, float factor, Point* translations) const {
  const Point increment = m_vShapeTranslation * factor;
  Point value;
  for (int k = 0; k < m_nSteps; ++k) {
    value = Symmetric(k, half, m_vShapeTranslation * -0.5f, increment, value,
                      [&](const Point& previous) { return previous + increment; });
    translations[k] = value;
  }
}

void koJXShapeMotionBlur::InterpolateRotationSteps(int half, float factor, Matrix* matrices,
                                                   Point* translations) const {
  const float increment = factor * m_fShapeRotationAngle;
  CXNAffine2DTransform<float> transform;
  float angle = 0;
  for (int k = 0; k < m_nSteps; ++k) {
    // The angle is interpolated rather than the matrix, so every step is a true rotation about the
    // centre. For 90 and 8 steps: -45, -33.75, -22.5, -11.25, then 11.25 up to 45.
    angle = Symmetric(k, half, m_fShapeRotationAngle * -0.5f, increment, angle,
                      [&](float previous) { return previous + increment; });
    transform.SetRotation(angle, m_vShapeRotationCenter);
    matrices[k] = xnMatrix3To2(transform.GetMatrix());
    translations[k] = TranslationOf(transform.GetMatrix());
  }
}

void koJXShapeMotionBlur::InterpolateScaleSteps(int half, float factor, Matrix* matrices, Point* translations) const {
  // Per axis: s^(-1/2) at step 0 and s^factor at step `half`, each multiplied by s^factor at every later step.
  Point growth, start;
  for (int axis = 0; axis < 2; ++axis) {
    const float s = m_vShapeScaling[axis];
    // An axis that hardly scales is held at exactly 1, so no drift builds up on it while the other
    // axis scales.
    const bool still = std::fabs(s - 1.0f) <= 0.001f;
    growth[axis] = still ? 1.0f : std::pow(s, factor);
    // Root and power need a positive factor. With s = 4 and 8 steps the factors go 0.5, 0.59,
    // 0.71, 0.84, then 1.19, 1.41, 1.68, 2: equal ratios, with 1 in the middle left out.
    start[axis] = still ? 1.0f : 1 / std::sqrt(s);
  }
  CXNAffine2DTransform<float> transform;
  Point factors;
  for (int k = 0; k < m_nSteps; ++k) {
    factors = Symmetric(k, half, start, growth, factors,
                        [&](const Point& previous) { return Point(previous[0] * growth[0], previous[1] * growth[1]); });
    transform.SetScaling(factors, m_vShapeScalingCenter);
    matrices[k] = xnMatrix3To2(transform.GetMatrix());
    translations[k] = TranslationOf(transform.GetMatrix());
  }
}

int koJXShapeMotionBlur::InterpolateTransformSteps(int translation, int rotation, int scaling) {
  // The old steps go first, so after a failure or with no steps to build there are none, rather
  // than stale ones.
  ReleaseShapeSteps();
  const int n = m_nSteps;
  if (n < 1) return oxelSuccess;
  auto matrices = NewArray<Matrix>(n);
  auto translations = NewArray<Point>(n);
  auto moves = NewArray<Point>(translation ? n : 0);
  auto rotations = NewArray<Matrix>(rotation ? n : 0);
  auto rotation_moves = NewArray<Point>(rotation ? n : 0);
  auto scalings = NewArray<Matrix>(scaling ? n : 0);
  auto scaling_moves = NewArray<Point>(scaling ? n : 0);
  // Lists of absent parts have length 0 but are tested too: NewArray must return non-null for
  // them.
  if (!matrices || !translations || !moves || !rotations || !rotation_moves || !scalings || !scaling_moves) {
    return Fail(oxelErrOutOfMemory);
  }
  const int half = n / 2;
  // One step's share of the whole motion. A single step has half 0 and share 1, and so takes the
  // full motion.
  const float f = 1.0f / static_cast<float>(n);
  if (translation) InterpolateTranslationSteps(half, f, moves.get());
  if (rotation) InterpolateRotationSteps(half, f, rotations.get(), rotation_moves.get());
  if (scaling) InterpolateScaleSteps(half, f, scalings.get(), scaling_moves.get());

  // The flags are ints, and any non-zero value counts as one part. A lone part is copied as it is;
  // no part at all takes the general branch and gives the identity matrix.
  const int kinds = (translation != 0) + (rotation != 0) + (scaling != 0);
  for (int k = 0; k < n; ++k) {
    if (kinds == 1 && translation) {
      matrices[k].Unit();
      translations[k] = moves[k];
    } else if (kinds == 1 && rotation) {
      matrices[k] = rotations[k];
      translations[k] = rotation_moves[k];
    } else if (kinds == 1) {
      matrices[k] = scalings[k];
      translations[k] = scaling_moves[k];
    } else {
      // p -> S (R p + r) + s + T: the turn first, then the scaling, then the translation.
      Matrix rotate, scale;
      rotate.Unit();
      scale.Unit();
      // The Point of an absent part still enters the sum below, so a default Point has to be zero.
      Point turned, scaled, moved;
      if (rotation) {
        rotate = rotations[k];
        turned = rotation_moves[k];
      }
      if (scaling) {
        scale = scalings[k];
        scaled = scaling_moves[k];
      }
      if (translation) moved = moves[k];
      matrices[k] = scale * rotate;
      // The rotation's offset is scaled too, as it is applied before the scaling. Along x, with a
      // scale of 2, offsets 10 and -5 and a translation of 3: 20 - 5 + 3 = 18.
      translations[k] = scale * turned + scaled + moved;
    }
  }
  m_pShapeStepMatrices = std::move(matrices);
  m_pShapeStepTranslations = std::move(translations);
  return oxelSuccess;
}

// Writes one pair more than there are steps, so `positions` needs room for 2 * (m_nSteps + 1)
// floats. The step lists must have been built for at least the current m_nSteps.
void koJXShapeMotionBlur::CalculateTrajectory(float x, float y, int half, float* positions) const {
  const int n = std::max(m_nSteps, 0);
  half = std::clamp(half, 0, n);
  const Point point(x, y);
  const auto write = [&](int index, const Point& position) {
    positions[2 * index] = position[0];
    positions[2 * index + 1] = position[1];
  };
  const bool moves = m_pShapeStepMatrices && m_pShapeStepTranslations;
  for (int k = 0; k < n; ++k) {
    const Point moved = moves ? m_pShapeStepMatrices[k] * point + m_pShapeStepTranslations[k] : point;
    // Steps from `half` on move up one place to leave room for the rest: with 8 steps and half 4,
    // steps 0 to 3 go to 0 to 3 and steps 4 to 7 to 5 to 8.
    write(k < half ? k : k + 1, moved);
  }
  write(half, point);
}
