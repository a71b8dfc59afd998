// The pc-tarq window: title and experiment labels, the program menu, the two dialogs, and the
// start of pc-tarq.bat through the shell.
#pragma once

#include <string>
#include <vector>

#include "launcher/form/file_dialog.h"
#include "launcher/form/label.h"
#include "launcher/form/menu.h"
#include "launcher/form/window.h"
#include "launcher/tarqmn.h"

namespace tarq::launcher {

// The window class of the launcher form, and the control ids of Label1 to Label8 (1 to 8).
inline constexpr char kFormClass[] = "TTARQmn";
inline constexpr int LabelId(int n) { return n; }

// The main menu as the form layer builds it for one visibility state.
std::vector<form::MenuNode> TARQMain(const MenuVisibility& visibility);

class MainWindow final : public form::Form, private FormView, private Dialogs, private Shell {
 public:
  // batchFile: the full path of the pc-tarq.bat that every entry starts.
  explicit MainWindow(std::string batchFile);
  bool Create();
  TTARQmn& TARQmn() { return logic_; }

 private:
  void OnCreate() override;
  bool OnCommand(int id, int code, HWND control) override;

  void ShowExperiment(const std::string& name) override;
  void ShowDirectory(const std::string& dir) override;
  void ShowMenuEntries(const MenuVisibility& visibility) override;
  void CloseForm() override;
  std::optional<std::string> OpenExperiment(const std::vector<std::string>& history) override;
  std::optional<std::string> OpenDirectory() override;
  void Start(const std::string& params, const std::string& dir) override;

  std::string batchFile_;
  form::Label Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8;
  form::FileOpenDialog OpenExpDlg;
  form::FileOpenDialog OpenDirDlg;
  TTARQmn logic_;
};

}  // namespace tarq::launcher
