/*
 * Draws text from glyphs stored as strings, answering for one dot at a time whether it is inked.
 * TextCovers rejects dots outside the text and in the gaps between letters, then GlyphCovers finds
 * the character's strip and reads the dot. Callers count y from the bottom while the strips are
 * written top row first, so GlyphCovers turns the row round.
 */
#include "support/font.h"

#include <cctype>

namespace examples {
namespace {

/// Some characters and, side by side under them, their shapes.
struct Strip {
  std::string_view characters;
  // The glyph at index i starts at column i * kGlyphAdvance. No gap follows the last glyph, so 13
  // characters take 77 columns, not 78.
  std::string_view rows[kGlyphHeight];
};

// clang-format off
constexpr Strip kStrips[] = {
    {"ABCDEFGHIJKLM",
     {" ###  ####   #### ####  ##### #####  #### #   # #####   ### #   # #     #   #",
      "#   # #   # #     #   # #     #     #     #   #   #       # #   # #     ## ##",
      "#   # #  #  #     #   # #     #     #     #   #   #       # #  #  #     # # #",
      "##### ####  #     #   # ###   ###   #  ## #####   #       # ###   #     #   #",
      "#   # #   # #     #   # #     #     #   # #   #   #       # #  #  #     #   #",
      "#   # #   # #     #   # #     #     #   # #   #   #   #   # #   # #     #   #",
      "#   # ####   #### ####  ##### #      #### #   # #####  ###  #   # ##### #   #"}},
    {"NOPQRSTUVWXYZ",
     {"#   #  ###  ####   ###  ####   #### ##### #   # #   # #   # #   # #   # #####",
      "##  # #   # #   # #   # #   # #       #   #   # #   # #   #  # #  #   #     #",
      "##  # #   # #   # #   # #   # #       #   #   # #   # #   #  # #   # #     # ",
      "# # # #   # #   # #   # ####   ###    #   #   #  # #  #   #   #     #     #  ",
      "#  ## #   # ####  #   # #   #     #   #   #   #  # #  # # #  # #    #    #   ",
      "#  ## #   # #     #  #  #   #     #   #   #   #  # #  ## ##  # #    #   #    ",
      "#   #  ###  #      ## # #   # ####    #    ###    #   #   # #   #   #   #####"}},
    {"0123456789 .,",
     {" ###    #   ####  ####  #  #  #####  ###  #####  ###   ###                   ",
      "#   # ###       #     # #  #  #     #         # #   # #   #                  ",
      "#   #   #       #     # #  #  #     #        #  #   # #   #                  ",
      "# # #   #    ###   ###  ##### ####  ####     #   ###   ####                  ",
      "#   #   #   #         #    #      # #   #   #   #   #     #                  ",
      "#   #   #   #         #    #      # #   #   #   #   #     #               #  ",
      " ###  ##### ##### ####     #  ####   ###    #    ###   ###          #    #   "}},
    {":-+=_/%()>?",
     {"                                  # #   #    #   #          #### ",
      "              #                  #  #  #    #     #    #        #",
      "  #           #   #####          #     #    #     #     #       #",
      "       ###  #####               #     #     #     #      #    ## ",
      "              #   #####        #     #      #     #     #     #  ",
      "  #           #                #     #  #   #     #    #         ",
      "                        ##### #     #   #    #   #            #  "}},
};
// clang-format on

bool GlyphCovers(char character, int x, int y) {
  // The cast matters where char is signed: toupper is undefined for negative values other than
  // EOF.
  const char capital = char(std::toupper(static_cast<unsigned char>(character)));
  for (const Strip& strip : kStrips) {
    const size_t index = strip.characters.find(capital);
    // For the top left part of a C, x = 1 and y = 6: the index is 2, the row 7 - 1 - 6 = 0 and the
    // column 2 * 6 + 1 = 13, which holds a '#'.
    if (index != std::string_view::npos) return strip.rows[kGlyphHeight - 1 - y][index * kGlyphAdvance + x] == '#';
  }
  // The last strip contains '?', so this recursion ends after one step. Removing that glyph would
  // make it endless.
  return GlyphCovers('?', x, y);
}

}  // namespace

// The gap after the last letter is not counted: two letters are 2 * 6 - 1 = 11 dots wide. Empty
// text is handled apart, as the formula would give -1.
int TextWidth(std::string_view text) { return text.empty() ? 0 : int(text.size()) * kGlyphAdvance - 1; }

bool TextCovers(std::string_view text, int x, int y) {
  if (x < 0 || x >= TextWidth(text) || y < 0 || y >= kGlyphHeight) return false;
  const int column = x % kGlyphAdvance;
  // The gap column is ruled out first, because for the last glyph of a strip it would lie past the
  // end of the row.
  return column < kGlyphWidth && GlyphCovers(text[x / kGlyphAdvance], column, y);
}

}  // namespace examples
