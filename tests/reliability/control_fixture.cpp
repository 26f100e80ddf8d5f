/*
 * Ties one control to the test's poll loop and wraps its property, call and error interfaces in
 * plain C++ types that tests can compare. SetUp has to run before the helpers, because control is
 * null until then; TearDown takes the loop away while the control is still held, then gives up the
 * reference. OpenPty goes through the same setters as the tests, and the text helpers copy each
 * BSTR before they free it.
 */
#include "control_fixture.h"

#include <clocale>

#include "platform/win/codepage.h"

void ControlOnPty::SetUp() {
  std::setlocale(LC_ALL, "C.UTF-8");
  control = PorvaneControl::Create();
  control->SetSite(&loop);
}

void ControlOnPty::TearDown() {
  control->SetSite(nullptr);
  control->Release();
}

// A failed ASSERT returns from this helper only, so the calling test goes on to its next line.
void ControlOnPty::SetText(DISPID id, std::u16string_view value) {
  OleVariant v{value};
  ASSERT_EQ(control->SetProperty(id, &v.Get()), S_OK);
}

void ControlOnPty::SetInt(DISPID id, LONG value) {
  OleVariant v{value};
  ASSERT_EQ(control->SetProperty(id, &v.Get()), S_OK);
}

void ControlOnPty::SetBool(DISPID id, bool value) {
  OleVariant v{value};
  ASSERT_EQ(control->SetProperty(id, &v.Get()), S_OK);
}

std::u16string ControlOnPty::Text(DISPID id) const {
  return control->Properties().GetText(id);
}

LONG ControlOnPty::Int(DISPID id) const {
  return control->Properties().GetInt(id);
}

bool ControlOnPty::IsOpen() const {
  OleVariant v;
  control->GetProperty(dispid::IsOpen, v.Put());
  return v.AsBool();
}

std::u16string ControlOnPty::ErrorText(LONG number) {
  BSTR text = nullptr;
  control->TranslateErrorNo(number, &text);
  // The length comes from the BSTR, not from a terminator, so embedded NULs are kept. SysStringLen
  // gives 0 for null, which makes a null result an empty string.
  std::u16string out(text ? text : u"", SysStringLen(text));
  SysFreeString(text);
  return out;
}

std::u16string ControlOnPty::ReadText(LONG count, LONG timeoutMs, LONG& rc) {
  BSTR data = nullptr;
  rc = control->Read(count, timeoutMs, &data);
  std::u16string out(data ? data : u"", SysStringLen(data));
  SysFreeString(data);
  return out;
}

void ControlOnPty::OpenPty() {
  SetInt(dispid::IOType, kIOTypeSerial);
  SetText(dispid::Device, pty.Device());
  const LONG rc = control->Open();
  ASSERT_EQ(rc, engine_error::kOk) << Narrow(ErrorText(rc));
}

bool ControlOnPty::RunUntilClosed(std::chrono::milliseconds limit) {
  return loop.RunUntil([&] { return !loop.Events(EventKind::kClose).empty(); }, limit);
}

std::string ControlOnPty::EventOrder() const {
  std::string order;
  for (const PollLoop::Event& e : loop.events) {
    order += e.kind == EventKind::kData    ? 'D'
             : e.kind == EventKind::kError ? 'E'
             : e.kind == EventKind::kClose ? 'C'
                                           : '?';
  }
  return order;
}

std::string Narrow(const std::u16string& s) {
  return WideToAnsi(s);
}

bool Contains(const std::u16string& text, std::u16string_view part) {
  return text.find(part) != std::u16string::npos;
}

std::string BlockBytes(std::u16string_view text) {
  std::string bytes;
  for (;;) {
    const std::size_t nul = text.find(u'\0');
    // Without a NUL, substr takes the whole rest. For 'a', NUL, 'b' the loop adds "a", a zero
    // byte, then "b": three bytes.
    bytes += WideToAnsi(text.substr(0, nul));
    if (nul == std::u16string_view::npos) return bytes;
    bytes += '\0';
    text.remove_prefix(nul + 1);
  }
}
