// The button Enter would press is drawn with a dark outline, and only that one: the focused
// button, else the default button. Seen in the window's pixels, with a real click for the focus.
#include <FL/Fl_Widget.H>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/PorvaneSample.h"
#include "ui_pointer/screen.h"

namespace {

// The middle of the button's top edge: light on a plain raised button, dark when outlined.
bool Outlined(const TForm1& form, TButton* button) {
  const Fl_Widget& w = *button->Widget();
  return PixelAt(form, w.x() + w.w() / 2, w.y()) == 0x000000;
}

// The buttons drawn outlined, once drawing has settled on `expected`.
std::vector<std::string> OutlinedOnceSettled(const TForm1& form, TButton* expected) {
  Application->WaitUntil([&] { return Outlined(form, expected); }, 3000);
  Application->WaitUntil([] { return false; }, 100);
  std::vector<std::string> names;
  for (TButton* b : {form.btnSettings, form.btnOpen, form.btnRead, form.btnStartListen,
                     form.btnStopListen, form.btnClose, form.btnWrite, form.btnReturn}) {
    if (Outlined(form, b)) names.push_back(b->Name());
  }
  return names;
}

TEST(MainWindowEmphasis, OnlyTheButtonEnterWouldPressIsOutlined) {
  Application->Initialize();
  auto form = std::make_unique<TForm1>(nullptr);
  form->Show();
  Application->WaitUntil([] { return false; }, 300);  // mapped and drawn

  using Names = std::vector<std::string>;
  EXPECT_EQ(OutlinedOnceSettled(*form, form->btnSettings), Names{"btnSettings"})
      << "the first tab stop has the focus";
  form->editKeyStroke->SetFocus();
  EXPECT_EQ(OutlinedOnceSettled(*form, form->btnReturn), Names{"btnReturn"});

  // The user clicks "Close Device" (harmless while nothing is open): it takes the focus.
  const TButton& close = *form->btnClose;
  ASSERT_TRUE(ClickAt(*form, close.Left() + close.Width() / 2, close.Top() + close.Height() / 2));
  ASSERT_TRUE(Application->WaitUntil([&] { return close.Focused(); }, 5000));
  EXPECT_EQ(OutlinedOnceSettled(*form, form->btnClose), Names{"btnClose"});

  form->lbTimeout->SetFocus();
  EXPECT_EQ(OutlinedOnceSettled(*form, form->btnReturn), Names{"btnReturn"});
}

}  // namespace
