// The in-process figures: roster look-up, result recording and the scoreboard on large
// rosters, run as Google Benchmark benchmarks. Each returns seconds per operation.
#pragma once

#include <map>
#include <string>

namespace grapplon::bench {

// Runs the micro-benchmarks (Google Benchmark prints its own table as it goes) and
// returns the real time per iteration of each, in seconds, by benchmark name.
std::map<std::string, double> runMicroBenchmarks(int argc, char** argv);

}  // namespace grapplon::bench
