// A Host or Service that cannot name a TCP peer: refused at Open with its own error and a text
// that says which setting is wrong, before anything is connected.
#include "child_process.h"
#include "control_fixture.h"
#include "device/control_engine.h"
#include "platform/win/codepage.h"

namespace {

using namespace std::string_view_literals;

struct BadPeer {
  const char* name;
  std::u16string_view host;  // views, so that a NUL inside stays part of the value
  std::u16string_view service;
  LONG number;
  const char16_t* says;
};

void PrintTo(const BadPeer& c, std::ostream* os) {
  *os << testing::PrintToString(std::u16string(c.host)) << " "
      << testing::PrintToString(std::u16string(c.service));
}

const BadPeer kBadPeers[] = {
    {"HostEmpty", u"", u"7000", engine_error::kBadHost, u"No host is set"},
    {"ServiceEmpty", u"127.0.0.1", u"", engine_error::kBadService, u"No service is set"},
    {"ServiceZero", u"127.0.0.1", u"0", engine_error::kBadService, u"\"0\" is not a valid port"},
    {"ServiceTooLarge", u"127.0.0.1", u"70000", engine_error::kBadService,
     u"\"70000\" is not a valid port"},
    {"ServiceNegative", u"127.0.0.1", u"-1", engine_error::kBadService,
     u"\"-1\" is not a known service name"},
    {"ServiceUnknownName", u"127.0.0.1", u"porvane-no-such-service", engine_error::kBadService,
     u"\"porvane-no-such-service\" is not a known service name"},
    // Cut at the NUL, the value would reach 127.0.0.1 and port 7 while another is shown.
    {"HostWithNul", u"127.0.0.1\0.evil.example"sv, u"7000", engine_error::kBadHost,
     u"Host contains a NUL character"},
    {"ServiceWithNul", u"127.0.0.1", u"7\0000"sv, engine_error::kBadService,
     u"Service contains a NUL character"},
};

class BadPeerTable : public ControlOnPty, public testing::WithParamInterface<BadPeer> {};

TEST_P(BadPeerTable, RefusedAtOpenWithTheSettingNamed) {
  const BadPeer& c = GetParam();
  SetInt(dispid::IOType, kIOTypeTcpClient);
  SetText(dispid::Host, c.host);
  SetText(dispid::Service, c.service);
  const LONG rc = control->Open();
  EXPECT_EQ(rc, c.number) << Narrow(ErrorText(rc));
  EXPECT_TRUE(Contains(ErrorText(rc), c.says)) << Narrow(ErrorText(rc));
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(Text(dispid::Host), c.host);
  EXPECT_EQ(Text(dispid::Service), c.service);
  EXPECT_TRUE(loop.events.empty());
}

INSTANTIATE_TEST_SUITE_P(Reliability, BadPeerTable, testing::ValuesIn(kBadPeers),
                         [](const auto& info) { return std::string(info.param.name); });

// A name under .invalid never resolves, but the system's resolver would still ask the name
// server it is configured with; the lookup runs in a network namespace of its own so that it
// cannot leave the machine.
TEST(BadHost, UnresolvableHostIsNotFoundAndNamed) {
  const ChildOutcome out = RunWithoutNetwork([] {
    ControlEngine engine;
    EngineSettings s;
    s.ioType = kIOTypeTcpClient;
    s.host = u"porvane-test.invalid";
    s.service = u"7000";
    engine.Configure(s);
    const LONG rc = engine.Open();
    return std::to_string(rc) + "|" + WideToAnsi(engine.TranslateErrorNo(rc));
  });
  if (!out.ran) GTEST_SKIP() << "lookup not isolated from the network (" << out.report << ")";
  EXPECT_EQ(out.report.substr(0, out.report.find('|')), std::to_string(engine_error::kHostNotFound))
      << out.report;
  EXPECT_NE(out.report.find("Host \"porvane-test.invalid\" was not found"), std::string::npos)
      << out.report;
}

}  // namespace
