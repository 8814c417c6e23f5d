// The two-input base of the keyers that are one class: a key colour, and a crop box as margins and bands of rows.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/color/color.h"
#include "jx/processor/dyadic_pixel.h"

/// A two-input pixel processor with a key colour and a crop box. Input A is the image the key is taken from; what
/// input B is, and what lies outside the crop box, each keyer says. The crop box is counted from the processed
/// region's first pixel, and must lie inside input A.
///
/// Besides the codes of koJXDyadicPixelProcBase:
/// - oxelErrCropBoxOutsideInput (Verify): the crop box does not lie wholly inside input A. An empty box passes only as
///   (0, 0, 0, 0). Run without Verify, such a box gives margins and bands that saturate at the limits of an int.
/// - oxelErrInvalidYCCRegion, oxelErrInvalidYCCInputSize, oxelErrInvalidYCCInputOffset: a split-field output that is
///   not processed whole, from an input of its size at no offset. Verify gives them as its base does; Execute too.
///   oxelErrInvalidYCCRegion also for a split-field output processed whole whose mask rectangle cuts its pairs, from
///   Verify as from Execute.
/// - oxelErrFormatNotSupported: on its own, as no keyer's base, it runs the ready-made rows of koJXDyadicPixelProc,
///   which take RGBA_RAW_32, RGBA_RAW_64, MONO_RAW_8 and MONO_RAW_16: another format is refused wherever the mode
///   leaves a row of the processed region, by Verify as by Execute, and runs where it leaves none.
///
/// Where Execute refuses a format that a keyer's rows do not take with oxelErrFormatNotSupported, or refuses a call on
/// a 4:4:4:4 output with alpha for any cause but a want of memory, it records the code that Verify gives the call
/// instead, whatever Verify finds first; where Verify gives none, its own.
class JX_API koJXKeyerBase : public kojx::Named<"koJXKeyerBase", koJXDyadicPixelProc> {
 public:
  koJXKeyerBase() { Init(); }

  /// The key colour becomes the default colour, and the crop box, margins and bands 0.
  void Init();
  void Trash() {}

  /// Copies the box, unchecked. The default is (0, 0, 0, 0), which keys no row: a keyer that keys only inside the box
  /// then writes only what it leaves outside (koJXYUVKeyer on 4:2:2, koJX2InputLumaKeyer and koJXChromaKeyerYUV give
  /// input B). Give (0, 0, width, height) of the processed region to key it all. The keyers on koJXKeyBase start with
  /// the whole region instead.
  void SetCropBox(const koJXBbox2l& box) { m_CropBox = box; }
  /// The default is (0, 0, 0, 0).
  void SetKeyColor(const koJXColor& color) { m_KeyColor = color; }

  int Execute() override;
  int Verify() override;
  /// AdjustCrop, then the base's reduction of the region for the field bits.
  int OnAdjustProcessedRegionBbox() override;
  /// Computes the margins and bands from the crop box, the processed region, input A's format and the field bits.
  /// Gives oxelSuccess. Values that reach outside the region are stored as they come.
  virtual int AdjustCrop();

  koJXBbox2l m_CropBox;
  koJXColor m_KeyColor{0, 0, 0, 0};
  // The crop box as PrepareData turns it into margins, `m_CropLeft` and `m_CropRight` columns, and up to two bands of
  // rows, [start, end), counted in the order of the rows in memory: a split-field image has a band in each field. A
  // band of -1, -1 is none. With one field bit set the bands count the rows of the field that is processed.
  int m_CropLeft = 0;
  int m_CropRight = 0;
  int m_FirstBandStart = 0;
  int m_FirstBandEnd = 0;
  int m_SecondBandStart = 0;
  int m_SecondBandEnd = 0;

 protected:
  /// The base's checks, and that a split-field output is processed whole.
  int CheckImages() override;
  /// Verify but for CheckOutputSplits, which a keyer with formats of its own asks after them, as Execute finds them
  /// first.
  int VerifyKeyerRun();
  /// The margins clamped for a row of `width` columns: the left one to [0, width], the right one to
  /// [0, width - left].
  struct Columns {
    int left;
    int right;
  };
  /// Whether row `r` of the processed region, counted as the bands count, lies inside the crop box.
  bool RowInCrop(int r) const {
    return (r >= m_FirstBandStart && r < m_FirstBandEnd) || (r >= m_SecondBandStart && r < m_SecondBandEnd);
  }
  Columns CropColumns(int width) const;
  /// Whether a row that ForEachRow hands over for m_UnadjustedRegion, `y` in output coordinates, lies inside the crop
  /// box's rows: in a frame as the bands count it, in a split-field image (always processed whole) by the crop box's
  /// own rows, so that either layout of one picture keys the same rows.
  bool RegionRowInCrop(int y) const;
};
