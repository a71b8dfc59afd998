// The installation log: reading its lists, entries and texts, and writing back what a run left.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "uninstaller/runstate.h"

namespace tideout {

// Sections of the log by index.
enum TLogSection : int32_t {
  lsAdded = 0,
  lsUpdated = 1,
  lsSkipped = 2,
  lsCorrupted = 3,
  lsOld = 4,
  lsUninstall = 5,
  lsUninstallReg = 6,
  lsFolders = 7,
  lsPendingReboot = 8,
  lsRegSharedDll = 9,
  lsRegSharedMixed = 10,
  lsRegServer = 11,
  lsRegServerUpdate = 12,
  lsRegSharedDllAdj = 13,
};
// The section's name; empty for an index outside the table.
std::string_view LogSectionName(int32_t section);

// InstMode bits read by the removal.
inline constexpr uint32_t imRebootDelete = 0x40;  // still present after deletion: delete at restart
inline constexpr uint32_t imAllUsers =
    0x10000;  // removed only when the product's UserCount is zero
inline constexpr uint32_t imAllUsersForce = 0x20000;  // ... unless this bit is set too
inline constexpr uint32_t imNoDllQuestion =
    0x1000000;  // a shared DLL nobody uses is removed without asking
inline constexpr uint32_t imMixedCounted =
    0x80000000u;  // stays while its SharedMixed count is above zero
inline constexpr uint32_t imDefault = 3;

// Loads the log (state.logPath) and the residue file (state.residuePath) and takes the lists, the
// top-level values and the texts with defaults from the log.
void ReadUninstallLog(TRunState& state);
// True when the text is a log as the reader reads it: the reader finds at least one section of the
// log's table or [UNINSTALLCMD] (a header followed by a comment counts), and every header of those
// sections that begins a line ended by any line end (CR LF, LF or CR alone), after blanks and
// byte-order marks, is one the reader finds at that place, the rest of its line on the reader's
// header line. Anything else (lines ended by LF or CR alone, a byte-order mark in front of a
// header, a header line ended by LF alone, a section given twice, UTF-16) is no log: the run
// reports a missing log and leaves the file as it is.
bool LogHasSections(const std::string& text);

// A list value of a section (leading blanks, line ends and quotes dropped; continuation lines
// joined).
std::string LogGetValue(const std::string& text, int32_t section, std::string_view key);
// A top-level value of the log, as it stands.
std::string LogGetTopValue(const TRunState& state, std::string_view key);
// A text of [UNINSTALLCMD] with its escapes translated.
std::string GetUninstallText(const TRunState& state, std::string_view key);

// Fields of an entry record ("Name=...<04>Key=...<04>InstMode=...").
std::string EntryGetField(std::string_view entry, std::string_view field);
void EntrySetField(std::string& entry, std::string_view field, std::string_view value);
// The InstMode field as a 32-bit pattern: decimal 0..4294967295 or a negative value; 3 when absent
// or not a number.
uint32_t EntryGetInstMode(std::string_view entry);
// A decimal text as a 32-bit pattern (as above); `def` when it is not one.
uint32_t ParseBits32(std::string_view text, uint32_t def);

// Writes a list value into a section of the text: items on continuation lines, an empty value
// removes the key, a missing section is created.
void LogSetValue(std::string& text, int32_t section, std::string_view key, std::string_view value);

// Translates the "|" escapes of a message text ("|n" a CR LF line end, "|#39" an apostrophe).
std::string ExpandMessageText(std::string_view text);
// ExpandMessageText, then "%FILE%" and "%REGISTRY%" replaced by the current file and registry path.
std::string ExpandFilePlaceholders(const TRunState& state, std::string_view text);
// Replaces every occurrence of `search`, compared ignoring case.
void ReplaceText(std::string& text, std::string_view search, std::string_view replacement);

// True for a path of the log that may be acted on: absolute (drive or share root), no "." or ".."
// component, no wildcard, no device name ("\\?\", "\\.\", CON, NUL, COM1, ...), no NUL byte or
// other control character.
bool LogPathIsSafe(std::string_view path);
// True for a registry key of the log's folders or of the residue file that may be acted on: no NUL
// byte, which would cut the name the registry calls see, and no other control character.
bool LogKeyIsSafe(std::string_view key);

// The log file is never deleted before the end of a run: a run that is complete calls DeleteLogFile
// just before CleanupFoldersAndKeys, any other run that writes back calls RewriteLog, whose failure
// (logWriteFailed, stayCount) selects the error end text.

// Writes what the run left into the log text: [UNINSTALL] := the remain lists, [REG_SHAREDMIXED],
// [REG_SHAREDDLL] and [REG_SERVER] := their items not consumed, [FOLDERS] := the collected folders
// and keys (after MergeFolders). All other sections and keys stay as they are. False, with the log
// text left as it was, when the reader would not read every item back byte for byte.
bool ComposeLogRewrite(TRunState& state);
// Replaces the log file by the log text: written beside it and moved over it, so that the old log
// stays whole until the new one is complete. A created log is read-only. False when it failed.
bool SaveLogText(const TRunState& state);
// ComposeLogRewrite and SaveLogText; a failure of either keeps the log file as it was, sets
// logWriteFailed and counts in stayCount.
bool RewriteLog(TRunState& state);
// Deletes the log file (at the end of a complete run); true when it is gone.
bool DeleteLogFile(const TRunState& state);

}  // namespace tideout
