// The DoEffect that the blending modes share.
#include <cstdint>

#include "composite/blend_formats.h"
#include "composite/rgba_engine.h"
#include "composite/ycca_engine.h"
#include "jx/composite/composite_base.h"
#include "jx/format/format.h"
#include "jx/format/format_info.h"
#include "jx/pixel/sample_traits.h"

namespace kojx::composite {
namespace {

using EngineRun = RunStatus(const koJXCompImgProcContext&, const BlendKernels&, const RunSettings&);

// Each engine and sample type gets its own instance of this template, all with the EngineRun
// signature, so the choice can be handed back as a plain function pointer. The back image is the
// first input and the front the second; YccaEngine reads them as In and InB in that order.
template <class Engine>
RunStatus RunEngine(const koJXCompImgProcContext& context, const BlendKernels& kernels, const RunSettings& settings) {
  // The engine keeps scratch rows, so each band has an engine of its own.
  return WalkRowsWithState(
      settings,
      {.region = context.region,
       .out = context.outputImage,
       .in = context.backImage,
       .in_b = context.frontImage,
       .mask = context.maskImage},
      {.poll = Poll::kFunctionAfterEachRow, .order = Order::kDescending, .parallel_unless_observed = true},
      [&] { return Engine(context, kernels); }, [](Engine& engine, const Row& row) { engine.ProcessRow(row); });
}

template <template <class> class Engine>
EngineRun* ForSampleType(const _hmwUID& format) {
  return VisitSampleType<UByte, S2_14, Float>(
      oxelGetChannelTypeFromFormat(format),
      []<class Format>(Format) -> EngineRun* { return RunEngine<Engine<SampleOf<Format>>>; });
}

/// Null if neither engine can walk the format.
EngineRun* SelectEngine(const _hmwUID& format) {
  const FormatInfo& info = FindFormat(format);
  if (info.order == ComponentOrder::kRgba || info.order == ComponentOrder::kBgra) {
    return ForSampleType<RgbaEngine>(format);
  }
  // YccaEngine reads an alpha row of both inputs and may write one, so 4:2:2 without an alpha
  // plane gets null.
  return info.order == ComponentOrder::kCbYCrY && info.HasAlphaPlane() ? ForSampleType<YccaEngine>(format) : nullptr;
}

bool TakesFamily(const _hmwUID& format, bool takes_ycca) {
  return oxelIsFormatRGB(format) || (takes_ycca && oxelIsFormatYCC422(format));
}

}  // namespace

bool BlendsFormat(const _hmwUID& format, bool takes_ycca) {
  return TakesFamily(format, takes_ycca) && SelectEngine(format) != nullptr;
}

}  // namespace kojx::composite

int koJXCompImg::RunBlend(const kojx::composite::BlendKernels& kernels) {
  const _hmwUID format = m_oHelperOutput.GetFormat();
  // A family that the kernels do not take returns oxelFailure without a call to Fail; a family
  // they take, in a format without an engine, goes through Fail with oxelErrFormatNotSupported.
  if (!kojx::composite::TakesFamily(format, kernels.TakesYcca())) return oxelFailure;
  const auto run = kojx::composite::SelectEngine(format);
  if (!run) return Fail(oxelErrFormatNotSupported);

  koJXCompImgProcContext context;
  FillProcContext(context);
  kojx::RunSettings settings = GetRunSettings();
  // The engine reads its mode from the context, so the walk over the rows has to use the same one.
  settings.mode = context.processingMode;
  if (const int error = run(context, kernels, settings).error) return Fail(error);
  // Reached only after a run without an error. One of the four conditions is enough to make the
  // output count as premultiplied.
  MarkOutputPremultiplied(kernels.always_premultiplies || m_bPremultiplyForArithmetic || m_bFrontPremultiplied ||
                          m_bBackPremultiplied);
  return oxelSuccess;
}
