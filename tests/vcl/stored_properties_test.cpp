// Properties as a stored form description sets them, and the errors for wrong ones.
#include <memory>

#include "platform/vcl/stdctrls.h"
#include "vcl_test_support.h"

namespace {

using Kind = TStoredValue::Kind;

TStoredValue Int(std::int64_t v) {
  TStoredValue s;
  s.kind = Kind::Integer;
  s.integer = v;
  return s;
}
TStoredValue Str(const std::string& v) {
  TStoredValue s;
  s.kind = Kind::String;
  s.text = v;
  return s;
}
// Shares the text field with Str, so only the kind tells the identifier True from the string
// 'True'. The bad cases below lean on that difference.
TStoredValue Id(const std::string& v) {
  TStoredValue s;
  s.kind = Kind::Identifier;
  s.text = v;
  return s;
}
// Sets and string lists both keep their entries in items, so the kind has to be right. A set needs
// Kind::Set passed explicitly; left out, the value is a string list, which Font.Style refuses
// below.
TStoredValue List(std::vector<std::string> v, Kind kind = Kind::StringList) {
  TStoredValue s;
  s.kind = kind;
  s.items = std::move(v);
  return s;
}

class StoredPropertyTest : public VclTest {
 protected:
  // Passes the form to the constructor as owner and then sets it as parent, so no test deletes the
  // control it gets back. The parent matters too: the ParentColor and DefaultButton checks compare
  // against this same form.
  template <class T>
  T* Make() {
    auto* c = new T(form_.get());
    c->SetParent(form_.get());
    return c;
  }
  // A fixture member, so the form is built before SetUp calls Application->Initialize and
  // destroyed only after TearDown has settled the window system.
  std::unique_ptr<TForm> form_ = std::make_unique<TForm>(nullptr);
};

TEST_F(StoredPropertyTest, CommonControlProperties) {
  auto* label = Make<TLabel>();
  label->SetStoredProperty("Left", Int(16));
  label->SetStoredProperty("Top", Int(10));
  label->SetStoredProperty("Width", Int(265));
  label->SetStoredProperty("Height", Int(13));
  label->SetStoredProperty("Caption", Str("Received Data:"));
  label->SetStoredProperty("Font.Charset", Id("DEFAULT_CHARSET"));
  label->SetStoredProperty("Font.Color", Id("clWindowText"));
  // A negative height gives the size of the characters themselves, so -11 reaches the widget as
  // label size 11, checked at the end.
  label->SetStoredProperty("Font.Height", Int(-11));
  label->SetStoredProperty("Font.Name", Str("MS Sans Serif"));
  label->SetStoredProperty("Font.Style", List({"fsBold"}, Kind::Set));
  // Comes after the font properties and must not undo them: the widget still has to show Helvetica
  // bold at size 11.
  label->SetStoredProperty("ParentFont", Id("False"));
  label->SetStoredProperty("Enabled", Id("False"));
  label->SetStoredProperty("Visible", Id("True"));
  EXPECT_EQ(label->Left(), 16);
  EXPECT_EQ(label->Width(), 265);
  EXPECT_EQ(label->Caption(), "Received Data:");
  EXPECT_TRUE(label->Font().Bold);
  EXPECT_FALSE(label->ParentFont());
  EXPECT_FALSE(label->Enabled());
  EXPECT_EQ(label->Widget()->labelfont(), FL_HELVETICA_BOLD);
  EXPECT_EQ(label->Widget()->labelsize(), 11);
}

// Storing a colour stops the control from following its parent. Storing ParentColor as True
// afterwards drops the control's own 0x00FF00 and brings back the form's colour.
TEST_F(StoredPropertyTest, ColoursByNameOrNumber) {
  auto* group = Make<TGroupBox>();
  group->SetStoredProperty("Color", Id("clBtnFace"));
  EXPECT_EQ(group->Color(), clBtnFace);
  EXPECT_FALSE(group->ParentColor());
  group->SetStoredProperty("Color", Int(0x00FF00));
  EXPECT_EQ(group->Color(), 0x00FF00);
  group->SetStoredProperty("ParentColor", Id("True"));
  EXPECT_TRUE(group->ParentColor());
  EXPECT_EQ(group->Color(), form_->Color());
}

TEST_F(StoredPropertyTest, ClassSpecificProperties) {
  auto* button = Make<TButton>();
  button->SetStoredProperty("Default", Id("True"));
  // The order is read back as 10 although this is the only control made so far, so it is not
  // clamped to the number of controls.
  button->SetStoredProperty("TabOrder", Int(10));
  button->SetStoredProperty("TabStop", Id("False"));
  EXPECT_TRUE(button->Default());
  EXPECT_EQ(button->TabOrder(), 10);
  EXPECT_FALSE(button->TabStop());
  // Setting Default on the button must also register it with its form, not just set a flag on the
  // button.
  EXPECT_EQ(form_->DefaultButton(), button);

  auto* check = Make<TCheckBox>();
  check->SetStoredProperty("Checked", Id("True"));
  EXPECT_TRUE(check->Checked());

  auto* edit = Make<TEdit>();
  edit->SetStoredProperty("Text", Str("Enter your data to write..."));
  EXPECT_EQ(edit->Text(), "Enter your data to write...");

  auto* list = Make<TListBox>();
  // Nothing reads this back; the line checks only that the property is accepted without an error.
  list->SetStoredProperty("ItemHeight", Int(13));
  list->SetStoredProperty("Items.Strings", List({"1000 ms", "2000 ms", "3000 ms"}));
  EXPECT_EQ(list->Items().Count(), 3);
  EXPECT_EQ(list->Items()[2], "3000 ms");

  auto* memo = Make<TMemo>();
  memo->SetStoredProperty("Lines.Strings", List({"1. one", "2. two"}));
  memo->SetStoredProperty("ReadOnly", Id("True"));
  memo->SetStoredProperty("ScrollBars", Id("ssVertical"));
  EXPECT_EQ(memo->Lines().size(), 2u);
  EXPECT_TRUE(memo->ReadOnly());
  EXPECT_TRUE(memo->VerticalScrollBar());

  auto* image = Make<TImage>();
  // The first row gives width 3, height 2, 2 colours and 1 character per pixel, so 2 colour rows
  // and 2 pixel rows must follow, 5 rows in all.
  image->SetStoredProperty("Picture.Xpm",
                           List({"3 2 2 1", ". c #000000", "# c None", ".#.", "#.#"}));
  EXPECT_EQ(image->PictureWidth(), 3);
  EXPECT_EQ(image->PictureHeight(), 2);
}

TEST_F(StoredPropertyTest, FormProperties) {
  form_->SetStoredProperty("ClientWidth", Int(515));
  form_->SetStoredProperty("ClientHeight", Int(529));
  // This property and the next two are only required to be accepted; no effect of theirs is
  // checked.
  form_->SetStoredProperty("PixelsPerInch", Int(96));
  form_->SetStoredProperty("TextHeight", Int(13));
  form_->SetStoredProperty("OldCreateOrder", Id("False"));
  form_->SetStoredProperty("Caption", Str("Porvane2 Sample Application"));
  EXPECT_EQ(form_->ClientWidth(), 515);
  EXPECT_EQ(form_->ClientHeight(), 529);
  EXPECT_EQ(form_->Widget()->w(), 515);
  // Must come after the client size. The first border adds 8 to the width, making the window 515 +
  // 8 = 523 wide. The dialog border takes 6, so with the outer width kept the client area grows to
  // 523 - 6 = 517.
  form_->SetStoredProperty("BorderStyle", Id("bsDialog"));
  EXPECT_EQ(form_->BorderStyle(), TFormBorderStyle::bsDialog);
  EXPECT_EQ(form_->Width(), 515 + 8) << "the whole window keeps its size";
  EXPECT_EQ(form_->ClientWidth(), 515 + 8 - 6);
  EXPECT_EQ(form_->Widget()->w(), 517);
  EXPECT_THROW(form_->SetStoredProperty("BorderStyle", Id("bsToolWindow")), EReadError);
  EXPECT_STREQ(form_->Widget()->label(), "Porvane2 Sample Application");

  bool activated = false;
  form_->BindEvent("OnActivate",
                   TPublishedMethod{"InitForm", TNotifyEvent([&](TObject*) { activated = true; })});
  ASSERT_TRUE(form_->OnActivate);
  form_->OnActivate(form_.get());
  EXPECT_TRUE(activated);
}

TEST_F(StoredPropertyTest, EventsBindPublishedMethodsOfTheRightType) {
  auto* button = Make<TButton>();
  int clicks = 0;
  button->BindEvent("OnClick",
                    TPublishedMethod{"btnOpenClick", TNotifyEvent([&](TObject*) { ++clicks; })});
  button->Click();
  EXPECT_EQ(clicks, 1);
  // Takes an int instead of a TObject*, so the mismatch has to be found when binding, before any
  // click could call it.
  const TPublishedMethod wrong{"bad", std::function<void(int)>([](int) {})};
  EXPECT_THROW(button->BindEvent("OnClick", wrong), EReadError);
  EXPECT_THROW(button->BindEvent("OnHover", TPublishedMethod{"x", TNotifyEvent()}), EReadError);
}

// The message is searched for inside the error text, so it may be just a part of it.
struct BadProperty {
  const char* name;
  TStoredValue value;
  const char* message;
};

TEST_F(StoredPropertyTest, WrongPropertiesSayWhatIsWrong) {
  auto* button = Make<TButton>();
  const BadProperty cases[] = {
      {"Colour", Int(1), "unknown property Colour of class TButton"},
      {"Left", Str("8"), "property Left expects an integer, not a string"},
      {"Caption", Int(3), "property Caption expects a string, not an integer"},
      {"Enabled", Id("Yes"), "property Enabled expects True or False, not an identifier"},
      {"Color", Id("clPink"), "unknown colour clPink"},
      {"Font.Style", List({"fsBold"}), "property Font.Style expects a set"},
      {"Font.Style", List({"fsUnderline"}, Kind::Set), "style fsUnderline is not supported"},
      {"Font.Wobble", Int(1), "unknown property Font.Wobble of class TButton"},
      {"Left", Int(1LL << 40), "property Left is out of range"},
  };
  // All cases share one button. A case that is accepted adds a failure without ending the loop, so
  // the rest still run.
  for (const BadProperty& c : cases) {
    try {
      button->SetStoredProperty(c.name, c.value);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const EReadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
  // Shows that the refused values for Left changed nothing. For 1LL << 40 this alone would prove
  // little: its low 32 bits are 0, the value Left already has, so there the exception is what
  // tells refusal from truncation.
  EXPECT_EQ(button->Left(), 0);
}

TEST_F(StoredPropertyTest, MalformedPicturesAreRefusedAndTheOldOneStays) {
  auto* image = Make<TImage>();
  // A good 1 by 1 picture goes in first, so that there is an old one to keep. Two of the bad ones
  // announce a width of 2 and would show up in the width check if they replaced it.
  image->SetXpm({"1 1 1 1", ". c #FF0000", "."});
  // Each first row reads width, height, colours, characters per pixel. The last case, for example,
  // calls for 1 + 2 + 1 = 4 rows and has 3. The one with 3 characters per pixel agrees with its
  // own header and is refused all the same.
  const std::vector<std::vector<std::string>> bad = {
      {"x y"},
      {"2 2 1 1", ". c #000000", ".."},  // a pixel row missing
      {"2 1 1 1", ". c #000000", "."},   // row shorter than the width
      {"1 1 1 3", "... c #000000", "..."},
      {"1 1 2 1", ". c #000000", "."},  // a colour missing
  };
  for (const auto& rows : bad) {
    EXPECT_THROW(image->SetXpm(rows), EReadError) << rows[0];
    EXPECT_EQ(image->PictureWidth(), 1);
  }
  EXPECT_THROW(image->SetStoredProperty("Picture.Data", TStoredValue{}), EReadError);
}

}  // namespace
