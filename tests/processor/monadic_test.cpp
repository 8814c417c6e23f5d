// The image-processor, one-input, pixel and conversion bases, through small effects built on them.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

#include "jx/image/image_tools.h"
#include "jx/processor/convert_processor.h"
#include "jx/processor/copy_image.h"
#include "jx/processor/monadic_pixel.h"
#include "processor/mask_overreach.h"
#include "support/effect_contract.h"
#include "support/failing_allocation.h"
#include "support/over_input.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using kojx::Row;

/// The ready-made effect.
struct Invert : koJXMonadicPixelProc {
  unsigned char Operation8(unsigned char value) const override { return 255 - value; }
  unsigned short Operation16(unsigned short value) const override { return 65535 - value; }
};

/// Works in bands, on the video plane of any 8-bit format.
struct InvertBytes : koJXMonadicPixelProcBase {
  int DoEffect(const koJXBbox2l& band) override {
    return ForEachRow(band, {}, [&](const Row& row) {
      std::transform(row.in, row.in + row.width * m_oInputView.m_PixelStep, row.out, std::bit_not<uint8_t>());
    });
  }
};

struct Widen : koJXMonadicConvertProc {
  int Verify() override { return koJXMonadicConvertProc::Verify(); }
  int DoEffect() override {
    return ForEachRow({}, [](const Row& row) { std::copy_n(row.in, row.width, row.Out<uint16_t>()); });
  }
};

TEST(MonadicPixel, KeepsTheContract) {
  const std::vector formats = {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64, OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_16};
  EXPECT_TRUE(KeepsContract<Invert>({.formats = formats, .in_place = true}));
  EXPECT_TRUE(KeepsContract<InvertBytes>({.formats = {OXELUID_BGRA_RAW_32, OXELUID_CbYCrYA_24}, .in_place = true}));
  EXPECT_TRUE(KeepsContract<Widen>({.formats = {OXELUID_MONO_RAW_8_TD}, .output_formats = {OXELUID_MONO_RAW_16}}));
}

/// Copies its input through a scratch row.
struct CopyThroughScratch : koJXMonadicPixelProcBase {
  int DoEffect() override {
    const size_t bytes = size_t(m_oProcessedRegion.size.x) * m_oInputView.m_PixelStep;
    return ForEachRow({.scratch_bytes = bytes}, [&](const Row& row) {
      std::copy_n(row.in, bytes, row.scratch);
      std::copy_n(row.scratch, bytes, row.out);
    });
  }
};

// A walk has its scratch rows before it makes the base's fills of the output, so that a run that cannot have them is
// refused with its output as it was. The walk made the default colour around the input, and then refused.
TEST(MonadicPixel, ARunShortOfMemoryForItsScratchRowsLeavesItsOutputUnfilled) {
  const Frame input = Frame::Noise(OXELUID_RGBA_RAW_32, 20, 10, 1);
  int refused = 0;
  for (int index = 0, ran_short = true; ran_short; ++index) {
    const Frame output = Frame::Noise(OXELUID_RGBA_RAW_32, 20, 10, 2);
    CopyThroughScratch effect;
    // Past the input's corner.
    Connect(effect, input, output).SetROI({-2, -2, 12, 8});
    effect.SetOutputOffset({2, 2});
    const Frame before = output;
    int error = 0;
    {
      const FailingAllocation allocation(index);
      error = ExecuteError(effect);
      ran_short = allocation.HasFailed();
    }
    if (error == oxelErrNone) continue;
    ++refused;
    EXPECT_EQ(output, before) << "allocation " << index << ", refused with " << error;
  }
  EXPECT_GT(refused, 0);
}

TEST(MonadicPixel, FillsPassesAndProcessesEachPartOfTheRegion) {
  const Frame input = Frame::FromRow(OXELUID_MONO_RAW_8, {10, 20, 30, 40});
  const Frame output = Frame::Solid(OXELUID_MONO_RAW_8, 7, 1, {7});
  Invert effect;
  Connect(effect, input, output).SetROI({1, 0, 5, 1});
  effect.SetOutputOffset({2, 0});
  effect.SetMask(2, 0, 1, 1, nullptr, koJXImageChannelMono);
  effect.SetDefaultColor({0.2, 0, 0});
  ASSERT_EQ(effect.Execute(), oxelSuccess);
  EXPECT_EQ(output.Row(), Samples(7, 7, 20, 225, 40, 51, 51));
}

/// Copies `lower`, an image on the lower rows of its output's memory, onto the top of its output with a processor of
/// its own, as effects that run others do: the copy buffers an input on its output's memory before it walks a row.
struct CopiesUnderItsOutput : koJXMonadicPixelProcBase {
  IWGImage2* lower = nullptr;
  int DoEffect() override {
    koJXCopyImg copy;
    copy.SetInputImg(lower);
    copy.SetOutputImg(m_pOutput);
    return copy.Execute();
  }
};

// The fills wait for the effect to write, but a processor that it runs reads what they put under its output.
TEST(MonadicPixel, AProcessorThatAnEffectRunsReadsItsFills) {
  const Frame input = Frame::Solid(OXELUID_MONO_RAW_8, 4, 4, {10});
  const Frame output = Frame::Noise(OXELUID_MONO_RAW_8, 4, 8);
  const iptr<IWGImage2> lower = OnMemoryOf(output, 4, 0, OXELUID_MONO_RAW_8, 4);
  CopiesUnderItsOutput effect;
  effect.lower = lower.Get();
  Connect(effect, input, output).SetROI({0, 0, 4, 8});
  effect.SetDefaultColor({0.2, 0, 0});
  ASSERT_EQ(effect.Execute(), oxelSuccess);
  // The copy fills the rest of its output with its own default colour, black.
  Frame expected = Frame::Solid(OXELUID_MONO_RAW_8, 4, 8, {51});
  expected.Fill({0}, {0, 4, 4, 4});
  EXPECT_TRUE(SameBytes(output, expected));
}

TEST(MonadicPixel, MixesEnabledChannelsByOneChannelOfTheMask) {
  const Frame input = Frame::Solid(OXELUID_RGBA_RAW_32, 4, 1, {0, 100, 200, 50});
  const Frame mask = Frame::FromRow(OXELUID_RGBA_RAW_32, {9, 0, 9, 9, 9, 128, 9, 9, 9, 255, 9, 9});
  const Frame output = input.Blank();
  Invert effect;
  Connect(effect, input, output).SetMask({1, 0, 3, 1}, mask, koJXImageChannel1);
  effect.SetProcessingMode(koJXModeChannel0 | koJXModeChannel2);
  ASSERT_EQ(effect.Execute(), oxelSuccess);
  EXPECT_EQ(output.Pixel(1), input.Pixel(1));
  EXPECT_EQ(output.Pixel(2), Samples(128, 100, 28 + 100, 50));  // 55 * 128 / 255 and 200 * 127 / 255, each rounded.
  EXPECT_EQ(output.Pixel(3), Samples(255, 100, 55, 50));

  const Frame words = Frame::FromRow(OXELUID_MONO_RAW_16, {0, 65535});
  const Frame word_mask = Frame::FromRow(OXELUID_MONO_RAW_16, {32768, 65534});
  Invert in_place;
  Connect(in_place, words, words).SetMask(words.Bounds(), word_mask, koJXImageChannelMono);
  in_place.SetProcessingMode(koJXModeAlpha);
  ASSERT_EQ(in_place.Execute(), oxelSuccess);
  EXPECT_EQ(words.Row(), Samples(32768, 1));
}

// An output that is its own mask, by a channel that the run writes, is weighted by that channel as it was before the
// run, as by a copy of it: from another input and in place, on any number of threads.
TEST(MonadicPixel, AnOutputThatMasksItselfIsWeightedAsByACopy) {
  const Frame input = Frame::Noise(OXELUID_RGBA_RAW_32, 7, 30, 1), before = Frame::Noise(OXELUID_RGBA_RAW_32, 7, 30, 2);
  for (const bool in_place : {false, true}) {
    for (const unsigned concurrency : {1u, 4u}) {
      SCOPED_TRACE(testing::Message() << (in_place ? "in place" : "from another input") << ", concurrency "
                                      << concurrency);
      const Frame mask = before;
      Frame expected = before, out = before;
      Invert copied, itself;
      Connect(copied, in_place ? expected : input, expected).SetMask({0, -2, 7, 30}, mask, koJXImageChannelAlpha);
      Connect(itself, in_place ? out : input, out).SetMask({0, -2, 7, 30}, out, koJXImageChannelAlpha);
      for (Invert* effect : {&copied, &itself}) {
        effect->SetProcessingMode(koJXModeAllChannels);
        effect->SetProcessingConcurrency(concurrency);
        ASSERT_EQ(effect->Execute(), oxelSuccess);
      }
      EXPECT_EQ(out, expected);
    }
  }
}

/// Inverts the pixels whose mask weight is over a half, its rows in parallel whatever they read.
struct InvertWhereMaskedInParallel : koJXMonadicPixelProcBase {
  int DoEffect() override {
    return ForEachRow({.parallel = true}, [&](const Row& row) {
      for (int x = 0; x < row.width; ++x) {
        const bool inverted = row.mask.AtOr<uint8_t>(x, 255) > 127;
        for (int c = 0; c < 4; ++c)
          row.out[4 * x + c] = uint8_t(inverted ? 255 - row.in[4 * x + c] : row.in[4 * x + c]);
      }
    });
  }
};

// By its luma or its mono sample, which no bit of the mode names, an output of four channels that masks itself in place
// is read where the run writes: a row takes weights that other rows may have written, and every concurrency gives the
// bytes of one thread.
TEST(MonadicPixel, AnOutputThatMasksItselfByASampleThatNoModeBitNamesGivesOneThreadsBytes) {
  for (const koJXImageChannel channel : {koJXImageChannelLuma, koJXImageChannelMono}) {
    for (const unsigned mode : {unsigned(koJXModeAllChannels), unsigned(koJXModeChannel0)}) {
      std::optional<Frame> expected;
      for (const unsigned concurrency : {1u, 4u, 0u}) {
        SCOPED_TRACE(testing::Message() << "channel " << int(channel) << ", mode " << mode << ", concurrency "
                                        << concurrency);
        Frame out = Frame::Noise(OXELUID_RGBA_RAW_32, 16, 200, 1);
        InvertWhereMaskedInParallel itself;
        Connect(itself, out, out).SetMask({0, -3, 16, 200}, out, channel);
        itself.SetROI({0, 0, 16, 197});
        itself.SetProcessingMode(mode);
        itself.SetProcessingConcurrency(concurrency);
        ASSERT_EQ(itself.Execute(), oxelSuccess);
        if (!expected) {
          expected = out;
        } else {
          EXPECT_TRUE(SameBytes(out, *expected));
        }
      }
    }
  }
}

/// Inverts every sample of the pixels whose mask weight is over a half, whatever channels the mode names, as the
/// kernels of YCbCr write its colour samples together; its rows in parallel whatever they read.
struct InvertPixelsWhereMaskedInParallel : koJXMonadicPixelProcBase {
  int DoEffect() override {
    const unsigned bytes = m_oOutputView.m_PixelStep;
    return ForEachRow({.parallel = true}, [&](const Row& row) {
      for (int x = 0; x < row.width; ++x) {
        const bool inverted = row.mask.AtOr<uint8_t>(x, 255) > 127;
        for (unsigned i = 0; i < bytes; ++i) {
          row.out[bytes * x + i] = uint8_t(inverted ? 255 - row.in[bytes * x + i] : row.in[bytes * x + i]);
        }
      }
    });
  }
};

// An output that masks itself in place by a channel that the mode does not name, from a few lines or pixels away, is
// read uncopied; where the run writes that channel all the same, as the colour of YCbCr, the Y sample here, a row takes
// weights that other rows may have written. Every concurrency gives the bytes of one thread.
TEST(MonadicPixel, AnOutputThatMasksItselfFromElsewhereByAChannelThatTheRunWritesGivesOneThreadsBytes) {
  for (const koJXVector2l& from : {koJXVector2l(0, 3), koJXVector2l(0, -3), koJXVector2l(2, 2)}) {
    std::optional<Frame> expected;
    for (const unsigned concurrency : {1u, 4u, 0u, 4u}) {
      SCOPED_TRACE(testing::Message() << "from (" << from.x << ", " << from.y << "), concurrency " << concurrency);
      Frame out = Frame::Noise(OXELUID_CbYCrY_16, 16, 200, 1);
      InvertPixelsWhereMaskedInParallel itself;
      Connect(itself, out, out).SetMask({-from.x, -from.y, 16, 200}, out, koJXImageChannel1);
      itself.SetROI({std::max(-from.x, 0), std::max(-from.y, 0), 16 - std::abs(from.x), 200 - std::abs(from.y)});
      itself.SetOutputOffset(itself.GetROI().offset);
      itself.SetProcessingMode(koJXModeChannel0);
      itself.SetProcessingConcurrency(concurrency);
      ASSERT_EQ(itself.Execute(), oxelSuccess);
      if (!expected) {
        expected = out;
      } else {
        EXPECT_TRUE(SameBytes(out, *expected));
      }
    }
  }
}

TEST(MonadicPixel, PrepareDataRefusesAMaskThatItsRowsWouldReadPast) {
  ExpectPrepareDataRefusesMasksReadPast<Invert>(
      [](Invert& invert, const Frame& in, const Frame& out) { Connect(invert, in, out); });
}

TEST(MonadicPixel, ProcessesOrCopiesColorAndAlphaPlanes) {
  const Frame input = Frame::FromRow(OXELUID_CbYCrYA_24, {100, 20, 110, 30}, {1, 2});
  const struct {
    unsigned mode;
    Samples color;
    Samples alpha;
  } cases[] = {{koJXModeAllChannels, {155, 235, 145, 225, 128, 16, 128, 16}, {254, 253, 102, 102}},
               {koJXModeColor, {155, 235, 145, 225, 128, 16, 128, 16}, {1, 2, 102, 102}},
               {koJXModeAlpha, {100, 20, 110, 30, 128, 16, 128, 16}, {254, 253, 102, 102}}};
  for (const auto& [mode, color, alpha] : cases) {
    const Frame output(OXELUID_CbYCrYA_24, 4, 1);
    InvertBytes effect;
    Connect(effect, input, output).SetProcessingMode(mode);
    effect.SetDefaultColor({0, 0, 0, 0.4});
    ASSERT_EQ(effect.Execute(), oxelSuccess);
    EXPECT_EQ(output.Row(), color);
    EXPECT_EQ(output.AlphaRow(), alpha);
    EXPECT_EQ(effect.GetDefaultColor(), koJXColor(0, 0, 0, 0.4));
  }
}

/// Refuses, before it writes, a run on its colour plane or on its alpha plane, with the code given for it.
struct InvertRefusingPlanes : InvertBytes {
  int color_code = oxelErrNone;
  int alpha_code = oxelErrNone;

  int PrepareData() override {
    unsigned channels = 0;
    m_pOutput->GetNumChannels(&channels);
    if (const int code = channels == 1 ? alpha_code : color_code; code != oxelErrNone) return Fail(code);
    return InvertBytes::PrepareData();
  }
};

// The alpha part runs once the colour is written, or copied; one that refuses before it writes refuses the call before
// anything is written, unless the colour part refuses first.
TEST(MonadicPixel, ARunInTwoPartsThatEitherPartRefusesWritesNothing) {
  const struct {
    const char* what;
    unsigned mode;
    int color_code;
    int alpha_code;
    int code;
  } cases[] = {
      {"alpha alone, whose colour is copied", koJXModeAlpha, oxelErrNone, oxelErrInvalidParameter,
       oxelErrInvalidParameter},
      {"colour and alpha", koJXModeAllChannels, oxelErrNone, oxelErrInvalidParameter, oxelErrInvalidParameter},
      {"colour and alpha, the colour refused too", koJXModeAllChannels, oxelErrRadiusOutOfRange,
       oxelErrInvalidParameter, oxelErrRadiusOutOfRange},
      {"alpha alone, whose copy of the colour the effect does not run", koJXModeAlpha, oxelErrRadiusOutOfRange,
       oxelErrInvalidParameter, oxelErrInvalidParameter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool in_place : {false, true}) {
      const Frame input = Frame::Noise(OXELUID_CbYCrYA_24, 6, 3, 4), apart = Frame::Noise(OXELUID_CbYCrYA_24, 6, 3, 5);
      const Frame& output = in_place ? input : apart;
      const Frame before = output;
      InvertRefusingPlanes effect;
      effect.color_code = c.color_code;
      effect.alpha_code = c.alpha_code;
      Connect(effect, input, output).SetProcessingMode(c.mode);
      effect.SetROI({2, 1, 4, 2});
      EXPECT_EQ(ExecuteError(effect), c.code);
      EXPECT_TRUE(SameBytes(output, before));
    }
  }
}

TEST(MonadicPixel, AnInterruptStopsAfterTheRowAndSucceeds) {
  const Frame frame(OXELUID_MONO_RAW_8, 1, 3);
  Invert effect;
  InterruptOnceStarted(Connect(effect, frame, frame));
  EXPECT_EQ(effect.Execute(), oxelSuccess);
  EXPECT_EQ(frame, Frame::FromRows(OXELUID_MONO_RAW_8, {{255}, {0}, {0}}));
}

TEST(MonadicPixel, VerifyAndExecuteRefuseBadSetUps) {
  const Frame input(OXELUID_RGBA_RAW_32, 4, 4), output = input, other_rgba = input;
  const Frame bgra(OXELUID_BGRA_RAW_32, 4, 4), words(OXELUID_RGBA_RAW_64, 4, 4), ycc(OXELUID_CbYCrY_16, 4, 4);
  const Frame mono(OXELUID_MONO_RAW_8, 4, 4), mono16(OXELUID_MONO_RAW_16, 4, 4), small(OXELUID_MONO_RAW_8, 4, 3);
  iptr<IWGImage> hollow;
  koJXCreateImage(IID_IWGImage, hollow.Receive());
  const Frame jpeg = input, unnamed = input;
  Redescribe(jpeg, OXELUID_MONO_JPEG_8);
  Redescribe(unnamed, OXELUID_NULL);
  const koJXBbox2l all = input.Bounds();

  const struct {
    std::function<void(Invert&)> spoil;
    int verify_code;
    int execute_code;
  } cases[] = {
      {[&](Invert& e) { e.SetOutputImg(nullptr); }, oxelErrNoOutputImage, oxelErrNoOutputImage},
      {[&](Invert& e) { e.SetOutputImg(hollow); }, oxelErrOutputHasNoPixels, oxelErrOutputHasNoPixels},
      {[&](Invert& e) { e.SetInputImg(nullptr); }, oxelErrNoInputImage, oxelErrNoInputImage},
      {[&](Invert& e) { e.SetInputImg(hollow); }, oxelErrInputHasNoPixels, oxelErrInputHasNoPixels},
      {[&](Invert& e) { e.SetInputImg(jpeg); }, oxelErrFormatNotSupported, oxelErrFormatNotSupported},
      {[&](Invert& e) { e.SetOutputImg(unnamed); }, oxelErrFormatNotSupported, oxelErrFormatNotSupported},
      {[&](Invert& e) { Connect(e, jpeg, jpeg).SetMask(all, mono, koJXImageChannelMono); }, oxelErrFormatNotSupported,
       oxelErrFormatNotSupported},
      {[&](Invert& e) {
         e.SetOutputOffset({1, 0});
       },
       oxelErrRegionOutsideOutput, oxelErrRegionOutsideOutput},
      {[&](Invert& e) {
         e.SetROI({2, 2, 0, -1});
       },
       oxelErrRegionOutsideOutput, oxelErrNone},
      {[&](Invert& e) {
         e.SetROI({INT32_MIN, INT32_MAX, 4, 4});
       },
       oxelErrNone, oxelErrNone},
      {[&](Invert& e) { e.SetOutputImg(words); }, oxelErrFormatsDiffer, oxelErrFormatsDiffer},
      {[&](Invert& e) { e.SetOutputImg(bgra); }, oxelErrFormatsDiffer, oxelErrNone},
      {[&](Invert& e) { Connect(e, bgra, bgra); }, oxelErrNone, oxelErrFormatNotSupported},
      // The effect refuses the format after the base's checks, with the code of the cause that Verify finds first.
      {[&](Invert& e) { Connect(e, ycc, ycc).SetProcessingMode(koJXModeAlpha); }, oxelWarnPartialChannelMask,
       oxelWarnPartialChannelMask},
      {[&](Invert& e) { e.SetMask(all, hollow, koJXImageChannelMono); }, oxelErrMaskHasNoPixels,
       oxelErrMaskHasNoPixels},
      {[&](Invert& e) { e.SetMask(all, small, koJXImageChannelMono); }, oxelErrMaskSizeMismatch,
       oxelErrMaskSizeMismatch},
      {[&](Invert& e) {
         e.SetMask({0, 0, 2, 2}, mono, koJXImageChannelMono);
       },
       oxelErrMaskSizeMismatch, oxelErrNone},
      {[&](Invert& e) { e.SetMask(all, ycc, koJXImageChannelLuma); }, oxelErrMaskFormatNotSupported, oxelErrNone},
      {[&](Invert& e) { e.SetMask(all, bgra, koJXImageChannel0); }, oxelErrInvalidMaskChannel, oxelErrNone},
      {[&](Invert& e) { e.SetMask(all, other_rgba, koJXImageChannelAll); }, oxelErrInvalidMaskChannel, oxelErrNone},
      {[&](Invert& e) { e.SetMask(all, mono, koJXImageChannelAlpha); }, oxelErrInvalidMaskChannel,
       oxelErrInvalidMaskChannel},
      {[&](Invert& e) { e.SetMask(all, mono16, koJXImageChannelMono); }, oxelErrMaskDepthMismatch, oxelErrNone},
      // Verify asks after a mask image on YCbCr, which the effect does not take, before the pairs that it cuts.
      {[&](Invert& e) {
         Connect(e, ycc, ycc).SetMask({1, 0, 4, 4}, mono, koJXImageChannelMono);
       },
       oxelWarnMaskNotSupported, oxelWarnMaskNotSupported},
      {[&](Invert& e) { Connect(e, words, words).SetMask(all, mono, koJXImageChannelMono); }, oxelErrMaskDepthMismatch,
       oxelErrMaskDepthMismatch},
      {[&](Invert& e) { Connect(e, words, words).SetMask(all, other_rgba, koJXImageChannel1); },
       oxelErrMaskDepthMismatch, oxelErrMaskDepthMismatch},
      {[&](Invert& e) { e.SetMask(all, output, koJXImageChannelAlpha); }, oxelErrOutputIsMask, oxelErrNone},
      {[&](Invert& e) { Connect(e, output, output).SetMask(all, output, koJXImageChannelAlpha); }, oxelErrNone,
       oxelErrNone},
      {[&](Invert& e) { Connect(e, output, output).SetMask(all, output, koJXImageChannel0); }, oxelErrOutputIsMask,
       oxelErrNone},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    Invert effect;
    test.spoil(Connect(effect, input, output));
    EXPECT_EQ(VerifyError(effect), test.verify_code);
    EXPECT_EQ(ExecuteError(effect), test.execute_code);
  }
}

/// Inverts the pixels whose mask weight is over a half, in any format of samples of this type; it takes YCbCr masks.
template <class Sample>
struct InvertWhereMaskedOverAHalf : koJXMonadicPixelProcBase {
  int IsPixelMaskingSupportedForYCCFormats() override { return 1; }
  int DoEffect() override {
    constexpr Sample kFull = std::numeric_limits<Sample>::max();
    const unsigned samples = m_oOutputView.m_PixelStep / sizeof(Sample);
    return ForEachRow({}, [&](const Row& row) {
      const auto* in = reinterpret_cast<const Sample*>(row.in);
      auto* out = reinterpret_cast<Sample*>(row.out);
      for (int x = 0; x < row.width; ++x) {
        const bool inverted = row.mask.AtOr<Sample>(x, kFull) > kFull / 2;
        for (unsigned i = 0; i < samples; ++i) {
          out[samples * x + i] = inverted ? Sample(kFull - in[samples * x + i]) : in[samples * x + i];
        }
      }
    });
  }
};

// Execute reads a mask only where its samples have addresses, and of the output's size or more; Verify asks for more.
// Where Execute refuses a mask, Verify refuses it too and the two give one code, that of what Verify finds first.
TEST(ImageProcessor, VerifyAndExecuteGiveOneCodeForAMaskThatTheRowsCannotRead) {
  const struct {
    _hmwUID mask;
    koJXImageChannel channel;
    _hmwUID output;
    int code;
  } cases[] = {
      // Words of packed samples: Verify took them.
      {OXELUID_CbYCrY_V210, koJXImageChannelLuma, OXELUID_MONO_FLOAT, oxelErrMaskFormatNotSupported},
      {OXELUID_CbYCrY709A_V210, koJXImageChannelAlpha, OXELUID_RGBA_FLOAT, oxelErrMaskFormatNotSupported},
      {OXELUID_CbYCrYA_V210, koJXImageChannel1, OXELUID_MONO_FLOAT, oxelErrMaskFormatNotSupported},
      // Narrower samples than the output's, where Verify finds the format or the channel first.
      {OXELUID_RGBA_RAW_32, koJXImageChannelLuma, OXELUID_RGBA_RAW_64, oxelErrInvalidMaskChannel},
      {OXELUID_MONO_RAW_8, koJXImageChannelAlpha, OXELUID_MONO_RAW_16, oxelErrInvalidMaskChannel},
      {OXELUID_BGR_RAW_24, koJXImageChannel1, OXELUID_RGBA_RAW_64, oxelErrMaskFormatNotSupported},
      {OXELUID_CbYCrA_8_4444, koJXImageChannelLuma, OXELUID_RGBA_FLOAT, oxelErrMaskFormatNotSupported},
      // A sample past the pixel, in a format that is no mask.
      {OXELUID_MONO_RAW_16_TD, koJXImageChannelAlpha, OXELUID_RGBA_RAW_64, oxelErrMaskFormatNotSupported},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(FormatName(test.mask) + " under " + FormatName(test.output));
    const Frame input = Frame::Noise(test.output, 6, 2), mask = Frame::Noise(test.mask, 6, 2);
    for (const bool verify_first : {false, true}) {
      const Frame output = Frame::Noise(test.output, 6, 2, 2);
      const Frame before = output;
      InvertWhereMaskedOverAHalf<uint8_t> effect;
      Connect(effect, input, output).SetMask(input.Bounds(), mask, test.channel);
      if (verify_first) {
        EXPECT_EQ(VerifyError(effect), test.code);
      }
      EXPECT_EQ(ExecuteError(effect), test.code);
      EXPECT_TRUE(SameBytes(output, before));
    }
  }
}

// Verify checks the mask before the region and the input, so a mask of V210 words, which neither takes, gives its code
// to a call whose region passes the output or that has no input, in Execute as in Verify.
TEST(ImageProcessor, AMaskThatVerifyRefusesGivesItsCodeBeforeTheRegionAndTheInput) {
  const Frame input = Frame::Noise(OXELUID_MONO_FLOAT, 6, 2);
  const std::function<void(InvertWhereMaskedOverAHalf<uint8_t>&)> spoils[] = {
      [](auto& e) { e.SetInputImg(nullptr); },
      [](auto& e) {
        e.SetOutputOffset({1, 0});
      },
      [](auto& e) {
        e.SetInputImg(nullptr);
        e.SetOutputOffset({0, -1});
      },
  };
  for (const _hmwUID& mask_format : {OXELUID_CbYCrY_V210, OXELUID_CbYCrYA_V210, OXELUID_CbYCrY709A_V210}) {
    const Frame mask = Frame::Noise(mask_format, 6, 2);
    for (const auto& spoil : spoils) {
      SCOPED_TRACE(FormatName(mask_format) + ", case " + std::to_string(&spoil - spoils));
      const Frame output = Frame::Noise(OXELUID_MONO_FLOAT, 6, 2, 2);
      const Frame before = output;
      InvertWhereMaskedOverAHalf<uint8_t> effect;
      Connect(effect, input, output).SetMask(input.Bounds(), mask, koJXImageChannelLuma);
      spoil(effect);
      EXPECT_EQ(VerifyError(effect), oxelErrMaskFormatNotSupported);
      EXPECT_EQ(ExecuteError(effect), oxelErrMaskFormatNotSupported);
      EXPECT_TRUE(SameBytes(output, before));
    }
  }
}

// The luma of YCCA_RAW_32 and YCCA_RAW_64 is their first sample, though their format calls them chroma first.
TEST(ImageProcessor, AMaskReadByItsLumaWeighsByTheLumaOfEachFormat) {
  const auto expect_weighs_by_luma = [](auto sample, const _hmwUID& mask_format, const _hmwUID& output_format,
                                        int luma_index) {
    using Sample = decltype(sample);
    constexpr double kFull = std::numeric_limits<Sample>::max();
    SCOPED_TRACE(FormatName(mask_format));
    // The luma says which pixels are inverted, every other sample the opposite.
    Frame mask(mask_format, 4, 1);
    mask.Paint([&](int x, int) {
      std::vector<double> pixel(mask.SamplesPerPixel() + (mask.HasAlphaPlane() ? 1 : 0), x % 2 ? kFull : 0);
      pixel[luma_index] = x % 2 ? 0 : kFull;
      return Samples(pixel);
    });
    const Frame input = Frame::Solid(output_format, 4, 1, {0, 0, 0, 0});
    const Frame output(output_format, 4, 1);
    InvertWhereMaskedOverAHalf<Sample> effect;
    Connect(effect, input, output).SetMask(input.Bounds(), mask, koJXImageChannelLuma);
    ASSERT_EQ(ExecuteError(effect), oxelErrNone);
    EXPECT_EQ(output, Frame::FromRow(output_format,
                                     {kFull, kFull, kFull, kFull, 0, 0, 0, 0, kFull, kFull, kFull, kFull, 0, 0, 0, 0}));
  };
  expect_weighs_by_luma(uint8_t{}, OXELUID_YCCA_RAW_32, OXELUID_RGBA_RAW_32, 0);
  expect_weighs_by_luma(uint16_t{}, OXELUID_YCCA_RAW_64, OXELUID_RGBA_RAW_64, 0);
  expect_weighs_by_luma(uint8_t{}, OXELUID_CbYCrY_16, OXELUID_RGBA_RAW_32, 1);
  expect_weighs_by_luma(uint8_t{}, OXELUID_YCC_422_16, OXELUID_RGBA_RAW_32, 0);
  expect_weighs_by_luma(uint8_t{}, OXELUID_CbYCrA_8_4444, OXELUID_RGBA_RAW_32, 1);
}

TEST(ImageProcessor, FieldArithmetic) {
  Invert effect;
  effect.SetROI({0, 10, 1, 1});
  effect.SetOutputOffset({0, 5});
  const struct {
    unsigned mode;
    int rows_of_five_from_row_one;
    int input_row_of_fourth;
  } cases[] = {
      {0, 5, 13}, {koJXModeSkipOddLines, 2, 17}, {koJXModeSkipEvenLines, 3, 16}, {koJXModeSkipAllLines, 0, 17}};
  for (const auto& [mode, rows, input_row] : cases) {
    effect.SetProcessingMode(mode);
    koJXBbox2l box(0, 1, 1, 5);
    effect.AdjustProcessedRegionBbox(box);
    EXPECT_EQ(box, koJXBbox2l(0, 1, 1, rows));
    EXPECT_EQ(effect.GetInputOffsetYFromAdjustedProcessedRegionOffsetY(3), input_row);
  }
}

TEST(ConvertProcessor, ConvertsOneWholeFieldAndFillsTheOverhang) {
  const Frame input = Frame::FromRows(OXELUID_MONO_RAW_8_TD, {{1}, {2}, {3}, {4}});
  const Frame output = Frame::Solid(OXELUID_MONO_RAW_16, 2, 4, {9});
  Widen effect;
  Connect(effect, input, output).SetProcessingMode(koJXModeAllChannels | koJXModeSkipEvenLines);
  ASSERT_EQ(effect.Execute(), oxelSuccess);
  EXPECT_EQ(output, Frame::FromRows(OXELUID_MONO_RAW_16, {{9, 9}, {2, 0}, {9, 9}, {4, 0}}));
}

TEST(ConvertProcessor, RefusesRunsInPlacePartialModesAndMasks) {
  const Frame input(OXELUID_MONO_RAW_8, 4, 4), output(OXELUID_MONO_RAW_16, 4, 4);
  Widen effect;
  EXPECT_EQ(VerifyError(Connect(effect, input, input)), oxelErrInPlaceNotSupported);
  EXPECT_EQ(VerifyError(Connect(effect, input, output)), oxelErrNone);
  effect.SetMask(0, 0, 4, 3, nullptr, koJXImageChannelMono);
  EXPECT_EQ(VerifyError(effect), oxelWarnMaskNotSupported);
  effect.SetProcessingMode(koJXModeColor);
  EXPECT_EQ(VerifyError(effect), oxelWarnPartialChannelMask);
}

}  // namespace
}  // namespace jxtest
