// tideout's entry: the command line, the mode table, the log's location, the messages that end a
// run early, and the one run of the process.
#include "uninstaller/entry.h"

#include "uninstaller/cleanup.h"
#include "uninstaller/instlog.h"
#include "uninstaller/support/filesut.h"
#include "uninstaller/support/listsut.h"
#include "uninstaller/support/regut.h"

namespace tideout {

namespace {

constexpr std::string_view kUserUninstall = "HKEY_CURRENT_USER\\UserUninstall\\";

const std::string& ModeTable() {
  static const std::string table = KwdTable({
      {"T", 0x2},
      {"UL", 0x102},
      {"ULH", 0x10102},
      {"UC", 0x104},
      {"UCH", 0x10104},
      {"ULR", 0x10202},
      {"RES", 0x11000},
      {"IS", 0x310000},
      {"US", 0x110000},
      {"ISM", 0x330000},
      {"USM", 0x130000},
  });
  return table;
}

void TrimBlanks(std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  s = s.substr(b, e - b);
}

}  // namespace

uint32_t ParseModeOption(std::string_view modeText) {
  if (modeText.empty()) return kDefaultMode;
  return uint32_t(KwdLookup(modeText, ModeTable(), int32_t(kDefaultMode)));
}

std::string GetOptionValue(std::string_view argText, std::string_view letter) {
  std::string value;
  CmdGetOption(argText, letter, '/', '=', value);
  TrimBlanks(value);
  // A quoted value ("/N="C:\Prog Files\a.log"") loses its quotes.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
    TrimBlanks(value);
  }
  return value;
}

void SetupRun(TUninstallState& s, std::string_view argText) {
  if (s.ownPath.empty() || s.residuePath.empty()) {
    std::string own = s.ownPath, residue = s.residuePath;
    InitRunPaths(s);
    if (!own.empty()) s.ownPath = own;
    if (!residue.empty()) s.residuePath = residue;
  }
  s.argText = std::string(argText);
  s.modeText = GetOptionValue(argText, "C");
  s.nameText = GetOptionValue(argText, "N");
  s.mode = ParseModeOption(s.modeText);
  s.phaseMinTime = StrToIntDefEx(GetOptionValue(argText, "T"), 500);
  if (s.phaseMinTime < 0) s.phaseMinTime = 0;

  s.logPath.clear();
  s.userKeyPath.clear();
  s.differentUser = false;
  switch (s.mode & mlMask) {
    case mlWholeArgs: s.logPath = s.argText; break;
    case mlNamePath: s.logPath = s.nameText; break;
    case mlProductName:
      s.userKeyPath = std::string(kUserUninstall) + s.nameText;
      RegReadStr(nullptr, s.userKeyPath, "LogFile", 0, s.logPath);
      s.differentUser = !s.nameText.empty() && s.logPath.empty();
      break;
    default: break;
  }

  // A run that changes the log takes it before it reads it: the text it acts on is then that of
  // the file it replaces and deletes, and a second run on it is told so.
  s.logTake = ltMissing;
  if (s.mode & (mrNormal | mrExtended)) s.logTake = TakeLog(s);
  ReadUninstallLog(s);
  BuildProtectedLists(s);
  // A text the reader does not read as it stands is no log: a run would find less to remove in it
  // than it names, or take its values for others, and delete it.
  s.logFound = LogHasSections(s.logText) && LogTopKeysAsTheyStand(s.logText);
  // An empty Uninstall value names no product key: every step on the product key is skipped.
  std::string product = LogGetTopValue(s, "Uninstall");
  s.productKeyPath = product.empty() ? std::string() : std::string(kUninstallKey) + product;
  ApplyMode(s);
}

std::string RawUninstallText(const TUninstallState& s, std::string_view key) {
  std::string out;
  IniGetValue(s.logText, "UNINSTALLCMD", key, out, &IniSynLogValues);
  return out;
}

std::string ExpandRunText(const TUninstallState& s, std::string_view text) {
  std::string t(text);
  ReplaceText(t, "%LP", s.logPath);
  ReplaceText(t, "%CN", s.nameText);
  return ExpandFilePlaceholders(s, t);
}

std::string NoLogText(const TUninstallState& s) {
  if (s.differentUser)
    return ExpandRunText(s,
                         "The product: |#39%CN|#39|ncannot be uninstalled because it is belonging "
                         "to a different User.|n"
                         "Search for the |#39 HKCU\\UserUninstall\\%CN |#39|nregistry key into "
                         "each User|#39s profile for "
                         "getting its owners.");
  return ExpandRunText(s,
                       "The log file|n|#39%LP|#39|nhas not been found so|nthe uninstallation "
                       "procedure cannot start.");
}

std::string LogBusyText(const TUninstallState& s) {
  return ExpandRunText(s,
                       "The product is being removed already:|nthe log file|n|#39%LP|#39|nis in "
                       "use by another uninstallation.");
}

std::string LogRefusedText(const TUninstallState& s) {
  return ExpandRunText(s,
                       "The log file|n|#39%LP|#39|nis in use by another program or cannot be "
                       "changed, so|nthe uninstallation procedure cannot start.");
}

std::string ServerResultText(const TUninstallState& s, bool ok) {
  const bool reg = (s.mode & mhRegister) != 0;
  if (ok)
    return ExpandRunText(s, reg ? "DllRegisterServer in file|n%CN|nsucceeded."
                                : "DllUnregisterServer in file|n%CN|nsucceeded.");
  return ExpandRunText(s, reg ? "Error registering server in file:|n%CN"
                              : "Error unregistering server in file:|n%CN");
}

void UninstallMain(TUninstallState& s, TEntryUi& ui, std::string_view argText) {
  s.ui = &ui;
  SetupRun(s, argText);
  if (s.restartRun) {
    CleanupFoldersAndKeys(s);
    ReleaseRestartCopy(s);
  } else if (s.serverMode) {
    bool ok = DllRegister(s.nameText, (s.mode & mhRegister) != 0);
    if (s.mode & mhReport) {
      s.texts.title = "In-proc server";
      ui.Message(s, ServerResultText(s, ok), ok ? iconInformation : iconError);
    }
  } else if (s.logTake == ltBusy) {
    ui.Message(s, LogBusyText(s), iconInformation);
  } else if (s.logTake == ltRefused) {
    ui.Message(s, LogRefusedText(s), iconError);
  } else if (!s.logFound) {
    ui.Message(s, NoLogText(s), iconError);
  } else if (!s.visible) {
    RunUninstall(s);
  } else {
    ui.RunWizard(s);
  }
}

}  // namespace tideout
