/*
 * Gives a hosted control its watches, timers, typed keys and events on top of FLTK's loop. FLTK
 * holds raw pointers to the site and its timers, so each registration is withdrawn before what it
 * points to is freed. Callbacks may change or destroy the site, so the dispatchers run copies and
 * touch members afterwards only if the site is known to live.
 */
#include "platform/vcl/ole_control_site.h"

#include <FL/Fl.H>

#include <algorithm>

#include "platform/vcl/dispatch.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/key_typer.h"
#include "platform/win/codepage.h"

// Clearing the flag tells an FdReady still on the stack, which shares it, that the site is gone.
TOleControl::SiteImpl::~SiteImpl() {
  *alive_ = false;
  for (const auto& entry : fdWatches_) Fl::remove_fd(entry.first, FL_READ);
  for (auto& entry : timers_) Fl::remove_timeout(TimerFired, entry.second.get());
}

int TOleControl::SiteImpl::WatchReadable(int fd, Callback onReadable) {
  const int id = nextId_++;
  watches_[id] = Watch{fd, std::move(onReadable)};
  std::vector<int>& ids = fdWatches_[fd];
  // One FLTK registration serves all watches of an fd: two watches on fd 5 with ids 1 and 2 leave
  // fdWatches_[5] = {1, 2} after a single add_fd. Unwatch removes it with the last id.
  if (ids.empty()) Fl::add_fd(fd, FL_READ, FdReady, this);
  ids.push_back(id);
  return id;
}

void TOleControl::SiteImpl::Unwatch(int watchId) {
  auto it = watches_.find(watchId);
  if (it == watches_.end()) return;
  const int fd = it->second.fd;
  watches_.erase(it);
  auto byFd = fdWatches_.find(fd);
  if (byFd == fdWatches_.end()) return;
  std::vector<int>& ids = byFd->second;
  ids.erase(std::remove(ids.begin(), ids.end(), watchId), ids.end());
  if (ids.empty()) {
    fdWatches_.erase(byFd);
    Fl::remove_fd(fd, FL_READ);
  }
}

void TOleControl::SiteImpl::FdReady(int fd, void* data) {
  auto* self = static_cast<SiteImpl*>(data);
  auto byFd = self->fdWatches_.find(fd);
  if (byFd == self->fdWatches_.end()) return;
  // A callback may unwatch (itself or others) or destroy the host: work from a copy and look
  // each id up again.
  const std::vector<int> ids = byFd->second;
  const std::shared_ptr<bool> alive = self->alive_;
  for (int id : ids) {
    auto it = self->watches_.find(id);
    if (it == self->watches_.end()) continue;
    // Copied because Unwatch inside the callback would destroy the function while it runs.
    Callback callback = it->second.callback;
    Guarded([&callback] { callback(); });
    if (!*alive) return;
  }
}

int TOleControl::SiteImpl::StartTimer(int milliseconds, Callback onTimeout) {
  const int id = nextId_++;
  auto timer = std::make_unique<Timer>(Timer{this, id, std::move(onTimeout)});
  // FLTK counts in seconds, so 1500 becomes 1.5 and a negative delay becomes 0. The timer sits on
  // the heap to keep its address when moved into the map.
  Fl::add_timeout(std::max(0, milliseconds) / 1000.0, TimerFired, timer.get());
  timers_[id] = std::move(timer);
  return id;
}

void TOleControl::SiteImpl::CancelTimer(int timerId) {
  auto it = timers_.find(timerId);
  if (it == timers_.end()) return;
  Fl::remove_timeout(TimerFired, it->second.get());
  timers_.erase(it);
}

void TOleControl::SiteImpl::TimerFired(void* data) {
  auto* timer = static_cast<Timer*>(data);
  SiteImpl* self = timer->site;
  auto it = self->timers_.find(timer->id);
  if (it == self->timers_.end()) return;
  // Moved out before the entry is erased, so the callback may cancel this id, start a new timer or
  // destroy the site; self is not used after it.
  Callback callback = std::move(it->second->callback);
  self->timers_.erase(it);  // one-shot; `timer` is gone now
  Guarded([&callback] { callback(); });
  WakeLoop();
}

bool TOleControl::SiteImpl::TypeKeys(const std::u16string& text, KeysNotTyped notTyped) {
  return Application && Application->Keys().Queue(text, std::move(notTyped));
}

void TOleControl::SiteImpl::CancelTypedKeys() {
  if (Application) Application->Keys().Clear();
}

// `why` is written only when the answer is false; the preset reason covers a missing Application.
bool TOleControl::SiteImpl::CanTypeKeys(std::u16string& why) {
  std::string reason = "Key strokes cannot be typed: the program has no application object.";
  if (Application && Application->Keys().CanTypeElsewhere(reason)) return true;
  why = AnsiToWide(reason);
  return false;
}

void TOleControl::SiteImpl::SetEventHandler(DISPID eventId,
                                            std::function<void(const VARIANT*, int)> handler) {
  // Empty functions are never stored, so FireEvent can call whatever it finds.
  if (handler) {
    handlers_[eventId] = std::move(handler);
  } else {
    handlers_.erase(eventId);
  }
}

void TOleControl::SiteImpl::FireEvent(DISPID eventId, const VARIANT* args, int argCount) {
  auto it = handlers_.find(eventId);
  if (it == handlers_.end()) return;
  auto handler = it->second;  // the handler may rebind events
  Guarded([&] { handler(args, argCount); });
}
