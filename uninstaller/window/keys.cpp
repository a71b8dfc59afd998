// Key sequences and key tables: tracking held keys, matching and editing tables, mnemonics.
#include "uninstaller/window/keys.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace tideout {

namespace {

// Keeps the record of held keys and edits and searches the flat word tables that map key sets to
// targets. KeySeqTrack feeds the record from key messages, KeyTableFind looks a sequence up, and
// KeyTableAdd writes entries, among them those MnemonicKeySeq derives from captions. Table walks
// step from count to count, so an edit has to keep the closing 0 directly behind the last entry.
constexpr int32_t kTab[] = {VK_TAB}, kEscape[] = {VK_ESCAPE}, kEnter[] = {VK_RETURN},
                  kLeft[] = {VK_LEFT}, kRight[] = {VK_RIGHT}, kUp[] = {VK_UP}, kDown[] = {VK_DOWN};
// Indexed directly by the ks constants, so the order here must match theirs.
const std::span<const int32_t> kBuiltin[] = {kTab, kEscape, kEnter, kLeft, kRight, kUp, kDown};

TMnemonicSeq g_mnemonic;

int SeqIndex(const TKeySeq& seq, int32_t key) {
  for (int i = 0; i < seq.count; ++i)
    if (seq.keys[i] == key) return i;
  return -1;
}

void SeqAdd(TKeySeq& seq, int32_t key) {
  if (SeqIndex(seq, key) < 0 && seq.count < kKeySeqCapacity) seq.keys[seq.count++] = key;
}

void SeqRemove(TKeySeq& seq, int32_t key) {
  const int i = SeqIndex(seq, key);
  if (i < 0) return;
  std::copy(seq.keys.begin() + i + 1, seq.keys.begin() + seq.count, seq.keys.begin() + i);
  seq.keys[--seq.count] = 0;
}

// Index of the end mark, or -1 when the table holds no valid end (never the case for tables
// edited only here).
int TableEnd(const TKeyTable& t) {
  // An entry of n keys spans n + 3 words. Bit 31 is masked off because a switched-off entry still
  // takes up its full length.
  int i = 0;
  while (i < kKeyTableWords && t[i] != 0) i += (t[i] & 0x7FFFFFFF) + 3;
  return i < kKeyTableWords ? i : -1;
}

bool Belongs(const TKeyTable& t, int i, const TKeyTarget& target) {
  const int n = t[i] & 0x7FFFFFFF;
  return (target.type == ktAny || t[i + 1 + n] == target.type) &&
         (target.param == ktAny || t[i + 2 + n] == target.param);
}

}  // namespace

std::span<const int32_t> BuiltinKeySeq(int which) { return kBuiltin[which]; }

TKeyTable* KeyTableAlloc() { return new TKeyTable{}; }

void KeyTableFree(TKeyTable*& table) {
  delete table;
  table = nullptr;
}

void KeySeqReset(TKeySeq& seq) {
  seq.count = 0;
  seq.keys.fill(0);
}

void KeySeqTrack(TKeySeq& seq, int32_t virtualKey, uint32_t keyData) {
  const int32_t key = virtualKey & 0xFFFF;
  if (keyData & 0x80000000u)
    SeqRemove(seq, key);
  else
    SeqAdd(seq, key);
  // The context bit corrects an Alt whose own press or release was not recorded. Alt itself is
  // left out, since bit 31 has just settled its state.
  if (key != VK_MENU) {
    if (keyData & 0x20000000u)
      SeqAdd(seq, VK_MENU);
    else
      SeqRemove(seq, VK_MENU);
  }
}

bool KeyTableFind(std::span<const int32_t> seq, const TKeyTable& t, const TKeyTarget* previous,
                  TKeyTarget& found) {
  if (seq.empty()) return false;
  // With previous, matches are passed over up to and including the one with that target; if none
  // has it, the search ends with false.
  bool skipping = previous != nullptr;
  for (int i = 0; i < kKeyTableWords && t[i] != 0;) {
    const bool off = t[i] < 0;
    const int n = t[i] & 0x7FFFFFFF;
    // Stops before reading keys or a target beyond the array.
    if (i + n + 3 > kKeyTableWords) break;
    const int next = i + n + 3;
    if (!off && n == static_cast<int>(seq.size())) {
      const int32_t* keys = &t[i + 1];
      // Equal counts plus this one-way test mean equal sets, provided seq repeats no key, which
      // SeqAdd ensures for the tracked record. Order does not matter: {17, 83} matches an entry
      // {83, 17}.
      const bool match = std::all_of(seq.begin(), seq.end(), [&](int32_t k) {
        return std::find(keys, keys + n, k) != keys + n;
      });
      if (match) {
        const TKeyTarget target{t[i + 1 + n], t[i + 2 + n]};
        if (!skipping) {
          found = target;
          return true;
        }
        if (target == *previous) skipping = false;
      }
    }
    i = next;
  }
  return false;
}

bool KeyTableAdd(TKeyTable& t, const TKeyTarget& target, const std::span<const int32_t>* seq) {
  int end = TableEnd(t);
  if (end < 0) return false;
  if (!seq) {
    for (int i = 0; i < end;) {
      const int len = (t[i] & 0x7FFFFFFF) + 3;
      if (Belongs(t, i, target)) {
        // Closes the gap with the tail and its end mark. With two 4-word entries (end 8), removing
        // the first moves words 4-8 to 0-4, clears 5-8 and makes end 4; i stays, as the next entry
        // now starts there.
        std::copy(t.begin() + i + len, t.begin() + end + 1, t.begin() + i);
        std::fill(t.begin() + end + 1 - len, t.begin() + end + 1, 0);
        end -= len;
      } else {
        i += len;
      }
    }
    return true;
  }
  const int n = static_cast<int>(seq->size());
  if (n <= 0) return false;
  const int newLen = n + 3;
  int at = -1, oldLen = 0;
  for (int i = 0; i < end; i += (t[i] & 0x7FFFFFFF) + 3) {
    if (Belongs(t, i, target)) {
      at = i;
      oldLen = (t[i] & 0x7FFFFFFF) + 3;
      break;
    }
  }
  TKeyTarget written = target;
  if (at >= 0) {
    const int delta = newLen - oldLen;
    // Tested before the first write, so a refusal leaves the table untouched.
    if (end + delta + 1 > kKeyTableWords) return false;
    const int oldN = oldLen - 3;
    // A wildcard keeps the old entry's word, which must be read before the move below overwrites
    // it.
    if (written.type == ktAny) written.type = t[at + 1 + oldN];
    if (written.param == ktAny) written.param = t[at + 2 + oldN];
    // Move the rest of the table, end mark included, to just behind the new entry.
    std::memmove(&t[at + newLen], &t[at + oldLen], sizeof(int32_t) * (end + 1 - at - oldLen));
    if (delta < 0) std::fill(t.begin() + end + 1 + delta, t.begin() + end + 1, 0);
  } else {
    if (end + newLen + 1 > kKeyTableWords) return false;
    at = end;
    t[end + newLen] = 0;
  }
  // Writes the count without bit 31, so replacing a switched-off entry switches it on again.
  t[at] = n;
  std::copy(seq->begin(), seq->end(), t.begin() + at + 1);
  t[at + 1 + n] = written.type;
  t[at + 2 + n] = written.param;
  return true;
}

const TMnemonicSeq* MnemonicKeySeq(std::string_view text, uint32_t modifiers) {
  size_t i = 0;
  // Steps over "&&" as a pair: in "A && &B" the search passes index 2, resumes at 4 and finds the
  // mnemonic at 5.
  for (;; i += 2) {
    i = text.find('&', i);
    if (i == std::string_view::npos || i + 1 >= text.size()) return nullptr;
    if (text[i + 1] != '&') break;
  }
  unsigned char ch = static_cast<unsigned char>(text[i + 1]);
  // A capital would make VkKeyScanA ask for Shift, so "&Next" is looked up as 'n'.
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<unsigned char>(ch - 'A' + 'a');
  const SHORT scan = VkKeyScanA(static_cast<CHAR>(ch));
  if (scan == -1) return nullptr;
  const uint32_t shift = (static_cast<uint32_t>(scan) & 0xFF00) | modifiers;
  g_mnemonic = TMnemonicSeq{};
  if (shift & 0x100) g_mnemonic.keys[g_mnemonic.count++] = VK_SHIFT;
  if (shift & 0x200) g_mnemonic.keys[g_mnemonic.count++] = VK_CONTROL;
  if (shift & 0x400) g_mnemonic.keys[g_mnemonic.count++] = VK_MENU;
  g_mnemonic.keys[g_mnemonic.count++] = scan & 0xFF;
  return &g_mnemonic;
}

}  // namespace tideout
