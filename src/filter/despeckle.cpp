#include "jx/filter/despeckle.h"

#include "filter/edges/edge_weight.h"
#include "jx/filter/blur.h"
#include "jx/format/format.h"
#include "jx/point/invert.h"
#include "processor/stage_settings.h"

using namespace kojx;
using namespace kojx::filter;

namespace {

struct Depth {
  const _hmwUID* rgba;
  const _hmwUID* mono;
};

constexpr Depth kDepths[] = {{&OXELUID_RGBA_RAW_32, &OXELUID_MONO_RAW_8}, {&OXELUID_RGBA_RAW_64, &OXELUID_MONO_RAW_16}};

/// The samples of an accepted format, or 0.
int SampleBytesOf(const _hmwUID& format) {
  for (int i = 0; i < 2; ++i) {
    if (format == *kDepths[i].rgba || format == *kDepths[i].mono) return i + 1;
  }
  return 0;
}

}  // namespace

void koJXDespeckleImg::Init() {
  m_dfEdgeSensitivity = 1;
  m_fSpeckleReduction = 1.5f;
}

int koJXDespeckleImg::Verify() {
  if (koJXMonadicSpatialProc::Verify() != oxelSuccess) return oxelFailure;
  if (SampleBytesOf(OutputFormat()) == 0) return Fail(oxelErrFormatNotSupported);
  if (!(m_dfEdgeSensitivity >= 0 && m_dfEdgeSensitivity <= 1)) return Fail(oxelErrEdgeSensitivityOutOfRange);
  if (!IsRadiusInRange(m_fSpeckleReduction)) return Fail(oxelErrRadiusOutOfRange);
  return BlurFits() ? oxelSuccess : Fail(oxelErrOutOfMemory);
}

int koJXDespeckleImg::PrepareData() {
  // Before the output is filled beyond the input, and the edge map made, for a blur that would then refuse.
  if (!BlurFits()) return Fail(oxelErrOutOfMemory);
  return koJXMonadicSpatialProc::PrepareData();
}

void koJXDespeckleImg::SetUpBlur(koJXBlurImg& blur) const {
  blur.SetProcessingMode(m_nProcessingMode);
  blur.SetDefaultColor(m_oDefaultColor);
  blur.SetROI(m_oROI);
  blur.SetOutputOffset(m_oOutputOffset);
  blur.SetInputImg(m_pInput);
  blur.SetOutputImg(m_pOutput);
  blur.SetEdgeMode(m_eEdgeMode);
  blur.SetEdgeColor(m_oEdgeColor);
  blur.SetType(koJXBlurTypeFlat);
  blur.SetDegree(0.333f);
  blur.SetRadius(m_fSpeckleReduction);
}

bool koJXDespeckleImg::BlurFits() const {
  // The blur's Verify gives that code last, where nothing else is wrong, and builds no large kernel to find it.
  koJXBlurImg blur;
  SetUpBlur(blur);
  return blur.Verify() == oxelSuccess || blur.GetLastError().GetErrorCode() != oxelErrOutOfMemory;
}

int koJXDespeckleImg::DoEffect() {
  const int sample_bytes = SampleBytesOf(InputFormat());
  return sample_bytes ? Despeckle(sample_bytes) : Fail(oxelErrFormatNotSupported);
}

int koJXDespeckleImg::Despeckle8() { return Despeckle(1); }
int koJXDespeckleImg::Despeckle16() { return Despeckle(2); }

int koJXDespeckleImg::Despeckle(int sample_bytes) {
  if (SampleBytesOf(InputFormat()) != sample_bytes) return Fail(oxelErrFormatNotSupported);
  const Depth& depth = kDepths[sample_bytes - 1];
  // The processed region in input coordinates.
  const koJXBbox2l region = m_oProcessedRegion.MovedTo(m_oProcessedRegion.offset - m_oOutputOffset + m_oROI.offset);
  const processor::StageSettings stages{m_pfnInterrupt, m_pnInterrupt, processor::StageThreads::Of(*this)};

  EdgeWeight weight = MakeEdgeWeight({.input = m_pInput,
                                      .region = region,
                                      .mask = m_pMask,
                                      .mask_box = m_oMaskBox,
                                      .mask_channel = m_eMaskChannel,
                                      .edge_format = *depth.mono,
                                      .mask_copy_format = *depth.mono,
                                      .extract_mask_channel = m_pMask && FormatOf(m_pMask) == *depth.rgba,
                                      .sensitivity = m_dfEdgeSensitivity,
                                      .stages = stages});
  if (weight.error) return Fail(weight.error);
  if (weight.result != oxelSuccess) return weight.result;

  // Flat areas get the blur, edges keep the image. Outside the host's mask the map stays as the AND left it.
  koJXInvertImg invert;
  invert.SetInputImg(weight.image.Get());
  invert.SetOutputImg(weight.image.Get());
  if (m_pMask) {
    invert.SetMask(m_oMaskBox.MovedTo(m_oMaskBox.offset - region.offset), m_pMask, koJXImageChannelMono);
  }
  stages.ApplyTo(invert);
  if (const int result = invert.Execute(); result != oxelSuccess) return FailedStage(invert, result);

  koJXBlurImg blur;
  SetUpBlur(blur);
  blur.SetMask(region, weight.image.Get(), koJXImageChannelMono);
  stages.ApplyTo(blur);
  const int result = blur.Execute();
  if (result == oxelSuccess) return result;
  const int failed = FailedStage(blur, result);
  // A speckle reduction out of range leaves the blur a bordered copy that no memory holds, which is no want of memory
  // that Verify cannot foresee: it refuses the range, or a cause that it finds first.
  const bool reduction_refused = !IsRadiusInRange(m_fSpeckleReduction);
  return reduction_refused && GetLastError().GetErrorCode() == oxelErrOutOfMemory ? RefuseWithCodeOfVerify(failed)
                                                                                  : failed;
}

int koJXDespeckleImg::FailedStage(const koJXProcessor& stage, int result) {
  const int code = RunFailureOf(stage);
  return code ? Fail(code) : result;
}
