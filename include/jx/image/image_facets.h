// The five small objects inside a CQWImage that implement its interfaces. They hold no state but their image, and
// are templates only so that they can be complete before the image is. A host has no need of them.
#pragma once

#include "jx/base/error_codes.h"
#include "jx/base/interface_ptr.h"
#include "jx/base/optional_output.h"
#include "jx/image/image_interfaces.h"

namespace kojx::image {

/// IHMWUnknown, with which every interface begins.
template <class Interface, class Image>
class Facet : public Interface {
 public:
  // The image builds its facets from *this before its own data members are initialised, so this
  // constructor may bind the reference but must not call into the image.
  explicit Facet(Image& image) : image_(image) {}

  // All three calls go to the image, so its interfaces share one reference count and give the same
  // answer to a query, whichever facet is asked. They are final so that no facet can break this.
  int QueryInterface(const _hmwUID& iid, void** out) final { return image_.QueryInterface(iid, out); }
  unsigned AddRef() final { return image_.AddRef(); }
  // The last Release deletes the image and this facet inside it, so nothing here may touch image_
  // after the call returns.
  unsigned Release() final { return image_.Release(); }

 protected:
  /// Runs an operation of the image on the `Other` that `argument` gives.
  template <class Other>
  int With(IHMWUnknown* argument, int (Image::*operation)(Other*)) {
    // Null is answered here with oxelResultNullPointer, before the query. An object that is there
    // but cannot give an Other yields oxelResultInvalidArgument instead, so a caller can tell the
    // two apart.
    if (!argument) return oxelResultNullPointer;
    // Other is deduced from the parameter of the operation: passing &Image::CopyFrom queries for
    // IWGImage2, passing &Image::Swap queries for the image class itself.
    const iptr<Other> other = Query<Other>(argument);
    return other ? (image_.*operation)(other) : oxelResultInvalidArgument;
  }

  /// The same, but a query that fails is reported with its own code.
  int WithQueried(IHMWUnknown* argument, int (Image::*operation)(IWGImage2*)) {
    // Null is not tested here, so what a null argument gives is decided by Set. Only a negative
    // code stops the call; zero and positive codes go on to the operation.
    iptr<IWGImage2> other;
    const int result = other.Set(argument);
    return result < 0 ? result : (image_.*operation)(other);
  }

  // A plain reference that is not counted: the facet is a member of the image and lives exactly as
  // long. A counted one would keep the image from ever reaching zero.
  Image& image_;
};

// These sizes are those of the video plane alone; the margins of the alpha plane are read through
// IWGImage2::GetHeaderFooterSize. Setting one only stores the number for a later allocation and
// leaves the present block as it is. The using declaration for image_ is needed because names from
// a base that depends on template parameters are not found by plain lookup.
template <class Image>
class HeaderFooterFacet final : public Facet<IWGImageHeaderFooter, Image> {
  using Base = Facet<IWGImageHeaderFooter, Image>;
  using Base::image_;

 public:
  using Base::Base;

  int GetHeaderSize(unsigned* out) override { return image_.GetHeaderSize(out); }
  int SetHeaderSize(unsigned size) override { return image_.SetHeaderSize(size); }
  int GetFooterSize(unsigned* out) override { return image_.GetFooterSize(out); }
  int SetFooterSize(unsigned size) override { return image_.SetFooterSize(size); }
};

// The arguments arrive as IWGImageClone, while the image works on IWGImage2 or on another
// CQWImage, so the copying and swapping calls query their argument first.
template <class Image>
class CloneFacet final : public Facet<IWGImageClone, Image> {
  using Base = Facet<IWGImageClone, Image>;
  using Base::image_;

 public:
  using Base::Base;

  int Clone(const _hmwUID& iid, void** out) override { return image_.Clone(iid, out); }
  int CloneNoData(const _hmwUID& iid, void** out) override { return image_.CloneNoData(iid, out); }
  int CopyFrom(IWGImageClone* source) override { return this->With(source, &Image::CopyFrom); }
  // A failed query comes back here with its own code, whereas CopyFrom above turns it into
  // oxelResultInvalidArgument.
  int CopyFromNoData(IWGImageClone* source) override { return this->WithQueried(source, &Image::CopyFromNoData); }
  // Swapping exchanges the members of two images, so the other side must be a CQWImage as well.
  // Another implementation of the interface is refused with oxelResultInvalidArgument.
  int Swap(IWGImageClone* other) override { return this->With(other, &Image::Swap); }
  int SwapData(IWGImageClone* other) override { return this->With(other, &Image::SwapData); }
};

// The view of an image as a single array: one pointer stands for the video lines and the alpha
// plane behind them. It reaches private operations and members of the image, which therefore names
// it a friend.
template <class Image>
class ImageFacet final : public Facet<IWGImage, Image> {
  using Base = Facet<IWGImage, Image>;
  using Base::image_;

 public:
  using Base::Base;

  int GetFormat(_hmwUID* out) override { return image_.GetFormat(out); }
  // The caller gets the oxelResultOk of MoveCallersAlpha, whatever the image's own SetFormat
  // returns.
  int SetFormat(const _hmwUID& format) override {
    image_.SetFormat(format);
    return MoveCallersAlpha();
  }
  int GetRes(int* width, int* height) override { return image_.GetRes(width, height); }
  // The start of a contiguous alpha plane depends on the size. With a pitch of 400 bytes, 50 rows
  // put it 20000 bytes after the start of the video lines and 60 rows put it at 24000, so it has
  // to be placed again after the new size is stored.
  int SetRes(int width, int height) override {
    image_.SetRes(width, height);
    return MoveCallersAlpha();
  }
  int GetSize(double* x, double* y) override { return image_.GetSize(x, y); }
  int SetSize(double x, double y) override { return image_.SetSize(x, y); }
  int GetPos(double* x, double* y) override { return image_.GetPos(x, y); }
  int SetPos(double x, double y) override { return image_.SetPos(x, y); }
  int GetNumChannels(unsigned* out) override { return image_.GetNumChannels(out); }
  int SetNumChannels(unsigned count) override { return image_.SetNumChannels(count); }
  int GetChannelType(oxelChannelType* out) override { return image_.GetChannelType(out); }
  int SetChannelType(oxelChannelType type) override { return image_.SetChannelType(type); }
  int GetChannelSize(unsigned* out) override { return image_.GetChannelSize(out); }
  int SetChannelSize(unsigned size) override { return image_.SetChannelSize(size); }
  int GetCompress(int* out) override { return image_.GetCompress(out); }
  int SetCompress(int compress) override { return image_.SetCompress(compress); }
  int GetPixelSize(unsigned* out) override { return image_.GetPixelSize(out); }
  int SetPixelSize(unsigned size) override { return image_.SetPixelSize(size); }

  int GetPixelArray(void** out) override { return image_.GetPixelArray(out); }
  int SetPixelArray(void* pixels) override { return image_.AttachContiguous(pixels); }
  int GetPixelArraySize(unsigned* out) override { return image_.GetPixelArraySize(out); }
  int SetPixelArraySize(unsigned size) override { return image_.SetPixelArraySize(size); }
  int ResizePixelArray(unsigned size) override { return image_.ResizePixelArray(size); }
  // No format comes with this call, so the format and the other properties of the description must
  // be set beforehand. IWGImage2::Allocate takes them all at once.
  int Allocate(int width, int height) override { return image_.AllocateContiguous(width, height); }

  int CopyRegion(void* buffer, int x, int y, int width, int height) override {
    return image_.CopyRegion(buffer, x, y, width, height);
  }
  int PasteRegion(void* buffer, int x, int y, int width, int height) override {
    return image_.PasteRegion(buffer, x, y, width, height);
  }
  int FillRegion(void* pixel, int x, int y, int width, int height) override {
    return image_.FillRegion(pixel, x, y, width, height);
  }
  // CopyLine and PasteLine give oxelResultNotImplemented for all arguments and leave the buffer
  // untouched.
  int CopyLine(void* buffer, int x0, int y0, int x1, int y1) override {
    return image_.CopyLine(buffer, x0, y0, x1, y1);
  }
  int PasteLine(void* buffer, int x0, int y0, int x1, int y1) override {
    return image_.PasteLine(buffer, x0, y0, x1, y1);
  }
  int FillLine(void* pixel, int x0, int y0, int x1, int y1) override { return image_.FillLine(pixel, x0, y0, x1, y1); }
  int GetPixel(void* out, float x, float y) override { return image_.GetPixel(out, x, y); }

  int Verify() override { return image_.Verify(); }
  int CopyFrom(IWGImage* source) override { return this->WithQueried(source, &Image::CopyFrom); }
  int IsEqual(IWGImage* other) override { return this->WithQueried(other, &Image::IsEqual); }
  int GetUserData(void** out) override { return image_.GetUserData(out); }
  int SetUserData(void* data) override { return image_.SetUserData(data); }
  int GetOriginalRes(int* width, int* height) override { return image_.GetOriginalRes(width, height); }
  int SetOriginalRes(int width, int height) override { return image_.SetOriginalRes(width, height); }
  int GetFilledAlpha(int* out) override { return image_.GetFilledAlpha(out); }
  int SetFilledAlpha(int filled) override { return image_.SetFilledAlpha(filled); }
  // Gives 1 only when every bit of the mask is set: with attributes 2, a mask of 6 gives 0. An
  // empty mask gives 1.
  int GetAttributes(unsigned mask, int* out) override { return image_.GetAttributes(mask, out); }
  // Changes only the bits of the mask. With attributes 5 and mask 6, switching on gives 7 and
  // switching off gives 1.
  int SetAttributes(unsigned mask, int on) override { return image_.SetAttributes(mask, on); }
  int GetAllAttributes(unsigned* out) override { return image_.GetAllAttributes(out); }
  int SetAllAttributes(unsigned attributes) override { return image_.SetAllAttributes(attributes); }

 private:
  /// A host may attach its one array first and describe it afterwards.
  int MoveCallersAlpha() {
    // Only the caller's memory is laid out again. An owned block was sized for the description it
    // was allocated with, so a new format or size must not move the alpha plane within it.
    if (image_.m_bCallerPixels) image_.SetContigAlphaPtrFromVideoPtr();
    return oxelResultOk;
  }
};

// The view of an image as two planes, each with its own pointer, margins and padding. Most getters
// return the value itself and read the image's private members, for which the image names this
// class a friend.
template <class Image>
class Image2Facet final : public Facet<IWGImage2, Image> {
  using Base = Facet<IWGImage2, Image>;
  using Base::image_;

 public:
  using Base::Base;

  int Allocate(int width, int height, const _hmwUID& format, unsigned flags, int header_size, int footer_size,
               int alpha_header_size, int alpha_footer_size, unsigned video_line_padding,
               unsigned alpha_line_padding) override {
    // The braces fill Description and Margins by position, so the order must follow their
    // declarations. Exchanged paddings or margins would still compile.
    return image_.DescribeAndAllocate({width, height, format, video_line_padding, alpha_line_padding}, flags,
                                      {header_size, footer_size}, {alpha_header_size, alpha_footer_size});
  }
  int SetPixelArray(int width, int height, const _hmwUID& format, void* video, void* alpha, unsigned video_line_padding,
                    unsigned alpha_line_padding) override {
    // The description comes with the pointers, so nothing has to be moved afterwards as in
    // ImageFacet.
    return image_.DescribeAndAttach({width, height, format, video_line_padding, alpha_line_padding}, video, alpha);
  }
  int Verify() override { return image_.Verify(); }
  void GetPixelArray(void** video, void** alpha) override { image_.GetPixelArray(video, alpha); }
  void GetHeaderFooterSize(unsigned* header, unsigned* footer, unsigned* alpha_header,
                           unsigned* alpha_footer) override {
    StoreIfWanted(header, image_.m_VideoHeaderSize);
    StoreIfWanted(footer, image_.m_VideoFooterSize);
    StoreIfWanted(alpha_header, image_.m_AlphaHeaderSize);
    StoreIfWanted(alpha_footer, image_.m_AlphaFooterSize);
  }
  unsigned GetVideoLinePadding() override { return image_.m_VideoLinePadding; }
  unsigned GetAlphaLinePadding() override { return image_.m_AlphaLinePadding; }
  int GetResX() override { return image_.m_ResX; }
  int GetResY() override { return image_.m_ResY; }
  const _hmwUID& GetFormat() override { return image_.m_Format; }
  unsigned GetPixelSize() override { return image_.m_PixelSize; }
  unsigned GetNumChannels() override { return image_.m_NumChannels; }
  oxelChannelType GetChannelType() override { return image_.m_ChannelType; }
  unsigned GetChannelSize() override { return image_.m_ChannelSize; }
  // Line sizes and pitches are worked out at each call from the present pixel size, width and
  // padding. They follow a change of description at once, even when the memory has not been
  // replaced.
  unsigned GetVideoLineSize() override { return static_cast<unsigned>(image_.VideoPlane().LineSize()); }
  unsigned GetAlphaLineSize() override { return static_cast<unsigned>(image_.AlphaPlane().LineSize()); }
  unsigned GetVideoPitch() override { return static_cast<unsigned>(image_.VideoPlane().Pitch()); }
  unsigned GetAlphaPitch() override { return static_cast<unsigned>(image_.AlphaPlane().Pitch()); }
  unsigned char* GetPixelPtr(int x, int y) override { return image_.VideoPlane().Address(image_.m_pVideo, x, y); }
  unsigned char* GetAlphaPtr(int x, int y) override {
    // Null means that the format has no alpha plane. Otherwise LocateAlpha may first place a
    // contiguous plane that has no address yet, so this getter can change the image.
    return image_.m_bSeparateAlpha ? image_.AlphaPlane().Address(image_.LocateAlpha(), x, y) : nullptr;
  }

  int GetAttribute(koJXImageAttributes mask) override { return image_.HasAttributes(mask); }
  void SetAttribute(koJXImageAttributes mask, int on) override { image_.SetAttributes(mask, on); }
  unsigned GetAllAttributes() override { return image_.m_Attributes; }
  void SetAllAttributes(unsigned attributes) override { image_.SetAllAttributes(attributes); }
  void* GetUserData() override { return image_.m_pUserData; }
  // The image keeps a plain pointer and GetUserData returns it without const, so a host that
  // passes constant data must remember not to write through it.
  void SetUserData(const void* data) override { image_.SetUserData(const_cast<void*>(data)); }
  void GetSize(double* x, double* y) override { image_.GetSize(x, y); }
  void SetSize(double x, double y) override { image_.SetSize(x, y); }
  void GetPos(double* x, double* y) override { image_.GetPos(x, y); }
  void SetPos(double x, double y) override { image_.SetPos(x, y); }
  // Of the five facets only this one passes the bounds offsets on, and CQWImage has no accessor
  // for them.
  void GetBoundsOffsets(double* first, double* second, double* third, double* fourth) override {
    StoreIfWanted(first, image_.m_BoundsOffsets[0]);
    StoreIfWanted(second, image_.m_BoundsOffsets[1]);
    StoreIfWanted(third, image_.m_BoundsOffsets[2]);
    StoreIfWanted(fourth, image_.m_BoundsOffsets[3]);
  }
  void SetBoundsOffsets(double first, double second, double third, double fourth) override {
    image_.m_BoundsOffsets = {first, second, third, fourth};
  }

  int Clone(const _hmwUID& iid, void** out) override { return image_.Clone(iid, out); }
  int CloneNoData(const _hmwUID& iid, void** out) override { return image_.CloneNoData(iid, out); }
  // The source already has the right interface, so no query is made. Null is caught here because
  // the image itself would answer oxelResultInvalidArgument.
  int CopyFrom(IWGImage2* source) override { return source ? image_.CopyFrom(source) : oxelResultNullPointer; }
  int CopyFromNoData(IWGImage2* source) override {
    return source ? image_.CopyFromNoData(source) : oxelResultNullPointer;
  }
  // An IWGImage2 is not enough for an exchange of members, so even here the argument is queried
  // for the image class.
  int Swap(IWGImage2* other) override { return this->With(other, &Image::Swap); }
  int SwapData(IWGImage2* other) override { return this->With(other, &Image::SwapData); }
  int CopyRegion(void* video, void* alpha, int x, int y, int width, int height) override {
    return image_.CopyRegion(video, alpha, x, y, width, height);
  }
  int PasteRegion(void* video, void* alpha, int x, int y, int width, int height) override {
    return image_.PasteRegion(video, alpha, x, y, width, height);
  }
  int FillRegion(void* pixel, int x, int y, int width, int height) override {
    return image_.FillRegion(pixel, x, y, width, height);
  }
  // Null goes straight to the image and gives oxelResultInvalidArgument, unlike the copies above.
  int IsEqual(IWGImage2* other) override { return image_.IsEqual(other); }
  // The two alignments can be read but have no setter of their own. They start at 1 and enter the
  // packing from which the line sizes are derived.
  unsigned GetPixelSizeAlignment() override { return image_.m_PixelSizeAlignment; }
  unsigned GetChannelSizeAlignment() override { return image_.m_ChannelSizeAlignment; }
};

}  // namespace kojx::image
