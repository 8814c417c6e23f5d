// The image records: headers, memory, regions, pixels, fills, arithmetic, copies and the colour primitives.
#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "flow/records/records.h"
#include "jx/base/rounding.h"

using namespace kojx;
using namespace kojx::flow;

namespace {

/// Bytes of one row and of the whole image, or false when they do not fit 32 bits.
bool ImageBytes(const _IplImage& image, int64_t* row, int64_t* total) {
  if (image.width < 0 || image.height < 0 || image.nChannels < 0) return false;
  *row = int64_t{image.nChannels} * image.width * ComponentSize(image.depth);
  *total = *row * image.height;
  return *row <= INT32_MAX && *total <= INT32_MAX;
}

/// The common region of some images, cut to each.
template <class... Images>
Region Common(const _IplImage& first, const Images&... others) {
  Region region = RegionOf(first);
  ((region = region.Intersect(RegionOf(others))), ...);
  return region;
}

/// Calls body(x, y) for every pixel of `region`.
template <class Body>
void ForEach(const Region& region, const Body& body) {
  for (int y = region.y0; y < region.y1; ++y) {
    for (int x = region.x0; x < region.x1; ++x) body(x, y);
  }
}

/// The same with the rows of `region` shared between threads as `settings` allow: for bodies whose pixels read no
/// pixel that another writes.
template <class Body>
void ForEach(const RunSettings& settings, const Region& region, const Body& body) {
  ForEachRegionRow(settings, region, [&](int y) {
    for (int x = region.x0; x < region.x1; ++x) body(x, y);
  });
}

/// The same over the size that all the images have, from (0, 0): the whole-image operations.
template <class Body, class... Images>
void ForEachOfSize(const Body& body, const Images&... images) {
  Region region{0, 0, INT32_MAX, INT32_MAX};
  ((region = region.Intersect(BoundsOf(images))), ...);
  ForEach(region, body);
}

void Fill16(_IplImage& image, int value) {
  ForEach(RegionOf(image), [&](int x, int y) { RowOf<uint16_t>(image, y)[x] = static_cast<uint16_t>(value); });
}

void FillFourByte(_IplImage& image, int value) {
  ForEach(RegionOf(image), [&](int x, int y) { std::memset(RowOf<uint8_t>(image, y) + 4 * x, value & 0xFF, 4); });
}

void FillFloat(_IplImage& image, float value) {
  ForEach(RegionOf(image), [&](int x, int y) { RowOf<float>(image, y)[x] = value; });
}

/// From this size on, a block is mapped from the system, which hands it over cleared, and on huge pages where the
/// system offers them: a fault for each huge page instead of one for each page, and no clearing of our own. The
/// working images of a frame size are made afresh for every estimation, and would otherwise spend much of it so.
constexpr size_t kMappedBlock = size_t{2} << 20;
#ifdef JX_SANITIZE
// The address sanitizer sees the bounds of heap blocks only: under it, every block comes from the heap.
constexpr bool kMapsLargeBlocks = false;
#else
constexpr bool kMapsLargeBlocks = true;
#endif

/// Where a mapped block's mapping begins, and its length.
struct Mapping {
  void* start;
  size_t length;
};

std::mutex g_mappings_lock;

/// The mapped blocks, by their first byte. Never destroyed, so that records freed late still find theirs.
std::unordered_map<const char*, Mapping>& Mappings() {
  static auto* mappings = new std::unordered_map<const char*, Mapping>;
  return *mappings;
}

/// A cleared block of `bytes` on a huge-page boundary, or null. Its last huge page is whole, so that the end of the
/// block, too, takes one fault instead of hundreds.
char* MapBlock(size_t bytes) {
  const size_t pages = (bytes + kMappedBlock - 1) / kMappedBlock * kMappedBlock;
  const size_t length = pages + kMappedBlock;
  void* start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) return nullptr;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(start) + kMappedBlock - 1) / kMappedBlock * kMappedBlock;
  char* block = reinterpret_cast<char*>(first);
  (void)madvise(block, pages, MADV_HUGEPAGE);  // advice: without huge pages the block still works
  try {
    const std::lock_guard lock(g_mappings_lock);
    Mappings().emplace(block, Mapping{start, length});
  } catch (const std::bad_alloc&) {
    munmap(start, length);
    return nullptr;
  }
  return block;
}

/// Unmaps a block of MapBlock; false for any other.
bool UnmapBlock(const char* block) {
  Mapping mapping;
  {
    const std::lock_guard lock(g_mappings_lock);
    const auto found = Mappings().find(block);
    if (found == Mappings().end()) return false;
    mapping = found->second;
    Mappings().erase(found);
  }
  munmap(mapping.start, mapping.length);
  return true;
}

/// Allocates the block of an image that has none, cleared, leaving `imageData` null when memory runs out.
void AllocateBlock(_IplImage& image) {
  int64_t row = 0, total = 0;
  if (!ImageBytes(image, &row, &total)) return;
  const auto bytes = static_cast<size_t>(std::max<int64_t>(total, 1));
  char* block = kMapsLargeBlocks && bytes >= kMappedBlock ? MapBlock(bytes) : nullptr;
  if (!block) block = new (std::nothrow) char[bytes]();
  image.imageData = image.imageDataOrigin = block;
}

/// The windowed sinc pi sinc(x) under a raised cosine of half-width 4, from the single-precision x.
float WindowedSinc(float x) {
  if (x == 0.0f) return static_cast<float>(M_PI);
  const double t = x;
  return static_cast<float>((0.5 + 0.5 * std::cos(M_PI * t / 4)) * std::sin(M_PI * t) / t);
}

float g_sinc_table[801];
std::once_flag g_sinc_once;

}  // namespace

namespace kojx::flow {

const float* SincTable() {
  ojrxInitialize();
  return g_sinc_table;
}

}  // namespace kojx::flow

_IplImage* ojrxCreateImageHeader(int nChannels, int alphaChannel, int depth, const char* colorModel,
                                 const char* channelSeq, int dataOrder, int origin, int align, int width, int height,
                                 _IplROI* roi, _IplImage* maskROI, void* imageId, _IplTileInfo* tileInfo) {
  _IplImage* image = new (std::nothrow) _IplImage{};
  if (!image) return nullptr;
  image->nChannels = nChannels;
  image->alphaChannel = alphaChannel;
  image->depth = depth;
  if (colorModel) std::memcpy(image->colorModel, colorModel, strnlen(colorModel, 4));
  if (channelSeq) std::memcpy(image->channelSeq, channelSeq, strnlen(channelSeq, 4));
  image->dataOrder = dataOrder;
  image->origin = origin;
  image->align = align;
  image->width = width;
  image->height = height;
  image->roi = roi;
  image->maskROI = maskROI;
  image->imageId = imageId;
  image->tileInfo = tileInfo;
  int64_t row = 0, total = 0;
  if (!ImageBytes(*image, &row, &total)) {
    delete image;
    return nullptr;
  }
  image->widthStep = static_cast<int>(row);
  image->imageSize = static_cast<int>(total);
  return image;
}

void ojrxAllocateImage(_IplImage* image, int fill, int value) {
  if (!image) return;
  AllocateBlock(*image);
  if (!image->imageData || !fill) return;
  if (image->depth == 16) Fill16(*image, value);
  if (IsFourByte(*image)) FillFourByte(*image, value);
}

void ojrxAllocateImageFP(_IplImage* image, int fill, float value) {
  if (!image) return;
  AllocateBlock(*image);
  if (image->imageData && fill && image->depth == 32) FillFloat(*image, value);
}

void ojrxDeallocateImage(_IplImage* image) {
  if (!image) return;
  if (!UnmapBlock(image->imageDataOrigin)) delete[] image->imageDataOrigin;
  image->imageData = image->imageDataOrigin = nullptr;
}

void ojrxDeallocate(_IplImage* image, int flag) {
  if (!image) return;
  if (flag == 31) {
    ojrxDeallocateImage(image);
    delete image->roi;
    delete image;
    return;
  }
  if (flag & 0x2) ojrxDeallocateImage(image);
  if (flag & 0x1) delete image;
}

_IplROI* ojrxCreateROI(int coi, int xOffset, int yOffset, int width, int height) {
  return new (std::nothrow) _IplROI{coi, xOffset, yOffset, width, height};
}

void ojrxSetROI(_IplROI* roi, int coi, int xOffset, int yOffset, int width, int height) {
  if (roi) *roi = {coi, xOffset, yOffset, width, height};
}

void ojrxDeleteROI(_IplROI* roi) { delete roi; }

void ojrxSetBorderMode(_IplImage* image, int mode, int, int constant) {
  for (int i = 0; i < 4; ++i) {
    image->BorderMode[i] = mode;
    image->BorderConst[i] = constant;
  }
}

void ojrxGetPixel(_IplImage* image, int x, int y, void* pixel) {
  if (!image || !image->imageData || x < 0 || y < 0 || x >= image->width || y >= image->height) return;
  if (image->depth == 16) std::memcpy(pixel, RowOf<uint16_t>(*image, y) + x, 2);
  if (image->depth == 32) std::memcpy(pixel, RowOf<float>(*image, y) + x, 4);
  if (IsFourByte(*image)) std::memcpy(pixel, RowOf<uint8_t>(*image, y) + 4 * x, 4);
}

void ojrxPutPixel(_IplImage* image, int x, int y, void* pixel) {
  if (!image || !image->imageData || x < 0 || y < 0 || x >= image->width || y >= image->height) return;
  if (image->depth == 16) std::memcpy(RowOf<uint16_t>(*image, y) + x, pixel, 2);
  if (image->depth == 32) std::memcpy(RowOf<float>(*image, y) + x, pixel, 4);
  if (IsFourByte(*image)) std::memcpy(RowOf<uint8_t>(*image, y) + 4 * x, pixel, 4);
  if (image->depth == 8 && image->nChannels == 1) std::memcpy(RowOf<uint8_t>(*image, y) + x, pixel, 1);
}

void ojrxSet(_IplImage* image, int value) {
  if (image->depth == 16) Fill16(*image, value);
  if (IsFourByte(*image)) FillFourByte(*image, value);
}

void ojrxSetFP(_IplImage* image, float value) { SetFP(kOnOneThread, image, value); }

void ojrxAdd(_IplImage* first, _IplImage* second, _IplImage* destination) {
  Add(kOnOneThread, first, second, destination);
}

void ojrxSubtract(_IplImage* first, _IplImage* second, _IplImage* destination) {
  Subtract(kOnOneThread, first, second, destination);
}

void ojrxMultiply(_IplImage* first, _IplImage* second, _IplImage* destination) {
  Multiply(kOnOneThread, first, second, destination);
}

void ojrxAddSFP(_IplImage* source, _IplImage* destination, float value) {
  AddSFP(kOnOneThread, source, destination, value);
}

void ojrxMultiplySFP(_IplImage* source, _IplImage* destination, float value) {
  MultiplySFP(kOnOneThread, source, destination, value);
}

// Each pixel of these is its own: an operand may be the destination, at any concurrency.

void kojx::flow::SetFP(const RunSettings& settings, _IplImage* image, float value) {
  if (image->depth != 32) return;
  ForEach(settings, RegionOf(*image), [&](int x, int y) { RowOf<float>(*image, y)[x] = value; });
}

void kojx::flow::Add(const RunSettings& settings, _IplImage* first, _IplImage* second, _IplImage* destination) {
  const Region region = Common(*first, *second, *destination);
  if (destination->depth == 32) {
    ForEach(settings, region, [&](int x, int y) {
      RowOf<float>(*destination, y)[x] = RowOf<float>(*first, y)[x] + RowOf<float>(*second, y)[x];
    });
  } else if (destination->depth == 16) {
    ForEach(settings, region, [&](int x, int y) {
      const int sum = RowOf<uint16_t>(*first, y)[x] + RowOf<uint16_t>(*second, y)[x];
      RowOf<uint16_t>(*destination, y)[x] = static_cast<uint16_t>(std::min(sum, 65280));
    });
  } else if (IsFourByte(*destination)) {
    ForEach(settings, region, [&](int x, int y) {
      for (int c = 0; c < 4; ++c) {
        const int sum = RowOf<uint8_t>(*first, y)[4 * x + c] + RowOf<uint8_t>(*second, y)[4 * x + c];
        RowOf<uint8_t>(*destination, y)[4 * x + c] = static_cast<uint8_t>(std::min(sum, 255));
      }
    });
  }
}

void kojx::flow::Subtract(const RunSettings& settings, _IplImage* first, _IplImage* second, _IplImage* destination) {
  if (destination->depth != 32) return;
  ForEach(settings, Common(*first, *second, *destination), [&](int x, int y) {
    RowOf<float>(*destination, y)[x] = RowOf<float>(*first, y)[x] - RowOf<float>(*second, y)[x];
  });
}

void kojx::flow::Multiply(const RunSettings& settings, _IplImage* first, _IplImage* second, _IplImage* destination) {
  if (destination->depth != 32) return;
  ForEach(settings, Common(*first, *second, *destination), [&](int x, int y) {
    RowOf<float>(*destination, y)[x] = RowOf<float>(*first, y)[x] * RowOf<float>(*second, y)[x];
  });
}

void kojx::flow::AddSFP(const RunSettings& settings, _IplImage* source, _IplImage* destination, float value) {
  if (source->depth != 32 || destination->depth != 32) return;
  ForEach(settings, Common(*source, *destination),
          [&](int x, int y) { RowOf<float>(*destination, y)[x] = RowOf<float>(*source, y)[x] + value; });
}

void kojx::flow::MultiplySFP(const RunSettings& settings, _IplImage* source, _IplImage* destination, float value) {
  if (source->depth != 32 || destination->depth != 32) return;
  ForEach(settings, Common(*source, *destination),
          [&](int x, int y) { RowOf<float>(*destination, y)[x] = RowOf<float>(*source, y)[x] * value; });
}

namespace {

/// Copies the pixels of `region` from one image to another of the same kind.
void CopyRegion(const _IplImage& source, _IplImage& destination, const Region& region) {
  int bytes = 0;
  if (destination.depth == 32 || destination.depth == 16) {
    bytes = ComponentSize(destination.depth);
  } else if (IsFourByte(destination)) {
    bytes = 4;
  } else if (destination.depth == 8 && destination.nChannels == 3 && source.nChannels == 3) {
    bytes = 3;
  }
  if (bytes == 0 || region.IsEmpty()) return;
  for (int y = region.y0; y < region.y1; ++y) {
    std::memcpy(RowOf<uint8_t>(destination, y) + int64_t{bytes} * region.x0,
                RowOf<const uint8_t>(source, y) + int64_t{bytes} * region.x0,
                static_cast<size_t>(bytes) * region.Width());
  }
}

}  // namespace

void ojrxCopy(_IplImage* source, _IplImage* destination) {
  if (!source->imageData || !destination->imageData) return;
  CopyRegion(*source, *destination, Common(*source, *destination));
}

_IplImage* ojrxCloneImage(const _IplImage* source) {
  _IplImage* clone = new (std::nothrow) _IplImage(*source);
  if (!clone) return nullptr;
  clone->imageData = clone->imageDataOrigin = nullptr;
  int64_t row = 0, total = 0;
  if (!ImageBytes(*clone, &row, &total)) {
    delete clone;
    return nullptr;
  }
  clone->widthStep = static_cast<int>(row);
  if (!source->imageData) return clone;
  AllocateBlock(*clone);
  if (clone->imageData) CopyRegion(*source, *clone, RegionOf(*source));
  return clone;
}

void ojrxRGB2YCrCb(_IplImage* rgb, _IplImage* ycc) {
  if (!IsFourByte(*rgb) || ycc->depth != 8 || (ycc->nChannels != 3 && ycc->nChannels != 4)) return;
  const int channels = ycc->nChannels;
  ForEachOfSize(
      [&](int x, int y) {
        const uint8_t* in = RowOf<const uint8_t>(*rgb, y) + 4 * x;
        uint8_t* out = RowOf<uint8_t>(*ycc, y) + int64_t{channels} * x;
        const int b = in[0], g = in[1], r = in[2];
        out[0] = static_cast<uint8_t>((38 * r + 75 * g + 15 * b + 64) >> 7);
        out[1] = Wrap<uint8_t>((65 * r - 54 * g - 10 * b + 16448) >> 7);
        out[2] = Wrap<uint8_t>((65 * b - 21 * r - 42 * g + 16448) >> 7);
        if (channels == 4) out[3] = 0;
      },
      *rgb, *ycc);
}

void ojrxAlphaCompositeC(_IplImage* a, _IplImage* b, _IplImage* destination, int, int alphaA, int, int, int) {
  if (!IsFourByte(*a) || !IsFourByte(*b) || !IsFourByte(*destination)) return;
  const float weight = std::clamp(static_cast<float>(alphaA) * 0.003921569f, 0.0f, 1.0f);
  ForEachOfSize(
      [&](int x, int y) {
        const uint8_t* front = RowOf<const uint8_t>(*a, y) + 4 * x;
        const uint8_t* back = RowOf<const uint8_t>(*b, y) + 4 * x;
        uint8_t* out = RowOf<uint8_t>(*destination, y) + 4 * x;
        for (int c = 0; c < 3; ++c) out[c] = TruncSaturate<uint8_t>(front[c] * weight + back[c] * (1 - weight));
      },
      *a, *b, *destination);
}

void getIntersectingBounds(_IplImage* first, _IplImage* second, _IplImage* third, int* x0, int* x1, int* y0, int* y1) {
  const Region region = third ? Common(*first, *second, *third) : Common(*first, *second);
  *x0 = region.x0;
  *x1 = region.x1;
  *y0 = region.y0;
  *y1 = region.y1;
}

void ojrxInitialize() {
  std::call_once(g_sinc_once, [] {
    float first = -4.0f, second = -3.99f;
    for (int i = 0; i < 800; i += 2) {
      g_sinc_table[i] = WindowedSinc(first);
      g_sinc_table[i + 1] = WindowedSinc(second);
      first += 0.02f;
      second += 0.02f;
    }
    g_sinc_table[800] = WindowedSinc(first);
  });
}

void ojrxDestroy() {}

int ojrxGetLibVersion() { return 0; }
