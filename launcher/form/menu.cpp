// Owned menus and a main menu bar built from a tree of items with their visibility.
#include "launcher/form/menu.h"

#include <utility>

namespace tarq::form {

// Builds Win32 menus in which each handle has one owner at a time. BuildMenuBar walks the node
// tree through AppendNodes, which fills popups from the inside out and moves each into its parent.
// Assignment swaps handles, so the old menu is freed when the moved-from object dies.
Menu& Menu::operator=(Menu&& other) noexcept {
  std::swap(handle_, other.handle_);
  return *this;
}

Menu::~Menu() {
  if (handle_) DestroyMenu(handle_);
}

HMENU Menu::Release() { return std::exchange(handle_, nullptr); }

void Menu::AppendItem(UINT id, const std::string& caption) {
  AppendMenuA(handle_, MF_STRING, id, caption.c_str());
}

void Menu::AppendSeparator() { AppendMenuA(handle_, MF_SEPARATOR, 0, nullptr); }

void Menu::AppendSubmenu(Menu submenu, const std::string& caption) {
  HMENU popup = submenu.Handle();
  // Ownership passes on only when the append succeeds; otherwise the submenu parameter still holds
  // the popup and frees it on return.
  if (AppendMenuA(handle_, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup),
                  caption.c_str()))
    submenu.Release();
}

namespace {

void AppendNodes(Menu& menu, const std::vector<MenuNode>& nodes) {
  for (const MenuNode& node : nodes) {
    if (!node.visible) continue;
    // Items are tested before the caption, so a node with items becomes a submenu even if its
    // caption is "-".
    if (!node.items.empty()) {
      Menu sub = Menu::Popup();
      AppendNodes(sub, node.items);
      menu.AppendSubmenu(std::move(sub), node.caption);
    } else if (node.caption == "-") {
      menu.AppendSeparator();
    } else {
      menu.AppendItem(node.id, node.caption);
    }
  }
}

}  // namespace

Menu BuildMenuBar(const std::vector<MenuNode>& submenus) {
  Menu bar = Menu::Bar();
  AppendNodes(bar, submenus);
  return bar;
}

}  // namespace tarq::form
