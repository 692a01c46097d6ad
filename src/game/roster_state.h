// The game's view of the roster between screens: the one current record and the record
// numbers the screens share.
#pragma once

#include "roster/wrestler_record.h"

namespace grapplon::game {

struct RosterState {
  roster::WrestlerRecord current;
  int currentRecordNo = 0;
  int playerRecordNo = 0;
  int opponentRecordNo = 0;
  bool shareAvailable = true;
};

}  // namespace grapplon::game
