// Owned menus and the main menu bar built for a visibility state.
#include "launcher/form/menu.h"

#include <gtest/gtest.h>

namespace tarq::form {
namespace {

// Checks that a menu bar built from a tree of nodes holds just the visible entries, and that a
// Menu frees its handle unless it gives it up. The helpers read the finished menus back through
// the Windows API by position, so gaps left by hidden nodes would show. No window owns these
// menus, so their lifetime rests with the Menu objects alone.
std::string Caption(HMENU m, int pos) {
  char buf[64] = {};
  GetMenuStringA(m, pos, buf, sizeof buf, MF_BYPOSITION);
  return buf;
}

bool IsSeparator(HMENU m, int pos) {
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE;
  GetMenuItemInfoA(m, pos, TRUE, &info);
  return info.fType & MFT_SEPARATOR;
}

MenuNode Item(const char* caption, UINT id = 0, bool visible = true) {
  return {caption, id, visible, {}};
}

TEST(BuildMenuBar, LeavesOutHiddenItemsAndSubmenus) {
  std::vector<MenuNode> tree{
      {"&Setup",
       0,
       true,
       {Item("Exp&name", 1), Item("-"), Item("&Velnor", 2, false), Item("E&xit", 3)}},
      {"&Compute", 0, false, {Item("&Meridox", 4)}},
      {"&Utilities", 0, true, {Item("&Parnel", 5, false), Item("M&olkin", 6)}},
  };
  Menu bar = BuildMenuBar(tree);
  HMENU h = bar.Handle();
  ASSERT_EQ(GetMenuItemCount(h), 2);
  EXPECT_EQ(Caption(h, 0), "&Setup");
  EXPECT_EQ(Caption(h, 1), "&Utilities");

  HMENU setup = GetSubMenu(h, 0);
  ASSERT_EQ(GetMenuItemCount(setup), 3);
  EXPECT_EQ(Caption(setup, 0), "Exp&name");
  EXPECT_EQ(GetMenuItemID(setup, 0), 1u);
  // The node with the caption "-" has become a separator. Exit follows at position 2, not 3, as
  // the hidden item before it takes up no place.
  EXPECT_TRUE(IsSeparator(setup, 1));
  EXPECT_EQ(Caption(setup, 2), "E&xit");
  EXPECT_EQ(GetMenuItemID(setup, 2), 3u);

  HMENU utilities = GetSubMenu(h, 1);
  ASSERT_EQ(GetMenuItemCount(utilities), 1);
  EXPECT_EQ(GetMenuItemID(utilities, 0), 6u);

  // Visibility is read when a bar is built, so the changed tree needs a second build.
  tree[0].items[2].visible = tree[1].visible = true;
  Menu all = BuildMenuBar(tree);
  ASSERT_EQ(GetMenuItemCount(all.Handle()), 3);
  EXPECT_EQ(Caption(all.Handle(), 1), "&Compute");
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(all.Handle(), 0)), 4);
}

TEST(Menu, FreesItsHandleAndItsSubmenusUnlessReleased) {
  HMENU h, sub;
  {
    Menu bar = Menu::Bar();
    Menu popup = Menu::Popup();
    sub = popup.Handle();
    bar.AppendSubmenu(std::move(popup), "&A");
    // The bar now owns the popup. The emptied object is destroyed before the bar and must not free
    // the submenu itself.
    EXPECT_EQ(popup.Handle(), nullptr);  // NOLINT(bugprone-use-after-move): what a move leaves
    h = bar.Handle();
  }
  EXPECT_FALSE(IsMenu(h));
  EXPECT_FALSE(IsMenu(sub));

  Menu kept = Menu::Popup();
  h = kept.Release();
  EXPECT_EQ(kept.Handle(), nullptr);
  EXPECT_TRUE(IsMenu(h));
  // After Release the caller has to destroy the menu.
  DestroyMenu(h);
}

}  // namespace
}  // namespace tarq::form
