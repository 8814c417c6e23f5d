/*
 * Converts between RGB or mono formats by way of a table of routes. DoEffect finds the route of
 * the pair, gathers views, codecs and the choice of vectors in an RgbJob, and has ForEachRow call
 * the route's kernel for each row. Verify and IsFormatSupported ask the same table, so a pair
 * counts as supported exactly when it has a route.
 */
#include "jx/convert/rgba_to_rgba.h"

#include "convert/rgb/routes.h"
#include "convert/row_order.h"
#include "jx/base/error_codes.h"
#include "jx/format/format_info.h"

using namespace kojx;
using namespace kojx::convert;

int koJXRGBA2RGBA::IsFormatSupported(const _hmwUID& source, const _hmwUID& destination) {
  return FindRoute(source, destination) != nullptr;
}

int koJXRGBA2RGBA::Verify() {
  if (const int result = koJXMonadicConvertProc::Verify(); result != oxelSuccess) return result;
  return VerifyPair(IsFormatSupported(InputFormat(), OutputFormat()), oxelErrFormatRefused);
}

int koJXRGBA2RGBA::DoEffect() {
  const Route* route = FindRoute(InputFormat(), OutputFormat());
  if (!route) return RefusePair(oxelErrFormatRefused);

  // A request to dither is dropped silently where the route has no dithered kernel.
  const bool dither = GetDoDithering() && route->dithered;
  Route::Kernel* const kernel = dither ? route->dithered : route->plain;
  RowOptions options = {.poll = route->poll,
                        .order = Order::kAny,
                        .parallel = route->parallel,
                        .parallel_unless_observed = route->parallel_unless_observed};
  // Room for one row as four floats a pixel: 1920 pixels take 30720 bytes.
  if (dither && route->dithers_via_scratch) options.scratch_bytes = sizeof(float[4]) * m_oFullProcessedRegion.size.x;

  const RgbJob job = {.use_sse2 = m_bUseSSE2 != 0,
                      .vectors = ChooseVectors(m_bUseSSE2 != 0),
                      .from = FindCodec(InputFormat()),
                      .to = FindCodec(OutputFormat()),
                      .in = m_oInputView,
                      .out = m_oOutputView};
  return ForEachRow(OneThreadOverInput(options, GetRowImages()), [&](const Row& row) { kernel(job, row); });
}
