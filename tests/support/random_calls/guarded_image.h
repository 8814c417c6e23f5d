// Images on exactly their memory, each plane ending just before a page that cannot be read or written.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "jx/base/interface_ptr.h"
#include "jx/image/image_interfaces.h"

namespace jxtest {

/// One plane's memory: its bytes end at an inaccessible page, and the bytes that are mapped before them belong to no
/// image. Filled with a pattern, those and the line padding show any write outside the image.
class GuardedPlane {
 public:
  GuardedPlane() = default;
  /// `bytes` may be 0. The plane starts on a multiple of `alignment` bytes, as close to the guard page as that allows.
  GuardedPlane(uint64_t bytes, uint64_t alignment);
  GuardedPlane(const GuardedPlane&) = delete;
  GuardedPlane& operator=(const GuardedPlane&) = delete;
  GuardedPlane(GuardedPlane&& other) noexcept { *this = static_cast<GuardedPlane&&>(other); }
  GuardedPlane& operator=(GuardedPlane&& other) noexcept;
  ~GuardedPlane();

  unsigned char* Data() const { return data_; }
  uint64_t Size() const { return size_; }
  /// Whether the mapped bytes around the plane still hold their pattern.
  bool SurroundingsIntact() const;

 private:
  unsigned char* mapping_ = nullptr;
  uint64_t mapped_ = 0;
  unsigned char* data_ = nullptr;
  uint64_t size_ = 0;
};

/// Two arrays of doubles (the x and y of a field of vectors, or of points), zero, on exactly their memory, each ending
/// at a page that cannot be read.
struct GuardedField {
  explicit GuardedField(int64_t count)
      : x(uint64_t(count) * sizeof(double), sizeof(double)), y(uint64_t(count) * sizeof(double), sizeof(double)) {
    std::fill_n(X(), count, 0.0);
    std::fill_n(Y(), count, 0.0);
  }
  double* X() const { return reinterpret_cast<double*>(x.Data()); }
  double* Y() const { return reinterpret_cast<double*>(y.Data()); }
  GuardedPlane x, y;
};

/// An image of any of the 114 formats on host memory of exactly the size that its format, size and paddings give (the
/// formats whose pixels have no size get four bytes a pixel). Its samples are random, and its padding a pattern.
class GuardedImage {
 public:
  struct Shape {
    _hmwUID format;
    int width = 0;
    int height = 0;
    unsigned video_padding = 0;
    unsigned alpha_padding = 0;
    bool unaligned = false;  ///< Start packed 10-bit planes on any byte.
  };

  /// The image refuses some shapes, such as V210 of odd width; then `Image()` is null.
  GuardedImage(const Shape& shape, uint64_t seed);
  /// An image on the memory of `base` from its line `lines` on, of its format, width and pitches, and `height` lines
  /// of those that are left, or all of them where it is negative: an output that a host places over an input a few
  /// lines further down, or an input and an output that a host cuts from one frame of memory. Its bytes are those of
  /// `base`, which outlives it; null where `base` is, or has not the lines.
  GuardedImage(const GuardedImage& base, int lines, int height = -1);
  /// An image of `shape`, of a format without an alpha plane and with pitches of its own, on the video plane of `base`
  /// from its line `lines` on: an image that a host places over another of another format. Null where `base` is, or
  /// has not the bytes.
  GuardedImage(const GuardedImage& base, int lines, const Shape& shape);
  GuardedImage(const GuardedImage&) = delete;
  GuardedImage& operator=(const GuardedImage&) = delete;

  /// The image whose memory this one lies on, or null.
  const GuardedImage* Viewed() const { return viewed_; }
  /// The bytes of its base's Bytes() that a view's lines take, padding included, as [begin, end) ranges; none for an
  /// image that is no view or that the view refused.
  std::vector<std::pair<uint64_t, uint64_t>> SpansInBase() const;

  IWGImage* Image() const { return image_.Get(); }
  IWGImage2* Image2() const { return image2_.Get(); }
  const Shape& GetShape() const { return shape_; }

  /// Every byte of both planes, padding included; none for a view, whose bytes are its base's.
  std::vector<unsigned char> Bytes() const;
  void Restore(const std::vector<unsigned char>& bytes);
  /// Whether the line padding and the bytes around the planes are as they were made.
  bool OutsideIntact() const;
  /// Whether the image still describes planes within its memory. A run that changed its format or size on the host's
  /// memory would send the next fill outside it.
  bool DescriptionFits() const;

 private:
  struct PaddingRun {
    uint64_t offset;
    uint64_t size;
  };

  /// Describes the image over `video` and `alpha` as `shape_` gives it, or leaves it without one where the description
  /// is refused, and records the format and pitches that it was made with.
  void Describe(unsigned char* video, unsigned char* alpha, unsigned alpha_padding);

  Shape shape_;
  GuardedPlane video_;
  GuardedPlane alpha_;
  std::vector<PaddingRun> video_padding_;
  std::vector<PaddingRun> alpha_padding_;
  const GuardedImage* viewed_ = nullptr;
  /// Where the planes start and how many bytes they may reach, for a view.
  unsigned char* view_planes_[2] = {};
  uint64_t view_room_[2] = {};
  _hmwUID made_format_ = {};
  unsigned made_pitches_[2] = {};
  iptr<IWGImage2> image2_;
  iptr<IWGImage> image_;
};

}  // namespace jxtest
