// Screenshots in the uninstaller's window tests: a window's rectangle read back from the screen of
// the calling thread's desktop, and saved as a BMP file for people to look at.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include "../support/screen_capture.h"

namespace tarqtest {

// The screen's pixels of a window's rectangle (0x00RRGGBB).
struct TShot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

inline TShot Screenshot(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  tarq::test::ScreenPixels c = tarq::test::captureScreen(r);
  TShot shot;
  shot.width = c.width;
  shot.height = c.height;
  shot.pixels = std::move(c.px);
  return shot;
}

// Writes the shot as a 24-bit BMP file.
inline bool SaveBmp(const TShot& shot, const std::string& path) {
  const int stride = (shot.width * 3 + 3) & ~3;
  const DWORD data = static_cast<DWORD>(stride * shot.height);
  BITMAPINFOHEADER ih{
      sizeof(BITMAPINFOHEADER), shot.width, -shot.height, 1, 24, BI_RGB, data, 0, 0, 0, 0};
  BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(sizeof fh + sizeof ih) + data, 0, 0,
                      static_cast<DWORD>(sizeof fh + sizeof ih)};
  std::vector<uint8_t> rows(data);
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const uint32_t px = shot.At(x, y);
      uint8_t* o = &rows[static_cast<size_t>(y * stride + x * 3)];
      o[0] = uint8_t(px), o[1] = uint8_t(px >> 8), o[2] = uint8_t(px >> 16);
    }
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(&fh, sizeof fh, 1, f) == 1 && fwrite(&ih, sizeof ih, 1, f) == 1 &&
                  fwrite(rows.data(), 1, rows.size(), f) == rows.size();
  return fclose(f) == 0 && ok;
}

}  // namespace tarqtest
