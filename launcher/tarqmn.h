// The launcher form's behaviour: its menu table, the click handlers and the two start routines.
// The window, dialogs and shell it drives are reached through the interfaces below.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/experiment.h"

namespace tarq::launcher {

class TTARQmn;

// A submenu of the main menu bar.
struct Submenu {
  const char* item;     // "Compute1"
  const char* caption;  // "&Compute"
  bool shownAtStart;
};

// One row of the main menu: a program entry, Expname, Exit, or a separator (no handler).
struct MenuRow {
  int submenu;               // index into Submenus()
  const char* item;          // "Velnor1"
  const char* caption;       // "&Velnor"; "-" for a separator
  void (TTARQmn::*click)();  // the item's click handler; nullptr for a separator
  bool shownAtStart;  // rows inside a hidden submenu are marked shown: the submenu hides them
};

std::span<const Submenu> Submenus();
std::span<const MenuRow> MenuRows();

// Menu command ids: one per row, in table order.
inline constexpr int kFirstCommandId = 100;
inline int CommandId(std::size_t row) { return kFirstCommandId + static_cast<int>(row); }
// The command id of the row with the given item name; -1 when there is none.
int CommandIdOf(std::string_view item);

// Which rows and submenus the menu bar holds: before an experiment is chosen only those shown at
// start, afterwards all of them.
struct MenuVisibility {
  bool experimentEntries = false;
  bool Shown(const Submenu& s) const { return experimentEntries || s.shownAtStart; }
  bool Shown(const MenuRow& r) const;  // the row and its submenu
};

// The form's window as the handlers see it.
class FormView {
 public:
  virtual void ShowExperiment(const std::string& name) = 0;  // Label7
  virtual void ShowDirectory(const std::string& dir) = 0;    // Label8
  virtual void ShowMenuEntries(const MenuVisibility& visibility) = 0;
  virtual void CloseForm() = 0;

 protected:
  ~FormView() = default;
};

// The two file-open dialogs; each gives the chosen file name, or nothing when cancelled.
class Dialogs {
 public:
  virtual std::optional<std::string> OpenExperiment(const std::vector<std::string>& history) = 0;
  virtual std::optional<std::string> OpenDirectory() = 0;

 protected:
  ~Dialogs() = default;
};

// Starts pc-tarq.bat with the parameter text in the directory, without waiting.
class Shell {
 public:
  virtual void Start(const std::string& params, const std::string& dir) = 0;

 protected:
  ~Shell() = default;
};

class TTARQmn {
 public:
  TTARQmn(FormView& view, Dialogs& dialogs, Shell& shell);

  // Runs the handler of the menu command; false (nothing done) for an unknown id, a separator,
  // or an entry that is not shown, since no menu item exists to be clicked then.
  bool Click(int commandId);

  const MenuVisibility& Visibility() const { return visibility_; }
  const std::optional<Experiment>& Current() const { return current_; }
  const History& ExpHistory() const { return history_; }

  void Expname1Click();
  void Exit1Click();
  void Kormit1Click();
  void Velnor1Click();
  void Trevanos1Click();
  void Gorbelin1Click();
  void Paludro1Click();
  void Meridox1Click();
  void Solvar1Click();
  void Vanturo1Click();
  void Talmir1Click();
  void Rundo1Click();
  void Blomvar1Click();
  void Tessaro1Click();
  void Quenta1Click();
  void Nadirsol1Click();
  void Porven1Click();
  void Mirto1Click();
  void TARQ2cif1Click();
  void TARQ2pdb1Click();
  void Ferrant1Click();
  void Glossivan1Click();
  void Dravlin1Click();
  void Selkano1Click();
  void Kurno1Click();
  void Hestimar1Click();
  void Zolbreck1Click();
  void Parnel1Click();
  void Molkin1Click();
  void Graven1Click();
  void Tolvera1Click();
  void Simbrak1Click();
  void Bedrox1Click();
  void Martusk1Click();
  void Tirvane1Click();
  void Woskarn1Click();
  void Brentalo1Click();

  // Starts the program on the current experiment, in the experiment's directory.
  void RunItFile(std::string_view word);
  // Asks for a directory and starts the program there with "noname" as the experiment.
  void RunItNoFile(std::string_view word);
  // Makes the experiment-dependent entries and submenus visible.
  void ShowMenu();

 private:
  void Start(const std::string& params, const std::string& name, const std::string& dir);

  FormView& view_;
  Dialogs& dialogs_;
  Shell& shell_;
  MenuVisibility visibility_;
  std::optional<Experiment> current_;
  History history_;
};

}  // namespace tarq::launcher
