// The connection commands: settings, open and close.
#include "form_fixture.h"

namespace {

TEST_F(FormTest, OpenDisablesOpenAndCloseEnablesBoth) {
  OpenDevice();
  EXPECT_FALSE(form->btnOpen->Enabled());
  EXPECT_TRUE(boxes.boxes.empty());

  // Disabled by hand, so that finding it enabled further down can come from the Close handler
  // alone and not from its starting state.
  form->btnStartListen->SetEnabled(false);
  Click(form->btnClose);
  EXPECT_FALSE(pv2().IsOpen());
  EXPECT_TRUE(form->btnOpen->Enabled());
  EXPECT_TRUE(form->btnStartListen->Enabled());
  EXPECT_TRUE(boxes.boxes.empty()) << "the result of Close is never reported";
}

TEST_F(FormTest, CloseWhileNothingIsOpenStillEnablesBothButtons) {
  // Puts both buttons in the state of an open, listening device without opening one, so the click
  // on Close is what has to enable them.
  form->btnOpen->SetEnabled(false);
  form->btnStartListen->SetEnabled(false);
  Click(form->btnClose);
  EXPECT_TRUE(form->btnOpen->Enabled());
  EXPECT_TRUE(form->btnStartListen->Enabled());
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(FormTest, OpeningAnOpenDeviceShowsTheControlsAnswer) {
  OpenDevice();
  form->btnOpenClick(form.get());  // the button is disabled; the handler itself does not look
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "Error");
  EXPECT_EQ(boxes.boxes[0].flags, 0);
  // TranslateErrorNo hands back a BSTR that the caller frees. The box must hold the control's own
  // text for error 1, converted to narrow characters.
  BSTR expected = pv2().TranslateErrorNo(1);
  EXPECT_EQ(boxes.boxes[0].text, WideToAnsi(expected));
  SysFreeString(expected);
  EXPECT_NE(boxes.boxes[0].text.find("already open"), std::string::npos) << LastBoxText();
  EXPECT_TRUE(pv2().IsOpen());
}

TEST_F(FormTest, FailedOpenShowsTheReasonAndChangesNoButton) {
  pv2().SetDevice(u"/nonexistent/porvane-port");
  Click(form->btnOpen);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "Error");
  EXPECT_NE(boxes.boxes[0].text.find("/nonexistent/porvane-port"), std::string::npos)
      << boxes.boxes[0].text;
  // A failed open must leave this button enabled, so that the user can correct the device and try
  // again.
  EXPECT_TRUE(form->btnOpen->Enabled());
  EXPECT_TRUE(form->btnStartListen->Enabled());
  EXPECT_FALSE(pv2().IsOpen());
}

TEST_F(FormTest, SettingsAreRefusedWhileOpen) {
  OpenDevice();
  Click(form->btnSettings);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Close connection first!");
  EXPECT_EQ(boxes.boxes[0].caption, "Error") << "no caption of its own: the system's default";
  EXPECT_EQ(boxes.boxes[0].flags, 0);
}

// The device vanishing while open: the text says what brings it back here, where "Open Device"
// stays disabled until "Close Device" is pressed, and following it works.
TEST_F(FormTest, AfterTheDeviceVanishedTheTextSaysToCloseAndOpenAgainWhichWorks) {
  OpenDevice();
  pty.CloseMaster();
  Click(form->btnRead);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "Error");
  const std::string& text = boxes.boxes[0].text;
  EXPECT_NE(text.find("disconnected"), std::string::npos) << text;
  EXPECT_NE(text.find("close the device and open it again"), std::string::npos) << text;
  EXPECT_FALSE(form->btnOpen->Enabled());

  // A second pair plays the device that came back. Its path is set while the window still counts
  // the old one as open; Close then frees the button and Open uses the new path.
  PtyPair replugged;
  pv2().SetDevice(replugged.Device());
  Click(form->btnClose);
  ASSERT_TRUE(form->btnOpen->Enabled());
  // Drops the box from the failed Read, so that the next check sees those of the reopening alone.
  boxes.boxes.clear();
  Click(form->btnOpen);
  EXPECT_TRUE(boxes.boxes.empty()) << LastBoxText();
  EXPECT_TRUE(pv2().IsOpen());
}

}  // namespace
