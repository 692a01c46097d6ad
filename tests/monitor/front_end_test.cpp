// The door's side of a node's channel in one process (monitor_fixture.h): the sysop's
// monitor watches, types, asks who is on the node, goes away, stops reading.
#include "monitor/front_end.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "monitor_fixture.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(MonitorFrontEndTest, AWatcherGetsTheWholeScreenAtOnceAndThenEveryChange) {
  console.write("Hello, sysop");
  // The status row is written straight to its cells and leaves the cursor where the text ended,
  // which the cursor check below relies on.
  console.screen().putAt(24, 1, "1 (38400) Joe Caller", 0x70);
  MonitorEnd sysop(channel, monitor::kWatch);
  ASSERT_TRUE(signalled(console.inputHandle(), 10)) << "a new connection wakes the door";
  doorPass();

  auto first = sysop.take();
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(first[0].type, monitor::kFrame);
  platform::TextScreen mirror;
  monitor::applyFrame(first[0].frame, mirror);
  EXPECT_EQ(mirror.words(), console.screen().words());
  // The 12 characters of "Hello, sysop" fill columns 1 to 12 of the first row, so the cursor waits
  // in column 13, where the "!" written later must land.
  EXPECT_EQ(mirror.cursorCol(), 13);
  EXPECT_EQ(mirror.bells(), 0u) << "bells rung before the monitor came are not rung again";

  // Nothing was written since the last pass, so this one must queue no frame.
  doorPass();
  EXPECT_TRUE(sysop.take().empty()) << "an unchanged screen is not sent again";

  console.write("!");
  console.beep();
  doorPass();
  auto next = sysop.take();
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].frame.bells, 1);
  monitor::applyFrame(next[0].frame, mirror);
  EXPECT_EQ(mirror.cell(1, 13).ch, '!');
  EXPECT_FALSE(doorWouldWake()) << "nothing left for the door's poll: it would block";
}

TEST_F(MonitorFrontEndTest, TheMonitorsKeysReachTheConsoleAsTheLocalKeyboardGivesThem) {
  MonitorEnd sysop(channel, monitor::kWatch);
  doorPass();
  // A zero byte opens a two-byte key: 0 then H is Up, 0 then D is F10. The explicit lengths
  // matter, since a plain literal would end at its first zero.
  sysop.send(std::string("x\0H", 3));  // x, then the Up arrow
  sysop.send(std::string("\0", 1));    // F10, in two pieces
  ASSERT_TRUE(signalled(console.inputHandle(), 10)) << "a key wakes the door";
  EXPECT_EQ(console.readKey(), platform::characterKey('x'));
  EXPECT_EQ(console.readKey(), platform::Key::up);
  // The lone zero is held back until its second byte comes. Were it dropped, the D sent next would
  // arrive as a typed letter instead of completing F10.
  EXPECT_EQ(console.readKey(), platform::Key::none);
  sysop.send("D");
  EXPECT_EQ(console.readKey(), platform::Key::f10);
  EXPECT_FALSE(doorWouldWake());
}

TEST_F(MonitorFrontEndTest, ASecondWatcherIsToldAndTheFirstWatchesOn) {
  MonitorEnd first(channel, monitor::kWatch);
  // This pass makes the first connection the watcher before the second exists, so which of them is
  // refused does not depend on the order of accepting.
  doorPass();
  ASSERT_EQ(first.take().size(), 1u);

  MonitorEnd second(channel, monitor::kWatch);
  doorPass();
  auto told = second.take();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].type, monitor::kNotice);
  EXPECT_EQ(told[0].text, "Node 7 is already being watched.");
  // closedByDoor() only reports what an earlier take() ran into, so take() has to come first here
  // and in the other tests.
  EXPECT_TRUE(second.closedByDoor());

  console.write("still here");
  doorPass();
  EXPECT_EQ(first.take().size(), 1u);
  EXPECT_FALSE(first.closedByDoor());
  EXPECT_TRUE(monitorFront->watched());
}

TEST_F(MonitorFrontEndTest, AListQueryIsAnsweredAndClosedWithoutDisturbingTheWatcher) {
  MonitorEnd watcher(channel, monitor::kWatch);
  doorPass();
  // Empties the watcher's first frame, so that the later empty take() shows that the query caused
  // no traffic to it.
  watcher.take();
  // Changed after the channel was opened: the fixture's callback reads the status when asked, so
  // the answer must say 41 and not the 42 it started with.
  status.minutesLeft = 41;

  MonitorEnd query(channel, monitor::kList);
  doorPass();
  // Called to fill raw(); the answer is a plain tab-separated line, so it is compared as bytes
  // rather than as messages.
  query.take();
  EXPECT_EQ(query.raw(), "7\t41\tJoe Caller\n");
  EXPECT_TRUE(query.closedByDoor());
  EXPECT_TRUE(monitorFront->watched());
  EXPECT_TRUE(watcher.take().empty());
  EXPECT_FALSE(watcher.closedByDoor());
}

TEST_F(MonitorFrontEndTest, AConnectionThatSaysNothingKnownIsClosed) {
  MonitorEnd odd(channel, 'Q');
  // A first byte of 0 makes the fixture connect without sending anything.
  MonitorEnd silent(channel, 0);
  doorPass();
  odd.take();
  EXPECT_TRUE(odd.closedByDoor());
  EXPECT_TRUE(odd.raw().empty());
  silent.take();
  EXPECT_FALSE(silent.closedByDoor()) << "one that has not spoken yet may still do so";
  silent.close();
  doorPass();
  EXPECT_FALSE(doorWouldWake()) << "its hang-up was taken: the door's poll would block";
}

TEST_F(MonitorFrontEndTest, AMonitorThatGoesAwayIsDroppedAndTheNextMayWatch) {
  {
    MonitorEnd gone(channel, monitor::kWatch);
    // The connection must be taken as the watcher before the scope ends and its destructor hangs
    // up; otherwise there would be no watcher to drop.
    doorPass();
  }
  // The door learns of the hang-up only when it services the channel, so watched() is checked
  // after this pass.
  doorPass();
  EXPECT_FALSE(monitorFront->watched());
  EXPECT_FALSE(doorWouldWake()) << "a hung-up monitor must not keep the door awake";
  EXPECT_FALSE(console.screenSeen()) << "nor wake it for what only a monitor would see";

  MonitorEnd next(channel, monitor::kWatch);
  doorPass();
  EXPECT_EQ(next.take().size(), 1u);
  EXPECT_TRUE(monitorFront->watched());
  EXPECT_TRUE(console.screenSeen());
}

TEST_F(MonitorFrontEndTest, AMonitorThatStopsReadingIsDroppedAndTheDoorNeverWaitsForIt) {
  MonitorEnd stuck(channel, monitor::kWatch);
  doorPass();
  ASSERT_TRUE(monitorFront->watched());
  const auto started = std::chrono::steady_clock::now();
  int frames = 0;
  // Each round writes a new number, because an unchanged screen sends nothing and would never fill
  // the channel. The limit of 2000 ends the loop with a failed check if the monitor is never
  // dropped.
  while (monitorFront->watched() && frames < 2000) {
    console.write(std::to_string(frames++));
    doorPass();
  }
  EXPECT_FALSE(monitorFront->watched()) << "still watched after " << frames << " frames nobody read";
  EXPECT_GT(frames, 16) << "the channel and the backlog hold a good many frames first";
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  // Frames sent before the drop are still waiting to be read; take() goes through them and then
  // meets the close.
  stuck.take();
  EXPECT_TRUE(stuck.closedByDoor());
}

TEST_F(MonitorFrontEndTest, AtTheEndTheMonitorGetsTheLastScreenAndTheEnd) {
  MonitorEnd sysop(channel, monitor::kWatch);
  doorPass();
  sysop.take();
  console.write("Thank you for playing");  // written after the last present of the session
  // No pass runs between the write and this call, so the last frame must come from taking the
  // front end away, followed by the end message.
  console.setFrontEnd(nullptr);

  auto last = sysop.take();
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0].type, monitor::kFrame);
  platform::TextScreen mirror;
  monitor::applyFrame(last[0].frame, mirror);
  EXPECT_EQ(mirror.cell(1, 1).ch, 'T');
  EXPECT_EQ(last[1].type, monitor::kEnded);
  EXPECT_TRUE(sysop.closedByDoor());
  EXPECT_FALSE(MonitorEnd(channel, 0).connected()) << "the channel went with the front end";
}

TEST_F(MonitorFrontEndTest, ALiveDoorsChannelIsNotTakenByAnother) {
  std::string why;
  // The fixture already listens on this path, so the second attempt must fail and give its reason
  // in `why`.
  EXPECT_FALSE(monitor::MonitorFrontEnd::listen(channel, {}, why)) << "node 7 is taken by a live door";
  EXPECT_NE(why.find("in use"), std::string::npos) << why;
  MonitorEnd sysop(channel, monitor::kWatch);
  doorPass();
  EXPECT_EQ(sysop.take().size(), 1u) << "the live door still answers";
}

}  // namespace
}  // namespace grapplon::testing
