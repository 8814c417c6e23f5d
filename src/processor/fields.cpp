/*
 * Splits a frame into two images of its even and odd rows, and weaves two such fields back into
 * one frame. Both directions allocate the result with MakeLike and copy rows in parallel. Row y of
 * a field is row 2y of the frame for the even field and 2y + 1 for the odd one.
 */
#include "jx/processor/fields.h"

#include "jx/base/parallel_rows.h"
#include "jx/image/image_tools.h"
#include "jx/image/plane_layout.h"
#include "jx/image/region_copy.h"
#include "jx/image/roi_check.h"

using namespace kojx;

namespace {

// The values take part in the row arithmetic: each is the frame row that its field starts with.
enum Parity { kEven, kOdd };

bool HasContiguousAlpha(const koJXImageHelper& view) {
  return view.m_pImage && view.m_pImage->GetAttribute(koJXImageAttrContigAlpha);
}

bool LacksMemory(const koJXImageHelper& view) {
  return !view.Bounds().IsEmpty() && !koJXVerifyPixelArray(view.m_pImage);
}

// Both views must have an image, since the packings are read through it. The even field may have
// one row more: a frame of 5 rows has fields of 3 and 2.
bool AreFieldsOfOneFrame(const koJXImageHelper& even, const koJXImageHelper& odd) {
  const PixelPacking even_packing = PixelPacking::Of(*even.m_pImage);
  const PixelPacking odd_packing = PixelPacking::Of(*odd.m_pImage);
  const int64_t extra_rows = int64_t{even.m_Height} - odd.m_Height;
  return even_packing.video.SameDensity(odd_packing.video) && even_packing.alpha.SameDensity(odd_packing.alpha) &&
         even.m_HelperChannelSize == odd.m_HelperChannelSize && even.m_Width == odd.m_Width &&
         (extra_rows == 0 || extra_rows == 1);
}

/// Makes an image with the format and the width of `model`.
int MakeLike(const koJXImageHelper& model, int64_t height, bool contiguous_alpha, iptr<IWGImage2>& image) {
  // Heights come in as 64 bits because two fields together can exceed an int.
  if (height > INT32_MAX) return oxelResultInvalidArgument;
  const unsigned flags = contiguous_alpha ? unsigned{koJXAllocContigAlpha} : 0;
  return koJXCreateAndAllocImage(IID_IWGImage2, model.m_Width, int(height), model.GetFormat(), flags, image.Receive());
}

// The body runs on several threads at once, in no fixed order of rows, so each call may write only
// its own row.
template <class Body>
void ForEachRowOf(const koJXImageHelper& image, unsigned concurrency, const Body& body) {
  koJXTBBExecute(0, image.m_Height, Saturate<int>(concurrency), koJXAnyProcessorGroup, [&](const RowRange& rows) {
    for (int y = rows.begin(); y < rows.end(); ++y) body(y);
  });
}

/// What the two fields of a split have in common.
struct Split {
  koJXImageHelper frame;
  bool contiguous_alpha;
  unsigned concurrency;

  int MakeField(Parity parity, const _hmwUID& iid, iptr<IHMWUnknown>& out) const {
    iptr<IWGImage2> image;
    // The even field gets the extra row of an odd height: 5 rows give (5 + 1) / 2 = 3 even and 5 /
    // 2 = 2 odd.
    const int64_t height = (int64_t{frame.m_Height} + (parity == kEven)) / 2;
    if (const int result = MakeLike(frame, height, contiguous_alpha, image); result < 0) return result;

    const koJXImageHelper field(image);
    const RowCopier copier(frame, field, 0, frame.m_Width);
    ForEachRowOf(field, concurrency, [&](int y) { copier.CopyRow(2 * y + parity, y); });
    return image->QueryInterface(iid, out.Receive());
  }
};

}  // namespace

int koJXSplitFields(IHMWUnknown* frame, const _hmwUID& even_iid, void** even_out, const _hmwUID& odd_iid,
                    void** odd_out, unsigned concurrency) {
  if (even_out) *even_out = nullptr;
  if (odd_out) *odd_out = nullptr;
  const koJXImageHelper view(frame);
  if (LacksMemory(view)) return oxelResultNullPointer;

  // A request for IWGImage on either side gives both fields contiguous alpha.
  const bool contiguous_alpha = even_iid == IID_IWGImage || odd_iid == IID_IWGImage || HasContiguousAlpha(view);
  const Split split = {view, contiguous_alpha, concurrency};
  // Both fields are held here until neither can fail any more. If the odd one fails, the even one
  // is released and the caller's pointers stay null.
  iptr<IHMWUnknown> even;
  iptr<IHMWUnknown> odd;
  int result = even_out ? split.MakeField(kEven, even_iid, even) : oxelResultOk;
  if (result >= 0 && odd_out) result = split.MakeField(kOdd, odd_iid, odd);
  if (result < 0) return result;

  if (even_out) *even_out = even.Detach();
  if (odd_out) *odd_out = odd.Detach();
  return result;
}

int koJXMergeFields(IHMWUnknown* even_field, IHMWUnknown* odd_field, const _hmwUID& iid, void** out,
                    unsigned concurrency) {
  const koJXImageHelper even(even_field);
  const koJXImageHelper odd(odd_field);
  if (!out || !even.m_pImage || !odd.m_pImage || LacksMemory(even) || LacksMemory(odd)) return oxelResultNullPointer;
  // This reads both images, so it must follow the null checks. It also keeps y / 2 below within
  // each field's height.
  if (!AreFieldsOfOneFrame(even, odd)) return oxelResultInvalidArgument;

  const bool contiguous_alpha = iid == IID_IWGImage || HasContiguousAlpha(even) || HasContiguousAlpha(odd);
  iptr<IWGImage2> image;
  const int made = MakeLike(even, int64_t{even.m_Height} + odd.m_Height, contiguous_alpha, image);
  if (made < 0) return made;

  const koJXImageHelper frame(image);
  // The order matters, as y % 2 picks the copier: frame row 3 comes from row 1 of the odd field.
  const RowCopier copiers[] = {{even, frame, 0, frame.m_Width}, {odd, frame, 0, frame.m_Width}};
  ForEachRowOf(frame, concurrency, [&](int y) { copiers[y % 2].CopyRow(y / 2, y); });
  return image->QueryInterface(iid, out);
}
