// Run-time layer: numbered channels (units) for the terminal and files, direct-access records,
// text lines, free channel search (FREUNT) and the stop that ends a run.
//
// How to use it:
//  - Channel 5 reads the terminal, channel 6 writes it (bindTerminal redirects both, for tests).
//  - Pick a channel with FREUNT (suggest 11..90; 30 for macro replay, 40 for macro recording,
//    11 for drawings, 50 for the hardcopy file), then openUnit(unit, path, {status, access,
//    ...}). openUnit returns 0 or the system's error number (errno); the caller reports it (IOERR).
//  - Sequential text: readLine (one trailing CR is always removed; -1 at end of file; at most the
//    columns asked for are kept, the rest of a longer line is skipped unread), writeLine
//    (adds the platform's line end on files, LF on the terminal), writeText (no line end: prompts).
//    Writing after reading or after rewindUnit drops the rest of the file, as a sequential write
//    does.
//  - Direct access: readRecord / writeRecord with record numbers from 1; writes go straight to the
//    file (a positioned write), so nothing is lost at a crash. A write that fails changes nothing:
//    the bytes it covered are put back and the file is cut back to its former length. A file
//    written to is pushed to the disk when its channel is closed (and its folder, when the open
//    made the file), so a run that ends has its records on the disk. A sequential file written to
//    and kept is pushed to the disk at its close too (listings, hardcopy, macro recordings).
//  - Every write, flush and close is checked: a sequential channel's first failed write is given
//    again by rewindUnit and closeUnit (and by each later write), and closeAll (so stop) reports a
//    failed close on the terminal (ioErrorText) and ends the run with status 1. Each file's
//    failure is reported once (firstReport).
//  - closeUnit(unit, CloseStatus::Delete) removes the file. unitName(unit) answers the file name
//    open on a channel (empty when none).
//  - openGuarded opens a written file whose loss the run survives (the listing): a failure to open,
//    write or close it is reported once on the terminal, the channel then drops its output and
//    the run ends with status 1 whichever way it ends.
//  - setArguments(argc, argv) in main makes the command line known (argumentCount, argument).
//  - stop(StopKind, text) flushes and closes every channel, writes "STOP <text> statement executed"
//    to stderr when the text is not empty and ends the process: status 0 for StopKind::Normal and
//    StopKind::UserEnd, 1 for StopKind::Failure.
#pragma once
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "suite/runtime/platform.h"

namespace tarq {

// The terminal's channels.
inline constexpr int TERMIN = 5;
inline constexpr int TERMOUT = 6;

enum class OpenStatus { Old, New, Unknown, Scratch, Append };
enum class Access { Sequential, Direct };
enum class CloseStatus { Keep, Delete };

struct OpenSpec {
  OpenStatus status = OpenStatus::Unknown;
  Access access = Access::Sequential;
  bool formatted = true;  // direct records: formatted ones are blank-padded, others zero-padded
  int recl = 0;           // record length in bytes, direct access only
  bool update = false;    // writable or refused (any output file): no fall-back to reading only
  bool input = false;     // an OLD file that is only read: opened for reading alone
};

// Connects a file to a channel (a channel already open is closed first). A scratch file is
// nameless: a path given with Scratch is only what unitName answers (for messages). 0, or an errno
// value: ENOENT for a missing OLD file, EEXIST for an existing NEW file, EINVAL for a bad channel
// or spec. A name under which the run holds a file (its lock, lockRun, or its work file,
// makeWorkFile) is opened only while it stands for that file: the open never makes the file
// (ENOENT), and a file found under the name instead is not opened (EEXIST). A NEW file, which the
// open makes, is no held one.
int openUnit(int unit, std::string_view path, const OpenSpec& spec);

// Opens a written file whose loss the run survives, such as the listing. The first open, write,
// flush or close of it that fails is reported once on the terminal (" *** The <what> NAME cannot
// be written (reason) - the run goes on without it"; at the stop without "- the run goes on ...",
// and " *** The <what> NAME could not be flushed to the disk (reason)" when all its output was
// written and only its push to the disk failed); from then on the channel takes output and
// drops it, and stop ends the run with status 1. Output is buffered: a full disk shows at the
// write that pushes the buffer to the file, at a flush or at the close. The channel is open on
// return whatever happened.
void openGuarded(int unit, std::string_view path, const OpenSpec& spec, std::string_view what);

// Makes an open channel a guarded one, as openGuarded does (the macro recording): what names the
// file in the report.
void guardUnit(int unit, std::string_view what);

// True when a file could not be written in this run: a guarded one, or one whose failure
// reportFailure reported (until the run state is reset, state.h).
bool outputLost();

// The report of an input/output error: the error number, the channel, the file (when known) and
// the system's reason, as " *** Input/output error  28 on channel 14, file A.EXP (No space left
// on device)".
std::string ioErrorText(int status, int unit, std::string_view file);
// Writes that report on the terminal and makes the run end with status 1, without stopping it.
// A file whose failure was reported before is not reported again.
void reportFailure(int status, int unit, std::string_view file);
// Notes that the failure of file (open on unit) is being reported: true the first time, false
// when it was reported before, so that each file's failure is told once (IOERR, reportFailure,
// the closes at the stop). True for a file that is not open on unit.
bool firstReport(int unit, std::string_view file);
// Makes the run end with status 1 for a file that could not be made or written, whose failure
// the caller reported in its own words; what names the file for the last line of a normal end
// that this turns into a failed one ("the macro file M.MAC": "... was not written").
void markOutputLost(std::string_view what = {});

// Disconnects a channel; a channel that is not open is left alone. A file written to and kept goes
// to the disk first, with its folder entry when the open made the file. 0 or an errno value: a
// failed flush, close or push to the disk, or the first write that failed on the channel.
int closeUnit(int unit, CloseStatus status = CloseStatus::Keep);

// True for the terminal channels and for every channel with a file open on it.
bool unitOpen(int unit);

// The name of the file open on a channel, as it was given to openUnit (empty when none).
std::string unitName(int unit);

// The record length of a direct-access channel (0 otherwise).
int unitRecl(int unit);

// FREUNT: a suggested number outside 11..90 becomes 11; then the first number from there upward
// on which no file is open.
void FREUNT(int& unit);

// Pushes the data written on a channel to the disk, with its folder entry when the open made the
// file: 0 or an errno value. A direct-access file is not pushed again at its close unless it is
// written to after this.
int syncUnit(int unit);

// Direct access. readRecord fills buf (its size should be the record length) from record rec:
// 0 read, -1 the record is not (completely) in the file, or an errno value.
int readRecord(int unit, long rec, std::span<char> buf);
// writeRecord writes bytes as record rec, padded to the record length: 0 or an errno value
// (EINVAL when the bytes are longer than a record).
int writeRecord(int unit, long rec, std::string_view bytes);
// Writes bytes, a whole number of records, as records first, first + 1, ... in one transfer, for
// files whose records may be gathered (the reflection files): 0 or an errno value.
int writeRecords(int unit, long first, std::string_view bytes);
// Reads as many whole records as buf holds, from record first on: got := the number of whole
// records read (fewer at the end of the file). 0 or an errno value.
int readRecords(int unit, long first, std::span<char> buf, long& got);
// Number of whole records in the file on a direct-access channel: 0 or an errno value (EINVAL
// when the channel is not one, or the system's reason when the file's size cannot be read).
int recordCount(int unit, long& count);

// Sequential text. readLine: 0 a line read (one trailing CR removed), -1 end of file, or an errno.
// Only the first limit characters of a line are kept; the rest of a longer line is read past
// without being stored, so a long line costs no memory. A line longer than LINE_BOUND characters
// is not read: the read stops there with a message on the terminal naming the file and answers
// EOVERFLOW, so that a source without line ends (a device, a pipe) never holds the run.
inline constexpr std::size_t LINE_LIMIT = 65536;
inline constexpr std::size_t LINE_BOUND = std::size_t{16} << 20;
int readLine(int unit, std::string& line, std::size_t limit = LINE_LIMIT);
// writeLine writes the text and the line end (CR LF in files on Windows, else LF); writeText writes
// the text alone (a prompt). The terminal's output is flushed by every read of the terminal.
int writeLine(int unit, std::string_view text);
int writeText(int unit, std::string_view text);
// Back to the start of a sequential file: buffered output goes to the file first; 0 or an errno
// value (a failed write or seek).
int rewindUnit(int unit);
// Pushes buffered output of one channel, or of every channel, to the system. A file that fails
// there is reported at once (IOERR) and the run stops; a guarded file's failure is handled as at
// its writes.
void flushUnit(int unit);
void flushAll();
// Closes every file channel with KEEP (scratch files disappear) and flushes the terminal; a close
// that fails is reported (reportFailure) unless the file's failure was reported before. False
// when a close failed.
bool closeAll();

// The run's command line: the program's main hands it over once (tests set their own).
// argumentCount() counts the arguments after the program name; argument(n) is argument n from 1,
// empty when there is none.
void setArguments(int argc, const char* const* argv);
int argumentCount();
std::string argument(int n);

// Buffers the standard output in 64 KiB. A POSIX terminal gets each line as it is written (line
// buffering), so that nothing the user would have seen waits in the buffer when the run is
// interrupted. A Windows console (which takes each write on its own, slowly) and output redirected
// to a file or pipe get the run's text in few writes (full buffering): it goes out at each read of
// the terminal (readLine on channel 5), at flushUnit(TERMOUT) and flushAll (before a plot window
// opens or waits for a key, before text goes to the error stream), at the stop, and when the
// buffer is full. Called in a program's main before anything is written.
void bufferTerminal();

// Redirects the terminal channels (nullptr restores stdin/stdout). Meant for tests.
void bindTerminal(std::FILE* in, std::FILE* out);

// Opens each of the standard input, output and error that is closed on the null device, so that no
// file the run opens takes its number (a closed input then reads as an empty one). Called first
// thing in a program's main.
void openClosedStandardStreams();

// The run's lock on its experiment file: exclusive, taken without waiting, held until the process
// ends, and never in the way of this process's own channels on the file. 0 (also when the run
// holds the file already); EAGAIN when another run holds it; ENOENT when the file is missing
// (create: the file is made empty and locked, and EEXIST answers when another run made it first);
// or another errno value. Locking another file moves the run's lock there once it is taken.
// step, when given, receives where a failed attempt stopped: at the file's open (the file cannot
// be opened, or is missing), at its lock, or at a look that compares the run's lock with the name
// (the look failed, or the file went; EBUSY where it was replaced or removed at every attempt).
enum class LockStep { Open, Lock, Look };
int lockRun(std::string_view path, bool create = false, LockStep* step = nullptr);
// Whether the run holds its lock on a file (lockRun).
bool runLockHeld();
// Whether a failed lock attempt means that another run holds the file: its lock was refused, or a
// creation found the file made by another run first. Any other failure is the file's own.
bool heldByAnotherRun(int err, LockStep step);
// Makes the work file at path for a new file, empty and locked by this run until placeNewFile
// puts it in place. A work file that an interrupted run left there goes first; one that another
// run holds is that run's. 0; EAGAIN (step Lock) when another run holds the file there; EEXIST
// (step Open) when another run made it first; or another errno value, step as for lockRun.
int makeWorkFile(std::string_view path, LockStep* step = nullptr);
// What placeNewFile did. Until the new file is in place, error says why it is not, and nothing
// with data was replaced; once it is, the run holds its lock, and the steps after it may fail.
struct Placing {
  int error = 0;            // why the new file is not in place; 0 once it is
  bool noFreeName = false;  // every name given to move the empty file aside was taken
  // The work file's name stood for another file than the one the run made, or could not be looked
  // at: nothing was placed.
  bool workTaken = false;
  // A file other than the run's own found where the run's file should be: under the name in place
  // of the empty file (or the empty file itself, once data were written into it), under the work
  // file's name, or under the empty file's other name once the new file is in place. found is the
  // name it stood under, keptAs where it is now (the same name when it stays there).
  std::string found;
  std::string keptAs;
  std::string emptied;  // the empty file's other name once the new file is in place
  int removeError = 0;  // why that name could not be removed
  int flushError = 0;   // why the folder's new entries could not be pushed to the disk
  // Why the work file's name could not be removed once a link gave the new file its name (where
  // the file system has no rename that refuses a taken name): the new file then has both names.
  int workLeft = 0;
  // The work file the run made held data before the run wrote it: another program wrote them.
  bool workWritten = false;
};
// Puts the new file from in place under the name to, never replacing a file with data. When the
// run's lock is on to (the empty file that keeps the name while the new file is made), only that
// file, still empty, gives way: in one atomic swap of the two names where the file system has it,
// else it moves to the first free one of asides and the new file takes the name by a rename that
// refuses a taken one. Without the lock on to, that rename refuses any file there. The new file
// is locked before it takes the name (makeWorkFile), takes it only while from still stands for
// it, and the run holds its lock on every path. A placing that fails leaves to as it was, and
// removes the work file that makeWorkFile made while it is still there; a file found under the
// name is put back, or kept where it is. The empty file's other name goes only while it stands for
// the run's empty file. A file of another's found under the work file's name is kept under the
// first free one of asides. replacing: the run's file under to is an experiment whose bytes the
// caller has kept already (its backup); it gives way whatever it holds, checked as the run's own
// file in place of the empty one, and its other name goes while it still stands for it.
Placing placeNewFile(std::string_view from, std::string_view to,
                     const std::vector<std::string>& asides = {}, bool replacing = false);
// Lets the work file that makeWorkFile made go: removed while its name still stands for it (a
// file found there instead stays), and its lock released.
void dropWorkFile(std::string_view path);
// The answer for a work file whose name an open found standing for another file (openUnit's
// EEXIST), or, written, for the run's own work file found holding data before the run wrote it:
// the file under the name is kept under the first free one of asides (or stays where it cannot
// move), the run lets its own work file go, and the placing is refused as placeNewFile refuses it.
Placing refuseWorkFile(std::string_view path, const std::vector<std::string>& asides,
                       bool written = false);
// Whether the file open on file is the one the run holds under path (as openUnit checks it): 0
// with same set (true where the run holds no file under path), or why the look failed.
int heldFileIs(std::string_view path, platform::FileHandle file, bool& same);
// The size of the file the run holds under path (its experiment, or its work file), looked at
// through the run's own handle: 0, why the look failed, or EINVAL where it holds no file there.
int heldFileSize(std::string_view path, std::int64_t& size);
// The lines that say the run's experiment was replaced, or removed or renamed, under its name by
// another program: " *** ERROR - X.EXP was replaced by another program during the run: this run's
// changes are not in it"; " *** ERROR - X.EXP was removed or renamed by another program ...".
std::string replacedDuringRun(std::string_view file);
std::string removedDuringRun(std::string_view file);

// How a run ends and with which exit status.
enum class StopKind {
  Normal,   // the run did its job: status 0
  UserEnd,  // the user chose to end (QUIT, X, declined to create): status 0
  Failure,  // key error, input/output error, end of input, programmer error, halts: status 1
};
int exitStatus(StopKind kind);

// Flushes and closes every channel, writes "STOP <text> statement executed" to stderr when text is
// not empty, and ends the process with the status of kind (1 whatever kind when a guarded file or
// the standard output could not be written). A normal end whose last flush or close of a file
// fails, or after a file or the standard output could not be written, becomes a failed one: its
// text is replaced on stderr by one last line that names the program and the first file lost and
// what failed of it (" *** VELNOR ended with errors: the listing X.LST was not written", "... the
// file X.EXP could not be flushed to the disk"). A run says it succeeded only when every file it
// wrote is on the disk, and only while the name of the file it holds locked (lockRun) still stands
// for that file: one replaced, removed or not to be looked at by then is said on the terminal, and
// the end is a failed one.
// Routines registered with beforeStop run first, once each (they write out what a layer above has
// gathered).
[[noreturn]] void stop(StopKind kind, std::string_view text = {});
void beforeStop(void (*routine)());

// For fuzz targets that call routines which may stop: the hook runs in stop after the channels
// are closed, in place of the text and the end of the process; it must not return (it throws).
// nullptr restores the normal end.
using StopHook = void (*)(StopKind kind, std::string_view text);
void setStopHook(StopHook hook);

}  // namespace tarq
