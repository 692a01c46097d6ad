// The answer being typed, apart from the loop that reads the keys and shows what they do:
// the line being typed, the finished lines of its word wrap, the bounds on its length
// and the bell rule. It shows nothing and reads no clock: each step says what the
// screens must show, and it is told where the caller's cursor stands.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace grapplon::door {

class AnswerEditor {
 public:
  static constexpr int kScreenColumns = 80;
  // An answer keeps at most this many finished lines of word wrap,
  static constexpr size_t kMaxWrappedLines = 20;
  // and at most this many characters, with or without blanks to wrap at: as many as fill
  // every line the wrap keeps and the one being typed. Nobody types that much into one
  // answer; a paste that runs on past it is dropped, as at an answer's own maximum.
  static constexpr size_t kMaxLength = (kMaxWrappedLines + 1) * kScreenColumns;
  // Characters turned away in a row each ring the bell up to this many (a screen line of
  // typing ahead); what follows them is the rest of a paste, dropped without a bell.
  static constexpr int kBellsInARow = kScreenColumns;

  struct Rules {
    int maxLength = 0;        // characters at most; 0: no limit of its own
    bool autoFinish = false;  // with maxLength: the answer ends by itself when full
    bool echo = true;         // typed characters are shown, and so wrap at the last column
    int startColumn = 1;      // the column the answer's first line begins in
  };

  explicit AnswerEditor(Rules rules) : rules_(rules) {}

  enum class Typed {
    taken,    // into the answer: show it
    refused,  // turned away: the bell rings
    dropped,  // turned away without a bell: the rest of a paste (droppingPaste())
  };
  // A printable character typed with the caller's cursor in `column`.
  Typed type(char ch, int column);

  // The word wrap after a taken character was shown and the cursor stands in `column`:
  // when that is the last column and the line has a blank to break at, the unfinished
  // last word moves to a new line.
  struct Wrap {
    int column;        // the cursor goes back to where the word begins,
    size_t wipe;       // blanks as many as its characters wipe it off and end the line,
    std::string word;  // and the word is shown again at the start of the next.
  };
  std::optional<Wrap> wrap(int column);

  // Backspace: the last character goes, and when that empties a wrapped line the answer
  // goes back to the end of the line above (its wrap blank still ends it).
  struct Erase {
    bool character = false;           // one character was erased
    std::optional<int> columnAbove;   // then: the column behind the line above, one row up
  };
  Erase erase();

  // True once an answer that ends by itself has reached its length.
  bool filled() const;
  // True while turned-away characters are the rest of a paste: what the line holds of it
  // may be dropped at once.
  bool droppingPaste() const { return refusedInARow_ >= kBellsInARow; }
  // The whole answer: the wrapped lines in order, each with its wrap blank, then the line
  // being typed.
  std::string whole() const;
  size_t length() const { return line_.size() + wrappedTotal_; }

 private:
  bool wouldWrap(char ch, int column) const;

  Rules rules_;
  std::string line_;
  std::vector<std::string> wrapped_;
  size_t wrappedTotal_ = 0;
  int refusedInARow_ = 0;  // characters turned away since the last one taken or erased
};

}  // namespace grapplon::door
