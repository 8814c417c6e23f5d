#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace examples {

/// Writes `rgba`, 8-bit pixels with straight alpha in unpadded rows, as a PNG file. The bottom row comes first, as in
/// an `OXELUID_RGBA_RAW_32` image. Throws `std::runtime_error` if the file cannot be written.
void WritePng(const std::filesystem::path& path, int width, int height, std::span<const uint8_t> rgba);

}  // namespace examples
