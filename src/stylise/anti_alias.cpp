#include "jx/stylise/anti_alias.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "jx/base/globals.h"
#include "jx/base/interface_ptr.h"
#include "jx/base/parallel_rows.h"
#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/image/image_tools.h"
#include "jx/pixel/avx2.h"
#include "jx/pixel/sse2.h"
#include "stylise/packed_pixels.h"
#include "stylise/stylise_call.h"

using kojx::stylise::BlendLanes;
using kojx::stylise::FrameRow;
using kojx::stylise::LoadPixel;
using kojx::stylise::SharesMemory;
using kojx::stylise::StorePixel;

namespace {

bool HasFourBytePixels(IWGImage2* image) {
  return image && image->GetPixelSize() == 4 && image->GetPixelSizeAlignment() == 1 && image->GetPixelPtr(0, 0);
}

// Whether `doubled` has room for twice `image`.
bool HoldsTwice(IWGImage2& doubled, IWGImage2& image) {
  return int64_t{doubled.GetResX()} >= 2 * int64_t{image.GetResX()} &&
         int64_t{doubled.GetResY()} >= 2 * int64_t{image.GetResY()};
}

uint32_t Average(uint32_t a, uint32_t b) { return BlendLanes(a, 128, b, 128); }

/// The record of a frame drawn at twice the size, `width` x `height`: its margins doubled too.
void DoubleRecord(ZarnVexor::CommonInfo& info, int width, int height) {
  info.marginLeft *= 2;
  info.marginRight *= 2;
  info.marginBottom *= 2;
  info.marginTop *= 2;
  kojx::stylise::DescribeFrame(info, width, height);
}

/// Whether an image of twice the size of `image` can be described: each side fits an int.
bool CanDouble(IWGImage2& image) {
  return 2 * int64_t{image.GetResX()} <= INT32_MAX && 2 * int64_t{image.GetResY()} <= INT32_MAX;
}

iptr<IWGImage2> MakeDoubled(IWGImage2& image) {
  iptr<IWGImage2> doubled;
  const int64_t width = 2 * int64_t{image.GetResX()}, height = 2 * int64_t{image.GetResY()};
  if (width > INT32_MAX || height > INT32_MAX ||
      koJXCreateAndAllocImage(IID_IWGImage2, int(width), int(height), image.GetFormat(), 0, doubled.Receive()) !=
          oxelResultOk) {
    doubled.Reset();
  }
  return doubled;
}

// One source column of the horizontal pass; every channel of the four is filtered alike.
struct ColumnTaps {
  int centre;
  int weights[4];
  int columns[4];
  int count;
};

// Output rows of a band of the filter down.
constexpr int kBandRows = 16;

// The output value of a sum whose weights total 32: rounded, and shifted arithmetically.
inline int32_t Scaled(int32_t sum) { return (sum + 16) >> 5; }

// The middle output columns of a doubled row from column 2 on, two at a time, in 16-bit lanes, which hold every sum
// (-510 to 8670) exactly. Returns the first column left for the scalar loop.
int AcrossSse2(const unsigned char* in, int32_t* out, int width, int j = 2) {
  const __m128i zero = _mm_setzero_si128(), rounding = _mm_set1_epi16(16);
  // Columns j and j + 1 read the source columns 2j - 4 to 2j + 7.
  for (; 2 * j + 7 <= 2 * width - 1; j += 2) {
    const unsigned char* at = in + 4 * (2 * int64_t{j} - 4);
    const __m128i a = kojx::sse2::Load(at), b = kojx::sse2::Load(at + 16), c = kojx::sse2::Load(at + 32);
    // Each as its two even columns, then its two odd ones.
    const __m128i a_split = _mm_shuffle_epi32(a, 0xD8), b_split = _mm_shuffle_epi32(b, 0xD8);
    const __m128i centre = _mm_unpacklo_epi8(b_split, zero);    // 2j, 2j + 2
    const __m128i right = _mm_unpackhi_epi8(b_split, zero);     // 2j + 1, 2j + 3
    const __m128i far_left = _mm_unpackhi_epi8(a_split, zero);  // 2j - 3, 2j - 1
    const __m128i left = _mm_unpacklo_epi8(                     // 2j - 1, 2j + 1
        _mm_unpacklo_epi32(_mm_shuffle_epi32(a, 3), _mm_shuffle_epi32(b, 1)), zero);
    const __m128i far_right = _mm_unpacklo_epi8(  // 2j + 3, 2j + 5
        _mm_unpacklo_epi32(_mm_shuffle_epi32(b, 3), _mm_shuffle_epi32(c, 1)), zero);
    const __m128i near = _mm_add_epi16(left, right);
    const __m128i sum =
        _mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(centre, 4), _mm_add_epi16(_mm_slli_epi16(near, 3), near)),
                      _mm_add_epi16(far_left, far_right));
    const __m128i scaled = _mm_srai_epi16(_mm_add_epi16(sum, rounding), 5);
    const __m128i sign = _mm_srai_epi16(scaled, 15);
    kojx::sse2::Store(out + 4 * int64_t{j}, _mm_unpacklo_epi16(scaled, sign));
    kojx::sse2::Store(out + 4 * int64_t{j} + 4, _mm_unpackhi_epi16(scaled, sign));
  }
  return j;
}

// AcrossSse2 four columns at a time, as two of its blocks side by side: the lower half of each vector holds columns j
// and j + 1, the upper half j + 2 and j + 3. Returns the first column left for AcrossSse2.
// The 16 bytes at `low` and the 16 after them, which the block two columns on reads in their place.
JX_AVX2 __m256i Halves(const unsigned char* low) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(kojx::sse2::Load(low)), kojx::sse2::Load(low + 16), 1);
}

JX_AVX2 int AcrossAvx2(const unsigned char* in, int32_t* out, int width) {
  const __m256i zero = _mm256_setzero_si256(), rounding = _mm256_set1_epi16(16);
  int j = 2;
  // Columns j to j + 3 read the source columns 2j - 4 to 2j + 11.
  for (; 2 * j + 11 <= 2 * width - 1; j += 4) {
    const unsigned char* at = in + 4 * (2 * int64_t{j} - 4);
    const __m256i a = Halves(at), b = Halves(at + 16), c = Halves(at + 32);
    const __m256i a_split = _mm256_shuffle_epi32(a, 0xD8), b_split = _mm256_shuffle_epi32(b, 0xD8);
    const __m256i centre = _mm256_unpacklo_epi8(b_split, zero);
    const __m256i right = _mm256_unpackhi_epi8(b_split, zero);
    const __m256i far_left = _mm256_unpackhi_epi8(a_split, zero);
    const __m256i left =
        _mm256_unpacklo_epi8(_mm256_unpacklo_epi32(_mm256_shuffle_epi32(a, 3), _mm256_shuffle_epi32(b, 1)), zero);
    const __m256i far_right =
        _mm256_unpacklo_epi8(_mm256_unpacklo_epi32(_mm256_shuffle_epi32(b, 3), _mm256_shuffle_epi32(c, 1)), zero);
    const __m256i near = _mm256_add_epi16(left, right);
    const __m256i sum = _mm256_sub_epi16(
        _mm256_add_epi16(_mm256_slli_epi16(centre, 4), _mm256_add_epi16(_mm256_slli_epi16(near, 3), near)),
        _mm256_add_epi16(far_left, far_right));
    const __m256i scaled = _mm256_srai_epi16(_mm256_add_epi16(sum, rounding), 5);
    const __m256i sign = _mm256_srai_epi16(scaled, 15);
    const __m256i even = _mm256_unpacklo_epi16(scaled, sign), odd = _mm256_unpackhi_epi16(scaled, sign);
    kojx::avx2::Store(out + 4 * int64_t{j}, _mm256_permute2x128_si256(even, odd, 0x20));
    kojx::avx2::Store(out + 4 * int64_t{j} + 8, _mm256_permute2x128_si256(even, odd, 0x31));
  }
  return j;
}

// The first 16 * n values of a middle output row from the five rows about it, clamped to bytes. Returns how many were
// done.
int64_t DownSse2(const int32_t* const rows[5], unsigned char* out, int64_t count, int64_t k = 0) {
  const __m128i rounding = _mm_set1_epi32(16);
  const auto value = [&](int64_t k) {
    const __m128i centre = kojx::sse2::Load(rows[2] + k);
    const __m128i near = _mm_add_epi32(kojx::sse2::Load(rows[1] + k), kojx::sse2::Load(rows[3] + k));
    const __m128i far = _mm_add_epi32(kojx::sse2::Load(rows[0] + k), kojx::sse2::Load(rows[4] + k));
    const __m128i sum =
        _mm_sub_epi32(_mm_add_epi32(_mm_slli_epi32(centre, 4), _mm_add_epi32(_mm_slli_epi32(near, 3), near)), far);
    return _mm_srai_epi32(_mm_add_epi32(sum, rounding), 5);
  };
  for (; k + 16 <= count; k += 16) {
    const __m128i low = _mm_packs_epi32(value(k), value(k + 4)), high = _mm_packs_epi32(value(k + 8), value(k + 12));
    kojx::sse2::Store(out + k, _mm_packus_epi16(low, high));
  }
  return k;
}

// DownSse2 32 values at a time, each 256-bit sum holding eight of them and the packs put back in order. Returns how
// many were done.
JX_AVX2 __m256i DownValues(const int32_t* const rows[5], int64_t k) {
  const __m256i centre = kojx::avx2::Load(rows[2] + k);
  const __m256i near = _mm256_add_epi32(kojx::avx2::Load(rows[1] + k), kojx::avx2::Load(rows[3] + k));
  const __m256i far = _mm256_add_epi32(kojx::avx2::Load(rows[0] + k), kojx::avx2::Load(rows[4] + k));
  const __m256i sum = _mm256_sub_epi32(
      _mm256_add_epi32(_mm256_slli_epi32(centre, 4), _mm256_add_epi32(_mm256_slli_epi32(near, 3), near)), far);
  return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(16)), 5);
}

JX_AVX2 int64_t DownAvx2(const int32_t* const rows[5], unsigned char* out, int64_t count) {
  // The packs work within halves: their bytes come out in groups of four from values k, k + 8, k + 16, k + 24, then
  // k + 4, k + 12, k + 20, k + 28.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int64_t k = 0;
  for (; k + 32 <= count; k += 32) {
    const __m256i low = _mm256_packs_epi32(DownValues(rows, k), DownValues(rows, k + 8));
    const __m256i high = _mm256_packs_epi32(DownValues(rows, k + 16), DownValues(rows, k + 24));
    kojx::avx2::Store(out + k, _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), order));
  }
  return k;
}

// The averages of the first pixels of two rows, 4 at a time: the average of two bytes rounded up is Average's
// ((a + b) * 128 + 128) >> 8 in each channel. Returns how many pixels were done.
int64_t AverageRowsSse2(const unsigned char* above, const unsigned char* below, unsigned char* out, int64_t count,
                        int64_t j = 0) {
  for (; j + 4 <= count; j += 4) {
    kojx::sse2::Store(out + 4 * j, _mm_avg_epu8(kojx::sse2::Load(above + 4 * j), kojx::sse2::Load(below + 4 * j)));
  }
  return j;
}

// The even output row of an input row, 4 input pixels at a time while a fifth follows them: each pixel, then the
// average of it and the next. Returns the first input pixel left.
int WidenSse2(const unsigned char* in, unsigned char* out, int width, int j = 0) {
  for (; j + 5 <= width; j += 4) {
    const __m128i pixels = kojx::sse2::Load(in + 4 * int64_t{j});
    const __m128i between = _mm_avg_epu8(pixels, kojx::sse2::Load(in + 4 * int64_t{j} + 4));
    kojx::sse2::Store(out + 8 * int64_t{j}, _mm_unpacklo_epi32(pixels, between));
    kojx::sse2::Store(out + 8 * int64_t{j} + 16, _mm_unpackhi_epi32(pixels, between));
  }
  return j;
}

// AverageRowsSse2 eight pixels at a time. Returns how many pixels were done.
JX_AVX2 int64_t AverageRowsAvx2(const unsigned char* above, const unsigned char* below, unsigned char* out,
                                int64_t count) {
  int64_t j = 0;
  for (; j + 8 <= count; j += 8) {
    kojx::avx2::Store(out + 4 * j, _mm256_avg_epu8(kojx::avx2::Load(above + 4 * j), kojx::avx2::Load(below + 4 * j)));
  }
  return j;
}

// WidenSse2 eight input pixels at a time while a ninth follows them, the halves' output put back in order. Returns
// the first input pixel left.
JX_AVX2 int WidenAvx2(const unsigned char* in, unsigned char* out, int width) {
  int j = 0;
  for (; j + 9 <= width; j += 8) {
    const __m256i pixels = kojx::avx2::Load(in + 4 * int64_t{j});
    const __m256i between = _mm256_avg_epu8(pixels, kojx::avx2::Load(in + 4 * int64_t{j} + 4));
    const __m256i first = _mm256_unpacklo_epi32(pixels, between), second = _mm256_unpackhi_epi32(pixels, between);
    kojx::avx2::Store(out + 8 * int64_t{j}, _mm256_permute2x128_si256(first, second, 0x20));
    kojx::avx2::Store(out + 8 * int64_t{j} + 32, _mm256_permute2x128_si256(first, second, 0x31));
  }
  return j;
}

}  // namespace

void upsampleImg(IWGImage2* input, IWGImage2* output) {
  if (!HasFourBytePixels(input) || !HasFourBytePixels(output) || !HoldsTwice(*output, *input)) return;
  const int width = input->GetResX(), height = input->GetResY();
  if (width <= 0 || height <= 0) return;
  const int64_t out_width = 2 * int64_t{width};
  const bool sse2 = kojx::UseSse2(), avx2 = sse2 && kojx::UseAvx2();

  // Pass 1: the even rows, each from its input row.
  kojx::RunRows(0, height, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& rows) {
    for (int i = rows.begin(); i < rows.end(); ++i) {
      const unsigned char* in = FrameRow(*input, i);
      unsigned char* out = FrameRow(*output, 2 * i);
      const int widened = avx2   ? WidenSse2(in, out, width, WidenAvx2(in, out, width))
                          : sse2 ? WidenSse2(in, out, width)
                                 : 0;
      for (int j = widened; j + 1 < width; ++j) {
        const uint32_t left = LoadPixel(in + 4 * int64_t{j}), right = LoadPixel(in + 4 * int64_t{j} + 4);
        StorePixel(out + 8 * int64_t{j}, left);
        StorePixel(out + 8 * int64_t{j} + 4, Average(left, right));
      }
      const uint32_t last = LoadPixel(in + 4 * (int64_t{width} - 1));
      StorePixel(out + 4 * (out_width - 2), last);
      StorePixel(out + 4 * (out_width - 1), last);
    }
  });
  // Pass 2: the odd rows between them.
  kojx::RunRows(0, height - 1, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& rows) {
    for (int i = rows.begin(); i < rows.end(); ++i) {
      const unsigned char* above = FrameRow(*output, 2 * i);
      const unsigned char* below = FrameRow(*output, 2 * i + 2);
      unsigned char* out = FrameRow(*output, 2 * i + 1);
      const int64_t averaged =
          avx2   ? AverageRowsSse2(above, below, out, out_width, AverageRowsAvx2(above, below, out, out_width))
          : sse2 ? AverageRowsSse2(above, below, out, out_width)
                 : 0;
      for (int64_t j = averaged; j < out_width; ++j) {
        StorePixel(out + 4 * j, Average(LoadPixel(above + 4 * j), LoadPixel(below + 4 * j)));
      }
    }
  });
  std::memmove(FrameRow(*output, 2 * height - 1), FrameRow(*output, 2 * height - 2), size_t(4 * out_width));
}

namespace ZarnVexor {

void setupAntiAlias(IWGImage2** output, IWGImage2** input, IWGImage2** input2, CommonInfo& info) {
  if (!info.antiAlias || !output || !*output || !input || !*input) return;
  iptr<IWGImage2> doubled_output = MakeDoubled(**output);
  iptr<IWGImage2> doubled_input = MakeDoubled(**input);
  iptr<IWGImage2> doubled_input2;
  const bool second = input2 && *input2;
  if (second) doubled_input2 = MakeDoubled(**input2);
  const bool made = doubled_output && doubled_input && (!second || doubled_input2);
  if (made) {
    upsampleImg(*input, doubled_input);
    if (second) upsampleImg(*input2, doubled_input2);
    DoubleRecord(info, doubled_output->GetResX(), doubled_output->GetResY());
  }
  *output = doubled_output.Detach();
  *input = doubled_input.Detach();
  if (second) *input2 = doubled_input2.Detach();
}

void filterDecimateImg(IWGImage2* doubled, IWGImage2* output) {
  if (!HasFourBytePixels(doubled) || !HasFourBytePixels(output) || !HoldsTwice(*doubled, *output)) return;
  const int width = output->GetResX(), height = output->GetResY();
  if (width < 3 || height < 3) return;
  const int source_rows = 2 * height;

  // The output rows go in bands. A band first filters across the rows of the doubled image that it reads and that
  // its task has not filtered yet, into a ring of rows of four signed values for each output column, in the order of
  // the source's bytes; then it filters down. An output that shares memory with the doubled image is written only
  // once every row has been filtered across, in one band.
  const int64_t sum_row = 4 * int64_t{width};
  const bool shared = SharesMemory(*doubled, *output);
  const int band_rows = shared ? height : kBandRows;
  const int ring_rows = shared ? source_rows : 2 * kBandRows + 4;
  // A task that finds no memory for its ring borrows this one, which is made before anything is written; the one
  // band of a shared output draws on it alone.
  kojx::AlignedBuffer<int32_t> spare(ring_rows, sum_row);
  if (!spare) throw int{kResultNullImage};
  std::mutex spare_lock;

  // The kernel (-1, 0, 9, 16, 9, 0, -1) on even columns, mirrored at both edges.
  const auto edge_taps = [&](int j) -> ColumnTaps {
    if (j == 0) return {0, {16, 18, -2, 0}, {0, 1, 3, 0}, 3};
    if (j == 1) return {2, {16, 8, 9, -1}, {2, 1, 3, 5}, 4};
    return {2 * j, {16, 9, 8, -1}, {2 * j, 2 * j + 1, 2 * j - 1, 2 * j - 3}, 4};
  };
  const ColumnTaps edges[3] = {edge_taps(0), edge_taps(1), edge_taps(width - 1)};
  const bool sse2 = kojx::UseSse2(), avx2 = sse2 && kojx::UseAvx2();
  const auto filter_across = [&](int r, int32_t* out) {
    const unsigned char* in = FrameRow(*doubled, r);
    for (const ColumnTaps& taps : edges) {
      const int j = taps.centre == 0 ? 0 : taps.centre == 2 ? 1 : width - 1;
      for (int channel = 0; channel < 4; ++channel) {
        int32_t sum = 0;
        for (int k = 0; k < taps.count; ++k) sum += taps.weights[k] * in[4 * taps.columns[k] + channel];
        out[4 * j + channel] = Scaled(sum);
      }
    }
    const int scalar_from = avx2   ? AcrossSse2(in, out, width, AcrossAvx2(in, out, width))
                            : sse2 ? AcrossSse2(in, out, width)
                                   : 2;
    for (int64_t k = 4 * int64_t{scalar_from}; k < 4 * (int64_t{width} - 1); ++k) {
      // Sample k of the output comes from sample 2k - (k mod 4) of the doubled row: its channel at column 2j.
      const unsigned char* centre = in + 2 * k - k % 4;
      out[k] = Scaled(16 * centre[0] + 9 * (centre[-4] + centre[4]) - (centre[-12] + centre[12]));
    }
  };

  // Down the columns: the outer taps lie two rows out, and rows 0, 1 and the last have forms of their own.
  struct Taps {
    const int32_t* rows[5];
    int32_t weights[5];
  };
  const auto taps_of = [&](int i, const auto& row_of) -> Taps {
    const int last = height - 1;
    if (i == 0) return {{row_of(0), row_of(1), row_of(2), row_of(2), row_of(2)}, {16, 18, -2, 0, 0}};
    if (i == 1) return {{row_of(2), row_of(1), row_of(3), row_of(4), row_of(4)}, {16, 8, 9, -1, 0}};
    if (i == last) {
      return {{row_of(2 * last), row_of(2 * last - 1), row_of(2 * last - 2), row_of(2 * last), row_of(2 * last)},
              {16, 18, -2, 0, 0}};
    }
    return {{row_of(2 * i), row_of(2 * i - 1), row_of(2 * i + 1), row_of(2 * i - 2), row_of(2 * i + 2)},
            {16, 9, 9, -1, -1}};
  };
  const auto write_row = [&](int i, const auto& row_of) {
    const Taps taps = taps_of(i, row_of);
    unsigned char* out = FrameRow(*output, i);
    int64_t k = 0;
    if (sse2 && i >= 2 && i < height - 1) {
      // The rows two above to two below, in order.
      const int32_t* const about[5] = {taps.rows[3], taps.rows[1], taps.rows[0], taps.rows[2], taps.rows[4]};
      k = avx2 ? DownSse2(about, out, sum_row, DownAvx2(about, out, sum_row)) : DownSse2(about, out, sum_row);
    }
    for (; k < sum_row; ++k) {
      int32_t sum = 0;
      for (int t = 0; t < 5; ++t) sum += taps.weights[t] * taps.rows[t][k];
      out[k] = static_cast<unsigned char>(kojx::Clamp(Scaled(sum), 0, 255));
    }
  };

  // The bands of a task, in order, so that the rows that two bands read are filtered across once.
  const auto run_bands = [&](int first_band, int end_band, int32_t* ring) {
    const auto row_of = [&](int r) -> const int32_t* { return ring + int64_t{r % ring_rows} * sum_row; };
    int filtered = -1;  // the last row filtered across
    for (int band = first_band; band < end_band; ++band) {
      const int first = band * band_rows, end = std::min(height, first + band_rows);
      // Row i reads the rows from 2i - 2 to 2i + 2 that there are, and no row past 2 * height - 2.
      const int low = std::max(0, 2 * first - 2), high = std::min(source_rows - 2, 2 * end);
      for (int r = std::max(low, filtered + 1); r <= high; ++r)
        filter_across(r, ring + int64_t{r % ring_rows} * sum_row);
      filtered = high;
      for (int i = first; i < end; ++i) write_row(i, row_of);
    }
  };
  const int bands = (height + band_rows - 1) / band_rows;
  kojx::RunRows(0, bands, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& range) {
    if (!shared) {
      kojx::AlignedBuffer<int32_t> ring(ring_rows, sum_row);
      if (ring) return run_bands(range.begin(), range.end(), ring.data());
    }
    const std::lock_guard lock(spare_lock);
    run_bands(range.begin(), range.end(), spare.data());
  });
}

}  // namespace ZarnVexor

namespace kojx::stylise {

AntiAliasedRun::AntiAliasedRun(ZarnVexor::CommonInfo& info, IWGImage2* output, IWGImage2* input, IWGImage2* input2)
    : caller_output_(output), caller_input_(input), caller_input2_(input2) {
  if (!info.antiAlias || !output || !input || output->GetResX() < 3 || output->GetResY() < 3) return;
  IWGImage2 *work_output = output, *work_input = input, *work_input2 = input2;
  ZarnVexor::setupAntiAlias(&work_output, &work_input, input2 ? &work_input2 : nullptr, info);
  output_.Attach(work_output);
  input_.Attach(work_input);
  if (input2) input2_.Attach(work_input2);
  active_ = true;
  if (!output_ || !input_ || (input2 && !input2_)) {
    active_ = false;
    result_ = ZarnVexor::kResultNoMemory;
  }
}

void AntiAliasedRun::Finish() {
  if (active_) ZarnVexor::filterDecimateImg(output_, caller_output_);
}

int AntiAliasedRun::MoveRecordOnly(ZarnVexor::CommonInfo& info, IWGImage2* output, IWGImage2* input,
                                   IWGImage2* input2) {
  if (!info.antiAlias || !output || !input || output->GetResX() < 3 || output->GetResY() < 3)
    return ZarnVexor::kResultOk;
  for (IWGImage2* image : {output, input, input2}) {
    if (image && !CanDouble(*image)) return ZarnVexor::kResultNoMemory;
  }
  DoubleRecord(info, 2 * output->GetResX(), 2 * output->GetResY());
  return ZarnVexor::kResultOk;
}

}  // namespace kojx::stylise
