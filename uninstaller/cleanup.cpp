// Folder and key clean-up: protected folders and keys, the collection and removal of empty folders
// and keys, deletion at restart, and the residue file finished by the run after a restart.
#include "uninstaller/cleanup.h"

#include <algorithm>

#include "uninstaller/instlog.h"
#include "uninstaller/support/filesut.h"
#include "uninstaller/support/listsut.h"
#include "uninstaller/support/regut.h"
#include "uninstaller/support/strings.h"

namespace tideout {

namespace {

constexpr std::string_view kCurrentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr std::string_view kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A drive root ("C:\") keeps its separator; the "/" that ends a registry key's name is no
// separator.
std::string WithoutTrailingSeps(std::string_view path) {
  while (path.size() > 1 && PathSepAt(path, path.size() - 1) &&
         !(path.size() == 3 && path[1] == ':'))
    path.remove_suffix(1);
  return std::string(path);
}

// Walks from `start` up to each protected item that holds it, adding what it meets (the protected
// item excluded) to the collected list.
void CollectBelow(std::string_view start, const std::string& protectedList,
                  std::string& collected) {
  if (start.empty()) return;
  LstForEach(
      protectedList, 0,
      [&](std::string_view top, int32_t) {
        if (PathRelation(start, top, 0) & prInside) {
          FolderWalkUp(start, top, fwExcludeStop | fwNoValidation, [&](const std::string& p) {
            LstAddItem(collected, WithoutTrailingSeps(p), lfAppend, LstPaths);
            return true;
          });
        }
        return true;
      },
      LstLines);
}

// The file a folder of the run names, whatever its spelling.
std::wstring FolderKey(std::string_view folder) { return FileKey(TextToWide(folder, CP_ACP)); }

bool IsProtectedKey(const TRunState& state, std::string_view key) {
  return LstFind(state.protectedKeys, key, 0, LstRegKeys) >= 0;
}

// True when the system cannot say whether the folder is there (a name too long for the ANSI calls,
// no right to look): anything but "not found".
bool FolderUnseen(const std::string& folder) {
  if (GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD err = GetLastError();
  return err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND;
}

// Takes the system's folders out of a list of folders, under whatever spelling the list gives
// them.
void DropSystemFolders(const TRunState& state, std::string& list) {
  std::string kept;
  LstForEach(
      list, 0,
      [&](std::string_view item, int32_t) {
        if (!IsSystemFolder(state, item)) LstAddItem(kept, item, lfAppend | lfNoLookup, LstLines);
        return true;
      },
      LstLines);
  list = std::move(kept);
}

// Removes each key of the list that is not protected, children first, when it is empty. A key that
// may not be acted on (LogKeyIsSafe, one of the residue file) stays in the residue list and counts
// as not removed.
void RemoveKeysOf(TRunState& state, std::string& keys, std::string& residue) {
  LstSort(keys, lfDescending, LstRegKeys);
  LstForEach(
      keys, 0,
      [&](std::string_view key, int32_t) {
        if (!LogKeyIsSafe(key)) {
          LstAddItem(residue, key, lfAppend, LstRegKeys);
          ++state.stayCount;
        } else if (!IsProtectedKey(state, key)) {
          RemoveKeyIfEmpty(std::string(key), residue);
        }
        return true;
      },
      LstLines);
}

}  // namespace

void BuildProtectedLists(TRunState& state) {
  std::string& folders = state.protectedFolders;
  folders.clear();
  std::vector<std::wstring>& keys = state.systemFolderKeys;
  keys.clear();
  // Every item is appended, equal ones too, so that the walk up from a file stops at each. The
  // system's folders are known by their files as well, worked out once for the run.
  bool system = false;
  auto add = [&](std::string_view path) {
    std::string p = WithoutTrailingSeps(path);
    if (p.empty()) return;
    LstAddItem(folders, p, lfAppend | lfNoLookup, LstLines);
    if (system) keys.push_back(FolderKey(p));
  };
  add(state.path);
  add(state.start);
  system = true;
  std::string windows, systemDir, value;
  GetWinDir(windows);
  GetSysDir(systemDir);
  add(windows);
  add(systemDir);
  for (std::string_view name : {"CommonFilesDir", "ProgramFilesDir", "MediaPath"}) {
    RegReadStr(HKEY_LOCAL_MACHINE, kCurrentVersion, name, 0, value);
    add(value);
  }
  for (std::string_view name :
       {"Start Menu", "Programs", "Startup", "Favorites", "Desktop", "SendTo", "Personal"}) {
    RegReadStr(HKEY_CURRENT_USER, kShellFolders, name, 0, value);
    add(value);
  }
  RegReadStr(HKEY_CURRENT_USER, kShellFolders, "Fonts", 0, value);
  if (value.empty()) JoinPath(windows, "Fonts", value);
  add(value);
  std::sort(keys.begin(), keys.end());

  std::string& protectedKeys = state.protectedKeys;
  protectedKeys = "HKEY_LOCAL_MACHINE\r\nHKEY_CURRENT_USER\r\nHKEY_CLASSES_ROOT\r\nHKEY_USERS";
  for (std::string_view chain :
       {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\",
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
        "HKEY_CURRENT_USER\\UserUninstall"}) {
    std::string_view root = chain.substr(0, chain.find('\\'));
    FolderWalkUp(chain, root, fwExcludeStop | fwNoValidation, [&](const std::string& p) {
      LstAddItem(protectedKeys, WithoutTrailingSeps(p), lfAppend, LstRegKeys);
      return true;
    });
  }
}

bool IsSystemFolder(const TRunState& state, std::string_view folder) {
  return std::binary_search(state.systemFolderKeys.begin(), state.systemFolderKeys.end(),
                            FolderKey(folder));
}

uint32_t LinksOnPath(const TRunState& state, std::string_view path) {
  return PathLinks(path, [&](const std::string& link) { return IsSystemFolder(state, link); });
}

bool FolderMayBeActedOn(const TRunState& state, std::string_view folder) {
  if (!LogPathIsSafe(folder)) return false;
  const uint32_t links = LinksOnPath(state, folder);
  if (links & (plThroughLink | plCannotLook)) return false;
  return !(links & plIsLink) || LinkDeletable(std::string(folder));
}

void CollectFolder(const TRunState& state, std::string_view filePath, std::string& collected) {
  std::string start;
  PathPart(filePath, ppParent, start);
  CollectBelow(start, state.protectedFolders, collected);
}

void CollectKey(const TRunState& state, std::string_view key, std::string& collected) {
  // A key that may not be acted on is not removed when empty either.
  if (!LogKeyIsSafe(key)) return;
  // Keys are compared as the registry compares them (RegKeyIdentity), and only "\" separates
  // them.
  const std::string start = WithoutTrailingSeps(key);
  const std::wstring id = RegKeyIdentity(start);
  LstForEach(
      state.protectedKeys, 0,
      [&](std::string_view top, int32_t) {
        const std::wstring topId = RegKeyIdentity(top);
        if (id != topId && !(id.starts_with(topId) && id[topId.size()] == L'\\')) return true;
        std::string cur = start;
        while (!cur.empty() && RegKeyIdentity(cur) != topId) {
          LstAddItem(collected, cur, lfAppend, LstRegKeys);
          const size_t cut = cur.rfind('\\');
          if (cut == std::string::npos) break;
          cur = WithoutTrailingSeps(cur.substr(0, cut));
        }
        return true;
      },
      LstLines);
}

void MergeFolders(TRunState& state) { MergeFolders(state, state.collected); }

void MergeFolders(const TRunState& state, TLogLists& collected) {
  const TRunState& s = state;
  if (s.legacy) {
    if (!s.path.empty()) LstAddItem(collected.files, s.path, lfAppend, LstPaths);
    if (!s.start.empty()) LstAddItem(collected.files, s.start, lfAppend, LstPaths);
  }
  LstUnion(collected.files, LogGetValue(s.logText, lsFolders, "Files"), LstPaths, collected.files,
           LstLines);
  LstUnion(collected.links, LogGetValue(s.logText, lsFolders, "Links"), LstPaths, collected.links,
           LstLines);
  LstUnion(collected.registry, LogGetValue(s.logText, lsFolders, "Registry"), LstRegKeys,
           collected.registry, LstLines);
}

int32_t CountUnsafeFolders(const TRunState& state) {
  const TRunState& s = state;
  int32_t unsafe = 0;
  auto check = [&](std::string_view item) {
    if (!item.empty() && !FolderMayBeActedOn(s, item)) ++unsafe;
  };
  if (s.legacy) {
    check(s.path);
    check(s.start);
  }
  for (std::string_view key : {"Files", "Links"})
    LstForEach(
        LogGetValue(s.logText, lsFolders, key), 0,
        [&](std::string_view item, int32_t) {
          check(item);
          return true;
        },
        LstLines);
  LstForEach(
      LogGetValue(s.logText, lsFolders, "Registry"), 0,
      [&](std::string_view item, int32_t) {
        if (!LogKeyIsSafe(item)) ++unsafe;
        return true;
      },
      LstLines);
  return unsafe;
}

void LoadResidueFolders(TRunState& state) {
  TRunState& s = state;
  // A folder that may not be acted on is never written to the residue file; one found there
  // (written by hand, or by an older tideout) is dropped.
  std::string files;
  LstForEach(
      LogGetValue(s.residueText, lsFolders, "Files"), 0,
      [&](std::string_view item, int32_t) {
        if (LogPathIsSafe(item)) LstAddItem(files, item, lfAppend | lfNoLookup, LstLines);
        return true;
      },
      LstLines);
  LstUnion(s.residueFiles, files, LstPaths, s.residueFiles, LstLines);
  LstUnion(s.residueRegistry, LogGetValue(s.residueText, lsFolders, "Registry"), LstRegKeys,
           s.residueRegistry, LstLines);
}

bool WriteResidueFile(TRunState& state) {
  TRunState& s = state;
  LogSetValue(s.residueText, lsFolders, "Files", s.residueFiles);
  LogSetValue(s.residueText, lsFolders, "Registry", s.residueRegistry);
  if (s.residuePath.empty()) return false;
  FileDelete(s.residuePath);
  return FileSaveStr(s.residuePath, s.residueText, fmUpdateReadOnly);
}

void RemoveFoldersOf(TRunState& state, std::string& list, std::string& residue) {
  // Descending path order puts every folder before its parents.
  LstSort(list, lfDescending, LstPaths);
  LstForEach(
      list, 0,
      [&](std::string_view item, int32_t) {
        if (!LogPathIsSafe(item)) return true;
        // Without a trailing separator, so that the existence test finds a folder that stayed.
        std::string folder(item);
        PathNormalize(folder);
        // Nothing is removed through a link, nor where the run cannot look: the folder stays
        // listed, as an error. A link at the folder's name goes only as a link.
        const uint32_t links = LinksOnPath(state, folder);
        bool removed = false;
        if (!(links & (plThroughLink | plCannotLook)))
          removed = (links & plIsLink) ? LinkDelete(folder) : RemoveDirectoryA(folder.c_str());
        if (removed) return true;
        if (links || FolderUnseen(folder)) {
          LstAddItem(residue, folder, lfAppend, LstPaths);
          ++state.stayCount;
        } else if (FileExistsAttr(folder, faFolder)) {
          LstAddItem(residue, folder, lfAppend, LstPaths);
        }
        return true;
      },
      LstLines);
}

bool RemoveKeyIfEmpty(const std::string& key, std::string& residue) {
  const std::string path = WithoutTrailingSeps(key);
  TKInfo info;
  RegFillInfo(nullptr, path, {}, info, 0, 0);
  bool removable = false;
  bool hasDefault = false;
  if (info.root && !info.keyPath.empty() && RegOpenInfo(info, KEY_READ)) {
    const TRegKey owned(info.key);
    DWORD subKeys = 0, values = 0;
    if (RegQueryInfoKeyA(info.key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
      hasDefault =
          RegQueryValueExA(info.key, "", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
      // Only a key that holds nothing but its default value loses it: another key's default value
      // (a file association, another product's key) stays untouched.
      removable = subKeys == 0 && values == (hasDefault ? 1u : 0u);
    }
  }
  if (removable) {
    if (hasDefault) RegDeleteValueStr(nullptr, path, "");
    if (RegDeleteKeyIfEmpty(nullptr, path)) return true;
  }
  if (RegKeyExists(nullptr, path)) LstAddItem(residue, path, lfAppend, LstRegKeys);
  return false;
}

void CleanupFoldersAndKeys(TRunState& state) {
  TRunState& s = state;
  LoadResidueFolders(s);
  LstUnion(s.collected.files, s.residueFiles, LstPaths, s.collected.files, LstLines);
  LstUnion(s.collected.registry, s.residueRegistry, LstRegKeys, s.collected.registry, LstLines);

  // The log's own Path and Start are removed now when they are empty; the system's folders never.
  DropSystemFolders(s, s.collected.files);
  DropSystemFolders(s, s.collected.links);
  LstDifference(s.collected.registry, s.protectedKeys, LstRegKeys, s.collected.registry, LstLines);

  s.residueFiles.clear();
  s.residueRegistry.clear();
  RemoveFoldersOf(s, s.collected.files, s.residueFiles);
  RemoveFoldersOf(s, s.collected.links, s.residueFiles);
  RemoveKeysOf(s, s.collected.registry, s.residueRegistry);
  WriteResidueFile(s);
}

void CleanupExtendedRun(TRunState& state) {
  TRunState& s = state;
  RemoveKeysOf(s, s.collected.registry, s.residueRegistry);
  if (!s.productKeyPath.empty() && !IsProtectedKey(s, s.productKeyPath))
    RemoveKeyIfEmpty(s.productKeyPath, s.residueRegistry);
  LstDifference(s.residueRegistry, s.protectedKeys, LstRegKeys, s.residueRegistry, LstLines);
  LoadResidueFolders(s);
  WriteResidueFile(s);
}

std::string RestartCommand(const TRunState& state) {
  std::string cmd;
  MakeCommandLine(state.restartCopy.empty() ? state.ownPath : state.restartCopy, kRestartOption,
                  cmd);
  return cmd;
}

namespace {

// Two names of one file, as Windows resolves them (FileKey).
bool SameFile(const std::string& a, const std::string& b) {
  return !a.empty() && !b.empty() &&
         FileKey(TextToWide(a, CP_ACP)) == FileKey(TextToWide(b, CP_ACP));
}

// A fresh name for the restart copy.
std::string NewRestartCopyPath() {
  std::string windows, copy;
  GetWinDir(windows);
  for (int n = 0; n < 1000; ++n) {
    JoinPath(windows, std::string(kRestartCopyPrefix) + std::to_string(n) + ".exe", copy);
    if (GetFileAttributesA(copy.c_str()) == INVALID_FILE_ATTRIBUTES) return copy;
  }
  return {};
}

// True for a restart copy: "orvelunres<N>.exe" in the Windows directory.
bool IsRestartCopy(const std::string& path) {
  std::string windows, folder, base = PathFileName(path), ext;
  GetWinDir(windows);
  PathPart(path, ppParent, folder);
  PathSplitExt(base, ext);
  if (!SameFile(folder, windows) || !EqualNoCase(ext, "exe")) return false;
  if (base.size() <= kRestartCopyPrefix.size() ||
      !EqualNoCase(base.substr(0, kRestartCopyPrefix.size()), kRestartCopyPrefix))
    return false;
  for (size_t i = kRestartCopyPrefix.size(); i < base.size(); ++i)
    if (base[i] < '0' || base[i] > '9') return false;
  return true;
}

}  // namespace

void ReleaseRestartCopy(TRunState& state) {
  if (!IsRestartCopy(state.ownPath)) return;
  MoveFileExFn moveFileEx = state.moveFileEx ? state.moveFileEx : ::MoveFileExA;
  moveFileEx(state.ownPath.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

bool ScheduleRebootDelete(TRunState& state, const std::string& path) {
  // Windows does not delete a read-only file at restart.
  DWORD attrs = GetFileAttributesA(path.c_str());
  // A folder named as a file is not deleted: the restart would remove it only when empty, and its
  // entry would be dropped all the same.
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesA(path.c_str(), attrs & ~DWORD(FILE_ATTRIBUTE_READONLY));
  std::string shortPath;
  GetShortPath(path, shortPath);
  if (shortPath.empty()) shortPath = path;

  // The program's own file is gone before RunOnce starts anything: the restart run needs a copy
  // that outlives the restart. Without one the deletion is not arranged.
  const bool own = state.restartCopy.empty() && SameFile(path, state.ownPath);
  const std::string copy = own ? NewRestartCopyPath() : std::string();
  if (own && (copy.empty() || !CopyFileA(state.ownPath.c_str(), copy.c_str(), TRUE))) return false;
  auto dropCopy = [&] {
    if (own) DeleteFileA(copy.c_str());
    return false;
  };

  MoveFileExFn moveFileEx = state.moveFileEx ? state.moveFileEx : ::MoveFileExA;
  if (!moveFileEx(shortPath.c_str(), nullptr,
                  MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)) {
    // Only a system without MoveFileExA reads WININIT.INI; elsewhere (no rights, for example) the
    // deletion cannot be arranged.
    if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return dropCopy();
    std::string windows, wininit, text;
    GetWinDir(windows);
    JoinPath(windows, "WININIT.INI", wininit);
    FileLoadStr(wininit, fmLoadShared, text);
    IniSetValue(text, "rename", "NUL", shortPath, &IniSynWininit);
    if (!FileSaveStr(wininit, text, fmUpdate)) return dropCopy();
  }
  if (own) state.restartCopy = copy;
  RegWriteStr(nullptr, kRunOnceKey, kRestartValue, roCreate, RestartCommand(state));
  return true;
}

}  // namespace tideout
