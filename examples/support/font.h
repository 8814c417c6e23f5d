#pragma once

#include <string_view>

// A tiny font for labels: capitals, digits and a few signs. Small letters are shown as capitals, the unknown as "?".

namespace examples {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = kGlyphWidth + 1;

/// The width of one line of text, in dots.
int TextWidth(std::string_view text);

/// Whether the dot (x, y), counted from the text's bottom left corner, is inked.
bool TextCovers(std::string_view text, int x, int y);

}  // namespace examples
