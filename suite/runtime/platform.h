// The platform seam of the run-time layer: every call the suite makes into the operating system
// (files, renames, links, file status, the program's own file, time, system commands, the
// terminal test, the run's lock, the standard streams) goes through these functions.
// platform_posix.cpp and platform_win32.cpp implement them; platform.cpp holds what is built on
// them alike for both. Apart from the two implementations, only suite/plot/winscreen.cpp (the
// Windows plot windows) includes an operating-system header.
//
// Errors are errno values (ENOENT, EEXIST, EACCES, EAGAIN, ENOSPC, EIO, ...) on every platform;
// the Windows implementation maps the system's error codes onto them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

namespace tarq::platform {

// The platform text written into page headers and history records, and the line end of the text
// files the programs write for people (listings, macro files, hardcopy).
#ifdef _WIN32
inline constexpr std::string_view kPlatformText = "Win32 6.0";
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kPlatformText = "Linux 6.0";
inline constexpr std::string_view kLineEnd = "\n";
#endif

// An open file: a descriptor on POSIX, a handle on Windows; kNoFile when none. Files are always
// binary: what is written is what lands on disk, on every platform.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

enum class Create {
  No,         // the file must exist
  Exclusive,  // the file must not exist; it is created
  IfMissing,  // an existing file is opened, a missing one created
};

// Opens path for reading and writing; where writing is refused (and the file is not being
// created, nor update asked for), for reading only, with writable false. With update, a refusal
// to write is the answer (EACCES, EROFS). 0 or an errno value.
int openFile(const std::string& path, Create create, FileHandle& file, bool& writable,
             bool update = false);
// Opens an existing file for reading only, whatever other programs do with it: on Windows a file
// that another program holds open and lets others read. 0 or an errno value.
int openFileForReading(const std::string& path, FileHandle& file);
// A scratch file in the temporary directory that disappears when it is closed or the process
// ends; name receives its path (for messages only).
int openScratchFile(FileHandle& file, std::string& name);
// The temporary directory in which openScratchFile makes its files, for messages: $TMPDIR or
// /tmp; on Windows the folder that %TMP% or %TEMP% names (empty when there is none).
std::string temporaryFolder();
int closeFile(FileHandle file);

// Positioned transfers, which leave no file position behind. readAt reads until buf is full or
// the file ends (done := the bytes read); writeAt writes all bytes. 0 or an errno value.
int readAt(FileHandle file, std::span<char> buf, std::int64_t offset, std::size_t& done);
int writeAt(FileHandle file, std::string_view bytes, std::int64_t offset);
int fileSize(FileHandle file, std::int64_t& size);
int truncateFile(FileHandle file, std::int64_t size);
// Pushes the file's data to the disk.
int syncFile(FileHandle file);
// Pushes the entries of the folder that holds path (the name of a file made or renamed there) to
// the disk; 0 where the system keeps names safe without it (Windows).
int syncFolder(const std::string& path);

// A binary C stream over an open file, for sequential transfers; closing the stream closes the
// file. nullptr on failure (the file is then closed).
std::FILE* openStream(FileHandle file, bool writable);
// Reads one line: its first keep characters (the line feed not counted) into line; the rest of a
// longer line is read past without being stored, and cut tells whether that happened. Reading
// stops once more than bound characters came without a line end: EOVERFLOW then (the stream
// stands inside the line). 0, -1 at the end of the stream, or an errno value.
int readStreamLine(std::FILE* stream, std::string& line, std::size_t keep, std::size_t bound,
                   bool& cut);
// Stream positions beyond 2 GB.
std::int64_t streamTell(std::FILE* stream);
int streamSeek(std::FILE* stream, std::int64_t offset);

// The run's lock on a file open on file: exclusive, taken without waiting; held until the file is
// closed or the process ends. It never blocks reading or writing the file's bytes through
// another handle of this process. 0, EAGAIN when another open of the file holds it, or an errno.
int lockFile(FileHandle file);
// Whether the open file is the one that path names now (not one renamed or replaced since): 0
// with same set, or why the look failed (an errno value: ENOENT when nothing has that name).
// heldFailed, when given, tells that the look at the open file itself failed: its errno (ENOENT
// included, as a lost network share can answer) then says nothing of the name.
int sameFile(FileHandle file, const std::string& path, bool& same, bool* heldFailed = nullptr);
// Whether two open handles stand for one file: 0 with same set, or why the look failed.
int sameFile(FileHandle a, FileHandle b, bool& same);
// Opens path as openFile does (no update asked), for the run's lock on it: EBUSY when another
// program holds the file open and lets no one else open it so (Windows' sharing violation).
int openFileForLock(const std::string& path, Create create, FileHandle& file, bool& writable);

struct FileStatus {
  bool exists = false;  // something has that name (a dangling link included)
  bool directory = false;
  bool regular = false;  // an ordinary file: no folder, device, pipe or socket (links followed)
  std::int64_t size = 0;
  std::time_t modified = 0;
  // Why the look at what the name stands for failed: 0 when it succeeded, ENOENT when nothing is
  // there (a dangling link included), another errno value when the file could not be looked at
  // (EIO, EACCES, ...): its state is then unknown, which is no answer that it is missing.
  int error = 0;
  bool danglingLink = false;  // a link whose target does not exist (the link itself looked at)
};
FileStatus fileStatus(const std::string& path);

int removeFile(const std::string& path);
// Gives a file a new name that no file has: EEXIST when one has it (nothing then changes). The
// new name is not pushed to the disk here (syncFolder; on Windows the rename writes through).
// Where the file system has no rename that refuses a taken name, a second link is made and the old
// name removed (a link refuses a taken name); where it has no links either, a rename follows a
// look that finds the new name free. fromLeft, when given, receives why the old name could not be
// removed after such a link (0 when it went): the file then has both names, and the answer is 0.
int renameNoReplace(const std::string& from, const std::string& to, int* fromLeft = nullptr);
// Moves whatever file the name from stands for at that instant to the free name to, so that no
// file that takes the name from is ever lost: EEXIST when to is taken (nothing then changes).
// Where the file system has no rename that refuses a taken name, a rename follows a look that
// finds to free (never a link and a removal of from, which would lose a file that took the name
// in between). The new name is not pushed to the disk here.
int moveToFreeName(const std::string& from, const std::string& to);
// Swaps the files that a and b name in one atomic step: 0; ENOTSUP where the file system (or the
// system) cannot, and nothing then changes; or another errno value.
int exchangeFiles(const std::string& a, const std::string& b);
// Gives the file at from the second name to (a hard link), never replacing a file: EEXIST when
// to exists; ENOTSUP (or another errno) when the file system has no links.
int hardLink(const std::string& from, const std::string& to);
// A copy of from under the new name to, never replacing a file (EEXIST), synced to the disk. A
// failed copy removes what it made of to; left, when given, tells whether that removal failed too
// and a part copy stays under the name.
int copyFile(const std::string& from, const std::string& to, bool* left = nullptr);
// A new file under the name to that holds bytes, never replacing a file (EEXIST), synced to the
// disk; a failed one goes again, left as for copyFile.
int writeNewFile(const std::string& to, std::string_view bytes, bool* left = nullptr);
// The backup form: a second link where the file system has links, else a copy (left as there).
int linkOrCopy(const std::string& from, const std::string& to, bool* left = nullptr);

// The path of the running program's file (empty when it cannot be found).
std::string programFile();
std::time_t currentTime();
// Local calendar time of t; false when it cannot be converted.
bool localTime(std::time_t t, std::tm& out);

// True when the standard input is a terminal (a console on Windows).
bool inputIsTerminal();
// Runs a command through the system's command interpreter (/bin/sh -c; cmd.exe /c) and waits for
// it. Its input is the null device when the standard input is not a terminal, so that it never
// eats the answers meant for the program. Its result is not looked at.
void runCommand(const std::string& command);
// A shared library loaded while the program runs (the plot library, loaded at the first screen
// plot so that runs without one never load it): its handle, or nullptr with the reason in error.
void* loadLibrary(const std::string& name, std::string& error);
// The address of a function the library exports, nullptr when it has none of that name.
void* librarySymbol(void* library, const char* name);
// Opens each of the standard input, output and error that is closed on the null device, so that
// no file the run opens takes its place.
void openClosedStandardStreams();
// True when the standard output should go out a line at a time: a terminal on POSIX systems. A
// Windows console takes each write on its own, slowly: false there, as for a file or a pipe.
bool outputShownByLine();

}  // namespace tarq::platform
