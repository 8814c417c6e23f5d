// Calls that careless hosts were seen to make, each once, with what they must give.
#include <gtest/gtest.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "jx/jx.h"
#include "support/formats.h"
#include "support/frame.h"
#include "support/random_calls/guarded_image.h"
#include "support/runs.h"
#include "support/samples.h"
#include "support/status.h"

namespace jxtest {
namespace {

TEST(CarelessHost, ExecuteSaysWhyItFails) {
  const Frame rgba(OXELUID_RGBA_RAW_32, 8, 4), words(OXELUID_RGBA_RAW_64, 8, 4), v210(OXELUID_CbYCrY_V210, 12, 4);
  const Frame ycc444(OXELUID_CbYCrA_8_4444, 8, 4), pairs(OXELUID_CbYCrYA_24, 8, 4, {.padding = 21});
  const Frame floats(OXELUID_RGB_FLOAT, 8, 4), packed(OXELUID_RGBA_10LE, 8, 4), out = rgba.Blank();
  const struct {
    const char* what;
    std::function<std::unique_ptr<koJXProcessor>()> make;
    int code;
  } cases[] = {
      {"pan and zoom over a back, with a one-pass interpolation",
       [&] {
         auto pan = std::make_unique<koJXDyaPanZoomTransform>();
         Connect(*pan, rgba, rgba, out).SetInterpolationType(koJXInterpolationType(0));
         return pan;
       },
       oxelErrInvalidInterpolation},
      {"pan and zoom over a back, filtering less than nothing",
       [&] {
         auto pan = std::make_unique<koJXDyaPanZoomTransform>();
         Connect(*pan, rgba, rgba, out).SetInterpolationType(koJXInterpolationTwoPassLinear);
         pan->SetFilteringLevel(-1);
         return pan;
       },
       oxelErrInvalidInterpolation},
      {"crop and border of 4:4:4:4",
       [&] { return std::unique_ptr<koJXProcessor>(&Connect(*new koJXCropBorderImg, ycc444, ycc444)); },
       oxelErrFormatNotSupported},
      {"flop of V210",
       [&] {
         auto flop = std::make_unique<koJXFlipFlopImg>();
         Connect(*flop, v210, v210).m_nFlipFlopMode = koJXFlipFlopModeFlop;
         return flop;
       },
       oxelErrFormatNotSupported},
      {"gradient into RGB_FLOAT",
       [&] {
         auto grade = std::make_unique<koJXColorGradeImg>();
         grade->SetOutputImg(floats);
         return grade;
       },
       oxelErrFormatNotSupported},
      {"gradient into RGBA_10LE",
       [&] {
         auto grade = std::make_unique<koJXColorGradeImg>();
         grade->SetOutputImg(packed);
         return grade;
       },
       oxelErrFormatNotSupported},
      {"wand from 16-bit samples into padded 8-bit 4:2:2",
       [&] { return std::unique_ptr<koJXProcessor>(&Connect(*new koJXFillImg, words, pairs)); },
       oxelErrFormatNotSupported},
      {"warp blend mask of RGBA",
       [&] { return std::unique_ptr<koJXProcessor>(&Connect(*new koJXCreateWarpBlendMaskImg, rgba, rgba, out)); },
       oxelErrFormatNotSupported},
      {"warp blend mask of float from an 8-bit input",
       [&] {
         static const Frame floats(OXELUID_MONO_FLOAT, 8, 4), words(OXELUID_MONO_RAW_32, 8, 4), result = floats;
         return std::unique_ptr<koJXProcessor>(&Connect(*new koJXCreateWarpBlendMaskImg, floats, words, result));
       },
       oxelErrFormatsDiffer},
      {"sharpen copying into an output too small for the ROI",
       [&] {
         auto sharpen = std::make_unique<koJXSharpenImg>();
         Connect(*sharpen, rgba, out).SetROI({-2, -2, 12, 8});
         return sharpen;
       },
       oxelErrRegionOutsideOutput},
      {"tracker of a 16-bit target",
       [&] {
         auto tracker = std::make_unique<koJXCorrelateImg>();
         tracker->SetTarget(words, 0, 0, 0, 0, 0, 4, 2, 2, 1);
         tracker->SetSearchArea(words, 0, 0, 0, 0, 8, 4);
         return tracker;
       },
       oxelErrFormatRefused},
      {"blur of a radius far beyond the frame",
       [&] {
         auto blur = std::make_unique<koJXBlurImg>();
         Connect(*blur, rgba, out).SetType(koJXBlurTypeGaussian);
         blur->SetRadius(65536);
         return blur;
       },
       oxelErrOutOfMemory},
      {"box blur of 4:2:2 with a radius far beyond the frame",
       [&] {
         static const Frame pairs(OXELUID_CbYCrY_16, 8, 4), result = pairs.Blank();
         auto blur = std::make_unique<koJXBlurImg>();
         Connect(*blur, pairs, result).SetType(koJXBlurTypeBox);
         blur->SetEdgeMode(koJXEdgeModeRepeat);
         blur->SetRadius(1e9f, 1e9f);
         return blur;
       },
       oxelErrOutOfMemory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<koJXProcessor> effect = c.make();
    EXPECT_EQ(ExecuteError(*effect), c.code);
    EXPECT_TRUE(pairs.PaddingIsIntact());
  }
}

// Each is run without Verify, over an output larger than its input, so that the bases have a default colour to fill
// around the input and, with a mask rectangle, the input to pass through beside it.
TEST(CarelessHost, ARefusedCallLeavesItsOutputAsItWas) {
  const Frame rgb(OXELUID_RGB_RAW_24, 4, 4), rgba(OXELUID_RGBA_RAW_32, 4, 4), words(OXELUID_RGB_16, 4, 4);
  const Frame packed(OXELUID_RGB_10BE_VIDEO, 6, 4), mono(OXELUID_MONO_RAW_8, 4, 4);
  const struct {
    const char* what;
    const Frame& output_format;
    std::function<std::unique_ptr<koJXProcessor>(IHMWUnknown* output)> make;
    int code;
  } cases[] = {
      {"invert of a format without a kernel", rgb,
       [&](IHMWUnknown* output) {
         auto invert = std::make_unique<koJXInvertImg>();
         Connect(*invert, rgb, output).SetMask({1, 0, 2, 4}, nullptr, koJXImageChannelMono);
         return invert;
       },
       oxelErrFormatNotSupported},
      {"convolution of a format without a kernel", words,
       [&](IHMWUnknown* output) {
         auto convolve = std::make_unique<koJXConvolveImg>();
         Connect(*convolve, words, output);
         return convolve;
       },
       oxelErrFormatNotSupported},
      {"affine transform of a format without a kernel", packed,
       [&](IHMWUnknown* output) {
         auto transform = std::make_unique<koJXAffineTransform>();
         const double identity[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
         Connect(*transform, packed, output).SetCoefficients(identity);
         transform->SetInterpolationType(koJXInterpolationBilinear);
         return transform;
       },
       oxelErrFormatNotSupported},
      {"ranking of a mode of none of the three", rgba,
       [&](IHMWUnknown* output) {
         auto ranking = std::make_unique<koJXRankingProc>();
         IWGImage* const inputs[] = {rgba, rgba};
         ranking->SetInputImages(inputs, 2);
         ranking->SetOutputImg(output);
         ranking->SetRankingMode(koJXRankingMode(7));
         return ranking;
       },
       oxelErrInvalidRankingMode},
      {"wand fill from a seed outside the image", mono,
       [&](IHMWUnknown* output) {
         auto wand = std::make_unique<koJXFillImg>();
         Connect(*wand, mono, output).SetSeed(9, 1);
         return wand;
       },
       oxelErrSeedOutsideImage},
      {"masked composite without its mask", rgba,
       [&](IHMWUnknown* output) {
         auto composite = std::make_unique<koJXCompositeImg>();
         Connect(*composite, rgba, rgba, output);
         return composite;
       },
       oxelErrMaskRequired},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Frame output(c.output_format.Format(), 10, 6);
    output.FillNoise(3);
    const Frame before = output;
    const std::unique_ptr<koJXProcessor> effect = c.make(output);
    EXPECT_EQ(ExecuteError(*effect), c.code);
    EXPECT_TRUE(SameBytes(output, before));
  }
}

// A YCbCr image with a separate alpha plane runs in two parts, the colour and then the alpha. Alpha alone copies the
// colour, and the effect's own checks, of a parameter or of the alpha plane's format, come with the alpha part. Each is
// run without Verify, in place and apart.
TEST(CarelessHost, ARefusedRunInTwoPartsLeavesItsOutputAsItWas) {
  static float weights[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
  const struct {
    const char* what;
    _hmwUID format;
    unsigned mode;
    std::function<std::unique_ptr<koJXProcessor>(IHMWUnknown* input, IHMWUnknown* output)> make;
    int code;
  } cases[] = {
      {"convolution of alpha alone at an edge mode of none", OXELUID_CbYCrYA_24, koJXModeAlpha,
       [](IHMWUnknown* input, IHMWUnknown* output) {
         auto convolve = std::make_unique<koJXConvolveImg>();
         Connect(*convolve, input, output).SetKernel(weights, 1);
         convolve->SetEdgeMode(koJXEdgeMode(9));
         return convolve;
       },
       oxelErrInvalidEdgeMode},
      // Under a mode of none Verify takes no format, and the refusal records that code.
      {"dilation of alpha alone by an element mode of none", OXELUID_CbYCrYA_24, koJXModeAlpha,
       [](IHMWUnknown* input, IHMWUnknown* output) {
         auto dilate = std::make_unique<koJXDilateImg>();
         Connect(*dilate, input, output).SetRadius(1, 1);
         dilate->SetMode(koJXMorphologyMode(7));
         return dilate;
       },
       oxelErrFormatNotSupported},
      {"erosion of alpha alone by a mode of none, which its bands check", OXELUID_CbYCrYA_24, koJXModeAlpha,
       [](IHMWUnknown* input, IHMWUnknown* output) {
         auto erode = std::make_unique<koJXErodeImg>();
         Connect(*erode, input, output).SetStructuringElement(koJXStructuralRectangle, 1, 1, 1, nullptr, 0);
         erode->SetMode(koJXMorphologyMode(7));
         return erode;
       },
       oxelErrFormatNotSupported},
      {"morphological edge of alpha alone, whose difference takes no mono plane", OXELUID_CbYCrYA_24, koJXModeAlpha,
       [](IHMWUnknown* input, IHMWUnknown* output) {
         auto edge = std::make_unique<koJXMorphologicalEdge>();
         Connect(*edge, input, output).SetStructuringElement(koJXStructuralRectangle, 1, 1, 1, nullptr, 0);
         edge->SetMode(koJXMorphologyBinary);
         return edge;
       },
       oxelErrFormatNotSupported},
      // Under a whole radius of 1 the first pass is a copy, and the pass at radius 1 that follows it checks the rest.
      {"dilation of alpha alone under a radius of 1, at an edge mode of none", OXELUID_CbYCrYA_FLOAT, koJXModeAlpha,
       [](IHMWUnknown* input, IHMWUnknown* output) {
         auto dilate = std::make_unique<koJXDilateImg>();
         Connect(*dilate, input, output).SetStructuringElement(koJXStructuralRectangle, 1, 0.5, 0.5, nullptr, 0);
         dilate->SetMode(koJXMorphologyBinary);
         dilate->SetEdgeMode(koJXEdgeMode(9));
         return dilate;
       },
       oxelErrInvalidEdgeMode},
      {"closing of alpha alone under a radius of 1, by an element mode of none", OXELUID_CbYCrYA_FLOAT, koJXModeAlpha,
       [](IHMWUnknown* input, IHMWUnknown* output) {
         auto close = std::make_unique<koJXCloseImg>();
         Connect(*close, input, output).SetStructuringElement(koJXStructuralEllipse, 1, 0.25, 0.75, nullptr, 0);
         close->SetMode(koJXMorphologyMode(7));
         return close;
       },
       oxelErrFormatNotSupported},
      {"closing of alpha alone under a radius of 1 in grey-scale mode, whose erosion takes no such plane",
       OXELUID_CbYCrYA_24, koJXModeAlpha,
       [](IHMWUnknown* input, IHMWUnknown* output) {
         auto close = std::make_unique<koJXCloseImg>();
         Connect(*close, input, output).SetStructuringElement(koJXStructuralRectangle, 1, 0.5, 0.5, nullptr, 0);
         close->SetMode(koJXMorphologyGrayScale);
         close->SetIterations(1);
         return close;
       },
       oxelErrFormatNotSupported},
      {"unpremultiplying of alpha alone, which takes no mono plane", OXELUID_YCC709A_24, koJXModeAlpha,
       [](IHMWUnknown* input, IHMWUnknown* output) {
         auto unpremultiply = std::make_unique<koJXUnpremultiplyImg>();
         Connect(*unpremultiply, input, output);
         return unpremultiply;
       },
       oxelErrFormatNotSupported},
      {"AND of alpha alone, of a plane of ten-bit samples", OXELUID_CbYCrY709A_10_6_FR, koJXModeAlpha,
       [](IHMWUnknown* input, IHMWUnknown* output) {
         auto logic = std::make_unique<koJXAndImg>();
         Connect(*logic, input, input, output);
         return logic;
       },
       oxelErrFormatNotSupported},
  };
  for (const auto& c : cases) {
    for (const bool in_place : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (in_place ? ", in place" : ""));
      const Frame input = Frame::Noise(c.format, 8, 4, 1), apart = Frame::Noise(c.format, 8, 4, 2);
      const Frame& output = in_place ? input : apart;
      const Frame before = output;
      const std::unique_ptr<koJXProcessor> effect = c.make(input, output);
      effect->SetProcessingMode(c.mode);
      EXPECT_EQ(ExecuteError(*effect), c.code);
      EXPECT_TRUE(SameBytes(output, before));
    }
  }
}

// A packed image may start on any byte, so a kernel of another format's samples must not run on it.
TEST(CarelessHost, ARunWithoutVerifyRefusesAPackedImageInPlaceOfAnUnpackedOneOfItsSize) {
  const Frame floats(OXELUID_MONO_FLOAT, 66, 4), float_output = floats.Blank();
  Frame packed(OXELUID_RGB_10LE_VIDEO, 66, 4, {.misalignment = 1});
  packed.FillNoise(5);
  const Frame before = packed;
  EXPECT_EQ(ExecuteError(Connected<koJXInvertImg>(floats, packed)), oxelErrFormatsDiffer);
  EXPECT_EQ(ExecuteError(Connected<koJXInvertImg>(packed, float_output)), oxelErrFormatsDiffer);
  EXPECT_TRUE(SameBytes(packed, before));

  // Unpacked formats of one layout still run into each other, as hosts have them do.
  const Frame rgba(OXELUID_RGBA_RAW_32, 8, 2), bgra(OXELUID_BGRA_RAW_32, 8, 2);
  EXPECT_EQ(ExecuteError(Connected<koJXInvertImg>(rgba, bgra)), oxelErrNone);
}

TEST(CarelessHost, AFailedChangeOfFormatLeavesTheCallersMemoryAsItWasDescribed) {
  const Frame source(OXELUID_MONO_RAW_8, 8, 8), destination = source;
  IWGImage2* const planes = destination.Image2();
  const unsigned pitch = planes->GetVideoPitch();
  EXPECT_EQ(koJXConvertImage(source, destination, OXELUID_RGBA_FLOAT, 0, nullptr, nullptr, koJXModeAllChannels),
            oxelResultUnexpected);
  EXPECT_EQ(planes->GetFormat(), OXELUID_MONO_RAW_8);
  EXPECT_EQ(planes->GetResX(), 8);
  EXPECT_EQ(planes->GetResY(), 8);
  EXPECT_EQ(planes->GetVideoPitch(), pitch);
}

TEST(CarelessHost, AConversionByWayOfAnotherFormatRefusesARegionThatOverflows) {
  const Frame source(OXELUID_CbYCrY_V210, 12, 2), destination(OXELUID_RGBA_RAW_32, 12, 2);
  EXPECT_EQ(koJXConvertHelper(source, destination, 0, {INT_MIN, 0, INT_MAX, 1}, {}, koJXModeAllChannels, 1),
            oxelResultInvalidArgument);
}

/// The colour of each pixel in units of full scale, through whichever converter reads the format: R G B A, or the
/// mono value alone.
std::vector<Samples> ReadColors(const Frame& frame) {
  const bool mono = oxelIsFormatMono(frame.Format());
  const bool hls = oxelGetColorModelFromFormat(frame.Format()) == oxelColorModelHLS;
  const auto read = [&](const _hmwUID& format, double unity) -> std::vector<Samples> {
    Frame into(format, frame.Width(), frame.Height());
    if (hls) {
      koJXHLSA2RGBA converter;
      converter.SetInputImg(frame);
      converter.SetOutputImg(into);
      if (converter.Execute() != oxelSuccess) return {};
    } else if (koJXConvertHelper(frame, into, 0, frame.Bounds(), {}, koJXModeAllChannels, 1) != oxelResultOk) {
      return {};
    }
    std::vector<Samples> colors;
    for (int y = 0; y < frame.Height(); ++y) {
      for (int x = 0; x < frame.Width(); ++x) {
        std::vector<double> samples;
        for (const double sample : into.Pixel(x, y)) samples.push_back(sample / unity);
        colors.push_back(samples);
      }
    }
    return colors;
  };
  for (const auto& [format, unity] :
       mono ? std::vector<std::pair<_hmwUID, double>>{{OXELUID_MONO_FLOAT, 1},
                                                      {OXELUID_MONO_RAW_16, 65535},
                                                      {OXELUID_MONO_RAW_8, 255}}
            : std::vector<std::pair<_hmwUID, double>>{
                  {OXELUID_RGBA_FLOAT, 1}, {OXELUID_RGBA_RAW_64, 65535}, {OXELUID_RGBA_RAW_32, 255}}) {
    if (std::vector<Samples> colors = read(format, unity); !colors.empty()) return colors;
  }
  // No converter reads mono V210, the alpha plane of V210 on its own.
  if (frame.Format() != OXELUID_MONO_V210) return {};
  std::vector<Samples> codes;
  for (int y = 0; y < frame.Height(); ++y) {
    for (int x = 0; x < frame.Width(); ++x) codes.push_back(Samples{frame.Sample(x, y) / 1023});
  }
  return codes;
}

// Fields without a pixel have no flow to find.
TEST(CarelessHost, AFieldFlowOfFramesWithoutAPixelSucceeds) {
  const Frame first(OXELUID_RGBA_RAW_32, 0, 2), second = first;
  double flow_x = 0, flow_y = 0;
  koJXOpticalFlowZarn flow;
  flow.SetInputImages(first, second);
  flow.SetFlow(&flow_x, &flow_y);
  EXPECT_EQ(ExecuteError(flow), oxelErrNone);
}

// A ROI wholly outside the input: in every format the copy fills the output region with the default colour, and
// nothing else, or it is refused. Read back through the converters, the colour comes out within the format's steps.
TEST(CarelessHost, ARegionOutsideTheInputGetsTheDefaultColorInEveryFormat) {
  const koJXColor color(0.25, 0.5, 0.75, 0.6);
  for (const _hmwUID& format : FrameFormats()) {
    SCOPED_TRACE(FormatName(format));
    const Frame input = Frame::Noise(format, 6, 2), before = Frame::Noise(format, 18, 4, 2);
    Frame output = before;
    const bool pairs = kojx::FindFormat(format).HasPixelPairs();
    // Columns 7 to 10 of rows 1 and 2 cut pairs, words and V210 groups; on 4:2:2, which Verify refuses and so Execute
    // too, columns 6 to 9 cut V210 groups.
    const koJXBbox2l region(pairs ? 6 : 7, 1, 4, 2);
    koJXCopyImg copy;
    copy.SetInputImg(input);
    copy.SetOutputImg(output);
    copy.SetDefaultColor(color);
    if (pairs && kojx::CanFillWithColor(format)) {
      copy.SetROI({100, 100, 4, 2});
      copy.SetOutputOffset({7, 1});
      EXPECT_EQ(VerifyError(copy), oxelErrInvalidYCCRegion);
      EXPECT_EQ(ExecuteError(copy), oxelErrInvalidYCCRegion);
      EXPECT_EQ(output, before);
    }
    copy.SetROI(region.MovedTo({100, 100}));
    copy.SetOutputOffset(region.offset);
    if (!kojx::CanFillWithColor(format)) {
      EXPECT_EQ(VerifyError(copy), oxelErrFormatNotSupported);
      EXPECT_EQ(ExecuteError(copy), oxelErrFormatNotSupported);
      EXPECT_EQ(output, before);
      continue;
    }
    ASSERT_EQ(copy.Execute(), oxelSuccess);
    EXPECT_TRUE(output.PaddingIsIntact());

    const std::vector<Samples> colors = ReadColors(output);
    ASSERT_FALSE(colors.empty()) << "no converter reads the format";
    const Samples expected = oxelIsFormatMono(format)        ? Samples{0.25}
                             : oxelIsFormatWithAlpha(format) ? Samples{0.25, 0.5, 0.75, 0.6}
                                                             : Samples{0.25, 0.5, 0.75, 1.0};
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 18; ++x) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        if (!region.Contains(x, y)) {
          EXPECT_EQ(output.Pixel(x, y), before.Pixel(x, y));
        } else {
          EXPECT_TRUE(Near(colors[size_t(y * 18 + x)], expected, 0.02));
        }
      }
    }
  }
}

// An effect whose parameters change nothing runs a copy of its input, or an inversion, in its own place; outside the
// input that stage must fill as the effect's own run does, with the effect's default colour.
TEST(CarelessHost, AnEffectWithNothingToDoFillsOutsideItsInputAsItsOwnRunDoes) {
  using Make = std::function<std::unique_ptr<koJXMonadicImgProc>(double)>;
  const auto noise = [](double level) {
    auto noise = std::make_unique<koJXNoiseImg>();
    noise->SetLevel(float(level));
    noise->SetNoiseSeed(koJXNoiseFixedSeed, 3);
    return noise;
  };
  const auto tint = [](double alpha) {
    auto tint = std::make_unique<koJXTintImg>();
    tint->SetAlpha(alpha);
    return tint;
  };
  const auto solarize = [](double alpha) {
    auto solarize = std::make_unique<koJXSolarizeImg>();
    solarize->SetAlpha(alpha);
    return solarize;
  };
  const auto sharpen = [](double degree) {
    auto sharpen = std::make_unique<koJXSharpenImg>();
    sharpen->SetDegree(float(degree));
    sharpen->SetRadius(1, 1);
    return sharpen;
  };
  const auto dilate = [](double radius) {
    auto dilate = std::make_unique<koJXDilateImg>();
    dilate->SetMode(koJXMorphologyGrayScale);
    dilate->SetStructuringElement(koJXStructuralRectangle, 1, float(radius), float(radius), nullptr, 0);
    return dilate;
  };
  // The legaliser copies its input in its bypass, and clips it in its first mode.
  const auto legalize = [](double clips) {
    auto legalize = std::make_unique<koJXLegalizeImg>();
    legalize->m_nMode = clips != 0 ? koJXLegalizeRGBClip : koJXLegalizeBypass;
    return legalize;
  };
  const struct {
    const char* what;
    Make make;
    double nothing, something;
  } cases[] = {{"noise", noise, 0, 1e-9},
               {"tint", tint, 0, 1e-9},
               {"legaliser", legalize, 0, 1},
               {"solarise", solarize, 0, 1e-9},
               {"solarise as an inversion", solarize, 1, 1 - 1e-9},
               {"sharpen", sharpen, 0, 1e-9},
               {"dilation", dilate, 0, 1}};
  const koJXColor color(0.25, 0.5, 0.75, 0.6);
  for (const auto& c : cases) {
    int formats = 0;
    for (const _hmwUID& format : FrameFormats()) {
      SCOPED_TRACE(std::string(c.what) + " of " + FormatName(format));
      const Frame input = Frame::Noise(format, 6, 4);
      const auto run = [&](double value) {
        Frame output(format, 10, 6);
        const auto effect = c.make(value);
        effect->SetInputImg(input);
        effect->SetOutputImg(output);
        // The input covers columns 2 to 7 of rows 1 to 4.
        effect->SetROI({-2, -1, 10, 6});
        effect->SetDefaultColor(color);
        const int verified = VerifyError(*effect);
        return std::pair(verified == oxelErrNone ? ExecuteError(*effect) : verified, output);
      };
      const auto [code, own_run] = run(c.something);
      if (code != oxelErrNone) continue;
      ++formats;
      const auto [shortcut_code, shortcut] = run(c.nothing);
      ASSERT_EQ(shortcut_code, oxelErrNone);
      for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 10; ++x) {
          const bool outside = x < 2 || x >= 8 || y < 1 || y >= 5;
          if (outside) {
            EXPECT_EQ(shortcut.Pixel(x, y), own_run.Pixel(x, y)) << x << "," << y;
          }
        }
      }
    }
    EXPECT_GT(formats, 0) << c.what;
  }
}

// The legaliser copies the alpha plane of a YCbCr image that has one in every mode. Outside the input that copy takes
// the default colour's alpha, as the alpha part of any other effect's own run does: the copy's, say.
TEST(CarelessHost, TheLegalisersAlphaPlaneTakesTheDefaultAlphaOutsideItsInput) {
  const koJXColor color(0.25, 0.5, 0.75, 0.6);
  const auto run = [&](koJXMonadicImgProc& effect, const Frame& input) {
    Frame output(input.Format(), 10, 6);
    effect.SetInputImg(input);
    effect.SetOutputImg(output);
    // The input covers columns 2 to 7 of rows 1 to 4. Without the alpha bit, the alpha plane is not the effect's.
    effect.SetROI({-2, -1, 10, 6});
    effect.SetDefaultColor(color);
    effect.SetProcessingMode(koJXModeAllChannels);
    const int verified = VerifyError(effect);
    return std::pair(verified == oxelErrNone ? ExecuteError(effect) : verified, output);
  };
  int formats = 0;
  for (const _hmwUID& format : FrameFormats()) {
    const Frame input = Frame::Noise(format, 6, 4);
    if (!input.HasAlphaPlane()) continue;
    koJXCopyImg copy;
    const auto [copy_code, copied] = run(copy, input);
    for (const koJXLegalizeMode mode :
         {koJXLegalizeRGBClip, koJXLegalizeLumaAndSaturation, koJXLegalizeSafeRGB, koJXLegalizeBypass}) {
      SCOPED_TRACE(testing::Message() << FormatName(format) << ", mode " << mode);
      koJXLegalizeImg legalize;
      legalize.m_nMode = mode;
      const auto [code, legal] = run(legalize, input);
      if (code != oxelErrNone) continue;
      ASSERT_EQ(copy_code, oxelErrNone);
      formats += mode == koJXLegalizeBypass;
      for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 10; ++x) {
          if (x < 2 || x >= 8 || y < 1 || y >= 5) {
            EXPECT_EQ(legal.Pixel(x, y), copied.Pixel(x, y)) << x << "," << y;
          }
        }
      }
    }
  }
  EXPECT_GT(formats, 0);
}

// A split-field image is walked through its memory, line after line: at an odd width of 4:2:2 the last pair has no
// second pixel, and the walk must still step by the whole line.
TEST(CarelessHost, KeyersWalkAnOddSplitFieldImageWithinItsLines) {
  const GuardedImage a({.format = OXELUID_CbYCrY_16_SF_TFF, .width = 39, .height = 13, .video_padding = 6}, 1);
  const GuardedImage b({.format = OXELUID_CbYCrY_16_SF_TFF, .width = 39, .height = 13}, 2);
  koJXYUVKeyer keyer;
  keyer.SetInputImgA(a.Image());
  keyer.SetInputImgB(b.Image());
  keyer.SetOutputImg(a.Image());
  keyer.SetCropBox({4, 3, 47, 8});
  EXPECT_EQ(keyer.Execute(), oxelSuccess);
  EXPECT_TRUE(a.OutsideIntact());
  EXPECT_TRUE(b.OutsideIntact());
}

// Lines as short as the format allows, ending at a page that cannot be read: the last word of each is cut short.
TEST(CarelessHost, PackedTenBitPlanesAreReadAndWrittenOnlyWithinTheirLines) {
  for (const _hmwUID& format : {OXELUID_RGBA_10LE, OXELUID_RGBA_10BE, OXELUID_MONO_10BE}) {
    for (const int width : {4, 5}) {
      SCOPED_TRACE(testing::Message() << FormatName(format) << " " << width);
      const GuardedImage packed({.format = format, .width = width, .height = 3, .unaligned = true}, 1);
      ASSERT_TRUE(packed.Image());
      const Frame eight = Frame::Noise(oxelIsFormatMono(format) ? OXELUID_MONO_RAW_8 : OXELUID_RGBA_RAW_32, width, 3);
      Frame back = eight.Blank();
      EXPECT_EQ(koJXConvertImage(eight, packed.Image(), OXELUID_NULL, 0, nullptr, nullptr, koJXModeAllChannels),
                oxelResultOk);
      EXPECT_EQ(koJXConvertImage(packed.Image(), back, OXELUID_NULL, 0, nullptr, nullptr, koJXModeAllChannels),
                oxelResultOk);
      EXPECT_TRUE(packed.OutsideIntact());
      // In big-endian words the first slots come first in memory, so a cut word still holds the line's own samples.
      if (oxelIsFormat10BE(format)) {
        EXPECT_EQ(back, eight);
      }
    }
  }
}

// The group of V210 and the alpha or mono plane of three samples a word, on lines that end at a page that cannot be
// read: the comparison reads no word past a line.
TEST(CarelessHost, DifferenceStatisticsReadPackedLinesOnlyWithinThem) {
  for (const _hmwUID& format :
       {OXELUID_CbYCrYA_V210, OXELUID_CbYCrY709A_V210, OXELUID_MONO_V210, OXELUID_CbYCrY_V210}) {
    for (const int width : {6, 8}) {
      SCOPED_TRACE(testing::Message() << FormatName(format) << " " << width);
      // The pitch of V210 4:2:2 is a multiple of 128 bytes.
      const unsigned padding = oxelIsFormatV210YCC422(format) ? unsigned(128 - (8 * width + 2) / 3) : 0;
      const GuardedImage first({.format = format, .width = width, .height = 2, .video_padding = padding}, 1);
      const GuardedImage second({.format = format, .width = width, .height = 2, .video_padding = padding}, 2);
      ASSERT_TRUE(first.Image() && second.Image());
      double mean = -1;
      EXPECT_GE(koJXGetImageDifferenceStatistics(first.Image2(), second.Image2(), nullptr, &mean, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, 15),
                0.0);
      EXPECT_NE(mean, -1);
    }
  }
}

// A mask is an image too: one whose format gives its pixels no size is refused, as such images are.
TEST(CarelessHost, DifferenceStatisticsRefuseAMaskWithoutPixelSizes) {
  const Frame first = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 2, 1), second = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 2, 2);
  for (const _hmwUID& format : {OXELUID_CbYCrYA_30, OXELUID_NULL}) {
    SCOPED_TRACE(FormatName(format));
    const GuardedImage mask({.format = format, .width = 4, .height = 2}, 3);
    ASSERT_TRUE(mask.Image());
    double mean = -1;
    EXPECT_EQ(koJXGetImageDifferenceStatistics(first, second, nullptr, &mean, nullptr, nullptr, nullptr, nullptr,
                                               mask.Image2(), 15),
              0.0);
    EXPECT_EQ(mean, -1);
  }
}

// Rows of a region of no width are not walked one by one: they may reach the end of int, or number 2^31.
TEST(CarelessHost, DifferenceStatsOfARegionOfNoWidthEndAtOnce) {
  const Frame first = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 2, 1), second = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 2, 2);
  const struct {
    koJXBbox2l roi;
    unsigned flags;
    double result;
  } cases[] = {
      {{0, INT_MAX - 1, 0, 2}, 0, 0.0},   {{0, 1, 0, INT_MAX}, 0, 0.0},     {{0, 0, -5, INT_MAX}, 0, 0.0},
      {{0, INT_MAX, -1, 1}, 0x200, 42.0}, {{0, INT_MAX, 0, 1}, 0x100, 0.0}, {{0, INT_MIN, 0, 1}, 0x100, 42.0},
      {{0, INT_MIN, 0, 2}, 0x100, 0.0},   {{0, 3, 0, 5}, 0x300, 42.0},      {{0, 3, 0, 0}, 0, 42.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.roi.offset.y << " " << c.roi.size.x << "x" << c.roi.size.y);
    EXPECT_EQ(koJXGetImageDifferenceStats(first, second, nullptr, nullptr, &c.roi, c.flags), c.result);
  }
}

// The field has one vector per pixel of the input, or of the first frame, whatever the output's size: beyond it the
// vectors are extended, on every interpolation.
TEST(CarelessHost, WarpsReadTheirFieldOnlyWithinIt) {
  const GuardedField field(11);
  const Frame input = Frame::Noise(OXELUID_RGBA_RAW_32, 11, 1), wide = Frame::Noise(OXELUID_RGBA_RAW_32, 20, 1, 2);
  for (const koJXInterpolationType interpolation : {koJXInterpolationBilinear, koJXInterpolationBicubic}) {
    SCOPED_TRACE(int(interpolation));
    Frame output = wide.Blank();
    ASSERT_EQ(koJXWarpImage(input, field.X(), field.Y(), 1, 0, interpolation, 0, 0, 0, 0, output, nullptr, nullptr,
                            nullptr, koJXModeAllChannels),
              0);
    for (int x = 0; x < 11; ++x) EXPECT_EQ(output.Pixel(x, 0), input.Pixel(x, 0)) << x;
  }
  Frame output = wide.Blank();
  for (const int use_mask : {0, 1}) {
    koJXWarpAndBlendImages(input, wide, 1, field.X(), field.Y(), -0.5, 0.5, 0.5, use_mask, 0, 0, 0, 0, output, nullptr,
                           nullptr, nullptr, koJXModeAllChannels);
  }
}

// A region at the ends of int puts the source farther from the output than an int reaches: the warp writes its output
// region within the output, the default colour throughout as for a region whose source lies just past the farthest
// sampled position, on both paths (the fast one where the source factor alone is set) and with a static border.
TEST(CarelessHost, AVectorWarpOfARegionAtTheEndsOfIntWritesWithinItsOutput) {
  const Frame input = Frame::Noise(OXELUID_RGBA_FLOAT, 8, 6);
  const GuardedField field(48);
  constexpr int kFar = (1 << 30) + 64;
  const auto run = [&](IWGImage* output, koJXVector2l at, double target, unsigned border) {
    koJXVectorWarp warp;
    warp.SetVectors(field.X(), field.Y(), 8, 6, 1, 8, 1, 8, 0, 0, 1, 1);
    warp.SetWarpFactors(1, target);
    warp.SetStaticBorder(border, border, border, border);
    warp.SetDefaultColor(koJXColor(0.25, 0.5, 0.75, 1));
    warp.SetInputImg(input);
    warp.SetOutputImg(output);
    warp.SetROI({at.x, at.y, 8, 6});
    return warp.Execute();
  };
  const std::pair<koJXVector2l, koJXVector2l> places[] = {{{INT_MIN, 0}, {-kFar, 0}},
                                                          {{0, INT_MIN}, {0, -kFar}},
                                                          {{INT_MAX - 3, 2}, {kFar, 2}},
                                                          {{INT_MIN, INT_MAX}, {-kFar, kFar}}};
  for (const auto& [at, far] : places) {
    for (const double target : {0.0, 1.0}) {
      for (const unsigned border : {0u, 2u}) {
        SCOPED_TRACE(testing::Message() << at.x << ", " << at.y << " target " << target << " border " << border);
        const GuardedImage output({.format = OXELUID_RGBA_FLOAT, .width = 8, .height = 6, .video_padding = 16}, 1);
        Frame expected = input.Blank();
        ASSERT_EQ(run(expected, far, target, border), oxelSuccess);
        ASSERT_EQ(run(output.Image(), at, target, border), oxelSuccess);
        EXPECT_TRUE(output.OutsideIntact());
        EXPECT_EQ(Frame::CopyOf(output.Image()), expected);
      }
    }
  }
}

// Parameters far outside their ranges: Execute refuses what Verify refuses, with its code, and computes the rest
// without an overflow.
TEST(CarelessHost, KeyersRefuseOrSaturateParametersFarOutOfRange) {
  const Frame rgba = Frame::Noise(OXELUID_RGBA_RAW_32, 8, 2), words = Frame::Noise(OXELUID_RGBA_RAW_64, 8, 2);
  const Frame pairs = Frame::Noise(OXELUID_CbYCrY_16, 8, 2), other_pairs = Frame::Noise(OXELUID_CbYCrY_16, 8, 2, 2);
  const struct {
    const char* what;
    std::function<std::unique_ptr<koJXProcessor>(Frame& out)> make;
    int code;
  } cases[] = {
      {"luma keyer with a gain of -1e300",
       [&](Frame& out) {
         auto keyer = std::make_unique<koJXLumaKeyer>();
         Connect(*keyer, rgba, rgba, out).SetGain(-1e300);
         return keyer;
       },
       oxelWarnKeyerParameterOutOfRange},
      {"luma keyer with a brightness of 1e300",
       [&](Frame& out) {
         auto keyer = std::make_unique<koJXLumaKeyer>();
         Connect(*keyer, rgba, rgba, out).SetBrightness(1e300);
         return keyer;
       },
       oxelWarnKeyerParameterOutOfRange},
      {"luma keyer of 16-bit samples with a gain of -1e6",
       [&](Frame& out) {
         out = words.Blank();
         auto keyer = std::make_unique<koJXLumaKeyer>();
         Connect(*keyer, words, words, out).SetGain(-1e6);
         return keyer;
       },
       oxelWarnKeyerParameterOutOfRange},
      {"two-input luma keyer with a clip of -1e300",
       [&](Frame& out) {
         out = pairs.Blank();
         auto keyer = std::make_unique<koJX2InputLumaKeyer>();
         Connect(*keyer, pairs, other_pairs, out).SetLumaClip(-1e300);
         return keyer;
       },
       oxelWarnKeyerParameterOutOfRange},
      {"YUV keyer with a spill threshold of -1e300",
       [&](Frame& out) {
         auto keyer = std::make_unique<koJXYUVKeyer>();
         Connect(*keyer, rgba, rgba, out).SetSpillThresholdAndSoftness(-1e300, 0.1);
         return keyer;
       },
       oxelErrNone},
      {"YUV chroma keyer with blue at -1e300",
       [&](Frame& out) {
         out = pairs.Blank();
         auto keyer = std::make_unique<koJXChromaKeyerYUV>();
         Connect(*keyer, pairs, other_pairs, out).SetKeyColor(koJXColor(0.2, 0.5, -1e300, 1));
         keyer->SetKeyLiftAndGain(0, 1);
         return keyer;
       },
       oxelErrNone},
      {"YUV chroma keyer with blue at -1e300 and a gain of 1000",
       [&](Frame& out) {
         out = pairs.Blank();
         auto keyer = std::make_unique<koJXChromaKeyerYUV>();
         Connect(*keyer, pairs, other_pairs, out).SetKeyColor(koJXColor(0.2, 0.5, -1e300, 1));
         keyer->SetKeyLiftAndGain(0, 1000);
         return keyer;
       },
       oxelErrKeyerParameterOutOfRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Frame out = rgba.Blank();
    const std::unique_ptr<koJXProcessor> keyer = c.make(out);
    const Frame before = out;
    EXPECT_EQ(ExecuteError(*keyer), c.code);
    if (c.code != oxelErrNone) {
      EXPECT_EQ(out, before);
    }
  }
}

/// An image of the rows of `frame` from `first_row` on, over the frame's own memory.
iptr<IWGImage2> RowsOf(const Frame& frame, int first_row) {
  iptr<IWGImage2> rows;
  EXPECT_EQ(koJXCreateImage(IID_IWGImage2, rows.Receive()), oxelResultOk);
  const unsigned pitch = frame.Image2()->GetVideoPitch();
  const unsigned line = unsigned(frame.Width()) * unsigned(frame.Image2()->GetPixelSize());
  // The lowest address of those rows, wherever the format puts its first row.
  unsigned char* start =
      std::min(frame.Image2()->GetPixelPtr(0, first_row), frame.Image2()->GetPixelPtr(0, frame.Height() - 1));
  EXPECT_EQ(
      rows->SetPixelArray(frame.Width(), frame.Height() - first_row, frame.Format(), start, nullptr, pitch - line, 0),
      oxelResultOk);
  return rows;
}

// An output three lines into input A, on its memory, is written as if from a copy of the inputs.
TEST(CarelessHost, FieldsReadAnInputUnderTheirOutputAsIfFromACopy) {
  const Frame a = Frame::Noise(OXELUID_MONO_RAW_8_TD, 8, 12, 1), b = Frame::Noise(OXELUID_MONO_RAW_8_TD, 8, 12, 2);
  for (const bool interlace : {true, false}) {
    SCOPED_TRACE(interlace ? "interlace" : "field swap");
    const auto run = [&](const Frame& input, IHMWUnknown* output) {
      if (interlace) {
        koJXInterlace effect;
        effect.SetInputImg(input);
        effect.SetInputImgB(b);
        effect.SetOutputImg(output);
        return effect.Execute();
      }
      koJXFieldSwap effect;
      effect.SetInputImg(input);
      effect.SetOutputImg(output);
      return effect.Execute();
    };
    Frame expected(OXELUID_MONO_RAW_8_TD, 8, 9);
    ASSERT_EQ(run(Frame(a), expected), oxelSuccess);
    const Frame shared = a;
    const iptr<IWGImage2> output = RowsOf(shared, 3);
    ASSERT_EQ(run(shared, output.Get()), oxelSuccess);
    EXPECT_EQ(Frame::CopyOf(output.Get()), expected);
  }
}

// The same for the effects that the processor bases run: an input that another image lays its output over, a line after
// its start or a line before it, is read from a copy, as the output itself is (the part of the first input that the
// division copies gave other bytes; the crop and border, which reads its input itself, read rows that it had written,
// and at a concurrency of 4 rows that other threads wrote or had not yet written).
TEST(CarelessHost, EffectsReadAnInputUnderTheirOutputAsIfFromACopy) {
  const Frame a = Frame::Noise(OXELUID_RGBA_RAW_32, 14, 12, 1), b = Frame::Noise(OXELUID_RGBA_RAW_32, 4, 3, 2);
  const struct {
    const char* what;
    std::function<std::unique_ptr<koJXProcessor>(IHMWUnknown* input, IHMWUnknown* output)> make;
  } effects[] = {
      {"a division by a small second input, which leaves the rest of the first to be copied",
       [&](IHMWUnknown* input, IHMWUnknown* output) {
         auto divide = std::make_unique<koJXCompDivImage>();
         divide->SetInputImgA(input);
         divide->SetInputImgB(b);
         divide->SetInputOffset({-4, 7});
         divide->SetOutputImg(output);
         return std::unique_ptr<koJXProcessor>(std::move(divide));
       }},
      {"a small transformed second input laid over the first, which is copied around it",
       [&](IHMWUnknown* input, IHMWUnknown* output) {
         auto over = std::make_unique<koJXDyaAffineTransform>();
         const double moved[] = {1, 0, 3, 0, 1, 2};
         over->SetCoefficients(moved);
         over->SetInputImgA(input);
         over->SetInputImgB(b);
         over->SetOutputImg(output);
         return std::unique_ptr<koJXProcessor>(std::move(over));
       }},
      {"a transform of one input, moved",
       [&](IHMWUnknown* input, IHMWUnknown* output) {
         auto moved = std::make_unique<koJXAffineTransform>();
         const double shift[] = {1, 0, 2, 0, 1, -1};
         moved->SetCoefficients(shift);
         moved->SetInputImg(input);
         moved->SetOutputImg(output);
         return std::unique_ptr<koJXProcessor>(std::move(moved));
       }},
      {"a crop and border, with a soft border and a falloff",
       [&](IHMWUnknown* input, IHMWUnknown* output) {
         auto crop = std::make_unique<koJXCropBorderImg>();
         crop->SetCropping(1.5, 0.25, 2.5, 1);
         crop->SetBorderSize(2, 1, 2, 1);
         crop->SetBorderSoftness(1, 1, 1, 0);
         crop->SetOpacityFalloff(1, 0, 2, 1);
         crop->SetBorderColor(koJXColor(0.2, 0.9, 0.4, 0.7));
         crop->SetInputImg(input);
         crop->SetOutputImg(output);
         return std::unique_ptr<koJXProcessor>(std::move(crop));
       }},
  };
  for (const auto& effect : effects) {
    for (const bool output_first : {false, true}) {
      for (const unsigned concurrency : {1u, 4u}) {
        SCOPED_TRACE(testing::Message() << effect.what << (output_first ? ", the output first" : ", the input first")
                                        << ", concurrency " << concurrency);
        const Frame shared = a;
        const iptr<IWGImage2> rows = RowsOf(shared, 1);
        IHMWUnknown* const input = output_first ? static_cast<IHMWUnknown*>(rows.Get()) : shared;
        IHMWUnknown* const output = output_first ? static_cast<IHMWUnknown*>(shared) : rows.Get();
        // A separate output that holds what the shared one holds before the run.
        Frame expected = Frame::CopyOf(output);
        const Frame copy = Frame::CopyOf(input);
        const auto copied = effect.make(copy, expected);
        copied->SetProcessingConcurrency(concurrency);
        ASSERT_EQ(copied->Execute(), oxelSuccess);
        const auto over = effect.make(input, output);
        over->SetProcessingConcurrency(concurrency);
        ASSERT_EQ(over->Execute(), oxelSuccess);
        EXPECT_EQ(Frame::CopyOf(output), expected);
      }
    }
  }
}

// The joiner and the splitter of YCbCr planes with alpha, whose rows go in parallel, read an input that an output lies
// over three lines on, both planes of it, as if from a copy, at any concurrency.
TEST(CarelessHost, PlaneJoinersAndSplittersReadAnInputUnderTheirOutputAsIfFromACopy) {
  const Frame color = Frame::Noise(OXELUID_CbYCrY_16, 8, 12, 1);
  for (const unsigned concurrency : {1u, 4u}) {
    SCOPED_TRACE(concurrency);
    {
      const GuardedImage gray({.format = OXELUID_CbYCrYA_24, .width = 8, .height = 12}, 2);
      const Frame copy = Frame::CopyOf(gray.Image());
      const auto join = [&](IHMWUnknown* key, IHMWUnknown* output) {
        koJXYCCYCC2YCCA joiner;
        joiner.SetInputImgA(color);
        joiner.SetInputImgB(key);
        joiner.SetOutputImg(output);
        joiner.SetProcessingConcurrency(concurrency);
        return joiner.Execute();
      };
      Frame expected(OXELUID_CbYCrYA_24, 8, 9);
      ASSERT_EQ(join(copy, expected), oxelSuccess);
      const GuardedImage over(gray, 3);
      ASSERT_EQ(join(gray.Image(), over.Image()), oxelSuccess);
      EXPECT_EQ(Frame::CopyOf(over.Image()), expected);
    }
    {
      const GuardedImage whole({.format = OXELUID_CbYCrYA_24, .width = 8, .height = 12}, 3);
      const Frame copy = Frame::CopyOf(whole.Image());
      const auto split = [&](IHMWUnknown* input, IHMWUnknown* picture, IHMWUnknown* key) {
        koJXYCCA2YCCYCC splitter;
        splitter.SetInputImg(input);
        splitter.SetOutputImgA(picture);
        splitter.SetOutputImgB(key);
        splitter.SetProcessingConcurrency(concurrency);
        return splitter.Execute();
      };
      // The picture takes the colour plane; its alpha plane, which the input's lines hold, stays.
      const GuardedImage over(whole, 3);
      Frame expected = Frame::CopyOf(over.Image());
      Frame expected_key(OXELUID_CbYCrY_16, 8, 9), key(OXELUID_CbYCrY_16, 8, 9);
      ASSERT_EQ(split(copy, expected, expected_key), oxelSuccess);
      ASSERT_EQ(split(whole.Image(), over.Image(), key), oxelSuccess);
      EXPECT_EQ(Frame::CopyOf(over.Image()), expected);
      EXPECT_EQ(key, expected_key);
    }
  }
}

// A mask given as the output itself, read a few rows from those written: as if from a copy, at any concurrency.
TEST(CarelessHost, AnAlphaGeneratorReadsAMaskOnItsOutputAsIfFromACopy) {
  const Frame a = Frame::Noise(OXELUID_RGBA_FLOAT, 32, 64, 1), b = Frame::Noise(OXELUID_RGBA_FLOAT, 32, 64, 2);
  const Frame before = Frame::Noise(OXELUID_RGBA_FLOAT, 32, 64, 3);
  const auto generate = [&](IWGImage* output, IWGImage* mask, unsigned concurrency) {
    koJXGenerateAlphaImg generator;
    generator.SetInputImgA(a);
    generator.SetInputImgB(b);
    generator.SetOutputImg(output);
    generator.SetROI({0, 4, 32, 60});
    generator.SetMask({0, 0, 32, 64}, mask, koJXImageChannel1);
    generator.SetMode(koJXGenerateAlphaModeMax);
    generator.SetProcessingMode(koJXModeAllChannels);
    generator.SetProcessingConcurrency(concurrency);
    return generator.Execute();
  };
  for (const unsigned concurrency : {1u, 4u}) {
    SCOPED_TRACE(concurrency);
    Frame expected = before, output = before;
    const Frame mask = before;
    ASSERT_EQ(generate(expected, mask, concurrency), oxelSuccess);
    ASSERT_EQ(generate(output, output, concurrency), oxelSuccess);
    EXPECT_EQ(output, expected);
  }
}

// A mask in the alpha plane of the output itself, read from a copy: the view of that plane keeps the copy's memory for
// the whole run (which the copy's release at the end of the preparation freed under the rows' reads).
TEST(CarelessHost, AMaskInTheAlphaPlaneOfItsOutputIsReadFromACopyThatLastsTheRun) {
  const Frame front = Frame::Noise(OXELUID_CbYCrYA_24, 10, 12, 1), before = Frame::Noise(OXELUID_CbYCrYA_24, 10, 12, 2);
  const auto copy_over = [&](IWGImage* output, IWGImage* mask, unsigned concurrency) {
    koJXCopyOverImg over;
    over.SetInputImgA(front);
    over.SetInputImgB(output);
    over.SetOutputImg(output);
    over.SetMask({0, 0, 10, 12}, mask, koJXImageChannelAlpha);
    over.SetProcessingConcurrency(concurrency);
    return over.Execute();
  };
  for (const unsigned concurrency : {1u, 4u}) {
    SCOPED_TRACE(concurrency);
    Frame expected = before, output = before;
    const Frame mask = before;
    ASSERT_EQ(copy_over(expected, mask, concurrency), oxelSuccess);
    ASSERT_EQ(copy_over(output, output, concurrency), oxelSuccess);
    EXPECT_EQ(output, expected);
  }
}

// Packed alpha planes on lines as short as the format allows, ending at a page that cannot be read or written: each
// line's own bytes are copied, and no more.
TEST(CarelessHost, CopyAlphaCopiesPackedAlphaLinesOnlyWithinThem) {
  for (const _hmwUID& format : {OXELUID_RGBA_10LE, OXELUID_RGBA_10BE, OXELUID_CbYCrYA_V210}) {
    for (const int width : {1, 2, 3, 6}) {
      SCOPED_TRACE(testing::Message() << FormatName(format) << " " << width);
      if (oxelIsFormatV210(format) && width % 2 != 0) continue;
      const unsigned padding = oxelIsFormatV210YCC422(format) ? unsigned(128 - (8 * width + 2) / 3) : 0;
      const GuardedImage source({.format = format, .width = width, .height = 2, .video_padding = padding}, 1);
      const GuardedImage destination({.format = format, .width = width, .height = 2, .video_padding = padding}, 2);
      ASSERT_TRUE(source.Image() && destination.Image());
      EXPECT_EQ(koJXCopyAlpha(source.Image(), destination.Image(), koJXModeAllChannels, nullptr, nullptr),
                oxelResultOk);
      EXPECT_TRUE(destination.OutsideIntact());
      const Frame from = Frame::CopyOf(source.Image()), to = Frame::CopyOf(destination.Image());
      for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < width; ++x) EXPECT_EQ(to.Alpha(x, y), from.Alpha(x, y)) << x << "," << y;
      }
    }
  }
}

// A 4:2:2 line of odd width ends in the first half of a pair: the pan writes that pixel's Cb and luma, as it would in
// a wider line under a region that stops there, and reads and writes nothing of the pair past the line.
TEST(CarelessHost, APanOverAnOddWidthOfVideoStaysWithinItsLines) {
  const struct {
    _hmwUID base, picture;
  } depths[] = {{OXELUID_CbYCrY_16, OXELUID_CbYCrA_8_4444},
                {OXELUID_CbYCrY_S2_14, OXELUID_CbYCrA_S2_14_4444},
                {OXELUID_CbYCrYA_FLOAT, OXELUID_CbYCrA_FLOAT_4444}};
  for (const auto& depth : depths) {
    for (const int width : {1, 3, 9}) {
      for (const auto& [pan_x, pan_y] : {std::pair(-0.5, -0.5), std::pair(-0.5, 0.0), std::pair(0.0, -0.5)}) {
        SCOPED_TRACE(testing::Message() << FormatName(depth.base) << " " << width << " by " << pan_x << ", " << pan_y);
        const GuardedImage base({.format = depth.base, .width = width, .height = 2}, 1);
        const GuardedImage output({.format = depth.base, .width = width, .height = 2}, 2);
        ASSERT_TRUE(base.Image() && output.Image());
        const Frame picture = Frame::Noise(depth.picture, width + 2, 3);
        // The same lines in a wider image, whose pair at the end is whole.
        Frame wide_base(depth.base, width + 1, 2), wide_output(depth.base, width + 1, 2);
        wide_base.Paste(Frame::CopyOf(base.Image()), 0, 0);
        wide_output.Paste(Frame::CopyOf(output.Image()), 0, 0);
        const koJXBbox2l region(0, 0, width, 2);
        EXPECT_EQ(koJXDyadicPan(base.Image(), picture, output.Image(), pan_x, pan_y, koJXModeAllChannels, nullptr),
                  oxelResultOk);
        EXPECT_EQ(koJXDyadicPan(wide_base, picture, wide_output, pan_x, pan_y, koJXModeAllChannels, &region),
                  oxelResultOk);
        EXPECT_TRUE(output.OutsideIntact());
        const Frame result = Frame::CopyOf(output.Image());
        for (int y = 0; y < 2; ++y) {
          for (int x = 0; x < width; ++x) EXPECT_EQ(result.Pixel(x, y), wide_output.Pixel(x, y)) << x << "," << y;
        }
      }
    }
  }
}

// A frame interpolated into another format than the first frame's leaves the lines that the field bits name as they
// were, as it does when it draws into the output directly.
TEST(CarelessHost, AnInterpolatedFrameLeavesTheSkippedFieldAsItWas) {
  for (const _hmwUID& format : {OXELUID_RGBA_FLOAT, OXELUID_MONO_RAW_8, OXELUID_RGBA_RAW_32}) {
    for (const unsigned fields : {koJXModeSkipEvenLines, koJXModeSkipOddLines, koJXModeSkipAllLines}) {
      SCOPED_TRACE(testing::Message() << FormatName(format) << " fields " << std::hex << fields);
      const Frame first = Frame::Noise(format, 12, 6, 1), second = Frame::Noise(format, 12, 6, 2);
      const Frame before = Frame::Noise(format, 12, 6, 3);
      Frame whole = before, output = before;
      ASSERT_EQ(koJXMotionBasedInterpolateImages(first, second, whole, 0.5, 0), 0);
      ASSERT_EQ(koJXMotionBasedInterpolateImages(first, second, output, 0.5, fields), 0);
      for (int y = 0; y < 6; ++y) {
        const bool skipped = koJXImageHelper::SkipLine(y, fields);
        EXPECT_EQ(output.Row(y), (skipped ? before : whole).Row(y)) << "line " << y;
      }
    }
  }
}

// Alpha planes of one step but of other densities, float against three 10-bit samples a word: the copy is no copy of
// bytes, which would run past the packed lines, and the alpha generator that takes it refuses such a pair.
TEST(CarelessHost, CopyAlphaBetweenPlanesOfOneStepAndOtherDensitiesStaysWithinTheirLines) {
  for (const int width : {1, 12}) {
    SCOPED_TRACE(width);
    const GuardedImage source({.format = OXELUID_CbYCrYA_FLOAT, .width = width, .height = 1}, 1);
    const GuardedImage destination({.format = OXELUID_RGBA_10LE, .width = width, .height = 1, .unaligned = true}, 2);
    ASSERT_TRUE(source.Image() && destination.Image());
    const std::vector<unsigned char> before = destination.Bytes();
    EXPECT_EQ(koJXCopyAlpha(source.Image(), destination.Image(), koJXModeAllChannels, nullptr, nullptr),
              oxelResultFailed);
    EXPECT_EQ(destination.Bytes(), before);
  }
}

// A first image whose samples share words, against a second of the same pixel and sample sizes that the comparison
// reads: refused, and nothing read past the packed lines.
TEST(CarelessHost, DifferenceStatsRefuseAPackedFirstImageAgainstAnUnpackedSecond) {
  const GuardedImage first({.format = OXELUID_MONO_V210, .width = 3, .height = 62, .unaligned = true}, 1);
  const GuardedImage second({.format = OXELUID_MONO_FLOAT, .width = 3, .height = 62}, 2);
  ASSERT_TRUE(first.Image() && second.Image());
  EXPECT_EQ(koJXGetImageDifferenceStats(first.Image2(), second.Image2(), nullptr, nullptr, nullptr, 0), 42.0);
}

// Execute refuses with the code that Verify gives for the same cause.
TEST(CarelessHost, CropAndBorderOfAnInputInAnotherFormatSaysWhy) {
  const Frame input = Frame::Noise(OXELUID_BGRA_HALF, 8, 4), before(OXELUID_RGBA_S2_14, 8, 4);
  Frame output = before;
  koJXCropBorderImg crop, verified;
  Connect(crop, input, output);
  EXPECT_EQ(ExecuteError(crop), VerifyError(Connect(verified, input, output)));
  EXPECT_NE(VerifyError(verified), oxelErrNone);
  EXPECT_EQ(output, before);
}

// A destination without a format, on the host's memory: a failed change of format leaves its description as it was.
TEST(CarelessHost, AFailedChangeOfFormatRestoresTheDescriptionOfAnImageWithoutFormat) {
  const Frame source = Frame::Noise(OXELUID_MONO_RAW_8, 10, 67);
  for (const _hmwUID& format : {OXELUID_RGBA_FLOAT, OXELUID_RGBA_RAW_32, OXELUID_CbYCrY_V210}) {
    SCOPED_TRACE(FormatName(format));
    const GuardedImage destination({.format = OXELUID_NULL, .width = 10, .height = 67}, 1);
    ASSERT_TRUE(destination.Image());
    const unsigned pitch = destination.Image2()->GetVideoPitch();
    EXPECT_LT(koJXConvertImage(source, destination.Image(), format, 0, nullptr, nullptr, koJXModeAllChannels), 0);
    EXPECT_EQ(destination.Image2()->GetVideoPitch(), pitch);
    EXPECT_EQ(destination.Image2()->GetFormat(), OXELUID_NULL);
    EXPECT_TRUE(destination.DescriptionFits());
  }
}

// Levels at the ends of long: the pyramid is refused or runs, without an overflow (the sanitizers' build sees one).
TEST(CarelessHost, FlowsTakeLevelsAtTheEndsOfLong) {
  const Frame first = Frame::Noise(OXELUID_RGBA_RAW_32, 8, 6, 1), second = Frame::Noise(OXELUID_RGBA_RAW_32, 8, 6, 2);
  std::vector<double> flow_x(48), flow_y(48);
  for (const bool grid : {false, true}) {
    for (const auto& [start, end] : {std::pair{LONG_MAX, 0L}, std::pair{3L, LONG_MIN}, std::pair{LONG_MIN, LONG_MAX},
                                     std::pair{long{INT_MAX} - 1, 0L}}) {
      SCOPED_TRACE(testing::Message() << grid << " " << start << " " << end);
      std::unique_ptr<koJXOpticalFlow> flow;
      if (grid) {
        flow = std::make_unique<koJXOpticalFlowGrid>();
      } else {
        flow = std::make_unique<koJXOpticalFlow>();
      }
      flow->SetInputImages(first, second);
      flow->SetFlow(flow_x.data(), flow_y.data());
      flow->SetStartLevel(start);
      flow->SetEndLevel(end);
      // Whatever the levels, a failure says why: no pyramid holds levels to the end of long.
      const int code = ExecuteError(*flow);
      EXPECT_NE(code, kNoCode);
      if (!grid && start > 3) {
        EXPECT_EQ(code, oxelErrOutOfMemory);
      }
    }
  }
}

// More levels than memory could hold even at one pixel each (INT_MAX of them would take 16 GB for their array alone,
// and the machine's memory before their images failed): refused for want of memory before anything is allocated, the
// levels of the last build freed as any build frees them.
TEST(CarelessHost, PyramidsOfMoreLevelsThanMemoryHoldsAreRefusedAtOnce) {
  struct sysinfo machine {};
  ASSERT_EQ(sysinfo(&machine), 0);
  const double memory = (double(machine.totalram) + double(machine.totalswap)) * machine.mem_unit;
  if (memory / double(sizeof(iptr<IWGImage>) + sizeof(CQWImage) + 32) >= INT_MAX) {
    GTEST_SKIP() << "this machine could hold them";
  }
  const Frame pixel = Frame::Noise(OXELUID_MONO_RAW_8, 1, 1, 1);
  for (const long count : {long{INT_MAX}, LONG_MAX}) {
    SCOPED_TRACE(count);
    koJXImagePyramid pyramid(3);
    pyramid.SetInputImg(pixel);
    ASSERT_EQ(pyramid.Execute(), oxelSuccess);
    pyramid.SetNumLevels(count);
    EXPECT_EQ(pyramid.AllocatePyramid(), oxelFailure);
    EXPECT_EQ(pyramid.GetLastError(), oxelErrOutOfMemory);
    EXPECT_EQ(pyramid.GetPyramid(), nullptr);
    EXPECT_EQ(pyramid.Execute(), oxelFailure);
    EXPECT_EQ(pyramid.GetPyramid(), nullptr);
  }
}

// A warp method of none of the three fails the level that comes to warp, and says why.
TEST(CarelessHost, AFlowWithAWarpMethodOfNoneOfTheThreeSaysWhy) {
  const Frame first = Frame::Noise(OXELUID_MONO_RAW_8, 16, 8, 1), second = Frame::Noise(OXELUID_MONO_RAW_8, 16, 8, 2);
  std::vector<double> flow_x(16 * 8), flow_y(16 * 8);
  for (const int method : {0, 2, 3, -1}) {
    SCOPED_TRACE(method);
    koJXOpticalFlow flow;
    flow.SetInputImages(first, second);
    flow.SetFlow(flow_x.data(), flow_y.data());
    flow.SetMaxItersPerLevel(2);
    flow.SetWarpMethod(koJXOpticalFlowWarpingMethods(method));
    EXPECT_EQ(ExecuteError(flow), method >= 0 && method <= 2 ? int(oxelErrNone) : int(oxelErrInvalidParameter));
  }
}

// A vectorscope alone or in a slot of four, with a width ratio at the end of int: its stretched width saturates, and
// centring it does not overflow (the sanitizers' build sees one).
TEST(CarelessHost, AVectorscopeAloneOrInAQuadTakesAWidthRatioAtTheEndOfInt) {
  const Frame source = Frame::Noise(OXELUID_BGRA_RAW_32, 64, 32);
  for (const int quad : {0, 1}) {
    for (const int ratio : {INT_MIN, INT_MAX}) {
      SCOPED_TRACE(testing::Message() << "quad " << quad << ", ratio " << ratio);
      Frame destination = source.Blank();
      ZarnVectorScope::WaveformInfo info;
      info.width = source.Width();
      info.height = source.Height();
      info.quad = quad;
      info.types[quad] = 5;
      info.aspectNum = ratio;
      info.aspectDen = 1;
      EXPECT_EQ(ZarnVectorScope::Waveform(source, info, destination), oxelResultOk);
    }
  }
}

// Rows and origins at the ends of int: the tracker's field masking counts its rows without an overflow (the
// sanitizers' build sees one).
TEST(CarelessHost, TheTrackerCountsFieldRowsAtTheEndsOfInt) {
  const Frame image = Frame::Noise(OXELUID_RGBA_RAW_32, 8, 4);
  koJXCorrelateImg tracker;
  for (const unsigned masking : {0x100u, 0x200u}) {
    tracker.SetSearchFieldMasking(masking);
    EXPECT_EQ(tracker.SetSearchArea(image, 0, INT_MIN, 0, INT_MAX, 8, INT_MAX), oxelSuccess);
  }
  // Refused, but kept for the next change of masking.
  EXPECT_NE(tracker.SetTarget(image, 0, INT_MIN, 0, 0, INT_MAX, 4, 2, 2, 1), oxelSuccess);
  EXPECT_EQ(tracker.SetTargetFieldMasking(0x200), oxelSuccess);
  EXPECT_EQ(koJXCorrelateImg::GetFieldMaskedRes(int64_t{INT_MAX} - INT_MIN, INT_MAX, 0x200), INT_MAX / 2);
}

TEST(CarelessHost, PatternRecognizersTakeBoxesAtTheEndOfIntAtAFraction) {
  // A fraction adds a pixel to a box, which at the end of int stays there; the image bounds it all the same.
  const Frame frame = Frame::Noise(OXELUID_MONO_RAW_8, 8, 4, 5);
  const auto best = [&](koJXPatternRecognizer& recognizer, int width, int height) {
    recognizer.SetModel(0.5, 0.5, width, height, frame);
    recognizer.SetSearchArea(0.5, 0.5, width, height, frame);
    EXPECT_TRUE(VerifiesAndExecutes(recognizer));
    double x = -1, y = -1;
    recognizer.GetBestMatch(&x, &y);
    return std::pair(x, y);
  };
  koJXLPMetric metric, bounded;
  metric.SetNorm(2);
  bounded.SetNorm(2);
  EXPECT_EQ(best(metric, INT_MAX, INT_MAX), best(bounded, 7, 3));
  koJXCrossCorrelation correlation, bounded_correlation;
  EXPECT_EQ(best(correlation, INT_MAX, INT_MAX), best(bounded_correlation, 7, 3));
}

// A point far outside the field costs what one at its edge costs: once no ring of cells beyond the field can reach
// what is left, the rest are not made, and a cell looks only at the points whose x and y it could take, however many
// the far point crowds into one bucket (this took minutes, then half a second; on 13 x 1000, where the band of x holds
// two whole columns, 0.07 s against 0.003 s at the edge). The bound on the rings follows the shape of the field, so
// that a point a few field widths away is also passed by (x = 5000 took 0.16 s on 1000 x 13), and the buckets follow
// the points' spread also where the product of its sides overflows (y = 1e300 took 1 s, as every cell looked at every
// point). Times are the processor time of the process, which other work on the machine does not
// lengthen as it does the wall clock, the best of three, against the same field with the point at its edge instead.
double ProcessorSeconds() {
  timespec now{};
  EXPECT_EQ(clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now), 0);
  return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

TEST(CarelessHost, WarpPointsFarOutsideTheFieldCostWhatPointsAtItsEdgeCost) {
  const auto best_time = [](int width, int height, double x_of_one, double y_of_one) {
    const int count = width * height;
    std::vector<double> vx(count, 0.25), vy(count, -0.5);
    double best = INFINITY;
    for (int run = 0; run < 3; ++run) {
      std::vector<double> x(count), y(count), out_x(count), out_y(count);
      for (int n = 0; n < count; ++n) x[n] = n % width, y[n] = n / width;
      x[count / 2] = x_of_one;
      y[count / 2] = y_of_one;
      const double start = ProcessorSeconds();
      EXPECT_EQ(koJXWarpPoints(width, height, vx.data(), vy.data(), 1.0, 0.0, x.data(), y.data(), out_x.data(),
                               out_y.data(), nullptr, nullptr),
                oxelResultOk);
      best = std::min(best, ProcessorSeconds() - start);
      EXPECT_TRUE(std::isfinite(out_x[count / 2]) && std::isfinite(out_y[count / 2]));
    }
    return best;
  };
  struct Shape {
    int width, height;
    std::vector<double> along_x, along_y;
  };
  const Shape shapes[] = {
      {1000, 13, {1e300, -1e300, 1e9, 2147483648.0, 5000}, {1e300, -1e300, 1e9, 2147483648.0, 5000}},
      {13, 1000, {1e300, -1e300, 1e9, 2147483648.0, 5000}, {1e300, -1e300, 1e9, 2147483648.0, 5000}},
  };
  for (const Shape& shape : shapes) {
    const int width = shape.width, height = shape.height;
    const double at_edge = best_time(width, height, width - 0.5, height / 2);
    for (const double far : shape.along_x) {
      EXPECT_LT(best_time(width, height, far, height / 2), 4 * at_edge + 0.02)
          << width << " x " << height << ", x " << far;
    }
    for (const double far : shape.along_y) {
      EXPECT_LT(best_time(width, height, width / 2, far), 4 * at_edge + 0.02)
          << width << " x " << height << ", y " << far;
    }
  }
}

}  // namespace
}  // namespace jxtest
