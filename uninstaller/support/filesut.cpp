// Files and paths: whole-file reads and writes, deletion, existence tests, path parsing and
// comparison, command lines, and self-registration of COM libraries.
#include "uninstaller/support/filesut.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include <ole2.h>

#include "uninstaller/support/regut.h"

namespace tideout {

namespace {

inline bool IsSep(char c) { return c == '\\' || c == '/'; }

inline bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Characters that never stand inside a component name (besides the separators).
inline bool IsInvalidNameChar(char c) {
  // Bytes above 127 pass, so names in the ANSI code page are accepted. The wildcards "*" and "?"
  // pass too.
  auto u = static_cast<unsigned char>(c);
  return (u >= 1 && u <= 31) || c == '<' || c == '>' || c == '|' || c == '"' || c == ':';
}

// Where the root name of a registry path ends ("HKEY_CURRENT_USER", followed by "\" or "/"), or
// npos for a path of any other kind. After the root only "\" separates keys: the registry library
// keeps a "/" there as part of a key's name (keys such as text/plain exist).
size_t RegistryRootEnd(std::string_view p) {
  // Without a separator the whole text is the candidate for the root name; a leading separator
  // gives 0 and rules a registry path out at once. "HKEY_CURRENT_USER\Software" gives 17.
  const size_t e = std::min(p.find_first_of("\\/"), p.size());
  if (e == 0 || KwdLookup(p.substr(0, e), RegRootTable(), 0) == 0) return std::string_view::npos;
  return e;
}

// Whether p[i] separates components, given where p's registry root ends (npos: no registry path).
inline bool SepAt(std::string_view p, size_t i, size_t regRoot) {
  return p[i] == '\\' || (p[i] == '/' && (regRoot == std::string_view::npos || i == regRoot));
}

bool ValidName(std::string_view name) {
  return std::none_of(name.begin(), name.end(), IsInvalidNameChar);
}

// A path taken apart: root (drive "C:" or share "\\srv\share"), whether a separator follows the
// root (or leads a root-relative path), and the non-empty components.
struct ParsedPath {
  bool valid = false;
  bool drive = false;
  bool unc = false;
  bool rootSep = false;
  bool trailingSep = false;
  size_t rootLen = 0;
  std::vector<std::pair<size_t, size_t>> comps;  // (start, length)

  bool DriveRelative() const { return drive && !rootSep; }
  bool Absolute() const { return valid && (drive || unc) && rootSep; }
};

// Early returns leave valid false although drive, unc or some components may already be set, so
// callers test valid before they use the rest. "C:\App\x.txt" gives rootLen 2, rootSep true, the
// components (3, 3) and (7, 5) and no trailingSep.
ParsedPath Parse(std::string_view p) {
  ParsedPath r;
  if (p.empty()) return r;
  size_t pos = 0;
  if (p.size() >= 2 && IsLetter(p[0]) && p[1] == ':') {
    r.drive = true;
    pos = 2;
  } else if (p.size() >= 2 && IsSep(p[0]) && IsSep(p[1])) {
    size_t s = 2;
    size_t e = s;
    while (e < p.size() && !IsSep(p[e])) ++e;
    std::string_view server = p.substr(s, e - s);
    if (server.empty() || !ValidName(server) || e >= p.size()) return r;
    s = e + 1;
    e = s;
    while (e < p.size() && !IsSep(p[e])) ++e;
    std::string_view share = p.substr(s, e - s);
    // The ":" that ValidName refuses also keeps device forms out: in "\\?\C:\App" the server reads
    // as "?" and the share as "C:", so the path stays invalid.
    if (share.empty() || !ValidName(share)) return r;
    r.unc = true;
    pos = e;
  }
  r.rootLen = pos;
  if (pos < p.size() && IsSep(p[pos])) r.rootSep = true;
  // Looked up once for the whole path, since SepAt needs it at each character.
  // "HKEY_CURRENT_USER/text/plain" splits into two components, the root name and "text/plain".
  const size_t regRoot = RegistryRootEnd(p);
  while (pos < p.size()) {
    while (pos < p.size() && SepAt(p, pos, regRoot)) ++pos;
    size_t s = pos;
    while (pos < p.size() && !SepAt(p, pos, regRoot)) ++pos;
    if (pos > s) {
      std::string_view name = p.substr(s, pos - s);
      if (!ValidName(name)) return r;
      r.comps.emplace_back(s, pos - s);
    }
  }
  // A bare root such as "C:\" has no components and so no trailing separator here; rootSep records
  // that one.
  r.trailingSep = !r.comps.empty() && SepAt(p, p.size() - 1, regRoot);
  r.valid = true;
  return r;
}

// The form in which the path lists (folders, registry keys) compare paths: lower-case ASCII, a "/"
// that separates as "\", one trailing separator removed. Files compare by FileKey.
std::string ListPathKey(std::string_view p) {
  const size_t regRoot = RegistryRootEnd(p);
  std::string k(p);
  for (size_t i = 0; i < k.size(); ++i) {
    char& c = k[i];
    if (c == '/' && SepAt(p, i, regRoot))
      c = '\\';
    else if (c >= 'A' && c <= 'Z')
      c = char(c + 32);
  }
  // A drive root loses its separator too: "C:\" becomes "c:", and KeyInside then finds "c:\app"
  // inside it because a separator follows the prefix.
  if (!k.empty() && k.back() == '\\') k.pop_back();
  return k;
}

// Both texts must be ListPathKey forms. The separator required after the prefix keeps "c:\app2"
// from counting as inside "c:\app"; equal keys are not inside one another.
bool KeyInside(const std::string& a, const std::string& b) {
  return a.size() > b.size() && a.compare(0, b.size(), b) == 0 && a[b.size()] == '\\';
}

void StoreError(DWORD err) { FileLastError() = err; }

}  // namespace

// One slot for the whole process, not one per thread. Success does not clear it, so it has a
// meaning only right after a failure, and some failures, such as a negative count in FileRead,
// leave the older value standing.
uint32_t& FileLastError() {
  static uint32_t lastError = 0;
  return lastError;
}

// ---- Files
// ---------------------------------------------------------------------------------------

HANDLE FileOpen(const std::string& path, uint16_t mode) {
  DWORD access = ((mode & fmRead) ? GENERIC_READ : 0) | ((mode & fmWrite) ? GENERIC_WRITE : 0);
  DWORD share =
      ((mode & fmShareRead) ? FILE_SHARE_READ : 0) | ((mode & fmShareWrite) ? FILE_SHARE_WRITE : 0);
  // fmCreateNew wins when both creation bits are set; with neither, the file must exist already.
  // None of the three choices empties an existing file, which is why FileSaveStr cuts it after
  // writing.
  DWORD disposition = (mode & fmCreateNew)    ? CREATE_NEW
                      : (mode & fmOpenAlways) ? OPEN_ALWAYS
                                              : OPEN_EXISTING;
  DWORD attrs = FILE_ATTRIBUTE_NORMAL;
  if (mode & fmArchive) attrs |= FILE_ATTRIBUTE_ARCHIVE;
  if (mode & fmHidden) attrs |= FILE_ATTRIBUTE_HIDDEN;
  if (mode & fmReadOnly) attrs |= FILE_ATTRIBUTE_READONLY;
  if (mode & fmSystem) attrs |= FILE_ATTRIBUTE_SYSTEM;
  // The order is tied to the mode word: bit 10 selects the first flag (delete on close) and bit 15
  // the last (write through). Moving an entry changes what existing mode values mean.
  static constexpr DWORD kFlags[6] = {FILE_FLAG_DELETE_ON_CLOSE, FILE_FLAG_SEQUENTIAL_SCAN,
                                      FILE_FLAG_RANDOM_ACCESS,   FILE_FLAG_NO_BUFFERING,
                                      FILE_FLAG_OVERLAPPED,      FILE_FLAG_WRITE_THROUGH};
  for (int bit = 10; bit < 16; ++bit)
    if (mode & (1u << bit)) attrs |= kFlags[bit - 10];
  HANDLE h = CreateFileA(path.c_str(), access, share, nullptr, disposition, attrs, nullptr);
  if (h == INVALID_HANDLE_VALUE) StoreError(GetLastError());
  return h;
}

HANDLE FileFindFirst(const std::string& path, WIN32_FIND_DATAA& record) {
  // Clearing the record keeps an earlier search's data from being taken for this one's when the
  // call fails. The failure is not stored in FileLastError, and a valid handle is closed by the
  // caller with FindClose.
  record = WIN32_FIND_DATAA{};
  return FindFirstFileA(path.c_str(), &record);
}

namespace {

bool Seek(HANDLE h, int32_t offset, uint32_t origin) {
  DWORD method;
  // foBegin is tested before foEnd; with neither, the offset counts from the current position. An
  // offset of 0 then needs no system call, and FileLoadHandle relies on this to read on where its
  // last read ended.
  if (origin & foBegin)
    method = FILE_BEGIN;
  else if (origin & foEnd)
    method = FILE_END;
  else if (offset == 0)
    return true;
  else
    method = FILE_CURRENT;
  LARGE_INTEGER d;
  d.QuadPart = offset;
  if (SetFilePointerEx(h, d, nullptr, method)) return true;
  StoreError(GetLastError());
  return false;
}

}  // namespace

// Returns the bytes read, which may be fewer than asked for, 0 at the end of the file, or -1 for a
// negative count, a failed seek or a failed read.
int32_t FileRead(HANDLE h, void* buffer, int32_t count, int32_t offset, uint32_t origin) {
  if (count < 0 || !Seek(h, offset, origin)) return -1;
  DWORD got = 0;
  if (!ReadFile(h, buffer, DWORD(count), &got, nullptr)) {
    StoreError(GetLastError());
    return -1;
  }
  return int32_t(got);
}

// A short write comes back as its byte count and not as -1, so the caller has to compare the
// result with the count it passed, as FileSaveStr does.
int32_t FileWrite(HANDLE h, const void* buffer, int32_t count, int32_t offset, uint32_t origin) {
  if (count < 0 || !Seek(h, offset, origin)) return -1;
  DWORD put = 0;
  if (!WriteFile(h, buffer, DWORD(count), &put, nullptr)) {
    StoreError(GetLastError());
    return -1;
  }
  return int32_t(put);
}

bool FileLoadStr(const std::string& path, uint16_t mode, std::string& out) {
  out.clear();
  HANDLE h = FileOpen(path, mode);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = FileLoadHandle(h, out);
  CloseHandle(h);
  return ok;
}

// The handle stays open and belongs to the caller; FileLoadStr closes its own after this returns.
bool FileLoadHandle(HANDLE h, std::string& out) {
  out.clear();
  bool ok = false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) {
    StoreError(GetLastError());
  } else if (size.QuadPart > INT32_MAX - 16) {
    // The counters below are 32-bit, so a file of more than 2147483631 bytes is refused before
    // memory is taken for it.
    StoreError(ERROR_FILE_TOO_LARGE);
  } else {
    std::string text(size_t(size.QuadPart), '\0');
    int32_t total = 0;
    int32_t want = int32_t(text.size());
    // The handle may have been used before, so the file pointer is set to the start instead of
    // being trusted to stand there.
    ok = Seek(h, 0, foBegin);
    // A read that ends before the size taken at the start is an error, never undefined bytes.
    while (ok && total < want) {
      int32_t got = FileRead(h, text.data() + total, want - total, 0, 0);
      if (got <= 0) {
        if (got == 0) StoreError(ERROR_HANDLE_EOF);
        ok = false;
      } else {
        total += got;
      }
    }
    // The text is handed over after the full size has been read, so a failed load leaves out
    // empty. An empty file gives the same empty text with true, and the return value tells the two
    // apart.
    if (ok) out = std::move(text);
  }
  return ok;
}

bool FileSaveStr(const std::string& path, std::string_view text, uint16_t mode) {
  HANDLE h = FileOpen(path, mode);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = FileWrite(h, text.data(), int32_t(text.size()), 0, foBegin) == int32_t(text.size());
  // The write left the file pointer right after the text, so this cuts off the rest of a longer
  // old file: 40 bytes written over 100 leave 40. After a failed or short write nothing is cut.
  if (ok && !SetEndOfFile(h)) {
    StoreError(GetLastError());
    ok = false;
  }
  CloseHandle(h);
  return ok;
}

bool FileDelete(const std::string& path) {
  DWORD attrs = GetFileAttributesA(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    StoreError(GetLastError());
    return false;
  }
  // Tested before the reparse point, so a link to a folder, which carries the directory attribute
  // as well, is refused here and has to go through LinkDelete.
  if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
    StoreError(ERROR_ACCESS_DENIED);
    return false;
  }
  // The attributes do not tell what kind of reparse point this is; the find record carries the tag
  // in dwReserved0. A link is deleted as a link, while another kind goes on below like a plain
  // file.
  if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
    WIN32_FIND_DATAA fd;
    const HANDLE h = FindFirstFileA(path.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
      StoreError(GetLastError());
      return false;
    }
    FindClose(h);
    if (IsLinkEntry(fd.dwFileAttributes, fd.dwReserved0)) return LinkDelete(path);
  }
  // Windows refuses to delete a read-only file, so the attributes are reset first. If the deletion
  // still fails, for example because the file is in use, the old attributes are put back.
  if (!SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL)) {
    StoreError(GetLastError());
    return false;
  }
  if (DeleteFileA(path.c_str())) return true;
  // Fetched before the attributes are restored, because that call can replace the thread's last
  // error.
  DWORD err = GetLastError();
  SetFileAttributesA(path.c_str(), attrs);
  StoreError(err);
  return false;
}

bool FileExistsAttr(const std::string& path, uint32_t mask) {
  // The find call names nothing with a trailing separator: a folder listed as "C:\App\" is there.
  std::string name = path;
  while (name.size() > 1 && IsSep(name.back()) && !(name.size() == 3 && name[1] == ':'))
    name.pop_back();
  WIN32_FIND_DATAA fd;
  HANDLE h = FileFindFirst(name, fd);
  // A search that fails for another reason, such as denied access, also reads as "not there". To
  // prove that a file is gone, FileGone is the stricter test.
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return AttrsMatch(fd.dwFileAttributes, mask);
}

bool FileGone(const std::string& path) { return FileGoneWide(TextToWide(path, CP_ACP)); }

bool FileGoneWide(const std::wstring& path) {
  // False means "not proven gone", not "still there". An empty path, or one of 260 characters or
  // more, is not looked up at all.
  if (path.empty() || path.size() >= MAX_PATH) return false;
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD err = GetLastError();
  if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) return false;
  // A drive that is not connected, or a share that does not answer, finds no path either: "not
  // found" proves the file gone only where its root is there.
  std::string root;
  PathRoot(WideToAnsi(path), 0, root);
  // A path without a drive or share, such as a relative one, has no root to ask about and stays
  // unproven. The root is asked with its separator, since "C:" alone means the current folder of
  // that drive.
  if (root.empty()) return false;
  root += '\\';
  return GetFileAttributesA(root.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A file without attributes is treated as 0x8000, so a mask can select it. One common bit is
// enough: attributes 0x20 match mask 0x30, and attributes 0 match 0x8000 but not 0x30.
bool AttrsMatch(uint32_t attrs, uint32_t mask) { return ((attrs ? attrs : 0x8000) & mask) != 0; }

// ---- Links
// ---------------------------------------------------------------------------------------

bool IsLinkEntry(DWORD attributes, DWORD tag) {
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  // Reparse points that are both hidden and system, such as the compatibility junctions Windows
  // sets up, are not counted as links. One of the two attributes alone does not exempt an entry.
  constexpr DWORD systemLink = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  if ((attributes & systemLink) == systemLink) return false;
  // Windows sets this bit in tags whose entry stands for another name, such as symbolic links
  // (0xA000000C) and junctions (0xA0000003). Other tags are no links, but a tag of 0 is taken for
  // one.
  constexpr DWORD nameSurrogate = 0x20000000;
  return tag == 0 || (tag & nameSurrogate) != 0;
}

uint32_t PathLinks(std::string_view path,
                   const std::function<bool(const std::string& link)>& followed) {
  const ParsedPath pp = Parse(path);
  if (!pp.Absolute()) return plCannotLook;
  // Looks at growing prefixes below the root: for "C:\a\b\c" these are "C:\a", "C:\a\b" and the
  // whole path. A link at the second gives plThroughLink, one at the last gives plIsLink.
  for (size_t i = 0; i < pp.comps.size(); ++i) {
    const auto [start, length] = pp.comps[i];
    const std::string name(path.substr(0, start + length));
    // The attributes first (a cheap look); the reparse tag only for a reparse point.
    const DWORD attrs = GetFileAttributesA(name.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
      const DWORD err = GetLastError();
      // Nothing can exist below a missing component, so the walk ends with no link found. Another
      // error leaves the question open and must not read as "no links".
      return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? 0 : plCannotLook;
    }
    if (!(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    WIN32_FIND_DATAA fd;
    const HANDLE h = FindFirstFileA(name.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return plCannotLook;
    FindClose(h);
    // When followed returns true for a link, the walk goes on below it; without a handler the
    // first link ends the walk.
    if (IsLinkEntry(fd.dwFileAttributes, fd.dwReserved0) && !(followed && followed(name)))
      return i + 1 == pp.comps.size() ? plIsLink : plThroughLink;
  }
  return 0;
}

namespace {

// A handle on the name itself, not on what it stands for, with the right to delete it; empty when
// the system opens what a link stands for.
THandle OpenLinkItself(const std::string& path) {
  // The reparse flag opens the link in place of its target, and the backup flag is what lets
  // CreateFile open a folder, and so a folder link.
  THandle h(CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                        nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  // The attributes come from the open handle and not from the name, so the object checked is the
  // very one that LinkDelete then marks, even if the name changes hands in between.
  if (!h || !GetFileInformationByHandle(h.Get(), &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return THandle();
  return h;
}

}  // namespace

// Opens the link with the delete right and closes it again; nothing is deleted, and the answer
// holds for that moment.
bool LinkDeletable(const std::string& path) { return bool(OpenLinkItself(path)); }

bool LinkDelete(const std::string& path) {
  const THandle h = OpenLinkItself(path);
  if (!h) {
    // The same code is stored whatever made the open fail, a missing name included, so callers
    // cannot tell the causes apart by it.
    StoreError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Marks the link itself for deletion and leaves its target alone. The name disappears when the
  // last handle on it closes, h among them at the end of this function.
  FILE_DISPOSITION_INFO gone{TRUE};
  if (SetFileInformationByHandle(h.Get(), FileDispositionInfo, &gone, sizeof gone)) return true;
  StoreError(GetLastError());
  return false;
}

// ---- Paths
// ---------------------------------------------------------------------------------------

std::string PathFileName(std::string_view path) {
  ParsedPath pp = Parse(path);
  // A trailing separator marks a folder, so "C:\App\" has no file name here, while "C:\App" gives
  // "App".
  if (!pp.valid || pp.DriveRelative() || pp.trailingSep || pp.comps.empty()) return {};
  auto [s, n] = pp.comps.back();
  return std::string(path.substr(s, n));
}

void PathSplitExt(std::string& path, std::string& ext) {
  size_t sep = path.find_last_of("\\/");
  size_t dot = path.rfind('.');
  // A dot before the last separator belongs to a folder: "C:\v1.2\readme" stays whole with an
  // empty ext. "C:\a\b.tar.gz" becomes "C:\a\b.tar" with "gz", without the dot.
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) {
    ext.clear();
    return;
  }
  ext = path.substr(dot + 1);
  path.erase(dot);
}

void PathRoot(std::string_view path, uint32_t /*flags*/, std::string& out) {
  ParsedPath pp = Parse(path);
  if (!pp.valid || !(pp.drive || pp.unc)) {
    out.clear();
    return;
  }
  // The separator is left out: "C:\App" gives "C:" and "\\srv\share\x" gives "\\srv\share".
  out = std::string(path.substr(0, pp.rootLen));
}

void PathPart(std::string_view path, uint32_t flags, std::string& out) {
  ParsedPath pp = Parse(path);
  // Cleared before path is copied from, so path must not be a view of out; PathNormalize uses a
  // second string for this reason.
  out.clear();
  if (!pp.valid || pp.DriveRelative()) return;
  size_t keep = pp.comps.size();
  // A trailing separator means the path already names a folder, so no component is dropped:
  // "C:\App\" keeps "App", while "C:\App\x.txt" loses "x.txt".
  if ((flags & ppDropName) && !pp.trailingSep && keep > 0) --keep;
  if ((flags & ppDropName) && pp.comps.empty()) keep = 0;
  if (keep == 0) {
    if (flags & ppNoBareRoot) return;
    // Only the root: a drive keeps its separator, a share keeps it unless asked not to.
    bool sep =
        pp.drive || (pp.unc && pp.rootSep && !(flags & ppNoTrailingSep)) || (!pp.unc && pp.rootSep);
    out.assign(path.substr(0, pp.rootLen));
    if (sep) out.push_back('\\');
    return;
  }
  if (keep == pp.comps.size() && !(flags & ppNoTrailingSep) && !(flags & ppDropName)) {
    out = std::string(path);
    return;
  }
  size_t end = pp.comps[keep - 1].first + pp.comps[keep - 1].second;
  // Takes in the separator after the last component kept: with ppDropName "C:\App\x.txt" gives
  // "C:\App\", and with ppNoTrailingSep added it gives "C:\App".
  if (!(flags & ppNoTrailingSep) && end < path.size()) ++end;
  out = std::string(path.substr(0, end));
}

void PathNormalize(std::string& path) {
  std::string out;
  // An invalid or drive-relative path comes back empty. "C:\App\" becomes "C:\App", but "C:\"
  // keeps its separator; a "/" between components is not changed.
  PathPart(path, ppNoTrailingSep, out);
  path = std::move(out);
}

void PathCombine(std::string_view folder, std::string_view name, uint32_t flags, std::string& out) {
  out.clear();
  if (folder.empty()) return;
  // "C:" and "C:App" depend on the drive's current folder, so they give an empty result, as does a
  // name that brings its own drive. An empty out is the sole sign of failure.
  if (folder.size() >= 2 && IsLetter(folder[0]) && folder[1] == ':' &&
      (folder.size() == 2 || !IsSep(folder[2])))
    return;
  if (name.size() >= 2 && IsLetter(name[0]) && name[1] == ':') return;
  // Below a registry key a "/" is part of a name: only "\" is dropped there.
  const bool registry = RegistryRootEnd(folder) != std::string_view::npos;
  std::string r(folder);
  if (!name.empty()) {
    while (!r.empty() && PathSepAt(r, r.size() - 1)) r.pop_back();
    // Separators at the joint are dropped on both sides and one is put back, so "C:\App\" with
    // "\bin" gives "C:\App\bin". An empty name skips this and leaves the folder as it is.
    size_t s = 0;
    while (s < name.size() && (name[s] == '\\' || (!registry && name[s] == '/'))) ++s;
    r += '\\';
    r += name.substr(s);
  }
  if (flags & pcNoTrailingSep) {
    bool driveRoot = r.size() == 3 && IsLetter(r[0]) && r[1] == ':';
    while (r.size() > 1 && PathSepAt(r, r.size() - 1) && !driveRoot) r.pop_back();
  }
  if ((flags & pcTrailingSep) && !PathSepAt(r, r.size() - 1)) r += '\\';
  out = std::move(r);
}

void JoinPath(std::string_view folder, std::string_view name, std::string& out) {
  PathCombine(folder, name, pcNoTrailingSep, out);
}

uint32_t PathRelation(std::string_view a, std::string_view b, uint32_t mode) {
  if (a.empty() && b.empty()) return prEmpty | prInside | ((mode & prmNoEqualBit) ? 0 : prEqual);
  std::string ka = ListPathKey(a), kb = ListPathKey(b);
  // Equal paths count as inside too, and prEqual comes on top unless prmNoEqualBit is set. With
  // mode 0, "C:\App\bin" against "c:/app" gives prInside alone.
  uint32_t bits = 0;
  if (ka == kb) {
    bits |= prInside;
    if (!(mode & prmNoEqualBit)) bits |= prEqual;
  } else if (!(mode & prmEqualOnly) && KeyInside(ka, kb)) {
    bits |= prInside;
  }
  return bits;
}

int32_t PathMatch(const char* item, int32_t itemLen, const char* pattern, int32_t patternLen,
                  uint32_t /*unused*/) {
  // The result is 1 for equal paths, 2 when the item sorts before the pattern and 3 when it sorts
  // after. A null pointer or a negative length reads as an empty text.
  std::string ka =
      ListPathKey(std::string_view(item ? item : "", item ? size_t(std::max(itemLen, 0)) : 0));
  std::string kb = ListPathKey(
      std::string_view(pattern ? pattern : "", pattern ? size_t(std::max(patternLen, 0)) : 0));
  if (ka == kb) return 1;
  if (KeyInside(ka, kb)) return 3;
  // Compared as unsigned bytes; a path inside another always sorts after it.
  for (size_t i = 0; i < std::min(ka.size(), kb.size()); ++i) {
    auto x = static_cast<unsigned char>(ka[i]), y = static_cast<unsigned char>(kb[i]);
    if (x != y) return x < y ? 2 : 3;
  }
  return ka.size() < kb.size() ? 2 : 3;
}

namespace {

inline bool IsSepWide(wchar_t c) { return c == L'\\' || c == L'/'; }

// A path routine's result text: the routine is asked again with the size it reports it needs.
template <typename Routine>
std::wstring WideCall(Routine routine) {
  std::wstring out(MAX_PATH, L'\0');
  // These routines return the length without the terminator on success, and the size needed,
  // terminator included, when the buffer is too small: an answer of 300 to the first 260 leads to
  // a second call with 300. The limit ends the loop if the size keeps growing; an empty result
  // means failure.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD n = routine(out.data(), DWORD(out.size()));
    if (n == 0) return {};
    if (n < out.size()) {
      out.resize(n);
      return out;
    }
    out.assign(n, L'\0');
  }
  return {};
}

std::wstring LongPathOf(const std::wstring& path) {
  return WideCall(
      [&](wchar_t* buf, DWORD size) { return GetLongPathNameW(path.c_str(), buf, size); });
}

// The plain path of a name written in a device form: "\\?\X:\..." and "\\.\X:\..." as "X:\...",
// "\\?\UNC\server\share\..." as "\\server\share\...". Any other name as it is.
std::wstring PlainPathOf(std::wstring_view path) {
  const bool device = path.size() >= 4 && IsSepWide(path[0]) && IsSepWide(path[1]) &&
                      (path[2] == L'?' || path[2] == L'.') && IsSepWide(path[3]);
  if (!device) return std::wstring(path);
  const std::wstring_view rest = path.substr(4);
  // Names without a drive letter here, such as "\\?\Volume{...}\a", are not shortened by this
  // case. The test against 128 comes before the narrowing to char, which would turn the character
  // 0x141 into "A".
  if (rest.size() >= 3 && rest[0] < 128 && IsLetter(char(rest[0])) && rest[1] == L':' &&
      IsSepWide(rest[2]))
    return std::wstring(rest);
  if (path[2] == L'?' && rest.size() >= 4 && (rest[0] == L'U' || rest[0] == L'u') &&
      (rest[1] == L'N' || rest[1] == L'n') && (rest[2] == L'C' || rest[2] == L'c') &&
      IsSepWide(rest[3]))
    return L"\\\\" + std::wstring(rest.substr(4));
  return std::wstring(path);
}

}  // namespace

std::wstring FileSystemName(std::wstring_view path) {
  std::wstring key = PlainPathOf(path);
  const bool drive = key.size() >= 3 && key[0] < 128 && IsLetter(char(key[0])) && key[1] == L':' &&
                     IsSepWide(key[2]);
  const bool absolute = drive || (key.size() >= 3 && IsSepWide(key[0]) && IsSepWide(key[1]));
  const bool control = std::any_of(key.begin(), key.end(), [](wchar_t c) { return c < 32; });
  // A relative name would be completed with the current folder, and a zero character would end the
  // name early in the calls below. Such names just get their separators evened out.
  if (absolute && !control) {
    // The system's own reading of the name: separators, steps, trailing blanks and dots. A device
    // (a name such as NUL, which it reads as "\\.\NUL" wherever it stands) is no file of a folder:
    // its name keeps its own spelling.
    const std::wstring full = WideCall([&](wchar_t* buf, DWORD size) {
      return GetFullPathNameW(key.c_str(), size, buf, nullptr);
    });
    if (!full.empty() && (!full.starts_with(L"\\\\.\\") || key.starts_with(L"\\\\.\\"))) key = full;
    if (key.find(L'~') != std::wstring::npos) {
      // A short name, while its file is there; of a file that is gone, its folder's.
      std::wstring resolved = LongPathOf(key);
      // With "C:\PROGRA~1\gone.txt" and the file deleted, the folder is resolved alone, for
      // example to "C:\Program Files", and "\gone.txt" is put back behind it. If that fails too,
      // the short spelling stays.
      const size_t sep = key.find_last_of(L"\\/");
      if (resolved.empty() && sep != std::wstring::npos && sep > 0) {
        resolved = LongPathOf(key.substr(0, sep));
        if (!resolved.empty()) resolved += key.substr(sep);
      }
      if (!resolved.empty()) key = resolved;
    }
  }
  for (wchar_t& c : key)
    if (c == L'/') c = L'\\';
  const bool root = key.size() == 3 && key[1] == L':';
  if (key.size() > 1 && key.back() == L'\\' && !root) key.pop_back();
  return key;
}

std::wstring UpperText(std::wstring text) {
  if (text.empty()) return text;
  // The invariant locale keeps the result independent of the user's regional settings, so
  // identities built in different sessions agree. If the mapping fails, the text comes back in its
  // own case.
  std::wstring upper(text.size(), L'\0');
  if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text.data(), int(text.size()), upper.data(),
                   int(upper.size())) == int(text.size()))
    return upper;
  return text;
}

// Case is folded after the system has resolved the name, so "c:/Temp/../App/x.txt" and
// "C:\App\X.TXT" both give "C:\APP\X.TXT".
std::wstring FileKey(std::wstring_view path) { return UpperText(FileSystemName(path)); }

std::wstring RegKeyIdentity(std::string_view key) {
  std::wstring k = TextToWide(key, CP_ACP);
  // A "/" right after the root name stands for its separator; further on it is part of a name.
  const size_t rootEnd = RegistryRootEnd(key);
  if (rootEnd != std::string_view::npos && rootEnd > 0 && rootEnd < k.size() && k[rootEnd] == L'/')
    k[rootEnd] = L'\\';
  while (!k.empty() && k.back() == L'\\') k.pop_back();
  return UpperText(std::move(k));
}

std::wstring RegValueIdentity(std::string_view name) { return UpperText(TextToWide(name, CP_ACP)); }

int32_t RegKeyMatch(const char* item, int32_t itemLen, const char* pattern, int32_t patternLen,
                    uint32_t /*unused*/) {
  const std::wstring a =
      RegKeyIdentity(std::string_view(item ? item : "", item ? size_t(std::max(itemLen, 0)) : 0));
  const std::wstring b = RegKeyIdentity(
      std::string_view(pattern ? pattern : "", pattern ? size_t(std::max(patternLen, 0)) : 0));
  // Uses the same result codes as PathMatch but a different order: identities are upper-case wide
  // text, list keys lower-case bytes. A list sorted with one routine is not in order for the
  // other.
  if (a == b) return 1;
  return a < b ? 2 : 3;
}

int32_t EntryKeyNameMatch(const char* item, int32_t itemLen, const char* pattern,
                          int32_t patternLen, uint32_t /*unused*/) {
  const std::string a(item ? item : "", item ? size_t(std::max(itemLen, 0)) : 0);
  const std::string b(pattern ? pattern : "", pattern ? size_t(std::max(patternLen, 0)) : 0);
  std::string keyA, keyB, nameA, nameB;
  IniGetValue(a, "", "Key", keyA, &IniSynEntry);
  IniGetValue(b, "", "Key", keyB, &IniSynEntry);
  IniGetValue(a, "", "Name", nameA, &IniSynEntry);
  IniGetValue(b, "", "Name", nameB, &IniSynEntry);
  // An entry without a Key (as older logs write their items) names no key: it matches by its
  // value name alone.
  std::wstring ka, kb;
  if (!keyA.empty() && !keyB.empty()) {
    ka = RegKeyIdentity(keyA);
    kb = RegKeyIdentity(keyB);
  }
  // The zero character keeps key and value name apart; without it, key "AB" with name "C" and key
  // "A" with name "BC" would both read "ABC".
  ka += L'\0' + RegValueIdentity(nameA);
  kb += L'\0' + RegValueIdentity(nameB);
  if (ka == kb) return 1;
  return ka < kb ? 2 : 3;
}

// Looks the registry root up on each call and answers false beyond the end. Parse and ListPathKey
// find the root once and call SepAt directly.
bool PathSepAt(std::string_view path, size_t i) {
  return i < path.size() && SepAt(path, i, RegistryRootEnd(path));
}

bool PathIsAbsolute(std::string_view path) { return Parse(path).Absolute(); }

void FolderWalkUp(std::string_view path, std::string_view stop, uint32_t flags,
                  const std::function<bool(const std::string& path)>& handler) {
  if (!handler) return;
  // When path does not lie at or below stop, the walk would never meet it and would climb on past
  // it, so the handler is not called at all.
  if (!stop.empty() && !(PathRelation(path, stop, 0) & prInside)) return;
  if (!(flags & fwNoValidation) && !PathIsAbsolute(path)) return;
  std::string cur(path);
  while (!cur.empty()) {
    if (!stop.empty() && (PathRelation(cur, stop, 0) & prEqual)) {
      // The handler's answer does not matter here because the walk ends at stop anyway. From
      // "C:\A\B" with stop "C:\A" it gets "C:\A\B", then "C:\A" unless fwExcludeStop is set.
      if (!(flags & fwExcludeStop)) handler(cur);
      break;
    }
    if (!handler(cur)) break;
    std::string folder, parent;
    // PathPart drops no name from a path that ends in a separator, so that separator is removed
    // before the parent is asked for. An empty parent ends the loop.
    PathPart(cur, ppNoTrailingSep, folder);
    PathPart(folder, ppParent, parent);
    cur = std::move(parent);
  }
}

// ---- Command lines and COM libraries
// -------------------------------------------------------------

void CmdLineSplitText(std::string_view cmd, std::string& ownPath, std::string& args) {
  size_t i;
  if (!cmd.empty() && cmd[0] == '"') {
    // Without a closing quote the rest of the line becomes the program path and the arguments stay
    // empty.
    size_t e = cmd.find('"', 1);
    ownPath =
        std::string(cmd.substr(1, e == std::string_view::npos ? std::string_view::npos : e - 1));
    i = e == std::string_view::npos ? cmd.size() : e + 1;
  } else {
    size_t e = cmd.find(' ');
    ownPath = std::string(cmd.substr(0, e));
    i = e == std::string_view::npos ? cmd.size() : e;
  }
  while (i < cmd.size() && cmd[i] == ' ') ++i;
  std::string_view rest = cmd.substr(i);
  // An argument text in quotes loses that one pair; otherwise leading quotes are skipped.
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
    rest = rest.substr(1, rest.size() - 2);
  } else {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '"')) rest.remove_prefix(1);
  }
  args = std::string(rest);
}

void CmdLineSplit(std::string& ownPath, std::string& args) {
  const wchar_t* w = GetCommandLineW();
  CmdLineSplitText(WideToAnsi(w ? std::wstring_view(w) : std::wstring_view()), ownPath, args);
}

void MakeCommandLine(std::string_view path, std::string_view params, std::string& out) {
  auto trimmed = [](char c) { return static_cast<unsigned char>(c) <= 32 || c == '"'; };
  while (!path.empty() && trimmed(path.front())) path.remove_prefix(1);
  while (!path.empty() && trimmed(path.back())) path.remove_suffix(1);
  std::string r;
  // Quotes around the given path were stripped above, so they are not doubled; they are put back
  // just when a space requires them. The parameters are appended as they come.
  if (path.find(' ') != std::string_view::npos) {
    r = '"';
    r += path;
    r += '"';
  } else {
    r = std::string(path);
  }
  if (!params.empty()) {
    r += ' ';
    r += params;
  }
  out = std::move(r);
}

TDllRegResult DllRegisterCall(const std::string& path, bool doRegister) {
  // The progress bits tell what result holds: without drOleInitialised the OLE error, without
  // drEntryLookedUp the load error, without drEntryCalled the lookup error, and otherwise the
  // entry point's own HRESULT.
  TDllRegResult r;
  if (path.empty()) return r;
  HRESULT hr = OleInitialize(nullptr);
  // S_FALSE (already initialised on this thread) is a success and is balanced like S_OK.
  if (FAILED(hr)) {
    r.result = int32_t(hr);
    return r;
  }
  r.progress |= drOleInitialised;
  // Keeps Windows from stopping the run with a critical-error box while the library loads. The old
  // mode is restored right after the load, before the library's entry point runs.
  UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
  HMODULE lib = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  // Saved before the error mode is restored, so that no later call can replace the reason why the
  // load failed.
  DWORD loadError = GetLastError();
  SetErrorMode(oldMode);
  r.progress |= drLoadAttempted;
  if (!lib) {
    r.result = int32_t(loadError);
  } else {
    using EntryPoint = HRESULT(STDAPICALLTYPE*)();
    FARPROC proc = GetProcAddress(lib, doRegister ? "DllRegisterServer" : "DllUnregisterServer");
    r.progress |= drEntryLookedUp;
    if (proc) {
      r.result = int32_t(reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(proc))());
      r.progress |= drEntryCalled;
    } else {
      r.result = int32_t(GetLastError());
    }
    FreeLibrary(lib);
  }
  OleUninitialize();
  return r;
}

bool DllRegister(const std::string& path, bool doRegister) {
  TDllRegResult r = DllRegisterCall(path, doRegister);
  // A result of 0 counts only together with drEntryCalled, because an early return does not mean
  // that the entry point ran. Success codes other than 0, such as S_FALSE, are reported as false.
  return (r.progress & drEntryCalled) && r.result == 0;
}

}  // namespace tideout
