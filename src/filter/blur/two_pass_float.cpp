// The two-pass blurs in floating point.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "filter/blur/routines.h"
#include "filter/blur/two_pass.h"
#include "filter/blur/ycc422_lines.h"
#include "filter/row_writer.h"
#include "jx/pixel/sample_mix.h"

namespace kojx::filter {
namespace {

template <class T>
float ToFloat(T sample) {
  return float(sample);
}

/// Blurs lines of one length.
class FloatFilter {
 public:
  /// Single precision takes four channels.
  FloatFilter(Window window, int length, int channels, bool single_precision)
      : window_(window),
        length_(length),
        channels_(channels),
        single_precision_(single_precision),
        scratch_(Allocate<float>(length, channels)) {}

  void Blur(float* line) {
    window_.RunBothWays(channels_, length_, line, scratch_.data(), [&](unsigned count, float* in, float* out) {
      if (single_precision_) {
        window_->Execute1PassRGBA_SSE2(count, in, out);
      } else {
        window_->Execute1Pass(channels_, count, in, out);
      }
    });
  }

 private:
  Window window_;
  int length_;
  int channels_;
  bool single_precision_;
  AlignedBuffer<float> scratch_;
};

/// There is no result if the run was interrupted.
template <class T>
std::optional<Plane<float>> BlurColumns(const BlurJob& job, const SourceRows<T>& source, bool single_precision) {
  Plane<float> result = PlaneFor<float>(job, source);
  const auto new_filter = [&] {
    return [filter = FloatFilter(Window::AlongColumns(job), source.Count(), 4, single_precision)](Plane<float>& lines,
                                                                                                  int columns) mutable {
      for (int line = 0; 4 * line < columns; ++line) filter.Blur(lines[line]);
    };
  };
  if (!FilterColumns<ToFloat<T>>(job, source, 0, result, new_filter)) return std::nullopt;
  return result;
}

/// How many leading pixels of a row are rounded and masked as whole vectors of S2.14 or float samples are. That takes a
/// mask, if any, with the pixel size of the image, except in float RGBA.
template <class T, int kChannels>
int VectorPixels(const Row& row) {
  constexpr int kPixelSize = kChannels * sizeof(T);
  constexpr int kPerVector = sizeof(__m128) / kPixelSize;
  const bool mask_suits = !row.mask || row.mask.step == kPixelSize || kPerVector == 1;
  return mask_suits ? row.width / kPerVector * kPerVector : 0;
}

/// `result` is scratch for one row.
template <class T, int kChannels>
void WriteRow(const Row& row, const float* values, int vector_pixels, unsigned mode, T* result) {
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
  StoreRow<kChannels>(row, result, mode);
}

/// Writes only the whole vectors of an S2.14 row. Gives their pixels, or 0 without memory.
template <int kChannels>
int WriteWholeVectors(Row row, const float* values, unsigned mode) {
  row.width = VectorPixels<int16_t, kChannels>(row);
  AlignedBuffer<int16_t> result(row.width, kChannels);
  if (row.width < 1 || !result) return 0;
  WriteRow<int16_t, kChannels>(row, values, row.width, mode, result.data());
  return row.width;
}

template <class T, int kChannels>
RunStatus FloatWindowsOf(const BlurJob& given) {
  // Every column goes the same way, so each that the edges repeat is blurred once.
  const ReachedPixels<T, kChannels> reached(given, 1);
  const BlurJob& job = reached.Job();
  // Mono runs in double precision, except down the columns of S2.14 and float under the exponential window.
  const bool vector_columns = kChannels == 4 || (std::is_signed_v<T> && job.method == BlurMethod::kFloatExponential);
  auto plane = BlurColumns(job, reached.Rows(), job.sse2 && vector_columns);
  if (!plane || !PollForTheWholeLine(job, reached)) return {};

  // Each row blurs its own line, which is the plane's where the columns of the plane are those of the line.
  return job.ForEachRowInAnyOrder([&] {
    return
        [&, filter = FloatFilter(Window::AlongRows(job), reached.LineLength(), kChannels, job.sse2 && kChannels == 4),
         spread = reached.template NewLine<float>(),
         result = Allocate<T>(job.Width(), kChannels)](const Row& row) mutable {
          float* line = reached.Spread((*plane)[job.IndexOf(row)], spread.data());
          filter.Blur(line);
          const float* values = line + ptrdiff_t{job.radius.x} * kChannels;
          const int vector_pixels = job.sse2 && std::is_signed_v<T> ? VectorPixels<T, kChannels>(row) : 0;
          WriteRow<T, kChannels>(row, values, vector_pixels, job.settings.mode, result.data());
        };
  });
}

template <class T>
RunStatus FloatWindows422(const BlurJob& job) {
  const LoadedSpan<T> span(job);
  auto plane = BlurColumns(job, span.Rows(), job.sse2);
  if (!plane) return {};

  const Entry<float> edge = span.EdgeEntry(ToFloat<T>);
  return job.ForEachRowInAnyOrder([&] {
    return [&, filter = FloatFilter(Window::AlongRows(job), span.LineLength(), 4, job.sse2),
            line = Allocate<float>(span.LineLength(), 4)](const Row& row) mutable {
      span.template BuildLine<AverageOfTwo<float>>((*plane)[job.IndexOf(row)], edge, line.data());
      filter.Blur(line.data());
      ConvertYCbCr444ToYCbCr422<AddHalfAndTruncate<T>>(line.data() + 4 * ptrdiff_t{span.FirstOutput()}, row);
    };
  });
}

}  // namespace

RunStatus FloatWindows(const BlurJob& job) {
  return RunForLayout(
      job.layout, [&]<class T, int kChannels> { return FloatWindowsOf<T, kChannels>(job); },
      [&]<class T> { return FloatWindows422<T>(job); });
}

}  // namespace kojx::filter

int koJXBlur2Pass1D::TwoPassConvolveWriteOutput_SSE2(const float* values, const short* input, int count,
                                                     unsigned channels, unsigned processing_mode, short* out,
                                                     const short* mask, int mask_pixel_bytes) {
  using namespace kojx::filter;
  const kojx::Row row = RowFromPointers(count, input, out, mask, mask_pixel_bytes);
  if (channels == 4) return WriteWholeVectors<4>(row, values, processing_mode);
  return channels == 1 ? WriteWholeVectors<1>(row, values, processing_mode) : 0;
}
