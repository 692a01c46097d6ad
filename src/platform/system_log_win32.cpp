// The system log on Windows is the Application event log, under the source "grapplon"
// (Event Viewer shows the message as the event's text).
#include "platform/system_log.h"

#include <windows.h>

#include <string>

#include "platform/system_calls.h"

namespace grapplon::platform {

void logToSystem(std::string_view message) {
  HANDLE log = RegisterEventSourceW(nullptr, L"grapplon");
  if (!log) return;
  const std::wstring text = utf16((std::string(message) + " (process " + std::to_string(GetCurrentProcessId()) + ")").c_str());
  const wchar_t* strings[] = {text.c_str()};
  ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(log);
}

}  // namespace grapplon::platform
