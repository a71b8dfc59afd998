// Run-time layer: channels, direct-access records, text lines and the stop.
#include "runtime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace tarq {

namespace {

// A direct-access channel leaves file null and works through fd alone. On a sequential one, file
// is a stream built over fd and owns it, so closing the stream closes both. The struct has no
// destructor and copies plainly, so closeUnit is what releases a channel.
struct Channel {
  int fd = -1;
  std::FILE* file = nullptr;  // sequential channels only
  std::string name;
  OpenSpec spec;
  bool writing = false;  // sequential: the last transfer was a write
};

// The process-wide channel table (terminal channels are not in it).
std::map<int, Channel>& channels() {
  static std::map<int, Channel> table;
  return table;
}

std::vector<std::string>& commandLine() {
  static std::vector<std::string> args;
  return args;
}

std::FILE* termIn = nullptr;
std::FILE* termOut = nullptr;

std::FILE* terminalIn() { return termIn ? termIn : stdin; }
std::FILE* terminalOut() { return termOut ? termOut : stdout; }

// The pointer stays good while other units are opened, because map nodes do not move. Closing this
// unit makes it dangle.
Channel* find(int unit) {
  auto it = channels().find(unit);
  return it == channels().end() ? nullptr : &it->second;
}

bool isTerminal(int unit) { return unit == TERMIN || unit == TERMOUT; }

// Opens with read and write access, or read only when writing is refused.
int openFd(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | flags, 0666);
  // A retry for reading drops O_CREAT, so it cannot create a file. With O_EXCL there is no retry,
  // since the caller asked for a new file. If the retry fails too, the errno of the first attempt
  // is the one reported.
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EISDIR) && !(flags & O_EXCL)) {
    const int err = errno;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (flags & ~O_CREAT), 0666);
    if (fd < 0) errno = err;
  }
  return fd;
}

// Makes a sequential channel ready for a write: a write after a read or rewind ends the file there.
int beginWrite(Channel& c) {
  if (c.writing) return 0;
  // The position is the logical one, not how far the stream has read ahead. After two 10-byte
  // lines have been read it is 20, and the file is cut to 20 bytes before the new line goes there.
  const off_t pos = ftello(c.file);
  if (pos < 0) return errno;
  if (std::fflush(c.file) != 0) return errno;
  // EINVAL is passed over because ftruncate gives it for something that is not a regular file,
  // such as a device.
  if (::ftruncate(c.fd, pos) != 0 && errno != EINVAL) return errno;
  // C requires a positioning call between reading and writing on an update stream, even when the
  // position does not change.
  if (fseeko(c.file, pos, SEEK_SET) != 0) return errno;
  c.writing = true;
  return 0;
}

int beginRead(Channel& c) {
  if (!c.writing) return 0;
  if (std::fflush(c.file) != 0) return errno;
  // The seek to the current position is what lets the stream turn from writing to reading.
  if (fseeko(c.file, ftello(c.file), SEEK_SET) != 0) return errno;
  c.writing = false;
  return 0;
}

int putText(std::FILE* f, std::string_view text, bool lineEnd) {
  // The EIO fallback keeps a failed write from returning 0, which callers take as success.
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size()) return errno ? errno : EIO;
  if (lineEnd && std::fputc('\n', f) == EOF) return errno ? errno : EIO;
  return 0;
}

}  // namespace

int openUnit(int unit, std::string_view path, const OpenSpec& spec) {
  if (unit < 0 || isTerminal(unit)) return EINVAL;
  // Record offsets, the remainder in writeRecords and the divisions in readRecords and recordCount
  // all rely on a positive length.
  if (spec.access == Access::Direct && spec.recl <= 0) return EINVAL;
  // A unit still connected is closed first, so a failed open leaves it unconnected, not on its
  // former file.
  closeUnit(unit);
  std::string name(path);
  int fd = -1;
  switch (spec.status) {
    case OpenStatus::Old: fd = openFd(name, 0); break;
    case OpenStatus::New: fd = openFd(name, O_CREAT | O_EXCL); break;
    case OpenStatus::Unknown:
    case OpenStatus::Append: fd = openFd(name, O_CREAT); break;
    case OpenStatus::Scratch: {
      const char* dir = std::getenv("TMPDIR");
      std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/tarqXXXXXX";
      // mkstemp fills in the X's in place, hence the writable string. The name is unlinked at
      // once, so the file disappears when its descriptor closes.
      fd = ::mkstemp(tmpl.data());
      if (fd >= 0) {
        ::unlink(tmpl.c_str());
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        name = tmpl;
      }
      break;
    }
  }
  if (fd < 0) return errno;
  Channel c;
  c.fd = fd;
  c.name = name;
  c.spec = spec;
  if (spec.access == Access::Sequential) {
    // fdopen needs a mode the descriptor allows, and openFd may have fallen back to read only.
    const int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
    c.file = ::fdopen(fd, mode == O_RDONLY ? "r" : "r+");
    if (!c.file) {
      const int err = errno;
      ::close(fd);
      return err;
    }
    if (spec.status == OpenStatus::Append) {
      std::fseek(c.file, 0, SEEK_END);
      // Marked as writing, so the first write goes straight to the end without the truncation
      // step.
      c.writing = true;
    }
  }
  channels()[unit] = c;
  return 0;
}

int closeUnit(int unit, CloseStatus status) {
  Channel* c = find(unit);
  if (!c) return 0;
  int err = 0;
  if (c->file) {
    if (std::fclose(c->file) != 0) err = errno;
  } else if (::close(c->fd) != 0) {
    err = errno;
  }
  // A scratch file has no name left to remove. An error from closing is kept in preference to one
  // from the removal.
  if (status == CloseStatus::Delete && c->spec.status != OpenStatus::Scratch &&
      ::unlink(c->name.c_str()) != 0 && !err)
    err = errno;
  // The entry goes even when closing failed, which also guarantees that the loop in closeAll ends.
  channels().erase(unit);
  return err;
}

bool unitOpen(int unit) { return isTerminal(unit) || find(unit) != nullptr; }

std::string unitName(int unit) {
  const Channel* c = find(unit);
  return c ? c->name : std::string();
}

int unitRecl(int unit) {
  const Channel* c = find(unit);
  return c && c->spec.access == Access::Direct ? c->spec.recl : 0;
}

void FREUNT(int& unit) {
  // A suggestion from 11 to 90 is where the search starts; anything else starts at 11. With 12 and
  // 13 open, a suggested 12 becomes 14.
  if (unit < 11 || unit > 90) unit = 11;
  while (unitOpen(unit)) ++unit;
}

namespace {

// Reads buf from offset at until it is full or the file ends: 0 or an errno value; done := bytes read.
int preadFull(int fd, std::span<char> buf, off_t at, std::size_t& done) {
  done = 0;
  while (done < buf.size()) {
    // pread may deliver less than asked, so the loop carries on from done. It takes an explicit
    // offset and leaves the descriptor's own position alone.
    const ssize_t n = ::pread(fd, buf.data() + done, buf.size() - done, at + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

int readRecord(int unit, long rec, std::span<char> buf) {
  Channel* c = find(unit);
  if (!c || c->spec.access != Access::Direct || rec < 1) return EINVAL;
  std::size_t done = 0;
  if (const int err = preadFull(c->fd, buf, static_cast<off_t>(rec - 1) * c->spec.recl, done)) return err;
  // A record that is missing or cut short by the end of the file gives -1, distinct from the
  // positive errno values.
  return done == buf.size() ? 0 : -1;
}

int readRecords(int unit, long first, std::span<char> buf, long& got) {
  got = 0;
  Channel* c = find(unit);
  if (!c || c->spec.access != Access::Direct || first < 1) return EINVAL;
  std::size_t done = 0;
  const int err = preadFull(c->fd, buf, static_cast<off_t>(first - 1) * c->spec.recl, done);
  // Only whole records count: 200 bytes at length 80 give 2. The count is also set when an error
  // ended the read part way.
  got = static_cast<long>(done / static_cast<std::size_t>(c->spec.recl));
  return err;
}

int writeRecord(int unit, long rec, std::string_view bytes) {
  Channel* c = find(unit);
  if (!c || c->spec.access != Access::Direct || rec < 1) return EINVAL;
  const std::size_t recl = static_cast<std::size_t>(c->spec.recl);
  // A longer record is refused because it would run over the start of the next one.
  if (bytes.size() > recl) return EINVAL;
  // A short record is padded in a copy; a full one is written from the caller's bytes.
  std::string padded;
  std::string_view out = bytes;
  if (bytes.size() < recl) {
    padded.assign(bytes);
    padded.resize(recl, c->spec.formatted ? ' ' : '\0');
    out = padded;
  }
  // Records count from 1, so record 3 of length 80 starts at byte 160.
  const off_t at = static_cast<off_t>(rec - 1) * c->spec.recl;
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pwrite(c->fd, out.data() + done, out.size() - done, at + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int writeRecords(int unit, long first, std::string_view bytes) {
  Channel* c = find(unit);
  // Only whole records are accepted, since nothing is padded here. Empty input passes and writes
  // nothing.
  if (!c || c->spec.access != Access::Direct || first < 1 || bytes.size() % static_cast<std::size_t>(c->spec.recl) != 0)
    return EINVAL;
  const off_t at = static_cast<off_t>(first - 1) * c->spec.recl;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(c->fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

long recordCount(int unit) {
  const Channel* c = find(unit);
  if (!c || c->spec.access != Access::Direct) return -1;
  struct stat st {};
  if (::fstat(c->fd, &st) != 0) return -1;
  return static_cast<long>(st.st_size / c->spec.recl);
}

int readLine(int unit, std::string& line) {
  std::FILE* f = nullptr;
  if (unit == TERMIN) {
    f = terminalIn();
    std::clearerr(f);  // after an end of file typed at the terminal, wait for the next line
  } else {
    Channel* c = find(unit);
    if (!c || !c->file) return EINVAL;
    if (int err = beginRead(*c)) return err;
    f = c->file;
  }
  // getline's buffer is kept for the next line: one copy per line, no allocation.
  struct Buffer {
    char* data = nullptr;
    std::size_t size = 0;
    ~Buffer() { std::free(data); }
  };
  static Buffer buffer;
  const ssize_t n = ::getline(&buffer.data, &buffer.size, f);
  if (n < 0) {
    line.clear();
    // A last line without a newline is still returned as a line; -1 comes from the call after it.
    return std::ferror(f) ? EIO : -1;
  }
  std::size_t len = static_cast<std::size_t>(n);
  // One newline and then one carriage return are removed, so "AB\r\n" gives "AB".
  if (len > 0 && buffer.data[len - 1] == '\n') --len;
  if (len > 0 && buffer.data[len - 1] == '\r') --len;
  line.assign(buffer.data, len);
  return 0;
}

int writeLine(int unit, std::string_view text) {
  if (unit == TERMOUT || unit == TERMIN) return putText(terminalOut(), text, true);
  Channel* c = find(unit);
  if (!c || !c->file) return EINVAL;
  if (int err = beginWrite(*c)) return err;
  return putText(c->file, text, true);
}

int writeText(int unit, std::string_view text) {
  if (unit == TERMOUT || unit == TERMIN) {
    const int err = putText(terminalOut(), text, false);
    // Text without a line end, such as a prompt, could otherwise sit in the buffer while the
    // program waits for an answer.
    std::fflush(terminalOut());
    return err;
  }
  Channel* c = find(unit);
  if (!c || !c->file) return EINVAL;
  if (int err = beginWrite(*c)) return err;
  return putText(c->file, text, false);
}

int rewindUnit(int unit) {
  Channel* c = find(unit);
  if (!c || !c->file) return EINVAL;
  // Flushed separately because rewind reports no error and clears the stream's error mark.
  if (std::fflush(c->file) != 0) return errno;
  std::rewind(c->file);
  // The next write therefore counts as one after a rewind and empties the file first.
  c->writing = false;
  return 0;
}

void flushUnit(int unit) {
  if (isTerminal(unit)) {
    std::fflush(terminalOut());
    return;
  }
  if (Channel* c = find(unit); c && c->file) std::fflush(c->file);
}

void flushAll() {
  std::fflush(terminalOut());
  for (auto& [unit, c] : channels())
    if (c.file) std::fflush(c.file);
}

void closeAll() {
  std::fflush(terminalOut());
  while (!channels().empty()) closeUnit(channels().begin()->first);
}

void setArguments(int argc, const char* const* argv) {
  // The program name is skipped; an argc of 0 gives an empty range.
  commandLine().assign(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

int argumentCount() { return static_cast<int>(commandLine().size()); }

std::string argument(int n) {
  return n >= 1 && n <= argumentCount() ? commandLine()[static_cast<std::size_t>(n - 1)] : std::string();
}

void bindTerminal(std::FILE* in, std::FILE* out) {
  // Pending output goes to the old stream before it is replaced. Null for either stream brings
  // back stdin or stdout.
  if (termOut) std::fflush(termOut);
  termIn = in;
  termOut = out;
}

int exitStatus(StopKind kind) { return kind == StopKind::Failure ? 1 : 0; }

namespace {
std::vector<void (*)()>& stopHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}
}  // namespace

void beforeStop(void (*routine)()) {
  // A routine registered twice is kept once, in its first place.
  for (auto* r : stopHooks())
    if (r == routine) return;
  stopHooks().push_back(routine);
}

void stop(StopKind kind, std::string_view text) {
  // Each routine runs once: one that stops the run itself (a failed write) comes back here.
  for (std::vector<void (*)()> hooks; !stopHooks().empty();) {
    // The list is emptied before any routine runs, so a nested stop finds none left and goes on to
    // close and exit with its own status. A routine registered meanwhile gets another round.
    hooks.swap(stopHooks());
    for (auto* r : hooks) r();
    hooks.clear();
  }
  // Channels close after the routines, which may still write to them.
  closeAll();
  std::fflush(stdout);
  if (!text.empty()) {
    std::string line = "STOP ";
    line.append(text);
    line.append(" statement executed\n");
    std::fputs(line.c_str(), stderr);
  }
  std::fflush(stderr);
  std::exit(exitStatus(kind));
}

}  // namespace tarq
