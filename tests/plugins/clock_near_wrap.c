/* Preloaded into plugin-host by a test: CLOCK_MONOTONIC as if the machine had been up so long
   that its count of milliseconds wraps (at 2^32) a third of a second after the program starts.
   The offset is taken at load, so that the processes the program forks share it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <time.h>

static int (*real)(clockid_t, struct timespec*);
static int64_t offsetMs;

__attribute__((constructor)) static void takeTheOffset(void) {
  struct timespec t;
  real = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
  real(CLOCK_MONOTONIC, &t);
  int64_t ms = (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
  offsetMs = ((int64_t)1 << 32) - 300 - ms % ((int64_t)1 << 32);
}

int clock_gettime(clockid_t clock, struct timespec* t) {
  int result = real(clock, t);
  if (result != 0 || clock != CLOCK_MONOTONIC) return result;
  t->tv_sec += offsetMs / 1000;
  t->tv_nsec += (long)(offsetMs % 1000) * 1000000;
  if (t->tv_nsec >= 1000000000) {
    t->tv_nsec -= 1000000000;
    t->tv_sec += 1;
  }
  return result;
}
