// List entries, selection, scrolling into view, and the cost of appending at large sizes.
#include <memory>

#include "platform/vcl/stdctrls.h"
#include "platform/win/codepage.h"
#include "vcl_test_support.h"

namespace {

// Drives one list box through its entries, its selection and the toolkit's own mouse and key
// events, and checks that selection and top row stay in step with the entries. The form owns the
// list, so the plain pointer is valid as long as form_ is. SetUp leaves the form hidden, and the
// tests that draw, click or type show it first. The scrolling figures all rest on a view of four
// rows, which follows from the height set here.
class ListBoxTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = std::make_unique<TForm>(nullptr);
    form_->SetBounds(50, 50, 300, 200);
    list_ = new TListBox(form_.get());
    list_->SetParent(form_.get());
    list_->SetBounds(10, 10, 233, 57);  // 53 client pixels: 4 whole rows of 13
  }
  std::unique_ptr<TForm> form_;
  TListBox* list_;
};

TEST_F(ListBoxTest, EntriesAddAndReadBack) {
  EXPECT_EQ(list_->Items().Add("first"), 0);
  // An empty string is an entry like any other and takes an index.
  EXPECT_EQ(list_->Items().Add(""), 1);
  EXPECT_EQ(list_->Items().Add("third"), 2);
  EXPECT_EQ(list_->Items().Count(), 3);
  EXPECT_EQ(list_->Items()[0], "first");
  EXPECT_EQ(list_->Items()[1], "");
  EXPECT_EQ(list_->Items().View(2), "third");
  // The index equal to the count is already out of range.
  EXPECT_THROW(list_->Items()[3], EComponentError);
  EXPECT_THROW(list_->Items()[-1], EComponentError);
}

// Wide entries come in as WideToAnsi gives them, each whole, however many share a chunk.
TEST_F(ListBoxTest, WideEntriesAreAddedAsTheirAnsiText) {
  // The length is passed explicitly because a plain literal would end at the embedded null.
  const std::u16string cases[] = {u"SCAN 000001\r", u"", std::u16string(u"a\0b", 3),
                                  u"Gr\u00fc\u00dfe \u20ac", std::u16string(5000, u'x')};
  for (const std::u16string& wide : cases) {
    const int index = list_->Items().AddWide(wide);
    EXPECT_EQ(list_->Items()[index], WideToAnsi(wide)) << index;
  }
  // The conversion stops at the embedded null, so the b after it is not stored.
  EXPECT_EQ(list_->Items()[2], "a");
  EXPECT_EQ(list_->Items().Count(), 5);
}

TEST_F(ListBoxTest, NoSelectionAtFirstAndMinusOneClearsIt) {
  list_->Items().Assign({"a", "b"});
  EXPECT_EQ(list_->ItemIndex(), -1);
  list_->SetItemIndex(1);
  EXPECT_EQ(list_->ItemIndex(), 1);
  list_->SetItemIndex(-1);
  EXPECT_EQ(list_->ItemIndex(), -1);
  // With two entries the valid range is -1 to 1. A refused index leaves the selection unchanged,
  // as the last check shows.
  EXPECT_THROW(list_->SetItemIndex(2), EComponentError);
  EXPECT_THROW(list_->SetItemIndex(-2), EComponentError);
  EXPECT_EQ(list_->ItemIndex(), -1);
}

TEST_F(ListBoxTest, SelectingScrollsTheEntryIntoView) {
  // 53 / 13 gives 4 whole rows; the pixel left over does not count as a row.
  EXPECT_EQ(list_->VisibleRows(), 4);
  for (int i = 0; i < 20; ++i) list_->Items().Add("entry " + std::to_string(i));
  EXPECT_EQ(list_->TopIndex(), 0);
  list_->SetItemIndex(3);  // still in view
  EXPECT_EQ(list_->TopIndex(), 0);
  list_->SetItemIndex(10);  // below: becomes the last visible row
  // Row 10 is last of four, so the top is 10 - 3 = 7.
  EXPECT_EQ(list_->TopIndex(), 7);
  list_->SetItemIndex(2);  // above: becomes the top row
  EXPECT_EQ(list_->TopIndex(), 2);
  list_->SetItemIndex(19);
  EXPECT_EQ(list_->TopIndex(), 16);
  // The last full page of 20 entries starts at 20 - 4 = 16.
  list_->SetTopIndex(100);  // clamped to the last full page
  EXPECT_EQ(list_->TopIndex(), 16);
}

TEST_F(ListBoxTest, ClearingResetsSelectionAndTop) {
  for (int i = 0; i < 10; ++i) list_->Items().Add("x");
  list_->SetItemIndex(9);
  // Before this the selection was 9 and the top 6, and neither would exist in an empty list.
  list_->Items().Clear();
  EXPECT_EQ(list_->ItemIndex(), -1);
  EXPECT_EQ(list_->TopIndex(), 0);
}

TEST_F(ListBoxTest, AppendAndSelectNewestAtAMillionEntries) {
  form_->Show();
  for (int i = 0; i < 1000000; ++i) {
    list_->Items().Add("line " + std::to_string(i));
    // Selecting after each append scrolls every time, so both calls must stay cheap however long
    // the list has grown.
    list_->SetItemIndex(i);
  }
  Application->ProcessMessages();  // draws the visible rows only
  EXPECT_EQ(list_->Items().Count(), 1000000);
  EXPECT_EQ(list_->Items()[999999], "line 999999");
  EXPECT_EQ(list_->TopIndex(), 1000000 - 4);
}

TEST_F(ListBoxTest, ClickSelectsTheRowUnderTheMouse) {
  list_->Items().Assign({"a", "b", "c"});
  int clicks = 0;
  list_->OnClick = [&](TObject*) { ++clicks; };
  form_->Show();
  Settle();
  Fl_Widget* w = list_->Widget();
  Fl::e_x = w->x() + 20;
  // 2 pixels of edge, 13 to pass the first row, and 5 more to land inside the second.
  Fl::e_y = w->y() + 2 + 13 + 5;  // second row
  Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  // The event fields are set by hand above, since the toolkit reads the position from them when it
  // dispatches.
  Fl::handle(FL_PUSH, form_->Widget()->as_window());
  Fl::handle(FL_RELEASE, form_->Widget()->as_window());
  EXPECT_EQ(list_->ItemIndex(), 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(list_->Focused());
}

// A typed character selects the next entry beginning with it, round the end, either case.
TEST_F(ListBoxTest, TypedCharacterSelectsTheNextEntryBeginningWithIt) {
  form_->Show();
  list_->Items().Assign({"1000 ms", "2000 ms", "5000 ms", "Apple", "apricot", "banana"});
  int clicks = 0;
  list_->OnClick = [&](TObject*) { ++clicks; };
  list_->SetFocus();
  struct Case {
    const char* typed;
    int selected;
  };
  // The search starts after the selected entry: "a" finds Apple at 3, "A" goes on to apricot at 4,
  // and the next "a" wraps round to 3. "z" matches nothing and leaves 5 selected.
  for (const Case& c : {Case{"5", 2}, Case{"1", 0}, Case{"a", 3}, Case{"A", 4}, Case{"a", 3},
                        Case{"B", 5}, Case{"z", 5}}) {
    PressKey(c.typed[0], c.typed);
    EXPECT_EQ(list_->ItemIndex(), c.selected) << "typed " << c.typed;
  }
  // Seven keys were typed, but "z" changed nothing and so ran no handler.
  EXPECT_EQ(clicks, 6) << "once per change of the selection";
}

}  // namespace
