// The two-pass blurs in floating point.
#include <cstdint>
#include <type_traits>

#include "filter/blur/routines.h"
#include "filter/blur/two_pass_columns.h"
#include "filter/blur/ycc422_lines.h"
#include "filter/row_writer.h"

namespace kojx::filter {
namespace {

template <class T>
float ToFloat(T sample) {
  return float(sample);
}

template <class T>
std::optional<Plane<float>> BlurColumns(const BlurJob& job, const SourceRows<T>& source, bool double_precision) {
  const auto filter = ColumnFilter(job);
  auto scratch = Allocate<float>(source.Count(), 4);
  return FilterColumns<ToFloat<T>>(job, source, [&](Plane<float>& lines, int columns) {
    for (int line = 0; 4 * line < columns; ++line) {
      if (double_precision) {
        filter->Execute(4, source.Count(), lines[line], scratch.data());
      } else {
        filter->ExecuteRGBA(source.Count(), lines[line], scratch.data());
      }
    }
  });
}

/// How many leading pixels of a row are rounded and masked as whole vectors of S2.14 or float samples are. That takes a
/// mask, if any, with the pixel size of the image, except in float RGBA.
template <class T, int kChannels>
int VectorPixels(const BlurJob& job, const Row& row) {
  constexpr int kPixelSize = kChannels * sizeof(T);
  constexpr int kPerVector = sizeof(__m128) / kPixelSize;
  const bool mask_suits = !row.mask || row.mask.step == kPixelSize || kPerVector == 1;
  return job.sse2 && mask_suits ? row.width / kPerVector * kPerVector : 0;
}

template <class T, int kChannels>
void WriteRow(const BlurJob& job, const Row& row, const float* values, T* result) {
  const int vector_pixels = std::is_signed_v<T> ? VectorPixels<T, kChannels>(job, row) : 0;
  const ptrdiff_t done = ptrdiff_t{vector_pixels} * kChannels;
  if constexpr (std::is_same_v<T, int16_t>) {
    ConvertSamples<RoundHalfToEven>(values, done, result);
    MaskPixels<kChannels, MixLinear<T>>(row, 0, vector_pixels, result);
  } else if constexpr (std::is_same_v<T, float>) {
    std::copy_n(values, done, result);
    MaskPixels<kChannels, MixClamped>(row, 0, vector_pixels, result);
  }
  ConvertSamples<AddHalfAndTruncate<T>>(values + done, ptrdiff_t{row.width} * kChannels - done, result + done);
  MaskPixels<kChannels, MixLinear<T>>(row, vector_pixels, row.width, result);
  StoreRow<kChannels>(row, result, job.settings.mode);
}

}  // namespace

template <class T, int kChannels>
RunStatus Convolve2PassFloat(const BlurJob& job) {
  // Mono runs in double precision, except down the columns of S2.14 and float under the exponential window.
  const bool vector_columns = kChannels == 4 || (std::is_signed_v<T> && job.window == WindowShape::kExponential);
  auto plane = BlurColumns(job, BorderedRows<T, kChannels>(job), !vector_columns);
  if (!plane) return {};

  const auto filter = RowFilter(job);
  const int length = job.images.in->m_Width;
  auto scratch = Allocate<float>(length, kChannels);
  auto result = Allocate<T>(job.Width(), kChannels);
  return job.ForEachRow([&](const Row& row) {
    float* line = (*plane)[job.IndexOf(row)];
    if constexpr (kChannels == 4) {
      filter->ExecuteRGBA(length, line, scratch.data());
    } else {
      filter->Execute(kChannels, length, line, scratch.data());
    }
    WriteRow<T, kChannels>(job, row, line + ptrdiff_t{job.radius.x} * kChannels, result.data());
  });
}

template <class T>
RunStatus Convolve2PassYCbCr422Float(const BlurJob& job) {
  const LoadedSpan<T> span(job);
  auto plane = BlurColumns(job, span.Rows(), /*double_precision=*/false);
  if (!plane) return {};

  const auto filter = RowFilter(job);
  const Entry<float> edge = span.EdgeEntry(ToFloat<T>);
  auto line = Allocate<float>(span.LineLength(), 4);
  auto scratch = Allocate<float>(span.LineLength(), 4);
  return job.ForEachRow([&](const Row& row) {
    span.template BuildLine<MeanOf>((*plane)[job.IndexOf(row)], edge, line.data());
    filter->ExecuteRGBA(span.LineLength(), line.data(), scratch.data());
    ConvertYCbCr444ToYCbCr422<AddHalfAndTruncate<T>>(line.data() + 4 * ptrdiff_t{span.FirstOutput()}, row);
  });
}

template RunStatus Convolve2PassFloat<uint8_t, 1>(const BlurJob&);
template RunStatus Convolve2PassFloat<uint8_t, 4>(const BlurJob&);
template RunStatus Convolve2PassFloat<uint16_t, 1>(const BlurJob&);
template RunStatus Convolve2PassFloat<uint16_t, 4>(const BlurJob&);
template RunStatus Convolve2PassFloat<int16_t, 1>(const BlurJob&);
template RunStatus Convolve2PassFloat<int16_t, 4>(const BlurJob&);
template RunStatus Convolve2PassFloat<float, 1>(const BlurJob&);
template RunStatus Convolve2PassFloat<float, 4>(const BlurJob&);
template RunStatus Convolve2PassYCbCr422Float<uint8_t>(const BlurJob&);
template RunStatus Convolve2PassYCbCr422Float<int16_t>(const BlurJob&);
template RunStatus Convolve2PassYCbCr422Float<float>(const BlurJob&);

}  // namespace kojx::filter
