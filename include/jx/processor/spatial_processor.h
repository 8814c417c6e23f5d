// The base of neighbourhood filters.
#pragma once

#include "jx/base/api.h"
#include "jx/processor/edge_mode.h"
#include "jx/processor/monadic_processor.h"

/// The base of one-input filters that read a neighbourhood around each pixel.
///
/// The filter gets a copy of its part of the input with a border as wide as the radius, filled as the edge mode says.
/// So it never tests for the edge of the image, and the input may be the output. It writes only the processed region:
/// the part of the output region that has no input gets the default colour, and the part outside the mask rectangle
/// gets the input.
///
/// Threads: in parallel: the bordered copy goes to several threads, whatever the interrupt, up to the effect's
/// concurrency; a filter's own rows run as its header says.
///
/// A filter overrides DoEffect and calls ForEachRow. A row's `in` is the pixel under the row's first output pixel, and
/// m_oInputView addresses its neighbours.
///
/// Besides the codes of koJXMonadicImgProc and koJXVerifyROIAndMask (which takes regions at any column of a 4:4:4
/// output):
/// - oxelErrFormatsDiffer: the input and the output differ in format.
/// - oxelErrFormatNotSupported: an output in which no colour can be written, where the output region needs the default
///   colour; and (Execute) a format in which no border can be made.
/// - oxelErrRadiusOutOfRange: a radius is negative or not a number, or (Verify) too large.
/// - oxelErrInvalidEdgeMode: the edge mode is unknown.
/// - oxelErrOutOfMemory (Execute): the bordered copy is too large or could not be made.
/// - oxelErrInvalidYCCRegion (Execute too): a 4:2:2 output whose region, mask rectangle or output offset cut its pairs
///   as Verify finds them (IsOddROISupportedForYCC422Formats), refused before anything is written; on a split-field
///   output, the code that koJXVerifyROIAndMask gives for the image that is not whole.
/// Where Execute refuses a call that Verify refuses too, but for a want of memory, it records Verify's code, that of
/// the first cause Verify finds. A filter whose run sets a radius of its own is asked with the radius that the host
/// set, and keeps the one its run set.
class JX_API koJXMonadicSpatialProc : public kojx::Named<"koJXMonadicSpatialProc", koJXMonadicImgProc> {
 public:
  koJXMonadicSpatialProc() { Init(); }
  koJXMonadicSpatialProc(const koJXMonadicSpatialProc&) : koJXMonadicSpatialProc() {}
  koJXMonadicSpatialProc& operator=(const koJXMonadicSpatialProc&) { return *this; }

  /// Returns oxelSuccess.
  int Init();
  /// Lets go of the pixels that pass through.
  void Trash();

  int Verify() override = 0;
  int Execute() override;
  int PrepareData() override;
  int ProcessData() override;
  int CleanData() override;

  /// Computes the processed region, which is not empty.
  virtual int DoEffect() = 0;
  /// Whether the filter minds the edges of the image itself. If so it reads the input, and no bordered copy is made.
  virtual int IsOverscanSupportedByDoEffect() { return 0; }

  /// In pixels, from 0 to 2^30. The neighbourhood reaches the whole part of the radius to each side. The default is 0.
  void SetRadius(float horizontal, float vertical);
  void SetRadius(float radius) { SetRadius(radius, radius); }
  void SetRadius(koJXVector2f radius) { SetRadius(radius.x, radius.y); }
  koJXVector2f GetRadius() const { return m_oRadius; }
  float GetRadiusX() const { return m_oRadius.x; }
  float GetRadiusY() const { return m_oRadius.y; }

  /// The default is koJXEdgeModeColor.
  void SetEdgeMode(koJXEdgeMode mode) { m_eEdgeMode = mode; }
  koJXEdgeMode GetEdgeMode() const { return m_eEdgeMode; }

  /// Init takes the default colour, which starts as transparent black.
  void SetEdgeColor(const koJXColor& color) { m_oEdgeColor = color; }
  const koJXColor& GetEdgeColor() const { return m_oEdgeColor; }

  /// Fills the bordered copy, which has the size of `box`, with what lies in that box of the input and around it.
  /// Returns oxelSuccess or oxelFailure; the box must meet the input.
  int FillBuffer(const koJXBbox2l& box);

  /// For a loop that walks the start pointers: if the mode skips the current row, moves them to the next and returns 1.
  /// `row_is_even` starts as m_bFirstLineEven, and every call inverts it. `mask` may be null.
  int SkipLine(int& row_is_even, void** output, void** input, void** mask) const;

 protected:
  /// Adds the layouts of input and output, the mask, CheckPairsKeptTogether and the sign of the radius.
  int CheckImages() override;
  kojx::RowImages GetRowImages() const override;
  /// Verify's check of the radius, for a filter that must size something by it first.
  int VerifyRadius();
  /// Whether Verify takes a radius of this size: from 0 to a little past 2^30, and not NaN.
  static bool IsRadiusInRange(double radius);
  /// PrepareData for a filter that decides for itself, run by run, whether it reads the input where it lies
  /// (`reads_input`) or a bordered copy, while IsOverscanSupportedByDoEffect keeps its answer.
  int PrepareReading(bool reads_input);

  koJXEdgeMode m_eEdgeMode;
  koJXColor m_oEdgeColor;
  koJXVector2f m_oRadius;
  koJXVector2l m_oKernelSize;  ///< Twice the integer radius, and one.
  koJXVector2l m_oIntRadius;   ///< The radius without its fraction.

  // The first pixel of the processed region's first row, skipped or not, and the bytes from the end of one of its rows
  // to the start of the next. ForEachRow needs none of them.
  void* m_pInStart;  ///< In the bordered copy, the first pixel of that pixel's neighbourhood.
  int m_nInJump;
  unsigned m_nInRowSize;  ///< The bytes of the pixels of a whole row of what the filter reads.
  void* m_pMaskStart;
  int m_nMaskJump;
  unsigned m_nMaskPixelSize;
  void* m_pOutStart;
  int m_nOutJump;

  // The state of a run. Views and regions are in output coordinates.
  iptr<IWGImage> m_pBorderedInput;
  koJXImageHelper m_oInputView;   ///< What the filter reads: the bordered copy, or with overscan the input.
  koJXImageHelper m_oOutputView;  ///< Its offsets are 0.
  koJXImageHelper m_oSourceView;  ///< Where the pixels that pass through come from.
  koJXBbox2l m_oSourceRegion;     ///< The part of the output region that has input.
  koJXBbox2l m_oOutputRegion;     ///< The ROI's size at the output offset.
  koJXBbox2l m_oMaskedRegion;     ///< The part of the source region within the mask rectangle.
  koJXBbox2l m_oPassRegion;       ///< Outside the masked region, this gets the input. It is the source region.
  koJXBbox2l m_oProcessedRegion;  ///< What the filter computes: the masked region. ForEachRow walks it.

 private:
  JX_LOCAL int MakeBorderedInput();
  JX_LOCAL void FindRowPointers();
  JX_LOCAL void ReleaseRunState();

  iptr<IWGImage> buffered_source_;  ///< What m_oSourceView shows in a shifted run in place.
};
