/*
 * Gathers the size and alignment of a pixel and of a channel, in that order, and passes them to
 * another PixelPacking::Of overload with whether alpha is separate.
 */
#include "jx/image/plane_layout.h"

#include "jx/format/format.h"

namespace kojx {

PixelPacking PixelPacking::Of(const _hmwUID& format) {
  const uint32_t pixel_size = oxelGetPixelSizeFromFormat(format);
  const uint32_t pixel_alignment = oxelGetPixelSizeAlignmentFromFormat(format);
  const uint32_t channel_size = oxelGetChannelSizeFromFormat(format);
  const uint32_t channel_alignment = oxelGetChannelSizeAlignmentFromFormat(format);
  return Of({pixel_size, pixel_alignment}, {channel_size, channel_alignment}, oxelIsFormatWithSeparateAlpha(format));
}

// Takes the sizes from the image itself; its format decides only the separate alpha.
PixelPacking PixelPacking::Of(IWGImage2& image) {
  return Of({image.GetPixelSize(), image.GetPixelSizeAlignment()},
            {image.GetChannelSize(), image.GetChannelSizeAlignment()},
            oxelIsFormatWithSeparateAlpha(image.GetFormat()));
}

}  // namespace kojx
