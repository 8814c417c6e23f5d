/*
 * Lays a front image over a back one after pulling chosen channels of the front towards one fade
 * colour. DoEffect picks a kernel by the format of input A and packs the settings into a
 * FadeOverAttributes, which the kernel only reads. The kernel walks the rows with a FadeRgba,
 * FadeYcc or FadeYcca, whose constructor converts the colour, amounts and mix to samples of type T
 * once, so that Process has only sample arithmetic left. In all three, the front's colour fades
 * before it is weighed against the back. The front comes from a row's in_b, the back from its in.
 */
#include "jx/composite/fade_over.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "composite/over/over_rgba.h"
#include "composite/over/over_settings.h"
#include "composite/over/over_ycca.h"
#include "jx/base/uid_list.h"
#include "jx/color/color_samples.h"
#include "jx/format/format.h"
#include "jx/pixel/pair_layout.h"
#include "jx/pixel/sample_mix_sse2.h"
#include "jx/pixel/sample_traits.h"
#include "processor/read_beside.h"
#include "processor/refusal.h"

namespace kojx::composite {
namespace {

struct FadeOverAttributes {
  /// How far the channels of `bits` fade: not at all, unless every one of them does.
  template <class T>
  T AmountFor(unsigned bits) const {
    // FadeYcca asks for koJXModeColor as a whole and gets 0 if one colour bit is missing. FadeRgba
    // asks bit by bit, so it can fade a single colour channel.
    return HasAll(channels, bits) ? FromUnit<T>(amount) : T{0};
  }

  OverSettings over;
  _hmwUID format;
  int width;
  koJXColor color;
  double amount;
  unsigned channels;
};

template <class T>
class FadeRgba {
 public:
  explicit FadeRgba(const FadeOverAttributes& fade)
      : over_(fade.over),
        color_{FromUnit<T>(fade.color.m_dfRed), FromUnit<T>(fade.color.m_dfGreen), FromUnit<T>(fade.color.m_dfBlue),
               FromUnit<T>(fade.color.m_dfAlpha)},
        mix_(FromUnit<T>(over_.mix)),
        fixed_alpha_(FixedAlpha<T>(over_.alpha_mode)) {
    // Puts the colour in the stored order of the samples, because Faded pairs sample i with
    // color_[i].
    if (oxelIsFormatBGR(fade.format)) std::swap(color_[0], color_[2]);
    for (int i = 0; i < 4; ++i) amounts_[i] = fade.AmountFor<T>(koJXModeChannel0 << i);
    // The mask drops bits that are not channels before the comparison. If alpha alone fades, the
    // colour has to follow the new alpha, so Faded multiplies it in.
    if ((fade.channels & koJXModeAllChannels) == koJXModeAlpha) over_.front.premultiply = true;
  }

  void Process(const Row& row) const {
    // The input that fills the channels which the mode leaves out of the output.
    const T* dominant = over_.back_is_dominant ? row.In<T>() : row.InB<T>();
    for (ptrdiff_t i = 0; i < ptrdiff_t{4} * row.width; i += 4) {
      Pixel back(row.In<T>() + i, over_.back, over_.use_sse2);
      if (over_.back.premultiply) back.Premultiply();

      Pixel result = Faded(row.InB<T>() + i);
      result.LayOver(back);
      // Comes after LayOver, so a fixed alpha replaces only the stored one: the colour has already
      // been weighed by the real alphas.
      if (fixed_alpha_) result.samples[Pixel::kAlpha] = *fixed_alpha_;
      SelectChannels(over_.mode, dominant + i, result.samples.data(), row.Out<T>() + i);
    }
  }

 private:
  using Pixel = RgbaPixel<T>;

  Pixel Faded(const T* stored) const {
    Pixel front(stored, over_.front, over_.use_sse2);
    // The fade works on the samples as stored, before any premultiplication. With a sample of 0.2,
    // a fade colour of 1 and an amount of 0.25, the result is 0.2 + 0.8 * 0.25 = 0.4.
    for (int i = 0; i < 4; ++i) front.samples[i] = LerpNorm(front.samples[i], color_[i], amounts_[i]);
    if (over_.front.premultiply) {
      // Unlike in Over, the mix reaches a straight colour through its alpha.
      front.samples[Pixel::kAlpha] = Pixel::Math::NormMultSaturated(front.samples[Pixel::kAlpha], mix_);
      // Must follow the line that puts the mix into alpha. With alpha 0.8 and mix 0.5 the colour
      // is multiplied by 0.4; in the other order it would be multiplied by 0.8 and miss the mix.
      front.Premultiply();
    } else {
      // This colour is not multiplied by alpha here, so the mix has to reach it directly.
      front.Scale(mix_);
    }
    return front;
  }

  // Must stay declared ahead of mix_ and fixed_alpha_, whose initializers read it.
  OverSettings over_;
  std::array<T, 4> color_;
  std::array<T, 4> amounts_;
  T mix_;
  std::optional<T> fixed_alpha_;
};

/// The fade colour as a pair of 4:2:2 pixels.
template <class T>
struct PairColor {
  explicit PairColor(const FadeOverAttributes& fade)
      : samples(PairOfColor<T>(fade.color, fade.format)),
        alpha(ColorSamples<T>(fade.color, YccModelOf(fade.format)).back()) {}

  // Laid out as the format stores a pair, so sample i of a pair fades towards samples[i].
  std::array<T, 4> samples;
  // Kept apart because the four samples of a pair have no room for an alpha.
  T alpha;
};

/// Without alphas the front is opaque, so Over is a mix by one weight for the whole frame.
template <class T>
class FadeYcc {
 public:
  explicit FadeYcc(const FadeOverAttributes& fade)
      : color_(fade),
        amount_(FromUnit<T>(fade.amount)),
        weight_(FromUnit<T>(fade.over.mix)),
        fades_color_(HasAll(fade.channels, koJXModeColor)),
        use_sse2_(fade.over.use_sse2) {
    if (HasAll(fade.channels, koJXModeAlpha)) {
      // An opaque front fading towards the colour's alpha: 1 - (1 - alpha) * amount. With alpha
      // 0.5 and amount 0.5 that is 0.75, and a mix of 0.8 then gives a weight of 0.6.
      const auto faded_alpha = Math::Complement(Math::NormMult(Math::Complement(color_.alpha), amount_));
      weight_ = Math::NormMultSaturated(weight_, faded_alpha);
    }
  }

  void Process(const Row& row) const {
    const ptrdiff_t count = ptrdiff_t{2} * row.width;
    ptrdiff_t i = 0;
    if constexpr (std::is_same_v<T, uint8_t>) {
      // Sixteen bytes are four whole pairs. Without SSE2 the loop ends at once with i at 0, and
      // the scalar steps below take the whole row.
      for (; use_sse2_ && i + 16 <= count; i += 16) MixSixteenBytes(row, i);
    }
    // Each step starts at a multiple of four samples, which keeps color_.samples in phase with the
    // row.
    for (; i + 4 <= count; i += 4) MixSamples<4>(row, i);
    // An odd width leaves half a pair. A width of 21 has 42 samples: for bytes with SSE2, two
    // blocks of 16, two of 4, and these last 2.
    if (i < count) MixSamples<2>(row, i);
  }

 private:
  using Math = MathOf<T>;

  /// Reads all of them before it writes one, which lets the compiler make a vector of them.
  template <int kCount>
  void MixSamples(const Row& row, ptrdiff_t first) const {
    std::array<T, kCount> samples;
    for (int i = 0; i < kCount; ++i) samples[i] = row.InB<T>()[first + i];
    if (fades_color_) {
      for (int i = 0; i < kCount; ++i) samples[i] = LerpNorm(samples[i], color_.samples[i], amount_);
    }
    // The weight runs from the back to the front: 0 keeps the back.
    for (int i = 0; i < kCount; ++i) samples[i] = LerpNorm(row.In<T>()[first + i], samples[i], weight_);
    std::ranges::copy(samples, row.Out<T>() + first);
  }

  void MixSixteenBytes(const Row& row, ptrdiff_t first) const {
    const __m128i color = sse2::Repeat(color_.samples);
    __m128i front = sse2::Load(row.in_b + first);
    if (fades_color_) front = sse2::LerpNormBytes(front, color, sse2::SplatBytes(amount_));
    sse2::Store(row.out + first, sse2::LerpNormBytes(sse2::Load(row.in + first), front, sse2::SplatBytes(weight_)));
  }

  PairColor<T> color_;
  T amount_;
  T weight_;
  bool fades_color_;
  bool use_sse2_;
};

template <class T>
class FadeYcca {
 public:
  explicit FadeYcca(const FadeOverAttributes& fade)
      : over_(fade.over),
        reader_(over_, fade.width),
        color_(fade),
        color_amount_(fade.AmountFor<T>(koJXModeColor)),
        alpha_amount_(fade.AmountFor<T>(koJXModeAlpha)),
        mix_(FromUnit<T>(over_.mix)),
        fixed_alpha_(FixedAlpha<T>(over_.alpha_mode)) {
    // As in FadeRgba, a fade of alpha alone makes Composite weigh the colour by the faded alpha.
    if (HasAll(fade.channels, koJXModeAlpha) && !HasAll(fade.channels, koJXModeColor)) over_.front.premultiply = true;
  }

  bool HasMemory() const { return reader_.HasMemory(); }

  void Process(const Row& row) {
    const YccaRows<T> rows = reader_.Read(row);
    const bool writes_color = HasAll(over_.mode, koJXModeColor);
    const T* dominant = over_.back_is_dominant ? row.In<T>() : row.InB<T>();
    for (ptrdiff_t pair = 0; pair < row.width / 2; ++pair) {
      const YccaPair<T> result =
          Composite(LoadPair(rows.front, pair, over_.front), LoadPair(rows.back, pair, over_.back));
      for (int i = 0; i < 4; ++i) rows.color[4 * pair + i] = writes_color ? result.color[i] : dominant[4 * pair + i];
      if (rows.alphas) {
        // Composite gives an alpha for each of the four samples, but the plane holds one per
        // pixel, so only those at the two luma positions are stored.
        rows.alphas[2 * pair] = fixed_alpha_.value_or(result.alphas[kChromaFirst.y0]);
        rows.alphas[2 * pair + 1] = fixed_alpha_.value_or(result.alphas[kChromaFirst.y1]);
      }
    }
    if (!rows.alphas) CopyDominantAlphas<T>(row, over_.back_is_dominant);
  }

 private:
  using Math = MathOf<T>;
  using Wide = typename Math::Wide;

  YccaPair<T> Composite(const YccaPair<T>& front, const YccaPair<T>& back) const {
    YccaPair<T> result;
    for (int i = 0; i < 4; ++i) {
      const T black = kPairBlack<Math>[i];
      // Weights apply to the distance from black, not to the stored value, since black is not zero
      // for every sample. It is taken off both inputs and added back once at the end.
      const T alpha = Math::NormMultSaturated(LerpNorm(front.alphas[i], color_.alpha, alpha_amount_), mix_);
      const T faded = LerpNorm(front.color[i], color_.samples[i], color_amount_);
      // A front that already carries its alpha takes the mix alone; a straight one takes alpha,
      // which has the mix in it.
      const Wide of_front = Weighted(faded - black, over_.front.premultiply ? alpha : mix_);
      const Wide of_back = Weighted(back.color[i] - black, over_.back.premultiply ? back.alphas[i] : Math::kUnity);
      // With a straight front 0.4 from black, alpha 0.5 and a weighted back 0.2 from black, the
      // sum is 0.2 + 0.2 * 0.5 = 0.3 above black.
      result.color[i] = Math::SaturateStore(of_front + Math::NormMult(of_back, Math::Complement(alpha)) + black);
      // Alpha is passed as its own coverage, so 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
      result.alphas[i] = Math::OverChannelFPBP(alpha, alpha, back.alphas[i]);
    }
    return result;
  }

  /// S2.14 saturates at every step. Bytes must not: their distances from black can be negative.
  static Wide Weighted(Wide from_black, T weight) {
    const Wide product = Math::NormMult(from_black, weight);
    return Math::kHasHeadroom ? Math::SaturateStore(product) : product;
  }

  // Must stay declared first: reader_, mix_ and fixed_alpha_ are initialized from it.
  OverSettings over_;
  YccaRowReader<T> reader_;
  PairColor<T> color_;
  T color_amount_;
  T alpha_amount_;
  T mix_;
  std::optional<T> fixed_alpha_;
};

using Kernel = RunStatus(const FadeOverAttributes&, const RunSettings&, const RowImages&);

// Fade needs a constructor that takes the attributes and a Process that takes a row.
template <class Fade>
RunStatus Run(const FadeOverAttributes& attributes, const RunSettings& settings, const RowImages& images) {
  // A fade may keep scratch rows, so each band has one of its own.
  return WalkRowsWithState(
      settings, images, {.poll = Poll::kFunctionAfterEachRow, .parallel_unless_observed = true},
      [&] { return Fade(attributes); }, [](Fade& fade, const Row& row) { fade.Process(row); });
}

// Unsigned 16-bit samples have a kernel only for RGBA and BGRA. Null means that no kernel fits,
// which DoEffect turns into an error.
template <class T>
Kernel* KernelOfType(const FormatInfo& format) {
  if (format.order == ComponentOrder::kRgba || format.order == ComponentOrder::kBgra) return Run<FadeRgba<T>>;
  if constexpr (!std::is_same_v<T, uint16_t>) {
    if (format.order == ComponentOrder::kCbYCrY && format.HasAlphaPlane()) return Run<FadeYcca<T>>;
    if (format.HasPixelPairs() && !format.HasAlpha()) return Run<FadeYcc<T>>;
  }
  return nullptr;
}

/// Goes by the layout, so it also finds kernels for some formats that Verify refuses.
Kernel* KernelFor(const _hmwUID& format) {
  return VisitSampleType(oxelGetChannelTypeFromFormat(format),
                         [&]<class Format>(Format) { return KernelOfType<SampleOf<Format>>(FindFormat(format)); });
}

// clang-format off
constexpr const _hmwUID* kFormats[] = {
    &OXELUID_RGBA_RAW_32,   &OXELUID_RGBA_RAW_64,           &OXELUID_RGBA_S2_14,           &OXELUID_RGBA_FLOAT,
    &OXELUID_YCC_422_16,    &OXELUID_YCC_422_16_SF_NTSC,    &OXELUID_YCC_422_16_SF_PAL,
    &OXELUID_YCC709_422_16, &OXELUID_YCC709_422_16_SF_EVEN, &OXELUID_YCC709_422_16_SF_ODD,
    &OXELUID_CbYCrY_16,     &OXELUID_CbYCrY_16_SF_TFL,      &OXELUID_CbYCrY_16_SF_TFF,
    &OXELUID_CbYCrY709_16,  &OXELUID_CbYCrY709_16_SF_TFL,   &OXELUID_CbYCrY709_16_SF_TFF,
    &OXELUID_CbYCrY_S2_14,  &OXELUID_CbYCrY709_S2_14,       &OXELUID_CbYCrY_FLOAT,         &OXELUID_CbYCrY709_FLOAT,
    &OXELUID_CbYCrYA_24,    &OXELUID_CbYCrYA_S2_14,         &OXELUID_CbYCrYA_FLOAT,
    &OXELUID_CbYCrY709A_24, &OXELUID_CbYCrY709A_S2_14,      &OXELUID_CbYCrY709A_FLOAT,
};
// clang-format on

}  // namespace
}  // namespace kojx::composite

using namespace kojx;
using namespace kojx::composite;

int koJXFadeOverImage::Init() {
  m_oFadeColor = m_oDefaultColor;
  // Out of range on purpose of the check in Verify, which refuses the effect until an amount from
  // 0 to 1 replaces it.
  m_dfFadeAmount = -1;
  m_nFadeChannels = koJXModeAllChannels;
  return oxelSuccess;
}

bool koJXFadeOverImage::IsFormatSupported(_hmwUID format) const { return Lists(kFormats, format); }

int koJXFadeOverImage::Verify() {
  if (m_dfFadeAmount < 0 || m_dfFadeAmount > 1) return Fail(oxelErrParameterOutOfRange);
  const bool fades_some_color = HasAny(m_nFadeChannels, koJXModeColor) && !HasAll(m_nFadeChannels, koJXModeColor);
  // The YCbCr kernels fade colour as a whole or not at all, so a mask with only part of it is
  // refused for these formats.
  if (fades_some_color && oxelIsFormatYCC(OutputFormat())) return Fail(oxelWarnPartialChannelMask);
  // The kernels here apply the mix to the front only.
  if (m_bMixAppliesToBack) return Fail(oxelErrMixOnBackNotSupported);
  return koJXCompImg::Verify();
}

int koJXFadeOverImage::Execute() {
  // As koJXCompImg::Execute holds it, over the stages that it runs.
  const processor::ColumnsReadBeside read_beside(*this, processor::ChromaFilterColumns(m_bDoFiltering, m_pOutput));
  // The rows take a fade amount out of range, which Verify refuses before anything else.
  return processor::WithCodeOfVerify(
      *this, [this] { return CheckImages() == oxelSuccess ? RunStages(*this, Interruptible::kNo) : RefuseChecked(); },
      [this] { return TellsCodeOfVerify() || m_dfFadeAmount < 0 || m_dfFadeAmount > 1; });
}

int koJXFadeOverImage::DoEffect() {
  const _hmwUID format = m_oHelperA.GetFormat();
  const auto kernel = KernelFor(format);
  if (!kernel) return Fail(oxelErrFormatNotSupported);

  koJXCompImgProcContext context;
  FillProcContext(context);
  const FadeOverAttributes attributes = {.over = OverSettingsOf(context, m_bOutputPremultFromBack != 0),
                                         .format = format,
                                         .width = context.region.size.x,
                                         .color = m_oFadeColor,
                                         .amount = m_dfFadeAmount,
                                         .channels = unsigned(m_nFadeChannels)};
  // An error from the walk returns before the output is marked as premultiplied.
  if (const int error = kernel(attributes, GetRunSettings(), GetRowImages()).error) return Fail(error);
  // False in one case only: the output follows the back, and the back is not premultiplied.
  MarkOutputPremultiplied(!m_bOutputPremultFromBack || m_bBackPremultiplied);
  return oxelSuccess;
}
