#include "jx/filter/sharpen.h"

#include <algorithm>
#include <new>

#include "filter/edges/edge_weight.h"
#include "filter/rank/elliptical_kernel.h"
#include "jx/format/format.h"
#include "jx/processor/copy_image.h"
#include "processor/refusal.h"
#include "processor/stage_settings.h"

using namespace kojx;
using namespace kojx::filter;

namespace {

bool IsSharpenFormat(const _hmwUID& format) {
  return format == OXELUID_RGBA_RAW_32 || format == OXELUID_RGBA_RAW_64 || format == OXELUID_MONO_RAW_8 ||
         format == OXELUID_MONO_RAW_16;
}

bool IsByteFormat(const _hmwUID& format) { return format == OXELUID_RGBA_RAW_32 || format == OXELUID_MONO_RAW_8; }

}  // namespace

void koJXSharpenImg::Init() {
  m_eType = koJXSharpenPlain;
  m_fDegree = 1;
  m_dfEdgeSensitivity = 1;
}

void koJXSharpenImg::FreeKernel() {
  kernel_.reset();
  HoldKernel(nullptr, 0);
}

int koJXSharpenImg::BuildKernel() {
  FreeKernel();
  if (VerifyRadius() != oxelSuccess) return oxelFailure;
  const int64_t cells = int64_t{m_oKernelSize.x} * m_oKernelSize.y;
  kernel_.reset(new (std::nothrow) float[size_t(cells)]);
  if (!kernel_) return Fail(oxelErrOutOfMemory);
  float* cell = kernel_.get();
  int64_t inside = 0;
  ForEachEllipseCell(m_oRadius, m_oIntRadius, [&](int64_t, int64_t, bool is_inside) {
    *cell++ = is_inside ? -m_fDegree : 0.0f;
    inside += is_inside;
  });
  kernel_[cells / 2] = float(inside - 1) * m_fDegree + 1;
  HoldKernel(kernel_.get(), size_t(cells));
  return oxelSuccess;
}

// Far past the frame, the kernel's taps read the same pixels again and again, but they are summed one by one, in their
// order: its weights times the rows to sharpen (those of one field where the mode skips the other) times (their samples
// per row + 32) may come to 2^33, about a second on one core.
bool koJXSharpenImg::KernelFits() {
  // A radius out of range has codes of its own, and so has a missing input.
  if (!IsRadiusInRange(m_oRadius.x) || !IsRadiusInRange(m_oRadius.y) || !m_pInput) return true;
  const koJXImageHelper input(m_pInput);
  const double pixels = double(input.m_Width) * double(input.m_Height);
  const double weights = double(std::max(m_oKernelSize.x, 0)) * double(std::max(m_oKernelSize.y, 0));
  if (weights <= kMostWeightsPerInputPixel * pixels) return true;
  return weights <= kMostBuiltWeights && TapStepsFit(weights);
}

int koJXSharpenImg::Verify() {
  // A kernel that does not fit the frame is refused last, once nothing else is wrong; the other checks need no more
  // of it than its place.
  const bool fits = KernelFits();
  if (fits ? BuildKernel() != oxelSuccess : VerifyRadius() != oxelSuccess) return oxelFailure;
  if (!fits) {
    kernel_.reset(new (std::nothrow) float[1]{1});
    HoldKernel(kernel_.get(), 1);
  }
  const int verified = fits ? koJXConvolveImg::Verify() : VerifyAllButDecomposition();
  FreeKernel();
  if (verified != oxelSuccess) return verified;
  if (!IsSharpenFormat(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  if (m_eType != koJXSharpenPlain && m_eType != koJXSharpenEdges) return Fail(oxelErrInvalidSharpenType);
  if (!(m_fDegree >= 0 && m_fDegree <= 1)) return Fail(oxelErrDegreeOutOfRange);
  if (m_eType == koJXSharpenEdges && !(m_dfEdgeSensitivity >= 0 && m_dfEdgeSensitivity <= 1)) {
    return Fail(oxelErrEdgeSensitivityOutOfRange);
  }
  return fits ? oxelSuccess : Fail(oxelErrOutOfMemory);
}

// The plain sharpen is the convolution's own run: a kernel of one row far wider than the frame reads a row of what it
// reaches of the input at a time (at 2^20 by 0 on a mono frame of 40 x 30, about 30 MB and half a second, where the
// bordered copy made it 95 MB), and a kernel of one column far taller than the frame reads each row of what it reaches
// from one line (at 0 by 2^20, about 31 MB and half a second, where the bordered copy made it 268 MB and a second).
int koJXSharpenImg::Execute() {
  // The copy, the run and a kernel far past the frame each refuse in an order of their own, before anything is
  // written; a refusal records the code of the first cause that Verify finds.
  const auto run = [this] {
    if (m_fDegree == 0 || (m_oRadius.x < 1 && m_oRadius.y < 1)) {
      koJXCopyImg copy;
      processor::AimStage(*this, copy, m_pInput, m_pOutput, m_nProcessingMode);
      copy.SetInterruptFct(m_pfnInterrupt, m_pnInterrupt);
      copy.SetDefaultColor(m_oDefaultColor);
      const int result = copy.Execute();
      return result == oxelSuccess ? result : FailedStage(copy, result);
    }
    if (!KernelFits()) {
      // What the run would have refused first keeps its code; Verify foresees the kernel, so that its code stands
      // where it finds a cause first, as for any other refusal.
      if (CheckImages() != oxelSuccess || VerifyRadius() != oxelSuccess) return oxelFailure;
      return processor::RefuseAsVerifyDoes(
          *this, Fail(IsSharpenFormat(InputFormat()) ? oxelErrOutOfMemory : oxelErrFormatNotSupported));
    }
    return ExecuteAsOwnRun();
  };
  return processor::WithCodeOfVerify(*this, run, [] { return true; });
}

int koJXSharpenImg::PrepareData() {
  if (BuildKernel() != oxelSuccess) return oxelFailure;
  return koJXConvolveImg::PrepareData();
}

int koJXSharpenImg::CleanData() {
  const int cleaned = koJXConvolveImg::CleanData();
  FreeKernel();
  return cleaned;
}

int koJXSharpenImg::DoEffect() {
  if (!IsSharpenFormat(InputFormat())) return Fail(oxelErrFormatNotSupported);
  return m_eType == koJXSharpenPlain ? koJXConvolveImg::DoEffect() : Esharpen();
}

int koJXSharpenImg::Esharpen() {
  if (!IsSharpenFormat(InputFormat())) return Fail(oxelErrFormatNotSupported);
  if (!HasKernelOfItsSize()) return Fail(oxelErrNoKernel);
  const koJXBbox2l region = m_oProcessedRegion.MovedTo(m_oProcessedRegion.offset - m_oOutputOffset + m_oROI.offset);
  const _hmwUID mask_format = m_pMask ? FormatOf(m_pMask) : _hmwUID{};
  const processor::StageSettings stages{m_pfnInterrupt, m_pnInterrupt, processor::StageThreads::Of(*this)};

  EdgeWeight weight =
      MakeEdgeWeight({.input = m_pInput,
                      .region = region,
                      .mask = m_pMask,
                      .mask_box = m_oMaskBox,
                      .mask_channel = m_eMaskChannel,
                      .edge_format = IsByteFormat(InputFormat()) ? OXELUID_MONO_RAW_8 : OXELUID_MONO_RAW_16,
                      .mask_copy_format = IsByteFormat(mask_format) ? OXELUID_MONO_RAW_8 : OXELUID_MONO_RAW_16,
                      .extract_mask_channel = mask_format == OXELUID_RGBA_RAW_32 || mask_format == OXELUID_RGBA_RAW_64,
                      .sensitivity = m_dfEdgeSensitivity,
                      .stages = stages});
  if (weight.error) return Fail(weight.error);
  if (weight.result != oxelSuccess) return weight.result;

  koJXConvolveImg convolve;
  convolve.SetKernel(m_pKernel, m_oRadius);
  convolve.SetMask(region, weight.image.Get(), koJXImageChannelMono);
  convolve.SetProcessingMode(m_nProcessingMode);
  convolve.SetDefaultColor(m_oDefaultColor);
  convolve.SetROI(m_oROI);
  convolve.SetOutputOffset(m_oOutputOffset);
  convolve.SetInputImg(m_pInput);
  convolve.SetOutputImg(m_pOutput);
  convolve.SetEdgeMode(m_eEdgeMode);
  convolve.SetEdgeColor(m_oEdgeColor);
  stages.ApplyTo(convolve);
  const int result = convolve.Execute();
  return result == oxelSuccess ? result : FailedStage(convolve, result);
}

int koJXSharpenImg::FailedStage(const koJXProcessor& stage, int result) {
  const int code = RunFailureOf(stage);
  return code ? Fail(code) : result;
}
