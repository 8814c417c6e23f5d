/*
 * Keys one 8-bit 4:2:2 image, input A, over another, input B, by A's luma, or writes the key
 * itself as a grey matte. Verify and DoEffect both test the pixel format and the parameter ranges,
 * and DoEffect then hands the run to LumaKeyYCC422_8. That method turns the floating-point
 * parameters into a fixed-point ramp once, then walks the rows pair by pair. Whatever the crop
 * excludes is treated as fully keyed out: it shows B, or black in the matte.
 */
#include "jx/key/two_input_luma_keyer.h"

#include <cstdint>
#include <cstring>

#include "jx/base/rounding.h"
#include "jx/base/uid_list.h"
#include "jx/format/format_predicates.h"
#include "jx/pixel/pair_layout.h"
#include "key/key_tables.h"

using namespace kojx;

namespace {

int Nearest(double value) { return RoundSaturate<int>(value); }

/// The luma ramp and adjustment of a run.
struct LumaRamp {
  int low;
  int high;
  // Slope, offset and gain carry 16 fractional bits, which the shifts by 16 remove; brightness is
  // in whole luma steps.
  int64_t slope = 0;
  int64_t offset = 0;
  bool adjust;
  int64_t gain = 0;
  int64_t brightness = 0;
  bool reverse;

  // Scales luma about black and holds it to 16..235. The reversal mirrors that range, since 251 is
  // 16 + 235: 16 becomes 235 and 235 becomes 16.
  int Adjusted(int luma) const {
    int value = luma;
    if (adjust) value = int(Clamp<int64_t>(((luma * gain) >> 16) + brightness + 16, 16, 235));
    return reverse ? 251 - value : value;
  }
  // The end tests come first, so the line is evaluated only strictly between low and high. With
  // low 16 and high 235 the slope is 76309 and the offset -1220945, so a luma of 126 gives 128.
  int Key(int luma) const {
    if (luma <= low) return 0;
    if (luma >= high) return 255;
    return int((luma * slope + offset) >> 16);
  }
};

// Maps a key of 0..255 to video luma 16..235: the factor is 219/255 and the constant 16.5, both
// times 65536, the half making the shift round to nearest.
uint8_t MatteLuma(int key) { return uint8_t((key * 56284 + 1081344) >> 16); }
/// front and back weighted by the key and by 255 less it, over 256 and rounded down, where the kit's LerpNorm divides
/// by 255: a key of 255 gives one less than any front above 0.
uint8_t Mix(int front, int back, int key) { return uint8_t((front * key + back * (255 - key)) >> 8); }

}  // namespace

void koJX2InputLumaKeyer::Init() {
  m_LumaClip = 0;
  m_LumaGain = 1;
  m_Brightness = 0;
  m_Gain = 0;
  m_OutputMatteFlag = 0;
  m_ReverseFlag = 0;
}

int koJX2InputLumaKeyer::Verify() {
  const int verified = koJXKeyerBase::Verify();
  if (verified != oxelSuccess) return verified;
  if (!Lists(key::kVideoPairFormats, OutputFormat())) return Fail(oxelErrFormatNotSupported);
  return ParametersInRange() ? oxelSuccess : Fail(oxelWarnKeyerParameterOutOfRange);
}

// Beyond these, the ramp's integers would overflow.
bool koJX2InputLumaKeyer::ParametersInRange() const {
  const auto within = [](double value, double low, double high) { return value >= low && value <= high; };
  // The clip may equal the gain but not exceed it, so the ramp's span is never negative.
  return within(m_LumaClip, 0, 1) && within(m_LumaGain, 0, 1) && m_LumaClip <= m_LumaGain &&
         within(m_Brightness, -1, 1) && within(m_Gain, 0, 2);
}

int koJX2InputLumaKeyer::DoEffect() {
  const _hmwUID format = FormatOf(m_pInputImgA);
  if (!Lists(key::kVideoPairFormats, format)) return Fail(oxelErrFormatNotSupported);
  if (!ParametersInRange()) return Fail(oxelWarnKeyerParameterOutOfRange);
  LumaKeyYCC422_8(oxelIsFormatAlternateYUV(format));
  return oxelSuccess;
}

void koJX2InputLumaKeyer::LumaKeyYCC422_8(int alternate_order) {
  LumaRamp ramp{.low = Nearest(16 + 219 * m_LumaClip),
                .high = Nearest(16 + 219 * m_LumaGain),
                .adjust = !(m_Gain == 1.0 && m_Brightness == 0.0),
                .reverse = m_ReverseFlag != 0};
  const int span = ramp.high - ramp.low;
  // With equal ends every luma meets one of the end tests in Key, so slope and offset can stay 0
  // and the division by zero is avoided.
  if (span > 0) {
    ramp.slope = Nearest(16711680.0 / span);
    ramp.offset = Nearest(-ramp.low * 16711680.0 / span);
  }
  ramp.gain = Nearest(65536 * m_Gain);
  // Taking off the scaled black level here makes Adjusted pivot on 16: at gain 2 and brightness 0
  // this is -32, and a luma of 100 becomes 200 - 32 + 16 = 184.
  ramp.brightness = Nearest(219 * m_Brightness) - ((ramp.gain * 16) >> 16);

  const PairLayout at = alternate_order ? kChromaFirst : kLumaFirst;
  const bool matte = m_OutputMatteFlag != 0;
  const auto black = SolidPair<uint8_t>({16, 128, 128, 0}, at);
  const int width = m_ProcessedRegion.size.x;
  const auto [left, right] = CropColumns(width);
  // Margins are rounded down to whole pairs, because two pixels share one chroma sample; a left
  // crop of 5 leaves 4 pixels unkeyed.
  const int left_pixels = left & ~1;
  const int right_pixels = right & ~1;
  const int pairs = (width - left_pixels - right_pixels) >> 1;
  const auto copy_or_blacken = [&](const uint8_t* b, uint8_t* out, int pixels) {
    if (!matte) {
      std::memcpy(out, b, size_t(pixels) * 2);
    } else {
      for (int pair = 0; pair < pixels / 2; ++pair) std::memcpy(out + 4 * pair, black.data(), 4);
    }
  };

  // Each row is tested against the crop box as its layout counts it.
  (void)ForEachRow(m_UnadjustedRegion, {.poll = kojx::Poll::kNever, .parallel_unless_observed = true},
                   [&](const kojx::Row& row) {
                     const uint8_t* a = row.In<uint8_t>();
                     const uint8_t* b = row.InB<uint8_t>();
                     uint8_t* out = row.Out<uint8_t>();
                     if (!RegionRowInCrop(row.y)) {
                       copy_or_blacken(b, out, width);
                     } else {
                       copy_or_blacken(b, out, left_pixels);
                       for (int pair = 0; pair < pairs; ++pair) {
                         const ptrdiff_t p = ptrdiff_t{left_pixels} * 2 + ptrdiff_t{4} * pair;
                         const uint8_t* front = a + p;
                         const uint8_t* back = b + p;
                         uint8_t* o = out + p;
                         const int first = ramp.Adjusted(front[at.y0]);
                         const int second = ramp.Adjusted(front[at.y1]);
                         // Copying B outright keeps it exact; Mix with a key of 0 would turn a 200
                         // into 199.
                         if (first <= ramp.low && second <= ramp.low) {
                           std::memcpy(o, matte ? black.data() : back, 4);
                         } else if (first >= ramp.high && second >= ramp.high) {
                           if (matte) {
                             o[at.y0] = o[at.y1] = 235;
                             o[at.cb] = o[at.cr] = 128;
                           } else {
                             std::memcpy(o, front, 4);
                           }
                         } else {
                           const int i = ramp.Key(first);
                           const int j = ramp.Key(second);
                           if (matte) {
                             o[at.y0] = MatteLuma(i);
                             o[at.y1] = MatteLuma(j);
                             o[at.cb] = o[at.cr] = 128;
                           } else {
                             o[at.y0] = Mix(front[at.y0], back[at.y0], i);
                             // The pair's shared chroma follows the first pixel's key, while each
                             // luma uses its own.
                             o[at.cb] = Mix(front[at.cb], back[at.cb], i);
                             o[at.y1] = Mix(front[at.y1], back[at.y1], j);
                             o[at.cr] = Mix(front[at.cr], back[at.cr], i);
                           }
                         }
                       }
                       // A pixel takes two bytes: for a width of 720 with margins of 4 and 2 there
                       // are 357 pairs, and the right margin starts at byte 1436.
                       const ptrdiff_t tail = ptrdiff_t{left_pixels} * 2 + ptrdiff_t{4} * pairs;
                       copy_or_blacken(b + tail, out + tail, right_pixels);
                     }
                   });
}

int koJX2InputLumaKeyer::CheckImages() {
  if (koJXKeyerBase::CheckImages() != oxelSuccess) return oxelFailure;
  return Lists(key::kVideoPairFormats, FormatOf(m_pInputImgA)) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}
