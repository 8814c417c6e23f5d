// The raw dumps of the field-aware estimators' working images.
#include <cstring>

#include "flow/records/records.h"
#include "jx/flow/motion_estimator.h"

namespace {

// Includes the terminating zero, so the longest path that can be opened has 255 characters.
constexpr size_t kPathSize = 256;

// Writes the high byte first whatever the machine's own order: 0x00000102 goes out as 00 00 01 02.
void PutWord(FILE* file, uint32_t word) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(word >> 24), static_cast<unsigned char>(word >> 16),
                                  static_cast<unsigned char>(word >> 8), static_cast<unsigned char>(word)};
  std::fwrite(bytes, 1, 4, file);
}

/// Bits per sample and sample type of a depth, or false for one that cannot be dumped.
bool SampleKind(int depth, uint32_t* bits, uint32_t* type) {
  // Type 0 is unsigned, 1 signed and 2 float. Signed 16-bit has a depth code of its own, so it
  // needs a case beside the plain 16.
  switch (depth) {
    case 8:
      *bits = 8, *type = 0;
      return true;
    case 16:
      *bits = 16, *type = 0;
      return true;
    case kIplDepthSigned16:
      *bits = 16, *type = 1;
      return true;
    case 32:
      *bits = 32, *type = 2;
      return true;
    default:
      return false;
  }
}

}  // namespace

// Writes seven header words, four more for the region when withRegion is set, and then the pixels
// row by row. A given stream is used as it stands and left open, and name and directory are then
// not read.
int MotionEstimator::dumpImgFile(_IplImage* image, const char* name, int withRegion, const char* directory,
                                 FILE* stream) {
  FILE* file = stream;
  if (!file) {
    char path[kPathSize];
    const int length = directory ? std::snprintf(path, kPathSize, "%s/%s", directory, name)
                                 : std::snprintf(path, kPathSize, "%s", name);
    // snprintf returns the length the whole path would need, so a path that was cut short is
    // refused instead of opening a file of another name.
    if (length < 0 || static_cast<size_t>(length) >= kPathSize) return -1;
    file = std::fopen(path, "wb");
    if (!file) return -1;
  }
  const auto finish = [&](int result) {
    // Closes only a file that was opened here, since a passed stream belongs to the caller.
    if (!stream) std::fclose(file);
    return result;
  };
  PutWord(file, 1);
  PutWord(file, static_cast<uint32_t>(image->width));
  PutWord(file, static_cast<uint32_t>(image->height));
  uint32_t bits = 0, type = 0;
  if (!SampleKind(image->depth, &bits, &type)) return finish(-1);
  PutWord(file, bits);
  PutWord(file, type);
  PutWord(file, static_cast<uint32_t>(image->nChannels));
  PutWord(file, static_cast<uint32_t>(withRegion));
  if (withRegion) {
    // Without a region of interest the bounds of the whole image stand in. The words written are
    // x, y, width and height, not the two corners held here.
    const kojx::flow::Region region = image->roi ? kojx::flow::Region{image->roi->xOffset, image->roi->yOffset,
                                                                      image->roi->xOffset + image->roi->width,
                                                                      image->roi->yOffset + image->roi->height}
                                                 : kojx::flow::BoundsOf(*image);
    for (int value : {region.x0, region.y0, region.Width(), region.Height()})
      PutWord(file, static_cast<uint32_t>(value));
  }
  // Covers the full image even when a smaller region was recorded in the header.
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      // Cleared for every pixel, so bytes that ojrxGetPixel does not set go out as 0.
      unsigned char pixel[4] = {};
      ojrxGetPixel(image, x, y, pixel);
      if (bits == 8) {
        std::fwrite(pixel, 1, 4, file);
      } else if (bits == 16) {
        // Read in the machine's order, then written high byte first: 0x1234 becomes 12 34.
        uint16_t value;
        std::memcpy(&value, pixel, 2);
        const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
        std::fwrite(bytes, 1, 2, file);
      } else {
        // The bits of a float pass through unchanged: 1.0f goes out as 3F 80 00 00.
        uint32_t value;
        std::memcpy(&value, pixel, 4);
        PutWord(file, value);
      }
    }
  }
  return finish(0);
}
