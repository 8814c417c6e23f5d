// Copying a region from image to image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/image/image_interfaces.h"
#include "jx/image/image_view.h"

/// Copies `region` of the source so that its origin lands on `offset` in the destination, which may be the same image.
///
/// A null region is all that the two images have in common; a null offset is the region's origin. Pixels are copied as
/// bytes, and where they share words as codes, so that a word that the region's edge cuts keeps the codes of the
/// destination's pixels outside it, and a code that lies past the end of the source's line by its pitch arrives as 0:
/// of `mode` only the field bits count, on the destination's lines. Alpha planes are copied when both images have one,
/// with samples of one size. `concurrency` limits the threads; 0 is automatic.
///
/// An empty region succeeds. oxelResultNullPointer: an image is null or has no memory. oxelResultInvalidArgument: the
/// region does not lie inside both images, or their video pixels differ in size or have none. A copy whose source rows
/// lie under its destination rows, within one image or between two images on one memory, reads the source as it was
/// before the copy, from a temporary copy of what it reads, and fails if that cannot be allocated.
///
/// Threads: in parallel: the rows go to several threads, up to `concurrency`.
JX_API int koJXCopyImage(IHMWUnknown* source, IHMWUnknown* destination, const koJXBbox2l* region,
                         const koJXVector2l* offset, unsigned mode, unsigned concurrency);

namespace kojx {

struct PackedCodeLayout;

/// Sets every byte of the planes of an image of a packed format to 0, and leaves any other image as it is. A temporary
/// image that takes a copy of a region, to be read in place of its source, gets this first: where the region starts
/// inside a word, its lines are filled only as far as the source's pitch reaches, and what is read back from them must
/// not come from memory that nothing wrote. True when the image is packed and has pixels.
JX_API bool ClearIfPacked(IWGImage* image);

/// Copies the same columns of row after row between two views, in both planes. Rows may be copied in parallel.
///
/// Coordinates go through each view's offsets, and must address pixels of both images. In a packed format the codes of
/// the columns are copied: where a row starts or ends inside a word, the codes of other pixels in that word stay as the
/// destination had them, and where source and destination start at different places in their words, the codes move
/// one by one. A row that reaches the destination's right edge goes on to the end of its word. Nothing is read or
/// written past the end of either image's line by its pitch: a packed word that the source's pitch cuts short reads as
/// 0 past it, as the converters read it. Between two layouts of one size, such as V210 and packed 10-bit mono, words
/// keep their bits, the destination's layout telling where each code lies.
class JX_API RowCopier {
 public:
  RowCopier(const koJXImageHelper& source, const koJXImageHelper& destination, int x, int width);

  void CopyRow(int y) const { CopyRow(y, y); }
  void CopyRow(int source_y, int destination_y) const;

  /// How one plane of each row is copied. Offsets count bytes from the start of each image's line.
  struct Plane {
    /// Bytes from the start of the line to the address of the row's first pixel, in each image.
    int64_t source_back = 0;
    int64_t destination_back = 0;
    /// The bytes that a row reads in the source and writes in the destination: none where `read_end` is 0.
    int64_t read_begin = 0;
    int64_t read_end = 0;
    int64_t write_begin = 0;
    int64_t write_end = 0;
    /// Where pixels share words, the layout of the destination's words, and the codes that the row writes in them,
    /// `code_shift` on from each in the source; null where the plane is copied as bytes.
    const PackedCodeLayout* layout = nullptr;
    int64_t first_code = 0;
    int64_t end_code = 0;
    int64_t code_shift = 0;
    /// The bytes of each line that may be read or written.
    int64_t source_room = 0;
    int64_t destination_room = 0;

    void Copy(const unsigned char* source_line, unsigned char* destination_line) const;
  };
  const Plane& Video() const { return video_; }
  const Plane& Alpha() const { return alpha_; }
  /// The address of the start of a plane's line, as the plane counts its offsets, from that of the row's first pixel.
  static const unsigned char* LineOf(const unsigned char* first_pixel, int64_t back);
  static unsigned char* LineOf(unsigned char* first_pixel, int64_t back);

 private:
  koJXImageHelper source_;
  koJXImageHelper destination_;
  int x_;
  Plane video_;
  Plane alpha_;
};

}  // namespace kojx
