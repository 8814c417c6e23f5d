#include "deinterlace/field_rows.h"

#include "jx/image/image_tools.h"

namespace kojx::deinterlace {

bool CopyRegion(IWGImage* image, const koJXBbox2l& region, iptr<IWGImage>& copy) {
  return koJXCloneImage(image, IID_IWGImage, copy.Receive(), region) >= 0 && copy;
}

bool CopyRowsAround(IWGImage* image, const koJXBbox2l& clip, iptr<IWGImage>& copy) {
  int width = 0, height = 0;
  image->GetRes(&width, &height);
  const koJXBbox2l rows = {clip.offset.x, clip.offset.y - 1, clip.size.x, clip.size.y + 2};
  return CopyRegion(image, rows & koJXBbox2l(0, 0, width, height), copy);
}

}  // namespace kojx::deinterlace
