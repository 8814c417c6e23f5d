/*
 * Fills up to seven histograms from a float image in one walk over its rows. DoEffect checks the
 * format, the histograms and the mask, then picks a builder: RGB pixels are converted to YCC, and
 * 4:2:2 YCC pixels to RGB, so that both kinds can feed the same set. Each builder makes a Tally,
 * which clears the histograms, takes the pixels one by one and finally divides the bins by the
 * number of pixels. A histogram that is not set is skipped throughout.
 */
#include "jx/analysis/histogram_effect.h"

#include <algorithm>
#include <cmath>

#include "jx/base/uid_list.h"
#include "jx/color/color_transform.h"
#include "jx/format/format.h"
#include "jx/pixel/pair_layout.h"
#include "jx/pixel/sample_mix.h"
#include "jx/processor/run_plan.h"
#include "processor/refusal.h"

using namespace kojx;

namespace {

constexpr const _hmwUID* kFormats[] = {&OXELUID_RGBA_FLOAT,      &OXELUID_RGB_FLOAT,     &OXELUID_CbYCrY_FLOAT,
                                       &OXELUID_CbYCrY709_FLOAT, &OXELUID_CbYCrYA_FLOAT, &OXELUID_CbYCrY709A_FLOAT};

constexpr RowOptions kAllRows = {.ignore_field_bits = true};

bool IsSupported(const _hmwUID& format) { return Lists(kFormats, format); }

FloatColor RgbToCenteredYcc(const FloatColor& rgb, bool rec709) {
  return rec709 ? TransformColor(rgb, ColorMatrices::s_fArrayRGBAtoYCCA709)
                : TransformColor(rgb, ColorMatrices::s_dfArrayRGBAtoYCCA);
}

/// The trough and the peak of a pixel's composite signal, on the histogram's scale.
std::array<float, 2> CompositeExtremes(const FloatColor& ycc, float setup) {
  constexpr float kPerVideoCode = 0.00456621f;  // 1 / 219
  constexpr float kCbToU = 0.992679f;
  constexpr float kCrToV = 1.40022f;
  constexpr double kLowestLevel = -30;
  constexpr double kPerLevel = 0.00714286;  // 1 / 140

  const float span = 100 - setup;
  // Maps luma from video codes to the signal level. Code 16 gives the setup level and code 235
  // gives 100: with a setup of 7.5, (235 - 16) / 219 * 92.5 + 7.5 = 100.
  const double level = (255 * ycc[0] - 16) * kPerVideoCode * span + setup;
  const float u = kCbToU * ycc[1] * span;
  const float v = kCrToV * ycc[2] * span;
  // The two chroma parts swing at right angles to each other, so the height of their sum is the
  // root of the summed squares.
  const double amplitude = std::sqrt(u * u + v * v);
  // Shifts and scales levels so that -30 becomes 0 and 110 becomes 1. White without chroma, at
  // level 100, gives about 0.93 for both trough and peak.
  return {float((level - amplitude - kLowestLevel) * kPerLevel), float((level + amplitude - kLowestLevel) * kPerLevel)};
}

void AddTo(koJXHistogram* histogram, float value) {
  if (histogram) histogram->Add(value);
}

}  // namespace

/// One filling of the histograms.
class koJXHistoImg::Tally {
 public:
  explicit Tally(const koJXHistoImg& effect) : effect_(effect) {
    // Clearing here makes each run start from zero instead of adding to the last run's bins.
    for (koJXHistogram* histogram : effect.Histograms()) {
      if (histogram) histogram->ClearAll();
    }
  }

  /// `alpha` is null for a format without.
  void Add(const FloatColor& rgb, const FloatColor& ycc, const float* alpha) {
    // Counts the pixels that reach Add, which is the divisor in Normalize; pixels the mask leaves
    // out don't enter it.
    ++pixels_;
    AddTo(effect_.m_pRedHistogram, rgb[0]);
    AddTo(effect_.m_pGreenHistogram, rgb[1]);
    AddTo(effect_.m_pBlueHistogram, rgb[2]);
    if (alpha) AddTo(effect_.m_pAlphaHistogram, *alpha);
    AddTo(effect_.m_pMeanHistogram, (rgb[0] + rgb[1] + rgb[2]) / 3);
    AddTo(effect_.m_pLumaHistogram, ycc[0]);
    if (!effect_.m_pCompositeHistogram) return;
    const auto [trough, peak] = CompositeExtremes(ycc, effect_.m_fSetupLevel);
    effect_.m_pCompositeHistogram->Add(trough);
    effect_.m_pCompositeHistogram->Add(peak);
  }

  /// `composite_weight` is how many pixels each one counts for in the composite histogram.
  void Normalize(unsigned composite_weight) const {
    for (koJXHistogram* histogram : effect_.Histograms()) {
      const unsigned weight = histogram == effect_.m_pCompositeHistogram ? composite_weight : 1;
      // If no pixel was added, the histogram refuses the zero count and its cleared bins stay at
      // zero.
      if (histogram) histogram->Normalize(pixels_ * weight);
    }
  }

 private:
  const koJXHistoImg& effect_;
  unsigned pixels_ = 0;
};

std::array<koJXHistogram*, 7> koJXHistoImg::Histograms() const {
  return {m_pRedHistogram,  m_pGreenHistogram, m_pBlueHistogram,     m_pAlphaHistogram,
          m_pMeanHistogram, m_pLumaHistogram,  m_pCompositeHistogram};
}

bool koJXHistoImg::HasUsableHistograms() const {
  // A missing histogram is fine; one that is set must already have its bins, since nothing here
  // gives it a range.
  return std::ranges::all_of(Histograms(),
                             [](koJXHistogram* histogram) { return !histogram || histogram->Verify() == oxelSuccess; });
}

bool koJXHistoImg::HasUsableMask() const {
  // The mask matters for RGB input alone, as the 4:2:2 builder doesn't read it. For RGB its
  // samples must be float.
  return !m_pMask || !oxelIsFormatRGB(FormatOf(m_pInput)) || FindFormat(FormatOf(m_pMask)).kind == ChannelKind::kFloat;
}

bool koJXHistoImg::HasMatchingColorModel() const {
  const _hmwUID format = FormatOf(m_pInput);
  // An RGB format doesn't tell which YCC matrix to use, so the model must name one. YCC input may
  // leave the model unset, or must name the one of its own format.
  if (oxelIsFormatRGB(format)) return m_eColorModel == oxelColorModelYCC || m_eColorModel == oxelColorModelYCC709;
  return m_eColorModel == oxelColorModelNone || m_eColorModel == oxelGetColorModelFromFormat(format);
}

int koJXHistoImg::Verify() {
  if (koJXMonadicSinkPixelProc::Verify() != oxelSuccess) return oxelFailure;
  if (!IsSupported(FormatOf(m_pInput)) || !HasUsableHistograms()) return oxelFailure;
  if (!HasMatchingColorModel()) return Fail(oxelErrColorModelMismatch);
  return HasUsableMask() ? oxelSuccess : Fail(oxelErrMaskFormatNotSupported);
}

int koJXHistoImg::DoEffect() {
  const _hmwUID format = FormatOf(m_pInput);
  // Verify may refuse the call for another cause first: the mask's channel, say.
  if (!IsSupported(format)) return processor::RefuseAsVerifyDoes(*this, Fail(oxelErrFormatNotSupported));
  if (!HasUsableHistograms()) return oxelFailure;
  if (!HasUsableMask()) return processor::RefuseAsVerifyDoes(*this, Fail(oxelErrMaskFormatNotSupported));
  if (!oxelIsFormatRGB(format)) return BuildHistogramYCC422FLOAT_NoMask();
  return m_pMask ? BuildHistogramRGBAFLOAT() : BuildHistogramRGBAFLOAT_NoMask();
}

int koJXHistoImg::BuildHistogramRGBAFLOAT_NoMask() { return BuildFromRgb(false); }

int koJXHistoImg::BuildHistogramRGBAFLOAT() { return BuildFromRgb(true); }

int koJXHistoImg::BuildFromRgb(bool masked) {
  const bool has_alpha = oxelIsFormatWithAlpha(FormatOf(m_pInput));
  // DoEffect doesn't check the model itself; here any model other than YCC709 selects the other
  // matrix.
  const bool rec709 = m_eColorModel == oxelColorModelYCC709;
  Tally tally(*this);
  const int result = ForEachRow(kAllRows, [&](const Row& row) {
    const float* pixel = row.In<float>();
    // The pointer advances in the loop header, so a masked pixel's `continue` still moves past it.
    for (int x = 0; x < row.width; ++x, pixel += has_alpha ? 4 : 3) {
      // Zero counts as inside, as does a pixel without a mask value, which reads as 1. A negative
      // value or NaN leaves the pixel out.
      if (masked && !(row.mask.AtOr(x, 1.0f) >= 0)) continue;
      const FloatColor rgb = {pixel[0], pixel[1], pixel[2]};
      tally.Add(rgb, RgbToCenteredYcc(rgb, rec709), has_alpha ? pixel + 3 : nullptr);
    }
  });
  // Runs whatever the walk returned, so after a failed walk the bins are still scaled by the
  // pixels counted so far.
  tally.Normalize(1);
  return result;
}

int koJXHistoImg::BuildHistogramYCC422FLOAT_NoMask() {
  // With no model set, the format decides which matrix applies.
  const bool rec709 = m_eColorModel == oxelColorModelYCC709 ||
                      (m_eColorModel == oxelColorModelNone && oxelIsFormat709(FormatOf(m_pInput)));
  Tally tally(*this);
  const int result = ForEachRow(kAllRows, [&](const Row& whole) {
    // Two pixels share one chroma sample pair, and such a pair starts at an even x. A region that
    // starts at an odd x therefore skips one pixel, or luma and chroma would be read from each
    // other's places.
    const Row row = whole.From<float, 2>(whole.x % 2);
    const auto add = [&](const FloatColor& ycc, int x) {
      tally.Add(CenteredYccToRgb(ycc, rec709), ycc, row.in_alpha ? row.InAlpha<float>() + x : nullptr);
    };
    constexpr PairLayout kAt = kChromaFirst;
    // A last pixel without a partner isn't counted: a width of 7 gives 3 pairs, so 6 pixels.
    const int pairs = row.width / 2;
    const float* pair = row.In<float>();
    for (int i = 0; i < pairs; ++i, pair += 4) {
      // The last two pairs of a row keep their own chroma.
      const auto between = [&](int at) { return i < pairs - 2 ? AverageOfTwo(pair[at], pair[at + 4]) : pair[at]; };
      // The first pixel of a pair lies on the chroma sample and takes it as it is. The second lies
      // halfway to the next pair's, so Cb values of 0.2 and 0.4 give it 0.3.
      add({pair[kAt.y0], pair[kAt.cb], pair[kAt.cr]}, 2 * i);
      add({pair[kAt.y1], between(kAt.cb), between(kAt.cr)}, 2 * i + 1);
    }
  });
  tally.Normalize(2);
  return result;
}
