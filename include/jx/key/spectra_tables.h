// The look-up table of the spectra keys: for every 8-bit chroma pair, its matte and its chroma with the spill removed.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/color/color.h"

/// Turns a key colour and a few shape parameters into a 256 by 256 table over the CbCr plane, which the spectra keyers
/// read. A wedge opening towards the key colour's chroma, cut on its inner side, marks what keys out: three linear
/// ramps, one per border, give the matte, 1 + 2 * lift on the border. A second, wider wedge marks the chroma that
/// carries spill; such chroma is moved along the key direction onto that wedge's border.
///
/// The host owns the object, writes `m_KeyParams` and then calls CalcParams. The table is rebuilt only when a
/// parameter that shapes it has changed, and lazily: at once with CalcParams(true), else at the next GetCbCrLut. The
/// table is a member of 512 KB, so hosts allocate the object rather than keep it on a stack. No lock: no keyer may use
/// the object while another rebuilds it.
class JX_API koJXSpectraTables {
 public:
  /// One entry: the matte, not clamped (it may lie below 0 or above 1), and the corrected Cb and Cr as 8-bit codes.
  struct CbCrLutEntry {
    float matte;
    uint8_t cb;
    uint8_t cr;
  };

  /// What the host describes the key by. A change of any member but m_LumaBoost and m_Reserved asks for a rebuild;
  /// a NaN always does.
  class JX_API CYCKeyParams {
   public:
    koJXColor m_KeyColor{0, 0, 0, 0};  ///< Red, green and blue in [0, 1]. The default, grey, keys nothing.
    float m_HueWidth = 0;              ///< The key wedge's full opening, in degrees; below 0.001 counts as 0.001.
    float m_RampGain = 0;              ///< The ramps are 2 * lift - 5 * gain at the key chroma.
    float m_ApexOffset = 0;            ///< The wedge's apex, from the neutral point (0) to the key chroma (1).
    float m_Transparency = 0;          ///< Lowers the matte: the matte gain is 1 - 0.5 * transparency.
    float m_Lift = 0;                  ///< Added twice to every ramp.
    float m_SaturationEdge = 0;        ///< The inner cut, from the apex (0) to the key chroma (1).
    float m_SpillOffset = 0;           ///< The spill wedge's apex lies 0.25 * this behind the key wedge's.
    float m_SpillAngle = 0;            ///< Degrees by which the spill wedge is wider on each side.
    float m_LumaBoost = 0;             ///< How far the keyers push dark chroma out; it does not shape the table.
    bool m_Reserved = false;           ///< Kept and copied only.
    bool m_SoftUnion = false;    ///< Combines the ramps as a + b - a * b where both lie in [0, 1], not by maximum.
    bool m_Rec601 = true;        ///< False takes the Rec. 709 coefficients.
    bool m_InvertMatte = false;  ///< Stores 1 - matte, and corrects no chroma.

    /// Whether `other` differs in a member that shapes the table.
    bool ShapesDiffer(const CYCKeyParams& other) const;
  };

  koJXSpectraTables() = default;
  virtual ~koJXSpectraTables() = default;
  koJXSpectraTables(const koJXSpectraTables&) = delete;
  koJXSpectraTables& operator=(const koJXSpectraTables&) = delete;

  /// Takes `m_KeyParams`: marks the table dirty if they changed, copies them, computes the values below and, with
  /// `build`, rebuilds a dirty table. Gives oxelSuccess.
  int CalcParams(bool build);
  /// The table, rebuilt first from the present `m_KeyParams` if it is dirty. A change that no CalcParams announced is
  /// not seen while the table is clean.
  const CbCrLutEntry* GetCbCrLut();
  /// 1 when the table's parameters are the present ones, else 0.
  int ValidTables() const { return m_KeyParams.ShapesDiffer(m_LastKeyParams) ? 0 : 1; }

  bool m_TablesDirty = true;
  CbCrLutEntry m_CbCrLut[65536];  ///< At Cr * 256 + Cb. Valid once built.
  CYCKeyParams m_KeyParams;
  CYCKeyParams m_LastKeyParams;  ///< What the table and the values below are computed from.
  float m_CurrentLumaBoost = 0;
  bool m_LumaBoostOn = false;  ///< m_CurrentLumaBoost > 1e-6.
  float m_MatteGain = 1;       ///< 1 - 0.5 * transparency; 1 for a grey key.
  float m_KeyCb = 0;           ///< The key colour's chroma, for the host.
  float m_KeyCr = 0;

 private:
  JX_LOCAL void Derive();
  JX_LOCAL void Rebuild();
};
