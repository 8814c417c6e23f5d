// Every effect class that the library exports, as the random-call test calls it. Add a new one here, in one line.
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jx/jx.h"
#include "support/formats.h"
#include "support/random_calls/guarded_image.h"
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

/// The levels of a flow make its pyramids (see koJXImagePyramid), and its iterations take time each.
const std::vector<std::string> kFlowCounts = {"SetStartLevel", "SetEndLevel", "SetMaxItersPerLevel"};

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
      // A pyramid allocates its levels' array whole: 2^31 levels fill the machine's memory before one is made.
      Join<koJXImagePyramid>({.counts = {"SetNumLevels"}}),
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
      Join<koJXOpticalFlow>({.stage = StageFlow, .input_count = 2, .counts = kFlowCounts}),
      Join<koJXOpticalFlowGrid>({.stage = StageFlow, .input_count = 2, .counts = kFlowCounts}),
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
      Join<koJXCloseImg>({.max_radius = 6, .counts = {"SetIterations"}}),
      Join<koJXCorrelateImg>({.draw = DrawTrackerRanges, .stage = StageTracker, .input_count = 2}),
      Join<koJXDilateImg>({.max_radius = 6, .counts = {"SetIterations"}}),
      Join<koJXDistanceFalloff>(),
      Join<koJXDistanceTransform>(),
      Join<koJXErodeImg>({.max_radius = 6, .counts = {"SetIterations"}}),
      Join<koJXMorphologicalEdge>({.max_radius = 6, .counts = {"SetIterations"}}),
      Join<koJXOpenImg>({.max_radius = 6, .counts = {"SetIterations"}}),
      Join<koJXOpticalFlowZarn>({.stage = StageFlow, .input_count = 2, .counts = kFlowCounts}),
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

// ---- Free functions, called as effects

/// Makes its call at Execute, and fails where the call gives anything but a success.
class Call final : public koJXProcessor {
 public:
  explicit Call(std::function<bool()> call) : call_(std::move(call)) {}
  int Verify() override { return oxelSuccess; }
  int Execute() override { return call_ && !call_() ? oxelFailure : oxelSuccess; }

 private:
  std::function<bool()> call_;
};

/// What a call draws and makes: from the scene and the draw, the call itself.
using MakeCall = std::function<std::function<bool()>(const Scene&, bool set_roi, Draw&)>;

Joined JoinCall(const char* name, int input_count, bool has_output, std::vector<_hmwUID> formats, MakeCall make) {
  Joined joined;
  joined.name = name;
  joined.input_count = input_count;
  joined.has_output = has_output;
  joined.takes_mask = false;
  joined.silent_failure = true;
  joined.formats = std::move(formats);
  joined.make = [make](const Scene& scene, bool set_roi, Draw* draw) -> std::unique_ptr<koJXProcessor> {
    return std::make_unique<Call>(draw ? make(scene, set_roi, *draw) : std::function<bool()>());
  };
  return joined;
}

iptr<IWGImage2> Planes(IWGImage* image) { return kojx::Query<IWGImage2>(image); }

koJXVector2l SizeOf(IWGImage* image) {
  int width = 0, height = 0;
  if (image) image->GetRes(&width, &height);
  return {width, height};
}

/// A field of one vector for each pixel of a frame, on exactly its memory: mostly small, now and then anything.
std::shared_ptr<GuardedField> DrawField(koJXVector2l size, Draw& draw) {
  const int64_t count = int64_t{std::max(size.x, 0)} * std::max(size.y, 0);
  auto field = std::make_shared<GuardedField>(count);
  const bool wild = draw.Chance(0.2);
  for (int64_t n = 0; n < count; ++n) {
    field->X()[n] = wild && draw.Chance(0.1) ? draw.Value<double>() : double(draw.Int(-300, 300)) / 100;
    field->Y()[n] = wild && draw.Chance(0.1) ? draw.Value<double>() : double(draw.Int(-300, 300)) / 100;
  }
  draw.log << " field " << size.x << "x" << size.y << (wild ? " wild" : "");
  return field;
}

/// A region and a place, each given or not, as a host passes them.
struct Placement {
  std::optional<koJXBbox2l> roi;
  std::optional<koJXVector2l> offset;
  const koJXBbox2l* Roi() const { return roi ? &*roi : nullptr; }
  const koJXVector2l* Offset() const { return offset ? &*offset : nullptr; }
};

Placement DrawPlacement(const Scene& scene, bool set_roi, Draw& draw) {
  Placement placement;
  if (set_roi) placement.roi = scene.roi;
  if (draw.Chance(0.3)) placement.offset = scene.output_offset;
  return placement;
}

unsigned DrawMode(Draw& draw) {
  static const unsigned kModes[] = {koJXModeAllChannels, koJXModeColor, koJXModeAlpha,
                                    koJXModeAllChannels | koJXModeSkipOddLines, koJXModeSkipAllLines};
  return draw.Chance(0.9) ? draw.Pick<unsigned>(kModes) : unsigned(draw.Bits());
}

std::vector<_hmwUID> FormatsWithAlphaPlanes() {
  std::vector<_hmwUID> formats;
  for (const _hmwUID& format : AllFormats()) {
    if (kojx::FindFormat(format).HasAlphaPlane()) formats.push_back(format);
  }
  return formats;
}

const std::vector<Joined>& Calls() {
  // The packed lines, with and without alpha planes, among a few of the common formats.
  static const std::vector<_hmwUID> kPacked = {
      OXELUID_CbYCrYA_V210, OXELUID_CbYCrY709A_V210, OXELUID_MONO_V210,  OXELUID_CbYCrY_V210, OXELUID_RGBA_10LE,
      OXELUID_RGBA_10BE,    OXELUID_RGBA_RAW_32,     OXELUID_MONO_RAW_8, OXELUID_RGBA_FLOAT,  OXELUID_CbYCrYA_24};
  static const std::vector<_hmwUID> kWarped = {OXELUID_RGBA_RAW_32, OXELUID_RGBA_S2_14, OXELUID_RGBA_FLOAT,
                                               OXELUID_MONO_RAW_8, OXELUID_MONO_FLOAT};
  static const std::vector<_hmwUID> kScoped = {
      OXELUID_BGRA_RAW_32,  OXELUID_BGRA_RAW_32_VIDEO, OXELUID_YCC_422_16,       OXELUID_CbYCrY709_16,
      OXELUID_CbYCrY_16,    OXELUID_CbYCrYA_24,        OXELUID_CbYCrY709A_24,    OXELUID_RGBA_FLOAT,
      OXELUID_CbYCrY_FLOAT, OXELUID_CbYCrYA_FLOAT,     OXELUID_CbYCrY709A_FLOAT, OXELUID_CbYCrY709_FLOAT};
  static const std::vector<Joined> calls = {
      JoinCall("koJXCopyAlpha", 1, true, FormatsWithAlphaPlanes(),
               [](const Scene& scene, bool set_roi, Draw& draw) -> std::function<bool()> {
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 const unsigned mode = DrawMode(draw);
                 draw.log << " mode " << std::hex << mode << std::dec;
                 return [=] {
                   return koJXCopyAlpha(scene.inputs[0], scene.output, mode, placement.Roi(), placement.Offset()) ==
                          oxelResultOk;
                 };
               }),
      JoinCall("koJXGetImageDifferenceStatistics", 3, false, kPacked,
               [](const Scene& scene, bool, Draw& draw) -> std::function<bool()> {
                 const bool masked = draw.Chance(0.3);
                 const auto channels = unsigned(draw.Chance(0.8) ? draw.Int(0, 15) : int64_t(draw.Bits() >> 32));
                 draw.log << " channels " << channels << (masked ? " masked by the third" : "");
                 return [=] {
                   double mean_absolute = 0, mean = 0, deviation = 0;
                   int x = 0, y = 0, channel = 0;
                   koJXGetImageDifferenceStatistics(Planes(scene.inputs[0]), Planes(scene.inputs[1]), &mean_absolute,
                                                    &mean, &deviation, &x, &y, &channel,
                                                    masked ? Planes(scene.inputs[2]).Get() : nullptr, channels);
                   return true;
                 };
               }),
      JoinCall("koJXGetImageDifferenceStats", 3, false, kPacked,
               [](const Scene& scene, bool set_roi, Draw& draw) -> std::function<bool()> {
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 const bool masked = draw.Chance(0.3);
                 const auto flags = unsigned(draw.Chance(0.8) ? draw.Int(0, 0x3FF) : int64_t(draw.Bits() >> 32));
                 draw.log << " flags " << std::hex << flags << std::dec << (masked ? " masked by the third" : "");
                 return [=] {
                   oxelImageDifferenceStats stats = {};
                   koJXGetImageDifferenceStats(Planes(scene.inputs[0]), Planes(scene.inputs[1]), &stats,
                                               masked ? Planes(scene.inputs[2]).Get() : nullptr, placement.Roi(),
                                               flags);
                   return true;
                 };
               }),
      // The field is the input's size, whatever the output's.
      JoinCall("koJXWarpImage", 1, true, kWarped,
               [](const Scene& scene, bool set_roi, Draw& draw) -> std::function<bool()> {
                 const std::shared_ptr<GuardedField> field = DrawField(SizeOf(scene.inputs[0]), draw);
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 const double first = draw.Value<double>(), second = draw.Value<double>();
                 const auto interpolation = draw.Value<koJXInterpolationType>();
                 const int border[4] = {int(draw.Int(0, 3)), int(draw.Int(0, 3)), int(draw.Int(0, 3)),
                                        draw.Chance(0.9) ? int(draw.Int(0, 3)) : draw.Value<int>()};
                 const unsigned mode = DrawMode(draw);
                 draw.log << " factors " << first << " " << second << " interpolation " << int(interpolation)
                          << " border " << border[0] << " " << border[1] << " " << border[2] << " " << border[3];
                 return [=] {
                   return koJXWarpImage(scene.inputs[0], field->X(), field->Y(), first, second, interpolation,
                                        border[0], border[1], border[2], border[3], scene.output, nullptr,
                                        placement.Roi(), placement.Offset(), mode) == oxelResultOk;
                 };
               }),
      // The field is the first frame's size, whatever the output's.
      JoinCall("koJXWarpAndBlendImages", 2, true, kWarped,
               [](const Scene& scene, bool set_roi, Draw& draw) -> std::function<bool()> {
                 const std::shared_ptr<GuardedField> field = DrawField(SizeOf(scene.inputs[0]), draw);
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 const int warp = draw.Chance(0.8);
                 const double first = draw.Value<double>(), second = draw.Value<double>(), mix = draw.Value<double>();
                 const int use_mask = draw.Chance(0.5);
                 const unsigned mode = DrawMode(draw);
                 draw.log << " warp " << warp << " factors " << first << " " << second << " mix " << mix << " mask "
                          << use_mask;
                 return [=] {
                   return koJXWarpAndBlendImages(scene.inputs[0], scene.inputs[1], warp, field->X(), field->Y(), first,
                                                 second, mix, use_mask, 0, 0, 0, 0, scene.output, nullptr,
                                                 placement.Roi(), placement.Offset(), mode) == oxelResultOk;
                 };
               }),
      // Points anywhere, a few far outside the field or not numbers at all.
      JoinCall("koJXWarpPoints", 0, false, {},
               [](const Scene&, bool, Draw& draw) -> std::function<bool()> {
                 const koJXVector2l size(int(draw.Int(0, 40)), int(draw.Int(0, 40)));
                 const std::shared_ptr<GuardedField> field = DrawField(size, draw);
                 const int64_t count = int64_t{size.x} * size.y;
                 auto points = std::make_shared<GuardedField>(count), moved = std::make_shared<GuardedField>(count);
                 for (int64_t n = 0; n < count; ++n) {
                   const bool far = draw.Chance(0.05);
                   points->X()[n] = far ? draw.Value<double>() : double(n % size.x) + double(draw.Int(-50, 50)) / 100;
                   points->Y()[n] = far ? draw.Value<double>() : double(n / size.x) + double(draw.Int(-50, 50)) / 100;
                 }
                 const double first = draw.Chance(0.8) ? double(draw.Int(0, 4)) / 4 : draw.Value<double>();
                 const double second = draw.Chance(0.8) ? double(draw.Int(0, 4)) / 4 : draw.Value<double>();
                 const std::optional<koJXBbox2l> roi =
                     draw.Chance(0.3) ? std::optional(draw.Value<koJXBbox2l>()) : std::nullopt;
                 draw.log << " factors " << first << " " << second;
                 return [=] {
                   koJXWarpPoints(size.x, size.y, field->X(), field->Y(), first, second, points->X(), points->Y(),
                                  moved->X(), moved->Y(), nullptr, roi ? &*roi : nullptr);
                   return true;
                 };
               }),
      // The scopes' record, each field now and then anything: the quad's slots, steps, permilles and the
      // vectorscope's width ratio reach the ends of int.
      JoinCall("ZarnVectorScope::Waveform", 1, true, kScoped,
               [](const Scene& scene, bool, Draw& draw) -> std::function<bool()> {
                 ZarnVectorScope::WaveformInfo info;
                 const koJXVector2l size = SizeOf(scene.inputs[0]);
                 info.width = draw.Chance(0.9) ? size.x : draw.Value<int>();
                 info.height = draw.Chance(0.9) ? size.y : draw.Value<int>();
                 _hmwUID format{};
                 if (scene.inputs[0]) scene.inputs[0]->GetFormat(&format);
                 const bool rgb = !oxelIsFormatYCC422(format);
                 info.colorSpaceMode = rgb ? 2 : 0;
                 info.componentsPerPixel = rgb ? 4 : 2;
                 info.quad = draw.Chance(0.5);
                 for (int& type : info.types) type = draw.Chance(0.9) ? int(draw.Int(0, 12)) : draw.Value<int>();
                 const auto now_and_then = [&](int& field) {
                   if (draw.Chance(0.15)) field = draw.Value<int>();
                 };
                 for (int* field :
                      {&info.originX,          &info.originY,          &info.useRowWindow,     &info.intensity,
                       &info.graticuleOpacity, &info.colorTrace,       &info.showSource,       &info.ycHighPercent,
                       &info.ycLowPercent,     &info.lumaHighPercent,  &info.lumaLowPercent,   &info.redMax,
                       &info.redMin,           &info.opaque,           &info.colStep,          &info.rowStep,
                       &info.colStartPermille, &info.rowStartPermille, &info.colCountPermille, &info.rowCountPermille,
                       &info.stacked,          &info.aspectNum,        &info.aspectDen,        &info.videoStandard}) {
                   now_and_then(*field);
                 }
                 if (draw.Chance(0.1)) info.displayAspect = draw.Value<double>();
                 if (draw.Chance(0.1)) info.chromaRange = draw.Value<float>();
                 if (draw.Chance(0.1)) info.lumaRange = draw.Value<float>();
                 draw.log << " quad " << info.quad << " types " << info.types[0] << " " << info.types[1] << " "
                          << info.types[2] << " " << info.types[3] << " " << info.types[4] << " ratio "
                          << info.aspectNum << "/" << info.aspectDen;
                 return [=]() mutable {
                   ZarnVectorScope::Waveform(Planes(scene.inputs[0]), info, Planes(scene.output));
                   return true;
                 };
               }),
      JoinCall("koJXConvertImage", 1, true, {},
               [](const Scene& scene, bool set_roi, Draw& draw) -> std::function<bool()> {
                 static const std::vector<_hmwUID> formats = AllFormats();
                 const _hmwUID format = draw.Pick<_hmwUID>(formats);
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 const unsigned mode = DrawMode(draw);
                 const auto flags = unsigned(draw.Chance(0.8) ? 0 : draw.Bits());
                 draw.log << " into " << FormatName(format) << " flags " << std::hex << flags << std::dec;
                 return [=] {
                   return koJXConvertImage(scene.inputs[0], scene.output, format, flags, placement.Roi(),
                                           placement.Offset(), mode) == oxelResultOk;
                 };
               }),
  };
  return calls;
}

}  // namespace

std::span<const Joined> JoinedEffects() { return Table(); }

std::span<const Joined> JoinedCalls() { return Calls(); }

}  // namespace jxtest
