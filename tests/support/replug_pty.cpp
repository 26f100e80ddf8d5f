#include "support/replug_pty.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

ReplugPty::ReplugPty() {
  char tmpl[] = "/tmp/porvane2-replug-XXXXXX";
  if (!mkdtemp(tmpl)) {
    ADD_FAILURE() << "mkdtemp failed";
    return;
  }
  folder = tmpl;
  link = folder + "/usb-Test_Adapter-if00-port0";
  Plug();
}

ReplugPty::~ReplugPty() {
  unlink((link + ".new").c_str());
  unlink(link.c_str());
  rmdir(folder.c_str());
}

void ReplugPty::Unplug() {
  // The link goes first: once the pair is closed its number is free for any other test's new
  // pair, which a reconnecting engine would otherwise open through the link and lock.
  unlink(link.c_str());
  pty.reset();
}

void ReplugPty::Plug() {
  pty = std::make_unique<PtyPair>();
  PointAt(pty->slavePath);
}

void ReplugPty::PointAt(const std::string& target) {
  const std::string next = link + ".new";
  unlink(next.c_str());
  if (symlink(target.c_str(), next.c_str()) != 0 || std::rename(next.c_str(), link.c_str()) != 0) {
    ADD_FAILURE() << "could not point " << link << " at " << target;
  }
}
