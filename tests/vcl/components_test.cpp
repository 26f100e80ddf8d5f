// Ownership, names, bounds relative to parents, stacking and the component registry.
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>

#include <memory>
#include <vector>

#include "platform/vcl/stdctrls.h"
#include "vcl_test_support.h"
// After the tests' own headers: it brings in X's, whose macro None would break them.
#include <FL/Fl_Text_Display.H>

namespace {

// Builds small component trees and compares what the components report with the state of the
// toolkit widgets beneath them, reached through Widget(). Apart from the destruction-order test,
// the owner or form lives on the stack and the controls made with new are given to it, so leaving
// the test frees them. An owner does not place a control: SetParent does, and bounds then count
// from that parent. This pointer is state shared by all Tracked objects, whose destructors write
// through it, so it may be non-null only while a live vector stands behind it.
std::vector<std::string>* destroyed = nullptr;

class Tracked : public TComponent {
 public:
  Tracked(TComponent* owner, std::string tag) : TComponent(owner), tag_(std::move(tag)) {}
  ~Tracked() override {
    // Runs before the base destructor, which is where owned components are freed, so an owner's
    // tag is recorded ahead of those of its children. With no vector set, the object dies
    // unrecorded.
    if (destroyed) destroyed->push_back(tag_);
  }

 private:
  std::string tag_;
};

using ComponentTest = VclTest;

TEST_F(ComponentTest, OwnerDestroysOwnedComponentsLastFirst) {
  std::vector<std::string> order;
  destroyed = &order;
  auto* owner = new Tracked(nullptr, "owner");
  new Tracked(owner, "a");
  auto* b = new Tracked(owner, "b");
  new Tracked(b, "b1");
  new Tracked(owner, "c");
  // Counts direct children a, b and c; b1 belongs to b and is not included.
  EXPECT_EQ(owner->ComponentCount(), 3);
  delete owner;
  // The vector is local to this test, so the pointer must not outlive it.
  destroyed = nullptr;
  // The owner records itself, then frees its list from the back: c, then b, which frees b1 before
  // the turn passes to a.
  EXPECT_EQ(order, (std::vector<std::string>{"owner", "c", "b", "b1", "a"}));
}

TEST_F(ComponentTest, DeletingAnOwnedComponentTakesItOffItsOwner) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  a->SetName("A");
  new TComponent(&owner);
  // The component has to leave the owner's list here, or the owner's destructor at the end of the
  // test would delete it a second time.
  delete a;
  EXPECT_EQ(owner.ComponentCount(), 1);
  EXPECT_EQ(owner.FindComponent("A"), nullptr);
}

TEST_F(ComponentTest, NamesAreIdentifiersAndUniquePerOwner) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  a->SetName("btnOpen");
  EXPECT_EQ(owner.FindComponent("BTNOPEN"), a);  // names ignore case
  EXPECT_THROW(b->SetName("btnOpen"), EComponentError);
  // A digit may not start a name, and the next case shows that a blank may not stand inside one.
  EXPECT_THROW(b->SetName("1st"), EComponentError);
  EXPECT_THROW(b->SetName("a b"), EComponentError);
  // The three refused calls leave the name as it was, here still empty.
  EXPECT_TRUE(b->Name().empty());
}

TEST_F(ComponentTest, BoundsReadBackRelativeToParentWhileWidgetsUseWindowCoordinates) {
  TForm form(nullptr);
  auto* group = new TGroupBox(&form);
  group->SetParent(&form);
  group->SetBounds(8, 140, 489, 108);
  auto* button = new TButton(&form);
  button->SetParent(group);
  button->SetBounds(8, 62, 105, 33);

  EXPECT_EQ(button->Left(), 8);
  EXPECT_EQ(button->Top(), 62);
  // Toolkit groups have no coordinate system of their own, so the widget's position is the sum of
  // the offsets up to the window: x is 8 + 8 = 16 and y is 140 + 62 = 202.
  EXPECT_EQ(button->Widget()->x(), 16);
  EXPECT_EQ(button->Widget()->y(), 202);
  EXPECT_EQ(button->Widget()->w(), 105);

  group->SetBounds(20, 100, 489, 108);  // children follow their parent
  // The new sums are 20 + 8 = 28 and 100 + 62 = 162, while the stored offset in the group stays 8.
  EXPECT_EQ(button->Widget()->x(), 28);
  EXPECT_EQ(button->Widget()->y(), 162);
  EXPECT_EQ(button->Left(), 8);
}

// Stored layouts give the whole window; the toolkit's window is the client area inside the
// frame (a 4-pixel sizeable border, a 3-pixel fixed one, a 19-pixel caption), placed there.
TEST_F(ComponentTest, FormBoundsAreTheWholeWindowAroundTheClientArea) {
  struct Case {
    TFormBorderStyle style;
    int border, caption;
  };
  // For the sizeable frame the client area is 515 - 8 = 507 wide and 529 - 8 - 19 = 502 high,
  // placed at 216, 131. Without a border it equals the given bounds.
  for (const Case& c :
       {Case{TFormBorderStyle::bsSizeable, 4, 19}, Case{TFormBorderStyle::bsDialog, 3, 19},
        Case{TFormBorderStyle::bsSingle, 3, 19}, Case{TFormBorderStyle::bsNone, 0, 0}}) {
    TForm form(nullptr);
    form.SetBorderStyle(c.style);
    form.SetBounds(212, 108, 515, 529);
    SCOPED_TRACE(static_cast<int>(c.style));
    EXPECT_EQ(form.ClientWidth(), 515 - 2 * c.border);
    EXPECT_EQ(form.ClientHeight(), 529 - 2 * c.border - c.caption);
    // Held by reference across SetClientWidth, so the later width check needs the same widget to
    // be resized, not replaced.
    const Fl_Widget& window = *form.Widget();
    EXPECT_EQ(window.x(), 212 + c.border);
    EXPECT_EQ(window.y(), 108 + c.border + c.caption);
    EXPECT_EQ(window.w(), form.ClientWidth());
    EXPECT_EQ(window.h(), form.ClientHeight());
    // Works in the opposite direction: the client width is given and the outer width follows, 608
    // for the sizeable frame.
    form.SetClientWidth(600);
    EXPECT_EQ(form.Width(), 600 + 2 * c.border);
    EXPECT_EQ(window.w(), 600);
    EXPECT_EQ(form.ParentForm(), &form);
  }
}

TEST_F(ComponentTest, WindowedControlsCoverGraphicOnesWhateverTheCreationOrder) {
  TForm form(nullptr);
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  auto* check = new TCheckBox(&form);
  check->SetParent(&form);
  auto* image = new TImage(&form);  // graphic, created after a windowed control
  image->SetParent(&form);
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);

  auto* window = static_cast<Fl_Group*>(form.Widget());
  // Stops the test on a wrong count, because the indexes below would otherwise reach past the
  // children.
  ASSERT_EQ(window->children(), 4);
  // The toolkit draws later children on top.
  EXPECT_EQ(window->child(0), label->Widget());
  // The image goes in below the check box although it was created later. Within the graphic pair
  // and within the windowed pair, creation order is kept.
  EXPECT_EQ(window->child(1), image->Widget());
  EXPECT_EQ(window->child(2), check->Widget());
  EXPECT_EQ(window->child(3), edit->Widget());
}

TEST_F(ComponentTest, ReparentingMovesTheWidgetAndAControlCannotHoldItself) {
  TForm form(nullptr);
  auto* group = new TGroupBox(&form);
  group->SetParent(&form);
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  // A second SetParent has to take the edit out of the form's list as well as add it to the
  // group's, which leaves the group as the form's one control.
  edit->SetParent(group);
  EXPECT_EQ(form.ControlCount(), 1);
  EXPECT_EQ(group->ControlCount(), 1);
  EXPECT_EQ(edit->Widget()->parent(), group->Widget());
  EXPECT_THROW(group->SetParent(group), EComponentError);
}

TEST_F(ComponentTest, ParentFontAndColorFollowTheParent) {
  TForm form(nullptr);
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  auto* bold = new TLabel(&form);
  bold->SetParent(&form);
  TFont own;
  own.Bold = true;
  // Setting a font of its own detaches this label from its parent's font; the other label keeps
  // following.
  bold->SetFont(own);

  TFont big;
  big.Height = -20;
  // Set after the labels have their parent, so the change has to be passed down to existing
  // children.
  form.SetFont(big);
  EXPECT_EQ(label->Font().Height, -20);
  // A negative Height is a character size in pixels, so -20 gives a label size of 20.
  EXPECT_EQ(label->Widget()->labelsize(), 20);
  // The label keeps the -11 that its TFont started with, as only Bold was changed.
  EXPECT_EQ(bold->Font().Height, -11);  // not the parent's font
  EXPECT_EQ(bold->Widget()->labelfont(), FL_HELVETICA_BOLD);

  form.SetColor(clWhite);
  EXPECT_EQ(label->Color(), clWhite);
}

TEST_F(ComponentTest, TextThroughAControlIsWhatAnEditHoldsAndTheCaptionElsewhere) {
  TForm form(nullptr);
  auto* edit = new TEdit(&form);
  auto* button = new TButton(&form);
  // The list type is spelled out because an edit pointer and a button pointer give no common type
  // to deduce.
  for (TControl* control : std::initializer_list<TControl*>{edit, button}) {
    control->SetParent(&form);
    control->SetText("set");
  }
  // Bypasses SetText, so a text remembered by the component would still be "set"; the right answer
  // has to come from the widget.
  static_cast<Fl_Input*>(edit->Widget())->value("typed");  // as the user types
  const TControl* asControl = edit;
  EXPECT_EQ(asControl->Text(), "typed");
  EXPECT_EQ(static_cast<const TControl*>(button)->Text(), "set");
  EXPECT_EQ(button->Caption(), "set");
}

TEST_F(ComponentTest, RegistryCreatesEveryStandardClass) {
  TForm form(nullptr);
  for (const char* name : {"TButton", "TCheckBox", "TEdit", "TListBox", "TMemo", "TLabel",
                           "TGroupBox", "TImage", "TComboBox"}) {
    TComponent* c = CreateComponentByClassName(name, &form);
    // Ends the test on null, since the pointer is used on the next line.
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->Owner(), &form);
  }
  // An unknown class name gives null and does not throw.
  EXPECT_EQ(CreateComponentByClassName("TNoSuchThing", &form), nullptr);
  // The registered name is just a key: it need not match the class that the factory makes.
  RegisterComponentClass("TMine", [](TComponent* owner) { return new TLabel(owner); });
  EXPECT_NE(dynamic_cast<TLabel*>(CreateComponentByClassName("TMine", &form)), nullptr);
}

TEST_F(ComponentTest, PublishedFieldsAndMethods) {
  TForm form(nullptr);
  TButton* field = nullptr;
  // The setter's result tells whether the component had the field's type. A label fails the cast,
  // leaves the field null and makes AssignField return false.
  form.PublishField("btnOpen", [&](TComponent* c) {
    field = dynamic_cast<TButton*>(c);
    return field != nullptr;
  });
  form.PublishMethod("btnOpenClick", TNotifyEvent([](TObject*) {}));
  auto* label = new TLabel(&form);
  EXPECT_FALSE(form.AssignField("btnOpen", label));
  auto* button = new TButton(&form);
  EXPECT_TRUE(form.AssignField("btnOpen", button));
  EXPECT_EQ(field, button);
  // A name that was not published is refused too, even with a component of a suitable type.
  EXPECT_FALSE(form.AssignField("nothing", button));
  EXPECT_EQ(form.PublishedFieldNames(), std::vector<std::string>{"btnOpen"});
  ASSERT_NE(form.FindMethod("btnOpenClick"), nullptr);
  EXPECT_EQ(form.FindMethod("other"), nullptr);
}

// A memo measures and wraps its text from its first drawing on (not while the form is built):
// shown, a long line wraps at the memo's width, and WordWrap set false or true afterwards
// takes effect.
TEST_F(ComponentTest, AMemoWrapsItsLinesOnceShownAsWordWrapSays) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  auto* memo = new TMemo(&form);
  memo->SetParent(&form);
  memo->SetBounds(8, 8, 120, 80);
  memo->SetLines({"one two three four five six seven eight nine ten eleven twelve"});
  auto* display = dynamic_cast<Fl_Text_Display*>(memo->Widget());
  ASSERT_NE(display, nullptr);
  // The text holds no line break, so counting over the whole buffer gives 0 unless wrapping adds
  // lines.
  const int length = display->buffer()->length();
  form.Show();
  // Lets the pending drawing happen, as the memo has not measured its text before that.
  Settle();
  EXPECT_GT(display->count_lines(0, length, true), 1) << "not wrapped when shown";
  memo->SetWordWrap(false);
  Settle();
  EXPECT_EQ(display->count_lines(0, length, true), 0) << "wrapped with WordWrap false";
  memo->SetWordWrap(true);
  Settle();
  EXPECT_GT(display->count_lines(0, length, true), 1) << "not wrapped again";
}

}  // namespace
