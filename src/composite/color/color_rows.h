// What the layouts of the colour composite share.
//
// It has the operators of the two-image composites but not their engine, because it rounds differently: a result is
// saturated before the opacity and the mask see it, and both of those blend with NormMix.
#pragma once

#include <array>
#include <cstdint>
#include <new>

#include "jx/color/color_samples.h"
#include "jx/composite/color_composite.h"
#include "jx/format/format_queries.h"
#include "jx/pixel/alpha_rows.h"
#include "jx/pixel/sample_traits.h"
#include "jx/processor/row_runner.h"

namespace kojx::composite {

using ColorContext = koJXColorCompImgProcContext;

// Each runs the context's mode on one layout. It fails, and writes nothing, if the mode does not offer the layout or
// the samples are of no type that the operators know.
int CompositeColorOnRgba(const ColorContext& context, const RunSettings& settings);
int CompositeColorOnMono(const ColorContext& context, const RunSettings& settings);
int CompositeColorOnPairs(const ColorContext& context, const RunSettings& settings);

/// Whether a run on samples of T brings alphas into [0, unity].
template <class T>
bool ClampsAlpha(const ColorContext& context) {
  return koJXFormat<T>::kHasHeadroom && context.m_ClampAlphaWhenUsedAsOpacity;
}

/// The colour in a model's three components and alpha, before the mix.
template <class T>
std::array<float, 4> ColorIn(oxelColorModel model, const ColorContext& context) {
  std::array<float, 4> color = ColorSamples<float>(context.m_Color, model);
  if (ClampsAlpha<T>(context)) koJXClampAlphaRGBA(context.m_UseSSE2, color.data(), color.data(), 1, /*rescale=*/1);
  return color;
}

/// `Rows` has a static FindKernel(context), null if there is none, a constructor from the context and that kernel, and
/// ProcessRow(row). It keeps scratch rows, so each band has one of its own. Throws std::bad_alloc where they cannot be
/// had, having written nothing.
template <class Rows>
int WalkColorRows(const ColorContext& context, const RunSettings& settings) {
  const auto kernel = Rows::FindKernel(context);
  if (!kernel) return oxelFailure;

  const RunStatus status = WalkRowsWithState(
      settings,
      {.region = context.m_Region,
       .out = context.m_OutputImage,
       .in = context.m_InputImage,
       .mask = context.m_MaskImage},
      {.poll = Poll::kFunctionAfterEachRow, .order = Order::kDescending, .parallel_unless_observed = true},
      [&] { return Rows(context, kernel); }, [](Rows& rows, const Row& row) { rows.ProcessRow(row); });
  // The rows' memory is had before any is written, or the run writes nothing.
  if (status.error == oxelErrOutOfMemory) throw std::bad_alloc();
  return status.error ? oxelFailure : oxelSuccess;
}

/// WalkColorRows with the `Rows` of the input's sample type.
template <template <class> class Rows>
int RunColorRows(const ColorContext& context, const RunSettings& settings) {
  const auto walk = [&]<class Format>(Format) { return WalkColorRows<Rows<SampleOf<Format>>>(context, settings); };
  return VisitSampleType(oxelGetChannelTypeFromFormat(context.m_InputImage->GetFormat()), walk, oxelFailure);
}

}  // namespace kojx::composite
