// The parts of the platform seam that are built alike on every platform from its primitives.
#include "suite/runtime/platform.h"

#include <cerrno>
#include <functional>
#include <vector>

namespace tarq::platform {

namespace {

// Makes the new file to (never over an existing one: EEXIST), fills it by fill(its handle) and
// pushes it to the disk. A failure removes what was made of to; left tells whether that failed too.
int makeNewFile(const std::string& to, const std::function<int(FileHandle)>& fill, bool* left) {
  if (left) *left = false;
  FileHandle out = kNoFile;
  bool writable = false;
  if (const int err = openFile(to, Create::Exclusive, out, writable)) return err;
  int status = fill(out);
  if (status == 0) status = syncFile(out);
  if (const int err = closeFile(out); err && status == 0) status = err;
  if (status != 0 && removeFile(to) != 0 && left) *left = true;
  return status;
}

}  // namespace

int copyFile(const std::string& from, const std::string& to, bool* left) {
  if (left) *left = false;
  FileHandle in = kNoFile;
  bool writable = false;
  if (const int err = openFile(from, Create::No, in, writable)) return err;
  const int status = makeNewFile(
      to,
      [in](FileHandle out) {
        std::vector<char> buf(1 << 16);
        for (std::int64_t at = 0;;) {
          std::size_t got = 0;
          if (const int err = readAt(in, buf, at, got); err != 0 || got == 0) return err;
          if (const int err = writeAt(out, std::string_view(buf.data(), got), at)) return err;
          at += static_cast<std::int64_t>(got);
        }
      },
      left);
  closeFile(in);
  return status;
}

int writeNewFile(const std::string& to, std::string_view bytes, bool* left) {
  return makeNewFile(
      to, [bytes](FileHandle out) { return writeAt(out, bytes, 0); }, left);
}

int linkOrCopy(const std::string& from, const std::string& to, bool* left) {
  if (left) *left = false;
  const int err = hardLink(from, to);
  if (err == ENOTSUP || err == ENOSYS || err == EPERM) return copyFile(from, to, left);
  return err;
}

}  // namespace tarq::platform
