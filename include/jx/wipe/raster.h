// Rasters: rectangles of 16-bit values, in which the wipe patterns are drawn and from which the wipes read them.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/interface_ptr.h"
#include "jx/image/image_interfaces.h"

/// A raster of pixels addressed by column and row. Every operation has an inert default: the pointer getters give null
/// and the drawing operations do nothing, so a plain Raster holds no pixels. Raster16 is the one that does.
class JX_API Raster {
 public:
  Raster() = default;
  virtual ~Raster() = default;

  /// Does nothing here.
  virtual void Open(int /*width*/, int /*height*/) {}
  /// Does nothing here.
  virtual void Close() {}
  /// Fills the rectangle of `width` by `height` pixels at (x, y) with the low 16 bits of `value`. Does nothing here.
  virtual void Blk(int /*x*/, int /*y*/, int /*width*/, int /*height*/, int /*value*/) {}
  /// Fills the whole raster. Does nothing here.
  virtual void Cls(int /*value*/) {}

  /// The row pitch, in pixels.
  virtual int GetMod() { return m_mod; }
  /// The same, also stored into `out`.
  virtual int GetMod(int& out) { return out = m_mod; }
  /// The width in pixels.
  virtual int GetXS() { return m_xs; }
  /// The height in pixels.
  virtual int GetYS() { return m_ys; }

  /// Pixel (0, 0), or null without pixels.
  virtual uint16_t* GetBitmap() { return nullptr; }
  /// Pixel (x, y), or null without pixels. Nothing is checked.
  virtual uint16_t* GetPtr(int /*x*/, int /*y*/) { return nullptr; }
  /// Bytes per pixel: 0 here.
  virtual int GetPixelSize() { return 0; }
  /// The start of row y, or null without pixels.
  virtual uint16_t* GetLine(int /*y*/) { return nullptr; }
  /// The pixels spanned by `rows` rows: `rows` times GetXS().
  virtual int GetJump(int rows) { return rows * GetXS(); }
  /// Whether a field is processed under a processing mode: field 0 (the even lines) unless the mode has
  /// koJXModeSkipEvenLines, any other field (the odd lines) unless it has koJXModeSkipOddLines. 1 or 0.
  virtual int ProcessField(int field, unsigned mode);

 protected:
  int m_mod = 0;  ///< The row pitch, in pixels.
  int m_xs = 0;   ///< The width.
  int m_ys = 0;   ///< The height.
};

/// A raster of unsigned 16-bit pixels, kept in an image of OXELUID_MONO_RAW_16 that it owns. Rows lie one after
/// another from row 0 up, without padding, so the pitch is the width.
///
/// A raster whose image could not be made (for a negative size, or short of memory) keeps its sizes and has no pixels:
/// its pointer getters give null. Fills and copies are clipped to the rasters and do nothing without pixels. Rasters
/// cannot be copied.
class JX_API Raster16 : public virtual Raster {
 public:
  /// Closed: no pixels and no size.
  Raster16() = default;
  /// Open at that size.
  Raster16(int width, int height) { Open(width, height); }
  ~Raster16() override;
  Raster16(const Raster16&) = delete;
  Raster16& operator=(const Raster16&) = delete;

  /// Closes the raster, makes a new image of `width` by `height` pixels, and takes that size even if the image fails.
  /// The pixels are not initialised.
  void Open(int width, int height) override;
  /// Releases the image, and sets the sizes to 0.
  void Close() override;
  /// Blk over the whole raster.
  void Cls(int value) override;
  /// See Raster::Blk. The part that lies outside the raster is left out.
  void Blk(int x, int y, int width, int height, int value) override;
  /// Copies `width` by `height` pixels at (srcX, srcY) of `source`, read as 16-bit values with its GetMod() as pitch,
  /// to (dstX, dstY) of this raster. What lies outside either raster is left out.
  virtual void Blit(Raster& source, int dstX, int dstY, int srcX, int srcY, int width, int height);
  uint16_t* GetBitmap() override;
  uint16_t* GetPtr(int x, int y) override;
  /// 2.
  int GetPixelSize() override { return 2; }
  uint16_t* GetLine(int y) override;

 protected:
  iptr<IWGImage2> m_image;  ///< The image of the pixels; null while closed.
};
