#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "jx/composite/masked_composite.h"
#include "jx/morphology/morphology.h"
#include "support/effect_contract.h"
#include "support/formats.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

template <class Effect>
void SetElement(Effect& effect) {
  effect.SetEdgeMode(koJXEdgeModeRepeat);
  effect.SetMode(koJXMorphologyBinary);
  effect.SetStructuringElement(koJXStructuralEllipse, 1, 2, 1, nullptr, 0);
}

template <class Effect>
Frame Apply(const Frame& in, unsigned mode = koJXModeAllChannels, int iterations = 1) {
  OneInputRun<Effect> effect(in, mode);
  SetElement(effect);
  if constexpr (requires { effect.SetIterations(1); }) effect.SetIterations(iterations);
  return effect.VerifyAndRun();
}

TEST(OpenAndClose, KeepTheContract) {
  const auto set_up = [](auto& effect) {
    SetElement(effect);
    effect.SetIterations(2);
  };
  EXPECT_TRUE(KeepsContract<koJXOpenImg>(set_up, {.in_place = true}));
  EXPECT_TRUE(KeepsContract<koJXCloseImg>(set_up, {.in_place = true}));
}

TEST(OpenAndClose, AreErosionsAndDilationsInTurn) {
  for (const _hmwUID format : {OXELUID_RGBA_RAW_32, OXELUID_MONO_FLOAT}) {
    const Frame in = Frame::Noise(format, 13, 9);
    EXPECT_EQ(Apply<koJXOpenImg>(in), Apply<koJXDilateImg>(Apply<koJXErodeImg>(in))) << FormatName(format);
    EXPECT_EQ(Apply<koJXCloseImg>(in, koJXModeAllChannels, 2),
              Apply<koJXErodeImg>(Apply<koJXErodeImg>(Apply<koJXDilateImg>(Apply<koJXDilateImg>(in)))));
  }
}

TEST(OpenAndClose, OnlyTheLastStepSkipsLines) {
  const Frame in = Frame::Noise(OXELUID_MONO_RAW_8, 9, 8);
  const Frame opened = Apply<koJXOpenImg>(in);
  OneInputRun<koJXOpenImg> odd(in, koJXModeColor | koJXModeSkipEvenLines);
  SetElement(odd);
  odd.SetIterations(1);
  const Frame& out = odd.VerifyAndRun();
  for (int y = 0; y < 8; ++y) EXPECT_EQ(out.Row(y), y % 2 ? opened.Row(y) : in.Blank().Row(y)) << y;
}

TEST(OpenAndClose, NeedIterations) {
  OneInputRun<koJXOpenImg> open(Frame(OXELUID_MONO_RAW_8, 4, 4));
  SetElement(open);
  EXPECT_EQ(VerifyError(open), kNoCode);
  // Execute takes no count for one.
  EXPECT_EQ(open.Run(), Apply<koJXOpenImg>(Frame(OXELUID_MONO_RAW_8, 4, 4)));
}

TEST(OpenAndClose, AMaskMixesTheResultWithTheInput) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_64, 11, 6);
  Frame mask = Frame::Solid(OXELUID_MONO_RAW_16, 11, 6, {65535});
  mask.Fill({0}, {0, 0, 5, 6});
  OneInputRun<koJXCloseImg> close(in);
  SetElement(close);
  close.SetIterations(1);
  const Frame& out = close.Through(mask);
  const Frame closed = Apply<koJXCloseImg>(in);
  // The colour of the closing or of the input, and alpha the OR of both.
  for (const int x : {2, 8}) {
    const Samples a = in.Pixel(x, 3), b = closed.Pixel(x, 3), colour = x < 5 ? a : b;
    EXPECT_EQ(out.Pixel(x, 3), Samples(colour[0], colour[1], colour[2], double(int(a[3]) | int(b[3])))) << x;
  }
}

TEST(MorphologicalEdge, KeepsTheContract) {
  const auto set_up = [](koJXMorphologicalEdge& edge) { SetElement(edge); };
  EXPECT_TRUE(KeepsContract<koJXMorphologicalEdge>(
      set_up, {.formats = {OXELUID_RGBA_RAW_32, OXELUID_RGBA_S2_14, OXELUID_RGBA_FLOAT}, .in_place = true}));
}

TEST(MorphologicalEdge, IsTheDilationLessTheErosion) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 10, 7);
  const Frame dilated = Apply<koJXDilateImg>(in);
  const Frame eroded = Apply<koJXErodeImg>(in);
  const Frame edge = Apply<koJXMorphologicalEdge>(in, koJXModeColor);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 10; ++x) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(edge.Pixel(x, y)[c], dilated.Pixel(x, y)[c] - eroded.Pixel(x, y)[c]) << x << " " << y;
      }
    }
  }
}

// The difference refuses formats that the dilation and the erosion take, but only once it reaches its rows: the edge
// asks before the erosion writes the output, and succeeds where the difference has no rows, as it always has. Verify
// refuses and takes them alike, from the plans of the same runs (it took them all).
TEST(MorphologicalEdge, RefusesWhatTheDifferenceRefusesBeforeItWrites) {
  for (const _hmwUID format : {OXELUID_MONO_RAW_8, OXELUID_RGBA_RAW_64}) {
    SCOPED_TRACE(FormatName(format));
    const Frame in = Frame::Noise(format, 10, 7);
    OneInputRun<koJXMorphologicalEdge> edge(in);
    SetElement(edge);
    edge.output.FillNoise(5);
    const Frame before = edge.output;
    EXPECT_EQ(VerifyError(edge), oxelErrFormatNotSupported);
    EXPECT_EQ(ExecuteError(edge), oxelErrFormatNotSupported);
    EXPECT_TRUE(SameBytes(edge.output, before));

    // On a row that the mode skips, the difference has no rows to take, and only fills; and a region beside the input
    // leaves the stages none.
    OneInputRun<koJXMorphologicalEdge> skipped(Frame::Noise(format, 10, 1), koJXModeColor | koJXModeSkipEvenLines);
    SetElement(skipped);
    EXPECT_EQ(VerifyError(skipped), oxelErrNone);
    EXPECT_EQ(ExecuteError(skipped), oxelErrNone);
    OneInputRun<koJXMorphologicalEdge> beside(in);
    SetElement(beside);
    beside.SetROI({12, 0, 4, 7});
    beside.SetOutputOffset({0, 0});
    EXPECT_EQ(VerifyError(beside), oxelErrNone);
    EXPECT_EQ(ExecuteError(beside), oxelErrNone);
  }
}

/// Verify's code and Execute's for an effect at `radius`.
template <class Effect>
std::pair<int, int> ErrorsAtRadius(const Frame& in, float radius) {
  OneInputRun<Effect> verified(in), executed(in);
  for (OneInputRun<Effect>* effect : {&verified, &executed}) {
    effect->SetStructuringElement(koJXStructuralEllipse, 1, radius, 1.5f, nullptr, 0);
  }
  return {VerifyError(verified), ExecuteError(executed)};
}

// Each radius that Verify refuses, Execute refuses too, with Verify's code: an infinite one was a fraction of its own
// for ever. The composed effects may first fail to build their element, a want of memory, which keeps its code.
TEST(Morphology, ExecuteRefusesTheRadiiThatVerifyRefuses) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 6, 4);
  for (const float radius : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 2.5e9f}) {
    SCOPED_TRACE(radius);
    for (const auto& [verified, executed] :
         {ErrorsAtRadius<koJXErodeImg>(in, radius), ErrorsAtRadius<koJXDilateImg>(in, radius)}) {
      EXPECT_NE(verified, oxelErrNone);
      EXPECT_EQ(executed, verified);
    }
    for (const auto& [verified, executed] :
         {ErrorsAtRadius<koJXOpenImg>(in, radius), ErrorsAtRadius<koJXCloseImg>(in, radius),
          ErrorsAtRadius<koJXMorphologicalEdge>(in, radius)}) {
      EXPECT_NE(verified, oxelErrNone);
      EXPECT_TRUE(executed == verified || executed == oxelErrOutOfMemory) << executed;
    }
  }
}

/// The edge of a region placed anywhere in a larger output, at an offset or past the input, is the dilation less the
/// erosion run at that placement: Verify takes it, and Execute runs it, also with a mask.
TEST(MorphologicalEdge, RunsAnywhereInALargerOutputAsItsStagesDo) {
  const Frame in = Frame::Noise(OXELUID_RGBA_RAW_32, 10, 8, 5);
  struct Placement {
    koJXBbox2l roi;
    koJXVector2l offset;
  };
  const Placement placements[] = {{{0, 0, 10, 8}, {1, 0}},    {{0, 0, 10, 8}, {4, 3}},  {{0, 0, 20, 20}, {0, 0}},
                                  {{-2, -1, 12, 10}, {3, 2}}, {{3, 2, 7, 6}, {12, 13}}, {{3, 2, 7, 6}, {1, 1}}};
  for (const float radius : {0.0f, 1.0f, 1.5f}) {
    for (const Placement& placement : placements) {
      // A mask that takes all of the effect, or none of it.
      for (const int masked : {-1, 255, 0}) {
        SCOPED_TRACE(testing::Message() << "radius " << radius << ", offset " << placement.offset.x << ", "
                                        << placement.offset.y << ", region " << placement.roi.size.x << "x"
                                        << placement.roi.size.y << ", mask " << masked);
        const auto run = [&]<class Effect>(Effect& effect, bool verifies) {
          Frame output = Frame::Noise(OXELUID_RGBA_RAW_32, 20, 20, 3);
          Connect(effect, in, output).SetStructuringElement(koJXStructuralEllipse, 1, radius, radius, nullptr, 0);
          effect.SetMode(koJXMorphologyBinary);
          effect.SetEdgeMode(koJXEdgeModeRepeat);
          effect.SetProcessingMode(koJXModeColor);
          effect.SetROI(placement.roi);
          effect.SetOutputOffset(placement.offset);
          if (verifies) {
            EXPECT_EQ(VerifyError(effect), oxelErrNone);
          }
          EXPECT_EQ(ExecuteError(effect), oxelErrNone);
          return output;
        };
        koJXMorphologicalEdge edge;
        const Frame mask = Frame::Solid(OXELUID_MONO_RAW_8, 20, 20, {double(std::max(masked, 0))});
        if (masked >= 0) edge.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
        const Frame edged = run(edge, true);
        koJXDilateImg dilate;
        koJXErodeImg erode;
        const Frame dilated = run(dilate, false);
        const Frame eroded = run(erode, false);
        const koJXBbox2l written = placement.roi.MovedTo(placement.offset);
        int wrong = 0;
        for (int y = written.offset.y; y < written.EndY(); ++y) {
          for (int x = written.offset.x; x < written.EndX(); ++x) {
            // Where the mask takes none of the effect, the input, and beyond it the default colour.
            const int source_x = x - written.offset.x + placement.roi.offset.x;
            const int source_y = y - written.offset.y + placement.roi.offset.y;
            const Samples source =
                in.Bounds().Contains(source_x, source_y) ? in.Pixel(source_x, source_y) : Samples(0, 0, 0, 0);
            for (int c = 0; c < 3; ++c) {
              const double difference = dilated.Pixel(x, y)[c] - eroded.Pixel(x, y)[c];
              wrong += edged.Pixel(x, y)[c] != (masked == 0 ? source[c] : difference);
            }
          }
        }
        EXPECT_EQ(wrong, 0);
      }
    }
  }
}

/// What Execute refuses for an input of another format than the output's, an edge mode that is none of the four, or a
/// fractional radius whose passes the blend does not mix, only where its run meets them, Verify refuses with its code;
/// what it runs, Verify takes. The output is left as it was.
TEST(Morphology, VerifyRefusesWithTheRunsCodeWhatTheRunRefusesOfAnotherFormatAnEdgeModeOrAFraction) {
  struct Case {
    const char* effect;
    _hmwUID input;
    _hmwUID output;
    int edge_mode;
    float radius;
    koJXBbox2l roi;
    unsigned mode;
    int code;
  };
  constexpr koJXBbox2l kWhole = {0, 0, 12, 9};
  constexpr koJXBbox2l kInside = {3, 2, 6, 5};
  const Case cases[] = {
      // A bordered copy, or a window past the input, at an edge mode of none.
      {"erode", OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_32, 0, 1, kWhole, koJXModeAllChannels, oxelErrInvalidEdgeMode},
      {"dilate", OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_8, 9, 1.5f, kWhole, koJXModeAllChannels, oxelErrInvalidEdgeMode},
      {"open", OXELUID_RGBA_FLOAT, OXELUID_RGBA_FLOAT, 9, 2, kWhole, koJXModeAllChannels, oxelErrInvalidEdgeMode},
      {"close", OXELUID_MONO_RAW_16, OXELUID_MONO_RAW_16, 0, 1, kWhole, koJXModeAllChannels, oxelErrInvalidEdgeMode},
      {"edge", OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_32, 0, 1, kWhole, koJXModeColor, oxelErrInvalidEdgeMode},
      // A window of the input's lines inside the input shows no edge, and runs.
      {"erode", OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_32, 0, 1, kInside, koJXModeAllChannels, oxelErrNone},
      {"dilate", OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_8, 9, 1.5f, kInside, koJXModeAllChannels, oxelErrNone},
      // Another layout, and another format of the same layout, which the blend does not mix.
      {"erode", OXELUID_CbYCrY_16_FR, OXELUID_RGBA_RAW_32, 1, 1.5f, kWhole, koJXModeAllChannels, oxelErrFormatsDiffer},
      {"erode", OXELUID_HLSA_RAW_32, OXELUID_RGBA_RAW_32, 1, 1.5f, kWhole, koJXModeAllChannels,
       oxelErrFormatNotSupported},
      {"dilate", OXELUID_CbYCrA_8_4444, OXELUID_RGBA_RAW_32, 2, 0.5f, kWhole, koJXModeAllChannels,
       oxelErrFormatNotSupported},
      {"open", OXELUID_MONO_RAW_16_TD, OXELUID_MONO_RAW_16, 1, 1.5f, kWhole, koJXModeAllChannels,
       oxelErrFormatNotSupported},
      // The passes of a fractional radius on MONO_RAW_16_TD, which the stages refuse, unless no line is run.
      {"open", OXELUID_MONO_RAW_16_TD, OXELUID_MONO_RAW_16_TD, 1, 1.5f, kWhole, koJXModeAllChannels,
       oxelErrFormatNotSupported},
      {"close", OXELUID_MONO_RAW_16_TD, OXELUID_MONO_RAW_16_TD, 1, 0.5f, kWhole, koJXModeAllChannels,
       oxelErrFormatNotSupported},
      {"close", OXELUID_MONO_RAW_16_TD, OXELUID_MONO_RAW_16_TD, 1, 0.5f, kWhole, koJXModeSkipAllLines, oxelErrNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.effect << " " << FormatName(c.input) << " into " << FormatName(c.output)
                                    << ", edge mode " << c.edge_mode << ", radius " << c.radius);
    const auto run = [&](auto effect) {
      const Frame in = Frame::Noise(c.input, 12, 9, 3);
      Frame output = Frame::Noise(c.output, 12, 9, 5);
      const Frame before = output;
      Connect(effect, in, output).SetStructuringElement(koJXStructuralEllipse, 1, c.radius, c.radius, nullptr, 0);
      effect.SetMode(koJXMorphologyBinary);
      effect.SetEdgeMode(koJXEdgeMode(c.edge_mode));
      effect.SetProcessingMode(c.mode);
      effect.SetROI(c.roi);
      effect.SetOutputOffset(c.roi.offset);
      if constexpr (requires { effect.SetIterations(1); }) effect.SetIterations(1);
      EXPECT_EQ(VerifyError(effect), c.code);
      EXPECT_TRUE(SameBytes(output, before)) << "Verify wrote";
      EXPECT_EQ(ExecuteError(effect), c.code);
      EXPECT_TRUE(c.code == oxelErrNone || SameBytes(output, before)) << "a refused Execute wrote";
    };
    const std::string effect = c.effect;
    if (effect == "erode") run(koJXErodeImg());
    if (effect == "dilate") run(koJXDilateImg());
    if (effect == "open") run(koJXOpenImg());
    if (effect == "close") run(koJXCloseImg());
    if (effect == "edge") run(koJXMorphologicalEdge());
  }
}

/// An input whose layout is not the output's is refused for it, by Verify as by Execute, whatever the mode takes of
/// the output's format, and nothing is written.
TEST(Morphology, AnInputOfAnotherLayoutIsRefusedAsFormatsThatDifferByVerifyAndExecute) {
  const std::vector<_hmwUID> formats = FrameFormats();
  int differing = 0;
  int wrong = 0;
  for (const _hmwUID& input_format : formats) {
    const Frame in = Frame::Noise(input_format, 6, 4, 3);
    for (const _hmwUID& output_format : formats) {
      const Frame before = Frame::Noise(output_format, 6, 4, 5);
      const auto check = [&](auto effect, float radius) {
        Frame output = before;
        Connect(effect, in, output).SetStructuringElement(koJXStructuralRectangle, 1, radius, radius, nullptr, 0);
        effect.SetMode(koJXMorphologyBinary);
        if constexpr (requires { effect.SetIterations(1); }) effect.SetIterations(1);
        const int executed = ExecuteError(effect);
        if (executed != oxelErrFormatsDiffer) return;
        ++differing;
        const int verified = VerifyError(effect);
        if (verified != oxelErrFormatsDiffer || !SameBytes(output, before)) {
          if (++wrong <= 3) {
            ADD_FAILURE() << FormatName(input_format) << " into " << FormatName(output_format) << " at " << radius
                          << ": Verify gives 0x" << std::hex << verified;
          }
        }
      };
      check(koJXErodeImg(), 0);
      check(koJXDilateImg(), 1.5f);
      check(koJXOpenImg(), 1);
      check(koJXMorphologicalEdge(), 1);
    }
  }
  EXPECT_GT(differing, 10000);
  EXPECT_EQ(wrong, 0) << "of " << differing;
}

}  // namespace
}  // namespace jxtest
