#include "engine_fixture.h"

#include <clocale>

#include "platform/win/codepage.h"

void EngineOnPty::SetUp() {
  std::setlocale(LC_ALL, "C.UTF-8");
  engine = std::make_unique<Engine>(&loop);
}

EngineSettings EngineOnPty::PtySettings() const {
  EngineSettings s;
  s.device = pty.Device();
  return s;
}

void EngineOnPty::OpenWith(const EngineSettings& s) {
  engine->Configure(s);
  const LONG rc = engine->Open();
  ASSERT_EQ(rc, engine_error::kOk) << Narrow(engine->TranslateErrorNo(rc));
}

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

std::string Narrow(const std::u16string& s) {
  return WideToAnsi(s);
}
