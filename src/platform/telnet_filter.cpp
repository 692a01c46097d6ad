/*
 * Strips telnet commands from input one byte at a time and builds the bytes for output. The
 * parser's place is kept in state_ between calls, so a command split across two reads is still
 * recognised; each connection therefore needs its own filter.
 */
#include "platform/telnet_filter.h"

namespace grapplon::platform {

using namespace telnet;

void TelnetFilter::input(std::string_view bytes, std::string& out) {
  for (unsigned char b : bytes) {
    switch (state_) {
      case State::cr:
        // The CR has already been passed on. Any other byte is handled as data, so CR CR yields
        // two and CR IAC starts a command.
        state_ = State::data;
        if (b == 0 || b == '\n') break;  // CR NUL and CR LF are one CR
        [[fallthrough]];
      case State::data:
        if (b == kIac) {
          state_ = State::iac;
        } else {
          out.push_back(static_cast<char>(b));
          if (b == '\r') state_ = State::cr;
        }
        break;
      case State::iac:
        if (b == kIac) {
          out.push_back(static_cast<char>(kIac));
          state_ = State::data;
        } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
          state_ = State::option;
        } else if (b == kSb) {
          state_ = State::sub;
        } else {
          state_ = State::data;  // a two-byte command (NOP, GA, AYT ...)
        }
        break;
      case State::option:
        // The option byte is dropped whatever it is, and no reply is made.
        state_ = State::data;
        break;
      case State::sub:
        if (b == kIac) state_ = State::subIac;
        break;
      case State::subIac:
        // Only IAC SE ends the sub-negotiation; a doubled 255 inside it does not.
        state_ = b == kSe ? State::data : State::sub;
        break;
    }
  }
}

std::string TelnetFilter::escapeOutput(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char b : bytes) {
    out.push_back(static_cast<char>(b));
    if (b == kIac) out.push_back(static_cast<char>(kIac));
  }
  return out;
}

std::string TelnetFilter::serverNegotiation() {
  const unsigned char seq[] = {kIac, kWill, kOptEcho,   kIac, kWill, kOptSuppressGoAhead, kIac, kDo, kOptSuppressGoAhead,
                               kIac, kWill, kOptBinary, kIac, kDo,   kOptBinary};
  // The length is given because kOptBinary is 0: read as a C string, the 15 bytes would stop after
  // 11.
  return std::string(reinterpret_cast<const char*>(seq), sizeof seq);
}

}  // namespace grapplon::platform
