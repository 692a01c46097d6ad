// The fuzz bodies of session_targets.h. Each builds what it needs in memory (a virtual
// clock, a headless console, a fake caller line), so thousands of inputs run a second.
#include "session_targets.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "display/display.h"
#include "door/door_context.h"
#include "door/input.h"
#include "platform/ansi_sys.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/local_console.h"
#include "monitor/client.h"
#include "monitor/protocol.h"
#include "platform/telnet_filter.h"
#include "platform/text_screen.h"
#include "roster/player_file.h"
#include "roster/wrestler_record.h"
#include "support/fake_transport.h"
#include "support/virtual_clock.h"

namespace grapplon::fuzz {
namespace {

namespace fs = std::filesystem;

// A scratch directory for the whole run of the fuzzer, removed at exit.
const fs::path& scratchDir() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "grapplon-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(dir, ec);
    });
    return true;
  }();
  (void)cleanup;
  return dir;
}

// Reads option bytes off the front of the input; 0 once it runs out.
struct Options {
  std::string_view rest;
  unsigned next() {
    if (rest.empty()) return 0;
    const auto b = static_cast<unsigned char>(rest.front());
    rest.remove_prefix(1);
    return b;
  }
};

// A door session in memory: the caller on a fake line that hangs up once it has nothing
// more to type; ending the session writes no drop file.
struct Session {
  explicit Session(bool ansi) : ctx(clock, console, env, scratchDir()) {
    auto owned = std::make_unique<testing::FakeTransport>(clock);
    line = owned.get();
    ctx.transport = std::move(owned);
    line->open();
    auto& s = ctx.session;
    s.UserName = "Joe Caller";
    s.AnsiOn = s.ColorWanted = ansi;
    s.LocalDisplay = true;
    s.ConnectSpeed = "38400";
    s.NodeNumber = 1;
    s.ComPort = 1;
    s.MinutesLeft = s.MinutesLeftNow = 60;
    s.LogonMinute = s.DoorStartMinute = 600;
    ctx.keyboardTimeout = 15000;
    ctx.switches.localCommand = true;
  }
  testing::VirtualClock clock;
  platform::LocalConsole console;
  platform::MapEnvironment env;
  door::DoorContext ctx;
  testing::FakeTransport* line = nullptr;
};

void checkCursor(const display::DisplayContext& ctx) {
  const auto& d = ctx.display;
  if (d.cursorRow < 1 || d.cursorRow > 25 || d.cursorCol < 1 || d.cursorCol > 80) std::abort();
  const auto& screen = ctx.console.screen();
  if (screen.cursorRow() < 1 || screen.cursorRow() > platform::kScreenRows || screen.cursorCol() < 1 ||
      screen.cursorCol() > platform::kScreenCols)
    std::abort();
}

}  // namespace

int runReadAnswer(const uint8_t* data, size_t size) {
  if (size > kMaxSessionInput) return 0;
  Options o{std::string_view(reinterpret_cast<const char*>(data), size)};
  const unsigned mode = o.next();
  Session s((mode & 1) != 0);
  s.ctx.switches.fossilMode = (mode & 2) != 0;
  const int maxLength = static_cast<int>(o.next() % 100);
  const bool autoFinish = (o.next() & 1) != 0;
  const bool echo = (o.next() & 1) != 0;
  const int32_t timeout = (mode & 4) != 0 ? 180 : 0;
  std::string typed;
  if ((mode & 8) != 0) {
    platform::TelnetFilter filter;  // as an inherited socket delivers it
    filter.input(o.rest, typed);
  } else {
    typed.assign(o.rest);
  }
  s.line->type(typed);
  s.line->hangUpWhenDrained();
  // No session may outlive its input: every answer ends or the line drops.
  s.clock.setLimit(24 * 3600.0);
  try {
    for (size_t call = 0; call <= typed.size() + 1; ++call) {
      const door::Answer answer = door::readAnswer(s.ctx, {.maxLength = maxLength,
                                                           .timeoutSeconds = timeout,
                                                           .echoForeground = 14,
                                                           .echoBackground = 1,
                                                           .autoFinish = autoFinish,
                                                           .promptForeground = 0,
                                                           .echo = echo});
      checkCursor(s.ctx);
      if (maxLength > 0 && !autoFinish && answer.text.size() > static_cast<size_t>(maxLength) &&
          answer.end != door::AnswerEnd::timedOut)
        std::abort();  // a refused character got in
      for (unsigned char c : answer.text)
        if (c >= 128 || (c < 32 && c != 27)) std::abort();  // never added to an answer
    }
  } catch (const platform::SessionEnd&) {
    return 0;  // the caller hung up: the session ended as it should
  }
  std::abort();  // more answers than bytes typed, and the line still up
}

int runDisplayText(const uint8_t* data, size_t size) {
  if (size > kMaxSessionInput) return 0;
  Options o{std::string_view(reinterpret_cast<const char*>(data), size)};
  const unsigned mode = o.next();
  Session s((mode & 1) != 0);
  display::TextOptions t;
  t.foreground = static_cast<int>(o.next() % 32);
  t.background = static_cast<int>(o.next() % 16);
  t.blink = (o.next() & 1) != 0;
  t.beep = (o.next() & 1) != 0;
  t.row = static_cast<int>(o.next() % 30);
  t.column = static_cast<int>(o.next() % 90);
  t.newLine = o.next() % 4 != 0;
  t.centre = (o.next() & 1) != 0;
  constexpr display::LetterCase kCases[] = {display::LetterCase::asGiven, display::LetterCase::upper,
                                            display::LetterCase::lower};
  t.letterCase = kCases[o.next() % 3];
  t.markup = (mode & 2) == 0;
  t.echoRaw = (mode & 4) != 0;
  const std::string_view text = o.rest;

  const display::MarkedText pure = display::renderMarkup(text, t, (mode & 1) != 0);
  if (pure.plain.size() > text.size()) std::abort();  // mark-up only ever takes away
  if (display::stripMarkup(text).size() > text.size()) std::abort();
  // The same bytes as caller text inside the door's own marked-up line: they come out
  // exactly as given, in the coloured form and the plain one.
  display::TextOptions asTyped = t;
  asTyped.letterCase = display::LetterCase::asGiven;
  asTyped.markup = true;
  asTyped.echoRaw = false;
  asTyped.blink = false;
  const display::MarkedText quoted =
      display::renderMarkup("Name: `" + display::literalText(text) + "`!", asTyped, true);
  if (quoted.plain != "Name: " + std::string(text) + "!") std::abort();
  if (quoted.coloured.find(std::string(text) + "\x1b[0m") == std::string::npos) std::abort();
  try {
    display::displayText(s.ctx, text, t);
    checkCursor(s.ctx);
    display::showLine(s.ctx, text, pc::kBrightWhite);
    checkCursor(s.ctx);
  } catch (const platform::SessionEnd&) {
    std::abort();  // output alone never ends a session on a live line
  }
  return 0;
}

int runRosterFile(const uint8_t* data, size_t size) {
  if (size > 16 * roster::kRecordSize) return 0;
  const fs::path path = scratchDir() / roster::kRosterFileName;
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size) || ::close(fd) != 0) std::abort();
  }
  const int whole = static_cast<int>(size / roster::kRecordSize);
  for (int n = 0; n < whole; ++n) {
    roster::RecordBytes bytes{};
    std::copy_n(data + static_cast<size_t>(n) * roster::kRecordSize, roster::kRecordSize, bytes.begin());
    const roster::WrestlerRecord r = roster::decode(bytes);
    if (roster::encode(r) != bytes) std::abort();  // a record survives its own decoding
    for (const std::string* count : {&r.wins, &r.losses, &r.score}) {
      const int value = roster::readCount(*count);
      if (roster::readCount(roster::writeCount(value)) != std::clamp(value, -999, 999)) std::abort();
    }
  }
  try {
    roster::PlayerFile f = roster::PlayerFile::open(path);
    const int count = f.recordCount();
    for (int n = 1; n <= count; ++n) {
      try {
        f.readRecord(n);
      } catch (const platform::DoorError& e) {
        // Only the last record, cut short, may fail to read.
        if (n != count || e.code() != platform::errc::kInputPastEnd) std::abort();
      }
    }
    if (f.readAllRecords().size() != static_cast<size_t>(whole)) std::abort();  // every whole record, no more
    const std::string owner = whole > 0 ? std::string(reinterpret_cast<const char*>(data), 30) : "Nobody";
    // The first record's owner is found (at it or before it), unless it is an empty slot.
    const bool listable = whole > 0 && !roster::isEmptySlot(data);
    if (auto found = f.findOwner(owner); listable && (!found || *found < 1 || *found > 1)) std::abort();
    if (whole >= 2) {
      auto added = [](const std::string& count) { return std::min(std::clamp(roster::readCount(count), -999, 999) + 1, 999); };
      const int wins = added(f.readRecord(1).wins), losses = added(f.readRecord(2).losses);
      f.recordResults(1, roster::Outcome::win, 2, roster::Outcome::loss);
      const auto a = f.readRecord(1), b = f.readRecord(2);
      if (roster::readCount(a.wins) != wins || roster::readCount(b.losses) != losses) std::abort();  // a result lost
      if (roster::readCount(a.score) != std::clamp(roster::readCount(a.wins) - roster::readCount(a.losses), -999, 999))
        std::abort();
      if (fs::file_size(path) != size) std::abort();  // a result never changes the length
    }
  } catch (const platform::DoorError&) {
    std::abort();  // any roster the door can open, it can read and count
  }
  return 0;
}

int runAnsiSys(const uint8_t* data, size_t size) {
  if (size > kMaxSessionInput) return 0;
  platform::TextScreen screen;
  platform::AnsiSysInterpreter ansi(screen);
  // In pieces, as the console device gets it, so sequences are cut at every point.
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t step = 1;
  while (!bytes.empty()) {
    const size_t n = std::min(step, bytes.size());
    ansi.feed(bytes.substr(0, n));
    bytes.remove_prefix(n);
    step = step % 7 + 1;
    if (screen.cursorRow() < 1 || screen.cursorRow() > platform::kScreenRows || screen.cursorCol() < 1 ||
        screen.cursorCol() > platform::kScreenCols)
      std::abort();
  }
  return 0;
}

int runMonitorStatus(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), std::min(size, kMaxSessionInput));
  const auto status = monitor::decodeStatus(bytes);
  std::vector<monitor::NodeStatus> nodes;
  if (status) nodes.push_back(*status);
  // The raw bytes stand for a refused socket's name too.
  const std::string list = monitor::nodeListText(nodes, {std::string(bytes)}, "/srv/bbs");
  for (size_t i = 0; i < list.size(); ++i) {
    const auto b = static_cast<unsigned char>(list[i]);
    if ((b < 32 && b != '\n') || b == 127) std::abort();
  }
  if (status && monitor::textForTerminal(status->caller).find('\x1b') != std::string::npos) std::abort();
  return 0;
}

}  // namespace grapplon::fuzz
