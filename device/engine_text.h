// The control's UTF-16 text at the engine's edge: the engine's text is UTF-8. UTF-8 <-> UTF-16
// is the fixed conversion of CP_UTF8 (independent of the locale), lone surrogates
// U+DC80..U+DCFF standing for bytes that are no UTF-8, so that either way loses nothing. A
// device path, host and service go to the system as the ANSI code page's bytes, as they always
// have; the text between escapes in Delimiter, Prefix and Postfix too.
#pragma once

#include <string>
#include <string_view>

// A property's text as the engine's rules take it (UTF-8).
std::string EngineText(std::u16string_view text);
// The engine's text as the control's.
std::u16string ControlText(std::string_view utf8);
// A property's text in the ANSI code page, a NUL kept (WideToAnsi ends at it), so that the
// engine's check refuses the value the user gave rather than the part before the NUL.
std::string SystemText(std::u16string_view text);
// The engine's UTF-8 text appended to `out` in the ANSI code page: ParseEscapes's encoding.
void AppendAnsi(std::string_view utf8, std::string& out);
