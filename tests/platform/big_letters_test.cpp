/*
 * Draws words in eight-by-eight glyphs on an in-memory text screen and reads the cells back.
 * picture() turns a block of cells into rows of '#' and '.', so an expected banner can be written
 * out as it looks. The tests cover a whole word with its colour, the default fill, characters
 * without a glyph, the glyphs themselves and drawing that runs off the screen.
 */
#include "platform/big_letters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace grapplon::platform {
namespace {

// Rows of the screen from (row, col), `width` cells: '#' where the fill character is,
// '.' elsewhere.
std::vector<std::string> picture(const TextScreen& s, int row, int col, int width, int height, uint8_t fill = '#') {
  std::vector<std::string> rows;
  for (int r = row; r < row + height; ++r) {
    std::string line;
    // Cells holding some other character also show as '.', so a picture cannot tell a blank from a
    // stray letter; the banner test compares whole cells for that.
    for (int c = col; c < col + width; ++c) line += s.cell(r, c).ch == fill ? '#' : '.';
    rows.push_back(line);
  }
  return rows;
}

// Comes to 0xCF, the value checked below: 4 * 16 + 15 for the colours, plus 128 for the blinking
// that the added 16 asks for.
constexpr uint8_t kBannerAttr = textAttribute(15 + 16, 4);  // blinking bright white on red

TEST(BigLetters, ErrorBannerReadsBackFromTheScreen) {
  TextScreen s;
  drawBigLetters(s, "ERROR!", '#', 8, 20, kBannerAttr);
  const std::vector<std::string> expected = {
      "#######.######..######...#####..######.....##...",
      "##......##...##.##...##.##...##.##...##...####..",
      "##......##...##.##...##.##...##.##...##...####..",
      "######..######..######..##...##.######.....##...",
      "##......##.##...##.##...##...##.##.##......##...",
      "##......##..##..##..##..##...##.##..##..........",
      "#######.##...##.##...##..#####..##...##....##...",
      "................................................",
  };
  EXPECT_EQ(picture(s, 8, 20, 48, 8), expected);
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c) {
      const Cell& cell = s.cell(r, c);
      if (cell.ch == '#') {
        ASSERT_EQ(cell.attr, 0xCF) << r << "," << c;
      } else {
        ASSERT_EQ(cell, Cell{}) << r << "," << c;  // unset dots and the rest stay as they were
      }
      // Six letters of eight cells end at column 20 + 48 - 1 = 67, and eight rows from 8 end at
      // 15.
      if (r < 8 || r > 15 || c < 20 || c > 67) {
        ASSERT_NE(cell.ch, '#') << r << "," << c;
      }
    }
}

TEST(BigLetters, EmptyFillIsAFullBlockAndUnknownCharactersAreBlank) {
  TextScreen s;
  drawBigLetters(s, "I~i", '\0', 1, 1, 0x0E);
  const auto shape = picture(s, 1, 1, 8, 8, 219);
  EXPECT_EQ(shape[0], ".######.");
  EXPECT_EQ(shape[1], "...##...");
  EXPECT_EQ(picture(s, 1, 9, 8, 8, 219), std::vector<std::string>(8, "........"));  // '~'
  // The unknown character still takes its eight columns, so the third one starts at 1 + 2 * 8 =
  // 17.
  EXPECT_EQ(picture(s, 1, 17, 8, 8, 219), shape);  // small letters as capitals
}

TEST(BigLetters, EveryDrawnCharacterHasItsOwnGlyph) {
  const std::string drawn = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!?.,:-+='\"/()#*";
  for (size_t i = 0; i < drawn.size(); ++i) {
    const auto g = bigLetterGlyph(static_cast<unsigned char>(drawn[i]));
    EXPECT_NE(g, (std::array<uint8_t, 8>{})) << drawn[i];
    for (size_t j = 0; j < i; ++j) EXPECT_NE(g, bigLetterGlyph(static_cast<unsigned char>(drawn[j]))) << drawn[i] << drawn[j];
  }
  EXPECT_EQ(bigLetterGlyph(' '), (std::array<uint8_t, 8>{}));
  EXPECT_EQ(bigLetterGlyph(200), (std::array<uint8_t, 8>{}));
}

TEST(BigLetters, ClippedAtTheScreenEdges) {
  TextScreen s;
  drawBigLetters(s, "WWWWWWWWWWWWWW", '#', 22, 70, 0x07);  // runs off the right and the bottom
  drawBigLetters(s, "W", '#', -3, -3, 0x07);              // starts above and left of the screen
  EXPECT_EQ(s.cell(22, 70).ch, '#');
  EXPECT_EQ(s.cell(25, 71).ch, '#');
  EXPECT_EQ(s.cell(1, 1).ch, '#');  // row 5, column 5 of the W's glyph
}

}  // namespace
}  // namespace grapplon::platform
