// An image object of a host's own.
#pragma once

#include "support/frame.h"

namespace jxtest {

/// IWGImage, passed on to another image.
class ForwardedImage : public IWGImage {
 public:
  // Holds the bare pointer and takes no reference, so the image must outlive this object.
  // QueryInterface, AddRef and Release are left to the derived class.
  explicit ForwardedImage(IWGImage* image) : image_(image) {}

  int GetFormat(_hmwUID* out) override { return image_->GetFormat(out); }
  int SetFormat(const _hmwUID& format) override { return image_->SetFormat(format); }
  int GetRes(int* width, int* height) override { return image_->GetRes(width, height); }
  int SetRes(int width, int height) override { return image_->SetRes(width, height); }
  int GetSize(double* x, double* y) override { return image_->GetSize(x, y); }
  int SetSize(double x, double y) override { return image_->SetSize(x, y); }
  int GetPos(double* x, double* y) override { return image_->GetPos(x, y); }
  int SetPos(double x, double y) override { return image_->SetPos(x, y); }
  int GetNumChannels(unsigned* out) override { return image_->GetNumChannels(out); }
  int SetNumChannels(unsigned count) override { return image_->SetNumChannels(count); }
  int GetChannelType(oxelChannelType* out) override { return image_->GetChannelType(out); }
  int SetChannelType(oxelChannelType type) override { return image_->SetChannelType(type); }
  int GetChannelSize(unsigned* out) override { return image_->GetChannelSize(out); }
  int SetChannelSize(unsigned size) override { return image_->SetChannelSize(size); }
  int GetCompress(int* out) override { return image_->GetCompress(out); }
  int SetCompress(int compress) override { return image_->SetCompress(compress); }
  int GetPixelSize(unsigned* out) override { return image_->GetPixelSize(out); }
  int SetPixelSize(unsigned size) override { return image_->SetPixelSize(size); }
  // Hands out the wrapped image's own address, so a caller that steps through it meets the lines
  // in stored order, whatever order a derived class gives them.
  int GetPixelArray(void** out) override { return image_->GetPixelArray(out); }
  int SetPixelArray(void* pixels) override { return image_->SetPixelArray(pixels); }
  int GetPixelArraySize(unsigned* out) override { return image_->GetPixelArraySize(out); }
  int SetPixelArraySize(unsigned size) override { return image_->SetPixelArraySize(size); }
  int ResizePixelArray(unsigned size) override { return image_->ResizePixelArray(size); }
  int Allocate(int width, int height) override { return image_->Allocate(width, height); }
  // Here y counts the wrapped image's lines, as in the other region, line and pixel calls: a
  // derived class's GetPixelPtr has no effect on them.
  int CopyRegion(void* buffer, int x, int y, int width, int height) override {
    return image_->CopyRegion(buffer, x, y, width, height);
  }
  int PasteRegion(void* buffer, int x, int y, int width, int height) override {
    return image_->PasteRegion(buffer, x, y, width, height);
  }
  int FillRegion(void* pixel, int x, int y, int width, int height) override {
    return image_->FillRegion(pixel, x, y, width, height);
  }
  int CopyLine(void* buffer, int x0, int y0, int x1, int y1) override {
    return image_->CopyLine(buffer, x0, y0, x1, y1);
  }
  int PasteLine(void* buffer, int x0, int y0, int x1, int y1) override {
    return image_->PasteLine(buffer, x0, y0, x1, y1);
  }
  int FillLine(void* pixel, int x0, int y0, int x1, int y1) override { return image_->FillLine(pixel, x0, y0, x1, y1); }
  int GetPixel(void* out, float x, float y) override { return image_->GetPixel(out, x, y); }
  int Verify() override { return image_->Verify(); }
  int CopyFrom(IWGImage* source) override { return image_->CopyFrom(source); }
  int IsEqual(IWGImage* other) override { return image_->IsEqual(other); }
  int GetUserData(void** out) override { return image_->GetUserData(out); }
  int SetUserData(void* data) override { return image_->SetUserData(data); }
  int GetOriginalRes(int* width, int* height) override { return image_->GetOriginalRes(width, height); }
  int SetOriginalRes(int width, int height) override { return image_->SetOriginalRes(width, height); }
  int GetFilledAlpha(int* out) override { return image_->GetFilledAlpha(out); }
  int SetFilledAlpha(int filled) override { return image_->SetFilledAlpha(filled); }
  int GetAttributes(unsigned mask, int* out) override { return image_->GetAttributes(mask, out); }
  int SetAttributes(unsigned mask, int on) override { return image_->SetAttributes(mask, on); }
  int GetAllAttributes(unsigned* out) override { return image_->GetAllAttributes(out); }
  int SetAllAttributes(unsigned attributes) override { return image_->SetAllAttributes(attributes); }

 private:
  IWGImage* image_;
};

/// IWGImage2, passed on to another image, but for the addresses of pixels.
class ForwardedImage2 : public IWGImage2 {
 public:
  // There is no GetPixelPtr here: the derived class says where each pixel lies. The pointer is
  // held without a reference, as in ForwardedImage.
  explicit ForwardedImage2(IWGImage2* image) : image_(image) {}

  int Allocate(int width, int height, const _hmwUID& format, unsigned flags, int header_size, int footer_size,
               int alpha_header_size, int alpha_footer_size, unsigned video_line_padding,
               unsigned alpha_line_padding) override {
    return image_->Allocate(width, height, format, flags, header_size, footer_size, alpha_header_size,
                            alpha_footer_size, video_line_padding, alpha_line_padding);
  }
  int SetPixelArray(int width, int height, const _hmwUID& format, void* video, void* alpha, unsigned video_line_padding,
                    unsigned alpha_line_padding) override {
    return image_->SetPixelArray(width, height, format, video, alpha, video_line_padding, alpha_line_padding);
  }
  int Verify() override { return image_->Verify(); }
  void GetPixelArray(void** video, void** alpha) override { image_->GetPixelArray(video, alpha); }
  void GetHeaderFooterSize(unsigned* header, unsigned* footer, unsigned* alpha_header,
                           unsigned* alpha_footer) override {
    image_->GetHeaderFooterSize(header, footer, alpha_header, alpha_footer);
  }
  unsigned GetVideoLinePadding() override { return image_->GetVideoLinePadding(); }
  unsigned GetAlphaLinePadding() override { return image_->GetAlphaLinePadding(); }
  int GetResX() override { return image_->GetResX(); }
  int GetResY() override { return image_->GetResY(); }
  const _hmwUID& GetFormat() override { return image_->GetFormat(); }
  unsigned GetPixelSize() override { return image_->GetPixelSize(); }
  unsigned GetNumChannels() override { return image_->GetNumChannels(); }
  oxelChannelType GetChannelType() override { return image_->GetChannelType(); }
  unsigned GetChannelSize() override { return image_->GetChannelSize(); }
  unsigned GetVideoLineSize() override { return image_->GetVideoLineSize(); }
  unsigned GetAlphaLineSize() override { return image_->GetAlphaLineSize(); }
  unsigned GetVideoPitch() override { return image_->GetVideoPitch(); }
  unsigned GetAlphaPitch() override { return image_->GetAlphaPitch(); }
  // Takes y as a line of the wrapped image. A derived class that moves alpha lines overrides this
  // and calls it with the stored line, as LinesReversedImage does.
  unsigned char* GetAlphaPtr(int x, int y) override { return image_->GetAlphaPtr(x, y); }
  int GetAttribute(koJXImageAttributes mask) override { return image_->GetAttribute(mask); }
  void SetAttribute(koJXImageAttributes mask, int on) override { image_->SetAttribute(mask, on); }
  unsigned GetAllAttributes() override { return image_->GetAllAttributes(); }
  void SetAllAttributes(unsigned attributes) override { image_->SetAllAttributes(attributes); }
  void* GetUserData() override { return image_->GetUserData(); }
  void SetUserData(const void* data) override { image_->SetUserData(data); }
  void GetSize(double* x, double* y) override { image_->GetSize(x, y); }
  void SetSize(double x, double y) override { image_->SetSize(x, y); }
  void GetPos(double* x, double* y) override { image_->GetPos(x, y); }
  void SetPos(double x, double y) override { image_->SetPos(x, y); }
  void GetBoundsOffsets(double* first, double* second, double* third, double* fourth) override {
    image_->GetBoundsOffsets(first, second, third, fourth);
  }
  void SetBoundsOffsets(double first, double second, double third, double fourth) override {
    image_->SetBoundsOffsets(first, second, third, fourth);
  }
  // The wrapped image makes the clone, so the new object comes without the derived class's order
  // of lines.
  int Clone(const _hmwUID& iid, void** out) override { return image_->Clone(iid, out); }
  int CloneNoData(const _hmwUID& iid, void** out) override { return image_->CloneNoData(iid, out); }
  int CopyFrom(IWGImage2* source) override { return image_->CopyFrom(source); }
  int CopyFromNoData(IWGImage2* source) override { return image_->CopyFromNoData(source); }
  int Swap(IWGImage2* other) override { return image_->Swap(other); }
  int SwapData(IWGImage2* other) override { return image_->SwapData(other); }
  int CopyRegion(void* video, void* alpha, int x, int y, int width, int height) override {
    return image_->CopyRegion(video, alpha, x, y, width, height);
  }
  int PasteRegion(void* video, void* alpha, int x, int y, int width, int height) override {
    return image_->PasteRegion(video, alpha, x, y, width, height);
  }
  int FillRegion(void* pixel, int x, int y, int width, int height) override {
    return image_->FillRegion(pixel, x, y, width, height);
  }
  int IsEqual(IWGImage2* other) override { return image_->IsEqual(other); }
  unsigned GetPixelSizeAlignment() override { return image_->GetPixelSizeAlignment(); }
  unsigned GetChannelSizeAlignment() override { return image_->GetChannelSizeAlignment(); }

 private:
  IWGImage2* image_;
};

/// Stores the even lines of a picture in the lower half of a frame and the odd lines in the upper half.
class FieldsApartImage final : public ForwardedImage, public ForwardedImage2 {
 public:
  /// `memory` has a split-field format and an even height.
  explicit FieldsApartImage(const Frame& memory) : ForwardedImage(memory), ForwardedImage2(memory), memory_(memory) {}

  // Both bases lead to IHMWUnknown, so an implicit conversion would be ambiguous. The cast picks
  // the IWGImage side, the same that QueryInterface gives for IID_oxelIUnknown, so the object has
  // one identity.
  IHMWUnknown* Unknown() { return static_cast<IWGImage*>(this); }
  // Counts only what callers hold, not the owner's use: 0 means that every reference taken was
  // given back.
  unsigned References() const { return references_; }

  // A found interface costs the caller one Release. For an unknown iid the pointer stays null and
  // the count unchanged. `out` must not be null, as it is written before any check.
  int QueryInterface(const _hmwUID& iid, void** out) override {
    *out = nullptr;
    // The cast comes before the pointer turns into void*, since the two bases lie at different
    // addresses: a caller that asked for one must not get the other's function table.
    if (iid == IID_IWGImage || iid == IID_oxelIUnknown) *out = static_cast<IWGImage*>(this);
    if (iid == IID_IWGImage2) *out = static_cast<IWGImage2*>(this);
    if (!*out) return oxelResultNoInterface;
    AddRef();
    return oxelResultOk;
  }
  // One override serves both bases, so references taken through either interface go into one
  // count.
  unsigned AddRef() override { return ++references_; }
  // Reaching 0 deletes nothing: the object's lifetime belongs to the code that declared it, and it
  // starts at 0.
  unsigned Release() override { return --references_; }

  unsigned char* GetPixelPtr(int x, int y) override { return memory_.At<unsigned char>(x, StoredLine(y)); }

  /// The picture with its lines in order.
  Frame Picture() const {
    // Reads each line through StoredLine, the mapping of GetPixelPtr, so the result shows what a
    // caller of that method sees. It holds the pixels of this moment: take it before a run to keep
    // the earlier ones.
    Frame picture = memory_.Blank();
    for (int y = 0; y < picture.Height(); ++y) picture.SetRow(y, memory_.Row(StoredLine(y)));
    return picture;
  }

 private:
  int StoredLine(int y) const { return y / 2 + y % 2 * memory_.Height() / 2; }

  // A reference, not a copy: the frame must outlive this object, and pixels written through
  // GetPixelPtr land in it although it is const here.
  const Frame& memory_;
  unsigned references_ = 0;
};

/// Stores the lines of a picture in the opposite order to its format's, so that its line jumps have the other sign.
class LinesReversedImage final : public ForwardedImage, public ForwardedImage2 {
 public:
  explicit LinesReversedImage(const Frame& memory) : ForwardedImage(memory), ForwardedImage2(memory), memory_(memory) {}

  IHMWUnknown* Unknown() { return static_cast<IWGImage*>(this); }

  // Unlike FieldsApartImage, takes no reference for the interface that it gives: pointers stay
  // valid as long as the owner keeps the object, however many were handed out.
  int QueryInterface(const _hmwUID& iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IWGImage || iid == IID_oxelIUnknown) *out = static_cast<IWGImage*>(this);
    if (iid == IID_IWGImage2) *out = static_cast<IWGImage2*>(this);
    return *out ? oxelResultOk : oxelResultNoInterface;
  }
  // A fixed answer, as nothing is counted here; there is no References() to check after a run.
  unsigned AddRef() override { return 1; }
  unsigned Release() override { return 1; }

  // Where the memory's next line lies s bytes further on, the next line here lies s bytes back, so
  // a caller must keep the step signed.
  unsigned char* GetPixelPtr(int x, int y) override { return memory_.At<unsigned char>(x, StoredLine(y)); }
  // Alpha lines are reversed along with the video lines, so a pixel keeps its own alpha. The call
  // names the base class because an unqualified one would enter this override again without end.
  unsigned char* GetAlphaPtr(int x, int y) override { return ForwardedImage2::GetAlphaPtr(x, StoredLine(y)); }

  /// The picture with its lines in order.
  Frame Picture() const {
    Frame picture = memory_.Blank();
    for (int y = 0; y < picture.Height(); ++y) picture.SetRow(y, memory_.Row(StoredLine(y)));
    return picture;
  }

 private:
  // Counts from the last line: with 8 lines, 0 gives 7 and 7 gives 0. Any height works, as the
  // middle one of 5 lines stays at 2, but y must lie within 0 to Height() - 1 or the result falls
  // outside the memory.
  int StoredLine(int y) const { return memory_.Height() - 1 - y; }

  const Frame& memory_;
};

}  // namespace jxtest
