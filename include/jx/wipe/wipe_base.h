// The algorithm of the wipes: parameters, the thresholds that the time moves across a pattern's values, and the
// kernels. An effect class joins it to a processor base (see wipe.h).
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/error.h"
#include "jx/base/geometry.h"
#include "jx/color/color.h"
#include "jx/format/format_enums.h"
#include "jx/image/image_interfaces.h"
#include "jx/image/image_view.h"
#include "jx/processor/channels.h"
#include "jx/processor/named.h"
#include "jx/processor/row_runner.h"
#include "jx/wipe/wipe_pattern.h"

/// A wipe is a transition along a pattern (WipePattern) that goes from the second image to the first: time 0 shows
/// the second image in every pixel, time 1 the first. So a host that wipes from picture P to picture Q as the time
/// rises gives Q as the first image (input A of koJXWipeImg2) and P as the second (input B). In between, each output
/// pixel has its pattern value v, 0 to 65535, and the time moves a band up that scale: a pixel whose v lies below the
/// band shows the first image already, one at or above it the second still, and one inside it a cross-fade of the two
/// or, with a border, ramps from each image into the border colour around a solid border. The pixels of the lowest
/// values turn to the first image first.
/// An image that is absent shows as black: transparent black in RGBA, and black with alpha 0 in YCbCr.
///
/// Formats: RGBA_RAW_32, RGBA_S2_14, RGBA_FLOAT; the 8-bit 4:2:2 YCC_422_16, YCC709_422_16 with their split-field
/// forms, YCCA_24 and YCC709A_24; the 8-bit CbYCrY_16, CbYCrY709_16 with their split-field forms, CbYCrYA_24 and
/// CbYCrY709A_24; CbYCrY_S2_14, CbYCrY709_S2_14, CbYCrYA_S2_14, CbYCrY709A_S2_14; CbYCrY_FLOAT, CbYCrY709_FLOAT,
/// CbYCrYA_FLOAT, CbYCrY709A_FLOAT.
///
/// In RGBA alpha is a fourth sample like the others: under the default mode the output keeps the alpha of the image
/// that passes through. In 4:2:2 the channel bits are ignored, a pair's chroma follows its first pixel, an odd last
/// pixel is left as it was, and an alpha plane is wiped with its colour.
///
/// Widths in the proportional mode (the default) are fractions of the image width, scaled by the pattern's border
/// scales; otherwise they are fractions of the pattern's whole scale. The rows run in parallel unless an input shares
/// the output's memory or one thread is asked for, and the wipe cannot be interrupted once it has started.
///
/// Errors: oxelErrFormatNotSupported for another output format; oxelErrInvalidWipePattern when no pattern with pixels
/// is set, when its size is not the output's, or when in the proportional mode its alternate raster has lost its pixels
/// or has another size.
class JX_API koJXWipeBase : public kojx::Named<"koJXWipeBase"> {
 public:
  koJXWipeBase();
  virtual ~koJXWipeBase();

  /// Resets every parameter to its default, and forgets the pattern. Keeps the two colours.
  void Init();
  /// Does nothing.
  void Trash() {}

  /// The width of the border and the softness of the edge, each limited to [0, 1]. A border above 0 draws one. The
  /// defaults are 0 and 0.
  void SetControl(double border, double softness);
  /// The colour of the border. The default is transparent black.
  void SetColor(koJXColor color);
  /// With SetDoBorderBlend, the colour at the first image's side of the border, which runs to SetColor's at the
  /// second's. The default is transparent black.
  void SetBlendColor(koJXColor color);
  /// The point of the transition: 0 shows the second image, 1 the first. Values beyond either end act as that end, and
  /// NaN as 0. The default is 0.
  void SetTime(double time) { m_time = time; }
  /// Borrows the pattern's rasters that have pixels, and copies its border scales. The host keeps the pattern alive,
  /// and calls this again after a new build. Null forgets the pattern and keeps the scales.
  void SetPattern(WipePattern* pattern);
  /// Non-zero scales widths by the pattern's border scales and uses its alternate raster. 0 takes them as fractions
  /// of the whole scale and drops the alternate raster until the next SetPattern. The default is 1.
  void SetProportional(int on) { m_proportional = on; }
  /// Non-zero runs the border's colour from the blend colour to the colour across the band. The default is 0.
  void SetDoBorderBlend(int on) { m_doBorderBlend = on; }
  /// Non-zero lets a softness wider than the border cross-fade the images under a layer of border colour that peaks at
  /// the edge (proportional mode only). The default is 0.
  void SetSoftnessGreaterThanBorder(int on) { m_softnessGreaterThanBorder = on; }

  /// The pattern's checks of Verify, against the output: oxelErrNone, oxelErrFormatNotSupported or
  /// oxelErrInvalidWipePattern.
  virtual oxelError OnVerify(IWGImage* output);
  /// Runs the wipe over `region` of the output (output coordinates) under the processing mode. Pixels that the mask
  /// leaves out, and channels that the mode leaves out, come from the second image if `sourceIsSecond`, else from the
  /// first. `channel` is not read: the mask view already addresses it. Gives oxelSuccess, or oxelFailure for a format
  /// without a kernel, recording nothing. Throws std::bad_alloc where memory runs out, having written nothing.
  virtual int OnDoEffect(const koJXBbox2l& region, unsigned int mode, koJXImageChannel channel, int sourceIsSecond);
  /// Copies the views (null for an absent image or mask) and works out the thresholds from the parameters. Gives
  /// oxelSuccess.
  virtual int OnPrepareData(koJXImageHelper* first, koJXImageHelper* second, koJXImageHelper* output,
                            koJXImageHelper* mask);

  /// Whether the raster values (u, v) lie on u's side of the corner between the two rasters' bands: u is measured in
  /// the alternate raster's thresholds and v in the main's when `swap`, the other way round otherwise.
  bool SwapTable(bool swap, int u, int v) const {
    const int i = swap ? 1 : 0;  // u's thresholds; v's are the others.
    const int j = 1 - i;
    return u <= m_bandEnd[i] && v >= m_bandStart[j] &&
           (int64_t{u} - m_bandCenter[i]) * m_diagonalStep[j] < (int64_t{v} - m_bandCenter[j]) * m_diagonalStep[i];
  }

  /// A copy of `source`, or an empty view without one.
  static void CopyHelper(const koJXImageHelper* source, koJXImageHelper& target) {
    target = source ? *source : koJXImageHelper();
  }

  /// The pixel buffers, as samples of the output's type: the border colour, the blend colour, the border colour of
  /// the last blended border pixel, transparent black in the output's format, and the border colour's alpha twice.
  // clang-format off
  template <class T> T* GetColorPixel() { return reinterpret_cast<T*>(m_colorPixel); }
  template <class T> T* GetBlendColorPixel() { return reinterpret_cast<T*>(m_blendColorPixel); }
  template <class T> T* GetBlendedPixel() { return reinterpret_cast<T*>(m_blendedPixel); }
  template <class T> T* GetBlackPixel() { return reinterpret_cast<T*>(m_blackPixel); }
  template <class T> T* GetAlphaPixel() { return reinterpret_cast<T*>(m_alphaPixel); }
  // clang-format on

 protected:
  /// The checks of OnVerify, which the effects also make before a run.
  int CheckPattern(IWGImage* output) const;
  /// The concurrency and processor group that the next runs' rows may use, as the effect classes hand on their own.
  /// The defaults let the thread manager decide.
  void SetRowThreads(unsigned concurrency, int processor_group) {
    row_threads_.concurrency = concurrency;
    row_threads_.processor_group = processor_group;
  }

  double m_border;
  double m_softness;
  double m_time;
  int32_t m_proportional;
  int32_t m_doBorderBlend;
  int32_t m_hasBorder;  ///< The border is above 0.
  int32_t m_softnessGreaterThanBorder;
  int32_t m_softnessExceedsBorder;  ///< Set by OnPrepareData: the softness is wider than the border.
  // The thresholds, on the raster scale in which 65536 is the whole range: [0] for the main raster, [1] for the
  // alternate one.
  int32_t m_softWidth[2];     ///< Half the softness width, where it exceeds the border.
  int32_t m_bandStart[2];     ///< Values below show the first image.
  int32_t m_borderStart[2];   ///< The end of the ramp into the border.
  int32_t m_bandCenter[2];    ///< The edge.
  int32_t m_borderEnd[2];     ///< The start of the ramp out of the border.
  int32_t m_bandEnd[2];       ///< Values from here on show the second image.
  int32_t m_bandWidth[2];     ///< m_bandEnd - m_bandStart.
  int32_t m_rampIn[2];        ///< m_borderStart - m_bandStart.
  int32_t m_rampOut[2];       ///< m_bandEnd - m_borderEnd.
  int32_t m_diagonalStep[2];  ///< A sixteenth of the band width, rounded, when the alternate raster is used.
  koJXColor m_color;
  koJXColor m_blendColor;
  alignas(16) unsigned char m_colorPixel[16];
  alignas(16) unsigned char m_blendColorPixel[16];
  alignas(16) unsigned char m_blendedPixel[16];
  alignas(16) unsigned char m_blackPixel[16];
  alignas(8) unsigned char m_alphaPixel[8];
  Raster16* m_raster;
  Raster16* m_altRaster;
  double m_borderScale;
  double m_altBorderScale;
  bool m_hasLeftColumn;   ///< Set for a run: the region does not start at column 0.
  bool m_hasRightColumn;  ///< Set for a run: the region ends before the output's last column.
  koJXImageHelper m_first;
  koJXImageHelper m_second;
  koJXImageHelper m_output;
  koJXImageHelper m_mask;

 private:
  JX_LOCAL void SetThresholds(int index, int64_t half_width, int64_t solid_half_width, double time);

  kojx::RunSettings row_threads_;  ///< Only the concurrency and the processor group are set.
};
