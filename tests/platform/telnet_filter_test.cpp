/*
 * Checks the filter that strips Telnet commands from a caller's input and escapes the output sent
 * back. Input is appended to a string the test supplies, and an unfinished command or line end is
 * remembered in the filter between calls. Escaping and the opening negotiation are static and need
 * no such state.
 */
#include "platform/telnet_filter.h"

#include <gtest/gtest.h>

#include "support/bytes.h"

namespace grapplon::platform {
namespace {

struct FilterCase {
  const char* name;
  std::string wire;
  std::string taken;
};

class TelnetInput : public ::testing::TestWithParam<FilterCase> {};

TEST_P(TelnetInput, TakesOnlyTheCallersData) {
  TelnetFilter f;
  std::string out;
  f.input(GetParam().wire, out);
  EXPECT_SENT(out, GetParam().taken);
}

// A std::string, so that + can join it to the literals around it.
const std::string kIac = "\xFF";
// A CR swallows one NUL or LF after it, while a lone LF passes. In cr_cr the second CR is data and
// swallows the LF itself, leaving two CRs.
INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetInput,
    ::testing::Values(FilterCase{"plain", "abc", "abc"},
                      FilterCase{"option", "a" + kIac + "\xFB\x01" + "b", "ab"},
                      FilterCase{"do_dont", kIac + "\xFD\x03" + kIac + "\xFE\x22" + "x", "x"},
                      FilterCase{"subnegotiation", "1" + kIac + "\xFA\x18\x00VT100" + kIac + "\xF0" + "2", "12"},
                      FilterCase{"iac_inside_sub", kIac + "\xFA\x1F" + kIac + kIac + "\x50" + kIac + "\xF0" + "z", "z"},
                      FilterCase{"two_byte_command", "q" + kIac + "\xF1" + "r", "qr"},
                      FilterCase{"escaped_255", "a" + kIac + kIac + "b", "a\xFF" "b"},
                      FilterCase{"cr_nul", std::string("x\r\0y", 4), "x\ry"},
                      FilterCase{"cr_lf", "x\r\ny", "x\ry"},
                      FilterCase{"lone_lf", "x\ny", "x\ny"},
                      FilterCase{"cr_cr", "\r\r\n", "\r\r"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each read ends at an awkward point: after the 255, inside the subnegotiation, before its closing
// byte, and between CR and NUL.
TEST(TelnetFilter, KeepsItsStateAcrossReads) {
  TelnetFilter f;
  std::string out;
  f.input("a\xFF", out);
  f.input("\xFA\x18", out);
  f.input("junk\xFF", out);
  // The literal is split because a hex escape would take the b as another digit.
  f.input("\xF0" "b\r", out);
  f.input(std::string(1, '\0') + "c", out);
  EXPECT_SENT(out, "ab\rc");
}

TEST(TelnetFilter, DoublesByte255OnOutput) {
  EXPECT_SENT(TelnetFilter::escapeOutput("a\xFF" "b\xFF\xFF"), "a\xFF\xFF" "b\xFF\xFF\xFF\xFF");
}

TEST(TelnetFilter, ServerOffersEchoSuppressGoAheadAndBinary) {
  std::string n = TelnetFilter::serverNegotiation();
  EXPECT_NE(n.find("\xFF\xFB\x01"), std::string::npos);
  EXPECT_NE(n.find("\xFF\xFB\x03"), std::string::npos);
  EXPECT_NE(n.find("\xFF\xFB" + std::string(1, '\0')), std::string::npos);
}

}  // namespace
}  // namespace grapplon::platform
