// What every keyer shares: the colour model of the key, the switches that turn a key into a picture, the alpha unity of
// the output, and the crop box outside which nothing is keyed.
#pragma once

#include "jx/base/api.h"
#include "jx/base/error_codes.h"
#include "jx/base/geometry.h"
#include "jx/base/globals.h"
#include "jx/format/format_enums.h"
#include "jx/image/image_interfaces.h"
#include "jx/image/image_view.h"

namespace kojx::key {

/// A crop box by its inclusive edges, in output coordinates. An empty box contains no pixel.
struct KeyWindow {
  int left = 0;
  int top = 0;     ///< The smallest y.
  int right = -1;  ///< The last column inside.
  int bottom = -1;

  constexpr KeyWindow() = default;
  constexpr explicit KeyWindow(const koJXBbox2l& box)
      : left(box.offset.x),
        top(box.offset.y),
        right(box.IsEmpty() ? box.offset.x - 1 : int(box.EndX() - 1)),
        bottom(box.IsEmpty() ? box.offset.y - 1 : int(box.EndY() - 1)) {}

  constexpr bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
  constexpr bool ContainsRow(int y) const { return y >= top && y <= bottom; }
  constexpr bool ContainsColumn(int x) const { return x >= left && x <= right; }
};

}  // namespace kojx::key

/// The part that every keyer algorithm shares. It is no processor: an effect class derives from it beside a processor
/// base, and forwards its Verify, PrepareData and CleanData here (see kojx::KeyerEffect).
///
/// The switches act on a pixel's key k, 0 to unity, in this order: `m_InvertKey` makes it unity - k;
/// `m_MinWithFillAlpha`, else `m_MaxWithFillAlpha`, limits it by the fill's alpha; `m_ShowMatte` shows it as an opaque
/// grey; otherwise the fill is mixed over the background by k, with `m_StraightMix` choosing the rule, and the alpha
/// becomes k + background alpha * (1 - k). Without a background the output is the fill with k as its alpha. An RGBA
/// output keeps the dominant input's samples in the channels that the processing mode disables, so that in the
/// default mode, which disables alpha, a keyer without a background succeeds on RGBA and shows no key.
///
/// The members are public data, which the host writes directly.
class JX_API koJXKeyBase {
 public:
  static constexpr const char* m_ClassName = "koJXKeyBase";
  /// A crop box of this width and height is unset: it is the whole processed region.
  static constexpr int kUnsetCropSize = 2147483647;

  koJXKeyBase() = default;
  virtual ~koJXKeyBase() = default;

  /// Resets the switches to their defaults and the crop box to unset. Leaves the colour model and the alpha unity.
  void Init();
  void Trash() {}

  /// Copies the box, unchecked. The size kUnsetCropSize by kUnsetCropSize unsets it. The default is unset, so the
  /// whole processed region is keyed; the keyers on koJXKeyerBase start with an empty box instead.
  void SetCropBox(const koJXBbox2l& box) { m_CropBox = box; }

  /// Whether the keyer can write `output`'s format under `m_ColorModel`: 64 takes RGBA and Rec. 601 YCbCr, 512 RGBA and
  /// Rec. 709 YCbCr, and 4 both. The formats are RGBA_RAW_32, BGRA_RAW_32_VIDEO, RGBA_S2_14, RGBA_FLOAT and the 4:2:2
  /// CbYCrY and CbYCrYA formats in 8 bits, S2.14 and float. Gives oxelSuccess or oxelFailure, and records no error.
  virtual int KeyerVerify(IWGImage* output);
  /// Computes m_AdjustedCropBox from the processed region, the ROI and the output offset. The output view is not read.
  /// Gives oxelSuccess.
  virtual int KeyerPrepareData(const koJXImageHelper& output, const koJXBbox2l& region, const koJXBbox2l& roi,
                               const koJXVector2l& output_offset);
  virtual const char* GetActualClassName() const { return m_ClassName; }
  /// What a run leaves to clean: here, nothing. Gives oxelSuccess.
  int Clean() { return oxelSuccess; }

  /// The crop box, moved into output coordinates and clipped to `region`. Empty when either is.
  void AdjustCrop(const koJXBbox2l& region, const koJXBbox2l& roi, const koJXVector2l& output_offset);

  /// Sets m_AlphaUpperLimit for the view's format: 1 for float, 16384 for S2.14, else 255.
  void SetAlphaUpperLimit(const koJXImageHelper& output);

  /// The key of a chroma sample (x, y), in single precision: t = (along - slope * |across| - lift) * gain, where along
  /// and across are the sample's parts along and across the key direction (key_x, key_y), taken as a product of complex
  /// numbers; the result is 1 - t, with t limited to [0, 1]. So samples along the key direction key out.
  static float CalculateKeyByLiftAndGain(float key_x, float key_y, float x, float y, float slope, float lift,
                                         float gain) {
    const float along = key_x * x - key_y * y;
    const float across = key_y * x + key_x * y;
    const float t = (along - slope * (across < 0 ? -across : across) - lift) * gain;
    return 1 - (t <= 0 ? 0.0f : t < 1 ? t : 1.0f);
  }

  /// The crop box as kojx::key::KeyWindow, valid from PrepareData to the end of the run.
  kojx::key::KeyWindow KeyWindow() const { return kojx::key::KeyWindow(m_AdjustedCropBox); }

  /// oxelColorModelYCC (Rec. 601), oxelColorModelYCC709 or oxelColorModelHLS; others fail KeyerVerify.
  oxelColorModel m_ColorModel = oxelColorModelYCC;
  int m_ShowMatte = 0;         ///< The output shows the key as an opaque grey.
  int m_MinWithFillAlpha = 0;  ///< The key is at most the fill's alpha.
  int m_InvertKey = 0;         ///< The key is unity less the key.
  /// With a background: mixes the stored colours. 0 first multiplies the background's colour by its alpha.
  int m_StraightMix = 1;
  int m_MaxWithFillAlpha = 0;     ///< Unless m_MinWithFillAlpha: the key is at least the fill's alpha.
  float m_AlphaUpperLimit = 255;  ///< The output's alpha unity; see SetAlphaUpperLimit.
  /// In the coordinates of the ROI. Unset by default.
  koJXBbox2l m_CropBox = {0, 0, kUnsetCropSize, kUnsetCropSize};
  koJXBbox2l m_AdjustedCropBox = {};  ///< In output coordinates; written by KeyerPrepareData.

 protected:
  /// Whether `format` is one that KeyerVerify takes under some colour model.
  static bool IsKeyFormat(const _hmwUID& format);

  /// Whether the rows may take their vector kernels. An effect sets it from its processor's SSE2 switch as each run
  /// begins, so that a host that turns the switch off gets the plain kernels.
  bool use_sse2_ = kojx::UseSse2();
};
