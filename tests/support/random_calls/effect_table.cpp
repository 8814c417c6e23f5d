// Every effect class that the library exports, as the random-call test calls it. Add a new one here, in one line.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "jx/jx.h"
#include "support/crystal_cells.h"
#include "support/formats.h"
#include "support/frame.h"
#include "support/random_calls/guarded_image.h"
#include "support/random_calls/random_calls.h"

namespace jxtest {
namespace {

// Seen by this test, and told to their authors. Those of the draws' own branches, which the draws take only under
// JX_RANDOM_OPEN until the fault is mended (Draw::MayReach), become null then.
constexpr const char* kFarRadiiOpen = nullptr;
constexpr const char* kTrackerRangesOpen = nullptr;
constexpr const char* kFailsWithoutACode = "Execute can fail without a code; refuse images whose pixels have no size";
constexpr const char* kCopyOverMemoryOpen = nullptr;
constexpr const char* kOverflowsIntegers =
    "the keyer base overflows an int on a crop box at INT_MAX; writes into the line padding of split-field 4:2:2";

/// A float that is not finite, or as large as a float goes.
float NotFinite(Draw& draw) {
  static const float kNotFinite[] = {NAN, INFINITY, -INFINITY, std::numeric_limits<float>::max(), -1e30f};
  return draw.Pick<float>(kNotFinite);
}

/// Weights for the convolutions, room for any kernel of radius up to 40: mostly small, now and then with a few that
/// are not finite, which the test of a kernel for separability must survive.
float* SomeKernel(Draw& draw, int count) {
  static std::array<float, 81 * 81> weights;
  const bool odd = draw.Chance(0.2);
  for (int i = 0; i < count; ++i) weights[size_t(i)] = float(draw.Int(-100, 400)) / 1000;
  if (odd) {
    for (int n = int(draw.Int(1, 3)); n > 0; --n) weights[size_t(draw.Int(0, count - 1))] = NotFinite(draw);
    draw.log << " with weights not finite";
  }
  return weights.data();
}

/// Now and then a kernel far past any frame that the test draws, of radius 330 to 400 or, square or long, of just under
/// the 2^20 weights that are decomposed far past the frame, which a bound on its size alone cannot tell apart: flat, or
/// a single weight, which decompose in a tenth of a second and run, or a pattern of weights so small that no quick
/// bound tells it from a row times a column, which would take seconds and is refused once its decomposition has taken
/// the steps that it may, a fifth of a second.
bool DrawFarKernel(koJXConvolveImg& convolve, Draw& draw) {
  if (!draw.Chance(0.05)) return false;
  static std::vector<float> weights(1023 * 1023);
  static const koJXVector2l kNearTheBound[] = {{511, 511}, {255, 1023}, {1023, 255}};
  const int square = int(draw.Int(330, 400));
  const koJXVector2l radius = draw.Chance(0.3) ? draw.Pick<koJXVector2l>(kNearTheBound) : koJXVector2l{square, square};
  const int width = 2 * radius.x + 1, height = 2 * radius.y + 1;
  const auto kind = int(draw.Int(0, 2));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float pattern = float((x * 7 + y * 13) % 17) * 1e-7f;
      const float single = x == radius.x && y == radius.y ? 1.0f : 0.0f;
      weights[size_t(y) * size_t(width) + size_t(x)] = kind == 0   ? 1.0f / (float(width) * float(height))
                                                       : kind == 1 ? single
                                                                   : pattern;
    }
  }
  draw.log << " far kernel " << radius.x << " " << radius.y
           << (kind == 0   ? " flat"
               : kind == 1 ? " single"
                           : " patterned");
  convolve.SetKernel(weights.data(), float(radius.x), float(radius.y));
  return true;
}

void DrawKernel(koJXConvolveImg& convolve, Draw& draw) {
  if (draw.Chance(0.2) || DrawFarKernel(convolve, draw)) return;
  const int limit = draw.Chance(0.8) ? 3 : 40;
  const int radius_x = int(draw.Int(0, limit)), radius_y = int(draw.Int(0, limit));
  draw.log << " SetKernel " << radius_x << " " << radius_y;
  convolve.SetKernel(SomeKernel(draw, (2 * radius_x + 1) * (2 * radius_y + 1)), float(radius_x), float(radius_y));
}

/// Where a blur's draw goes beyond the usual.
enum class BlurReach { kUsual, kFarRadii, kDegreeNotFinite };

/// Now and then radii of several thousand pixels on one axis or both, for a frame of a few dozen, or a few hundred with
/// a degree that is not finite, whose kernel weights are no numbers; the caller then draws the rest of the case within
/// what the blur takes, so that the call gets as far as its kernel.
template <class Number>
BlurReach DrawBlurReach(Draw& draw, koJXBlurType type, Number& radius_x, Number& radius_y, Number& degree) {
  if (draw.Chance(0.15)) {
    const bool both = draw.Chance(0.5), across = draw.Chance(0.5);
    const auto far = Number(draw.Int(1000, both ? 3000 : 5000));
    const auto near = both ? (draw.Chance(0.5) ? far : Number(draw.Int(1000, 3000))) : Number(draw.Int(0, 8));
    if (draw.MayReach(type == koJXBlurTypeGaussian && both ? kFarRadiiOpen : nullptr)) {
      radius_x = across ? far : near;
      radius_y = across ? near : far;
      degree = Number(draw.Int(1, 1000)) / 1000;
      draw.log << " far radii " << radius_x << " " << radius_y;
      return BlurReach::kFarRadii;
    }
  }
  // A disc refuses a degree that is not finite, but takes one that is as large as a float goes, and then costs what
  // any disc of the radius does, or is refused as one.
  const float not_finite = NotFinite(draw);
  if (draw.Chance(0.2)) {
    radius_x = Number(draw.Int(300, 700));
    radius_y = draw.Chance(0.7) ? radius_x : Number(draw.Int(0, 700));
    degree = Number(not_finite);
    draw.log << " degree " << degree << " over radii " << radius_x << " " << radius_y;
    return BlurReach::kDegreeNotFinite;
  }
  return BlurReach::kUsual;
}

/// What a disc far past its frame may take beside what its frames warrant.
constexpr double kDiscTapSeconds = 1.5;

/// Every type of blur, its degree mostly between 0 and 1 and now and then not finite or anything, and its radii and
/// edges as DrawBlurReach draws them, after the setters.
void DrawBlur(koJXBlurImg& blur, Draw& draw) {
  const auto type = draw.Chance(0.9) ? koJXBlurType(draw.Int(1, 8)) : draw.Value<koJXBlurType>();
  float degree = draw.Chance(0.6)   ? float(draw.Int(0, 1000)) / 1000
                 : draw.Chance(0.6) ? NotFinite(draw)
                                    : draw.Value<float>();
  float radius_x = blur.GetRadiusX(), radius_y = blur.GetRadiusY();
  const BlurReach reach = DrawBlurReach(draw, type, radius_x, radius_y, degree);
  if (reach != BlurReach::kUsual) {
    blur.SetEdgeMode(koJXEdgeMode(draw.Int(1, 4)));
    blur.SetRadius(radius_x, radius_y);
  }
  // A disc far past its frame runs up to a bound on the work of its taps, about a second on one core, before it is
  // refused: a disc of radii 1474 by 2700 on 27 x 3, at 0.6 of that bound, took 0.7 to 0.9 s of processor time, and
  // 1.01 s at a load of 77. Such a call gets that second and a half as much again.
  if (reach == BlurReach::kFarRadii && type == koJXBlurTypeDisc) draw.Allow(kDiscTapSeconds);
  draw.log << " type " << int(type) << " degree " << degree;
  blur.SetType(type);
  blur.SetDegree(degree);
}

/// Now and then radii of several thousand pixels on both axes, for a frame of a few dozen, after the setters: past 2^24
/// weights the sharpen refuses such a kernel at once, where it took seconds and gigabytes. Below that bound, its taps
/// may cost up to what the bound on their work allows, about a second.
void DrawSharpen(koJXSharpenImg& sharpen, Draw& draw) {
  if (!draw.Chance(0.15)) return;
  const auto far = float(draw.Int(2100, 9000));
  const float other = draw.Chance(0.5) ? far : float(draw.Int(2100, 9000));
  const float degree = float(draw.Int(1, 1000)) / 1000;
  draw.log << " far radii " << far << " " << other << " degree " << degree;
  sharpen.SetRadius(far, other);
  sharpen.SetDegree(degree);
  sharpen.SetEdgeMode(koJXEdgeMode(draw.Int(1, 4)));
}

/// Now and then, after the setters, radii far past the frame on both axes, from 2^11 to 2^20: the minimum and maximum
/// of mono read what the frame can show them, and the others refuse such a neighbourhood at once, where they ran for
/// seconds to hours. (Far on one axis only, the others may run up to the bound of their work, about a second.)
void DrawFarRank(kojx::RankFilter& filter, Draw& draw) {
  if (!draw.Chance(0.1)) return;
  const auto far = [&draw] { return float(draw.Int(1 << 11, 1 << 20)); };
  const koJXVector2f radius = {far(), far()};
  draw.log << " far radii " << radius.x << " " << radius.y;
  filter.SetRadius(radius);
  filter.SetEdgeMode(koJXEdgeMode(draw.Int(1, 4)));
}

/// Half of the time an element as a host sets one up, after the setters, which draw none: a rectangle or an ellipse
/// of a small fill value over radii of a few pixels, whole or in quarters, or an array of the host's own over whole
/// radii, in binary or grey-scale mode, mostly at one of the four edge modes.
void DrawElement(koJXMorphologicalProc& effect, Draw& draw) {
  static std::vector<int> custom;
  if (!draw.Chance(0.5)) return;
  const auto mode = draw.Chance(0.95) ? koJXMorphologyMode(draw.Int(1, 2)) : draw.Value<koJXMorphologyMode>();
  effect.SetMode(mode);
  draw.log << " element mode " << int(mode);
  if (draw.Chance(0.8)) {
    const auto edge = koJXEdgeMode(draw.Int(1, 4));
    effect.SetEdgeMode(edge);
    draw.log << " edge " << int(edge);
  }
  const int value = mode == koJXMorphologyGrayScale ? int(draw.Int(-20, 40)) : int(draw.Int(-1, 3));
  if (draw.Chance(0.15)) {
    const int radius_x = int(draw.Int(0, 3)), radius_y = int(draw.Int(0, 3));
    custom.assign(size_t((2 * radius_x + 1) * (2 * radius_y + 1)), 0);
    for (int& entry : custom) entry = draw.Chance(0.1) ? koJXMorphologyOutside : int(draw.Int(-2, 3));
    draw.log << " custom " << radius_x << " " << radius_y;
    effect.SetStructuringElement(custom.data(), radius_x, radius_y);
    return;
  }
  const auto shape = draw.Chance(0.95) ? koJXStructuralType(draw.Int(1, 2)) : draw.Value<koJXStructuralType>();
  const auto radius = [&] { return float(draw.Int(0, 12)) / 4; };
  float radius_x = radius();
  float radius_y = draw.Chance(0.5) ? radius_x : radius();
  if (draw.Chance(0.04)) {
    // A radius of 2^20 to 2^30 on one axis, which took gigabytes: over the frame the run reads the element and the
    // bordered copy of a radius bounded by the frame, or refuses one that does not fit at once, and over a region
    // beside the input, which has no pixel to compute, it builds no element.
    const auto far = float(int64_t{1} << draw.Int(20, 30));
    (draw.Chance(0.5) ? radius_x : radius_y) = far;
    if (draw.Chance(0.5)) {
      koJXBbox2l roi = effect.GetROI();
      roi.offset.x = 1 << 30;
      effect.SetROI(roi);
      draw.log << " ROI beside the input";
    }
  }
  draw.log << " shape " << int(shape) << " value " << value << " radii " << radius_x << " " << radius_y;
  effect.SetStructuringElement(shape, value, radius_x, radius_y, nullptr, 0);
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

/// A deinterlacer's mode, mostly one of 11 to 17 (the drawn setters give one in about 300 of their draws, and the
/// modes that read the comparison frames were then all but never run), and now and then thresholds that it takes, in
/// order. Drawn after the rest of its parameters, which stay as they were.
template <class Deinterlacer>
void DrawDeinterlaceMode(Deinterlacer& deinterlace, Draw& draw) {
  if (draw.Chance(0.8)) {
    const auto mode =
        koJXDeinterlaceMode(draw.Int(koJXDeinterlaceModeCopyAltField, koJXDeinterlaceModeMotionReconstruction));
    draw.log << " SetMode " << int(mode);
    deinterlace.SetMode(mode);
  }
  if (draw.Chance(0.4)) {
    const double one = double(draw.Int(0, 100)) / 100, other = double(draw.Int(0, 100)) / 100;
    draw.log << " thresholds " << std::min(one, other) << " " << std::max(one, other);
    deinterlace.SetMinThreshold(std::min(one, other));
    deinterlace.SetMaxThreshold(std::max(one, other));
  }
}

/// The deinterlacer with a motion mask, which lends an image for the mask now and then: mostly an empty one that the
/// library makes, which the run gives its format and size, now and then one that the library made of another format
/// and size, one on memory of the host's own, which cannot be given another size, or one of the run's frames. The
/// mask's bytes are reported for the hashes.
class DeinterlaceWithMask final : public koJXDeinterlaceImage {
 public:
  void Stage(const Scene& scene) {
    frames_ = {scene.inputs.at(0), scene.output, scene.second_output, scene.inputs.at(1), scene.inputs.at(2)};
  }
  void DrawMaskOutput(Draw& draw) {
    if (!draw.Chance(0.5)) return;
    static const _hmwUID kFormats[] = {OXELUID_MONO_FLOAT, OXELUID_MONO_RAW_8, OXELUID_RGBA_FLOAT};
    const auto size = [&] { return koJXVector2l(int(draw.Int(0, 40)), int(draw.Int(0, 40))); };
    switch (draw.Int(0, 19)) {
      case 0: {
        const int64_t frame = draw.Int(0, int64_t(frames_.size()) - 1);
        draw.log << " SetMotionMaskOutput frame " << frame;
        SetMotionMaskOutput(frames_[size_t(frame)]);
        return;
      }
      case 1: {
        const koJXVector2l host = size();
        hosts_ = std::make_unique<GuardedImage>(
            GuardedImage::Shape{.format = draw.Pick<_hmwUID>(kFormats), .width = host.x, .height = host.y},
            draw.Bits());
        draw.log << " SetMotionMaskOutput on the host's memory " << FormatName(hosts_->GetShape().format) << " "
                 << host.x << "x" << host.y;
        SetMotionMaskOutput(hosts_->Image());
        return;
      }
      case 2: {
        const koJXVector2l made = size();
        koJXCreateAndAllocImage(IID_IWGImage, made.x, made.y, draw.Pick<_hmwUID>(kFormats), 0, made_.Receive());
        // Its bytes are hashed where the run leaves them, so they start as the test's, not as what the heap held.
        if (std::vector<unsigned char> bytes(made_ ? MadeBytes() : 0, 0x5A); !bytes.empty()) {
          made_->PasteRegion(bytes.data(), 0, 0, made.x, made.y);
        }
        draw.log << " SetMotionMaskOutput made " << made.x << "x" << made.y;
        break;
      }
      default:
        koJXCreateImage(IID_IWGImage, made_.Receive());
        draw.log << " SetMotionMaskOutput empty";
        break;
    }
    SetMotionMaskOutput(made_.Get());
  }
  int Execute() override {
    const int result = koJXDeinterlaceImage::Execute();
    if (hosts_ && (!hosts_->OutsideIntact() || !hosts_->DescriptionFits())) {
      throw std::runtime_error("the motion mask on the host's memory: written outside it, or described as larger");
    }
    return result;
  }
  /// The size and bytes of the mask that the host lent, or of its own memory.
  std::vector<double> Reported() const {
    std::vector<double> values;
    if (hosts_) {
      for (const unsigned char byte : hosts_->Bytes()) values.push_back(byte);
    }
    if (!made_) return values;
    int width = 0, height = 0;
    unsigned pixel = 0;
    made_->GetRes(&width, &height);
    made_->GetPixelSize(&pixel);
    values.insert(values.end(), {double(width), double(height), double(pixel)});
    std::vector<unsigned char> bytes(MadeBytes());
    if (!bytes.empty() && made_->CopyRegion(bytes.data(), 0, 0, width, height) >= 0) {
      values.insert(values.end(), bytes.begin(), bytes.end());
    }
    return values;
  }

 private:
  /// The bytes of the lines of the image that the library made for the mask, without their padding.
  size_t MadeBytes() const {
    int width = 0, height = 0;
    unsigned pixel = 0;
    made_->GetRes(&width, &height);
    made_->GetPixelSize(&pixel);
    return size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * pixel;
  }

  std::array<IWGImage*, 5> frames_ = {};
  iptr<IWGImage> made_;
  std::unique_ptr<GuardedImage> hosts_;
};

/// The motion-mask mode, its switches, and a LUT record of one column whose classes each take one row; the other
/// modes as koJXDeinterlace draws them; now and then an image for the mask.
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
  const bool motion_mask = draw.Chance(0.7);
  if (motion_mask) {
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
  if (!motion_mask) DrawDeinterlaceMode(deinterlace, draw);
  static_cast<DeinterlaceWithMask&>(deinterlace).DrawMaskOutput(draw);
}

// Their headers let Execute fail without a code on what Verify refuses: the blending modes and Over, and a few others.
constexpr struct {
  template <class Effect>
  operator JoinOptions<Effect>() const {
    return {.silent_failure = true};
  }
} kSilent;

/// The width and height of an image, or none.
koJXVector2l SizeOf(IWGImage* image) {
  int width = 0, height = 0;
  if (image) image->GetRes(&width, &height);
  return {width, height};
}

/// The case's ROI, or where it has none, the whole of `image`: the region that an analysis looks at.
koJXBbox2l RegionOf(const Scene& scene, IWGImage* image) {
  const koJXVector2l size = SizeOf(image);
  return scene.roi.IsEmpty() ? koJXBbox2l(0, 0, size.x, size.y) : scene.roi;
}

/// A pattern search that knows how many terms its scan sums: each pixel of the model at each of its placements in the
/// search area. Its time goes with that count, not with the frames' pixels: a model of half a frame of n pixels has
/// about n / 4 placements, so the count grows with n squared (a 123 x 137 model in a 393 x 307 area sums 780 million).
template <class Recognizer>
class CountedSearch final : public Recognizer {
 public:
  int64_t terms = 0;
};

// What a term of the scan costs, as frame pixels (each of which a case's time allows 10 us): a sum of absolute or
// squared differences or of products takes up to 0.34 ns a term, on the vector and the scalar paths alike, and a
// difference raised to a power of 3 or more 17 to 19 ns, the power taken in double precision (220 cases of over 20
// million terms, of two seeds at frames of up to 400 x 400, release). Each is given about three times that.
constexpr int64_t kSumTermsPerPixel = 10000;
constexpr int64_t kPowerTermsPerPixel = 160;

/// The model is the ROI of the first input (or all of it), searched for over the whole second one.
template <class Recognizer>
void StagePattern(CountedSearch<Recognizer>& recognizer, const Scene& scene) {
  const koJXBbox2l roi = RegionOf(scene, scene.inputs[0]);
  const koJXVector2l search = SizeOf(scene.inputs[1]);
  recognizer.SetModel(roi.GetOffsetX(), roi.GetOffsetY(), roi.GetSizeX(), roi.GetSizeY(), scene.inputs[0]);
  recognizer.SetSearchArea(0, 0, search.x, search.y, scene.inputs[1]);
  // The model box as the search narrows it to its image.
  koJXBbox2l model = roi;
  koJXPatternRecognizer::RestrictBoxToImageBoundary(&model, scene.inputs[0]);
  const int64_t across = int64_t{search.x} - model.GetSizeX() + 1, down = int64_t{search.y} - model.GetSizeY() + 1;
  if (model.GetSizeX() > 0 && model.GetSizeY() > 0 && across > 0 && down > 0)
    recognizer.terms = int64_t{model.GetSizeX()} * model.GetSizeY() * across * down;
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

/// Under JX_RANDOM_POLLS=<n>, the tracker's interrupt answers at its nth poll, as a host's does that gives a search
/// that long, and the hashes take the polls that the run made: a transform search over far ranges, which JX_RANDOM_OPEN
/// draws, can otherwise run until the watchdog, and two builds must end it at the same poll with the same match.
const int g_tracker_poll_limit = [] {
  const char* polls = std::getenv("JX_RANDOM_POLLS");
  return polls ? std::atoi(polls) : 0;
}();
int g_tracker_polls = 0;
int AnswersAtTheLastPoll() { return int{++g_tracker_polls >= g_tracker_poll_limit}; }
// The transform search works up to the limit that its header gives, 5 to 11 s of one core in release whatever the
// frames, and is refused there; a case's time is held to that, as to this many pixels more. The sanitizers would make
// those seconds minutes, past the watchdog, so there the search is interrupted 300 steps in, which still takes it
// through its bounds, splits and queue.
constexpr int64_t kTransformSearchPixels = int64_t{2} << 20;
#if defined(__SANITIZE_ADDRESS__)
int AnswersAtTheThirtiethPoll() { return int{++g_tracker_polls >= 30}; }
#endif

/// The target is the ROI of the first input (or all of it), its middle the reference point, searched for over the
/// whole second one.
void StageTracker(koJXCorrelateImg& tracker, const Scene& scene) {
  g_tracker_polls = 0;
  if (g_tracker_poll_limit > 0) tracker.SetInterruptFct(AnswersAtTheLastPoll);
#if defined(__SANITIZE_ADDRESS__)
  if (g_tracker_poll_limit <= 0) tracker.SetInterruptFct(AnswersAtTheThirtiethPoll);
#endif
  const koJXBbox2l roi = RegionOf(scene, scene.inputs[0]);
  const koJXVector2l search = SizeOf(scene.inputs[1]);
  tracker.SetTarget(scene.inputs[0], 0, 0, 0, roi.GetOffsetX(), roi.GetOffsetY(), roi.GetSizeX(), roi.GetSizeY(),
                    roi.GetOffsetX() + roi.GetSizeX() / 2.0, roi.GetOffsetY() + roi.GetSizeY() / 2.0);
  tracker.SetSearchArea(scene.inputs[1], 0, 0, 0, 0, search.x, search.y);
}

/// The tracker writes no image: what it found is its place, coefficient and transform.
std::vector<double> ReportedByTracker(const koJXCorrelateImg& tracker) {
  double x = 0, y = 0, coefficient = 0;
  tracker.GetBestMatch(&x, &y, &coefficient);
  std::vector<double> found = {x,
                               y,
                               coefficient,
                               tracker.GetBestAngle(),
                               tracker.GetBestScaleX(),
                               tracker.GetBestScaleY(),
                               tracker.GetBestSkew(),
                               tracker.GetBestGain(),
                               tracker.GetBestOffset()};
  if (g_tracker_poll_limit > 0) found.push_back(double(g_tracker_polls));
  return found;
}

/// A pattern search writes no image either: what it found is the place of its model.
template <class Recognizer>
std::vector<double> ReportedBySearch(const CountedSearch<Recognizer>& search) {
  double x = 0, y = 0;
  search.GetBestMatch(&x, &y);
  return {x, y};
}

/// The corners that a detector found, in its order.
std::vector<double> ReportedByDetector(const koJXCornerDetector& detector) {
  long *xs = nullptr, *ys = nullptr;
  detector.GetCorners(&xs, &ys);
  std::vector<double> corners = {double(detector.GetNumCorners())};
  for (long i = 0; i < detector.GetNumCorners(); ++i) {
    corners.push_back(double(xs[i]));
    corners.push_back(double(ys[i]));
  }
  return corners;
}

/// The restoration draws its rectangles, but what it restored are the corners in space, the same in the rectangle's
/// own frame, and the transform between the two.
std::vector<double> ReportedByRestoration(const koJXRectangleRestoration& restoration) {
  float x[4], y[4], z[4], corner_x[4], corner_y[4];
  restoration.GetRestoredPoints(x, y, z);
  restoration.GetRestoredCorners(corner_x, corner_y);
  std::vector<double> values;
  for (int k = 0; k < 4; ++k) values.insert(values.end(), {x[k], y[k], z[k], corner_x[k], corner_y[k]});
  const auto& matrix = restoration.m_oRestoringTransform.GetMatrix();
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) values.push_back(matrix(row, column));
  }
  return values;
}

/// Now and then transform ranges, which the transform search explores, and its options.
void DrawTrackerRanges(koJXCorrelateImg& tracker, Draw& draw) {
  const bool as_set = draw.Chance(0.5);
  draw.Frame(kTransformSearchPixels);
  if (!draw.MayReach(kTrackerRangesOpen)) {
    // Until the transform search is bounded, only JX_RANDOM_OPEN takes it: the ranges that the setters drew go back
    // to the identity, and the tracker searches positions alone.
    tracker.SetAngleRange(0, 0);
    tracker.SetScaleRange(0, 1, 1, 1, 1);
    tracker.SetSkewRange(0, 0);
    tracker.SetGainRange(1, 1);
    tracker.SetOffsetRange(0, 0);
    return;
  }
  if (as_set) return;
  draw.log << " transform ranges:";
  // Each value says what it is, as the arguments of a call are drawn in no order that the code shows.
  const auto some = [&](const char* name, int low, int high) {
    const double value = draw.Chance(0.05) ? draw.Value<double>() : double(draw.Int(low, high));
    draw.log << " " << name << " " << value;
    return value;
  };
  tracker.SetAngleRange(some("angle from", -30, 0), some("angle to", 0, 30));
  tracker.SetScaleRange(int(draw.Int(0, 1)), some("scale x from", 8, 10) / 10, some("scale x to", 10, 12) / 10,
                        some("scale y from", 8, 10) / 10, some("scale y to", 10, 12) / 10);
  tracker.SetSkewRange(some("skew from", -1, 0) / 10, some("skew to", 0, 1) / 10);
  tracker.SetGainRange(some("gain from", 8, 10) / 10, some("gain to", 10, 13) / 10);
  tracker.SetOffsetRange(some("offset from", -2, 0) / 10, some("offset to", 0, 2) / 10);
  tracker.SetSubpixelPrecision(some("precision", 1, 10) / 10);
  const auto threshold = unsigned(draw.Int(0, 2000));
  tracker.SetMaxErrorThreshold(threshold);
  tracker.SetAspectRatio(some("aspect", 5, 20) / 10);
  draw.log << " (tenths) threshold " << threshold;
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

/// The spectra keys' tables, which the host owns and builds before a run: a grey key, which keys nothing, and keys of
/// green and of blue, one of them inverted.
koJXSpectraTables& SpectraTables(size_t which) {
  static const std::array<std::unique_ptr<koJXSpectraTables>, 3> tables = [] {
    std::array<std::unique_ptr<koJXSpectraTables>, 3> made;
    const koJXColor keys[] = {{0.5, 0.5, 0.5, 1}, {0.1, 0.8, 0.2, 1}, {0.15, 0.2, 0.9, 1}};
    for (size_t k = 0; k < made.size(); ++k) {
      made[k] = std::make_unique<koJXSpectraTables>();
      koJXSpectraTables::CYCKeyParams& params = made[k]->m_KeyParams;
      params.m_KeyColor = keys[k];
      params.m_HueWidth = 60 + 30 * float(k);
      params.m_RampGain = 0.5f;
      params.m_ApexOffset = 0.2f;
      params.m_Transparency = 0.1f;
      params.m_Lift = 0.05f;
      params.m_SaturationEdge = 0.3f;
      params.m_SpillOffset = 0.5f;
      params.m_SpillAngle = 10;
      params.m_LumaBoost = k == 1 ? 0.5f : 0;
      params.m_InvertMatte = k == 2;
      made[k]->CalcParams(true);
    }
    return made;
  }();
  return *tables[which];
}

/// A spectra keyer needs the host's tables, without which Verify refuses every format: each keyer is made with them,
/// and its draw then picks the tables, a luma LUT and whether it is used, and now and then takes the tables away.
template <class Keyer>
std::unique_ptr<Keyer> MakeSpectraKeyer() {
  auto keyer = std::make_unique<Keyer>();
  keyer->m_SpectraTables = &SpectraTables(0);
  return keyer;
}
template <class Keyer>
void DrawSpectraKeyer(Keyer& keyer, Draw& draw) {
  static const std::vector<float> lut = [] {
    std::vector<float> offsets(256);
    for (size_t i = 0; i < offsets.size(); ++i) offsets[i] = float(i) / 512 - 0.1f;
    return offsets;
  }();
  const auto which = size_t(draw.Int(0, 2));
  keyer.m_SpectraTables = draw.Chance(0.95) ? &SpectraTables(which) : nullptr;
  if (draw.Chance(0.8)) keyer.SetLumaLut(lut);
  keyer.m_UseLumaLut = draw.Chance(0.4);
  static constexpr oxelColorModel kModels[] = {oxelColorModelYCC, oxelColorModelYCC709};
  if (draw.Chance(0.3)) keyer.m_ColorModel = draw.Pick<oxelColorModel>(kModels);
  keyer.m_ShowMatte = draw.Chance(0.05);
  draw.log << " tables " << (keyer.m_SpectraTables ? int(which) : -1) << (keyer.m_UseLumaLut ? " luma LUT" : "")
           << " model " << int(keyer.m_ColorModel) << (keyer.m_ShowMatte ? " matte shown" : "");
}

/// The statistics, whose getters do the work where Execute does nothing: here Execute calls each of them, those that
/// test the format and the workers that do not, and fails where one does. What they give must be statistics of 8-bit
/// samples: a mean, median, mode and mid-range from 0 to 255, a variance of 0 or more, and its square root as the
/// standard deviation.
class MeasuredStats final : public koJXImageStats {
 public:
  int Execute() override {
    using Getter = int (koJXImageStats::*)(double*, double*, double*, double*);
    static constexpr std::array<Getter, 6> kTested = {
        &koJXImageStats::GetMean,     &koJXImageStats::GetMedian,   &koJXImageStats::GetMode,
        &koJXImageStats::GetMidRange, &koJXImageStats::GetVariance, &koJXImageStats::GetStandardDeviation};
    static constexpr std::array<Getter, 5> kWorkers = {&koJXImageStats::Mean8, &koJXImageStats::Median8,
                                                       &koJXImageStats::Mode8, &koJXImageStats::MidRange8,
                                                       &koJXImageStats::Variance8};
    int result = oxelSuccess;
    reported.clear();
    for (const auto& getters : {std::span<const Getter>(kTested), std::span<const Getter>(kWorkers)}) {
      std::array<std::array<double, 4>, 6> values{};
      bool all = true;
      for (size_t k = 0; k < getters.size(); ++k) {
        std::array<double, 4>& channels = values[k];
        const int code = (this->*getters[k])(&channels[0], &channels[1], &channels[2], &channels[3]);
        all &= code == oxelSuccess;
        reported.push_back(code);
        reported.insert(reported.end(), channels.begin(), channels.end());
      }
      if (!all) {
        result = oxelFailure;
        continue;
      }
      for (size_t channel = 0; channel < 4; ++channel) {
        for (size_t k = 0; k < 4; ++k) {
          if (!(values[k][channel] >= 0 && values[k][channel] <= 255))
            throw std::runtime_error("a statistic off 0-255");
        }
        const double variance = values[4][channel];
        if (!(variance >= 0)) throw std::runtime_error("a negative variance that was given as a success");
        if (getters.size() == 6 && !(std::fabs(values[5][channel] - std::sqrt(variance)) <= 1e-9 * (1 + variance))) {
          throw std::runtime_error("a standard deviation that is not the variance's square root");
        }
      }
    }
    return result;
  }

  /// What each getter gave, its code and the four channels' values, in the order called, for the hashes.
  std::vector<double> reported;
};

/// The two frames of a flow, and arrays for the largest field that a case draws, or for the first frame where
/// JX_RANDOM_EXTENT draws larger ones.
void StageFlow(koJXOpticalFlow& flow, const Scene& scene) {
  static std::vector<double> flow_x(71 * 71), flow_y(71 * 71);
  int width = 0, height = 0;
  if (scene.inputs.at(0)) scene.inputs[0]->GetRes(&width, &height);
  const size_t pixels = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
  if (pixels > flow_x.size()) flow_x.resize(pixels), flow_y.resize(pixels);
  flow.SetInputImages(scene.inputs.at(0), scene.inputs.at(1));
  flow.SetFlow(flow_x.data(), flow_y.data());
}

/// The iterations of a flow take time each. Its levels, as a pyramid's, are drawn to the ends of long: those that no
/// memory holds are refused at once, and the rest are of a pixel each below the frames' size.
const std::vector<std::string> kFlowCounts = {"SetMaxItersPerLevel"};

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

/// A value far outside any frame, or not a number.
double FarValue(Draw& draw) {
  static const double kFar[] = {NAN, INFINITY, -INFINITY, 1e300, -1e300, 1e9, -1e9, 2147483648.0, -2147483649.0, 1e30};
  return draw.Pick<double>(kFar);
}

/// A warp factor or a mix far out or not a number: far enough that every displaced cell's box covers the frame.
double FarFactor(Draw& draw) {
  static const double kFar[] = {NAN, INFINITY, -1e300, 1e300, -1e30, 2.1e9, -9.2e18, 1e6};
  return draw.Pick<double>(kFar);
}

/// How a field's vectors stray from the few pixels that they mostly move.
enum class Wild {
  kNowAndThen,  ///< A field in five is wild: a tenth of its vectors' x and y anything.
  kNever,
  kFarYs,   ///< A tenth of the vectors' y far or not a number.
  kFewOdd,  ///< About one vector in a hundred with its x or y infinite or not a number.
};

/// A field of one vector for each pixel of a frame, on exactly its memory: mostly small, now and then anything.
std::shared_ptr<GuardedField> DrawField(koJXVector2l size, Draw& draw, Wild wild_kind = Wild::kNowAndThen) {
  const int64_t count = int64_t{std::max(size.x, 0)} * std::max(size.y, 0);
  auto field = std::make_shared<GuardedField>(count);
  const bool wild = wild_kind == Wild::kNowAndThen && draw.Chance(0.2);
  for (int64_t n = 0; n < count; ++n) {
    field->X()[n] = wild && draw.Chance(0.1) ? draw.Value<double>() : double(draw.Int(-300, 300)) / 100;
    field->Y()[n] = wild && draw.Chance(0.1) ? draw.Value<double>() : double(draw.Int(-300, 300)) / 100;
    if (wild_kind == Wild::kFarYs && draw.Chance(0.1)) field->Y()[n] = FarValue(draw);
    if (wild_kind == Wild::kFewOdd && draw.Chance(0.01)) {
      static const double kOdd[] = {INFINITY, -INFINITY, NAN};
      (draw.Chance(0.5) ? field->X() : field->Y())[n] = draw.Pick<double>(kOdd);
    }
  }
  draw.log << " field " << size.x << "x" << size.y
           << (wild                         ? " wild"
               : wild_kind == Wild::kFarYs  ? " far ys"
               : wild_kind == Wild::kFewOdd ? " few odd"
                                            : "");
  draw.Frame(count);
  return field;
}

/// What a call that moves points reports: its code and every bit of the moved points, NaN payloads and the zeros left
/// in place included.
std::function<std::vector<double>()> MovedPoints(std::shared_ptr<const int> code,
                                                 std::shared_ptr<const GuardedField> moved, int64_t count) {
  return [=] {
    std::vector<double> values = {double(*code)};
    values.insert(values.end(), moved->X(), moved->X() + count);
    values.insert(values.end(), moved->Y(), moved->Y() + count);
    return values;
  };
}

/// A vector warp that lends a field of its own, as a host lends one: of the output's size with the natural sizes, or of
/// a size of its own, smaller or larger than the output, with rows of a few vectors more than the grid's, and offsets
/// and spacings, now and then anything. Until one is drawn it lends zero vectors of the output's size. Half the time
/// it lends the scene's second input for the inside fraction, which is then the output itself now and then, or lies
/// on the output's memory, over its lines or beside them.
class WarpWithField final : public koJXVectorWarp {
 public:
  void Stage(const Scene& scene) {
    inside_ = scene.inputs.size() > 1 ? scene.inputs[1] : nullptr;
    output_ = SizeOf(scene.output);
    field_ = std::make_shared<GuardedField>(int64_t{std::max(output_.x, 0)} * std::max(output_.y, 0));
    SetVectors(field_->X(), field_->Y(), kNaturalSize, kNaturalSize, 1, kNaturalSize, 1, kNaturalSize, 0, 0, 1, 1);
  }
  void DrawVectors(Draw& draw) {
    if (draw.Chance(0.1)) return;
    const bool natural = draw.Chance(0.4);
    koJXVector2l grid = output_;
    if (!natural && draw.Chance(0.6)) grid = {int(draw.Int(0, 80)), int(draw.Int(0, 80))};
    const int pitch = natural || draw.Chance(0.7) ? grid.x : grid.x + int(draw.Int(1, 4));
    field_ = DrawField({pitch, grid.y}, draw);
    const auto place = [&] { return draw.Chance(0.8) ? double(draw.Int(-8, 8)) / 4 : draw.Value<double>(); };
    const auto spacing = [&] {
      return draw.Chance(0.7) ? 1.0 : draw.Chance(0.7) ? double(draw.Int(-4, 16)) / 4 : draw.Value<double>();
    };
    const double offset_x = place(), offset_y = place(), spacing_x = spacing(), spacing_y = spacing();
    draw.log << " SetVectors " << (natural ? "natural" : "") << " pitch " << pitch << " at " << offset_x << " "
             << offset_y << " spacing " << spacing_x << " " << spacing_y;
    if (natural) {
      SetVectors(field_->X(), field_->Y(), kNaturalSize, kNaturalSize, 1, kNaturalSize, 1, kNaturalSize, offset_x,
                 offset_y, spacing_x, spacing_y);
    } else {
      SetVectors(field_->X(), field_->Y(), grid.x, grid.y, 1, pitch, 1, pitch, offset_x, offset_y, spacing_x,
                 spacing_y);
    }
  }
  /// A ramp of a few pixels, or of none, or anything.
  void DrawInsideFraction(Draw& draw) {
    if (!draw.Chance(0.5)) return;
    const double ramp = draw.Chance(0.8) ? double(draw.Int(0, 16)) / 4 : draw.Value<double>();
    draw.log << " SetInsideFractionOutputImage " << ramp;
    SetInsideFractionOutputImage(ramp, inside_);
  }

  /// The mono format of the sample type of an image format that the warp takes, for the inside fraction.
  static _hmwUID InsideFormat(const _hmwUID& format) {
    if (format == OXELUID_RGBA_RAW_32) return OXELUID_MONO_RAW_8;
    if (format == OXELUID_RGBA_S2_14) return OXELUID_MONO_S2_14;
    if (format == OXELUID_RGBA_FLOAT) return OXELUID_MONO_FLOAT;
    return format;
  }

 private:
  koJXVector2l output_;
  std::shared_ptr<GuardedField> field_;
  IWGImage* inside_ = nullptr;
};

/// The scene's output as the distance image.
template <class Transform>
void StageDistances(Transform& transform, const Scene& scene) {
  transform.SetOutputDistanceTransform(scene.output);
}

/// An effect whose Verify accepts no format on the small frames that find the formats of the others (its region or
/// its window needs more), drawn mostly in those that its header gives.
Joined InFormats(Joined joined, std::vector<_hmwUID> formats) {
  joined.formats = std::move(formats);
  return joined;
}

const _hmwUID kFalloffOutputs[] = {OXELUID_MONO_RAW_8, OXELUID_MONO_S2_14, OXELUID_MONO_FLOAT};

const std::vector<Joined>& Table() {
  static const std::vector<Joined> table = {
      // processor
      Join<koJXCopyImg>(),
      Join<koJXImgOverColor>(),
      Join<koJXSolidColor>(),
      // convert
      Join<koJXExtractChannel>(),
      Join<koJXHLSA2RGBA>(),
      Join<koJXMono2RGBAorYCCA>(),
      Join<koJXRGBA2Alpha>(),
      Join<koJXRGBA2HLSA>(),
      Join<koJXRGBA2RGBA>(),
      Join<koJXRGBAORDIB2YCCA>(),
      Join<koJXYCCA2Mono>(),
      Join<koJXYCCA2RGBA>(),
      Join<koJXYCCA2YCCA>(),
      Join<koJXYCCA2YCCYCC>({.stage = [](auto& split, const Scene& scene) { split.SetOutputImgA(scene.output); }}),
      Join<koJXYCCYCC2YCCA>(),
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
      Join<koJXBlurImg>({.draw = DrawBlur}),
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
      Join<koJXDyadicSpectraKeyer>(
          {.construct = MakeSpectraKeyer<koJXDyadicSpectraKeyer>, .draw = DrawSpectraKeyer<koJXDyadicSpectraKeyer>}),
      Join<koJXEmbossImg>(),
      Join<koJXGradientImg>(),
      Join<koJXImageMotionBlur>(),
      // Levels to the ends of long: those that no memory holds are refused at once.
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
      // square, within the frame: the setters keep to a few pixels, and DrawFarRank reaches far past the frame.
      Join<koJXMaxRankImg>({.draw = DrawFarRank, .max_radius = 20}),
      Join<koJXMedianRankImg>({.draw = DrawFarRank, .max_radius = 6}),
      Join<koJXMinImg>(),
      Join<koJXMinMaskImg>(),
      Join<koJXMinRankImg>({.draw = DrawFarRank, .max_radius = 20}),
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
      Join<koJXSelectiveRankImg>({.draw = DrawFarRank, .max_radius = 6}),
      Join<koJXShapeMotionBlur>(),
      // The test of a kernel for separability decomposes it, in time of its rows times its columns squared: radii of
      // 35 and 65536 take 11 s in release.
      Join<koJXSharpenImg>({.draw = DrawSharpen, .max_radius = 100}),
      Join<koJXSmear>(),
      Join<koJXSpillCorrection>(),
      // The second input is the image of the inside fraction, mostly of the mono format that goes with the first's, and
      // now and then on the output's memory, whatever its format.
      Join<koJXVectorWarp>(
          {.construct = [] { return std::make_unique<WarpWithField>(); },
           .draw =
               [](auto& warp, Draw& draw) {
                 static_cast<WarpWithField&>(warp).DrawVectors(draw);
                 static_cast<WarpWithField&>(warp).DrawInsideFraction(draw);
               },
           .stage = [](auto& warp, const Scene& scene) { static_cast<WarpWithField&>(warp).Stage(scene); },
           .input_count = 2,
           .input_format = [](size_t input,
                              const _hmwUID& drawn) { return input == 1 ? WarpWithField::InsideFormat(drawn) : drawn; },
           .written_inputs = {1},
           .lies_on_output = 1}),
      Join<koJXXOrImg>(),
      Join<koJXYUVKeyer>(),
      Join<koJX1DLUT>({.construct = MakeCurves}),
      Join<koJX3DLUT>({.construct = MakeCube}),
      Join<koJXBlueGreenKeyer>(),
      Join<koJXChromaKeyImg>(),
      Join<koJXChromaReplace>(),
      Join<koJXCloseImg>({.draw = DrawElement, .max_radius = 6, .counts = {"SetIterations"}}),
      InFormats(
          Join<koJXCorrelateImg>(
              {.draw = DrawTrackerRanges, .stage = StageTracker, .input_count = 2, .reported = ReportedByTracker}),
          {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8}),
      Join<koJXDilateImg>({.draw = DrawElement, .max_radius = 6, .counts = {"SetIterations"}}),
      // The distance images are the first two inputs, so that the output lies over one of them now and then. They are
      // MONO_FLOAT where the drawn format is one of the outputs', which are drawn most of the time: with the inputs'
      // format drawn for the output too, the 8-bit and S2.14 outputs were all but never reached.
      InFormats(
          Join<koJXDistanceFalloff>({.stage =
                                         [](auto& falloff, const Scene& scene) {
                                           falloff.SetDistanceTransformInputs(scene.inputs.at(0), scene.inputs.at(1));
                                         },
                                     .input_count = 2,
                                     .input_format =
                                         [](size_t, const _hmwUID& drawn) {
                                           return std::ranges::find(kFalloffOutputs, drawn) != std::end(kFalloffOutputs)
                                                      ? OXELUID_MONO_FLOAT
                                                      : drawn;
                                         }}),
          {std::begin(kFalloffOutputs), std::end(kFalloffOutputs)}),
      // Its output is the distance image, which the base's setters do not set.
      Join<koJXDistanceTransform>({.stage = StageDistances<koJXDistanceTransform>}),
      Join<koJXErodeImg>({.draw = DrawElement, .max_radius = 6, .counts = {"SetIterations"}}),
      Join<koJXMorphologicalEdge>({.draw = DrawElement, .max_radius = 6, .counts = {"SetIterations"}}),
      Join<koJXOpenImg>({.draw = DrawElement, .max_radius = 6, .counts = {"SetIterations"}}),
      Join<koJXOpticalFlowZarn>({.stage = StageFlow, .input_count = 2, .counts = kFlowCounts}),
      Join<koJXRankingProc>(),
      Join<koJXShapeDistanceTransform>({.stage = StageDistances<koJXShapeDistanceTransform>}),
      Join<koJXSobelImg>(),
      Join<koJXSolarizeImg>(),
      Join<koJXSpectraPlotImg>(),
      Join<koJXThresholdImg>(),
      Join<koJXTintImg>(),
      Join<koJXUnpremultiplyImg>(),
      Join<koJXWaveletBaseProc>(),
      Join<koJXChromaKeyer>(),
      Join<koJXDyadicChromaKeyer>({.draw = DrawChromaKeyer<koJXDyadicChromaKeyer>}),
      // The three-input keyers read their inputs' slots and no other.
      Join<koJX3InputsChromaKeyer>(
          {.draw = DrawChromaKeyer<koJX3InputsChromaKeyer>, .input_count = 3, .reads_fill_ins = false}),
      Join<koJX3InputsLumaKeyer>({.input_count = 3, .reads_fill_ins = false}),
      Join<koJX3InputsSpectraKeyer>({.construct = MakeSpectraKeyer<koJX3InputsSpectraKeyer>,
                                     .draw = DrawSpectraKeyer<koJX3InputsSpectraKeyer>,
                                     .input_count = 3,
                                     .reads_fill_ins = false}),
      Join<koJXChromaKeyerYUV>(),
      // Its defaults, a threshold and a radius of 0, are refused: most cases get ones that it takes.
      InFormats(Join<koJXCornerDetector>({.draw =
                                              [](auto& detector, Draw& draw) {
                                                if (draw.Chance(0.3)) return;
                                                detector.SetEigenThreshold(double(draw.Int(1, 1000)) / 1000);
                                                detector.SetRadius(long(draw.Int(1, 4)));
                                                detector.SetClusterRadius(long(draw.Int(0, 6)));
                                                draw.log << " usual threshold, radius and cluster";
                                              },
                                          .stage =
                                              [](auto& detector, const Scene& scene) {
                                                detector.SetInputImage(scene.inputs[0]);
                                                detector.SetRegion(RegionOf(scene, scene.inputs[0]));
                                              },
                                          .input_count = 1,
                                          .reported = ReportedByDetector}),
                {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8}),
      Join<koJXDiffImg>(),
      Join<koJXImageStats>(
          {.construct = [] { return std::make_unique<MeasuredStats>(); },
           .stage = [](auto& stats, const Scene& scene) { stats.SetImage(scene.inputs[0]); },
           .input_count = 1,
           .reported = [](const koJXImageStats& stats) { return static_cast<const MeasuredStats&>(stats).reported; }}),
      Join<koJXLegalizeImg>(),
      InFormats(Join<CountedSearch<koJXCrossCorrelation>>({.draw =
                                                               [](auto& correlation, Draw& draw) {
                                                                 draw.log << " " << correlation.terms << " terms";
                                                                 draw.Frame(correlation.terms / kSumTermsPerPixel);
                                                               },
                                                           .stage = StagePattern<koJXCrossCorrelation>,
                                                           .input_count = 2,
                                                           .reported = ReportedBySearch<koJXCrossCorrelation>}),
                {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8}),
      // The other frames where they have the input's format and size, as the header asks, so that the runs without
      // them stay; the output lies over one of them now and then.
      Join<koJXDeinterlace>({.draw = DrawDeinterlaceMode<koJXDeinterlace>,
                             .stage =
                                 [](auto& deinterlace, const Scene& scene) {
                                   if (scene.second_output) deinterlace.SetOutputImgB(scene.second_output);
                                   IWGImage* const input = scene.inputs.at(0);
                                   const auto like_input = [&](IWGImage* frame) {
                                     return frame && input && kojx::FormatOf(frame) == kojx::FormatOf(input) &&
                                            SizeOf(frame) == SizeOf(input);
                                   };
                                   if (like_input(scene.inputs.at(1)) && like_input(scene.inputs.at(2))) {
                                     deinterlace.SetCompImgA(scene.inputs[1]);
                                     deinterlace.SetCompImgB(scene.inputs[2]);
                                   }
                                 },
                             .input_count = 3,
                             .second_output = true,
                             .main_input_first = true}),
      Join<koJXDeinterlaceImage>(
          {.construct = [] { return std::make_unique<DeinterlaceWithMask>(); },
           .draw = DrawMotionMask,
           .stage =
               [](auto& deinterlace, const Scene& scene) {
                 if (scene.second_output) deinterlace.SetOutputImgB(scene.second_output);
                 deinterlace.SetCompImgA(scene.inputs.at(1));
                 deinterlace.SetCompImgB(scene.inputs.at(2));
                 static_cast<DeinterlaceWithMask&>(deinterlace).Stage(scene);
               },
           .input_count = 3,
           .reported =
               [](const auto& deinterlace) { return static_cast<const DeinterlaceWithMask&>(deinterlace).Reported(); },
           .second_output = true,
           .main_input_first = true}),
      // The point starts in the middle of the input, where the setters leave it, and most cases get radii that fit.
      InFormats(Join<koJXEdgeSnapper>({.draw =
                                           [](auto& snapper, Draw& draw) {
                                             if (draw.Chance(0.3)) return;
                                             const int radius = int(draw.Int(1, 6));
                                             snapper.SetSnappingRadius(radius);
                                             snapper.SetEdgeBboxRadiusSize(int(draw.Int(0, radius)));
                                             snapper.SetBlurRadius(float(draw.Int(0, 3)));
                                             draw.log << " usual radii";
                                           },
                                       .stage =
                                           [](auto& snapper, const Scene& scene) {
                                             const koJXVector2l size = SizeOf(scene.inputs[0]);
                                             snapper.SetCoordinates(size.x / 2, size.y / 2);
                                           },
                                       .reported =
                                           [](const koJXEdgeSnapper& snapper) {
                                             return std::vector<double>{double(snapper.GetXPointToSnapTo()),
                                                                        double(snapper.GetYPointToSnapTo())};
                                           }}),
                {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8, OXELUID_RGBA_RAW_64, OXELUID_MONO_RAW_16}),
      Join<koJXFieldMerge>(),
      Join<koJXFieldSwap>(),
      Join<koJXInterlace>(),
      Join<koJXRectangleRestoration>(
          {.draw = DrawRectangleScene, .repeatable = false, .silent_failure = true, .reported = ReportedByRestoration}),
      InFormats(Join<CountedSearch<koJXLPMetric>>(
                    {.draw =
                         [](auto& metric, Draw& draw) {
                           const unsigned norm = unsigned(draw.Int(0, 6));
                           metric.SetNorm(norm);
                           draw.log << " norm " << norm << ", " << metric.terms << " terms";
                           draw.Frame(metric.terms / (norm >= 3 ? kPowerTermsPerPixel : kSumTermsPerPixel));
                         },
                     .stage = StagePattern<koJXLPMetric>,
                     .input_count = 2,
                     .silent_failure = true,
                     .reported = ReportedBySearch<koJXLPMetric>}),
                {OXELUID_RGBA_RAW_32, OXELUID_MONO_RAW_8}),
      // processor bases that run as they are
      Join<koJXDyadicLutMapImg>(),
  };
  return table;
}

// ---- Free functions, called as effects

/// Makes its call at Execute, with the concurrency that the case sets, and fails where the call gives anything but a
/// success.
class Call final : public koJXProcessor {
 public:
  using Function = std::function<bool(unsigned concurrency)>;
  /// What the call gave beside the bytes of its images, read after it ran, for the hashes.
  using Reported = std::function<std::vector<double>()>;
  /// A call and, for one that writes results of its own, what it reports.
  struct Made {
    Made(Function call = {}, Reported reported = {}) : call(std::move(call)), reported(std::move(reported)) {}
    Function call;
    Reported reported;
  };
  explicit Call(Made made) : call_(std::move(made.call)), reported_(std::move(made.reported)) {}
  int Verify() override { return oxelSuccess; }
  int Execute() override { return call_ && !call_(GetProcessingConcurrency()) ? oxelFailure : oxelSuccess; }
  std::vector<double> Reports() const { return reported_ ? reported_() : std::vector<double>{}; }

 private:
  Function call_;
  Reported reported_;
};

/// What a call draws and makes: from the scene and the draw, the call itself, and what it reports.
using MakeCall = std::function<Call::Made(const Scene&, bool set_roi, Draw&)>;

Joined JoinCall(const char* name, int input_count, bool has_output, std::vector<_hmwUID> formats, MakeCall make,
                int weight = 1) {
  Joined joined;
  joined.weight = weight;
  joined.name = name;
  joined.input_count = input_count;
  joined.has_output = has_output;
  joined.takes_mask = false;
  joined.silent_failure = true;
  joined.formats = std::move(formats);
  joined.make = [make](const Scene& scene, bool set_roi, Draw* draw) -> std::unique_ptr<koJXProcessor> {
    return std::make_unique<Call>(draw ? make(scene, set_roi, *draw) : Call::Made());
  };
  joined.reported = [](const koJXProcessor& call) { return static_cast<const Call&>(call).Reports(); };
  return joined;
}

iptr<IWGImage2> Planes(IWGImage* image) { return kojx::Query<IWGImage2>(image); }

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

/// Images that a call makes for itself beside the scene's, each on exactly its memory, and checks after the call as the
/// test checks the scene's: nothing written around them or into their line padding, and nothing at all into those that
/// the call only reads. A breach throws, which the test reports with the case.
class OwnImages {
 public:
  IWGImage* Add(Draw& draw, const char* role, const _hmwUID& format, koJXVector2l size, bool written,
                bool padded_now_and_then = true) {
    GuardedImage::Shape shape{.format = format, .width = size.x, .height = size.y};
    const kojx::FormatInfo& info = kojx::FindFormat(format);
    if (padded_now_and_then && info.pixel_size != 0 && !info.IsPacked() && draw.Chance(0.3)) {
      shape.video_padding = unsigned(std::max(1, info.SampleSize()) * draw.Int(1, 4));
    }
    images_.push_back({std::make_unique<GuardedImage>(shape, draw.Bits()), {}, written, role});
    images_.back().before = images_.back().image->Bytes();
    draw.Frame(size);
    draw.log << " " << role << " " << FormatName(format) << " " << size.x << "x" << size.y;
    if (shape.video_padding) draw.log << "+" << shape.video_padding;
    return images_.back().image->Image();
  }
  /// Takes the bytes of `image`, one of these, which the test itself wrote, as those that a call that only reads it
  /// must leave.
  void Settle(IWGImage* image) {
    for (Own& own : images_) {
      if (own.image->Image() == image) own.before = own.image->Bytes();
    }
  }
  /// Whether the call wrote into `image`, one of these.
  bool Changed(IWGImage* image) const {
    return std::ranges::any_of(
        images_, [&](const Own& own) { return own.image->Image() == image && own.image->Bytes() != own.before; });
  }
  void Check() const {
    for (const Own& own : images_) {
      if (!own.image->OutsideIntact()) throw std::runtime_error(own.role + ": written outside the image");
      if (!own.image->DescriptionFits()) throw std::runtime_error(own.role + ": described as larger than its memory");
      if (!own.written && own.image->Bytes() != own.before) throw std::runtime_error(own.role + ": changed");
    }
  }

 private:
  struct Own {
    std::unique_ptr<GuardedImage> image;
    std::vector<unsigned char> before;
    bool written;
    std::string role;
  };
  std::vector<Own> images_;
};

/// An image whose planes a host tried to attach and that refused them, which the host passes on all the same: V210
/// with alpha at an odd width, or planes of no memory. Each plane holds just the lines that its pitch gives, up to a
/// page that cannot be read: the last word of its last line, which its pitch cuts short, has no room for the rest.
class RefusedImage {
 public:
  explicit RefusedImage(Draw& draw, const char* role = "source") {
    static const _hmwUID kFormats[] = {OXELUID_CbYCrYA_V210, OXELUID_CbYCrY709A_V210, OXELUID_CbYCrY_V210};
    const _hmwUID format = draw.Pick<_hmwUID>(kFormats);
    const int width = 2 * int(draw.Int(1, 30)) + 1, height = int(draw.Int(1, 8));
    koJXCreateImage(IID_IWGImage2, image2_.Receive());
    if (image2_) {
      const bool no_memory = draw.Chance(0.2);
      image2_->SetPixelArray(width, height, format, nullptr, nullptr, 0, 0);
      video_ = GuardedPlane(uint64_t{image2_->GetVideoPitch()} * uint64_t(height), 2);
      alpha_ = GuardedPlane(uint64_t{image2_->GetAlphaPitch()} * uint64_t(height), 1);
      image2_->SetPixelArray(width, height, format, no_memory ? nullptr : video_.Data(),
                             no_memory || alpha_.Size() == 0 ? nullptr : alpha_.Data(), 0, 0);
      image_ = kojx::Query<IWGImage>(image2_.Get());
    }
    draw.log << " refused " << role << " " << FormatName(format) << " " << width << "x" << height;
  }
  IWGImage* Image() const { return image_.Get(); }
  /// Throws if a call wrote around the planes.
  void Check() const {
    if (!video_.SurroundingsIntact() || !alpha_.SurroundingsIntact()) {
      throw std::runtime_error("written around the planes of a refused image");
    }
  }

 private:
  GuardedPlane video_, alpha_;
  iptr<IWGImage2> image2_;
  iptr<IWGImage> image_;
};

/// Mostly a few sensible values, now and then anything.
double Sensible(Draw& draw, double low, double high, double step = 0.25) {
  if (!draw.Chance(0.8)) return draw.Value<double>();
  return low + step * double(draw.Int(0, int64_t((high - low) / step)));
}

std::optional<koJXColor> DrawColor(Draw& draw) {
  return draw.Chance(0.5) ? std::optional(draw.Value<koJXColor>()) : std::nullopt;
}

/// The effect a mask weights, from the scene's third image, or none.
IWGImage* DrawMask(const Scene& scene, size_t index, Draw& draw) {
  const bool masked = index < scene.inputs.size() && draw.Chance(0.3);
  if (masked) draw.log << " masked by input " << index;
  return masked ? scene.inputs[index] : nullptr;
}

koJXImageChannel DrawChannel(Draw& draw) {
  static const koJXImageChannel kChannels[] = {koJXImageChannelMono, koJXImageChannelAlpha, koJXImageChannel1,
                                               koJXImageChannelLuma, koJXImageChannelAll};
  return draw.Chance(0.9) ? draw.Pick<koJXImageChannel>(kChannels) : draw.Value<koJXImageChannel>();
}

/// A size for an image that a call makes: mostly that of a frame of the scene, now and then none or less.
koJXVector2l DrawNewSize(koJXVector2l like, Draw& draw) {
  const auto extent = [&](int of) -> int {
    if (draw.Chance(0.6)) return of;
    if (draw.Chance(0.9)) return int(draw.Int(-2, 80));
    return int(draw.Int(0, 1)) ? std::numeric_limits<int>::min() : int(draw.Int(-1000000, 0));
  };
  const koJXVector2l size(extent(like.x), extent(like.y));
  draw.Frame(size);
  return size;
}

/// The image that a call makes and hands back, under either interface, released after the call.
struct Result {
  iptr<IWGImage> first;
  iptr<IWGImage2> second;
  void** Receive(bool as_second) { return as_second ? second.Receive() : first.Receive(); }

  /// The bytes of the format of `image`, then its width and height: what every hash of an image opens with.
  static std::vector<double> FormatAndResolution(IWGImage2& image) {
    const _hmwUID& format = image.GetFormat();
    unsigned char format_bytes[sizeof format];
    std::memcpy(format_bytes, &format, sizeof format);
    std::vector<double> values(std::begin(format_bytes), std::end(format_bytes));
    values.insert(values.end(), {double(image.GetResX()), double(image.GetResY())});
    return values;
  }

  /// The image received, for the hashes: its format, resolution and the bytes of each line of its planes, without the
  /// padding that follows them; nothing without an image.
  std::vector<double> Reported() const {
    const iptr<IWGImage2> image = second ? second : Planes(first.Get());
    if (!image) return {};
    std::vector<double> values = FormatAndResolution(*image);
    const int height = image->GetResY();
    void* planes[2] = {};
    image->GetPixelArray(&planes[0], &planes[1]);
    const uint64_t line_sizes[2] = {image->GetVideoLineSize(), image->GetAlphaLineSize()};
    const uint64_t pitches[2] = {image->GetVideoPitch(), image->GetAlphaPitch()};
    for (int plane = 0; plane < 2; ++plane) {
      if (!planes[plane]) continue;
      for (int line = 0; line < height; ++line) {
        const auto* bytes = static_cast<const unsigned char*>(planes[plane]) + uint64_t(line) * pitches[plane];
        values.insert(values.end(), bytes, bytes + line_sizes[plane]);
      }
    }
    return values;
  }

  /// For a new image that a run of `mode` wrote over `roi` alone and that holds whatever the library found in its
  /// memory elsewhere, the samples that the run wrote, for the hashes: its format and resolution, and the raw codes
  /// of its pixels in `roi`, clipped to it, their colour where the mode writes every colour channel and their alpha
  /// where it writes alpha, on every line where it skips none; only the format and resolution for other modes, and
  /// nothing without an image.
  std::vector<double> WrittenPart(unsigned mode, const koJXBbox2l& roi) const {
    const iptr<IWGImage2> image = second ? second : Planes(first.Get());
    if (!image) return {};
    std::vector<double> values = FormatAndResolution(*image);
    const _hmwUID& format = image->GetFormat();
    const int64_t width = image->GetResX(), height = image->GetResY();
    const bool color = (mode & koJXModeColor) == koJXModeColor, alpha = (mode & koJXModeAlpha) != 0;
    if ((mode & koJXModeSkipAllLines) != 0 || !(color || alpha)) return values;
    const kojx::FormatInfo& info = kojx::FindFormat(format);
    if (!info.HasAlpha()) return values;
    const int64_t x0 = std::max<int64_t>(roi.offset.x, 0), x1 = std::min<int64_t>(roi.EndX(), width);
    const int64_t y0 = std::max<int64_t>(roi.offset.y, 0), y1 = std::min<int64_t>(roi.EndY(), height);
    if (x0 >= x1 || y0 >= y1) return values;
    const Frame copy = Frame::CopyOf(image.Get());
    for (int64_t y = y0; y < y1; ++y) {
      for (int64_t x = x0; x < x1; ++x) {
        const Samples pixel = copy.Pixel(int(x), int(y));
        // The alpha sample: that of the alpha plane, which comes last, the first in ARGB, else the last.
        const size_t alpha_index =
            info.HasAlphaPlane() || info.order != kojx::ComponentOrder::kArgb ? pixel.size() - 1 : 0;
        for (size_t i = 0; i < pixel.size(); ++i) {
          if (i == alpha_index ? alpha : color) values.push_back(pixel[i]);
        }
      }
    }
    return values;
  }
};

/// What the scaling and rendering calls share.
struct ScaleOptions {
  bool second = false;  ///< The result under IWGImage2, else IWGImage.
  bool own_functions = false;
  koJXInterpolationType interpolation = {};
  int interlaced = 0, swap_fields = 0, merge_fields = 0;
  double filtering = 0;
  const _hmwUID& Iid() const { return second ? IID_IWGImage2 : IID_IWGImage; }
};

/// Now and then, for a scaling or rendering: a source of its own, a few hundred pixels wide and a few dozen high,
/// scaled to twice its width and half its height by a pixel-summing interpolation at a filtering level far past the
/// frame. Such a call is held to a few times what the same call takes at a level of the source's width, whose window
/// just covers the frame, beyond which the edge rule fixes what the window reads. A source of whole-number samples,
/// which in S2.14 are of both signs, or of floats of both signs in steps of 2^-24, half of them with a sample of
/// 10^-20 in each row, may also take a level of 2 to 8 times its width, whose windows reach past one edge or both but
/// hold the whole width only at its middle, or nowhere: that is held to a few times a level of a quarter of the width,
/// whose windows of some 12 to 25 pixels lie well inside the frame. A float source is otherwise of one sign with steps
/// far apart, or of random bits, whose windows there cost several times the quarter's on frames this small: a row's
/// sums cross many binades, and a row of four channels without a sample that is not finite in each is added pixel by
/// pixel where it is under 256 pixels long. A tall source, a few dozen pixels wide and a few hundred high, takes levels
/// of half its height to three times it, whose windows hold much of it but not its height and start at other rows on
/// each line, held to a few times a level of a quarter of its width; it is of whole numbers, of floats in steps of
/// 2^-24, or of floats with steps far apart of one sign or of both.
struct FarFiltering {
  std::shared_ptr<OwnImages> own = std::make_shared<OwnImages>();
  IWGImage* source = nullptr;
  koJXVector2l size;
  double reference = 0;  ///< The level that the drawn one is held to.

  /// Draws it into `options` and `size` and gives true, or else leaves them.
  bool Draw(jxtest::Draw& draw, ScaleOptions& options, koJXVector2l& new_size) {
    if (!draw.Chance(0.15)) return false;
    static const _hmwUID kSources[] = {OXELUID_MONO_RAW_8, OXELUID_RGBA_RAW_32, OXELUID_MONO_S2_14,
                                       OXELUID_RGBA_S2_14, OXELUID_MONO_FLOAT,  OXELUID_RGBA_FLOAT};
    static const double kLevels[] = {1e4, 1e6, 1e9, 2147483647.0};
    const bool tall = draw.Chance(0.3);
    const koJXVector2l from = tall ? koJXVector2l(int(draw.Int(16, 48)), int(draw.Int(120, 240)))
                                   : koJXVector2l(int(draw.Int(200, 400)), int(draw.Int(8, 24)));
    const _hmwUID source_format = draw.Pick<_hmwUID>(kSources);
    source = own->Add(draw, tall ? "tall far-filtered source" : "far-filtered source", source_format, from, false);
    const bool is_float = source_format == OXELUID_MONO_FLOAT || source_format == OXELUID_RGBA_FLOAT;
    const bool stepped = is_float && draw.Chance(0.5);
    // A tall source of random bits, whose windows' sums meet NaNs in most rows, adds its pixels one by one.
    const bool far_apart = is_float && !stepped && (tall || draw.Chance(0.5));
    const bool both_signs = far_apart && tall && draw.Chance(0.5);
    if (far_apart) {
      // Of 0 to 1 in significands of 24 bits times 2^0 to 2^-40.
      std::mt19937_64 random(draw.Bits());
      const iptr<IWGImage2> image = Planes(source);
      for (int y = 0; y < from.y; ++y) {
        auto* samples = reinterpret_cast<float*>(image->GetPixelPtr(0, y));
        const size_t count = image->GetVideoLineSize() / sizeof(float);
        for (size_t i = 0; i < count; ++i) {
          samples[i] = std::ldexp(float(random() >> 40) * 0x1p-24f, -int(random() % 41));
          if (both_signs && random() % 2 == 0) samples[i] = -samples[i];
        }
      }
      own->Settle(source);
      draw.log << " in steps far apart" << (both_signs ? " of both signs" : "");
    }
    if (stepped) {
      std::mt19937_64 random(draw.Bits());
      const iptr<IWGImage2> image = Planes(source);
      // Now and then with a sample far finer than the rest in each row, which is added on its own.
      const bool lone = random() % 2 == 0;
      for (int y = 0; y < from.y; ++y) {
        auto* samples = reinterpret_cast<float*>(image->GetPixelPtr(0, y));
        const size_t count = image->GetVideoLineSize() / sizeof(float);
        for (size_t i = 0; i < count; ++i) samples[i] = float(int64_t(random() >> 39) - (int64_t{1} << 24)) * 0x1p-24f;
        if (lone) samples[random() % count] = 1e-20f;
      }
      own->Settle(source);
      draw.log << " in steps of 2^-24" << (lone ? " with one of 10^-20 in each row" : "");
    }
    new_size = size = {2 * from.x, from.y / 2};
    draw.Frame(size);
    reference = from.x;
    static const koJXInterpolationType kTypes[] = {koJXInterpolationPixelSummingBilinear,
                                                   koJXInterpolationPixelSummingBicubic, koJXInterpolationPixelSumming};
    options.interpolation = draw.Pick<koJXInterpolationType>(kTypes);
    options.interlaced = draw.Chance(0.5);
    options.filtering = draw.Pick<double>(kLevels);
    static const double kTimesTheWidth[] = {2, 3, 5, 8};
    if ((!is_float || stepped) && draw.Chance(0.5)) {
      options.filtering = draw.Pick<double>(kTimesTheWidth) * double(from.x);
      reference = from.x / 4.0;
    }
    static const double kTimesTheHeight[] = {0.5, 1, 2, 3};
    if (tall) {
      options.filtering = draw.Pick<double>(kTimesTheHeight) * double(from.y);
      reference = from.x / 4.0;
    }
    draw.log << " far filtering " << options.filtering << " interpolation " << int(options.interpolation)
             << (options.interlaced ? " interlaced" : "");
    return true;
  }
  /// Runs `call` at the reference level and at the drawn one, and throws where the second took far longer.
  template <class Call>
  bool Held(double level, const Call& call) const {
#if defined(__SANITIZE_ADDRESS__)
    constexpr double kSlack = 0.25;
#else
    constexpr double kSlack = 0.02;
#endif
    double start = ProcessorSeconds();
    call(reference);
    double middle = ProcessorSeconds();
    const bool ok = call(level);
    double near = middle - start, far = ProcessorSeconds() - middle;
    // On a loaded machine a spell of load can stretch the processor time of a single call ten times over, so a pair
    // that looks too slow is timed again in turn, and the least of each is judged: a level that costs far more in its
    // own right stays too slow in every run. The first run's result is the one that the case keeps.
    for (int again = 0; again < 4 && far > 3 * near + kSlack; ++again) {
      start = ProcessorSeconds();
      call(reference);
      middle = ProcessorSeconds();
      call(level);
      near = std::min(near, middle - start);
      far = std::min(far, ProcessorSeconds() - middle);
    }
    if (far > 3 * near + kSlack) {
      throw std::runtime_error("a filtering level of " + std::to_string(level) + " took " + std::to_string(far) +
                               " s, against " + std::to_string(near) + " s at a level of " + std::to_string(reference));
    }
    own->Check();
    return ok;
  }
};

ScaleOptions DrawScaleOptions(Draw& draw) {
  ScaleOptions options;
  options.second = draw.Chance(0.5);
  options.own_functions = draw.Chance(0.3);
  options.interpolation = draw.Value<koJXInterpolationType>();
  options.interlaced = draw.Chance(0.3);
  options.swap_fields = draw.Chance(0.3);
  options.merge_fields = draw.Chance(0.3);
  options.filtering = Sensible(draw, -1, 4);
  draw.log << " interpolation " << int(options.interpolation) << (options.interlaced ? " interlaced" : "")
           << (options.swap_fields ? " swapped" : "") << (options.merge_fields ? " merged" : "") << " filtering "
           << options.filtering << (options.own_functions ? " own functions" : "");
  return options;
}

const std::vector<Joined>& Calls() {
  // The packed lines, with and without alpha planes, among a few of the common formats.
  static const std::vector<_hmwUID> kPacked = {
      OXELUID_CbYCrYA_V210, OXELUID_CbYCrY709A_V210, OXELUID_MONO_V210,  OXELUID_CbYCrY_V210, OXELUID_RGBA_10LE,
      OXELUID_RGBA_10BE,    OXELUID_RGBA_RAW_32,     OXELUID_MONO_RAW_8, OXELUID_RGBA_FLOAT,  OXELUID_CbYCrYA_24};
  static const std::vector<_hmwUID> kWarped = {OXELUID_RGBA_RAW_32, OXELUID_RGBA_S2_14, OXELUID_RGBA_FLOAT,
                                               OXELUID_MONO_RAW_8, OXELUID_MONO_FLOAT};
  static const koJXInterpolationType kWarpInterpolations[] = {koJXInterpolationBilinear, koJXInterpolationBicubic};
  static const std::vector<_hmwUID> kScoped = {
      OXELUID_BGRA_RAW_32,  OXELUID_BGRA_RAW_32_VIDEO, OXELUID_YCC_422_16,       OXELUID_CbYCrY709_16,
      OXELUID_CbYCrY_16,    OXELUID_CbYCrYA_24,        OXELUID_CbYCrY709A_24,    OXELUID_RGBA_FLOAT,
      OXELUID_CbYCrY_FLOAT, OXELUID_CbYCrYA_FLOAT,     OXELUID_CbYCrY709A_FLOAT, OXELUID_CbYCrY709_FLOAT};
  // The formats that most effects of the one-call functions take, of each depth and layout.
  static const std::vector<_hmwUID> kCommon = {
      OXELUID_RGBA_RAW_32,  OXELUID_BGRA_RAW_32,   OXELUID_RGBA_RAW_64,   OXELUID_RGBA_FLOAT,
      OXELUID_RGBA_S2_14,   OXELUID_BGRA_S2_14,    OXELUID_RGBA_HALF,     OXELUID_RGB_RAW_24,
      OXELUID_CbYCrY_16,    OXELUID_YCC_422_16,    OXELUID_CbYCrYA_24,    OXELUID_CbYCrY709A_24,
      OXELUID_CbYCrY_FLOAT, OXELUID_CbYCrYA_S2_14, OXELUID_CbYCrA_8_4444, OXELUID_CbYCrA_FLOAT_4444,
      OXELUID_CbYCrY_V210,  OXELUID_CbYCrYA_V210,  OXELUID_MONO_RAW_8,    OXELUID_MONO_FLOAT,
      OXELUID_RGBA_10LE,    OXELUID_MONO_S2_14};
  // The 4:2:2 bases of a pan.
  static const std::vector<_hmwUID> kPanned = {OXELUID_CbYCrY_16,    OXELUID_YCC_422_16,   OXELUID_CbYCrY709_16,
                                               OXELUID_CbYCrY_S2_14, OXELUID_CbYCrY_FLOAT, OXELUID_CbYCrY709_FLOAT};
  // Frames that convert to YCbCr 4:2:2, and that the grid flow takes.
  static const std::vector<_hmwUID> kMoving = {OXELUID_RGBA_RAW_32, OXELUID_BGRA_RAW_32, OXELUID_CbYCrY_16,
                                               OXELUID_CbYCrYA_24,  OXELUID_RGBA_FLOAT,  OXELUID_MONO_RAW_8};
  static const std::vector<Joined> calls = {
      JoinCall("koJXCopyAlpha", 1, true, FormatsWithAlphaPlanes(),
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Function {
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 const unsigned mode = DrawMode(draw);
                 draw.log << " mode " << std::hex << mode << std::dec;
                 return [=](unsigned) {
                   return koJXCopyAlpha(scene.inputs[0], scene.output, mode, placement.Roi(), placement.Offset()) ==
                          oxelResultOk;
                 };
               }),
      // These two write no image: the hashes take what they return and what they write into their arguments.
      JoinCall("koJXGetImageDifferenceStatistics", 3, false, kPacked,
               [](const Scene& scene, bool, Draw& draw) -> Call::Made {
                 const bool masked = draw.Chance(0.3);
                 const auto channels = unsigned(draw.Chance(0.8) ? draw.Int(0, 15) : int64_t(draw.Bits() >> 32));
                 draw.log << " channels " << channels << (masked ? " masked by the third" : "");
                 auto results = std::make_shared<std::vector<double>>();
                 const auto call = [=](unsigned) {
                   double mean_absolute = 0, mean = 0, deviation = 0;
                   int x = 0, y = 0, channel = 0;
                   const double largest = koJXGetImageDifferenceStatistics(
                       Planes(scene.inputs[0]), Planes(scene.inputs[1]), &mean_absolute, &mean, &deviation, &x, &y,
                       &channel, masked ? Planes(scene.inputs[2]).Get() : nullptr, channels);
                   *results = {largest, mean_absolute, mean, deviation, double(x), double(y), double(channel)};
                   return true;
                 };
                 return Call::Made(call, [=] { return *results; });
               }),
      JoinCall("koJXGetImageDifferenceStats", 3, false, kPacked,
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Made {
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 const bool masked = draw.Chance(0.3);
                 const auto flags = unsigned(draw.Chance(0.8) ? draw.Int(0, 0x3FF) : int64_t(draw.Bits() >> 32));
                 draw.log << " flags " << std::hex << flags << std::dec << (masked ? " masked by the third" : "");
                 auto results = std::make_shared<std::vector<double>>();
                 const auto call = [=](unsigned) {
                   oxelImageDifferenceStats stats = {};
                   const double largest = koJXGetImageDifferenceStats(
                       Planes(scene.inputs[0]), Planes(scene.inputs[1]), &stats,
                       masked ? Planes(scene.inputs[2]).Get() : nullptr, placement.Roi(), flags);
                   *results = {largest, stats.GetMaxDiff(), double(stats.GetPosXError()), double(stats.GetPosYError()),
                               double(stats.GetChannelError())};
                   return true;
                 };
                 return Call::Made(call, [=] { return *results; });
               }),
      // The field is the input's size, whatever the output's. Now and then the input and the output are the call's
      // own, square and of a few hundred a side, with one vector far or not a number, or a tenth of their y, and now
      // and then a factor far or not a number: every displaced cell's box then covers the frame.
      JoinCall("koJXWarpImage", 1, true, kWarped,
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Function {
                 auto own = std::make_shared<OwnImages>();
                 IWGImage* input = scene.inputs[0];
                 IWGImage* output = scene.output;
                 std::shared_ptr<GuardedField> field;
                 const bool own_frames = draw.Chance(0.1);
                 if (own_frames) {
                   const int side = int(draw.Int(100, 220));
                   const _hmwUID format = draw.Pick<_hmwUID>(kWarped);
                   input = own->Add(draw, "input", format, {side, side}, false);
                   output = own->Add(draw, "output", format, {side, side}, true);
                   const bool one = draw.Chance(0.5);
                   field = DrawField({side, side}, draw, one ? Wild::kNever : Wild::kFarYs);
                   if (one) (draw.Chance(0.5) ? field->X() : field->Y())[draw.Int(0, side * side - 1)] = FarValue(draw);
                 } else {
                   field = DrawField(SizeOf(input), draw);
                 }
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 double first = Sensible(draw, -2, 2), second = Sensible(draw, -2, 2);
                 if (own_frames && draw.Chance(0.3)) (draw.Chance(0.5) ? first : second) = FarFactor(draw);
                 const auto interpolation = draw.Chance(0.7) ? draw.Pick<koJXInterpolationType>(kWarpInterpolations)
                                                             : draw.Value<koJXInterpolationType>();
                 const int border[4] = {int(draw.Int(0, 3)), int(draw.Int(0, 3)), int(draw.Int(0, 3)),
                                        draw.Chance(0.9) ? int(draw.Int(0, 3)) : draw.Value<int>()};
                 const unsigned mode = DrawMode(draw);
                 draw.log << " factors " << first << " " << second << " interpolation " << int(interpolation)
                          << " border " << border[0] << " " << border[1] << " " << border[2] << " " << border[3];
                 return [=](unsigned) {
                   const bool ok = koJXWarpImage(input, field->X(), field->Y(), first, second, interpolation, border[0],
                                                 border[1], border[2], border[3], output, nullptr, placement.Roi(),
                                                 placement.Offset(), mode) == oxelResultOk;
                   own->Check();
                   return ok;
                 };
               }),
      // The field is the first frame's size, whatever the output's. Now and then the frames and the output are the
      // call's own, square and of a few hundred a side, with usual vectors and a factor or the mix far or not a
      // number: every displaced cell's box then covers the frame.
      JoinCall("koJXWarpAndBlendImages", 2, true, kWarped,
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Function {
                 auto own = std::make_shared<OwnImages>();
                 IWGImage* inputs[2] = {scene.inputs[0], scene.inputs[1]};
                 IWGImage* output = scene.output;
                 const bool own_frames = draw.Chance(0.05);
                 if (own_frames) {
                   const int side = int(draw.Int(100, 220));
                   const _hmwUID format = draw.Pick<_hmwUID>(kWarped);
                   inputs[0] = own->Add(draw, "first", format, {side, side}, false);
                   inputs[1] = own->Add(draw, "second", format, {side, side}, false);
                   output = own->Add(draw, "output", format, {side, side}, true);
                 }
                 const std::shared_ptr<GuardedField> field =
                     DrawField(SizeOf(inputs[0]), draw, own_frames ? Wild::kNever : Wild::kNowAndThen);
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 const int warp = draw.Chance(0.8);
                 double first = draw.Value<double>(), second = draw.Value<double>(), mix = draw.Value<double>();
                 if (own_frames) {
                   first = Sensible(draw, -2, 2), second = Sensible(draw, -2, 2), mix = Sensible(draw, 0, 1, 0.125);
                   const int far = int(draw.Int(0, 2));
                   (far == 0 ? first : far == 1 ? second : mix) = FarFactor(draw);
                 }
                 const int use_mask = draw.Chance(0.5);
                 const unsigned mode = DrawMode(draw);
                 draw.log << " warp " << warp << " factors " << first << " " << second << " mix " << mix << " mask "
                          << use_mask;
                 return [=](unsigned) {
                   const bool ok = koJXWarpAndBlendImages(inputs[0], inputs[1], warp, field->X(), field->Y(), first,
                                                          second, mix, use_mask, 0, 0, 0, 0, output, nullptr,
                                                          placement.Roi(), placement.Offset(), mode) == oxelResultOk;
                   own->Check();
                   return ok;
                 };
               }),
      // Points anywhere, a few far outside the field or not numbers at all. Now and then the field is square, of a few
      // hundred a side, or long and a few rows high, with one point far outside it, or a few whose x or y alone is far
      // or not a number, or with a tenth of its vectors' y so (DrawField's wild fields): each cell must still look
      // only at the points near it. Of the far points, some lie a few lengths of the field away, where its rings
      // reach: they must cost the rings only the cells near them. A square field whose length, drawn but not used,
      // is past 1150 is some 570 x 370 instead, with about a point and a vector in a hundred far, infinite or not a
      // number: the far points crowd every other into one bucket, and a cell whose corners are not all finite must
      // still look only at the points that it may take.
      JoinCall("koJXWarpPoints", 0, false, {},
               [](const Scene&, bool, Draw& draw) -> Call::Made {
                 koJXVector2l size(int(draw.Int(0, 40)), int(draw.Int(0, 40)));
                 const bool large = draw.Chance(0.3);
                 bool odd = false;
                 if (large) {
                   const int side = int(draw.Int(100, 220)), length = int(draw.Int(400, 1200)),
                             rows = int(draw.Int(2, 5));
                   size = draw.Chance(0.6)   ? koJXVector2l(side, side)
                          : draw.Chance(0.5) ? koJXVector2l(length, rows)
                                             : koJXVector2l(rows, length);
                   odd = size.x == size.y && length > 1150;
                   if (odd) size = koJXVector2l(length - 600, 300 + 20 * rows);
                 }
                 // Of the large fields: none far, one point, about one point in a hundred with x or y far, or a
                 // tenth of the vectors' y.
                 static const int kFarKinds[] = {0, 1, 2, 2, 2, 2, 3, 3};
                 const int picked_far_kind = large ? draw.Pick<int>(kFarKinds) : 0;
                 const int far_kind = odd ? 2 : picked_far_kind;
                 const std::shared_ptr<GuardedField> field = DrawField(size, draw,
                                                                       !large          ? Wild::kNowAndThen
                                                                       : odd           ? Wild::kFewOdd
                                                                       : far_kind == 3 ? Wild::kFarYs
                                                                                       : Wild::kNever);
                 const int64_t count = int64_t{size.x} * size.y;
                 auto points = std::make_shared<GuardedField>(count), moved = std::make_shared<GuardedField>(count);
                 draw.Frame(count);
                 const bool far_in_x = draw.Chance(0.25);
                 const int64_t the_far_one = count > 0 ? draw.Int(0, count - 1) : 0;
                 for (int64_t n = 0; n < count; ++n) {
                   if (large) {
                     points->X()[n] = double(n % size.x) + double(draw.Int(-300, 300)) / 100;
                     points->Y()[n] = double(n / size.x) + double(draw.Int(-300, 300)) / 100;
                     if ((far_kind == 1 && n == the_far_one) || (far_kind == 2 && draw.Chance(0.01))) {
                       const double lengths = double(draw.Int(-300, 300)) / 100;
                       (far_in_x ? points->X() : points->Y())[n] =
                           draw.Chance(0.1) ? lengths * std::max(size.x, size.y) : FarValue(draw);
                     }
                     continue;
                   }
                   const bool far = draw.Chance(0.05);
                   points->X()[n] = far ? draw.Value<double>() : double(n % size.x) + double(draw.Int(-50, 50)) / 100;
                   points->Y()[n] = far ? draw.Value<double>() : double(n / size.x) + double(draw.Int(-50, 50)) / 100;
                 }
                 if (large) draw.log << " far " << far_kind << (far_in_x ? " in x" : " in y");
                 // On a large field, factors far from 0 to 1 in one case of five.
                 const bool any_factors = !large || draw.Chance(0.2);
                 const double first =
                     draw.Chance(any_factors ? 0.8 : 1) ? double(draw.Int(0, 4)) / 4 : draw.Value<double>();
                 const double second =
                     draw.Chance(any_factors ? 0.8 : 1) ? double(draw.Int(0, 4)) / 4 : draw.Value<double>();
                 const std::optional<koJXBbox2l> roi =
                     draw.Chance(0.3) ? std::optional(draw.Value<koJXBbox2l>()) : std::nullopt;
                 draw.log << " factors " << first << " " << second;
                 // The hashes take the code and every bit of the results, NaN payloads and the zeros left in
                 // place included.
                 auto code = std::make_shared<int>(0);
                 const auto call = [=](unsigned) {
                   *code = koJXWarpPoints(size.x, size.y, field->X(), field->Y(), first, second, points->X(),
                                          points->Y(), moved->X(), moved->Y(), nullptr, roi ? &*roi : nullptr);
                   return true;
                 };
                 return Call::Made(call, MovedPoints(code, moved, count));
               }),
      // Points moved by a grid of the vector warp's own offsets and spacings, which the tools never set. Now and then
      // the grid lies far from 0, or its vectors cancel its spacing along x, so that its nodes crowd one column, with
      // its points about their places at rest and one in a hundred far: each cell must still look only at the points
      // near it, as it does at 0, where a margin in proportion to the distance from 0 once held every point.
      JoinCall(
          "koJXVectorWarp::TransformPoints", 0, false, {},
          [](const Scene&, bool, Draw& draw) -> Call::Made {
            koJXVector2l size(int(draw.Int(0, 40)), int(draw.Int(0, 8)));
            const bool large = draw.Chance(0.3);
            if (large) {
              const int length = int(draw.Int(100, 200)), rows = int(draw.Int(2, 5));
              size = draw.Chance(0.7) ? koJXVector2l(length, rows) : koJXVector2l(rows, length);
            }
            static const double kFarOffsets[] = {1e12, -2.5e16, 4503599627370497.0, -1e20, 3e300};
            const auto offset = [&](double far_share) {
              return draw.Chance(far_share) ? draw.Pick<double>(kFarOffsets)
                     : draw.Chance(0.9)     ? double(draw.Int(-8, 8)) / 4
                                            : draw.Value<double>();
            };
            const auto spacing = [&] {
              return draw.Chance(0.7) ? 1.0 : draw.Chance(0.9) ? double(draw.Int(-8, 16)) / 4 : draw.Value<double>();
            };
            const double offset_x = offset(0.4), offset_y = offset(0.1);
            const double spacing_x = spacing(), spacing_y = spacing();
            const double source = draw.Chance(0.8) ? double(draw.Int(0, 4)) / 4 : FarFactor(draw);
            const double target = draw.Chance(0.8) ? double(draw.Int(0, 4)) / 4 : draw.Value<double>();
            const int extrapolate = draw.Chance(0.9);
            const std::shared_ptr<GuardedField> field = DrawField(size, draw, large ? Wild::kNever : Wild::kNowAndThen);
            const int64_t count = int64_t{size.x} * size.y;
            const bool cancel = draw.Chance(0.5) && std::isfinite(source) && source != 0;
            for (int64_t n = 0; cancel && n < count; ++n) {
              field->X()[n] = field->X()[n] / 30 - double(n % size.x) * spacing_x / source;
            }
            auto points = std::make_shared<GuardedField>(count), moved = std::make_shared<GuardedField>(count);
            draw.Frame(count);
            const bool far_in_x = draw.Chance(0.25);
            for (int64_t n = 0; n < count; ++n) {
              points->X()[n] = offset_x + (double(n % size.x) + double(draw.Int(-300, 300)) / 100) * spacing_x;
              points->Y()[n] = offset_y + (double(n / size.x) + double(draw.Int(-300, 300)) / 100) * spacing_y;
              if (draw.Chance(0.01)) (far_in_x ? points->X() : points->Y())[n] = FarValue(draw);
            }
            draw.log << " offsets " << offset_x << " " << offset_y << " spacings " << spacing_x << " " << spacing_y
                     << (cancel ? " cancelled" : "") << " factors " << source << " " << target << " extrapolate "
                     << extrapolate;
            auto code = std::make_shared<int>(0);
            const auto call = [=](unsigned) {
              koJXVectorWarp warp;
              warp.SetExtrapolate(extrapolate);
              warp.SetVectors(field->X(), field->Y(), size.x, size.y, 1, size.x, 1, size.x, offset_x, offset_y,
                              spacing_x, spacing_y);
              warp.SetWarpFactors(source, target);
              *code = warp.TransformPoints(int(count), points->X(), points->Y(), moved->X(), moved->Y());
              return true;
            };
            return Call::Made(call, MovedPoints(code, moved, count));
          }),
      // Mostly on images that the scope takes (one format and size, whole lines, widths from a few to past the
      // four-at-a-time rows); the scene's images show the refusals. Every slot and type, the levels, steps, permilles,
      // the vectorscope's width ratio to the ends of int and the layout fields are drawn as a careless host passes
      // them, so that about one call in four draws and the rest are refused for a field out of range. A refused call
      // must leave the scope's image as it was. Four cases for another call's one, so that a short run draws each
      // slot and type a few times.
      JoinCall(
          "ZarnVectorScope::Waveform", 1, true, kScoped,
          [](const Scene& scene, bool, Draw& draw) -> Call::Function {
            auto own = std::make_shared<OwnImages>();
            _hmwUID format{};
            if (scene.inputs[0]) scene.inputs[0]->GetFormat(&format);
            const bool rgb = !oxelIsFormatYCC422(format);
            IWGImage* source = scene.inputs[0];
            IWGImage* scope = scene.output;
            koJXVector2l size = SizeOf(source);
            if (draw.Chance(0.75)) {
              size = {int(draw.Chance(0.85) ? draw.Int(2, 160) : draw.Int(0, 700)),
                      int(draw.Chance(0.9) ? draw.Int(2, 48) : draw.Int(0, 3))};
              if (!rgb && draw.Chance(0.9)) size.x &= ~1;
              const bool in_place = draw.Chance(0.1);
              source = own->Add(draw, "source", format, size, in_place, false);
              scope = in_place ? source : own->Add(draw, "scope", format, size, true, false);
            }
            ZarnVectorScope::WaveformInfo info;
            const auto careless = [&](int sensible) { return draw.Chance(0.5) ? sensible : draw.Value<int>(); };
            info.width = draw.Chance(0.9) ? size.x : careless(size.x + int(draw.Int(-2, 2)));
            info.height = draw.Chance(0.9) ? size.y : careless(size.y + int(draw.Int(-2, 2)));
            info.colorSpaceMode = draw.Chance(0.95) ? (rgb ? 2 : 0) : draw.Value<int>();
            info.componentsPerPixel = draw.Chance(0.95) ? (rgb ? 4 : 2) : draw.Value<int>();
            info.quad = draw.Chance(0.5);
            for (int& type : info.types) {
              type = draw.Chance(0.85) ? int(draw.Int(0, 11)) : careless(int(draw.Int(-2, 14)));
            }
            // Levels and percents: often anything.
            for (int* level : {&info.intensity, &info.graticuleOpacity, &info.ycHighPercent, &info.ycLowPercent,
                               &info.lumaHighPercent, &info.lumaLowPercent, &info.redMax, &info.redMin, &info.greenMax,
                               &info.greenMin, &info.blueMax, &info.blueMin}) {
              if (draw.Chance(0.25)) *level = careless(int(draw.Int(-300, 300)));
            }
            for (int* flag : {&info.useRowWindow, &info.targets100, &info.setup, &info.colorTrace, &info.showSource,
                              &info.opaque, &info.stacked, &info.dimColors}) {
              *flag = draw.Chance(0.9) ? int(draw.Chance(0.5)) : draw.Value<int>();
            }
            for (int* step : {&info.colStep, &info.rowStep}) {
              if (draw.Chance(0.3)) *step = careless(int(draw.Int(0, 9)));
            }
            for (int* permille :
                 {&info.colStartPermille, &info.rowStartPermille, &info.colCountPermille, &info.rowCountPermille}) {
              if (draw.Chance(0.3)) *permille = careless(int(draw.Int(-10, 1010)));
            }
            if (draw.Chance(0.1)) info.originX = careless(int(draw.Int(-2, 4)));
            if (draw.Chance(0.1)) info.originY = careless(int(draw.Int(-2, 4)));
            if (draw.Chance(0.5)) {
              constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
              static const std::array<std::pair<int, int>, 12> kRatios = {{{kMin, 1},
                                                                           {kMax, 1},
                                                                           {1, kMax},
                                                                           {kMin, -1},
                                                                           {kMin, kMax},
                                                                           {-8, 3},
                                                                           {8, -3},
                                                                           {0, 3},
                                                                           {1, 1},
                                                                           {1000, 1},
                                                                           {1, 1000},
                                                                           {8, 0}}};
              std::tie(info.aspectNum, info.aspectDen) = draw.Chance(0.8)
                                                             ? draw.Pick<std::pair<int, int>>(kRatios)
                                                             : std::pair(draw.Value<int>(), draw.Value<int>());
            }
            info.videoStandard = draw.Chance(0.8) ? int(draw.Int(0, 4)) : draw.Value<int>();
            info.upperField = uint8_t(draw.Chance(0.5));
            info.rec709 = uint8_t(draw.Chance(0.5));
            if (draw.Chance(0.3))
              info.displayAspect = draw.Chance(0.5) ? double(draw.Int(1, 40)) / 10 : draw.Value<double>();
            for (float* range : {&info.lumaOffset, &info.lumaRange, &info.chromaOffset, &info.chromaRange,
                                 &info.rgbOffset, &info.rgbRange}) {
              if (draw.Chance(0.1)) *range = draw.Value<float>();
            }
            if (draw.Chance(0.05)) {
              for (int8_t& index : info.rgbIndex) index = int8_t(draw.Int(-1, 4));
              for (int8_t& index : info.yuvIndex) index = int8_t(draw.Int(-1, 4));
            }
            info.dither = uint8_t(draw.Chance(0.5));
            info.tenBitLabels = uint8_t(draw.Chance(0.2));
            draw.log << " " << info.width << "x" << info.height << " quad " << info.quad << " types " << info.types[0]
                     << " " << info.types[1] << " " << info.types[2] << " " << info.types[3] << " " << info.types[4]
                     << " ratio " << info.aspectNum << "/" << info.aspectDen << " steps " << info.colStep << " "
                     << info.rowStep << " standard " << info.videoStandard;
            return [=](unsigned) mutable {
              const int result = ZarnVectorScope::Waveform(Planes(source), info, Planes(scope));
              own->Check();
              if (result != 0 && result != oxelResultOutOfMemory && own->Changed(scope)) {
                throw std::runtime_error("a refused scope wrote into its image");
              }
              return result == 0;
            };
          },
          4),
      // ---- The one-call effects: the scene's images, the third a mask where the call takes one.
      JoinCall("koJXCompositeImage", 3, true, kCommon,
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Function {
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 const auto blending = koJXBlendingMode(draw.Chance(0.9) ? draw.Int(-2, 80) : draw.Value<int>());
                 const double mix = Sensible(draw, 0, 1);
                 const int premultiplied_b = draw.Chance(0.5), premultiplied_a = draw.Chance(0.5);
                 const auto alpha = draw.Value<koJXAlphaMode>();
                 IWGImage* const mask = DrawMask(scene, 2, draw);
                 const koJXImageChannel channel = DrawChannel(draw);
                 const unsigned mode = DrawMode(draw);
                 const bool automatic = draw.Chance(0.5);
                 draw.log << " blending " << int(blending) << " mix " << mix << " alpha " << int(alpha);
                 return [=](unsigned concurrency) {
                   if (automatic) {
                     return koJXCompositeImage(scene.inputs[1], scene.inputs[0], scene.output, blending, mix,
                                               premultiplied_b, premultiplied_a, alpha, mask, channel, placement.Roi(),
                                               placement.Offset(), mode) == oxelResultOk;
                   }
                   return koJXCompositeImage(scene.inputs[1], scene.inputs[0], scene.output, blending, mix,
                                             premultiplied_b, premultiplied_a, alpha, mask, channel, placement.Roi(),
                                             placement.Offset(), mode, concurrency) == oxelResultOk;
                 };
               }),
      JoinCall("koJXCopyOverImage", 3, true, kCommon,
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Function {
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 IWGImage* const mask = draw.Chance(0.8) ? scene.inputs[2] : nullptr;
                 const koJXImageChannel channel = DrawChannel(draw);
                 const unsigned mode = DrawMode(draw);
                 return [=](unsigned) {
                   return koJXCopyOverImage(scene.inputs[1], scene.inputs[0], scene.output, mask, channel,
                                            placement.Roi(), placement.Offset(), mode) == oxelResultOk;
                 };
               }),
      JoinCall("koJXBlendImage", 3, true, kCommon,
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Function {
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 const double alpha = Sensible(draw, -1, 2);
                 IWGImage* const mask = DrawMask(scene, 2, draw);
                 const koJXImageChannel channel = DrawChannel(draw);
                 const unsigned mode = DrawMode(draw);
                 draw.log << " alpha " << alpha;
                 return [=](unsigned concurrency) {
                   return koJXBlendImage(scene.inputs[1], scene.inputs[0], scene.output, alpha, mask, channel,
                                         placement.Roi(), placement.Offset(), mode, concurrency) == oxelResultOk;
                 };
               }),
      JoinCall("koJXColorBlendImage", 2, true, kCommon,
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Function {
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 const koJXColor color = draw.Value<koJXColor>();
                 const double alpha = Sensible(draw, -1, 2);
                 IWGImage* const mask = DrawMask(scene, 1, draw);
                 const koJXImageChannel channel = DrawChannel(draw);
                 const unsigned mode = DrawMode(draw);
                 draw.log << " alpha " << alpha;
                 return [=](unsigned) {
                   return koJXColorBlendImage(scene.inputs[0], scene.output, color, alpha, mask, channel,
                                              placement.Roi(), placement.Offset(), mode) == oxelResultOk;
                 };
               }),
      // The tables of the effect's default sizes, each left out now and then; curves mostly a ramp.
      JoinCall("koJXPrimaryColorCorrection", 1, true, kCommon,
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Function {
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 const auto curve = [&](size_t entries, unsigned top) -> std::shared_ptr<std::vector<uint16_t>> {
                   if (draw.Chance(0.3)) return nullptr;
                   auto table = std::make_shared<std::vector<uint16_t>>(entries);
                   const bool wild = draw.Chance(0.2);
                   for (size_t i = 0; i < entries; ++i) {
                     (*table)[i] = wild ? uint16_t(draw.Bits()) : uint16_t(i * top / entries);
                   }
                   return table;
                 };
                 const auto matrices = [&](size_t count) -> std::shared_ptr<std::vector<double>> {
                   if (draw.Chance(0.4)) return nullptr;
                   auto table = std::make_shared<std::vector<double>>(16 * count);
                   const bool wild = draw.Chance(0.2);
                   for (size_t i = 0; i < table->size(); ++i) {
                     (*table)[i] = wild && draw.Chance(0.05) ? draw.Value<double>() : (i % 5 == 0 ? 1.0 : 0.0);
                   }
                   return table;
                 };
                 const auto luma = curve(4096, 4096), red = curve(8192, 8192), green = curve(8192, 8192),
                            blue = curve(8192, 8192);
                 const auto levels = matrices(4096), color = matrices(1);
                 const double clips[4] = {Sensible(draw, -1, 0), Sensible(draw, 0.5, 2), Sensible(draw, -1, 0),
                                          Sensible(draw, 0.5, 2)};
                 const int scale_chroma = draw.Chance(0.5);
                 const unsigned mode = DrawMode(draw);
                 draw.log << " tables" << (luma ? " luma" : "") << (red ? " red" : "") << (levels ? " levels" : "")
                          << (color ? " matrix" : "") << " clips " << clips[0] << " " << clips[1] << " " << clips[2]
                          << " " << clips[3];
                 const auto data = [](const auto& table) { return table ? table->data() : nullptr; };
                 return [=](unsigned) {
                   return koJXPrimaryColorCorrection(scene.inputs[0], scene.output, data(luma), data(red), data(green),
                                                     data(blue), data(levels), data(color), clips[0], clips[1],
                                                     clips[2], clips[3], scale_chroma, placement.Roi(),
                                                     placement.Offset(), mode) == oxelResultOk;
                 };
               }),
      JoinCall("koJXSecondaryColorCorrection", 1, true, kCommon,
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Function {
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 std::shared_ptr<std::vector<uint32_t>> table;
                 if (draw.Chance(0.9)) {
                   table = std::make_shared<std::vector<uint32_t>>(128 * 128);
                   const bool wild = draw.Chance(0.3);
                   for (uint32_t& word : *table) {
                     word = wild ? uint32_t(draw.Bits()) : (512u << 10 | 512u | uint32_t(draw.Int(0, 3)) << 20);
                   }
                 }
                 const unsigned mode = DrawMode(draw);
                 draw.log << (table ? " table" : " no table");
                 return [=](unsigned) {
                   return koJXSecondaryColorCorrection(scene.inputs[0], scene.output, table ? table->data() : nullptr,
                                                       placement.Roi(), placement.Offset(), mode) == oxelResultOk;
                 };
               }),
      JoinCall("koJXBlurImage", 1, true, kCommon,
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Function {
                 auto own = std::make_shared<OwnImages>();
                 IWGImage* input = scene.inputs[0];
                 IWGImage* output = scene.output;
                 Placement placement = DrawPlacement(scene, set_roi, draw);
                 const auto type = draw.Chance(0.9) ? koJXBlurType(draw.Int(1, 8)) : draw.Value<koJXBlurType>();
                 auto edge = draw.Value<koJXEdgeMode>();
                 std::optional<koJXColor> edge_color = DrawColor(draw);
                 double radius_x = Sensible(draw, 0, 12, 0.5);
                 double radius_y = draw.Chance(0.5) ? radius_x : Sensible(draw, 0, 12, 0.5);
                 double degree = draw.Chance(0.8) ? Sensible(draw, 0, 4) : double(NotFinite(draw));
                 unsigned mode = DrawMode(draw);
                 if (DrawBlurReach(draw, type, radius_x, radius_y, degree) != BlurReach::kUsual) {
                   // A small frame that every type takes, whole, within its edges.
                   static const _hmwUID kBlurred[] = {OXELUID_RGBA_RAW_32, OXELUID_RGBA_RAW_64, OXELUID_MONO_RAW_8,
                                                      OXELUID_MONO_RAW_16};
                   const _hmwUID format = draw.Pick<_hmwUID>(kBlurred);
                   const koJXVector2l size(int(draw.Int(4, 40)), int(draw.Int(4, 40)));
                   input = own->Add(draw, "input", format, size, false);
                   output = own->Add(draw, "output", format, size, true);
                   placement = {};
                   edge = koJXEdgeMode(draw.Int(1, 4));
                   mode = koJXModeAllChannels;
                 }
                 draw.log << " type " << int(type) << " edge " << int(edge) << " radii " << radius_x << " " << radius_y
                          << " degree " << degree;
                 return [=](unsigned) mutable {
                   const bool ok =
                       koJXBlurImage(input, output, type, edge, edge_color ? &*edge_color : nullptr, radius_x, radius_y,
                                     degree, placement.Roi(), placement.Offset(), mode) == oxelResultOk;
                   own->Check();
                   return ok;
                 };
               }),
      JoinCall("koJXInvertImage", 1, true, kCommon,
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Function {
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 const unsigned mode = DrawMode(draw);
                 return [=](unsigned concurrency) {
                   return koJXInvertImage(scene.inputs[0], scene.output, placement.Roi(), placement.Offset(), mode,
                                          concurrency) == oxelResultOk;
                 };
               }),
      // A cube of the size that the call says, its points mostly in range.
      JoinCall("koJX3DLUTImage", 1, true, kCommon,
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Function {
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 static const unsigned kSides[] = {0, 1, 2, 3, 5, 17, 33};
                 const unsigned side = draw.Pick<unsigned>(kSides);
                 auto cube = std::make_shared<std::vector<float>>(std::max<size_t>(1, size_t{side} * side * side * 3));
                 const bool wild = draw.Chance(0.2);
                 for (float& value : *cube) {
                   value = wild && draw.Chance(0.1) ? draw.Value<float>() : float(draw.Int(0, 1000)) / 1000;
                 }
                 const auto low = float(Sensible(draw, -1, 0.5)), high = float(Sensible(draw, 0.5, 2));
                 const auto interpolation = draw.Value<koJX3LUTInterpolationType>();
                 const unsigned mode = DrawMode(draw);
                 draw.log << " side " << side << " range " << low << " " << high << " interpolation "
                          << int(interpolation);
                 return [=](unsigned) {
                   return koJX3DLUTImage(scene.inputs[0], scene.output, side ? cube->data() : nullptr, side, low, high,
                                         interpolation, placement.Roi(), placement.Offset(), mode) == oxelResultOk;
                 };
               }),
      // Four tables of the size that the call says (65536 for indexing by half-float codes), each left out now and
      // then.
      JoinCall("koJX1DLUTImage", 1, true, kCommon,
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Function {
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 static const unsigned kSizes[] = {0, 1, 2, 3, 16, 256, 1024, 65536};
                 const unsigned size = draw.Pick<unsigned>(kSizes);
                 std::array<std::shared_ptr<std::vector<float>>, 4> tables;
                 const bool wild = draw.Chance(0.2);
                 for (auto& table : tables) {
                   if (draw.Chance(0.2)) continue;
                   table = std::make_shared<std::vector<float>>(size);
                   for (unsigned i = 0; i < size; ++i) {
                     (*table)[i] = wild && draw.Chance(0.05) ? draw.Value<float>() : float(i) / float(size);
                   }
                 }
                 auto ranges = std::make_shared<std::array<float, 8>>();
                 for (int i = 0; i < 4; ++i) {
                   (*ranges)[i] = float(Sensible(draw, -1, 0.5));
                   (*ranges)[4 + i] = float(Sensible(draw, 0.5, 2));
                 }
                 const auto interpolation = draw.Value<koJXLUTInterpolationType>();
                 const auto extrapolation = draw.Value<koJXLUTExtrapolationType>();
                 const unsigned mode = DrawMode(draw);
                 draw.log << " size " << size << " interpolation " << int(interpolation) << " extrapolation "
                          << int(extrapolation);
                 const auto data = [](const auto& table) { return table ? table->data() : nullptr; };
                 return [=](unsigned) {
                   return koJX1DLUTImage(scene.inputs[0], scene.output, data(tables[0]), data(tables[1]),
                                         data(tables[2]), data(tables[3]), size, ranges->data(), ranges->data() + 4,
                                         interpolation, extrapolation, placement.Roi(), placement.Offset(),
                                         mode) == oxelResultOk;
                 };
               }),
      JoinCall("koJXPremultiplyImage", 1, true, kCommon,
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Function {
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 const unsigned mode = DrawMode(draw);
                 return [=](unsigned) {
                   return koJXPremultiplyImage(scene.inputs[0], scene.output, mode, placement.Roi(),
                                               placement.Offset()) == oxelResultOk;
                 };
               }),
      // Into a new image, which the call hands back and the test releases; the hashes take what the call wrote of it.
      JoinCall("koJXUnpremultiplyImage", 1, false, kCommon,
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Made {
                 const koJXBbox2l roi = set_roi ? scene.roi : draw.Value<koJXBbox2l>();
                 const bool second = draw.Chance(0.5);
                 const unsigned mode = DrawMode(draw);
                 auto received = std::make_shared<std::vector<double>>();
                 const auto call = [=](unsigned) {
                   Result result;
                   const int code = koJXUnpremultiplyImage(scene.inputs[0], second ? IID_IWGImage2 : IID_IWGImage,
                                                           result.Receive(second), mode, roi);
                   *received = {double(code)};
                   if (code == oxelResultOk) {
                     const std::vector<double> written = result.WrittenPart(mode, roi);
                     received->insert(received->end(), written.begin(), written.end());
                   }
                   return code == oxelResultOk;
                 };
                 return Call::Made(call, [=] { return *received; });
               }),
      JoinCall("koJXGenerateAlpha", 2, true, kCommon,
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Function {
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 const int invert = draw.Chance(0.5);
                 const auto operation = draw.Value<koJXGenerateAlphaMode>();
                 const auto model = draw.Value<oxelColorModel>();
                 const unsigned mode = DrawMode(draw);
                 draw.log << " operation " << int(operation) << " model " << int(model);
                 return [=](unsigned concurrency) {
                   return koJXGenerateAlpha(scene.inputs[0], scene.inputs[1], scene.output, invert, operation, model,
                                            mode, placement.Roi(), placement.Offset(), concurrency) == oxelResultOk;
                 };
               }),
      JoinCall("koJXPanZoomHelper", 1, true, kCommon,
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Function {
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 const double scale_x = Sensible(draw, -2, 4), scale_y = Sensible(draw, -2, 4);
                 const double offset_x = Sensible(draw, -20, 20), offset_y = Sensible(draw, -20, 20);
                 const auto interpolation = draw.Value<koJXInterpolationType>();
                 const double filtering = Sensible(draw, -1, 4);
                 const std::optional<koJXColor> color = DrawColor(draw);
                 const unsigned mode = DrawMode(draw);
                 draw.log << " scales " << scale_x << " " << scale_y << " offsets " << offset_x << " " << offset_y
                          << " interpolation " << int(interpolation) << " filtering " << filtering;
                 return [=](unsigned concurrency) {
                   return koJXPanZoomHelper(scene.inputs[0], scene.output, scale_x, scale_y, offset_x, offset_y,
                                            interpolation, filtering, placement.Roi(), placement.Offset(), mode,
                                            color ? &*color : nullptr, concurrency) == oxelResultOk;
                 };
               }),
      // The front, a back now and then, and a mask; a picture mostly in view.
      JoinCall("koJXPerspectiveTransformImage", 3, true, kCommon,
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Function {
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 koJXPerspectiveTransformInfo info = {};
                 info.rotationX = Sensible(draw, -60, 60, 15);
                 info.rotationY = Sensible(draw, -60, 60, 15);
                 info.rotationZ = Sensible(draw, -180, 180, 30);
                 info.scaleX = Sensible(draw, -2, 2);
                 info.scaleY = Sensible(draw, -2, 2);
                 info.centerX = Sensible(draw, 0, 40, 4);
                 info.centerY = Sensible(draw, 0, 40, 4);
                 info.pivotDepth = Sensible(draw, -20, 20, 5);
                 info.translateX = Sensible(draw, -20, 20, 5);
                 info.translateY = Sensible(draw, -20, 20, 5);
                 info.distance = Sensible(draw, 0, 200, 25);
                 info.focalLength = draw.Chance(0.7) ? info.distance : Sensible(draw, 0, 200, 25);
                 IWGImage* const back = draw.Chance(0.6) ? scene.inputs[1] : nullptr;
                 IWGImage* const mask = DrawMask(scene, 2, draw);
                 const koJXImageChannel channel = DrawChannel(draw);
                 const auto interpolation = draw.Value<koJXInterpolationType>();
                 const auto clip = draw.Value<koJXClipMode>();
                 const unsigned mode = DrawMode(draw);
                 draw.log << " rotations " << info.rotationX << " " << info.rotationY << " " << info.rotationZ
                          << " scales " << info.scaleX << " " << info.scaleY << " distance " << info.distance
                          << " focal " << info.focalLength << (back ? " over a back" : "") << " interpolation "
                          << int(interpolation) << " clip " << int(clip);
                 return [=](unsigned) mutable {
                   double coefficients[9];
                   kojx::PerspectiveCoefficients(info, coefficients);
                   return koJXPerspectiveTransformImage(scene.inputs[0], back, scene.output, info, interpolation, clip,
                                                        mask, channel, placement.Roi(), placement.Offset(),
                                                        mode) == oxelResultOk;
                 };
               }),
      // ---- Scaling and rendering, into a new image or into the scene's output, by the default functions or the
      // host's (here the ones they stand for).
      JoinCall("koJXScaleRegion", 1, false, kCommon,
               [](const Scene& scene, bool, Draw& draw) -> Call::Made {
                 koJXVector2l size = DrawNewSize(SizeOf(scene.inputs[0]), draw);
                 // Mostly rectangles that lie in the source and in the result, which the call takes; now and then
                 // any, most of which it refuses, as it does an empty one, or fails to copy, as one that leaves them.
                 const auto inside = [&](const koJXBbox2l& bounds) {
                   if (bounds.IsEmpty() || draw.Chance(0.3)) return draw.Value<koJXBbox2l>();
                   const int x = int(draw.Int(0, bounds.size.x - 1)), y = int(draw.Int(0, bounds.size.y - 1));
                   return koJXBbox2l(x, y, int(draw.Int(1, bounds.size.x - x)), int(draw.Int(1, bounds.size.y - y)));
                 };
                 const koJXBbox2l source_box = kojx::BoundsOf(scene.inputs[0]);
                 koJXBbox2l from = draw.Chance(0.3) ? source_box : inside(source_box);
                 koJXBbox2l to = draw.Chance(0.3) ? from : inside(koJXBbox2l(0, 0, size.x, size.y));
                 ScaleOptions options = DrawScaleOptions(draw);
                 FarFiltering far;
                 if (far.Draw(draw, options, size)) {
                   from = kojx::BoundsOf(far.source);
                   to = {0, 0, size.x, size.y};
                 }
                 draw.log << " into " << size.x << "x" << size.y << " from ";
                 PrintDrawn(draw.log, from);
                 draw.log << " to ";
                 PrintDrawn(draw.log, to);
                 IWGImage* const source = far.source ? far.source : scene.inputs[0];
                 // The result, all of it written, is given back through an argument: the hashes take it.
                 auto received = std::make_shared<std::vector<double>>();
                 const auto call = [=](unsigned concurrency, double filtering) {
                   Result result;
                   void** const out = result.Receive(options.second);
                   const int code =
                       options.own_functions
                           ? koJXScaleRegion(koJXPanZoomHelper, koJXConvertHelper, source, options.Iid(), out, size.x,
                                             size.y, from, to, options.interpolation, options.interlaced,
                                             options.swap_fields, options.merge_fields, filtering, concurrency)
                           : koJXScaleRegion(source, options.Iid(), out, size.x, size.y, from, to,
                                             options.interpolation, options.interlaced, options.swap_fields,
                                             options.merge_fields, filtering, concurrency);
                   *received = result.Reported();
                   return code == oxelResultOk;
                 };
                 const auto run = [=](unsigned concurrency) {
                   if (!far.source) return call(concurrency, options.filtering);
                   return far.Held(options.filtering, [&](double level) { return call(concurrency, level); });
                 };
                 return Call::Made(run, [=] { return *received; });
               }),
      JoinCall("koJXRenderImage", 1, true, kCommon,
               [](const Scene& scene, bool, Draw& draw) -> Call::Made {
                 bool into_output = draw.Chance(0.5);
                 koJXVector2l size = DrawNewSize(SizeOf(scene.inputs[0]), draw);
                 double target[4] = {Sensible(draw, -20, 20, 0.5), Sensible(draw, -20, 20, 0.5),
                                     Sensible(draw, -4, 80, 0.5), Sensible(draw, -4, 80, 0.5)};
                 const std::optional<koJXColor> color = DrawColor(draw);
                 ScaleOptions options = DrawScaleOptions(draw);
                 FarFiltering far;
                 if (far.Draw(draw, options, size)) {
                   into_output = false;
                   const koJXBbox2l bounds = kojx::BoundsOf(far.source);
                   target[0] = bounds.offset.x, target[1] = bounds.offset.y;
                   target[2] = bounds.size.x, target[3] = bounds.size.y;
                 }
                 IWGImage* const source = far.source ? far.source : scene.inputs[0];
                 draw.log << (into_output ? " into the output" : " into a new image") << " target " << target[0] << " "
                          << target[1] << " " << target[2] << "x" << target[3];
                 auto received = std::make_shared<std::vector<double>>();
                 const auto call = [=](unsigned concurrency, double filtering) {
                   const koJXColor* const fill = color ? &*color : nullptr;
                   const koJXTransformFct transform = options.own_functions ? koJXPanZoomHelper : nullptr;
                   const koJXConvertFct convert = options.own_functions ? koJXConvertHelper : nullptr;
                   if (into_output) {
                     return koJXRenderImage(transform, convert, source, scene.output, options.interpolation,
                                            options.interlaced, options.swap_fields, options.merge_fields, filtering,
                                            fill, concurrency) == oxelResultOk;
                   }
                   Result result;
                   const int code = koJXRenderImage(
                       transform, convert, source, options.Iid(), result.Receive(options.second), target[0], target[1],
                       target[2], target[3], size.x, size.y, options.interpolation, options.interlaced,
                       options.swap_fields, options.merge_fields, filtering, fill, concurrency);
                   *received = result.Reported();
                   return code == oxelResultOk;
                 };
                 const auto run = [=](unsigned concurrency) {
                   if (!far.source) return call(concurrency, options.filtering);
                   return far.Held(options.filtering, [&](double level) { return call(concurrency, level); });
                 };
                 return Call::Made(run, [=] { return *received; });
               }),
      JoinCall("koJXScaleImage", 1, true, kCommon,
               [](const Scene& scene, bool, Draw& draw) -> Call::Made {
                 bool into_output = draw.Chance(0.5);
                 koJXVector2l size = DrawNewSize(SizeOf(scene.inputs[0]), draw);
                 ScaleOptions options = DrawScaleOptions(draw);
                 FarFiltering far;
                 if (far.Draw(draw, options, size)) into_output = false;
                 IWGImage* const source = far.source ? far.source : scene.inputs[0];
                 draw.log << (into_output ? " into the output" : " into a new image");
                 auto received = std::make_shared<std::vector<double>>();
                 const auto call = [=](unsigned concurrency, double filtering) {
                   const koJXTransformFct transform = options.own_functions ? koJXPanZoomHelper : nullptr;
                   const koJXConvertFct convert = options.own_functions ? koJXConvertHelper : nullptr;
                   if (into_output) {
                     return koJXScaleImage(transform, convert, source, scene.output, options.interpolation,
                                           options.interlaced, options.swap_fields, options.merge_fields, filtering,
                                           concurrency) == oxelResultOk;
                   }
                   Result result;
                   const int code =
                       koJXScaleImage(transform, convert, source, options.Iid(), result.Receive(options.second), size.x,
                                      size.y, options.interpolation, options.interlaced, options.swap_fields,
                                      options.merge_fields, filtering, concurrency);
                   *received = result.Reported();
                   return code == oxelResultOk;
                 };
                 const auto run = [=](unsigned concurrency) {
                   if (!far.source) return call(concurrency, options.filtering);
                   return far.Held(options.filtering, [&](double level) { return call(concurrency, level); });
                 };
                 return Call::Made(run, [=] { return *received; });
               }),
      // A YCbCrA picture over 4:2:2 video: mostly a picture that the call makes, of the base's depth.
      JoinCall("koJXDyadicPan", 2, true, kPanned,
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Function {
                 auto own = std::make_shared<OwnImages>();
                 IWGImage* pan = scene.inputs[1];
                 if (draw.Chance(0.7)) {
                   _hmwUID format{};
                   if (scene.inputs[0]) scene.inputs[0]->GetFormat(&format);
                   const int depth = oxelIsFormatFloat(format) ? 2 : oxelIsFormatS2_14(format) ? 1 : 0;
                   static const _hmwUID kPictures[] = {OXELUID_CbYCrA_8_4444, OXELUID_CbYCrA_S2_14_4444,
                                                       OXELUID_CbYCrA_FLOAT_4444};
                   const koJXVector2l size = SizeOf(scene.inputs[0]);
                   pan = own->Add(draw, "pan", kPictures[depth],
                                  draw.Chance(0.7) ? size : koJXVector2l(int(draw.Int(0, 70)), int(draw.Int(0, 70))),
                                  false);
                 }
                 const double pan_x = Sensible(draw, -8, 8), pan_y = Sensible(draw, -8, 8);
                 const unsigned mode = DrawMode(draw);
                 const std::optional<koJXBbox2l> roi = set_roi ? std::optional(scene.roi) : std::nullopt;
                 draw.log << " pan " << pan_x << " " << pan_y;
                 return [=](unsigned) {
                   const bool ok = koJXDyadicPan(scene.inputs[0], pan, scene.output, pan_x, pan_y, mode,
                                                 roi ? &*roi : nullptr) == oxelResultOk;
                   own->Check();
                   return ok;
                 };
               }),
      // ---- The motion and field tools.
      // Into a MONO_FLOAT measure that the call makes mostly, else the scene's output or none.
      JoinCall("koJXEstimateMotion", 2, true, kMoving,
               [](const Scene& scene, bool, Draw& draw) -> Call::Function {
                 auto own = std::make_shared<OwnImages>();
                 IWGImage* out = scene.output;
                 if (draw.Chance(0.7)) {
                   out = own->Add(draw, "measure", OXELUID_MONO_FLOAT, SizeOf(scene.inputs[0]), true);
                 } else if (draw.Chance(0.3)) {
                   out = nullptr;
                 }
                 const double low = Sensible(draw, 0, 4), high = draw.Chance(0.2) ? low : Sensible(draw, 0, 8);
                 const auto fields = unsigned(draw.Chance(0.8) ? 0x100 * draw.Int(0, 3) : draw.Bits());
                 draw.log << " measure " << low << " to " << high << " fields " << std::hex << fields << std::dec;
                 return [=](unsigned) {
                   const bool ok = koJXEstimateMotion(scene.inputs[0], scene.inputs[1], out, low, high, fields) == 0;
                   own->Check();
                   return ok;
                 };
               }),
      JoinCall("koJXMotionBasedInterpolateImages", 2, true, kMoving,
               [](const Scene& scene, bool, Draw& draw) -> Call::Function {
                 const double t = Sensible(draw, -0.5, 1.5);
                 const auto flags = unsigned(draw.Chance(0.8) ? 0x100 * draw.Int(0, 3) : draw.Bits());
                 draw.log << " at " << t << " flags " << std::hex << flags << std::dec;
                 return [=](unsigned) {
                   return koJXMotionBasedInterpolateImages(scene.inputs[0], scene.inputs[1], scene.output, t, flags) ==
                          0;
                 };
               }),
      JoinCall("koJXInterlaceFields", 2, true, kCommon,
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Function {
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 const unsigned mode = DrawMode(draw);
                 return [=](unsigned concurrency) {
                   return koJXInterlaceFields(scene.inputs[0], scene.inputs[1], scene.output, placement.Roi(),
                                              placement.Offset(), mode, concurrency) == oxelResultOk;
                 };
               }),
      // Into the scene's output, a second output that the call makes, or either alone; two comparison frames.
      JoinCall("koJXDeinterlaceFields", 3, true, kCommon,
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Function {
                 auto own = std::make_shared<OwnImages>();
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 _hmwUID format{};
                 if (scene.inputs[0]) scene.inputs[0]->GetFormat(&format);
                 IWGImage* const first = draw.Chance(0.8) ? scene.output : nullptr;
                 IWGImage* const second = draw.Chance(first ? 0.5 : 0.9)
                                              ? own->Add(draw, "out b", format, SizeOf(scene.inputs[0]), true)
                                              : nullptr;
                 const auto deinterlace = koJXDeinterlaceMode(draw.Chance(0.9) ? draw.Int(10, 19) : draw.Value<int>());
                 const double low = Sensible(draw, 0, 64, 4), high = Sensible(draw, 0, 128, 4);
                 const unsigned mode = DrawMode(draw);
                 draw.log << " deinterlace " << int(deinterlace) << " thresholds " << low << " " << high;
                 return [=](unsigned concurrency) {
                   const bool ok = koJXDeinterlaceFields(scene.inputs[0], first, second, deinterlace, scene.inputs[1],
                                                         scene.inputs[2], low, high, placement.Roi(),
                                                         placement.Offset(), mode, concurrency) == oxelResultOk;
                   own->Check();
                   return ok;
                 };
               }),
      // The crystal look on frames of its one format, mostly its own of whole lines and a few dozen pixels a side,
      // anti-aliased now and then; the cells, their randomness and the pixel aspect mostly usual, now and then
      // anything, and now and then far above the usual.
      JoinCall("Crystal", 1, true, {OXELUID_BGRA_RAW_32_VIDEO},
               [](const Scene& scene, bool, Draw& draw) -> Call::Function {
                 auto own = std::make_shared<OwnImages>();
                 IWGImage* source = scene.inputs[0];
                 IWGImage* target = scene.output;
                 ZarnVexor::CommonInfo common;
                 common.antiAlias = draw.Chance(0.4);
                 const bool own_frames = draw.Chance(0.8);
                 int own_width = 0;
                 if (own_frames) {
                   const koJXVector2l size(int(draw.Int(1, 70)), int(draw.Int(1, 70)));
                   own_width = size.x;
                   const bool in_place = draw.Chance(0.2);
                   source = own->Add(draw, "source", OXELUID_BGRA_RAW_32_VIDEO, size, in_place, false);
                   target = in_place ? source : own->Add(draw, "target", OXELUID_BGRA_RAW_32_VIDEO, size, true, false);
                   if (common.antiAlias) draw.Frame(4 * int64_t{size.x} * size.y);
                 }
                 if (draw.Chance(0.3)) {
                   for (double* margin :
                        {&common.marginLeft, &common.marginRight, &common.marginTop, &common.marginBottom}) {
                     *margin = draw.Chance(0.9) ? double(draw.Int(0, 8)) / 2 : draw.Value<double>();
                   }
                 }
                 common.pixelAspect = draw.Chance(0.8) ? double(draw.Int(50, 200)) / 100 : draw.Value<double>();
                 ZarnVexor::CrystalInfo info;
                 info.size = draw.Chance(0.8) ? double(draw.Int(5, 300)) : draw.Value<double>();
                 info.randomness = draw.Chance(0.8) ? double(draw.Int(0, 100)) : draw.Value<double>();
                 info.seed = draw.Chance(0.9) ? double(draw.Int(0, 100)) : draw.Value<double>();
                 if (draw.Chance(0.3)) {
                   // Of cells small enough that the frame holds many.
                   static const double kAspects[] = {1e4, 65536, 1e6}, kRandomness[] = {1e5, 1e6, 1e9};
                   const bool both = draw.Chance(0.2);
                   const bool aspect = draw.Chance(0.6);
                   info.size = double(draw.Int(5, 40));
                   if (both || aspect) common.pixelAspect = draw.Pick<double>(kAspects);
                   if (both || !aspect) info.randomness = draw.Pick<double>(kRandomness);
                 }
                 // Now and then a host that works out the inverse pixel aspect itself: mostly its own 1 / pixelAspect
                 // over a pixel aspect below the 10^-9 under which Init takes an inverse of 1, and mostly below 10^-15,
                 // where rows of seeds 2^62 rows and more beyond the frame still claim in it; now and then an inverse
                 // far from that. Mostly without anti-aliasing: where the cells are drawn directly, the call below
                 // holds them to the plain walk's.
                 std::optional<double> inverse;
                 if (draw.Chance(0.5)) {
                   const auto power = [&](int64_t low, int64_t high) {
                     return std::pow(10, double(draw.Int(low, high)) / 100);
                   };
                   common.antiAlias = draw.Chance(0.1);
                   common.pixelAspect = 1 / power(draw.Chance(0.2) ? 900 : 1500, 2500);
                   // Cells of a few thousandths of a pixel in lattices of a few rows, whose seeds reach a few pixels.
                   info.size = 1 / power(30, 200);
                   info.randomness = std::min(power(0, 1300), 1000 / info.size);
                   inverse = draw.Chance(0.7)   ? 1 / common.pixelAspect
                             : draw.Chance(0.5) ? power(900, 2500)
                                                : draw.Value<double>();
                   draw.log << " inverse aspect " << *inverse;
                 } else if (own_frames && draw.Chance(0.1)) {
                   // Now and then on its own frames a pixel aspect far below 1 with cells a small fraction of a pixel
                   // wide: lattices of 300 to 20,000 seeds a row, their rows a half to four rows of pixels apart,
                   // whose every row of pixels reaches nearly every seed with no vertical distance to it, and whose
                   // seeds reach one column either side.
                   const double columns = std::pow(10, double(draw.Int(250, 430)) / 100);
                   const double rows_apart = double(draw.Int(5, 40)) / 10;
                   info.size = 500 / columns;
                   info.randomness = double(draw.Int(0, 200));
                   common.pixelAspect = own_width * 0.001 * info.size / rows_apart;
                 }
                 draw.log << " anti-aliased " << common.antiAlias << " aspect " << common.pixelAspect << " size "
                          << info.size << " randomness " << info.randomness << " seed " << info.seed;
                 return [=](unsigned) {
                   ZarnVexor::CommonInfo record = common;
                   ZarnVexor::CrystalInfo parameters = info;
                   if (record.Init(Planes(target)) != ZarnVexor::kResultOk) return false;
                   if (inverse) record.invPixelAspect = *inverse;
                   // Where the cells are drawn directly and the plain walk over every seed is quick, they must be the
                   // walk's, drawn over what the output held.
                   std::vector<unsigned char> cells;
                   const int height = record.height;
                   const auto frame_buffer = [&](IWGImage* image) { return Planes(image)->GetPixelPtr(0, height - 1); };
                   const bool doubled = record.antiAlias && record.width >= 3 && record.height >= 3;
                   const double work = jxtest::PlainCrystalWork(record, parameters);
                   if (own_frames && !doubled && work > 0 && work < 5e6) {
                     const size_t bytes = 4 * size_t(record.width) * size_t(record.height);
                     const std::vector<unsigned char> before(frame_buffer(source), frame_buffer(source) + bytes);
                     cells.assign(frame_buffer(target), frame_buffer(target) + bytes);
                     jxtest::PlainCrystalCells(before.data(), cells.data(), record, parameters);
                   }
                   int result = ZarnVexor::kResultOk;
                   try {
                     result = ZarnVexor::Crystal(Planes(source), record, parameters, Planes(target));
                   } catch (int thrown) {
                     result = thrown;
                   }
                   own->Check();
                   if (result == ZarnVexor::kResultOk && !cells.empty() &&
                       !std::equal(cells.begin(), cells.end(), frame_buffer(target))) {
                     throw std::runtime_error("cells other than those of the plain walk over every seed");
                   }
                   return result == ZarnVexor::kResultOk;
                 };
               }),
      // The helper under every conversion: the scene's images, now and then a source whose attach was refused and
      // that a host passes on all the same, and into a destination of any format; regions of the source, anything,
      // or empty at the ends of int.
      JoinCall("koJXConvertHelper", 1, true, kPacked,
               [](const Scene& scene, bool, Draw& draw) -> Call::Function {
                 auto own = std::make_shared<OwnImages>();
                 static const std::vector<_hmwUID> formats = AllFormats();
                 std::shared_ptr<RefusedImage> refused;
                 IWGImage* source = scene.inputs[0];
                 IWGImage* destination = scene.output;
                 if (draw.Chance(0.2)) {
                   refused = std::make_shared<RefusedImage>(draw);
                   source = refused->Image();
                 }
                 if (draw.Chance(0.3)) {
                   const koJXVector2l size = source ? SizeOf(source) : koJXVector2l(8, 4);
                   destination = own->Add(draw, "destination", draw.Pick<_hmwUID>(formats), size, true);
                 }
                 koJXBbox2l region = source ? kojx::BoundsOf(source) : koJXBbox2l();
                 constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
                 static const koJXBbox2l kEmpty[] = {{kMin, 0, kMax, -1},
                                                     {kMin, 0, kMax, 0},
                                                     {0, kMin, -1, kMax},
                                                     {kMax, kMax, 0, 0},
                                                     {-1, 0, kMax, -1}};
                 if (draw.Chance(0.3)) {
                   region = draw.Pick<koJXBbox2l>(kEmpty);
                 } else if (draw.Chance(0.5)) {
                   region = draw.Value<koJXBbox2l>();
                 }
                 const koJXVector2l offset = draw.Chance(0.7) ? koJXVector2l() : draw.Value<koJXVector2l>();
                 const unsigned mode = DrawMode(draw);
                 const auto flags = unsigned(draw.Chance(0.8) ? draw.Int(0, 7) : draw.Bits());
                 draw.log << " region ";
                 PrintDrawn(draw.log, region);
                 draw.log << " at ";
                 PrintDrawn(draw.log, offset);
                 std::shared_ptr<RefusedImage> refused_destination;
                 if (draw.Chance(0.1)) {
                   refused_destination = std::make_shared<RefusedImage>(draw, "destination");
                   destination = refused_destination->Image();
                 }
                 return [=](unsigned concurrency) {
                   // The refused images live as long as the call.
                   IWGImage* const from = refused ? refused->Image() : source;
                   IWGImage* const to = refused_destination ? refused_destination->Image() : destination;
                   const bool ok =
                       koJXConvertHelper(from, to, flags, region, offset, mode, concurrency) == oxelResultOk;
                   own->Check();
                   for (const auto& image : {refused, refused_destination}) {
                     if (image) image->Check();
                   }
                   return ok;
                 };
               }),
      // The scene's output lies on the caller's memory, which takes no other format nor size: most cases keep its
      // format, and some convert into a copy of it that the library allocated, which takes any.
      JoinCall("koJXConvertImage", 1, true, {},
               [](const Scene& scene, bool set_roi, Draw& draw) -> Call::Function {
                 static const std::vector<_hmwUID> formats = AllFormats();
                 const auto choice = draw.Int(0, 9);
                 const _hmwUID format = choice < 4 && scene.output ? kojx::FormatOf(scene.output)
                                        : choice < 6               ? OXELUID_NULL
                                                                   : draw.Pick<_hmwUID>(formats);
                 const Placement placement = DrawPlacement(scene, set_roi, draw);
                 const unsigned mode = DrawMode(draw);
                 const auto flags = unsigned(draw.Chance(0.8) ? 0 : draw.Bits());
                 draw.log << " into " << FormatName(format) << " flags " << std::hex << flags << std::dec;
                 auto allocated = std::make_shared<iptr<IWGImage>>();
                 IWGImage* const source = scene.inputs[0];
                 const bool copies = source && scene.output &&
                                     (format == OXELUID_NULL || format == kojx::FormatOf(scene.output)) &&
                                     kojx::FormatOf(source) == kojx::FormatOf(scene.output);
                 const bool over = copies && source != scene.output && kojx::SharesMemory(source, scene.output);
                 if (scene.output && (draw.Chance(0.3) || (over && !draw.MayReach(kCopyOverMemoryOpen)))) {
                   koJXCloneImage(scene.output, IID_IWGImage, allocated->Receive());
                   draw.log << (*allocated ? " into a copy of the library's" : " (no copy)");
                 }
                 return [=](unsigned) {
                   IWGImage* const destination = *allocated ? allocated->Get() : scene.output;
                   return koJXConvertImage(scene.inputs[0], destination, format, flags, placement.Roi(),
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
