// The control host: properties by dispatch id, stored settings, the default interface, events,
// and the site's fd watches, timers and typed keys.
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "platform/vcl/olectrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win/codepage.h"
#include "vcl_test_support.h"

namespace {

// Hosts a fake control object in a TOleControl and checks the traffic both ways. Property calls
// and stored settings go from the wrapper to the fake's map, while events, timers, watches and
// typed keys come in through the site that the wrapper passes to SetSite. Timers, watches and
// typing make progress only while the event loop runs, so their tests wait on a condition with a
// time limit. FakeControl does not implement this interface, yet TTestControl names it as its
// default, which makes asking for it fail.
struct ITestDefault : IUnknown {
  static constexpr IID iid{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
};

// Stands in for a hosted control object (the real one is another layer's): keeps properties in
// a map and refuses what a test tells it to.
class FakeControl final : public ComObject<IOleControlObject> {
 public:
  HRESULT SetSite(IOleControlSite* site) override {
    // Kept as a plain pointer with no reference taken; the tests compare it but never call through
    // it.
    site_ = site;
    return S_OK;
  }
  HRESULT GetProperty(DISPID id, VARIANT* result) override {
    auto it = props_.find(id);
    if (it == props_.end()) return DISP_E_MEMBERNOTFOUND;
    // Copies strings too, so the caller owns its result and may clear it without touching the map.
    // The target must be an initialised VARIANT, because VariantCopy clears it first.
    return VariantCopy(result, &it->second.Get());
  }
  HRESULT SetProperty(DISPID id, const VARIANT* value) override {
    if (id == kReadOnly) return E_FAIL;
    OleVariant v;
    // The map gets its own copy, as the caller's value need not live beyond this call.
    VariantCopy(v.Put(), value);
    props_[id] = v;
    return S_OK;
  }
  HRESULT LoadState(const std::vector<std::uint8_t>& data, std::string* error) override {
    // Checked before anything is stored, so refused data leaves property 1 at its former value.
    // The caller may pass null for the reason.
    if (data.size() < 2) {
      if (error) *error = "the stored settings are too short";
      return E_INVALIDARG;
    }
    // The second byte becomes property 1: {0, 3} loads as 3, and SaveState writes the same two
    // bytes back.
    props_[1] = OleVariant(static_cast<LONG>(data[1]));
    return S_OK;
  }
  // The inverse of LoadState. Property 1 is cut to one byte, so values from 0 to 255 survive the
  // round trip.
  HRESULT SaveState(std::vector<std::uint8_t>* data) override {
    *data = {0, static_cast<std::uint8_t>(props_[1].AsInt())};
    return S_OK;
  }

  static constexpr DISPID kReadOnly = 99;
  IOleControlSite* site_ = nullptr;
  std::map<DISPID, OleVariant> props_;
};

class TTestControl : public TOleControl {
 public:
  // Called from this constructor and not left to the base one: by now virtual calls reach this
  // class, and the null initialiser of fake has already run, so it cannot wipe the pointer set
  // during creation.
  explicit TTestControl(TComponent* owner) : TOleControl(owner) { CreateControl(); }
  FakeControl* fake = nullptr;
  using TOleControl::SetEventHandler;

 protected:
  ComPtr<IOleControlObject> NewControlObject() override {
    fake = new FakeControl;  // count 1, adopted
    // Attach takes over the existing reference without adding one. The fake pointer holds none, so
    // it is valid only while the control keeps its object.
    return ComPtr<IOleControlObject>::Attach(fake);
  }
  const IID& DefaultIID() const override { return ITestDefault::iid; }
};

class OleControlTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = std::make_unique<TForm>(nullptr);
    form_->SetBounds(60, 60, 300, 160);
    control_ = new TTestControl(form_.get());
    control_->SetParent(form_.get());
    control_->SetBounds(248, 32, 32, 32);
  }
  std::unique_ptr<TForm> form_;
  TTestControl* control_;
};

TEST_F(OleControlTest, InvisibleAtRunTimeButKeepsItsBounds) {
  // There is no widget even with a parent set, so the bounds have to be kept by the component
  // itself.
  EXPECT_EQ(control_->Widget(), nullptr);
  EXPECT_EQ(control_->Left(), 248);
  EXPECT_EQ(control_->Width(), 32);
  EXPECT_EQ(control_->ControlObject(), control_->fake);
  EXPECT_EQ(control_->fake->site_, control_->Site());
}

TEST_F(OleControlTest, PropertiesByDispatchId) {
  control_->SetIntegerProp(20, 100);
  EXPECT_EQ(control_->GetIntegerProp(20), 100);
  control_->SetWordBoolProp(28, true);
  // A boolean has to arrive as VT_BOOL, with true as VARIANT_TRUE, which is -1; an integer 1 would
  // fail these checks.
  EXPECT_EQ(control_->fake->props_[28].Type(), VT_BOOL);
  EXPECT_EQ(control_->fake->props_[28].Get().boolVal, VARIANT_TRUE);
  EXPECT_TRUE(control_->GetWordBoolProp(28));
  control_->SetWordBoolProp(28, false);
  EXPECT_EQ(control_->fake->props_[28].Get().boolVal, 0);
  control_->SetWideStringProp(23, u"\r\n");
  EXPECT_EQ(control_->GetWideStringProp(23), u"\r\n");
  control_->SetStringProp(2, "COM1");
  EXPECT_EQ(control_->GetStringProp(2), "COM1");
}

TEST_F(OleControlTest, RefusedPropertiesRaiseWithTheId) {
  try {
    control_->GetIntegerProp(77);
    // Reached only if the call above did not throw.
    FAIL();
  } catch (const EOleError& e) {
    EXPECT_NE(std::string(e.what()).find("property 77"), std::string::npos) << e.what();
  }
  EXPECT_THROW(control_->SetIntegerProp(FakeControl::kReadOnly, 1), EOleError);
}

TEST_F(OleControlTest, StoredSettingsLoadOrRaiseTheControlsReason) {
  TStoredValue data;
  data.kind = TStoredValue::Kind::Binary;
  data.bytes = {0, 3};
  control_->SetStoredProperty("ControlData", data);
  EXPECT_EQ(control_->GetIntegerProp(1), 3);
  EXPECT_EQ(control_->ControlData(), (std::vector<std::uint8_t>{0, 3}));
  try {
    // One byte is below the fake's minimum of two, so its own reason must appear in the exception
    // text.
    control_->SetControlData({1});
    FAIL();
  } catch (const EOleError& e) {
    EXPECT_NE(std::string(e.what()).find("too short"), std::string::npos) << e.what();
  }
  // The failed load has not disturbed the value from the earlier one.
  EXPECT_EQ(control_->GetIntegerProp(1), 3);
  TStoredValue text;
  text.kind = TStoredValue::Kind::String;
  // The wrong kind of stored value raises a reading error, unlike the EOleError for data that the
  // control itself refuses.
  EXPECT_THROW(control_->SetStoredProperty("ControlData", text), EReadError);
}

TEST_F(OleControlTest, MissingDefaultInterfaceRaises) {
  try {
    control_->DefaultInterface();
    FAIL();
  } catch (const EOleError& e) {
    EXPECT_NE(std::string(e.what()).find("The control does not provide its interface"),
              std::string::npos);
  }
}

TEST_F(OleControlTest, EventsReachTheBoundHandlerAndTheirExceptionsAreShown) {
  // Takes the place of real message boxes, so the error text can be inspected and nothing waits
  // for a user.
  RecordingPresenter boxes;
  std::u16string got;
  control_->SetEventHandler(1, [&](const VARIANT* args, int n) {
    ASSERT_EQ(n, 1);
    // Copied into the test's own string before the throw, as the argument belongs to the caller.
    got = args[0].bstrVal;
    throw Exception("handler failed");
  });
  OleVariant data(std::u16string_view(u"block"));
  // The handler's exception must be caught inside this call and shown; if it came through, the
  // test would end here.
  control_->Site()->FireEvent(1, &data.Get(), 1);
  control_->Site()->FireEvent(2, nullptr, 0);  // unbound: nothing
  EXPECT_EQ(got, u"block");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "handler failed");
}

TEST_F(OleControlTest, TimersFireOnceAndCancelledOnesNever) {
  IOleControlSite* site = control_->Site();
  std::vector<int> fired;
  // Started first but due last, so the expected order {1, 2} follows the delays and not the order
  // of starting.
  site->StartTimer(30, [&] { fired.push_back(2); });
  site->StartTimer(10, [&] { fired.push_back(1); });
  const int cancelled = site->StartTimer(20, [&] { fired.push_back(99); });
  site->CancelTimer(cancelled);
  site->CancelTimer(12345);  // unknown: ignored
  EXPECT_TRUE(Application->WaitUntil([&] { return fired.size() == 2; }, 2000));
  // Allows time for a timer that wrongly repeats, or for the cancelled one, to show up.
  Settle(50);
  EXPECT_EQ(fired, (std::vector<int>{1, 2}));
}

TEST_F(OleControlTest, FdWatchDeliversAndCanUnwatchInsideItsCallback) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // A callback that ran with nothing to read would otherwise block in read and stall the event
  // loop.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  IOleControlSite* site = control_->Site();
  std::string received;
  int calls = 0;
  // Declared ahead of the callback, which captures it by reference: the id is known only once
  // WatchReadable has returned.
  int watch = 0;
  watch = site->WatchReadable(fds[0], [&] {
    ++calls;
    char buffer[64];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
    // Ends the watch from inside its own callback, so the site must cope with losing the entry it
    // is just serving.
    if (received.find('!') != std::string::npos) site->Unwatch(watch);
  });
  ASSERT_EQ(write(fds[1], "abc", 3), 3);
  EXPECT_TRUE(Application->WaitUntil([&] { return received == "abc"; }, 2000));
  ASSERT_EQ(write(fds[1], "!", 1), 1);
  EXPECT_TRUE(Application->WaitUntil([&] { return received == "abc!"; }, 2000));
  const int callsAtUnwatch = calls;
  // These bytes stay unread and keep the pipe readable, so a watch still active would go on
  // raising the count.
  ASSERT_EQ(write(fds[1], "zz", 2), 2);
  Settle(100);
  EXPECT_EQ(calls, callsAtUnwatch);
  site->Unwatch(watch);  // again: ignored
  // Closed after the watch has ended, so the site does not watch a closed descriptor.
  close(fds[0]);
  close(fds[1]);
}

// Key typing into the focused control, as the control does in key-stroke mode.
class KeyTypingTest : public OleControlTest {
 protected:
  void SetUp() override {
    OleControlTest::SetUp();
    edit_ = new TEdit(form_.get());
    edit_->SetParent(form_.get());
    edit_->SetBounds(8, 8, 200, 21);
    list_ = new TListBox(form_.get());
    list_->SetParent(form_.get());
    list_->SetBounds(8, 70, 200, 60);
    button_ = new TButton(form_.get());
    button_->SetParent(form_.get());
    button_->SetBounds(8, 36, 200, 25);
    button_->SetDefault(true);
    // Moves the typed text into the list, as the sample's Return button does.
    button_->OnClick = [this](TObject*) {
      // The text is taken before the edit is cleared, so every Enter yields one entry and leaves
      // the field empty for the next line.
      list_->Items().Add(edit_->Text());
      edit_->Clear();
    };
    form_->Show();
    // Typed keys go to the focused control. With the focus in the edit, characters land there and
    // Enter reaches the default button.
    edit_->SetFocus();
  }
  // Runs the event loop until at least that many lines have arrived, and returns false after five
  // seconds.
  bool Typed(std::size_t entries) {
    return Application->WaitUntil(
        [&] { return list_->Items().Count() >= static_cast<int>(entries); }, 5000);
  }
  TEdit* edit_;
  TListBox* list_;
  TButton* button_;
};

TEST_F(KeyTypingTest, TextBeyondAsciiAndEnterClickingTheDefaultButton) {
  control_->Site()->TypeKeys(u"Gr\u00fc\u00dfe \u20ac\rab\u0001c\bd\r", nullptr);
  // Ends the test if the lines did not come, because the entries are read by index below.
  ASSERT_TRUE(Typed(2));
  EXPECT_EQ(list_->Items()[0], WideToAnsi(u"Gr\u00fc\u00dfe \u20ac"));
  EXPECT_EQ(list_->Items()[1], "abd");  // \x01 dropped, \b erased the c
  EXPECT_EQ(edit_->Text(), "");
}

TEST_F(KeyTypingTest, ThousandsOfKeysInOrderNoneLostOrDoubled) {
  std::u16string text;
  for (int i = 0; i < 500; ++i) text += AnsiToWide(std::to_string(i)) + u"\r";
  // The cut at 700 falls inside the number 202, after "20". The second call must therefore queue
  // behind the first and continue the same line.
  control_->Site()->TypeKeys(text.substr(0, 700), nullptr);
  control_->Site()->TypeKeys(text.substr(700), nullptr);
  ASSERT_TRUE(Typed(500));
  for (int i = 0; i < 500; ++i) ASSERT_EQ(list_->Items()[i], std::to_string(i));
}

TEST_F(KeyTypingTest, ALineLongerThanTheToolkitsOwnFieldLimitArrivesWhole) {
  // The last character takes two bytes here, making 40002 in all, so a line cut short at the end
  // would show.
  const std::string line = std::string(40000, 'x') + "\xc3\xa4";
  control_->Site()->TypeKeys(AnsiToWide(line) + u"\r", nullptr);
  ASSERT_TRUE(Typed(1));
  EXPECT_EQ(list_->Items()[0], line);
}

TEST_F(KeyTypingTest, TypingWaitsWhileAMessageBoxIsOpen) {
  RecordingPresenter boxes;
  std::vector<int> countsWhileOpen;
  // The first Enter opens a box; the keys after it must wait until it is closed.
  button_->OnClick = [&](TObject*) {
    list_->Items().Add(edit_->Text());
    edit_->Clear();
    // Only the first line opens a box, so the later Enters run straight through.
    if (list_->Items().Count() == 1) Application->MessageBox("first line moved", "", 0);
  };
  // Called while the box is open. The wait inside always runs its full 100 ms, giving keys wrongly
  // let through time to arrive.
  boxes.whileOpen = [&] {
    // Events go on meanwhile; keys do not.
    Application->WaitUntil([] { return false; }, 100);
    countsWhileOpen.push_back(list_->Items().Count());
    countsWhileOpen.push_back(static_cast<int>(edit_->Text().size()));
  };
  control_->Site()->TypeKeys(u"one\rtwo\rthree\r", nullptr);
  ASSERT_TRUE(Typed(3));
  // One entry and an empty edit: no character of "two" was delivered before the box closed.
  EXPECT_EQ(countsWhileOpen, (std::vector<int>{1, 0}));
  EXPECT_EQ(list_->Items()[1], "two");
  EXPECT_EQ(list_->Items()[2], "three");
}

TEST_F(KeyTypingTest, TabMovesTheFocusLikeAUsersTab) {
  control_->Site()->TypeKeys(u"x\t", nullptr);
  EXPECT_TRUE(Application->WaitUntil([&] { return !edit_->Focused(); }, 2000));
  // The tab must move the focus and not end up as a character in the text.
  EXPECT_EQ(edit_->Text(), "x");
  // Accepts either control, so the test does not depend on which of them comes next in tab order.
  EXPECT_TRUE(list_->Focused() || button_->Focused());
}

}  // namespace
