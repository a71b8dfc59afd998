// Labels: automatic size from the measured text, centring, fixed size, colours, and the
// control's life bound to the label.
#include "launcher/form/label.h"

#include <gtest/gtest.h>

#include "launcher/form/window.h"

namespace tarq::form {
namespace {

// Checks the size, place, colours and lifetime of labels on a real form. The fixture creates the
// form before each test and outlives the labels, which are locals of the test bodies. Bounds reads
// where a control really is, and Measure works out the expected text size independently with GDI,
// so the tests compare the two without relying on the label's own arithmetic.
struct Host : ::testing::Test {
  Form form;
  void SetUp() override {
    ASSERT_TRUE(form.Create({"TarqLabelHost", "Host", 10, 10, 435, 300, "System", 13}));
  }
  RECT Bounds(const Label& l) {
    RECT r;
    GetWindowRect(l.Handle(), &r);
    // Two points are mapped, the corners of the rectangle, from screen to client coordinates, the
    // system in which labels are placed.
    MapWindowPoints(nullptr, form.Handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  SIZE Measure(const std::string& text, const char* face, int height) {
    // A negative height asks for the character height rather than the cell height. The face and
    // height passed must match the font the label uses, or the sizes differ.
    HFONT f = CreateFontA(-height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    HDC dc = GetDC(form.Handle());
    HGDIOBJ old = SelectObject(dc, f);
    RECT r{0, 0, 0, 0};
    DrawTextA(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    // A font must not be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    ReleaseDC(form.Handle(), dc);
    DeleteObject(f);
    return {r.right, r.bottom};
  }
};

TEST_F(Host, AnAutoSizedLabelTakesTheSizeOfItsTextAtItsLeftEdge) {
  Label l;
  ASSERT_TRUE(l.Create(form.Handle(), 5, "Experiment File: ", 120, 144, 0, 0, LabelStyle{}));
  EXPECT_EQ(GetDlgItem(form.Handle(), 5), l.Handle());
  SIZE s = Measure("Experiment File: ", "System", 13);
  ASSERT_GT(s.cx, 0);
  EXPECT_EQ(Bounds(l).left, 120);
  EXPECT_EQ(Bounds(l).top, 144);
  EXPECT_EQ(Bounds(l).right - 120, s.cx);
  EXPECT_EQ(Bounds(l).bottom - 144, s.cy);

  l.SetCaption("C:\\A&B\\");  // shown as it is: no mnemonic prefix
  EXPECT_EQ(l.Caption(), "C:\\A&B\\");
  // Were the ampersand taken as a prefix, it would not be drawn and the label would come out
  // narrower than this measurement, made with DT_NOPREFIX.
  EXPECT_EQ(Bounds(l).right - 120, Measure("C:\\A&B\\", "System", 13).cx);
}

TEST_F(Host, ACentredLabelKeepsItsCentre) {
  LabelStyle style;
  style.centred = true;
  Label l;
  ASSERT_TRUE(l.Create(form.Handle(), 2, "short", 120, 84, 179, 16, style));
  for (const char* text : {"short", "a rather longer line of text under the title"}) {
    l.SetCaption(text);
    RECT r = Bounds(l);
    EXPECT_EQ(r.right - r.left, Measure(text, "System", 13).cx) << text;
    // The centre of the given box is 120 + 179 / 2 = 209.5. Window edges are whole pixels, so a
    // text of even width cannot be centred there exactly; hence the tolerance.
    EXPECT_NEAR((r.left + r.right) / 2.0, 120 + 179 / 2.0, 1.0) << text;
  }
}

TEST_F(Host, AFixedLabelKeepsItsSizeAndPaintsItsOwnColours) {
  LabelStyle style;
  style.fontFace = "Arial";
  style.fontHeight = 64;
  style.background = RGB(255, 255, 255);
  style.textColour = RGB(0, 0, 0);
  style.centred = true;
  style.autoSize = false;
  Label title;
  ASSERT_TRUE(title.Create(form.Handle(), 1, "TARQ", 120, 16, 179, 72, style));
  RECT r = Bounds(title);
  EXPECT_EQ(r.left, 120);
  EXPECT_EQ(r.right - r.left, 179);
  EXPECT_EQ(r.bottom - r.top, 72);
  EXPECT_EQ(Label::FromHandle(title.Handle()), &title);

  HDC dc = CreateCompatibleDC(nullptr);
  // Odd colours are put in first, so that the checks below pass only if the form's handler really
  // sets both.
  SetBkColor(dc, RGB(1, 2, 3));
  SetTextColor(dc, RGB(4, 5, 6));
  auto* brush = reinterpret_cast<HBRUSH>(SendMessageA(form.Handle(), WM_CTLCOLORSTATIC,
                                                      reinterpret_cast<WPARAM>(dc),
                                                      reinterpret_cast<LPARAM>(title.Handle())));
  LOGBRUSH lb{};
  ASSERT_TRUE(GetObjectA(brush, sizeof lb, &lb));
  EXPECT_EQ(lb.lbColor, RGB(255, 255, 255));
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));

  // A label without colours of its own shows the form's face colour.
  Label plain;
  ASSERT_TRUE(plain.Create(form.Handle(), 3, "x", 0, 0, 0, 0, LabelStyle{}));
  // The context still holds the title's white background, so the face colour has to come from this
  // second message.
  SendMessageA(form.Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
               reinterpret_cast<LPARAM>(plain.Handle()));
  EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_BTNFACE));
  DeleteDC(dc);
}

TEST_F(Host, DestroyingALabelDestroysItsControl) {
  HWND h;
  {
    Label l;
    ASSERT_TRUE(l.Create(form.Handle(), 4, "gone", 0, 0, 0, 0, LabelStyle{}));
    h = l.Handle();
    EXPECT_TRUE(IsWindow(h));
  }
  // The form is still alive here, so it was the label's destructor, not the parent window, that
  // removed the control.
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(Label::FromHandle(h), nullptr);
}

}  // namespace
}  // namespace tarq::form
