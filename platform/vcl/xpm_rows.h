// Checks XPM rows before the toolkit reads them (it trusts its input).
#pragma once

#include <string>
#include <vector>

// Empty when the rows make a picture the toolkit can draw, else what is wrong.
std::string XpmProblem(const std::vector<std::string>& rows, int* width, int* height);
