// Blur along a motion: each pixel averages the pixels that its path crosses during the exposure.
#pragma once

#include <cstdint>
#include <memory>

#include "jx/base/api.h"
#include "jx/maths/small_matrix.h"
#include "jx/maths/vector.h"
#include "jx/processor/monadic_pixel.h"

/// Smears every pixel along a motion. Each output pixel follows a path through the grid of pixel cells and takes the
/// average of the cells it crosses, each weighted by the length of path inside it. The path comes from one of two
/// places, chosen by m_nBlurType:
/// - 2 (or anything but 1), the trajectory blur: a polyline for each pixel, given by SetTrajectory.
/// - 1, the transform blur: the pixel's position under m_nSteps steps of a transform that runs backwards over the
///   exposure, a mix of translation, rotation about a centre, scaling about a centre and shear, in the plane or in
///   space with a perspective projection.
///
/// Formats: RGBA_RAW_32, RGBA_S2_14, RGBA_FLOAT, MONO_RAW_8, MONO_S2_14, MONO_FLOAT. Input and output have one format
/// and one size.
///
/// Threads: in parallel unless its order could show. It is not interrupted once it has started.
///
/// The picture is turned into floats once (8-bit samples over 219, S2.14 over 16384) and back, rounding to the nearest
/// and saturating. On four channels a cell outside the picture gives the colour of m_nBorderMode, and m_bBlurChannel
/// chooses the channels that are blurred; on one channel a cell outside gives nothing, so a path that leaves the
/// picture darkens its pixel. The processed region is blurred from the whole input, and only it is written; the mask
/// image is not read. Its time grows with the length of each pixel's path in cells, faster than that length for long
/// paths, and with its points (m_nSteps for the transform blur).
///
/// Parameters without a setter are public members, which a host writes directly. Lengths are in the units of the
/// trajectories, in which a pixel cell is m_fPixelWidth by m_fPixelHeight; angles are in degrees, and turn x towards
/// y.
///
/// Besides the codes of koJXMonadicPixelProc:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrImageSizesDiffer: the input and the output differ in size.
/// - oxelErrParameterOutOfRange: the cell width or height is not a positive number.
/// - oxelErrOutOfMemory (Execute): the working buffers could not be had.
/// Where Execute refuses a call that Verify refuses too, it records Verify's code, that of the first cause Verify finds
/// (a mask, a region, a format), whatever its own checks found; a want of memory keeps its own code.
class JX_API koJXImageMotionBlur : public kojx::Named<"koJXImageMotionBlur", koJXMonadicPixelProc> {
 public:
  koJXImageMotionBlur();
  koJXImageMotionBlur(const koJXImageMotionBlur&) : koJXImageMotionBlur() {}
  koJXImageMotionBlur& operator=(const koJXImageMotionBlur&) { return *this; }
  ~koJXImageMotionBlur() override;

  /// Sets every member to its default, as on a new effect, and lets go of the arrays without freeing them: call Trash
  /// first on an effect that holds some.
  void Init();
  /// Frees the trajectories and the step tables. The parameters stay.
  void Trash();

  int Execute() override;
  int Verify() override;
  /// Also records the output's size in m_nWidth and m_nHeight and, for a transform blur in space, sets the default
  /// projection from the size they held before.
  int PrepareData() override;
  int CleanData() override;
  using koJXMonadicPixelProc::DoEffect;
  int DoEffect() override;

  /// Whether the transform's motion stays in the plane: no z translation beyond 0.001, no turn about x or y beyond 0.5
  /// degrees, and no z scaling beyond 1 +- 0.001.
  virtual int Is2D() const;

  // ---- Setters

  /// Each factor is clamped into [0.2, 5]. The first form puts the centre's x and y at the middle of m_nWidth by
  /// m_nHeight, and keeps its z.
  void SetScaling(const CXNVector3<float>& scale);
  void SetScaling(const CXNVector3<float>& scale, const CXNVector3<float>& center);
  /// The speed at the start of the motion and its change over the exposure, for the acceleration weights. The speed
  /// becomes -acceleration where the speed at the end would be negative; an acceleration below 0.1 in size becomes 0,
  /// and the rest is clamped into [-10, 10].
  void SetAccelerationParameters(float initial_speed, float acceleration);
  /// Copies m_nWidth * m_nHeight point counts, one for each pixel row after row, and as many (x, y) pairs as they add
  /// up to, and selects the trajectory blur. Pixel p = y * m_nWidth + x reads its count[p] points from pair
  /// m_nTrajectoryStride * p on; a pixel whose points reach beyond the copy keeps its own value. A run uses the
  /// trajectories up: the next needs them again. Returns oxelSuccess, or oxelFailure with oxelErrOutOfMemory, and
  /// then keeps the trajectories it had.
  int SetTrajectory(const int* counts, const float* points);

  // ---- The transform

  /// The projection of the default camera for m_nWidth by m_nHeight: the picture lies at twice its size in the plane
  /// z = -d, seen from z = d, with d half the distance from its centre to a corner.
  void CalculateDefaultProjectionParameters();
  /// Builds the step tables of the transform, for CalculateTrajectory. Returns 0 when nothing moves, and builds
  /// nothing; 1; or oxelFailure with oxelErrOutOfMemory.
  int SetTransformData();
  /// Whether every one of the m_nWidth * m_nHeight values lies within 1e-6 of the middle one.
  int IsMonochromImageConstant(const float* values) const;
  /// The blur of a run on the caller's buffers of m_nWidth * m_nHeight pixels of `channels` (1 or 4) interleaved
  /// floats, over the processed region of the last run, or over the whole buffer before any. It uses up the
  /// trajectories and the step tables, as a run does. Returns oxelSuccess, or oxelFailure with oxelErrOutOfMemory, or
  /// with oxelErrParameterOutOfRange for another channel count (as do the two blurs below).
  int CreateBlur(const float* src, float* dst, int channels);

  /// The trajectory blur of CreateBlur. Without trajectories, or with trajectories copied for another size, it copies
  /// the region; with a stride of 0 it writes nothing.
  int CreateBlurByTrajectories(const float* src, float* dst, int channels);
  /// The transform blur of CreateBlur, with the step tables as they stand.
  int CreateBlurByTransform(const float* src, float* dst, int channels);

  /// Build the step tables of the motion's parts that are flagged: each step k maps p to M_k p + t_k, the part's
  /// motion taken back over (k + 1) / m_nSteps of the exposure, and composed as p -> R (Sh (S p + s)) + r + T.
  /// Return oxelSuccess, or oxelFailure with oxelErrOutOfMemory and no tables.
  int InterpolateTransformSteps3D(int has_translation, int has_rotation, int has_scaling, int has_shear);
  int InterpolateTransformSteps2D(int has_translation, int has_rotation, int has_scaling, int has_shear);

  /// The steps of one part of the motion, for step fraction `f`: each fills m_nSteps entries.
  void InterpolateTranslationSteps3D(float f, CXNVector3<float>* translations) const;
  void InterpolateRotationSteps3D(float f, CXNMatrix3<float>* matrices, CXNVector3<float>* translations) const;
  void InterpolateScaleSteps3D(float f, CXNMatrix3<float>* matrices, CXNVector3<float>* translations) const;
  void InterpolateShearSteps3D(float f, CXNMatrix3<float>* matrices) const;
  void InterpolateTranslationSteps2D(float f, const CXNVector2<float>& translation,
                                     CXNVector2<float>* translations) const;
  void InterpolateRotationSteps2D(float f, float angle, const CXNVector2<float>& center, CXNMatrix2<float>* matrices,
                                  CXNVector2<float>* translations) const;
  void InterpolateScaleSteps2D(float f, const CXNVector2<float>& scale, const CXNVector2<float>& center,
                               CXNMatrix2<float>* matrices, CXNVector2<float>* translations) const;
  void InterpolateShearSteps2D(float f, CXNMatrix2<float>* matrices) const;

  /// Maps a position through one step in space and the projection.
  void TransformPointIn3D(float x, float y, float& out_x, float& out_y, const CXNMatrix3<float>& matrix,
                          const CXNVector3<float>& translation) const;
  /// Writes the m_nSteps + 1 positions of (x, y) under the step tables, (x, y) first, into 2 * (m_nSteps + 1) floats.
  /// Without tables for the dimension, every position is (x, y).
  void CalculateTrajectory(float x, float y, float* out) const;
  void CalculateTrajectory2D(float x, float y, float* out) const;
  void CalculateTrajectory3D(float x, float y, float* out) const;

  // ---- The cell walk. A cell is the column x / m_fPixelWidth and row y / m_fPixelHeight, each truncated.

  /// Lists the cells that a polyline of `count` points (2 * count floats) crosses, with the length of polyline in
  /// each, times the weight of its segment (null weighs 1). A single point gives its cell with length 1. The caller
  /// gives room for every entry: a segment can give |columns crossed| + |rows crossed| + 1.
  void FindPixelsOnTrajectory(int count, const float* points, const float* segment_weights, int& entries, int* columns,
                              int* rows, float* lengths, float& total) const;
  /// The same for one segment, from (x0, y0) in cell (column0, row0) to (x1, y1) in cell (column1, row1).
  void CalculateStraightDistances(int column0, int column1, int row0, int row1, float x0, float y0, float x1, float y1,
                                  float weight, float* lengths, int* columns, int* rows, float& total,
                                  int& entries) const;
  /// Each length times 1 / total, or 1 / entries each when the total is below 0.001.
  void CalculateWeights(int entries, float total, const float* lengths, float* weights) const;
  /// m_nSteps weights for the segments of a motion whose speed goes from m_fInitialSpeed by m_fAcceleration: the
  /// time spent on each, 1 / (speed in its middle), as parts of their sum.
  void CalculateAcceleratedWeights(float* weights) const;
  /// The length of a polyline of `count` points; segments shorter than about 3e-4 count as 0.
  float EstimateTrajectoryLength(int count, const float* points) const;

  /// Where a cell lies: 0 inside; beside the picture 1 left, 2 right, 3 beyond the last row, 4 before the first; and
  /// 5 to 8 in the corners (left and beyond, left and before, right and beyond, right and before).
  int FindPointLocation(int column, int row) const;
  /// The cell inside that is nearest.
  void FindClosestInsideIndex(int column, int row, int& inside_column, int& inside_row) const;
  /// The cell mirrored into the picture: -1 gives 1, and m_nWidth gives m_nWidth - 1.
  void FindMirrowInsideIndex(int column, int row, int& inside_column, int& inside_row) const;
  /// The colour that a cell outside the picture gives, by m_nBorderMode, from four-channel values.
  void FindColorOutPixel(int column, int row, const float* src, float& c0, float& c1, float& c2, float& c3) const;
  /// Whether two cells share an edge.
  int AreInNeighborPixels(int column0, int column1, int row0, int row1) const;

  // ---- Parameters, which a host writes directly. "W" and "H" are m_nWidth and m_nHeight.

  int m_nBlurType = 0;           ///< 1: the transform blur; any other: the trajectory blur.
  int m_nBorderMode = 0;         ///< Outside cells: 0 m_fBorderColor, 1 the nearest pixel, 2 the mirrored one, else 0.
  float m_fBorderColor[4] = {};  ///< In the picture's channel order and float scale.
  int m_nSteps = 0;              ///< Steps of the transform, and of the acceleration weights.
  int m_nWidth = 0;              ///< The working size. Each run records the output's.
  int m_nHeight = 0;
  int m_nTrajectoryPoints = 0;    ///< The pairs that SetTrajectory copied.
  CXNVector3<float> m_vRotation;  ///< Degrees about x, y and z. Parts within 0.5 do not turn.
  CXNVector3<float> m_vRotationCenter;
  CXNVector3<float> m_vScaling{1, 1, 1};  ///< Factors within 0.001 of 1 do not scale.
  CXNVector3<float> m_vScalingCenter;
  CXNVector3<float> m_vTranslation;
  CXNVector2<float> m_vShear;
  CXNVector3<float> m_vCommonCenter;  ///< Both centres, when m_bUseCommonCenter is set.
  int m_nTrajectoryStride = 0;        ///< Point pairs for each pixel in SetTrajectory's points; 0 blurs nothing.
  float m_fPixelWidth = 1;            ///< The size of a cell, a positive number.
  float m_fPixelHeight = 1;
  float m_fInitialSpeed = 1;
  float m_fAcceleration = 0;  ///< Acceleration weights apply above 0.1 in size.
  int m_bIs2D = 0;            ///< Set by PrepareData for a transform blur.
  int m_bUseCommonCenter = 0;
  int m_bBlurChannel[4] = {1, 1, 1, 0};  ///< The channels blurred; the others keep each pixel's own value.
  std::unique_ptr<float[]> m_pTrajectoryPoints;
  std::unique_ptr<int[]> m_pTrajectoryCounts;
  std::unique_ptr<CXNMatrix3<float>[]> m_pStepMatrices3D;
  std::unique_ptr<CXNVector3<float>[]> m_pStepTranslations3D;
  std::unique_ptr<CXNMatrix2<float>[]> m_pStepMatrices2D;
  std::unique_ptr<CXNVector2<float>[]> m_pStepTranslations2D;
  // The projection of the transform in space, from CalculateDefaultProjectionParameters.
  float m_fEyeDistance = 1;
  float m_fImagePlaneZ = -1;
  float m_fImagePlaneScale = 2;
  float m_fPlaneOriginX = 0;
  float m_fPlaneOriginY = 0;
  float m_fViewCenterX = 0;
  float m_fViewCenterY = 0;

 protected:
  /// The cell size check of Verify and DoEffect: oxelSuccess or a recorded oxelErrParameterOutOfRange.
  int VerifyCellSize();
  /// The processed region of the last run within W by H, or the whole of it before any run.
  koJXBbox2l BlurRegion() const;

 private:
  JX_LOCAL void ReleaseTrajectories();
  JX_LOCAL void ReleaseSteps();

  int64_t trajectory_pixels_ = -1;  ///< W * H when SetTrajectory copied, or -1.
  int64_t trajectory_pairs_ = 0;    ///< The pairs that it copied.
  koJXBbox2l blur_region_;
  bool has_blur_region_ = false;
};
