// What a user of the original controls looks for: the caret in a focused memo, the memo's scroll
// bar arrows, the check box's focus rectangle around its caption and the drop-down list below its
// field. Seen in the window's pixels and the toolkit's windows, with real clicks.
#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/vcl/combobox.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "ui_pointer/screen.h"

namespace {

void Settle(int ms = 200) {
  Application->WaitUntil([] { return false; }, ms);
}

std::vector<unsigned char> SnapshotOf(const TControl& control) {
  Settle();
  const Fl_Widget& w = *control.Widget();
  return Snapshot(*w.window(), w.x(), w.y(), w.w(), w.h());
}

bool Dark(const std::vector<unsigned char>& rgb, int width, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
  return rgb[i] < 0x40 && rgb[i + 1] < 0x40 && rgb[i + 2] < 0x40;
}

int DarkInRect(const std::vector<unsigned char>& rgb, int width, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) n += Dark(rgb, width, x, y);
  }
  return n;
}

class FocusSigns : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form.SetBounds(0, 0, 320, 200);
  }
  template <typename T>
  T* Add(int left, int top, int width, int height) {
    auto* control = new T(&form);
    control->SetParent(&form);
    control->SetBounds(left, top, width, height);
    return control;
  }
  void Click(const TControl& c, int dx, int dy) {
    ASSERT_TRUE(ClickAt(form, c.Left() + dx, c.Top() + dy));
    Settle();
  }

  TForm form{nullptr};
};

TEST_F(FocusSigns, AFocusedMemoShowsItsCaretReadOnlyOrNot) {
  auto* edit = Add<TEdit>(8, 8, 120, 21);
  auto* memo = Add<TMemo>(8, 40, 249, 49);
  memo->SetLines({"first line", "second line"});
  form.Show();
  for (bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "editable");
    memo->SetReadOnly(readOnly);
    edit->SetFocus();
    const std::vector<unsigned char> unfocused = SnapshotOf(*memo);
    Settle(600);  // no double click
    Click(*memo, readOnly ? 40 : 60, readOnly ? 22 : 8);
    ASSERT_TRUE(memo->Focused());
    const std::vector<unsigned char> focused = SnapshotOf(*memo);
    // The caret is a line as high as the text, where the unfocused memo has none.
    const int w = memo->Width();
    bool caret = false;
    for (int x = 3; x < w - 20 && !caret; ++x) {
      int added = 0;
      for (int y = 0; y < memo->Height(); ++y) {
        added += Dark(focused, w, x, y) && !Dark(unfocused, w, x, y);
      }
      caret = added >= 8;
    }
    EXPECT_TRUE(caret) << "no caret in the focused memo";
  }
}

TEST_F(FocusSigns, AMemoAFewLinesHighKeepsItsScrollBarArrows) {
  auto* memo = Add<TMemo>(8, 8, 249, 49);
  std::vector<std::string> lines(12, "a line of the memo");
  memo->SetLines(lines);
  memo->SetVerticalScrollBar(true);
  form.Show();
  Settle();
  const auto* editor = static_cast<const Fl_Group*>(memo->Widget());
  const Fl_Widget* bar = nullptr;
  for (int i = 0; i < editor->children(); ++i) {
    const Fl_Widget* c = editor->child(i);
    if (c->visible() && c->h() > c->w()) bar = c;
  }
  ASSERT_NE(bar, nullptr) << "no vertical scroll bar";
  // The toolkit draws the arrow buttons only on a bar at least three of them long.
  EXPECT_GE(bar->h(), 3 * bar->w());
  const std::vector<unsigned char> rgb =
      Snapshot(*form.Widget()->as_window(), bar->x(), bar->y(), bar->w(), bar->h());
  const int w = bar->w(), h = bar->h();
  EXPECT_GT(DarkInRect(rgb, w, 3, 3, w - 3, w - 3), 0) << "no arrow at the top";
  EXPECT_GT(DarkInRect(rgb, w, 3, h - w + 3, w - 3, h - 3), 0) << "no arrow at the bottom";
}

TEST_F(FocusSigns, TheCheckBoxFocusRectangleSurroundsTheCaptionOnly) {
  auto* edit = Add<TEdit>(8, 8, 120, 21);
  auto* check = Add<TCheckBox>(8, 40, 260, 17);
  check->SetCaption("Caption");
  form.Show();
  edit->SetFocus();
  const std::vector<unsigned char> unfocused = SnapshotOf(*check);
  check->SetFocus();
  const std::vector<unsigned char> focused = SnapshotOf(*check);
  const int w = check->Width(), h = check->Height();
  auto addedIn = [&](int x0, int x1) {
    int n = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = x0; x < x1; ++x) n += Dark(focused, w, x, y) && !Dark(unfocused, w, x, y);
    }
    return n;
  };
  EXPECT_GT(addedIn(16, 80), 0) << "no focus rectangle at the caption";
  EXPECT_EQ(addedIn(0, 14), 0) << "the rectangle reaches the box";
  EXPECT_EQ(addedIn(100, w), 0) << "the rectangle reaches past the caption";
}

// The menu window the toolkit shows for an open list, or null.
Fl_Window* OpenList(const TForm& form) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (w != form.Widget() && w->visible()) return w;
  }
  return nullptr;
}

// Picked from the field of a pick-only list, and from the arrow button of either kind.
TEST_F(FocusSigns, ADropDownListOpensBelowItsFieldAsWideAsIt) {
  const struct {
    const char* what;
    TComboBoxStyle style;
    int clickX;
  } kCases[] = {{"field of a pick-only list", TComboBoxStyle::csDropDownList, 40},
                {"arrow of a pick-only list", TComboBoxStyle::csDropDownList, 137},
                {"arrow of an editable list", TComboBoxStyle::csDropDown, 137}};
  auto* combo = Add<TComboBox>(40, 60, 145, 21);
  for (const char* item : {"one", "two", "three", "four", "five", "six"}) combo->Items().Add(item);
  form.Show();
  Settle(300);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    combo->SetStyle(c.style);
    combo->SetItemIndex(4);  // a current entry far down the list
    struct Seen {
      const TForm* form;
      bool open = false;
      int x = 0, y = 0, w = 0;
    } seen{&form};
    Settle(600);  // no double click
    Fl::add_timeout(
        0.5,
        [](void* p) {
          auto* s = static_cast<Seen*>(p);
          if (Fl_Window* list = OpenList(*s->form)) {
            s->open = true;
            s->x = list->x();
            s->y = list->y();
            s->w = list->w();
          }
          std::system("xdotool key Escape");
        },
        &seen);
    Click(*combo, c.clickX, 10);  // returns once the list is closed
    Settle();
    ASSERT_TRUE(seen.open) << "the click opened no list";
    const Fl_Widget& field = *combo->Widget();
    const int fieldLeft = form.Widget()->x() + field.x();
    const int fieldBottom = form.Widget()->y() + field.y() + field.h();
    EXPECT_NEAR(seen.x, fieldLeft, 2);
    EXPECT_GE(seen.w, field.w() - 2);
    EXPECT_GE(seen.y, fieldBottom - 1) << "the list opens over or above its field";
    EXPECT_LE(seen.y, fieldBottom + 3);
    EXPECT_EQ(combo->ItemIndex(), 4) << "Escape picks nothing";
  }
}

}  // namespace
