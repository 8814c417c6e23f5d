/*
 * Prepares and runs the chroma keys, one algorithm for each KeyType. KeyerVerify tests the
 * parameters, KeyerPrepareData turns them into the set-up struct of the chosen type, and DoEffect
 * reads that struct while it walks the rows, so preparation must come before the run and be
 * repeated when a parameter, the key colour or the output format changes. DoEffect first handles
 * bypass as a plain copy, then chooses the sample type and RGB or YCbCr rows at compile time, and
 * finally picks the key functor or the plot.
 */
#include "jx/key/chroma_keyer_base.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "jx/base/globals.h"
#include "jx/base/rounding.h"
#include "jx/base/uid_list.h"
#include "jx/composite/copy_over.h"
#include "jx/format/format_predicates.h"
#include "jx/processor/image_processor.h"
#include "jx/processor/row_runner.h"
#include "jx/processor/run_plan.h"
#include "key/chroma/angle_key.h"
#include "key/chroma/distance_wedge_keys.h"
#include "key/chroma/hsl_keys.h"
#include "key/chroma/key_plots.h"
#include "key/chroma/key_rows.h"
#include "key/chroma/screen_keys.h"
#include "key/chroma/spectra_wedge_key.h"
#include "key/key_formats.h"
#include "processor/stage_settings.h"

using namespace kojx;
using namespace kojx::key;
using namespace kojx::key::chroma;

namespace {

constexpr double kPi = 3.141592653589793;

// Both ends count as inside. A NaN fails both comparisons, so KeyerVerify refuses it.
bool Within(double value, double low, double high) { return value >= low && value <= high; }

/// A clip range that does not increase by more than 1e-9 is 0 to 1.
std::pair<double, double> RangeOf(double low, double high) {
  // So 0.8 to 0.2, or 0.5 to 0.5, becomes 0 to 1. Callers divide by high - low, which this keeps
  // above zero.
  if (low < high - 1e-9) return {low, high};
  return {0, 1};
}

/// How stored YCbCr of the output becomes RGB in [0, 1].
koJXChromaKeyerBase::YccToRgb YccToRgbOf(const _hmwUID& format, bool rec709) {
  koJXChromaKeyerBase::YccToRgb c{};
  if (!oxelIsFormatRGB(format)) {
    // S2.14 is tested before float, the same precedence that `real` has in DoEffect.
    if (oxelIsFormatS2_14(format)) {
      const float n[6] = {0, 0, 1.0f / 16384, -0.5f, -8192, 1.0f / 16384};
      std::copy_n(n, 6, c.normalize);
    } else if (oxelIsFormatFloat(format)) {
      const float n[6] = {0, 0, 1, 0, 0, 1};
      std::copy_n(n, 6, c.normalize);
    } else {
      // Eight-bit video luma spans 219 codes from 16 and chroma 224 codes from 16. Luma 235 gives
      // 219 / 219 = 1, and chroma 128 gives 112 / 224 = 0.5, which the -0.5 brings to 0.
      const float n[6] = {0, 16, 1.0f / 219, -0.5f, 16, 1.0f / 224};
      std::copy_n(n, 6, c.normalize);
    }
  }
  const auto& m = rec709 ? koJXColor::s_dfArrayYCCA709toRGBA : koJXColor::s_dfArrayYCCAtoRGBA;
  for (int i = 0; i < 4; ++i) {
    // The table is flattened row by row: m[2][1] lands at index 9.
    for (int o = 0; o < 4; ++o) c.matrix[4 * i + o] = float(m[i][o]);
  }
  return c;
}

/// The type-8 key of the rows, through CalculateQOAlphas.
template <class T, bool kRgb>
struct SectorKey {
  const koJXChromaKeyerBase& keyer;
  int range;
  void operator()(const T* p, bool, T& alpha0, T& alpha1) const {
    keyer.CalculateQOAlphas<T>(p, 0, kRgb, 1, range, alpha0, alpha1);
  }
};

template <bool kValue>
using Bool = std::bool_constant<kValue>;

}  // namespace

koJXChromaKeyerBase::koJXChromaKeyerBase() = default;

int koJXChromaKeyerBase::KeyerVerify(IWGImage* output) {
  const int verified = koJXKeyBase::KeyerVerify(output);
  if (verified != oxelSuccess) return verified;
  // The code below tells only YCC709 from everything else, so HLS would be worked as the other
  // YCbCr model; it is refused instead.
  if (m_ColorModel == oxelColorModelHLS) return oxelFailure;
  // These ranges are tested whatever the key type, so an OuterRadius of 1.5 refuses even a type
  // that does not use it. Gain has a lower limit only, and DominantOffset alone may be negative.
  const bool common = Within(DominantOffset, -1, 1) && Within(DominantSoftness, 0, 1) && Gain >= 0 &&
                      Within(Softness, 0, 1) && Within(Tolerance, 0, 1) && Within(InnerRadius, 0, 1) &&
                      Within(OuterRadius, 0, 1) && Within(ClipLow, 0, 1) && Within(ClipHigh, 0, 1) &&
                      Within(WedgeSoftness, 0, 1);
  if (!common) return oxelFailure;
  switch (KeyType) {
    case 0:
      return oxelFailure;
    case 2:
      return Within(ScreenGain, 0, 1) && Within(ScreenWeight1, 0, 1) && Within(ScreenWeight2, 0, 1) ? oxelSuccess
                                                                                                    : oxelFailure;
    case 3: {
      const double limits[8] = {SaturationLow1, SaturationHigh1, SaturationLow2, SaturationHigh2,
                                LightnessLow1,  LightnessHigh1,  LightnessLow2,  LightnessHigh2};
      const bool in_range = std::all_of(std::begin(limits), std::end(limits), [](double v) { return Within(v, 0, 1); });
      // The hue table is required; the saturation and lightness tables come together or not at
      // all. CheckRun repeats this rule before a run.
      const bool tables = HueTable && (SaturationTable == nullptr) == (LightnessTable == nullptr);
      return in_range && tables ? oxelSuccess : oxelFailure;
    }
    case 7: {
      const bool in_range = Within(DarkChromaBoost, 0, 1) && Within(KeyDepth, 0, 1) &&
                            Within(InnerEdgePosition, 0, 1) && Within(PivotPosition, 0, 1) && Within(Level, 0, 1) &&
                            Within(GainReduction, 0, 1);
      return in_range && (!UseLumaTable || LumaTable) ? oxelSuccess : oxelFailure;
    }
    // The types without a case of their own, unknown numbers included, need only the common
    // ranges.
    default:
      return oxelSuccess;
  }
}

int koJXChromaKeyerBase::KeyerPrepareData(const koJXImageHelper& output, const koJXBbox2l& region,
                                          const koJXBbox2l& roi, const koJXVector2l& output_offset) {
  const int prepared = koJXKeyBase::KeyerPrepareData(output, region, roi, output_offset);
  if (prepared != oxelSuccess) return prepared;
  // Must come before `unity` is read, since the clip scales below are built from it.
  SetAlphaUpperLimit(output);
  // Only the wedge case sets this, so without the reset an empty wedge from an earlier run would
  // stay in force.
  WedgeEmpty = 0;
  const double unity = m_AlphaUpperLimit;
  const bool rec709 = m_ColorModel == oxelColorModelYCC709;
  const _hmwUID format = output.GetFormat();
  const bool rgb = oxelIsFormatRGB(format);
  double y = 0, cb = 0, cr = 0, a = 0;
  if (rec709) {
    KeyColor.GetColorAsYCCA709(&y, &cb, &cr, &a);
  } else {
    KeyColor.GetColorAsYCCA(&y, &cb, &cr, &a);
  }
  // Chroma arrives centred on 0.5; the angle and radius below need grey at the origin.
  cb -= 0.5;
  cr -= 0.5;

  switch (KeyType) {
    case 1: {
      AngleSetUp& s = angle_;
      s = {};
      s.key_y = float(y), s.key_cb = float(cb), s.key_cr = float(cr);
      const double sq = cb * cb + cr * cr;
      const double r = std::abs(sq) < 1e-7 ? 0 : std::sqrt(sq);
      s.radius = float(r);
      s.cosine = 1;
      // A nearly grey key colour has no usable hue, so the rotation stays the identity: cosine 1,
      // sine 0. Otherwise the negated angle turns the key colour onto the positive cb axis: cb 0,
      // cr 0.3 is turned by -90 degrees to (0.3, 0).
      if (r > 0.01) {
        const double rotation = -std::atan2(cr, cb);
        s.rotation = float(rotation);
        s.cosine = float(std::cos(rotation));
        s.sine = float(std::sin(rotation));
      }
      // This is the tangent of half of KeyAngle + 1 degrees. KeyAngle 89 gives tan 45 = 1 and a
      // cotangent of 1; KeyAngle 0 still gives half a degree, a cotangent of about 115. A tangent
      // within 1e-7 of zero gets a large fixed cotangent in place of a division by zero.
      const double t = std::tan((1 + KeyAngle) * kPi / 360);
      s.cotangent = t >= -1e-7 && t <= 1e-7 ? 10000000.0f : float(1 / t);
      s.gain = r < 0.01 ? 0.0f : float(Gain);
      s.lift = float(Lift);
      // Only equal limits are replaced here. Unlike RangeOf, this keeps a reversed pair such as
      // 0.8 and 0.2 as it is.
      const bool same = std::abs(ClipLow - ClipHigh) <= 1e-9;
      s.clip_low = same ? 0.0f : float(ClipLow);
      s.clip_high = same ? 1.0f : float(ClipHigh);
      break;
    }
    case 2: {
      ScreenSetUp& s = screen_;
      s = {};
      const float green = float(KeyColor.m_dfGreen), blue = float(KeyColor.m_dfBlue);
      // Green must be strictly greater; equal green and blue count as a blue screen.
      s.green_screen = green > blue;
      const float k = float(6.666666666666667 * ScreenGain) * 1.0078431f;
      const float w1 = float(2 * ScreenWeight1 + 0.5) * k;
      const float w2 = 1.0078431f * float(2 * ScreenWeight2);
      // The negative weight sits at the screen's own channel, index 1 for green and 2 for blue,
      // and the fourth entry is the key colour's level there. With ScreenWeight1 0.25 and
      // ScreenWeight2 0, w1 equals k and w2 is 0, so the three weights sum to zero.
      const float g[4] = {w1, -k, w2, green}, b[4] = {w2, w1, -k, blue};
      std::copy_n(g, 4, s.green_coefficients);
      std::copy_n(b, 4, s.blue_coefficients);
      s.key_level = float(unity * (s.green_screen ? green : blue));
      const auto [lo, hi] = RangeOf(RangeClipLow, RangeClipHigh);
      // RGB limits are kept in sample units, YCbCr limits in 0 to 1, and the scale makes up the
      // difference. With unity 255 and a range of 0.2 to 0.7, RGB gets 51 to 178.5 with scale 2,
      // YCbCr 0.2 to 0.7 with scale 510; the width times the scale is 255 both ways.
      if (rgb) {
        s.clip_low = float(lo * unity), s.clip_high = float(hi * unity), s.clip_scale = float(1 / (hi - lo));
      } else {
        s.clip_low = float(lo), s.clip_high = float(hi), s.clip_scale = float(unity / (hi - lo));
      }
      s.ycc = YccToRgbOf(format, rec709);
      break;
    }
    case 3: {
      HslSetUp& s = hsl_;
      s = {};
      // The two ranges are merged into the one span that covers both, gap included: 0.2 to 0.3 and
      // 0.6 to 0.7 become 0.2 to 0.7.
      s.saturation_low = float(std::min(SaturationLow2, SaturationLow1));
      s.saturation_high = float(std::max(SaturationHigh2, SaturationHigh1));
      s.lightness_low = float(std::min(LightnessLow2, LightnessLow1));
      s.lightness_high = float(std::max(LightnessHigh2, LightnessHigh1));
      const double bounds[4] = {std::min(SaturationLow2, SaturationLow1), std::max(SaturationHigh2, SaturationHigh1),
                                std::min(LightnessLow2, LightnessLow1), std::max(LightnessHigh2, LightnessHigh1)};
      for (int i = 0; i < 4; ++i) {
        // The same bounds in the codes of each integer sample type: 0.2 is 51 in bytes, and 0.5 is
        // 8192 in S2.14, where 1 is 16384.
        s.bounds8[i] = RoundSaturate<uint8_t>(bounds[i] * 255);
        s.bounds16[i] = RoundSaturate<int16_t>(bounds[i] * 16384);
      }
      const bool replaced = !(RangeClipLow < RangeClipHigh - 1e-9);
      const auto [lo, hi] = RangeOf(RangeClipLow, RangeClipHigh);
      // Clipping is off both for a range that RangeOf replaced and for one given as exactly 0 to
      // 1.
      s.clip_active = !(replaced || (lo == 0 && hi == 1));
      s.clip_low = lo, s.clip_high = hi, s.clip_scale = unity / (hi - lo);
      break;
    }
    case 4: {
      DominantSetUp& s = dominant_;
      s = {};
      // Blue must exceed both other channels. Anything else is keyed on green, even a pure red key
      // colour, which gets channel 1 with 0 and 2 as the others.
      const bool blue = KeyColor.m_dfBlue > KeyColor.m_dfRed && KeyColor.m_dfBlue > KeyColor.m_dfGreen;
      s.channel = blue ? 2 : 1, s.other1 = 0, s.other2 = blue ? 1 : 2;
      s.offset = float(DominantOffset), s.softness = float(DominantSoftness);
      s.ycc = YccToRgbOf(format, rec709);
      break;
    }
    case 5: {
      DistanceSetUp& s = distance_;
      // Gain is the inner radius and Softness the width of the ramp beyond it: 0.1 and 0.2 give
      // radii 0.1 and 0.3 and a scale of 5. With Softness 0 the radii coincide, so a large fixed
      // scale replaces the division and the ramp becomes nearly a step.
      s.inner = float(Gain), s.outer = float(Gain + Softness);
      s.inner_sq = s.inner * s.inner, s.outer_sq = s.outer * s.outer;
      s.scale = Softness > 0 ? 1 / (s.outer - s.inner) : 1000000.0f;
      const double r = KeyColor.m_dfRed, g = KeyColor.m_dfGreen, b = KeyColor.m_dfBlue;
      // Each row of weights sums to zero, so a grey key colour lands at the origin; no 0.5 is
      // added, and none has to be taken off.
      if (rec709) {
        s.key_cb = float(-0.11457210779190063 * r - 0.38542789220809937 * g + 0.5 * b);
        s.key_cr = float(0.5 * r - 0.454152911901474 * g - 0.0458470918238163 * b);
      } else {
        s.key_cb = float(-0.16873589158058167 * r - 0.33126410841941833 * g + 0.5 * b);
        s.key_cr = float(0.5 * r - 0.4186875820159912 * g - 0.08131241053342819 * b);
      }
      break;
    }
    case 6: {
      WedgeSetUp& s = wedge_;
      s = {};
      // KeyHue counts 255 to a full turn, starting from a fixed angle of about 1.92 radians. For
      // KeyHue 0 to 255 the sum stays below 8.21, so one turn taken off brings it back within -pi
      // to pi.
      double hue = KeyHue * 2 * kPi / 255 + 1.9198621771937625;
      if (hue > kPi) {
        hue -= 2 * kPi;
      } else if (hue < -kPi) {
        hue += 2 * kPi;
      }
      // This is the half-width. The cap at 180 holds it to about 63.5 degrees, under a right
      // angle, so two straight edges can still bound the wedge.
      const double width = kPi * std::min(HueWidth, 180.0) / 510;
      // With no width there are no edges to compute: the flag is set and the struct keeps its
      // zeros.
      if (std::abs(width) <= 1e-9) {
        WedgeEmpty = 1;
        break;
      }
      // The factor grows in four pieces that meet at their joints: 2 up to p = 100, 9 at 200,
      // 63.25 at 250 and 313.25 at 255. Changing one piece means moving its neighbours, or the key
      // jumps as Tolerance passes the joint.
      const float p = float(255 * Tolerance);
      double f = 2;
      if (p <= 100) {
        f = 2;
      } else if (p <= 200) {
        f = (p - 100) * 0.07 + 2;
      } else if (p <= 250) {
        f = 0.0217 * (p - 200) * (p - 200) + 9;
      } else {
        f = 10 * (p - 250) * (p - 250) + 63.25;
      }
      // The width term comes to HueWidth / 180, at most 1. While the factor is 2 the floor of 2
      // therefore decides, and the margin is 2 / 224 for any HueWidth up to 180; at Tolerance 1
      // and HueWidth 180 it is about 313 / 224.
      const double margin = std::max(2.0, double{float(width * 255 / 282.7433388230814)} * f) / 224;
      // The floor keeps the soft band wider than zero even when WedgeSoftness is 0.
      const double soft = std::max(0.1, double{float(255 * WedgeSoftness)} * 1.23) / 224;
      const double ax = 0.5 * std::cos(hue), ay = 0.5 * std::sin(hue);
      const auto edge = [&](double angle, float* e) {
        double nx = std::sin(angle), ny = -std::cos(angle);
        // Both normals must point to the inside, so each is tested against a point on the wedge's
        // axis and turned round if that point lies behind it. For a positive width this turns the
        // edge at hue - width. The constant -margin then moves the edge inward.
        if (nx * ax + ny * ay < 0) nx = -nx, ny = -ny;
        e[0] = float(nx), e[1] = float(ny), e[2] = 0, e[3] = float(-margin);
      };
      edge(hue - width, s.edge1);
      edge(hue + width, s.edge2);
      s.axis_cos = float(std::cos(hue)), s.axis_sin = float(std::sin(hue));
      s.soft_offset = float(-soft), s.outer_offset = float(-(margin + soft)), s.margin = float(margin);
      break;
    }
    case 8:
      PrepareSector();
      break;
    default:
      break;
  }
  return oxelSuccess;
}

// Only returns a code and records nothing, so both CheckImages of the adapters and DoEffect can
// ask it. It repeats the table rules of KeyerVerify for a run that did not go through there.
int koJXChromaKeyerBase::CheckRun(const _hmwUID& format) const {
  if (!Lists(kKeyFormats, format)) return oxelErrFormatNotSupported;
  if (KeyType == 3 && (!HueTable || (SaturationTable == nullptr) != (LightnessTable == nullptr))) {
    return oxelErrInvalidLUT;
  }
  if (KeyType == 7 && UseLumaTable && !LumaTable) return oxelErrInvalidLUT;
  return oxelErrNone;
}

int koJXChromaKeyerBase::DoEffect(koJXProcessor* processor, const koJXImageHelper& key_source,
                                  const koJXImageHelper& foreground, const koJXImageHelper* background,
                                  const koJXImageHelper& dominant, koJXImageHelper& output, const koJXImageHelper& mask,
                                  const koJXBbox2l& region, unsigned mode, int clamp_key) {
  // Bypass comes before CheckRun, so a plain copy is held neither to the key formats nor to the
  // key's tables.
  if (Bypass) {
    // The dominant input over the foreground, through the processor's mask.
    koJXCopyOverImg copy;
    copy.SetInputImgA(dominant.m_pImage);
    copy.SetDominantInput(dominant.m_pImage);
    copy.SetInputImgB(foreground.m_pImage);
    copy.SetOutputImg(output.m_pImage);
    copy.SetOutputOffset(region.offset);
    copy.SetInputOffset({dominant.m_OffsetX - foreground.m_OffsetX, dominant.m_OffsetY - foreground.m_OffsetY});
    // Adding a view's offset takes an output position to that view's image: with a dominant offset
    // of 5, a region at x 10 reads the dominant image from x 15.
    copy.SetROI(region.MovedTo({region.offset.x + dominant.m_OffsetX, region.offset.y + dominant.m_OffsetY}));
    if (processor) {
      copy.SetProcessingMode(processor->GetProcessingMode());
      kojx::processor::HandOnThreads(*processor, copy);
      // A processor of another kind gives null here, and the copy then runs without a mask or a
      // default colour from it.
      if (const auto* host = dynamic_cast<const koJXImgProc*>(processor)) {
        copy.SetDefaultColor(host->GetDefaultColor());
        // The mask box is placed relative to the key source, but the copy's first input is the
        // dominant image. With offsets 2 for the key source and 5 for the dominant, a box at x 10
        // moves to 13.
        koJXBbox2l box = host->GetMaskBox();
        box.offset.x += dominant.m_OffsetX - key_source.m_OffsetX;
        box.offset.y += dominant.m_OffsetY - key_source.m_OffsetY;
        copy.SetMask(box, host->GetMaskImage(), host->GetMaskChannel());
      }
    }
    return copy.Execute();
  }

  const _hmwUID format = output.GetFormat();
  // `processor` may be null; the caller then gets oxelFailure without a recorded code.
  if (const int code = CheckRun(format); code != oxelErrNone) {
    if (processor) processor->SetLastError(oxelError(unsigned(code)));
    return oxelFailure;
  }
  // Done before the views are compared, so that an empty background counts as none from here on.
  if (background && !background->HasPixels()) background = nullptr;
  const bool rgb = oxelIsFormatRGB(format);
  const bool s2_14 = oxelIsFormatS2_14(format);
  const bool real = !s2_14 && oxelIsFormatFloat(format);
  const bool rec709 = m_ColorModel == oxelColorModelYCC709;
  const bool video = oxelIsFormatVideoLevels(format);
  const bool plot = ShowKeyPlot && (KeyType == 1 || KeyType == 8);
  // Types 1, 3 and 7 key through functors of their own; the others through the base's rows, which on RGBA outputs
  // take types 5, 6, 8 and the rest through chroma.
  const bool functor = (KeyType == 1 && !plot) || KeyType == 3 || KeyType == 7;
  const bool through_chroma = !functor && KeyType != 2 && KeyType != 4;

  const auto same = [](const koJXImageHelper& a, const koJXImageHelper* b) {
    return b && a.m_pImage == b->m_pImage && a.m_OffsetX == b->m_OffsetX && a.m_OffsetY == b->m_OffsetY;
  };
  RowRun run;
  run.key_source = &key_source;
  run.foreground = &foreground;
  run.background = background;
  // A dominant view with the same image and offsets as an input is replaced by that input's own
  // pointer, trying the key source first, then the foreground, then the background.
  run.dominant = same(dominant, &key_source)   ? &key_source
                 : same(dominant, &foreground) ? &foreground
                 : same(dominant, background)  ? background
                                               : &dominant;
  run.alpha_table = AlphaTable;
  run.switches = KeySwitches::Of(*this);
  run.window = KeyWindow();
  run.window_empty = m_AdjustedCropBox.IsEmpty();
  run.window_differs = !(m_AdjustedCropBox == region);
  run.clamp_key = clamp_key != 0;
  run.premultiply_without_alpha = functor;
  run.video_mix = rgb && video && through_chroma;
  run.channels = mode & koJXModeAllChannels;
  run.layout = PairLayoutOf(format);
  // The rows may key a run of pixels before they write it, and write the fill's runs whole, where each input lies
  // apart from the output or exactly on it: then every sample is read before it is written either way.
  const auto on_or_apart = [&](const koJXImageHelper* view) {
    if (!view || region.IsEmpty()) return true;
    // An equal first address and an equal line step put each pixel of the region on its
    // counterpart. The empty region was let through above, so no pixel address is formed for it.
    const bool on = view->PixelAs<uint8_t>(region.offset.x, region.offset.y) ==
                        output.PixelAs<uint8_t>(region.offset.x, region.offset.y) &&
                    view->m_LineJump == output.m_LineJump;
    return on || !ReadsWhatItWrites({.region = region, .out = &output, .in = view});
  };
  run.key_runs = on_or_apart(&key_source) && on_or_apart(&foreground) && on_or_apart(background);
  run.vector = use_sse2_;

  RunSettings settings = processor ? processor->GetRunSettings() : RunSettings{};
  settings.mode = mode;
  const RowImages images{.region = region, .out = &output, .mask = mask.HasPixels() ? &mask : nullptr};
  // The rows read the inputs through views of their own, which the runner does not see: they are tested here.
  const auto apart = [&](const RowImages& read) {
    return RunsInParallel(settings, read, {.parallel_unless_observed = true});
  };
  // One RowImages cannot carry all the inputs, so two are asked, and the rows run in parallel only
  // if both allow it. The background sits in the mask's place merely as one more image that is
  // read; nothing is masked here.
  const bool unobserved =
      apart({.region = region, .out = &output, .in = &key_source, .in_b = &foreground, .mask = background}) &&
      apart({.region = region, .out = &output, .in = run.dominant});
  const RowOptions options{.poll = plot ? Poll::kNever : Poll::kAfterEachRow,
                           .order = Order::kAscending,
                           .parallel_unless_observed = unobserved};
  const float unity = m_AlphaUpperLimit;
  // Nonzero when the sector's clip range differs from 0 to 1 by more than about 1e-7.
  const int sector_range = sector_.clip_low > 1e-7f || sector_.clip_high < 0.9999999f;

  // `sample` and `rgb_tag` carry types, not values: the first names the sample type, the second
  // makes `if constexpr` compile just one kind of row.
  const auto rows = [&](auto sample, auto rgb_tag, const auto& key) {
    using T = decltype(sample);
    return WalkRows(settings, images, options, [&](const Row& row) {
      if constexpr (decltype(rgb_tag)::value) {
        KeyRgbaRows<T>(run, key, row);
      } else {
        KeyYccRows<T>(run, key, row);
      }
    });
  };
  const auto by_type = [&](auto sample, auto rgb_tag) -> RunStatus {
    using T = decltype(sample);
    constexpr bool kRgb = decltype(rgb_tag)::value;
    // The plot replaces the keyed picture, so it returns before any key is built. Its key point
    // comes from the set-up of type 8 or type 1, the two types that have a plot.
    if (plot) {
      PlotRun p{.keyer = this, .sector = KeyType == 8, .angle = &angle_, .clip = sector_range, .rec709 = rec709};
      p.key_y = KeyType == 8 ? sector_.key_y : angle_.key_y;
      p.key_cb = KeyType == 8 ? sector_.key_cb : angle_.key_cb;
      p.key_cr = KeyType == 8 ? sector_.key_cr : angle_.key_cr;
      p.width = output.m_Width, p.height = output.m_Height;
      p.layout = run.layout;
      return WalkRows(settings, images, options, [&](const Row& row) {
        if constexpr (kRgb) {
          PlotRgbaRow<T>(p, row);
        } else {
          PlotYccRow<T>(p, row);
        }
      });
    }
    switch (KeyType) {
      case 1: {
        // The keyed rows build their core from the parameters; the plot above uses angle_, which
        // KeyerPrepareData filled.
        const AngleCore core(KeyColor, rec709, float(KeyAngle), float(Gain), float(Lift), float(ClipLow),
                             float(ClipHigh));
        return rows(sample, rgb_tag, AngleKey<T, kRgb>(core, rec709));
      }
      case 2:
        return rows(sample, rgb_tag, ScreenKey<T, kRgb>(screen_, unity));
      case 3: {
        const HslParams params{.rec709 = rec709,
                               .saturation_low = hsl_.saturation_low,
                               .saturation_high = hsl_.saturation_high,
                               .lightness_low = hsl_.lightness_low,
                               .lightness_high = hsl_.lightness_high,
                               .clip_low = float(hsl_.clip_low),
                               .clip_high = float(hsl_.clip_high),
                               .hue = HueTable,
                               .saturation = SaturationTable,
                               .lightness = LightnessTable};
        return rows(sample, rgb_tag, HslKey<T, kRgb>(params));
      }
      case 4:
        return rows(sample, rgb_tag, DominantKey<T, kRgb>(dominant_, unity));
      case 5:
        // The video-level flag is raised for RGB samples alone; YCbCr rows get false.
        return rows(sample, rgb_tag, DistanceKey<T, kRgb>(distance_, rec709, kRgb && video, unity));
      case 6:
        return rows(sample, rgb_tag, HueWedgeKey<T, kRgb>(*this, kRgb && video));
      case 7:
        return rows(sample, rgb_tag, SpectraWedgeKey<T, kRgb>(*this));
      case 8:
        return rows(sample, rgb_tag, SectorKey<T, kRgb>{*this, sector_range});
      // Reached by type numbers that KeyerVerify's default case lets through, such as 9.
      default:
        return rows(sample, rgb_tag, NoKey<T>{});
    }
  };
  // Three sample types times two kinds of row make six compiled versions of by_type. Bytes are the
  // fallback, which relies on CheckRun having refused formats outside kKeyFormats.
  const auto by_sample = [&](auto rgb_tag) {
    if (s2_14) return by_type(int16_t{}, rgb_tag);
    if (real) return by_type(float{}, rgb_tag);
    return by_type(uint8_t{}, rgb_tag);
  };
  const RunStatus status = rgb ? by_sample(Bool<true>{}) : by_sample(Bool<false>{});
  if (status.error != 0) {
    if (processor) processor->SetLastError(oxelError(unsigned(status.error)));
    return oxelFailure;
  }
  return oxelSuccess;
}

// ---- The single keys, for the three sample types.

template JX_API void koJXChromaKeyerBase::CalculateHSLAlpha<uint8_t>(const uint8_t*, const uint8_t*, const uint8_t*,
                                                                     const uint8_t*, int, int, int, uint8_t&,
                                                                     uint8_t&) const;
template JX_API void koJXChromaKeyerBase::CalculateHSLAlpha<int16_t>(const int16_t*, const int16_t*, const int16_t*,
                                                                     const int16_t*, int, int, int, int16_t&,
                                                                     int16_t&) const;
template JX_API void koJXChromaKeyerBase::CalculateHSLAlpha<float>(const float*, const float*, const float*,
                                                                   const float*, int, int, int, float&, float&) const;
// Explicit instantiation emits these bodies here for callers that see only the declaration; a
// further sample type would need a line of its own for each of the three templates.
template JX_API uint8_t koJXChromaKeyerBase::CombineHSLAlphas<uint8_t>(uint8_t, uint8_t, uint8_t) const;
template JX_API int16_t koJXChromaKeyerBase::CombineHSLAlphas<int16_t>(int16_t, int16_t, int16_t) const;
template JX_API float koJXChromaKeyerBase::CombineHSLAlphas<float>(float, float, float) const;
template JX_API uint8_t koJXChromaKeyerBase::CalculateMCWarpAlpha<uint8_t>(const uint8_t*, float, float, int, int,
                                                                           int) const;
template JX_API int16_t koJXChromaKeyerBase::CalculateMCWarpAlpha<int16_t>(const int16_t*, float, float, int, int,
                                                                           int) const;
template JX_API float koJXChromaKeyerBase::CalculateMCWarpAlpha<float>(const float*, float, float, int, int, int) const;
