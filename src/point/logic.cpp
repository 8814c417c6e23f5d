#include "jx/point/logic.h"

#include <algorithm>
#include <array>
#include <functional>
#include <type_traits>

#include "processor/masked_loop.h"

using namespace kojx;
using namespace kojx::processor;

namespace {

/// The colour in the samples of an image of `channels` samples a pixel: red alone for mono.
template <class Sample>
std::array<Sample, 4> Packed(const koJXColor& color, int channels) {
  std::array<Sample, 4> samples = {};
  if constexpr (std::is_same_v<Sample, uint8_t>) {
    channels == 1 ? color.GetColorAs8(samples.data(), oxelColorModelMono)
                  : color.GetColorAs32(samples.data(), oxelColorModelRGB);
  } else {
    channels == 1 ? color.GetColorAs16(samples.data(), oxelColorModelMono)
                  : color.GetColorAs64(samples.data(), oxelColorModelRGB);
  }
  return samples;
}

/// The rows of `Op` of the input and a constant colour, which is packed once.
template <class Op, class Sample>
auto WithConstant(int channels, const koJXColor& color, unsigned mode) {
  return [=, constant = Packed<Sample>(color, channels)](const Row& row) {
    const Sample* in = row.In<Sample>();
    RunMaskedLoop(row, channels, mode, in,
                  [&](ptrdiff_t index, int channel) { return Op()(in[index], constant[channel]); });
  };
}

/// The rows of `Op` of inputs A and B.
template <class Op, class Sample>
auto OfTwo(int channels, unsigned mode, bool a_is_dominant) {
  return [=](const Row& row) {
    const Sample* a = row.In<Sample>();
    const Sample* b = row.InB<Sample>();
    RunMaskedLoop(row, channels, mode, a_is_dominant ? a : b,
                  [=](ptrdiff_t index, int) { return Op()(a[index], b[index]); });
  };
}

}  // namespace

// ---- With a constant colour

int koJXMonadicAndImg::Verify() {
  if (koJXMonadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  return IsMaskedLoopFormat(OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

int koJXMonadicAndImg::DoEffect() {
  if (!IsMaskedLoopFormat(InputFormat())) return Fail(oxelErrFormatNotSupported);
  Process8();
  Process16();
  return oxelSuccess;
}

void koJXMonadicAndImg::Process8() {
  if (const int channels = MaskedLoopChannels<uint8_t>(InputFormat())) {
    ForEachRow({}, WithConstant<std::bit_and<>, uint8_t>(channels, m_oColor, m_nProcessingMode));
  }
}

void koJXMonadicAndImg::Process16() {
  if (const int channels = MaskedLoopChannels<uint16_t>(InputFormat())) {
    ForEachRow({}, WithConstant<std::bit_and<>, uint16_t>(channels, m_oColor, m_nProcessingMode));
  }
}

int koJXMonadicOrImg::Verify() {
  if (koJXMonadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  return IsMaskedLoopFormat(OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

int koJXMonadicOrImg::DoEffect() {
  if (!IsMaskedLoopFormat(InputFormat())) return Fail(oxelErrFormatNotSupported);
  Process8();
  Process16();
  return oxelSuccess;
}

void koJXMonadicOrImg::Process8() {
  if (const int channels = MaskedLoopChannels<uint8_t>(InputFormat())) {
    ForEachRow({}, WithConstant<std::bit_or<>, uint8_t>(channels, m_oColor, m_nProcessingMode));
  }
}

void koJXMonadicOrImg::Process16() {
  if (const int channels = MaskedLoopChannels<uint16_t>(InputFormat())) {
    ForEachRow({}, WithConstant<std::bit_or<>, uint16_t>(channels, m_oColor, m_nProcessingMode));
  }
}

// ---- Of two images

int koJXAndImg::Verify() {
  if (koJXDyadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  return IsMaskedLoopFormat(OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

int koJXAndImg::DoEffect() {
  if (!IsMaskedLoopFormat(FormatOf(m_pInputImgA))) return Fail(oxelErrFormatNotSupported);
  Process8();
  Process16();
  return oxelSuccess;
}

void koJXAndImg::Process8() {
  if (const int channels = MaskedLoopChannels<uint8_t>(FormatOf(m_pInputImgA))) {
    ForEachRow({}, OfTwo<std::bit_and<>, uint8_t>(channels, m_nProcessingMode, IsADominant()));
  }
}

void koJXAndImg::Process16() {
  if (const int channels = MaskedLoopChannels<uint16_t>(FormatOf(m_pInputImgA))) {
    ForEachRow({}, OfTwo<std::bit_and<>, uint16_t>(channels, m_nProcessingMode, IsADominant()));
  }
}

int koJXOrImg::Verify() {
  if (koJXDyadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  return IsMaskedLoopFormat(OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

int koJXOrImg::DoEffect() {
  if (!IsMaskedLoopFormat(FormatOf(m_pInputImgA))) return Fail(oxelErrFormatNotSupported);
  Process8();
  Process16();
  return oxelSuccess;
}

void koJXOrImg::Process8() {
  if (const int channels = MaskedLoopChannels<uint8_t>(FormatOf(m_pInputImgA))) {
    ForEachRow({}, OfTwo<std::bit_or<>, uint8_t>(channels, m_nProcessingMode, IsADominant()));
  }
}

void koJXOrImg::Process16() {
  if (const int channels = MaskedLoopChannels<uint16_t>(FormatOf(m_pInputImgA))) {
    ForEachRow({}, OfTwo<std::bit_or<>, uint16_t>(channels, m_nProcessingMode, IsADominant()));
  }
}

int koJXXOrImg::Verify() {
  if (koJXDyadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  return IsMaskedLoopFormat(OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

int koJXXOrImg::DoEffect() {
  if (!IsMaskedLoopFormat(FormatOf(m_pInputImgA))) return Fail(oxelErrFormatNotSupported);
  Process8();
  Process16();
  return oxelSuccess;
}

void koJXXOrImg::Process8() {
  if (const int channels = MaskedLoopChannels<uint8_t>(FormatOf(m_pInputImgA))) {
    ForEachRow({}, OfTwo<std::bit_xor<>, uint8_t>(channels, m_nProcessingMode, IsADominant()));
  }
}

void koJXXOrImg::Process16() {
  if (const int channels = MaskedLoopChannels<uint16_t>(FormatOf(m_pInputImgA))) {
    ForEachRow({}, OfTwo<std::bit_xor<>, uint16_t>(channels, m_nProcessingMode, IsADominant()));
  }
}

int koJXMinImg::Verify() {
  if (koJXDyadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  return IsMaskedLoopFormat(OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

unsigned char koJXMinImg::Operation8(unsigned char a, unsigned char b) const { return a < b ? a : b; }
unsigned short koJXMinImg::Operation16(unsigned short a, unsigned short b) const { return a < b ? a : b; }

int koJXMaxImg::Verify() {
  if (koJXDyadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  return IsMaskedLoopFormat(OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

unsigned char koJXMaxImg::Operation8(unsigned char a, unsigned char b) const { return b >= a ? b : a; }
unsigned short koJXMaxImg::Operation16(unsigned short a, unsigned short b) const { return b >= a ? b : a; }
