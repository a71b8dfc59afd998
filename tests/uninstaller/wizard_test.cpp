// The wizard's entry list and form font in this process: item texts, the painting of selected and
// plain items, the split of the selection into remove and remain lists, and the font record.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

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
