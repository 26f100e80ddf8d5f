// Text at the toolkit's edge: components hold 8-bit ANSI code page text, the toolkit UTF-8.
#pragma once

#include <string>
#include <string_view>

std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
// For widget labels: the toolkit reads '@' as the start of a symbol, so it is doubled.
std::string AnsiToLabel(std::string_view ansi);
