// The uinput virtual keyboard in the real kernel: what it types, read back from its evdev node
// and turned into text with the same layout (as a compositor or the console does), comes out as
// the text typed, on every level of us, de and fr, with Return and Tab; nothing stays pressed;
// and the rate it types at, read back whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <poll.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/keys/uinput_typist.h"

namespace {

// The event node the kernel made for the keyboard named `name`.
std::string EventNode(const std::string& name) {
  for (const auto& e : std::filesystem::directory_iterator("/sys/class/input")) {
    const std::string base = e.path().filename();
    if (base.rfind("event", 0) != 0) continue;
    std::ifstream in(e.path() / "device" / "name");
    std::string n;
    std::getline(in, n);
    if (n == name) return "/dev/input/" + base;
  }
  return {};
}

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

class UinputKeys : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_EQ(access("/dev/uinput", W_OK), 0) << "the machine has no /dev/uinput";
    names_.layout = GetParam();
    std::string why;
    auto layout = LayoutKeys::Compile(names_, why);
    ASSERT_TRUE(layout) << why;
    auto keyboard = UinputKeyboard::Open(layout->KeysUsed(), why);
    ASSERT_TRUE(keyboard) << why;
    typist_ = std::make_unique<UinputTypist>(std::move(layout), std::move(keyboard));
    std::string node;
    for (int i = 0; i < 200 && node.empty(); ++i) {
      node = EventNode(UinputKeyboard::kName);
      if (node.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(node.empty()) << "no event node for the virtual keyboard";
    for (int i = 0; i < 200 && access(node.c_str(), R_OK) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reader_ = std::make_unique<EvdevReader>(node, names_);
    ASSERT_TRUE(reader_->Opened()) << node;
  }

  // Every character the layout has among Latin, Latin-1, Latin Extended and a few signs.
  std::u32string EveryCharacter() const {
    std::u32string text;
    for (char32_t ch = 0x20; ch < 0x250; ++ch) {
      if (ch != 0x7F && typist_->Layout().Find(ch)) text += ch;
    }
    for (char32_t ch : U"\u20AC\u2013\u201C\u201D\u1E9E\u2019") {
      if (ch && typist_->Layout().Find(ch)) text += ch;
    }
    return text;
  }

  LayoutNames names_;
  std::unique_ptr<UinputTypist> typist_;
  std::unique_ptr<EvdevReader> reader_;
};

TEST_P(UinputKeys, EveryLevelReturnAndTabReadBackAsTyped) {
  const std::u32string all = EveryCharacter();
  ASSERT_GT(all.size(), 90u);
  const std::u32string text = U"line one\r" + all + U"\tcolumn\r";
  std::u32string lacking;
  ASSERT_TRUE(typist_->Type(text, lacking));
  EXPECT_TRUE(lacking.empty());
  const std::u32string read = reader_->Text(text.size());
  EXPECT_EQ(read.size(), text.size());
  EXPECT_TRUE(read == text) << "the characters differ";
  for (std::size_t i = 0; i < std::min(read.size(), text.size()); ++i) {
    if (read[i] != text[i]) {
      ADD_FAILURE() << "first difference at " << i << ": typed U+" << std::hex
                    << static_cast<unsigned>(text[i]) << ", read U+"
                    << static_cast<unsigned>(read[i]);
      break;
    }
  }
  EXPECT_FALSE(reader_->Dropped());
  EXPECT_EQ(reader_->KeysDown(), 0) << "a key was left pressed";
}

// A character the layout lacks is left out and named; the rest arrives.
TEST_P(UinputKeys, ACharacterTheLayoutLacksIsLeftOutAndTheRestTyped) {
  const std::u32string text = U"a\u65E5b\r";
  std::u32string lacking;
  ASSERT_TRUE(typist_->Type(text, lacking));
  EXPECT_EQ(lacking, U"\u65E5");
  EXPECT_EQ(reader_->Text(3), U"ab\r");
  const std::string why = typist_->LackingText(lacking);
  EXPECT_NE(why.find("U+65E5"), std::string::npos) << why;
  EXPECT_NE(why.find("\"" + names_.layout + "\""), std::string::npos) << why;
}

// What the virtual keyboard types a second, read back whole by a reader that keeps up.
TEST_P(UinputKeys, TypingRate) {
  std::u32string text;
  const std::u32string all = EveryCharacter();
  while (text.size() < 20000) text += all.substr(0, 60) + U"\r";
  const auto start = std::chrono::steady_clock::now();
  std::u32string lacking;
  ASSERT_TRUE(typist_->Type(text, lacking));
  const std::u32string read = reader_->Text(text.size());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(read == text) << read.size() << " of " << text.size() << " characters";
  EXPECT_FALSE(reader_->Dropped());
  std::printf("porvane-vm: uinput %s: %zu characters in %.2f s, %.0f characters/s\n", GetParam(),
              text.size(), seconds, text.size() / seconds);
}

INSTANTIATE_TEST_SUITE_P(Layouts, UinputKeys, ::testing::Values("us", "de", "fr"));

}  // namespace
