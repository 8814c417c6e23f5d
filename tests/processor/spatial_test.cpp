/*
 * Checks the base class of filters that read a neighbourhood: how it fills the border round the
 * input, places regions and masks, hands out start pointers and refuses calls. Neighbor copies a
 * pixel from a corner of its neighbourhood, so its output shows the border directly; Walker reads
 * the same set-up through raw pointers and jumps. The refusal tests compare the codes of Verify
 * and Execute, and several also compare the output's bytes with a copy taken before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "jx/processor/spatial_processor.h"
#include "processor/mask_overreach.h"
#include "support/effect_contract.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

/// Gives each pixel its neighbour at (side, side) times the integer radius, which shows what lies in the border.
class Neighbor : public koJXMonadicSpatialProc {
 public:
  int Verify() override { return koJXMonadicSpatialProc::Verify(); }
  int IsOverscanSupportedByDoEffect() override { return overscan; }

  int DoEffect() override {
    return ForEachRow({.parallel = true}, [&](const kojx::Row& row) {
      // With a radius above 0 this address leaves the input at its edges. It is readable because
      // the border has been prepared before DoEffect runs.
      const uint8_t* in = m_oInputView.GetPixelPtr(row.x + side * m_oIntRadius.x, row.y + side * m_oIntRadius.y);
      std::memmove(row.out, in, size_t(row.width) * m_oInputView.m_PixelStep);
    });
  }

  int side = -1;
  bool overscan = false;
};

/// Adds the mask to what the start pointer addresses, in 8-bit mono, walking with the jumps and SkipLine.
class Walker : public Neighbor {
 public:
  // Needs a mask and 8-bit mono images: the mask pointer is read without a check, and a pixel of
  // input or output is taken as one byte.
  int DoEffect() override {
    void* in = m_pInStart;
    void* out = m_pOutStart;
    void* mask = m_pMaskStart;
    const auto bytes = [](void* pointer) { return static_cast<uint8_t*>(pointer); };
    const int width = m_oProcessedRegion.size.x;
    int row_is_even = m_bFirstLineEven;
    for (int y = 0; y < m_oProcessedRegion.size.y; ++y) {
      // On a skipped row SkipLine itself moves the three pointers on, since continue passes over
      // the steps below. It also keeps track of the parity, which this loop does not change.
      if (SkipLine(row_is_even, &out, &in, &mask)) continue;
      for (int x = 0; x < width; ++x) bytes(out)[x] = uint8_t(bytes(in)[x] + bytes(mask)[x * m_nMaskPixelSize]);
      in = bytes(in) + width + m_nInJump;
      out = bytes(out) + width + m_nOutJump;
      mask = bytes(mask) + width * m_nMaskPixelSize + m_nMaskJump;
    }
    return oxelSuccess;
  }
};

TEST(Spatial, KeepsTheContract) {
  for (const koJXEdgeMode mode : {koJXEdgeModeColor, koJXEdgeModeWrap, koJXEdgeModeRepeat, koJXEdgeModeMirror}) {
    const auto set_up = [&](Neighbor& filter) {
      filter.SetRadius(4, 3);
      filter.SetEdgeMode(mode);
    };
    EXPECT_TRUE(KeepsContract<Neighbor>(
        set_up, {.formats = {OXELUID_MONO_RAW_8_TD, OXELUID_RGBA_FLOAT, OXELUID_CbYCrYA_24}, .in_place = true}));
  }
}

TEST(Spatial, FillsTheBorderAsTheEdgeModeSays) {
  // The sign of reach picks the side and its size the distance. Mirror repeats the edge pixel, so
  // three pixels have a period of 6: position 10 is 4 within it, which counts back to index 1, the
  // value 2. Wrap takes 7 modulo 3 to index 1, also 2.
  const struct {
    koJXEdgeMode mode;
    int reach;
    Samples expected;
  } cases[] = {
      {koJXEdgeModeColor, -2, {255, 255, 1}}, {koJXEdgeModeColor, 1, {2, 3, 255}},  //
      {koJXEdgeModeWrap, -2, {2, 3, 1}},      {koJXEdgeModeWrap, 7, {2, 3, 1}},     //
      {koJXEdgeModeRepeat, -7, {1, 1, 1}},    {koJXEdgeModeRepeat, 1, {2, 3, 3}},   //
      {koJXEdgeModeMirror, -2, {2, 1, 1}},    {koJXEdgeModeMirror, 10, {2, 1, 1}},  //
  };
  const Frame row = Frame::FromRow(OXELUID_MONO_RAW_8, {1, 2, 3});
  const Frame column = Frame::FromRows(OXELUID_MONO_RAW_8, {{1}, {2}, {3}});
  for (const auto& c : cases) {
    for (const bool vertical : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", reach " << c.reach << ", vertical " << vertical);
      const Frame& in = vertical ? column : row;
      Frame out = in.Blank();
      // The 0.9 shows that the integer radius is cut, not rounded: 2.9 has to reach 2 pixels.
      const float radius = float(std::abs(c.reach)) + 0.9f;
      Neighbor filter;
      filter.side = c.reach < 0 ? -1 : 1;
      Connect(filter, in, out);
      filter.SetRadius(vertical ? 0 : radius, vertical ? radius : 0);
      filter.SetEdgeMode(c.mode);
      filter.SetEdgeColor({1, 1, 1, 1});
      ASSERT_EQ(filter.Execute(), oxelSuccess);
      EXPECT_EQ(vertical ? Samples(out.Sample(0, 0), out.Sample(0, 1), out.Sample(0, 2)) : out.Row(), c.expected);
    }
  }
}

TEST(Spatial, PassesPixelsOutsideTheMaskRectangleThroughInAShiftedRunInPlace) {
  Frame frame = Frame::FromRow(OXELUID_MONO_RAW_8, {1, 2, 3, 4, 5, 6});
  Neighbor filter;
  Connect(filter, frame, frame);
  filter.SetRadius(1, 0);
  // Input x -1 to 4 goes to output x 0 to 5. Output 0 has no input and gets the default colour.
  // The rectangle covers input 2 and 3, which take their left neighbours, 2 and 3; the rest pass
  // through as 1, 2 and 5. As pixels move to the right within one row, a copy that read what it
  // had already written would spread them.
  filter.SetROI({-1, 0, 6, 1});
  filter.SetMask({2, 0, 2, 1}, nullptr, koJXImageChannelMono);
  filter.SetDefaultColor({1, 1, 1, 1});
  ASSERT_EQ(filter.Execute(), oxelSuccess);
  EXPECT_EQ(frame.Row(), Samples(255, 1, 2, 2, 3, 5));
}

TEST(Spatial, StartPointersAndSkipLineWalkTheRegion) {
  Frame in(OXELUID_MONO_RAW_8, 4, 5);
  in.Paint([](int x, int y) { return 10 * y + x; });
  Frame mask(OXELUID_RGBA_RAW_32, 2, 4);
  mask.Paint([](int x, int y) { return Samples(0, 0, 50 * y + x, 0); });

  for (const bool overscan : {false, true}) {
    Frame out = in.Blank();
    Walker walker;
    walker.overscan = overscan;
    Connect(walker, in, out);
    walker.SetRadius(1);
    walker.SetROI({1, 1, 2, 3});
    walker.SetOutputOffset({0, 1});
    walker.SetMask({1, 0, 2, 4}, mask, koJXImageChannel2);
    // Input rows 1 to 3 go to the same output rows, and row 2 is skipped. Without overscan the
    // start is input (0, 0), so the first sum is 0 + 50, and row 3 begins with 20 + 150. With
    // overscan it is (1, 1), which adds 11.
    walker.SetProcessingMode(koJXModeColor | koJXModeSkipEvenLines);
    ASSERT_EQ(walker.Execute(), oxelSuccess);
    // The start pointer is on the corner of the neighbourhood or, with overscan, on the pixel itself.
    const int centered = overscan ? 11 : 0;
    EXPECT_EQ(out.Row(1), Samples(50 + centered, 52 + centered, 0, 0));
    EXPECT_EQ(out.Row(2), Samples(0, 0, 0, 0));
    EXPECT_EQ(out.Row(3), Samples(170 + centered, 172 + centered, 0, 0));
  }
}

TEST(Spatial, PrepareDataRefusesAMaskThatItsRowsWouldReadPast) {
  ExpectPrepareDataRefusesMasksReadPast<Walker>([](Walker& walker, const Frame& in, const Frame& out) {
    Connect(walker, in, out);
    walker.SetRadius(1);
  });
  // What passes the checks prepares as before.
  const Frame in = Frame::Noise(OXELUID_MONO_RAW_8, 4, 3);
  Frame out = in.Blank();
  const Frame mask = Frame::Solid(OXELUID_MONO_RAW_8, 4, 3, {7});
  Walker walker;
  Connect(walker, in, out);
  walker.SetRadius(1);
  walker.SetMask({0, 0, 4, 3}, mask, koJXImageChannelMono);
  // These steps are called one by one in place of Execute: ProcessData relies on what PrepareData
  // set up, and CleanData comes last.
  ASSERT_EQ(walker.PrepareData(), oxelSuccess);
  EXPECT_EQ(walker.ProcessData(), oxelSuccess);
  walker.CleanData();
  EXPECT_EQ(out.Sample(1, 1), double(uint8_t(int(in.Sample(0, 0)) + 7)));
}

TEST(Spatial, RefusesWhatItCannotBorder) {
  // The sign has to be judged on the float, as -0.5 would be cut to 0, and NAN is not less than 0
  // either. A radius of 1 << 20 on both axes asks for a bordered image of about 2^21 by 2^21
  // bytes, which Verify allows and Execute cannot get.
  const struct {
    float radius;
    int edge_mode;
    _hmwUID format;
    int from_verify, from_execute;
  } cases[] = {
      {-0.5f, koJXEdgeModeWrap, OXELUID_MONO_RAW_8, oxelErrRadiusOutOfRange, oxelErrRadiusOutOfRange},
      {NAN, koJXEdgeModeWrap, OXELUID_MONO_RAW_8, oxelErrRadiusOutOfRange, oxelErrRadiusOutOfRange},
      {INFINITY, koJXEdgeModeWrap, OXELUID_MONO_RAW_8, oxelErrRadiusOutOfRange, oxelErrRadiusOutOfRange},
      {1 << 30, koJXEdgeModeWrap, OXELUID_MONO_RAW_8, oxelErrNone, oxelErrOutOfMemory},
      {1 << 20, koJXEdgeModeWrap, OXELUID_MONO_RAW_8, oxelErrNone, oxelErrOutOfMemory},
      {1, 5, OXELUID_MONO_RAW_8, oxelErrInvalidEdgeMode, oxelErrInvalidEdgeMode},
      {1, koJXEdgeModeWrap, OXELUID_CbYCrY_V210, oxelErrNone, oxelErrFormatNotSupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    const Frame in(c.format, 6, 2), out(c.format, 6, 2);
    Neighbor filter;
    Connect(filter, in, out);
    filter.SetRadius(c.radius);
    filter.SetEdgeMode(koJXEdgeMode(c.edge_mode));
    EXPECT_EQ(VerifyError(filter), c.from_verify);
    EXPECT_EQ(ExecuteError(filter), c.from_execute);
  }
}

TEST(Spatial, RefusesAMaskOnYCbCrBeforeThePairsThatItCuts) {
  const Frame in(OXELUID_CbYCrY_16, 6, 2), mask(OXELUID_MONO_RAW_8, 6, 2);
  Frame out(OXELUID_CbYCrY_16, 6, 2);
  const Frame before = out;
  Neighbor filter;
  // The rectangle starts at x 1, inside a pair, so the call has two causes for refusal, and the
  // mask's code must win.
  Connect(filter, in, out).SetMask({1, 0, 6, 2}, mask, koJXImageChannelMono);
  EXPECT_EQ(VerifyError(filter), oxelWarnMaskNotSupported);
  EXPECT_EQ(ExecuteError(filter), oxelWarnMaskNotSupported);
  EXPECT_TRUE(SameBytes(out, before));
}

// A mask of V210 words, which Verify refuses before it asks where the region lies or for the input, gives its code to
// such a call in Execute too.
TEST(Spatial, RefusesAMaskOfV210WordsBeforeTheRegionAndTheInput) {
  const Frame in(OXELUID_MONO_RAW_8, 6, 2), mask(OXELUID_CbYCrY_V210, 6, 2);
  Frame out(OXELUID_MONO_RAW_8, 6, 2);
  const Frame before = out;
  for (const bool has_input : {false, true}) {
    Neighbor filter;
    Connect(filter, has_input ? static_cast<IHMWUnknown*>(in) : nullptr, out)
        .SetMask(in.Bounds(), mask, koJXImageChannelLuma);
    // With an input, the region moves down by one row and leaves the 2-row output. Either call
    // thus has a second cause, which must not be the one reported.
    filter.SetOutputOffset({0, has_input ? 1 : 0});
    EXPECT_EQ(VerifyError(filter), oxelErrMaskFormatNotSupported);
    EXPECT_EQ(ExecuteError(filter), oxelErrMaskFormatNotSupported);
    EXPECT_TRUE(SameBytes(out, before));
  }
}

/// Checks a parameter of its own before its base's checks, as a blur checks its degree.
class Checked : public Neighbor {
 public:
  // The strength is judged before the base's checks, so a negative one hides whatever they would
  // find. The default of -1 is refused until a test sets another.
  int Verify() override { return strength < 0 ? Fail(oxelErrParameterOutOfRange) : Neighbor::Verify(); }
  float strength = -1;
};

// Where Execute refuses the mask that Verify refuses after a cause of the effect's own, the call gets Verify's code;
// and it writes nothing.
TEST(Spatial, RefusesAMaskInExecuteWithTheCodeOfACauseThatVerifyFindsFirst) {
  const Frame in(OXELUID_MONO_RAW_16, 6, 2), mono8(OXELUID_MONO_RAW_8, 6, 2), v210(OXELUID_CbYCrY_V210, 6, 2);
  const struct {
    const Frame* mask;
    koJXImageChannel channel;
    int own_code;
  } masks[] = {
      {&mono8, koJXImageChannelMono, oxelErrMaskDepthMismatch},
      {&v210, koJXImageChannelLuma, oxelErrMaskFormatNotSupported},
  };
  for (const auto& m : masks) {
    for (const float strength : {-1.0f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << (&m - masks) << " at " << strength);
      Frame out = Frame::Noise(OXELUID_MONO_RAW_16, 6, 2);
      const Frame before = out;
      Checked filter;
      filter.strength = strength;
      Connect(filter, in, out).SetMask(in.Bounds(), *m.mask, m.channel);
      // DoEffect does not look at strength, so Execute can give its code only by way of Verify,
      // once the mask has made it refuse the call.
      const int code = strength < 0 ? oxelErrParameterOutOfRange : m.own_code;
      EXPECT_EQ(VerifyError(filter), code);
      EXPECT_EQ(ExecuteError(filter), code);
      EXPECT_TRUE(SameBytes(out, before));
    }
  }
}

// The default colour goes where the output region has no input, and after the filter; an output that takes no colour
// is refused before the filter writes.
TEST(Spatial, RefusesAnOutputThatTakesNoColourBeforeItFilters) {
  const Frame in = Frame::Noise(OXELUID_RGB_RAW_INDEX_8, 6, 2);
  Frame out(OXELUID_RGB_RAW_INDEX_8, 6, 4);
  out.FillNoise(2);
  const Frame before = out;
  Neighbor filter;
  // Rows 2 and 3 of the region have no input and would need the default colour, which this indexed
  // format does not take.
  Connect(filter, in, out).SetROI({0, 0, 6, 4});
  EXPECT_EQ(VerifyError(filter), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(filter), oxelErrFormatNotSupported);
  EXPECT_TRUE(SameBytes(out, before));
}

}  // namespace
}  // namespace jxtest
