#include "device/engine/engine.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "device/engine/block_framer.h"
#include "device/engine/block_memory.h"
#include "device/engine/byte_log.h"
#include "device/engine/errors.h"
#include "device/engine/reconnect.h"
#include "device/engine/settings.h"
#include "device/engine/transport.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kChunk = 64 * 1024;
constexpr int kLogFlushMs = 50;
// A device that vanishes this soon after it was opened again, before it sent a byte (a server
// that accepts and closes at once), counts as a failed try: the back-off goes on growing.
constexpr auto kShortLived = std::chrono::seconds(2);
// Buffers of delivered blocks kept for the next ones, so that blocks neither allocate nor
// fault pages in as they stream: at most this many, none larger than this many bytes. The
// first is kept apart, since a listening device needs just one.
constexpr std::size_t kSpareBuffers = 64;
constexpr std::size_t kSpareCapacity = 4 * kChunk;

class SpareBuffers {
 public:
  void Keep(BlockBytes& buffer) {
    if (!HasRoom(buffer) || buffer.capacity() > kSpareCapacity) return;
    buffer.clear();
    if (!HasRoom(first_)) {
      first_ = std::move(buffer);
    } else if (more_.size() < kSpareBuffers - 1) {
      more_.push_back(std::move(buffer));
    }
  }
  // Where bytes added to `buffer` go: its own room, or else the kept one.
  const BlockBytes& Into(const BlockBytes& buffer) const {
    return HasRoom(buffer) || !HasRoom(first_) ? buffer : first_;
  }
  // Gives an empty `buffer` without room of its own a kept one, or else room for `bytes`
  // (one block memory room at most: a larger block grows as it comes).
  void Take(BlockBytes& buffer, std::size_t bytes) {
    if (!buffer.empty() || HasRoom(buffer)) return;
    if (HasRoom(first_)) {
      buffer = std::move(first_);
      first_ = BlockBytes();
    } else if (!more_.empty()) {
      buffer = std::move(more_.back());
      more_.pop_back();
    } else {
      buffer.reserve(std::min(bytes, block_memory::kRoomBytes - 1));
    }
  }

 private:
  // More than the string holds inside itself.
  static bool HasRoom(const BlockBytes& s) { return s.capacity() > BlockBytes().capacity(); }

  BlockBytes first_;
  std::vector<BlockBytes> more_;
};

// The events waiting, in order: a vector whose front moves on and that starts over once it is
// emptied, so that a device with one event at a time uses the same slot again.
template <class T>
class EventQueue {
 public:
  bool empty() const { return head_ == items_.size(); }
  std::size_t size() const { return items_.size() - head_; }
  void push_back(T item) { items_.push_back(std::move(item)); }
  T& back() { return items_.back(); }
  T TakeFront() {
    T item = std::move(items_[head_++]);
    if (head_ == items_.size()) {
      clear();
    } else if (head_ >= 64 && head_ * 2 >= items_.size()) {
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
    return item;
  }
  void clear() {
    items_.clear();
    head_ = 0;
  }
  // Fetches where the next item goes into the cache, for writing.
  void PrefetchBack() const {
    if (items_.size() < items_.capacity()) __builtin_prefetch(items_.data() + items_.size(), 1);
  }
  auto begin() { return items_.begin() + static_cast<std::ptrdiff_t>(head_); }
  auto end() { return items_.end(); }

 private:
  std::vector<T> items_;
  std::size_t head_ = 0;
};

bool IsDisconnect(int err) {
  switch (err) {
    case 0:  // end of stream
    case EIO:
    case ENXIO:
    case ENODEV:
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
    case ENOTCONN:
    case ESHUTDOWN:
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EBADF:
      return true;
    default:
      return false;
  }
}

std::string Number(long long n) {
  return std::to_string(n);
}

// Waits until `fd` is ready for `events` or the deadline passes; true when ready (or hung up).
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    pollfd p{fd, events, 0};
    const int n = ppoll(&p, 1, &ts, nullptr);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return true;  // let the next read or write report it
  }
}

}  // namespace

struct Engine::Impl {
  enum class EventKind { kData, kListenEnd, kError, kClose, kReconnect };
  struct Event {
    explicit Event(EventKind k = EventKind::kData, int n = 0) : kind(k), number(n) {}
    EventKind kind;
    int number;        // OnError
    BlockBytes bytes;  // OnData, OnListenEnd
    // Instead of `bytes`: a block that lay whole in one read, in the host's shared read buffer,
    // which the engine holds until it has delivered it.
    std::string_view view;
    std::string_view Block() const { return view.empty() ? std::string_view(bytes) : view; }
  };

  // Takes the framer's pieces into the block being cut and queues it when it ends.
  struct ListenSink final : BlockFramer::Sink {
    Impl& m;
    explicit ListenSink(Impl& i) : m(i) {}
    void Piece(std::string_view bytes) override { m.AddToBlock(bytes); }
    void End(BlockFramer::Cut) override { m.QueueBlock(); }
  };

  // What every read touches comes first, packed into few cache lines: with a thousand devices
  // a read is cache misses more than work. What calls, opening and coming back use is below.
  EngineHost* host = nullptr;
  std::unique_ptr<Connection> conn;
  bool listening = false;
  bool readShared = false;   // the last read went into the host's shared buffer
  bool holdsBuffer = false;  // blocks queued as views of the shared buffer
  bool heardSinceOpened = false;
  int callDepth = 0;  // inside Read or Write: events wait for the loop
  int deliverDepth = 0;
  int blockTimerId = 0;
  // While listen bytes fresh in the shared buffer are cut: a block inside it needs no copy.
  std::string_view sharedChunk;
  std::unique_ptr<ByteLog> log;  // while a log is open
  BlockFramer framer;
  ListenSink listenSink{*this};
  Event block;  // the block being cut, kept as its bytes settle
  SpareBuffers spareBytes;
  EventQueue<Event> events;
  // The fields above are what StartWatching names to the host as a read's first touch.

  int watchId = 0;
  int deliverTimerId = 0;
  std::vector<char> ownBuffer;  // when the host shares none, or holds it for another engine

  porvane2::Settings settings;
  ErrorLog errors;
  // Bytes taken from the device by a Read beyond its end while not listening: the next Read
  // (or listen mode) starts with them.
  std::string stash;
  std::size_t bytesRead = 0;

  // Coming back after a disconnect: the transport of the Open that opened the device.
  bool userOpened = false;  // from a successful Open to Close
  std::unique_ptr<Transport> transport;
  bool notThePortReported = false;
  bool resumeListening = false;
  std::unique_ptr<DeviceWaiter> waiter;
  Clock::time_point openedAt;  // when the device was last opened, by Open or coming back
  int triesBeforeOpened = 0;   // the back-off steps taken to open it again
  int firstTry = 0;            // where the next wait's back-off starts

  int logTimerId = 0;
  int logWatchId = 0;  // on the log's failure descriptor

  std::error_code Fail(const EngineError& e) { return ErrorCode(errors.Record(e)); }

  // An error found outside a call: kept, and fired from the loop after the events waiting.
  void Report(const EngineError& e) {
    Fail(e);
    Queue(Event(EventKind::kError, e.number));
    ScheduleDelivery();
  }

  // ---- byte log ----

  void FlushLog() {
    if (!log) return;
    if (EngineError e = log->Flush()) Report(e);
  }

  // A write failure of the log's writer is reported from the loop as soon as it happens.
  void WatchLog() {
    if (!host || !log || logWatchId) return;
    logWatchId = host->WatchReadable(log->FailureFd(), [this] {
      FlushLog();
      Deliver();
    });
  }

  void Log(ByteLog::Direction d, std::string_view bytes) {
    if (!log) return;
    if (log->Record(d, bytes) || !host) {
      FlushLog();
      return;
    }
    if (logTimerId) return;
    // What is kept goes to the file within a moment; in a flood it goes on size, in batches.
    logTimerId = host->StartTimer(kLogFlushMs, [this] {
      logTimerId = 0;
      FlushLog();
      Deliver();
    });
  }

  void OpenLog() {
    CloseLog();
    if (settings.log_file.empty()) return;
    auto opened = std::make_unique<ByteLog>();
    if (EngineError e = opened->Open(settings.log_file)) {
      Report(e);
      return;
    }
    log = std::move(opened);
    WatchLog();
  }

  void CloseLog() {
    if (host && logTimerId) host->CancelTimer(logTimerId);
    if (host && logWatchId) host->Unwatch(logWatchId);
    logTimerId = logWatchId = 0;
    if (!log) return;
    const EngineError e = log->Close();
    log.reset();
    if (e) Report(e);
  }

  std::span<char> ReadBuffer() {
    readShared = false;
    if (host) {
      if (const std::span<char> shared = host->ReadBuffer(); !shared.empty()) {
        readShared = true;
        return shared;
      }
    }
    if (ownBuffer.empty()) ownBuffer.resize(kChunk);
    return ownBuffer;
  }

  // While blocks (or the next block's first bytes) wait in the shared buffer.
  void HoldBuffer() {
    if (holdsBuffer) return;
    holdsBuffer = true;
    host->HoldReadBuffer(true);
  }

  void ReleaseBuffer() {
    if (!holdsBuffer) return;
    holdsBuffer = false;
    if (host) host->HoldReadBuffer(false);
  }

  // Queued blocks get their own copies of what they saw in the shared buffer.
  void OwnQueuedViews() {
    for (Event& e : events) {
      if (e.view.empty()) continue;
      e.bytes.assign(e.view);
      e.view = {};
    }
    ReleaseBuffer();
  }

  // Reads up to `max` bytes from the device into `got` (a view of the read buffer, valid until
  // the next read of any engine of the host), logging what came.
  ssize_t ReadDevice(std::size_t max, std::string_view& got) {
    const std::span<char> into = ReadBuffer();
    if (listening) PrefetchForBlocks();
    const ssize_t n = conn->Receive(into.data(), std::min(max, into.size()));
    got = n > 0 ? std::string_view(into.data(), static_cast<std::size_t>(n)) : std::string_view();
    if (n > 0) heardSinceOpened = true;
    if (n > 0) Log(ByteLog::Direction::kReceived, got);
    return n;
  }

  // A read takes long: where its bytes go next is fetched into the cache meanwhile, the
  // queue's next slot and the first lines of the block's room (the rest streams in).
  void PrefetchForBlocks() const {
    events.PrefetchBack();
    const BlockBytes& into = spareBytes.Into(block.bytes);
    const std::size_t end = std::min(into.capacity(), into.size() + 4 * kCacheLine);
    for (std::size_t at = into.size(); at < end; at += kCacheLine) {
      __builtin_prefetch(into.data() + at, 1);
    }
  }

  // ---- events ----
  void Queue(Event e) { events.push_back(std::move(e)); }

  void Fire(const Event& e) {
    if (!host) return;
    switch (e.kind) {
      case EventKind::kData:
        host->OnData(e.Block());
        break;
      case EventKind::kListenEnd:
        host->OnListenEnd(e.Block());
        break;
      case EventKind::kError:
        host->OnError(ErrorCode(e.number));
        break;
      case EventKind::kClose:
        host->OnClose();
        break;
      case EventKind::kReconnect:
        host->OnReconnect();
        break;
    }
  }

  // Fires the queued events in order. Handlers may call back in (Close, StopListen, Read); a
  // nested call goes on with the same queue, so the order holds.
  void Deliver() {
    if (callDepth > 0) {
      ScheduleDelivery();
      return;
    }
    ++deliverDepth;
    while (!events.empty()) {
      Event e = events.TakeFront();
      Fire(e);
      spareBytes.Keep(e.bytes);
    }
    // Once the outermost delivery is over no handler looks at a view any more.
    if (--deliverDepth == 0 && events.empty()) ReleaseBuffer();
  }

  void ScheduleDelivery() {
    if (deliverTimerId || !host || events.empty()) return;
    deliverTimerId = host->StartTimer(0, [this] {
      deliverTimerId = 0;
      Deliver();
    });
  }

  // ---- listen mode ----
  // A block that lies whole in the shared read buffer stays a view of it; any other goes from
  // the read buffer into the block's own buffer.
  void AddToBlock(std::string_view bytes) {
    const bool inShared = !sharedChunk.empty() && bytes.data() >= sharedChunk.data() &&
                          bytes.data() + bytes.size() <= sharedChunk.data() + sharedChunk.size();
    if (inShared && block.bytes.empty() && block.view.empty()) {
      block.view = bytes;
      return;
    }
    OwnBlockView();
    spareBytes.Take(block.bytes, framer.MaxBytes());
    block.bytes.append(bytes);
  }

  // The block being cut takes its bytes out of the shared buffer.
  void OwnBlockView() {
    if (block.view.empty()) return;
    spareBytes.Take(block.bytes, framer.MaxBytes());
    block.bytes.assign(block.view);
    block.view = {};
  }

  void QueueBlock() {
    if (!block.view.empty()) HoldBuffer();
    Queue(std::move(block));
    block = Event();
  }

  void StartBlocks(const BlockSettings& bs) {
    framer.Reset(bs);
    block.bytes.clear();
    block.view = {};
  }

  void TakeListenBytes(std::string_view bytes) { framer.Feed(bytes, Clock::now(), listenSink); }

  // Ends listening, queueing the partial block as the session's last, so nothing received is
  // dropped (and a host that decodes gives out what it held back).
  void EndListening() {
    if (!listening) return;
    listening = false;
    StopWatching();
    if (host && blockTimerId) host->CancelTimer(blockTimerId);
    blockTimerId = 0;
    const std::size_t before = events.size();
    framer.Flush(listenSink);
    if (events.size() > before) {
      events.back().kind = EventKind::kListenEnd;
    } else {
      Queue(Event(EventKind::kListenEnd));
    }
  }

  void StopWatching() {
    if (host && watchId) host->Unwatch(watchId);
    watchId = 0;
  }

  // False when the host could not watch the device.
  bool StartWatching() {
    if (!host || !conn || watchId) return true;
    // What a read touches first: the state before watchId, and the connection.
    const std::size_t hotBytes = static_cast<std::size_t>(reinterpret_cast<const char*>(&watchId) -
                                                          reinterpret_cast<const char*>(this));
    const HotMemory hot[] = {{this, hotBytes}, {conn.get(), kCacheLine}};
    watchId = host->WatchDevice(
        conn->Fd(), [this] { OnReadable(); }, hot);
    return watchId != 0;
  }

  void ScheduleBlockTimer() {
    if (host && blockTimerId) host->CancelTimer(blockTimerId);
    blockTimerId = 0;
    if (!host || !listening) return;
    const auto deadline = framer.Deadline();
    if (!deadline) return;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    blockTimerId = host->StartTimer(static_cast<int>(std::max<long long>(0, left.count())), [this] {
      blockTimerId = 0;
      if (!listening) return;
      framer.Expire(Clock::now(), listenSink);
      ScheduleBlockTimer();
      Deliver();
    });
  }

  void OnReadable() {
    if (!conn || !listening) return;
    if (!events.empty()) {
      Deliver();  // what came before goes first
      if (!conn || !listening) return;
    }
    std::string_view got;
    const ssize_t n = ReadDevice(kChunk, got);
    if (n > 0) {
      if (readShared) sharedChunk = got;
      TakeListenBytes(got);
      sharedChunk = {};
      // The blocks cut go out before the partial block leaves the chunk, so that it takes the
      // buffer they leave: a device keeps one block buffer, not two, and with a thousand
      // devices the buffers stay in the cache. The chunk is held until then.
      if (!block.view.empty() && callDepth == 0 && !events.empty()) {
        HoldBuffer();
        Deliver();
      }
      OwnBlockView();  // the partial block outlives the chunk
      ScheduleBlockTimer();
      Deliver();
      return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    DeviceFailed(n == 0 ? 0 : errno);
    Deliver();
  }

  // The device failed while open: what was received is queued, then OnError and OnClose.
  std::error_code DeviceFailed(int err) {
    const std::string name = conn ? conn->Name() : "";
    const EngineError own = conn ? conn->Failure() : Ok();
    const bool comesBack = !own && IsDisconnect(err) && userOpened && settings.auto_reconnect;
    EngineError e;
    if (own) {
      e = own;
    } else if (IsDisconnect(err)) {
      e = MakeError(
          engine_error::kDisconnected,
          "Device " + name + " was disconnected" +
              (err ? " (" + SystemReason(err) + ")" : std::string("")) +
              (comesBack ? ". Check the cable or the connection: the device is opened "
                           "again as soon as it is back (closing it ends the waiting)."
                         : ". Check the cable or the connection, then " PORVANE_REOPEN_ADVICE));
    } else {
      e = MakeError(engine_error::kIoError, "Reading from or writing to device " + name +
                                                " failed (" + SystemReason(err) +
                                                "); " PORVANE_REOPEN_ADVICE);
    }
    StopWatching();
    const bool wasListening = listening;
    EndListening();
    Queue(Event(EventKind::kError, e.number));
    CloseDevice();
    if (comesBack) {
      resumeListening = wasListening;
      const bool failedTry = !heardSinceOpened && Clock::now() - openedAt < kShortLived;
      firstTry = failedTry ? triesBeforeOpened : 0;
      StartWaiting();
    } else {
      userOpened = false;
      CloseLog();
    }
    return Fail(e);
  }

  // ---- coming back ----
  void StartWaiting() {
    waiter.reset();
    if (!host) return;
    auto back = [this](std::unique_ptr<Connection> c, std::string early) {
      DeviceBack(std::move(c), std::move(early));
    };
    notThePortReported = false;
    auto reopen = [this](std::unique_ptr<Connection>& c, std::string& early) {
      EngineError e = transport->Reopen(c, early);
      if (e.number == engine_error::kNotThePort) ReportNotThePort(e);
      return e;
    };
    waiter = transport->WaitForReturn(host, firstTry, reopen, back);
  }

  // Once a wait, from the loop (the waiter is inside its try).
  void ReportNotThePort(const EngineError& e) {
    if (notThePortReported) return;
    notThePortReported = true;
    Fail(e);
    Queue(Event(EventKind::kError, e.number));
    ScheduleDelivery();
  }

  // Ends a wait for the device to come back: it stays closed.
  void EndWaiting() {
    waiter.reset();
    userOpened = false;
    resumeListening = false;
    CloseLog();
  }

  void DeviceBack(std::unique_ptr<Connection> c, std::string early) {
    triesBeforeOpened = waiter->Tries();
    waiter.reset();  // inside its hand-over; it does nothing more
    conn = std::move(c);
    Opened(early);
    ResetReading();
    stash = std::move(early);
    transport->Reopened();
    Queue(Event(EventKind::kReconnect));
    const bool listen = resumeListening;
    resumeListening = false;
    if (listen) {
      if (EngineError e = BeginListening()) {
        Fail(e);
        Queue(Event(EventKind::kError, e.number));
      }
    }
    Deliver();
  }

  void Opened(const std::string& early) {
    openedAt = Clock::now();
    heardSinceOpened = !early.empty();
  }

  void ResetReading() {
    stash.clear();
    bytesRead = 0;
  }

  EngineError BeginListening() {
    BlockSettings bs;
    if (EngineError e = CheckBlockSettings(settings.blocks, bs)) return e;
    if (!StartWatching()) {
      return MakeError(engine_error::kIoError,
                       "Device " + conn->Name() + " cannot be listened to: the event loop " +
                           "could not watch it (" + SystemReason(errno) + "). Close devices " +
                           "no longer needed, or raise the system's limits.");
    }
    StartBlocks(bs);
    listening = true;
    // What Reads took beyond their end (or put back).
    std::string pending = std::move(stash);
    stash.clear();
    if (!pending.empty()) TakeListenBytes(pending);
    StartWatching();
    ScheduleBlockTimer();
    return Ok();
  }

  void CloseDevice() {
    if (!conn) return;
    EndListening();
    conn.reset();
    stash.clear();
    Queue(Event(EventKind::kClose));
  }

  // Drops every tie to the host, without events.
  void Detach() {
    OwnQueuedViews();
    if (host) {
      if (watchId) host->Unwatch(watchId);
      if (blockTimerId) host->CancelTimer(blockTimerId);
      if (deliverTimerId) host->CancelTimer(deliverTimerId);
      if (logTimerId) host->CancelTimer(logTimerId);
      if (logWatchId) host->Unwatch(logWatchId);
    }
    watchId = blockTimerId = deliverTimerId = logTimerId = logWatchId = 0;
    waiter.reset();
  }

  // Bytes the system has already received belong to the listen blocks, not to a Read that
  // starts now.
  void DrainIntoListen() {
    int available = 0;
    if (ioctl(conn->Fd(), FIONREAD, &available) != 0) return;
    while (available > 0 && conn) {
      std::string_view got;
      const ssize_t n = ReadDevice(static_cast<std::size_t>(available), got);
      if (n <= 0) return;  // a failure shows again in the Read
      TakeListenBytes(got);
      available -= static_cast<int>(n);
    }
  }

  // Inside Read or Write events wait; once the call is over they are delivered from the loop.
  struct CallScope {
    Impl& m;
    explicit CallScope(Impl& i) : m(i) { ++m.callDepth; }
    ~CallScope() {
      --m.callDepth;
      m.ScheduleDelivery();
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
  };
};

Engine::Engine(EngineHost* host) : impl_(std::make_unique<Impl>()) {
  impl_->host = host;
}

Engine::~Engine() {
  impl_->Detach();
  impl_->conn.reset();
  impl_->log.reset();
}

void Engine::SetHost(EngineHost* host) {
  Impl& m = *impl_;
  if (host == m.host) return;
  m.Detach();
  m.host = host;
  if (!host) {
    m.listening = false;
    m.conn.reset();
    m.userOpened = m.resumeListening = false;
    m.log.reset();
    m.events.clear();
    return;
  }
  if (m.listening) {
    m.StartWatching();
    m.ScheduleBlockTimer();
  }
  if (m.userOpened && !m.conn) m.StartWaiting();
  m.WatchLog();
  m.FlushLog();
  m.ScheduleDelivery();
}

void Engine::Configure(const porvane2::Settings& s) {
  Impl& m = *impl_;
  m.settings = s;
  if (m.waiter && !s.auto_reconnect) m.EndWaiting();
  if (m.conn && s.auto_reconnect) m.transport->NoteOpenNode(*m.conn);
  if (!m.listening) return;
  // A bad new value keeps the old one until the next StartListen reports it.
  BlockSettings bs;
  if (!CheckBlockSettings(s.blocks, bs)) m.framer.Configure(bs);
}

std::error_code Engine::Open() {
  Impl& m = *impl_;
  if (m.conn) {
    return m.Fail(MakeError(
        engine_error::kAlreadyOpen,
        "Device " + m.conn->Name() + " is already open. Close it before opening it again."));
  }
  std::unique_ptr<Transport> transport = NewTransport(m.settings.connection);
  std::unique_ptr<Connection> conn;
  std::string early;  // received while opening: the first Read's or listen block's
  if (EngineError e = transport->Open(conn, early)) return m.Fail(e);
  if (m.waiter) m.EndWaiting();  // opened anew instead
  m.conn = std::move(conn);
  m.Opened(early);
  m.triesBeforeOpened = 0;
  m.ResetReading();
  m.stash = std::move(early);
  m.userOpened = true;
  m.resumeListening = false;
  m.transport = std::move(transport);
  if (m.settings.auto_reconnect) m.transport->NoteOpenNode(*m.conn);
  m.OpenLog();
  return {};
}

std::error_code Engine::Close() {
  Impl& m = *impl_;
  if (m.waiter) {
    m.EndWaiting();
    m.Deliver();
  }
  if (!m.conn) return {};
  m.userOpened = false;
  m.CloseLog();
  m.CloseDevice();
  m.Deliver();
  return {};
}

bool Engine::IsOpen() const {
  return impl_->conn != nullptr;
}

std::error_code Engine::StartListen() {
  Impl& m = *impl_;
  if (!m.conn) {
    return m.Fail(MakeError(engine_error::kNotOpen,
                            "Listening needs an open device. Open the device first."));
  }
  if (m.listening) return {};
  if (EngineError e = m.BeginListening()) return m.Fail(e);
  m.Deliver();
  return {};
}

std::error_code Engine::StopListen() {
  Impl& m = *impl_;
  m.resumeListening = false;  // also after coming back
  if (!m.listening) return {};
  m.EndListening();
  m.Deliver();
  return {};
}

bool Engine::Listening() const {
  return impl_->listening;
}

std::error_code Engine::ReadBytes(std::size_t count, std::chrono::milliseconds timeout, bool some,
                                  const std::function<void(std::string_view)>& take) {
  struct BytesOutput final : ReadOutput {
    const std::function<void(std::string_view)>& take;
    explicit BytesOutput(const std::function<void(std::string_view)>& t) : take(t) {}
    void Take(std::string_view bytes) override {
      if (!bytes.empty()) take(bytes);
    }
  } out(take);
  return Read(count, timeout, some, out);
}

std::error_code Engine::Read(std::size_t count, std::chrono::milliseconds timeout, bool some,
                             ReadOutput& out) {
  Impl& m = *impl_;
  m.bytesRead = 0;
  if (!m.conn) {
    return m.Fail(
        MakeError(engine_error::kNotOpen, "Reading needs an open device. Open the device first."));
  }
  const long long timeoutMs = timeout.count();
  if (timeoutMs < 0) {
    return m.Fail(NegativeArgument("Read", static_cast<long long>(count), timeoutMs));
  }
  if (count == 0) return {};
  BlockSettings bs;
  if (!some) bs.delimiter = m.settings.blocks.delimiter;
  bs.includeDelimiter = m.settings.blocks.include_delimiter;
  bs.maxBytes = count;
  bs.timeoutMs = -1;

  Impl::CallScope scope(m);

  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  if (m.listening) m.DrainIntoListen();
  if (m.listening) m.ScheduleBlockTimer();

  // The Read's bytes go from the read buffer to `out` as they settle (bytes that may begin the
  // delimiter wait in the framer until that is decided).
  struct ReadSink final : BlockFramer::Sink {
    ReadOutput& out;
    std::size_t taken = 0;
    bool ended = false;  // on count or delimiter
    explicit ReadSink(ReadOutput& o) : out(o) {}
    void Piece(std::string_view bytes) override {
      out.Take(bytes);
      taken += bytes.size();
    }
    void End(BlockFramer::Cut) override { ended = true; }
  } sink(out);
  BlockFramer reader(bs);
  const std::size_t heldBefore = out.Held();
  if (!m.stash.empty()) {
    const std::size_t took = reader.Feed(m.stash, Clock::now(), sink, 1);
    m.stash.erase(0, took);
  }
  std::error_code result;
  bool gotSome = some && reader.PartialSize() > 0;
  while (!sink.ended && !gotSome && m.conn) {
    const std::size_t want = std::min(kChunk, bs.maxBytes - reader.PartialSize());
    std::string_view chunk;
    const ssize_t n = m.ReadDevice(want, chunk);
    if (n > 0) {
      const std::size_t took = reader.Feed(chunk, Clock::now(), sink, 1);
      // Bytes beyond the end of this Read: the listen blocks' or the next Read's.
      if (took < chunk.size()) {
        if (m.listening) {
          m.TakeListenBytes(chunk.substr(took));
          m.ScheduleBlockTimer();
        } else {
          m.stash.append(chunk.substr(took));
        }
      }
      gotSome = some;
      // A device that never pauses would otherwise hold the Read past its deadline.
      if (!sink.ended && Clock::now() >= deadline) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (!WaitFor(m.conn->Fd(), POLLIN, deadline)) break;
      continue;
    }
    result = m.DeviceFailed(n == 0 ? 0 : errno);
    break;
  }
  const bool ended = sink.ended;
  if (!ended) reader.Flush(sink);
  if (!ended) out.Finish();
  m.bytesRead = heldBefore + sink.taken - out.Held();
  if (result) return result;
  if (!ended && sink.taken == 0 && out.Empty()) {
    return m.Fail(MakeError(engine_error::kReadTimeout,
                            "Nothing was received from " + (m.conn ? m.conn->Name() : "") +
                                " within " + Number(timeoutMs) +
                                " ms. Check that the device is sending, the settings (baud "
                                "rate, parity) match it, or raise the timeout."));
  }
  return {};
}

std::error_code Engine::WriteBytes(std::size_t count, std::chrono::milliseconds timeout,
                                   std::string_view bytes, std::size_t& written) {
  struct BytesSource final : WriteSource {
    std::string_view bytes;
    bool taken = false;
    explicit BytesSource(std::string_view b) : bytes(b) {}
    bool Next(std::string_view& out) override {
      if (taken || bytes.empty()) return false;
      taken = true;
      out = bytes;
      return true;
    }
    bool AtEnd() const override { return taken || bytes.empty(); }
  } source(bytes);
  return Write(count, timeout, source, written);
}

std::error_code Engine::Write(std::size_t count, std::chrono::milliseconds timeout,
                              WriteSource& source, std::size_t& written) {
  Impl& m = *impl_;
  written = 0;
  if (!m.conn) {
    return m.Fail(
        MakeError(engine_error::kNotOpen, "Writing needs an open device. Open the device first."));
  }
  const long long timeoutMs = timeout.count();
  if (timeoutMs < 0) {
    return m.Fail(NegativeArgument("Write", static_cast<long long>(count), timeoutMs));
  }
  Impl::CallScope scope(m);

  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const std::size_t limit = count;
  std::string_view piece;
  std::size_t sent = 0, pieceSent = 0, converted = 0;
  auto timedOut = [&] {
    // What there was to send: known once the source is taken to its end, else `count`.
    const std::size_t total = source.AtEnd() ? converted : limit;
    return m.Fail(
        MakeError(engine_error::kWriteTimeout,
                  "Only " + Number(static_cast<long long>(sent)) + " of " +
                      Number(static_cast<long long>(total)) + " bytes could be sent to " +
                      m.conn->Name() + " within " + Number(timeoutMs) +
                      " ms. The device is not taking data (handshake or flow control holding it?); "
                      "raise the timeout or check the handshake settings."));
  };
  while (sent < limit) {
    if (pieceSent == piece.size()) {
      if (!source.Next(piece)) break;
      if (piece.size() > limit - sent) piece = piece.substr(0, limit - sent);
      converted += piece.size();
      pieceSent = 0;
      if (Clock::now() >= deadline) return timedOut();
    }
    const ssize_t n = m.conn->Send(piece.data() + pieceSent, piece.size() - pieceSent);
    if (n > 0) {
      m.Log(ByteLog::Direction::kSent, {piece.data() + pieceSent, static_cast<std::size_t>(n)});
      sent += static_cast<std::size_t>(n);
      pieceSent += static_cast<std::size_t>(n);
      written = sent;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (WaitFor(m.conn->Fd(), POLLOUT, deadline)) continue;
      return timedOut();
    }
    return m.DeviceFailed(n == 0 ? EIO : errno);
  }
  return {};
}

void Engine::PutBack(std::string_view bytes) {
  impl_->stash.insert(0, bytes);
}

std::size_t Engine::BytesRead() const {
  return impl_->bytesRead;
}

std::string Engine::ErrorText(std::error_code error, const SettingNames& names) const {
  return impl_->errors.Text(ErrorNumber(error), names);
}

Setting Engine::RefusedSetting(std::error_code error) const {
  return impl_->errors.SettingOf(ErrorNumber(error));
}

Connection* Engine::OpenDevice() const {
  return impl_->conn.get();
}

void Engine::DropUnread(bool readable) {
  Impl& m = *impl_;
  m.stash.clear();
  int available = 0;
  if (!readable || !m.conn || ioctl(m.conn->Fd(), FIONREAD, &available) != 0) return;
  // As much as was there when called: a device that never pauses does not hold the call.
  while (available > 0) {
    std::string_view dropped;
    const ssize_t n = m.ReadDevice(static_cast<std::size_t>(available), dropped);
    if (n <= 0) return;  // an end or failure shows at the next read
    available -= static_cast<int>(n);
  }
}

std::error_code Engine::RecordError(const EngineError& e) {
  return impl_->Fail(e);
}

std::error_code Engine::RaiseError(const EngineError& e) {
  impl_->Report(e);
  return ErrorCode(e.number);
}
