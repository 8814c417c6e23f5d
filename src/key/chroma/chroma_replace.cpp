/*
 * Recolours RGBA pixels in YCbCr: where the first input's alpha is low, chroma moves to the key
 * colour's and luma to gain * Y + offset, and where it is full the source colour stays. The
 * output's alpha comes from the second input. Verify() bounds the parameters, then DoEffect()
 * picks a kernel by pixel format, derives its constants once and runs it over the rows, which
 * share them read-only. The 8 and 16 bit paths work on video-range luma, S2.14 and float on
 * full-range luma, so constants prepared for one sample type do not suit another.
 */
#include "jx/key/chroma_replace.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/format/format_uids.h"
#include "jx/pixel/sample_math.h"
#include "jx/processor/kernel_table.h"
#include "key/rgba_kernels.h"
#include "key/video_codes.h"

using namespace kojx;
using namespace kojx::key;

namespace {

/// What a run derives from the parameters, in the terms of its sample type.
struct ReplaceConstants {
  bool rec709;
  int32_t key_cb, key_cr;  ///< The key colour's chroma codes; unused by float.
  int64_t luma_offset;     ///< 8 and 16 bits: at scale 65536 in the codes' units. S2.14: at 2^45.
  int64_t luma_gain;       ///< 8 and 16 bits: at 65536. S2.14: at 2^31.
  // Set for float samples only, where 1.0 is full scale; the integer fields then stay zero.
  float f_key_cb, f_key_cr, f_gain, f_offset;
};

// The full-range offset that gives the studio-level luma Y' = gain * Y + offset.
double FullRangeOffset(double offset, double gain) {
  // The factors are 255/219 and 16/219. With gain 0.5 and offset 0 this gives -0.0365, so
  // full-range white becomes 0.4635; the same step in video codes halves 235 to 117.5, and (117.5
  // - 16) / 219 is 0.4635 too.
  return 1.1643835616438356 * offset - 0.0730593607305936 * (1 - gain);
}

// The key colour's YCbCr samples in the run's sample type.
void KeySamples(const koJXColor& color, oxelColorModel model, uint8_t* samples) { color.GetColorAs32(samples, model); }
void KeySamples(const koJXColor& color, oxelColorModel model, uint16_t* samples) { color.GetColorAs64(samples, model); }
void KeySamples(const koJXColor& color, oxelColorModel model, int16_t* samples) {
  color.GetColorAsS2_14(samples, model);
}
void KeySamples(const koJXColor& color, oxelColorModel model, float* samples) { color.GetColorAsFloat(samples, model); }

// T selects the KeySamples overload and the scale of the constants, so it must be the sample type
// of the row function that will use them.
template <class T>
ReplaceConstants Prepare(const koJXChromaReplace& r) {
  const bool rec709 = r.ColorSpace == oxelColorModelYCC709;
  T key[4];
  KeySamples(r.m_KeyColor, rec709 ? oxelColorModelYCC709 : oxelColorModelYCC, key);
  ReplaceConstants c{.rec709 = rec709};
  if constexpr (std::is_floating_point_v<T>) {
    c.f_key_cb = key[1];
    c.f_key_cr = key[2];
    c.f_gain = float(r.LumaGain);
    // FullRangeOffset() multiplied out; float luma is full range, as in S2.14.
    c.f_offset = float(1.1643835616438356 * r.LumaOffset - 0.0730593607305936 + 0.0730593607305936 * r.LumaGain);
    return c;
  } else {
    c.key_cb = key[1];
    c.key_cr = key[2];
  }
  if constexpr (std::is_same_v<T, int16_t>) {
    // The scale 2^45 is the gain's 2^31 times the 2^14 that stands for 1.0 in S2.14, so the offset
    // adds directly to gain * y. A gain of 2 becomes 2^32, which needs the 64-bit field.
    c.luma_offset = RoundSaturate<int64_t>(35184372088832.0 * FullRangeOffset(r.LumaOffset, r.LumaGain));
    c.luma_gain = RoundSaturate<int64_t>(2147483648.0 * r.LumaGain);
  } else if constexpr (std::is_integral_v<T>) {
    // The offset in the sample's own full scale, at 65536: beyond 32 bits in 16 bits from an offset of a half. Beyond
    // 2^50 it lifts every luma past either end, whatever the gain, so that bound keeps the sums in 64 bits.
    constexpr double kFullScale = std::numeric_limits<T>::max();
    constexpr int64_t kOffsetLimit = int64_t{1} << 50;
    c.luma_offset =
        std::clamp(TruncSaturate<int64_t>(kFullScale * 65536 * r.LumaOffset + 0.5), -kOffsetLimit, kOffsetLimit);
    // No full-range correction here: the 8 and 16 bit luma is already in video codes, so gain and
    // offset apply to it directly.
    c.luma_gain = TruncSaturate<int32_t>(65536 * r.LumaGain + 0.5);
  }
  return c;
}

// An alpha of 0 gives the lifted luma with the key's chroma, and 255 the source's own YCbCr. For
// example, gain 1.5 is held as 98304, so with offset 0 a luma of 100 lifts to 9830400 >> 16 = 150.
void ReplacePixel(const uint8_t* in, uint8_t alpha, uint8_t* out, const ReplaceConstants& c) {
  const auto [y, cb, cr] = VideoYccOf(in[0], in[1], in[2], c.rec709);
  const int32_t lifted = Saturate<uint8_t>(ShiftSignedBias(c.luma_offset + c.luma_gain * y, 16));
  const auto blend = [&](int32_t to, int32_t from) { return Wrap<uint8_t>(to + Mul8(alpha, from - to)); };
  const auto rgb = RgbOfVideoYcc(blend(lifted, y), blend(c.key_cb, cb), blend(c.key_cr, cr), c.rec709);
  std::copy(rgb.begin(), rgb.end(), out);
}

void ReplacePixel(const uint16_t* in, uint16_t alpha, uint16_t* out, const ReplaceConstants& c) {
  const int64_t red = in[0], green = in[1], blue = in[2];
  // Either set of weights sums to 56284, so white gives 56283 + 4112 = 60395, which is 235 * 257,
  // and black gives 4112, which is 16 * 257.
  const int64_t luma = c.rec709 ? 11966 * red + 40254 * green + 4064 * blue : 16829 * red + 33039 * green + 6416 * blue;
  const int64_t y = 4112 + ShiftHalfUp(luma, 16);
  const auto [cb, cr] = VideoChroma16Of(red, green, blue, c.rec709);
  const int64_t lifted = Saturate<uint16_t>(ShiftSignedBias(c.luma_offset + c.luma_gain * y, 16));
  // Dividing by 65535 rather than shifting makes an alpha of 65535 return `from` exactly.
  const auto blend = [&](int64_t to, int64_t from) { return to + DivRound<int64_t>(alpha * (from - to), 65535); };
  // Undoes the video range at scale 65536: 76309 is about 255/219 of it. White, 60395 - 4112 =
  // 56283, comes back as 65535 after rounding when the chroma is neutral. Such products exceed 32
  // bits, hence the 64-bit arithmetic.
  const int64_t luma_out = int64_t{76309} * (blend(lifted, y) - 4112);
  const int64_t cb_out = blend(c.key_cb, cb) - 32896, cr_out = blend(c.key_cr, cr) - 32896;
  const auto sample = [](int64_t sum) { return Saturate<uint16_t>(ShiftHalfAway(sum, 16)); };
  if (c.rec709) {
    out[0] = sample(luma_out + 117489 * cr_out);
    out[1] = sample(luma_out - 13975 * cb_out - 34925 * cr_out);
    out[2] = sample(luma_out + 138438 * cb_out);
  } else {
    out[0] = sample(luma_out + 104597 * cr_out);
    out[1] = sample(luma_out - 25675 * cb_out - 53279 * cr_out);
    out[2] = sample(luma_out + 132201 * cb_out);
  }
}

// gain * y + offset at scale 2^31, formed exactly and limited to +-2^50: whatever lies beyond is far outside
// [0, 16384] after the shift, and an unchecked gain or offset saturated to 64 bits cannot wrap the sum.
int64_t LiftedSum(const ReplaceConstants& c, int64_t y) {
  // The limit is still 2^19 = 524288 after the shift by 31, so clamping here cannot change the
  // lifted luma.
  constexpr __int128 kLimit = __int128{1} << 50;
  const __int128 sum = __int128{c.luma_gain} * y + c.luma_offset;
  return int64_t(sum < -kLimit ? -kLimit : sum > kLimit ? kLimit : sum);
}

// 16384 stands for 1.0, and the luma weights sum to 65536, so y keeps the samples' scale. Samples
// below 0 or above 1.0 are not clamped on the way in.
void ReplacePixel(const int16_t* in, int16_t alpha_in, int16_t* out, const ReplaceConstants& c) {
  const int64_t red = in[0], green = in[1], blue = in[2];
  const int64_t y = ShiftHalfAway(
      c.rec709 ? 13933 * red + 46871 * green + 4732 * blue : 19595 * red + 38470 * green + 7471 * blue, 16);
  const int64_t cb = ShiftHalfAway(
      c.rec709 ? 32768 * blue - 25258 * green - 7508 * red : 32768 * blue - 21708 * green - 11058 * red, 16);
  const int64_t cr = ShiftHalfAway(
      c.rec709 ? 32768 * red - 29762 * green - 3004 * blue : 32768 * red - 27438 * green - 5328 * blue, 16);
  // Only the replacement luma is held to 0 to 1.0; the source's y keeps its excess, so opaque
  // pixels retain highlights above 1.0.
  const int64_t lifted = std::clamp<int64_t>(ShiftHalfAway(LiftedSum(c, y), 31), 0, 16384);
  // A signed alpha can be negative or exceed 16384, and would otherwise push the blend past its
  // two ends.
  const int64_t alpha = std::clamp<int64_t>(alpha_in, 0, 16384);
  const auto blend = [&](int64_t to, int64_t from) { return int64_t{Saturate<int16_t>(to + Mul14(alpha, from - to))}; };
  const int64_t luma_out = 8192 * blend(lifted, y);
  const int64_t cb_out = blend(c.key_cb, cb), cr_out = blend(c.key_cr, cr);
  // The matrix is at scale 2^13, for example 11485 / 8192 = 1.402. Results are limited to the
  // int16_t range, not to 0 to 1.0.
  const auto sample = [](int64_t sum) { return Saturate<int16_t>(ShiftHalfAway(sum, 13)); };
  if (c.rec709) {
    out[0] = sample(luma_out + 12901 * cr_out);
    out[1] = sample(luma_out - 1534 * cb_out - 3834 * cr_out);
    out[2] = sample(luma_out + 15201 * cb_out);
  } else {
    out[0] = sample(luma_out + 11485 * cr_out);
    out[1] = sample(luma_out - 2818 * cb_out - 5849 * cr_out);
    out[2] = sample(luma_out + 14516 * cb_out);
  }
}

// The S2.14 steps in float: the lifted luma and the alpha are clamped, while source luma, chroma
// and output are not.
void ReplacePixel(const float* in, float alpha_in, float* out, const ReplaceConstants& c) {
  const float red = in[0], green = in[1], blue = in[2];
  float y, cb, cr;
  if (c.rec709) {
    y = 0.2126f * red + 0.7152f * green + 0.0722f * blue;
    cb = -0.11457211f * red - 0.3854279f * green + 0.5f * blue;
    cr = 0.5f * red - 0.4541529f * green - 0.04584709f * blue;
  } else {
    y = 0.299f * red + 0.587f * green + 0.114f * blue;
    cb = -0.16874f * red - 0.33126f * green + 0.5f * blue;
    cr = 0.5f * red - 0.41869f * green - 0.08131f * blue;
  }
  const float lifted = Clamp(c.f_gain * y + c.f_offset, 0.0f, 1.0f);
  const float alpha = Clamp(alpha_in, 0.0f, 1.0f);
  const float luma = lifted + alpha * (y - lifted);
  const float cb_out = c.f_key_cb + alpha * (cb - c.f_key_cb);
  const float cr_out = c.f_key_cr + alpha * (cr - c.f_key_cr);
  if (c.rec709) {
    out[0] = luma + 1.5748f * cr_out;
    out[1] = luma - 0.18732427f * cb_out - 0.46812427f * cr_out;
    out[2] = luma + 1.8556f * cb_out;
  } else {
    out[0] = luma + 1.402f * cr_out;
    out[1] = luma - 0.34414f * cb_out - 0.71414f * cr_out;
    out[2] = luma + 1.772f * cb_out;
  }
}

// The first input's alpha only steers the blend and is not passed on. Each ReplacePixel overload
// reads its three colour samples before it writes any, so a row can be written over its own input.
template <class T>
void ReplaceRow(const Row& row, const ReplaceConstants& c) {
  const T* in = row.In<T>();
  const T* fill = row.InB<T>();
  T* out = row.Out<T>();
  for (int x = 0; x < row.width; ++x) {
    const ptrdiff_t at = ptrdiff_t{4} * x;
    const T fill_alpha = fill[at + 3];
    ReplacePixel(in + at, in[at + 3], out + at, c);
    out[at + 3] = fill_alpha;
  }
}

// `run` and `prepare` must be instances of the same sample type, since the constants carry that
// type's scales.
struct ReplaceKernel {
  const _hmwUID* format;
  void (*run)(const Row&, const ReplaceConstants&);
  ReplaceConstants (*prepare)(const koJXChromaReplace&);
};

constexpr auto kKernels = kojx::key::RgbaKernels<ReplaceKernel>([](const _hmwUID* format, auto sample) {
  using T = typename decltype(sample)::type;
  return ReplaceKernel{format, ReplaceRow<T>, Prepare<T>};
});

}  // namespace

int koJXChromaReplace::Verify() {
  const int verified = koJXKeyerBase::Verify();
  if (verified != oxelSuccess) return verified;
  if (!FindKernel(kKernels, OutputFormat())) return Fail(oxelErrFormatNotSupported);
  // Stated as a negated range test so that NaN, which fails every comparison, is rejected as well.
  if (!(LumaOffset >= -1 && LumaOffset <= 1 && LumaGain >= 0 && LumaGain <= 2)) {
    return Fail(oxelErrLumaParameterOutOfRange);
  }
  // Prepare() treats whatever is not YCC709 as YCC, so another model has to be refused here.
  const bool known = ColorSpace == oxelColorModelYCC || ColorSpace == oxelColorModelYCC709;
  return known ? oxelSuccess : Fail(oxelErrColorModelMismatch);
}

// Verify() looks up the output format; this looks up that of the first input image, by which
// DoEffect() chooses the kernel.
int koJXChromaReplace::CheckImages() {
  if (koJXKeyerBase::CheckImages() != oxelSuccess) return oxelFailure;
  return FindKernel(kKernels, FormatOf(m_pInputImgA)) ? oxelSuccess : Fail(oxelErrFormatNotSupported);
}

int koJXChromaReplace::DoEffect() {
  const auto* kernel = FindKernel(kKernels, FormatOf(m_pInputImgA));
  if (!kernel) return Fail(oxelErrFormatNotSupported);
  // Computed once before the rows, which may run in parallel and only read it.
  const ReplaceConstants constants = kernel->prepare(*this);
  return ForEachRow({.poll = Poll::kNever, .parallel_unless_observed = true},
                    [&](const Row& row) { kernel->run(row, constants); });
}
