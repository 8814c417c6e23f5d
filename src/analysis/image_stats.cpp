/*
 * Computes statistics for each of the four channels of an 8-bit image, reading the pixels anew on
 * every call and keeping no result. The getters first demand the exact RGBA format, then hand over
 * to a worker that checks again by pixel size and pitch, so a worker can also be called by itself.
 * The workers gather sums, counts or extremes through Pass and deliver them in the channels'
 * memory order. A null output pointer means that the caller doesn't want that channel.
 */
#include "jx/analysis/image_stats.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "jx/format/format.h"
#include "jx/processor/run_plan.h"
#include "processor/refusal.h"

namespace {

using Outputs = std::array<double*, 4>;

void Write(const Outputs& out, const std::array<double, 4>& values) {
  for (int c = 0; c < 4; ++c) {
    if (out[c]) *out[c] = values[c];
  }
}

/// 256 counts per channel.
using Histograms = std::array<std::array<uint32_t, 256>, 4>;

/// The value at `rank` (from 0) of the sorted channel.
int ValueAtRank(const std::array<uint32_t, 256>& counts, uint64_t rank) {
  // Adds up counts until they pass the rank. With two pixels of value 10 and one of 20, ranks 0
  // and 1 give 10 and rank 2 gives 20.
  uint64_t total = 0;
  for (int value = 0; value < 256; ++value) {
    total += counts[value];
    if (total > rank) return value;
  }
  // Reached only when the rank is not below the number of pixels counted.
  return 255;
}

}  // namespace

/// One reading of the image, row by row through the image itself.
struct koJXImageStats::Pass {
  // Borrowed without a reference of its own, so a Pass must not outlive the caller's hold on the
  // image.
  IWGImage* image;
  int width = 0;
  int height = 0;

  explicit Pass(IWGImage* image) : image(image) { image->GetRes(&width, &height); }

  // Widened before multiplying: 70000 x 70000 pixels are 4.9 billion, more than 32 bits hold. An
  // empty size gives 0.
  uint64_t Pixels() const { return width > 0 && height > 0 ? uint64_t(width) * uint64_t(height) : 0; }

  template <class Visit>
  void Each(Visit visit) const {
    const iptr<IWGImage2> rows = kojx::Query<IWGImage2>(image);
    // With nothing to read, no visit is made and the caller's sums or counts keep their starting
    // values.
    if (!rows || Pixels() == 0) return;
    for (int y = 0; y < height; ++y) {
      // The address is asked for anew at each row, so padding at the end of a row is never read as
      // pixels.
      const uint8_t* pixel = rows->GetPixelPtr(0, y);
      for (int x = 0; x < width; ++x, pixel += 4) visit(pixel);
    }
  }
};

void koJXImageStats::SetImage(IHMWUnknown* image) {
  // Cleared first so that, if GetImg delivers nothing, the checks find no image instead of the
  // previous one.
  m_pImage = nullptr;
  GetImg(image, IID_IWGImage, reinterpret_cast<void**>(&m_pImage));
}

int koJXImageStats::Verify() {
  if (const int result = koJXProcessor::Verify(); result != oxelSuccess) return result;
  if (!m_pImage) return Fail(oxelErrNoInputImage);
  if (!kojx::HasAddressablePixels(m_pImage)) return Fail(oxelErrFormatNotSupported);
  void* pixels = nullptr;
  m_pImage->GetPixelArray(&pixels);
  if (!pixels) return Fail(oxelErrInputHasNoPixels);
  _hmwUID format = OXELUID_NULL;
  m_pImage->GetFormat(&format);
  // Every getter refuses 16-bit RGBA too, and so does Verify.
  return format == OXELUID_RGBA_RAW_32 ? oxelSuccess : Fail(oxelErrFormatRefused);
}

int koJXImageStats::Execute() {
  // Called for the error code it may leave. There is no output to produce, so the call fails even
  // when the checks pass.
  Verify();
  return oxelFailure;
}

// The order matters: each check relies on the ones before it, beginning with the null test.
// `format_test` demands the RGBA format itself; without it, any format of four bytes a pixel
// passes if its lines are long enough.
int koJXImageStats::CheckImage(bool format_test) {
  if (!m_pImage) return Fail(oxelErrNoInputImage);
  if (!kojx::HasAddressablePixels(m_pImage)) return Fail(oxelErrFormatNotSupported);
  void* pixels = nullptr;
  m_pImage->GetPixelArray(&pixels);
  if (!pixels) return Fail(oxelErrInputHasNoPixels);
  if (format_test) {
    _hmwUID format = OXELUID_NULL;
    m_pImage->GetFormat(&format);
    if (format != OXELUID_RGBA_RAW_32) return Fail(oxelErrFormatRefused);
  } else {
    unsigned pixel_size = 0;
    m_pImage->GetPixelSize(&pixel_size);
    if (pixel_size != 4) return Fail(oxelErrFormatRefused);
    // The workers read four bytes for each pixel from the start of each line of the video plane. Where four bytes
    // hold three packed pixels, or a pixel with its alpha in a plane apart, that is more than the line holds: within
    // the pitch the reads stay in the image's memory, and beyond it the last line's would leave it.
    const Pass pass(m_pImage);
    const iptr<IWGImage2> rows = kojx::Query<IWGImage2>(m_pImage);
    // At a width of 1920 the workers read 7680 bytes a line, so a pitch of 5120 is refused and one
    // of exactly 7680 accepted.
    if (rows && pass.Pixels() > 0 && 4 * uint64_t(pass.width) > rows->GetVideoPitch()) {
      return Fail(oxelErrFormatRefused);
    }
  }
  return oxelSuccess;
}

int koJXImageStats::GetMean(double* c0, double* c1, double* c2, double* c3) {
  if (const int result = CheckImage(true); result != oxelSuccess) return result;
  return Mean8(c0, c1, c2, c3);
}

int koJXImageStats::GetMedian(double* c0, double* c1, double* c2, double* c3) {
  if (const int result = CheckImage(true); result != oxelSuccess) return result;
  return Median8(c0, c1, c2, c3);
}

int koJXImageStats::GetMode(double* c0, double* c1, double* c2, double* c3) {
  if (const int result = CheckImage(true); result != oxelSuccess) return result;
  return Mode8(c0, c1, c2, c3);
}

int koJXImageStats::GetMidRange(double* c0, double* c1, double* c2, double* c3) {
  if (const int result = CheckImage(true); result != oxelSuccess) return result;
  return MidRange8(c0, c1, c2, c3);
}

int koJXImageStats::GetVariance(double* c0, double* c1, double* c2, double* c3) {
  double* out[4] = {c0, c1, c2, c3};
  return Variance(true, out);
}

int koJXImageStats::GetStandardDeviation(double* c0, double* c1, double* c2, double* c3) {
  double* out[4] = {c0, c1, c2, c3};
  // A failure returns before the roots, since Variance also fails for a negative value, whose root
  // would be NaN.
  if (const int result = Variance(true, out); result != oxelSuccess) return result;
  for (double* value : out) {
    if (value) *value = std::sqrt(*value);
  }
  return oxelSuccess;
}

int koJXImageStats::Mean8(double* c0, double* c1, double* c2, double* c3) {
  if (const int result = CheckImage(false); result != oxelSuccess) return result;
  const Pass pass(m_pImage);
  // Without pixels the division below would be 0 / 0, so the call is refused.
  if (pass.Pixels() == 0) return kojx::processor::RefuseAsVerifyDoes(*this, Fail(oxelErrNoInputImage));
  std::array<double, 4> sums = {};
  pass.Each([&](const uint8_t* pixel) {
    // Doubles hold whole numbers exactly up to 2^53, so these sums of bytes don't lose precision
    // at ordinary image sizes.
    for (int c = 0; c < 4; ++c) sums[c] += pixel[c];
  });
  for (double& sum : sums) sum /= double(pass.Pixels());
  Write({c0, c1, c2, c3}, sums);
  return oxelSuccess;
}

int koJXImageStats::Median8(double* c0, double* c1, double* c2, double* c3) {
  if (const int result = CheckImage(false); result != oxelSuccess) return result;
  const Pass pass(m_pImage);
  Histograms counts = {};
  pass.Each([&](const uint8_t* pixel) {
    for (int c = 0; c < 4; ++c) ++counts[c][pixel[c]];
  });
  const uint64_t n = pass.Pixels();
  std::array<double, 4> medians = {};
  // The test of n also keeps n - 1 from wrapping around; an empty image gives medians of 0.
  for (int c = 0; c < 4 && n > 0; ++c) {
    // Averages the two middle ranks: for 4 pixels ranks 1 and 2, for 5 pixels rank 2 twice. Middle
    // values 10 and 13 give 11.5.
    medians[c] = (ValueAtRank(counts[c], (n - 1) / 2) + ValueAtRank(counts[c], n / 2)) * 0.5;
  }
  Write({c0, c1, c2, c3}, medians);
  return oxelSuccess;
}

int koJXImageStats::Mode8(double* c0, double* c1, double* c2, double* c3) {
  if (const int result = CheckImage(false); result != oxelSuccess) return result;
  const Pass pass(m_pImage);
  Histograms counts = {};
  pass.Each([&](const uint8_t* pixel) {
    for (int c = 0; c < 4; ++c) ++counts[c][pixel[c]];
  });
  std::array<double, 4> modes = {};
  for (int c = 0; c < 4; ++c) {
    int mode = 0;
    for (int value = 1; value < 256; ++value) {
      // The strict comparison lets the smallest value win a tie: if 10 and 200 are equally
      // frequent, the mode is 10.
      if (counts[c][value] > counts[c][mode]) mode = value;
    }
    modes[c] = mode;
  }
  Write({c0, c1, c2, c3}, modes);
  return oxelSuccess;
}

int koJXImageStats::MidRange8(double* c0, double* c1, double* c2, double* c3) {
  if (const int result = CheckImage(false); result != oxelSuccess) return result;
  const Pass pass(m_pImage);
  // Starting at the opposite ends lets the first pixel set both extremes. Extremes of 10 and 201
  // give 105.5.
  std::array<int, 4> low = {255, 255, 255, 255}, high = {};
  pass.Each([&](const uint8_t* pixel) {
    for (int c = 0; c < 4; ++c) {
      if (pixel[c] < low[c]) low[c] = pixel[c];
      if (pixel[c] > high[c]) high[c] = pixel[c];
    }
  });
  std::array<double, 4> mids = {};
  for (int c = 0; c < 4; ++c) mids[c] = (low[c] + high[c]) * 0.5;
  Write({c0, c1, c2, c3}, mids);
  return oxelSuccess;
}

int koJXImageStats::Variance8(double* c0, double* c1, double* c2, double* c3) {
  double* out[4] = {c0, c1, c2, c3};
  return Variance(false, out);
}

// Serves GetVariance and GetStandardDeviation with the strict format check, and Variance8 with the
// one by pixel size.
int koJXImageStats::Variance(bool format_test, double* out[4]) {
  if (const int result = CheckImage(format_test); result != oxelSuccess) return result;
  const Pass pass(m_pImage);
  const uint64_t n = pass.Pixels();
  if (n == 0) return kojx::processor::RefuseAsVerifyDoes(*this, Fail(oxelErrNoInputImage));
  const Outputs outputs = {out[0], out[1], out[2], out[3]};
  // One pixel has no spread, and the divisor n - 1 below would be zero.
  if (n == 1) {
    Write(outputs, {0, 0, 0, 0});
    return oxelSuccess;
  }
  std::array<double, 4> s1 = {}, s2 = {};
  pass.Each([&](const uint8_t* pixel) {
    for (int c = 0; c < 4; ++c) s1[c] += pixel[c], s2[c] += pixel[c] * pixel[c];
  });
  std::array<double, 4> variances = {};
  bool negative = false;
  for (int c = 0; c < 4; ++c) {
    const double count = double(n);
    const double mean = s1[c] / count;
    // The sample variance from one pass of sums. Values 2, 4 and 6 give sums 12 and 56 and mean 4,
    // so (56 - 48) / 2 = 4.
    variances[c] = (s2[c] - (mean * count) * mean) / (count - 1);
    negative = negative || variances[c] < 0;
  }
  // The values are written before the sign is judged, so the outputs are filled even when a
  // negative variance makes the call fail.
  Write(outputs, variances);
  return negative ? Fail(oxelErrNoInputImage) : oxelSuccess;
}
