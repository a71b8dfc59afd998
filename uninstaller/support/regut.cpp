// One-call registry operations on keys named by full text paths.
#include "uninstaller/support/regut.h"

#include <climits>
#include <cstring>
#include <functional>

#include "uninstaller/support/listsut.h"

namespace tideout {

namespace {

// The three text types count as interchangeable, so a text request also accepts a stored
// REG_EXPAND_SZ or REG_MULTI_SZ value.
bool IsStringType(DWORD t) { return t == REG_SZ || t == REG_EXPAND_SZ || t == REG_MULTI_SZ; }

// Each result goes into the shared last-error slot, successes included, so a later ERROR_SUCCESS
// replaces an earlier failure code.
void Store(LONG rc) { RegLastError() = uint32_t(rc); }

// Sizes the caller's variable for `size` bytes and points info.data at it.
using Prepare = std::function<void(TKInfo& info, DWORD size)>;
// Points info.data and info.sizeToWrite at the caller's current data.
using Finish = std::function<void(TKInfo& info)>;

// Needs info.data and info.sizeToWrite to be current, which is why RegRun calls finish directly
// before it.
bool SetValue(TKInfo& info) {
  LONG rc = RegSetValueExA(info.key, info.valueName.c_str(), 0, info.typeToWrite, info.data,
                           info.sizeToWrite);
  Store(rc);
  return rc == ERROR_SUCCESS;
}

// The common flow of a read or a write: open, query the type, decide, access, close.
bool RegRun(TKInfo& info, REGSAM access, bool write, const Prepare& prepare, const Finish& finish) {
  // With roCreate this step may already create the key, even for a read. When a read can't open
  // the key, prepare(info, 0) empties the caller's buffer.
  if (!RegOpenInfo(info, access)) {
    if (!write && prepare) prepare(info, 0);
    return false;
  }
  // Takes over the handle that RegOpenInfo left in info.key, so it is closed on every return
  // below.
  const TRegKey owned(info.key);
  // The null data pointer asks for type and size only. The type decides whether access is allowed,
  // the size how large the read buffer must be.
  LONG rc = RegQueryValueExA(info.key, info.valueName.c_str(), nullptr, &info.typeRead, nullptr,
                             &info.sizeRead);
  Store(rc);
  if (rc == ERROR_SUCCESS) {
    info.state |= rsExists;
    // For other than text types the match must be exact: a REG_BINARY value is not compatible with
    // a REG_DWORD request, even when it holds 4 bytes.
    if (info.typeRead == info.typeToWrite ||
        (IsStringType(info.typeRead) && IsStringType(info.typeToWrite)))
      info.state |= rsCompatible;
  } else {
    info.sizeRead = 0;
  }
  // One branch per case, in the order they are decided; some give the same state.
  // NOLINTBEGIN(bugprone-branch-clone)
  if (info.disposition == rdCreated)
    info.state |= rsWriteCaller | rsWriteAllowed;
  else if ((info.state & rsExists) && (info.state & rsCompatible))
    info.state |= rsWriteAllowed;
  else if (info.state & rsExists)
    info.state |= rsNoAccess;
  else if (info.state & rsCreate)
    info.state |= rsWriteCaller | rsWriteAllowed;
  else
    info.state |= rsNoAccess;
  // NOLINTEND(bugprone-branch-clone)

  bool ok = false;
  // A write goes through for a new key, for an existing compatible value, or for a missing value
  // with roCreate. An existing value of another type is refused even with roCreate, so a text
  // write never replaces a REG_DWORD.
  if (write) {
    if (info.state & rsWriteAllowed) {
      finish(info);
      ok = SetValue(info);
    } else {
      RegLastError() = regWriteRefused;
    }
  } else if (info.state & rsWriteCaller) {
    finish(info);
    ok = SetValue(info);
  } else if (info.state & rsCompatible) {
    // The value may grow between the two queries: size again and retry.
    for (int attempt = 0; attempt < 3; ++attempt) {
      prepare(info, info.sizeRead);
      DWORD size = info.sizeRead;
      rc = RegQueryValueExA(info.key, info.valueName.c_str(), nullptr, &info.typeRead,
                            const_cast<BYTE*>(info.data), &size);
      Store(rc);
      if (rc == ERROR_MORE_DATA) {
        // If the value grew from 10 to 14 bytes, the call fails with size set to 14, and the next
        // attempt allocates 14. After three such failures the read gives up and the buffer is
        // emptied.
        info.sizeRead = size;
        continue;
      }
      info.sizeRead = rc == ERROR_SUCCESS ? size : 0;
      ok = rc == ERROR_SUCCESS;
      break;
    }
    if (!ok) prepare(info, 0);
  } else {
    prepare(info, 0);
    // The type query succeeded here, so the slot holds ERROR_SUCCESS and needs a real error. For a
    // missing value the query's own error stays.
    if (info.state & rsExists) RegLastError() = ERROR_UNSUPPORTED_TYPE;
  }
  // The handle closes when owned goes out of scope, while info lives on in the caller and must not
  // keep a stale key.
  info.key = nullptr;
  return ok;
}

}  // namespace

uint32_t& RegLastError() {
  // One slot serves all the operations here, so read it before the next call overwrites it.
  static uint32_t lastError = 0;
  return lastError;
}

const std::string& RegRootTable() {
  // Built once, on the first call. The handle values exceed INT32_MAX and become negative int32_t
  // numbers; none is 0, which leaves 0 free to mean "no root" in RegSplitRoot.
  static const std::string table = KwdTable({
      {"HKEY_CLASSES_ROOT", int32_t(0x80000000u)},
      {"HKEY_CURRENT_USER", int32_t(0x80000001u)},
      {"HKEY_LOCAL_MACHINE", int32_t(0x80000002u)},
      {"HKEY_USERS", int32_t(0x80000003u)},
      {"HKEY_PERFORMANCE_DATA", int32_t(0x80000004u)},
      {"HKEY_CURRENT_CONFIG", int32_t(0x80000005u)},
      {"HKEY_DYN_DATA", int32_t(0x80000006u)},
  });
  return table;
}

// Shortens info.keyPath as a side effect: "HKEY_CURRENT_USER\Software\A" returns the root and
// leaves "Software\A". With an unknown root name the path stays as it was.
HKEY RegSplitRoot(TKInfo& info) {
  size_t sep = info.keyPath.find_first_of("\\/");
  std::string_view name = std::string_view(info.keyPath).substr(0, sep);
  int32_t v = KwdLookup(name, RegRootTable(), 0);
  if (v == 0) return nullptr;
  // Only the separator after the root may be "/": inside the sub-key path it is an ordinary
  // character.
  info.keyPath = sep == std::string::npos ? std::string() : info.keyPath.substr(sep + 1);
  // The predefined roots are sign-extended 32-bit values, as windows.h defines them.
  return reinterpret_cast<HKEY>(static_cast<intptr_t>(v));
}

void RegFillInfo(HKEY root, std::string_view keyPath, std::string_view valueName, TKInfo& info,
                 uint32_t typeAndOptions, DWORD size) {
  info = TKInfo{};
  info.keyPath = std::string(keyPath);
  info.valueName = std::string(valueName);
  info.requestedType = typeAndOptions;
  info.typeToWrite = typeAndOptions & roTypeMask;
  info.sizeToWrite = size;
  if (typeAndOptions & roCreate) info.state |= rsCreate;
  // Must come after keyPath is set, because RegSplitRoot reads and shortens it. With an explicit
  // root the path is taken as already relative to it.
  info.root = root ? root : RegSplitRoot(info);
}

// On success the open handle in info.key belongs to the caller, who must close it; on failure
// info.key is null.
bool RegOpenInfo(TKInfo& info, REGSAM access) {
  info.access = access;
  info.key = nullptr;
  info.disposition = rdOpenFailed;
  if (!info.root) {
    RegLastError() = ERROR_INVALID_HANDLE;
    return false;
  }
  LONG rc;
  if (info.requestedType & roCreate) {
    DWORD disp = 0;
    // The added rights let the same handle store a default value even when the caller asked only
    // for KEY_READ.
    rc = RegCreateKeyExA(info.root, info.keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                         access | READ_CONTROL | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr,
                         &info.key, &disp);
    if (rc == ERROR_SUCCESS) info.disposition = disp == REG_CREATED_NEW_KEY ? rdCreated : rdOpened;
  } else {
    rc = RegOpenKeyExA(info.root, info.keyPath.c_str(), 0, access, &info.key);
    if (rc == ERROR_SUCCESS) info.disposition = rdOpened;
  }
  Store(rc);
  if (rc != ERROR_SUCCESS) info.key = nullptr;
  return rc == ERROR_SUCCESS;
}

namespace {
// KEY_QUERY_VALUE is included because RegRun checks the existing value's type before it writes.
constexpr REGSAM kWriteAccess = READ_CONTROL | KEY_CREATE_SUB_KEY | KEY_SET_VALUE | KEY_QUERY_VALUE;
}

bool RegReadStr(HKEY root, std::string_view keyPath, std::string_view name, uint32_t options,
                std::string& var) {
  TKInfo info;
  // The mask strips any type bits from options, so only flags such as roCreate can be added to
  // REG_SZ.
  RegFillInfo(root, keyPath, name, info, REG_SZ | (options & ~roTypeMask), 0);
  // Reading goes into a separate buffer because var may still be needed as the default to store.
  std::string buffer;
  bool ok = RegRun(
      info, KEY_READ, false,
      [&](TKInfo& i, DWORD size) {
        buffer.assign(size, '\0');
        i.data = reinterpret_cast<const BYTE*>(buffer.data());
      },
      [&](TKInfo& i) {
        i.data = reinterpret_cast<const BYTE*>(var.c_str());
        // The size includes the terminating NUL, so "abc" is stored as 4 bytes, while an empty
        // string is stored as 0 bytes.
        i.sizeToWrite = var.empty() ? 0 : DWORD(var.size() + 1);
      });
  // In this case var was the source of a write and keeps its value; ok tells whether storing it
  // worked.
  if (info.state & rsWriteCaller) return ok;
  if (!ok) {
    var.clear();
    return false;
  }
  // Only the terminating NULs go: a value stored without one keeps its last character.
  buffer.resize(info.sizeRead);
  while (!buffer.empty() && buffer.back() == '\0') buffer.pop_back();
  if (info.typeRead == REG_EXPAND_SZ && !(options & roNoExpand))
    ExpandEnvStr(buffer, var);
  else
    var = std::move(buffer);
  return true;
}

bool RegWriteStr(HKEY root, std::string_view keyPath, std::string_view name, uint32_t options,
                 std::string_view value) {
  // A string_view need not end in a NUL; the copy supplies the one that the stored size counts.
  std::string text(value);
  TKInfo info;
  RegFillInfo(root, keyPath, name, info, REG_SZ | (options & ~roTypeMask),
              text.empty() ? 0 : DWORD(text.size() + 1));
  return RegRun(info, kWriteAccess, true, nullptr,
                [&](TKInfo& i) { i.data = reinterpret_cast<const BYTE*>(text.c_str()); });
}

bool RegReadInt(HKEY root, std::string_view keyPath, std::string_view name, uint32_t options,
                int32_t& var) {
  TKInfo info;
  RegFillInfo(root, keyPath, name, info, REG_DWORD | (options & ~roTypeMask), 4);
  std::string buffer;
  DWORD value = 0;
  bool ok = RegRun(
      info, KEY_READ, false,
      [&](TKInfo& i, DWORD size) {
        buffer.assign(size, '\0');
        i.data = reinterpret_cast<const BYTE*>(buffer.data());
      },
      [&](TKInfo& i) {
        value = DWORD(var);
        i.data = reinterpret_cast<const BYTE*>(&value);
        i.sizeToWrite = 4;
      });
  // As in RegReadStr, var was written as the default and stays unchanged. In the other cases a
  // failure sets it to 0.
  if (info.state & rsWriteCaller) return ok;
  // A DWORD stored with another size than 4 bytes is not a number.
  if (ok && info.sizeRead != 4) {
    RegLastError() = ERROR_INVALID_DATA;
    ok = false;
  }
  if (ok) std::memcpy(&value, buffer.data(), 4);
  var = ok ? int32_t(value) : 0;
  return ok;
}

bool RegWriteInt(HKEY root, std::string_view keyPath, std::string_view name, uint32_t options,
                 int32_t value) {
  DWORD v = DWORD(value);
  TKInfo info;
  RegFillInfo(root, keyPath, name, info, REG_DWORD | (options & ~roTypeMask), 4);
  return RegRun(info, kWriteAccess, true, nullptr,
                [&](TKInfo& i) { i.data = reinterpret_cast<const BYTE*>(&v); });
}

bool RegAddToInt(HKEY root, std::string_view keyPath, std::string_view name, uint32_t options,
                 int32_t floor, int32_t delta) {
  int32_t current = 0;
  // Options are 0 here so that the read can't create the key or value; a failed read counts as 0.
  RegReadInt(root, keyPath, name, 0, current);
  // The 64-bit sum can't overflow. With current 3, delta -5 and floor 0, the sum -2 is raised to 0
  // and written, and the result is false because 0 is not above 0.
  int64_t v = int64_t(current) + delta;
  if (v < floor) v = floor;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return RegWriteInt(root, keyPath, name, options, int32_t(v)) && v > 0;
}

// False also covers a key that exists but can't be opened for reading; RegLastError tells the
// cases apart.
bool RegKeyExists(HKEY root, std::string_view keyPath) {
  TKInfo info;
  RegFillInfo(root, keyPath, {}, info, 0, 0);
  if (!RegOpenInfo(info, KEY_READ)) return false;
  const TRegKey owned(info.key);
  return true;
}

// Checks presence only, whatever the value's type, and creates nothing.
bool RegValueExists(HKEY root, std::string_view keyPath, std::string_view name) {
  TKInfo info;
  RegFillInfo(root, keyPath, name, info, 0, 0);
  if (!RegOpenInfo(info, KEY_READ)) return false;
  const TRegKey owned(info.key);
  LONG rc = RegQueryValueExA(info.key, info.valueName.c_str(), nullptr, &info.typeRead, nullptr,
                             &info.sizeRead);
  Store(rc);
  return rc == ERROR_SUCCESS;
}

bool RegDeleteValueStr(HKEY root, std::string_view keyPath, std::string_view name) {
  TKInfo info;
  RegFillInfo(root, keyPath, name, info, 0, 0);
  if (!RegOpenInfo(info, KEY_SET_VALUE)) return false;
  const TRegKey owned(info.key);
  LONG rc = RegDeleteValueA(info.key, info.valueName.c_str());
  Store(rc);
  return rc == ERROR_SUCCESS;
}

bool RegDeleteKeyIfEmpty(HKEY root, std::string_view keyPath) {
  TKInfo info;
  RegFillInfo(root, keyPath, {}, info, 0, 0);
  // A root itself is never deleted.
  if (info.root && info.keyPath.empty()) {
    RegLastError() = ERROR_ACCESS_DENIED;
    return false;
  }
  // An unknown root name also ends here, since RegOpenInfo rejects a null root with
  // ERROR_INVALID_HANDLE.
  if (!RegOpenInfo(info, KEY_READ)) return false;
  DWORD subKeys = 0, values = 0;
  LONG rc = 0;
  {
    // Closed before the key is deleted.
    const TRegKey owned(info.key);
    rc = RegQueryInfoKeyA(info.key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                          nullptr, nullptr, nullptr, nullptr);
    Store(rc);
  }
  if (rc != ERROR_SUCCESS) return false;
  if (subKeys != 0 || values != 0) {
    RegLastError() = ERROR_DIR_NOT_EMPTY;
    return false;
  }
  // Deletion goes by root and path, not by the handle that was opened for counting.
  rc = RegDeleteKeyA(info.root, info.keyPath.c_str());
  Store(rc);
  return rc == ERROR_SUCCESS;
}

}  // namespace tideout
