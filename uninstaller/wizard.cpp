// The uninstall wizard of a visible run: up to three pages, the Auto/Custom choice and the list of
// entries for a custom removal.
#include "uninstaller/wizard.h"

#include <algorithm>

#include "uninstaller/instlog.h"
#include "uninstaller/plainui.h"
#include "uninstaller/support/drawing.h"
#include "uninstaller/support/intmath.h"
#include "uninstaller/support/listsut.h"
#include "uninstaller/support/textlayout.h"

namespace tideout {

namespace {

constexpr const char* kKinds[3] = {"FILE", "LINK", "REGISTRY"};
constexpr int32_t kItemHeight = 14;
// The entry list keeps at least this many items in view under a long page text.
constexpr int32_t kMinListItems = 3;

std::string* KindList(TLogLists& lists, int32_t kind) {
  return kind == 0 ? &lists.files : kind == 1 ? &lists.links : &lists.registry;
}

void AppendItem(std::string& list, std::string_view item) {
  if (!list.empty()) list += "\r\n";
  list += item;
}

template <class F>
void ForEachItem(std::string_view list, F f) {
  while (!list.empty()) {
    const size_t end = list.find("\r\n");
    std::string_view item = list.substr(0, end);
    if (!item.empty()) f(item);
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 2);
  }
}

}  // namespace

void ApplyFormFont(TTxt_Font& font, std::string_view record) {
  if (record.empty()) return;
  font.SetUpdating(true);
  font.SetFaceName(EntryGetField(record, "FNT"));
  font.SetCharset(static_cast<BYTE>(StrToIntDefEx(EntryGetField(record, "FNTCHSET"), 1)));
  font.SetSize(StrToIntDefEx(EntryGetField(record, "FNTSZ"), font.Size()));
  font.SetUpdating(false);
}

std::string EntryItemText(std::string_view item) {
  // The field is dropped from the entry after the kind; the fields left are joined by ", ", and the
  // empty places the removal leaves show nothing.
  const size_t sep = item.find(": ");
  const size_t start = sep == std::string_view::npos ? 0 : sep + 2;
  std::string entry(item.substr(start));
  EntrySetField(entry, "InstMode", "");
  std::string out(item.substr(0, start));
  bool first = true;
  std::string_view rest = entry;
  for (;;) {
    const size_t end = rest.find('\x04');
    const std::string_view field = rest.substr(0, end);
    if (!field.empty()) {
      if (!first) out += ", ";
      out += field;
      first = false;
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return out;
}

void DrawEntryItem(TWnd& /*unused*/, TWnd_ListBox& list, DRAWITEMSTRUCT* item) {
  if (!item || static_cast<int>(item->itemID) < 0) return;
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  const std::string text = EntryItemText(list.Item(static_cast<int32_t>(item->itemID)));
  Rect r{item->rcItem.left, item->rcItem.top, item->rcItem.right, item->rcItem.bottom};
  FillRectColor(item->hDC, r, selected ? RGB(0, 0, 128) : RGB(255, 255, 255));
  const COLORREF previous = SetTextColor(item->hDC, selected ? RGB(255, 255, 255) : RGB(0, 0, 0));
  const int previousMode = SetBkMode(item->hDC, TRANSPARENT);
  r.left += 3;
  TextDraw(text, 0, 0, item->hDC, 0x11018, nullptr, &r);
  SetBkMode(item->hDC, previousMode);
  SetTextColor(item->hDC, previous);
}

void CollectSelection(TWnd_ListBox& list, TLogLists& remove, TLogLists& remain) {
  const int32_t n = list.Count();
  for (int32_t i = 0; i < n; ++i) {
    const std::string item = list.Item(i);
    const size_t sep = item.find(": ");
    if (sep == std::string::npos) continue;
    const std::string_view kindText = std::string_view(item).substr(0, sep);
    int32_t kind = -1;
    for (int32_t k = 0; k < 3; ++k)
      if (kindText == kKinds[k]) kind = k;
    if (kind < 0) continue;
    AppendItem(*KindList(list.Selected(i) ? remove : remain, kind),
               std::string_view(item).substr(sep + 2));
  }
}

TWnd_Button* CreateUninstallButton(HWND parent, const Rect& bounds, const std::string& caption,
                                   TWnd* owner, std::function<void(TWnd&)> click,
                                   int32_t navGroup) {
  TWnd_Button* b = TWnd_Button::Create(std::string_view{}, parent);
  b->SetBounds(bounds);
  b->SetText(caption);  // registers the mnemonic
  b->SetNavGroup(navGroup);
  if (click && owner) b->OnClick = std::move(click);
  return b;
}

TWnd_Label* CreateUninstallLabel(HWND parent, uint32_t align, int32_t height, uint32_t format) {
  // Docked at an edge without a height of its own, the label is as high as its text needs at the
  // width the layout gives it, so that no line is cut and the rest of the page stays free.
  const bool fitsText = height <= 0 && (align & alignDockMask) != 0;
  TWnd_Label* l = fitsText ? NewWnd<TWnd_Label_AutoSize>(std::string_view{}, parent)
                           : NewWnd<TWnd_Label>(std::string_view{}, parent);
  l->SetAlign(align);
  if (height > 0) l->SetHeight(height);
  l->SetFormat(format);
  return l;
}

void TMainUninstall::AfterCreate() {
  TWnd_Main::AfterCreate();
  // Escape and the mnemonics live in this window's key table: they must work while a child has the
  // focus.
  handlesChildKeys = true;
  OnCloseQuery = [this](TWnd&, int32_t) { return CanClose(); };
  TWnd::SetText(state_.texts.title);
  icon_ = LoadIconA(GetModuleHandleA(nullptr), "ICONSETUP");
  if (icon_) {
    SetIcon(icon_, ICON_BIG);
    SetIcon(icon_, ICON_SMALL);
  }
  int32_t width = 340, height = 286, bw = 74, bh = 22;
  ScaleUnits(width);
  ScaleUnits(height);
  ScaleUnits(bw);
  ScaleUnits(bh);
  constexpr int32_t margin = 8, pageMargin = 4;
  const int32_t panelHeight = bh + 6;
  SetClientSize(width, height);
  SetMargins(margin, margin, margin, margin);
  if (Font()) ApplyFormFont(*Font(), RawUninstallText(state_, "FormFont"));
  const int32_t innerWidth = width - 2 * margin;
  // Each page gets what the bottom panel and the margins leave of the client area. A page text
  // takes at most what its page leaves after the page's controls, so that they stay in view below
  // it; a longer text is cut at the label's bottom edge.
  const int32_t pageHeight = height - 2 * margin - panelHeight - 2 * pageMargin;
  const auto limitLabel = [pageHeight](TWnd_Label* label, int32_t controls) {
    label->SetLimits(0, 0, 0, std::max(1, pageHeight - controls));
  };

  // The bottom panel: Prev and Next at the left, Cancel at the right.
  TWnd_Child* bottom = NewWnd<TWnd_Child>("BottomPanel", Handle());
  bottom->SetAlign(dockBottom);
  bottom->SetHeight(panelHeight);
  const HWND b = bottom->Handle();
  prev_ = CreateUninstallButton(
      b, RectFromPosSize(0, 6, bw, bh), GetUninstallText(state_, "UNBTNPREV"), this,
      [this](TWnd&) { PrevClick(); }, 1);
  next_ = CreateUninstallButton(
      b, RectFromPosSize(bw, 6, bw, bh), state_.texts.btnNext, this, [this](TWnd&) { NextClick(); },
      1);
  cancel_ = CreateUninstallButton(b, RectFromPosSize(innerWidth - bw, 6, bw, bh),
                                  GetUninstallText(state_, "UNBTNCANC"), this, nullptr, 1);
  cancel_->SetResult(1);
  const std::span<const int32_t> escape = BuiltinKeySeq(ksEscape);
  cancel_->AddKeySeqFlagged(&escape);

  pages_ = NewWnd<TWnd_ChildPages>(std::string_view{}, Handle());
  pages_->SetAlign(dockFill);
  pages_->SetMargins(0, pageMargin, 0, pageMargin);
  pages_->AddPages(3);

  // Page 0: the text and the Auto/Custom choice.
  TWnd_Child* page0 = pages_->Page(0);
  label0_ = CreateUninstallLabel(page0->Handle(), dockTop, 0, tfReadingOrder);
  constexpr int32_t groupWidth = 80, radioHeight = 12, spacing = 8;
  constexpr int32_t groupHeight = 2 * radioHeight + spacing;
  limitLabel(label0_, state_.customUninstall ? groupHeight : 0);
  label0_->SetText(GetUninstallText(state_, "PAGE1"));
  if (state_.customUninstall) {
    // The layout centres the group on both axes in what the label leaves of the page.
    TWnd_Child* group = NewWnd<TWnd_Child>(std::string_view{}, page0->Handle());
    group->SetBounds(RectFromSize(groupWidth, groupHeight));
    group->SetAlign(saCentre | (saCentre << 8));
    auto_ = TWnd_Button::CreateRadio(std::string_view{}, group->Handle());
    auto_->SetBounds(RectFromPosSize(0, 0, groupWidth, radioHeight));
    auto_->SetText(GetUninstallText(state_, "UNBTNAUTO"));
    auto_->SetNavGroup(2);
    custom_ = TWnd_Button::CreateRadio(std::string_view{}, group->Handle());
    custom_->SetBounds(RectFromPosSize(0, radioHeight + spacing, groupWidth, radioHeight));
    custom_->SetText(GetUninstallText(state_, "UNBTNCUSTOM"));
    custom_->SetNavGroup(2);
    auto_->SetChecked(true);
  }

  // Page 1: the text, Select all and the entry list.
  TWnd_Child* page1 = pages_->Page(1);
  label1_ = CreateUninstallLabel(page1->Handle(), dockTop, 0, tfReadingOrder);
  TWnd_Child* row = NewWnd<TWnd_Child>(std::string_view{}, page1->Handle());
  row->SetAlign(dockTop);
  const int32_t rowHeight = bh + 12;
  row->SetHeight(rowHeight);
  selectAll_ = CreateUninstallButton(
      row->Handle(), RectFromPosSize(innerWidth - bw, 8, bw, bh),
      GetUninstallText(state_, "UNBTNSELALL"), this, [this](TWnd&) { SelectAllClick(); }, 0);
  list_ = NewWnd<TWnd_ListBox>(
      std::string_view{},
      static_cast<DWORD>(LBS_EXTENDEDSEL | LBS_OWNERDRAWFIXED | WS_VSCROLL | WS_HSCROLL),
      page1->Handle(), static_cast<DWORD>(WS_EX_CLIENTEDGE));
  list_->SetAlign(dockFill);
  // The item height is measured while the list is created, before its object takes its messages.
  list_->Perform(LB_SETITEMHEIGHT, 0, kItemHeight);
  // The list's frame and its horizontal scroll bar (shown for items wider than the list) come on
  // top of the items it shows.
  const Rect frame = list_->ShellInsets(2);
  const int32_t listHeight =
      kMinListItems * kItemHeight + frame.top + frame.bottom + GetSystemMetrics(SM_CYHSCROLL);
  limitLabel(label1_, rowHeight + listHeight);
  label1_->SetText(GetUninstallText(state_, "PAGE2"));
  list_->OnDrawItem = [this](TWnd&, DRAWITEMSTRUCT* item) { DrawEntryItem(*this, *list_, item); };
  FillEntryList();

  // Page 2: the text before the start.
  label2_ = CreateUninstallLabel(pages_->Page(2)->Handle(), dockFill, 0, tfReadingOrder);
  label2_->SetText(GetUninstallText(state_, "PAGE3"));

  current_ = state_.customUninstall ? 0 : 2;
  ShowPage();
  // Next takes the focus when the window is shown and activated. Focusing it now would activate
  // the window while it is hidden and not yet in the foreground: its caption would be drawn
  // inactive, and showing an active window does not draw it again.
  Perform(wmChildFocused, reinterpret_cast<WPARAM>(next_->Handle()), 0);
  Center();
}

void TMainUninstall::Destroyed() {
  if (icon_) DestroyIcon(icon_);
  icon_ = nullptr;
  TWnd_Main::Destroyed();
}

bool TMainUninstall::CustomSelected() const {
  return state_.customUninstall && custom_ && custom_->Handle() && custom_->Checked();
}

void TMainUninstall::ShowPage() {
  pages_->ShowPage(current_);
  prev_->Show(current_ > 0 && state_.customUninstall);
  next_->SetText(current_ == 2 ? state_.texts.btnStart : state_.texts.btnNext);
}

void TMainUninstall::NextClick() {
  if (running_) return;
  if (current_ == 0 && !CustomSelected()) ++current_;
  ++current_;
  if (current_ > 2) {
    current_ = 2;
    if (ui_.AskYesNo(state_, "DLGSTART")) {
      running_ = true;
      RunUninstall(state_);
      running_ = false;
      if (!state_.cancelled) {
        Close();  // the end of the program
        return;
      }
      current_ = 0;
    }
  }
  ShowPage();
}

void TMainUninstall::PrevClick() {
  if (running_ || current_ <= 0) return;
  current_ -= (current_ == 2 && !CustomSelected()) ? 2 : 1;
  ShowPage();
}

bool TMainUninstall::CanClose() {
  if (state_.finished) return true;
  if (running_) return false;
  return ui_.AskYesNo(state_, "DLGCANCEL");
}

void TMainUninstall::SelectAllClick() {
  // One request for every item: selecting them one by one would move the caret, and the view with
  // it, to the last item.
  list_->Select(-1, true);
}

void TMainUninstall::FillEntryList() {
  list_->Clear();
  const std::string* lists[3] = {&state_.logLists.files, &state_.logLists.links,
                                 &state_.logLists.registry};
  for (int32_t k = 0; k < 3; ++k)
    ForEachItem(*lists[k], [&](std::string_view item) {
      list_->Add(std::string(kKinds[k]) + ": " + std::string(item));
    });
  SelectAllClick();
  list_->SetHorizontalExtent(list_->MaxItemWidth() + 10);
}

}  // namespace tideout
