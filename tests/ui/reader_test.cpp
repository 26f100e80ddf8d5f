// Reading small descriptions into a bare form: what gets built and bound, and errors that name
// the line.
#include <gtest/gtest.h>

#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Publishes its methods on a plain form before anything is read, because the reader looks up
// handler names while it reads.
class Reader : public testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form_ = std::make_unique<TForm>(nullptr);
    form_->PublishMethod("Clicked", TNotifyEvent([this](TObject*) { ++clicks_; }));
    // Takes an int, so it does not fit a notify event; one of the error cases names it as the
    // handler of OnClick.
    form_->PublishMethod("Wrong", std::function<void(int)>([](int) {}));
  }
  // The message of the EReadError that reading `text` raises.
  std::string ErrorOf(const std::string& text) {
    try {
      form_->ReadDescription(text);
    } catch (const EReadError& e) {
      return e.what();
    }
    // Reading without an error fails the test here, and the empty result lets the caller finish
    // its checks.
    ADD_FAILURE() << "no error for:\n" << text;
    return "";
  }

  std::unique_ptr<TForm> form_;
  int clicks_ = 0;
};

// A class of the program's own, registered nowhere.
class TOwnLabel : public TLabel {
 public:
  using TLabel::TLabel;
};

TEST_F(Reader, CreatesTheClassOfAPublishedFieldByName) {
  TOwnLabel* own = nullptr;
  // The variable's type tells the form which class to create for "Own", so TOwnLabel needs no
  // registration.
  form_->PublishField("Own", own);
  form_->ReadDescription("object F: TForm\n  object Own: TOwnLabel\n  end\nend\n");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own, form_->FindComponent("Own"));
  // The old form is destroyed here, so `own` must not be used from now on. The new form lacks the
  // fixture's methods too, which does no harm as the text names none.
  form_ = std::make_unique<TForm>(nullptr);  // a form without that field
  EXPECT_TRUE(Contains(ErrorOf("object F: TForm\n  object Own: TOwnLabel\n  end\nend\n"),
                       "unknown class TOwnLabel"));
}

TEST_F(Reader, BuildsNestsAndBinds) {
  TButton* field = nullptr;
  // This form of PublishField takes a function that stores the component and says whether it
  // accepts it; a false answer makes reading fail, as the last test shows.
  form_->PublishField("B", [&field](TComponent* c) {
    field = dynamic_cast<TButton*>(c);
    return field != nullptr;
  });
  form_->ReadDescription(
      "object F: TForm\n"
      "  Caption = 'Bare'\n"
      "  object Box: TGroupBox\n"
      "    object B: TButton\n"
      "      Left = 5\n"
      "      Caption = 'Go'\n"
      "      OnClick = Clicked\n"
      "    end\n"
      "  end\n"
      "  object L: TLabel\n"  // no published field: fine
      "  end\n"
      "end\n");
  EXPECT_EQ(form_->Name(), "F");
  EXPECT_EQ(form_->Caption(), "Bare");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field, form_->FindComponent("B"));
  EXPECT_EQ(field->Parent(), form_->FindComponent("Box"));
  EXPECT_EQ(field->Left(), 5);
  EXPECT_EQ(field->Caption(), "Go");
  // Goes through the handler bound by name, so the count moves from 0 to 1.
  field->Click();
  EXPECT_EQ(clicks_, 1);
  EXPECT_NE(form_->FindComponent("L"), nullptr);
}

struct Bad {
  const char* text;
  const char* prefix;   // the message starts so
  const char* mention;  // and names this
};

// Escapes the line breaks, so a whole description prints on one line.
void PrintTo(const Bad& c, std::ostream* os) {
  *os << testing::PrintToString(c.text);
}

class ReaderErrors : public Reader, public testing::WithParamInterface<Bad> {};

// The line must open the message, while the detail may stand anywhere in it.
TEST_P(ReaderErrors, NameTheLineAndWhatIsWrong) {
  const std::string message = ErrorOf(GetParam().text);
  EXPECT_TRUE(message.starts_with(GetParam().prefix)) << message;
  EXPECT_TRUE(Contains(message, GetParam().mention)) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReaderErrors,
    testing::Values(
        Bad{"object F: TForm\n  object B: TFoo\n  end\nend\n", "line 2: ", "unknown class TFoo"},
        Bad{"object F: TForm\n  object B: TButton\n    Colour = 1\n  end\nend\n",
            "line 3: ", "Colour"},
        Bad{"object F: TForm\n  Colour = 1\nend\n", "line 2: ", "Colour"},
        Bad{"object F: TForm\n  object B: TButton\n    Left = 'x'\n  end\nend\n",
            "line 3: ", "Left"},
        Bad{"object F: TForm\n  object B: TButton\n    OnClick = NoSuch\n  end\nend\n",
            "line 3: ", "unknown method NoSuch"},
        Bad{"object F: TForm\n  object B: TButton\n    OnClick = 'Clicked'\n  end\nend\n",
            "line 3: ", "event OnClick needs the name of a method"},
        Bad{"object F: TForm\n  object B: TButton\n    OnClick = Wrong\n  end\nend\n",
            "line 3: ", "Wrong"},
        Bad{"object F: TForm\n  object B: TButton\n    OnPaint = Clicked\n  end\nend\n",
            "line 3: ", "OnPaint"},
        Bad{"object F: TForm1\nend\n", "line 1: ", "TForm1"},
        Bad{"object F: TForm\n  object L: TLabel\n    object B: TButton\n    end\n  end\nend\n",
            "line 3: ", "L cannot hold controls such as B"},
        Bad{"object F: TForm\n  object B: TButton\n  end\n  object B: TEdit\n  end\nend\n",
            "line 4: ", "B"},
        Bad{"object F: TForm\n  object B: TButton\n    Left = \nend\n",
            "line 4: ", "malformed value of Left"}));

TEST_F(Reader, PublishedFieldWithoutItsComponent) {
  // The function would accept anything, so the error can come just from there being no component
  // of that name.
  form_->PublishField("btnMissing", [](TComponent*) { return true; });
  const std::string message = ErrorOf("object F: TForm\n  object B: TButton\n  end\nend\n");
  EXPECT_TRUE(Contains(message, "field btnMissing")) << message;
}

TEST_F(Reader, PublishedFieldOfAnotherClass) {
  // Here the component exists and the function refuses it, so the message can give the line of the
  // object and its class.
  form_->PublishField("B", [](TComponent* c) { return dynamic_cast<TEdit*>(c) != nullptr; });
  EXPECT_EQ(ErrorOf("object F: TForm\n  object B: TButton\n  end\nend\n"),
            "line 2: field B does not take a component of class TButton");
}

}  // namespace
