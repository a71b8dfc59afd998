// The removal engine: files, links and registry values of the installation log removed in three
// phases, with shared-file counts, COM unregistration, questions on errors and the end message.
#include "uninstaller/removal.h"

#include <algorithm>
#include <set>
#include <vector>

#include <sddl.h>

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

// The three kinds of entries: each kind's list in the run's lists (TLogLists) and the marks of its
// entries that the custom selection left out (TRecorded).
struct TKindLists {
  wchar_t kind;  // 'F' files, 'L' links, 'R' registry entries
  std::string TLogLists::*list;
  std::vector<bool> TRecorded::*leftOut;
};
constexpr TKindLists kKinds[] = {
    {L'F', &TLogLists::files, &TRecorded::remainFiles},
    {L'L', &TLogLists::links, &TRecorded::remainLinks},
    {L'R', &TLogLists::registry, &TRecorded::remainRegistry},
};

// The kind of identity a list's entries are compared by: files and links by their files ('F'),
// registry entries by key and value name ('R').
wchar_t IdentityKind(wchar_t kind) { return kind == L'R' ? L'R' : L'F'; }

// The place of the first item of the list at or after `from` whose identity is the entry's (empty
// items never match); npos when there is none. `end` receives the item's end.
size_t FindSame(const TUninstallState& s, std::string_view list, size_t from, wchar_t kind,
                const std::wstring& id, size_t& end) {
  while (from <= list.size()) {
    end = std::min(list.find("\r\n", from), list.size());
    const std::string_view item = list.substr(from, end - from);
    if (!item.empty()) {
      const std::wstring* known = KnownIdentity(s, kind, item);
      if (SameIdentity(kind, id, known ? *known : EntryIdentity(s, kind, item))) return from;
    }
    from = end + 2;
  }
  return std::string_view::npos;
}

// Takes every item that names what `entry` names out of the list (EntryIdentity of that kind): a
// file's count is released once, whatever number of items name it. The items (CR LF between
// them), or empty.
std::string Consume(const TUninstallState& s, std::string& list, std::string_view entry,
                    wchar_t kind = L'F') {
  if (list.empty()) return {};
  kind = IdentityKind(kind);
  const std::wstring id = EntryIdentity(s, kind, entry);
  // No list holds more items of a file than the most one held when the log was read.
  int32_t limit = 0, taken = 0;  // 0: no limit known
  if (kind == L'F')
    if (const auto most = s.fileIdentityMost.find(id); most != s.fileIdentityMost.end())
      limit = most->second;
  std::string items, kept;
  size_t pos = 0, end = 0, start = 0;
  bool found = false;
  while ((limit == 0 || taken < limit) &&
         (start = FindSame(s, list, pos, kind, id, end)) != std::string_view::npos) {
    ++taken;
    found = true;
    // The text before the item stays as it was; the item and one separator go.
    kept.append(list, pos, start - pos);
    if (!items.empty()) items += "\r\n";
    items.append(list, start, end - start);
    pos = end + 2;
  }
  if (!found) return {};
  if (pos < list.size()) kept.append(list, pos, std::string::npos);
  // A separator left at the end when the last item went.
  if (kept.size() >= 2 && kept.ends_with("\r\n") && pos >= list.size())
    kept.resize(kept.size() - 2);
  list = std::move(kept);
  return items;
}

std::string NameEntry(std::string_view name) { return "Name=" + std::string(name); }

// A file or link of the log that may be acted on: a safe absolute path that names a file, not a
// root.
bool SafeFileName(const std::string& name) {
  return LogPathIsSafe(name) && !PathFileName(name).empty();
}

// True when the list holds an item that the entry would consume.
bool Listed(const TUninstallState& s, const std::string& list, std::string_view entry,
            wchar_t kind = L'F') {
  if (list.empty()) return false;
  kind = IdentityKind(kind);
  size_t end = 0;
  return FindSame(s, list, 0, kind, EntryIdentity(s, kind, entry), end) != std::string_view::npos;
}

// The field that marks an item (or in a log of the older format, an entry) whose count a run
// released and did not give back (its file was gone): no later run releases it again.
constexpr std::string_view kReleasedField = "Released";

// True when one of the items (CR LF between them) is so marked.
bool ReleasedBefore(std::string_view items) {
  bool any = false;
  LstForEach(
      items, 0,
      [&](std::string_view item, int32_t) {
        any = !EntryGetField(item, kReleasedField).empty();
        return !any;
      },
      LstLines);
  return any;
}

// The items, each marked as having released its count.
std::string MarkedReleased(std::string_view items) {
  if (items.empty() || items == "\x04") return std::string(items);
  std::string out;
  LstForEach(
      items, 0,
      [&](std::string_view item, int32_t) {
        std::string marked(item);
        if (EntryGetField(marked, kReleasedField).empty())
          EntrySetField(marked, kReleasedField, "1");
        LstAddItem(out, marked, lfAppend | lfNoLookup, LstLines);
        return true;
      },
      LstLines);
  return out;
}

void AppendItem(std::string& list, std::string_view item) {
  if (item.empty() || item == "\x04") return;
  LstAddItem(list, item, lfAppend | lfNoLookup, LstLines);
}

bool Marked(const std::vector<bool>& marks, int32_t index) {
  return index >= 0 && size_t(index) < marks.size() && marks[size_t(index)];
}

void Mark(std::vector<bool>& marks, int32_t index) {
  if (index < 0) return;
  if (marks.size() <= size_t(index)) marks.resize(size_t(index) + 1, false);
  marks[size_t(index)] = true;
}

// The log file itself, named by an entry: the run holds it, and it goes at the end of a complete
// run. Two names of one file are found by the file's identity (an index of 0 volume counts as any
// volume: Wine gives none for a file renamed while open).
bool IsLogItself(const TUninstallState& s, const std::string& name) {
  if (!s.logHold) return false;
  const bool shortName =
      name.find('~') != std::string::npos || s.logPath.find('~') != std::string::npos;
  if (!shortName && !EqualNoCase(PathFileName(name), PathFileName(s.logPath))) return false;
  const THandle other(CreateFileA(name.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION a, b;
  if (!other || !GetFileInformationByHandle(s.logHold.Get(), &a) ||
      !GetFileInformationByHandle(other.Get(), &b))
    return false;
  return a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow &&
         (a.dwVolumeSerialNumber == b.dwVolumeSerialNumber || a.dwVolumeSerialNumber == 0 ||
          b.dwVolumeSerialNumber == 0);
}

// A file or link entry the passes act on: a safe name that is not the log, nor a file that the
// text of the shared lists names beside the items the reader took (counted for other products).
bool ActsOnFile(const TUninstallState& s, const std::string& name) {
  return !name.empty() && SafeFileName(name) && !IsLogItself(s, name) &&
         !NamedByUntakenSharedItem(s, name);
}

// The key of a file ('F'), link ('L') or registry value ('R') in countDecided: the kind and the
// entry's identity (a file or link by the file it names, a value by its key and name).
std::wstring EntryCountedKey(const TUninstallState& s, wchar_t kind, std::string_view entry) {
  return kind + EntryIdentity(s, IdentityKind(kind), entry);
}

// An entry that leaves the log with an earlier one of its file, link or value takes along the items
// of the shared lists still left that name it.
void TakeItemsAlong(TUninstallState& s, wchar_t kind, std::string_view entry,
                    std::string& mixedList) {
  if (kind == L'F') Consume(s, s.sharedDllList, entry);
  Consume(s, mixedList, entry, kind);
}

// A second entry of a file, link or value whose count an earlier entry of this run released or
// kept follows that entry: it stays with it, or leaves the log with it (taking any item of the
// shared lists still left along), and releases nothing. True when the entry was decided so. The
// per-user pass follows the phases' decisions too: a value of both registry lists is one value.
bool FollowsEarlierEntry(TUninstallState& s, wchar_t kind, std::string& mixedList) {
  const auto it = s.countDecided.find(EntryCountedKey(s, kind, s.currentEntry));
  if (it == s.countDecided.end()) return false;
  // The per-user pass's entries stay in the log for the other users' runs, with their items.
  if (it->second)
    KeepCurrentEntry(s);
  else if (!s.perUserPass)
    TakeItemsAlong(s, kind, s.currentEntry, mixedList);
  return true;
}

// Whether the current entry stays because a name beside what the reader took is still there: in
// its own text, in the items of the shared lists taken with it (which leave the log with it), or in
// `more`, items it is about to take. Asked before anything is deleted, so that an entry that stays
// keeps what it names, its count included.
bool EntryNameStays(const TUninstallState& s, std::string_view more = {}) {
  const TReleased& r = s.released;
  return UntakenNameStays(s, s.currentEntry) || UntakenNameStays(s, r.sharedDllItems) ||
         UntakenNameStays(s, r.mixedItems) || UntakenNameStays(s, r.serverItems) ||
         UntakenNameStays(s, more);
}

// A registry entry the passes act on: a key, no NUL byte in it or its value name, and not an entry
// of all users while other users remain.
bool ActsOnRegistry(std::string_view entry, bool lastUser) {
  const std::string key = EntryGetKey(entry), name = EntryGetField(entry, "Name");
  const uint32_t mode = EntryGetInstMode(entry);
  if (key.empty() || key.find('\0') != std::string::npos || name.find('\0') != std::string::npos)
    return false;
  return !((mode & imAllUsers) && !(mode & imAllUsersForce) && !lastUser);
}

// This user's SID as text; empty when it cannot be read.
std::string CurrentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  const THandle owned(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buf(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, buf.data(), size, &size)) return {};
  LPSTR text = nullptr;
  if (!ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &text))
    return {};
  std::string sid(text);
  LocalFree(text);
  return sid;
}

// Walks a list for a record: an entry for which `releases` holds is marked (it may lower a count in
// this run) and left out of `kept`; any other is appended to it. True when one was marked.
bool RecordEntries(const std::string& list, std::string& kept, std::vector<bool>& marked,
                   const std::function<bool(const std::string& entry)>& releases) {
  bool any = false;
  LstForEach(
      list, 0,
      [&](std::string_view item, int32_t index) {
        const std::string entry(item);
        if (releases(entry)) {
          Mark(marked, index);
          any = true;
        } else {
          LstAddItem(kept, entry, lfAppend | lfNoLookup, LstLines);
        }
        return true;
      },
      LstLines);
  return any;
}

// The files, links and values a record takes out with the entries that release their counts: a
// later entry of one of them follows the first, and is recorded with it.
class TReleasing {
 public:
  // True when the entry of that key releases a count (`counted`), or follows one that does.
  bool operator()(const std::wstring& key, bool counted) {
    if (counted) keys_.insert(key);
    return counted || keys_.contains(key);
  }
  bool Has(const std::wstring& key) const { return keys_.contains(key); }

 private:
  std::set<std::wstring> keys_;
};

// The entries of the three phases that lower a count (a shared DLL item, or in a legacy log every
// file; a mixed item), found as the phases will find them: the log is recorded without them and
// every item that names what they count (the shared lists' items of that file, link or value, the
// later entries of it, the entries of it that the custom selection left out, a per-user entry of
// that value) before the Files phase, and only they may lower a count. When the record cannot be
// made, none may: they stay in the log with their counts, as errors.
void RecordPhaseReleases(TUninstallState& s) {
  TLogContent c = CurrentLogContent(s);
  TRecorded marks;
  TReleasing releasing;
  auto file = [&](const std::string& entry) {
    const std::string name = EntryGetField(entry, "Name");
    if (!ActsOnFile(s, name)) return false;
    const bool shared = !Consume(s, c.sharedDll, entry).empty() || s.legacy;
    const bool mixed = !Consume(s, c.mixed.files, entry).empty();
    return releasing(EntryCountedKey(s, L'F', entry), shared || mixed);
  };
  auto link = [&](const std::string& entry) {
    const std::string name = EntryGetField(entry, "Name");
    return ActsOnFile(s, name) &&
           releasing(EntryCountedKey(s, L'L', entry), !Consume(s, c.mixed.links, entry).empty());
  };
  std::string userItems;
  auto value = [&](const std::string& entry) {
    if (!ActsOnRegistry(entry, s.lastUser)) return false;
    const std::string items = Consume(s, c.mixed.registry, entry, L'R');
    if (!releasing(EntryCountedKey(s, L'R', entry), !items.empty())) return false;
    // A per-user entry of the value stays for the other users' runs, which remove their own values
    // as the count decides: the value's items stay with it, recorded as released.
    if (Listed(s, s.userRegistry, entry, L'R')) AppendItem(userItems, MarkedReleased(items));
    return true;
  };
  TLogLists walked;  // the entries of the remove lists that release nothing
  bool any = RecordEntries(s.removeLists.files, walked.files, marks.files, file);
  any = RecordEntries(s.removeLists.links, walked.links, marks.links, link) || any;
  any = RecordEntries(s.removeLists.registry, walked.registry, marks.registry, value) || any;
  AppendItem(c.mixed.registry, userItems);
  // The entries that the custom selection left out stay, but for those of what an entry recorded
  // here releases: they follow it (FollowReleasedEntries).
  for (const TKindLists& k : kKinds) {
    std::string& recorded = c.uninstall.*k.list;
    recorded.clear();
    RecordEntries(s.remainLists.*k.list, recorded, marks.*k.leftOut, [&](const std::string& entry) {
      const bool acts = k.kind == L'R' ? ActsOnRegistry(entry, s.lastUser)
                                       : ActsOnFile(s, EntryGetField(entry, "Name"));
      return acts && releasing.Has(EntryCountedKey(s, k.kind, entry));
    });
    if (const std::string& w = walked.*k.list; !w.empty())
      LstAddItem(recorded, w, lfAppend | lfNoLookup, LstLines);
  }
  s.recorded = TRecorded{};
  if (any && RecordLog(s, c)) s.recorded = std::move(marks);
}

// The same for the final passes: the leftover pass of a complete run, and the per-user pass with
// this user's share of the UserCount, whose release the log records by the user's SID (every user
// of the product releases one share, once).
void RecordFinalReleases(TUninstallState& s, bool leftovers) {
  TLogContent c = CurrentLogContent(s);
  TRecorded marks;
  bool any = false;
  if (leftovers) {
    c.sharedDll.clear();
    LstForEach(
        s.sharedDllList, 0,
        [&](std::string_view item, int32_t index) {
          if (ActsOnFile(s, EntryGetField(item, "Name"))) {
            Consume(s, c.mixed.files, item);
            Mark(marks.leftovers, index);
            any = true;
          } else {
            LstAddItem(c.sharedDll, item, lfAppend | lfNoLookup, LstLines);
          }
          return true;
        },
        LstLines);
  }
  // The per-user entries that release a count: their items (and those of the later entries of
  // their values) are recorded as released, so that no later run releases the count again. The
  // entries stay for the other users' runs, which remove their own values as the count decides.
  // Whether the pass acts on an entry of all users is known only after the release: every such
  // entry is taken as acted on, so that its item is recorded too.
  s.userRegistry = LogGetValue(s.logText, lsUninstallReg, "Registry");
  TReleasing releasing;
  std::string released;
  auto value = [&](const std::string& entry) {
    const std::string items = Consume(s, c.mixed.registry, entry, L'R');
    AppendItem(released, MarkedReleased(items));
    return ActsOnRegistry(entry, true) &&
           releasing(EntryCountedKey(s, L'R', entry), !items.empty());
  };
  std::string unmarked;
  if (RecordEntries(s.userRegistry, unmarked, marks.userRegistry, value)) any = true;
  AppendItem(c.mixed.registry, released);
  // A product without a UserCount has no share to release.
  const bool counted =
      !s.productKeyPath.empty() && RegValueExists(nullptr, s.productKeyPath, "UserCount");
  const std::string sid = counted ? CurrentUserSid() : std::string();
  const std::string users = LogGetValue(s.logText, lsUninstallReg, kUsersReleasedKey);
  if (!sid.empty() && LstFind(users, sid, 0, LstLines) < 0) {
    c.writeUsers = true;
    c.usersReleased = users;
    LstAddItem(c.usersReleased, sid, lfAppend | lfNoLookup, LstLines);
    marks.userCount = true;
    any = true;
  }
  s.recorded = TRecorded{};
  if (any && RecordLog(s, c)) s.recorded = std::move(marks);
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

// Releases one count of a file or link, once, under the first of its names that holds one: the
// entry's spelling, the spellings of the items taken with it, the spellings of the file's other
// entries and items in the log as read, and the file's full long name as the system resolved it
// when the log was read. `spelling` receives the name released under. The
// count's end (crLast) stands only while none of the other names holds a count; else the file is
// still counted (crUsed). `releasedBefore`: an earlier run released the count and did not give it
// back; nothing is released again, and the names are only looked at. Where no name holds a count
// (crNone), `doubt` is set unless the entry and its items spell the file as the system does, letter
// case aside: another product may count it under that other spelling.
int32_t ReleaseFileCount(const TUninstallState& s, std::string_view key, const std::string& name,
                         const std::string& items, bool releasedBefore, bool& changed,
                         std::string& spelling, bool& doubt) {
  changed = false;
  doubt = false;
  spelling = name;
  std::vector<std::string> names;
  auto add = [&](const std::string& n) {
    if (!n.empty() && n.find('\0') == std::string::npos &&
        std::find(names.begin(), names.end(), n) == names.end())
      names.push_back(n);
  };
  add(name);
  LstForEach(
      items, 0,
      [&](std::string_view item, int32_t) {
        add(EntryGetField(item, "Name"));
        return true;
      },
      LstLines);
  const size_t logged = names.size();
  const std::wstring system = NameSystemName(s, name);
  // The other entries and items of the file, kept in the log or not, may hold a count too.
  if (const auto other = s.fileSpellings.find(UpperText(system)); other != s.fileSpellings.end())
    for (const std::string& n : other->second) add(n);
  const std::string systemText = WideToAnsi(system);
  const bool systemNamed = !system.empty() && TextToWide(systemText, CP_ACP) == system;
  if (systemNamed) add(systemText);
  int32_t r = crNone;
  size_t at = names.size();
  for (size_t i = 0; !releasedBefore && i < names.size() && r == crNone; ++i) {
    r = SharedCountRelease(key, names[i], &changed);
    if (r != crNone) {
      at = i;
      spelling = names[i];
    }
  }
  if (r == crLast || r == crNone) {
    for (size_t i = 0; i < names.size(); ++i)
      if (i != at && !SharedCountPeekIsLast(key, names[i])) return crUsed;
  }
  if (r != crNone) return r;
  const std::wstring systemKey = UpperText(system);
  for (size_t i = 0; i < logged; ++i)
    if (!systemNamed || UpperText(TextToWide(names[i], CP_ACP)) != systemKey) doubt = true;
  return r;
}

// The mixed-count decision of one entry: true when it may be removed.
bool MixedOk(TUninstallState& s, std::string& mixedList, std::string_view valueName) {
  const wchar_t kind = &mixedList == &s.mixedLists.links      ? L'L'
                       : &mixedList == &s.mixedLists.registry ? L'R'
                                                              : L'F';
  std::string items = Consume(s, mixedList, s.currentEntry, kind);
  if (items.empty()) return true;
  s.countedKey = EntryCountedKey(s, kind, s.currentEntry);
  s.released.mixedItems = items;
  s.released.mixedList = &mixedList;
  bool changed = false, doubt = false;
  int32_t r = crNone;
  if (kind != L'R')
    r = ReleaseFileCount(s, kSharedMixedKey, std::string(valueName), items, ReleasedBefore(items),
                         changed, s.released.mixedName, doubt);
  else if (!ReleasedBefore(items))
    r = SharedCountRelease(kSharedMixedKey, valueName, &changed);
  else  // released by an earlier run: only looked at
    r = SharedCountPeekIsLast(kSharedMixedKey, valueName) ? crNone : crUsed;
  if (kind == L'R') s.released.mixedName = std::string(valueName);
  s.released.mixedCount = changed;
  s.released.inDoubt = s.released.inDoubt || doubt;
  if (doubt) return false;
  return r == crLast || r == crNone || !(s.currentInstMode & imMixedCounted);
}

// Puts back what the current entry released: counts and consumed list items. A file or link that
// is gone gets no count back (nothing is left for it to count): its items go back marked as
// released, so that no later run releases that count again, whatever keeps them in the log. True
// when the SharedDLLs count so stays released.
bool GiveBack(TUninstallState& s) {
  TReleased& r = s.released;
  const bool value = r.mixedList == &s.mixedLists.registry;
  const bool fileThere = (r.sharedCount || (r.mixedCount && !value)) && !FileGone(s.currentName);
  if (r.sharedCount && fileThere) SharedCountGiveBack(kSharedDllsKey, r.sharedName);
  if (r.mixedCount && (value || fileThere)) SharedCountGiveBack(kSharedMixedKey, r.mixedName);
  const bool sharedStays = r.sharedCount && !fileThere;
  const bool mixedStays = r.mixedCount && !value && !fileThere;
  AppendItem(s.sharedDllList, sharedStays ? MarkedReleased(r.sharedDllItems) : r.sharedDllItems);
  AppendItem(s.serverList, r.serverItems);
  if (r.mixedList)
    AppendItem(*r.mixedList, mixedStays ? MarkedReleased(r.mixedItems) : r.mixedItems);
  r = TReleased{};
  return sharedStays;
}

// Notes what the current entry, which leaves the log, took with it from the shared lists, each item
// marked where the entry released its count (KeepLeftItems).
void NoteLeftItems(TUninstallState& s) {
  TReleased left = s.released;
  // A value that a per-user entry names too stays in the log for the other users' runs: so do its
  // items, now.
  if (left.mixedList == &s.mixedLists.registry && Listed(s, s.userRegistry, s.currentEntry, L'R')) {
    AppendItem(*left.mixedList,
               left.mixedCount ? MarkedReleased(left.mixedItems) : left.mixedItems);
    left.mixedItems.clear();
  }
  s.leftItems.emplace(s.countedKey, std::move(left));
}

// An entry that stays in the log (a cancelled run, a path it cannot look along) while an earlier
// entry of its file, link or value took the shared lists' items out of the log with it: the items
// go back to their lists, once, as that entry left them. True when that entry released the file's
// SharedDLLs count.
bool KeepLeftItems(TUninstallState& s) {
  if (s.leftItems.empty() || !s.currentRemain) return false;
  const wchar_t kind = s.currentRemain == &s.remainLists.files   ? L'F'
                       : s.currentRemain == &s.remainLists.links ? L'L'
                                                                 : L'R';
  const auto it = s.leftItems.find(EntryCountedKey(s, kind, s.currentEntry));
  if (it == s.leftItems.end()) return false;
  TReleased& left = it->second;
  AppendItem(s.sharedDllList,
             left.sharedCount ? MarkedReleased(left.sharedDllItems) : left.sharedDllItems);
  if (left.mixedList)
    AppendItem(*left.mixedList,
               left.mixedCount ? MarkedReleased(left.mixedItems) : left.mixedItems);
  left.sharedDllItems.clear();
  left.mixedItems.clear();
  return left.sharedCount;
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
  s.leftoverPass = true;
  ForEachEntry(s, items, [&] {
    s.currentName = EntryGetField(s.currentEntry, "Name");
    // A nameless item, and one naming the log, which goes at the end of the run, are dropped.
    if (s.currentName.empty() || (SafeFileName(s.currentName) && IsLogItself(s, s.currentName))) {
      Consume(s, s.sharedDllList, s.currentEntry);
      return;
    }
    if (!SafeFileName(s.currentName) ||
        (LinksOnPath(s, s.currentName) & (plThroughLink | plCannotLook))) {
      // Not acted on; it stays in the log.
      ++s.stayCount;
      return;
    }
    // A file that an entry of this run decided: the item follows it.
    if (const auto it = s.countDecided.find(EntryCountedKey(s, L'F', s.currentEntry));
        it != s.countDecided.end()) {
      if (it->second)
        ++s.stayCount;
      else
        Consume(s, s.sharedDllList, s.currentEntry);
      return;
    }
    s.mayRelease = Marked(s.recorded.leftovers, s.currentIndex);
    const uint32_t r = ProcessFileEntry(s);
    // Not recorded before: the item and its count stay for a later run.
    if (r & frNotRecorded) {
      ++s.stayCount;
      return;
    }
    // A file that stays after its deletion, or whose count cannot be told, gets its count and its
    // items back, and counts as not removed; one kept by its counts leaves the log as the counts
    // decided, unless a name that the items taken with it name beside what the reader took is still
    // there.
    const bool kept = (r & (frStillThere | frInDoubt | frNameStays)) || EntryNameStays(s);
    if (!s.countedKey.empty()) s.countDecided.emplace(s.countedKey, kept);
    if (kept) {
      ++s.stayCount;
      GiveBack(s);
    }
  });
  s.leftoverPass = false;
}

// The phases' entries: after the handler, an entry that would leave the log stays when a path its
// text, or the text of a shared item taken with it, names beside what the reader took is still
// there (a field the reader did not read, a name read as UTF-8). An entry that took a count's item
// decides for later entries of the same file, link or value.
void ForEachPhaseEntry(TUninstallState& s, const std::string& list,
                       const std::vector<bool>& recorded, const std::function<void()>& handler) {
  ForEachEntry(s, list, [&] {
    s.mayRelease = Marked(recorded, s.currentIndex);
    handler();
    // The items of the shared lists taken with the entry leave the log under the same rule.
    if (!s.entryKept && !s.cancelled && EntryNameStays(s)) KeepCurrentEntry(s);
    if (!s.countedKey.empty()) {
      s.countDecided.emplace(s.countedKey, s.entryKept);
      if (!s.entryKept) NoteLeftItems(s);
    }
  });
}

// The entries that the custom selection left out, and that the record before the releases took out
// with an entry releasing their file, link or value, follow its decision as later entries do: they
// leave the log with it, or stay with it (and stay where it was not decided).
void FollowReleasedEntries(TUninstallState& s) {
  for (const TKindLists& k : kKinds) {
    std::string& remain = s.remainLists.*k.list;
    const std::vector<bool>& marked = s.recorded.*k.leftOut;
    std::string kept;
    LstForEach(
        remain, 0,
        [&](std::string_view entry, int32_t index) {
          const auto it = Marked(marked, index)
                              ? s.countDecided.find(EntryCountedKey(s, k.kind, entry))
                              : s.countDecided.end();
          if (it != s.countDecided.end() && !it->second)
            TakeItemsAlong(s, k.kind, entry, s.mixedLists.*k.list);
          else
            LstAddItem(kept, entry, lfAppend | lfNoLookup, LstLines);
          return true;
        },
        LstLines);
    remain = std::move(kept);
  }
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
      [&](std::string_view entry, int32_t index) {
        s.currentEntry = std::string(entry);
        s.currentIndex = index;
        s.currentInstMode = EntryGetInstMode(entry);
        s.currentName.clear();
        s.entryKept = false;
        s.mayRelease = false;
        s.released = TReleased{};
        s.countedKey.clear();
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

bool SharedCountPeekIsLast(std::string_view key, std::string_view name) {
  TKInfo info;
  RegFillInfo(nullptr, key, name, info, 0, 0);
  if (!info.root) return true;
  LONG rc = RegOpenKeyExA(info.root, info.keyPath.c_str(), 0, KEY_QUERY_VALUE, &info.key);
  if (rc == ERROR_FILE_NOT_FOUND) return true;
  if (rc != ERROR_SUCCESS) return false;
  const TRegKey owned(info.key);
  DWORD type = 0, value = 0, size = sizeof value;
  rc = RegQueryValueExA(info.key, info.valueName.c_str(), nullptr, &type,
                        reinterpret_cast<BYTE*>(&value), &size);
  if (rc == ERROR_FILE_NOT_FOUND) return true;
  return rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value && int32_t(value) <= 0;
}

bool SharedDllRelease(TUninstallState& s, std::string_view name, uint32_t instMode) {
  bool changed = false, doubt = false;
  // In a log of the older format the entry itself may carry the mark.
  const bool before =
      ReleasedBefore(s.released.sharedDllItems) || (s.legacy && ReleasedBefore(s.currentEntry));
  const int32_t r =
      ReleaseFileCount(s, kSharedDllsKey, std::string(name), s.released.sharedDllItems, before,
                       changed, s.released.sharedName, doubt);
  s.released.sharedCount = changed;
  s.released.inDoubt = s.released.inDoubt || doubt;
  if (doubt || r == crUsed) return false;
  if (r == crNone) return true;
  if ((instMode & imNoDllQuestion) || !s.visible) return true;
  if (s.leftoverPass || !s.ui) return false;
  return s.ui->AskYesNo(s, "DLGDLLREMOVE");
}

// ---- Entries
// -------------------------------------------------------------------------------------

void KeepCurrentEntry(TUninstallState& s) {
  ++s.stayCount;
  s.entryKept = true;
  // In a log of the older format the entry itself holds its SharedDLLs count: marked as released
  // when the count is not given back, or when an earlier entry of its file released it and left.
  bool released = GiveBack(s) && s.legacy;
  if (s.countedKey.empty() && KeepLeftItems(s) && s.legacy) released = true;
  if (s.currentRemain)
    LstAddItem(*s.currentRemain, released ? MarkedReleased(s.currentEntry) : s.currentEntry,
               lfAppend | lfNoLookup, LstLines);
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
  std::string server = Consume(s, s.serverList, NameEntry(path));
  if (!server.empty()) s.released.serverItems = server;
  if (!server.empty() || (s.legacy && (EqualNoCase(ext, "ocx") || EqualNoCase(ext, "dll"))))
    DllRegister(path, false);
  FileDelete(path);
  DeleteHelpCompanions(base, ext, kHelpGroups);
}

uint32_t ProcessFileEntry(TUninstallState& s) {
  const std::string name = s.currentName;
  // A count is lowered only for an entry that the log on disk no longer records.
  if (!s.mayRelease && (s.legacy || Listed(s, s.sharedDllList, s.currentEntry) ||
                        Listed(s, s.mixedLists.files, s.currentEntry)))
    return frNotRecorded;
  bool mayRemove = true;
  std::string shared = Consume(s, s.sharedDllList, s.currentEntry);
  if (!shared.empty()) s.released.sharedDllItems = shared;
  if (!shared.empty() || s.legacy) {
    s.countedKey = EntryCountedKey(s, L'F', s.currentEntry);
    mayRemove = SharedDllRelease(s, name, s.currentInstMode);
  }
  bool mixedOk = MixedOk(s, s.mixedLists.files, name);
  if (s.released.inDoubt) return frInDoubt;
  uint32_t r = (mayRemove ? 0u : frKeptByCount) | (mixedOk ? 0u : frKeptByMixed);
  if (r) return r;
  // Decided before the file goes: its server item is about to be taken with it.
  std::string servers = s.serverList;
  if (EntryNameStays(s, Consume(s, servers, NameEntry(name)))) return frNameStays;
  DeleteInstalledFile(s, name);
  // Only a file that is really gone leaves the log: a look that fails (a path the ANSI calls cannot
  // reach) proves nothing, and a folder named as a file is not a removed file.
  return FileGone(name) ? 0u : frStillThere;
}

void ProcessFiles(TUninstallState& s) {
  s.currentRemain = &s.remainLists.files;
  ForEachPhaseEntry(s, s.removeLists.files, s.recorded.files, [&] {
    if (s.cancelled) return KeepCurrentEntry(s);
    StepProgress(s);
    s.currentName = EntryGetField(s.currentEntry, "Name");
    s.filePlaceholder = PathFileName(s.currentName);
    if (s.currentName.empty()) return;
    // A relative path, "..", a wildcard or a device name is never acted on: the entry stays.
    if (!SafeFileName(s.currentName)) return KeepCurrentEntry(s);
    // The log itself goes at the end of a complete run, or is written again.
    if (IsLogItself(s, s.currentName)) return;
    // Nothing is done through a link: the entry stays. Where the run cannot look along the path, it
    // cannot tell: the file counts as not removed.
    const uint32_t links = LinksOnPath(s, s.currentName);
    if (links & plThroughLink) return KeepCurrentEntry(s);
    if (links & plCannotLook) return AskRemoveError(s, "DLGERRREMOVE");
    // A file counted for other products in a shared item the reader did not take is never
    // deleted: its count cannot be told.
    if (NamedByUntakenSharedItem(s, s.currentName)) return KeepCurrentEntry(s);
    if (FollowsEarlierEntry(s, L'F', s.mixedLists.files)) return;
    uint32_t r = ProcessFileEntry(s);
    if (r & (frNotRecorded | frInDoubt | frNameStays)) return KeepCurrentEntry(s);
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
  ForEachPhaseEntry(s, s.removeLists.links, s.recorded.links, [&] {
    if (s.cancelled) return KeepCurrentEntry(s);
    StepProgress(s);
    s.currentName = EntryGetField(s.currentEntry, "Name");
    if (s.currentName.empty()) return;
    if (!SafeFileName(s.currentName)) return KeepCurrentEntry(s);
    if (IsLogItself(s, s.currentName)) return;
    if (LinksOnPath(s, s.currentName) & (plThroughLink | plCannotLook)) return KeepCurrentEntry(s);
    if (NamedByUntakenSharedItem(s, s.currentName)) return KeepCurrentEntry(s);
    if (FollowsEarlierEntry(s, L'L', s.mixedLists.links)) return;
    if (!s.mayRelease && Listed(s, s.mixedLists.links, s.currentEntry)) return KeepCurrentEntry(s);
    if (!MixedOk(s, s.mixedLists.links, s.currentName)) {
      if (s.released.inDoubt) KeepCurrentEntry(s);
      return;
    }
    if (EntryNameStays(s)) return KeepCurrentEntry(s);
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
  const std::string key = EntryGetKey(s.currentEntry);
  s.currentName = EntryGetField(s.currentEntry, "Name");
  s.registryPlaceholder = key + "\\" + s.currentName;
  if (key.empty()) return;
  // A NUL byte would cut the key or value name the registry calls see: not acted on, it stays.
  if (key.find('\0') != std::string::npos || s.currentName.find('\0') != std::string::npos)
    return KeepCurrentEntry(s);
  if (!ActsOnRegistry(s.currentEntry, s.lastUser)) return;
  if (FollowsEarlierEntry(s, L'R', s.mixedLists.registry)) return;
  // The same value name under another key is another value: registry items match by both; an
  // item that names no key matches by the value name alone.
  if (!s.mayRelease && Listed(s, s.mixedLists.registry, s.currentEntry, L'R'))
    return KeepCurrentEntry(s);
  if (!MixedOk(s, s.mixedLists.registry, s.registryPlaceholder)) return;
  if (EntryNameStays(s)) return KeepCurrentEntry(s);
  RegDeleteValueStr(nullptr, key, s.currentName);
  if (RegValueExists(nullptr, key, s.currentName)) AskRemoveError(s, "DLGERRREMOVEREG");
  if (s.legacy || s.perUserPass) CollectKey(s, key, s.collected.registry);
}

void ProcessRegistry(TUninstallState& s) {
  s.perUserPass = false;
  s.currentRemain = &s.remainLists.registry;
  ForEachPhaseEntry(s, s.removeLists.registry, s.recorded.registry,
                    [&] { ProcessRegistryEntry(s); });
}

void ProcessUserRegistry(TUninstallState& s) {
  s.perUserPass = true;
  if (s.productKeyPath.empty() || !RegValueExists(nullptr, s.productKeyPath, "UserCount")) {
    // Without a product key (an empty Uninstall value) or a UserCount there is no share to
    // release: the last user.
    s.lastUser = true;
  } else if (s.recorded.userCount) {
    s.lastUser = SharedCountIsLast(s.productKeyPath, "UserCount");
  } else if (const std::string sid = CurrentUserSid();
             !sid.empty() && LstFind(LogGetValue(s.logText, lsUninstallReg, kUsersReleasedKey), sid,
                                     0, LstLines) >= 0) {
    // This user's share went in an earlier run.
    s.lastUser = SharedCountPeekIsLast(s.productKeyPath, "UserCount");
  } else {
    // Not recorded: the share stays for a later run, and so does the log.
    s.lastUser = false;
    ++s.stayCount;
  }
  s.currentRemain = &s.remainLists.registry;
  ForEachEntry(s, s.userRegistry, [&] {
    s.mayRelease = Marked(s.recorded.userRegistry, s.currentIndex);
    ProcessRegistryEntry(s);
    if (!s.countedKey.empty()) s.countDecided.emplace(s.countedKey, s.entryKept);
    // The entry stays in the log for the other users: so do its items, marked where this run
    // released the count.
    if (TReleased& r = s.released; r.mixedList) {
      AppendItem(*r.mixedList, r.mixedCount ? MarkedReleased(r.mixedItems) : r.mixedItems);
      r = TReleased{};
    }
  });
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
  s.countDecided.clear();
  s.leftItems.clear();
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
  // run deletes it, so that an interrupted run never loses the record of what is installed. What
  // the phases release is recorded first: the log on disk no longer holds those entries.
  s.recorded = TRecorded{};
  s.userRegistry = LogGetValue(s.logText, lsUninstallReg, "Registry");
  if (writeBack) RecordPhaseReleases(s);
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
  FollowReleasedEntries(s);
  UpdateComplete(s);

  if (writeBack) {
    bool cleaned = false;
    if (s.complete) {
      const int32_t stayBefore = s.stayCount;
      RecordFinalReleases(s, true);
      ProcessSharedLeftovers(s);
      ProcessUserRegistry(s);
      // Decided again after the per-user pass: entries that stayed there must reach the log.
      UpdateComplete(s);
      s.complete = s.complete && !s.cancelled && s.stayCount == stayBefore;
      // A path that the log's text names beside what the reader took, and that is still there,
      // keeps the log: the run decided nothing about it.
      if (s.complete && LogNameStays(s)) {
        ++s.stayCount;
        s.complete = false;
      }
      if (s.complete) {
        // The log goes first: its folder may be one of those removed now. One that cannot be
        // deleted stays as the records before the releases left it, and the run ends with the
        // error text.
        if (!DeleteLogFile(s)) {
          s.logWriteFailed = true;
          ++s.stayCount;
          s.complete = false;
        }
        MergeFolders(s);
        CleanupFoldersAndKeys(s);
        cleaned = true;
      }
    } else if (s.extendedRun) {
      RecordFinalReleases(s, false);
      ProcessUserRegistry(s);
      CleanupExtendedRun(s);
    }
    if (!cleaned) RewriteLog(s);
  }
  s.remainListsEmpty = s.remainLists.Empty();

  if (!s.cancelled) {
    // The run is over: another may take the log (a cancelled one goes back to the wizard, which
    // may start it again, and keeps it).
    ReleaseLog(s);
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
