// Containers and standard controls under Wine: button groups, pages, labels with shadows, buttons,
// the owner-drawn list box, the progress bar and icons, driven with messages and read back.
#include <windows.h>
#include <commctrl.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/uninstaller/window/wnd_fixture.h"
#include "uninstaller/window/controls.h"

using namespace tideout;
using namespace tideout::test;

namespace {

// Runs the same three-button layout along each axis. The test fixes the group's size across the
// axis and each button's size along it; the layout has to supply the other two sizes.
TEST(ButtonGroup, RowAndColumnSpreadTheirItemsWithSpacing) {
  TTestTop* top = NewTop({0, 0, 400, 300});
  struct Case {
    uint32_t mode;
    bool row;
  };
  // The flag tells the test which axis to prepare and check; the group itself learns its direction
  // only from the mode value.
  for (const Case c : {Case{0x80040000, true}, Case{0x10000, false}}) {
    auto* g = NewWnd<TWnd_ChildGroup_Align>("", top->Handle());
    if (c.row)
      g->SetHeight(22);
    else
      g->SetWidth(80);
    g->SetMode(c.mode);
    g->SetSpacing(6);
    std::vector<TWnd_Button*> items;
    for (const char* caption : {"one", "two", "three"}) {
      TWnd_Button* b = TWnd_Button::Create(caption, g->Handle());
      if (c.row)
        b->SetWidth(50);
      else
        b->SetHeight(20);
      g->Add(b);
      items.push_back(b);
    }
    Pump();
    // Each item starts one item size plus the spacing of 6 after the previous one: 50 + 6 puts the
    // row's buttons at 0, 56 and 112, and 20 + 6 puts the column's at 0, 26 and 52. Across the
    // axis the buttons take the group's own 22 or 80.
    for (int i = 0; i < 3; ++i) {
      const Rect r = PlacedRect(items[static_cast<size_t>(i)]->Handle());
      if (c.row) {
        EXPECT_EQ(r.left, i * 56) << i;
        EXPECT_EQ(RectHeight(r), 22);
      } else {
        EXPECT_EQ(r.top, i * 26) << i;
        EXPECT_EQ(RectWidth(r), 80);
      }
    }
    // The group shrinks to its content along the axis. Three items have two gaps and no trailing
    // one, so 3 * 50 + 2 * 6 = 162 for the row and 3 * 20 + 12 = 72 for the column.
    const Rect gr = PlacedRect(g->Handle());
    if (c.row) {
      EXPECT_EQ(RectWidth(gr), 3 * 50 + 12);
      EXPECT_EQ(RectHeight(gr), 22);
    } else {
      EXPECT_EQ(RectHeight(gr), 3 * 20 + 12);
      EXPECT_EQ(RectWidth(gr), 80);
    }
    g->Destroy();
  }
  top->Destroy();
  Pump();
}

TEST(Pages, OnePageVisibleAfterShowPageAndNoneBefore) {
  TTestTop* top = NewTop({0, 0, 200, 150});
  auto* pages = NewWnd<TWnd_ChildPages>("", top->Handle());
  pages->SetAlign(dockFill);
  // The second argument is the insert position. Both -1 and the too large 7 append, while 0 puts
  // the page in front, giving "inserted", "first", "second"; AddPages(1) then adds a fourth page
  // behind them.
  pages->AddPage("first", -1);
  pages->AddPage("second", 7);
  pages->AddPage("inserted", 0);
  pages->AddPages(1);
  ASSERT_EQ(pages->PageCount(), 4);
  EXPECT_EQ(pages->Page(0)->Caption(), "inserted");
  EXPECT_EQ(pages->Page(2)->Caption(), "second");
  EXPECT_EQ(pages->Page(4), nullptr);
  EXPECT_EQ(pages->Page(-1), nullptr);
  // IsWindowVisible also looks at the ancestors, so the lists below mean something only while the
  // top window and the container are shown.
  auto visible = [&] {
    std::vector<int> v;
    for (int i = 0; i < pages->PageCount(); ++i)
      if (IsWindowVisible(pages->Page(i)->Handle())) v.push_back(i);
    return v;
  };
  EXPECT_EQ(visible(), std::vector<int>{});
  pages->ShowPage(2);
  EXPECT_EQ(visible(), std::vector<int>{2});
  // Index 4 is one past the last page. Out-of-range requests are ignored rather than clamped or
  // taken as "hide all", so page 2 stays current and visible.
  pages->ShowPage(4);
  pages->ShowPage(-1);
  EXPECT_EQ(pages->CurrentPage(), 2);
  EXPECT_EQ(visible(), std::vector<int>{2});
  pages->ShowPage(0);
  EXPECT_EQ(visible(), std::vector<int>{0});
  // Pages fill the container; the first page is first among the children.
  Pump();
  // Page 1 is hidden at this point, so this also shows that pages are laid out to the full
  // container size without being shown.
  EXPECT_EQ(PlacedRect(pages->Page(1)->Handle()), (Rect{0, 0, 200, 150}));
  // GW_CHILD gives the child at the top of the Z order. Page 0 was the third page created, so the
  // window order must follow the page order and not the order of creation.
  EXPECT_EQ(GetWindow(pages->Handle(), GW_CHILD), pages->Page(0)->Handle());
  const int live = TWnd::LiveCount();
  pages->Destroy();
  Pump();
  // Five windows go: the container and the four pages it takes with it.
  EXPECT_EQ(TWnd::LiveCount(), live - 5);
  top->Destroy();
  Pump();
}

// Paints the label into a white 32-bit DIB and returns the pixels (0x00RRGGBB).
std::vector<uint32_t> PaintLabel(TWnd_Label* label, int w, int h) {
  BITMAPINFO bi{};
  // The negative height makes the bitmap top-down, so pixel (x, y) is at index y * w + x; at 32
  // bits per pixel the rows need no padding.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT all{0, 0, w, h};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // Painting is called directly on the memory DC, so the result doesn't depend on a paint message
  // or on what is visible on screen.
  label->PaintContent(dc, Rect{0, 0, w, h}, Rect{0, 0, w, h});
  // GDI may batch its drawing calls; they must be finished before the bits are read through the
  // pointer.
  GdiFlush();
  const auto* p = static_cast<const uint32_t*>(bits);
  // The pixels are copied out because the memory behind the pointer belongs to the bitmap and goes
  // away with it.
  std::vector<uint32_t> out(p, p + w * h);
  // A bitmap can't be deleted properly while it is selected into a DC, so the old one goes back
  // first.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  return out;
}

TEST(Label, FormatBitsShadowPlaceAndMeasure) {
  TTestTop* top = NewTop({0, 0, 200, 100});
  auto* label = NewWnd<TWnd_Label>("", top->Handle());
  // SetFormat drops the bits 0x02, 0x08 and 0x10 and keeps the rest. It also replaces the earlier
  // value instead of adding to it: the second call leaves 0x1000 without 0xA00.
  label->SetFormat(0xA00 | 0x02 | 0x08 | 0x10);
  EXPECT_EQ(label->Format(), 0xA00u);
  label->SetFormat(0x1000 | 0x10);
  EXPECT_EQ(label->Format(), 0x1000u);
  label->SetText("Shadow Hg");
  // TextChanged tells whether the latest SetText brought a different text, so setting the same
  // string again turns it back to false.
  EXPECT_TRUE(label->TextChanged());
  label->SetText("Shadow Hg");
  EXPECT_FALSE(label->TextChanged());
  label->SetBounds({0, 0, 120, 30});
  Pump();
  const Rect box{0, 0, 120, 30};
  const SIZE plain = label->Measure(box);
  EXPECT_GT(plain.cx, 0);
  // The picture without a shadow is the reference for the pixel comparison below, so it must be
  // taken before SetShadow.
  const std::vector<uint32_t> a = PaintLabel(label, 120, 30);

  label->SetShadow(RGB(255, 0, 0), 1, 1);
  const SIZE shadowed = label->Measure(box);
  EXPECT_EQ(shadowed.cx, plain.cx + 1);
  EXPECT_EQ(shadowed.cy, plain.cy + 1);
  // The text and its shadow share the 120 x 30 box: each gets a rectangle smaller by the offset,
  // 119 x 29, and the shadow's is moved by (1, 1) to end at the box's edge.
  EXPECT_EQ(label->TextRect(), (Rect{0, 0, 119, 29}));
  EXPECT_EQ(label->ShadowRect(), (Rect{1, 1, 120, 30}));
  const std::vector<uint32_t> b = PaintLabel(label, 120, 30);

  // The text lies where it lay without a shadow; the shadow is the text moved by (1, 1) and
  // shows wherever the text does not cover it.
  auto ink = [](uint32_t px) { return px != 0xFFFFFF; };
  int inkCount = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 120; ++x) {
      const uint32_t pa = a[static_cast<size_t>(y * 120 + x)],
                     pb = b[static_cast<size_t>(y * 120 + x)];
      const bool textHere = ink(pa);
      // A shadow pixel comes from the text pixel one up and one left. The tests for x and y keep
      // the index from going negative in row 0 and from wrapping to the previous row's end in
      // column 0.
      const bool shadowHere = x > 0 && y > 0 && ink(a[static_cast<size_t>((y - 1) * 120 + x - 1)]);
      inkCount += textHere;
      // The order matters: where text and shadow overlap, the text must win. The shadow is
      // compared as 0xFF0000 because the bitmap stores red in the high colour byte, unlike the
      // COLORREF from RGB(). The exact match leaves no room for smoothed glyph edges, which would
      // blend to other shades.
      if (textHere)
        EXPECT_EQ(pb, pa) << x << "," << y;
      else if (shadowHere)
        EXPECT_EQ(pb, 0xFF0000u) << x << "," << y;
      else
        EXPECT_EQ(pb, 0xFFFFFFu) << x << "," << y;
    }
  // Without this, two blank pictures would pass the whole loop.
  EXPECT_GT(inkCount, 20);
  top->Destroy();
  Pump();
}

TEST(Label, AutoSizeFitsTheTextInItsShellAndFollowsFontAndText) {
  TTestTop* top = NewTop({0, 0, 400, 200});
  auto* label = NewWnd<TWnd_Label_AutoSize>("", top->Handle());
  EXPECT_EQ(label->Format(), 0x1A00u);
  label->SetAlign(dockTop);
  label->SetShellMargins(0, 0, 10, 10, 10, 10);
  label->SetText("Fitted text");
  Pump();
  // The box is far larger than the text so that it doesn't limit the result. The shell around the
  // label adds margins of 10 on each side, hence the 20 on both axes.
  SIZE s = label->Measure(Rect{0, 0, 1000, 1000});
  EXPECT_EQ(label->Outermost()->width, s.cx + 20);
  EXPECT_EQ(label->Outermost()->height, s.cy + 20);
  // No Pump follows here or after the font change, so the label must refit within the call itself
  // and not in a later message.
  label->SetText("Fitted text\r\nwith a second, longer line");
  const SIZE s2 = label->Measure(Rect{0, 0, 1000, 1000});
  EXPECT_GT(s2.cx, s.cx);
  EXPECT_GT(s2.cy, s.cy);
  EXPECT_EQ(label->Outermost()->width, s2.cx + 20);
  // A bigger font refits.
  label->Font()->SetSize(label->Font()->Size() * 2);
  const SIZE s3 = label->Measure(Rect{0, 0, 1000, 1000});
  EXPECT_GT(s3.cy, s2.cy);
  EXPECT_EQ(label->Outermost()->height, s3.cy + 20);
  // Switched off, the size stays whatever the text.
  label->SetAutoSize(false);
  label->SetText("x");
  EXPECT_EQ(label->Outermost()->height, s3.cy + 20);
  top->Destroy();
  Pump();
}

TEST(Button, ClicksChecksAndMnemonicRegistration) {
  TTestTop* top = NewTop({0, 0, 300, 100});
  TWnd_Button* push = TWnd_Button::Create("Push", top->Handle());
  push->SetBounds({0, 0, 80, 24});
  TWnd_Button* radio = TWnd_Button::CreateRadio("Radio", top->Handle());
  radio->SetBounds({100, 0, 180, 24});
  Pump();
  char cls[32];
  GetClassNameA(push->Handle(), cls, sizeof cls);
  EXPECT_STREQ(cls, "Button");
  // The low four bits of a button's style hold its type as a number, so they are masked out and
  // compared whole rather than tested as flags.
  EXPECT_EQ(GetWindowLongPtrA(radio->Handle(), GWL_STYLE) & 0xF, BS_AUTORADIOBUTTON);
  EXPECT_TRUE(GetWindowLongPtrA(push->Handle(), GWL_STYLE) & WS_TABSTOP);
  EXPECT_TRUE(push->TabStop());
  int pushClicks = 0, radioClicks = 0;
  push->OnClick = [&](TWnd&) { ++pushClicks; };
  radio->OnClick = [&](TWnd&) { ++radioClicks; };
  // BM_CLICK simulates a mouse press and release, which is why the button ends up with the focus
  // as well as one click.
  push->Perform(BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(pushClicks, 1);
  EXPECT_EQ(GetFocus(), push->Handle());
  EXPECT_FALSE(radio->Checked());
  radio->Perform(BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(radioClicks, 1);
  EXPECT_TRUE(radio->Checked());
  radio->SetChecked(false);
  EXPECT_FALSE(radio->Checked());
  // Enter on the focused button clicks it through its own key table.
  SendMessageA(push->Handle(), WM_KEYDOWN, VK_RETURN, 0x001C0001);
  // The lParam values imitate a real key: repeat count 1 and scan code 0x1C for Enter, with the
  // top two bits set on release to say that the key was down and is going up.
  SendMessageA(push->Handle(), WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC01C0001u));
  Pump();
  EXPECT_EQ(pushClicks, 2);
  // A hidden button does not click.
  push->Show(false);
  // Click reports the refusal by returning false, and the handler isn't called: the count stays at
  // 2.
  EXPECT_FALSE(push->Click());
  EXPECT_EQ(pushClicks, 2);
  top->Destroy();
  Pump();
}

TEST(ListBox, OwnerDrawnListKeepsItsTextsInTheShadow) {
  TTestTop* top = NewTop({0, 0, 300, 200});
  // Without LBS_HASSTRINGS an owner-drawn list box stores only a value per item and no text. The
  // texts live in a second, hidden list box that is a child of the first.
  auto* list = NewWnd<TWnd_ListBox>(
      "", static_cast<DWORD>(LBS_OWNERDRAWFIXED | LBS_EXTENDEDSEL | WS_VSCROLL), top->Handle());
  list->SetBounds({0, 0, 200, 150});
  ASSERT_TRUE(list->ShadowHandle());
  EXPECT_FALSE(IsWindowVisible(list->ShadowHandle()));
  EXPECT_EQ(GetParent(list->ShadowHandle()), list->Handle());
  std::vector<std::string> drawn;
  // Records the text of each item as it is painted, looked up by index through Item, so a wrong
  // mapping to the stored texts would show in the comparison below.
  list->OnDrawItem = [&](TWnd&, DRAWITEMSTRUCT* d) {
    drawn.push_back(list->Item(static_cast<int32_t>(d->itemID)));
  };
  EXPECT_EQ(list->MaxItemWidth(), 0);
  {
    // Texts from temporaries: the list must not keep pointers to them.
    for (const char* t : {"alpha", "a much longer item text", "c"}) list->Add(std::string(t));
  }
  EXPECT_EQ(list->Count(), 3);
  EXPECT_EQ(SendMessageA(list->ShadowHandle(), LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(list->Item(1), "a much longer item text");
  // The visible list holds a number where a text would be: item 1 carries the value 1.
  EXPECT_EQ(SendMessageA(list->Handle(), LB_GETITEMDATA, 1, 0), 1);
  // Indexes just past either end give an empty string.
  EXPECT_EQ(list->Item(3), "");
  EXPECT_EQ(list->Item(-1), "");
  // The widest item sets the maximum, here the one in the middle, so neither the first nor the
  // last added text can pass for it.
  EXPECT_EQ(list->MaxItemWidth(), list->ItemTextSize(1).cx);
  EXPECT_GT(list->ItemTextSize(1).cx, list->ItemTextSize(0).cx);
  Rect r;
  EXPECT_TRUE(list->ItemRect(1, r));
  EXPECT_GT(RectHeight(r), 0);
  EXPECT_FALSE(list->ItemRect(10, r));
  list->Select(0, true);
  list->Select(2, true);
  EXPECT_TRUE(list->Selected(0));
  EXPECT_FALSE(list->Selected(1));
  EXPECT_TRUE(list->Selected(2));
  list->SetHorizontalExtent(400);
  EXPECT_EQ(SendMessageA(list->Handle(), LB_GETHORIZONTALEXTENT, 0, 0), 400);
  // The first update settles pending painting; then the whole list is invalidated and UpdateWindow
  // sends its paint message at once, so the three items are drawn before the check.
  UpdateWindow(top->Handle());
  InvalidateRect(list->Handle(), nullptr, TRUE);
  UpdateWindow(list->Handle());
  Pump();
  // Items may be drawn more than once and in varying order, so the texts are compared as a set.
  EXPECT_EQ(std::set<std::string>(drawn.begin(), drawn.end()),
            (std::set<std::string>{"alpha", "a much longer item text", "c"}));
  // Clear must empty both list boxes, or their indexes would no longer match, and it resets the
  // width kept for the widest item.
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(SendMessageA(list->ShadowHandle(), LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(list->MaxItemWidth(), 0);

  // A plain list: no shadow, single selection, the click handler on a selection change.
  auto* plain = NewWnd<TWnd_ListBox>("", 0u, top->Handle());
  plain->SetBounds({0, 150, 200, 200});
  EXPECT_EQ(plain->ShadowHandle(), nullptr);
  // The class adds LBS_NOTIFY although the style passed is 0. Without it a list box doesn't tell
  // its parent about selection changes, and OnClick depends on that.
  EXPECT_TRUE(GetWindowLongPtrA(plain->Handle(), GWL_STYLE) & LBS_NOTIFY);
  for (const char* t : {"x", "y", "z"}) plain->Add(t);
  int clicks = 0;
  plain->OnClick = [&](TWnd&) { ++clicks; };
  // Selecting from code moves the caret but doesn't raise OnClick; only the user's change does.
  // The Down key then goes from item 1 to item 2 and gives the single click counted.
  plain->Select(1, true);
  EXPECT_TRUE(plain->Selected(1));
  EXPECT_EQ(plain->CaretIndex(), 1);
  EXPECT_EQ(plain->Item(2), "z");
  EXPECT_EQ(clicks, 0);
  SendMessageA(plain->Handle(), WM_KEYDOWN, VK_DOWN, 0x00500001);
  SendMessageA(plain->Handle(), WM_KEYUP, VK_DOWN, static_cast<LPARAM>(0xC0500001u));
  Pump();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(plain->Selected(2));
  top->Destroy();
  Pump();
}

TEST(Progress, ExtendedAndSixteenBitRangesAndClampedPositions) {
  TTestTop* top = NewTop({0, 0, 300, 100});
  auto* ext = NewWnd<TWnd_Progress>(top->Handle());
  char cls[32];
  GetClassNameA(ext->Handle(), cls, sizeof cls);
  EXPECT_STREQ(cls, "msctls_progress32");
  ASSERT_TRUE(ext->Extended());
  ext->SetRange(0, 1000);
  PBRANGE range{};
  SendMessageA(ext->Handle(), PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iLow, 0);
  EXPECT_EQ(range.iHigh, 1000);
  // A row holds the position asked for, the one the object reports after clamping, and the one the
  // native control receives, which differs once a divisor applies.
  struct Case {
    int32_t position, stored, sent;
  };
  // Positions beyond either end are clamped to the range: 2000 becomes 1000 and -5 becomes 0.
  for (const Case c : {Case{500, 500, 500}, Case{2000, 1000, 1000}, Case{-5, 0, 0}}) {
    ext->SetPosition(c.position);
    EXPECT_EQ(ext->Position(), c.stored);
    EXPECT_EQ(SendMessageA(ext->Handle(), PBM_GETPOS, 0, 0), c.sent);
  }

  // Without the extended range the divisor keeps the range below 65536: 1000 * 100 / 3.
  auto* old = NewWnd<TWnd_Progress>(top->Handle(), false);
  EXPECT_FALSE(old->Extended());
  EXPECT_EQ(old->Divisor(), 100);
  old->SetRange(0, 1000);
  EXPECT_EQ(old->Divisor(), 3);
  SendMessageA(old->Handle(), PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iLow, 0);
  EXPECT_EQ(range.iHigh, 33333);
  // The native position is position * 100 / divisor, rounded to nearest: 500 * 100 / 3 = 16666.7
  // is sent as 16667. Clamping comes first, so 1001 is sent as 33333, the same as 1000.
  for (const Case c : {Case{500, 500, 16667}, Case{1001, 1000, 33333}, Case{-1, 0, 0}}) {
    old->SetPosition(c.position);
    EXPECT_EQ(old->Position(), c.stored);
    EXPECT_EQ(SendMessageA(old->Handle(), PBM_GETPOS, 0, 0), c.sent);
  }
  old->SetRange(10, 200000);
  // 200000 * 100 / 306 = 65359.5 fits in 16 bits, while 305 would give 65573 and overflow. The low
  // end is scaled too: 10 * 100 / 306 = 3.3 becomes 3.
  EXPECT_EQ(old->Divisor(), 306);
  SendMessageA(old->Handle(), PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iLow, 3);
  EXPECT_EQ(range.iHigh, 65359);
  top->Destroy();
  Pump();
}

TEST(Image, IconIsCopiedPlacedAndReleasedOnce) {
  TTestTop* top = NewTop({0, 0, 200, 100});
  auto* img = NewWnd<TWnd_ImageIcon>("", top->Handle());
  img->SetBounds({0, 0, 48, 60});
  int changes = 0;
  img->OnPictureChanged = [&](TWnd&) { ++changes; };
  // Stock icons are shared and must not be destroyed, so the test makes its own copy, which it can
  // release at the end.
  HICON mine = CopyIcon(LoadStockIcon(32516));
  ASSERT_TRUE(mine);
  img->SetIcon(mine);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(img->HasPicture());
  EXPECT_NE(img->Icon(), mine);
  EXPECT_TRUE(img->IsIcon());
  EXPECT_EQ(img->PictureWidth(), GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(img->PictureHeight(), GetSystemMetrics(SM_CYICON));
  img->SetPlacement(2, 0, 0x200);
  UpdateWindow(img->Handle());
  Pump();
  EXPECT_EQ(img->PictureRect().left, 2);
  // The vertical offset of 0 leaves the icon centred: for an icon 32 high in the window's 60 that
  // is (60 - 32) / 2 = 14.
  EXPECT_EQ(img->PictureRect().top, (60 - img->PictureHeight()) / 2);
  // Cycles through the four ids 32513 to 32516, so each call replaces a different icon. Each
  // raises the change event once, which with the first SetIcon makes 101.
  for (int i = 0; i < 100; ++i) img->SetStockIcon(32513 + i % 4);
  EXPECT_EQ(changes, 101);
  // The handle is saved before the window goes; GetIconInfo failing on it afterwards shows that
  // the window destroyed its copy.
  HICON last = img->Icon();
  img->Destroy();
  Pump();
  // The window's copy went with it; the caller's icon is untouched and destroyed once here.
  ICONINFO info{};
  EXPECT_FALSE(GetIconInfo(last, &info));
  ASSERT_TRUE(GetIconInfo(mine, &info));
  // GetIconInfo creates new bitmaps that the caller must delete; the colour one is null for a
  // monochrome icon.
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  EXPECT_TRUE(DestroyIcon(mine));
  top->Destroy();
  Pump();
}

}  // namespace

// GoogleTest takes ownership of the environment object and deletes it, so it must come from new.
// It has to be registered before the run, since its setup comes ahead of the first test.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new FrameworkEnv);
  return RUN_ALL_TESTS();
}
