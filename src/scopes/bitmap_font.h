// The built-in font of the scope labels.
#pragma once

namespace kojx::scopes {

inline constexpr int kCellRows = 24;
inline constexpr int kGlyphColumns = 11;
inline constexpr int kFallbackColumns = 6;

/// The glyph of code c at c - 32: kCellRows rows of kGlyphColumns digits, each a coverage in eighths.
extern const char kGlyphs[95][kCellRows * kGlyphColumns + 1];
/// The solid block that every other code draws.
extern const char kFallback[kCellRows * kFallbackColumns + 1];

/// The cells of a character and their number of columns. Characters are signed, so bytes from 128 are outside.
struct GlyphCells {
  const char* cells;
  int columns;
};

inline GlyphCells GlyphOf(char c) {
  const int code = static_cast<signed char>(c);
  if (code >= 32 && code <= 126) return {kGlyphs[code - 32], kGlyphColumns};
  return {kFallback, kFallbackColumns};
}

}  // namespace kojx::scopes
