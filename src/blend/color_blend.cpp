/*
 * Moves the pixels of an image towards one solid colour by a weight in [0, 1]. Verify refuses
 * formats that are not in kKernels, and DoEffect takes the method from the same table or, for byte
 * RGBA and byte pairs, picks one by SSE2 and mask. The ColorBlend methods convert m_oBlendColor
 * into the samples that their format stores, in four lanes that repeat along the row, and pass
 * them to Run with a row function. Run adds the weight and the channel bits and goes over the
 * rows.
 */
#include "jx/blend/color_blend.h"

#include "blend/color_blend_kernels.h"
#include "jx/color/color_samples.h"
#include "jx/format/format.h"
#include "jx/pixel/pair_layout.h"
#include "processor/refusal.h"

using namespace kojx;
using namespace kojx::blend;

namespace {

using Effect = koJXColorBlendImg;

struct Entry {
  const _hmwUID* format;
  /// Null where DoEffect has to choose, as for 8-bit RGBA and 4:2:2, or the base splits the image.
  void (Effect::*kernel)() = nullptr;
};

// A format without a method still needs its entry, since Verify accepts just what is listed. Such
// an entry must also be served by a byte branch of DoEffect or be split by the base.
constexpr Entry kKernels[] = {
    {&OXELUID_RGBA_RAW_64, &Effect::ColorBlend64},
    {&OXELUID_RGBA_S2_14, &Effect::ColorBlendRGBAS2_14},
    {&OXELUID_RGBA_FLOAT, &Effect::ColorBlendRGBAFloat},
    {&OXELUID_MONO_RAW_8, &Effect::ColorBlend8},
    {&OXELUID_MONO_RAW_8_TD, &Effect::ColorBlend8},
    {&OXELUID_MONO_RAW_16, &Effect::ColorBlend16},
    {&OXELUID_MONO_S2_14, &Effect::ColorBlendMonoS2_14},
    {&OXELUID_MONO_FLOAT, &Effect::ColorBlendMonoFloat},
    {&OXELUID_CbYCrY_S2_14, &Effect::ColorBlendYCC422S2_14},
    {&OXELUID_CbYCrY709_S2_14, &Effect::ColorBlendYCC422S2_14},
    {&OXELUID_CbYCrY_FLOAT, &Effect::ColorBlendYCC422Float},
    {&OXELUID_CbYCrY709_FLOAT, &Effect::ColorBlendYCC422Float},

    {&OXELUID_RGBA_RAW_32},
    {&OXELUID_BGRA_RAW_32_VIDEO},
    {&OXELUID_YCC_422_16},
    {&OXELUID_YCC_422_16_SF_NTSC},
    {&OXELUID_YCC_422_16_SF_PAL},
    {&OXELUID_YCC709_422_16},
    {&OXELUID_YCC709_422_16_SF_EVEN},
    {&OXELUID_YCC709_422_16_SF_ODD},
    {&OXELUID_CbYCrY_16},
    {&OXELUID_CbYCrY_16_SF_TFL},
    {&OXELUID_CbYCrY_16_SF_TFF},
    {&OXELUID_CbYCrY709_16},
    {&OXELUID_CbYCrY709_16_SF_TFL},
    {&OXELUID_CbYCrY709_16_SF_TFF},

    {&OXELUID_YCCA_24},
    {&OXELUID_YCC709A_24},
    {&OXELUID_CbYCrYA_24},
    {&OXELUID_CbYCrY709A_24},
    {&OXELUID_CbYCrYA_S2_14},
    {&OXELUID_CbYCrY709A_S2_14},
    {&OXELUID_CbYCrYA_FLOAT},
    {&OXELUID_CbYCrY709A_FLOAT},
};

// ---- The colour, as each kernel wants it

Lanes<double> ComponentsOf(const koJXColor& color) {
  return {color.m_dfRed, color.m_dfGreen, color.m_dfBlue, color.m_dfAlpha};
}

// A component of 0.2 lies 44 steps above black at video levels (0.2 * 219 = 43.8) and is 51 at
// full range. Alpha uses the full range in both cases. Saturation comes after black is added, so
// components above 1 can go past video white, up to 255.
Lanes<uint8_t> BytePixelOf(const koJXColor& color, bool bgr, bool video_levels) {
  const int span = video_levels ? 219 : 255;
  const int64_t black = video_levels ? UByte::kLumaBlack : 0;
  const auto level = [&](double component) { return Saturate<uint8_t>(oxelRnd(component * span) + black); };
  return {level(bgr ? color.m_dfBlue : color.m_dfRed), level(color.m_dfGreen),
          level(bgr ? color.m_dfRed : color.m_dfBlue), FromUnit<uint8_t>(color.m_dfAlpha)};
}

Lanes<uint8_t> BytePairOf(const koJXColor& color, oxelColorModel model, bool chroma_first) {
  Lanes<uint8_t> ycc = {};
  color.GetColorAs24(ycc.data(), model);
  return SolidPair(ycc, chroma_first ? kChromaFirst : kLumaFirst);
}

// The weighted form comes from samples that are already rounded: 8192 at a weight of 0.25 gives
// 2048. NearestWeight turns the -1 that Init sets into 0, so the result stays in range even if
// Verify has not run.
template <class T>
SignedColor<T> ColorOfSamples(const Lanes<T>& samples, double alpha) {
  SignedColor<T> color = {samples, {}, {}};
  for (int i = 0; i < 4; ++i) {
    color.in_blocks[i] = samples[i];
    color.weighted[i] = samples[i] * float(NearestWeight(alpha));
  }
  return color;
}

SignedColor<float> FloatColorOf(const Lanes<double>& components, double alpha) {
  Lanes<float> samples;
  for (int i = 0; i < 4; ++i) samples[i] = float(components[i]);
  return ColorOfSamples(samples, alpha);
}

/// Without a mask, the components are weighted before they are rounded.
SignedColor<int16_t> S2_14ColorOf(const Lanes<double>& components, double alpha) {
  // A component of 0.3 is 4915.2 in sample units. The samples and the blocks get 4915, but the
  // weighted form at 0.5 is 2457.6, not the 2457.5 that the rounded sample would give.
  SignedColor<int16_t> color;
  for (int i = 0; i < 4; ++i) {
    color.in_blocks[i] = color.samples[i] = FromUnit<int16_t>(components[i]);
    color.weighted[i] = float(S2_14::kUnity * components[i] * NearestWeight(alpha));
  }
  return color;
}

}  // namespace

void koJXColorBlendImg::Init() {
  m_oBlendColor = m_oDefaultColor;
  // IsWeight refuses -1, so Verify fails until a weight is set.
  m_dfAlpha = -1;
}

int koJXColorBlendImg::Execute() {
  // The rows refuse without a code a format that they do not take.
  return processor::WithCodeOfVerify(
      *this, [this] { return koJXMonadicPixelProc::Execute(); }, [this] { return GetLastError().IsNoError(); });
}

int koJXColorBlendImg::Verify() {
  if (koJXMonadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  if (!FindKernel(kKernels, OutputFormat())) return Fail(oxelErrFormatNotSupported);
  return IsWeight(m_dfAlpha) ? oxelSuccess : Fail(oxelErrMixOutOfRange);
}

int koJXColorBlendImg::ExecuteAlphaPart(IWGImage* input_alpha, IWGImage* output_alpha) {
  // The mono kernels read the red component, so an alpha plane needs alpha there. The object must
  // have a name, as a temporary would be gone before the base call.
  const ScopedAlphaAsRed color_alpha(m_oBlendColor);
  return koJXMonadicPixelProc::ExecuteAlphaPart(input_alpha, output_alpha);
}

int koJXColorBlendImg::DoEffect() {
  const FormatInfo& format = FindFormat(InputFormat());
  const Entry* entry = FindKernel(kKernels, *format.uid);
  // Formats with a method in the table are done here. The byte methods below take channel order
  // and levels, or colour model and sample order, as arguments, which the method type in the table
  // has no room for.
  if (entry && entry->kernel) {
    (this->*entry->kernel)();
  } else if (entry && format.IsRgb()) {
    BlendBytePixels();
  } else if (format.HasPixelPairs() && format.SampleSize() == 1) {
    BlendBytePairs();
  } else {
    return oxelFailure;
  }
  return oxelSuccess;
}

void koJXColorBlendImg::BlendBytePixels() {
  // The masked block kernel loads neighbouring mask samples, so it needs a pixel step of 1.
  // ColorBlend32 can still use SSE2: BlendBytes works in blocks itself when there is no mask.
  const bool in_blocks = m_bUseSSE2 && m_pMask && m_oMaskView.m_PixelStep == 1;
  const auto kernel = in_blocks ? &Effect::ColorBlend32WithMask_SSE2 : &Effect::ColorBlend32;
  (this->*kernel)(oxelIsFormatBGR(InputFormat()), oxelIsFormatVideoLevels(InputFormat()));
}

void koJXColorBlendImg::BlendBytePairs() {
  // BlendBytePairsSse2 does not look at use_sse2, so the choice has to be made here.
  const auto kernel = m_bUseSSE2 ? &Effect::ColorBlendYCC422_SSE2 : &Effect::ColorBlendYCC422;
  (this->*kernel)(YccModelOf(InputFormat()), oxelIsFormatAlternateYUV(InputFormat()));
}

// ---- The kernels

template <class Color, class Kernel>
void koJXColorBlendImg::Run(Kernel kernel, const Color& color, unsigned channels) {
  if (!m_oOutputView.HasPixels()) return;
  const FormatInfo& format = FindFormat(InputFormat());
  const Target<Color> target = {.color = color,
                                .alpha = NearestWeight(m_dfAlpha),
                                .channels = channels,
                                .samples_per_pixel = format.SamplesPerPixel(),
                                .use_sse2 = m_bUseSSE2 != 0};
  RowImages images = GetRowImages();
  // The blocks of BlendBytePairsSse2 ignore a mask, while the pixels after them would obey it, so
  // a mask left here would treat the two parts of a row differently.
  if (format.IsYcc()) images.mask = nullptr;
  ForEachRowOf(images, {.parallel_unless_observed = true}, [&](const Row& row) { kernel(row, target); });
}

// Sample i takes lane i % 4, and here the lanes are four mono pixels, so red fills them all.
void koJXColorBlendImg::ColorBlend8() { Run(BlendBytes, AllLanes(FromUnit<uint8_t>(m_oBlendColor.m_dfRed))); }

void koJXColorBlendImg::ColorBlend16() { Run(BlendWords, AllLanes(FromUnit<uint16_t>(m_oBlendColor.m_dfRed))); }

void koJXColorBlendImg::ColorBlend32(bool bgr, bool video_levels) {
  Run(BlendBytes, BytePixelOf(m_oBlendColor, bgr, video_levels), m_nProcessingMode);
}

void koJXColorBlendImg::ColorBlend32WithMask_SSE2(bool bgr, bool video_levels) {
  // The kernels test channel bits by position in the pixel, so for BGR the bits have to follow the
  // order in memory, as the colour does.
  const unsigned channels = ChannelsInMemoryOrder(m_nProcessingMode, bgr);
  Run(m_pMask ? BlendMaskedBytePixelsSse2 : BlendBytes, BytePixelOf(m_oBlendColor, bgr, video_levels), channels);
}

// Unlike mono, this rounds the colour down.
void koJXColorBlendImg::ColorBlend64() {
  Lanes<uint16_t> color;
  for (int i = 0; i < 4; ++i) color[i] = TruncSaturate<uint16_t>(ComponentsOf(m_oBlendColor)[i] * UShort::kUnity);
  Run(BlendWords, color, m_nProcessingMode);
}

void koJXColorBlendImg::ColorBlendMonoFloat() {
  Run(BlendSigned<float>, FloatColorOf(AllLanes(m_oBlendColor.m_dfRed), m_dfAlpha));
}

void koJXColorBlendImg::ColorBlendRGBAFloat() {
  Run(BlendSigned<float>, FloatColorOf(ComponentsOf(m_oBlendColor), m_dfAlpha), m_nProcessingMode);
}

// Unlike RGBA, masked blocks move towards the unrounded colour.
void koJXColorBlendImg::ColorBlendMonoS2_14() {
  SignedColor<int16_t> color = S2_14ColorOf(AllLanes(m_oBlendColor.m_dfRed), m_dfAlpha);
  // For a red of 0.3, blocks move to 4915.2, while pixels done one by one move to the sample,
  // 4915.
  color.in_blocks = AllLanes(float(S2_14::kUnity * m_oBlendColor.m_dfRed));
  Run(BlendSigned<int16_t>, color);
}

void koJXColorBlendImg::ColorBlendRGBAS2_14() {
  Run(BlendSigned<int16_t>, S2_14ColorOf(ComponentsOf(m_oBlendColor), m_dfAlpha), m_nProcessingMode);
}

void koJXColorBlendImg::ColorBlendYCC422(oxelColorModel model, int alternate) {
  Run(BlendBytes, BytePairOf(m_oBlendColor, model, alternate));
}

void koJXColorBlendImg::ColorBlendYCC422_SSE2(oxelColorModel model, int alternate) {
  Run(BlendBytePairsSse2, BytePairOf(m_oBlendColor, model, alternate));
}

void koJXColorBlendImg::ColorBlendYCC422Float() {
  const Lanes<float> ycc = ColorSamples<float>(m_oBlendColor, YccModelOf(InputFormat()));
  // Pairing comes before weighting, so that the weighted lanes have the same chroma-first order as
  // the row.
  Run(BlendSigned<float>, ColorOfSamples(SolidPair(ycc, kChromaFirst), m_dfAlpha));
}

void koJXColorBlendImg::ColorBlendYCC422S2_14() {
  const Lanes<int16_t> ycc = ColorSamples<int16_t>(m_oBlendColor, YccModelOf(InputFormat()));
  Run(BlendSigned<int16_t>, ColorOfSamples(SolidPair(ycc, kChromaFirst), m_dfAlpha));
}

void koJXColorBlendImg::ColorBlendYCC422_Row(unsigned char* input, int width, unsigned char* pattern,
                                             unsigned char alpha8, unsigned char* output) {
  // The pattern is one pair, four bytes for two pixels. A width of 3 writes six bytes, the last
  // two with pattern[0] and pattern[1].
  for (ptrdiff_t i = 0; i < ptrdiff_t{2} * width; ++i) output[i] = LerpTable(input[i], pattern[i & 3], alpha8);
}
