// The game's own screen files as shipped: the ANSI ones are recognised as ANSI, stay
// inside the caller's 23 rows when drawn, and the plain ones are plain text that fits a
// page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "support/vterm_screen.h"

namespace grapplon::testing {
namespace {

std::string shipped(const char* name) {
  auto text = platform::readWholeFile(std::filesystem::path(GRAPPLON_SOURCE_DIR) / "screens" / name);
  if (!text) ADD_FAILURE() << name << " is missing";
  return text.value_or("");
}

bool endsEveryLineWithCrLf(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
  }
  return text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
}

// What the caller's terminal shows: the lines joined, as the door sends an ANSI file.
void draw(VtermScreen& screen, std::string text) {
  std::erase(text, '\r');
  std::erase(text, '\n');
  screen.feed(text);
}

TEST(ScreenFiles, TheAnsiScreensAreRecognisedAsAnsiAndStayAboveThePromptRow) {
  for (const char* name : {"open.ans", "instruct.ans"}) {
    SCOPED_TRACE(name);
    const std::string text = shipped(name);
    EXPECT_TRUE(endsEveryLineWithCrLf(text));
    EXPECT_NE(text.find("\x1b[C"), std::string::npos) << "a cursor move marks the file as ANSI";
    // Drawn with CP437 box and block characters (bytes 176-223), not UTF-8.
    EXPECT_NE(text.find('\xCD'), std::string::npos) << "the double-line frame";
    EXPECT_EQ(text.find("\xE2\x95"), std::string::npos) << "UTF-8 box drawing";

    VtermScreen screen(25, 80);
    // Whatever stands on the caller's screen below the file's rows stays put.
    screen.feed("\x1b[23;1HPROMPT ROW");
    draw(screen, text);
    EXPECT_EQ(screen.row(23), "PROMPT ROW");
    EXPECT_EQ(screen.row(24), "");
    EXPECT_EQ(screen.row(22).substr(0, 4), " \u255A");  // the bottom of the frame on row 22
  }
}

TEST(ScreenFiles, TheOpeningScreenLeavesTheTitleBlockAboveIt) {
  VtermScreen screen(25, 80);
  screen.feed("\x1b[1;1HTITLE 1\x1b[4;1HTITLE 4\x1b[1;1H");
  draw(screen, shipped("open.ans"));
  EXPECT_EQ(screen.row(1), "TITLE 1");
  EXPECT_EQ(screen.row(4), "TITLE 4");
  EXPECT_EQ(screen.row(5).substr(0, 4), " \u2554");
}

TEST(ScreenFiles, TheInstructionsCoverTheWholeMenuScreen) {
  VtermScreen screen(25, 80);
  for (int r = 1; r <= 22; ++r) screen.feed("\x1b[" + std::to_string(r) + ";1H" + std::string(79, 'm'));
  draw(screen, shipped("instruct.ans"));
  for (int r = 1; r <= 22; ++r) EXPECT_EQ(screen.row(r).find("mmmm"), std::string::npos) << r;
  EXPECT_NE(screen.row(11).find("Tasmanian Toe Hold"), std::string::npos);
}

TEST(ScreenFiles, ThePlainScreensArePlainTextOfOnePage) {
  for (const char* name : {"open.asc", "instruct.asc"}) {
    SCOPED_TRACE(name);
    const std::string text = shipped(name);
    EXPECT_TRUE(endsEveryLineWithCrLf(text));
    const auto lines = platform::splitLines(text);
    // A page is 21 lines; the 21st would already bring the door's page pause.
    EXPECT_LE(lines.size(), 20u);
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), 79u) << line;
      for (char c : line) EXPECT_TRUE(c >= 32 && c < 127) << line;
    }
  }
}

}  // namespace
}  // namespace grapplon::testing
