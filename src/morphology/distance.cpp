// The two distance transforms: seeds, then the lower envelope of parabolas down every column and along every row, and
// a square root. One template serves both; a DistancePolicy says what differs.
#include "jx/morphology/distance.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <new>

#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/format/format.h"
#include "jx/pixel/sse2.h"
#include "jx/processor/channels.h"
#include "jx/processor/row_runner.h"
#include "jx/processor/run_plan.h"
#include "processor/refusal.h"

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

/// Envelope<double> where every position and sample is a whole number and the pixels are 1 apart, for frames no
/// longer than kWholeSide: it keeps the same parabolas and evaluates the same ones, but compares each crossing as the
/// exact fraction that the division rounds, by products that are exact in double. The comparisons agree: the values
/// lie below 2^25, so the quotients lie below 2^24 and are rounded by at most 2^-29, while two different fractions
/// whose denominators are below 2^13 lie at least 2^-26 apart, and a crossing that is a whole number is divided
/// exactly.
class WholeEnvelope {
 public:
  /// Four arrays of as many entries as there may be samples.
  WholeEnvelope(double* positions, double* values, double* numerators, double* denominators)
      : positions_(positions), values_(values), numerators_(numerators), denominators_(denominators) {}

  bool IsEmpty() const { return count_ == 0; }
  void Clear() { count_ = 0; }

  void Insert(double position, double sample) {
    const double value = sample + position * position;
    double numerator = 0;
    double denominator = 1;
    while (count_ > 0) {
      const int last = count_ - 1;
      numerator = value - values_[last];
      denominator = (position - positions_[last]) * 2;
      // The boundary of the last against the crossing, both denominators being positive.
      if (!(numerators_[last] * denominator >= numerator * denominators_[last])) break;
      --count_;
    }
    positions_[count_] = position;
    values_[count_] = value;
    numerators_[count_] = numerator;
    denominators_[count_] = denominator;
    ++count_;
  }

  template <class Write>
  void Evaluate(int64_t first, int64_t last, Write write) const {
    int m = 0;
    for (int64_t i = first; i <= last; ++i) {
      const double x = double(i);
      while (m < count_ - 1 && x * denominators_[m + 1] >= numerators_[m + 1]) ++m;
      write(i, x * (x - 2 * positions_[m]) + values_[m]);
    }
  }

 private:
  double* positions_;
  double* values_;
  double* numerators_;
  double* denominators_;
  int count_ = 0;
};

/// The longest side of a working area that WholeEnvelope takes.
constexpr int64_t kWholeSide = 4096;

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
    return FromUnit<uint8_t>(value);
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
  RunSettings settings;
  bool parallel;  ///< Whether the passes may run in parallel: nothing could see their order.
  bool in_place;
  bool whole_seeds;  ///< Every seed is 0, so that with pixels of 1 by 1 the passes take whole numbers only.
  float start;       ///< What every working pixel starts as.
  float infinity;    ///< What marks no seed.
};

namespace {

/// The working area: its first pixel, and the floats from one of its rows to the next.
struct WorkArea {
  float* first;
  ptrdiff_t pitch;
  int64_t width, height;

  float* Row(int64_t r) const { return first + r * pitch; }
};

/// The three arrays of an envelope of up to `longest` samples, or none where memory ran out.
template <class Real>
struct EnvelopeLines {
  explicit EnvelopeLines(int64_t longest) : longest(longest) { static_cast<void>(lines.Allocate(longest, 3)); }
  bool IsEmpty() const { return lines.size() == 0 && longest > 0; }
  Envelope<Real> Make() { return {lines.data(), lines.data() + longest, lines.data() + 2 * longest}; }

  int64_t longest;
  AlignedBuffer<Real> lines;
};

/// Columns that the vertical pass copies out together, one cache line of each row, so that each line of the working
/// area is read and written once for them all instead of once for each.
constexpr int64_t kBlockColumns = 16;

/// The vertical pass over columns [first, end) of the working area. `interrupt`, where it is given, is polled after
/// each column; the pass then stops at once and gives false.
template <class Policy>
bool TransformColumns(const WorkArea& work, int64_t first, int64_t end, typename Policy::Real step, float infinity,
                      const Interrupt* interrupt) {
  using Real = typename Policy::Real;
  EnvelopeLines<Real> lines(work.height);
  AlignedBuffer<float> block;
  if (lines.IsEmpty() || !block.Allocate(work.height, kBlockColumns)) throw std::bad_alloc();
  Envelope<Real> envelope = lines.Make();
  for (int64_t c0 = first; c0 < end; c0 += kBlockColumns) {
    const int64_t count = std::min(kBlockColumns, end - c0);
    for (int64_t r = 0; r < work.height; ++r) {
      const float* samples = work.Row(r) + c0;
      for (int64_t k = 0; k < count; ++k) block[size_t(k * work.height + r)] = samples[k];
    }
    int64_t done = 0;
    bool stopped = false;
    while (done < count && !stopped) {
      float* column = block.data() + done * work.height;
      envelope.Clear();
      for (int64_t r = 0; r < work.height; ++r) {
        if (Policy::IsSeed(column[r], infinity)) envelope.Insert(Real(r) * step, Real(column[r]));
      }
      if (!envelope.IsEmpty()) {
        envelope.Evaluate(0, work.height - 1, step, [&](int64_t r, Real value) { column[r] = float(value); });
      }
      ++done;
      stopped = interrupt && interrupt->AsksToStop();
    }
    for (int64_t r = 0; r < work.height; ++r) {
      float* samples = work.Row(r) + c0;
      for (int64_t k = 0; k < done; ++k) samples[k] = block[size_t(k * work.height + r)];
    }
    if (stopped) return false;
  }
  return true;
}

/// The vertical pass over columns [first, end) where every seed is 0 and the rows lie 1 apart: each pixel of a column
/// with a seed gets the square of the distance to the nearest one, which is what the envelope gives then, and a column
/// without keeps its infinity. Down the column each pixel takes the distance to the last seed above, then up it the
/// nearer of that and the one below. These are whole numbers up to kWholeSide, so that they and their squares are
/// exact in floats, and the infinity plus 1 stays itself.
void NearestInColumns(const WorkArea& work, int64_t first, int64_t end, float infinity) {
  const int64_t count = end - first;
  AlignedBuffer<float> reach;
  if (!reach.Allocate(count)) throw std::bad_alloc();
  const __m128 none = sse2::Splat(infinity);
  const __m128 one = sse2::Splat(1.0f);
  const __m128 zero = _mm_setzero_ps();
  const auto step = [&](__m128 sample, __m128 reached) {
    return _mm_andnot_ps(_mm_cmpeq_ps(sample, zero), _mm_add_ps(reached, one));
  };
  const auto step_one = [&](float sample, float reached) { return sample == 0 ? 0.0f : reached + 1; };
  const int64_t whole = count - count % 4;

  reach.Fill(infinity);
  for (int64_t r = 0; r < work.height; ++r) {
    float* line = work.Row(r) + first;
    for (int64_t c = 0; c < whole; c += 4) {
      const __m128 reached = step(sse2::LoadFloats(line + c), _mm_load_ps(&reach[size_t(c)]));
      _mm_store_ps(&reach[size_t(c)], reached);
      sse2::Store(line + c, reached);
    }
    for (int64_t c = whole; c < count; ++c) line[c] = reach[size_t(c)] = step_one(line[c], reach[size_t(c)]);
  }
  reach.Fill(infinity);
  for (int64_t r = work.height - 1; r >= 0; --r) {
    float* line = work.Row(r) + first;
    for (int64_t c = 0; c < whole; c += 4) {
      const __m128 above = sse2::LoadFloats(line + c);
      const __m128 reached = step(above, _mm_load_ps(&reach[size_t(c)]));
      _mm_store_ps(&reach[size_t(c)], reached);
      const __m128 nearest = _mm_min_ps(above, reached);
      sse2::Store(line + c, sse2::Select(_mm_cmpeq_ps(nearest, none), none, _mm_mul_ps(nearest, nearest)));
    }
    for (int64_t c = whole; c < count; ++c) {
      reach[size_t(c)] = step_one(line[c], reach[size_t(c)]);
      const float nearest = std::min(line[c], reach[size_t(c)]);
      line[c] = nearest == infinity ? infinity : nearest * nearest;
    }
  }
}

/// The furthest that the horizontal pass looks for a nearer column in NearbyInRow.
constexpr int kNearby = 8;

/// The horizontal pass of one row of whole numbers where every column has a seed and no squared distance down them
/// exceeds kNearby^2: then no column further than the square root of the largest can be nearer than the pixel's own,
/// and the least of the few nearer ones is exactly the envelope's value. Writes the square roots of columns [first,
/// last] of `line` into `out`, or gives false where the row is not of that kind. `padded` holds width + 2 kNearby
/// floats.
bool NearbyInRow(const float* line, int64_t width, int64_t first, int64_t last, float infinity, float* padded,
                 float* out) {
  float largest = 0;
  for (int64_t c = 0; c < width; ++c) {
    if (!(line[c] < infinity)) return false;
    largest = std::max(largest, line[c]);
  }
  if (largest > kNearby * kNearby) return false;
  int reach = 0;
  while (float(reach * reach) < largest) ++reach;
  float* row = padded + kNearby;
  std::fill_n(padded, kNearby, infinity);
  std::copy_n(line, width, row);
  std::fill_n(row + width, kNearby, infinity);

  int64_t x = first;
  for (; x + 4 <= last + 1; x += 4) {
    __m128 least = sse2::LoadFloats(row + x);
    for (int d = 1; d <= reach; ++d) {
      const __m128 pair = _mm_min_ps(sse2::LoadFloats(row + x - d), sse2::LoadFloats(row + x + d));
      least = _mm_min_ps(least, _mm_add_ps(pair, sse2::Splat(float(d * d))));
    }
    sse2::Store(out + (x - first), _mm_sqrt_ps(least));
  }
  for (; x <= last; ++x) {
    float least = row[x];
    for (int d = 1; d <= reach; ++d) least = std::min(least, std::min(row[x - d], row[x + d]) + float(d * d));
    out[x - first] = std::sqrt(least);
  }
  return true;
}

/// Seeds the working area, runs both passes and writes the distances. `seed(sample, start)` gives a working value.
/// Returns an error code or 0.
///
/// The columns of the vertical pass depend on nothing but the seeds, and the rows of the horizontal one on nothing but
/// the vertical pass: each pass runs in parallel where no interrupt could see where it stopped.
template <class Policy, class T, class Plan, class Seed>
int Transform(const Plan& plan, const Seed& seed) {
  using Real = typename Policy::Real;
  const koJXBbox2l& area = plan.area;
  const koJXBbox2l& region = plan.region;
  const koJXImageHelper& input = *plan.input;
  const koJXImageHelper& distance = *plan.distance;
  AlignedBuffer<float> buffer;
  WorkArea work{.width = area.size.x, .height = area.size.y};
  if (plan.in_place) {
    work.first = distance.PixelAs<float>(area.offset.x, area.offset.y);
    work.pitch = distance.m_LineJump / ptrdiff_t{sizeof(float)};
  } else {
    if (!buffer.Allocate(area.size.x, area.size.y)) return oxelErrOutOfMemory;
    work.first = buffer.data();
    work.pitch = area.size.x;
  }
  const Interrupt* interrupt = plan.parallel ? nullptr : &plan.settings.interrupt;
  // Each part of a pass is one band of rows to WalkBands.
  const auto in_parts = [&](int64_t count, const auto& part) {
    if (!plan.parallel) return part(0, count) ? 0 : -1;
    return WalkBands(plan.settings, {0, 0, 1, int(count)},
                     [&](const koJXBbox2l& band) { part(band.offset.y, int64_t{band.offset.y} + band.size.y); })
        .error;
  };

  // Seeds
  const int64_t seeded_first = std::max<int64_t>(0, plan.input_place.x - area.offset.x);
  const int64_t seeded_end = std::min<int64_t>(area.size.x, plan.input_place.x + input.m_Width - area.offset.x);
  // A byte has few values enough to seed by table.
  std::array<float, 256> byte_seeds;
  if constexpr (std::is_same_v<T, uint8_t>) {
    for (int p = 0; p < 256; ++p) byte_seeds[size_t(p)] = seed(uint8_t(p), plan.start);
  }
  const auto seed_rows = [&](int64_t first, int64_t end) {
    for (int64_t r = first; r < end; ++r) {
      float* line = work.Row(r);
      const int64_t input_y = area.offset.y + r - plan.input_place.y;
      if (input_y < 0 || input_y >= input.m_Height || seeded_first >= seeded_end) {
        std::fill_n(line, area.size.x, plan.start);
        continue;
      }
      std::fill_n(line, seeded_first, plan.start);
      std::fill(line + seeded_end, line + area.size.x, plan.start);
      const T* samples = input.PixelAs<T>(int(area.offset.x + seeded_first - plan.input_place.x), int(input_y));
      float* seeded = line + seeded_first;
      const int64_t count = seeded_end - seeded_first;
      if constexpr (std::is_same_v<T, uint8_t>) {
        for (int64_t c = 0; c < count; ++c) seeded[c] = byte_seeds[samples[c]];
      } else {
        for (int64_t c = 0; c < count; ++c) seeded[c] = seed(samples[c], plan.start);
      }
    }
    return true;
  };
  if (const int code = in_parts(area.size.y, seed_rows); code > 0) return code;

  // Whole numbers only, where nothing looks at the vertical pass column by column.
  const bool whole = std::is_same_v<Real, double> && plan.whole_seeds && plan.pixel_width == 1 &&
                     plan.pixel_height == 1 && std::max(area.size.x, area.size.y) <= kWholeSide;
  const bool polls_columns = interrupt && IsWatched(*interrupt);

  // Down each column of the working area.
  const Real step_y = Real(plan.pixel_height);
  try {
    if (const int code = in_parts(area.size.x,
                                  [&](int64_t first, int64_t end) {
                                    if (whole && !polls_columns) {
                                      NearestInColumns(work, first, end, plan.infinity);
                                      return true;
                                    }
                                    return TransformColumns<Policy>(work, first, end, step_y, plan.infinity, interrupt);
                                  });
        code > 0) {
      return code;
    }
  } catch (const std::bad_alloc&) {
    return oxelErrOutOfMemory;
  }

  // Along each row of the output part.
  const Real step_x = Real(plan.pixel_width);
  const float no_seed = std::sqrt(plan.start);
  const auto transform_rows = [&](int64_t first, int64_t end) {
    EnvelopeLines<Real> lines(area.size.x);
    AlignedBuffer<double> whole_lines;
    if (lines.IsEmpty() || (whole && !whole_lines.Allocate(area.size.x, 4))) throw std::bad_alloc();
    Envelope<Real> envelope = lines.Make();
    const int64_t width = area.size.x;
    WholeEnvelope whole_envelope(whole_lines.data(), whole_lines.data() + width, whole_lines.data() + 2 * width,
                                 whole_lines.data() + 3 * width);
    AlignedBuffer<float> padded;
    if (whole && !padded.Allocate(area.size.x + 2 * kNearby)) throw std::bad_alloc();
    const int64_t first_column = region.offset.x - area.offset.x;
    const int64_t last_column = first_column + region.size.x - 1;
    for (int64_t j = region.offset.y + first; j < region.offset.y + end; ++j) {
      if (koJXImageHelper::SkipLine(int(j), plan.mode)) continue;
      const float* line = work.Row(j - area.offset.y);
      float* out = distance.PixelAs<float>(region.offset.x, int(j));
      const auto write = [&](int64_t c, Real value) { out[c - first_column] = std::sqrt(float(value)); };
      bool empty;
      if (whole && NearbyInRow(line, width, first_column, last_column, plan.infinity, padded.data(), out)) {
        empty = false;
      } else if (whole) {
        whole_envelope.Clear();
        for (int64_t c = 0; c < width; ++c) {
          if (Policy::IsSeed(line[c], plan.infinity)) whole_envelope.Insert(double(c), double(line[c]));
        }
        empty = whole_envelope.IsEmpty();
        if (!empty) whole_envelope.Evaluate(first_column, last_column, write);
      } else {
        envelope.Clear();
        for (int64_t c = 0; c < width; ++c) {
          if (Policy::IsSeed(line[c], plan.infinity)) envelope.Insert(Real(c) * step_x, Real(line[c]));
        }
        empty = envelope.IsEmpty();
        if (!empty) envelope.Evaluate(first_column, last_column, step_x, write);
      }
      if (empty) std::fill_n(out, region.size.x, no_seed);
      if (interrupt && interrupt->AsksToStop()) return false;
    }
    return true;
  };
  try {
    if (const int code = in_parts(region.size.y, transform_rows); code > 0) return code;
  } catch (const std::bad_alloc&) {
    return oxelErrOutOfMemory;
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
          .settings = GetRunSettings(),
          .parallel = RunsInParallel(GetRunSettings(),
                                     {.region = m_oOutputRegion, .out = &m_oDistanceView, .in = &m_oInputView},
                                     {.parallel_unless_observed = true}),
          .in_place = in_place,
          .whole_seeds = false,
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
  // Verify may refuse the call for another cause first: the mask, say, or the input's format.
  if (const int code = CheckDistanceImage(m_pDistance)) return processor::RefuseAsVerifyDoes(*this, Fail(code));
  const _hmwUID format = FormatOf(m_pInput);
  if (!IsInputFormat(format)) return processor::RefuseAsVerifyDoes(*this, Fail(oxelErrFormatNotRGB));
  const bool in_place = m_oOutputRegion == m_oWorkingArea && !HasAny(m_nProcessingMode, koJXModeSkipAllLines);
  auto plan = PlanRun(in_place, FLT_MAX, FLT_MAX);
  const double a = m_dfAntialiasing;
  plan.whole_seeds = !(a > 0);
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
  if (const int code = CheckDistanceImage(m_pDistance)) return processor::RefuseAsVerifyDoes(*this, Fail(code));
  const _hmwUID format = FormatOf(m_pInput);
  if (!IsInputFormat(format)) return processor::RefuseAsVerifyDoes(*this, Fail(oxelErrFormatNotRGB));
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
