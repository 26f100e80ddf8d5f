// Key-stroke mode typing into whichever application has the keyboard focus: another X client
// (the recorder) through the X server, our own window through the toolkit.
// clang-format off
#include <gtest/gtest.h>  // before the X headers, whose macro None would break it
// clang-format on
#include <FL/Enumerations.H>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <string>

#include "e2e/x_display.h"
#include "platform/vcl/key_typer.h"
#include "platform/keys/x_keyboard.h"
#include "x_typing/key_recorder.h"
#include "x_typing/typing_fixture.h"

namespace {

class TypingTest : public KeyStrokeModeTest {
 protected:
  bool Received(std::size_t bytes) {
    return WaitFor(
        [&] {
          recorder.Pump();
          return recorder.text.size() >= bytes;
        },
        10000);
  }
  KeyRecorder recorder;
};

class TypingIntoAnotherClient : public TypingTest,
                                public testing::WithParamInterface<const char*> {};

TEST_P(TypingIntoAnotherClient, LinesArriveWholeAsTypedAndNothingStaysRemapped) {
  const std::string layout = GetParam();
  ASSERT_EQ(std::system(("setxkbmap " + layout).c_str()), 0) << "setxkbmap " << layout;
  const std::vector<KeySym> keymap = recorder.Keymap();
  EnterKeyStrokeMode();
  recorder.TakeFocus();

  // In the UTF-8 code page: letters the US layout lacks, the euro sign, Japanese (no layout
  // here has it), keys at the third level in the German layout ({}|@), a control byte that is
  // no key (0x01), and Tab and BackSpace, which are.
  const std::string first =
      "Gr\xc3\xbc\xc3\x9f"
      "e \xe2\x82\xac 12345\r";
  const std::string second = "x\x01y\tZz\bq \xe6\x97\xa5\xe6\x9c\xac {}|@ AZ\r";
  const std::string expected = first + "xy\tZz\bq \xe6\x97\xa5\xe6\x9c\xac {}|@ AZ\r";
  pty.Send(first + second);
  ASSERT_TRUE(Received(expected.size())) << recorder.text;
  Settle(200);
  recorder.Pump();
  EXPECT_EQ(recorder.text, expected);
  for (unsigned state : recorder.pressStates) {
    EXPECT_EQ(state & (ControlMask | Mod1Mask | Mod4Mask), 0u) << "a key typed as a shortcut";
  }
  EXPECT_EQ(Entries(), 0) << "our own default button was pressed";
  EXPECT_TRUE(boxes.boxes.empty()) << LastBoxText();
  EXPECT_EQ(form->editKeyStroke->Text(), "");

  LeaveKeyStrokeMode();
  EXPECT_EQ(recorder.Keymap(), keymap) << "a key stayed remapped";
  XkbStateRec state{};
  XkbGetState(recorder.display(), XkbUseCoreKbd, &state);
  EXPECT_EQ(state.base_mods, 0u) << "a modifier stayed pressed";
}

INSTANTIATE_TEST_SUITE_P(Layouts, TypingIntoAnotherClient, testing::Values("us", "de"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

TEST_F(TypingTest, OurOwnWindowWithTheFocusIsTypedThroughTheToolkit) {
  EnterKeyStrokeMode();
  recorder.GiveFocus(FormWindow());
  pty.Send("SCAN \xc3\xa4 1\r");
  ASSERT_TRUE(WaitFor([&] { return Entries() == 1; }, 5000));
  EXPECT_EQ(form->lbKeyStrData->Items()[0], "SCAN \xc3\xa4 1");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "CR hit the button");
  recorder.Pump();
  EXPECT_EQ(recorder.text, "");
}

TEST_F(TypingTest, AClickThatLeavesTheModeLandsBeforeTheNextQueuedLine) {
  EnterKeyStrokeMode();
  TMessageBoxPresenter* recording = Application->SetMessageBoxPresenter(nullptr);
  Fl_Widget* check = form->chkKeyStroke->Widget();
  const int clickX = check->window()->x_root() + check->x() + 8;
  const int clickY = check->window()->y_root() + check->y() + check->h() / 2;
  int closed = 0;
  // As a person: reads the real box, closes it with Enter, and a moment later clicks the check
  // box. (Clicks made while a box stands open are lost: it is modal.)
  std::function<void()> closeAndClick = [&] {
    if (Application->OpenMessageBoxes() == 0) {
      if (form->chkKeyStroke->Checked() && closed < 4) pv2().Site()->StartTimer(20, closeAndClick);
      return;
    }
    pv2().Site()->StartTimer(300, [&] {
      PressKey(FL_Enter, "\r");
      ++closed;
      pv2().Site()->StartTimer(100, [&] {
        Display* d = recorder.display();
        XTestFakeMotionEvent(d, -1, clickX, clickY, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
        pv2().Site()->StartTimer(20, closeAndClick);
      });
    });
  };
  pv2().Site()->StartTimer(20, closeAndClick);
  pty.Send("one\rtwo\rthree\rfour\r");
  const bool left =
      WaitFor([&] { return !form->chkKeyStroke->Checked() && !pv2().IsOpen(); }, 10000);
  Settle(300);
  Application->SetMessageBoxPresenter(recording);
  ASSERT_TRUE(left) << "boxes closed: " << closed;
  EXPECT_EQ(closed, 1);
  ASSERT_EQ(Entries(), 1);
  EXPECT_EQ(form->lbKeyStrData->Items()[0], "one");
  EXPECT_EQ(form->editKeyStroke->Text(), "") << "a queued line was typed after leaving the mode";
  EXPECT_EQ(Application->Keys().Pending(), 0u);
}

// What the mode needs from the X server, and what it says when it is missing.
TEST(XKeyboardTest, WithoutXTestOrWithoutADisplayOpeningSaysWhyAndWhatToDo) {
  XDisplay withoutXTest(std::string(PORVANE_BINARY_DIR) + "/Testing/x_typing_noxtest.log",
                        {"-extension", "XTEST"});
  ASSERT_TRUE(withoutXTest.ok()) << withoutXTest.error();
  struct Case {
    std::string display;
    std::vector<std::string> says;
  } cases[] = {
      {withoutXTest.name(), {"XTEST", "switch SendKeyStrokes off"}},
      {":65000", {"no X display", ":65000", "X session", "switch SendKeyStrokes off"}},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(XKeyboard::Open(c.display.c_str(), why), nullptr) << c.display;
    for (const std::string& part : c.says) {
      EXPECT_NE(why.find(part), std::string::npos) << c.display << ": " << why;
    }
  }
  std::string why;
  EXPECT_NE(XKeyboard::Open(nullptr, why), nullptr) << why;
}

}  // namespace
