#include "device/control_engine.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "device/engine/settings.h"
#include "device/engine_text.h"
#include "device/typed_settings.h"
#include "platform/win/codepage.h"
#include "platform/win/oleauto.h"

namespace {

// Prefix and Postfix as their bytes, in the ANSI code page.
EngineError ParseTyping(const ControlSettings& s, std::u16string& pre, std::u16string& post) {
  std::string bytes;
  if (EngineError e = ParseEscapes(EngineText(s.prefix), Setting::prefix, bytes, AppendAnsi)) {
    return e;
  }
  pre = AnsiToWide(bytes);
  if (EngineError e = ParseEscapes(EngineText(s.postfix), Setting::postfix, bytes, AppendAnsi)) {
    return e;
  }
  post = AnsiToWide(bytes);
  return Ok();
}

// As the engine's own: a read takes at most this much.
constexpr std::size_t kReadBufferSize = 64 * 1024;

}  // namespace

struct ControlEngine::Impl {
  // The engine's host: the control's, with each block decoded, and typed just before its
  // OnData. Two of them, so that when the host changes the engine leaves the old one through
  // the old one.
  struct Relay final : EngineHost {
    Impl* m = nullptr;
    ControlHost* host = nullptr;
    int WatchReadable(int fd, Callback onReadable) override {
      return host->WatchReadable(fd, std::move(onReadable));
    }
    void Unwatch(int watchId) override { host->Unwatch(watchId); }
    int StartTimer(int milliseconds, Callback onTimeout) override {
      return host->StartTimer(milliseconds, std::move(onTimeout));
    }
    void CancelTimer(int timerId) override { host->CancelTimer(timerId); }
    std::span<char> ReadBuffer() override { return m->ReadBuffer(); }
    void HoldReadBuffer(bool held) override { m->bufferHeld = held; }
    void OnData(std::string_view block) override { m->Data(*this, block); }
    void OnListenEnd(std::string_view block) override { m->LastData(*this, block); }
    void OnError(std::error_code error) override { host->OnError(ErrorNumber(error)); }
    void OnClose() override { m->Closed(*this); }
    void OnReconnect() override { m->Reconnected(*this); }
  };

  Relay relays[2];  // before the engine, which leaves them as it goes
  int active = 0;
  // The engine reads into it, so that a block that lies whole in one read reaches its decoding
  // as a view of it; allocated at the first read. Before the engine, which copies the views it
  // still holds as it goes.
  std::vector<char> readBuffer;
  bool bufferHeld = false;
  Engine engine;
  std::u16string prefix, postfix;  // typed around each block
  ControlSettings settings;        // the properties
  porvane2::Settings typed;        // what the engine was given of them
  bool readRefused = false;        // the last Read's settings were refused: it read nothing
  UINT codePage;
  std::unique_ptr<AnsiStreamDecoder> listenDecoder, readDecoder;

  Impl(ControlHost* host, UINT cp) : codePage(cp) {
    ResetDecoders();
    for (Relay& r : relays) r.m = this;
    relays[0].host = host;
    if (host) engine.SetHost(&relays[0]);
  }

  // A device opened (or back): nothing of an earlier one is held back.
  void ResetDecoders() {
    listenDecoder = NewDecoder();
    readDecoder = NewDecoder();
  }
  std::unique_ptr<AnsiStreamDecoder> NewDecoder() const {
    return std::make_unique<AnsiStreamDecoder>(codePage);
  }

  std::span<char> ReadBuffer() {
    if (bufferHeld) return {};
    if (readBuffer.empty()) readBuffer.resize(kReadBufferSize);
    return readBuffer;
  }

  ControlHost* Host() const { return relays[active].host; }
  bool Typing() const { return settings.sendKeyStrokes; }

  // The block's one pass: from the read buffer into the event's text.
  void Data(Relay& r, std::string_view bytes) {
    const BstrHolder text(listenDecoder->DecodeToBstr(bytes));
    Fire(r, text.Get());
  }

  // The last block of listening, with the character held back at its end.
  void LastData(Relay& r, std::string_view bytes) {
    std::u16string text;
    listenDecoder->Decode(bytes, text);
    listenDecoder->Finish(text);
    if (bytes.empty() && text.empty()) return;
    const BstrHolder event(SysAllocStringView(text));
    Fire(r, event.Get());
  }

  void Fire(Relay& r, BSTR text) {
    const std::u16string_view block(text, SysStringLen(text));
    const bool dropped = Typing() && engine.IsOpen() && !Type(*r.host, block);
    r.host->OnData(text);
    if (dropped && r.host) r.host->OnError(engine_error::kKeysDropped);
  }

  // False when the host's queue of keys has no room for the block: it is not typed at all.
  bool Type(ControlHost& host, std::u16string_view block) {
    std::u16string keys = prefix;
    keys.append(block).append(postfix);
    const auto notTyped = [this](const std::u16string& why) {
      engine.RaiseError(MakeError(engine_error::kKeysNotTyped, EngineText(why)));
    };
    if (host.TypeKeys(keys, notTyped)) return true;
    engine.RecordError(MakeError(
        engine_error::kKeysDropped,
        "A received block of " + std::to_string(keys.size()) +
            " characters was not typed: the keys waiting to be typed had reached the limit (a "
            "message box left open holds typing up, or the focused application takes keys "
            "slower than the device sends them). Close open message boxes, or slow the device "
            "down."));
    return false;
  }

  void Closed(Relay& r) {
    if (Typing()) r.host->CancelTypedKeys();
    r.host->OnClose();
  }

  // Listening went on after the device came back: in key-stroke mode only while keys can be
  // typed.
  void Reconnected(Relay& r) {
    ResetDecoders();
    r.host->OnReconnect();
    if (!r.host || !Typing() || !engine.Listening()) return;
    if (EngineError e = CheckTyping()) {
      engine.RaiseError(e);
      engine.StopListen();
    }
  }

  // In key-stroke mode: whether the host can type, and why not.
  EngineError CheckTyping() const {
    std::u16string why;
    if (!Host() || Host()->CanTypeKeys(why)) return Ok();
    return MakeError(engine_error::kKeysUnavailable, EngineText(why));
  }

  void CancelKeysOfOpenDevice() {
    if (Host() && engine.IsOpen() && Typing()) Host()->CancelTypedKeys();
  }

  // ---- the properties as the engine's settings ----
  void ConfigureEngine(const ControlSettings& s) {
    settings = s;
    TakeValidSettings(s, typed);
    engine.Configure(typed);
  }

  // What Open refuses of the settings, before the engine opens with them.
  EngineError TakeConnection() {
    if (engine.IsOpen()) return Ok();  // the engine's to refuse
    if (EngineError e = ParseConnection(settings, typed)) return e;
    engine.Configure(typed);
    return Ok();
  }

  // What StartListen refuses of the block settings, before the engine listens with them.
  EngineError TakeBlocks() {
    if (EngineError e = ParseBlocks(settings, typed.blocks)) return e;
    engine.Configure(typed);
    return Ok();
  }

  // What a Read refuses of its arguments and the settings, once the engine would read (open).
  EngineError CheckRead(LONG count, LONG timeoutMs) const {
    if (!engine.IsOpen()) return Ok();  // the engine's to refuse
    if (count < 0 || timeoutMs < 0) return NegativeArgument("Read", count, timeoutMs);
    std::string delimiter;
    if (count == 0) return Ok();
    return ParseReadDelimiter(settings, delimiter);
  }
};

ControlEngine::ControlEngine(ControlHost* host, UINT codePage)
    : impl_(std::make_unique<Impl>(host, codePage)) {}

ControlEngine::~ControlEngine() {
  impl_->CancelKeysOfOpenDevice();
}

void ControlEngine::SetHost(ControlHost* host) {
  Impl& m = *impl_;
  Impl::Relay& current = m.relays[m.active];
  if (host == current.host) return;
  m.CancelKeysOfOpenDevice();
  if (!host) {
    m.engine.SetHost(nullptr);
    current.host = nullptr;
    return;
  }
  m.active ^= 1;
  m.relays[m.active].host = host;
  m.engine.SetHost(&m.relays[m.active]);
  current.host = nullptr;
}

void ControlEngine::Configure(const ControlSettings& s) {
  Impl& m = *impl_;
  const bool typingBefore = m.Typing();
  m.ConfigureEngine(s);
  if (typingBefore && !s.sendKeyStrokes && m.Host()) m.Host()->CancelTypedKeys();
  if (!m.engine.Listening()) return;
  if (!typingBefore && s.sendKeyStrokes) {
    if (EngineError e = m.CheckTyping()) m.engine.RaiseError(e);
  }
  // A bad new value keeps the old one until the next StartListen reports it.
  std::u16string pre, post;
  if (!ParseTyping(s, pre, post)) {
    m.prefix = std::move(pre);
    m.postfix = std::move(post);
  }
}

const ControlSettings& ControlEngine::Settings() const {
  return impl_->settings;
}

LONG ControlEngine::Open() {
  Impl& m = *impl_;
  if (EngineError e = m.TakeConnection()) return ErrorNumber(m.engine.RecordError(e));
  const std::error_code error = m.engine.Open();
  if (!error) m.ResetDecoders();
  return ErrorNumber(error);
}

LONG ControlEngine::Close() {
  return ErrorNumber(impl_->engine.Close());
}

bool ControlEngine::IsOpen() const {
  return impl_->engine.IsOpen();
}

LONG ControlEngine::Read(LONG count, LONG timeoutMs, std::u16string& data) {
  Impl& m = *impl_;
  data.clear();
  m.readRefused = false;
  if (EngineError e = m.CheckRead(count, timeoutMs)) {
    m.readRefused = true;
    return ErrorNumber(m.engine.RecordError(e));
  }
  // Decoded as they come, so that the deadline covers the decoding and the bytes of a long read
  // are not held besides its text.
  struct TextOutput final : Engine::ReadOutput {
    Impl& m;
    std::u16string& text;
    TextOutput(Impl& i, std::u16string& t) : m(i), text(t) {}
    void Take(std::string_view bytes) override { m.readDecoder->Decode(bytes, text); }
    // At the deadline the Read is all there is: a character cut short comes back as its bytes.
    // The device closed during the Read: what it held back is gone with it.
    void Finish() override {
      if (m.engine.IsOpen()) {
        m.readDecoder->Finish(text);
      } else {
        m.readDecoder = m.NewDecoder();
      }
    }
    std::size_t Held() const override { return m.readDecoder->Pending(); }
    bool Empty() const override { return text.empty(); }
  } out(m, data);
  return ErrorNumber(m.engine.Read(static_cast<std::size_t>(std::max<LONG>(count, 0)),
                                   std::chrono::milliseconds(timeoutMs), false, out));
}

LONG ControlEngine::Write(LONG count, LONG timeoutMs, const WCHAR* data, LONG& written) {
  std::u16string_view text;
  if (data) text = data;
  return Write(count, timeoutMs, text, written);
}

LONG ControlEngine::Write(LONG count, LONG timeoutMs, std::u16string_view data, LONG& written) {
  // The deadline covers the text's conversion too: it is encoded a piece at a time, as the
  // device takes it, so a huge text is neither converted whole first nor held twice.
  struct TextSource final : Engine::WriteSource {
    std::u16string_view rest;
    UINT codePage;
    std::string piece;
    TextSource(std::u16string_view text, UINT cp) : rest(text), codePage(cp) {}
    bool Next(std::string_view& out) override {
      std::size_t units = std::min(kReadBufferSize, rest.size());
      if (units == 0) return false;  // the whole text went out
      // A surrogate pair stays in one piece.
      if (units < rest.size() && rest[units - 1] >= 0xD800 && rest[units - 1] <= 0xDBFF) ++units;
      piece.clear();
      AppendEncoded(codePage, rest.substr(0, units), piece);
      rest.remove_prefix(units);
      out = piece;
      return true;
    }
    bool AtEnd() const override { return rest.empty(); }
  } source(data, impl_->codePage);
  Engine& engine = impl_->engine;
  if (engine.IsOpen() && (count < 0 || timeoutMs < 0)) {
    written = 0;
    return ErrorNumber(engine.RecordError(NegativeArgument("Write", count, timeoutMs)));
  }
  std::size_t sent = 0;
  const std::error_code error = engine.Write(static_cast<std::size_t>(std::max<LONG>(count, 0)),
                                             std::chrono::milliseconds(timeoutMs), source, sent);
  written = static_cast<LONG>(sent);  // no more than count
  return ErrorNumber(error);
}

LONG ControlEngine::StartListen() {
  Impl& m = *impl_;
  Engine& engine = m.engine;
  // What the engine refuses (closed) it reports, before the block settings, Prefix, Postfix and
  // the keyboard.
  if (!engine.IsOpen() || engine.Listening()) return ErrorNumber(engine.StartListen());
  if (EngineError e = m.TakeBlocks()) return ErrorNumber(engine.RecordError(e));
  std::u16string pre, post;
  if (EngineError e = ParseTyping(m.settings, pre, post)) {
    return ErrorNumber(engine.RecordError(e));
  }
  if (m.Typing()) {
    if (EngineError e = m.CheckTyping()) return ErrorNumber(engine.RecordError(e));
  }
  // The start of a character a Read held back goes on in the first block (it comes back as its
  // bytes: each invalid byte decodes to its own lone surrogate).
  std::u16string held;
  m.readDecoder->Finish(held);
  if (!held.empty()) engine.PutBack(WideToAnsi(held));
  const std::error_code error = engine.StartListen();
  if (!error) {
    m.prefix = std::move(pre);
    m.postfix = std::move(post);
  }
  return ErrorNumber(error);
}

LONG ControlEngine::StopListen() {
  return ErrorNumber(impl_->engine.StopListen());
}

bool ControlEngine::Listening() const {
  return impl_->engine.Listening();
}

LONG ControlEngine::BytesRead() const {
  // No more than the Read's count.
  return impl_->readRefused ? 0 : static_cast<LONG>(impl_->engine.BytesRead());
}

std::u16string ControlEngine::TranslateErrorNo(LONG errorNo, const SettingNames& names) const {
  return ControlText(impl_->engine.ErrorText(ErrorCode(errorNo), names));
}

Setting ControlEngine::RefusedSetting(LONG errorNo) const {
  return impl_->engine.RefusedSetting(ErrorCode(errorNo));
}
