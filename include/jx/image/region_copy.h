// Copying a region from image to image.
#pragma once

#include <cstddef>

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/image/image_interfaces.h"
#include "jx/image/image_view.h"

/// Copies `region` of the source so that its origin lands on `offset` in the destination, which may be the same image.
///
/// A null region is all that the two images have in common; a null offset is the region's origin. Whole pixels are
/// copied as bytes: of `mode` only the field bits count, on the destination's lines. Alpha planes are copied when both
/// images have one, with samples of one size. `concurrency` limits the threads; 0 is automatic.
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

/// Sets every byte of the planes of an image of a packed format to 0, and leaves any other image as it is. A temporary
/// image that takes a copy of a region, to be read in place of its source, gets this first: where the region starts
/// inside a word, its lines are filled only as far as the source's pitch reaches, and what is read back from them must
/// not come from memory that nothing wrote. True when the image is packed and has pixels.
JX_API bool ClearIfPacked(IWGImage* image);

/// Copies the same columns of row after row between two views, in both planes. Rows may be copied in parallel.
///
/// Coordinates go through each view's offsets, and must address pixels of both images. In a packed format a row that
/// reaches the destination's right edge goes on to the end of its word, as far as both pitches allow.
class JX_API RowCopier {
 public:
  RowCopier(const koJXImageHelper& source, const koJXImageHelper& destination, int x, int width);

  void CopyRow(int y) const { CopyRow(y, y); }
  void CopyRow(int source_y, int destination_y) const;

 private:
  koJXImageHelper source_;
  koJXImageHelper destination_;
  int x_;
  size_t video_bytes_ = 0;
  size_t alpha_bytes_ = 0;
};

}  // namespace kojx
