// The one escape-sequence recogniser: what it reports for every key form the door knows,
// at and past its bounds, for sequences left unfinished in each of its states, for ESC
// floods and for bytes that cannot continue a sequence.
#include "platform/escape_sequences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytes.h"

namespace grapplon::platform {
namespace {

// Everything the recogniser reports, one readable word each: text as itself, "ESC" for
// an ESC begun, "alone", "ESC x", "CSI<leader><params><$ intermediates> final", "SS3 ...",
// "~" after a sequence past a bound, "!" after one out of order, "broken" or "quiet" for
// a sequence abandoned.
class Recorder final : public EscapeHandler {
 public:
  std::vector<std::string> events;
  void plain(uint8_t b) override { events.push_back(testing::visible(std::string(1, static_cast<char>(b)))); }
  void escapeBegun() override { events.push_back("ESC"); }
  void escapeAlone() override { events.push_back("alone"); }
  void escaped(uint8_t b) override { events.push_back("ESC " + testing::visible(std::string(1, static_cast<char>(b)))); }
  void sequence(const EscapeSequence& s) override { events.push_back(describe(s)); }
  void abandoned(const EscapeSequence&, bool quiet) override { events.push_back(quiet ? "quiet" : "broken"); }

  static std::string describe(const EscapeSequence& s) {
    std::string d = s.kind == EscapeSequence::Kind::csi ? "CSI" : "SS3";
    if (s.leader != 0) d += s.leader;
    for (int i = 0; i < s.count; ++i) d += (i > 0 ? ";" : "") + std::to_string(s.params[static_cast<size_t>(i)]);
    if (s.intermediates > 0) d += "$" + std::to_string(s.intermediates);
    d += " ";
    d += static_cast<char>(s.final);
    if (s.overflowed) d += "~";
    if (s.malformed) d += "!";
    return d;
  }
};

using V = std::vector<std::string>;

// Feeds `bytes` at `gap` seconds apart (a "|" in them stands for a second of quiet
// instead of a byte), with the key consumers' options.
V recognise(std::string_view bytes, EscapeRecogniser::Options options = {.quietSeconds = 0.5,
                                                                         .linuxFunctionKeys = true},
            double gap = 0.001) {
  EscapeRecogniser r(options);
  Recorder rec;
  double t = 1000;
  for (char c : bytes) {
    if (c == '|') {
      t += 1.0;
      continue;
    }
    r.feed(static_cast<uint8_t>(c), t, rec);
    t += gap;
  }
  return rec.events;
}

struct Case {
  const char* name;
  std::string bytes;
  V events;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Recognised : public ::testing::TestWithParam<Case> {};

TEST_P(Recognised, AsTheConsumersAreTold) {
  EXPECT_EQ(recognise(GetParam().bytes), GetParam().events) << testing::visible(GetParam().bytes);
}

const std::string kEsc = "\x1b";

INSTANTIATE_TEST_SUITE_P(
    Table, Recognised,
    ::testing::Values(
        // Every key form the door reads.
        Case{"Text", "aZ\r", V{"a", "Z", "\\r"}},
        Case{"XtermFKeysAndApplicationArrows", kEsc + "OP" + kEsc + "OA", V{"ESC", "SS3 P", "ESC", "SS3 A"}},
        Case{"Vt220Tilde", kEsc + "[11~" + kEsc + "[3~", V{"ESC", "CSI11 ~", "ESC", "CSI3 ~"}},
        Case{"Arrows", kEsc + "[A" + kEsc + "[D", V{"ESC", "CSI A", "ESC", "CSI D"}},
        Case{"Modified", kEsc + "[1;5A" + kEsc + "[15;2~", V{"ESC", "CSI1;5 A", "ESC", "CSI15;2 ~"}},
        Case{"ModifiedSs3", kEsc + "O2P", V{"ESC", "SS32 P"}},
        Case{"LinuxConsoleFKeys", kEsc + "[[A" + kEsc + "[[E", V{"ESC", "CSI[ A", "ESC", "CSI[ E"}},
        Case{"ShiftTabAndKeypad", kEsc + "[Z" + kEsc + "Op", V{"ESC", "CSI Z", "ESC", "SS3 p"}},
        Case{"EscapeAndALetter", kEsc + "x" + kEsc + "\x7f", V{"ESC", "ESC x", "ESC", "ESC \\x7F"}},
        Case{"EscapeEscape", kEsc + kEsc + "[B", V{"ESC", "alone", "ESC", "CSI B"}},
        Case{"PrivateModes", kEsc + "[?25l" + kEsc + "[=7h", V{"ESC", "CSI?25 l", "ESC", "CSI=7 h"}},
        Case{"OmittedParameters", kEsc + "[;5H" + kEsc + "[m", V{"ESC", "CSI0;5 H", "ESC", "CSI m"}},
        // The bounds: sixteen parameters and 9999 are taken, one more is past the bound,
        // and a sequence past it is still read whole to its final byte.
        Case{"SixteenParameters", kEsc + "[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16m",
             V{"ESC", "CSI1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16 m"}},
        Case{"SeventeenParameters", kEsc + "[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17mZ",
             V{"ESC", "CSI1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16 m~", "Z"}},
        Case{"ValueAtTheBound", kEsc + "[9999;0009999A", V{"ESC", "CSI9999;9999 A"}},
        Case{"ValuePastTheBound", kEsc + "[10000AZ", V{"ESC", "CSI9999 A~", "Z"}},
        Case{"TwoIntermediatesThree", kEsc + "[1 $q" + kEsc + "[1 $$q",
             V{"ESC", "CSI1$2 q", "ESC", "CSI1$2 q~"}},
        Case{"FiveThousandParameters",
             kEsc + "[" + [] {
               std::string s;
               for (int i = 0; i < 5000; ++i) s += "1;";
               return s;
             }() + "mZed",
             V{"ESC", "CSI1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1 m~", "Z", "e", "d"}},
        Case{"SeventeenDigits", kEsc + "[" + std::string(17, '7') + "AZed", V{"ESC", "CSI9999 A~", "Z", "e", "d"}},
        // Out of order: still read to the final byte, marked.
        Case{"ParameterAfterIntermediate", kEsc + "[1$2m", V{"ESC", "CSI1$1 m!"}},
        Case{"MarkerInside", kEsc + "[1?m", V{"ESC", "CSI1 m!"}},
        Case{"SubParameter", kEsc + "[38:5m", V{"ESC", "CSI38;5 m!"}},
        // Unfinished, in every state, then quiet, then text: the text is text.
        Case{"QuietAfterEsc", kEsc + "|Zed", V{"ESC", "alone", "Z", "e", "d"}},
        Case{"QuietAfterCsi", kEsc + "[|Zed", V{"ESC", "quiet", "Z", "e", "d"}},
        Case{"QuietAfterSs3", kEsc + "O|Zed", V{"ESC", "quiet", "Z", "e", "d"}},
        Case{"QuietInTheParameters", kEsc + "[1;|Zed", V{"ESC", "quiet", "Z", "e", "d"}},
        Case{"QuietAfterAMarker", kEsc + "[?|Zed", V{"ESC", "quiet", "Z", "e", "d"}},
        Case{"QuietAfterAnIntermediate", kEsc + "[1$|Zed", V{"ESC", "quiet", "Z", "e", "d"}},
        Case{"QuietAfterTheLinuxLeader", kEsc + "[[|Zed", V{"ESC", "quiet", "Z", "e", "d"}},
        Case{"QuietWhileOverflowing", kEsc + "[" + std::string(30, '1') + "|Zed", V{"ESC", "quiet", "Z", "e", "d"}},
        // Bytes that cannot continue a sequence.
        Case{"ControlBreaksOff", kEsc + "[1\rb", V{"ESC", "broken", "\\r", "b"}},
        Case{"NulBreaksOff", kEsc + "[1" + std::string(1, '\0') + "A", V{"ESC", "broken", "\\x00", "A"}},
        Case{"NulAfterEsc", kEsc + std::string(1, '\0'), V{"ESC", "alone", "\\x00"}},
        Case{"HighByteBreaksOff", kEsc + "[1\x9b" "A", V{"ESC", "broken", "\\x9B", "A"}},
        Case{"Csi8BitIsNoIntroducer", "\x9b" "1m", V{"\\x9B", "1", "m"}},
        Case{"HighByteAfterEsc", kEsc + "\xc3\xa9", V{"ESC", "alone", "\\xC3", "\\xA9"}},
        Case{"CancelAndSubstitute", kEsc + "[1\x18" "A" + kEsc + "[2\x1a" "B" + kEsc + "\x18" "C",
             V{"ESC", "broken", "A", "ESC", "broken", "B", "ESC", "C"}},
        Case{"DelIsIgnoredInside", kEsc + "[1\x7f" "A", V{"ESC", "CSI1 A"}},
        Case{"EscRestartsASequence", kEsc + "[1" + kEsc + "[2A", V{"ESC", "broken", "ESC", "CSI2 A"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(EscapeRecogniser, AnEscFloodLeavesOnlyTheLastEscToStartASequence) {
  const V events = recognise(std::string(10000, '\x1b') + "[A" + std::string(3, '\x1b') + "|x");
  ASSERT_EQ(events.size(), 1 + 2 * 9999 + 1 + 7u);
  EXPECT_EQ(events[events.size() - 9], "ESC");
  EXPECT_EQ(events[events.size() - 8], "CSI A");
  EXPECT_EQ(V(events.end() - 7, events.end()), (V{"ESC", "alone", "ESC", "alone", "ESC", "alone", "x"}));
}

TEST(EscapeRecogniser, BytesCloserThanTheQuietIntervalKeepASequenceGoingAndItsDeadlineMoves) {
  EXPECT_EQ(recognise(kEsc + "[15;2~", {.quietSeconds = 0.5}, 0.4), (V{"ESC", "CSI15;2 ~"}))
      << "each byte within the interval of the one before";
  EscapeRecogniser r({.quietSeconds = 0.5});
  Recorder rec;
  EXPECT_FALSE(r.deadline());
  r.feed(0x1b, 10.0, rec);
  ASSERT_TRUE(r.deadline());
  EXPECT_DOUBLE_EQ(*r.deadline(), 10.5);
  r.feed('[', 10.25, rec);
  EXPECT_DOUBLE_EQ(*r.deadline(), 10.75);
  r.expire(10.75, rec);
  EXPECT_TRUE(r.inSequence()) << "not before the interval has passed";
  r.expire(10.76, rec);
  EXPECT_FALSE(r.inSequence());
  EXPECT_EQ(rec.events, (V{"ESC", "quiet"}));
  EXPECT_FALSE(r.deadline());
}

TEST(EscapeRecogniser, WithoutAQuietIntervalASequenceWaitsForItsBytes) {
  EXPECT_EQ(recognise(kEsc + "[1|;31m", {}), (V{"ESC", "CSI1;31 m"}));
  EXPECT_EQ(recognise(kEsc + "[[A", {}), (V{"ESC", "CSI [", "A"}))
      << "the Linux console's form is read only for keys";
}

}  // namespace
}  // namespace grapplon::platform
