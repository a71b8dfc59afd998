// Text wrappers of Windows calls: code page conversion, system folders, environment, short paths.
#include "uninstaller/support/listsut.h"

#include <algorithm>

#include <windows.h>

namespace tideout {

std::string WideToAnsi(std::wstring_view wide) {
  if (wide.empty()) return {};
  int n =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring TextToWide(std::string_view text, uint32_t codePage) {
  if (text.empty()) return {};
  // Only UTF-8 is checked: every byte has a meaning in the ANSI code pages.
  const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
  int n = MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), out.data(), n);
  return out;
}

// The routine reports the size it needs when the buffer is too small: the buffer then grows to it.
void ApiStrCall(const std::string& input, ApiStrRoutine routine, std::string& out) {
  out.clear();
  if (!routine) return;
  uint32_t size = 1024;
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::string buf(size, '\0');
    uint32_t r = routine(buf.data(), input.c_str(), size);
    if (r == 0) return;
    if (r > size) {
      size = r;
      continue;
    }
    buf.resize(std::min<size_t>(buf.find('\0'), buf.size()));
    out = std::move(buf);
    return;
  }
}

void GetWinDir(std::string& out) {
  ApiStrCall(
      {}, [](char* b, const char*, uint32_t n) -> uint32_t { return GetWindowsDirectoryA(b, n); },
      out);
}

void GetSysDir(std::string& out) {
  ApiStrCall(
      {}, [](char* b, const char*, uint32_t n) -> uint32_t { return GetSystemDirectoryA(b, n); },
      out);
}

void ExpandEnvStr(const std::string& text, std::string& out) {
  if (text.empty()) {
    out.clear();
    return;
  }
  ApiStrCall(
      text,
      [](char* b, const char* in, uint32_t n) -> uint32_t {
        return ExpandEnvironmentStringsA(in, b, n);
      },
      out);
}

void GetShortPath(const std::string& path, std::string& out) {
  ApiStrCall(
      path,
      [](char* b, const char* in, uint32_t n) -> uint32_t { return GetShortPathNameA(in, b, n); },
      out);
}

}  // namespace tideout
