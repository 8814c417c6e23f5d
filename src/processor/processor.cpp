/*
 * Keeps the settings that a processor's runs share and starts its row and band walks with them.
 * ForEachRow and ForEachBand gather those settings through GetRunSettings, hand them to WalkRows
 * or WalkBands, and pass the resulting error code to FailIf. Apart from that, ExtractJumps turns
 * an image and a position into raw pointers and byte jumps; its overloads for a pixel buffer and
 * for an IWGImage end in the one that takes a koJXImageHelper.
 */
#include "jx/processor/processor.h"

#include <mutex>

#include "jx/base/globals.h"
#include "jx/base/interface_ptr.h"
#include "jx/base/optional_output.h"
#include "jx/image/image_tools.h"

using namespace kojx;

namespace {

// One lock for all processors, so writes of last errors take turns even between unrelated effects.
constinit std::mutex last_error_mutex;

/// Either address may lie outside the image.
int BytesBetween(const void* from, const void* to) {
  // Subtracts integers, since pointer subtraction is undefined across separate arrays. A step
  // backwards comes out negative: from address 1000 to 400 gives -600.
  return Wrap<int>(reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from));
}

// Moves on by one row at most, which suffices while the mode skips only one field.
int NextRowToWrite(int y, unsigned mode) { return koJXImageHelper::SkipLine(y, mode) ? Wrap<int>(y + int64_t{1}) : y; }

}  // namespace

koJXProcessor::koJXProcessor() : m_bUseSSE2(UseSse2()) { Init(); }

koJXProcessor::~koJXProcessor() = default;

void koJXProcessor::Init() {
  SetInterruptFct(nullptr, nullptr);
  m_nProcessingMode = koJXModeColor;
  m_nProcessingConcurrency = koJXAutoConcurrency;
  m_nProcessorGroup = koJXAnyProcessorGroup;
  m_oLastError.Init();
}

int koJXProcessor::Verify() { return oxelSuccess; }

void koJXProcessor::SetInterruptFct(int (*function)(), volatile int* flag) {
  // Storing AlwaysFalse for null keeps the pointer callable without a check, and IsWatched
  // compares against it to see that no function is listening.
  m_pfnInterrupt = function ? function : AlwaysFalse;
  m_pnInterrupt = flag;
}

int koJXProcessor::AlwaysFalse() { return 0; }

void koJXProcessor::SetLastError(const oxelError& error) {
  const std::lock_guard lock(last_error_mutex);
  m_oLastError = error;
}

int koJXProcessor::Fail(int code) {
  SetLastError(oxelError(code));
  return oxelFailure;
}

void koJXProcessor::GetImg(IHMWUnknown* object, const _hmwUID& iid, void** out) {
  if (!out) return;
  *out = nullptr;
  // The reference that QueryInterface adds is given back at once, so the caller borrows the
  // pointer and must keep the object alive by other means.
  if (object && object->QueryInterface(iid, out) >= 0) object->Release();
}

RunSettings koJXProcessor::GetRunSettings() const {
  // A concurrency of 1 also makes Resolve leave rows marked parallel_unless_observed in their
  // given order.
  return {.mode = m_nProcessingMode,
          .concurrency = rows_as_on_one_thread_ ? 1u : m_nProcessingConcurrency,
          .processor_group = m_nProcessorGroup,
          .interrupt = {m_pfnInterrupt, m_pnInterrupt}};
}

int koJXProcessor::ForEachRow(const RowOptions& options, RowFunction body) {
  return ForEachRowOf(GetRowImages(), options, body);
}

int koJXProcessor::ForEachRow(const koJXBbox2l& region, const RowOptions& options, RowFunction body) {
  RowImages images = GetRowImages();
  images.region = region;
  return ForEachRowOf(images, options, body);
}

int koJXProcessor::ForEachRowOf(const RowImages& images, const RowOptions& options, RowFunction body) {
  return FailIf(WalkRows(GetRunSettings(), images, options, body).error);
}

int koJXProcessor::ForEachBand(const koJXBbox2l& region, BandFunction body) {
  return FailIf(WalkBands(GetRunSettings(), region, body).error);
}

void koJXProcessor::ExtractJumps(const koJXImageHelper& view, int x, int y, unsigned width, void** start, void** row_y,
                                 void** row_y1, unsigned* pixel_size, int* jump, int* field_jump, void** alpha_start,
                                 int* alpha_jump, unsigned mode) {
  if (!view.m_pImage) return;
  const auto plus = [](int base, int64_t distance) { return Wrap<int>(base + distance); };
  const int end_x = plus(x, width);
  const int first = NextRowToWrite(y, mode);
  // Where the mode skips even rows, y = 4 gives first = 5 and second = 7, so the jump passes over
  // row 6.
  const int second = NextRowToWrite(plus(first, 1), mode);

  StoreIfWanted(row_y, view.GetPixelPtr(x, y));
  StoreIfWanted(row_y1, view.GetPixelPtr(x, plus(y, 1)));
  StoreIfWanted(pixel_size, view.m_PixelStep);
  // Goes from the end of row y to the start of y + 2 whatever the mode: with rows 100 bytes apart
  // and 40 bytes wide, 160.
  StoreIfWanted(field_jump, BytesBetween(view.GetPixelPtr(end_x, y), view.GetPixelPtr(x, plus(y, 2))));

  if (view.m_bSplitField && HasAll(mode, koJXModeSkipAllLines)) {
    StoreIfWanted(start, nullptr);
    StoreIfWanted(jump, 0);
  } else if (view.m_bSplitField && !HasAny(mode, koJXModeSkipAllLines)) {
    StoreIfWanted(start, view.m_pVideoArray);
    StoreIfWanted(jump, view.m_pImage->GetVideoLinePadding());
  } else {
    StoreIfWanted(start, view.GetPixelPtr(x, first));
    StoreIfWanted(jump, BytesBetween(view.GetPixelPtr(end_x, first), view.GetPixelPtr(x, second)));
  }

  // Without separate alpha both alpha outputs stay untouched, so a caller must preset them.
  if (view.m_bSepAlpha) {
    StoreIfWanted(alpha_start, view.GetAlphaPtr(x, first));
    StoreIfWanted(alpha_jump, BytesBetween(view.GetAlphaPtr(end_x, first), view.GetAlphaPtr(x, second)));
  }
}

void koJXProcessor::ExtractJumps(IWGImage* image, int x, int y, unsigned width, void** start, void** row_y,
                                 void** row_y1, unsigned* pixel_size, int* jump, int* field_jump, void** alpha_start,
                                 int* alpha_jump, unsigned mode) {
  ExtractJumps(koJXImageHelper(image), x, y, width, start, row_y, row_y1, pixel_size, jump, field_jump, alpha_start,
               alpha_jump, mode);
}

void koJXProcessor::ExtractJumps(void* pixels, const _hmwUID& format, int image_width, int image_height, int x, int y,
                                 unsigned width, void** start, void** row_y, void** row_y1, unsigned* pixel_size,
                                 int* jump, int* field_jump, void** alpha_start, int* alpha_jump, unsigned mode) {
  iptr<IWGImage> image;
  // A null buffer or a failed step returns with no output written and no error recorded.
  if (!pixels || koJXCreateImage(IID_IWGImage, image.Receive()) < 0) return;
  if (image->SetFormat(format) < 0 || image->SetRes(image_width, image_height) < 0) return;
  if (image->SetPixelArray(pixels) < 0) return;
  ExtractJumps(image, x, y, width, start, row_y, row_y1, pixel_size, jump, field_jump, alpha_start, alpha_jump, mode);
}
