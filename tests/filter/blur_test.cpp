#include "jx/filter/blur.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <ranges>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "filter/blur/source_rows.h"
#include "filter/blur_model.h"
#include "filter/convolve/taps.h"
#include "filter/convolve/taps_avx2.h"
#include "filter/filter_run.h"
#include "jx/base/cpu_support.h"
#include "jx/base/globals.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/failing_allocation.h"
#include "support/pairs_422.h"
#include "support/paths.h"
#include "support/process_memory.h"
#include "support/processor_time.h"
#include "support/refusal_codes.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

constexpr koJXBlurType kTypes[] = {koJXBlurTypeDisc,        koJXBlurTypeGaussian,         koJXBlurTypeBox,
                                   koJXBlurTypeExponential, koJXBlurTypeExponentialFloat, koJXBlurTypeFlat,
                                   koJXBlurTypeFlatFloat,   koJXBlurTypeRecursive};

struct Blur : FilterRun<koJXBlurImg> {
  Blur(const Frame& source, koJXBlurType type, koJXVector2f radius, float degree = 1) : FilterRun(source) {
    SetType(type);
    SetRadius(radius);
    SetDegree(degree);
  }
};

std::vector<_hmwUID> FormatsOf(koJXBlurType type) {
  return AcceptedFormats<koJXBlurImg>([&](koJXBlurImg& blur) {
    blur.SetType(type);
    blur.SetRadius(1);
  });
}

class EachBlur : public testing::TestWithParam<koJXBlurType> {};
INSTANTIATE_TEST_SUITE_P(Blur, EachBlur, testing::ValuesIn(kTypes));

TEST_P(EachBlur, KeepsTheContract) {
  for (const koJXVector2f radius : {koJXVector2f(5, 2), koJXVector2f(1, 3), koJXVector2f(2, 1)}) {
    const auto set_up = [&](koJXBlurImg& blur) {
      blur.SetType(GetParam());
      blur.SetRadius(radius);
      blur.SetEdgeMode(koJXEdgeMode(radius.y));
    };
    EXPECT_TRUE(KeepsContract<koJXBlurImg>(set_up, {.in_place = true}));
  }
}

TEST_P(EachBlur, TakesItsFormats) {
  const size_t expected = GetParam() <= koJXBlurTypeGaussian ? 4 : GetParam() == koJXBlurTypeRecursive ? 19 : 21;
  EXPECT_EQ(FormatsOf(GetParam()).size(), expected);
}

TEST_P(EachBlur, GivesItsWeightedSum) {
  if (GetParam() == koJXBlurTypeDisc) return;
  const koJXVector2f radius(9.5f, 3.25f);
  for (const _hmwUID& format : FormatsOf(GetParam())) {
    for (const Path path : kBothPaths) {
      SCOPED_TRACE(FormatName(format));
      const Frame in = Frame::Noise(format, path.scalar ? 38 : 37, 11);
      Blur blur(in, GetParam(), radius, 0.6f);
      const Frame& out = blur.VerifyAndRun();
      const std::vector<Line> rows = BlurInDouble(in, GetParam(), radius, 0.6f);
      const double tolerance = oxelIsFormatFloat(format) ? 1e-5 : 1.55;
      for (int y = 0; y < in.Height(); ++y) ASSERT_TRUE(Near(out.Row(y), rows[y], tolerance)) << "row " << y;
    }
  }
}

TEST_P(EachBlur, ReadsAShiftedRegionAtItsPlaceInTheInput) {
  for (const _hmwUID& format : {OXELUID_MONO_RAW_8, OXELUID_CbYCrY_FLOAT}) {
    if (format == OXELUID_CbYCrY_FLOAT && GetParam() <= koJXBlurTypeGaussian) continue;
    const Frame in = Frame::Noise(format, 30, 12);
    const koJXBbox2l roi(10, 5, 8, 4);
    Blur part(in, GetParam(), {5, 2});
    part.SetROI(roi);
    part.SetOutputOffset({20, 1});
    EXPECT_TRUE(SamePixels(part.VerifyAndRun().Crop(roi.MovedTo({20, 1})),
                           Blur(in, GetParam(), {5, 2}).VerifyAndRun().Crop(roi),
                           format == OXELUID_MONO_RAW_8 ? 1 : 1e-5));
  }
}

TEST_P(EachBlur, LeavesMaskedPixelsAndDisabledChannelsAsTheInput) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 3, 1);
  const Frame whole = Blur(in, GetParam(), {6, 6}).VerifyAndRun();
  const Frame mask = Frame::FromRow(OXELUID_RGBA_RAW_32, {9, 0, 9, 9, 9, 255, 9, 9, 9, 255, 9, 9});
  Blur blur(in, GetParam(), {6, 6});
  blur.SetMask(mask.Bounds(), mask, koJXImageChannel1);
  blur.SetProcessingMode(koJXModeColor);
  const Frame& out = blur.VerifyAndRun();
  EXPECT_EQ(out.AlphaRow(), in.AlphaRow());
  EXPECT_EQ(out.Sample(0, 0), (GetParam() == koJXBlurTypeRecursive ? whole : in).Sample(0, 0));
  EXPECT_EQ(out.Sample(1, 0), whole.Sample(1, 0));
}

TEST_P(EachBlur, StopsBeforeWritingWhenInterruptedAmongTheColumns) {
  Blur blur(Frame::Noise(OXELUID_RGBA_RAW_32, 40, 9), GetParam(), {6, 6});
  // The disc has no column pass, and writes one row.
  InterruptOnceStarted(blur);
  const koJXBbox2l written(0, 0, 40, GetParam() == koJXBlurTypeDisc);
  EXPECT_TRUE(SamePixelsOutside(written, blur.VerifyAndRun(), blur.input.Blank()));
}

TEST_P(EachBlur, AnInterruptedRunLeavesTheSameRowsOnManyThreads) {
  // Rows that go in parallel without an interrupt keep their order with one: the polls fall where they fall on a
  // single thread, among the columns or among the rows.
  static int polls, last_poll;
  for (const _hmwUID& format : FormatsOf(GetParam())) {
    const Frame in = Frame::Noise(format, 40, 30);
    for (const int stop : {2, 9, 45, 60}) {
      const auto run = [&](unsigned concurrency) {
        Blur blur(in, GetParam(), {6, 6});
        polls = 0;
        last_poll = stop;
        blur.SetInterruptFct([] { return int{++polls >= last_poll}; });
        blur.SetProcessingConcurrency(concurrency);
        return blur.VerifyAndRun();
      };
      EXPECT_EQ(run(4), run(1)) << FormatName(format) << ", stopped at poll " << stop;
    }
  }
}

TEST(Blur, DiscSharesTheDegreeAmongItsPoints) {
  koJXBlurImg blur;
  blur.SetRadius(2, 1);
  blur.SetDegree(0.7f);
  ASSERT_EQ(blur.BuildKernel(), oxelSuccess);
  EXPECT_TRUE(Near(std::span(blur.GetKernel(), 15), {0, 0, 0.1, 0, 0, 0.1, 0.1, 0.4, 0.1, 0.1, 0, 0, 0.1, 0, 0}, 1e-6));
}

// Whether a disc far taller than the frame splits into two passes is settled without decomposing its kernel, which
// took seconds for this one. The sanitizers slow the taps themselves several times over. Processor time, which other
// work on the machine does not lengthen as it does the clock's: this took 0.2 s on the clock, and 1.4 s on a busy
// machine.
TEST(Blur, TallDiscOnARowCostsNoMoreThanItsTaps) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kSecondsAllowed = 20;
#else
  constexpr double kSecondsAllowed = 3;
#endif
  const Frame row = Frame::Noise(OXELUID_RGBA_RAW_64, 4, 1);
  Blur blur(row, koJXBlurTypeDisc, {40.5f, 32768});
  blur.SetEdgeMode(koJXEdgeModeWrap);
  const double start = ProcessorSeconds();
  EXPECT_EQ(blur.Execute(), oxelSuccess);
  EXPECT_LT(ProcessorSeconds() - start, kSecondsAllowed);
}

// A disc of few rows and thousands of columns has about as many taps, but telling whether it is separable cost the
// square of its width: 6 seconds and a gigabyte for this one.
TEST(Blur, WideDiscOfFewRowsCostsNoMoreThanItsTaps) {
  for (const float radius_y : {1.0f, 2.5f, 8.0f}) {
    Blur blur(Frame::Noise(OXELUID_RGBA_RAW_32, 10, 22), koJXBlurTypeDisc, {3871, radius_y});
    blur.SetEdgeMode(koJXEdgeModeWrap);
    const double start = ProcessorSeconds();
    EXPECT_EQ(ExecuteError(blur), oxelErrNone);
    EXPECT_LT(ProcessorSeconds() - start, 1) << "vertical radius " << radius_y;
  }
}

// A disc of a small degree holds all but a sliver of its weight at its centre, which hid the rest from the quick bound
// on whether it splits into two passes: each such disc was decomposed, a fifth of a second at radius 256, where one of
// a usual degree took a hundredth. Each run takes a degree of its own, since a decomposition, once made, is kept for
// the same weights.
TEST(Blur, ADiscOfASmallDegreeCostsWhatOneOfAUsualDegreeDoes) {
  const Frame in = Frame::Noise(OXELUID_MONO_RAW_8, 55, 12);
  int runs = 0;
  const auto run_at = [&](float degree) {
    return [&, degree] {
      Blur blur(in, koJXBlurTypeDisc, {256, 256}, degree * (1 + 0.01f * float(++runs)));
      blur.SetEdgeMode(koJXEdgeModeWrap);
      EXPECT_EQ(ExecuteError(blur), oxelErrNone);
    };
  };
  const auto holds = [](const std::array<double, 3>& best) {
    return best[1] < 4 * best[0] + 0.01 && best[2] < 4 * best[0] + 0.01;
  };
  const auto best = BestProcessorSecondsInTurnUntil(5, holds, run_at(0.5f), run_at(1e-3f), run_at(3e-3f));
  EXPECT_TRUE(holds(best)) << best[0] << " s at 0.5, " << best[1] << " s at 0.001, " << best[2] << " s at 0.003";
}

// A kernel of NaN weights, or of weights that overflow, went to the decomposition, which ran for seconds before it gave
// up, and the call then reported success.
TEST(Blur, RefusesAKernelOfADegreeThatIsNotFinite) {
  const float infinity = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    koJXBlurType type;
    _hmwUID format;
    float radius, degree;
  } cases[] = {
      {koJXBlurTypeDisc, OXELUID_MONO_RAW_8, 256, nan},
      {koJXBlurTypeDisc, OXELUID_RGBA_RAW_32, 40, infinity},
      {koJXBlurTypeDisc, OXELUID_RGBA_RAW_64, 40, -infinity},
      {koJXBlurTypeDisc, OXELUID_MONO_RAW_16, 2500, std::numeric_limits<float>::max()},  // The centre overflows.
      {koJXBlurTypeGaussian, OXELUID_RGBA_RAW_32, 40, nan},
      {koJXBlurTypeGaussian, OXELUID_MONO_RAW_8, 40, float(1e300)},
      {koJXBlurTypeFlat, OXELUID_RGBA_RAW_64, 4, nan},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    Blur blur(Frame::Noise(test.format, 55, 12), test.type, {test.radius, test.radius}, test.degree);
    blur.SetEdgeMode(koJXEdgeModeWrap);
    EXPECT_EQ(VerifyError(blur), oxelErrDegreeOutOfRange);
    EXPECT_EQ(ExecuteError(blur), oxelErrDegreeOutOfRange);
    EXPECT_EQ(blur.output, blur.input.Blank());
    EXPECT_EQ(blur.GetKernel(), nullptr);
  }
  // The other types build no kernel of the degree, and keep running as they did.
  for (const auto& [type, format] :
       {std::pair{koJXBlurTypeFlat, OXELUID_MONO_RAW_8}, std::pair{koJXBlurTypeBox, OXELUID_RGBA_RAW_32},
        std::pair{koJXBlurTypeRecursive, OXELUID_RGBA_FLOAT}}) {
    Blur blur(Frame::Noise(format, 5, 4), type, {3, 3}, nan);
    EXPECT_EQ(VerifyError(blur), oxelErrDegreeOutOfRange);
    EXPECT_EQ(ExecuteError(blur), oxelErrNone) << "type " << type;
  }
}

// A radius below 1 copies the input, and the copy knows nothing of the blur's degree, which Verify refuses first: the
// call got the copy's code for a region outside the output.
TEST(Blur, ACopyOfARadiusBelowOneGivesTheCodeOfVerify) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 6, 2);
  const struct {
    koJXBlurType type;
    float radius, degree;
    int code;
  } cases[] = {
      {koJXBlurTypeBox, -2147483648.0f, nan, oxelErrDegreeOutOfRange},
      {koJXBlurTypeGaussian, 0.5f, 2, oxelErrDegreeOutOfRange},
      {koJXBlurTypeGaussian, 0.5f, 1, oxelErrRegionOutsideOutput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Blur blur(in, c.type, {c.radius, c.radius}, c.degree);
    blur.SetOutputOffset({0, 1});
    EXPECT_EQ(VerifyError(blur), c.code);
    EXPECT_EQ(ExecuteError(blur), c.code);
    EXPECT_EQ(blur.output, in.Blank());
  }
  // Verify's warning for a mode that leaves out channels of 4:2:2 comes before the input, which the copy found missing.
  const Frame pairs = Frame::Noise(OXELUID_CbYCrY_16, 6, 2);
  Blur partial(pairs, koJXBlurTypeGaussian, {0.5f, 0.5f});
  partial.SetProcessingMode(koJXModeChannel0);
  partial.SetInputImg(nullptr);
  EXPECT_EQ(VerifyError(partial), oxelWarnPartialChannelMask);
  EXPECT_EQ(ExecuteError(partial), oxelWarnPartialChannelMask);
  EXPECT_EQ(partial.output, pairs.Blank());
}

// A mask of 4:2:2 luma, which Verify refuses, can be read by the rows of 8-bit RGB, whose format the passes refused
// for themselves.
TEST(Blur, AFormatRefusedUnderAMaskThatVerifyRefusesGivesTheMasksCode) {
  const Frame in = Frame::Noise(OXELUID_RGB_RAW_24, 6, 2), mask(OXELUID_CbYCrY_16, 6, 2);
  for (const koJXBlurType type : {koJXBlurTypeDisc, koJXBlurTypeBox}) {
    SCOPED_TRACE(type);
    Blur blur(in, type, {1.5f, 1.5f});
    blur.SetMask(in.Bounds(), mask, koJXImageChannelLuma);
    const int verified = VerifyError(blur);
    EXPECT_NE(verified, oxelErrFormatNotSupported);
    EXPECT_EQ(ExecuteError(blur), verified);
    EXPECT_EQ(blur.output, in.Blank());
  }
}

// The same copy into an output of another format, under a mode that leaves out a colour sample of YCbCr, which Verify
// refuses first with a warning: the call records the warning, as for any other cause that Verify finds first, and
// writes nothing.
TEST(Blur, ACopyOfARadiusBelowOneGivesVerifysWarning) {
  const Frame in = Frame::Noise(OXELUID_CbYCrY_16, 8, 2);
  const Frame out = Frame::Noise(OXELUID_CbYCrYA_24, 8, 2, 2);
  const Frame before = out;
  Blur blur(in, koJXBlurTypeGaussian, {0.5f, 0.5f});
  blur.SetOutputImg(out);
  blur.SetProcessingMode(koJXModeChannel0);
  EXPECT_EQ(VerifyError(blur), oxelWarnPartialChannelMask);
  EXPECT_EQ(ExecuteError(blur), oxelWarnPartialChannelMask);
  EXPECT_TRUE(SameBytes(out, before));
}

// The recursive blur reads whole lines of its input, whatever the radius, and made a bordered copy as wide as the
// radius that it never read: a gigabyte for this one. Processor time, the two taken in turn: on the wall clock, a run
// of a millisecond that the machine's load keeps waiting can pass the slack.
TEST(RecursiveBlur, CostsNoMoreAtARadiusFarPastTheFrame) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 15, 27);
  Blur near(in, koJXBlurTypeRecursive, {3, 3}, 0.7f), far(in, koJXBlurTypeRecursive, {8000, 8000}, 0.7f);
  const auto run = [](Blur& blur) {
    blur.SetEdgeMode(koJXEdgeModeWrap);
    return [&blur] { EXPECT_EQ(ExecuteError(blur), oxelErrNone); };
  };
  const auto [near_seconds, far_seconds] = BestProcessorSecondsInTurn(3, run(near), run(far));
  EXPECT_LT(far_seconds, 20 * near_seconds + 0.05) << near_seconds << " s at radius 3";
}

// The box and the windows summed or filtered every column of a bordered copy of the square of the radius, which
// held the few columns of this frame thousands of times: a box of radius 4000 took a third of a second and a quarter
// of a gigabyte.
TEST(Blur, BoxAndWindowsCostNoMoreThanTheirRadiusAcrossTheFrame) {
  const struct {
    koJXBlurType type;
    _hmwUID format;
  } cases[] = {
      {koJXBlurTypeBox, OXELUID_RGBA_RAW_32},         {koJXBlurTypeBox, OXELUID_MONO_FLOAT},
      {koJXBlurTypeExponential, OXELUID_RGBA_RAW_32}, {koJXBlurTypeExponentialFloat, OXELUID_RGBA_FLOAT},
      {koJXBlurTypeFlat, OXELUID_MONO_RAW_8},         {koJXBlurTypeFlatFloat, OXELUID_RGBA_S2_14},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(FormatName(test.format));
    const Frame in = Frame::Noise(test.format, 15, 27);
    // On one thread, whose time no other thread's wait for work adds to, and in turn, so that a spell of load weighs
    // on both radii alike.
    const auto blur = [&](float radius) {
      auto blur = std::make_unique<Blur>(in, test.type, koJXVector2f{radius, radius}, 0.7f);
      blur->SetEdgeMode(koJXEdgeModeWrap);
      blur->SetProcessingConcurrency(1);
      return blur;
    };
    const auto near_radius = blur(450), far_radius = blur(2800);
    // Past the frame, a line of the row pass and a column of the column pass cost about the radius: six times the
    // radius costs six times as much, where the square of it cost thirty-six.
    const auto [near, far] = BestProcessorSecondsInTurn(
        3, [&] { EXPECT_EQ(ExecuteError(*near_radius), oxelErrNone); },
        [&] { EXPECT_EQ(ExecuteError(*far_radius), oxelErrNone); });
    EXPECT_LT(far, 12 * near + 0.005) << "type " << test.type;
  }
}

// The lone last pixels of several rows are summed from runs of each column's lines, as floats, with the rows side by
// side in the lanes of a vector: each sum adds the terms of a row alone in the kernel's order, whether the rows go up
// or down the frame, whether they are one or two lines apart and wherever the window repeats a column, on both paths.
// An order of additions reversed shows in the low bits of a sum.
TEST(Blur, LonePixelsOfSeveralRowsSumAsEachRowAlone) {
  using kojx::filter::SideBySideRuns;
  constexpr int kRadiusX = 3, kRadiusY = 40, kColumns = 3, kCenters = SideBySideRuns::kCenters;
  constexpr int kWidth = 2 * kRadiusX + 1, kHeight = 2 * kRadiusY + 1;
  std::vector<float> weights(kWidth * kHeight);
  for (size_t i = 0; i < weights.size(); ++i) weights[i] = i % 5 == 0 ? 0.0f : float(int(i % 7) - 3) / float(3 + i);
  // The window's columns repeat three distinct ones.
  const int column_of[kWidth] = {2, 0, 1, 1, 0, 2, 2};
  std::vector<ptrdiff_t> starts;
  for (const int d : column_of) starts.push_back(4 * SideBySideRuns::kSpan * d);
  // The sample of a distinct column at a line, counted along the rows' walk.
  const auto sample = [](int column, ptrdiff_t line, int channel) {
    return float(uint8_t(column * 71 + line * 29 + channel * 5));
  };
  const auto low_bits = [](float sum) { return uint8_t(std::bit_cast<uint32_t>(sum)); };
  for (const int stride : {1, 2}) {
    const ptrdiff_t blocks = ((kHeight - 1) / stride + kCenters + SideBySideRuns::kBlock - 1) / SideBySideRuns::kBlock;
    const ptrdiff_t block_size = kColumns * 4 * SideBySideRuns::kSpan;
    std::vector<float> samples(size_t(stride * blocks * block_size));
    for (int phase = 0; phase < stride; ++phase) {
      for (ptrdiff_t block = 0; block < blocks; ++block) {
        for (int d = 0; d < kColumns; ++d) {
          for (int ch = 0; ch < 4; ++ch) {
            for (ptrdiff_t i = 0; i < SideBySideRuns::kSpan; ++i) {
              const ptrdiff_t at = (phase * blocks + block) * block_size + (4 * d + ch) * SideBySideRuns::kSpan + i;
              samples[size_t(at)] = sample(d, stride * (block * SideBySideRuns::kBlock + i) + phase, ch);
            }
          }
        }
      }
    }
    for (const bool down : {false, true}) {
      const SideBySideRuns runs{samples.data(), starts.data(), block_size, blocks * block_size, stride, down, kHeight};
      const kojx::filter::TapGrid grid{weights.data(), {kRadiusX, kRadiusY}, 4, 0};
      for (const bool avx2 : {false, true}) {
        if (avx2 && !kojx::UseAvx2()) continue;
        std::array<float, 4 * kCenters> sums;
        if (avx2) {
          kojx::filter::SumSideBySideAvx2(grid, runs, sums.data());
        } else {
          kojx::filter::SumSideBySide(grid, runs, kCenters, sums.data());
        }
        for (int c = 0; c < kCenters; ++c) {
          for (int ch = 0; ch < 4; ++ch) {
            float sum = 0;
            const float* weight = weights.data();
            for (int k = 0; k < kHeight; ++k) {
              const ptrdiff_t line = (down ? kHeight - 1 - k : k) + stride * c;
              for (int x = 0; x < kWidth; ++x, ++weight) sum += *weight * sample(column_of[x], line, ch);
            }
            EXPECT_EQ(low_bits(sums[size_t(ch * kCenters + c)]), low_bits(sum))
                << "rows apart " << (down ? -stride : stride) << ", AVX2 " << avx2 << ", centre " << c << ", channel "
                << ch;
          }
        }
      }
    }
  }
}

// Summed eight rows at a time with a pixel's channels in a vector, the lone pixels of a frame one pixel wide took about
// six times a run two pixels wide, which then built the whole kernel too, in one field as in both. The pairs no longer
// build it, so the lone pixels, which need it, are held to that build alone, which is the same work in every revision:
// sixteen rows side by side in the vectors of AVX2 take 3.6 to 4.2 times it, beside two loops that walk memory on
// their core, and the eight rows took 7.6 to 10.5 times it. Each round times the two in turn, so that a spell of other
// work on the machine weighs on both of a round alike, and the median of the rounds' ratios passes over a round that a
// change of spell parts.
TEST(Blur, LonePixelsOfAFarGaussianCostAFewTimesItsKernel) {
  if (!kojx::UseAvx2()) GTEST_SKIP() << "the SSE2 lanes gain too little over the rows alone to tell them apart by time";
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kTimes = 15;  // The sanitizers weigh on the rest of the run otherwise.
#else
  constexpr double kTimes = 6;
#endif
  constexpr int kRounds = 9;
  for (const bool one_field : {false, true}) {
    SCOPED_TRACE(one_field ? "one field" : "both fields");
    Blur lone(Frame::Noise(OXELUID_RGBA_RAW_32, 1, one_field ? 200 : 100), koJXBlurTypeGaussian, {1400, 1400}, 0.5f);
    lone.SetEdgeMode(koJXEdgeModeWrap);
    lone.SetProcessingConcurrency(1);
    if (one_field) lone.SetProcessingMode(koJXModeAllChannels | koJXModeSkipOddLines);
    Blur kernel(Frame(OXELUID_RGBA_RAW_32, 2, 100), koJXBlurTypeGaussian, {1400, 1400}, 0.5f);
    const double times = MedianProcessorSecondsRatio(
        kRounds, [&](int) { EXPECT_EQ(ExecuteError(lone), oxelErrNone); },
        [&](int) {
          EXPECT_EQ(kernel.BuildKernel(), oxelSuccess);
          kernel.FreeKernel();
        });
    EXPECT_LT(times, kTimes);
  }
}

// The last pixel of an odd width in 8-bit RGBA is summed over the whole kernel, one long chain of additions for each
// row, which waited on each of them: at a radius far past the frame it cost ten times the rest of the run.
TEST(Blur, LastPixelOfAnOddWidthCostsNoMoreThanTheRestOfAFarGaussian) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kTimes = 15;  // The sanitizers weigh on the rest of the run otherwise.
#else
  constexpr double kTimes = 5;
#endif
  // The run of an even width builds only the middle row and column of the kernel, where the lone pixels need it all.
  // The least of three, taken in turn, so that a spell of load weighs on the odd width and the even one alike.
  const auto blur = [](int width) {
    auto blur = std::make_unique<Blur>(Frame::Noise(OXELUID_RGBA_RAW_32, width, 53), koJXBlurTypeGaussian,
                                       koJXVector2f{1200, 1200}, 0.5f);
    blur->SetEdgeMode(koJXEdgeModeWrap);
    return blur;
  };
  const auto odd_width = blur(39), even_width = blur(40), kernel = blur(40);
  const auto [odd, even, whole_kernel] = BestProcessorSecondsInTurn(
      3, [&] { EXPECT_EQ(ExecuteError(*odd_width), oxelErrNone); },
      [&] { EXPECT_EQ(ExecuteError(*even_width), oxelErrNone); },
      [&] {
        EXPECT_EQ(kernel->BuildKernel(), oxelSuccess);
        kernel->FreeKernel();
      });
  EXPECT_LT(odd, kTimes * (even + whole_kernel) + 0.02);
}

// The Gaussian's two passes summed every row of a bordered copy of the square of the radius, which held the few rows
// of this frame hundreds of times: the wide frame took five to ten times as long as the narrow one, whose kernel is the
// same, in floats, and in 8-bit RGBA with SSE2 about three times.
TEST(Blur, TwoPassesOfAFarGaussianCostWhatTheFrameReaches) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kTimes = 8;  // The sanitizers weigh on the passes over the wide frame's rows.
#else
  constexpr double kTimes = 2;
#endif
  const struct {
    _hmwUID format;
    Path::Kind path;
    int wide;  ///< As many samples to a row in each format of floats.
  } cases[] = {{OXELUID_RGBA_RAW_64, Path::kSse2, 160},
               {OXELUID_MONO_RAW_8, Path::kSse2, 640},
               {OXELUID_MONO_RAW_16, Path::kSse2, 640},
               {OXELUID_RGBA_RAW_32, Path::kScalar, 160},
               {OXELUID_RGBA_RAW_32, Path::kSse2, 1200}};
  for (const auto& test : cases) {
    const Path path(test.path);
    SCOPED_TRACE(FormatName(test.format));
    // On one thread, whose time no other thread's wait for work adds to, and in turn, so that a spell of load weighs
    // on both frames alike.
    const auto blur = [&](int width) {
      auto blur = std::make_unique<Blur>(Frame::Noise(test.format, width, 4), koJXBlurTypeGaussian,
                                         koJXVector2f{700, 700}, 0.5f);
      blur->SetEdgeMode(koJXEdgeModeRepeat);
      blur->SetProcessingConcurrency(1);
      return blur;
    };
    const auto narrow_frame = blur(8), wide_frame = blur(test.wide);
    const auto [narrow, wide] = BestProcessorSecondsInTurn(
        3, [&] { EXPECT_EQ(ExecuteError(*narrow_frame), oxelErrNone); },
        [&] { EXPECT_EQ(ExecuteError(*wide_frame), oxelErrNone); });
    EXPECT_LT(wide, kTimes * narrow + 0.02);
  }
}

// A Gaussian of one radius far past the frame, in 8-bit RGBA with SSE2, summed each of its taps along the long axis
// for every sample, although past the frame they read the same few rows of the copy again and again: 100 x 60 at a
// vertical radius of 60000 took 0.84 s on one core, and the glow on 340 x 396 at 65536 7.8 s. The taps that read one
// row now add their weights first, and so do those that read one column.
TEST(Blur, TwoPassesOfAGaussianFarPastTheFrameAlongOneAxisCostWhatTheFrameReaches) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kTimes = 8;
#else
  constexpr double kTimes = 1;
#endif
  const Path path(Path::kSse2);
  for (const bool across : {false, true}) {
    SCOPED_TRACE(across ? "across" : "along");
    const auto blur = [&](float radius) {
      auto blur = std::make_unique<Blur>(Frame::Noise(OXELUID_RGBA_RAW_32, across ? 60 : 100, across ? 100 : 60),
                                         koJXBlurTypeGaussian,
                                         across ? koJXVector2f{radius, 3} : koJXVector2f{3, radius}, 0.5f);
      blur->SetEdgeMode(koJXEdgeModeWrap);
      blur->SetProcessingConcurrency(1);
      return blur;
    };
    // In turn, so that a spell of load weighs on both radii alike.
    const auto near_radius = blur(600), far_radius = blur(60000);
    const auto [near, far] = BestProcessorSecondsInTurn(
        3, [&] { EXPECT_EQ(ExecuteError(*near_radius), oxelErrNone); },
        [&] { EXPECT_EQ(ExecuteError(*far_radius), oxelErrNone); });
    EXPECT_LT(far, 4 * near + kTimes * 0.1);
  }
}

// With SSE2, 8-bit RGBA sums the last pixel of an odd width over the whole kernel, in its order, for every row: a
// Gaussian of radius 1771 on a frame 1 pixel wide and 4000 high took 7.2 s on one core, and on 3 x 700 1.3 s, while on
// 4 x 700 it takes a tenth of a second. Far past the frame, it is refused where its weights times the rows pass a
// bound.
TEST(Blur, RefusesAGaussianFarPastTheFrameWhoseLonePixelsWouldCostTheKernelForEachRow) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 3, 700);
  {
    const Path path(Path::kSse2);
    Blur blur(in, koJXBlurTypeGaussian, {1771, 1771}, 0.5f);
    EXPECT_EQ(VerifyError(blur), oxelErrOutOfMemory);
    const double start = ProcessorSeconds();
    EXPECT_EQ(ExecuteError(blur), oxelErrOutOfMemory);
    EXPECT_LT(ProcessorSeconds() - start, 0.1);
    EXPECT_EQ(blur.output, blur.input.Blank());
    // An even width, or the rows of one field, or the scalar path, whose passes take no lone pixels, run.
    EXPECT_EQ(VerifyError(Blur(Frame(OXELUID_RGBA_RAW_32, 4, 700), koJXBlurTypeGaussian, {1771, 1771})), oxelErrNone);
    blur.SetProcessingMode(koJXModeAllChannels | koJXModeSkipEvenLines);
    EXPECT_EQ(VerifyError(blur), oxelErrNone);
  }
  const Path path(Path::kScalar);
  EXPECT_EQ(VerifyError(Blur(in, koJXBlurTypeGaussian, {1771, 1771}, 0.5f)), oxelErrNone);
}

// A Gaussian or a disc of one column far taller than the frame takes one pass, whose taps had no bound where the kernel
// has few weights for each pixel: a Gaussian of 0.079 by 55,624 on 52 x 251 took 7.5 s on one core, and about three
// times that at 150,000. Two passes in floating point, on the scalar path or of 16-bit samples, sum each factor's taps
// for every sample too: at 3 by 65,536 on 340 x 396, 7 to 21 s, and a disc far wider than the frame sums its taps
// for every pixel (65,536 by 3 on RGBA_RAW_64 of 396 x 340, 36 s). Past the bound of a host's kernel's taps they are
// refused; the Gaussian's passes in 1.15 fixed point add first the weights of the taps that read one row, and run. A
// Gaussian in a format that Verify refuses for it, but Execute runs in one pass, is bounded as the disc is, at half its
// steps, as its float sums go 32 centres at a time: radius 1000 on RGBA_FLOAT of 64 x 42 took 2.9 s of Execute.
#ifdef JX_SANITIZE
constexpr double kFarRefusalSeconds = 0.3;
#else
constexpr double kFarRefusalSeconds = 0.1;
#endif

TEST(Blur, RefusesABlurFarTallerThanTheFrameWhoseTapsWouldCostSeconds) {
  const struct {
    koJXBlurType type;
    _hmwUID format;
    koJXVector2f radius;
    koJXVector2l frame;
    Path::Kind path;
    int error;
  } cases[] = {
      {koJXBlurTypeGaussian, OXELUID_RGBA_RAW_32, {0.079f, 150000}, {52, 251}, Path::kSse2, oxelErrOutOfMemory},
      {koJXBlurTypeGaussian, OXELUID_RGBA_RAW_32, {0.079f, 150000}, {52, 251}, Path::kScalar, oxelErrOutOfMemory},
      {koJXBlurTypeDisc, OXELUID_RGBA_RAW_32, {0.982f, 150000}, {52, 251}, Path::kSse2, oxelErrOutOfMemory},
      {koJXBlurTypeGaussian, OXELUID_RGBA_RAW_32, {3, 65536}, {340, 396}, Path::kScalar, oxelErrOutOfMemory},
      {koJXBlurTypeGaussian, OXELUID_RGBA_RAW_64, {65536, 3}, {396, 340}, Path::kSse2, oxelErrOutOfMemory},
      {koJXBlurTypeDisc, OXELUID_RGBA_RAW_64, {65536, 3}, {396, 340}, Path::kSse2, oxelErrOutOfMemory},
      {koJXBlurTypeGaussian, OXELUID_RGBA_FLOAT, {1000, 1000}, {64, 42}, Path::kSse2, oxelErrFormatNotSupported},
      {koJXBlurTypeGaussian, OXELUID_RGBA_S2_14, {1000, 1000}, {64, 42}, Path::kScalar, oxelErrFormatNotSupported},
      {koJXBlurTypeGaussian, OXELUID_RGBA_RAW_32, {0.079f, 55624}, {52, 251}, Path::kSse2, oxelErrNone},
      {koJXBlurTypeGaussian, OXELUID_RGBA_RAW_32, {3, 65536}, {340, 396}, Path::kSse2, oxelErrNone},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    const Path path(test.path);
    Blur blur(Frame::Noise(test.format, test.frame.x, test.frame.y), test.type, test.radius, 0.5f);
    EXPECT_EQ(VerifyError(blur), test.error);
    if (test.error == oxelErrNone) continue;
    // The least of up to five refusals, as the other timings here take the least of their runs: slow runs on a loaded
    // machine do not fail the test, and a fault, which takes seconds in every run, fails within a few. Under the
    // sanitizers the Gaussians of radius 1000, whose kernels are worked out before they are refused, take 0.08 s at a
    // load of 50 and took 0.117 s at one of 100; their faults took 2.9 s without the sanitizers, ten times the bound.
    const auto refused = [](const std::array<double, 1>& best) { return best[0] < kFarRefusalSeconds; };
    const auto [seconds] =
        BestProcessorSecondsInTurnWithin(10, 5, refused, [&] { EXPECT_EQ(ExecuteError(blur), test.error); });
    EXPECT_LT(seconds, kFarRefusalSeconds);
    EXPECT_EQ(blur.output, blur.input.Blank());
    EXPECT_EQ(blur.GetKernel(), nullptr);
  }
}

// A Gaussian of a tiny degree weighs its centre all but wholly, which 1.15 fixed point cannot hold: its passes run in
// floating point, which sum no lone pixel over the kernel, and give the input back. So does one with an offset.
TEST(Blur, LetsThroughAFarGaussianWhosePassesRunInFloatingPoint) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 1, 4000);
  const Path path(Path::kSse2);
  Blur blur(in, koJXBlurTypeGaussian, {1771, 1771}, 1e-5f);
  EXPECT_EQ(VerifyError(blur), oxelErrNone);
  EXPECT_EQ(blur.VerifyAndRun(), in);
  Blur with_offset(in, koJXBlurTypeGaussian, {1771, 1771}, 0.5f);
  with_offset.SetOffset(0.25f);
  EXPECT_EQ(VerifyError(with_offset), oxelErrNone);
  // Far past the frame, the passes in floating point pass over the weights that come to 0, all but the centre's here:
  // the bound of their taps counts only the others. It counted them all, and refused a run of 0.013 s.
  const Path scalar(Path::kScalar);
  const Frame tall = Frame::Noise(OXELUID_RGBA_RAW_32, 340, 396);
  Blur far(tall, koJXBlurTypeGaussian, {3, 65536}, 1e-7f);
  EXPECT_EQ(VerifyError(far), oxelErrNone);
  EXPECT_EQ(far.VerifyAndRun(), tall);
}

// A Gaussian's run reads only the middle row and column of its kernel, but for the last pixel of an odd width in
// 8-bit RGBA with SSE2: radius 1771 on 16 x 27 held 50 MB of weights, and now holds those two. (The bytes are those of
// a host's run of PrepareData, which builds the whole kernel, as the test of the bordered copy's bytes below shows.)
TEST(Blur, AGaussiansRunHoldsOnlyTheFactorsOfItsKernel) {
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_16}) {
    SCOPED_TRACE(FormatName(format));
    Blur blur(Frame::Noise(format, 16, 27), koJXBlurTypeGaussian, {1771, 1771}, 0.5f);
    blur.SetEdgeMode(koJXEdgeModeWrap);
    blur.SetProcessingConcurrency(1);
    static_cast<void>(PeakMemorySinceLastAsked());
    const int64_t before = PeakMemorySinceLastAsked();
    EXPECT_EQ(ExecuteError(blur), oxelErrNone);
    const int64_t peak = PeakMemorySinceLastAsked();
    if (before == 0 || peak == 0) GTEST_SKIP() << "The system does not tell the memory that a process holds";
    EXPECT_LT(peak - before, 16 * 1024);
  }
}

// A host's class that runs a routine of one pass itself during a Gaussian's run found a kernel of the middle row and
// column alone, where its size said the whole, and the routine read past them. It finds none, and the routine refuses
// as it does without a kernel.
TEST(Blur, AHostsClassFindsNoKernelShorterThanItsSizeDuringAGaussiansRun) {
  struct OnePassBlur : Blur {
    using Blur::Blur;
    int DoEffect() override {
      seen = GetKernel();
      return SinglePassConvolve();
    }
    float* seen = nullptr;
  };
  OnePassBlur blur(Frame::Noise(OXELUID_RGBA_RAW_64, 40, 40), koJXBlurTypeGaussian, {5, 5}, 0.5f);
  EXPECT_EQ(ExecuteError(blur), oxelErrNoKernel);
  EXPECT_EQ(blur.seen, nullptr);
  EXPECT_EQ(blur.output, blur.input.Blank());
  // So does one during the run of a type that needs no kernel, whose single weight is there for Verify: the recursive
  // blur in place, which reads a bordered copy, let the routine read 49 weights from it. Verify refuses that type in
  // 16-bit RGBA, and the call records its code.
  for (const float radius : {3.0f, 12.0f}) {
    OnePassBlur recursive(Frame::Noise(OXELUID_RGBA_RAW_64, 40, 40), koJXBlurTypeRecursive, {radius, radius}, 0.5f);
    recursive.SetOutputImg(recursive.input);
    const Frame before = recursive.input;
    EXPECT_EQ(ExecuteError(recursive), oxelErrFormatNotSupported);
    EXPECT_EQ(recursive.seen, nullptr);
    EXPECT_EQ(recursive.input, before);
  }
}

// A host that runs PrepareData itself and then a routine that reads the whole kernel, where the blur holds fewer
// weights than the kernel's size says, finds it refused, with nothing written: the single weight of a type that needs
// no kernel, and a disc's kernel after the radius grew, by SetRadius or by SetKernel of the blur's own weights. Each
// read 25 to 625 weights from a buffer of 1 or 25 and succeeded; the last pixel of an odd width, which the passes in
// Q15 sum over the whole kernel, did so too. The kernel of the size it has still runs.
TEST(Blur, RoutinesOfAHostsOwnRunRefuseAKernelShorterThanItsSize) {
  struct Case {
    const char* name;
    koJXBlurType type;
    _hmwUID format;
    float radius;
    void (*after_prepare)(koJXBlurImg&);
    int (*routine)(koJXBlurImg&);
    int expected;
  };
  const auto nothing = [](koJXBlurImg&) {};
  const auto one_pass = [](koJXBlurImg& blur) { return blur.SinglePassConvolve(); };
  const auto two_passes_q15 = [](koJXBlurImg& blur) {
    std::vector<float> horizontal(11, 1 / 11.0f), vertical(11, 1 / 11.0f);
    return blur.DualPassConvolve_RGBA32_SSE2(horizontal.data(), vertical.data());
  };
  const Case cases[] = {
      {"recursive", koJXBlurTypeRecursive, OXELUID_RGBA_RAW_64, 3, nothing, one_pass, oxelErrNoKernel},
      {"recursive, far", koJXBlurTypeRecursive, OXELUID_RGBA_RAW_64, 12, nothing, one_pass, oxelErrNoKernel},
      {"box", koJXBlurTypeBox, OXELUID_MONO_RAW_16, 4, nothing,
       [](koJXBlurImg& blur) { return blur.SinglePassConvolve_MONO16(); }, oxelErrNoKernel},
      {"window, odd width in Q15", koJXBlurTypeExponential, OXELUID_RGBA_RAW_32, 5, nothing, two_passes_q15,
       oxelErrNoKernel},
      {"recursive, then a disc", koJXBlurTypeRecursive, OXELUID_RGBA_RAW_32, 3,
       [](koJXBlurImg& blur) { blur.SetType(koJXBlurTypeDisc); }, [](koJXBlurImg& blur) { return blur.DoEffect(); },
       oxelErrNoKernel},
      {"disc, then a larger radius", koJXBlurTypeDisc, OXELUID_MONO_RAW_8, 2,
       [](koJXBlurImg& blur) { blur.SetRadius(4); }, one_pass, oxelErrNoKernel},
      {"disc, then its own weights at a larger radius", koJXBlurTypeDisc, OXELUID_RGBA_RAW_32, 2,
       [](koJXBlurImg& blur) { blur.SetKernel(blur.GetKernel(), 4); }, one_pass, oxelErrNoKernel},
      {"disc", koJXBlurTypeDisc, OXELUID_RGBA_RAW_64, 2, nothing, one_pass, oxelErrNone},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Frame in = Frame::Noise(test.format, 39, 40);
    Blur blur(in, test.type, {test.radius, test.radius}, 0.5f);
    blur.SetOutputImg(blur.input);
    ASSERT_EQ(blur.PrepareData(), oxelSuccess);
    test.after_prepare(blur);
    EXPECT_EQ(ErrorOf(blur, test.routine(blur)), test.expected);
    blur.CleanData();
    if (test.expected != oxelErrNone) {
      EXPECT_EQ(blur.input, in);
    }
  }
}

// So does one where the blur's own kernel was built for another size or kind: after the radius shrank, the routines
// read its first weights at the new size's stride, and a disc made a Gaussian had its middle row and column taken for
// the Gaussian's factors, and each succeeded with the output blurred so. A radius whose fraction alone changed keeps
// the kernel's size, and the kernel that PrepareData built runs, as it did.
TEST(Blur, RoutinesOfAHostsOwnRunRefuseAKernelBuiltForAnotherSizeOrKind) {
  struct Case {
    const char* name;
    koJXBlurType type;
    _hmwUID format;
    int width;
    void (*after_prepare)(koJXBlurImg&);
    int (*routine)(koJXBlurImg&);
    int expected;
  };
  const auto one_pass = [](koJXBlurImg& blur) { return blur.SinglePassConvolve(); };
  const auto do_effect = [](koJXBlurImg& blur) { return blur.DoEffect(); };
  const auto shrink = [](koJXBlurImg& blur) { blur.SetRadius({3, 1}); };
  const Case cases[] = {
      {"disc, one pass", koJXBlurTypeDisc, OXELUID_MONO_RAW_8, 12, shrink, one_pass, oxelErrNoKernel},
      {"disc", koJXBlurTypeDisc, OXELUID_RGBA_RAW_64, 12, shrink, do_effect, oxelErrNoKernel},
      {"disc, its own weights", koJXBlurTypeDisc, OXELUID_MONO_RAW_16, 12,
       [](koJXBlurImg& blur) { blur.SetKernel(blur.GetKernel(), 2); }, one_pass, oxelErrNoKernel},
      {"Gaussian, one pass", koJXBlurTypeGaussian, OXELUID_RGBA_RAW_32, 12, shrink, one_pass, oxelErrNoKernel},
      {"Gaussian, odd width in Q15", koJXBlurTypeGaussian, OXELUID_RGBA_RAW_32, 11, shrink,
       [](koJXBlurImg& blur) {
         std::vector<float> horizontal(7, 1 / 7.0f), vertical(3, 1 / 3.0f);
         return blur.DualPassConvolve_RGBA32_SSE2(horizontal.data(), vertical.data());
       },
       oxelErrNoKernel},
      {"disc, then a Gaussian", koJXBlurTypeDisc, OXELUID_RGBA_RAW_32, 12,
       [](koJXBlurImg& blur) { blur.SetType(koJXBlurTypeGaussian); }, do_effect, oxelErrNoKernel},
      {"disc, then the fraction of its radius", koJXBlurTypeDisc, OXELUID_MONO_RAW_8, 12,
       [](koJXBlurImg& blur) {
         blur.SetRadius({4.2f, 3.9f});
       },
       do_effect, oxelErrNone},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Frame in = Frame::Noise(test.format, test.width, 9);
    Blur blur(in, test.type, {4.5f, 3.5f}, 0.5f);
    blur.SetOutputImg(blur.input);
    ASSERT_EQ(blur.PrepareData(), oxelSuccess);
    test.after_prepare(blur);
    EXPECT_EQ(ErrorOf(blur, test.routine(blur)), test.expected);
    blur.CleanData();
    if (test.expected != oxelErrNone) {
      EXPECT_EQ(blur.input, in);
    }
  }
}

/// A blur that calls `hook` as its own run reaches DoEffect, as a class of the host's may.
struct HookedBlur : koJXBlurImg {
  int DoEffect() override {
    if (hook) hook(*this);
    return koJXBlurImg::DoEffect();
  }
  void (*hook)(koJXBlurImg&) = nullptr;
};

// A class of the host's that changes the radius or the type during its own run, so that the box or a window runs where
// PrepareData made the bordered copy of a kernel of a smaller radius, gets the bytes of a run set up so from the start:
// those routines copy what they reach of the input themselves, at the present radius. On a region inside the frame,
// with mirrored edges, on both paths and in place or not.
TEST(Blur, TheBoxAndTheWindowsOfAHostsOwnRunTakeARadiusChangedAfterPrepareData) {
  struct Case {
    const char* name;
    koJXBlurType type;
    koJXVector2f radius;
    void (*hook)(koJXBlurImg&);
    koJXBlurType run_type;
    koJXVector2f run_radius;
  };
  void (*const to_tall_window)(koJXBlurImg&) = [](koJXBlurImg& blur) { blur.SetRadius({2, 6}); };
  void (*const to_wide_window)(koJXBlurImg&) = [](koJXBlurImg& blur) { blur.SetRadius({9, 1}); };
  void (*const to_wider_box)(koJXBlurImg&) = [](koJXBlurImg& blur) {
    blur.SetType(koJXBlurTypeBox);
    blur.SetRadius(4);
  };
  const Case cases[] = {
      {"a flat kernel, then a window", koJXBlurTypeFlat, {2, 2}, to_tall_window, koJXBlurTypeFlat, {2, 6}},
      {"a flat kernel, then a wide window", koJXBlurTypeFlat, {1.5f, 1.5f}, to_wide_window, koJXBlurTypeFlat, {9, 1}},
      {"a disc, then a wider box", koJXBlurTypeDisc, {2, 2}, to_wider_box, koJXBlurTypeBox, {4, 4}},
  };
  for (const Case& test : cases) {
    for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64, OXELUID_MONO_RAW_16}) {
      for (const Path path : kBothPaths) {
        for (const bool in_place : {false, true}) {
          SCOPED_TRACE(testing::Message() << test.name << ", " << FormatName(format) << (in_place ? ", in place" : ""));
          const Frame in = Frame::Noise(format, 11, 8);
          const auto run = [&](koJXBlurType type, koJXVector2f radius, void (*hook)(koJXBlurImg&)) {
            FilterRun<HookedBlur> blur(in);
            blur.SetType(type);
            blur.SetRadius(radius);
            blur.SetDegree(0.6f);
            blur.SetROI({2, 1, 7, 5});
            blur.SetOutputOffset({2, 1});
            blur.SetEdgeMode(koJXEdgeModeMirror);
            if (in_place) blur.SetOutputImg(blur.input);
            blur.hook = hook;
            EXPECT_EQ(ErrorOf(blur, blur.Execute()), oxelErrNone);
            return in_place ? blur.input : blur.output;
          };
          EXPECT_EQ(run(test.type, test.radius, test.hook), run(test.run_type, test.run_radius, nullptr));
        }
      }
    }
  }
}

// A Gaussian far past the frame, whose own run holds only its middle row and column, refuses with oxelErrNoKernel, and
// writes nothing, where a class of the host's changes its radius during the run so that the two factors swap their
// sizes: their sum is that of the factors held, which it split where the new sizes say, and blurred by a row of the
// old row and part of the old column, reporting success. A radius whose factors sum otherwise was refused so already.
TEST(Blur, AGaussiansOwnRunRefusesFactorsHeldForAnotherSizeOfTheSameSum) {
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64, OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_16}) {
    for (const Path path : kBothPaths) {
      SCOPED_TRACE(FormatName(format));
      const Frame in = Frame::Noise(format, 6, 5);
      FilterRun<HookedBlur> blur(in);
      blur.SetType(koJXBlurTypeGaussian);
      blur.SetRadius({100, 120});
      blur.SetDegree(0.6f);
      blur.hook = [](koJXBlurImg& own) { own.SetRadius({120, 100}); };
      const Frame before = blur.output;
      EXPECT_EQ(ErrorOf(blur, blur.Execute()), oxelErrNoKernel);
      EXPECT_EQ(blur.output, before);
    }
  }
}

// So does one of an odd width in 8-bit RGBA with SSE2, whose last pixel the passes sum over the whole kernel, which
// its own run then builds: a kernel of 241 by 201 read as one of 201 by 241 holds as many weights, and the run split
// and summed them where the new sizes say, reporting success.
TEST(Blur, AGaussiansOwnRunRefusesAKernelBuiltForAnotherSizeOfAsManyWeights) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 7, 5);
  FilterRun<HookedBlur> blur(in);
  blur.SetType(koJXBlurTypeGaussian);
  blur.SetRadius({100, 120});
  blur.SetDegree(0.6f);
  blur.hook = [](koJXBlurImg& own) { own.SetRadius({120, 100}); };
  const Frame before = blur.output;
  EXPECT_EQ(ErrorOf(blur, blur.Execute()), oxelErrNoKernel);
  EXPECT_EQ(blur.output, before);
}

// The windows in fixed point of 8-bit images take the memory of the rows that their pairs or groups of rows leave
// before they write any: a run that cannot have it refuses with nothing written, in place or not. The rows after the
// pairs of RGBA, and after the groups of eight of mono, took it once those were written.
TEST(Blur, FixedWindowsShortOfMemoryWriteNothing) {
  struct Case {
    koJXBlurType type;
    _hmwUID format;
    int height;
    float radius;
  };
  for (const Case& test :
       {Case{koJXBlurTypeFlat, OXELUID_RGBA_RAW_32, 6, 60}, Case{koJXBlurTypeFlat, OXELUID_RGBA_RAW_32, 7, 60},
        Case{koJXBlurTypeExponential, OXELUID_MONO_RAW_8, 17, 2}}) {
    for (const Path path : kBothPaths) {
      for (const bool in_place : {false, true}) {
        SCOPED_TRACE(testing::Message() << FormatName(test.format) << " of height " << test.height
                                        << (in_place ? ", in place" : ""));
        const Frame in = Frame::Noise(test.format, 8, test.height);
        const auto set_up = [&](Blur& blur) -> Frame& {
          if (in_place) blur.SetOutputImg(blur.input);
          return in_place ? blur.input : blur.output;
        };
        Blur usual(in, test.type, {test.radius, test.radius}, 0.6f);
        const Frame& usual_out = set_up(usual);
        ASSERT_EQ(ExecuteError(usual), oxelErrNone);
        for (int index = 0, ran_short = true; ran_short; ++index) {
          Blur blur(in, test.type, {test.radius, test.radius}, 0.6f);
          const Frame& out = set_up(blur);
          const Frame before = out;
          int error = 0;
          {
            const FailingAllocation allocation(index);
            error = ExecuteError(blur);
            ran_short = allocation.HasFailed();
          }
          if (error == oxelErrNone) {
            EXPECT_EQ(out, usual_out) << "allocation " << index;
          } else {
            EXPECT_EQ(error, oxelErrOutOfMemory) << "allocation " << index;
            EXPECT_EQ(out, before) << "allocation " << index;
          }
        }
      }
    }
  }
}

// A run in parallel takes the memory of every band before any band writes, on the calling thread: where no other
// thread can have memory, it gives the bytes of an ordinary run, or refuses with nothing written. Bands took their
// memory as they began, on the thread that ran them, so a band short of it stopped the run after others had written
// their rows. One case of each way that the routines give their bands memory of their own.
TEST(Blur, BandsInParallelShortOfMemoryWriteNothing) {
  struct Case {
    const char* name;
    koJXBlurType type;
    _hmwUID format;
    float radius;
  };
  const Case cases[] = {
      {"a box of bytes", koJXBlurTypeBox, OXELUID_RGBA_RAW_32, 3},
      {"a box of words", koJXBlurTypeBox, OXELUID_MONO_RAW_16, 3},
      {"a box of floats", koJXBlurTypeBox, OXELUID_RGBA_FLOAT, 3},
      {"a box of 4:2:2", koJXBlurTypeBox, OXELUID_CbYCrY_FLOAT, 3},
      {"a window in fixed point", koJXBlurTypeFlat, OXELUID_RGBA_RAW_32, 6},
      {"a window of mono in fixed point", koJXBlurTypeExponential, OXELUID_MONO_RAW_8, 6},
      {"a window in floating point", koJXBlurTypeFlatFloat, OXELUID_RGBA_FLOAT, 6},
      {"a window of 4:2:2 in floating point", koJXBlurTypeExponentialFloat, OXELUID_CbYCrY_FLOAT, 6},
      {"a recursion", koJXBlurTypeRecursive, OXELUID_RGBA_FLOAT, 6},
      {"a recursion of 4:2:2", koJXBlurTypeRecursive, OXELUID_CbYCrY_S2_14, 6},
      {"a disc in one pass", koJXBlurTypeDisc, OXELUID_RGBA_RAW_64, 3},
      {"a Gaussian of an odd width in Q15", koJXBlurTypeGaussian, OXELUID_RGBA_RAW_32, 3},
      {"a Gaussian in floating point", koJXBlurTypeGaussian, OXELUID_MONO_RAW_16, 3},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // An odd width, but for 4:2:2, whose pairs it would cut.
    const Frame in = Frame::Noise(test.format, oxelIsFormatYCC422(test.format) ? 62 : 61, 96);
    Blur usual(in, test.type, {test.radius, test.radius}, 0.6f);
    usual.SetProcessingConcurrency(4);
    ASSERT_EQ(ExecuteError(usual), oxelErrNone);
    for (int run = 0; run < 8; ++run) {
      Blur blur(in, test.type, {test.radius, test.radius}, 0.6f);
      blur.SetProcessingConcurrency(4);
      const Frame before = blur.output;
      int error = 0;
      {
        const FailingAllocationsElsewhere elsewhere;
        error = ExecuteError(blur);
      }
      if (error == oxelErrNone) {
        EXPECT_EQ(blur.output, usual.output) << "run " << run;
      } else {
        EXPECT_EQ(error, oxelErrOutOfMemory) << "run " << run;
        EXPECT_EQ(blur.output, before) << "run " << run;
      }
    }
  }
}

// A run on YCbCr with an alpha plane blurs its colour and then its alpha plane: any one allocation of either part may
// fail, at any concurrency, in place or not, and the run then refuses with nothing written, or gives the bytes of an
// ordinary run. The alpha part took its memory once the colour was written.
TEST(Blur, ARunInTwoPartsShortOfMemoryRefusesBeforeEitherWrites) {
  for (const _hmwUID& format : {OXELUID_CbYCrYA_24, OXELUID_CbYCrYA_FLOAT}) {
    for (const koJXBlurType type : {koJXBlurTypeBox, koJXBlurTypeFlat, koJXBlurTypeRecursive}) {
      for (const bool in_place : {false, true}) {
        SCOPED_TRACE(testing::Message() << FormatName(format) << ", type " << type << (in_place ? ", in place" : ""));
        const Frame in = Frame::Noise(format, 62, 96);
        EXPECT_TRUE(RefusesEachAllocationBeforeItWrites([&](unsigned concurrency, const FailingExecution& execute) {
          Blur blur(in, type, {4, 3}, 0.6f);
          if (in_place) blur.SetOutputImg(blur.input);
          return RunWritten(blur, concurrency, execute, in_place ? blur.input : blur.output);
        }));
      }
    }
  }
}

// Any one allocation of a run in parallel may fail, on any thread and of either allocator, the state of a band's
// container included: the run then refuses with nothing written, or gives the bytes of an ordinary run. Bands that
// took their memory as they began stopped the run after others had written.
TEST(Blur, AnyAllocationOfARunInParallelFailsBeforeItWrites) {
  struct Case {
    koJXBlurType type;
    _hmwUID format;
  };
  for (const Case& test : {Case{koJXBlurTypeBox, OXELUID_RGBA_RAW_32}, Case{koJXBlurTypeBox, OXELUID_RGBA_FLOAT},
                           Case{koJXBlurTypeGaussian, OXELUID_RGBA_RAW_32}, Case{koJXBlurTypeFlat, OXELUID_MONO_RAW_8},
                           Case{koJXBlurTypeFlatFloat, OXELUID_RGBA_RAW_32}}) {
    for (const bool in_place : {false, true}) {
      SCOPED_TRACE(testing::Message() << "type " << test.type << " of " << FormatName(test.format)
                                      << (in_place ? ", in place" : ""));
      const Frame in = Frame::Noise(test.format, 61, 96);
      const auto set_up = [&](Blur& blur) -> Frame& {
        blur.SetProcessingConcurrency(4);
        if (in_place) blur.SetOutputImg(blur.input);
        return in_place ? blur.input : blur.output;
      };
      Blur usual(in, test.type, {4, 3}, 0.6f);
      const Frame& usual_out = set_up(usual);
      ASSERT_EQ(ExecuteError(usual), oxelErrNone);
      for (int index = 0, ran_short = true; ran_short; ++index) {
        Blur blur(in, test.type, {4, 3}, 0.6f);
        const Frame& out = set_up(blur);
        const Frame before = out;
        int error = 0;
        {
          const FailingAllocationAnywhere allocation(index);
          error = ExecuteError(blur);
          ran_short = allocation.HasFailed();
        }
        if (error == oxelErrNone) {
          EXPECT_EQ(out, usual_out) << "allocation " << index;
        } else {
          EXPECT_EQ(error, oxelErrOutOfMemory) << "allocation " << index;
          EXPECT_EQ(out, before) << "allocation " << index;
        }
      }
    }
  }
}

// Where they copy only what they reach, the two passes give the bytes of the passes over the bordered copy, which a
// host that runs PrepareData and ProcessData itself still gets: in 8-bit RGBA with SSE2, the last pixel of an odd
// width too.
TEST(Blur, TwoPassesOfAGaussianGiveTheBytesOfTheBorderedCopy) {
  struct Case {
    koJXEdgeMode edge_mode;
    int width;
    bool shifted_in_place;  ///< Else with a mask, in one field.
  };
  const Case cases[] = {{koJXEdgeModeColor, 9, false},   {koJXEdgeModeWrap, 8, true},  {koJXEdgeModeRepeat, 7, true},
                        {koJXEdgeModeMirror, 10, false}, {koJXEdgeModeColor, 7, true}, {koJXEdgeModeMirror, 5, true}};
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_64, OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_16, OXELUID_RGBA_RAW_32}) {
    for (const int i : std::views::iota(0, 2 * int(std::size(cases)))) {
      const Case& test = cases[i / 2];
      const Path path(kBothPaths[i % 2]);
      SCOPED_TRACE(testing::Message() << FormatName(format) << ", edge mode " << test.edge_mode << ", width "
                                      << test.width);
      const Frame in = Frame::Noise(format, test.width, 6, 7);
      const bool deep = format == OXELUID_RGBA_RAW_64 || format == OXELUID_MONO_RAW_16;
      const Frame mask = Frame::Noise(deep ? OXELUID_MONO_RAW_16 : OXELUID_MONO_RAW_8, test.width, 6, 2);
      const auto set_up = [&](Blur& blur) {
        blur.SetEdgeMode(test.edge_mode);
        blur.SetEdgeColor(koJXColor(0.2, 0.9, 0.4, 0.7));
        blur.SetProcessingConcurrency(4);
        if (test.shifted_in_place) {
          blur.SetOutputImg(blur.input);
          blur.SetROI({1, 1, test.width - 2, 4});
          blur.SetOutputOffset({0, 2});
          blur.SetProcessingMode(koJXModeColor);
        } else {
          blur.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
          blur.SetProcessingMode(koJXModeAllChannels | koJXModeSkipOddLines);
        }
      };
      // Far past the frame on both axes, and on one, whose taps read a few lines many times over.
      for (const koJXVector2f radius : {koJXVector2f{33.5f, 41}, koJXVector2f{300, 2.5f}, koJXVector2f{3, 260.5f}}) {
        SCOPED_TRACE(testing::Message() << "radius " << radius.x << " " << radius.y);
        Blur reached(in, koJXBlurTypeGaussian, radius, 0.4f);
        set_up(reached);
        Blur bordered(in, koJXBlurTypeGaussian, radius, 0.4f);
        set_up(bordered);
        ASSERT_EQ(VerifyError(reached), oxelErrNone);
        ASSERT_EQ(ExecuteError(reached), oxelErrNone);
        ASSERT_EQ(bordered.PrepareData(), oxelSuccess);
        ASSERT_EQ(bordered.ProcessData(), oxelSuccess);
        bordered.CleanData();
        const bool in_place = test.shifted_in_place;
        EXPECT_TRUE(SameBytes(in_place ? reached.input : reached.output, in_place ? bordered.input : bordered.output));
      }
    }
  }
}

// Where the rows go in parallel and the kernel is large, the lone last pixels of an odd width are summed before the
// bands, in groups of rows that follow each other in the walk, and each must land on its own row: they give the bytes
// of one thread, which sums those of each band's rows as it comes to them, in one field as in both, with the bordered
// copy as without it, for heights that leave a group short and with and without AVX2.
TEST(Blur, LonePixelsSummedBeforeTheBandsGiveTheBytesOfOneThread) {
  const Path path(Path::kSse2);
  for (const bool avx2 : {true, false}) {
    const Avx2OffGuard avx2_off(!avx2);
    for (const int height : {37, 16, 3}) {
      const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 7, height, 4);
      for (const unsigned fields : {0u, unsigned{koJXModeSkipOddLines}, unsigned{koJXModeSkipEvenLines}}) {
        SCOPED_TRACE(testing::Message() << "AVX2 " << avx2 << ", height " << height << ", mode " << fields);
        const auto set_up = [&](Blur& blur, unsigned concurrency) {
          blur.SetEdgeMode(koJXEdgeModeMirror);
          blur.SetProcessingMode(koJXModeAllChannels | fields);
          blur.SetProcessingConcurrency(concurrency);
        };
        // More than 2^16 weights, and a sigma small enough that neighbouring rows differ.
        Blur alone(in, koJXBlurTypeGaussian, {130, 131}, 0.02f);
        set_up(alone, 1);
        Blur reached(in, koJXBlurTypeGaussian, {130, 131}, 0.02f);
        set_up(reached, 4);
        EXPECT_EQ(reached.VerifyAndRun(), alone.VerifyAndRun());
        Blur bordered(in, koJXBlurTypeGaussian, {130, 131}, 0.02f);
        set_up(bordered, 4);
        ASSERT_EQ(bordered.PrepareData(), oxelSuccess);
        ASSERT_EQ(bordered.ProcessData(), oxelSuccess);
        bordered.CleanData();
        EXPECT_EQ(bordered.output, alone.output);
      }
    }
  }
}

// A host that counts the polls of its interrupt stops the run at the same one, and so gets the same rows, whether the
// horizontal pass sums each row that the edges repeat once or every row of the bordered copy: a wide frame of tiles
// has a bordered copy a little larger than itself, which the two passes read.
TEST(Blur, TwoPassesOfAGaussianStopWhereTheBorderedCopyWouldWhenInterrupted) {
  constexpr int kTiles = 41;
  static int polls, last_poll;
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_64, OXELUID_MONO_RAW_8, OXELUID_RGBA_RAW_32}) {
    const Frame tile = Frame::Noise(format, 7, 5, 3);
    Frame tiled(format, kTiles * tile.Width(), tile.Height());
    for (int i = 0; i < kTiles; ++i) tiled.Paste(tile, i * tile.Width(), 0);
    const koJXBbox2l middle(kTiles / 2 * tile.Width(), 0, tile.Width(), tile.Height());
    for (const int stop : {5, 30, 34, 37, 1000}) {
      SCOPED_TRACE(testing::Message() << FormatName(format) << ", stopped at poll " << stop);
      const auto run = [&](const Frame& in, const koJXBbox2l& roi) {
        Blur blur(in, koJXBlurTypeGaussian, {9, 15}, 0.6f);
        blur.SetEdgeMode(koJXEdgeModeWrap);
        blur.SetROI(roi);
        polls = 0;
        last_poll = stop;
        blur.SetInterruptFct([] { return int{++polls >= last_poll}; });
        return std::pair(blur.VerifyAndRun().Crop(roi.MovedTo({})), polls);
      };
      const auto [alone, alone_polls] = run(tile, tile.Bounds());
      const auto [among, among_polls] = run(tiled, middle);
      EXPECT_EQ(alone_polls, among_polls);
      EXPECT_TRUE(SameBytes(alone, among));
    }
  }
}

// Where the radius passes the frame, the edges repeat its columns many times, and the column pass goes over each
// once; with wrapped edges a frame tiled side by side has each column of its middle tile's line where it lies, and
// every column goes as it would in that line's place.
TEST(Blur, ColumnsThatTheEdgesRepeatGiveTheBytesOfTheirPlaceInTheLine) {
  constexpr int kTiles = 13;
  for (const koJXBlurType type : {koJXBlurTypeBox, koJXBlurTypeExponential, koJXBlurTypeExponentialFloat,
                                  koJXBlurTypeFlat, koJXBlurTypeFlatFloat}) {
    for (const _hmwUID& format : FormatsOf(type)) {
      if (oxelIsFormatYCC422(format)) continue;
      for (const Path path : kBothPaths) {
        SCOPED_TRACE(testing::Message() << FormatName(format) << ", type " << type);
        // The line of 87 pixels leaves columns after its whole vectors and blocks.
        const Frame tile = Frame::Noise(format, 7, 5, 3);
        Frame tiled(format, kTiles * tile.Width(), tile.Height());
        for (int i = 0; i < kTiles; ++i) tiled.Paste(tile, i * tile.Width(), 0);
        const auto run = [&](const Frame& in, const koJXBbox2l& roi) {
          Blur blur(in, type, {40, 30}, 0.6f);
          blur.SetEdgeMode(koJXEdgeModeWrap);
          blur.SetROI(roi);
          return blur.VerifyAndRun();
        };
        const koJXBbox2l middle(kTiles / 2 * tile.Width(), 0, tile.Width(), tile.Height());
        EXPECT_TRUE(SameBytes(run(tile, tile.Bounds()), run(tiled, middle).Crop(middle.MovedTo({}))));
      }
    }
  }
}

// A host that counts the polls of its interrupt stops the run at the same one, and so gets the same rows, whether or
// not the column pass goes over each column that the edges repeat once: the tile's copy holds far fewer columns than
// the line, which the tiled frame's holds whole.
TEST(Blur, ColumnsThatTheEdgesRepeatStopWhereTheirLineWouldWhenInterrupted) {
  constexpr int kTiles = 13;
  static int polls, last_poll;
  for (const koJXBlurType type : {koJXBlurTypeBox, koJXBlurTypeExponential, koJXBlurTypeExponentialFloat,
                                  koJXBlurTypeFlat, koJXBlurTypeFlatFloat}) {
    for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8, OXELUID_RGBA_FLOAT, OXELUID_MONO_S2_14}) {
      for (const Path path : kBothPaths) {
        const Frame tile = Frame::Noise(format, 7, 5, 3);
        Frame tiled(format, kTiles * tile.Width(), tile.Height());
        for (int i = 0; i < kTiles; ++i) tiled.Paste(tile, i * tile.Width(), 0);
        const koJXBbox2l middle(kTiles / 2 * tile.Width(), 0, tile.Width(), tile.Height());
        for (const int stop : {4, 8, 12, 1000}) {
          SCOPED_TRACE(testing::Message() << FormatName(format) << ", type " << type << ", stopped at poll " << stop);
          const auto run = [&](const Frame& in, const koJXBbox2l& roi) {
            Blur blur(in, type, {40, 30}, 0.6f);
            blur.SetEdgeMode(koJXEdgeModeWrap);
            blur.SetROI(roi);
            polls = 0;
            last_poll = stop;
            blur.SetInterruptFct([] { return int{++polls >= last_poll}; });
            return std::pair(blur.VerifyAndRun().Crop(roi.MovedTo({})), polls);
          };
          const auto [alone, alone_polls] = run(tile, tile.Bounds());
          const auto [among, among_polls] = run(tiled, middle);
          EXPECT_EQ(alone_polls, among_polls);
          EXPECT_TRUE(SameBytes(alone, among));
        }
      }
    }
  }
}

// In place, with the output shifted from the ROI, a row is written over input that later rows still mix in under a
// mask, or take in the channels that the mode leaves out: those come as the input was before the run.
TEST_P(EachBlur, MixesInTheInputAsItWasInAShiftedRunInPlace) {
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8}) {
    const bool is_rgba = format == OXELUID_RGBA_RAW_32;
    const Frame in = Frame::Noise(format, 23, 14);
    const Frame mask = Frame::Noise(format, 23, 14, 5);
    const koJXBbox2l roi(2, 1, 15, 9);
    for (const koJXVector2l offset :
         {koJXVector2l(4, 3), koJXVector2l(0, 0), koJXVector2l(-2, 1), koJXVector2l(1, -1)}) {
      SCOPED_TRACE(testing::Message() << FormatName(format) << ", offset " << offset.x << ", " << offset.y);
      const auto set_up = [&](Blur& blur) {
        blur.SetROI(roi);
        blur.SetOutputOffset(roi.offset + offset);
        if (is_rgba) {
          blur.SetProcessingMode(koJXModeColor);
        } else {
          blur.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
        }
      };
      Blur apart(in, GetParam(), {3, 2});
      set_up(apart);
      Blur in_place(in, GetParam(), {3, 2});
      in_place.SetOutputImg(in_place.input);
      set_up(in_place);
      in_place.VerifyAndRun();
      const koJXBbox2l written = roi.MovedBy(offset);
      EXPECT_TRUE(SameBytes(in_place.input.Crop(written), apart.VerifyAndRun().Crop(written)));
    }
  }
}

// These took seconds and gigabytes on a frame of a few hundred pixels.
TEST(Blur, RefusesANeighbourhoodThatDoesNotFitTheFrame) {
  const struct {
    koJXBlurType type;
    _hmwUID format;
    float radius;
  } cases[] = {
      {koJXBlurTypeBox, OXELUID_RGBA_RAW_32, 8192},  // Its bordered copy.
      {koJXBlurTypeExponentialFloat, OXELUID_RGBA_FLOAT, 3000},
      {koJXBlurTypeGaussian, OXELUID_RGBA_RAW_32, 2048},  // Its kernel.
      {koJXBlurTypeDisc, OXELUID_MONO_RAW_8, 4096},
      {koJXBlurTypeBox, OXELUID_CbYCrYA_24, 11600},  // The bordered copy of its alpha plane.
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    Blur blur(Frame::Noise(test.format, 15, 27), test.type, {test.radius, test.radius});
    blur.SetEdgeMode(koJXEdgeModeWrap);
    EXPECT_EQ(VerifyError(blur), oxelErrOutOfMemory);
    // Processor time, which a loaded machine that keeps the refusal waiting does not lengthen as the wall clock.
    const double start = ProcessorSeconds();
    EXPECT_EQ(ExecuteError(blur), oxelErrOutOfMemory);
    EXPECT_LT(ProcessorSeconds() - start, 0.5);
    EXPECT_EQ(blur.output, blur.input.Blank());
    EXPECT_EQ(blur.GetKernel(), nullptr);
    // A run that skips every line needs no neighbourhood: Verify agrees with Execute, which does nothing.
    blur.SetProcessingMode(koJXModeAllChannels | koJXModeSkipAllLines);
    EXPECT_EQ(VerifyError(blur), oxelErrNone);
    EXPECT_EQ(ExecuteError(blur), oxelErrNone);
    EXPECT_EQ(blur.output, blur.input.Blank());
  }
  // Both bounds grow with the frame, and only where both are passed is the call refused.
  const Frame large = Frame::Noise(OXELUID_RGBA_FLOAT, 1000, 600);
  EXPECT_EQ(VerifyError(Blur(large, koJXBlurTypeBox, {2600, 2600})), oxelErrNone);
  EXPECT_EQ(VerifyError(Blur(large, koJXBlurTypeBox, {2900, 2600})), oxelErrOutOfMemory);
  EXPECT_EQ(VerifyError(Blur(Frame(OXELUID_MONO_RAW_8, 15, 27), koJXBlurTypeGaussian, {2047, 2047})), oxelErrNone);
  const Frame mono(OXELUID_MONO_RAW_8, 1024, 1025);
  EXPECT_EQ(VerifyError(Blur(mono, koJXBlurTypeGaussian, {2049, 2047})), oxelErrNone);
  EXPECT_EQ(VerifyError(Blur(mono, koJXBlurTypeGaussian, {2051, 2047})), oxelErrOutOfMemory);
  // The recursive blur reads no bordered copy.
  EXPECT_EQ(ExecuteError(Blur(Frame::Noise(OXELUID_RGBA_RAW_32, 15, 27), koJXBlurTypeRecursive, {8192, 8192})),
            oxelErrNone);
}

// A box of integer sums far past a thin frame sums each column and row of it once however often the line or column
// holds it: these took a second or more, and gigabytes, at half of these radii. Its bytes are those of the sums of the
// whole line, which a long loop here counts out.
TEST(Blur, IntegerBoxFarPastAThinFrameCostsWhatTheFrameDoes) {
  const struct {
    _hmwUID format;
    int width, height;
    float radius_x, radius_y;
  } cases[] = {
      {OXELUID_MONO_RAW_8, 1, 1, 0x1p27f, 0.5f},  {OXELUID_RGBA_RAW_32, 2, 1, 0x1p25f, 0.5f},
      {OXELUID_MONO_RAW_16, 1, 3, 0.5f, 0x1p26f}, {OXELUID_RGBA_RAW_64, 3, 2, 0.5f, 1e7f},
      {OXELUID_MONO_S2_14, 1, 1, 0x1p26f, 0.5f},
  };
  for (const auto& test : cases) {
    for (const koJXEdgeMode mode : {koJXEdgeModeRepeat, koJXEdgeModeWrap, koJXEdgeModeMirror, koJXEdgeModeColor}) {
      SCOPED_TRACE(testing::Message() << FormatName(test.format) << ", edge mode " << mode);
      Blur blur(Frame::Noise(test.format, test.width, test.height), koJXBlurTypeBox, {test.radius_x, test.radius_y});
      blur.SetEdgeMode(mode);
      blur.SetEdgeColor(koJXColor(0.2, 0.9, 0.4, 0.7));
      blur.SetProcessingConcurrency(4);
      const double start = ProcessorSeconds();
      EXPECT_EQ(ExecuteError(blur), oxelErrNone);
      EXPECT_LT(ProcessorSeconds() - start, 0.1);
    }
  }
  // Mirrored, a line of 10^7 pixels over three columns.
  const Frame in = Frame::Noise(OXELUID_MONO_RAW_16, 3, 2);
  constexpr int kRadius = 5'000'001;
  Blur blur(in, koJXBlurTypeBox, {kRadius, 0.5f});
  blur.SetEdgeMode(koJXEdgeModeMirror);
  const Frame& out = blur.VerifyAndRun();
  const int64_t reciprocal = std::llround(0x1p32 / (2.0 * kRadius + 1));
  for (int y = 0; y < in.Height(); ++y) {
    const Samples row = in.Row(y);
    for (int x = 0; x < in.Width(); ++x) {
      int64_t sum = 0;
      for (int64_t i = int64_t{x} - kRadius; i <= x + kRadius; ++i) {
        sum += int64_t(row[size_t(kojx::FoldIndex(koJXEdgeModeMirror, i, in.Width()))]);
      }
      EXPECT_EQ(out.Row(y)[size_t(x)], double(std::min<int64_t>((sum * reciprocal + (int64_t{1} << 31)) >> 32, 65535)))
          << x << ", " << y;
    }
  }
}

// How often each column stands in a stretch of a folded line, as the fold of each index counts them.
TEST(Blur, FoldedCountsAreThoseOfEachIndexFolded) {
  for (const koJXEdgeMode mode : {koJXEdgeModeRepeat, koJXEdgeModeWrap, koJXEdgeModeMirror, koJXEdgeModeColor}) {
    for (int count = 1; count <= 5; ++count) {
      for (int64_t first = -40; first <= 40; first += 3) {
        for (int64_t length = 0; length <= 90; length += 7) {
          std::vector<int64_t> expected(size_t(count) + 1);
          for (int64_t i = first; i < first + length; ++i) {
            const int folded = kojx::FoldIndex(mode, i, count);
            ++expected[folded == kojx::kBeyondEdge ? size_t(count) : size_t(folded)];
          }
          EXPECT_EQ(kojx::filter::FoldedCounts(mode, first, length, count), expected)
              << "mode " << mode << ", " << count << " from " << first << " for " << length;
        }
      }
    }
  }
}

// On a frame a pixel or two across, the box and the windows kept and walked a few words for each pixel of a line, or
// row of a column, widened by the radius, which the bordered copy's bounds let grow to hundreds of millions: a box of
// horizontal radius 6.4e7 on one pixel took 4.8 s and 1.5 GB, and a window down a column of 8e6 rows over a second and
// 1.2 GB. Past a bound on those lengths, the call is refused before anything is allocated.
TEST(Blur, RefusesALineOrColumnWidenedFarPastAThinFrame) {
  const struct {
    koJXBlurType type;
    _hmwUID format;
    int width, height;
    float radius_x, radius_y;
  } refused[] = {
      {koJXBlurTypeBox, OXELUID_RGBA_FLOAT, 1, 1, 0x1p24f, 0.5f},
      {koJXBlurTypeBox, OXELUID_MONO_FLOAT, 1, 3, 0.5f, 0x1p25f},
      {koJXBlurTypeBox, OXELUID_CbYCrYA_24, 2, 1, 0x1p24f, 0.5f},
      {koJXBlurTypeFlat, OXELUID_CbYCrY_16, 2, 1, 0x1p25f, 0.5f},
      {koJXBlurTypeExponential, OXELUID_MONO_RAW_8, 1, 1, 0.5f, 0x1p22f},
      {koJXBlurTypeExponentialFloat, OXELUID_RGBA_RAW_32, 1, 2, 0.5f, 0x1p22f},
      {koJXBlurTypeFlat, OXELUID_RGBA_RAW_64, 1, 1, 0.5f, 0x1p22f},
      {koJXBlurTypeFlatFloat, OXELUID_MONO_FLOAT, 3, 1, 0.5f, 0x1p22f},
      {koJXBlurTypeFlatFloat, OXELUID_RGBA_S2_14, 1, 1, 0x1p24f, 0.5f},
      // 4:2:2 has no bordered copy: each row walks its widened line, and each sample of the columns reached its
      // widened column. These took 1, 1.1 and 2.8 s, and one of 2048 x 2 at a vertical radius of 2^24 109 s.
      {koJXBlurTypeBox, OXELUID_CbYCrY_16, 2, 2, 0x1p24f, 0.5f},
      {koJXBlurTypeExponentialFloat, OXELUID_CbYCrY_S2_14, 2, 2, 0x1p24f, 0.5f},
      {koJXBlurTypeBox, OXELUID_CbYCrY_FLOAT, 17, 1, 0.5f, 0x1p25f - 2},
  };
  for (const auto& test : refused) {
    SCOPED_TRACE(&test - refused);
    Blur blur(Frame::Noise(test.format, test.width, test.height), test.type, {test.radius_x, test.radius_y}, 0.7f);
    blur.SetEdgeMode(koJXEdgeModeWrap);
    EXPECT_EQ(VerifyError(blur), oxelErrOutOfMemory);
    const double start = ProcessorSeconds();
    EXPECT_EQ(ExecuteError(blur), oxelErrOutOfMemory);
    EXPECT_LT(ProcessorSeconds() - start, 0.1);
    EXPECT_EQ(blur.output, blur.input.Blank());
  }
  // Just inside the bounds, or within 64 times the frame, it runs; the Gaussian, the disc and the recursive blur have
  // bounds of their own.
  const auto verify = [](koJXBlurType type, const Frame& in, koJXVector2f radius) {
    return VerifyError(Blur(in, type, radius, 0.7f));
  };
  const Frame pixel(OXELUID_MONO_RAW_8, 1, 1);
  const Frame float_pixel(OXELUID_MONO_FLOAT, 1, 1);
  for (const koJXVector2f radius : {koJXVector2f{0x1p24f - 1, 0.5f}, koJXVector2f{0.5f, 0x1p24f - 1}}) {
    EXPECT_EQ(verify(koJXBlurTypeBox, Frame(OXELUID_RGBA_FLOAT, 1, 1), radius), oxelErrNone);
  }
  // Pixels of one or two samples, with no alpha plane to blur, go twice as far: those just past the bound of the
  // others took under a second, a float mono box of horizontal radius 2^24 on one pixel 0.7 s.
  for (const koJXVector2f radius : {koJXVector2f{0x1p25f - 2, 0.5f}, koJXVector2f{0.5f, 0x1p25f - 2}}) {
    EXPECT_EQ(verify(koJXBlurTypeBox, float_pixel, radius), oxelErrNone);
    EXPECT_EQ(verify(koJXBlurTypeBox, Frame(OXELUID_CbYCrY_FLOAT, 2, 1), radius), oxelErrNone);
  }
  Blur colour(Frame(OXELUID_CbYCrYA_24, 2, 1), koJXBlurTypeBox, {0x1p25f - 2, 0.5f}, 0.7f);
  colour.SetProcessingMode(koJXModeColor);
  EXPECT_EQ(VerifyError(colour), oxelErrNone);
  EXPECT_EQ(verify(koJXBlurTypeExponential, pixel, {0x1p25f - 2, 0.5f}), oxelErrNone);
  EXPECT_EQ(verify(koJXBlurTypeFlat, Frame(OXELUID_CbYCrY_S2_14, 2, 1), {0x1p25f - 2, 0.5f}), oxelErrNone);
  EXPECT_EQ(verify(koJXBlurTypeBox, Frame(OXELUID_CbYCrY_FLOAT, 16, 1), {0.5f, 0x1p25f - 2}), oxelErrNone);
  EXPECT_EQ(verify(koJXBlurTypeFlat, Frame(OXELUID_CbYCrY_16, 16, 1), {0.5f, 0x1p22f - 1}), oxelErrNone);
  // Only the rows of the field that the run blurs count.
  Blur field(Frame(OXELUID_CbYCrY_16, 2, 4), koJXBlurTypeBox, {0x1p24f - 2, 0.5f}, 0.7f);
  EXPECT_EQ(VerifyError(field), oxelErrOutOfMemory);
  field.SetProcessingMode(koJXModeAllChannels | koJXModeSkipOddLines);
  EXPECT_EQ(VerifyError(field), oxelErrNone);
  EXPECT_EQ(verify(koJXBlurTypeExponential, pixel, {0.5f, 0x1p22f - 1}), oxelErrNone);
  EXPECT_EQ(verify(koJXBlurTypeRecursive, pixel, {0x1p26f, 0x1p26f}), oxelErrNone);
  EXPECT_EQ(verify(koJXBlurTypeBox, Frame(OXELUID_MONO_FLOAT, 600000, 1), {0x1p24f, 0.5f}), oxelErrNone);
  EXPECT_EQ(verify(koJXBlurTypeFlat, Frame(OXELUID_MONO_RAW_8, 1, 140000), {0.5f, 0x1p22f}), oxelErrNone);
}

// A disc far past the frame, below the bound of its kernel, cost that kernel for each pixel, or seconds to decompose
// it where it was nearly one row times one column: 5 and 2.7 seconds on one core for the first two here, and 3 for the
// third. The rest run as they did, in well under a second, the fourth once refused by a bound too tight.
TEST(Blur, RefusesADiscFarPastTheFrameThatWouldCostItsKernelForEachPixel) {
  const struct {
    _hmwUID format;
    int width, height;
    float radius, degree;
    int verified, executed;
  } cases[] = {
      {OXELUID_RGBA_RAW_32, 15, 27, 2047, 1, oxelErrOutOfMemory, oxelErrOutOfMemory},
      {OXELUID_MONO_RAW_8, 40, 25, 1700, std::numeric_limits<float>::max(), oxelErrDegreeOutOfRange,
       oxelErrDegreeOutOfRange},
      {OXELUID_RGBA_RAW_64, 15, 27, 450, 0.001f, oxelErrOutOfMemory, oxelErrOutOfMemory},  // Its decomposition.
      {OXELUID_MONO_RAW_16, 15, 27, 210, 0.001f, oxelErrNone, oxelErrNone},                // Decomposed.
      {OXELUID_RGBA_RAW_32, 15, 27, 300, 1, oxelErrNone, oxelErrNone},                     // Told from a bound.
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    Blur blur(Frame::Noise(test.format, test.width, test.height), koJXBlurTypeDisc, {test.radius, test.radius},
              test.degree);
    blur.SetEdgeMode(koJXEdgeModeWrap);
    EXPECT_EQ(VerifyError(blur), test.verified);
    const double start = ProcessorSeconds();
    EXPECT_EQ(ExecuteError(blur), test.executed);
    if (test.executed != oxelErrNone) {
      EXPECT_LT(ProcessorSeconds() - start, 0.5);
      EXPECT_EQ(blur.output, blur.input.Blank());
    }
    EXPECT_EQ(blur.GetKernel(), nullptr);
  }
  // Within the frame a disc costs what it always did.
  EXPECT_EQ(VerifyError(Blur(Frame(OXELUID_MONO_RAW_8, 300, 200), koJXBlurTypeDisc, {120, 120}, 0.001f)), oxelErrNone);
  // The taps are counted over the rows to blur, not the whole input.
  Blur corner(Frame::Noise(OXELUID_MONO_RAW_8, 200, 200), koJXBlurTypeDisc, {1000, 1000});
  corner.SetROI(koJXBbox2l(0, 0, 10, 10));
  EXPECT_EQ(VerifyError(corner), oxelErrNone);
}

// Where the mode blurs one field, the work of a disc's taps far past the frame was counted over the rows of both, so
// that a disc was refused at half the work of one that ran. This one takes under a second on one core.
TEST(Blur, CountsTheTapsOfADiscFarPastTheFrameOverTheRowsOfItsField) {
  const Frame in = Frame::Noise(OXELUID_MONO_RAW_8, 55, 12);
  for (const unsigned field : {0u, unsigned(koJXModeSkipEvenLines), unsigned(koJXModeSkipOddLines)}) {
    SCOPED_TRACE(field);
    Blur blur(in, koJXBlurTypeDisc, {1440, 1440}, 0.5f);
    blur.SetEdgeMode(koJXEdgeModeWrap);
    blur.SetProcessingMode(koJXModeAllChannels | field);
    EXPECT_EQ(VerifyError(blur), field ? oxelErrNone : oxelErrOutOfMemory);
  }
  Blur odd_rows(in, koJXBlurTypeDisc, {1440, 1440}, 0.5f);
  odd_rows.SetEdgeMode(koJXEdgeModeWrap);
  odd_rows.SetProcessingMode(koJXModeAllChannels | koJXModeSkipEvenLines);
  ASSERT_EQ(ExecuteError(odd_rows), oxelErrNone);
  for (int y = 0; y < in.Height(); y += 2) EXPECT_EQ(odd_rows.output.Row(y), in.Blank().Row(y)) << y;
  EXPECT_NE(odd_rows.output.Row(1), in.Blank().Row(1));
}

// Past the frame, a disc's float sums add the same pixels again and again, each rounded by what the sum holds, so the
// reference bytes below, those of the sums in the kernel's order, are what any other order would miss. This disc took
// 0.7 s on one core and was once refused by a bound too tight.
TEST(Blur, ADiscFarPastTheFrameGivesTheBytesOfItsSumsInTheKernelsOrder) {
  Blur blur(Frame::Noise(OXELUID_MONO_RAW_8, 55, 12), koJXBlurTypeDisc, {1024, 1024}, 0.5f);
  blur.SetEdgeMode(koJXEdgeModeWrap);
  ASSERT_EQ(ExecuteError(blur), oxelErrNone);
  uint64_t hash = 1469598103934665603u;
  for (int y = 0; y < blur.output.Height(); ++y) {
    for (const double sample : blur.output.Row(y)) hash = (hash ^ uint64_t(sample)) * 1099511628211u;
  }
  EXPECT_EQ(hash, 0xd05c36350646471fu);
}

// The refusal of a neighbourhood that does not fit came before every other check, so a call that was refused at once
// for another cause, or that had no pixels to blur, got another code; and Verify and Execute gave different ones.
TEST(Blur, RefusesANeighbourhoodThatDoesNotFitOnlyWhereNothingElseIsWrong) {
  const Frame mask(OXELUID_MONO_RAW_8, 15, 27);
  const struct {
    const char* what;
    _hmwUID format;
    std::function<void(Blur&)> set_up;
    int verified, executed;
  } cases[] = {
      {"unknown type", OXELUID_RGBA_RAW_32, [](Blur& blur) { blur.SetType(koJXBlurType(9)); }, oxelErrInvalidBlurType,
       oxelErrInvalidBlurType},
      {"degree", OXELUID_RGBA_RAW_32, [](Blur& blur) { blur.SetDegree(1.5f); }, oxelErrDegreeOutOfRange,
       oxelErrDegreeOutOfRange},
      {"no output", OXELUID_RGBA_RAW_32, [](Blur& blur) { blur.SetOutputImg(nullptr); }, oxelErrNoOutputImage,
       oxelErrNoOutputImage},
      {"mask", OXELUID_RGBA_FLOAT, [&](Blur& blur) { blur.SetMask(mask.Bounds(), mask, koJXImageChannelMono); },
       oxelErrMaskDepthMismatch, oxelErrMaskDepthMismatch},
      {"format", OXELUID_RGBA_RAW_64,  // The recursive blur makes a bordered copy where it writes over its input.
       [](Blur& blur) {
         blur.SetType(koJXBlurTypeRecursive);
         blur.SetInputImg(blur.output);
       },
       oxelErrFormatNotSupported, oxelErrFormatNotSupported},
      {"empty region", OXELUID_RGBA_RAW_32, [](Blur& blur) { blur.SetROI(koJXBbox2l(0, 0, 0, 0)); }, oxelErrNone,
       oxelErrNone},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const Frame source = Frame::Noise(test.format, 15, 27);
    Blur blur(source, koJXBlurTypeBox, {8192, 8192});
    test.set_up(blur);
    EXPECT_EQ(VerifyError(blur), test.verified);
    EXPECT_EQ(ExecuteError(blur), test.executed);
    EXPECT_EQ(blur.output, source.Blank());
  }
  // A disc or a Gaussian on a format that it does not take, where its kernel would not fit.
  Blur gaussian(Frame::Noise(OXELUID_CbYCrY_S2_14, 2, 3), koJXBlurTypeGaussian, {2500, 2500});
  EXPECT_EQ(VerifyError(gaussian), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(gaussian), oxelErrFormatNotSupported);
  // A disc whose weights overflow is refused for its degree, whatever its size.
  Blur disc(Frame::Noise(OXELUID_MONO_RAW_8, 15, 27), koJXBlurTypeDisc, {2500, 2500},
            std::numeric_limits<float>::max());
  EXPECT_EQ(ExecuteError(disc), oxelErrDegreeOutOfRange);
}

// Each type, as connected and under every mask, mode and region that Verify refuses first, of another format, a
// radius below 0 and radii far too large, whose neighbourhood would not fit: the run refused them with the code of its
// own first check, and the radii for want of memory.
TEST(Blur, EachTypeRefusesWithTheCodeOfVerify) {
  for (const koJXBlurType type : {koJXBlurTypeDisc, koJXBlurTypeBox, koJXBlurTypeGaussian, koJXBlurTypeRecursive,
                                  koJXBlurTypeExponential, koJXBlurTypeFlatFloat}) {
    SCOPED_TRACE(type);
    ExpectAFilterRefusesWithTheCodeOfVerify<koJXBlurImg>(
        {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_16}, [type](koJXBlurImg& blur) { blur.SetType(type); }, 2);
  }
}

// The alpha plane beside 4:2:2 is blurred with a bordered copy only where the mode takes alpha, and then by the
// recursive blur too where it writes over its input; the bound took the first always, and missed the second, which
// was refused only once the colour was written.
TEST(Blur, BoundsTheAlphaPlanesCopyWhereTheRunMakesIt) {
  const Frame in = Frame::Noise(OXELUID_CbYCrYA_24, 16, 27);
  Blur color_only(in, koJXBlurTypeBox, {11600, 11600});
  color_only.SetProcessingMode(koJXModeColor);
  EXPECT_EQ(VerifyError(color_only), oxelErrNone);
  EXPECT_EQ(ExecuteError(color_only), oxelErrNone);
  EXPECT_EQ(color_only.output.AlphaRow(3), in.AlphaRow(3));

  Frame frame = in;
  Blur over_input(frame, koJXBlurTypeRecursive, {20000, 20000});
  over_input.SetInputImg(frame);
  over_input.SetOutputImg(frame);
  EXPECT_EQ(VerifyError(over_input), oxelErrOutOfMemory);
  EXPECT_EQ(ExecuteError(over_input), oxelErrOutOfMemory);
  EXPECT_EQ(frame, in);
}

TEST(Blur, FlatImagesKeepTheirLevelAtExtremeSettings) {
  const struct {
    koJXBlurType type;
    float radius, degree;
    _hmwUID format;
    Samples level;
    double tolerance;
  } cases[] = {
      {koJXBlurTypeDisc, 80, 1, OXELUID_RGBA_RAW_32, {200, 200, 200, 200}, 0},  // Weights vanish in 1.15.
      {koJXBlurTypeBox, 127, 1, OXELUID_RGBA_RAW_32, {255, 0, 1, 200}, 0},      // Column sums fill 16 bits.
      {koJXBlurTypeBox, 128, 1, OXELUID_RGBA_RAW_32, {255, 0, 1, 200}, 0},
      {koJXBlurTypeBox, 300, 1, OXELUID_MONO_RAW_16, {65535}, 3},
      {koJXBlurTypeBox, 301, 1, OXELUID_MONO_RAW_16, {65535}, 3},
      {koJXBlurTypeExponential, 2, 0.001f, OXELUID_RGBA_RAW_32, {255, 0, 1, 200}, 1},  // The gain is 1.
      {koJXBlurTypeExponentialFloat, 2, 1e-10f, OXELUID_MONO_FLOAT, {0.5}, 0},
      {koJXBlurTypeGaussian, 2, 1e-30f, OXELUID_MONO_RAW_8, {200}, 0},
      {koJXBlurTypeExponential, 399, 1, OXELUID_RGBA_RAW_32, {200, 200, 200, 200}, 12},
      {koJXBlurTypeFlat, 400, 1, OXELUID_RGBA_RAW_32, {255, 0, 1, 200}, 0},  // No longer in fixed point.
  };
  for (const auto& test : cases) {
    const Frame flat = Frame::Solid(test.format, 2, 2, test.level);
    Blur blur(flat, test.type, {test.radius, test.radius}, test.degree);
    EXPECT_TRUE(SamePixels(blur.VerifyAndRun(), flat, test.tolerance))
        << "type " << test.type << ", radius " << test.radius;
  }
}

TEST(Blur, ByteBoxIsTheSameOnBothPaths) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 33, 9);
  const Frame vector = Blur(in, koJXBlurTypeBox, {3, 2}).VerifyAndRun();
  // Its column sums lie on both sides of 2^15.
  const Frame tallest = Blur(in, koJXBlurTypeBox, {3, 127}).VerifyAndRun();
  const ScalarPathGuard guard;
  EXPECT_TRUE(SamePixels(Blur(in, koJXBlurTypeBox, {3.9f, 2}, 0.3f).VerifyAndRun(), vector));
  EXPECT_TRUE(SamePixels(Blur(in, koJXBlurTypeBox, {3, 127}).VerifyAndRun(), tallest));
}

TEST(Blur, ByteBoxAtTwiceTheWidthGivesTheSse2Bytes) {
  if (!kojx::ProcessorHasAvx2()) GTEST_SKIP() << "no AVX2";
  // Rows either side of the blocks of 4 and 8 pixels, and bordered rows either side of 32 samples; the bordered rows
  // follow each other at odd multiples of 4 bytes. The tallest box fills the 16 bits of its column sums. One thread
  // slides the column sums down every row.
  const auto blur = [](const Frame& in, koJXVector2f radius) {
    Blur box(in, koJXBlurTypeBox, radius);
    box.SetProcessingConcurrency(1);
    return box.VerifyAndRun();
  };
  for (const koJXVector2f radius : {koJXVector2f(1, 1), koJXVector2f(3, 2), koJXVector2f(6, 5), koJXVector2f(2, 127)}) {
    for (const int width : {1, 2, 3, 4, 5, 7, 8, 9, 10, 15, 16, 17, 23, 24, 25, 31, 32, 33, 63, 64, 65}) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", radius " << radius.x << " by " << radius.y);
      const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, width, 7, uint32_t(width));
      const Frame twin = blur(in, radius);
      const Avx2OffGuard sse2_only;
      EXPECT_EQ(twin, blur(in, radius));
    }
  }
}

TEST(Blur, FixedWindowsPairTheirLinesOnManyThreadsAsOnOne) {
  // Lines blurred in pairs round unlike one left alone (see below, where white gives 253 and 254), so the bands of a
  // parallel run must take the pairs of a serial one. Odd heights leave a line alone, and one field halves the rows.
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8, OXELUID_CbYCrY_16}) {
    Frame white(format, 2, 41);
    white.Fill(format == OXELUID_MONO_RAW_8 ? Samples(255) : Samples(255, 255, 255, 255));
    for (const Frame& in : {white, Frame::Noise(format, 40, 61)}) {
      for (const unsigned mode : {unsigned{koJXModeAllChannels}, koJXModeAllChannels | koJXModeSkipOddLines}) {
        const auto run = [&](unsigned concurrency) {
          Blur blur(in, koJXBlurTypeFlat, {99, 3});
          blur.SetProcessingMode(mode);
          blur.SetProcessingConcurrency(concurrency);
          return blur.VerifyAndRun();
        };
        EXPECT_EQ(run(7), run(1)) << FormatName(format) << ", mode " << mode << ", height " << in.Height();
      }
    }
  }
}

TEST_P(EachBlur, ColumnsInParallelGiveTheSerialSums) {
  // Wide enough that the columns are cut into several bands, whose sums are each formed afresh.
  for (const _hmwUID& format :
       {OXELUID_RGBA_RAW_32, OXELUID_RGBA_FLOAT, OXELUID_MONO_FLOAT, OXELUID_CbYCrY_16, OXELUID_CbYCrY_FLOAT}) {
    const std::vector<_hmwUID> formats = FormatsOf(GetParam());
    if (std::ranges::find(formats, format) == formats.end()) continue;
    // An odd width leaves mono floats a last column that sums unlike the vector ones.
    const Frame in = Frame::Noise(format, oxelIsFormatYCC422(format) ? 300 : 301, 9);
    const auto run = [&](unsigned concurrency) {
      Blur blur(in, GetParam(), {4, 3}, 0.8f);
      blur.SetProcessingConcurrency(concurrency);
      return blur.VerifyAndRun();
    };
    EXPECT_EQ(run(7), run(1)) << FormatName(format);
  }
}

TEST(Blur, SmallFlatWindowIsAGaussianOnlyInSomeFormats) {
  const auto is_gaussian = [](const _hmwUID& format, float radius) {
    const Frame in = Frame::Noise(format, 12, 12);
    return Blur(in, koJXBlurTypeFlat, {radius, 2}).VerifyAndRun() ==
           Blur(in, koJXBlurTypeGaussian, {radius, 2}).VerifyAndRun();
  };
  EXPECT_TRUE(is_gaussian(OXELUID_RGBA_RAW_32, 4.9f));
  EXPECT_FALSE(is_gaussian(OXELUID_RGBA_RAW_32, 5));
  EXPECT_FALSE(is_gaussian(OXELUID_MONO_RAW_8, 4.9f));
}

// A flat window of 100 taps has the weight 655 in Q16 and 327 in Q15. Two passes turn 255 << 6 into 16302 and 16254.
TEST(Blur, PairedLinesRunInQ15AndTheRestInQ16) {
  const auto first_column = [](const _hmwUID& format, int height, unsigned mode) {
    Frame white(format, 2, height);
    white.Fill(format == OXELUID_MONO_RAW_8 ? Samples(255) : Samples(255, 255, 255, 255));
    Blur blur(white, koJXBlurTypeFlat, {99, 0});
    blur.SetProcessingMode(koJXModeAllChannels | mode);
    blur.VerifyAndRun();
    std::vector<double> column;
    for (int y = 0; y < height; ++y) column.push_back(blur.output.Sample(0, y));
    return Samples(column);
  };
  // RGBA and 4:2:2 truncate, and mono rounds.
  EXPECT_EQ(first_column(OXELUID_RGBA_RAW_32, 3, 0), Samples(253, 253, 254));
  EXPECT_EQ(first_column(OXELUID_CbYCrY_16, 3, 0), Samples(253, 253, 254));
  EXPECT_EQ(first_column(OXELUID_RGBA_RAW_32, 3, koJXModeSkipOddLines), Samples(254, 0, 254));
  EXPECT_EQ(first_column(OXELUID_RGBA_RAW_32, 6, koJXModeSkipEvenLines), Samples(0, 253, 0, 253, 0, 254));
  EXPECT_EQ(first_column(OXELUID_MONO_RAW_8, 9, 0), Samples(254, 254, 254, 254, 254, 254, 254, 254, 255));

  const Frame white_row = Frame::Solid(OXELUID_MONO_RAW_8, 9, 1, {255});
  EXPECT_EQ(Blur(white_row, koJXBlurTypeFlat, {0, 99}).VerifyAndRun().Row(),
            Samples(254, 254, 254, 254, 254, 254, 254, 254, 255));
}

TEST(Blur, FixedPointMonoReadsTheChosenMaskChannel) {
  const Frame mask = Frame::Solid(OXELUID_RGBA_RAW_32, 20, 9, {255, 255, 255, 0});
  Blur blur(Frame::Noise(OXELUID_MONO_RAW_8, 20, 9), koJXBlurTypeExponential, {3, 3});
  blur.SetMask(mask.Bounds(), mask, koJXImageChannelAlpha);
  EXPECT_TRUE(SamePixels(blur.VerifyAndRun(), blur.input));
}

TEST(Blur, NegativeS2_14RisesByOneWhereAHalfIsAddedAndTruncated) {
  const Frame flat = Frame::Solid(OXELUID_MONO_S2_14, 9, 1, {-100});
  EXPECT_EQ(Blur(flat, koJXBlurTypeFlat, {2, 2}).VerifyAndRun().Row(),
            Samples(-100, -100, -100, -100, -100, -100, -100, -100, -99));
  EXPECT_EQ(Blur(flat, koJXBlurTypeRecursive, {2, 2}).VerifyAndRun().Sample(0, 0), -99);
  EXPECT_EQ(Blur(flat, koJXBlurTypeRecursive, {2, 1}).VerifyAndRun().Sample(0, 0), -100);
}

TEST(Blur, EdgesOf422FollowTheLoadedSpan) {
  const Frame in = Frame::FromRow(OXELUID_CbYCrY_16, {128, 30, 128, 60, 128, 90, 128, 120, 128, 150, 128, 180});
  const struct {
    koJXEdgeMode mode;
    double first_luma;  // The mean of 30, 60 and what lies to their left.
  } cases[] = {{koJXEdgeModeColor, 35}, {koJXEdgeModeWrap, 70}, {koJXEdgeModeRepeat, 40}, {koJXEdgeModeMirror, 40}};
  for (const auto& test : cases) {
    Blur blur(in, koJXBlurTypeBox, {1, 0});
    blur.SetROI({0, 0, 2, 1});
    blur.SetEdgeMode(test.mode);
    EXPECT_EQ(blur.VerifyAndRun().Pixel(0), Samples(128, test.first_luma));
  }
}

TEST(Blur, EdgeColorReachesColorAndAlphaPlane) {
  const Frame in = Frame::Solid(OXELUID_CbYCrYA_24, 2, 1, {128, 100, 128, 100, 30});
  Blur blur(in, koJXBlurTypeBox, {1, 1});
  blur.SetEdgeMode(koJXEdgeModeColor);
  blur.SetEdgeColor({0, 0, 0, 1});
  // Seven of the nine samples are the edge's: luma 16 and alpha 255.
  EXPECT_EQ(blur.VerifyAndRun().Pixel(0), Samples(128, 35, 205));
  EXPECT_EQ(blur.GetEdgeColor().m_dfRed, 0);
}

TEST(RecursiveBlur, SmoothsOnlyWithinTheAperture) {
  Blur blur(Frame::FromRow(OXELUID_MONO_FLOAT, {99, 0, 16, 0, 99}), koJXBlurTypeRecursive, {2, 1});
  blur.SetAperture({1, 0, 3, 1});
  EXPECT_EQ(blur.VerifyAndRun().Row(), Samples(99, 3, 6, 4, 99));
}

TEST(RecursiveBlur, RadiusZeroSpreadsTheFirstSampleWhereverTheRegionLies) {
  Blur blur(Frame::FromRow(OXELUID_MONO_RAW_8, {7, 20, 30, 40}), koJXBlurTypeRecursive, {0, 2});
  blur.SetROI({2, 0, 2, 1});
  EXPECT_EQ(blur.VerifyAndRun().Row(), Samples(7, 7, 0, 0));
}

TEST(RecursiveBlur, OneDirectionPathsHaveTheirOwnHabits) {
  const Frame column = Frame::FromRows(OXELUID_CbYCrY_FLOAT, {{0, 0}, {16, 16}, {0, 0}});
  EXPECT_EQ(Blur(column, koJXBlurTypeRecursive, {1, 2}).VerifyAndRun(),
            Frame::FromRows(OXELUID_CbYCrY_FLOAT, {{4, 4}, {6, 6}, {3, 3}}));

  Blur rows(Frame::FromRow(OXELUID_RGBA_RAW_32, {0, 0, 0, 0, 0, 0, 0, 16}), koJXBlurTypeRecursive, {2, 1});
  rows.SetProcessingMode(koJXModeColor);
  EXPECT_EQ(rows.VerifyAndRun().AlphaRow(), Samples(4, 8));
}

TEST(RecursiveBlur, ConvertsBetweenRadiusAndFactor) {
  EXPECT_EQ(koJXBlurImg::ConvertRadiusToIIRBlurFactor(4), 0.75);
  EXPECT_EQ(koJXBlurImg::ConvertIIRBlurFactorToRadius(0.75), 4);
  EXPECT_EQ(koJXBlurImg::ConvertIIRBlurFactorToRadius(1), std::numeric_limits<float>::max());
}

TEST(BlurRoutines, RunWhateverTheTypeAndTheOtherRadius) {
  using Mono = koJXFormat1Channel<koJXFormat<float>>;
  using Rgba = koJXFormat4Channel<UniformBlurFormatUByte>;
  const Frame mono = Frame::Noise(OXELUID_MONO_FLOAT, 9, 7);
  const Frame rgba = Frame::Noise(OXELUID_RGBA_RAW_32, 9, 7);
  const auto disc = [](const Frame& in) { return Blur(in, koJXBlurTypeDisc, {5, 3}); };
  EXPECT_EQ(disc(mono).RunRoutine(&Blur::IIRBlurHorizPassOnlyMonoFloat<Mono>, nullptr),
            Blur(mono, koJXBlurTypeRecursive, {5, 1}).VerifyAndRun());
  EXPECT_EQ(disc(mono).RunRoutine(&Blur::IIRBlurVertPassOnlyMonoFloat<Mono>, nullptr),
            Blur(mono, koJXBlurTypeRecursive, {1, 3}).VerifyAndRun());
  EXPECT_EQ(disc(mono).RunRoutine(&Blur::Convolve2PassFloat<Mono>, nullptr),
            Blur(mono, koJXBlurTypeFlat, {5, 3}).VerifyAndRun());
  EXPECT_EQ(disc(rgba).RunRoutine(&Blur::UConvolveRGBA<Rgba>, nullptr), disc(rgba).RunRoutine(&Blur::UConvolve_SSE2));
  EXPECT_EQ(disc(rgba).RunRoutine(&Blur::Convolve2PassRGBA, koJXBlurTypeFlat),
            Blur(rgba, koJXBlurTypeFlat, {5, 3}).VerifyAndRun());
  // The recursive blur makes no bordered copy, and the box and the windows, which copy what they reach themselves,
  // need none: they failed with oxelErrInputHasNoPixels after it.
  const auto recursive = [](const Frame& in) { return Blur(in, koJXBlurTypeRecursive, {5, 3}); };
  EXPECT_EQ(recursive(rgba).RunRoutine(&Blur::UConvolveRGBA<Rgba>, nullptr),
            Blur(rgba, koJXBlurTypeBox, {5, 3}).VerifyAndRun());
  EXPECT_EQ(recursive(mono).RunRoutine(&Blur::Convolve2PassFloat<Mono>, nullptr),
            Blur(mono, koJXBlurTypeFlat, {5, 3}).VerifyAndRun());
}

TEST(BlurRoutines, RefuseWhatTheyAreNotWrittenFor) {
  Blur blur(Frame(OXELUID_RGBA_RAW_32, 2, 2), koJXBlurTypeBox, {128, 1});
  ASSERT_EQ(blur.PrepareData(), oxelSuccess);
  EXPECT_EQ(ErrorOf(blur, blur.UConvolve_SSE2()), oxelErrRadiusOutOfRange);
  EXPECT_EQ(ErrorOf(blur, blur.Convolve2PassMONO8(koJXBlurTypeFlat)), oxelErrFormatNotSupported);
  EXPECT_EQ(ErrorOf(blur, blur.UConvolveRGBA<koJXFormat4Channel<UniformBlurFormatFloat>>(nullptr)),
            oxelErrFormatNotSupported);
  EXPECT_FALSE(blur.IsKernelSeparable());
  blur.CleanData();
  EXPECT_EQ(ErrorOf(blur, blur.Convolve2PassRGBA(koJXBlurTypeFlat)), oxelErrInputHasNoPixels);
}

TEST(BlurRoutines, BoxPassesWorkOnAHostsOwnMemory) {
  const std::vector<float> rows = {1, 2, 3, 4, 5, 10, 20, 30, 40, 50, 100, 200, 300, 400, 500};
  std::vector<float> sums(10, -1);
  EXPECT_EQ(UniformBlurFormatFloat::UniformConvolvePass1_SSE2(rows.data(), 2, 2, 5, sums.data(), 5, 1), 4);
  EXPECT_EQ(Samples(sums), Samples(11, 22, 33, 44, -1, 110, 220, 330, 440, -1));

  const int columns[] = {1, 3, -3, 8, 1, 3, -3, 8};
  const short source[] = {9, 9, 9, 9, 9, 9, 9, 9};
  const short mask[] = {16384, 0};
  short out[8];
  EXPECT_EQ(
      UniformBlurFormatS2_14::UniformConvolveRGBAPass2_SSE2(columns, source, 2, 1, 2, 0, koJXModeColor, out, mask, 2),
      2);
  EXPECT_EQ(Samples(out), Samples(0, 2, -2, 9, 9, 9, 9, 9));
}

TEST(Blur, CopiesWithoutADegreeOrARadius) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 5, 3);
  EXPECT_EQ(Blur(in, koJXBlurTypeBox, {3, 3}, 0).VerifyAndRun(), in);
  EXPECT_EQ(Blur(in, koJXBlurTypeRecursive, {0, 0.9f}).VerifyAndRun(), in);
}

TEST(Blur, ReportsWhatItCannotRun) {
  const struct {
    _hmwUID format;
    int type;
    float radius, degree;
    int verify, execute;
  } cases[] = {
      {OXELUID_MONO_RAW_8, 9, 2, 1, oxelErrInvalidBlurType, oxelErrNone},
      {OXELUID_MONO_RAW_8, koJXBlurTypeBox, 2, 1.5f, oxelErrDegreeOutOfRange, oxelErrNone},
      {OXELUID_RGBA_FLOAT, koJXBlurTypeDisc, 2, 1, oxelErrFormatNotSupported, oxelErrNone},
      {OXELUID_RGBA_RAW_64, koJXBlurTypeRecursive, 2, 1, oxelErrFormatNotSupported, oxelErrFormatNotSupported},
      {OXELUID_BGRA_RAW_32, koJXBlurTypeBox, 2, 1, oxelErrFormatNotSupported, oxelErrFormatNotSupported},
      {OXELUID_CbYCrY_16, koJXBlurTypeGaussian, 2, 1, oxelErrFormatNotSupported, oxelErrFormatNotSupported},
      {OXELUID_MONO_RAW_8, koJXBlurTypeDisc, 3e9f, 1, oxelErrRadiusOutOfRange, oxelErrRadiusOutOfRange},
      {OXELUID_MONO_RAW_8, koJXBlurTypeGaussian, 0x1p30f, 1, oxelErrOutOfMemory, oxelErrOutOfMemory},
      // Its lines far past the frame, which Verify once let through for the run to fail on.
      {OXELUID_CbYCrY_16, koJXBlurTypeBox, 0x1p30f, 1, oxelErrOutOfMemory, oxelErrOutOfMemory},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    Blur blur(Frame(test.format, 2, 2), koJXBlurType(test.type), {test.radius, test.radius}, test.degree);
    EXPECT_EQ(VerifyError(blur), test.verify);
    EXPECT_EQ(ExecuteError(blur), test.execute);
    EXPECT_EQ(blur.GetKernel(), nullptr);
  }
}

/// The blur, and the copy that it runs where its radius or degree blurs nothing, refuse in Execute each 4:2:2
/// placement that Verify refuses for cutting pairs, with its code and before they write, and keep whole the pairs of
/// the others.
TEST(Blur, ExecuteRefusesThePlacementsThatCutPairsAsVerifyDoes) {
  for (const float radius : {0.0f, 1.0f}) {
    SCOPED_TRACE(testing::Message() << "radius " << radius);
    const PairSweep sweep = ExpectOneInputKeepsThePairsThatVerifyKeeps<koJXBlurImg>([&](koJXBlurImg& blur) {
      blur.SetType(koJXBlurTypeBox);
      blur.SetEdgeMode(koJXEdgeModeRepeat);
      blur.SetRadius(radius, radius);
      blur.SetDegree(1);
    });
    EXPECT_GT(sweep.accepted, 0);
    EXPECT_GT(sweep.refused, sweep.accepted);
  }
}

}  // namespace
}  // namespace jxtest
