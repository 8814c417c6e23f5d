#include "jx/convert/rgba_to_alpha.h"

#include <array>
#include <cstdint>

#include "jx/base/error_codes.h"
#include "jx/base/memory.h"
#include "jx/format/format.h"
#include "jx/format/format_uids.h"
#include "jx/pixel/luma.h"
#include "jx/pixel/sample_mix.h"

using namespace kojx;

namespace {

template <class Sample>
using Rgba = std::array<Sample, 4>;

uint8_t Mix(uint8_t alpha, uint8_t luma, uint8_t mask) { return LerpTable(alpha, luma, mask); }
uint16_t Mix(uint16_t alpha, uint16_t luma, uint16_t mask) { return LerpNorm(alpha, luma, mask); }

template <class Sample>
void LumaToAlphaRow(const Row& row) {
  for (int x = 0; x < row.width; ++x) {
    const auto pixel = LoadUnaligned<Rgba<Sample>>(row.in + x * sizeof(Rgba<Sample>));
    uint8_t* out = row.out + x * sizeof pixel;

    Sample alpha = Luma601(pixel[0], pixel[1], pixel[2]);
    if (row.mask) {
      const Sample mask = row.mask.At<Sample>(x);
      if (mask == 0) StoreUnaligned(out, pixel);
      alpha = Mix(pixel[3], alpha, mask);
    }
    StoreUnaligned(out + 3 * sizeof alpha, alpha);
  }
}

}  // namespace

int koJXRGBA2Alpha::Verify() {
  if (const int result = koJXMonadicPixelProcBase::Verify(); result != oxelSuccess) return result;
  if (InputFormat() != OXELUID_RGBA_RAW_32 && InputFormat() != OXELUID_RGBA_RAW_64) return Fail(oxelErrFormatNotRGB);
  if (m_pMask || !m_oMaskBox.Contains(koJXImageHelper(m_pInput).Bounds())) return Fail(oxelWarnMaskNotSupported);
  return oxelSuccess;
}

int koJXRGBA2Alpha::CheckImages() {
  if (koJXMonadicPixelProc::CheckImages() != oxelSuccess) return oxelFailure;
  if (InputFormat() == OXELUID_RGBA_RAW_32 || InputFormat() == OXELUID_RGBA_RAW_64) return oxelSuccess;
  // DoEffect refuses another format, but only after PrepareData has made the copy of an input under its own output,
  // which for V210 of an odd width cannot be made. A run that reaches the rows is refused here with their code, unless
  // the fill around them refuses it first; one that only fills goes its way. An output with a separate alpha plane
  // runs as a colour part and an alpha part, as its mode asks, and each comes here with its own images.
  if (oxelIsFormatYCCA(OutputFormat()) && oxelIsFormatWithSeparateAlpha(OutputFormat())) return oxelSuccess;
  const RegionPlan plan = PlanRegions({m_pInput});
  koJXBbox2l rows = plan.processed;
  AdjustProcessedRegionBbox(rows);
  if (rows.IsEmpty()) return oxelSuccess;
  if (CheckDefaultFill(plan.source) != oxelSuccess) return oxelFailure;
  return Fail(oxelErrFormatNotRGB);
}

int koJXRGBA2Alpha::DoEffect() {
  if (InputFormat() == OXELUID_RGBA_RAW_32) return Convert8();
  if (InputFormat() == OXELUID_RGBA_RAW_64) return Convert16();
  return Fail(oxelErrFormatNotRGB);
}

int koJXRGBA2Alpha::Convert8() { return Convert<uint8_t>(); }
int koJXRGBA2Alpha::Convert16() { return Convert<uint16_t>(); }

template <class Sample>
int koJXRGBA2Alpha::Convert() {
  if (m_pMask && m_oMaskView.m_HelperChannelSize != sizeof(Sample)) return Fail(oxelWarnMaskNotSupported);
  return ForEachRow({.poll = Poll::kAfterEachRow, .parallel_unless_observed = true},
                    [](const Row& row) { LumaToAlphaRow<Sample>(row); });
}
