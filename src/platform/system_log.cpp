/*
 * Writes one message to syslog, opening and closing the log around it.
 */
#include "platform/system_log.h"

#include <syslog.h>

#include <string>

namespace grapplon::platform {

void logToSystem(std::string_view message) {
  // A string_view need not end in NUL, but %s needs that.
  const std::string text(message);
  ::openlog("grapplon", LOG_PID, LOG_USER);
  ::syslog(LOG_ERR, "%s", text.c_str());
  ::closelog();
}

}  // namespace grapplon::platform
