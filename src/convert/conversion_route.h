#pragma once

#include <variant>

#include "jx/base/interface_ptr.h"
#include "jx/base/uid.h"
#include "jx/image/image_interfaces.h"

namespace kojx::convert {

enum class Converter { kRgbToRgb, kRgbToYcc, kYccToRgb, kYccToYcc, kSplitter, kJoiner, kMonoToColor, kYccToMono };

/// The source goes to `first`, that to `second`, and that to the destination. Each step is routed again, and one
/// between equal formats is left out.
struct Detour {
  _hmwUID first;
  _hmwUID second;
};

using ConversionRoute = std::variant<Converter, Detour>;

/// Every pair has a route. A pair that nothing converts ends at a converter that refuses it.
ConversionRoute FindConversionRoute(const _hmwUID& source, const _hmwUID& destination);

/// The converter's IsFormatSupported. For the splitter and the joiner, that of koJXYCCA2YCCA.
bool Supports(Converter converter, const _hmwUID& source, const _hmwUID& destination);

/// Whether the route of the pair can convert a row: every converter on it, its steps' routes included, has rows for
/// its pair in Execute. A route that cannot fails in any run that converts a row. Where this cannot tell, it says yes.
bool RouteConverts(const _hmwUID& source, const _hmwUID& destination);

/// A copy of the whole image, both fields, made on up to `concurrency` threads: what a conversion reads where it would
/// write over its source. A result code.
int Duplicate(IWGImage* image, iptr<IWGImage>& copy, unsigned concurrency);

}  // namespace kojx::convert
