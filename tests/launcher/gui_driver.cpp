// Test helpers that drive real windows as a user would: waiting for windows, filling in and
// accepting file dialogs, and finding rendered text in a capture of the screen.
#include "tests/launcher/gui_driver.h"

#include <dlgs.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace tarq::testing {

// Lets tests operate windows from outside and recognise text on the screen. The dialog helpers
// poll for a window and then send or post it the messages that a user's input would cause. For
// text, RenderText draws the expected string, CaptureScreen copies part of the screen, and
// TextMismatch slides the first over the second and scores the best fit. Both pictures go through
// FromBitmap, so they share one layout: rows from the top, one 0xRRGGBB value per pixel.
std::string DosPath(std::string unixPath) {
  for (char& c : unixPath)
    if (c == '/') c = '\\';
  // Expects an absolute path: /tmp/a.exp becomes Z:\tmp\a.exp, while a bare name would be read
  // against the current directory of drive Z.
  return "Z:" + unixPath;
}

std::string LongPath(const std::string& path) {
  char buf[MAX_PATH * 4];
  DWORD n = GetLongPathNameA(path.c_str(), buf, sizeof buf);
  // The call returns 0 on failure, such as a path that does not exist, and the needed size if the
  // buffer is too small; in both cases the path is returned unchanged.
  return n && n < sizeof buf ? std::string(buf, n) : path;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The condition is tested before the clock, so it runs at least once even with a limit of
    // zero.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

HWND WaitForDialog(const char* title) {
  HWND found = nullptr;
  WaitFor([&] {
    // "#32770" is the window class of standard Windows dialogs. The window exists before it is
    // shown, so visibility is awaited too.
    found = FindWindowA("#32770", title);
    return found && IsWindowVisible(found);
  });
  return found;
}

bool AcceptFileDialog(HWND dialog, const std::string& fileName) {
  HWND field = GetDlgItem(dialog, cmb13);
  // Dialogs without the file-name combo box have a plain edit field instead.
  if (!field) field = GetDlgItem(dialog, edt1);
  if (!field) return false;
  SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(fileName.c_str()));
  // Posted, not sent: handling OK may open a further prompt or close the dialog, and a send would
  // block until that is over. True therefore means that the name was entered and OK posted, not
  // that the dialog accepted it.
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  return true;
}

void CancelDialog(HWND dialog) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
}

std::string TextOf(HWND hwnd) {
  char buf[1024] = {};
  // A window that does not answer within five seconds yields an empty string instead of hanging
  // the test.
  SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf), SMTO_BLOCK, 5000,
                      nullptr);
  return buf;
}

namespace {

Image FromBitmap(HDC dc, HBITMAP bitmap, int width, int height) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;  // top row first
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  Image image{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  GetDIBits(dc, bitmap, 0, height, image.px.data(), &bi, DIB_RGB_COLORS);
  // The top byte of a 32-bit BI_RGB pixel is unspecified, so it is cleared to make equal colours
  // compare equal.
  for (auto& p : image.px) p &= 0xFFFFFF;
  return image;
}

int Brightness(std::uint32_t p) {
  // The weights add up to 1000, so the result stays within 0..255 and can index the histogram in
  // TextMismatch.
  return static_cast<int>((((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + (p & 0xFF) * 114) /
                          1000);
}

}  // namespace

Image CaptureScreen(const RECT& r) {
  int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  // GetDIBits requires that the bitmap is not selected into a device context, so it is taken out
  // before FromBitmap reads it.
  SelectObject(mem, old);
  Image image = FromBitmap(mem, bitmap, w, h);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return image;
}

Image RenderText(const std::string& text, HFONT font) {
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ oldFont = SelectObject(mem, font);
  RECT r{0, 0, 0, 0};
  DrawTextA(mem, text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_HIDEPREFIX);
  // Made compatible with the screen, not with mem: a new memory context holds a monochrome bitmap,
  // and a bitmap compatible with that would lose the grey levels.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
  HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
  PatBlt(mem, 0, 0, r.right, r.bottom, WHITENESS);
  SetTextColor(mem, RGB(0, 0, 0));
  SetBkMode(mem, TRANSPARENT);
  DrawTextA(mem, text.c_str(), -1, &r, DT_SINGLELINE | DT_HIDEPREFIX);
  SelectObject(mem, oldBitmap);
  SelectObject(mem, oldFont);
  Image image = FromBitmap(mem, bitmap, r.right, r.bottom);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);

  // Cut to the inked columns and rows with one blank pixel around them: the layout box has
  // margins of its own, and ink just beside the text must count against a match.
  int x0 = image.width, x1 = -1, y0 = image.height, y1 = -1;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (Brightness(image.At(x, y)) < 128) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  if (x1 < 0) return {};
  // Ink in columns 4 to 9 gives a width of 8: six inked columns and a blank one on either side.
  // The loops below read columns 3 to 10, and positions beyond the drawing count as white.
  Image cut{x1 - x0 + 3, y1 - y0 + 3, {}};
  for (int y = y0 - 1; y <= y1 + 1; ++y)
    for (int x = x0 - 1; x <= x1 + 1; ++x)
      cut.px.push_back(x >= 0 && y >= 0 && x < image.width && y < image.height ? image.At(x, y)
                                                                               : 0xFFFFFF);
  return cut;
}

void SaveBmp(const Image& image, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored in 16.
  int stride = (image.width * 3 + 3) & ~3;
  BITMAPINFOHEADER bi{};
  bi.biSize = sizeof bi;
  bi.biWidth = image.width;
  bi.biHeight = -image.height;
  bi.biPlanes = 1;
  bi.biBitCount = 24;
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof bi;
  fh.bfSize = fh.bfOffBits + stride * image.height;
  std::fwrite(&fh, sizeof fh, 1, f);
  std::fwrite(&bi, sizeof bi, 1, f);
  std::vector<unsigned char> row(stride);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      std::uint32_t p = image.At(x, y);
      row[x * 3] = p & 0xFF, row[x * 3 + 1] = (p >> 8) & 0xFF, row[x * 3 + 2] = (p >> 16) & 0xFF;
    }
    std::fwrite(row.data(), stride, 1, f);
  }
  std::fclose(f);
}

// Returns the wrong pixels at the best position as a share of the text's ink pixels: 0 is a
// perfect match. An empty text, or an area too small for it, gives 1. The origin is the screen
// position of the shot's top left corner, and the area is in screen coordinates too.
double TextMismatch(const Image& shot, POINT origin, const RECT& area, const Image& text) {
  if (text.width == 0) return 1.0;
  std::vector<bool> ink(text.px.size());
  int inkCount = 0;
  for (std::size_t i = 0; i < ink.size(); ++i) inkCount += ink[i] = Brightness(text.px[i]) < 128;

  int ax0 = std::max(0, static_cast<int>(area.left - origin.x));
  int ay0 = std::max(0, static_cast<int>(area.top - origin.y));
  int ax1 = std::min(shot.width, static_cast<int>(area.right - origin.x));
  int ay1 = std::min(shot.height, static_cast<int>(area.bottom - origin.y));
  // Starting from the ink count caps the result at 1, which is also what a patch of uniform colour
  // scores, since it shows no ink at all.
  int best = inkCount;
  for (int oy = ay0; oy + text.height <= ay1; ++oy) {
    for (int ox = ax0; ox + text.width <= ax1; ++ox) {
      // The background is the most common brightness (the median, as text covers less than
      // half of its box) and the ink the farthest from it; pixels split halfway between the
      // two, as the rendered text splits halfway between white and black. So light text on a
      // dark caption is found as well as dark text on a light face.
      int histogram[256] = {};
      for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x) ++histogram[Brightness(shot.At(ox + x, oy + y))];
      int lo = 0, hi = 255, median = 0;
      while (!histogram[lo]) ++lo;
      while (!histogram[hi]) --hi;
      for (int seen = 0; (seen += histogram[median]) * 2 < text.width * text.height;) ++median;
      // With 70 pixels of 240 and 30 of 0 the median is 240, the ink is dark and the split is at
      // 120. With 70 of 20 and 30 of 255 the median is 20, the ink is light and the split is at
      // 137.
      bool darkInk = median - lo >= hi - median;
      int mean = darkInk ? (median + lo) / 2 : (median + hi) / 2;
      int wrong = 0;
      // The error count can only grow, so a position is dropped at the end of the row in which it
      // reaches the best so far.
      for (int y = 0; y < text.height && wrong < best; ++y)
        for (int x = 0; x < text.width; ++x) {
          int b = Brightness(shot.At(ox + x, oy + y));
          bool isInk = darkInk ? b < mean : b > mean;
          wrong += isInk != ink[static_cast<std::size_t>(y) * text.width + x];
        }
      best = std::min(best, wrong);
    }
  }
  return static_cast<double>(best) / inkCount;
}

namespace {
NONCLIENTMETRICSA Metrics() {
  NONCLIENTMETRICSA m{};
  // Windows checks this size to tell which layout of the structure the caller uses, so it must be
  // set before the call.
  m.cbSize = sizeof m;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
  return m;
}
}  // namespace

HFONT CaptionFont() {
  static const NONCLIENTMETRICSA m = Metrics();
  // Created on the first call and shared by later ones, so callers must not delete the font.
  static HFONT font = CreateFontIndirectA(&m.lfCaptionFont);
  return font;
}

HFONT MenuFont() {
  static const NONCLIENTMETRICSA m = Metrics();
  static HFONT font = CreateFontIndirectA(&m.lfMenuFont);
  return font;
}

}  // namespace tarq::testing
