// Keys through the toolkit's key path: default button, focused button, check box, Tab order.
#include <FL/Fl_Input.H>

#include <memory>

#include "platform/vcl/stdctrls.h"
#include "vcl_test_support.h"

namespace {

class KeyboardTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = std::make_unique<TForm>(nullptr);
    form_->SetBounds(100, 100, 300, 200);
    group_ = Add<TGroupBox>(form_.get(), 8, 8, 280, 80);
    edit_ = Add<TEdit>(group_, 8, 20, 120, 21);  // tab order 0 inside the group
    list_ = Add<TListBox>(group_, 140, 20, 120, 50);
    button_ = Add<TButton>(form_.get(), 8, 100, 90, 25);
    defaultButton_ = Add<TButton>(form_.get(), 108, 100, 90, 25);
    check_ = Add<TCheckBox>(form_.get(), 8, 140, 150, 17);
    defaultButton_->SetDefault(true);
    defaultButton_->OnClick = [this](TObject*) { ++defaultClicks_; };
    button_->OnClick = [this](TObject*) { ++buttonClicks_; };
    check_->OnClick = [this](TObject*) { checkClicks_.push_back(check_->Checked()); };
    form_->Show();
    Settle();
  }
  void TearDown() override {
    form_.reset();
    VclTest::TearDown();
  }

  template <class T>
  T* Add(TWinControl* parent, int l, int t, int w, int h) {
    auto* c = new T(form_.get());
    c->SetParent(parent);
    c->SetBounds(l, t, w, h);
    return c;
  }

  std::unique_ptr<TForm> form_;
  TGroupBox* group_;
  TEdit* edit_;
  TListBox* list_;
  TButton* button_;
  TButton* defaultButton_;
  TCheckBox* check_;
  int defaultClicks_ = 0;
  int buttonClicks_ = 0;
  std::vector<bool> checkClicks_;
};

TEST_F(KeyboardTest, FirstTabStopHasTheFocusWhenShown) {
  EXPECT_TRUE(edit_->Focused());
  EXPECT_EQ(form_->ActiveControl(), edit_);
}

TEST_F(KeyboardTest, EnterInAnEditClicksTheDefaultButton) {
  edit_->SetFocus();
  PressKey(FL_Enter, "\r");
  EXPECT_EQ(defaultClicks_, 1);
  EXPECT_EQ(buttonClicks_, 0);
  EXPECT_TRUE(edit_->Focused());
}

TEST_F(KeyboardTest, EnterInAListClicksTheDefaultButtonAndArrowsMoveTheSelection) {
  list_->Items().Assign({"a", "b", "c"});
  list_->SetFocus();
  PressKey(FL_Down);
  PressKey(FL_Down);
  EXPECT_EQ(list_->ItemIndex(), 1);
  PressKey(FL_Up);
  EXPECT_EQ(list_->ItemIndex(), 0);
  PressKey(FL_Enter, "\r");
  EXPECT_EQ(defaultClicks_, 1);
}

TEST_F(KeyboardTest, EnterOnAFocusedButtonClicksThatButton) {
  button_->SetFocus();
  PressKey(FL_Enter, "\r");
  EXPECT_EQ(buttonClicks_, 1);
  EXPECT_EQ(defaultClicks_, 0);
  PressKey(' ', " ");
  EXPECT_EQ(buttonClicks_, 2);
}

TEST_F(KeyboardTest, DisabledDefaultButtonIsNotClicked) {
  defaultButton_->SetEnabled(false);
  edit_->SetFocus();
  PressKey(FL_Enter, "\r");
  EXPECT_EQ(defaultClicks_, 0);
}

TEST_F(KeyboardTest, CheckBoxRunsOnClickOnEachUserToggleButNotOnSetChecked) {
  check_->SetChecked(true);
  check_->SetChecked(false);
  EXPECT_TRUE(checkClicks_.empty());
  check_->SetFocus();
  PressKey(' ', " ");
  PressKey(' ', " ");
  EXPECT_EQ(checkClicks_, (std::vector<bool>{true, false}));

  // By mouse: press and release inside the box.
  Fl_Widget* w = check_->Widget();
  Fl::e_x = w->x() + 5;
  Fl::e_y = w->y() + 5;
  Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  Fl::handle(FL_PUSH, form_->Widget()->as_window());
  Fl::handle(FL_RELEASE, form_->Widget()->as_window());
  EXPECT_EQ(checkClicks_, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(check_->Checked());
}

TEST_F(KeyboardTest, TabFollowsTabOrderIntoGroupsAndBackWithShift) {
  // Form's windowed children by tab order: group (0: edit, list), button (1), default (2),
  // check (3); group boxes take no focus themselves.
  edit_->SetFocus();
  const std::vector<TWinControl*> forward = {list_, button_, defaultButton_, check_, edit_};
  for (TWinControl* expected : forward) {
    PressKey(FL_Tab, "\t");
    EXPECT_TRUE(expected->Focused()) << expected->Name();
  }
  PressKey(FL_Tab, "\t", FL_SHIFT);
  EXPECT_TRUE(check_->Focused());

  // A changed tab order, disabled and non-tab-stop controls.
  defaultButton_->SetTabOrder(0);  // ties keep creation order: group box first
  button_->SetEnabled(false);
  list_->SetTabStop(false);
  edit_->SetFocus();
  std::vector<TWinControl*> seen;
  for (int i = 0; i < 3; ++i) {
    PressKey(FL_Tab, "\t");
    seen.push_back(form_->ActiveControl());
  }
  EXPECT_EQ(seen, (std::vector<TWinControl*>{defaultButton_, check_, edit_}));
}

// A handler that disables its own button for a call and a box, as Read Data does: the toolkit
// moves the focus off the disabled button, and it must come back when the button is enabled,
// or a second Space presses some other button.
TEST_F(KeyboardTest, AButtonDisabledDuringItsOwnClickKeepsTheFocus) {
  RecordingPresenter boxes;
  button_->OnClick = [this](TObject*) {
    ++buttonClicks_;
    button_->SetEnabled(false);
    Application->MessageBox("done", "", 0);
    button_->SetEnabled(true);
  };
  button_->SetFocus();
  PressKey(' ', " ");
  EXPECT_TRUE(button_->Focused());
  PressKey(' ', " ");
  EXPECT_EQ(buttonClicks_, 2);
  EXPECT_EQ(defaultClicks_, 0);

  // Moved on elsewhere while the button stays disabled: enabling it later takes nothing back.
  button_->OnClick = [this](TObject*) { button_->SetEnabled(false); };
  PressKey(' ', " ");
  check_->SetFocus();
  button_->SetEnabled(true);
  EXPECT_TRUE(check_->Focused());
}

// As "Open Device" does: the toolkit would move the focus on to another button, which the next
// Space or Enter would then press.
TEST_F(KeyboardTest, AButtonThatDisablesItselfLeavesNothingFocused) {
  button_->OnClick = [this](TObject*) {
    ++buttonClicks_;
    button_->SetEnabled(false);
  };
  button_->SetFocus();
  PressKey(' ', " ");
  ASSERT_EQ(buttonClicks_, 1);
  EXPECT_EQ(Fl::focus(), form_->Widget()) << "the window, with no control in it focused";
  PressKey(' ', " ");
  PressKey(FL_Enter, "\r");
  EXPECT_EQ(buttonClicks_, 1);
  EXPECT_EQ(defaultClicks_, 0);
  EXPECT_EQ(checkClicks_.size(), 0u);

  // Enabling another control hands it no focus; the button itself gets its focus back.
  check_->SetEnabled(false);
  check_->SetEnabled(true);
  EXPECT_EQ(Fl::focus(), form_->Widget());
  button_->SetEnabled(true);
  EXPECT_TRUE(button_->Focused());
}

// Buttons and check boxes do not use the arrows: they move the focus among the control's
// siblings in tab order, tab stops or not, round the end; group boxes are passed over.
TEST_F(KeyboardTest, ArrowsMoveTheFocusAmongSiblingsFromButtonsAndCheckBoxes) {
  auto* inner = new TButton(form_.get());  // in the group: tab order 2 after the edit and list
  inner->SetParent(group_);
  inner->SetBounds(8, 50, 60, 25);
  defaultButton_->SetTabStop(false);
  struct Case {
    TWinControl* from;
    int key;
    TWinControl* to;
  };
  const Case cases[] = {
      {button_, FL_Right, defaultButton_},
      {button_, FL_Down, defaultButton_},
      {defaultButton_, FL_Down, check_},
      {check_, FL_Up, defaultButton_},
      {check_, FL_Right, button_},
      {button_, FL_Left, check_},
      {inner, FL_Down, edit_},
      {inner, FL_Up, list_},
      {edit_, FL_Down, edit_},  // edits keep the arrows
  };
  for (const Case& c : cases) {
    c.from->SetFocus();
    PressKey(c.key);
    EXPECT_TRUE(c.to->Focused()) << c.from->Name() << " key " << c.key << " to " << c.to->Name();
  }
  defaultButton_->SetEnabled(false);
  button_->SetFocus();
  PressKey(FL_Right);
  EXPECT_TRUE(check_->Focused()) << "a disabled sibling is passed over";
  EXPECT_EQ(buttonClicks_ + defaultClicks_, 0);
}

// Enter presses the focused button, else the default one; that button is drawn emphasised.
TEST_F(KeyboardTest, TheActiveButtonFollowsTheFocus) {
  EXPECT_EQ(form_->ActiveButton(), defaultButton_) << "an edit has the focus";
  button_->SetFocus();
  EXPECT_EQ(form_->ActiveButton(), button_);
  check_->SetFocus();
  EXPECT_EQ(form_->ActiveButton(), defaultButton_);
  PressKey(FL_Enter, "\r");
  EXPECT_EQ(defaultClicks_, 1);
  EXPECT_EQ(buttonClicks_, 0);
}

// A multi-line memo keeps Enter, read-only or not; Tab still leaves it.
TEST_F(KeyboardTest, AMemoKeepsEnter) {
  auto* memo = new TMemo(form_.get());
  memo->SetParent(form_.get());
  memo->SetBounds(160, 140, 120, 40);
  memo->SetLines({"one", "two"});
  for (bool readOnly : {true, false}) {
    memo->SetReadOnly(readOnly);
    memo->SetFocus();
    PressKey(FL_Enter, "\r");
    EXPECT_EQ(defaultClicks_, 0) << "read-only " << readOnly;
    EXPECT_TRUE(memo->Focused());
  }
  PressKey(FL_Tab, "\t");
  EXPECT_FALSE(memo->Focused());
}

TEST_F(KeyboardTest, FocusNeedsAnEnabledVisibleControl) {
  button_->SetEnabled(false);
  EXPECT_FALSE(button_->CanFocus());
  EXPECT_THROW(button_->SetFocus(), EComponentError);
  group_->SetVisible(false);
  EXPECT_FALSE(edit_->CanFocus());
  TButton orphan(nullptr);
  EXPECT_FALSE(orphan.CanFocus());
  EXPECT_THROW(orphan.SetFocus(), EComponentError);
}

TEST_F(KeyboardTest, EscapeRunsTheHookAndNeverClosesTheForm) {
  PressKey(FL_Escape);
  EXPECT_TRUE(form_->Showing());
  int escapes = 0;
  form_->OnKeyEscape = [&] { ++escapes; };
  PressKey(FL_Escape);
  EXPECT_EQ(escapes, 1);
  EXPECT_TRUE(form_->Showing());
}

TEST_F(KeyboardTest, TypedTextReachesTheEditAsAnsiText) {
  edit_->SetFocus();
  edit_->SetText("ab");
  static_cast<Fl_Input*>(edit_->Widget())->position(2);
  PressKey('c', "c");
  PressKey(FL_BackSpace, "\b");
  PressKey('d', "d");
  EXPECT_EQ(edit_->Text(), "abd");
}

}  // namespace
