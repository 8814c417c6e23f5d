#include "filter/convolve/routines.h"

#include <algorithm>
#include <span>
#include <type_traits>
#include <vector>

#include "filter/convolve/taps.h"
#include "filter/convolve/taps_sse2.h"
#include "filter/row_writer.h"

namespace kojx::filter {
namespace {

// ---- Where the taps lie

template <class T, int kChannels>
TapGrid WholeKernel(const ConvolveJob& job) {
  return {job.kernel, job.radius, kChannels, job.images.in->m_LineJump / ptrdiff_t{sizeof(T)}};
}

TapGrid HorizontalFactor(const ConvolveJob& job, int channels) {
  return {job.horizontal, {job.radius.x, 0}, channels, 0};
}

TapGrid VerticalFactor(const ConvolveJob& job, ptrdiff_t pitch) { return {job.vertical, {0, job.radius.y}, 0, pitch}; }

// ---- Float sums

float AsIs(float value) { return value; }

template <class T>
struct FloatSumToSample {
  float offset;

  T operator()(float sum) const {
    if constexpr (std::is_same_v<T, uint8_t>) {
      return TruncSaturate<T>(sum + (offset + 0.5f));
    } else if constexpr (std::is_same_v<T, uint16_t>) {
      return TruncSaturate<T>(sum + 0.5f + offset);
    } else if constexpr (std::is_same_v<T, int16_t>) {
      const float value = sum + s_fS2_14Unity * offset;
      return value > INT16_MIN ? RoundToSample<T>(value) : T{INT16_MIN};
    } else {
      return sum + offset;
    }
  }
};

// ---- 16.16 sums. They are signed, but held unsigned so that outlandish weights wrap.

constexpr float kFixedOne = 65536;

uint32_t TruncatedWeight(float weight) { return Wrap<uint32_t>(TruncSaturate<int32_t>(weight * kFixedOne)); }
uint32_t RoundedWeight(float weight) { return Wrap<uint32_t>(RoundSaturate<int32_t>(weight * kFixedOne)); }
int32_t RoundFixedSum(uint32_t sum) { return Wrap<int32_t>(sum + 0x8000) >> 16; }

auto FixedSumToByte(float offset) {
  return [bias = TruncatedWeight(offset)](uint32_t sum) { return Saturate<uint8_t>(RoundFixedSum(sum + bias)); };
}

// ---- Passes

template <class T>
T MixScalar(T source, T result, T mask) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    return LerpTable(source, result, mask);
  } else {
    return mask > 0 ? MixLinear(source, result, mask) : source;
  }
}

/// Writes the output. `compute(row, result)` gives the samples of one row.
template <class T, int kChannels, class Compute>
RunStatus WriteRows(const ConvolveJob& job, Compute compute) {
  const size_t samples = size_t(job.Width()) * kChannels;
  return job.ForEachRowInAnyOrder(samples * sizeof(T), [&](const Row& row) {
    if (T* out = PlainOutput<kChannels, T>(row, job.settings.mode)) return compute(row, std::span(out, samples));
    const std::span<T> result(row.Scratch<T>(), samples);
    compute(row, result);
    MaskAndStoreRow<kChannels, MixScalar<T>>(row, result.data(), job.settings.mode);
  });
}

/// The same for the SSE2 routines, where `compute` gives the whole pairs of pixels. The last pixel of an odd width is
/// that of OnePassFloat.
template <class Compute>
RunStatus WritePixelPairs(const ConvolveJob& job, Compute compute) {
  const int paired = job.Width() / 2 * 2;
  const ptrdiff_t paired_samples = ptrdiff_t{paired} * 4;
  const bool has_lone_pixel = paired < job.Width();
  const auto taps = has_lone_pixel ? ListTaps(WholeKernel<uint8_t, 4>(job), AsIs) : std::vector<Tap<float>>();

  return job.ForEachRowInAnyOrder(size_t(job.Width()) * 4, [&](const Row& row) {
    uint8_t* const out = PlainOutput<4, uint8_t>(row, job.settings.mode);
    uint8_t* const result = out ? out : row.Scratch<uint8_t>();
    compute(row, std::span(result, paired_samples));
    MaskPixels<4, LerpMinMax>(row, 0, paired, result);
    if (has_lone_pixel) {
      SumTaps(taps, row.in + paired_samples, 4, result + paired_samples, FloatSumToSample<uint8_t>{job.offset});
      MaskPixels<4, LerpTable>(row, paired, row.width, result);
    }
    if (!out) StoreRow<4>(row, result, job.settings.mode);
  });
}

/// The horizontal sums of every row of the bordered copy.
template <class Sum>
class RowSums {
 public:
  RowSums(const ConvolveJob& job, ptrdiff_t samples_per_row)
      : job_(job), rows_(job.Height() + 2 * job.radius.y), sums_(samples_per_row, rows_) {}

  /// Calls `sum_row(centers, count, sums)` for each row, where `sum_row = new_summer()` holds whatever scratch memory
  /// it needs. The rows are independent: where the rows of the output would go in parallel, so do these, each band with
  /// a summer of its own. False if the run was interrupted, which is seen after each row, as in the output.
  template <class T, class NewSummer>
  bool Compute(NewSummer new_summer) {
    const koJXVector2l origin = job_.images.region.offset;
    const auto sum = [&](auto& sum_row, int i) {
      sum_row(job_.images.in->PixelAs<const T>(origin.x, origin.y - job_.radius.y + i), sums_.Pitch(), sums_[i]);
    };
    if (job_.RunsInParallel()) {
      const RunStatus status = WalkBands(job_.settings, {0, 0, 1, rows_}, [&](const koJXBbox2l& band) {
        auto sum_row = new_summer();
        for (int i = band.offset.y; i < band.offset.y + band.size.y; ++i) sum(sum_row, i);
      });
      // Nothing but an allocation fails.
      if (status.error) throw std::bad_alloc();
      return true;
    }
    auto sum_row = new_summer();
    for (int i = 0; i < rows_; ++i) {
      sum(sum_row, i);
      if (job_.IsInterrupted()) return false;
    }
    return true;
  }

  TapGrid VerticalTaps() const { return VerticalFactor(job_, sums_.Pitch()); }
  const Sum* CentersOf(const Row& row) { return sums_[job_.IndexOf(row) + job_.radius.y]; }

 private:
  const ConvolveJob& job_;
  int rows_;
  Plane<Sum> sums_;
};

template <class T, int kChannels, class ToWeight, class ToSample>
RunStatus OnePass(const ConvolveJob& job, ToWeight to_weight, ToSample to_sample) {
  const auto taps = ListTaps(WholeKernel<T, kChannels>(job), to_weight);
  return WriteRows<T, kChannels>(job, [&](const Row& row, std::span<T> result) {
    SumTaps(taps, row.In<T>(), std::ssize(result), result.data(), to_sample);
  });
}

/// `kCarry` turns a horizontal sum into what the vertical pass reads.
template <class T, int kChannels, auto kCarry, class ToWeight, class ToSample>
RunStatus TwoPasses(const ConvolveJob& job, ToWeight to_weight, ToSample to_sample) {
  using Carried = decltype(kCarry(0));
  RowSums<Carried> row_sums(job, ptrdiff_t{job.Width()} * kChannels);
  const auto across = ListTaps(HorizontalFactor(job, kChannels), to_weight);
  const auto along = ListTaps(row_sums.VerticalTaps(), to_weight);

  const auto sum_row = [&](const T* centers, ptrdiff_t count, Carried* sums) {
    SumTaps(across, centers, count, sums, [](auto sum) { return kCarry(sum); });
  };
  if (!row_sums.template Compute<T>([&] { return sum_row; })) return {};
  return WriteRows<T, kChannels>(job, [&](const Row& row, std::span<T> result) {
    SumTaps(along, row_sums.CentersOf(row), std::ssize(result), result.data(), to_sample);
  });
}

}  // namespace

template <class T, int kChannels>
RunStatus OnePassFloat(const ConvolveJob& job) {
  return OnePass<T, kChannels>(job, AsIs, FloatSumToSample<T>{job.offset});
}

template <class T, int kChannels>
RunStatus TwoPassesFloat(const ConvolveJob& job) {
  return TwoPasses<T, kChannels, AsIs>(job, AsIs, FloatSumToSample<T>{job.offset});
}

template <int kChannels>
RunStatus OnePassFixed(const ConvolveJob& job) {
  return OnePass<uint8_t, kChannels>(job, TruncatedWeight, FixedSumToByte(job.offset));
}

RunStatus TwoPassesFixed(const ConvolveJob& job) {
  return TwoPasses<uint8_t, 4, RoundFixedSum>(job, RoundedWeight, FixedSumToByte(job.offset));
}

RunStatus OnePassSse2(const ConvolveJob& job) {
  const Q15Taps taps(WholeKernel<uint8_t, 4>(job), UINT8_MAX);
  return WritePixelPairs(
      job, [&](const Row& row, std::span<uint8_t> result) { taps.Sum(row.in, std::ssize(result), result.data()); });
}

RunStatus TwoPassesSse2(const ConvolveJob& job) {
  RowSums<int16_t> row_sums(job, ptrdiff_t{job.Width() / 2} * 8);
  const Q15Taps across(HorizontalFactor(job, 4), UINT8_MAX);
  const Q15Taps along(row_sums.VerticalTaps(), across.LargestResult());

  // A row is widened once, rather than for every tap.
  const ptrdiff_t margin = 4 * ptrdiff_t{job.radius.x};
  const auto new_summer = [&] {
    return [&, words = Allocate<int16_t>(job.images.in->m_Width, 4)](const uint8_t* centers, ptrdiff_t count,
                                                                     int16_t* sums) mutable {
      std::copy_n(centers - margin, words.size(), words.data());
      across.Sum(words.data() + margin, count, sums);
    };
  };
  if (!row_sums.Compute<uint8_t>(new_summer)) return {};
  return WritePixelPairs(job, [&](const Row& row, std::span<uint8_t> result) {
    along.Sum(row_sums.CentersOf(row), std::ssize(result), result.data());
  });
}

template RunStatus OnePassFloat<uint8_t, 1>(const ConvolveJob&);
template RunStatus OnePassFloat<uint8_t, 4>(const ConvolveJob&);
template RunStatus OnePassFloat<uint16_t, 1>(const ConvolveJob&);
template RunStatus OnePassFloat<uint16_t, 4>(const ConvolveJob&);
template RunStatus OnePassFloat<int16_t, 4>(const ConvolveJob&);
template RunStatus OnePassFloat<float, 4>(const ConvolveJob&);
template RunStatus TwoPassesFloat<uint8_t, 1>(const ConvolveJob&);
template RunStatus TwoPassesFloat<uint8_t, 4>(const ConvolveJob&);
template RunStatus TwoPassesFloat<uint16_t, 1>(const ConvolveJob&);
template RunStatus TwoPassesFloat<uint16_t, 4>(const ConvolveJob&);
template RunStatus OnePassFixed<1>(const ConvolveJob&);
template RunStatus OnePassFixed<4>(const ConvolveJob&);

}  // namespace kojx::filter
