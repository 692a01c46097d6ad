// Preloaded before libfaketime into a door of a 32-bit target built with 64-bit time
// (armhf): such a door asks the C library for the time through the 64-bit entry points
// (__clock_gettime64, __nanosleep64), which the libfaketime of a 32-bit time_t does not
// know. These take each call to the 32-bit call of the same name, found next in the
// preload order, so libfaketime's own clock_gettime and nanosleep answer it. Built
// without 64-bit time and without the sanitizers (tests/CMakeLists.txt); good until 2038.
#include <dlfcn.h>
#include <time.h>

#include <cstdint>

static_assert(sizeof(time_t) == 4, "built for the 32-bit time calls");

namespace {

struct Timespec64 {  // the C library's struct __timespec64 on a 32-bit little-endian target
  int64_t tv_sec;
  int32_t tv_nsec;
  int32_t padding;
};

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int __clock_gettime64(clockid_t clock, Timespec64* now) {
  static const auto clockGetTime = next<int (*)(clockid_t, timespec*)>("clock_gettime");
  timespec t{};
  const int result = clockGetTime(clock, &t);
  if (result == 0) *now = Timespec64{t.tv_sec, static_cast<int32_t>(t.tv_nsec), 0};
  return result;
}

extern "C" int __nanosleep64(const Timespec64* request, Timespec64* left) {
  static const auto nanoSleep = next<int (*)(const timespec*, timespec*)>("nanosleep");
  const timespec asked{static_cast<time_t>(request->tv_sec), static_cast<long>(request->tv_nsec)};
  timespec rest{};
  const int result = nanoSleep(&asked, &rest);
  if (left) *left = Timespec64{rest.tv_sec, static_cast<int32_t>(rest.tv_nsec), 0};
  return result;
}
