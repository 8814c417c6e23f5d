// koJXColor as samples: a colour model chooses the components, and a sample type their encoding.

#include <algorithm>
#include <type_traits>

#include "color/color_spaces.h"
#include "jx/base/rounding.h"
#include "jx/color/color.h"

using namespace kojx::color;

namespace {

/// The space of a three-component model; null for any other value.
const Space<Triple>* SpaceOf(oxelColorModel model) {
  // Mono ends up as null too, so Pack and Unpack turn it away, while the mono helpers take nothing
  // else.
  switch (model) {
    case oxelColorModelRGB:
      return &kRgb;
    case oxelColorModelRGBVideo:
      return &kVideoRgb;
    case oxelColorModelHLS:
      return &kHls;
    case oxelColorModelHSV:
      return &kHsv;
    case oxelColorModelCMY:
      return &kCmy;
    case oxelColorModelYCC:
      return &kYcc601;
    case oxelColorModelYCC709:
      return &kYcc709;
    case oxelColorModelYUV:
      return &kYuv;
    case oxelColorModelYIQ:
      return &kYiq;
    default:
      return nullptr;
  }
}

bool IsYcc(oxelColorModel model) { return model == oxelColorModelYCC || model == oxelColorModelYCC709; }

/// Signed samples, S2.14 and float, hold YCbCr without offsets.
template <class Sample>
bool IsCentered(oxelColorModel model) {
  // std::is_signed_v also holds for float, so one test covers both sample types.
  return std::is_signed_v<Sample> && IsYcc(model);
}

/// S2.14 is scaled in single precision.
template <class Sample>
Sample Encode(double value) {
  if constexpr (std::is_same_v<Sample, int16_t>) return kojx::FromUnit<Sample>(static_cast<float>(value));
  return kojx::FromUnit<Sample>(value);
}

double Decode(uint8_t sample) { return sample * (1.0 / 255); }
double Decode(uint16_t sample) { return sample * (1.0 / 65535); }
// 16384 stands for 1, so samples reach from -2 to just under 2.
double Decode(int16_t sample) { return sample / 16384.0; }
double Decode(float sample) { return sample; }

/// What a getter does with a model that it does not take.
template <class Sample>
int Refuse(Sample* samples, int samples_to_zero) {
  // The count differs from getter to getter, and 0 leaves the memory alone, so callers have to go
  // by the returned 0 and not by the samples.
  std::fill_n(samples, samples_to_zero, Sample{0});
  return 0;
}

template <class Sample>
int PackMono(const koJXColor& color, Sample* sample, oxelColorModel model, int zeroed_on_refusal) {
  if (!sample) return 0;
  if (model != oxelColorModelMono) return Refuse(sample, zeroed_on_refusal);
  *sample = Encode<Sample>(color.m_dfRed);
  return 1;
}

template <class Sample>
int UnpackMono(koJXColor& color, const Sample* sample, oxelColorModel model, double unity) {
  if (!sample || model != oxelColorModelMono) return 0;
  // Only red carries a mono level, as in PackMono; green, blue and alpha keep their values.
  color.m_dfRed = *sample / unity;
  return 1;
}

template <class Sample>
int Pack(const koJXColor& color, Sample* samples, oxelColorModel model, int zeroed_on_refusal) {
  if (!samples) return 0;
  const Space<Triple>* space = SpaceOf(model);
  if (!space) return Refuse(samples, zeroed_on_refusal);

  Triple components = space->from_rgb(RgbOf(color));
  // The YCbCr spaces return studio levels, with black at 16 / 255 and neutral chroma at 128 / 255.
  // Centring turns both into 0.
  if (IsCentered<Sample>(model)) components = CenteredFromStudio(components);
  std::ranges::transform(components, samples, Encode<Sample>);
  // Alpha bypasses the colour space. The buffer must have room for four samples.
  samples[3] = Encode<Sample>(color.m_dfAlpha);
  return 1;
}

template <class Sample>
int Unpack(koJXColor& color, const Sample* samples, oxelColorModel model) {
  const Space<Triple>* space = SpaceOf(model);
  if (!samples || !space) return 0;

  Triple components = {Decode(samples[0]), Decode(samples[1]), Decode(samples[2])};
  // This has to come before to_rgb, whose matrices expect studio levels.
  if (IsCentered<Sample>(model)) components = StudioFromCentered(components);
  // The whole colour is replaced, alpha included; a refusal above leaves it unchanged.
  color = ColorOf(space->to_rgb(components), Decode(samples[3]));
  return 1;
}

// A 10.6 word is a 10-bit video code times 64. These are in codes.
constexpr int kBlackCode = 64;
// Luma runs from 64 to 940 and chroma from 64 to 960.
constexpr int kLumaSpan = 876;
constexpr int kChromaSpan = 896;
constexpr int kWordsPerCode = 64;

// A fraction of 1 with the luma span gives (876 + 64) * 64 = 60160, and neutral chroma, 0.5, gives
// (448 + 64) * 64 = 32768.
uint16_t Encode10_6(double fraction, int span) {
  return kojx::RoundSaturate<uint16_t>((fraction * span + kBlackCode) * kWordsPerCode);
}

// Nothing is clamped, so a word below black comes out negative: 0 gives -64 / 876, about -0.073.
float Decode10_6(uint16_t word, float span) { return (static_cast<float>(word) / kWordsPerCode - kBlackCode) / span; }

}  // namespace

int koJXColor::GetColorAs8(uint8_t* sample, oxelColorModel model) const {
  return PackMono(*this, sample, model, /*zeroed_on_refusal=*/1);
}
int koJXColor::GetColorAs16(uint16_t* sample, oxelColorModel model) const {
  return PackMono(*this, sample, model, /*zeroed_on_refusal=*/1);
}
int koJXColor::GetColorAsMonoS2_14(int16_t* sample, oxelColorModel model) const {
  // A refused model leaves the sample untouched here, whereas the other three mono getters zero
  // it.
  return PackMono(*this, sample, model, /*zeroed_on_refusal=*/0);
}
int koJXColor::GetColorAsMonoFloat(float* sample, oxelColorModel model) const {
  return PackMono(*this, sample, model, /*zeroed_on_refusal=*/1);
}

int koJXColor::SetColorAs8(const uint8_t* sample, oxelColorModel model) {
  return UnpackMono(*this, sample, model, /*unity=*/255);
}
int koJXColor::SetColorAs16(const uint16_t* sample, oxelColorModel model) {
  return UnpackMono(*this, sample, model, /*unity=*/65535);
}
int koJXColor::SetColorAsMonoS2_14(const int16_t* sample, oxelColorModel model) {
  return UnpackMono(*this, sample, model, /*unity=*/16384);
}
int koJXColor::SetColorAsMonoFloat(const float* sample, oxelColorModel model) {
  return UnpackMono(*this, sample, model, /*unity=*/1);
}

// Refusing a model zeroes all four samples here, two in GetColorAs64, one in GetColorAsFloat and
// none in GetColorAsS2_14.
int koJXColor::GetColorAs32(uint8_t* samples, oxelColorModel model) const {
  return Pack(*this, samples, model, /*zeroed_on_refusal=*/4);
}
int koJXColor::GetColorAs64(uint16_t* samples, oxelColorModel model) const {
  return Pack(*this, samples, model, /*zeroed_on_refusal=*/2);
}
int koJXColor::GetColorAsS2_14(int16_t* samples, oxelColorModel model) const {
  return Pack(*this, samples, model, /*zeroed_on_refusal=*/0);
}
int koJXColor::GetColorAsFloat(float* samples, oxelColorModel model) const {
  return Pack(*this, samples, model, /*zeroed_on_refusal=*/1);
}

int koJXColor::SetColorAs32(const uint8_t* samples, oxelColorModel model) { return Unpack(*this, samples, model); }
int koJXColor::SetColorAs64(const uint16_t* samples, oxelColorModel model) { return Unpack(*this, samples, model); }
int koJXColor::SetColorAsS2_14(const int16_t* samples, oxelColorModel model) { return Unpack(*this, samples, model); }
int koJXColor::SetColorAsFloat(const float* samples, oxelColorModel model) { return Unpack(*this, samples, model); }

int koJXColor::GetColorAs24(uint8_t* samples, oxelColorModel model) const {
  // Runs the 32-bit getter on an opaque copy, so a fourth sample is written and the buffer has to
  // hold four bytes.
  return ColorOf(RgbOf(*this), 1).GetColorAs32(samples, model);
}

int koJXColor::SetColorAs24(const uint8_t* samples, oxelColorModel model) {
  if (!samples) return 0;
  // SetColorAs32 reads four samples, so the three are copied and given full alpha; a fourth byte
  // of the caller's is not read.
  const uint8_t opaque[] = {samples[0], samples[1], samples[2], 255};
  return SetColorAs32(opaque, model);
}

int koJXColor::GetColorAs10_6(uint16_t* samples, oxelColorModel model) const {
  if (!samples) return 0;
  if (model == oxelColorModelRGBVideo) {
    // Encode10_6 adds the video levels itself, so it gets plain RGB. Values from kVideoRgb would
    // have them twice.
    std::ranges::transform(RgbOf(*this), samples, [](double value) { return Encode10_6(value, kLumaSpan); });
  } else if (IsYcc(model)) {
    const auto [y, cb, cr] = SpaceOf(model)->from_rgb(RgbOf(*this));
    // from_rgb gives studio levels as fractions of 255. White luma, 235 / 255, becomes (235 - 16)
    // / 219 = 1 and then the word 60160.
    samples[0] = Encode10_6((y * 255 - 16) / 219, kLumaSpan);
    samples[1] = Encode10_6((cb * 255 - 16) / 224, kChromaSpan);
    samples[2] = Encode10_6((cr * 255 - 16) / 224, kChromaSpan);
  } else {
    return Refuse(samples, /*samples_to_zero=*/2);
  }
  // Alpha uses all 16 bits, without the 10.6 black level.
  samples[3] = Encode<uint16_t>(m_dfAlpha);
  return 1;
}

int koJXColor::SetColorAs10_6(const uint16_t* samples, oxelColorModel model) {
  if (!samples) return 0;
  // Decoding takes the video levels away, which leaves full-range RGB.
  const bool video_rgb = model == oxelColorModelRGBVideo;
  const float span = video_rgb ? kLumaSpan : kChromaSpan;
  // Float YCbCr is centred on zero, so the 0.5 that Decode10_6 gives for neutral chroma, the word
  // 32768, has to come off.
  const float center = IsYcc(model) ? 0.5f : 0.0f;
  const float values[] = {Decode10_6(samples[0], kLumaSpan), Decode10_6(samples[1], span) - center,
                          Decode10_6(samples[2], span) - center, samples[3] / 65535.0f};
  return SetColorAsFloat(values, video_rgb ? oxelColorModelRGB : model);
}
