// The removal engine: files, links and registry values of the installation log removed in three
// phases, with shared-file counts, COM unregistration, questions on errors and the end message.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "uninstaller/instlog.h"
#include "uninstaller/runstate.h"

namespace tideout {

// Mode word of a run: where the log is (low byte), what is removed (middle byte), how it runs.
inline constexpr uint32_t mlWholeArgs = 0x1;  // the whole argument text is the log path
inline constexpr uint32_t mlNamePath = 0x2;   // option N is the log path
inline constexpr uint32_t mlProductName =
    0x4;  // option N is a product name; the log path is in HKCU
inline constexpr uint32_t mlMask = 0xFF;
inline constexpr uint32_t mrNormal = 0x100;  // remove what is selected, rewrite the log
inline constexpr uint32_t mrExtended =
    0x200;  // per-user entries, product key and residue file only
inline constexpr uint32_t mrRestart = 0x1000;   // the run after a restart
inline constexpr uint32_t mhHidden = 0x10000;   // no wizard, no progress dialog, no end message
inline constexpr uint32_t mhReport = 0x20000;   // report the result of server mode
inline constexpr uint32_t mhServer = 0x100000;  // register or unregister one COM library
inline constexpr uint32_t mhRegister = 0x200000;

inline constexpr std::string_view kSharedDllsKey =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
inline constexpr std::string_view kSharedMixedKey =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedMixed";
inline constexpr std::string_view kUninstallKey =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Results of SharedCountRelease.
enum TCountResult : int32_t {
  crLast = 0,  // the count reached zero and its value was deleted
  crNone = 1,  // no count
  crUsed = 2,  // still counted, or a count that cannot be read or changed: the item stays
};

// Answers of the Skip/Cancel question.
inline constexpr int32_t idSkip = 70;
inline constexpr int32_t idCancelRun = 2;

// ProcessFileEntry results.
inline constexpr uint32_t frKeptByCount = 0x1;    // SharedDLLs count or the user's answer
inline constexpr uint32_t frKeptByMixed = 0x2;    // SharedMixed count
inline constexpr uint32_t frNotRecorded = 0x4;    // would lower a count the log still records
inline constexpr uint32_t frInDoubt = 0x8;        // spelled otherwise in its items, and no count
inline constexpr uint32_t frNameStays = 0x10;     // a name beside what the reader took stays
inline constexpr uint32_t frStillThere = 0x8000;  // not proven gone (FileGone) after the deletion

struct TUninstallState;

// What the removal needs from the windows around it: questions, progress and the wizard's
// selection. The wizard and the message boxes implement it; a hidden run only asks questions.
class TRemovalUi {
 public:
  virtual ~TRemovalUi() = default;
  // Yes/No question with the [UNINSTALLCMD] text of the key; true for Yes.
  virtual bool AskYesNo(TUninstallState& state, std::string_view key) = 0;
  // Skip/Cancel question: idSkip, idCancelRun, or 0 when closed without a button.
  virtual int32_t AskSkipCancel(TUninstallState& state, std::string_view key) = 0;
  // Visible runs: the progress dialog shown modeless with the range 0..total, Ok disabled.
  virtual void ProgressStart(TUninstallState& /*unused*/, int32_t /*total*/) {}
  virtual void Step(int32_t /*n*/) {}
  virtual void ShowPhase(std::string_view /*text*/) {}
  // The end text in the progress dialog, Ok enabled, run modally.
  virtual void ShowEnd(std::string_view /*text*/) {}
  // A cancelled run: the progress dialog hidden, the wizard's list refilled.
  virtual void RunCancelled(TUninstallState& /*unused*/) {}
  // True when the wizard's custom selection applies; then fills the remove and remain lists.
  virtual bool CollectSelection(TUninstallState& /*unused*/, TLogLists& /*remove*/,
                                TLogLists& /*remain*/) {
    return false;
  }
  // Dispatches the window messages waiting (the framework's ProcessOneMessage); called while a
  // phase caption waits. True when a message was dispatched.
  virtual bool ProcessMessages();
};

// What the current entry released, given back when the entry stays in the log.
struct TReleased {
  std::string sharedDllItems;  // the consumed [REG_SHAREDDLL] items
  std::string mixedItems;      // the consumed [REG_SHAREDMIXED] items
  std::string serverItems;     // the consumed [REG_SERVER] items
  std::string* mixedList = nullptr;
  bool sharedCount = false;  // the SharedDLLs count was lowered or deleted
  bool mixedCount = false;   // the SharedMixed count was lowered or deleted
  std::string sharedName;    // the SharedDLLs value name (the spelling that held the count)
  std::string mixedName;     // the SharedMixed value name
  // An item spells the file otherwise than the entry, and no spelling holds a count: the entry
  // stays with its file, in doubt.
  bool inDoubt = false;
};

// The entries allowed to lower a count in this run: those the log on disk no longer records
// (RecordLog before the release), so that no later run lowers it again. Marks are by the entry's
// place in the list that its pass walks.
struct TRecorded {
  std::vector<bool> files, links, registry;  // the phases' remove lists
  std::vector<bool> leftovers;               // the shared DLL list of the last pass
  std::vector<bool> userRegistry;            // [UNINSTALLREG] Registry (TUninstallState's)
  bool userCount = false;                    // this user's share of the product's UserCount
  // The remain lists as the custom selection left them: the entries that follow one that may
  // lower a count (taken out of the log with it, they lower none).
  std::vector<bool> remainFiles, remainLinks, remainRegistry;
};

// The run state of the program: the log's state plus the command line, the mode and the removal.
struct TUninstallState : TRunState {
  // ---- Command line and mode ----
  std::string argText;         // the command line after the program path
  std::string modeText;        // option C
  std::string nameText;        // option N
  std::string userKeyPath;     // HKEY_CURRENT_USER\UserUninstall\<name>
  int32_t phaseMinTime = 500;  // option T, milliseconds
  uint32_t mode = 0;
  bool differentUser = false;    // the product's log belongs to another user
  TLogTake logTake = ltMissing;  // how the setup took the log (runs that change it)
  bool logFound = false;
  bool visible = false;
  bool normalRun = false;
  bool extendedRun = false;
  bool restartRun = false;
  bool serverMode = false;

  // ---- The removal ----
  TLogLists removeLists;
  std::string currentEntry;
  std::string currentName;
  uint32_t currentInstMode = 3;
  std::string* currentRemain = nullptr;
  int32_t currentIndex = 0;  // the current entry's place in the list walked
  bool entryKept = false;    // the current entry went to its remain list
  bool mayRelease = false;   // the current entry's counts may be lowered (TRecorded)
  TReleased released;
  TRecorded recorded;
  std::string userRegistry;  // [UNINSTALLREG] Registry as the last record found it: the pass's list
  // The files, links and values whose count an entry of this run released or kept (by kind and
  // name), and whether that entry stayed: a second entry of one follows the first.
  std::map<std::wstring, bool> countDecided;
  // The shared lists' items that such an entry took out of the log with it (by the same key),
  // marked where it released their count: a later entry of it that stays in the log keeps them, so
  // that no later run takes that entry for one of an uncounted file or releases the count again.
  std::map<std::wstring, TReleased> leftItems;
  std::wstring countedKey;  // the current entry's key there, once it took a count's item
  bool cancelled = false;
  bool remainListsEmpty = true;
  bool complete = false;
  bool lastUser = false;
  bool perUserPass = false;
  bool leftoverPass = false;
  int32_t unsafeFolders = 0;  // folders and keys of the log that may not be acted on
  bool finished = false;      // the end text was shown: the wizard may close
  int32_t progressTotal = 0;
  uint32_t phaseDeadline = 0;  // tick count

  TRemovalUi* ui = nullptr;
};

// Applies the mode word's bits to the state's booleans (visible needs logFound).
void ApplyMode(TUninstallState& state);

// The whole removal run.
void RunUninstall(TUninstallState& state);

// Calls the handler for each non-empty entry of a copy of the list, with the current entry, its
// place and its InstMode set.
void ForEachEntry(TUninstallState& state, const std::string& list,
                  const std::function<void()>& handler);

void ProcessFiles(TUninstallState& state);
void ProcessLinks(TUninstallState& state);
void ProcessRegistry(TUninstallState& state);
void ProcessRegistryEntry(TUninstallState& state);
void ProcessUserRegistry(TUninstallState& state);
uint32_t ProcessFileEntry(TUninstallState& state);
void DeleteInstalledFile(TUninstallState& state, const std::string& path);
void DeleteHelpCompanions(const std::string& base, std::string_view ext, std::string_view groups);

// Lowers a DWORD count by one (not below 0); deletes the value when it reaches 0. A count that is
// not a DWORD, or that cannot be read or written, is left as it is and reported as crUsed.
// `changed` tells whether the count was lowered or deleted.
int32_t SharedCountRelease(std::string_view key, std::string_view name, bool* changed = nullptr);
// Gives back one count released before: +1, or a deleted count recreated as 1.
bool SharedCountGiveBack(std::string_view key, std::string_view name);
bool SharedCountIsLast(std::string_view key, std::string_view name, bool* changed = nullptr);
// What SharedCountIsLast would answer, without lowering the count: no count, or one of 0 or below.
bool SharedCountPeekIsLast(std::string_view key, std::string_view name);
bool SharedDllRelease(TUninstallState& state, std::string_view name, uint32_t instMode);

void KeepCurrentEntry(TUninstallState& state);
void AskRemoveError(TUninstallState& state, std::string_view key);

// The end text's key and text: DLGENDERRORNC, DLGENDOK or DLGENDOKNC.
std::string EndMessageKey(const TUninstallState& state);
std::string EndMessageText(const TUninstallState& state);
void ShowEndMessage(TUninstallState& state);

// Waits until the phase deadline, dispatching messages; survives the tick count wrapping.
void WaitPhaseDeadline(TUninstallState& state);

}  // namespace tideout
