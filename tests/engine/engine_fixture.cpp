/*
 * Measures the CPU time of the test process and turns UTF-16 text into bytes for messages.
 */
#include "engine_fixture.h"

#include "platform/win/codepage.h"

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

std::string Narrow(const std::u16string& s) {
  return WideToAnsi(s);
}
