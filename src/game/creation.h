// Wrestler creation: the questions a new caller answers, and the new record appended.
#pragma once

#include "door/door_context.h"
#include "roster/roster_state.h"

namespace grapplon::game {

// Runs the dialogue, appends the record, sets currentRecordNo and playerRecordNo.
void createWrestler(door::DoorContext& ctx, roster::RosterState& state);

}  // namespace grapplon::game
