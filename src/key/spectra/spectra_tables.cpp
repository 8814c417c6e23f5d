/*
 * Turns the key parameters into a 256 x 256 table, indexed by Cr * 256 + Cb, of matte levels and
 * replacement chroma. CalcParams compares the current parameters with the last ones, copies them,
 * refreshes the scalar values in Derive and, if asked, fills the table in Rebuild; GetCbCrLut does
 * a pending fill on demand. Derive and Rebuild read m_LastKeyParams, so the copy has to come
 * first. The matte joins three planes over the chroma plane; the new chroma comes from a wedge
 * whose inner points slide along the key direction to its borders.
 */
#include "jx/key/spectra_tables.h"

#include <algorithm>
#include <cmath>

#include "jx/base/error_codes.h"

namespace {

/// An affine function of the chroma plane: A * b + B * r + C.
struct Ramp {
  float a = 0;
  float b = 0;
  // The default ramp is -1 everywhere; RampThrough falls back to it when its three points span no
  // triangle, as when the apex sits on the key.
  float c = -1;

  float At(float cb, float cr) const { return a * cb + b * cr + c; }
};

struct Point {
  float b;
  float r;
};

/// The point at `distance` from `origin` in the direction `angle`: trigonometry and sums in double.
Point Along(const Point& origin, float distance, float angle) {
  return {float(double{origin.b} + double{distance} * std::cos(double{angle})),
          float(double{origin.r} + double{distance} * std::sin(double{angle}))};
}

bool IsTiny(double value) { return value > -1e-6 && value < 1e-6; }

int SignOf(float value) {
  if (IsTiny(value)) return 0;
  return value < 0 ? -1 : 1;
}

/// The code of a chroma coordinate.
uint8_t CodeOf(float coordinate) {
  // Undoes Rebuild's step from code to coordinate: 0 gives 128, and 72 / 255 gives 200.5 and so
  // 200. At 0.5 the sum is 256, capped at 255; a NaN fails the next test and gives 0.
  const double code = double{coordinate} * 255 + 128.5;
  if (!(code > 0)) return 0;
  return uint8_t(std::min(code, 255.0));
}

float Combine(float a, float b, bool soft_union) {
  // Levels of 0.5 and 0.5 join to 0.75, where the maximum would stay at 0.5. Outside 0 to 1 the
  // product could turn the result round, as 2 and 2 would give 0, so the maximum is taken.
  if (soft_union && a >= 0 && a <= 1 && b >= 0 && b <= 1) return (a + b) - a * b;
  return std::max(a, b);
}

/// A spill border: its apex, direction and slope.
struct Border {
  Point apex;
  Point direction;
  // Huge or infinite for an upright border, which Correct therefore handles first, from the
  // direction alone.
  float slope;
};

/// Moves p parallel to the key direction k onto the border.
Point Correct(const Point& p, const Point& key, const Border& border) {
  const float kb = (key.b + p.b) - p.b;
  const float kr = (key.r + p.r) - p.r;
  const Point& s = border.apex;
  if (IsTiny(border.direction.b)) {
    return {s.b, IsTiny(kb) ? p.r : p.r - (p.b - s.b) * (kr / kb)};
  }
  if (IsTiny(kb)) return {p.b, (p.b - s.b) * border.slope + s.r};
  const float key_slope = kr / kb;
  const float slope = IsTiny(double{border.slope} - key_slope) ? key_slope + 1e-6f : border.slope;
  const float b = ((p.r - s.r) - p.b * key_slope + s.b * slope) / (slope - key_slope);
  return {b, (b - s.b) * slope + s.r};
}

}  // namespace

bool koJXSpectraTables::CYCKeyParams::ShapesDiffer(const CYCKeyParams& other) const {
  // A NaN counts as different, so it marks the table dirty on each call. m_LumaBoost isn't
  // compared: Derive takes it over anyway and Rebuild doesn't read it.
  const auto differ = [](auto a, auto b) { return !(a == b); };
  return differ(m_KeyColor.m_dfRed, other.m_KeyColor.m_dfRed) ||
         differ(m_KeyColor.m_dfGreen, other.m_KeyColor.m_dfGreen) ||
         differ(m_KeyColor.m_dfBlue, other.m_KeyColor.m_dfBlue) ||
         differ(m_KeyColor.m_dfAlpha, other.m_KeyColor.m_dfAlpha) || differ(m_HueWidth, other.m_HueWidth) ||
         differ(m_RampGain, other.m_RampGain) || differ(m_ApexOffset, other.m_ApexOffset) ||
         differ(m_Transparency, other.m_Transparency) || differ(m_Lift, other.m_Lift) ||
         differ(m_SaturationEdge, other.m_SaturationEdge) || differ(m_SpillOffset, other.m_SpillOffset) ||
         differ(m_SpillAngle, other.m_SpillAngle) || differ(m_SoftUnion, other.m_SoftUnion) ||
         differ(m_Rec601, other.m_Rec601) || differ(m_InvertMatte, other.m_InvertMatte);
}

int koJXSpectraTables::CalcParams(bool build) {
  // The flag is kept, not overwritten: after a call with build false the last parameters already
  // equal the current ones, and only the flag still tells that the table is stale.
  m_TablesDirty = m_TablesDirty || m_KeyParams.ShapesDiffer(m_LastKeyParams);
  m_LastKeyParams = m_KeyParams;
  Derive();
  if (m_TablesDirty && build) {
    Rebuild();
    m_TablesDirty = false;
  }
  return oxelSuccess;
}

const koJXSpectraTables::CbCrLutEntry* koJXSpectraTables::GetCbCrLut() {
  // Only the flag is tested, so a change of m_KeyParams gets into the table here just when
  // CalcParams has seen it or a fill is still pending.
  if (m_TablesDirty) {
    m_LastKeyParams = m_KeyParams;
    Derive();
    Rebuild();
    m_TablesDirty = false;
  }
  return m_CbCrLut;
}

namespace {

bool IsGray(const koJXColor& color) {
  const double red = color.m_dfRed - color.m_dfGreen;
  const double blue = color.m_dfBlue - color.m_dfGreen;
  return red > -1e-9 && red < 1e-9 && blue > -1e-9 && blue < 1e-9;
}

Point KeyChroma(const koJXSpectraTables::CYCKeyParams& params) {
  const auto& m = params.m_Rec601 ? koJXColor::s_dfArrayRGBAtoYCCAOffset : koJXColor::s_dfArrayRGBAtoYCCA709Offset;
  const koJXColor& c = params.m_KeyColor;
  return {float(m[0][1] * c.m_dfRed + m[1][1] * c.m_dfGreen + m[2][1] * c.m_dfBlue),
          float(m[0][2] * c.m_dfRed + m[1][2] * c.m_dfGreen + m[2][2] * c.m_dfBlue)};
}

/// The ramp that is -1 at `p` and `q`, and `value` at `k`.
Ramp RampThrough(const Point& p, const Point& q, const Point& k, float value) {
  const float determinant = (p.r * q.b - p.b * q.r) + (q.r - p.r) * k.b + (p.b - q.b) * k.r;
  if (IsTiny(determinant)) return {};
  return {(p.r - q.r) * (value - 1) / determinant, (q.b - p.b) * (value - 1) / determinant,
          -(k.r * (p.b - q.b) + (q.r - p.r) * k.b + (p.r * q.b - p.b * q.r) * value) / determinant};
}

}  // namespace

void koJXSpectraTables::Derive() {
  const Point key = KeyChroma(m_LastKeyParams);
  const bool gray = IsGray(m_LastKeyParams.m_KeyColor);
  m_MatteGain = 1 - (gray ? 0.0f : m_LastKeyParams.m_Transparency) * 0.5f;
  m_KeyCb = key.b;
  m_KeyCr = key.r;
  m_CurrentLumaBoost = m_LastKeyParams.m_LumaBoost;
  m_LumaBoostOn = m_CurrentLumaBoost > 1e-6f;
}

void koJXSpectraTables::Rebuild() {
  const CYCKeyParams& params = m_LastKeyParams;
  if (IsGray(params.m_KeyColor)) {
    for (int i = 0; i < 256; ++i) {
      for (int j = 0; j < 256; ++j) m_CbCrLut[i * 256 + j] = {1.0f, uint8_t(j), uint8_t(i)};
    }
    return;
  }

  const Point key = KeyChroma(params);
  const float steepness = -5 * params.m_RampGain;
  const float lift2 = 2 * params.m_Lift;
  const Point apex{params.m_ApexOffset * key.b, params.m_ApexOffset * key.r};
  const float theta = float(std::atan2(double{key.r}, double{key.b}));
  const float db = key.b - apex.b, dr = key.r - apex.r;
  const float distance = std::sqrt(db * db + dr * dr);
  // HueWidth is the full angle in degrees: 60 becomes 0.5236 radians, 30 degrees to each side. The
  // floor keeps the wedge from closing to a line.
  const float half_width = std::max(params.m_HueWidth, 0.001f) * 0.008726646f;

  const Point edge1 = Along(apex, distance, theta + half_width);
  const Point edge2 = Along(apex, distance, theta - half_width);
  // Both ramps are -1 on their edge line and 5 * RampGain at the key, so the level falls from 2 *
  // Lift + 1 at the edges to 2 * Lift - 5 * RampGain at the key.
  const Ramp ramp1 = RampThrough(apex, edge1, key, steepness);
  const Ramp ramp2 = RampThrough(apex, edge2, key, steepness);
  // A quarter turn from the first edge towards the key. The third ramp takes ramp1's value here at
  // the same distance inside the cut, and so gets the same steepness.
  const Point across = Along(apex, distance, theta + half_width - 1.5707964f);
  const float fall = -ramp1.At(across.b, across.r);

  const Point cut{apex.b + params.m_SaturationEdge * (key.b - apex.b),
                  apex.r + params.m_SaturationEdge * (key.r - apex.r)};
  const Point cut_end{cut.b - key.r, cut.r + key.b};
  const Point inward = Along(cut, distance, theta);
  // -1 on the cut line and -fall a distance further in: RampThrough's formula, written for these points.
  Ramp ramp3;
  {
    const Point& m = cut;
    const Point& n = cut_end;
    const Point& r3 = inward;
    const float determinant = (n.r * r3.b - n.b * r3.r) + (r3.r - n.r) * m.b + (n.b - r3.b) * m.r;
    if (!IsTiny(determinant)) {
      ramp3 = {(m.r - n.r) * (fall - 1) / determinant, (n.b - m.b) * (fall - 1) / determinant,
               -(-r3.r * (n.b - m.b) + (n.b * fall - r3.b) * m.r + (r3.b - fall * m.b) * n.r) / determinant};
    }
  }

  const double pull = 0.25 * params.m_SpillOffset;
  Point spill_apex{float(apex.b - pull * std::cos(double{theta})), float(apex.r - pull * std::sin(double{theta}))};
  // If the pull carries a coordinate through zero, as 0.1 - 0.25 = -0.15, the spill apex stops at
  // the neutral point.
  if (SignOf(spill_apex.b) != SignOf(apex.b) || SignOf(spill_apex.r) != SignOf(apex.r)) spill_apex = {0, 0};
  const float spread = params.m_SpillAngle * 0.017453292f;
  const auto border = [&](float angle) {
    const Point direction{float(std::cos(double{angle}) + spill_apex.b) - spill_apex.b,
                          float(std::sin(double{angle}) + spill_apex.r) - spill_apex.r};
    return Border{spill_apex, direction, direction.r / direction.b};
  };
  const Border border1 = border((theta + half_width) + spread);
  const Border border2 = border((theta - half_width) - spread);

  for (int i = 0; i < 256; ++i) {
    const float pr = (float(i) - 128) * 0.003921569f;
    for (int j = 0; j < 256; ++j) {
      const float pb = (float(j) - 128) * 0.003921569f;
      CbCrLutEntry& entry = m_CbCrLut[i * 256 + j];
      const auto level = [&](const Ramp& ramp) { return ((lift2 - ramp.c) - ramp.b * pr) - ramp.a * pb; };
      const float value =
          Combine(Combine(level(ramp1), level(ramp2), params.m_SoftUnion), level(ramp3), params.m_SoftUnion);
      entry = {value, uint8_t(j), uint8_t(i)};
      if (params.m_InvertMatte) {
        entry.matte = 1 - value;
        continue;
      }
      const Point p{pb, pr};
      const bool first_side = key.b * pr > key.r * pb;
      const Border& line = first_side ? border1 : border2;
      const float along = line.direction.b * (pr - line.apex.r);
      const float beside = line.direction.r * (pb - line.apex.b);
      // Both tests are cross products about the apex: they pick the points between the key axis
      // and the border on their side, and points past the border keep their chroma.
      if (first_side ? along <= beside : along > beside) {
        const Point corrected = Correct(p, key, line);
        entry.cb = CodeOf(corrected.b);
        entry.cr = CodeOf(corrected.r);
      }
    }
  }
}
