/*
 * Decides from the form of a word alone which kind of connection it names and fills in the
 * matching settings; nothing is opened or looked up here.
 */
#include "tools/cli/target.h"

#include "tools/cli/arguments.h"

namespace cli {
namespace {

constexpr const char kNetworkSerialScheme[] = "rfc2217://";

porvane2::TcpSettings HostAndPort(const std::string& word, const std::string& address) {
  // The last colon splits, so "[::1]:23" gives the host ::1, once its brackets are off, and the
  // port 23. Without a colon the service stays empty, which is refused below.
  const std::size_t colon = address.rfind(':');
  std::string host = address.substr(0, colon);
  const std::string service = colon == std::string::npos ? "" : address.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  if (host.empty() || service.empty()) {
    throw UsageError("The target \"" + word +
                     "\" names no host and port. Give HOST:PORT, [IPv6]:PORT or "
                     "rfc2217://HOST:PORT, or a serial device such as /dev/ttyUSB0.");
  }
  return {.host = host, .service = service};
}

}  // namespace

Target ParseTarget(const std::string& word) {
  if (word.empty()) throw UsageError("A target is empty. Give a serial device or HOST:PORT.");
  // Tested before the search for ':', since the scheme contains one itself.
  if (word.rfind(kNetworkSerialScheme, 0) == 0) {
    // sizeof counts the closing zero too, hence the 1 taken off.
    return {word, porvane2::NetworkSerialSettings{
                      .server = HostAndPort(word, word.substr(sizeof kNetworkSerialScheme - 1))}};
  }
  if (word[0] == '/' || word.find(':') == std::string::npos) {
    return {word, porvane2::SerialSettings{.device = word}};
  }
  return {word, HostAndPort(word, word)};
}

}  // namespace cli
