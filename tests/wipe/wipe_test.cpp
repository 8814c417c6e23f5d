#include "jx/wipe/wipe.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <type_traits>
#include <vector>

#include "jx/format/format_predicates.h"
#include "jx/wipe/wipe_patterns.h"
#include "support/accepted_formats.h"
#include "support/effect_contract.h"
#include "support/failing_allocation.h"
#include "support/formats.h"
#include "support/refusal_codes.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

/// A pattern whose every row holds `row`, and as many rows as `height`. The border scales are given.
std::unique_ptr<WipePattern> PatternOf(const std::vector<int>& row, int height = 1, double border_scale = 1,
                                       double alt_border_scale = 1) {
  auto pattern = std::make_unique<WipePattern>(int(row.size()), height);
  for (int y = 0; y < height; ++y) {
    for (size_t x = 0; x < row.size(); ++x) pattern->m_raster.GetLine(y)[x] = uint16_t(row[x]);
  }
  pattern->m_borderScale = border_scale;
  pattern->m_altBorderScale = alt_border_scale;
  return pattern;
}

/// The thresholds of a wipe, as the kernels see them.
struct Thresholds {
  int start, border_start, center, border_end, end, width, ramp_in, ramp_out, soft_width;
  bool operator==(const Thresholds&) const = default;
};

void PrintTo(const Thresholds& t, std::ostream* out) {
  *out << t.start << " " << t.border_start << " " << t.center << " " << t.border_end << " " << t.end << " / " << t.width
       << " " << t.ramp_in << " " << t.ramp_out << " " << t.soft_width;
}

/// Reads what a wipe has worked out.
template <class Effect>
struct Probe : Effect {
  using Effect::Effect;
  Thresholds Zone(int i) const {
    return {this->m_bandStart[i], this->m_borderStart[i], this->m_bandCenter[i],
            this->m_borderEnd[i], this->m_bandEnd[i],     this->m_bandWidth[i],
            this->m_rampIn[i],    this->m_rampOut[i],     this->m_softWidth[i]};
  }
  int DiagonalStep(int i) const { return this->m_diagonalStep[i]; }
  bool SoftnessExceedsBorder() const { return this->m_softnessExceedsBorder != 0; }
  Samples ColorPixel(int count) const { return std::vector<double>(this->m_colorPixel, this->m_colorPixel + count); }
  Samples AlphaPixel() const { return Samples(this->m_alphaPixel[0], this->m_alphaPixel[1]); }
  Samples BlendedPixel() const { return std::vector<double>(this->m_blendedPixel, this->m_blendedPixel + 4); }
  /// The bytes of the blended border colour past its first four, as wider samples would have left them.
  Samples BlendedPixelTail() const {
    return std::vector<double>(this->m_blendedPixel + 4, std::end(this->m_blendedPixel));
  }
  void SetBlendedPixelTail(unsigned char value) {
    std::fill(this->m_blendedPixel + 4, std::end(this->m_blendedPixel), value);
  }
};

using Wipe2 = Probe<koJXWipeImg2>;

/// A two-input wipe on its own frames.
struct Transition : Probe<TwoInputRun<koJXWipeImg2>> {
  Transition(const Frame& a, const Frame& b, std::unique_ptr<WipePattern> pattern_in)
      : Probe(a, b), pattern(std::move(pattern_in)) {
    SetPattern(pattern.get());
  }
  std::unique_ptr<WipePattern> pattern;
};

const koJXColor kTransparentBlack(0, 0, 0, 0);
const koJXColor kOpaqueWhite(1, 1, 1, 1);

// ---- Thresholds

TEST(WipeThresholds, ScaleBorderAndSoftnessByThePattern) {
  WipePattern pattern(720, 480);
  SelWipe::m_wipe003.Build({}, pattern, true);
  Wipe2 wipe;
  wipe.SetPattern(&pattern);
  wipe.SetControl(0.2, 0.1);
  wipe.SetTime(0.5);
  wipe.OnPrepareData(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(wipe.Zone(0), (Thresholds{26215, 29492, 32768, 36044, 39321, 13106, 3277, 3277, 0}));
  EXPECT_EQ(wipe.Zone(1), (Thresholds{22938, 27853, 32768, 37683, 42598, 19660, 4915, 4915, 0}));
  EXPECT_EQ(wipe.DiagonalStep(0), 819);
  EXPECT_EQ(wipe.DiagonalStep(1), 1229);
  EXPECT_TRUE(wipe.SwapTable(false, 30000, 36000));
  EXPECT_FALSE(wipe.SwapTable(false, 36000, 30000));
  EXPECT_FALSE(wipe.SoftnessExceedsBorder());

  // A border wider than the pattern allows is limited: here to 2 / 4.
  const auto wide = PatternOf({0}, 1, 4);
  wipe.SetPattern(wide.get());
  wipe.SetControl(0.8, 0);
  wipe.OnPrepareData(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(wipe.Zone(0).width, 2 * 65536);
}

TEST(WipeThresholds, TakeFractionsOfTheWholeScaleWhenNotProportional) {
  WipePattern pattern(8, 2);
  SelWipe::m_wipe003.Build({}, pattern, true);
  const struct {
    double border, softness, time;
    Thresholds zone;
  } cases[] = {
      {0.5, 0.25, 0.5, {20480, 28672, 32768, 36864, 45056, 24576, 8192, 8192, 0}},
      {0.25, 1, 0.5, {24576, 32768, 32768, 32768, 40960, 16384, 8192, 8192, 0}},
      {0, 0.3, 0.25, {9011, 18841, 13926, 9011, 18841, 9830, 9830, 9830, 0}},
      {0.5, 0.25, 0, {-24576, -16384, -12288, -8192, 0, 24576, 8192, 8192, 0}},
      {0.5, 0.25, 1, {65536, 73728, 77824, 81920, 90112, 24576, 8192, 8192, 0}},
  };
  for (const auto& c : cases) {
    Wipe2 wipe;
    wipe.SetPattern(&pattern);
    wipe.SetProportional(0);
    wipe.SetControl(c.border, c.softness);
    wipe.SetTime(c.time);
    wipe.OnPrepareData(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(wipe.Zone(0), c.zone) << c.border << " " << c.softness << " " << c.time;
  }
}

TEST(WipeThresholds, ClampTheTimeButKeepIt) {
  Wipe2 wipe;
  const auto pattern = PatternOf({0});
  wipe.SetPattern(pattern.get());
  wipe.SetControl(0.1, 0.1);
  for (const double time : {7.0, 1e12, double(INFINITY)}) {
    wipe.SetTime(time);
    wipe.OnPrepareData(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(wipe.Zone(0).start, 65536);
  }
  for (const double time : {-3.0, double(NAN), -1e300}) {
    wipe.SetTime(time);
    wipe.OnPrepareData(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(wipe.Zone(0).end, 0);
  }
}

TEST(WipeThresholds, ControlsAreLimitedToUnity) {
  struct Controls : koJXWipeBase {
    using koJXWipeBase::m_border;
    using koJXWipeBase::m_hasBorder;
    using koJXWipeBase::m_softness;
  } wipe;
  wipe.SetControl(-0.5, 2.0);
  EXPECT_EQ(wipe.m_border, 0);
  EXPECT_EQ(wipe.m_softness, 1);
  EXPECT_EQ(wipe.m_hasBorder, 0);
  wipe.SetControl(0.25, 0);
  EXPECT_EQ(wipe.m_hasBorder, 1);
}

// ---- Checks

TEST(Wipe, AcceptsItsFormats) {
  std::deque<std::unique_ptr<WipePattern>> patterns;
  const auto with_pattern = [&](auto& wipe) {
    patterns.push_back(PatternOf({0, 0, 0, 0, 0, 0}, 2));
    wipe.SetPattern(patterns.back().get());
  };
  EXPECT_EQ(AcceptedFormats<koJXWipeImg2>(with_pattern).size(), 27u);
  EXPECT_EQ(AcceptedFormats<koJXWipeImg>(with_pattern).size(), 27u);

  const Frame bgra = FlatRow(OXELUID_BGRA_RAW_32, 6, 0);
  Transition wipe(bgra, bgra, PatternOf({0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(VerifyError(wipe), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(wipe), oxelErrFormatNotSupported);
  EXPECT_EQ(wipe.OnDoEffect(bgra.Bounds(), koJXModeAllChannels, koJXImageChannelMono, 0), oxelFailure);
}

TEST(Wipe, RefusesAPatternThatDoesNotFit) {
  const Frame rgba = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 2);
  const auto refuses = [&](Transition& wipe) {
    EXPECT_EQ(VerifyError(wipe), oxelErrInvalidWipePattern);
    EXPECT_EQ(ExecuteError(wipe), oxelErrInvalidWipePattern);
    EXPECT_EQ(wipe.output, rgba.Blank());
  };
  Transition unset(rgba, rgba, nullptr);
  refuses(unset);
  Transition small(rgba, rgba, PatternOf({1, 2, 3}, 2));
  refuses(small);
  Transition cleared(rgba, rgba, PatternOf({1, 2, 3, 4}, 2));
  cleared.SetPattern(nullptr);
  refuses(cleared);

  // A rebuild that drops the alternate raster, without a new SetPattern.
  auto pattern = std::make_unique<WipePattern>(4, 2);
  SelWipe::m_wipe003.Build({}, *pattern, true);
  WipePattern* const rebuilt = pattern.get();
  Transition stale(rgba, rgba, std::move(pattern));
  EXPECT_EQ(VerifyError(stale), oxelErrNone);
  SelWipe::m_wipe001.Build({}, *rebuilt, true);
  refuses(stale);
  stale.SetProportional(0);
  EXPECT_TRUE(VerifiesAndExecutes(stale));
  stale.SetProportional(1);
  stale.SetPattern(rebuilt);
  EXPECT_TRUE(VerifiesAndExecutes(stale));

  // A raster whose pixels are gone.
  auto closed = PatternOf({1, 2, 3, 4}, 2);
  WipePattern* const closing = closed.get();
  Transition gone(rgba, rgba, std::move(closed));
  closing->m_raster.Open(-1, -1);
  refuses(gone);
}

/// Walks the refusals of a wipe with the pattern and without: formats that its rows do not take, and a missing
/// pattern, are refused as the run finds them, where Verify finds a mask, a mode or a region first.
template <class Wipe>
RefusalTally WipeRefusesWithTheCodeOfVerify() {
  static WipePattern pattern(6, 2);
  using Cases = RefusalCases<Wipe>;
  const auto made = [](WipePattern* with) {
    return [with] {
      auto wipe = std::make_unique<Wipe>();
      wipe->SetPattern(with);
      return wipe;
    };
  };
  typename Cases::Connection connect;
  if constexpr (std::is_same_v<Wipe, koJXWipeImg>) {
    connect = [](Wipe& wipe, const RefusalFrames& f, IHMWUnknown* out) { Connect(wipe, f.a, out); };
  }
  return ExpectExecuteRefusesWithTheCodeOfVerify<Wipe>({
      .formats = {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8, OXELUID_RGBA_RAW_64},
      .makes = {made(&pattern), made(nullptr)},
      .set_ups = Cases::EverySetUp(),
      .connect = connect,
  });
}

TEST(Wipe, BothWipesRefuseWhatTheirRunFindsWithTheCodeOfVerify) {
  EXPECT_GT(WipeRefusesWithTheCodeOfVerify<koJXWipeImg>().before_the_format, 10);
  EXPECT_GT(WipeRefusesWithTheCodeOfVerify<koJXWipeImg2>().before_the_format, 10);
}

TEST(Wipe, RefusesInExecuteWithTheCodeThatVerifyGives) {
  // Neither wipe takes alpha in each pixel: whatever Verify finds first, Execute refuses the call with that code and
  // writes nothing.
  const std::vector<_hmwUID> formats = FormatsWhere(
      [](const _hmwUID& format) { return oxelIsFormatYCCA(format) && !oxelIsFormatWithSeparateAlpha(format); });
  ASSERT_EQ(formats.size(), 10u);
  WipePattern pattern(6, 2);
  std::optional<Frame> mask;
  const std::function<void(koJXImgProc&)> set_ups[] = {
      [](koJXImgProc&) {},
      [](koJXImgProc& wipe) { wipe.SetProcessingMode(koJXModeColor | koJXModeSkipOddLines); },
      [](koJXImgProc& wipe) {
        wipe.SetROI({1, 0, 4, 2}), wipe.SetOutputOffset({1, 0});
      },
      [&](koJXImgProc& wipe) {
        wipe.SetMask({0, 0, 6, 2}, *mask, koJXImageChannelMono);
      },
      [&](koJXImgProc& wipe) {
        wipe.SetMask({0, 0, 6, 2}, *mask, koJXImageChannelMono), wipe.SetROI({1, 0, 4, 2});
      },
  };
  for (const _hmwUID& format : formats) {
    const Frame a = Frame::Noise(format, 6, 2, 1), b = Frame::Noise(format, 6, 2, 2);
    mask.emplace(MaskFormatFor(format), 6, 2);
    for (const bool two_inputs : {true, false}) {
      for (const auto& set_up : set_ups) {
        Frame out = Frame::Noise(format, 6, 2, 3);
        const Frame before = out;
        const auto make = [&]() -> std::unique_ptr<koJXImgProc> {
          if (two_inputs) {
            auto wipe = std::make_unique<koJXWipeImg2>();
            Connect(*wipe, a, b, out).SetPattern(&pattern);
            return wipe;
          }
          auto wipe = std::make_unique<koJXWipeImg>();
          Connect(*wipe, a, out).SetPattern(&pattern);
          return wipe;
        };
        const auto verified = make(), executed = make();
        for (koJXImgProc* wipe : {verified.get(), executed.get()}) {
          wipe->SetProcessingMode(koJXModeAllChannels);
          set_up(*wipe);
        }
        SCOPED_TRACE(testing::Message() << executed->GetActualClassName() << " on " << FormatName(format) << ", case "
                                        << &set_up - set_ups);
        const int code = VerifyError(*verified);
        EXPECT_NE(code, oxelErrNone);
        EXPECT_NE(code, kNoCode);
        EXPECT_EQ(ExecuteError(*executed), code);
        EXPECT_TRUE(SameBytes(out, before));
      }
    }
  }
}

// ---- RGBA

TEST(WipeRgba, EndsShowOneImageAndAbsentImagesAreTransparentBlack) {
  const Frame a = Frame::Noise(OXELUID_RGBA_RAW_32, 5, 3, 1), b = Frame::Noise(OXELUID_RGBA_RAW_32, 5, 3, 2);
  WipePattern pattern(5, 3);
  SelWipe::m_wipec.Build({}, pattern, true);
  for (const double time : {0.0, -3.0, double(NAN), 1.0, 7.0, 1e12}) {
    SCOPED_TRACE(time);
    const bool first = time >= 1;
    koJXWipeImg2 both;
    Frame out = a.Blank();
    Connect(both, a, b, out);
    both.SetPattern(&pattern);
    both.SetControl(0.1, 0.2);
    both.SetTime(time);
    both.SetProcessingMode(koJXModeAllChannels);
    EXPECT_TRUE(VerifiesAndExecutes(both));
    EXPECT_EQ(out, first ? a : b);

    for (const int direction : {0, 1}) {
      koJXWipeImg one;
      Frame alone = a.Blank();
      Connect(one, a, alone);
      one.SetPattern(&pattern);
      one.SetDirection(direction);
      one.SetTime(time);
      one.SetProcessingMode(koJXModeAllChannels);
      EXPECT_TRUE(VerifiesAndExecutes(one));
      EXPECT_EQ(alone, first == (direction != 0) ? a : a.Blank());
    }
  }
}

TEST(WipeRgba, CrossFadesTheBandWithTheFloor) {
  // Not proportional, no border, softness 0.3, time 0.25: the band is 9011 to 18841.
  const auto run = [](const _hmwUID& format, const Samples& a, const Samples& b, int value) {
    Transition wipe(Frame::FromRow(format, a), Frame::FromRow(format, b), PatternOf({value}));
    wipe.SetProportional(0);
    wipe.SetControl(0, 0.3);
    wipe.SetTime(0.25);
    wipe.SetProcessingMode(koJXModeAllChannels);
    return wipe.VerifyAndRun().Pixel(0);
  };
  EXPECT_EQ(run(OXELUID_RGBA_RAW_32, {100, 100, 0, 255}, {200, 16, 255, 0}, 12000), Samples(130, 74, 77, 177));
  EXPECT_EQ(run(OXELUID_RGBA_RAW_32, {1, 2, 3, 4}, {5, 6, 7, 8}, 9011), Samples(1, 2, 3, 4));
  EXPECT_EQ(run(OXELUID_RGBA_RAW_32, {1, 2, 3, 4}, {5, 6, 7, 8}, 18841), Samples(5, 6, 7, 8));
  EXPECT_EQ(run(OXELUID_RGBA_RAW_32, {0, 0, 0, 0}, {255, 255, 255, 255}, 18840), Samples(254, 254, 254, 254));
  EXPECT_EQ(run(OXELUID_RGBA_S2_14, {-1, -1, 100, 0}, {0, 0, -100, 0}, 13926), Samples(-1, -1, 0, 0));
  EXPECT_EQ(run(OXELUID_RGBA_FLOAT, {1, 0.25, 0, 0}, {0, 0.75, 0, 1}, 13926), Samples(0.5, 0.5, 0, 0.5));
}

TEST(WipeRgba, PaintsTheBorderRampsAndTheSoftCrossFade) {
  // Proportional with border scales 1 and 1.5: the band is 26215, 29492, 32768, 36044, 39321.
  const auto run = [](const Samples& a, const Samples& b, int value, const koJXColor& color) {
    Transition wipe(Frame::FromRow(OXELUID_RGBA_RAW_32, a), Frame::FromRow(OXELUID_RGBA_RAW_32, b),
                    PatternOf({value}, 1, 1, 1.5));
    wipe.SetControl(0.2, 0.1);
    wipe.SetTime(0.5);
    wipe.SetColor(color);
    wipe.SetProcessingMode(koJXModeAllChannels);
    return wipe.VerifyAndRun().Pixel(0);
  };
  const Samples a(0, 0, 0, 0), b(10, 20, 30, 40);
  EXPECT_EQ(run(a, b, 28000, kOpaqueWhite), Samples(138, 138, 138, 138));
  EXPECT_EQ(run(a, b, 26215, kOpaqueWhite), a);
  EXPECT_EQ(run(a, b, 29492, kOpaqueWhite), Samples(255, 255, 255, 255));
  EXPECT_EQ(run(a, b, 36043, kOpaqueWhite), Samples(255, 255, 255, 255));
  // Out of the border: 255 - ceil(245 * o / 65536), o = 65536 * 3276 / 3277.
  EXPECT_EQ(run(a, b, 39320, kOpaqueWhite), Samples(10, 20, 30, 40));
  EXPECT_EQ(run(a, b, 37682, kOpaqueWhite), Samples(132, 137, 142, 147));

  // Softness over the border: border 0.1, softness 0.3, time 0.25 give the band 11470, 14746, 18022 and a soft
  // width of 9830. At the edge the border weighs 7278 and each image half.
  Transition soft(FlatRow(OXELUID_RGBA_RAW_32, 1, 200), FlatRow(OXELUID_RGBA_RAW_32, 1, 100),
                  PatternOf({14746}, 1, 1, 1.5));
  soft.SetControl(0.1, 0.3);
  soft.SetTime(0.25);
  soft.SetSoftnessGreaterThanBorder(1);
  soft.SetColor(kTransparentBlack);
  soft.SetProcessingMode(koJXModeAllChannels);
  EXPECT_EQ(soft.VerifyAndRun().Pixel(0), Samples(133, 133, 133, 133));
  EXPECT_EQ(soft.Zone(0), (Thresholds{11470, 11470 + 3276, 14746, 14746, 18022, 6552, 3276, 3276, 9830}));
  EXPECT_TRUE(soft.SoftnessExceedsBorder());

  // Without the proportional geometry the same object draws the plain border, as a new one does.
  soft.SetProportional(0);
  const Samples plain = soft.VerifyAndRun().Pixel(0);
  EXPECT_FALSE(soft.SoftnessExceedsBorder());
  Transition fresh(FlatRow(OXELUID_RGBA_RAW_32, 1, 200), FlatRow(OXELUID_RGBA_RAW_32, 1, 100),
                   PatternOf({14746}, 1, 1, 1.5));
  fresh.SetControl(0.1, 0.3);
  fresh.SetTime(0.25);
  fresh.SetSoftnessGreaterThanBorder(1);
  fresh.SetColor(kTransparentBlack);
  fresh.SetProportional(0);
  fresh.SetProcessingMode(koJXModeAllChannels);
  EXPECT_EQ(fresh.VerifyAndRun().Pixel(0), plain);
}

TEST(WipeRgba, BlendsTheBorderColourAcrossTheBand) {
  Transition wipe(FlatRow(OXELUID_RGBA_RAW_32, 2, 0), FlatRow(OXELUID_RGBA_RAW_32, 2, 0),
                  PatternOf({32768, 34406}, 1, 1, 1.5));
  wipe.SetControl(0.2, 0.1);
  wipe.SetTime(0.5);
  wipe.SetColor(koJXColor(100 / 255.0, 100 / 255.0, 100 / 255.0, 1));
  wipe.SetBlendColor(koJXColor(200 / 255.0, 200 / 255.0, 200 / 255.0, 0));
  wipe.SetDoBorderBlend(1);
  wipe.SetProcessingMode(koJXModeAllChannels);
  // The band's middle is halfway from the blend colour to the colour; the second pixel is 40959 / 65536 of the way.
  EXPECT_EQ(wipe.VerifyAndRun().Pixel(0), Samples(150, 150, 150, 127));
  EXPECT_EQ(wipe.output.Pixel(1), Samples(137, 137, 137, 159));
  EXPECT_EQ(wipe.BlendedPixel(), Samples(137, 137, 137, 159));
}

TEST(WipeRgba, RowsInParallelLeaveTheBorderColourOfTheLastBlendedPixel) {
  // Every row blends its pixels halfway but the last two: the one before them ends 40959 / 65536 of the way, and the
  // last shows the first image, so that a run left by the last row to finish, or by the last row, would show.
  static constexpr int kRows = 64;
  const auto pattern = [] {
    auto pattern = std::make_unique<WipePattern>(2, kRows);
    for (int y = 0; y < kRows; ++y) {
      uint16_t* line = pattern->m_raster.GetLine(y);
      line[0] = y == kRows - 1 ? 0 : 32768;
      line[1] = y == kRows - 1 ? 0 : y == kRows - 2 ? 34406 : 32768;
    }
    pattern->m_borderScale = 1;
    pattern->m_altBorderScale = 1.5;
    return pattern;
  };
  const Frame flat = Frame::Solid(OXELUID_RGBA_RAW_32, 2, kRows, Samples(0, 0, 0, 0));
  const auto run = [&](unsigned concurrency) {
    Transition wipe(flat, flat, pattern());
    wipe.SetControl(0.2, 0.1);
    wipe.SetTime(0.5);
    wipe.SetColor(koJXColor(100 / 255.0, 100 / 255.0, 100 / 255.0, 1));
    wipe.SetBlendColor(koJXColor(200 / 255.0, 200 / 255.0, 200 / 255.0, 0));
    wipe.SetDoBorderBlend(1);
    wipe.SetProcessingConcurrency(concurrency);
    // An earlier run on wider samples left the buffer's last bytes, which 8-bit samples do not reach.
    wipe.SetBlendedPixelTail(0xa5);
    EXPECT_EQ(wipe.VerifyAndRun().Pixel(1, kRows - 3), Samples(150, 150, 150, 127));
    EXPECT_EQ(wipe.BlendedPixel(), Samples(137, 137, 137, 159));
    EXPECT_EQ(wipe.BlendedPixelTail(), Samples::Repeated(0xa5, 12));
    return std::make_pair(wipe.output.Row(kRows - 2), wipe.output.Row(kRows - 1));
  };
  EXPECT_EQ(run(koJXAutoConcurrency), run(1));

  Transition alone(flat, flat, pattern());
  alone.SetControl(0.2, 0.1);
  alone.SetProcessingConcurrency(1);
  EXPECT_TRUE(RunsOnOneThread([&] { alone.VerifyAndRun(); }));
}

// Any one allocation of a wipe may fail, on any thread: the run then refuses with oxelErrOutOfMemory and nothing
// written, or gives the bytes of an ordinary run. Bands in parallel made their caches of border weights as they began,
// after other bands had written, and the run failed without a code.
TEST(Wipe, RefusesARunShortOfMemoryBeforeItWrites) {
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_CbYCrYA_24}) {
    SCOPED_TRACE(FormatName(format));
    const Frame first = Frame::Noise(format, 62, 96, 1), second = Frame::Noise(format, 62, 96, 2);
    EXPECT_TRUE(RefusesEachAllocationBeforeItWrites([&](unsigned concurrency, const FailingExecution& execute) {
      auto pattern = std::make_unique<WipePattern>(62, 96);
      SelWipe::m_wipe003.Build({}, *pattern, true);
      Transition wipe(first, second, std::move(pattern));
      wipe.SetControl(0.2, 0.1);
      wipe.SetTime(0.5);
      wipe.SetColor(kOpaqueWhite);
      wipe.SetDoBorderBlend(1);
      return RunWritten(wipe, concurrency, execute, wipe.output);
    }));
  }
}

TEST(WipeRgba, MaskAndChannelBitsTakeThePassThroughImage) {
  const Frame a = FlatRow(OXELUID_RGBA_RAW_32, 4, 0), b = FlatRow(OXELUID_RGBA_RAW_32, 4, 255);
  // Every pixel shows B (time 0); the mask passes A, keeps B, or mixes.
  Transition wipe(a, b, PatternOf({0, 0, 0, 0}));
  wipe.SetProcessingMode(koJXModeAllChannels);
  const Frame mask = Frame::FromRow(OXELUID_MONO_RAW_8, {0, 255, 128, 1});
  wipe.UseMask(mask);
  EXPECT_TRUE(VerifiesAndExecutes(wipe));
  EXPECT_EQ(wipe.output.Pixel(0), Samples(0, 0, 0, 0));
  EXPECT_EQ(wipe.output.Pixel(1), Samples(255, 255, 255, 255));
  EXPECT_EQ(wipe.output.Pixel(2), Samples(128, 128, 128, 128));
  EXPECT_EQ(wipe.output.Pixel(3), Samples(1, 1, 1, 1));

  // The default mode leaves alpha to the dominant input, A unless B is made so.
  Transition channels(a, b, PatternOf({0, 0, 0, 0}));
  channels.SetProcessingMode(koJXModeColor);
  EXPECT_EQ(channels.VerifyAndRun().Pixel(3), Samples(255, 255, 255, 0));
  channels.SetDominantInput(channels.b);
  EXPECT_EQ(channels.VerifyAndRun().Pixel(3), Samples(255, 255, 255, 255));

  // A float mask that is not a number keeps the result.
  const Frame fa = FlatRow(OXELUID_RGBA_FLOAT, 2, 0), fb = FlatRow(OXELUID_RGBA_FLOAT, 2, 1);
  Transition floats(fa, fb, PatternOf({0, 0}));
  floats.SetProcessingMode(koJXModeAllChannels);
  const Frame float_mask = Frame::FromRow(OXELUID_MONO_FLOAT, {NAN, 0.25});
  floats.UseMask(float_mask);
  EXPECT_TRUE(VerifiesAndExecutes(floats));
  EXPECT_EQ(floats.output.Pixel(0), Samples(1, 1, 1, 1));
  EXPECT_EQ(floats.output.Pixel(1), Samples(0.25, 0.25, 0.25, 0.25));
}

TEST(WipeRgba, FlatPixelsTakeTheAlternateBand) {
  // Two rasters, main and alternate, where the main is flat along the row only at the first two pixels.
  auto pattern = PatternOf({30000, 30000, 20000, 40000}, 1, 1, 1.5);
  pattern->OpenAlt();
  const int alternate[] = {36000, 60000, 36000, 10000};
  for (int x = 0; x < 4; ++x) pattern->m_altRaster.GetLine(0)[x] = uint16_t(alternate[x]);
  Transition wipe(FlatRow(OXELUID_RGBA_RAW_32, 4, 0), FlatRow(OXELUID_RGBA_RAW_32, 4, 200), std::move(pattern));
  wipe.SetControl(0, 0.2);
  wipe.SetTime(0.5);
  wipe.SetProcessingMode(koJXModeAllChannels);
  wipe.VerifyAndRun();
  // The main band is 26215 to 39321, centred on 32768 with diagonal step 819; the alternate one 22938 to 42598, with
  // step 1229.
  // Pixel 0 is flat, so the alternate band by default; SwapTable(true, 30000, 36000) takes the alternate value
  // instead, in the main band: 200 * 48930 / 65536.
  EXPECT_EQ(wipe.output.Sample(0, 0), 149);
  // Pixel 2 is not flat; SwapTable(false, 20000, 36000) takes 36000 in the alternate band: 200 * 43542 / 65536.
  EXPECT_EQ(wipe.output.Sample(2, 0), 132);
  // Pixel 3: not flat; 40000 is past the main band's end, so the second image.
  EXPECT_EQ(wipe.output.Sample(3, 0), 200);
}

TEST(WipeRgba, KeepsTheContract) {
  std::deque<std::unique_ptr<WipePattern>> patterns;
  const auto set_up = [&](auto& wipe, const Scene& scene) {
    patterns.push_back(std::make_unique<WipePattern>(scene.size.x, scene.size.y));
    SelWipe::m_wipe003.Build({}, *patterns.back(), true);
    wipe.SetPattern(patterns.back().get());
    wipe.SetControl(0.1, 0.3);
    wipe.SetTime(0.4);
    wipe.SetColor(koJXColor(0.2, 0.4, 0.6, 0.8));
    wipe.SetDoBorderBlend(1);
  };
  EXPECT_TRUE(KeepsContract<koJXWipeImg2>(set_up, {.in_place = true}));
  EXPECT_TRUE(KeepsContract<koJXWipeImg>(set_up, {.in_place = true}));
}

// ---- 4:2:2

TEST(WipePairs, PrepareTheColourAsAPair) {
  const koJXColor red(1, 0, 0, 1);
  for (const auto& [format, pair] : {std::pair{OXELUID_CbYCrY_16, Samples(90, 81, 240, 81)},
                                     std::pair{OXELUID_YCC_422_16, Samples(81, 90, 81, 240)}}) {
    Transition wipe(Frame(format, 2, 1), Frame(format, 2, 1), PatternOf({0, 0}));
    wipe.SetControl(0.1, 0);
    wipe.SetColor(red);
    wipe.VerifyAndRun();
    EXPECT_EQ(wipe.ColorPixel(4), pair);
    EXPECT_EQ(wipe.AlphaPixel(), Samples(255, 255));
  }
}

TEST(WipePairs, MixLumaAsRgbaDoesAndLetTheFirstPixelDecideTheChroma) {
  // Not proportional, no border, softness 0.3, time 0.25: v = 12000 weighs 19927.
  const auto run = [](const _hmwUID& format, const Samples& a, const Samples& b, const std::vector<int>& values) {
    Transition wipe(Frame::FromRow(format, a), Frame::FromRow(format, b), PatternOf(values));
    wipe.SetProportional(0);
    wipe.SetControl(0, 0.3);
    wipe.SetTime(0.25);
    return wipe.VerifyAndRun().Row();
  };
  EXPECT_EQ(run(OXELUID_CbYCrY_16, {128, 100, 128, 16}, {128, 200, 128, 235}, {12000, 12000}),
            Samples(128, 130, 128, 82));
  // First pixel below the band, second past it: the pair has A's chroma, A's first luma and B's second.
  EXPECT_EQ(run(OXELUID_YCC_422_16, {50, 60, 70, 80}, {150, 160, 170, 180}, {0, 60000}), Samples(50, 60, 170, 80));
  // An odd last pixel is left as it was.
  EXPECT_EQ(run(OXELUID_CbYCrY_S2_14, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {60000, 60000, 60000}),
            Samples(7, 8, 9, 10, 0, 0));
}

TEST(WipePairs, AbsentImagesAreBlackWithAlphaZero) {
  const Frame input = Frame::FromRow(OXELUID_CbYCrYA_24, {100, 50, 110, 60}, {200, 210});
  for (const int direction : {0, 1}) {
    koJXWipeImg wipe;
    Frame out = input.Blank();
    Connect(wipe, input, out);
    const auto pattern = PatternOf({20000, 20000});
    wipe.SetPattern(pattern.get());
    wipe.SetDirection(direction);
    wipe.SetProportional(0);
    wipe.SetControl(0, 0.25);
    wipe.SetTime(0.5);
    EXPECT_TRUE(VerifiesAndExecutes(wipe));
    // The band is 24576 to 40960: 20000 shows the first image, the input only in direction 1.
    EXPECT_EQ(out.Pixel(0), direction ? Samples(100, 50, 200) : Samples(128, 16, 0));
    EXPECT_EQ(out.Pixel(1), direction ? Samples(110, 60, 210) : Samples(128, 16, 0));
  }
}

TEST(WipePairs, WipeTheAlphaPlaneWithTheColour) {
  // 8-bit with alpha, no border, at weight 32768: luma 16 to 235 gives 125, alpha 255 to 0 gives 127.
  Transition wipe(Frame::FromRow(OXELUID_CbYCrYA_24, {128, 16, 128, 16}, {255, 255}),
                  Frame::FromRow(OXELUID_CbYCrYA_24, {128, 235, 128, 235}, {0, 0}), PatternOf({32768, 65535}));
  wipe.SetProportional(0);
  wipe.SetControl(0, 1);
  wipe.SetTime(0.5);
  wipe.VerifyAndRun();
  EXPECT_EQ(wipe.output.Pixel(0), Samples(128, 125, 127));
  EXPECT_EQ(wipe.output.Pixel(1), Samples(128, 235, 0));

  // With a border, the solid part takes the colour's alpha.
  Transition border(Frame::FromRow(OXELUID_CbYCrYA_FLOAT, {0, 0.25, 0, 0.25}, {1, 1}),
                    Frame::FromRow(OXELUID_CbYCrYA_FLOAT, {0, 0.75, 0, 0.75}, {0, 0}), PatternOf({32768, 0}));
  border.SetProportional(0);
  border.SetControl(0.5, 0);
  border.SetTime(0.5);
  border.SetColor(koJXColor(1, 1, 1, 0.5));
  border.VerifyAndRun();
  // White's chroma comes out within rounding of 0.
  EXPECT_TRUE(Near(border.output.Pixel(0), Samples(0, 1, 0.5), 1e-7));
  EXPECT_TRUE(Near(border.output.Pixel(1), Samples(0, 0.25, 1), 1e-7));
}

TEST(WipePairs, KeepTheContract) {
  std::deque<std::unique_ptr<WipePattern>> patterns;
  const auto set_up = [&](auto& wipe, const Scene& scene) {
    patterns.push_back(std::make_unique<WipePattern>(scene.size.x, scene.size.y));
    SelWipe::m_wipe101.Build({}, *patterns.back(), true);
    wipe.SetPattern(patterns.back().get());
    wipe.SetControl(0.2, 0.1);
    wipe.SetTime(0.6);
    wipe.SetColor(koJXColor(0.9, 0.1, 0.3, 0.7));
  };
  const std::vector<_hmwUID> pairs = {OXELUID_YCC_422_16_SF_NTSC, OXELUID_CbYCrYA_24, OXELUID_CbYCrY709A_S2_14,
                                      OXELUID_CbYCrYA_FLOAT, OXELUID_CbYCrY_FLOAT};
  EXPECT_TRUE(KeepsContract<koJXWipeImg2>(set_up, {.formats = pairs}));
}

}  // namespace
}  // namespace jxtest

namespace jxtest {
namespace {

TEST(WipeRows, DecideLumaAlikeOnRgbaAndOnPairs) {
  // With both rasters of a corner pattern, every pixel decides alone: the pairs' luma is the RGBA red.
  const int width = 37, height = 9;
  const Frame a = Frame::Noise(OXELUID_RGBA_RAW_32, width, height, 3),
              b = Frame::Noise(OXELUID_RGBA_RAW_32, width, height, 4);
  const auto pairs_of = [&](const Frame& rgba) {
    Frame pairs(OXELUID_CbYCrY_16, width, height);
    pairs.Paint([&](int x, int y) { return Samples(128, rgba.Sample(x, y, 0)); });
    return pairs;
  };
  for (const int proportional : {1, 0}) {
    SCOPED_TRACE(proportional);
    const auto run = [&](const Frame& first, const Frame& second) {
      auto pattern = std::make_unique<WipePattern>(width, height);
      SelWipe::m_wipe005.Build({}, *pattern, false);
      Transition wipe(first, second, std::move(pattern));
      wipe.SetProportional(proportional);
      wipe.SetControl(0, 0.3);
      wipe.SetTime(0.45);
      wipe.SetROI({2, 1, 30, 7});
      wipe.SetOutputOffset({2, 1});
      wipe.SetProcessingMode(koJXModeAllChannels | koJXModeSkipEvenLines);
      return wipe.VerifyAndRun();
    };
    const Frame rgba = run(a, b), pairs = run(pairs_of(a), pairs_of(b));
    int band = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool written = x >= 2 && x < 32 && y >= 1 && y < 8 && y % 2 == 1;
        EXPECT_EQ(pairs.Sample(x, y, 1), written ? rgba.Sample(x, y, 0) : 0) << x << "," << y;
        band += written && rgba.Sample(x, y, 0) != a.Sample(x, y, 0) && rgba.Sample(x, y, 0) != b.Sample(x, y, 0);
      }
    }
    EXPECT_GT(band, 10);
  }
}

TEST(WipeRows, CountOnlyNeighboursInsideTheOutput) {
  // Time 0.6, softness 0.2: the main band is 34079 to 47185 about 40632, the alternate one 31457 to 51117 about 41287.
  // A pixel of main value 30000 and alternate 50000 always takes 50000: judged by the main band when it is flat along
  // the row (the second image, 200), and by the alternate band when it is not (10 + 190 * 61811 / 65536).
  const auto run = [](const std::vector<int>& main, const koJXBbox2l& roi) {
    const int width = int(main.size());
    auto pattern = PatternOf(main, 1, 1, 1.5);
    pattern->OpenAlt();
    for (int x = 0; x < width; ++x) pattern->m_altRaster.GetLine(0)[x] = 50000;
    Transition wipe(FlatRow(OXELUID_RGBA_RAW_32, width, 10), FlatRow(OXELUID_RGBA_RAW_32, width, 200),
                    std::move(pattern));
    wipe.SetControl(0, 0.2);
    wipe.SetTime(0.6);
    wipe.SetROI(roi);
    wipe.SetOutputOffset(roi.offset);
    wipe.SetProcessingMode(koJXModeAllChannels);
    return wipe.VerifyAndRun().Sample(roi.offset.x, 0);
  };
  EXPECT_EQ(run({30000, 30000, 50000}, {1, 0, 1, 1}), 200);  // The column left of the region counts,
  EXPECT_EQ(run({50000, 30000, 30000}, {1, 0, 1, 1}), 200);  // and the one right of it.
  EXPECT_EQ(run({50000, 30000, 50000}, {1, 0, 1, 1}), 189);
  EXPECT_EQ(run({30000}, {0, 0, 1, 1}), 189);  // No neighbour at all.
}

TEST(WipeRows, RunsOnOneSideEndWhereThePixelsWipedAloneWouldEnd) {
  // Rows of runs of values short of both bands, past both, or at and beside their ends, some repeated so that pixels
  // are flat, of lengths either side of the eight values compared at a time; wiped whole and then a pixel (or a pair)
  // at a time, where no run forms. The narrow rows end most runs in their last few pixels.
  struct Case {
    const _hmwUID* format;
    int step;  ///< The pixels of a region that wipes alone.
    bool alternate;
    double border, softness;
    double alternate_scale = 1.5;  ///< 0.6 puts the alternate band inside the main one.
    bool blended = false;          ///< A blended border, with the cross-fade under it where the softness exceeds it.
  };
  const Case cases[] = {
      {&OXELUID_RGBA_RAW_32, 1, true, 0, 0.2},
      {&OXELUID_RGBA_RAW_32, 1, true, 0.1, 0.05},
      {&OXELUID_RGBA_RAW_32, 1, false, 0.1, 0.05},
      {&OXELUID_RGBA_FLOAT, 1, false, 0, 0.2},
      {&OXELUID_CbYCrY_16, 2, true, 0, 0.2},
      {&OXELUID_CbYCrYA_24, 2, false, 0.1, 0.05},
      {&OXELUID_CbYCrYA_24, 2, true, 0.1, 0.05},
      {&OXELUID_RGBA_RAW_32, 1, true, 0, 0.2, 0.6},
      {&OXELUID_CbYCrY_16, 2, true, 0.1, 0.05, 0.6},
      {&OXELUID_RGBA_RAW_32, 1, true, 0.05, 0.2, 1.5, true},
      {&OXELUID_CbYCrYA_24, 2, true, 0.05, 0.2, 0.6, true},
  };
  const auto prepared = [](const Case& c, koJXWipeBase& wipe) {
    wipe.SetControl(c.border, c.softness);
    wipe.SetColor(kOpaqueWhite);
    wipe.SetTime(0.6);
    wipe.SetDoBorderBlend(c.blended);
    wipe.SetBlendColor(kTransparentBlack);
    wipe.SetSoftnessGreaterThanBorder(c.blended);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FormatName(*c.format) + (c.alternate ? " with the alternate raster" : ""));
    // The bands' ends, as this case's wipe works them out.
    std::vector<int> ends;
    {
      auto pattern = PatternOf({0}, 1, 1, c.alternate_scale);
      if (c.alternate) pattern->OpenAlt();
      Wipe2 probe;
      probe.SetPattern(pattern.get());
      prepared(c, probe);
      probe.OnPrepareData(nullptr, nullptr, nullptr, nullptr);
      for (int i = 0; i < (c.alternate ? 2 : 1); ++i) ends.insert(ends.end(), {probe.Zone(i).start, probe.Zone(i).end});
    }
    const int lowest = *std::min_element(ends.begin(), ends.end());
    const int highest = *std::max_element(ends.begin(), ends.end());
    const std::vector<int> kShort = {0, lowest / 2, lowest - 2, lowest - 1};
    const std::vector<int> kPast = {highest + 1, highest + 2, (highest + 65535) / 2, 65535};
    std::vector<int> kAbout = {(lowest + highest) / 2};
    for (const int end : ends) kAbout.insert(kAbout.end(), {end - 1, end, end + 1});

    for (const auto& [width, height] : {std::pair{203, 12}, std::pair{13, 200}}) {
      SCOPED_TRACE(testing::Message() << width << " pixels wide");
      std::mt19937 random(7);
      const auto pick = [&](const std::vector<int>& values) { return values[random() % values.size()]; };
      std::vector<int> main, alternate;
      while (main.size() < size_t(width * height)) {
        const int kind = int(random() % 3);
        const std::vector<int>& values = kind == 0 ? kShort : kind == 1 ? kPast : kAbout;
        for (int n = 1 + int(random() % 24); n > 0; --n) {
          main.push_back(random() % 3 == 0 && !main.empty() ? main.back() : pick(values));
          alternate.push_back(random() % 4 == 0 ? pick(kAbout) : pick(kind == 0 ? kShort : values));
        }
      }
      const auto wiped = [&](int step) {
        auto pattern = std::make_unique<WipePattern>(width, height);
        pattern->m_altBorderScale = c.alternate_scale;
        if (c.alternate) pattern->OpenAlt();
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            pattern->m_raster.GetLine(y)[x] = uint16_t(main[size_t(y * width + x)]);
            if (c.alternate) pattern->m_altRaster.GetLine(y)[x] = uint16_t(alternate[size_t(y * width + x)]);
          }
        }
        Transition wipe(Frame::Noise(*c.format, width, height, 1), Frame::Noise(*c.format, width, height, 2),
                        std::move(pattern));
        prepared(c, wipe);
        wipe.SetProcessingMode(koJXModeAllChannels);
        for (int x = 0; x + step <= width; x += step) {
          const koJXBbox2l region{x, 0, step, height};
          wipe.SetROI(region);
          wipe.SetOutputOffset(region.offset);
          wipe.VerifyAndRun();
        }
        return wipe.output;
      };
      EXPECT_TRUE(SameBytes(wiped(width), wiped(c.step)));
    }
  }
}

}  // namespace
}  // namespace jxtest

namespace jxtest {
namespace {

TEST(WipeRows, WeighEveryValueOfTheBandByTheFloorOfItsFraction) {
  for (const double softness : {1.0, 0.5, 0.3, 0.77, 0.0004}) {
    SCOPED_TRACE(softness);
    Wipe2 probe;
    const auto unit = PatternOf({0});
    probe.SetPattern(unit.get());
    probe.SetProportional(0);
    probe.SetControl(0, softness);
    probe.SetTime(0.5);
    probe.OnPrepareData(nullptr, nullptr, nullptr, nullptr);
    const Thresholds zone = probe.Zone(0);
    std::vector<int> values;
    for (int v = zone.start; v < zone.end; ++v) values.push_back(v);
    const int width = int(values.size());
    Transition wipe(FlatRow(OXELUID_RGBA_RAW_32, width, 0), FlatRow(OXELUID_RGBA_RAW_32, width, 255),
                    PatternOf(values));
    wipe.SetProportional(0);
    wipe.SetControl(0, softness);
    wipe.SetTime(0.5);
    wipe.SetProcessingMode(koJXModeAllChannels);
    const Frame& out = wipe.VerifyAndRun();
    int wrong = 0;
    for (int k = 0; k < width; ++k) {
      const int64_t weight = (int64_t{k} << 16) / zone.width;
      wrong += out.Sample(k, 0) != double((255 * weight) >> 16);
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace jxtest

namespace jxtest {
namespace {

TEST(WipePairs, FadeFloatsWithAlphaAsTwoTerms) {
  // Not proportional, softness 1, time 0.5: the band is 16384 to 49152, so 24576 weighs 16384 and 40960 49152.
  const Frame input = Frame::FromRow(OXELUID_CbYCrYA_FLOAT, {-0.25, 0.75, 0.25, 0.5}, {1, 1});
  const auto run = [&](int direction, int value) {
    koJXWipeImg wipe;
    Frame out = input.Blank();
    Connect(wipe, input, out);
    const auto pattern = PatternOf({value, value});
    wipe.SetPattern(pattern.get());
    wipe.SetDirection(direction);
    wipe.SetProportional(0);
    wipe.SetControl(0, 1);
    wipe.SetTime(0.5);
    EXPECT_TRUE(VerifiesAndExecutes(wipe));
    return std::pair(out.Row(), out.AlphaRow());
  };
  // The input is the first image, fading towards black; then the second, fading in from black.
  for (const auto& [direction, value] : {std::pair{1, 24576}, {0, 40960}}) {
    const auto [colour, alpha] = run(direction, value);
    EXPECT_EQ(colour, Samples(-0.1875, 0.5625, 0.1875, 0.375));
    EXPECT_EQ(alpha, Samples(0.75, 0.75));
  }
}

TEST(WipePairs, PrepareWhiteInEachSampleType) {
  const struct {
    _hmwUID format;
    Samples pair, alpha;
  } cases[] = {{OXELUID_CbYCrY_16, Samples(128, 235, 128, 235), Samples(255, 255)},
               {OXELUID_YCC_422_16, Samples(235, 128, 235, 128), Samples(255, 255)}};
  for (const auto& c : cases) {
    Transition wipe(Frame(c.format, 2, 1), Frame(c.format, 2, 1), PatternOf({0, 0}));
    wipe.SetControl(0.1, 0);
    wipe.SetColor(kOpaqueWhite);
    wipe.VerifyAndRun();
    EXPECT_EQ(wipe.ColorPixel(4), c.pair);
    EXPECT_EQ(wipe.AlphaPixel(), c.alpha);
  }
  struct S2_14 : Transition {
    using Transition::Transition;
    Samples Pair() const {
      const auto* samples = reinterpret_cast<const int16_t*>(m_colorPixel);
      const auto* alphas = reinterpret_cast<const int16_t*>(m_alphaPixel);
      return Samples(samples[0], samples[1], samples[2], samples[3], alphas[0], alphas[1]);
    }
  };
  S2_14 wipe(Frame(OXELUID_CbYCrY_S2_14, 2, 1), Frame(OXELUID_CbYCrY_S2_14, 2, 1), PatternOf({0, 0}));
  wipe.SetControl(0.1, 0);
  wipe.SetColor(kOpaqueWhite);
  wipe.VerifyAndRun();
  EXPECT_EQ(wipe.Pair(), Samples(0, 16384, 0, 16384, 16384, 16384));
}

TEST(WipeRgba, MixesS2_14ByTheMaskWithItsOwnRounding) {
  // Time 0 shows B everywhere; the mask passes A at or below 0, keeps B at unity, and mixes between.
  const Frame a = FlatRow(OXELUID_RGBA_S2_14, 4, -100), b = FlatRow(OXELUID_RGBA_S2_14, 4, 16384);
  Transition wipe(a, b, PatternOf({0, 0, 0, 0}));
  wipe.SetProcessingMode(koJXModeAllChannels);
  const Frame mask = Frame::FromRow(OXELUID_MONO_S2_14, {-5, 16384, 8192, 1});
  wipe.UseMask(mask);
  EXPECT_TRUE(VerifiesAndExecutes(wipe));
  EXPECT_EQ(wipe.output.Sample(0, 0), -100);
  EXPECT_EQ(wipe.output.Sample(1, 0), 16384);
  EXPECT_EQ(wipe.output.Sample(2, 0), -100 + ((8192 * 16484 + 8192) >> 14));
  EXPECT_EQ(wipe.output.Sample(3, 0), -100 + ((16484 + 8192) >> 14));
}

}  // namespace
}  // namespace jxtest

namespace jxtest {
namespace {

TEST(Wipe, NamesItsClasses) {
  koJXWipeImg one;
  koJXWipeImg2 two;
  const koJXProcessor& processor = two;
  const koJXWipeBase& base = one;
  EXPECT_STREQ(koJXWipeBase::m_ClassName, "koJXWipeBase");
  EXPECT_STREQ(one.GetJxClassName(), "koJXWipeImg");
  EXPECT_STREQ(processor.GetActualClassName(), "koJXWipeImg2");
  EXPECT_STREQ(base.GetActualClassName(), "koJXWipeImg");
  EXPECT_STREQ(base.GetJxClassName(), "koJXWipeBase");
}

}  // namespace
}  // namespace jxtest

namespace jxtest {
namespace {

TEST(WipeRows, CrossFadeUnderTheBorderWhereTheSoftnessExceedsIt) {
  // A border scale of 20000 / 65536 makes border 0.1 a half band of 1000, and a softness of 0.2 (0.4) a soft width of
  // 2000 (4000); the time puts the band at 0 to 2000. From the first image, 200, to the second, 100, under black.
  const auto run = [](const _hmwUID& format, double softness, const std::vector<int>& values) {
    const int width = int(values.size());
    Transition wipe(FlatRow(format, width, 200), FlatRow(format, width, 100), PatternOf(values, 1, 20000 / 65536.0));
    wipe.SetControl(0.1, softness);
    wipe.SetSoftnessGreaterThanBorder(1);
    wipe.SetTime(2000.5 / 67536);
    wipe.SetColor(kTransparentBlack);
    wipe.SetProcessingMode(koJXModeAllChannels);
    const Frame& out = wipe.VerifyAndRun();
    EXPECT_EQ(wipe.Zone(0), (Thresholds{0, 1000, 1000, 1000, 2000, 2000, 1000, 1000, int(softness * 10000)}));
    std::vector<double> first_samples;
    for (int x = 0; x < width; ++x) first_samples.push_back(out.Sample(x, 0, format == OXELUID_CbYCrY_16 ? 1 : 0));
    return Samples(first_samples);
  };
  // Weights (border, first image): 0 and 65536 at 0; 12288 and 49152 at 500; 16384 and 32768 at the edge; 32 and 32
  // at 1999.
  EXPECT_EQ(run(OXELUID_RGBA_RAW_32, 0.2, {0, 500, 1000, 1999}), Samples(200, 142, 112, 99));
  // In 4:2:2, black's luma is 16.
  EXPECT_EQ(run(OXELUID_CbYCrY_16, 0.2, {0, 500, 1000, 1999}), Samples(200, 145, 116, 99));
  // A wider softness: the cross-fade is under way at the band's start (43690) and unfinished at its end (21856).
  EXPECT_EQ(run(OXELUID_RGBA_RAW_32, 0.4, {0, 1000, 1999}), Samples(166, 140, 132));
}

}  // namespace
}  // namespace jxtest

namespace jxtest {
namespace {

TEST(Wipe, AnEmptyRegionDrawsNothing) {
  const Frame a = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 2, 1), b = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 2, 2);
  Transition wipe(a, b, PatternOf({0, 0, 0, 0}, 2));
  wipe.SetROI({1, 1, 0, 1});
  EXPECT_EQ(ExecuteError(wipe), oxelErrNone);
  EXPECT_EQ(wipe.output, a.Blank());
}

}  // namespace
}  // namespace jxtest
