/*
 * Turns events fired by dispatch id into the same records that the direct handlers make, and
 * gathers the recorded ones by kind or as joined text.
 */
#include "support/poll_loop.h"

#include "device/dispids.h"

void PollLoop::FireEvent(DISPID eventId, const VARIANT* args, int argCount) {
  const EventKind kind = eventId == dispid::OnData        ? EventKind::kData
                         : eventId == dispid::OnError     ? EventKind::kError
                         : eventId == dispid::OnClose     ? EventKind::kClose
                         : eventId == dispid::OnReconnect ? EventKind::kReconnect
                                                          : EventKind::kOther;
  Event e{kind, {}, 0};
  // The length comes from the BSTR itself, so embedded zeros are kept. A null BSTR has length 0
  // and gets an empty text.
  if (argCount > 0 && args[0].vt == VT_BSTR) {
    e.units = SysStringLen(args[0].bstrVal);
    if (keepText) e.text.assign(args[0].bstrVal ? args[0].bstrVal : u"", e.units);
  }
  if (argCount > 0 && args[0].vt == VT_I4) e.number = args[0].lVal;
  Record(e);
}

void PollLoop::Record(const Event& e) {
  events.push_back(e);
  // The callback gets the caller's event, not the stored element, so events recorded during it may
  // grow the vector without invalidating the reference.
  if (onEvent) onEvent(e);
}

std::vector<PollLoop::Event> PollLoop::Events(EventKind kind) const {
  std::vector<Event> out;
  for (const Event& e : events) {
    if (e.kind == kind) out.push_back(e);
  }
  return out;
}

std::u16string PollLoop::AllData() const {
  std::u16string all;
  for (const Event& e : events) {
    if (e.kind == EventKind::kData) all += e.text;
  }
  return all;
}
