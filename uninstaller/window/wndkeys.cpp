// TWnd keyboard shortcuts (key tables, child shortcuts, mnemonics) and focus navigation.
#include "uninstaller/window/wnd.h"

namespace tideout {

// Only Tab itself is registered: Shift+Tab matches no entry, so Tab moves the focus forward only.
void TWnd::SetTabStop(bool on) {
  // tabStop_ alone makes the window a candidate in FocusWalkStep; the key entry lets Tab pressed
  // here start a walk. While keyTable_ is null only the flag is stored.
  tabStop_ = on;
  const std::span<const int32_t> tab = BuiltinKeySeq(ksTab);
  RegisterKeySeq(TKeyTarget{ktTab, 0}, on ? &tab : nullptr, 0);
}

void TWnd::SetNavGroup(int32_t group) {
  navGroup_ = group;
  const int seqs[] = {ksLeft, ksRight, ksUp, ksDown};
  const int32_t types[] = {ktLeft, ktRight, ktUp, ktDown};
  for (int i = 0; i < 4; ++i) {
    const std::span<const int32_t> seq = BuiltinKeySeq(seqs[i]);
    // Group 0 means no arrow navigation, so a null sequence takes the four entries away.
    RegisterKeySeq(TKeyTarget{types[i], 0}, group ? &seq : nullptr, 0);
  }
}

bool TWnd::RegisterKeySeq(const TKeyTarget& target, const std::span<const int32_t>* seq,
                          uint32_t flags) {
  // Bit 1 picks the table and bit 2 forces removal whatever seq holds, so flags 3 removes the
  // target from the claim table.
  TKeyTable* table = (flags & 1) ? claimTable_ : keyTable_;
  if (!table) return false;
  return KeyTableAdd(*table, target, (flags & 2) ? nullptr : seq);
}

bool TWnd::AddKeySeq(const std::span<const int32_t>* seq) {
  if (!topHandle_) return false;
  // The target lives on this stack frame. SendMessageA returns only after the receiver is done
  // with both pointers; a posted message would leave them dangling.
  TKeyTarget target{ktChild, HandleWord(handle_)};
  return SendMessageA(topHandle_, wmRegisterChildKey, reinterpret_cast<WPARAM>(&target),
                      reinterpret_cast<LPARAM>(seq)) != 0;
}

bool TWnd::AddKeySeqFlagged(const std::span<const int32_t>* seq) {
  if (!topHandle_) return false;
  TKeyTarget target{ktChildSecond, HandleWord(handle_)};
  return SendMessageA(topHandle_, wmRegisterChildKey, reinterpret_cast<WPARAM>(&target),
                      reinterpret_cast<LPARAM>(seq)) != 0;
}

void TWnd::AddMnemonic(std::string_view caption) {
  const auto modifiers = static_cast<uint32_t>(SendToTop(wmMnemonicModifiers, 0, 0));
  if (const TMnemonicSeq* m = MnemonicKeySeq(caption, modifiers)) {
    const std::span<const int32_t> seq = m->View();
    AddKeySeq(&seq);
  } else {
    // A caption without a mnemonic takes the previous caption's mnemonic away.
    AddKeySeq(nullptr);
  }
}

bool TWnd::RunKeySequences(bool flag) {
  TKeyTarget previous, found;
  bool have = false;
  // Passing the last match back makes the search continue behind it, so several targets can share
  // one sequence until a request returns false. With no match the caller's flag comes back
  // unchanged.
  while (keyTable_ && KeyTableFind(WndShared().currentKeys.View(), *keyTable_,
                                   have ? &previous : nullptr, found)) {
    previous = found;
    have = true;
    flag = KeyRequest(found);
    // KeyRequest may have destroyed the tables.
    if (!flag || !keyTable_) break;
  }
  WndShared().suppressTranslation = !flag;
  // A consumed sequence is cleared so that the next key starts a new one.
  if (!flag) KeySeqReset(WndShared().currentKeys);
  return flag;
}

bool TWnd::KeyRequest(const TKeyTarget& target) {
  UINT msg = 0;
  int32_t group = navGroup_;
  switch (target.type) {
    case ktTab:
      msg = wmFocusNext;
      // Group 0 makes FocusWalkStep select by tabStop_ instead of by navGroup_.
      group = 0;
      break;
    case ktLeft:
    case ktUp: msg = wmFocusPrev; break;
    case ktRight:
    case ktDown: msg = wmFocusNext; break;
    default: return OnKeyRequest ? OnKeyRequest(*this, target) : true;
  }
  // Posting lets the current key message finish before the focus moves.
  if (focused_ && topHandle_)
    PostMessageA(topHandle_, msg, reinterpret_cast<WPARAM>(handle_), group);
  // Navigation keys count as consumed even when no walk was posted.
  return false;
}

namespace {

BOOL CALLBACK WalkChild(HWND child, LPARAM lParam) {
  if (IsWindowVisible(child) && IsWindowEnabled(child)) SendMessageA(child, wmFocusWalk, 0, lParam);
  return TRUE;
}

}  // namespace

void TWnd::FocusWalk(HWND asker, int32_t group, bool backward) {
  if (!handle_ || detached_) return;
  TFocusWalk walk;
  walk.armed = 1;
  walk.backward = backward ? 1 : 0;
  walk.asker = asker;
  walk.group = group;
  EnumChildWindows(handle_, WalkChild, reinterpret_cast<LPARAM>(&walk));
  if (walk.result) ::SetFocus(walk.result);
}

// The walk wraps around by keeping a fallback. With candidates A, B, C, forward from B takes A,
// rearms at B and replaces A with C; from C nothing follows, so A stays.
void TWnd::FocusWalkStep(TFocusWalk& walk) {
  const bool candidate = walk.group != 0 ? navGroup_ == walk.group : tabStop_;
  if (!candidate) return;
  if (!walk.backward) {
    if (handle_ == walk.asker) {
      walk.armed = 1;
    } else if (walk.armed) {
      walk.result = handle_;
      walk.armed = 0;
    }
  } else if (handle_ != walk.asker) {
    // Backward, each candidate before the asker overwrites the last, so B yields A. From A there
    // is no result yet, the walk stays armed and ends on C.
    if (walk.armed) walk.result = handle_;
  } else if (walk.result) {
    walk.armed = 0;
  }
}

}  // namespace tideout
