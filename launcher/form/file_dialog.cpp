// The common file-open dialog with a title, filter, default extension, options and history.
#include "launcher/form/file_dialog.h"

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>

#include <cstring>

namespace tarq::form {

namespace {

// The filter as the dialog takes it: each '|' becomes a NUL, and the list ends in two NULs.
std::string FilterText(const std::string& filter) {
  std::string f = filter;
  for (char& c : f)
    if (c == '|') c = '\0';
  f.append(2, '\0');
  return f;
}

std::string ClassOf(HWND hwnd) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

}  // namespace

bool FileOpenDialog::Execute(HWND owner) {
  std::string filter = FilterText(this->filter);
  std::vector<char> buffer(32768, '\0');
  std::strncpy(buffer.data(), fileName.c_str(), buffer.size() - 1);

  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = this->filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  ofn.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
  ofn.Flags = options | OFN_EXPLORER | OFN_ENABLESIZING;
  if (!history.empty()) {
    ofn.Flags |= OFN_ENABLEHOOK;
    ofn.lpfnHook = &FileOpenDialog::Hook;
    ofn.lCustData = reinterpret_cast<LPARAM>(this);
  }
  if (!GetOpenFileNameA(&ofn)) return false;
  fileName = buffer.data();
  return true;
}

UINT_PTR CALLBACK FileOpenDialog::Hook(HWND hook, UINT msg, WPARAM /*unused*/, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrA(hook, GWLP_USERDATA, reinterpret_cast<OPENFILENAMEA*>(lp)->lCustData);
  } else if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == CDN_INITDONE) {
    const auto* self =
        reinterpret_cast<const FileOpenDialog*>(GetWindowLongPtrA(hook, GWLP_USERDATA));
    if (self) self->FillHistory(GetParent(hook));
  }
  return 0;
}

void FileOpenDialog::FillHistory(HWND dialog) const {
  // The file-name field is a combo box in the explorer-style dialog of most Windows versions;
  // where it is a plain edit field there is no list to fill.
  HWND field = GetDlgItem(dialog, cmb13);
  if (!field) return;
  std::string kind = ClassOf(field);
  for (const std::string& name : history) {
    if (kind == WC_COMBOBOXEXA) {
      COMBOBOXEXITEMA item{};
      item.mask = CBEIF_TEXT;
      item.iItem = -1;
      item.pszText = const_cast<char*>(name.c_str());
      SendMessageA(field, CBEM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    } else if (kind == WC_COMBOBOXA) {
      SendMessageA(field, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
  }
}

}  // namespace tarq::form
