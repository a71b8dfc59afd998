// tideout's entry: the command line, the mode table, the log's location, the messages that end a
// run early, and the one run of the process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "uninstaller/removal.h"

namespace tideout {

// Mode word of a keyword of option C (ignoring case); 0x101 for any other text.
uint32_t ParseModeOption(std::string_view modeText);
inline constexpr uint32_t kDefaultMode = 0x101;

// The value of one option of the argument text, trimmed of blanks and of one pair of enclosing
// quotes; empty when absent. Option letters are case-sensitive.
std::string GetOptionValue(std::string_view argText, std::string_view letter);

// The setup of a run from the argument text: options, mode, log path, residue path, the log taken
// by a run that changes it (TakeLog), the log and residue file read, the protected lists, the
// product key and the mode's booleans. ownPath and residuePath are taken from the process
// (InitRunPaths) unless already set.
void SetupRun(TUninstallState& state, std::string_view argText);

// A message of this program: "%LP" and "%CN" replaced, the escapes translated, then "%FILE%" and
// "%REGISTRY%" replaced.
std::string ExpandRunText(const TUninstallState& state, std::string_view text);
// The message for a missing log or another user's product.
std::string NoLogText(const TUninstallState& state);
// The message for a log that another run works on: this run changes nothing.
std::string LogBusyText(const TUninstallState& state);
// The message for a log that the run cannot take (held by another program, or not to be replaced
// and deleted): nothing is changed.
std::string LogRefusedText(const TUninstallState& state);
// The report of server mode.
std::string ServerResultText(const TUninstallState& state, bool ok);
// The [UNINSTALLCMD] text of a key as it stands in the log (escapes not translated).
std::string RawUninstallText(const TUninstallState& state, std::string_view key);

// Message box icons (stock icon numbers).
inline constexpr uint32_t iconError = 32513;
inline constexpr uint32_t iconQuestion = 32514;
inline constexpr uint32_t iconInformation = 32516;

// The windows of a run as the entry sees them: messages, and the wizard of a visible run.
class TEntryUi : public TRemovalUi {
 public:
  // A modal box with one Ok button, the current title and the icon.
  virtual void Message(TUninstallState& state, std::string_view text, uint32_t icon) = 0;
  // A visible run: the wizard drives the removal; returns when the user is done.
  virtual void RunWizard(TUninstallState& state) = 0;
};

// The one run of the process: setup, then the restart run, server mode, the no-log message, a
// hidden removal or the wizard. The caller ends the process with exit code 0.
void UninstallMain(TUninstallState& state, TEntryUi& ui, std::string_view argText);

}  // namespace tideout
