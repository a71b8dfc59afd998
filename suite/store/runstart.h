// Run start: the experiment name (command line or prompt), opening or creating NAME.EXP, the
// completeness check, the mode the file is left in, and where the listing goes (STRTRN, GETEXP).
//
// The experiment name is argument 1 of the command line, or asked for when there is none or it is
// blank. Of what was given, everything before the first blank counts; its last path component is
// upper-cased (a directory part keeps its case) and one trailing ".EXP" (any case) is dropped.
// Every file of the experiment is named from this stored name: NAME.EXP, NAME.LST, NAME.NEW,
// backups, reflection and hardcopy files.
#pragma once
#include <string>
#include <string_view>

namespace tarq {

// Run-start state, kept for the whole run.
struct RunStartState {
  std::string name;       // experiment name: last component upper case, without ".EXP"
  std::string directory;  // the current directory
  bool prompted = false;  // true when the name was typed at the prompt
};
RunStartState& runStart();

// The experiment name made of a typed or given text (see above); empty when it gives none.
std::string experimentName(std::string_view given);

// Gets the experiment name and the current directory. A name that is not empty on entry is known
// already and is used again without asking (unless the command line gives one).
void GETEXP(std::string_view program, std::string& name, std::string& directory, bool& prompted);

// Starts a run. expMode: "NEW" creates a missing file after asking; "READ" and "NOTNEEDED" leave
// the file as opened for reading; "COPY" compacts it; any other mode reopens it "SHARED" (which
// upgrades an old file). listMode "LIST" sends the listing to NAME.LST (appended to) when the name
// came from the command line; otherwise the listing unit is the terminal. A listing file that
// cannot be written is reported and its output dropped; the run then ends with status 1
// (openGuarded). expUnit and listUnit are suggested channels on entry; termUnit becomes 6. Before
// the file is first opened the run takes its lock on it (lockRun): a file that another run holds
// stops this one with " Experiment NAME.EXP is in use by another run", status 1. A damaged file
// stops at its load; a file that cannot be written is refused, naming it and the system's reason,
// before anything is written and before the listing is opened.
void STRTRN(std::string_view program, std::string_view expMode, std::string_view listMode,
            int& expUnit, int& listUnit, int& termUnit);

}  // namespace tarq
