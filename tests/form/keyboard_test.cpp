// The main window by keyboard, as a user who knows the form expects it: what Enter presses, the
// arrows between the buttons, typing in the timeout list, Enter in the
// installation note, and the focus after "Open Device" disables itself.
#include <FL/Fl.H>

#include "form_fixture.h"

namespace {

using MainWindowKeys = FormTest;

// The button Enter presses (drawn emphasised, see the pointer tests) follows the focus.
TEST_F(MainWindowKeys, EnterPressesTheFocusedButtonElseTheDefaultOne) {
  form->editKeyStroke->SetFocus();
  EXPECT_EQ(form->ActiveButton(), form->btnReturn);
  form->btnClose->SetFocus();
  EXPECT_EQ(form->ActiveButton(), form->btnClose);
  form->btnOpen->SetEnabled(false);
  PressKey(FL_Enter, "\r");
  EXPECT_TRUE(form->btnOpen->Enabled()) << "Enter pressed Close Device";
  EXPECT_TRUE(boxes.boxes.empty()) << LastBoxText();
  form->lbTimeout->SetFocus();
  EXPECT_EQ(form->ActiveButton(), form->btnReturn);
}

TEST_F(MainWindowKeys, AfterOpenDeviceNothingIsFocusedAndTheNextKeyDoesNothing) {
  form->btnOpen->SetFocus();
  PressKey(' ', " ");
  ASSERT_TRUE(pv2().IsOpen()) << LastBoxText();
  EXPECT_FALSE(form->btnOpen->Enabled());
  EXPECT_EQ(TControl::ControlOf(Fl::focus()), form.get()) << "no control has the focus";
  PressKey(' ', " ");
  PressKey(FL_Enter, "\r");
  EXPECT_TRUE(boxes.boxes.empty()) << "a key pressed some button: " << LastBoxText();
  EXPECT_TRUE(form->lbKeyStrData->Items().Count() == 0);
}

TEST_F(MainWindowKeys, ArrowsMoveBetweenTheButtonsAndTheCheckBox) {
  struct Step {
    TWinControl* from;
    int key;
    TWinControl* to;
  };
  // The window's own controls in tab order: btnSettings, btnOpen, btnRead, btnStartListen,
  // btnStopListen, btnClose, lbData, (group boxes), editKeyStroke, btnReturn, chkKeyStroke,
  // Memo1; btnWrite's siblings are those in its group box.
  const Step steps[] = {
      {form->btnSettings, FL_Down, form->btnOpen},    {form->btnOpen, FL_Right, form->btnRead},
      {form->btnClose, FL_Up, form->btnStopListen},   {form->btnClose, FL_Down, form->lbData},
      {form->btnReturn, FL_Down, form->chkKeyStroke}, {form->chkKeyStroke, FL_Down, form->Memo1},
      {form->chkKeyStroke, FL_Left, form->btnReturn}, {form->btnReturn, FL_Up, form->editKeyStroke},
      {form->btnSettings, FL_Up, form->Memo1},        {form->btnWrite, FL_Right, form->lbDataRead},
      {form->btnWrite, FL_Left, form->edDataToWrite},
  };
  for (const Step& s : steps) {
    s.from->SetFocus();
    PressKey(s.key);
    EXPECT_TRUE(s.to->Focused()) << s.from->Name() << " key " << s.key << ": not on "
                                 << s.to->Name();
  }
  EXPECT_TRUE(boxes.boxes.empty()) << LastBoxText();
  EXPECT_FALSE(form->chkKeyStroke->Checked());
}

TEST_F(MainWindowKeys, TypingADigitInTheTimeoutListSelectsItsEntry) {
  form->lbTimeout->SetFocus();
  PressKey('5', "5");
  EXPECT_EQ(form->lbTimeout->ItemIndex(), 4);
  PressKey('1', "1");
  EXPECT_EQ(form->lbTimeout->ItemIndex(), 0);
}

TEST_F(MainWindowKeys, EnterInTheReadOnlyNoteDoesNotPressTheDefaultButton) {
  form->Memo1->SetFocus();
  PressKey(FL_Enter, "\r");
  EXPECT_TRUE(boxes.boxes.empty()) << LastBoxText();
  EXPECT_EQ(form->lbKeyStrData->Items().Count(), 0);
  EXPECT_TRUE(form->Memo1->Focused());
}

}  // namespace
