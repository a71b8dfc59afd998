// Holds files open as another program does: each file named on the command line is opened for
// reading and kept open until standard input ends. Shared for reading only, as an editor or a
// viewer holds a file, so that no one else may write it; with -s before the names, shared for
// reading, writing and deleting, as a virus scanner or an indexer holds a file. "held" on standard
// output says that every file is open.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  std::vector<HANDLE> held;
  DWORD share = FILE_SHARE_READ;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "-s") == 0) {
    share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    first = 2;
  }
  for (int i = first; i < argc; ++i) {
    HANDLE h = CreateFileA(argv[i], GENERIC_READ, share, nullptr, OPEN_EXISTING,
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
