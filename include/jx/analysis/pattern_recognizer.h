// Finding where a model patch fits best in a search area.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/base/interface_ptr.h"
#include "jx/processor/processor.h"

/// Finds where a rectangular model, cut from one image, fits best in a search area of another, by comparing 8-bit luma
/// copies at every whole placement. The metric classes score a placement. A fractional model position carries over:
/// the best match is the placement plus the model's fractional part. It keeps the first best in raster order, and
/// cannot be interrupted. Sums that do not fit 64 bits saturate.
///
/// Formats: RGBA_RAW_32, MONO_RAW_8, the same for both images.
///
/// Threads: in parallel: it scores rows of placements on the threads that the concurrency allows.
///
/// Verify fails, in this order, with:
/// - oxelErrNoInputImageA, oxelErrFormatNotSupported, oxelErrInputAHasNoPixels, oxelErrFormatRefused: the model image
///   is missing, its pixels have no size, it has none, or it has another format.
/// - oxelErrNoInputImageB, oxelErrFormatNotSupported, oxelErrInputBHasNoPixels, oxelErrFormatRefused: the same for
///   the search image.
/// - oxelErrFormatsDiffer: the formats differ, the model position is negative, a box is empty or starts outside its
///   image, or the search box is smaller than the model box.
/// - oxelWarnPartialChannelMask: the mode lacks a channel bit.
///
/// Execute first refuses, with Verify's code, what Verify refuses about the images, their pixels and formats and the
/// boxes; the results then keep their previous values and the luma copies are dropped. Its other failures record no
/// code.
class JX_API koJXPatternRecognizer : public kojx::Named<"koJXPatternRecognizer", koJXProcessor> {
 public:
  /// Which box SetImage sets.
  enum PatternImageType : int32_t { kModel = 0, kSearchArea = 1 };

  koJXPatternRecognizer() { Init(); }
  koJXPatternRecognizer(const koJXPatternRecognizer&) = delete;
  koJXPatternRecognizer& operator=(const koJXPatternRecognizer&) = delete;
  ~koJXPatternRecognizer() override { Trash(); }

  /// Restores the defaults and the processing mode (koJXModeAllChannels); the images are dropped.
  void Init();
  /// Drops the model and search images and both luma copies.
  void Trash();

  int Verify() override;
  int Execute() override;
  /// Makes the luma copy of the model when it changed or was dropped, and that of the search area always. 1 or -1.
  virtual int PrepareData();
  /// The scan of the metric over every placement; the placement is kept within the search box. 1 or -1.
  virtual int ProcessData() = 0;
  /// Drops both luma copies; a failed Execute does it too.
  virtual void CleanData();

  /// The model: `width` x `height` pixels of `image` from (`x`, `y`). A fractional position widens the box by a pixel.
  /// The box is narrowed to the image. The luma copy is made at the next Execute and kept.
  void SetModel(double x, double y, int width, int height, IHMWUnknown* image);
  /// The search area, likewise; it is copied at every Execute.
  void SetSearchArea(double x, double y, int width, int height, IHMWUnknown* image);
  /// Where the model's position lies in the search image. (0, 0) before a successful run.
  void GetBestMatch(double* x, double* y) const;

  /// Fills the MONO_RAW_8 image `*gray`, of the box's size, with the luma of the box of `image`. 1 or -1.
  int CutOutMonoImage(const koJXBbox2l& box, IWGImage* image, IWGImage** gray);
  /// Sets the model or the search box from `box`, narrowed to the image, and fills its luma copy. 1 or -1.
  int SetImage(const koJXBbox2l& box, IWGImage* image, PatternImageType type);
  /// A negative origin becomes 0, and the size is cut to what lies inside the image from the origin on.
  static void RestrictBoxToImageBoundary(koJXBbox2l* box, IWGImage* image);
  /// 1 when |`value`| is below 1e-7, else 0.
  static int IsAlmostZero(double value) { return value > -1e-7 && value < 1e-7 ? 1 : 0; }

 protected:
  /// The luma copies, and the placement of the last scan within the search box.
  IWGImage* Model() const { return m_pGrayModel.Get(); }
  IWGImage* SearchArea() const { return m_pGraySearch.Get(); }
  void SetMatch(int x, int y) { m_nMatchX = x, m_nMatchY = y; }

 private:
  JX_LOCAL int CheckImages() const;
  JX_LOCAL bool BoxesFit() const;
  JX_LOCAL static koJXBbox2l BoxAt(double x, double y, int width, int height);
  JX_LOCAL int Fill(koJXBbox2l& box, IWGImage* image, iptr<IWGImage>& gray);

  koJXBbox2l m_oModelBox{-1, -1, 0, 0};
  koJXBbox2l m_oSearchBox{-1, -1, 0, 0};
  iptr<IWGImage> m_pGrayModel;
  iptr<IWGImage> m_pGraySearch;
  int m_nMatchX = 0;
  int m_nMatchY = 0;
  int m_bModelChanged = 0;
  iptr<IWGImage> m_pModelImage;
  iptr<IWGImage> m_pSearchImage;
  double m_dModelX = 0;
  double m_dModelY = 0;
  double m_dBestX = 0;
  double m_dBestY = 0;
};

/// Scores a placement by the LP distance of its luma, the smallest winning: the sum of |d| (norm 1), of d^2 (norm 2),
/// or of |d|^p truncated (norm p from 3 on). Verify and Execute fail without a code until a norm is set, unless Verify
/// finds another cause first (the mode, say), whose code Execute then records too.
class JX_API koJXLPMetric : public kojx::Named<"koJXLPMetric", koJXPatternRecognizer> {
 public:
  /// Clears the norm only.
  void Init() { m_nNorm = 0; }
  void Trash() {}

  int Verify() override;
  int ProcessData() override;

  /// 1, 2, or any p from 3 on. 0, the default, is none.
  void SetNorm(unsigned norm) { m_nNorm = norm; }
  /// Does nothing.
  int MMX2Norm() { return 1; }

 private:
  unsigned m_nNorm = 0;
  double m_dBestDistance = 0;
};

/// Scores a placement by the plain sum of products of its luma, the largest winning: brighter areas score higher.
class JX_API koJXCrossCorrelation : public kojx::Named<"koJXCrossCorrelation", koJXPatternRecognizer> {
 public:
  /// Clears the best sum only.
  void Init() { m_nMaxValue = 0; }
  void Trash() {}

  int ProcessData() override;

  /// The best sum of the last scan, saturated at 4294967295.
  uint32_t GetMaximumCrossCorrelationValue() const { return m_nMaxValue; }

 private:
  uint32_t m_nMaxValue = 0;
};
