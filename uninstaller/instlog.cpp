// The installation log: reading its lists, entries and texts, and writing back what a run left.
#include "uninstaller/instlog.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_map>
#include <vector>

#include "uninstaller/cleanup.h"
#include "uninstaller/support/filesut.h"
#include "uninstaller/support/listsut.h"
#include "uninstaller/support/regut.h"
#include "uninstaller/support/strings.h"

namespace tideout {

namespace {

constexpr std::array<std::string_view, 14> kSectionNames = {
    "ADDED",           "UPDATED",      "SKIPPED",           "CORRUPTED",         "OLD",
    "UNINSTALL",       "UNINSTALLREG", "FOLDERS",           "PENDING_REBOOT",    "REG_SHAREDDLL",
    "REG_SHAREDMIXED", "REG_SERVER",   "REG_SERVER_UPDATE", "REG_SHAREDDLL_ADJ",
};

// The sections of the table that record the installation's history: the run reads none of them.
constexpr std::string_view kUnusedSections[] = {
    "ADDED", "UPDATED",        "SKIPPED",           "CORRUPTED",
    "OLD",   "PENDING_REBOOT", "REG_SERVER_UPDATE", "REG_SHAREDDLL_ADJ",
};

// The top-level keys the run reads.
constexpr std::string_view kTopKeys[] = {"Path", "Start", "Signature", "Uninstall"};

// The section of the user interface's texts.
constexpr std::string_view kCommandsSection = "UNINSTALLCMD";

constexpr std::string_view kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// A component that names a device wherever it stands: CON, PRN, AUX, NUL, COM1..9, LPT1..9,
// CONIN$, CONOUT$, CLOCK$, also with an extension or trailing blanks.
bool IsDeviceName(std::string_view comp) {
  std::string_view base = comp.substr(0, comp.find('.'));
  while (!base.empty() && (base.back() == ' ')) base.remove_suffix(1);
  std::string u;
  for (char c : base) u += Upper(c);
  static constexpr std::string_view kPlain[] = {"CON",    "PRN",     "AUX",   "NUL",
                                                "CONIN$", "CONOUT$", "CLOCK$"};
  for (std::string_view d : kPlain)
    if (u == d) return true;
  return u.size() == 4 && (u.starts_with("COM") || u.starts_with("LPT")) && u[3] >= '1' &&
         u[3] <= '9';
}

// A component of dots and blanks only (".", "..", "...", ".. "): Windows reads it as this folder or
// a parent.
bool IsDotsName(std::string_view comp) {
  bool dot = false;
  for (char c : comp) {
    if (c == '.')
      dot = true;
    else if (c != ' ')
      return false;
  }
  return dot;
}

// The known section (the log's table or [UNINSTALLCMD]) whose header "[name]" begins the text;
// empty when there is none.
std::string_view KnownSectionAt(std::string_view text) {
  if (text.empty() || text.front() != '[') return {};
  const size_t close = text.find(']');
  if (close == std::string_view::npos) return {};
  const std::string_view name = text.substr(1, close - 1);
  if (EqualNoCase(name, kCommandsSection)) return kCommandsSection;
  for (std::string_view known : kSectionNames)
    if (EqualNoCase(name, known)) return known;
  return {};
}

inline bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 32; }

// The text after the blanks and byte-order marks that begin it.
std::string_view TrimLineStart(std::string_view line) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  for (;;) {
    while (!line.empty() && IsBlankByte(line.front())) line.remove_prefix(1);
    if (!line.starts_with(kBom)) return line;
    line.remove_prefix(kBom.size());
  }
}

// Calls fn with each line of the text, whatever ends it (CR LF, LF or CR alone): where the line
// starts, where its text starts after blanks and byte-order marks, and where it ends. A false from
// fn ends the walk.
void ForEachRawLine(const std::string& text,
                    const std::function<bool(size_t start, size_t first, size_t end)>& fn) {
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = std::string_view(text).substr(start, end - start);
    const size_t first = end - TrimLineStart(line).size();
    if (!fn(start, first, end) || end >= text.size()) return;
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

}  // namespace

bool LogHasSections(const std::string& text) {
  // Where the reader finds each known section: its header line's start and its body's start.
  struct Found {
    std::string_view name;
    int32_t headerPos;
    int32_t bodyStart;
  };
  std::vector<Found> found;
  auto locate = [&](std::string_view name) {
    TIniLocation loc;
    IniLocate(text, name, "", loc, &IniSynLogLists);
    found.push_back({name, loc.headerPos, loc.bodyStart});
  };
  for (std::string_view name : kSectionNames) locate(name);
  locate(kCommandsSection);
  if (std::none_of(found.begin(), found.end(), [](const Found& f) { return f.headerPos >= 0; }))
    return false;

  // Every header seen as the first text of a line ended by any line end (CR LF, LF or CR alone),
  // after blanks and byte-order marks, must be one the reader finds at that place, with the rest of
  // its line (a comment) on the reader's line too.
  bool asItStands = true;
  ForEachRawLine(text, [&](size_t /*start*/, size_t first, size_t end) {
    const std::string_view name = KnownSectionAt(std::string_view(text).substr(first, end - first));
    if (name.empty()) return true;
    const auto f =
        std::find_if(found.begin(), found.end(), [&](const Found& x) { return x.name == name; });
    // The reader's line starts after the last CR LF; before the header it holds only blanks
    // (not a CR, which the reader takes as no blank).
    const size_t crlf = first < 2 ? std::string::npos : text.rfind("\r\n", first - 2);
    const size_t lineStart = crlf == std::string::npos ? 0 : crlf + 2;
    asItStands = f->headerPos == int32_t(lineStart);
    for (size_t q = lineStart; asItStands && q < first; ++q)
      asItStands = IsBlankByte(text[q]) && text[q] != '\r';
    // After the header's line only blanks and line ends up to the reader's next line, where the
    // reader begins the section's body.
    for (size_t q = end; asItStands && q < size_t(f->bodyStart); ++q)
      asItStands = IsBlankByte(text[q]);
    return asItStands;
  });
  return asItStands;
}

bool LogTopKeysAsTheyStand(const std::string& text) {
  bool asTheyStand = true;
  ForEachRawLine(text, [&](size_t start, size_t first, size_t end) {
    const std::string_view line = std::string_view(text).substr(first, end - first);
    // The top level ends at the first section header, whatever ends its line.
    if (!line.empty() && line.front() == '[' && line.find(']') != std::string_view::npos)
      return false;
    const size_t eq = line.find('=');
    std::string_view key = line.substr(0, eq == std::string_view::npos ? 0 : eq);
    while (!key.empty() && IsBlankByte(key.back())) key.remove_suffix(1);
    for (std::string_view top : kTopKeys) {
      if (!EqualNoCase(key, top)) continue;
      // The reader reads the key from this line, the equals sign right after the name.
      TIniLocation loc;
      IniLocate(text, "", top, loc, &IniSynLogValues);
      asTheyStand = loc.lineStart == int32_t(start) && loc.valuePos == int32_t(first + eq + 1);
    }
    return asTheyStand;
  });
  return asTheyStand;
}

std::string_view LogSectionName(int32_t section) {
  if (section < 0 || section >= int32_t(kSectionNames.size())) return {};
  return kSectionNames[size_t(section)];
}

// ---- The raw-text rule
// ----------------------------------------------------------------------------

namespace {

inline bool IsAsciiLetter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}
inline bool IsAsciiAlnum(wchar_t c) { return IsAsciiLetter(c) || (c >= L'0' && c <= L'9'); }
inline bool IsPathSep(wchar_t c) { return c == L'\\' || c == L'/'; }
inline bool IsBlankWide(wchar_t c) { return c == L' ' || c == L'\t'; }

// Ends an item of the log's text: a line end, the field separator, a NUL byte, or a character that
// no name holds and that stands around names (a quote) or in messages.
inline bool IsItemEnd(wchar_t c) {
  return c == L'\r' || c == L'\n' || c == 4 || c == 0 || c == L'"' || c == L'<' || c == L'>' ||
         c == L'|';
}

// A path begins at i: a drive root ("C:\", "C:/") or a share ("\\server"), not inside a word or
// a path.
bool PathStartsAt(std::wstring_view t, size_t i) {
  if (i + 2 >= t.size()) return false;
  if (i > 0 && (IsAsciiAlnum(t[i - 1]) || IsPathSep(t[i - 1]))) return false;
  if (IsAsciiLetter(t[i]) && t[i + 1] == L':' && IsPathSep(t[i + 2])) return true;
  return t[i] == L'\\' && t[i + 1] == L'\\' && !IsItemEnd(t[i + 2]) && !IsPathSep(t[i + 2]) &&
         !IsBlankWide(t[i + 2]);
}

void ScanPaths(std::wstring_view t, const std::function<void(const std::wstring& path)>& fn) {
  for (size_t i = 0; i < t.size();) {
    if (!PathStartsAt(t, i)) {
      ++i;
      continue;
    }
    size_t e = i;
    while (e < t.size() && !IsItemEnd(t[e])) ++e;
    std::wstring_view path = t.substr(i, e - i);
    while (!path.empty() && IsBlankWide(path.back())) path.remove_suffix(1);
    fn(std::wstring(path));
    i = e;
  }
}

// Valid UTF-8 with at least one byte above 127: a log that an editor saved again as UTF-8.
bool IsUtf8Text(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) > 127; }) &&
         !TextToWide(text, CP_UTF8).empty();
}

// The text with F7 F7 read as the field separator 04, as a log of the older format means it.
std::string WithOlderSeparator(std::string_view text) {
  std::string t(text);
  StrReplaceAll(t, 0, -1, "\xF7\xF7", "\x04", 0);
  return t;
}

// Calls fn with each path a text of the log names, as the raw-text rule reads it (UTF-8 too when
// the log is, and in a log of the older format also with F7 F7 as the field separator).
void ForEachPathInLog(const TRunState& s, std::string_view text,
                      const std::function<void(const std::wstring& path)>& fn) {
  ForEachPathNamed(text, s.logUtf8, fn);
  if (s.signatureFormat < 2 && text.find("\xF7\xF7") != std::string_view::npos)
    ForEachPathNamed(WithOlderSeparator(text), s.logUtf8, fn);
}

// The parts of the log's text that say nothing about what to remove, as [begin, end) ranges in
// order: the texts of [UNINSTALLCMD] (messages), the sections that record the installation's
// history (found as the reader finds headers), and the values of the top-level keys the run does
// not read (an installer's own notes, its setup program).
std::vector<std::pair<size_t, size_t>> TextWithoutNames(const std::string& text) {
  std::vector<std::pair<size_t, size_t>> out;
  auto section = [&](std::string_view name, const TIniSyntax* syn) {
    TIniLocation loc;
    IniLocate(text, name, "", loc, syn);
    if (loc.headerPos >= 0)
      out.emplace_back(size_t(loc.headerPos), size_t(loc.headerPos + loc.sectionLen));
  };
  section(kCommandsSection, &IniSynLogValues);
  for (std::string_view name : kUnusedSections) section(name, &IniSynLogLists);
  TIniLocation top;
  IniLocate(text, "", "", top, &IniSynLogValues);
  const auto topEnd = size_t(top.sectionLen);
  for (size_t start = 0; start < topEnd;) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos || end > topEnd) end = topEnd;
    std::string_view line = std::string_view(text).substr(start, end - start);
    const size_t eq = line.find('=');
    if (eq != std::string_view::npos) {
      std::string_view key = TrimLineStart(line.substr(0, eq));
      while (!key.empty() && IsBlankByte(key.back())) key.remove_suffix(1);
      if (std::none_of(std::begin(kTopKeys), std::end(kTopKeys),
                       [&](std::string_view k) { return EqualNoCase(key, k); }))
        out.emplace_back(start + eq + 1, end);
    }
    start = end + 2;
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The parts of the text that a header of the section heads, however loosely the header is written:
// on any line (whatever ends it, behind blanks and byte-order marks), an opening bracket, the name
// with blanks around it in any case, and a closing bracket or the line's end; each part runs up to
// the next line that begins with an opening bracket. [begin, end) ranges in order.
std::vector<std::pair<size_t, size_t>> LooseSections(const std::string& text,
                                                     std::string_view name) {
  std::vector<std::pair<size_t, size_t>> out;
  bool inside = false;
  ForEachRawLine(text, [&](size_t start, size_t first, size_t end) {
    std::string_view line = std::string_view(text).substr(first, end - first);
    if (line.empty() || line.front() != '[') return true;
    if (inside) out.back().second = start;
    line.remove_prefix(1);
    while (!line.empty() && IsBlankByte(line.front())) line.remove_prefix(1);
    inside = line.size() >= name.size() && EqualNoCase(line.substr(0, name.size()), name);
    if (inside) {
      line.remove_prefix(name.size());
      while (!line.empty() && IsBlankByte(line.front())) line.remove_prefix(1);
      inside = line.empty() || line.front() == ']';
    }
    if (inside) out.emplace_back(start, text.size());
    return true;
  });
  return out;
}

// The paths in what the reader took (the Name and Key fields of the lists' entries, the folders'
// items, Path and Start, the log itself), and the other paths the text names where a log says what
// to remove: the run decides about the first; any of the others that stays keeps the log. The
// names in the text of each shared list beside the items the reader took from that list are noted
// apart: files counted for other products, never deleted.
void NotePathsNamed(TRunState& s) {
  s.logUtf8 = IsUtf8Text(s.rawLogText);
  std::vector<std::wstring> taken, dllTaken, mixedTaken;
  auto take = [&](std::string_view text, std::vector<std::wstring>& into) {
    ForEachPathNamed(text, false, [&](const std::wstring& p) { into.push_back(FileKey(p)); });
  };
  auto takeFields = [&](std::string_view list, std::vector<std::wstring>& into) {
    LstForEach(
        list, 0,
        [&](std::string_view entry, int32_t) {
          take(EntryGetField(entry, "Name"), into);
          take(EntryGetField(entry, "Key"), into);
          return true;
        },
        LstLines);
  };
  takeFields(s.sharedDllList, dllTaken);
  for (const std::string* list : {&s.mixedLists.files, &s.mixedLists.links, &s.mixedLists.registry})
    takeFields(*list, mixedTaken);
  taken = dllTaken;
  taken.insert(taken.end(), mixedTaken.begin(), mixedTaken.end());
  takeFields(s.logLists.files, taken);
  takeFields(s.logLists.links, taken);
  takeFields(s.logLists.registry, taken);
  takeFields(s.serverList, taken);
  // The per-user pass and the clean-up read these after F7 F7 became 04 in a log of the older
  // format.
  const std::string read = s.signatureFormat < 2 ? WithOlderSeparator(s.logText) : s.logText;
  const std::string* const texts[] = {&s.logText, &read};
  for (const std::string* text : texts) {
    takeFields(LogGetValue(*text, lsUninstallReg, "Registry"), taken);
    for (std::string_view key : {"Files", "Links", "Registry"})
      take(LogGetValue(*text, lsFolders, key), taken);
  }
  take(LogGetTopValue(s, "Path"), taken);
  take(LogGetTopValue(s, "Start"), taken);
  take(s.logPath, taken);
  for (std::vector<std::wstring>* v : {&taken, &dllTaken, &mixedTaken}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  s.takenPaths = std::move(taken);

  s.untakenPaths.clear();
  std::set<std::wstring> seen;
  auto note = [&](const std::wstring& p) {
    std::wstring key = FileKey(p);
    if (!std::binary_search(s.takenPaths.begin(), s.takenPaths.end(), key) &&
        seen.insert(std::move(key)).second)
      s.untakenPaths.push_back(p);
  };
  const std::string_view text = s.rawLogText;
  size_t pos = 0;
  for (const auto& [begin, end] : TextWithoutNames(s.rawLogText)) {
    if (begin > pos) ForEachPathInLog(s, text.substr(pos, begin - pos), note);
    pos = std::max(pos, end);
  }
  if (pos < text.size()) ForEachPathInLog(s, text.substr(pos), note);

  // Each shared list on its own: a file that one list counts beside the items the reader took from
  // it has a count the run cannot tell, whatever another list says of it.
  std::set<std::wstring> untakenShared;
  auto noteUntaken = [&](std::string_view name, const std::vector<std::wstring>& listTaken) {
    for (const auto& [begin, end] : LooseSections(s.rawLogText, name)) {
      ForEachPathInLog(s, text.substr(begin, end - begin), [&](const std::wstring& p) {
        std::wstring key = FileKey(p);
        if (!std::binary_search(listTaken.begin(), listTaken.end(), key))
          untakenShared.insert(std::move(key));
      });
    }
  };
  noteUntaken("REG_SHAREDDLL", dllTaken);
  noteUntaken("REG_SHAREDMIXED", mixedTaken);
  s.untakenSharedPaths.assign(untakenShared.begin(), untakenShared.end());
}

}  // namespace

void ForEachPathNamed(std::string_view text, bool utf8,
                      const std::function<void(const std::wstring& path)>& fn) {
  ScanPaths(TextToWide(text, CP_ACP), fn);
  if (utf8) ScanPaths(TextToWide(text, CP_UTF8), fn);
}

namespace {

// True when, in a log of the older format, an item of the text read with F7 F7 as the field
// separator names a registry value that the reader's Key and Name do not, and that value exists.
bool OlderFormatValueStays(const TRunState& s, std::string_view text) {
  if (s.signatureFormat >= 2 || text.find("\xF7\xF7") == std::string_view::npos) return false;
  bool stays = false;
  LstForEach(
      text, 0,
      [&](std::string_view item, int32_t) {
        const std::string older = WithOlderSeparator(item);
        const std::string key = EntryGetKey(older), name = EntryGetField(older, "Name");
        const bool sameValue = key == EntryGetKey(item) && name == EntryGetField(item, "Name");
        if (!key.empty() && !sameValue && key.find('\0') == std::string::npos &&
            name.find('\0') == std::string::npos)
          stays = RegValueExists(nullptr, key, name);
        return !stays;
      },
      LstLines);
  return stays;
}

}  // namespace

bool UntakenNameStays(const TRunState& state, std::string_view text) {
  bool stays = false;
  ForEachPathInLog(state, text, [&](const std::wstring& p) {
    if (!stays && !std::binary_search(state.takenPaths.begin(), state.takenPaths.end(), FileKey(p)))
      stays = !FileGoneWide(p);
  });
  return stays || OlderFormatValueStays(state, text);
}

bool NamedByUntakenSharedItem(const TRunState& state, const std::string& name) {
  return std::binary_search(state.untakenSharedPaths.begin(), state.untakenSharedPaths.end(),
                            FileKey(TextToWide(name, CP_ACP)));
}

bool LogNameStays(const TRunState& state) {
  return std::any_of(state.untakenPaths.begin(), state.untakenPaths.end(),
                     [](const std::wstring& p) { return !FileGoneWide(p); });
}

// ---- Identities

namespace {

std::wstring ComputeIdentity(const TRunState& s, wchar_t kind, std::string_view entry) {
  if (kind != L'R') return UpperText(NameSystemName(s, EntryGetField(entry, "Name")));
  const std::string key = EntryGetKey(entry);
  return (key.empty() ? std::wstring() : RegKeyIdentity(key)) + L'\0' +
         RegValueIdentity(EntryGetField(entry, "Name"));
}

// Works out the identities of a list's entries (and of their names' files) once.
void NoteIdentities(TRunState& s, wchar_t kind, std::string_view list) {
  TIdentityMap& into = kind == L'R' ? s.registryIdentities : s.fileIdentities;
  std::unordered_map<std::wstring, int32_t> here;
  LstForEach(
      list, 0,
      [&](std::string_view entry, int32_t) {
        auto it = into.find(entry);
        if (it == into.end()) {
          if (kind != L'R') {
            const std::string name = EntryGetField(entry, "Name");
            if (s.systemNames.find(name) == s.systemNames.end())
              s.systemNames.emplace(name, FileSystemName(TextToWide(name, CP_ACP)));
          }
          it = into.emplace(std::string(entry), ComputeIdentity(s, kind, entry)).first;
        }
        if (kind != L'R') {
          int32_t& most = s.fileIdentityMost[it->second];
          most = std::max(most, ++here[it->second]);
          std::string name = EntryGetField(entry, "Name");
          std::vector<std::string>& names = s.fileSpellings[it->second];
          if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
        }
        return true;
      },
      LstLines);
}

}  // namespace

std::wstring NameSystemName(const TRunState& state, std::string_view name) {
  const auto it = state.systemNames.find(name);
  return it != state.systemNames.end() ? it->second : FileSystemName(TextToWide(name, CP_ACP));
}

const std::wstring* KnownIdentity(const TRunState& state, wchar_t kind, std::string_view entry) {
  const TIdentityMap& map = kind == L'R' ? state.registryIdentities : state.fileIdentities;
  const auto it = map.find(entry);
  return it != map.end() ? &it->second : nullptr;
}

std::wstring EntryIdentity(const TRunState& state, wchar_t kind, std::string_view entry) {
  const std::wstring* known = KnownIdentity(state, kind, entry);
  return known ? *known : ComputeIdentity(state, kind, entry);
}

bool SameIdentity(wchar_t kind, std::wstring_view a, std::wstring_view b) {
  if (kind != L'R') return a == b;
  const size_t na = a.find(L'\0'), nb = b.find(L'\0');
  if (na == std::wstring_view::npos || nb == std::wstring_view::npos) return a == b;
  if (na == 0 || nb == 0) return a.substr(na) == b.substr(nb);
  return a == b;
}

// ---- Reading
// -------------------------------------------------------------------------------------

std::string LogGetValue(const std::string& text, int32_t section, std::string_view key) {
  std::string out;
  std::string_view name = LogSectionName(section);
  if (!name.empty()) IniGetValue(text, name, key, out, &IniSynLogLists);
  return out;
}

std::string LogGetTopValue(const TRunState& state, std::string_view key) {
  std::string out;
  IniGetValue(state.logText, "", key, out, &IniSynLogValues);
  return out;
}

std::string GetUninstallText(const TRunState& state, std::string_view key) {
  std::string out;
  IniGetValue(state.logText, kCommandsSection, key, out, &IniSynLogValues);
  return ExpandMessageText(out);
}

std::string EntryGetField(std::string_view entry, std::string_view field) {
  std::string out;
  IniGetValue(std::string(entry), "", field, out, &IniSynEntry);
  return out;
}

void EntrySetField(std::string& entry, std::string_view field, std::string_view value) {
  IniSetValue(entry, "", field, value, &IniSynEntry);
}

std::string EntryGetKey(std::string_view entry) {
  std::string key = EntryGetField(entry, "Key");
  while (!key.empty() && PathSepAt(key, key.size() - 1)) key.pop_back();
  return key;
}

uint32_t ParseBits32(std::string_view text, uint32_t def) {
  // A negative number gives its two's complement pattern.
  const std::optional<int64_t> v = ParseDecimal(text);
  if (!v || *v < INT32_MIN) return def;
  return uint32_t(*v);
}

uint32_t EntryGetInstMode(std::string_view entry) {
  return ParseBits32(EntryGetField(entry, "InstMode"), imDefault);
}

void ReadUninstallLog(TRunState& state) {
  TRunState& s = state;
  // The log that the run holds is read through its hold: the text is that of the file the run
  // replaces and deletes. A log read without one (a trial) blocks no other program.
  s.logText.clear();
  if (s.logHold) {
    FileLoadHandle(s.logHold.Get(), s.logText);
  } else if (!s.logPath.empty()) {
    const THandle h(CreateFileA(s.logPath.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h) FileLoadHandle(h.Get(), s.logText);
  }
  s.rawLogText = s.logText;
  // The older installer wrote the key of registry lists as "Registers".
  if (!s.logText.empty())
    StrReplaceAll(s.logText, 0, -1, "\r\nRegisters=", "\r\nRegistry=", sfIgnoreCase);
  FileLoadStr(s.residuePath, fmLoadShared, s.residueText);

  s.logLists.files = LogGetValue(s.logText, lsUninstall, "Files");
  s.logLists.links = LogGetValue(s.logText, lsUninstall, "Links");
  s.logLists.registry = LogGetValue(s.logText, lsUninstall, "Registry");
  s.mixedLists.files = LogGetValue(s.logText, lsRegSharedMixed, "Files");
  s.mixedLists.links = LogGetValue(s.logText, lsRegSharedMixed, "Links");
  s.mixedLists.registry = LogGetValue(s.logText, lsRegSharedMixed, "Registry");
  s.sharedDllList = LogGetValue(s.logText, lsRegSharedDll, "Files");
  s.serverList = LogGetValue(s.logText, lsRegServer, "Files");
  s.signature = int32_t(ParseBits32(LogGetTopValue(s, "Signature"), 0));
  auto bits = uint32_t(s.signature);
  s.signatureLow = uint8_t(bits & 0xFF);
  s.signatureFormat = uint8_t((bits >> 8) & 0xFF);
  s.signatureHigh = uint16_t(bits >> 16);
  s.legacy = s.signature <= 0;
  NotePathsNamed(s);

  s.path = LogGetTopValue(s, "Path");
  s.start = LogGetTopValue(s, "Start");
  std::string root;
  PathRoot(s.start, 0, root);
  if (!s.start.empty() && root.empty()) {
    // A Start folder without a drive or share lies in the user's Start Menu.
    std::string menu, joined;
    RegReadStr(HKEY_CURRENT_USER, kShellFolders, "Start Menu", 0, menu);
    JoinPath(menu, s.start, joined);
    s.start = joined;
  }
  // Logs of an older format write the field separator 04 as F7 F7; the lists above are taken first.
  if (s.signatureFormat < 2 && !s.logText.empty())
    StrReplaceAll(s.logText, 0, -1, "\xF7\xF7", "\x04", 0);

  // Every entry's identity is fixed now, before anything is removed: a short name resolves to its
  // long one only while its file is there.
  s.fileIdentities.clear();
  s.registryIdentities.clear();
  s.systemNames.clear();
  s.fileIdentityMost.clear();
  s.fileSpellings.clear();
  for (const std::string* list : {&s.logLists.files, &s.logLists.links, &s.mixedLists.files,
                                  &s.mixedLists.links, &s.sharedDllList, &s.serverList})
    NoteIdentities(s, L'F', *list);
  NoteIdentities(s, L'R', s.logLists.registry);
  NoteIdentities(s, L'R', s.mixedLists.registry);
  NoteIdentities(s, L'R', LogGetValue(s.logText, lsUninstallReg, "Registry"));

  s.customUninstall = StrToIntDefEx(GetUninstallText(s, "CustomUninstall"), 0) != 0;

  s.texts = TUninstallTexts{};
  const std::pair<std::string_view, std::string TUninstallTexts::*> texts[] = {
      {"UNBTNNEXT", &TUninstallTexts::btnNext},
      {"UNBTNSTART", &TUninstallTexts::btnStart},
      {"UNBTNOK", &TUninstallTexts::btnOk},
      {"UNBTNYES", &TUninstallTexts::btnYes},
      {"UNBTNNO", &TUninstallTexts::btnNo},
      {"UNBTNSKIP", &TUninstallTexts::btnSkip},
      {"UNBTNDLGCANC", &TUninstallTexts::btnDlgCancel},
      {"Title", &TUninstallTexts::title},
      {"UNPRGFILES", &TUninstallTexts::prgFiles},
      {"UNPRGLINKS", &TUninstallTexts::prgLinks},
      {"UNPRGREGISTRY", &TUninstallTexts::prgRegistry},
  };
  for (const auto& [key, field] : texts) {
    std::string t = GetUninstallText(s, key);
    if (!t.empty()) s.texts.*field = std::move(t);
  }
}

// ---- Texts
// ---------------------------------------------------------------------------------------

std::string ExpandMessageText(std::string_view text) {
  std::string s(text);
  if (!s.empty()) StrUnescape(s, 0, -1, '|', sfCrLf);
  return s;
}

void ReplaceText(std::string& text, std::string_view search, std::string_view replacement) {
  if (text.empty() || search.empty()) return;
  StrReplaceAll(text, 0, -1, std::string(search), std::string(replacement), sfIgnoreCase);
}

std::string ExpandFilePlaceholders(const TRunState& state, std::string_view text) {
  std::string s = ExpandMessageText(text);
  ReplaceText(s, "%FILE%", state.filePlaceholder);
  ReplaceText(s, "%REGISTRY%", state.registryPlaceholder);
  return s;
}

namespace {

bool HasControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 32; });
}

}  // namespace

bool LogKeyIsSafe(std::string_view key) { return !HasControlByte(key); }

bool LogPathIsSafe(std::string_view path) {
  if (path.find_first_of("*?") != std::string_view::npos) return false;
  // A NUL byte would cut the name the system calls see; no control character names a file.
  if (HasControlByte(path)) return false;
  if (!PathIsAbsolute(path)) return false;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t end = path.find_first_of("\\/", pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view comp = path.substr(pos, end - pos);
    if (!comp.empty() && (IsDotsName(comp) || IsDeviceName(comp))) return false;
    pos = end + 1;
  }
  return true;
}

// ---- Writing
// -------------------------------------------------------------------------------------

void LogSetValue(std::string& text, int32_t section, std::string_view key, std::string_view value) {
  std::string_view name = LogSectionName(section);
  if (name.empty()) return;
  IniSetValue(text, name, key, value, &IniSynLogWrite, iniValueOnNextLine | iniPrefixLines);
}

namespace {

// The non-empty items of a list, each with its line end.
std::string ListItems(std::string_view list) {
  std::string items;
  LstForEach(
      list, 0,
      [&](std::string_view item, int32_t) {
        items.append(item).append("\r\n");
        return true;
      },
      LstLines);
  return items;
}

}  // namespace

bool ComposeLogText(const std::string& text, const TLogContent& content, std::string& out) {
  const TLogContent& c = content;
  const struct {
    int32_t section;
    std::string_view key;
    const std::string& list;
  } lists[] = {
      {lsUninstall, "Files", c.uninstall.files},
      {lsUninstall, "Links", c.uninstall.links},
      {lsUninstall, "Registry", c.uninstall.registry},
      {lsRegSharedMixed, "Files", c.mixed.files},
      {lsRegSharedMixed, "Links", c.mixed.links},
      {lsRegSharedMixed, "Registry", c.mixed.registry},
      {lsRegSharedDll, "Files", c.sharedDll},
      {lsRegServer, "Files", c.server},
      {lsFolders, "Files", c.folders.files},
      {lsFolders, "Links", c.folders.links},
      {lsFolders, "Registry", c.folders.registry},
  };
  std::string composed = text;
  for (const auto& l : lists) LogSetValue(composed, l.section, l.key, l.list);
  if (c.writeUsers) LogSetValue(composed, lsUninstallReg, kUsersReleasedKey, c.usersReleased);
  // The reader must find every item as it was written, byte for byte, and the per-user entries
  // beside the users' list as they were.
  for (const auto& l : lists)
    if (ListItems(LogGetValue(composed, l.section, l.key)) != ListItems(l.list)) return false;
  if (c.writeUsers && ListItems(LogGetValue(composed, lsUninstallReg, kUsersReleasedKey)) !=
                          ListItems(c.usersReleased))
    return false;
  if (c.writeUsers && LogGetValue(composed, lsUninstallReg, "Registry") !=
                          LogGetValue(text, lsUninstallReg, "Registry"))
    return false;
  out = std::move(composed);
  return true;
}

TLogContent CurrentLogContent(const TRunState& state) {
  const TRunState& s = state;
  TLogContent c;
  c.uninstall = s.remainLists;
  c.mixed = s.mixedLists;
  c.sharedDll = s.sharedDllList;
  c.server = s.serverList;
  c.folders = s.collected;
  MergeFolders(s, c.folders);
  return c;
}

TLogContent RewriteContent(TRunState& state) {
  MergeFolders(state);
  return CurrentLogContent(state);
}

bool ComposeLogRewrite(TRunState& state) {
  std::string text;
  if (!ComposeLogText(state.logText, RewriteContent(state), text)) return false;
  state.logText = std::move(text);
  return true;
}

// ---- The log held for the run
// ----------------------------------------------------------------------

namespace {

// The run's rights on its log: read it, delete it or rename another file over it, and clear its
// read-only attribute. Other programs may read it along, if they let it be deleted.
constexpr DWORD kHoldAccess = GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES;

// The name of a run's claim on a log: its full path in one spelling (long names, upper case),
// hashed, as a mutex name holds no backslash and at most MAX_PATH characters.
std::string ClaimName(const std::string& log) {
  std::string full, longName;
  ApiStrCall(
      log,
      [](char* buffer, const char* input, uint32_t size) {
        return uint32_t(GetFullPathNameA(input, size, buffer, nullptr));
      },
      full);
  if (full.empty()) full = log;
  ApiStrCall(
      full,
      [](char* buffer, const char* input, uint32_t size) {
        return uint32_t(GetLongPathNameA(input, buffer, size));
      },
      longName);
  if (!longName.empty()) full = longName;
  CharUpperBuffA(full.data(), DWORD(full.size()));
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : full) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string("Global\\TideoutLog-") + hex;
}

DWORD AttrsOf(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(h, &info) ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

// Sets an open file's attributes (its times stay).
bool SetAttrs(const TRunState& s, HANDLE h, DWORD attrs) {
  FILE_BASIC_INFO info{};
  info.FileAttributes = attrs ? attrs : FILE_ATTRIBUTE_NORMAL;
  return s.setFileInformation(h, FileBasicInfo, &info, sizeof info);
}

// Renames the open file over the target, replacing it.
bool RenameOver(const TRunState& s, HANDLE h, const std::string& target) {
  std::wstring full(MAX_PATH, L'\0');
  const std::wstring wide = TextToWide(target, CP_ACP);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n = GetFullPathNameW(wide.c_str(), DWORD(full.size()), full.data(), nullptr);
    if (n == 0) return false;
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.assign(n, L'\0');
  }
  std::vector<char> buf(sizeof(FILE_RENAME_INFO) + full.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = DWORD(full.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, full.data(), info->FileNameLength);
  return s.setFileInformation(h, FileRenameInfo, info, DWORD(buf.size()));
}

// The copy of the log that a replacement writes beside it; one left by an interrupted run goes.
std::string FreshCopyOf(const std::string& log) {
  std::string fresh = log + ".new";
  if (FileExistsAttr(fresh, faFile)) FileDelete(fresh);
  return fresh;
}

}  // namespace

bool HoldLog(TRunState& state) {
  TRunState& s = state;
  if (s.logHold) return true;
  if (s.logPath.empty()) return false;
  s.logHold = THandle(CreateFileA(s.logPath.c_str(), kHoldAccess, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!s.logHold) FileLastError() = GetLastError();
  return bool(s.logHold);
}

TLogTake TakeLog(TRunState& state) {
  TRunState& s = state;
  ReleaseLog(s);
  if (s.logPath.empty()) return ltMissing;
  THandle claim(CreateMutexA(nullptr, FALSE, ClaimName(s.logPath).c_str()));
  // A claim that this user may not open is another user's run on the log.
  if (!claim) return GetLastError() == ERROR_ACCESS_DENIED ? ltBusy : ltRefused;
  const DWORD wait = WaitForSingleObject(claim.Get(), 0);
  if (wait == WAIT_TIMEOUT) return ltBusy;
  // An abandoned claim is that of a run that ended without letting it go (killed): what it
  // released it recorded first, so the log is this run's now.
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return ltRefused;
  s.runMutex = std::move(claim);
  if (HoldLog(s)) {
    FreshCopyOf(s.logPath);
    return ltTaken;
  }
  const DWORD attrs = GetFileAttributesA(s.logPath.c_str());
  ReleaseLog(s);
  return attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY) ? ltMissing
                                                                                : ltRefused;
}

void ReleaseLog(TRunState& state) {
  state.logHold.Close();
  if (state.runMutex) ReleaseMutex(state.runMutex.Get());
  state.runMutex.Close();
}

bool SaveLogText(TRunState& state) {
  TRunState& s = state;
  const std::string& log = s.logPath;
  if (log.empty() || !HoldLog(s)) return false;
  const std::string fresh = FreshCopyOf(log);
  // Written and flushed through the handle that, renamed over the log, holds it from then on.
  THandle next(CreateFileA(fresh.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr));
  if (!next) {
    FileLastError() = GetLastError();
    return false;
  }
  const auto size = int32_t(s.logText.size());
  bool ok = FileWrite(next.Get(), s.logText.data(), size, 0, foBegin) == size &&
            FlushFileBuffers(next.Get());
  // The rename replaces neither a read-only file nor an open one: the old log loses the attribute
  // and the run's handle for that instant.
  const HANDLE old = s.logHold.Get();
  const DWORD attrs = ok ? AttrsOf(old) : INVALID_FILE_ATTRIBUTES;
  ok = attrs != INVALID_FILE_ATTRIBUTES &&
       (!(attrs & FILE_ATTRIBUTE_READONLY) ||
        SetAttrs(s, old, attrs & ~DWORD(FILE_ATTRIBUTE_READONLY)));
  if (ok) {
    s.logHold.Close();
    // A program reading along (a scanner) keeps the open log from being replaced for a moment:
    // the rename is tried again for up to a second.
    for (int attempt = 0; !(ok = RenameOver(s, next.Get(), log)) && attempt < 20; ++attempt) {
      const DWORD err = GetLastError();
      if (err != ERROR_SHARING_VIOLATION && err != ERROR_ACCESS_DENIED &&
          err != ERROR_LOCK_VIOLATION)
        break;
      Sleep(50);
    }
  }
  if (ok) {
    // The rename reaches the disk with the file's own flush.
    const bool flushed = FlushFileBuffers(next.Get());
    s.logHold = std::move(next);
    return flushed;
  }
  const DWORD err = GetLastError();
  next.Close();
  FileDelete(fresh);
  if (HoldLog(s) && attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY))
    SetAttrs(s, s.logHold.Get(), attrs);
  FileLastError() = err;
  return false;
}

bool RewriteLog(TRunState& state) {
  if (ComposeLogRewrite(state) && SaveLogText(state)) return true;
  state.logWriteFailed = true;
  ++state.stayCount;
  return false;
}

bool RecordLog(TRunState& state, const TLogContent& content) {
  std::string text;
  if (!ComposeLogText(state.logText, content, text)) return false;
  std::swap(state.logText, text);
  if (SaveLogText(state)) return true;
  std::swap(state.logText, text);
  return false;
}

bool DeleteLogFile(TRunState& state) {
  TRunState& s = state;
  if (s.logPath.empty()) return false;
  if (!HoldLog(s)) return FileGone(s.logPath);
  const HANDLE h = s.logHold.Get();
  const DWORD attrs = AttrsOf(h);
  const bool cleared = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY) &&
                       SetAttrs(s, h, attrs & ~DWORD(FILE_ATTRIBUTE_READONLY));
  FILE_DISPOSITION_INFO gone{TRUE};
  if (attrs != INVALID_FILE_ATTRIBUTES &&
      s.setFileInformation(h, FileDispositionInfo, &gone, sizeof gone)) {
    // The file goes with the run's handle, or with the last handle of a program reading along.
    s.logHold.Close();
    return true;
  }
  const DWORD err = GetLastError();
  if (cleared) SetAttrs(s, h, attrs);
  FileLastError() = err;
  return false;
}

}  // namespace tideout
