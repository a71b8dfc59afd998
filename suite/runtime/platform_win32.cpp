// The platform seam on Windows: file handles with explicit offsets, MoveFileExA, LockFileEx,
// GetModuleFileNameA, and system commands through cmd.exe.
#include "suite/runtime/platform.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>

namespace tarq::platform {

namespace {

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// The errno value that stands for a Windows error code.
int errnoOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_LOCK_VIOLATION: return EAGAIN;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_HANDLE: return EINVAL;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return ENOTSUP;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_DIRECTORY: return ENOTDIR;  // "The directory name is invalid"
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
  }
}

int lastErrno() { return errnoOf(GetLastError()); }

// Files are shared for reading, writing and deleting, as on POSIX: the run's own further opens,
// renames and links of a file it holds open succeed.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

OVERLAPPED at(std::int64_t offset) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  ov.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return ov;
}

std::time_t timeOf(const FILETIME& ft) {
  // 100-nanosecond steps since 1601-01-01 to seconds since 1970-01-01.
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<std::time_t>(ticks / 10000000ULL - 11644473600ULL);
}

// True for a name that Windows takes for a device wherever it stands: a path in the device
// namespace ("\\.\PIPE\X"), or a last component whose name before its first "." is CON, PRN,
// AUX, NUL, CONIN$, CONOUT$, COM1 to COM9 or LPT1 to LPT9 (trailing blanks and a colon ignored).
bool isDeviceName(const std::string& path) {
  const auto slash = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 4 && slash(path[0]) && slash(path[1]) && path[2] == '.' && slash(path[3]))
    return true;
  std::string name = path;
  const auto trim = [&name] {
    while (!name.empty() && (name.back() == ' ' || name.back() == ':')) name.pop_back();
  };
  trim();
  if (const std::size_t cut = name.find_last_of("\\/:"); cut != std::string::npos)
    name.erase(0, cut + 1);
  name = name.substr(0, name.find('.'));
  trim();
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL" || name == "CONIN$" ||
      name == "CONOUT$")
    return true;
  return name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
         name[3] >= '1' && name[3] <= '9';
}

}  // namespace

namespace {

// openFile's work; on failure the system's error code is the last error.
HANDLE openHandle(const std::string& path, Create create, bool& writable, bool update) {
  const DWORD disposition = create == Create::Exclusive   ? CREATE_NEW
                            : create == Create::IfMissing ? OPEN_ALWAYS
                                                          : OPEN_EXISTING;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  writable = h != INVALID_HANDLE_VALUE;
  if (h == INVALID_HANDLE_VALUE && create != Create::Exclusive && !update) {
    const DWORD code = GetLastError();
    if (code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT) {
      h = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) SetLastError(code);
    } else {
      SetLastError(code);
    }
  }
  return h;
}

}  // namespace

int openFile(const std::string& path, Create create, FileHandle& file, bool& writable,
             bool update) {
  HANDLE h = openHandle(path, create, writable, update);
  if (h == INVALID_HANDLE_VALUE) return lastErrno();
  file = reinterpret_cast<FileHandle>(h);
  return 0;
}

int openFileForReading(const std::string& path, FileHandle& file) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastErrno();
  file = reinterpret_cast<FileHandle>(h);
  return 0;
}

namespace {

// The temporary folder as GetTempPathA gives it (with its closing backslash); 0 or an errno value.
int tempPath(std::string& dir) {
  char buf[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof buf, buf);
  if (n == 0) return lastErrno();
  if (n > MAX_PATH) return ENAMETOOLONG;
  dir.assign(buf, n);
  return 0;
}

// A folder's name without its closing backslash, unless it is a drive's root ("C:\").
std::string folderName(std::string dir) {
  if (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

// Why no file can be made in the folder dir: Windows answers a folder that does not exist, or a
// file in its place, with ERROR_DIRECTORY; the folder's own state says which.
int folderErrno(const std::string& dir, DWORD code) {
  const DWORD attributes = GetFileAttributesA(folderName(dir).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return lastErrno();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
  return errnoOf(code);
}

}  // namespace

std::string temporaryFolder() {
  std::string dir;
  return tempPath(dir) == 0 ? folderName(dir) : "";
}

int openScratchFile(FileHandle& file, std::string& name) {
  std::string dir;
  char path[MAX_PATH + 1];
  if (const int err = tempPath(dir)) return err;
  if (GetTempFileNameA(dir.c_str(), "trq", 0, path) == 0) return folderErrno(dir, GetLastError());
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const int err = lastErrno();
    DeleteFileA(path);
    return err;
  }
  file = reinterpret_cast<FileHandle>(h);
  name = path;
  return 0;
}

int closeFile(FileHandle file) { return CloseHandle(handleOf(file)) ? 0 : lastErrno(); }

int readAt(FileHandle file, std::span<char> buf, std::int64_t offset, std::size_t& done) {
  done = 0;
  while (done < buf.size()) {
    OVERLAPPED ov = at(offset + static_cast<std::int64_t>(done));
    const std::size_t want = buf.size() - done;
    const DWORD chunk = want > 0x40000000u ? 0x40000000u : static_cast<DWORD>(want);
    DWORD got = 0;
    if (!ReadFile(handleOf(file), buf.data() + done, chunk, &got, &ov)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return lastErrno();
    }
    if (got == 0) break;
    done += got;
  }
  return 0;
}

int writeAt(FileHandle file, std::string_view bytes, std::int64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED ov = at(offset + static_cast<std::int64_t>(done));
    const std::size_t want = bytes.size() - done;
    const DWORD chunk = want > 0x40000000u ? 0x40000000u : static_cast<DWORD>(want);
    DWORD put = 0;
    if (!WriteFile(handleOf(file), bytes.data() + done, chunk, &put, &ov)) return lastErrno();
    if (put == 0) return EIO;
    done += put;
  }
  return 0;
}

int fileSize(FileHandle file, std::int64_t& size) {
  LARGE_INTEGER li{};
  if (!GetFileSizeEx(handleOf(file), &li)) return lastErrno();
  size = li.QuadPart;
  return 0;
}

int truncateFile(FileHandle file, std::int64_t size) {
  FILE_END_OF_FILE_INFO info{};
  info.EndOfFile.QuadPart = size;
  return SetFileInformationByHandle(handleOf(file), FileEndOfFileInfo, &info, sizeof info)
             ? 0
             : lastErrno();
}

int syncFile(FileHandle file) { return FlushFileBuffers(handleOf(file)) ? 0 : lastErrno(); }

// NTFS journals its folder entries; a rename asks for its own write-through (renameNoReplace).
int syncFolder(const std::string& /*path*/) { return 0; }

std::FILE* openStream(FileHandle file, bool writable) {
  const int fd = _open_osfhandle(file, (writable ? _O_RDWR : _O_RDONLY) | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handleOf(file));
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, writable ? "r+b" : "rb");
  if (!stream) _close(fd);  // the descriptor owns the handle and closes it
  return stream;
}

int readStreamLine(std::FILE* stream, std::string& line, std::size_t keep, std::size_t bound,
                   bool& cut) {
  line.clear();
  cut = false;
  bool any = false, unended = false;
  std::size_t length = 0;  // characters of the line read so far
  int c = 0;
  _lock_file(stream);
  while ((c = _getc_nolock(stream)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (++length > bound) {
      unended = true;
      break;
    }
    if (line.size() < keep)
      line.push_back(static_cast<char>(c));
    else
      cut = true;
  }
  const int failed = c == EOF && std::ferror(stream) ? (errno != 0 ? errno : EIO) : 0;
  _unlock_file(stream);
  if (unended) return EOVERFLOW;
  // A read that fails is the answer, whatever part of the line came before it.
  if (failed != 0) return failed;
  return any ? 0 : -1;
}

std::int64_t streamTell(std::FILE* stream) { return _ftelli64(stream); }

int streamSeek(std::FILE* stream, std::int64_t offset) {
  return _fseeki64(stream, offset, SEEK_SET) == 0 ? 0 : errno;
}

int lockFile(FileHandle file) {
  // One byte far beyond any real end of file: the lock marks the run without keeping any handle
  // (this process's own included) from the file's bytes.
  OVERLAPPED ov{};
  ov.Offset = 0xFFFFFFFEu;
  ov.OffsetHigh = 0x7FFFFFFFu;
  if (LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov))
    return 0;
  const DWORD code = GetLastError();
  return code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? EAGAIN : errnoOf(code);
}

namespace {

// The information of the file that path names (a link followed), through a handle of its own that
// asks for no access, so that no other program's sharing is in its way; 0 or an errno value.
int namedFileInformation(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE h = CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastErrno();
  const int err = GetFileInformationByHandle(h, &info) ? 0 : lastErrno();
  CloseHandle(h);
  return err;
}

// A volume serial number of 0 is no volume's: Wine gives it for a file renamed while it is open.
// Such a file is known by its index alone (the names the run compares stand in one folder).
bool sameId(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  const bool volume = a.dwVolumeSerialNumber == b.dwVolumeSerialNumber ||
                      a.dwVolumeSerialNumber == 0 || b.dwVolumeSerialNumber == 0;
  return volume && a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

int sameFile(FileHandle file, const std::string& path, bool& same, bool* heldFailed) {
  BY_HANDLE_FILE_INFORMATION held{}, named{};
  if (heldFailed) *heldFailed = false;
  if (!GetFileInformationByHandle(handleOf(file), &held)) {
    const int err = lastErrno();
    if (heldFailed) *heldFailed = true;
    return err;
  }
  if (const int err = namedFileInformation(path, named)) return err;
  same = sameId(held, named);
  return 0;
}

int sameFile(FileHandle a, FileHandle b, bool& same) {
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  if (!GetFileInformationByHandle(handleOf(a), &first) ||
      !GetFileInformationByHandle(handleOf(b), &second))
    return lastErrno();
  same = sameId(first, second);
  return 0;
}

int openFileForLock(const std::string& path, Create create, FileHandle& file, bool& writable) {
  HANDLE h = openHandle(path, create, writable, false);
  if (h == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_SHARING_VIOLATION ? EBUSY : lastErrno();
  file = reinterpret_cast<FileHandle>(h);
  return 0;
}

FileStatus fileStatus(const std::string& path) {
  FileStatus status;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    status.error = lastErrno();
    return status;
  }
  status.exists = true;
  // The attributes are a link's own: the file it leads to is looked at through a handle. A link
  // whose target cannot be found is dangling; one whose target cannot be looked at for another
  // reason leaves the state unknown.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    BY_HANDLE_FILE_INFORMATION target{};
    if (const int err = namedFileInformation(path, target)) {
      status.error = err;
      status.danglingLink = err == ENOENT;
      return status;
    }
    data.dwFileAttributes = target.dwFileAttributes;
    data.nFileSizeHigh = target.nFileSizeHigh;
    data.nFileSizeLow = target.nFileSizeLow;
    data.ftLastWriteTime = target.ftLastWriteTime;
  }
  status.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.regular = !status.directory && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0 &&
                   !isDeviceName(path);
  status.size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  status.modified = timeOf(data.ftLastWriteTime);
  return status;
}

int removeFile(const std::string& path) { return DeleteFileA(path.c_str()) ? 0 : lastErrno(); }

int renameNoReplace(const std::string& from, const std::string& to, int* fromLeft) {
  if (fromLeft) *fromLeft = 0;
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : lastErrno();
}

// A rename without MOVEFILE_REPLACE_EXISTING refuses a taken name in one step.
int moveToFreeName(const std::string& from, const std::string& to) {
  return renameNoReplace(from, to);
}

// No atomic swap of two names is offered here (only by interfaces of later Windows versions).
int exchangeFiles(const std::string& /*a*/, const std::string& /*b*/) { return ENOTSUP; }

int hardLink(const std::string& from, const std::string& to) {
  if (CreateHardLinkA(to.c_str(), from.c_str(), nullptr)) return 0;
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return EEXIST;
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return errnoOf(code);
  return ENOTSUP;  // FAT volumes and other file systems without links
}

std::string programFile() {
  char buf[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  return n > 0 && n <= MAX_PATH ? std::string(buf, n) : std::string();
}

std::time_t currentTime() { return std::time(nullptr); }

bool localTime(std::time_t t, std::tm& out) { return localtime_s(&out, &t) == 0; }

bool inputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

void runCommand(const std::string& command) {
  char interpreter[MAX_PATH + 1];
  const DWORD n = GetEnvironmentVariableA("ComSpec", interpreter, sizeof interpreter);
  std::string commandLine =
      (n > 0 && n <= MAX_PATH ? std::string(interpreter, n) : std::string("cmd.exe"));
  commandLine = "\"" + commandLine + "\" /c " + command;

  STARTUPINFOA si{};
  si.cb = sizeof si;
  HANDLE nul = INVALID_HANDLE_VALUE;
  BOOL inherit = FALSE;
  HANDLE outDup = nullptr, errDup = nullptr;
  if (!inputIsTerminal()) {
    // The answers come from a file or pipe: the command reads NUL and writes where we write.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    nul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING,
                      0, nullptr);
    const HANDLE self = GetCurrentProcess();
    DuplicateHandle(self, GetStdHandle(STD_OUTPUT_HANDLE), self, &outDup, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
    DuplicateHandle(self, GetStdHandle(STD_ERROR_HANDLE), self, &errDup, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul;
    si.hStdOutput = outDup;
    si.hStdError = errDup;
    inherit = TRUE;
  }
  PROCESS_INFORMATION pi{};
  if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, inherit, 0, nullptr, nullptr,
                     &si, &pi)) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (outDup) CloseHandle(outDup);
  if (errDup) CloseHandle(errDup);
}

void* loadLibrary(const std::string& name, std::string& error) {
  HMODULE library = ::LoadLibraryA(name.c_str());
  if (!library) error = "error " + std::to_string(::GetLastError()) + " loading " + name;
  return reinterpret_cast<void*>(library);
}

void* librarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void openClosedStandardStreams() {
  struct Stream {
    std::FILE* file;
    DWORD which;
    const char* mode;
  };
  const Stream streams[] = {{stdin, STD_INPUT_HANDLE, "r"},
                            {stdout, STD_OUTPUT_HANDLE, "w"},
                            {stderr, STD_ERROR_HANDLE, "w"}};
  for (const Stream& s : streams) {
    const int fd = _fileno(s.file);
    const HANDLE h = GetStdHandle(s.which);
    if (fd >= 0 && _get_osfhandle(fd) >= 0 && h != nullptr && h != INVALID_HANDLE_VALUE) continue;
    if (std::FILE* f = std::freopen("NUL", s.mode, s.file)) {
      SetStdHandle(s.which, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))));
    }
  }
}

// A console shows the run's text fast only in few large writes.
bool outputShownByLine() { return false; }

}  // namespace tarq::platform
