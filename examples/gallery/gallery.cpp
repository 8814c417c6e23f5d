/*
 * Collects the sections that global constructors register, hands them out in module order, and
 * turns the library's failure codes into exceptions that name the failed call.
 */
#include "gallery/gallery.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace gallery {
namespace {

std::vector<const Section*>& Registry() {
  // Being local to the function, the list is built on first use, so globals in other files can
  // register in whatever order those files are initialized.
  static std::vector<const Section*> sections;
  return sections;
}

/// From 1 up, or 0 for any other name. The build defines JX_MODULE_ORDER as the modules' names, with spaces between.
int PlaceAmongModules(const std::string& name) {
  std::istringstream modules(JX_MODULE_ORDER);
  std::string next;
  for (int place = 1; modules >> next; ++place) {
    if (next == name) return place;
  }
  return 0;
}

[[noreturn]] void ThrowFailure(const std::string& call, uint32_t code) {
  std::ostringstream message;
  message << call << " failed with 0x" << std::hex << std::uppercase << code;
  throw std::runtime_error(message.str());
}

}  // namespace

Section::Section(std::string title, std::initializer_list<Tile> tiles) : title(std::move(title)), tiles(tiles) {
  // Only the address is stored, so a section must outlive every use of the list.
  Registry().push_back(this);
}

std::vector<const Section*> Sections() {
  std::vector<const Section*> sections = Registry();
  // The sort is stable, so sections with the same place, such as several unknown names at 0, keep
  // their order of registration.
  std::ranges::stable_sort(sections, {}, [](const Section* section) { return PlaceAmongModules(section->title); });
  return sections;
}

void Run(koJXProcessor& effect) {
  const std::string name = effect.GetActualClassName();
  // Execute is reached only after Verify succeeds, and the error code is read straight after the
  // call that failed.
  if (effect.Verify() != oxelSuccess) ThrowFailure(name + "::Verify", effect.GetLastError().GetErrorCode());
  if (effect.Execute() != oxelSuccess) ThrowFailure(name + "::Execute", effect.GetLastError().GetErrorCode());
}

void Check(int result, const std::string& call) {
  // The code becomes unsigned on the way, so a result of -1 would be reported as 0xFFFFFFFF.
  if (result != oxelResultOk) ThrowFailure(call, result);
}

}  // namespace gallery
