#pragma once

#include "transform/two_pass/line/line_layout.h"

namespace kojx::transform::two_pass {

/// Hands `line` to the public form of ResampleLine, which is the one that a host's own transform overrides.
template <class T>
Coverage CallResampleLine(LineResampler<T>& resampler, const Line<T>& line);

}  // namespace kojx::transform::two_pass
