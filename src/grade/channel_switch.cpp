#include "jx/grade/channel_switch.h"

#include <cstdint>

#include "jx/format/format_aliases.h"
#include "jx/pixel/hls_bytes.h"
#include "jx/pixel/sample_mix.h"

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
  return CheckRun();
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
  static_cast<void>(ForEachRow({.parallel_unless_observed = true}, [&](const Row& row) { SwitchRow(row, s); }));
}
