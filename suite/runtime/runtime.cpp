// Run-time layer: channels, direct-access records, text lines and the stop.
#include "suite/runtime/runtime.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "suite/runtime/errors.h"
#include "suite/runtime/listing.h"
#include "suite/runtime/platform.h"
#include "suite/runtime/state.h"

namespace tarq {

namespace {

struct Channel {
  platform::FileHandle handle = platform::kNoFile;
  std::FILE* file = nullptr;  // sequential channels only; it owns the handle
  std::string name;
  OpenSpec spec;
  bool writing = false;  // sequential: the last transfer was a write
  std::string guarded;   // openGuarded: what the file is ("listing"); empty for other channels
  bool lost = false;     // a guarded file that could not be written: its output is dropped
  int error = 0;         // the first failed write of a sequential channel, given again at its close
  bool dirty = false;    // written to: a failed close counts (direct: pushed to the disk first)
  bool wrote = false;    // written to at any time in the run: its name is looked at when it closes
  bool created = false;  // the open made the file: its folder goes to the disk at the close too
  bool told = false;     // a failure of the file was reported: it is not reported again
};

bool anyOutputLost = false;  // a file could not be written: the run ends with status 1
// What the first file that could not be written was ("the listing X.LST was not written"): the
// last line of a run whose normal end this turns into a failed one says it.
std::string firstLoss;
// The first failed write or flush of the terminal's output, with the system's reason: the stream's
// error flag, which tells the rest, has no reason of its own.
int terminalError = 0;
StopHook stopHook = nullptr;

// The run's lock: a handle of its own on the experiment file, never one of a channel's, so that
// closing and reopening the channel keeps the lock. runLockName is the name it was taken under, or
// that the file took since.
platform::FileHandle runLock = platform::kNoFile;
std::string runLockName;
// The run's lock on the work file of a new file (makeWorkFile), until the file is in place.
platform::FileHandle workLock = platform::kNoFile;
std::string workLockName;

// The lock the run holds on the file that name should stand for: runLock, workLock, or kNoFile
// where the run holds no file under that name.
platform::FileHandle heldUnder(const std::string& name) {
  if (runLock != platform::kNoFile && name == runLockName) return runLock;
  if (workLock != platform::kNoFile && name == workLockName) return workLock;
  return platform::kNoFile;
}

// The process-wide channel table (terminal channels are not in it).
std::map<int, Channel>& channels() {
  static std::map<int, Channel> table;
  return table;
}

std::vector<std::string>& commandLine() {
  static std::vector<std::string> args;
  return args;
}

// The terminal's output buffer (bufferTerminal): far more than a run shows between two answers.
constexpr std::size_t kTerminalBuffer = std::size_t{64} << 10;

std::FILE* termIn = nullptr;
std::FILE* termOut = nullptr;

std::FILE* terminalIn() { return termIn ? termIn : stdin; }
std::FILE* terminalOut() { return termOut ? termOut : stdout; }

// A write to the terminal's output: its status, the first failure kept with its reason.
int terminalWritten(int err) {
  if (err != 0 && terminalError == 0) terminalError = err;
  return err;
}

// Pushes the terminal's output to the system; a failure is kept as the writes' are.
void flushTerminal() {
  errno = 0;
  if (std::fflush(terminalOut()) != 0) terminalWritten(errno ? errno : EIO);
}

// Notes that a file could not be written: the run ends with status 1, and the first such file is
// what a failed end names.
void noteLoss(std::string what) {
  anyOutputLost = true;
  if (firstLoss.empty()) firstLoss = std::move(what);
}

Channel* find(int unit) {
  auto it = channels().find(unit);
  return it == channels().end() ? nullptr : &it->second;
}

bool isTerminal(int unit) { return unit == TERMIN || unit == TERMOUT; }

// Makes a sequential channel ready for a write: a write after a read or rewind ends the file there.
int beginWrite(Channel& c) {
  if (c.writing) return 0;
  const std::int64_t pos = platform::streamTell(c.file);
  if (pos < 0) return errno;
  if (std::fflush(c.file) != 0) return errno;
  if (const int err = platform::truncateFile(c.handle, pos); err != 0 && err != EINVAL) return err;
  if (const int err = platform::streamSeek(c.file, pos)) return err;
  c.writing = true;
  c.dirty = true;
  c.wrote = true;
  return 0;
}

int beginRead(Channel& c) {
  if (!c.writing) return 0;
  if (std::fflush(c.file) != 0) return errno;
  const std::int64_t pos = platform::streamTell(c.file);
  if (pos < 0) return errno;
  if (const int err = platform::streamSeek(c.file, pos)) return err;
  c.writing = false;
  return 0;
}

// Writes text and the line end (none for prompts). The terminal's lines end in LF, which a
// Windows console stream in text mode turns into CR LF; files get the platform's line end.
int putText(std::FILE* f, std::string_view text, std::string_view lineEnd) {
  errno = 0;
  // A text of several records (a format with "/") ends each of them alike.
  std::string joined;
  if (lineEnd.size() > 1 && text.find('\n') != std::string_view::npos) {
    for (char c : text) {
      if (c == '\n' && (joined.empty() || joined.back() != '\r'))
        joined.append(lineEnd.substr(0, lineEnd.size() - 1));
      joined.push_back(c);
    }
    text = joined;
  }
  // A buffered stream may take the bytes and fail when it passes them on: its error flag says so.
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size())
    return errno ? errno : EIO;
  if (!lineEnd.empty() && std::fwrite(lineEnd.data(), 1, lineEnd.size(), f) != lineEnd.size())
    return errno ? errno : EIO;
  if (std::ferror(f)) return errno ? errno : EIO;
  return 0;
}

// Writes text to the terminal's output, keeping the first failure's reason.
int putTerminal(std::string_view text, std::string_view lineEnd) {
  return terminalWritten(putText(terminalOut(), text, lineEnd));
}

// What failed of a file written to: its output did not reach it, or it did and the push of the
// file (or of its folder entry) to the disk failed.
enum class Fault { Write, Disk };

// How a failed end names the file's fault: "the listing X.LST" + this.
std::string faultText(Fault fault) {
  return fault == Fault::Disk ? " could not be flushed to the disk" : " was not written";
}

// A guarded file that failed: reported once, closed, and its later output dropped. A failure at
// the end of the run (ending) or at the push to the disk leaves nothing that the run goes on
// without.
void loseOutput(Channel& c, int err, Fault fault = Fault::Write, bool ending = false) {
  if (c.lost) return;
  c.lost = true;
  noteLoss("the " + c.guarded + " " + c.name + faultText(fault));
  if (c.file)
    std::fclose(c.file);
  else if (c.handle != platform::kNoFile)
    platform::closeFile(c.handle);
  c.file = nullptr;
  c.handle = platform::kNoFile;
  const bool goesOn = fault == Fault::Write && !ending;
  putTerminal(
      " *** The " + c.guarded + " " + c.name +
          (fault == Fault::Disk ? " could not be flushed to the disk (" : " cannot be written (") +
          std::strerror(err) + ")" + (goesOn ? " - the run goes on without it" : ""),
      "\n");
  flushTerminal();
}

// The status of a write to a channel. A guarded file's output goes through the stream's buffer:
// a failure shows at the write that fills the buffer, at a flush or at the close (stop closes
// every channel), and is handled here, not passed on.
int written(Channel& c, int err) {
  if (c.guarded.empty()) {
    if (err != 0 && c.error == 0) c.error = err;
    return err;
  }
  if (err == 0) return 0;
  loseOutput(c, err);
  return 0;
}

// An undo of a failed write that failed too: said at once, since the file may now end in part of a
// record, or hold one written only in part.
void restoreFailed(const Channel& c, int err, std::string_view what) {
  putTerminal(" *** The file " + c.name + " could not be put back as it was (" +
                  std::strerror(err) + "): " + std::string(what) + " may be incomplete",
              "\n");
  flushTerminal();
}

// Writes bytes at offset of a direct-access file so that a failed write changes nothing: the
// bytes it would cover are read first and written back, and a file it would lengthen is cut back
// to its former length; an undo that fails is reported. 0 or the write's errno value.
int putBytes(Channel& c, std::string_view bytes, std::int64_t offset) {
  std::int64_t size = 0;
  if (const int err = platform::fileSize(c.handle, size)) return err;
  std::string before;
  if (offset < size) {
    before.resize(static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(bytes.size()), size - offset)));
    std::size_t got = 0;
    if (const int err = platform::readAt(c.handle, before, offset, got)) return err;
    before.resize(got);
  }
  c.dirty = true;
  c.wrote = true;
  const int err = platform::writeAt(c.handle, bytes, offset);
  if (err == 0) return 0;
  if (offset + static_cast<std::int64_t>(bytes.size()) > size)
    if (const int cut = platform::truncateFile(c.handle, size))
      restoreFailed(c, cut, "its last record");
  if (!before.empty())
    if (const int back = platform::writeAt(c.handle, before, offset))
      restoreFailed(c, back, "its record " + std::to_string(offset / std::max(c.spec.recl, 1) + 1));
  return err;
}

// Pushes a file written to the disk, with its folder entry when the open made the file. A text
// file may be a device or a pipe, which has nothing to push (EINVAL, ENOTSUP). 0 or an errno value.
int pushToDisk(const Channel& c) {
  if (const int err = platform::syncFile(c.handle);
      err != 0 && !(c.file && (err == EINVAL || err == ENOTSUP)))
    return err;
  return c.created ? platform::syncFolder(c.name) : 0;
}

// Closes a channel's file; a file written to and kept goes to the disk first, with its folder
// when the open made it (a file closed to be deleted, and a scratch file, are not pushed). 0 or
// the first errno value, with what failed in fault; a file only read from closes without one.
int closeChannel(Channel& c, bool keep, Fault& fault) {
  fault = Fault::Write;
  int err = 0;
  const bool push = c.dirty && keep && c.spec.status != OpenStatus::Scratch;
  if (c.file) {
    if (c.dirty && std::fflush(c.file) != 0) err = errno ? errno : EIO;
    if (err == 0 && c.error != 0) err = c.error;
    if (err == 0 && push && (err = pushToDisk(c)) != 0) fault = Fault::Disk;
    const int closed = std::fclose(c.file) == 0 ? 0 : errno ? errno : EIO;
    if (err == 0 && c.dirty) err = closed;
    c.file = nullptr;
    return err;
  }
  if (push && (err = pushToDisk(c)) != 0) fault = Fault::Disk;
  const int closed = platform::closeFile(c.handle);
  if (err == 0 && c.dirty) err = closed;
  c.handle = platform::kNoFile;
  return err;
}

}  // namespace

std::string ioErrorText(int status, int unit, std::string_view file) {
  char head[64];
  std::snprintf(head, sizeof head, " *** Input/output error%4d on channel%3d", status, unit);
  std::string line = head;
  if (!file.empty()) line.append(", file ").append(file);
  if (status > 0) line.append(" (").append(std::strerror(status)).append(")");
  return line;
}

bool firstReport(int unit, std::string_view file) {
  Channel* c = find(unit);
  if (!c || (!file.empty() && c->name != file)) return true;
  if (c->told) return false;
  c->told = true;
  return true;
}

void markOutputLost(std::string_view what) {
  noteLoss(what.empty() ? std::string("a file was not written")
                        : std::string(what) + " was not written");
}

namespace {

// reportFailure for a file of which fault failed.
void reportFault(int status, int unit, std::string_view file, Fault fault) {
  noteLoss((file.empty() ? "the file on channel " + std::to_string(unit)
                         : "the file " + std::string(file)) +
           faultText(fault));
  if (!firstReport(unit, file)) return;
  putTerminal(ioErrorText(status, unit, file), "\n");
  flushTerminal();
}

}  // namespace

void reportFailure(int status, int unit, std::string_view file) {
  reportFault(status, unit, file, Fault::Write);
}

int openUnit(int unit, std::string_view path, const OpenSpec& spec) {
  if (unit < 0 || isTerminal(unit)) return EINVAL;
  if (spec.access == Access::Direct && spec.recl <= 0) return EINVAL;
  closeUnit(unit);
  std::string name(path);
  platform::FileHandle handle = platform::kNoFile;
  bool writable = true;
  int err = 0;
  // A file that the run holds is opened by its name only while the name still stands for it: such
  // an open never makes the file, and a file found under the name instead is not opened (EEXIST),
  // so nothing is read from it or written to it. A NEW file is one the open makes.
  const bool fresh = spec.status == OpenStatus::New || spec.status == OpenStatus::Scratch;
  const platform::FileHandle held = fresh ? platform::kNoFile : heldUnder(name);
  const platform::Create ifMissing =
      held == platform::kNoFile ? platform::Create::IfMissing : platform::Create::No;
  const bool created = spec.status == OpenStatus::New ||
                       ((spec.status == OpenStatus::Unknown || spec.status == OpenStatus::Append) &&
                        held == platform::kNoFile && !platform::fileStatus(name).exists);
  switch (spec.status) {
    case OpenStatus::Old:
      // An input file is only read: another program may hold it open and let others read it.
      if (spec.input) {
        writable = false;
        err = platform::openFileForReading(name, handle);
      } else {
        err = platform::openFile(name, platform::Create::No, handle, writable, spec.update);
      }
      break;
    case OpenStatus::New:
      err = platform::openFile(name, platform::Create::Exclusive, handle, writable, spec.update);
      break;
    case OpenStatus::Unknown:
      err = platform::openFile(name, ifMissing, handle, writable, spec.update);
      break;
    // A file opened to be appended to must be writable: no fall-back to reading only.
    case OpenStatus::Append:
      err = platform::openFile(name, ifMissing, handle, writable, true);
      break;
    case OpenStatus::Scratch: {
      // A scratch file has no name of its own: a name given is what the channel answers (a
      // converted copy is named after its original in messages).
      std::string temporary;
      err = platform::openScratchFile(handle, temporary);
      if (name.empty()) name = temporary;
      break;
    }
  }
  if (err != 0) return err;
  bool same = true;
  if (const int look = fresh ? 0 : heldFileIs(name, handle, same); look != 0 || !same) {
    platform::closeFile(handle);
    return look != 0 ? look : EEXIST;
  }
  Channel c;
  c.handle = handle;
  c.name = name;
  c.spec = spec;
  c.created = created;
  if (spec.access == Access::Sequential) {
    c.file = platform::openStream(handle, writable);
    if (!c.file) return errno ? errno : EIO;
    if (spec.status == OpenStatus::Append) {
      // Output goes on after what the file holds; a pipe or a terminal has no end to go to.
      std::int64_t size = 0;
      int seek = platform::fileSize(handle, size);
      if (seek == 0) seek = platform::streamSeek(c.file, size);
      if (seek != 0 && seek != ESPIPE) {
        std::fclose(c.file);
        return seek;
      }
      c.writing = true;
      c.dirty = true;
      c.wrote = true;
    }
  }
  channels()[unit] = c;
  return 0;
}

void openGuarded(int unit, std::string_view path, const OpenSpec& spec, std::string_view what) {
  const int err = openUnit(unit, path, spec);
  if (err == 0) {
    Channel& c = channels()[unit];
    c.guarded = what;
    return;
  }
  if (unit < 0 || isTerminal(unit)) return;
  Channel c;
  c.name = path;
  c.spec = spec;
  c.guarded = what;
  loseOutput(c, err);
  channels()[unit] = c;
}

void guardUnit(int unit, std::string_view what) {
  if (Channel* c = find(unit)) c->guarded = what;
}

bool outputLost() { return anyOutputLost; }

namespace {

// A file written to and kept is still under its name when it is closed: one that another program
// replaced, removed or renamed meanwhile holds this run's writes under no name, which is said, and
// the run ends with status 1. The files the run holds locked are looked at by the end of the run
// itself (checkHeldName).
void checkWrittenName(const Channel& c) {
  if (c.handle == platform::kNoFile || heldUnder(c.name) != platform::kNoFile) return;
  bool same = false, heldFailed = false;
  const int look = platform::sameFile(c.handle, c.name, same, &heldFailed);
  if (look == 0 && same) return;
  if (look == 0) {
    putTerminal(replacedDuringRun(c.name), "\n");
    noteLoss("the file " + c.name + " was replaced by another program");
  } else if (look == ENOENT && !heldFailed) {
    putTerminal(removedDuringRun(c.name), "\n");
    noteLoss("the file " + c.name + " was removed by another program");
  } else {
    putTerminal(" *** ERROR - " + c.name + " cannot be looked at (" + std::strerror(look) +
                    "): this run's changes may not be in it",
                "\n");
    noteLoss("the file " + c.name + " could not be looked at");
  }
  flushTerminal();
}

// closeUnit's work, with what failed in fault; ending: the stop closes every channel.
int closeOne(int unit, CloseStatus status, bool ending, Fault& fault) {
  fault = Fault::Write;
  Channel* c = find(unit);
  if (!c) return 0;
  if (status == CloseStatus::Keep && c->wrote && !c->lost && c->spec.status != OpenStatus::Scratch)
    checkWrittenName(*c);
  int err = 0;
  // A lost file was closed when it failed.
  if (!c->lost) err = closeChannel(*c, status == CloseStatus::Keep, fault);
  if (err != 0 && !c->guarded.empty()) {
    c->handle = platform::kNoFile;
    loseOutput(*c, err, fault, ending);
    err = 0;
  }
  if (status == CloseStatus::Delete && c->spec.status != OpenStatus::Scratch) {
    if (const int e = platform::removeFile(c->name); e && !err) err = e;
  }
  channels().erase(unit);
  return err;
}

}  // namespace

int closeUnit(int unit, CloseStatus status) {
  Fault fault = Fault::Write;
  return closeOne(unit, status, false, fault);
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
  if (unit < 11 || unit > 90) unit = 11;
  while (unitOpen(unit)) ++unit;
}

int syncUnit(int unit) {
  Channel* c = find(unit);
  if (!c) return EINVAL;
  if (c->lost) return 0;
  if (c->file && std::fflush(c->file) != 0) return written(*c, errno ? errno : EIO);
  if (const int err = platform::syncFile(c->handle)) return err;
  if (c->created && c->spec.status != OpenStatus::Scratch) {
    if (const int err = platform::syncFolder(c->name)) return err;
    c->created = false;
  }
  // A direct-access file is on the disk now: its close pushes it again only after a later write.
  if (!c->file) c->dirty = false;
  return 0;
}

int readRecord(int unit, long rec, std::span<char> buf) {
  Channel* c = find(unit);
  if (!c || c->spec.access != Access::Direct || rec < 1) return EINVAL;
  std::size_t done = 0;
  if (const int err =
          platform::readAt(c->handle, buf, static_cast<std::int64_t>(rec - 1) * c->spec.recl, done))
    return err;
  return done == buf.size() ? 0 : -1;
}

int readRecords(int unit, long first, std::span<char> buf, long& got) {
  got = 0;
  Channel* c = find(unit);
  if (!c || c->spec.access != Access::Direct || first < 1) return EINVAL;
  std::size_t done = 0;
  const int err =
      platform::readAt(c->handle, buf, static_cast<std::int64_t>(first - 1) * c->spec.recl, done);
  got = static_cast<long>(done / static_cast<std::size_t>(c->spec.recl));
  return err;
}

int writeRecord(int unit, long rec, std::string_view bytes) {
  Channel* c = find(unit);
  if (!c || c->spec.access != Access::Direct || rec < 1) return EINVAL;
  const std::size_t recl = static_cast<std::size_t>(c->spec.recl);
  if (bytes.size() > recl) return EINVAL;
  // A short record is padded in a copy; a full one is written from the caller's bytes.
  std::string padded;
  std::string_view out = bytes;
  if (bytes.size() < recl) {
    padded.assign(bytes);
    padded.resize(recl, c->spec.formatted ? ' ' : '\0');
    out = padded;
  }
  return putBytes(*c, out, static_cast<std::int64_t>(rec - 1) * c->spec.recl);
}

int writeRecords(int unit, long first, std::string_view bytes) {
  Channel* c = find(unit);
  if (!c || c->spec.access != Access::Direct || first < 1 ||
      bytes.size() % static_cast<std::size_t>(c->spec.recl) != 0)
    return EINVAL;
  return putBytes(*c, bytes, static_cast<std::int64_t>(first - 1) * c->spec.recl);
}

int recordCount(int unit, long& count) {
  count = 0;
  const Channel* c = find(unit);
  if (!c || c->spec.access != Access::Direct) return EINVAL;
  std::int64_t size = 0;
  if (const int err = platform::fileSize(c->handle, size)) return err;
  count = static_cast<long>(size / c->spec.recl);
  return 0;
}

int readLine(int unit, std::string& line, std::size_t limit) {
  std::FILE* f = nullptr;
  if (unit == TERMIN) {
    // The terminal's output is buffered: what the user must see before answering goes out now.
    flushTerminal();
    f = terminalIn();
    std::clearerr(f);  // after an end of file typed at the terminal, wait for the next line
  } else {
    Channel* c = find(unit);
    if (!c || !c->file) return EINVAL;
    if (int err = beginRead(*c)) return err;
    f = c->file;
  }
  // One character more than the limit is kept: a CR behind a line of limit characters.
  bool cut = false;
  if (const int err = platform::readStreamLine(f, line, limit + 1, LINE_BOUND, cut)) {
    if (err == EOVERFLOW) {
      const std::string source = unit == TERMIN ? "the terminal input" : find(unit)->name;
      putTerminal(" *** A line of " + source + " is longer than " + std::to_string(LINE_BOUND) +
                      " characters - reading stops",
                  "\n");
      flushTerminal();
    }
    return err;
  }
  if (!cut && !line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > limit) line.resize(limit);
  return 0;
}

int writeLine(int unit, std::string_view text) {
  if (unit == TERMOUT || unit == TERMIN) return putTerminal(text, "\n");
  Channel* c = find(unit);
  if (c && c->lost) return 0;
  if (!c || !c->file) return EINVAL;
  // A stream that failed keeps failing: its first failure is the reason, not the stream's flag.
  if (c->error != 0) return c->error;
  if (int err = beginWrite(*c)) return written(*c, err);
  return written(*c, putText(c->file, text, platform::kLineEnd));
}

int writeText(int unit, std::string_view text) {
  // A prompt waits in the terminal's buffer with the lines before it: the read of the answer
  // flushes them together.
  if (unit == TERMOUT || unit == TERMIN) return putTerminal(text, {});
  Channel* c = find(unit);
  if (c && c->lost) return 0;
  if (!c || !c->file) return EINVAL;
  if (c->error != 0) return c->error;
  if (int err = beginWrite(*c)) return written(*c, err);
  return written(*c, putText(c->file, text, {}));
}

int rewindUnit(int unit) {
  Channel* c = find(unit);
  if (!c || !c->file) return EINVAL;
  // Output waiting in the buffer goes to the file first. A stream being read has none: the seek
  // drops what it read ahead.
  if (c->writing) {
    errno = 0;
    if (std::fflush(c->file) != 0) return written(*c, errno ? errno : EIO);
  }
  if (c->error != 0) return c->error;
  if (const int err = platform::streamSeek(c->file, 0)) return err;
  std::clearerr(c->file);
  c->writing = false;
  return 0;
}

namespace {

// Pushes a channel's buffered output to the system. Only output is pushed: flushing a stream that
// is being read drops its buffered input on Windows' C library. A guarded file that fails is
// dropped; any other file's failure is reported when it happens, with the system's reason, and
// ends the run.
void flushChannel(int unit, Channel& c) {
  if (!c.file || !c.writing || c.lost) return;
  errno = 0;
  if (std::fflush(c.file) == 0) return;
  if (const int err = written(c, errno ? errno : EIO)) IOERR(err, unit, c.name);
}

}  // namespace

void flushUnit(int unit) {
  if (isTerminal(unit)) {
    flushTerminal();
    return;
  }
  if (Channel* c = find(unit)) flushChannel(unit, *c);
}

void flushAll() {
  flushTerminal();
  for (auto& [unit, c] : channels()) flushChannel(unit, c);
}

bool closeAll() {
  flushTerminal();
  bool closed = true;
  while (!channels().empty()) {
    const int unit = channels().begin()->first;
    const std::string name = channels().begin()->second.name;
    const bool told = channels().begin()->second.told;
    Fault fault = Fault::Write;
    if (const int err = closeOne(unit, CloseStatus::Keep, true, fault)) {
      closed = false;
      // A file whose failure was reported when it happened is not reported again.
      noteLoss("the file " + name + faultText(fault));
      if (!told) reportFault(err, unit, name, fault);
    }
  }
  return closed;
}

void setArguments(int argc, const char* const* argv) {
  commandLine().assign(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

int argumentCount() { return static_cast<int>(commandLine().size()); }

std::string argument(int n) {
  return n >= 1 && n <= argumentCount() ? commandLine()[static_cast<std::size_t>(n - 1)]
                                        : std::string();
}

void bufferTerminal() {
  std::setvbuf(stdout, nullptr, platform::outputShownByLine() ? _IOLBF : _IOFBF, kTerminalBuffer);
}

void bindTerminal(std::FILE* in, std::FILE* out) {
  if (termOut) std::fflush(termOut);
  termIn = in;
  termOut = out;
}

void openClosedStandardStreams() { platform::openClosedStandardStreams(); }

namespace {

// How often a lock is taken again on a file that its name no longer stands for once it is locked.
constexpr int kLockAttempts = 8;

void release(platform::FileHandle& lock) {
  if (lock != platform::kNoFile) platform::closeFile(lock);
  lock = platform::kNoFile;
}

// Whether the run's lock is on the file that path names now: 0 with same set (false without a
// lock), or why the look failed, with missing set when nothing has that name. A look at the held
// file itself that fails says nothing of the name, whatever its errno. The one comparison of the
// run's lock with a name: a look that fails is answered by every caller, never taken for a file
// the run does not hold.
int runLockOn(const std::string& path, bool& same, bool& missing) {
  same = missing = false;
  if (runLock == platform::kNoFile) return 0;
  bool heldFailed = false;
  const int err = platform::sameFile(runLock, path, same, &heldFailed);
  missing = err == ENOENT && !heldFailed;
  return err;
}

// Whether a lock refused on h is this run's own lock on the same file (taken again because the look
// at its name found nothing): 0 with own set, or why the look failed.
int refusedByOwnLock(platform::FileHandle h, bool& own) {
  own = false;
  if (runLock == platform::kNoFile) return 0;
  return platform::sameFile(h, runLock, own);
}

// Locks the file at path on a new handle (create: a file made here). A file that its name no longer
// stands for once it is locked (replaced or removed since the open) is opened again, a few times
// at most, so that the lock is always on what the name stands for; then, and when the comparison
// itself fails, the answer is the look's failure (step Look), and a name that stood for another
// file, or for none, at every attempt answers EBUSY (step Look). A file made here that went at once
// is told so (ENOENT, step Look); one that the name no longer stands for is another run's: EEXIST
// (step Open). lock receives runLock itself when the run holds the file already.
int takeLock(const std::string& path, bool create, platform::FileHandle& lock, LockStep& step) {
  int err = 0;
  for (int attempt = 1; attempt <= kLockAttempts; ++attempt) {
    platform::FileHandle h = platform::kNoFile;
    bool writable = false;
    step = LockStep::Open;
    if ((err = platform::openFileForLock(
             path, create ? platform::Create::Exclusive : platform::Create::No, h, writable)))
      return err;
    step = LockStep::Lock;
    err = platform::lockFile(h);
    if (err == EAGAIN) {
      bool own = false;
      step = LockStep::Look;
      if (const int look = refusedByOwnLock(h, own)) {
        err = look;
      } else if (own) {
        platform::closeFile(h);
        lock = runLock;
        return 0;
      } else {
        step = LockStep::Lock;  // another holder's
      }
    }
    if (err != 0) {
      platform::closeFile(h);
      // A file made here that cannot be locked goes again: a refused lock leaves nothing behind.
      // One that another run locked at once is that run's.
      if (create && step == LockStep::Lock && err != EAGAIN) platform::removeFile(path);
      return err;
    }
    bool same = false, heldFailed = false;
    step = LockStep::Look;
    err = platform::sameFile(h, path, same, &heldFailed);
    if (err == 0 && same) {
      lock = h;
      return 0;
    }
    platform::closeFile(h);
    if (err != 0 && (err != ENOENT || create || heldFailed)) return err;
    // A file made here that its name no longer stands for: another run has the name now.
    if (create) {
      step = LockStep::Open;
      return EEXIST;
    }
    err = EBUSY;  // the name stood for another file, or for none, at every attempt
  }
  return err;
}

}  // namespace

int lockRun(std::string_view path, bool create, LockStep* step) {
  const std::string name(path);
  LockStep at = LockStep::Look;
  bool same = false, missing = false;
  int err = runLockOn(name, same, missing);
  if (err == 0 && same) return 0;
  platform::FileHandle lock = platform::kNoFile;
  // Another file or nothing under the name: the attempt locks it, finds it missing, or makes it.
  if (err == 0 || missing) err = takeLock(name, create, lock, at);
  if (err != 0) {
    if (step) *step = at;
    return err;
  }
  if (lock != runLock) {
    release(runLock);
    runLock = lock;
    runLockName = name;
  }
  return 0;
}

bool runLockHeld() { return runLock != platform::kNoFile; }

bool heldByAnotherRun(int err, LockStep step) {
  return (err == EAGAIN && step == LockStep::Lock) || (err == EEXIST && step == LockStep::Open);
}

int makeWorkFile(std::string_view path, LockStep* step) {
  const std::string name(path);
  release(workLock);
  LockStep at = LockStep::Open;
  platform::FileHandle left = platform::kNoFile;
  int err = takeLock(name, false, left, at);
  if (err == 0) {
    // A work file that no run holds is what an interrupted run left: it goes, under its lock.
    at = LockStep::Open;
    err = platform::removeFile(name);
    if (left != runLock) platform::closeFile(left);
  } else if (at == LockStep::Open && err == ENOENT) {
    // Nothing opens under the name: a link to nothing may still hold it.
    at = LockStep::Open;
    err = platform::removeFile(name);
    if (err == ENOENT) err = 0;
  }
  if (err == 0) err = takeLock(name, true, workLock, at);
  if (err == 0) workLockName = name;
  if (err != 0 && step) *step = at;
  return err;
}

namespace {

// Whether the file that path names is the run's own locked file, empty (or, replacing, whatever it
// holds): 0 with own set, or why the look failed.
int ownEmptyFile(const std::string& path, bool& own, bool replacing) {
  own = false;
  bool same = false;
  std::int64_t size = 0;
  if (const int err = platform::sameFile(runLock, path, same)) return err;
  if (replacing) {
    own = same;
    return 0;
  }
  if (const int err = platform::fileSize(runLock, size)) return err;
  own = same && size == 0;
  return 0;
}

// The answer for a file other than the run's empty one found where that one should be: EEXIST, or
// why the look at it failed.
int notOwn(int look) { return look != 0 ? look : EEXIST; }

// Moves the file that path names to the first free one of names: 0 with moved set to that name;
// EEXIST when every name is taken; or why the move failed.
int moveToFirstFree(const std::string& path, const std::vector<std::string>& names,
                    std::string& moved) {
  int err = EEXIST;
  for (const std::string& name : names) {
    if ((err = platform::moveToFreeName(path, name)) == EEXIST) continue;
    if (err == 0) moved = name;
    break;
  }
  return err;
}

// A file other than the run's own found under the work file's name, which a later creation clears
// as the rest of an interrupted run: it is kept under the first free one of asides, or, where it
// cannot move, stays where it is.
void keepFound(const std::string& path, const std::vector<std::string>& asides, Placing& p) {
  p.found = path;
  p.keptAs = path;
  moveToFirstFree(path, asides, p.keptAs);
}

// The answer of a placing that found the work file's name src not standing for the file the run
// made and holds (look: 0, or why the look failed): a file found there is kept under the first free
// one of asides, and nothing is placed (EEXIST, or the look's failure).
int workNotOwn(int look, const std::string& src, const std::vector<std::string>& asides,
               Placing& p) {
  p.workTaken = true;
  if (look == 0) keepFound(src, asides, p);
  return notOwn(look);
}

// The placing by one atomic swap of the two names. Once the new file stands under dst, what came
// out of it must be the run's own empty file: only that file with data written into it is swapped
// back, and only while each name still stands for what the swap put there. Any other file found
// under src (one renamed over either name in the instant of the swap, which no look tells apart)
// stays: placeNewFile keeps it under a free backup name. A new file that no longer stands under dst
// once swapped is never swapped back: the file found there stays. ENOTSUP, nothing changed, where
// the file system has no swap. Replacing, the run's file gives way whatever it holds: its bytes are
// kept already.
int placeBySwap(const std::string& src, const std::string& dst, bool replacing, Placing& p) {
  if (const int err = platform::exchangeFiles(src, dst)) return err;
  bool placedOwn = false;
  if (const int look = platform::sameFile(workLock, dst, placedOwn); look != 0 || !placedOwn) {
    if (look == 0) p.found = p.keptAs = dst;
    return notOwn(look);
  }
  bool same = false;
  std::int64_t size = 0;
  if (platform::sameFile(runLock, src, same) != 0 || !same || replacing ||
      platform::fileSize(runLock, size) != 0 || size == 0) {
    p.emptied = src;
    return 0;
  }
  // The file with the data goes back under the name it had, and is named there.
  p.found = dst;
  if (const int back = platform::exchangeFiles(src, dst)) {
    p.keptAs = src;
    return back;
  }
  p.keptAs = dst;
  return EEXIST;
}

// Puts the file moved aside from dst back by a rename that replaces nothing. Where a file has taken
// the name meanwhile, the run's own empty file goes, and any other stays where it is (keptAs). A
// file found under dst (foreign: the one moved aside was not the run's own empty file; or one that
// took the name meanwhile) is named where it is now.
void putBack(const std::string& aside, const std::string& dst, bool foreign, Placing& p) {
  const int back = platform::renameNoReplace(aside, dst);
  if (back != 0) {
    bool own = false;
    if (ownEmptyFile(aside, own, false) != 0 || !own || platform::removeFile(aside) != 0) {
      p.found = dst;
      p.keptAs = aside;
      return;
    }
    foreign = back == EEXIST;  // the run's own empty file went; the file that took the name stays
  }
  if (foreign) p.found = p.keptAs = dst;
}

// The placing where there is no swap: the file under dst moves to the first free name of asides,
// and once it is found to be the run's own empty file, the new file takes the name by a rename that
// refuses a taken one (a file that takes the name meanwhile stays). A file found in place of the
// empty one is put back. Nothing is ever replaced: only the instants the file system's own renames
// leave open (no rename that refuses a taken name, no links) are not closed (moveToFreeName,
// renameNoReplace).
int placeAside(const std::string& src, const std::string& dst,
               const std::vector<std::string>& asides, bool replacing, Placing& p) {
  std::string aside;
  if (const int err = moveToFirstFree(dst, asides, aside)) {
    p.noFreeName = err == EEXIST;
    return err;
  }
  bool own = false;
  if (const int look = ownEmptyFile(aside, own, replacing); look != 0 || !own) {
    putBack(aside, dst, look == 0, p);
    return notOwn(look);
  }
  // The work file is looked at once more right before it takes the name.
  if (const int look = platform::sameFile(workLock, src, own); look != 0 || !own) {
    putBack(aside, dst, false, p);
    return workNotOwn(look, src, asides, p);
  }
  if (const int err = platform::renameNoReplace(src, dst, &p.workLeft)) {
    putBack(aside, dst, false, p);
    return err;
  }
  p.emptied = aside;
  return 0;
}

}  // namespace

Placing placeNewFile(std::string_view from, std::string_view to,
                     const std::vector<std::string>& asides, bool replacing) {
  const std::string src(from), dst(to);
  Placing p;
  const bool made = workLock != platform::kNoFile;
  // A failed placing: a work file that the run made goes while it is still there; a file that
  // stands there now is left alone.
  const auto failed = [&src, &p, made](int err) {
    if (made) dropWorkFile(src);
    release(workLock);
    p.error = err;
    return p;
  };
  bool held = false, missing = false;
  if (const int look = runLockOn(dst, held, missing); look != 0 && !missing) return failed(look);
  if (made) {
    // The work file takes the name only while it is still the file the run made and holds: a file
    // put under its name meanwhile (the title question may last long) is not placed, and is kept.
    bool own = false;
    if (const int look = platform::sameFile(workLock, src, own); look != 0 || !own)
      return failed(workNotOwn(look, src, asides, p));
  } else {
    // The new file is locked before it takes the name, so that no other run can come in between.
    LockStep step = LockStep::Open;
    if ((p.error = takeLock(src, false, workLock, step)) != 0) return p;
    workLockName = src;
    if (workLock == runLock) {  // the held file itself under a second name
      workLock = platform::kNoFile;
      p.error = EEXIST;
      return p;
    }
  }
  int err = 0;
  if (held) {
    err = placeBySwap(src, dst, replacing, p);
    if (err == ENOTSUP) err = placeAside(src, dst, asides, replacing, p);
  } else {
    // The name is not the run's (its empty file went): the rename refuses any file there.
    err = platform::renameNoReplace(src, dst, &p.workLeft);
  }
  if (err != 0) return failed(err);
  // The empty file's other name goes only while it is still the run's own file, empty: a file
  // found there instead (data written into it, or another file put under the name) stays, and is
  // kept elsewhere where it stands under the work file's name. The look comes before the empty
  // file's lock goes, and the lock before the removal (Windows removes the name of an open file
  // only at its close). The run's lock is the new file's, on every path.
  bool own = true;
  const int look = p.emptied.empty() ? 0 : ownEmptyFile(p.emptied, own, replacing);
  release(runLock);
  runLock = workLock;
  runLockName = dst;
  workLock = platform::kNoFile;
  if (look != 0) {
    p.removeError = look;
  } else if (!own && p.emptied == src) {
    keepFound(src, asides, p);
  } else if (!own) {
    p.found = p.keptAs = p.emptied;
  } else if (!p.emptied.empty()) {
    p.removeError = platform::removeFile(p.emptied);
  }
  p.flushError = platform::syncFolder(dst);
  return p;
}

void dropWorkFile(std::string_view path) {
  const std::string name(path);
  bool own = false;
  if (workLock != platform::kNoFile && name == workLockName &&
      platform::sameFile(workLock, name, own) == 0 && own)
    platform::removeFile(name);
  release(workLock);
}

int heldFileIs(std::string_view path, platform::FileHandle file, bool& same) {
  same = true;
  const platform::FileHandle held = heldUnder(std::string(path));
  return held == platform::kNoFile ? 0 : platform::sameFile(file, held, same);
}

int heldFileSize(std::string_view path, std::int64_t& size) {
  const platform::FileHandle held = heldUnder(std::string(path));
  return held == platform::kNoFile ? EINVAL : platform::fileSize(held, size);
}

std::string replacedDuringRun(std::string_view file) {
  return " *** ERROR - " + std::string(file) +
         " was replaced by another program during the run: this run's changes are not in it";
}

std::string removedDuringRun(std::string_view file) {
  return " *** ERROR - " + std::string(file) +
         " was removed or renamed by another program during the run: this run's changes are not "
         "in it";
}

namespace {

// A run that would end well ends failed where its experiment's name no longer stands for the file
// it holds: its work went to that file, which no name reaches any more. The file found under the
// name is not touched.
void checkHeldName() {
  if (runLock == platform::kNoFile) return;
  bool same = false, missing = false;
  const int look = runLockOn(runLockName, same, missing);
  if (look == 0 && same) return;
  const std::string& file = runLockName;
  if (look == 0) {
    putTerminal(replacedDuringRun(file), "\n");
    noteLoss("the file " + file + " was replaced by another program");
  } else if (missing) {
    putTerminal(removedDuringRun(file), "\n");
    noteLoss("the file " + file + " was removed by another program");
  } else {
    putTerminal(" *** ERROR - " + file + " cannot be looked at (" + std::strerror(look) +
                    "): this run's changes may not be in it",
                "\n");
    noteLoss("the file " + file + " could not be looked at");
  }
}

}  // namespace

Placing refuseWorkFile(std::string_view path, const std::vector<std::string>& asides,
                       bool written) {
  Placing p;
  p.workWritten = written;
  p.error = workNotOwn(0, std::string(path), asides, p);
  release(workLock);
  return p;
}

int exitStatus(StopKind kind) { return kind == StopKind::Failure ? 1 : 0; }

void setStopHook(StopHook hook) { stopHook = hook; }

namespace {
std::vector<void (*)()>& stopHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}
}  // namespace

void beforeStop(void (*routine)()) {
  for (auto* r : stopHooks())
    if (r == routine) return;
  stopHooks().push_back(routine);
}

void stop(StopKind kind, std::string_view text) {
  // Each routine runs once: one that stops the run itself (a failed write) comes back here.
  for (std::vector<void (*)()> hooks; !stopHooks().empty();) {
    hooks.swap(stopHooks());
    for (auto* r : hooks) r();
    hooks.clear();
  }
  // The run's success is told only when every file it wrote is on the disk and the terminal took
  // all its output: a file that fails at its last flush or close, an output lost during the run (a
  // listing, a macro recording) or a terminal that could not be written makes the end a failed one.
  const bool closed = closeAll();
  if (kind != StopKind::Failure) checkHeldName();
  // Output to the terminal that could not be written is said on the error stream, with the reason
  // of its first failure.
  flushTerminal();
  if (terminalError != 0 || std::ferror(terminalOut())) {
    const int err = terminalError != 0 ? terminalError : EIO;
    noteLoss("the standard output could not be written");
    std::fputs(
        (std::string(" *** The standard output cannot be written (") + std::strerror(err) + ")\n")
            .c_str(),
        stderr);
  }
  // A normal end turned into a failed one says so in the run's last line, on the error stream
  // (the standard output may be what failed): the program, and the first file that was lost.
  std::string failedEnd;
  if ((!closed || anyOutputLost) && kind == StopKind::Normal) {
    kind = StopKind::Failure;
    std::string program = LSTCOM().program;
    program.erase(program.find_last_not_of(' ') + 1);
    if (program.empty()) program = std::string(text.substr(0, text.find(' ')));
    failedEnd = " *** " + (program.empty() ? std::string("The run") : program) +
                " ended with errors: " +
                (firstLoss.empty() ? std::string("a file was not written") : firstLoss) + "\n";
    text = {};
  }
  std::fflush(stdout);
  if (stopHook) stopHook(kind, text);
  if (!text.empty()) {
    std::string line = "STOP ";
    line.append(text);
    line.append(" statement executed\n");
    std::fputs(line.c_str(), stderr);
  }
  std::fputs(failedEnd.c_str(), stderr);
  if (std::fflush(stderr) != 0 || std::ferror(stderr)) anyOutputLost = true;
  std::exit(anyOutputLost ? 1 : exitStatus(kind));
}

// The layer's run state back to the start of a run (state.h says what stays).
void resetRuntimeState() {
  closeAll();
  stopHooks().clear();
  release(runLock);
  release(workLock);
  anyOutputLost = false;
  firstLoss.clear();
  terminalError = 0;
  LSTCOM() = ListingState{};
}

}  // namespace tarq
