// The uninstall wizard of a visible run: up to three pages, the Auto/Custom choice and the list of
// entries for a custom removal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <windows.h>

#include "uninstaller/removal.h"
#include "uninstaller/support/textout.h"
#include "uninstaller/window/mainwnd.h"

namespace tideout {

class TPlainUi;

// Applies a font record ("FNT=...<04>FNTCHSET=...<04>FNTSZ=..."); an empty record changes nothing.
void ApplyFormFont(TTxt_Font& font, std::string_view record);
// The text an entry item is drawn with: InstMode dropped, each field separator shown as ", ".
std::string EntryItemText(std::string_view item);
// Paints one item of the entry list: navy with white text when selected, else white with black.
void DrawEntryItem(TWnd& owner, TWnd_ListBox& list, DRAWITEMSTRUCT* item);
// Splits the list's items by kind ("FILE: ", "LINK: ", "REGISTRY: ") into the remove lists
// (selected) and the remain lists (not selected).
void CollectSelection(TWnd_ListBox& list, TLogLists& remove, TLogLists& remain);

TWnd_Button* CreateUninstallButton(HWND parent, const Rect& bounds, const std::string& caption,
                                   TWnd* owner, std::function<void(TWnd&)> click, int32_t navGroup);
// A label of a wizard page; docked at an edge with no height (0), it is as high as its text.
TWnd_Label* CreateUninstallLabel(HWND parent, uint32_t align, int32_t height, uint32_t format);

class TMainUninstall : public TWnd_Main {
 public:
  TMainUninstall(TUninstallState& state, TPlainUi& ui)
      : TWnd_Main(std::string_view{}, nullptr), state_(state), ui_(ui) {}

  void AfterCreate() override;
  void Destroyed() override;

  void ShowPage();
  void NextClick();
  void PrevClick();
  bool CanClose();
  void SelectAllClick();
  void FillEntryList();
  // True when the custom selection applies (custom uninstall allowed and Custom checked).
  bool CustomSelected() const;

  int32_t CurrentPage() const { return current_; }
  TWnd_ListBox* EntryList() const { return list_; }
  // The text label of a page (0 to 2).
  TWnd_Label* PageLabel(int32_t page) const {
    return page == 0 ? label0_ : page == 1 ? label1_ : label2_;
  }
  TWnd_Button* NextButton() const { return next_; }

 private:
  TUninstallState& state_;
  TPlainUi& ui_;
  HICON icon_ = nullptr;
  bool running_ = false;
  int32_t current_ = 0;
  TWnd_ChildPages* pages_ = nullptr;
  TWnd_Button* next_ = nullptr;
  TWnd_Button* prev_ = nullptr;
  TWnd_Button* cancel_ = nullptr;
  TWnd_Label* label0_ = nullptr;
  TWnd_Button* auto_ = nullptr;
  TWnd_Button* custom_ = nullptr;
  TWnd_Label* label1_ = nullptr;
  TWnd_Button* selectAll_ = nullptr;
  TWnd_ListBox* list_ = nullptr;
  TWnd_Label* label2_ = nullptr;
};

}  // namespace tideout
