#include "gallery/gallery.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace gallery {
namespace {

std::vector<const Section*>& Registry() {
  static std::vector<const Section*> sections;
  return sections;
}

[[noreturn]] void ThrowFailure(const std::string& call, uint32_t code) {
  std::ostringstream message;
  message << call << " failed with 0x" << std::hex << std::uppercase << code;
  throw std::runtime_error(message.str());
}

}  // namespace

Section::Section(std::string title, std::initializer_list<Tile> tiles) : title(std::move(title)), tiles(tiles) {
  Registry().push_back(this);
}

std::vector<const Section*> Sections() {
  std::vector<const Section*> sections = Registry();
  std::ranges::stable_sort(sections, {}, &Section::title);
  return sections;
}

void Run(koJXProcessor& effect) {
  const std::string name = effect.GetActualClassName();
  if (effect.Verify() != 1) ThrowFailure(name + "::Verify", effect.GetLastError().GetErrorCode());
  if (effect.Execute() != 1) ThrowFailure(name + "::Execute", effect.GetLastError().GetErrorCode());
}

void Check(int result, const std::string& call) {
  if (result != 0) ThrowFailure(call, result);
}

}  // namespace gallery
