// One-call registry operations on keys named by full text paths
// ("HKEY_LOCAL_MACHINE\Software\...").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <windows.h>

namespace tideout {

// Options in the upper bits of a requested type.
inline constexpr uint32_t roCreate = 0x80000000u;    // create the key and the value when missing
inline constexpr uint32_t roNoExpand = 0x40000000u;  // keep REG_EXPAND_SZ text unexpanded
inline constexpr uint32_t roTypeMask = 0x0FFFFFFFu;

// State bits of one access.
inline constexpr uint32_t rsExists = 0x01;
inline constexpr uint32_t rsCreate = 0x02;
inline constexpr uint32_t rsCompatible = 0x04;
inline constexpr uint32_t rsWriteCaller = 0x08;  // new key, or value missing with roCreate
inline constexpr uint32_t rsNoAccess = 0x10;
inline constexpr uint32_t rsWriteAllowed = 0x20;

// Last error after a write that the rules refused.
inline constexpr uint32_t regWriteRefused = 0x20002000u;

// Disposition of the open.
inline constexpr uint32_t rdOpenFailed = 0;
inline constexpr uint32_t rdCreated = 1;
inline constexpr uint32_t rdOpened = 2;

// What one registry operation works on.
struct TKInfo {
  std::string keyPath;    // below the root
  std::string valueName;  // empty: the key's default value
  HKEY root = nullptr;
  HKEY key = nullptr;
  DWORD typeToWrite = 0;  // requested type without option bits
  DWORD typeRead = 0;
  DWORD sizeToWrite = 0;  // also the buffer size of a read
  DWORD sizeRead = 0;
  REGSAM access = 0;
  const BYTE* data = nullptr;
  uint32_t state = 0;
  uint32_t requestedType = 0;  // with option bits
  uint32_t disposition = rdOpenFailed;
};

// An open registry key, closed when its owner goes; moved, never copied. A null key owns nothing.
class TRegKey {
 public:
  TRegKey() = default;
  explicit TRegKey(HKEY key) : key_(key) {}
  TRegKey(TRegKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
  TRegKey& operator=(TRegKey&& other) noexcept {
    if (this != &other) {
      Close();
      key_ = std::exchange(other.key_, nullptr);
    }
    return *this;
  }
  TRegKey(const TRegKey&) = delete;
  TRegKey& operator=(const TRegKey&) = delete;
  ~TRegKey() { Close(); }

  HKEY Get() const { return key_; }
  void Close() {
    if (key_) RegCloseKey(std::exchange(key_, nullptr));
  }

 private:
  HKEY key_ = nullptr;
};

// The Windows error of the last open, query or set, or regWriteRefused.
uint32_t& RegLastError();

// Keyword table of the root names.
const std::string& RegRootTable();

void RegFillInfo(HKEY root, std::string_view keyPath, std::string_view valueName, TKInfo& info,
                 uint32_t typeAndOptions, DWORD size);
// Splits the root name off the key path; the root, or null when the name is not a root.
HKEY RegSplitRoot(TKInfo& info);
bool RegOpenInfo(TKInfo& info, REGSAM access);

// A null root takes the root from the key path.
bool RegReadStr(HKEY root, std::string_view keyPath, std::string_view name, uint32_t options,
                std::string& var);
bool RegWriteStr(HKEY root, std::string_view keyPath, std::string_view name, uint32_t options,
                 std::string_view value);
bool RegReadInt(HKEY root, std::string_view keyPath, std::string_view name, uint32_t options,
                int32_t& var);
bool RegWriteInt(HKEY root, std::string_view keyPath, std::string_view name, uint32_t options,
                 int32_t value);
// Adds delta to a DWORD, not below floor; true when written and the new value is above 0.
bool RegAddToInt(HKEY root, std::string_view keyPath, std::string_view name, uint32_t options,
                 int32_t floor, int32_t delta);
bool RegKeyExists(HKEY root, std::string_view keyPath);
bool RegValueExists(HKEY root, std::string_view keyPath, std::string_view name);
bool RegDeleteValueStr(HKEY root, std::string_view keyPath, std::string_view name);
// Deletes the key when it has no sub-keys and no values.
bool RegDeleteKeyIfEmpty(HKEY root, std::string_view keyPath);

}  // namespace tideout
