// Holds files open as another program (an editor, a viewer) does: each file named on the command
// line is opened for reading and shared for reading only, so that no one else may write it, and
// kept open until standard input ends. "held" on standard output says that every file is open.
#include <windows.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  std::vector<HANDLE> held;
  for (int i = 1; i < argc; ++i) {
    HANDLE h = CreateFileA(argv[i], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      std::printf("cannot open %s (error %lu)\n", argv[i], GetLastError());
      return 1;
    }
    held.push_back(h);
  }
  std::printf("held\n");
  std::fflush(stdout);
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  char buf[64];
  DWORD got = 0;
  while (ReadFile(in, buf, sizeof buf, &got, nullptr) && got > 0) {
  }
  for (HANDLE h : held) CloseHandle(h);
  return 0;
}
