/*
 * Decides which YCbCr pairs can be converted, checks that a region may start where it does, and
 * runs the chosen row routine over the image. Verify tests formats and columns before any work,
 * and DoEffect tests them again on the actual views. ChooseRoutine then picks by sampling first
 * and by matrix second, and adds an alpha routine where the output has an alpha plane. The routine
 * is shared by all rows, which may run in parallel, so whatever changes along a row has to live in
 * the call, the Row or its dither.
 */
#include "jx/convert/ycc_to_ycc.h"

#include "convert/row_order.h"
#include "convert/ycc/to_ycc/layout_routines.h"

using namespace kojx;
using namespace kojx::convert;
using enum ChannelKind;

namespace {

// S2.14 and V210 are taken as 4:2:2 alone. The other three depths pass in either sampling.
bool HasConvertibleDepth(const FormatInfo& format) {
  const ChannelKind kind = format.kind;
  return kind == k8Bit || kind == k10_6 || kind == kFloat || (format.IsYcc422() && (kind == kS2_14 || kind == kV210));
}

bool AcceptsChangeOfMatrix(const FormatInfo& from, const FormatInfo& to) {
  if (!from.IsYcc422() || !to.IsYcc422()) return false;
  // Equal depths pass before the float test, so float to float is taken. Otherwise one side has to
  // be S2.14 and neither may be float: 8-bit to S2.14 passes, 8-bit to 10.6 does not.
  if (from.kind == to.kind) return true;
  return (from.kind == kS2_14 || to.kind == kS2_14) && from.kind != kFloat && to.kind != kFloat;
}

// The tests depend on their order: the first settles all 4:4:4:4 outputs, so 4:4:4:4 to itself is
// refused, and the last two lines see 4:2:2 on both sides.
bool AcceptsWithinMatrix(const FormatInfo& from, const FormatInfo& to) {
  if (to.IsYcc4444()) return from.IsYcc422() && from.kind != kV210;
  if (from.IsYcc4444()) {
    if (from.kind == kFloat) return to.kind != kV210;
    return to.kind == (from.kind == k8Bit ? k8Bit : kS2_14);
  }
  if (from.kind != to.kind || from.kind == k8Bit) return true;
  // At equal depth above 8 bits there is work to do only if an alpha plane is gained or lost, and
  // that is taken for S2.14 and float.
  return (from.kind == kS2_14 || from.kind == kFloat) && from.HasAlpha() != to.HasAlpha();
}

bool ChangesMatrix(const FormatInfo& from, const FormatInfo& to) { return from.Is601() != to.Is601(); }

/// Whether rows that start at these columns keep Cb and Cr apart, and V210 words whole.
bool CanStartAt(const FormatInfo& from, int input_column, const FormatInfo& to, int output_column) {
  if (IsInsideV210Group(from, input_column) || IsInsideV210Group(to, output_column)) return false;
  const bool inside_input_pair = from.HasPixelPairs() && input_column % 2 != 0;
  const bool inside_output_pair = to.HasPixelPairs() && output_column % 2 != 0;
  // Both sides must start at the same half of a pair, or Cb would land on Cr. Columns 3 and 5 fit
  // together, 3 and 4 do not. A change of matrix needs both chroma values of a pair, so it cannot
  // start at an odd column at all.
  return inside_input_pair == inside_output_pair && !(inside_input_pair && ChangesMatrix(from, to));
}

/// For an accepted pair. Empty where no routine fits the layouts.
RowRoutine ChooseRoutine(const LayoutConversion& conversion) {
  const FormatInfo& from = conversion.from;
  const FormatInfo& to = conversion.to;
  if (from.order == ComponentOrder::kYCbCrA || to.order == ComponentOrder::kYCbCrA) return {};
  if (to.IsYcc4444()) return UpsampleRoutine(conversion);
  if (from.IsYcc4444()) return DownsampleRoutine(conversion);

  // Both colour routines write 4:2:2 samples and leave the alpha plane alone, so it gets a routine
  // of its own, run after the colour on the same row.
  RowRoutine color = ChangesMatrix(from, to) ? MatrixRoutine(conversion) : DepthRoutine(conversion);
  if (!color || !to.HasAlphaPlane()) return color;
  return [color, alpha = AlphaPlaneRoutine(conversion)](const Row& row, const RowDither& dither) {
    color(row, dither);
    alpha(row, dither);
  };
}

}  // namespace

// False exactly for the pairs for which ChooseRoutine finds no routine.
bool kojx::convert::YccToYccHasRows(const FormatInfo& from, const FormatInfo& to) {
  if (from.order == ComponentOrder::kYCbCrA || to.order == ComponentOrder::kYCbCrA) return false;
  return !(ChangesMatrix(from, to) && from.kind == kV210 && to.kind == kV210);
}

void koJXYCCA2YCCA::Init() {
  m_bDoFiltering = 1;
  m_bDoDithering = 0;
}

// This can accept a pair that has no rows, so Verify also asks YccToYccHasRows.
int koJXYCCA2YCCA::IsFormatSupported(const _hmwUID& source, const _hmwUID& destination) {
  const FormatInfo& from = FindFormat(source);
  const FormatInfo& to = FindFormat(destination);
  if (!from.IsYcc() || !to.IsYcc() || !HasConvertibleDepth(from) || !HasConvertibleDepth(to)) return 0;
  return ChangesMatrix(from, to) ? AcceptsChangeOfMatrix(from, to) : AcceptsWithinMatrix(from, to);
}

int koJXYCCA2YCCA::Verify() {
  if (koJXMonadicConvertProc::Verify() != oxelSuccess) return oxelFailure;
  const _hmwUID source = FormatOf(m_pInput);
  const bool converts =
      IsFormatSupported(source, OutputFormat()) && YccToYccHasRows(FindFormat(source), FindFormat(OutputFormat()));
  if (VerifyPair(converts, oxelErrFormatRefused) != oxelSuccess) return oxelFailure;

  const koJXBbox2l read = m_oROI & BoundsOf(m_pInput);
  // The output column of the first pixel that is really read. If the region starts at -3, the
  // input at 0 and the output offset is 0, reading starts at 0 and writing at 3, which two 4:2:2
  // formats cannot do.
  const koJXVector2l written = read.offset - m_oROI.offset + m_oOutputOffset;
  // Columns do not matter if nothing is read or no row is converted, so such a call succeeds.
  if (read.IsEmpty() || !ConvertsAnyRow() ||
      CanStartAt(FindFormat(source), read.offset.x, FindFormat(OutputFormat()), written.x)) {
    return oxelSuccess;
  }
  return Fail(oxelErrInvalidYCCRegion);
}

int koJXYCCA2YCCA::CheckImages() {
  if (koJXMonadicConvertProc::CheckImages() != oxelSuccess) return oxelFailure;
  return CheckPairsAsVerifyDoes();
}

int koJXYCCA2YCCA::DoEffect() {
  const koJXBbox2l& region = m_oFullProcessedRegion;
  const FormatInfo& from = FindFormat(m_oInputView.m_Format);
  const FormatInfo& to = FindFormat(m_oOutputView.m_Format);
  if (!IsFormatSupported(m_oInputView.m_Format, m_oOutputView.m_Format)) return RefusePair(oxelErrFormatRefused);
  const RowRoutine routine = ChooseRoutine(
      {{from, to, ColumnLimitsOf(m_oInputView, region), m_bUseSSE2 != 0, m_bDoFiltering != 0}, m_oOutputView.m_Width});
  if (!routine) return RefusePair(oxelErrFormatRefused);
  // The region is in output coordinates, so the view's offset is added to get the input column.
  if (!CanStartAt(from, region.offset.x + m_oInputView.m_OffsetX, to, region.offset.x)) {
    return RefusePair(oxelErrInvalidYCCRegion);
  }

  const bool changes_matrix = ChangesMatrix(from, to);
  // The matrix routine ignores its dither, so none is set up for it.
  const bool dithers = m_bDoDithering && !changes_matrix;
  const bool has_v210 = from.kind == kV210 || to.kind == kV210;
  const RowOptions options = {.poll = changes_matrix ? Poll::kFunctionAfterEachRow : Poll::kNever,
                              .parallel = true,
                              .scratch_bytes = has_v210 ? 2 * sizeof(float) * region.size.x : 0,
                              .scratch_rows = kScratchRows};
  return ForEachRow(OneThreadOverInput(options, GetRowImages()), [&](const Row& row) {
    // The dither depends on the row's position in the input and not on the order in which rows are
    // run, so parallel runs give the same result.
    routine(row, dithers ? RowDither(row.y + m_oInputView.m_OffsetY) : RowDither());
  });
}

void prefetch_src_aligned_128(const unsigned char* /*source*/, unsigned /*size*/) {}
