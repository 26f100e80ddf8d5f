// Synchronous Read and Write against the other side of a pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine_fixture.h"
#include "platform/win/codepage.h"

namespace {

// Deadlines are kept to within a few milliseconds. The slack also covers a busy two-core machine
// running the suite in parallel, and a sanitized build that runs the same code slower; a missed
// deadline (waiting for the next byte, a poll without a timeout) is far beyond it.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kDeadlineSlackMs = 100;
#else
constexpr double kDeadlineSlackMs = 40;
#endif

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Each test starts with the port already open on the pty, so a test changes settings with
// Configure on the open engine and needs no second Open. Read and Write are called straight from
// the test, and their results are checked against what the other side, pty, sent or received.
class ReadWrite : public EngineOnPty {
 protected:
  void SetUp() override {
    EngineOnPty::SetUp();
    OpenWith(PtySettings());
  }
  // Runs a Read and measures how long it took.
  LONG TimedRead(LONG count, LONG timeoutMs, std::u16string& data, double& tookMs) {
    const auto t0 = Clock::now();
    const LONG rc = engine->Read(count, timeoutMs, data);
    tookMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    return rc;
  }
};

TEST_F(ReadWrite, ReadEndsOnCountAndLeavesTheRestForTheNext) {
  pty.Send("0123456789");
  std::u16string data;
  double took = 0;
  // Ten bytes are there and four are asked for, so the count ends this Read. The 2000 ms timeout
  // lies far above the 500 ms bound below, so a Read that sat out its deadline cannot pass.
  ASSERT_EQ(TimedRead(4, 2000, data, took), engine_error::kOk);
  EXPECT_EQ(data, u"0123");
  EXPECT_EQ(engine->BytesRead(), 4);
  EXPECT_LT(took, 500) << "waited for the deadline although the count had arrived";
  // Only six bytes are left of the 100 asked for, so this Read ends at its 50 ms deadline and
  // still returns kOk, because something arrived.
  ASSERT_EQ(engine->Read(100, 50, data), engine_error::kOk);
  EXPECT_EQ(data, u"456789");
}

TEST_F(ReadWrite, ReadEndsOnTheDelimiter) {
  ControlSettings s = PtySettings();
  s.useDelimiter = true;
  // The doubled backslashes leave the eight characters \x0d\x0a in the setting; the engine itself
  // turns them into CR LF.
  s.delimiter = u"\\x0d\\x0a";
  engine->Configure(s);
  pty.Send("line one\r\nline two\r\n");
  std::u16string data;
  double took = 0;
  ASSERT_EQ(TimedRead(100, 2000, data, took), engine_error::kOk);
  // The delimiter is cut from the text but still consumed: the next Read starts at "line two", not
  // at CR LF.
  EXPECT_EQ(data, u"line one");
  EXPECT_LT(took, 500);
  s.includeDelimiter = true;
  engine->Configure(s);
  ASSERT_EQ(engine->Read(100, 2000, data), engine_error::kOk);
  EXPECT_EQ(data, u"line two\r\n");
  // Eight characters plus CR and LF, now that the delimiter is included.
  EXPECT_EQ(engine->BytesRead(), 10);
}

TEST_F(ReadWrite, ReadEndsAtTheDeadlineWithWhatArrived) {
  pty.Send("xy");
  std::u16string data;
  double took = 0;
  ASSERT_EQ(TimedRead(100, 200, data, took), engine_error::kOk);
  EXPECT_EQ(data, u"xy");
  // Two of 100 bytes do not end the Read early; it waits out the full timeout for more.
  EXPECT_GE(took, 200);
  EXPECT_LT(took, 200 + kDeadlineSlackMs) << "deadline missed";
}

TEST_F(ReadWrite, NothingByTheDeadlineIsAnErrorNamingDeviceAndTimeout) {
  // Filled beforehand, so that the check for empty shows a failed Read clears the caller's string.
  std::u16string data = u"old";
  double took = 0;
  const LONG rc = TimedRead(100, 150, data, took);
  EXPECT_EQ(rc, engine_error::kReadTimeout);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(engine->BytesRead(), 0);
  EXPECT_GE(took, 150);
  EXPECT_LT(took, 150 + kDeadlineSlackMs);
  const std::u16string text = engine->TranslateErrorNo(rc);
  EXPECT_NE(text.find(pty.Device()), std::u16string::npos) << Narrow(text);
  EXPECT_NE(text.find(u"150 ms"), std::u16string::npos) << Narrow(text);
  // A timeout is reported but leaves the port open for the next call.
  EXPECT_TRUE(engine->IsOpen());
}

TEST_F(ReadWrite, TimeoutZeroTakesOnlyWhatIsThere) {
  std::u16string data;
  double took = 0;
  EXPECT_EQ(TimedRead(100, 0, data, took), engine_error::kReadTimeout);
  EXPECT_LT(took, 5 + kDeadlineSlackMs);
  pty.Send("abc");
  // With timeout 0 Read does not wait, so the bytes must have crossed the pty before it is called.
  std::this_thread::sleep_for(milliseconds(20));
  ASSERT_EQ(engine->Read(100, 0, data), engine_error::kOk);
  EXPECT_EQ(data, u"abc");
}

TEST_F(ReadWrite, CharacterSplitByTheCountIsKeptWhole) {
  // The literal is in two parts because a hex escape takes in every hex digit after it: \xbc
  // followed directly by b would be read as one escape.
  pty.Send(
      "a\xc3\xbc"
      "b");  // a, u-umlaut (2 bytes), b
  std::u16string data;
  // The bytes are 61 C3 BC 62, so a count of 2 ends in the middle of the umlaut. This Read returns
  // and counts only the a; C3 is held back. The next returns C3 BC 62, three bytes, so the held
  // byte comes on top of its count of 2.
  ASSERT_EQ(engine->Read(2, 1000, data), engine_error::kOk);
  EXPECT_EQ(data, u"a");
  EXPECT_EQ(engine->BytesRead(), 1);
  ASSERT_EQ(engine->Read(2, 1000, data), engine_error::kOk);
  EXPECT_EQ(data, u"\u00fcb");
  EXPECT_EQ(engine->BytesRead(), 3);
}

TEST_F(ReadWrite, InvalidBytesComeBackUnchanged) {
  // FF and FE never occur in UTF-8, and 80 is a continuation byte with no lead byte. The A starts
  // a new literal because it would otherwise count as a hex digit of the escape.
  const std::string bytes =
      "\xff\xfe"
      "A\x80";
  pty.Send(bytes);
  std::u16string data;
  ASSERT_EQ(engine->Read(100, 100, data), engine_error::kOk);
  // Invalid bytes must map to characters that convert back to the same bytes, not to one common
  // replacement character.
  EXPECT_EQ(WideToAnsi(data), bytes);
  EXPECT_EQ(engine->BytesRead(), 4);
}

TEST_F(ReadWrite, WriteCountsBytesNotCharacters) {
  const std::u16string text = u"Gr\u00fc\u00dfe \u20ac";  // 7 characters, 11 bytes in UTF-8
  LONG written = -1;
  // The count of 11 is in UTF-8 bytes: 1+1+2+2+1+1+3. The first seven bytes would reach only as
  // far as the e.
  ASSERT_EQ(engine->Write(11, 1000, text.c_str(), written), engine_error::kOk);
  EXPECT_EQ(written, 11);
  EXPECT_EQ(pty.Receive(11),
            "Gr\xc3\xbc\xc3\x9f"
            "e \xe2\x82\xac");
}

TEST_F(ReadWrite, WriteSendsNoMoreThanTheTextHasNorMoreThanTheCount) {
  LONG written = -1;
  ASSERT_EQ(engine->Write(50, 1000, u"hello", written), engine_error::kOk);
  EXPECT_EQ(written, 5);
  EXPECT_EQ(pty.Receive(5), "hello");
  ASSERT_EQ(engine->Write(2, 1000, u"hello", written), engine_error::kOk);
  EXPECT_EQ(written, 2);
  // Asking for 100 bytes instead of 2 lets surplus output show up.
  EXPECT_EQ(pty.Receive(100, milliseconds(100)), "he");
}

TEST_F(ReadWrite, WriteNotAllSentByTheDeadlineIsAnErrorWithWrittenSet) {
  // Nobody reads the other side: the pty's buffer fills up.
  const std::u16string big(1 << 20, u'x');
  LONG written = -1;
  const auto t0 = Clock::now();
  const LONG rc = engine->Write(1 << 20, 200, big.c_str(), written);
  const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  EXPECT_EQ(rc, engine_error::kWriteTimeout);
  // The write is partial: written holds what did go out before the deadline, neither nothing nor
  // the whole 1048576 bytes.
  EXPECT_GT(written, 0);
  EXPECT_LT(written, 1 << 20);
  EXPECT_GE(took, 200);
  EXPECT_LT(took, 200 + kDeadlineSlackMs);
  EXPECT_NE(engine->TranslateErrorNo(rc).find(u"of 1048576 bytes"), std::u16string::npos)
      << Narrow(engine->TranslateErrorNo(rc));
  EXPECT_TRUE(engine->IsOpen());
}

TEST_F(ReadWrite, CallsOnAClosedDeviceAndBadArguments) {
  std::u16string data;
  LONG written = -1;
  EXPECT_EQ(engine->Read(-1, 100, data), engine_error::kBadArgument);
  EXPECT_EQ(LastErrorText(engine_error::kBadArgument),
            u"Read was called with count -1 and timeout 100 ms; neither may be negative.");
  EXPECT_EQ(engine->BytesRead(), 0);
  EXPECT_EQ(engine->Write(5, -1, u"x", written), engine_error::kBadArgument);
  EXPECT_EQ(LastErrorText(engine_error::kBadArgument),
            u"Write was called with count 5 and timeout -1 ms; neither may be negative.");
  // It was -1 before the call, so the refused Write set it to 0 itself.
  EXPECT_EQ(written, 0);
  EXPECT_EQ(pty.Receive(1, milliseconds(100)), "") << "nothing was sent";
  engine->Close();
  EXPECT_EQ(engine->Read(10, 100, data), engine_error::kNotOpen);
  EXPECT_EQ(engine->Write(1, 100, u"x", written), engine_error::kNotOpen);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(engine->StartListen(), engine_error::kNotOpen);
}

TEST_F(ReadWrite, ReadWithBrokenDelimiterEscapeSaysWhere) {
  ControlSettings s = PtySettings();
  s.useDelimiter = true;
  s.delimiter = u"\\x0";
  engine->Configure(s);
  std::u16string data;
  // Nothing was sent, yet the result is the bad escape and not a timeout: Configure took the
  // setting, and Read is where it is reported.
  const LONG rc = engine->Read(10, 10, data);
  EXPECT_EQ(rc, engine_error::kBadEscape);
  EXPECT_NE(engine->TranslateErrorNo(rc).find(u"delimiter \"\\x0\""), std::u16string::npos)
      << Narrow(engine->TranslateErrorNo(rc));
}

// The delimiter is taken when Read uses it: a bad one reads nothing (and counts nothing), and a
// good one cuts even while another block setting is still bad.
TEST_F(ReadWrite, ReadTakesTheDelimiterAsItIsWhenReading) {
  pty.Send("0123\nrest\n");
  std::u16string data;
  // Takes "01" and leaves "23" and the rest waiting. It also makes BytesRead 2, so the 0 expected
  // after the failed Read shows a reset.
  ASSERT_EQ(engine->Read(2, 2000, data), engine_error::kOk);
  ASSERT_EQ(engine->BytesRead(), 2);
  ControlSettings s = PtySettings();
  s.useDelimiter = true;
  s.delimiter = u"\\xg0";
  engine->Configure(s);
  // The g is no hex digit, so Read fails although bytes are waiting. They stay for the next Read,
  // which still finds "23".
  EXPECT_EQ(engine->Read(10, 100, data), engine_error::kBadEscape);
  EXPECT_EQ(data, u"");
  EXPECT_EQ(engine->BytesRead(), 0);
  s.delimiter = u"\\x0a";
  s.noOfBytes = 0;  // refused by StartListen only
  engine->Configure(s);
  ASSERT_EQ(engine->Read(100, 2000, data), engine_error::kOk);
  EXPECT_EQ(data, u"23");
}

}  // namespace
