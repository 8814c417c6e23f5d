#include "jx/analysis/corner_detector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "gray_cut_out.h"
#include "jx/format/format.h"
#include "jx/processor/run_plan.h"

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

/// The candidates' indices by ascending measure; the sort is stable, so equal measures keep raster order.
std::vector<long> RankByStrength(const std::vector<double>& measure, const std::vector<long>& candidates) {
  std::vector<std::pair<uint64_t, long>> ranked(candidates.size()), swap(candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i) ranked[i] = {OrderedKey(measure[candidates[i]]), long(i)};
  // Four passes of 16 bits, least significant first.
  std::vector<size_t> counts(65537);
  for (int shift = 0; shift < 64; shift += 16) {
    std::fill(counts.begin(), counts.end(), 0);
    for (const auto& entry : ranked) ++counts[(entry.first >> shift & 0xFFFF) + 1];
    for (size_t d = 1; d < counts.size(); ++d) counts[d] += counts[d - 1];
    for (const auto& entry : ranked) swap[counts[entry.first >> shift & 0xFFFF]++] = entry;
    ranked.swap(swap);
  }
  std::vector<long> order(ranked.size());
  for (size_t i = 0; i < ranked.size(); ++i) order[i] = ranked[i].second;
  return order;
}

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
  if (effective.IsEmpty() || 2 * int64_t{m_nRadius} + 1 > side) return oxelErrInvalidParameter;
  return oxelErrNone;
}

int koJXCornerDetector::Verify() {
  if (const int result = koJXProcessor::Verify(); result != oxelSuccess) return result;
  koJXBbox2l effective;
  return FailIf(Check(effective));
}

void koJXCornerDetector::AllocateDerivatives(long, long) {
  const size_t pixels = size_t(m_nX1 - m_nX0 + 1) * size_t(m_nY1 - m_nY0 + 1);
  for (std::vector<double>* array : {&m_aIx, &m_aIy, &m_aSxx, &m_aSxy, &m_aSyy}) {
    array->clear();
    array->shrink_to_fit();
    array->resize(pixels);
  }
}

int koJXCornerDetector::DifferentiateBox(IWGImage2* gray, long x0, long x1, long y0, long y1) {
  const long width = long(gray->GetResX()), height = long(gray->GetResY());
  const long columns = x1 - x0 + 1;
  for (long y = y0; y <= y1; ++y) {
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
    if (IsInterrupted()) return oxelFailure;
  }
  return oxelSuccess;
}

int koJXCornerDetector::MultiplyArrays(const double* a, const double* b, double* out, long width, long height) const {
  for (long y = 0; y < height; ++y) {
    for (long i = y * width; i < (y + 1) * width; ++i) out[i] = a[i] * b[i];
    if (IsInterrupted()) return oxelFailure;
  }
  return oxelSuccess;
}

int koJXCornerDetector::RunningSum(double* values, long width, long height, long radius) {
  std::vector<double> rows(size_t(width) * height);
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
  for (long y = 0; y < height; ++y) {
    sum_line(values + y * width, rows.data() + y * width, width, 1);
    if (IsInterrupted()) return oxelFailure;
  }
  // The columns the same way, all of them a row at a time, so that the memory is read in order.
  std::vector<double> sums(static_cast<size_t>(width));
  const auto row_at = [&](long i) { return rows.data() + std::clamp(i, 0L, height - 1) * width; };
  for (long x = 0; x < width; ++x) sums[size_t(x)] = double(radius + 1) * row_at(0)[x];
  for (long k = 1; k <= radius; ++k) {
    const double* entering = row_at(k);
    for (long x = 0; x < width; ++x) sums[size_t(x)] += entering[x];
  }
  std::copy(sums.begin(), sums.end(), values);
  for (long i = 1; i < height; ++i) {
    const double* entering = row_at(i + radius);
    const double* leaving = row_at(i - 1 - radius);
    double* out = values + i * width;
    for (long x = 0; x < width; ++x) out[x] = sums[size_t(x)] += entering[x] - leaving[x];
    if (IsInterrupted()) return oxelFailure;
  }
  return oxelSuccess;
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
    if (const int code = analysis::GrayOf(m_pInput, this, gray); code != oxelErrNone) return Fail(code);
    if (IsInterrupted()) return oxelSuccess;

    m_oRegion = effective;
    m_nX0 = effective.GetOffsetX(), m_nX1 = long(effective.EndX()) - 1;
    m_nY0 = effective.GetOffsetY(), m_nY1 = long(effective.EndY()) - 1;
    const long width = m_nX1 - m_nX0 + 1, height = m_nY1 - m_nY0 + 1;
    AllocateDerivatives(width, height);
    if (ComputeDerivativesAndRunningSums(gray) != oxelSuccess) return oxelSuccess;

    // The measure of every pixel, and the candidates above the threshold in raster order.
    std::vector<double> measure(size_t(width) * height);
    double strongest = -std::numeric_limits<double>::infinity();
    for (long y = 0; y < height; ++y) {
      for (long i = y * width; i < (y + 1) * width; ++i) {
        measure[i] = SmallerEigenvalue(m_aSxx[i], m_aSxy[i], m_aSyy[i]);
        strongest = std::max(strongest, measure[i]);
      }
      if (IsInterrupted()) return oxelSuccess;
    }
    const double threshold = strongest * m_dEigenThreshold;
    std::vector<long> candidates;  // region indices
    std::vector<long> grid(measure.size(), -1);
    for (long y = 0; y < height; ++y) {
      for (long i = y * width; i < (y + 1) * width; ++i) {
        if (!(measure[i] > threshold)) continue;
        grid[i] = long(candidates.size());
        candidates.push_back(i);
      }
      if (IsInterrupted()) return oxelSuccess;
    }

    // Ascending strength, raster order among equals. Backwards, equal values come latest first.
    const std::vector<long> order = RankByStrength(measure, candidates);
    std::vector<char> deleted(candidates.size(), 0);
    const long r = m_nClusterRadius;
    if (r != 0) {
      for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (deleted[*it]) continue;
        const long index = candidates[*it];
        const long dx = index % width, dy = index / width;
        for (long gy = std::max(0L, dy - r); gy <= std::min(height - 1, dy + r); ++gy) {
          for (long gx = std::max(0L, dx - r); gx <= std::min(width - 1, dx + r); ++gx) {
            const long neighbour = grid[gy * width + gx];
            if (neighbour >= 0 && neighbour != *it) deleted[neighbour] = 1;
          }
        }
      }
    }

    std::vector<long> xs, ys;
    for (const long candidate : order) {
      if (deleted[candidate]) continue;
      xs.push_back(m_nX0 + candidates[candidate] % width);
      ys.push_back(m_nY0 + candidates[candidate] / width);
    }
    m_aX = std::move(xs);
    m_aY = std::move(ys);
    m_nCorners = long(m_aX.size());
    return oxelSuccess;
  } catch (const std::bad_alloc&) {
    return Fail(oxelErrOutOfMemory);
  }
}
