/*
 * Maps an image's colours through a cube of size^3 RGB points. Verify and DoEffect look the pixel
 * format up in one kernel table and share one parameter check. DoEffect then gives the kernel
 * either the host's cube, three floats to a point, for the scalar rows, or an aligned copy with
 * four floats to a point for the SSE2 rows. The kernel builds one row functor and runs it over the
 * rows in parallel.
 */
#include "jx/lut/lut_3d.h"

#include <cmath>
#include <cstring>

#include "jx/base/error_codes.h"
#include "jx/base/memory.h"
#include "jx/base/scratch.h"
#include "lut/lut_3d_avx2.h"
#include "lut/lut_run.h"

namespace kojx {

/// Runs `row` over the rows of `destination`'s region, in parallel whatever the effect asks, never interrupted.
template <class Functor>
RunStatus transform_pixels(const BufferRowAccessor& source, const BufferRowAccessor& destination, const Functor& row) {
  const RunSettings settings = {.mode = destination.m_processingMode, .concurrency = 0, .processor_group = -3};
  const RowImages images = {
      .region = destination.m_region, .out = destination.m_pImageHelper, .in = source.m_pImageHelper};
  return WalkRows(settings, images, {.poll = Poll::kNever, .parallel = true}, row);
}

namespace {

/// 16 n^3 bytes of the padded copy stay below 2^32, so that every offset fits 32 bits.
constexpr unsigned kLargestCube = 645;

template <class Spec>
RunStatus Apply3DLUTRGBA(const BufferRowAccessor& source, const BufferRowAccessor& destination,
                         const Array4DConstAccessor<float>& lut, float min, float max,
                         koJX3LUTInterpolationType interpolation, bool use_sse2) {
  using Sample = typename Spec::Sample;
  // Built once per run, not per row: for byte samples the constructor fills a 256-entry table of
  // cells. It takes size - 2 as the last cell, so CheckParameters must have passed.
  const _3DLUTProcessRow<Spec> functor(lut, min, max, interpolation);
  return transform_pixels(source, destination,
                          [&](const Row& row) { functor(row.In<Sample>(), row.Out<Sample>(), row.width, use_sse2); });
}

using Apply = RunStatus (*)(const BufferRowAccessor&, const BufferRowAccessor&, const Array4DConstAccessor<float>&,
                            float, float, koJX3LUTInterpolationType, bool);

struct CubeKernel {
  const _hmwUID* format;
  Apply apply;
};

constexpr CubeKernel kKernels[] = {
    {&OXELUID_RGBA_RAW_32, Apply3DLUTRGBA<SpecFormatRGBA_RAW_32>},
    {&OXELUID_RGBA_S2_14, Apply3DLUTRGBA<SpecFormatRGBA_S2_14>},
    {&OXELUID_RGBA_FLOAT, Apply3DLUTRGBA<SpecFormatRGBA_FLOAT>},
};

const CubeKernel* FindCubeKernel(const _hmwUID& format) {
  for (const CubeKernel& kernel : kKernels) {
    if (*kernel.format == format) return &kernel;
  }
  return nullptr;
}

/// The bytes of a padded copy, or 0 where they would not fit 64 bits.
size_t PaddedBytes(unsigned size) {
  size_t bytes = 4 * sizeof(float);
  for (int axis = 0; axis < 3; ++axis) {
    // A size of 1048576 overflows at the third axis, 2^4 * 2^60 = 2^64. A size of 0 also ends as
    // 0.
    if (__builtin_mul_overflow(bytes, size_t{size}, &bytes)) return 0;
  }
  return bytes;
}

// Point 2 moves from cube[6..8] to copy[8..10], and copy[11] becomes 0. At 16 bytes a point, every
// corner can be read with one aligned load.
void CopyPadded(const float* cube, float* copy, size_t points) {
  for (size_t p = 0; p < points; ++p) {
    std::memcpy(copy + 4 * p, cube + 3 * p, 3 * sizeof(float));
    copy[4 * p + 3] = 0.0f;
  }
}

}  // namespace

}  // namespace kojx

using namespace kojx;

// Keeps the pointer without copying, so the cube must outlive the last DoEffect. Bad values
// surface only in CheckParameters.
koJX3DLUT::koJX3DLUT(const float* cube, unsigned int size, float min, float max, int interpolation)
    : cube_(cube), size_(size), min_(min), max_(max), interpolation_(interpolation) {}

// The caller owns the result, which is null for a null cube, a zero or overflowing size, or a
// failed allocation.
float* koJX3DLUT::GetAligned3DLUT(const float* cube) {
  const size_t bytes = PaddedBytes(size_);
  if (!cube || bytes == 0) return nullptr;
  auto* copy = static_cast<float*>(koJXAlignedMalloc(bytes, 16));
  if (copy) CopyPadded(cube, copy, bytes / (4 * sizeof(float)));
  return copy;
}

int koJX3DLUT::CheckParameters() {
  // Computed before the tests: size 0 wraps here and is then rejected by size_ >= 2. The finite
  // test on the quotient refuses ranges too narrow for a float scale. At size 645 the padded copy
  // takes 4293378000 bytes, while 646 would pass 2^32.
  const float scale = static_cast<float>(size_ - 1) / (max_ - min_);
  const bool usable = size_ >= 2 && size_ <= kLargestCube && std::isfinite(min_) && std::isfinite(max_) &&
                      max_ > min_ && std::isfinite(scale);
  return usable ? oxelSuccess : Fail(oxelErrParameterOutOfRange);
}

int koJX3DLUT::Verify() {
  if (koJXMonadicPixelProcBase::Verify() != oxelSuccess) return oxelFailure;
  if (m_pMask) return Fail(oxelErrFormatRefused);
  if (!FindCubeKernel(InputFormat())) return Fail(oxelErrFormatRefused);
  return CheckParameters();
}

int koJX3DLUT::DoEffect() {
  const _hmwUID format = m_oInputView.GetFormat();
  // One Sample type serves both reading and writing, so the two formats must match.
  if (format != m_oOutputView.GetFormat()) return Fail(oxelErrFormatsDiffer);
  const CubeKernel* kernel = FindCubeKernel(format);
  if (!kernel) return Fail(oxelErrFormatRefused);
  if (CheckParameters() != oxelSuccess) return oxelFailure;

  const BufferRowAccessor source = {&m_oInputView, m_oFullProcessedRegion, m_nProcessingMode};
  const BufferRowAccessor destination = {&m_oOutputView, m_oFullProcessedRegion, m_nProcessingMode};
  // Any value but koJX3LUTTetrahedral selects the trilinear rows.
  const auto type = static_cast<koJX3LUTInterpolationType>(interpolation_);
  const bool use_sse2 = m_bUseSSE2 != 0;
  if (!use_sse2) {
    const Array4DConstAccessor<float> view(cube_, 3, size_, size_, size_);
    return FailIf(kernel->apply(source, destination, view, min_, max_, type, false).error);
  }
  const size_t points = size_t{size_} * size_ * size_;
  // Must stay alive until apply returns, as the rows read their corners from it.
  AlignedBuffer<float> copy;
  if (cube_) {
    if (!copy.Allocate(points, 4)) return Fail(oxelErrOutOfMemory);
    CopyPadded(cube_, copy.data(), points);
  }
  const Array4DConstAccessor<float> view(copy.data(), 4, size_, size_, size_);
  return FailIf(kernel->apply(source, destination, view, min_, max_, type, true).error);
}
