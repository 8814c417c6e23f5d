// What every stylise call keeps: its checks, its repeatability, and its behaviour short of memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "jx/base/interface_ptr.h"
#include "jx/image/image_tools.h"
#include "jx/stylise/color_mix.h"
#include "jx/stylise/crystal.h"
#include "jx/stylise/film_grain.h"
#include "jx/stylise/flare.h"
#include "jx/stylise/kaleidoscope.h"
#include "jx/stylise/lightning.h"
#include "jx/stylise/melt.h"
#include "jx/stylise/mix.h"
#include "jx/stylise/motion_blur.h"
#include "stylise/stylise_test.h"
#include "support/failing_allocation.h"
#include "support/runs.h"

namespace jxtest {
namespace {

using namespace ZarnVexor;

/// One effect, called on up to two inputs and an output. Parameters are chosen to reach every part of it.
struct Effect {
  std::string name;
  int inputs;
  std::function<int(IWGImage2* a, IWGImage2* b, CommonInfo& info, IWGImage2* out)> call;
  bool repeatable = true;
  bool anti_aliases = false;
};

std::vector<Effect> Effects() {
  return {
      {"Mix", 2,
       [](IWGImage2* a, IWGImage2* b, CommonInfo& info, IWGImage2* out) {
         MixInfo params{40, 60};
         return Mix(a, b, info, params, out);
       },
       false},
      // Without noise the mix is the same on every call.
      {"MixWithoutNoise", 2,
       [](IWGImage2* a, IWGImage2* b, CommonInfo& info, IWGImage2* out) {
         MixInfo params{40, 0};
         return Mix(a, b, info, params, out);
       }},
      {"MotionBlur", 1,
       [](IWGImage2* a, IWGImage2*, CommonInfo& info, IWGImage2* out) {
         MotionBlurInfo params{5, 30};
         return MotionBlur(a, info, params, out);
       }},
      {"ColorMix", 1,
       [](IWGImage2* a, IWGImage2*, CommonInfo& info, IWGImage2* out) {
         ColorMixInfo params{30, 1, 0.5, 0};
         return ColorMix(a, info, params, out);
       }},
      {"Crystal", 1,
       [](IWGImage2* a, IWGImage2*, CommonInfo& info, IWGImage2* out) {
         CrystalInfo params{150, 60, 7};
         return Crystal(a, info, params, out);
       },
       true, true},
      {"FilmGrain", 1,
       [](IWGImage2* a, IWGImage2*, CommonInfo& info, IWGImage2* out) {
         FilmGrainInfo params{80, 1.7, 50, 30, 60, 1};
         return FilmGrain(a, info, params, out);
       }},
      {"Flare", 1,
       [](IWGImage2* a, IWGImage2*, CommonInfo& info, IWGImage2* out) {
         FlareInfo params{120, 30, 40, 2, 3, 0.1, -0.1};
         return Flare(a, info, params, out);
       }},
      {"Kaleidoscope", 1,
       [](IWGImage2* a, IWGImage2*, CommonInfo& info, IWGImage2* out) {
         KaleidoscopeInfo params{3, 20, 80, 0.1, -0.2, 5, 3};
         return Kaleidoscope(a, info, params, out);
       },
       true, true},
      {"Lightning", 1,
       [](IWGImage2* a, IWGImage2*, CommonInfo& info, IWGImage2* out) {
         LightningInfo params;
         params.mode = 2;
         params.branching = 200;
         params.seed = 5;
         params.coreWidth = 1.5;
         params.glowWidth = 4;
         return Lightning(a, info, params, out);
       }},
      {"LightningSkeleton", 1,
       [](IWGImage2* a, IWGImage2*, CommonInfo& info, IWGImage2* out) {
         LightningInfo params;
         params.mode = 1;
         params.branching = 200;
         params.seed = 5;
         params.progress = 70;
         return Lightning(a, info, params, out);
       }},
      {"Melt", 2,
       [](IWGImage2* a, IWGImage2* b, CommonInfo& info, IWGImage2* out) {
         MeltInfo params{0, 0, 40, 60, 2};
         return Melt(a, b, info, params, out);
       },
       true, true},
  };
}

int Call(const Effect& effect, const Frame& a, const Frame& b, CommonInfo& info, IWGImage2* out) {
  return effect.call(a, effect.inputs == 2 ? b.Image2() : nullptr, info, out);
}

TEST(StyliseCalls, RefuseMissingImagesThenFormatsThenSizes) {
  const Frame a = Video(9, 7, 1), b = Video(9, 7, 2);
  const Frame rgba = Frame::Noise(OXELUID_RGBA_RAW_32, 9, 7);
  const Frame narrow = Video(8, 7), padded(OXELUID_BGRA_RAW_32_VIDEO, 9, 7, {.padding = 4});
  for (const Effect& effect : Effects()) {
    SCOPED_TRACE(effect.name);
    Frame out = a.Blank();
    const Frame untouched = out;
    CommonInfo info = RecordOf(out);
    // A null image is found before a format is looked at.
    EXPECT_EQ(effect.call(rgba, effect.inputs == 2 ? b.Image2() : nullptr, info, nullptr), kResultNullImage);
    EXPECT_EQ(effect.call(nullptr, b, info, out), kResultNullImage);
    if (effect.inputs == 2) {
      EXPECT_EQ(effect.call(rgba, nullptr, info, out), kResultNullImage);
      EXPECT_EQ(effect.call(a, rgba, info, out), kResultWrongFormat);
      EXPECT_EQ(effect.call(narrow, rgba, info, out), kResultWrongFormat);
    }
    EXPECT_EQ(Call(effect, rgba, b, info, out), kResultWrongFormat);
    EXPECT_EQ(Call(effect, a, b, info, rgba.Image2()), kResultWrongFormat);
    // Images that the record does not describe.
    EXPECT_EQ(Call(effect, narrow, b, info, out), kResultInvalidArgument);
    EXPECT_EQ(Call(effect, padded, b, info, out), kResultInvalidArgument);
    CommonInfo wrong = info;
    wrong.maxX = 20;
    EXPECT_EQ(Call(effect, a, b, wrong, out), kResultInvalidArgument);
    EXPECT_EQ(out, untouched);
    EXPECT_TRUE(padded.PaddingIsIntact());
  }
}

TEST(StyliseCalls, AreRepeatableOnAnyNumberOfThreads) {
  // Tall enough for several row passes; anti-aliased too where the effect can be.
  const Frame a = Video(37, 203, 3), b = Video(37, 203, 4);
  for (const Effect& effect : Effects()) {
    for (const int anti_alias : {0, 1}) {
      if (anti_alias && !effect.anti_aliases) continue;
      SCOPED_TRACE(effect.name + (anti_alias ? " anti-aliased" : ""));
      const auto run = [&] {
        Frame out = a.Blank();
        CommonInfo info = RecordOf(out, anti_alias);
        EXPECT_EQ(Call(effect, a, b, info, out), kResultOk);
        if (anti_alias) {
          EXPECT_EQ(info.width, 74);
        }
        return out;
      };
      // Each says "Threads: in parallel": its rows go to several threads.
      Frame many = a;
      const int most = MostThreads([&] { many = run(); });
      if (s_oGlobalTBBManager.GetMaxArenaConcurrency() >= 2) {
        EXPECT_GT(most, 1);
      }
      const Frame again = run();
      const Frame one = [&] {
        const OneThread serial;
        return run();
      }();
      EXPECT_NE(many, a.Blank());
      if (effect.repeatable) {
        EXPECT_TRUE(SamePixels(many, again));
        EXPECT_TRUE(SamePixels(many, one));
      } else {
        EXPECT_FALSE(SamePixels(many, again));
      }
    }
  }
}

TEST(StyliseCalls, AnInputMayBeTheOutput) {
  const Frame a = Video(23, 19, 5), b = Video(23, 19, 6);
  for (const Effect& effect : Effects()) {
    if (!effect.repeatable) continue;
    for (const int anti_alias : {0, 1}) {
      for (const int which : {0, 1}) {
        if (which == 1 && effect.inputs == 1) continue;
        SCOPED_TRACE(effect.name + " into input " + std::to_string(which) + (anti_alias ? " anti-aliased" : ""));
        Frame apart = a.Blank();
        CommonInfo info = RecordOf(apart, anti_alias);
        EXPECT_EQ(Call(effect, a, b, info, apart), kResultOk);
        Frame first = a, second = b;
        info = RecordOf(first, anti_alias);
        EXPECT_EQ(Call(effect, first, second, info, which == 0 ? first.Image2() : second.Image2()), kResultOk);
        EXPECT_TRUE(SamePixels(which == 0 ? first : second, apart));
      }
    }
  }
}

/// An image of `count` lines of `frame` from line `first` on, over the frame's own memory.
iptr<IWGImage2> LinesOf(const Frame& frame, int first, int count) {
  iptr<IWGImage2> lines;
  EXPECT_EQ(koJXCreateImage(IID_IWGImage2, lines.Receive()), oxelResultOk);
  // The lowest address of those lines, wherever the format puts its first line.
  unsigned char* start =
      std::min(frame.Image2()->GetPixelPtr(0, first), frame.Image2()->GetPixelPtr(0, first + count - 1));
  EXPECT_EQ(lines->SetPixelArray(frame.Width(), count, frame.Format(), start, nullptr, 0, 0), oxelResultOk);
  return lines;
}

// An input that the output lies over, a few lines before or after it on one frame of memory, is read as if from a
// copy, whatever the threads (the crystal and the kaleidoscope, whose rows read the source far from their own, read
// rows that they or other threads had written: other bytes than a copy gives, and other bytes from run to run). Of
// two inputs, either may be the one under the output.
TEST(StyliseCalls, AnInputUnderTheOutputIsReadAsIfFromACopy) {
  const int width = 29, height = 61;
  const Frame other = Video(width, height, 12);
  for (const Effect& effect : Effects()) {
    if (!effect.repeatable) continue;
    for (const int which : {0, 1}) {
      if (which == 1 && effect.inputs == 1) continue;
      for (const int anti_alias : {0, 1}) {
        for (const int shift : {-3, -1, 1, 3}) {
          for (const bool serial : {true, false}) {
            SCOPED_TRACE(effect.name + " with the output " + std::to_string(shift) + " lines on from input " +
                         std::to_string(which) + (anti_alias ? ", anti-aliased" : "") +
                         (serial ? ", on one thread" : ", on many"));
            const Frame shared = Video(width, height + 3, 11);
            const iptr<IWGImage2> input = LinesOf(shared, 3 - std::max(shift, 0), height);
            const iptr<IWGImage2> output = LinesOf(shared, 3 + std::min(shift, 0), height);
            // A separate input and output that hold what the shared ones hold before the run.
            const Frame copy = Frame::CopyOf(input.Get()), expected = Frame::CopyOf(output.Get());
            std::optional<OneThread> one;
            if (serial) one.emplace();
            CommonInfo info = RecordOf(expected, anti_alias);
            ASSERT_EQ(
                which == 0 ? Call(effect, copy, other, info, expected) : Call(effect, other, copy, info, expected),
                kResultOk);
            info = RecordOf(expected, anti_alias);
            IWGImage2* const second = effect.inputs == 2 ? (which == 0 ? other.Image2() : input.Get()) : nullptr;
            ASSERT_EQ(effect.call(which == 0 ? input.Get() : other.Image2(), second, info, output.Get()), kResultOk);
            EXPECT_TRUE(SamePixels(Frame::CopyOf(output.Get()), expected));
          }
        }
      }
    }
  }
}

TEST(StyliseCalls, SmallFramesAreDrawnWithoutAntiAliasing) {
  for (const Effect& effect : Effects()) {
    for (const auto& [width, height] : {std::pair{1, 1}, {2, 5}, {5, 2}, {3, 3}, {1, 40}}) {
      SCOPED_TRACE(effect.name + " " + std::to_string(width) + "x" + std::to_string(height));
      const Frame a = Video(width, height, 7), b = Video(width, height, 8);
      Frame out = a.Blank();
      CommonInfo info = RecordOf(out, 1);
      EXPECT_EQ(Call(effect, a, b, info, out), kResultOk);
      // Doubled only where there is room for the filter.
      EXPECT_EQ(info.width, effect.anti_aliases && width >= 3 && height >= 3 ? 2 * width : width);
    }
  }
}

// A melt that moves nothing copies its second picture, also where that lies over the output's memory a line away, which
// the copy takes a buffer for; short of memory, it says so and leaves the output as it was. It takes no other memory,
// and with anti-aliasing leaves the record on the doubled frame as a drawing does: it made the doubled images, copies
// and curtain of a drawing first, and was refused for want of them.
TEST(StyliseCalls, AMeltThatOnlyCopiesTakesMemoryOnlyForTheCopy) {
  const int width = 17, height = 13;
  const Frame first = Video(width, height, 9);
  for (const int anti_alias : {0, 1}) {
    for (const int shift : {0, -1, 1}) {
      SCOPED_TRACE("the output " + std::to_string(shift) + " lines on from the second picture" +
                   (anti_alias ? ", anti-aliased" : ""));
      int failures = 0;
      for (int index = 0;; ++index) {
        const Frame shared = Video(width, height + 1, 11);
        const iptr<IWGImage2> second = LinesOf(shared, shift > 0 ? 0 : 1, height);
        const Frame apart = Video(width, height, 12);
        const iptr<IWGImage2> output =
            shift == 0 ? iptr<IWGImage2>(apart.Image2()) : LinesOf(shared, shift > 0 ? 1 : 0, height);
        const Frame picture = Frame::CopyOf(second.Get()), before = Frame::CopyOf(output.Get());
        CommonInfo info = RecordOf(before, anti_alias);
        MeltInfo params{0, 0, 0, 60, 2};
        int result = 0;
        bool failed = false;
        {
          const FailingAllocation failing(index);
          result = Melt(first, second.Get(), info, params, output.Get());
          failed = failing.HasFailed();
        }
        if (!failed) {
          EXPECT_EQ(result, kResultOk);
          EXPECT_TRUE(SamePixels(Frame::CopyOf(output.Get()), picture));
          EXPECT_EQ(info.width, anti_alias ? 2 * width : width);
          EXPECT_EQ(info.maxY, anti_alias ? 2 * height - 1 : height - 1);
          break;
        }
        ++failures;
        if (result == kResultOk) {
          EXPECT_TRUE(SamePixels(Frame::CopyOf(output.Get()), picture)) << index;
        } else {
          EXPECT_EQ(result, kResultNoMemory) << index;
          EXPECT_TRUE(SamePixels(Frame::CopyOf(output.Get()), before)) << index;
        }
      }
      // Only the copy over the output's memory takes a buffer.
      if (shift == 0) {
        EXPECT_EQ(failures, 0);
      } else {
        EXPECT_GT(failures, 0);
      }
    }
  }
}

TEST(StyliseCalls, ShortOfMemoryTheyFailOrDrawAsUsual) {
  const Frame a = Video(17, 13, 9), b = Video(17, 13, 10);
  for (const Effect& effect : Effects()) {
    if (!effect.repeatable) continue;
    for (const int anti_alias : {0, 1}) {
      SCOPED_TRACE(effect.name + (anti_alias ? " anti-aliased" : ""));
      const Frame usual =
          Render([&](CommonInfo& info, const Frame& out) { return Call(effect, a, b, info, out); }, a, anti_alias);
      for (int index = 0;; ++index) {
        Frame out = a.Blank();
        CommonInfo info = RecordOf(out, anti_alias);
        int result = 0;
        bool failed = false;
        {
          const FailingAllocation failing(index);
          try {
            result = Call(effect, a, b, info, out);
          } catch (int thrown) {
            // The filter's working image: thrown through the call, before the output is written.
            EXPECT_EQ(thrown, kResultNullImage);
            result = thrown;
          }
          failed = failing.HasFailed();
        }
        if (!failed) {
          EXPECT_EQ(result, kResultOk);
          break;
        }
        if (result == kResultOk) {
          EXPECT_TRUE(SamePixels(out, usual)) << index;
        } else {
          EXPECT_TRUE(result == kResultNoMemory || result == kResultNoRowBuffer || result == kResultNullImage) << index;
          if (result != kResultNoRowBuffer) {
            EXPECT_EQ(out, a.Blank()) << index;
          }
        }
      }
    }
  }
}

// A value as a careless host may pass one: sensible, or 0, negative, huge, NaN or infinite.
double CarelessValue(std::mt19937& random) {
  static const double kValues[] = {0,
                                   1,
                                   -1,
                                   0.5,
                                   2.5,
                                   3,
                                   7,
                                   12,
                                   50,
                                   100,
                                   -5,
                                   -180,
                                   1e-7,
                                   65536,
                                   1e30,
                                   -1e30,
                                   std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity()};
  return kValues[random() % std::size(kValues)];
}

TEST(StyliseCalls, SurviveCarelessValues) {
  std::mt19937 random(29);
  const auto value = [&] { return CarelessValue(random); };
  const auto number = [&] { return int32_t(random() % 5) - 1; };
  for (int round = 0; round < 1000; ++round) {
    const int width = 1 + int(random() % 13), height = 1 + int(random() % 11);
    const Frame a = Video(width, height, round), b = Video(width, height, round + 1);
    Frame out = a.Blank();
    CommonInfo info;
    info.antiAlias = number();
    // Very wide pixels make lattices and bolts too large to walk in a test, though not to refuse.
    const double aspects[] = {1, 0.5, 2, 0, -1, 1e30, std::numeric_limits<double>::quiet_NaN()};
    info.pixelAspect = aspects[random() % std::size(aspects)];
    info.frameNumber = int32_t(random());
    info.fieldIndex = number();
    info.marginLeft = random() % 3 ? 0 : value();
    info.marginRight = random() % 3 ? 0 : value();
    info.marginTop = random() % 3 ? 0 : value();
    info.marginBottom = random() % 3 ? 0 : value();
    info.Init(out);
    int result = 0;
    switch (round % 9) {
      case 0: {
        MixInfo params{value(), value()};
        result = Mix(a, b, info, params, out);
        break;
      }
      case 1: {
        MotionBlurInfo params{value(), value()};
        result = MotionBlur(a, info, params, out);
        break;
      }
      case 2: {
        ColorMixInfo params{value(), value(), value(), value()};
        result = ColorMix(a, info, params, out);
        break;
      }
      case 3: {
        CrystalInfo params{value(), value(), value()};
        result = Crystal(a, info, params, out);
        break;
      }
      case 4: {
        FilmGrainInfo params{value(), value(), value(), value(), value(), number()};
        result = FilmGrain(a, info, params, out);
        break;
      }
      case 5: {
        FlareInfo params{value(), value(), value(), value(), value(), value(), value()};
        result = Flare(a, info, params, out);
        break;
      }
      case 6: {
        KaleidoscopeInfo params{value(), value(), value(), value(), value(), value(), value()};
        result = Kaleidoscope(a, info, params, out);
        break;
      }
      case 7: {
        LightningInfo params;
        params.mode = number() + 1;
        params.progress = value();
        params.branching = value();
        params.seed = value();
        params.startX = value();
        params.startY = value();
        params.coreWidth = value();
        params.glowWidth = std::min(value(), 40.0);
        result = Lightning(a, info, params, out);
        break;
      }
      default: {
        MeltInfo params{number(), number(), value(), value(), value()};
        result = Melt(a, b, info, params, out);
        break;
      }
    }
    EXPECT_TRUE(result == kResultOk || result == kResultInvalidArgument || result == kResultNoMemory)
        << "round " << round << ": " << result;
    if (result != kResultOk) {
      EXPECT_EQ(out, a.Blank()) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace jxtest
