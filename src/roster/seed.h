// Seeding the roster with the two computer wrestlers when the game directory has none.
#pragma once

#include <filesystem>

namespace grapplon::roster {

// True when a file named player.dat (any letter case) is in the game directory.
bool rosterExists(const std::filesystem::path& gameDir);
// Writes records 1 and 2 as the game directory's new player.dat. Returns true when this
// call seeded it; false, changing nothing, when a roster appeared meanwhile.
bool writeSeededRoster(const std::filesystem::path& gameDir);

}  // namespace grapplon::roster
