// The league's in-process figures: import of a packet carrying 10,000 wrestlers, and the
// export after 1,000 matches on a board of 10,000 wrestlers.
#pragma once

namespace grapplon::bench {

void registerLeagueBenchmarks();

}  // namespace grapplon::bench
