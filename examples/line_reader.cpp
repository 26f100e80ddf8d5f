// Prints each line a serial device or a TCP server sends, until it closes.
//   line_reader /dev/ttyUSB0 [BAUD]      line_reader HOST:PORT
#include <poll.h>
#include <porvane2/device.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <variant>

#include "line_splitter.h"
#include "target.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DEVICE [BAUD] | HOST:PORT\n", argv[0]);
    return 2;
  }
  const std::string target = argv[1];
  porvane2::Settings settings;
  settings.connection = ConnectionTo(target);
  if (auto* serial = std::get_if<porvane2::SerialSettings>(&settings.connection);
      serial && argc > 2) {
    serial->line.baud = static_cast<unsigned>(std::stoul(argv[2]));
  }
  // Blocks end at LF, or a moment after their first byte for devices that end lines with CR;
  // the splitter finds the lines in them.
  settings.blocks.delimiter = "\n";
  settings.blocks.include_delimiter = true;
  settings.blocks.timeout = std::chrono::milliseconds(50);

  porvane2::Device device(settings);
  bool open = true;
  int status = 0;
  LineSplitter lines;
  device.on_data([&lines](std::span<const std::byte> block) {
    lines.feed(block, [](const std::string& line) {
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
    });
  });
  device.on_error([&](std::error_code error) {
    if (error == porvane2::errc::disconnected) return;  // the other side is done
    std::fprintf(stderr, "%s\n", device.error_text(error).c_str());
    status = 1;
  });
  device.on_close([&] { open = false; });
  std::error_code error = device.open();
  if (!error) error = device.start_listen();
  if (error) {
    std::fprintf(stderr, "%s\n", device.error_text(error).c_str());
    return 1;
  }
  while (open) {
    pollfd p{device.fd(), POLLIN, 0};
    poll(&p, 1, -1);
    device.process();
  }
  return status;
}
