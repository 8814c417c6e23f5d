// The chroma keyer: eight keys by the colour of a key source, behind one set of switches and adapters.
#pragma once

#include "jx/base/api.h"
#include "jx/color/color.h"
#include "jx/key/key_base.h"
#include "jx/processor/processor.h"

/// The chroma keyer algorithm, on koJXKeyBase. The host writes the public members between construction and Execute;
/// there are no setters. `KeyType` picks the key.
///
/// A key alpha of unity leaves a pixel opaque (not keyed) and 0 makes it transparent. Every key then goes through
/// `AlphaTable` (when set), m_InvertKey and m_MinWithFillAlpha or m_MaxWithFillAlpha (with the foreground's alpha), and
/// is written as the alpha of the foreground, as the foreground over the background, or (m_ShowMatte) as a grey matte.
/// Outside the crop box the key is 0. RGBA outputs are then mixed with the dominant input by the mask, and keep the
/// dominant's samples in the channels that the processing mode disables (the default mode 7 disables alpha).
///
/// The keys work in the chroma plane of Rec. 601 or Rec. 709 (m_ColorModel 64 or 512), on YCbCr outputs from the
/// stored samples; on RGB outputs types 2, 3 and 4 key the RGB values, and the others convert each pixel first.
///
/// It is no processor: koJXDyadicChromaKeyer and koJX3InputsChromaKeyer run it. Its rows run in parallel unless an
/// interrupt is set, the concurrency is 1 or an input shares the output's memory, and then on the calling thread, row
/// after row, stopping after the row on which the interrupt asks.
class JX_API koJXChromaKeyerBase : public koJXKeyBase {
 public:
  static constexpr const char* m_ClassName = "koJXChromaKeyerBase";

  koJXChromaKeyerBase();
  ~koJXChromaKeyerBase() override = default;

  /// koJXKeyBase::KeyerVerify, then: m_ColorModel 4 is refused; DominantOffset within [-1, 1]; Gain at least 0;
  /// DominantSoftness, Softness, Tolerance, InnerRadius, OuterRadius, ClipLow, ClipHigh and WedgeSoftness within [0,
  /// 1]; KeyType 0 is refused; type 2 needs the three screen values within [0, 1], type 3 the eight saturation and
  /// lightness limits within [0, 1] and a hue table, with both or neither of the saturation and lightness tables; type
  /// 7 needs its six parameters within [0, 1] and a LumaTable when UseLumaTable is set. Gives oxelSuccess or
  /// oxelFailure, and records no error.
  int KeyerVerify(IWGImage* output) override;
  /// koJXKeyBase::KeyerPrepareData, then the unity of the output's samples and what the current KeyType needs.
  int KeyerPrepareData(const koJXImageHelper& output, const koJXBbox2l& region, const koJXBbox2l& roi,
                       const koJXVector2l& output_offset) override;
  const char* GetActualClassName() const override { return m_ClassName; }
  /// Gives oxelSuccess.
  int Clean() { return oxelSuccess; }

  /// Keys `region` of `output` (all views in output coordinates): the key comes from `key_source`, the pixels from
  /// `foreground`, laid over `background` if it is not null. `dominant` is one of the three: what the mask leaves and
  /// the disabled channels of RGBA outputs. With `clamp_key`, S2.14 and float keys are limited to [0, unity] before
  /// they mix with a background.
  ///
  /// Gives oxelSuccess, or oxelFailure, writing nothing, with oxelErrFormatNotSupported recorded on `processor` for a
  /// format that KeyerVerify never takes, and oxelErrInvalidLUT for a type-3 run without a hue table or with only one
  /// of the saturation and lightness tables, or a type-7 run with UseLumaTable but no LumaTable. With Bypass, the
  /// result of the copy.
  int DoEffect(koJXProcessor* processor, const koJXImageHelper& key_source, const koJXImageHelper& foreground,
               const koJXImageHelper* background, const koJXImageHelper& dominant, koJXImageHelper& output,
               const koJXImageHelper& mask, const koJXBbox2l& region, unsigned mode, int clamp_key);

  // ---- The rounded sector (type 8), in the chroma plane: Cb and Cr centred on 0, the full swing [-0.5, 0.5].

  /// The type-8 key of the chroma (x, y): 0 inside the inner region, 1 outside the outer one, and between them the
  /// point's distance from the inner boundary over the sum of its distances from both. With `clip` the range is
  /// ClipLow to ClipHigh instead. Reads what KeyerPrepareData prepared for type 8.
  float CalculateQOKey(float x, float y, int clip) const;
  /// Where d along a ray at `angle` from the axis lies against two distances along the axis: 0 before `lower`, 1 up to
  /// `upper`, 2 beyond.
  static int TestLocation(float d, float angle, float lower, float upper);
  /// Where a ray at an angle from the axis (t its sine squared, c its cosine) meets a circle centred on the axis at
  /// `distance` that touches a sector edge (s the sine squared of the sector's half-angle): the near or the far side.
  /// Where the ray misses the circle, the foot of the centre.
  static float CalculateDistanceToCircleAlongRay(float s, float t, float c, float distance, int near_side);
  /// |radius - |P - C||, the distance of P from the circle of centre C.
  static float DistanceToSemicircle(float px, float py, float cx, float cy, float radius);
  /// The same for the half of the circle that the chord AB cuts off on Q's side (`same_side`) or the other. Elsewhere
  /// sqrt((py - ay) * (px - ax)), or 0 when that product is below 1e-6.
  static float DistanceToSemicircle(float px, float py, float cx, float cy, float ax, float ay, float bx, float by,
                                    float qx, float qy, float radius, int same_side);

  // ---- Single keys, for the 8-bit (uint8_t), S2.14 (int16_t) and float sample types. Each reads what
  // KeyerPrepareData prepared for its type.

  /// The HSL key of an RGBA pixel (`is_rgb`) or a 4:2:2 pair whose Cb lies at `chroma_offset`, in the output's units,
  /// with the prepared windows and clip range: with only `hue`, its entry inside both windows and unity outside; with
  /// the other tables, their union. Unless `is_rgb` or `same_alpha`, the pair's second pixel gets its own key from its
  /// luma and the mean of this pair's and the next pair's chroma, which follows the pair.
  template <class T>
  void CalculateHSLAlpha(const T* pixel, const T* hue, const T* saturation, const T* lightness, int is_rgb,
                         int same_alpha, int chroma_offset, T& alpha0, T& alpha1) const;
  /// The union of three partial keys: 1 - (1 - h)(1 - s)(1 - l) in units of unity, through the prepared clip range.
  template <class T>
  T CombineHSLAlphas(T hue, T saturation, T lightness) const;
  /// The type-6 key of a pixel: an RGBA pixel (`is_rgb`; with `video_levels` stored blue, green, red at 16 to 235) or a
  /// 4:2:2 pair whose Cb lies at `chroma_offset` with the given chroma and luma ranges (224 and 219 in 8 bits).
  template <class T>
  T CalculateMCWarpAlpha(const T* pixel, float chroma_range, float luma_range, int is_rgb, int video_levels,
                         int chroma_offset) const;
  /// The type-8 key of a 4:2:2 pair whose Cb lies at `chroma_offset`, or of an RGBA pixel (`is_rgb`), through
  /// CalculateQOKey with `apply_range` as its clip. Both pixels of the pair get it.
  template <class T>
  void CalculateQOAlphas(const T* pair, int chroma_offset, int is_rgb, int same_alpha, int apply_range, T& alpha0,
                         T& alpha1) const;

  // ---- The parameters, in their order. Ranges are those that KeyerVerify demands.

  koJXColor KeyColor{0, 0, 0, 0};  ///< Types 1, 2, 4, 5, 7, 8. Red, green and blue in [0, 1].
  double KeyAngle = 0;             ///< Type 1, degrees: the wedge opens 1 + KeyAngle degrees.
  double Lift = 0;                 ///< Type 1: how far out along the hue the apex lies.
  double Gain = 0;            ///< At least 0. Type 1: the slope; type 5: the keyed radius, in chroma (see KeyType).
  double Softness = 0;        ///< [0, 1]. Type 5: the width of the ring beyond Gain, in the same unit.
  double WedgeSoftness = 0;   ///< [0, 1]. Type 6.
  double KeyHue = 0;          ///< Type 6, in 1/255 turns; 0 lies at 110 degrees of the (Cb, Cr) plane.
  double HueWidth = 0;        ///< Types 6, 7, 8: degrees, used up to 180.
  double Tolerance = 0;       ///< [0, 1]. Type 6: the wedge's margin; type 8: the outer sector's share.
  double SaturationLow1 = 0;  ///< [0, 1] for type 3. The window runs from the lower low to the higher high.
  double SaturationHigh1 = 0;
  double SaturationLow2 = 0;   ///< Also type 8: the outer sector's near end.
  double SaturationHigh2 = 0;  ///< Also type 8: the outer sector's far end.
  double LightnessLow1 = 0;    ///< [0, 1] for type 3, combined as the saturation limits.
  double LightnessHigh1 = 0;
  double LightnessLow2 = 0;
  double LightnessHigh2 = 0;
  double ScreenGain = 0;     ///< [0, 1] for type 2: the gain of the colour difference.
  double ScreenWeight1 = 0;  ///< [0, 1] for type 2: the weights of the other two channels.
  double ScreenWeight2 = 0;
  double ClipLow = 0;       ///< [0, 1]. Types 1 and 8: the key range mapped onto the full alpha range.
  double ClipHigh = 1;      ///< [0, 1]. Within 1e-9 of ClipLow, the range is 0 to 1.
  double RangeClipLow = 0;  ///< Types 2 and 3: the same. A range not increasing by 1e-9 is 0 to 1.
  double RangeClipHigh = 1;
  double DominantSoftness = 0;   ///< [0, 1]. Type 4: the width of the transition.
  double DominantOffset = 0;     ///< [-1, 1]. Type 4: taken from the larger of the two other channels.
  double PivotPosition = 0;      ///< [0, 1] for type 7: where on the key chroma the wedge has its apex.
  double InnerEdgePosition = 0;  ///< [0, 1] for type 7: where between apex and key the inner edge passes.
  double KeyDepth = 0;           ///< [0, 1] for type 7: the matte at the key colour is -5 times it.
  double GainReduction = 0;      ///< [0, 1] for type 7: the matte's gain is 1.5 less it.
  double Level = 0;              ///< [0, 1] for type 7: each plane is raised by 4 times it less 2.
  double DarkChromaBoost = 0;    ///< [0, 1] for type 7: how far dark pixels' chroma is pushed out.
  double InnerRadius = 0;        ///< [0, 1]. Type 8: between min(r, 0.05) and the key colour's chroma radius r.
  double OuterRadius = 0;        ///< [0, 1]. Type 8: between r and 0.5.
  int ScreenCombine = 0;         ///< Type 7: unites the planes as x + y - xy rather than by the larger.
  int UseLumaTable = 0;          ///< Type 7: adds LumaTable to mattes below 1.
  /// Types 1 and 8: draws the chroma plane with the key over the processed region instead of keying, Cb growing with
  /// x and Cr with y, the axes in blue and the key colour's own chroma in red.
  int ShowKeyPlot = 0;
  /// Keys nothing: koJXCopyOverImg copies the foreground onto the dominant input through the mask, on YCbCr outputs
  /// too, and the adapters' Verify then takes a mask there. Without it the keys of YCbCr read no mask image: Verify
  /// refuses one with oxelWarnMaskNotSupported, and Execute keys the mask rectangle as if it had none.
  int Bypass = 0;
  int WedgeEmpty = 0;  ///< Set by KeyerPrepareData when the type-6 wedge has no width.
  /// The key, and what decides its alpha:
  /// - 1, chroma angle: a wedge about the key colour's hue in the chroma plane, of half-angle (1 + KeyAngle) / 2
  ///   degrees, its apex Lift out along the hue, its slope Gain.
  /// - 2, screen difference, on RGB values: a green screen when the key colour's green exceeds its blue, else a blue
  ///   one.
  /// - 3, HSL: the host's hue table, inside the saturation and lightness windows; or the union of the hue, saturation
  ///   and lightness tables.
  /// - 4, dominant channel: the key channel (blue when the key colour's blue exceeds red and green, else green) against
  ///   the larger of the others.
  /// - 5, chroma distance: the distance from the key colour's chroma, keyed within Gain, opaque beyond Gain + Softness,
  ///   rising linearly between. Cb and Cr each run from -0.5 to 0.5 over their full swing (a neutral grey at 0, 0), so
  ///   Gain 0.1 keys the colours within a tenth of the swing, and no two colours lie more than about 0.71 apart.
  /// - 6, hue wedge: two lines at KeyHue plus and minus HueWidth, with a margin (Tolerance) and WedgeSoftness.
  /// - 7, spectra wedge: three planes over the chroma plane about the key colour (PivotPosition to DarkChromaBoost).
  /// - 8, rounded sector: a sector about the key colour's hue whose ends are arcs, with a soft band out to a wider
  ///   sector.
  /// A grey key colour keys nothing under types 1, 7 and 8. Type 0, the default, fails KeyerVerify; it, types beyond 8
  /// and negative types key every pixel with alpha 0.
  int KeyType = 0;
  const float* LumaTable = nullptr;  ///< Type 7: 256 floats, by luma.
  /// Type 3, by hue. The tables of type 3 and AlphaTable have the output's sample type: 256 entries for 8 bits, 16385
  /// for S2.14 (indexed 0 to 16384) and 16385 floats (sampled at 16384 times the value, with linear interpolation).
  /// The host owns them.
  const void* HueTable = nullptr;
  const void* SaturationTable = nullptr;  ///< Type 3, by saturation.
  const void* LightnessTable = nullptr;   ///< Type 3, by lightness.
  const void* AlphaTable = nullptr;       ///< Every type: replaces each key by its entry. Sized as HueTable.

  // ---- What KeyerPrepareData derives, for one key type at a time.

  /// Type 1, for the key plot.
  struct AngleSetUp {
    float key_y, key_cb, key_cr;
    float rotation, radius, gain, lift, cosine, sine, cotangent, clip_low, clip_high;
  };
  /// Types 2 and 4: how stored YCbCr samples become RGB in [0, 1].
  struct YccToRgb {
    float normalize[6];  ///< Luma add, offset, scale; chroma add, offset, scale: (x - offset) * scale + add.
    float matrix[16];    ///< Row by input Y, Cb, Cr, 1; column by output R, G, B, A.
  };
  struct ScreenSetUp {
    float green_coefficients[4];  ///< Red, green, blue weights and the limit of green.
    float blue_coefficients[4];   ///< The same with the limit of blue.
    float key_level, clip_scale, clip_low, clip_high;
    YccToRgb ycc;
    int green_screen;
  };
  struct HslSetUp {
    float saturation_low, saturation_high, lightness_low, lightness_high;
    unsigned char bounds8[4];  ///< The same four, times 255.
    short bounds16[4];         ///< Times 16384.
    double clip_scale, clip_low, clip_high;
    int clip_active;
  };
  struct DominantSetUp {
    int channel, other1, other2;
    float offset, softness;
    YccToRgb ycc;
  };
  struct DistanceSetUp {
    float outer, inner, outer_sq, inner_sq, scale, key_cb, key_cr;
  };
  struct WedgeSetUp {
    float edge1[4], edge2[4];  ///< Normal x, normal y, 0, offset.
    float axis_cos, axis_sin, soft_offset, outer_offset, margin;
  };
  struct SectorSetUp {
    float key_y, key_cb, key_cr;
    float axis_angle, clip_low, clip_high;
    float outer_start, outer_end, inner_start, inner_end;
    float inner_near, inner_far, outer_near, outer_far;
    float inner_near_cos, inner_far_cos, outer_near_cos, outer_far_cos;
    float inner_near_sin, inner_far_sin, outer_near_sin, outer_far_sin;
    float inner_sin_sq, outer_sin_sq;
    float inner_near_centre[2], inner_far_centre[2], outer_near_centre[2], outer_far_centre[2];
    int no_wrap;
  };

 protected:
  /// oxelErrNone when DoEffect can run on `format` with these tables; else its code.
  int CheckRun(const _hmwUID& format) const;

 private:
  void PrepareSector();

  AngleSetUp angle_{};
  ScreenSetUp screen_{};
  HslSetUp hsl_{};
  DominantSetUp dominant_{};
  DistanceSetUp distance_{};
  WedgeSetUp wedge_{};
  SectorSetUp sector_{};
};
