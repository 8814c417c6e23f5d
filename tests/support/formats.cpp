/*
 * Filters the library's table of registered formats: every list here, and the pair count too, goes
 * through FormatsWhere, which hands out copies of the identifiers in table order.
 */
#include "support/formats.h"

namespace jxtest {

std::vector<_hmwUID> AllFormats() {
  return FormatsWhere([](const _hmwUID&) { return true; });
}

std::vector<_hmwUID> FormatsWhere(const std::function<bool(const _hmwUID&)>& holds) {
  std::vector<_hmwUID> formats;
  for (const kojx::FormatInfo& info : kojx::AllFormats()) {
    if (holds(*info.uid)) formats.push_back(*info.uid);
  }
  return formats;
}

std::vector<_hmwUID> FrameFormats() {
  return FormatsWhere([](const _hmwUID& format) { return oxelGetPixelSizeFromFormat(format) != 0; });
}

int CountPairs(const std::function<bool(const _hmwUID& from, const _hmwUID& to)>& holds) {
  int count = 0;
  const std::vector<_hmwUID> formats = AllFormats();
  for (const _hmwUID& from : formats) {
    for (const _hmwUID& to : formats) count += holds(from, to);
  }
  return count;
}

const _hmwUID& MaskFormatFor(const _hmwUID& format, int channels) {
  const bool mono = channels == 1;
  if (oxelIsFormatFloat(format)) return mono ? OXELUID_MONO_FLOAT : OXELUID_RGBA_FLOAT;
  // S2.14 samples take two bytes as well, so this test has to come before the one on sample size.
  if (oxelIsFormatS2_14(format)) return mono ? OXELUID_MONO_S2_14 : OXELUID_RGBA_S2_14;
  if (oxelGetChannelSizeFromFormat(format) == 2) return mono ? OXELUID_MONO_RAW_16 : OXELUID_RGBA_RAW_64;
  return mono ? OXELUID_MONO_RAW_8 : OXELUID_RGBA_RAW_32;
}

std::string FormatName(const _hmwUID& format) {
  const kojx::FormatInfo& info = kojx::FindFormat(format);
  // FindFormat gives some entry even for an identifier that is not registered, so only the entry's
  // own identifier shows whether it was found.
  return *info.uid == format ? info.name : "an unregistered identifier";
}

}  // namespace jxtest

void PrintTo(const _hmwUID& format, std::ostream* out) { *out << jxtest::FormatName(format); }
