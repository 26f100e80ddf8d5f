// A pseudo-terminal behind a symbolic link, as a USB adapter behind /dev/serial/by-id: it can be
// unplugged (its master closed, so its slave goes away, and the link removed, so that nothing
// follows it to another program's pty that gets the same number) and plugged back (a new
// pair, the link put back pointing at it by an atomic rename).
#pragma once

#include <memory>
#include <string>

#include "support/pty_pair.h"

struct ReplugPty {
  ReplugPty();   // plugged in
  ~ReplugPty();  // removes the link and its folder

  void Unplug();
  void Plug();
  void PointAt(const std::string& target);  // the link swapped to another node, atomically
  PtyPair& Pty() { return *pty; }
  std::u16string Device() const { return std::u16string(link.begin(), link.end()); }

  std::string folder, link;
  std::unique_ptr<PtyPair> pty;
};
