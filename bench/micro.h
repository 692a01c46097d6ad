// The in-process figures: roster look-up, result recording and the scoreboard on large
// rosters, run as Google Benchmark benchmarks. Each returns seconds per operation.
#pragma once

#include <map>
#include <string>

namespace grapplon::bench {

// Runs the micro-benchmarks (Google Benchmark prints its own table as it goes) and
// returns the real time per iteration of each, in seconds, by benchmark name.
std::map<std::string, double> runMicroBenchmarks(int argc, char** argv);

// The roster's work at one size, in process on a real roster file of that many
// wrestlers (read from the page cache): the start-up look-up of the last record's owner,
// the scoreboard (to its first ranked page's pause, and whole, every pause answered at
// once), and the whole opponent list. Medians of a few runs, in seconds.
struct ScaleRow {
  int wrestlers = 0;
  double lookUp = 0, firstRankedPage = 0, wholeScoreboard = 0, opponentList = 0;
};
ScaleRow measureScaleAt(int wrestlers);

}  // namespace grapplon::bench
