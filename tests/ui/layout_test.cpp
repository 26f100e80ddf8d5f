// The main window as read from its stored description, checked against the layout it must have.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device/porvane2.h"
#include "ui/PorvaneSample.h"

namespace {

struct Expected {
  const char* name;
  const char* className;
  std::function<bool(TComponent*)> isOfClass;
  std::function<TComponent*(TForm1&)> field;
  const char* parent;
  int left, top, width, height;
  std::string text;                // caption, or an edit's text
  int tabOrder;                    // -1: not a windowed control
  std::vector<std::string> items;  // list box entries
};

#define ROW(field_, class_, parent, l, t, w, h, text, tab, ...)                                            \
  Expected {                                                                                               \
#field_, #class_,                                                                                      \
        [](TComponent *                                                                                    \
           c) { return dynamic_cast<class_*>(c) != nullptr; },                                             \
                                                            [](TForm1 & f)                                 \
                                                                 -> TComponent* { return f.field_; },      \
                                                                                                   parent, \
                                                                                                   l,      \
                                                                                                   t,      \
                                                                                                   w,      \
                                                                                                   h,      \
                                                                                                   text,   \
                                                                                                   tab,    \
    {                                                                                                      \
      __VA_ARGS__                                                                                          \
    }                                                                                                      \
  }

// In stored (creation) order.
const std::vector<Expected>& Layout() {
  static const std::vector<Expected> rows = {
      ROW(Label2, TLabel, "Form1", 248, 388, 187, 13, "Button (Default = true) activated by CrLf",
          -1),
      ROW(Label5, TLabel, "Form1", 16, 10, 265, 13, "Porvane2 Sample Application for Linux", -1),
      ROW(Label4, TLabel, "Form1", 16, 32, 202, 13, "A sample of the Porvane2 project", -1),
      ROW(Label6, TLabel, "Form1", 344, 52, 149, 13, "porvane2.example.org", -1),
      ROW(Image1, TImage, "Form1", 344, 6, 153, 45, "", -1),
      ROW(grpKeyStroke, TGroupBox, "Form1", 8, 370, 489, 121,
          "Key Stroke Simulation (Software Wedge) ", 13),
      ROW(Label3, TLabel, "grpKeyStroke", 19, 29, 75, 13, "Received Data:", -1),
      ROW(lbKeyStrData, TListBox, "grpKeyStroke", 240, 48, 233, 59, "", 0),
      ROW(GroupBox2, TGroupBox, "Form1", 8, 140, 489, 108, "Read/Write (Synchronic Mode)", 8),
      ROW(Label1, TLabel, "GroupBox2", 382, 20, 41, 13, "Timeout:", -1),
      ROW(btnWrite, TButton, "GroupBox2", 8, 62, 105, 33, "Write Data", 0),
      ROW(lbDataRead, TListBox, "GroupBox2", 128, 22, 241, 47, "", 1),
      ROW(lbTimeout, TListBox, "GroupBox2", 381, 38, 97, 57, "", 2, "1000 ms", "2000 ms", "3000 ms",
          "4000 ms", "5000 ms"),
      ROW(edDataToWrite, TEdit, "GroupBox2", 128, 74, 241, 21, "Enter your data to write...", 3),
      ROW(GroupBox1, TGroupBox, "Form1", 8, 260, 489, 97, "Listen Mode (Asynchronic)", 7),
      ROW(btnSettings, TButton, "Form1", 16, 66, 217, 25, "Communication Settings", 0),
      ROW(btnOpen, TButton, "Form1", 16, 100, 105, 25, "Open Device", 1),
      ROW(btnRead, TButton, "Form1", 16, 163, 105, 32, "Read Data", 2),
      ROW(btnStartListen, TButton, "Form1", 16, 286, 217, 25, "Enable OnData Event", 3),
      ROW(btnStopListen, TButton, "Form1", 16, 318, 217, 25, "Disable OnData Event", 4),
      ROW(btnClose, TButton, "Form1", 128, 100, 105, 25, "Close Device", 5),
      ROW(lbData, TListBox, "Form1", 248, 286, 233, 57, "", 6),
      ROW(editKeyStroke, TEdit, "Form1", 24, 420, 209, 21, "", 9),
      ROW(btnReturn, TButton, "Form1", 24, 452, 209, 25, "Add Data to List Box [Return]", 10),
      ROW(chkKeyStroke, TCheckBox, "Form1", 248, 388, 217, 17, "Enable Key Stroke Simulation", 11),
      ROW(Memo1, TMemo, "Form1", 248, 79, 249, 49, "", 12),
      ROW(PV2, TPorvane2, "Form1", 248, 32, 32, 32, "", -1),
  };
  return rows;
}
#undef ROW

class MainWindowLayout : public testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form_ = std::make_unique<TForm1>(nullptr);
  }
  std::unique_ptr<TForm1> form_;
};

TEST_F(MainWindowLayout, WindowProperties) {
  TForm1& f = *form_;
  EXPECT_EQ(f.Name(), "Form1");
  EXPECT_EQ(f.Left(), 212);
  EXPECT_EQ(f.Top(), 108);
  EXPECT_EQ(f.Width(), 515);
  EXPECT_EQ(f.Height(), 529);
  EXPECT_EQ(f.Caption(), "Porvane2 Sample Application");
  EXPECT_EQ(f.Color(), clBtnFace);
  EXPECT_EQ(f.Font().Name, "MS Sans Serif");
  EXPECT_EQ(f.Font().Height, -11);
  EXPECT_EQ(f.Font().Color, clWindowText);
  EXPECT_FALSE(f.Font().Bold);
  EXPECT_EQ(f.PixelsPerInch(), 96);
  EXPECT_TRUE(f.OnActivate);
}

TEST_F(MainWindowLayout, EveryComponentAsStoredInCreationOrder) {
  TForm1& f = *form_;
  const auto& rows = Layout();
  ASSERT_EQ(f.ComponentCount(), static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const Expected& e = rows[i];
    SCOPED_TRACE(e.name);
    TComponent* c = f.Components(i);
    ASSERT_EQ(c->Name(), e.name) << "creation order";
    EXPECT_TRUE(e.isOfClass(c)) << "not a " << e.className;
    EXPECT_EQ(e.field(f), c) << "published field not bound";

    auto* control = dynamic_cast<TControl*>(c);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->Parent(), nullptr);
    EXPECT_EQ(control->Parent()->Name(), e.parent);
    EXPECT_EQ(control->Left(), e.left);
    EXPECT_EQ(control->Top(), e.top);
    EXPECT_EQ(control->Width(), e.width);
    EXPECT_EQ(control->Height(), e.height);
    EXPECT_TRUE(control->Enabled());
    EXPECT_TRUE(control->Visible());

    if (auto* edit = dynamic_cast<TEdit*>(c)) {
      EXPECT_EQ(edit->Text(), e.text);
    } else if (!e.text.empty()) {
      EXPECT_EQ(control->Caption(), e.text);
    }
    if (auto* win = dynamic_cast<TWinControl*>(c); win && e.tabOrder >= 0) {
      EXPECT_EQ(win->TabOrder(), e.tabOrder);
    }
    if (auto* list = dynamic_cast<TListBox*>(c)) {
      EXPECT_EQ(list->ItemHeight(), 13);
      std::vector<std::string> items;
      for (int k = 0; k < list->Items().Count(); ++k) items.push_back(list->Items()[k]);
      EXPECT_EQ(items, e.items);
      EXPECT_EQ(list->ItemIndex(), -1) << "no selection before the first activation";
    }
    if (auto* button = dynamic_cast<TButton*>(c)) {
      EXPECT_EQ(button->Default(), c == f.btnReturn);
    }
  }
}

TEST_F(MainWindowLayout, DecorationAndFlags) {
  TForm1& f = *form_;
  EXPECT_EQ(f.DefaultButton(), f.btnReturn);
  EXPECT_FALSE(f.chkKeyStroke->Checked());
  EXPECT_EQ(f.GroupBox1->ControlCount(), 0);
  EXPECT_FALSE(f.GroupBox1->ParentColor());
  EXPECT_EQ(f.GroupBox1->Color(), clBtnFace);

  EXPECT_TRUE(f.Label5->Font().Bold);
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
  EXPECT_EQ(pv.Delimiter(), u"\\x0d\\x0a");
  EXPECT_FALSE(pv.UseDelimiter());
  EXPECT_FALSE(pv.IncludeDelimiter());
  EXPECT_FALSE(pv.SendKeyStrokes());
  EXPECT_EQ(pv.Prefix(), u"");
  EXPECT_EQ(pv.Postfix(), u"");
  EXPECT_FALSE(pv.RTSDefault());
  EXPECT_FALSE(pv.IsOpen()) << "nothing is opened at start-up";
  EXPECT_EQ(pv.ControlData().size(), 172u);
  EXPECT_TRUE(pv.OnData);
}

}  // namespace
