// The guest's side of vm_machine's control port: requests to the host that runs the machine
// (unplug the adapter, a break on the UART's line), one line each, answered "ok ..." or
// "error ...".
#pragma once

#include <string>

// The answer to `request`, or "error ..." when the host did not answer within 20 s.
std::string AskHost(const std::string& request);

// /dev/vportNpM of the machine's virtio port named `name` (ftdi.far, porvane.control), or empty.
std::string VirtioPort(const std::string& name);
