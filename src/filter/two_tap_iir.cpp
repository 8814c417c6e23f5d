/*
 * Smooths the four byte channels of an image with a recursive filter that runs forward and back
 * along each row, then along each column. The setters keep the two image pointers, and Execute and
 * ProcessTestAlgorithmUsingDoubles build fresh views from them and share Filter. Filter works in a
 * buffer of doubles and writes the output only after both passes, so input and output may share
 * memory.
 */
#include "jx/filter/two_tap_iir.h"

#include <algorithm>

#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/format/format.h"
#include "jx/processor/row_runner.h"
#include "processor/refusal.h"

using namespace kojx;

namespace {

/// y + a (x - y), in this order.
double Step(double x, double y, double a) { return (x - y) * a + y; }

/// Filters `count` samples `stride` apart: forward, then back.
void BothWays(double* samples, int64_t count, ptrdiff_t stride, double a) {
  // Each step reads the neighbour already filtered, so the order of the loop is part of the
  // result. With a = 0.5, the samples 0, 100, 100 become 0, 50, 75 here, and 31.25, 62.5, 75 after
  // the way back.
  for (int64_t i = 1; i < count; ++i) samples[i * stride] = Step(samples[i * stride], samples[(i - 1) * stride], a);
  for (int64_t i = count - 2; i >= 0; --i) {
    samples[i * stride] = Step(samples[i * stride], samples[(i + 1) * stride], a);
  }
}

IWGImage* Borrow(IHMWUnknown* image) {
  IWGImage* borrowed = nullptr;
  koJXProcessor::GetImg(image, IID_IWGImage, reinterpret_cast<void**>(&borrowed));
  return borrowed;
}

// Looser than the format test in Execute: any layout of four one-byte channels passes. Their order
// does not matter to Filter, which treats the four alike.
bool IsFourBytes(const koJXImageHelper& view) { return view.m_HelperPixelSize == 4 && view.m_HelperChannelSize == 1; }

}  // namespace

void koJX2TapIIR::Init() {
  m_dfAlpha1 = 0.5;
  m_dfAlpha2 = 0.5;
  m_pInput = nullptr;
  m_pOutput = nullptr;
}

void koJX2TapIIR::SetInputImg(IHMWUnknown* image) { m_pInput = Borrow(image); }
void koJX2TapIIR::SetOutputImg(IHMWUnknown* image) { m_pOutput = Borrow(image); }

// The order of the tests decides which code is reported when several things are missing.
int koJX2TapIIR::CheckPresence(const koJXImageHelper& in, const koJXImageHelper& out) {
  if (!m_pInput) return Fail(oxelErrNoInputImage);
  if (!m_pOutput) return Fail(oxelErrNoOutputImage);
  if (!in.HasPixels()) return Fail(oxelErrInputHasNoPixels);
  if (!out.HasPixels()) return Fail(oxelErrOutputHasNoPixels);
  return oxelSuccess;
}

int koJX2TapIIR::Verify() {
  // The views are taken now, so an image whose memory has changed since it was set is seen as it is.
  const koJXImageHelper in(m_pInput), out(m_pOutput);
  if (CheckPresence(in, out) != oxelSuccess) return oxelFailure;
  if (in.GetFormat() != OXELUID_RGBA_RAW_32) return Fail(oxelErrFormatNotRGB);
  if (out.GetFormat() != OXELUID_RGBA_RAW_32) return Fail(oxelErrFormatNotSupported);
  // Written as two positive comparisons so that a NaN fails and is refused too.
  const auto is_weight = [](double a) { return a >= 0 && a <= 1; };
  if (!is_weight(m_dfAlpha1) || !is_weight(m_dfAlpha2)) return Fail(oxelErrFormatNotSupported);
  // A larger output is accepted; Filter writes only the input's width and height, from the top
  // left corner.
  if (out.m_Width < in.m_Width || out.m_Height < in.m_Height) return Fail(oxelErrRegionOutsideOutput);
  return oxelSuccess;
}

int koJX2TapIIR::Execute() {
  // Every refusal comes before the passes write, and Verify checks the formats and the coefficients before the sizes.
  const auto run = [this] {
    const koJXImageHelper in(m_pInput), out(m_pOutput);
    if (CheckPresence(in, out) != oxelSuccess) return oxelFailure;
    if (in.GetFormat() != OXELUID_RGBA_RAW_32 || out.GetFormat() != OXELUID_RGBA_RAW_32) {
      return Fail(oxelErrFormatNotSupported);
    }
    return Filter(in, out);
  };
  return kojx::processor::WithCodeOfVerify(*this, run, [] { return true; });
}

void koJX2TapIIR::ProcessTestAlgorithmUsingDoubles() {
  const koJXImageHelper in(m_pInput), out(m_pOutput);
  if (CheckPresence(in, out) != oxelSuccess) return;
  if (!IsFourBytes(in) || !IsFourBytes(out)) {
    Fail(oxelErrFormatNotSupported);
    return;
  }
  Filter(in, out);
}

int koJX2TapIIR::Filter(const koJXImageHelper& in, const koJXImageHelper& out) {
  if (out.m_Width < in.m_Width || out.m_Height < in.m_Height) return Fail(oxelErrRegionOutsideOutput);
  const int width = in.m_Width;
  const int height = in.m_Height;
  constexpr int kChannels = 4;
  AlignedBuffer<double> buffer;
  if (!buffer.Allocate(width, height, kChannels)) return Fail(oxelErrOutOfMemory);
  // After an interrupt the rows not yet filtered are still written out, and this makes them zeros
  // instead of indeterminate values.
  std::fill_n(buffer.data(), buffer.size(), 0.0);
  const ptrdiff_t row_samples = ptrdiff_t{width} * kChannels;
  const RunSettings settings = GetRunSettings();
  const Interrupt interrupt = settings.interrupt;

  const auto filter_row = [&](int y) {
    const uint8_t* pixels = in.PixelAs<uint8_t>(0, y);
    double* row = buffer.data() + y * row_samples;
    std::copy_n(pixels, row_samples, row);
    // A stride of four samples keeps each channel apart from its neighbours in the pixel.
    for (int c = 0; c < kChannels; ++c) BothWays(row + c, width, kChannels, m_dfAlpha1);
  };
  const auto filter_column = [&](int x) {
    for (int c = 0; c < kChannels; ++c) BothWays(buffer.data() + x * kChannels + c, height, row_samples, m_dfAlpha2);
  };
  const auto write_row = [&](int y) {
    const double* row = buffer.data() + y * row_samples;
    uint8_t* pixels = out.PixelAs<uint8_t>(0, y);
    // The only conversion back to bytes: fractions such as 62.5 survive from the row pass into the
    // column pass.
    for (ptrdiff_t i = 0; i < row_samples; ++i) pixels[i] = TruncSaturate<uint8_t>(row[i]);
  };

  // Rows and then columns are filtered in a buffer of their own, each apart from the others, so only an interrupt
  // could see their order.
  if (RunsInParallel(settings, {}, {.parallel_unless_observed = true})) {
    // The box is one wide and `count` high, so a band is a range of indices: rows for two of the
    // passes, columns for filter_column.
    const auto in_bands = [&](int count, const auto& pass) {
      static_cast<void>(WalkBands(settings, {0, 0, 1, count}, [&](const koJXBbox2l& band) {
        for (int i = band.offset.y; i < band.offset.y + band.size.y; ++i) pass(i);
      }));
    };
    in_bands(height, filter_row);
    in_bands(width, filter_column);
    in_bands(height, write_row);
    return oxelSuccess;
  }
  for (int y = 0; y < height; ++y) {
    filter_row(y);
    // A stop here ends only this loop: the first column is still filtered before the next
    // question, every row is written, and the result is success.
    if (interrupt.AsksToStop()) break;
  }
  for (int x = 0; x < width; ++x) {
    filter_column(x);
    if (interrupt.AsksToStop()) break;
  }
  for (int y = 0; y < height; ++y) write_row(y);
  return oxelSuccess;
}
