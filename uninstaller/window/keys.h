// Key sequences and key tables: the keys held down now, shortcut tables and mnemonics of captions.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tideout {

// What a key sequence does: {type, parameter}. Types 9 Tab, 10/11 close with 0/1 in a top-level
// window (11 is also Enter on a button), 12-15 Left, Right, Up, Down; bit 31 a child's shortcut
// whose parameter is the child's window handle in 32 bits (bit 30: the child's second shortcut).
struct TKeyTarget {
  int32_t type = 0;
  int32_t param = 0;
  friend bool operator==(const TKeyTarget&, const TKeyTarget&) = default;
};

enum : int32_t {
  ktTab = 9,
  ktClose0 = 10,
  ktClose1 = 11,
  ktEnter = 11,
  ktLeft = 12,
  ktRight = 13,
  ktUp = 14,
  ktDown = 15,
  ktChild = INT32_MIN,  // 0x80000000
  ktChildSecond = INT32_MIN | 0x40000000,
  ktAny = -2,  // matches any word when removing or replacing
};

// A key table: 1024 bytes of entries {count n (bit 31 set: switched off), n keys, type, param},
// ended by a count of 0. Each entry takes 4 * (n + 3) bytes; the end mark 4 more.
inline constexpr int kKeyTableWords = 256;
using TKeyTable = std::array<int32_t, kKeyTableWords>;

// The virtual keys held down now, in the order they went down.
inline constexpr int kKeySeqCapacity = 256;
struct TKeySeq {
  int32_t count = 0;
  std::array<int32_t, kKeySeqCapacity> keys{};
  std::span<const int32_t> View() const { return {keys.data(), static_cast<size_t>(count)}; }
};

// The mnemonic buffer: one shared sequence of at most 7 keys, overwritten by each MnemonicKeySeq.
struct TMnemonicSeq {
  int32_t count = 0;
  std::array<int32_t, 7> keys{};
  std::span<const int32_t> View() const { return {keys.data(), static_cast<size_t>(count)}; }
};

// The built-in sequences, in this order: Tab, Escape, Enter, Left, Right, Up, Down.
enum { ksTab, ksEscape, ksEnter, ksLeft, ksRight, ksUp, ksDown };
std::span<const int32_t> BuiltinKeySeq(int which);

TKeyTable* KeyTableAlloc();
void KeyTableFree(TKeyTable*& table);
void KeySeqReset(TKeySeq& seq);
// A key going down (key data bit 31 clear) is added unless present or the record is full; going
// up it is removed. Then Alt follows the context bit 29 (unless the key is Alt itself).
void KeySeqTrack(TKeySeq& seq, int32_t virtualKey, uint32_t keyData);
// The first matching entry's target, or with previous the match after the one whose target equals
// it. An entry matches when it holds exactly the sequence's keys; an empty sequence matches
// nothing.
bool KeyTableFind(std::span<const int32_t> seq, const TKeyTable& table, const TKeyTarget* previous,
                  TKeyTarget& found);
// Without a sequence (nullptr) every entry of the target is removed. With one, the target's first
// entry is replaced in place or the entry is appended. A registration that does not fit in the
// table, or an empty sequence, is refused (false) and the table left as it was.
bool KeyTableAdd(TKeyTable& table, const TKeyTarget& target, const std::span<const int32_t>* seq);
// The mnemonic of a caption: the character after the first single '&' ("&&" is a literal
// ampersand), as VkKeyScanA gives it, with the modifier keys (bit 8 Shift, 9 Control, 10 Alt)
// before it. None (nullptr) without a mnemonic or for a character the keyboard cannot type.
const TMnemonicSeq* MnemonicKeySeq(std::string_view text, uint32_t modifiers);

}  // namespace tideout
