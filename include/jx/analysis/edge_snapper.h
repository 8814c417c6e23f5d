// Moving a point onto a nearby edge.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/processor.h"

/// Moves a point onto a nearby strong edge. Within the search box around the point it climbs from the point up the
/// blurred edge strength of the luma until the slope turns over in both axes, and then picks, within the edge box
/// around the climbed point, the pixel that best weighs a strong unblurred edge against nearness to the climbed
/// point; among equal costs the last in raster order wins. It cannot be interrupted.
///
/// Formats: RGBA_RAW_32, MONO_RAW_8, RGBA_RAW_64, MONO_RAW_16.
///
/// Threads: in parallel: its stages, the luma of the search box, its edge strengths, their copy and the blur, go to
/// several threads up to the snapper's concurrency; the climb and the pick run on the calling thread, since each step
/// starts from the last.
///
/// Verify and Execute fail, in this order, with:
/// - oxelWarnPartialChannelMask: the mode lacks a channel bit.
/// - oxelErrNoInputImage, oxelErrFormatNotSupported, oxelErrInputHasNoPixels, oxelErrFormatNotSupported: the input is
///   missing, its format gives its pixels no size, it has no pixels, or it has another format.
/// - oxelErrInvalidSearchSize: a snapping radius below 1, or twice it not below the smaller side of the image.
/// - oxelErrPointOutsideImage: the point is not inside the image by at least a pixel.
/// - oxelErrInvalidSearchExtent: an edge box radius below 0 or above the snapping radius.
/// - oxelErrInvalidBlurRadius: a blur radius below 0, or 2 x radius + 1 above the smaller side of the image.
///
/// Execute fails besides with oxelErrOutOfMemory, with oxelWarnLeftSearchBox (a warning) when the climb reaches the
/// search box's border or goes on for as many steps as the box has pixels, and with the result of a chained effect
/// that fails, recording nothing then. A failed run keeps the previous snap point.
class JX_API koJXEdgeSnapper : public kojx::Named<"koJXEdgeSnapper", koJXProcessor> {
 public:
  koJXEdgeSnapper() { Init(); }

  /// Restores every default, the processing mode (koJXModeAllChannels) and the snap point (-1, -1) too.
  void Init();
  /// Nothing to free.
  void Trash() {}

  int Verify() override;
  int Execute() override;
  /// Does nothing; 1.
  int PrepareData() { return oxelSuccess; }
  /// What Execute does: the run of Snap8 or Snap16 by the input's format.
  int ProcessData();
  /// Does nothing; 1.
  int CleanData() { return oxelSuccess; }

  /// Borrowed: the host keeps it alive during Execute.
  void SetInputImg(IHMWUnknown* image);
  /// The start point, in image pixels. Default (-1, -1): it must be set.
  void SetCoordinates(int x, int y) { m_nX = x, m_nY = y; }
  int GetXCoordinate() const { return m_nX; }
  int GetYCoordinate() const { return m_nY; }
  /// The search box is 2 x radius + 1 pixels square. Default -1: it must be set.
  void SetSnappingRadius(int radius) { m_nSnappingRadius = radius; }
  int GetSnappingRadius() const { return m_nSnappingRadius; }
  /// Pixels; below 1 nothing is smoothed. Default 0.
  void SetBlurRadius(float radius) { m_fBlurRadius = radius; }
  float GetBlurRadius() const { return m_fBlurRadius; }
  /// The refinement box is 2 x radius + 1 pixels square; 0 keeps the climbed point. Default -1: it must be set.
  void SetEdgeBboxRadiusSize(int radius) { m_nEdgeBoxRadius = radius; }
  int GetEdgeBboxRadiusSize() const { return m_nEdgeBoxRadius; }

  /// The result of the last successful run; (-1, -1) before one.
  int GetXPointToSnapTo() const { return m_nSnapX; }
  int GetYPointToSnapTo() const { return m_nSnapY; }

  /// The run on 8-bit and on 16-bit inputs.
  int Snap8() { return Snap<255>(); }
  int Snap16() { return Snap<65535>(); }

 private:
  JX_LOCAL int Check() const;
  template <int kFullScale>
  JX_LOCAL int Snap();

  int m_nSnappingRadius = -1;
  int m_nX = -1;
  int m_nY = -1;
  IWGImage* m_pInput = nullptr;
  int m_nSnapX = -1;
  int m_nSnapY = -1;
  float m_fBlurRadius = 0;
  int m_nEdgeBoxRadius = -1;
};
