// TWnd under Wine: two-phase creation and destruction, reflection, hit testing, the deferred list,
// dispatch before translation and the message loops.
#include <string>
#include <vector>

#include "tests/uninstaller/window/wnd_fixture.h"

using namespace tideout;
using namespace tideout::test;

namespace {

// Drives real windows with sent messages, posted messages and destruction, then compares what the
// overrides and handlers recorded with the expected order and counts. Test subclasses write to
// g_log, to a vector of reflected messages or to a counter, and otherwise mostly pass the call on
// to their base. TWnd::LiveCount() serves as the leak check: a test reads it at a known point and
// expects the same number, or a stated difference, after destruction. g_log and g_hitTests outlive
// a test, so they are reset just before the action under test. Objects on the deferred list are
// freed only when the list is emptied, which Pump() does after its last message.
std::vector<std::string> g_log;

// Logs every creation and destruction step the framework calls.
class TLogged : public TWnd_Child {
 public:
  using TWnd_Child::TWnd_Child;
  // Each of these overrides logs before it calls its base, so the log holds the order of the
  // framework's calls and the window still gets its normal class and styles.
  void ClassName(std::string& name) override {
    g_log.push_back("ClassName");
    TWnd_Child::ClassName(name);
  }
  bool ClassStyle(UINT& cs) override {
    g_log.push_back("ClassStyle");
    return TWnd_Child::ClassStyle(cs);
  }
  void StyleBits(DWORD& s, DWORD& x) override {
    g_log.push_back("StyleBits");
    TWnd_Child::StyleBits(s, x);
  }
  void ControlID(int32_t& id) override {
    g_log.push_back("ControlID");
    TWnd_Child::ControlID(id);
  }
  // The plain name is logged only if the window handle and the procedure are both set by now.
  // Otherwise the entry ends in a question mark and the comparison with the expected list fails.
  void SubclassHook(WNDPROC& p) override {
    g_log.push_back(Handle() && p ? "SubclassHook" : "SubclassHook?");
  }
  bool InitiallyVisible() override {
    g_log.push_back("InitiallyVisible");
    return true;
  }
  void AfterCreate() override {
    g_log.push_back("AfterCreate");
    TWnd_Child::AfterCreate();
  }
  // The caption goes into the log before the base runs, so the tests can tell which of several
  // windows went and in which order.
  void Destroyed() override {
    g_log.push_back("Destroyed " + Caption());
    TWnd_Child::Destroyed();
  }
  // OnApp runs inside the dispatch and the base is called on the same object afterwards. The
  // object must therefore survive whatever the handler destroys, which the nested loop test relies
  // on.
  LRESULT Dispatch(TMessage& m, bool& cont) override {
    if (m.msg == WM_APP && OnApp) OnApp(*this);
    return TWnd_Child::Dispatch(m, cont);
  }
  std::function<void(TLogged&)> OnApp;
};

TEST(WndLife, CreationCallsTheOverridesInOrderAndDestroyFreesOnce) {
  TTestTop* top = NewTop({0, 0, 100, 100});
  // Read after top exists, so the count must return to this value once w and w2 are gone while top
  // is still alive.
  const int live = TWnd::LiveCount();
  g_log.clear();
  auto* w = NewWnd<TLogged>("one", top->Handle());
  w->OnCreate = [](TWnd&) { g_log.push_back("OnCreate"); };  // set after creation: not fired
  EXPECT_EQ(g_log, (std::vector<std::string>{"ClassName", "ClassStyle", "StyleBits", "ControlID",
                                             "SubclassHook", "InitiallyVisible", "AfterCreate"}));
  HWND h = w->Handle();
  ASSERT_TRUE(h);
  char cls[32];
  GetClassNameA(h, cls, sizeof cls);
  EXPECT_STREQ(cls, "WNDCHILD");
  EXPECT_EQ(GetPropA(h, "ORVEL_OBJ"), static_cast<HANDLE>(w));
  EXPECT_EQ(GetPropA(h, "ORVEL_FNT"), static_cast<HANDLE>(w->Font()->Handle()));
  // 0x46000000 is WS_CHILD (0x40000000), WS_CLIPSIBLINGS (0x04000000) and WS_CLIPCHILDREN
  // (0x02000000) together. The mask ignores other bits such as WS_VISIBLE.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)) & 0x46000000u, 0x46000000u);
  EXPECT_EQ(w->ParentHandle(), top->Handle());
  EXPECT_EQ(w->TopHandle(), top->Handle());
  EXPECT_TRUE(w->Visible());
  auto* w2 = NewWnd<TLogged>("two", top->Handle());
  EXPECT_EQ(w2->ControlId(), w->ControlId() + 1);
  EXPECT_GE(w->ControlId(), 119);

  int destroyed = 0;
  w->OnDestroy = [&](TWnd&) { ++destroyed; };
  g_log.clear();
  // Destroy called from outside a handler frees the object at once, so w must not be used after
  // this line. Only the saved handle h and the captured counter are read.
  w->Destroy();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(g_log, std::vector<std::string>{"Destroyed one"});
  w2->Destroy();
  EXPECT_EQ(TWnd::LiveCount(), live);
  top->Destroy();
  EXPECT_FALSE(Pump());  // an owned window ends no loop
}

TEST(WndLife, ChildDestroyedWithItsParentIsFreedAfterTheMessage) {
  TTestTop* top = NewTop({0, 0, 100, 100});
  const int live = TWnd::LiveCount();
  auto* parent = NewWnd<TLogged>("parent", top->Handle());
  auto* child = NewWnd<TLogged>("child", parent->Handle());
  g_log.clear();
  parent->Destroy();
  // The child's window is gone, its object waits on the deferred list.
  EXPECT_EQ(g_log, std::vector<std::string>{"Destroyed parent"});
  EXPECT_TRUE(child->Detached());
  // The one object above live is the child. The parent was destroyed directly and is already
  // freed, so child may still be read here but not after the list is emptied.
  EXPECT_EQ(TWnd::LiveCount(), live + 1);
  TWnd::EmptyDeferredList();
  EXPECT_EQ(g_log, (std::vector<std::string>{"Destroyed parent", "Destroyed child"}));
  EXPECT_EQ(TWnd::LiveCount(), live);

  // A window destroyed while its own handler runs a nested loop stays alive until the handler
  // has returned.
  auto* outer = NewWnd<TLogged>("outer", top->Handle());
  auto* inner = NewWnd<TLogged>("inner", outer->Handle());
  bool readable = false;
  // Runs while the message sent to inner is still on the stack. Destroying outer takes inner's
  // window with it, so self has lost its window but must stay readable until this handler returns.
  inner->OnApp = [&](TLogged& self) {
    DestroyWindow(outer->Handle());
    volatile bool running = true;
    auto* stopper = NewWnd<TLogged>("stopper", top->Handle());
    stopper->OnApp = [&](TLogged&) { running = false; };
    // Posted and not sent, so it is the nested loop that dispatches it and running turns false
    // from inside that loop.
    PostMessageA(stopper->Handle(), WM_APP, 0, 0);
    RunMessageLoop(running);
    // live counts top only. After outer is freed, inner and stopper remain, which makes live + 2.
    readable = self.Caption() == "inner" && TWnd::LiveCount() == live + 2;
    stopper->Destroy();
  };
  g_log.clear();
  SendMessageA(inner->Handle(), WM_APP, 0, 0);
  EXPECT_TRUE(readable);
  // Creating stopper logged its creation steps too. This keeps only entries that begin with
  // "Destroyed", as rfind with position 0 can match nowhere but at the start.
  std::erase_if(g_log, [](const std::string& e) { return e.rfind("Destroyed", 0) != 0; });
  EXPECT_EQ(g_log, (std::vector<std::string>{"Destroyed outer", "Destroyed stopper"}));
  TWnd::EmptyDeferredList();
  EXPECT_EQ(g_log.back(), "Destroyed inner");
  EXPECT_EQ(TWnd::LiveCount(), live);
  top->Destroy();
  Pump();
}

TEST(WndLife, ManyWindowsLeaveNothingAndAFailedWindowEndsNoLoop) {
  const int live = TWnd::LiveCount();
  TTestTop* top = NewTop({0, 0, 100, 100});
  for (int i = 0; i < 400; ++i) NewWnd<TWnd_Child>("", top->Handle());
  // 400 children and top itself make 401. Destroying top puts the children on the deferred list,
  // and the Pump() below frees them.
  EXPECT_EQ(TWnd::LiveCount(), live + 401);
  top->Destroy();
  Pump();
  EXPECT_EQ(TWnd::LiveCount(), live);

  // Asks for a window class that is not registered, so window creation fails and the object is
  // left without a handle.
  class TBad : public TWnd {
   public:
    TBad() : TWnd("bad", nullptr) {}
    void ClassName(std::string& n) override { n = "NoSuchClassHere"; }
    bool ClassStyle(UINT& /*classStyle*/) override { return false; }
  };
  auto* bad = NewWnd<TBad>();
  EXPECT_EQ(bad->Handle(), nullptr);
  EXPECT_NE(WndShared().createError, 0u);
  // With a null handle these calls must do nothing and Perform must give 0. Destroy must still
  // free the object, and it posts no WM_QUIT even though the window has neither parent nor owner.
  bad->Show(true);
  bad->SetText("x");
  bad->SetBounds({0, 0, 10, 10});
  bad->Invalidate();
  EXPECT_EQ(bad->Perform(WM_USER, 0, 0), 0);
  bad->Destroy();
  EXPECT_FALSE(Pump());

  // A real window without parent or owner ends the loop with its result value.
  TTestTop* lone = NewTop({0, 0, 50, 50}, false);
  // Must be set before Destroy, because the value travels as the exit code of the WM_QUIT that the
  // destruction posts: 5 here, read back through code.
  lone->resultValue = 5;
  lone->Destroy();
  int code = 0;
  EXPECT_TRUE(Pump(&code));
  EXPECT_EQ(code, 5);
}

// A BUTTON subclass that logs what is reflected to it and counts hit tests reaching the control.
int g_hitTests = 0;
// The BUTTON class's own procedure, saved by SubclassHook. One slot is enough because each
// TTestButton is of the same window class.
WNDPROC g_buttonProc = nullptr;
LRESULT CALLBACK CountingProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_NCHITTEST) ++g_hitTests;
  return CallWindowProcA(g_buttonProc, h, msg, w, l);
}

class TTestButton : public TWnd_Child {
 public:
  TTestButton(std::string_view caption, HWND parent, DWORD style = 0)
      : TWnd_Child(caption, 0, style, parent) {}
  void ClassName(std::string& n) override { n = "BUTTON"; }
  bool ClassStyle(UINT& /*classStyle*/) override { return false; }
  // p comes in as the control's own procedure and goes out as the one to call in its place. A
  // message that the framework passes down thus goes through CountingProc and then to BUTTON.
  void SubclassHook(WNDPROC& p) override {
    g_buttonProc = p;
    p = CountingProc;
  }
  // Records messages in the range from wmCtlColor to wmVScroll in order of arrival. Setting cont
  // to false marks the message as handled, and the value returned then becomes the answer to the
  // message sent to the parent: the brush for a colour request, 1 for a drawn item.
  LRESULT Dispatch(TMessage& m, bool& cont) override {
    if (m.msg >= wmCtlColor && m.msg <= wmVScroll) got.push_back(m.msg);
    if (m.msg == wmCommand && handleClicks) cont = false;
    if (m.msg == wmCtlColor) {
      cont = false;
      return reinterpret_cast<LRESULT>(brush);
    }
    if (m.msg == wmDrawItem) {
      drawn = reinterpret_cast<const DRAWITEMSTRUCT*>(m.lParam)->itemID;
      cont = false;
      return 1;
    }
    return TWnd_Child::Dispatch(m, cont);
  }
  std::vector<UINT> got;
  bool handleClicks = false;
  // A stock object, so nobody has to delete it.
  HBRUSH brush = reinterpret_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  UINT drawn = 0;
};

class TCommandTop : public TTestTop {
 public:
  using TTestTop::TTestTop;
  // Records the call and returns false, so the vector's size tells how often a command got as far
  // as the parent.
  bool Command(int32_t code, int32_t id, HWND /*control*/) override {
    commands.push_back({code, id});
    return false;
  }
  std::vector<std::pair<int32_t, int32_t>> commands;
};

TEST(WndReflect, NotificationsReachTheControlsObjectFirst) {
  auto* top = NewWnd<TCommandTop>("top", Owner());
  top->SetBounds({0, 0, 200, 100});
  auto* b = NewWnd<TTestButton>("b", top->Handle());
  // Sends what a real button sends its parent on a click: the ID in the low word, BN_CLICKED in
  // the high word and the control's handle in lParam.
  const auto cmd = [&](HWND control, int id) {
    return SendMessageA(top->Handle(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(control));
  };

  cmd(b->Handle(), b->ControlId());
  EXPECT_EQ(b->got, std::vector<UINT>{wmCommand});
  ASSERT_EQ(top->commands.size(), 1u);  // the parent's own handling still runs
  EXPECT_EQ(top->commands[0].second, b->ControlId());

  b->handleClicks = true;
  cmd(b->Handle(), b->ControlId());
  EXPECT_EQ(top->commands.size(), 1u);  // handled by the control: the parent does nothing

  // A control that is not a framework window: the parent's handling as usual.
  HWND plain = CreateWindowExA(0, "BUTTON", "p", WS_CHILD, 0, 0, 10, 10, top->Handle(),
                               reinterpret_cast<HMENU>(7), GetModuleHandleA(nullptr), nullptr);
  // handleClicks is still set on b but plays no part here, since lParam names the plain button.
  // The count goes from 1 to 2.
  cmd(plain, 7);
  EXPECT_EQ(top->commands.size(), 2u);

  HDC dc = GetDC(top->Handle());
  EXPECT_EQ(SendMessageA(top->Handle(), WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc),
                         reinterpret_cast<LPARAM>(b->Handle())),
            reinterpret_cast<LRESULT>(b->brush));
  ReleaseDC(top->Handle(), dc);

  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = static_cast<UINT>(b->ControlId());
  dis.itemID = 42;
  dis.hwndItem = b->Handle();
  EXPECT_EQ(SendMessageA(top->Handle(), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis)), 1);
  EXPECT_EQ(b->drawn, 42u);

  // Measure item goes to the control of that ID, notifications to their sender, the cursor
  // request to the window under the cursor.
  b->got.clear();
  // MEASUREITEMSTRUCT carries no window handle, so the ID is the only way to find the control.
  MEASUREITEMSTRUCT mis{};
  mis.CtlID = static_cast<UINT>(b->ControlId());
  SendMessageA(top->Handle(), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
  NMHDR nm{b->Handle(), static_cast<UINT_PTR>(b->ControlId()), 0};
  SendMessageA(top->Handle(), WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
  std::pair<int32_t, int32_t> cursorArgs;
  b->OnSetCursor = [&](TWnd&, int32_t hit, int32_t mouse) {
    cursorArgs = {hit, mouse};
    return true;
  };
  EXPECT_EQ(SendMessageA(top->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(b->Handle()),
                         MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
            1);
  EXPECT_EQ(cursorArgs, (std::pair<int32_t, int32_t>{HTCLIENT, WM_MOUSEMOVE}));
  // The exact list also shows that each of the three messages was reflected once and in the order
  // sent.
  EXPECT_EQ(b->got, (std::vector<UINT>{wmMeasureItem, wmNotify, wmSetCursor}));

  // A window's own scroll bar (lParam 0) is not reflected.
  b->got.clear();
  SendMessageA(top->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
  SendMessageA(top->Handle(), WM_HSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(b->Handle()));
  EXPECT_EQ(b->got, std::vector<UINT>{wmHScroll});

  // WM_NCHITTEST reaches the control's own procedure exactly once; the handler replaces the result.
  g_hitTests = 0;
  RECT wr;
  GetWindowRect(b->Handle(), &wr);
  // WM_NCHITTEST carries screen coordinates, hence the window rectangle's corner and not a client
  // point.
  const LPARAM at = MAKELPARAM(wr.left, wr.top);
  const LRESULT plainHit = SendMessageA(b->Handle(), WM_NCHITTEST, 0, at);
  EXPECT_EQ(g_hitTests, 1);
  EXPECT_EQ(b->HitTestResult(), plainHit);
  b->OnHitTest = [](TWnd&, int32_t, LRESULT, int32_t) -> LRESULT { return HTCAPTION; };
  EXPECT_EQ(SendMessageA(b->Handle(), WM_NCHITTEST, 0, at), HTCAPTION);
  EXPECT_EQ(g_hitTests, 2);

  DestroyWindow(plain);
  top->Destroy();
  Pump();
}

TEST(WndFont, ChildrenTakeTheParentsFontAndFollowItsChanges) {
  TTestTop* top = NewTop({0, 0, 100, 100});
  // Set before the child exists, so the first comparison tests inheritance at creation. The later
  // change to 20 has to travel down two levels to reach the grandchild.
  top->Font()->SetSize(14);
  auto* child = NewWnd<TWnd_Child>("c", top->Handle());
  auto* grandchild = NewWnd<TWnd_Child>("g", child->Handle());
  EXPECT_EQ(child->Font()->LogFont().lfHeight, top->Font()->LogFont().lfHeight);
  top->Font()->SetSize(20);
  EXPECT_EQ(grandchild->Font()->LogFont().lfHeight, top->Font()->LogFont().lfHeight);
  // A new size means a new font handle, so the property on the window has to be replaced as well
  // or it would name the old font.
  EXPECT_EQ(GetPropA(grandchild->Handle(), "ORVEL_FNT"),
            static_cast<HANDLE>(grandchild->Font()->Handle()));
  EXPECT_GT(grandchild->TextMetrics().tmHeight, 0);
  top->Destroy();
  Pump();
}

class TTicking : public TWnd_Child {
 public:
  using TWnd_Child::TWnd_Child;
  // Stops itself on the second tick, so a count above 2 would show that the timer kept running.
  void Timer() override {
    if (++ticks == 2) StopTimer();
  }
  int ticks = 0;
};

TEST(WndState, HoverTimerAndReparenting) {
  TTestTop* top = NewTop({0, 0, 100, 100});
  auto* c = NewWnd<TTicking>("c", top->Handle());
  c->SetBounds({10, 10, 50, 50});
  int enter = 0, leave = 0;
  c->OnMouseEnter = [&](TWnd&) { ++enter; };
  c->OnMouseLeave = [&](TWnd&) { ++leave; };
  SendMessageA(c->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(c->MouseInside());
  // The capture is what lets the window see the mouse leave: without it, moves outside its area
  // would go to another window.
  EXPECT_EQ(GetCapture(), c->Handle());
  SendMessageA(c->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(6, 6));
  // The cast turns -5 into 0xFFFB, which reads as -5 again when the low word is taken as signed.
  // The point lies left of the window, so this move counts as leaving, while the move to (6,6)
  // before it must not count as a second entry.
  SendMessageA(c->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(-5), 5));
  EXPECT_FALSE(c->MouseInside());
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(enter, 1);
  EXPECT_EQ(leave, 1);

  c->StartTimer(1);
  // Gives up after 200 rounds of at least 2 ms. The longer sleep after the loop leaves time for a
  // third tick that must not come.
  for (int i = 0; i < 200 && c->ticks < 2; ++i) {
    Sleep(2);
    Pump();
  }
  Sleep(20);
  Pump();
  EXPECT_EQ(c->ticks, 2);

  // A new parent: handles refreshed, both parents lay out again.
  auto* other = NewWnd<TWnd_Child>("o", top->Handle());
  c->SetParentHandle(other->Handle());
  EXPECT_EQ(c->ParentHandle(), other->Handle());
  EXPECT_EQ(c->TopHandle(), top->Handle());
  EXPECT_EQ(GetParent(c->Handle()), other->Handle());
  MSG msg;
  // The layout request is posted, so it must still be waiting in the queue. PM_NOREMOVE only looks
  // at it, and the check has to come before the next pump.
  EXPECT_TRUE(PeekMessageA(&msg, top->Handle(), wmRelayout, wmRelayout, PM_NOREMOVE));
  EXPECT_TRUE(PeekMessageA(&msg, other->Handle(), wmRelayout, wmRelayout, PM_NOREMOVE));
  top->Destroy();
  Pump();
}

// Used keys produce no WM_CHAR; the others do.
TEST(WndLoop, DispatchComesBeforeTranslation) {
  TTestTop* top = NewTop({0, 0, 100, 100});
  const int32_t keyA[] = {'A'};
  const std::span<const int32_t> seq = keyA;
  // The 100 given here comes back as the target's type in OnKeyRequest, which is how the handler
  // knows its own sequence.
  ASSERT_TRUE(top->RegisterKeySeq({100, 0}, &seq, 0));
  int requests = 0;
  top->OnKeyRequest = [&](TWnd&, const TKeyTarget& t) {
    requests += t.type == 100;
    return false;  // used
  };
  std::string chars;
  top->OnChar = [&](TWnd&, int32_t ch, int32_t) {
    chars += static_cast<char>(ch);
    return true;
  };
  for (const int vk : {0x41, 0x42}) {  // the keys A and B
    // Bits 16 to 23 of lParam hold the scan code. The two top bits added for WM_KEYUP say that the
    // key was down and is now released.
    const UINT scan = MapVirtualKeyA(vk, 0);
    PostMessageA(top->Handle(), WM_KEYDOWN, vk, 1 | (scan << 16));
    PostMessageA(top->Handle(), WM_KEYUP, vk, 1 | (scan << 16) | 0xC0000000);
    // Empties the queue before the next key, including a WM_CHAR that translation has just posted.
    // A is used by the sequence and gives none, and B gives a lower case b because Shift is not
    // down.
    while (ProcessOneMessage()) {
    }
  }
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(chars, "b");
  top->Destroy();
  Pump();
}

bool g_watchdog = false;
// Sets the flag before it posts its own quit, so the test can tell this rescue from the quit it
// expects.
void CALLBACK Watchdog(HWND /*unused*/, UINT /*unused*/, UINT_PTR /*unused*/, DWORD /*unused*/) {
  g_watchdog = true;
  PostQuitMessage(99);
}

// WM_QUIT met by a nested loop ends the loop outside it as well.
TEST(WndLoop, QuitInANestedLoopEndsTheMainLoop) {
  class TAppTop : public TTestTop {
   public:
    using TTestTop::TTestTop;
    // OnApp is called without a check for an empty function, so it must be assigned before a
    // WM_APP is dispatched.
    LRESULT Dispatch(TMessage& m, bool& cont) override {
      if (m.msg == WM_APP) OnApp();
      return TTestTop::Dispatch(m, cont);
    }
    std::function<void()> OnApp;
  };
  auto* top = NewWnd<TAppTop>("main", nullptr);
  // A watchdog ends the test loop should the quit be lost.
  g_watchdog = false;
  const UINT_PTR timer = SetTimer(nullptr, 0, 5000, Watchdog);
  bool nestedEnded = false;
  top->OnApp = [&] {
    // Nothing sets this to false, so only the WM_QUIT posted on the next line can end the nested
    // loop. The main loop outside must then end too, although the nested one has already taken
    // that message.
    volatile bool running = true;
    PostQuitMessage(7);
    RunMessageLoop(running);
    nestedEnded = true;
  };
  PostMessageA(top->Handle(), WM_APP, 0, 0);
  // WM_APP is only queued at this point, so the main window still counts. RunMainLoop destroys and
  // frees it, which gives live - 1.
  const int live = TWnd::LiveCount();
  RunMainLoop(top->Handle());
  KillTimer(nullptr, timer);
  EXPECT_TRUE(nestedEnded);
  EXPECT_FALSE(g_watchdog);
  EXPECT_EQ(TWnd::LiveCount(), live - 1);  // the main window was destroyed and freed
  // Takes out whatever is still waiting, a leftover WM_QUIT included, so that it cannot end a loop
  // in a later test.
  Pump();
}

}  // namespace

// GoogleTest takes ownership of the environment. Its SetUp creates the framework before the first
// test and its TearDown deletes it after the last, so windows may be created only inside tests.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new FrameworkEnv);
  return RUN_ALL_TESTS();
}
