/*
 * Composites A over B through a matte computed from a weighted sum of A's screen colour and its
 * two other colours, optionally pulling spilled screen colour towards a chosen spill colour. The
 * setters only store values; DoEffect makes the held fills first and then converts the settings to
 * fixed point for the pass it picks. Video pairs go through KeyPairRows, which splits each row at
 * the crop edges and hands the even middle to a scalar or an SSE2 loop. RGBA goes through RGBKey8,
 * which applies the same key formula directly to red, green and blue.
 */
#include "jx/key/yuv_keyer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "jx/base/rounding.h"
#include "jx/base/uid_list.h"
#include "jx/format/format_predicates.h"
#include "jx/pixel/sse2.h"
#include "key/key_tables.h"
#include "key/video_codes.h"
#include "key/yuv/yuv_pair.h"
#include "processor/held_fills.h"

using namespace kojx;
using namespace kojx::key;

namespace {

int Nearest(double value) { return RoundSaturate<int>(value); }
// Saturating matters here: an extreme setting sticks at the end of the 16-bit coefficient range
// instead of wrapping to the opposite sign.
int16_t Nearest16(double value) { return RoundSaturate<int16_t>(value); }

}  // namespace

koJXYUVKeyer::koJXYUVKeyer() : m_SpillColor(GetDefaultColor()) {}

// With all three weights at 0 the key is full scale for every pixel, so A covers B until
// SetCoefficients is called. The spill softness of 20 is in 8-bit codes, the unit in which
// SetSpillThresholdAndSoftness stores it.
void koJXYUVKeyer::Init() {
  m_Coefficient1 = m_Coefficient2 = m_Coefficient3 = 0;
  m_ClipLow = 0;
  m_ClipHigh = 1;
  m_OutputMatteFlag = 0;
  m_SpillColor = GetDefaultColor();
  m_ColorModel = oxelColorModelYCC;
  m_SpillLumaOffset = 0;
  m_SpillThreshold = 0;
  m_SpillSoftness = 20;
  m_ApplySpillCorrection = 1;
}

// On a 0 to 1 scale the key is 1 - k1 * (screen - k2 * balance) + k3 * third. Balance and third
// are red and blue for a green screen, green and red for a blue one.
void koJXYUVKeyer::SetCoefficients(double k1, double k2, double k3) {
  m_Coefficient1 = k1;
  m_Coefficient2 = k2;
  m_Coefficient3 = k3;
}

void koJXYUVKeyer::GetCoefficients(double* k1, double* k2, double* k3) const {
  if (k1) *k1 = m_Coefficient1;
  if (k2) *k2 = m_Coefficient2;
  if (k3) *k3 = m_Coefficient3;
}

// The order of the two is not checked here. Where low is not below high, video pairs fall back to
// 0 and 1, while RGBA turns into a hard step at low.
void koJXYUVKeyer::SetClipValues(double low, double high) {
  m_ClipLow = low;
  m_ClipHigh = high;
}

void koJXYUVKeyer::GetClipValues(double* low, double* high) const {
  if (low) *low = m_ClipLow;
  if (high) *high = m_ClipHigh;
}

// Takes fractions of full scale and keeps whole 8-bit codes, so 0.2 is stored as 51 and finer
// steps are lost.
void koJXYUVKeyer::SetSpillThresholdAndSoftness(double threshold, double softness) {
  m_SpillThreshold = Nearest(255 * threshold);
  m_SpillSoftness = Nearest(255 * softness);
}

void koJXYUVKeyer::SetSpillLuminanceOffsetAndGain(double gain, double offset) {
  m_SpillLumaGain = gain;
  m_SpillLumaOffset = Nearest(255 * offset);
}

// The colour model has to agree with the output format, because the spill colour is converted with
// the model while the keying matrix of video pairs follows the format.
int koJXYUVKeyer::Verify() {
  const int verified = koJXKeyerBase::Verify();
  if (verified != oxelSuccess) return verified;
  const _hmwUID format = OutputFormat();
  const bool rgba = format == OXELUID_RGBA_RAW_32;
  if (!rgba && !Lists(kVideoPairFormats, format)) return Fail(oxelErrFormatNotSupported);
  bool fits = false;
  switch (m_ColorModel) {
    case oxelColorModelNone:
      // No model leaves the matrix to the format, so only YCbCr formats qualify.
      fits = oxelIsFormatYCC(format) != 0;
      break;
    case oxelColorModelYCC:
      // RGBA names no matrix of its own and fits either model; RGBKey8 takes the matrix from the
      // model.
      fits = rgba || oxelIsFormat601(format);
      break;
    case oxelColorModelYCC709:
      fits = rgba || oxelIsFormat709(format);
      break;
    default:
      break;
  }
  return fits ? oxelSuccess : Fail(oxelErrColorModelMismatch);
}

// Tests the format of input A, the one DoEffect dispatches on, whereas Verify goes by the output
// format.
int koJXYUVKeyer::CheckImages() {
  if (koJXKeyerBase::CheckImages() != oxelSuccess) return oxelFailure;
  const _hmwUID format = FormatOf(m_pInputImgA);
  const bool runs = Lists(kVideoPairFormats, format) || format == OXELUID_RGBA_RAW_32;
  return runs ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

int koJXYUVKeyer::DoEffect() {
  const _hmwUID format = FormatOf(m_pInputImgA);
  const bool pairs = Lists(kVideoPairFormats, format);
  if (!pairs && format != OXELUID_RGBA_RAW_32) return Fail(oxelErrFormatNotSupported);
  // The rows below write without the runner, after the base's fills.
  if (processor::MakeHeldFills(*this) != oxelSuccess) return oxelFailure;
  if (pairs) {
    const int is709 = oxelIsFormat709(format);
    const int alternate = oxelIsFormatAlternateYUV(format);
    if (m_bUseSSE2 && !m_OutputMatteFlag) {
      YCC422Key8_SSE2(is709, alternate);
    } else {
      YCC422Key8_CPP(is709, alternate);
    }
    return oxelSuccess;
  }
  RGBKey8();
  return oxelSuccess;
}

// Folds the YCbCr to RGB matrix and the user's weights into one set of integers, so that the pair
// loops get screen and key values from Y, Cb and Cr without converting to RGB. Weights on samples
// are scaled by 512 and undone by a shift of 9; constants are in 8-bit codes. A luma weight of
// 1.164 becomes 596.
void koJXYUVKeyer::ComputeKeyingCoefficients(int is709, koJXYuvKeyerCoefficients& c) {
  const auto& m = is709 ? koJXColor::s_dfArrayYCCA709OffsettoRGBA : koJXColor::s_dfArrayYCCAOffsettoRGBA;
  uint8_t rgb[4];
  m_KeyColor.GetColorAs32(rgb, oxelColorModelRGB);
  // Equal blue and green count as a green screen.
  const bool blue = rgb[2] > rgb[1];
  uint8_t ycc[4];
  m_KeyColor.GetColorAs32(ycc, is709 ? oxelColorModelYCC709 : oxelColorModelYCC);
  constexpr int kRed = 0, kGreen = 1, kBlue = 2;
  constexpr int kY = 0, kCb = 1, kCr = 2, kConst = 3;
  const int screen = blue ? kBlue : kGreen;
  const int balance = blue ? kGreen : kRed;
  const int third = blue ? kRed : kBlue;
  const int partner = blue ? kGreen : kBlue;
  const double k1 = m_Coefficient1, k2 = m_Coefficient2, k3 = m_Coefficient3;

  // Red and the partner colour get no luma weight of their own: the loops reuse m_ScreenY, which
  // holds because a YCbCr matrix gives luma the same weight in red, green and blue.
  c.m_RedCr = Nearest16(512 * m[kCr][kRed]);
  c.m_RedConst = Nearest16(255 * m[kConst][kRed]);
  // The balance and third terms of the key, collected per matrix row.
  const auto key_weight = [&](int row) { return k3 * m[row][third] + k1 * k2 * m[row][balance]; };
  c.m_KeyY = Nearest16(512 * key_weight(kY));
  c.m_KeyCb = Nearest16(512 * key_weight(kCb));
  c.m_KeyCr = Nearest16(512 * key_weight(kCr));
  // The added 255 is the full-scale 1 from which the screen term is subtracted.
  c.m_KeyConst = Nearest16(255 * key_weight(kConst) + 255);
  c.m_ScreenY = Nearest16(512 * m[kY][screen]);
  c.m_ScreenCb = Nearest16(512 * m[kCb][screen]);
  c.m_ScreenCr = Nearest16(512 * m[kCr][screen]);
  c.m_ScreenConst = Nearest16(255 * m[kConst][screen]);
  c.m_PartnerCb = Nearest16(512 * m[kCb][partner]);
  c.m_PartnerCr = Nearest16(512 * m[kCr][partner]);
  c.m_PartnerConst = Nearest16(255 * m[kConst][partner]);
  // The key colour's own screen value. Pixels above it are capped to it in the key, so a brighter
  // patch of screen keys no harder than the key colour itself.
  c.m_KeyScreen =
      Nearest16(255 * m[kConst][screen] + m[kY][screen] * ycc[0] + m[kCb][screen] * ycc[1] + m[kCr][screen] * ycc[2]);
  // Scaled by 4096, which the pair arithmetic removes with shifts of 3 and 9. A k1 above 8
  // saturates and acts as 8.
  c.m_ScreenWeight = Nearest16(-4096 * k1);

  double low = m_ClipLow, high = m_ClipHigh;
  // The slopes below divide by high - low. The negated test also catches equal limits and NaN.
  if (!(low < high)) low = 0, high = 1;
  c.m_ClipLowQ = Nearest16(255 * low);
  // The 8.8 slope of the SSE2 blocks, applied after subtracting the low clip.
  c.m_ClipSlope8 = Nearest16((255 / (255 * (high - low))) * 256);
  c.m_ClipHighQ = Nearest16(255 * high);
  c.m_ClipSlope = RoundSaturate<int32_t>(65536 / (high - low));
  // The scalar ramp is (slope * key + offset) >> 16. Clips of 0.2 and 0.7 give slope 131072 and
  // offset -6684672, so key 100 yields 98, which is (100 - 51) * 2. Negating in 64 bits keeps the
  // smallest 32-bit value from overflowing.
  c.m_ClipOffset = Saturate<int32_t>(-int64_t{RoundSaturate<int32_t>(16711680 * low / (high - low))});

  c.m_SpillThresholdQ = Saturate<int16_t>(m_SpillThreshold);
  c.m_SpillLumaOffsetQ = Saturate<int16_t>(m_SpillLumaOffset);
  c.m_SpillSoftnessQ = RoundSaturate<int16_t>(float(256.0 * m_SpillSoftness / 255));
  // 128 stands for a gain of 1; the fraction beyond 1/128 is cut off, not rounded.
  c.m_SpillLumaGainQ = TruncSaturate<int16_t>(128 * m_SpillLumaGain);
}

// Keys a single pair with caller-supplied byte positions. The coefficients must already be filled
// by ComputeKeyingCoefficients, and a nonzero average_next makes it read the chroma of the pair
// after key_pair, so that pair must exist.
void koJXYUVKeyer::KeySpillAndComposite(int average_next, const koJXYuvKeyerCoefficients& c, int apply_spill,
                                        unsigned y0_index, unsigned cb_index, unsigned y1_index, unsigned cr_index,
                                        const unsigned char* spill_color, const unsigned char* key_pair,
                                        const unsigned char* background_pair, unsigned char* out_pair) {
  const YuvPairSettings settings{&c,
                                 spill_color,
                                 apply_spill != 0,
                                 {.cb = int(cb_index), .y0 = int(y0_index), .cr = int(cr_index), .y1 = int(y1_index)}};
  KeyPlainPair(settings, average_next != 0, key_pair, background_pair, out_pair);
}

// Both passes share this row layout and differ only in `middle`, which receives an even number of
// columns. Coefficients and spill bytes are computed once, before the rows run, and are only read
// by them.
template <class Middle>
void koJXYUVKeyer::KeyPairRows(int is709, int alternate, const Middle& middle) {
  koJXYuvKeyerCoefficients c;
  ComputeKeyingCoefficients(is709, c);
  uint8_t spill[4] = {0, 0, 0, 0};
  m_SpillColor.GetColorAs32(spill, m_ColorModel);
  const YuvPairSettings settings{&c, spill, m_ApplySpillCorrection != 0, alternate ? kChromaFirst : kLumaFirst};

  // The layout of a keyed row: a left part copied from B, a pair across the left edge, the middle, a pair across the
  // right edge and a right part copied from B.
  const int width = m_ProcessedRegion.size.x;
  const auto [left, right] = CropColumns(width);
  int middle_columns = width - left - right;
  int left_part = left, right_part = right;
  bool left_edge = false, right_edge = false;
  // Two pixels share one Cb and Cr, so a crop edge at an odd column cuts through a pair. With
  // width 12 and crops of 3 and 3, the row becomes 2 copied columns, an edge pair, 4 middle
  // columns, an edge pair and 2 copied columns.
  if (middle_columns > 0) {
    if (left % 2 != 0) {
      left_part = left - 1;
      left_edge = true;
      --middle_columns;
    }
    if (middle_columns % 2 != 0) {
      --middle_columns;
      if (right > 0) {
        right_edge = true;
        right_part = right - 1;
      } else {
        // No crop on the right but an odd column left over means half a pair at the row's end; it
        // is copied from B.
        right_part = 1;
      }
    }
  }
  // Only a pair that has a next one in the row may average with it.
  const bool last_middle_averages = right_part >= 2 || right_edge;
  const bool right_edge_averages = right_part >= 2;
  const ptrdiff_t row_bytes = ptrdiff_t{width} * 2;

  const PairLayout& at = settings.at;
  // Each row is tested against the crop box as its layout counts it.
  (void)ForEachRow(m_UnadjustedRegion, {.poll = kojx::Poll::kNever, .parallel_unless_observed = true},
                   [&](const kojx::Row& row) {
                     const uint8_t* a = row.In<uint8_t>();
                     const uint8_t* b = row.InB<uint8_t>();
                     uint8_t* out = row.Out<uint8_t>();
                     if (!RegionRowInCrop(row.y)) {
                       std::memcpy(out, b, size_t(row_bytes));
                     } else {
                       ptrdiff_t x = 0;
                       std::memcpy(out, b, size_t(left_part) * 2);
                       x += ptrdiff_t{left_part} * 2;
                       if (left_edge) {
                         // The second pixel's chroma averages with the next pair only if those
                         // four bytes still lie within the row.
                         KeyPlainPair(settings, x + 8 <= row_bytes, a + x, b + x, out + x);
                         // The pair's first pixel lies outside the crop. Its luma and the chroma
                         // sited with it go back to B, and only the second luma stays keyed.
                         out[x + at.y0] = b[x + at.y0];
                         out[x + at.cb] = b[x + at.cb];
                         out[x + at.cr] = b[x + at.cr];
                         x += 4;
                       }
                       middle(settings, a + x, b + x, out + x, middle_columns, last_middle_averages);
                       x += ptrdiff_t{middle_columns} * 2;
                       if (right_edge) {
                         KeyPlainPair(settings, right_edge_averages, a + x, b + x, out + x);
                         // Here the second pixel is the one outside, so only its luma is restored
                         // and the keyed chroma stays.
                         out[x + at.y1] = b[x + at.y1];
                         x += 4;
                       }
                       std::memcpy(out + x, b + x, size_t(right_part) * 2);
                     }
                   });
}

namespace {

void KeyMiddle(const YuvPairSettings& shared, const uint8_t* a, const uint8_t* b, uint8_t* out, int columns,
               bool last_averages) {
  // Local copies: the bytes written could alias anything that the loop reads through a pointer.
  const YuvCoefficients coefficients = *shared.c;
  const uint8_t spill[4] = {shared.spill_color[0], shared.spill_color[1], shared.spill_color[2], shared.spill_color[3]};
  const YuvPairSettings settings{&coefficients, spill, shared.apply_spill, shared.at};
  const int pairs = columns / 2;
  for (int pair = 0; pair < pairs; ++pair) {
    const ptrdiff_t at = ptrdiff_t{4} * pair;
    // Every pair but the last has a successor in the middle; for the last one the caller says
    // whether the row continues.
    KeyPlainPair(settings, pair + 1 < pairs || last_averages, a + at, b + at, out + at);
  }
}

}  // namespace

void koJXYUVKeyer::YCC422Key8_CPP(int is709, int alternate) { KeyPairRows(is709, alternate, KeyMiddle); }

// Edge pairs still use the scalar arithmetic, as does the end of the middle, because a block loads
// 16 bytes beyond itself. Of 20 middle columns, 8 run as a block and 12 as pairs.
void koJXYUVKeyer::YCC422Key8_SSE2(int is709, int alternate) {
  KeyPairRows(is709, alternate, KeyMiddleSse2);
  sse2::StreamFence();
}

// Works in 16.16, where full scale 255 is 16711680, and picks the same colour roles as
// ComputeKeyingCoefficients. Nothing is written if a row pointer is null.
void koJXYUVKeyer::RGBKey8() {
  if (!m_pRowA || !m_pRowB || !m_pRowOutput) return;
  uint8_t key[4];
  m_KeyColor.GetColorAs32(key, oxelColorModelRGB);
  // Equal green and blue count as a blue screen.
  const bool green = key[1] > key[2];
  const int screen = green ? 1 : 2, balance = green ? 0 : 1, third = green ? 2 : 0, partner = green ? 2 : 1;
  const int32_t key_screen = key[screen];
  const double k1 = m_Coefficient1, k2 = m_Coefficient2, k3 = m_Coefficient3;
  const int64_t w_screen = RoundSaturate<int32_t>(-65536 * k1);
  const int64_t w_balance = RoundSaturate<int32_t>(65536 * k1 * k2);
  const int64_t w_third = RoundSaturate<int32_t>(65536 * k3);
  const int64_t low16 = RoundSaturate<int32_t>(16711680 * m_ClipLow);
  const int64_t high16 = RoundSaturate<int32_t>(16711680 * m_ClipHigh);
  const int64_t low8 = RoundSaturate<int32_t>(255 * m_ClipLow);
  // With high at or below low, any key above low16 has also reached high16, so the ramp is not
  // entered and the 0 merely avoids the division.
  const int64_t slope16 = m_ClipHigh > m_ClipLow ? RoundSaturate<int32_t>(65536 / (m_ClipHigh - m_ClipLow)) : 0;
  uint8_t spill[4] = {0, 0, 0, 0};
  m_SpillColor.GetColorAs32(spill, m_ColorModel);
  const bool rec709 = m_ColorModel == oxelColorModelYCC709;
  const bool matte = m_OutputMatteFlag != 0;
  const bool apply_spill = m_ApplySpillCorrection != 0;

  // Replaces spilled colour in one pixel of A. f is the share replaced, the reverse of the keep
  // factor used for video pairs, and its ramp ends at the limit instead of starting there.
  const auto corrected = [&](const uint8_t* pixel) -> std::array<int32_t, 3> {
    const auto limit =
        int32_t(std::clamp<int64_t>(std::max<int64_t>(pixel[0], pixel[partner]) - m_SpillThreshold, 1, 255));
    const int32_t c = pixel[screen];
    const int32_t soft = m_SpillSoftness;
    int32_t f = 0;
    // With softness 0 this test and the next cover every value, so the ramp never divides by 0.
    // For pixel (40, 45, 50) on a green screen with threshold 0 and softness 20, the limit is 50
    // and f is (45 - 30) * 255 / 20, rounded to 191.
    if (c <= int64_t{limit} - soft) {
      f = 0;
    } else if (c >= limit) {
      f = 255;
    } else {
      f = RoundSaturate<int32_t>((c - (double(limit) - soft)) * 255 / soft);
    }
    const auto [y, cb, cr] = VideoYccOf(pixel[0], pixel[1], pixel[2], rec709);
    // Clamped because the value indexes the product table. Only the spill colour's Cb and Cr are
    // mixed in; luma stays the pixel's own plus the offset.
    const int32_t y_offset = ClampByte(int64_t{y} + m_SpillLumaOffset);
    return RgbOfVideoYcc(NM(f, y_offset) + NM(255 - f, y), NM(f, spill[1]) + NM(255 - f, cb),
                         NM(f, spill[2]) + NM(255 - f, cr), rec709);
  };

  const uint8_t* a = static_cast<const uint8_t*>(m_pRowA);
  const uint8_t* b = static_cast<const uint8_t*>(m_pRowB);
  uint8_t* out = static_cast<uint8_t*>(m_pRowOutput);
  const int width = m_ProcessedRegion.size.x;
  const ptrdiff_t row_bytes = ptrdiff_t{width} * 4;
  for (int r = 0; r < m_ProcessedRegion.size.y; ++r) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* front = a + 4 * x;
      const uint8_t* back = b + 4 * x;
      uint8_t* o = out + 4 * x;
      // With k1 and k2 at 1, k3 at 0 and a green key of 220, pixel (40, 200, 50) gives 255 - 200 +
      // 40 = 95. Capping at key_screen limits how far a brighter screen can lower the key.
      const int64_t k16 = 16711680 + w_screen * std::min<int32_t>(front[screen], key_screen) +
                          w_balance * front[balance] + w_third * front[third];
      std::array<int32_t, 3> color = {front[0], front[1], front[2]};
      if (k16 <= low16) {
        if (matte) {
          color = {0, 0, 0};
        } else {
          color = {back[0], back[1], back[2]};
        }
      } else if (k16 >= high16) {
        if (matte) {
          color = {255, 255, 255};
        } else if (apply_spill) {
          color = corrected(front);
        }
      } else {
        // low8 is rounded apart from low16, so this can be -1 just above the clip: a low of 0.25
        // gives low8 64, while a key of 63.9 floors to 63. Such pixels get weight 0.
        const int64_t above = (k16 >> 16) - low8;
        const int32_t weight = above < 0 ? 0 : int32_t(std::min<int64_t>((above * slope16) >> 16, 255));
        if (matte) {
          color = {weight, weight, weight};
        } else {
          const std::array<int32_t, 3> fill = apply_spill ? corrected(front) : color;
          // Spill is corrected before the mix, so B's colours are never altered by it.
          for (int i = 0; i < 3; ++i) color[i] = NM(weight, fill[i]) + NM(255 - weight, back[i]);
        }
      }
      o[0] = uint8_t(color[0]);
      o[1] = uint8_t(color[1]);
      o[2] = uint8_t(color[2]);
      // The output is opaque in every branch, matte or composite, whatever A's alpha was.
      o[3] = 255;
    }
    // The jumps are the bytes between the end of one row and the start of the next, so they are
    // added on top of the row's own length.
    a += row_bytes + m_JumpA;
    b += row_bytes + m_JumpB;
    out += row_bytes + m_JumpOutput;
  }
}
