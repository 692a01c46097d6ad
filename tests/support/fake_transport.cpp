#include "support/fake_transport.h"

#include <algorithm>
#include <limits>

namespace grapplon::testing {

FakeTransport::FakeTransport(VirtualClock& clock) : clock_(clock) {
  wakeId_ = clock_.addWakeSource([this]() -> std::optional<double> {
    if (lost_) return clock_.steady();
    if (!input_.empty()) return input_.front().when;
    if (hangUpWhenDrained_ && answers_.empty()) {
      lost_ = true;
      return clock_.steady();
    }
    return std::nullopt;
  });
  waitObserverId_ = clock_.addWaitObserver([this] {
    if (unsent_ && open_ && !lost_) ++waitsWithOutputUnsent_;
  });
}

FakeTransport::~FakeTransport() {
  clock_.removeWakeSource(wakeId_);
  clock_.removeWaitObserver(waitObserverId_);
}

void FakeTransport::typeAt(double when, std::string_view bytes) {
  // Keep the queue in time order; bytes typed for the same moment stay in order.
  auto pos = std::find_if(input_.begin(), input_.end(), [&](const Timed& t) { return t.when > when; });
  std::deque<Timed> add;
  for (char c : bytes) add.push_back(Timed{when, c});
  input_.insert(pos, add.begin(), add.end());
}

void FakeTransport::answer(std::string trigger, std::string reply, bool hangUp) {
  answers_.push_back(Answer{std::move(trigger), std::move(reply), hangUp});
  checkAnswers();
}

void FakeTransport::checkAnswers() {
  while (!answers_.empty()) {
    size_t at = sent_.find(answers_.front().trigger, answerScanFrom_);
    if (at == std::string::npos) return;
    answerScanFrom_ = at + answers_.front().trigger.size();
    type(answers_.front().reply);
    if (answers_.front().hangUp) lost_ = true;
    answers_.pop_front();
  }
}

std::string FakeTransport::take() {
  std::string s = std::move(sent_);
  sent_.clear();
  answerScanFrom_ = 0;
  return s;
}

bool FakeTransport::open() {
  ++opens_;
  open_ = true;
  return true;
}

void FakeTransport::purge() {
  ++purges_;
  const double now = clock_.steady();
  while (!input_.empty() && input_.front().when <= now) input_.pop_front();
}

bool FakeTransport::waiting() {
  return !lost_ && !input_.empty() && input_.front().when <= clock_.steady();
}

int FakeTransport::read() {
  if (!waiting()) return -1;
  unsigned char b = static_cast<unsigned char>(input_.front().byte);
  input_.pop_front();
  return b;
}

void FakeTransport::send(std::string_view bytes) {
  if (!open_ || lost_) return;
  sent_.append(bytes);
  if (!bytes.empty()) unsent_ = true;
  checkAnswers();
}

bool FakeTransport::carrierLost() { return lost_; }

void FakeTransport::close() {
  unsent_ = false;
  ++closes_;
  open_ = false;
}

}  // namespace grapplon::testing
