// The form and window base: size and position, handler dispatch, menu bar replacement, close,
// the message loop's end, and the window's life bound to its object.
#include "launcher/form/window.h"

#include <gtest/gtest.h>

#include <vector>

#include "launcher/form/application.h"

namespace tarq::form {
namespace {

class TestForm : public Form {
 public:
  std::vector<int> commands;
  int created = 0, destroyed = 0;

 protected:
  void OnCreate() override {
    ++created;
    Menu bar = Menu::Bar();
    bar.AppendItem(7, "&File");
    SetMainMenu(std::move(bar));
  }
  bool OnCommand(int id, int code, HWND /*unused*/) override {
    if (code != 0) return false;
    commands.push_back(id);
    return true;
  }
  void OnDestroy() override {
    ++destroyed;
    Form::OnDestroy();
  }
};

const FormSpec kSpec{"TarqTestForm", "Test form", 250, 402, 435, 300, "System", 13};

void DrainQuit() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

TEST(Form, HasTheClientAreaAndPositionGivenWithItsMenuBar) {
  TestForm f;
  ASSERT_TRUE(f.Create(kSpec));
  EXPECT_EQ(f.created, 1);
  RECT c, w;
  GetClientRect(f.Handle(), &c);
  GetWindowRect(f.Handle(), &w);
  EXPECT_EQ(c.right, 435);
  EXPECT_EQ(c.bottom, 300);
  EXPECT_EQ(w.left, 250);
  EXPECT_EQ(w.top, 402);
  char caption[64];
  GetWindowTextA(f.Handle(), caption, sizeof caption);
  EXPECT_STREQ(caption, "Test form");
  EXPECT_NE(f.FormFont().Handle(), nullptr);
}

TEST(Form, MenuCommandsReachTheHandler) {
  TestForm f;
  ASSERT_TRUE(f.Create(kSpec));
  EXPECT_EQ(SendMessageA(f.Handle(), WM_COMMAND, MAKEWPARAM(7, 0), 0), 0);
  EXPECT_EQ(f.commands, std::vector<int>{7});
}

TEST(Form, SetMainMenuFreesTheMenuItReplaces) {
  TestForm f;
  ASSERT_TRUE(f.Create(kSpec));
  HMENU old = GetMenu(f.Handle());
  ASSERT_TRUE(IsMenu(old));
  Menu bar = Menu::Bar();
  bar.AppendItem(8, "&Edit");
  HMENU next = bar.Handle();
  f.SetMainMenu(std::move(bar));
  EXPECT_EQ(GetMenu(f.Handle()), next);
  EXPECT_FALSE(IsMenu(old));
  EXPECT_TRUE(IsMenu(next));
}

TEST(Form, CloseDestroysTheWindowAndEndsTheMessageLoop) {
  TestForm f;
  ASSERT_TRUE(f.Create(kSpec));
  HWND h = f.Handle();
  HMENU menu = GetMenu(h);
  f.Close();
  EXPECT_EQ(f.destroyed, 1);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(f.Handle(), nullptr);
  EXPECT_FALSE(IsMenu(menu));  // freed with its window
  Application app(GetModuleHandleA(nullptr), "PC-TARQ");
  EXPECT_EQ(app.Run(), 0);  // the quit message is already waiting
}

TEST(Window, DestroyingTheObjectDestroysItsWindowWithoutCallingItsHandlers) {
  HWND h;
  int destroyed;
  {
    TestForm f;
    ASSERT_TRUE(f.Create(kSpec));
    h = f.Handle();
    destroyed = f.destroyed;
    // The destructor runs below; no handler of the half-destroyed object may run then.
  }
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(destroyed, 0);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  DrainQuit();
}

}  // namespace
}  // namespace tarq::form
