/*
 * Adds two images with a weight for each, alpha_a * A + alpha_b * B, and keeps the dominant input
 * in the channels that are not processed. SetAlphas stores the weights unchecked, and Verify
 * refuses them if they are out of range. DoEffect picks one of three row loops: SSE2 for unmasked
 * 8-bit RGBA with A at full weight, otherwise a scalar loop for 8-bit or 16-bit samples.
 */
#include "jx/composite/general_blend.h"

#include <cstdint>
#include <type_traits>

#include "jx/format/format.h"
#include "jx/pixel/sample_mix.h"
#include "processor/masked_loop.h"
#include "processor/refusal.h"

using namespace kojx;
using namespace kojx::processor;

namespace {

/// In fixed point, with as many fractional bits as leave the sum within 32.
template <class Sample>
class WeightedSum {
 public:
  WeightedSum(double alpha_a, double alpha_b) : weight_a_(Weight(alpha_a)), weight_b_(Weight(alpha_b)) {}

  // The shift truncates: 100 and 51 at weights of 0.5 give 151 * 32768 >> 16 = 75. Two weights of
  // 1 can exceed the largest sample, which Saturate catches: 200 + 100 gives 255.
  Sample operator()(Sample a, Sample b) const { return Saturate<Sample>((a * weight_a_ + b * weight_b_) >> kBits); }

 private:
  // Two 16-bit samples at full weight come to 2 * 65535 * 32768 = 4294836224, just below 2^32, so
  // one more bit would overflow. This relies on weights from 0 to 1.
  static constexpr int kBits = std::is_same_v<Sample, uint8_t> ? 16 : 15;
  static uint32_t Weight(double alpha) { return Wrap<uint32_t>(oxelRnd(alpha * (1 << kBits))); }

  uint32_t weight_a_;
  uint32_t weight_b_;
};

/// A + B * alpha_b on a row of 8-bit RGBA. Both weights are in 256ths, but that of the blocks has to fit in a byte.
void AddWeightedSse2(const Row row, const uint8_t* dominant, double alpha_b, unsigned channels) {
  const __m128i block_weight = sse2::SplatWords(Wrap<uint8_t>(oxelRnd(alpha_b * 255)));
  const __m128i enabled = sse2::ChannelMask<uint8_t>(channels);
  // The low half of the product is enough, as 255 * 255 = 65025 fits in 16 bits. With alpha_b at
  // 0.2 the weight is 51, and a B of 200 adds 10200 >> 8 = 39.
  const auto weighted = [&](__m128i words) { return _mm_srli_epi16(_mm_mullo_epi16(words, block_weight), 8); };

  const ptrdiff_t count = ptrdiff_t{4} * row.width;
  ptrdiff_t i = 0;
  // The index counts samples: a row of 6 pixels has 24, which makes one block and a tail of 8. A
  // block holds whole pixels, so i % 4 is still the channel in the tail.
  for (; i + 16 <= count; i += 16) {
    const __m128i b = sse2::Load(row.in_b + i);
    const __m128i added = _mm_packus_epi16(weighted(sse2::WidenLow<uint8_t>(b)), weighted(sse2::WidenHigh<uint8_t>(b)));
    const __m128i sum = _mm_adds_epu8(sse2::Load(row.in + i), added);
    sse2::Store(row.out + i, sse2::Select(enabled, sum, sse2::Load(dominant + i)));
  }

  const int64_t tail_weight = oxelRnd(alpha_b * 256);
  for (; i < count; ++i) {
    const uint8_t sum = Saturate<uint8_t>(row.in[i] + (row.in_b[i] * tail_weight >> 8));
    row.out[i] = IsChannelEnabled(channels, i % 4) ? sum : dominant[i];
  }
}

bool IsOutsideUnitRange(double weight) { return weight < 0 || weight > 1; }

}  // namespace

void koJXGeneralBlendImage::SetAlphas(double alpha_a, double alpha_b) {
  m_dfAlphaA = alpha_a;
  m_dfAlphaB = alpha_b;
}

void koJXGeneralBlendImage::GetAlphas(double& alpha_a, double& alpha_b) const {
  alpha_a = m_dfAlphaA;
  alpha_b = m_dfAlphaB;
}

int koJXGeneralBlendImage::Execute() {
  return processor::WithCodeOfVerify(
      *this, [this] { return koJXDyadicPixelProc::Execute(); },
      [this] { return GetLastError().GetErrorCode() == oxelErrFormatNotSupported; });
}

int koJXGeneralBlendImage::Verify() {
  if (koJXDyadicPixelProcBase::Verify() != oxelSuccess) return oxelFailure;
  if (!IsMaskedLoopFormat(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  if (IsOutsideUnitRange(m_dfAlphaA) || IsOutsideUnitRange(m_dfAlphaB)) return Fail(oxelErrParameterOutOfRange);
  return oxelSuccess;
}

int koJXGeneralBlendImage::DoEffect() {
  const _hmwUID format = m_oHelperA.GetFormat();
  if (!IsMaskedLoopFormat(format)) return Fail(oxelErrFormatNotSupported);
  // The SSE2 loop takes A as it is and reads no mask, hence the exact test for 1.
  if (m_bUseSSE2 && !m_pMask && m_dfAlphaA == 1 && format == OXELUID_RGBA_RAW_32) {
    Process_RGBA8_NoMask_SSE2();
  } else if (oxelIsFormat8Bit(format)) {
    Process8();
  } else {
    Process16();
  }
  return oxelSuccess;
}

template <class Sample>
void koJXGeneralBlendImage::ProcessScalar() {
  const int channels = MaskedLoopChannels<Sample>(m_oHelperA.GetFormat());
  if (channels == 0) return;
  const WeightedSum<Sample> sum(m_dfAlphaA, m_dfAlphaB);
  ForEachRow({.parallel_unless_observed = true}, [&](const Row& row) {
    const Sample* a = row.In<Sample>();
    const Sample* b = row.InB<Sample>();
    RunMaskedLoop(row, channels, m_nProcessingMode, IsADominant() ? a : b,
                  [=](ptrdiff_t index, int) { return sum(a[index], b[index]); });
  });
}

void koJXGeneralBlendImage::Process8() { ProcessScalar<uint8_t>(); }
void koJXGeneralBlendImage::Process16() { ProcessScalar<uint16_t>(); }

void koJXGeneralBlendImage::Process_RGBA8_NoMask_SSE2() {
  // Only the format is checked again here; the absence of a mask and the weight of A are left to
  // the caller.
  if (m_oHelperA.GetFormat() != OXELUID_RGBA_RAW_32) return;
  ForEachRow({.parallel_unless_observed = true}, [&](const Row& row) {
    AddWeightedSse2(row, IsADominant() ? row.in : row.in_b, m_dfAlphaB, m_nProcessingMode);
  });
}
