// Finding corners in an image.
#pragma once

#include <vector>

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/processor/processor.h"

/// Finds corners: the pixels of a region where the smaller eigenvalue of the structure tensor (the window sums of the
/// products of the horizontal and vertical derivatives) exceeds a share of the largest in the region. Clusters are
/// thinned to their strongest pixel: no two corners lie within the cluster radius of each other in both columns and
/// rows. The host reads the columns and rows of the corners, weakest first, in image coordinates. An interrupted run
/// succeeds and keeps the previous corners.
///
/// The derivatives are central differences, one-sided at the image's edges; the window sums repeat the region's edge
/// values. An RGBA image is first turned to luma.
///
/// Formats: RGBA_RAW_32, MONO_RAW_8.
///
/// Threads: in parallel unless its order could show: the derivatives, window sums and measures, and the filing of the
/// candidates by strength, run in parallel bands unless the host has set an interrupt or asked for one thread; the
/// thinning runs on the calling thread, since each corner kept rules out those near it.
///
/// Verify and Execute fail with:
/// - oxelErrNoInputImage, oxelErrFormatNotSupported, oxelErrInputHasNoPixels: there is no image, its format gives its
///   pixels no size, or it has none.
/// - oxelErrInvalidParameter: any other format, a threshold outside (0, 1], a radius below 1, a cluster radius below 0,
///   or a window of 2 x radius + 1 wider or higher than the region within the image.
///
/// Execute fails besides with oxelErrOutOfMemory, and with oxelErrInvalidParameter when turning the image to luma
/// fails.
class JX_API koJXCornerDetector : public kojx::Named<"koJXCornerDetector", koJXProcessor> {
 public:
  int Verify() override;
  int Execute() override;

  /// Borrowed: the host keeps it alive during Execute.
  void SetInputImage(IHMWUnknown* image);
  /// The share, in (0, 1], of the strongest measure that a corner exceeds. 1 finds nothing. Default 0: it must be set.
  void SetEigenThreshold(double threshold) { m_dEigenThreshold = threshold; }
  /// The window of the sums is 2 x radius + 1 pixels square. At least 1; default 0: it must be set.
  void SetRadius(long radius) { m_nRadius = radius; }
  /// Pixels, at least 0; 0 keeps every candidate. The default is 0.
  void SetClusterRadius(long radius) { m_nClusterRadius = radius; }
  /// In image coordinates; the zero box, the default, is the whole image. Execute clips it to the image and keeps that.
  void SetRegion(const koJXBbox2l& region) { m_oRegion = region; }

  /// The corners of the last run that was not interrupted; never more than GetCorners hands out.
  long GetNumCorners() const { return m_nCorners; }
  /// The corners' columns and rows, owned by the detector until the next Execute.
  void GetCorners(long** xs, long** ys) const;

 protected:
  /// The derivatives, their products and window sums over the working bounds. oxelSuccess, or oxelFailure when
  /// interrupted.
  JX_LOCAL int ComputeDerivativesAndRunningSums(IWGImage* gray);
  JX_LOCAL int DifferentiateBox(IWGImage2* gray, long x0, long x1, long y0, long y1);
  JX_LOCAL int MultiplyArrays(const double* a, const double* b, double* out, long width, long height) const;
  JX_LOCAL int RunningSum(double* values, long width, long height, long radius);
  JX_LOCAL void AllocateDerivatives(long width, long height);

 private:
  JX_LOCAL int Check(koJXBbox2l& effective);

  IWGImage* m_pInput = nullptr;
  long m_nX0 = 0, m_nX1 = 0, m_nY0 = 0, m_nY1 = 0;
  long m_nRadius = 0;
  long m_nCorners = 0;
  double m_dEigenThreshold = 0;
  std::vector<long> m_aX, m_aY;
  std::vector<double> m_aIx, m_aIy, m_aSxx, m_aSxy, m_aSyy;
  std::vector<double> m_aScratch;  ///< The sums along the rows, before those down the columns.
  koJXBbox2l m_oRegion;
  long m_nClusterRadius = 0;
};
