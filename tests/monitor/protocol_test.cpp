// The monitor socket's messages: frames, notices and the end as the monitor reads them
// however the stream is cut, the sysop's key texts, and the list query's status line.
#include "monitor/protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace grapplon::monitor {
namespace {

// A screen with something in every corner, an odd colour, the cursor hidden, two bells.
platform::TextScreen sampleScreen() {
  platform::TextScreen s;
  s.putAt(1, 1, "Top left", platform::textAttribute(14, 4));
  s.putAt(25, 73, "12:34", platform::textAttribute(0, 7));
  // Character 0 is a cell like any other; its zero byte sits in the middle of the frame, so
  // nothing on the way may treat the bytes as a C string.
  s.setCell(12, 40, platform::Cell{0, platform::textAttribute(16 + 2, 1)});  // a blinking NUL cell
  s.setCell(25, 80, platform::Cell{0xDB, 0x70});
  s.moveCursor(23, 80);
  s.setCursorVisible(false);
  s.ringBell();
  s.ringBell();
  return s;
}

TEST(MonitorFrame, ComesOutWholeFromAStreamFedOneByteAtATime) {
  const platform::TextScreen screen = sampleScreen();
  // The second argument is how many bells this frame rings; the caller gives it, and the encoder
  // does not read it from the screen.
  const std::string bytes = encodeFrame(screen, screen.bells());
  ASSERT_EQ(bytes.size(), kFrameSize);
  // 25 rows of 80 cells at two bytes each make 4000; the other 5 carry the rest, such as type,
  // cursor and bells.
  ASSERT_EQ(kFrameSize, 4005u);

  MessageReader reader;
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    reader.feed(bytes.substr(i, 1));
    ASSERT_FALSE(reader.next()) << "a frame came out after " << i + 1 << " bytes";
  }
  reader.feed(bytes.substr(bytes.size() - 1));
  auto m = reader.next();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->type, kFrame);

  platform::TextScreen mirror;
  applyFrame(m->frame, mirror);
  EXPECT_EQ(mirror.words(), screen.words());
  EXPECT_EQ(mirror.cursorRow(), 23);
  EXPECT_EQ(mirror.cursorCol(), 80);
  EXPECT_FALSE(mirror.cursorVisible());
  EXPECT_EQ(mirror.bells(), 2u) << "the mirror rings the bells the door rang";
  EXPECT_FALSE(reader.next());
}

TEST(MonitorFrame, ManyBellsAreCappedAtWhatOneByteHolds) {
  platform::TextScreen screen;
  MessageReader reader;
  reader.feed(encodeFrame(screen, 1000));
  auto m = reader.next();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->frame.bells, 255);
}

TEST(MonitorMessages, FollowOneAnotherInOneReadAndAcrossReads) {
  platform::TextScreen screen = sampleScreen();
  const std::string stream = encodeFrame(screen, 0) + encodeNotice("Node 3 is already being watched.") +
                             encodeFrame(platform::TextScreen{}, 0) + encodeEnded();
  // Every place the stream can be cut in two gives the same four messages.
  for (size_t cut : {size_t{0}, size_t{1}, size_t{4}, kFrameSize - 1, kFrameSize, kFrameSize + 1,
                     kFrameSize + 5, stream.size() - 1}) {
    // A fresh reader for each cut, so no bytes carry over. Cut 0 feeds an empty part first, three
    // cuts fall just before, on and just after the first frame's end, and kFrameSize + 5 falls
    // inside the notice.
    MessageReader reader;
    std::vector<char> types;
    std::string notice;
    for (const std::string& part : {stream.substr(0, cut), stream.substr(cut)}) {
      reader.feed(part);
      while (auto m = reader.next()) {
        types.push_back(m->type);
        if (m->type == kNotice) notice = m->text;
      }
    }
    EXPECT_EQ(types, (std::vector<char>{kFrame, kNotice, kFrame, kEnded})) << "cut at " << cut;
    EXPECT_EQ(notice, "Node 3 is already being watched.");
    EXPECT_FALSE(reader.broken());
  }
}

TEST(MonitorMessages, AnUnknownTypeBreaksTheStreamForGood) {
  MessageReader reader;
  // The end message behind the X is well formed and still must not come out, since the length of
  // an unknown message cannot be told.
  reader.feed("X" + encodeEnded());
  EXPECT_FALSE(reader.next());
  EXPECT_TRUE(reader.broken());
  reader.feed(encodeEnded());
  EXPECT_FALSE(reader.next()) << "nothing is read past garbage";
}

TEST(MonitorMessages, ANoticeIsCutToWhatItsLengthByteHolds) {
  MessageReader reader;
  // 300 letters are cut to 255. Were the other 45 sent too, the reader would take them for the
  // start of the next message.
  reader.feed(encodeNotice(std::string(300, 'n')) + encodeEnded());
  auto notice = reader.next();
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->text, std::string(255, 'n'));
  auto end = reader.next();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->type, kEnded) << "the stream stays in step after a long notice";
}

TEST(MonitorKeys, OrdinaryAndExtendedKeysSurviveAnySplit) {
  KeyReader reader;
  std::vector<std::string> keys;
  // The explicit length keeps the zero byte, at which a plain literal would end. An extended key
  // is 0 and a scan code, so these three bytes are two keys.
  reader.feed(std::string("a\0H", 3), keys);
  reader.feed(std::string("\0", 1), keys);
  EXPECT_EQ(keys.size(), 2u) << "a lone 0 waits for its scan code";
  // D completes the 0 held from the feed before; feed() appends, so the two earlier keys stay in
  // front.
  reader.feed("D\x1b\r", keys);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"a", std::string("\0H", 2), std::string("\0D", 2), "\x1b", "\r"}));
}

TEST(MonitorStatus, RoundTripsAndKeepsTheLineWhole) {
  const NodeStatus s{12, "Joe Caller", 47};
  EXPECT_EQ(encodeStatus(s), "12\t47\tJoe Caller\n");
  EXPECT_EQ(decodeStatus(encodeStatus(s)), s);
  // A name with the line's separators in it cannot break the line.
  EXPECT_EQ(decodeStatus(encodeStatus({1, "Bad\tName\r\nHere", 0})), (NodeStatus{1, "Bad Name  Here", 0}));
  // An empty name still makes a whole line, because both tabs are there.
  EXPECT_EQ(decodeStatus(encodeStatus({2, "", 0})), (NodeStatus{2, "", 0}));
}

TEST(MonitorStatus, RefusesLinesThatAreNotWhole) {
  // In turn: nothing at all, no newline, no second tab, a node that is no number, empty minutes, a
  // space after the digits, an empty node.
  for (const char* line :
       {"", "1\t2\tJoe", "1\t2\n", "x\t2\tJoe\n", "1\t\tJoe\n", "1 \t2\tJoe\n", "\t2\tJoe\n"})
    EXPECT_FALSE(decodeStatus(line)) << "'" << line << "'";
}

}  // namespace
}  // namespace grapplon::monitor
