// Another program that renames a file over a name the run touches, preloaded into velnor
// (LD_PRELOAD). It counts the run's calls that take one of the run's own file names (those that
// begin with RENAME_OVER_STEM, "CRASH." say): opens, looks, renames, links and removals. With
// RENAME_OVER_LOG it writes one line for each such call. With RENAME_OVER_AT=N it renames the file
// RENAME_OVER_FOREIGN over the name that the Nth call touches (its second name for a rename or a
// link where RENAME_OVER_SECOND is 1), right before that call, or right after it where
// RENAME_OVER_AFTER is 1. The bytes the name held then are copied first to RENAME_OVER_ACT.gone,
// and RENAME_OVER_ACT gets one line that tells what was done.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int counted = 0;  // the run's calls counted so far
int depth = 0;    // calls of ours that are under way (a call made inside another is not counted)
int logFd = -2;   // RENAME_OVER_LOG, once opened

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

int rawOpen(const char* path, int flags, mode_t mode = 0) {
  return static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags | O_CLOEXEC, mode));
}

void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Whether a name is one of the run's own: its last part begins with the stem.
bool ours(const char* path) {
  const char* stem = env("RENAME_OVER_STEM");
  if (!path || !stem) return false;
  const char* slash = std::strrchr(path, '/');
  const char* base = slash ? slash + 1 : path;
  return std::strncmp(base, stem, std::strlen(stem)) == 0;
}

// The act of the other program: the foreign file renamed over dir/name.
void renameOver(int dir, const char* name, const char* call, bool after) {
  const char* foreign = env("RENAME_OVER_FOREIGN");
  const char* record = env("RENAME_OVER_ACT");
  if (!foreign || !record) return;
  const int saved = errno;
  const int old = static_cast<int>(
      ::syscall(SYS_openat, dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0));
  if (old >= 0) {
    const int gone =
        rawOpen((std::string(record) + ".gone").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char buf[65536];
    for (ssize_t n; gone >= 0 && (n = ::read(old, buf, sizeof buf)) > 0;)
      writeAll(gone, std::string(buf, static_cast<std::size_t>(n)));
    if (gone >= 0) ::close(gone);
    ::close(old);
  }
  const long done = ::syscall(SYS_renameat, AT_FDCWD, foreign, dir, name);
  const int why = errno;
  const int out = rawOpen(record, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out >= 0) {
    writeAll(out, std::string(after ? "after " : "before ") + call + " " + name +
                      (done == 0 ? ": renamed over\n"
                                 : std::string(": not renamed (") + std::strerror(why) + ")\n"));
    ::close(out);
  }
  errno = saved;
}

bool failed(int result) { return result < 0; }
bool failed(const FILE* result) { return result == nullptr; }

// One call of the run that takes names: counted, logged, and the act at the chosen count. Runs the
// call itself through `real`.
template <class Real>
auto around(const char* call, int dir1, const char* name1, int dir2, const char* name2, Real real) {
  if (depth > 0 || !(ours(name1) || ours(name2))) return real();
  ++depth;
  const int n = ++counted;
  const char* at = env("RENAME_OVER_AT");
  const bool here = at && std::atoi(at) == n;
  const bool after = env("RENAME_OVER_AFTER") && std::strcmp(env("RENAME_OVER_AFTER"), "1") == 0;
  const bool second =
      name2 && env("RENAME_OVER_SECOND") && std::strcmp(env("RENAME_OVER_SECOND"), "1") == 0;
  const int dir = second ? dir2 : dir1;
  const char* name = second ? name2 : name1;
  if (here && !after) renameOver(dir, name, call, false);
  const auto result = real();
  const int saved = errno;
  if (here && after) renameOver(dir, name, call, true);
  if (const char* log = env("RENAME_OVER_LOG")) {
    if (logFd == -2) logFd = rawOpen(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (logFd >= 0)
      writeAll(logFd, std::to_string(n) + " " + call + " " + (name1 ? name1 : "-") + " " +
                          (name2 ? name2 : "-") + (failed(result) ? " failed\n" : " done\n"));
  }
  errno = saved;
  --depth;
  return result;
}

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

}  // namespace

// The C library's own declarations name the parameters in its reserved style.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  static auto* real = next<int (*)(const char*, int, ...)>("open");
  return around("open", AT_FDCWD, path, AT_FDCWD, nullptr, [&] { return real(path, flags, mode); });
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  static auto* real = next<int (*)(const char*, int, ...)>("open64");
  return around("open", AT_FDCWD, path, AT_FDCWD, nullptr, [&] { return real(path, flags, mode); });
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  static auto* real = next<int (*)(int, const char*, int, ...)>("openat");
  return around("openat", dir, path, AT_FDCWD, nullptr,
                [&] { return real(dir, path, flags, mode); });
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  static auto* real = next<int (*)(int, const char*, int, ...)>("openat64");
  return around("openat", dir, path, AT_FDCWD, nullptr,
                [&] { return real(dir, path, flags, mode); });
}

int creat(const char* path, mode_t mode) {
  static auto* real = next<int (*)(const char*, mode_t)>("creat");
  return around("creat", AT_FDCWD, path, AT_FDCWD, nullptr, [&] { return real(path, mode); });
}

FILE* fopen(const char* path, const char* how) {
  static auto* real = next<FILE* (*)(const char*, const char*)>("fopen");
  return around("fopen", AT_FDCWD, path, AT_FDCWD, nullptr, [&] { return real(path, how); });
}

FILE* fopen64(const char* path, const char* how) {
  static auto* real = next<FILE* (*)(const char*, const char*)>("fopen64");
  return around("fopen", AT_FDCWD, path, AT_FDCWD, nullptr, [&] { return real(path, how); });
}

int stat(const char* path, struct stat* st) {
  static auto* real = next<int (*)(const char*, struct stat*)>("stat");
  return around("stat", AT_FDCWD, path, AT_FDCWD, nullptr, [&] { return real(path, st); });
}

int lstat(const char* path, struct stat* st) {
  static auto* real = next<int (*)(const char*, struct stat*)>("lstat");
  return around("lstat", AT_FDCWD, path, AT_FDCWD, nullptr, [&] { return real(path, st); });
}

int fstatat(int dir, const char* path, struct stat* st, int flags) {
  static auto* real = next<int (*)(int, const char*, struct stat*, int)>("fstatat");
  return around("fstatat", dir, path, AT_FDCWD, nullptr,
                [&] { return real(dir, path, st, flags); });
}

int access(const char* path, int how) {
  static auto* real = next<int (*)(const char*, int)>("access");
  return around("access", AT_FDCWD, path, AT_FDCWD, nullptr, [&] { return real(path, how); });
}

int rename(const char* from, const char* to) {
  static auto* real = next<int (*)(const char*, const char*)>("rename");
  return around("rename", AT_FDCWD, from, AT_FDCWD, to, [&] { return real(from, to); });
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static auto* real = next<int (*)(int, const char*, int, const char*)>("renameat");
  return around("renameat", fromDir, from, toDir, to,
                [&] { return real(fromDir, from, toDir, to); });
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  static auto* real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  const char* call = (flags & RENAME_EXCHANGE) ? "exchange" : "renameat2";
  return around(call, fromDir, from, toDir, to,
                [&] { return real(fromDir, from, toDir, to, flags); });
}

int link(const char* from, const char* to) {
  static auto* real = next<int (*)(const char*, const char*)>("link");
  return around("link", AT_FDCWD, from, AT_FDCWD, to, [&] { return real(from, to); });
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  static auto* real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
  return around("linkat", fromDir, from, toDir, to,
                [&] { return real(fromDir, from, toDir, to, flags); });
}

int unlink(const char* path) {
  static auto* real = next<int (*)(const char*)>("unlink");
  return around("unlink", AT_FDCWD, path, AT_FDCWD, nullptr, [&] { return real(path); });
}

int unlinkat(int dir, const char* path, int flags) {
  static auto* real = next<int (*)(int, const char*, int)>("unlinkat");
  return around("unlinkat", dir, path, AT_FDCWD, nullptr, [&] { return real(dir, path, flags); });
}

}  // extern "C"
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
