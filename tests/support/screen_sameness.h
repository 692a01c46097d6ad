// The sameness check of the lean line: two streams a caller could have received, each
// cut at the door's waits, fed side by side into libvterm, and the screens compared at
// every wait, cell for cell and cursor. The tests and the bench share it.
#pragma once

#include <string>
#include <vector>

#include "support/vterm_screen.h"

namespace grapplon::testing {

// What the pieces are: the door's CP437 stream (shown as a host that turns it into
// UTF-8 for its caller shows it), or UTF-8 as a /UTF8 line sends it.
enum class Coding { cp437, utf8 };

// The cells of rows 1..`rows` that show differently (a blank shows only its background
// and blink; anything else its character, colours and blink), and the cursor as one
// more when it stands elsewhere. `first` gets the first difference, readable.
int differingCells(const VtermScreen& a, const VtermScreen& b, int rows, std::string* first = nullptr);

struct Sameness {
  int waits = 0;           // waits compared
  int differingWaits = 0;  // waits at which the screens differ
  long differingCells = 0; // summed over those waits
  std::string first;       // the first difference, readable
  bool same() const { return waits > 0 && differingWaits == 0 && first.empty(); }
};

// `expected` and `actual`, each piece what came up to the next wait, on a terminal of
// `rows` x 80 taking `coding`. Different numbers of waits are a difference too.
Sameness compareAtWaits(const std::vector<std::string>& expected, const std::vector<std::string>& actual, int rows,
                        Coding coding);

}  // namespace grapplon::testing
