// Received text as the keys to type: Return, Tab and BackSpace as keys, printable characters
// as themselves, other control characters dropped (a keyboard has no key for them).
#pragma once

#include <string>
#include <string_view>

namespace cli {

// `utf8` as characters to type; a byte sequence that is no character becomes U+FFFD.
std::u32string TypedKeys(std::string_view utf8);

}  // namespace cli
