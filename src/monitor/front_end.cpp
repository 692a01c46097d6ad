#include "monitor/front_end.h"

#include <algorithm>

namespace grapplon::monitor {

namespace {
constexpr size_t kReadChunk = 512;
constexpr int kMaxReadsPerService = 16;  // a flood of keys is taken in slices
}  // namespace

std::unique_ptr<MonitorFrontEnd> MonitorFrontEnd::listen(const std::filesystem::path& channel,
                                                         MonitorStatusProvider status, std::string& why) {
  auto listener = platform::LocalListener::listen(channel, why);
  if (!listener) return nullptr;
  return std::unique_ptr<MonitorFrontEnd>(new MonitorFrontEnd(channel, std::move(listener), std::move(status)));
}

MonitorFrontEnd::MonitorFrontEnd(std::filesystem::path path, std::unique_ptr<platform::LocalListener> listener,
                                 MonitorStatusProvider status)
    : path_(std::move(path)), listener_(std::move(listener)), status_(std::move(status)) {}

MonitorFrontEnd::~MonitorFrontEnd() {
  if (watched()) {
    // The session's last screen (a farewell, an error) and the end, as far as the
    // channel takes them now; a monitor too far behind simply sees the connection close.
    if (screen_ != nullptr) sendFrameIfDue(*screen_);
    if (watched()) {
      queue(monitor::encodeEnded());
      flush();
    }
  }
  // The connections go before the channel they came from.
  watcher_ = Watcher{};
  undecided_.clear();
  listener_.reset();
}

void MonitorFrontEnd::present(const platform::TextScreen& screen) {
  screen_ = &screen;
  service();
  sendFrameIfDue(screen);
}

void MonitorFrontEnd::collectKeys(std::deque<platform::Key>& keys) {
  service();
  if (screen_ != nullptr) sendFrameIfDue(*screen_);
  while (!keys_.empty()) {
    keys.push_back(keys_.front());
    keys_.pop_front();
  }
}

// Everything the channel has ready is dealt with here, so that the door's next wait on
// its handle blocks until something new happens.
void MonitorFrontEnd::service() {
  listener_->rearm();
  acceptAll();
  std::erase_if(undecided_, [this](Connection& c) { return decide(c); });
  readKeys();
  flush();
}

void MonitorFrontEnd::acceptAll() {
  while (Connection c = listener_->accept()) {
    if (undecided_.size() >= kMaxUndecided) undecided_.erase(undecided_.begin());
    undecided_.push_back(std::move(c));
  }
}

// A new connection's first byte says what it wants.
bool MonitorFrontEnd::decide(Connection& connection) {
  std::string first;
  const auto got = connection->receive(first, 1);
  if (got == platform::LocalConnection::Got::nothing) return false;
  const char what = got == platform::LocalConnection::Got::bytes ? first[0] : 0;
  if (what == monitor::kWatch && !watched()) {
    watcher_ = Watcher{};
    watcher_.connection = std::move(connection);
    watcher_.wantsFrame = true;
    if (screen_ != nullptr) watcher_.bellsSeen = screen_->bells();
    return true;
  }
  std::string reply;
  if (what == monitor::kWatch) reply = monitor::encodeNotice("Node " + nodeText() + " is already being watched.");
  if (what == monitor::kList && status_) reply = monitor::encodeStatus(status_());
  connection->sendSome(reply);  // a few bytes into an empty buffer
  return true;
}

void MonitorFrontEnd::readKeys() {
  if (!watched()) return;
  std::vector<std::string> keys;
  for (int i = 0; i < kMaxReadsPerService; ++i) {
    std::string bytes;
    const auto got = watcher_.connection->receive(bytes, kReadChunk);
    if (got == platform::LocalConnection::Got::bytes) {
      watcher_.keys.feed(bytes, keys);
      continue;
    }
    if (got == platform::LocalConnection::Got::closed) dropWatcher();  // hung up
    break;
  }
  // A key text of no key of the PC's (an unknown scan code) is dropped here.
  for (const auto& k : keys)
    if (const platform::Key key = platform::keyOfText(k); key != platform::Key::none) keys_.push_back(key);
}

void MonitorFrontEnd::sendFrameIfDue(const platform::TextScreen& screen) {
  if (!watched()) return;
  if (!watcher_.wantsFrame && screen.version() == watcher_.shownVersion) return;
  const uint64_t bells = screen.bells() - std::min(screen.bells(), watcher_.bellsSeen);
  watcher_.wantsFrame = false;
  watcher_.shownVersion = screen.version();
  watcher_.bellsSeen = screen.bells();
  queue(monitor::encodeFrame(screen, bells));
  flush();
}

void MonitorFrontEnd::queue(std::string bytes) {
  if (!watched()) return;
  if (watcher_.out.size() + bytes.size() > kMaxBacklog) {
    dropWatcher();  // it stopped reading long ago
    return;
  }
  watcher_.out += bytes;
}

void MonitorFrontEnd::flush() {
  if (watched() && !watcher_.connection->sendSome(watcher_.out)) dropWatcher();
}

void MonitorFrontEnd::dropWatcher() { watcher_ = Watcher{}; }

std::string MonitorFrontEnd::nodeText() const {
  return status_ ? std::to_string(status_().node) : std::string("?");
}

std::unique_ptr<platform::ConsoleFrontEnd> makeMonitorFrontEnd(const std::filesystem::path& gameDir, int node,
                                                               MonitorStatusProvider status) {
  std::string why;
  return MonitorFrontEnd::listen(platform::localChannelPath(gameDir, node), std::move(status), why);
}

}  // namespace grapplon::monitor
