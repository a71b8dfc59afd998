// The launcher form's behaviour: its menu table, the click handlers and the two start routines.
#include "launcher/tarqmn.h"

#include <array>

#include "launcher/params.h"

namespace tarq::launcher {

namespace {

// Turns a menu command into the start of a program through the batch file. Click finds the row of
// kRows for the command id and calls its handler; most handlers pass a program word to RunItFile
// or RunItNoFile, and both of these end in Start, which calls the shell interface. Expname1Click
// sets the shared state: current_, which RunItFile reads, and visibility_, which decides what the
// menu shows and what Click accepts. The enumerators are positions in kSubmenus, so both must keep
// the same order.
enum SubmenuIndex { kSetup, kCompute, kResults, kGraphics, kUtilities };

// Setup and Utilities are marked true because they hold entries that work without an experiment;
// every program entry in the other three needs one.
constexpr std::array<Submenu, 5> kSubmenus{{
    {"Setup1", "&Setup", true},
    {"Compute1", "&Compute", false},
    {"Results1", "&Results", false},
    {"Graphics1", "&Graphics", false},
    {"Utilities1", "&Utilities", true},
}};

using T = TTARQmn;
// Names for the last column of kRows, the state of a row before an experiment is chosen.
constexpr bool kShown = true;
constexpr bool kHidden = false;

// The main menu in its order. Rows inside the hidden submenus are marked shown: they appear
// together with their submenu.
constexpr std::array<MenuRow, 47> kRows{{
    {kSetup, "Expname1", "Exp&name", &T::Expname1Click, kShown},
    {kSetup, "Kormit1", "&Kormit", &T::Kormit1Click, kHidden},
    {kSetup, "N1", "-", nullptr, kShown},
    {kSetup, "Velnor1", "&Velnor", &T::Velnor1Click, kHidden},
    {kSetup, "Trevanos1", "&Trevanos", &T::Trevanos1Click, kHidden},
    {kSetup, "Gorbelin1", "Gorbelin", &T::Gorbelin1Click, kHidden},
    {kSetup, "N2", "-", nullptr, kShown},
    {kSetup, "Paludro1", "Paludro", &T::Paludro1Click, kShown},
    {kSetup, "N10", "-", nullptr, kShown},
    {kSetup, "Exit1", "E&xit", &T::Exit1Click, kShown},

    {kCompute, "Meridox1", "&Meridox", &T::Meridox1Click, kShown},
    {kCompute, "Solvar1", "&Solvar", &T::Solvar1Click, kShown},
    {kCompute, "N3", "-", nullptr, kShown},
    {kCompute, "Vanturo1", "&Vanturo", &T::Vanturo1Click, kShown},
    {kCompute, "Talmir1", "Tal&mir", &T::Talmir1Click, kShown},
    {kCompute, "N4", "-", nullptr, kShown},
    {kCompute, "Rundo1", "Ru&ndo", &T::Rundo1Click, kShown},
    {kCompute, "Blomvar1", "Bl&omvar", &T::Blomvar1Click, kShown},

    {kResults, "Tessaro1", "&Tessaro", &T::Tessaro1Click, kShown},
    {kResults, "Quenta1", "&Quenta", &T::Quenta1Click, kShown},
    {kResults, "Nadirsol1", "&Nadirsol", &T::Nadirsol1Click, kShown},
    {kResults, "N5", "-", nullptr, kShown},
    {kResults, "Porven1", "&Porven", &T::Porven1Click, kShown},
    {kResults, "Mirto1", "&Mirto", &T::Mirto1Click, kShown},
    {kResults, "N6", "-", nullptr, kShown},
    {kResults, "TARQ2cif1", "TARQ2cif", &T::TARQ2cif1Click, kShown},
    {kResults, "TARQ2pdb1", "TARQ2pdb", &T::TARQ2pdb1Click, kShown},
    {kResults, "Ferrant1", "&Ferrant", &T::Ferrant1Click, kShown},
    {kResults, "Glossivan1", "&Glossivan", &T::Glossivan1Click, kShown},

    {kGraphics, "Dravlin1", "&Dravlin", &T::Dravlin1Click, kShown},
    {kGraphics, "Selkano1", "&Selkano", &T::Selkano1Click, kShown},
    {kGraphics, "Kurno1", "&Kurno", &T::Kurno1Click, kShown},
    {kGraphics, "Hestimar1", "Hestima&r", &T::Hestimar1Click, kShown},
    {kGraphics, "Zolbreck1", "Zolbreck", &T::Zolbreck1Click, kShown},

    {kUtilities, "Parnel1", "&Parnel", &T::Parnel1Click, kHidden},
    {kUtilities, "Molkin1", "M&olkin", &T::Molkin1Click, kShown},
    {kUtilities, "Graven1", "&Graven", &T::Graven1Click, kHidden},
    {kUtilities, "N7", "-", nullptr, kShown},
    {kUtilities, "Tolvera1", "&Tolvera", &T::Tolvera1Click, kShown},
    {kUtilities, "Simbrak1", "&Simbrak", &T::Simbrak1Click, kShown},
    {kUtilities, "N8", "-", nullptr, kShown},
    {kUtilities, "Bedrox1", "&Bedrox", &T::Bedrox1Click, kHidden},
    {kUtilities, "Martusk1", "Ma&rtusk", &T::Martusk1Click, kHidden},
    {kUtilities, "Tirvane1", "Tirvane", &T::Tirvane1Click, kHidden},
    {kUtilities, "Woskarn1", "Woskarn", &T::Woskarn1Click, kHidden},
    {kUtilities, "N9", "-", nullptr, kShown},
    {kUtilities, "Brentalo1", "&Brentalo", &T::Brentalo1Click, kShown},
}};

}  // namespace

// Both spans refer to constant tables with static lifetime, so callers may keep them.
std::span<const Submenu> Submenus() { return kSubmenus; }
std::span<const MenuRow> MenuRows() { return kRows; }

int CommandIdOf(std::string_view item) {
  for (std::size_t i = 0; i < kRows.size(); ++i)
    if (item == kRows[i].item) return CommandId(i);
  // No row has this item name. Separators have names too, so "N1" does give an id, though Click
  // refuses it.
  return -1;
}

bool MenuVisibility::Shown(const MenuRow& r) const {
  // A row needs its own condition and that of its submenu. At the start Kormit1 fails the first
  // part (false || false), while Meridox1 passes it and depends on the Compute submenu. Once
  // experimentEntries is true, the first part holds for every row.
  return (experimentEntries || r.shownAtStart) && Shown(kSubmenus[r.submenu]);
}

TTARQmn::TTARQmn(FormView& view, Dialogs& dialogs, Shell& shell)
    : view_(view), dialogs_(dialogs), shell_(shell) {}

bool TTARQmn::Click(int commandId) {
  // The inverse of the numbering used when the menu was built: the offset from the first id is the
  // row index. Ids outside the table are refused before the array is read.
  int i = commandId - kFirstCommandId;
  if (i < 0 || i >= static_cast<int>(kRows.size())) return false;
  const MenuRow& row = kRows[i];
  // Separators have no handler, and a row that is hidden in the current state is refused even if
  // its id arrives by another way than the menu.
  if (!row.click || !visibility_.Shown(row)) return false;
  (this->*row.click)();
  // True means that the command was recognised, not that a program started: the user may have
  // cancelled a dialog, or Start may have refused the text.
  return true;
}

void TTARQmn::Expname1Click() {
  std::optional<std::string> file = dialogs_.OpenExperiment(history_.Items());
  // Cancelling keeps the earlier experiment, labels and menu as they were.
  if (!file) return;
  history_.Add(*file);
  // Set before the menu is shown anew, so that the entries that appear already have an experiment
  // to work on.
  current_ = SplitExperiment(*file);
  view_.ShowExperiment(current_->name);
  view_.ShowDirectory(current_->dir);
  ShowMenu();
}

void TTARQmn::Exit1Click() { view_.CloseForm(); }

// The program handlers differ in their word, the first argument of the batch file, and in the
// routine they call. An entry that calls RunItFile must be hidden at the start, by its own flag or
// its submenu's; the RunItNoFile entries are shown from the start.
void TTARQmn::Kormit1Click() { RunItFile("kormit"); }
void TTARQmn::Velnor1Click() { RunItFile("velnor"); }
void TTARQmn::Trevanos1Click() { RunItFile("trevanos"); }
void TTARQmn::Gorbelin1Click() { RunItFile("gorbelin"); }
void TTARQmn::Paludro1Click() { RunItNoFile("paludro"); }
void TTARQmn::Meridox1Click() { RunItFile("meridox"); }
void TTARQmn::Solvar1Click() { RunItFile("solvar"); }
void TTARQmn::Vanturo1Click() { RunItFile("vanturo"); }
void TTARQmn::Talmir1Click() { RunItFile("talmir"); }
void TTARQmn::Rundo1Click() { RunItFile("rundo"); }
void TTARQmn::Blomvar1Click() { RunItFile("blomvar"); }
void TTARQmn::Tessaro1Click() { RunItFile("tessaro"); }
void TTARQmn::Quenta1Click() { RunItFile("quenta"); }
void TTARQmn::Nadirsol1Click() { RunItFile("nadirsol"); }
void TTARQmn::Porven1Click() { RunItFile("porven"); }
void TTARQmn::Mirto1Click() { RunItFile("mirto"); }
void TTARQmn::TARQ2cif1Click() { RunItFile("tarq2cif"); }
void TTARQmn::TARQ2pdb1Click() { RunItFile("tarq2pdb"); }
void TTARQmn::Ferrant1Click() { RunItFile("ferrant"); }
void TTARQmn::Glossivan1Click() { RunItFile("glossiva"); }
void TTARQmn::Dravlin1Click() { RunItFile("dravlin"); }
void TTARQmn::Selkano1Click() { RunItFile("selkano"); }
void TTARQmn::Kurno1Click() { RunItFile("kurno"); }
void TTARQmn::Hestimar1Click() { RunItFile("hestimar"); }
void TTARQmn::Zolbreck1Click() { RunItFile("zolbreck"); }
void TTARQmn::Parnel1Click() { RunItFile("parnel"); }
void TTARQmn::Molkin1Click() { RunItNoFile("molkin"); }
void TTARQmn::Graven1Click() { RunItFile("graven"); }
void TTARQmn::Tolvera1Click() { RunItNoFile("tolvera"); }
void TTARQmn::Simbrak1Click() { RunItNoFile("simbrak"); }
void TTARQmn::Bedrox1Click() { RunItFile("bedrox"); }
void TTARQmn::Martusk1Click() { RunItFile("martusk"); }
void TTARQmn::Tirvane1Click() { RunItFile("tirvane"); }
void TTARQmn::Woskarn1Click() { RunItFile("woskarn"); }
void TTARQmn::Brentalo1Click() { RunItNoFile("brentalo"); }

void TTARQmn::RunItFile(std::string_view word) {
  // The entries that call this are hidden until an experiment is chosen; without one the
  // name and directory are empty, as the menu state implies.
  std::string name = current_ ? current_->name : std::string();
  std::string dir = current_ ? current_->dir : std::string();
  // The name and directory go along separately as well, because Start checks them and not the
  // joined text.
  Start(ParamsFile(word, name, dir), name, dir);
}

void TTARQmn::RunItNoFile(std::string_view word) {
  std::optional<std::string> file = dialogs_.OpenDirectory();
  if (!file) return;
  std::string dir = SplitExperiment(*file).dir;
  view_.ShowDirectory(dir);
  Start(ParamsNoFile(word, dir), "noname", dir);
}

void TTARQmn::ShowMenu() {
  // Nothing here sets this back to false, so the entries stay once the first experiment is chosen.
  // Later choices only build the same menu again.
  visibility_.experimentEntries = true;
  view_.ShowMenuEntries(visibility_);
}

void TTARQmn::Start(const std::string& params, const std::string& name, const std::string& dir) {
  if (HasCmdSyntaxChar(name) || HasCmdSyntaxChar(dir)) return;
  shell_.Start(params, dir);
}

}  // namespace tarq::launcher
