// The installation log: reading its lists, entries and texts, and writing back what a run left.
#pragma once

#include <cstdint>
#include <functional>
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

// The key of [UNINSTALLREG] that lists the users (their SIDs) whose share of the product's
// UserCount a run has released: written to the log before the release, so that it is never released
// twice.
inline constexpr std::string_view kUsersReleasedKey = "UserCountReleased";

// How a run took its log.
enum TLogTake : int32_t {
  ltTaken = 0,    // held for the run (state.logHold)
  ltMissing = 1,  // nothing, or a folder, of that name: the run reports a missing log
  ltBusy = 2,     // another run works on it: this run says so and changes nothing
  ltRefused = 3,  // held by another program, or not to be replaced and deleted: reported, nothing
                  // changed
};
// Takes the log for the run before anything is read or changed: the run's claim on the log (a named
// mutex of the log's full path, which a second run finds owned) and the file itself, opened for
// reading and deleting with read sharing only, so that no other program writes, renames or deletes
// it while the run works and the run can always replace and delete it.
TLogTake TakeLog(TRunState& state);
// Holds the log file (as TakeLog, without the claim) when it is not held yet; false when it cannot.
bool HoldLog(TRunState& state);
// Lets the log and the claim go: the run is over.
void ReleaseLog(TRunState& state);

// Loads the log (through the hold when the run holds it, else by its path) and the residue file
// (state.residuePath), takes the lists, the top-level values and the texts with defaults from the
// log, and notes the paths its raw text names for the raw-text rule.
void ReadUninstallLog(TRunState& state);
// True when the text is a log as the reader reads it: the reader finds at least one section of the
// log's table or [UNINSTALLCMD] (a header followed by a comment counts), and every header of those
// sections that begins a line ended by any line end (CR LF, LF or CR alone), after blanks and
// byte-order marks, is one the reader finds at that place, the rest of its line on the reader's
// header line. Anything else (lines ended by LF or CR alone, a byte-order mark in front of a
// header, a header line ended by LF alone, a section given twice, UTF-16) is no log: the run
// reports a missing log and leaves the file as it is.
bool LogHasSections(const std::string& text);
// True when every line before the first section that gives one of the top-level keys the reader
// reads (Path, Start, Signature, Uninstall; a blank before the equals sign, byte-order marks and
// blanks before the key taken leniently) is the line the reader reads that key from: a key after a
// lone LF or CR, behind a byte-order mark, with a blank before its equals sign or given twice would
// be read as another value or none (Signature 0 turns the run to the older format). Such a text is
// no log.
bool LogTopKeysAsTheyStand(const std::string& text);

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
// The Key field of a registry entry without a trailing separator.
std::string EntryGetKey(std::string_view entry);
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

// ---- Writing back

// The log file is never deleted before the end of a run: a run that is complete calls DeleteLogFile
// just before CleanupFoldersAndKeys, any other run that writes back calls RewriteLog, whose failure
// (logWriteFailed, stayCount) selects the error end text. Before a run releases a shared count it
// records the log without the entries it releases (RecordLog), so that no later run releases them
// again, whatever becomes of this one.

// What a rewrite writes into the log's lists; every other section and key stays as it is.
struct TLogContent {
  TLogLists uninstall;        // [UNINSTALL] Files, Links, Registry
  TLogLists mixed;            // [REG_SHAREDMIXED] Files, Links, Registry
  std::string sharedDll;      // [REG_SHAREDDLL] Files
  std::string server;         // [REG_SERVER] Files
  TLogLists folders;          // [FOLDERS] Files, Links, Registry
  bool writeUsers = false;    // write usersReleased too
  std::string usersReleased;  // [UNINSTALLREG] UserCountReleased
};
// The log's lists as the run would write them now: the remain lists, the items not consumed, the
// collected folders joined by the log's own (MergeFolders, on a copy).
TLogContent CurrentLogContent(const TRunState& state);
// The content of the rewrite after a run: CurrentLogContent after MergeFolders.
TLogContent RewriteContent(TRunState& state);
// The text with the content written. False when the reader would not read every item back byte
// for byte: a name the writer cannot put back so (one that would run into a neighbouring line, or
// lose its first bytes to the reader's trimming) would make the next run act on another name.
bool ComposeLogText(const std::string& text, const TLogContent& content, std::string& out);
// Writes what the run left into the log text (RewriteContent); false, with the log text left as it
// was, when ComposeLogText refuses it.
bool ComposeLogRewrite(TRunState& state);
// Replaces the log file by the log text: written beside it ("<log>.new", read-only), flushed, and
// renamed over it through its own handle, which the run then holds as the log; the old log stays
// whole until the new one is complete. False when it failed; the log is then as it was.
bool SaveLogText(TRunState& state);
// ComposeLogRewrite and SaveLogText; a failure of either keeps the log file as it was, sets
// logWriteFailed and counts in stayCount.
bool RewriteLog(TRunState& state);
// Composes the content into the log text and saves it; the log text takes it only when both
// succeed. False otherwise: the log file and text are as they were.
bool RecordLog(TRunState& state, const TLogContent& content);
// Deletes the log file (at the end of a complete run) through the run's hold; true when it is gone.
bool DeleteLogFile(TRunState& state);

// ---- The raw-text rule: a log goes, and an entry leaves it, only when no name in its text stays

// Calls fn with each path the text names: a drive root ("C:\", "C:/") or a share ("\\server\")
// that begins an item, up to the item's end (a line end, the field separator 04, a NUL byte, or a
// character no name holds: a double quote, "<", ">", "|"), blanks around it dropped. The text is
// read in the ANSI code page and, when `utf8`, as UTF-8 too.
void ForEachPathNamed(std::string_view text, bool utf8,
                      const std::function<void(const std::wstring& path)>& fn);
// True when a path the text names, which the reader did not take, is still there (not
// FileGoneWide): the run has decided nothing about it. The text is read as ForEachPathNamed reads
// it (UTF-8 too when the log is), and in a log of the older format also with F7 F7 as the field
// separator; there an item read so as a registry entry names a value too, which is untaken where
// the reader's Key and Name differ, and stays while it exists.
bool UntakenNameStays(const TRunState& state, std::string_view text);
// The same over the log's whole text as read where a log says what to remove: the texts of
// [UNINSTALLCMD] (messages), the sections that record the installation's history and the values of
// top-level keys the run does not read are left out.
bool LogNameStays(const TRunState& state);
// True when the text of [REG_SHAREDDLL] or of [REG_SHAREDMIXED], each found however loosely its
// header is written, names the file (FileKey) beside the items the reader took from that list: a
// file counted for other products, whose count the run cannot tell; it is never deleted.
bool NamedByUntakenSharedItem(const TRunState& state, const std::string& name);

// ---- Identities: what a run takes as one file or one registry value

// The identity by which the run compares an entry with others of its kind: a file or link entry
// ('F') by the file its Name names (FileKey); a registry entry ('R') by its key (RegKeyIdentity),
// a NUL and its value name (RegValueIdentity), the key left empty when the entry has none. The
// log's entries are answered as they were worked out when the log was read.
std::wstring EntryIdentity(const TRunState& state, wchar_t kind, std::string_view entry);
// The same, or null for an entry the log did not hold when it was read.
const std::wstring* KnownIdentity(const TRunState& state, wchar_t kind, std::string_view entry);
// True when two identities of that kind name one file or one value: registry entries of which
// either has no key compare by their value names alone.
bool SameIdentity(wchar_t kind, std::wstring_view a, std::wstring_view b);
// The file's full (and long) name as the system resolves the name (FileSystemName), as it was when
// the log was read.
std::wstring NameSystemName(const TRunState& state, std::string_view name);

}  // namespace tideout
