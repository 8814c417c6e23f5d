// The zigzag edges, the radial sweeps, the bands and blinds, and the plasma.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <typeinfo>

#include "jx/base/parallel_rows.h"
#include "jx/base/scratch.h"
#include "jx/wipe/wipe_patterns.h"
#include "wipe/build_rows.h"
#include "wipe/pattern_ramps.h"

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
  kojx::AlignedBuffer<double> across(columns, 4), up(rows, 4);
  // With whole phases every X + Y is a whole number that double holds exactly, so the diagonal wave is one per
  // diagonal of cells.
  const double kExact = 0x1p40;
  const bool whole = std::trunc(m_phaseX) == m_phaseX && std::abs(m_phaseX) <= kExact &&
                     std::trunc(m_phaseY) == m_phaseY && std::abs(m_phaseY) <= kExact;
  kojx::AlignedBuffer<double> diagonal(whole ? int64_t{columns} + rows - 1 : 0);
  if (!across || !up || (whole && !diagonal)) return Wipe::Build(desc, pattern, topDown, box);
  for (int i = 0; i < columns; ++i) {
    const double X = (cells.offset.x + i) + m_phaseX;
    across[4 * i] = X;
    across[4 * i + 1] = std::sin(m_freq1 * X);
    across[4 * i + 2] = std::cos(m_freq3 * X);
    across[4 * i + 3] = m_centerX * 0.5 - X;
  }
  for (int j = 0; j < rows; ++j) {
    const double Y = (cells.offset.y + j) + m_phaseY;
    up[4 * j] = Y;
    up[4 * j + 1] = std::cos(m_freq2 * Y);
    up[4 * j + 2] = std::sin(m_freq4 * Y);
    up[4 * j + 3] = m_centerY * 0.5 - Y;
  }
  if (whole) {
    const double first = across[0] + up[0];
    for (size_t k = 0; k < diagonal.size(); ++k) diagonal[k] = std::sin((first + double(k)) * m_freq5);
  }
  // With whole phases the distances across and up to the centre are whole or half numbers, held exactly, and the
  // columns and rows either side of the centre share them with the opposite sign. The radial wave is even in each
  // distance, so such a column takes the wave of its mirror, worked out before it in the row, and such a row is filled
  // with the waves of its mirror, by the same band.
  kojx::AlignedBuffer<int32_t> mirror(whole ? columns : 0), row_mirror(whole ? rows : 0), follower(whole ? rows : 0);
  if (whole && (!mirror || !row_mirror || !follower)) return Wipe::Build(desc, pattern, topDown, box);
  // The mirror before `index`, whose distance in `distances` (of stride 4) is the other sign of its own, or -1.
  const auto mirror_before = [](const double* distances, double twice_centre, int index) {
    const double other = twice_centre - index;
    const bool before = other >= 0 && other < index && distances[4 * int64_t(other)] == -distances[4 * index];
    return before ? int32_t(other) : -1;
  };
  if (whole) {
    for (int i = 0; i < columns; ++i) mirror[i] = mirror_before(&across[3], double(m_centerX) - 2 * across[0], i);
    for (int j = 0; j < rows; ++j) follower[j] = -1;
    for (int j = 0; j < rows; ++j) {
      row_mirror[j] = mirror_before(&up[3], double(m_centerY) - 2 * up[0], j);
      if (row_mirror[j] >= 0) follower[row_mirror[j]] = j;
    }
  }
  if (pattern.m_raster.GetBitmap() == nullptr) return;
  const int count = int(std::min<int64_t>(cells.EndX(), pattern.m_raster.GetXS())) - cells.offset.x;
  const auto ring = [&](int i, int j) { return std::cos(std::hypot(across[4 * i + 3], up[4 * j + 3]) * m_freq6); };
  // Row j of the cells, with the radial waves of its columns, or without them where there was no memory for them.
  const auto fill = [&](int j, const double* radial) {
    const int raster_row = RasterRowOfBuild(pattern.m_raster, topDown, m_height, cells.offset.y + j);
    if (raster_row < 0) return;
    uint16_t* const line = pattern.m_raster.GetPtr(0, raster_row) + cells.offset.x;
    const double* const row = &up[4 * j];
    for (int i = 0; i < count; ++i) {
      const double* const column = &across[4 * i];
      const double wave = whole ? diagonal[i + j] : std::sin((column[0] + row[0]) * m_freq5);
      const double sum = column[1] + row[1] + column[2] + row[2] + wave + (radial ? radial[i] : ring(i, j));
      line[i] = kojx::Wrap<uint16_t>(TruncSaturate<int32_t>(sum * 5461.333333333333 + 32768));
    }
  };
  kojx::RunRows(0, rows, koJXAutoConcurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& band) {
    kojx::AlignedBuffer<double> radial(std::max(count, 1));
    for (int j = band.begin(); j < band.end(); ++j) {
      if (whole && row_mirror[j] >= 0) continue;
      if (radial) {
        for (int i = 0; i < count; ++i) radial[i] = whole && mirror[i] >= 0 ? radial[mirror[i]] : ring(i, j);
      }
      fill(j, radial ? radial.data() : nullptr);
      if (whole && follower[j] >= 0) fill(follower[j], radial ? radial.data() : nullptr);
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
