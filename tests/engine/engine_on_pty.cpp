// The fixture apart from the helpers the test machine's guest shares (engine_fixture.cpp).
#include <clocale>

#include "engine_fixture.h"

void EngineOnPty::SetUp() {
  std::setlocale(LC_ALL, "C.UTF-8");
  engine = std::make_unique<ControlEngine>(&loop);
}

ControlSettings EngineOnPty::PtySettings() const {
  ControlSettings s;
  s.device = pty.Device();
  return s;
}

void EngineOnPty::OpenWith(const ControlSettings& s) {
  engine->Configure(s);
  const LONG rc = engine->Open();
  ASSERT_EQ(rc, engine_error::kOk) << Narrow(engine->TranslateErrorNo(rc));
}
