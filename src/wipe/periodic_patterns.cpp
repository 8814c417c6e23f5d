// The zigzag edges, the radial sweeps, the bands and blinds, and the plasma.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <typeinfo>

#include "jx/base/parallel_rows.h"
#include "jx/base/scratch.h"
#include "jx/wipe/wipe_patterns.h"
#include "wipe/build_rows.h"
#include "wipe/pattern_ramps.h"
#include "wipe/plasma_row_sse2.h"

using namespace kojx::wipe;
using kojx::TruncSaturate;

namespace {

/// A phase from an offset: the offset itself when it is not negative, else `size` less its remainder.
double PhaseOf(double offset, int size) { return offset >= 0 ? offset : size - std::fmod(offset, size); }

}  // namespace

// ---- Zigzags. 071 and 073 have teeth along y, 072 and 074 along x.

void Wipe071::SetTeethUp(const WipeDesc& desc) {
  m_ratio = static_cast<double>(m_width) / static_cast<double>(m_height);
  m_period = m_height / 4.5;
  m_amplitude = m_period * m_ratio;
  m_gain = 65535 / (m_width + m_amplitude * 0.5);
  m_phase = PhaseOf(desc.m_offsetY, m_height);
}

void Wipe071::SetTeethAcross(const WipeDesc& desc) {
  m_ratio = static_cast<double>(m_height) / static_cast<double>(m_width);
  m_period = m_width / 4.5;
  m_amplitude = m_period * m_ratio;
  m_gain = 65535 / (m_height + m_amplitude);
  m_phase = PhaseOf(desc.m_offsetX, m_width);
}

void Wipe071::BuildDerived(const WipeDesc& desc, WipePattern&) { SetTeethUp(desc); }
int Wipe071::Time(int x, int y) const {
  const double s = Tooth(y, m_phase, m_period, m_ratio);
  const double v = m_amplitude * 0.5 >= s ? x + s : (x + m_amplitude) - s;
  return TruncSaturate<int32_t>(v * m_gain);
}

void Wipe072::BuildDerived(const WipeDesc& desc, WipePattern&) {
  SetTeethAcross(desc);
  m_scaleX = (desc.m_pixelH / desc.m_pixelW) * (static_cast<double>(m_height) / static_cast<double>(m_width));
}
int Wipe072::Time(int x, int y) const {
  const double s = Tooth(x, m_phase, m_period, m_ratio) * 2;
  const double v = m_amplitude >= s ? y - s : (y - m_amplitude * 2) + s;
  return TruncSaturate<int32_t>((m_height - v) * m_gain);
}

void Wipe073::BuildDerived(const WipeDesc& desc, WipePattern&) {
  SetTeethUp(desc);
  m_gain = 65535 / (m_width + m_amplitude * 0.5) * 2;
  m_scaleX = 0.5;
}
int Wipe073::Time(int x, int y) const {
  const double s = Tooth(y, m_phase, m_period, m_ratio);
  const double v = m_amplitude * 0.5 >= s ? x + s : (x + m_amplitude) - s;
  return FoldAtFullScale(TruncSaturate<int32_t>(v * m_gain));
}

void Wipe074::BuildDerived(const WipeDesc& desc, WipePattern&) {
  SetTeethAcross(desc);
  m_gain = 65535 / (m_height + m_amplitude) * 2;
  m_scaleX = (desc.m_pixelH / desc.m_pixelW) * 0.5 * (static_cast<double>(m_height) / static_cast<double>(m_width));
}
int Wipe074::Time(int x, int y) const {
  const double s = Tooth(x, m_phase, m_period, m_ratio) * 2;
  const double v = m_amplitude >= s ? y + s : (m_amplitude * 2 + y) - s;
  return FoldAtFullScale(TruncSaturate<int32_t>(v * m_gain));
}

// ---- Radial sweeps

namespace {

/// A difference of coordinates as the sweeps take it: through single precision.
double AsFloat(int64_t value) { return static_cast<float>(value); }

}  // namespace

int WipeR::Time(int x, int y) const {
  const double angle = std::atan2(AsFloat(int64_t{x} - m_centerX), AsFloat(int64_t{y} - m_centerY));
  return TruncSaturate<int32_t>(angle * 65536 / 6.283185307179586);
}

int WipeRL::Time(int x, int y) const {
  const double a = std::atan2(AsFloat(x), AsFloat(int64_t{y} - m_centerY));
  const double q = 1.5707963267948966;
  const int32_t value =
      a > q ? TruncSaturate<int32_t>(((a - q) * 65536) / q) : TruncSaturate<int32_t>(-((a - q) * 65536) / q);
  return AtMostFullScale(value);
}

// ---- Bands and blinds

void Wipe901::BuildDerived(const WipeDesc& desc, WipePattern&) { m_band = std::max(4.0, m_height / desc.m_bandsY); }
int Wipe901::Time(int x, int y) const {
  const int32_t band = TruncSaturate<int32_t>((m_height - y) / m_band);
  const int64_t columns = std::max(1, m_width - 1);
  if (band % 2 == 0) return Quotient(int64_t{x} * kFullScale, columns);
  return Quotient((int64_t{m_width} - x) * kFullScale - kFullScale, columns);
}

namespace {

/// The distance of a cell from the middle of its blind, on the scale of half a blind.
int32_t BlindRamp(int position, double band, double half) {
  const int64_t middle = TruncSaturate<int32_t>(0.5 + (TruncSaturate<int32_t>(position / band) + 0.5) * band);
  return TruncSaturate<int32_t>(std::abs(static_cast<double>(middle - position) * 65535 / (1 + half)));
}

}  // namespace

void Wipe902::BuildDerived(const WipeDesc& desc, WipePattern&) {
  m_band = std::max(4.0, m_height / desc.m_bandsY);
  m_half = m_band * 0.5;
  m_scaleX = ((desc.m_pixelH / desc.m_pixelW) * (static_cast<double>(m_height) / static_cast<double>(m_width))) /
             (2 * desc.m_bandsY);
}
int Wipe902::Time(int, int y) const { return BlindRamp(y, m_band, m_half); }

void Wipe903::BuildDerived(const WipeDesc& desc, WipePattern&) {
  m_band = std::max(4.0, m_width / desc.m_bandsX);
  m_half = TruncSaturate<int32_t>(0.5 + m_band * 0.5);
  m_scaleX = 1 / (2 * desc.m_bandsX);
}
int Wipe903::Time(int x, int) const { return BlindRamp(x, m_band, m_half); }

// ---- Plasma

void Wipe999::PreBuild(const WipeDesc& desc, WipePattern& pattern, bool topDown) {
  const double width = pattern.m_width, height = pattern.m_height;
  m_freq1 = 1 / (0.1 * width);
  m_freq2 = 1 / (0.089 * height);
  m_freq3 = 1 / (0.1231 * width);
  m_freq4 = 1 / (0.137 * height);
  m_freq5 = 1 / (0.053 * (width + height));
  m_freq6 = 1 / ((width + height) * 0.0249);
  m_phaseX = desc.m_offsetX;
  m_phaseY = desc.m_offsetY;
  Wipe::PreBuild(desc, pattern, topDown);
}
void Wipe999::Build(const WipeDesc& desc, WipePattern& pattern, bool topDown, const koJXBbox2l* box) {
  if (typeid(*this) != typeid(Wipe999) || m_hasAlt) return Wipe::Build(desc, pattern, topDown, box);
  const koJXBbox2l cells = CellsOfBuild(pattern, box);
  if (cells.IsEmpty()) return;
  const int columns = cells.size.x, rows = cells.size.y;
  // Per column: X, its two waves and the distance across to the radial wave's centre; per row the same for Y.
  kojx::AlignedBuffer<double> xs(columns), wave1(columns), wave3(columns), across(columns);
  kojx::AlignedBuffer<double> ys(rows), wave2(rows), wave4(rows), up(rows);
  // With whole phases every X + Y is a whole number that double holds exactly, so the diagonal wave is one per
  // diagonal of cells.
  const double kExact = 0x1p40;
  const bool whole = std::trunc(m_phaseX) == m_phaseX && std::abs(m_phaseX) <= kExact &&
                     std::trunc(m_phaseY) == m_phaseY && std::abs(m_phaseY) <= kExact;
  kojx::AlignedBuffer<double> diagonal(whole ? int64_t{columns} + rows - 1 : 0);
  kojx::AlignedBuffer<uint16_t*> lines(rows);
  if (!xs || !wave1 || !wave3 || !across || !ys || !wave2 || !wave4 || !up || !lines || (whole && !diagonal)) {
    return Wipe::Build(desc, pattern, topDown, box);
  }
  for (int i = 0; i < columns; ++i) {
    const double X = (cells.offset.x + i) + m_phaseX;
    xs[i] = X;
    wave1[i] = std::sin(m_freq1 * X);
    wave3[i] = std::cos(m_freq3 * X);
    across[i] = m_centerX * 0.5 - X;
  }
  for (int j = 0; j < rows; ++j) {
    const double Y = (cells.offset.y + j) + m_phaseY;
    ys[j] = Y;
    wave2[j] = std::cos(m_freq2 * Y);
    wave4[j] = std::sin(m_freq4 * Y);
    up[j] = m_centerY * 0.5 - Y;
  }
  if (whole) {
    const double first = xs[0] + ys[0];
    for (size_t k = 0; k < diagonal.size(); ++k) diagonal[k] = std::sin((first + double(k)) * m_freq5);
  }
  // With whole phases the distances across and up to the centre are whole or half numbers, held exactly, and the
  // columns and rows either side of the centre share them with the opposite sign. The radial wave is even in each
  // distance, so such a column takes the wave of its mirror, worked out before it in the row, and such a row is filled
  // with the waves of its mirror, by the same band: the lead rows, those without a mirror before them, share the work.
  kojx::AlignedBuffer<int32_t> mirror(whole ? columns : 0), follower(whole ? rows : 0), leads(whole ? rows : 0);
  // The radial wave is symmetric in its two distances too: hypot(a, b) and hypot(b, a) are one value. Where a column's
  // distance is also a lead row's, and the other way round, the cell whose distance across is the smaller takes the
  // wave of its transposed cell, and the band of the lead row of the smaller distance writes it along with its own row.
  // The lead row of each column, the lead column of each row, and the lead rows that have one, nearest first.
  kojx::AlignedBuffer<int32_t> col_follower(whole ? columns : 0), diag_row(whole ? columns : 0),
      diag_col(whole ? rows : 0), diagonal_leads(whole ? rows : 0);
  // A column's distance across where it has a lead row, else infinity.
  kojx::AlignedBuffer<double> diag_distance(whole ? columns : 0);
  if (whole && (!mirror || !follower || !leads || !col_follower || !diag_row || !diag_col || !diagonal_leads ||
                !diag_distance)) {
    return Wipe::Build(desc, pattern, topDown, box);
  }
  const int count = pattern.m_raster.GetBitmap() == nullptr
                        ? 0
                        : int(std::min<int64_t>(cells.EndX(), pattern.m_raster.GetXS())) - cells.offset.x;
  // The mirror before `index`, whose distance in `distances` is the other sign of its own, or -1.
  const auto mirror_before = [](const double* distances, double twice_centre, int index) {
    const double other = twice_centre - index;
    const bool before = other >= 0 && other < index && distances[int64_t(other)] == -distances[index];
    return before ? int32_t(other) : -1;
  };
  // The first of the `n` indices whose distance in `distances` (which falls by one an index) is `d` or -`d`, or -1.
  const auto first_at = [](const double* distances, int n, double d) {
    for (const double index : {distances[0] - d, distances[0] + d}) {
      if (index >= 0 && index < n && std::trunc(index) == index && std::abs(distances[int64_t(index)]) == d) {
        return int32_t(index);
      }
    }
    return int32_t{-1};
  };
  int lead_count = rows, diagonal_count = 0;
  if (whole) {
    for (int i = 0; i < columns; ++i) mirror[i] = mirror_before(across.data(), double(m_centerX) - 2 * xs[0], i);
    for (int i = 0; i < columns; ++i) col_follower[i] = -1;
    for (int i = 0; i < count; ++i) {
      if (mirror[i] >= 0) col_follower[mirror[i]] = i;
    }
    for (int j = 0; j < rows; ++j) follower[j] = -1;
    lead_count = 0;
    for (int j = 0; j < rows; ++j) {
      const int32_t before = mirror_before(up.data(), double(m_centerY) - 2 * ys[0], j);
      if (before >= 0) {
        follower[before] = j;
      } else {
        leads[lead_count++] = j;
      }
    }
    for (int i = 0; i < columns; ++i) {
      diag_row[i] = mirror[i] >= 0 ? diag_row[mirror[i]] : first_at(up.data(), rows, std::abs(across[i]));
      diag_distance[i] = diag_row[i] >= 0 ? std::abs(across[i]) : std::numeric_limits<double>::infinity();
    }
    for (int j = 0; j < rows; ++j) diag_col[j] = first_at(across.data(), count, std::abs(up[j]));
    for (int n = 0; n < lead_count; ++n) {
      if (diag_col[leads[n]] >= 0) diagonal_leads[diagonal_count++] = leads[n];
    }
  }
  const auto nearer = [&](int a, int b) { return std::abs(up[a]) < std::abs(up[b]); };
  std::sort(diagonal_leads.begin(), diagonal_leads.begin() + diagonal_count, nearer);
  if (count <= 0) return;
  for (int j = 0; j < rows; ++j) {
    const int raster_row = RasterRowOfBuild(pattern.m_raster, topDown, m_height, cells.offset.y + j);
    lines[j] = raster_row < 0 ? nullptr : pattern.m_raster.GetPtr(0, raster_row) + cells.offset.x;
  }
  // What the rows read, by value: the calls to cos and hypot could otherwise change it for all the compiler knows.
  const double freq5 = m_freq5, freq6 = m_freq6;
  const double *const column_x = xs.data(), *const row_y = ys.data(), *const dx = across.data(), *const dy = up.data();
  const double *const column_wave1 = wave1.data(), *const column_wave3 = wave3.data();
  const double *const row_wave2 = wave2.data(), *const row_wave4 = wave4.data(), *const diagonals = diagonal.data();
  const double* const diag_dx = diag_distance.data();
  const int32_t *const diag_cols = diag_col.data(), *const mirrors = mirror.data();
  uint16_t* const* const line_of = lines.data();
  const auto ring = [=](int i, int j) { return std::cos(std::hypot(dx[i], dy[j]) * freq6); };
  // The cell of column i and row j, with the radial wave `radial`.
  const auto cell = [=](int i, int j, double radial) {
    const double wave = whole ? diagonals[i + j] : std::sin((column_x[i] + row_y[j]) * freq5);
    return PlasmaCell(column_wave1[i], row_wave2[j], column_wave3[i], row_wave4[j], wave, radial);
  };
  // Calls body(begin, end) for the runs of columns of lead row j whose cells take their radial wave from its own band:
  // all of them but where a column's distance across has a lead row and is the smaller.
  const auto for_each_own_run = [=](int j, const auto& body) {
    if (!whole || diag_cols[j] < 0) return body(0, count);
    const double distance = std::abs(dy[j]);
    for (int i = 0; i < count;) {
      while (i < count && diag_dx[i] < distance) ++i;
      const int begin = i;
      while (i < count && !(diag_dx[i] < distance)) ++i;
      if (begin < i) body(begin, i);
    }
  };
  // Row j of the cells, with the radial waves of its columns, or without them where there was no memory for them,
  // but for the transposed cells of its lead row, `lead`.
  const auto fill = [=](int j, int lead, const double* radial) {
    uint16_t* const line = line_of[j];
    if (!line) return;
    if (!whole || !radial) {
      return for_each_own_run(lead, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) line[i] = cell(i, j, radial ? radial[i] : ring(i, j));
      });
    }
    const PlasmaRow row{column_wave1, column_wave3, row_wave2[j], row_wave4[j], diagonals + j, radial};
    for_each_own_run(lead, [&](int begin, int end) { FillPlasmaRow(line, row, begin, end); });
  };
  // The transposed cells that lead row j writes: those of its distance across, in the rows whose distance up is the
  // distance across of a lead column, farther than its own.
  const auto fill_transposed = [&](int j, const double* radial) {
    const int c = diag_col[j];
    if (c < 0) return;
    const int c2 = col_follower[c];
    int32_t* const end = diagonal_leads.begin() + diagonal_count;
    for (const int32_t* k = std::upper_bound(diagonal_leads.begin(), end, j, nearer); k != end; ++k) {
      const int m = diag_col[*k];
      for (const int r : {*k, follower[*k]}) {
        if (r < 0 || !line_of[r]) continue;
        const double wave = radial ? radial[m] : ring(c, r);
        line_of[r][c] = cell(c, r, wave);
        if (c2 >= 0) line_of[r][c2] = cell(c2, r, wave);
      }
    }
  };
  kojx::RunRows(0, lead_count, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& band) {
    kojx::AlignedBuffer<double> radial(count);
    double* const waves = radial.data();
    for (int n = band.begin(); n < band.end(); ++n) {
      const int j = whole ? leads[n] : n;
      if (waves) {
        for_each_own_run(j, [&](int begin, int end) {
          for (int i = begin; i < end; ++i) waves[i] = whole && mirrors[i] >= 0 ? waves[mirrors[i]] : ring(i, j);
        });
      }
      fill(j, j, waves);
      if (!whole) continue;
      if (follower[j] >= 0) fill(follower[j], j, waves);
      fill_transposed(j, waves);
    }
  });
}

int Wipe999::Time(int x, int y) const {
  const double X = x + m_phaseX, Y = y + m_phaseY;
  const double sum = std::sin(m_freq1 * X) + std::cos(m_freq2 * Y) + std::cos(m_freq3 * X) + std::sin(m_freq4 * Y) +
                     std::sin((X + Y) * m_freq5) +
                     std::cos(std::hypot(m_centerX * 0.5 - X, m_centerY * 0.5 - Y) * m_freq6);
  return TruncSaturate<int32_t>(sum * 5461.333333333333 + 32768);
}
