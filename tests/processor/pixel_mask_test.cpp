// The mask that the per-pixel bases of one, two and many inputs refuse in Execute, where the effect's Verify finds a
// cause of its own first.

#include <gtest/gtest.h>

#include <span>

#include "jx/processor/dyadic_pixel.h"
#include "jx/processor/monadic_pixel.h"
#include "jx/processor/multi_pixel.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

/// Checks a parameter of its own before its base's checks, as the blur checks its degree.
template <class Base>
struct Checked : Base {
  int Verify() override { return strength < 0 ? this->Fail(oxelErrParameterOutOfRange) : Base::Verify(); }
  float strength = -1;
};

struct One : Checked<koJXMonadicPixelProc> {
  unsigned short Operation16(unsigned short value) const override { return 65535 - value; }
};

struct Two : Checked<koJXDyadicPixelProc> {
  unsigned short Operation16(unsigned short a, unsigned short b) const override { return uint16_t(a + b); }
};

struct Many : Checked<koJXMultiImgPixelProc> {};

/// A mask that Verify refuses, with the code that it gives for it where the parameter is in range.
struct RefusedMask {
  const Frame* mask;
  koJXImageChannel channel;
  int own_code;
};

/// Runs `Effect`, connected by `connect` to 16-bit mono noise and to an output of `output_format`, under each of
/// `masks`: Verify and Execute give the parameter's code where it is out of range and the mask's where it is not, and
/// the output keeps its bytes.
template <class Effect, class Connect>
void ExpectTheCodeOfVerify(const Connect& connect, std::span<const RefusedMask> masks, const _hmwUID& output_format) {
  const Frame in = Frame::Noise(OXELUID_MONO_RAW_16, 6, 2);
  for (const RefusedMask& m : masks) {
    for (const float strength : {-1.0f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << (&m - masks.data()) << " at " << strength);
      Frame out = Frame::Noise(output_format, 6, 2, 7);
      const Frame before = out;
      Effect effect;
      effect.strength = strength;
      connect(effect, in, out);
      effect.SetMask(in.Bounds(), *m.mask, m.channel);
      const int code = strength < 0 ? oxelErrParameterOutOfRange : m.own_code;
      EXPECT_EQ(VerifyError(effect), code);
      EXPECT_EQ(ExecuteError(effect), code);
      EXPECT_EQ(out, before);
    }
  }
}

TEST(PixelBases, RefuseAMaskInExecuteWithTheCodeOfACauseThatVerifyFindsFirst) {
  // Masks that the rows of a 16-bit run cannot read.
  const Frame mono8(OXELUID_MONO_RAW_8, 6, 2), v210(OXELUID_CbYCrY_V210, 6, 2);
  const RefusedMask masks[] = {
      {&mono8, koJXImageChannelMono, oxelErrMaskDepthMismatch},
      {&v210, koJXImageChannelLuma, oxelErrMaskFormatNotSupported},
      {&mono8, koJXImageChannelAlpha, oxelErrInvalidMaskChannel},
  };
  {
    SCOPED_TRACE("one input");
    ExpectTheCodeOfVerify<One>([](One& one, const Frame& in, const Frame& out) { Connect(one, in, out); }, masks,
                               OXELUID_MONO_RAW_16);
  }
  {
    SCOPED_TRACE("two inputs");
    ExpectTheCodeOfVerify<Two>([](Two& two, const Frame& in, const Frame& out) { Connect(two, in, in, out); }, masks,
                               OXELUID_MONO_RAW_16);
  }
  {
    SCOPED_TRACE("many inputs");
    ExpectTheCodeOfVerify<Many>(
        [](Many& many, const Frame& in, const Frame& out) {
          IWGImage* inputs[] = {in, in, in};
          many.SetInputImages(inputs, 3);
          many.SetOutputImg(out);
        },
        masks, OXELUID_MONO_RAW_16);
  }
}

// Verify checks the mask before the region and the formats, where the base of many inputs refused the region or the
// formats with their own codes.
TEST(PixelBases, AMaskThatVerifyRefusesComesBeforeTheRegionAndTheFormatsOfManyInputs) {
  const Frame in = Frame::Noise(OXELUID_MONO_RAW_16, 6, 2), bytes = Frame::Noise(OXELUID_MONO_RAW_8, 6, 2);
  const Frame mask(OXELUID_CbYCrY_V210, 6, 2);
  const struct {
    const Frame* second;
    const Frame* output;
    koJXVector2l offset;
  } cases[] = {
      {&in, &in, {0, 1}},
      {&bytes, &in, {0, 0}},
      {&in, &bytes, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Frame out = Frame::Noise(c.output->Format(), 6, 2, 7);
    const Frame before = out;
    Many many;
    many.strength = 1;
    IWGImage* inputs[] = {in, *c.second};
    many.SetInputImages(inputs, 2);
    many.SetOutputImg(out);
    many.SetOutputOffset(c.offset);
    many.SetMask(in.Bounds(), mask, koJXImageChannelLuma);
    EXPECT_EQ(VerifyError(many), oxelErrMaskFormatNotSupported);
    EXPECT_EQ(ExecuteError(many), oxelErrMaskFormatNotSupported);
    EXPECT_EQ(out, before);
  }
}

// The same for two inputs, where input B was missing or of another layout.
TEST(PixelBases, AMaskThatVerifyRefusesComesBeforeTheRegionAndTheInputsOfTwo) {
  const Frame in = Frame::Noise(OXELUID_MONO_RAW_16, 6, 2), bytes = Frame::Noise(OXELUID_MONO_RAW_8, 6, 2);
  const Frame mask(OXELUID_CbYCrY_V210, 6, 2);
  const struct {
    const Frame* b;
    koJXVector2l offset;
  } cases[] = {{&in, {0, 1}}, {nullptr, {0, 0}}, {&bytes, {0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Frame out = Frame::Noise(OXELUID_MONO_RAW_16, 6, 2, 7);
    const Frame before = out;
    Two two;
    two.strength = 1;
    Connect(two, in, c.b ? static_cast<IHMWUnknown*>(*c.b) : nullptr, out);
    two.SetOutputOffset(c.offset);
    two.SetMask(in.Bounds(), mask, koJXImageChannelLuma);
    EXPECT_EQ(VerifyError(two), oxelErrMaskFormatNotSupported);
    EXPECT_EQ(ExecuteError(two), oxelErrMaskFormatNotSupported);
    EXPECT_EQ(out, before);
  }
}

// A mask of 4:2:2 luma, which Verify refuses, can be read by the rows of 8-bit RGB, which the bases' own effects
// refused for their format.
template <class Effect, class Connect>
void ExpectTheMasksCodeForTheFormat(const Connect& connect) {
  const Frame in = Frame::Noise(OXELUID_RGB_RAW_24, 4, 2), mask(OXELUID_CbYCrY_16, 4, 2);
  Frame out = Frame::Noise(OXELUID_RGB_RAW_24, 4, 2, 7);
  const Frame before = out;
  Effect effect;
  effect.strength = 1;
  connect(effect, in, out);
  effect.SetMask(in.Bounds(), mask, koJXImageChannelLuma);
  const int verified = VerifyError(effect);
  EXPECT_NE(verified, oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(effect), verified);
  EXPECT_EQ(out, before);
}

TEST(PixelBases, AFormatRefusedUnderAMaskThatVerifyRefusesGivesTheMasksCode) {
  {
    SCOPED_TRACE("one input");
    ExpectTheMasksCodeForTheFormat<One>([](One& one, const Frame& in, const Frame& out) { Connect(one, in, out); });
  }
  {
    SCOPED_TRACE("two inputs");
    ExpectTheMasksCodeForTheFormat<Two>([](Two& two, const Frame& in, const Frame& out) { Connect(two, in, in, out); });
  }
  {
    SCOPED_TRACE("many inputs");
    ExpectTheMasksCodeForTheFormat<Many>([](Many& many, const Frame& in, const Frame& out) {
      IWGImage* inputs[] = {in, in};
      many.SetInputImages(inputs, 2);
      many.SetOutputImg(out);
    });
  }
}

// A mask that the rows can read, of a wider depth or with channels that are not one, is one that Verify refuses before
// the formats, where the base of one input refused formats that differ with their own code.
TEST(PixelBases, AMaskThatVerifyRefusesComesBeforeTheFormatsOfOneInput) {
  const Frame words(OXELUID_MONO_RAW_16, 6, 2), rgba(OXELUID_RGBA_RAW_32, 6, 2);
  const RefusedMask masks[] = {
      {&words, koJXImageChannelMono, oxelErrMaskDepthMismatch},
      {&rgba, koJXImageChannelAll, oxelErrInvalidMaskChannel},
  };
  ExpectTheCodeOfVerify<One>([](One& one, const Frame& in, const Frame& out) { Connect(one, in, out); }, masks,
                             OXELUID_MONO_RAW_8);
}

// Verify checks the mask and the region before the count of slots, which Execute refused first, as more than its
// views would hold.
TEST(PixelBases, AMaskThatVerifyRefusesComesBeforeTooManySlots) {
  const Frame in = Frame::Noise(OXELUID_MONO_RAW_16, 6, 2), mask(OXELUID_CbYCrY_V210, 6, 2);
  Frame out = Frame::Noise(OXELUID_MONO_RAW_16, 6, 2, 7);
  const Frame before = out;
  Many many;
  many.strength = 1;
  IWGImage* inputs[] = {in, in};
  many.SetInputImages(inputs, 2);
  many.SetOutputImg(out);
  many.SetNbFillInImages(1u << 22, 0);
  for (const bool masked : {false, true}) {
    SCOPED_TRACE(masked ? "masked" : "unmasked");
    if (masked) many.SetMask(in.Bounds(), mask, koJXImageChannelLuma);
    const int code = masked ? oxelErrMaskFormatNotSupported : oxelErrOutOfMemory;
    EXPECT_EQ(VerifyError(many), code);
    EXPECT_EQ(ExecuteError(many), code);
    EXPECT_EQ(out, before);
  }
  // So does an empty region beside the output, which Verify refuses and the checks run.
  many.SetMask({0, 0, 65535, 65535}, nullptr, koJXImageChannelMono);
  many.SetROI({0, 0, 0, 2});
  many.SetOutputOffset({20, 0});
  EXPECT_EQ(VerifyError(many), oxelErrRegionOutsideOutput);
  EXPECT_EQ(ExecuteError(many), oxelErrRegionOutsideOutput);
  EXPECT_EQ(out, before);
}

// The base of many inputs checks the mask once it has laid out the slots, in PrepareData, which a host may call
// itself: there the mask keeps its own code, as it does in the other bases' PrepareData.
TEST(PixelBases, AHostsOwnPrepareDataGetsTheMasksCode) {
  const Frame in = Frame::Noise(OXELUID_MONO_RAW_16, 6, 2), mask(OXELUID_CbYCrY_V210, 6, 2);
  Frame out(OXELUID_MONO_RAW_16, 6, 2);
  Many many;
  IWGImage* inputs[] = {in, in};
  many.SetInputImages(inputs, 2);
  many.SetOutputImg(out);
  many.SetMask(in.Bounds(), mask, koJXImageChannelLuma);
  EXPECT_EQ(ErrorOf(many, many.PrepareData()), oxelErrMaskFormatNotSupported);
  many.CleanData();
  EXPECT_EQ(ExecuteError(many), oxelErrParameterOutOfRange);
}

}  // namespace
}  // namespace jxtest
