// The answer being typed, on its own: what each character and each backspace does to it
// and what the screens are to show, with the caller's cursor moved as the echo moves it.
#include "door/answer_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace grapplon::door {
namespace {

using Typed = AnswerEditor::Typed;

// The answer loop's side: the cursor column, moved by each echo (held at the last
// column) and by each wrap.
struct Typist {
  AnswerEditor editor;
  int column;
  bool echo;

  explicit Typist(AnswerEditor::Rules rules) : editor(rules), column(rules.startColumn), echo(rules.echo) {}

  // Types `text`; one letter a character: t taken, w taken and wrapped, r refused with a
  // bell, d dropped without one.
  std::string type(std::string_view text) {
    std::string did;
    for (char c : text) {
      const Typed t = editor.type(c, column);
      if (t != Typed::taken) {
        did += t == Typed::refused ? 'r' : 'd';
        continue;
      }
      if (echo) column = std::min(column + 1, AnswerEditor::kScreenColumns);
      if (auto w = editor.wrap(column)) {
        EXPECT_EQ(w->wipe, w->word.size());
        column = 1 + static_cast<int>(w->word.size());
        did += 'w';
      } else {
        did += 't';
      }
    }
    return did;
  }
};

std::string words(int count) {
  std::string s;
  for (int i = 1; i <= count; ++i) s += "word" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " ";
  return s;
}

TEST(AnswerEditor, TypedCharactersAndTheBoundsOnTheAnswer) {
  struct Case {
    const char* what;
    AnswerEditor::Rules rules;
    std::string typed;
    std::string did;
    std::string whole;
    bool filled;
  } cases[] = {
      {"an answer of any length", {}, "abc", "ttt", "abc", false},
      {"one past the maximum rings the bell", {.maxLength = 3}, "abcd", "tttr", "abc", false},
      {"an answer that ends by itself is filled at its maximum", {.maxLength = 1, .autoFinish = true}, "x", "t", "x",
       true},
      {"a line of refusals rings the bell each, the rest of a paste goes without",
       {.maxLength = 2},
       "ab" + std::string(82, 'c'),
       "tt" + std::string(80, 'r') + "dd",
       "ab",
       false},
      {"one long word runs on at the last column", {.startColumn = 75}, std::string(10, 'x'), std::string(10, 't'),
       std::string(10, 'x'), false},
      {"unseen, nothing wraps", {.echo = false, .startColumn = 75}, "ab cd ef", std::string(8, 't'), "ab cd ef", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Typist t(c.rules);
    EXPECT_EQ(t.type(c.typed), c.did);
    EXPECT_EQ(t.editor.whole(), c.whole);
    EXPECT_EQ(t.editor.filled(), c.filled);
  }
}

TEST(AnswerEditor, TheLastWordMovesToTheNextLineAndTheAnswerKeepsItsWrapBlanks) {
  Typist t({.startColumn = 6});  // after a prompt of five characters
  const std::string sentence = words(10) + "word11 end";  // word11 reaches the last column
  const std::string did = t.type(sentence);
  EXPECT_EQ(did.find('w'), 70u + 3) << "at the character in column 79, which takes the cursor to 80";
  EXPECT_EQ(std::count(did.begin(), did.end(), 'w'), 1);
  EXPECT_EQ(t.editor.whole(), sentence);
  EXPECT_EQ(t.column, 1 + static_cast<int>(std::string("word11 end").size()));
}

TEST(AnswerEditor, BackspaceGoesBackIntoTheLineAbove) {
  Typist t({.startColumn = 6});
  t.type(words(10) + "word11");  // "word11" wrapped to the second line
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(t.editor.erase().character);
  const AnswerEditor::Erase last = t.editor.erase();
  EXPECT_TRUE(last.character);
  ASSERT_TRUE(last.columnAbove) << "the second line is empty: back to the first";
  EXPECT_EQ(*last.columnAbove, 70 + 6) << "behind its 70 characters from column 6, the wrap blank among them";
  EXPECT_EQ(t.editor.whole(), words(10));

  // Past the first line, a line above begins in column 1.
  Typist u({});
  u.type(words(22));  // two wraps
  std::optional<int> above;
  while (!above) above = u.editor.erase().columnAbove;
  EXPECT_EQ(*above, 1 + 77) << "the second line's eleven words, from column 1";

  Typist empty({});
  const AnswerEditor::Erase nothing = empty.editor.erase();
  EXPECT_FALSE(nothing.character);
  EXPECT_FALSE(nothing.columnAbove);
}

TEST(AnswerEditor, AnErasedCharacterEndsTheRunOfRefusals) {
  Typist t({.maxLength = 1});
  EXPECT_EQ(t.type("a" + std::string(81, 'b')), "t" + std::string(80, 'r') + "d");
  EXPECT_TRUE(t.editor.droppingPaste());
  t.editor.erase();
  EXPECT_FALSE(t.editor.droppingPaste());
  EXPECT_EQ(t.type("cd"), "tr") << "the bell rings again";
}

TEST(AnswerEditor, NoTwentyFirstWrappedLineAndNoAnswerPastTheLongest) {
  // Seven-character groups wrap after 77 characters on every line: twenty lines hold
  // 1540, the last line takes 78 more, and the character in column 79 would wrap again.
  std::string stream;
  while (stream.size() < 1700) stream += "abcdef ";
  Typist t({});
  const std::string did = t.type(stream.substr(0, 1540 + 78 + 2));
  EXPECT_EQ(std::count(did.begin(), did.end(), 'w'), 20);
  EXPECT_EQ(did.substr(did.size() - 2), "rr");
  EXPECT_EQ(t.editor.whole(), stream.substr(0, 1540 + 78));

  Typist unseen({.echo = false});
  const std::string many(AnswerEditor::kMaxLength + 3, 'x');
  EXPECT_EQ(unseen.type(many), std::string(AnswerEditor::kMaxLength, 't') + "rrr");
  EXPECT_EQ(unseen.editor.length(), AnswerEditor::kMaxLength);
}

}  // namespace
}  // namespace grapplon::door
