// The flow's view of an image as rows in memory order, and the levels that it reduces and compares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jx/base/interface_ptr.h"
#include "jx/image/image_interfaces.h"

namespace kojx::flow {

/// An image's video plane as rows in memory order: row r starts at base + r * pitch.
template <class Sample>
struct Plane {
  Sample* base = nullptr;
  ptrdiff_t pitch = 0;  ///< In samples.
  int width = 0;
  int height = 0;

  Sample* Row(int64_t row) const { return base + row * pitch; }
  Sample& At(int64_t x, int64_t row) const { return Row(row)[x]; }
  explicit operator bool() const { return base != nullptr; }
};

/// The plane of `image`, empty for null or an image without memory. The pitch is the image's own.
template <class Sample>
Plane<Sample> PlaneOf(IHMWUnknown* image) {
  const iptr<IWGImage2> image2 = kojx::Query<IWGImage2>(image);
  if (!image2) return {};
  void* video = nullptr;
  image2->GetPixelArray(&video, nullptr);
  if (!video) return {};
  return {static_cast<Sample*>(video), static_cast<ptrdiff_t>(image2->GetVideoPitch() / sizeof(Sample)),
          image2->GetResX(), image2->GetResY()};
}

using BytePlane = Plane<uint8_t>;

}  // namespace kojx::flow
