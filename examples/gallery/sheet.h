#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "jx/image/image_interfaces.h"

namespace gallery {

/// A page of labelled tiles, filled left to right and top to bottom. It does its own drawing, so that what it shows
/// of one effect does not depend on another.
class Sheet {
 public:
  /// A sheet with room for `tiles` tiles.
  explicit Sheet(int tiles);

  /// Adds `image` over a chequerboard. Throws `std::runtime_error` unless it is `OXELUID_RGBA_RAW_32` and fits a tile.
  void Add(std::string_view section, std::string_view label, IWGImage2& image);

  void Write(const std::filesystem::path& path) const;

 private:
  using Rgb = std::array<uint8_t, 3>;

  void Set(int x, int y, const Rgb& color);
  void DrawImage(int left, int bottom, IWGImage2& image);
  void DrawText(int left, int bottom, std::string_view text, const Rgb& color);

  int columns_;
  int width_;
  int height_;
  int added_ = 0;
  std::vector<uint8_t> rgba_;
};

}  // namespace gallery
