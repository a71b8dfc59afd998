// The installation log: reading its lists, entries and texts, and writing back what a run left.
#include "uninstaller/instlog.h"

#include <algorithm>
#include <array>
#include <cstdint>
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
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  size_t start = 0;
  for (;;) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    size_t first = start;
    for (;;) {
      while (first < end && IsBlankByte(text[first])) ++first;
      if (text.compare(first, kBom.size(), kBom) != 0) break;
      first += kBom.size();
    }
    const std::string_view name = KnownSectionAt(std::string_view(text).substr(first, end - first));
    if (!name.empty()) {
      const auto f =
          std::find_if(found.begin(), found.end(), [&](const Found& x) { return x.name == name; });
      // The reader's line starts after the last CR LF; before the header it holds only blanks
      // (not a CR, which the reader takes as no blank).
      const size_t crlf = first < 2 ? std::string::npos : text.rfind("\r\n", first - 2);
      const size_t lineStart = crlf == std::string::npos ? 0 : crlf + 2;
      if (f->headerPos != int32_t(lineStart)) return false;
      for (size_t q = lineStart; q < first; ++q)
        if (!IsBlankByte(text[q]) || text[q] == '\r') return false;
      // After the header's line only blanks and line ends up to the reader's next line, where the
      // reader begins the section's body.
      for (size_t q = end; q < size_t(f->bodyStart); ++q)
        if (!IsBlankByte(text[q])) return false;
    }
    if (end >= text.size()) return true;
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

std::string_view LogSectionName(int32_t section) {
  if (section < 0 || section >= int32_t(kSectionNames.size())) return {};
  return kSectionNames[size_t(section)];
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
  FileLoadStr(s.logPath, fmLoadShared, s.logText);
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
  s.signature = int32_t(ParseBits32(LogGetTopValue(s, "Signature"), 0));
  auto bits = uint32_t(s.signature);
  s.signatureLow = uint8_t(bits & 0xFF);
  s.signatureFormat = uint8_t((bits >> 8) & 0xFF);
  s.signatureHigh = uint16_t(bits >> 16);
  s.legacy = s.signature <= 0;
  // Logs of an older format write the field separator 04 as F7 F7; the lists above are taken first.
  if (s.signatureFormat < 2 && !s.logText.empty())
    StrReplaceAll(s.logText, 0, -1, "\xF7\xF7", "\x04", 0);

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

bool ComposeLogRewrite(TRunState& state) {
  TRunState& s = state;
  MergeFolders(s);
  const struct {
    int32_t section;
    std::string_view key;
    const std::string& list;
  } lists[] = {
      {lsUninstall, "Files", s.remainLists.files},
      {lsUninstall, "Links", s.remainLists.links},
      {lsUninstall, "Registry", s.remainLists.registry},
      {lsRegSharedMixed, "Files", s.mixedLists.files},
      {lsRegSharedMixed, "Links", s.mixedLists.links},
      {lsRegSharedMixed, "Registry", s.mixedLists.registry},
      {lsRegSharedDll, "Files", s.sharedDllList},
      {lsRegServer, "Files", s.serverList},
      {lsFolders, "Files", s.collected.files},
      {lsFolders, "Links", s.collected.links},
      {lsFolders, "Registry", s.collected.registry},
  };
  std::string text = s.logText;
  for (const auto& l : lists) LogSetValue(text, l.section, l.key, l.list);
  // The reader must find every item as it was written, byte for byte: a name the writer cannot
  // put back so (one that would run into a neighbouring line, or lose its first bytes to the
  // reader's trimming) would make the next run act on another name.
  for (const auto& l : lists)
    if (ListItems(LogGetValue(text, l.section, l.key)) != ListItems(l.list)) return false;
  s.logText = std::move(text);
  return true;
}

bool SaveLogText(const TRunState& state) {
  const std::string& log = state.logPath;
  if (log.empty()) return false;
  // A copy left by an interrupted run is replaced.
  const std::string fresh = log + ".new";
  if (FileExistsAttr(fresh, faFile)) FileDelete(fresh);
  if (!FileSaveStr(fresh, state.logText, fmUpdateReadOnly)) {
    FileDelete(fresh);
    return false;
  }
  // A read-only log cannot be replaced: clear the attribute, and restore it when the move fails.
  DWORD attrs = GetFileAttributesA(log.c_str());
  bool cleared = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY) &&
                 SetFileAttributesA(log.c_str(), attrs & ~DWORD(FILE_ATTRIBUTE_READONLY));
  if (MoveFileExA(fresh.c_str(), log.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  DWORD err = GetLastError();
  if (cleared) SetFileAttributesA(log.c_str(), attrs);
  FileDelete(fresh);
  FileLastError() = err;
  return false;
}

bool RewriteLog(TRunState& state) {
  if (ComposeLogRewrite(state) && SaveLogText(state)) return true;
  state.logWriteFailed = true;
  ++state.stayCount;
  return false;
}

bool DeleteLogFile(const TRunState& state) {
  if (state.logPath.empty()) return false;
  return FileDelete(state.logPath) || !FileExistsAttr(state.logPath, faFile | faFolder);
}

}  // namespace tideout
