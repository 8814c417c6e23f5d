/*
 * Checks the converters between mono and colour or YCbCr in both directions: known levels, alpha
 * modes, dithering, and the pairs they refuse. Most tests go through Converted, which executes
 * without verifying first and expects success; the refusal tests compare the codes of Verify and
 * Execute. Two tests call the dithering rows directly, or compare whole noise frames, where single
 * levels would not show an error in the carry or in alpha.
 */
#include <gtest/gtest.h>

#include <array>

#include "convert/converter_runs.h"
#include "jx/convert/mono_rows.h"
#include "jx/convert/mono_to_color.h"
#include "jx/convert/rgba_to_rgba.h"
#include "jx/convert/ycc_to_mono.h"
#include "support/effect_contract.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using FromMono = koJXMono2RGBAorYCCA;
using ToMono = koJXYCCA2Mono;

// One row before and after conversion. The formats are held by reference, so they must outlive the
// row, as the format constants do.
struct KnownRow {
  const _hmwUID& from;
  Samples in;
  const _hmwUID& to;
  Samples out;
};

template <class Effect>
void ExpectRows(std::initializer_list<KnownRow> rows) {
  for (const KnownRow& row : rows) {
    // The output takes its width from the input samples, so both lists must describe the same
    // number of pixels.
    EXPECT_EQ(Converted<Effect>(Frame::FromRow(row.from, row.in), row.to).Row(), row.out)
        << FormatName(row.from) << " to " << FormatName(row.to);
  }
}

TEST(MonoToColor, MapsLevels) {
  // Mono code 128 of 255 is luma 16 + 128 * 219 / 255 = 125.9, stored as 126, with neutral chroma.
  // Signed and float inputs keep levels outside 0 to 1 until the output ends: 19000 / 16384 would
  // be luma 270 and is cut to 255, while 3.0 stops at 32767 in S2_14.
  ExpectRows<FromMono>({
      {OXELUID_MONO_RAW_8, {0, 128, 255}, OXELUID_CbYCrY_16, {128, 16, 128, 126, 128, 235}},
      {OXELUID_MONO_RAW_16, {0, 32768, 65535}, OXELUID_CbYCrY709_16, {128, 16, 128, 126, 128, 235}},
      {OXELUID_MONO_RAW_16, {32768, 65535}, OXELUID_RGBA_RAW_32, {128, 128, 128, 255, 255, 255, 255, 255}},
      {OXELUID_MONO_RAW_16, {32768, 65535}, OXELUID_CbYCrY_S2_14, {0, 8192, 0, 16384}},
      {OXELUID_MONO_S2_14, {19000, -3000}, OXELUID_CbYCrY_16, {128, 255, 128, 0}},
      {OXELUID_MONO_S2_14, {-4096}, OXELUID_RGBA_FLOAT, {-0.25, -0.25, -0.25, 1}},
      {OXELUID_MONO_FLOAT, {1.5, 3, -3}, OXELUID_CbYCrY_S2_14, {0, 24576, 0, 32767, 0, -32768}},
      {OXELUID_MONO_RAW_8, {255}, OXELUID_BGRA_S2_14, {16384, 16384, 16384, 16384}},
      {OXELUID_MONO_RAW_8, {0, 255}, OXELUID_YCCA_24, {128, 16, 128, 235}},
  });
}

// RGB of video levels reads black at 16 and white at 235, and its alpha at full range, as the RGB converter writes it.
TEST(MonoToColor, GivesRgbOfVideoLevelsTheCodesOfItsLevels) {
  for (const _hmwUID& to : {OXELUID_RGBA_RAW_32_VIDEO, OXELUID_BGRA_RAW_32_VIDEO}) {
    SCOPED_TRACE(FormatName(to));
    ExpectRows<FromMono>({
        {OXELUID_MONO_RAW_8, {0, 128, 255}, to, {16, 16, 16, 255, 126, 126, 126, 255, 235, 235, 235, 255}},
        {OXELUID_MONO_RAW_8_TD, {0, 255}, to, {16, 16, 16, 255, 235, 235, 235, 255}},
        {OXELUID_MONO_RAW_16, {0, 65535}, to, {16, 16, 16, 255, 235, 235, 235, 255}},
        {OXELUID_MONO_S2_14, {-4096, 8192, 20000}, to, {0, 0, 0, 255, 126, 126, 126, 255, 255, 255, 255, 255}},
        {OXELUID_MONO_FLOAT, {0, 1}, to, {16, 16, 16, 255, 235, 235, 235, 255}},
    });
    // From 8 bits, the codes of a way through RGBA_RAW_32, and a computed alpha the mono value at full range there too.
    for (const _hmwUID& from : {OXELUID_MONO_RAW_8, OXELUID_MONO_RAW_8_TD}) {
      const Frame mono = Frame::Noise(from, 33, 3);
      const auto converted = [&](const _hmwUID& format) {
        Frame out(format, mono.Width(), mono.Height());
        SetUpConverter<FromMono> effect(mono, out, {});
        // Converted leaves the alpha mode at its default, so this lambda sets up its own effect.
        effect.SetAlphaMode(koJXAlphaModeComputed);
        EXPECT_EQ(ExecuteError(effect), oxelErrNone);
        return out;
      };
      EXPECT_TRUE(SamePixels(converted(to), Converted<koJXRGBA2RGBA>(converted(OXELUID_RGBA_RAW_32), to)));
    }
    // Dithered from more than 8 bits, a computed alpha is the one that RGBA_RAW_32 gets, from the same start.
    for (const _hmwUID& from : {OXELUID_MONO_RAW_16, OXELUID_MONO_S2_14, OXELUID_MONO_FLOAT}) {
      SCOPED_TRACE(FormatName(from));
      const Frame mono = Frame::Noise(from, 37, 4);
      const auto converted = [&](const _hmwUID& format) {
        Frame out(format, mono.Width(), mono.Height());
        SetUpConverter<FromMono> effect(mono, out, {.dither = true});
        effect.SetAlphaMode(koJXAlphaModeComputed);
        EXPECT_EQ(ExecuteError(effect), oxelErrNone);
        return out;
      };
      const Frame video = converted(to), full = converted(OXELUID_RGBA_RAW_32);
      // Just channel 3 is compared, because the colours of the two formats have different levels.
      // The count gives one failure instead of one per pixel.
      int differing = 0;
      for (int y = 0; y < mono.Height(); ++y) {
        for (int x = 0; x < mono.Width(); ++x) differing += video.Sample(x, y, 3) != full.Sample(x, y, 3);
      }
      EXPECT_EQ(differing, 0);
    }
  }
}

TEST(MonoToColor, SetsAlphaByItsMode) {
  const Frame in = Frame::FromRow(OXELUID_MONO_RAW_16, {0, 32768});
  const std::pair<int, Samples> modes[] = {{koJXAlphaModeZero, {0, 0}},
                                           {koJXAlphaModeOpaque, {255, 255}},
                                           {koJXAlphaModeComputed, {0, 128}},
                                           {4, {255, 255}}};
  for (const _hmwUID& format : {OXELUID_RGBA_RAW_32, OXELUID_CbYCrYA_24}) {
    for (const auto& [mode, alpha] : modes) {
      // The output starts as noise, so an alpha that was never written would not pass for 0 or
      // 255.
      const Frame out = Frame::Noise(format, 2, 1);
      FromMono effect;
      Connect(effect, in, out).SetAlphaMode(koJXAlphaMode(mode));
      EXPECT_EQ(VerifyError(effect), mode == 4 ? oxelErrInvalidAlphaMode : oxelErrNone);
      EXPECT_EQ(effect.Execute(), oxelSuccess);
      EXPECT_EQ(out.AlphaRow(), alpha) << mode;
    }
  }
}

TEST(YccToMono, MapsLevels) {
  // Chroma differs in every pixel and must not matter. Luma 0, 17 and 255 lie below black, one
  // step above it and above white: a step is 255 / 219 in 8 bits, about 299 in 16 and 75 in S2_14,
  // where the outer two survive as -1197 and 17880.
  const Samples bytes = {1, 0, 2, 16, 3, 17, 4, 235, 5, 255};
  ExpectRows<ToMono>({
      {OXELUID_CbYCrY_16, bytes, OXELUID_MONO_RAW_8, {0, 0, 1, 255, 255}},
      {OXELUID_CbYCrY_16, bytes, OXELUID_MONO_RAW_16, {0, 0, 299, 65535, 65535}},
      {OXELUID_CbYCrY_16, bytes, OXELUID_MONO_S2_14, {-1197, 0, 75, 16384, 17880}},
      {OXELUID_CbYCrY_16, {1, 16, 2, 235}, OXELUID_MONO_FLOAT, {0, 0.99999994}},
      {OXELUID_CbYCrY_S2_14, {1, 8192, 2, -9}, OXELUID_MONO_RAW_16, {32768, 0}},
      {OXELUID_CbYCrY709_FLOAT, {1, 0.5, 2, 1.5}, OXELUID_MONO_RAW_8, {128, 255}},
  });
}

TEST(MonoConverters, DitherKeepsTheMean) {
  constexpr int kWidth = 1000;
  const auto dithered_from = [](const _hmwUID& format, double value, const _hmwUID& to) {
    return Converted<FromMono>(Frame::Solid(format, kWidth, 1, value), to, {.dither = true});
  };
  // The expected mean is the unrounded level, here 16 + 219 / 255. The carry stays below one code,
  // so over 1000 pixels the mean is off by less than 0.001, while plain rounding to 17 would miss
  // by 0.14.
  EXPECT_NEAR(MeanSample(dithered_from(OXELUID_MONO_RAW_8, 1, OXELUID_CbYCrY_16), 1), 16.859, 0.002);
  EXPECT_NEAR(MeanSample(dithered_from(OXELUID_MONO_RAW_16, 16384, OXELUID_CbYCrY_16), 1), 70.75, 0.002);
  EXPECT_NEAR(MeanSample(dithered_from(OXELUID_MONO_S2_14, 4096, OXELUID_RGBA_RAW_32), 0), 63.75, 0.002);
  EXPECT_NEAR(MeanSample(dithered_from(OXELUID_MONO_FLOAT, 0.25, OXELUID_CbYCrY_16), 1), 70.75, 0.002);

  // The four samples make one pair of pixels, both with luma 0.25.
  const Frame gray = Frame::Solid(OXELUID_CbYCrY_FLOAT, kWidth, 1, {0, 0.25, 0, 0.25});
  EXPECT_NEAR(MeanSample(Converted<ToMono>(gray, OXELUID_MONO_RAW_8, {.dither = true}), 0), 63.75, 0.002);
}

TEST(MonoRows, DiffuseFromTheirStart) {
  using Bytes = std::array<unsigned char, 4>;
  Bytes out;
  // 0.25 is luma 70.75, and luma 19 is mono 3.493.
  koJXConvertMonoToYWithErrorDiffusion(1, std::array{0.25f, 0.25f, 0.25f, 0.25f}.data(), out.data(), 4, 0.0);
  // The sums are 70.75, 71.5, 71.25 and 71, each passing on its fraction.
  EXPECT_EQ(out, (Bytes{70, 71, 71, 71}));
  koJXConvertYToMonoWithErrorDiffusion(1, Bytes{19, 19, 19, 255}.data(), out.data(), 4, 0.6);
  // From 0.6 the sums are 4.093, 3.586 and 4.079, and luma 255 is cut to 255. The temporary arrays
  // live until the end of the call, which is long enough for the rows.
  EXPECT_EQ(out, (Bytes{4, 3, 4, 255}));
}

TEST(MonoConverters, RefuseOtherLayouts) {
  // The totals pin the set of supported pairs, so adding or removing a format must change them
  // too.
  EXPECT_EQ(CountPairs(FromMono::IsFormatSupported), 90);
  EXPECT_EQ(CountPairs(ToMono::IsFormatSupported), 72);

  const Frame mono = Frame::Noise(OXELUID_MONO_FLOAT, 6, 2);
  // Support goes by the pair, not by the format alone: OXELUID_YCCA_24 is refused from float mono
  // here, while MapsLevels converts 8-bit mono to it.
  for (const _hmwUID& format : {OXELUID_RGB_RAW_24, OXELUID_RGB_FLOAT, OXELUID_YCC_422_16, OXELUID_YCCA_24,
                                OXELUID_CbYCrY_10_6, OXELUID_CbYCrY_V210, OXELUID_CbYCrA_8_4444}) {
    const Frame other(format, 6, 2);
    FromMono from_mono;
    // Execute runs before any Verify, so it has to refuse the pair by itself.
    EXPECT_EQ(Connect(from_mono, mono, other).Execute(), oxelFailure) << FormatName(format);
    EXPECT_EQ(VerifyError(from_mono), oxelErrFormatNotSupported);
    ToMono to_mono;
    EXPECT_EQ(Connect(to_mono, other, mono).Execute(), oxelFailure) << FormatName(format);
    EXPECT_EQ(VerifyError(to_mono), oxelErrFormatNotSupported);
  }
}

TEST(MonoConverters, ExecuteRefusesOnlyWhatVerifyRefusesAndWithItsCode) {
  ExpectExecuteToRefuseOnlyWhatVerifyRefuses<FromMono>();
  ExpectExecuteToRefuseOnlyWhatVerifyRefuses<ToMono>();
}

TEST(MonoConverters, KeepsTheContract) {
  // Generic, because the same setup is applied to both effect types.
  const auto dither = [](auto& effect) {
    effect.SetDoDithering(1);
    effect.SetAlphaMode(koJXAlphaModeComputed);
  };
  EXPECT_TRUE(KeepsContract<FromMono>(dither));
  EXPECT_TRUE(KeepsContract<ToMono>(dither));
}

}  // namespace
}  // namespace jxtest
