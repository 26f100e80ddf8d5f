// The real window in key-stroke mode, its device a pty: what the device sends is typed into
// whichever application has the keyboard focus.
#pragma once

#include <FL/Fl_Window.H>
#include <FL/x.H>

#include "form/form_fixture.h"

class KeyStrokeModeTest : public FormTest {
 protected:
  void EnterKeyStrokeMode() {
    form->chkKeyStroke->SetFocus();
    PressKey(' ', " ");
    ASSERT_TRUE(form->chkKeyStroke->Checked());
    ASSERT_TRUE(pv2().IsOpen()) << LastBoxText();
    ASSERT_TRUE(boxes.boxes.empty()) << LastBoxText();
  }
  void LeaveKeyStrokeMode() {
    form->chkKeyStroke->SetFocus();
    PressKey(' ', " ");
    ASSERT_FALSE(form->chkKeyStroke->Checked());
  }
  int Entries() const { return form->lbKeyStrData->Items().Count(); }
  Window FormWindow() const { return fl_xid(static_cast<Fl_Window*>(form->Widget())); }
};
