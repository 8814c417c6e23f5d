/*
 * Weaves two images of equal size and format into one: even lines come from the first input, odd
 * lines from the second. Execute checks the images, then either runs the stages or, for YCCA
 * formats, hands the three image pointers to a separate colour and alpha run. PrepareData decides
 * for each input whether it is read directly or from a copy, DoEffect copies rows through the
 * resulting views, and CleanData releases the copies.
 */
#include "jx/deinterlace/interlace.h"

#include "deinterlace/field_rows.h"
#include "jx/base/memory.h"
#include "jx/format/format.h"
#include "jx/image/roi_check.h"
#include "jx/processor/run_plan.h"
#include "processor/held_fills.h"
#include "processor/refusal.h"

using namespace kojx;
using namespace kojx::deinterlace;

void koJXInterlace::Init() {
  m_pInputImgB = nullptr;
  m_pInputACopy.Reset();
  m_pInputBCopy.Reset();
}

// Only a borrowed pointer is kept, so the caller's image must outlive the run.
void koJXInterlace::SetInputImgB(IHMWUnknown* image) { m_pInputImgB = Borrow(image); }

int koJXInterlace::Verify() {
  if (VerifyWithOutput() != oxelSuccess) return oxelFailure;
  if (!m_pInputImgB) return Fail(oxelErrNoInputImage);
  if (!koJXVerifyPixelArray(m_pInputImgB)) return Fail(oxelErrInputHasNoPixels);
  if (!HasAddressablePixels(m_pInputImgB)) return Fail(oxelErrFormatNotSupported);
  if (FormatOf(m_pOutputImg) != FormatOf(m_pInputImgB)) return Fail(oxelErrFormatsDiffer);
  if (BoundsOf(m_pInputImgB) != BoundsOf(m_pInputImg)) return Fail(oxelErrImageSizesDiffer);
  IWGImage* const inputs[] = {m_pInputImgB};
  // The second input is read at the same coordinates as the first, hence the zero offset.
  const koJXVector2l offsets[] = {{0, 0}};
  if (const int code = koJXVerifyROIAndMask(0, inputs, offsets, 1, m_pOutputImg, nullptr, BoundsOf(m_pInputImgB),
                                            m_oROI, m_oOutputOffset, 0, 0, 0)) {
    return Fail(code);
  }
  return oxelSuccess;
}

int koJXInterlace::CheckImages() {
  if (koJXFieldBasedImgProc::CheckImages() != oxelSuccess) return oxelFailure;
  if (!m_pInputImgB) return Fail(oxelErrNoInputImage);
  if (!koJXVerifyPixelArray(m_pInputImgB)) return Fail(oxelErrInputHasNoPixels);
  if (!HasAddressablePixels(m_pInputImgB)) return Fail(oxelErrFormatNotSupported);
  if (FormatOf(m_pOutputImg) != FormatOf(m_pInputImgB)) return Fail(oxelErrFormatsDiffer);
  if (BoundsOf(m_pInputImgB) != BoundsOf(m_pInputImg)) return Fail(oxelErrImageSizesDiffer);
  return oxelSuccess;
}

int koJXInterlace::Execute() {
  kojx::processor::MakeEnclosingFills();
  if (CheckImages() != oxelSuccess) return kojx::processor::RefuseAsVerifyDoes(*this, oxelFailure);
  if (oxelIsFormatYCCA(FormatOf(m_pInputImg))) {
    return RunColorThenAlpha({&m_pOutputImg, &m_pInputImg, &m_pInputImgB});
  }
  return RunStages(*this, Interruptible::kNo);
}

int koJXInterlace::PrepareData() {
  if (PrepareRegions()) return oxelSuccess;
  const koJXBbox2l clip = ClipInInput();
  const koJXVector2l shift = {-m_nShiftX, -m_nShiftY};
  // An input that is the output is read from a copy only where its rows move; unmoved rows would be copied onto
  // themselves, and the other input's rows are ones that it never supplies. Another image over the output's memory
  // is read from a copy always.
  const bool moves = (m_nShiftX != 0 || m_nShiftY != 0) && !(m_oOutputRegion & clip).IsEmpty();
  const auto bind = [&](IWGImage* input, iptr<IWGImage>& copy, koJXImageHelper& view) {
    if (input == m_pOutputImg ? moves : SharesMemory(input, m_pOutputImg)) {
      // The clip alone is enough, without extra rows, because each output row reads just its own
      // line.
      if (!CopyRegion(input, clip, copy)) return false;
      view = koJXImageHelper(copy, shift);
    } else {
      view = koJXImageHelper(input, shift);
    }
    return true;
  };
  if (!bind(m_pInputImg, m_pInputACopy, m_oInputAHelper) || !bind(m_pInputImgB, m_pInputBCopy, m_oInputBHelper)) {
    return Fail(oxelErrOutOfMemory);
  }
  m_oOutputHelper = koJXImageHelper(m_pOutputImg);
  // The first input's pixel step serves both, since the checks require equal formats.
  m_nLineByteCount = m_oInputAHelper.m_PixelStep * clip.size.x;
  m_bFirstLineEven = clip.offset.y % 2 == 0;
  return oxelSuccess;
}

int koJXInterlace::CleanData() {
  m_pInputACopy.Reset();
  m_pInputBCopy.Reset();
  return oxelSuccess;
}

int koJXInterlace::DoEffect() {
  const RowImages images = {.region = m_oEffectRegion, .out = &m_oOutputHelper};
  return ForEachRowOf(images, {.parallel = true}, [&](const Row& row) {
    const int line = row.y - m_nShiftY;
    const koJXImageHelper& in = line % 2 == 0 ? m_oInputAHelper : m_oInputBHelper;
    const unsigned char* source = in.GetPixelPtr(row.x, row.y);
    // The pointers are equal when an unmoved input is also the output; the row is then already in
    // place, and memory is not copied onto itself.
    if (source != row.out) koJXMemCopy(source, row.out, size_t(m_nLineByteCount), 1);
  });
}
