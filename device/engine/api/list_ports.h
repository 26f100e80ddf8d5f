// porvane2::list_ports with the listing's roots given, for tests.
#pragma once

#include <vector>

#include "device/ports/serial_port_list.h"
#include "porvane2/ports.h"

std::vector<porvane2::PortInfo> ListPorts(const ports::PortScanRoots& roots);
