// Run-time layer: channels, FREUNT, direct records, text lines and the stop.
#include "suite/runtime/runtime.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "suite/runtime/format.h"
#include "suite/runtime/listing.h"
#include "suite/runtime/platform.h"
#include "suite/runtime/state.h"
#include "tests/suite/runtime/test_platform.h"
#include "tests/suite/store/store_fixture.h"

using namespace tarq;
namespace fs = std::filesystem;

using Runtime = tarq::test::StoreDir;

// What was written to a scratch stream standing in for the terminal; the stream is closed.
std::string drained(std::FILE* out) {
  std::rewind(out);
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(out);
  return text;
}

// Whether another process could take the lock on the file at path now.
bool anotherRunCanLock(const std::string& path) {
#ifdef _WIN32
  // A locked region belongs to its handle: a second open of the file stands for another run.
  platform::FileHandle file = platform::kNoFile;
  bool writable = false;
  if (platform::openFile(path, platform::Create::No, file, writable) != 0) return false;
  const bool locked = platform::lockFile(file) == 0;
  platform::closeFile(file);
  return locked;
#else
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

TEST_F(Runtime, RunLockHoldsTheFile) {
  const std::string exp = path("L.EXP"), other = path("M.EXP");
  std::ofstream(exp) << "old";
  std::ofstream(other) << "other";
  EXPECT_EQ(lockRun(path("missing.EXP")), ENOENT);
  ASSERT_EQ(lockRun(exp), 0);
  EXPECT_FALSE(anotherRunCanLock(exp));
  EXPECT_EQ(lockRun(exp), 0);  // this run holds it already
  // The channels of this run are not in the way.
  ASSERT_EQ(openUnit(11, exp, {OpenStatus::Old, Access::Direct, true, 1, true}), 0);
  EXPECT_EQ(writeRecord(11, 1, "O"), 0);
  closeUnit(11);
  // Locking another file moves the lock there.
  ASSERT_EQ(lockRun(other), 0);
  EXPECT_FALSE(anotherRunCanLock(other));
  EXPECT_TRUE(anotherRunCanLock(exp));
  // Creating: the file is made and locked; one that exists is not taken.
  EXPECT_EQ(lockRun(path("N.EXP"), true), 0);
  EXPECT_TRUE(fs::exists(path("N.EXP")));
  EXPECT_FALSE(anotherRunCanLock(path("N.EXP")));
  EXPECT_EQ(lockRun(exp, true), EEXIST);
  // A file that another run holds.
  platform::FileHandle held = platform::kNoFile;
  bool writable = false;
  ASSERT_EQ(platform::openFile(exp, platform::Create::No, held, writable), 0);
  ASSERT_EQ(platform::lockFile(held), 0);
  EXPECT_EQ(lockRun(exp), EAGAIN);
  platform::closeFile(held);
}

// A new file put in place never replaces one with data: only the empty file that holds the run's
// lock gives way, the name stays taken throughout, and the lock goes with the new file. Its work
// file is made locked, after a left-over one that no one holds; one that another run holds is that
// run's.
TEST_F(Runtime, PlacingANewFileReplacesOnlyTheEmptyLockedOne) {
  const std::string exp = path("P.EXP"), work = path("P.NEW"), aside = path("P.O01");
  const std::vector<std::string> asides = {aside, path("P.O02")};
  ASSERT_EQ(lockRun(exp, true), 0);
  std::ofstream(work) << "left over";
  ASSERT_EQ(makeWorkFile(work), 0);
  EXPECT_EQ(slurp(work), "");
  EXPECT_FALSE(anotherRunCanLock(work));
  std::ofstream(work) << "new";
  ASSERT_EQ(placeNewFile(work, exp, asides).error, 0);
  EXPECT_EQ(slurp(exp), "new");
  EXPECT_FALSE(fs::exists(work));
  EXPECT_FALSE(fs::exists(aside));
  EXPECT_FALSE(anotherRunCanLock(exp));
  // The locked file holds data now (another program wrote it): it stays.
  std::ofstream(work) << "newer";
  EXPECT_EQ(placeNewFile(work, exp, asides).error, EEXIST);
  EXPECT_EQ(slurp(exp), "new");
  EXPECT_EQ(slurp(work), "newer");
  // A file that is not the run's holds the name.
  const std::string other = path("Q.EXP");
  std::ofstream(other) << "data";
  EXPECT_EQ(placeNewFile(work, other).error, EEXIST);
  EXPECT_EQ(slurp(other), "data");
  EXPECT_EQ(slurp(work), "newer");

  // Data written to the held empty file before the new one takes its place: they stay in place,
  // named there, and the work file that the run made goes.
  const std::string held = path("R.EXP"), heldWork = path("R.NEW");
  ASSERT_EQ(lockRun(held, true), 0);
  ASSERT_EQ(makeWorkFile(heldWork), 0);
  std::ofstream(heldWork) << "new";
  std::ofstream(held) << "written meanwhile";
  const Placing written = placeNewFile(heldWork, held, {path("R.O01")});
  EXPECT_EQ(written.error, EEXIST);
  EXPECT_EQ(written.found, held);
  EXPECT_EQ(written.keptAs, held);
  EXPECT_EQ(slurp(held), "written meanwhile");
  EXPECT_FALSE(fs::exists(heldWork));
  // The second name that the file may have had for a moment is gone once the lock lets it go
  // (Windows removes a name of an open file at its close).
  ASSERT_EQ(lockRun(other), 0);
  EXPECT_FALSE(fs::exists(path("R.O01")));

  // A work file that another run holds is that run's: it stays as it is.
  std::ofstream(heldWork) << "another run's";
  platform::FileHandle theirs = platform::kNoFile;
  bool writable = false;
  ASSERT_EQ(platform::openFile(heldWork, platform::Create::No, theirs, writable), 0);
  ASSERT_EQ(platform::lockFile(theirs), 0);
  LockStep step = LockStep::Open;
  EXPECT_EQ(makeWorkFile(heldWork, &step), EAGAIN);
  EXPECT_EQ(step, LockStep::Lock);
  EXPECT_EQ(slurp(heldWork), "another run's");
  platform::closeFile(theirs);
}

// The work file takes the name only while it is still the file the run made and holds: a file put
// under the work file's name meanwhile (as by a rename over it) is never placed; it is kept under
// the first free backup name, and the name stays the run's empty file's, so that the next
// creation goes ahead.
#ifndef _WIN32  // Windows refuses to rename a file over one that is held open
TEST_F(Runtime, APlacingTakesOnlyTheRunsOwnWorkFile) {
  const std::string exp = path("W.EXP"), work = path("W.NEW");
  const std::vector<std::string> asides = {path("W.O01"), path("W.O02"), path("W.O03")};
  std::ofstream(asides[0]) << "older backup";
  ASSERT_EQ(lockRun(exp, true), 0);
  ASSERT_EQ(makeWorkFile(work), 0);
  std::ofstream(path("foreign")) << "another program's";
  fs::rename(path("foreign"), work);
  const Placing p = placeNewFile(work, exp, asides);
  EXPECT_EQ(p.error, EEXIST);
  EXPECT_TRUE(p.workTaken);
  EXPECT_EQ(p.found, work);
  EXPECT_EQ(p.keptAs, asides[1]);
  EXPECT_EQ(slurp(asides[1]), "another program's");
  EXPECT_EQ(slurp(asides[0]), "older backup");
  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(fs::file_size(exp), 0u);
  EXPECT_FALSE(anotherRunCanLock(exp));

  ASSERT_EQ(makeWorkFile(work), 0);
  std::ofstream(work) << "new";
  const Placing again = placeNewFile(work, exp, asides);
  EXPECT_EQ(again.error, 0);
  EXPECT_TRUE(again.keptAs.empty());
  EXPECT_EQ(slurp(exp), "new");
  EXPECT_EQ(slurp(asides[1]), "another program's");
  EXPECT_FALSE(anotherRunCanLock(exp));
}

// A file the run holds is opened by its name only while the name stands for it: a file put under
// the name since (as by a rename over it) is not opened, so nothing is read from it or written to
// it, and a name that went is not made again. A work file's name found so is refused as a placing
// refuses it: the file found is kept under the first free backup name.
TEST_F(Runtime, AnOpenByAHeldFilesNameFindsOnlyThatFile) {
  const std::string exp = path("H.EXP"), work = path("H.NEW"), kept = path("H.O01");
  const OpenSpec old{OpenStatus::Old, Access::Direct, true, 4, true};
  const OpenSpec unknown{OpenStatus::Unknown, Access::Direct, true, 4, true};
  const auto renameOver = [this](const std::string& name, const std::string& data) {
    std::ofstream(path("foreign")) << data;
    fs::rename(path("foreign"), name);
  };
  std::ofstream(exp) << "held";
  ASSERT_EQ(lockRun(exp), 0);
  ASSERT_EQ(openUnit(11, exp, old), 0);
  closeUnit(11);
  renameOver(exp, "data");
  for (const OpenSpec& spec : {old, unknown}) EXPECT_EQ(openUnit(11, exp, spec), EEXIST);
  EXPECT_FALSE(unitOpen(11));
  EXPECT_EQ(slurp(exp), "data");
  fs::remove(exp);
  EXPECT_EQ(openUnit(11, exp, unknown), ENOENT);
  EXPECT_FALSE(fs::exists(exp));
  // Another file under a name the run does not hold opens as ever.
  EXPECT_EQ(openUnit(11, path("other"), unknown), 0);
  closeUnit(11);

  ASSERT_EQ(lockRun(exp, true), 0);
  ASSERT_EQ(makeWorkFile(work), 0);
  ASSERT_EQ(openUnit(12, work, unknown), 0);
  closeUnit(12);
  renameOver(work, "another program's");
  EXPECT_EQ(openUnit(12, work, unknown), EEXIST);
  const Placing p = refuseWorkFile(work, {kept});
  EXPECT_EQ(p.error, EEXIST);
  EXPECT_TRUE(p.workTaken);
  EXPECT_EQ(p.found, work);
  EXPECT_EQ(p.keptAs, kept);
  EXPECT_EQ(slurp(kept), "another program's");
  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(fs::file_size(exp), 0u);
  EXPECT_FALSE(anotherRunCanLock(exp));
}
#endif

// The look at a file says why it failed: nothing there, a link to nothing, or a failure that
// leaves the file's state unknown.
TEST_F(Runtime, FileStatusSaysWhyTheLookFailed) {
  std::ofstream(path("plain")) << "x";
  EXPECT_EQ(platform::fileStatus(path("plain")).error, 0);
  const platform::FileStatus missing = platform::fileStatus(path("missing"));
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_FALSE(missing.exists);
  EXPECT_FALSE(missing.danglingLink);
  const platform::FileStatus through = platform::fileStatus(path("plain") + "/x");
  EXPECT_NE(through.error, 0);
  EXPECT_FALSE(through.exists);
#ifndef _WIN32
  EXPECT_EQ(through.error, ENOTDIR);
  fs::create_symlink(path("gone"), path("link"));
  const platform::FileStatus link = platform::fileStatus(path("link"));
  EXPECT_TRUE(link.exists);
  EXPECT_TRUE(link.danglingLink);
  fs::create_symlink(path("plain"), path("good"));
  EXPECT_FALSE(platform::fileStatus(path("good")).danglingLink);
  EXPECT_TRUE(platform::fileStatus(path("good")).regular);
#endif
}

#ifdef _WIN32
// A file symbolic link is looked at through to the file it leads to: its size is the file's, not
// the link's own 0; a link whose file is missing is dangling. Making a link needs the right to
// make one (or the developer mode); where the system makes none (Wine says it made one but does
// not), there is nothing to look at.
TEST_F(Runtime, FileStatusLooksThroughAFileSymbolicLink) {
  std::ofstream(path("target.EXP"), std::ios::binary) << std::string(82, 'x');
  const std::string link = path("link.EXP");
  CreateSymbolicLinkA(link.c_str(), "target.EXP", SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  const DWORD attributes = GetFileAttributesA(link.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    GTEST_SKIP() << "this system made no file symbolic link";
  const platform::FileStatus through = platform::fileStatus(link);
  EXPECT_EQ(through.error, 0);
  EXPECT_TRUE(through.regular);
  EXPECT_EQ(through.size, 82);
  fs::remove(path("target.EXP"));
  const platform::FileStatus dangling = platform::fileStatus(link);
  EXPECT_TRUE(dangling.exists);
  EXPECT_TRUE(dangling.danglingLink);
  EXPECT_EQ(dangling.error, ENOENT);
}
#endif

TEST_F(Runtime, FreeChannelSearch) {
  struct Case {
    int suggested, want;
  };
  for (const Case& c : {Case{5, 11}, Case{91, 11}, Case{0, 11}, Case{90, 90}, Case{30, 30}}) {
    int u = c.suggested;
    FREUNT(u);
    EXPECT_EQ(u, c.want) << c.suggested;
  }
  ASSERT_EQ(openUnit(20, path("a"), {}), 0);
  ASSERT_EQ(openUnit(21, path("b"), {}), 0);
  int u = 20;
  FREUNT(u);
  EXPECT_EQ(u, 22);
  EXPECT_EQ(unitName(21), path("b"));
  EXPECT_EQ(unitName(22), "");
  EXPECT_TRUE(unitOpen(5));
  EXPECT_TRUE(unitOpen(6));
}

TEST_F(Runtime, OpenStatuses) {
  EXPECT_EQ(openUnit(11, path("missing"), {OpenStatus::Old}), ENOENT);
  EXPECT_FALSE(unitOpen(11));
  ASSERT_EQ(openUnit(11, path("f"), {OpenStatus::New}), 0);
  EXPECT_EQ(writeLine(11, "one"), 0);
  closeUnit(11);
  EXPECT_EQ(openUnit(11, path("f"), {OpenStatus::New}), EEXIST);
  ASSERT_EQ(openUnit(11, path("f"), {OpenStatus::Append}), 0);
  EXPECT_EQ(writeLine(11, "two"), 0);
  closeUnit(11);
  EXPECT_EQ(slurp(path("f")), tarq::test::textLines("one\ntwo\n"));
  ASSERT_EQ(openUnit(11, path("f"), {OpenStatus::Unknown}), 0);
  std::string line;
  EXPECT_EQ(readLine(11, line), 0);
  EXPECT_EQ(line, "one");
  EXPECT_EQ(writeLine(11, "new"), 0);  // a write after a read ends the file there
  closeUnit(11);
  EXPECT_EQ(slurp(path("f")), tarq::test::textLines("one\nnew\n"));
  ASSERT_EQ(openUnit(11, path("f"), {OpenStatus::Old}), 0);
  EXPECT_EQ(closeUnit(11, CloseStatus::Delete), 0);
  EXPECT_FALSE(fs::exists(path("f")));
  ASSERT_EQ(openUnit(12, "", {OpenStatus::Scratch}), 0);
  EXPECT_EQ(writeLine(12, "scratch"), 0);
  EXPECT_EQ(rewindUnit(12), 0);
  EXPECT_EQ(readLine(12, line), 0);
  EXPECT_EQ(line, "scratch");
  EXPECT_EQ(readLine(12, line), -1);
  EXPECT_EQ(openUnit(5, path("x"), {}), EINVAL);
}

// A sequential file written from its start over a longer one ends at what was written: no stale
// tail of the old file stays behind (a hardcopy with the end of an earlier page would be spoilt).
TEST_F(Runtime, WritingOverALongerFileEndsItThere) {
  for (const OpenStatus status : {OpenStatus::Unknown, OpenStatus::Old}) {
    std::ofstream(path("long"), std::ios::binary)
        << "an earlier, longer first line\nsecond\nthird\n";
    ASSERT_EQ(openUnit(11, path("long"), {status}), 0);
    EXPECT_EQ(writeLine(11, "short"), 0);
    EXPECT_EQ(closeUnit(11), 0);
    EXPECT_EQ(slurp(path("long")), tarq::test::textLines("short\n"));
  }
}

TEST_F(Runtime, LinesLoseOneCarriageReturn) {
  std::ofstream(path("crlf"), std::ios::binary) << "a\r\nb\r\r\nc\n\r\nlast";
  ASSERT_EQ(openUnit(30, path("crlf"), {OpenStatus::Old}), 0);
  std::vector<std::string> lines;
  std::string line;
  while (readLine(30, line) == 0) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b\r", "c", "", "last"}));
}

TEST_F(Runtime, LinesAreKeptUpToTheirLimit) {
  // A line of 10 MB without a line end, lines around the limit with and without a CR.
  std::ofstream(path("long"), std::ios::binary) << "abcdef\r\nabcde\r\nabcdefg\r\nabcdefgh\n"
                                                << std::string(10 << 20, 'x') << "\nend";
  ASSERT_EQ(openUnit(30, path("long"), {OpenStatus::Old}), 0);
  std::vector<std::string> lines;
  std::string line;
  while (readLine(30, line, 6) == 0) {
    lines.push_back(line);
    EXPECT_LE(line.capacity(), 64u);  // the rest of a long line is never stored
  }
  EXPECT_EQ(lines,
            (std::vector<std::string>{"abcdef", "abcde", "abcdef", "abcdef", "xxxxxx", "end"}));
}

TEST_F(Runtime, LineLongerThanTheBoundIsNotRead) {
  // A line of exactly LINE_BOUND characters is read; one more character and the read stops with
  // a message naming the file.
  std::ofstream(path("bound"), std::ios::binary) << std::string(LINE_BOUND, 'x') << "\nend\n";
  std::ofstream(path("past"), std::ios::binary) << std::string(LINE_BOUND + 1, 'x') << "\nend\n";
  std::FILE* out = std::tmpfile();
  bindTerminal(nullptr, out);
  std::string line;
  ASSERT_EQ(openUnit(30, path("bound"), {OpenStatus::Old}), 0);
  EXPECT_EQ(readLine(30, line, 4), 0);
  EXPECT_EQ(line, "xxxx");
  EXPECT_EQ(readLine(30, line, 4), 0);
  EXPECT_EQ(line, "end");
  ASSERT_EQ(openUnit(31, path("past"), {OpenStatus::Old}), 0);
  EXPECT_EQ(readLine(31, line, 4), EOVERFLOW);
#ifndef _WIN32
  // Sources that never end a line: a device, and the terminal reading it.
  ASSERT_EQ(openUnit(32, "/dev/zero", {OpenStatus::Old}), 0);
  EXPECT_EQ(readLine(32, line), EOVERFLOW);
  std::FILE* zero = std::fopen("/dev/zero", "rb");
  ASSERT_NE(zero, nullptr);
  bindTerminal(zero, out);
  EXPECT_EQ(readLine(TERMIN, line), EOVERFLOW);
  bindTerminal(nullptr, out);
  std::fclose(zero);
#endif
  bindTerminal(nullptr, nullptr);
  const std::string shown = drained(out);
  const std::string tail = " is longer than 16777216 characters - reading stops\n";
  std::string want = " *** A line of " + path("past") + tail;
#ifndef _WIN32
  want += " *** A line of /dev/zero" + tail + " *** A line of the terminal input" + tail;
#endif
  EXPECT_EQ(shown, want);
}

// A read that fails in the middle of a line is an error, whatever part of the line came before
// it: the stream's buffer holds the start of a long line, and the descriptor under the stream is
// then made one that cannot be read, so that the read of the rest fails.
TEST_F(Runtime, AReadThatFailsInTheMiddleOfALineIsAnError) {
  std::ofstream(path("cut"), std::ios::binary) << "first\n" << std::string(600, 'x') << "\nlast\n";
  platform::FileHandle file = platform::kNoFile;
  ASSERT_EQ(platform::openFileForReading(path("cut"), file), 0);
  std::FILE* in = platform::openStream(file, false);
  ASSERT_NE(in, nullptr);
  static char buffer[300];
  ASSERT_EQ(std::setvbuf(in, buffer, _IOFBF, sizeof buffer), 0);
  std::string line;
  bool cut = false;
  ASSERT_EQ(platform::readStreamLine(in, line, 1000, LINE_BOUND, cut), 0);
  EXPECT_EQ(line, "first");
#ifdef _WIN32
  const int sink = _open(path("sink").c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, _S_IWRITE);
  ASSERT_GE(sink, 0);
  ASSERT_EQ(_dup2(sink, _fileno(in)), 0);
  _close(sink);
#else
  const int sink = ::open(path("sink").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(sink, 0);
  ASSERT_GE(::dup2(sink, ::fileno(in)), 0);
  ::close(sink);
#endif
  const int err = platform::readStreamLine(in, line, 1000, LINE_BOUND, cut);
  EXPECT_GT(err, 0) << "a line of " << line.size() << " characters was read";
  std::fclose(in);
}

TEST_F(Runtime, FileStatusTellsOrdinaryFiles) {
  std::ofstream(path("plain")) << "x";
  fs::create_directory(path("dir"));
  EXPECT_TRUE(platform::fileStatus(path("plain")).regular);
  EXPECT_FALSE(platform::fileStatus(path("dir")).regular);
  EXPECT_FALSE(platform::fileStatus(path("missing")).regular);
#ifdef _WIN32
  for (const char* device : {"NUL", "nul.txt", "COM1", "CONOUT$", "\\\\.\\NUL"}) {
    SCOPED_TRACE(device);
    EXPECT_FALSE(platform::fileStatus(device).regular);
  }
#else
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  for (const std::string& other : {std::string("/dev/zero"), path("fifo")}) {
    SCOPED_TRACE(other);
    EXPECT_TRUE(platform::fileStatus(other).exists);
    EXPECT_FALSE(platform::fileStatus(other).regular);
  }
#endif
}

#ifndef _WIN32  // a full disk is Linux's /dev/full
TEST_F(Runtime, GuardedOutputThatFailsIsReportedOnce) {
  // A full disk, a file that cannot be created (a directory stands in its place), and a good file.
  fs::create_directory(path("DIR.LST"));
  std::FILE* out = std::tmpfile();
  bindTerminal(nullptr, out);
  openGuarded(21, "/dev/full", {OpenStatus::Append}, "listing");
  openGuarded(22, path("DIR.LST"), {OpenStatus::Append}, "listing");
  openGuarded(23, path("ok.lst"), {OpenStatus::Append}, "listing");
  for (int i = 0; i < 3; ++i)
    for (int u : {21, 22, 23}) EXPECT_EQ(writeLine(u, "line " + std::to_string(i)), 0);
  flushAll();
  closeAll();
  bindTerminal(nullptr, nullptr);
  const std::string said = drained(out);
  // The file that cannot be created at its open, the full disk at its first line.
  EXPECT_EQ(said, " *** The listing " + path("DIR.LST") +
                      " cannot be written (Is a directory) - the run goes on without it\n"
                      " *** The listing /dev/full cannot be written (No space left on device) - "
                      "the run goes on without it\n");
  EXPECT_TRUE(outputLost());
  EXPECT_EQ(slurp(path("ok.lst")), "line 0\nline 1\nline 2\n");
  // The run ends with status 1 however it ends, and a normal end says in its last line that it
  // did not succeed, naming the first file lost.
  LSTCOM().program = "RUNTEST ";
  EXPECT_EXIT(
      stop(StopKind::Normal, "done"), ::testing::ExitedWithCode(1),
      "^ \\*\\*\\* RUNTEST ended with errors: the listing [^\n]*DIR\\.LST was not written\n$");
  resetRuntimeState();
}
#endif

#ifndef _WIN32
// A guarded file whose output fails only when the stop closes it: the run is ending, so the
// report does not say that it goes on without the file.
TEST_F(Runtime, AGuardedFileThatFailsAtTheStopIsNotSaidToBeLeftBehind) {
  const auto end = [] {
    bindTerminal(nullptr, stderr);
    LSTCOM().program = "RUNTEST ";
    openGuarded(21, "/dev/full", {OpenStatus::Append}, "listing");
    writeLine(21, "a buffered line");
    stop(StopKind::Normal, "done");
  };
  EXPECT_EXIT(end(), ::testing::ExitedWithCode(1),
              "^ \\*\\*\\* The listing /dev/full cannot be written \\(No space left on device\\)\n"
              " \\*\\*\\* RUNTEST ended with errors: the listing /dev/full was not written\n$");
}
#endif

#ifndef _WIN32
TEST_F(Runtime, WriteFailuresOfOtherFilesShowAtTheLatestAtTheCloseAndEndTheRunWithStatus1) {
  std::FILE* out = std::tmpfile();
  bindTerminal(nullptr, out);
  // A buffered line takes the bytes; the full disk shows when they are passed on.
  ASSERT_EQ(openUnit(24, "/dev/full", {OpenStatus::Old}), 0);
  EXPECT_EQ(writeLine(24, "a line"), 0);
  EXPECT_EQ(rewindUnit(24), ENOSPC);
  ASSERT_EQ(openUnit(25, "/dev/full", {OpenStatus::Old}), 0);
  EXPECT_EQ(writeLine(25, "a line"), 0);
  EXPECT_FALSE(outputLost());
  closeAll();
  bindTerminal(nullptr, nullptr);
  const std::string said = drained(out);
  EXPECT_EQ(
      said,
      " *** Input/output error  28 on channel 24, file /dev/full (No space left on device)\n"
      " *** Input/output error  28 on channel 25, file /dev/full (No space left on device)\n");
  EXPECT_TRUE(outputLost());
  LSTCOM().program = "RUNTEST ";
  EXPECT_EXIT(stop(StopKind::Normal, "done"), ::testing::ExitedWithCode(1),
              "^ \\*\\*\\* RUNTEST ended with errors: the file /dev/full was not written\n$");
  resetRuntimeState();
}

// A file's failure is told once, when it happens, with the system's reason: at a flush (the full
// disk shows when the buffered bytes are passed on) the run stops with status 1; a normal stop
// whose last close fails says nothing of success; a write after the failure gives its reason again.
TEST_F(Runtime, AFileFailureIsToldOnceWhenItHappens) {
  const std::string told =
      "^ \\*\\*\\* Input/output error  28 on channel 24, file /dev/full \\(No space left on "
      "device\\)\n$";
  const auto open = [] {
    bindTerminal(nullptr, stderr);
    ASSERT_EQ(openUnit(24, "/dev/full", {OpenStatus::Old}), 0);
    ASSERT_EQ(writeLine(24, "a line"), 0);
  };
  const auto flushThenStop = [&] {
    open();
    flushAll();
    std::fputs("the run went on\n", stderr);
    stop(StopKind::Normal, "done");
  };
  EXPECT_EXIT(flushThenStop(), ::testing::ExitedWithCode(1), told);
  const auto stopThere = [&] {
    open();
    stop(StopKind::Normal, "done");
  };
  // The program's name is not known here: the stop text's first word stands for it.
  EXPECT_EXIT(stopThere(), ::testing::ExitedWithCode(1),
              told.substr(0, told.size() - 1) +
                  " \\*\\*\\* done ended with errors: the file /dev/full was not written\n$");
  ASSERT_EQ(openUnit(24, "/dev/full", {OpenStatus::Old}), 0);
  EXPECT_EQ(writeLine(24, "a line"), 0);
  EXPECT_EQ(rewindUnit(24), ENOSPC);
  EXPECT_EQ(writeLine(24, "a further line"), ENOSPC);
  EXPECT_EQ(closeUnit(24), ENOSPC);
  resetRuntimeState();
}

TEST_F(Runtime, AFailedDirectWriteLeavesTheFileAsItWas) {
  const std::string r1 = std::string(80, '1') + "\r\n", r2 = std::string(80, '2') + "\r\n";
  ASSERT_EQ(openUnit(11, path("d"), {OpenStatus::Unknown, Access::Direct, true, 82}), 0);
  ASSERT_EQ(writeRecord(11, 1, r1), 0);
  ASSERT_EQ(writeRecord(11, 2, r2), 0);
  // A file size limit in the third record: the system writes what fits and then refuses.
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 200;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int appended = writeRecord(11, 3, std::string(80, '3') + "\r\n");
  // Records 2 and 3 in one transfer: record 2 is written, record 3 is cut short.
  const int gathered = writeRecords(11, 2, std::string(82, 'x') + std::string(82, 'y'));
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(appended, EFBIG);
  EXPECT_EQ(gathered, EFBIG);
  EXPECT_EQ(slurp(path("d")), r1 + r2);  // former length, former bytes
  EXPECT_EQ(closeUnit(11), 0);
}
#endif

TEST_F(Runtime, DirectRecordsReachTheFileAtOnce) {
  ASSERT_EQ(openUnit(11, path("d"), {OpenStatus::Unknown, Access::Direct, true, 82}), 0);
  EXPECT_EQ(writeRecord(11, 2, std::string("KEY") + std::string(77, ' ') + "\r\n"), 0);
  EXPECT_EQ(slurp(path("d")).size(), 164u);   // no close or flush needed
  EXPECT_EQ(writeRecord(11, 1, "short"), 0);  // blank-padded to the record length
  EXPECT_EQ(slurp(path("d")).substr(0, 82), "short" + std::string(77, ' '));
  EXPECT_EQ(writeRecord(11, 3, std::string(83, 'x')), EINVAL);
  long count = 0;
  EXPECT_EQ(recordCount(11, count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(recordCount(12, count), EINVAL);
  std::string buf(82, '\0');
  EXPECT_EQ(readRecord(11, 2, buf), 0);
  EXPECT_EQ(buf.substr(0, 3), "KEY");
  EXPECT_EQ(readRecord(11, 3, buf), -1);
  std::ofstream(path("d"), std::ios::binary | std::ios::app) << "partial";
  EXPECT_EQ(readRecord(11, 3, buf), -1);
  EXPECT_EQ(unitRecl(11), 82);
  ASSERT_EQ(openUnit(12, path("bin"), {OpenStatus::Unknown, Access::Direct, false, 8}), 0);
  EXPECT_EQ(writeRecord(12, 1, "ab"), 0);
  EXPECT_EQ(slurp(path("bin")), std::string("ab\0\0\0\0\0\0", 8));
}

TEST_F(Runtime, FormattedChannelIo) {
  ASSERT_EQ(openUnit(40, path("m"), {OpenStatus::Unknown}), 0);
  EXPECT_EQ(writeFmt(40, "(I3/A)", {7, "x"}), 0);
  EXPECT_EQ(rewindUnit(40), 0);
  int n = 0;
  std::string s(1, ' ');
  EXPECT_EQ(readFmt(40, "(I3/A)", {&n, &s}), 0);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(s, "x");
  EXPECT_EQ(readFmt(40, "(I3)", {&n}), -1);
}

TEST_F(Runtime, TerminalCanBeRebound) {
  std::FILE* in = tarq::test::scratchStream();
  std::FILE* out = tarq::test::scratchStream();
  std::fputs("answer\r\n", in);
  std::rewind(in);
  bindTerminal(in, out);
  std::string line;
  EXPECT_EQ(readLine(TERMIN, line), 0);
  EXPECT_EQ(writeText(TERMOUT, "prompt> "), 0);
  EXPECT_EQ(writeLine(TERMOUT, "done"), 0);
  bindTerminal(nullptr, nullptr);
  EXPECT_EQ(line, "answer");
  std::rewind(out);
  char buf[64] = {};
  ASSERT_NE(std::fgets(buf, sizeof buf, out), nullptr);
  EXPECT_STREQ(buf, "prompt> done\n");
  std::fclose(in);
  std::fclose(out);
}

// The terminal's output waits in its buffer, prompt included, until the terminal is read: then
// all of it goes out before the read.
TEST_F(Runtime, TerminalOutputGoesOutBeforeEachRead) {
  const std::string shown = path("terminal");
  std::FILE* out = std::fopen(shown.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::setvbuf(out, nullptr, _IOFBF, 1 << 16);
  std::FILE* in = tarq::test::scratchStream();
  std::fputs("answer\n", in);
  std::rewind(in);
  bindTerminal(in, out);
  EXPECT_EQ(writeLine(TERMOUT, " A line of the run"), 0);
  EXPECT_EQ(writeText(TERMOUT, " Enter the answer >"), 0);
  EXPECT_EQ(slurp(shown), "");
  std::string line;
  EXPECT_EQ(readLine(TERMIN, line), 0);
  EXPECT_EQ(slurp(shown), " A line of the run\n Enter the answer >");
  bindTerminal(nullptr, nullptr);
  std::fclose(in);
  std::fclose(out);
}

TEST_F(Runtime, StopStatusAndText) {
  EXPECT_EXIT(stop(StopKind::Failure, "Halt in X"), ::testing::ExitedWithCode(1),
              "^STOP Halt in X statement executed\n$");
  EXPECT_EXIT(stop(StopKind::UserEnd), ::testing::ExitedWithCode(0), "^$");
  EXPECT_EXIT(stop(StopKind::Normal, "done"), ::testing::ExitedWithCode(0),
              "STOP done statement executed");
}

#ifndef _WIN32
// A terminal that cannot be written (a full disk behind a redirect): the stop says so with the
// system's reason, and a normal end becomes a failed one whose last line says why, never that the
// run succeeded.
TEST_F(Runtime, ANormalEndAfterTheTerminalFailedSaysSo) {
  const auto end = [] {
    std::FILE* full = std::fopen("/dev/full", "w");
    std::setvbuf(full, nullptr, _IOFBF, 1 << 16);
    bindTerminal(nullptr, full);
    LSTCOM().program = "RUNTEST ";
    writeLine(TERMOUT, " The last line of the run");
    stop(StopKind::Normal, "RUNTEST run ended successfully");
  };
  EXPECT_EXIT(end(), ::testing::ExitedWithCode(1),
              "^ \\*\\*\\* The standard output cannot be written \\(No space left on device\\)\n"
              " \\*\\*\\* RUNTEST ended with errors: the standard output could not be written\n$");
}
#endif

TEST_F(Runtime, StopFlushesAndClosesChannels) {
  const std::string p = path("lst");
  EXPECT_EXIT(
      {
        openUnit(11, p, {OpenStatus::Unknown});
        writeLine(11, "buffered line");
        stop(StopKind::Failure);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(slurp(p), tarq::test::textLines("buffered line\n"));
}
