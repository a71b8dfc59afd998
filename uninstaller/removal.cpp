// The removal engine: files, links and registry values of the installation log removed in three
// phases, with shared-file counts, COM unregistration, questions on errors and the end message.
#include "uninstaller/removal.h"

#include <algorithm>

#include "uninstaller/cleanup.h"
#include "uninstaller/instlog.h"
#include "uninstaller/support/filesut.h"
#include "uninstaller/support/listsut.h"
#include "uninstaller/support/regut.h"
#include "uninstaller/support/strings.h"
#include "uninstaller/window/wnd.h"

namespace tideout {

namespace {

constexpr std::string_view kHelpGroups = "hlp;gid;fts;ftg;cnt";
constexpr std::string_view kDefaultErrorEnd =
    "One or more files have not been removed\r\n"
    "because an error has occurred.\r\n"
    "You may run the uninstallation program\r\n"
    "again for removing them.";

// Takes the item that matches `entry` out of the list (by Name, or for registry items by Key and
// Name, by Name alone for an item without Key); the item, or empty.
std::string Consume(std::string& list, std::string_view entry,
                    const TListSyntax& syntax = LstEntryNames) {
  if (list.empty()) return {};
  int32_t index = LstFind(list, entry, 0, syntax);
  if (index < 0) return {};
  std::string item;
  LstGetItem(list, item, index, lfRemove, LstLines);
  return item.empty() ? std::string("\x04") : item;  // found, even when the item text is odd
}

std::string NameEntry(std::string_view name) { return "Name=" + std::string(name); }

// A file or link of the log that may be acted on: a safe absolute path that names a file, not a
// root.
bool SafeFileName(const std::string& name) {
  return LogPathIsSafe(name) && !PathFileName(name).empty();
}

int32_t CountItems(const std::string& list) {
  if (list.empty()) return 0;
  return StrCountChar(list, 0, -1, '\r', 0) + 1;
}

// A folder of the log that may not be acted on keeps the log as an entry that stays would.
void UpdateComplete(TUninstallState& s) {
  s.remainListsEmpty = s.remainLists.Empty();
  s.complete = s.normalRun && s.remainListsEmpty && s.unsafeFolders == 0;
}

// The mixed-count decision of one entry: true when it may be removed.
bool MixedOk(TUninstallState& s, std::string& mixedList, std::string_view valueName,
             const TListSyntax& syntax = LstEntryNames) {
  std::string item = Consume(mixedList, s.currentEntry, syntax);
  if (item.empty()) return true;
  bool changed = false;
  bool last = SharedCountIsLast(kSharedMixedKey, valueName, &changed);
  s.released.mixedItem = item;
  s.released.mixedList = &mixedList;
  s.released.mixedCount = changed;
  s.released.mixedName = std::string(valueName);
  return last || !(s.currentInstMode & imMixedCounted);
}

void AppendItem(std::string& list, std::string_view item) {
  if (item.empty() || item == "\x04") return;
  LstAddItem(list, item, lfAppend | lfNoLookup, LstLines);
}

// Puts back what the current entry released: counts and consumed list items.
void GiveBack(TUninstallState& s) {
  TReleased& r = s.released;
  if (r.sharedCount) SharedCountGiveBack(kSharedDllsKey, s.currentName);
  if (r.mixedCount) SharedCountGiveBack(kSharedMixedKey, r.mixedName);
  AppendItem(s.sharedDllList, r.sharedDllItem);
  AppendItem(s.serverList, r.serverItem);
  if (r.mixedList) AppendItem(*r.mixedList, r.mixedItem);
  r = TReleased{};
}

void StepProgress(TUninstallState& s) {
  if (s.visible && s.ui) s.ui->Step(1);
}

void ShowPhaseCaption(TUninstallState& s, const std::string& caption) {
  if (!s.visible || s.cancelled) return;
  WaitPhaseDeadline(s);
  s.phaseDeadline = GetTickCount() + uint32_t(s.phaseMinTime);
  if (s.ui) s.ui->ShowPhase(caption);
}

void ClearPlaceholders(TUninstallState& s) {
  s.filePlaceholder.clear();
  s.registryPlaceholder.clear();
}

// The leftover pass: shared files counted in the log but not listed for removal.
// Each item decides with its own InstMode; no question (No in visible runs) and no restart
// deletion.
void ProcessSharedLeftovers(TUninstallState& s) {
  const std::string items = s.sharedDllList;
  std::string unsafe;
  s.leftoverPass = true;
  ForEachEntry(s, items, [&] {
    s.currentName = EntryGetField(s.currentEntry, "Name");
    if (s.currentName.empty()) {
      Consume(s.sharedDllList, s.currentEntry);
      return;
    }
    if (!SafeFileName(s.currentName)) {
      // Not acted on; it stays in the log.
      ++s.stayCount;
      return;
    }
    // A file that stays after its deletion gets its count and its item back, and counts as not
    // removed; one kept by its counts leaves the log as the counts decided.
    if (ProcessFileEntry(s) & frStillThere) {
      ++s.stayCount;
      GiveBack(s);
    }
  });
  s.leftoverPass = false;
}

}  // namespace

bool TRemovalUi::ProcessMessages() {
  // The framework's routine: a key is dispatched before it is translated, and a WM_QUIT stays
  // queued for the message loop that runs the program.
  bool any = false;
  while (ProcessOneMessage()) any = true;
  return any;
}

void ApplyMode(TUninstallState& s) {
  s.visible = s.logFound && !(s.mode & mhHidden);
  s.normalRun = (s.mode & mrNormal) != 0;
  s.extendedRun = (s.mode & mrExtended) != 0;
  s.restartRun = (s.mode & mrRestart) != 0;
  s.serverMode = (s.mode & mhServer) != 0;
}

void ForEachEntry(TUninstallState& s, const std::string& list,
                  const std::function<void()>& handler) {
  // A copy: the handler may change the list it came from.
  const std::string entries = list;
  LstForEach(
      entries, 0,
      [&](std::string_view entry, int32_t) {
        s.currentEntry = std::string(entry);
        s.currentInstMode = EntryGetInstMode(entry);
        s.currentName.clear();
        s.released = TReleased{};
        handler();
        return true;
      },
      LstLines);
}

// ---- Counts
// --------------------------------------------------------------------------------------

int32_t SharedCountRelease(std::string_view key, std::string_view name, bool* changed) {
  if (changed) *changed = false;
  TKInfo info;
  RegFillInfo(nullptr, key, name, info, 0, 0);
  if (!info.root) return crNone;
  LONG rc =
      RegOpenKeyExA(info.root, info.keyPath.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &info.key);
  if (rc == ERROR_FILE_NOT_FOUND) return crNone;
  if (rc != ERROR_SUCCESS) {
    // No right to change the key: a count that exists stays, and so does its file.
    if (RegOpenKeyExA(info.root, info.keyPath.c_str(), 0, KEY_QUERY_VALUE, &info.key) !=
        ERROR_SUCCESS)
      return crUsed;
    const TRegKey readOnly(info.key);
    rc = RegQueryValueExA(info.key, info.valueName.c_str(), nullptr, nullptr, nullptr, nullptr);
    return rc == ERROR_FILE_NOT_FOUND ? crNone : crUsed;
  }
  const TRegKey owned(info.key);
  int32_t result = crUsed;
  DWORD type = 0, value = 0, size = sizeof value;
  rc = RegQueryValueExA(info.key, info.valueName.c_str(), nullptr, &type,
                        reinterpret_cast<BYTE*>(&value), &size);
  if (rc == ERROR_FILE_NOT_FOUND) {
    result = crNone;
  } else if (rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value) {
    int64_t next = int64_t(int32_t(value)) - 1;
    if (next > 0) {
      DWORD v = DWORD(next);
      if (RegSetValueExA(info.key, info.valueName.c_str(), 0, REG_DWORD,
                         reinterpret_cast<const BYTE*>(&v), sizeof v) == ERROR_SUCCESS &&
          changed)
        *changed = true;
    } else if (RegDeleteValueA(info.key, info.valueName.c_str()) == ERROR_SUCCESS) {
      result = crLast;
      if (changed) *changed = true;
    }
  }
  // Anything else (another type, another size, a failed read or write) keeps the item.
  return result;
}

bool SharedCountGiveBack(std::string_view key, std::string_view name) {
  return RegAddToInt(nullptr, key, name, roCreate, 0, 1);
}

bool SharedCountIsLast(std::string_view key, std::string_view name, bool* changed) {
  int32_t r = SharedCountRelease(key, name, changed);
  return r == crLast || r == crNone;
}

bool SharedDllRelease(TUninstallState& s, std::string_view name, uint32_t instMode) {
  bool changed = false;
  int32_t r = SharedCountRelease(kSharedDllsKey, name, &changed);
  s.released.sharedCount = changed;
  if (r == crUsed) return false;
  if (r == crNone) return true;
  if ((instMode & imNoDllQuestion) || !s.visible) return true;
  if (s.leftoverPass || !s.ui) return false;
  return s.ui->AskYesNo(s, "DLGDLLREMOVE");
}

// ---- Entries
// -------------------------------------------------------------------------------------

void KeepCurrentEntry(TUninstallState& s) {
  ++s.stayCount;
  if (s.currentRemain)
    LstAddItem(*s.currentRemain, s.currentEntry, lfAppend | lfNoLookup, LstLines);
  GiveBack(s);
}

void AskRemoveError(TUninstallState& s, std::string_view key) {
  int32_t answer = s.ui ? s.ui->AskSkipCancel(s, key) : idCancelRun;
  if (answer == idCancelRun) s.cancelled = true;
  if (answer != idSkip) KeepCurrentEntry(s);
}

void DeleteHelpCompanions(const std::string& base, std::string_view ext, std::string_view groups) {
  if (ext.empty()) return;
  LstForEach(
      groups, 0,
      [&](std::string_view group, int32_t) {
        while (!group.empty() && static_cast<unsigned char>(group.front()) <= 32)
          group.remove_prefix(1);
        size_t semi = group.find(';');
        if (semi == std::string_view::npos || !EqualNoCase(group.substr(0, semi), ext)) return true;
        LstForEach(
            group.substr(semi + 1), 0,
            [&](std::string_view companion, int32_t) {
              FileDelete(base + "." + std::string(companion));
              return true;
            },
            LstSemicolon);
        return true;
      },
      LstLines);
}

void DeleteInstalledFile(TUninstallState& s, const std::string& path) {
  std::string base = path, ext;
  PathSplitExt(base, ext);
  std::string server = Consume(s.serverList, NameEntry(path));
  if (!server.empty()) s.released.serverItem = server;
  if (!server.empty() || (s.legacy && (EqualNoCase(ext, "ocx") || EqualNoCase(ext, "dll"))))
    DllRegister(path, false);
  FileDelete(path);
  DeleteHelpCompanions(base, ext, kHelpGroups);
}

uint32_t ProcessFileEntry(TUninstallState& s) {
  const std::string name = s.currentName;
  bool mayRemove = true;
  std::string shared = Consume(s.sharedDllList, s.currentEntry);
  if (!shared.empty()) s.released.sharedDllItem = shared;
  if (!shared.empty() || s.legacy) mayRemove = SharedDllRelease(s, name, s.currentInstMode);
  bool mixedOk = MixedOk(s, s.mixedLists.files, name);
  uint32_t r = (mayRemove ? 0u : frKeptByCount) | (mixedOk ? 0u : frKeptByMixed);
  if (r) return r;
  DeleteInstalledFile(s, name);
  // Only a file that is really gone leaves the log: a look that fails (a path the ANSI calls cannot
  // reach) proves nothing, and a folder named as a file is not a removed file.
  return FileGone(name) ? 0u : frStillThere;
}

void ProcessFiles(TUninstallState& s) {
  s.currentRemain = &s.remainLists.files;
  ForEachEntry(s, s.removeLists.files, [&] {
    if (s.cancelled) return KeepCurrentEntry(s);
    StepProgress(s);
    s.currentName = EntryGetField(s.currentEntry, "Name");
    s.filePlaceholder = PathFileName(s.currentName);
    if (s.currentName.empty()) return;
    // A relative path, "..", a wildcard or a device name is never acted on: the entry stays.
    if (!SafeFileName(s.currentName)) return KeepCurrentEntry(s);
    uint32_t r = ProcessFileEntry(s);
    if (r & (frKeptByCount | frKeptByMixed)) return;
    if (s.legacy) CollectFolder(s, s.currentName, s.collected.files);
    if (r & frStillThere) {
      if ((s.currentInstMode & imRebootDelete) && ScheduleRebootDelete(s, s.currentName)) return;
      AskRemoveError(s, "DLGERRREMOVE");
    }
  });
}

void ProcessLinks(TUninstallState& s) {
  s.currentRemain = &s.remainLists.links;
  ForEachEntry(s, s.removeLists.links, [&] {
    if (s.cancelled) return KeepCurrentEntry(s);
    StepProgress(s);
    s.currentName = EntryGetField(s.currentEntry, "Name");
    if (s.currentName.empty()) return;
    if (!SafeFileName(s.currentName)) return KeepCurrentEntry(s);
    if (!MixedOk(s, s.mixedLists.links, s.currentName)) return;
    FileDelete(s.currentName);
    if (s.legacy) CollectFolder(s, s.currentName, s.collected.links);
    // A link that stays (held open, a folder of that name, no right to delete it) keeps its entry
    // and its mixed count, and counts as not removed; no question is asked for links.
    if (!FileGone(s.currentName)) KeepCurrentEntry(s);
  });
}

void ProcessRegistryEntry(TUninstallState& s) {
  if (s.cancelled) return KeepCurrentEntry(s);
  if (!s.perUserPass) StepProgress(s);
  std::string key = EntryGetField(s.currentEntry, "Key");
  while (!key.empty() && PathSepAt(key, key.size() - 1)) key.pop_back();
  s.currentName = EntryGetField(s.currentEntry, "Name");
  s.registryPlaceholder = key + "\\" + s.currentName;
  if (key.empty()) return;
  // A NUL byte would cut the key or value name the registry calls see: not acted on, it stays.
  if (key.find('\0') != std::string::npos || s.currentName.find('\0') != std::string::npos)
    return KeepCurrentEntry(s);
  if ((s.currentInstMode & imAllUsers) && !(s.currentInstMode & imAllUsersForce) && !s.lastUser)
    return;
  // The same value name under another key is another value: registry items match by both; an
  // item that names no key matches by the value name alone.
  if (!MixedOk(s, s.mixedLists.registry, s.registryPlaceholder, LstRegistryEntries)) return;
  RegDeleteValueStr(nullptr, key, s.currentName);
  if (RegValueExists(nullptr, key, s.currentName)) AskRemoveError(s, "DLGERRREMOVEREG");
  if (s.legacy || s.perUserPass) CollectKey(s, key, s.collected.registry);
}

void ProcessRegistry(TUninstallState& s) {
  s.perUserPass = false;
  s.currentRemain = &s.remainLists.registry;
  ForEachEntry(s, s.removeLists.registry, [&] { ProcessRegistryEntry(s); });
}

void ProcessUserRegistry(TUninstallState& s) {
  s.perUserPass = true;
  // Without a product key (an empty Uninstall value) there is no UserCount: this is the last user.
  s.lastUser = s.productKeyPath.empty() || SharedCountIsLast(s.productKeyPath, "UserCount");
  s.currentRemain = &s.remainLists.registry;
  ForEachEntry(s, LogGetValue(s.logText, lsUninstallReg, "Registry"),
               [&] { ProcessRegistryEntry(s); });
  s.perUserPass = false;
}

// ---- The run
// -------------------------------------------------------------------------------------

void WaitPhaseDeadline(TUninstallState& s) {
  for (;;) {
    // The signed difference survives the tick count wrapping after 49.7 days.
    int32_t left = int32_t(s.phaseDeadline - GetTickCount());
    if (left <= 0) break;
    const DWORD woke = MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(left), QS_ALLINPUT);
    // A queued WM_QUIT wakes the wait again and again without a message to dispatch: poll instead.
    if (woke == WAIT_OBJECT_0 && !(s.ui && s.ui->ProcessMessages())) Sleep(std::min(left, 10));
  }
}

std::string EndMessageKey(const TUninstallState& s) {
  if (s.stayCount > 0) return "DLGENDERRORNC";
  return s.remainListsEmpty ? "DLGENDOK" : "DLGENDOKNC";
}

std::string EndMessageText(const TUninstallState& s) {
  std::string text = GetUninstallText(s, EndMessageKey(s));
  if (text.empty() && s.stayCount > 0) text = kDefaultErrorEnd;
  return text;
}

void ShowEndMessage(TUninstallState& s) {
  std::string text = EndMessageText(s);
  WaitPhaseDeadline(s);
  s.phaseDeadline = GetTickCount();
  s.finished = true;
  if (s.ui) s.ui->ShowEnd(text);
}

void RunUninstall(TUninstallState& s) {
  s.cancelled = false;
  s.complete = true;
  s.stayCount = 0;
  s.finished = false;
  const bool writeBack = s.normalRun || s.extendedRun;
  s.collected = TLogLists{};
  s.residueFiles.clear();
  s.residueRegistry.clear();
  s.removeLists = TLogLists{};
  s.remainLists = TLogLists{};
  if (s.phaseMinTime < 0) s.phaseMinTime = 0;
  // Decided before anything is removed: a run whose log names a folder that may not be acted on is
  // never complete, so the log (with that folder) is written back and the clean-up, which would
  // only meet the folder after the log is gone, does not run.
  s.unsafeFolders = s.normalRun ? CountUnsafeFolders(s) : 0;
  s.stayCount += s.unsafeFolders;

  if (s.normalRun) {
    bool custom = s.visible && s.customUninstall && s.ui &&
                  s.ui->CollectSelection(s, s.removeLists, s.remainLists);
    if (!custom) s.removeLists = s.logLists;
  } else {
    s.remainLists = s.logLists;
  }
  UpdateComplete(s);
  s.progressTotal = CountItems(s.removeLists.files) + CountItems(s.removeLists.links) +
                    CountItems(s.removeLists.registry);
  if (s.visible && s.ui) s.ui->ProgressStart(s, s.progressTotal);

  // The log is not deleted here: a run that leaves entries replaces it whole at the end, a complete
  // run deletes it, so that an interrupted run never loses the record of what is installed.
  s.phaseDeadline = GetTickCount();
  ClearPlaceholders(s);
  ShowPhaseCaption(s, s.texts.prgFiles);
  ProcessFiles(s);
  ClearPlaceholders(s);
  ShowPhaseCaption(s, s.texts.prgLinks);
  ProcessLinks(s);
  ClearPlaceholders(s);
  ShowPhaseCaption(s, s.texts.prgRegistry);
  ProcessRegistry(s);
  UpdateComplete(s);

  if (writeBack) {
    bool cleaned = false;
    if (s.complete) {
      const int32_t stayBefore = s.stayCount;
      ProcessSharedLeftovers(s);
      ProcessUserRegistry(s);
      // Decided again after the per-user pass: entries that stayed there must reach the log.
      UpdateComplete(s);
      s.complete = s.complete && !s.cancelled && s.stayCount == stayBefore;
      if (s.complete) {
        // The log goes first: its folder may be one of those removed now.
        DeleteLogFile(s);
        MergeFolders(s);
        CleanupFoldersAndKeys(s);
        cleaned = true;
      }
    } else if (s.extendedRun) {
      ProcessUserRegistry(s);
      CleanupExtendedRun(s);
    }
    if (!cleaned) RewriteLog(s);
  }
  s.remainListsEmpty = s.remainLists.Empty();

  if (!s.cancelled) {
    if (s.visible)
      ShowEndMessage(s);
    else
      s.finished = true;
    return;
  }
  s.logLists = s.remainLists;
  if (s.ui) s.ui->RunCancelled(s);
}

}  // namespace tideout
