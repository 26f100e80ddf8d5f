// Synchronous read and write through the window.
#include <unistd.h>

#include <chrono>
#include <thread>

#include "form_fixture.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Nothing arrives, so the read runs until the deadline the selection gave the device call.
class ReadTimeoutTest : public FormTest, public ::testing::WithParamInterface<int> {};

// Index i stands for (i + 1) * 1000 ms: entry 2 gives 3000, and -1, no selection, gives 0, so that
// read fails at once.
TEST_P(ReadTimeoutTest, SelectionGivesTheDeviceCallsTimeout) {
  const int index = GetParam();
  const int expectedMs = (index + 1) * 1000;
  OpenDevice();
  form->lbTimeout->SetItemIndex(index);
  const auto start = steady_clock::now();
  Click(form->btnRead);
  const auto tookMs = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "Error");
  EXPECT_NE(boxes.boxes[0].text.find(std::to_string(expectedMs) + " ms"), std::string::npos)
      << boxes.boxes[0].text;
  // The clock shows that the device call itself got the timeout, beyond what the box says. For
  // index -1 the text search for "0 ms" would match "1000 ms" too; these bounds tell them apart.
  // The one-second slack ends where the next entry's timeout begins.
  EXPECT_GE(tookMs, expectedMs);
  EXPECT_LT(tookMs, expectedMs + 1000);
  EXPECT_EQ(form->lbDataRead->Items().Count(), 0);
  EXPECT_TRUE(form->btnRead->Enabled());
}

INSTANTIATE_TEST_SUITE_P(EveryEntryAndNone, ReadTimeoutTest, ::testing::Values(-1, 0, 1, 2, 3, 4));

// The count and the entry differ on purpose: all 7 bytes are counted, but the list shows only
// "abc", the part before the NUL.
TEST_F(FormTest, ReadShowsTheCountAndAppendsTheDataUpToItsNul) {
  OpenDevice();
  form->lbTimeout->SetItemIndex(0);  // fewer than 100 bytes come: the read lasts its timeout
  // The explicit length keeps the bytes after the NUL; from the literal alone the string would end
  // at "abc".
  pty.Send(std::string("abc\0def", 7));
  bool disabledWhileOpen = false;
  // Runs while the message box is up, inside the click handler, so it sees the button before the
  // handler enables it again.
  boxes.whileOpen = [&] { disabledWhileOpen = !form->btnRead->Enabled(); };
  Click(form->btnRead);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "7 Bytes read");
  EXPECT_EQ(boxes.boxes[0].caption, "Success");
  EXPECT_EQ(boxes.boxes[0].flags, 0);
  EXPECT_TRUE(disabledWhileOpen) << "the button stays disabled until the handler ends";
  EXPECT_TRUE(form->btnRead->Enabled());
  ASSERT_EQ(form->lbDataRead->Items().Count(), 1);
  EXPECT_EQ(form->lbDataRead->Items()[0], "abc");
  EXPECT_EQ(form->lbDataRead->ItemIndex(), 0);

  pty.Send("xyz");
  Click(form->btnRead);
  ASSERT_EQ(form->lbDataRead->Items().Count(), 2);
  EXPECT_EQ(form->lbDataRead->Items()[1], "xyz");
  EXPECT_EQ(form->lbDataRead->ItemIndex(), 1) << "the newest entry is selected";
}

TEST_F(FormTest, ReadButtonIsDisabledDuringTheCall) {
  OpenDevice();
  form->lbTimeout->SetItemIndex(0);
  // The device answers late; meanwhile the blocked window thread shows the button disabled.
  // (Only a bool is read from the other thread, while the window thread waits in the call.)
  bool enabledDuringCall = true;
  // The 150 ms lie well within the 1000 ms timeout, so the click is already blocked in the read
  // when the button is sampled, and the read still gets its data.
  std::thread device([&] {
    std::this_thread::sleep_for(milliseconds(150));
    enabledDuringCall = form->btnRead->Enabled();
    pty.Send("late");
  });
  Click(form->btnRead);
  device.join();
  EXPECT_EQ(LastBoxText(), "4 Bytes read");
  EXPECT_FALSE(enabledDuringCall);
  EXPECT_TRUE(form->btnRead->Enabled());
}

TEST_F(FormTest, BlocksArrivingWhileTheReadBoxIsOpenLandFirst) {
  StartListening();
  form->lbTimeout->SetItemIndex(0);
  std::thread device([this] {
    std::this_thread::sleep_for(milliseconds(150));
    pty.Send("read-me");
  });
  // -1 means the block never landed while the box was open, which a plain 0 could not show.
  int readEntriesWhenBlocksLanded = -1;
  boxes.whileOpen = [&] {
    // Thirty bytes fill exactly one listen block, so it is delivered without waiting for more.
    pty.Send(std::string(30, 'L'));
    if (WaitFor([&] { return form->lbData->Items().Count() == 1; }))
      readEntriesWhenBlocksLanded = form->lbDataRead->Items().Count();
  };
  Click(form->btnRead);
  device.join();
  EXPECT_EQ(boxes.boxes.at(0).text, "7 Bytes read");
  EXPECT_EQ(readEntriesWhenBlocksLanded, 0)
      << "OnData ran while the box was open, before the read's entry was appended";
  ASSERT_EQ(form->lbDataRead->Items().Count(), 1);
  EXPECT_EQ(form->lbDataRead->Items()[0], "read-me");
  EXPECT_EQ(form->lbData->Items()[0], std::string(30, 'L'));
}

// The text "<stored>" leaves the edit field as the form set it up; count is in bytes, not
// characters.
struct WriteCase {
  const char* what;
  std::string text;
  int count;
};

// GoogleTest finds this by its name and prints the case's label instead of the raw bytes of the
// struct.
void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.what;
}

class WriteTest : public FormTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteTest, SendsTheTextsBytesAndReportsTheCount) {
  const WriteCase& c = GetParam();
  OpenDevice();
  form->lbTimeout->SetItemIndex(2);
  if (c.text != "<stored>") form->edDataToWrite->SetText(c.text);
  // Read back from the field, so that the stored text is compared with what arrives as well.
  const std::string sent = form->edDataToWrite->Text();
  Click(form->btnWrite);
  ASSERT_EQ(boxes.boxes.size(), 1u) << c.what;
  EXPECT_EQ(boxes.boxes[0].caption, "Success");
  EXPECT_EQ(boxes.boxes[0].text, std::to_string(c.count) + " of " + std::to_string(c.count) +
                                     " Bytes written (Timeout=3000 ms)");
  EXPECT_TRUE(form->btnWrite->Enabled());
  EXPECT_EQ(pty.Receive(sent.size()), sent) << "exactly the text's bytes arrive";
  EXPECT_EQ(pty.Receive(1, milliseconds(200)), "") << "and nothing more";
}

// The last text has 7 characters but 11 bytes: four of one byte, two of two and one of three. Its
// literal is split because the "e" would otherwise be read as another hex digit of the escape
// before it.
INSTANTIATE_TEST_SUITE_P(Texts, WriteTest,
                         ::testing::Values(WriteCase{"stored", "<stored>", 27},
                                           WriteCase{"empty", "", 0},
                                           WriteCase{"two-byte characters",
                                                     "Gr\xc3\xbc\xc3\x9f"
                                                     "e \xe2\x82\xac",
                                                     11}),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
