/*
 * Combines samples by a bitwise operator or by minimum and maximum, either of one image with a
 * constant colour or of two images. In the bitwise classes, DoEffect refuses an unsupported format
 * and then calls Process8 and Process16 in turn; each asks for the channel count at its own sample
 * width and does nothing when that is zero. The worker builds a row function for the operator and
 * hands it to ForEachRow, and RunMaskedLoop applies it along the row. The minimum and maximum
 * classes supply just a format check and the operation on a pair of samples.
 */
#include "jx/point/logic.h"

#include <algorithm>
#include <array>
#include <type_traits>

#include "processor/masked_loop.h"

using namespace kojx;
using namespace kojx::processor;

namespace {

/// The colour in the samples of an image of `channels` samples a pixel: red alone for mono.
template <class Sample>
std::array<Sample, 4> Packed(const koJXColor& color, int channels) {
  // Starts at zero, so a sample that the getter does not write still has a defined value.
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
  // The returned function outlives this call, so it holds the mode, the channel count and the
  // packed colour by value and keeps no reference to `color`. Nothing in it changes from row to
  // row, so parallel rows can share it.
  return [=, constant = Packed<Sample>(color, channels)](const Row& row) {
    const Sample* in = row.In<Sample>();
    // `index` counts samples along the row, while `channel` picks the matching sample of the
    // constant.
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
    // The flag decides just which image the loop gets as its source. Op takes A first and B second
    // either way.
    RunMaskedLoop(row, channels, mode, a_is_dominant ? a : b,
                  [=](ptrdiff_t index, int) { return Op()(a[index], b[index]); });
  };
}

}  // namespace

// ---- With a constant colour

namespace kojx {

template <ClassName kName, class Op>
int ConstantLogicImg<kName, Op>::Verify() {
  // A failure of the base is passed on without Fail, so no second code is recorded over the
  // base's.
  if (koJXMonadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  return IsMaskedLoopFormat(this->OutputFormat()) ? oxelSuccess : this->Fail(oxelErrFormatNotSupported);
}

template <ClassName kName, class Op>
int ConstantLogicImg<kName, Op>::DoEffect() {
  // Verify looks at the output's format, but the workers go by the input's. Without this test, a
  // format in which both workers find no channels would leave the output unwritten and still
  // return oxelSuccess.
  if (!IsMaskedLoopFormat(this->InputFormat())) return this->Fail(oxelErrFormatNotSupported);
  Process8();
  Process16();
  return oxelSuccess;
}

template <ClassName kName, class Op>
void ConstantLogicImg<kName, Op>::Process8() {
  if (const int channels = MaskedLoopChannels<uint8_t>(this->InputFormat())) {
    this->ForEachRow({.parallel_unless_observed = true},
                     WithConstant<Op, uint8_t>(channels, m_oColor, this->m_nProcessingMode));
  }
}

template <ClassName kName, class Op>
void ConstantLogicImg<kName, Op>::Process16() {
  if (const int channels = MaskedLoopChannels<uint16_t>(this->InputFormat())) {
    this->ForEachRow({.parallel_unless_observed = true},
                     WithConstant<Op, uint16_t>(channels, m_oColor, this->m_nProcessingMode));
  }
}

// The member templates are defined in this source file, so other files can link only to the
// instantiations listed here. A further operator needs its own line.
template class ConstantLogicImg<"koJXMonadicAndImg", BitAnd>;
template class ConstantLogicImg<"koJXMonadicOrImg", BitOr>;

// ---- Of two images

template <ClassName kName, class Op>
int TwoImageLogicImg<kName, Op>::Verify() {
  if (koJXDyadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  return IsMaskedLoopFormat(this->OutputFormat()) ? oxelSuccess : this->Fail(oxelErrFormatNotSupported);
}

template <ClassName kName, class Op>
int TwoImageLogicImg<kName, Op>::DoEffect() {
  // Input A alone decides the sample type and the channel count. OfTwo reads B with the same type,
  // so both inputs must share a format.
  if (!IsMaskedLoopFormat(FormatOf(this->m_pInputImgA))) return this->Fail(oxelErrFormatNotSupported);
  Process8();
  Process16();
  return oxelSuccess;
}

template <ClassName kName, class Op>
void TwoImageLogicImg<kName, Op>::Process8() {
  if (const int channels = MaskedLoopChannels<uint8_t>(FormatOf(this->m_pInputImgA))) {
    this->ForEachRow({.parallel_unless_observed = true},
                     OfTwo<Op, uint8_t>(channels, this->m_nProcessingMode, this->IsADominant()));
  }
}

template <ClassName kName, class Op>
void TwoImageLogicImg<kName, Op>::Process16() {
  if (const int channels = MaskedLoopChannels<uint16_t>(FormatOf(this->m_pInputImgA))) {
    this->ForEachRow({.parallel_unless_observed = true},
                     OfTwo<Op, uint16_t>(channels, this->m_nProcessingMode, this->IsADominant()));
  }
}

template class TwoImageLogicImg<"koJXAndImg", BitAnd>;
template class TwoImageLogicImg<"koJXOrImg", BitOr>;
template class TwoImageLogicImg<"koJXXOrImg", BitXor>;

}  // namespace kojx

// ---- Minimum and maximum

int koJXMinImg::Verify() {
  if (koJXDyadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  return IsMaskedLoopFormat(OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

// The result is one of the two inputs, so it needs no clamping: 200 and 55 give 55.
unsigned char koJXMinImg::Operation8(unsigned char a, unsigned char b) const { return a < b ? a : b; }
unsigned short koJXMinImg::Operation16(unsigned short a, unsigned short b) const { return a < b ? a : b; }

int koJXMaxImg::Verify() {
  if (koJXDyadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  return IsMaskedLoopFormat(OutputFormat()) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

unsigned char koJXMaxImg::Operation8(unsigned char a, unsigned char b) const { return b >= a ? b : a; }
unsigned short koJXMaxImg::Operation16(unsigned short a, unsigned short b) const { return b >= a ? b : a; }
