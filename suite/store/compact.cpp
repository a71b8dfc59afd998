// Experiment file compaction and repair (see compact.h for the files and layouts kept here).
#include "suite/store/compact.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <iterator>
#include <vector>

#include "suite/runtime/errors.h"
#include "suite/runtime/platform.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"
#include "suite/store/expfile.h"
#include "suite/store/isam.h"

namespace tarq {

namespace {

constexpr int kRawRecl = 80;

bool exists(const std::string& path) { return platform::fileStatus(path).exists; }

// Whether the file that path names holds exactly bytes (read only).
bool holds(const std::string& path, std::string_view bytes) {
  platform::FileHandle h = platform::kNoFile;
  if (platform::openFileForReading(path, h) != 0) return false;
  std::int64_t size = 0;
  std::string got(bytes.size(), '\0');
  std::size_t done = 0;
  const bool same = platform::fileSize(h, size) == 0 &&
                    size == static_cast<std::int64_t>(bytes.size()) &&
                    platform::readAt(h, got, 0, done) == 0 && done == got.size() && got == bytes;
  platform::closeFile(h);
  return same;
}

// Opens the file at path for reading in its layout (80-byte records, else lines) on a free channel
// from in: 0, or the open's errno (EEXIST where the run holds a file under that name and the name
// stands for another, openUnit).
int openToConvert(FileLayout layout, std::string_view path, int& in) {
  FREUNT(in);
  return openUnit(in, path,
                  layout == FileLayout::Raw80 ? OpenSpec{.status = OpenStatus::Old,
                                                         .access = Access::Direct,
                                                         .formatted = false,
                                                         .recl = kRawRecl,
                                                         .input = true}
                                              : OpenSpec{.status = OpenStatus::Old, .input = true});
}

// Copies the records or lines on the channel in (openToConvert) into the direct-access channel out
// as 82-byte records (80 characters, CR, LF), from record 1, until the first read that fails, and
// closes in. 0, or the errno of a write.
int copyConverted(FileLayout layout, int in, int out) {
  const bool raw = layout == FileLayout::Raw80;
  int status = 0;
  std::string line;
  std::vector<char> rec(kRawRecl);
  for (long n = 1;; ++n) {
    if (raw) {
      if (readRecord(in, n, rec) != 0) break;
      line.assign(rec.begin(), rec.end());
    } else if (readLine(in, line, kRawRecl) != 0) {
      break;
    }
    if ((status = writeRecord(out, n, pad(line, kRawRecl) + "\r\n")) != 0) break;
  }
  closeUnit(in);
  return status;
}

void writeApparentLayout(FileLayout layout) {
  writeLine(TERMOUT, layout == FileLayout::Raw80 ? " File is apparently unix direct access format"
                                                 : " File is apparently sequential access format");
}

}  // namespace

int fileLayout(std::string_view path, FileLayout& layout) {
  // Read through a channel of one-byte records, so that a file the run holds is read only while
  // its name stands for it (openUnit), and in pieces, so that a large file costs no memory: the
  // size, whether every 82-byte record ends in CR LF, and whether there is a line feed at all.
  int in = 11;
  FREUNT(in);
  if (const int status = openUnit(in, path,
                                  {.status = OpenStatus::Old,
                                   .access = Access::Direct,
                                   .formatted = false,
                                   .recl = 1,
                                   .input = true}))
    return status;
  std::vector<char> buf(1 << 16);
  std::size_t size = 0;
  bool recordEnds = true, lineFeed = false;
  for (;;) {
    long records = 0;
    if (const int err = readRecords(in, static_cast<long>(size) + 1, buf, records)) {
      closeUnit(in);
      return err;
    }
    const auto got = static_cast<std::size_t>(records);
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
      const char c = buf[i];
      if (c == '\n') lineFeed = true;
      const std::size_t col = (size + i) % ISAM_RECLEN;
      if ((col == ISAM_RECLEN - 2 && c != '\r') || (col == ISAM_RECLEN - 1 && c != '\n'))
        recordEnds = false;
    }
    size += got;
  }
  closeUnit(in);
  if (recordEnds && size % ISAM_RECLEN == 0) {
    layout = FileLayout::Own82;
  } else if (size % kRawRecl == 0 && !lineFeed) {
    layout = FileLayout::Raw80;
  } else {
    layout = FileLayout::Lines;
  }
  return 0;
}

void COPYEXP(int unit, std::string_view disposition) {
  const std::string fileName = unitName(unit);
  const std::string name(withoutExp(fileName));

  // A file without the last-record sentinel gives no copy that has it: it stays untouched.
  std::string key(SENTINEL_KEY);
  std::string text(68, ' ');
  if (unitRecl(unit) != ISAM_RECLEN || READEXP(unit, key, text) != 0) {
    CLOSEXP(unit, "KEEP");
    writeLine(TERMOUT, " **** FATAL ERROR - copy of experiment file failed ****");
    IOERR(1, unit);
  }

  // The old file is kept from the bytes read through the file the run holds, never by its name.
  bool replace = true;
  if (!eqPadded(disposition, "DELETE")) {
    std::string bytes, backup;
    bool stays = false;
    int status = heldRecords(unit, bytes);
    if (status == 0) status = keepBytes(name, bytes, backup, stays);
    if (status != 0) {
      writeLine(TERMOUT, " *** WARNING *** The experiment file cannot be kept as " +
                             (backup.empty() ? "a backup: " + allBackupNamesTaken(name)
                                             : backup + " (" + std::strerror(status) + ")"));
      if (stays) writeLine(TERMOUT, "     " + backup + " is there.");
      writeLine(TERMOUT, "     It was not compacted.");
      replace = false;
    }
  }
  if (replace) {
    // Every live record, in key order from the first, read through the open file. The copied
    // "     VERSION" is the file's own, so a file of an old version stays marked as such. The old
    // file's channel closes before the copy takes its place (a file held open cannot be replaced
    // on every platform); the run holds it until then.
    if (!ISMOPN(unit)) STARTISAM(unit);
    isamRewind(unit);
    const auto copy = [unit](int work) {
      for (;;) {
        std::string k(12, ' ');
        std::string t(68, ' ');
        if (READEXP(unit, k, t) != 0) break;
        WRITEXP(work, k, t);
      }
      CLOSEXP(unit, "KEEP");
      closeUnit(unit);
      return 0;
    };
    replaceHeldExperiment(name, fileName, copy,
                          {" *** ERROR - ", "The compacted copy", "     It was not compacted.",
                           " Run terminated in COPYEXP"});
  } else {
    CLOSEXP(unit, "KEEP");
    closeUnit(unit);
  }
  int status = 0;
  OPNEXP("SHARED", fileName, unit, status);
  stopIfReplaced(status, fileName, " Run terminated in COPYEXP");
  if (status != 0) IOERR(status, unit);
}

void CNVEXP(std::string_view name, int& status) {
  const std::string expName = std::string(name) + ".EXP";
  const std::string crpName = std::string(name) + ".CRP";
  // The file is read only through opens by its name that find the file the run holds: its layout,
  // its bytes, then its records or lines. Another file found under the name is left as it is, and
  // the run stops. An own-layout file read as lines gives its records back unchanged.
  FileLayout layout = FileLayout::Lines;
  status = fileLayout(expName, layout);
  const FileLayout read = layout == FileLayout::Raw80 ? layout : FileLayout::Lines;
  std::string bytes;
  int in = 11;
  if (status == 0) {
    FREUNT(in);
    status = openUnit(in, expName,
                      {.status = OpenStatus::Old,
                       .access = Access::Direct,
                       .formatted = false,
                       .recl = 1,
                       .input = true});
    if (status == 0) status = heldRecords(in, bytes);
    closeUnit(in);
  }
  if (status == 0) status = openToConvert(read, expName, in);
  stopIfReplaced(status, expName, " Run terminated in CNVEXP");
  if (status != 0) return;
  // The converted file takes the place of the one the run holds, as a creation's new file does.
  // Once its work file is made, the file as it was is kept as NAME.CRP from the bytes read, never
  // over another file; it goes again when the converted file does not take its place.
  bool kept = false;
  const auto convert = [&](int out) {
    int err = platform::writeNewFile(crpName, bytes);
    if (err == 0 && (err = platform::syncFolder(crpName)) != 0) platform::removeFile(crpName);
    if (err != 0) {
      closeUnit(in);
      return err;
    }
    kept = true;
    writeLine(TERMOUT, "");
    writeLine(TERMOUT, " File " + expName + " Renamed to " + crpName);
    writeLine(TERMOUT, "");
    writeApparentLayout(layout);
    writeLine(TERMOUT, " conversion to DOS direct access attempted");
    return copyConverted(read, in, out);
  };
  const auto dropCopy = [&] {
    if (kept && holds(crpName, bytes)) platform::removeFile(crpName);
  };
  status = replaceHeldExperiment(
      name, expName, convert,
      {" *** ERROR - ", "The converted file", " *** " + expName + " was not converted.",
       " Run terminated in CNVEXP"},
      dropCopy);
  closeUnit(in);
  if (status == EEXIST && !kept) {
    writeLine(TERMOUT,
              " *** File " + crpName + " exists already: " + expName + " was not converted.");
    return;
  }
  if (status != 0) {
    // Nothing converted: the file stays as it was, and its copy goes.
    dropCopy();
    if (kept) writeLine(TERMOUT, " Conversion failed: " + expName + " was left as it was");
    return;
  }
  writeLine(TERMOUT, " Conversion complete");
}

void OPNDAF(int& unit, std::string_view fileName, int& status) {
  FileLayout layout = FileLayout::Lines;
  if ((status = fileLayout(fileName, layout)) != 0) return;
  FREUNT(unit);
  if (layout == FileLayout::Own82) {
    status = openUnit(
        unit, fileName,
        {.status = OpenStatus::Old, .access = Access::Direct, .recl = ISAM_RECLEN, .input = true});
    return;
  }
  writeApparentLayout(layout);
  writeLine(TERMOUT, " conversion to DOS direct access scratch attempted");
  // The scratch copy answers to the file's name, so that a message about its records names the
  // file.
  if ((status =
           openUnit(unit, fileName, {OpenStatus::Scratch, Access::Direct, true, ISAM_RECLEN})) != 0)
    return;
  int in = unit;
  if ((status = openToConvert(layout, fileName, in)) == 0) status = copyConverted(layout, in, unit);
  if (status != 0) {
    closeUnit(unit);
    return;
  }
  writeLine(TERMOUT, " Conversion to scratch complete");
  writeLine(TERMOUT, " Use PALUDRO to avoid this conversion");
}

int FILREN(std::string_view oldName, std::string_view newName) {
  return platform::renameNoReplace(std::string(oldName), std::string(newName));
}

std::string INTHEX(int number) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(number) & 0xFFFFu);
  return text;
}

std::string_view withoutExp(std::string_view fileName) {
  if (fileName.size() >= 4 && upcase(fileName.substr(fileName.size() - 4)) == ".EXP")
    fileName.remove_suffix(4);
  return fileName;
}

namespace {

constexpr int kBackups = 256;

std::string backupName(std::string_view name, int number) {
  return std::string(name) + ".O" + INTHEX(number % kBackups).substr(2);
}

// The number of the next backup: one above the highest there, 1 when there is none; after OFF
// (255) comes 256, named O00.
int nextBackupNumber(std::string_view name) {
  for (int n = kBackups - 1; n >= 0; --n)
    if (exists(backupName(name, n))) return n + 1;
  return 1;
}

}  // namespace

std::string nextBackupName(std::string_view name) {
  return backupName(name, nextBackupNumber(name));
}

std::vector<std::string> backupNames(std::string_view name) {
  const int next = nextBackupNumber(name);
  std::vector<std::string> names;
  for (int k = 0; k < kBackups; ++k) names.push_back(backupName(name, next + k));
  return names;
}

int keepBackup(std::string_view name, const std::function<int(const std::string&)>& make,
               std::string& backup) {
  for (const std::string& candidate : backupNames(name)) {
    backup = candidate;
    if (const int err = make(candidate); err != EEXIST) return err;
  }
  backup.clear();
  return EEXIST;
}

std::string allBackupNamesTaken(std::string_view name) {
  return "all " + std::to_string(kBackups) + " backup names " + backupName(name, 0) + " to " +
         backupName(name, kBackups - 1) + " are taken";
}

int keepBytes(std::string_view name, std::string_view bytes, std::string& backup, bool& stays) {
  stays = false;
  int err = keepBackup(
      name,
      [bytes, &stays](const std::string& b) { return platform::writeNewFile(b, bytes, &stays); },
      backup);
  const bool made = err == 0;
  if (made) err = platform::syncFolder(backup);
  // A copy whose folder entry may not be on the disk is the run's own and goes again.
  if (made && err != 0) stays = platform::removeFile(backup) != 0;
  return err;
}

std::string stillKept(std::string_view name, std::string_view bytes, const std::string& backup) {
  if (holds(backup, bytes)) return backup;
  std::string again;
  bool stays = false;
  if (keepBytes(name, bytes, again, stays) == 0 && holds(again, bytes)) return again;
  return {};
}

int heldRecords(int unit, std::string& bytes) {
  const auto recl = static_cast<std::size_t>(unitRecl(unit));
  long count = 0;
  if (recl == 0) return EINVAL;
  if (const int err = recordCount(unit, count)) return err;
  bytes.assign(static_cast<std::size_t>(count) * recl, '\0');
  long got = 0;
  if (const int err = readRecords(unit, 1, bytes, got)) return err;
  bytes.resize(static_cast<std::size_t>(got) * recl);
  return 0;
}

namespace {

// Tells what the placing of a new experiment in place of the held one did, and stops the run where
// it is not in place, or where a file of another's was found on the way (named where it is now), or
// a step after it failed.
void replaced(const Placing& p, std::string_view name, const std::string& file,
              const std::string& work, const ReplaceTexts& t, const std::function<void()>& undo) {
  std::string kept;
  if (!p.keptAs.empty()) {
    kept = p.keptAs != p.found
               ? " *** The file found under the name " + p.found + " is kept as " + p.keptAs
               : " *** The file found under the name " + p.found + " is left there as it is";
  } else if (p.error == EEXIST && !p.workTaken) {
    // The name stood for another file than the one the run holds: it is never replaced.
    kept = " *** The file found under the name " + file + " is left there as it is";
  }
  if (!kept.empty()) writeLine(TERMOUT, kept);
  std::string failure;
  if (p.noFreeName) {
    failure = t.copy + " cannot replace " + file + ": " + allBackupNamesTaken(name);
  } else if (p.workTaken && p.error == EEXIST) {
    failure = work + (p.workWritten ? " was written into by another program"
                                    : " is not the work file this run made");
  } else if (p.error != 0) {
    failure = t.copy + " cannot replace " + file + " (" + std::strerror(p.error) + ")";
  }
  if (!failure.empty()) {
    if (undo) undo();
    writeLine(TERMOUT, t.lead + failure);
    writeLine(TERMOUT, t.notDone);
    stop(StopKind::Failure, t.stopText);
  }
  if (p.workLeft != 0)
    writeLine(TERMOUT, " *** " + work + " could not be removed (" + std::strerror(p.workLeft) +
                           "): it is a second name of the new experiment " + file +
                           ", not a copy, and may be removed");
  if (p.flushError != 0)
    writeLine(TERMOUT, " *** ERROR - " + file +
                           " is in place, but its folder entry could not be flushed to the disk (" +
                           std::strerror(p.flushError) + ")");
  if (p.removeError != 0)
    writeLine(TERMOUT, " *** " + p.emptied + " could not be removed (" +
                           std::strerror(p.removeError) + "): it holds " + file +
                           " as it was before");
  if (!kept.empty() || p.flushError != 0 || p.removeError != 0) stop(StopKind::Failure, t.stopText);
}

}  // namespace

int replaceHeldExperiment(std::string_view name, const std::string& file,
                          const std::function<int(int)>& fill, const ReplaceTexts& t,
                          const std::function<void()>& undo) {
  const std::string work = std::string(name) + ".NEW";
  const auto refused = [&t, &undo](const std::string& line) {
    if (undo) undo();
    writeLine(TERMOUT, t.lead + line);
    writeLine(TERMOUT, t.notDone);
    stop(StopKind::Failure, t.stopText);
  };
  const auto reason = [](int err) { return std::string(" (") + std::strerror(err) + ")"; };
  if (!runLockHeld())
    if (const int err = lockRun(file)) refused(file + " cannot be locked" + reason(err));
  // The work file is made empty and locked; one left by an interrupted run goes first.
  LockStep step = LockStep::Open;
  if (const int err = makeWorkFile(work, &step))
    refused(t.copy + " cannot be made as " + work +
            (err == EEXIST && step == LockStep::Open
                 ? ": another file took the name; it is left there as it is"
             : heldByAnotherRun(err, step) ? ": another run holds it"
                                           : reason(err)));
  // It is written only while it is the empty file made, through an open that finds that file.
  std::int64_t size = 0;
  if (const int err = heldFileSize(work, size)) {
    dropWorkFile(work);
    refused(work + " cannot be looked at" + reason(err));
  }
  if (size != 0) replaced(refuseWorkFile(work, backupNames(name), true), name, file, work, t, undo);
  int out = 11;
  FREUNT(out);
  const int status = openUnit(out, work, {OpenStatus::Old, Access::Direct, true, ISAM_RECLEN});
  if (status == EEXIST)
    replaced(refuseWorkFile(work, backupNames(name)), name, file, work, t, undo);
  if (status != 0) {
    dropWorkFile(work);
    IOERR(status, out, work);
  }
  int err = fill(out);
  if (err == 0) err = syncUnit(out);
  CLOSEXP(out, "KEEP");
  if (const int closed = closeUnit(out); err == 0) err = closed;
  if (err != 0) {
    dropWorkFile(work);
    return err;
  }
  replaced(placeNewFile(work, file, backupNames(name), true), name, file, work, t, undo);
  return 0;
}

}  // namespace tarq
