/*
 * Feeds terminal bytes to the key decoder and checks the PC keys it appends to a queue. Time is an
 * argument of each call, so the tests set the pace between bytes themselves and never sleep. The
 * table and the pacing checks go through decode, which compares keys as readable text; the
 * deadline and random-stream tests drive a decoder directly, to see its state between bytes. In
 * both, the deadline is looked at before the next byte is fed, because a late byte must not join
 * an ESC that has already timed out.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "platform/local_console.h"
#include "support/bytes.h"

namespace grapplon::platform {
namespace {

// Feeds `bytes` one every `gap` seconds, as the front end does (deadline first), then
// lets a second pass; returns the keys, made readable.
std::vector<std::string> decode(std::string_view bytes, double gap = 0.0,
                                KeyDecoder::HighBytes high = KeyDecoder::HighBytes::utf8) {
  KeyDecoder d(high);
  std::deque<Key> keys;
  double t = 100.0;
  for (char c : bytes) {
    d.onDeadline(t, keys);
    d.onByte(static_cast<uint8_t>(c), t, keys);
    t += gap;
  }
  // One second is well past the escape timeout, so a trailing ESC or an unfinished sequence is
  // settled here, and nothing may stay pending after it.
  d.onDeadline(t + 1.0, keys);
  EXPECT_FALSE(d.pending());
  std::vector<std::string> shown;
  for (const Key k : keys) shown.push_back(testing::visible(keyText(k)));
  return shown;
}

// Puts an expected key through the same conversion as decode's results, so that both sides of a
// comparison are text.
std::string key(Key k) { return testing::visible(keyText(k)); }

// The expected keys are in visible form: a carriage return is written "\\r", and a key with a scan
// code is made with key().
struct Case {
  const char* name;
  std::string bytes;
  std::vector<std::string> keys;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class KeyDecoderCases : public ::testing::TestWithParam<Case> {};

TEST_P(KeyDecoderCases, GivesThePcKeys) {
  EXPECT_EQ(decode(GetParam().bytes), GetParam().keys) << testing::visible(GetParam().bytes);
}

using V = std::vector<std::string>;

// Literals are split, as in "\x1b" "1", where a digit follows a hex escape, since the compiler
// would otherwise read the digit as part of the escape. In BrokenUtf8Dropped, C3 wants a
// continuation byte and gets x, so C3 is dropped and x kept; the lone A9 is dropped before y; E0
// 80 80 is an overlong form and is dropped before z.
INSTANTIATE_TEST_SUITE_P(
    Terminals, KeyDecoderCases,
    ::testing::Values(
        Case{"Printable", "aZ7 ", V{"a", "Z", "7", " "}},
        Case{"EnterIsCarriageReturn", "\r\n", V{"\\r", "\\r"}},
        Case{"BackspaceFormsAreEight", std::string("\x7f\x08"), V{"\\x08", "\\x08"}},
        Case{"ControlKeysPass", "\x03\x09", V{"\\x03", "\\x09"}},
        Case{"XtermF1ToF4", "\x1bOP\x1bOQ\x1bOR\x1bOS", V{key(Key::f1), key(Key::f2), key(Key::f3), key(Key::f4)}},
        Case{"Vt220F1ToF5", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
             V{key(Key::f1), key(Key::f2), key(Key::f3), key(Key::f4), key(Key::f5)}},
        Case{"F6ToF10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
             V{key(Key::f6), key(Key::f7), key(Key::f8), key(Key::f9), key(Key::f10)}},
        Case{"F11F12", "\x1b[23~\x1b[24~", V{key(Key::f11), key(Key::f12)}},
        Case{"LinuxConsoleF1ToF5", "\x1b[[A\x1b[[E", V{key(Key::f1), key(Key::f5)}},
        Case{"ArrowsNormalMode", "\x1b[A\x1b[B\x1b[C\x1b[D", V{key(Key::up), key(Key::down), key(Key::right), key(Key::left)}},
        Case{"ArrowsApplicationMode", "\x1bOA\x1bOD", V{key(Key::up), key(Key::left)}},
        Case{"ModifiedArrowIsTheArrow", "\x1b[1;5A", V{key(Key::up)}},
        Case{"ShiftedFunctionKey", "\x1b[1;2P\x1b[15;2~", V{key(Key::f1), key(Key::f5)}},
        Case{"HomeEndForms", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
             V{key(Key::home), key(Key::end), key(Key::home), key(Key::end), key(Key::home), key(Key::end),
               key(Key::home), key(Key::end)}},
        Case{"InsDelPgUpPgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
             V{key(Key::insert), key(Key::del), key(Key::pageUp), key(Key::pageDown)}},
        Case{"AltXAndAltN", "\x1bx\x1bX\x1bn", V{key(Key::altX), key(Key::altX), key(Key::altN)}},
        Case{"AltDigit", "\x1b" "1\x1b" "0", V{key(Key::alt1), key(Key::alt0)}},
        Case{"AltWithoutAPcCodeIsDropped", "\x1b;a", V{"a"}},
        Case{"LoneEscape", "\x1b", V{"\\e"}},
        Case{"EscapeEscape", "\x1b\x1b", V{"\\e", "\\e"}},
        Case{"EscapeThenF1", "\x1b\x1bOP", V{"\\e", key(Key::f1)}},
        Case{"AltOAloneAtTheDeadline", "\x1bO", V{key(Key::altO)}},
        Case{"UnknownSequenceDropped", "\x1b[99~\x1b[qa", V{"a"}},
        Case{"ControlByteBreaksASequenceOff", "\x1b[1\rb", V{"\\r", "b"}},
        Case{"KeypadApplicationMode", "\x1bOp\x1bOy\x1bOM\x1bOk", V{"0", "9", "\\r", "+"}},
        Case{"Utf8ToCp437", "\xc3\xa9\xe2\x94\x80\xe2\x96\x88", V{"\\x82", "\\xC4", "\\xDB"}},
        Case{"Utf8WithoutCp437Dropped", "\xe2\x82\xacx", V{"x"}},  // the euro sign
        Case{"BrokenUtf8Dropped", "\xc3x\xa9y\xe0\x80\x80z", V{"x", "y", "z"}},
        Case{"OverlongSequenceDropped", "\x1b[" + std::string(40, '1') + "~q", V{"q"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(KeyDecoder, EscapeAndLetterAreAltOnlyWithinTheTimeout) {
  EXPECT_EQ(decode("\x1bx", 0.01), (V{key(Key::altX)}));
  // At 0.2 s the deadline call before x finds the ESC expired and releases it alone, so x comes
  // out as a plain letter.
  EXPECT_EQ(decode("\x1bx", 0.2), (V{"\\e", "x"}));
  EXPECT_EQ(decode("\x1b[A", 0.01), (V{key(Key::up)}));
}

TEST(KeyDecoder, LoneEscapeComesOutAtItsDeadlineNotBefore) {
  KeyDecoder d;
  std::deque<Key> keys;
  d.onByte(0x1b, 10.0, keys);
  EXPECT_TRUE(keys.empty());
  ASSERT_TRUE(d.deadline());
  // The deadline runs from the time given with the byte. The probes at 10.02 and 10.06 lie on
  // either side of it, so they hold only while kEscTimeout is between 0.02 and 0.06 s.
  EXPECT_DOUBLE_EQ(*d.deadline(), 10.0 + KeyDecoder::kEscTimeout);
  d.onDeadline(10.02, keys);
  EXPECT_TRUE(keys.empty());
  d.onDeadline(10.06, keys);
  EXPECT_EQ(keys, (std::deque<Key>{characterKey(0x1b)}));
  EXPECT_FALSE(d.deadline());
}

TEST(KeyDecoder, MetaBitIsAltOnAnEightBitTerminal) {
  // The high bit marks Alt and the other seven give the letter: F8 less 80 is 78, x, and EE less
  // 80 is 6E, n.
  EXPECT_EQ(decode("\xf8\xee", 0, KeyDecoder::HighBytes::meta), (V{key(Key::altX), key(Key::altN)}));
}

// Codes count up along each row of letters: q is 16 and p, nine keys on, is 25; a is 30 and l 38;
// z is 44 and m 50. Case makes no difference, and a character without an Alt code gives Key::none.
TEST(KeyDecoder, AltScanCodesFollowTheKeyboardRows) {
  EXPECT_EQ(scanCode(altKey('q')), 16);
  EXPECT_EQ(scanCode(altKey('P')), 25);
  EXPECT_EQ(scanCode(altKey('a')), 30);
  EXPECT_EQ(scanCode(altKey('l')), 38);
  EXPECT_EQ(scanCode(altKey('z')), 44);
  EXPECT_EQ(scanCode(altKey('m')), 50);
  EXPECT_EQ(altKey('['), Key::none);
}

// Any byte stream gives only PC key texts (one character, or 0 and a scan code), and
// nothing stays pending once its deadline has passed.
TEST(KeyDecoder, RandomBytesGiveOnlyPcKeys) {
  // A fixed seed gives the same stream on every run, so a failure can be repeated.
  std::mt19937 rng(1996);
  // Rich in ESC, brackets, digits, final letters and pieces of UTF-8, so that random picks often
  // form real or nearly real sequences.
  const std::string alphabet = "\x1b\x1b\x1b[[O~;0123456789ABCDPQRSxXnN\r\x7f\xc3\xa9\xe2\x94";
  KeyDecoder d;
  double t = 0;
  std::deque<Key> keys;
  // Clears the queue after checking it, so each key is looked at once. An ASSERT here leaves only
  // the lambda, which is why the loop asks HasFatalFailure afterwards.
  auto check = [&keys] {
    for (const Key k : keys) {
      const std::string text = keyText(k);
      ASSERT_TRUE(text.size() == 1 || (text.size() == 2 && text[0] == '\0')) << testing::visible(text);
    }
    keys.clear();
  };
  for (int i = 0; i < 200000; ++i) {
    // About one byte in four is drawn from all 256 values, the rest from the alphabet.
    const uint8_t b = (rng() % 4 == 0) ? static_cast<uint8_t>(rng() % 256) : alphabet[rng() % alphabet.size()];
    // About one step in fifty jumps 0.2 s, past the escape timeout, so sequences also expire
    // halfway; the other steps are 1 ms and keep them going.
    t += (rng() % 50 == 0) ? 0.2 : 0.001;
    d.onDeadline(t, keys);
    d.onByte(b, t, keys);
    check();
    if (HasFatalFailure()) return;
  }
  d.onDeadline(t + 1, keys);
  check();
  EXPECT_FALSE(d.pending());
}

}  // namespace
}  // namespace grapplon::platform
