// The recursive blur: a first-order filter, run there and back along whole lines of the input. The three
// methods, for rows, for columns and for both, also differ in how they round.
#include <algorithm>
#include <cstdint>
#include <new>
#include <type_traits>

#include "filter/blur/routines.h"
#include "filter/blur/ycc422_lines.h"
#include "filter/row_writer.h"
#include "jx/filter/blur.h"
#include "jx/pixel/sample_mix.h"

namespace kojx::filter {
namespace {

/// Entries of a line, each of some neighbouring floats that are smoothed side by side.
struct Span {
  float* first;
  ptrdiff_t step;  ///< In floats.
  int count;

  Span Reversed() const { return {first + (count - 1) * step, -step, count}; }
};

class Smoother {
 public:
  Smoother(float radius, float degree) {
    const double feedback = degree * koJXBlurImg::ConvertRadiusToIIRBlurFactor(radius);
    if (feedback >= 0) {
      feedback_ = float(feedback);
      input_weight_ = float(1 - feedback);
    }
  }

  template <int kLanes>
  void Smooth(const Span& span) const {
    RunOneWay<kLanes>(span);
    RunOneWay<kLanes>(span.Reversed());
  }

 private:
  template <int kLanes>
  void RunOneWay(const Span& span) const {
    const float feedback = feedback_;
    const float input_weight = input_weight_;
    float state[kLanes];
    std::copy_n(span.first, kLanes, state);
    for (int i = 0; i < span.count; ++i) {
      float* entry = span.first + i * span.step;
      for (int lane = 0; lane < kLanes; ++lane) state[lane] = state[lane] * feedback + entry[lane] * input_weight;
      std::copy_n(state, kLanes, entry);
    }
  }

  float feedback_ = 0;
  float input_weight_ = 1;
};

bool IsRowsOnly(const BlurJob& job) { return job.method == BlurMethod::kRecursiveRows; }
bool IsColumnsOnly(const BlurJob& job) { return job.method == BlurMethod::kRecursiveColumns; }

/// The input as floats, with the two passes over it. Being a copy, it lets the input be the output.
class WorkingImage {
 public:
  WorkingImage(const BlurJob& job, int samples_per_pixel)
      : job_(job),
        smoothed_(job.input.Contains(job.aperture) ? job.aperture : job.input.Bounds()),
        first_row_(IsRowsOnly(job) ? job.input_origin.y : 0),
        rows_(IsRowsOnly(job) ? job.Height() : job.input.m_Height),
        samples_(ptrdiff_t{job.input.m_Width} * samples_per_pixel),
        plane_(CeilDiv(samples_, kColumnsPerBlock) * kColumnsPerBlock, rows_),
        along_rows_(job.real_radius.x, job.degree) {}

  /// Reads the input and, if the method does so, smooths its columns. False if the run was interrupted.
  template <class T>
  bool LoadAndSmoothColumns(Order first_pass) {
    // As a bordered copy would be, the copy is made in parallel whatever the interrupt: it writes no output.
    const RunStatus loaded = WalkBands(job_.settings, {0, 0, 1, rows_}, [&](const koJXBbox2l& band) {
      for (int i = band.offset.y; i < band.offset.y + band.size.y; ++i) {
        float* padding = std::copy_n(job_.input.PixelAs<const T>(0, first_row_ + i), samples_, plane_[i]);
        std::fill(padding, plane_[i + 1], 0.0f);
      }
    });
    // Nothing but an allocation fails.
    if (loaded.error) throw std::bad_alloc();
    if (IsRowsOnly(job_)) return true;

    const Smoother along_columns(job_.real_radius.y, job_.degree);
    const auto smooth = [&](ptrdiff_t first) {
      const Span columns{plane_[smoothed_.offset.y] + first, plane_.Pitch(), smoothed_.size.y};
      along_columns.Smooth<kColumnsPerBlock>(first_pass == Order::kAscending ? columns : columns.Reversed());
    };
    // The blocks of columns are independent, and go in parallel where the rows of the output would.
    return job_.ForEachPart(size_t(CeilDiv(samples_, kColumnsPerBlock)), [&](size_t first_block, size_t end_block) {
      for (size_t block = first_block; block < end_block; ++block) {
        smooth(ptrdiff_t(block) * kColumnsPerBlock);
        if (job_.IsInterrupted()) return false;
      }
      return true;
    });
  }

  /// The whole row of the input under an output row.
  float* RowUnder(const Row& row) { return plane_[job_.input_origin.y + job_.IndexOf(row) - first_row_]; }

  /// Smooths a line as wide as the input, if the method does so, and gives its first processed pixel.
  template <int kChannels>
  const float* SmoothRow(float* line) const {
    if (!IsColumnsOnly(job_)) {
      along_rows_.Smooth<kChannels>({line + ptrdiff_t{smoothed_.offset.x} * kChannels, kChannels, smoothed_.size.x});
    }
    return line + ptrdiff_t{job_.input_origin.x} * kChannels;
  }

 private:
  static constexpr int kColumnsPerBlock = 64;

  const BlurJob& job_;
  koJXBbox2l smoothed_;
  int first_row_;
  int rows_;
  ptrdiff_t samples_;
  Plane<float> plane_;
  Smoother along_rows_;
};

/// The mean of two whole numbers, with a half rounded up.
float WholeMeanOf(float a, float b) { return float(AverageOfTwo(int(a), int(b))); }

template <class T, int kChannels>
RunStatus RecursiveOf(const BlurJob& job) {
  WorkingImage image(job, kChannels);
  const ptrdiff_t samples = ptrdiff_t{job.Width()} * kChannels;
  if (!image.LoadAndSmoothColumns<T>(Order::kAscending)) return {};

  // Each row smooths its own line of the copy.
  const unsigned mode = IsRowsOnly(job) ? koJXModeAllChannels : job.settings.mode;
  return job.ForEachRowInAnyOrder(samples * sizeof(T), [&](const Row& row) {
    const float* values = image.SmoothRow<kChannels>(image.RowUnder(row));
    T* result = row.Scratch<T>();
    if (job.method == BlurMethod::kRecursive) {
      ConvertSamples<AddHalfAndTruncate<T>>(values, samples, result);
    } else {
      ConvertSamples<RoundToSample<T>>(values, samples, result);
    }
    StoreRow<kChannels>(row, result, mode);
  });
}

template <class T>
RunStatus Recursive422(const BlurJob& job) {
  WorkingImage image(job, 2);
  if (!image.LoadAndSmoothColumns<T>(IsColumnsOnly(job) ? Order::kDescending : Order::kAscending)) return {};

  return job.ForEachRowInAnyOrder(size_t(job.input.m_Width) * 4 * sizeof(float), [&](const Row& row) {
    float* line = row.Scratch<float>();
    if (std::is_integral_v<T> && IsRowsOnly(job)) {
      WidenChroma<WholeMeanOf>(image.RowUnder(row), job.input.m_Width, line);
    } else {
      WidenChroma<AverageOfTwo<float>>(image.RowUnder(row), job.input.m_Width, line);
    }
    const float* values = image.SmoothRow<4>(line);
    if (IsColumnsOnly(job)) {
      ConvertYCbCr444ToYCbCr422<RoundToSample<T>>(values, row);
    } else {
      ConvertYCbCr444ToYCbCr422<AddHalfAndTruncate<T>>(values, row);
    }
  });
}

}  // namespace

// No 16-bit unsigned forms, unlike the other blurs: blur.cpp routes none of those samples here.
RunStatus Recursive(const BlurJob& job) {
  return RunForLayout</*kUnsigned16=*/false>(
      job.layout, [&]<class T, int kChannels> { return RecursiveOf<T, kChannels>(job); },
      [&]<class T> { return Recursive422<T>(job); });
}

}  // namespace kojx::filter
