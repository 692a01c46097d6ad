// Why an inbound file is not taken: each reason names the folder under league/refused/
// it is moved to and the word in its log line, in one table.
#pragma once

#include "league/packet.h"

namespace grapplon::league {

enum class Refusal {
  corrupt,     // short, lengths that disagree, a check sum that fails, not a file
  forged,      // not sealed with the league key
  future,      // a newer format version or season: kept for after an upgrade
  league,      // another league's
  staleEpoch,  // an older season's
  unknown,     // from a board that is not (or no longer) in the league
  wrongLink,   // delivered by a link that may not deliver it, or by a caller without a password
  replay,      // a sequence number already applied, with other bytes
  duplicate,   // the same bytes again: information, not an alarm
  oversize,    // longer than any packet can be: never read
};

// "corrupt", "stale-epoch", "wrong-link" ...
const char* refusalName(Refusal reason);
Refusal refusalOf(ReadFailure failure);

}  // namespace grapplon::league
