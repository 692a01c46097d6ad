/*
 * Turns a screen, a notice or the end of a session into the bytes of a monitor message, and reads
 * such messages back out of a stream. MessageReader holds what has arrived until a message is
 * whole, so after each feed() its next() is called until it returns nullopt; applyFrame then puts
 * a decoded frame on a mirror screen. Key texts and the status line have small encodings of their
 * own.
 */
#include "monitor/protocol.h"

#include <algorithm>
#include <charconv>

namespace grapplon::monitor {

namespace {
constexpr size_t kMaxNotice = 255;

// The whole text must be one decimal number that fits an int: "12x", "+3" and an empty text give
// nullopt, while "-1" is accepted.
std::optional<int> wholeNumber(std::string_view s) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}
}  // namespace

std::string encodeFrame(const platform::TextScreen& screen, uint64_t newBells) {
  std::string out;
  out.reserve(kFrameSize);
  out += kFrame;
  out += static_cast<char>(screen.cursorRow());
  out += static_cast<char>(screen.cursorCol());
  out += static_cast<char>(screen.cursorVisible() ? 1 : 0);
  // The count travels in one byte, so 300 new bells go out as 255.
  out += static_cast<char>(std::min<uint64_t>(newBells, 255));
  for (int r = 1; r <= platform::kScreenRows; ++r)
    for (int c = 1; c <= platform::kScreenCols; ++c) {
      const platform::Cell& cell = screen.cell(r, c);
      out += static_cast<char>(cell.ch);
      out += static_cast<char>(cell.attr);
    }
  return out;
}

std::string encodeNotice(std::string_view text) {
  text = text.substr(0, kMaxNotice);
  std::string out;
  out += kNotice;
  out += static_cast<char>(text.size());
  out += text;
  return out;
}

std::string encodeEnded() { return std::string(1, kEnded); }

void applyFrame(const Frame& frame, platform::TextScreen& mirror) {
  mirror.setWords(frame.words);
  mirror.moveCursor(frame.cursorRow, frame.cursorCol);
  mirror.setCursorVisible(frame.cursorVisible);
  for (int i = 0; i < frame.bells; ++i) mirror.ringBell();
}

std::optional<MessageReader::Message> MessageReader::next() {
  if (broken_) return std::nullopt;
  // Bytes already taken are dropped once they make up most of the buffer.
  if (at_ > 0 && at_ * 2 >= buffer_.size()) {
    // The view taken below points into buffer_, so the bytes must move before it is made.
    buffer_.erase(0, at_);
    at_ = 0;
  }
  const std::string_view rest = std::string_view(buffer_).substr(at_);
  if (rest.empty()) return std::nullopt;
  Message m;
  m.type = rest[0];
  switch (m.type) {
    case kFrame: {
      if (rest.size() < kFrameSize) return std::nullopt;
      const auto* b = reinterpret_cast<const unsigned char*>(rest.data());
      // Whatever bytes arrive, the cursor stays on the screen: row 0 becomes 1 and row 200 the
      // last row.
      m.frame.cursorRow = std::clamp<int>(b[1], 1, platform::kScreenRows);
      m.frame.cursorCol = std::clamp<int>(b[2], 1, platform::kScreenCols);
      m.frame.cursorVisible = (b[3] & 1) != 0;
      m.frame.bells = b[4];
      // The character comes first and goes low: bytes 0x41, 0x07 become the word 0x0741.
      for (size_t i = 0; i < m.frame.words.size(); ++i)
        m.frame.words[i] =
            static_cast<uint16_t>(b[kFrameHeader + 2 * i] | (b[kFrameHeader + 2 * i + 1] << 8));
      at_ += kFrameSize;
      return m;
    }
    case kNotice: {
      if (rest.size() < 2) return std::nullopt;
      // Where char is signed, a length of 200 would otherwise turn negative and then into a huge
      // size_t.
      const size_t length = static_cast<unsigned char>(rest[1]);
      if (rest.size() < 2 + length) return std::nullopt;
      m.text = std::string(rest.substr(2, length));
      at_ += 2 + length;
      return m;
    }
    case kEnded:
      at_ += 1;
      return m;
    default:
      // An unknown type has no known length, so there is no telling where the next message would
      // start.
      broken_ = true;
      return std::nullopt;
  }
}

// The flag outlives the call, so a 0 that ends one read is joined to the first byte of the next.
void KeyReader::feed(std::string_view bytes, std::vector<std::string>& keys) {
  for (char b : bytes) {
    if (extended_) {
      keys.push_back(std::string{'\0', b});
      extended_ = false;
    } else if (b == '\0') {
      extended_ = true;
    } else {
      keys.push_back(std::string(1, b));
    }
  }
}

std::string encodeStatus(const NodeStatus& status) {
  std::string caller = status.caller;
  // The line's own separators cannot be part of a name.
  std::replace_if(
      caller.begin(), caller.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  return std::to_string(status.node) + '\t' + std::to_string(status.minutesLeft) + '\t' + caller + '\n';
}

// The caller is everything after the second tab and may be empty: 3, tab, 42, tab, line feed is
// node 3 with 42 minutes left.
std::optional<NodeStatus> decodeStatus(std::string_view line) {
  if (line.empty() || line.back() != '\n') return std::nullopt;
  line.remove_suffix(1);
  const size_t tab1 = line.find('\t');
  if (tab1 == std::string_view::npos) return std::nullopt;
  const size_t tab2 = line.find('\t', tab1 + 1);
  if (tab2 == std::string_view::npos) return std::nullopt;
  const auto node = wholeNumber(line.substr(0, tab1));
  const auto minutes = wholeNumber(line.substr(tab1 + 1, tab2 - tab1 - 1));
  if (!node || !minutes) return std::nullopt;
  return NodeStatus{*node, std::string(line.substr(tab2 + 1)), *minutes};
}

}  // namespace grapplon::monitor
