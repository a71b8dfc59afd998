// The uninstaller's run state: the one record of a run shared by the installation log, the removal
// engine, the folder and key clean-up, the wizard and the program entry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <windows.h>

#include "uninstaller/support/filesut.h"

namespace tideout {

// The three lists of one kind of entry: files, links and registry entries (or, for the collected
// lists, the folders of files, the folders of links and registry keys). Items are separated by CR
// LF.
struct TLogLists {
  std::string files;
  std::string links;
  std::string registry;

  bool Empty() const { return files.empty() && links.empty() && registry.empty(); }
};

// Texts of the [UNINSTALLCMD] section that have a default; a non-empty text of the log replaces it.
// The other texts of that section are read when needed (GetUninstallText).
struct TUninstallTexts {
  std::string btnNext = "&Next";            // UNBTNNEXT
  std::string btnStart = "&Start";          // UNBTNSTART
  std::string btnOk = "&Ok";                // UNBTNOK
  std::string btnYes = "&Yes";              // UNBTNYES
  std::string btnNo = "&No";                // UNBTNNO
  std::string btnSkip = "&Skip";            // UNBTNSKIP
  std::string btnDlgCancel = "&Cancel";     // UNBTNDLGCANC
  std::string title = "Error!";             // Title
  std::string prgFiles = "Files...";        // UNPRGFILES
  std::string prgLinks = "Links...";        // UNPRGLINKS
  std::string prgRegistry = "Registry...";  // UNPRGREGISTRY
};

// MoveFileExA, or a replacement that tests put in its place.
using MoveFileExFn = BOOL(WINAPI*)(LPCSTR existing, LPCSTR target, DWORD flags);
// SetFileInformationByHandle (the log's replacement and deletion through its handle), or a
// replacement that tests put in its place.
using SetFileInfoFn = BOOL(WINAPI*)(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info,
                                    DWORD size);

// Hash of a text, found by a std::string or by a view of one.
struct TTextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using TIdentityMap = std::unordered_map<std::string, std::wstring, TTextHash, std::equal_to<>>;

struct TRunState {
  // ---- Paths of the run (InitRunPaths and the program's command line) ----
  std::string ownPath;         // this program's file: the restart command starts it
  std::string restartCopy;     // a copy of it that the restart command starts instead, once made
  std::string logPath;         // the installation log
  std::string residuePath;     // the Windows directory joined with the residue file's name
  std::string productKeyPath;  // the product's key under ...\CurrentVersion\Uninstall

  // ---- The log held for the run (TakeLog) ----
  THandle logHold;   // the log file: others may read it; nothing else writes, renames or deletes it
  THandle runMutex;  // owned while this process works on the log: a second run on it is told

  // ---- The installation log as read (ReadUninstallLog) ----
  std::string logText;     // the whole log, CR LF lines; rewritten at the end of a run
  std::string rawLogText;  // the log file as it stands: the raw-text rule reads it
  bool logUtf8 = false;    // its text is valid UTF-8 with bytes above 127: names read both ways
  std::vector<std::wstring> takenPaths;    // the paths in what the reader took (FileKey, sorted)
  std::vector<std::wstring> untakenPaths;  // the paths the text names beside them
  // The paths that the text of each shared list names beside the items the reader took from it
  // (FileKey, sorted): files counted for other products that the run may not tell.
  std::vector<std::wstring> untakenSharedPaths;
  // The identities of the log's entries (EntryIdentity: by the entry's text, files and links apart
  // from registry entries) and its names' files as the system resolves them (NameSystemName: by
  // the name), worked out once as the log is read, before anything is removed.
  TIdentityMap fileIdentities, registryIdentities, systemNames;
  // For each file identity, the most items of one list that held it when the log was read: no list
  // holds more later (items only leave a list, or come back to it), so a lookup may stop there.
  std::unordered_map<std::wstring, int32_t> fileIdentityMost;
  // For each file identity, the names the log gives it (its entries' and items' Name fields, each
  // text once): a shared count may be kept under any of them.
  std::unordered_map<std::wstring, std::vector<std::string>> fileSpellings;
  std::string residueText;  // the whole residue file
  TLogLists logLists;       // [UNINSTALL] Files, Links, Registry
  TLogLists mixedLists;  // [REG_SHAREDMIXED] Files, Links, Registry; items consumed by the removal
  std::string sharedDllList;     // [REG_SHAREDDLL] Files; items consumed by the removal
  std::string serverList;        // [REG_SERVER] Files; items consumed by the removal
  std::string path;              // top-level Path
  std::string start;             // top-level Start, made absolute
  int32_t signature = 0;         // top-level Signature as a 32-bit pattern
  uint8_t signatureLow = 0;      // its bits 0..7
  uint8_t signatureFormat = 0;   // its bits 8..15: below 2, F7 F7 in the log stands for 04
  uint16_t signatureHigh = 0;    // its bits 16..31
  bool legacy = false;           // Signature 0 or below: a log of the older installer
  bool customUninstall = false;  // [UNINSTALLCMD] CustomUninstall is not 0
  TUninstallTexts texts;

  // ---- What the removal leaves (the removal engine fills these) ----
  TLogLists remainLists;            // entries that stay in the log
  std::string filePlaceholder;      // value of "%FILE%"
  std::string registryPlaceholder;  // value of "%REGISTRY%"
  int32_t stayCount = 0;  // things left behind because of an error: the end text is the error text

  // ---- Folder and key clean-up ----
  std::string protectedFolders;  // CR LF list, path compare
  std::string protectedKeys;     // CR LF list of registry paths with root names
  TLogLists collected;           // folders of files, folders of links, registry keys
  std::string residueFiles;      // folders still to remove
  std::string residueRegistry;   // keys still to remove
  bool logWriteFailed = false;   // the log could not be rewritten (also counted in stayCount)

  // The protected folders but the log's Path and Start, by the file each names (FileKey, sorted):
  // the clean-up never removes them, and links at their names are the system's.
  std::vector<std::wstring> systemFolderKeys;

  MoveFileExFn moveFileEx = ::MoveFileExA;
  SetFileInfoFn setFileInformation = ::SetFileInformationByHandle;
};

// ownPath := this program's file (GetModuleFileNameA); residuePath := the residue file in the
// Windows directory.
void InitRunPaths(TRunState& state);

}  // namespace tideout
