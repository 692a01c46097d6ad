// The telnet layer between a socket and the door, as a byte-level state machine: IAC
// commands and sub-negotiations are taken out of the input, CR NUL and CR LF are read as
// one CR, and byte 255 is doubled on output. It knows nothing of carrier or the clock.
#pragma once

#include <string>
#include <string_view>

namespace grapplon::platform {

namespace telnet {
inline constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251,
                               kSb = 250, kSe = 240;
inline constexpr unsigned char kOptBinary = 0, kOptEcho = 1, kOptSuppressGoAhead = 3;
}  // namespace telnet

class TelnetFilter {
 public:
  // The caller's bytes with the telnet protocol taken out, appended to `out`.
  void input(std::string_view bytes, std::string& out);
  // The door's bytes as they go on the wire (255 doubled).
  static std::string escapeOutput(std::string_view bytes);
  // What a door that is itself the telnet server offers at the start: it will echo, it
  // suppresses go-ahead, and both directions are binary.
  static std::string serverNegotiation();

 private:
  enum class State { data, cr, iac, option, sub, subIac };
  State state_ = State::data;
};

}  // namespace grapplon::platform
