// The parameter text handed to pc-tarq.bat, and the check for command-interpreter syntax.
#pragma once

#include <string>
#include <string_view>

namespace tarq::launcher {

// word, a blank, the experiment name (which ends in its own blank), a blank, the directory:
// "velnor MYEXP  C:\DATA\". The arguments stay unquoted and blank-separated for the script.
std::string ParamsFile(std::string_view word, std::string_view name, std::string_view dir);

// word, " noname ", the directory: the start of a program that needs no experiment.
std::string ParamsNoFile(std::string_view word, std::string_view dir);

// True when the text holds a character that cmd.exe treats as command syntax: & | < > ^ %.
// Such a text would change what the batch command line does, so nothing is started.
bool HasCmdSyntaxChar(std::string_view text);

}  // namespace tarq::launcher
