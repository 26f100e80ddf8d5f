// The uinput keyboard's events read back from its evdev node and turned into text with a
// layout, as a compositor or the console does.
#pragma once

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/keys/session_layout.h"
#include "vm/guest/event_node.h"

// Reads the keyboard's events on a thread of its own and turns them into text with an xkb
// state of the layout, as a compositor does.
class EvdevReader {
 public:
  EvdevReader(const std::string& node, const LayoutNames& names) {
    fd_ = open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names rmlvo{names.rules.c_str(), names.model.c_str(), names.layout.c_str(),
                               names.variant.c_str(), names.options.c_str()};
    keymap_ = xkb_keymap_new_from_names(context_, &rmlvo, XKB_KEYMAP_COMPILE_NO_FLAGS);
    state_ = xkb_state_new(keymap_);
    thread_ = std::thread([this] { Run(); });
  }
  ~EvdevReader() {
    stop_ = true;
    thread_.join();
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
    if (fd_ >= 0) close(fd_);
  }
  bool Opened() const { return fd_ >= 0; }
  // Waits until `count` characters came or nothing came for a second.
  std::u32string Text(std::size_t count) {
    auto last = std::chrono::steady_clock::now();
    std::size_t seen = 0;
    while (true) {
      const std::size_t now = chars_.load();
      if (now >= count) break;
      if (now != seen) {
        seen = now;
        last = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - last > std::chrono::seconds(1)) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard lock(mutex_);
    return text_;
  }
  bool Dropped() const { return dropped_; }
  // Keys the kernel holds as pressed.
  int KeysDown() const {
    unsigned char bits[KEY_MAX / 8 + 1] = {};
    if (ioctl(fd_, EVIOCGKEY(sizeof bits), bits) < 0) return -1;
    int down = 0;
    for (unsigned char b : bits) down += __builtin_popcount(b);
    return down;
  }

 private:
  void Run() {
    input_event events[64];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = read(fd_, events, sizeof events);
      for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof events[0]); ++i) {
        const input_event& e = events[i];
        if (e.type == EV_SYN && e.code == SYN_DROPPED) dropped_ = true;
        if (e.type != EV_KEY || e.value == 2) continue;
        const xkb_keycode_t code = e.code + 8;
        if (e.value == 1) {
          const std::uint32_t ch = xkb_state_key_get_utf32(state_, code);
          if (ch) {
            std::lock_guard lock(mutex_);
            text_ += static_cast<char32_t>(ch);
            ++chars_;
          }
        }
        xkb_state_update_key(state_, code, e.value ? XKB_KEY_DOWN : XKB_KEY_UP);
      }
    }
  }

  int fd_ = -1;
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> dropped_{false};
  std::atomic<std::size_t> chars_{0};
  std::mutex mutex_;
  std::u32string text_;
};
