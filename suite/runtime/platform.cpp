// The parts of the platform seam that are built alike on every platform from its primitives.
#include "suite/runtime/platform.h"

#include <cerrno>
#include <vector>

namespace tarq::platform {

int copyFile(const std::string& from, const std::string& to, bool* left) {
  if (left) *left = false;
  FileHandle in = kNoFile, out = kNoFile;
  bool writable = false;
  if (const int err = openFile(from, Create::No, in, writable)) return err;
  if (const int err = openFile(to, Create::Exclusive, out, writable)) {
    closeFile(in);
    return err;
  }
  int status = 0;
  std::vector<char> buf(1 << 16);
  for (std::int64_t at = 0;;) {
    std::size_t got = 0;
    if ((status = readAt(in, buf, at, got)) != 0 || got == 0) break;
    if ((status = writeAt(out, std::string_view(buf.data(), got), at)) != 0) break;
    at += static_cast<std::int64_t>(got);
  }
  if (status == 0) status = syncFile(out);
  if (const int err = closeFile(out); err && status == 0) status = err;
  closeFile(in);
  if (status != 0 && removeFile(to) != 0 && left) *left = true;
  return status;
}

int linkOrCopy(const std::string& from, const std::string& to, bool* left) {
  if (left) *left = false;
  const int err = hardLink(from, to);
  if (err == ENOTSUP || err == ENOSYS || err == EPERM) return copyFile(from, to, left);
  return err;
}

}  // namespace tarq::platform
