/*
 * Resolves a host as a numeric address on the calling thread first, and only then as a name on a
 * detached thread that shares a Pending with the caller. Under its mutex either RunLookup sets
 * done or the caller sets abandoned at the deadline, and whichever comes first decides who frees
 * the address list. The abandoned lookups are counted, and that count limits new ones.
 */
#include "device/engine/name_lookup.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

std::atomic<std::size_t> lateLookups{0};

// Shared by the caller and the lookup's thread; whichever is last frees it.
struct Pending {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  bool abandoned = false;
  int rc = 0;
  int err = 0;
  addrinfo* list = nullptr;
};

void RunLookup(const std::shared_ptr<Pending>& p, const std::string& host,
               const std::string& service, const addrinfo& hints) {
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  // Saved before the lock is taken, as later calls may change errno.
  const int err = errno;
  std::unique_lock<std::mutex> lock(p->mutex);
  if (p->abandoned) {
    lock.unlock();
    if (list) freeaddrinfo(list);
    // The caller raised the count while still holding the mutex under which it set abandoned, so
    // this cannot run before that increment.
    --lateLookups;
    return;
  }
  p->done = true;
  p->rc = rc;
  p->err = err;
  p->list = list;
  p->answered.notify_one();
}

}  // namespace

LookupResult LookUpAddresses(const std::string& host, const std::string& service,
                             const addrinfo& hints,
                             std::chrono::steady_clock::time_point deadline) {
  LookupResult result;
  // An address needs no name server: answered at once, here.
  addrinfo numeric = hints;
  numeric.ai_flags |= AI_NUMERICHOST;
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(host.c_str(), service.c_str(), &numeric, &list);
  if (rc != EAI_NONAME) {
    result.rc = rc;
    result.err = errno;
    result.list.reset(list);
    return result;
  }
  if (lateLookups.load() >= kMaxLateLookups) {
    result.status = LookupResult::Status::kTooMany;
    return result;
  }

  auto p = std::make_shared<Pending>();
  try {
    // The thread gets its own copies of the strings and hints and a share of p, so it can outlive
    // this call.
    std::thread([p, host, service, hints] { RunLookup(p, host, service, hints); }).detach();
  } catch (const std::system_error& e) {
    result.status = LookupResult::Status::kNoThread;
    result.err = e.code().value();
    return result;
  }
  std::unique_lock<std::mutex> lock(p->mutex);
  // The predicate is checked once more at the deadline with the mutex held, so an answer that came
  // just in time is still used.
  if (!p->answered.wait_until(lock, deadline, [&] { return p->done; })) {
    p->abandoned = true;  // the thread frees what it finds
    ++lateLookups;
    result.status = LookupResult::Status::kLate;
    return result;
  }
  result.rc = p->rc;
  result.err = p->err;
  result.list.reset(p->list);
  p->list = nullptr;
  return result;
}

std::size_t LateLookupsRunning() {
  return lateLookups.load();
}
