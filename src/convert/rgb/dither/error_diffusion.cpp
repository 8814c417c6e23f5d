/*
 * Turns rows of float or integer samples into bytes, carrying the fraction that each rounding
 * drops into the next sample of the same channel. The exported functions build a chain per channel
 * from a gain, an offset and a starting remainder, and pass the chains on by value. Where a vector
 * form applies, it does the front of the row in whole steps and leaves its remainders in the
 * chains; the scalar loop then has to go on with those same chains at the first sample not done.
 * The final remainders are not handed back to the caller.
 */
#include "jx/convert/error_diffusion.h"

#include <array>

#include "convert/rgb/dither/diffusion_chains.h"
#include "convert/rgb/dither/error_diffusion_sse2.h"
#include "jx/base/memory.h"

// The float rows with one channel or with 4:2:2 pairs have no vector form: each sample must wait for the rounded
// remainder of the one before it, so there is nothing for more lanes to do.
namespace kojx::convert {
namespace {

// Samples are read through LoadUnaligned, so a row need not be aligned to its sample type.
template <class Sample>
Sample SampleAt(const Sample* row, int index) {
  return LoadUnaligned<Sample>(row + index);
}

// ---- One channel

template <class Chain, class Sample>
void DiffuseSamples(Chain chain, const Sample* source, uint8_t* destination, int count) {
  // The order matters, since each call adds the remainder that the last one left. With a fixed
  // gain of 32768 (one half), no offset and a start of 0, the samples 3, 3 come to 1.5 each: the
  // first gives 1 and keeps 0.5, the second gives 2 and keeps nothing.
  for (int i = 0; i < count; ++i) destination[i] = chain.Next(SampleAt(source, i));
}

template <class Sample>
void DiffuseMono(bool use_sse2, const FixedChain& chain, const Sample* source, uint8_t* destination, int count) {
  // The vector form wants a gain and an offset for each of four neighbouring samples, and here all
  // four belong to the same chain.
  std::array lanes = {chain, chain, chain, chain};
  const auto in_order = [](__m128i bytes) { return bytes; };
  // Whole steps of sixteen only: a count of 37 gives 32 here and leaves 5 to the scalar loop.
  const int done = use_sse2 ? DiffuseSteps<OneChain>(lanes, source, destination, count, in_order) : 0;
  // OneChain leaves the same remainder in all four lanes, so the first can stand for the row. If
  // no step was done, it is still the chain that came in.
  DiffuseSamples(lanes[0], source + done, destination + done, count - done);
}

// ---- RGB and RGBA

struct RgbaLayout {
  // Moves only the output bytes; gains, offsets and remainders stay in the order of the source.
  bool swap_red_blue;
  // If false, output pixels are three bytes apart and the alpha chain never runs.
  bool destination_has_alpha;
  // If false, source pixels are three samples apart, and an output alpha is filled with 255.
  bool source_has_alpha;
};

template <class Chain, class Number>
std::array<Chain, 4> MakeChains(const Number* gain, const Number* offset, const std::array<double, 4>& start) {
  // A null `offset` stands for zeros. All four gains and starts are read even where the rows have
  // no alpha, so the arrays need four entries in every case.
  const auto chain = [&](int channel) { return Chain(gain[channel], offset ? offset[channel] : 0, start[channel]); };
  return {chain(0), chain(1), chain(2), chain(3)};
}

template <class Chain, class Sample>
void DiffuseRgba(bool use_sse2, std::array<Chain, 4> chains, const Sample* source, uint8_t* destination, int pixels,
                 RgbaLayout layout) {
  // A vector holds one sample of each of the four chains, which fits only if a pixel has four
  // samples on both sides.
  const bool vector = use_sse2 && layout.source_has_alpha && layout.destination_has_alpha;
  // The overload for the chain type is chosen here, float or fixed. Both do four pixels a step and
  // update `chains`, so 10 pixels give 8 and the loop below does the last 2.
  const int done = vector ? DiffuseRgbaSteps(chains, source, destination, pixels, layout.swap_red_blue) : 0;

  // Chain 0 writes byte 0 and chain 2 byte 2, or the other way round when swapping; green stays in
  // the middle.
  const int red = layout.swap_red_blue ? 2 : 0;
  for (int x = done; x < pixels; ++x) {
    const Sample* in = source + x * (layout.source_has_alpha ? 4 : 3);
    uint8_t* out = destination + x * (layout.destination_has_alpha ? 4 : 3);
    out[red] = chains[0].Next(SampleAt(in, 0));
    out[1] = chains[1].Next(SampleAt(in, 1));
    out[2 - red] = chains[2].Next(SampleAt(in, 2));
    if (layout.destination_has_alpha) out[3] = layout.source_has_alpha ? chains[3].Next(SampleAt(in, 3)) : 255;
  }
}

// ---- YCbCr 4:2:2

template <class Chain>
struct YccChains {
  // Runs through every pixel, while cb takes the even pixels of the row and cr the odd ones.
  Chain luma;
  Chain cb;
  Chain cr;
};

/// The place of luma among the two samples of a pixel.
struct LumaPlaces {
  // The bool parameters turn any nonzero flag into 1. The places are then 0 or 1, as they must be
  // for 1 - place to be the place of the chroma sample.
  LumaPlaces(bool source_chroma_first, bool destination_chroma_first)
      : source(source_chroma_first), destination(destination_chroma_first) {}
  int source;
  int destination;
};

// `source` must start at a pixel that carries Cb, so a caller that has already done part of the
// row must have stopped after an even number of pixels.
template <class Chain, class Sample>
void DiffusePairs(YccChains<Chain> chains, const Sample* source, uint8_t* destination, int pixels, LumaPlaces luma) {
  const auto diffuse_pixel = [&](int x, Chain& chroma) {
    // With luma second in the source and first in the destination, pixel 3 takes luma from sample
    // 7 to byte 6, and chroma from sample 6 to byte 7.
    destination[2 * x + luma.destination] = chains.luma.Next(SampleAt(source, 2 * x + luma.source));
    destination[2 * x + 1 - luma.destination] = chroma.Next(SampleAt(source, 2 * x + 1 - luma.source));
  };
  for (int x = 0; x < pixels; x += 2) {
    diffuse_pixel(x, chains.cb);
    // An odd width ends on a pixel with luma and Cb but no Cr.
    if (x + 1 < pixels) diffuse_pixel(x + 1, chains.cr);
  }
}

/// Returns the number of pixels done.
template <int kLuma, class Sample>
int DiffusePairSteps(YccChains<FixedChain>& chains, const Sample* source, uint8_t* destination, int pixels, bool swap) {
  auto& [luma, cb, cr] = chains;
  // Lanes follow the source order, with luma in two of them. PairChains counts on both luma lanes
  // holding the same remainder on entry, and leaves them equal again after each vector.
  std::array lanes = kLuma == 0 ? std::array{luma, cb, luma, cr} : std::array{cb, luma, cr, luma};
  // The step works in source order, so a destination with the other order needs only its packed
  // bytes exchanged.
  const auto reorder = [swap](__m128i bytes) { return swap ? sse2::SwapBytes(bytes) : bytes; };
  // Sixteen samples are eight pixels, so the result is a multiple of 8 and the scalar rest begins
  // at a Cb again: 21 pygixels give 16.
  const int samples = DiffuseSteps<PairChains<kLuma>>(lanes, source, destination, 2 * pixels, reorder);
  // The lanes are copies, so their remainders have to be put back. For kLuma 0 this picks lanes 0,
  // 1 and 3, for kLuma 1 lanes 1, 0 and 2.
  chains = {lanes[kLuma], lanes[1 - kLuma], lanes[3 - kLuma]};
  return samples / 2;
}

}  // namespace
}  // namespace kojx::convert

using namespace kojx::convert;

// Takes three or four samples on either side, but only four on both sides can use the vector form.
// `offset` may be null.
template <class Format>
void koJXLinearTransformRGBAToUbyteWithErrorDiffusion(int use_sse2, const typename Format::Type* source,
                                                      unsigned char* destination, int pixels, const float* gain,
                                                      const float* offset, double red_start, double green_start,
                                                      double blue_start, double alpha_start, int swap_red_blue,
                                                      int destination_has_alpha, int source_has_alpha) {
  const auto chains = MakeChains<FloatChain>(gain, offset, {red_start, green_start, blue_start, alpha_start});
  const RgbaLayout layout = {swap_red_blue != 0, destination_has_alpha != 0, source_has_alpha != 0};
  DiffuseRgba(use_sse2, chains, source, destination, pixels, layout);
}

// Gains and offsets are in 16.16, so a gain of 1020 takes the sample 16384 to 16711680, which is
// 255. The sum wraps at 32 bits before it is limited to a byte: a total of 2^31 turns negative and
// gives 0, so gains must keep totals below that. The source always has four samples per pixel.
template <class Format>
void koJXLinearTransformRGBAToUbyteWithErrorDiffusionFP16(int use_sse2, const typename Format::Type* source,
                                                          unsigned char* destination, int pixels, const int* gain,
                                                          const int* offset, double red_start, double green_start,
                                                          double blue_start, double alpha_start, int swap_red_blue,
                                                          int destination_has_alpha) {
  const auto chains = MakeChains<FixedChain>(gain, offset, {red_start, green_start, blue_start, alpha_start});
  DiffuseRgba(use_sse2, chains, source, destination, pixels, {swap_red_blue != 0, destination_has_alpha != 0, true});
}

// The first argument is ignored, as this row has no vector form. Only the first gain and offset
// are read, and a null `offset` counts as 0.
template <class Format>
void koJXLinearTransformMonoToUbyteWithErrorDiffusion(int, const typename Format::Type* source,
                                                      unsigned char* destination, int count, const float* gain,
                                                      const float* offset, double start) {
  DiffuseSamples(FloatChain(gain[0], offset ? offset[0] : 0, start), source, destination, count);
}

template <class Format>
void koJXLinearTransformMonoToUbyteWithErrorDiffusionFP16(int use_sse2, const typename Format::Type* source,
                                                          unsigned char* destination, int count, int gain, int offset,
                                                          double start) {
  DiffuseMono(use_sse2, FixedChain(gain, offset, start), source, destination, count);
}

// Bytes take the same path as wider samples; the vector form widens them to words before scaling.
// A gain of 65536 with no offset and a start of 0 copies the row.
void koJXLinearTransformUbyteToUbyteWithErrorDiffusionFP16(int use_sse2, const unsigned char* source,
                                                           unsigned char* destination, int count, int gain, int offset,
                                                           double start) {
  DiffuseMono(use_sse2, FixedChain(gain, offset, start), source, destination, count);
}

template <class Format>
void koJXLinearTransformYUVToUbyteWithErrorDiffusion(int, const typename Format::Type* source,
                                                     unsigned char* destination, int pixels, const float* gain,
                                                     const float* offset, double luma_start, double cb_start,
                                                     double cr_start, int source_chroma_first,
                                                     int destination_chroma_first) {
  // Gains and offsets come in the order Cb, luma, Cr, though the starts come with luma first.
  // `offset` must point to three values here, as it is read without a test for null.
  const YccChains<FloatChain> chains = {.luma = {gain[1], offset[1], luma_start},
                                        .cb = {gain[0], offset[0], cb_start},
                                        .cr = {gain[2], offset[2], cr_start}};
  DiffusePairs(chains, source, destination, pixels, LumaPlaces(source_chroma_first, destination_chroma_first));
}

template <class Format>
void koJXLinearTransformYUVToUbyteWithErrorDiffusionFP16(int use_sse2, const typename Format::Type* source,
                                                         unsigned char* destination, int pixels, int luma_gain,
                                                         int luma_offset, int chroma_gain, int chroma_offset,
                                                         double luma_start, double cb_start, double cr_start,
                                                         int source_chroma_first, int destination_chroma_first) {
  // Cb and Cr share a gain and an offset but keep separate remainders, so the error of one never
  // reaches the other.
  YccChains<FixedChain> chains = {.luma = {luma_gain, luma_offset, luma_start},
                                  .cb = {chroma_gain, chroma_offset, cb_start},
                                  .cr = {chroma_gain, chroma_offset, cr_start}};
  const LumaPlaces luma(source_chroma_first, destination_chroma_first);
  int done = 0;
  if (use_sse2) {
    const bool swap = luma.source != luma.destination;
    // The template argument has to match the source order, since it decides which chain scales
    // which lane.
    done = source_chroma_first ? DiffusePairSteps<1>(chains, source, destination, pixels, swap)
                               : DiffusePairSteps<0>(chains, source, destination, pixels, swap);
  }
  // Two samples make a pixel on both sides. Without SSE2 `done` is 0 and this does the whole row.
  DiffusePairs(chains, source + 2 * done, destination + 2 * done, pixels - done, luma);
}

// The templates are defined in this source file, so other sources can link only to the formats
// instantiated here; a new format needs its own line.
template JX_API void koJXLinearTransformRGBAToUbyteWithErrorDiffusion<kojx::Float>(int, const float*, uint8_t*, int,
                                                                                   const float*, const float*, double,
                                                                                   double, double, double, int, int,
                                                                                   int);
// The signed sample type matters in the vector form, which multiplies unsigned words and then
// corrects the high half: sample -1 with gain 2 gives 0x1FFFE, and taking 2 from the high word
// leaves 0xFFFFFFFE, or -2.
template JX_API void koJXLinearTransformRGBAToUbyteWithErrorDiffusionFP16<kojx::S2_14>(int, const int16_t*, uint8_t*,
                                                                                       int, const int*, const int*,
                                                                                       double, double, double, double,
                                                                                       int, int);
template JX_API void koJXLinearTransformMonoToUbyteWithErrorDiffusion<kojx::Float>(int, const float*, uint8_t*, int,
                                                                                   const float*, const float*, double);
template JX_API void koJXLinearTransformMonoToUbyteWithErrorDiffusionFP16<kojx::UShort>(int, const uint16_t*, uint8_t*,
                                                                                        int, int, int, double);
template JX_API void koJXLinearTransformMonoToUbyteWithErrorDiffusionFP16<kojx::Fixed10_6>(int, const uint16_t*,
                                                                                           uint8_t*, int, int, int,
                                                                                           double);
template JX_API void koJXLinearTransformMonoToUbyteWithErrorDiffusionFP16<kojx::S2_14>(int, const int16_t*, uint8_t*,
                                                                                       int, int, int, double);
template JX_API void koJXLinearTransformYUVToUbyteWithErrorDiffusion<kojx::Float>(int, const float*, uint8_t*, int,
                                                                                  const float*, const float*, double,
                                                                                  double, double, int, int);
template JX_API void koJXLinearTransformYUVToUbyteWithErrorDiffusionFP16<kojx::Fixed10_6>(int, const uint16_t*,
                                                                                          uint8_t*, int, int, int, int,
                                                                                          int, double, double, double,
                                                                                          int, int);
template JX_API void koJXLinearTransformYUVToUbyteWithErrorDiffusionFP16<kojx::S2_14>(int, const int16_t*, uint8_t*,
                                                                                      int, int, int, int, int, double,
                                                                                      double, double, int, int);
