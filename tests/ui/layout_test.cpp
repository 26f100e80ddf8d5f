// The main window as read from its stored description: what each component is, where it
// belongs and how the keyboard goes through the window are checked against the layout it must
// have; where each one stands and what it says are checked against the stored description
// itself, as the window shows them.
#include <FL/Fl_Widget.H>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "device/porvane2.h"
#include "platform/vcl/form_text.h"
#include "platform/vcl/stored_values.h"
#include "ui/PorvaneSample.h"

namespace {

// One row of the required layout. Class and field differ in type from row to row, so they are held
// as functions that hide the type behind TComponent.
struct Expected {
  const char* name;
  const char* className;
  std::function<bool(TComponent*)> isOfClass;
  // Fetches the form's own pointer, which must lead to the same object that the component list
  // holds.
  std::function<TComponent*(TForm1&)> field;
  const char* parent;
  int tabOrder;  // -1: not a windowed control
};

// A macro because it needs the names both as text and as code: ROW(btnOpen, TButton, "Form1", 1)
// gives "btnOpen" and "TButton", a cast to TButton and a function returning f.btnOpen.
#define ROW(field_, class_, parent, tab)                                                                   \
  Expected {                                                                                               \
#field_, #class_,                                                                                      \
        [](TComponent *                                                                                    \
           c) { return dynamic_cast<class_*>(c) != nullptr; },                                             \
                                                            [](TForm1 & f)                                 \
                                                                 -> TComponent* { return f.field_; },      \
                                                                                                   parent, \
                                                                                                   tab     \
  }

// In stored (creation) order.
const std::vector<Expected>& Layout() {
  // The order counts, since rows are compared with the form's components by index; a container
  // comes before what it holds. Tab positions are counted per parent: Form1 runs from 0 to 13,
  // while GroupBox2 and grpKeyStroke start at 0 again.
  static const std::vector<Expected> rows = {
      ROW(Label2, TLabel, "Form1", -1),          ROW(Label5, TLabel, "Form1", -1),
      ROW(Label4, TLabel, "Form1", -1),          ROW(Label6, TLabel, "Form1", -1),
      ROW(Image1, TImage, "Form1", -1),          ROW(grpKeyStroke, TGroupBox, "Form1", 13),
      ROW(Label3, TLabel, "grpKeyStroke", -1),   ROW(lbKeyStrData, TListBox, "grpKeyStroke", 0),
      ROW(GroupBox2, TGroupBox, "Form1", 8),     ROW(Label1, TLabel, "GroupBox2", -1),
      ROW(btnWrite, TButton, "GroupBox2", 0),    ROW(lbDataRead, TListBox, "GroupBox2", 1),
      ROW(lbTimeout, TListBox, "GroupBox2", 2),  ROW(edDataToWrite, TEdit, "GroupBox2", 3),
      ROW(GroupBox1, TGroupBox, "Form1", 7),     ROW(btnSettings, TButton, "Form1", 0),
      ROW(btnOpen, TButton, "Form1", 1),         ROW(btnRead, TButton, "Form1", 2),
      ROW(btnStartListen, TButton, "Form1", 3),  ROW(btnStopListen, TButton, "Form1", 4),
      ROW(btnClose, TButton, "Form1", 5),        ROW(lbData, TListBox, "Form1", 6),
      ROW(editKeyStroke, TEdit, "Form1", 9),     ROW(btnReturn, TButton, "Form1", 10),
      ROW(chkKeyStroke, TCheckBox, "Form1", 11), ROW(Memo1, TMemo, "Form1", 12),
      ROW(PV2, TPorvane2, "Form1", -1),
  };
  return rows;
}
#undef ROW

// The window's stored description, parsed.
const TStoredObject& StoredForm() {
  // Read and parsed on the first call and then kept to the end of the program, so pointers into
  // it, such as those in Placed, stay valid.
  static const TStoredObject form = [] {
    std::ifstream in(PORVANE_SOURCE_DIR "/ui/PorvaneSample.dfm", std::ios::binary);
    return ParseFormText(std::string{std::istreambuf_iterator<char>(in), {}});
  }();
  return form;
}

// A stored component and where its parent stands in the window.
struct Placed {
  // Points into the tree that StoredForm keeps; not owned.
  const TStoredObject* object;
  // The parent's own offset summed over all levels above, not just its Left and Top.
  int parentX, parentY;
};

// Null when the description does not store the property. The result points into `o` and lives as
// long as it does.
const TStoredValue* Property(const TStoredObject& o, const std::string& name) {
  for (const TStoredProperty& p : o.properties) {
    if (p.name == name) return &p.value;
  }
  return nullptr;
}

// A property that is not stored counts as 0.
int Integer(const TStoredObject& o, const std::string& name) {
  const TStoredValue* v = Property(o, name);
  return v ? StoredInteger(*v, name) : 0;
}

// Every stored component below `o` in creation order; `x`, `y`: where `o` stands in the window.
void Flatten(const TStoredObject& o, int x, int y, std::vector<Placed>& out) {
  for (const TStoredObject& child : o.children) {
    // Adding a component before going into its children gives the creation order that the tests
    // index by.
    out.push_back({&child, x, y});
    // Stored positions are relative to the parent, so they add up on the way down. Inside a box at
    // Left 10 in the form, children get parentX 10, and one with Left 5 stands at 15 in the
    // window.
    Flatten(child, x + Integer(child, "Left"), y + Integer(child, "Top"), out);
  }
}

std::vector<Placed> StoredComponents() {
  std::vector<Placed> all;
  // Starts at 0, 0 because the form's own Left and Top place the window on the screen and do not
  // shift what is in it. The form itself is not in the list.
  Flatten(StoredForm(), 0, 0, all);
  return all;
}

class MainWindowLayout : public testing::Test {
 protected:
  void SetUp() override {
    // Done before the form is built, since the form creates its controls in its constructor.
    Application->Initialize();
    // No owner is given, so the unique_ptr alone decides when the form goes.
    form_ = std::make_unique<TForm1>(nullptr);
  }
  std::unique_ptr<TForm1> form_;
};

TEST_F(MainWindowLayout, WindowProperties) {
  TForm1& f = *form_;
  const TStoredObject& stored = StoredForm();
  EXPECT_EQ(f.Name(), "Form1");
  EXPECT_EQ(stored.name, "Form1");
  EXPECT_EQ(f.Left(), Integer(stored, "Left"));
  EXPECT_EQ(f.Top(), Integer(stored, "Top"));
  EXPECT_EQ(f.Width(), Integer(stored, "Width"));
  EXPECT_EQ(f.Height(), Integer(stored, "Height"));
  // Relies on the description storing a Caption, as Property gives null for one that is absent.
  EXPECT_EQ(f.Caption(), StoredString(*Property(stored, "Caption"), "Caption"));
  EXPECT_EQ(f.Color(), clBtnFace);
  EXPECT_EQ(f.Font().Name, "MS Sans Serif");
  // A negative height is the size of the characters without the leading: 11 pixels at 96 per inch
  // are 11 * 72 / 96 = 8.25, so about 8 point.
  EXPECT_EQ(f.Font().Height, -11);
  EXPECT_EQ(f.Font().Color, clWindowText);
  EXPECT_FALSE(f.Font().Bold);
  EXPECT_EQ(f.PixelsPerInch(), 96);
  EXPECT_TRUE(f.OnActivate);
}

TEST_F(MainWindowLayout, EveryComponentInItsPlaceInCreationOrder) {
  TForm1& f = *form_;
  const auto& rows = Layout();
  // The counts must agree before the loop uses one index for both lists.
  ASSERT_EQ(f.ComponentCount(), static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const Expected& e = rows[i];
    SCOPED_TRACE(e.name);
    TComponent* c = f.Components(i);
    // Ends the test on a mismatch, because after a shift all later rows would be compared with the
    // wrong component.
    ASSERT_EQ(c->Name(), e.name) << "creation order";
    EXPECT_TRUE(e.isOfClass(c)) << "not a " << e.className;
    // Compares addresses: the field must hold this very component and not merely one of the same
    // class.
    EXPECT_EQ(e.field(f), c) << "published field not bound";

    auto* control = dynamic_cast<TControl*>(c);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->Parent(), nullptr);
    EXPECT_EQ(control->Parent()->Name(), e.parent);
    EXPECT_TRUE(control->Enabled());
    EXPECT_TRUE(control->Visible());
    // Rows with -1 skip this check, as they have no place in the tab order.
    if (auto* win = dynamic_cast<TWinControl*>(c); win && e.tabOrder >= 0) {
      EXPECT_EQ(win->TabOrder(), e.tabOrder);
    }
    if (auto* list = dynamic_cast<TListBox*>(c)) {
      EXPECT_EQ(list->ItemHeight(), 13);
      EXPECT_EQ(list->ItemIndex(), -1) << "no selection before the first activation";
    }
    if (auto* button = dynamic_cast<TButton*>(c)) {
      // btnReturn must be the default button and each other button must not be.
      EXPECT_EQ(button->Default(), c == f.btnReturn);
    }
  }
}

// Each component as the window shows it: its bounds and its widget's place in the window to
// the pixel, its caption or text and its entries, all as the stored description gives them.
TEST_F(MainWindowLayout, EveryComponentShowsWhatIsStored) {
  TForm1& f = *form_;
  const std::vector<Placed> stored = StoredComponents();
  ASSERT_EQ(f.ComponentCount(), static_cast<int>(stored.size()));
  for (int i = 0; i < f.ComponentCount(); ++i) {
    const TStoredObject& s = *stored[i].object;
    SCOPED_TRACE(s.name);
    auto* control = dynamic_cast<TControl*>(f.Components(i));
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->Name(), s.name);
    // Stricter than the cast in the test above, which would also accept a derived class.
    EXPECT_EQ(ClassNameOf(*control), s.className);

    const int left = Integer(s, "Left"), top = Integer(s, "Top");
    const int width = Integer(s, "Width"), height = Integer(s, "Height");
    EXPECT_EQ(control->Left(), left);
    EXPECT_EQ(control->Top(), top);
    EXPECT_EQ(control->Width(), width);
    EXPECT_EQ(control->Height(), height);
    if (const Fl_Widget* w = control->Widget()) {  // the control object has none at run time
      // FLTK counts a widget's position from the window even inside a group, while Left and Top
      // count from the parent; hence the parent's offset is added.
      EXPECT_EQ(w->x(), stored[i].parentX + left);
      EXPECT_EQ(w->y(), stored[i].parentY + top);
      EXPECT_EQ(w->w(), width);
      EXPECT_EQ(w->h(), height);
    }

    const TStoredValue* caption = Property(s, "Caption");
    const TStoredValue* text = Property(s, "Text");
    // An edit keeps its content under Text and the other controls use Caption. What is not stored
    // must show as empty.
    if (dynamic_cast<TEdit*>(control)) {
      EXPECT_EQ(caption, nullptr);
      EXPECT_EQ(control->Text(), text ? StoredString(*text, "Text") : "");
    } else {
      EXPECT_EQ(control->Caption(), caption ? StoredString(*caption, "Caption") : "");
    }
    if (auto* list = dynamic_cast<TListBox*>(control)) {
      const TStoredValue* entries = Property(s, "Items.Strings");
      std::vector<std::string> items;
      for (int k = 0; k < list->Items().Count(); ++k) items.push_back(list->Items()[k]);
      // A list without stored entries must be empty, so entries added by the form's constructor
      // would fail here.
      EXPECT_EQ(items,
                entries ? StoredStrings(*entries, "Items.Strings") : std::vector<std::string>{});
    }
  }
  // Without this the comparison above could pass with nothing stored and nothing shown.
  EXPECT_GT(f.lbTimeout->Items().Count(), 0) << "the stored entries were compared";
}

TEST_F(MainWindowLayout, DecorationAndFlags) {
  TForm1& f = *form_;
  EXPECT_EQ(f.DefaultButton(), f.btnReturn);
  EXPECT_FALSE(f.chkKeyStroke->Checked());
  // The box holds no controls and is there for its looks.
  EXPECT_EQ(f.GroupBox1->ControlCount(), 0);
  // The box has a color of its own, so it would not follow a change of the form's color, though
  // both are clBtnFace now.
  EXPECT_FALSE(f.GroupBox1->ParentColor());
  EXPECT_EQ(f.GroupBox1->Color(), clBtnFace);

  EXPECT_TRUE(f.Label5->Font().Bold);
  // Bold needs a font of its own; one taken from the parent would be plain, as the form's is.
  EXPECT_FALSE(f.Label5->ParentFont());
  EXPECT_FALSE(f.Label4->Font().Bold);

  EXPECT_TRUE(f.Memo1->ReadOnly());
  EXPECT_TRUE(f.Memo1->VerticalScrollBar());
  ASSERT_EQ(f.Memo1->Lines().size(), 13u);
  bool namesVersion = false;
  for (const std::string& line : f.Memo1->Lines()) {
    namesVersion = namesVersion || line.find("2.2") != std::string::npos;
  }
  EXPECT_TRUE(namesVersion) << "the note states the control version the sample needs";
}

// The expected values are written out here and not taken from the stored description, so a change
// to the stored settings has to be made in this test too.
TEST_F(MainWindowLayout, ControlStartsFromTheStoredSettings) {
  TPorvane2& pv = *form_->PV2;
  EXPECT_EQ(pv.IOType(), 3);
  EXPECT_EQ(pv.Device(), u"COM1");
  EXPECT_EQ(pv.Baud(), u"9600");
  EXPECT_EQ(pv.Data(), u"8");
  EXPECT_EQ(pv.Stop(), u"1");
  EXPECT_EQ(pv.Parity(), u"N");
  EXPECT_EQ(pv.Host(), u"");
  EXPECT_EQ(pv.Service(), u"");
  EXPECT_FALSE(pv.XOnXOff());
  EXPECT_FALSE(pv.RTSCTS());
  EXPECT_FALSE(pv.DTRDSR());
  EXPECT_EQ(pv.NoOfBytes(), 100);
  EXPECT_EQ(pv.Timeout(), 1000);
  EXPECT_FALSE(pv.Timeout_Infinite());
  // Held as escape text of eight characters, not as the two control characters.
  EXPECT_EQ(pv.Delimiter(), u"\\x0d\\x0a");
  EXPECT_FALSE(pv.UseDelimiter());
  EXPECT_FALSE(pv.IncludeDelimiter());
  EXPECT_FALSE(pv.SendKeyStrokes());
  EXPECT_EQ(pv.Prefix(), u"");
  EXPECT_EQ(pv.Postfix(), u"");
  EXPECT_FALSE(pv.RTSDefault());
  EXPECT_FALSE(pv.IsOpen()) << "nothing is opened at start-up";
  // Compares the length alone, not the content.
  EXPECT_EQ(pv.ControlData().size(), 172u);
  // True when a handler is bound, which reading the description must have done.
  EXPECT_TRUE(pv.OnData);
}

}  // namespace
