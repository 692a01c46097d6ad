/*
 * Holds a typed answer as one open line plus a stack of finished wrapped lines. Once type() has
 * taken a character, wrap() may move the last word to a new open line; erase() pops a finished
 * line back when the open one is empty.
 */
#include "door/answer_editor.h"

#include <algorithm>

namespace grapplon::door {

// Taking one more character would start a new wrapped line: the answer reaches the last
// column with a blank in it to break at.
bool AnswerEditor::wouldWrap(char ch, int column) const {
  if (!rules_.echo) return false;
  const int after = std::min(std::clamp(column, 1, kScreenColumns) + 1, kScreenColumns);
  if (after < kScreenColumns) return false;
  return line_.find(' ') != std::string::npos || ch == ' ';
}

AnswerEditor::Typed AnswerEditor::type(char ch, int column) {
  // With autoFinish, maxLength refuses nothing here; filled() reports the end instead.
  const bool full = (rules_.maxLength > 0 && !rules_.autoFinish && length() == static_cast<size_t>(rules_.maxLength)) ||
                    length() >= kMaxLength;
  const bool noLineLeft = wrapped_.size() >= kMaxWrappedLines && wouldWrap(ch, column);
  // The count is compared before it grows, so refusals 1 to 80 ring and the 81st is dropped.
  if (full || noLineLeft) return refusedInARow_++ < kBellsInARow ? Typed::refused : Typed::dropped;
  refusedInARow_ = 0;
  line_ += ch;
  return Typed::taken;
}

std::optional<AnswerEditor::Wrap> AnswerEditor::wrap(int column) {
  if (!rules_.echo || column < kScreenColumns) return std::nullopt;
  const size_t blank = line_.rfind(' ');
  if (blank == std::string::npos) return std::nullopt;  // one long word: the line runs on at the last column
  const size_t keep = blank + 1;
  // For "ab cd" with the cursor at column 80, keep is 3: back to column 78, wipe 2, word "cd".
  Wrap w{column - static_cast<int>(line_.size()) + static_cast<int>(keep), line_.size() - keep, line_.substr(keep)};
  wrapped_.push_back(line_.substr(0, keep));
  wrappedTotal_ += keep;
  line_ = w.word;
  return w;
}

AnswerEditor::Erase AnswerEditor::erase() {
  Erase e;
  refusedInARow_ = 0;
  if (!line_.empty()) {
    line_.pop_back();
    e.character = true;
  }
  if (line_.empty() && !wrapped_.empty()) {
    line_ = std::move(wrapped_.back());
    wrapped_.pop_back();
    // line_ is already the restored line, so its size is what leaves the total.
    wrappedTotal_ -= line_.size();
    const int length = static_cast<int>(line_.size());
    e.columnAbove = wrapped_.empty() ? length + rules_.startColumn : length + 1;
  }
  return e;
}

bool AnswerEditor::filled() const {
  return rules_.maxLength > 0 && rules_.autoFinish && length() >= static_cast<size_t>(rules_.maxLength);
}

std::string AnswerEditor::whole() const {
  std::string all;
  for (const auto& line : wrapped_) all += line;
  return all + line_;
}

}  // namespace grapplon::door
