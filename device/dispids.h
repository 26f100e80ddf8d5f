// Dispatch ids of the control's properties (from the property table) and events.
#pragma once

#include "device/io_type.h"
#include "device/property_table.h"
#include "platform/win/types.h"

namespace dispid {
#define PORVANE_DISPID(name, id, stored, field) inline constexpr DISPID name = id;
PORVANE_PROPERTIES(PORVANE_DISPID)
#undef PORVANE_DISPID
inline constexpr DISPID IsOpen = 34;  // read-only: the device is open

// Events.
inline constexpr DISPID OnData = 1;          // (Data: BSTR)
inline constexpr DISPID OnClose = 2;         // ()
inline constexpr DISPID OnError = 3;         // (hr: VT_I4)
inline constexpr DISPID OnStatusChange = 4;  // (vStates: VARIANT)
inline constexpr DISPID OnReconnect = 5;     // ()
}  // namespace dispid
