/*
 * Maps a refusal reason to its word through one table, and a packet's read failure to the reason
 * it is refused for.
 */
#include "league/refusal.h"

#include <array>
#include <utility>

namespace grapplon::league {

namespace {

// A new reason needs a row here and a larger array size; without a row, refusalName gives "?".
constexpr std::array<std::pair<Refusal, const char*>, 10> kNames{{
    {Refusal::corrupt, "corrupt"},
    {Refusal::forged, "forged"},
    {Refusal::future, "future"},
    {Refusal::league, "league"},
    {Refusal::staleEpoch, "stale-epoch"},
    {Refusal::unknown, "unknown"},
    {Refusal::wrongLink, "wrong-link"},
    {Refusal::replay, "replay"},
    {Refusal::duplicate, "duplicate"},
    {Refusal::oversize, "oversize"},
}};

}  // namespace

const char* refusalName(Refusal reason) {
  for (const auto& [r, name] : kNames)
    if (r == reason) return name;
  return "?";
}

Refusal refusalOf(ReadFailure failure) {
  // A failure of none comes out as corrupt too, so ask only about a read that failed.
  switch (failure) {
    case ReadFailure::forged: return Refusal::forged;
    case ReadFailure::future: return Refusal::future;
    case ReadFailure::none:
    case ReadFailure::corrupt: break;
  }
  return Refusal::corrupt;
}

}  // namespace grapplon::league
