/*
 * Adds random numbers, scaled by a level for each channel, to the samples of an image. Execute
 * hands a run whose levels are all zero to a copying effect. Otherwise DoEffect has BuildNoiseLUT
 * fill a table with one float for each pixel of the processed region, and AddNoise applies it row
 * by row. The table is drawn serially, because each row's seed follows from the row before; the
 * image rows can then run in parallel, as they only read it. DoEffect owns the table until the
 * rows are done.
 */
#include "jx/point/noise.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <type_traits>

#include "jx/base/interface_ptr.h"
#include "jx/base/rounding.h"
#include "jx/format/format_aliases.h"
#include "jx/image/image_tools.h"
#include "jx/maths/random.h"
#include "jx/pixel/sse2.h"
#include "jx/processor/copy_image.h"
#include "point/four_values.h"
#include "processor/masked_loop.h"
#include "processor/stage_settings.h"

using namespace kojx;
using namespace kojx::processor;

namespace {

constexpr float kMaxLevel = 4;
// BaseSeed multiplies the seed by 1000, so this limit becomes 2147483647, the largest signed
// 32-bit integer.
constexpr double kMaxSeed = 2147483.647;

/// The seed of the table's first row.
uint32_t BaseSeed(koJXNoiseState state, double seed) {
  switch (state) {
    case koJXNoiseFixedSeed:
      return 1;
    case koJXNoiseClockSeed:
      // The clock counts in seconds, so two runs within the same second start from the same seed.
      return Wrap<uint32_t>(-int64_t{std::time(nullptr)});
    case koJXNoiseStoredSeed:
      // Three decimals of the seed count: 1.5 gives 1500, and 0.0004 gives 0, the same as a seed
      // of 0.
      return Wrap<uint32_t>(RoundSaturate<int64_t>(1000 * seed));
    default:
      return 0;
  }
}

/// What a run adds to one pixel: for each channel, its level times full scale, and the row and column of the table
/// whose number it takes.
struct NoisePlan {
  std::array<float, 4> scaled_levels;
  // Borrowed from the image that DoEffect holds.
  const float* table;
  int64_t width;
  int64_t height;
  // False for a mono image too, even when coloured noise is set.
  bool colored;

  /// Row `row` of the table, upright or upside down.
  const float* TableRow(int64_t row, bool flipped) const { return table + (flipped ? height - 1 - row : row) * width; }
};

/// Adds the noise to a row that starts at column `first` of the table.
template <class Sample, int kChannels>
void NoiseRow(const Row& row, const NoisePlan& plan, int64_t table_row, unsigned mode, int first = 0) {
  constexpr int kMax = koJXFormat<Sample>::kMax;
  // The two rows lie at equal distances from the top and the bottom: in a table of 10 rows, row 2
  // goes with row 7.
  const float* upright = plan.TableRow(table_row, false);
  const float* flipped = plan.TableRow(table_row, true);
  const Sample* in = row.In<Sample>();
  const auto noisy = [](Sample sample, float scaled_level, float number) {
    // The noise is cut towards zero before it is added. With a scaled level of 63.75 and the
    // number -0.5, -31.875 becomes -31, and a sample of 20 gives -11, which is clamped to 0. The
    // 64-bit sum cannot overflow even when the noise has saturated at the limits of int.
    return Sample(Clamp<int64_t>(int64_t{sample} + TruncSaturate<int>(scaled_level * number), 0, kMax));
  };
  RunMaskedPixels(row, kChannels, mode, in, [&](int x, Sample* result) {
    const Sample* pixel = in + ptrdiff_t{x} * kChannels;
    // `first` is non-zero when the vector version passes on the end of a row. The mirror still
    // uses the whole table's width: with 100 columns, column 3 pairs with 96.
    const int64_t column = int64_t{first} + x, mirrored = plan.width - 1 - column;
    if (!plan.colored) {
      for (int channel = 0; channel < kChannels; ++channel) {
        // Every channel takes the same number and the first level, so all of them shift together
        // and the other three levels have no effect.
        result[channel] = noisy(pixel[channel], plan.scaled_levels[0], upright[column]);
      }
      return;
    }
    // One table serves four channels: each reads it in another orientation, namely upright, upside
    // down, turned by half and mirrored left to right. ColoredBytesRowSse2 must keep the same
    // order, since it leaves the last pixels of a row to this function.
    const float numbers[4] = {upright[column], flipped[column], flipped[mirrored], upright[mirrored]};
    for (int channel = 0; channel < kChannels; ++channel) {
      result[channel] = noisy(pixel[channel], plan.scaled_levels[channel], numbers[channel]);
    }
  });
}

/// Colour noise on bytes without a mask, four pixels at a time. The noise is bounded before it becomes an integer, so
/// what lies beyond the samples' range saturates as TruncSaturate would make it, and NaN adds nothing.
void ColoredBytesRowSse2(const Row& row, const NoisePlan& plan, int64_t table_row, unsigned mode, int) {
  const float* upright = plan.TableRow(table_row, false);
  const float* flipped = plan.TableRow(table_row, true);
  const __m128 levels = _mm_loadu_ps(plan.scaled_levels.data());
  // The bound is far beyond what a byte can absorb, so it alters no result, yet well inside the
  // range of int. Beyond that range the conversion below gives the most negative integer for
  // either sign, which would turn large positive noise into black.
  const __m128 bound = sse2::Splat(1e6f);
  std::array<uint8_t, 4> enabled_bytes;
  for (int i = 0; i < 4; ++i) enabled_bytes[i] = IsChannelEnabled(mode, i) ? 0xFF : 0;
  const __m128i enabled = sse2::Repeat(enabled_bytes);
  int x = 0;
  for (; x + 4 <= row.width; x += 4) {
    // With 100 columns and x = 0 this is 96: columns 96 to 99 are loaded and then reversed to 99,
    // 98, 97, 96, the order in which NoiseRow reads them.
    const int64_t mirrored = plan.width - 4 - x;  // The first of the four mirrored columns.
    // Rows of the four channels' numbers, the mirrored ones reversed, then one pixel a vector.
    __m128 first = _mm_loadu_ps(upright + x), second = _mm_loadu_ps(flipped + x);
    __m128 third = sse2::Shuffle<3, 2, 1, 0>(_mm_loadu_ps(flipped + mirrored));
    __m128 fourth = sse2::Shuffle<3, 2, 1, 0>(_mm_loadu_ps(upright + mirrored));
    _MM_TRANSPOSE4_PS(first, second, third, fourth);
    const __m128 noise[4] = {first, second, third, fourth};
    __m128i codes[4];
    for (int pixel = 0; pixel < 4; ++pixel) {
      const __m128 scaled = _mm_mul_ps(levels, noise[pixel]);
      // The ordered comparison is false for NaN alone, and its zero mask turns that lane into 0.
      // Without it, the maximum would return its second operand, -bound, for NaN.
      const __m128 bounded = _mm_and_ps(_mm_cmpord_ps(scaled, scaled), _mm_min_ps(_mm_max_ps(scaled, -bound), bound));
      codes[pixel] = _mm_cvttps_epi32(bounded);
    }
    const __m128i source = sse2::Load(row.in + 4 * x);
    // Interleaving with zeros widens the unsigned bytes to 16 bits and, in the sums below, to 32
    // bits, one pixel a vector to match `codes`.
    const __m128i low = _mm_unpacklo_epi8(source, _mm_setzero_si128());
    const __m128i high = _mm_unpackhi_epi8(source, _mm_setzero_si128());
    // Each sum saturates to a byte as it is packed.
    const __m128i sums01 = _mm_packs_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, _mm_setzero_si128()), codes[0]),
                                           _mm_add_epi32(_mm_unpackhi_epi16(low, _mm_setzero_si128()), codes[1]));
    const __m128i sums23 = _mm_packs_epi32(_mm_add_epi32(_mm_unpacklo_epi16(high, _mm_setzero_si128()), codes[2]),
                                           _mm_add_epi32(_mm_unpackhi_epi16(high, _mm_setzero_si128()), codes[3]));
    // Disabled channels take their bytes from the source.
    sse2::Store(row.out + 4 * x, sse2::Select(enabled, _mm_packus_epi16(sums01, sums23), source));
  }
  // The last one to three pixels, or all of a row narrower than four. For a width of 10, the loop
  // covers columns 0 to 7 and this call starts at 8; passing x as `first` keeps the table's
  // columns in step.
  if (x < row.width) NoiseRow<uint8_t, 4>(row.From<uint8_t, 4>(x), plan, table_row, mode, x);
}

}  // namespace

int koJXNoiseImg::Init() {
  m_eColor = koJXNoiseColored;
  SetLevel(0.25f);
  m_eType = koJXNoiseUniform;
  SetNoiseSeed(koJXNoiseFixedSeed, 1);
  return oxelSuccess;
}

void koJXNoiseImg::SetLevel(float first, float second, float third, float fourth) {
  kojx::point::SetFour(m_fLevels, first, second, third, fourth);
}

void koJXNoiseImg::GetLevel(float* first, float* second, float* third, float* fourth) const {
  kojx::point::GetFour(m_fLevels, first, second, third, fourth);
}

int koJXNoiseImg::Verify() {
  if (koJXMonadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  if (!IsMaskedLoopFormat(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  if (m_eType != koJXNoiseUniform && m_eType != koJXNoiseNormal) return Fail(oxelErrInvalidNoiseType);
  if (m_eColor != koJXNoiseMonochrome && m_eColor != koJXNoiseColored) return Fail(oxelErrInvalidNoiseColor);
  for (const float level : m_fLevels) {
    // Written as a negated range so that NaN, which fails every comparison, is refused as well.
    if (!(level >= 0 && level <= kMaxLevel)) return Fail(oxelErrNoiseLevelOutOfRange);
  }
  // This relies on the order of the enumerators: a state placed outside these two would be
  // refused, and any new state also needs a case in BaseSeed.
  if (m_eSeedState < koJXNoiseFixedSeed || m_eSeedState > koJXNoiseStoredSeed) return Fail(oxelErrInvalidNoiseSeed);
  // The number is checked in every state, though only koJXNoiseStoredSeed uses it.
  return m_dfSeed >= 0 && m_dfSeed <= kMaxSeed ? oxelSuccess : Fail(oxelErrInvalidNoiseSeed);
}

int koJXNoiseImg::Execute() {
  // All four levels count, even for mono, which uses the first alone.
  if (m_fLevels[0] != 0 || m_fLevels[1] != 0 || m_fLevels[2] != 0 || m_fLevels[3] != 0) {
    return koJXMonadicPixelProc::Execute();
  }
  koJXCopyImg copy;
  processor::AimStage(*this, copy, m_pInput, m_pOutput, m_nProcessingMode);
  copy.SetDefaultColor(m_oDefaultColor);
  // The copying effect is local to this call, so its error code is recorded on this one, where the
  // caller will look for it.
  return copy.Execute() == oxelSuccess ? oxelSuccess : Fail(copy.GetLastError().GetErrorCode());
}

int koJXNoiseImg::DoEffect() {
  if (!IsMaskedLoopFormat(InputFormat())) return Fail(oxelErrFormatNotSupported);
  IWGImage2* table = nullptr;
  float* values = nullptr;
  const int built = BuildNoiseLUT(&table, &values);
  // BuildNoiseLUT can fail after it has created the image, so ownership is taken before the result
  // is tested.
  iptr<IWGImage2> owned;
  owned.Attach(table);
  if (built != oxelSuccess) return oxelFailure;
  return MaskedLoopChannels<uint8_t>(InputFormat()) ? Noise8(values) : Noise16(values);
}

// On success `*values` points into the pixels of `*table` and is valid only as long as that image
// lives. On failure `*table` may still be set, and the caller has to release it.
int koJXNoiseImg::BuildNoiseLUT(IWGImage2** table, float** values) {
  *table = nullptr;
  *values = nullptr;
  const int width = m_oProcessedRegion.size.x, height = m_oProcessedRegion.size.y;
  void* created = nullptr;
  const int result = koJXCreateAndAllocImage(IID_IWGImage2, width, height, QWIF_MONO_FLOAT, 0, &created);
  *table = static_cast<IWGImage2*>(created);
  if (result < 0 || !*table) return Fail(oxelErrOutOfMemory);
  void* pixels = nullptr;
  (*table)->GetPixelArray(&pixels, nullptr);
  if (!pixels) return Fail(oxelErrOutOfMemory);

  CXNRandom<float> random;
  if (m_eType == koJXNoiseUniform) {
    // The numbers reach 1 in size, so the level is the greatest change as a share of full scale:
    // 0.25 on bytes gives at most 63.75.
    random.SetUniform(-1.0f, 1.0f);
  } else {
    random.SetNormal(0.0f, 0.25f);
  }
  // The input's columns: all are drawn, so that the numbers of a column do not depend on the region's width.
  const int64_t first_column = int64_t{m_oProcessedRegion.offset.x} - m_oOutputOffset.x + m_oROI.offset.x;
  int input_width = 0, input_height = 0;
  m_pInput->GetRes(&input_width, &input_height);
  // For an input 100 wide and a region of 20 columns from column 30, each row drops 30 numbers,
  // keeps 20 and drops 50. The second term covers a region that reaches past the input's right
  // edge.
  const int64_t drawn = std::max<int64_t>(input_width, first_column + width);

  uint32_t seed = BaseSeed(m_eSeedState, m_dfSeed);
  float* numbers = static_cast<float*>(pixels);
  for (int row = 0; row < height; ++row, numbers += width) {
    // A row's seed is the state in which the previous row ended plus its own row in the input. The
    // rows must therefore be filled in order, and each must draw its full count, or all later rows
    // would change.
    random.SetXorshift32Seed(seed + Wrap<uint32_t>(GetInputOffsetYFromAdjustedProcessedRegionOffsetY(row)));
    int64_t column = 0;
    for (; column < first_column; ++column) random.GetNumber();
    for (int j = 0; j < width; ++j, ++column) numbers[j] = random.GetNumber();
    for (; column < drawn; ++column) random.GetNumber();
    seed = random.GetXorshift32Seed();
  }
  *values = static_cast<float*>(pixels);
  return oxelSuccess;
}

int koJXNoiseImg::Noise8(float* values) {
  return MaskedLoopChannels<uint8_t>(InputFormat()) ? AddNoise<uint8_t>(values) : oxelSuccess;
}

int koJXNoiseImg::Noise16(float* values) {
  return MaskedLoopChannels<uint16_t>(InputFormat()) ? AddNoise<uint16_t>(values) : oxelSuccess;
}

template <class Sample>
int koJXNoiseImg::AddNoise(const float* values) {
  constexpr float kFullScale = koJXFormat<Sample>::kMax;
  const int channels = MaskedLoopChannels<Sample>(InputFormat());
  const NoisePlan plan = {
      .scaled_levels = {m_fLevels[0] * kFullScale, m_fLevels[1] * kFullScale, m_fLevels[2] * kFullScale,
                        m_fLevels[3] * kFullScale},
      .table = values,
      .width = m_oProcessedRegion.size.x,
      .height = m_oProcessedRegion.size.y,
      .colored = m_eColor == koJXNoiseColored && channels == 4,
  };
  // The table has a row for each row that is written.
  const int first_y = m_oFullProcessedRegion.offset.y;
  // The first row actually written, from which the table's rows are counted when the mode skips
  // lines.
  const int first_written_y = first_y + koJXImageHelper::SkipLine(first_y, m_nProcessingMode);
  // The vector version handles neither a mask nor 16-bit samples nor monochrome noise. It shares
  // NoiseRow's signature, so one pointer can hold either.
  const bool vector = std::is_same_v<Sample, uint8_t> && plan.colored && !m_pMask && m_bUseSSE2;
  const auto add = vector ? ColoredBytesRowSse2 : channels == 4 ? NoiseRow<Sample, 4> : NoiseRow<Sample, 1>;
  // A parallel run may go down the rows, with a negative step; the table's rows go up all the same.
  return ForEachRow({.poll = Poll::kAfterEachRow, .parallel_unless_observed = true}, [&](const Row& row) {
    // Rows 11, 13 and 15 with a step of 2 or -2 take table rows 0, 1 and 2 when 11 is the first
    // one written.
    add(row, plan, (row.y - first_written_y) / std::abs(row.y_step), m_nProcessingMode, 0);
  });
}
