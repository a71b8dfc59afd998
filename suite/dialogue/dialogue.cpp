// Terminal line input: prompts, answer lines from the terminal or a replayed macro file,
// macro recording and system commands.
#include "suite/dialogue/dialogue.h"

#include <cerrno>
#include <cstring>

#include "suite/runtime/errors.h"
#include "suite/runtime/platform.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"

namespace tarq {

namespace {

constexpr char kBell = '\a';
constexpr std::size_t kNameLength = 80;  // the macro file name field
const std::string kRule = " " + std::string(80, '-');

// Where answers come from and where they are recorded, for the whole run.
struct MacroState {
  int input = TERMIN;  // the terminal, or the channel of the macro file being replayed
  int recording = 0;   // 0, or the channel of the macro file being written
  std::string name = std::string(kNameLength, ' ');  // the name last entered for either
};

MacroState& state() {
  static MacroState s;
  return s;
}

// Shows the prompt up to its first grave accent; "|" ends a screen line.
void showPrompt(std::string_view prompt) {
  prompt = prompt.substr(0, prompt.find('`'));
  std::string buffer;
  for (char c : prompt) {
    if (c == '|') {
      writeLine(TERMOUT, " " + (buffer.empty() ? std::string(" ") : buffer));
      buffer.clear();
    } else {
      buffer += c;
    }
  }
  writeText(TERMOUT, " " + (buffer.empty() ? std::string(" ") : buffer) + " >");
}

// One read inside a call of GETLIN. A failed read is handled here: the second failure on the
// terminal in the same call stops the run; a replayed file that fails is closed and the input
// goes back to the terminal. False when the caller must show its prompt again. At most columns
// characters of the line are kept (the length of the field it goes into).
bool readAnswer(int unit, std::string& raw, int& failures, std::size_t columns) {
  flushAll();
  const int status = readLine(unit, raw, columns);
  if (status == 0) return true;
  if (failures > 0) IOERR(status, TERMIN);
  MacroState& s = state();
  if (unit == TERMIN) {
    ++failures;
  } else {
    const std::string name = unitName(unit);
    closeUnit(unit);
    s.input = TERMIN;
    // A file that failed is not one that ended: its name and the system's reason are told.
    if (status > 0)
      writeLine(TERMOUT, " The macro file " + name + " cannot be read (" + std::strerror(status) +
                             "), reading from the terminal is resumed.");
    else
      writeLine(TERMOUT, " The macro file is empty, reading from the terminal is resumed.");
  }
  return false;
}

void showMacroHelp() {
  writeLine(TERMOUT, "");
  writeLine(TERMOUT, kRule);
  writeLine(TERMOUT, " The commands for creating and reading a macro file are:");
  writeLine(TERMOUT, "  @M - Create a macro file");
  writeLine(TERMOUT, "       The name of a file to hold the macro will be requested");
  writeLine(TERMOUT, "  @Q - Terminate the macro file");
  writeLine(TERMOUT, "  @R - Open and read a Macro file");
  writeLine(TERMOUT, "       The name of the file containing the macro will be requested");
  writeLine(TERMOUT, kRule);
  writeLine(TERMOUT, "");
}

// "@M": the name comes from the current input, so a replayed macro can start a recording.
void startRecording(int& failures) {
  MacroState& s = state();
  if (s.recording != 0) {
    writeLine(TERMOUT, " You are already writing a macro to" + s.name);
    return;
  }
  writeText(TERMOUT, " Enter the name of your macro file: ");
  std::string raw;
  if (!readAnswer(s.input, raw, failures, kNameLength)) return;
  s.name = pad(raw, kNameLength);
  int unit = 40;
  FREUNT(unit);
  const std::string path(rtrim(s.name));
  const int status = openUnit(unit, path, {OpenStatus::New, Access::Sequential});
  if (status == EEXIST) {
    writeLine(TERMOUT, " The file " + path + " exists already: no macro is recorded.");
  } else if (status != 0) {
    // As for a listing: the run goes on and ends with status 1.
    writeLine(TERMOUT, " The macro file " + path + " cannot be created (" + std::strerror(status) +
                           "): no macro is recorded.");
    markOutputLost("the macro file " + path);
  } else {
    // A recording that cannot be written is reported once with its reason; the run goes on
    // without it and ends with status 1.
    guardUnit(unit, "macro file");
    s.recording = unit;
  }
}

void stopRecording() {
  MacroState& s = state();
  if (s.recording == 0) {
    writeLine(TERMOUT, std::string(" You are NOT writing to a macro file!") + kBell);
    return;
  }
  closeUnit(s.recording);
  s.recording = 0;
}

// "@R" typed on the terminal: asks for file names until one opens or "QUIT" is given.
void startReplay(int& failures) {
  MacroState& s = state();
  for (;;) {
    writeText(TERMOUT, " Enter the name of your macro file: ");
    std::string raw;
    if (!readAnswer(TERMIN, raw, failures, kNameLength)) continue;
    s.name = pad(raw, kNameLength);
    if (s.name.compare(0, 4, "QUIT") == 0) break;
    int unit = 30;
    FREUNT(unit);
    if (openUnit(unit, rtrim(s.name), {.status = OpenStatus::Old, .input = true}) == 0) {
      s.input = unit;
      break;
    }
    writeLine(TERMOUT, std::string(" File NOT found!!") + kBell +
                           " Enter \"QUIT\" to resume terminal input");
  }
  if (s.input != TERMIN)
    writeLine(TERMOUT, " The commands will be read from " + s.name);
  else
    writeLine(TERMOUT, " Commands will be read from the terminal");
}

// Records and echoes an answer line (without its trailing blanks; a blank line as one blank).
void recordAndEcho(std::string_view line) {
  MacroState& s = state();
  std::string_view text = rtrim(line);
  if (text.empty()) text = " ";
  if (s.recording != 0) writeLine(s.recording, text);
  if (s.input != TERMIN) writeLine(TERMOUT, " " + std::string(text));
}

}  // namespace

void GETLIN(std::string_view prompt, std::string& line) {
  MacroState& s = state();
  int failures = 0;
  for (;;) {
    showPrompt(prompt);
    std::string raw;
    if (!readAnswer(s.input, raw, failures, line.size())) continue;
    line = pad(raw, line.size());
    if (!line.empty() && line[0] == '@') {
      const std::string command = upcase(line.substr(0, 2));
      if (command == "@M")
        startRecording(failures);
      else if (command == "@Q")
        stopRecording();
      else if (command == "@R" && s.input == TERMIN)
        startReplay(failures);
      else
        showMacroHelp();
      continue;
    }
    recordAndEcho(line);
    if (const auto bang = line.find('!'); bang != std::string::npos)
      line.replace(bang, line.size() - bang, line.size() - bang, ' ');
    return;
  }
}

void SYSCMD() {
  std::string line(80, ' ');
  GETLIN("Enter system command", line);
  const std::string command(rtrim(line));
  flushAll();

  platform::runCommand(command);
}

void resetTerminalInput() {
  MacroState& s = state();
  if (s.input != TERMIN) closeUnit(s.input);
  if (s.recording != 0) closeUnit(s.recording);
  s = MacroState{};
}

}  // namespace tarq
