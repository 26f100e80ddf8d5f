// vm_type_keys TEXT-FILE: types the file's text (UTF-8) through the uinput virtual keyboard
// with the session's layout, once another process (the compositor) has opened the keyboard's
// event node; prints how long the typing took. Exit status 1 with the reason when it cannot.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/keys/uinput_typist.h"
#include "vm/guest/event_node.h"

namespace {

std::u32string FromUtf8(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t ch = n == 1 ? c : c & (0x3F >> (n - 1));
    for (int k = 1; k < n && i + k < s.size(); ++k) ch = (ch << 6) | (s[i + k] & 0x3F);
    out += ch;
    i += n;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vm_type_keys TEXT-FILE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  auto typist = UinputTypist::Open(why);
  if (!typist) {
    std::cerr << why << "\n";
    return 1;
  }
  // The compositor opens the keyboard's node a moment after the kernel makes it. The last
  // run's keyboard may have had the same node (the kernel reuses numbers), and the compositor
  // may still hold that one for a moment: the node must stay held through the settling time.
  std::string node;
  bool held = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!held && std::chrono::steady_clock::now() < deadline) {
    node = EventNode(UinputKeyboard::kName);
    if (node.empty() || !OpenedByAnother(node, getpid())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    // Then the seat has a keyboard again, and its clients bind theirs: slow in an emulated
    // machine.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    held = OpenedByAnother(node, getpid()) && EventNode(UinputKeyboard::kName) == node;
  }
  if (!held) {
    std::cerr << "no process opened the virtual keyboard's event node " << node << "\n";
    return 1;
  }
  const std::u32string text = FromUtf8(bytes);
  std::u32string lacking;
  const auto start = std::chrono::steady_clock::now();
  const bool ok = typist->Type(text, lacking);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("typed %zu characters in %.3f s (%zu lacking)\n", text.size(), seconds,
              lacking.size());
  // The compositor reads the last keys before the keyboard goes away.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  return ok ? 0 : 1;
}
