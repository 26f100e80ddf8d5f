// The line reader on a GLib main loop: the device's descriptor is one more source.
//   glib_reader /dev/ttyUSB0      glib_reader HOST:PORT
#include <glib-unix.h>
#include <glib.h>
#include <porvane2/device.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "line_splitter.h"
#include "target.h"

namespace {

gboolean OnDeviceReady(gint, GIOCondition, gpointer data) {
  static_cast<porvane2::Device*>(data)->process();
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DEVICE | HOST:PORT\n", argv[0]);
    return 2;
  }
  const std::string target = argv[1];
  porvane2::Settings settings;
  settings.connection = ConnectionTo(target);
  // As in line_reader: blocks end at LF or a moment after their first byte, and the splitter
  // finds the lines in them.
  settings.blocks.delimiter = "\n";
  settings.blocks.include_delimiter = true;
  settings.blocks.timeout = std::chrono::milliseconds(50);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  porvane2::Device device(settings);
  LineSplitter lines;
  device.on_data([&lines](std::span<const std::byte> block) {
    lines.feed(block, [](const std::string& line) {
      std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
      std::fflush(stdout);
    });
  });
  device.on_close([loop] { g_main_loop_quit(loop); });
  std::error_code error = device.open();
  if (!error) error = device.start_listen();
  if (error) {
    std::fprintf(stderr, "%s\n", device.error_text(error).c_str());
    return 1;
  }
  const guint source = g_unix_fd_add(device.fd(), G_IO_IN, OnDeviceReady, &device);
  g_main_loop_run(loop);
  g_source_remove(source);
  g_main_loop_unref(loop);
  return 0;
}
