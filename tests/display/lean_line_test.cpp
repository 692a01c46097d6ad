// The lean line as a pure piece: the door's bytes in, the caller's bytes out. Every case
// is also fed to libvterm beside the door's own stream, at 24 and 25 rows, and must show
// the same screen and cursor after every settle.
#include "display/lean_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/screen_sameness.h"

namespace grapplon::testing {
namespace {

using display::LeanLine;

// One step of the door: bytes, then (as before every wait) a settle; or a forget.
struct Step {
  std::string bytes;
  bool forget = false;
};

struct Played {
  std::vector<std::string> exact, lean;  // piece by piece, cut at each settle
  std::vector<std::string> leanBeforeSettle;  // what write() let out at once, each step
};

Played play(const std::vector<Step>& steps) {
  LeanLine lean;
  Played r;
  for (const Step& s : steps) {
    std::string out;
    if (s.forget) {
      lean.forget(out);
    } else {
      lean.write(s.bytes, out);
      r.leanBeforeSettle.push_back(out);
      lean.settle(out);
    }
    r.exact.push_back(s.forget ? "" : s.bytes);
    r.lean.push_back(out);
  }
  return r;
}

void expectSameScreens(const Played& r) {
  for (int rows : {24, 25}) {
    const Sameness s = compareAtWaits(r.exact, r.lean, rows, Coding::cp437);
    EXPECT_TRUE(s.same()) << rows << " rows: " << s.first;
  }
}

size_t total(const std::vector<std::string>& pieces) {
  size_t n = 0;
  for (const auto& p : pieces) n += p.size();
  return n;
}

const std::string kWhite = colour("[1;37;");
// The clear as the door sends it, once the colours are known (the door's stream has set
// them by then; until they are, a clear is sent and known no more than anything else).
const std::string kClear = kReset + kWhite + "\x1b[2J";
// A line as displayText sends it: positioned, coloured, reset.
std::string line(int row, int col, std::string_view text, std::string_view front = "[1;36;") {
  return shown(row, col, text, front);
}

// The shortest bytes for one change, with the screen as the steps before left it.
TEST(LeanLine, SendsOnlyWhatChangesTheScreenInTheShortestForm) {
  struct Case {
    const char* what;
    std::vector<Step> before;
    std::string step;
    std::string expected;
  } cases[] = {
      {"a screen drawn again as it stands: nothing",
       {{kClear + line(3, 1, "Announcer : the bell rings") + line(4, 1, "Commentator : here we go")}},
       line(3, 1, "Announcer : the bell rings") + line(4, 1, "Commentator : here we go"),
       ""},
      {"one changed word: the move to it and the word, the colour already set",
       {{kClear + line(3, 1, "Strength Level  80")}},
       line(3, 1, "Strength Level  72"),
       "\x1b[2D72"},
      {"a short move along the row: the cells passed over written again, not a sequence",
       {{kClear + line(3, 1, "ab cd")}},
       line(3, 1, "aB cD"),
       "\raB cD"},
      {"the next row down: a line break, not a position",
       {{kClear + line(3, 1, "one") + line(4, 1, "two")}},
       line(3, 1, "One") + line(4, 1, "Two") + at(5, 1) + kReset,
       "\x1b[3HO\r\nT\r\n"},
      {"a shorter line over a longer one: the rest erased in one sequence",
       {{kClear + line(3, 1, "Announcer : The Bullet misses with a jump off the top rope.")}},
       line(3, 1, "Announcer : Ok") + at(3, 15) + kWhite + "\x1b[0K",
       "\x1b[47DOk\x1b[K"},
      {"only the colour part that changes: bright red to bright cyan",
       {{kClear + line(3, 1, "red", "[1;31;")}},
       line(3, 1, "CYA"),
       "\r\x1b[36mCYA"},
      {"from bright to normal: back to the default first",
       {{kClear + line(3, 1, "red", "[1;31;")}},
       line(3, 1, "RED", "[0;31;"),
       "\r\x1b[0;31;40mRED"},
      {"a blank needs only its background: the colour is not changed for it",
       {{kClear + line(3, 1, "a b", "[1;31;")}},
       line(3, 1, "x  ", "[0;32;"),
       "\r\x1b[0;32;40mx  "},
      {"a clear goes out as it came, then only what is drawn on the blank screen",
       {{kClear + line(3, 1, "old")}},
       kClear + line(1, 1, "   Title"),
       "\x1b[37m\x1b[2J\x1b[1;4H\x1b[36mTitle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Step> steps = c.before;
    steps.push_back({c.step});
    const Played r = play(steps);
    EXPECT_SENT(r.lean.back(), c.expected);
    expectSameScreens(r);
  }
}

// The echo of typed keys: a key alone once the cursor and the colour stand.
TEST(LeanLine, EchoesEachKeyAsTheKeyAlone) {
  std::vector<Step> steps{{kClear + line(10, 1, "Name : ")}};
  const std::string word = "Ravager";
  for (size_t i = 0; i < word.size(); ++i)
    steps.push_back({shown(10, 8 + static_cast<int>(i), word.substr(i, 1), "[1;33;", "44m")});
  // A backspace as the door sends it (BS, blank, BS), then one more key.
  steps.push_back({"\b \b"});
  steps.push_back({shown(10, 14, "x", "[1;33;", "44m")});
  const Played r = play(steps);
  EXPECT_SENT(r.lean[1], "\x1b[33;44mR");
  for (size_t i = 2; i <= word.size(); ++i) EXPECT_SENT(r.lean[i], word.substr(i - 1, 1));
  // The door's erase leaves a blank in the default colours, and the next key needs its
  // own colours again.
  EXPECT_SENT(r.lean[word.size() + 1], "\b\x1b[0m \b");
  EXPECT_SENT(r.lean.back(), "\x1b[1;33;44mx");
  expectSameScreens(r);
}

// What differs between terminals, or what the model does not follow, goes out as it
// came, at once and after everything before it; what it may have touched is sent
// whole afterwards.
TEST(LeanLine, SendsWhatItCannotBeSureOfAsItCame) {
  const std::string rule(80, '=');
  struct Case {
    const char* what;
    std::string step;
    std::string atOnce;  // must end what write() let out before the settle
  } cases[] = {
      {"a line feed on the last row (it scrolls)", line(24, 1, "bottom") + "\r\n", "\n"},
      {"a line break after column 80 (wrapped already, or not yet)", line(5, 1, rule) + "\r\n", "\r\n"},
      {"the bell, after the text before it", line(5, 1, "File not found!") + "\a", "File not found!\a"},
      {"a sequence the model does not follow", line(5, 1, "x") + "\x1b[?25l", "\x1b[?25l"},
      {"an underline", line(5, 1, "x") + "\x1b[4m", "\x1b[4m"},
      {"a tab", at(5, 1) + "\t", "\t"},
      {"margins set between a saved and a restored cursor", "\x1b" "7\x1b[1;24r\x1b" "8",
       "\x1b" "7\x1b[1;24r\x1b" "8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string screen = line(3, 1, "Announcer : the bell rings");
    const Played r = play({{kClear + screen}, {c.step}, {screen}});
    const std::string& out = r.leanBeforeSettle[1];
    ASSERT_GE(out.size(), c.atOnce.size()) << visible(out);
    EXPECT_SENT(out.substr(out.size() - c.atOnce.size()), c.atOnce);
    expectSameScreens(r);
  }
  // Once a scroll has moved the rows, a row drawn as it stood before is sent again.
  const std::string screen = line(3, 1, "Announcer : the bell rings");
  const Played r = play({{kClear + screen}, {line(24, 1, "bottom") + "\r\n"}, {screen}});
  EXPECT_NE(r.lean[2].find("the bell rings"), std::string::npos) << visible(r.lean[2]);
  expectSameScreens(r);
}

TEST(LeanLine, ForgetsTheScreenWhenTold) {
  const std::string screen = kClear + line(3, 1, "Announcer : the bell rings") + line(16, 1, "Please Select Move : ");
  const Played r = play({{screen}, {"", true}, {line(3, 1, "Announcer : the bell rings")}});
  EXPECT_NE(r.lean[2].find("Announcer : the bell rings"), std::string::npos) << visible(r.lean[2]);
  expectSameScreens(r);
}

TEST(LeanLine, TakesASequenceSplitAcrossWrites) {
  const std::string whole = kClear + line(7, 9, "split");
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    LeanLine split;
    std::string out;
    split.write(whole.substr(0, cut), out);
    split.write(whole.substr(cut), out);
    split.settle(out);
    LeanLine once;
    std::string expected;
    once.write(whole, expected);
    once.settle(expected);
    EXPECT_SENT(out, expected);
  }
}

// Streams made at random of what the door sends (positions anywhere on rows 1-24, its
// colours, text up to and past column 80, line breaks down to the last row and past it,
// backspaces, erases, clears, bells), settled at random points: always the same screen.
TEST(LeanLine, RandomStreamsOfTheDoorsOwnSequencesShowTheSameScreens) {
  std::mt19937 rng(23);
  auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng); };
  const char* fronts[] = {"[0;30;", "[0;31;", "[0;36;", "[1;33;", "[1;37;", "[5;37;", "[1;31;"};
  const char* backs[] = {"40m", "44m", "41m"};
  for (int stream = 0; stream < 150; ++stream) {
    SCOPED_TRACE(stream);
    std::vector<Step> steps{{kClear}};
    std::string piece;
    for (int op = 0; op < 60; ++op) {
      switch (pick(0, 9)) {
        case 0: case 1: case 2:
          piece += at(pick(1, 24), pick(1, 80));
          break;
        case 3: case 4:
          piece += "\x1b" + std::string(fronts[pick(0, 6)]) + backs[pick(0, 2)];
          break;
        case 5:
          piece += std::string(static_cast<size_t>(pick(1, 30)), static_cast<char>(pick(0, 1) ? 'a' + pick(0, 25) : ' '));
          break;
        case 6:
          piece += pick(0, 3) ? "\r\n" : "\b";
          break;
        case 7:
          piece += pick(0, 4) ? kReset : "\x1b[0K";
          break;
        case 8:
          piece += pick(0, 9) ? "\xc4\xcd" : kClear;
          break;
        default:
          steps.push_back({piece});
          piece.clear();
      }
    }
    steps.push_back({piece});
    expectSameScreens(play(steps));
    if (HasFailure()) return;
  }
}

// A whole stream of screens the door draws, settled after every piece: the same screens,
// and far fewer bytes.
TEST(LeanLine, AMatchLikeStreamShowsTheSameScreensInAThirdOfTheBytes) {
  std::vector<Step> steps{{kClear}};
  for (int turn = 0; turn < 30; ++turn) {
    std::string s;
    for (int row : {1, 2}) s += at(row, 1) + colour("[0;30;") + kReset + kWhite + "\x1b[0K" + at(row, 1) + colour("[0;30;") + kReset;
    s += line(1, 1, "Announcer : move " + std::to_string(turn % 7), "[1;31;") + "\r\n";
    s += line(2, 1, "Commentator : " + std::string(static_cast<size_t>(20 + turn % 5), 'x'), "[1;31;") + "\r\n";
    s += line(17, 1, "Idle Timer is at Strength Level ", "[1;35;") + line(17, 52, " " + std::to_string(80 - turn));
    s += line(16, 1, "Please Select Move : ");
    steps.push_back({s});
    steps.push_back({shown(16, 22, std::to_string(turn % 10), "[1;33;", "44m") + "\r\n"});
  }
  const Played r = play(steps);
  expectSameScreens(r);
  EXPECT_LT(total(r.lean) * 3, total(r.exact)) << total(r.lean) << " of " << total(r.exact);
}

}  // namespace
}  // namespace grapplon::testing
