/*
 * Plays the caller's end of the line against a virtual clock. Typed bytes wait in a queue ordered
 * by time, and the door sees one only when the clock has reached its moment. Each send is searched
 * for the next awaited trigger, which may type a reply or drop the carrier. Offsets into the sent
 * text record flushes and waits, and a count of the door's calls lets a second line replay the
 * same typing.
 */
#include "support/fake_transport.h"

#include <algorithm>
#include <limits>

namespace grapplon::testing {

FakeTransport::FakeTransport(VirtualClock& clock) : clock_(clock) {
  wakeId_ = clock_.addWakeSource([this]() -> std::optional<double> {
    // A lost line is an event due now, so a wait need not run to its end.
    if (lost_) return clock_.steady();
    if (!input_.empty()) return input_.front().when;
    // Answers still pending hold the hang-up back.
    if (hangUpWhenDrained_ && answers_.empty()) {
      lost_ = true;
      return clock_.steady();
    }
    return std::nullopt;
  });
  waitObserverId_ = clock_.addWaitObserver([this] {
    if (unsent_ && open_ && !lost_) ++waitsWithOutputUnsent_;
    waitMarks_.push_back(sent_.size());
    arrive();
  });
}

FakeTransport::~FakeTransport() {
  clock_.removeWakeSource(wakeId_);
  clock_.removeWaitObserver(waitObserverId_);
}

void FakeTransport::typeAt(double when, std::string_view bytes) {
  if (replaying_) return;
  typedLog_.push_back({when, std::string(bytes), calls_});
  queue(when, bytes);
}

void FakeTransport::queue(double when, std::string_view bytes) {
  // Keep the queue in time order; bytes typed for the same moment stay in order.
  auto pos = std::find_if(input_.begin(), input_.end(), [&](const Timed& t) { return t.when > when; });
  // Queued times 1 and 3 with new bytes at 1: they go in before the 3.
  std::deque<Timed> add;
  for (char c : bytes) add.push_back(Timed{when, c});
  input_.insert(pos, add.begin(), add.end());
}

void FakeTransport::answer(std::string trigger, std::string reply, bool hangUp) {
  if (replaying_) return;
  answers_.push_back(Answer{std::move(trigger), std::move(reply), hangUp});
  // The trigger may already be in the sent text.
  checkAnswers();
}

void FakeTransport::checkAnswers() {
  while (!answers_.empty()) {
    size_t at = sent_.find(answers_.front().trigger, answerScanFrom_);
    if (at == std::string::npos) return;
    // The next search starts behind this match: with "Go? Go?" sent, two answers to "Go?" match at
    // 0 and 4.
    answerScanFrom_ = at + answers_.front().trigger.size();
    type(answers_.front().reply);
    if (answers_.front().hangUp) lost_ = true;
    answers_.pop_front();
  }
}

std::string FakeTransport::take() {
  std::string s = std::move(sent_);
  // Every offset below points into the text just handed over, so all restart with it.
  sent_.clear();
  flushed_ = 0;
  flushedAtFirstRead_.reset();
  answerScanFrom_ = 0;
  waitMarks_.clear();
  return s;
}

// With "abcdef" sent and marks 2, 2, 5 the pieces are "ab", "", "cde", "f": one more than the
// waits.
std::vector<std::string> FakeTransport::piecesAtWaits() const {
  std::vector<std::string> pieces;
  size_t from = 0;
  for (size_t mark : waitMarks_) {
    pieces.push_back(sent_.substr(from, mark - from));
    from = mark;
  }
  pieces.push_back(sent_.substr(from));
  return pieces;
}

void FakeTransport::replay(const std::vector<Typed>& log) {
  toReplay_.assign(log.begin(), log.end());
  replaying_ = true;
  arrive();
}

void FakeTransport::arrive() {
  while (!toReplay_.empty() && toReplay_.front().afterCalls <= calls_) {
    queue(toReplay_.front().when, toReplay_.front().bytes);
    toReplay_.pop_front();
  }
}

void FakeTransport::doorCalls() {
  // Before the count goes up: bytes logged after 3 calls are queued as the fourth begins, in time
  // for it to see them.
  arrive();
  ++calls_;
}

bool FakeTransport::open() {
  ++opens_;
  open_ = true;
  return true;
}

void FakeTransport::purge() {
  doorCalls();
  ++purges_;
  const double now = clock_.steady();
  while (!input_.empty() && input_.front().when <= now) input_.pop_front();
}

bool FakeTransport::waiting() {
  doorCalls();
  return !lost_ && !input_.empty() && input_.front().when <= clock_.steady();
}

int FakeTransport::read() {
  if (!waiting()) return -1;
  // Unsigned, so byte 0xFF reads as 255 and not as the -1 for nothing.
  unsigned char b = static_cast<unsigned char>(input_.front().byte);
  input_.pop_front();
  if (!flushedAtFirstRead_) flushedAtFirstRead_ = flushed_;
  return b;
}

void FakeTransport::send(std::string_view bytes) {
  if (!open_ || lost_) return;
  sent_.append(bytes);
  if (!bytes.empty()) unsent_ = true;
  checkAnswers();
}

bool FakeTransport::carrierLost() {
  doorCalls();
  return lost_;
}

void FakeTransport::close() {
  unsent_ = false;
  ++closes_;
  open_ = false;
}

}  // namespace grapplon::testing
