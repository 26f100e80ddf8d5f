// The real window with the real control on a pseudo-terminal pair; message boxes recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device/porvane2.h"
#include "platform/win/codepage.h"
#include "support/pty_pair.h"
#include "ui/PorvaneSample.h"
#include "vcl/vcl_test_support.h"

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = std::make_unique<TForm1>(nullptr);
    form->Show();
    Settle();
    // The fresh form gets the pty as its device before the test body runs; a test that wants
    // another calls SetDevice again before opening.
    pv2().SetDevice(pty.Device());
  }
  void TearDown() override {
    // The form goes while pty and boxes still exist, and the loop then runs briefly, so that work
    // still pending is done within this test.
    form.reset();
    Settle(10);
  }

  TPorvane2& pv2() { return *form->PV2; }
  void Click(TButton* button) { button->Click(); }
  bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
    return Application->WaitUntil(done, ms);
  }
  // Opens the device through the window, as the user would.
  void OpenDevice() {
    Click(form->btnOpen);
    // A failed ASSERT here returns from OpenDevice alone: the calling test goes on, with the
    // recorded box still in the list.
    ASSERT_TRUE(pv2().IsOpen()) << (boxes.boxes.empty() ? "" : boxes.boxes.back().text);
    boxes.boxes.clear();
  }
  void StartListening() {
    OpenDevice();
    Click(form->btnStartListen);
    ASSERT_FALSE(form->btnStartListen->Enabled());
  }
  std::string LastBoxText() const { return boxes.boxes.empty() ? "" : boxes.boxes.back().text; }

  PtyPair pty;
  RecordingPresenter boxes;
  std::unique_ptr<TForm1> form;
};
