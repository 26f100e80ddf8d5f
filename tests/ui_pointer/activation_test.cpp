// InitForm at each activation of the main window, driven by real clicks on the X display.
#include <gtest/gtest.h>

#include <memory>

#include "ui/PorvaneSample.h"
#include "ui_pointer/screen.h"

namespace {

TEST(MainWindowActivation, SelectsThreeSecondsAtEveryActivation) {
  Application->Initialize();
  auto form = std::make_unique<TForm1>(nullptr);
  TListBox& timeout = *form->lbTimeout;
  ASSERT_EQ(timeout.ItemIndex(), -1);

  form->Show();
  ASSERT_TRUE(Application->WaitUntil([&] { return timeout.ItemIndex() == 2; }, 5000));
  EXPECT_EQ(timeout.Items()[timeout.ItemIndex()], "3000 ms");

  // The user picks "1000 ms": a click inside the active window does not activate it again.
  Application->WaitUntil([] { return false; }, 300);  // let the window be mapped
  const int listX = timeout.Parent()->Left() + timeout.Left() + 20;
  const int listY = timeout.Parent()->Top() + timeout.Top() + 8;
  ASSERT_TRUE(ClickAt(*form, listX, listY));
  ASSERT_TRUE(Application->WaitUntil([&] { return timeout.ItemIndex() == 0; }, 5000));
  Application->WaitUntil([] { return false; }, 200);
  EXPECT_EQ(timeout.ItemIndex(), 0);

  // Another window of the program takes the activation, then the user clicks the main window.
  TForm other(nullptr);
  other.SetBounds(0, 0, 150, 80);
  other.SetCaption("Other");
  other.Show();
  Application->WaitUntil([] { return false; }, 200);
  EXPECT_EQ(timeout.ItemIndex(), 0) << "activating another window leaves the choice alone";

  ASSERT_TRUE(ClickAt(*form, 300, 254));  // empty place between the read/write and listen boxes
  EXPECT_TRUE(Application->WaitUntil([&] { return timeout.ItemIndex() == 2; }, 5000))
      << "the next activation selects 3000 ms again";
}

}  // namespace
