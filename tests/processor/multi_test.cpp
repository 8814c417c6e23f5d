#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "jx/processor/multi_pixel.h"
#include "support/effect_contract.h"
#include "support/held_pixel_memory.h"
#include "support/over_input.h"
#include "support/status.h"

namespace jxtest {
namespace {

/// The base's own effect.
class Zero : public koJXMultiImgPixelProc {
 public:
  int Verify() override { return koJXMultiImgPixelProc::Verify(); }

  void SetImages(const std::vector<IWGImage*>& inputs, IHMWUnknown* output) {
    SetInputImages(inputs.data(), unsigned(inputs.size()));
    SetOutputImg(output);
  }
  void SetOffsets(const std::vector<koJXVector2l>& offsets) {
    SetInputImageOffsets(offsets.data(), unsigned(offsets.size()));
  }
};

/// Reads the slots' samples as the digits of a decimal number.
class Digits : public Zero {
 public:
  int DoEffect() override {
    return ProcessAnyFormat([]<class Sample>(const kojx::SlotSamples<Sample>& samples) {
      Sample number = 0;
      for (size_t slot = 0; slot < samples.size(); ++slot) number = Sample(number * 10 + samples[slot]);
      return number;
    });
  }
};

Frame Mono16(const Samples& row) { return Frame::FromRow(OXELUID_MONO_RAW_16, row); }

TEST(Multi, KeepsTheContract) {
  for (const koJXFillMode mode : {koJXFillModeColor, koJXFillModeMirror}) {
    const auto set_up = [&](Digits& digits) {
      digits.SetNbFillInImages(1, 1);
      digits.SetFillInMode(mode);
      digits.SetOffsets({{0, 0}, {1, 0}, {0, 0}, {0, -1}, {-2, 1}});
    };
    EXPECT_TRUE(KeepsContract<Digits>(
        set_up, {.formats = {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64, OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_16},
                 .in_place = true}));
  }
}

TEST(Multi, FillsInSlotsAsTheModeSays) {
  const Frame a = Mono16(1), b = Mono16(2), c = Mono16(3);
  const struct {
    koJXFillMode mode;
    int before, after;
  } cases[] = {{koJXFillModeColor, 123, 12300},
               {koJXFillModeRepeat, 11123, 12333},
               {koJXFillModeWrap, 23123, 12312},
               {koJXFillModeMirror, 21123, 12332}};
  for (const auto& fill : cases) {
    Frame out = a.Blank();
    Digits digits;
    digits.SetImages({a, b, c}, out);
    digits.SetFillInMode(fill.mode);
    digits.SetNbFillInImages(2, 0);
    ASSERT_EQ(digits.Execute(), oxelSuccess);
    EXPECT_EQ(out.Sample(0, 0), fill.before);
    digits.SetNbFillInImages(0, 2);
    ASSERT_EQ(digits.Execute(), oxelSuccess);
    EXPECT_EQ(out.Sample(0, 0), fill.after);
  }
}

TEST(Multi, ComputesOnlyWhereEverySlotHasPixels) {
  const Frame a = Mono16({1, 2, 3}), b = Mono16({4, 5, 6});
  Frame out(OXELUID_MONO_RAW_16, 5, 1);
  Digits digits;
  digits.SetImages({a, b}, out);
  digits.SetOffsets({{0, 0}, {1, 0}});
  ASSERT_EQ(digits.Execute(), oxelSuccess);
  EXPECT_EQ(out.Row(), Samples(1, 24, 35, 0, 0));

  digits.SetDominantInput(b);
  ASSERT_EQ(digits.Execute(), oxelSuccess);
  EXPECT_EQ(out.Row(), Samples(0, 24, 35, 6, 0));

  // Of two slots with the dominant image the later one is dominant, and the earlier one still limits the region.
  digits.SetImages({b, b}, out);
  digits.SetOffsets({{0, 0}, {2, 0}});
  ASSERT_EQ(digits.Execute(), oxelSuccess);
  EXPECT_EQ(out.Row(), Samples(0, 0, 64, 5, 6));
}

TEST(Multi, MixesEnabledChannelsWithTheDominantSlotByTheMask) {
  const Frame in = Frame::Solid(OXELUID_RGBA_RAW_32, 3, 1, {255, 1, 0, 9});
  const Frame mask = Frame::FromRow(OXELUID_MONO_RAW_8, {0, 128, 255});
  Frame out = in.Blank();
  Zero zero;
  zero.SetImages({in}, out);
  zero.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
  ASSERT_EQ(zero.Execute(), oxelSuccess);
  EXPECT_EQ(out.Row(), Samples(255, 1, 0, 9, 127, 1, 0, 9, 0, 0, 0, 9));
}

TEST(Multi, TreatsMonoAsTheFirstChannel) {
  const Frame in = Mono16(65535), mask = Mono16(32768);
  Frame out = in.Blank();
  Zero zero;
  zero.SetImages({in}, out);
  zero.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
  for (const auto& [mode, expected] : {std::pair(koJXModeChannel0, 32767), {koJXModeAlpha, 65535}}) {
    zero.SetProcessingMode(mode);
    ASSERT_EQ(zero.Execute(), oxelSuccess);
    EXPECT_EQ(out.Sample(0, 0), expected);
  }
}

// An image over the output's memory is read from a copy, which each of its slots made for itself: 65,537 fill-in slots
// of three frames of 112 x 109 held 9.6 GB. Its slots now share one copy, at one place or at many, and read what a
// separate image gives them.
TEST(Multi, SlotsOfAnImageOverTheOutputsMemoryShareOneCopy) {
  constexpr int kFillIns = 300;
  std::vector<koJXVector2l> apart(kFillIns + 3);
  for (int slot = 0; slot < kFillIns; ++slot) apart[slot] = {slot % 17 - 8, slot / 17 % 9 - 4};
  const struct {
    const char* what;
    std::vector<koJXVector2l> offsets;
    bool in_place;  ///< Else the output lies on the first input's memory, a few lines on.
  } cases[] = {
      {"at one place", {}, false},
      {"at many places", apart, false},
      {"in place, shifted", apart, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Frame memory = Frame::Noise(OXELUID_RGBA_RAW_64, 256, 260, 1);
    const Frame second = Frame::Noise(OXELUID_RGBA_RAW_64, 256, 256, 2);
    const Frame third = Frame::Noise(OXELUID_RGBA_RAW_64, 256, 256, 3);
    const iptr<IWGImage2> over = OnMemoryOf(memory, 4, 0, OXELUID_RGBA_RAW_64, 256);
    IWGImage2* output = c.in_place ? memory.Image2() : over.Get();
    const auto run = [&](IHMWUnknown* first, IHMWUnknown* out) {
      Digits digits;
      IHMWUnknown* const inputs[] = {first, second, third};
      digits.SetInputImages(inputs, 3);
      digits.SetOutputImg(out);
      digits.SetNbFillInImages(kFillIns, 0);
      digits.SetOffsets(c.offsets);
      if (c.in_place) digits.SetROI({0, 0, 240, 240}), digits.SetOutputOffset({3, 2});
      return ExecuteError(digits);
    };
    const Frame apart_first = Frame::CopyOf(memory);
    Frame expected = Frame::CopyOf(output);
    ASSERT_EQ(run(apart_first, expected), oxelErrNone);

    HeldPixelMemory memory_held;
    ASSERT_EQ(run(memory, output), oxelErrNone);
    EXPECT_EQ(Frame::CopyOf(output), expected);
    // A copy of the frame is 532 kB; the dominant slot, which also passes pixels through, reads one of its own, and
    // the other slots of the image share another. One for each slot was 136 to 163 MB.
    EXPECT_LE(memory_held.Most(), 1'100'000u);
  }
}

TEST(Multi, ReportsWhatIsWrong) {
  const Frame in(OXELUID_RGBA_RAW_32, 4, 2), out(OXELUID_RGBA_RAW_32, 4, 2), ycc(OXELUID_CbYCrY_16, 4, 2);
  const Frame mono(OXELUID_MONO_RAW_8, 4, 2), small_mask(OXELUID_MONO_RAW_8, 3, 2), jpeg = in;
  Redescribe(jpeg, OXELUID_MONO_JPEG_8);
  const auto offset_ycc = [&](Zero& z, const std::vector<koJXVector2l>& offsets) {
    z.SetImages({ycc}, ycc);
    z.SetNbFillInImages(1, 0);
    z.SetOffsets(offsets);
  };
  const struct {
    std::function<void(Zero&)> change;
    int from_verify, from_execute;
  } cases[] = {
      {[&](Zero& z) { z.SetImages({}, out); }, oxelErrNoInputImage, oxelErrNoInputImage},
      {[&](Zero& z) { z.SetInputImages(static_cast<IWGImage2**>(nullptr), 3); }, oxelErrNoInputImage,
       oxelErrNoInputImage},
      {[&](Zero& z) { z.SetInputImageOffsets(nullptr, 3); }, oxelErrInvalidOffsetCount, oxelErrInvalidOffsetCount},
      {[&](Zero& z) { z.SetDominantInput(out); }, oxelErrInvalidDominantInput, oxelErrInvalidDominantInput},
      {[&](Zero& z) {
         z.SetImages({in, jpeg}, out);
       },
       oxelErrFormatNotSupported, oxelErrFormatNotSupported},
      {[&](Zero& z) { z.SetFillInMode(koJXFillMode(0)); }, oxelErrInvalidFillMode, oxelErrNone},
      {[&](Zero& z) { z.SetFillInMode(koJXFillMode(5)), z.SetNbFillInImages(0, 1); }, oxelErrInvalidFillMode,
       oxelErrInvalidFillMode},
      {[&](Zero& z) { z.SetNbFillInImages(UINT_MAX, 1); }, oxelErrOutOfMemory, oxelErrOutOfMemory},
      // One slot past the most that a run takes, whose views would hold over half a gigabyte: Verify let it through,
      // and Execute held 0.5 GB for it.
      {[&](Zero& z) { z.SetNbFillInImages(1 << 21, (1 << 21) - 1); }, oxelErrOutOfMemory, oxelErrOutOfMemory},
      {[&](Zero& z) {
         z.SetImages({in, mono}, out);
       },
       oxelErrInputFormatsDiffer, oxelErrInputFormatsDiffer},
      {[&](Zero& z) { z.SetOutputImg(mono); }, oxelErrFormatsDiffer, oxelErrFormatsDiffer},
      {[&](Zero& z) { z.SetMask(out.Bounds(), small_mask, koJXImageChannelMono); }, oxelErrMaskSizeMismatch,
       oxelErrMaskSizeMismatch},
      {[&](Zero& z) { z.SetMask(out.Bounds(), out, koJXImageChannelAlpha); }, oxelErrOutputIsMask, oxelErrNone},
      // It is the input's own slot whose offset must keep the pairs whole.
      {[&](Zero& z) {
         offset_ycc(z, {{1, 0}, {0, 0}});
       },
       oxelErrNone, oxelErrFormatNotSupported},
      {[&](Zero& z) {
         offset_ycc(z, {{0, 0}, {1, 0}});
       },
       oxelErrInvalidYCCRegion, oxelErrInvalidYCCRegion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Zero zero;
    zero.SetImages({in, in}, out);
    c.change(zero);
    EXPECT_EQ(VerifyError(zero), c.from_verify);
    EXPECT_EQ(ExecuteError(zero), c.from_execute);
  }
  Zero most;
  most.SetImages({in, in}, out);
  most.SetNbFillInImages(1 << 21, (1 << 21) - 2);
  EXPECT_EQ(VerifyError(most), oxelErrNone);
}

}  // namespace
}  // namespace jxtest
