// The lean line's figures: the bytes of a whole scripted match, of a typed key's echo, of
// a pasted paragraph's echo and of a scoreboard page under the lean line, beside the door's
// exact stream, and the screens of the two compared at every wait (libvterm, 24 and 25
// rows). Played in process on the Release game code (bench/in_process_visit.h).
#pragma once

#include <string>
#include <vector>

#include "verdict.h"

namespace grapplon::bench {

// `wholeProcessMatch`: the same match's bytes as the built door sent them (the
// whole-process figure), which the in-process exact match must equal.
void measureLeanLine(const std::string& wholeProcessMatch, std::vector<Figure>& out);

}  // namespace grapplon::bench
