// Test helpers that drive real windows as a user would: waiting for windows, filling in and
// accepting file dialogs, and finding rendered text in a capture of the screen.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarq::testing {

// The build's Unix path of a file as Wine sees it, on the drive that maps the root.
std::string DosPath(std::string unixPath);
// The long form of a path that may hold 8.3 short names (GetTempPath gives those).
std::string LongPath(const std::string& path);

// Polls the condition every 50 ms until it holds or the time is up.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = std::chrono::seconds(20));

// The visible dialog box with this title, waited for; nullptr when none appears.
HWND WaitForDialog(const char* title);

// Types the file name into an open file dialog and accepts it; false when no field was found.
bool AcceptFileDialog(HWND dialog, const std::string& fileName);
void CancelDialog(HWND dialog);

// The text of a window of any process.
std::string TextOf(HWND hwnd);

// A 24-bit picture as 0x00RRGGBB values, row by row.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint32_t> px;
  std::uint32_t At(int x, int y) const { return px[static_cast<std::size_t>(y) * width + x]; }
};

// The screen inside the rectangle, as it is shown.
Image CaptureScreen(const RECT& r);
// The text drawn black on white in the font, mnemonic prefixes hidden, cut to its ink with
// one white pixel around it.
Image RenderText(const std::string& text, HFONT font);
// Writes the picture as a BMP file, for looking at a failed check.
void SaveBmp(const Image& image, const std::string& path);

// How well the rendered text matches the best place inside the part `area` (screen
// coordinates) of a capture taken at `origin`: the share of the text's ink pixels that differ,
// 0 for a perfect match, about 1 where the text is absent. Ink and background are told apart by
// each place's own brightness, so light text on a dark caption is found as well as dark text on
// a light face; a few pixels may differ where smoothing meets another background colour.
double TextMismatch(const Image& shot, POINT origin, const RECT& area, const Image& text);
// The share of differing ink pixels below which the text counts as shown.
inline constexpr double kShown = 0.04;

// The caption and menu fonts of the non-client area, as the system draws them.
HFONT CaptionFont();
HFONT MenuFont();

}  // namespace tarq::testing
