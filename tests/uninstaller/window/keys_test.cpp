// Key tables and sequences as tables of cases; mnemonics, Tab and arrow focus walks and child
// shortcuts under Wine with posted key messages.
#include <algorithm>
#include <vector>

#include "tests/uninstaller/window/wnd_fixture.h"

using namespace tideout;
using namespace tideout::test;

namespace {

std::vector<int32_t> Words(const TKeyTable& t, int n) { return {t.begin(), t.begin() + n}; }

TEST(KeyTable, AddReplaceRemoveAndWildcards) {
  TKeyTable* t = KeyTableAlloc();
  const int32_t tab[] = {VK_TAB}, shiftTab[] = {VK_SHIFT, VK_TAB}, left[] = {VK_LEFT};
  std::span<const int32_t> s1 = tab, s2 = shiftTab, s3 = left;
  ASSERT_TRUE(KeyTableAdd(*t, {9, 0}, &s1));
  ASSERT_TRUE(KeyTableAdd(*t, {12, 0}, &s3));
  EXPECT_EQ(Words(*t, 9), (std::vector<int32_t>{1, VK_TAB, 9, 0, 1, VK_LEFT, 12, 0, 0}));
  // The same target again: replaced in place, the rest moved up or down.
  ASSERT_TRUE(KeyTableAdd(*t, {9, 0}, &s2));
  EXPECT_EQ(Words(*t, 10), (std::vector<int32_t>{2, VK_SHIFT, VK_TAB, 9, 0, 1, VK_LEFT, 12, 0, 0}));
  ASSERT_TRUE(KeyTableAdd(*t, {9, 0}, &s1));
  EXPECT_EQ(Words(*t, 10), (std::vector<int32_t>{1, VK_TAB, 9, 0, 1, VK_LEFT, 12, 0, 0, 0}));
  // No sequence: every entry of the target goes.
  ASSERT_TRUE(KeyTableAdd(*t, {9, 0}, nullptr));
  EXPECT_EQ(Words(*t, 6), (std::vector<int32_t>{1, VK_LEFT, 12, 0, 0, 0}));
  // -2 matches any word.
  ASSERT_TRUE(KeyTableAdd(*t, {ktChild, 5}, &s1));
  ASSERT_TRUE(KeyTableAdd(*t, {ktChild, 6}, &s1));
  ASSERT_TRUE(KeyTableAdd(*t, {ktChildSecond, 5}, &s1));
  ASSERT_TRUE(KeyTableAdd(*t, {ktChild, ktAny}, nullptr));
  EXPECT_EQ(Words(*t, 9),
            (std::vector<int32_t>{1, VK_LEFT, 12, 0, 1, VK_TAB, ktChildSecond, 5, 0}));
  ASSERT_TRUE(KeyTableAdd(*t, {ktAny, 5}, &s3));  // replaces, keeping the entry's own type
  EXPECT_EQ(Words(*t, 9),
            (std::vector<int32_t>{1, VK_LEFT, 12, 0, 1, VK_LEFT, ktChildSecond, 5, 0}));
  // An empty sequence would read as the end mark: refused.
  std::span<const int32_t> none;
  EXPECT_FALSE(KeyTableAdd(*t, {1, 1}, &none));
  KeyTableFree(t);
  EXPECT_EQ(t, nullptr);
}

TEST(KeyTable, AFullTableRefusesCleanly) {
  TKeyTable* t = KeyTableAlloc();
  const int32_t a[] = {'A'}, ab[] = {'A', 'B', 'C', 'D', 'E'};
  std::span<const int32_t> s1 = a, s2 = ab;
  int added = 0;
  while (KeyTableAdd(*t, {100 + added, 0}, &s1)) ++added;
  EXPECT_EQ(added, 63);  // 63 entries of 4 words and the end mark fit in 256 words
  const TKeyTable before = *t;
  EXPECT_FALSE(KeyTableAdd(*t, {0, 0}, &s1));
  EXPECT_FALSE(KeyTableAdd(*t, {100, 0}, &s2));  // a replacement that would grow past the end
  EXPECT_EQ(*t, before);
  EXPECT_TRUE(KeyTableAdd(*t, {100, 0}, nullptr));
  EXPECT_TRUE(KeyTableAdd(*t, {101, 0}, nullptr));
  EXPECT_TRUE(KeyTableAdd(*t, {100, 0}, &s2));
  KeyTableFree(t);
}

TEST(KeyTable, FindAndTrack) {
  TKeyTable t{};
  const int32_t tab[] = {VK_TAB}, altN[] = {VK_MENU, 'N'};
  std::span<const int32_t> s1 = tab, s2 = altN;
  KeyTableAdd(t, {9, 0}, &s1);
  KeyTableAdd(t, {ktChild, 1}, &s2);
  KeyTableAdd(t, {ktChild, 2}, &s2);
  KeyTableAdd(t, {ktChild, 3}, &s2);
  t[4] |= INT32_MIN;  // the first Alt+N entry switched off

  TKeySeq cur;
  TKeyTarget found;
  KeySeqTrack(cur, 'N', 0);
  KeySeqTrack(cur, 'N', 0);           // auto-repeat: not added twice
  KeySeqTrack(cur, 'N', 0x20000000);  // Alt follows the context bit
  EXPECT_EQ(cur.count, 2);
  ASSERT_TRUE(KeyTableFind(cur.View(), t, nullptr, found));
  EXPECT_EQ(found, (TKeyTarget{ktChild, 2}));
  const TKeyTarget prev = found;
  ASSERT_TRUE(KeyTableFind(cur.View(), t, &prev, found));
  EXPECT_EQ(found, (TKeyTarget{ktChild, 3}));
  const TKeyTarget last = found;
  EXPECT_FALSE(KeyTableFind(cur.View(), t, &last, found));
  KeySeqTrack(cur, 'N', 0xC0000000);  // up, no context bit: N and Alt go
  EXPECT_EQ(cur.count, 0);
  EXPECT_FALSE(KeyTableFind(cur.View(), t, nullptr, found));  // empty matches nothing

  KeySeqTrack(cur, VK_SHIFT, 0);
  KeySeqTrack(cur, VK_TAB, 0);
  EXPECT_FALSE(KeyTableFind(cur.View(), t, nullptr, found));  // Shift+Tab is not Tab
  KeySeqTrack(cur, VK_SHIFT, 0xC0000000);
  ASSERT_TRUE(KeyTableFind(cur.View(), t, nullptr, found));
  EXPECT_EQ(found.type, 9);

  KeySeqReset(cur);
  for (int k = 0; k < 300; ++k) KeySeqTrack(cur, 0x1000 + k, 0);
  EXPECT_EQ(cur.count, 256);
  EXPECT_EQ(cur.keys[255], 0x1000 + 255);
  KeySeqTrack(cur, 0x1000, 0x80000000);
  EXPECT_EQ(cur.count, 255);
  EXPECT_EQ(cur.keys[0], 0x1001);
}

TEST(Mnemonic, CaptionsGiveKeys) {
  struct {
    const char* caption;
    uint32_t modifiers;
    std::vector<int32_t> keys;  // empty: none
  } cases[] = {
      {"&Next", 0x400, {VK_MENU, 'N'}},
      {"&Next", 0, {'N'}},
      {"Ba&ck", 0, {'C'}},
      {"Next", 0x400, {}},
      {"Next&", 0x400, {}},
      {"&&x", 0, {}},
      {"Save && E&xit", 0, {'X'}},
      {"&\xE9t\xE9", 0, {}},
      {"&Yes", 0x300, {VK_SHIFT, VK_CONTROL, 'Y'}},
  };
  for (const auto& c : cases) {
    const TMnemonicSeq* m = MnemonicKeySeq(c.caption, c.modifiers);
    const std::vector<int32_t> got =
        m ? std::vector<int32_t>(m->View().begin(), m->View().end()) : std::vector<int32_t>{};
    EXPECT_EQ(got, c.keys) << c.caption;
  }
  const TMnemonicSeq* a = MnemonicKeySeq("&a", 0);
  const TMnemonicSeq* b = MnemonicKeySeq("&b", 0);
  EXPECT_EQ(a, b);  // one shared buffer
  EXPECT_EQ(a->keys[0], 'B');
}

// A top-level window that runs its children's shortcuts and the focus walks.
class TKeyTop : public TWnd {
 public:
  TKeyTop() : TWnd("keys", 0, WS_POPUP | WS_CLIPCHILDREN, Owner()) {}
  bool InitiallyVisible() override { return false; }
  void AfterCreate() override {
    TWnd::AfterCreate();
    handlesChildKeys = true;
    ShowWindow(Handle(), SW_SHOWNA);
  }
  LRESULT Dispatch(TMessage& m, bool& cont) override {
    switch (m.msg) {
      case wmFocusNext:
      case wmFocusPrev:
        FocusWalk(reinterpret_cast<HWND>(m.wParam), static_cast<int32_t>(m.lParam),
                  m.msg == wmFocusPrev);
        cont = false;
        return 0;
      case wmRegisterChildKey:
        cont = false;
        return RegisterKeySeq(*reinterpret_cast<const TKeyTarget*>(m.wParam),
                              reinterpret_cast<const std::span<const int32_t>*>(m.lParam), 0);
      case wmMnemonicModifiers: cont = false; return 0x400;
      default: return TWnd::Dispatch(m, cont);
    }
  }
  bool KeyRequest(const TKeyTarget& t) override {
    if (t.type < 0)
      return SendMessageA(WordHandle(t.param), wmRunShortcut, t.type & 0x3FFFFFFF, 0) != 0;
    return TWnd::KeyRequest(t);
  }
};

// A push button that clicks on its shortcut and counts its clicks.
class TKeyButton : public TWnd_Child {
 public:
  TKeyButton(std::string_view caption, HWND parent) : TWnd_Child(caption, parent) {}
  void ClassName(std::string& n) override { n = "BUTTON"; }
  bool ClassStyle(UINT& /*classStyle*/) override { return false; }
  bool ShortcutAction(WPARAM /*unused*/) override {
    if (!IsShowing()) return true;
    Perform(BM_CLICK, 0, 0);
    return false;
  }
  LRESULT Dispatch(TMessage& m, bool& cont) override {
    if (m.msg == wmCommand && HIWORD(m.wParam) == BN_CLICKED) ++clicks;
    return TWnd_Child::Dispatch(m, cont);
  }
  int clicks = 0;
};

void PostKey(HWND h, UINT msg, int vk, LPARAM extra = 0) {
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(vk, 0)) << 16;
  PostMessageA(h, msg, vk, 1 | scan | extra);
}

void PressKey(HWND h, int vk) {
  PostKey(h, WM_KEYDOWN, vk);
  PostKey(h, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000000u));
  Pump();
}

class KeyWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    top = NewWnd<TKeyTop>();
    top->SetBounds({0, 0, 300, 200});
  }
  static void TearDownTestSuite() {
    top->Destroy();
    Pump();
  }
  static TWnd_Child* Stop(bool tab, int32_t group = 0) {
    auto* c = NewWnd<TWnd_Child>("", top->Handle());
    c->SetBounds({0, 0, 10, 10});
    c->SetTabStop(tab);
    c->SetNavGroup(group);
    return c;
  }
  static inline TKeyTop* top = nullptr;
};

TEST_F(KeyWindows, TabAndArrowsWalkTheFocus) {
  auto* a = Stop(true);
  auto* d = Stop(true);
  auto* b = Stop(true);
  auto* c = Stop(true);
  auto* h = Stop(true);
  auto* x = Stop(false, 1);
  auto* y = Stop(false, 1);
  d->Enable(false);
  h->Show(false);

  a->SetFocus();
  ASSERT_EQ(GetFocus(), a->Handle());
  PressKey(a->Handle(), VK_TAB);
  EXPECT_EQ(GetFocus(), b->Handle());  // the disabled window is skipped
  PressKey(b->Handle(), VK_TAB);
  EXPECT_EQ(GetFocus(), c->Handle());
  PressKey(c->Handle(), VK_TAB);
  EXPECT_EQ(GetFocus(), a->Handle());  // wraps, past the hidden window

  // Shift+Tab is not registered: the focus stays.
  PostKey(a->Handle(), WM_KEYDOWN, VK_SHIFT);
  PressKey(a->Handle(), VK_TAB);
  PostKey(a->Handle(), WM_KEYUP, VK_SHIFT, static_cast<LPARAM>(0xC0000000u));
  Pump();
  EXPECT_EQ(GetFocus(), a->Handle());
  // Backward from the first tab stop: the last.
  SendMessageA(top->Handle(), wmFocusPrev, reinterpret_cast<WPARAM>(a->Handle()), 0);
  EXPECT_EQ(GetFocus(), c->Handle());
  SendMessageA(top->Handle(), wmFocusPrev, reinterpret_cast<WPARAM>(c->Handle()), 0);
  EXPECT_EQ(GetFocus(), b->Handle());
  // From the middle: the candidate after the asking window does not take the result.
  SendMessageA(top->Handle(), wmFocusPrev, reinterpret_cast<WPARAM>(b->Handle()), 0);
  EXPECT_EQ(GetFocus(), a->Handle());

  // Arrow keys stay in their group and wrap.
  x->SetFocus();
  PressKey(x->Handle(), VK_RIGHT);
  EXPECT_EQ(GetFocus(), y->Handle());
  PressKey(y->Handle(), VK_DOWN);
  EXPECT_EQ(GetFocus(), x->Handle());
  PressKey(x->Handle(), VK_LEFT);
  EXPECT_EQ(GetFocus(), y->Handle());
  PressKey(y->Handle(), VK_TAB);  // not a tab stop: Tab does nothing here
  EXPECT_EQ(GetFocus(), y->Handle());

  // Losing the focus forgets the keys held.
  PostKey(y->Handle(), WM_KEYDOWN, 'Q');
  Pump();
  EXPECT_EQ(WndShared().currentKeys.count, 1);
  a->SetFocus();
  EXPECT_EQ(WndShared().currentKeys.count, 0);
  PostKey(y->Handle(), WM_KEYUP, 'Q', static_cast<LPARAM>(0xC0000000u));
  Pump();

  // A focused window that is hidden or disabled hands the focus on; taking no part in the walk, it
  // lets the walk start from the first tab stop.
  c->SetFocus();
  c->Enable(false);
  Pump();
  EXPECT_EQ(GetFocus(), a->Handle());
  b->SetFocus();
  b->Show(false);
  Pump();
  EXPECT_EQ(GetFocus(), a->Handle());
  for (TWnd* w :
       {static_cast<TWnd*>(a), static_cast<TWnd*>(b), static_cast<TWnd*>(c), static_cast<TWnd*>(d),
        static_cast<TWnd*>(h), static_cast<TWnd*>(x), static_cast<TWnd*>(y)})
    w->Destroy();
}

TEST_F(KeyWindows, MnemonicsClickTheVisibleButtonOnce) {
  auto* focus = Stop(true);
  auto* hidden = NewWnd<TKeyButton>("&Next", top->Handle());
  auto* shown = NewWnd<TKeyButton>("&Next", top->Handle());
  // BM_CLICK clicks at the button's corner: the buttons need a size.
  hidden->SetBounds({0, 0, 60, 20});
  shown->SetBounds({0, 0, 60, 20});
  hidden->Show(false);
  hidden->AddMnemonic("&Next");
  shown->AddMnemonic("&Next");
  focus->SetFocus();

  std::string chars;
  focus->OnChar = [&](TWnd&, int32_t ch, int32_t) {
    chars += static_cast<char>(ch);
    return true;
  };
  PostKey(focus->Handle(), WM_SYSKEYDOWN, VK_MENU, 0x20000000);
  PostKey(focus->Handle(), WM_SYSKEYDOWN, 'N', 0x20000000);
  PostKey(focus->Handle(), WM_KEYUP, 'N', static_cast<LPARAM>(0xC0000000u));
  PostKey(focus->Handle(), WM_KEYUP, VK_MENU, static_cast<LPARAM>(0xC0000000u));
  Pump();
  EXPECT_EQ(shown->clicks, 1);
  EXPECT_EQ(hidden->clicks, 0);
  EXPECT_EQ(chars, "");  // the used key gave no character

  // A second shortcut of the same button lives beside its mnemonic; a caption without a
  // mnemonic removes only the mnemonic.
  const std::span<const int32_t> esc = BuiltinKeySeq(ksEscape);
  shown->AddKeySeqFlagged(&esc);
  shown->AddMnemonic("Start");
  const int32_t altN[] = {VK_MENU, 'N'};
  TKeyTarget found;
  ASSERT_TRUE(KeyTableFind(altN, *top->KeyTable(), nullptr, found));
  EXPECT_EQ(found, (TKeyTarget{ktChild, HandleWord(hidden->Handle())}));
  EXPECT_FALSE(KeyTableFind(altN, *top->KeyTable(), &found, found));
  ASSERT_TRUE(KeyTableFind(esc, *top->KeyTable(), nullptr, found));
  EXPECT_EQ(found, (TKeyTarget{ktChildSecond, HandleWord(shown->Handle())}));

  PressKey(focus->Handle(), VK_ESCAPE);
  EXPECT_EQ(shown->clicks, 2);

  // A window of its own claims a key: it is not forwarded to the top-level window.
  ASSERT_TRUE(focus->RegisterKeySeq({1, 0}, &esc, 1));
  PressKey(focus->Handle(), VK_ESCAPE);
  EXPECT_EQ(shown->clicks, 2);
  EXPECT_TRUE(focus->RegisterKeySeq({1, 0}, nullptr, 3));

  shown->AddKeySeqFlagged(nullptr);
  hidden->AddKeySeq(nullptr);
  EXPECT_EQ((*top->KeyTable())[0], 0);
  focus->Destroy();
  hidden->Destroy();
  shown->Destroy();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new FrameworkEnv);
  return RUN_ALL_TESTS();
}
