// Test helper: holds the file named by its argument open for reading until its input ends: without
// sharing; with a second argument "read" letting others read it (a viewer); with "all" as a program
// reading along does, sharing read, write and delete (a scanner).
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string sharing = argc > 2 ? argv[2] : "";
  const DWORD share = sharing == "all"    ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                      : sharing == "read" ? FILE_SHARE_READ
                                          : 0;
  HANDLE h = CreateFileA(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 2;
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  char buf[64];
  while (std::fread(buf, 1, sizeof buf, stdin) > 0) {
  }
  CloseHandle(h);
  return 0;
}
