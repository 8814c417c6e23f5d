/*
 * Checks that the pixel buffer matches the given size, then has libpng's simplified API write it
 * as an RGBA file, turning either failure into an exception.
 */
#include "support/png_file.h"

#include <png.h>

#include <stdexcept>
#include <string>

namespace examples {

void WritePng(const std::filesystem::path& path, int width, int height, std::span<const uint8_t> rgba) {
  constexpr int kPixelSize = 4;
  // The signs are tested first, since a negative size would become huge as size_t.
  if (width < 1 || height < 1 || rgba.size() != size_t(width) * size_t(height) * kPixelSize) {
    throw std::runtime_error("cannot write " + path.string() + ": the pixels do not match the size");
  }

  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(width);
  png.height = png_uint_32(height);
  png.format = PNG_FORMAT_RGBA;
  // A negative stride tells libpng that the buffer starts with the bottom row; the pointer passed
  // is still the buffer's start.
  const png_int_32 bottom_up_stride = -width * kPixelSize;
  if (!png_image_write_to_file(&png, path.c_str(), /*convert_to_8bit=*/0, rgba.data(), bottom_up_stride, nullptr)) {
    throw std::runtime_error("cannot write " + path.string() + ": " + png.message);
  }
}

}  // namespace examples
