// Files and paths: whole-file reads and writes, deletion, existence tests, path parsing and
// comparison, command lines, and self-registration of COM libraries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <windows.h>

#include "uninstaller/support/listsut.h"

namespace tideout {

// Open modes, decoded bit by bit into the arguments of CreateFileA.
inline constexpr uint16_t fmRead = 0x001;
inline constexpr uint16_t fmWrite = 0x002;
inline constexpr uint16_t fmShareRead = 0x004;
inline constexpr uint16_t fmShareWrite = 0x008;
inline constexpr uint16_t fmOpenAlways = 0x010;  // else OPEN_EXISTING
inline constexpr uint16_t fmCreateNew = 0x020;   // wins over fmOpenAlways
inline constexpr uint16_t fmArchive = 0x040;
inline constexpr uint16_t fmHidden = 0x080;
inline constexpr uint16_t fmReadOnly = 0x100;
inline constexpr uint16_t fmSystem = 0x200;
// Bits 10..15: delete on close, sequential scan, random access, no buffering, overlapped, write
// through.
inline constexpr uint16_t fmLoadShared = 5;        // read an existing file, others may read
inline constexpr uint16_t fmUpdate = 31;           // read and write, shared, opened or created
inline constexpr uint16_t fmUpdateReadOnly = 287;  // as fmUpdate; a newly created file is read-only

// Seek origins of FileRead and FileWrite: neither bit seeks from the current position.
inline constexpr uint32_t foBegin = 1;
inline constexpr uint32_t foEnd = 2;

// The Windows error of the last failed open, read or write.
uint32_t& FileLastError();

// An open handle (a file, a mutex), closed when its owner goes; moved, never copied.
class THandle {
 public:
  THandle() = default;
  explicit THandle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  THandle(THandle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  THandle& operator=(THandle&& other) noexcept {
    if (this != &other) {
      Close();
      h_ = std::exchange(other.h_, nullptr);
    }
    return *this;
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  ~THandle() { Close(); }

  HANDLE Get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void Close() {
    if (h_) CloseHandle(std::exchange(h_, nullptr));
  }

 private:
  HANDLE h_ = nullptr;
};

HANDLE FileOpen(const std::string& path, uint16_t mode);  // INVALID_HANDLE_VALUE on failure
HANDLE FileFindFirst(const std::string& path,
                     WIN32_FIND_DATAA& record);  // INVALID_HANDLE_VALUE: nothing
// Reads or writes `count` bytes at `offset` from `origin`; the bytes moved, or -1 on failure.
int32_t FileRead(HANDLE h, void* buffer, int32_t count, int32_t offset, uint32_t origin);
int32_t FileWrite(HANDLE h, const void* buffer, int32_t count, int32_t offset, uint32_t origin);

// The whole file as a text; empty (and false) when it cannot be opened or read completely.
bool FileLoadStr(const std::string& path, uint16_t mode, std::string& out);
// The same through an open handle with read access, from the file's start.
bool FileLoadHandle(HANDLE h, std::string& out);
// Writes the text from the file's start and cuts the file there; false when it cannot.
bool FileSaveStr(const std::string& path, std::string_view text, uint16_t mode);
// Deletes a file, clearing its read-only attribute first; a failed delete restores the attributes.
// A link (IsLinkEntry) is deleted as itself (LinkDelete), never through it, and keeps its
// attributes.
bool FileDelete(const std::string& path);
// True when the path names an entry whose attributes (0 counts as 0x8000) share a bit with mask.
bool FileExistsAttr(const std::string& path, uint32_t mask);
// True only when the system answers that nothing of that name exists (no such file or path) and the
// path's drive or share is there. Anything there, a folder included, a drive or share that is not
// there (not connected, no medium), a path without a root, and a look that fails for another reason
// (a name too long for the ANSI calls, no right to look) give false.
bool FileGone(const std::string& path);
// FileGone for a path in UTF-16. A path as long as MAX_PATH is never gone: the ANSI calls cannot
// look at it, and the wide ones take it only with a prefix.
bool FileGoneWide(const std::wstring& path);
// The test FileExistsAttr makes on the attributes of the entry it finds: 0 (an entry without any
// attribute) counts as 0x8000.
bool AttrsMatch(uint32_t attrs, uint32_t mask);
inline constexpr uint32_t faFolder = 0x10;
inline constexpr uint32_t faFile = 0x80A7;

// ---- Links
// ---------------------------------------------------------------------------------------

// A link: a reparse point that stands for another name (a junction, a symbolic link; its tag marks
// a name surrogate, and a tag of 0, as Wine gives its host's links, counts as one). The links
// Windows keeps for the paths of older systems ("Documents and Settings") are hidden and system:
// they are no links here. Other reparse points (files kept in the cloud) are no links either.
bool IsLinkEntry(DWORD attributes, DWORD tag);

// Bits of PathLinks.
inline constexpr uint32_t plIsLink = 1;       // the path's own name is a link
inline constexpr uint32_t plThroughLink = 2;  // a folder on the way down, below the root, is one
inline constexpr uint32_t plCannotLook = 4;   // a name on the way down could not be looked at
// Looks at each name of an absolute path, from below its drive or share root down to its end, and
// stops at the first link or at the first name that is not there. `followed`, when given, is asked
// about each link met (its path as far as the link) and says whether the run follows it. A name
// that the system cannot look at for another reason than its absence (a path too long for the ANSI
// calls, no right to look) gives plCannotLook, as does a path without a root.
uint32_t PathLinks(std::string_view path,
                   const std::function<bool(const std::string& link)>& followed = {});
// True when the link can be deleted as a link: a handle opened on the name is the link's own (it
// reports the reparse point). Where the system opens what the link stands for (Wine), it cannot.
bool LinkDeletable(const std::string& path);
// Deletes a link itself, never what it stands for, through a handle that is the link's own
// (LinkDeletable); false when it cannot, or when the name is no reparse point.
bool LinkDelete(const std::string& path);

// ---- Paths
// ---------------------------------------------------------------------------------------

// PathPart flags.
inline constexpr uint32_t ppNoTrailingSep = 0x02;  // no trailing separator (a drive root keeps it)
inline constexpr uint32_t ppDropName = 0x20;       // the parent: drop the last component
inline constexpr uint32_t ppNoBareRoot = 0x40;     // a result that is only a root is empty
inline constexpr uint32_t ppParent = 0x62;
// PathCombine flags.
inline constexpr uint32_t pcNoTrailingSep = 0x02;
inline constexpr uint32_t pcTrailingSep = 0x04;

std::string PathFileName(std::string_view path);
void PathSplitExt(std::string& path, std::string& ext);
void PathRoot(std::string_view path, uint32_t flags, std::string& out);
void PathPart(std::string_view path, uint32_t flags, std::string& out);
void PathNormalize(std::string& path);
void PathCombine(std::string_view folder, std::string_view name, uint32_t flags, std::string& out);
void JoinPath(std::string_view folder, std::string_view name, std::string& out);

// PathRelation result bits and mode bits.
inline constexpr uint32_t prInside = 1;  // a equals b or lies inside it
inline constexpr uint32_t prEqual = 2;
inline constexpr uint32_t prEmpty = 4;  // both empty
inline constexpr uint32_t prmNoEqualBit = 1;
inline constexpr uint32_t prmEqualOnly = 2;
uint32_t PathRelation(std::string_view a, std::string_view b, uint32_t mode);
// Compare routine of the path list: 1 same path, 3 the item lies inside the pattern, else the order
// of the texts with case folded, a separating "/" read as "\" and one trailing separator ignored.
int32_t PathMatch(const char* item, int32_t itemLen, const char* pattern, int32_t patternLen,
                  uint32_t flags);
inline constexpr TListSyntax LstPaths{"\r\n", 0, PathMatch};
// The form in which two names of one file compare equal, as Windows resolves a name to its file:
// an absolute name in its full form ("/" and "\" alike, repeated separators one, "." and ".."
// steps taken, the trailing blanks and dots of its last name dropped), a name that holds a "~" (the
// mark of every short name Windows makes) in its long form while the file, or else its folder, is
// there, one trailing separator dropped, and every letter in upper case. A name that is not
// absolute, or holds a control character, is not resolved: only its case and separators are folded.
// A name in a device form ("\\?\C:\...", "\\.\C:\...", "\\?\UNC\server\share\...") is read as
// the plain path it stands for.
// Every decision about a shared count (which entry takes which item, which entries follow a
// decision, what a record takes out, what the guards see) asks this.
std::wstring FileKey(std::wstring_view path);
// FileKey with the letters in the case the name gives them: the file's full (and, for a short name,
// long) name as the system resolves it.
std::wstring FileSystemName(std::wstring_view path);
// Every letter of a text in upper case, as the invariant locale maps it.
std::wstring UpperText(std::wstring text);
// The forms in which the registry takes two names of a key, or of a value, as one: a key path (in
// the ANSI code page, its root name first) with every letter in upper case, a "/" right after the
// root name read as "\" and trailing separators dropped (a "/" further on is part of a key's
// name); a value name with every letter in upper case and nothing else changed (never read as a
// path).
std::wstring RegKeyIdentity(std::string_view key);
std::wstring RegValueIdentity(std::string_view name);
// Compare routine of the registry key list: two keys compared as the registry does
// (RegKeyIdentity), 1 for one key, else the order of their identities (a key inside another sorts
// after it).
int32_t RegKeyMatch(const char* item, int32_t itemLen, const char* pattern, int32_t patternLen,
                    uint32_t flags);
inline constexpr TListSyntax LstRegKeys{"\r\n", 0, RegKeyMatch};
// Compare routine of the registry entry list: the Key fields of two entries compared as the
// registry does (RegKeyIdentity), and when they name one key, their Name fields (RegValueIdentity);
// when either entry has no Key, the Name fields alone, as value names.
int32_t EntryKeyNameMatch(const char* item, int32_t itemLen, const char* pattern,
                          int32_t patternLen, uint32_t flags);
inline constexpr TListSyntax LstRegistryEntries{"\r\n", 0, EntryKeyNameMatch};

// Whether the character at i separates components of the path: "\" always, "/" too except in the
// key names of a registry path (after its root name), where the registry keeps it as part of a
// name.
bool PathSepAt(std::string_view path, size_t i);

// True for a valid absolute path: a drive or share root, a separator, valid components.
bool PathIsAbsolute(std::string_view path);

// FolderWalkUp flags.
inline constexpr uint32_t fwExcludeStop = 0x01;
inline constexpr uint32_t fwNoValidation = 0x80;
// Calls the handler with the path and each parent in turn, up to `stop`.
void FolderWalkUp(std::string_view path, std::string_view stop, uint32_t flags,
                  const std::function<bool(const std::string& path)>& handler);

// ---- Command lines and COM libraries
// -------------------------------------------------------------

// Splits a command line into the program path (quotes removed) and the argument text (one pair of
// enclosing quotes removed).
void CmdLineSplitText(std::string_view cmdLine, std::string& ownPath, std::string& args);
// The same for this process's own command line.
void CmdLineSplit(std::string& ownPath, std::string& args);
void MakeCommandLine(std::string_view path, std::string_view params, std::string& out);

// Progress bits of DllRegisterCall.
inline constexpr uint32_t drOleInitialised = 1;
inline constexpr uint32_t drLoadAttempted = 2;
inline constexpr uint32_t drEntryLookedUp = 4;
inline constexpr uint32_t drEntryCalled = 8;
struct TDllRegResult {
  int32_t result = 0;  // HRESULT of the entry point, or the failure's error code
  uint32_t progress = 0;
};
TDllRegResult DllRegisterCall(const std::string& path, bool doRegister);
// True only when the entry point was called and returned 0.
bool DllRegister(const std::string& path, bool doRegister);

}  // namespace tideout
