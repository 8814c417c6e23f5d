#include "jx/grade/channel_switch.h"

#include <emmintrin.h>

#include <cstdint>

#include "jx/base/globals.h"
#include "jx/format/format_aliases.h"
#include "jx/pixel/avx2.h"
#include "jx/pixel/hls_bytes.h"
#include "jx/pixel/hls_bytes_avx2.h"
#include "jx/pixel/hls_bytes_sse2.h"
#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sample_mix_sse2.h"
#include "jx/pixel/sse2.h"

using namespace kojx;

namespace {

enum Source : int {
  kFirstInverted = 4,
  kHue = 8,
  kSaturation = 10,
  kZero = 11,
  kFull = 12,
  kSourceCount,
};

struct Switch {
  int sources[4];
  unsigned channels;
  bool need_inverse;
  bool need_hls;
};

void SwitchRow(const Row& row, const Switch& s) {
  const uint8_t* in = row.In<uint8_t>();
  uint8_t* out = row.Out<uint8_t>();
  for (int x = 0; x < row.width; ++x, in += 4, out += 4) {
    const uint8_t mask = row.mask.AtOr<uint8_t>(x, 255);
    uint8_t source[kSourceCount];
    for (int k = 0; k < 4; ++k) source[k] = in[k];
    if (mask != 0) {
      if (s.need_inverse) {
        for (int k = 0; k < 4; ++k) source[kFirstInverted + k] = uint8_t(~in[k]);
      }
      if (s.need_hls) {
        const Hls hls = HlsBytes(in[0], in[1], in[2]);
        source[kHue] = hls.hue;
        source[kHue + 1] = hls.lightness;
        source[kSaturation] = hls.saturation;
      }
      source[kZero] = 0;
      source[kFull] = 255;
    }
    for (int k = 0; k < 4; ++k) {
      const bool enabled = (s.channels >> k & 1) != 0 && mask != 0;
      out[k] = enabled ? ApplyMask(in[k], source[s.sources[k]], mask, LerpTable) : in[k];
    }
  }
}

// ---- Eight pixels at a time. Each output sample is one byte of the input pixel, of its inverse or of its hue,
// lightness and saturation, or a constant, moved to its place in the pixel.

/// Four pixels of each source: the input, its inverse, and hue, lightness and saturation in bytes 0 to 2.
struct SourcePixels {
  __m128i input, inverse, hls;
};

/// Source `source` of four pixels, moved from its byte to byte `k` of each.
inline __m128i SourceSample(const SourcePixels& pixels, int source, int k) {
  const auto moved = [k](__m128i lanes, int byte) {
    const __m128i sample = _mm_and_si128(_mm_srl_epi32(lanes, _mm_cvtsi32_si128(8 * byte)), _mm_set1_epi32(0xFF));
    return _mm_sll_epi32(sample, _mm_cvtsi32_si128(8 * k));
  };
  if (source < kFirstInverted) return moved(pixels.input, source);
  if (source < kHue) return moved(pixels.inverse, source - kFirstInverted);
  if (source < kZero) return moved(pixels.hls, source - kHue);
  return source == kZero ? _mm_setzero_si128() : _mm_set1_epi32(0xFF << 8 * k);
}

/// The switched samples of four pixels, before the mask and the channel bits.
inline __m128i Switched(const SourcePixels& pixels, const Switch& s) {
  __m128i result = _mm_setzero_si128();
  for (int k = 0; k < 4; ++k) result = _mm_or_si128(result, SourceSample(pixels, s.sources[k], k));
  return result;
}

/// Hue, lightness and saturation words as bytes 0 to 2 of four pixels.
inline __m128i HlsPixels(__m128i hue, __m128i lightness, __m128i saturation) {
  return _mm_or_si128(hue, _mm_or_si128(_mm_slli_epi32(lightness, 8), _mm_slli_epi32(saturation, 16)));
}

/// The mask samples of four pixels from `x` on, each in all four bytes of its pixel.
inline __m128i MaskWeights(const MaskRow& mask, int x) {
  const auto at = [&](int i) { return int(uint32_t{mask.At<uint8_t>(x + i)} * 0x01010101u); };
  return _mm_setr_epi32(at(0), at(1), at(2), at(3));
}

// ---- Sixteen pixels at a time with AVX2, as two of the eight-pixel steps, where no mask weighs them.

/// Byte `byte` of each pixel moved to byte `k`.
JX_AVX2 inline __m256i MovedSample(__m256i lanes, int byte, int k) {
  const __m256i sample =
      _mm256_and_si256(_mm256_srl_epi32(lanes, _mm_cvtsi32_si128(8 * byte)), _mm256_set1_epi32(0xFF));
  return _mm256_sll_epi32(sample, _mm_cvtsi32_si128(8 * k));
}

/// SourceSample of eight pixels.
JX_AVX2 inline __m256i SourceSample(__m256i input, __m256i hls, int source, int k) {
  if (source < kFirstInverted) return MovedSample(input, source, k);
  if (source < kHue) return MovedSample(_mm256_xor_si256(input, _mm256_set1_epi32(-1)), source - kFirstInverted, k);
  if (source < kZero) return MovedSample(hls, source - kHue, k);
  return source == kZero ? _mm256_setzero_si256() : _mm256_set1_epi32(0xFF << 8 * k);
}

/// The switched pixels of eight input pixels, their channels left out of `channels` as they were.
JX_AVX2 inline __m256i SwitchedPixels(__m256i input, __m256i hls, const Switch& s, __m256i channels) {
  __m256i result = _mm256_setzero_si256();
  for (int k = 0; k < 4; ++k) result = _mm256_or_si256(result, SourceSample(input, hls, s.sources[k], k));
  return avx2::Select(channels, result, input);
}

/// Byte `index` of the pixels of `first` and `second` as words: pixels 0 to 3 and 8 to 11 in the low half, 4 to 7
/// and 12 to 15 in the high one.
JX_AVX2 inline __m256i ByteOfLanes(__m256i first, __m256i second, int index) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  return _mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(first, 8 * index), byte),
                            _mm256_and_si256(_mm256_srli_epi32(second, 8 * index), byte));
}

/// Hue, lightness and saturation words as bytes 0 to 2 of eight pixels.
JX_AVX2 inline __m256i HlsPixels(__m256i hue, __m256i lightness, __m256i saturation) {
  return _mm256_or_si256(hue, _mm256_or_si256(_mm256_slli_epi32(lightness, 8), _mm256_slli_epi32(saturation, 16)));
}

/// Switches the unmasked row's pixels sixteen at a time. Gives the first pixel that it left.
JX_AVX2 int SwitchPixelsAvx2(const Row& row, const Switch& s) {
  const __m128i channel_mask = sse2::ChannelMask<uint8_t>(s.channels);
  const __m256i channels = avx2::Join(channel_mask, channel_mask);
  int x = 0;
  for (; x + 16 <= row.width; x += 16) {
    const __m256i first = avx2::Load(row.in + 4 * x), second = avx2::Load(row.in + 4 * x + 32);
    __m256i hls_first = _mm256_setzero_si256(), hls_second = _mm256_setzero_si256();
    if (s.need_hls) {
      const avx2::HlsWords hls =
          avx2::HlsBytes(ByteOfLanes(first, second, 0), ByteOfLanes(first, second, 1), ByteOfLanes(first, second, 2));
      // The low four words of each half are pixels 0 to 7 in order, the high four 8 to 15.
      hls_first = HlsPixels(avx2::WidenLowWords(hls.hue), avx2::WidenLowWords(hls.lightness),
                            avx2::WidenLowWords(hls.saturation));
      hls_second = HlsPixels(avx2::WidenHighWords(hls.hue), avx2::WidenHighWords(hls.lightness),
                             avx2::WidenHighWords(hls.saturation));
    }
    avx2::Store(row.out + 4 * x, SwitchedPixels(first, hls_first, s, channels));
    avx2::Store(row.out + 4 * x + 32, SwitchedPixels(second, hls_second, s, channels));
  }
  avx2::LeaveAvx();
  return x;
}

void SwitchRowSse2(const Row& row, const Switch& s) {
  const __m128i channels = sse2::ChannelMask<uint8_t>(s.channels);
  int x = 0;
  if (!row.mask && UseAvx2()) x = SwitchPixelsAvx2(row, s);
  for (; x + 8 <= row.width; x += 8) {
    const __m128i first = sse2::Load(row.in + 4 * x), second = sse2::Load(row.in + 4 * x + 16);
    __m128i hls_first = _mm_setzero_si128(), hls_second = _mm_setzero_si128();
    if (s.need_hls) {
      const sse2::HlsWords hls =
          sse2::HlsBytes(sse2::ByteOfLanes(first, second, 0), sse2::ByteOfLanes(first, second, 1),
                         sse2::ByteOfLanes(first, second, 2));
      hls_first = HlsPixels(sse2::WidenLow<uint16_t>(hls.hue), sse2::WidenLow<uint16_t>(hls.lightness),
                            sse2::WidenLow<uint16_t>(hls.saturation));
      hls_second = HlsPixels(sse2::WidenHigh<uint16_t>(hls.hue), sse2::WidenHigh<uint16_t>(hls.lightness),
                             sse2::WidenHigh<uint16_t>(hls.saturation));
    }
    const SourcePixels halves[2] = {{first, sse2::Not(first), hls_first}, {second, sse2::Not(second), hls_second}};
    for (int half = 0; half < 2; ++half) {
      const __m128i input = halves[half].input;
      __m128i result = Switched(halves[half], s);
      // LerpTable leaves the input at a weight of 0 and the result at 255, as ApplyMask does.
      if (row.mask) result = sse2::LerpTableBytes(input, result, MaskWeights(row.mask, x + 4 * half));
      sse2::Store(row.out + 4 * x + 16 * half, sse2::Select(channels, result, input));
    }
  }
  if (x < row.width) SwitchRow(row.From<uint8_t, 4>(x), s);
}

}  // namespace

void koJXChannelSwitch::Init() {
  for (int k = 0; k < 4; ++k) m_nSourceChannels[k] = k;
}

void koJXChannelSwitch::SetSourceChannels(const int* sources) {
  for (int k = 0; k < 4; ++k) m_nSourceChannels[k] = sources[k];
}

void koJXChannelSwitch::GetSourceChannels(int* sources) const {
  for (int k = 0; k < 4; ++k) sources[k] = m_nSourceChannels[k];
}

int koJXChannelSwitch::CheckRun() {
  if (InputFormat() != QWIF_RGBA_RAW_32 || OutputFormat() != QWIF_RGBA_RAW_32) {
    return Fail(oxelErrGradeFormatNotSupported);
  }
  // A source beyond the thirteen would be read from outside the pixel's sources.
  for (int k = 0; k < 4; ++k) {
    const int source = m_nSourceChannels[k];
    if ((m_nProcessingMode >> k & 1) && (source < 0 || source >= kSourceCount)) return Fail(oxelErrInvalidChannel);
  }
  return oxelSuccess;
}

int koJXChannelSwitch::Verify() {
  if (koJXMonadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  return CheckRun();
}

int koJXChannelSwitch::PrepareData() {
  if (const int result = koJXMonadicPixelProc::PrepareData(); result != oxelSuccess) return result;
  // Verify checks the mask, the mode and where the region lies before the format and the sources.
  return CheckRun() == oxelSuccess ? oxelSuccess : RefuseWithCodeOfVerify(oxelFailure);
}

int koJXChannelSwitch::DoEffect() {
  if (CheckRun() != oxelSuccess) return oxelFailure;
  Process8();
  return oxelSuccess;
}

void koJXChannelSwitch::Process8() {
  if (CheckRun() != oxelSuccess) return;
  Switch s = {.channels = m_nProcessingMode & koJXModeAllChannels};
  m_bNeedHLS = m_bNeedInverse = 0;
  for (int k = 0; k < 4; ++k) {
    s.sources[k] = m_nSourceChannels[k];
    if (!(s.channels >> k & 1)) {
      s.sources[k] = k;  // never read
      continue;
    }
    m_bNeedInverse |= s.sources[k] >= kFirstInverted && s.sources[k] < kHue;
    m_bNeedHLS |= s.sources[k] >= kHue && s.sources[k] <= kSaturation;
  }
  s.need_inverse = m_bNeedInverse;
  s.need_hls = m_bNeedHLS;
  const auto kernel = m_bUseSSE2 ? SwitchRowSse2 : SwitchRow;
  static_cast<void>(ForEachRow({.parallel_unless_observed = true}, [&](const Row& row) { kernel(row, s); }));
}
