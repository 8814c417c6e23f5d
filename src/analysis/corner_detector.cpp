#include "jx/analysis/corner_detector.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "gray_cut_out.h"
#include "jx/base/thread_manager.h"
#include "jx/format/format.h"
#include "jx/processor/row_runner.h"
#include "jx/processor/run_plan.h"
#include "processor/stage_settings.h"

using namespace kojx;

namespace {

/// The smaller eigenvalue of the matrix (sxx, sxy; sxy, syy), in this arrangement.
double SmallerEigenvalue(double sxx, double sxy, double syy) {
  return 0.5 * ((sxx + syy) - std::sqrt((syy - 2 * sxx) * syy + (sxx * sxx + 4 * sxy * sxy)));
}

/// A key whose unsigned order is that of the double, with -0 as +0.
uint64_t OrderedKey(double value) {
  uint64_t bits;
  const double normal = value + 0.0;
  std::memcpy(&bits, &normal, sizeof bits);
  return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
}

/// A candidate, with its measure as a key.
struct Ranked {
  uint64_t key;
  long index;  ///< In the region, so raster order among equal keys.
  bool operator<(const Ranked& other) const { return key != other.key ? key < other.key : index < other.index; }
};

/// The keys share a bucket when they share these top bits.
constexpr int kBucketShift = 48;
constexpr size_t kBuckets = size_t{1} << (64 - kBucketShift);

/// The parts of the rows that file their candidates side by side in a parallel run.
constexpr long kFilingParts = 8;

/// How the detector's passes walk their arrays. Their rows, or columns, do not depend on each other, so they run in
/// parallel bands unless the host could see their order: through an interrupt, which is then looked at after each row
/// as a serial run goes, or by asking for one thread.
class Passes {
 public:
  explicit Passes(const koJXProcessor& detector)
      : settings_(detector.GetRunSettings()),
        parallel_(RunsInParallel(settings_, {}, {.parallel_unless_observed = true})) {}

  /// Calls `body(begin, end)` for ranges of the rows 0 to `rows` - 1. False when interrupted.
  template <class Body>
  bool Rows(long rows, const Body& body) const {
    if (parallel_) return Bands(rows, body);
    for (long y = 0; y < rows; ++y) {
      body(y, y + 1);
      if (settings_.interrupt.AsksToStop()) return false;
    }
    return true;
  }

  /// Whether the passes run in parallel bands.
  bool Parallel() const { return parallel_; }

  /// Calls `body(begin, end)` for ranges of the parts 0 to `parts` - 1 of `rows` rows, in parallel. For a parallel run
  /// only. Where the thread manager decides, the parts get the threads that a pass over the rows would get, as many as
  /// there are parts: left to itself, it would give so few parts fewer.
  template <class Body>
  void Parts(long parts, long rows, const Body& body) const {
    RunSettings settings = settings_;
    if (settings.concurrency == 0) {
      int threads = 0, grain = 1, group = settings.processor_group;
      s_oGlobalTBBManager.deriveConcurrency(int(std::min<long>(rows, INT_MAX)), threads, grain, group);
      settings.concurrency = unsigned(std::clamp<long>(threads, 1, parts));
    }
    Bands(settings, parts, body);
  }

  /// Calls `step(y, begin, end)` for the rows 0 to `rows` - 1 in order, over ranges of the columns 0 to `columns` - 1:
  /// a serial run steps every column one row at a time, a parallel one runs bands of columns down all the rows.
  template <class Step>
  bool Down(long columns, long rows, const Step& step) const {
    if (parallel_) {
      return Bands(columns, [&](long begin, long end) {
        for (long y = 0; y < rows; ++y) step(y, begin, end);
      });
    }
    for (long y = 0; y < rows; ++y) {
      step(y, 0L, columns);
      if (settings_.interrupt.AsksToStop()) return false;
    }
    return true;
  }

 private:
  template <class Body>
  bool Bands(long count, const Body& body) const {
    return Bands(settings_, count, body);
  }

  template <class Body>
  static bool Bands(const RunSettings& settings, long count, const Body& body) {
    const RunStatus status = WalkBands(settings, {0, 0, 1, int(count)}, [&](const koJXBbox2l& band) {
      body(long(band.offset.y), long(band.offset.y) + band.size.y);
    });
    if (status.error == oxelErrOutOfMemory) throw std::bad_alloc();
    return true;
  }

  RunSettings settings_;
  bool parallel_;
};

}  // namespace

void koJXCornerDetector::SetInputImage(IHMWUnknown* image) {
  m_pInput = nullptr;
  GetImg(image, IID_IWGImage, reinterpret_cast<void**>(&m_pInput));
}

void koJXCornerDetector::GetCorners(long** xs, long** ys) const {
  if (xs) *xs = const_cast<long*>(m_aX.data());
  if (ys) *ys = const_cast<long*>(m_aY.data());
}

int koJXCornerDetector::Check(koJXBbox2l& effective) {
  if (!m_pInput) return oxelErrNoInputImage;
  if (!kojx::HasAddressablePixels(m_pInput)) return oxelErrFormatNotSupported;
  void* pixels = nullptr;
  m_pInput->GetPixelArray(&pixels);
  if (!pixels) return oxelErrInputHasNoPixels;
  _hmwUID format = OXELUID_NULL;
  m_pInput->GetFormat(&format);
  if (format != OXELUID_MONO_RAW_8 && format != OXELUID_RGBA_RAW_32) return oxelErrInvalidParameter;
  if (!(m_dEigenThreshold > 0 && m_dEigenThreshold <= 1) || m_nRadius < 1 || m_nClusterRadius < 0) {
    return oxelErrInvalidParameter;
  }
  int width = 0, height = 0;
  m_pInput->GetRes(&width, &height);
  const koJXBbox2l image(0, 0, width, height);
  effective = m_oRegion == koJXBbox2l() ? image : m_oRegion & image;
  const int64_t side = std::min(effective.GetSizeX(), effective.GetSizeY());
  // 2 r + 1 > side, which for a radius near the end of long would overflow.
  if (effective.IsEmpty() || m_nRadius > (side - 1) / 2) return oxelErrInvalidParameter;
  return oxelErrNone;
}

int koJXCornerDetector::Verify() {
  if (const int result = koJXProcessor::Verify(); result != oxelSuccess) return result;
  koJXBbox2l effective;
  return FailIf(Check(effective));
}

void koJXCornerDetector::AllocateDerivatives(long, long) {
  const size_t pixels = size_t(m_nX1 - m_nX0 + 1) * size_t(m_nY1 - m_nY0 + 1);
  // Every entry is written before it is read, so arrays of the size already are kept as they are.
  for (std::vector<double>* array : {&m_aIx, &m_aIy, &m_aSxx, &m_aSxy, &m_aSyy, &m_aScratch}) array->resize(pixels);
}

int koJXCornerDetector::DifferentiateBox(IWGImage2* gray, long x0, long x1, long y0, long y1) {
  const long width = long(gray->GetResX()), height = long(gray->GetResY());
  const long columns = x1 - x0 + 1;
  const bool done = Passes(*this).Rows(y1 - y0 + 1, [&](long begin, long end) {
    for (long y = y0 + begin; y < y0 + end; ++y) {
      const uint8_t* row = gray->GetPixelPtr(0, int(y));
      const uint8_t* below = gray->GetPixelPtr(0, int(y > 0 ? y - 1 : y));
      const uint8_t* above = gray->GetPixelPtr(0, int(y < height - 1 ? y + 1 : y));
      const double y_scale = y > 0 && y < height - 1 ? 0.5 : 1;
      double* ix = m_aIx.data() + (y - y0) * columns;
      double* iy = m_aIy.data() + (y - y0) * columns;
      for (long x = x0; x <= x1; ++x) {
        const long left = x > 0 ? x - 1 : x, right = x < width - 1 ? x + 1 : x;
        const double x_scale = x > 0 && x < width - 1 ? 0.5 : 1;
        ix[x - x0] = (int{row[right]} - int{row[left]}) * x_scale;
        iy[x - x0] = (int{above[x]} - int{below[x]}) * y_scale;
      }
    }
  });
  return done ? oxelSuccess : oxelFailure;
}

int koJXCornerDetector::MultiplyArrays(const double* a, const double* b, double* out, long width, long height) const {
  const bool done = Passes(*this).Rows(height, [&](long begin, long end) {
    for (long i = begin * width; i < end * width; ++i) out[i] = a[i] * b[i];
  });
  return done ? oxelSuccess : oxelFailure;
}

int koJXCornerDetector::RunningSum(double* values, long width, long height, long radius) {
  std::vector<double>& rows = m_aScratch;
  rows.resize(size_t(width) * height);
  // A window along a line of `count` values `step` apart, the line's ends repeated.
  const auto sum_line = [radius](const double* in, double* out, long count, long step) {
    const auto at = [&](long i) { return in[std::clamp(i, 0L, count - 1) * step]; };
    double sum = double(radius + 1) * at(0);
    for (long k = 1; k <= radius; ++k) sum += at(k);
    out[0] = sum;
    for (long i = 1; i < count; ++i) {
      sum += at(i + radius) - at(i - 1 - radius);
      out[i * step] = sum;
    }
  };
  const Passes passes(*this);
  if (!passes.Rows(height, [&](long begin, long end) {
        for (long y = begin; y < end; ++y) sum_line(values + y * width, rows.data() + y * width, width, 1);
      })) {
    return oxelFailure;
  }
  // The columns the same way, each column's sum carried down the rows, a row at a time so that the memory is read in
  // order.
  std::vector<double> sums(static_cast<size_t>(width));
  const auto row_at = [&](long i) { return rows.data() + std::clamp(i, 0L, height - 1) * width; };
  for (long x = 0; x < width; ++x) sums[size_t(x)] = double(radius + 1) * row_at(0)[x];
  for (long k = 1; k <= radius; ++k) {
    const double* entering = row_at(k);
    for (long x = 0; x < width; ++x) sums[size_t(x)] += entering[x];
  }
  std::copy(sums.begin(), sums.end(), values);
  const bool done = passes.Down(width, height - 1, [&](long row, long x0, long x1) {
    const long i = row + 1;
    const double* entering = row_at(i + radius);
    const double* leaving = row_at(i - 1 - radius);
    double* out = values + i * width;
    for (long x = x0; x < x1; ++x) out[x] = sums[size_t(x)] += entering[x] - leaving[x];
  });
  return done ? oxelSuccess : oxelFailure;
}

int koJXCornerDetector::ComputeDerivativesAndRunningSums(IWGImage* gray) {
  const iptr<IWGImage2> rows = Query<IWGImage2>(gray);
  if (!rows) return Fail(oxelErrInvalidParameter);
  const long width = m_nX1 - m_nX0 + 1, height = m_nY1 - m_nY0 + 1;
  if (DifferentiateBox(rows, m_nX0, m_nX1, m_nY0, m_nY1) != oxelSuccess ||
      MultiplyArrays(m_aIx.data(), m_aIx.data(), m_aSxx.data(), width, height) != oxelSuccess ||
      MultiplyArrays(m_aIx.data(), m_aIy.data(), m_aSxy.data(), width, height) != oxelSuccess ||
      MultiplyArrays(m_aIy.data(), m_aIy.data(), m_aSyy.data(), width, height) != oxelSuccess ||
      RunningSum(m_aSxx.data(), width, height, m_nRadius) != oxelSuccess ||
      RunningSum(m_aSyy.data(), width, height, m_nRadius) != oxelSuccess ||
      RunningSum(m_aSxy.data(), width, height, m_nRadius) != oxelSuccess) {
    return oxelFailure;
  }
  return oxelSuccess;
}

int koJXCornerDetector::Execute() {
  koJXBbox2l effective;
  if (const int code = Check(effective); code != oxelErrNone) return Fail(code);
  try {
    iptr<IWGImage> gray;
    const processor::StageThreads threads = processor::StageThreads::Of(*this);
    if (const int code = analysis::GrayOf(m_pInput, this, threads, gray); code != oxelErrNone) return Fail(code);
    if (IsInterrupted()) return oxelSuccess;

    m_oRegion = effective;
    m_nX0 = effective.GetOffsetX(), m_nX1 = long(effective.EndX()) - 1;
    m_nY0 = effective.GetOffsetY(), m_nY1 = long(effective.EndY()) - 1;
    const long width = m_nX1 - m_nX0 + 1, height = m_nY1 - m_nY0 + 1;
    AllocateDerivatives(width, height);
    if (ComputeDerivativesAndRunningSums(gray) != oxelSuccess) return oxelSuccess;

    // The measure of every pixel, and the candidates above the threshold in raster order.
    // As std::max: a NaN measure leaves the strongest as it is, and of equal ones the first stays. So the strongest of
    // each row, taken in row order, give the strongest of all.
    constexpr double kNothing = -std::numeric_limits<double>::infinity();
    const auto stronger = [](double strongest, double value) { return strongest < value ? value : strongest; };
    std::vector<double> measure(size_t(width) * height), row_strongest(size_t(height), kNothing);
    if (!Passes(*this).Rows(height, [&](long begin, long end) {
          for (long y = begin; y < end; ++y) {
            double strongest = kNothing;
            for (long i = y * width; i < (y + 1) * width; ++i) {
              const double value = SmallerEigenvalue(m_aSxx[i], m_aSxy[i], m_aSyy[i]);
              measure[i] = value;
              strongest = stronger(strongest, value);
            }
            row_strongest[size_t(y)] = strongest;
          }
        })) {
      return oxelSuccess;
    }
    double strongest = kNothing;
    for (const double value : row_strongest) strongest = stronger(strongest, value);
    const double threshold = strongest * m_dEigenThreshold;
    // Each pixel's part: none, a live candidate, or one that a stronger one took out.
    enum : uint8_t { kNone, kLive, kDeleted };
    std::vector<uint8_t> state(measure.size(), kNone);
    // The candidates by bucket of their measure's top bits: `buckets[b]` to `buckets[b + 1]` are bucket b's, in
    // raster order. The walk below goes from the strongest bucket down and sorts a bucket only when it comes to it,
    // and only the candidates still live then: those a stronger one took out are skipped whatever their order.
    // Backwards within a bucket, equal values come latest first.
    std::vector<size_t> buckets(kBuckets + 1);
    std::unique_ptr<Ranked[]> ranked;
    // Marks the candidates of rows `first_row` to `end_row` - 1 live and counts them by bucket into `counts`.
    // (Through plain pointers and copies: a store to a state byte could otherwise be taken to change them.)
    const auto count_rows = [&](long first_row, long end_row, size_t* counts) {
      const double* values = measure.data();
      uint8_t* states = state.data();
      const double least = threshold;
      for (long i = first_row * width, end = end_row * width; i < end; ++i) {
        if (!(values[i] > least)) continue;
        states[i] = kLive;
        ++counts[OrderedKey(values[i]) >> kBucketShift];
      }
    };
    // Files the candidates of those rows in raster order, each at the next place of its bucket in `next`.
    const auto file_rows = [&](long first_row, long end_row, size_t* next) {
      const double* values = measure.data();
      const uint8_t* states = state.data();
      Ranked* out = ranked.get();
      for (long i = first_row * width, end = end_row * width; i < end; ++i) {
        if (states[i] != kLive) continue;
        const uint64_t key = OrderedKey(values[i]);
        out[next[key >> kBucketShift]++] = {key, i};
      }
    };
    const Passes passes(*this);
    if (passes.Parallel()) {
      // Parts of the rows count and file their candidates side by side, each part filing each bucket's from where
      // the parts above it leave off, so that every bucket holds what a serial filing puts there.
      const long parts = std::min(kFilingParts, height);
      const auto first_row = [&](long part) { return part * height / parts; };
      std::vector<std::vector<size_t>> places(size_t(parts), std::vector<size_t>(kBuckets, 0));
      passes.Parts(parts, height, [&](long begin, long end) {
        for (long part = begin; part < end; ++part)
          count_rows(first_row(part), first_row(part + 1), places[size_t(part)].data());
      });
      size_t place = 0;
      for (size_t b = 0; b < kBuckets; ++b) {
        buckets[b] = place;
        for (std::vector<size_t>& part : places) {
          const size_t count = part[b];
          part[b] = place;
          place += count;
        }
      }
      buckets[kBuckets] = place;
      // Every entry is written before it is read.
      ranked = std::make_unique_for_overwrite<Ranked[]>(place);
      passes.Parts(parts, height, [&](long begin, long end) {
        for (long part = begin; part < end; ++part)
          file_rows(first_row(part), first_row(part + 1), places[size_t(part)].data());
      });
    } else {
      for (long y = 0; y < height; ++y) {
        count_rows(y, y + 1, buckets.data() + 1);
        if (IsInterrupted()) return oxelSuccess;
      }
      for (size_t b = 1; b < buckets.size(); ++b) buckets[b] += buckets[b - 1];
      // Every entry is written before it is read.
      ranked = std::make_unique_for_overwrite<Ranked[]>(buckets.back());
      std::vector<size_t> next(buckets.begin(), buckets.end() - 1);
      file_rows(0, height, next.data());
    }
    // A radius past the region reaches what one of its size does; beyond that, dx + r would overflow.
    const long r = std::min(m_nClusterRadius, std::max(width, height));
    std::vector<long> kept;  // strongest first
    std::vector<Ranked> live;
    size_t largest_bucket = 0;
    for (size_t b = 0; b + 1 < buckets.size(); ++b)
      largest_bucket = std::max(largest_bucket, buckets[b + 1] - buckets[b]);
    live.reserve(largest_bucket);
    for (size_t b = buckets.size() - 1; b-- > 0;) {
      live.clear();
      for (size_t k = buckets[b]; k < buckets[b + 1]; ++k) {
        if (state[size_t(ranked[k].index)] == kLive) live.push_back(ranked[k]);
      }
      std::sort(live.begin(), live.end());
      for (auto it = live.rbegin(); it != live.rend(); ++it) {
        const long index = it->index;
        if (state[size_t(index)] == kDeleted) continue;
        kept.push_back(index);
        if (r == 0) continue;
        const long dx = index % width, dy = index / width;
        const long gx0 = std::max(0L, dx - r), gx1 = std::min(width - 1, dx + r);
        for (long gy = std::max(0L, dy - r); gy <= std::min(height - 1, dy + r); ++gy) {
          uint8_t* row = state.data() + gy * width;
          // Without a branch, which the random states of a noisy image would mispredict half the time.
          for (long gx = gx0; gx <= gx1; ++gx) row[gx] = row[gx] == kLive ? uint8_t{kDeleted} : row[gx];
        }
        state[size_t(index)] = kLive;
      }
    }

    // Weakest first. A kept one is never taken out later: it would have taken out the weaker one first.
    std::vector<long> xs(kept.size()), ys(kept.size());
    for (size_t k = 0; k < kept.size(); ++k) {
      const long index = kept[kept.size() - 1 - k];
      xs[k] = m_nX0 + index % width;
      ys[k] = m_nY0 + index / width;
    }
    m_aX = std::move(xs);
    m_aY = std::move(ys);
    m_nCorners = long(m_aX.size());
    return oxelSuccess;
  } catch (const std::bad_alloc&) {
    return Fail(oxelErrOutOfMemory);
  }
}
