// The kernels of the routes: each hands one row of a run to a row function.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "convert/rgb/linear_row.h"
#include "convert/rgb/routes.h"
#include "convert/rgb/rows/convert_row.h"
#include "convert/rgb/rows/integer_rows.h"
#include "convert/rgb/rows/slot_rows.h"
#include "jx/convert/error_diffusion.h"
#include "jx/format/format_predicates.h"
#include "jx/image/plane_layout.h"
#include "jx/pixel/format_traits.h"
#include "jx/pixel/sample_traits.h"

namespace kojx::convert {

// ---- Planes with three samples to a word. A row's own pointers into them can fall inside a word.

using PlaneAddress = unsigned char* (koJXImageHelper::*)(int x, int y) const;

// Describes a row by the start of its line and an index, not by the row's own pointer. The address
// is taken at x = -m_OffsetX, and the offset is added back to the first sample's index. At three
// samples to a word, a row that begins at column 4 of the line starts one sample into the second
// word.
template <class Byte>
SlotRow<Byte> SlotsOf(const koJXImageHelper& view, PlaneAddress plane, const Row& row) {
  // A line owns its last word, unless the next line starts inside it.
  const bool alpha = plane == &koJXImageHelper::GetAlphaPtr;
  // A jump is negative where lines run upwards in memory, hence the magnitudes. The smaller of the
  // two jumps is a bound that holds after either kind of line. Widening to 64 bits first keeps the
  // magnitude of the lowest int representable.
  const int64_t pitch = alpha ? std::abs(int64_t{view.m_AlphaLineJump})
                              : std::min(std::abs(int64_t{view.m_LineJump}), std::abs(int64_t{view.m_LineJump2}));
  const int64_t line = RoundUpToMultiple(Packing{kPackedWordSize, 3}.LineSize(view.m_Width), kPackedWordSize);
  // The line's size in whole words is cut to the pitch, so that a write to the last word cannot
  // reach into the next line. A pitch of 0 gives no bound and is ignored.
  return {(view.*plane)(-view.m_OffsetX, row.y), row.x + view.m_OffsetX, oxelIsFormat10BE(view.m_Format) != 0,
          pitch > 0 ? std::min(line, pitch) : line};
}

/// Slots beyond the image's right edge are 0. Those beyond a region that ends before it belong to other pixels.
inline void FinishSlots(const RgbJob& job, const Row& row, DestinationSlots slots) {
  if (row.x + row.width == job.out.m_Width) ClearRestOfWord(slots.From(row.width));
}

inline void UnpackMono10(const RgbJob& job, const Row& row) {
  DecodeSlots(SlotsOf<const uint8_t>(job.in, &koJXImageHelper::GetPixelPtr, row), row.Out<float>(), 1, row.width);
}

inline void PackMono10(const RgbJob& job, const Row& row) {
  const auto slots = SlotsOf<uint8_t>(job.out, &koJXImageHelper::GetPixelPtr, row);
  // Encoding comes before FinishSlots, which clears what is left of the last word if the row ends
  // at the image's right edge.
  EncodeSlots(row.In<float>(), 1, slots, row.width, Rounding::kHalfAway);
  FinishSlots(job, row, slots);
}

// ---- RGB

inline RgbRow SourceOf(const RgbJob& job, const Row& row) {
  // The output is left null for the caller to set: ConvertViaFloat points it at the image and
  // DitherViaFloat at scratch memory. The jump is widened before it is multiplied, so the product
  // is not computed in int.
  RgbRow rgb = {.in = row.in, .out = nullptr, .width = row.width, .next_in = ptrdiff_t{job.in.m_LineJump} * row.y_step};
  if (row.in_alpha) rgb.in_alpha = SlotsOf<const uint8_t>(job.in, &koJXImageHelper::GetAlphaPtr, row);
  return rgb;
}

inline void ConvertViaFloat(const RgbJob& job, const Row& row) {
  RgbRow rgb = SourceOf(job, row);
  rgb.out = row.out;
  rgb.stream_out = true;  // The row runner fences.
  if (row.out_alpha) rgb.out_alpha = SlotsOf<uint8_t>(job.out, &koJXImageHelper::GetAlphaPtr, row);
  ConvertRow(job.vectors, *job.from, *job.to, rgb);
  // Only an output with a separate alpha plane has these slots, and that plane's last word needs
  // finishing just as a mono plane's does.
  if (rgb.out_alpha) FinishSlots(job, row, rgb.out_alpha);
}

inline void ShuffleBytes(const RgbJob& job, const Row& row) {
  ShuffleByteRow(job.vectors, *job.from, *job.to, row.in, row.out, row.width);
}

// ---- Samples that all change alike

template <int kChannels>
void Convert8To16(const RgbJob&, const Row& row) {
  WidenRow(row.in, row.out, kChannels * row.width);
}

template <int kChannels>
void Convert16To8(const RgbJob& job, const Row& row) {
  NarrowRow(job.use_sse2, row.in, row.out, kChannels * row.width);
}

template <class From, class To>
void ScaleMono(const RgbJob& job, const Row& row) {
  // The ratio of the two unities maps full scale to full scale. A mono row has one channel, so the
  // four gains fall on four neighbouring pixels and have to be equal.
  constexpr float kGain = static_cast<float>(To::kUnity) / static_cast<float>(From::kUnity);
  constexpr float kGains[] = {kGain, kGain, kGain, kGain};
  LinearTransformRow(job.use_sse2, row.In<SampleOf<From>>(), row.Out<SampleOf<To>>(), row.width, kGains, nullptr);
}

// ---- Dithered to 8 bits

/// The first remainders of a row's channels, in the order in which they are drawn.
inline std::array<double, 4> DitherStarts(const RgbJob& job, const Row& row) {
  // The seed depends on the line alone, so the remainders come out the same whatever the order of
  // the rows or the thread that runs them.
  auto generator = MakeRowGenerator(row.y + job.in.m_OffsetY);
  // A braced list is evaluated from left to right, which fixes the order of the draws. As
  // arguments of a function call they would have no fixed order.
  return {generator.GetNumber(), generator.GetNumber(), generator.GetNumber(), generator.GetNumber()};
}

/// The 16.16 gain that takes S2.14 unity to `span`.
constexpr int GainFromS2_14(int span) { return span * 65536 / S2_14::kUnity; }

inline Levels ByteLevels(const RowCodec& codec) {
  return codec.video_levels ? coding::Video8::kColor : coding::Full8::kColor;
}

/// One chain runs through all the channels.
template <int kChannels>
void Dither16To8(const RgbJob& job, const Row& row) {
  // All channels share one gain and one remainder, so the row is passed as kChannels * width mono
  // samples and only the first of the four starts is used.
  koJXLinearTransformMonoToUbyteWithErrorDiffusionFP16<UShort>(
      job.use_sse2, row.In<uint16_t>(), row.out, kChannels * row.width, UByte::kUnity, 0, DitherStarts(job, row)[0]);
}

inline void DitherMonoS2_14(const RgbJob& job, const Row& row) {
  koJXLinearTransformMonoToUbyteWithErrorDiffusionFP16<S2_14>(
      job.use_sse2, row.In<int16_t>(), row.out, row.width, GainFromS2_14(UByte::kUnity), 0, DitherStarts(job, row)[0]);
}

inline void DitherMonoFloat(const RgbJob& job, const Row& row) {
  constexpr float kGains[] = {UByte::kUnity, UByte::kUnity, UByte::kUnity, UByte::kUnity};
  koJXLinearTransformMonoToUbyteWithErrorDiffusion<Float>(job.use_sse2, row.In<float>(), row.out, row.width, kGains,
                                                          nullptr, DitherStarts(job, row)[0]);
}

inline void DitherS2_14(const RgbJob& job, const Row& row) {
  const Levels levels = ByteLevels(*job.to);
  const int gain = GainFromS2_14(levels.span);
  const int offset = levels.zero << 16;
  // Alpha takes the full byte range and no offset even where the colours use video levels.
  const int gains[] = {gain, gain, gain, GainFromS2_14(UByte::kUnity)};
  const int offsets[] = {offset, offset, offset, 0};
  const auto start = DitherStarts(job, row);
  koJXLinearTransformRGBAToUbyteWithErrorDiffusionFP16<S2_14>(
      job.use_sse2, row.In<int16_t>(), row.out, row.width, gains, offsets, start[0], start[1], start[2], start[3],
      job.from->blue_first != job.to->blue_first, job.to->has_alpha);
}

// The pixels may be the row's own input or a scratch copy, so has_alpha tells about them and not
// about the job's source format.
inline void DitherFloatPixels(const RgbJob& job, const Row& row, const float* pixels, bool has_alpha) {
  const Levels levels = ByteLevels(*job.to);
  const float gains[] = {levels.EncodeScale(), levels.EncodeScale(), levels.EncodeScale(), UByte::kUnity};
  const float offsets[] = {levels.EncodeOffset(), levels.EncodeOffset(), levels.EncodeOffset(), 0};
  const auto start = DitherStarts(job, row);
  // Float pixels arrive here with red first, so the destination alone decides whether red and blue
  // are swapped. DitherS2_14 has to compare both codecs, because its source can be BGRA.
  koJXLinearTransformRGBAToUbyteWithErrorDiffusion<Float>(job.use_sse2, pixels, row.out, row.width, gains, offsets,
                                                          start[0], start[1], start[2], start[3], job.to->blue_first,
                                                          job.to->has_alpha, has_alpha);
}

inline void DitherFloat(const RgbJob& job, const Row& row) {
  DitherFloatPixels(job, row, row.In<float>(), job.from->has_alpha);
}

// Works in two passes: the row is first converted to RGBA floats in scratch memory, then dithered
// from there. A route with this kernel must set dithers_via_scratch, or no scratch bytes are
// requested for it.
inline void DitherViaFloat(const RgbJob& job, const Row& row) {
  RgbRow rgb = SourceOf(job, row);
  rgb.out = row.Scratch<uint8_t>();
  ConvertRow(job.vectors, *job.from, *FindCodec(OXELUID_RGBA_FLOAT), rgb);
  DitherFloatPixels(job, row, row.Scratch<float>(), true);
}

}  // namespace kojx::convert
