// The numbers with which RGB becomes YCbCr. The integer sets are stored, not derived: each entry is rounded on its own,
// and results depend on the last digit.
#pragma once

#include <cstdint>

#include "convert/ycc/rgb_row.h"
#include "jx/color/color_coefficients.h"
#include "jx/format/format_info.h"

namespace kojx::convert {

/// For 8-bit scalar code, in 16.16. Hosts see it as an array of 15 integers.
struct IntegerYccWeights {
  Rgb<int32_t> luma;
  int32_t luma_offset;
  int32_t luma_offset_and_half;
  Rgb<int32_t> cb;
  Rgb<int32_t> cr;
  int32_t chroma_offset = 0x800000;
  int32_t double_chroma_offset = 0x1000000;
  int32_t chroma_offset_and_half = 0x808000;
  int32_t double_chroma_offset_and_half = 0x1010000;
};
static_assert(sizeof(IntegerYccWeights) == 15 * sizeof(int));

/// For 8-bit vector code. Hosts see it as three 64-bit words.
struct PackedYccWeights {
  static constexpr int kFractionBits = 15;
  static constexpr int kOffsetFactor = 1024;

  struct Word {
    Rgb<int16_t> weights;
    int16_t offset;  ///< With the rounding half, divided by kOffsetFactor.
  };
  Word luma;
  Word cb;
  Word cr;
};
static_assert(sizeof(PackedYccWeights) == 3 * sizeof(long long));

struct ByteYccWeights {
  IntegerYccWeights integer;
  PackedYccWeights packed;
};

/// The output chooses the matrix and the input the levels.
inline const ByteYccWeights& ByteYccWeightsFor(const FormatInfo& from, const FormatInfo& to) {
  static constexpr ByteYccWeights k601Full = {
      {{16829, 33039, 6416}, 1048576, 1081344, {-9714, -19071, 28784}, {28784, -24103, -4681}},
      {{{8414, 16519, 3208}, 528}, {{-4857, -9535, 14392}, 4112}, {{14392, -12052, -2341}, 4112}}};
  static constexpr ByteYccWeights k601Video = {
      {{19595, 38470, 7471}, 0, 32768, {-11311, -22205, 33516}, {33516, -28066, -5451}},
      {{{9798, 19235, 3736}, 16}, {{-5655, -11103, 16758}, 4112}, {{16758, -14033, -2725}, 4112}}};
  static constexpr ByteYccWeights k709Full = {
      {{11966, 40254, 4064}, 1048576, 1081344, {-6596, -22189, 28784}, {28784, -26145, -2639}},
      {{{5983, 20127, 2032}, 528}, {{-3298, -11094, 14392}, 4112}, {{14392, -13073, -1320}, 4112}}};
  static constexpr ByteYccWeights k709Video = {
      {{13933, 46871, 4732}, 0, 32768, {-7680, -25836, 33516}, {33516, -30443, -3073}},
      {{{6966, 23436, 2366}, 16}, {{-3840, -12918, 16758}, 4112}, {{16758, -15221, -1537}, 4112}}};

  const bool video = from.levels == LevelRange::kVideo;
  if (to.Is601()) return video ? k601Video : k601Full;
  return video ? k709Video : k709Full;
}

/// From the codes of one format to those of another, for float code.
struct FloatYccWeights {
  struct Channel {
    /// `error` is what a dither carries into the sum.
    float Apply(const Rgb<float>& color, float error = 0) const {
      return weights.red * color.red + error + weights.green * color.green + weights.blue * color.blue + offset;
    }

    Rgb<float> weights;
    float offset;
  };

  FloatYccWeights(const FormatInfo& from, const FormatInfo& to) {
    float entries[16] = {};
    ConversionCoefficients::GetCoefficients(*from.uid, *to.uid, entries);
    luma = {{entries[0], entries[1], entries[2]}, entries[3]};
    cb = {{entries[5], entries[6], entries[7]}, entries[11]};
    cr = {{entries[8], entries[9], entries[10]}, entries[11]};
    alpha = entries[15];
  }

  Channel luma;
  Channel cb;
  Channel cr;
  float alpha;
};

}  // namespace kojx::convert
