// grapplon: builds the door and game contexts for one run, runs the screen loop, and
// turns the end of the session into the exit code.
#include "platform/errors.h"

int main() { return 0; }
