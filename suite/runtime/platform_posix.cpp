// The platform seam on POSIX systems (Linux): descriptors, pread/pwrite, renameat2, flock,
// posix_spawn.
#include "suite/runtime/platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX leaves it undeclared

namespace tarq::platform {

namespace {

// Descriptors are small integers, so narrowing the handle loses nothing, and kNoFile stays -1,
// which the system calls refuse with EBADF.
int fdOf(FileHandle file) { return static_cast<int>(file); }

}  // namespace

int openFile(const std::string& path, Create create, FileHandle& file, bool& writable,
             bool update) {
  const int flags = create == Create::Exclusive   ? O_CREAT | O_EXCL
                    : create == Create::IfMissing ? O_CREAT
                                                  : 0;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | flags, 0666);
  writable = fd >= 0;
  // These errors mean that the file may exist but cannot be written, so a read-only open is tried.
  // EISDIR lets a folder be opened this way too. An exclusive create gets no second try, as it
  // must make a new file.
  if (fd < 0 && !update && (errno == EACCES || errno == EROFS || errno == EISDIR) &&
      create != Create::Exclusive) {
    const int err = errno;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC, 0666);
    // The first error is the one reported. With IfMissing in a folder that refuses new files, the
    // second open fails with ENOENT, but the caller still learns EACCES.
    if (fd < 0) errno = err;
  }
  if (fd < 0) return errno;
  file = fd;
  return 0;
}

std::string temporaryFolder() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise scratch files would be made in the root folder.
  return dir && *dir ? dir : "/tmp";
}

int openFileForReading(const std::string& path, FileHandle& file) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  file = fd;
  return 0;
}

int openScratchFile(FileHandle& file, std::string& name) {
  // mkstemp replaces the six X in place, so tmpl then holds the real path. The name is unlinked at
  // once, and the data lives on until the descriptor is closed.
  std::string tmpl = temporaryFolder() + "/tarqXXXXXX";
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return errno;
  ::unlink(tmpl.c_str());
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  file = fd;
  name = tmpl;
  return 0;
}

// An interrupted close is not repeated: Linux has already released the descriptor by then, and
// another open may have been given the same number.
int closeFile(FileHandle file) { return ::close(fdOf(file)) == 0 ? 0 : errno; }

int readAt(FileHandle file, std::span<char> buf, std::int64_t offset, std::size_t& done) {
  done = 0;
  // pread may deliver less than asked, so the loop goes on from offset + done. The end of the file
  // is no error: with 60 bytes left and a buffer of 100, done is 60 and the result 0. copyFile
  // takes a done of 0 as the end.
  while (done < buf.size()) {
    const ssize_t n = ::pread(fdOf(file), buf.data() + done, buf.size() - done,
                              static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int writeAt(FileHandle file, std::string_view bytes, std::int64_t offset) {
  std::size_t done = 0;
  // A short write continues where it stopped. When a later piece fails, the bytes written before
  // it stay in the file.
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fdOf(file), bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int fileSize(FileHandle file, std::int64_t& size) {
  struct stat st {};
  if (::fstat(fdOf(file), &st) != 0) return errno;
  size = st.st_size;
  return 0;
}

int truncateFile(FileHandle file, std::int64_t size) {
  return ::ftruncate(fdOf(file), static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int syncFile(FileHandle file) { return ::fsync(fdOf(file)) == 0 ? 0 : errno; }

std::FILE* openStream(FileHandle file, bool writable) {
  // "r+" permits reading and writing without emptying the file. From here the stream owns the
  // descriptor, so fclose must be its only close.
  std::FILE* stream = ::fdopen(fdOf(file), writable ? "r+" : "r");
  if (!stream) ::close(fdOf(file));
  return stream;
}

int readStreamLine(std::FILE* stream, std::string& line, std::size_t keep, std::size_t bound,
                   bool& cut) {
  line.clear();
  cut = false;
  bool any = false, unended = false;
  int failed = 0;          // why a read failed
  std::size_t length = 0;  // characters of the line read so far
  // The line is read in pieces with fgets, which finds the line feed inside the stream's buffer.
  // The piece is filled with line feeds first, so that its end is found even when the line holds
  // NUL characters: fgets ends what it read with a NUL and leaves the rest as it was.
  char piece[256];
  ::flockfile(stream);
  for (;;) {
    std::memset(piece, '\n', sizeof piece);
    if (!std::fgets(piece, sizeof piece, stream)) {
      // errno may be 0 although the stream reports an error; EIO then keeps the failure from
      // looking like the end of the stream.
      if (std::ferror(stream)) failed = errno != 0 ? errno : EIO;
      break;
    }
    any = true;
    std::size_t n = std::strlen(piece);
    // strlen stops at the first NUL, which may belong to the line. For a, b, NUL, c, d, line feed
    // it gives 2; the scan from the back passes the filler and stops at the NUL that fgets wrote,
    // at index 6, which is the true length.
    if ((n == 0 || piece[n - 1] != '\n') && n < sizeof piece - 1) {
      n = sizeof piece - 1;  // a NUL inside the line, or its end without a line feed: the last NUL
      while (piece[n] != '\0') --n;
    }
    const bool end = n > 0 && piece[n - 1] == '\n';
    const std::size_t take = end ? n - 1 : n;
    // Characters beyond keep are dropped but still counted in length. With keep = 80 and a line of
    // 300, the first piece brings 255, of which 80 are stored and cut is set; the second adds only
    // to the count.
    const std::size_t room = keep > line.size() ? keep - line.size() : 0;
    if (take > room) cut = true;
    line.append(piece, std::min(take, room));
    length += take;
    if (length > bound) {
      unended = true;
      break;
    }
    if (end) break;
  }
  ::funlockfile(stream);
  if (unended) return EOVERFLOW;
  // A read that fails is the answer, whatever part of the line came before it.
  if (failed != 0) return failed;
  // any tells an empty line (0) from the end of the stream (-1). A last line without a line feed
  // also gives 0, and the next call gives -1.
  return any ? 0 : -1;
}

std::int64_t streamTell(std::FILE* stream) { return ::ftello(stream); }

int streamSeek(std::FILE* stream, std::int64_t offset) {
  return ::fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0 ? 0 : errno;
}

int lockFile(FileHandle file) {
  // flock ties the lock to this open of the file, so a second open is refused even within the same
  // process. The lock is advisory, which is why reads and writes go on unhindered.
  if (::flock(fdOf(file), LOCK_EX | LOCK_NB) == 0) return 0;
  return errno == EWOULDBLOCK ? EAGAIN : errno;
}

int sameFile(FileHandle file, const std::string& path, bool& same, bool* heldFailed) {
  struct stat held {
  }, named{};
  if (heldFailed) *heldFailed = false;
  if (::fstat(fdOf(file), &held) != 0) {
    const int err = errno;
    if (heldFailed) *heldFailed = true;
    return err;
  }
  if (::stat(path.c_str(), &named) != 0) return errno;
  // An inode number is unique only within its device, so both must agree. stat follows links: a
  // link to the held file counts as the same file.
  same = held.st_dev == named.st_dev && held.st_ino == named.st_ino;
  return 0;
}

int sameFile(FileHandle a, FileHandle b, bool& same) {
  struct stat first {
  }, second{};
  if (::fstat(fdOf(a), &first) != 0 || ::fstat(fdOf(b), &second) != 0) return errno;
  same = first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  return 0;
}

// No file is held open against others here: a lock's open is any open.
int openFileForLock(const std::string& path, Create create, FileHandle& file, bool& writable) {
  return openFile(path, create, file, writable);
}

FileStatus fileStatus(const std::string& path) {
  FileStatus status;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    status.exists = true;
    status.directory = S_ISDIR(st.st_mode);
    status.regular = S_ISREG(st.st_mode);
    status.size = st.st_size;
    status.modified = st.st_mtime;
    return status;
  }
  // Saved before lstat can overwrite errno. It tells why the target could not be reached, while
  // lstat only tells whether the name is taken.
  status.error = errno;
  if (::lstat(path.c_str(), &st) == 0) {
    status.exists = true;  // a link whose target is missing still holds the name
    // Only ENOENT makes a link dangling. A link that leads back to itself fails with ELOOP: it
    // exists, but is not marked as dangling.
    status.danglingLink = status.error == ENOENT && S_ISLNK(st.st_mode);
  }
  return status;
}

int removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int renameNoReplace(const std::string& from, const std::string& to, int* fromLeft) {
  if (fromLeft) *fromLeft = 0;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These three errors say that the kernel or the file system lacks the no-replace flag. Others,
  // such as EEXIST, are the final answer.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A file system without the no-replace rename: a second link, then the old name goes.
  if (::link(from.c_str(), to.c_str()) == 0) {
    const int left = ::unlink(from.c_str()) == 0 ? 0 : errno;
    if (fromLeft) *fromLeft = left;
    return 0;
  }
  // Only a file system without hard links goes on to the plain rename. A taken name ends here, as
  // link itself answers EEXIST.
  if (errno != EPERM && errno != ENOTSUP) return errno;
  if (fileStatus(to).exists) return EEXIST;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int moveToFreeName(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  const FileStatus status = fileStatus(to);
  if (status.exists) return EEXIST;
  // Only ENOENT shows that the name is free. After another error its state is unknown, and
  // std::rename would silently replace a file there.
  if (status.error != ENOENT) return status.error;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int exchangeFiles(const std::string& a, const std::string& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return 0;
  return errno == EINVAL || errno == ENOSYS ? ENOTSUP : errno;
}

int syncFolder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  // The folder of "a/b" is "a", that of "b" is the current one, and that of "/b" is the root,
  // where cutting at the slash would leave an empty path.
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  if (err == EINVAL) err = 0;  // a file system that cannot sync a folder keeps no more this way
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

int hardLink(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return 0;
  // EXDEV (another file system) and EMLINK (too many links) are reported as ENOTSUP too, so that
  // linkOrCopy makes a copy. EEXIST passes through unchanged, and no copy is tried.
  return errno == EPERM || errno == EXDEV || errno == EMLINK ? ENOTSUP : errno;
}

std::string programFile() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink writes no closing NUL, so the string is built from the returned length.
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::time_t currentTime() { return std::time(nullptr); }

bool localTime(std::time_t t, std::tm& out) { return ::localtime_r(&t, &out) != nullptr; }

bool inputIsTerminal() { return ::isatty(STDIN_FILENO) != 0; }

void runCommand(const std::string& command) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!inputIsTerminal())
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  char sh[] = "sh", dashC[] = "-c";
  char* argv[] = {sh, dashC, const_cast<char*>(command.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ) == 0) {
    int status = 0;
    // A signal can interrupt the wait; it is repeated so that the command has ended before the
    // caller goes on and no zombie process remains.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

void* loadLibrary(const std::string& name, std::string& error) {
  // RTLD_NOW resolves the library's functions at once, so an unresolved one fails here with a
  // reason instead of ending the program at a later call. RTLD_LOCAL keeps its symbols out of the
  // lookup for libraries loaded afterwards.
  void* library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    error = why ? why : "cannot be loaded";
  }
  return library;
}

void* librarySymbol(void* library, const char* name) { return ::dlsym(library, name); }

void openClosedStandardStreams() {
  // The ascending order matters: once the lower descriptors are taken, open returns fd itself.
  // O_CLOEXEC is left out so that commands started later inherit these streams.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open takes the lowest free descriptor, which is this one.
    const int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (got >= 0 && got != fd) {
      ::dup2(got, fd);
      ::close(got);
    }
  }
}

bool outputShownByLine() { return ::isatty(STDOUT_FILENO) != 0; }

}  // namespace tarq::platform
