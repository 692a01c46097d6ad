// Wrestler creation: the questions a new caller answers, and the new record appended.
#pragma once

#include "door/door_context.h"
#include "game/roster_state.h"

namespace grapplon::game {

// What a caller is told whose wrestler was made on another node while this one was
// being made; the wrestler's ring name follows on the next line.
inline constexpr const char* kAlreadyCreated = " You already have a wrestler, made on another node just now:";

// Runs the dialogue, appends the record, sets currentRecordNo and playerRecordNo.
void createWrestler(door::DoorContext& ctx, RosterState& state);

}  // namespace grapplon::game
