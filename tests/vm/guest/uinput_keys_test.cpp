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
#include "vm/guest/evdev_reader.h"

namespace {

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
    const std::string node = ReadableEventNode(UinputKeyboard::kName);
    ASSERT_FALSE(node.empty()) << "no event node for the virtual keyboard";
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
