// The wizard's entry list and form font in this process: item texts, the painting of selected and
// plain items, the split of the selection into remove and remain lists, and the font record; the
// wizard itself as a visible run builds it: page texts as high as they need above the pages'
// controls, the entry list from its first item, and the window active when it appears.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

#include "tests/uninstaller/testutil.h"
#include "uninstaller/instlog.h"
#include "uninstaller/plainui.h"
#include "uninstaller/wizard.h"

using namespace tideout;

namespace {

class WizardListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ = NewWnd<TWnd_Main>(std::string_view{}, nullptr);
    list_ = NewWnd<TWnd_ListBox>(std::string_view{},
                                 static_cast<DWORD>(LBS_EXTENDEDSEL | LBS_OWNERDRAWFIXED),
                                 main_->Handle());
  }
  void TearDown() override {
    main_->Destroy();
    TWnd::EmptyDeferredList();
  }
  TWndFramework framework_;
  TWnd_Main* main_ = nullptr;
  TWnd_ListBox* list_ = nullptr;
};

}  // namespace

TEST(WizardText, EntryItemTextDropsInstModeAndJoinsFields) {
  const struct {
    std::string item, shown;
  } cases[] = {
      {"FILE: Name=C:\\App\\a.exe\x04Key=HKLM\\X\x04InstMode=3",
       "FILE: Name=C:\\App\\a.exe, Key=HKLM\\X"},
      {"LINK: Name=C:\\L\\a.lnk", "LINK: Name=C:\\L\\a.lnk"},
      {"REGISTRY: InstMode=1\x04Key=K", "REGISTRY: Key=K"},
      {"FILE: Name=b\x04InstMode=3\x04Key=K", "FILE: Name=b, Key=K"},
  };
  for (const auto& c : cases) EXPECT_EQ(EntryItemText(c.item), c.shown) << c.item;
}

TEST(WizardText, FormFontRecord) {
  TTxt_Font font;
  const std::string face = font.LogFont().lfFaceName;
  const int32_t size = font.Size();
  ApplyFormFont(font, "");
  EXPECT_EQ(std::string(font.LogFont().lfFaceName), face);
  EXPECT_EQ(font.Size(), size);
  ApplyFormFont(font,
                "FNT=Arial\x04"
                "FNTSZ=14");
  EXPECT_EQ(std::string(font.LogFont().lfFaceName), "Arial");
  EXPECT_EQ(font.Size(), 14);
  EXPECT_EQ(font.Charset(), 1);
  ApplyFormFont(font,
                "FNT=Tahoma\x04"
                "FNTCHSET=0");
  EXPECT_EQ(font.Charset(), 0);
  EXPECT_EQ(font.Size(), 14);  // the current size stays
  // Numbers with blanks around them, as hand-edited logs have them.
  ApplyFormFont(font,
                "FNT=Tahoma\x04"
                "FNTSZ=12 \x04"
                "FNTCHSET= 2");
  EXPECT_EQ(font.Size(), 12);
  EXPECT_EQ(font.Charset(), 2);
}

TEST_F(WizardListTest, SelectionSplitsByKind) {
  for (const char* item :
       {"FILE: Name=a", "LINK: Name=l", "REGISTRY: Key=k", "OTHER: x", "FILE: Name=b"})
    list_->Add(item);
  list_->Select(0, true);
  list_->Select(2, true);
  list_->Select(3, true);
  TLogLists remove, remain;
  CollectSelection(*list_, remove, remain);
  EXPECT_EQ(remove.files, "Name=a");
  EXPECT_EQ(remove.links, "");
  EXPECT_EQ(remove.registry, "Key=k");
  EXPECT_EQ(remain.files, "Name=b");
  EXPECT_EQ(remain.links, "Name=l");
  EXPECT_EQ(remain.registry, "");
}

TEST_F(WizardListTest, ItemsPaintedNavyWhenSelected) {
  list_->Add("FILE: Name=a\x04InstMode=3");
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 100, -14, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  for (bool selected : {true, false}) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_LISTBOX;
    item.itemID = 0;
    item.itemState = selected ? ODS_SELECTED : 0;
    item.hDC = dc;
    item.rcItem = {0, 0, 100, 14};
    const COLORREF before = SetTextColor(dc, RGB(1, 2, 3));
    DrawEntryItem(*main_, *list_, &item);
    GdiFlush();
    const auto* px = static_cast<const uint32_t*>(bits);
    EXPECT_EQ(px[99], selected ? 0x000080u : 0xFFFFFFu)
        << selected;  // the right edge stays background
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
    SetTextColor(dc, before);
  }
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}

namespace {

// The caption and show messages sent to the thread's windows, in order: window, message, wParam.
struct TSent {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
};
std::vector<TSent> gSent;

LRESULT CALLBACK RecordSent(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (m->message == WM_NCACTIVATE || m->message == WM_SHOWWINDOW)
      gSent.push_back({m->hwnd, m->message, m->wParam});
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void Pump() {
  MSG msg;
  for (int i = 0; i < 20; ++i) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(10);
  }
}

// The wizard of a visible run with custom uninstall, opened as tideout opens it (beside the
// program's hidden main window), from a log with `entries` file entries and the [UNINSTALLCMD]
// lines given.
class WizardTest : public tarqtest::TempTreeTest {
 protected:
  TMainUninstall* Open(const std::vector<std::string>& texts, int entries = 3) {
    std::string log = "Product=Demo\r\nSignature=513\r\n[UNINSTALL]\r\nFiles=\r\n";
    for (int i = 0; i < entries; ++i)
      log += "\"Name=" + Path("file" + std::to_string(i) + ".dat") + "\r\n";
    log += "[UNINSTALLCMD]\r\nTitle=Demo removal\r\nCustomUninstall=1\r\n";
    for (const std::string& t : texts) log += t + "\r\n";
    state_.logPath = Path("install.log");
    state_.residuePath = Path("orvelunres.vsk");
    EXPECT_TRUE(tarqtest::Save(state_.logPath, log));
    ReadUninstallLog(state_);
    main_ = NewWnd<TWnd_Main>(std::string_view{}, nullptr);
    ui_.owner = main_->Handle();
    if (hook_) UnhookWindowsHookEx(hook_);
    hook_ = SetWindowsHookExA(WH_CALLWNDPROC, RecordSent, nullptr, GetCurrentThreadId());
    gSent.clear();
    wizard_ = NewWnd<TMainUninstall>(state_, ui_);
    wizard_->Show(true);
    wizard_->Activate();
    Pump();
    return wizard_;
  }
  void TearDown() override {
    if (hook_) UnhookWindowsHookEx(hook_);
    if (wizard_) wizard_->Destroy();
    if (main_) main_->Destroy();
    TWnd::EmptyDeferredList();
    tarqtest::TempTreeTest::TearDown();
  }
  TWndFramework framework_;
  TUninstallState state_;
  TPlainUi ui_;
  TWnd_Main* main_ = nullptr;
  TMainUninstall* wizard_ = nullptr;
  HHOOK hook_ = nullptr;
};

// The height a label's text needs at the label's width, measured by the text engine in the label's
// font; the number of lines in `lines`.
int32_t TextHeight(TWnd_Label& label, int32_t& lines) {
  RECT client;
  GetClientRect(label.Handle(), &client);
  HDC dc = GetDC(label.Handle());
  const HGDIOBJ old = SelectObject(dc, label.Font()->Handle());
  const Rect r{0, 0, client.right, 10000};
  TextResult res;
  TextDraw(label.Text(), -1, 0, dc, label.Format(), &res, &r);
  SelectObject(dc, old);
  ReleaseDC(label.Handle(), dc);
  lines = res.lineCount;
  return res.totalHeight;
}

RECT RectIn(HWND h, HWND parent) {
  RECT r;
  GetWindowRect(h, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The text of `n` short lines, one per line of the page.
std::string Lines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += (i > 1 ? "|nLine " : "Line ") + std::to_string(i);
  return text;
}

}  // namespace

// Each page's label is as high as its text needs, whatever the form font, up to what the page's
// controls leave: the Auto/Custom choice stays centred in what the label leaves of the first page,
// and the "Select all" row and a few items of the entry list stay in view below the second page's
// label. A longer text is cut at the label's bottom edge.
TEST_F(WizardTest, PageLabelsHoldTheirTextAboveThePageControls) {
  const std::string six =
      "This program removes TARQ 6.0 from your computer.|n|nIt removes the programs, their "
      "shortcuts and their registry entries.|nYour experiments stay where they are.|n|nChoose "
      "Auto to remove all of it, or Custom to choose the parts to remove.";
  const std::string three =
      "This program removes TARQ 6.0 from your computer.|nIt removes the programs, their shortcuts "
      "and their registry entries.|nChoose Auto to remove all of it, or Custom to choose the "
      "parts.";
  const struct {
    const char* what;
    std::vector<std::string> texts;
    int32_t lines;  // at least this many lines laid out
    bool whole;     // the label holds the whole text
  } cases[] = {
      {"six lines", {"PAGE1=" + six, "PAGE2=" + six}, 6, true},
      // The larger font wraps the three lines into more.
      {"three lines at 12 points",
       {"FormFont=FNT=MS Sans Serif\x04"
        "FNTSZ=12",
        "PAGE1=" + three, "PAGE2=" + three},
       4,
       true},
      {"eight lines", {"PAGE1=" + Lines(8), "PAGE2=" + Lines(8)}, 8, true},
      {"thirty lines", {"PAGE1=" + Lines(30), "PAGE2=" + Lines(30)}, 30, false},
  };
  int32_t eightLines[2] = {0, 0};  // the height of the eight lines on each page
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMainUninstall* w = Open(c.texts, 40);
    for (int32_t page = 0; page < 2; ++page) {
      SCOPED_TRACE(page);
      TWnd_Label& label = *w->PageLabel(page);
      const HWND pageWnd = GetParent(label.Handle());
      int32_t lines = 0;
      const int32_t need = TextHeight(label, lines);
      EXPECT_GE(lines, c.lines);
      if (c.lines == 8) eightLines[page] = need;
      RECT client, area;
      GetClientRect(label.Handle(), &client);
      GetClientRect(pageWnd, &area);
      if (c.whole) {
        EXPECT_GE(client.bottom, need);
        EXPECT_LT(client.bottom, need + label.TextMetrics().tmHeight);  // no room for another line
      } else {
        // Cut, yet no lower than eight lines would need.
        EXPECT_LT(client.bottom, need);
        EXPECT_GE(client.bottom, eightLines[page]);
      }
      const RECT l = RectIn(label.Handle(), pageWnd);
      EXPECT_EQ(l.top, 0);
      EXPECT_EQ(l.right - l.left, area.right);
      // What follows the label lies below it and wholly inside the page.
      int32_t controls = 0;
      for (HWND child = GetWindow(pageWnd, GW_CHILD); child;
           child = GetWindow(child, GW_HWNDNEXT)) {
        if (child == label.Handle()) continue;
        ++controls;
        const RECT r = RectIn(child, pageWnd);
        EXPECT_GE(r.top, l.bottom);
        EXPECT_GE(r.left, 0);
        EXPECT_LE(r.right, area.right);
        EXPECT_LE(r.bottom, area.bottom);
        if (page == 0) {
          // The choice, centred in the rest of the page.
          EXPECT_LE(std::abs((r.top - l.bottom) - (area.bottom - r.bottom)), 1);
          EXPECT_LE(std::abs(r.left - (area.right - r.right)), 1);
        }
      }
      EXPECT_EQ(controls, page == 0 ? 1 : 2);  // the choice; the "Select all" row and the list
      if (page == 1) {
        TWnd_ListBox& list = *w->EntryList();
        RECT items;
        GetClientRect(list.Handle(), &items);
        EXPECT_GE(items.bottom, 3 * list.Perform(LB_GETITEMHEIGHT, 0, 0));  // a few items in view
      }
    }
    wizard_->Destroy();
    wizard_ = nullptr;
    main_->Destroy();
    main_ = nullptr;
    TWnd::EmptyDeferredList();
  }
}

// The entry list opens showing its first item with every item selected, and Select all keeps
// that view.
TEST_F(WizardTest, EntryListOpensAtItsFirstItem) {
  TMainUninstall* w = Open({}, 40);
  TWnd_ListBox& list = *w->EntryList();
  ASSERT_EQ(list.Count(), 40);
  RECT client;
  GetClientRect(list.Handle(), &client);
  ASSERT_LT(client.bottom, 40 * 14);  // the list does not show every item
  EXPECT_EQ(list.Perform(LB_GETSELCOUNT, 0, 0), 40);
  EXPECT_EQ(list.Perform(LB_GETTOPINDEX, 0, 0), 0);
  list.Select(3, false);
  list.Select(39, false);
  list.Perform(LB_SETTOPINDEX, 0, 0);
  w->SelectAllClick();
  EXPECT_EQ(list.Perform(LB_GETSELCOUNT, 0, 0), 40);
  EXPECT_EQ(list.Perform(LB_GETTOPINDEX, 0, 0), 0);
}

// The wizard appears active: it is activated when it is shown, never while hidden, so its caption
// is drawn active, and Next has the focus.
TEST_F(WizardTest, ShownActiveWithTheFocusOnNext) {
  TMainUninstall* w = Open({});
  std::vector<std::string> order;
  for (const TSent& m : gSent)
    if (m.hwnd == w->Handle())
      order.push_back(std::string(m.msg == WM_NCACTIVATE ? "ncactivate " : "show ") +
                      std::to_string(m.wParam));
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], "show 1");        // nothing activates the wizard while it is hidden
  EXPECT_EQ(order[1], "ncactivate 1");  // activated as it is shown: the caption is drawn active
  EXPECT_EQ(GetActiveWindow(), w->Handle());
  EXPECT_EQ(GetFocus(), w->NextButton()->Handle());
}
