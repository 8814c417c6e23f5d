/*
 * Turns secondary colour vectors, which move a wedge or an ellipse of the chroma plane from a
 * source colour to a target, into a lookup map over a square grid. CrunchParams drives it: it
 * makes empty record maps, lets the preview settings choose the sides, turns the host's properties
 * into geometric records, finds the rectangle they reach and renders. Rendering passes each grid
 * cell through the records in turn, so a later vector sees the chroma an earlier one left.
 * Throughout, x is Cr and y is Cb, both centred on zero. The results are packed into one word per
 * cell and, when the float maps are present, unpacked into them.
 */
#include "jx/grade/scc_cruncher.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "jx/base/error_codes.h"
#include "jx/base/rounding.h"
#include "jx/color/color.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 2 * std::numbers::pi;

/// An angle in [0, 2 pi).
double Wrapped(double angle) { return angle - kTwoPi * std::floor(angle / kTwoPi); }

// Brings a hue in turns back into one turn, also from below: -0.1 gives 0.9.
double Fraction(double value) { return value - std::floor(value); }

/// A hue control in degrees as a hue in turns, which runs the other way round.
double HueOf(double degrees) {
  // 90 degrees gives 1 - 0.25 = 0.75. Zero is kept apart, since 1 - 0 would give a full turn
  // instead of 0.
  const double turns = degrees / 360;
  return turns == 0 ? turns : 1 - turns;
}

/// The properties of a vector and what a host that gives none means.
struct VectorProperties {
  // Values are in the host's units: hues in degrees, the others mostly in percent. The wedge reads
  // width as degrees, while the ellipse scales it by 0.01.
  double source_hue = 0, target_hue = 0, width = 45;
  double source_saturation = 0.5, target_saturation = 0.5, saturation_limit = 10;
  double source_lightness = 0.5, target_lightness = 0.5, softness = 10, luma_offset = 0, amount = 100;
};

struct Chroma {
  double cb = 0, cr = 0;
  double Length() const { return std::sqrt(cb * cb + cr * cr); }
  double Angle() const { return std::atan2(cb, cr); }
};

/// The studio chroma, without its offset, of an HLS colour.
Chroma ChromaOfHls(double hue, double lightness, double saturation, oxelColorModel model) {
  double y = 0;
  Chroma chroma;
  SCCCruncher::ConvertHLStoYCbCr(&hue, &lightness, &saturation, &y, &chroma.cb, &chroma.cr, model);
  return chroma;
}

/// The angle of a colour's chroma, or of the same hue at saturation 0.5 when it has none.
double AngleOf(const Chroma& chroma, double hue, double lightness, oxelColorModel model) {
  // A zero chroma has no direction and atan2(0, 0) would give 0, an arbitrary hue. Saturation 0.5
  // supplies the direction the hue would have.
  if (chroma.cr == 0 && chroma.cb == 0) return ChromaOfHls(hue, lightness, 0.5, model).Angle();
  return chroma.Angle();
}

/// Property 164 in [0, 1].
double AmountOf(double amount) { return amount <= 0 ? 0 : std::min(1.0, amount); }

/// The transform of chroma from the source colour to the target: a rotation by `turn`, scaled or offset.
struct Transform {
  double rot_cos, rot_sin, offset_x, offset_y;
};

Transform TransformOf(double turn, const Chroma& source, const Chroma& target, bool invert, bool scale_down) {
  const double c = std::cos(turn), s = std::sin(turn);
  const double rotated_cr = c * source.cr - s * source.cb, rotated_cb = s * source.cr + c * source.cb;
  const double rotated_length = std::sqrt(rotated_cr * rotated_cr + rotated_cb * rotated_cb);
  const double target_length = target.Length();
  if (invert) {
    // An inverted vector acts on the colours outside its region, so it scales about the centre
    // without an offset. The gain is capped at 4, which also serves a source of zero length.
    const double k = std::min(4.0, rotated_length > 0 ? target_length / rotated_length : 4.0);
    return {c * k, s * k, 0, 0};
  }
  if (!scale_down || target_length >= rotated_length || rotated_length == 0) {
    return {c, s, target.cr - rotated_cr, target.cb - rotated_cb};
  }
  const double k = target_length / rotated_length;
  return {c * k, s * k, 0, 0};
}

inline double ClampToMap(double value) { return std::clamp(value, -0.5, 0.5); }

/// Halves away from zero.
inline int RoundAway(double value) { return kojx::RoundSaturate<int>(value); }

/// Whether a box can hold the point at all, from the signs of its bounds.
bool PassesBox(double min_x, double max_x, double min_y, double max_y, double x, double y) {
  // A coarse test that checks one bound per axis: for bounds 0.1 and 0.2 a value of 0.4 still
  // passes, and bounds on both sides of zero pass any value. The later tests settle the shape.
  const auto axis = [](double low, double high, double v) {
    return (low >= 0 && high >= 0 && v >= low) || (low <= 0 && high <= 0 && v <= high) || (low < 0 && high > 0);
  };
  return axis(min_y, max_y, y) && axis(min_x, max_x, x);
}

/// The side of the line through `offset` with direction (dy, dx) on which the point lies.
inline double Side(const double (&offset)[2], const double (&direction)[2], double x, double y) {
  return (x - offset[0]) * direction[0] - (y - offset[1]) * direction[1];
}

// Side is negative counter-clockwise of a line, so a plain wedge lies counter-clockwise of the
// smaller angle and clockwise of the larger. A wedge across angle 0 lies on the opposite side of
// both, hence the swapped signs.
inline bool BetweenLines(double side_a, double side_b, bool wraps) {
  return wraps ? side_a >= 0 && side_b <= 0 : side_a <= 0 && side_b >= 0;
}

/// The cell's state as the vectors move it.
struct Cell {
  // The chroma moves from record to record, while `luma_delta` is replaced, so the last applied
  // record decides it. `touched` tells the renderer whether the cell may keep its plain grid code.
  double x, y;
  double luma_delta = 0;
  bool touched = false;

  template <class Record>
  void Apply(const Record& record, double weight) {
    // Both moved coordinates are computed before x is changed; updating x first would feed the new
    // value into y.
    const double moved_x = record.m_dOffsetX + record.m_dRotCos * x - record.m_dRotSin * y;
    const double moved_y = record.m_dOffsetY + record.m_dRotSin * x + record.m_dRotCos * y;
    x = (1 - weight) * x + weight * moved_x;
    y = (1 - weight) * y + weight * moved_y;
    luma_delta = weight * record.m_dLumaOffset;
    touched = true;
  }

  /// A record's step, given whether the point is inside and with what weight.
  template <class Record>
  void Step(const Record& record, bool inside, double weight) {
    if (inside && weight > 0) {
      // Inversion complements the weight: 0.3 becomes 0.7, and an amount of 0.5 makes the mix
      // 0.35. A point outside the region takes the full amount in the branch below.
      if (record.m_nInvert) weight = 1 - weight;
      const double f = weight * record.m_dAmount;
      // A zero mix leaves the cell untouched, so it keeps its exact grid code instead of going
      // through rounding.
      if (f != 0) Apply(record, f);
    } else if (record.m_nInvert) {
      Apply(record, record.m_dAmount);
    }
  }
};

/// Whether the colour of this luma and chroma, brought into the RGB gamut through HLS, has its chroma in the box.
template <class Record>
bool PassesGamut(const Record& record, double x, double y, oxelColorModel model) {
  const auto& m = model == oxelColorModelYCC ? koJXColor::s_dfArrayYCCAOffsettoRGBAOffset
                                             : koJXColor::s_dfArrayYCCA709OffsettoRGBAOffset;
  // Uses the record's source luma, as a grid cell has no luma of its own. The matrices take chroma
  // centred on 0.5, so the half is added here.
  const double luma = record.m_dSourceLuma, cb = y + 0.5, cr = x + 0.5;
  koJXColor color(m[0][0] * luma + m[1][0] * cb + m[2][0] * cr + m[3][0],
                  m[0][1] * luma + m[1][1] * cb + m[2][1] * cr + m[3][1],
                  m[0][2] * luma + m[1][2] * cb + m[2][2] * cr + m[3][2]);
  double hue = 0, lightness = 0, saturation = 0;
  color.GetColorAsHLSA(&hue, &lightness, &saturation, nullptr);
  const Chroma chroma = ChromaOfHls(hue, lightness, saturation, model);
  // Unlike PassesBox, this checks both bounds on both axes.
  return record.m_dMinX <= chroma.cr && chroma.cr <= record.m_dMaxX && record.m_dMinY <= chroma.cb &&
         chroma.cb <= record.m_dMaxY;
}

// Works out whether the cell lies in the wedge and with what weight, then leaves inversion, amount
// and movement to Cell::Step. The cheap tests come first, and the soft edge is measured only where
// it can matter.
void WedgeStep(const SCCCruncher::WedgeVectorInfo& w, Cell& cell, oxelColorModel model) {
  const double x = cell.x, y = cell.y;
  const bool wraps = w.m_nWraps != 0;
  bool inside = PassesBox(w.m_dMinX, w.m_dMaxX, w.m_dMinY, w.m_dMaxY, x, y) && PassesGamut(w, x, y, model) &&
                BetweenLines(Side(w.m_dLimitOffsetA, w.m_dLimitDirA, x, y),
                             Side(w.m_dLimitOffsetB, w.m_dLimitDirB, x, y), wraps) &&
                x * x + y * y >= w.m_dInnerRadiusSq;
  double weight = 0;
  if (inside) {
    if (w.m_dSoftness == 0) {
      weight = 1;
    } else {
      bool near = true;
      const double distance_sq = x * x + y * y;
      bool core = false;
      // Beyond the outer radius the tip of the wedge no longer matters, so a point between the
      // core lines has full weight without the angle being measured.
      if (distance_sq > w.m_dOuterRadiusSq) {
        near = false;
        core = BetweenLines(Side(w.m_dCoreOffsetA, w.m_dCoreDirA, x, y), Side(w.m_dCoreOffsetB, w.m_dCoreDirB, x, y),
                            wraps);
      }
      if (core) {
        weight = 1;
      } else {
        const double r = std::sqrt(distance_sq);
        const double angle = Wrapped(std::atan2(y, x));
        double delta;
        if (!wraps) {
          delta = angle - w.m_dMidAngle;
        } else {
          // Measures the angle from the larger edge, so that a wedge across angle 0 becomes one
          // continuous range. With edges at 0.5 and 5.5, an angle of 0.1 gives 0.883, and the
          // middle lies at 0.642.
          double t = kTwoPi - w.m_dMaxAngle + angle;
          if (t >= kTwoPi) t -= kTwoPi;
          delta = t - w.m_dWrapMidOffset;
        }
        delta = std::abs(delta);
        // Takes the shorter way round the circle, since two angles can differ by at most half a
        // turn.
        if (delta > kPi) delta = kTwoPi - delta;
        if (delta < kHalfPi) {
          // Arc length from the point to the nearer edge, moved outwards by the signed softness.
          // With softness outside, the weight is 1 at the nominal edge and falls to 0 beyond it;
          // with softness inside, it is 0 at the edge and rises inwards.
          double h = (w.m_dHalfSpan - delta) * r + w.m_dSignedSoftness;
          if (h >= 0) {
            if (near) {
              const double r2 = r - w.m_dInnerRadius;
              // Near the tip the angular and radial ramps multiply. With softness 0.1, h 0.05 and
              // r2 0.04, h becomes 0.02 and the weight 0.2, which is 0.5 * 0.4. If either one is
              // past its ramp, the smaller distance decides.
              h = w.m_dSoftness >= r2 && w.m_dSoftness >= h ? h * r2 / w.m_dSoftness : std::min(r2, h);
            }
            weight = h <= w.m_dSoftness ? h / w.m_dSoftness : 1;
          }
        }
      }
    }
    // A weight of zero counts as outside, so an inverted vector acts there with its full amount.
    inside = weight != 0;
  }
  cell.Step(w, inside, weight);
}

// The ellipse counterpart of WedgeStep: membership comes from the distances to the two foci, and
// the soft weight from the distance to the rim along the ray from the centre.
void EllipseStep(const SCCCruncher::EllipseVectorInfo& e, Cell& cell, oxelColorModel model) {
  const double x = cell.x, y = cell.y;
  const auto distance = [x, y](const double(&p)[2]) {
    return std::sqrt((x - p[0]) * (x - p[0]) + (y - p[1]) * (y - p[1]));
  };
  const double d1 = distance(e.m_dFocus1), d2 = distance(e.m_dFocus2);
  bool inside = PassesBox(e.m_dMinX, e.m_dMaxX, e.m_dMinY, e.m_dMaxY, x, y) && PassesGamut(e, x, y, model);
  if (inside) {
    const double f1 = (x - e.m_dFocus1[0]) * (x - e.m_dFocus1[0]) + (y - e.m_dFocus1[1]) * (y - e.m_dFocus1[1]);
    const double f2 = (x - e.m_dFocus2[0]) * (x - e.m_dFocus2[0]) + (y - e.m_dFocus2[1]) * (y - e.m_dFocus2[1]);
    const double sum = d1 + d2;
    // A point is in an ellipse when its focal distances add up to no more than the major diameter.
    // The first two tests are bounds on one distance alone. The focal distance cannot exceed the
    // diameter except by rounding, so the last test matters for very thin ellipses.
    inside = f1 <= e.m_dMajorDiameterSq && f2 <= e.m_dMajorDiameterSq &&
             (sum <= e.m_dMajorDiameter || sum <= e.m_dFocalDistance);
  }
  double weight = 0;
  if (inside) {
    // The ramp may not be longer than the minor axis. A minor axis of 0 makes it 0 and so avoids
    // the division below.
    const double soft = std::min(e.m_dSoftness, e.m_dMinorAxis);
    weight = 1;
    if (soft != 0) {
      const double dx = x - e.m_dCenter[0], dy = y - e.m_dCenter[1];
      // Turns the point into the source colour's frame, u along its chroma direction and v across
      // it, and so `au` and `av` must be picked by which axis is the radial one.
      const double u = e.m_dSourceCos * dx + e.m_dSourceSin * dy;
      const double v = e.m_dSourceCos * dy - e.m_dSourceSin * dx;
      const double au = e.m_bRadialMajor ? e.m_dMajorAxis : e.m_dMinorAxis;
      const double av = e.m_bRadialMajor ? e.m_dMinorAxis : e.m_dMajorAxis;
      const double q = std::sqrt((std::abs(u) / au) * (std::abs(u) / au) + (std::abs(v) / av) * (std::abs(v) / av));
      // q is 0 at the centre and 1 on the rim, and distance * (1 / q - 1) is what remains to the
      // rim. On a circle of 0.2, a point at 0.15 has q 0.75 and 0.05 left, so a softness of 0.1
      // gives 0.5. The centre itself keeps weight 1, as 1 / q would fail there.
      if (q > 0 && q <= 1) weight = std::min(1.0, std::sqrt(u * u + v * v) * (1 / q - 1) / soft);
    }
    inside = weight != 0;
  }
  cell.Step(e, inside, weight);
}

/// A map code of a chroma coordinate.
uint32_t ChromaCode(double value) {
  // Zero chroma has code 512 and -0.5 has code 0. A value of 0.5 would give 1024, one more than
  // ten bits hold, so it is capped at 1023.
  return static_cast<uint32_t>(RoundAway(std::clamp(ClampToMap(value) * 1024 + 512, 0.0, 1023.0)));
}

}  // namespace

SCCCruncher::SCCCruncher() {
  SCCCruncher::SetImageDataType(OXEL_CHANNEL_8BIT);
  SCCCruncher::SetColorModel(oxelColorModelYCC, oxelColorModel(-1));
}

SCCCruncher::~SCCCruncher() = default;

SCCCruncher::WedgeMap* SCCCruncher::WedgesOf(SRC_PRG side) const {
  return side == SRC_SOURCE ? m_pSourceWedges.get() : m_pProgramWedges.get();
}

SCCCruncher::EllipseMap* SCCCruncher::EllipsesOf(SRC_PRG side) const {
  return side == SRC_SOURCE ? m_pSourceEllipses.get() : m_pProgramEllipses.get();
}

// Starts a run with empty records, so vectors from an earlier run do not linger. The maps and row
// arrays must exist before a vector is crunched or rendered.
int SCCCruncher::InitializeData() {
  out_of_memory_ = false;
  m_pSourceWedges.reset(new (std::nothrow) WedgeMap());
  m_pProgramWedges.reset(new (std::nothrow) WedgeMap());
  m_pSourceEllipses.reset(new (std::nothrow) EllipseMap());
  m_pProgramEllipses.reset(new (std::nothrow) EllipseMap());
  if (!m_pSourceWedges || !m_pProgramWedges || !m_pSourceEllipses || !m_pProgramEllipses) return oxelResultOutOfMemory;
  m_pColumnFirstRow.reset(new (std::nothrow) uint32_t[m_uGridSize]);
  m_pColumnLastRow.reset(new (std::nothrow) uint32_t[m_uGridSize]);
  if (!m_pColumnFirstRow || !m_pColumnLastRow) return oxelResultOutOfMemory;
  // First row at the grid size and last row at 0 mark a column as untouched. The min and max in
  // RenderVectors then set both to the first row that is touched.
  std::fill_n(m_pColumnFirstRow.get(), m_uGridSize, m_uGridSize);
  std::fill_n(m_pColumnLastRow.get(), m_uGridSize, 0u);
  return oxelResultOk;
}

void SCCCruncher::ConvertHLStoYCbCr(const double* hue, const double* lightness, const double* saturation, double* y,
                                    double* cb, double* cr, oxelColorModel model) {
  koJXColor color;
  color.SetColorAsHLSA(hue, lightness, saturation, nullptr);
  // The matrix is indexed by input, then output. Its offset row is left out, which keeps chroma
  // centred on zero for the geometry.
  const auto& m = model == oxelColorModelYCC ? koJXColor::s_dfArrayRGBAOffsettoYCCAOffset
                                             : koJXColor::s_dfArrayRGBAOffsettoYCCA709Offset;
  const double r = color.m_dfRed, g = color.m_dfGreen, b = color.m_dfBlue;
  *y = m[0][0] * r + m[1][0] * g + m[2][0] * b;
  *cb = m[0][1] * r + m[1][1] * g + m[2][1] * b;
  *cr = m[0][2] * r + m[1][2] * g + m[2][2] * b;
}

namespace {

VectorProperties ReadProperties(CAdvCCParams& params, unsigned short index, double time) {
  VectorProperties p;
  // The order must follow the property ids counted up from PROP_SOURCE_HUE, since the loop pairs
  // them by position.
  double* const fields[] = {&p.source_hue,
                            &p.target_hue,
                            &p.width,
                            &p.source_saturation,
                            &p.target_saturation,
                            &p.saturation_limit,
                            &p.source_lightness,
                            &p.target_lightness,
                            &p.softness,
                            &p.luma_offset,
                            &p.amount};
  for (int k = 0; k < 11; ++k) {
    const auto id = static_cast<PropertyVal_t>(PROP_SOURCE_HUE + k);
    int answer = 0;
    // The amount is asked whether it is set, the other ten whether they are enabled. A negative or
    // failed answer leaves the default in place.
    const int asked = id == PROP_AMOUNT ? params.IsIndexedPropertySet(id, index, &answer)
                                        : params.IsIndexedPropertyEnabled(id, index, &answer);
    if (asked && answer) *fields[k] = params.GetIndexedPropertyValue(id, index, time);
  }
  return p;
}

}  // namespace

// Fills the side's record maps from its enabled vectors. It reads values at `m_dTime`, so that
// must be set first, and the maps must come from InitializeData.
void SCCCruncher::CrunchSecondaryVectors(SRC_PRG side) {
  CAdvCCParams* params = ParamsOf(side);
  if (!m_pVectorMap || !params || !WedgesOf(side) || !EllipsesOf(side)) return;
  int on = 0;
  if (!params->IsIndexedPropertyEnabled(PROP_SECONDARY_ON, 0, &on) || !on) return;
  const unsigned short count = params->GetNumVectors();
  for (unsigned short index = 0; index < count; ++index) {
    int enabled = 0;
    if (!params->IsIndexedPropertyEnabled(PROP_VECTOR_ON, index, &enabled) || !enabled) continue;
    // A shape other than 0 or 1 yields no record.
    const int shape = params->GetVectorShape(index);
    if (shape == 0) CrunchWedgeVector(side, index);
    if (shape == 1) CrunchEllipseVector(side, index);
  }
}

// Builds the record of one wedge: its edge angles, the move from source to target and its
// softness. Nothing is stored for a zero width or for matching colours, so the renderer does not
// meet such a vector.
void SCCCruncher::CrunchWedgeVector(SRC_PRG side, unsigned short index) {
  CAdvCCParams* params = ParamsOf(side);
  WedgeMap* wedges = WedgesOf(side);
  if (!params || !wedges) return;
  const VectorProperties p = ReadProperties(*params, index, m_dTime);
  const double width = p.width / 360;
  if (width == 0) return;
  const double hue_a = HueOf(p.source_hue), hue_b = HueOf(p.target_hue);
  double sat_a = p.source_saturation * 0.01;
  // With no saturation both edges would collapse onto zero chroma and have no angle, so a small
  // saturation stands in for it.
  if (sat_a == 0) sat_a = 0.05;
  const double sat_b = p.target_saturation * 0.01, sat_limit = p.saturation_limit * 0.01;
  const double light_a = p.source_lightness * 0.01, light_b = p.target_lightness * 0.01;
  const double soft = p.softness * 0.01;
  const double soft_outside = soft >= 0 ? 1.0 : 0.0;
  const oxelColorModel model = GetColorModel();

  double luma_a = 0, luma_b = 0;
  Chroma a, b;
  ConvertHLStoYCbCr(&hue_a, &light_a, &sat_a, &luma_a, &a.cb, &a.cr, model);
  ConvertHLStoYCbCr(&hue_b, &light_b, &sat_b, &luma_b, &b.cb, &b.cr, model);
  // Removes rounding residue from an unsaturated target. Without this, AngleOf would take the
  // direction of the residue instead of its saturation 0.5 fallback.
  if (sat_b == 0) b = {};

  WedgeVectorInfo w = {};
  w.m_dRadius = ChromaOfHls(hue_a, light_a, sat_limit, model).Length();
  // The width stays just under half a turn of hue, so half of it is at most 0.2475 to either side.
  // The default 45 degrees gives 0.125 and a half of 0.0625.
  const double half = std::min(0.495, width) * 0.5;
  // The edges are converted as colours because equal steps of hue are not equal steps of chroma
  // angle.
  const double edge1 = Wrapped(ChromaOfHls(Fraction(hue_a - half), light_a, sat_a, model).Angle());
  const double edge2 = Wrapped(ChromaOfHls(Fraction(hue_a + half), light_a, sat_a, model).Angle());
  w.m_dMaxAngle = std::max(edge1, edge2);
  w.m_dMinAngle = std::min(edge1, edge2);
  w.m_dMidAngle = (w.m_dMinAngle + w.m_dMaxAngle) / 2;
  w.m_dHalfSpan = (w.m_dMaxAngle - w.m_dMinAngle) / 2;
  // Sorted edges more than pi apart mean that the wedge is the shorter arc across angle 0. Edges
  // at 0.5 and 5.9 give a half span of 2.7 and a middle of 3.2, corrected to 0.4416 and 0.0584.
  if (w.m_dHalfSpan > kHalfPi) {
    w.m_dHalfSpan = kPi - w.m_dHalfSpan;
    w.m_dMidAngle = Wrapped(w.m_dMidAngle - kPi);
    w.m_nWraps = 1;
  }
  w.m_dTargetAngle = AngleOf(b, hue_b, light_b, model);
  // A vector whose colours agree moves nothing.
  const auto same = [](double u, double v) { return u - v > -1e-6 && u - v < 1e-6; };
  if (same(hue_a, hue_b) && same(light_a, light_b) && same(sat_a, sat_b)) return;

  w.m_nInvert = params->IsVectorInverted(index);
  // The turn starts from the middle of the wedge, which need not be the source colour's exact
  // angle. A less saturated target shrinks the wedge rather than shifting it.
  const Transform t = TransformOf(w.m_dTargetAngle - w.m_dMidAngle, a, b, w.m_nInvert != 0, true);
  w.m_dRotCos = t.rot_cos;
  w.m_dRotSin = t.rot_sin;
  w.m_dOffsetX = t.offset_x;
  w.m_dOffsetY = t.offset_y;
  w.m_dSoftness = std::min(1.0, std::abs(soft)) * 0.13038656709948837;
  w.m_dSoftOutside = soft_outside;
  w.m_dLumaOffset = p.luma_offset;
  w.m_dSourceLuma = luma_a;
  // Positive softness moves the inner radius inwards to make room for the ramp; negative softness
  // leaves it, and the ramp runs inside the wedge.
  w.m_dInnerRadius = w.m_dRadius - soft_outside * w.m_dSoftness;
  w.m_dInnerCoreRadius = w.m_dInnerRadius + w.m_dSoftness;
  // Clamped before squaring, as a negative radius would otherwise become a positive limit and cut
  // out the centre.
  w.m_dInnerRadiusSq = std::max(0.0, w.m_dInnerRadius) * std::max(0.0, w.m_dInnerRadius);
  w.m_dSignedSoftness = soft_outside * w.m_dSoftness;
  w.m_dWrapMidOffset = (kTwoPi - w.m_dMaxAngle + w.m_dMinAngle) / 2;
  w.m_dAmount = AmountOf(p.amount * 0.01);
  // Needs the angles, half span, wrap flag, softness and inner core radius, so it runs once these
  // are filled in and before the record is copied.
  WedgeVectorInfo::GetWedgeSoftBoundPoints(&w);
  try {
    (*wedges)[index] = w;
  } catch (const std::bad_alloc&) {
    // The failure is remembered, not thrown: the other vectors are still handled and CrunchParams
    // returns the error at the end.
    out_of_memory_ = true;
  }
}

// Derives from the angles and softness the two pairs of lines that bound the wedge, the radius
// inside which its tip needs exact weights, and its bounding box.
void SCCCruncher::WedgeVectorInfo::GetWedgeSoftBoundPoints(WedgeVectorInfo* info) {
  WedgeVectorInfo& w = *info;
  // Half the diagonal of the map, the distance from its centre to a corner, so the edge lines
  // reach across it.
  constexpr double kCorner = 0.7071067811865476;
  const double p[2] = {kCorner * std::cos(w.m_dMinAngle), kCorner * std::sin(w.m_dMinAngle)};
  const double q[2] = {kCorner * std::cos(w.m_dMaxAngle), kCorner * std::sin(w.m_dMaxAngle)};
  // In a wedge across angle 0 the inside lies on the other side of each sorted edge, so the shifts
  // change sign.
  const double sigma = w.m_nWraps ? -1 : 1;
  const double alpha = w.m_dHalfSpan;
  const auto set = [](double(&point)[2], double distance, double angle) {
    point[0] = distance * std::cos(angle);
    point[1] = distance * std::sin(angle);
  };
  const auto plus = [](double(&out)[2], const double(&a)[2], const double(&b)[2]) {
    out[0] = a[0] + b[0];
    out[1] = a[1] + b[1];
  };
  const auto copy = [](double(&out)[2], const double(&a)[2]) { out[0] = a[0], out[1] = a[1]; };

  double r2 = w.m_dInnerCoreRadius * w.m_dInnerCoreRadius;
  if (w.m_dSoftOutside != 1) {
    // The core lines are the edges moved inwards by the softness. This happens when the ramp lies
    // inside; otherwise the core lines are the edges themselves.
    const double e = sigma * w.m_dSoftness * (1 - w.m_dSoftOutside);
    set(w.m_dCoreOffsetA, e, w.m_dMinAngle + kHalfPi);
    plus(w.m_dCoreEndA, p, w.m_dCoreOffsetA);
    set(w.m_dCoreOffsetB, e, w.m_dMaxAngle - kHalfPi);
    plus(w.m_dCoreEndB, q, w.m_dCoreOffsetB);
    double reach = w.m_dSoftness * (1 - w.m_dSoftOutside);
    // Two edges shifted by the softness meet at softness / sin(half span) from the centre. With
    // softness 0.1 and a half span of 30 degrees, that is 0.2. A zero span skips the division.
    if (alpha != 0) reach /= std::sin(alpha);
    r2 = std::max(r2, reach * reach);
  } else {
    w.m_dCoreOffsetA[0] = w.m_dCoreOffsetA[1] = w.m_dCoreOffsetB[0] = w.m_dCoreOffsetB[1] = 0;
    copy(w.m_dCoreEndA, p);
    copy(w.m_dCoreEndB, q);
  }
  if (w.m_dSoftOutside != 0) {
    // The limit lines are the edges moved outwards, used when the ramp lies outside the wedge.
    const double f = sigma * w.m_dSoftness * w.m_dSoftOutside;
    set(w.m_dLimitOffsetA, f, w.m_dMinAngle - kHalfPi);
    plus(w.m_dLimitEndA, p, w.m_dLimitOffsetA);
    set(w.m_dLimitOffsetB, f, w.m_dMaxAngle + kHalfPi);
    plus(w.m_dLimitEndB, q, w.m_dLimitOffsetB);
    double reach = w.m_dSoftness * w.m_dSoftOutside;
    if (alpha != 0) reach /= std::sin(alpha);
    w.m_dOuterRadiusSq = std::max(r2, reach * reach);
  } else {
    w.m_dLimitOffsetA[0] = w.m_dLimitOffsetA[1] = w.m_dLimitOffsetB[0] = w.m_dLimitOffsetB[1] = 0;
    copy(w.m_dLimitEndA, p);
    copy(w.m_dLimitEndB, q);
    w.m_dOuterRadiusSq = r2;
  }
  // Stored as (dy, dx), the order Side expects.
  const auto direction = [](double(&out)[2], const double(&end)[2], const double(&offset)[2]) {
    out[0] = end[1] - offset[1];
    out[1] = end[0] - offset[0];
  };
  direction(w.m_dCoreDirA, w.m_dCoreEndA, w.m_dCoreOffsetA);
  direction(w.m_dCoreDirB, w.m_dCoreEndB, w.m_dCoreOffsetB);
  direction(w.m_dLimitDirA, w.m_dLimitEndA, w.m_dLimitOffsetA);
  direction(w.m_dLimitDirB, w.m_dLimitEndB, w.m_dLimitOffsetB);

  const double* points[] = {w.m_dLimitOffsetA, w.m_dLimitEndA, w.m_dLimitOffsetB, w.m_dLimitEndB};
  w.m_dMinX = w.m_dMinY = 0.5;
  w.m_dMaxX = w.m_dMaxY = -0.5;
  for (const double* point : points) {
    w.m_dMinX = std::min(w.m_dMinX, ClampToMap(point[0]));
    w.m_dMaxX = std::max(w.m_dMaxX, ClampToMap(point[0]));
    w.m_dMinY = std::min(w.m_dMinY, ClampToMap(point[1]));
    w.m_dMaxY = std::max(w.m_dMaxY, ClampToMap(point[1]));
  }
  const bool whole_x = w.m_dMinX == -0.5 && w.m_dMaxX == 0.5, whole_y = w.m_dMinY == -0.5 && w.m_dMaxY == 0.5;
  // The box is built from the ends of the limit lines, which says too little about a wide wedge.
  // From a half span of 60 degrees, or once the box fills one axis, the whole map is taken.
  if (whole_x || whole_y || alpha >= 1.0471975511965976) {
    w.m_dMinX = w.m_dMinY = -0.5;
    w.m_dMaxX = w.m_dMaxY = 0.5;
  }
}

// Builds the record of one ellipse centred on the source chroma, with one axis along its direction
// and one across. It has no test for matching colours, so such a vector is stored too.
void SCCCruncher::CrunchEllipseVector(SRC_PRG side, unsigned short index) {
  CAdvCCParams* params = ParamsOf(side);
  EllipseMap* ellipses = EllipsesOf(side);
  if (!params || !ellipses) return;
  const VectorProperties p = ReadProperties(*params, index, m_dTime);
  if (p.width == 0 || p.saturation_limit == 0) return;
  const double hue_a = HueOf(p.source_hue), hue_b = HueOf(p.target_hue);
  const double sat_a = p.source_saturation * 0.01, sat_b = p.target_saturation * 0.01;
  const double light_a = p.source_lightness * 0.01, light_b = p.target_lightness * 0.01;
  const double size = p.width * 0.01;
  const double extent = p.saturation_limit * 0.01;
  // The extent is raised to the power 1.5, so 0.25 becomes 0.125 and small settings shrink faster
  // than large ones.
  const double k_sat = extent * std::sqrt(extent);
  const double soft = p.softness * 0.01;
  const double soft_abs = std::min(1.0, std::abs(soft));
  const double soft_outside = soft >= 0 ? 1.0 : 0.0;
  const oxelColorModel model = GetColorModel();

  double luma_a = 0, luma_b = 0;
  Chroma a, b;
  ConvertHLStoYCbCr(&hue_a, &light_a, &sat_a, &luma_a, &a.cb, &a.cr, model);
  ConvertHLStoYCbCr(&hue_b, &light_b, &sat_b, &luma_b, &b.cb, &b.cr, model);

  EllipseVectorInfo e = {};
  const double length_a = a.Length();
  e.m_dSourceAngle = AngleOf(a, hue_a, light_a, model);
  e.m_dTargetAngle = AngleOf(b, hue_b, light_b, model);
  e.m_nInvert = params->IsVectorInverted(index);
  const Transform t = TransformOf(e.m_dTargetAngle - e.m_dSourceAngle, a, b, e.m_nInvert != 0, false);
  e.m_dRotCos = t.rot_cos;
  e.m_dRotSin = t.rot_sin;
  e.m_dOffsetX = t.offset_x;
  e.m_dOffsetY = t.offset_y;

  // The radial axis is the chroma distance from the source to a colour less saturated by half of
  // `k_sat`. Source saturation 0.5 with `k_sat` 0.125 gives 0.4375. Below zero the line passes
  // through grey to the opposite hue, so the two lengths are added.
  const double w = sat_a - k_sat / 2;
  double radial = length_a;
  if (w > 0) radial = length_a - ChromaOfHls(hue_a, light_a, w, model).Length();
  if (w < 0) radial = length_a + ChromaOfHls(Fraction(hue_a + 0.5), light_a, -w, model).Length();
  // Scales the radial axis by the ratio of the two settings, each to the power 1.5; equal width
  // and extent give a circle.
  const double tangential = size * std::sqrt(size) * radial / k_sat;
  double theta;
  if (radial >= tangential) {
    e.m_dMajorAxis = radial;
    e.m_dMinorAxis = tangential;
    theta = e.m_dSourceAngle;
    e.m_bRadialMajor = 1;
  } else {
    e.m_dMajorAxis = tangential;
    e.m_dMinorAxis = radial;
    theta = e.m_dSourceAngle + kHalfPi;
    e.m_bRadialMajor = 0;
  }
  double major_direction = Wrapped(theta);
  // An axis has no sign, so a direction and its opposite are folded into [0, pi).
  if (major_direction >= kPi) major_direction -= kPi;

  double growth = 0;
  if (soft_abs != 0) {
    growth = soft_abs * 0.19607843137254902;
    // A growth below 0.01 is dropped, which leaves a hard edge.
    if (growth < 0.01) growth = 0;
    e.m_dMajorAxis += soft_outside * growth;
    e.m_dMinorAxis += soft_outside * growth;
  }
  e.m_dSoftness = growth;
  e.m_dSoftOutside = soft_outside;

  e.m_dCenter[0] = a.cr;
  e.m_dCenter[1] = a.cb;
  // By the ellipse relation, axes of 0.05 and 0.03 put the foci 0.04 from the centre. The max
  // guards the square root against a negative argument.
  e.m_dFocalHalfDistance = std::sqrt(std::max(0.0, e.m_dMajorAxis * e.m_dMajorAxis - e.m_dMinorAxis * e.m_dMinorAxis));
  const double e1[2] = {std::cos(major_direction), std::sin(major_direction)};
  const double e2[2] = {std::cos(major_direction + kHalfPi), std::sin(major_direction + kHalfPi)};
  for (int k = 0; k < 2; ++k) {
    e.m_dFocus1[k] = e.m_dCenter[k] + e.m_dFocalHalfDistance * e1[k];
    e.m_dFocus2[k] = e.m_dCenter[k] - e.m_dFocalHalfDistance * e1[k];
  }
  const double fx = e.m_dFocus1[0] - e.m_dFocus2[0], fy = e.m_dFocus1[1] - e.m_dFocus2[1];
  e.m_dFocalDistance = std::sqrt(fx * fx + fy * fy);

  e.m_dMinX = e.m_dMinY = 0.5;
  e.m_dMaxX = e.m_dMaxY = -0.5;
  // Takes the corners of the turned rectangle around the ellipse, so the box holds the ellipse
  // with some room to spare.
  for (const double major : {e.m_dMajorAxis, -e.m_dMajorAxis}) {
    for (const double minor : {e.m_dMinorAxis, -e.m_dMinorAxis}) {
      const double x = ClampToMap(e.m_dCenter[0] + major * e1[0] + minor * e2[0]);
      const double y = ClampToMap(e.m_dCenter[1] + major * e1[1] + minor * e2[1]);
      e.m_dMinX = std::min(e.m_dMinX, x);
      e.m_dMaxX = std::max(e.m_dMaxX, x);
      e.m_dMinY = std::min(e.m_dMinY, y);
      e.m_dMaxY = std::max(e.m_dMaxY, y);
    }
  }
  e.m_dMajorDiameter = 2 * e.m_dMajorAxis;
  e.m_dMajorDiameterSq = e.m_dMajorDiameter * e.m_dMajorDiameter;
  e.m_dSourceCos = std::cos(e.m_dSourceAngle);
  e.m_dSourceSin = std::sin(e.m_dSourceAngle);
  e.m_dTarget[0] = b.cr;
  e.m_dTarget[1] = b.cb;
  e.m_dSourceLuma = luma_a;
  e.m_dTargetLuma = luma_b;
  e.m_dLumaOffset = p.luma_offset;
  e.m_dAmount = AmountOf(p.amount * 0.01);
  try {
    (*ellipses)[index] = e;
  } catch (const std::bad_alloc&) {
    out_of_memory_ = true;
  }
}

SCCCruncher::Preview_t SCCCruncher::GetSCCPreviewType(SRC_PRG side) {
  CAdvCCParams* params = ParamsOf(side);
  // A side without parameters has no say in the preview, so CrunchParams goes on to the other
  // side.
  if (!params) return PREVIEW_ALL;
  if (params->GetPreviewMode(m_dTime) <= 1) return PREVIEW_NONE;
  if (params->GetPreviewChannel(m_dTime) <= 6) return PREVIEW_NONE;
  return params->GetPreviewShowAll() ? PREVIEW_ALL : PREVIEW_ISOLATE;
}

// Runs the whole sequence for one time. Later steps read what earlier ones leave in members, so
// the order of the calls matters.
int SCCCruncher::CrunchParams(double time) {
  const int result = InitializeData();
  if (result < 0) return result;
  if ((!m_pSourceParams && !m_pProgramParams) || !m_pVectorMap) return oxelResultInvalidArgument;
  m_dTime = time;
  Preview_t type = GetSCCPreviewType(SRC_SOURCE);
  bool program = false;
  // The source side decides first; the program side is asked when the source has no restriction.
  if (type == PREVIEW_ALL) {
    program = true;
    type = GetSCCPreviewType(SRC_PROGRAM);
  }
  // Returns before rendering, so the vector map keeps its former contents while the records are
  // already empty.
  if (type == PREVIEW_NONE) return result;
  if (type == PREVIEW_ISOLATE) {
    CrunchSecondaryVectors(program ? SRC_PROGRAM : SRC_SOURCE);
    FindGlobalBoundingRect(PREVIEW_ISOLATE);
    RenderVectors(PREVIEW_ISOLATE);
    // Rendering has gone ahead with the vectors that could be stored; the error still reaches the
    // caller.
    return out_of_memory_ ? oxelResultOutOfMemory : result;
  }
  CrunchSecondaryVectors(SRC_SOURCE);
  CrunchSecondaryVectors(SRC_PROGRAM);
  FindGlobalBoundingRect(PREVIEW_ALL);
  RenderVectors(PREVIEW_ALL);
  return out_of_memory_ ? oxelResultOutOfMemory : result;
}

void SCCCruncher::FindGlobalBoundingRect(Preview_t preview) {
  const int last = static_cast<int>(m_uGridSize) - 1;
  // Isolation also rewrites the cells that no vector touches, so the rectangle must span the grid.
  if (preview == PREVIEW_ISOLATE) {
    m_nFirstColumn = m_nFirstRow = 0;
    m_nLastColumn = m_nLastRow = last;
    return;
  }
  // Starts reversed. With no vectors it stays so, and the first column and row end up greater than
  // the last.
  double min_x = 0.5, max_x = -0.5, min_y = 0.5, max_y = -0.5;
  bool whole = false;
  const auto visit = [&](const auto* records) {
    if (!records) return;
    for (const auto& [index, record] : *records) {
      if (whole) return;
      // An inverted vector changes the colours outside its own box, so the box says nothing about
      // its reach.
      if (record.m_nInvert) {
        whole = true;
        return;
      }
      min_x = std::min(min_x, record.m_dMinX);
      min_y = std::min(min_y, record.m_dMinY);
      max_x = std::max(max_x, record.m_dMaxX);
      max_y = std::max(max_y, record.m_dMaxY);
    }
  };
  visit(m_pSourceWedges.get());
  visit(m_pProgramWedges.get());
  visit(m_pSourceEllipses.get());
  visit(m_pProgramEllipses.get());
  if (whole) min_x = min_y = -0.5, max_x = max_y = 0.5;
  // Maps -0.5 to 0.5 onto columns 0 to last: in a grid of 256, a minimum of 0.1 gives 0.6 * 255 =
  // 153.
  m_nFirstColumn = RoundAway((min_x + 0.5) * last);
  m_nLastColumn = RoundAway((max_x + 0.5) * last);
  m_nFirstRow = RoundAway((min_y + 0.5) * last);
  m_nLastRow = RoundAway((max_y + 0.5) * last);
}

void SCCCruncher::RenderVectors(Preview_t preview) {
  if (!m_pVectorMap || !m_pColumnFirstRow || !m_pColumnLastRow) return;
  const uint32_t n = m_uGridSize;
  const oxelColorModel model = GetColorModel();
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = 0; j < n; ++j) {
      // The centre cell is exactly zero for an even grid: with n = 256, column 128 gives 0 and
      // column 0 gives -0.5.
      Cell cell = {.x = (double(i) - 0.5 * n) / n, .y = (double(j) - 0.5 * n) / n};
      // Source vectors run before program vectors and, within a side, wedges before ellipses. Each
      // step starts from the chroma the previous one left.
      for (const SRC_PRG side : {SRC_SOURCE, SRC_PROGRAM}) {
        if (const WedgeMap* wedges = WedgesOf(side)) {
          for (const auto& [index, wedge] : *wedges) {
            // Zero chroma has no angle, so wedges pass it by. This also stops the loop when a
            // wedge has just moved the cell there.
            if (cell.x == 0 && cell.y == 0) break;
            WedgeStep(wedge, cell, model);
          }
        }
        if (const EllipseMap* ellipses = EllipsesOf(side)) {
          for (const auto& [index, ellipse] : *ellipses) EllipseStep(ellipse, cell, model);
        }
      }
      // In isolation a cell outside the vectors turns grey. Marking it touched sends it through
      // the packing below instead of giving it its own grid code.
      if (preview == PREVIEW_ISOLATE && !cell.touched) {
        cell.x = cell.y = 0;
        cell.touched = true;
      }
      uint32_t word;
      if (!cell.touched) {
        // An unchanged cell gets its code by integer arithmetic; the 64-bit product cannot
        // overflow before the division.
        word = uint32_t(uint64_t{i} * 1024 / n) | uint32_t(uint64_t{j} * 1024 / n) << 10;
      } else {
        // A luma change of 10 becomes 102.3 and then 102. The clamp matches the range of a signed
        // 11-bit field.
        const int delta = RoundAway(std::clamp(cell.luma_delta * 10.23, -1024.0, 1023.0));
        // Bits 0 to 9 hold Cr, 10 to 19 Cb and 20 to 30 the luma change in two's complement. The
        // mask keeps a negative change out of bit 31.
        word = ChromaCode(cell.x) | ChromaCode(cell.y) << 10 | (uint32_t(delta) & 0x7FF) << 20;
        m_pColumnFirstRow[i] = std::min(m_pColumnFirstRow[i], j);
        m_pColumnLastRow[i] = std::max(m_pColumnLastRow[i], j);
      }
      m_pVectorMap[uint64_t{j} * n + i] = word;
    }
  }
  if (!m_pCbMap || !m_pCrMap || !m_pLumaMap) return;
  bool changes_luma = false;
  for (uint64_t k = 0; k < uint64_t{n} * n; ++k) {
    const uint32_t word = m_pVectorMap[k];
    // The left shift moves the field's sign bit, bit 30, to the top and the signed right shift
    // extends it, so a field of 0x7FF reads as -1.
    const int delta = static_cast<int>(word << 1) >> 21;
    // Code 512 is zero chroma; code 960 gives 448 / 896 = 0.5.
    m_pCbMap[k] = static_cast<float>(int(word >> 10 & 0x3FF) - 512) * (1.0f / 896);
    m_pCrMap[k] = static_cast<float>(int(word & 0x3FF) - 512) * (1.0f / 896);
    m_pLumaMap[k] = delta != 0 ? static_cast<float>(delta) * (1.0f / 876) : 0.0f;
    changes_luma |= delta != 0;
  }
  // A null luma map means that no cell changes luma. The float maps are filled only when the three
  // pointers are set, so this one must be set again before another run.
  if (!changes_luma) m_pLumaMap = nullptr;
}
