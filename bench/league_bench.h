// The league's in-process figures: import of a packet carrying 10,000 wrestlers, and the
// export after 1,000 matches on a board of 10,000 wrestlers; and a whole-process one:
// `grapplon --league import` with a 1 GiB junk file in the inbound beside a good packet.
#pragma once

#include <vector>

#include "verdict.h"

namespace grapplon::bench {

void registerLeagueBenchmarks();
// The import beside the junk file: its time and its peak memory, each beside its target.
void measureOversizeImport(std::vector<Figure>& out);

}  // namespace grapplon::bench
