// The catalogue of wipe patterns: 34 classes, and the table through which a host finds them.
//
// Each class fills the main raster with Time and, where the table says so, the alternate raster with TimeAlt, in the
// pattern coordinates of Wipe (y up). The values run from 0, which changes over first, to 65535. A class reads the
// WipeDesc fields that its table row's m_params names; the pixel sizes enter the border scales of most of them and
// the weights of the circle and the ellipse whatever the mask says. A pattern takes any size and any parameters: a
// value that would be infinite or not a number becomes the nearest value of 32 bits, or 0.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/wipe/wipe_pattern.h"

/// "000 - Default": 32767 in every cell, so that the whole picture changes at mid-transition.
class JX_API Wipe000 : public kojx::ClonedWipe<Wipe000> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;
};

/// "001 - Vertical left to right": (x * 65535) / w.
class JX_API Wipe001 : public kojx::ClonedWipe<Wipe001> {
 public:
  int Time(int x, int y) const override;
};

/// "002 - Horizontal top to bottom": ((h - y) * 65535) / h.
class JX_API Wipe002 : public kojx::ClonedWipe<Wipe002> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;
};

/// "003 - From top left": a rectangle that grows from the top-left corner.
class JX_API Wipe003 : public kojx::ClonedWipe<Wipe003> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;
  int TimeAlt(int x, int y) const override;
};

/// "004 - From top right".
class JX_API Wipe004 : public kojx::ClonedWipe<Wipe004> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;
  int TimeAlt(int x, int y) const override;
};

/// "005 - From bottom right".
class JX_API Wipe005 : public kojx::ClonedWipe<Wipe005> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;
  int TimeAlt(int x, int y) const override;
};

/// "006 - From bottom left".
class JX_API Wipe006 : public kojx::ClonedWipe<Wipe006> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;
  int TimeAlt(int x, int y) const override;
};

/// "007 - In from four corners": the four corners change first, and a cross shrinks to the centre.
class JX_API Wipe007 : public kojx::ClonedWipe<Wipe007> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;
  int TimeAlt(int x, int y) const override;
};

/// "008 - From four centers": four boxes grow from the centres of the four quarters.
class JX_API Wipe008 : public kojx::ClonedWipe<Wipe008> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;
  int TimeAlt(int x, int y) const override;

 protected:
  int32_t m_quarterX = 0;
  int32_t m_quarterY = 0;
};

/// "021 - Barn doors": opens from the centre column outwards.
class JX_API Wipe021 : public kojx::ClonedWipe<Wipe021> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;
};

/// "022 - Vertical barn doors": opens from the centre row outwards.
class JX_API Wipe022 : public kojx::ClonedWipe<Wipe022> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;
};

/// "023 - From top center".
class JX_API Wipe023 : public kojx::ClonedWipe<Wipe023> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;
  int TimeAlt(int x, int y) const override;
};

/// "024 - From right center".
class JX_API Wipe024 : public kojx::ClonedWipe<Wipe024> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;
  int TimeAlt(int x, int y) const override;
};

/// "025 - From bottom center".
class JX_API Wipe025 : public kojx::ClonedWipe<Wipe025> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;
  int TimeAlt(int x, int y) const override;
};

/// "026 - From left center".
class JX_API Wipe026 : public kojx::ClonedWipe<Wipe026> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;
  int TimeAlt(int x, int y) const override;
};

/// "041 - Diagonal from top left": with equal aspects, the mean of (h - y) / h and x / w.
class JX_API Wipe041 : public kojx::ClonedWipe<Wipe041> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;

 protected:
  double m_norm = 0;
  double m_ratio = 0;
  double m_run = 0;
  double m_aspect = 0;
};

/// "042 - Diagonal from top right".
class JX_API Wipe042 : public kojx::ClonedWipe<Wipe042, Wipe041> {
 public:
  int Time(int x, int y) const override;
};

/// "045 - Double diagonal bottom left to top right": a band that opens from the diagonal through (ox, 0) and (w + ox,
/// h).
class JX_API Wipe045 : public kojx::ClonedWipe<Wipe045> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;

 protected:
  double m_offset = 0;
  double m_ratio = 0;
  double m_gain = 0;
};

/// "046 - Double diagonal top left to bottom right": the mirror image, through (w - ox, 0) and (-ox, h).
class JX_API Wipe046 : public kojx::ClonedWipe<Wipe046, Wipe045> {
 public:
  int Time(int x, int y) const override;
};

/// "061 - Triangle from top center": a triangle whose apex is the top of the centre column. Limited to 65535.
class JX_API Wipe061 : public kojx::ClonedWipe<Wipe061> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;

 protected:
  double m_norm = 0;
  double m_ratio = 0;
  double m_halfWidth = 0;
  double m_run = 0;
};

/// "071 - Ragged edge left to right": a zigzag edge, teeth w / 9 deep repeating 4.5 times up the picture; the vertical
/// offset is their phase.
class JX_API Wipe071 : public kojx::ClonedWipe<Wipe071> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;

 protected:
  /// The constants of teeth that repeat up the picture (071, 073) or across it (072, 074).
  JX_LOCAL void SetTeethUp(const WipeDesc& desc);
  JX_LOCAL void SetTeethAcross(const WipeDesc& desc);

  double m_ratio = 0;
  double m_period = 0;
  double m_amplitude = 0;
  double m_gain = 0;
  double m_phase = 0;
};

/// "072 - Ragged edge top to bottom": teeth h / 4.5 deep repeating 4.5 times across; the horizontal offset is their
/// phase.
class JX_API Wipe072 : public kojx::ClonedWipe<Wipe072, Wipe071> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;
};

/// "073 - Ragged barn doors": the edges of 071 from both sides, the middle last.
class JX_API Wipe073 : public kojx::ClonedWipe<Wipe073, Wipe071> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;
};

/// "074 - Ragged vertical barn doors": the edges of 072 from the bottom and the top, the middle rows last.
class JX_API Wipe074 : public kojx::ClonedWipe<Wipe074, Wipe071> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;
};

/// "101 - Center box": a box grows from the shifted centre, stretched by the larger aspect over the smaller.
class JX_API Wipe101 : public kojx::ClonedWipe<Wipe101> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;
  int TimeAlt(int x, int y) const override;

 protected:
  double m_boxX = 0;
  double m_boxY = 0;
};

/// "102 - Diamond": diamond contours around the shifted centre.
class JX_API Wipe102 : public kojx::ClonedWipe<Wipe102> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;

 protected:
  double m_shiftX = 0;
  double m_shiftY = 0;
  double m_ratio = 0;
  double m_aspect = 0;
  double m_gain = 0;
};

/// "119 - Circle": the distance from the shifted centre, weighted by aspect and pixel size, so that the circle is round
/// on the display; 65535 at the farthest cell.
class JX_API WipeC : public kojx::ClonedWipe<WipeC> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;

 protected:
  double m_cx = 0;
  double m_cy = 0;
  double m_radius = 0;
  double m_weightX = 0;
  double m_weightY = 0;
};

/// "120 - Ellipse": the circle with its horizontal term squeezed by 0.75, so that the horizontal axis is 1 / sqrt(0.75)
/// times the vertical one.
class JX_API Wipe120 : public kojx::ClonedWipe<Wipe120> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;

 protected:
  double m_cx = 0;
  double m_cy = 0;
  double m_radius = 0;
  double m_weightX = 0;
  double m_weightY = 0;
  double m_squeeze = 0;
};

/// "203 - Radial": a clock hand that sweeps once around the centre from straight up, clockwise.
class JX_API WipeR : public kojx::ClonedWipe<WipeR> {
 public:
  int Time(int x, int y) const override;
};

/// "234 - Radial from left": two arms sweep from the centre row towards the vertical, about the left end of that row.
/// Limited to 65535.
class JX_API WipeRL : public kojx::ClonedWipe<WipeRL> {
 public:
  int Time(int x, int y) const override;
};

/// "901 - Horizontal Bands": bands at least 4 rows high, from the top, wiping left to right and right to left in turn.
class JX_API Wipe901 : public kojx::ClonedWipe<Wipe901> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;

 protected:
  double m_band = 0;
};

/// "902 - Horizontal Blinds": blinds at least 4 rows high, each opening from its middle row.
class JX_API Wipe902 : public kojx::ClonedWipe<Wipe902> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;

 protected:
  double m_band = 0;
  double m_half = 0;
};

/// "903 - Vertical Blinds": blinds at least 4 columns wide, each opening from its middle column.
class JX_API Wipe903 : public kojx::ClonedWipe<Wipe903> {
 public:
  void BuildDerived(const WipeDesc& desc, WipePattern& pattern) override;
  int Time(int x, int y) const override;

 protected:
  double m_band = 0;
  double m_half = 0;
};

/// "999 - Plasma": six waves of fixed frequencies relative to the size; the offsets move it as a whole.
class JX_API Wipe999 : public kojx::ClonedWipe<Wipe999> {
 public:
  using Wipe::Build;
  void PreBuild(const WipeDesc& desc, WipePattern& pattern, bool topDown) override;
  /// Builds as the root does, to the same values, but works out the waves that vary along one axis once per column
  /// or row, and the radial wave once for the cells whose distances across and up to its centre differ only in sign
  /// or change places; in parallel bands of rows, at the default concurrency. A class derived from this one gets the
  /// root's build, which asks its Time for every cell on the calling thread.
  void Build(const WipeDesc& desc, WipePattern& pattern, bool topDown, const koJXBbox2l* box) override;
  int Time(int x, int y) const override;

 protected:
  double m_freq1 = 0;
  double m_freq2 = 0;
  double m_freq3 = 0;
  double m_freq4 = 0;
  double m_freq5 = 0;
  double m_freq6 = 0;
  double m_phaseX = 0;
  double m_phaseY = 0;
};
/// One row of SelWipe::m_wipes.
struct JX_API WipeEntry {
  Wipe* m_wipe;      ///< The shared instance; null in the end row.
  int32_t m_number;  ///< 0 to 999.
  /// The WipeDesc fields that change the rasters: 1 m_offsetX, 2 m_offsetY, 8 both aspects, 16 m_bandsX, 32 m_bandsY.
  int32_t m_params;
  const char* m_name;  ///< The number in three digits, " - " and a title; null in the end row.
};

/// The table of patterns. It is constant data, complete before any code of the library runs; the library itself
/// never reads it. A host walks the rows until m_wipe is null and builds a row's pattern, or a Clone of it.
class JX_API SelWipe {
 public:
  /// The rows before the end row.
  static constexpr int NUMBER_OF_WIPES = 34;
  /// The 34 patterns in ascending order of number, then a row of zeros.
  static const WipeEntry m_wipes[NUMBER_OF_WIPES + 1];

  // The shared instances that the rows point at. A build writes the one it uses.
  static Wipe000 m_wipe000;
  static Wipe001 m_wipe001;
  static Wipe002 m_wipe002;
  static Wipe003 m_wipe003;
  static Wipe004 m_wipe004;
  static Wipe005 m_wipe005;
  static Wipe006 m_wipe006;
  static Wipe007 m_wipe007;
  static Wipe008 m_wipe008;
  static Wipe021 m_wipe021;
  static Wipe022 m_wipe022;
  static Wipe023 m_wipe023;
  static Wipe024 m_wipe024;
  static Wipe025 m_wipe025;
  static Wipe026 m_wipe026;
  static Wipe041 m_wipe041;
  static Wipe042 m_wipe042;
  static Wipe045 m_wipe045;
  static Wipe046 m_wipe046;
  static Wipe061 m_wipe061;
  static Wipe071 m_wipe071;
  static Wipe072 m_wipe072;
  static Wipe073 m_wipe073;
  static Wipe074 m_wipe074;
  static Wipe101 m_wipe101;
  static Wipe102 m_wipe102;
  static WipeC m_wipec;
  static Wipe120 m_wipe120;
  static WipeR m_wiper;
  static WipeRL m_wiperl;
  static Wipe901 m_wipe901;
  static Wipe902 m_wipe902;
  static Wipe903 m_wipe903;
  static Wipe999 m_wipe999;
};
