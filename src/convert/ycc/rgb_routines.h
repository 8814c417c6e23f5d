// The row routines of the converters between RGB and YCbCr. Each factory looks at the exact layouts of both formats,
// and gives an empty routine for a pair that is not its own.
#pragma once

#include <span>
#include <type_traits>

#include "convert/ycc/row_routine.h"
#include "jx/format/format_info.h"
#include "jx/image/image_view.h"
#include "jx/pixel/format_traits.h"

namespace kojx::convert {

using RoutineFactory = RowRoutine (*)(const Conversion&);

RowRoutine Rgb8ToYcc422Routine(const Conversion& conversion);
RowRoutine DeepRgbToYcc422Routine(const Conversion& conversion);
RowRoutine RgbToYcc4444Routine(const Conversion& conversion);
RowRoutine RgbToPackedYccaRoutine(const Conversion& conversion);

RowRoutine Ycc422ToRgb8Routine(const Conversion& conversion);
RowRoutine DeepYcc422ToRgbRoutine(const Conversion& conversion);
RowRoutine Ycc4444ToRgbRoutine(const Conversion& conversion);
RowRoutine PackedYccaToRgbRoutine(const Conversion& conversion);

/// The first routine that is not empty, if there is one.
inline RowRoutine FindRoutine(std::span<const RoutineFactory> factories, const Conversion& conversion) {
  for (const RoutineFactory factory : factories) {
    if (RowRoutine routine = factory(conversion)) return routine;
  }
  return {};
}

/// What the rows of a run with a 4:2:2 side need besides their coefficients.
struct PairSettings {
  ColumnLimits columns;
  PairLayout layout;
  bool filter;
  bool use_sse2 = false;
};

inline PairSettings PairSettingsOf(const Conversion& conversion) {
  const auto& [from, to, columns, use_sse2, filter] = conversion;
  return {columns, from.IsYcc() ? PairOrder(from, to) : PairOrder(to, from), filter, use_sse2};
}

// ---- RGB layouts. Levels and row order are no part of a layout, so one trait serves all the formats that differ only
// in those.

template <class... Formats>
struct Layouts {
  /// Calls `select` with the trait that `format` is laid out as, and returns its result. Without such a trait the
  /// result is value-initialised.
  template <class Select>
  static auto With(const FormatInfo& format, Select select) {
    std::common_type_t<decltype(select(Formats{}))...> result = {};
    const auto consider = [&]<class Format>(Format trait) {
      const FormatInfo& own = FindFormat(*Format::kUid);
      if (own.order == format.order && own.kind == format.kind && own.alpha == format.alpha) result = select(trait);
    };
    (consider(Formats{}), ...);
    return result;
  }

  template <class... More>
  using And = Layouts<Formats..., More...>;
};

using ByteLayouts = Layouts<SpecFormatRGBA_RAW_32, SpecFormatBGRA_RAW_32, SpecFormatRGB_RAW_24, SpecFormatBGR_RAW_24>;

}  // namespace kojx::convert
