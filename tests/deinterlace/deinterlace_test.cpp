#include "jx/deinterlace/deinterlace.h"

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "jx/deinterlace/deinterlace_image.h"
#include "jx/deinterlace/field_tools.h"
#include "jx/format/format.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/failing_allocation.h"
#include "support/over_input.h"
#include "support/paths.h"
#include "support/runs.h"

namespace jxtest {
namespace {

Frame RowsOf(const _hmwUID& format, int width, const std::vector<double>& row_value) {
  Frame frame(format, width, int(row_value.size()));
  frame.Paint([&](int, int y) { return Samples(row_value[y]); });
  return frame;
}

std::vector<double> RowValues(const Frame& frame) {
  std::vector<double> values;
  for (int y = 0; y < frame.Height(); ++y) values.push_back(frame.Sample(0, y));
  return values;
}

/// One sample's interpolation through the public kernel.
template <class T>
T InterpolateOf(const _hmwUID& format, T a, T b, bool scalar) {
  const ScalarPathGuard guard(scalar);
  const Frame in(format, 1, 1);
  koJXDeinterlace deinterlace;
  deinterlace.SetInputImg(in);
  T out = 0;
  deinterlace.Interpolate(&a, &b, &out, 1);
  return out;
}

TEST(Deinterlace, AveragesTwoLinesWithHalvesRoundedUp) {
  for (const bool scalar : {false, true}) {
    SCOPED_TRACE(scalar ? "scalar" : "SSE2");
    EXPECT_EQ(InterpolateOf<uint8_t>(OXELUID_MONO_RAW_8, 1, 2, scalar), 2);
    EXPECT_EQ(InterpolateOf<uint8_t>(OXELUID_MONO_RAW_8, 0, 255, scalar), 128);
    EXPECT_EQ(InterpolateOf<uint16_t>(OXELUID_MONO_RAW_16, 65535, 65534, scalar), 65535);
    EXPECT_EQ(InterpolateOf<int16_t>(OXELUID_MONO_S2_14, -1, -2, scalar), -1);
    EXPECT_EQ(InterpolateOf<int16_t>(OXELUID_MONO_S2_14, -3, 0, scalar), -1);
    EXPECT_EQ(InterpolateOf<int16_t>(OXELUID_MONO_S2_14, 1, 2, scalar), 2);
    EXPECT_EQ(InterpolateOf<float>(OXELUID_MONO_FLOAT, 1, 2, scalar), 1.5f);
  }
}

TEST(Deinterlace, VectorKernelMatchesTheFormulaAtEveryTail) {
  std::vector<int16_t> a(40), b(40);
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = int16_t(i * 2311 - 30000);
    b[i] = int16_t(29000 - i * 1733);
  }
  const Frame in(OXELUID_MONO_S2_14, 1, 1);
  koJXDeinterlace deinterlace;
  deinterlace.SetInputImg(in);
  for (int count : {0, 7, 8, 9, 17, 39}) {
    std::vector<int16_t> expected(41, 5), actual(41, 5);
    for (int i = 0; i < count; ++i) expected[i + 1] = int16_t((a[i] + b[i] + 1) >> 1);
    deinterlace.Interpolate_Intrinsics(a.data(), b.data(), actual.data() + 1, count);
    EXPECT_EQ(actual, expected) << count;
  }
}

TEST(Deinterlace, DoublesOrAveragesLinesIntoEitherOutput) {
  struct Case {
    koJXDeinterlaceMode mode;
    std::vector<double> in, a, b;
  } cases[] = {
      {koJXDeinterlaceModeCopyAltField, {0, 10, 20, 30, 40}, {0, 0, 20, 20, 40}, {10, 10, 30, 30, 30}},
      {koJXDeinterlaceModeInterpolate, {0, 10, 20, 30, 40}, {0, 10, 20, 30, 40}, {10, 10, 20, 30, 30}},
      {koJXDeinterlaceModeInterpolate, {0, 11, 20, 31}, {0, 10, 20, 20}, {11, 11, 21, 31}},
      {koJXDeinterlaceModeCopyAltField, {7}, {7}, {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.in.size() << " rows");
    const Frame in = RowsOf(OXELUID_MONO_RAW_8, 3, c.in);
    Frame a = in.Blank(), b = in.Blank(), only_b = in.Blank();
    koJXDeinterlace both;
    Connect(both, in, a);
    both.SetOutputImgB(b);
    both.SetMode(c.mode);
    ASSERT_TRUE(VerifiesAndExecutes(both));
    EXPECT_EQ(RowValues(a), c.a);
    EXPECT_EQ(RowValues(b), c.b);
    koJXDeinterlace alone;
    alone.SetInputImg(in);
    alone.SetOutputImgB(only_b);
    alone.SetMode(c.mode);
    ASSERT_TRUE(VerifiesAndExecutes(alone));
    EXPECT_EQ(RowValues(only_b), c.b);
  }
}

TEST(Deinterlace, ReadsTheInputWhereAFieldBitSkipsTheNeighbour) {
  const Frame in = RowsOf(OXELUID_MONO_RAW_8, 2, {0, 10, 20, 30});
  Frame a = RowsOf(OXELUID_MONO_RAW_8, 2, {99, 99, 99, 99});
  koJXDeinterlace deinterlace;
  Connect(deinterlace, in, a);
  deinterlace.SetProcessingMode(koJXModeAllChannels | koJXModeSkipEvenLines);
  ASSERT_TRUE(VerifiesAndExecutes(deinterlace));
  EXPECT_EQ(RowValues(a), (std::vector<double>{99, 0, 99, 20}));
}

TEST(Deinterlace, RunsInPlaceAsIntoAnotherImage) {
  for (const koJXDeinterlaceMode mode : {koJXDeinterlaceModeCopyAltField, koJXDeinterlaceModeInterpolate}) {
    for (const int shift : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", shift " << shift);
      const Frame in = Frame::Noise(OXELUID_CbYCrYA_24, 6, 9);
      Frame expected_a = in.Blank(), expected_b = in.Blank(), into_a = in, into_b = in;
      const auto run = [&](const Frame& input, const Frame& a, const Frame& b) {
        koJXDeinterlace deinterlace;
        Connect(deinterlace, input, a);
        deinterlace.SetOutputImgB(b);
        deinterlace.SetROI({0, 0, 6, 9 - shift});
        deinterlace.SetOutputOffset({0, shift});
        deinterlace.SetMode(mode);
        EXPECT_TRUE(VerifiesAndExecutes(deinterlace));
      };
      run(in, expected_a, expected_b);
      Frame b = in.Blank(), a = in.Blank();
      run(into_a, into_a, b);
      run(into_b, a, into_b);
      const koJXBbox2l written = {0, shift, 6, 9 - shift};
      EXPECT_TRUE(SamePixelsInside(written, into_a, expected_a));
      EXPECT_TRUE(SamePixelsInside(written, b, expected_b));
      EXPECT_TRUE(SamePixelsInside(written, into_b, expected_b));
      EXPECT_TRUE(SamePixelsInside(written, a, expected_a));
    }
  }
}

// Another image over the input's memory is no output in place, but it is read from a copy as one is: every concurrency
// gives the same bytes.
TEST(Deinterlace, OverItsInputsMemoryGivesOneThreadsBytes) {
  for (const koJXDeinterlaceMode mode : {koJXDeinterlaceModeCopyAltField, koJXDeinterlaceModeInterpolate}) {
    SCOPED_TRACE(mode);
    EXPECT_TRUE(OverItsInputGivesOneThreadsBytes<koJXDeinterlace>(
        {OXELUID_RGBA_RAW_32, 24}, {OXELUID_RGBA_RAW_32, 24}, [&](koJXDeinterlace& effect) { effect.SetMode(mode); }));
  }
}

// Another image over an output's memory, as output B or as the image that output A is compared with, is read or
// written by rows that may already have written it or may write it later: each concurrency gives the bytes of one
// thread, the other image one or three lines, and 16 bytes, past output A or before it.
TEST(Deinterlace, OverAnOutputsMemoryGivesOneThreadsBytes) {
  struct Case {
    koJXDeinterlaceMode mode;
    bool as_comparison;
  };
  for (const Case c : {Case{koJXDeinterlaceModeCopyAltField, false}, Case{koJXDeinterlaceModeInterpolate, false},
                       Case{koJXDeinterlaceModeMotionAdaptive, false}, Case{koJXDeinterlaceModeAdaptive, true}}) {
    for (const int lines : {1, 3}) {
      for (const int bytes : {0, 16}) {
        for (const bool a_first : {true, false}) {
          SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.as_comparison ? ", compared" : "") << ", " << lines
                                          << " lines and " << bytes << " bytes " << (a_first ? "past" : "before"));
          std::optional<Frame> expected;
          for (const unsigned concurrency : {1u, 4u, 0u}) {
            const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 24, 196);
            const Frame compared = Frame::Noise(OXELUID_RGBA_RAW_32, 24, 196, 3);
            // A comparison image has the input's size.
            const int height = !c.as_comparison ? 200 : a_first ? 196 + lines + (bytes != 0) : 196;
            Frame memory = Frame::Noise(OXELUID_RGBA_RAW_32, 24, height, 5);
            const iptr<IWGImage2> placed = OnMemoryOf(memory, lines, bytes, OXELUID_RGBA_RAW_32, 24);
            IWGImage2* const a = a_first ? memory.Image2() : placed.Get();
            IWGImage2* const other = a_first ? placed.Get() : memory.Image2();
            koJXDeinterlace deinterlace;
            Connect(deinterlace, in, a);
            deinterlace.SetROI({0, 0, 24, 190});
            deinterlace.SetMode(c.mode);
            if (c.as_comparison) {
              deinterlace.SetCompImgA(other);
            } else {
              deinterlace.SetOutputImgB(other);
              deinterlace.SetCompImgA(compared);
              deinterlace.SetCompImgB(compared);
            }
            deinterlace.SetProcessingConcurrency(concurrency);
            ASSERT_TRUE(VerifiesAndExecutes(deinterlace));
            if (concurrency == 1) {
              expected = memory;
            } else {
              EXPECT_TRUE(SameBytes(memory, *expected)) << "at concurrency " << concurrency;
            }
          }
        }
      }
    }
  }
}

// A comparison image over output A's memory, on its lines or a line or three on, at the start of a line or 16 bytes
// into it, after the output or before it, is read as it was before the run: the output gets the bytes that a separate
// output and comparison image with the same pixels get, at every concurrency.
TEST(Deinterlace, ReadsAComparisonImageOverAnOutputsMemoryAsIfFromACopy) {
  struct Case {
    bool advanced;  ///< Runs the deinterlacer with a motion mask.
    koJXDeinterlaceMode mode;
  };
  const Case cases[] = {{false, koJXDeinterlaceModeAdaptive},
                        {false, koJXDeinterlaceModeMotionAdaptive},
                        {false, koJXDeinterlaceModeAdaptiveShow},
                        {true, koJXDeinterlaceModeAdaptive},
                        {true, koJXDeinterlaceModeAdvancedAdaptive}};
  constexpr int kWidth = 24, kHeight = 100;
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, kWidth, kHeight);
  const Frame other = Frame::Noise(OXELUID_RGBA_RAW_32, kWidth, kHeight, 3);
  const auto run = [&](auto& effect, const Case& c, IWGImage2* output, IWGImage2* comparison, unsigned concurrency) {
    Connect(effect, in, output);
    effect.SetCompImgA(comparison);
    effect.SetCompImgB(other);
    effect.SetMode(c.mode);
    effect.SetROI({0, 0, kWidth, kHeight - 4});
    effect.SetProcessingConcurrency(concurrency);
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(effect)>, koJXDeinterlaceImage>) {
      effect.SetLUTBasedInterpolation(0);
    }
    return VerifiesAndExecutes(effect);
  };
  for (const Case& c : cases) {
    for (const int lines : {0, 1, 3}) {
      for (const int bytes : {0, 16}) {
        for (const bool output_first : {true, false}) {
          for (const unsigned concurrency : {1u, 0u}) {
            SCOPED_TRACE(testing::Message()
                         << (c.advanced ? "with a motion mask, " : "") << "mode " << c.mode << ", " << lines
                         << " lines and " << bytes << " bytes " << (output_first ? "past the output" : "before it")
                         << ", concurrency " << concurrency);
            const int height = output_first ? kHeight + lines + (bytes != 0) : kHeight;
            Frame memory = Frame::Noise(OXELUID_RGBA_RAW_32, kWidth, height, 5);
            const iptr<IWGImage2> placed = OnMemoryOf(memory, lines, bytes, OXELUID_RGBA_RAW_32, kWidth);
            IWGImage2* const output = output_first ? memory.Image2() : placed.Get();
            IWGImage2* const comparison = output_first ? placed.Get() : memory.Image2();
            Frame expected = Frame::CopyOf(output);
            const Frame compared = Frame::CopyOf(comparison);
            koJXDeinterlace plain, over;
            koJXDeinterlaceImage masked, masked_over;
            if (c.advanced) {
              ASSERT_TRUE(run(masked, c, expected, compared, 1));
              ASSERT_TRUE(run(masked_over, c, output, comparison, concurrency));
            } else {
              ASSERT_TRUE(run(plain, c, expected, compared, 1));
              ASSERT_TRUE(run(over, c, output, comparison, concurrency));
            }
            EXPECT_TRUE(SameBytes(Frame::CopyOf(output), expected));
          }
        }
      }
    }
  }
}

// An input over an output's memory, on its lines or a line or three on, at the start of a line or 16 bytes into it,
// after the output or before it, is read as it was before the run: the output gets the bytes that a separate input with
// the same pixels gives, at every concurrency. Read where it lies, the new field took rows that the main field's pass,
// or the new field's rows before, had written.
TEST(Deinterlace, ReadsAnInputOverAnOutputsMemoryAsIfFromACopy) {
  struct Case {
    bool advanced;  ///< Runs the deinterlacer with a motion mask.
    koJXDeinterlaceMode mode;
    _hmwUID format;
  };
  const Case cases[] = {{false, koJXDeinterlaceModeCopyAltField, OXELUID_RGBA_RAW_32},
                        {false, koJXDeinterlaceModeInterpolate, OXELUID_RGBA_RAW_32},
                        {false, koJXDeinterlaceModeInterpolate, OXELUID_CbYCrY_16},
                        {false, koJXDeinterlaceModeAdaptive, OXELUID_MONO_RAW_8},
                        {false, koJXDeinterlaceModeAdaptiveShow, OXELUID_RGBA_RAW_32},
                        {true, koJXDeinterlaceModeInterpolate, OXELUID_RGBA_RAW_32},
                        {true, koJXDeinterlaceModeAdvancedAdaptive, OXELUID_RGBA_RAW_32},
                        {true, koJXDeinterlaceModeAdvancedAdaptive, OXELUID_MONO_RAW_8}};
  constexpr int kWidth = 24, kHeight = 100;
  const auto run = [&](auto& effect, const Case& c, IWGImage2* input, IWGImage2* output, const Frame& compared,
                       unsigned concurrency) {
    Connect(effect, input, output);
    effect.SetCompImgA(compared);
    effect.SetCompImgB(compared);
    effect.SetMode(c.mode);
    effect.SetROI({0, 0, kWidth, kHeight - 4});
    effect.SetProcessingConcurrency(concurrency);
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(effect)>, koJXDeinterlaceImage>) {
      effect.SetLUTBasedInterpolation(0);
    }
    return VerifiesAndExecutes(effect);
  };
  for (const Case& c : cases) {
    for (const int lines : {0, 1, 3}) {
      for (const int bytes : {0, 16}) {
        for (const bool output_first : {true, false}) {
          for (const unsigned concurrency : {1u, 0u}) {
            SCOPED_TRACE(testing::Message()
                         << (c.advanced ? "with a motion mask, " : "") << "mode " << c.mode << ", "
                         << FormatName(c.format) << ", " << lines << " lines and " << bytes << " bytes "
                         << (output_first ? "past the output" : "before it") << ", concurrency " << concurrency);
            Frame memory = Frame::Noise(c.format, kWidth, kHeight + lines + (bytes != 0), 5);
            const iptr<IWGImage2> placed = OnMemoryOf(memory, lines, bytes, c.format, kWidth);
            IWGImage2* const output = output_first ? memory.Image2() : placed.Get();
            IWGImage2* const input = output_first ? placed.Get() : memory.Image2();
            Frame expected = Frame::CopyOf(output);
            const Frame apart = Frame::CopyOf(input);
            const Frame compared = Frame::Noise(c.format, kWidth, apart.Height(), 3);
            koJXDeinterlace plain, over;
            koJXDeinterlaceImage masked, masked_over;
            if (c.advanced) {
              ASSERT_TRUE(run(masked, c, apart, expected, compared, 1));
              ASSERT_TRUE(run(masked_over, c, input, output, compared, concurrency));
            } else {
              ASSERT_TRUE(run(plain, c, apart, expected, compared, 1));
              ASSERT_TRUE(run(over, c, input, output, compared, concurrency));
            }
            EXPECT_TRUE(SameBytes(Frame::CopyOf(output), expected));
          }
        }
      }
    }
  }
}

TEST(Deinterlace, RefusesWhatItCannotRun) {
  const Frame in(OXELUID_MONO_RAW_8, 4, 4), out = in.Blank(), other = in.Blank(), small(OXELUID_MONO_RAW_8, 4, 2);
  struct Case {
    const char* name;
    IHMWUnknown* a;
    IHMWUnknown* b;
    IHMWUnknown* comparison;
    int mode;
    double low, high;
    int code;
  } cases[] = {
      {"no output", nullptr, nullptr, nullptr, 11, 0, 0.15, oxelErrImagesNotDistinct},
      {"one output twice", out, out, nullptr, 11, 0, 0.15, oxelErrImagesNotDistinct},
      {"output B too small", out, small, nullptr, 11, 0, 0.15, oxelErrRegionOutsideOutput},
      {"a comparison image of another size", out, other, small, 11, 0, 0.15, oxelErrImageSizesDiffer},
      {"mode 10", out, nullptr, nullptr, 10, 0, 0.15, oxelErrInvalidDeinterlaceMode},
      {"mode 17 without comparison A", out, nullptr, nullptr, 17, 0, 0.15, oxelErrNoInputImage},
      {"mode 18", out, nullptr, nullptr, 18, 0, 0.15, oxelErrInvalidDeinterlaceMode},
      {"mode 13 without comparison A", out, other, nullptr, 13, 0, 0.15, oxelErrNoInputImage},
      {"thresholds crossed", out, nullptr, nullptr, 11, 0.2, 0.15, oxelErrInvalidRange},
      {"a threshold above 1", out, nullptr, nullptr, 11, 0, 1.5, oxelErrInvalidRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    koJXDeinterlace deinterlace;
    deinterlace.SetInputImg(in);
    deinterlace.SetOutputImg(c.a);
    deinterlace.SetOutputImgB(c.b);
    deinterlace.SetCompImgA(c.comparison);
    deinterlace.SetROI({0, 0, 4, 4});
    deinterlace.SetMode(koJXDeinterlaceMode(c.mode));
    deinterlace.SetMinThreshold(c.low);
    deinterlace.SetMaxThreshold(c.high);
    EXPECT_EQ(VerifyError(deinterlace), c.code);
    EXPECT_EQ(ExecuteError(deinterlace), c.code);
  }
}

TEST(Deinterlace, StopsBetweenItsPasses) {
  const Frame in = RowsOf(OXELUID_MONO_RAW_8, 2, {0, 10, 20, 30});
  Frame a = RowsOf(OXELUID_MONO_RAW_8, 2, {99, 99, 99, 99});
  koJXDeinterlace deinterlace;
  Connect(deinterlace, in, a);
  deinterlace.SetInterruptFct([] { return 1; });
  ASSERT_EQ(ExecuteError(deinterlace), oxelErrNone);
  EXPECT_EQ(RowValues(a), (std::vector<double>{0, 99, 20, 99}));
}

/// Either deinterlacer in one of the modes that they share.
template <class Effect>
Subject DeinterlaceSubject(koJXDeinterlaceMode mode, bool output_b) {
  const bool compares = mode == koJXDeinterlaceModeAdaptive || mode == koJXDeinterlaceModeAdaptiveShow;
  return {.make =
              [=](const Scene& scene) {
                auto deinterlace = std::make_unique<Effect>();
                deinterlace->SetInputImg(scene.inputs[0]);
                if (output_b) {
                  deinterlace->SetOutputImgB(scene.output);
                  if (compares) deinterlace->SetCompImgB(scene.inputs[1]);
                } else {
                  deinterlace->SetOutputImg(scene.output);
                  if (compares) deinterlace->SetCompImgA(scene.inputs[1]);
                }
                deinterlace->SetMinThreshold(0.01);
                deinterlace->SetROI(scene.roi);
                deinterlace->SetOutputOffset(scene.output_offset);
                deinterlace->SetMode(mode);
                return std::unique_ptr<koJXProcessor>(std::move(deinterlace));
              },
          .input_count = compares ? 2 : 1,
          .takes_mask = false};
}

TEST(Deinterlace, KeepsTheContract) {
  for (const koJXDeinterlaceMode mode : {koJXDeinterlaceModeCopyAltField, koJXDeinterlaceModeInterpolate,
                                         koJXDeinterlaceModeAdaptive, koJXDeinterlaceModeAdaptiveShow}) {
    for (const bool output_b : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << (output_b ? ", output B" : ", output A"));
      EXPECT_TRUE(
          KeepsContract(DeinterlaceSubject<koJXDeinterlace>(mode, output_b), {.in_place = true, .paths_agree = true}));
      EXPECT_TRUE(KeepsContract(DeinterlaceSubject<koJXDeinterlaceImage>(mode, output_b),
                                {.in_place = true, .paths_agree = true}));
    }
  }
}

// ---- The adaptive modes

/// Runs the public line kernel of an effect in `mode` over `count` samples.
template <class T>
std::vector<T> AdaptiveLine(const _hmwUID& format, koJXDeinterlaceMode mode, double low, double high,
                            std::vector<T> above, std::vector<T> below, std::vector<T> input, std::vector<T> comparison,
                            std::vector<float> motion = {}) {
  const Frame in(format, 1, 1);
  koJXDeinterlace deinterlace;
  deinterlace.SetInputImg(in);
  deinterlace.SetMode(mode);
  deinterlace.SetMinThreshold(low);
  deinterlace.SetMaxThreshold(high);
  std::vector<T> out(input.size(), T(77));
  deinterlace.AdaptiveInterpolate(above.data(), below.data(), input.data(), comparison.data(),
                                  motion.empty() ? nullptr : motion.data(), out.data(), nullptr, nullptr, nullptr,
                                  nullptr, nullptr, int(out.size()));
  return out;
}

TEST(Deinterlace, BlendsByTheLumaDifferenceBetweenTheThresholds) {
  // Grey 38 against black differs by 33 in video luma, a third of the way from 22 to 44: A = 11 * 47663. The alpha
  // samples carry the temporal and spatial values under test: T 0 and S 255, then T 100 and S 200.
  const std::vector<uint8_t> out =
      AdaptiveLine<uint8_t>(OXELUID_RGBA_RAW_32, koJXDeinterlaceModeAdaptive, 0.1, 0.2, {0, 0, 0, 255, 0, 0, 0, 200},
                            {0, 0, 0, 255, 0, 0, 0, 200}, {0, 0, 0, 0, 0, 0, 0, 100}, {38, 38, 38, 0, 38, 38, 38, 100});
  EXPECT_EQ(out[3], 128);
  EXPECT_EQ(out[7], 150);
  // Colour: T is 19 and S 0, so the blend gives 19 * (1 - 0.50000286) rounded.
  EXPECT_EQ(out[0], 9);
}

TEST(Deinterlace, BlendsRgbaInEachSampleTypeWithItsOwnScaleAndRounding) {
  // Thresholds 0.1 and 0.2, black input against a grey comparison between them. Colour: T is half the grey and S 0
  // (or 1 in float); alpha: T and S as the lines give them.
  // 16-bit full range: levels 5628 and 11257, video luma 8442 apart, k = 381504, so A is just under half of 2^31.
  EXPECT_EQ(AdaptiveLine<uint16_t>(OXELUID_RGBA_RAW_64, koJXDeinterlaceModeAdaptive, 0.1, 0.2, {0, 0, 0, 65535},
                                   {0, 0, 0, 65535}, {0, 0, 0, 0}, {9830, 9830, 9830, 0}),
            (std::vector<uint16_t>{2458, 2458, 2458, 32762}));
  // S2.14: levels 1638 and 3277, a luma difference of 2500, and negative blends rounded half away from zero.
  EXPECT_EQ(AdaptiveLine<int16_t>(OXELUID_RGBA_S2_14, koJXDeinterlaceModeAdaptive, 0.1, 0.2, {0, 0, 0, -3001},
                                  {0, 0, 0, -3001}, {0, 0, 0, -101}, {-2500, -2500, -2500, -100}),
            (std::vector<int16_t>{-593, -593, -593, -1626}));
  // Float: the weight (0.15f - 0.1f) / (0.2f - 0.1f) in double, just above a half.
  const std::vector<float> floats =
      AdaptiveLine<float>(OXELUID_RGBA_FLOAT, koJXDeinterlaceModeAdaptive, 0.1, 0.2, {1, 1, 1, 0}, {1, 1, 1, 0},
                          {0, 0, 0, 0}, {0.15f, 0.15f, 0.15f, 1});
  EXPECT_EQ(floats,
            (std::vector<float>{0.5375000238418579f, 0.5375000238418579f, 0.5375000238418579f, 0.2499999850988388f}));
}

TEST(Deinterlace, WritesTheTemporalOrSpatialValueOutsideTheThresholds) {
  // Mono 8-bit, thresholds 0.1 and 0.2 of 255: 26 and 51.
  const std::vector<uint8_t> out = AdaptiveLine<uint8_t>(OXELUID_MONO_RAW_8, koJXDeinterlaceModeAdaptive, 0.1, 0.2,
                                                         {200, 200, 200}, {100, 100, 100}, {10, 10, 10}, {36, 61, 35});
  EXPECT_EQ(out, (std::vector<uint8_t>{23, 150, 23}));
}

TEST(Deinterlace, RoundsSignedBlendsSymmetrically) {
  const std::vector<int16_t> out = AdaptiveLine<int16_t>(OXELUID_MONO_S2_14, koJXDeinterlaceModeAdaptive, 0, 0.15,
                                                         {-1, 1}, {-1, 1}, {-101, -99}, {99, 101});
  EXPECT_EQ(out, (std::vector<int16_t>{-1, 1}));
}

TEST(Deinterlace, BlendsByTheMotionImage) {
  const std::vector<uint8_t> mono =
      AdaptiveLine<uint8_t>(OXELUID_MONO_RAW_8, koJXDeinterlaceModeMotionAdaptive, 0, 0.15, {200, 200, 200},
                            {200, 200, 200}, {100, 100, 100}, {100, 100, 100}, {0.5f, 0, 1});
  EXPECT_EQ(mono, (std::vector<uint8_t>{150, 100, 200}));
  // A 4:2:2 pair takes the larger weight of its two pixels.
  const std::vector<uint8_t> pair =
      AdaptiveLine<uint8_t>(OXELUID_CbYCrY_16, koJXDeinterlaceModeMotionAdaptive, 0, 0.15, {200, 200, 200, 200},
                            {200, 200, 200, 200}, {100, 100, 100, 100}, {100, 100, 100, 100}, {0, 1});
  EXPECT_EQ(pair, (std::vector<uint8_t>{200, 200, 200, 200}));
}

TEST(Deinterlace, WeavesWhereTheComparisonAgreesAndInterpolatesWhereItDoesNot) {
  const Frame in = RowsOf(OXELUID_MONO_RAW_8, 32, {0, 50, 100, 90, 200});
  for (const koJXDeinterlaceMode mode : {koJXDeinterlaceModeAdaptive, koJXDeinterlaceModeMotionAdaptive}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    Frame a = in.Blank();
    koJXDeinterlace deinterlace;
    Connect(deinterlace, in, a);
    deinterlace.SetCompImgA(in);
    deinterlace.SetMode(mode);
    ASSERT_TRUE(VerifiesAndExecutes(deinterlace));
    EXPECT_EQ(RowValues(a), RowValues(in));
  }
  const Frame far = RowsOf(OXELUID_MONO_RAW_8, 32, {255, 255, 255, 255, 255});
  Frame a = in.Blank();
  koJXDeinterlace deinterlace;
  Connect(deinterlace, in, a);
  deinterlace.SetCompImgA(far);
  deinterlace.SetMode(koJXDeinterlaceModeAdaptive);
  ASSERT_TRUE(VerifiesAndExecutes(deinterlace));
  EXPECT_EQ(RowValues(a), (std::vector<double>{0, 50, 100, 150, 200}));
}

// Over a comparison image that is the input, nothing moves and nothing differs, so the modes that weigh by motion give
// the bytes of those that weigh by difference, in both outputs and in either deinterlacer. A frame of one row has no
// row of odd index: its motion was measured on that empty field too, whose flow failed, and the call was refused as
// short of memory.
TEST(Deinterlace, WeighsAStillFrameByMotionAsByDifferenceHoweverFewItsRows) {
  const auto run = [](auto& effect, const Frame& in, koJXDeinterlaceMode mode, Frame& a, Frame& b) {
    Connect(effect, in, a);
    effect.SetOutputImgB(b);
    effect.SetCompImgA(in);
    effect.SetCompImgB(in);
    effect.SetMode(mode);
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(effect)>, koJXDeinterlaceImage>) {
      effect.SetLUTBasedInterpolation(0);
    }
    return VerifiesAndExecutes(effect);
  };
  for (const _hmwUID& format : {OXELUID_MONO_RAW_8, OXELUID_RGBA_RAW_32, OXELUID_CbYCrY_16}) {
    for (const int height : {1, 2, 3}) {
      for (const auto& [by_motion, by_difference] :
           {std::pair{koJXDeinterlaceModeMotionAdaptive, koJXDeinterlaceModeAdaptive},
            std::pair{koJXDeinterlaceModeMotionAdaptiveShow, koJXDeinterlaceModeAdaptiveShow}}) {
        SCOPED_TRACE(testing::Message() << FormatName(format) << ", " << height << " rows, mode " << by_motion);
        const Frame in = Frame::Noise(format, 6, height, 3);
        Frame a = in.Blank(), b = in.Blank(), expected_a = in.Blank(), expected_b = in.Blank();
        koJXDeinterlace plain, weighed;
        koJXDeinterlaceImage masked;
        ASSERT_TRUE(run(plain, in, by_difference, expected_a, expected_b));
        ASSERT_TRUE(run(weighed, in, by_motion, a, b));
        EXPECT_TRUE(SameBytes(a, expected_a));
        EXPECT_TRUE(SameBytes(b, expected_b));
        ASSERT_TRUE(run(masked, in, by_motion, a, b));
        EXPECT_TRUE(SameBytes(a, expected_a));
        EXPECT_TRUE(SameBytes(b, expected_b));
      }
    }
  }
}

TEST(Deinterlace, AdaptiveVectorBlendsGiveTheScalarBytes) {
  // 8-bit 4:2:2 with luma first or second, at widths either side of the four pairs of a vector step, and with levels
  // that leave room for wide blends, for none, and for a step of a single code.
  const std::pair<double, double> levels[] = {{0.1, 0.2}, {0, 0.6}, {0.2, 0.2}, {0.02, 0.03}};
  for (const _hmwUID* format : {&OXELUID_CbYCrY_16, &OXELUID_YCC_422_16}) {
    for (const int width : {2, 6, 8, 10, 16, 18, 35}) {
      const Frame in = Frame::Noise(*format, width, 5, uint32_t(width)),
                  comparison = Frame::Noise(*format, width, 5, 3);
      for (const auto& [low, high] : levels) {
        SCOPED_TRACE(testing::Message() << width << " " << low << " " << high);
        const auto blended = [&](Path::Kind kind) {
          const Path path(kind);
          Frame a = in.Blank(), b = in.Blank();
          koJXDeinterlace deinterlace;
          Connect(deinterlace, in, a);
          deinterlace.SetOutputImgB(b);
          deinterlace.SetCompImgA(comparison);
          deinterlace.SetCompImgB(comparison);
          deinterlace.SetMode(koJXDeinterlaceModeAdaptive);
          deinterlace.SetMinThreshold(low);
          deinterlace.SetMaxThreshold(high);
          EXPECT_TRUE(VerifiesAndExecutes(deinterlace));
          return std::pair(a, b);
        };
        EXPECT_EQ(blended(Path::kSse2), blended(Path::kScalar));
      }
    }
  }
}

// ---- Motion reconstruction

TEST(Deinterlace, ReconstructsTheMissingFieldAlongTheMotion) {
  Frame in(OXELUID_RGBA_RAW_32, 48, 24);
  in.Paint([](int x, int y) { return Samples((x * 5 + y * 3) % 256, (x * 2) % 256, (y * 7) % 256, 255); });
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "into another image");
    Frame a = in_place ? in : in.Blank(), b = in.Blank();
    koJXDeinterlace deinterlace;
    Connect(deinterlace, in_place ? a : in, a);
    deinterlace.SetOutputImgB(b);
    deinterlace.SetCompImgA(in);
    deinterlace.SetCompImgB(in);
    deinterlace.SetMode(koJXDeinterlaceModeMotionReconstruction);
    ASSERT_TRUE(VerifiesAndExecutes(deinterlace));
    // A still scene: each output keeps its field and gets the other back, up to the warp's rounding.
    for (int y = 0; y < 24; ++y) EXPECT_EQ((y % 2 == 0 ? a : b).Row(y), in.Row(y)) << y;
    EXPECT_TRUE(SamePixels(a, in, 2));
    EXPECT_TRUE(SamePixels(b, in, 2));
  }
}

TEST(Deinterlace, ReconstructsOnlyTheRoiAtTheOffset) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 32, 16);
  Frame b = Frame::Solid(OXELUID_RGBA_RAW_32, 32, 16, {9, 9, 9, 9});
  koJXDeinterlace deinterlace;
  deinterlace.SetInputImg(in);
  deinterlace.SetOutputImgB(b);
  deinterlace.SetCompImgB(in);
  deinterlace.SetROI({4, 3, 8, 5});
  deinterlace.SetOutputOffset({0, 0});
  deinterlace.SetMode(koJXDeinterlaceModeMotionReconstruction);
  ASSERT_TRUE(VerifiesAndExecutes(deinterlace));
  // Input row 3, odd, is output row 0 of output B's own field.
  EXPECT_EQ(b.Pixel(0, 0), in.Pixel(4, 3));
  EXPECT_EQ(b.Pixel(8, 0), Samples(9, 9, 9, 9));
}

TEST(Deinterlace, ReconstructsFromAComparisonImageThatItAlsoWrites) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 32, 16, 1);
  const Frame earlier = Frame::Noise(OXELUID_RGBA_RAW_32, 32, 16, 2);
  // Output A holds the frame that output B is compared with; it is read before either output is written.
  const auto run = [&](bool shared) {
    Frame a = Frame::CopyOf(earlier), b = in.Blank();
    const Frame separate = Frame::CopyOf(earlier);
    koJXDeinterlace deinterlace;
    Connect(deinterlace, in, a);
    deinterlace.SetOutputImgB(b);
    deinterlace.SetCompImgA(earlier);
    deinterlace.SetCompImgB(shared ? a : separate);
    deinterlace.SetMode(koJXDeinterlaceModeMotionReconstruction);
    EXPECT_TRUE(VerifiesAndExecutes(deinterlace));
    return std::pair{Frame::CopyOf(a), Frame::CopyOf(b)};
  };
  const auto [a, b] = run(true);
  const auto [expected_a, expected_b] = run(false);
  EXPECT_TRUE(SamePixels(a, expected_a, 0));
  EXPECT_TRUE(SamePixels(b, expected_b, 0));
}

// The output is filled around a ROI that reaches past the input before the fields are split, so an input or comparison
// image that is output A, or lies a line on over its memory, must be split as it was before the run.
TEST(Deinterlace, ReconstructsFromImagesOverAnOutputAsTheyWereBeforeTheFill) {
  struct Case {
    bool input;  ///< The input lies over output A, else comparison image A does.
    int lines;   ///< Lines on from the start of output A's memory, or -1 for output A itself.
  };
  constexpr Case kCases[] = {{false, -1}, {false, 1}, {true, -1}, {true, 1}};
  constexpr int kWidth = 24, kHeight = 20;
  const auto run = [](auto& effect, IWGImage2* input, IWGImage2* output, IWGImage2* comparison) {
    effect.SetInputImg(input);
    effect.SetOutputImg(output);
    effect.SetCompImgA(comparison);
    effect.SetMode(koJXDeinterlaceModeMotionReconstruction);
    effect.SetROI({-2, 0, kWidth, kHeight});
    effect.SetDefaultColor(koJXColor(1, 0, 1, 1));
    return VerifiesAndExecutes(effect);
  };
  // A frame with an alpha plane is only ever an output itself here.
  for (const auto& [format, with_alpha] :
       {std::pair{OXELUID_RGBA_RAW_32, false}, std::pair{OXELUID_CbYCrYA_24, true}}) {
    const Frame in = Frame::Noise(format, kWidth, kHeight, 1);
    const Frame earlier = Frame::Noise(format, kWidth, kHeight, 2);
    for (const bool advanced : {false, true}) {
      for (const Case& c : kCases) {
        if (with_alpha && c.lines >= 0) continue;
        SCOPED_TRACE(testing::Message() << FormatName(format) << (advanced ? ", with a motion mask, " : ", ")
                                        << (c.input ? "input" : "comparison")
                                        << (c.lines < 0 ? " is output A" : " a line on over output A"));
        Frame memory =
            c.lines < 0 ? Frame::CopyOf(c.input ? in : earlier) : Frame::Noise(format, kWidth, kHeight + c.lines, 5);
        const iptr<IWGImage2> placed = c.lines < 0 ? iptr<IWGImage2>() : OnMemoryOf(memory, c.lines, 0, format, kWidth);
        IWGImage2* const over = c.lines < 0 ? memory.Image2() : placed.Get();
        IWGImage2* const input = c.input ? over : in.Image2();
        IWGImage2* const comparison = c.input ? earlier.Image2() : over;
        Frame expected = Frame::CopyOf(memory);
        const Frame separate_input = Frame::CopyOf(input), separate_comparison = Frame::CopyOf(comparison);
        koJXDeinterlace plain, plain_over;
        koJXDeinterlaceImage masked, masked_over;
        if (advanced) {
          ASSERT_TRUE(run(masked, separate_input, expected, separate_comparison));
          ASSERT_TRUE(run(masked_over, input, memory, comparison));
        } else {
          ASSERT_TRUE(run(plain, separate_input, expected, separate_comparison));
          ASSERT_TRUE(run(plain_over, input, memory, comparison));
        }
        EXPECT_TRUE(SameBytes(memory, expected));
      }
    }
  }
}

// Execute runs some calls that Verify refuses (an empty ROI placed beside the output, a region that cuts 4:2:2 pairs,
// a mode without every channel); refused for another cause, such a call records the first code that Verify gives it,
// a warning among them, and writes nothing.
TEST(Deinterlace, RefusesACallThatVerifyRefusesFirstForAnotherCauseWithVerifysCode) {
  struct Case {
    const char* name;
    _hmwUID format;
    koJXBbox2l roi;
    koJXVector2l offset;
    unsigned mode;
    int deinterlace_mode;
    double low;
    int code;
  };
  const Case cases[] = {
      {"an empty ROI beside the output, thresholds crossed",
       OXELUID_MONO_RAW_8,
       {0, 0, 0, 4},
       {9, 0},
       koJXModeAllChannels,
       12,
       0.2,
       oxelErrRegionOutsideOutput},
      {"a ROI that cuts 4:2:2 pairs, mode 10",
       OXELUID_CbYCrY_16,
       {0, 0, 5, 4},
       {},
       koJXModeAllChannels,
       10,
       0,
       oxelErrInvalidYCCRegion},
      {"a ROI that cuts 4:2:2 pairs, thresholds crossed",
       OXELUID_CbYCrYA_24,
       {0, 0, 6, 4},
       {1, 0},
       koJXModeAllChannels,
       13,
       0.2,
       oxelErrInvalidYCCRegion},
      {"a mode without alpha, thresholds crossed",
       OXELUID_RGBA_RAW_32,
       {0, 0, 8, 4},
       {},
       koJXModeColor,
       11,
       0.2,
       oxelWarnPartialChannelMask},
  };
  const auto run = [](auto& effect, const Case& c) {
    const Frame in = Frame::Noise(c.format, 8, 4, 1), earlier = Frame::Noise(c.format, 8, 4, 2);
    Frame out = Frame::Noise(c.format, 8, 4, 3);
    const Frame before = Frame::CopyOf(out);
    effect.SetInputImg(in);
    effect.SetOutputImg(out);
    effect.SetCompImgA(earlier);
    effect.SetROI(c.roi);
    effect.SetOutputOffset(c.offset);
    effect.SetProcessingMode(c.mode);
    effect.SetMode(koJXDeinterlaceMode(c.deinterlace_mode));
    effect.SetMinThreshold(c.low);
    EXPECT_EQ(VerifyError(effect), c.code);
    EXPECT_EQ(ExecuteError(effect), c.code);
    EXPECT_TRUE(SameBytes(out, before));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    koJXDeinterlace plain;
    run(plain, c);
    koJXDeinterlaceImage masked;
    run(masked, c);
  }
}

// The flow takes fields of 2 x 2 pixels or more. A reconstruction of a smaller field is refused before the fill around
// a ROI that reaches past the input writes anything, with the code of Verify, which finds a region that cuts 4:2:2
// pairs before it.
TEST(Deinterlace, RefusesToReconstructAFieldTooSmallForTheFlowBeforeItWrites) {
  struct Case {
    const char* name;
    _hmwUID format;
    int width, height;
    bool output_b, in_place;
    koJXBbox2l roi;
    int code;
  };
  const Case cases[] = {
      {"one row", OXELUID_RGBA_RAW_32, 8, 1, false, false, {-2, 0, 8, 1}, oxelErrInvalidDeinterlaceMode},
      {"one row, into output B", OXELUID_RGBA_RAW_32, 8, 1, true, false, {-2, 0, 8, 1}, oxelErrInvalidDeinterlaceMode},
      {"three rows, of which the odd field has one",
       OXELUID_RGBA_RAW_32,
       8,
       3,
       false,
       false,
       {-2, 0, 8, 3},
       oxelErrInvalidDeinterlaceMode},
      {"three rows into output B, whose even field has two",
       OXELUID_RGBA_RAW_32,
       8,
       3,
       true,
       false,
       {-2, 0, 8, 3},
       oxelErrNone},
      {"one column", OXELUID_MONO_RAW_8, 1, 8, false, false, {0, -2, 1, 8}, oxelErrInvalidDeinterlaceMode},
      {"one row, in place", OXELUID_RGBA_FLOAT, 8, 1, false, true, {-2, 0, 8, 1}, oxelErrInvalidDeinterlaceMode},
      {"a ROI beside one row, which is only filled",
       OXELUID_RGBA_RAW_32,
       8,
       1,
       false,
       false,
       {8, 0, 4, 1},
       oxelErrNone},
      {"one row of 4:2:2 in place, the ROI past it cutting a pair",
       OXELUID_CbYCrY_FLOAT,
       29,
       1,
       false,
       true,
       {18, 0, 21, 1},
       oxelErrInvalidYCCRegion},
  };
  const auto run = [](auto& effect, const Case& c) {
    const Frame in = Frame::Noise(c.format, c.width, c.height, 1);
    const Frame earlier = Frame::Noise(c.format, c.width, c.height, 2);
    Frame out = c.in_place ? Frame::CopyOf(in) : Frame::Noise(c.format, c.width, c.height, 3);
    const Frame before = Frame::CopyOf(out);
    effect.SetInputImg(c.in_place ? out : in);
    if (c.output_b) {
      effect.SetOutputImgB(out);
      effect.SetCompImgB(earlier);
    } else {
      effect.SetOutputImg(out);
      effect.SetCompImgA(earlier);
    }
    effect.SetROI(c.roi);
    effect.SetDefaultColor(koJXColor(1, 0, 1, 1));
    effect.SetMode(koJXDeinterlaceModeMotionReconstruction);
    EXPECT_EQ(VerifyError(effect), c.code);
    EXPECT_EQ(ExecuteError(effect), c.code);
    if (c.code != oxelErrNone) {
      EXPECT_TRUE(SameBytes(out, before));
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    koJXDeinterlace plain;
    run(plain, c);
    koJXDeinterlaceImage masked;
    run(masked, c);
  }
}

// Both outputs' frames are made before the fill around the ROI writes anything. The two deinterlacers share the path,
// so each is run one way.
TEST(Deinterlace, AReconstructionShortOfMemoryRefusesBeforeItWrites) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 12, 8, 1), earlier = Frame::Noise(OXELUID_RGBA_RAW_32, 12, 8, 2);
  const auto check = [&](auto make, bool in_place) {
    return RefusesEachAllocationBeforeItWrites(
        [&](unsigned concurrency, const FailingExecution& execute) {
          auto effect = make();
          Frame a = in_place ? Frame::CopyOf(in) : in.Blank(), b = in.Blank();
          effect.SetInputImg(in_place ? a : in);
          effect.SetOutputImg(a);
          effect.SetOutputImgB(b);
          effect.SetCompImgA(earlier);
          effect.SetCompImgB(earlier);
          effect.SetROI({-2, 0, 12, 8});
          effect.SetDefaultColor(koJXColor(1, 0, 1, 1));
          effect.SetMode(koJXDeinterlaceModeMotionReconstruction);
          return RunWritten(effect, concurrency, execute, a);
        },
        {1, 4});
  };
  EXPECT_TRUE(check([] { return koJXDeinterlace(); }, false)) << "into other images";
  EXPECT_TRUE(check([] { return koJXDeinterlaceImage(); }, true)) << "in place";
}

// ---- The show

template <class T>
std::vector<T> ShowLine(const _hmwUID& format, koJXDeinterlaceMode mode, std::vector<T> input,
                        std::vector<T> comparison, std::vector<float> motion = {}) {
  const Frame in(format, 1, 1);
  koJXDeinterlace deinterlace;
  deinterlace.SetInputImg(in);
  deinterlace.SetMode(mode);
  std::vector<T> out(input.size(), T(77));
  deinterlace.AdaptiveShow(input.data(), comparison.data(), motion.empty() ? nullptr : motion.data(), out.data(),
                           nullptr, int(out.size()));
  return out;
}

TEST(Deinterlace, LeavesTheOddLastPixelOfA422LineAsItWas) {
  // Three pixels: one whole pair, and a last pixel that shares no chroma; the kernels write the pair alone.
  const std::vector<uint8_t> line = {128, 50, 128, 50, 128, 50};
  const std::vector<uint8_t> blended =
      AdaptiveLine<uint8_t>(OXELUID_CbYCrY_16, koJXDeinterlaceModeAdaptive, 0, 0.15, line, line, line, line);
  EXPECT_EQ(blended, (std::vector<uint8_t>{128, 50, 128, 50, 77, 77}));
  const std::vector<uint8_t> shown = ShowLine<uint8_t>(OXELUID_CbYCrY_16, koJXDeinterlaceModeAdaptiveShow, line, line);
  EXPECT_EQ(shown, (std::vector<uint8_t>{128, 50, 128, 50, 77, 77}));
}

TEST(DeinterlaceShow, WritesNothingForANegativeCount) {
  // RGBA pixels are walked four samples at a time, so a count taken as unsigned would run far past the line.
  const Frame in(OXELUID_RGBA_RAW_32, 1, 1);
  std::vector<uint8_t> line = {100, 100, 100, 255}, out(4, 77);
  koJXDeinterlace deinterlace;
  koJXDeinterlaceImage advanced;
  deinterlace.SetInputImg(in);
  advanced.SetInputImg(in);
  deinterlace.AdaptiveShow(line.data(), line.data(), nullptr, out.data(), nullptr, -4);
  advanced.AdaptiveShow(line.data(), line.data(), nullptr, out.data(), nullptr, -4);
  EXPECT_EQ(out, std::vector<uint8_t>(4, 77));
}

TEST(DeinterlaceShow, PullsLumaTowardBlueByTheDifference) {
  // Levels 0 and 33 of the defaults; the difference is 10 on the video scale of full-range luma, 12 of video levels.
  EXPECT_EQ(ShowLine<uint8_t>(OXELUID_RGBA_RAW_32, koJXDeinterlaceModeAdaptiveShow, {100, 100, 100, 255},
                              {112, 112, 112, 255}),
            (std::vector<uint8_t>{70, 70, 147, 77}));
  EXPECT_EQ(ShowLine<uint8_t>(OXELUID_RGBA_RAW_32_VIDEO, koJXDeinterlaceModeAdaptiveShow, {100, 100, 100, 255},
                              {112, 112, 112, 255}),
            (std::vector<uint8_t>{69, 69, 149, 93}));
}

TEST(DeinterlaceShow, DrawsGreyWithoutMotionAndBlueWithFullMotion) {
  EXPECT_EQ(ShowLine<uint8_t>(OXELUID_RGBA_RAW_32_VIDEO, koJXDeinterlaceModeMotionAdaptiveShow,
                              {50, 50, 50, 9, 50, 50, 50, 9}, {}, {0, 1}),
            (std::vector<uint8_t>{50, 50, 50, 0, 16, 16, 235, 255}));
  EXPECT_EQ(
      ShowLine<uint8_t>(OXELUID_MONO_RAW_8, koJXDeinterlaceModeMotionAdaptiveShow, {50, 50, 50}, {}, {0, 0.5f, 2}),
      (std::vector<uint8_t>{0, 128, 255}));
  // 4:2:2, Cb first: luma kept, chroma neutral, at no motion.
  EXPECT_EQ(ShowLine<uint8_t>(OXELUID_CbYCrY_16, koJXDeinterlaceModeMotionAdaptiveShow, {90, 60, 170, 61}, {}, {0, 0}),
            (std::vector<uint8_t>{128, 60, 128, 61}));
  // Only the show of differences reads the comparison line; in any other mode the motion line weighs.
  EXPECT_EQ(ShowLine<uint8_t>(OXELUID_MONO_RAW_8, koJXDeinterlaceModeAdaptive, {50, 50}, {50, 50}, {0, 1}),
            (std::vector<uint8_t>{0, 255}));
}

TEST(DeinterlaceShow, DrawsEveryRowOfBothOutputs) {
  const Frame in = Frame::Noise(OXELUID_MONO_RAW_8, 16, 6);
  for (const koJXDeinterlaceMode mode : {koJXDeinterlaceModeAdaptiveShow, koJXDeinterlaceModeMotionAdaptiveShow}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    Frame a = Frame::Solid(OXELUID_MONO_RAW_8, 16, 6, {9}), b = a;
    koJXDeinterlace deinterlace;
    Connect(deinterlace, in, a);
    deinterlace.SetOutputImgB(b);
    deinterlace.SetCompImgA(in);
    deinterlace.SetCompImgB(in);
    deinterlace.SetMode(mode);
    ASSERT_TRUE(VerifiesAndExecutes(deinterlace));
    EXPECT_EQ(a, in.Blank());
    EXPECT_EQ(b, in.Blank());
    // A field bit leaves its rows of both outputs alone and still draws the others of both.
    for (const unsigned skip : {koJXModeSkipEvenLines, koJXModeSkipOddLines}) {
      Frame skipped_a = Frame::Solid(OXELUID_MONO_RAW_8, 16, 6, {9}), skipped_b = skipped_a;
      Connect(deinterlace, in, skipped_a);
      deinterlace.SetOutputImgB(skipped_b);
      deinterlace.SetProcessingMode(koJXModeAllChannels | skip);
      ASSERT_TRUE(VerifiesAndExecutes(deinterlace));
      for (int y = 0; y < 6; ++y) {
        const double expected = (y % 2 == 0) == (skip == koJXModeSkipEvenLines) ? 9 : 0;
        EXPECT_EQ(skipped_a.Sample(3, y), expected) << "row " << y;
        EXPECT_EQ(skipped_b.Sample(3, y), expected) << "row " << y;
      }
    }
  }
}

TEST(FieldTools, PlaceTheRoiWhereItLiesUnlessTold) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 12, 12);
  const koJXBbox2l roi = {8, 8, 4, 4};
  const koJXVector2l origin = {0, 0};
  Frame same_place = in.Blank(), at_origin = in.Blank();
  EXPECT_EQ(koJXDeinterlaceFields(in, nullptr, same_place, koJXDeinterlaceModeInterpolate, nullptr, nullptr, 0, 0.15,
                                  &roi, nullptr, koJXModeAllChannels, 0),
            oxelResultOk);
  EXPECT_EQ(koJXDeinterlaceFields(in, nullptr, at_origin, koJXDeinterlaceModeInterpolate, nullptr, nullptr, 0, 0.15,
                                  &roi, &origin, koJXModeAllChannels, 0),
            oxelResultOk);
  EXPECT_TRUE(SamePixels(same_place.Crop({8, 8, 4, 4}), at_origin.Crop({0, 0, 4, 4})));
  EXPECT_NE(same_place.Pixel(8, 9), Samples(0, 0, 0, 0));
}

TEST(FieldTools, ReportMissingImagesAndFailures) {
  const Frame a = Frame::Noise(OXELUID_MONO_RAW_8, 4, 4), b = a.Blank(), rgba(OXELUID_RGBA_RAW_32, 4, 4);
  Frame out = a.Blank();
  EXPECT_EQ(koJXInterlaceFields(a, nullptr, out, nullptr, nullptr, koJXModeAllChannels, 0), oxelResultNullPointer);
  EXPECT_EQ(out, a.Blank());
  EXPECT_EQ(koJXInterlaceFields(a, rgba, out, nullptr, nullptr, koJXModeAllChannels, 0), oxelResultFailed);
  EXPECT_EQ(koJXInterlaceFields(a, b, out, nullptr, nullptr, koJXModeAllChannels, 0), oxelResultOk);
  EXPECT_EQ(koJXDeinterlaceFields(a, nullptr, nullptr, koJXDeinterlaceModeInterpolate, nullptr, nullptr, 0, 0.15,
                                  nullptr, nullptr, koJXModeAllChannels, 0),
            oxelResultNullPointer);
  // Comparison images are not given to the effect in mode 12, so one of another size does no harm.
  EXPECT_EQ(koJXDeinterlaceFields(a, out, nullptr, koJXDeinterlaceModeInterpolate, rgba, rgba, 0, 0.15, nullptr,
                                  nullptr, koJXModeAllChannels, 0),
            oxelResultOk);
}

TEST(FieldTools, ShareTheirRowsUpToTheirConcurrency) {
  const Frame a = Frame::Noise(OXELUID_RGBA_RAW_32, 640, 480), b = Frame::Noise(OXELUID_RGBA_RAW_32, 640, 480, 2);
  EXPECT_TRUE(SharesUpToItsConcurrency([&](unsigned concurrency) {
    Frame out = a.Blank();
    EXPECT_EQ(koJXInterlaceFields(a, b, out, nullptr, nullptr, koJXModeAllChannels, concurrency), oxelResultOk);
    EXPECT_EQ(koJXDeinterlaceFields(a, out, nullptr, koJXDeinterlaceModeInterpolate, nullptr, nullptr, 0, 0.15, nullptr,
                                    nullptr, koJXModeAllChannels, concurrency),
              oxelResultOk);
  }));
}

}  // namespace
}  // namespace jxtest
