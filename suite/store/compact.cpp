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
  const std::string workName = name + ".NEW";

  // The work copy starts empty: one left by an interrupted run is removed, never merged.
  if (const int err = platform::removeFile(workName); err != 0 && err != ENOENT) IOERR(err, unit);
  int work = unit;
  FREUNT(work);
  if (const int status =
          openUnit(work, workName, {OpenStatus::New, Access::Direct, true, ISAM_RECLEN}))
    IOERR(status, work, workName);

  // Every live record, in key order from the first. The copied "     VERSION" is the file's own,
  // so a file of an old version stays marked as such.
  if (unitRecl(unit) == ISAM_RECLEN) {
    if (!ISMOPN(unit)) STARTISAM(unit);
    isamRewind(unit);
    for (;;) {
      std::string key(12, ' ');
      std::string text(68, ' ');
      if (READEXP(unit, key, text) != 0) break;
      WRITEXP(work, key, text);
    }
  }

  std::string key(SENTINEL_KEY);
  std::string text(68, ' ');
  if (READEXP(work, key, text) != 0) {
    CLOSEXP(unit, "KEEP");
    CLOSEXP(work, "DELETE");
    writeLine(TERMOUT, " **** FATAL ERROR - copy of experiment file failed ****");
    IOERR(1, unit);
  }
  if (const int status = syncUnit(work)) IOERR(status, work);
  CLOSEXP(work, "KEEP");

  // The file open on unit is closed first (a file held open cannot be replaced on every
  // platform); then the old file keeps a backup name, and the copy replaces it in one rename.
  CLOSEXP(unit, "KEEP");
  closeUnit(unit);
  bool replace = true;
  if (!eqPadded(disposition, "DELETE")) {
    // A second link (or, without links, a copy): the experiment file never goes missing.
    std::string backup;
    const int status = keepBackup(
        name, [&fileName](const std::string& b) { return platform::linkOrCopy(fileName, b); },
        backup);
    if (status != 0) {
      writeLine(TERMOUT, " *** WARNING *** The experiment file cannot be kept as " +
                             (backup.empty() ? "a backup: " + allBackupNamesTaken(name)
                                             : backup + " (" + std::strerror(status) + ")"));
      writeLine(TERMOUT, "     It was not compacted.");
      replace = false;
    }
  }
  // The run's lock moves to the new file with the rename. A replacing that is refused (another
  // file under the name, a look that failed, a lock that could not be taken back) stops the run:
  // it never opens a file it does not hold.
  if (replace) {
    if (const int status = replaceFile(workName, fileName)) {
      platform::removeFile(workName);
      writeLine(TERMOUT, " *** ERROR - The compacted copy cannot replace " + fileName + " (" +
                             std::strerror(status) + ")");
      writeLine(TERMOUT, "     It was not compacted.");
      stop(StopKind::Failure, " Run terminated in COPYEXP");
    }
  } else {
    platform::removeFile(workName);
  }
  int status = 0;
  OPNEXP("SHARED", fileName, unit, status);
  stopIfReplaced(status, fileName, " Run terminated in COPYEXP");
  if (status != 0) IOERR(status, unit);
}

void CNVEXP(std::string_view name, int& status) {
  const std::string expName = std::string(name) + ".EXP";
  const std::string crpName = std::string(name) + ".CRP";
  // The file is read only through opens by its name made before it is renamed, each of which finds
  // the file the run holds: its layout, then its records or lines, which are read through that
  // open once it is NAME.CRP. Another file found under the name is left as it is, and the run
  // stops. An own-layout file read as lines gives its records back unchanged.
  FileLayout layout = FileLayout::Lines;
  status = fileLayout(expName, layout);
  const FileLayout read = layout == FileLayout::Raw80 ? layout : FileLayout::Lines;
  int in = 11;
  if (status == 0) status = openToConvert(read, expName, in);
  stopIfReplaced(status, expName, " Run terminated in CNVEXP");
  if (status != 0) return;
  status = FILREN(expName, crpName);
  if (status != 0) closeUnit(in);
  if (status == EEXIST) {
    writeLine(TERMOUT,
              " *** File " + crpName + " exists already: " + expName + " was not converted.");
    return;
  }
  if (status != 0) return;
  writeLine(TERMOUT, "");
  writeLine(TERMOUT, " File " + expName + " Renamed to " + crpName);
  writeLine(TERMOUT, "");

  writeApparentLayout(layout);
  writeLine(TERMOUT, " conversion to DOS direct access attempted");
  int out = in;
  FREUNT(out);
  status = openUnit(out, expName, {OpenStatus::New, Access::Direct, true, ISAM_RECLEN});
  if (status == 0) {
    status = copyConverted(read, in, out);
    closeUnit(out, status == 0 ? CloseStatus::Keep : CloseStatus::Delete);
  } else {
    closeUnit(in);
  }
  if (status != 0) {
    // Nothing converted: the file gets its name back.
    if (FILREN(crpName, expName) == 0)
      writeLine(TERMOUT, " Conversion failed: " + crpName + " Renamed back to " + expName);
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

}  // namespace tarq
