// Restoring a flat rectangle in space from the perspective images of its corners.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/maths/affine_transform.h"
#include "jx/maths/small_matrix.h"
#include "jx/maths/vector.h"
#include "jx/processor/source_processor.h"

/// What a host may hand on with a restoration. It holds nothing: the restoration neither reads nor writes it.
struct XN_OPTIMIZATION_INFO {};

/// What the restoration's objective reads: the rectangle's size, the camera and the observed corners.
struct koJXRectangleRestorationParameters {
  float fWidth = 0;            ///< Length of the sides P0P1 and P2P3.
  float fHeight = 0;           ///< Length of the sides P0P3 and P1P2.
  float fFocalDistance = 0;    ///< f: the eye at (0, 0, -f) sees (x, y, z) at (x, y) f / (z + f).
  float fSpare[2] = {};        ///< Read by no function; the restoration keeps its spare value in the second.
  float fWeight = 0;           ///< Factor of the projection part.
  float fProjections[8] = {};  ///< The observed (u, v) of corners 0, 1, 2 and 3, in that order.
  float fUnused[2] = {};       ///< Read by no function.
};

/// The rectangle part of the objective of twelve numbers, read as corners Pk = (x[3k], x[3k + 1], x[3k + 2]) going
/// round the rectangle: with A = P1 - P0, B = P3 - P0 and D = P1 - P2 + P3 - P0, it is |D|^2 + (A.B)^2 + (|A|^2 -
/// width^2)^2 + (|B|^2 - height^2)^2, 0 exactly for a rectangle of the size. Single precision.
JX_API float CalculateFunctionalMainPart(const CXNVectorN<float>& corners,
                                         const koJXRectangleRestorationParameters* parameters);
/// The projection part: weight times the sum over the corners of the squared distance between the corner's image,
/// (x, y) f / (z + f), and its projection.
JX_API float CalculateFunctionalProjectionCloseness(const CXNVectorN<float>& corners,
                                                    const koJXRectangleRestorationParameters* parameters);
/// Overwrites the 12 elements of `gradient` with the gradient of the rectangle part.
JX_API void CalculateGradientMainPart(const CXNVectorN<float>& corners, CXNVectorN<float>& gradient,
                                      const koJXRectangleRestorationParameters* parameters);
/// Adds the gradient of the projection part to the 12 elements of `gradient`.
JX_API void CalculateGradientProjectionCloseness(const CXNVectorN<float>& corners, CXNVectorN<float>& gradient,
                                                 const koJXRectangleRestorationParameters* parameters);

/// Recovers where a flat rectangle of known width and height lies in space from the images of its four corners, and
/// draws how well that went. The camera's eye is at (0, 0, -f) and its image plane z = 0: a point (x, y, z) is seen at
/// (x, y) f / (z + f). Corners go round the rectangle: 0 and 2 are opposite, the side 0-1 has the width and 0-3 the
/// height.
///
/// The host writes the members below, and then either the projections itself or a test scene with SetInitialCorners,
/// TransformInitRectangle, ProjectRectangle and AddNoise; then Verify and Execute, which restore from the projections
/// and redraw the whole output. A first estimate from the image diagonals that fails the shape and projection checks
/// (m_fTolerance), where sigma is at least 0.001, is refined on the objective above. The restored points are then
/// expressed in the rectangle's own frame: centred on the origin, x and y along its sides, z along its normal.
///
/// The drawing fills the whole output, whatever the ROI, centred on its middle, one unit a pixel, y up: the rectangle
/// as defined at half intensity, the restored one at full intensity, with the coverage of each pixel where an outline
/// crosses it, and black elsewhere; alpha is opaque.
///
/// Formats: RGBA_RAW_32, RGBA_S2_14, RGBA_FLOAT.
///
/// Threads: in parallel unless its order could show: the restoration and the drawing are worked out on the calling
/// thread, and then the drawing's rows are written.
///
/// Besides the codes of koJXSrcImgProc, Verify and Execute fail with oxelErrFormatNotSupported for another format;
/// Verify fails without a code when two projections lie less than 1 apart in both x and y, and Execute when a
/// transformed corner lies behind the image plane (z < 0). The restoration itself does not fail. A call that Execute
/// refuses, but for a want of memory, and Verify refuses with a code records Verify's code.
class JX_API koJXRectangleRestoration : public kojx::Named<"koJXRectangleRestoration", koJXSrcImgProc> {
 public:
  using Vector2 = CXNVector2<float>;
  using Vector3 = CXNVector3<float>;

  int Verify() override;
  int Execute() override;
  /// Restores and draws.
  int DoEffect() override;
  /// Takes the drawing size from the output, and the weight from the noise level: 1 / sigma^2 from sigma 1 on, and
  /// sigma^2 below.
  int PrepareData() override;

  /// The whole restoration: the parameter record, the first estimate, the checks, the refinement and the frame. The
  /// argument is not read. Always 1.
  int Restore3DRectangleByProjections(XN_OPTIMIZATION_INFO& optimization_info);
  /// The closed-form estimate: sets the restored points and writes them, corner 0 first, into the 12 elements of
  /// `corners`.
  void FindInitialApproximation(CXNVectorN<float>& corners);
  /// Solves one diagonal seen from the eye: the ray to the image of the diagonals' meeting point is `length` long and
  /// those to the images of its two corners `eye_a` and `eye_b`, which lie `image_a` and `image_b` from the meeting
  /// point. Sets the scale along the first ray at which the rectangle's centre lies and the angle at the centre
  /// between the way back to the eye and the half-diagonal to corner a, in radians. 1 when the diagonal is parallel to
  /// the image plane (then the angle is that at the eye's image of the meeting point), else 0.
  int SolveTriangles(float length, float eye_a, float eye_b, float image_a, float image_b, float& scale, float& angle);
  /// Fills the parameter record from the members.
  void SetParameters();
  /// Sets the restoring transform from the restored points, without moving them.
  void FindAffineTransform();

  // ---- The test scene and the checks

  /// The rectangle in its own frame: (-w/2, -h/2, 0), (w/2, -h/2, 0), (w/2, h/2, 0), (-w/2, h/2, 0). Sets the noise
  /// level to 0, the tolerance to 0.05 and the spare value to 0.005.
  void SetInitialCorners();
  /// Moves the initial corners by the test transform: the rotation by the three angles, in degrees, about the centre
  /// (about x first, then y, then z), when one angle is 1 or more, followed by the translation when it is at least 1
  /// long.
  void TransformInitRectangle();
  /// Projects the transformed corners.
  void ProjectRectangle();
  /// Adds noise to each projection's x and y, freshly seeded: normal of deviation sigma / 3 when the noise kind is not
  /// 0, else uniform in [-sigma, sigma).
  void AddNoise();
  /// 1 when no transformed corner lies behind the image plane.
  int IsTransformCorrect() const;
  /// 1 when the restored points pass the shape checks within the tolerance: a parallelogram, flat, right angles at
  /// corners 1 and 2, and the two side lengths.
  int Test3DRectangleRecovering();
  /// 1 when u0 + u3 comes within 4 s of u4 and each of the pairs (u0, u1), (u1, u2), (u2, u3), (u3, u0) is within
  /// asin(s / h) + asin(s / w) of a right angle, s the larger of sigma and 0.01.
  int IsCloseToRectangle(const Vector2& u0, const Vector2& u1, const Vector2& u2, const Vector2& u3,
                         const Vector2& u4) const;
  /// 1 when |u0| and |u2| lie within 2 s of the width and |u1| and |u3| within 2 s of the height, s as above.
  int IsRectangleKeepsSizes(const Vector2& u0, const Vector2& u1, const Vector2& u2, const Vector2& u3) const;
  /// Writes drawing width x drawing height floats, row after row from the lowest y: 1 inside the initial corners
  /// (`which` non-zero) or the restored ones (0), 0 outside, the coverage between.
  void DrawRectangle(float* buffer, int which) const;
  /// Writes what DoEffect draws: the larger of 0.5 inside the initial corners and 1 inside the restored ones.
  void DrawRectangles(float* buffer) const;

  /// Copy x, y and z of the four corners, corner 0 first.
  void GetInitialCorners(float* x, float* y, float* z) const;
  void GetTransformed3DCorners(float* x, float* y, float* z) const;
  void GetRestoredPoints(float* x, float* y, float* z) const;
  /// Copy x and y of the four corners.
  void GetProjections(float* x, float* y) const;
  void GetRestoredCorners(float* x, float* y) const;

  // ---- What the host writes, and what a restoration leaves

  int m_nDrawingWidth = 0;                            ///< Set by PrepareData: the output's width.
  int m_nDrawingHeight = 0;                           ///< Set by PrepareData: the output's height.
  float m_fRectWidth = 0;                             ///< Length of the sides 0-1 and 2-3.
  float m_fRectHeight = 0;                            ///< Length of the sides 0-3 and 1-2.
  float m_fNoiseLevel = 0;                            ///< sigma: the expected error of the projections, in image units.
  float m_fSpareValue = 0;                            ///< Copied into the parameter record; nothing reads it.
  float m_fWeight = 0;                                ///< Weight of the projection part in the acceptance test.
  float m_fTolerance = 0;                             ///< Bound of the shape checks; every restoration sets 4 sigma^2.
  int m_nNoiseKind = 0;                               ///< Not 0: normal noise; 0: uniform.
  Vector3 m_vRotationAngles;                          ///< Of the test transform, in degrees.
  Vector3 m_vRotationCenter;                          ///< Of the test rotation.
  Vector3 m_vTranslation;                             ///< Of the test transform, after the rotation.
  CXNAffine3DTransform<float> m_oRestoringTransform;  ///< Carries the restored points into the rectangle's frame.
  float m_fFocalDistance = 0;                         ///< f.
  Vector3 m_aInitialCorners[4];                       ///< The rectangle as defined, in its own frame.
  Vector3 m_aTransformedCorners[4];                   ///< The initial corners after the test transform.
  Vector3 m_aProjections[4];                          ///< The observed images, z = 0: the restoration's input.
  Vector3 m_aRestoredPoints[4];                       ///< The restored corners in space.
  Vector3 m_aRestoredCorners[4];                      ///< The restored points in the rectangle's own frame.
  koJXRectangleRestorationParameters m_oParameters;   ///< What the objective reads; every restoration refills it.

 private:
  JX_LOCAL void Draw(float* buffer, const Vector3* corners, float inside) const;
  JX_LOCAL bool IsDrawnFormat() const;
};
