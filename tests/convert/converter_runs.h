// Running a converter effect.
#pragma once

#include <gtest/gtest.h>

#include "support/runs.h"
#include "support/status.h"

namespace jxtest {

struct ConvertOptions {
  bool filter = true;
  bool dither = false;
  koJXBbox2l roi = {};  ///< Empty for the whole input.
  koJXVector2l offset = {};
  unsigned mode = koJXModeAllChannels;
};

/// Executes a converter without verifying it.
template <class Converter>
int ConversionError(const Frame& in, const Frame& out, const ConvertOptions& options = {}) {
  Connected<Converter> converter(in, out);
  converter.SetROI(options.roi.IsEmpty() ? in.Bounds() : options.roi);
  converter.SetOutputOffset(options.offset);
  converter.SetProcessingMode(options.mode);
  converter.SetDoFiltering(options.filter);
  converter.SetDoDithering(options.dither);
  return ExecuteError(converter);
}

/// The converted region, as a frame of its own.
template <class Converter>
Frame Converted(const Frame& in, const _hmwUID& format, const ConvertOptions& options = {}) {
  const koJXVector2l size = options.roi.IsEmpty() ? in.Bounds().size : options.roi.size;
  Frame out(format, size.x, size.y);
  EXPECT_EQ(ConversionError<Converter>(in, out, options), oxelErrNone)
      << FormatName(in.Format()) << " to " << FormatName(format);
  return out;
}

/// How many rows of a frame a run writes when it is interrupted once it has started.
template <class Converter>
int RowsWrittenWhenInterrupted(const Frame& in, const _hmwUID& format) {
  const Frame out(format, in.Width(), in.Height());
  Connected<Converter> converter(in, out);
  InterruptOnceStarted(converter);
  EXPECT_EQ(converter.Execute(), oxelSuccess);
  int rows = 0;
  for (int y = 0; y < out.Height(); ++y) rows += out.Row(y) != out.Blank().Row(y);
  return rows;
}

/// Of the pairs of frame formats that the converter supports, how many `converts(from, to)` holds for. It stops at the
/// first failure of the test.
template <class Converter, class Converts>
int CountConvertedPairs(const Converts& converts) {
  return CountPairs([&](const _hmwUID& from, const _hmwUID& to) {
    if (!Converter::IsFormatSupported(from, to) || testing::Test::HasFailure()) return false;
    if (oxelGetPixelSizeFromFormat(from) == 0 || oxelGetPixelSizeFromFormat(to) == 0) return false;
    SCOPED_TRACE(FormatName(from) + " to " + FormatName(to));
    return converts(from, to);
  });
}

}  // namespace jxtest
