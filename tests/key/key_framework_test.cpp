/*
 * Tests the keyers from the crop arithmetic up to finished pixels, with expected values worked out
 * by hand or taken from a reference run. Small probe types open up what a keyer computes inside:
 * margins and row bands are read from its members after Execute, or after PrepareData alone where
 * the mode skips every line. The effect tests connect noise, solid or hand-written frames, set the
 * curve and switches, run, and compare samples or whole frames. The background tests of the luma
 * base call DoEffect directly on views, so they set by hand what a full run would prepare. Refusal
 * tests compare the code of Verify with that of Execute and, in several cases, require an
 * untouched output.
 */
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "jx/format/format_predicates.h"
#include "jx/key/blue_green_keyer.h"
#include "jx/key/chroma_key.h"
#include "jx/key/chroma_keyer_adapters.h"
#include "jx/key/chroma_keyer_yuv.h"
#include "jx/key/chroma_replace.h"
#include "jx/key/dyadic_keyers.h"
#include "jx/key/keyer_base.h"
#include "jx/key/lum_key.h"
#include "jx/key/luma_keyer.h"
#include "jx/key/rgb_chroma_keyer.h"
#include "jx/key/spectra_plot.h"
#include "jx/key/spill_correction.h"
#include "jx/key/two_input_luma_keyer.h"
#include "jx/key/yuv_keyer.h"
#include "jx/processor/multi_pixel.h"
#include "support/accepted_formats.h"
#include "support/formats.h"
#include "support/pairs_422.h"
#include "support/refusal_codes.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

/// A keyer base that only shows its margins and bands.
struct BandKeyer : koJXKeyerBase {
  // Writes no pixel, so Execute leaves nothing but the prepared margins and bands to look at. With
  // this override Verify passes the 4:2:2 formats below, which a plain koJXKeyerBase refuses.
  int DoEffect() override { return oxelSuccess; }
  using koJXKeyerBase::CropColumns;
  using koJXKeyerBase::RowInCrop;
};

// The margins count columns from each side of the image, not positions: a crop of 100 columns from
// column 10 in a width of 720 gives left 10 and right 720 - 10 - 100 = 610. Bands are half-open
// row ranges, and -1, -1 stands for a band that is not in use.
struct Bands {
  int left, right, first_start, first_end, second_start, second_end;
  bool operator==(const Bands&) const = default;
};

// Goes through Verify and Execute as a host would and reads the members afterwards, so it also
// relies on them keeping their values once the run is over. It cannot serve a mode that skips all
// lines, whose run leaves the bands unset.
Bands BandsOf(const _hmwUID& format, int width, int height, const koJXBbox2l& crop, unsigned mode) {
  const Frame a(format, width, height), b(format, width, height), output(format, width, height);
  BandKeyer keyer;
  Connect(keyer, a, b, output);
  keyer.SetCropBox(crop);
  keyer.SetProcessingMode(koJXModeAllChannels | mode);
  EXPECT_EQ(keyer.Verify(), oxelSuccess);
  EXPECT_EQ(keyer.Execute(), oxelSuccess);
  return {keyer.m_CropLeft,     keyer.m_CropRight,       keyer.m_FirstBandStart,
          keyer.m_FirstBandEnd, keyer.m_SecondBandStart, keyer.m_SecondBandEnd};
}

// An interleaved image uses the first band alone, and skipping one field halves its rows: 20 to 70
// becomes 10 to 35. A split-field image has a band for each field, the second counted from the top
// of memory, so 281 is row 38 after a first field of 243 rows. When the first field is skipped,
// the second band is counted from its own field instead, hence 38 to 238.
TEST(KeyerBase, TurnsTheCropBoxIntoMarginsAndBands) {
  // The odd top row on 486 lines makes the bands of the two fields start one row apart, 37 against
  // 281 - 243 = 38, so mixing up the fields shows. The 485-line case gets the same effect from an
  // even top row.
  const koJXBbox2l tall(0, 11, 720, 400);
  const struct {
    _hmwUID format;
    int height;
    koJXBbox2l crop;
    unsigned mode;
    Bands bands;
  } cases[] = {
      {OXELUID_CbYCrY_16, 486, {}, 0, {0, 720, 0, 0, -1, -1}},
      {OXELUID_CbYCrY_16, 486, {0, 0, 720, 486}, 0, {0, 0, 0, 486, -1, -1}},
      {OXELUID_CbYCrY_16, 486, {10, 20, 100, 50}, 0, {10, 610, 20, 70, -1, -1}},
      {OXELUID_CbYCrY_16, 486, {10, 20, 100, 50}, koJXModeSkipEvenLines, {10, 610, 10, 35, -1, -1}},
      {OXELUID_CbYCrY_16_SF_TFL, 486, tall, 0, {0, 0, 37, 237, 281, 481}},
      {OXELUID_CbYCrY_16_SF_TFL, 486, tall, koJXModeSkipEvenLines, {0, 0, -1, -1, 38, 238}},
      {OXELUID_CbYCrY_16_SF_TFF, 486, tall, 0, {0, 0, 38, 238, 280, 480}},
      {OXELUID_CbYCrY_16_SF_TFF, 486, tall, koJXModeSkipOddLines, {0, 0, -1, -1, 37, 237}},
      {OXELUID_CbYCrY_16_SF_TFL, 485, {0, 10, 720, 400}, 0, {0, 0, 38, 238, 280, 480}},
      {OXELUID_CbYCrY_16, 486, {10, 20, 100, 50}, koJXModeSkipAllLines, {10, 610, -1, -1, -1, -1}},
  };
  for (const auto& [format, height, crop, mode, bands] : cases) {
    SCOPED_TRACE(FormatName(format));
    // Comparing with the whole mask, instead of asking for a nonzero result, sends a mode that has
    // just some of these bits down the ordinary path.
    if ((mode & koJXModeSkipAllLines) == koJXModeSkipAllLines) {
      // Such a run does nothing, so AdjustCrop is called alone.
      const Frame a(format, 720, height), b = a, output = a;
      BandKeyer keyer;
      Connect(keyer, a, b, output);
      keyer.SetCropBox(crop);
      keyer.SetProcessingMode(koJXModeAllChannels | mode);
      // PrepareData is enough to fill the margins and bands. The column margins are still worked
      // out here, 10 and 610, while both bands stay at -1.
      ASSERT_EQ(keyer.PrepareData(), oxelSuccess);
      EXPECT_EQ((Bands{keyer.m_CropLeft, keyer.m_CropRight, keyer.m_FirstBandStart, keyer.m_FirstBandEnd,
                       keyer.m_SecondBandStart, keyer.m_SecondBandEnd}),
                bands);
      // Pairs with the PrepareData called by hand above, and comes after the members have been
      // read.
      keyer.CleanData();
      continue;
    }
    EXPECT_EQ(BandsOf(format, 720, height, crop, mode), bands);
  }
}

TEST(KeyerBase, RefusesACropBoxOutsideInputA) {
  const Frame frame(OXELUID_CbYCrY_16, 720, 486);
  const Frame copy = frame, output = frame;
  // The first box is one row too tall for 486 lines. The second has no size, yet its offset of 5
  // gets it refused, so an empty box passes only when it is zero throughout, as in the third case.
  for (const auto& [crop, code] : {std::pair{koJXBbox2l(0, 0, 720, 487), oxelErrCropBoxOutsideInput},
                                   {koJXBbox2l(5, 0, 0, 0), oxelErrCropBoxOutsideInput},
                                   {koJXBbox2l(0, 0, 0, 0), oxelErrNone}}) {
    BandKeyer keyer;
    Connect(keyer, frame, copy, output);
    keyer.SetCropBox(crop);
    EXPECT_EQ(VerifyError(keyer), code);
  }
}

// On its own the base runs koJXDyadicPixelProc's ready-made rows, which take 8- and 16-bit RGBA and mono: Verify
// refuses another format as Execute does once the mode leaves it a row of the region, and takes it where none is left,
// as Execute runs it. Verify took every format.
TEST(KeyerBase, OnItsOwnVerifyRefusesTheFormatsThatItsRowsRefuse) {
  // Row 0 counts as an even line. In an image of one row, skipping the odd lines therefore still
  // leaves a row to key and the float format is refused, while skipping the even lines leaves none
  // and the same format passes.
  const struct {
    _hmwUID format;
    int height;
    unsigned fields;
    int code;
  } cases[] = {
      {OXELUID_RGBA_HALF, 3, 0, oxelErrFormatNotSupported},
      {OXELUID_RGBA_FLOAT, 3, koJXModeSkipOddLines, oxelErrFormatNotSupported},
      {OXELUID_CbYCrY_16, 3, 0, oxelErrFormatNotSupported},
      {OXELUID_RGBA_FLOAT, 1, koJXModeSkipOddLines, oxelErrFormatNotSupported},
      {OXELUID_RGBA_FLOAT, 1, koJXModeSkipEvenLines, oxelErrNone},
      {OXELUID_RGBA_FLOAT, 3, koJXModeSkipAllLines, oxelErrNone},
      {OXELUID_RGBA_RAW_32, 3, 0, oxelErrNone},
      {OXELUID_MONO_RAW_16, 3, 0, oxelErrNone},
  };
  for (const auto& [format, height, fields, code] : cases) {
    SCOPED_TRACE(testing::Message() << FormatName(format) << " " << height << " rows, fields " << fields);
    const Frame a = Frame::Noise(format, 6, height), b = Frame::Noise(format, 6, height, 2), output = a.Blank();
    // Each call builds its own keyer, so an error recorded by Verify cannot be mistaken for one
    // from Execute. It uses koJXKeyerBase itself, not BandKeyer, because the base's own DoEffect
    // is what refuses the format.
    const auto run = [&](bool verify) {
      koJXKeyerBase keyer;
      Connect(keyer, a, b, output);
      keyer.SetProcessingMode(koJXModeAllChannels | fields);
      return verify ? VerifyError(keyer) : ExecuteError(keyer);
    };
    EXPECT_EQ(run(true), code);
    EXPECT_EQ(run(false), code);
  }
}

// Sets the members directly, with no image connected, to reach values that a verified crop box
// would not give.
TEST(KeyerBase, ClampsTheMarginsToTheRow) {
  BandKeyer keyer;
  keyer.m_CropLeft = -3;
  keyer.m_CropRight = 20;
  EXPECT_EQ(keyer.CropColumns(16).left, 0);
  EXPECT_EQ(keyer.CropColumns(16).right, 16);
  keyer.m_CropLeft = 20;
  // The left margin is limited first and the right one gets what remains: 20 becomes 16 in a row
  // of 16, which leaves 16 - 16 = 0 for the right although its member still holds 20.
  EXPECT_EQ(keyer.CropColumns(16).left, 16);
  EXPECT_EQ(keyer.CropColumns(16).right, 0);
  // CropColumns returns the limited margins and leaves the members as they were, so a later call
  // with another width starts from the full values.
  EXPECT_EQ(keyer.m_CropLeft, 20);
  // The band covers rows 2 and 3; its end, row 4, is outside. The second band is switched off with
  // -1, so it adds no row.
  keyer.m_FirstBandStart = 2, keyer.m_FirstBandEnd = 4, keyer.m_SecondBandStart = keyer.m_SecondBandEnd = -1;
  EXPECT_FALSE(keyer.RowInCrop(1));
  EXPECT_TRUE(keyer.RowInCrop(3));
  EXPECT_FALSE(keyer.RowInCrop(4));
}

// Run without Verify, a crop box at the limits of an int keeps the arithmetic defined: the bands saturate.
TEST(KeyerBase, ACropBoxAtTheLimitsOfAnIntSaturatesTheBands) {
  const Frame a(OXELUID_CbYCrY_16_SF_TFF, 8, 5), b = a, output = a;
  BandKeyer keyer;
  Connect(keyer, a, b, output);
  // The right margin would be 8 - INT_MAX - INT_MAX, far below what an int holds, so INT_MIN is
  // expected instead of a wrapped value. The left margin needs no limit and stays at INT_MAX.
  keyer.SetCropBox({INT_MAX, INT_MAX, INT_MAX, INT_MAX});
  EXPECT_EQ(keyer.Execute(), oxelSuccess);
  EXPECT_EQ(keyer.m_CropLeft, INT_MAX);
  EXPECT_EQ(keyer.m_CropRight, INT_MIN);
  EXPECT_FALSE(keyer.RowInCrop(0));
  EXPECT_FALSE(keyer.RowInCrop(4));
}

// The keyers walk a split-field image through its memory, line after line, which only the whole image allows.
TEST(KeyerBase, RefusesAPartOfASplitFieldOutputInExecuteToo) {
  const Frame a = Frame::Noise(OXELUID_CbYCrY_16_SF_TFF, 12, 6), b = Frame::Noise(a.Format(), 12, 6, 2);
  const Frame output = a.Blank();
  koJXYUVKeyer keyer;
  Connect(keyer, a, b, output);
  keyer.SetCropBox({0, 0, 12, 6});
  // Column 2 and a width of 4 keep the 4:2:2 pairs whole, so the refusal can come only from the
  // region being a part of the image.
  keyer.SetROI({2, 0, 4, 6});
  EXPECT_EQ(VerifyError(keyer), oxelErrInvalidYCCRegion);
  EXPECT_EQ(ExecuteError(keyer), oxelErrInvalidYCCRegion);
  EXPECT_EQ(output, a.Blank());
}

// Processed whole, a split-field output still keys its pairs together: a mask rectangle that cuts them is refused by
// Verify as Execute refuses it, and one that keeps them runs.
TEST(KeyerBase, RefusesAMaskRectangleThatCutsThePairsOfAWholeSplitFieldOutput) {
  // The type_identity argument carries just the effect's type, which lets one lambda run the same
  // cases for each keyer without building one to pass in.
  const auto expect = [&]<class Effect>(std::type_identity<Effect>) {
    SCOPED_TRACE(Effect::m_ClassName);
    for (const _hmwUID& format : {OXELUID_CbYCrY_16_SF_TFF, OXELUID_YCC_422_16_SF_PAL}) {
      const Frame a = Frame::Noise(format, 12, 6), b = Frame::Noise(format, 12, 6, 2);
      // A rectangle keeps the pairs when its first column and its width are both even: 1 with 11
      // and 0 with 11 fail, and so does 3 with 4, although that width is even. Rows are free, as
      // the box that starts at row 1 shows.
      const struct {
        koJXBbox2l box;
        int code;
      } cases[] = {{{1, 0, 11, 6}, oxelErrInvalidYCCRegion},
                   {{0, 0, 11, 6}, oxelErrInvalidYCCRegion},
                   {{3, 2, 4, 3}, oxelErrInvalidYCCRegion},
                   {{2, 1, 8, 4}, oxelErrNone},
                   {{0, 0, 12, 6}, oxelErrNone}};
      for (const auto& [box, code] : cases) {
        SCOPED_TRACE(FormatName(format) + " mask rectangle at column " + std::to_string(box.offset.x));
        const Frame output = a.Blank();
        Effect keyer;
        Connect(keyer, a, b, output);
        keyer.SetCropBox({0, 0, 12, 6});
        // No mask image is given; the rectangle alone limits the run, so the refusal depends on
        // its edges and not on mask weights.
        keyer.SetMask(box, nullptr, koJXImageChannelMono);
        EXPECT_EQ(VerifyError(keyer), code);
        EXPECT_EQ(ExecuteError(keyer), code);
        // A refused Execute must leave the output as blank as it was created. Accepted boxes are
        // checked for their code only.
        if (code != oxelErrNone) {
          EXPECT_EQ(output, a.Blank());
        }
      }
    }
  };
  expect(std::type_identity<koJXYUVKeyer>());
  expect(std::type_identity<koJXChromaKeyerYUV>());
  expect(std::type_identity<koJX2InputLumaKeyer>());
}

// Asks KeyerVerify about each frame format in turn, with the colour model set directly on the
// member. The RGB model is expected to accept none at all.
TEST(KeyBase, TakesTenFormatsUnderEachYccModelAndSixteenUnderHls) {
  const struct {
    oxelColorModel model;
    size_t count;
  } cases[] = {{oxelColorModelYCC, 10}, {oxelColorModelYCC709, 10}, {oxelColorModelHLS, 16}, {oxelColorModelRGB, 0}};
  for (const auto& [model, count] : cases) {
    koJXKeyBase keyer;
    keyer.m_ColorModel = model;
    size_t accepted = 0;
    for (const _hmwUID& format : FrameFormats()) {
      const Frame frame(format, 2, 1);
      // The comparison adds 1 for an accepted format and 0 for a refused one.
      accepted += keyer.KeyerVerify(frame) == oxelSuccess;
    }
    EXPECT_EQ(accepted, count) << model;
  }
}

TEST(KeyBase, MovesTheCropBoxIntoTheRegion) {
  koJXKeyBase keyer;
  const koJXBbox2l region(0, 0, 1920, 1080);
  // With no crop box set, the adjusted box is the whole region.
  keyer.AdjustCrop(region, region, {});
  EXPECT_EQ(keyer.m_AdjustedCropBox, region);
  keyer.SetCropBox({10, 20, 100, 50});
  // The result is relative to the region's origin: a crop at (10, 20) in a region that starts at
  // (10, 20) lands at (0, 0) with its size unchanged.
  keyer.AdjustCrop(region, {10, 20, 1920, 1080}, {});
  EXPECT_EQ(keyer.m_AdjustedCropBox, koJXBbox2l(0, 0, 100, 50));
  // Column 3000 lies past the 1920 columns of the region, so nothing overlaps and the result is
  // the empty box, not one with a negative width.
  keyer.SetCropBox({3000, 0, 10, 10});
  keyer.AdjustCrop(region, region, {});
  EXPECT_EQ(keyer.m_AdjustedCropBox, koJXBbox2l());
  // An unset width reaches to the region's right edge, 1920 - 100 = 1820, while the height that
  // was given stays 10. Each dimension is thus resolved by itself.
  keyer.SetCropBox({100, 0, koJXKeyBase::kUnsetCropSize, 10});
  keyer.AdjustCrop(region, region, {});
  EXPECT_EQ(keyer.m_AdjustedCropBox, koJXBbox2l(100, 0, 1820, 10));

  // The window is half-open: from column 2 with width 4 its last column is 5 and column 6 is
  // outside, and from row 3 with height 5 its last row is 7. An empty window does not contain even
  // its own origin.
  const kojx::key::KeyWindow window(koJXBbox2l(2, 3, 4, 5));
  EXPECT_TRUE(window.Contains(2, 3));
  EXPECT_TRUE(window.Contains(5, 7));
  EXPECT_FALSE(window.Contains(6, 7));
  EXPECT_FALSE(kojx::key::KeyWindow(koJXBbox2l()).Contains(0, 0));
}

TEST(KeyBase, KeysByLiftAndGain) {
  // The three results fit 1 minus the third argument times the last, held between 0 and 1: 1 - 0.5
  // * 1 = 0.5, then 1 - 0.5 * 4 = -1 becomes 0, and 1 + 0.5 * 1 = 1.5 becomes 1.
  EXPECT_EQ(koJXKeyBase::CalculateKeyByLiftAndGain(1, 0, 0.5f, 0, 0, 0, 1), 0.5f);
  EXPECT_EQ(koJXKeyBase::CalculateKeyByLiftAndGain(1, 0, 0.5f, 0, 0, 0, 4), 0.0f);
  EXPECT_EQ(koJXKeyBase::CalculateKeyByLiftAndGain(1, 0, -0.5f, 0, 0, 0, 1), 1.0f);
  const Frame s2_14(OXELUID_RGBA_S2_14, 1, 1), real(OXELUID_CbYCrY_FLOAT, 2, 1), bytes(OXELUID_CbYCrY_16, 2, 1);
  koJXKeyBase keyer;
  // The limit is what full opacity amounts to in the format's own samples, so for S2.14 it is
  // 16384 and not the largest value of 16 bits. The pairs hold pointers, which keeps the frames
  // from being copied.
  for (const auto& [frame, unity] : {std::pair{&s2_14, 16384.0f}, {&real, 1.0f}, {&bytes, 255.0f}}) {
    keyer.SetAlphaUpperLimit(koJXImageHelper(*frame));
    EXPECT_EQ(keyer.m_AlphaUpperLimit, unity);
  }
}

// ---- Luma keyer

using LumaKeyer = TwoInputRun<koJXDyadicLumaKeyer>;

/// A host that turns the SSE2 switch off after building the keyer.
struct ScalarAfterwards : LumaKeyer {
  // The base, and with it the whole keyer, is built before this body runs, so anything its
  // constructor settled from the switch is already in place when the switch goes off.
  ScalarAfterwards(const Frame& key, const Frame& fill) : LumaKeyer(key, fill) { m_bUseSSE2 = 0; }
};

TEST(DyadicLumaKeyer, KeepsTheContractOnTenFormats) {
  EXPECT_EQ(AcceptedFormats<koJXDyadicLumaKeyer>().size(), 10u);
  const auto set_up = [](koJXDyadicLumaKeyer& keyer) { keyer.SetLumaCurve(0.5, 0.1, 0.1); };
  EXPECT_TRUE(KeepsContract<koJXDyadicLumaKeyer>(set_up, {.paths_agree = true}));
}

TEST(DyadicLumaKeyer, TheVectorRowsGiveTheScalarBits) {
  // The AVX2 twin, the SSE2 rows and the scalar pixels, at widths either side of their steps.
  uint8_t table[256];
  // 7 is odd, so multiplying by it modulo 256 gives each index a different entry, and index 37
  // holds 259 - 256 = 3. A key that is off by one or looked up in the wrong place therefore
  // changes the output, which a flat table would hide.
  for (int i = 0; i < 256; ++i) table[i] = uint8_t((i * 7) % 256);
  // The third entry hands the keyer a pointer to the local table and captures it by reference, so
  // the table has to outlive every run below.
  const std::vector<std::function<void(koJXDyadicLumaKeyer&)>> settings = {
      [](auto& k) { k.SetLumaCurve(0.5, 0.1, 0.1); },
      [](auto& k) {
        k.SetLumaCurve(0.2, 0.6), k.m_Gain = 1.7, k.m_Offset = -0.3, k.m_ColorModel = oxelColorModelYCC709;
      },
      [&](auto& k) { k.SetLumaCurve(0.1, 0.3, 0.5, 0.7, 1.2, -0.1, 0.4), k.m_pMatteMapLUT = table; },
      [](auto& k) { k.SetLumaCurve(0.4, 0.4), k.m_ColorModel = oxelColorModelHLS, k.m_InvertKey = 1; },
      [](auto& k) { k.SetLumaCurve(0.5, 0.2, 0.1), k.m_MinWithFillAlpha = 1, k.m_ShowMatte = 1; },
      [](auto& k) { k.SetLumaCurve(0.5, 0.2, 0.1), k.m_MaxWithFillAlpha = 1; },
  };
  // Eight RGBA pixels of 8 bits fill a 32-byte register and four fill a 16-byte one. So 8 is one
  // wide step, 12 is a wide and a narrow one, and 37 = 4 * 8 + 4 + 1 leaves a single pixel at the
  // end.
  for (const int width : {8, 12, 37}) {
    const Frame key = Frame::Noise(OXELUID_RGBA_RAW_32, width, 5, 8);
    const Frame fill = Frame::Noise(OXELUID_RGBA_RAW_32, width, 5, 9);
    for (size_t i = 0; i < settings.size(); ++i) {
      // The path and the AVX2 guard are declared before the keyer, so both hold while it is built
      // and while it runs, and end after it. The Run parameter lets the same code build the
      // variant that turns SSE2 off later.
      const auto keyed = [&]<class Run = LumaKeyer>(Path::Kind kind, bool avx2_off) {
        const Path path(kind);
        const Avx2OffGuard off(avx2_off);
        Run keyer(key, fill);
        settings[i](keyer);
        return keyer.Run();
      };
      // This is the reference for the comparisons that follow; each one has to match it bit for
      // bit, with no tolerance.
      const Frame scalar = keyed(Path::kScalar, false);
      EXPECT_EQ(keyed(Path::kSse2, true), scalar) << width << " " << i;
      EXPECT_EQ(keyed(Path::kSse2, false), scalar) << width << " " << i;
      // Built with SSE2, then turned off by the host: the scalar pixels.
      EXPECT_EQ(keyed.operator()<ScalarAfterwards>(Path::kSse2, false), scalar) << width << " " << i;
    }
  }
}

// An output keyed in place that masks itself from a few lines on, by a channel that the run leaves, takes weights from
// rows that other rows may have written: the rows of 4:2:2 take the fill's colour whatever the mode. Every concurrency
// gives the bytes of one thread.
TEST(DyadicLumaKeyer, AnOutputThatMasksItselfFromElsewhereGivesOneThreadsBytes) {
  for (const _hmwUID& format : {OXELUID_CbYCrY_16, OXELUID_CbYCrYA_24, OXELUID_RGBA_RAW_32}) {
    for (const unsigned mode : {unsigned(koJXModeAlpha), unsigned(koJXModeChannel0)}) {
      for (const koJXImageChannel channel : {koJXImageChannelLuma, koJXImageChannel1}) {
        // Starts empty for each combination of format, mode and channel. The concurrency of 1
        // comes first in the list, so the single-threaded bytes are what the later runs are held
        // to.
        std::optional<Frame> expected;
        for (const unsigned concurrency : {1u, 4u, 0u}) {
          SCOPED_TRACE(testing::Message() << FormatName(format) << ", mode " << mode << ", channel " << int(channel)
                                          << ", concurrency " << concurrency);
          // The frame is key source, mask and output in one, so a run destroys its own input. It
          // is filled again from the same seed each time to give every concurrency the same start.
          Frame output = Frame::Noise(format, 24, 200, 1);
          const Frame fill = Frame::Noise(format, 24, 200, 2);
          koJXDyadicLumaKeyer keyer;
          Connect(keyer, output.Image2(), fill.Image2(), output.Image2());
          keyer.SetLumaCurve(0.5, 0.1, 0.1);
          keyer.SetROI({0, 0, 24, 196});
          // The region starts at row 0 but the mask rectangle at row 3, so row 0 is weighted by
          // row 3 of the very image being written. With 196 rows both fit in the 200 of the frame:
          // 3 + 196 = 199.
          keyer.SetMask({0, 3, 24, 196}, output.Image2(), channel);
          keyer.SetProcessingMode(mode);
          keyer.SetProcessingConcurrency(concurrency);
          // Some combinations may be refused, such as a channel that the format cannot offer. The
          // break leaves just the concurrency loop, and the next channel goes on.
          if (keyer.Execute() != oxelSuccess) break;
          if (!expected) {
            expected = output;
          } else {
            EXPECT_TRUE(SameBytes(output, *expected));
          }
        }
      }
    }
  }
}

TEST(DyadicLumaKeyer, RefusesParametersOutOfRange) {
  const Frame frame(OXELUID_RGBA_RAW_32, 2, 1);
  // The limits themselves are allowed, as the case with offset -1 and gain 0 shows. The curve 0.6,
  // 0.4 fails because its second threshold is below the first.
  const std::vector<std::pair<std::function<void(koJXDyadicLumaKeyer&)>, int>> cases = {
      {[](auto& k) { k.m_KeyTolerance = 1.2; }, oxelFailure},
      {[](auto& k) { k.m_Gain = 2.5; }, oxelFailure},
      {[](auto& k) { k.m_Offset = -1.5; }, oxelFailure},
      {[](auto& k) { k.SetLumaCurve(0.6, 0.4); }, oxelFailure},
      {[](auto& k) { k.m_Offset = -1, k.m_Gain = 0; }, oxelSuccess},
      {[](auto& k) { k.m_ColorModel = oxelColorModelRGB; }, oxelFailure},
  };
  for (const auto& [change, result] : cases) {
    LumaKeyer keyer(frame, frame);
    change(keyer);
    EXPECT_EQ(keyer.Verify(), result);
    // This keyer refuses by the return value alone and records no code, so a caller that looks
    // only at the last error would take a refusal for a success.
    EXPECT_EQ(keyer.GetLastError().GetErrorCode(), oxelErrNone);
  }
}

TEST(DyadicLumaKeyer, KeysGreyByTheTwoThresholdCurve) {
  const Frame key = Frame::FromRow(OXELUID_RGBA_RAW_32, {103, 103, 103, 0, 51, 51, 51, 0, 204, 204, 204, 0});
  const Frame fill = Frame::FromRow(OXELUID_RGBA_RAW_32, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  LumaKeyer keyer(key, fill);
  keyer.SetLumaCurve(0.2, 0.6);
  keyer.m_StraightMix = 0;
  keyer.SetDominantInput(keyer.b);
  // The alpha is the key, rising from 0 at 0.2 to full at 0.6. In bytes these are 51 and 153, so
  // grey 103 gives (103 - 51) / 102 * 255 = 130, 51 gives 0 and 204 stays at 255. The colours are
  // the fill's own and are not scaled, even where the key is 0.
  EXPECT_EQ(keyer.VerifyAndRun().Row(), Samples(1, 2, 3, 130, 5, 6, 7, 0, 9, 10, 11, 255));
  // The 0 set before the run does not last: without a background the keyer puts the member back to
  // 1.
  EXPECT_EQ(keyer.m_StraightMix, 1);
}

TEST(DyadicLumaKeyer, CurveLevelsBeyondUnitySaturate) {
  // Inside the span the level is the key; a level past the sample's range stops at its end instead of wrapping.
  struct Case {
    // The expected alpha is the level in the format's samples: 1.01 * 16384 rounds to 16548, which
    // S2.14 can hold above unity, while 3 * 16384 = 49152 stops at 32767. In 8 bits 1.01 * 255 is
    // already past the end and gives 255.
    double level;
    _hmwUID format;
    double alpha;
  };
  const Case cases[] = {
      {1.01, OXELUID_RGBA_RAW_32, 255}, {-0.5, OXELUID_RGBA_RAW_32, 0},   {1.01, OXELUID_RGBA_S2_14, 16548},
      {3, OXELUID_RGBA_S2_14, 32767},   {-3, OXELUID_RGBA_S2_14, -32768}, {1.01, OXELUID_CbYCrYA_24, 255},
      {-0.5, OXELUID_CbYCrYA_24, 0},
  };
  for (const auto& [level, format, alpha] : cases) {
    SCOPED_TRACE(level);
    // The formats that are not RGB need a full pair of pixels, and their alpha lies outside the
    // row of colour samples, so both the input and the result go through separate calls.
    const bool pairs = !oxelIsFormatRGB(format);
    const Frame key = pairs ? Frame::FromRow(format, {128, 126, 128, 126}, {7, 7})
                            : Frame::Solid(format, 2, 1, {oxelIsFormatS2_14(format) ? 8192.0 : 128.0, 0, 0, 0});
    LumaKeyer keyer(key, key);
    // The luma of either key frame lies between the positions 0 and 2, so the last argument alone
    // decides the key and the other two levels play no part.
    keyer.SetLumaCurve(-1, 0, 2, 3, 0, 0, level);
    const Frame& out = keyer.VerifyAndRun();
    EXPECT_EQ(pairs ? out.AlphaRow() : Samples(out.Pixel(0)[3], out.Pixel(1)[3]), Samples(alpha, alpha));
  }
}

TEST(DyadicLumaKeyer, BandCurveAndSwitches) {
  // Luma 0.5 keys out, 0.35 half, 0.2 keeps; the matte map, inversion and show matte follow.
  const Frame key = Frame::FromRow(OXELUID_RGBA_FLOAT, {0.5, 0.5, 0.5, 0, 0.35, 0.35, 0.35, 0, 0.2, 0.2, 0.2, 0});
  const Frame fill =
      Frame::FromRow(OXELUID_RGBA_FLOAT, {0.1, 0.2, 0.3, 0.25, 0.1, 0.2, 0.3, 0.25, 0.1, 0.2, 0.3, 0.25});
  LumaKeyer keyer(key, fill);
  // The three numbers are a centre, a half width and a softness: luma from 0.4 to 0.6 keys out,
  // and the key climbs back to 1 over the next 0.1. Luma 0.35 is halfway from 0.4 to 0.3, hence
  // 0.5.
  keyer.SetLumaCurve(0.5, 0.1, 0.1);
  keyer.SetDominantInput(keyer.b);
  Samples keys = keyer.Run().AlphaRow();
  EXPECT_NEAR(keys[0], 0, 1e-6);
  EXPECT_NEAR(keys[1], 0.5, 1e-5);
  EXPECT_NEAR(keys[2], 1, 1e-6);
  // The key becomes the smaller of itself and the fill's alpha, so 0.5 drops to 0.25.
  keyer.m_MinWithFillAlpha = 1;
  keys = keyer.Run().AlphaRow();
  EXPECT_NEAR(keys[1], 0.25, 1e-6);
  keyer.m_MinWithFillAlpha = 0;
  keyer.m_InvertKey = 1;
  keyer.m_ShowMatte = 1;
  // The first pixel had key 0, which inversion turns into 1. The matte then replaces the fill's
  // red of 0.1, and the alpha is written as fully opaque.
  const Samples shown = keyer.Run().Pixel(0);
  EXPECT_NEAR(shown[0], 1, 1e-6);
  EXPECT_EQ(shown[3], 1);
}

TEST(DyadicLumaKeyer, KeepsTheDominantChannelsAndMaskedPixels) {
  const Frame key = Frame::Solid(OXELUID_RGBA_RAW_32, 3, 1, {255, 255, 255, 0});
  const Frame fill = Frame::Solid(OXELUID_RGBA_RAW_32, 3, 1, {10, 20, 30, 40});
  LumaKeyer keyer(key, fill, koJXModeColor);
  // Just the colour channels are processed here. White keys in fully, so the colours are the
  // fill's, while alpha is carried over from the dominant input and stays 0.
  EXPECT_EQ(keyer.Run().Pixel(0), Samples(10, 20, 30, 0));  // alpha from input A, the dominant one
  keyer.SetProcessingMode(koJXModeAllChannels);
  // The mask blends between input A and the keyed pixel. At weight 128 red is 255 - 245 * 128 /
  // 255 = 132 and alpha, from 0 towards a key of 255, is 128. Weight 0 gives A untouched.
  const Samples masked = keyer.Through(Frame::FromRow(OXELUID_MONO_RAW_8, {0, 128, 255})).Row();
  EXPECT_EQ(masked, Samples(255, 255, 255, 0, 132, 137, 142, 128, 10, 20, 30, 255));
}

TEST(DyadicLumaKeyer, OutsideTheCropBoxTheKeyIsZeroBeforeTheMatteMap) {
  const Frame key = Frame::Solid(OXELUID_RGBA_RAW_32, 4, 1, {255, 255, 255, 255});
  LumaKeyer keyer(key, key);
  // Only columns 1 and 2 are inside the box. The pixels outside are still written, with a key of
  // 0, which is why the inversion below turns them to 255.
  keyer.SetCropBox({1, 0, 2, 1});
  EXPECT_EQ(keyer.Run().AlphaRow(), Samples(0, 255, 255, 0));
  keyer.m_InvertKey = 1;
  EXPECT_EQ(keyer.Run().AlphaRow(), Samples(255, 0, 0, 255));
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(i / 2 + 7);
  // The matte map is applied before the inversion. Outside the box key 0 maps to 7 and inverts to
  // 248; inside, 255 maps to 127 + 7 = 134 and inverts to 121. In the opposite order the two would
  // come out as 134 and 7.
  keyer.m_pMatteMapLUT = table;
  EXPECT_EQ(keyer.Run().AlphaRow(), Samples(248, 121, 121, 248));
}

TEST(DyadicLumaKeyer, WritesNothingForAFormatItCannotKey) {
  const Frame frame(OXELUID_RGB_RAW_24, 4, 1);
  LumaKeyer keyer(frame, frame);
  EXPECT_EQ(ExecuteError(keyer), oxelErrFormatNotSupported);
}

TEST(DyadicLumaKeyer, StopsWhereTheInterruptAsks) {
  const Frame key = Frame::Solid(OXELUID_RGBA_RAW_32, 2, 4, {255, 255, 255, 0});
  LumaKeyer keyer(key, key);
  InterruptOnceStarted(keyer);
  // An interrupt is not an error: Execute reports success, the first row is finished and the
  // second keeps its blank samples. A caller cannot tell from the result alone that the image is
  // incomplete.
  EXPECT_EQ(keyer.Execute(), oxelSuccess);
  EXPECT_EQ(keyer.output.Pixel(0, 0), Samples(255, 255, 255, 255));
  EXPECT_EQ(keyer.output.Pixel(0, 1), Samples(0, 0, 0, 0));
}

// The method is a member and not a constructor argument, so this helper lets the lists of makers
// below create a ready-set effect in one expression.
std::unique_ptr<koJXSpillCorrection> SpillCorrection(int method) {
  auto correction = std::make_unique<koJXSpillCorrection>();
  correction->m_Method = method;
  return correction;
}

TEST(KeyEffectsOfOnePass, RefuseInExecuteWithTheCodeThatVerifyGives) {
  // They run their images whole, and take no alpha in each pixel: whatever Verify finds first, Execute refuses the
  // call with that code, or with its own where Verify records none, and writes nothing.
  const std::vector<_hmwUID> formats = FormatsWhere(
      [](const _hmwUID& format) { return oxelIsFormatYCCA(format) && !oxelIsFormatWithSeparateAlpha(format); });
  // Stops the test if the filter no longer finds its ten formats, since a short or empty list
  // would let the sweep pass with little or nothing tried.
  ASSERT_EQ(formats.size(), 10u);
  using Cases = RefusalCases<koJXDyadicPixelProcBase>;
  ExpectExecuteRefusesWithTheCodeOfVerify<koJXDyadicPixelProcBase>({
      .formats = formats,
      .makes = {[] { return std::make_unique<koJXDyadicLumaKeyer>(); },
                [] { return std::make_unique<koJXDyadicChromaKeyer>(); },
                // Without its tables, which it keys 4:4:4:4 with.
                [] { return std::make_unique<koJXDyadicSpectraKeyer>(); }, [] { return SpillCorrection(1); },
                [] { return SpillCorrection(5); }, [] { return std::make_unique<koJXSpectraPlotImg>(); }},
      .set_ups = {Cases::AsConnected,
                  [](koJXDyadicPixelProcBase& e, const RefusalFrames&) {
                    e.SetProcessingMode(koJXModeColor | koJXModeSkipOddLines);
                  },
                  [](koJXDyadicPixelProcBase& e, const RefusalFrames&) {
                    e.SetROI({1, 0, 4, 2}), e.SetOutputOffset({1, 0});
                  },
                  Cases::UnderTheMask,
                  [](koJXDyadicPixelProcBase& e, const RefusalFrames& f) {
                    e.SetMask(f.mask.Bounds(), f.mask, koJXImageChannelMono), e.SetROI({1, 0, 4, 2});
                  }},
      .every_call_refused = true,
      .verify_may_record_no_code = true,
  });
}

TEST(Keyers, RefuseAFormatThatTheirRowsDoNotTakeWithTheCodeOfVerify) {
  // Off 4:4:4:4, on formats that the rows cannot key, Verify finds a mask, a region or a mode first: Execute refuses
  // with Verify's code, and writes nothing. The linear keyer's own oxelErrFormatNotRGB is its header's exception.
  using Cases = RefusalCases<koJXImgProc>;
  const RefusalTally tally = ExpectExecuteRefusesWithTheCodeOfVerify<koJXImgProc>({
      .formats = {OXELUID_CbYCrY_16, OXELUID_CbYCrY_FLOAT, OXELUID_CbYCrY_V210, OXELUID_RGB_RAW_24, OXELUID_DIB_RAW_32,
                  OXELUID_RGBA_HALF, OXELUID_HLSA_RAW_32},
      .makes = {[] { return std::make_unique<koJXDyadicLumaKeyer>(); },
                [] { return std::make_unique<koJXDyadicChromaKeyer>(); },
                [] { return std::make_unique<koJXDyadicSpectraKeyer>(); }, [] { return SpillCorrection(1); },
                [] { return SpillCorrection(5); }, [] { return std::make_unique<koJXSpectraPlotImg>(); },
                [] { return std::make_unique<koJXLumaKeyer>(); }, [] { return std::make_unique<koJXChromaKeyer>(); },
                [] { return std::make_unique<koJXYUVKeyer>(); }, [] { return std::make_unique<koJXBlueGreenKeyer>(); },
                [] { return std::make_unique<koJXChromaReplace>(); },
                [] { return std::make_unique<koJX2InputLumaKeyer>(); },
                [] { return std::make_unique<koJX3InputsChromaKeyer>(); },
                [] { return std::make_unique<koJX3InputsLumaKeyer>(); },
                [] { return std::make_unique<koJX3InputsSpectraKeyer>(); },
                [] { return std::make_unique<koJXChromaKeyImg>(); }, [] { return std::make_unique<koJXLumKeyImg>(); }},
      .set_ups = {Cases::UnderTheMask, Cases::UnderAMaskOfAnotherDepth, Cases::OnAlphaAlone,
                  Cases::OverARegionOffTheFrames},
      // One input, two or three.
      .connect =
          [](koJXImgProc& effect, const RefusalFrames& f, IHMWUnknown* out) {
            // The effect's base class decides how many inputs it gets. The makers return a common
            // base pointer, so the type has to be found at run time.
            if (auto* three = dynamic_cast<koJXMultiImgProc*>(&effect)) {
              IWGImage* inputs[] = {f.a, f.b, f.c};
              three->SetInputImages(inputs, 3);
              three->SetOutputImg(out);
            } else if (auto* one = dynamic_cast<koJXMonadicImgProc*>(&effect)) {
              Connect(*one, f.a, out);
            } else {
              // This is the last case and the result of the cast is dereferenced at once, so an
              // effect added to the makers has to derive from one of the three classes tried here.
              Connect(*dynamic_cast<koJXDyadicImgProc*>(&effect), f.a, f.b, out);
            }
          },
      .verify_may_record_no_code = true,
  });
  // The floors make sure that the sweep really met refusals in number, which a table of set-ups
  // that no longer trigger them would otherwise hide.
  EXPECT_GT(tally.refused, 300);
  EXPECT_GT(tally.before_the_format, 120);
}

// ---- The 4:2:2 rows, with a background, through DoEffect on views

struct Views {
  // Wraps the frames in the views that DoEffect takes. The mask view is left as constructed, so
  // these runs are unmasked, and the frames must outlive the struct.
  Views(const Frame& key, const Frame& fill, const Frame& back, Frame& out)
      : key_source(key), fill_view(fill), background(back), output(out) {}
  koJXImageHelper key_source, fill_view, background, output, mask;
};

TEST(LumaKeyerBase, MixesPairsOverABackground) {
  // The even pixel keys out and the odd one keeps: the odd pixel's Cr follows the even pixel's key.
  const Frame key = Frame::FromRow(OXELUID_CbYCrYA_24, {128, 16, 128, 235}, {0, 0});
  const Frame fill = Frame::FromRow(OXELUID_CbYCrYA_24, {100, 200, 150, 210}, {255, 255});
  const Frame back = Frame::FromRow(OXELUID_CbYCrYA_24, {60, 50, 70, 40}, {200, 100});
  Frame out = fill.Blank();
  Views views(key, fill, back, out);
  koJXLumaKeyerBase keyer;
  keyer.SetLumaCurve(0.2, 0.6);
  // DoEffect is called without the preparation of a full run, so the box that AdjustCrop would
  // have filled is set here to cover both pixels.
  keyer.m_AdjustedCropBox = {0, 0, 2, 1};
  koJXDyadicLumaKeyer processor;
  ASSERT_EQ(keyer.DoEffect(&processor, views.key_source, views.fill_view, &views.background, views.fill_view,
                           views.output, views.mask, {0, 0, 2, 1}, koJXModeAllChannels, 1, 0),
            oxelSuccess);
  // Luma 16 is black and keys to 0, so the even pixel is the background's 60, 50, 70; luma 235 is
  // white and keeps the fill's 210. The pair's one Cb and Cr go with the even pixel, which is why
  // 70 and not 150 stands beside the kept pixel.
  EXPECT_EQ(out.Row(), Samples(60, 50, 70, 210));
  EXPECT_EQ(out.AlphaRow(), Samples(200, 255));

  // Premultiplied background: key 128 by a curve level.
  keyer.SetLumaCurve(0, 0, 1, 1, 0.5, 0.5, 0.5);
  // All three levels of the curve are the same, so both pixels get key 128 whatever their luma.
  // That leaves the mixing formula as the only thing under test.
  keyer.m_StraightMix = 0;
  ASSERT_EQ(keyer.DoEffect(&processor, views.key_source, views.fill_view, &views.background, views.fill_view,
                           views.output, views.mask, {0, 0, 2, 1}, koJXModeAllChannels, 1, 0),
            oxelSuccess);
  // q = m(50, 200) = 39, luma 39 + m(128, 161) = 120; chroma p = m(60, 200) = 47, 47 + m(128, 53) = 74.
  EXPECT_EQ(out.Sample(0, 0, 0), 74);
  EXPECT_EQ(out.Sample(0, 0, 1), 120);
  // Alpha 128 + m(200, 127) = 228.
  EXPECT_EQ(out.Alpha(0), 228);
}

/// The shape of the three-input keyers: the key source, the fill and the background are the first three slots.
struct ThreeInputLumaKeyer
    : kojx::KeyerEffect<"ThreeInputLumaKeyer", koJXLumaKeyerBase, koJXMultiImgPixelProc, kojx::KeyerRun::kPlain> {
  // The slots follow the order given to SetInputImages. The background goes in by address because
  // that parameter may be null, for a key without a background. Slot 0 is passed twice, as the key
  // source and in the place where the two-input calls pass the fill again.
  int DoEffect() override {
    return koJXLumaKeyerBase::DoEffect(this, m_ppSlotViews[0], m_ppSlotViews[1], &m_ppSlotViews[2], m_ppSlotViews[0],
                                       m_oOutputView, m_oMaskView, m_oEffectRegion, m_nProcessingMode,
                                       m_nProcessingConcurrency, GetClampAlphaWhenUsedAsOpacity());
  }
};

TEST(LumaKeyerBase, MixesRgbaOverABackgroundInAThreeInputEffect) {
  const Frame key = Frame::FromRow(OXELUID_RGBA_RAW_32, {9, 9, 9, 9});
  const Frame fill = Frame::FromRow(OXELUID_RGBA_RAW_32, {200, 200, 200, 0});
  const Frame back = Frame::FromRow(OXELUID_RGBA_RAW_32, {100, 100, 100, 128});
  Frame out = key.Blank();
  IWGImage* inputs[] = {key, fill, back};
  ThreeInputLumaKeyer keyer;
  keyer.SetInputImages(inputs, 3);
  keyer.SetOutputImg(out);
  keyer.SetProcessingMode(koJXModeAllChannels);
  // 128 / 255 lands exactly on the 8-bit key 128. As the curve is flat, the grey of 9 in the key
  // source has no influence on the result.
  const double half = 128.0 / 255;
  keyer.SetLumaCurve(0, 0, 1, 1, half, half, half);
  ASSERT_TRUE(VerifiesAndExecutes(keyer));
  // 100 + m(128, 100); the alpha 128 + m(128, 127).
  EXPECT_EQ(out.Pixel(0), Samples(150, 150, 150, 192));
  // The same keyer and output are used again. The inputs are separate frames, so the second run
  // starts from the same data, and only the way of mixing changes.
  keyer.m_StraightMix = 0;
  ASSERT_TRUE(VerifiesAndExecutes(keyer));
  // p = m(128, 100) = 50, then 50 + m(128, 150).
  EXPECT_EQ(out.Pixel(0), Samples(125, 125, 125, 192));
}

TEST(LumaKeyerBase, ShowsThe8BitMatteAtVideoLevels) {
  const Frame key = Frame::FromRow(OXELUID_CbYCrY_16, {128, 235, 128, 16});
  Frame out = key.Blank();
  Views views(key, key, key, out);
  koJXLumaKeyerBase keyer;
  keyer.SetLumaCurve(0.2, 0.6);
  keyer.m_ShowMatte = 1;
  keyer.m_AdjustedCropBox = {0, 0, 2, 1};
  koJXDyadicLumaKeyer processor;
  // No background is passed, which the null pointer says.
  ASSERT_EQ(keyer.DoEffect(&processor, views.key_source, views.fill_view, nullptr, views.fill_view, views.output,
                           views.mask, {0, 0, 2, 1}, koJXModeAllChannels, 1, 0),
            oxelSuccess);
  // The keys 255 and 0 appear as luma 235 and 16, the ends of the video range, and both chroma
  // samples are the neutral 128.
  EXPECT_EQ(out.Row(), Samples(128, 235, 128, 16));
}

TEST(LumKeyImg, TakesOneFormat) {
  const uint8_t table[256] = {};
  EXPECT_EQ(AcceptedFormats<koJXLumKeyImg>([&](koJXLumKeyImg& key) { key.SetLuminanceMapLUT(table); }).size(), 1u);
}

TEST(LumaKeyerBase, MatteMapsFloatKeysByInterpolation) {
  // One entry more than 16384 gives both ends of the key range 0 to 1 an entry of their own, so
  // 0.5 falls exactly on entry 8192.
  std::vector<float> table(16385);
  for (size_t i = 0; i < table.size(); ++i) table[i] = float(i) * 2;
  EXPECT_EQ(ConvertAlphaUsingMatteMapLUT(table.data(), 0.5f), table[8192]);
  EXPECT_EQ(ConvertAlphaUsingMatteMapLUT(table.data(), 0.25f), table[4096]);
  // A key above 1 takes the last entry instead of reading past the table. Without a table the key
  // comes back unchanged.
  EXPECT_EQ(ConvertAlphaUsingMatteMapLUT(table.data(), 2.0f), table[16384]);
  EXPECT_EQ(ConvertAlphaUsingMatteMapLUT<float>(nullptr, 0.3f), 0.3f);
  // Halfway between entries 1 and 2, which hold 2 and 4, the result is 3.
  EXPECT_FLOAT_EQ(ConvertAlphaUsingMatteMapLUT(table.data(), 1.5f / 16384), 3.0f);
}

/// The keyers on koJXKeyerBase that take 4:2:2 key a region's pixels in pairs from its first column and read each
/// input's chroma sample where the output has its own: Execute refuses each placement that Verify refuses for cutting
/// pairs, with its code and before it writes, and keeps whole the pairs of each one that it takes.
TEST(KeyerBase, ExecuteRefusesThePlacementsThatCutPairsAsVerifyDoes) {
  const std::vector<_hmwUID> formats = {OXELUID_CbYCrY_16, OXELUID_YCC_422_16};
  const auto expect = [&]<class Effect>(std::type_identity<Effect>) {
    SCOPED_TRACE(Effect::m_ClassName);
    const PairSweep sweep = ExpectExecuteKeepsThePairsThatVerifyKeeps<Effect>(
        formats, [](Effect&) {}, false);
    // At least one placement must be accepted, or the check that pairs stay whole would have
    // nothing to look at. More are refused than accepted, as an odd column anywhere is enough to
    // cut a pair.
    EXPECT_GT(sweep.accepted, 0);
    EXPECT_GT(sweep.refused, sweep.accepted);
  };
  expect(std::type_identity<koJXYUVKeyer>());
  expect(std::type_identity<koJXChromaKeyerYUV>());
  expect(std::type_identity<koJX2InputLumaKeyer>());
}

}  // namespace
}  // namespace jxtest
