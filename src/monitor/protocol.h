// What the door and a sysop monitor say to each other on a node's monitor socket. The
// monitor opens with one byte saying what it wants (watch the node, or ask who is on
// it); after that a watching monitor sends the sysop's keys as PC key texts, and the door
// sends messages: a frame of the whole 80x25 screen, a notice, or the end of the session.
// Pure encoding and decoding; the sockets are the front end's and the client's business.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_screen.h"

namespace grapplon::monitor {

// The monitor's first byte.
inline constexpr char kWatch = 'W';
inline constexpr char kList = 'L';

// Door to monitor, each message opened by its type byte:
//   'F' row col flags bells, then 4000 bytes: character and attribute of every cell in
//       row order. flags bit 0: the cursor is visible. bells: bells rung since the last
//       frame (at most 255).
//   'T' length, then that many bytes of text: a notice (the door closes after it).
//   'E' the session has ended (the door closes after it).
inline constexpr char kFrame = 'F';
inline constexpr char kNotice = 'T';
inline constexpr char kEnded = 'E';
inline constexpr size_t kFrameHeader = 5;
inline constexpr size_t kFrameSize = kFrameHeader + 2 * platform::kScreenRows * platform::kScreenCols;

struct Frame {
  std::array<uint16_t, platform::kScreenRows * platform::kScreenCols> words{};  // character low, attribute high
  int cursorRow = 1, cursorCol = 1;
  bool cursorVisible = true;
  int bells = 0;
};

std::string encodeFrame(const platform::TextScreen& screen, uint64_t newBells);
std::string encodeNotice(std::string_view text);  // cut to 255 bytes
std::string encodeEnded();

// Makes `mirror` show what a frame holds: cells, cursor, visibility; its bells are rung.
void applyFrame(const Frame& frame, platform::TextScreen& mirror);

// Takes the door's messages from the stream as bytes arrive, however they are cut.
class MessageReader {
 public:
  struct Message {
    char type = 0;
    Frame frame;       // kFrame
    std::string text;  // kNotice
  };
  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole message, or nullopt until more bytes come. A byte that opens no known
  // message is a broken stream: `broken()` turns true and nothing more comes out.
  std::optional<Message> next();
  bool broken() const { return broken_; }

 private:
  std::string buffer_;
  size_t at_ = 0;
  bool broken_ = false;
};

// Key texts as the monitor sends them: one byte, or byte 0 and the scan code, one after
// the other with nothing between.
class KeyReader {
 public:
  // Appends the keys the bytes complete; a lone 0 at the end waits for its scan code.
  void feed(std::string_view bytes, std::vector<std::string>& keys);

 private:
  bool extended_ = false;
};

// The answer to a list query: one line "node TAB minutes TAB caller LF".
struct NodeStatus {
  int node = 0;
  std::string caller;
  int minutesLeft = 0;
  bool operator==(const NodeStatus&) const = default;
};
std::string encodeStatus(const NodeStatus& status);
// nullopt unless `line` is a whole status line.
std::optional<NodeStatus> decodeStatus(std::string_view line);

}  // namespace grapplon::monitor
