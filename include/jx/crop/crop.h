// Cropping to a box of whole pixels.
#pragma once

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/processor/monadic_pixel.h"

/// Keeps the pixels inside a box and paints the others in the default colour. Nothing moves. Its rows run in parallel
/// unless an interrupt is set, the concurrency is 1 or an input shares the output's memory, and then on the calling
/// thread.
///
/// A mask weights the paint. The channel bits of the mode say which of red, green, blue and alpha are painted, in BGRA
/// too. Mono images take the colour's red, truncated. Where the box cuts a 4:2:2 pair, its chroma becomes the mean of
/// the input's and the colour's.
///
/// Formats:
/// - RGBA_RAW_32 and BGRA_RAW_32, also at video levels; RGBA_S2_14, BGRA_S2_14, RGBA_FLOAT.
/// - MONO_RAW_8, MONO_RAW_8_TD, MONO_S2_14, MONO_FLOAT.
/// - 4:2:2 at video levels in 8 bits, S2.14 and float: in either order, split into fields, or with an alpha plane.
///
/// Threads: in parallel unless its order could show.
///
/// Besides the codes of koJXMonadicPixelProcBase:
/// - oxelErrFormatNotSupported: any other format.
/// - oxelErrCropTooLarge (Verify): the box has a negative origin, is wider than the input, or starts beyond its last
///   row.
class JX_API koJXCropImg : public kojx::Named<"koJXCropImg", koJXMonadicPixelProcBase> {
 public:
  void Init() { crop_box_ = {}; }

  int Verify() override;
  int PrepareData() override;
  using koJXMonadicPixelProcBase::DoEffect;
  int DoEffect() override;

  /// The last step of PrepareData: finds the part of the processed region that is kept.
  virtual int AdjustCrop();

  /// The rectangle to keep, in input coordinates. The default is empty, so that everything is painted.
  void SetCropBox(const koJXBbox2l& box) { crop_box_ = box; }
  koJXBbox2l& GetCropBox() { return crop_box_; }
  const koJXBbox2l& GetCropBox() const { return crop_box_; }

 protected:
  koJXBbox2l m_oKeptRegion;  ///< In output coordinates; empty, or within the processed region.

 private:
  template <class Sample>
  JX_LOCAL int Crop();
  template <class Painter>
  JX_LOCAL int CropRows(const Painter& painter);

  koJXBbox2l crop_box_;
};
