// The caller's line in tests: bytes the caller "types" (at once, at a moment of virtual
// time, or in answer to something the door sent), everything the door sent, and hang-ups.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/transport.h"
#include "support/virtual_clock.h"

namespace grapplon::testing {

class FakeTransport final : public platform::Transport {
 public:
  explicit FakeTransport(VirtualClock& clock);
  ~FakeTransport() override;
  FakeTransport(const FakeTransport&) = delete;
  FakeTransport& operator=(const FakeTransport&) = delete;

  // The caller types `bytes` now (they are read in order).
  void type(std::string_view bytes) { typeAt(clock_.steady(), bytes); }
  // The caller types `bytes` `seconds` from now.
  void typeAfter(double seconds, std::string_view bytes) { typeAt(clock_.steady() + seconds, bytes); }
  void typeAt(double when, std::string_view bytes);
  // When the door has sent `trigger` (counted from the last answer given this way), the
  // caller types `reply`. Answers are given in the order they were added.
  void answer(std::string trigger, std::string reply) { answer(std::move(trigger), std::move(reply), false); }
  // The line hangs up now, or as soon as the door waits with nothing left to read.
  void hangUp() { lost_ = true; }
  // The line hangs up once the door has sent `trigger` (after the answers added before).
  void hangUpWhenSent(std::string trigger) { answer(std::move(trigger), {}, true); }
  void hangUpWhenDrained(bool on = true) { hangUpWhenDrained_ = on; }

  // Everything the door sent; `take` returns it and starts again.
  const std::string& sent() const { return sent_; }
  std::string take();
  // What the door sent cut at every wait it began (a delay or a wait for input): piece
  // k is what came before the k-th wait since the one before it; the last piece is what
  // came after the last wait. (Counted from the last take().)
  std::vector<std::string> piecesAtWaits() const;

  // Everything the caller typed: when (virtual time), and after how many of the door's
  // calls on the line (waiting, read, purge, carrier lost), so that another session's
  // line can give it at the same point of the door's work.
  struct Typed {
    double when;
    std::string bytes;
    long afterCalls;
  };
  const std::vector<Typed>& typedLog() const { return typedLog_; }
  // The caller types what `log` says, at the same points, and nothing the test scripts
  // from here on (type() and answer() are ignored): the same caller as the session that
  // made the log, on a second line whose door does the same work.
  void replay(const std::vector<Typed>& log);
  int opens() const { return opens_; }
  int closes() const { return closes_; }
  int purges() const { return purges_; }

  bool open() override;
  void purge() override;
  bool waiting() override;
  int read() override;
  void send(std::string_view bytes) override;
  void flush() override {
    unsent_ = false;
    flushed_ = sent_.size();
  }
  // What the door had put on the line (sent and flushed) when it first read a byte the
  // caller typed; everything sent when it has read none. (Counted from the last take().)
  std::string flushedBeforeFirstRead() const { return sent_.substr(0, flushedAtFirstRead_.value_or(sent_.size())); }
  // How often the door began a wait with output it had not flushed: a caller would be
  // left looking at half a screen.
  int waitsWithOutputUnsent() const { return waitsWithOutputUnsent_; }
  bool carrierLost() override;
  void close() override;
  bool isOpen() const override { return open_; }

 private:
  struct Timed {
    double when;
    char byte;
  };
  struct Answer {
    std::string trigger, reply;
    bool hangUp;
  };
  void answer(std::string trigger, std::string reply, bool hangUp);
  void checkAnswers();

  VirtualClock& clock_;
  std::deque<Timed> input_;
  std::deque<Answer> answers_;
  std::string sent_;
  size_t answerScanFrom_ = 0;
  bool open_ = false;
  bool lost_ = false;
  bool hangUpWhenDrained_ = false;
  int opens_ = 0, closes_ = 0, purges_ = 0;
  int wakeId_ = 0;
  int waitObserverId_ = 0;
  std::vector<size_t> waitMarks_;
  std::vector<Typed> typedLog_;
  std::deque<Typed> toReplay_;
  bool replaying_ = false;
  long calls_ = 0;
  // A call of the door on the line: what the replayed caller has typed by now arrives.
  void doorCalls();
  void arrive();
  void queue(double when, std::string_view bytes);
  bool unsent_ = false;
  int waitsWithOutputUnsent_ = 0;
  size_t flushed_ = 0;
  std::optional<size_t> flushedAtFirstRead_;
};

}  // namespace grapplon::testing
