/*
 * Row conversion calls that turn flags or format ids into a pair of codecs and pass the row to
 * ConvertRow. Most go through Convert, with the ids picked by ByteFormat, FloatFormat and
 * S2_14Format. ConvertPackedRow builds its own row, because it can also carry alpha in a separate
 * plane of 10-bit slots. The mono conversion uses no codec and writes its samples straight into
 * slots. Only the two functions that take format ids from their caller check that the pair is
 * supported.
 */
#include "jx/convert/rgb_rows.h"

#include "convert/rgb/routes.h"
#include "convert/rgb/rows/convert_row.h"
#include "jx/base/error_codes.h"

using namespace kojx::convert;

namespace {

// Both formats must have an entry in the codec table, since the results of FindCodec are
// dereferenced at once.
void Convert(int use_sse2, const _hmwUID& from, const _hmwUID& to, const void* source, void* destination, int width) {
  const RgbRow row = {static_cast<const uint8_t*>(source), static_cast<uint8_t*>(destination), width};
  ConvertRow(ChooseVectors(use_sse2 != 0), *FindCodec(from), *FindCodec(to), row);
}

// The int flags of the callers turn into bool on the way in, so that a flag of 2 or -1 still
// indexes entry 1. Video levels, red first and alpha, for example, give kFormats[1][0][1], which
// is OXELUID_RGBA_RAW_32_VIDEO.
const _hmwUID& ByteFormat(bool video_levels, bool blue_first, bool has_alpha) {
  static constexpr const _hmwUID* kFormats[2][2][2] = {
      {{&OXELUID_RGB_RAW_24, &OXELUID_RGBA_RAW_32}, {&OXELUID_BGR_RAW_24, &OXELUID_BGRA_RAW_32}},
      {{&OXELUID_RGB_RAW_24_VIDEO, &OXELUID_RGBA_RAW_32_VIDEO},
       {&OXELUID_BGR_RAW_24_VIDEO, &OXELUID_BGRA_RAW_32_VIDEO}},
  };
  return *kFormats[video_levels][blue_first][has_alpha];
}

const _hmwUID& FloatFormat(bool has_alpha) { return has_alpha ? OXELUID_RGBA_FLOAT : OXELUID_RGB_FLOAT; }
const _hmwUID& S2_14Format(bool blue_first) { return blue_first ? OXELUID_BGRA_S2_14 : OXELUID_RGBA_S2_14; }

}  // namespace

int koJXConvertRowAnyRGBAToAnyRGBA(int use_sse2, const _hmwUID& source_format, const _hmwUID& destination_format,
                                   const void* source, void* destination, int width) {
  // Tested before anything is written, so an unsupported pair leaves the destination as it was.
  if (!koJXIsRGBA2RGBAConversionSupported(source_format, destination_format)) return oxelErrConversionNotSupported;
  Convert(use_sse2, source_format, destination_format, source, destination, width);
  return 0;
}

// There is no return value: an unsupported pair, an empty width or two alpha planes at once leave
// the destination untouched, and the caller is not told.
void kojx::ConvertPackedRow(int use_sse2, const _hmwUID& source_format, const _hmwUID& destination_format,
                            const void* source, const void* source_alpha, void* destination, void* destination_alpha,
                            int width) {
  if (!koJXIsRGBA2RGB10ConversionSupported(source_format, destination_format)) return;
  if (width <= 0 || (source_alpha && destination_alpha)) return;

  const RowCodec& from = *FindCodec(source_format);
  const RowCodec& to = *FindCodec(destination_format);
  // Each alpha plane starts at slot 0 and takes the byte order of the colour format on its own
  // side, so the two sides may differ.
  const RgbRow row = {.in = static_cast<const uint8_t*>(source),
                      .out = static_cast<uint8_t*>(destination),
                      .width = width,
                      .in_alpha = {static_cast<const uint8_t*>(source_alpha), 0, from.big_endian},
                      .out_alpha = {static_cast<uint8_t*>(destination_alpha), 0, to.big_endian}};
  ConvertRow(ChooseVectors(use_sse2 != 0), from, to, row);
  // Slots are written by loading a word, changing some of its codes and storing it, so the slots
  // after the last sample would keep old memory contents. With three slots to a word, a width of 4
  // uses one slot of the second word, and the other two are cleared here.
  if (to.packed && row.out_alpha) ClearRestOfWord(row.out_alpha.From(width));
}

// Takes the scalar slot encoder whatever the first argument says, and rounds halves away from
// zero. EncodeSlots reads floats, so no other sample type would compile without a conversion
// first.
template <class Sample>
void koJXConvertMonoToMono10(int, const Sample* source, unsigned* destination, int width, int big_endian) {
  if (width <= 0) return;
  const DestinationSlots slots = {reinterpret_cast<uint8_t*>(destination), 0, big_endian != 0};
  EncodeSlots(source, 1, slots, width, kojx::Rounding::kHalfAway);
  ClearRestOfWord(slots.From(width));
}

// The body is visible only in this source, so the float version has to be instantiated here for
// other sources to link to it.
template JX_API void koJXConvertMonoToMono10(int, const float*, unsigned*, int, int);

// The alpha flags set the pixel size on their own side: without alpha the floats advance by three
// for each pixel, and the bytes likewise.
void koJXConvertRGBAFloatToRGBA8(int use_sse2, const float* source, unsigned char* destination, int width,
                                 int video_levels, int swap_red_blue, int destination_has_alpha, int source_has_alpha) {
  const _hmwUID& bytes = ByteFormat(video_levels, swap_red_blue, destination_has_alpha);
  Convert(use_sse2, FloatFormat(source_has_alpha), bytes, source, destination, width);
}

void koJXConvertRGBA8ToRGBAFloat(int use_sse2, const unsigned char* source, float* destination, int width,
                                 int video_levels, int swap_red_blue, int source_has_alpha, int destination_has_alpha) {
  const _hmwUID& bytes = ByteFormat(video_levels, swap_red_blue, source_has_alpha);
  Convert(use_sse2, bytes, FloatFormat(destination_has_alpha), source, destination, width);
}

// The S2_14 side has four channels whatever the flags say; only the order of red and blue can be
// chosen.
void koJXConvertRGBAFloatToRGBAS2_14(int use_sse2, const float* source, short* destination, int width,
                                     int swap_red_blue, int source_has_alpha) {
  Convert(use_sse2, FloatFormat(source_has_alpha), S2_14Format(swap_red_blue), source, destination, width);
}

void koJXConvertRGBAS2_14ToRGBAFloat(int use_sse2, const short* source, float* destination, int width,
                                     int swap_red_blue, int destination_has_alpha) {
  Convert(use_sse2, S2_14Format(swap_red_blue), FloatFormat(destination_has_alpha), source, destination, width);
}

// The swap applies to the bytes here, and the S2_14 side is always red first. In the float
// conversions above, the same flag orders the S2_14 pixels.
void koJXConvertRGBA8ToRGBAS2_14(int use_sse2, const unsigned char* source, short* destination, int width,
                                 int video_levels, int swap_red_blue, int source_has_alpha) {
  const _hmwUID& bytes = ByteFormat(video_levels, swap_red_blue, source_has_alpha);
  Convert(use_sse2, bytes, OXELUID_RGBA_S2_14, source, destination, width);
}

// As in the reverse direction, `swap_red_blue` describes the bytes and not the S2_14 source.
void koJXConvertRGBAS2_14ToRGBA8(int use_sse2, const short* source, unsigned char* destination, int width,
                                 int video_levels, int swap_red_blue, int destination_has_alpha) {
  const _hmwUID& bytes = ByteFormat(video_levels, swap_red_blue, destination_has_alpha);
  Convert(use_sse2, OXELUID_RGBA_S2_14, bytes, source, destination, width);
}

void prefetch_src_aligned(int, unsigned char*) {}
