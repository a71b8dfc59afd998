// Generated removals of shared files and values named under spellings that Windows reads as one
// name, run by tideout.exe under Wine. From a fixed seed each case draws a small log: files counted
// in SharedDLLs or SharedMixed and registry values counted in SharedMixed, 1 (this product) or 2
// (another product too), each named in the entries, in the shared items and in the registry under
// spellings drawn from one table, the other product's count under one of the names the run looks
// up (the entries' and items' spellings, the file's own name). Some files are gone before the first
// run, some entries name a user's file that stays, and some logs list a protected folder in
// [FOLDERS] under a drawn spelling. The log is run hidden, the first run left incomplete where a
// file is held open (its question answered with Cancel or closed), then again while the log stays.
// After every run:
// - a file or value that another product counts is still there, and so is a protected folder;
// - no product's count went down more than once;
// - a log that is gone names nothing that stays (its files and values are gone or kept by another
//   product's count, and the product's counts are released).
// A failure names the seed and the case and shows the drawn log. TARQ_DRAW_GROUP ("g/n") runs the
// cases whose number leaves g when divided by n; TARQ_DRAW_CASE runs one case; TARQ_DRAW_SEED
// draws from another seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <windows.h>

#include "tests/uninstaller/installation.h"
#include "uninstaller/support/filesut.h"

using namespace tideout;
using namespace tarqtest;

namespace {

constexpr uint32_t kSeed = 20261218;
constexpr int kCases = 64;
const std::string kMixedMode = "<04>InstMode=2147483648";

class Draw {
 public:
  Draw(uint32_t seed, int index) {
    std::seed_seq seq{seed, uint32_t(index)};
    gen_.seed(seq);
  }
  int Below(int n) { return int(gen_() % uint32_t(n)); }
  bool OneIn(int n) { return Below(n) == 0; }

 private:
  std::mt19937 gen_;
};

std::string Upper(std::string s) {
  CharUpperBuffA(s.data(), DWORD(s.size()));
  return s;
}

std::string Lower(std::string s) {
  CharLowerBuffA(s.data(), DWORD(s.size()));
  return s;
}

// Names that the registry holds as one value: equal but for the case of their letters.
bool SameValueName(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

void AddName(std::vector<std::string>& names, const std::string& name) {
  if (std::none_of(names.begin(), names.end(),
                   [&](const std::string& n) { return SameValueName(n, name); }))
    names.push_back(name);
}

// The forms of a file or folder name that Windows reads as the same file.
enum Form {
  kPlain,
  kSlashes,
  kTrailingDot,
  kTrailingBlank,
  kDoubledSeparator,
  kDotStep,
  kDotDotStep,
  kShortName,
  kLongPrefix,          // "\\?\"
  kDevicePrefix,        // "\\.\"
  kTrailingSeparators,  // folders only: two trailing backslashes
  kFileForms = kTrailingSeparators,
  kFolderForms
};

const char* const kFormNames[] = {"plain",
                                  "forward slashes",
                                  "trailing dot",
                                  "trailing blank",
                                  "doubled backslash",
                                  "\".\" step",
                                  "\"..\" step",
                                  "short name",
                                  "\\\\?\\ form",
                                  "\\\\.\\ form",
                                  "two trailing backslashes"};
const char* const kCaseNames[] = {"", ", upper case", ", lower case"};

// A file or folder as it stands: its full name, its folder and its own name, its short name.
struct Target {
  std::string path, folder, name, shortPath;
};

Target MakeTarget(const std::string& path) {
  Target t{path, {}, {}, {}};
  const size_t cut = path.rfind('\\');
  t.folder = path.substr(0, cut);
  t.name = path.substr(cut + 1);
  t.shortPath.resize(MAX_PATH);
  t.shortPath.resize(GetShortPathNameA(path.c_str(), t.shortPath.data(), MAX_PATH));
  if (t.shortPath.empty()) t.shortPath = path;
  return t;
}

struct Spelling {
  int form = kPlain;
  int letterCase = 0;  // 0 as it stands, 1 upper, 2 lower
};

std::string Spell(const Target& t, Spelling s) {
  std::string text;
  switch (s.form) {
    case kSlashes:
      text = t.path;
      std::replace(text.begin(), text.end(), '\\', '/');
      break;
    case kTrailingDot: text = t.path + "."; break;
    case kTrailingBlank: text = t.path + " "; break;
    case kDoubledSeparator: text = t.folder + "\\\\" + t.name; break;
    case kDotStep: text = t.folder + "\\.\\" + t.name; break;
    case kDotDotStep: {
      const std::string last = t.folder.substr(t.folder.rfind('\\') + 1);
      text = t.folder + "\\..\\" + last + "\\" + t.name;
      break;
    }
    case kShortName: text = t.shortPath; break;
    case kLongPrefix: text = "\\\\?\\" + t.path; break;
    case kDevicePrefix: text = "\\\\.\\" + t.path; break;
    case kTrailingSeparators: text = t.path + "\\\\"; break;
    default: text = t.path;
  }
  return s.letterCase == 1 ? Upper(text) : s.letterCase == 2 ? Lower(text) : text;
}

std::string FormName(Spelling s) {
  return std::string(kFormNames[s.form]) + kCaseNames[s.letterCase];
}

// Forms of a registry key: the part below the root in another case, its letters outside ASCII
// alone in capitals, a trailing backslash (not for the name of a count).
enum KeyForm {
  kKeyPlain,
  kKeyUpper,
  kKeyLower,
  kKeyNonAsciiUpper,
  kKeyTrailingSeparator,
  kKeyForms
};
const char* const kKeyFormNames[] = {"plain", "upper case", "lower case",
                                     "upper case outside ASCII", "trailing backslash"};

std::string SpellKey(const std::string& key, int form) {
  const size_t root = key.find('\\') + 1;
  std::string below = key.substr(root);
  switch (form) {
    case kKeyUpper: below = Upper(below); break;
    case kKeyLower: below = Lower(below); break;
    case kKeyNonAsciiUpper:
      for (char& c : below)
        if (static_cast<unsigned char>(c) >= 0x80) {
          std::string one(1, c);
          c = Upper(one)[0];
        }
      break;
    case kKeyTrailingSeparator: below += "\\"; break;
    default: break;
  }
  return key.substr(0, root) + below;
}

std::string SpellName(const std::string& name, int letterCase) {
  return letterCase == 1 ? Upper(name) : letterCase == 2 ? Lower(name) : name;
}

// One shared file of a drawn log.
struct SharedFile {
  Target target;
  bool mixed = false;  // counted in SharedMixed, else in SharedDLLs
  std::vector<Spelling> entries, items;
  std::string ours, other;         // where the counts stand; other empty: this product's alone
  bool goneBefore = false;         // removed before the first run
  std::string note;                // a user's file that the entry's text names, or empty
  std::vector<std::string> names;  // every name the log or the system gives it, one per value
  DWORD before = 0;                // its counts under those names before the first run

  const std::string& CountSub() const { return mixed ? kSharedMixedSub : kSharedDllsSub; }
};

// One shared registry value of a drawn log, counted in SharedMixed.
struct SharedValue {
  std::string sub, key, name;  // below HKEY_LOCAL_MACHINE; the key with its root; the value
  int entryKey = 0, entryName = 0, itemKey = 0, itemName = 0, countKey = 0, countName = 0;
  bool itemWithoutKey = false;
  bool other = false;  // another product counts it too
  std::string count;   // the name of its count
};

struct Case {
  std::vector<SharedFile> files;
  std::vector<SharedValue> values;
  int held = -1;        // -1 nothing held; 0 the product's busy.dll; i + 1 the shared file i
  bool cancel = false;  // the question of the held file answered with Cancel, else closed
  std::string folder;   // a protected folder listed in [FOLDERS], or empty
  Spelling folderSpelling;
  std::string log;  // the log's text
};

// A window that a hidden run showed: its title and its visible buttons.
struct Shown {
  std::string title;
  std::vector<std::string> buttons;
};

struct WindowsOf {
  DWORD pid;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND h, LPARAM l) {
  auto* w = reinterpret_cast<WindowsOf*>(l);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  char cls[64] = {};
  GetClassNameA(h, cls, sizeof cls);
  if (pid == w->pid && IsWindowVisible(h) && IsWindowEnabled(h) && std::string(cls) == "WNDMAIN")
    w->found.push_back(h);
  return TRUE;
}

BOOL CALLBACK CollectButton(HWND h, LPARAM l) {
  char cls[64] = {};
  GetClassNameA(h, cls, sizeof cls);
  if (std::string(cls) == "Button" && IsWindowVisible(h))
    reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
  return TRUE;
}

std::string TextOf(HWND h) {
  char buf[512] = {};
  GetWindowTextA(h, buf, sizeof buf);
  return buf;
}

// A hidden run of the log. The question of a file that was not removed is answered with Cancel,
// or closed without a button (its entry stays and the run goes on); any other window is answered
// with its first button and returned. The run's exit code goes to `code`.
std::vector<Shown> RunHidden(const std::string& log, bool cancel, int& code) {
  std::vector<Shown> others;
  std::string cmd;
  MakeCommandLine(TARQ_TIDEOUT, "/C=ULH /N=" + log, cmd);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  code = -1;
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return others;
  for (int i = 0; i < 3000 && WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT; ++i) {
    WindowsOf windows{pi.dwProcessId, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    if (windows.found.empty()) continue;
    Sleep(100);  // let the window finish setting its buttons
    const HWND box = windows.found.front();
    std::vector<HWND> buttons;
    EnumChildWindows(box, CollectButton, reinterpret_cast<LPARAM>(&buttons));
    if (buttons.empty() || !IsWindowVisible(box)) continue;
    Shown shown{TextOf(box), {}};
    HWND skip = nullptr, cancelButton = nullptr;
    for (HWND b : buttons) {
      shown.buttons.push_back(TextOf(b));
      if (shown.buttons.back() == "&Skip") skip = b;
      if (shown.buttons.back() == "&Cancel") cancelButton = b;
    }
    if (skip && cancelButton && !cancel) {
      PostMessageA(box, WM_CLOSE, 0, 0);
    } else if (skip && cancelButton) {
      PostMessageA(cancelButton, BM_CLICK, 0, 0);
    } else {
      others.push_back(shown);
      PostMessageA(buttons.front(), BM_CLICK, 0, 0);
    }
    // Wait until the window has gone, so that it is never answered twice.
    for (int j = 0; j < 250 && IsWindow(box) && IsWindowVisible(box); ++j) Sleep(20);
  }
  if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
  WaitForSingleObject(pi.hProcess, 10000);
  DWORD exit = DWORD(-1);
  GetExitCodeProcess(pi.hProcess, &exit);
  code = int(exit);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return others;
}

bool ValueExists(const std::string& sub, const std::string& name) {
  return RegGetValueA(HKEY_LOCAL_MACHINE, sub.c_str(), name.c_str(), RRF_RT_ANY, nullptr, nullptr,
                      nullptr) == ERROR_SUCCESS;
}

// The sum of the DWORD counts under the names (a missing one counts 0).
DWORD CountSum(const std::string& sub, const std::vector<std::string>& names) {
  DWORD sum = 0;
  for (const std::string& n : names) {
    const DWORD v = DwordOf(sub, n);
    if (v != 0xDEAD) sum += v;
  }
  return sum;
}

// The protected folders that the test may list: the user's shell folders that stand empty, as
// real folders (the prefix links some of them to the host's home).
std::vector<std::string> EmptyProtectedFolders() {
  std::vector<std::string> out;
  for (const char* name : {"Favorites", "SendTo", "Startup"}) {
    const std::string path =
        ValueOf(HKEY_CURRENT_USER,
                "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", name);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    WIN32_FIND_DATAA f;
    const HANDLE h = FindFirstFileA((path + "\\*").c_str(), &f);
    bool empty = true;
    if (h != INVALID_HANDLE_VALUE) {
      do {
        const std::string n = f.cFileName;
        if (n != "." && n != "..") empty = false;
      } while (FindNextFileA(h, &f));
      FindClose(h);
    }
    if (empty) out.push_back(path);
  }
  return out;
}

// A text of the ANSI code page in UTF-8, the field separator shown as "<04>", without CR.
std::string Printable(const std::string& text) {
  std::string plain;
  for (char c : text) {
    if (c == '\x04')
      plain += "<04>";
    else if (c != '\r')
      plain += c;
  }
  std::wstring wide(plain.size(), L'\0');
  wide.resize(size_t(MultiByteToWideChar(CP_ACP, 0, plain.data(), int(plain.size()), wide.data(),
                                         int(wide.size()))));
  std::string out(wide.size() * 3, '\0');
  out.resize(size_t(WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out.data(),
                                        int(out.size()), nullptr, nullptr)));
  return out;
}

class SharedSpellingTest : public InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    usesSharedValues_ = false;  // no COM library, no restart deletion
    nonAscii_ = GetACP() == 1252;
    protected_ = EmptyProtectedFolders();
  }
  void TearDown() override {
    for (const std::string& f : protected_) CreateDirectoryA(f.c_str(), nullptr);
    InstallationTest::TearDown();
  }

  // Draws case `index` and lays it out: files, values, counts and the log.
  Case LayOut(uint32_t seed, int index) {
    Draw d(seed, index);
    Case c;
    RemoveTree(Path("Demo"));
    RemoveTree(Path("Common"));
    RemoveTree(Path("User"));
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, appSub_.c_str());
    for (const std::string& n : counts_) {
      RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kSharedDllsSub.c_str(), n.c_str());
      RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kSharedMixedSub.c_str(), n.c_str());
    }
    counts_.clear();
    app_ = File("Demo\\app.exe");
    busy_ = File("Demo\\busy.dll");
    log_ = Path("Demo\\install.log");

    const int files = 1 + d.Below(3), values = d.Below(3);
    for (int i = 0; i < files; ++i) {
      SharedFile f;
      f.target = MakeTarget(File("Common\\sharedlibrary" + std::to_string(i) + ".dll", "shared"));
      f.mixed = d.OneIn(3);
      auto draw = [&](bool entry) {
        Spelling s;
        s.form = entry && d.Below(3) != 0 ? kPlain : d.Below(kFileForms);
        s.letterCase = d.Below(3);
        return s;
      };
      f.entries.push_back(draw(true));
      if (d.OneIn(3)) f.entries.push_back(draw(true));
      f.items.push_back(draw(false));
      if (d.OneIn(3)) f.items.push_back(draw(false));
      // The names the run looks a count up under: the entries', the items', the file's own.
      std::vector<std::string> looked;
      for (Spelling s : f.entries) looked.push_back(Spell(f.target, s));
      for (Spelling s : f.items) looked.push_back(Spell(f.target, s));
      looked.push_back(f.target.path);
      f.ours = looked[size_t(d.Below(int(looked.size())))];
      if (d.OneIn(2)) f.other = looked[size_t(d.Below(int(looked.size())))];
      // A gone file whose entry its text keeps in the log, run after run, shows whether a release
      // stays recorded.
      f.goneBefore = d.OneIn(4);
      if (d.OneIn(f.goneBefore ? 2 : 6))
        f.note = File("User\\note" + std::to_string(i) + ".txt", "keep");
      for (const std::string& n : looked) AddName(f.names, n);
      AddName(f.names, f.target.shortPath);
      for (const std::string& n : f.names) {
        counts_.push_back(n);
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, f.CountSub().c_str(), n.c_str());
      }
      if (!f.other.empty() && SameValueName(f.other, f.ours)) {
        SetDword(f.CountSub(), f.ours, 2);
      } else {
        SetDword(f.CountSub(), f.ours, 1);
        if (!f.other.empty()) SetDword(f.CountSub(), f.other, 1);
      }
      f.before = CountSum(f.CountSub(), f.names);
      if (f.goneBefore) DeleteFileA(f.target.path.c_str());
      c.files.push_back(f);
    }
    for (int j = 0; j < values; ++j) {
      SharedValue v;
      const std::string key = (nonAscii_ ? "Caf\xE9" : "Cafe") + std::to_string(j);
      v.sub = appSub_ + "\\" + key;
      v.key = appKey_ + "\\" + key;
      v.name = "Ver" + std::to_string(j);
      v.entryKey = d.OneIn(2) ? kKeyPlain : d.Below(kKeyForms);
      v.entryName = d.Below(3);
      v.itemWithoutKey = d.OneIn(4);
      v.itemKey = d.Below(kKeyForms);
      v.itemName = d.Below(3);
      v.countKey = d.Below(kKeyTrailingSeparator);
      v.countName = d.Below(3);
      v.other = d.OneIn(2);
      v.count = SpellKey(v.key, v.countKey) + "\\" + SpellName(v.name, v.countName);
      SetValue(HKEY_LOCAL_MACHINE, v.sub, v.name.c_str(), "1");
      MixedCount(v.count, v.other ? 2 : 1);
      c.values.push_back(v);
    }

    // The entries in a drawn order, the product's own files among them.
    std::vector<std::string> entries = {"\"Name=" + app_, "\"Name=" + busy_};
    for (const SharedFile& f : c.files)
      for (Spelling s : f.entries)
        entries.push_back("\"Name=" + Spell(f.target, s) + (f.mixed ? kMixedMode : "") +
                          (f.note.empty() ? "" : "<04>Note=" + f.note));
    for (size_t i = entries.size(); i > 1; --i)
      std::swap(entries[i - 1], entries[size_t(d.Below(int(i)))]);
    std::vector<std::string> lines = {Header(), "[UNINSTALL]", "Files="};
    lines.insert(lines.end(), entries.begin(), entries.end());
    if (!c.values.empty()) {
      lines.push_back("Registry=");
      for (const SharedValue& v : c.values)
        lines.push_back("\"Key=" + SpellKey(v.key, v.entryKey) +
                        "<04>Name=" + SpellName(v.name, v.entryName) + kMixedMode);
    }
    std::vector<std::string> dlls, mixedFiles, mixedValues;
    for (const SharedFile& f : c.files)
      for (Spelling s : f.items)
        (f.mixed ? mixedFiles : dlls).push_back("\"Name=" + Spell(f.target, s));
    for (const SharedValue& v : c.values)
      mixedValues.push_back("\"" +
                            (v.itemWithoutKey ? "" : "Key=" + SpellKey(v.key, v.itemKey) + "<04>") +
                            "Name=" + SpellName(v.name, v.itemName));
    if (!dlls.empty()) {
      lines.insert(lines.end(), {"[REG_SHAREDDLL]", "Files="});
      lines.insert(lines.end(), dlls.begin(), dlls.end());
    }
    if (!mixedFiles.empty() || !mixedValues.empty()) {
      lines.push_back("[REG_SHAREDMIXED]");
      if (!mixedFiles.empty()) lines.push_back("Files=");
      lines.insert(lines.end(), mixedFiles.begin(), mixedFiles.end());
      if (!mixedValues.empty()) lines.push_back("Registry=");
      lines.insert(lines.end(), mixedValues.begin(), mixedValues.end());
    }
    if (!protected_.empty() && d.OneIn(2)) {
      c.folder = protected_[size_t(index) % protected_.size()];
      c.folderSpelling = {d.Below(kFolderForms), d.Below(3)};
      lines.insert(lines.end(),
                   {"[FOLDERS]", "Files=", "\"" + Spell(MakeTarget(c.folder), c.folderSpelling)});
    }
    lines.insert(lines.end(), {"[UNINSTALLCMD]", "DLGERRREMOVE=%FILE% is in use."});

    // The file held open in the first run: the product's own, or a shared one that is there.
    const int held = d.Below(3);
    std::vector<int> there;
    for (size_t i = 0; i < c.files.size(); ++i)
      if (!c.files[i].goneBefore) there.push_back(int(i) + 1);
    if (held == 1) c.held = 0;
    if (held == 2 && !there.empty()) c.held = there[size_t(d.Below(int(there.size())))];
    c.cancel = d.OneIn(2);
    c.log = LogLines(lines);
    EXPECT_TRUE(Save(log_, c.log));
    return c;
  }

  static std::string Describe(const Case& c, uint32_t seed, int index) {
    std::string out = "seed " + std::to_string(seed) + ", case " + std::to_string(index) +
                      " (TARQ_DRAW_SEED=" + std::to_string(seed) +
                      " TARQ_DRAW_CASE=" + std::to_string(index) + ")\n";
    for (size_t i = 0; i < c.files.size(); ++i) {
      const SharedFile& f = c.files[i];
      out += "shared file " + std::to_string(i) + ": " + f.target.path + " (short " +
             f.target.shortPath + "), " + (f.mixed ? "SharedMixed" : "SharedDLLs") +
             (f.goneBefore ? ", gone before the first run" : "") +
             (f.note.empty() ? "" : ", its entry naming " + f.note + ", which stays") +
             "\n  entries:";
      for (Spelling s : f.entries) out += " [" + FormName(s) + "]";
      out += "\n  items:";
      for (Spelling s : f.items) out += " [" + FormName(s) + "]";
      out += "\n  this product's count under \"" + f.ours + "\"";
      if (!f.other.empty()) out += "\n  another product's count under \"" + f.other + "\"";
      out += "\n";
    }
    for (size_t j = 0; j < c.values.size(); ++j) {
      const SharedValue& v = c.values[j];
      out += "shared value " + std::to_string(j) + ": " + v.key + "\\" + v.name + ", entry key " +
             kKeyFormNames[v.entryKey] + ", item key " +
             (v.itemWithoutKey ? "none" : kKeyFormNames[v.itemKey]) + ", counted " +
             (v.other ? "2" : "1") + " under \"" + v.count + "\"\n";
    }
    if (!c.folder.empty())
      out += "protected folder " + c.folder + " in [FOLDERS], " + FormName(c.folderSpelling) + "\n";
    out += c.held < 0    ? std::string("nothing held")
           : c.held == 0 ? "first run: busy.dll held open"
                         : "first run: shared file " + std::to_string(c.held - 1) + " held open";
    if (c.held >= 0) out += c.cancel ? ", its question answered Cancel" : ", its question closed";
    return Printable(out + "\nlog:\n" + c.log);
  }

  // The checks after a run; what fails is added to `failures`.
  void Check(const Case& c, const std::string& run, std::string& failures) {
    auto fail = [&](const std::string& what) { failures += run + ": " + what + "\n"; };
    const bool logGone = !Exists(log_);
    for (size_t i = 0; i < c.files.size(); ++i) {
      const SharedFile& f = c.files[i];
      const std::string what = "shared file " + std::to_string(i);
      const bool there = Exists(f.target.path);
      const DWORD now = CountSum(f.CountSub(), f.names);
      if (!f.other.empty() && !f.goneBefore && !there)
        fail(what + " was deleted while another product counts it");
      if (now + 1 < f.before || now > f.before)
        fail(what + ": its counts went from " + std::to_string(f.before) + " to " +
             std::to_string(now));
      if (!logGone) continue;
      if (there && (f.other.empty() || f.goneBefore)) fail(what + " stays while the log is gone");
      if (now + 1 != f.before)
        fail(what + ": the log is gone and its counts went from " + std::to_string(f.before) +
             " to " + std::to_string(now) + " (this product's share not released once)");
      if (!f.note.empty()) fail(what + ": the log is gone while " + f.note + " stays");
    }
    for (size_t j = 0; j < c.values.size(); ++j) {
      const SharedValue& v = c.values[j];
      const std::string what = "shared value " + std::to_string(j);
      const bool there = ValueExists(v.sub, v.name);
      const DWORD before = v.other ? 2 : 1, now = CountSum(kSharedMixedSub, {v.count});
      if (v.other && !there) fail(what + " was deleted while another product counts it");
      if (now + 1 < before || now > before)
        fail(what + ": its count went from " + std::to_string(before) + " to " +
             std::to_string(now));
      if (!logGone) continue;
      if (there && !v.other) fail(what + " stays while the log is gone");
      if (now + 1 != before)
        fail(what + ": the log is gone and its count went from " + std::to_string(before) + " to " +
             std::to_string(now));
    }
    if (logGone)
      for (const std::string& own : {app_, busy_})
        if (Exists(own)) fail(own + " stays while the log is gone");
    if (!c.folder.empty() && !Exists(c.folder)) {
      fail("the protected folder " + c.folder + " was removed");
      CreateDirectoryA(c.folder.c_str(), nullptr);
    }
  }

  // The counts as they stand, under every name of each file and value, and what is still there.
  std::string Counts(const Case& c) const {
    auto count = [](const std::string& sub, const std::string& name) {
      const DWORD v = DwordOf(sub, name);
      return "\n    \"" + name + "\" " + (v == 0xDEAD ? std::string("none") : std::to_string(v));
    };
    std::string out = std::string("  the log ") + (Exists(log_) ? "stays" : "is gone") + "\n";
    for (size_t i = 0; i < c.files.size(); ++i) {
      const SharedFile& f = c.files[i];
      out += "  shared file " + std::to_string(i) + (Exists(f.target.path) ? "" : " (gone)") +
             ", counts:";
      for (const std::string& n : f.names) out += count(f.CountSub(), n);
      out += "\n";
    }
    for (size_t j = 0; j < c.values.size(); ++j) {
      const SharedValue& v = c.values[j];
      out += "  shared value " + std::to_string(j) + (ValueExists(v.sub, v.name) ? "" : " (gone)") +
             ", count:" + count(kSharedMixedSub, v.count) + "\n";
    }
    return out;
  }

  // Runs the case: a first run (with the held file, if any), then runs while the log stays, two
  // at most; the checks after each. A failure names the case and shows its log.
  void RunCase(uint32_t seed, int index) {
    const Case c = LayOut(seed, index);
    ++drawn_;
    folders_ += c.folder.empty() ? 0 : 1;
    std::string failures;
    for (int run = 1; run <= 3 && Exists(log_); ++run) {
      std::vector<Shown> others;
      int code = 0;
      if (run == 1 && c.held >= 0) {
        HoldOpen hold(TARQ_HOLDOPEN, c.held == 0 ? busy_ : c.files[size_t(c.held - 1)].target.path);
        if (!hold.Ready()) failures += "the file could not be held open\n";
        others = RunHidden(log_, c.cancel, code);
      } else {
        others = RunHidden(log_, c.cancel, code);
      }
      const std::string name = "after run " + std::to_string(run);
      if (code != 0) failures += name + ": exit code " + std::to_string(code) + "\n";
      for (const Shown& s : others) {
        failures += name + ": a window \"" + s.title + "\" with";
        for (const std::string& b : s.buttons) failures += " [" + b + "]";
        failures += "\n";
      }
      const size_t before = failures.size();
      Check(c, name, failures);
      if (failures.size() != before) failures += Counts(c);
    }
    if (!Exists(log_)) {
      ++deleted_;
      folderCleanups_ += c.folder.empty() ? 0 : 1;
    }
    if (!failures.empty()) ADD_FAILURE() << Printable(failures) << Describe(c, seed, index);
  }

  std::string app_, busy_, log_;
  std::vector<std::string> protected_;
  int drawn_ = 0, deleted_ = 0, folders_ = 0, folderCleanups_ = 0;
  bool nonAscii_ = false;
};

uint32_t EnvNumber(const char* name, uint32_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? uint32_t(std::strtoul(v, nullptr, 10)) : fallback;
}

}  // namespace

// The drawn logs of the seed (or of TARQ_DRAW_GROUP's share of them, or TARQ_DRAW_CASE alone).
TEST_F(SharedSpellingTest, DrawnLogsKeepWhatOthersCountAndReleaseOnce) {
  const uint32_t seed = EnvNumber("TARQ_DRAW_SEED", kSeed);
  int group = 0, groups = 1;
  if (const char* g = std::getenv("TARQ_DRAW_GROUP")) {
    ASSERT_EQ(sscanf(g, "%d/%d", &group, &groups), 2) << g;
  }
  const char* one = std::getenv("TARQ_DRAW_CASE");
  for (int i = 0; i < kCases; ++i) {
    if (one && *one ? i != std::atoi(one) : i % groups != group) continue;
    RunCase(seed, i);
  }
  printf("%d drawn logs, %d of them deleted; %d listing a protected folder, %d of them deleted\n",
         drawn_, deleted_, folders_, folderCleanups_);
}
