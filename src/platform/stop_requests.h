// A program run by hand from a terminal (the sysop's monitor) that must give the terminal
// back however it is stopped: while a StopRequests lives, SIGTERM, SIGHUP and SIGINT (on
// Windows Ctrl-C, Ctrl-Break and the console window closed) are a request to stop, not
// the end of the program. stopped() says whether one came, and waitHandle() wakes a wait
// that began just before it. One at a time.
#pragma once

#include "platform/wait.h"

namespace grapplon::platform {

class StopRequests {
 public:
  StopRequests();
  ~StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;

  bool stopped() const;
  WaitHandle waitHandle() const;
};

}  // namespace grapplon::platform
