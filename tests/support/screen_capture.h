// Screen capture for the Windows tests: the screen's pixels inside a rectangle, read back through a
// 32-bit DIB section, as 0x00RRGGBB values row by row from the top.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarq::test {

struct ScreenPixels {
  int width = 0, height = 0;
  std::vector<std::uint32_t> px;
};

// An empty rectangle gives no pixels.
inline ScreenPixels captureScreen(const RECT& r) {
  ScreenPixels s;
  s.width = std::max(0L, r.right - r.left);
  s.height = std::max(0L, r.bottom - r.top);
  if (s.width == 0 || s.height == 0) return s;
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), s.width, -s.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, s.width, s.height, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  const auto* p = static_cast<const std::uint32_t*>(bits);
  s.px.assign(p, p + static_cast<std::size_t>(s.width) * s.height);
  for (std::uint32_t& v : s.px) v &= 0xFFFFFFu;
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return s;
}

}  // namespace tarq::test
