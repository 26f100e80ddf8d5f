/*
 * Turns received blocks into output text, copied through or as a hex dump, with an optional prefix
 * and time stamp in front. Printers that share one output also share the caller's midLine pointer,
 * through which one printer ends another's unfinished line before adding its own.
 */
#include "tools/cli/received_printer.h"

#include "tools/cli/hex_dump.h"
#include "tools/cli/timestamp.h"

namespace cli {

ReceivedPrinter::ReceivedPrinter(PrintOptions options, std::string prefix)
    : options_(options), prefix_(std::move(prefix)) {}

void ReceivedPrinter::StartLine(std::chrono::system_clock::time_point now, std::string& out) {
  // The lines of one block share its time: the lead is made once a block.
  if (now != leadTime_ || lead_.empty()) {
    lead_ = prefix_;
    if (options_.timestamps) AppendTimestamp(now, lead_);
    leadTime_ = now;
  }
  out += lead_;
}

void ReceivedPrinter::Append(std::string_view block, std::chrono::system_clock::time_point now,
                             std::string& out, ReceivedPrinter*& midLine) {
  if (block.empty()) return;
  if (midLine && midLine != this) {
    out += '\n';
    // The interrupted printer's next text begins with a lead again.
    midLine->atLineStart_ = true;
    midLine = nullptr;
  }
  if (options_.hex) {
    std::string lead;
    StartLine(now, lead);
    AppendHexDump(block, offset_, lead, out);
    // Offsets run on across blocks: after a first block of 20 bytes the next dump starts at 20.
    offset_ += block.size();
    return;
  }
  if (prefix_.empty() && !options_.timestamps) {
    out.append(block);  // as it came: the common case, kept a plain copy
    atLineStart_ = block.back() == '\n';
  } else {
    for (std::size_t at = 0; at < block.size();) {
      // A continued line gets no second lead: after "ab", the block "c\nd" adds "c\n", then a
      // lead, then "d".
      if (atLineStart_) StartLine(now, out);
      const std::size_t newline = block.find('\n', at);
      const std::size_t end = newline == std::string_view::npos ? block.size() : newline + 1;
      out.append(block.substr(at, end - at));
      atLineStart_ = newline != std::string_view::npos;
      at = end;
    }
  }
  midLine = atLineStart_ ? nullptr : this;
}

}  // namespace cli
