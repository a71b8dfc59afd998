// The pc-tarq window: title and experiment labels, the program menu, the two dialogs, and the
// start of pc-tarq.bat through the shell.
#include "launcher/main_window.h"

#include <shellapi.h>

namespace tarq::launcher {

namespace {

// Builds the launcher window and connects it to logic_, which decides what a click does. Create
// leads to OnCreate, which makes the labels and the first menu. A menu command then goes through
// OnCommand to logic_.Click, and the logic calls back through the interfaces this class implements
// to change labels, rebuild the menu, show a dialog or start the batch file.
constexpr int kClientWidth = 435;
constexpr int kClientHeight = 300;
constexpr char kNotDefined[] = "Not defined";

// The three fixed lines under the title, centred on it.
constexpr char kLine2[] = "Crystal-structure analysis suite";
constexpr char kLine3[] = "Program launcher";
constexpr char kLine4[] = "Choose an experiment, then a program from the menu";

}  // namespace

std::vector<form::MenuNode> TARQMain(const MenuVisibility& visibility) {
  std::vector<form::MenuNode> bar;
  // One node for each submenu in table order, because the loop below uses r.submenu as an index
  // into bar.
  for (const Submenu& s : Submenus()) bar.push_back({s.caption, 0, visibility.Shown(s), {}});
  std::span<const MenuRow> rows = MenuRows();
  // The id comes from the row's place in the whole table, and hidden rows are still added, so ids
  // do not shift when the visibility changes.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const MenuRow& r = rows[i];
    bar[r.submenu].items.push_back(
        {r.caption, static_cast<UINT>(CommandId(i)), visibility.Shown(r), {}});
  }
  return bar;
}

MainWindow::MainWindow(std::string batchFile)
    : batchFile_(std::move(batchFile)), logic_(*this, *this, *this) {
  OpenExpDlg.title = "Select Experiment Name";
  OpenExpDlg.filter = "Experiment file|*.exp";
  OpenExpDlg.defaultExt = "exp";
  // There is no OFN_FILEMUSTEXIST: OFN_CREATEPROMPT makes the dialog ask about a file that does
  // not exist yet, and a new experiment name can be accepted.
  OpenExpDlg.options = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_CREATEPROMPT;
  OpenDirDlg.title = "Select Directory Name";
  OpenDirDlg.options = OFN_PATHMUSTEXIST;
}

bool MainWindow::Create() {
  return form::Form::Create(
      {kFormClass, "PC-TARQ", 250, 402, kClientWidth, kClientHeight, "System", 13});
}

void MainWindow::OnCreate() {
  // This runs while Create is still inside CreateWindowExA; the handle is already set by then.
  HWND h = Handle();
  form::LabelStyle title;
  title.fontFace = "Arial";
  title.fontHeight = 64;
  title.background = RGB(255, 255, 255);
  title.centred = true;
  title.autoSize = false;
  Label1.Create(h, LabelId(1), "TARQ", 120, 16, 179, 72, title);

  form::LabelStyle line;  // "System", 13 pixels, the form's colours
  form::LabelStyle centredLine = line;
  centredLine.centred = true;
  Label2.Create(h, LabelId(2), kLine2, 120, 84, 179, 16, centredLine);
  Label3.Create(h, LabelId(3), kLine3, 120, 104, 179, 16, centredLine);
  Label4.Create(h, LabelId(4), kLine4, 120, 120, 179, 16, centredLine);
  // Zero width and height are enough here, as the default style sizes the label to its text.
  Label5.Create(h, LabelId(5), "Experiment File: ", 120, 144, 0, 0, line);
  Label6.Create(h, LabelId(6), "Directory: ", 32, 176, 0, 0, line);
  Label7.Create(h, LabelId(7), kNotDefined, 232, 144, 0, 0, line);
  Label8.Create(h, LabelId(8), kNotDefined, 32, 192, 0, 0, line);

  SetMainMenu(form::BuildMenuBar(TARQMain(logic_.Visibility())));
}

bool MainWindow::OnCommand(int id, int code, HWND control) {
  if (code != 0 || control) return false;  // only menu commands
  return logic_.Click(id);
}

void MainWindow::ShowExperiment(const std::string& name) { Label7.SetCaption(name); }

void MainWindow::ShowDirectory(const std::string& dir) { Label8.SetCaption(dir); }

void MainWindow::ShowMenuEntries(const MenuVisibility& visibility) {
  SetMainMenu(form::BuildMenuBar(TARQMain(visibility)));
}

void MainWindow::CloseForm() { Close(); }

std::optional<std::string> MainWindow::OpenExperiment(const std::vector<std::string>& history) {
  // Refreshed before each showing, since the dialog fills its list from its own copy. A cancelled
  // dialog keeps its earlier fileName, which is proposed again next time.
  OpenExpDlg.history = history;
  if (!OpenExpDlg.Execute(Handle())) return std::nullopt;
  return OpenExpDlg.fileName;
}

std::optional<std::string> MainWindow::OpenDirectory() {
  // A file dialog needs some file name to be accepted, so one is proposed and the user only has to
  // move to the directory. The file need not exist; RunItNoFile keeps only the directory part.
  OpenDirDlg.fileName = "dummy";
  if (!OpenDirDlg.Execute(Handle())) return std::nullopt;
  return OpenDirDlg.fileName;
}

void MainWindow::Start(const std::string& params, const std::string& dir) {
  // Not waited for and not reported: a failed start leaves the window as it was.
  ShellExecuteA(Handle(), nullptr, batchFile_.c_str(), params.c_str(),
                dir.empty() ? nullptr : dir.c_str(), SW_SHOW);
}

}  // namespace tarq::launcher
