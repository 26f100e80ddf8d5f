// Listen mode: every block the control delivers becomes an entry of lbData.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "form_fixture.h"
#include "platform/win/text_passes.h"
#include "win/locale_scope.h"

namespace {

TEST_F(FormTest, StartIsRefusedWhileClosedAndChangesNothing) {
  pv2().SetTimeout_Infinite(true);
  pv2().SetNoOfBytes(77);
  Click(form->btnStartListen);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Device not open!");
  EXPECT_EQ(boxes.boxes[0].caption, "Error...");
  EXPECT_TRUE(pv2().Timeout_Infinite());
  EXPECT_EQ(pv2().NoOfBytes(), 77);
  EXPECT_TRUE(form->btnStartListen->Enabled());
}

TEST_F(FormTest, StartSetsItsPropertiesAndEveryBlockBecomesTheNewestEntry) {
  pv2().SetTimeout_Infinite(true);
  StartListening();
  EXPECT_FALSE(pv2().Timeout_Infinite());
  EXPECT_EQ(pv2().NoOfBytes(), 30);

  const int blocks = 3000;
  std::string stream;
  for (int i = 0; i < blocks; ++i) {
    char block[64];
    std::snprintf(block, sizeof block, "block %06d ..................", i);
    stream.append(block, 30);
  }
  // More than a terminal buffers: the device writes while the window takes the blocks in.
  std::thread device([&] { pty.Send(stream); });
  const bool all = WaitFor([&] { return form->lbData->Items().Count() == blocks; }, 10000);
  device.join();
  ASSERT_TRUE(all) << form->lbData->Items().Count();
  EXPECT_EQ(form->lbData->Items()[0], stream.substr(0, 30));
  EXPECT_EQ(form->lbData->Items()[blocks - 1], stream.substr(30 * (blocks - 1), 30));
  EXPECT_EQ(form->lbData->ItemIndex(), blocks - 1);
  const int visibleRows = form->lbData->Height() / form->lbData->ItemHeight();
  EXPECT_LE(form->lbData->TopIndex(), blocks - 1);
  EXPECT_GE(form->lbData->TopIndex(), blocks - visibleRows) << "the newest entry is in view";
}

// Every pass over a block's text on its way from the read buffer to lbData (a decoding, a
// string made of it, a conversion) adds its length to the thread's tally; reading the device
// into the read buffer is the kernel's copy, not ours. Bytes and characters are one to one in
// these cases, so the tally over the stream's length is the number of passes.
TEST_F(FormTest, ABlockIsCopiedTwiceFromTheReadBufferToTheList) {
  constexpr std::uint64_t kPasses = 2;  // decoded into the event's BSTR, converted into the list
  struct Case {
    const char* locale;
    char first, last;  // the blocks' characters
  };
  const Case cases[] = {{kUtf8Locale, ' ', '~'}, {kLatin1Locale, '\xA0', '\xFF'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    LocaleScope locale(c.locale);
    if (!locale.ok()) continue;  // the UTF-8 case always runs
    StartListening();            // the control's decoder takes the locale's character set now
    form->SetVisible(false);     // drawing the list would convert rows of it as well
    Settle();
    const int blocks = 2000;
    std::string stream;
    for (int i = 0; i < 30 * blocks; ++i)
      stream += static_cast<char>(c.first + i % (c.last - c.first));
    const std::uint64_t before = TextPassUnits();
    std::thread device([&] { pty.Send(stream); });
    const bool all = WaitFor([&] { return form->lbData->Items().Count() == blocks; }, 10000);
    device.join();
    ASSERT_TRUE(all) << form->lbData->Items().Count();
    EXPECT_EQ(TextPassUnits() - before, kPasses * stream.size());
    EXPECT_EQ(form->lbData->Items()[blocks - 1], stream.substr(30 * (blocks - 1)));
    Click(form->btnStopListen);
    Click(form->btnClose);
    form->lbData->Items().Clear();
    form->SetVisible(true);
  }
}

TEST_F(FormTest, AnEmptyBlockGivesAnEmptyEntry) {
  pv2().SetUseDelimiter(true);  // the stored delimiter is CR LF, not kept in the block
  StartListening();
  pty.Send("first\r\n\r\nthird\r\n");
  ASSERT_TRUE(WaitFor([&] { return form->lbData->Items().Count() == 3; }))
      << form->lbData->Items().Count();
  EXPECT_EQ(form->lbData->Items()[0], "first");
  EXPECT_EQ(form->lbData->Items()[1], "");
  EXPECT_EQ(form->lbData->Items()[2], "third");
}

TEST_F(FormTest, BlocksAreIgnoredWhileKeyStrokesAreSent) {
  StartListening();
  pv2().SetSendKeyStrokes(true);
  form->lbTimeout->SetFocus();  // typed keys land in a list, which takes no text
  pty.Send(std::string(60, 'k'));
  Settle(300);
  EXPECT_EQ(form->lbData->Items().Count(), 0);

  pv2().SetSendKeyStrokes(false);
  pty.Send(std::string(30, 'd'));
  ASSERT_TRUE(WaitFor([&] { return form->lbData->Items().Count() == 1; }));
  EXPECT_EQ(form->lbData->Items()[0], std::string(30, 'd'));
}

TEST_F(FormTest, StopEndsDeliveryAndStopWhileNotListeningStillSucceeds) {
  StartListening();
  Click(form->btnStopListen);
  EXPECT_TRUE(form->btnStartListen->Enabled());
  EXPECT_TRUE(boxes.boxes.empty());
  pty.Send(std::string(30, 's'));
  Settle(300);
  EXPECT_EQ(form->lbData->Items().Count(), 0);

  form->btnStartListen->SetEnabled(false);
  Click(form->btnStopListen);  // not listening: StopListen is called all the same
  EXPECT_TRUE(form->btnStartListen->Enabled());
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(FormTest, DeviceVanishingWhileListeningLeavesTheProgramRunning) {
  StartListening();
  pty.Send(std::string(10, 'v'));
  Settle(200);  // the control has taken the bytes in; its block waits for more
  pty.CloseMaster();
  ASSERT_TRUE(WaitFor([&] { return !pv2().IsOpen(); }));
  EXPECT_TRUE(boxes.boxes.empty()) << "the window binds no handler to OnError and OnClose";
  ASSERT_EQ(form->lbData->Items().Count(), 1) << "what was received is delivered";
  EXPECT_EQ(form->lbData->Items()[0], std::string(10, 'v'));

  Click(form->btnRead);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "Error");
  BSTR expected = pv2().TranslateErrorNo(2);
  EXPECT_EQ(boxes.boxes[0].text, WideToAnsi(expected));
  SysFreeString(expected);
  EXPECT_TRUE(form->btnRead->Enabled());
}

// Each handler assigns its own event while it runs and then still uses what it holds (a text on
// the heap, so that a handler freed under itself shows under AddressSanitizer).
TEST_F(FormTest, HandlersMayReplaceThemselvesWhileTheyRun) {
  StartListening();  // blocks of 30 bytes
  std::vector<std::string> events;
  const std::string first(64, '1');
  pv2().OnData = [&, first](TObject*, BSTR data) {
    pv2().OnData = [&](TObject*, BSTR d) { events.push_back("data " + WideToAnsi(d)); };
    events.push_back(first.substr(0, 1) + " " + WideToAnsi(data));
  };
  pv2().OnError = [&, first](TObject*, LONG) {
    pv2().OnError = [&](TObject*, LONG) { events.push_back("another error"); };
    events.push_back(first.substr(0, 1) + " error");
  };
  pv2().OnClose = [&, first](TObject*) {
    pv2().OnClose = [&](TObject*) { events.push_back("another close"); };
    events.push_back(first.substr(0, 1) + " close");
  };
  const std::string a(30, 'a'), b(30, 'b');
  pty.Send(a + b);
  ASSERT_TRUE(WaitFor([&] { return events.size() >= 2; })) << events.size();
  pty.CloseMaster();
  ASSERT_TRUE(WaitFor([&] { return !pv2().IsOpen() && events.size() >= 4; })) << events.size();
  EXPECT_EQ(events, (std::vector<std::string>{"1 " + a, "data " + b, "1 error", "1 close"}));
}

}  // namespace

namespace {

// The control's errors name its properties, whatever the dialog calls its fields.
TEST_F(FormTest, RefusedSettingsAreNamedByTheControlsProperties) {
  OpenDevice();
  const struct {
    const char* what;
    std::function<void()> spoil;
    LONG error;
    const char* named;
  } kCases[] = {
      {"block size", [&] { pv2().SetNoOfBytes(0); }, 18,
       "NoOfBytes 0 is not a valid block size. Give at least 1."},
      {"timeout", [&] { pv2().SetTimeout(-1); }, 19,
       "Timeout -1 ms is negative. Give 0 or more, or set Timeout_Infinite."},
      {"delimiter",
       [&] {
         pv2().SetUseDelimiter(true);
         pv2().SetDelimiter(u"");
       },
       17, "UseDelimiter is on but Delimiter is empty"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    pv2().SetNoOfBytes(100);
    pv2().SetTimeout(1000);
    pv2().SetUseDelimiter(false);
    c.spoil();
    EXPECT_EQ(pv2().ControlInterface()->StartListen(), c.error);
    BSTR text = pv2().TranslateErrorNo(c.error);
    const std::string shown = WideToAnsi(text);
    SysFreeString(text);
    EXPECT_NE(shown.find(c.named), std::string::npos) << shown;
  }
}

}  // namespace
