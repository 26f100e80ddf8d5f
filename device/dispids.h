// Dispatch ids of the control's properties and events.
#pragma once

#include "device/engine/io_type.h"
#include "platform/win/types.h"

namespace dispid {
inline constexpr DISPID IOType = 1;
inline constexpr DISPID Device = 2;
inline constexpr DISPID Baud = 3;
inline constexpr DISPID Data = 4;
inline constexpr DISPID Stop = 5;
inline constexpr DISPID Parity = 6;
inline constexpr DISPID Host = 8;
inline constexpr DISPID Service = 9;
inline constexpr DISPID XOnXOff = 17;
inline constexpr DISPID RTSCTS = 18;
inline constexpr DISPID DTRDSR = 19;
inline constexpr DISPID NoOfBytes = 20;
inline constexpr DISPID Timeout = 21;
inline constexpr DISPID Timeout_Infinite = 22;
inline constexpr DISPID Delimiter = 23;
inline constexpr DISPID UseDelimiter = 24;
inline constexpr DISPID IncludeDelimiter = 26;
inline constexpr DISPID SendKeyStrokes = 28;
inline constexpr DISPID Prefix = 31;
inline constexpr DISPID Postfix = 32;
inline constexpr DISPID IsOpen = 34;
inline constexpr DISPID DTRDefault = 42;
inline constexpr DISPID RTSDefault = 43;

// Events.
inline constexpr DISPID OnData = 1;          // (Data: BSTR)
inline constexpr DISPID OnClose = 2;         // ()
inline constexpr DISPID OnError = 3;         // (hr: VT_I4)
inline constexpr DISPID OnStatusChange = 4;  // (vStates: VARIANT)
}  // namespace dispid
