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

const std::string kSentinel = "ZZZZZZZZZZZZ";

bool hasSentinel(int unit) {
  std::string key = kSentinel;
  std::string text(68, ' ');
  return READEXP(unit, key, text) == 0;
}

// Another run holds the experiment: this one stops before it reads or writes anything.
[[noreturn]] void inUse(const std::string& file) {
  writeLine(TERMOUT, " Experiment " + file + " is in use by another run");
  stop(StopKind::Failure, "Run terminated in STRTRN");
}

// Creates the missing experiment file after asking: "     VERSION", the sentinel and the title.
// The first two records are written whole to the work file NAME.NEW, pushed to the disk and put
// in place by one atomic rename, so the experiment exists complete or not at all. Until then
// NAME.EXP is an empty file that holds the run's lock (an empty NAME.EXP is no experiment).
void createExperiment(const std::string& name, const std::string& file,
                      const std::string& directory, int& unit) {
  writeLine(TERMOUT, " Experiment - " + name + " - was not found in directory");
  writeLine(TERMOUT, " " + directory);
  if (askLetter("Do you wish to create it (Y/<N>)?", 1) != 'Y')
    stop(StopKind::UserEnd, "Run terminated in STRTRN");
  // The file is made and locked in one step: a run that made it first keeps it.
  if (const int err = lockRun(file, true); err == EAGAIN || err == EEXIST)
    inUse(file);
  else if (err != 0)
    IOERR(err, unit, file);
  const std::string work = name + ".NEW";
  if (const int err = platform::removeFile(work); err != 0 && err != ENOENT) IOERR(err, unit, work);
  int status = 0;
  OPNEXP("NEW", work, unit, status);
  if (status != 0) IOERR(status, unit, work);
  WRITEXP(unit, kSentinel, "  Last EXP file record");
  CLOSEXP(unit, "KEEP");
  if (const int err = replaceFile(work, file)) {
    platform::removeFile(work);
    IOERR(err, unit, file);
  }
  OPNEXP("SHARED", file, unit, status);
  if (status != 0) IOERR(status, unit, file);
  writeLine(TERMOUT, " The new experiment - " + name + " - has been created.");
  std::string title(66, ' ');
  GETLIN(" Enter a title for this experiment|", title);
  WRITEXP(unit, "      DESCR ", "  " + title);
}

// A file that holds no more than the start of a new experiment's first records (its VERSION
// record, whole or cut short, and perhaps part of the next): what a creation interrupted before
// the atomic creation was made leaves. Every complete experiment holds two records at least.
bool interruptedCreation(const std::string& file) {
  platform::FileHandle h = platform::kNoFile;
  bool writable = false;
  if (platform::openFile(file, platform::Create::No, h, writable) != 0) return false;
  std::array<char, 2 * ISAM_RECLEN> bytes{};
  std::size_t got = 0;
  const int err = platform::readAt(h, bytes, 0, got);
  platform::closeFile(h);
  if (err != 0 || got == 0 || got >= bytes.size()) return false;
  const std::string_view b(bytes.data(), got);
  const std::string_view key = "     VERSION";
  if (b.substr(0, key.size()) != key.substr(0, std::min(got, key.size()))) return false;
  constexpr std::size_t kRecord = ISAM_RECLEN;
  return got < kRecord || b.substr(kRecord - 2, 2) == "\r\n";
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
  CNVEXP(name, status);
  if (status == 0 && lockRun(file) == EAGAIN) inUse(file);  // the lock goes to the converted file
  if (status == 0) OPNEXP("READ", file, unit, status);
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

  // The run's lock comes before the first open, so that the file opened is the one locked.
  if (lockRun(file) == EAGAIN) inUse(file);
  const platform::FileStatus found = platform::fileStatus(file);
  if (found.exists && !found.directory && found.size > 0 && interruptedCreation(file)) {
    writeLine(TERMOUT, " *** ERROR - The file " + file +
                           " was left by an interrupted creation of the experiment;");
    writeLine(TERMOUT, "     it holds no experiment and can be deleted.");
    stop(StopKind::Failure, " Run terminated in STRTRN");
  }
  // Opening a file loads it, which checks its layout and stops on a damaged file; KORMIT first
  // offers to reformat a file of another record layout.
  FileLayout layout = FileLayout::Own82;
  const bool foreign =
      eqPadded(program, "KORMIT") && fileLayout(file, layout) == 0 && layout != FileLayout::Own82;
  int status = 0;
  // An empty file is no experiment: what a creation interrupted before its rename leaves.
  if (found.exists && !found.directory && found.size == 0)
    status = ENOENT;
  else if (!foreign)
    OPNEXP("READ", file, expUnit, status);
  const bool created = status != 0 && eqPadded(expMode, "NEW");
  if (created) {
    createExperiment(run.name, file, run.directory, expUnit);
  } else if (status != 0) {
    writeLine(TERMOUT,
              " ERROR - File " + file +
                  (eqPadded(expMode, "NOTNEEDED") ? " is in error or else not accessible"
                                                  : " does not exist - check your directory"));
    IOERR(status, expUnit, file);
  } else {
    if (foreign || !hasSentinel(expUnit)) refuseIncomplete(program, run.name, file, expUnit);
    if (eqPadded(program, "SOLVAR")) checkLeastSquaresData(expUnit);
    if (eqPadded(expMode, "COPY")) {
      COPYEXP(expUnit, "KEEP");
    } else if (!eqPadded(expMode, "READ") && !eqPadded(expMode, "NOTNEEDED")) {
      CLOSEXP(expUnit, "KEEP");
      OPNEXP("SHARED", file, expUnit, status);
      if (status != 0) {
        writeLine(TERMOUT, " ERROR - File " + file +
                               " cannot be opened for update: " + std::strerror(status));
        IOERR(status, expUnit, file);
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
