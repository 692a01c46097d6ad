// Shared pieces of the text drop-file readers and writers.
#include "dropfiles/text_fields.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "dropfiles/numbers.h"
#include "platform/files.h"

namespace grapplon::dropfiles {

std::string_view textPart(std::string_view text, size_t from, size_t count) {
  // Without this test substr would throw for a start beyond the end; short fields are to read as
  // empty.
  if (from >= text.size()) return {};
  return text.substr(from, count);
}

std::string_view lastChars(std::string_view text, size_t count) {
  // The comparison comes first because the unsigned subtraction would wrap round for a short text.
  return count >= text.size() ? text : text.substr(text.size() - count);
}

std::vector<std::string> dropFileLines(std::string_view content, size_t count, bool trim) {
  size_t eof = content.find('\x1a');
  if (eof != std::string_view::npos) content = content.substr(0, eof);
  std::vector<std::string> lines = platform::splitLines(content);
  // Cuts surplus lines and adds empty ones, so a reader may index any line up to `count` without a
  // check.
  lines.resize(count);
  if (trim) {
    for (auto& line : lines) line = trimBlanks(line);
  }
  return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

void setLogonTime(session::CallerSession& session, std::string logonTime) {
  // Also works for a one-digit hour: in "9:05" the first two characters "9:" read as 9 and the
  // last two as 5, giving minute 545.
  int hours = readInteger(textPart(logonTime, 0, 2));
  int minutes = readInteger(lastChars(logonTime, 2));
  session.LogonMinute = toInteger(hours * 60.0 + minutes);
  session.LogonTime = std::move(logonTime);
}

void setLogonFromClock(session::CallerSession& session, const platform::CivilTime& now) {
  char text[16];
  // The remainders hold each part to two digits, which setLogonTime relies on when it takes the
  // first two and last two characters.
  std::snprintf(text, sizeof text, "%02d:%02d", now.hour % 100, now.minute % 100);
  setLogonTime(session, text);
}

std::string todayMmDdYy(const platform::CivilTime& now) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", now.month % 100, now.day % 100, now.year % 100);
  return text;
}

// "COM2:" does not start with a digit, so reading begins at index 3 and "2:" gives 2; "COM0:"
// gives 0 and makes the session local.
void applyPortRule(session::CallerSession& session, std::string_view portText, bool clearLocal) {
  std::string trimmed = trimBlanks(portText);
  bool bare = !trimmed.empty() && std::isdigit(static_cast<unsigned char>(trimmed[0]));
  // Only the range matters here, so a huge number is simply out of range.
  double port = std::nearbyint(readDecimal(bare ? std::string_view(trimmed) : textPart(portText, 3)));
  if (port >= 1 && port <= 15) {
    session.ComPort = static_cast<int16_t>(port);
    // Without `clearLocal` an earlier LocalMode stays set even though the port is valid.
    if (clearLocal) session.LocalMode = false;
  } else {
    session.ComPort = 0;
    session.LocalMode = true;
    session.ConnectSpeed = "LOCAL";
  }
}

}  // namespace grapplon::dropfiles
