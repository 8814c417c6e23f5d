/*
 * Replaces samples by the entries that their values select in a table for each channel.
 * CheckImages refuses a run that lacks a table it would read, and DoEffect then calls both
 * workers, of which the one for the input's sample width acts. That worker collects the table
 * pointers with TablesOfRun and picks a row function for one or four channels. The tables are read
 * in place through m_ppLut, so they must stay alive and unchanged until the run ends.
 */
#include "jx/point/lut_map.h"

#include <array>

#include "processor/masked_loop.h"
#include "processor/refusal.h"

using namespace kojx;
using namespace kojx::processor;

namespace {

// Lookups are not bounds-checked: a table needs an entry for every value of Sample, which is 256
// for bytes and 65536 for 16-bit samples.
template <class Sample>
using Tables = std::array<const Sample*, 4>;

/// The tables of a run: null for the disabled channels of RGBA, which keep their input.
template <class Sample>
Tables<Sample> TablesOfRun(void* const* tables, int channels, unsigned mode) {
  Tables<Sample> chosen = {};
  for (int channel = 0; channel < channels; ++channel) {
    // The cast takes the table's element type on trust from the image's sample width. Mono ignores
    // the channel bits. RGBA with red alone enabled gives {red, null, null, null}.
    if (channels == 1 || IsChannelEnabled(mode, channel)) chosen[channel] = static_cast<const Sample*>(tables[channel]);
  }
  return chosen;
}

template <class Sample, int kChannels>
void MapRow(const Row& row, const Tables<Sample>& tables, unsigned mode) {
  const Sample* in = row.In<Sample>();
  if (row.mask) {
    // There is no null test here: this path relies on the loop not asking for the value of a
    // disabled channel, whose table is null.
    RunMaskedLoop(row, kChannels, mode, in, [&](ptrdiff_t index, int channel) { return tables[channel][in[index]]; });
    return;
  }
  Sample* out = row.Out<Sample>();
  if (kChannels == 4 && tables[0] && tables[1] && tables[2] && tables[3]) {
    // Every channel mapped: no test in the loop.
    const Sample *red = tables[0], *green = tables[1], *blue = tables[2], *alpha = tables[3];
    for (int x = 0; x < row.width; ++x, in += kChannels, out += kChannels) {
      const Sample mapped[4] = {red[in[0]], green[in[1]], blue[in[2]], alpha[in[3]]};
      for (int channel = 0; channel < kChannels; ++channel) out[channel] = mapped[channel];
    }
    return;
  }
  for (int x = 0; x < row.width; ++x, in += kChannels, out += kChannels) {
    for (int channel = 0; channel < kChannels; ++channel) {
      // A channel without a table is still written, since the output may be a different image from
      // the input.
      out[channel] = tables[channel] ? tables[channel][in[channel]] : in[channel];
    }
  }
}

}  // namespace

int koJXMonadicLutMapImg::Verify() {
  if (koJXMonadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  if (!IsMaskedLoopFormat(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  return m_ppLut ? oxelSuccess : Fail(oxelErrInvalidLUT);
}

int koJXMonadicLutMapImg::CheckImages() {
  if (koJXMonadicPixelProc::CheckImages() != oxelSuccess) return oxelFailure;
  // Verify may find a cause before the tables (the format, or a region beside the output, which Execute runs empty):
  // the refusal records its code.
  if (!m_ppLut) return RefuseAsVerifyDoes(*this, Fail(oxelErrInvalidLUT));
  // A format has one sample width, so at most one term is non-zero and the sum is the channel
  // count: 4 + 0 for RGBA bytes, 0 + 1 for 16-bit mono.
  const int channels = MaskedLoopChannels<uint8_t>(InputFormat()) + MaskedLoopChannels<uint16_t>(InputFormat());
  for (int channel = 0; channel < channels; ++channel) {
    // This must remain the same rule as in TablesOfRun. If that chose a channel not tested here,
    // MapRow could meet a missing table.
    const bool read = channels == 1 || IsChannelEnabled(m_nProcessingMode, channel);
    if (read && !m_ppLut[channel]) return RefuseAsVerifyDoes(*this, Fail(oxelErrInvalidLUT));
  }
  return oxelSuccess;
}

int koJXMonadicLutMapImg::DoEffect() {
  if (!IsMaskedLoopFormat(InputFormat())) return Fail(oxelErrFormatNotSupported);
  Process8();
  Process16();
  return oxelSuccess;
}

void koJXMonadicLutMapImg::Process8() {
  const int channels = MaskedLoopChannels<uint8_t>(InputFormat());
  if (channels == 0 || !m_ppLut) return;
  const Tables<uint8_t> tables = TablesOfRun<uint8_t>(m_ppLut, channels, m_nProcessingMode);
  // The choice is made once a run, so inside the row loops the channel count is a compile-time
  // constant.
  const auto map = channels == 4 ? MapRow<uint8_t, 4> : MapRow<uint8_t, 1>;
  ForEachRow({.parallel_unless_observed = true}, [&](const Row& row) { map(row, tables, m_nProcessingMode); });
}

void koJXMonadicLutMapImg::Process16() {
  const int channels = MaskedLoopChannels<uint16_t>(InputFormat());
  if (channels == 0 || !m_ppLut) return;
  const Tables<uint16_t> tables = TablesOfRun<uint16_t>(m_ppLut, channels, m_nProcessingMode);
  const auto map = channels == 4 ? MapRow<uint16_t, 4> : MapRow<uint16_t, 1>;
  ForEachRow({.parallel_unless_observed = true}, [&](const Row& row) { map(row, tables, m_nProcessingMode); });
}
