// Our own lettering: a 5 x 9 pixel font for the printable ASCII characters 32 to 126.
//
// Each glyph is nine rows of five bits (bit 4 is the leftmost column). Rows 0 to 6 stand on
// the baseline (row 6 is the lowest row of a capital), rows 7 and 8 hold descenders.
// The table has no dependencies so that any picture maker can draw from it.
#pragma once

#include <cstdint>
#include <string_view>

namespace glyphs {

constexpr int kCellWidth = 5;
constexpr int kCellHeight = 9;
constexpr int kBaselineRow = 6; // last row of a capital letter
constexpr int kFirstChar = 32;
constexpr int kLastChar = 126;

// The nine row masks of a character, or null outside 32..126.
const uint8_t* Rows(int c);
// Whether the pixel (x, y) of a character's cell is set; false outside the cell or the table.
bool Pixel(int c, int x, int y);
// The first and last set columns of a character (an empty glyph, the space, gives 0 and -1).
void InkColumns(int c, int* first, int* last);
// Horizontal advance in cell pixels of a character for proportional text: its ink width plus
// one column of spacing; the space advances by 3. Characters outside the table advance by 0.
int Advance(int c);
// The width in cell pixels of a text set proportionally (no trailing spacing column).
int TextWidth(std::string_view text);

} // namespace glyphs
