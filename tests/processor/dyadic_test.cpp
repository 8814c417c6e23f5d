/*
 * Checks effects that combine two inputs into one output, through small subclasses defined here
 * and through an effect driven by lookup tables. A test connects the images, sets offset, mask,
 * dominant input and mode as needed, then runs Execute and compares pixels. Where both inputs, the
 * output and the mask rectangle overlap, the operation gives the result; elsewhere the dominant
 * input is copied, and the default colour fills what that input does not cover. The refusal tests
 * look at error codes, and some also require that a refused run leaves the output's bytes alone.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "jx/format/format_info.h"
#include "jx/format/format_predicates.h"
#include "jx/processor/dyadic_lut.h"
#include "jx/processor/dyadic_pixel.h"
#include "processor/mask_overreach.h"
#include "support/effect_contract.h"
#include "support/formats.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

/// The ready-made effect, computing 2a + b with wrap-around.
class Sum : public koJXDyadicPixelProc {
 public:
  // The operands are promoted to int, so the sum is exact until the cast keeps its low 8 bits: 2 *
  // 200 + 100 is 500, which gives 244.
  unsigned char Operation8(unsigned char a, unsigned char b) const override { return uint8_t(2 * a + b); }
  unsigned short Operation16(unsigned short a, unsigned short b) const override { return uint16_t(2 * a + b); }
};

/// The same on the bytes of any format, walking the row pointers and jumps instead of calling ForEachRow.
class WalkedSum : public koJXDyadicPixelProc {
 public:
  int DoEffect() override {
    const auto* a = static_cast<const uint8_t*>(m_pRowA);
    const auto* b = static_cast<const uint8_t*>(m_pRowB);
    auto* out = static_cast<uint8_t*>(m_pRowOutput);
    // One byte count serves all three images, so the inputs must have the same pixel step as the
    // output.
    const int bytes = m_ProcessedRegion.size.x * m_oHelperOutput.m_PixelStep;
    for (ptrdiff_t y = 0; y < m_ProcessedRegion.size.y; ++y) {
      for (int i = 0; i < bytes; ++i) {
        // A jump leads from the end of one processed row to the start of the next, so bytes plus
        // jump is the distance between row starts. Each image needs its own, since their pitches
        // may differ.
        out[y * (bytes + m_JumpOutput) + i] = uint8_t(2 * a[y * (bytes + m_JumpA) + i] + b[y * (bytes + m_JumpB) + i]);
      }
    }
    return oxelSuccess;
  }
};

TEST(DyadicPixel, KeepsTheContract) {
  // Sum has one operation for 8-bit samples and one for 16-bit samples; these formats reach both,
  // each with four channels and with one.
  EXPECT_TRUE(KeepsContract<Sum>(
      {.formats = {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64, OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_16},
       .in_place = true}));
  // Either input may supply the pixels outside the common region, so the contract is run once with
  // each of them dominant.
  for (const int dominant : {0, 1}) {
    EXPECT_TRUE(KeepsContract<WalkedSum>(
        [&](auto& effect, const Scene& scene) { effect.SetDominantInput(scene.inputs[dominant]); },
        {.formats = {OXELUID_BGRA_RAW_32, OXELUID_CbYCrYA_24}, .in_place = true}));
  }
}

// In the first case B starts at column 2, so columns 2 and 3 are common and give 2 * 3 + 10 = 16
// and 2 * 4 + 20 = 28; A supplies columns 0 and 1, and the default colour the last two. With B
// dominant, column 4 is B's 30 instead, and columns 0 and 1 fall to the default colour.
TEST(DyadicPixel, FillsAroundTheCommonRegionFromTheDominantInput) {
  const Frame a = Frame::FromRow(OXELUID_MONO_RAW_8, {1, 2, 3, 4});
  const Frame b = Frame::FromRow(OXELUID_MONO_RAW_8, {10, 20, 30});
  const struct {
    const Frame& dominant;
    // Output column at which B starts. At 4 it begins where A ends, so nothing is summed, and B's
    // third pixel falls beyond the six columns of the output.
    int b_offset;
    // A box larger than the output restricts nothing. The box of the third case holds column 1
    // alone, which becomes 2 * 2 + 20 = 24, while the rest of A is copied.
    koJXBbox2l mask_box;
    Samples expected;
  } cases[] = {
      {a, 2, {0, 0, 9, 9}, {1, 2, 16, 28, 255, 255}},
      {b, 2, {0, 0, 9, 9}, {255, 255, 16, 28, 30, 255}},
      {a, 0, {1, 0, 1, 1}, {1, 24, 3, 4, 255, 255}},
      {b, 4, {0, 0, 9, 9}, {255, 255, 255, 255, 10, 20}},
  };
  for (const auto& c : cases) {
    Frame out(OXELUID_MONO_RAW_8, 6, 1);
    Sum sum;
    sum.SetDominantInput(c.dominant);
    Connect(sum, a, b, out);
    sum.SetInputOffset({c.b_offset, 0});
    sum.SetMask(c.mask_box, nullptr, koJXImageChannelMono);
    sum.SetDefaultColor({1, 1, 1, 1});
    ASSERT_EQ(sum.Execute(), oxelSuccess);
    EXPECT_EQ(out.Row(), c.expected);
  }
}

// Output column x needs B's column x - 1, which a run from left to right has already overwritten.
// Column 2 must be 2 * 3 + 20 = 26; read after column 1 was written, it would be 6 + 14 = 20.
// Column 0 lies before B and takes A's 1, since A is dominant when nothing else is set.
TEST(DyadicPixel, BuffersAnInputBThatIsTheOutputAndLiesAtAnOffset) {
  const Frame a = Frame::FromRow(OXELUID_MONO_RAW_8, {1, 2, 3, 4});
  Frame b = Frame::FromRow(OXELUID_MONO_RAW_8, {10, 20, 30, 40});
  Sum sum;
  Connect(sum, a, b, b);
  sum.SetInputOffset({1, 0});
  ASSERT_EQ(sum.Execute(), oxelSuccess);
  EXPECT_EQ(b.Row(), Samples(1, 14, 26, 38));
}

// In channel 0 the sum is 2 * 127 + 1 = 255 and B holds 1: weight 0 leaves 1, weight 128 gives 1 +
// 254 * 128 / 255, stored as 128, and weight 255 gives 255. Channel 2 is 1 at any weight, because
// sum and B agree there. Channels 1 and 3 are not enabled and keep B's 50 and 60.
TEST(DyadicPixel, MixesEnabledChannelsWithTheDominantInputByTheMask) {
  const Frame a = Frame::Solid(OXELUID_RGBA_RAW_32, 3, 1, {127, 7, 0, 8});
  const Frame b = Frame::Solid(OXELUID_RGBA_RAW_32, 3, 1, {1, 50, 1, 60});
  const Frame mask = Frame::FromRow(OXELUID_MONO_RAW_8, {0, 128, 255});
  Frame out = a.Blank();
  Sum sum;
  Connect(sum, a, b, out);
  sum.SetDominantInput(b);
  sum.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
  sum.SetProcessingMode(koJXModeChannel0 | koJXModeChannel2);
  ASSERT_EQ(sum.Execute(), oxelSuccess);
  EXPECT_EQ(out.Row(), Samples(1, 50, 1, 60, 128, 50, 1, 60, 255, 50, 1, 60));
}

TEST(DyadicPixel, PrepareDataRefusesAMaskThatItsRowsWouldReadPast) {
  ExpectPrepareDataRefusesMasksReadPast<Sum>(
      [](Sum& sum, const Frame& in, const Frame& out) { Connect(sum, in, in, out); });
}

// An output that is its own mask, by a channel that the run writes, is weighted by that channel as it was before the
// run, on any number of threads, as a copy of it would weight it; also where each row takes its weights from a later
// row, which it once read after that row was written.
TEST(DyadicPixel, AnOutputThatMasksItselfIsWeightedAsByACopy) {
  const Frame a = Frame::Noise(OXELUID_RGBA_RAW_32, 9, 40, 1), b = Frame::Noise(OXELUID_RGBA_RAW_32, 9, 40, 2);
  const Frame before = Frame::Noise(OXELUID_RGBA_RAW_32, 9, 40, 3);
  // One thread takes the rows in turn, while several may finish them in an order that changes from
  // run to run; neither may affect the weights.
  for (const unsigned concurrency : {1u, 4u}) {
    for (const int lines : {0, 3}) {
      SCOPED_TRACE(testing::Message() << "concurrency " << concurrency << ", mask " << lines << " lines on");
      // With the box moved up by 3, output row y is weighted by mask row y + 3, which belongs to
      // the image being written. The box then ends after row 36, so the last three rows lie
      // outside it.
      const koJXBbox2l box(0, -lines, 9, 40);
      // A Frame copies its pixels, so this mask keeps the values that out loses during its own
      // run.
      const Frame mask = before;
      Frame expected = before, out = before;
      Sum copied, itself;
      Connect(copied, a, b, expected).SetMask(box, mask, koJXImageChannelAlpha);
      Connect(itself, a, b, out).SetMask(box, out, koJXImageChannelAlpha);
      copied.SetProcessingConcurrency(concurrency);
      itself.SetProcessingConcurrency(concurrency);
      ASSERT_EQ(copied.Execute(), oxelSuccess);
      ASSERT_EQ(itself.Execute(), oxelSuccess);
      EXPECT_EQ(out, expected);
    }
  }
}

TEST(DyadicPixel, MixesSixteenBitMonoWhateverTheChannelBits) {
  // The first sum is 65535, and a weight of 32768 over A's 0 gives 32768. The second is 2 * 65535
  // + 2 = 131072, which wraps to 0; a weight of 65534 then leaves 1 of A's 65535.
  const Frame a = Frame::FromRow(OXELUID_MONO_RAW_16, {0, 65535});
  const Frame b = Frame::FromRow(OXELUID_MONO_RAW_16, {65535, 2});
  const Frame mask = Frame::FromRow(OXELUID_MONO_RAW_16, {32768, 65534});
  Frame out = a.Blank();
  Sum sum;
  Connect(sum, a, b, out);
  sum.SetMask(mask.Bounds(), mask, koJXImageChannelMono);
  // Mono has one channel, which is processed although only the alpha bit is set; were the bit
  // obeyed, the output would be a plain copy of A.
  sum.SetProcessingMode(koJXModeAlpha);
  ASSERT_EQ(sum.Execute(), oxelSuccess);
  EXPECT_EQ(out.Row(), Samples(32768, 1));
}

TEST(Dyadic, ProcessesOrCopiesColorAndAlphaPlanesSeparately) {
  // A's pixels 2 and 3 meet the two pixels of B. Colour runs from 2 * 5 + 10 = 20 to 2 * 8 + 40 =
  // 56, and alpha is 2 * 3 + 50 = 56 and 2 * 4 + 60 = 68. A plane that the mode leaves out takes
  // B's own samples there.
  const Frame a = Frame::FromRow(OXELUID_CbYCrYA_24, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4});
  const Frame b = Frame::FromRow(OXELUID_CbYCrYA_24, {10, 20, 30, 40}, {50, 60});
  // Input B is dominant and covers the second pair. The first gets black, at the default colour's alpha.
  const struct {
    unsigned mode;
    Samples color, alpha;
  } cases[] = {
      {koJXModeColor, {128, 16, 128, 16, 20, 32, 44, 56}, {255, 255, 50, 60}},
      {koJXModeAlpha, {128, 16, 128, 16, 10, 20, 30, 40}, {255, 255, 56, 68}},
      {koJXModeAllChannels, {128, 16, 128, 16, 20, 32, 44, 56}, {255, 255, 56, 68}},
  };
  WalkedSum sum;
  Frame out = a.Blank();
  Connect(sum, a, b, out);
  sum.SetDominantInput(b);
  sum.SetInputOffset({2, 0});
  sum.SetDefaultColor({0, 0, 0, 1});
  for (const auto& c : cases) {
    // Frame and effect are reused, so noise wipes the last result; a plane left unwritten could
    // otherwise pass with old values.
    out.FillNoise();
    sum.SetProcessingMode(c.mode);
    ASSERT_TRUE(VerifiesAndExecutes(sum));
    EXPECT_EQ(out.Row(), c.color) << "mode " << c.mode;
    EXPECT_EQ(out.AlphaRow(), c.alpha) << "mode " << c.mode;
  }
}

/// Sums the bytes of any format by rows, and refuses, before it writes, a run on an alpha plane.
class SumRefusingAlpha : public koJXDyadicPixelProcBase {
 public:
  int PrepareData() override {
    unsigned channels = 0;
    m_pOutput->GetNumChannels(&channels);
    // In the alpha part of a run the output appears as an image of one channel, which tells it
    // from the colour part. PrepareData comes before DoEffect, so this refusal precedes any row
    // that the alpha part would write.
    return channels == 1 ? Fail(oxelErrInvalidParameter) : koJXDyadicPixelProcBase::PrepareData();
  }
  int DoEffect() override {
    const int bytes = m_ProcessedRegion.size.x * m_oHelperOutput.m_PixelStep;
    return ForEachRow({}, [&](const kojx::Row& row) {
      for (int i = 0; i < bytes; ++i) row.out[i] = uint8_t(row.in[i] + row.in_b[i]);
    });
  }
};

// The alpha part runs once the colour is written, or copied from the dominant input; one that refuses before it writes
// refuses the call before anything is written.
TEST(Dyadic, ARunInTwoPartsWhoseAlphaPartRefusesWritesNothing) {
  for (const unsigned mode : {koJXModeAlpha, koJXModeAllChannels}) {
    for (const bool over_b : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << (over_b ? ", over input B" : ""));
      const Frame a = Frame::Noise(OXELUID_CbYCrYA_24, 6, 2, 1), b = Frame::Noise(OXELUID_CbYCrYA_24, 4, 2, 2);
      const Frame apart = Frame::Noise(OXELUID_CbYCrYA_24, 6, 2, 3);
      // With B as both output and dominant input at offset 2, even a plain copy would shift B's
      // pixels within itself, so colour written before the refusal shows in the bytes.
      const Frame& out = over_b ? b : apart;
      const Frame before = out;
      SumRefusingAlpha sum;
      Connect(sum, a, b, out).SetDominantInput(b);
      sum.SetInputOffset({2, 0});
      sum.SetProcessingMode(mode);
      EXPECT_EQ(ExecuteError(sum), oxelErrInvalidParameter);
      EXPECT_TRUE(SameBytes(out, before));
    }
  }
}

TEST(Dyadic, ReportsWhatIsWrong) {
  const Frame rgba(OXELUID_RGBA_RAW_32, 4, 2), other(OXELUID_RGBA_RAW_32, 4, 2), out(OXELUID_RGBA_RAW_32, 4, 2);
  const Frame bgra(OXELUID_BGRA_RAW_32, 4, 2), ycca(OXELUID_YCCA_RAW_32, 4, 2), pairs(OXELUID_CbYCrY_16, 4, 2);
  const Frame mono(OXELUID_MONO_RAW_8, 4, 2), small_mask(OXELUID_MONO_RAW_8, 3, 2);
  const Frame jpeg = rgba;
  // Done on a copy, so that rgba, input A of the cases that do not replace it, keeps its format.
  Redescribe(jpeg, OXELUID_MONO_JPEG_8);
  const struct {
    // Applied after a valid setup is connected, so a case departs from that setup only by what its
    // change does.
    std::function<void(Sum&)> change;
    // The two codes are held apart because Verify and Execute do not always agree. A BGRA input B
    // beside RGBA fails only Verify, while BGRA throughout fails only Execute. An output that
    // masks itself is refused by Verify alone, and not even there once it is input A too.
    int from_verify, from_execute;
  } cases[] = {
      {[&](Sum& s) { s.SetInputImgA(nullptr); }, oxelErrNoInputImageA, oxelErrNoInputImageA},
      {[&](Sum& s) { s.SetInputImgB(nullptr); }, oxelErrNoInputImageB, oxelErrNoInputImageB},
      {[&](Sum& s) { s.SetDominantInput(out); }, oxelErrInvalidDominantInput, oxelErrInvalidDominantInput},
      {[&](Sum& s) { s.SetInputImgA(jpeg); }, oxelErrFormatNotSupported, oxelErrFormatNotSupported},
      {[&](Sum& s) { s.SetInputImgB(jpeg), s.SetMask(out.Bounds(), mono, koJXImageChannelMono); },
       oxelErrFormatNotSupported, oxelErrFormatNotSupported},
      {[&](Sum& s) { s.SetOutputImg(jpeg); }, oxelErrFormatNotSupported, oxelErrFormatNotSupported},
      {[&](Sum& s) { s.SetInputImgB(mono); }, oxelErrFormatsDiffer, oxelErrFormatsDiffer},
      {[&](Sum& s) { s.SetInputImgB(bgra); }, oxelErrFormatsDiffer, oxelErrNone},
      {[&](Sum& s) { Connect(s, bgra, bgra, bgra); }, oxelErrNone, oxelErrFormatNotSupported},
      {[&](Sum& s) { Connect(s, ycca, ycca, ycca); }, oxelErrFormatNotSupported, oxelErrFormatNotSupported},
      {[&](Sum& s) { s.SetMask(out.Bounds(), small_mask, koJXImageChannelMono); }, oxelErrMaskSizeMismatch,
       oxelErrMaskSizeMismatch},
      // A mask image on YCbCr, which the effect does not take, comes before the pairs that its rectangle cuts.
      {[&](Sum& s) {
         Connect(s, pairs, pairs, pairs).SetMask({1, 0, 4, 2}, mono, koJXImageChannelMono);
       },
       oxelWarnMaskNotSupported, oxelWarnMaskNotSupported},
      {[&](Sum& s) { s.SetMask(out.Bounds(), out, koJXImageChannelAlpha); }, oxelErrOutputIsMask, oxelErrNone},
      {[&](Sum& s) { s.SetInputImgA(out), s.SetMask(out.Bounds(), out, koJXImageChannelAlpha); }, oxelErrNone,
       oxelErrNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Sum sum;
    Connect(sum, rgba, other, out);
    c.change(sum);
    EXPECT_EQ(VerifyError(sum), c.from_verify);
    EXPECT_EQ(ExecuteError(sum), c.from_execute);
  }
}

TEST(Dyadic, RefusesA4444OutputWithAlphaByVerifyAndExecuteWithOneCode) {
  // The two runs of a YCbCr output with alpha need the alpha in a plane of its own, which 4:4:4:4 does not have; a
  // call that Verify refuses for something it finds first gets that code from Execute too.
  const std::vector<_hmwUID> formats = FormatsWhere(
      [](const _hmwUID& format) { return oxelIsFormatYCCA(format) && !oxelIsFormatWithSeparateAlpha(format); });
  // Pins how many formats the predicate selects, so that the loop below cannot pass by running
  // over none.
  ASSERT_EQ(formats.size(), 10u);
  const Frame masks[] = {{OXELUID_MONO_RAW_8, 6, 2}, {OXELUID_MONO_RAW_16, 6, 2}, {OXELUID_MONO_FLOAT, 6, 2}};
  // The mask case captures this pointer by reference, so it must be set before that case runs. The
  // loop over formats points it at the mask whose sample size fits: 1 byte takes the 8-bit mask, 2
  // bytes the 16-bit one, anything else the float one.
  const Frame* mask = nullptr;
  const struct {
    std::function<void(Sum&)> change;
    int expected;
  } cases[] = {
      {[](Sum&) {}, oxelErrFormatNotSupported},
      {[](Sum& s) { s.SetProcessingMode(koJXModeColor); }, oxelErrFormatNotSupported},
      {[](Sum& s) { s.SetProcessingMode(koJXModeAlpha | koJXModeSkipOddLines); }, oxelErrFormatNotSupported},
      {[](Sum& s) {
         // The region goes to an odd output column, and the code for that wins over the one for
         // the format.
         s.SetROI({1, 0, 4, 2}), s.SetOutputOffset({1, 0});
       },
       oxelErrInvalidYCCRegion},
      {[&](Sum& s) {
         s.SetMask({0, 0, 6, 2}, *mask, koJXImageChannelMono);
       },
       oxelWarnMaskNotSupported},
      {[](Sum& s) { s.SetProcessingMode(koJXModeAllChannels | koJXModeSkipAllLines); }, oxelErrNone},
  };
  for (const _hmwUID& format : formats) {
    const Frame a = Frame::Noise(format, 6, 2, 1), b = Frame::Noise(format, 6, 2, 2);
    const int sample_size = kojx::FindFormat(format).SampleSize();
    mask = &masks[sample_size == 1 ? 0 : sample_size == 2 ? 1 : 2];
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << FormatName(format) << ", case " << &c - cases);
      Frame out = Frame::Noise(format, 6, 2, 3);
      const Frame before = out;
      Sum sum;
      Connect(sum, a, b, out);
      c.change(sum);
      EXPECT_EQ(VerifyError(sum), c.expected);
      EXPECT_EQ(ExecuteError(sum), c.expected);
      // This holds for the successful case too: with all lines skipped there is nothing to
      // process.
      EXPECT_TRUE(SameBytes(out, before));
    }
  }
}

/// Channel c gives a - b + c.
struct DifferenceTables {
  // The index is b * 256 + a, so the remainder recovers a and the quotient b. Entry 2620 of table
  // 1 stands for a = 60 and b = 10 and holds 60 - 10 + 1 = 51. Negative differences wrap to 8
  // bits.
  DifferenceTables() {
    for (int c = 0; c < 4; ++c) {
      for (int i = 0; i < 65536; ++i) tables[c].push_back(uint8_t(i % 256 - i / 256 + c));
      // Taken once the table is full, since push_back may move the vector's storage. A copy of the
      // struct would still point into the original's tables.
      pointers[c] = tables[c].data();
    }
  }
  std::array<std::vector<uint8_t>, 4> tables;
  std::array<void*, 4> pointers;
};

TEST(DyadicLut, KeepsTheContract) {
  DifferenceTables tables;
  EXPECT_TRUE(KeepsContract<koJXDyadicLutMapImg>([&](auto& lut) { lut.SetLut(tables.pointers.data()); },
                                                 {.in_place = true, .paths_agree = true}));
}

TEST(DyadicLut, LooksUpEachEnabledChannelInItsOwnTable) {
  DifferenceTables tables;
  const Frame a = Frame::FromRow(OXELUID_RGBA_RAW_32, {50, 60, 70, 80});
  const Frame b = Frame::FromRow(OXELUID_RGBA_RAW_32, {10, 10, 10, 10});
  Frame out = a.Blank();
  koJXDyadicLutMapImg lut;
  Connect(lut, a, b, out);
  EXPECT_EQ(VerifyError(lut), oxelErrInvalidLUT);
  EXPECT_EQ(ExecuteError(lut), oxelErrInvalidLUT);

  // The default mode leaves alpha out, so its missing table does no harm, and the output takes
  // alpha from the dominant input: 80 from A, then 10 from B.
  tables.pointers[3] = nullptr;
  lut.SetLut(tables.pointers.data());
  ASSERT_EQ(lut.Execute(), oxelSuccess);
  EXPECT_EQ(out.Row(), Samples(40, 51, 62, 80));

  lut.SetDominantInput(b);
  ASSERT_EQ(lut.Execute(), oxelSuccess);
  EXPECT_EQ(out.Row(), Samples(40, 51, 62, 10));

  // With alpha enabled the fourth table is needed, so the null that passed before is now refused.
  lut.SetProcessingMode(koJXModeAllChannels);
  EXPECT_EQ(ExecuteError(lut), oxelErrInvalidLUT);
}

}  // namespace
}  // namespace jxtest
