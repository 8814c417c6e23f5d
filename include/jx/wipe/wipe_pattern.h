// A wipe pattern: the rasters that a wipe reads, the parameters of a build, and the root of the pattern classes.
//
// A host draws a pattern once for a frame size and then wipes every frame through it:
//
//     WipePattern pattern(1920, 1080);
//     WipeDesc desc;
//     SelWipe::m_wipes[26].m_wipe->Build(desc, pattern, true);  // "119 - Circle"
//     wipe.SetPattern(&pattern);
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/wipe/raster.h"

/// The parameters of a build. Which pattern reads which field is in SelWipe::m_wipes[i].m_params.
struct JX_API WipeDesc {
  double m_offsetX = 0;  ///< Shift of the pattern's centre from the middle of the pattern, to the right, in pixels.
  double m_offsetY = 0;  ///< Shift of the centre upwards, in pixels.
  double m_bandsX = 1;   ///< Repetitions across the pattern (vertical blinds).
  double m_bandsY = 1;   ///< Repetitions up the pattern (horizontal bands).
  double m_aspectX = 1;  ///< Horizontal proportion of the shape.
  double m_aspectY = 1;  ///< Vertical proportion of the shape.
  double m_pixelW = 1;   ///< Pixel width: the pixel aspect ratio is m_pixelW / m_pixelH.
  double m_pixelH = 1;   ///< Pixel height.
};

/// A built pattern: its size, two border scales and two rasters of the size. The main raster holds, for each pixel,
/// the point of the transition at which it changes over, from 0 (first) to 65535 (last); the alternate raster, which
/// only some patterns open, the same along the other direction. A wipe borrows the rasters (koJXWipeBase::SetPattern).
class JX_API WipePattern {
 public:
  /// Closed: 0 by 0, both rasters without pixels, both scales 1.
  WipePattern() = default;
  /// Open at that size.
  WipePattern(int width, int height) { Open(width, height); }
  virtual ~WipePattern() { Close(); }
  WipePattern(const WipePattern&) = delete;
  WipePattern& operator=(const WipePattern&) = delete;

  /// Closes the pattern, then opens the main raster and takes the size. The alternate raster stays closed.
  void Open(int width, int height);
  /// Opens the alternate raster at the pattern's size, if both sides are above 0.
  void OpenAlt();
  /// Closes both rasters and sets the size to 0 by 0. The scales keep their values.
  void Close();

  int m_width = 0;
  int m_height = 0;
  /// How many full scales of the main raster (65536) one image width spans: a width given as a fraction of the image
  /// width is that fraction times m_borderScale times 65536 raster units. Set by a build.
  double m_borderScale = 1.0;
  double m_altBorderScale = 1.0;  ///< The same for the alternate raster.
  Raster16 m_raster;              ///< One Time value per pixel.
  Raster16 m_altRaster;           ///< One TimeAlt value per pixel, for the patterns that have one.
};

/// The root of the pattern classes. A build is PreBuild, which takes the size and works out the constants, then Build
/// with a box, which calls Time (and TimeAlt) through the virtual table for every cell. A host may derive its own.
///
/// Pattern coordinates: x from 0 at the left edge, y from 0 at the bottom edge, as everywhere in jx.
///
/// `topDown` is not the order of a frame's lines in memory, which no wipe looks at: a wipe reads raster row y for the
/// frame's row y, counted from the bottom in every format. True lays a pattern the way up that its name gives, its top
/// at the top of the picture; false turns it upside down, so that "002 - Horizontal top to bottom" runs from the bottom
/// up. Take true unless the pattern is wanted upside down.
///
/// A build writes the object's fields, so one object serves one build at a time: a host that builds on several
/// threads builds clones of the shared instances of SelWipe.
///
/// Threads: on the calling thread, since Time and TimeAlt may be a derived class's own code, which need not be safe on
/// two threads. Wipe999, the plasma, builds in parallel bands of rows.
class JX_API Wipe {
 public:
  constexpr Wipe() = default;
  virtual ~Wipe() = default;

  /// A new object of the same class, with every field copied; the caller deletes it.
  virtual Wipe* Clone() const = 0;
  /// PreBuild, then Build over the whole pattern, both through the virtual table.
  virtual void Build(const WipeDesc& desc, WipePattern& pattern, bool topDown);
  /// Takes the pattern's size, the shifted centre (m_centerX, m_centerY) and the distances from it to the farther edges
  /// (m_extentX, m_extentY); calls BuildDerived; sets the pattern's border scales from m_scaleX and m_scaleY; opens
  /// the alternate raster if m_hasAlt, and otherwise closes it. `topDown` is not read.
  virtual void PreBuild(const WipeDesc& desc, WipePattern& pattern, bool topDown);
  /// Stores the low 16 bits of Time(x, y) at every cell of `box` (the whole pattern when null), clipped to the pattern
  /// and to each raster; then TimeAlt(x, y) likewise into the alternate raster if m_hasAlt. With `topDown` false the
  /// pattern's row y goes to raster row height - 1 - y; Time still gets y. Rasters without pixels are left alone.
  virtual void Build(const WipeDesc& desc, WipePattern& pattern, bool topDown, const koJXBbox2l* box);
  /// Sets the constants of a class from `desc`, the size, centre and extents. Does nothing here.
  virtual void BuildDerived(const WipeDesc& desc, WipePattern& pattern);
  /// The value of cell (x, y) of the main raster: 0 here.
  virtual int Time(int x, int y) const;
  /// The value of cell (x, y) of the alternate raster: 0 here.
  virtual int TimeAlt(int x, int y) const;

 protected:
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_extentX = 0;  ///< From the shifted centre to the farther left or right edge.
  int32_t m_extentY = 0;  ///< From the shifted centre to the farther bottom or top edge.
  int32_t m_centerX = 0;
  int32_t m_centerY = 0;
  double m_scaleX = 1.0;  ///< The span of the main raster's full scale, in image widths.
  double m_scaleY = 1.0;  ///< The span of the alternate raster's full scale, in image heights.
  bool m_hasAlt = false;  ///< The pattern also fills the alternate raster.
};

namespace kojx {

/// Gives a pattern class its Clone:
///
///     class JX_API Wipe042 : public kojx::ClonedWipe<Wipe042, Wipe041> { ... };
template <class Self, class Base = Wipe>
class JX_API ClonedWipe : public Base {
 public:
  Wipe* Clone() const override { return new Self(static_cast<const Self&>(*this)); }
};

}  // namespace kojx
