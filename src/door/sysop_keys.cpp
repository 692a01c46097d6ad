#include "door/sysop_keys.h"

// First cut: no sysop key does anything yet.
namespace grapplon::door {

void sysopKey(DoorContext&, uint16_t) {}
void sysopShell(DoorContext&) {}
void sysopChat(DoorContext&) {}
void redrawScreen(DoorContext&, const display::SavedScreen&) {}

}  // namespace grapplon::door
