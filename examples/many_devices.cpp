// Prints each line that any of several serial devices or TCP servers sends, as "NAME: line",
// all of them on one porvane2::Context (one loop, one thread), until every one has closed.
//   many_devices /dev/ttyUSB0 /dev/ttyUSB1 HOST:PORT ...
#include <porvane2/context.h>
#include <porvane2/device.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "target.h"

namespace {

porvane2::Settings SettingsFor(const std::string& target) {
  porvane2::Settings settings;
  settings.connection = ConnectionTo(target);
  settings.blocks.delimiter = "\n";                          // a block is a line
  settings.blocks.timeout = std::chrono::milliseconds(500);  // or what came before a pause
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DEVICE|HOST:PORT...\n", argv[0]);
    return 2;
  }
  porvane2::Context context;
  std::vector<std::unique_ptr<porvane2::Device>> devices;
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    auto& device =
        *devices.emplace_back(std::make_unique<porvane2::Device>(context, SettingsFor(name)));
    device.on_data([name](std::span<const std::byte> line) {
      std::printf("%s: %.*s\n", name.c_str(), static_cast<int>(line.size()),
                  reinterpret_cast<const char*>(line.data()));
      std::fflush(stdout);
    });
    device.on_error([&status, &device](std::error_code error) {
      if (error == porvane2::errc::disconnected) return;  // the other side is done
      std::fprintf(stderr, "%s\n", device.error_text(error).c_str());
      status = 1;
    });
    std::error_code error = device.open();
    if (!error) error = device.start_listen();
    if (error) {
      std::fprintf(stderr, "%s\n", device.error_text(error).c_str());
      return 1;
    }
  }
  context.run();  // returns once no device listens any more
  return status;
}
