// Images that the library allocates, and objects that are not images.
#pragma once

#include <gtest/gtest.h>

#include "jx/base/memory_pool.h"
#include "jx/image/image_tools.h"
#include "support/counted_object.h"
#include "support/frame.h"

namespace jxtest {

inline iptr<IWGImage2> EmptyImage() {
  iptr<IWGImage2> image;
  EXPECT_EQ(koJXCreateImage(IID_IWGImage2, image.Receive()), oxelResultOk);
  return image;
}

/// Allocates with the default headers and footers.
inline int Allocate(IWGImage2* image, const _hmwUID& format, int width, int height, unsigned flags = 0,
                    unsigned video_padding = 0, unsigned alpha_padding = 0) {
  return image->Allocate(width, height, format, flags, -1, -1, -1, -1, video_padding, alpha_padding);
}

inline iptr<IWGImage2> AllocatedImage(const _hmwUID& format, int width, int height, unsigned flags = 0,
                                      unsigned video_padding = 0) {
  iptr<IWGImage2> image = EmptyImage();
  EXPECT_EQ(Allocate(image, format, width, height, flags, video_padding), oxelResultOk);
  return image;
}

struct Planes {
  explicit Planes(IWGImage2* image) {
    void* memory[2] = {};
    image->GetPixelArray(&memory[0], &memory[1]);
    video = static_cast<unsigned char*>(memory[0]);
    alpha = static_cast<unsigned char*>(memory[1]);
  }
  unsigned char* video;
  unsigned char* alpha;
};

using NotAnImage = CountedObject<IHMWUnknown>;

/// While it lives, the pool has no block of kThreshold bytes or more to give.
class ExhaustedPool : public CountedObject<IHMWSimpleMemAllocator> {
 public:
  static constexpr unsigned long kThreshold = 0x20000;

  ExhaustedPool() { koJXConfigMemoryManager(nullptr, 0, kThreshold, 1, this, nullptr); }
  ~ExhaustedPool() { koJXConfigMemoryManager(nullptr, 0, kThreshold, 1, nullptr, nullptr); }

  int Allocate(unsigned long long, void**) override { return oxelResultOutOfMemory; }
  int Free(void*) override { return oxelResultOk; }
};

}  // namespace jxtest
