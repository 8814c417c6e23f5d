/*
 * Holds the parameters that the composites of two images share, checks them before a run and hands
 * them to the row code as one context. Init sets the defaults, and setting an image then reads the
 * matching premultiplied flag from that image's attribute. Verify checks format and parameters,
 * and Execute runs the base class inside WithCodeOfVerify, with TellsCodeOfVerify as its
 * condition. FillProcContext points the context at the helper views, so these have to be set up by
 * then.
 */
#include "jx/composite/composite_base.h"

#include "composite/pair_alpha_row.h"
#include "jx/base/uid_list.h"
#include "jx/format/format_predicates.h"
#include "jx/format/format_uids.h"
#include "processor/read_beside.h"
#include "processor/refusal.h"

using namespace kojx;
using namespace kojx::composite;

namespace {

constexpr const _hmwUID* kRgbaFormats[] = {&OXELUID_RGBA_RAW_32, &OXELUID_RGBA_S2_14, &OXELUID_RGBA_FLOAT};

constexpr const _hmwUID* kYccaFormats[] = {
    &OXELUID_CbYCrYA_24,       &OXELUID_CbYCrY709A_24, &OXELUID_CbYCrYA_S2_14,
    &OXELUID_CbYCrY709A_S2_14, &OXELUID_CbYCrYA_FLOAT, &OXELUID_CbYCrY709A_FLOAT,
};

/// Without an image the flag stays as it is.
void ReadPremultiplied(IWGImage* image, int& flag) {
  if (image) image->GetAttributes(koJXImageAttrPremultiplied, &flag);
}

}  // namespace

int koJXCompImg::Init() {
  m_dfMix = 1;
  m_nAlphaMode = koJXAlphaModeComputed;
  // Both inputs count as not premultiplied, and the output as premultiplied, until a setter below
  // reads the attribute from an image.
  m_bBackPremultiplied = 0;
  m_bFrontPremultiplied = 0;
  m_bOutputPremultiplied = 1;
  m_bOutputPremultFromBack = 0;
  m_bMixAppliesToBack = 0;
  m_bFrontUnpremultiplied = 0;
  m_bClampToUnitRange = 0;
  m_bPremultiplyForArithmetic = 0;
  m_dfOpacity = 1;
  m_nLumaColorModel = oxelColorModelYCC;
  SetDoFiltering(1);
  SetClampAlphaWhenUsedAsOpacity(1);
  return oxelSuccess;
}

void koJXCompImg::SetInputImgA(IHMWUnknown* back) {
  koJXDyadicImgProc::SetInputImgA(back);
  // Read after the base class has taken the image; before that, m_pInputImgA would still be the
  // earlier input.
  ReadPremultiplied(m_pInputImgA, m_bBackPremultiplied);
}

void koJXCompImg::SetInputImgB(IHMWUnknown* front) {
  koJXDyadicImgProc::SetInputImgB(front);
  ReadPremultiplied(m_pInputImgB, m_bFrontPremultiplied);
}

void koJXCompImg::SetOutputImg(IHMWUnknown* output) {
  koJXImgProc::SetOutputImg(output);
  ReadPremultiplied(m_pOutput, m_bOutputPremultiplied);
}

bool koJXCompImg::IsFormatSupported(_hmwUID format) const { return Lists(kRgbaFormats, format); }

bool koJXCompImgSupportingYuva422::IsFormatSupported(_hmwUID format) const {
  return Lists(kRgbaFormats, format) || Lists(kYccaFormats, format);
}

int koJXCompImg::Verify() {
  if (const int result = VerifyWholeRun(); result != oxelSuccess) return result;
  if (!IsFormatSupported(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  if (m_dfMix < 0 || m_dfMix > 1) return Fail(oxelErrMixOutOfRange);
  if (m_nAlphaMode < koJXAlphaModeZero || m_nAlphaMode > koJXAlphaModeComputed) return Fail(oxelErrInvalidAlphaMode);
  // Both steps need RGB, so a format from the wider list of koJXCompImgSupportingYuva422 can still
  // be refused here: OXELUID_CbYCrYA_24 passes with both flags at 0 and fails with either one set.
  const bool needs_rgb = m_bFrontUnpremultiplied || m_bClampToUnitRange;
  if (needs_rgb && !oxelIsFormatRGB(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  return oxelSuccess;
}

int koJXCompImg::Execute() {
  // An input that the run writes is read from a copy that holds the columns which the chroma filter reads beside the
  // region, as they were: in place, one row may read them after another wrote them, or a row after writing them.
  const processor::ColumnsReadBeside read_beside(*this, processor::ChromaFilterColumns(m_bDoFiltering, m_pOutput));
  // read_beside lives until this call has returned, so its scope must not be narrowed to the lines
  // before the run.
  return processor::WithCodeOfVerify(
      *this, [this] { return koJXImgProc::Execute(); }, [this] { return TellsCodeOfVerify(); });
}

bool koJXCompImg::TellsCodeOfVerify() const {
  // The kernels refuse a format that they do not take without a code, or with oxelErrFormatNotSupported where the
  // mode takes its family.
  return processor::HasAlphaInEachPixel(OutputFormat()) || GetLastError().IsNoError() ||
         GetLastError().GetErrorCode() == oxelErrFormatNotSupported;
}

void koJXCompImg::FillProcContext(koJXCompImgProcContext& context) const {
  // Taken from each input's own helper over the same region, so the back and the front may have
  // different first and last columns.
  const ColumnLimits back_columns = ColumnLimitsOf(m_oHelperA, m_CommonRegion);
  const ColumnLimits front_columns = ColumnLimitsOf(m_oHelperB, m_CommonRegion);
  // The images and the mask are stored as addresses of this object's members, so the context must
  // not outlive the object. The numbers and flags are copies, and a parameter changed later needs
  // a new fill. A flag counts as set at any nonzero value.
  context = {.backImage = &m_oHelperA,
             .frontImage = &m_oHelperB,
             .outputImage = &m_oHelperOutput,
             .backIsDominant = IsADominant(),
             .maskImage = &m_oMaskView,
             .processingMode = m_nProcessingMode,
             .region = m_CommonRegion,
             .useSSE2 = m_bUseSSE2 != 0,
             .interruptFct = m_pfnInterrupt,
             .mix = m_dfMix,
             .mixAppliesToBack = m_bMixAppliesToBack != 0,
             .opacity = m_dfOpacity,
             .alphaMode = m_nAlphaMode,
             .frontUnpremultiplied = m_bFrontUnpremultiplied != 0,
             .clampToUnitRange = m_bClampToUnitRange != 0,
             .premultiplyForArithmetic = m_bPremultiplyForArithmetic != 0,
             .backPremultiplied = m_bBackPremultiplied != 0,
             .frontPremultiplied = m_bFrontPremultiplied != 0,
             .lumaColorModel = m_nLumaColorModel,
             .clampAlpha = m_bClampAlphaWhenUsedAsOpacity != 0,
             .doFiltering = m_bDoFiltering != 0,
             .backFirstColumn = back_columns.first,
             .backLastColumn = back_columns.last,
             .frontFirstColumn = front_columns.first,
             .frontLastColumn = front_columns.last};
}

void koJXCompImg::MarkOutputPremultiplied(bool premultiplied) {
  // The member follows only once the image has accepted the attribute. Without an output, or on a
  // negative result, it keeps its earlier value, so that the two do not drift apart.
  if (m_pOutput && m_pOutput->SetAttributes(koJXImageAttrPremultiplied, premultiplied) >= 0) {
    m_bOutputPremultiplied = premultiplied;
  }
}
