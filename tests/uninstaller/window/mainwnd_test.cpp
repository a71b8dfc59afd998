// Top-level windows and message boxes under Wine: modal loops and their results, nested modal
// states, focus on activation, keyboard in message boxes, and the dialog's geometry.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/uninstaller/screenshot.h"
#include "tests/uninstaller/window/wnd_fixture.h"
#include "uninstaller/support/strings.h"
#include "uninstaller/window/mainwnd.h"

using namespace tideout;
using namespace tideout::test;
using tarqtest::SaveBmp;
using tarqtest::Screenshot;
using tarqtest::TShot;

namespace {

// Steps run one after another from a timer while a modal loop runs.
std::vector<std::function<void()>> g_steps;
size_t g_step = 0;

void CALLBACK RunStep(HWND /*unused*/, UINT /*unused*/, UINT_PTR id, DWORD /*unused*/) {
  if (g_step >= g_steps.size()) {
    KillTimer(nullptr, id);
    return;
  }
  g_steps[g_step++]();
}

UINT_PTR StartSteps(std::vector<std::function<void()>> steps) {
  g_steps = std::move(steps);
  g_step = 0;
  return SetTimer(nullptr, 0, 40, RunStep);
}

void PostKey(HWND h, UINT vk, bool alt = false) {
  const LPARAM down = 1 | (alt ? (1 << 29) : 0);
  const LPARAM up = static_cast<LPARAM>(down | 0xC0000000u);
  PostMessageA(h, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, down);
  PostMessageA(h, alt ? WM_SYSKEYUP : WM_KEYUP, vk, up);
}

BOOL CALLBACK CollectWindow(HWND h, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
  return TRUE;
}

std::string WindowText(HWND h) {
  char buf[256] = {};
  GetWindowTextA(h, buf, sizeof buf);
  return buf;
}

bool Dark(uint32_t px) { return ((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF) < 3 * 0x60; }

// Whether the text, as the font draws it, stands in dark pixels somewhere inside area of the shot:
// every inked pixel of the text dark, and most of the others not.
bool ShowsText(const TShot& shot, const RECT& area, const std::string& text, HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SIZE s;
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &s);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), s.cx, -s.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  SetTextColor(dc, 0);
  SetBkColor(dc, 0xFFFFFF);
  TextOutA(dc, 0, 0, text.c_str(), static_cast<int>(text.size()));
  GdiFlush();
  const auto* p = static_cast<const uint32_t*>(bits);
  std::vector<bool> ink(static_cast<size_t>(s.cx * s.cy));
  for (int i = 0; i < s.cx * s.cy; ++i) ink[static_cast<size_t>(i)] = Dark(p[i]);
  SelectObject(dc, oldBmp);
  SelectObject(dc, oldFont);
  DeleteObject(bmp);
  DeleteDC(dc);
  for (int y0 = area.top; y0 + s.cy <= area.bottom; ++y0)
    for (int x0 = area.left; x0 + s.cx <= area.right; ++x0) {
      int misses = 0, extra = 0;
      for (int y = 0; y < s.cy && !misses; ++y)
        for (int x = 0; x < s.cx; ++x) {
          const bool d = Dark(shot.At(x0 + x, y0 + y));
          if (ink[static_cast<size_t>(y * s.cx + x)] && !d) {
            ++misses;
            break;
          }
          extra += !ink[static_cast<size_t>(y * s.cx + x)] && d;
        }
      if (!misses && extra * 10 < s.cx * s.cy) return true;
    }
  return false;
}

RECT RectIn(HWND h, HWND top) {
  RECT r, t;
  GetWindowRect(h, &r);
  GetWindowRect(top, &t);
  OffsetRect(&r, -t.left, -t.top);
  return r;
}

TEST(MainWindow, AButtonWithResultOneClosesTheModalWindowThreeWays) {
  for (int way = 0; way < 3; ++way) {
    auto* dlg = NewWnd<TWnd_TxtDialogBox>("dialog", Owner());
    dlg->SetBounds({50, 50, 350, 200});
    TWnd_Button* b = dlg->AddButton("&Go", 1);
    int clicks = 0;
    b->OnClick = [&](TWnd&) { ++clicks; };
    HWND bh = b->Handle();
    if (way == 0) PostMessageA(bh, BM_CLICK, 0, 0);
    if (way == 1) PostKey(bh, VK_RETURN);
    if (way == 2) {
      // Alt held, then G: the mnemonic of a top-level window needs Alt.
      PostMessageA(bh, WM_SYSKEYDOWN, VK_MENU, 1 | (1 << 29));
      PostKey(bh, 'G', true);
    }
    const int live = TWnd::LiveCount();
    EXPECT_EQ(dlg->ShowModal(), 1) << way;
    EXPECT_EQ(clicks, 1) << way;
    EXPECT_FALSE(IsWindow(bh));
    EXPECT_LT(TWnd::LiveCount(), live);
    EXPECT_FALSE(Pump()) << "an owned window posts no WM_QUIT";
  }
}

TEST(MainWindow, NestedModalStatesEnableOnlyWhatTheyDisabled) {
  auto* a = NewWnd<TWnd_Main>("A", Owner());
  a->SetBounds({0, 0, 200, 100});
  a->ShowModeless();
  auto* b = NewWnd<TWnd_Main>("B", Owner());
  b->SetBounds({20, 20, 220, 120});
  b->ShowModeless();
  EXPECT_FALSE(IsWindowEnabled(a->Handle()));
  EXPECT_EQ(a->DisableDepth(), 1);
  EXPECT_TRUE(IsWindowEnabled(b->Handle()));
  // C appears (not modal) while B is up: nobody disabled it.
  auto* c = NewWnd<TWnd_Main>("C", Owner());
  c->SetBounds({40, 40, 240, 140});
  c->Show(true);
  EXPECT_TRUE(IsWindowEnabled(c->Handle()));
  b->EndModal();
  EXPECT_TRUE(IsWindowEnabled(a->Handle()));
  EXPECT_EQ(a->DisableDepth(), 0);
  EXPECT_TRUE(IsWindowEnabled(c->Handle()));

  // Three levels: B over A and C, then D over all; D's end leaves A and C disabled for B.
  b->ShowModeless();
  EXPECT_FALSE(IsWindowEnabled(c->Handle()));
  auto* d = NewWnd<TWnd_Main>("D", Owner());
  d->SetBounds({60, 60, 260, 160});
  d->ShowModeless();
  EXPECT_EQ(a->DisableDepth(), 2);
  EXPECT_EQ(b->DisableDepth(), 1);
  EXPECT_EQ(c->DisableDepth(), 2);
  d->EndModal();
  EXPECT_FALSE(IsWindowEnabled(a->Handle()));
  EXPECT_TRUE(IsWindowEnabled(b->Handle()));
  EXPECT_FALSE(IsWindowEnabled(c->Handle()));
  // A window hidden while disabled is enabled again when the modal window above it ends, also
  // one that was modal itself (hiding ends its own modal state).
  c->Show(false);
  a->Show(false);
  EXPECT_FALSE(a->Modal());
  b->EndModal();
  EXPECT_TRUE(IsWindowEnabled(a->Handle()));
  EXPECT_TRUE(IsWindowEnabled(c->Handle()));
  for (TWnd* w :
       {static_cast<TWnd*>(a), static_cast<TWnd*>(b), static_cast<TWnd*>(c), static_cast<TWnd*>(d)})
    w->Destroy();
  Pump();
}

// The end of a modal window gives the activation back to the window that was active before it,
// as the wizard gets the keyboard back after a message box.
TEST(MainWindow, EndModalReactivatesThePreviousWindow) {
  auto* a = NewWnd<TWnd_Main>("A", Owner());
  a->SetBounds({0, 0, 200, 100});
  a->Show(true);
  a->Activate();
  Pump();
  ASSERT_EQ(GetActiveWindow(), a->Handle());
  auto* b = NewWnd<TWnd_Main>("B", Owner());
  b->SetBounds({20, 20, 220, 120});
  b->ShowModeless();
  b->Activate();
  Pump();
  ASSERT_EQ(GetActiveWindow(), b->Handle());
  b->EndModal();
  Pump();
  EXPECT_EQ(GetActiveWindow(), a->Handle());
  b->Destroy();
  a->Destroy();
  Pump();
}

TEST(MainWindow, ActivationFocusesTheFirstTabStopOrTheRememberedChild) {
  auto* m = NewWnd<TWnd_Main>("focus", Owner());
  m->SetBounds({0, 0, 300, 100});
  TWnd_Button* first = TWnd_Button::Create("first", m->Handle());
  first->SetBounds({0, 0, 80, 24});
  TWnd_Button* second = TWnd_Button::Create("second", m->Handle());
  second->SetBounds({100, 0, 180, 24});
  m->ShowModeless();
  Pump();
  EXPECT_EQ(GetFocus(), first->Handle());
  // Tab moves on, and the top-level window remembers where the focus went.
  PostKey(first->Handle(), VK_TAB);
  Pump();
  EXPECT_EQ(GetFocus(), second->Handle());
  EXPECT_EQ(m->RememberedFocus(), second->Handle());
  SendMessageA(m->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(GetFocus(), second->Handle());
  MINMAXINFO mmi{};
  m->SetLimits(150, 400, 60, 0);
  SendMessageA(m->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrA(m->Handle(), GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrA(m->Handle(), GWL_EXSTYLE)));
  EXPECT_EQ(mmi.ptMinTrackSize.x, 150 + frame.right - frame.left);
  EXPECT_EQ(mmi.ptMinTrackSize.y, 60 + frame.bottom - frame.top);
  EXPECT_EQ(mmi.ptMaxTrackSize.x, 400 + frame.right - frame.left);
  char cls[32];
  GetClassNameA(m->Handle(), cls, sizeof cls);
  EXPECT_STREQ(cls, "WNDMAIN");
  EXPECT_EQ(
      GetWindowLongPtrA(m->Handle(), GWL_STYLE) & (WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_POPUP),
      WS_CAPTION | WS_SYSMENU | WS_POPUP);
  m->Destroy();
  Pump();
}

TEST(MsgBox, YesNoFocusKeysGeometryAndAnswer) {
  const std::vector<std::string> captions{"&Yes", "&No"};
  const std::vector<int32_t> values{6, 7};
  std::string text = "Remove the file|nC:|#92Program Files|#92it|#39s here?";
  StrUnescape(text, 0, static_cast<int32_t>(text.size()), '|', sfCrLf);
  HWND box = nullptr, yes = nullptr, no = nullptr;
  auto focusText = [] { return WindowText(GetFocus()); };
  StartSteps({
      [&] {
        box = FindWindowA("WNDMAIN", "Question");
        ASSERT_TRUE(box);
        EXPECT_TRUE(GetWindowLongPtrA(box, GWL_EXSTYLE) & WS_EX_TOPMOST);
        // The buttons and their row: centred, ten pixels above the bottom edge.
        std::vector<HWND> all;
        EnumChildWindows(box, CollectWindow, reinterpret_cast<LPARAM>(&all));
        TWnd_Label_AutoSize* label = nullptr;
        for (HWND h : all) {
          if (WindowText(h) == "&Yes") yes = h;
          if (WindowText(h) == "&No") no = h;
          if (auto* w = static_cast<TWnd*>(GetPropA(h, "ORVEL_OBJ")); w && !label)
            label = dynamic_cast<TWnd_Label_AutoSize*>(w);
        }
        ASSERT_TRUE(yes && no);
        RECT client, ry, rn;
        GetClientRect(box, &client);
        GetWindowRect(yes, &ry);
        GetWindowRect(no, &rn);
        MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&ry), 2);
        MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&rn), 2);
        const TDialogMetrics& dm = WndShared().metrics;
        EXPECT_EQ(rn.left - ry.right, 6);
        EXPECT_EQ(ry.right - ry.left, dm.buttonWidth);
        EXPECT_EQ(ry.bottom - ry.top, dm.buttonHeight);
        EXPECT_EQ(client.bottom - rn.bottom, 10);
        EXPECT_LE(std::abs((ry.left + rn.right) - client.right), 1);
        RECT wr;
        GetWindowRect(box, &wr);
        EXPECT_GE(wr.right - wr.left, 2 * dm.buttonWidth + 6 + dm.widthExtra);
        // Centred on the screen.
        EXPECT_LE(std::abs(wr.left + wr.right - GetDeviceCaps(GetDC(nullptr), HORZRES)), 1);
        EXPECT_LE(std::abs(wr.top + wr.bottom - GetDeviceCaps(GetDC(nullptr), VERTRES)), 1);
        EXPECT_GE(wr.bottom - wr.top, dm.minHeight);
        // The text: two lines, both inside the box next to the icon.
        ASSERT_TRUE(label);
        EXPECT_EQ(label->Text(), "Remove the file\r\nC:\\Program Files\\it's here?");
        RECT rl;
        GetWindowRect(label->Handle(), &rl);
        EXPECT_GE(rl.right - rl.left, label->Measure(Rect{0, 0, 1000, 1000}).cx);
        EXPECT_EQ(focusText(), "&No");
        SaveBmp(Screenshot(box), "message_box.bmp");
        PostKey(GetFocus(), VK_RIGHT);
      },
      [&] {
        EXPECT_EQ(focusText(), "&Yes");  // wrapped round
        PostKey(GetFocus(), VK_LEFT);
      },
      [&] {
        EXPECT_EQ(focusText(), "&No");
        PostKey(GetFocus(), VK_TAB);
      },
      [&] {
        EXPECT_EQ(focusText(), "&Yes");
        PostKey(GetFocus(), VK_TAB);
      },
      [&] {
        EXPECT_EQ(focusText(), "&No");
        // In a message box the mnemonic needs no Alt.
        PostKey(GetFocus(), 'Y');
      },
  });
  const int32_t answer =
      RunMessageBox(Owner(), "Question", text, captions, values, kIconQuestion, 1);
  EXPECT_EQ(answer, 6);
  EXPECT_EQ(g_step, g_steps.size());
  EXPECT_FALSE(IsWindow(box));
  EXPECT_FALSE(Pump());
}

TEST(MsgBox, ClosedWithoutAButtonAnswersZero) {
  const std::vector<std::string> captions{"&Ok"};
  const std::vector<int32_t> values{0};
  std::string longText(300, 'W');
  int width = 0;
  HWND box = nullptr;
  StartSteps({[&] {
                box = FindWindowA("WNDMAIN", "Long");
                ASSERT_TRUE(box);
                RECT wr;
                GetWindowRect(box, &wr);
                width = wr.right - wr.left;
                ASSERT_EQ(WindowText(GetFocus()), "&Ok");
                PostMessageA(GetFocus(), BM_CLICK, 0, 0);
              },
              [&] {
                EXPECT_TRUE(IsWindow(box));
                PostMessageA(box, WM_CLOSE, 0, 0);
              }});
  // A button with value 0 only does not close it; the system menu's close does, with 0, and the
  // box is freed by the loop.
  const int live = TWnd::LiveCount();
  EXPECT_EQ(RunMessageBox(Owner(), "Long", longText, captions, values, kIconWarning, 0), 0);
  // One line of 300 characters never wraps: the box is wider than the text.
  HDC dc = GetDC(nullptr);
  TTxt_Font font;
  HGDIOBJ old = SelectObject(dc, font.Handle());
  SIZE s;
  GetTextExtentPoint32A(dc, longText.c_str(), static_cast<int>(longText.size()), &s);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // The window system may hold it to its largest tracking size.
  EXPECT_GE(width, std::min<int>(s.cx + 48 + 20, GetSystemMetrics(SM_CXMAXTRACK)));
  EXPECT_EQ(TWnd::LiveCount(), live);
  EXPECT_FALSE(Pump());
}

TEST(Screenshot, APageWithButtonsAListAndAProgressBarShowsTheirTexts) {
  auto* m = NewWnd<TWnd_Main>("Controls page", Owner());
  m->SetClientSize(360, 220);
  m->Center();
  auto* pages = NewWnd<TWnd_ChildPages>("", m->Handle());
  pages->SetAlign(dockFill);
  TWnd_Child* page = pages->AddPage("page", -1);
  pages->ShowPage(0);
  auto* row = NewWnd<TWnd_ChildGroup_Align>("", page->Handle());
  row->SetHeight(WndShared().metrics.buttonHeight);
  row->SetSpacing(6);
  row->SetAlign(0x102);
  row->SetOffsets(0, -10);
  std::vector<TWnd_Button*> buttons;
  for (const char* caption : {"Back", "Next", "Cancel"}) {
    TWnd_Button* b = TWnd_Button::Create(caption, row->Handle());
    b->SetWidth(WndShared().metrics.buttonWidth);
    row->Add(b);
    buttons.push_back(b);
  }
  auto* list = NewWnd<TWnd_ListBox>("", static_cast<DWORD>(LBS_OWNERDRAWFIXED | WS_VSCROLL),
                                    page->Handle(), static_cast<DWORD>(WS_EX_CLIENTEDGE));
  list->SetAlign(dockTop);
  list->SetHeight(100);
  list->OnDrawItem = [list](TWnd&, DRAWITEMSTRUCT* d) {
    const std::string t = list->Item(static_cast<int32_t>(d->itemID));
    FillRect(d->hDC, &d->rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(d->hDC, 0);
    SetBkMode(d->hDC, TRANSPARENT);
    TextOutA(d->hDC, d->rcItem.left + 2, d->rcItem.top, t.c_str(), static_cast<int>(t.size()));
  };
  for (const char* t : {"C:\\Program Files\\TARQ\\velnor.exe", "Start menu link", "Registry key"})
    list->Add(t);
  auto* bar = NewWnd<TWnd_Progress>(page->Handle());
  bar->SetAlign(dockTop);
  bar->SetOffsets(0, 10);
  bar->SetHeight(16);
  bar->SetRange(0, 200);
  bar->SetPosition(100);
  m->ShowModeless();
  for (int i = 0; i < 10; ++i) {
    Pump();
    Sleep(20);
  }
  RedrawWindow(m->Handle(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
  const TShot shot = Screenshot(m->Handle());
  SaveBmp(shot, "controls_page.bmp");
  HFONT font = m->Font()->Handle();
  for (TWnd_Button* b : buttons)
    EXPECT_TRUE(ShowsText(shot, RectIn(b->Handle(), m->Handle()), b->Caption(), font))
        << b->Caption();
  for (int i = 0; i < list->Count(); ++i)
    EXPECT_TRUE(ShowsText(shot, RectIn(list->Handle(), m->Handle()), list->Item(i), font))
        << list->Item(i);
  EXPECT_FALSE(ShowsText(shot, RectIn(list->Handle(), m->Handle()), "Not there", font));
  // The bar is filled up to its middle: the colour at a quarter differs from that at three
  // quarters.
  const RECT br = RectIn(bar->Handle(), m->Handle());
  const int y = (br.top + br.bottom) / 2;
  EXPECT_NE(shot.At(br.left + (br.right - br.left) / 4, y),
            shot.At(br.left + 3 * (br.right - br.left) / 4, y));
  m->Destroy();
  Pump();
}

// Without a window manager on the test display, Wine waits two seconds for every hidden window
// that it hands to a window manager. This program's windows are left unmanaged (a setting of this
// program alone); the setting counts from the next start, so the first run starts itself again.
bool UnmanagedWindowsOrRestart(int& exitCode) {
  const char* path = "Software\\Wine\\AppDefaults\\test_window_mainwnd.exe\\X11 Driver";
  char value[8] = {};
  DWORD size = sizeof value;
  if (RegGetValueA(HKEY_CURRENT_USER, path, "Managed", RRF_RT_REG_SZ, nullptr, value, &size) ==
      ERROR_SUCCESS)
    return true;
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return true;
  RegSetValueExA(key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
  RegCloseKey(key);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string cmd = GetCommandLineA();
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
    return true;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  exitCode = static_cast<int>(code);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  if (!UnmanagedWindowsOrRestart(exitCode)) return exitCode;
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new FrameworkEnv);
  return RUN_ALL_TESTS();
}
