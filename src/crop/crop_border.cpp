/*
 * Holds the crop, border, softness and falloff settings, checks them against the input, and runs
 * the crop over the processed region. Verify checks formats, colours, lengths and mask in that
 * order, and CheckLengths and DoEffect both take their rectangle from CroppedBox, so what is
 * checked is what is drawn. DoEffect copies the settings, adds the options kept in the processor's
 * own members, and lets koJXCropBorderImageInternal draw the kept rectangle. What remains of the
 * processed region is then filled with the default colour.
 */
#include "jx/crop/crop_border.h"

#include "jx/base/uid_list.h"
#include "jx/color/color_samples.h"
#include "jx/format/format.h"
#include "jx/processor/fill.h"
#include "jx/processor/row_runner.h"

using namespace kojx;

namespace {

// Verify and DoEffect look up the output's format here. Whether the input's format goes with it is
// left to the engine, which may still refuse the pair.
constexpr const _hmwUID* kFormats[] = {
    &OXELUID_RGBA_RAW_32,   &OXELUID_RGBA_S2_14,       &OXELUID_RGBA_FLOAT,    &OXELUID_BGRA_RAW_32_VIDEO,
    &OXELUID_CbYCrYA_24,    &OXELUID_CbYCrY709A_24,    &OXELUID_CbYCrYA_S2_14, &OXELUID_CbYCrY709A_S2_14,
    &OXELUID_CbYCrYA_FLOAT, &OXELUID_CbYCrY709A_FLOAT,
};

// The sums are made in 64 bits, as two unsigned widths could wrap: 4294967295 + 1 would come out
// as 0 and seem to fit. Widths that use up the size exactly still fit.
bool Fits(const Sides<unsigned>& widths, const koJXVector2l& size) {
  return int64_t{widths.left} + widths.right <= size.x && int64_t{widths.top} + widths.bottom <= size.y;
}

bool IsWithin(const Sides<unsigned>& inner, const Sides<unsigned>& outer) {
  return inner.left <= outer.left && inner.right <= outer.right && inner.top <= outer.top &&
         inner.bottom <= outer.bottom;
}

}  // namespace

void koJXCropBorderImg::Init() {
  settings_ = {};
  SetDoFiltering(1);
  SetClampAlphaWhenUsedAsOpacity(1);
}

int koJXCropBorderImg::IsFormatSupported(const _hmwUID& format) { return Lists(kFormats, format); }

// Keeps each crop twice, as given and rounded down: a left crop of 10.75 is stored as 10.75 and as
// 10.
void koJXCropBorderImg::SetCropping(double left, double right, double top, double bottom) {
  const auto whole = [](double crop) { return Wrap<unsigned>(oxelRndDown(crop)); };
  settings_.crop = {left, right, top, bottom};
  settings_.whole_crop = {whole(left), whole(right), whole(top), whole(bottom)};
}

void koJXCropBorderImg::SetBorderSize(unsigned left, unsigned right, unsigned top, unsigned bottom) {
  settings_.border = {left, right, top, bottom};
}

void koJXCropBorderImg::SetBorderSoftness(unsigned left, unsigned right, unsigned top, unsigned bottom) {
  settings_.softness = {left, right, top, bottom};
}

void koJXCropBorderImg::SetOpacityFalloff(unsigned left, unsigned right, unsigned top, unsigned bottom) {
  settings_.falloff = {left, right, top, bottom};
}

// Crops are rounded down, so a column that is cut in part stays in the box. With a width of 100, a
// left crop of 10.75 and a right crop of 5.5, the box begins at 10 and is 100 - 10 - 5 = 85 wide.
// Crops that overlap give a negative size, which CheckLengths looks for.
koJXBbox2l koJXCropBorderImg::CroppedBox() const {
  const koJXVector2l size = BoundsOf(m_pInput).size;
  const int left = oxelRndDown(settings_.crop.left);
  const int top = oxelRndDown(settings_.crop.top);
  return {left, top, Saturate<int>(int64_t{size.x} - left - oxelRndDown(settings_.crop.right)),
          Saturate<int>(int64_t{size.y} - top - oxelRndDown(settings_.crop.bottom))};
}

int koJXCropBorderImg::Verify() {
  if (koJXMonadicPixelProcBase::Verify() != oxelSuccess) return oxelFailure;
  if (!Query<IWGImage2>(m_pInput) || !Query<IWGImage2>(m_pOutput)) return Fail(oxelErrOutputHasNoPixels);
  if (!IsFormatSupported(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  if (const int error = CheckColors()) return Fail(error);
  if (const int error = CheckLengths()) return Fail(error);
  return FailIf(CheckModeAndMask());
}

int koJXCropBorderImg::CheckColors() const {
  if (IsTransparentButNotBlack(m_oDefaultColor)) return oxelErrTransparentColorNotBlack;
  // Written as a test for being in range, so that a NaN opacity fails both comparisons and is
  // refused.
  return settings_.opacity >= 0 && settings_.opacity <= 1 ? oxelErrNone : oxelErrOpacityOutOfRange;
}

// The order decides which error is reported when several lengths are wrong. With 85 columns
// remaining, borders of 40 and 45 fit, while 40 and 46 do not. The falloff is measured against the
// same remaining size, not against what the borders leave.
int koJXCropBorderImg::CheckLengths() const {
  const koJXVector2l remaining = CroppedBox().size;
  if (!IsWithin(settings_.softness, settings_.border)) return oxelErrInvalidBorder;
  if (remaining.x < 0 || remaining.y < 0) return oxelErrCropTooLarge;
  if (!Fits(settings_.border, remaining)) return oxelErrInvalidBorder;
  return Fits(settings_.falloff, remaining) ? oxelErrNone : oxelErrFalloffTooLarge;
}

// A mask box that leaves out a part of the input counts as a mask, even with no mask image set.
// DoEffect hands the engine no mask, so such settings must be refused here.
int koJXCropBorderImg::CheckModeAndMask() const {
  const bool is_masked = m_pMask || m_oMaskBox.offset != koJXVector2l() || !m_oMaskBox.Contains(BoundsOf(m_pInput));
  return m_nProcessingMode == koJXModeAllChannels && !is_masked ? oxelErrNone : oxelErrInvalidMaskChannel;
}

int koJXCropBorderImg::Execute() { return koJXImgProc::Execute(); }

int koJXCropBorderImg::DoEffect() {
  if (m_oProcessedRegion.IsEmpty()) return oxelSuccess;
  if (!Query<IWGImage2>(m_pInput) || !Query<IWGImage2>(m_pOutput)) return Fail(oxelErrOutputHasNoPixels);
  if (!IsFormatSupported(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  // The engine reads the input itself, its rows in parallel: an input that the output lies over elsewhere than on
  // its own pixels is read from a copy, as rows could otherwise take pixels that the run has written already, on
  // another thread or in an earlier row. In place, each row reads its own pixels before it writes them.
  iptr<IWGImage> source(m_pInput);
  if (m_pInput != m_pOutput && SharesMemory(m_pInput, m_pOutput)) {
    IWGImage* copy = nullptr;
    if (BufferImage(m_pInput, &copy, BoundsOf(m_pInput)) != oxelSuccess) return Fail(oxelErrOutOfMemory);
    source.Attach(copy);
  }
  const auto input = Query<IWGImage2>(source.Get());
  const auto output = Query<IWGImage2>(m_pOutput);
  if (!input) return Fail(oxelErrOutputHasNoPixels);

  // A copy, so that the options added below do not end up in the stored settings.
  koJXCropBorderImgAttributes attributes = settings_;
  attributes.use_sse2 = m_bUseSSE2;
  attributes.default_color = m_oDefaultColor;
  attributes.filter_chroma_alpha = m_bDoFiltering;
  attributes.clamp_alpha = m_bClampAlphaWhenUsedAsOpacity;

  koJXBbox2l kept = CroppedBox() & BoundsOf(m_pInput) & m_oProcessedRegion;
  int error = oxelErrNone;
  if (koJXCropBorderImageInternal(attributes, input, /*source_premultiplied=*/0, /*force_premultiplied=*/0,
                                  /*premultiplied_output=*/1, kept, output, &error) != oxelSuccess) {
    // The pair of formats was refused before anything was written: Verify's code for it.
    if (error) return Fail(error);
    return Fail(FormatOf(m_pInput) != OutputFormat() ? oxelErrFormatsDiffer : oxelErrFormatNotSupported);
  }
  // An error during the run comes back with oxelSuccess as the return value and its code here, so
  // both have to be tested.
  if (error) return Fail(error);
  // This must follow the engine, which widens 4:2:2 columns to pairs and so writes beyond `kept`:
  // for columns 11 to 20 it can write 10 to 23. The fill then puts the default colour over the
  // extra columns that lie in the processed region.
  const int filled = koJXFillImageWithColor(output, m_oDefaultColor, m_nProcessingMode, &m_oProcessedRegion, &kept);
  return filled < 0 ? oxelFailure : oxelSuccess;
}
