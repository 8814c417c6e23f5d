// Runs one effect of each family on pictures that it draws itself, and writes the results as a sheet of tiles.
//
//   jx_gallery [--steady] [--one-thread] [file.png [section...]]
//
// The file defaults to build/gallery.png. Naming sections (modules) leaves the others out. --steady leaves out the
// tiles drawn from fresh random numbers, so that two sheets can be compared byte for byte; --one-thread runs every
// effect on the calling thread alone.

#include "gallery/gallery.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "gallery/sheet.h"
#include "jx/base/globals.h"

namespace {

using gallery::Section;

const Section kSources("sources", {{"Picture", gallery::Picture},
                                   {"Other picture", gallery::OtherPicture},
                                   {"Title", gallery::Title}});

std::vector<const Section*> ChooseSections(const std::vector<std::string>& titles) {
  std::vector<const Section*> sections = gallery::Sections();
  if (titles.empty()) return sections;
  std::erase_if(sections, [&](const Section* section) { return std::ranges::count(titles, section->title) == 0; });
  if (sections.empty()) throw std::runtime_error("no such section");
  return sections;
}

struct Options {
  bool steady = false;
  bool one_thread = false;
};

/// Returns whether the tile could be drawn; if not, says why.
bool AddTile(gallery::Sheet& sheet, const Section& section, const gallery::Tile& tile) {
  try {
    const gallery::Image image = tile.draw();
    if (!image) throw std::runtime_error("there is no image");
    sheet.Add(section.title, tile.label, *image);
    return true;
  } catch (const std::exception& error) {
    std::cerr << section.title << ", " << tile.label << ": " << error.what() << '\n';
    return false;
  }
}

/// Returns whether every tile could be drawn.
bool WriteSheet(const std::filesystem::path& path, const std::vector<const Section*>& sections, Options options) {
  const auto wanted = [&](const gallery::Tile& tile) { return !(options.steady && tile.fresh); };
  int tiles = 0;
  for (const Section* section : sections) tiles += int(std::ranges::count_if(section->tiles, wanted));

  gallery::Sheet sheet(tiles);
  int drawn = 0;
  for (const Section* section : sections) {
    for (const gallery::Tile& tile : section->tiles) {
      if (wanted(tile)) drawn += AddTile(sheet, *section, tile);
    }
  }

  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  sheet.Write(path);
  std::cout << "Wrote " << drawn << " of " << tiles << " tiles to " << path.string() << '\n';
  return drawn == tiles;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    Options options;
    while (!arguments.empty() && arguments.front().starts_with("--")) {
      if (arguments.front() == "--steady") {
        options.steady = true;
      } else if (arguments.front() == "--one-thread") {
        options.one_thread = true;
      } else {
        throw std::runtime_error("no such option: " + arguments.front());
      }
      arguments.erase(arguments.begin());
    }
    if (options.one_thread) koJXProcessorGlobalInitializer::EnableTBB(0);
    const std::filesystem::path path = arguments.empty() ? "build/gallery.png" : arguments.front();
    const std::vector<std::string> titles(arguments.begin() + std::min<size_t>(arguments.size(), 1), arguments.end());
    return WriteSheet(path, ChooseSections(titles), options) ? EXIT_SUCCESS : EXIT_FAILURE;
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return EXIT_FAILURE;
  }
}
