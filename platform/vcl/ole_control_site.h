// The host side of a control object: fd watches, timers, typed keys and events over the
// toolkit's loop.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/vcl/olectrls.h"

class TOleControl::SiteImpl final : public IOleControlSite {
 public:
  SiteImpl() = default;
  ~SiteImpl();
  SiteImpl(const SiteImpl&) = delete;
  SiteImpl& operator=(const SiteImpl&) = delete;

  int WatchReadable(int fd, Callback onReadable) override;
  void Unwatch(int watchId) override;
  int StartTimer(int milliseconds, Callback onTimeout) override;
  void CancelTimer(int timerId) override;
  bool TypeKeys(const std::u16string& text, KeysNotTyped notTyped) override;
  void CancelTypedKeys() override;
  bool CanTypeKeys(std::u16string& why) override;
  void FireEvent(DISPID eventId, const VARIANT* args, int argCount) override;

  void SetEventHandler(DISPID eventId, std::function<void(const VARIANT*, int)> handler);

 private:
  struct Watch {
    int fd;
    Callback callback;
  };
  struct Timer {
    SiteImpl* site;
    int id;
    Callback callback;
  };
  static void FdReady(int fd, void* data);
  static void TimerFired(void* data);

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int nextId_ = 1;
  std::map<int, Watch> watches_;               // by id
  std::map<int, std::vector<int>> fdWatches_;  // the toolkit keys watches by fd: ids per fd
  std::map<int, std::unique_ptr<Timer>> timers_;
  std::map<DISPID, std::function<void(const VARIANT*, int)>> handlers_;
};
