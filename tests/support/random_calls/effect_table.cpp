// Every effect class that the library exports, as the random-call test calls it. Add a new one here, in one line.
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jx/jx.h"
#include "support/random_calls/random_calls.h"

namespace jxtest {
namespace {

/// Weights for the convolutions: room for any kernel of radius up to 3.
float* SomeKernel(Draw& draw) {
  static std::array<float, 49> weights;
  for (float& weight : weights) weight = float(draw.Int(-100, 400)) / 1000;
  return weights.data();
}

void DrawKernel(koJXConvolveImg& convolve, Draw& draw) {
  if (draw.Chance(0.2)) return;
  const auto radius_x = float(draw.Int(0, 3)), radius_y = float(draw.Int(0, 3));
  draw.log << " SetKernel " << radius_x << " " << radius_y;
  convolve.SetKernel(SomeKernel(draw), radius_x, radius_y);
}

void DrawRamp(koJXColorGradeImg& grade, Draw& draw) {
  static std::array<koJXColor, 4> colors;
  static std::array<int, 4> weights;
  const auto count = unsigned(draw.Int(0, 4));
  for (unsigned i = 0; i < count; ++i) {
    colors[i] = draw.Value<koJXColor>();
    weights[i] = draw.Chance(0.8) ? int(draw.Int(0, 100)) : draw.Value<int>();
  }
  draw.log << " SetColors " << count;
  grade.SetColors(colors.data(), weights.data(), count);
}

/// The motion-mask mode, its switches, and a LUT record of one column whose classes each take one row.
void DrawMotionMask(koJXDeinterlaceImage& deinterlace, Draw& draw) {
  static koJXDeinterlaceImage::LUTParameters* const lut = [] {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("jx_random_calls_" + std::to_string(::getpid()) + ".lut")).string();
    std::ofstream(path) << "%w\n1\n1 2 3 4\n%c\n3 4\n1 [1 1 ]\n2 [2 0.5 ][3 0.5 ]\n1 [4 1 ]\n%t\n0\n"
                           "1 2 3 1 2 3 1 2 3 1 2 3 1 2 3 1\n";
    koJXDeinterlaceImage::LUTParameters* record = nullptr;
    koJXDeinterlaceImage::readLUTFile(path.c_str(), record);
    std::filesystem::remove(path);
    return record;
  }();
  if (draw.Chance(0.7)) {
    draw.log << " SetMode 18";
    deinterlace.SetMode(koJXDeinterlaceModeAdvancedAdaptive);
  }
  const int fields = draw.Chance(0.9) ? int(draw.Int(3, 4)) : draw.Value<int>();
  const float comb = draw.Chance(0.9) ? float(draw.Int(0, 300)) : draw.Value<float>();
  const int switches = int(draw.Int(0, 15));
  const bool with_lut = draw.Chance(0.8);
  draw.log << " fields " << fields << " comb " << comb << " switches " << switches << " LUT " << with_lut;
  deinterlace.SetNumberOfFields(fields);
  deinterlace.SetCombFilterThreshold(comb);
  deinterlace.SetCombFilter(switches & 1);
  deinterlace.SetBlurring(switches & 2);
  deinterlace.SetDilation(switches & 4);
  deinterlace.SetLUTBasedInterpolation(switches & 8);
  if (with_lut) deinterlace.SetLUTParameters(lut);
}

// Their headers let Execute fail without a code on what Verify refuses: the converters, the blending modes and Over,
// and a few others.
constexpr struct {
  template <class Effect>
  operator JoinOptions<Effect>() const {
    return {.silent_failure = true};
  }
} kSilent;

// Seen by this test, and told to their authors.
constexpr const char* kFailsWithoutACode = "Execute can fail without a code; refuse images whose pixels have no size";
constexpr const char* kOverflowsIntegers =
    "the keyer base overflows an int on a crop box at INT_MAX; writes into the line padding of split-field 4:2:2";

/// The model is the ROI of the first input, searched for over the whole second one.
template <class Recognizer>
void StagePattern(Recognizer& recognizer, const Scene& scene) {
  const koJXBbox2l& roi = scene.roi;
  recognizer.SetModel(roi.GetOffsetX(), roi.GetOffsetY(), roi.GetSizeX(), roi.GetSizeY(), scene.inputs[0]);
  recognizer.SetSearchArea(0, 0, scene.size.x, scene.size.y, scene.inputs[1]);
}

/// A test scene: mostly a rectangle in front of the camera, now and then anything at all.
void DrawRectangleScene(koJXRectangleRestoration& restoration, Draw& draw) {
  const auto some = [&](int low, int high) {
    return draw.Chance(0.1) ? draw.Value<float>() : float(draw.Int(low, high));
  };
  restoration.m_fRectWidth = some(1, 400);
  restoration.m_fRectHeight = some(1, 400);
  restoration.m_fFocalDistance = some(1, 3000);
  restoration.m_nNoiseKind = int(draw.Int(0, 1));
  restoration.SetInitialCorners();
  restoration.m_vRotationAngles = {some(-90, 90), some(-90, 90), some(-90, 90)};
  restoration.m_vTranslation = {some(-300, 300), some(-300, 300), some(0, 2000)};
  restoration.TransformInitRectangle();
  restoration.ProjectRectangle();
  restoration.m_fNoiseLevel = draw.Chance(0.5) ? 0.0f : some(0, 3) / 4;
  restoration.AddNoise();
  draw.log << " scene " << restoration.m_fRectWidth << " x " << restoration.m_fRectHeight << " f "
           << restoration.m_fFocalDistance << " sigma " << restoration.m_fNoiseLevel;
}

/// The target is the ROI of the first input, its middle the reference point, searched for over the second.
void StageTracker(koJXCorrelateImg& tracker, const Scene& scene) {
  const koJXBbox2l& roi = scene.roi;
  tracker.SetTarget(scene.inputs[0], 0, 0, 0, roi.GetOffsetX(), roi.GetOffsetY(), roi.GetSizeX(), roi.GetSizeY(),
                    roi.GetOffsetX() + roi.GetSizeX() / 2.0, roi.GetOffsetY() + roi.GetSizeY() / 2.0);
  tracker.SetSearchArea(scene.inputs[1], 0, 0, 0, 0, scene.size.x, scene.size.y);
}

/// Now and then transform ranges, which the transform search explores, and its options.
void DrawTrackerRanges(koJXCorrelateImg& tracker, Draw& draw) {
  if (draw.Chance(0.5)) return;
  const auto some = [&](int low, int high) {
    return draw.Chance(0.05) ? draw.Value<double>() : double(draw.Int(low, high));
  };
  tracker.SetAngleRange(some(-30, 0), some(0, 30));
  tracker.SetScaleRange(int(draw.Int(0, 1)), some(8, 10) / 10, some(10, 12) / 10, some(8, 10) / 10, some(10, 12) / 10);
  tracker.SetSkewRange(some(-1, 0) / 10, some(0, 1) / 10);
  tracker.SetGainRange(some(8, 10) / 10, some(10, 13) / 10);
  tracker.SetOffsetRange(some(-2, 0) / 10, some(0, 2) / 10);
  tracker.SetSubpixelPrecision(some(1, 10) / 10);
  tracker.SetMaxErrorThreshold(unsigned(draw.Int(0, 2000)));
  tracker.SetAspectRatio(some(5, 20) / 10);
  draw.log << " transform ranges";
}

/// The public members of the chroma keyer, and tables large enough for any sample type, of arbitrary bytes.
template <class Keyer>
void DrawChromaKeyer(Keyer& keyer, Draw& draw) {
  static const std::vector<uint32_t> bytes = [] {
    std::vector<uint32_t> words(16385);
    uint32_t x = 12345;
    for (uint32_t& word : words) word = x = x * 1664525 + 1013904223;
    return words;
  }();
  static const std::vector<float> luma(256, 0.25f);
  const auto unit = [&] { return draw.Chance(0.9) ? double(draw.Int(0, 1000)) / 1000 : draw.Value<double>(); };
  keyer.KeyType = draw.Chance(0.9) ? int(draw.Int(1, 9)) : draw.Value<int>();
  static constexpr oxelColorModel kModels[] = {oxelColorModelYCC, oxelColorModelYCC709, oxelColorModelHLS};
  keyer.m_ColorModel = draw.Pick<oxelColorModel>(kModels);
  keyer.KeyColor = draw.Value<koJXColor>();
  double* values[] = {&keyer.KeyAngle,        &keyer.Lift,           &keyer.Gain,
                      &keyer.Softness,        &keyer.WedgeSoftness,  &keyer.KeyHue,
                      &keyer.HueWidth,        &keyer.Tolerance,      &keyer.SaturationLow1,
                      &keyer.SaturationHigh1, &keyer.SaturationLow2, &keyer.SaturationHigh2,
                      &keyer.LightnessLow1,   &keyer.LightnessHigh1, &keyer.LightnessLow2,
                      &keyer.LightnessHigh2,  &keyer.ScreenGain,     &keyer.ScreenWeight1,
                      &keyer.ScreenWeight2,   &keyer.ClipLow,        &keyer.ClipHigh,
                      &keyer.RangeClipLow,    &keyer.RangeClipHigh,  &keyer.DominantSoftness,
                      &keyer.DominantOffset,  &keyer.PivotPosition,  &keyer.InnerEdgePosition,
                      &keyer.KeyDepth,        &keyer.GainReduction,  &keyer.Level,
                      &keyer.DarkChromaBoost, &keyer.InnerRadius,    &keyer.OuterRadius};
  for (double* value : values) *value = draw.Chance(0.9) ? unit() * 100 / double(draw.Int(1, 100)) : unit();
  keyer.ScreenCombine = draw.Chance(0.5);
  keyer.UseLumaTable = draw.Chance(0.5);
  keyer.LumaTable = draw.Chance(0.8) ? luma.data() : nullptr;
  keyer.ShowKeyPlot = draw.Chance(0.2);
  keyer.Bypass = draw.Chance(0.1);
  const auto table = [&] { return draw.Chance(0.7) ? static_cast<const void*>(bytes.data()) : nullptr; };
  keyer.HueTable = table();
  keyer.SaturationTable = table();
  keyer.LightnessTable = table();
  keyer.AlphaTable = table();
  keyer.m_ShowMatte = draw.Chance(0.2);
  keyer.m_InvertKey = draw.Chance(0.3);
  keyer.m_MinWithFillAlpha = draw.Chance(0.3);
  keyer.m_MaxWithFillAlpha = draw.Chance(0.3);
  keyer.m_StraightMix = draw.Chance(0.5);
  if (draw.Chance(0.5)) keyer.SetCropBox(draw.Value<koJXBbox2l>());
  draw.log << " KeyType " << keyer.KeyType;
}

/// The two frames of a flow, and arrays for the largest field that a case draws.
void StageFlow(koJXOpticalFlow& flow, const Scene& scene) {
  static std::vector<double> flow_x(71 * 71), flow_y(71 * 71);
  flow.SetInputImages(scene.inputs.at(0), scene.inputs.at(1));
  flow.SetFlow(flow_x.data(), flow_y.data());
}

/// Tables of a plain ramp, which outlive every run.
std::unique_ptr<koJX1DLUT> MakeCurves() {
  static const auto ramp = [] {
    std::array<float, 256> values;
    for (size_t i = 0; i < values.size(); ++i) values[i] = float(i) / 255;
    return values;
  }();
  static const float low[4] = {0, 0, 0, 0}, high[4] = {1, 1, 1, 1};
  return std::make_unique<koJX1DLUT>(ramp.data(), ramp.data(), ramp.data(), ramp.data(), 256u, low, high);
}

/// The identity on a lattice of two points on each axis.
std::unique_ptr<koJX3DLUT> MakeCube() {
  static const float cube[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1};
  return std::make_unique<koJX3DLUT>(cube, 2u, 0.0f, 1.0f, 1);
}

/// A wipe that holds a pattern of its own, which the stage opens at the output's size, now and then at another.
template <class Wipe>
struct WipeWithPattern : Wipe {
  WipePattern pattern;
};

template <class Wipe>
JoinOptions<WipeWithPattern<Wipe>> WipeOptions() {
  return {.draw =
              [](WipeWithPattern<Wipe>& wipe, Draw& draw) {
                const auto row = int(draw.Int(0, SelWipe::NUMBER_OF_WIPES - 1));
                const WipeDesc desc = {draw.Value<double>(),
                                       draw.Value<double>(),
                                       draw.Value<double>(),
                                       draw.Value<double>(),
                                       draw.Value<double>(),
                                       draw.Value<double>(),
                                       draw.Chance(0.8) ? 1 : draw.Value<double>(),
                                       draw.Chance(0.8) ? 1 : draw.Value<double>()};
                const bool top_down = draw.Chance(0.5);
                draw.log << " Build " << SelWipe::m_wipes[row].m_name << " " << top_down;
                SelWipe::m_wipes[row].m_wipe->Build(desc, wipe.pattern, top_down);
                if (draw.Chance(0.95)) wipe.SetPattern(&wipe.pattern);
                const double border = draw.Value<double>(), softness = draw.Value<double>(),
                             time = draw.Value<double>();
                draw.log << " SetControl " << border << " " << softness << " SetTime " << time;
                wipe.SetControl(border, softness);
                wipe.SetTime(time);
                wipe.SetColor(draw.Value<koJXColor>());
                wipe.SetBlendColor(draw.Value<koJXColor>());
                wipe.SetProportional(draw.Chance(0.8));
                wipe.SetDoBorderBlend(draw.Chance(0.5));
                wipe.SetSoftnessGreaterThanBorder(draw.Chance(0.5));
                if constexpr (requires { wipe.SetDirection(1); }) wipe.SetDirection(draw.Chance(0.5));
              },
          .stage =
              [](WipeWithPattern<Wipe>& wipe, const Scene& scene) {
                const koJXBbox2l bounds = kojx::BoundsOf(scene.output);
                const int grown = (bounds.size.x + bounds.size.y) % 11 == 0;
                wipe.pattern.Open(bounds.size.x + grown, bounds.size.y);
              }};
}

const std::vector<Joined>& Table() {
  static const std::vector<Joined> table = {
      // processor
      Join<koJXCopyImg>(),
      Join<koJXImgOverColor>(),
      Join<koJXSolidColor>(),
      // convert
      Join<koJXExtractChannel>(kSilent),
      Join<koJXHLSA2RGBA>(kSilent),
      Join<koJXMono2RGBAorYCCA>(kSilent),
      Join<koJXRGBA2Alpha>(kSilent),
      Join<koJXRGBA2HLSA>(kSilent),
      Join<koJXRGBA2RGBA>(kSilent),
      Join<koJXRGBAORDIB2YCCA>(kSilent),
      Join<koJXYCCA2Mono>(kSilent),
      Join<koJXYCCA2RGBA>(kSilent),
      Join<koJXYCCA2YCCA>(kSilent),
      Join<koJXYCCA2YCCYCC>({.stage = [](auto& split, const Scene& scene) { split.SetOutputImgA(scene.output); },
                             .silent_failure = true}),
      Join<koJXYCCYCC2YCCA>(kSilent),
      // composite
      Join<koJXAddImage>(kSilent),
      Join<koJXAddNoClipImage>(kSilent),
      Join<koJXAtopImage>(kSilent),
      Join<koJXColImage>(kSilent),
      Join<koJXCompBrightBurnImage>(kSilent),
      Join<koJXCompBurnInvDodgedImage>(kSilent),
      Join<koJXCompChromaImage>(kSilent),
      Join<koJXCompColorBurnImage>(kSilent),
      Join<koJXCompColorDodgeImage>(kSilent),
      Join<koJXCompDarkAddImage>(kSilent),
      Join<koJXCompDarkDodgeImage>(kSilent),
      Join<koJXCompDivImage>(kSilent),
      Join<koJXCompDodgedInvBurnImage>(kSilent),
      Join<koJXCompExclusionImage>(kSilent),
      Join<koJXCompHardlight>(kSilent),
      Join<koJXCompHueImage>(kSilent),
      Join<koJXCompInvSubtractImage>(kSilent),
      Join<koJXCompLightnessImage>(kSilent),
      Join<koJXCompLinearInterpImage>(kSilent),
      Join<koJXCompLumaImage>(kSilent),
      Join<koJXCompNegativeSumImage>(kSilent),
      Join<koJXCompOverlay>(kSilent),
      Join<koJXCompSaturationImage>(kSilent),
      Join<koJXCompSmoothInterpImage>(kSilent),
      Join<koJXCompSoftlightImage>(kSilent),
      Join<koJXCompSteepInterpImage>(kSilent),
      Join<koJXCompSubtractImage>(kSilent),
      Join<koJXCompUnsharpImage>(kSilent),
      Join<koJXCompositeImg>(kSilent),
      Join<koJXColorCompImg>(kSilent),
      Join<koJXCopyOverImg>(kSilent),
      Join<koJXDarkerImage>(kSilent),
      Join<koJXDiffImage>(kSilent),
      Join<koJXFadeOverImage>(kSilent),
      Join<koJXGeneralBlendImage>(kSilent),
      Join<koJXInImage>(kSilent),
      Join<koJXInvNonAddImage>(kSilent),
      Join<koJXLighterImage>(kSilent),
      Join<koJXMultImage>(kSilent),
      Join<koJXNonAddImage>(kSilent),
      Join<koJXOutImage>(kSilent),
      Join<koJXOverImage>(kSilent),
      Join<koJXXorImage>(kSilent),
      // blend
      Join<koJXAdjustPremultImg>(),
      Join<koJXAnaglyphImg>(kSilent),
      Join<koJXAverageProc>(),
      Join<koJXBlendImg>(kSilent),
      Join<koJXCheckerBoard>(kSilent),
      Join<koJXColorBlendImg>(kSilent),
      // matte
      Join<koJXFGSurpress>(kSilent),
      Join<koJXFillImg>(),
      Join<koJXGenerateAlphaImg>(kSilent),
      // crop
      Join<koJXCropBorderImg>(),
      Join<koJXCropImg>(),
      // transform
      Join<koJXAffineTransform>(),
      Join<koJXBilinearTransform>(),
      Join<koJXDyaAffineTransform>(),
      Join<koJXDyaPanZoomTransform>(),
      Join<koJXDyaPerspectiveTransform>(),
      Join<koJXFlipFlopImg>(),
      Join<koJXPanZoomTransform>(),
      Join<koJXPerspectiveTransform>(),
      // point
      Join<koJXGrayscaleImg>(),
      // filter
      Join<koJXBlurImg>(),
      Join<koJXConvolveImg>({.draw = DrawKernel}),
      // generate
      Join<koJXColorGradeImg>({.draw = DrawRamp}),
      Join<koJXPatternGeneratorImg>({.repeatable = false, .silent_failure = true}),
      // analysis
      Join<koJXHistoImg>(kSilent),
      // wipe
      Join<WipeWithPattern<koJXWipeImg>>(WipeOptions<koJXWipeImg>()),
      Join<WipeWithPattern<koJXWipeImg2>>(WipeOptions<koJXWipeImg2>()),
      // the second wave
      Join<koJX2InputLumaKeyer>(),
      Join<koJX2TapIIR>(),
      Join<koJXAdvancedColorCorrectionImg>(),
      Join<koJXAndImg>(),
      Join<koJXChannelSwitch>(),
      Join<koJXColorCorrectionImg>(),
      Join<koJXCreateWarpBlendMaskImg>(),
      Join<koJXDespeckleImg>(),
      Join<koJXDyadicLumaKeyer>(),
      Join<koJXDyadicSpectraKeyer>(),
      Join<koJXEmbossImg>(),
      Join<koJXGradientImg>(),
      Join<koJXImageMotionBlur>(),
      Join<koJXImagePyramid>(),
      Join<koJXInsertChannel>(),
      Join<koJXInvertImg>(),
      Join<koJXKeyerBase>(),
      Join<koJXLaplaceImg>(),
      Join<koJXLinearKeyer>(),
      Join<koJXLumKeyImg>(),
      Join<koJXLumaKeyer>(),
      Join<koJXMaxImg>(),
      // The rank filters take time of the cells of their ellipse, and the median and the selective filter of its
      // square: a radius far beyond the frame takes minutes under the sanitizers, as it should.
      Join<koJXMaxRankImg>({.max_radius = 20}),
      Join<koJXMedianRankImg>({.max_radius = 6}),
      Join<koJXMinImg>(),
      Join<koJXMinMaskImg>(),
      Join<koJXMinRankImg>({.max_radius = 20}),
      Join<koJXMonadicAndImg>(),
      Join<koJXMonadicLutMapImg>(),
      Join<koJXMonadicOrImg>(),
      Join<koJXNegativeProc>(),
      Join<koJXNoiseImg>(),
      Join<koJXOpticGlowImg>(),
      Join<koJXOpticalFlow>({.stage = StageFlow, .input_count = 2}),
      Join<koJXOpticalFlowGrid>({.stage = StageFlow, .input_count = 2}),
      Join<koJXOrImg>(),
      Join<koJXOutputAlpha>(),
      Join<koJXQuantizeImg>(),
      Join<koJXRobertsImg>(),
      Join<koJXSelectiveRankImg>({.max_radius = 6}),
      Join<koJXShapeMotionBlur>(),
      // The test of a kernel for separability decomposes it, in time of its rows times its columns squared: radii of
      // 35 and 65536 take 11 s in release.
      Join<koJXSharpenImg>({.max_radius = 100}),
      Join<koJXSmear>(),
      Join<koJXSpillCorrection>(),
      Join<koJXVectorWarp>(),
      Join<koJXXOrImg>(),
      Join<koJXYUVKeyer>(),
      Join<koJX1DLUT>({.construct = MakeCurves}),
      Join<koJX3DLUT>({.construct = MakeCube}),
      Join<koJXBlueGreenKeyer>(),
      Join<koJXChromaKeyImg>(),
      Join<koJXChromaReplace>(),
      Join<koJXCloseImg>({.max_radius = 6}),
      Join<koJXCorrelateImg>({.draw = DrawTrackerRanges, .stage = StageTracker, .input_count = 2}),
      Join<koJXDilateImg>({.max_radius = 6}),
      Join<koJXDistanceFalloff>(),
      Join<koJXDistanceTransform>(),
      Join<koJXErodeImg>({.max_radius = 6}),
      Join<koJXMorphologicalEdge>({.max_radius = 6}),
      Join<koJXOpenImg>({.max_radius = 6}),
      Join<koJXOpticalFlowZarn>({.stage = StageFlow, .input_count = 2}),
      Join<koJXRankingProc>(),
      Join<koJXShapeDistanceTransform>(),
      Join<koJXSobelImg>(),
      Join<koJXSolarizeImg>(),
      Join<koJXSpectraPlotImg>(),
      Join<koJXThresholdImg>(),
      Join<koJXTintImg>(),
      Join<koJXUnpremultiplyImg>(),
      Join<koJXWaveletBaseProc>(),
      Join<koJXChromaKeyer>(),
      Join<koJXDyadicChromaKeyer>({.draw = DrawChromaKeyer<koJXDyadicChromaKeyer>}),
      Join<koJX3InputsChromaKeyer>({.draw = DrawChromaKeyer<koJX3InputsChromaKeyer>, .input_count = 3}),
      Join<koJX3InputsLumaKeyer>({.input_count = 3}),
      Join<koJX3InputsSpectraKeyer>({.input_count = 3}),
      Join<koJXChromaKeyerYUV>(),
      Join<koJXCornerDetector>({.stage =
                                    [](auto& detector, const Scene& scene) {
                                      detector.SetInputImage(scene.inputs[0]);
                                      detector.SetRegion(scene.roi);
                                    },
                                .input_count = 1}),
      Join<koJXDiffImg>(),
      Join<koJXImageStats>({.stage = [](auto& stats, const Scene& scene) { stats.SetImage(scene.inputs[0]); },
                            .input_count = 1,
                            .silent_failure = true}),
      Join<koJXLegalizeImg>(),
      Join<koJXCrossCorrelation>({.stage = StagePattern<koJXCrossCorrelation>, .input_count = 2}),
      Join<koJXDeinterlace>(),
      Join<koJXDeinterlaceImage>({.draw = DrawMotionMask,
                                  .stage =
                                      [](auto& deinterlace, const Scene& scene) {
                                        deinterlace.SetCompImgA(scene.inputs.at(1));
                                        deinterlace.SetCompImgB(scene.inputs.at(2));
                                      },
                                  .input_count = 3}),
      Join<koJXEdgeSnapper>(),
      Join<koJXFieldMerge>(),
      Join<koJXFieldSwap>(),
      Join<koJXInterlace>(),
      Join<koJXRectangleRestoration>({.draw = DrawRectangleScene, .repeatable = false, .silent_failure = true}),
      Join<koJXLPMetric>({.draw = [](auto& metric, Draw& draw) { metric.SetNorm(unsigned(draw.Int(0, 6))); },
                          .stage = StagePattern<koJXLPMetric>,
                          .input_count = 2,
                          .silent_failure = true}),
      // processor bases that run as they are
      Join<koJXDyadicLutMapImg>(),
  };
  return table;
}

}  // namespace

std::span<const Joined> JoinedEffects() { return Table(); }

}  // namespace jxtest
