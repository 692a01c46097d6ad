/*
 * Drives a console without a real display: text goes through write or writeDevice into screen
 * cells that the tests read back, and keys come from a queue that a front end refills. A scripted
 * front end stands behind it where the tests count how often the console turns to it. The last two
 * tests need no console and check the CP437 conversions in both directions.
 */
#include "platform/local_console.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace grapplon::platform {
namespace {

// A front end that hands out scripted keys and counts what the console asks of it.
class ScriptedFrontEnd final : public ConsoleFrontEnd {
 public:
  // The counters belong to the test, because the console owns the front end and the test keeps no
  // pointer to it.
  explicit ScriptedFrontEnd(std::deque<Key> ready, int* presents, int* collects)
      : ready_(std::move(ready)), presents_(presents), collects_(collects) {}
  void present(const TextScreen&) override { ++*presents_; }
  void collectKeys(std::deque<Key>& keys) override {
    ++*collects_;
    // The first call hands over the whole script, so later calls count but add nothing.
    while (!ready_.empty()) {
      keys.push_back(ready_.front());
      ready_.pop_front();
    }
  }
  WaitHandle inputHandle() const override { return 42; }

 private:
  std::deque<Key> ready_;
  int* presents_;
  int* collects_;
};

TEST(LocalConsole, StartsWithTheWindowAboveTheStatusRows) {
  LocalConsole console;
  EXPECT_EQ(console.screen().windowTop(), 1);
  EXPECT_EQ(console.screen().windowBottom(), 23);
  console.screen().putAt(24, 1, "status", 0x70);
  console.setColour(14, 1);
  console.clear();
  EXPECT_EQ(console.screen().cell(24, 1).ch, 's');
  // Clearing fills the window with the current colour, 14 + 1 * 16 = 0x1E, and stops above row 24.
  EXPECT_EQ(console.screen().cell(23, 1), (Cell{' ', 0x1E}));
}

TEST(LocalConsole, TheDeviceInterpretsSequencesPlainWriteDoesNot) {
  LocalConsole console;
  console.writeDevice("\x1b[3;5H\x1b[1;33;44mHi");
  // Bold raises colour 33 from 6 to 14, and 44 is background 1, hence 0x1E again.
  EXPECT_EQ(console.screen().cell(3, 5), (Cell{'H', 0x1E}));
  console.locate(6, 1);
  console.setColour(7, 0);
  console.write("\x1b[2J");
  EXPECT_EQ(console.screen().cell(6, 1), (Cell{27, 0x07}));  // ESC drawn as its glyph
  EXPECT_EQ(console.screen().cell(6, 2).ch, '[');
  EXPECT_EQ(console.screen().cell(3, 5).ch, 'H');  // nothing was cleared
}

TEST(LocalConsole, KeysComeInOrderQueueFirstThenTheFrontEnd) {
  int presents = 0, collects = 0;
  LocalConsole console(std::make_unique<ScriptedFrontEnd>(
      std::deque<Key>{Key::f5, characterKey('q')}, &presents, &collects));
  console.pushKeys("ab");
  EXPECT_EQ(console.readKey(), characterKey('a'));
  EXPECT_EQ(console.readKey(), characterKey('b'));
  EXPECT_EQ(collects, 0);  // the queue was not empty
  EXPECT_TRUE(console.keyWaiting());
  // An extended key's text is a NUL and a scan code; the explicit length keeps the NUL from ending
  // the string.
  EXPECT_EQ(keyText(console.readKey()), std::string("\0\x3f", 2));
  EXPECT_EQ(console.readKey(), characterKey('q'));
  EXPECT_FALSE(console.keyWaiting());
  EXPECT_EQ(console.readKey(), Key::none);
  EXPECT_EQ(console.inputHandle(), 42);
  console.present();
  EXPECT_EQ(presents, 1);
}

TEST(LocalConsole, WithoutAFrontEndItIsHeadless) {
  LocalConsole console(nullptr);
  EXPECT_FALSE(console.frontEnd().interactive());
  EXPECT_EQ(console.inputHandle(), kNoWaitHandle);
  console.present();
  console.setFrontEnd(nullptr);
  console.pushKey(Key::altX);
  EXPECT_EQ(keyText(console.readKey()), std::string("\0\x2d", 2));
}

TEST(Cp437, EveryByteRoundTripsThroughUnicode) {
  // Two bytes sharing one code point would fail here, since only one could come back.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<uint8_t>(b))), b) << b;
  EXPECT_EQ(cp437ToUnicode(0xDB), U'\u2588');
  EXPECT_EQ(cp437ToUnicode(0xC9), U'\u2554');
  EXPECT_EQ(cp437ToUnicode(0x01), U'\u263A');
  EXPECT_EQ(unicodeToCp437(U'\u20AC'), -1);  // the euro sign has no CP437 byte
}

TEST(Cp437, Utf8KeepsControlsForAStreamOrDrawsThem) {
  EXPECT_EQ(cp437ToUtf8("\x1b[1m\xc9\xcd\xbb\r\n"), "\x1b[1m\u2554\u2550\u2557\r\n");
  // With false, control codes become their glyphs.
  EXPECT_EQ(cp437ToUtf8("\x01\x7f", false), "\u263A\u2302");
  EXPECT_EQ(cp437ToUtf8("\x01\x7f", true), "\x01\x7f");
  EXPECT_EQ(cp437ToUtf8("\x82\xff"), "\u00E9\u00A0");
}

}  // namespace
}  // namespace grapplon::platform
