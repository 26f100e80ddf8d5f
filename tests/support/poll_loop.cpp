#include "support/poll_loop.h"

#include <poll.h>

#include "device/dispids.h"

int PollLoop::WatchReadable(int fd, Callback onReadable) {
  const int id = nextId_++;
  watches_[id] = Watch{fd, std::move(onReadable)};
  return id;
}

void PollLoop::Unwatch(int watchId) {
  watches_.erase(watchId);
}

int PollLoop::StartTimer(int milliseconds, Callback onTimeout) {
  const int id = nextId_++;
  timers_[id] = Timer{Clock::now() + std::chrono::milliseconds(milliseconds), std::move(onTimeout)};
  return id;
}

void PollLoop::CancelTimer(int timerId) {
  timers_.erase(timerId);
}

void PollLoop::FireEvent(DISPID eventId, const VARIANT* args, int argCount) {
  const EventKind kind = eventId == dispid::OnData        ? EventKind::kData
                         : eventId == dispid::OnError     ? EventKind::kError
                         : eventId == dispid::OnClose     ? EventKind::kClose
                         : eventId == dispid::OnReconnect ? EventKind::kReconnect
                                                          : EventKind::kOther;
  Event e{kind, {}, 0};
  if (argCount > 0 && args[0].vt == VT_BSTR) {
    e.units = SysStringLen(args[0].bstrVal);
    if (keepText) e.text.assign(args[0].bstrVal ? args[0].bstrVal : u"", e.units);
  }
  if (argCount > 0 && args[0].vt == VT_I4) e.number = args[0].lVal;
  Record(e);
}

void PollLoop::Record(const Event& e) {
  events.push_back(e);
  if (onEvent) onEvent(e);
}

void PollLoop::Step(int maxWaitMs) {
  int wait = maxWaitMs;
  const auto now = Clock::now();
  for (const auto& [id, t] : timers_) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(t.due - now).count();
    wait = std::min<int>(wait, left < 0 ? 0 : static_cast<int>(left));
  }
  std::vector<pollfd> fds;
  std::vector<int> ids;
  for (const auto& [id, w] : watches_) {
    fds.push_back({w.fd, POLLIN, 0});
    ids.push_back(id);
  }
  poll(fds.data(), fds.size(), wait);
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (!fds[i].revents) continue;
    auto it = watches_.find(ids[i]);
    if (it == watches_.end()) continue;  // removed by an earlier callback
    Callback cb = it->second.cb;
    cb();
  }
  const auto after = Clock::now();
  std::vector<int> due;
  for (const auto& [id, t] : timers_) {
    if (t.due <= after) due.push_back(id);
  }
  for (int id : due) {
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;
    Callback cb = std::move(it->second.cb);
    timers_.erase(it);
    cb();
  }
}

bool PollLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    Step(static_cast<int>(std::min<long long>(left, 50)));
  }
  return true;
}

void PollLoop::RunFor(std::chrono::milliseconds time) {
  RunUntil([] { return false; }, time);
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
