// Owned menus and a main menu bar built from a tree of items with their visibility.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tarq::form {

// An owned menu handle: freed with the object unless given to a window or a parent menu.
class Menu {
 public:
  static Menu Bar() { return Menu(CreateMenu()); }
  static Menu Popup() { return Menu(CreatePopupMenu()); }

  Menu(Menu&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Menu& operator=(Menu&& other) noexcept;
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;
  ~Menu();

  HMENU Handle() const { return handle_; }
  // Gives up ownership, for a window (SetMenu) or another owner.
  HMENU Release();

  void AppendItem(UINT id, const std::string& caption);
  void AppendSeparator();
  // The submenu becomes part of this menu and is freed with it.
  void AppendSubmenu(Menu submenu, const std::string& caption);

 private:
  explicit Menu(HMENU handle) : handle_(handle) {}
  HMENU handle_;
};

// One entry of a main menu: a submenu when it has items, a separator when its caption is "-",
// otherwise a command item with its id. Hidden entries are left out when the bar is built.
struct MenuNode {
  std::string caption;
  UINT id = 0;
  bool visible = true;
  std::vector<MenuNode> items;
};

// Win32 menus cannot hide an item, so each visibility state gets a freshly built bar.
Menu BuildMenuBar(const std::vector<MenuNode>& submenus);

}  // namespace tarq::form
