// Looking up a host's addresses within a deadline. The system's lookup cannot be stopped and
// may wait many seconds for a name server that does not answer, so a name (not an address) is
// looked up on a thread of its own; a lookup that is late is left to end there and frees what
// it found itself, so the caller can go on (and even be gone) when it finishes.
#pragma once

#include <netdb.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

struct AddressListDeleter {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

struct LookupResult {
  enum class Status {
    kDone,      // `rc` is getaddrinfo's answer (0: `list` holds the addresses), `err` its errno
    kLate,      // no answer by the deadline
    kTooMany,   // too many late lookups are still waiting; none was started
    kNoThread,  // no thread could be started (`err`)
  };
  Status status = Status::kDone;
  int rc = 0;
  int err = 0;
  AddressList list;
};

// A lookup of `host` and `service` with `hints`, waiting for it no longer than `deadline`.
LookupResult LookUpAddresses(const std::string& host, const std::string& service,
                             const addrinfo& hints, std::chrono::steady_clock::time_point deadline);

// How many late lookups may wait for their name server at once; beyond it a lookup of a name
// fails at once instead of adding a thread.
inline constexpr std::size_t kMaxLateLookups = 8;
// Late lookups still running.
std::size_t LateLookupsRunning();
