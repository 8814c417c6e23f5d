// Over has two arithmetics, and which one a pixel gets is part of the result:
//
//            scalar: every setting, and the end of each row   vector: no mask, opacity 1, whole blocks
//   RGBA     over_rgba.h, over_exact_8bit.h                   over_sse2_8bit.h (and its twin over_avx2_8bit.h),
//                                                             over_sse2_float.h
//   YCbCrA   over_ycca.h, over_exact_8bit.h                   the same two
#include "jx/composite/over.h"

#include <cstdint>

#include "composite/over/over_avx2_8bit.h"
#include "composite/over/over_exact_8bit.h"
#include "composite/over/over_rgba.h"
#include "composite/over/over_settings.h"
#include "composite/over/over_sse2_8bit.h"
#include "composite/over/over_sse2_float.h"
#include "composite/over/over_ycca.h"
#include "jx/base/globals.h"
#include "jx/format/format_predicates.h"
#include "jx/format/format_uids.h"
#include "jx/pixel/alpha_rows.h"
#include "jx/processor/start_offset.h"
#include "processor/read_beside.h"

namespace kojx::composite {

/// Over for one layout of pixels.
struct OverKernel {
  /// Composites `band.region` on the calling thread. Vectors take the first `vector_columns` of each row.
  using Function = void(const OverSettings&, const RowImages& band, int vector_columns);

  Function* run;
  /// The pixels in a block of its vector arithmetic, or 0 if it has none.
  int block = 0;
  /// If there is one, a function whose vectors, in blocks of the same size, do the scalar arithmetic.
  Function* run_exact = nullptr;
  /// If there is one, the twin of `run` that gives its bytes with AVX2, for where UseAvx2() holds.
  Function* run_avx2 = nullptr;
};

namespace {

void ForEachRowOfBand(const OverSettings& settings, const RowImages& band, RowFunction body) {
  // A serial walk without scratch rows cannot fail.
  static_cast<void>(WalkRows({.mode = settings.mode}, band, {.order = Order::kAny}, body));
}

template <class T, class Vector>
void OverRgba(const OverSettings& settings, const RowImages& band, int vector_columns) {
  const Vector vector(settings);
  const RgbaOver<T> scalar(settings);
  ForEachRowOfBand(settings, band, [&](const Row& row) {
    vector.Process(row, vector_columns);
    scalar.Process(row, vector_columns);
  });
}

/// 16 bits have no vector arithmetic, and neither an opacity nor a mask.
void OverRgba16(const OverSettings& requested, const RowImages& band, int /*vector_columns*/) {
  OverSettings settings = requested;
  settings.opacity = 1;
  const RgbaOver<uint16_t> scalar(settings);
  ForEachRowOfBand(settings, band, [&](Row row) {
    row.mask = {};
    scalar.Process(row, 0);
  });
}

template <class T, class Vector>
void OverYcca(const OverSettings& settings, const RowImages& band, int vector_columns) {
  const Vector vector(settings);
  const YccaOver<T> scalar(settings);
  YccaRowReader<T> reader(settings, band.region.size.x);
  ForEachRowOfBand(settings, band, [&](const Row& row) {
    const YccaRows<T> rows = reader.Read(row);
    vector.Process(rows, vector_columns);
    scalar.Process(rows, vector_columns / 2, row.width / 2);
    if (!rows.alphas) CopyDominantAlphas<T>(row, settings.back_is_dominant);
  });
}

static_assert(RgbaOver8Exact::kBlock == RgbaOver8Sse2::kBlock && YccaOver8Exact::kBlock == YccaOver8Sse2::kBlock);

constexpr OverKernel kRgba8 = {OverRgba<uint8_t, RgbaOver8Sse2>, RgbaOver8Sse2::kBlock,
                               OverRgba<uint8_t, RgbaOver8Exact>, OverRgba<uint8_t, RgbaOver8Avx2>};
constexpr OverKernel kRgba16 = {OverRgba16};
constexpr OverKernel kRgbaS2_14 = {OverRgba<int16_t, RgbaOverSse2<int16_t>>, RgbaOverSse2<int16_t>::kBlock};
constexpr OverKernel kRgbaFloat = {OverRgba<float, RgbaOverSse2<float>>, RgbaOverSse2<float>::kBlock};
constexpr OverKernel kYcca8 = {OverYcca<uint8_t, YccaOver8Sse2>, YccaOver8Sse2::kBlock,
                               OverYcca<uint8_t, YccaOver8Exact>};
constexpr OverKernel kYccaS2_14 = {OverYcca<int16_t, YccaOverSse2<int16_t>>, YccaOverSse2<int16_t>::kBlock};
constexpr OverKernel kYccaFloat = {OverYcca<float, YccaOverSse2<float>>, YccaOverSse2<float>::kBlock};

constexpr struct {
  const _hmwUID* format;
  const OverKernel* kernel;
} kKernels[] = {
    {&OXELUID_RGBA_RAW_32, &kRgba8},       {&OXELUID_RGBA_RAW_64, &kRgba16},
    {&OXELUID_RGBA_S2_14, &kRgbaS2_14},    {&OXELUID_RGBA_FLOAT, &kRgbaFloat},
    {&OXELUID_CbYCrYA_24, &kYcca8},        {&OXELUID_CbYCrY709A_24, &kYcca8},
    {&OXELUID_CbYCrYA_S2_14, &kYccaS2_14}, {&OXELUID_CbYCrY709A_S2_14, &kYccaS2_14},
    {&OXELUID_CbYCrYA_FLOAT, &kYccaFloat}, {&OXELUID_CbYCrY709A_FLOAT, &kYccaFloat},
};

/// Null if the view's format has no kernel.
const OverKernel* KernelOf(const koJXImageHelper& view) {
  const auto* entry = FindKernel(kKernels, view.GetFormat());
  return entry ? entry->kernel : nullptr;
}

int WholeBlocks(const OverKernel& kernel, int width) { return kernel.block ? width / kernel.block * kernel.block : 0; }

}  // namespace
}  // namespace kojx::composite

using namespace kojx;
using namespace kojx::composite;

int koJXOverImage::DoEffect() {
  const OverKernel* kernel = KernelOf(m_oHelperA);
  if (!kernel) return oxelFailure;

  OverSettings settings = Settings();
  if (m_bUseSSE2 && !m_pMask && m_dfOpacity == 1) settings.vector_columns = WholeBlocks(*kernel, m_CommonRegion.size.x);
  Run(*kernel, settings, GetRowImages());
  MarkOutputPremultiplied(!m_bOutputPremultFromBack || m_bBackPremultiplied);
  return oxelSuccess;
}

int koJXOverImage::PrepareData() {
  // Its bands run in parallel even in place, where a band would read what another has written.
  const processor::ColumnsReadBeside read_beside(*this, processor::ChromaFilterColumns(m_bDoFiltering, m_pOutput));
  return koJXCompImgSupportingYuva422::PrepareData();
}

OverSettings koJXOverImage::Settings() const {
  koJXCompImgProcContext context;
  FillProcContext(context);
  return OverSettingsOf(context, m_bOutputPremultFromBack != 0);
}

void koJXOverImage::Run(const OverKernel& kernel, const OverSettings& settings, const RowImages& images) {
  const bool takes_twin = kernel.run_avx2 && settings.use_sse2 && settings.vector_columns > 0 && UseAvx2();
  OverKernel::Function* const run = takes_twin ? kernel.run_avx2 : kernel.run;
  ForEachBand(images.region, [&](const koJXBbox2l& rows) {
    RowImages band = images;
    band.region = rows;
    if (kernel.run_exact && settings.use_sse2 && settings.vector_columns == 0) {
      kernel.run_exact(settings, band, WholeBlocks(kernel, rows.size.x));
    } else {
      run(settings, band, settings.vector_columns);
    }
  });
}

// ---- The kernels, one by one

void koJXOverImage::SetStartOffsetX(int columns) {
  const int64_t pixel_bytes = int64_t{columns} * m_oHelperOutput.m_PixelStep;
  const int64_t alpha_bytes = int64_t{columns} * m_oHelperOutput.m_HelperChannelSize;
  MoveRowStart(m_pRowA, m_JumpA, pixel_bytes);
  MoveRowStart(m_pRowB, m_JumpB, pixel_bytes);
  MoveRowStart(m_pRowOutput, m_JumpOutput, pixel_bytes);
  MoveRowStart(m_pAlphaRowA, m_AlphaJumpA, alpha_bytes);
  MoveRowStart(m_pAlphaRowB, m_AlphaJumpB, alpha_bytes);
  MoveRowStart(m_pAlphaRowOutput, m_AlphaJumpOutput, alpha_bytes);
  for (koJXBbox2l* region : {&m_CommonRegion, &m_ProcessedRegion, &m_UnadjustedRegion}) MoveLeftEdge(*region, columns);
}

void koJXOverImage::RunScalar(const OverKernel& kernel) {
  if (KernelOf(m_oHelperA) == &kernel) Run(kernel, Settings(), GetRowImages());
}

int koJXOverImage::RunSse2(const OverKernel& kernel, OverSettings settings) {
  if (KernelOf(m_oHelperA) != &kernel) return 0;
  RowImages images = GetRowImages();
  images.mask = nullptr;
  settings.opacity = 1;
  settings.vector_columns = WholeBlocks(kernel, images.region.size.x);
  const bool finishes_rows = &kernel == &kRgba8 || &kernel == &kYcca8;
  if (!finishes_rows) images.region.size.x = settings.vector_columns;
  Run(kernel, settings, images);
  return images.region.size.x;
}

void koJXOverImage::Run8Sse2As(bool front_premultiplied, bool back_premultiplied) {
  OverSettings settings = Settings();
  settings.front.premultiply = !front_premultiplied;
  settings.back.premultiply = !back_premultiplied;
  RunSse2(kRgba8, settings);
}

void koJXOverImage::Process8() { RunScalar(kRgba8); }
void koJXOverImage::Process16() { RunScalar(kRgba16); }
void koJXOverImage::ProcessRGBAFloat() { RunScalar(kRgbaFloat); }
void koJXOverImage::ProcessRGBAS2_14() { RunScalar(kRgbaS2_14); }
void koJXOverImage::ProcessYUVA422() { RunScalar(kYcca8); }
void koJXOverImage::ProcessYCCAFloat() { RunScalar(kYccaFloat); }
void koJXOverImage::ProcessYCCAS2_14() { RunScalar(kYccaS2_14); }

int koJXOverImage::Process8_SSE2() { return RunSse2(kRgba8, Settings()); }
int koJXOverImage::ProcessRGBAFloat_SSE2() { return RunSse2(kRgbaFloat, Settings()); }
int koJXOverImage::ProcessRGBAS2_14_SSE2() { return RunSse2(kRgbaS2_14, Settings()); }
int koJXOverImage::ProcessYUVA422_SSE2() { return RunSse2(kYcca8, Settings()); }
int koJXOverImage::ProcessYCCAFloat_SSE2() { return RunSse2(kYccaFloat, Settings()); }
int koJXOverImage::ProcessYCCAS2_14_SSE2() { return RunSse2(kYccaS2_14, Settings()); }

void koJXOverImage::Process8FPBP_SSE2() { Run8Sse2As(true, true); }
void koJXOverImage::Process8FNPBP_SSE2() { Run8Sse2As(false, true); }
void koJXOverImage::Process8FPBNP_SSE2() { Run8Sse2As(true, false); }
void koJXOverImage::Process8FNPBNP_SSE2() { Run8Sse2As(false, false); }
