/*
 * Combines two 8-bit images through one table per channel, indexed by the pair of their samples.
 * CheckImages makes sure of the tables that the enabled channels need, and DoEffect and Process8
 * both end in LookUpRows.
 */
#include "jx/processor/dyadic_lut.h"

#include <array>

#include "processor/masked_loop.h"

using namespace kojx::processor;

namespace {

using Tables = std::array<const uint8_t*, 4>;

int ChannelsOf(IWGImage* image) { return MaskedLoopChannels<uint8_t>(kojx::FormatOf(image)); }

}  // namespace

// Asks only for the array of tables; the tables in it are checked by CheckImages.
int koJXDyadicLutMapImg::Verify() {
  if (koJXDyadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  if (ChannelsOf(m_pOutput) == 0) return Fail(oxelErrFormatNotSupported);
  return m_ppLut ? oxelSuccess : Fail(oxelErrInvalidLUT);
}

int koJXDyadicLutMapImg::CheckImages() {
  if (koJXDyadicPixelProc::CheckImages() != oxelSuccess) return oxelFailure;
  if (!m_ppLut) return Fail(oxelErrInvalidLUT);
  const int channels = ChannelsOf(m_pOutput);
  for (int channel = 0; channel < channels; ++channel) {
    // A single-channel image needs its table whatever the mode says.
    const bool needed = channels == 1 || kojx::IsChannelEnabled(m_nProcessingMode, channel);
    if (needed && !m_ppLut[channel]) return Fail(oxelErrInvalidLUT);
  }
  return oxelSuccess;
}

int koJXDyadicLutMapImg::DoEffect() {
  const int channels = ChannelsOf(m_pOutput);
  return channels == 0 ? Fail(oxelErrFormatNotSupported) : LookUpRows(channels);
}

void koJXDyadicLutMapImg::Process8() {
  if (const int channels = ChannelsOf(m_pInputImgA); channels != 0 && m_ppLut) LookUpRows(channels);
}

int koJXDyadicLutMapImg::LookUpRows(int channels) {
  // Entries of disabled channels may be null here, as CheckImages lets them pass.
  Tables tables = {};
  for (int channel = 0; channel < channels; ++channel) tables[channel] = static_cast<const uint8_t*>(m_ppLut[channel]);

  return ForEachRow({.parallel_unless_observed = true}, [&](const kojx::Row& row) {
    const auto look_up = [tables, a = row.in, b = row.in_b](ptrdiff_t index, int channel) {
      // B picks one of 256 blocks and A the entry in it: b = 2 and a = 10 read entry 522. The
      // order holds whichever input is dominant.
      return tables[channel][b[index] * 256 + a[index]];
    };
    RunMaskedLoop(row, channels, m_nProcessingMode, IsADominant() ? row.in : row.in_b, look_up);
  });
}
