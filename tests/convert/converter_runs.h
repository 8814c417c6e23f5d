// Running a converter effect.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "jx/format/format_info.h"
#include "support/failing_allocation.h"
#include "support/formats.h"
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

/// A converter of `in` into `out`, set up by `options`.
template <class Converter>
struct SetUpConverter : Connected<Converter> {
  SetUpConverter(const Frame& in, const Frame& out, const ConvertOptions& options) : Connected<Converter>(in, out) {
    this->SetROI(options.roi.IsEmpty() ? in.Bounds() : options.roi);
    this->SetOutputOffset(options.offset);
    this->SetProcessingMode(options.mode);
    this->SetDoFiltering(options.filter);
    this->SetDoDithering(options.dither);
  }
};

/// Executes a converter without verifying it.
template <class Converter>
int ConversionError(const Frame& in, const Frame& out, const ConvertOptions& options = {}) {
  return ExecuteError(SetUpConverter<Converter>(in, out, options));
}

template <class Converter>
int VerificationError(const Frame& in, const Frame& out, const ConvertOptions& options = {}) {
  return VerifyError(SetUpConverter<Converter>(in, out, options));
}

/// Over every pair of frame formats, or with `same_format` every format into itself, with regions that start or end
/// inside a pair or lie past the frame, and fields: a run that Verify accepts converts, and one that Execute refuses
/// writes nothing and gets Verify's code. Verify may refuse first a region that the rows can convert, since it refuses
/// any odd start or width towards YCbCr; Execute then gives the code of what it could not do, which Verify gives the
/// pair over the whole frame.
template <class Converter>
void ExpectExecuteToRefuseOnlyWhatVerifyRefuses(bool same_format = false) {
  const ConvertOptions setups[] = {{},
                                   {.roi = {1, 0, 12, 4}},
                                   {.filter = false, .roi = {2, 0, 11, 4}},
                                   {.roi = {0, 0, 12, 4}, .offset = {1, 0}},
                                   {.roi = {-2, -1, 14, 4}},
                                   {.dither = true, .mode = koJXModeAllChannels | koJXModeSkipOddLines}};
  for (const _hmwUID& from : FrameFormats()) {
    const Frame in = Frame::Noise(from, 14, 4);
    for (const _hmwUID& to : FrameFormats()) {
      if (same_format && to != from) continue;
      const int pair_code = VerificationError<Converter>(in, Frame(to, 14, 4));
      for (const ConvertOptions& options : setups) {
        SCOPED_TRACE(FormatName(from) + " to " + FormatName(to) + " from column " +
                     std::to_string(options.roi.offset.x));
        const Frame out(to, 14, 4);
        const int verified = VerificationError<Converter>(in, out, options);
        const int executed = ConversionError<Converter>(in, out, options);
        if (verified == oxelErrNone) {
          EXPECT_EQ(executed, oxelErrNone);
        }
        if (executed == oxelErrNone) continue;
        EXPECT_EQ(out, out.Blank());
        if (verified != oxelErrInvalidYCCRegion || executed != pair_code) {
          EXPECT_EQ(executed, verified);
        }
      }
    }
  }
}

/// How often ExpectExecuteToRefuseThePlacementsThatVerifyRefuses saw each outcome.
struct PlacementSweep {
  int refused = 0;              ///< Runs that both refuse for where they lie.
  int taken_without_pairs = 0;  ///< Runs that both take at an odd column or width of an output without pairs.
};

/// Over every pair of frame formats with pixel pairs on either side that Verify takes over the whole frame, regions
/// of 12 x 2 frames from column -1, 0 or 1 of widths 7 and 8, and regions past the input, each at output column 0 or
/// 1, and the odd width in the alpha channel alone: where Verify refuses a run for where it lies, Execute refuses it
/// with that code and writes nothing; where Verify takes one, Execute runs it; where Verify refuses one for another
/// cause first, Execute runs it or gives that code.
template <class Converter>
PlacementSweep ExpectExecuteToRefuseThePlacementsThatVerifyRefuses() {
  PlacementSweep sweep;
  for (const _hmwUID& from : FrameFormats()) {
    const Frame in = Frame::Noise(from, 12, 2);
    for (const _hmwUID& to : FrameFormats()) {
      const kojx::FormatInfo& output = kojx::FindFormat(to);
      if (!kojx::FindFormat(from).HasPixelPairs() && !output.HasPixelPairs()) continue;
      if (VerificationError<Converter>(in, Frame(to, 12, 2)) != oxelErrNone) continue;
      for (int placement = 0; placement < 16; ++placement) {
        SCOPED_TRACE(FormatName(from) + " to " + FormatName(to) + ", placement " + std::to_string(placement));
        const koJXBbox2l roi = placement < 12   ? koJXBbox2l(placement % 3 - 1, 0, 7 + (placement / 3 & 1), 2)
                               : placement < 14 ? koJXBbox2l(14, 0, 5, 2)
                                                : koJXBbox2l(0, 0, 7, 2);
        const ConvertOptions options = {
            .roi = roi,
            .offset = {placement / 6 & 1, 0},
            .mode = placement < 14 ? unsigned{koJXModeAllChannels} : unsigned{koJXModeAlpha}};
        const Frame out(to, 12, 2);
        const int verified = VerificationError<Converter>(in, out, options);
        const int executed = ConversionError<Converter>(in, out, options);
        if (verified == oxelErrNone) {
          EXPECT_EQ(executed, oxelErrNone);
          const bool odd = roi.offset.x % 2 != 0 || roi.size.x % 2 != 0 || options.offset.x != 0;
          sweep.taken_without_pairs += !output.HasPixelPairs() && odd;
        } else if (verified == oxelErrInvalidYCCRegion) {
          EXPECT_EQ(executed, verified);
          EXPECT_EQ(out, out.Blank());
          ++sweep.refused;
        } else if (executed != oxelErrNone) {
          EXPECT_EQ(executed, verified);
        }
      }
    }
  }
  return sweep;
}

/// Over every pair of frame formats, runs that convert no row, whose region lies past the input (at an even output
/// column) or whose mode skips every line: Execute only fills, whatever the pair, and Verify takes what Execute runs
/// and refuses the rest with Execute's code. Returns how many runs both take.
template <class Converter>
int ExpectRunsThatOnlyFillToBeVerifiedAsTheyRun() {
  int taken = 0;
  const ConvertOptions fills[] = {{.roi = {14, 0, 4, 2}},
                                  {.roi = {-6, 0, 4, 2}, .offset = {2, 0}},
                                  {.mode = koJXModeAllChannels | koJXModeSkipAllLines}};
  for (const _hmwUID& from : FrameFormats()) {
    const Frame in = Frame::Noise(from, 12, 2);
    for (const _hmwUID& to : FrameFormats()) {
      for (const ConvertOptions& options : fills) {
        SCOPED_TRACE(FormatName(from) + " to " + FormatName(to) + " from column " +
                     std::to_string(options.roi.offset.x));
        const Frame out(to, 12, 2);
        const int executed = ConversionError<Converter>(in, out, options);
        EXPECT_EQ(VerificationError<Converter>(in, out, options), executed);
        taken += executed == oxelErrNone;
      }
    }
  }
  return taken;
}

/// For a pair that the converter's rule takes but that no rows convert: a run that converts no row, whose region lies
/// past the input or whose mode skips every line, only fills, and Verify accepts it as Execute runs it; a run that
/// converts a row both refuse.
template <class Converter>
void ExpectOnlyRunsOfRowsToRefuse(const _hmwUID& from, const _hmwUID& to) {
  SCOPED_TRACE(FormatName(from) + " to " + FormatName(to));
  const Frame in = Frame::Noise(from, 12, 2);
  const ConvertOptions fills[] = {{.roi = {14, 0, 4, 2}}, {.mode = koJXModeAllChannels | koJXModeSkipAllLines}};
  for (const ConvertOptions& options : fills) {
    const Frame out(to, 12, 2);
    EXPECT_EQ(VerificationError<Converter>(in, out, options), oxelErrNone);
    EXPECT_EQ(ConversionError<Converter>(in, out, options), oxelErrNone);
  }
  const Frame out(to, 12, 2);
  EXPECT_EQ(VerificationError<Converter>(in, out), oxelErrFormatRefused);
  EXPECT_EQ(ConversionError<Converter>(in, out), oxelErrFormatRefused);
}

/// IsFormatSupported and Verify of a pair that has rows, with the first allocation of each failing: they build the
/// rows to learn whether there are any, and answer as they do with memory.
template <class Converter>
void ExpectTheQuestionOfRowsToSurviveAFailingAllocation(const _hmwUID& from, const _hmwUID& to) {
  const Frame in = Frame::Noise(from, 8, 2), out(to, 8, 2);
  const auto short_of_memory = [](const auto& ask) {
    const FailingAllocation allocation(0);
    return ask();
  };
  EXPECT_EQ(short_of_memory([&] { return Converter::IsFormatSupported(from, to); }), 1);
  EXPECT_EQ(short_of_memory([&] { return VerificationError<Converter>(in, out); }), oxelErrNone);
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

/// Converts `width` columns from `left` of two rows of noise, in an image that reaches `beyond` columns further, with
/// the filter and without it, and expects the same pixels with AVX2 and without it, and nothing written past the ends
/// of the output's lines. `seed` picks the noise and the misalignments.
template <class Converter>
void ExpectSameWithAndWithoutAvx2(const _hmwUID& from, const _hmwUID& to, int left, int width, int beyond,
                                  uint32_t seed) {
  Frame in(from, left + width + beyond, 2, {.padding = 3, .misalignment = static_cast<int>(seed % 16)});
  in.FillNoise(seed);
  for (const bool filter : {true, false}) {
    SCOPED_TRACE(testing::Message() << FormatName(from) << " to " << FormatName(to) << ", " << width << " of "
                                    << in.Width() << " from " << left << ", filter " << filter);
    const auto convert = [&](bool avx2) {
      const Avx2OffGuard off(!avx2);
      Frame out(to, width, 2, {.padding = 32, .misalignment = static_cast<int>(seed * 7 % 16)});
      EXPECT_EQ(ConversionError<Converter>(in, out, {.filter = filter, .roi = {left, 0, width, 2}}), oxelErrNone);
      EXPECT_TRUE(out.PaddingIsIntact()) << (avx2 ? "With" : "Without") << " AVX2, a line was written past its end.";
      return out;
    };
    EXPECT_TRUE(SamePixels(convert(true), convert(false)));
  }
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
