// Key-stroke simulation: device lines typed into editKeyStroke, moved by the default button.
#include <FL/Enumerations.H>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "form_fixture.h"
#include "platform/vcl/key_typer.h"
#include "support/replug_pty.h"

namespace {

class KeyStrokeTest : public FormTest {
 protected:
  // Toggles the check box as the user does: focus and Space.
  void ToggleCheckBox() {
    form->chkKeyStroke->SetFocus();
    PressKey(' ', " ");
  }
  int Entries() const { return form->lbKeyStrData->Items().Count(); }
  // Text of the box that the default button shows before it moves the edit's text to the list, so
  // these tests expect one such box for each entry.
  static constexpr const char* kReturnText = "Now adding data to the list box...";
};

// Follows one line all the way: checking the box opens the device in key-stroke mode, the
// characters are typed into the edit, and the carriage return arrives as Enter, which presses the
// default button.
TEST_F(KeyStrokeTest, DeviceLinesReachTheListThroughTheTypedEnter) {
  ToggleCheckBox();
  ASSERT_TRUE(form->chkKeyStroke->Checked());
  EXPECT_TRUE(boxes.boxes.empty()) << LastBoxText();
  EXPECT_TRUE(pv2().IsOpen());
  EXPECT_FALSE(form->btnOpen->Enabled());
  EXPECT_FALSE(form->btnStartListen->Enabled());
  EXPECT_TRUE(form->editKeyStroke->Focused());
  EXPECT_TRUE(pv2().SendKeyStrokes());
  EXPECT_TRUE(pv2().IncludeDelimiter());
  EXPECT_TRUE(pv2().UseDelimiter());
  // The property holds the escape as text, four characters from the backslash to the d, not a
  // carriage return itself.
  EXPECT_EQ(pv2().Delimiter(), u"\\x0d");

  std::string typedWhenBoxOpened;
  // Taken while the box is up, this shows that the handler empties the edit after the box closes:
  // the text is still there now and gone at the end.
  boxes.whileOpen = [&] { typedWhenBoxOpened = form->editKeyStroke->Text(); };
  pty.Send("SCAN 000001\r");
  ASSERT_TRUE(WaitFor([&] { return Entries() == 1; })) << form->editKeyStroke->Text();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, kReturnText);
  EXPECT_EQ(boxes.boxes[0].caption, "CR hit the button");
  EXPECT_EQ(typedWhenBoxOpened, "SCAN 000001");
  EXPECT_EQ(form->lbKeyStrData->Items()[0], "SCAN 000001");
  EXPECT_EQ(form->lbKeyStrData->ItemIndex(), 0);
  EXPECT_EQ(form->editKeyStroke->Text(), "");
  EXPECT_EQ(form->lbData->Items().Count(), 0) << "no block reaches the listen list";
}

TEST_F(KeyStrokeTest, LinesSentBackToBackAllArriveInOrder) {
  ToggleCheckBox();
  pty.Send("first\rsecond\rthird \xc3\xa4\r");
  ASSERT_TRUE(WaitFor([&] { return Entries() == 3; })) << Entries();
  EXPECT_EQ(form->lbKeyStrData->Items()[0], "first");
  EXPECT_EQ(form->lbKeyStrData->Items()[1], "second");
  EXPECT_EQ(form->lbKeyStrData->Items()[2], "third \xc3\xa4");
  EXPECT_EQ(form->lbKeyStrData->ItemIndex(), 2);
  // WaitFor returns as soon as the third entry is there; the extra time lets a duplicate show up
  // before the counts are checked again.
  Settle(200);
  EXPECT_EQ(Entries(), 3) << "nothing duplicated";
  EXPECT_EQ(boxes.boxes.size(), 3u);
}

TEST_F(KeyStrokeTest, TypingWaitsWhileTheBoxIsOpenAndLosesNothing) {
  ToggleCheckBox();
  std::vector<std::string> typedWhileOpen;
  // Runs inside the box. The size check sends the second line at the first box alone; without it
  // the second box would ask for a third line.
  boxes.whileOpen = [&] {
    // The user reads the box while the next line arrives.
    if (boxes.boxes.size() == 1) pty.Send("second\r");
    // Keeps the loop turning long enough for the new line to arrive. If typing did not wait, its
    // characters would be added to the edit behind "first".
    Settle(300);
    typedWhileOpen.push_back(form->editKeyStroke->Text());
  };
  pty.Send("first\r");
  ASSERT_TRUE(WaitFor([&] { return Entries() == 2; })) << Entries();
  EXPECT_EQ(form->lbKeyStrData->Items()[0], "first");
  EXPECT_EQ(form->lbKeyStrData->Items()[1], "second");
  ASSERT_EQ(typedWhileOpen.size(), 2u);
  EXPECT_EQ(typedWhileOpen[0], "first") << "nothing was typed while the box was open";
  EXPECT_EQ(typedWhileOpen[1], "second");
}

TEST_F(KeyStrokeTest, WithTheRealBoxTheNextLineWaitsUntilItIsClosed) {
  ToggleCheckBox();
  // With no presenter set, the application shows its real boxes. The recording one is kept, to be
  // put back once the wait is over.
  TMessageBoxPresenter* recording = Application->SetMessageBoxPresenter(nullptr);
  std::vector<std::string> typedWhileOpen;
  // The user closes each real box with Enter after a moment; the second line arrives meanwhile.
  std::function<void()> closeLater = [&] {
    // No box yet: look again in 50 ms. The function rearms itself this way until there is a box to
    // close.
    if (Application->OpenMessageBoxes() == 0) {
      pv2().Site()->StartTimer(50, closeLater);
      return;
    }
    typedWhileOpen.push_back(form->editKeyStroke->Text());
    if (typedWhileOpen.size() == 1) pty.Send("second\r");
    // The box stays up for 300 ms so that "second" arrives behind it. After Enter the polling
    // starts again for the second box, and stops once two texts have been noted.
    pv2().Site()->StartTimer(300, [&] {
      PressKey(FL_Enter, "\r");
      if (typedWhileOpen.size() < 2) pv2().Site()->StartTimer(50, closeLater);
    });
  };
  pv2().Site()->StartTimer(50, closeLater);
  pty.Send("first\r");
  const bool both = WaitFor([&] { return Entries() == 2; }, 5000);
  // Put back before the first ASSERT, which would otherwise leave the test with the real boxes
  // still in use.
  Application->SetMessageBoxPresenter(recording);
  ASSERT_TRUE(both) << Entries();
  EXPECT_EQ(form->lbKeyStrData->Items()[0], "first");
  EXPECT_EQ(form->lbKeyStrData->Items()[1], "second");
  ASSERT_EQ(typedWhileOpen.size(), 2u);
  EXPECT_EQ(typedWhileOpen[0], "first");
  EXPECT_EQ(typedWhileOpen[1], "second");
}

// Fills the typing queue while a box holds up the typing, then leaves the mode from inside that
// box. What was queued must be discarded, not typed afterwards.
TEST_F(KeyStrokeTest, BeyondTheQueueBoundBlocksAreDroppedWithOnErrorAndLeavingEmptiesTheQueue) {
  ToggleCheckBox();
  std::vector<LONG> errors;
  pv2().OnError = [&](TObject*, LONG number) { errors.push_back(number); };
  // Lines of 30 characters, 29 x and a carriage return, until the total is at least 64 KiB over
  // the bound, so some of them cannot fit.
  std::string bulk;
  while (bulk.size() < KeyTyper::kMaxPending + 64 * 1024) bulk += std::string(29, 'x') + "\r";
  std::size_t pendingAtTheBound = 0;
  boxes.whileOpen = [&] {
    if (boxes.boxes.size() != 1) return;
    // The person reads the first box while the device sends more than the queue holds.
    std::atomic<bool> sent{false};
    // Sending needs its own thread: the pty holds far less than bulk, so the writer has to wait
    // until the loop, run by WaitFor on this thread, reads from the other end.
    std::thread writer([&] {
      pty.Send(bulk);
      sent = true;
    });
    const bool allRead = WaitFor([&] { return sent && !errors.empty(); }, 30000);
    // Joined before the ASSERT, since a return with the thread still joinable would end the whole
    // program.
    writer.join();
    ASSERT_TRUE(allRead) << errors.size();
    Settle(100);
    pendingAtTheBound = Application->Keys().Pending();
    ToggleCheckBox();  // and leaves the mode before closing the box
  };
  pty.Send("first\r");
  ASSERT_TRUE(
      WaitFor([&] { return boxes.boxes.size() == 1 && !form->chkKeyStroke->Checked(); }, 30000));
  Settle(200);
  // Blocks are dropped whole. A 30-character line is refused once fewer than 30 places are left,
  // so the queue stops at most 29 short of the bound and does not pass it.
  EXPECT_GT(pendingAtTheBound, KeyTyper::kMaxPending - 30);
  EXPECT_LE(pendingAtTheBound, KeyTyper::kMaxPending);
  ASSERT_FALSE(errors.empty());
  for (LONG e : errors) EXPECT_EQ(e, 61);
  BSTR bstr = pv2().TranslateErrorNo(61);
  const std::string text = WideToAnsi(bstr);
  SysFreeString(bstr);
  EXPECT_NE(text.find("not typed"), std::string::npos) << text;
  EXPECT_EQ(Application->Keys().Pending(), 0u) << "leaving the mode empties the queue";
  // "first" was already in the edit when the box opened, so it still becomes an entry; nothing
  // from bulk follows it.
  EXPECT_EQ(Entries(), 1);
  EXPECT_EQ(form->editKeyStroke->Text(), "");
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(KeyStrokeTest, CharactersBeyondAsciiAreTypedIntact) {
  ToggleCheckBox();
  // Split in two because a hex escape takes in every hex digit after it: joined, the e would be
  // read as part of \x9f.
  const std::string text =
      "Gr\xc3\xbc\xc3\x9f"
      "e \xe2\x82\xac";  // in the UTF-8 code page
  pty.Send(text + "\r");
  ASSERT_TRUE(WaitFor([&] { return Entries() == 1; }));
  EXPECT_EQ(form->lbKeyStrData->Items()[0], text);
}

TEST_F(KeyStrokeTest, CheckingWhileOpenClosesAndOpensAgain) {
  // Counts from before the first open, so exactly one close means that checking the box closed the
  // device once and the reopening added none.
  int closes = 0;
  pv2().OnClose = [&](TObject*) { ++closes; };
  OpenDevice();
  ToggleCheckBox();
  EXPECT_EQ(closes, 1) << "the open device was closed first";
  EXPECT_TRUE(pv2().IsOpen());
  EXPECT_FALSE(form->btnOpen->Enabled());
  EXPECT_TRUE(boxes.boxes.empty()) << LastBoxText();
}

TEST_F(KeyStrokeTest, AFailedOpenShowsItsErrorThenDeviceNotOpen) {
  pv2().SetDevice(u"/nonexistent/porvane-port");
  ToggleCheckBox();
  // Two boxes in order: the control's reason for the failed open, then the form's own message. The
  // check mark and the focus stay as if the mode had started.
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].caption, "Error");
  EXPECT_NE(boxes.boxes[0].text.find("/nonexistent/porvane-port"), std::string::npos);
  EXPECT_EQ(boxes.boxes[1].text, "Device not open!");
  EXPECT_EQ(boxes.boxes[1].caption, "Error...");
  EXPECT_TRUE(form->chkKeyStroke->Checked());
  EXPECT_TRUE(form->editKeyStroke->Focused());
}

// In a Wayland session keys for other applications go through /dev/uinput; without it the
// mode fails with error 60, whose text says what granting access means and how.
TEST_F(KeyStrokeTest, InAWaylandSessionWithoutUinputTheModeFailsWithWhatToDo) {
  if (access("/dev/uinput", F_OK) == 0) {
    GTEST_SKIP() << "this machine has /dev/uinput: the mode would make a real keyboard here";
  }
  setenv("WAYLAND_DISPLAY", "wayland-porvane-test", 1);
  std::vector<LONG> errors;
  pv2().OnError = [&](TObject*, LONG e) { errors.push_back(e); };
  ToggleCheckBox();
  // Unset before the first ASSERT, so that a failure cannot leave the variable to later tests in
  // this process.
  unsetenv("WAYLAND_DISPLAY");
  ASSERT_FALSE(boxes.boxes.empty());
  const std::string& text = boxes.boxes[0].text;
  EXPECT_NE(text.find("/dev/uinput"), std::string::npos) << text;
  // The position is kept because order matters: the text has to say what granting access means
  // before it names the command that grants it.
  const auto grants = text.find("every program of the user at the seat");
  EXPECT_NE(grants, std::string::npos) << text;
  EXPECT_LT(grants, text.find("enable-uinput-access")) << text;
  BSTR bstr = pv2().TranslateErrorNo(60);
  EXPECT_NE(WideToAnsi(bstr).find("/dev/uinput"), std::string::npos);
  SysFreeString(bstr);
}

TEST_F(KeyStrokeTest, UncheckingStopsClosesAndLeavesBothButtonsEnabled) {
  ToggleCheckBox();
  ASSERT_TRUE(pv2().IsOpen());
  ToggleCheckBox();
  EXPECT_FALSE(form->chkKeyStroke->Checked());
  EXPECT_FALSE(pv2().IsOpen());
  EXPECT_FALSE(pv2().SendKeyStrokes());
  EXPECT_FALSE(pv2().UseDelimiter());
  EXPECT_TRUE(form->btnOpen->Enabled());
  EXPECT_TRUE(form->btnStartListen->Enabled());
  EXPECT_TRUE(boxes.boxes.empty()) << LastBoxText();
  // The other side sees the port closed: with no opener left, the master reads EIO.
  char byte;
  // Cleared so that EIO below can come from this read alone and not from an earlier call.
  errno = 0;
  EXPECT_EQ(read(pty.master, &byte, 1), -1);
  EXPECT_EQ(errno, EIO);

  // Afterwards blocks reach the listen list again.
  OpenDevice();
  Click(form->btnStartListen);
  pty.Send("again\r");
  ASSERT_TRUE(WaitFor([&] { return form->lbData->Items().Count() == 1; }, 3000));
}

// No device is opened here: Enter from the keyboard takes the same path through the default button
// as one typed for a device.
TEST_F(KeyStrokeTest, EnterTypedByTheUserBehavesTheSame) {
  form->editKeyStroke->SetFocus();
  PressKey(FL_Enter, "\r");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, kReturnText);
  ASSERT_EQ(Entries(), 1);
  EXPECT_EQ(form->lbKeyStrData->Items()[0], "") << "an empty edit gives an empty entry";

  form->editKeyStroke->SetText("typed");
  form->editKeyStroke->SetFocus();
  PressKey(FL_Enter, "\r");
  ASSERT_EQ(Entries(), 2);
  EXPECT_EQ(form->lbKeyStrData->Items()[1], "typed");
  EXPECT_EQ(form->lbKeyStrData->ItemIndex(), 1);
  EXPECT_EQ(form->editKeyStroke->Text(), "");
}

// A scanner pulled out and put back while the box is checked, with "Reconnect when the device
// comes back" ticked in the settings: it types again, and nothing asks the user for anything.
TEST_F(KeyStrokeTest, AScannerUnpluggedAndPluggedBackTypesAgain) {
  ReplugPty scanner;
  pv2().SetDevice(scanner.Device());
  pv2().SetAutoReconnect(true);
  ToggleCheckBox();
  scanner.Pty().Send("first\r");
  ASSERT_TRUE(WaitFor([&] { return Entries() == 1; })) << LastBoxText();

  scanner.Unplug();
  // Waits for the close before plugging in again; otherwise the next wait could be met by the old
  // connection.
  ASSERT_TRUE(WaitFor([&] { return !pv2().IsOpen(); }));
  scanner.Plug();
  ASSERT_TRUE(WaitFor([&] { return pv2().IsOpen(); }, 5000)) << "not reopened";
  scanner.Pty().Send("second\r");
  ASSERT_TRUE(WaitFor([&] { return Entries() == 2; })) << form->editKeyStroke->Text();
  EXPECT_EQ(form->lbKeyStrData->Items()[1], "second");
  EXPECT_TRUE(form->chkKeyStroke->Checked());
  EXPECT_TRUE(form->editKeyStroke->Focused());
  // One box for each line typed, so neither the unplugging nor the reopening showed one.
  ASSERT_EQ(boxes.boxes.size(), 2u) << LastBoxText();
  EXPECT_EQ(boxes.boxes[1].text, kReturnText);
}

}  // namespace
