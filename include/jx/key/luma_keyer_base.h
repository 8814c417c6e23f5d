// The luma key: the luma of a key source, through a gain, a curve and a matte map, lays a fill over a background.
#pragma once

#include "jx/base/api.h"
#include "jx/key/key_base.h"
#include "jx/processor/processor.h"

/// The luma keyer algorithm, on koJXKeyBase. The key source's luma gets the gain and offset, then the curve
/// `m_LumaCurve` gives the key, and the optional matte map remaps it; the switches of koJXKeyBase finish it, and it
/// lays the fill over the background. It is no processor: koJXDyadicLumaKeyer runs it.
///
/// The curve: at and below x0 the key is levelBelow, at and above x3 levelAbove, strictly between x1 and x2
/// levelInside, and linear on the two edges. Luma counts 0 for black and 1 for white, the levels 1 for unity.
///
/// The matte map `m_pMatteMapLUT`, which the host owns, has 256 bytes for 8-bit outputs, and 16385 entries for keys 0
/// to 16384 in S2.14 (int16_t) and in float (float, interpolated). A key outside [0, unity] takes the nearest entry.
class JX_API koJXLumaKeyerBase : public koJXKeyBase {
 public:
  static constexpr const char* m_ClassName = "koJXLumaKeyerBase";
  /// 255 / 219: the largest tolerance and softness, in units of the nominal luma range.
  static constexpr double kLargestBandWidth = 1.1643835616438356;

  /// The curve of one run, in the numbers of the path that runs.
  struct LumaKeyerParams {
    float gain = 1;
    float offset = 0;
    float x0 = 0, x1 = 0, x2 = 0, x3 = 0;
    float levelBelow = 0;
    float levelInside = 0;
    float levelAbove = 0;
    float riseSlope = 0, riseIntercept = 0;
    float fallSlope = 0, fallIntercept = 0;
    /// The key of each Y byte, on the 8-bit 4:2:2 path; null elsewhere, and where it could not be allocated.
    unsigned char* luma2AlphaLUT = nullptr;
  };

  koJXLumaKeyerBase();
  ~koJXLumaKeyerBase() override = default;

  /// Stores the seven values of the curve, unchecked: x0, x1, x2, x3, then the levels below x0, above x3 and inside.
  void SetLumaCurve(double x0, double x1, double x2, double x3, double below, double above, double inside);
  /// Keys luma up to `low` out and keeps it from `high` on, with a ramp between. Equal thresholds keep every luma.
  void SetLumaCurve(double low, double high);
  /// Keys luma within `tolerance` of `center` out, with ramps of `softness` on either side.
  void SetLumaCurve(double center, double tolerance, double softness);

  /// koJXKeyBase::KeyerVerify, then the ranges of the members below. Records no error.
  int KeyerVerify(IWGImage* output) override;
  const char* GetActualClassName() const override { return m_ClassName; }
  /// Gives oxelSuccess.
  int Clean() { return oxelSuccess; }

  /// Keys `region` of `output`, in output coordinates, at which all views address their images.
  ///
  /// The RGBA paths mix the result with `dominant` by the mask and take from it the channels that `mode` disables; the
  /// dominant pixels are those of whichever of the key source, fill and background is the same image, or else the key
  /// source's. The 4:2:2 paths use only the alpha bit of `mode`. With `clamp_key`, the S2.14 and float paths limit the
  /// key to [0, unity] before they mix with a background. `background` may be null.
  ///
  /// Rows run in parallel, or on the calling thread in the order of a run at concurrency 1 where an input or the mask
  /// lies over the output's memory other than exactly on its pixels, and stop once the processor's interrupt asks; the
  /// rows not reached keep their pixels. Gives oxelSuccess, or oxelFailure with oxelErrFormatNotSupported recorded on
  /// `processor` for a format that KeyerVerify never takes, writing nothing.
  int DoEffect(koJXProcessor* processor, const koJXImageHelper& key_source, const koJXImageHelper& fill,
               const koJXImageHelper* background, const koJXImageHelper& dominant, koJXImageHelper& output,
               const koJXImageHelper& mask, const koJXBbox2l& region, unsigned mode, unsigned concurrency,
               int clamp_key);

  /// The HLS lightness of red, green and blue: (smallest + largest) / 2.
  static float ExtractLumaHLSModelFromRGBA(const float* rgb);
  /// Frees the 8-bit table of `params`, if any.
  void DestroyLuma2AlphaLUT(LumaKeyerParams& params) const;

  double m_HighClip = 0;      ///< [0, 1], at least m_LowClip. The upper threshold of SetLumaCurve(low, high).
  double m_LowClip = 0;       ///< [0, 1].
  double m_KeyLuma = 0;       ///< [0, 1]. The centre of SetLumaCurve(center, tolerance, softness).
  double m_KeyTolerance = 0;  ///< [0, kLargestBandWidth].
  double m_KeySoftness = 0;   ///< [0, kLargestBandWidth].
  double m_Gain = 1;          ///< [0, 2]. Multiplies the luma before the curve.
  double m_Offset = 0;        ///< [-1, 1]. Added after the gain, in units of the nominal luma range.
  const void* m_pMatteMapLUT = nullptr;  ///< Optional; see the class.
  double m_LumaCurve[7] = {0, 0, 0, 0, 1, 1, 1};
};

/// The matte map of float keys: the entries at the floor and ceiling of 16384 * key, interpolated in double. The index
/// is limited to [0, 16384]. A null table gives the key itself.
template <class T>
T ConvertAlphaUsingMatteMapLUT(const T* table, T key);
template <>
JX_API float ConvertAlphaUsingMatteMapLUT<float>(const float* table, float key);
