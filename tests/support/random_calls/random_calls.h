// The random-call test: effects called as a careless host would call them. An effect joins with one line in
// effect_table.cpp:
//
//   Join<koJXBlurImg>(),
//
// Its images, regions, mask, mode and default colour are drawn for it, and so is every setter below (JX_DRAWN_SETTERS)
// that it has and that takes plain values. A setter that takes anything else gets its values from a function of its
// own, which is the line's argument:
//
//   Join<koJXConvolveImg>({.draw = [](auto& convolve, Draw& draw) { ... }}),
//
// A case's time is held to its frames: the scene's images, and those that a draw makes or lends beside them, which it
// adds with Draw::Frame. A branch of a draw that reaches a fault still to be mended asks Draw::MayReach first, so that
// only JX_RANDOM_OPEN takes it until the mend is in.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "jx/base/geometry.h"
#include "jx/color/color.h"
#include "jx/processor/convert_processor.h"
#include "jx/processor/processor.h"
#include "support/effect_contract.h"

namespace jxtest {

/// The processor time of the process, of all its threads: other work on the machine does not lengthen it as it does
/// the wall clock.
inline double ProcessorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

/// The random source of one case, which also writes down what it drew, so that a failure can say what the case was.
class Draw {
 public:
  /// With `open_faults`, the branches that reach faults still to be mended are drawn too (JX_RANDOM_OPEN).
  explicit Draw(uint64_t seed, bool open_faults = false) : random_(seed), open_faults_(open_faults) {}

  uint64_t Bits() { return random_(); }
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
  /// In [low, high].
  int64_t Int(int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(random_); }
  template <class T>
  const T& Pick(std::span<const T> items) {
    return items[size_t(Int(0, int64_t(items.size()) - 1))];
  }

  /// A value as a careless host may pass one: mostly small and sensible, sometimes 0, negative, huge (to 1e300 and the
  /// ends of int and long), NaN or infinite.
  template <class T>
  T Value();

  /// Whether a branch of the draw that reaches `open_fault`, a fault seen and still to be mended, may be taken: always
  /// where it is null, else only under JX_RANDOM_OPEN, and then the case reports what it finds there rather than
  /// failing. Ask it after the chance of the branch, so that the draws of other cases stay as they were:
  ///
  ///   if (draw.Chance(0.1) && draw.MayReach(kFarPointsOpen)) ...
  bool MayReach(const char* open_fault) {
    if (!open_fault) return true;
    if (!open_faults_) return false;
    reached_ = open_fault;
    return true;
  }
  /// The open fault that the case reached, or null.
  const char* Reached() const { return reached_; }

  /// Adds pixels to the case's frames (a vector or a point of a field counts as one), to which its time is held.
  void Frame(int64_t pixels) { pixels_ += std::max<int64_t>(pixels, 0); }
  void Frame(koJXVector2l size) { Frame(int64_t{std::max(size.x, 0)} * std::max(size.y, 0)); }
  int64_t Pixels() const { return pixels_; }
  /// Says that the run passes over its frames `count` times, as a count of iterations asks: its time is held to that.
  void Passes(int64_t count) { passes_ = std::min<int64_t>(passes_ * std::max<int64_t>(count, 1), int64_t{1} << 20); }
  int64_t PassCount() const { return passes_; }
  /// Allows the run `seconds` of processor time beside its frames', where the library lets a count of work that the
  /// frames do not measure take about that long before it refuses the call.
  void Allow(double seconds) { allowed_seconds_ += seconds; }
  double AllowedSeconds() const { return allowed_seconds_; }

  std::ostringstream log;

 private:
  std::mt19937_64 random_;
  bool open_faults_ = false;
  const char* reached_ = nullptr;
  int64_t pixels_ = 0;
  int64_t passes_ = 1;
  double allowed_seconds_ = 0;
};

template <class T>
T Draw::Value() {
  if constexpr (std::is_same_v<T, bool>) {
    return Chance(0.5);
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(Chance(0.9) ? Int(0, 6) : Int(-3, 300));
  } else if constexpr (std::is_integral_v<T>) {
    using Limits = std::numeric_limits<T>;
    switch (Int(0, 11)) {
      case 0:
        return 0;
      case 1:
        return Limits::max();
      case 2:
        return Limits::min();
      case 3:
        return static_cast<T>(Limits::is_signed ? Int(-100, -1) : Int(65535, 65537));
      case 10:  // the ends of int and of long, which wrap into a narrower type
        return static_cast<T>(Chance(0.5) ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min());
      case 11:
        return static_cast<T>(Chance(0.5) ? std::numeric_limits<long>::max() : std::numeric_limits<long>::min());
      default:
        return static_cast<T>(Int(0, Chance(0.5) ? 4 : 80));
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    using Limits = std::numeric_limits<T>;
    const auto either_sign = [&](T magnitude) { return Chance(0.5) ? magnitude : -magnitude; };
    const T huge = [] {
      if constexpr (std::is_same_v<T, float>)
        return Limits::max();
      else
        return T(1e300);
    }();
    switch (Int(0, 16)) {
      case 0:
        return 0;
      case 14:  // as far as the type reaches
        return either_sign(huge);
      case 15:  // the ends of int and of long, which a conversion to them does not survive unchecked
        return Chance(0.5) ? T(std::numeric_limits<int>::max()) : T(std::numeric_limits<int>::min());
      case 16:
        return either_sign(T(9223372036854775808.0));
      case 1:
        return Limits::quiet_NaN();
      case 2:
        return Chance(0.5) ? Limits::infinity() : -Limits::infinity();
      case 3:
        return Chance(0.5) ? T(1e30) : T(-1e30);
      case 4:
        return T(65536);
      case 5:
        return -T(Int(1, 100)) / 10;
      case 6:
        return T(Int(0, 4));
      case 7:
        return T(Int(0, 700)) / 10;
      default:
        return T(Int(0, 1000)) / 1000;
    }
  } else if constexpr (std::is_same_v<T, koJXColor>) {
    const auto sample = [&] { return Chance(0.9) ? double(Int(0, 1000)) / 1000 : Value<double>(); };
    return koJXColor(sample(), sample(), sample(), sample());
  } else if constexpr (std::is_same_v<T, koJXVector2l>) {
    return Chance(0.8) ? koJXVector2l(int(Int(-8, 8)), int(Int(-8, 8))) : koJXVector2l(Value<int>(), Value<int>());
  } else if constexpr (std::is_same_v<T, koJXVector2f>) {
    return koJXVector2f(Value<float>(), Value<float>());
  } else if constexpr (std::is_same_v<T, koJXBbox2l>) {
    if (Chance(0.8)) return koJXBbox2l(int(Int(-8, 40)), int(Int(-8, 40)), int(Int(-2, 72)), int(Int(-2, 72)));
    return koJXBbox2l(Value<int>(), Value<int>(), Value<int>(), Value<int>());
  } else {
    static_assert(sizeof(T) == 0, "no way to draw this type");
  }
}

template <class T>
void PrintDrawn(std::ostream& out, const T& value) {
  if constexpr (std::is_enum_v<T>) {
    out << int64_t(value);
  } else if constexpr (std::is_same_v<T, koJXColor>) {
    out << "(" << value.m_dfRed << " " << value.m_dfGreen << " " << value.m_dfBlue << " " << value.m_dfAlpha << ")";
  } else if constexpr (std::is_same_v<T, koJXVector2l> || std::is_same_v<T, koJXVector2f>) {
    out << "(" << value.x << " " << value.y << ")";
  } else if constexpr (std::is_same_v<T, koJXBbox2l>) {
    out << "(" << value.offset.x << " " << value.offset.y << " " << value.size.x << "x" << value.size.y << ")";
  } else if constexpr (std::is_same_v<T, unsigned char>) {
    out << int(value);
  } else {
    out << value;
  }
}

template <class T>
concept Drawable = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, koJXColor> ||
    std::is_same_v<T, koJXVector2l> || std::is_same_v<T, koJXVector2f> || std::is_same_v<T, koJXBbox2l>;

namespace random_calls_detail {

/// A value of a count of work or of levels, which the effect takes as it comes: a few, or none, or less.
template <class T>
T CountValue(Draw& draw) {
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    return static_cast<T>(draw.Int(std::is_signed_v<T> ? -3 : 0, 40));
  } else {
    return draw.template Value<T>();
  }
}

template <class Effect, class Owner, class Result, class... Args>
void CallDrawn(Effect& effect, Result (Owner::*setter)(Args...), const char* name, bool counts, Draw& draw) {
  if constexpr ((Drawable<std::remove_cvref_t<Args>> && ...)) {
    const std::tuple<std::remove_cvref_t<Args>...> values{
        (counts ? CountValue<std::remove_cvref_t<Args>>(draw) : draw.template Value<std::remove_cvref_t<Args>>())...};
    draw.log << " " << name;
    std::apply([&](const auto&... value) { ((draw.log << " ", PrintDrawn(draw.log, value)), ...); }, values);
    std::apply([&](const auto&... value) { (effect.*setter)(value...); }, values);
    const auto passes = [&](const auto& value) {
      if constexpr (std::is_integral_v<std::remove_cvref_t<decltype(value)>>) draw.Passes(int64_t(value));
    };
    if (counts) std::apply([&](const auto&... value) { (passes(value), ...); }, values);
  }
}

}  // namespace random_calls_detail

// The setters that are drawn wherever an effect has them, with one overload that takes only plain values.
// clang-format off
#define JX_DRAWN_SETTERS(X) \
  X(SetMix) X(SetOpacity) X(SetSwapImages) X(SetOpacityFalloff) X(SetLumaColorModel) X(SetCropping) \
  X(SetClampToUnitRange) X(SetBoundsOffsets) X(SetBorderSoftness) X(SetBorderSize) X(SetAlphaMode) X(SetAlpha) \
  X(SetVector) X(SetType) X(SetStatsIndex) X(SetSizeX) X(SetSizeY) X(SetSeed) X(SetRatio) \
  X(SetPremultiplyForArithmetic) X(SetOutputPremultiplied) X(SetOutputPremultFromBack) X(SetOption) X(SetOffsetX) \
  X(SetOffsetY) X(SetOffset) X(SetNbFillInImages) X(SetMonoImages) X(SetMode) X(SetMixAppliesToBack) \
  X(SetLumaDV_1_254) X(SetLevelIncrement) X(SetLevel) X(SetKeyType) X(SetInvertMask) X(SetInvertFlag) X(SetInvert) \
  X(SetInterpolationType) X(SetInputImgPremultiplied) X(SetImgAPremultiplied) X(SetImgBPremultiplied) \
  X(SetFrontUnpremultiplied) X(SetFrontPremultiplied) X(SetForegroundOpacity) X(SetFilteringLevel) \
  X(SetFillMissingInput) X(SetFillInMode) X(SetFillColor) X(SetFgSurValue) X(SetFadeColor) X(SetFadeChannels) \
  X(SetFadeAmount) X(SetEpsilon) X(SetEdgeMode) X(SetEdgeColor) X(SetDoFiltering) X(SetDoDithering) X(SetDegree) \
  X(SetCropBox) X(SetCreatePremultipliedOutput) X(SetConversionFactors) X(SetColorUR) X(SetColorUL) \
  X(SetColorModel) X(SetColorLR) X(SetColorLL) X(SetDefaultColor) X(SetClampAlphaWhenUsedAsOpacity) \
  X(SetXorshift32Seed) X(SetStartOffsetX) X(SetAdjustFilteringForHalfHeightImg) X(SetAliasing) X(SetAperture) \
  X(SetBorderColor) X(SetChannel) X(SetClipMode) X(SetHistoRange) \
  X(SetAcceleration) X(SetAccelerationParameters) X(SetAlphas) X(SetAnaglyphMode) X(SetAngleTolerance) \
  X(SetApplySpill) X(SetApplySpillCorrectionFlag) X(SetBackPremultiplied) X(SetBias) X(SetBlendColor) \
  X(SetBlendingMode) X(SetBlurRadius) X(SetBlurring) X(SetBrightness) X(SetC0) X(SetC1) X(SetC2) \
  X(SetCheckSSDOfIterations) X(SetClipValues) X(SetClusterRadius) X(SetCoefficients) X(SetColor) X(SetCombFilter) \
  X(SetCombFilterThreshold) X(SetCoordinates) X(SetDerivativeMethod) X(SetDiffusionLevel) X(SetDiffusionPresence) \
  X(SetDilation) X(SetDirection) X(SetDither) X(SetDoBorderBlend) X(SetEdgeBboxRadiusSize) X(SetEdgeSensitivity) \
  X(SetEigTao) X(SetEigenThreshold) X(SetEndLevel) X(SetExtrapolate) X(SetFalloffMode) X(SetFastApproximation) \
  X(SetFastApproximationAmount) X(SetGain) X(SetGridStart) X(SetHLSChannels) X(SetImageDataType) \
  X(SetInsideDistance) X(SetInsideFillValue) X(SetIterations) X(SetKeepOrigAlphaFlag) X(SetKeyAngleTolerance) \
  X(SetKeyLiftAndGain) X(SetKeyMatteMap) X(SetLUTBasedInterpolation) X(SetLiftAndGain) X(SetLocking) X(SetLuma) \
  X(SetLumaClip) X(SetLumaCurve) X(SetLumaGain) X(SetMaxErrorThreshold) X(SetMaxItersPerLevel) \
  X(SetMaxThreshold) X(SetMinThreshold) X(SetMultiplier) X(SetNbLevels) X(SetNoiseSeed) X(SetNorm) \
  X(SetNumLevels) X(SetNumberOfFields) X(SetObjectAntialiasingRange) X(SetObjectRange) X(SetOutputChromaMap) \
  X(SetOutputMatte) X(SetOutputMatteFlag) X(SetOutsideDistance) X(SetOutsideFillValue) X(SetPostMedianFilter) \
  X(SetProcessedChannels) X(SetProportional) X(SetRankingMode) X(SetReverseFlag) X(SetSafeColorParams) \
  X(SetSamplesNumber) X(SetScaleRange) X(SetSearchFieldMasking) X(SetShowOriginalShape) X(SetShowReverseFlag) \
  X(SetSkewRange) X(SetSmoothingMethod) X(SetSmoothingStdDev) X(SetSnappingRadius) X(SetSoftness) \
  X(SetSoftnessGreaterThanBorder) X(SetSpeckleReduction) X(SetSpillAngleTolerance) X(SetSpillLiftAndGain) \
  X(SetSpillLumaGainAndOffset) X(SetSpillLuminanceOffsetAndGain) X(SetSpillMatteMap) \
  X(SetSpillThresholdAndSoftness) X(SetStartLevel) X(SetStaticBorder) X(SetSubpixelPrecision) X(SetSwapLines) \
  X(SetTargetFieldMasking) X(SetThreshold) X(SetThresholds) X(SetTime) X(SetTrackingColourSpace) \
  X(SetTransparency) X(SetTypeOfBorder) X(SetUse5TapDeriv) X(SetUseBergenDeriv) X(SetUseRelativeEig) \
  X(SetWarpFactors) X(SetWarpMethod) X(SetZeroOutsideDerivs) X(SetAspectRatio) X(SetAngleRange) X(SetGainRange) \
  X(SetOffsetRange) X(SetControl) X(SetPixelSize) X(SetFillPointer) X(SetImageFields) X(SetMatch)
// clang-format on

/// Calls, each with an even chance, the setters of JX_DRAWN_SETTERS that `effect` has, and the usual overloads of
/// SetRadius and SetCoefficients. Finite radii stay below `max_radius`; NaN and infinities are drawn as they come. The
/// setters named in `counts` get a few, none or less (CountValue).
template <class Effect>
void DrawSetters(Effect& effect, Draw& draw, float max_radius, const std::vector<std::string>& counts) {
  const auto radius_below = [max_radius](float radius) {
    return std::isfinite(radius) ? std::min(radius, max_radius) : radius;
  };
  using namespace random_calls_detail;
#define JX_DRAW_SETTER(name)                                                                                    \
  if constexpr (requires { &Effect::name; }) {                                                                  \
    if (draw.Chance(0.5)) CallDrawn(effect, &Effect::name, #name, std::ranges::count(counts, #name) > 0, draw); \
  }
  JX_DRAWN_SETTERS(JX_DRAW_SETTER)
#undef JX_DRAW_SETTER
  if constexpr (requires { effect.SetRadius(1.0f, 1.0f); }) {
    if (draw.Chance(0.7)) {
      const float x = radius_below(draw.Value<float>());
      const float y = draw.Chance(0.5) ? x : radius_below(draw.Value<float>());
      draw.log << " SetRadius " << x << " " << y;
      effect.SetRadius(x, y);
    }
  } else if constexpr (requires { static_cast<void (Effect::*)(long)>(&Effect::SetRadius); }) {
    // A whole radius: a float beyond a long's range would not convert.
    if (draw.Chance(0.7)) {
      const long radius = long(std::min<double>(double(draw.Int(-3, 40)), max_radius));
      draw.log << " SetRadius " << radius;
      effect.SetRadius(radius);
    }
  } else if constexpr (requires { effect.SetRadius(1.0f); }) {
    if (draw.Chance(0.7)) {
      const float radius = radius_below(draw.Value<float>());
      draw.log << " SetRadius " << radius;
      effect.SetRadius(radius);
    }
  }
  if constexpr (requires(const double* coefficients) { effect.SetCoefficients(coefficients); }) {
    // More than any mapping has: near the identity, or anything.
    double coefficients[32];
    const bool wild = draw.Chance(0.2);
    draw.log << " SetCoefficients";
    for (int i = 0; i < 32; ++i) {
      coefficients[i] = wild ? draw.Value<double>() : double(draw.Int(-1500, 1500)) / 1000;
      if (i < 9) draw.log << " " << coefficients[i];
    }
    effect.SetCoefficients(coefficients);
  }
}

/// How the random-call test treats one effect class.
struct Joined {
  std::string name;
  /// Makes the effect, with the scene's images and regions, and draws its parameters unless `draw` is null.
  std::function<std::unique_ptr<koJXProcessor>(const Scene&, bool set_roi, Draw* draw)> make;
  /// Up to 4 are drawn for an effect of many inputs, and most of the time at least this many.
  int input_count = 1;
  bool many_inputs = false;
  bool has_output = true;
  bool takes_mask = true;
  bool repeatable = true;       ///< Gives the same bytes at any concurrency.
  bool silent_failure = false;  ///< Its header lets Execute fail without a code.
  /// A fault that was seen and is still to be mended. Random cases draw the effect only when JX_RANDOM_OPEN is set, and
  /// then a failure without a code or a write into line padding is printed instead of failing the test; a format
  /// without pixel sizes that is not refused as such is always printed.
  const char* open_fault = nullptr;
  /// The formats drawn for it most of the time, where those that its Verify accepts do not say enough.
  std::vector<_hmwUID> formats = {};
  /// How many cases it gets for one of an effect of weight 1: more for one whose reach takes many draws.
  int weight = 1;
  /// The format of the scene's input of that index, from the one drawn for it, where an input has a format of its own.
  std::function<_hmwUID(size_t input, const _hmwUID& drawn)> input_format = {};
  /// The scene's inputs that a run writes beside its output, such as an image of its own that the stage lends it.
  std::vector<size_t> written_inputs = {};
  /// What a run gives beside the bytes of its images, for the hashes.
  std::function<std::vector<double>(const koJXProcessor&)> reported = {};
  /// Writes a second output, which the stage lends from Scene::second_output where the case draws one.
  bool second_output = false;
  /// Of several inputs, the first is the frame that it works on, and the output lands in place on it about as often as
  /// on the input of an effect of one, and now and then on another.
  bool main_input_first = false;
  /// The scene's input of this index, of a format of its own, is laid now and then on the output's memory, with its own
  /// format, size and pitch; -1 for none.
  int lies_on_output = -1;
};

template <class Effect>
struct JoinOptions {
  /// Constructs an effect that takes arguments.
  std::function<std::unique_ptr<Effect>()> construct = {};
  /// Draws what DrawSetters cannot, after DrawSetters.
  std::function<void(Effect&, Draw&)> draw = {};
  /// Stages images that the usual setters do not.
  std::function<void(Effect&, const Scene&)> stage = {};
  int input_count = -1;  ///< -1 for what the setters tell.
  bool repeatable = true;
  bool silent_failure = false;
  const char* open_fault = nullptr;
  /// Below the default, for an effect whose time grows with the radius beyond any frame. NaN and infinite radii are
  /// still drawn.
  float max_radius = std::numeric_limits<float>::infinity();
  /// Setters of counts of work or of levels, whose time or memory grows with the count as the header says: they get
  /// a few, none or less, rather than the ends of their types, and a case's time is held to its frames passed over
  /// that many times.
  std::vector<std::string> counts = {};
  /// Whether the run reads its fill-in slots, each a frame of the first input's size, at every pixel, or only its
  /// inputs, where a slot costs it about what a pixel does.
  bool reads_fill_ins = true;
  /// What a run gives beside the bytes of its images, for the hashes.
  std::function<std::vector<double>(const Effect&)> reported = {};
  /// The format of the scene's input of that index, from the one drawn for it, where an input has a format of its own.
  std::function<_hmwUID(size_t input, const _hmwUID& drawn)> input_format = {};
  /// The scene's inputs that a run writes beside its output, such as an image of its own that the stage lends it.
  std::vector<size_t> written_inputs = {};
  /// As in Joined.
  bool second_output = false;
  bool main_input_first = false;
  int lies_on_output = -1;
};

/// Offsets for the slots of a processor of a list of images, as a host that places them may give: each slot anywhere
/// near the frame, a few places for all of them, even columns of any row, one column, or a pixel or two apart. Slots
/// of one image that lie apart share the copy that a run may read of it. Empty for more slots than a case should draw.
inline std::vector<koJXVector2l> DrawSlotOffsets(Draw& draw, int64_t slots) {
  if (slots > (int64_t{1} << 17)) return {};
  std::vector<koJXVector2l> offsets(static_cast<size_t>(slots));
  const int64_t pattern = draw.Int(0, 4);
  koJXVector2l places[4];
  for (koJXVector2l& place : places) place = {int(draw.Int(-6, 6)), int(draw.Int(-6, 6))};
  for (koJXVector2l& offset : offsets) {
    const int y = int(draw.Int(-6, 6));
    switch (pattern) {
      case 0:
        offset = {int(draw.Int(-6, 6)), y};
        break;
      case 1:
        offset = places[draw.Int(0, 3)];
        break;
      case 2:
        offset = {int(2 * draw.Int(-3, 3)), y};
        break;
      case 3:
        offset = {places[0].x, y};
        break;
      default:
        offset = {int(draw.Int(-2, 2)), int(draw.Int(-2, 2))};
        break;
    }
  }
  draw.log << " slots placed as " << pattern;
  return offsets;
}

template <class Effect>
Joined Join(JoinOptions<Effect> options = {}) {
  using namespace contract_detail;
  Joined joined;
  joined.name = Effect::m_ClassName;
  if constexpr (!std::is_default_constructible_v<Effect>) {
    if (!options.construct) throw std::logic_error(joined.name + " needs .construct");
  }
  joined.many_inputs = ManyInputs<Effect>;
  joined.input_count = options.input_count >= 0 ? options.input_count
                       : TwoInputs<Effect>      ? 2
                                                : int{OneInput<Effect> || ManyInputs<Effect>};
  joined.has_output = HasOutput<Effect> || bool(options.stage);
  joined.takes_mask = TakesMask<Effect>;
  joined.repeatable = options.repeatable;
  joined.silent_failure = options.silent_failure;
  joined.open_fault = options.open_fault;
  joined.input_format = options.input_format;
  joined.written_inputs = options.written_inputs;
  joined.second_output = options.second_output;
  joined.main_input_first = options.main_input_first;
  joined.lies_on_output = options.lies_on_output;
  if (options.reported) {
    joined.reported = [reported = options.reported](const koJXProcessor& effect) {
      return reported(static_cast<const Effect&>(effect));
    };
  }
  joined.make = [options](const Scene& scene, bool set_roi, Draw* draw) -> std::unique_ptr<koJXProcessor> {
    std::unique_ptr<Effect> effect;
    if constexpr (std::is_default_constructible_v<Effect>) {
      effect = options.construct ? options.construct() : std::make_unique<Effect>();
    } else {
      effect = options.construct();
    }
    if constexpr (ManyInputs<Effect>) {
      effect->SetInputImages(const_cast<IWGImage**>(scene.inputs.data()), unsigned(scene.inputs.size()));
    } else if constexpr (TwoInputs<Effect>) {
      if constexpr (requires { effect->SetInputImgA(scene.inputs.at(0)); }) {
        effect->SetInputImgA(scene.inputs.at(0));
      } else {
        effect->SetInputImg(scene.inputs.at(0));
      }
      effect->SetInputImgB(scene.inputs.at(1));
      if constexpr (requires { effect->SetInputOffset(scene.input_b_offset); }) {
        effect->SetInputOffset(scene.input_b_offset);
      }
    } else if constexpr (OneInput<Effect>) {
      if (!scene.inputs.empty()) effect->SetInputImg(scene.inputs[0]);
    }
    if constexpr (HasOutput<Effect>) {
      effect->SetOutputImg(scene.output);
      if constexpr (requires { effect->SetROI(scene.roi); }) {
        if (set_roi) effect->SetROI(scene.roi);
      }
    }
    if (options.stage) options.stage(*effect, scene);
    if constexpr (HasOutputOffset<Effect>) effect->SetOutputOffset(scene.output_offset);
    if constexpr (TakesMask<Effect>) {
      if (scene.mask) effect->SetMask(scene.mask_box, scene.mask, scene.mask_channel);
    }
    if (!draw) return effect;
    DrawSetters(*effect, *draw, options.max_radius, options.counts);
    if (options.draw) options.draw(*effect, *draw);
    if constexpr (requires(unsigned* count) { effect->GetNbFillInImages(count, count); }) {
      unsigned before = 0, after = 0;
      effect->GetNbFillInImages(&before, &after);
      int width = 0, height = 0;
      if (options.reads_fill_ins && !scene.inputs.empty() && scene.inputs[0]) {
        scene.inputs[0]->GetRes(&width, &height);
      }
      draw->Frame(std::max<int64_t>(int64_t{width} * height, 1) * (int64_t{before} + after));
      // The last draw of the case's parameters, so that the others stay as they were.
      if (draw->Chance(0.3)) {
        const std::vector<koJXVector2l> offsets =
            DrawSlotOffsets(*draw, int64_t{before} + after + int64_t(scene.inputs.size()));
        if (!offsets.empty()) effect->SetInputImageOffsets(offsets.data(), unsigned(offsets.size()));
      }
    }
    return effect;
  };
  return joined;
}

/// Every effect class that the test calls.
std::span<const Joined> JoinedEffects();

/// The free functions that the test calls, each as an effect whose Execute makes the call with the scene's images and
/// parameters drawn for it, and fails where the call does. They give results rather than codes.
std::span<const Joined> JoinedCalls();

}  // namespace jxtest
