// Enumerating and naming the pixel formats. The registry is constant, so any thread may read it at any time.
#pragma once

#include <cstdint>
#include <string>

#include "jx/base/api.h"
#include "jx/base/uid.h"

/// A format's properties in one word. The fields hold the enumerations of format_info.h:
///
///     bits  0-3   ModelCode        bits 12-15  PixelStorage       bits 20-23  RowOrder
///     bit   7     has alpha        bits 16-17  FieldLayout        bits 24-31  ChannelKind
///     bits  8-11  LevelRange       bit  19     separate alpha
using oxelIFD = uint32_t;

/// The registry of formats: a view of the format table, with no state of its own.
class JX_API oxelIFDHelper {
 public:
  constexpr oxelIFDHelper() = default;
  virtual ~oxelIFDHelper();

  /// The descriptor word; 0 for an unknown format.
  oxelIFD GetIFD(const _hmwUID& format) const;
  /// The name of the format's `OXELUID_` constant, or "Unknown Format".
  std::string GetName(const _hmwUID& format) const;
  unsigned GetNumFormat() const;
  /// The format at `index`; OXELUID_NULL past the last one.
  _hmwUID GetFormat(uint32_t index) const;
};

JX_API extern const oxelIFDHelper g_oFormatToIFD;

JX_API unsigned oxelGetNumOfAvailableFormats();

/// Stores the format at `index` and returns oxelResultOk. Past the last one, returns oxelResultInvalidArgument and
/// stores nothing.
JX_API int32_t oxelGetFormat(uint32_t index, _hmwUID& format);

/// Writes as much of the format's name as fits in `size` bytes, always terminated, and returns oxelResultOk. An unknown
/// format is named "Unknown Format". Returns oxelResultInvalidArgument if the buffer is null or `size` is 0.
JX_API int32_t oxelGetFormatName(const _hmwUID& format, char* buffer, uint32_t size);
