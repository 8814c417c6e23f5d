// What an image keeps of its format beside the format itself, for a call that changes an image's format and must give
// it back when that fails.
#pragma once

#include "jx/format/format_uids.h"
#include "jx/image/image_interfaces.h"

namespace kojx::image {

/// What SetFormat derives from a format, and the setters may describe otherwise: a host's image that could not be
/// allocated gets it back, so that a refused run leaves its description as it was.
class FormatDescription {
 public:
  explicit FormatDescription(IWGImage* image) {
    image->GetFormat(&format_);
    image->GetNumChannels(&channels_);
    image->GetChannelType(&type_);
    image->GetChannelSize(&channel_size_);
    image->GetCompress(&compress_);
    image->GetPixelSize(&pixel_size_);
  }
  void GiveBack(IWGImage* image) const {
    image->SetFormat(format_);
    image->SetNumChannels(channels_);
    image->SetChannelType(type_);
    image->SetChannelSize(channel_size_);
    image->SetCompress(compress_);
    image->SetPixelSize(pixel_size_);
  }

 private:
  _hmwUID format_ = OXELUID_NULL;
  unsigned channels_ = 0;
  oxelChannelType type_{};
  unsigned channel_size_ = 0;
  int compress_ = 0;
  unsigned pixel_size_ = 0;
};

}  // namespace kojx::image
