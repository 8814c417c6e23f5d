// Going through the pixel formats.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "jx/format/format.h"

namespace jxtest {

/// All 114 registered formats.
std::vector<_hmwUID> AllFormats();
/// Those of them that `holds` for.
std::vector<_hmwUID> FormatsWhere(const std::function<bool(const _hmwUID&)>& holds);
/// The 102 that have a pixel size, and so can be a Frame.
std::vector<_hmwUID> FrameFormats();

/// The formats that a new `Effect` says it supports.
template <class Effect>
std::vector<_hmwUID> SupportedFormats() {
  return FormatsWhere([](const _hmwUID& format) { return Effect().IsFormatSupported(format); });
}

/// How many of the ordered pairs of registered formats `holds` for.
int CountPairs(const std::function<bool(const _hmwUID& from, const _hmwUID& to)>& holds);

/// The mono format, or with four `channels` the RGBA one, that has the samples of `format`.
const _hmwUID& MaskFormatFor(const _hmwUID& format, int channels = 1);

/// For SCOPED_TRACE.
std::string FormatName(const _hmwUID& format);

}  // namespace jxtest

/// Prints a format by its name.
void PrintTo(const _hmwUID& format, std::ostream* out);
