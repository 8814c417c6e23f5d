/*
 * Composites an image over a solid background colour, with an extra opacity for the foreground
 * and, for some formats, a mask. A table pairs each supported format with a scalar and an SSE2
 * kernel, and both the checks and DoEffect look formats up in it. Execute checks the images and
 * then runs the stages. DoEffect converts the colour and the opacity once into byte, S2.14 and
 * float levels, bundles them with the flags into one constants object, and passes that to the
 * selected kernel with every row.
 */
#include "jx/processor/over_color.h"

#include <array>

#include "jx/format/format.h"
#include "jx/pixel/pair_layout.h"
#include "jx/processor/start_offset.h"
#include "processor/effects/over_color_rgba.h"
#include "processor/effects/over_color_sse2.h"
#include "processor/effects/over_color_ycc.h"
#include "processor/held_fills.h"
#include "processor/read_beside.h"

using namespace kojx;
using namespace kojx::processor;

namespace {

// The 8-bit 4:2:2 formats without alpha share their kernels whatever their sample order or colour
// model, because the background pair is already converted and laid out in the format's own order
// when a kernel receives it.
constexpr KernelEntry<void(const Row&, const OverColorConstants&)> kKernels[] = {
    {&OXELUID_RGBA_RAW_32, CompositeOverColor8, CompositeOverColor8_SSE2},
    {&OXELUID_RGBA_S2_14, CompositeOverColorRGBA<int16_t>, CompositeOverColorRGBA_SSE2<int16_t>},
    {&OXELUID_RGBA_FLOAT, CompositeOverColorRGBA<float>, CompositeOverColorRGBA_SSE2<float>},

    {&OXELUID_YCC_422_16, CompositeOverColorYCC422, CompositeOverColorYCC422_SSE2},
    {&OXELUID_YCC_422_16_SF_NTSC, CompositeOverColorYCC422, CompositeOverColorYCC422_SSE2},
    {&OXELUID_YCC_422_16_SF_PAL, CompositeOverColorYCC422, CompositeOverColorYCC422_SSE2},
    {&OXELUID_YCC709_422_16, CompositeOverColorYCC422, CompositeOverColorYCC422_SSE2},
    {&OXELUID_YCC709_422_16_SF_EVEN, CompositeOverColorYCC422, CompositeOverColorYCC422_SSE2},
    {&OXELUID_YCC709_422_16_SF_ODD, CompositeOverColorYCC422, CompositeOverColorYCC422_SSE2},
    {&OXELUID_CbYCrY_16, CompositeOverColorYCC422, CompositeOverColorYCC422_SSE2},
    {&OXELUID_CbYCrY_16_SF_TFL, CompositeOverColorYCC422, CompositeOverColorYCC422_SSE2},
    {&OXELUID_CbYCrY_16_SF_TFF, CompositeOverColorYCC422, CompositeOverColorYCC422_SSE2},
    {&OXELUID_CbYCrY709_16, CompositeOverColorYCC422, CompositeOverColorYCC422_SSE2},
    {&OXELUID_CbYCrY709_16_SF_TFL, CompositeOverColorYCC422, CompositeOverColorYCC422_SSE2},
    {&OXELUID_CbYCrY709_16_SF_TFF, CompositeOverColorYCC422, CompositeOverColorYCC422_SSE2},
    {&OXELUID_CbYCrY_S2_14, CompositeOverColorYCC<int16_t>, CompositeOverColorYCC_SSE2<int16_t>},
    {&OXELUID_CbYCrY709_S2_14, CompositeOverColorYCC<int16_t>, CompositeOverColorYCC_SSE2<int16_t>},
    {&OXELUID_CbYCrY_FLOAT, CompositeOverColorYCC<float>, CompositeOverColorYCC_SSE2<float>},
    {&OXELUID_CbYCrY709_FLOAT, CompositeOverColorYCC<float>, CompositeOverColorYCC_SSE2<float>},

    {&OXELUID_CbYCrYA_24, CompositeOverColorYUVA422, CompositeOverColorYUVA422_SSE2},
    {&OXELUID_CbYCrY709A_24, CompositeOverColorYUVA422, CompositeOverColorYUVA422_SSE2},
    {&OXELUID_CbYCrYA_S2_14, CompositeOverColorYCCA<int16_t>, CompositeOverColorYCCA_SSE2<int16_t>},
    {&OXELUID_CbYCrY709A_S2_14, CompositeOverColorYCCA<int16_t>, CompositeOverColorYCCA_SSE2<int16_t>},
    {&OXELUID_CbYCrYA_FLOAT, CompositeOverColorYCCA<float>, CompositeOverColorYCCA_SSE2<float>},
    {&OXELUID_CbYCrY709A_FLOAT, CompositeOverColorYCCA<float>, CompositeOverColorYCCA_SSE2<float>},
};

uint8_t WrappedByte(double code) { return Wrap<uint8_t>(oxelRnd(code)); }

OverColorLevels<uint8_t> ByteLevels(const koJXColor& color, double opacity, const _hmwUID& format) {
  const auto& [red, green, blue, alpha] = std::array{color.m_dfRed, color.m_dfGreen, color.m_dfBlue, color.m_dfAlpha};
  // The samples are premultiplied here: red 0.5 at alpha 0.5 becomes 255 * 0.25 = 63.75, stored as
  // 64.
  const double scale = UByte::kUnity * alpha;
  std::array samples = {WrappedByte(scale * red), WrappedByte(scale * green), WrappedByte(scale * blue),
                        WrappedByte(scale)};
  if (oxelIsFormatYCC(format)) {
    // Byte YCbCr has a black level of 16 for luma and 128 for chroma, so the colour is
    // premultiplied before the conversion; multiplying the finished codes by alpha would scale the
    // black level too.
    koJXColor(red * alpha, green * alpha, blue * alpha, alpha).GetColorAs24(samples.data(), YccModelOf(format));
    samples = SolidPair(samples, PairLayoutOf(format));
  }
  return {samples, WrappedByte(scale), WrappedByte(UByte::kUnity * opacity)};
}

/// For S2.14 and float, whose YCbCr is centred on 0 and so can be premultiplied after the conversion.
template <class Sample>
OverColorLevels<Sample> SignedLevels(const koJXColor& color, double opacity, const _hmwUID& format) {
  // The fourth entry is 1 so that the multiplication by alpha at the end turns it into the alpha
  // itself. For YCbCr all four entries are replaced by the samples of a pair.
  std::array straight = {color.m_dfRed, color.m_dfGreen, color.m_dfBlue, 1.0};
  if (oxelIsFormatYCC(format)) {
    std::array<float, 4> ycc = {};
    color.GetColorAsFloat(ycc.data(), YccModelOf(format));
    std::ranges::copy(SolidPair(ycc, PairLayoutOf(format)), straight.begin());
  }
  OverColorLevels<Sample> levels{.background_alpha = FromUnit<Sample>(color.m_dfAlpha),
                                 .opacity = FromUnit<Sample>(opacity)};
  for (int i = 0; i < 4; ++i) levels.background[i] = FromUnit<Sample>(straight[i] * color.m_dfAlpha);
  return levels;
}

}  // namespace

void koJXImgOverColor::Init() {
  m_oBackgroundColor = m_oDefaultColor;
  m_nInputPremultiplied = 0;
  m_dForegroundOpacity = 1;
}

int koJXImgOverColor::Verify() {
  if (koJXMonadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  // Verify looks up the output format and CheckImages the input format, so both must be in the
  // table.
  if (!FindKernel(kKernels, OutputFormat())) return Fail(oxelErrFormatNotSupported);
  if (m_dForegroundOpacity < 0 || m_dForegroundOpacity > 1) return Fail(oxelErrOpacityOutOfRange);
  return oxelSuccess;
}

// The kernels need colour and alpha together, so the images are never split.
int koJXImgOverColor::Execute() {
  // As koJXCompImg::Execute holds it, over the stages that it runs.
  const ColumnsReadBeside read_beside(*this, ChromaFilterColumns(m_bDoFiltering, m_pOutput));
  kojx::processor::MakeEnclosingFills();
  if (CheckImages() != oxelSuccess) return RefuseChecked();
  return RunStages(*this, Interruptible::kNo);
}

int koJXImgOverColor::CheckImages() {
  if (koJXMonadicPixelProc::CheckImages() != oxelSuccess) return oxelFailure;
  if (!FindKernel(kKernels, InputFormat())) return Fail(oxelErrFormatNotSupported);
  // The vector kernel for 8-bit 4:2:2 without alpha does not look at the row's mask, so a mask let
  // through here would be silently disregarded.
  if (m_pMask && oxelIsFormat8BitYCC422(InputFormat())) return Fail(oxelWarnMaskNotSupported);
  return oxelSuccess;
}

int koJXImgOverColor::DoEffect() {
  const _hmwUID format = InputFormat();
  const auto kernel = SelectKernel(kKernels, format, m_bUseSSE2);
  if (!kernel) return Fail(oxelErrFormatNotSupported);

  // All three sample types are prepared whatever the format, since a kernel may compute in another
  // type than it stores: the unclamped S2.14 arithmetic reads the float levels.
  const OverColorConstants constants{
      .levels = {ByteLevels(m_oBackgroundColor, m_dForegroundOpacity, format),
                 SignedLevels<int16_t>(m_oBackgroundColor, m_dForegroundOpacity, format),
                 SignedLevels<float>(m_oBackgroundColor, m_dForegroundOpacity, format)},
      .opacity = m_dForegroundOpacity,
      .background_alpha = m_oBackgroundColor.m_dfAlpha,
      .mode = m_nProcessingMode,
      .premultiplied = m_nInputPremultiplied != 0,
      .clamp_alpha = m_bClampAlphaWhenUsedAsOpacity != 0,
      .filter_alpha = m_bDoFiltering != 0,
      .use_sse2 = m_bUseSSE2 != 0,
      .input_columns = ColumnLimitsOf(m_oInputView, m_oProcessedRegion),
  };
  // A scratch row is as long as a row of colour, because the separate alphas are spread out to one
  // beside each colour sample: 8 pixels of 8-bit 4:2:2 need 16 bytes.
  const size_t row_bytes = size_t(m_oProcessedRegion.size.x) * m_oInputView.m_PixelStep;
  const RowOptions options{.order = Order::kAny,
                           .parallel_unless_observed = true,
                           .scratch_bytes = m_oInputView.m_bSepAlpha ? row_bytes : 0,
                           .scratch_rows = kOverColorScratchRows};
  return ForEachRow(options, [&](const Row& row) { kernel(row, constants); });
}

// Shifts the left edge of a run whose row pointers are already set. The colour, alpha and mask
// pointers each move by their own pixel size, and both regions move by the same columns, so that
// pointers and regions stay in step. The input moves by the output's pixel sizes, which requires
// the two images to have the same ones.
void koJXImgOverColor::SetStartOffsetX(int columns) {
  const int64_t pixel_bytes = int64_t{columns} * m_oOutputView.m_PixelStep;
  const int64_t alpha_bytes = int64_t{columns} * m_oOutputView.m_HelperChannelSize;
  MoveRowStart(m_pInStart, m_nInJump, pixel_bytes);
  MoveRowStart(m_pOutStart, m_nOutJump, pixel_bytes);
  MoveRowStart(m_pInAlphaStart, m_nInAlphaJump, alpha_bytes);
  MoveRowStart(m_pOutAlphaStart, m_nOutAlphaJump, alpha_bytes);
  MoveRowStart(m_pMaskStart, m_nMaskJump, int64_t{columns} * m_nMaskPixelSize);
  MoveLeftEdge(m_oProcessedRegion, columns);
  MoveLeftEdge(m_oFullProcessedRegion, columns);
}
