// Folder and key clean-up: protected folders and keys, the collection and removal of empty folders
// and keys, deletion at restart, and the residue file finished by the run after a restart.
#pragma once

#include <string>
#include <string_view>

#include "uninstaller/runstate.h"

namespace tideout {

inline constexpr std::string_view kResidueFileName = "orvelunres.vsk";
// The copy of this program that the run after a restart starts when the program's own file is
// deleted at that restart (the deletion comes before the RunOnce command): "orvelunres<N>.exe" in
// the Windows directory, N the first number whose file does not exist (an older copy may still wait
// for its deletion at the restart).
inline constexpr std::string_view kRestartCopyPrefix = "orvelunres";
inline constexpr std::string_view kRunOnceKey =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
inline constexpr std::string_view kRestartValue = "@VELSK_UN_RES";
inline constexpr std::string_view kRestartOption = "/C=RES";

// Fills the protected folders (the log's Path and Start, the Windows and System directories, the
// common folders and the user's shell folders) and the protected keys (the roots and the keys above
// the product and uninstall keys).
void BuildProtectedLists(TRunState& state);

// True when the folder is one of the system's protected folders (all but the log's Path and
// Start), under whatever spelling names it (FileKey).
bool IsSystemFolder(const TRunState& state, std::string_view folder);
// How a path meets links on its way down (PathLinks): a link at the name of one of the system's
// folders (IsSystemFolder) is the system's own, and followed.
uint32_t LinksOnPath(const TRunState& state, std::string_view path);
// True for a folder of the log that the clean-up may act on: a safe path (LogPathIsSafe) that the
// run can look at, through no link, and when its own name is a link, one that goes as a link.
bool FolderMayBeActedOn(const TRunState& state, std::string_view folder);

// Adds the folder of a file and its parents, up to the protected folder that holds it (excluded),
// to a collected list.
void CollectFolder(const TRunState& state, std::string_view filePath, std::string& collected);
// Adds a key and its parents, up to the protected key that holds it (excluded), to a collected
// list; nothing for a key that may not be acted on (LogKeyIsSafe).
void CollectKey(const TRunState& state, std::string_view key, std::string& collected);

// Adds the log's [FOLDERS] lists (and in a legacy log its Path and Start) to the collected lists.
void MergeFolders(TRunState& state);
// The same into other lists (what a record of the log before a release writes as [FOLDERS]).
void MergeFolders(const TRunState& state, TLogLists& collected);
// The folders and keys of the log that the clean-up would remove but may not act on: the [FOLDERS]
// Files and Links items and, in a legacy log, its Path and Start (FolderMayBeActedOn), and the
// [FOLDERS] Registry items (LogKeyIsSafe). A run that meets one is not complete: the item stays in
// the log and counts as an error.
int32_t CountUnsafeFolders(const TRunState& state);

// The clean-up at the end of a complete run and the whole of the run after a restart: the residue
// file's folders and keys join the collected ones, protected items are dropped, empty folders and
// keys are removed children first, and what is left is written to the residue file. A key of the
// residue file that may not be acted on (LogKeyIsSafe) stays listed and counts in stayCount.
void CleanupFoldersAndKeys(TRunState& state);
// The clean-up of an extended run that is not complete: collected keys and the product key are
// removed when empty; what is left, with the residue file's items, is written to the residue file.
void CleanupExtendedRun(TRunState& state);

// Removes the folders of the list children first; a folder that stays goes to the residue list.
// A path that may not be acted on (LogPathIsSafe) is left alone and never goes to the residue list:
// the log keeps such an item (CountUnsafeFolders), and one found in a residue file is dropped. A
// folder reached through a link, or that the run cannot look at, is left alone and a link at its
// name that cannot go as a link stays: each goes to the residue list and counts in stayCount.
void RemoveFoldersOf(TRunState& state, std::string& list, std::string& residue);
// Removes the key when it has no sub-keys and no values but its default value. A key that is not
// removed and still exists goes to the residue list. True when the key was removed.
bool RemoveKeyIfEmpty(const std::string& key, std::string& residue);

// Adds the residue file's [FOLDERS] Files and Registry to the residue lists; a folder that may not
// be acted on (LogPathIsSafe) is dropped.
void LoadResidueFolders(TRunState& state);
// Rewrites the residue file (read-only) with the residue lists; it is written even when empty.
bool WriteResidueFile(TRunState& state);

// Arranges the deletion of a file at the next restart and writes the restart command to RunOnce.
// The file loses its read-only attribute first. Where MoveFileExA is not implemented, the deletion
// goes to WININIT.INI. False when the deletion could not be arranged, and for a folder: the file
// counts as not removed. When the file is this program's own, the restart command starts a copy of
// the program instead, since the original is gone by the time the command runs.
bool ScheduleRebootDelete(TRunState& state, const std::string& path);
// The restart command: the program to start (quoted when it holds a blank) and "/C=RES".
std::string RestartCommand(const TRunState& state);
// The end of the run after a restart: a copy made for it is deleted at the next restart.
void ReleaseRestartCopy(TRunState& state);

}  // namespace tideout
