/*
 * Borrows image interfaces from effect inputs and makes the pixel copies an effect reads when its
 * output would overwrite its input.
 */
#include "deinterlace/field_rows.h"

#include "jx/image/image_tools.h"
#include "jx/image/image_view.h"
#include "jx/processor/processor.h"
#include "jx/processor/row_runner.h"

namespace kojx::deinterlace {

IWGImage* Borrow(IHMWUnknown* image) {
  // Starts null, so a GetImg that sets nothing yields null.
  IWGImage* borrowed = nullptr;
  koJXProcessor::GetImg(image, IID_IWGImage, reinterpret_cast<void**>(&borrowed));
  return borrowed;
}

oxelChannelType ChannelTypeOf(IWGImage* image) {
  oxelChannelType type = OXEL_CHANNEL_NONE;
  if (image) image->GetChannelType(&type);
  return type;
}

bool CopyRegion(IWGImage* image, const koJXBbox2l& region, iptr<IWGImage>& copy) {
  return koJXCloneImage(image, IID_IWGImage, copy.Receive(), region) >= 0 && copy;
}

bool CopyRowsAround(IWGImage* image, const koJXBbox2l& clip, iptr<IWGImage>& copy) {
  int width = 0, height = 0;
  image->GetRes(&width, &height);
  // A clip of rows 4 to 7 asks for rows 3 to 8; for a clip at the image's top, the intersection
  // drops row -1.
  const koJXBbox2l rows = {clip.offset.x, clip.offset.y - 1, clip.size.x, clip.size.y + 2};
  return CopyRegion(image, rows & koJXBbox2l(0, 0, width, height), copy);
}

}  // namespace kojx::deinterlace
