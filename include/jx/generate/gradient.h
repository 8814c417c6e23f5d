// Linear, radial and four-corner gradients.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/color/color.h"
#include "jx/generate/color_ramp.h"
#include "jx/processor/processor.h"

/// The shape of a gradient.
enum koJXRampType : int32_t {
  koJXRampLinear = 1,  ///< The ramp, from the start point along the vector.
  koJXRampRadial = 2,  ///< The ramp, from the start point outwards, over the length of the vector.
  koJXRampSquare = 3,  ///< Four corner colours, over the rectangle that the start point and the vector span.
};

/// Fills a region of its output with a gradient.
///
/// The gradient lies in a plane of its own, measured in pixels, and beyond its ends it holds its last colours. The ROI
/// is the part of that plane that is shown, and the output offset is where its origin lands in the output. Gradients
/// truncate their colours to samples, and mono images take the red.
///
/// A region that misses the gradient is filled with one colour, which is rounded instead. That test ignores the ratio,
/// and so does a square gradient whose rows miss the region. With a ratio other than 1, a region can therefore differ
/// from its part of a larger one.
///
/// Formats: RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8, MONO_RAW_16.
///
/// Threads: in parallel unless its order could show. It cannot be interrupted.
///
/// Verify fails with:
/// - oxelWarnPartialChannelMask, oxelErrFieldProcessingNotSupported: the mode is not the default, koJXModeAllChannels.
/// - oxelErrNoOutputImage, oxelErrOutputHasNoPixels: there is no output, or it has no pixels.
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrRegionOutsideOutput: the ROI's size at the output offset does not lie inside the output.
/// - oxelErrInvalidGradientType, oxelErrInvalidGradientVector, oxelErrInvalidRatio, oxelErrInvalidInvertFlag: that
///   parameter is out of range.
///
/// Execute fails with those of the output, its format and the type, or with oxelErrOutOfMemory. It runs any mode, and
/// refuses the output, its format, its region or the type with the code that Verify gives the call, which may be that
/// of a cause that it finds first.
class JX_API koJXColorGradeImg : public kojx::Named<"koJXColorGradeImg", koJXProcessor> {
 public:
  koJXColorGradeImg() { Init(); }

  /// Also sets the processing mode.
  void Init();
  /// Empties the ramp.
  void Trash() { m_oColorRamp.Reset(); }

  int Execute() override;
  int Verify() override;

  /// The stages of a run.
  virtual int PrepareData();
  virtual int ProcessData();
  virtual int CleanData();

  /// While the ROI's width is -1, as it is by default, this also gives the ROI the size of the image.
  void SetOutputImg(IHMWUnknown* image);

  void SetROI(const koJXBbox2l& roi) { m_oROI = roi; }
  const koJXBbox2l& GetROI() const { return m_oROI; }

  void SetOutputOffset(const koJXVector2l& offset) { m_oOutputOffset = offset; }
  const koJXVector2l& GetOutputOffset() const { return m_oOutputOffset; }

  /// The default is koJXRampLinear.
  void SetType(koJXRampType type) { m_eRampType = type; }
  koJXRampType GetType() const { return m_eRampType; }

  /// The ramp; see CColorRamp. A weight outside 0 to 99 counts as the nearest end. One colour alone fills the region,
  /// and none fills it with opaque black.
  void SetColors(const koJXColor* colors, const int* weights, unsigned count);
  /// Writes at most `capacity` entries, and none if either array is null.
  void GetColors(koJXColor* colors, int* weights, unsigned capacity) const;
  /// Opaque black for an empty ramp.
  koJXColor GetFirstColor() const { return m_oColorRamp.GetColor(0); }
  koJXColor GetLastColor() const { return m_oColorRamp.GetColor(m_oColorRamp.GetNbColors() - 1); }

  /// The start point and the vector. The vector must not be (0, 0), as it is by default; for a square, each of its
  /// parts must be at least 2 long. A linear gradient within half a degree of an axis is drawn along that axis.
  void SetVector(int x, int y, int vector_x, int vector_y);
  /// The direction of the vector in whole degrees, 0 to 359.
  unsigned short GetAngle() const { return m_nAngle; }
  void GetCenter(int* x, int* y) const;
  int GetCenterX() const { return m_nCenterX; }
  int GetCenterY() const { return m_nCenterY; }

  /// What vertical distances are multiplied by. Positive and finite. The default is 1.
  void SetRatio(double ratio) { m_dfRatio = ratio; }
  double GetRatio() const { return m_dfRatio; }

  /// 0 or 1. It mirrors a square gradient left to right, and makes the others read the ramp from its last entry to its
  /// first, which must then be in descending order of weight. In a mono image it reverses only the one-colour fills of
  /// those, not the ramp. The default is 0.
  void SetInvertFlag(unsigned char invert) { m_ucInvertFlag = invert; }
  unsigned char GetInvertFlag() const { return m_ucInvertFlag; }

  /// The corners of a square gradient; "lower" is the smaller y. The defaults are opaque red, black, white and blue.
  void SetColorLL(koJXColor color) { m_oColorLL = color; }
  void SetColorLR(koJXColor color) { m_oColorLR = color; }
  void SetColorUR(koJXColor color) { m_oColorUR = color; }
  void SetColorUL(koJXColor color) { m_oColorUL = color; }
  koJXColor GetColorLL() const { return m_oColorLL; }
  koJXColor GetColorLR() const { return m_oColorLR; }
  koJXColor GetColorUR() const { return m_oColorUR; }
  koJXColor GetColorUL() const { return m_oColorUL; }

  /// 1 if the ROI lies wholly at or before the start of a linear gradient, 2 if at or beyond its end, else 0.
  int ViewIntersectsGrade() const;
  /// Whether the ROI reaches inside the circle of a radial gradient.
  bool ViewIntersectsCircle() const;

  /// Fills the region with one colour. It records no error.
  int RenderConstant(const koJXColor& color);

  // The renderers, for use between PrepareData and CleanData. Those without a format in their names take the one-colour
  // shortcuts, and then call the one for the output's format.
  int RenderLinear();
  int RenderLinearRGBA32();
  int RenderLinearRGBA64();
  int RenderLinearMONO8();
  int RenderLinearMONO16();
  int RenderRadial();
  int RenderRadialRGBA32();
  int RenderRadialRGBA64();
  int RenderRadialMONO8();
  int RenderRadialMONO16();
  int RenderSquare();
  int RenderSquareRGBA32();
  int RenderSquareRGBA64();
  int RenderSquareMONO8();
  int RenderSquareMONO16();

  /// Write `count` pixels that go evenly from one colour to another.
  void Fill2ColorsRGBA(unsigned char* row, int count, koJXColor first, koJXColor last) const;
  void Fill2ColorsRGBA(unsigned short* row, int count, koJXColor first, koJXColor last) const;
  void Fill2ColorsMONO(unsigned char* row, int count, koJXColor first, koJXColor last) const;
  void Fill2ColorsMONO(unsigned short* row, int count, koJXColor first, koJXColor last) const;

  /// Lay the ramp out over `count` pixels. A ramp of fewer than two entries gives zeros.
  void FillMultiColorsRGBA(unsigned char* table, int count) const;
  void FillMultiColorsRGBA(unsigned short* table, int count) const;
  void FillMultiColorsMONO(unsigned char* table, int count) const;
  void FillMultiColorsMONO(unsigned short* table, int count) const;

 protected:
  kojx::RowImages GetRowImages() const override { return {.region = OutputRegion(), .out = &m_oOutputView}; }

  IWGImage* m_pOutputImg;
  koJXBbox2l m_oROI;
  koJXVector2l m_oOutputOffset;
  CColorRamp m_oColorRamp;
  koJXRampType m_eRampType;
  unsigned short m_nAngle;
  double m_dfRatio;
  unsigned char m_ucInvertFlag;
  int m_nCenterX, m_nCenterY;
  int m_nVectorX, m_nVectorY;
  koJXColor m_oColorLL, m_oColorLR, m_oColorUR, m_oColorUL;
  koJXImageHelper m_oOutputView;  ///< Set during a run.

 private:
  using Renderer = int (koJXColorGradeImg::*)();

  koJXBbox2l OutputRegion() const { return m_oROI.MovedTo(m_oOutputOffset); }
  /// Each gives oxelErrNone or an error code.
  JX_LOCAL int CheckOutputHasPixels() const;
  JX_LOCAL int CheckParameters() const;

  /// The colours before and beyond a linear or radial gradient.
  koJXColor StartColor() const { return m_ucInvertFlag ? GetLastColor() : GetFirstColor(); }
  koJXColor EndColor() const { return m_ucInvertFlag ? GetFirstColor() : GetLastColor(); }

  JX_LOCAL auto Describe() const;
  JX_LOCAL int RenderByFormat(Renderer rgba32, Renderer rgba64, Renderer mono8, Renderer mono16);
  template <template <class> class Painter, class Pixel>
  JX_LOCAL int Render();
};
