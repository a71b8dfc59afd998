// Terminal line input: prompts, answer lines from the terminal or a replayed macro file,
// macro recording ("@M", "@Q", "@R") and system commands.
#pragma once
#include <string>
#include <string_view>

namespace tarq {

// Shows prompt and reads one answer line into line (cut or blank-padded to line.size()).
// The prompt is shown up to its first grave accent; each "|" ends a screen line, and the last
// line is written as " text >" with the cursor left behind it. Lines that begin with "@M",
// "@Q" or "@R" (either case) start recording, stop recording or replay a macro file and are
// never returned; any other "@" line shows the macro help. Answers are recorded into the macro
// file being written, and echoed while a macro file is replayed. Everything from the first "!"
// on is blanked in the returned line. Two failed terminal reads in one call stop the run with
// an input/output error; a replayed file that ends hands the input back to the terminal.
// A macro file answers exactly as the user would: a "$" in it runs a system command, so a
// macro file is a script and deserves the trust one gives a script.
void GETLIN(std::string_view prompt, std::string& line);

// Asks for a command line and runs it through the system shell, waiting for it to end.
// When the terminal input is not interactive, the command reads from /dev/null so that it
// cannot swallow the answers that follow.
void SYSCMD();

// Back to the state at the start of a run: input from the terminal, no recording (an open
// macro file is closed). Part of resetDialogueState (state.h), which is what callers use.
void resetTerminalInput();

}  // namespace tarq
