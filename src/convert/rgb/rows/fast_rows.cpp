/*
 * Converts single rows of pixels between byte, 16-bit and float layouts, and blends BGRA rows into
 * 4:2:2 video. The entry points mostly just pick template arguments: Shuffle moves and rescales
 * integer samples as a pair of Layouts says, while FloatToWords and WordsToFloat go between floats
 * and words. Merges and splits run Shuffle twice over a row, once for colour and once for alpha,
 * so the order of the passes matters where buffers overlap. Nothing is kept between calls; the
 * rounding remainder inside Component lives for one row.
 */
#include "jx/convert/fast_rows.h"

#include <array>
#include <cstddef>

#include "jx/pixel/pair_layout.h"
#include "jx/pixel/sample_mix.h"

using namespace kojx;

namespace {

// ---- Reordering

constexpr int kAlpha = 3;
constexpr int kNone = -1;

/// Where red, green, blue and alpha lie among the `step` samples of a pixel.
struct Layout {
  // Counted in samples, not bytes, so one layout serves both 8-bit and 16-bit pixels.
  size_t step;
  std::array<int, 4> places;

  // As a target, this writes the colours and leaves the alpha already in memory untouched, because
  // the step still spans the whole pixel.
  constexpr Layout Color() const { return {step, {places[0], places[1], places[2], kNone}}; }
  constexpr Layout Alpha() const { return {step, {kNone, kNone, kNone, places[kAlpha]}}; }
};

constexpr Layout kRgb = {3, {0, 1, 2, kNone}};
constexpr Layout kRgba = {4, {0, 1, 2, 3}};
constexpr Layout kBgr = {3, {2, 1, 0, kNone}};
constexpr Layout kBgra = {4, {2, 1, 0, 3}};
// As a source, this hands the one grey sample to red, green and blue alike.
constexpr Layout kMono = {1, {0, 0, 0, kNone}};
constexpr Layout kAlphaPlane = {1, {kNone, kNone, kNone, 0}};
// Treats the first of every four samples as the alpha. The caller picks the real channel by where
// its pointer starts.
constexpr Layout kFirstOfFour = {4, {kNone, kNone, kNone, 0}};

template <class To, class From>
constexpr To ChangeDepth(From sample) {
  // Narrowing keeps the high byte without rounding, so 0x80FF becomes 0x80. Widening repeats the
  // byte, so 0x80 becomes 0x8080 and 255 becomes 65535; narrowing that again gives back the
  // original.
  if constexpr (sizeof(To) < sizeof(From)) return To(sample >> 8);
  return To(sizeof(To) > sizeof(From) ? sample * 257 : sample);
}

/// Writes the components that the target has. One that the source lacks becomes full scale.
template <Layout kSource, Layout kTarget, class From, class To>
void Shuffle(const From* source, To* target, size_t count) {
  for (size_t x = 0; x < count; ++x, source += kSource.step, target += kTarget.step) {
    // The whole pixel is read before any of it is written, so a row can be reordered in place when
    // source and target pixels have the same size.
    std::array<To, 4> pixel;
    for (int i = 0; i < 4; ++i) {
      const int place = kSource.places[i];
      pixel[i] = place == kNone ? koJXFormat<To>::kUnity : ChangeDepth<To>(source[place]);
    }
    for (int i = 0; i < 4; ++i) {
      if (const int place = kTarget.places[i]; place != kNone) target[place] = pixel[i];
    }
  }
}

template <class Sample>
void SetChannel(Sample value, Sample* channel, size_t count) {
  // `channel` points at the wanted sample of the first pixel, and the other three samples of each
  // pixel are kept.
  for (size_t x = 0; x < count; ++x) channel[4 * x] = value;
}

// ---- Float and 16 bits

enum Levels { kFull, kVideo };
enum ByteOrder { kNative, kSwapped };

// The 8-bit video levels 16 and 235, widened by 257: black is 4112, and white is 4112 + 56283 =
// 60395.
constexpr float kVideoBlack = 16 * 257;
constexpr float kVideoSpan = 219 * 257;

// Exchanging the bytes undoes itself, so the same function serves for reading and for writing.
template <ByteOrder kOrder>
constexpr uint16_t InOrder(uint16_t word) {
  return kOrder == kSwapped ? __builtin_bswap16(word) : word;
}

// The source has four floats per pixel whatever kChannels is; with three channels its alpha is
// skipped.
template <size_t kChannels, Levels kLevels, ByteOrder kOrder>
void FloatToWords(const float* source, uint16_t* target, size_t count) {
  for (size_t x = 0; x < count; ++x, source += 4, target += kChannels) {
    for (size_t i = 0; i < kChannels; ++i) {
      // Video levels apply to colour only, and alpha uses the full range. The bytes are swapped
      // last, because the arithmetic needs native words.
      const uint16_t word = kLevels == kVideo && i != kAlpha
                                ? RoundSaturate<uint16_t>(source[i] * kVideoSpan + kVideoBlack)
                                : FromUnit<uint16_t>(double{source[i]});
      target[i] = InOrder<kOrder>(word);
    }
  }
}

template <size_t kChannels, Levels kLevels, ByteOrder kOrder>
void WordsToFloat(const uint16_t* source, float* target, size_t count) {
  for (size_t x = 0; x < count; ++x, source += kChannels, target += 4) {
    for (size_t i = 0; i < kChannels; ++i) {
      const float code = InOrder<kOrder>(source[i]);
      // Colour is not clamped: at video levels, code 0 gives -4112 / 56283, about -0.073, and
      // codes above 60395 give more than 1.
      target[i] = kLevels == kVideo ? (code - kVideoBlack) / kVideoSpan : code / UShort::kUnity;
    }
    // With three channels the loop above leaves the fourth float unwritten, so it is made opaque
    // here.
    if (kChannels == 3) target[kAlpha] = 1;
  }
}

// ---- BGRA to 4:2:2

/// One of Y, Cb and Cr along a row. The weights have 16 fraction bits.
struct Component {
  int red;
  int green;
  int blue;
  int offset;
  // The fraction that the last output dropped, from 0 to 65535. Adding it to the next sum spreads
  // the rounding error along the row instead of losing it.
  int carry = 0;

  uint8_t Next(const uint8_t* bgra) {
    // Luma of a grey of 1 sums to 56284, which gives code 16 and carries 56284. The next such
    // pixel reaches 112568, which gives 17 and carries 47032.
    const int sum = red * bgra[2] + green * bgra[1] + blue * bgra[0] + carry;
    // The mask and the shift agree for negative sums too: -1 carries 65535 and shifts to -1, and
    // -65536 + 65535 is -1 again.
    carry = sum & 0xFFFF;
    return Wrap<uint8_t>((sum >> 16) + offset);
  }
};

// The rows are Y, Cb and Cr. In both tables the luma weights add up to 56284, so white at 255
// gives 219, plus the offset 16, which is 235.
constexpr std::array<Component, 3> kRec601 = {
    {{16829, 33039, 6416, 16}, {-9714, -19071, 28784, 128}, {28784, -24103, -4681, 128}}};
constexpr std::array<Component, 3> kRec709 = {
    {{11966, 40254, 4064, 16}, {-6596, -22189, 28784, 128}, {28784, -26145, -2639, 128}}};

}  // namespace

int koJXFast() { return 1; }

// Takes five bits each for red, green and blue from the top down, and ignores the highest bit.
// Repeating the upper bits below makes 31 become 255 and 16 become 132.
void koJXRowDib16ToRgba32(const uint16_t* source, uint8_t* target, unsigned count) {
  for (unsigned x = 0; x < count; ++x, target += 4) {
    const unsigned word = source[x];
    for (int i = 0; i < 3; ++i) {
      const unsigned bits = word >> (10 - 5 * i) & 0x1F;
      target[i] = uint8_t(bits << 3 | bits >> 2);
    }
    target[kAlpha] = UByte::kUnity;
  }
}

void koJXRowDib24ToRgba32(const uint8_t* source, uint8_t* target, unsigned count) {
  Shuffle<kBgr, kRgba>(source, target, count);
}

void koJXRowDib32ToRgba32(const uint8_t* source, uint8_t* target, unsigned count) {
  Shuffle<kBgra, kRgba>(source, target, count);
}

void koJXRowMono8ToDib24(const uint8_t* source, uint8_t* target, unsigned count) {
  Shuffle<kMono, kBgr>(source, target, count);
}

void koJXRowMono16ToDib24(const uint16_t* source, uint8_t* target, unsigned count) {
  Shuffle<kMono, kBgr>(source, target, count);
}

void koJXRowRgba32ToDib24(const uint8_t* source, uint8_t* target, unsigned count) {
  Shuffle<kRgba, kBgr>(source, target, count);
}

void koJXRowRgba64ToDib24(const uint16_t* source, uint8_t* target, unsigned count) {
  Shuffle<kRgba, kBgr>(source, target, count);
}

void koJXRowRgba32ToDib32(const uint8_t* source, uint8_t* target, unsigned count) {
  Shuffle<kRgba, kBgra>(source, target, count);
}

void koJXRowRgba32ToRgba64(const uint8_t* source, uint16_t* target, unsigned count) {
  Shuffle<kRgba, kRgba>(source, target, count);
}

void koJXRowRgba64ToRgba32(const uint16_t* source, uint8_t* target, unsigned count) {
  Shuffle<kRgba, kRgba>(source, target, count);
}

void koJXRowRgba32ToDib16(const uint8_t*, uint8_t*, unsigned) {}

void koJXRowSetChannelRgba32(uint8_t value, uint8_t* channel, unsigned count) { SetChannel(value, channel, count); }

void koJXRowSetChannelRgba64(uint16_t value, uint16_t* channel, unsigned count) { SetChannel(value, channel, count); }

void koJXRowCopyChannel32ToChannel32(const uint8_t* source, uint8_t* target, unsigned count) {
  Shuffle<kFirstOfFour, kFirstOfFour>(source, target, count);
}

// The colour pass writes the target before `alpha32` is read, so the alpha samples must not lie
// where red, green or blue are written.
void koJXRowMergeDib32AndAlpha32ToRgba32(const uint8_t* dib32, const uint8_t* alpha32, uint8_t* target,
                                         unsigned count) {
  Shuffle<kBgra, kRgba.Color()>(dib32, target, count);
  Shuffle<kFirstOfFour, kRgba.Alpha()>(alpha32, target, count);
}

void koJXRowMergeDib24AndAlpha8ToRgba32(const uint8_t* dib24, const uint8_t* alpha8, uint8_t* target, unsigned count) {
  Shuffle<kBgr, kRgba.Color()>(dib24, target, count);
  Shuffle<kAlphaPlane, kRgba.Alpha()>(alpha8, target, count);
}

void koJXRowMergeRgb24AndAlpha8ToRgba32(const uint8_t* rgb24, const uint8_t* alpha8, uint8_t* target, unsigned count) {
  Shuffle<kRgb, kRgba.Color()>(rgb24, target, count);
  // Without an alpha plane the target keeps the alpha it had; it is not made opaque.
  if (alpha8) Shuffle<kAlphaPlane, kRgba.Alpha()>(alpha8, target, count);
}

// The alpha goes first, so that the colour may overwrite the source.
void koJXRowSplitRgba32ToDib32AndAlpha32(const uint8_t* source, uint8_t* dib32, uint8_t* alpha32, unsigned count) {
  Shuffle<kRgba, kFirstOfFour>(source, alpha32, count);
  // The fourth byte of each target pixel is left as it was.
  Shuffle<kRgba, kBgra.Color()>(source, dib32, count);
}

void koJXRowSplitRgba32ToRgb24AndAlpha8(const uint8_t* source, uint8_t* rgb24, uint8_t* alpha8, unsigned count) {
  // Alpha must be taken first when `rgb24` is the source buffer: the red of the second pixel lands
  // on the alpha of the first.
  if (alpha8) Shuffle<kRgba, kAlphaPlane>(source, alpha8, count);
  Shuffle<kRgba, kRgb>(source, rgb24, count);
}

void koJxRowRgbaFloatToRgba64(const float* source, uint16_t* target, unsigned count) {
  FloatToWords<4, kFull, kNative>(source, target, count);
}

void koJxRowRgbaFloatToRgba64SwapEndian(const float* source, uint16_t* target, unsigned count) {
  FloatToWords<4, kFull, kSwapped>(source, target, count);
}

void koJxRowRgbaFloatToRgba48(const float* source, uint16_t* target, unsigned count) {
  FloatToWords<3, kFull, kNative>(source, target, count);
}

void koJxRowRgbaFloatToRgb48SwapEndian(const float* source, uint16_t* target, unsigned count) {
  FloatToWords<3, kFull, kSwapped>(source, target, count);
}

void koJxRowRgbaFloatToRgba64Video(const float* source, uint16_t* target, unsigned count) {
  FloatToWords<4, kVideo, kNative>(source, target, count);
}

void koJxRowRgbaFloatToRgba64VideoSwapEndian(const float* source, uint16_t* target, unsigned count) {
  FloatToWords<4, kVideo, kSwapped>(source, target, count);
}

void koJxRowRgbaFloatToRgba48Video(const float* source, uint16_t* target, unsigned count) {
  FloatToWords<3, kVideo, kNative>(source, target, count);
}

void koJxRowRgbaFloatToRgb48VideoSwapEndian(const float* source, uint16_t* target, unsigned count) {
  FloatToWords<3, kVideo, kSwapped>(source, target, count);
}

void koJxRowRgba64ToRgbaFloat(const uint16_t* source, float* target, unsigned count) {
  WordsToFloat<4, kFull, kNative>(source, target, count);
}

void koJxRowRgba64ToRgbaFloatSwapEndian(const uint16_t* source, float* target, unsigned count) {
  WordsToFloat<4, kFull, kSwapped>(source, target, count);
}

void koJxRowRgb48ToRgbaFloat(const uint16_t* source, float* target, unsigned count) {
  WordsToFloat<3, kFull, kNative>(source, target, count);
}

void koJxRowRgba64VideoToRgbaFloat(const uint16_t* source, float* target, unsigned count) {
  WordsToFloat<4, kVideo, kNative>(source, target, count);
}

void koJxRowRgba64VideoToRgbaFloatSwapEndian(const uint16_t* source, float* target, unsigned count) {
  WordsToFloat<4, kVideo, kSwapped>(source, target, count);
}

void koJxRowRgb48VideoToRgbaFloat(const uint16_t* source, float* target, unsigned count) {
  WordsToFloat<3, kVideo, kNative>(source, target, count);
}

// Does nothing at opacity 0 or for a model other than the two handled. The alpha of the source is
// not read.
void koJXConvert8_BGRA2YCC422AndBlend_Line_Dropping(const uint8_t* source, uint8_t* target, int count, uint8_t opacity,
                                                    oxelColorModel model, int chroma_first) {
  if (opacity == 0 || (model != oxelColorModelYCC && model != oxelColorModelYCC709)) return;
  // A copy, so that the carries start at zero for each row and the constant tables stay unchanged.
  auto [luma, cb, cr] = model == oxelColorModelYCC ? kRec601 : kRec709;
  const PairLayout layout = chroma_first ? kChromaFirst : kLumaFirst;
  // An odd last pixel is left out: a count of 5 converts two pairs and writes eight bytes.
  for (int pairs = count / 2; pairs > 0; --pairs, source += 8, target += 4) {
    uint8_t pair[4];
    pair[layout.y0] = luma.Next(source);
    pair[layout.y1] = luma.Next(source + 4);
    // Chroma comes from the first pixel of the pair alone, so its carry passes from pair to pair,
    // while that of luma passes from pixel to pixel.
    pair[layout.cb] = cb.Next(source);
    pair[layout.cr] = cr.Next(source);
    for (int i = 0; i < 4; ++i) target[i] = ApplyMask(target[i], pair[i], opacity, LerpTable);
  }
}
