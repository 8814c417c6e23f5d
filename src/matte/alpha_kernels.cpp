/*
 * Turns a sample type and a mode into a function that makes one row of new alphas from inputs A
 * and B. The two selectors at the end pick a template instantiation or null, and the caller runs
 * it on each row with one shared set of attributes. RGBA kernels go through ProcessRGBA, which
 * stores whole pixels under the mask, while the others write only the alpha plane. Kernels keep no
 * state between rows, which the caller runs in parallel.
 */
#include "matte/alpha_kernels.h"

#include <cstddef>

#include "jx/pixel/sample_mix.h"
#include "jx/pixel/sample_traits.h"
#include "matte/alpha_mattes.h"
#include "matte/alpha_operators.h"

namespace kojx::matte {
namespace {

using Attributes = GenerateAlphaClassAttributes;

constexpr int kRed = 0, kGreen = 1, kBlue = 2, kAlpha = 3;

// Needs red, green and blue to be consecutive modes. The kernels also use such a mode directly as
// a channel index from 0 to 2.
bool IsColorChannel(koJXGenerateAlphaMode mode) {
  return mode >= koJXGenerateAlphaModeRed && mode <= koJXGenerateAlphaModeBlue;
}

template <class T>
T InvertIf(bool invert, T alpha) {
  return invert ? MathOf<T>::SaturateStore(MathOf<T>::Complement(alpha)) : alpha;
}

// ---- RGBA

/// `alpha_of(a, b)` makes the new alpha of two pixels.
template <class T, class AlphaOf>
void ProcessRGBA(const Row row, const Attributes attributes, const AlphaOf alpha_of) {
  for (int x = 0; x < row.width; ++x) {
    const ptrdiff_t index = ptrdiff_t{4} * x;
    const T* a = row.In<T>() + index;
    const T* b = row.InB<T>() + index;
    // The result is complete before the store, so the output may be the same memory as an input.
    const T result[] = {a[0], a[1], a[2], InvertIf<T>(attributes.invert, alpha_of(a, b))};
    StoreMasked(row.Out<T>() + index, attributes.a_is_dominant ? a : b, result,
                row.mask.AtOr<T>(x, koJXFormat<T>::kUnity), attributes.channels);
  }
}

// With blue first, red 0 becomes 2, blue 2 becomes 0 and green stays 1.
int PositionOf(int color, const Attributes& attributes) { return attributes.blue_first ? kBlue - color : color; }

template <class T>
void RgbaFromChannel(const Row& row, const Attributes& attributes) {
  const int position = PositionOf(attributes.mode, attributes);
  ProcessRGBA<T>(row, attributes, [=](const T*, const T* b) { return b[position]; });
}

template <class T>
void RgbaFromLuma(const Row& row, const Attributes& attributes) {
  const int red = PositionOf(kRed, attributes);
  const int blue = PositionOf(kBlue, attributes);
  const bool rec601 = !attributes.rec709;
  ProcessRGBA<T>(row, attributes, [=](const T*, const T* b) { return LumaOfRgb(b[red], b[kGreen], b[blue], rec601); });
}

template <class T, class Operator>
void RgbaFromAlphas(const Row& row, const Attributes& attributes) {
  ProcessRGBA<T>(row, attributes, [](const T* a, const T* b) { return Operator::Sample(a[kAlpha], b[kAlpha]); });
}

// ---- Alpha planes

/// `sample_at(x)` makes one alpha, and `block_at(x)` sixteen of 8 bits.
template <class T, class SampleAt, class BlockAt>
void WriteAlphaPlane(const Row& row, const Attributes& attributes, const SampleAt sample_at, const BlockAt block_at) {
  T* const out = row.OutAlpha<T>();
  const int width = row.width;
  const bool invert = attributes.invert;
  int x = 0;
  if (std::is_same_v<T, uint8_t> && attributes.use_sse2) {
    // For bytes, XOR with 255 equals 255 - alpha, and XOR with 0 changes nothing, so the loop
    // needs no branch.
    const __m128i flip = sse2::SplatBytes(invert ? UINT8_MAX : 0);
    for (; x <= width - 16; x += 16) sse2::Store<16>(out + x, _mm_xor_si128(block_at(x), flip));
  }
  // Finishes what the blocks leave: at width 37 they start at 0 and 16, and this loop does 32 to
  // 36. Without SSE2, or below 16 pixels, it does the whole row.
  for (; x < width; ++x) out[x] = InvertIf<T>(invert, sample_at(x));
}

template <class T, class Operator>
void ProcessAlphaOfYCCA(const Row& row, const Attributes& attributes) {
  const T* a = row.InAlpha<T>();
  const T* b = row.InBAlpha<T>();
  WriteAlphaPlane<T>(
      row, attributes, [=](int x) { return Operator::Sample(a[x], b[x]); },
      [=](int x) { return Operator::Block(sse2::Load(a + x), sse2::Load(b + x)); });
}

template <class T, class Levels>
void ProcessAlphaOfYCCAModeLuma(const Row& row, const Attributes& attributes) {
  const T* pixels = row.InB<T>();
  const int luma = attributes.layout.y0;
  // A pixel takes two samples, so one load of 16 bytes holds eight lumas, at even or odd bytes
  // depending on the layout.
  const auto eight_lumas = [=](ptrdiff_t x) {
    const __m128i words = sse2::Load(pixels + 2 * x);
    return luma == 0 ? sse2::EvenBytes(words) : sse2::OddBytes(words);
  };
  WriteAlphaPlane<T>(
      row, attributes, [=](ptrdiff_t x) { return Levels::Sample(pixels[2 * x + luma]); },
      [=](int x) { return _mm_packus_epi16(Levels::Block(eight_lumas(x)), Levels::Block(eight_lumas(x + 8))); });
}

constexpr AlphaKernel* ProcessAlphaOfYCCAModeLumaDV1_254 = ProcessAlphaOfYCCAModeLuma<uint8_t, DvLuma>;

/// Pixels pair up by their column in input B, wherever the row starts. The second of a pair takes its chroma from
/// midway to the next pair, if the row includes all of that.
template <class T>
void ProcessAlphaOfYCCAModeRGOrB(const Row& row, const Attributes& attributes) {
  const ChannelOfYcc<T> channel(attributes.mode, attributes.rec709);
  const PairLayout layout = attributes.layout;
  const int first_column = row.x + attributes.b_offset;

  for (int x = 0; x < row.width; ++x) {
    const int column = first_column + x;
    const bool is_second = column % 2 != 0;
    // A second pixel steps back to the start of its pair. If the row starts at column 5, x = 0
    // reads from column 4, one pixel before the row.
    const T* pair = row.InB<T>() + 2 * ptrdiff_t{x - is_second};
    T cb = pair[layout.cb];
    T cr = koJXFormat<T>::kNeutralChroma;
    // Cr is stored with the second pixel of a pair, so a first pixel can read it only if B has a
    // next column. In a B of width 5, column 4 borrows from columns 2 and 3; at width 1 the
    // neutral value stays.
    if (is_second || column + 1 < attributes.b_width) {
      cr = pair[layout.cr];
    } else if (column > 0) {
      cr = pair[layout.cr - 4];  // The last pixel of an image of odd width has no Cr of its own.
    }
    // The next pair covers x + 1 and x + 2, and both must be in the row. In a row of 6 from an
    // even column, x = 1 and 3 are averaged, and 5 keeps its own chroma.
    if (is_second && x < row.width - 2) {
      cb = AverageOfTwo(cb, pair[layout.cb + 4]);
      cr = AverageOfTwo(cr, pair[layout.cr + 4]);
    }
    row.OutAlpha<T>()[x] = InvertIf(attributes.invert, channel(pair[is_second ? layout.y1 : layout.y0], cb, cr));
  }
}

}  // namespace

AlphaKernel* RgbaKernel(oxelChannelType type, koJXGenerateAlphaMode mode) {
  return VisitSampleType(type, [&]<class Format>(Format) -> AlphaKernel* {
    using T = SampleOf<Format>;
    if (IsColorChannel(mode)) return RgbaFromChannel<T>;
    if (mode == koJXGenerateAlphaModeLuma) return RgbaFromLuma<T>;
    // A mode that is no operator either, such as LumaDV1_254, ends in the default case of
    // VisitOperator and gives null.
    return VisitOperator(mode, []<class Operator>(Operator) -> AlphaKernel* { return RgbaFromAlphas<T, Operator>; });
  });
}

AlphaKernel* AlphaPlaneKernel(oxelChannelType type, koJXGenerateAlphaMode mode) {
  // Decided before the type is visited because DvLuma has only an 8-bit Sample. Other types with
  // this mode fall through to VisitOperator and get null.
  if (mode == koJXGenerateAlphaModeLumaDV1_254 && type == OXEL_CHANNEL_8BIT) return ProcessAlphaOfYCCAModeLumaDV1_254;
  return VisitSampleType(type, [&]<class Format>(Format) -> AlphaKernel* {
    using T = SampleOf<Format>;
    if (IsColorChannel(mode)) return ProcessAlphaOfYCCAModeRGOrB<T>;
    if (mode == koJXGenerateAlphaModeLuma) return ProcessAlphaOfYCCAModeLuma<T, VideoLuma>;
    return VisitOperator(mode,
                         []<class Operator>(Operator) -> AlphaKernel* { return ProcessAlphaOfYCCA<T, Operator>; });
  });
}

}  // namespace kojx::matte
