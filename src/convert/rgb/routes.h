// Which pairs of formats koJXRGBA2RGBA converts, and how.
#pragma once

#include "convert/rgb/rows/row_codec.h"
#include "jx/base/uid.h"
#include "jx/image/image_view.h"
#include "jx/processor/row.h"
#include "jx/processor/row_runner.h"

namespace kojx::convert {

/// What all rows of a run share.
struct RgbJob {
  bool use_sse2;
  Vectors vectors;       ///< Where the row functions take SSE2 kernels, or their twins.
  const RowCodec* from;  ///< Null for mono.
  const RowCodec* to;
  const koJXImageHelper& in;  ///< In output coordinates.
  const koJXImageHelper& out;
};

struct Route {
  using Kernel = void(const RgbJob&, const Row&);

  Kernel* plain;
  Kernel* dithered = nullptr;        ///< Null where the dithering switch does nothing.
  bool dithers_via_scratch = false;  ///< `dithered` needs a scratch row of RGBA floats.
  Poll poll = Poll::kAfterEachRow;
  bool parallel = true;
  /// Where a route is serial only for the order of its rows: in parallel, unless something could see that order.
  bool parallel_unless_observed = false;
};

/// Null for a pair that is not converted.
const Route* FindRoute(const _hmwUID& from, const _hmwUID& to);

/// Whether both are general formats, as jx/convert/rgb_rows.h lists them.
bool koJXIsRGBA2RGBAConversionSupported(const _hmwUID& from, const _hmwUID& to);

/// Whether one is packed 10-bit RGB and the other a general format.
bool koJXIsRGBA2RGB10ConversionSupported(const _hmwUID& from, const _hmwUID& to);

}  // namespace kojx::convert
