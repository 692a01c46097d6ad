// The mark-up translation as a pure function: colour sequences, prefixes, pairs, blink,
// letter case, and the plain copy a caller without colour gets.
#include <gtest/gtest.h>

#include "display/markup.h"
#include "support/bytes.h"

namespace grapplon::testing {
namespace {

using display::colourCode;
using display::LetterCase;
using display::renderMarkup;
using display::stripMarkup;
using display::TextOptions;

// Expected output is spelled out as alternating C(...) and R. Each change of colour inside a line
// is a reset followed by a complete new sequence, so no attribute carries over from the stretch
// before.
const std::string R = "\x1b[0m";
std::string C(std::string_view front, std::string_view back = "40m") { return colour(front, back); }

TEST(ColourCode, EveryForegroundAndBackground) {
  // The index follows the PC colour order, not the ANSI digit order: 1 is blue and gives 34, while
  // 4 is red and gives 31. Entries 8 to 15 repeat the same digits with a leading 1 for bright.
  const char* fronts[] = {"[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;", "[0;33;", "[0;37;",
                          "[1;30;", "[1;34;", "[1;32;", "[1;36;", "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
  for (int f = 0; f < 16; ++f) EXPECT_EQ(colourCode(f, 0).front, fronts[f]) << f;
  // A foreground outside 0 to 15 is not wrapped round: 16 would fold to black, but both 16 and -1
  // give bright white.
  EXPECT_EQ(colourCode(16, 0).front, "[1;37;");
  EXPECT_EQ(colourCode(-1, 0).front, "[1;37;");

  const char* backs[] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};
  for (int b = 0; b < 8; ++b) EXPECT_EQ(colourCode(7, b).back, backs[b]) << b;
  // Backgrounds outside 0 to 7 become black. They are not folded here, unlike in clearScreen,
  // where 9 selects blue.
  for (int b : {8, 9, 15, 40, -3}) EXPECT_EQ(colourCode(7, b).back, "40m") << b;
}

TEST(ColourCode, WithoutColourAlwaysWhiteOnBlack) {
  // With colour these arguments would give "[0;31;" and "44m"; the false third argument overrides
  // both halves.
  auto h = colourCode(4, 1, false);
  EXPECT_EQ(h.front, "[1;37;");
  EXPECT_EQ(h.back, "40m");
}

TEST(StripMarkup, RemovesOnlyPrefixesOfPairs) {
  // One prefix of each kind is taken from in front of a pair, in either order. In "**^x^" the star
  // next to the marker goes and the first one stays, while "%*^x^" loses both. The pair markers
  // themselves are kept for a later rendering.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"*^x^", "^x^"},
      {"%^x^", "^x^"},
      {"%*^x^", "^x^"},
      {"*%@x@", "@x@"},
      {"**^x^", "*^x^"},
      {"%%^x^", "%^x^"},
      {"a *{b{ and %}c}", "a {b{ and }c}"},
      {"50% off", "50% off"},
      {"a*b%c", "a*b%c"},
      // A marker with no partner behind it is an ordinary character, and so is the
      // prefix in front of it.
      {"100%@", "100%@"},
      {"*^", "*^"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(stripMarkup(c.in), c.out) << c.in;
}

struct RenderCase {
  const char* name;
  const char* text;
  TextOptions options;
  std::string coloured;
  std::string plain;
};

// Caller text inside a marked-up line shows as typed: its markers and prefixes are not
// read, cannot pair with the line's own, and text without them is not changed at all.
TEST(LiteralText, ShowsCallerTextAsTypedInsideMarkUp) {
  const TextOptions o{.foreground = 11, .markup = true};
  // The names hold lone markers, whole pairs and prefixes. The hex literal is split in two because
  // "\x1f0" would be read as one longer escape, and the last name needs its explicit length of 7
  // because a plain C string would end at the NUL.
  const std::vector<std::string> names = {"Hulk Hogwash", "%`BLINKY`", "*{dark}", "a^b", "`", "@@", "100%",
                                          std::string("\x1f" "0\x1f"), std::string("nul\0end", 7)};
  for (const std::string& name : names) {
    SCOPED_TRACE(visible(name));
    // The name stands between two pairs of the line. If the name "`" were read as mark-up, it
    // would pair with the backtick before "end" and colour " the " instead.
    const std::string line = "[^1^]" + display::literalText(name) + " the `end`";
    const auto m = renderMarkup(line, o, true);
    EXPECT_EQ(m.plain, "[1]" + name + " the end");
    EXPECT_EQ(m.coloured, C("[1;36;") + "[" + R + C("[1;31;") + "1" + R + C("[1;36;") + "]" + name + " the " + R +
                              C("[1;32;") + "end" + R + C("[1;36;"));
    // stripMarkup also turns the protected name back into its typed form, yet leaves the line's
    // own pairs in place.
    EXPECT_EQ(stripMarkup(line), "[^1^]" + name + " the `end`");
  }
  EXPECT_EQ(display::literalText("Hulk Hogwash"), "Hulk Hogwash");
}

TEST(RenderMarkup, Table) {
  // A line opens with its own colour, and a pair adds reset, pair colour, text, reset and the line
  // colour again. Blinking puts a 5 where the intensity digit stands, so a bright blinking stretch
  // needs two sequences, "[1;31;" then "[5;31;", and a dark one just "[5;31;". The end of an inner
  // pair returns to the line colour, not to the outer pair's colour.
  const RenderCase cases[] = {
      {"game table line", " [^1^] Brass Knuckle", TextOptions{.foreground = 3, .markup = true},
       C("[0;36;") + " [" + R + C("[1;31;") + "1" + R + C("[0;36;") + "] Brass Knuckle",
       " [1] Brass Knuckle"},
      {"dark pair", "*^dark^ rest", TextOptions{.foreground = 7, .markup = true},
       C("[0;37;") + R + C("[0;31;") + "dark" + R + C("[0;37;") + " rest", "dark rest"},
      {"blinking bright pair doubles its sequence", "%^hot^", TextOptions{.foreground = 7, .markup = true},
       C("[0;37;") + R + C("[1;31;") + C("[5;31;") + "hot" + R + C("[0;37;"), "hot"},
      {"dark and blinking", "%*^x^", TextOptions{.foreground = 7, .markup = true},
       C("[0;37;") + R + C("[5;31;") + "x" + R + C("[0;37;"), "x"},
      {"blinking and dark", "*%@x@", TextOptions{.foreground = 7, .markup = true},
       C("[0;37;") + R + C("[5;36;") + "x" + R + C("[0;37;"), "x"},
      {"every marker", "@a@^b^|c|{d{}e}~f~`g`", TextOptions{.foreground = 7, .markup = true},
       C("[0;37;") + R + C("[1;36;") + "a" + R + C("[0;37;") + R + C("[1;31;") + "b" + R + C("[0;37;") + R +
           C("[1;35;") + "c" + R + C("[0;37;") + R + C("[1;33;") + "d" + R + C("[0;37;") + R + C("[1;37;") +
           "e" + R + C("[0;37;") + R + C("[1;34;") + "f" + R + C("[0;37;") + R + C("[1;32;") + "g" + R +
           C("[0;37;"),
       "abcdefg"},
      {"lone marker is shown", "a@b", TextOptions{.foreground = 15, .markup = true}, C("[1;37;") + "a@b",
       "a@b"},
      {"lone marker after a pair", "*^a^ 5^", TextOptions{.foreground = 7, .markup = true},
       C("[0;37;") + R + C("[0;31;") + "a" + R + C("[0;37;") + " 5^", "a 5^"},
      {"inner pair returns to the line colour", "{a @b@ c{", TextOptions{.foreground = 7, .markup = true},
       C("[0;37;") + R + C("[1;33;") + "a " + R + C("[1;36;") + "b" + R + C("[0;37;") + " c" + R +
           C("[0;37;"),
       "a b c"},
      {"bright blinking line", "hi", TextOptions{.foreground = 14, .blink = true, .markup = true},
       C("[1;33;") + C("[5;33;") + "hi", "hi"},
      {"dark blinking line", "hi", TextOptions{.foreground = 3, .blink = true, .markup = true},
       C("[5;36;") + "hi", "hi"},
      {"blinking line keeps blinking after a pair", "a^b^c",
       TextOptions{.foreground = 3, .blink = true, .markup = true},
       C("[5;36;") + "a" + R + C("[1;31;") + "b" + R + C("[5;36;") + "c", "abc"},
      {"background on every sequence", "a@b@", TextOptions{.foreground = 15, .background = 1, .markup = true},
       C("[1;37;", "44m") + "a" + R + C("[1;36;", "44m") + "b" + R + C("[1;37;", "44m"), "ab"},
      {"upper case before the mark-up", "win @now@!",
       TextOptions{.foreground = 15, .letterCase = LetterCase::upper, .markup = true},
       C("[1;37;") + "WIN " + R + C("[1;36;") + "NOW" + R + C("[1;37;") + "!", "WIN NOW!"},
      {"lower case", "LOUD ^X^",
       TextOptions{.foreground = 15, .letterCase = LetterCase::lower, .markup = true},
       C("[1;37;") + "loud " + R + C("[1;31;") + "x" + R + C("[1;37;"), "loud x"},
      {"mark-up off shows every character", "*^x^", TextOptions{.foreground = 15}, C("[1;37;") + "*^x^",
       "*^x^"},
      {"empty text", "", TextOptions{.foreground = 0, .markup = true}, C("[0;30;"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = renderMarkup(c.text, c.options, true);
    EXPECT_SENT(r.coloured, c.coloured);
    EXPECT_EQ(r.plain, c.plain);
  }
}

TEST(RenderMarkup, EchoRawSkipsThePairs) {
  // echoRaw wins over markup = true: the markers stay in both results and just the opening line
  // colour is added.
  auto r = renderMarkup("^x^", {.foreground = 15, .markup = true, .echoRaw = true}, true);
  EXPECT_SENT(r.coloured, C("[1;37;") + "^x^");
  EXPECT_EQ(r.plain, "^x^");
}

TEST(RenderMarkup, WithoutColourEverySequenceIsWhite) {
  // The sequences stay at the same places as with colour; just their content changes. Both the
  // cyan line colour and the red pair colour come out as bright white.
  auto r = renderMarkup("a^b^", {.foreground = 3, .markup = true}, false);
  EXPECT_SENT(r.coloured, C("[1;37;") + "a" + R + C("[1;37;") + "b" + R + C("[1;37;"));
  EXPECT_EQ(r.plain, "ab");
}

}  // namespace
}  // namespace grapplon::testing
