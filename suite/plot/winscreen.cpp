// Plot windows of our own on Windows: the plotting layer's PGPLOT calls kept as a page of
// strokes and texts per window and painted with GDI into a back buffer by one window thread.
//
// Threads: the program's thread calls the PlotScreen operations; the device's window thread
// owns every window and runs their message loop, so that the windows repaint, move and resize
// while the program waits for an answer on the console. The program's thread reaches the
// window thread by SendMessage to a message-only control window (never while holding the
// lock); the pages, the cursor read and the closed flag are shared under one mutex.
#include "suite/plot/winscreen.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "suite/runtime/runtime.h"

namespace tarq {
namespace {

constexpr const char* kPlotClass = "TarqPlotWindow";
constexpr const char* kControlClass = "TarqPlotControl";

// Requests of the program's thread to the window thread (lParam: the plot concerned).
constexpr UINT kOpen = WM_APP + 1;
constexpr UINT kClose = WM_APP + 2;
constexpr UINT kShow = WM_APP + 3;     // wParam: the kit's show-state code
constexpr UINT kArrange = WM_APP + 4;  // lParam: the current plot
constexpr UINT kUpdate = WM_APP + 5;
constexpr UINT kCursorBegin = WM_APP + 6;
constexpr UINT kCursorEnd = WM_APP + 7;
constexpr UINT kQuit = WM_APP + 8;

constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMs = 40;

// A new window's drawing area in pixels (the layer's frame is 14 by 10 plot units).
constexpr int kClientWidth = 770;
constexpr int kClientHeight = 550;

// PGPLOT's default colour table; "/GW" exchanges 0 and 1.
constexpr std::array<COLORREF, 16> kColours{
    RGB(0, 0, 0),     RGB(255, 255, 255), RGB(255, 0, 0),   RGB(0, 255, 0),
    RGB(0, 0, 255),   RGB(0, 255, 255),   RGB(255, 0, 255), RGB(255, 255, 0),
    RGB(255, 128, 0), RGB(128, 255, 0),   RGB(0, 255, 128), RGB(0, 128, 255),
    RGB(128, 0, 255), RGB(255, 0, 128),   RGB(85, 85, 85),  RGB(170, 170, 170),
};

// Dash patterns of PGPLOT's line styles 2 to 5 (dashed, dash-dot, dotted, dash-dot-dot-dot), in
// pixels of a page at scale 1.
const std::array<std::vector<float>, 4> kDashes{{
    {10, 6},
    {10, 4, 2, 4},
    {2, 4},
    {10, 4, 2, 4, 2, 4, 2, 4},
}};

struct PointF {
  float x, y;  // page pixels, y downward
};
struct ClipF {
  float left, top, right, bottom;  // page pixels
  bool operator==(const ClipF&) const = default;
};

struct Stroke {
  COLORREF colour;
  float width;  // page pixels
  int style;    // 1 to 5
  ClipF clip;   // the viewport: lines are clipped at it
  std::vector<PointF> points;
};
struct Label {
  COLORREF colour;
  PointF at;  // the left end of the base line for fjust 0
  float angle, fjust, height;
  int font;
  std::string text;
};
using Item = std::variant<Stroke, Label>;

class Win32Screen;

// One plot window: the device state PGPLOT keeps per device and the page it has drawn.
struct Plot {
  Win32Screen* screen = nullptr;
  int id = 0;
  HWND hwnd = nullptr;
  bool reversed = false;  // "/CGW"
  bool gone = false;      // closed by the user
  bool dirty = false;     // drawn to since the last paint

  float pageW = kClientWidth, pageH = kClientHeight;  // the view surface in pixels
  std::vector<Item> items;

  float vx1 = 0, vx2 = 1, vy1 = 0, vy2 = 1;  // viewport, normalized device coordinates
  float wx1 = 0, wx2 = 1, wy1 = 0, wy2 = 1;  // window, world coordinates
  int colour = 1, style = 1, lineWidth = 1, font = 1;
  float charSize = 1.0f;
  float penX = 0, penY = 0;
  bool ask = false;

  HBITMAP buffer = nullptr;  // the back buffer, of the client's size
  int bufW = 0, bufH = 0;

  COLORREF colourOf(int index) const {
    if (index <= 1 && !reversed) index = 1 - index;
    return kColours[index];
  }
  float vpLeft() const { return vx1 * pageW; }
  float vpRight() const { return vx2 * pageW; }
  float vpBottom() const { return vy1 * pageH; }  // upward from the page's bottom
  float vpTop() const { return vy2 * pageH; }
  PointF toPage(float x, float y) const {
    const float px = vpLeft() + (x - wx1) * (vpRight() - vpLeft()) / (wx2 - wx1);
    const float py = vpBottom() + (y - wy1) * (vpTop() - vpBottom()) / (wy2 - wy1);
    return {px, pageH - py};
  }
  void toWorld(PointF p, float& x, float& y) const {
    x = wx1 + (p.x - vpLeft()) * (wx2 - wx1) / (vpRight() - vpLeft());
    y = wy1 + ((pageH - p.y) - vpBottom()) * (wy2 - wy1) / (vpTop() - vpBottom());
  }
  ClipF clip() const { return {vpLeft(), pageH - vpTop(), vpRight(), pageH - vpBottom()}; }
  // PGPLOT's character height at size 1: a fortieth of the view surface's smaller side.
  float charHeight() const { return charSize * std::min(pageW, pageH) / 40.0f; }

  // The page drawn into a client area of w by h pixels: scaled to fit and centred.
  struct Fit {
    float scale, ox, oy;
  };
  Fit fit(int w, int h) const {
    const float s = std::min(static_cast<float>(w) / pageW, static_cast<float>(h) / pageH);
    return {s, (static_cast<float>(w) - s * pageW) / 2.0f,
            (static_cast<float>(h) - s * pageH) / 2.0f};
  }
};

// A cursor read in progress (PGCURS).
struct CursorRead {
  Plot* plot = nullptr;
  PointF start{};  // page pixels
  PointF at{};
  char ch = 0;
  bool done = false;
  HWND previous = nullptr;  // the foreground window before the read
};

int roundi(float v) { return static_cast<int>(std::lround(v)); }

class Win32Screen final : public PlotScreen {
 public:
  ~Win32Screen() override {
    if (thread_.joinable()) {
      SendMessageA(control_, kQuit, 0, 0);
      thread_.join();
    }
  }

  int PGOPEN(std::string_view device) override {
    checkClosed();
    std::string dev(device);
    while (!dev.empty() && dev.back() == ' ') dev.pop_back();
    for (char& c : dev) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (dev != "/GW" && dev != "/CGW") return 0;
    if (!start()) return 0;
    auto plot = std::make_unique<Plot>();
    plot->screen = this;
    plot->id = nextId_++;
    plot->reversed = dev == "/CGW";
    Plot* p = plot.get();
    {
      std::lock_guard lock(m_);
      plots_[p->id] = std::move(plot);
    }
    SendMessageA(control_, kOpen, 0, reinterpret_cast<LPARAM>(p));
    if (p->hwnd == nullptr) {
      std::lock_guard lock(m_);
      plots_.erase(p->id);
      return 0;
    }
    std::lock_guard lock(m_);
    takeClientSize(*p);
    defaultViewport(*p);
    current_ = p;
    return p->id;
  }

  void PGSLCT(int id) override {
    std::lock_guard lock(m_);
    const auto it = plots_.find(id);
    if (it != plots_.end()) current_ = it->second.get();
  }

  void PGCLOS() override {
    Plot* p = current_;
    if (p == nullptr) return;
    SendMessageA(control_, kClose, 0, reinterpret_cast<LPARAM>(p));
    std::lock_guard lock(m_);
    current_ = nullptr;
    plots_.erase(p->id);
  }

  void PGERAS() override {
    Plot* p = selected();
    if (p == nullptr) return;
    std::lock_guard lock(m_);
    p->items.clear();
    takeClientSize(*p);
    p->dirty = true;
  }

  void PGASK(bool flag) override {
    Plot* p = selected();
    if (p != nullptr) p->ask = flag;  // no page is ever prompted for: PGPAGE is not used
  }

  void PGMOVE(float x, float y) override {
    Plot* p = selected();
    if (p == nullptr) return;
    p->penX = x;
    p->penY = y;
  }

  void PGDRAW(float x, float y) override {
    Plot* p = selected();
    if (p == nullptr) return;
    std::lock_guard lock(m_);
    const PointF from = p->toPage(p->penX, p->penY), to = p->toPage(x, y);
    const COLORREF colour = p->colourOf(p->colour);
    const float width = static_cast<float>(p->lineWidth) * 0.005f * dpi_;
    const ClipF clip = p->clip();
    // A draw that goes on from the end of the last stroke with the same attributes extends it,
    // so that dashes run on along a polyline.
    Stroke* last = p->items.empty() ? nullptr : std::get_if<Stroke>(&p->items.back());
    if (last != nullptr && last->colour == colour && last->width == width &&
        last->style == p->style && last->clip == clip && last->points.back().x == from.x &&
        last->points.back().y == from.y) {
      last->points.push_back(to);
    } else {
      p->items.push_back(Stroke{colour, width, p->style, clip, {from, to}});
    }
    p->penX = x;
    p->penY = y;
    p->dirty = true;
  }

  void PGSLS(int ls) override {
    if (Plot* p = selected()) p->style = ls >= 1 && ls <= 5 ? ls : 1;
  }
  void PGSCI(int ci) override {
    if (Plot* p = selected()) p->colour = ci >= 0 && ci <= 15 ? ci : 1;
  }
  void PGSLW(int lw) override {
    if (Plot* p = selected()) p->lineWidth = std::clamp(lw, 1, 201);
  }
  void PGSCF(int font) override {
    if (Plot* p = selected()) p->font = font >= 1 && font <= 4 ? font : 1;
  }
  void PGSCH(float size) override {
    if (Plot* p = selected()) p->charSize = size > 0.0f ? size : 1.0f;
  }

  void PGQWIN(float& x1, float& x2, float& y1, float& y2) override {
    Plot* p = selected();
    if (p == nullptr) {
      x1 = y1 = 0.0f;
      x2 = y2 = 1.0f;
      return;
    }
    x1 = p->wx1, x2 = p->wx2, y1 = p->wy1, y2 = p->wy2;
  }

  void PGPTXT(float x, float y, float angle, float fjust, std::string_view text) override {
    Plot* p = selected();
    if (p == nullptr) return;
    std::lock_guard lock(m_);
    p->items.push_back(Label{p->colourOf(p->colour), p->toPage(x, y), angle, fjust, p->charHeight(),
                             p->font, std::string(text)});
    p->dirty = true;
  }

  void PGQVSZ(int units, float& x1, float& x2, float& y1, float& y2) override {
    x1 = y1 = 0.0f;
    Plot* p = selected();
    if (p == nullptr) {
      x2 = y2 = 0.0f;
      return;
    }
    float per = 1.0f;  // pixels per unit
    if (units == 0) {
      x2 = y2 = 1.0f;
      return;
    }
    if (units == 1) per = dpi_;
    if (units == 2) per = dpi_ / 25.4f;
    x2 = p->pageW / per;
    y2 = p->pageH / per;
  }

  void PGVSIZ(float x1, float x2, float y1, float y2) override {
    Plot* p = selected();
    if (p == nullptr || x1 >= x2 || y1 >= y2) return;
    p->vx1 = x1 * dpi_ / p->pageW;
    p->vx2 = x2 * dpi_ / p->pageW;
    p->vy1 = y1 * dpi_ / p->pageH;
    p->vy2 = y2 * dpi_ / p->pageH;
  }

  void PGWNAD(float x1, float x2, float y1, float y2) override {
    Plot* p = selected();
    if (p == nullptr || x1 == x2 || y1 == y2) return;
    p->wx1 = x1, p->wx2 = x2, p->wy1 = y1, p->wy2 = y2;
    // The largest viewport of the world's shape inside the current one, centred in it.
    const float w = p->vpRight() - p->vpLeft(), h = p->vpTop() - p->vpBottom();
    const float sx = w / std::fabs(x2 - x1), sy = h / std::fabs(y2 - y1);
    const float s = std::min(sx, sy);
    const float nw = s * std::fabs(x2 - x1), nh = s * std::fabs(y2 - y1);
    const float cx = (p->vpLeft() + p->vpRight()) / 2.0f, cy = (p->vpBottom() + p->vpTop()) / 2.0f;
    p->vx1 = (cx - nw / 2.0f) / p->pageW;
    p->vx2 = (cx + nw / 2.0f) / p->pageW;
    p->vy1 = (cy - nh / 2.0f) / p->pageH;
    p->vy2 = (cy + nh / 2.0f) / p->pageH;
  }

  int PGCURS(float& x, float& y, char& ch) override {
    Plot* p = selected();
    if (p == nullptr) return 0;
    {
      std::lock_guard lock(m_);
      cursor_ = CursorRead{};
      cursor_.plot = p;
      cursor_.start = p->toPage(x, y);
      cursor_.at = cursor_.start;
    }
    SendMessageA(control_, kCursorBegin, 0, reinterpret_cast<LPARAM>(p));
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return cursor_.done || closed_; });
    const bool done = cursor_.done;
    const PointF at = cursor_.at;
    const char key = cursor_.ch;
    lock.unlock();
    SendMessageA(control_, kCursorEnd, 0, 0);
    if (!done) checkClosed();
    p->toWorld(at, x, y);
    ch = key;
    return 1;
  }

  void PGUPDT() override {
    Plot* p = selected();
    if (p != nullptr) SendMessageA(control_, kUpdate, 0, reinterpret_cast<LPARAM>(p));
  }

  void showState(int code) override {
    Plot* p = selected();
    if (p != nullptr)
      SendMessageA(control_, kShow, static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(p));
  }

  void arrange(int code) override {
    checkClosed();
    if (code == 1) SendMessageA(control_, kArrange, 0, reinterpret_cast<LPARAM>(current_));
  }

  // The window thread's handling of its windows' messages.
  LRESULT plotMessage(Plot& p, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT controlMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

 private:
  // The selected plot for a plotting request; a window closed by the user ends the run first.
  Plot* selected() {
    checkClosed();
    return current_;
  }

  void checkClosed() {
    bool closed;
    {
      std::lock_guard lock(m_);
      closed = closed_;
    }
    if (!closed) return;
    flushAll();
    std::fputs("The window was closed.\n", stderr);
    stop(StopKind::Failure);
  }

  // Starts the window thread at the first open; false when it cannot run.
  bool start();
  static void run();

  static void takeClientSize(Plot& p) {
    RECT rc;
    if (p.hwnd != nullptr && GetClientRect(p.hwnd, &rc) && rc.right >= 16 && rc.bottom >= 16) {
      p.pageW = static_cast<float>(rc.right);
      p.pageH = static_cast<float>(rc.bottom);
    }
  }
  // PGPLOT's standard viewport: a margin of four character heights all round.
  static void defaultViewport(Plot& p) {
    const float m = 4.0f * p.charHeight();
    p.vx1 = m / p.pageW;
    p.vx2 = 1.0f - m / p.pageW;
    p.vy1 = m / p.pageH;
    p.vy2 = 1.0f - m / p.pageH;
  }

  static void createWindow(Plot& p);
  void cascade(Plot* front);
  void paint(Plot& p, HWND hwnd);
  static void render(HDC dc, const Plot& p, int w, int h);
  // The point of a client position on the plot's page.
  PointF clientToPage(const Plot& p, HWND hwnd, int cx, int cy) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    std::lock_guard lock(m_);
    const Plot::Fit f = p.fit(rc.right, rc.bottom);
    return {(static_cast<float>(cx) - f.ox) / f.scale, (static_cast<float>(cy) - f.oy) / f.scale};
  }
  void finishCursor(Plot& p, char ch, PointF at);

  std::thread thread_;
  HWND control_ = nullptr;
  float dpi_ = 96.0f;
  int nextId_ = 1;
  Plot* current_ = nullptr;

  std::mutex m_;  // guards the plots' pages, plots_, cursor_ and closed_
  std::condition_variable cv_;
  std::map<int, std::unique_ptr<Plot>> plots_;
  CursorRead cursor_;
  bool closed_ = false;
  bool started_ = false, failed_ = false;
};

// The object a window was created for: kept in the window's user data from WM_NCCREATE on; null
// for the messages before it.
template <class T>
T* windowObject(HWND hwnd, UINT msg, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  return reinterpret_cast<T*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

LRESULT CALLBACK plotProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* p = windowObject<Plot>(hwnd, msg, lp);
  if (p == nullptr) return DefWindowProcA(hwnd, msg, wp, lp);
  return p->screen->plotMessage(*p, hwnd, msg, wp, lp);
}

LRESULT CALLBACK controlProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = windowObject<Win32Screen>(hwnd, msg, lp);
  if (s == nullptr) return DefWindowProcA(hwnd, msg, wp, lp);
  return s->controlMessage(hwnd, msg, wp, lp);
}

bool Win32Screen::start() {
  if (started_) return !failed_;
  started_ = true;
  HDC dc = GetDC(nullptr);
  if (dc != nullptr) {
    dpi_ = static_cast<float>(GetDeviceCaps(dc, LOGPIXELSY));
    ReleaseDC(nullptr, dc);
  }
  if (!(dpi_ > 0.0f)) dpi_ = 96.0f;
  std::mutex ready;
  std::condition_variable cv;
  bool up = false;
  // The windows go on the program's desktop (a new thread may otherwise start on the default one).
  HDESK desktop = GetThreadDesktop(GetCurrentThreadId());
  thread_ = std::thread([&] {
    if (desktop != nullptr) SetThreadDesktop(desktop);
    HINSTANCE inst = GetModuleHandleA(nullptr);
    WNDCLASSA plot{};
    plot.style = CS_HREDRAW | CS_VREDRAW;
    plot.lpfnWndProc = plotProc;
    plot.hInstance = inst;
    plot.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    plot.lpszClassName = kPlotClass;
    RegisterClassA(&plot);  // fails harmlessly when an earlier device registered it
    WNDCLASSA control{};
    control.lpfnWndProc = controlProc;
    control.hInstance = inst;
    control.lpszClassName = kControlClass;
    RegisterClassA(&control);
    control_ =
        CreateWindowExA(0, kControlClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, inst, this);
    if (control_ != nullptr) SetTimer(control_, kRefreshTimer, kRefreshMs, nullptr);
    {
      std::lock_guard lock(ready);
      up = true;
    }
    cv.notify_one();
    if (control_ != nullptr) run();
  });
  std::unique_lock lock(ready);
  cv.wait(lock, [&] { return up; });
  if (control_ == nullptr) {
    lock.unlock();
    thread_.join();
    failed_ = true;
  }
  return !failed_;
}

void Win32Screen::run() {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void Win32Screen::createWindow(Plot& p) {
  RECT r{0, 0, kClientWidth, kClientHeight};
  const DWORD style = WS_OVERLAPPEDWINDOW;
  const DWORD ex = WS_EX_TOPMOST;
  AdjustWindowRectEx(&r, style, FALSE, ex);
  RECT work;
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) work = RECT{0, 0, 1024, 768};
  const std::string title = "TARQ plot " + std::to_string(p.id);
  p.hwnd =
      CreateWindowExA(ex, kPlotClass, title.c_str(), style, work.left, work.top, r.right - r.left,
                      r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), &p);
  if (p.hwnd == nullptr) return;
  // Shown without taking the keyboard from the console, where the program asks its questions.
  ShowWindow(p.hwnd, SW_SHOWNOACTIVATE);
  UpdateWindow(p.hwnd);
}

// The open windows from the work area's top left corner down and to the right, one caption's
// height apart, starting again at the corner where a window would leave the work area; the
// window after `front` comes first, so that `front` ends last and in front.
void Win32Screen::cascade(Plot* front) {
  std::vector<HWND> order;
  {
    std::lock_guard lock(m_);
    auto it = front != nullptr ? plots_.upper_bound(front->id) : plots_.begin();
    for (std::size_t n = 0; n < plots_.size(); ++n, ++it) {
      if (it == plots_.end()) it = plots_.begin();
      if (it->second->hwnd != nullptr) order.push_back(it->second->hwnd);
    }
  }
  RECT work;
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) work = RECT{0, 0, 1024, 768};
  const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYSIZEFRAME) +
                   GetSystemMetrics(SM_CXPADDEDBORDER);
  int x = work.left, y = work.top;
  for (HWND h : order) {
    RECT r;
    GetWindowRect(h, &r);
    const int w = r.right - r.left, ht = r.bottom - r.top;
    if (x != work.left && (x + w > work.right || y + ht > work.bottom)) x = work.left, y = work.top;
    SetWindowPos(h, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    x += step;
    y += step;
  }
}

LRESULT Win32Screen::controlMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Plot* p = reinterpret_cast<Plot*>(lp);
  switch (msg) {
    case kOpen: createWindow(*p); return 0;
    case kClose:
      if (p->hwnd != nullptr) {
        HWND h = p->hwnd;
        SetWindowLongPtrA(h, GWLP_USERDATA, 0);
        {
          std::lock_guard lock(m_);
          p->hwnd = nullptr;
        }
        DestroyWindow(h);
      }
      if (p->buffer != nullptr) DeleteObject(p->buffer), p->buffer = nullptr;
      return 0;
    case kShow:
      if (p->hwnd == nullptr) return 0;
      if (wp == 3) {
        // Restored to its normal place and size without taking the keyboard from the console.
        WINDOWPLACEMENT wpl{};
        wpl.length = sizeof wpl;
        if (GetWindowPlacement(p->hwnd, &wpl) && (IsIconic(p->hwnd) || IsZoomed(p->hwnd))) {
          wpl.showCmd = SW_SHOWNOACTIVATE;
          wpl.flags = 0;
          SetWindowPlacement(p->hwnd, &wpl);
        } else {
          ShowWindow(p->hwnd, SW_SHOWNOACTIVATE);
        }
      } else if (wp == 12) {
        SetWindowPos(p->hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      }
      return 0;
    case kArrange: cascade(p); return 0;
    case kUpdate:
      if (p->hwnd != nullptr)
        RedrawWindow(p->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      return 0;
    case kCursorBegin: {
      if (p->hwnd == nullptr) return 0;
      RedrawWindow(p->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      PointF start;
      RECT rc;
      GetClientRect(p->hwnd, &rc);
      Plot::Fit f;
      {
        std::lock_guard lock(m_);
        start = cursor_.start;
        cursor_.previous = GetForegroundWindow();
        f = p->fit(rc.right, rc.bottom);
      }
      // The pointer is put at the starting point, and the window takes the keyboard.
      POINT pt{roundi(f.ox + start.x * f.scale), roundi(f.oy + start.y * f.scale)};
      ClientToScreen(p->hwnd, &pt);
      SetCursorPos(pt.x, pt.y);
      SetForegroundWindow(p->hwnd);
      SetFocus(p->hwnd);
      return 0;
    }
    case kCursorEnd: {
      HWND previous;
      {
        std::lock_guard lock(m_);
        previous = cursor_.previous;
        cursor_.plot = nullptr;
      }
      // The keyboard goes back where it was (the console), for the program's next question.
      if (previous != nullptr && IsWindow(previous)) SetForegroundWindow(previous);
      return 0;
    }
    case kQuit: {
      std::vector<HWND> all;
      {
        std::lock_guard lock(m_);
        for (auto& [id, plot] : plots_) {
          if (plot->hwnd != nullptr) all.push_back(plot->hwnd);
          plot->hwnd = nullptr;
          if (plot->buffer != nullptr) DeleteObject(plot->buffer), plot->buffer = nullptr;
        }
      }
      for (HWND h : all) {
        SetWindowLongPtrA(h, GWLP_USERDATA, 0);
        DestroyWindow(h);
      }
      KillTimer(hwnd, kRefreshTimer);
      DestroyWindow(hwnd);
      PostQuitMessage(0);
      return 0;
    }
    case WM_TIMER: {
      // Drawing made since the last paint is shown a moment later, as a screen device does.
      std::vector<HWND> stale;
      {
        std::lock_guard lock(m_);
        for (auto& [id, plot] : plots_)
          if (plot->dirty && plot->hwnd != nullptr) stale.push_back(plot->hwnd);
      }
      for (HWND h : stale) InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    default: return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

void Win32Screen::finishCursor(Plot& p, char ch, PointF at) {
  {
    std::lock_guard lock(m_);
    if (cursor_.plot != &p || cursor_.done) return;
    cursor_.ch = ch;
    cursor_.at = at;
    cursor_.done = true;
  }
  cv_.notify_all();
}

LRESULT Win32Screen::plotMessage(Plot& p, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND: return 1;  // the paint covers the whole client area
    case WM_PAINT: paint(p, hwnd); return 0;
    case WM_SIZE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case WM_CLOSE: {
      // The user closed the window: the next plotting request ends the run.
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      {
        std::lock_guard lock(m_);
        p.hwnd = nullptr;
        p.gone = true;
        closed_ = true;
      }
      cv_.notify_all();
      DestroyWindow(hwnd);
      if (p.buffer != nullptr) DeleteObject(p.buffer), p.buffer = nullptr;
      return 0;
    }
    case WM_SETCURSOR: {
      bool reading;
      {
        std::lock_guard lock(m_);
        reading = cursor_.plot == &p && !cursor_.done;
      }
      if (reading && LOWORD(lp) == HTCLIENT) {
        SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_CROSS)));
        return TRUE;
      }
      break;
    }
    case WM_CHAR:
      if (wp > 0 && wp < 128) {
        // A key gives the pointer's place when it is over the page, else the starting point.
        POINT pt;
        GetCursorPos(&pt);
        ScreenToClient(hwnd, &pt);
        RECT rc;
        GetClientRect(hwnd, &rc);
        PointF at;
        {
          std::lock_guard lock(m_);
          at = cursor_.start;
        }
        if (PtInRect(&rc, pt)) at = clientToPage(p, hwnd, pt.x, pt.y);
        finishCursor(p, static_cast<char>(wp), at);
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      const char ch = msg == WM_LBUTTONDOWN ? 'A' : msg == WM_MBUTTONDOWN ? 'D' : 'X';
      finishCursor(
          p, ch,
          clientToPage(p, hwnd, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))));
      return 0;
    }
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

void Win32Screen::paint(Plot& p, HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  const int w = rc.right, h = rc.bottom;
  if (w > 0 && h > 0) {
    if (p.buffer == nullptr || p.bufW != w || p.bufH != h) {
      if (p.buffer != nullptr) DeleteObject(p.buffer);
      p.buffer = CreateCompatibleBitmap(dc, w, h);
      p.bufW = w;
      p.bufH = h;
    }
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, p.buffer);
    {
      std::lock_guard lock(m_);
      render(mem, p, w, h);
      p.dirty = false;
    }
    BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  EndPaint(hwnd, &ps);
}

// Draws the page into dc: background colour 0, then every stroke and text in order.
void Win32Screen::render(HDC dc, const Plot& p, int w, int h) {
  RECT all{0, 0, w, h};
  HBRUSH bg = CreateSolidBrush(p.colourOf(0));
  FillRect(dc, &all, bg);
  DeleteObject(bg);
  const Plot::Fit f = p.fit(w, h);
  auto X = [&](float x) { return roundi(f.ox + x * f.scale); };
  auto Y = [&](float y) { return roundi(f.oy + y * f.scale); };
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);

  std::vector<POINT> pts;
  ClipF clip{-1, -1, -1, -1};
  for (const Item& item : p.items) {
    if (const auto* s = std::get_if<Stroke>(&item)) {
      if (!(s->clip == clip)) {
        clip = s->clip;
        // Lines end at the viewport's edge (its last pixel row and column included).
        HRGN rgn = CreateRectRgn(X(clip.left), Y(clip.top), X(clip.right) + 1, Y(clip.bottom) + 1);
        SelectClipRgn(dc, rgn);
        DeleteObject(rgn);
      }
      const int width = std::max(1, roundi(s->width * f.scale));
      LOGBRUSH lb{BS_SOLID, s->colour, 0};
      HPEN pen;
      if (s->style == 1) {
        pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                           static_cast<DWORD>(width), &lb, 0, nullptr);
      } else {
        const std::vector<float>& dash = kDashes[static_cast<std::size_t>(s->style - 2)];
        std::vector<DWORD> pattern;
        for (float d : dash)
          pattern.push_back(static_cast<DWORD>(std::max(1, roundi(d * f.scale))));
        pen = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_ROUND,
                           static_cast<DWORD>(width), &lb, static_cast<DWORD>(pattern.size()),
                           pattern.data());
      }
      HGDIOBJ oldPen = SelectObject(dc, pen);
      pts.clear();
      for (const PointF& q : s->points) pts.push_back(POINT{X(q.x), Y(q.y)});
      const bool dot = std::all_of(pts.begin(), pts.end(), [&](const POINT& q) {
        return q.x == pts[0].x && q.y == pts[0].y;
      });
      if (dot) {
        // A line of no length is a dot, at least two pixels across.
        const int r = std::max(2, width);
        RECT d{pts[0].x - r / 2, pts[0].y - r / 2, pts[0].x - r / 2 + r, pts[0].y - r / 2 + r};
        HBRUSH b = CreateSolidBrush(s->colour);
        FillRect(dc, &d, b);
        DeleteObject(b);
      } else {
        Polyline(dc, pts.data(), static_cast<int>(pts.size()));
      }
      SelectObject(dc, oldPen);
      DeleteObject(pen);
    } else {
      const auto& t = std::get<Label>(item);
      if (clip.left != -2) {
        SelectClipRgn(dc, nullptr);  // texts are not clipped, as in PGPLOT
        clip = ClipF{-2, -2, -2, -2};
      }
      LOGFONTA lf{};
      lf.lfHeight = -std::max(1, roundi(t.height * f.scale));
      lf.lfEscapement = lf.lfOrientation = roundi(t.angle * 10.0f);
      lf.lfWeight = FW_NORMAL;
      lf.lfItalic = t.font >= 3;
      lf.lfCharSet = ANSI_CHARSET;
      lf.lfOutPrecision = OUT_TT_PRECIS;
      lf.lfQuality = ANTIALIASED_QUALITY;
      std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s",
                    t.font == 1 ? "Arial" : "Times New Roman");
      HFONT font = CreateFontIndirectA(&lf);
      HGDIOBJ oldFont = SelectObject(dc, font);
      SetTextColor(dc, t.colour);
      SIZE size{};
      GetTextExtentPoint32A(dc, t.text.data(), static_cast<int>(t.text.size()), &size);
      const float a = t.angle * 3.14159265f / 180.0f;
      const float shift = t.fjust * static_cast<float>(size.cx);
      const int x = roundi(f.ox + t.at.x * f.scale - shift * std::cos(a));
      const int y = roundi(f.oy + t.at.y * f.scale + shift * std::sin(a));
      TextOutA(dc, x, y, t.text.data(), static_cast<int>(t.text.size()));
      SelectObject(dc, oldFont);
      DeleteObject(font);
    }
  }
  SelectClipRgn(dc, nullptr);
}

}  // namespace

std::unique_ptr<PlotScreen> makeWin32Screen() { return std::make_unique<Win32Screen>(); }

}  // namespace tarq
