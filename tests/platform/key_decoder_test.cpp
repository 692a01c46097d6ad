/*
 * Feeds terminal byte sequences to the key decoder with made-up times and compares the result with
 * PC key texts: a single character, or a zero byte and a scan code. Time matters because an escape
 * byte may be a key by itself or the start of a longer sequence, and a deadline settles which.
 * decode() plays the part of the input loop for most tests, while the deadline and random tests
 * drive the decoder directly. No test sleeps, since the clock is just a number passed in.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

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
  std::vector<std::string> keys;
  double t = 100.0;
  for (char c : bytes) {
    // The deadline comes before the byte, so an escape whose time has run out is delivered by
    // itself and cannot join up with the byte that follows.
    if (auto k = d.onDeadline(t)) keys.push_back(testing::visible(*k));
    if (auto k = d.onByte(static_cast<uint8_t>(c), t)) keys.push_back(testing::visible(*k));
    t += gap;
  }
  // One second is far beyond the escape timeout, so a sequence still unfinished is settled here,
  // as with a lone escape.
  if (auto k = d.onDeadline(t + 1.0)) keys.push_back(testing::visible(*k));
  EXPECT_FALSE(d.pending());
  return keys;
}

// Puts the expected key through the same readable form as decode(), so the two compare as plain
// strings.
std::string key(unsigned char scanCode) { return testing::visible(extendedKey(scanCode)); }

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct Case {
  const char* name;
  std::string bytes;
  std::vector<std::string> keys;
};
// The test framework finds this by argument type, so it must stay in the same namespace as Case;
// failures then show the name and not the raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class KeyDecoderCases : public ::testing::TestWithParam<Case> {};

TEST_P(KeyDecoderCases, GivesThePcKeys) {
  EXPECT_EQ(decode(GetParam().bytes), GetParam().keys) << testing::visible(GetParam().bytes);
}

using V = std::vector<std::string>;

// Some literals are split, as in "\x1b" "1", because a hex escape takes in all the hex digits
// after it. Dropped sequences are mostly followed by a plain letter, which shows that decoding
// picks up again at the right byte.
INSTANTIATE_TEST_SUITE_P(
    Terminals, KeyDecoderCases,
    ::testing::Values(
        Case{"Printable", "aZ7 ", V{"a", "Z", "7", " "}},
        Case{"EnterIsCarriageReturn", "\r\n", V{"\\r", "\\r"}},
        Case{"BackspaceFormsAreEight", std::string("\x7f\x08"), V{"\\x08", "\\x08"}},
        Case{"ControlKeysPass", "\x03\x09", V{"\\x03", "\\x09"}},
        Case{"XtermF1ToF4", "\x1bOP\x1bOQ\x1bOR\x1bOS", V{key(scan::kF1), key(scan::kF2), key(scan::kF3), key(scan::kF4)}},
        Case{"Vt220F1ToF5", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
             V{key(scan::kF1), key(scan::kF2), key(scan::kF3), key(scan::kF4), key(scan::kF5)}},
        Case{"F6ToF10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
             V{key(scan::kF6), key(scan::kF7), key(scan::kF8), key(scan::kF9), key(scan::kF10)}},
        Case{"F11F12", "\x1b[23~\x1b[24~", V{key(133), key(134)}},
        Case{"LinuxConsoleF1ToF5", "\x1b[[A\x1b[[E", V{key(scan::kF1), key(scan::kF5)}},
        Case{"ArrowsNormalMode", "\x1b[A\x1b[B\x1b[C\x1b[D", V{key(scan::kUp), key(scan::kDown), key(scan::kRight), key(scan::kLeft)}},
        Case{"ArrowsApplicationMode", "\x1bOA\x1bOD", V{key(scan::kUp), key(scan::kLeft)}},
        Case{"ModifiedArrowIsTheArrow", "\x1b[1;5A", V{key(scan::kUp)}},
        Case{"ShiftedFunctionKey", "\x1b[1;2P\x1b[15;2~", V{key(scan::kF1), key(scan::kF5)}},
        Case{"HomeEndForms", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
             V{key(scan::kHome), key(scan::kEnd), key(scan::kHome), key(scan::kEnd), key(scan::kHome), key(scan::kEnd),
               key(scan::kHome), key(scan::kEnd)}},
        Case{"InsDelPgUpPgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
             V{key(scan::kInsert), key(scan::kDelete), key(scan::kPageUp), key(scan::kPageDown)}},
        Case{"AltXAndAltN", "\x1bx\x1bX\x1bn", V{key(scan::kAltX), key(scan::kAltX), key(scan::kAltN)}},
        Case{"AltDigit", "\x1b" "1\x1b" "0", V{key(120), key(129)}},
        Case{"AltWithoutAPcCodeIsDropped", "\x1b;a", V{"a"}},
        Case{"LoneEscape", "\x1b", V{"\\e"}},
        Case{"EscapeEscape", "\x1b\x1b", V{"\\e", "\\e"}},
        Case{"EscapeThenF1", "\x1b\x1bOP", V{"\\e", key(scan::kF1)}},
        Case{"AltOAloneAtTheDeadline", "\x1bO", V{key(24)}},
        Case{"UnknownSequenceDropped", "\x1b[99~\x1b[qa", V{"a"}},
        Case{"ControlByteBreaksASequenceOff", "\x1b[1\rb", V{"\\r", "b"}},
        Case{"KeypadApplicationMode", "\x1bOp\x1bOy\x1bOM\x1bOk", V{"0", "9", "\\r", "+"}},
        Case{"Utf8ToCp437", "\xc3\xa9\xe2\x94\x80\xe2\x96\x88", V{"\\x82", "\\xC4", "\\xDB"}},
        Case{"Utf8WithoutCp437Dropped", "\xe2\x82\xacx", V{"x"}},  // the euro sign
        Case{"BrokenUtf8Dropped", "\xc3x\xa9y\xe0\x80\x80z", V{"x", "y", "z"}},
        Case{"OverlongSequenceDropped", "\x1b[" + std::string(40, '1') + "~q", V{"q"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(KeyDecoder, EscapeAndLetterAreAltOnlyWithinTheTimeout) {
  EXPECT_EQ(decode("\x1bx", 0.01), (V{key(scan::kAltX)}));
  // With 0.2 s between the bytes the deadline passes first, so the escape comes out alone and the
  // letter is an ordinary key.
  EXPECT_EQ(decode("\x1bx", 0.2), (V{"\\e", "x"}));
  EXPECT_EQ(decode("\x1b[A", 0.01), (V{key(scan::kUp)}));
}

TEST(KeyDecoder, LoneEscapeComesOutAtItsDeadlineNotBefore) {
  KeyDecoder d;
  EXPECT_FALSE(d.onByte(0x1b, 10.0));
  ASSERT_TRUE(d.deadline());
  EXPECT_DOUBLE_EQ(*d.deadline(), 10.0 + KeyDecoder::kEscTimeout);
  // Nothing at 10.02 and a key at 10.06 ties the timeout to between 0.02 and 0.06 s; changing the
  // constant beyond that means changing these times.
  EXPECT_FALSE(d.onDeadline(10.02));
  auto k = d.onDeadline(10.06);
  ASSERT_TRUE(k);
  EXPECT_EQ(*k, "\x1b");
  EXPECT_FALSE(d.deadline());
}

TEST(KeyDecoder, MetaBitIsAltOnAnEightBitTerminal) {
  // With the top bit removed, 0xF8 is 0x78, the letter x, and 0xEE is 0x6E, the letter n.
  EXPECT_EQ(decode("\xf8\xee", 0, KeyDecoder::HighBytes::meta), (V{key(scan::kAltX), key(scan::kAltN)}));
}

// Codes run on along a row of letters: q to p is 16 to 25, a to l is 30 to 38 and z to m is 44 to
// 50. Letter case makes no difference, and 0 means there is no code.
TEST(KeyDecoder, AltScanCodesFollowTheKeyboardRows) {
  EXPECT_EQ(altScanCode('q'), 16);
  EXPECT_EQ(altScanCode('P'), 25);
  EXPECT_EQ(altScanCode('a'), 30);
  EXPECT_EQ(altScanCode('l'), 38);
  EXPECT_EQ(altScanCode('z'), 44);
  EXPECT_EQ(altScanCode('m'), 50);
  EXPECT_EQ(altScanCode('['), 0);
}

// Any byte stream gives only PC key texts (one character, or 0 and a scan code), and
// nothing stays pending once its deadline has passed.
TEST(KeyDecoder, RandomBytesGiveOnlyPcKeys) {
  // A fixed seed gives the same stream on each run, so a failure can be repeated.
  std::mt19937 rng(1996);
  // Repeated characters raise their odds: escape stands here three times and the bracket twice, so
  // many picks begin or continue a sequence.
  const std::string alphabet = "\x1b\x1b\x1b[[O~;0123456789ABCDPQRSxXnN\r\x7f\xc3\xa9\xe2\x94";
  KeyDecoder d;
  double t = 0;
  auto check = [](const std::optional<std::string>& k) {
    if (!k) return;
    ASSERT_TRUE(k->size() == 1 || (k->size() == 2 && (*k)[0] == '\0')) << testing::visible(*k);
  };
  for (int i = 0; i < 200000; ++i) {
    // A quarter of the bytes are drawn from all 256 values, and the rest from the alphabet.
    const uint8_t b = (rng() % 4 == 0) ? static_cast<uint8_t>(rng() % 256) : alphabet[rng() % alphabet.size()];
    // About one gap in fifty outlasts the escape timeout, so sequences are also cut off at random
    // points.
    t += (rng() % 50 == 0) ? 0.2 : 0.001;
    check(d.onDeadline(t));
    check(d.onByte(b, t));
    // A failed ASSERT inside the lambda returns from the lambda alone, so the loop has to look for
    // the failure and stop itself.
    if (HasFatalFailure()) return;
  }
  check(d.onDeadline(t + 1));
  EXPECT_FALSE(d.pending());
}

}  // namespace
}  // namespace grapplon::platform
