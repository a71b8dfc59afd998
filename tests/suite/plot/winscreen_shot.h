// Screenshots for the plot window tests: the screen read back inside a rectangle, kept as a BMP
// file in the build's screenshots folder, and the standard frame's box found on it.
#pragma once
#include <windows.h>

#include "../../support/screen_capture.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace tarq::test {

// The screen's pixels inside a rectangle (0x00RRGGBB).
struct Shot {
  int width = 0, height = 0;
  std::vector<std::uint32_t> px;
  std::uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * width + x]; }
  int grey(int x, int y) const {
    const std::uint32_t c = at(x, y);
    return static_cast<int>(((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255)) / 3;
  }
};

inline Shot capture(const RECT& r) {
  ScreenPixels c = captureScreen(r);
  Shot s;
  s.width = c.width;
  s.height = c.height;
  s.px = std::move(c.px);
  return s;
}

inline RECT clientOnScreen(HWND h) {
  RECT rc{0, 0, 0, 0};
  GetClientRect(h, &rc);
  POINT o{0, 0};
  ClientToScreen(h, &o);
  return RECT{o.x, o.y, o.x + rc.right, o.y + rc.bottom};
}

// Keeps a shot as a BMP file in the screenshots folder `TARQ_SCREENSHOTS`.
inline void keep(const Shot& s, const std::string& name) {
  CreateDirectoryA(TARQ_SCREENSHOTS, nullptr);
  const std::string path = std::string(TARQ_SCREENSHOTS) + "/" + name + ".bmp";
  const int stride = (s.width * 3 + 3) & ~3;
  const DWORD data = static_cast<DWORD>(stride * s.height);
  BITMAPINFOHEADER ih{sizeof ih, s.width, -s.height, 1, 24, BI_RGB, data, 0, 0, 0, 0};
  BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(sizeof fh + sizeof ih) + data, 0, 0,
                      static_cast<DWORD>(sizeof fh + sizeof ih)};
  std::vector<unsigned char> rows(data);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const std::uint32_t c = s.at(x, y);
      unsigned char* o = &rows[static_cast<std::size_t>(y) * stride + 3 * x];
      o[0] = static_cast<unsigned char>(c), o[1] = static_cast<unsigned char>(c >> 8);
      o[2] = static_cast<unsigned char>(c >> 16);
    }
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(&fh, sizeof fh, 1, f);
    std::fwrite(&ih, sizeof ih, 1, f);
    std::fwrite(rows.data(), 1, rows.size(), f);
    std::fclose(f);
  }
}

// Rows (or columns) of a shot holding a run of at least `length` ink pixels: dark ones on
// white, light ones on black.
inline std::vector<int> inkLines(const Shot& s, bool rows, int length, bool dark) {
  std::vector<int> found;
  const int outer = rows ? s.height : s.width, inner = rows ? s.width : s.height;
  for (int a = 0; a < outer; ++a) {
    int run = 0, best = 0;
    for (int b = 0; b < inner; ++b) {
      const int g = rows ? s.grey(b, a) : s.grey(a, b);
      run = (dark ? g < 96 : g > 160) ? run + 1 : 0;
      best = std::max(best, run);
    }
    if (best >= length) found.push_back(a);
  }
  return found;
}

// Groups of neighbouring positions: one per line drawn.
inline std::vector<int> groups(const std::vector<int>& v) {
  std::vector<int> first;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (i == 0 || v[i] != v[i - 1] + 1) first.push_back(v[i]);
  return first;
}

// The data area's box in a shot of the client area: its left, top, right and bottom line, when
// exactly two long horizontal and two long vertical lines are seen.
inline bool findBox(const Shot& s, bool dark, RECT& box) {
  const float scale = std::min(s.width / 770.0f, s.height / 550.0f);
  const std::vector<int> h = groups(inkLines(s, true, static_cast<int>(600 * scale), dark));
  const std::vector<int> v = groups(inkLines(s, false, static_cast<int>(350 * scale), dark));
  if (h.size() != 2 || v.size() != 2) return false;
  box = RECT{v[0], h[0], v[1], h[1]};
  return true;
}

}  // namespace tarq::test
