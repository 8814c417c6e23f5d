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
//     koJXInvertImg invert;
//     return Applied(invert, Picture());
//   }
//
// and lists them once:
//
//   const Section kSection("point", {{"Invert", Inverted}, {"Posterize", Posterized}});

namespace gallery {

struct Tile {
  /// What is done and, after a comma, how: "Rotate, bicubic". At most 42 characters.
  std::string label;
  /// Gives an `OXELUID_RGBA_RAW_32` image with straight alpha, no larger than a tile. Throws on failure.
  std::function<Image()> draw;
  /// Drawn from fresh random numbers, so that it differs from one run to the next.
  bool fresh = false;
};

/// The tiles of one module, under its name. Constructing a section, as a global, puts it on the sheet.
struct Section {
  Section(std::string title, std::initializer_list<Tile> tiles);

  std::string title;
  std::vector<Tile> tiles;
};

/// Every section, in the order of the modules from the ground up. One that is no module comes first.
std::vector<const Section*> Sections();

/// Verifies and executes `effect`. Throws `std::runtime_error` if either fails.
void Run(koJXProcessor& effect);

/// Throws `std::runtime_error` unless `result`, what the free function `call` returned, is 0.
void Check(int result, const std::string& call);

/// Runs a one-input effect into a new image.
template <class Effect>
Image Applied(Effect& effect, const Image& input, const _hmwUID& format = OXELUID_RGBA_RAW_32) {
  Image result = NewImage(format);
  effect.SetInputImg(input);
  effect.SetOutputImg(result);
  Run(effect);
  return result;
}

/// Runs a two-input effect into a new image. In a composite, input A is the back.
template <class Effect>
Image Applied(Effect& effect, const Image& input_a, const Image& input_b) {
  Image result = NewImage();
  effect.SetInputImgA(input_a);
  effect.SetInputImgB(input_b);
  effect.SetOutputImg(result);
  Run(effect);
  return result;
}

/// Applied, through the Mask.
template <class Effect, class... Inputs>
Image AppliedMasked(Effect& effect, const Inputs&... inputs) {
  const Image mask = Mask();
  effect.SetMask(kWholeTile, mask, koJXImageChannelMono);
  return Applied(effect, inputs...);
}

}  // namespace gallery
