#include "jx/point/insert_channel.h"

#include <cstring>

#include "jx/format/format.h"

using namespace kojx;

namespace {

/// Copies each input sample to sample `place` of the output pixel, or to all four of them when `place` is negative.
template <size_t kSampleSize>
void InsertRow(const Row& row, int place) {
  const uint8_t* in = row.in;
  uint8_t* out = row.out;
  for (int x = 0; x < row.width; ++x, in += kSampleSize, out += 4 * kSampleSize) {
    if (place >= 0) {
      std::memcpy(out + place * kSampleSize, in, kSampleSize);
    } else {
      for (size_t i = 0; i < 4; ++i) std::memcpy(out + i * kSampleSize, in, kSampleSize);
    }
  }
}

/// The bytes of a sample where a run can copy from `input` to `output`, and 0 where it cannot.
int CopiedSampleSize(const _hmwUID& input, const _hmwUID& output) {
  const FormatInfo& in = FindFormat(input);
  const FormatInfo& out = FindFormat(output);
  const bool plain = !in.IsPacked() && !out.IsPacked() && !in.HasAlphaPlane() && !out.HasAlphaPlane();
  if (!plain || !in.IsMono() || !out.IsRgb() || in.SamplesPerPixel() != 1 || out.SamplesPerPixel() != 4) return 0;
  return in.SampleSize() == out.SampleSize() ? in.SampleSize() : 0;
}

bool IsValidChannel(koJXImageChannel channel) { return IsOneOfFour(channel) || channel == koJXImageChannelAll; }

/// The sample that the channel names, in memory order, or -1 for all four.
int PlaceOf(koJXImageChannel channel, const _hmwUID& output) {
  if (channel == koJXImageChannelAll) return -1;
  return SampleIndex(koJXImageChannel(ChannelsInMemoryOrder(unsigned(channel), oxelIsFormatDIB(output) != 0)));
}

}  // namespace

int koJXInsertChannel::Verify() {
  if (koJXMonadicConvertProc::Verify() != oxelSuccess) return oxelFailure;
  if (VerifyPair(oxelIsFormatMono(InputFormat()) != 0, oxelErrFormatNotRGB) != oxelSuccess) return oxelFailure;
  const bool copies = CopiedSampleSize(InputFormat(), OutputFormat()) != 0;
  if (VerifyPair(copies, oxelErrFormatNotSupported) != oxelSuccess) return oxelFailure;
  return IsValidChannel(m_eChannel) ? oxelSuccess : Fail(oxelErrInvalidChannel);
}

int koJXInsertChannel::DoEffect() {
  // Nothing is written yet: Verify may find a cause first, a mask or a mode that the run takes.
  if (!oxelIsFormatMono(InputFormat())) return RefusePair(oxelErrFormatNotRGB);
  const int sample_size = CopiedSampleSize(InputFormat(), OutputFormat());
  if (sample_size == 0) return RefusePair(oxelErrFormatNotSupported);
  if (!IsValidChannel(m_eChannel)) return RefusePair(oxelErrInvalidChannel);
  const int place = PlaceOf(m_eChannel, OutputFormat());
  void (*const insert)(const Row&, int) = sample_size == 1   ? InsertRow<1>
                                          : sample_size == 2 ? InsertRow<2>
                                                             : InsertRow<4>;
  return ForEachRow({.parallel_unless_observed = true}, [&](const Row& row) { insert(row, place); });
}

// An override of DoEffect may call these, so they call this class's own.
int koJXInsertChannel::InsertChannel8() {
  const int sample_size = CopiedSampleSize(InputFormat(), OutputFormat());
  return sample_size <= 1 ? koJXInsertChannel::DoEffect() : Fail(oxelErrFormatNotSupported);
}

int koJXInsertChannel::InsertChannel16() {
  const int sample_size = CopiedSampleSize(InputFormat(), OutputFormat());
  return sample_size == 0 || sample_size == 2 ? koJXInsertChannel::DoEffect() : Fail(oxelErrFormatNotSupported);
}
