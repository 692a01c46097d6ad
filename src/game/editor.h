// The sysop's roster editor, run on the local console only (the word EDITOR).
#pragma once

#include <string>
#include <string_view>

#include "door/door_context.h"
#include "platform/random.h"
#include "roster/player_file.h"

namespace grapplon::game {

// True when the command-line tail, with its leading blanks dropped and a-z in capitals
// (trailing blanks kept), is exactly "EDITOR".
bool isEditorCommand(std::string_view tail);

// The menu loop; returns when the sysop chooses Quit (the program then exits 0).
void runEditor(door::DoorContext& ctx, platform::RandomSource& rng);
// The two jobs of the menu. Each returns false, having changed nothing, when another
// node has the roster open. A delete also tells of a torn last record it dropped.
roster::CompactResult deleteUser(door::DoorContext& ctx);
bool addComputerWrestler(door::DoorContext& ctx, platform::RandomSource& rng);

// What the editor says on the menu after a delete that dropped a torn last record.
std::string tornRecordDropped(long long bytes);

// What the editor says when a node has the roster open.
inline constexpr std::string_view kRosterInUse =
    "The roster is in use by another node; try again when all nodes are down.";

}  // namespace grapplon::game
