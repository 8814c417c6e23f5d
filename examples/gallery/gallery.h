#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "gallery/pictures.h"
#include "jx/processor/processor.h"

// What a module's tiles are written with. Each `<module>_tiles.cpp` in this folder holds functions such as
//
//   Image Inverted() {
//     Image picture = Picture(), result = NewImage();
//     koJXInvertImg invert;
//     invert.SetInputImg(picture);
//     invert.SetOutputImg(result);
//     Run(invert);
//     return result;
//   }
//
// and lists them once:
//
//   const Section kSection("point", {{"Invert", Inverted}, {"Posterize", Posterized}});

namespace gallery {

struct Tile {
  /// At most 42 characters.
  std::string label;
  /// Gives an `OXELUID_RGBA_RAW_32` image with straight alpha, no larger than a tile. Throws on failure.
  std::function<Image()> draw;
};

/// The tiles of one module. Constructing a section, as a global, puts it on the sheet.
struct Section {
  Section(std::string title, std::initializer_list<Tile> tiles);

  std::string title;
  std::vector<Tile> tiles;
};

/// Every section, in the order of their titles.
std::vector<const Section*> Sections();

/// Verifies and executes `effect`. Throws `std::runtime_error` if either fails.
void Run(koJXProcessor& effect);

/// Throws `std::runtime_error` unless `result`, what the free function `call` returned, is 0.
void Check(int result, const std::string& call);

}  // namespace gallery
