// Line output of the crystallographic routines: the terminal and numbered channels.
#pragma once
#include <string_view>

namespace tarq {

// One line on the terminal (channel 6).
void terminalLine(std::string_view text);

// One line on channel unit.
void unitLine(int unit, std::string_view text);

}  // namespace tarq
