// The application's typing: the toolkit-free typing queue (platform/keys/typing_queue.h) run
// from the toolkit's loop, with the application's windows as its host, where keys go through
// the toolkit's real key path. Owned by the application, which tells it when modal loops
// (message boxes, dialogs) begin and end.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys/typing_queue.h"

class Fl_Window;

class KeyTyper : private TypingLoop, private TypingHost {
 public:
  // At most this many characters wait to be typed.
  static constexpr std::size_t kMaxPending = TypingQueue::kMaxPending;

  // `fallbackWindow` names the window keys go to while no widget has the focus.
  explicit KeyTyper(std::function<Fl_Window*()> fallbackWindow);
  ~KeyTyper() override;  // gives lent keys back
  KeyTyper(const KeyTyper&) = delete;
  KeyTyper& operator=(const KeyTyper&) = delete;

  // Told that characters could not be typed, and why.
  using NotTyped = std::function<void(const std::u16string& why)>;

  // '\r' types Return, '\t' Tab, '\b' BackSpace; other control characters are dropped. False,
  // queueing nothing of it, when `text` does not fit below kMaxPending. Characters the
  // session's layout lacks, where a virtual keyboard types, are left out and reported through
  // `notTyped` (the last one queued).
  bool Queue(std::u16string_view text, NotTyped notTyped = nullptr);
  // Drops what waits and the report, and gives lent keys back.
  void Clear() { queue_->Clear(); }
  // Whether keys can reach other applications too; when not, `why` says why and what to do.
  bool CanTypeElsewhere(std::string& why) { return queue_->CanTypeElsewhere(why); }
  void ModalLoopBegan() { queue_->ModalLoopBegan(); }
  void ModalLoopEnded() { queue_->ModalLoopEnded(); }
  std::size_t Pending() const { return queue_->Pending(); }

 private:
  // One of the queue's timers on the toolkit's loop.
  struct ToolkitTimer {
    std::function<void()> due;
    static void Fire(void* data);
    static void AfterEvents(void* data);
  };

  void Start(Timer timer, double seconds, std::function<void()> due) override;
  void Stop(Timer timer) override;
  bool EventsWaiting() override;
  const char* XDisplayName() override;
  bool OwnWindowActive() override;
  std::vector<unsigned long> OwnWindows() override;
  std::size_t TypeHere(std::deque<char32_t>& keys, std::size_t count) override;
  std::size_t TextRun(const std::deque<char32_t>& keys, std::size_t count) const;
  void TypeText(std::deque<char32_t>& keys, std::size_t run);
  void TypeOne(char32_t key);

  std::function<Fl_Window*()> fallbackWindow_;
  std::array<ToolkitTimer, TypingLoop::kTimers> timers_;
  std::unique_ptr<TypingQueue> queue_;  // last: its timers are ours
};
