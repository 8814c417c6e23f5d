#include "jx/convert/rgba_to_rgba.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "convert/converter_runs.h"
#include "jx/convert/error_diffusion.h"
#include "jx/pixel/level_maps.h"
#include "support/effect_contract.h"
#include "support/frame.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

struct Codes {
  double black, white, opaque, lowest, highest;
};

constexpr Codes kFull8 = {0, 255, 255, 0, 255};
constexpr Codes kVideo8 = {16, 235, 255, 0, 255};
constexpr Codes kFull10 = {0, 1023, 1023, 0, 1023};
constexpr Codes kVideo10 = {64, 940, 1023, 0, 1023};
constexpr Codes kFull16 = {0, 65535, 65535, 0, 65535};
constexpr Codes kVideo16 = {4112, 60395, 65535, 0, 65535};
constexpr Codes k10_6 = {4096, 60160, 65535, 0, 65535};
constexpr Codes kS2_14 = {0, 16384, 16384, -32768, 32767};
constexpr Codes kFloat = {0, 1, 1, -kUnbounded, kUnbounded};

/// What the samples of a format mean, written down apart from the library's own tables.
struct Meaning {
  _hmwUID format;
  std::string_view channels;
  Codes codes;
};

constexpr Meaning kMeanings[] = {
    {OXELUID_RGBA_RAW_32, "RGBA", kFull8},
    {OXELUID_RGBA_RAW_32_VIDEO, "RGBA", kVideo8},
    {OXELUID_BGRA_RAW_32, "BGRA", kFull8},
    {OXELUID_BGRA_RAW_32_VIDEO, "BGRA", kVideo8},
    {OXELUID_RGB_RAW_24, "RGB", kFull8},
    {OXELUID_RGB_RAW_24_VIDEO, "RGB", kVideo8},
    {OXELUID_BGR_RAW_24, "BGR", kFull8},
    {OXELUID_BGR_RAW_24_VIDEO, "BGR", kVideo8},
    {OXELUID_DIB_RAW_24, "BGR", kFull8},
    {OXELUID_DIB_RAW_32, "BGRA", kFull8},
    {OXELUID_RGBA_FLOAT, "RGBA", kFloat},
    {OXELUID_RGB_FLOAT, "RGB", kFloat},
    {OXELUID_RGBA_S2_14, "RGBA", kS2_14},
    {OXELUID_BGRA_S2_14, "BGRA", kS2_14},
    {OXELUID_RGB_S2_14, "RGB", kS2_14},
    {OXELUID_RGBA_10_6, "RGBA", k10_6},
    {OXELUID_BGRA_10_6, "BGRA", k10_6},
    {OXELUID_RGB_10_6, "RGB", k10_6},
    {OXELUID_RGBA_16, "RGBA", kFull16},
    {OXELUID_RGBA_RAW_64, "RGBA", kFull16},
    {OXELUID_BGRA_16, "BGRA", kFull16},
    {OXELUID_RGB_16, "RGB", kFull16},
    {OXELUID_RGBA_16BE, "RGBA", kFull16},
    {OXELUID_ARGB_16BE, "ARGB", kFull16},
    {OXELUID_RGBA_16_QTVIDEO, "RGBA", kVideo16},
    {OXELUID_BGRA_16_QTVIDEO, "BGRA", kVideo16},
    {OXELUID_ARGB_16BE_QTVIDEO, "ARGB", kVideo16},
    {OXELUID_RGB_16BE_QTVIDEO, "RGB", kVideo16},
    {OXELUID_RGB_10LE, "RGB", kFull10},
    {OXELUID_RGBA_10LE, "RGBA", kFull10},
    {OXELUID_RGB_10BE, "RGB", kFull10},
    {OXELUID_RGBA_10BE, "RGBA", kFull10},
    {OXELUID_RGB_10LE_VIDEO, "RGB", kVideo10},
    {OXELUID_RGBA_10LE_VIDEO, "RGBA", kVideo10},
    {OXELUID_RGB_10BE_VIDEO, "RGB", kVideo10},
    {OXELUID_RGBA_10BE_VIDEO, "RGBA", kVideo10},
    {OXELUID_MONO_RAW_8, "M", kFull8},
    {OXELUID_MONO_RAW_8_TD, "M", kFull8},
    {OXELUID_MONO_RAW_16, "M", kFull16},
    {OXELUID_MONO_RAW_16_TD, "M", kFull16},
    {OXELUID_MONO_10LE, "M", kFull10},
    {OXELUID_MONO_10BE, "M", kFull10},
    {OXELUID_MONO_S2_14, "M", kS2_14},
    {OXELUID_MONO_FLOAT, "M", kFloat},
};

/// The unrounded samples of `to` that mean what `pixel` of `from` does.
Samples Ideal(const Samples& pixel, const Meaning& from, const Meaning& to) {
  std::vector<double> ideal;
  for (const char channel : to.channels) {
    const size_t place = from.channels.find(channel);
    double code = to.codes.opaque;
    if (channel != 'A') {
      const double value = (pixel[place] - from.codes.black) / (from.codes.white - from.codes.black);
      code = to.codes.black + value * (to.codes.white - to.codes.black);
    } else if (place != std::string_view::npos) {
      code *= pixel[place] / from.codes.opaque;
    }
    ideal.push_back(std::clamp(code, to.codes.lowest, to.codes.highest));
  }
  return ideal;
}

template <class Visit>
void ForEachPair(Visit visit) {
  for (const Meaning& from : kMeanings) {
    for (const Meaning& to : kMeanings) {
      if (!koJXRGBA2RGBA::IsFormatSupported(from.format, to.format)) continue;
      SCOPED_TRACE(FormatName(from.format) + " to " + FormatName(to.format));
      visit(from, to);
      if (testing::Test::HasFailure()) return;
    }
  }
}

using Converter = Connected<koJXRGBA2RGBA>;

Frame Converted(const Frame& in, const _hmwUID& format, bool dither = false) {
  Frame out(format, in.Width(), in.Height());
  Converter converter(in, out);
  converter.SetDoDithering(dither);
  EXPECT_TRUE(VerifiesAndExecutes(converter));
  return out;
}

/// The first sample of each pixel of the first row.
Samples Firsts(const Frame& frame) {
  std::vector<double> firsts;
  for (int x = 0; x < frame.Width(); ++x) firsts.push_back(frame.Sample(x, 0));
  return firsts;
}

/// One row for each code in [first, first + count), with that code in every sample.
Frame EveryCode(const _hmwUID& format, int count, int width, int first = 0) {
  Frame frame(format, width, count);
  const size_t samples = frame.Pixel(0).size();
  frame.Paint([&](int, int y) { return Samples::Repeated(first + y, samples); });
  return frame;
}

TEST(RgbaToRgba, AcceptsExactlyItsPairs) {
  int accepted = CountPairs(koJXRGBA2RGBA::IsFormatSupported);
  EXPECT_EQ(accepted, 899);
  ForEachPair([&](auto&, auto&) { --accepted; });
  EXPECT_EQ(accepted, 0);

  const Frame in(OXELUID_RGB_10BE, 2, 2), out(OXELUID_RGB_10LE, 2, 2);
  Converter converter(in, out);
  EXPECT_EQ(VerifyError(converter), oxelErrFormatRefused);
  EXPECT_EQ(ExecuteError(converter), oxelErrFormatRefused);
}

TEST(RgbaToRgba, RefusesAPairWithoutARouteOnlyWhereARowIsConverted) {
  // A run whose region lies past the input or whose mode skips every line only fills, as Execute runs it for a pair
  // without a route too, of this converter's families or not.
  const ConvertOptions fills[] = {{.roi = {14, 0, 4, 2}}, {.mode = koJXModeAllChannels | koJXModeSkipAllLines}};
  const struct {
    const _hmwUID &from, &to;
  } pairs[] = {{OXELUID_RGBA_HALF, OXELUID_RGBA_RAW_32},
               {OXELUID_RGB_FLOAT, OXELUID_RGB_FLOAT},
               {OXELUID_MONO_RAW_32, OXELUID_MONO_FLOAT},
               {OXELUID_RGBA_RAW_32, OXELUID_CbYCrY_16},
               {OXELUID_MONO_RAW_8, OXELUID_RGBA_RAW_32}};
  for (const auto& [from, to] : pairs) {
    SCOPED_TRACE(FormatName(from) + " to " + FormatName(to));
    const Frame in = Frame::Noise(from, 12, 2);
    for (const ConvertOptions& options : fills) {
      const Frame out(to, 12, 2);
      EXPECT_EQ(VerificationError<koJXRGBA2RGBA>(in, out, options), oxelErrNone);
      EXPECT_EQ(ConversionError<koJXRGBA2RGBA>(in, out, options), oxelErrNone);
    }
    const Frame out(to, 12, 2);
    EXPECT_EQ(VerificationError<koJXRGBA2RGBA>(in, out), oxelErrFormatRefused);
    EXPECT_EQ(ConversionError<koJXRGBA2RGBA>(in, out), oxelErrFormatRefused);
    EXPECT_EQ(out, out.Blank());
  }
}

TEST(RgbaToRgba, EveryPairGivesTheNearestCodeOrDithersAroundIt) {
  for (const Path path : kBothPaths) {
    ForEachPair([&](const Meaning& from, const Meaning& to) {
      const Frame in = Frame::Noise(from.format, path.scalar ? 11 : 203, 2, 1, NoiseRange::kWide);
      for (const bool dither : {false, true}) {
        const double rounding = dither && to.codes.highest == 255 ? 1.01 : 0.52;
        const double tolerance = to.codes.highest == kUnbounded ? 2e-7 : rounding;
        const Frame out = Converted(in, to.format, dither);
        for (int i = 0; i < 2 * in.Width(); ++i) {
          const int x = i / 2, y = i % 2;
          ASSERT_TRUE(Near(out.Pixel(x, y), Ideal(in.Pixel(x, y), from, to), tolerance)) << "at " << x << ", " << y;
        }
      }
    });
  }
}

TEST(RgbaToRgba, EveryPairWritesOneFieldOfARegionAndNothingElse) {
  ForEachPair([&](const Meaning& from, const Meaning& to) {
    const Frame in = Frame::Noise(from.format, 13, 6);
    const Frame region = Converted(in.Crop({2, 1, 9, 5}), to.format);
    for (const int written_parity : {0, 1}) {
      Frame out = Frame::Noise(to.format, 13, 6, 2);
      Frame expected = out;
      for (int y = written_parity; y < 5; y += 2) expected.Paste(region.Crop({0, y, 9, 1}), 1, y);

      Converter converter(in, out);
      converter.SetROI({2, 1, 9, 5});
      converter.SetOutputOffset({1, 0});
      converter.SetProcessingMode(koJXModeAllChannels |
                                  (written_parity == 1 ? koJXModeSkipEvenLines : koJXModeSkipOddLines));
      ASSERT_EQ(converter.Execute(), oxelSuccess);
      EXPECT_TRUE(SamePixels(out, expected));
    }
  });
}

TEST(RgbaToRgba, KeepsTheContract) {
  const std::vector<_hmwUID> formats = {OXELUID_RGBA_RAW_32, OXELUID_BGR_RAW_24_VIDEO, OXELUID_RGBA_RAW_64,
                                        OXELUID_RGB_S2_14,   OXELUID_BGRA_S2_14,       OXELUID_RGBA_FLOAT,
                                        OXELUID_RGB_FLOAT,   OXELUID_RGBA_10BE,        OXELUID_MONO_RAW_8,
                                        OXELUID_MONO_S2_14,  OXELUID_MONO_FLOAT,       OXELUID_MONO_10LE};
  for (const int dither : {0, 1}) {
    EXPECT_TRUE(KeepsContract<koJXRGBA2RGBA>([&](auto& converter) { converter.SetDoDithering(dither); },
                                             {.formats = formats, .output_formats = formats}));
  }
}

TEST(RgbaToRgba, TiesRoundByTheirPlaceInTheRow) {
  const float tie = 2.5f / 255;
  const struct {
    _hmwUID from, to;
    Samples pixel, firsts;
  } cases[] = {
      {OXELUID_RGBA_RAW_32, OXELUID_RGBA_10_6, {209, 0, 0, 0}, {50046, 50046, 50046, 50046, 50047}},
      {OXELUID_RGBA_RAW_32, OXELUID_RGB_10_6, {209, 0, 0, 0}, {50047, 50047, 50047, 50047, 50047}},
      {OXELUID_RGB_10LE, OXELUID_RGBA_16, {820, 0, 0}, {52530, 52530, 52530, 52530}},
      {OXELUID_RGBA_10LE, OXELUID_RGBA_16, {820, 0, 0, 0}, {52530, 52530, 52530, 52531}},
      {OXELUID_RGBA_10LE, OXELUID_RGB_16, {820, 0, 0, 0}, {52530, 52530, 52530, 52530, 52530, 52530, 52531, 52531}},
      {OXELUID_RGBA_16, OXELUID_RGB_10BE, {19763, 0, 0, 0}, {308, 308, 308, 308, 309}},
      {OXELUID_RGBA_16, OXELUID_RGBA_10BE, {19763, 0, 0, 0}, {308, 308, 308, 309, 309}},
      {OXELUID_RGBA_FLOAT, OXELUID_RGBA_RAW_32, {tie, 0, 0, 0}, {2, 2, 2, 2, 3}},
      {OXELUID_RGBA_FLOAT, OXELUID_RGB_RAW_24, {tie, 0, 0, 0}, {3, 3, 3, 3, 3}},
      {OXELUID_RGB_FLOAT, OXELUID_RGBA_S2_14, {-2.5 / 16384, 0, 0}, {-3, -3, -3, -3, -3}},
      {OXELUID_RGB_FLOAT, OXELUID_RGBA_S2_14, {0x1.fffffep-2 / 16384, 0, 0}, {0, 0, 0, 0, 0}},
      {OXELUID_MONO_FLOAT, OXELUID_MONO_10LE, {0.5f / 1023}, {1, 1, 1, 1, 1}},
  };
  for (const auto& [from, to, pixel, firsts] : cases) {
    EXPECT_EQ(Firsts(Converted(Frame::Solid(from, firsts.size(), 1, pixel), to)), firsts)
        << FormatName(from) << " to " << FormatName(to);
  }

  const Frame alphas = Converted(Frame::Solid(OXELUID_RGBA_16, 5, 1, {0, 0, 0, 19763}), OXELUID_RGBA_10LE_VIDEO);
  EXPECT_EQ(alphas.AlphaRow(), Samples(308, 308, 308, 309, 309));
  const Frame argb = Converted(Frame::Solid(OXELUID_RGB_10LE, 4, 1, {820, 0, 0}), OXELUID_ARGB_16BE);
  EXPECT_EQ(argb.Pixel(0), Samples(65535, 52531, 0, 0));
}

// The number of exact halves is a fingerprint of the order of the float operations.
TEST(RgbaToRgba, VectorAndScalarPixelsDifferOnlyOnExactHalves) {
  const struct {
    _hmwUID from, to;
    int first_code, codes, differences;
  } cases[] = {
      {OXELUID_RGBA_S2_14, OXELUID_RGBA_10_6, -32768, 65535, 150},
      {OXELUID_RGB_16, OXELUID_RGBA_10_6, 0, 65535, 93},
      {OXELUID_RGBA_16_QTVIDEO, OXELUID_BGRA_S2_14, 0, 65535, 22},
      {OXELUID_RGBA_10_6, OXELUID_RGB_10LE_VIDEO, 0, 65535, 287},
      {OXELUID_RGB_10LE_VIDEO, OXELUID_RGBA_RAW_32_VIDEO, 0, 1024, 86},
      {OXELUID_RGB_10LE_VIDEO, OXELUID_RGBA_FLOAT, 0, 1024, 0},
  };
  for (const auto& [from, to, first_code, codes, differences] : cases) {
    const Frame out = Converted(EveryCode(from, codes, 5, first_code), to);
    int counted = 0;
    for (int y = 0; y < codes; ++y) counted += out.Sample(0, y) != out.Sample(4, y);
    EXPECT_EQ(counted, differences) << FormatName(from) << " to " << FormatName(to);
  }
}

TEST(RgbaToRgba, RoundTripsThroughAFinerFormatKeepEveryCode) {
  const struct {
    _hmwUID format;
    int codes;
    std::vector<_hmwUID> through;
  } cases[] = {
      {OXELUID_RGBA_RAW_32, 256, {OXELUID_BGRA_S2_14, OXELUID_RGBA_10_6, OXELUID_ARGB_16BE_QTVIDEO, OXELUID_RGBA_10BE}},
      {OXELUID_RGBA_RAW_32_VIDEO, 256, {OXELUID_RGBA_S2_14, OXELUID_RGBA_FLOAT, OXELUID_RGBA_10LE_VIDEO}},
      {OXELUID_RGBA_10LE, 1024, {OXELUID_RGBA_S2_14, OXELUID_RGBA_10_6, OXELUID_RGBA_FLOAT}},
      {OXELUID_RGBA_10BE_VIDEO, 1024, {OXELUID_RGBA_S2_14, OXELUID_RGBA_10_6, OXELUID_RGBA_FLOAT}},
      {OXELUID_RGBA_16, 65535, {OXELUID_ARGB_16BE}},
      {OXELUID_RGBA_16_QTVIDEO, 65535, {OXELUID_ARGB_16BE_QTVIDEO}},
      {OXELUID_RGBA_10_6, 65535, {OXELUID_BGRA_10_6}},
  };
  for (const auto& [format, codes, through] : cases) {
    const Frame in = EveryCode(format, codes, 5);
    for (const _hmwUID& other : through) {
      EXPECT_TRUE(SamePixels(Converted(Converted(in, other), format), in))
          << FormatName(format) << ", " << FormatName(other);
    }
  }
}

TEST(RgbaToRgba, HugeFloatsSaturateAndNaNGivesTheLowestCode) {
  ForEachPair([](const Meaning& from, const Meaning& to) {
    if (from.codes.highest != kUnbounded || to.codes.highest == kUnbounded) return;
    for (const double value : {kUnbounded, 1e30, -1e30, std::nan("")}) {
      const Frame in = Frame::Solid(from.format, 17, 1, Samples::Repeated(value, from.channels.size()));
      const Frame out = Converted(in, to.format);
      const int color = to.channels.size() / 2;
      EXPECT_EQ(out.Sample(0, 0, color), value > 0 ? to.codes.highest : to.codes.lowest) << value;
      EXPECT_EQ(out.Sample(16, 0, color), out.Sample(0, 0, color)) << value;
    }
  });
}

TEST(RgbaToRgba, FloatsKeepEveryBit) {
  const std::array<uint32_t, 4> bits = {0x80000000, 0x00000001, 0x7FA00001, 0xFF800000};
  const Frame in(OXELUID_RGBA_FLOAT, 1, 1);
  std::memcpy(in.At<void>(), bits.data(), sizeof bits);
  const Frame same = Converted(in, OXELUID_RGBA_FLOAT);
  EXPECT_EQ(std::memcmp(same.At<void>(), bits.data(), 16), 0);
  const Frame there_and_back = Converted(Converted(in, OXELUID_RGB_FLOAT), OXELUID_RGBA_FLOAT);
  EXPECT_EQ(std::memcmp(there_and_back.At<void>(), bits.data(), 12), 0);
}

TEST(RgbaToRgba, ByteLevelsFollowTheLevelMapsInBlocksAndTails) {
  const Frame to_video = Converted(EveryCode(OXELUID_RGBA_RAW_32, 256, 5), OXELUID_BGRA_RAW_32_VIDEO);
  const Frame to_full = Converted(EveryCode(OXELUID_RGBA_RAW_32_VIDEO, 256, 5), OXELUID_RGBA_RAW_32);
  for (int code = 0; code < 256; ++code) {
    const int video = koJXConvertA2Y(code), full = koJXConvertY2A(code);
    for (const int x : {0, 4}) {
      EXPECT_EQ(to_video.Pixel(x, code), Samples(video, video, video, code));
      EXPECT_EQ(to_full.Pixel(x, code), Samples(full, full, full, code));
    }
  }
}

TEST(RgbaToRgba, Raw64HasItsOwnScale) {
  const Frame in = Frame::Solid(OXELUID_RGBA_RAW_64, 5, 1, {128, 129, 65407, 65408});
  EXPECT_EQ(Converted(in, OXELUID_RGBA_RAW_32), Frame::Solid(OXELUID_RGBA_RAW_32, 5, 1, {0, 1, 254, 255}));

  const Frame raw = Converted(EveryCode(OXELUID_RGBA_RAW_64, 65535, 4), OXELUID_RGBA_RAW_32);
  const Frame general = Converted(EveryCode(OXELUID_RGBA_16, 65535, 4), OXELUID_RGBA_RAW_32);
  int differences = 0;
  for (int y = 0; y < 65535; ++y) differences += *raw.At<uint8_t>(0, y) != *general.At<uint8_t>(0, y);
  EXPECT_EQ(differences, 127);
}

TEST(RgbaToRgba, SlotsBeyondTheRightEdgeAreZero) {
  const Frame in = Frame::Solid(OXELUID_RGBA_FLOAT, 4, 1, {1, 0.5, 0, 1});
  const Frame out(OXELUID_RGBA_10LE, 4, 1);
  std::memset(out.AlphaAt<void>(), 0xFF, 8);
  ASSERT_EQ(Converter(in, out).Execute(), oxelSuccess);
  EXPECT_EQ(*out.At<uint32_t>(), 0xFFE00000);
  EXPECT_EQ(out.AlphaAt<uint32_t>()[0], 0xFFFFFFFC);
  EXPECT_EQ(out.AlphaAt<uint32_t>()[1], 0xFFC00000);
}

TEST(RgbaToRgba, DitherStartsFromTheGeneratorOfTheInputRow) {
  constexpr int kRows = 20;
  const struct {
    _hmwUID from;
    Samples half;
  } cases[] = {{OXELUID_RGBA_FLOAT, {0.5, 0.5, 0.5, 0.5}},
               {OXELUID_RGBA_S2_14, {8192, 8192, 8192, 8192}},
               {OXELUID_RGB_S2_14, {8192, 8192, 8192}}};
  for (const auto& [from, half] : cases) {
    const Frame in = Frame::Solid(from, 6, kRows + 3, half);
    const Frame out(OXELUID_BGRA_RAW_32, 6, kRows);
    Converter converter(in, out);
    converter.SetDoDithering(1);
    converter.SetROI({0, 3, 6, kRows});
    ASSERT_EQ(converter.Execute(), oxelSuccess);

    for (int y = 0; y < kRows; ++y) {
      auto generator = kojx::MakeRowGenerator(y + 3);
      for (const int place : {2, 1, 0}) {
        const int first = generator.GetNumber() >= 0.5f;
        for (int x = 0; x < 6; ++x) ASSERT_EQ(out.Sample(x, y, place), 127 + (first + x) % 2) << FormatName(from);
      }
    }
  }
}

TEST(RgbaToRgba, OnlySomeRoutesPollTheInterrupt) {
  for (const auto& [to, last_row_written] :
       {std::pair(OXELUID_BGRA_RAW_32, false), std::pair(OXELUID_RGBA_16, false), std::pair(OXELUID_RGBA_RAW_64, true),
        std::pair(OXELUID_RGBA_RAW_32_VIDEO, true)}) {
    const Frame in = Frame::Solid(OXELUID_RGBA_RAW_32, 2, 3, {9, 9, 9, 9}), out(to, 2, 3);
    Converter converter(in, out);
    InterruptOnceStarted(converter);
    EXPECT_EQ(converter.Execute(), oxelSuccess);
    EXPECT_NE(out.Sample(0, 0), 0);
    EXPECT_EQ(out.Sample(0, 2) != 0, last_row_written) << FormatName(to);
  }
}

}  // namespace
}  // namespace jxtest
