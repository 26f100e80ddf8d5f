// Listen mode: blocks cut from what the other side sends, delivered as OnData in order.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <clocale>
#include <thread>

#include "device/engine/block_memory.h"
#include "engine_fixture.h"
#include "platform/win/codepage.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class Listen : public EngineOnPty {
 protected:
  // A negative timeoutMs means no time limit; s.timeout then still gets a valid 1000. A null
  // delimiter turns delimiter cuts off. The delimiter is given as the control's setting text, so
  // control characters are written as escapes such as \x0d.
  ControlSettings Blocks(std::size_t size, int timeoutMs, const char16_t* delimiter = nullptr,
                         bool include = false) {
    ControlSettings s = PtySettings();
    s.noOfBytes = static_cast<int>(size);
    s.timeout = timeoutMs < 0 ? 1000 : timeoutMs;
    s.timeoutInfinite = timeoutMs < 0;
    s.useDelimiter = delimiter != nullptr;
    if (delimiter) s.delimiter = delimiter;
    s.includeDelimiter = include;
    return s;
  }
  // A failed ASSERT in OpenWith returns from that function only, so StartListen is still called
  // and its own check fails the test as well if the device is not open.
  void StartWith(const ControlSettings& s) {
    OpenWith(s);
    ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  }
  std::vector<std::u16string> Data() const {
    std::vector<std::u16string> out;
    for (const auto& e : loop.Events(EventKind::kData)) out.push_back(e.text);
    return out;
  }
  // Waits for at least n blocks and is false if they do not come in time. More may have arrived,
  // so the tests compare the whole of Data() afterwards.
  bool WaitForBlocks(std::size_t n) {
    return loop.RunUntil([&] { return loop.Events(EventKind::kData).size() >= n; });
  }
};

using Texts = std::vector<std::u16string>;

TEST_F(Listen, BlocksCutAtTheDelimiterInOrder) {
  StartWith(Blocks(100, -1, u"\\x0d\\x0a"));
  pty.Send("one\r\ntwo\r\nthr");
  // Running the loop between the sends lets the engine read each piece by itself, so the CR and
  // the LF of the last delimiter arrive in different reads.
  loop.RunFor(milliseconds(30));
  pty.Send("ee\r");
  loop.RunFor(milliseconds(30));
  pty.Send("\n");
  ASSERT_TRUE(WaitForBlocks(3));
  EXPECT_EQ(Data(), (Texts{u"one", u"two", u"three"}));
}

TEST_F(Listen, BlocksCutBySizeAndThePartialOneDeliveredOnStop) {
  StartWith(Blocks(30, -1));
  pty.Send(std::string(75, 'z'));
  ASSERT_TRUE(WaitForBlocks(2));
  loop.RunFor(milliseconds(30));
  EXPECT_EQ(Data().size(), 2u) << "a partial block must wait";
  // 75 bytes give two blocks of 30 and 15 left over. StopListen delivers those 15 before it
  // returns, as the loop is not run again before the check.
  ASSERT_EQ(engine->StopListen(), engine_error::kOk);
  EXPECT_EQ(Data(),
            (Texts{std::u16string(30, u'z'), std::u16string(30, u'z'), std::u16string(15, u'z')}));
  EXPECT_FALSE(engine->Listening());
  EXPECT_TRUE(engine->IsOpen());
  EXPECT_EQ(loop.WatchCount(), 0u);
}

// Blocks of 4096 that span reads are cut in block rooms: their bytes stay whole and in order, a
// listening device keeps a room or two, and all go back with the engine.
TEST_F(Listen, BlocksThatSpanReadsStayWholeAndGiveTheirRoomsBack) {
  const std::size_t roomsBefore = block_memory::RoomsInUse();
  StartWith(Blocks(4096, -1));
  std::string sent;
  // The letters repeat every 26 bytes and 4096 is no multiple of 26, so each of the ten blocks
  // starts at a different place in the pattern and swapped or shifted blocks show.
  for (int i = 0; i < 10 * 4096; ++i) sent.push_back(static_cast<char>('a' + (i * 7) % 26));
  // 3000 does not divide 4096, so block ends fall inside the pieces: the first block takes 3000
  // bytes of one and 1096 of the next.
  for (std::size_t at = 0; at < sent.size(); at += 3000) {
    pty.Send(std::string_view(sent).substr(at, 3000));
    loop.RunFor(milliseconds(5));
  }
  ASSERT_TRUE(WaitForBlocks(10));
  Texts want;
  for (std::size_t k = 0; k < 10; ++k) {
    const std::string block = sent.substr(k * 4096, 4096);
    want.emplace_back(block.begin(), block.end());
  }
  EXPECT_EQ(Data(), want);
  EXPECT_LE(block_memory::RoomsInUse(), roomsBefore + 2) << "rooms kept by a listening device";
  // The engine is destroyed while still listening, so the rooms must come back without a
  // StopListen or Close before it.
  engine.reset();
  EXPECT_EQ(block_memory::RoomsInUse(), roomsBefore);
}

TEST_F(Listen, BlockCutByTimeAfterItsFirstByte) {
  StartWith(Blocks(100, 80));
  // Taken before the first byte is sent, so the time measured cannot come out shorter than the
  // block's own 80 ms.
  const auto sent = Clock::now();
  pty.Send("ab");
  loop.RunFor(milliseconds(30));
  pty.Send("c");
  ASSERT_TRUE(WaitForBlocks(1));
  const double after = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  EXPECT_GE(after, 80);
  EXPECT_EQ(Data(), (Texts{u"abc"}));
}

TEST_F(Listen, CharactersSplitAcrossReadsAndBlocksKeptWhole) {
  // Size 3 with the delimiter kept: the euro sign is e2 82 ac and fills a block by itself, which
  // leaves the ! as a block of its own.
  StartWith(Blocks(3, -1, u"!", true));
  pty.Send("\xe2\x82");  // first two bytes of the euro sign
  loop.RunFor(milliseconds(30));
  pty.Send("\xac!");
  ASSERT_TRUE(WaitForBlocks(1));
  // The literal is in two parts because a hex escape takes every hex digit that follows; written
  // together, the b would become part of \xbc.
  pty.Send(
      "a\xc3\xbc"
      "b!");  // blocks "a\xc3\xbc" (size) and "b!"
  ASSERT_TRUE(WaitForBlocks(3));
  EXPECT_EQ(Data(), (Texts{u"\u20ac", u"!", u"a\u00fc", u"b!"}));
}

TEST_F(Listen, CharacterAReadLeftHalfContinuesInTheBlocks) {
  OpenWith(Blocks(100, -1, u"!", true));
  pty.Send("a\xc3\xbc!");
  std::u16string data;
  // Two bytes are a and the first half of the u umlaut. Read returns only the a and the engine
  // keeps c3, which must then come in front of the bc that listening reads.
  ASSERT_EQ(engine->Read(2, 1000, data), engine_error::kOk);
  EXPECT_EQ(data, u"a");
  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  ASSERT_TRUE(WaitForBlocks(1));
  EXPECT_EQ(Data(), (Texts{u"\u00fc!"}));
}

// A character cut short when listening stops comes as its bytes (each its lone surrogate): at
// the end of the partial block, or as a block of its own when the last block was whole.
TEST_F(Listen, ACharacterHeldBackWhenListeningStopsEndsTheLastBlock) {
  struct Case {
    const char* name;
    std::size_t blockSize;
    Texts blocks;
  };
  // Byte c3 starts a character that never ends, so it becomes U+DC00 + 0xC3 = U+DCC3. With size
  // 100 it joins the waiting ab; with size 3 the block is already cut and ab delivered, so it
  // follows alone.
  const Case cases[] = {{"partial block", 100, {u"ab\xDCC3"}},
                        {"no partial block", 3, {u"ab", u"\xDCC3"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWith(Blocks(c.blockSize, -1));
    pty.Send("ab\xc3");
    loop.RunFor(milliseconds(50));
    ASSERT_EQ(engine->StopListen(), engine_error::kOk);
    loop.RunFor(milliseconds(10));
    EXPECT_EQ(Data(), c.blocks);
    engine->Close();
    // Both cases share one engine and one loop; without this the second would also see the blocks
    // of the first.
    loop.events.clear();
  }
}

// In UTF-8, a single-byte and a multibyte code page, blocks of 7 bytes cutting characters.
class ListenInCodePage : public Listen, public testing::WithParamInterface<const char*> {};

TEST_P(ListenInCodePage, EveryByteValueRoundTripsThroughTheFormsConversion) {
  // Replaces the UTF-8 locale set by SetUp, and has to happen before the device is opened and data
  // is converted. A null result means the system lacks the locale.
  if (!std::setlocale(LC_ALL, GetParam())) GTEST_SKIP() << GetParam() << " not installed";
  StartWith(Blocks(7, -1));
  std::string all;
  for (int b = 1; b <= 255; ++b) all.push_back(static_cast<char>(b));
  all += "\xa4\xa2\xa4\xa4";  // two EUC-JP characters, one cut by a block end
  for (std::size_t at = 0; at < all.size(); at += 13) {
    pty.Send(all.substr(at, 13));
    loop.RunFor(milliseconds(5));
  }
  loop.RunUntil([&] {
    std::size_t n = 0;
    for (const auto& t : Data()) n += WideToAnsi(t).size();
    // Stops 7 bytes short, at 252 of 259, because the last bytes may be held back until
    // StopListen. The result of the wait is not checked; the comparison at the end decides.
    return n >= all.size() - 7;
  });
  engine->StopListen();
  std::string back;
  for (const auto& t : Data()) back += WideToAnsi(t);  // block by block, as the form does
  EXPECT_EQ(back, all);
}

INSTANTIATE_TEST_SUITE_P(Listen, ListenInCodePage,
                         testing::Values("C.UTF-8", "de_DE.iso88591", "ja_JP.eucjp"),
                         [](const auto& info) {
                           // gtest allows only letters, digits and underscores in test names, so
                           // C.UTF-8 becomes C_UTF_8. The cast is needed because isalnum is
                           // undefined for negative values.
                           std::string n = info.param;
                           for (char& c : n) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return n;
                         });

TEST_F(Listen, KeyStrokesTypePrefixBlockPostfixAndOnDataStillFires) {
  ControlSettings s = Blocks(100, -1, u"\\x0d", true);
  s.sendKeyStrokes = true;
  s.prefix = u"[\\x41";
  s.postfix = u"]";
  StartWith(s);
  pty.Send("12\r34\r");
  ASSERT_TRUE(WaitForBlocks(2));
  // The prefix's \x41 is typed as A. Prefix and postfix go to the keyboard only; OnData carries
  // the bare block, with its CR because the delimiter is included.
  EXPECT_EQ(loop.typed, (Texts{u"[A12\r]", u"[A34\r]"}));
  EXPECT_EQ(Data(), (Texts{u"12\r", u"34\r"}));
}

TEST_F(Listen, KeyStrokesWhereNoKeysCanBeTypedRefuseToStartOrReportWhenTurnedOn) {
  loop.typingUnavailable = u"no keyboard to type with here; do this instead";
  ControlSettings s = Blocks(100, -1, u"\\x0d", true);
  s.sendKeyStrokes = true;
  OpenWith(s);
  const LONG rc = engine->StartListen();
  EXPECT_EQ(rc, engine_error::kKeysUnavailable);
  EXPECT_EQ(engine->TranslateErrorNo(rc), loop.typingUnavailable);
  EXPECT_FALSE(engine->Listening());

  // Turned on while listening: the blocks still come as OnData, and OnError says why.
  s.sendKeyStrokes = false;
  engine->Configure(s);
  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  s.sendKeyStrokes = true;
  // Configure has no result to check here, so the refusal arrives as an event once the loop runs.
  engine->Configure(s);
  ASSERT_TRUE(loop.RunUntil([&] { return !loop.Events(EventKind::kError).empty(); }));
  EXPECT_EQ(loop.Events(EventKind::kError)[0].number, engine_error::kKeysUnavailable);
}

TEST_F(Listen, ABlockTheKeyQueueHasNoRoomForIsReportedAfterItsOnData) {
  ControlSettings s = Blocks(100, -1, u"\\x0d", true);
  s.sendKeyStrokes = true;
  StartWith(s);
  loop.typingRoom = false;
  pty.Send("dropped\r");
  ASSERT_TRUE(loop.RunUntil([&] { return !loop.Events(EventKind::kError).empty(); }));
  ASSERT_EQ(loop.events.size(), 2u);
  EXPECT_EQ(loop.events[0].kind, EventKind::kData);
  EXPECT_EQ(loop.events[1].number, engine_error::kKeysDropped);
  const std::u16string text = engine->TranslateErrorNo(engine_error::kKeysDropped);
  // The count is that of the typed text: seven letters and the CR kept as delimiter.
  EXPECT_NE(text.find(u"8 characters was not typed"), std::u16string::npos) << Narrow(text);
  EXPECT_TRUE(loop.typed.empty());
}

// The keyboard says later that characters were left out (the layout lacks them): OnError
// with its text, and listening goes on.
TEST_F(Listen, CharactersTheKeyboardCouldNotTypeAreReportedWithItsText) {
  ControlSettings s = Blocks(100, -1, u"\\x0d", true);
  s.sendKeyStrokes = true;
  StartWith(s);
  pty.Send("x\r");
  ASSERT_TRUE(loop.RunUntil([&] { return !loop.typed.empty(); }));
  ASSERT_TRUE(loop.notTyped_);
  const std::u16string why = u"\"\u20ac\" (U+20AC) was not typed: the layout has no key for it.";
  // The test plays the keyboard here, calling the callback the loop was given along with the typed
  // text.
  loop.notTyped_(why);
  ASSERT_TRUE(loop.RunUntil([&] { return !loop.Events(EventKind::kError).empty(); }));
  EXPECT_EQ(loop.Events(EventKind::kError)[0].number, engine_error::kKeysNotTyped);
  EXPECT_EQ(engine->TranslateErrorNo(engine_error::kKeysNotTyped), why);
  EXPECT_TRUE(engine->Listening());
  pty.Send("more\r");
  ASSERT_TRUE(loop.RunUntil([&] { return loop.typed.size() == 2; }));
}

TEST_F(Listen, KeysStillWaitingAreDroppedWhenTheModeEndsOrTheDeviceCloses) {
  ControlSettings s = Blocks(100, -1, u"\\x0d", true);
  s.sendKeyStrokes = true;
  StartWith(s);
  s.sendKeyStrokes = false;
  engine->Configure(s);
  // The counter adds up over the test: turning the mode off, closing, and taking the host away
  // each add one, while turning the mode on and opening again add none.
  EXPECT_EQ(loop.typingCancels, 1);
  s.sendKeyStrokes = true;
  engine->Configure(s);
  EXPECT_EQ(engine->Close(), engine_error::kOk);
  EXPECT_EQ(loop.typingCancels, 2);
  OpenWith(s);
  engine->SetHost(nullptr);
  EXPECT_EQ(loop.typingCancels, 3);
}

TEST_F(Listen, BrokenPrefixRefusesToStart) {
  ControlSettings s = Blocks(100, -1);
  s.sendKeyStrokes = true;
  s.prefix = u"\\xg1";
  OpenWith(s);
  // The g is no hex digit, so the escape is broken. Opening accepts such a prefix; it is refused
  // when listening starts, with a text that names the setting.
  const LONG rc = engine->StartListen();
  EXPECT_EQ(rc, engine_error::kBadEscape);
  EXPECT_NE(engine->TranslateErrorNo(rc).find(u"prefix"), std::u16string::npos);
  EXPECT_FALSE(engine->Listening());
}

TEST_F(Listen, BlockSizeBelowOneRefusesToStart) {
  OpenWith(Blocks(0, -1));
  const LONG rc = engine->StartListen();
  EXPECT_EQ(rc, engine_error::kBadNoOfBytes);
  EXPECT_NE(engine->TranslateErrorNo(rc).find(u"noOfBytes 0"), std::u16string::npos);
  EXPECT_EQ(engine->RefusedSetting(rc), Setting::noOfBytes);
  // A caller can pass its own names for settings, and the message then uses them in place of the
  // property name.
  EXPECT_NE(
      engine->TranslateErrorNo(rc, [](Setting) { return "Block size"; }).find(u"Block size 0"),
      std::u16string::npos);
  EXPECT_EQ(engine->RefusedSetting(engine_error::kNotOpen), Setting::kNone);
}

TEST_F(Listen, ReadWhileListeningTakesOnlyWhatArrivesDuringTheRead) {
  StartWith(Blocks(100, 20));
  pty.Send("early");
  // A plain sleep, not RunFor: running the loop would let the engine read these bytes before Read
  // starts.
  std::this_thread::sleep_for(milliseconds(20));  // in the system's buffer before Read starts
  std::thread late([&] {
    std::this_thread::sleep_for(milliseconds(60));
    pty.Send("late");
  });
  std::u16string data;
  const LONG rc = engine->Read(4, 2000, data);
  // Joined before any ASSERT can leave the test, since destroying a thread that is still joinable
  // ends the process.
  late.join();
  EXPECT_EQ(rc, engine_error::kOk);
  EXPECT_EQ(data, u"late");
  // The early block passes its 20 ms limit while Read is still waiting, yet its event must be held
  // until the loop runs again.
  EXPECT_TRUE(Data().empty()) << "OnData fired inside Read";
  ASSERT_TRUE(WaitForBlocks(1));
  EXPECT_EQ(Data(), (Texts{u"early"}));
  EXPECT_TRUE(engine->Listening());
}

TEST_F(Listen, CloseInsideOnDataDeliversTheRestFirst) {
  StartWith(Blocks(100, -1, u"\\x0a"));
  // Close is called from within the event for a, when b, c and the unfinished rest are still to be
  // delivered. They must all come before the close event, which is the last one.
  loop.onEvent = [&](const PollLoop::Event& e) {
    if (e.kind == EventKind::kData && e.text == u"a") {
      EXPECT_EQ(engine->Close(), engine_error::kOk);
    }
  };
  pty.Send("a\nb\nc\nrest");
  ASSERT_TRUE(loop.RunUntil([&] { return !loop.Events(EventKind::kClose).empty(); }));
  EXPECT_EQ(Data(), (Texts{u"a", u"b", u"c", u"rest"}));
  EXPECT_EQ(loop.events.back().kind, EventKind::kClose);
  EXPECT_FALSE(engine->IsOpen());
  EXPECT_EQ(loop.WatchCount(), 0u);
}

}  // namespace
