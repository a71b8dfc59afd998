// Run start: STRTRN and GETEXP (see runstart.h).
#include "suite/store/runstart.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "suite/dialogue/answers.h"
#include "suite/dialogue/dialogue.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/platform.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"
#include "suite/store/compact.h"
#include "suite/store/expfile.h"
#include "suite/store/isam.h"

namespace tarq {

namespace {

bool hasSentinel(int unit) {
  std::string key(SENTINEL_KEY);
  std::string text(68, ' ');
  return READEXP(unit, key, text) == 0;
}

// Another run holds the experiment: this one stops before it reads or writes anything.
[[noreturn]] void inUse(const std::string& file) {
  writeLine(TERMOUT, " Experiment " + file + " is in use by another run");
  stop(StopKind::Failure, "Run terminated in STRTRN");
}

// Another program holds the experiment open and lets no one else write it (Windows).
[[noreturn]] void openElsewhere(const std::string& file) {
  writeLine(TERMOUT, " Experiment " + file + " is open in another program");
  stop(StopKind::Failure, "Run terminated in STRTRN");
}

// An experiment that is there but cannot be opened or looked at: the run stops with the system's
// reason and changes nothing. Such a file is never taken for a missing one.
[[noreturn]] void notAccessible(const std::string& file, int err, int unit) {
  writeLine(TERMOUT, " ERROR - File " + file + " is in error or else not accessible");
  IOERR(err, unit, file);
}

// A lock that cannot be taken for another reason than another run's: the run cannot keep a second
// run out, so it stops before it writes anything.
[[noreturn]] void lockRefused(const std::string& file, int err) {
  writeLine(TERMOUT, " *** ERROR - The experiment file " + file + " cannot be locked (" +
                         std::strerror(err) + ")");
  writeLine(TERMOUT, "     a second run could change it at the same time; nothing was changed.");
  stop(StopKind::Failure, " Run terminated in STRTRN");
}

// The answer of a lock attempt, one rule wherever the run locks its experiment: another run's lock
// (or, at a creation, another run's new file) stops the run as in use; a file that cannot be opened
// or looked at stops it as not accessible, or as open in another program; any other refusal of
// the lock stops it as a lock refused.
void checkLock(const std::string& file, int err, LockStep step, int unit) {
  if (err == 0) return;
  if (heldByAnotherRun(err, step)) return inUse(file);
  switch (step) {
    case LockStep::Open:
      if (err == EBUSY) return openElsewhere(file);
      return notAccessible(file, err, unit);
    case LockStep::Lock: return lockRefused(file, err);
    case LockStep::Look: return notAccessible(file, err, unit);
  }
}

// The name stood for another file, or for none, at every one of the first open's looks (or of its
// lock's): another program keeps replacing the file. The run has changed nothing.
[[noreturn]] void keptBeingReplaced(const std::string& file) {
  writeLine(TERMOUT, " *** ERROR - " + file +
                         " kept being replaced by another program: the run could not open it; "
                         "nothing was changed.");
  stop(StopKind::Failure, " Run terminated in STRTRN");
}

// Takes the run's lock on its experiment file (made, empty, when create) or stops the run as
// checkLock says. False only where a missing file is allowed (the first open, before the run has
// done anything): no file opens under the name.
bool lockExperiment(const std::string& file, bool create, int unit, bool missingAllowed = false) {
  LockStep step = LockStep::Open;
  const int err = lockRun(file, create, &step);
  if (missingAllowed && err == ENOENT && step == LockStep::Open) return false;
  if (missingAllowed && err == EBUSY && step == LockStep::Look) keptBeingReplaced(file);
  checkLock(file, err, step, unit);
  return true;
}

// A name that no file opens under although it is taken: a link to a file that does not exist.
[[noreturn]] void danglingLink(const std::string& file) {
  writeLine(TERMOUT, " *** ERROR - " + file + " is a link to a file that does not exist");
  stop(StopKind::Failure, " Run terminated in STRTRN");
}

// What the bytes of a file whose size is not a whole number of records hold.
enum class Tail {
  PartRecord,    // sound whole records, the VERSION record among them, and the start of another
  NoExperiment,  // no whole record, or whole records none of which is the VERSION record
  Other,         // anything else: left to the load, which refuses a damaged file, or to KORMIT,
                 // which may convert a file of another record layout
};

// What a file of 82-byte records and fewer bytes than a record after them is. Its whole records
// (82 bytes ending in CR LF) may stand in any order: compaction writes them in key order,
// "      DESCR " first. The tail is the start of a record when it holds no line end, but for the
// CR of a record cut short right before its LF.
Tail tailOf(std::string_view bytes) {
  const std::string_view records = bytes.substr(0, bytes.size() - bytes.size() % ISAM_RECLEN);
  if (records.empty()) return Tail::NoExperiment;
  bool version = false;
  for (std::size_t at = 0; at < records.size(); at += ISAM_RECLEN) {
    if (!wholeRecord(records.data() + at)) return Tail::Other;
    version = version || records.substr(at, VERSION_KEY.size()) == VERSION_KEY;
  }
  if (!version) return Tail::NoExperiment;
  const std::string_view rest = bytes.substr(records.size());
  const std::size_t cr = rest.find('\r');
  const bool partRecord = rest.find('\n') == std::string_view::npos &&
                          (cr == std::string_view::npos || cr == ISAM_RECLEN - 2);
  return partRecord && soundRecords(records) ? Tail::PartRecord : Tail::Other;
}

// Reads the whole file open on h when its size is not a whole number of records (and its whole
// records are no more than a keyed file holds); false, with nothing to cut, for any other. A size
// or bytes that cannot be read stop the run with the system's reason: a file whose state is not
// known is neither cut nor left to a load that would take it for a damaged one.
bool readTornFile(platform::FileHandle h, const std::string& file, int unit, std::string& bytes) {
  std::int64_t size = 0;
  if (const int err = platform::fileSize(h, size)) IOERR(err, unit, file);
  if (size % ISAM_RECLEN == 0 || size / ISAM_RECLEN > ISAM_MAXREC) return false;
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  if (const int err = platform::readAt(h, bytes, 0, got)) IOERR(err, unit, file);
  return got == bytes.size();
}

// A part record after no whole VERSION record: the file holds no experiment and stays as it is.
[[noreturn]] void notAnExperiment(const std::string& file) {
  writeLine(TERMOUT, " *** ERROR - The file " + file +
                         " is not an experiment: it holds no whole VERSION record");
  writeLine(TERMOUT, " *** Nothing was changed.");
  stop(StopKind::Failure, " Run terminated in STRTRN");
}

std::string bytesOf(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// " *** The file NAME.EXP ends in|ended in N bytes of a record cut short by an interrupted write"
std::string partRecordFound(const std::string& file, const char* tense, std::size_t tail) {
  return " *** The file " + file + " " + tense + " " + bytesOf(tail) +
         " of a record cut short by an interrupted write";
}

// A part record in a file that this run may not write: left for a run with write access.
[[noreturn]] void leaveForAWriter(const std::string& file, std::size_t tail) {
  writeLine(TERMOUT, partRecordFound(file, "ends in", tail) + ";");
  writeLine(TERMOUT,
            "     it cannot be written here. The next run with write access cuts them off; nothing "
            "was changed.");
  stop(StopKind::Failure, " Run terminated in STRTRN");
}

// Keeps the file as found (bytes, read through the run's own handle, never copied by its name)
// under the next free backup name, with its folder entry on the disk, before anything is cut: the
// name it is kept under. A file that holds a backup name already (an older backup, another
// program's file) is never touched: the next free name is taken. A backup that cannot be made
// stops the run and the file stays as found: a copy that failed goes, and a copy whose folder
// entry may not be on the disk is the run's own and goes again; one that cannot be removed is said
// to be there.
std::string keepAsFound(const std::string& name, const std::string& file, std::string_view bytes) {
  const std::size_t tail = bytes.size() % ISAM_RECLEN;
  std::string backup;
  bool stays = false;
  const int err = keepBytes(name, bytes, backup, stays);
  if (err == 0) return backup;
  const std::string cutShort = " *** ERROR - The file " + file + " ends in " + bytesOf(tail) +
                               " of a record cut short, and ";
  writeLine(TERMOUT, backup.empty() ? cutShort + "it cannot be kept: " + allBackupNamesTaken(name)
                                    : cutShort + "it cannot be kept as " + backup + " (" +
                                          std::strerror(err) + ")");
  writeLine(TERMOUT, stays ? " *** " + backup + " is there; nothing else was changed."
                           : " *** Nothing was changed.");
  stop(StopKind::Failure, " Run terminated in STRTRN");
}

// Cuts the file open on h back to its whole records and pushes the cut to the disk, then says so;
// the backup holds the file as found (bytes), and is said to only while its name still holds them:
// otherwise they are written under the next free backup name, or the run says that they could not
// be kept, and stops. A cut that fails, or whose flush fails, ends the run through IOERR after
// saying which of them failed. The name the file as found is kept under.
std::string cutOff(platform::FileHandle h, const std::string& name, const std::string& file,
                   std::string_view bytes, const std::string& backup, int unit) {
  const std::size_t tail = bytes.size() % ISAM_RECLEN;
  const int cut = platform::truncateFile(h, static_cast<std::int64_t>(bytes.size() - tail));
  const int flush = cut == 0 ? platform::syncFile(h) : 0;
  platform::closeFile(h);
  const std::string keptAs = stillKept(name, bytes, backup);
  const std::string kept = keptAs.empty() ? "The file as found could not be kept: another program "
                                            "took the name " +
                                                backup + "."
                                          : "The file as found is kept as " + keptAs + ".";
  if (cut != 0) {
    writeLine(TERMOUT, partRecordFound(file, "ends in", tail) + "; cutting them off failed.");
    writeLine(TERMOUT, "     " + kept);
    IOERR(cut, unit, file);
  }
  writeLine(TERMOUT, partRecordFound(file, "ended in", tail) + ";");
  if (flush != 0) {
    writeLine(TERMOUT, "     they were cut off, but the cut could not be flushed to the disk.");
    writeLine(TERMOUT, "     " + kept);
    IOERR(flush, unit, file);
  }
  writeLine(TERMOUT, "     they were dropped. " + kept);
  if (keptAs.empty()) stop(StopKind::Failure, " Run terminated in STRTRN");
  return keptAs;
}

// An experiment whose size is not a whole number of records, whose whole records are sound (82
// bytes ending in CR LF, no live key twice) with the VERSION record among them, wherever it
// stands, and after them fewer bytes than a record holds, none of them a line end: the rest of an
// append that was cut short (a power cut, or the undo of a failed write that failed too), which no
// run ever reported written. The file as found is kept under the next backup name, the rest is cut
// off, and the run goes on with every whole record; a file that cannot be written here is left for
// a run with write access. A file shorter than a record, or whose whole records hold no VERSION
// record, is no experiment and is refused as it is. Any other file is left as it is: its load
// refuses a damaged one. The run holds the file's lock. The backup's name once the file is cut,
// else empty.
std::string cutInterruptedAppend(const std::string& name, const std::string& file, int unit) {
  platform::FileHandle h = platform::kNoFile;
  bool writable = false;
  if (const int err = platform::openFile(file, platform::Create::No, h, writable)) {
    if (err == ENOENT) return {};  // the open that follows looks for it again
    notAccessible(file, err, unit);
  }
  // Only the locked file is read and cut: another one put under the name since is left to the open
  // that follows, which finds it and looks again.
  bool held = false;
  if (const int look = heldFileIs(file, h, held); look != 0 || !held) {
    platform::closeFile(h);
    if (look != 0) notAccessible(file, look, unit);
    return {};
  }
  std::string bytes;
  const Tail found = readTornFile(h, file, unit, bytes) ? tailOf(bytes) : Tail::Other;
  if (found != Tail::PartRecord) {
    platform::closeFile(h);
    if (found == Tail::NoExperiment) notAnExperiment(file);
    return {};
  }
  const std::size_t tail = bytes.size() % ISAM_RECLEN;
  if (!writable) {
    platform::closeFile(h);
    leaveForAWriter(file, tail);
  }
  return cutOff(h, name, file, bytes, keepAsFound(name, file, bytes), unit);
}

// Once the run has cut the part record off the file it holds, its name stands for another file, or
// for none: nothing found there is taken up in its place. The run stops as for a replaced file, and
// names the backup that holds the experiment as found.
[[noreturn]] void lostAfterTheCut(const std::string& file, int status, const std::string& backup) {
  const std::string kept = " *** The experiment as found is kept as " + backup;
  stopIfReplaced(status, file, " Run terminated in STRTRN", kept);
  writeLine(TERMOUT, removedDuringRun(file));
  writeLine(TERMOUT, kept);
  stop(StopKind::Failure, " Run terminated in STRTRN");
}

// Tells what the placing of a new experiment did, and stops the run where a step of it failed. A
// file of another's found where the run's own file should be, kept where it is or elsewhere, is
// named. A work file that is not the one the run made is never placed: nothing is created. Once
// the new file is in place it is told created, before a failure of the steps after it: the removal
// of the empty file's other name, or the flush of the folder's new entries.
void placed(const Placing& p, const std::string& name, const std::string& file,
            const std::string& work, int unit) {
  // One left under the work file's name would be cleared by the next creation: the user is told.
  const std::string moveIt =
      p.keptAs == work ? "; move it before " + file + " is created again" : std::string();
  const std::string kept =
      p.keptAs.empty() ? std::string()
      : p.keptAs != p.found
          ? " *** The file found under the name " + p.found + " is kept as " + p.keptAs + moveIt
          : " *** The file found under the name " + p.found + " is left there as it is" + moveIt;
  if (p.error != 0 && !kept.empty()) writeLine(TERMOUT, kept);
  if (p.noFreeName) {
    writeLine(TERMOUT,
              " *** ERROR - " + file + " cannot be put in place: " + allBackupNamesTaken(name));
    stop(StopKind::Failure, " Run terminated in STRTRN");
  }
  if (p.workTaken && p.error == EEXIST) {
    writeLine(TERMOUT, " *** ERROR - " + work +
                           (p.workWritten ? " was written into by another program"
                                          : " is not the work file this run made") +
                           ": the new experiment was not created.");
    stop(StopKind::Failure, " Run terminated in STRTRN");
  }
  if (p.error != 0) IOERR(p.error, unit, p.workTaken ? work : file);
  writeLine(TERMOUT, " The new experiment - " + name + " - has been created.");
  if (!kept.empty()) writeLine(TERMOUT, kept);
  if (p.workLeft != 0)
    writeLine(TERMOUT, " *** " + work + " could not be removed (" + std::strerror(p.workLeft) +
                           "): it is a second name of the new experiment " + file +
                           ", not a copy, and may be removed");
  if (p.flushError != 0) {
    writeLine(TERMOUT, " *** ERROR - " + file +
                           " is in place, but its folder entry could not be flushed to the disk (" +
                           std::strerror(p.flushError) + ")");
    stop(StopKind::Failure, " Run terminated in STRTRN");
  }
  if (p.removeError != 0) IOERR(p.removeError, unit, p.emptied);
}

// Creates the missing experiment file after asking: "     VERSION", the sentinel and the title.
// The three records are written whole to the work file NAME.NEW, pushed to the disk and put in
// place of an empty NAME.EXP that holds the run's lock, so the experiment exists complete or not
// at all and no file with data is replaced (placeNewFile; where the file system has no swap of two
// names, the empty file moves to the next free backup name for that instant). A second run finds
// the experiment in use. The title is asked before the work file is written, and the new
// experiment is told once it is there.
void createExperiment(const std::string& name, const std::string& file,
                      const std::string& directory, int& unit) {
  writeLine(TERMOUT, " Experiment - " + name + " - was not found in directory");
  writeLine(TERMOUT, " " + directory);
  if (askLetter("Do you wish to create it (Y/<N>)?", 1) != 'Y')
    stop(StopKind::UserEnd, "Run terminated in STRTRN");
  // The file is made and locked in one step: a run that made it first keeps it.
  lockExperiment(file, true, unit);
  const std::string work = name + ".NEW";
  LockStep step = LockStep::Open;
  if (const int err = makeWorkFile(work, &step)) {
    if (heldByAnotherRun(err, step)) inUse(file);
    IOERR(err, unit, work);
  }
  // The title goes into the work file too: a run that ends at the title question leaves no
  // experiment, so none is ever left without its title.
  std::string title(66, ' ');
  GETLIN(" Enter a title for this experiment|", title);
  // The work file is written only while it is still the empty file the run made: one that another
  // program wrote into while the title was asked is kept as it is, and nothing is created. Writes
  // after this one by a program that ignores the run's lock are not seen.
  std::int64_t size = 0;
  if (const int err = heldFileSize(work, size)) IOERR(err, unit, work);
  if (size != 0) placed(refuseWorkFile(work, backupNames(name), true), name, file, work, unit);
  // The work file is opened by its name only while the name stands for the file made: a file put
  // under the name since is never written, and is kept as a placing keeps it.
  int status = 0;
  OPNEXP("NEW", work, unit, status);
  if (status == EEXIST) placed(refuseWorkFile(work, backupNames(name)), name, file, work, unit);
  if (status != 0) IOERR(status, unit, work);
  WRITEXP(unit, SENTINEL_KEY, "  Last EXP file record");
  WRITEXP(unit, "      DESCR ", "  " + title);
  CLOSEXP(unit, "KEEP");
  placed(placeNewFile(work, file, backupNames(name)), name, file, work, unit);
  OPNEXP("SHARED", file, unit, status);
  stopIfReplaced(status, file, " Run terminated in STRTRN");
  if (status != 0) IOERR(status, unit, file);
}

// A file that holds no more than the start of a new experiment's first records (its VERSION
// record, whole or cut short, and perhaps part of the next): what a creation interrupted before
// the atomic creation was made leaves. Every complete experiment holds two records at least.
bool interruptedCreation(const std::string& file) {
  platform::FileHandle h = platform::kNoFile;
  bool writable = false;
  if (platform::openFile(file, platform::Create::No, h, writable) != 0) return false;
  bool held = false;  // another file put under the name since is left to the open that follows
  std::array<char, 2 * ISAM_RECLEN> bytes{};
  std::size_t got = 0;
  int err = heldFileIs(file, h, held);
  if (err == 0 && held) err = platform::readAt(h, bytes, 0, got);
  platform::closeFile(h);
  if (err != 0 || !held || got == 0 || got >= bytes.size()) return false;
  const std::string_view b(bytes.data(), got);
  if (b.substr(0, VERSION_KEY.size()) != VERSION_KEY.substr(0, got)) return false;
  constexpr std::size_t kRecord = ISAM_RECLEN;
  return got < kRecord || b.substr(kRecord - 2, 2) == "\r\n";
}

// What the look that follows a lock attempt found.
enum class Found {
  Missing,   // no experiment: nothing there, or the empty file of an interrupted creation
  Changing,  // a file other than the one the attempt saw (or none): locked and looked at again
  File,      // the locked file, to be opened
};

[[noreturn]] void leftByInterruptedCreation(const std::string& file) {
  writeLine(TERMOUT, " *** ERROR - The file " + file +
                         " was left by an interrupted creation of the experiment;");
  writeLine(TERMOUT, "     it holds no experiment and can be deleted.");
  stop(StopKind::Failure, " Run terminated in STRTRN");
}

// The look at the experiment that follows the lock attempt (locked: the attempt opened a file under
// the name and locked it). Only a name that stands for nothing, or for the empty file of an
// interrupted creation, is missing: a look that fails for another reason stops the run, and a
// locked file that the look does not find is looked at again, never taken for a missing one. A file
// that holds no more than the start of a new experiment stops the run; one that ends in a part
// record has it cut off first (cutKeptAs: the backup that holds it as found).
Found lookAt(const std::string& name, const std::string& file, bool locked, int unit,
             std::string& cutKeptAs) {
  const platform::FileStatus found = platform::fileStatus(file);
  if (found.error != 0 && found.error != ENOENT) notAccessible(file, found.error, unit);
  if (!locked) {
    // No file opened under the name: a link to nothing, nothing at all, or a file made since.
    if (found.danglingLink) danglingLink(file);
    return found.exists ? Found::Changing : Found::Missing;
  }
  if (found.error != 0) return Found::Changing;  // removed since, or a look that failed once
  if (!found.directory && found.size > 0 && interruptedCreation(file))
    leftByInterruptedCreation(file);
  if (found.regular) cutKeptAs = cutInterruptedAppend(name, file, unit);
  if (!found.directory && found.size == 0) return Found::Missing;
  return Found::File;
}

// Opens the locked experiment for reading, which loads it: its layout is checked and a damaged file
// stops the run. KORMIT first offers to reformat a file of another record layout (foreign): such a
// file is not opened here. Its layout is read, as the file is opened, only while the name stands
// for the file locked. 0; ENOENT when the file went since the look, EEXIST when another file took
// its name (it is locked and looked at again); any other failure stops the run.
int openFound(std::string_view program, const std::string& file, int unit, bool& foreign) {
  FileLayout layout = FileLayout::Own82;
  int status = eqPadded(program, "KORMIT") ? fileLayout(file, layout) : 0;
  foreign = status == 0 && layout != FileLayout::Own82;
  if (status == 0 && !foreign) OPNEXP("READ", file, unit, status);
  if (status != 0 && status != ENOENT && status != EEXIST) notAccessible(file, status, unit);
  return status;
}

// A file without the sentinel: only KORMIT may try to reformat it.
void refuseIncomplete(std::string_view program, const std::string& name, const std::string& file,
                      int& unit) {
  writeLine(TERMOUT, " *** ERROR - Experiment file is incomplete ***");
  if (!eqPadded(program, "KORMIT")) stop(StopKind::Failure, " Run terminated in STRTRN");
  if (askLetter("Do you wish to try reformatting it (Y/<N>)?", 1) != 'Y')
    stop(StopKind::Failure, "Run terminated in STRTRN");
  CLOSEXP(unit, "KEEP");
  int status = 0;
  CNVEXP(name, status);  // it converts only the file the run holds; the lock goes with it
  if (status == 0) {
    OPNEXP("READ", file, unit, status);
    stopIfReplaced(status, file, " Run terminated in STRTRN");
  }
  if (status != 0 || !hasSentinel(unit)) {
    writeLine(TERMOUT, " *** ERROR - Experiment file is still incomplete ***");
    stop(StopKind::Failure, " Run terminated in STRTRN");
  }
}

// SOLVAR needs a histogram whose status letter is blank or "D".
void checkLeastSquaresData(int unit) {
  int count = 0;
  HistTypes types;
  GETHTP(unit, count, types);
  for (int i = 0; i < count; ++i) {
    const std::string& type = types[static_cast<std::size_t>(i)];
    const char status = type.size() >= 4 ? type[3] : ' ';
    if (status == ' ' || status == 'D') return;
  }
  writeLine(TERMOUT, " *** ERROR - No data available for least squares");
  stop(StopKind::Failure, " Run terminated in STRTRN");
}

}  // namespace

RunStartState& runStart() {
  static RunStartState state;
  return state;
}

std::string experimentName(std::string_view given) {
  const std::size_t from = given.find_first_not_of(' ');
  if (from == std::string_view::npos) return {};
  given = given.substr(from);
  given = given.substr(0, given.find(' '));
  const std::size_t slash = given.rfind('/');
  const std::size_t last = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string name = std::string(given.substr(0, last)) + upcase(given.substr(last));
  const std::string_view stem = withoutExp(name);
  if (stem.size() <= last) return {};  // no name left in the last component
  return std::string(stem);
}

void GETEXP(std::string_view program, std::string& name, std::string& directory, bool& prompted) {
  const std::string given =
      argumentCount() >= 1 ? experimentName(argument(1).substr(0, 255)) : std::string();
  if (!given.empty()) {
    name = given;
    prompted = false;
  } else if (name.empty()) {
    const std::string prompt = "Enter the experiment name for " + std::string(rtrim(program));
    while (name.empty()) {
      std::string answer(255, ' ');
      GETSTR(prompt, 1, answer);
      name = experimentName(answer);
    }
    prompted = true;
  }
  std::error_code ec;
  directory = std::string(rtrim(std::filesystem::current_path(ec).string()));
}

void STRTRN(std::string_view program, std::string_view expMode, std::string_view listMode,
            int& expUnit, int& listUnit, int& termUnit) {
  termUnit = TERMOUT;
  RunStartState& run = runStart();
  GETEXP(program, run.name, run.directory, run.prompted);
  const std::string file = run.name + ".EXP";

  // The run's lock comes before the first open, so that the file opened is the one locked. A file
  // that changed between the lock attempt and the look, or went between the look and the open, is
  // locked and looked at again, a few times at most; but once the run has cut the file it holds,
  // no other file is taken up in its place.
  bool foreign = false;
  bool missing = false;
  std::string cutKeptAs;
  constexpr int kLooks = 8;
  for (int look = 1;; ++look) {
    const bool locked = lockExperiment(file, false, expUnit, true);
    const Found found = lookAt(run.name, file, locked, expUnit, cutKeptAs);
    if (found == Found::Missing) {
      missing = true;
      break;
    }
    if (found == Found::File) {
      const int status = openFound(program, file, expUnit, foreign);
      if (status == 0) break;
      if (!cutKeptAs.empty()) lostAfterTheCut(file, status, cutKeptAs);
    }
    if (look == kLooks) keptBeingReplaced(file);
  }
  if (missing && eqPadded(expMode, "NEW")) {
    createExperiment(run.name, file, run.directory, expUnit);
  } else if (missing) {
    if (eqPadded(expMode, "NOTNEEDED")) notAccessible(file, ENOENT, expUnit);
    writeLine(TERMOUT, " ERROR - File " + file + " does not exist - check your directory");
    IOERR(ENOENT, expUnit, file);
  } else {
    if (foreign || !hasSentinel(expUnit)) refuseIncomplete(program, run.name, file, expUnit);
    if (eqPadded(program, "SOLVAR")) checkLeastSquaresData(expUnit);
    if (eqPadded(expMode, "COPY")) {
      COPYEXP(expUnit, "KEEP");
    } else if (!eqPadded(expMode, "READ") && !eqPadded(expMode, "NOTNEEDED")) {
      CLOSEXP(expUnit, "KEEP");
      int status = 0;
      OPNEXP("SHARED", file, expUnit, status);
      stopIfReplaced(status, file, " Run terminated in STRTRN");
      if (status != 0) {
        writeLine(TERMOUT, " ERROR - File " + file +
                               " cannot be opened for update: " + std::strerror(status));
        stop(StopKind::Failure);
      }
    }
  }

  if (run.prompted || !eqPadded(listMode, "LIST")) {
    listUnit = termUnit;
    return;
  }
  // A listing that cannot be written is reported; the run goes on without it and ends with
  // status 1.
  FREUNT(listUnit);
  openGuarded(listUnit, run.name + ".LST", {OpenStatus::Append, Access::Sequential}, "listing");
}

}  // namespace tarq
