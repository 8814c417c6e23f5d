// The two distance transforms: seeds, then the lower envelope of parabolas down every column and along every row, and
// a square root. One template serves both; a DistancePolicy says what differs.
#include "jx/morphology/distance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/format/format.h"
#include "jx/processor/channels.h"
#include "jx/processor/run_plan.h"

using namespace kojx;

namespace {

/// The lower envelope of the parabolas (x - v)^2 + f(v) of the samples inserted in increasing position.
template <class Real>
class Envelope {
 public:
  /// Three arrays of as many entries as there may be samples.
  Envelope(Real* positions, Real* boundaries, Real* values)
      : positions_(positions), boundaries_(boundaries), values_(values) {}

  bool IsEmpty() const { return count_ == 0; }
  void Clear() { count_ = 0; }

  /// A parabola is dropped while the new one takes over no later than where it did (a crossing that is NaN drops
  /// none). One appended after all were dropped keeps the last crossing found.
  void Insert(Real position, Real sample) {
    const Real value = sample + position * position;
    Real crossing = 0;
    while (count_ > 0) {
      const int last = count_ - 1;
      crossing = (value - values_[last]) / ((position - positions_[last]) * 2);
      if (!(boundaries_[last] >= crossing)) break;
      --count_;
    }
    positions_[count_] = position;
    values_[count_] = value;
    boundaries_[count_] = crossing;
    ++count_;
  }

  /// Calls write(i, squared distance) for i from `first` to `last`, at positions i * pixel.
  template <class Write>
  void Evaluate(int64_t first, int64_t last, Real pixel, Write write) const {
    int m = 0;
    for (int64_t i = first; i <= last; ++i) {
      const Real x = Real(i) * pixel;
      while (m < count_ - 1 && x >= boundaries_[m + 1]) ++m;
      write(i, x * (x - 2 * positions_[m]) + values_[m]);
    }
  }

 private:
  Real* positions_;
  Real* boundaries_;
  Real* values_;
  int count_ = 0;
};

/// What sets the two transforms apart.
struct DoublePrecision {
  using Real = double;
  /// Every sample but the mark of no seed enters the envelope, NaN too.
  static bool IsSeed(float sample, float infinity) { return sample != infinity; }
};
struct SinglePrecision {
  using Real = float;
  /// Only the samples below the infinity enter.
  static bool IsSeed(float sample, float infinity) { return sample < infinity; }
};

/// A range value as an input sample: 255 v rounded and saturated, 16384 v rounded halves away, or the value itself.
template <class T>
T Threshold(double value) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    return TruncSaturate<uint8_t>(Clamp(255 * value + 0.5, 0, 255));
  } else if constexpr (std::is_same_v<T, int16_t>) {
    return RoundSaturate<int16_t>(16384 * value);
  } else {
    return static_cast<float>(Clamp(value, -double(FLT_MAX), double(FLT_MAX)));
  }
}

template <class T>
constexpr double kUnit = std::is_same_v<T, uint8_t>   ? 255
                         : std::is_same_v<T, int16_t> ? 16384
                                                      : 1;

/// The thresholds of a range [lo, hi] and of its antialiasing band (lo_aa, lo) and (hi, hi_aa).
template <class T>
struct Range {
  T low, high, band_low, band_high;
  bool antialiased;
  double scale;  ///< From a distance into the band, in samples, to a distance in pixels.
};

}  // namespace

struct kojx::DistanceTransformBase::Plan {
  koJXBbox2l region;  ///< R, in distance-image coordinates.
  koJXBbox2l area;    ///< U, which holds R and the input.
  koJXVector2l input_place;
  const koJXImageHelper* input;
  const koJXImageHelper* distance;
  double pixel_width;
  double pixel_height;
  unsigned mode;
  Interrupt interrupt;
  bool in_place;
  float start;     ///< What every working pixel starts as.
  float infinity;  ///< What marks no seed.
};

namespace {

/// Seeds the working area, runs both passes and writes the distances. `seed(sample, start)` gives a working value.
/// Returns an error code or 0.
template <class Policy, class T, class Plan, class Seed>
int Transform(const Plan& plan, const Seed& seed) {
  using Real = typename Policy::Real;
  const koJXBbox2l& area = plan.area;
  const koJXBbox2l& region = plan.region;
  const koJXImageHelper& input = *plan.input;
  const koJXImageHelper& distance = *plan.distance;
  AlignedBuffer<float> buffer;
  float* work = nullptr;
  ptrdiff_t pitch = 0;  // in floats
  if (plan.in_place) {
    work = distance.PixelAs<float>(area.offset.x, area.offset.y);
    pitch = distance.m_LineJump / ptrdiff_t{sizeof(float)};
  } else {
    if (!buffer.Allocate(area.size.x, area.size.y)) return oxelErrOutOfMemory;
    work = buffer.data();
    pitch = area.size.x;
  }
  const int64_t longest = std::max(area.size.x, area.size.y);
  AlignedBuffer<Real> lines;
  if (!lines.Allocate(longest, 3)) return oxelErrOutOfMemory;
  Envelope<Real> envelope(lines.data(), lines.data() + longest, lines.data() + 2 * longest);
  const auto row = [&](int64_t r) { return work + r * pitch; };

  // Seeds
  for (int64_t r = 0; r < area.size.y; ++r) {
    float* line = row(r);
    std::fill_n(line, area.size.x, plan.start);
    const int64_t input_y = area.offset.y + r - plan.input_place.y;
    if (input_y < 0 || input_y >= input.m_Height) continue;
    const int64_t first = std::max<int64_t>(0, plan.input_place.x - area.offset.x);
    const int64_t end = std::min<int64_t>(area.size.x, plan.input_place.x + input.m_Width - area.offset.x);
    const T* samples = input.PixelAs<T>(int(area.offset.x + first - plan.input_place.x), int(input_y));
    for (int64_t c = first; c < end; ++c) line[c] = seed(samples[c - first], plan.start);
  }

  // Down each column of the working area.
  const Real step_y = Real(plan.pixel_height);
  for (int64_t c = 0; c < area.size.x; ++c) {
    envelope.Clear();
    for (int64_t r = 0; r < area.size.y; ++r) {
      const float sample = row(r)[c];
      if (Policy::IsSeed(sample, plan.infinity)) envelope.Insert(Real(r) * step_y, Real(sample));
    }
    if (!envelope.IsEmpty()) {
      envelope.Evaluate(0, area.size.y - 1, step_y, [&](int64_t r, Real value) { row(r)[c] = float(value); });
    }
    if (plan.interrupt.AsksToStop()) break;
  }

  // Along each row of the output part.
  const Real step_x = Real(plan.pixel_width);
  const float no_seed = std::sqrt(plan.start);
  for (int64_t j = region.offset.y; j < region.EndY(); ++j) {
    if (koJXImageHelper::SkipLine(int(j), plan.mode)) continue;
    const float* line = row(j - area.offset.y);
    envelope.Clear();
    for (int64_t c = 0; c < area.size.x; ++c) {
      if (Policy::IsSeed(line[c], plan.infinity)) envelope.Insert(Real(c) * step_x, Real(line[c]));
    }
    float* out = distance.PixelAs<float>(region.offset.x, int(j));
    if (envelope.IsEmpty()) {
      std::fill_n(out, region.size.x, no_seed);
    } else {
      const int64_t first = region.offset.x - area.offset.x;
      envelope.Evaluate(first, first + region.size.x - 1, step_x,
                        [&](int64_t c, Real value) { out[c - first] = std::sqrt(float(value)); });
    }
    if (plan.interrupt.AsksToStop()) break;
  }
  return 0;
}

bool IsInputFormat(const _hmwUID& format) {
  return format == OXELUID_MONO_RAW_8 || format == OXELUID_MONO_S2_14 || format == OXELUID_MONO_FLOAT;
}

/// `run(sample)` with a sample of the input's type, or the code of another format.
template <class Run>
int ByInputFormat(const _hmwUID& format, const Run& run) {
  if (format == OXELUID_MONO_RAW_8) return run(uint8_t{});
  if (format == OXELUID_MONO_S2_14) return run(int16_t{});
  if (format == OXELUID_MONO_FLOAT) return run(float{});
  return oxelErrFormatNotRGB;
}

}  // namespace

// ---- What the two transforms share

namespace kojx {

void DistanceTransformBase::Init() {
  m_pDistance = nullptr;
  m_oDistanceView = {};
  m_oOutputOffset = {};
  m_dfRangeMin = 0;
  m_dfRangeMax = 0;
  m_dfAntialiasing = 0;
  m_dfPixelWidth = 1;
  m_dfPixelHeight = 1;
  m_oOutputRegion = m_oWorkingArea = {};
  m_oInputPlace = {};
}

void DistanceTransformBase::SetOutputDistanceTransform(IHMWUnknown* image) {
  m_pDistance = nullptr;
  GetImg(image, IID_IWGImage2, reinterpret_cast<void**>(&m_pDistance));
  m_oDistanceView = koJXImageHelper(m_pDistance);
}

int DistanceTransformBase::PrepareData() {
  if (koJXMonadicSinkPixelProc::PrepareData() != oxelSuccess) return oxelFailure;
  // The image may have changed since it was set.
  m_oDistanceView = koJXImageHelper(m_pDistance);
  const koJXVector2l shift = {Saturate<int>(int64_t{m_oMaskBox.offset.x} - m_oOutputOffset.x),
                              Saturate<int>(int64_t{m_oMaskBox.offset.y} - m_oOutputOffset.y)};
  const koJXBbox2l placed = m_oDistanceView.Bounds().MovedTo(shift);
  const koJXBbox2l covered = m_oMaskBox & placed;
  m_oOutputRegion = covered.IsEmpty() ? koJXBbox2l() : covered.MovedTo(covered.offset - shift);
  m_oInputPlace = {Saturate<int>(-int64_t{shift.x}), Saturate<int>(-int64_t{shift.y})};
  m_oWorkingArea = m_oOutputRegion | BoundsOf(m_pInput).MovedTo(m_oInputPlace);
  m_oProcessedRegion = m_oOutputRegion;
  return oxelSuccess;
}

DistanceTransformBase::Plan DistanceTransformBase::PlanRun(bool in_place, float start, float infinity) const {
  return {.region = m_oOutputRegion,
          .area = m_oWorkingArea,
          .input_place = m_oInputPlace,
          .input = &m_oInputView,
          .distance = &m_oDistanceView,
          .pixel_width = m_dfPixelWidth,
          .pixel_height = m_dfPixelHeight,
          .mode = m_nProcessingMode,
          .interrupt = GetRunSettings().interrupt,
          .in_place = in_place,
          .start = start,
          .infinity = infinity};
}

int DistanceTransformBase::VerifyRectangleAndRange(bool clipped_is_whole_input, double lowest_antialiasing) {
  if (m_pMask) return Fail(oxelWarnMaskNotSupported);
  const koJXBbox2l input = BoundsOf(m_pInput);
  const koJXBbox2l clipped = m_oMaskBox & input;
  if (clipped != (clipped_is_whole_input ? input : m_oMaskBox)) return Fail(oxelErrMaskSizeMismatch);
  if (m_dfRangeMin > m_dfRangeMax || m_dfAntialiasing < lowest_antialiasing) return Fail(oxelErrInvalidRange);
  return oxelSuccess;
}

}  // namespace kojx

namespace {

/// The distance image as a run needs it, or the reason why not.
int CheckDistanceImage(IWGImage2* image) {
  if (!image) return oxelErrNoOutputImage;
  return image->GetFormat() == OXELUID_MONO_FLOAT ? 0 : oxelErrFormatNotSupported;
}

template <class T>
Range<T> RangeOf(double minimum, double maximum, double band, bool antialiased, double scale) {
  return {Threshold<T>(minimum),        Threshold<T>(maximum), Threshold<T>(minimum - band),
          Threshold<T>(maximum + band), antialiased,           scale};
}

}  // namespace

// ---- The distance transform

int koJXDistanceTransform::Verify() {
  if (koJXMonadicSinkPixelProc::Verify() != oxelSuccess) return oxelFailure;
  if (!m_pDistance) return Fail(oxelErrNoOutputImage);
  if (!IsInputFormat(FormatOf(m_pInput))) return Fail(oxelErrFormatNotRGB);
  if (const int code = CheckDistanceImage(m_pDistance)) return Fail(code);
  return VerifyRectangleAndRange(true, 0);
}

int koJXDistanceTransform::DoEffect() {
  if (const int code = CheckDistanceImage(m_pDistance)) return Fail(code);
  const _hmwUID format = FormatOf(m_pInput);
  const bool in_place = m_oOutputRegion == m_oWorkingArea && !HasAny(m_nProcessingMode, koJXModeSkipAllLines);
  const auto plan = PlanRun(in_place, FLT_MAX, FLT_MAX);
  const double a = m_dfAntialiasing;
  const double half_diagonal = std::sqrt(0.5 * (m_dfPixelWidth * m_dfPixelWidth + m_dfPixelHeight * m_dfPixelHeight));
  const bool inside = m_nSense == 0;
  const auto run = [&]<class T>(T) {
    const Range<T> range = RangeOf<T>(m_dfRangeMin, m_dfRangeMax, a, a > 0, half_diagonal / (a * kUnit<T>));
    const auto square = [](double value) { return float(value * value); };
    return Transform<DoublePrecision, T>(plan, [&](T p, float start) {
      const bool in_range = range.low <= p && p <= range.high;
      float value = in_range == inside ? start : 0.0f;
      if (range.antialiased) {
        if (range.band_low < p && p < range.low) {
          value = square((inside ? double(p) - range.band_low : double(range.low) - p) * range.scale);
        } else if (range.high < p && p < range.band_high) {
          value = square((inside ? double(range.band_high) - p : double(p) - range.high) * range.scale);
        }
      }
      return value;
    });
  };
  return FailIf(ByInputFormat(format, run));
}

// ---- The shape distance transform

void koJXShapeDistanceTransform::Init() {
  m_fStartValue = 1;
  m_fInfinity = 1;
}

int koJXShapeDistanceTransform::Verify() {
  if (koJXMonadicSinkPixelProc::Verify() != oxelSuccess) return oxelFailure;
  if (!IsInputFormat(FormatOf(m_pInput))) return Fail(oxelErrFormatNotRGB);
  if (const int code = CheckDistanceImage(m_pDistance)) return Fail(code);
  if (m_nProcessingMode != 0x10) return Fail(oxelErrInvalidMode);
  return VerifyRectangleAndRange(false, -0.001);
}

int koJXShapeDistanceTransform::PrepareData() {
  if (DistanceTransformBase::PrepareData() != oxelSuccess) return oxelFailure;
  const float width = float(BoundsOf(m_pInput).size.x);
  m_fInfinity = 2 * width * width + 1;
  m_fStartValue = m_fInfinity + 1;
  return oxelSuccess;
}

int koJXShapeDistanceTransform::DoEffect() {
  if (const int code = CheckDistanceImage(m_pDistance)) return Fail(code);
  const _hmwUID format = FormatOf(m_pInput);
  const auto plan = PlanRun(false, m_fStartValue, m_fInfinity);
  const bool antialiased = m_dfAntialiasing > 0.001;
  const double band = antialiased ? (m_dfRangeMax - m_dfRangeMin) * m_dfAntialiasing / 3 : 0;
  const float px = float(m_dfPixelWidth), py = float(m_dfPixelHeight);
  const float spread = 0.5f * (px * px + py * py);
  const float half_diagonal = std::fabs(spread) < 1e-9f ? 0.0f : std::sqrt(spread);
  const auto run = [&]<class T>(T) {
    const float scale = half_diagonal / float(band * kUnit<T>);
    const Range<T> range = RangeOf<T>(m_dfRangeMin, m_dfRangeMax, band, antialiased, scale);
    const auto square = [](float value) { return value * value; };
    return Transform<SinglePrecision, T>(plan, [&](T p, float start) {
      if (range.low <= p && p <= range.high) return 0.0f;
      if (range.antialiased) {
        if (range.band_low < p && p < range.low) return square((float(range.low) - float(p)) * scale);
        if (range.high < p && p < range.band_high) return square((float(p) - float(range.high)) * scale);
      }
      return start;
    });
  };
  return FailIf(ByInputFormat(format, run));
}

void koJXShapeDistanceTransform::ApplyDistanceTransform1D(int count, int input_stride, float* samples, int first,
                                                          int last, int output_stride, float pixel_size,
                                                          float* positions, float* boundaries, float* values,
                                                          float* output) {
  Envelope<float> envelope(positions, boundaries, values);
  for (int j = 0; j < count; ++j) {
    const float sample = samples[ptrdiff_t{j} * input_stride];
    if (SinglePrecision::IsSeed(sample, m_fInfinity)) envelope.Insert(float(j) * pixel_size, sample);
  }
  if (envelope.IsEmpty()) return;
  envelope.Evaluate(first, last, pixel_size, [&](int64_t i, float value) { output[i * output_stride] = value; });
}
