// Activation, message boxes (recorded and real, nested), exceptions escaping handlers, and
// the application's loop.
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/vcl/stdctrls.h"
#include "vcl_test_support.h"

namespace {

class ApplicationTest : public VclTest {
 protected:
  std::unique_ptr<TForm> NewForm(int left) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(left, 60, 200, 120);
    return form;
  }
};

TEST_F(ApplicationTest, OnActivateOnFirstShowAndWhenTakingTheActivationBack) {
  RecordingPresenter boxes;
  auto main = NewForm(40);
  int activations = 0;
  main->OnActivate = [&](TObject* sender) {
    EXPECT_EQ(sender, main.get());
    ++activations;
  };
  main->Show();
  EXPECT_EQ(activations, 1);
  Settle();

  Application->MessageBox("hello", "", 0);  // boxes do not take the activation
  EXPECT_EQ(activations, 1);

  auto dialog = NewForm(300);  // nor do a control's modal dialogs
  dialog->SetModalDialog(true);
  dialog->Show();
  dialog->Close();
  EXPECT_EQ(activations, 1);

  auto other = NewForm(300);
  other->Show();
  EXPECT_EQ(Application->ActiveForm(), other.get());
  other->Close();
  EXPECT_EQ(activations, 2);
  EXPECT_EQ(Application->ActiveForm(), main.get());

  other->Show();  // the user clicks back into the main form
  Fl::e_x = 5;
  Fl::e_y = 5;
  Fl::handle(FL_PUSH, main->Widget()->as_window());
  Fl::handle(FL_RELEASE, main->Widget()->as_window());
  EXPECT_EQ(activations, 3);
  main->Show();  // already active
  EXPECT_EQ(activations, 3);
}

// As the platform's own message box: the system's default title, not the program's name.
TEST_F(ApplicationTest, MessageBoxWithoutCaptionShowsTheDefaultTitle) {
  RecordingPresenter boxes;
  Application->MessageBox("first\nsecond line", "", 0);
  Application->MessageBox("x", "Success", 0);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text, "first\nsecond line");
  EXPECT_EQ(boxes.boxes[0].caption, "Error");
  EXPECT_EQ(Application->Title(), "test_vcl");
  EXPECT_EQ(boxes.boxes[1].caption, "Success");
  EXPECT_EQ(Application->OpenMessageBoxes(), 0);
}

TEST_F(ApplicationTest, OpenBoxesAreCountedAndFocusReturnsAfterwards) {
  RecordingPresenter boxes;
  auto form = NewForm(40);
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  auto* button = new TButton(form.get());
  button->SetParent(form.get());
  button->SetBounds(0, 40, 75, 25);
  form->Show();
  button->SetFocus();
  int openWhilePresented = -1;
  boxes.whileOpen = [&] {
    openWhilePresented = Application->OpenMessageBoxes();
    edit->SetFocus();  // the box took the focus elsewhere
  };
  Application->MessageBox("x", "", 0);
  EXPECT_EQ(openWhilePresented, 1);
  EXPECT_EQ(Application->OpenMessageBoxes(), 0);
  EXPECT_TRUE(button->Focused());
}

TEST_F(ApplicationTest, ExceptionFromAHandlerIsShownAndTheLoopGoesOn) {
  RecordingPresenter boxes;
  auto form = NewForm(40);
  auto* button = new TButton(form.get());
  button->SetParent(form.get());
  button->OnClick = [](TObject*) { throw EOleError("The control does not provide its interface"); };
  form->Show();
  button->SetFocus();
  PressKey(' ', " ");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "The control does not provide its interface");
  EXPECT_EQ(boxes.boxes[0].caption, Application->Title());

  // From a timer, with a non-Exception std::exception.
  bool after = false;
  Fl::add_timeout(0.0, [](void*) { throw std::runtime_error("timer failed"); });
  Fl::add_timeout(
      0.01, [](void* p) { *static_cast<bool*>(p) = true; }, &after);
  EXPECT_TRUE(Application->WaitUntil([&] { return after; }, 2000));
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text, "timer failed");
}

// The real boxes: a second one opened from a timer while the first waits shows as well; keys
// close both, the inner first.
TEST_F(ApplicationTest, NestedRealMessageBoxesShowAndCloseByKeys) {
  struct State {
    std::vector<std::string> shown;  // titles of the windows seen while open
    bool innerReturned = false;
    bool outerReturned = false;
  } state;
  auto form = NewForm(40);
  form->Show();
  Settle();

  Fl::add_timeout(
      0.1,
      [](void* p) {
        auto* s = static_cast<State*>(p);
        s->shown.push_back(Fl::modal() ? Fl::modal()->label() : "");
        // Close the inner box with Enter, then the outer one with Escape.
        Fl::add_timeout(
            0.1,
            [](void* p) {
              auto* s = static_cast<State*>(p);
              s->shown.push_back(Fl::modal() ? Fl::modal()->label() : "");
              PressKey(FL_Enter, "\r");
              Fl::add_timeout(0.1, [](void*) { PressKey(FL_Escape); });
            },
            s);
        Application->MessageBox("inner", "Inner", 0);
        s->innerReturned = true;
      },
      &state);
  Application->MessageBox("outer\nwith two lines", "Outer", 0);
  state.outerReturned = true;
  EXPECT_TRUE(state.innerReturned);
  EXPECT_EQ(state.shown, (std::vector<std::string>{"Outer", "Inner"}));
  EXPECT_EQ(Application->OpenMessageBoxes(), 0);
}

TEST_F(ApplicationTest, SpaceClosesARealBoxAndTimersRunMeanwhile) {
  int ticks = 0;
  struct Tick {
    static void Run(void* p) {
      auto* n = static_cast<int*>(p);
      if (++*n == 3) {
        PressKey(' ', " ");
      } else {
        Fl::repeat_timeout(0.02, Run, p);
      }
    }
  };
  Fl::add_timeout(0.02, Tick::Run, &ticks);
  EXPECT_EQ(Application->MessageBox("wait", "", 0), IDOK);
  EXPECT_EQ(ticks, 3);
}

TEST_F(ApplicationTest, RunShowsTheMainFormAndReturnsWhenItCloses) {
  TApplication app;  // a fresh one, so that its first form is the main form
  TForm* form = nullptr;
  app.CreateForm(form);
  EXPECT_EQ(app.MainForm(), form);
  TForm* second = nullptr;
  app.CreateForm(second);
  EXPECT_EQ(app.MainForm(), form);
  bool shownInLoop = false;
  struct Ctx {
    TForm* form;
    bool* shown;
  } ctx{form, &shownInLoop};
  Fl::add_timeout(
      0.05,
      [](void* p) {
        auto* c = static_cast<Ctx*>(p);
        *c->shown = c->form->Showing();
        c->form->Close();
      },
      &ctx);
  app.Run();
  EXPECT_TRUE(shownInLoop);
  EXPECT_FALSE(form->Showing());
}

TEST_F(ApplicationTest, ShowModalRunsUntilAResultIsSet) {
  auto main = NewForm(40);
  main->Show();
  auto dialog = NewForm(100);
  dialog->SetModalDialog(true);
  Fl::add_timeout(
      0.05, [](void* p) { static_cast<TForm*>(p)->SetModalResult(mrOk); }, dialog.get());
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_FALSE(dialog->Showing());
  Fl::add_timeout(
      0.05, [](void* p) { static_cast<TForm*>(p)->Close(); }, dialog.get());
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
}

// Without a display the toolkit ends the program from inside Show; the form on the stack that
// the application owns must not be freed a second time on the way out. The message says what to
// do, for an unset DISPLAY and for one that names no server.
TEST(ApplicationWithoutDisplay, ShowEndsTheProgramWithTheReasonAndExitCodeOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process that never had a display
  const struct {
    const char* display;  // nullptr: unset
    const char* explanation;
  } cases[] = {
      {nullptr, "needs an X display and DISPLAY is not set: start it from a desktop session"},
      {":65432", "needs an X display: DISPLAY=:65432 names none that lets it in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display ? c.display : "unset");
    EXPECT_EXIT(
        {
          if (c.display)
            setenv("DISPLAY", c.display, 1);
          else
            unsetenv("DISPLAY");
          TForm dialog(Application);
          TButton button(&dialog);
          button.SetParent(&dialog);
          dialog.Show();
        },
        testing::ExitedWithCode(1), std::string("Can't open display(.|\n)*") + c.explanation);
  }
}

}  // namespace
