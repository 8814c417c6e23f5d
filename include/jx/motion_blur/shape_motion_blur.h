// The motion trail of a flat shape, drawn as a matte.
#pragma once

#include <memory>

#include "jx/base/api.h"
#include "jx/maths/grid.h"
#include "jx/maths/small_matrix.h"
#include "jx/maths/vector.h"
#include "jx/motion_blur/image_motion_blur.h"

/// Draws the trail of a shape that moves during the frame: an outer outline with up to three holes, moved by a
/// translation, a turn about a centre and a scaling about a centre. Each output pixel gets the share of its path
/// through the motion that lies inside the shape, weighted by length as in koJXImageMotionBlur; where nothing moves,
/// or with SetShowOriginalShape, the shape's own coverage. The motion runs from half of it before the shape's set place
/// to half of it after, in m_nSteps steps. m_nSteps is 0 until SetSamplesNumber sets it, and with no steps a run draws
/// the still shape.
///
/// Formats: those of koJXImageMotionBlur. The input's pixels are not read. The trail goes into the three colour
/// channels of RGBA, with alpha 0; the still shape into all four. Values are clamped into [0, 1] and rounded. Every
/// pixel of the output is written, whatever the region of interest, the mask and the mode.
///
/// Threads: in parallel unless its order could show, for the trail, whose rows go in bands to several threads; the
/// still shape is drawn on the calling thread, in one walk of the grid over each outline.
///
/// Outlines are in the units of the cells (m_fPixelWidth by m_fPixelHeight per pixel), either polygons or, with
/// SetTypeOfBorder, Bezier control points: anchors at points 0, 3, 6..., flattened to within half a unit. The blur type
/// m_nBlurType must be 1 for anything to be drawn but the still shape; with 2 a run drops the trajectories of
/// SetTrajectory and draws nothing.
///
/// Besides the codes of koJXImageMotionBlur: more than three holes make Verify and Execute fail without a code.
class JX_API koJXShapeMotionBlur : public kojx::Named<"koJXShapeMotionBlur", koJXImageMotionBlur> {
 public:
  koJXShapeMotionBlur();
  koJXShapeMotionBlur(const koJXShapeMotionBlur&) : koJXShapeMotionBlur() {}
  koJXShapeMotionBlur& operator=(const koJXShapeMotionBlur&) { return *this; }
  ~koJXShapeMotionBlur() override;

  /// Sets this class's members to their defaults and lets go of its arrays without freeing them: call Trash first.
  void Init();
  /// Frees the outlines and the step tables; the counts stay.
  void Trash();

  int Execute() override;
  int Verify() override;
  /// Also sets the grid to the working size and cell size.
  int PrepareData() override;
  int CleanData() override;
  using koJXImageMotionBlur::DoEffect;
  int DoEffect() override;
  int Is2D() const override { return 1; }

  // ---- Setters. Each returns nothing but the outlines', which return oxelSuccess, or oxelFailure with
  // oxelErrOutOfMemory and nothing changed.

  /// 0: the outlines are polygons; any other value: Bezier control points. The default is 0.
  void SetTypeOfBorder(int type) { m_nTypeOfBorder = type; }
  /// Copies the outer outline; a negative count gives none.
  int SetExternalBorder(int count, const CXNVector2<float>* points);
  /// Adds a hole. A fourth and later hole is counted, so that a run fails, but not kept.
  int SetInternalBorder(int count, const CXNVector2<float>* points);
  /// In degrees over the whole motion; 0.5 or less does not turn. The default is 0 about (0, 0).
  void SetRotation(float angle, const CXNVector2<float>& center);
  /// Over the whole motion. The default is (0, 0).
  void SetTranslation(const CXNVector2<float>& translation) { m_vShapeTranslation = translation; }
  /// Factors over the whole motion, clamped into [0.2, 5]; the first form scales about the middle of the working size
  /// (that of the last run). The default is (1, 1) about (0, 0).
  void SetScaling(const CXNVector2<float>& scaling);
  void SetScaling(const CXNVector2<float>& scaling, const CXNVector2<float>& center);
  /// SetAccelerationParameters(0, acceleration).
  void SetAcceleration(int acceleration) { SetAccelerationParameters(0, static_cast<float>(acceleration)); }
  /// m_nSteps becomes twice the samples, and at least 8.
  void SetSamplesNumber(int samples);
  /// The factor of OutputSegmentConstantColor, and of nothing else. The default is 1.
  void SetTransparency(float transparency) { m_fTransparency = transparency; }
  /// Non-zero draws the shape where it is set instead of its trail. The default is 0.
  void SetShowOriginalShape(int show) { m_bShowOriginalShape = show; }

  // ---- The motion

  /// Builds the step tables. Returns 0 when nothing moves, and builds nothing; 1; or oxelFailure with
  /// oxelErrOutOfMemory.
  int SetTransformData();
  /// Builds the step tables of the flagged parts: step k maps p to S_k (R_k p + r_k) + s_k + T_k. Returns oxelSuccess
  /// or oxelFailure with oxelErrOutOfMemory and no tables.
  int InterpolateTransformSteps(int translation, int rotation, int scaling);
  /// The m_nSteps steps of one part: -1/2 of its motion at step 0, rising by `factor` of it per step, and from step
  /// `half` on `factor`, rising likewise, so that no step is the rest.
  void InterpolateTranslationSteps(int half, float factor, CXNVector2<float>* translations) const;
  void InterpolateRotationSteps(int half, float factor, CXNMatrix2<float>* matrices,
                                CXNVector2<float>* translations) const;
  void InterpolateScaleSteps(int half, float factor, CXNMatrix2<float>* matrices,
                             CXNVector2<float>* translations) const;
  /// Writes the m_nSteps + 1 positions of (x, y): the steps before `half`, (x, y) itself, then the rest. Without step
  /// tables every position is (x, y).
  void CalculateTrajectory(float x, float y, int half, float* positions) const;
  /// Does nothing: the shape has no trajectories of its own.
  void CreateBlurByTrajectories(int, float*) {}

  // ---- Drawing into working buffers of m_nWidth by m_nHeight pixels of 1 or 4 floats. Each returns oxelSuccess, or
  // oxelFailure with oxelErrOutOfMemory.

  /// What a run puts into its buffer (channels 1 or 4), without writing the output.
  int CreateBlur(int channels, float* buffer);
  /// The trail on one channel when the shape moves, leaving the step tables built; else the still shape.
  int CreateMonochromBlur(float* buffer);
  /// The same as (v, v, v, 0) pixels.
  int CreateColorBlur(float* buffer);
  /// The still shape: its coverage, or (v, v, v, v) pixels.
  int OutputData(int channels, float* buffer);
  /// The coverage of an outer outline less its m_nInternalBorders holes, whose sizes `hole_sizes` gives and whose
  /// points follow each other in `holes`. Holes count once where they overlap, and leave negative values beyond the
  /// outline.
  int DrawShape(int outer_count, const int* hole_sizes, CXNVector2<float>* outer, CXNVector2<float>* holes,
                float* coverage);
  /// Writes value * m_fTransparency into the pixels first_column to last_column of a row, of one float or four,
  /// within the working size.
  void OutputSegmentConstantColor(int first_column, int last_column, int row, float value, int single_channel,
                                  float* buffer) const;

  // ---- Parameters

  int m_nExternalBorderPoints = 0;
  int m_nInternalBorderPoints = 0;  ///< Of all holes together.
  int m_nInternalBorders = 0;
  float m_fTransparency = 1;
  float m_fShapeRotationAngle = 0;
  CXNVector2<float> m_vShapeRotationCenter;
  int m_nTypeOfBorder = 0;
  int m_bShowOriginalShape = 0;
  CXNVector2<float> m_vShapeScaling{1, 1};
  CXNVector2<float> m_vShapeScalingCenter;
  CXNVector2<float> m_vShapeTranslation;
  std::unique_ptr<CXNVector2<float>[]> m_pExternalBorder;
  std::unique_ptr<CXNVector2<float>[]> m_pInternalBorders;  ///< The holes one after another.
  std::unique_ptr<int[]> m_pInternalBorderSizes;            ///< Three entries.
  std::unique_ptr<CXNMatrix2<float>[]> m_pShapeStepMatrices;
  std::unique_ptr<CXNVector2<float>[]> m_pShapeStepTranslations;
  CXNGrid<float> m_oShapeGrid;

 private:
  struct Outlines;
  JX_LOCAL int StillShape(int channels, float* buffer);
  JX_LOCAL int Trail(float* buffer);
  JX_LOCAL int Draw(const Outlines& outlines, float* coverage);
  JX_LOCAL void ReleaseShapeSteps();

  // The points that the outline arrays hold, whatever a host writes into the counts.
  int outer_kept_ = 0;
  int holes_kept_ = 0;
};
