/*
 * Compares two images of equal size pixel by pixel and reduces the scaled channel differences to
 * the largest one with its position, two means and a sample deviation. If one image is in the
 * float form of the other's format, the other is converted first, and ScalesOf supplies the
 * factors that turn float differences back into code values. A Pair then holds both images and the
 * format facts the readers need, ScannerOf picks a pass with one reader built in, and that pass
 * fills a Totals. Scan must call StartRow before it reads a row, because Pixel and Alpha work from
 * the pointers stored there; the packed-word readers ask the image helpers instead.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "jx/analysis/difference_stats.h"
#include "jx/base/globals.h"
#include "jx/base/interface_ptr.h"
#include "jx/base/uid_list.h"
#include "jx/convert/convert_image.h"
#include "jx/format/format.h"
#include "jx/format/format_finders.h"
#include "jx/format/format_predicates.h"
#include "jx/image/image_view.h"
#include "jx/image/plane_layout.h"

using namespace kojx;

namespace {

// Formats that share one set of factors. `chroma` serves the second and third channels alike, so
// the RGB rows repeat their first number there.
struct ScaleRow {
  std::initializer_list<const _hmwUID*> formats;
  double luma, chroma, alpha;
};

/// What one code value of each channel of a format is worth in its float form.
std::array<double, 4> ScalesOf(const _hmwUID& format) {
  // The arrays behind the initializer lists live as long as this static table, so the lists stay
  // valid from call to call.
  static const ScaleRow kRows[] = {
      {{&OXELUID_YCC_422_16, &OXELUID_YCC_422_16_SF_NTSC, &OXELUID_YCC_422_16_SF_PAL, &OXELUID_YCC709_422_16,
        &OXELUID_YCC709_422_16_SF_EVEN, &OXELUID_YCC709_422_16_SF_ODD, &OXELUID_CbYCrY_16, &OXELUID_CbYCrY_16_SF_TFL,
        &OXELUID_CbYCrY_16_SF_TFF, &OXELUID_CbYCrY709_16, &OXELUID_CbYCrY709_16_SF_TFL, &OXELUID_CbYCrY709_16_SF_TFF,
        &OXELUID_CbYCrYA_24, &OXELUID_CbYCrY709A_24, &OXELUID_CbYCrA_8_4444, &OXELUID_CbYCr709A_8_4444},
       219,
       224,
       255},
      {{&OXELUID_CbYCrY_S2_14, &OXELUID_CbYCrY709_S2_14, &OXELUID_CbYCrYA_S2_14, &OXELUID_CbYCrY709A_S2_14,
        &OXELUID_RGBA_S2_14, &OXELUID_BGRA_S2_14, &OXELUID_RGB_S2_14, &OXELUID_MONO_S2_14, &OXELUID_CbYCrA_S2_14_4444,
        &OXELUID_CbYCr709A_S2_14_4444},
       16384,
       16384,
       16384},
      {{&OXELUID_YCCA_RAW_32, &OXELUID_RGBA_RAW_32, &OXELUID_BGRA_RAW_32, &OXELUID_RGB_RAW_24, &OXELUID_BGR_RAW_24,
        &OXELUID_DIB_RAW_24, &OXELUID_DIB_RAW_32, &OXELUID_MONO_RAW_8, &OXELUID_MONO_RAW_8_TD},
       255,
       255,
       255},
      {{&OXELUID_RGBA_RAW_32_VIDEO, &OXELUID_BGRA_RAW_32_VIDEO, &OXELUID_RGB_RAW_24_VIDEO, &OXELUID_BGR_RAW_24_VIDEO},
       219,
       219,
       255},
      {{&OXELUID_YCCA_RAW_64, &OXELUID_RGBA_RAW_64, &OXELUID_MONO_RAW_16, &OXELUID_MONO_RAW_16_TD, &OXELUID_ARGB_16BE,
        &OXELUID_RGBA_16, &OXELUID_RGBA_16BE, &OXELUID_BGRA_16, &OXELUID_RGB_16},
       65535,
       65535,
       65535},
      {{&OXELUID_RGB_16BE_QTVIDEO, &OXELUID_ARGB_16BE_QTVIDEO, &OXELUID_RGBA_16_QTVIDEO, &OXELUID_BGRA_16_QTVIDEO},
       56283,
       56283,
       65535},
      {{&OXELUID_CbYCrY_10_6, &OXELUID_CbYCrY709_10_6, &OXELUID_CbYCrYA_10_6, &OXELUID_CbYCrY709A_10_6,
        &OXELUID_CbYCrA_10_6_4444, &OXELUID_CbYCr709A_10_6_4444},
       56064,
       57344,
       65535},
      {{&OXELUID_RGBA_10_6, &OXELUID_BGRA_10_6, &OXELUID_RGB_10_6}, 56064, 56064, 65535},
      {{&OXELUID_CbYCrY_V210, &OXELUID_CbYCrY709_V210, &OXELUID_CbYCrYA_V210, &OXELUID_CbYCrY709A_V210},
       876,
       896,
       1023},
      {{&OXELUID_RGB_10BE, &OXELUID_RGB_10LE, &OXELUID_RGBA_10BE, &OXELUID_RGBA_10LE, &OXELUID_MONO_10BE,
        &OXELUID_MONO_10LE},
       1023,
       1023,
       1023},
      {{&OXELUID_RGB_10BE_VIDEO, &OXELUID_RGB_10LE_VIDEO, &OXELUID_RGBA_10BE_VIDEO, &OXELUID_RGBA_10LE_VIDEO},
       876,
       876,
       1023},
  };
  for (const ScaleRow& row : kRows) {
    for (const _hmwUID* listed : row.formats) {
      // Channel order matches the readers' d[0] to d[3]. A float luma difference of 0.5 in an
      // 8-bit 4:2:2 format becomes 0.5 * 219 = 109.5 codes.
      if (*listed == format) return {row.luma, row.chroma, row.chroma, row.alpha};
    }
  }
  // An unlisted format keeps its differences in float units.
  return {1, 1, 1, 1};
}

/// The two images being compared, and what the readers need to know of their format.
struct Pair {
  koJXImageHelper first;
  koJXImageHelper second;
  int luma = 0;  ///< The sample of a 4:2:2 pixel that is luma.
  // ReadPairs and ReadV210 take alpha from the alpha plane, ReadRgbWithAlpha from sample 3 of the
  // pixel itself.
  bool alpha = false;
  // Set for the big-endian 10-bit RGB formats, so that after the swap their fields lie at the same
  // shifts as in the little-endian ones.
  bool swap_words = false;
  int width = 0;
  /// The bytes of one line of each image's video and alpha planes: words are read no further.
  int64_t line_bytes[2] = {};
  int64_t alpha_line_bytes[2] = {};

  /// The first pixel of the current row of each image, and of its alpha, with their steps.
  struct RowStart {
    const unsigned char* pixels = nullptr;
    const unsigned char* alpha = nullptr;
    ptrdiff_t step = 0;
    ptrdiff_t alpha_step = 0;
  };
  // Holds only for the row last passed to StartRow.
  RowStart rows[2];

  // Looks up the row addresses once, which leaves the per-pixel accessors a single multiplication.
  // Without this call for a new y, they would go on reading the previous row.
  void StartRow(int y) {
    const koJXImageHelper* images[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
      rows[i].pixels = images[i]->GetPixelPtr(0, y);
      rows[i].step = images[i]->m_PixelStep;
      // Null without alpha, so Alpha() may be called only when `alpha` is set.
      rows[i].alpha = alpha ? images[i]->GetAlphaPtr(0, y) : nullptr;
      rows[i].alpha_step = images[i]->m_AlphaStep;
    }
  }
  // Steps count bytes: with a step of 4, pixel 3 starts 12 bytes into the row.
  const unsigned char* Pixel(int image, int x) const { return rows[image].pixels + x * rows[image].step; }
  const unsigned char* Alpha(int image, int x) const { return rows[image].alpha + x * rows[image].alpha_step; }
};

/// Fills the four differences of pixel (x, y).
using Reader = void (*)(const Pair& pair, int x, int y, double* d);

// Copying the bytes avoids the alignment and aliasing rules that a cast pointer would have to
// meet.
template <class T>
T Load(const unsigned char* address) {
  T value;
  std::memcpy(&value, address, sizeof(T));
  return value;
}

/// The difference of one sample of pixel x of the current rows. Packed formats have readers of their own.
template <class T>
double Diff(const Pair& pair, int x, int, int sample) {
  // `sample` may reach into the next pixel, as ReadPairs does for the second chroma. Sample 3 of a
  // 16-bit format lies 6 bytes on.
  const ptrdiff_t offset = sample * ptrdiff_t{sizeof(T)};
  // Both samples become double before the subtraction, so the result keeps its sign: 10 against
  // 250 gives -240.
  return double(Load<T>(pair.Pixel(0, x) + offset)) - double(Load<T>(pair.Pixel(1, x) + offset));
}

template <class T>
double AlphaDiff(const Pair& pair, int x, int) {
  return double(Load<T>(pair.Alpha(0, x))) - double(Load<T>(pair.Alpha(1, x)));
}

/// The listed samples of a pixel into d[0] on; -1 leaves a difference at 0.
template <class T, int k0, int k1, int k2, int k3>
void ReadSamples(const Pair& pair, int x, int y, double* d) {
  // Entry k names the sample that feeds channel k: <1, 0, 2, 3> puts sample 1 into d[0], which
  // brings luma to the front.
  constexpr int kSamples[4] = {k0, k1, k2, k3};
  for (int k = 0; k < 4; ++k) {
    if (kSamples[k] >= 0) d[k] = Diff<T>(pair, x, y, kSamples[k]);
  }
}

/// Alpha only where the format has it.
template <class T>
void ReadRgbWithAlpha(const Pair& pair, int x, int y, double* d) {
  ReadSamples<T, 0, 1, 2, -1>(pair, x, y, d);
  // In a 3-byte pixel, sample 3 would be the next pixel's first byte, or lie past the end of the
  // row.
  if (pair.alpha) d[3] = Diff<T>(pair, x, y, 3);
}

// In 4:2:2, each pixel stores its luma and one chroma sample, and two pixels share the chroma.
// With luma at 1, pixel 0 takes d[1] from sample 0, d[0] from sample 1 and d[2] from sample 2,
// which is stored in pixel 1. Odd pixels leave both chroma differences at 0, so a shared sample
// counts once.
template <class T>
void ReadPairs(const Pair& pair, int x, int y, double* d) {
  const int luma = pair.luma;
  d[0] = Diff<T>(pair, x, y, luma);
  if (x % 2 == 0) d[1] = Diff<T>(pair, x, y, 1 - luma);
  // The last pixel of an odd width has no partner to hold the second chroma.
  if (x % 2 == 0 && x < pair.width - 1) d[2] = Diff<T>(pair, x, y, 3 - luma);
  if (pair.alpha) d[3] = AlphaDiff<T>(pair, x, y);
}

/// The 32-bit word at `address` of a line of `line_bytes` from `line`, with the bytes that lie past the line's end
/// taken as 0: packed lines may end inside a word, and the last ones in memory end there.
uint32_t LoadWithinLine(const unsigned char* address, const unsigned char* line, int64_t line_bytes) {
  // For a 10-byte line and a word at offset 8, 2 bytes are copied and 2 stay 0. A word that starts
  // past the end gives a negative count, clamped to 0, and nothing is read.
  const int64_t owned = std::clamp<int64_t>(line_bytes - (address - line), 0, 4);
  uint32_t word = 0;
  std::memcpy(&word, address, size_t(owned));
  return word;
}

// `index` counts 32-bit words from the address of pixel x. It goes through the helper rather than
// the stored row pointers, because packed pixels have no fixed byte step.
uint32_t Word(const Pair& pair, int image, int x, int y, int index) {
  const koJXImageHelper& helper = image == 0 ? pair.first : pair.second;
  const uint32_t word =
      LoadWithinLine(helper.GetPixelPtr(x, y) + 4 * index, helper.GetPixelPtr(0, y), pair.line_bytes[image]);
  // The swap follows the bounded load, so the bytes zeroed are those missing in memory order.
  return pair.swap_words ? __builtin_bswap32(word) : word;
}

// No swap is needed here: only ReadV210 calls this, and `swap_words` is set only for RGB formats.
uint32_t AlphaWord(const Pair& pair, int image, int x, int y) {
  const koJXImageHelper& helper = image == 0 ? pair.first : pair.second;
  return LoadWithinLine(helper.GetAlphaPtr(x, y), helper.GetAlphaPtr(0, y), pair.alpha_line_bytes[image]);
}

// Shifts first, then keeps 10 bits, so a field lies in 0..1023 and a difference of two fits easily
// in an int.
int Field(uint32_t word, int shift) { return int(word >> shift & 0x3FF); }

// The fields fill the word from the top: bits 22 to 31, 12 to 21 and 2 to 11. The two lowest bits
// are ignored and d[3] stays 0.
void ReadRgb10(const Pair& pair, int x, int y, double* d) {
  const uint32_t a = Word(pair, 0, x, y, 0), b = Word(pair, 1, x, y, 0);
  d[0] = Field(a, 22) - Field(b, 22);
  d[1] = Field(a, 12) - Field(b, 12);
  d[2] = Field(a, 2) - Field(b, 2);
}

// Six pixels share four words of three 10-bit fields, so a group is read once, at its first pixel.
// The other five leave d[0] to d[2] at 0, and a largest difference found here is reported at the x
// of the group's start.
void ReadV210(const Pair& pair, int x, int y, double* d) {
  if (x % 6 == 0) {
    const auto field = [&](int word, int j) {
      return Field(Word(pair, 0, x, y, word), 10 * j) - Field(Word(pair, 1, x, y, word), 10 * j);
    };
    // These tell whether the group's third and fifth pixels exist. With a width of 8, the group at
    // x = 6 has two pixels, both flags are false, and only words 0 and 1 are used.
    const bool middle = x + 2 < pair.width, last = x + 4 < pair.width;
    // Which words hold component j of the group's pixels that exist.
    d[0] = std::max(field(0, 0), field(1, 0));
    if (middle) d[0] = std::max<double>(d[0], field(2, 0));
    if (last) d[0] = std::max<double>(d[0], field(3, 0));
    d[1] = field(0, 1);
    if (middle) d[1] = std::max<double>({d[1], double(field(1, 1)), double(field(2, 1))});
    if (last) d[1] = std::max<double>(d[1], field(3, 1));
    d[2] = field(0, 2);
    if (middle) d[2] = std::max<double>(d[2], field(1, 2));
    if (last) d[2] = std::max<double>({d[2], double(field(2, 2)), double(field(3, 2))});
  }
  // Alpha goes by pairs rather than groups of six, so this test stands outside the block above.
  if (pair.alpha && x % 2 == 0) {
    const uint32_t a = AlphaWord(pair, 0, x, y), b = AlphaWord(pair, 1, x, y);
    d[3] = std::max(Field(a, 0) - Field(b, 0), Field(a, 10) - Field(b, 10));
  }
}

/// What one pass over the images asks for.
struct Request {
  const koJXImageHelper* mask;  ///< Null without one.
  int channels;                 ///< Of the first image, at most 4 read.
  // Bit k selects channel k: 0x5 takes channels 0 and 2. Bits beyond the channels scanned have no
  // effect.
  unsigned channel_mask;
  bool deviation;
  std::array<double, 4> scales;
};

/// What one pass gathers.
struct Totals {
  double signed_sum = 0;
  double absolute_sum = 0;
  double largest = 0;
  int largest_x = 0;
  int largest_y = 0;
  int largest_channel = 0;
  // Advances only when a deviation is asked for, so it cannot serve as the divisor of the means.
  uint64_t counted = 0;
  double running_mean = 0;
  // Sum of squared distances from the mean, kept up to date by Scan.
  double squares = 0;
  bool unreadable = false;  ///< A pixel was to be read that no reader reads.
};

/// One pass over the images, with the reader of their format built in.
using Scanner = Totals (*)(Pair& pair, const Request& request);

// With the reader as a template argument, each format gets a loop of its own that calls its reader
// directly instead of through a pointer per pixel.
template <Reader kRead>
Totals Scan(Pair& pair, const Request& request) {
  Totals totals;
  // `d` and `scales` have four entries, whatever number of channels the image reports.
  const int height = pair.first.m_Height, channels = std::min(request.channels, 4);
  for (int y = 0; y < height; ++y) {
    pair.StartRow(y);
    for (int x = 0; x < pair.width; ++x) {
      // A nonzero mask byte excludes the pixel. Only the first byte of the mask pixel is looked
      // at.
      if (request.mask && *request.mask->GetPixelPtr(x, y) != 0) continue;
      // Cleared for each pixel, because readers write only the channels they find there.
      double d[4] = {0, 0, 0, 0};
      kRead(pair, x, y, d);
      for (int k = 0; k < channels; ++k) {
        if (!(request.channel_mask >> k & 1)) continue;
        // Tiny float differences are dropped before scaling; at a factor of 65535, 0.0001 would
        // otherwise show as about 6.55 codes. Differences of integer samples are 0 or at least 1
        // and are not affected.
        const double value = std::fabs(d[k]) <= 0.0001 ? 0 : d[k] * request.scales[k];
        totals.signed_sum += value;
        totals.absolute_sum += std::fabs(value);
        // Strictly greater, so among equal differences the first in scan order keeps its position.
        // A NaN never passes this test, though it does enter the sums.
        if (std::fabs(value) > totals.largest) {
          totals.largest = std::fabs(value), totals.largest_x = x, totals.largest_y = y, totals.largest_channel = k;
        }
        if (request.deviation) {
          // Welford's one pass.
          ++totals.counted;
          // `delta` must be taken before the mean moves, and the product below needs the mean
          // after it. For 2 then 4, the mean goes 2, 3 and `squares` goes 0, (4 - 3) * 2 = 2, so
          // the deviation is sqrt(2 / 1), about 1.41.
          const double delta = value - totals.running_mean;
          totals.running_mean += delta / double(totals.counted);
          totals.squares += (value - totals.running_mean) * delta;
        }
      }
    }
  }
  return totals;
}

/// A format that no reader reads: unreadable as soon as a pixel is to be read.
Totals ScanUnreadable(Pair& pair, const Request& request) {
  Totals totals;
  for (int y = 0; y < pair.first.m_Height && !totals.unreadable; ++y) {
    for (int x = 0; x < pair.width && !totals.unreadable; ++x) {
      // A mask that covers every pixel leaves this false, and the caller then reports a largest
      // difference of 0 instead of failing.
      totals.unreadable = !request.mask || *request.mask->GetPixelPtr(x, y) == 0;
    }
  }
  return totals;
}

/// A 1-byte format with nothing to compare.
void ReadNothing(const Pair&, int, int, double*) {}

/// The pass with the reader of a format.
Scanner ScannerOf(const _hmwUID& format, int sample_size) {
  static constexpr const _hmwUID* kRgb8[] = {
      &OXELUID_RGBA_RAW_32, &OXELUID_RGBA_RAW_32_VIDEO, &OXELUID_BGRA_RAW_32,      &OXELUID_BGRA_RAW_32_VIDEO,
      &OXELUID_RGB_RAW_24,  &OXELUID_BGR_RAW_24,        &OXELUID_RGB_RAW_24_VIDEO, &OXELUID_BGR_RAW_24_VIDEO,
      &OXELUID_DIB_RAW_24,  &OXELUID_DIB_RAW_32,        &OXELUID_YCCA_RAW_32};
  static constexpr const _hmwUID* kFour14[] = {&OXELUID_RGBA_S2_14, &OXELUID_BGRA_S2_14, &OXELUID_CbYCrA_S2_14_4444,
                                               &OXELUID_CbYCr709A_S2_14_4444};
  static constexpr const _hmwUID* kFour16[] = {&OXELUID_RGBA_10_6,        &OXELUID_BGRA_10_6,
                                               &OXELUID_CbYCrA_10_6_4444, &OXELUID_CbYCr709A_10_6_4444,
                                               &OXELUID_RGBA_RAW_64,      &OXELUID_YCCA_RAW_64};
  // Tested ahead of the sample size, so these packed words never reach a reader that expects whole
  // samples.
  if (oxelIsFormatV210(format)) return Scan<ReadV210>;
  if (sample_size == 1) {
    if (oxelIsFormatYCC422(format)) return Scan<ReadPairs<uint8_t>>;
    if (Lists(kRgb8, format)) return Scan<ReadRgbWithAlpha<uint8_t>>;
    if (format == OXELUID_MONO_RAW_8 || format == OXELUID_MONO_RAW_8_TD)
      return Scan<ReadSamples<uint8_t, 0, -1, -1, -1>>;
    // These pixels store a chroma sample first and luma second; the swapped indices put luma in
    // channel 0, where its scale is.
    if (oxelIsFormatYCCA4444(format)) return Scan<ReadSamples<uint8_t, 1, 0, 2, 3>>;
    // An unlisted format of this size counts as equal, while the other sizes end in
    // ScanUnreadable.
    return Scan<ReadNothing>;
  }
  if (sample_size == 2) {
    // The S2_14 formats are signed: read as uint16_t, a sample of -1 would become 65535.
    if (format == OXELUID_MONO_S2_14) return Scan<ReadSamples<int16_t, 0, -1, -1, -1>>;
    if (Lists(kFour14, format)) return Scan<ReadSamples<int16_t, 0, 1, 2, 3>>;
    if (format == OXELUID_RGB_S2_14) return Scan<ReadSamples<int16_t, 0, 1, 2, -1>>;
    if (Lists(kFour16, format)) return Scan<ReadSamples<uint16_t, 0, 1, 2, 3>>;
    if (format == OXELUID_MONO_RAW_16 || format == OXELUID_MONO_RAW_16_TD)
      return Scan<ReadSamples<uint16_t, 0, -1, -1, -1>>;
    if (oxelIsFormatYCC422(format))
      return oxelIsFormatS2_14(format) ? Scan<ReadPairs<int16_t>> : Scan<ReadPairs<uint16_t>>;
    return ScanUnreadable;
  }
  if (sample_size == 4) {
    if (format == OXELUID_MONO_FLOAT) return Scan<ReadSamples<float, 0, -1, -1, -1>>;
    if (format == OXELUID_RGBA_FLOAT) return Scan<ReadSamples<float, 0, 1, 2, 3>>;
    if (format == OXELUID_RGB_FLOAT) return Scan<ReadSamples<float, 0, 1, 2, -1>>;
    if (oxelIsFormatYCC422(format)) return Scan<ReadPairs<float>>;
    if (oxelIsFormatYCCA4444(format)) return Scan<ReadSamples<float, 1, 0, 2, 3>>;
    if (oxelIsFormatRGB10(format)) return Scan<ReadRgb10>;
  }
  return ScanUnreadable;
}

bool HasPixels(const koJXImageHelper& image) { return image.m_pImage && image.HasPixels(); }

}  // namespace

// Returns the largest absolute difference, or 1e30 if a pixel had to be read in a format without a
// reader. A 0 means either no difference or a pair that could not be compared. The output pointers
// may be null, and they are left unwritten on the early returns.
double koJXGetImageDifferenceStatistics(IWGImage2* first, IWGImage2* second, double* mean_absolute, double* mean,
                                        double* deviation, int* max_x, int* max_y, int* max_channel, IWGImage2* mask,
                                        unsigned channels) {
  if (!first || !second) return 0.0;
  Pair pair;
  pair.first.SetImage(first);
  pair.second.SetImage(second);
  std::array<double, 4> scales = {1, 1, 1, 1};

  // One image may be the float form of the other's format: the other is then converted.
  iptr<IWGImage> converted;
  // Copies, because SetImage below replaces one helper's image while the original format is still
  // needed for the scales.
  const _hmwUID first_format = pair.first.GetFormat(), second_format = pair.second.GetFormat();
  if (first_format != second_format) {
    _hmwUID first_float = OXELUID_NULL, second_float = OXELUID_NULL;
    oxelFindAssociatedFloatImageFormat(first_format, &first_float);
    oxelFindAssociatedFloatImageFormat(second_format, &second_float);
    // Exactly one side is converted, and only to the format the other already has. Two formats
    // with no such link are not compared.
    const bool convert_first = second_format == first_float;
    if (!convert_first && first_format != second_float) return 0.0;
    IHMWUnknown* source = convert_first ? static_cast<IHMWUnknown*>(first) : static_cast<IHMWUnknown*>(second);
    const _hmwUID& target = convert_first ? second_format : first_format;
    if (koJXConvertImage(source, IID_IWGImage, converted.Receive(), target, koJXGetAllFlags(), 15, 0) != 0 ||
        !converted) {
      return 0.0;
    }
    (convert_first ? pair.first : pair.second).SetImage(converted);
    // Looked up by the format before conversion, since the differences are to come out in its
    // codes. Images that already share a format keep factors of 1.
    scales = ScalesOf(convert_first ? first_format : second_format);
  }
  // Comes after the conversion, so it also covers the converted image.
  if (!HasPixels(pair.first) || !HasPixels(pair.second)) return 0.0;
  const int width = pair.first.m_Width, height = pair.first.m_Height;
  if (pair.second.m_Width != width || pair.second.m_Height != height ||
      pair.second.m_HelperChannelSize != pair.first.m_HelperChannelSize) {
    return 0.0;
  }
  koJXImageHelper masking;
  if (mask) {
    masking.SetImage(mask);
    // A larger mask is accepted and its top left part used; a smaller one would be read outside
    // its bounds.
    if (!HasPixels(masking) || masking.m_Width < width || masking.m_Height < height) return 0.0;
    // A format without pixel sizes gives no byte to each pixel.
    if (masking.m_HelperPixelSize <= 0 || masking.m_HelperChannelSize <= 0) return 0.0;
  }

  const _hmwUID format = pair.first.GetFormat();
  const int count = int(pair.first.m_pImage->GetNumChannels());
  pair.alpha = oxelIsFormatWithAlpha(format) != 0;
  pair.luma = oxelIsFormatYCC(format) && oxelIsFormatAlternateYUV(format) ? 1 : 0;
  pair.swap_words = format == OXELUID_RGB_10BE || format == OXELUID_RGBA_10BE || format == OXELUID_RGB_10BE_VIDEO ||
                    format == OXELUID_RGBA_10BE_VIDEO;
  pair.width = width;
  for (const int image : {0, 1}) {
    // Each image gets its own line sizes, which Word and AlphaWord use as the limit of what they
    // may read.
    const PixelPacking packing = PixelPacking::Of(*(image == 0 ? pair.first : pair.second).m_pImage);
    pair.line_bytes[image] = packing.video.LineSize(width);
    pair.alpha_line_bytes[image] = packing.alpha.LineSize(width);
  }
  const Scanner scan = ScannerOf(format, pair.first.m_HelperChannelSize);
  const Totals totals = scan(pair, {.mask = mask ? &masking : nullptr,
                                    .channels = count,
                                    .channel_mask = channels,
                                    .deviation = deviation != nullptr,
                                    .scales = scales});
  // Leaves before the outputs are written, so the caller's values survive this result.
  if (totals.unreadable) return 1e30;

  if (max_x) *max_x = totals.largest_x;
  if (max_y) *max_y = totals.largest_y;
  if (max_channel) *max_channel = totals.largest_channel;
  // Multiplied in 64 bits: 4 channels of 50000 by 50000 pixels make 10^10 samples, too many for an
  // int. Masked pixels and unselected channels are part of this count.
  const double samples = double(uint64_t(count) * uint64_t(width) * uint64_t(height));
  if (mean_absolute) *mean_absolute = totals.absolute_sum / samples;
  if (mean) *mean = totals.signed_sum / samples;
  // Divides by n - 1, so fewer than two samples give 0 rather than a division by zero.
  if (deviation) *deviation = totals.counted > 1 ? std::sqrt(totals.squares / double(totals.counted - 1)) : 0;
  return totals.largest;
}
