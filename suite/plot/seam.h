// Stand-ins for the terminal dialogue's readers and the input/output error report, until the
// suite's own land.
#pragma once
#include <string>
#include <string_view>

namespace tarq {
void GETLIN(std::string_view prompt, std::string& line);
void GETSTR(std::string_view prompt, int mode, std::string& str);
void GETREL(std::string_view prompt, int mode, float& rval);
[[noreturn]] void IOERR(int status, int unit);
}  // namespace tarq
