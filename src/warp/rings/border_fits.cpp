// The sums along the grid's borders and the vectors of the rings beyond the grid fitted to them.
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "jx/warp/vector_warp.h"
#include "warp/rings/border_sums.h"

using namespace kojx::warp;

namespace {

/// The least-squares plane a + p (i - i0) + q (j - j0) through a full rectangle of columns * rows nodes on unit
/// spacing, from the plain sum and the sums weighted by i - i0 and j - j0. Along a side of one node it is constant.
struct WindowPlane {
  double a, p, q;

  WindowPlane(double sum, double column_sum, double row_sum, int64_t columns, int64_t rows) {
    const double n = double(columns), m = double(rows), count = n * m;
    p = columns > 1 ? -6 * (sum * (n - 1) - 2 * column_sum) / (count * (n * n - 1)) : 0.0;
    q = rows > 1 ? -6 * (sum * (m - 1) - 2 * row_sum) / (count * (m * m - 1)) : 0.0;
    a = (sum * (7 * count + n + m - 5) - 6 * (column_sum * (m + 1) + row_sum * (n + 1))) / (count * (n + 1) * (m + 1));
  }
};

}  // namespace

PlaneTerms kojx::warp::WholeBandPlane(const BorderSums& sums, int64_t offset, int64_t width, int64_t height, int base) {
  // As UpdateExtrapolatedVectors fits a window from the band's first node to its last.
  const int64_t first_i = 0, first_j = 0;
  double window[BorderSums::kCount];
  for (int n = 0; n < BorderSums::kCount; ++n) window[n] = sums.sums[n][offset + width - 1] - 0.0;
  const double sum = window[base];
  const WindowPlane plane(sum, window[base + 1] - first_i * sum, window[base + 2] - first_j * sum, width, height);
  return {plane.a, plane.p, plane.q};
}

void koJXVectorWarp::UpdateExtrapolationSums(const NodeLine& line, BorderSums& sums) const {
  double running[BorderSums::kCount] = {};
  for (int n = 0; n < line.count; ++n) {
    const int64_t i = line.i0 + int64_t{n} * line.di, j = line.j0 + int64_t{n} * line.dj;
    const double vx = VectorX(i, j), vy = VectorY(i, j);
    const double terms[] = {vx, i * vx, j * vx, vy, i * vy, j * vy};
    for (int k = 0; k < BorderSums::kCount; ++k) *sums.At(k, line.offset + n) += running[k] += terms[k];
  }
  sums.Changed(line.offset);
}

SharedStretch koJXVectorWarp::SharedStretchOf(int k, const NodeLine& line, const BorderSums& sums, int64_t first,
                                              int64_t last, bool with_y) const {
  // The window of node `first`, as UpdateExtrapolatedVectors clips it: the whole band along the line, and the lines
  // within 2k across it.
  const int64_t width = m_iGridWidth, height = m_iGridHeight, reach = 2 * int64_t{k};
  const bool along_rows = line.di != 0;
  const int64_t i = line.i0 + first * line.di, j = line.j0 + first * line.dj;
  const int64_t first_i = std::max<int64_t>(0, i - reach), last_i = std::min(width - 1, i + reach);
  const int64_t first_j = std::max<int64_t>(0, j - reach), last_j = std::min(height - 1, j + reach);
  const int64_t window_first = along_rows ? first_i : first_j, window_last = along_rows ? last_i : last_j;
  const int64_t columns = last_i - first_i + 1, rows = last_j - first_j + 1;
  SharedStretch stretch;
  stretch.ring = k;
  stretch.first = first;
  stretch.last = last;
  stretch.along_rows = along_rows;
  stretch.origin = along_rows ? line.i0 - first_i : line.j0 - first_j;
  for (int component = 0; component < (with_y ? 2 : 1); ++component) {
    double window[3];
    for (int n = 0; n < 3; ++n) {
      const double* segment = sums.sums[3 * component + n] + line.offset;
      window[n] = segment[window_last] - (window_first > 0 ? segment[window_first - 1] : 0.0);
    }
    const double sum = window[0];
    const WindowPlane plane(sum, window[1] - first_i * sum, window[2] - first_j * sum, columns, rows);
    if (along_rows) {
      stretch.a[component] = plane.a, stretch.p[component] = plane.p;
      stretch.d[component] = plane.q * double(j - first_j);
    } else {
      stretch.a[component] = plane.a + plane.p * double(i - first_i), stretch.p[component] = plane.q;
    }
  }
  return stretch;
}

void koJXVectorWarp::UpdateExtrapolatedVectors(int k, const NodeLine& line, const BorderSums& sums, double* outX,
                                               double* outY, int64_t first_node, int64_t end_node) const {
  const int64_t width = m_iGridWidth, height = m_iGridHeight, reach = 2 * int64_t{k};
  const bool along_rows = line.di != 0;
  const int64_t whole = along_rows ? width : height;
  const bool unit_step = along_rows ? line.di == 1 && line.dj == 0 : line.di == 0 && line.dj == 1;
  // The sums do not change while the line is made.
  const int64_t version = sums.VersionOf(line.offset);
  // The x components alone where there is no room for the y: each is worked out as with both.
  const auto nodes = [&](auto with_y) {
    constexpr bool kWithY = decltype(with_y)::value;
    constexpr int kSums = kWithY ? BorderSums::kCount : 3;
    // The nodes from t on whose windows reach just one end of the band, and whose planes are kept, as the loop below
    // works them out from those planes: along a stretch of them the window's first or last entry, and so its plane's
    // place among the kept ones, moves with the node, and the rest stays. Ends at the first node that is not such.
    KeptPlanes* const first_end = unit_step ? sums.KeptBy(line.offset, true) : nullptr;
    KeptPlanes* const last_end = unit_step ? sums.KeptBy(line.offset, false) : nullptr;
    const auto kept_stretch = [&](int64_t& t) {
      const int64_t start = along_rows ? line.i0 : line.j0, across = along_rows ? line.j0 : line.i0;
      const int64_t first_across = std::max<int64_t>(0, across - reach);
      const int64_t last_across = std::min((along_rows ? height : width) - 1, across + reach);
      const double from_first_across = double(across - first_across);
      while (t < end_node) {
        const int64_t along = start + t;
        const bool at_first = along <= reach && along + reach < whole - 1;
        const bool at_last = along > reach && along + reach >= whole - 1;
        if (!(at_first || at_last)) return;
        // The nodes up to `stop` reach the same end: those at the first end up to the one 2k along the band or the
        // last that reaches only that end; once a window reaches only the last end, so do those of the nodes after.
        const int64_t stop = at_first ? std::min(end_node, std::min(reach, whole - 2 - reach) - start + 1) : end_node;
        const KeptPlanes* kept = at_first ? first_end + (along + reach) : last_end + (along - reach);
        const auto holds = [&](const KeptPlanes* plane) {
          return plane->version == version && plane->first_across == first_across &&
                 plane->last_across == last_across && (plane->with_y || !kWithY);
        };
        // Two nodes at a time while both planes hold, each worked out as below.
        const __m128d across_places = _mm_set1_pd(from_first_across);
        const __m128d steps = _mm_set1_pd(at_first ? 2 : 0);
        __m128d firsts = at_first ? _mm_set_pd(double(start + t + 1), double(start + t)) : _mm_set1_pd(double(reach));
        for (; t + 1 < stop && holds(kept) && holds(kept + 1); t += 2, kept += 2) {
          const __m128d di = along_rows ? firsts : across_places, dj = along_rows ? across_places : firsts;
          const auto fitted = [&](const PlaneTerms& one, const PlaneTerms& other) {
            const __m128d a = _mm_loadh_pd(_mm_load_sd(&one.a), &other.a);
            const __m128d p = _mm_loadh_pd(_mm_load_sd(&one.p), &other.p);
            const __m128d q = _mm_loadh_pd(_mm_load_sd(&one.q), &other.q);
            return _mm_add_pd(_mm_add_pd(a, _mm_mul_pd(p, di)), _mm_mul_pd(q, dj));
          };
          _mm_storeu_pd(outX + t, fitted(kept[0].x, kept[1].x));
          if constexpr (kWithY) _mm_storeu_pd(outY + t, fitted(kept[0].y, kept[1].y));
          firsts = _mm_add_pd(firsts, steps);
        }
        for (; t < stop; ++t, ++kept) {
          if (!holds(kept)) return;
          const double from_first = double(at_first ? start + t : reach);
          const double di = along_rows ? from_first : from_first_across;
          const double dj = along_rows ? from_first_across : from_first;
          outX[t] = kept->x.a + kept->x.p * di + kept->x.q * dj;
          if constexpr (kWithY) outY[t] = kept->y.a + kept->y.p * di + kept->y.q * dj;
        }
      }
    };
    // The nodes from t on whose windows reach neither end of the band, fitted as the loop below fits them: along a
    // stretch of them the window slides with the node and keeps its size, so that the terms of its planes that do not
    // depend on its sums are worked out once. Ends at the first node that is not such; false where t is not.
    const auto inner_stretch = [&](int64_t& t) {
      const int64_t start = along_rows ? line.i0 : line.j0, across = along_rows ? line.j0 : line.i0;
      if (!unit_step || !(start + t > reach && start + t + reach < whole - 1)) return false;
      const int64_t stop = std::min(end_node, whole - 1 - reach - start);
      const int64_t first_across = std::max<int64_t>(0, across - reach);
      const int64_t last_across = std::min((along_rows ? height : width) - 1, across + reach);
      const int64_t span = 2 * reach + 1, breadth = last_across - first_across + 1;
      const int64_t columns = along_rows ? span : breadth, rows = along_rows ? breadth : span;
      const double n = double(columns), m = double(rows), count = n * m;
      const double n_less = n - 1, m_less = m - 1, n_more = n + 1, m_more = m + 1;
      const double p_scale = count * (n * n - 1), q_scale = count * (m * m - 1);
      const double a_weight = 7 * count + n + m - 5, a_scale = count * (n + 1) * (m + 1);
      const double di = double(along_rows ? reach : across - first_across);
      const double dj = double(along_rows ? across - first_across : reach);
      const double across_start = double(first_across);
      const double* segments[kSums];
      for (int s = 0; s < kSums; ++s) segments[s] = sums.sums[s] + line.offset;
      const auto fitted = [&](const double* const(&segment)[kSums], int base, int64_t first, int64_t last,
                              double first_i, double first_j) {
        const double sum = segment[base][last] - segment[base][first - 1];
        const double column_sum = (segment[base + 1][last] - segment[base + 1][first - 1]) - first_i * sum;
        const double row_sum = (segment[base + 2][last] - segment[base + 2][first - 1]) - first_j * sum;
        const double p = columns > 1 ? -6 * (sum * n_less - 2 * column_sum) / p_scale : 0.0;
        const double q = rows > 1 ? -6 * (sum * m_less - 2 * row_sum) / q_scale : 0.0;
        const double a = (sum * a_weight - 6 * (column_sum * m_more + row_sum * n_more)) / a_scale;
        return a + p * di + q * dj;
      };
      // Two nodes at a time, each worked out as `fitted` works it out: the same operations on the same values, in
      // the same order, round alike in either lane.
      const __m128d twos = _mm_set1_pd(2), sixes = _mm_set1_pd(6), minus_sixes = _mm_set1_pd(-6);
      const __m128d n_lesses = _mm_set1_pd(n_less), m_lesses = _mm_set1_pd(m_less);
      const __m128d n_mores = _mm_set1_pd(n_more), m_mores = _mm_set1_pd(m_more);
      const __m128d p_scales = _mm_set1_pd(p_scale), q_scales = _mm_set1_pd(q_scale);
      const __m128d a_weights = _mm_set1_pd(a_weight), a_scales = _mm_set1_pd(a_scale);
      const __m128d dis = _mm_set1_pd(di), djs = _mm_set1_pd(dj), across_starts = _mm_set1_pd(across_start);
      const auto fitted_pair = [&](int base, int64_t first, int64_t last, __m128d first_i, __m128d first_j) {
        const auto window = [&](int n) {
          return _mm_sub_pd(_mm_loadu_pd(segments[base + n] + last), _mm_loadu_pd(segments[base + n] + first - 1));
        };
        const __m128d sum = window(0);
        const __m128d column_sum = _mm_sub_pd(window(1), _mm_mul_pd(first_i, sum));
        const __m128d row_sum = _mm_sub_pd(window(2), _mm_mul_pd(first_j, sum));
        const __m128d p = columns > 1 ? _mm_div_pd(_mm_mul_pd(minus_sixes, _mm_sub_pd(_mm_mul_pd(sum, n_lesses),
                                                                                      _mm_mul_pd(twos, column_sum))),
                                                   p_scales)
                                      : _mm_setzero_pd();
        const __m128d q =
            rows > 1
                ? _mm_div_pd(_mm_mul_pd(minus_sixes, _mm_sub_pd(_mm_mul_pd(sum, m_lesses), _mm_mul_pd(twos, row_sum))),
                             q_scales)
                : _mm_setzero_pd();
        const __m128d a = _mm_div_pd(
            _mm_sub_pd(_mm_mul_pd(sum, a_weights),
                       _mm_mul_pd(sixes, _mm_add_pd(_mm_mul_pd(column_sum, m_mores), _mm_mul_pd(row_sum, n_mores)))),
            a_scales);
        return _mm_add_pd(_mm_add_pd(a, _mm_mul_pd(p, dis)), _mm_mul_pd(q, djs));
      };
      for (; t + 1 < stop; t += 2) {
        const int64_t first = start + t - reach, last = start + t + reach;
        const __m128d firsts = _mm_set_pd(double(first + 1), double(first));
        const __m128d first_i = along_rows ? firsts : across_starts;
        const __m128d first_j = along_rows ? across_starts : firsts;
        _mm_storeu_pd(outX + t, fitted_pair(0, first, last, first_i, first_j));
        if constexpr (kWithY) _mm_storeu_pd(outY + t, fitted_pair(3, first, last, first_i, first_j));
      }
      for (; t < stop; ++t) {
        const int64_t first = start + t - reach, last = start + t + reach;
        const double first_i = along_rows ? double(first) : across_start;
        const double first_j = along_rows ? across_start : double(first);
        outX[t] = fitted(segments, 0, first, last, first_i, first_j);
        if constexpr (kWithY) outY[t] = fitted(segments, 3, first, last, first_i, first_j);
      }
      return true;
    };
    for (int64_t t = first_node; t < end_node; ++t) {
      if (first_end) {
        kept_stretch(t);
        if (t == end_node) break;
      }
      if (inner_stretch(t)) {
        if (t == end_node) break;
        --t;
        continue;
      }
      const int64_t i = line.i0 + t * line.di, j = line.j0 + t * line.dj;
      // The window: the nodes within 2k of this one, clipped to the grid. Across the border the band holds just
      // those.
      const int64_t first_i = std::max<int64_t>(0, i - reach), last_i = std::min(width - 1, i + reach);
      const int64_t first_j = std::max<int64_t>(0, j - reach), last_j = std::min(height - 1, j + reach);
      const int64_t first = along_rows ? first_i : first_j, last = along_rows ? last_i : last_j;
      // The window's sums, read where its plane is not kept.
      const auto window_of = [&](double(&window)[BorderSums::kCount]) {
        for (int n = 0; n < kSums; ++n) {
          const double* segment = sums.sums[n] + line.offset;
          window[n] = segment[last] - (first > 0 ? segment[first - 1] : 0.0);
        }
      };
      const int64_t columns = last_i - first_i + 1, rows = last_j - first_j + 1;
      const auto plane_of = [&](const double(&window)[BorderSums::kCount], int base) {
        const double sum = window[base];
        return WindowPlane(sum, window[base + 1] - first_i * sum, window[base + 2] - first_j * sum, columns, rows);
      };
      // Where the window holds the whole band along the line, it does so for each node after this one up to the one
      // 2k along it, which all share its planes: a side beyond every row or column of the grid.
      const int64_t along = along_rows ? i : j;
      if (!(unit_step && first == 0 && last == whole - 1)) {
        const auto fitted = [&](const PlaneTerms& plane) {
          return plane.a + plane.p * double(i - first_i) + plane.q * double(j - first_j);
        };
        // A window that reaches one end of the band is fitted again, further out, by the rings after this one: on a
        // field far wider than high, or far higher than wide, most nodes of most rings' long sides.
        const int64_t first_across = along_rows ? first_j : first_i, last_across = along_rows ? last_j : last_i;
        KeptPlanes* const kept = unit_step ? sums.KeptFor(line.offset, first, last, whole) : nullptr;
        if (!(kept && kept->version == version && kept->first_across == first_across &&
              kept->last_across == last_across && (kept->with_y || !kWithY))) {
          double window[BorderSums::kCount];
          window_of(window);
          const auto terms_of = [&](int base) -> PlaneTerms {
            const WindowPlane plane = plane_of(window, base);
            return {plane.a, plane.p, plane.q};
          };
          const PlaneTerms x = terms_of(0);
          PlaneTerms y = {};
          if constexpr (kWithY) y = terms_of(3);
          if (!kept) {
            outX[t] = fitted(x);
            if constexpr (kWithY) outY[t] = fitted(y);
            continue;
          }
          *kept = {version, first_across, last_across, x, y, kWithY};
        }
        outX[t] = fitted(kept->x);
        if constexpr (kWithY) outY[t] = fitted(kept->y);
        continue;
      }
      const int64_t shared = std::min(end_node - 1, t + (reach - along));
      const SharedStretch stretch = SharedStretchOf(k, line, sums, t, shared, kWithY);
      for (int64_t u = t; u <= shared; ++u) outX[u] = stretch.At(0, u);
      if constexpr (kWithY) {
        for (int64_t u = t; u <= shared; ++u) outY[u] = stretch.At(1, u);
      }
      t = shared;
    }
  };
  if (outY) {
    nodes(std::true_type());
  } else {
    nodes(std::false_type());
  }
}
