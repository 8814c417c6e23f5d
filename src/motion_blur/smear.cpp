#include "jx/motion_blur/smear.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "jx/base/rounding.h"
#include "jx/format/format.h"
#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sse2.h"
#include "jx/processor/kernel_table.h"
#include "processor/edge_reach.h"
#include "processor/refusal.h"

using namespace kojx;

namespace {

/// For a weight in which 65535 is one: rounds once, and gives `to` exactly at 65535.
constexpr uint16_t LerpWord(uint16_t from, uint16_t to, uint16_t weight) {
  const int64_t scaled = int64_t{weight} * 65537;
  return static_cast<uint16_t>(from + (((int64_t{to} - from) * scaled + (int64_t{1} << 31) + (1 << 15)) >> 32));
}

/// The mix of each sample type: two rounded look-ups on bytes.
template <class Sample>
constexpr Sample Mix(Sample from, Sample to, Sample weight) {
  if constexpr (std::is_same_v<Sample, uint8_t>) {
    return LerpTable(from, to, weight);
  } else {
    return LerpWord(from, to, weight);
  }
}

struct SmearConstants {
  const koJXImageHelper* view;  ///< The bordered copy, in output coordinates.
  koJXVector2l direction;
  unsigned channels;  ///< The mode's channel bits.
  double opacity;
};

template <class Sample, int kChannels>
void SmearRow(const Row& row, const SmearConstants& constants) {
  constexpr Sample kUnity = koJXFormat<Sample>::kUnity;
  const Sample opacity = TruncSaturate<Sample>(kUnity * constants.opacity + 0.5);
  const Sample* source = row.In<Sample>();
  const Sample* displaced =
      constants.view->PixelAs<Sample>(row.x - constants.direction.x, row.y - constants.direction.y);
  Sample* out = row.Out<Sample>();
  for (int x = 0; x < row.width; ++x, source += kChannels, displaced += kChannels, out += kChannels) {
    Sample smeared[4];
    for (int q = 0; q < kChannels; ++q) smeared[q] = Mix<Sample>(source[q], displaced[q], opacity);
    const Sample mask = row.mask.AtOr<Sample>(x, kUnity);
    if constexpr (kChannels == 4) {
      StoreMasked(out, source, smeared, mask, constants.channels, Mix<Sample>);
    } else {
      out[0] = ApplyMask(source[0], smeared[0], mask, Mix<Sample>);
    }
  }
}

/// SmearRow on bytes, sixteen samples at a time where there is no mask: LerpTable's two products, each rounded, whose
/// sum is at most 255. Rows with a mask, and what is left of a row, go to SmearRow.
template <int kChannels>
void SmearRowSse2(const Row& row, const SmearConstants& constants) {
  if (row.mask.samples) return SmearRow<uint8_t, kChannels>(row, constants);
  const uint8_t opacity = FromUnit<uint8_t>(constants.opacity);
  const uint8_t* source = row.In<uint8_t>();
  const uint8_t* displaced =
      constants.view->PixelAs<uint8_t>(row.x - constants.direction.x, row.y - constants.direction.y);
  uint8_t* out = row.Out<uint8_t>();
  const __m128i toward = _mm_set1_epi8(static_cast<char>(opacity));
  const __m128i away = _mm_set1_epi8(static_cast<char>(255 - opacity));
  const __m128i kept = kChannels == 4 ? sse2::ChannelMask<uint8_t>(constants.channels) : _mm_set1_epi32(-1);
  constexpr int kPixels = 16 / kChannels;
  int x = 0;
  for (; x + kPixels <= row.width; x += kPixels) {
    const int64_t at = int64_t{x} * kChannels;
    const __m128i from = sse2::Load(source + at), to = sse2::Load(displaced + at);
    const __m128i smeared = _mm_add_epi8(sse2::Mul8Bytes(to, toward), sse2::Mul8Bytes(from, away));
    // Both rows of these pixels are read before they are written, so an output over the input is safe.
    sse2::Store(out + at, sse2::Select(kept, smeared, from));
  }
  if (x == row.width) return;
  Row rest = row;
  rest.x += x;
  rest.width -= x;
  rest.in = source + int64_t{x} * kChannels;
  rest.out = out + int64_t{x} * kChannels;
  SmearRow<uint8_t, kChannels>(rest, constants);
}

struct SmearKernel {
  const _hmwUID* format;
  bool words;
  void (*run)(const Row&, const SmearConstants&);
  void (*sse2)(const Row&, const SmearConstants&) = nullptr;
};

constexpr SmearKernel kKernels[] = {
    {&OXELUID_RGBA_RAW_32, false, SmearRow<uint8_t, 4>, SmearRowSse2<4>},
    {&OXELUID_MONO_RAW_8, false, SmearRow<uint8_t, 1>, SmearRowSse2<1>},
    {&OXELUID_RGBA_RAW_64, true, SmearRow<uint16_t, 4>},
    {&OXELUID_MONO_RAW_16, true, SmearRow<uint16_t, 1>},
};

bool IsOpacity(double alpha) { return alpha >= 0 && alpha <= 1; }

/// The radius of the bordered copy that holds a displacement of `steps` pixels: the float nearest to them, or the next
/// one up where that lies below, as it does for some past 2^24.
float RadiusFor(int steps) {
  const int64_t length = std::llabs(int64_t{steps});
  const float radius = static_cast<float>(length);
  return double(radius) < double(length) ? std::nextafter(radius, std::numeric_limits<float>::infinity()) : radius;
}

/// Whether `copy`, made for `region` and a radius around it, holds the pixel displaced by `direction` from each of
/// the region's: a class of the host's may have lengthened the direction since PrepareData.
bool HoldsDisplacement(IWGImage* copy, const koJXBbox2l& region, const koJXVector2l& direction) {
  const koJXImageHelper bordered(copy);
  return bordered.m_Width - int64_t{region.size.x} >= 2 * std::llabs(int64_t{direction.x}) &&
         bordered.m_Height - int64_t{region.size.y} >= 2 * std::llabs(int64_t{direction.y});
}

/// The displacement that shows every pixel of `input` the sample that `direction` shows it: past the frame's width or
/// height, on that axis, the reach of the edges over it on the same side, which lies past the frame from every pixel
/// as the whole one does and at the same place of a wrapped or mirrored edge's period: the frame's width or height at
/// repeated edges or an edge colour, and wrapped or mirrored that and what the direction passes it by, less whole
/// periods of the edges (the frame's length, or twice it). So the bordered copy for a direction of 2^20 on a small
/// frame is that of one just past the frame, and costs what it does. A displacement that no bordered copy can hold is
/// left whole.
koJXVector2l DisplacementOverFrame(IWGImage* input, const koJXVector2l& direction, koJXEdgeMode mode) {
  if (!input) return direction;
  const koJXImageHelper frame(input);
  const auto over = [mode](int steps, int extent) {
    const int64_t length = std::llabs(int64_t{steps});
    if (length > INT32_MAX) return steps;
    const int reach = processor::ReachOver(int(length), extent, mode);
    return steps < 0 ? -reach : reach;
  };
  return {over(direction.x, frame.m_Width), over(direction.y, frame.m_Height)};
}

}  // namespace

void koJXSmear::Init() {
  m_oDirection = {0, 0};
  m_dfAlpha = -1;
}

int koJXSmear::Verify() {
  if (koJXMonadicSpatialProc::Verify() != oxelSuccess) return oxelFailure;
  if (!FindKernel(kKernels, OutputFormat())) return Fail(oxelErrFormatNotSupported);
  return IsOpacity(m_dfAlpha) ? oxelSuccess : Fail(oxelErrParameterOutOfRange);
}

int koJXSmear::PrepareData() {
  m_pSourcePixel = m_pDisplacedPixel = nullptr;
  // Sizes in 64 bits: no bordered copy holds a direction whose copy would be wider or taller than an image can be, so
  // the call is refused as Verify refuses it, where it does, asked with the radius that the host set.
  const koJXVector2f radius = {RadiusFor(m_oDirection.x), RadiusFor(m_oDirection.y)};
  const koJXBbox2l processed = m_pInput ? PlanRegions(PlacedImage{m_pInput}).processed : koJXBbox2l();
  if (!processed.IsEmpty() && (processed.size.x + 2 * int64_t{TruncSaturate<int>(radius.x)} > INT32_MAX ||
                               processed.size.y + 2 * int64_t{TruncSaturate<int>(radius.y)} > INT32_MAX)) {
    return processor::RefuseAsVerifyDoes(*this, Fail(oxelErrOutOfMemory));
  }
  // The run keeps the radius of the whole direction, and copies the input bordered by the displacement that shows each
  // pixel the same sample within the frame's reach.
  SetRadius(radius);
  const koJXVector2l displacement = DisplacementOverFrame(m_pInput, m_oDirection, m_eEdgeMode);
  if (displacement.x != m_oDirection.x) m_oIntRadius.x = std::abs(displacement.x);
  if (displacement.y != m_oDirection.y) m_oIntRadius.y = std::abs(displacement.y);
  m_oKernelSize = m_oIntRadius + m_oIntRadius + koJXVector2l(1, 1);
  if (koJXMonadicSpatialProc::PrepareData() != oxelSuccess) return oxelFailure;
  if (m_pBorderedInput && !m_oProcessedRegion.IsEmpty()) {
    const auto [x, y] = m_oProcessedRegion.offset;
    m_pSourcePixel = m_oInputView.GetPixelPtr(x, y);
    m_pDisplacedPixel = m_oInputView.GetPixelPtr(x - displacement.x, y - displacement.y);
  }
  return oxelSuccess;
}

int koJXSmear::CleanData() {
  // The whole radius of the direction, which the run may have cut to the frame.
  SetRadius(m_oRadius);
  return koJXMonadicSpatialProc::CleanData();
}

int koJXSmear::DoEffect() {
  if (!IsOpacity(m_dfAlpha)) return Fail(oxelErrParameterOutOfRange);
  const SmearKernel* kernel = FindKernel(kKernels, InputFormat());
  return kernel && !kernel->words ? Process8() : Process16();
}

int koJXSmear::Process8() { return Run(false); }
int koJXSmear::Process16() { return Run(true); }

int koJXSmear::Run(bool words) {
  const SmearKernel* kernel = FindKernel(kKernels, InputFormat());
  if (!kernel || kernel->words != words || !m_pBorderedInput || !IsOpacity(m_dfAlpha)) return oxelSuccess;
  const koJXVector2l displacement = DisplacementOverFrame(m_pInput, m_oDirection, m_eEdgeMode);
  if (!m_oProcessedRegion.IsEmpty() && !HoldsDisplacement(m_pBorderedInput, m_oProcessedRegion, displacement)) {
    return Fail(oxelErrInputHasNoPixels);
  }
  const SmearConstants constants{&m_oInputView, displacement, m_nProcessingMode & koJXModeAllChannels, m_dfAlpha};
  const auto run = m_bUseSSE2 && kernel->sse2 ? kernel->sse2 : kernel->run;
  return ForEachRow({.poll = Poll::kAfterEachRow, .parallel_unless_observed = true},
                    [&](const Row& row) { run(row, constants); });
}
