// Exact Euclidean distances to the pixels of a range of values, and the mattes made from them.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/image/image_view.h"
#include "jx/processor/sink_processor.h"
#include "jx/processor/source_processor.h"

namespace kojx {

/// What the two distance transforms share: the distance image, where the input lands in it, the range of values that
/// makes the object, and the size of a pixel.
///
/// A distance image is MONO_FLOAT. The rectangle of SetMask, moved by the output offset minus its origin, is clipped to
/// the distance image: that is the part that gets distances. The input lands at the output offset minus the
/// rectangle's origin, and the distance is to the nearest seed wherever the seeds are, also outside that part.
class JX_API DistanceTransformBase : public koJXMonadicSinkPixelProc {
 public:
  DistanceTransformBase() { Init(); }
  DistanceTransformBase(const DistanceTransformBase&) : DistanceTransformBase() {}
  DistanceTransformBase& operator=(const DistanceTransformBase&) { return *this; }

  /// No distance image, offset (0, 0), the range [0, 0] without antialiasing, and square pixels of 1.
  void Init();

  int PrepareData() override;

  /// Borrowed until Execute returns. Null clears.
  void SetOutputDistanceTransform(IHMWUnknown* image);
  /// Where the rectangle's origin lands in the distance image. The default is (0, 0).
  void SetOutputOffset(const koJXVector2l& offset) { m_oOutputOffset = offset; }
  const koJXVector2l& GetOutputOffset() const { return m_oOutputOffset; }
  /// The width and height of a pixel, in the unit of the distances. The defaults are 1.
  void SetPixelSize(double width, double height) {
    m_dfPixelWidth = width;
    m_dfPixelHeight = height;
  }

 protected:
  IWGImage2* m_pDistance;
  koJXImageHelper m_oDistanceView;
  koJXVector2l m_oOutputOffset;
  double m_dfRangeMin;
  double m_dfRangeMax;
  double m_dfAntialiasing;
  double m_dfPixelWidth;
  double m_dfPixelHeight;

  /// During a run: the part of the distance image that gets distances, and the working area that holds it and the
  /// input, both in distance-image coordinates.
  koJXBbox2l m_oOutputRegion;
  koJXBbox2l m_oWorkingArea;
  /// Where input pixel (0, 0) lies in distance-image coordinates.
  koJXVector2l m_oInputPlace;

  /// The checks of Verify from the mask on, which the two classes share.
  int VerifyRectangleAndRange(bool clipped_is_whole_input, double lowest_antialiasing);

  struct Plan;
  /// What the kernels need of this run. `start` is the value of a pixel that is no seed yet, and `infinity` marks none.
  JX_LOCAL Plan PlanRun(bool in_place, float start, float infinity) const;
};

}  // namespace kojx

/// Writes, for each pixel, the Euclidean distance to the nearest seed, in the unit of the pixel size. The object is
/// the pixels whose value lies in [minimum, maximum]; with sense 0 the seeds are the pixels outside it, so the distance
/// is measured inside the object, and with any other sense the seeds are its pixels. With an antialiasing width, values
/// within that much of the range are seeds that lie up to half a pixel's diagonal away.
///
/// Formats: the input MONO_RAW_8, MONO_S2_14 or MONO_FLOAT; the distance image MONO_FLOAT. Range values are in the
/// input's unit, where 1 is 255 or 16384.
///
/// Threads: in parallel unless its order could show: it works every column of the working area, then every row of the
/// output part, and each pass that runs on the calling thread polls the interrupt.
///
/// Rows that the field bits skip are left alone. A row with no seed at all gets the square root of the largest float.
///
/// Where Execute refuses the input's format or the distance image's, the call records the code that Verify gives it,
/// whatever Verify finds first (the mask, say). Besides the codes of koJXMonadicSinkPixelProc, from Verify:
/// - oxelErrNoOutputImage: there is no distance image.
/// - oxelErrFormatNotRGB: the input is none of the three (also from Execute).
/// - oxelErrFormatNotSupported: the distance image is not MONO_FLOAT (also from Execute).
/// - oxelWarnMaskNotSupported: a mask image was set.
/// - oxelErrMaskSizeMismatch: the rectangle, clipped to the input, is not the whole input.
/// - oxelErrInvalidRange: the minimum is above the maximum, or the antialiasing width below 0.
/// - oxelErrOutOfMemory (Execute): there is no room for the working area.
class JX_API koJXDistanceTransform : public kojx::Named<"koJXDistanceTransform", kojx::DistanceTransformBase> {
 public:
  koJXDistanceTransform() { Init(); }
  koJXDistanceTransform(const koJXDistanceTransform&) : koJXDistanceTransform() {}
  koJXDistanceTransform& operator=(const koJXDistanceTransform&) { return *this; }

  /// Sense 0.
  void Init() { m_nSense = 0; }

  int Verify() override;
  int DoEffect() override;

  /// 0 measures inside the object, any other value outside it. The defaults are 0 and [0, 0].
  void SetObjectRange(int sense, double minimum, double maximum) {
    m_nSense = sense;
    m_dfRangeMin = minimum;
    m_dfRangeMax = maximum;
  }
  /// In the input's unit, 0 or more; 0 turns it off. The default is 0.
  void SetObjectAntialiasingRange(double width) { m_dfAntialiasing = width; }

 protected:
  int m_nSense;
};

/// The distance transform of a shape in single precision: the seeds are the pixels whose value lies in [minimum,
/// maximum], so the distance is measured outside the shape. An antialiasing band of a fraction of the range's width
/// on either side makes seeds that lie up to half a pixel's diagonal away.
///
/// Formats, the running and the place of the distances: as for koJXDistanceTransform. The rectangle of SetMask must lie
/// within the input; the default rectangle does not. A squared distance of 2 W^2 + 1 or more, W being the input's
/// width, counts as no seed, so very tall inputs can lose seeds in the second pass; a row with no seed gets the square
/// root of 2 W^2 + 2.
///
/// Threads: in parallel unless its order could show, as koJXDistanceTransform runs.
///
/// Where Execute refuses the input's format or the distance image's, the call records the code that Verify gives it,
/// whatever Verify finds first (the mask, say). Besides the codes of koJXMonadicSinkPixelProc, from Verify:
/// - oxelErrFormatNotRGB: the input is none of the three (also from Execute).
/// - oxelErrNoOutputImage: there is no distance image.
/// - oxelErrFormatNotSupported: the distance image is not MONO_FLOAT (also from Execute).
/// - oxelErrInvalidMode: the processing mode is not exactly 0x10.
/// - oxelWarnMaskNotSupported: a mask image was set.
/// - oxelErrMaskSizeMismatch: the rectangle does not lie within the input.
/// - oxelErrInvalidRange: the minimum is above the maximum, or the fraction below -0.001.
/// - oxelErrOutOfMemory (Execute): there is no room for the working area.
class JX_API koJXShapeDistanceTransform
    : public kojx::Named<"koJXShapeDistanceTransform", kojx::DistanceTransformBase> {
 public:
  koJXShapeDistanceTransform() { Init(); }
  koJXShapeDistanceTransform(const koJXShapeDistanceTransform&) : koJXShapeDistanceTransform() {}
  koJXShapeDistanceTransform& operator=(const koJXShapeDistanceTransform&) { return *this; }

  /// Infinity and start value 1, until a run sets them.
  void Init();

  int Verify() override;
  int PrepareData() override;
  int DoEffect() override;

  /// In the input's unit. The defaults are [0, 0].
  void SetObjectRange(double minimum, double maximum) {
    m_dfRangeMin = minimum;
    m_dfRangeMax = maximum;
  }
  /// The band's width as a fraction of the range's; 0.001 or less turns it off. The default is 0.
  void SetObjectAntialiasingRange(double fraction) { m_dfAntialiasing = fraction; }

  /// The squared distances along one line: for each i from `first` to `last`, output[i * output_stride] gets the
  /// smallest (i - j)^2 pixel_size^2 + samples[j * input_stride] over the samples below the infinity of the last run
  /// (2 W^2 + 1). Without one it writes nothing. The three work arrays hold `count` floats each.
  void ApplyDistanceTransform1D(int count, int input_stride, float* samples, int first, int last, int output_stride,
                                float pixel_size, float* positions, float* boundaries, float* values, float* output);

 protected:
  float m_fStartValue;
  float m_fInfinity;
};

/// What koJXDistanceFalloff makes of its two distances.
enum koJXFalloffMode : int32_t {
  /// Across an edge: the signed distance from the inside and outside distances of one shape, from the inside distance
  /// to the outside one.
  koJXFalloffAcrossEdge = 0,
  /// Between two shapes: along the ratio of the first distance to their sum.
  koJXFalloffBetweenShapes = 1,
};

/// Makes a matte or a ramp from two distance images, such as koJXDistanceTransform makes: each pixel goes from the
/// inside fill value to the outside one along a smooth cubic, h^2 (3 - 2h).
///
/// Formats: the output MONO_RAW_8, MONO_S2_14 or MONO_FLOAT; the distance images MONO_FLOAT, read at the output's
/// coordinates. Fill values are in the output's unit, where 1 is 255 or 16384, and saturate; distances in those of the
/// distance images.
///
/// Threads: in parallel unless its order could show, and then the interrupt is polled after each row.
///
/// Rows that the field bits skip are left alone.
///
/// Besides the codes of koJXSrcImgProc:
/// - oxelErrInvalidFalloffMode: the mode is neither of the two.
/// - oxelErrNoInputImage (Verify): there is no first distance image.
/// - oxelErrFormatNotRGB: a distance image is missing or not MONO_FLOAT.
/// - oxelErrFormatNotSupported: the output is none of the three.
/// - oxelErrMaskSizeMismatch: a distance image does not cover the ROI.
class JX_API koJXDistanceFalloff : public kojx::Named<"koJXDistanceFalloff", koJXSrcImgProc> {
 public:
  koJXDistanceFalloff() { Init(); }
  koJXDistanceFalloff(const koJXDistanceFalloff&) : koJXDistanceFalloff() {}
  koJXDistanceFalloff& operator=(const koJXDistanceFalloff&) { return *this; }

  /// Across an edge, from distance 0 to 0, inside fill 1 and outside fill 0.
  void Init();

  int Verify() override;
  int DoEffect() override;

  /// In the first mode, the distances measured inside and outside one shape. Borrowed until Execute returns; null
  /// clears.
  void SetDistanceTransformInputs(IHMWUnknown* first, IHMWUnknown* second);
  /// The default is koJXFalloffAcrossEdge.
  void SetFalloffMode(koJXFalloffMode mode) { m_eMode = mode; }
  /// The signed distances, negative inside, where the falloff starts and ends. The defaults are 0: a hard edge.
  void SetInsideDistance(double distance) { m_dfInsideDistance = distance; }
  void SetOutsideDistance(double distance) { m_dfOutsideDistance = distance; }
  /// The defaults are 1 inside and 0 outside.
  void SetInsideFillValue(double value) { m_dfInsideFillValue = value; }
  void SetOutsideFillValue(double value) { m_dfOutsideFillValue = value; }

 protected:
  IWGImage2* m_pFirstDistance;
  IWGImage2* m_pSecondDistance;
  koJXImageHelper m_oFirstView;
  koJXImageHelper m_oSecondView;
  koJXFalloffMode m_eMode;
  double m_dfInsideDistance;
  double m_dfInsideFillValue;
  double m_dfOutsideDistance;
  double m_dfOutsideFillValue;

 private:
  /// The checks of the distance images and the output that DoEffect needs too.
  JX_LOCAL int CheckInputs();
};
