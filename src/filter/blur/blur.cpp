#include "jx/filter/blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>

#include "base/thread_mark.h"
#include "filter/blur/routines.h"
#include "filter/convolve/routines.h"
#include "filter/convolve/taps_sse2.h"
#include "jx/base/uid_list.h"
#include "jx/color/color_samples.h"
#include "jx/filter/optic_glow.h"
#include "jx/format/format.h"
#include "jx/maths/matrix.h"
#include "jx/processor/copy_image.h"
#include "jx/processor/row_runner.h"
#include "processor/held_fills.h"
#include "processor/refusal.h"
#include "processor/stage_settings.h"

using namespace kojx;
using namespace kojx::filter;

namespace {

// ---- Routes

/// The routines for one format. Null where there is none.
struct Routes {
  const _hmwUID* format;
  SampleLayout layout;
  BlurRoutine* fixed_window;
  bool has_recursion;

  BlurRoutine* For(BlurMethod method) const {
    switch (method) {
      case BlurMethod::kBox:
        return Box;
      case BlurMethod::kByteBox:
        return ByteBox;
      case BlurMethod::kFloatExponential:
      case BlurMethod::kFloatFlat:
        return FloatWindows;
      case BlurMethod::kFixedExponential:
      case BlurMethod::kFixedFlat:
        return fixed_window;
      default:
        return has_recursion ? Recursive : nullptr;
    }
  }
};

template <class T, int kChannels>
constexpr Routes Interleaved(const _hmwUID& format, BlurRoutine* fixed_window = nullptr) {
  return {&format, LayoutOf<T>(kChannels), fixed_window, !std::is_same_v<T, uint16_t>};
}

template <class T>
constexpr Routes Ycc422(const _hmwUID& format, BlurRoutine* fixed_window = nullptr) {
  return {&format, LayoutOf<T>(2), fixed_window, true};
}

constexpr Routes kRoutes[] = {
    Interleaved<uint8_t, 4>(OXELUID_RGBA_RAW_32, FixedWindowsRgba),
    Interleaved<uint16_t, 4>(OXELUID_RGBA_RAW_64),
    Interleaved<int16_t, 4>(OXELUID_RGBA_S2_14),
    Interleaved<float, 4>(OXELUID_RGBA_FLOAT),
    Interleaved<uint8_t, 1>(OXELUID_MONO_RAW_8, FixedWindowsMono),
    Interleaved<uint8_t, 1>(OXELUID_MONO_RAW_8_TD, FixedWindowsMono),
    Interleaved<uint16_t, 1>(OXELUID_MONO_RAW_16),
    Interleaved<int16_t, 1>(OXELUID_MONO_S2_14),
    Interleaved<float, 1>(OXELUID_MONO_FLOAT),
    Ycc422<uint8_t>(OXELUID_CbYCrY_16, FixedWindows422),
    Ycc422<uint8_t>(OXELUID_CbYCrY709_16, FixedWindows422),
    Ycc422<int16_t>(OXELUID_CbYCrY_S2_14),
    Ycc422<int16_t>(OXELUID_CbYCrY709_S2_14),
    Ycc422<float>(OXELUID_CbYCrY_FLOAT),
    Ycc422<float>(OXELUID_CbYCrY709_FLOAT),
};

/// These run as a 4:2:2 image and a mono image.
constexpr const _hmwUID* kAlphaPlaneFormats[] = {&OXELUID_CbYCrYA_24,    &OXELUID_CbYCrY709A_24,
                                                 &OXELUID_CbYCrYA_S2_14, &OXELUID_CbYCrY709A_S2_14,
                                                 &OXELUID_CbYCrYA_FLOAT, &OXELUID_CbYCrY709A_FLOAT};

/// What Verify accepts for the disc and the Gaussian.
constexpr const _hmwUID* kKernelFormats[] = {&OXELUID_RGBA_RAW_32, &OXELUID_RGBA_RAW_64, &OXELUID_MONO_RAW_8,
                                             &OXELUID_MONO_RAW_16};

/// Where a small flat window is replaced by a Gaussian.
constexpr const _hmwUID* kSmallGaussianFormats[] = {&OXELUID_RGBA_RAW_32, &OXELUID_RGBA_RAW_64, &OXELUID_MONO_RAW_16};

// A neighbourhood far past the frame costs the square of its radius whatever the frame. Past both bounds of either
// pair it is refused, before anything is allocated; radii of a few times the frame stay inside them. The kernel's
// bounds are koJXConvolveImg's, as is the work of the disc's taps, and the decomposition that tells whether it splits
// into two passes.
constexpr double kMostBorderedBytes = 0x1p29;
constexpr double kMostBorderedTimesInput = 64;

// The box and the windows keep a few words for each pixel of a line widened by the radius, and the windows more for
// each row of a widened column, and walk them: on a frame a few pixels across, a radius of tens of millions cost
// seconds and gigabytes within the bordered copy's bounds. A line or column longer than 64 times the frame's and than
// these is refused. A pixel of one or two samples with no alpha plane to blur beside it costs about half what the
// others do, so its lines, and the box's columns, may be twice as long: on one core those just inside the bounds take
// one to three seconds and up to a gigabyte, and those just past them, whose sums in floating point or recursions must
// walk the whole line in its order, took over one. A float box of horizontal radius 2^24 on an RGBA frame one pixel
// wide is refused, and one of 2^25 on a mono frame; a box of 8-bit, 16-bit or other S2.14 samples costs what the frame
// does at any radius.
constexpr double kMostWidenedLine = 0x1p25;
constexpr double kMostWindowColumn = 0x1p23;
constexpr double kMostWidenedTimesFrame = 64;

// 4:2:2 has no bordered copy to bound what its passes walk: its column pass walks a widened column for each sample of
// the columns that the run reaches, and its row pass a widened line for each row. Those are held to what one line, or
// the column of one pair of pixels, may cost where the line or column passes 64 times the frame's. A visit to a row of
// the column pass costs about what 32 samples do, whatever its samples, and the windows take them in blocks of 32, so a
// row of them counts as a multiple of 32 samples: a column pass of 16 pixels then costs what one of a pair does, about
// 1.5 s on one core at the longest column. A box or a window of horizontal radius 2^24 on a 4:2:2 frame of 2 x 2 is
// refused, and a box of vertical radius 2^25 - 1 on one 17 pixels wide.
constexpr int kSamplesPerColumnVisit = 32;

/// Whether the lines and columns that the box or a window widens by the radius fit; `size` is the input's, and
/// `light_pixels` whether each of its pixels blurs one or two samples and no alpha plane. A box of integer sums, which
/// come out the same in any order, sums each column and row of the input that a line or column holds once, however
/// often, so its lines and columns cost what the frame does. 4:2:2 is `unbordered`, with `rows` rows to blur (of one
/// field where the mode skips the other) and `row_samples` samples in each row of the columns that the run reaches.
bool WidenedLinesFit(koJXBlurType type, bool box_sums_integers, bool light_pixels, koJXVector2l size,
                     koJXVector2l radius, bool unbordered, double rows, double row_samples) {
  // An unknown type runs as a box.
  if (type == koJXBlurTypeDisc || type == koJXBlurTypeGaussian || type == koJXBlurTypeRecursive) return true;
  const bool window = type >= koJXBlurTypeExponential && type <= koJXBlurTypeFlatFloat;
  if (!window && box_sums_integers) return true;
  // The walk of `lines` lines of `extent` widened by twice `radius_part`, each of which counts as `share` of one.
  const auto fits = [](double extent, double radius_part, double most, double lines, double share) {
    const double widened = extent + 2 * radius_part;
    return widened * lines * share <= most || widened <= kMostWidenedTimesFrame * extent;
  };
  const double most_line = light_pixels ? 2 * kMostWidenedLine : kMostWidenedLine;
  const double most_column = window ? kMostWindowColumn : most_line;
  if (!unbordered) return fits(size.x, radius.x, most_line, 1, 1) && fits(size.y, radius.y, most_column, 1, 1);
  const double visits = std::ceil(std::max(row_samples, 1.0) / kSamplesPerColumnVisit);
  return fits(size.x, radius.x, most_line, rows, 1) && fits(size.y, radius.y, most_column, 1, visits);
}

/// The blur whose Execute runs on this thread, the innermost one. Only its run leaves the two passes of the Gaussian to
/// copy what they reach: a host that calls PrepareData itself may then run any routine, which reads the bordered
/// copy.
thread_local const koJXBlurImg* executing_blur = nullptr;

/// A blur whose Execute asks its Verify for the code of a call that it refuses, having told whether the neighbourhood
/// fits: that Verify takes the neighbourhood's answer from it, and so builds no kernel, which only the neighbourhood's
/// checks read whole. Its other checks give the same codes with the single weight that stands for a kernel.
struct ToldNeighbourhood {
  const koJXBlurImg* blur = nullptr;
  bool fits = false;
};
thread_local const ToldNeighbourhood* told_neighbourhood = nullptr;

/// What the calling thread's blur has told, where it is `blur`'s own.
const ToldNeighbourhood* ToldBy(const koJXBlurImg& blur) {
  return told_neighbourhood && told_neighbourhood->blur == &blur ? told_neighbourhood : nullptr;
}

/// The alpha part of a run in two parts, run whole into a plane of its own while the run is tried before its colour is
/// written, and copied into the output's alpha plane once the colour is: the alpha part then takes its memory, and
/// refuses, before anything is written. Not where a host's interrupt could stop the alpha part partway, where the run
/// is itself tried by another, which goes no further than the colour part, nor where the mask lies on the output's
/// memory, which the alpha part then reads as it writes it.
class AlphaPartAhead {
 public:
  AlphaPartAhead(const koJXBlurImg& blur, bool holds) : blur_(&blur), outer_(alpha_part_ahead) {
    if (holds) alpha_part_ahead = this;
  }
  ~AlphaPartAhead() { alpha_part_ahead = outer_; }
  AlphaPartAhead(const AlphaPartAhead&) = delete;
  AlphaPartAhead& operator=(const AlphaPartAhead&) = delete;

  /// The one that holds the alpha part of `blur`'s run, or null.
  static AlphaPartAhead* Of(const koJXBlurImg& blur) {
    return alpha_part_ahead && alpha_part_ahead->blur_ == &blur ? alpha_part_ahead : nullptr;
  }

  /// The plane that the alpha part writes in place of the output's alpha plane, a copy of it, or none.
  iptr<IWGImage>& Plane() { return plane_; }

  /// Copies the plane that the alpha part wrote into `output_alpha`, line by line, taking no memory. False where
  /// there is none.
  bool CopyInto(IWGImage* output_alpha) {
    if (!plane_) return false;
    const koJXImageHelper written(plane_), target(output_alpha);
    const size_t line_bytes = written.m_pImage->GetVideoLineSize();
    for (int y = 0; y < written.m_Height; ++y) {
      std::memcpy(target.GetPixelPtr(0, y), written.GetPixelPtr(0, y), line_bytes);
    }
    return true;
  }

 private:
  static thread_local AlphaPartAhead* alpha_part_ahead;

  const koJXBlurImg* blur_;
  AlphaPartAhead* outer_;
  iptr<IWGImage> plane_;
};

thread_local AlphaPartAhead* AlphaPartAhead::alpha_part_ahead = nullptr;

// With SSE2, 8-bit RGBA sums the last pixel of an odd width over the whole kernel, in its order, for each row: a
// Gaussian far past a frame one pixel wide and a few thousand high cost seconds there, while its two passes cost what
// the frame does. Past the frame, the lone pixels' weights times their rows are bounded as the disc's taps are, by
// about a second on one core (1.4e-10 s to a weight and a row): a Gaussian of radius 1771 on a frame 3 pixels wide and
// 700 high is refused, where 4 pixels wide run in a tenth of a second.
constexpr double kMostLonePixelWeights = 0x1p33;

// A Gaussian that Execute runs in one pass, in RGBA_S2_14 or RGBA_FLOAT, sums its taps in floating point 32 centres at
// a time, at about half the time of a step of the disc's bound for each: radius 442 on 64 x 42, 2^33 steps and a
// tenth, took 0.56 s on one core. So its taps count at a half, and the longest let through take about a second; one of
// radius 1000 on 64 x 42 is refused.
constexpr double kFloatOnePassStepShare = 0.5;

/// Where the bordered copy holds no more than this many times the input's pixels, the Gaussian's two passes read it as
/// they always did.
constexpr double kMostBorderedPerInputPixel = 4;

/// A disc's centre that weighs more than this leaves too little to its other points for the convolution's quick bound
/// on a second singular value to see.
constexpr float kCentreThatHidesTheRest = 0.9f;

bool IsExponential(koJXBlurType type) {
  return type == koJXBlurTypeExponential || type == koJXBlurTypeExponentialFloat;
}

BlurMethod FixedWindow(bool exponential) {
  return exponential ? BlurMethod::kFixedExponential : BlurMethod::kFixedFlat;
}

/// Beyond these radii the fixed-point coefficients are too coarse. Q15 has one bit less than Q16.
bool SuitsFixedPoint(koJXVector2f radius, bool q15) {
  return oxelRnd(std::max(radius.x, radius.y)) < (q15 ? 400 : 800);
}

// ---- Kernels

float Square(float value) { return value * value; }

/// Sets each weight to `weight_at(x, y)`, counted from the centre.
template <class WeightAt>
void SampleKernel(const koJXVector2l& reach, std::span<float> kernel, WeightAt weight_at) {
  auto weight = kernel.begin();
  for (int y = -reach.y; y <= reach.y; ++y) {
    for (int x = -reach.x; x <= reach.x; ++x) *weight++ = weight_at(float(x), float(y));
  }
}

void Normalize(std::span<float> weights) {
  float sum = 0;
  for (const float weight : weights) sum += weight;
  for (float& weight : weights) weight *= 1 / sum;
}

bool IsInsideDisc(koJXVector2f radius, float x, float y) {
  return Square(x) * Square(radius.y) + Square(y) * Square(radius.x) <= Square(radius.x) * Square(radius.y);
}

/// The share of the degree that each point of the disc gets, and the weight of its centre.
struct DiscWeights {
  float share;
  float center;

  DiscWeights(float degree, int64_t points) : share(degree / float(points)), center(1 - float(points - 1) * share) {}
  bool AreFinite() const { return std::isfinite(share) && std::isfinite(center); }
};

int64_t CountDiscPoints(koJXVector2f radius, const koJXVector2l& reach) {
  int64_t points = 0;
  for (int y = -reach.y; y <= reach.y; ++y) {
    for (int x = -reach.x; x <= reach.x; ++x) points += IsInsideDisc(radius, float(x), float(y));
  }
  return points;
}

void BuildDisc(koJXVector2f radius, const koJXVector2l& reach, float degree, std::span<float> kernel) {
  int64_t points = 0;
  SampleKernel(reach, kernel, [&](float x, float y) {
    const bool inside = IsInsideDisc(radius, x, y);
    points += inside;
    return float(inside);
  });
  const DiscWeights weights(degree, points);
  for (float& weight : kernel) weight *= weights.share;
  kernel[kernel.size() / 2] = weights.center;
}

/// A Gaussian's weight at (x, y) from the centre, before the kernel is normalized.
auto GaussianWeightAt(koJXVector2f radius, float degree) {
  // The centre is set apart, because the square of a tiny sigma's reciprocal is infinite.
  const auto term = [](float distance, float sigma) {
    return sigma == 0 || distance == 0 ? 0 : Square(1 / sigma) * Square(distance);
  };
  return [=](float x, float y) { return std::exp(-0.5f * (term(x, radius.x * degree) + term(y, radius.y * degree))); };
}

void BuildGaussian(koJXVector2f radius, const koJXVector2l& reach, float degree, std::span<float> kernel) {
  SampleKernel(reach, kernel, GaussianWeightAt(radius, degree));
  Normalize(kernel);
}

/// The middle row and then the middle column of the kernel that BuildGaussian builds, with the same values, without
/// the rest: its sum is formed in the same order, from the same weights.
void BuildGaussianFactors(koJXVector2f radius, const koJXVector2l& reach, float degree, std::span<float> factors) {
  const auto weight_at = GaussianWeightAt(radius, degree);
  float sum = 0;
  for (int y = -reach.y; y <= reach.y; ++y) {
    for (int x = -reach.x; x <= reach.x; ++x) sum += weight_at(float(x), float(y));
  }
  float* factor = factors.data();
  for (int x = -reach.x; x <= reach.x; ++x) *factor++ = weight_at(float(x), 0) * (1 / sum);
  for (int y = -reach.y; y <= reach.y; ++y) *factor++ = weight_at(0, float(y)) * (1 / sum);
}

/// The taps of the two factors that a Gaussian's passes take, or more: its weights far from the centre come to 0,
/// which the passes pass over, as those of a small degree do all but the centre's.
int64_t GaussianFactorTaps(koJXVector2f radius, const koJXVector2l& reach, float degree) {
  const auto weight_at = GaussianWeightAt(radius, degree);
  int64_t taps = 0;
  for (int x = -reach.x; x <= reach.x; ++x) taps += weight_at(float(x), 0) != 0;
  for (int y = -reach.y; y <= reach.y; ++y) taps += weight_at(0, float(y)) != 0;
  return taps;
}

/// Whether the two factors that a Gaussian's passes take, its middle row and column each normalized again, lie in the
/// range of 1.15 fixed point: where they do not, the passes of 8-bit RGBA run in floating point. The centre weighs
/// most, at about 1 over the sum of its row's weights (its own being 1), so most kernels are told by that sum alone: a
/// share below the bound by more than the rounding of the kernel's sums can move it fits, and a centre whose neighbours
/// weigh 0 is 1 and does not. The rest are told by their factors, built as the run builds them.
bool GaussianFactorsFitQ15(koJXVector2f radius, const koJXVector2l& reach, float degree) {
  const auto weight_at = GaussianWeightAt(radius, degree);
  enum class Fit { kSurely, kNot, kUnsure };
  const auto centre_fits = [](int side_reach, auto along) {
    if (along(1) == 0) return Fit::kNot;
    double sum = 0;
    for (int i = -side_reach; i <= side_reach; ++i) sum += along(i);
    const double rounding = 1 + (2.0 * side_reach + 9) * 0x1p-22;
    return rounding / sum < INT16_MAX / 32768.0 ? Fit::kSurely : Fit::kUnsure;
  };
  const Fit across = centre_fits(reach.x, [&](int x) { return weight_at(float(x), 0); });
  const Fit along = centre_fits(reach.y, [&](int y) { return weight_at(0, float(y)); });
  if (across == Fit::kNot || along == Fit::kNot) return false;
  if (across == Fit::kSurely && along == Fit::kSurely) return true;
  AlignedBuffer<float> factors(int64_t{2} * reach.x + 1 + 2 * int64_t{reach.y} + 1);
  // Without the memory the run, which needs more, fails as it did.
  if (!factors) return true;
  BuildGaussianFactors(radius, reach, degree, factors.span());
  const std::span<float> row = factors.span().first(2 * size_t(reach.x) + 1);
  const std::span<float> column = factors.span().subspan(row.size());
  Normalize(row);
  Normalize(column);
  return FitsQ15(row) && FitsQ15(column);
}

}  // namespace

void koJXBlurImg::Init() {
  m_eType = koJXBlurTypeDisc;
  m_fDegree = 1;
  m_oAperture = koJXBbox2l(0, 0, -1, -1);
}

double koJXBlurImg::ConvertRadiusToIIRBlurFactor(double radius) { return IsNearZero(radius) ? 1 : 1 - 1 / radius; }

double koJXBlurImg::ConvertIIRBlurFactorToRadius(double factor) {
  return IsNearZero(factor - 1) ? std::numeric_limits<float>::max() : -1 / (factor - 1);
}

// ---- The kernel

bool koJXBlurImg::IsConvolutionFasterThanFastGauss() const { return m_oIntRadius.x < 5 && m_oIntRadius.y < 5; }

bool koJXBlurImg::HasGaussianKernel() const {
  return m_eType == koJXBlurTypeGaussian || (m_eType == koJXBlurTypeFlat && IsConvolutionFasterThanFastGauss());
}

// Within Execute, a Gaussian whose two passes read no more than its middle row and column builds only those, and a type
// that needs neither kernel holds its single weight for Verify alone: GetKernel gives null there, so that a routine of
// one pass that a class of the host's runs then refuses with oxelErrNoKernel, as SeparateKernel refuses the middle row
// and column, or the blur's own whole kernel, once the radius has changed the kernel's size. A host that runs
// PrepareData itself gets the whole kernel, or the single weight, which such a routine refuses with that code, as it
// refuses a kernel built before the radius grew or shrank, or the type changed from one that needs no kernel, and
// SeparateKernel refuses a disc's kernel once the type is a Gaussian.
int koJXBlurImg::BuildKernel() { return BuildKernel(/*whole=*/true); }

int koJXBlurImg::BuildKernel(bool whole) {
  FreeKernel();
  built_disc_ = false;
  const bool has_own_kernel = HasOwnKernel();
  if (has_own_kernel) {
    if (CheckKernel() != oxelSuccess) return oxelFailure;
    if (whole && !KernelFits()) return Fail(oxelErrOutOfMemory);
  }
  if (!has_own_kernel || !whole) {
    // The base's Verify asks for a kernel.
    if (!kernel_.Allocate(1)) return Fail(oxelErrOutOfMemory);
    kernel_.Fill(1);
    built_for_ = {1, 1};
  } else if (TakesFactorsOnly()) {
    if (!kernel_.Allocate(int64_t{m_oKernelSize.x} + m_oKernelSize.y)) return Fail(oxelErrOutOfMemory);
    BuildGaussianFactors(m_oRadius, m_oIntRadius, m_fDegree, kernel_.span());
    built_for_ = m_oKernelSize;
    // The factors are no kernel of the size that it has: a host that reads GetKernel, or runs a routine of one pass,
    // during the run finds none, rather than a buffer shorter than the kernel.
    return oxelSuccess;
  } else {
    if (!kernel_.Allocate(m_oKernelSize.x, m_oKernelSize.y)) return Fail(oxelErrOutOfMemory);
    const auto build = HasGaussianKernel() ? BuildGaussian : BuildDisc;
    build(m_oRadius, m_oIntRadius, m_fDegree, kernel_.span());
    built_for_ = m_oKernelSize;
    built_disc_ = !HasGaussianKernel();
  }
  HoldKernel(kernel_.data(), kernel_.size(), built_disc_);
  return oxelSuccess;
}

bool koJXBlurImg::HasOwnKernel() const { return m_eType == koJXBlurTypeDisc || HasGaussianKernel(); }

int koJXBlurImg::CheckKernel() {
  if (VerifyRadius() != oxelSuccess) return oxelFailure;
  // Like an image, a kernel stays below 4 GiB: one of a radius far beyond any frame fails at once.
  const uint64_t kernel_bytes = uint64_t(std::max(m_oKernelSize.x, 0)) * uint64_t(std::max(m_oKernelSize.y, 0)) * 4;
  if (kernel_bytes > UINT32_MAX) return Fail(oxelErrOutOfMemory);
  return AppliesKernel() && !HasFiniteWeights() ? Fail(oxelErrDegreeOutOfRange) : oxelSuccess;
}

bool koJXBlurImg::AppliesKernel() const {
  if (m_eType == koJXBlurTypeDisc || m_eType == koJXBlurTypeGaussian) return true;
  return HasGaussianKernel() && Lists(kSmallGaussianFormats, InputFormat());
}

bool koJXBlurImg::HasFiniteWeights() const {
  // A degree that is not finite makes every weight NaN, and a disc's weights can overflow short of that; the kernel's
  // decomposition then runs for as long as it may before it gives up.
  if (!std::isfinite(m_fDegree)) return false;
  // Below half the largest float, the share of each point and the centre's weight are finite whatever the count.
  return HasGaussianKernel() || std::abs(m_fDegree) <= std::numeric_limits<float>::max() / 2 ||
         DiscWeights(m_fDegree, CountDiscPoints(m_oRadius, m_oIntRadius)).AreFinite();
}

double koJXBlurImg::InputPixels() const {
  const koJXImageHelper input(m_pInput);
  return double(input.m_Width) * double(input.m_Height);
}

bool koJXBlurImg::ReadsInput() {
  // The box and the windows copy what they reach of the input themselves, each row and column that the edges repeat
  // once. The glow reads its source once the blur has written, from the bordered copy where that writes over it, but
  // for the two passes of a Gaussian far past the frame, which copy what they reach themselves: there the glow keeps a
  // copy of the source of its own, since the passes over a bordered copy would sum every tap of its columns.
  const bool glow_needs_copy =
      dynamic_cast<const koJXOpticGlowImg*>(this) != nullptr && kojx::SharesMemory(m_pInput, m_pOutput);
  if (!AppliesKernel() && m_eType != koJXBlurTypeRecursive && !glow_needs_copy) return true;
  if (LeavesCopyToTwoPasses()) return true;
  return ReadsInputWhereItLies();
}

bool koJXBlurImg::LeavesCopyToTwoPasses() {
  // One pass reads the bordered copy.
  if (executing_blur != this || !HasGaussianKernel() || !AppliesKernel()) return false;
  if (m_oKernelSize.x <= 1 || m_oKernelSize.y <= 1 || !m_pInput) return false;
  const _hmwUID format = InputFormat();
  if (format != OXELUID_RGBA_RAW_32 && format != OXELUID_RGBA_RAW_64 && format != OXELUID_MONO_RAW_8 &&
      format != OXELUID_MONO_RAW_16) {
    return false;
  }
  const koJXBbox2l processed = PlanRegions(kojx::PlacedImage{m_pInput}).processed;
  if (processed.IsEmpty()) return false;
  const double bordered = (processed.size.x + 2.0 * m_oIntRadius.x) * (processed.size.y + 2.0 * m_oIntRadius.y);
  return bordered > kMostBorderedPerInputPixel * InputPixels();
}

bool koJXBlurImg::ReadsInputWhereItLies() {
  // The recursive blur reads whole lines of the input, and of the copy only the pixels under the output, which a
  // bordered copy as wide as the radius would hold at a cost of the square of the radius. It needs that copy only where
  // it writes over its input.
  return IsOverscanSupportedByDoEffect() ||
         (m_eType == koJXBlurTypeRecursive && !kojx::SharesMemory(m_pInput, m_pOutput));
}

bool koJXBlurImg::BorderedCopyFits() {
  // A radius out of range has codes of its own.
  if (!IsRadiusInRange(m_oRadius.x) || !IsRadiusInRange(m_oRadius.y)) return true;
  const koJXImageHelper input(m_pInput);
  // 4:2:2 is read where it lies, but where the mode takes alpha, an alpha plane beside it is blurred as a mono image,
  // with a bordered copy unless the recursive blur reads it where it lies.
  const bool copies_alpha = oxelIsFormatYCC422(input.m_Format) && input.m_bSepAlpha &&
                            HasAny(m_nProcessingMode, koJXModeAlpha) &&
                            (m_eType != koJXBlurTypeRecursive || kojx::SharesMemory(m_pInput, m_pOutput));
  // No copy is made for a run with no pixels to blur.
  if (m_pInput && PlanRegions(kojx::PlacedImage{m_pInput}).processed.IsEmpty()) return true;
  // The box sums in floating point in float and 4:2:2, and in RGBA S2.14 with SSE2.
  const Routes* routes = FindKernel(kRoutes, input.m_Format);
  const bool box_sums_integers = routes && !copies_alpha && routes->layout.sample_size < 4 &&
                                 routes->layout.samples_per_pixel != 2 &&
                                 !(m_bUseSSE2 && routes->layout == LayoutOf<int16_t>(4));
  const bool light_pixels =
      !copies_alpha && (oxelIsFormatYCC422(input.m_Format) || (routes && routes->layout.samples_per_pixel == 1));
  // The rows of one field where the mode skips the other, and the samples of the pairs that a row's line reaches.
  koJXBbox2l processed = m_pInput ? PlanRegions(kojx::PlacedImage{m_pInput}).processed : koJXBbox2l();
  const double reached_pixels = std::min(processed.size.x + 2.0 * m_oIntRadius.x + 2, double(input.m_Width));
  AdjustProcessedRegionBbox(processed);
  const bool unbordered = oxelIsFormatYCC422(input.m_Format) != 0;
  if (!WidenedLinesFit(m_eType, box_sums_integers, light_pixels, {input.m_Width, input.m_Height}, m_oIntRadius,
                       unbordered, processed.size.y, 2 * reached_pixels)) {
    return false;
  }
  if (ReadsInputWhereItLies() && !copies_alpha) return true;
  // The box and the windows are bounded as their bordered copy was, which they no longer make, and so is a Gaussian far
  // past the frame, whose two passes copy each row and column of it that the edges repeat only once.
  const double pixel_bytes = copies_alpha ? input.m_AlphaStep : input.m_HelperPixelSize;
  const double bytes = (input.m_Width + 2.0 * m_oIntRadius.x) * (input.m_Height + 2.0 * m_oIntRadius.y) * pixel_bytes;
  return bytes <= kMostBorderedBytes || bytes <= kMostBorderedTimesInput * InputPixels() * pixel_bytes;
}

// A kernel built from the radius costs the square of the radius whatever the frame. Far past the frame, past 16 weights
// for each pixel of the input, it may have kMostBuiltWeights, about a second to build and to test.
bool koJXBlurImg::KernelFits() const {
  if (!HasOwnKernel()) return true;
  const double weights = double(std::max(m_oKernelSize.x, 0)) * double(std::max(m_oKernelSize.y, 0));
  return weights <= kMostBuiltWeights || weights <= kMostWeightsPerInputPixel * InputPixels();
}

// A disc's kernel of more than 16 weights for each pixel of the input is refused where its weights times the rows to
// blur (those of one field where the mode skips the other) times (their samples per row + 32) pass 2^33, about a second
// on one core (a disc of radius 1024 on a 55 by 12 mono frame is about 2^32), or where telling whether it takes one
// pass would cost more than the convolution allows a host's kernel far past the frame. Past the frame its taps read the
// same pixels again and again, but they are summed one by one, in their order. A disc of fewer weights whose kernel has
// more rows or columns than 64 for each of the input's, and 64 more, is bounded as the convolution bounds a host's
// kernel.
bool koJXBlurImg::DiscFits() {
  if (m_eType != koJXBlurTypeDisc) return true;
  const double weights = double(std::max(m_oKernelSize.x, 0)) * double(std::max(m_oKernelSize.y, 0));
  if (!m_pInput || !LiesFarPastTheFrame()) return true;
  const bool has_many_weights = weights > kMostWeightsPerInputPixel * InputPixels();
  if (has_many_weights && !TapStepsFit(weights)) return false;
  // A degree that gives weights that are not finite is refused for itself, and a kernel that cannot be had fails the
  // run as it would have.
  if (!HasFiniteWeights() || BuildKernel() != oxelSuccess) return true;
  // A disc of few weights whose column reads the same rows again and again is bounded as a host's kernel is.
  const bool fits = has_many_weights ? DecompositionFits() : OnePassFits();
  FreeKernel();
  return fits;
}

// Bounded as the convolution bounds a host's kernel far past the frame: a Gaussian of 0.079 by 150,000 on 52 by 251 is
// refused, and of 0.079 by 100,000 runs.
bool koJXBlurImg::GaussianOfOneLineFits() {
  // A Gaussian of one row or one column, such as one of a radius below 1 on the other axis, takes one pass.
  if (!HasGaussianKernel() || !AppliesKernel() || !m_pInput) return true;
  if ((m_oKernelSize.x != 1 && m_oKernelSize.y != 1) || !LiesFarPastTheFrame()) return true;
  if (!HasFiniteWeights() || BuildKernel() != oxelSuccess) return true;
  const bool fits = OnePassStepsFit();
  FreeKernel();
  return fits;
}

bool koJXBlurImg::GaussianOfOnePassFits() {
  // Verify takes a Gaussian only in the formats of two passes, but Execute runs it in the other formats of the
  // convolution too, in one pass, whose taps are bounded as the disc's are.
  if (!HasGaussianKernel() || !AppliesKernel() || !m_pInput || Lists(kKernelFormats, InputFormat())) return true;
  if (m_oKernelSize.x <= 1 || m_oKernelSize.y <= 1 || !LiesFarPastTheFrame()) return true;
  const double weights = double(m_oKernelSize.x) * double(m_oKernelSize.y);
  const bool has_many_weights = weights > kMostWeightsPerInputPixel * InputPixels();
  if (has_many_weights && TapStepsFit(weights * kFloatOnePassStepShare)) return true;
  if (!HasFiniteWeights() || BuildKernel() != oxelSuccess) return true;
  // The sums pass over the weights of 0, which far from the centre, or at a small degree, are most of them.
  const std::span built(m_pKernel, size_t(m_oKernelSize.x) * size_t(m_oKernelSize.y));
  const double taps = double(std::ranges::count_if(built, [](float weight) { return weight != 0; }));
  const bool fits = has_many_weights ? TapStepsFit(taps * kFloatOnePassStepShare) : OnePassStepsFit();
  FreeKernel();
  return fits;
}

// Where the passes run in floating point (on the scalar path, in 16-bit samples, with an offset, or with factors that
// 1.15 fixed point cannot hold), a Gaussian whose kernel has more columns or rows than 64 for each of the input's, and
// 64 more, is refused where the weights of its row and its column together that are not 0, times the rows to blur,
// times (their samples per row + 32), counted at a half, pass 2^33: each factor sums those taps for every sample, in
// their order. A Gaussian of 3 by 65,536 at degree 0.5 on a frame of 340 by 396 is refused on the scalar path, and runs
// in fixed point; at a degree of 1e-7, whose weights are 0 but the centre's, it runs.
bool koJXBlurImg::GaussianPassesFit() {
  if (!HasGaussianKernel() || !AppliesKernel() || !m_pInput) return true;
  const koJXVector2l size = m_oKernelSize;
  if (size.x <= 1 || size.y <= 1) return true;
  const koJXImageHelper input(m_pInput);
  if (!ReadsRowsAgainAndAgain(size.y, input.m_Height, kFarTapsPerLine) &&
      !ReadsRowsAgainAndAgain(size.x, input.m_Width, kFarTapsPerLine)) {
    return true;
  }
  if (TapStepsFit(double(GaussianFactorTaps(m_oRadius, m_oIntRadius, m_fDegree)) * kFarLineStepShare)) return true;
  // Passes in 1.15 fixed point, those of 8-bit RGBA with SSE2 where there is no offset and the factors fit, add first
  // the weights of the taps that read one row or column, and cost what the frame does; a degree that is not finite is
  // refused for itself.
  if (!HasFiniteWeights()) return true;
  return InputFormat() == OXELUID_RGBA_RAW_32 && m_bUseSSE2 && m_fOffset == 0 &&
         GaussianFactorsFitQ15(m_oRadius, m_oIntRadius, m_fDegree);
}

bool koJXBlurImg::LonePixelsFit() {
  // Only the passes in Q15 of 8-bit RGBA leave the pixel to a sum of the whole kernel, in its order.
  if (!HasGaussianKernel() || !AppliesKernel() || !m_bUseSSE2 || !m_pInput) return true;
  if (InputFormat() != OXELUID_RGBA_RAW_32 || m_oKernelSize.x <= 1 || m_oKernelSize.y <= 1) return true;
  const double weights = double(m_oKernelSize.x) * double(m_oKernelSize.y);
  if (weights <= kMostWeightsPerInputPixel * InputPixels()) return true;
  koJXBbox2l blurred = PlanRegions(kojx::PlacedImage{m_pInput}).processed;
  if (blurred.IsEmpty() || blurred.size.x % 2 == 0) return true;
  // A field is every other row.
  AdjustProcessedRegionBbox(blurred);
  if (weights * double(blurred.size.y) <= kMostLonePixelWeights) return true;
  // The passes run in floating point where an offset is added or the factors do not fit 1.15 fixed point, as those of
  // a Gaussian of a tiny degree do, whose centre weighs all but the whole; a degree that is not finite is refused for
  // itself.
  if (!HasFiniteWeights()) return false;
  return m_fOffset != 0 || !GaussianFactorsFitQ15(m_oRadius, m_oIntRadius, m_fDegree);
}

bool koJXBlurImg::NeighbourhoodFits() {
  // A run that skips every line blurs nothing, and needs no neighbourhood.
  if (HasAll(m_nProcessingMode, koJXModeSkipAllLines)) return true;
  return BorderedCopyFits() && KernelFits() && DiscFits() && GaussianOfOneLineFits() && GaussianOfOnePassFits() &&
         GaussianPassesFit() && LonePixelsFit();
}

int koJXBlurImg::RefuseNeighbourhood() {
  const int result = RefuseWithCodeOfItsVerify(/*neighbourhood_fits=*/false, [this] {
    // What the run would have refused first, and quickly, keeps its code, where the call keeps the run's own.
    if (CheckImages() != oxelSuccess) return oxelFailure;
    const bool is_known_type = m_eType >= koJXBlurTypeDisc && m_eType <= koJXBlurTypeRecursive;
    if (is_known_type && !IsFormatSupported()) return Fail(oxelErrFormatNotSupported);
    if (HasOwnKernel() && CheckKernel() != oxelSuccess) return oxelFailure;
    return Fail(oxelErrOutOfMemory);
  });
  return result;
}

int koJXBlurImg::RefuseWithCodeOfItsVerify(bool neighbourhood_fits, const std::function<int()>& refusal) {
  const ToldNeighbourhood told{this, neighbourhood_fits};
  const ThreadMark<ToldNeighbourhood> telling(told_neighbourhood, told);
  int result = refusal();
  // Where the radius lies out of range, a neighbourhood too large for memory is no want of memory that Verify cannot
  // foresee.
  const bool radius_refused = !IsRadiusInRange(m_oRadius.x) || !IsRadiusInRange(m_oRadius.y);
  if (result != oxelSuccess &&
      (GetLastError().GetErrorCode() != oxelErrOutOfMemory || radius_refused || !neighbourhood_fits)) {
    result = RefuseWithCodeOfVerify(result);
  }
  return result;
}

void koJXBlurImg::FreeKernel() {
  kernel_.Reset();
  HoldKernel(nullptr, 0);
}

bool koJXBlurImg::TakesFactorsOnly() {
  // Only this blur's own run, whose two passes read the factors alone, and nothing but the passes in Q15 of 8-bit RGBA
  // the rest of the kernel, for the last pixel of an odd width. A host that runs PrepareData itself may ask for it all.
  if (executing_blur != this || !HasGaussianKernel() || !AppliesKernel() || !Lists(kKernelFormats, InputFormat())) {
    return false;
  }
  if (m_oKernelSize.x <= 1 || m_oKernelSize.y <= 1 || !m_pInput) return false;
  const bool lone_pixels = InputFormat() == OXELUID_RGBA_RAW_32 && m_bUseSSE2 &&
                           PlanRegions(kojx::PlacedImage{m_pInput}).processed.size.x % 2 != 0;
  return !lone_pixels;
}

bool koJXBlurImg::HoldsFactorsOnly() const {
  // The sizes are odd and above 1, so that their sum is never their product. A class of the host's may change the
  // radius during the run: factors of another size, even of the same sum, split elsewhere.
  return !m_pKernel && kernel_.data() && HasGaussianKernel() && m_oKernelSize.x > 1 && m_oKernelSize.y > 1 &&
         kernel_.size() == size_t(m_oKernelSize.x) + size_t(m_oKernelSize.y) && built_for_ == m_oKernelSize;
}

bool koJXBlurImg::HasWholeKernel() const {
  if (HoldsFactorsOnly()) return true;
  if (!m_pKernel) return false;
  // A class of the host's may change the radius during the run: weights of another size, even as many, lie otherwise.
  return m_pKernel != kernel_.data() ||
         (kernel_.size() == size_t(m_oKernelSize.x) * size_t(m_oKernelSize.y) && built_for_ == m_oKernelSize) ||
         HoldsFactorsOnly();
}

bool koJXBlurImg::HoldsMostAtItsCentre() const {
  // A disc's weights add up to 1: below this share at the centre, the quick bound tells the disc for itself.
  const int64_t weights = int64_t{m_oKernelSize.x} * m_oKernelSize.y;
  return weights > 1 && m_pKernel[weights / 2] > kCentreThatHidesTheRest;
}

int koJXBlurImg::IsKernelSeparable() {
  if (HasGaussianKernel()) return 1;
  if (!HasWholeKernel()) return 0;
  // A disc of a tiny degree, whose centre holds all but a sliver, hides the rest from the quick bound of the
  // convolution, which then decomposes it: of radius 256, a fifth of a second. A second bound, beside the centre, tells
  // most such discs apart, as the decomposition would.
  const bool inseparable = HasKernelOfItsSize() && HoldsMostAtItsCentre() &&
                           oxelMatrix::IsInseparableBesideItsPeak(m_pKernel, m_oKernelSize.x, m_oKernelSize.y);
  return inseparable ? 0 : koJXConvolveImg::IsKernelSeparable();
}

int koJXBlurImg::SeparateKernel(float* horizontal, float* vertical) {
  if (!HasWholeKernel()) return Fail(oxelErrNoKernel);
  if (!HasGaussianKernel()) return koJXConvolveImg::SeparateKernel(horizontal, vertical);

  // A Gaussian is the product of its middle row and its middle column; the kernel of a disc, built before a class of
  // the host's made the blur a Gaussian, is not.
  if (m_pKernel == kernel_.data() && built_disc_) return Fail(oxelErrNoKernel);
  const ptrdiff_t width = m_oKernelSize.x;
  if (HoldsFactorsOnly()) {
    std::copy_n(kernel_.data(), width, horizontal);
    std::copy_n(kernel_.data() + width, m_oKernelSize.y, vertical);
  } else {
    std::copy_n(m_pKernel + m_oIntRadius.y * width, width, horizontal);
    for (int y = 0; y < m_oKernelSize.y; ++y) vertical[y] = m_pKernel[y * width + m_oIntRadius.x];
  }
  Normalize({horizontal, size_t(m_oKernelSize.x)});
  Normalize({vertical, size_t(m_oKernelSize.y)});
  return oxelSuccess;
}

// ---- Checks

int koJXBlurImg::Verify() { return VerifyAllButNeighbourhood() == oxelSuccess ? VerifyNeighbourhood() : oxelFailure; }

int koJXBlurImg::VerifyAllButNeighbourhood() {
  // A neighbourhood that does not fit the frame is refused last, once nothing else is wrong, and these checks build no
  // kernel that the run would refuse, nor one for a run that has told the neighbourhood's answer.
  const bool told = ToldBy(*this) != nullptr;
  if (BuildKernel(/*whole=*/!told && KernelFits()) != oxelSuccess) return oxelFailure;
  // The disc's decomposition is bounded with its neighbourhood, and the Gaussian needs none.
  const int result = VerifyAllButDecomposition();
  FreeKernel();
  if (m_eType < koJXBlurTypeDisc || m_eType > koJXBlurTypeRecursive) return Fail(oxelErrInvalidBlurType);
  if (!(m_fDegree >= 0 && m_fDegree <= 1)) return Fail(oxelErrDegreeOutOfRange);
  return result;
}

int koJXBlurImg::VerifyNeighbourhood() {
  const ToldNeighbourhood* const told = ToldBy(*this);
  const bool fits = told ? told->fits : NeighbourhoodFits();
  return fits ? oxelSuccess : Fail(oxelErrOutOfMemory);
}

int koJXBlurImg::IsFormatSupported() {
  const _hmwUID format = OutputFormat();
  if (m_eType < koJXBlurTypeBox || m_eType > koJXBlurTypeRecursive) return Lists(kKernelFormats, format);
  const Routes* routes = FindKernel(kRoutes, format);
  if (!routes) return Lists(kAlphaPlaneFormats, format);
  return m_eType != koJXBlurTypeRecursive || routes->has_recursion;
}

int koJXBlurImg::IsOverscanSupportedByDoEffect() { return oxelIsFormatYCC422(InputFormat()) != 0; }

// ---- The run

int koJXBlurImg::Execute() {
  if (m_fDegree == 0 || (m_oRadius.x < 1 && m_oRadius.y < 1)) return CopyInput();
  // An image with an alpha plane is blurred in two runs, the first of which would write before the second refused.
  if (!NeighbourhoodFits()) return RefuseNeighbourhood();
  const ThreadMark<koJXBlurImg> executing(executing_blur, *this);
  const bool holds_alpha_part = Lists(kAlphaPlaneFormats, OutputFormat()) && HasAny(m_nProcessingMode, koJXModeAlpha) &&
                                !IsWatched({m_pfnInterrupt, m_pnInterrupt}) && !processor::WriteTrial::Active() &&
                                !(m_pMask && SharesMemory(m_pMask, m_pOutput));
  AlphaPartAhead ahead(*this, holds_alpha_part);
  // The run refuses, before it writes, what Verify refuses for causes that it may find first: a mask, a region off the
  // frames, a radius out of range that leaves a bordered copy too large for memory.
  return RefuseWithCodeOfItsVerify(/*neighbourhood_fits=*/true, [this] { return koJXMonadicImgProc::Execute(); });
}

int koJXBlurImg::CopyInput() {
  koJXCopyImg copy;
  processor::AimStage(*this, copy, m_pInput, m_pOutput, m_nProcessingMode);
  copy.SetInterruptFct(m_pfnInterrupt, m_pnInterrupt);
  copy.SetDefaultColor(m_oDefaultColor);
  if (copy.Execute() == oxelSuccess) return oxelSuccess;
  // The copy knows nothing of the blur's own parameters, which Verify may refuse first: a degree that is not a number
  // with a radius below 1, say.
  const int code = copy.GetLastError().GetErrorCode();
  return code == oxelErrOutOfMemory ? Fail(code) : processor::RefuseAsVerifyDoes(*this, Fail(code));
}

int koJXBlurImg::ExecuteAlphaPart(IWGImage* input_alpha, IWGImage* output_alpha) {
  const ScopedAlphaAsRed edge_alpha(m_oEdgeColor);
  AlphaPartAhead* const ahead = AlphaPartAhead::Of(*this);
  if (!ahead) return koJXMonadicImgProc::ExecuteAlphaPart(input_alpha, output_alpha);
  // Tried before the colour is written, the part runs whole, into a plane of its own.
  if (processor::WriteTrial::Active()) {
    iptr<IWGImage>& plane = ahead->Plane();
    const processor::WriteTrial::Aside aside;
    IWGImage* copy = nullptr;
    if (BufferImage(output_alpha, &copy, BoundsOf(output_alpha)) != oxelSuccess) return Fail(oxelErrOutOfMemory);
    plane.Attach(copy);
    const int result = koJXMonadicImgProc::ExecuteAlphaPart(input_alpha, plane);
    if (result != oxelSuccess) plane.Reset();
    return result;
  }
  if (ahead->CopyInto(output_alpha)) return oxelSuccess;
  return koJXMonadicImgProc::ExecuteAlphaPart(input_alpha, output_alpha);
}

int koJXBlurImg::PrepareData() {
  if (!BorderedCopyFits()) return Fail(oxelErrOutOfMemory);
  if (BuildKernel() != oxelSuccess) return oxelFailure;
  // A type that needs no kernel holds a single weight for Verify, which is no kernel of the size that it has: a class
  // of the host's that reads GetKernel, or runs a routine of one pass, during the run finds none.
  if (!HasOwnKernel() && executing_blur == this) m_pKernel = nullptr;
  if (PrepareReading(ReadsInput()) != oxelSuccess) return oxelFailure;
  // The box and the windows copy what they reach themselves, and refuse, at the same point, what the bordered copy
  // that they no longer make refused.
  const bool copies_itself = ReadsInput() && !ReadsInputWhereItLies();
  if (!copies_itself || m_oProcessedRegion.IsEmpty()) return oxelSuccess;
  if (!BorderedCopyCouldBeMade()) return Fail(oxelErrOutOfMemory);
  return kojx::IsValid(m_eEdgeMode) ? oxelSuccess : Fail(oxelErrInvalidEdgeMode);
}

int koJXBlurImg::CleanData() {
  FreeKernel();
  return koJXMonadicSpatialProc::CleanData();
}

int koJXBlurImg::DoEffect() {
  const Routes* routes = FindKernel(kRoutes, InputFormat());
  int result = oxelSuccess;
  if (AppliesKernel()) {
    result = koJXConvolveImg::DoEffect();
  } else {
    result = routes ? Run(ChooseMethod(routes->layout), routes->layout) : Fail(oxelErrFormatNotSupported);
  }
  // Under a mask that Verify refuses, the call gets Verify's code for a format that the passes do not take, as where
  // the base's own checks refuse the mask.
  if (result == oxelSuccess || GetLastError().GetErrorCode() != oxelErrFormatNotSupported) return result;
  return RefuseAfterTheMask(result);
}

BlurMethod koJXBlurImg::ChooseMethod(SampleLayout layout) const {
  switch (m_eType) {
    case koJXBlurTypeExponential:
    case koJXBlurTypeFlat: {
      const bool fixed = layout == kMono<UByte> || (layout.sample_size == 1 && SuitsFixedPoint(m_oRadius, m_bUseSSE2));
      return fixed ? FixedWindow(IsExponential(m_eType)) : FloatWindow();
    }
    case koJXBlurTypeExponentialFloat:
    case koJXBlurTypeFlatFloat:
      return FloatWindow();
    case koJXBlurTypeRecursive:
      return Recursion();
    default:
      return m_bUseSSE2 && layout == kRgba<UByte> && SuitsByteBox(m_oIntRadius) ? Method::kByteBox : Method::kBox;
  }
}

BlurMethod koJXBlurImg::FloatWindow() const {
  return IsExponential(m_eType) ? Method::kFloatExponential : Method::kFloatFlat;
}

BlurMethod koJXBlurImg::Recursion() const {
  if (m_oRadius.y == 1) return Method::kRecursiveRows;
  return m_oRadius.x == 1 ? Method::kRecursiveColumns : Method::kRecursive;
}

// The box and the windows copy what they reach of the input themselves, at the present radius, and the recursive blur
// reads of a bordered copy only what lies under the output, so that none of them minds a radius changed since
// PrepareData.
int koJXBlurImg::Run(BlurMethod method, SampleLayout layout) {
  const Routes* routes = FindKernel(kRoutes, InputFormat());
  if (!routes || routes->layout != layout || !routes->For(method)) return Fail(oxelErrFormatNotSupported);
  if (m_oProcessedRegion.IsEmpty()) return oxelSuccess;
  // The routines read the input where it lies, or the bordered copy, from the rows that PrepareData found.
  if (!m_pInStart) return Fail(oxelErrInputHasNoPixels);

  BlurJob job{{GetRowImages(), GetRunSettings(), m_oIntRadius, m_bUseSSE2 != 0}};
  job.method = method;
  job.layout = layout;
  job.real_radius = m_oRadius;
  job.degree = m_fDegree;
  job.input.SetImage(m_pInput);
  job.input_origin = m_oProcessedRegion.offset - m_oOutputOffset + m_oROI.offset;
  job.edge_mode = m_eEdgeMode;
  job.edge_color = m_oEdgeColor;
  job.aperture = m_oAperture;
  return FailIf(RunRoutine(routes->For(method), job));
}

oxelStatus koJXBlurImg::UConvolve_SSE2() {
  return SuitsByteBox(m_oIntRadius) ? Run(Method::kByteBox, kRgba<UByte>) : Fail(oxelErrRadiusOutOfRange);
}

// These three differ in which window they take for the other types.

int koJXBlurImg::Convolve2PassRGBA(koJXBlurType type) {
  return Run(FixedWindow(type != koJXBlurTypeFlat), kRgba<UByte>);
}

int koJXBlurImg::Convolve2PassMONO8(koJXBlurType type) { return Run(FixedWindow(IsExponential(type)), kMono<UByte>); }

int koJXBlurImg::Convolve2PassYCbCr422(koJXBlurType type) {
  return Run(FixedWindow(type == koJXBlurTypeExponential), kYcc422<UByte>);
}
