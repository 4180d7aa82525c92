// The text editor's lookup over its LookupItems (the current item, the
// prefix search that completes typed text, keyboard navigation of the
// items) and the list box that shows the items in a combo box's popup.
#include <algorithm>

#include "Utf8.h"
#include "VclUtils.h"
#include "cxTextEdit.h"

// Keeps two positions over the edit's item list: FCurrentKey, the committed item, and FListIndex,
// the row highlighted in the popup list. Typed text goes through EditTextChanged and SearchItems
// and moves both; keyboard moves change only the highlight while the popup is showing, and
// ChooseListItem then commits it. The list box holds blank rows and asks the lookup for their text
// when it measures or paints them. Its selection changes come back through OnSelChange into
// FListIndex, so CreateList must connect that event before the list can report a selection.
TOVANI_IMPLEMENT_CLASS(TcxCustomTextEditLookupData, TcxInterfacedPersistent)
TOVANI_IMPLEMENT_CLASS(TcxCustomEditListBox, TcxCustomInnerListBox)

// ---------------------------------------------------------------------------
// Lookup data

TcxCustomTextEditLookupData::TcxCustomTextEditLookupData(TcxCustomTextEdit* AOwner)
    : TcxInterfacedPersistent(AOwner), FEdit(AOwner) {}

TcxCustomTextEditLookupData::~TcxCustomTextEditLookupData() {
  // The handler set in CreateList captures this, so a list that is still alive must not keep it
  // once the lookup is gone.
  if (FList) FList->OnSelChange = nullptr;
}

TStrings* TcxCustomTextEditLookupData::Items() { return FEdit->ActiveProperties()->LookupItems(); }
Integer TcxCustomTextEditLookupData::ItemCount() { return Items()->Count(); }

String TcxCustomTextEditLookupData::ItemText(Integer AIndex) {
  return AIndex >= 0 && AIndex < ItemCount() ? Items()->Strings(AIndex) : String();
}

TWinControl* TcxCustomTextEditLookupData::GetListControl() { return FList; }

// A key is an item index. A key that is not ordinal, or is out of range, gives empty text.
void TcxCustomTextEditLookupData::KeyToText(const Variant& AKey, String& AText) {
  AText.clear();
  if (!VarIsOrdinal(AKey)) return;
  Integer index = AKey.AsInteger();
  if (index >= 0 && index < ItemCount()) AText = ItemText(index);
}

bool TcxCustomTextEditLookupData::ListVisible() { return FList && FList->HandleAllocated() && IsWindowVisible(FList->Handle()); }

void TcxCustomTextEditLookupData::SyncListToKey() {
  if (FEdit->IsRequestingEditing()) return;
  FListIndex = FCurrentKey;
  if (FList) FList->SetItemIndex(FCurrentKey);
}

// Scans from the top, so among duplicates the lowest index is returned.
Integer TcxCustomTextEditLookupData::FindItem(const String& AText) {
  for (Integer i = 0; i < ItemCount(); ++i)
    if (cxStringsEqual(ItemText(i), AText, false)) return i;
  return -1;
}

// The key moves to an item index (-1 none); the list follows.
void TcxCustomTextEditLookupData::SetCurrentKeyIndex(Integer AIndex) {
  // An index outside the list is ignored and both positions stay as they were; -1 is valid even
  // when there are no items.
  if (AIndex < -1 || AIndex >= ItemCount()) return;
  FCurrentKey = AIndex;
  // FCurrentKey is already stored here, so a row that was only highlighted still becomes the key.
  // -1 goes on regardless, so that the list box also drops its selection.
  if (FListIndex == AIndex && AIndex != -1) return;
  FListIndex = AIndex;
  if (FList && FList->Count() > 0) {
    // Each SetItemIndex raises OnSelChange, so FListIndex briefly becomes 0 before the next call
    // clears the selection.
    if (AIndex == -1) FList->SetItemIndex(0);
    FList->SetItemIndex(AIndex);
  }
}

// On a prefix match AText is replaced by the item's own spelling of the typed part and ATail
// receives the rest: "Gr" against "Green" gives "Gr" and "een". The matching item also becomes the
// current key. When nothing matches, AText and ATail are left unchanged.
bool TcxCustomTextEditLookupData::SearchItems(String& AText, String& ATail, bool AFromCurrent, bool AExact) {
  Integer count = ItemCount();
  if (count == 0) return false;
  TcxTextEditInputMode mode = FEdit->ActiveProperties()->GetTextInputMode();
  // With ExactMatchLookup the whole item must match. AExact without that property still falls
  // through to the prefix search below.
  if (AExact && FEdit->ActiveProperties()->ExactMatchLookup()) {
    Integer i = FindItem(AText);
    if (i >= 0) {
      ATail.clear();
      SetCurrentKeyIndex(i);
      return true;
    }
    SetCurrentKeyIndex(-1);
    return false;
  }
  if (!AText.empty()) {
    // Lengths are compared in characters, not bytes, since "é" takes two bytes in UTF-8. The cut
    // is a byte offset worked out for each item, so substr never splits a character.
    size_t chars = Utf8Length(AText);
    // Continuing from the current item starts one row below the highlight and does not wrap to the
    // top; with no highlight it starts at 0.
    for (Integer i = AFromCurrent ? FListIndex + 1 : 0; i < count; ++i) {
      String item = ItemText(i);
      size_t cut = Utf8CharOffset(item, chars);
      if (Utf8Length(item) < chars || !cxStringsEqual(item.substr(0, cut), AText, false)) continue;
      AText = item.substr(0, cut);
      ATail = item.substr(cut);
      SetCurrentKeyIndex(i);
      return true;
    }
  }
  // Decides whether a failed search clears the key. With AExact false and "x" typed, timListText
  // and timFixedList keep the old key, while the other modes clear it. Empty text also clears it
  // in timListText.
  bool reset = mode == timListText ? (AExact || AText.empty()) : mode == timFixedList ? AExact : true;
  if (reset) SetCurrentKeyIndex(-1);
  return false;
}

void TcxCustomTextEditLookupData::FireItemChosen() { cxCallNotifyEvent(this, FOnItemChosen); }

// FLookupKeyChanged is raised on the edit for the whole write, handlers included, and put back to
// its earlier value even on an exception, so nested writes keep the outer state.
void TcxCustomTextEditLookupData::WriteCurrentKey(const Variant& AKey) {
  Integer index = VarIsOrdinal(AKey) ? AKey.AsInteger() : -1;
  bool old = FEdit->FLookupKeyChanged;
  FEdit->FLookupKeyChanged = true;
  try {
    Integer before = FCurrentKey;
    SetCurrentKeyIndex(index);
    if (FCurrentKey == before) {
      // The key did not move, but the edit may show other text, for instance after typing over the
      // item; the event is raised so that handlers can respond.
      if (FCurrentKey >= 0 && FCurrentKey < ItemCount() && FEdit->Text() != ItemText(FCurrentKey)) FireItemChosen();
    } else {
      FireItemChosen();
    }
  } catch (...) {
    FEdit->FLookupKeyChanged = old;
    throw;
  }
  FEdit->FLookupKeyChanged = old;
}

void TcxCustomTextEditLookupData::ChooseListItem() {
  if (FListIndex == -1) return;
  // Permission to edit is asked only when the choice would change the key; a refusal leaves the
  // key as it was.
  if (FListIndex != FCurrentKey && !FEdit->InnerRequestEditing()) return;
  Integer before = FCurrentKey;
  WriteCurrentKey(Variant(FListIndex));
  if (FCurrentKey == before) FireItemChosen();
}

void TcxCustomTextEditLookupData::EditTextChanged() {
  if (FEdit->IsRequestingEditing()) return;
  String text = FEdit->Text();
  // Keeps the highlight when its item already matches. With duplicates at 1 and 4 and row 4
  // highlighted, a search from the top would jump to 1.
  if (FListIndex >= 0 && FListIndex < ItemCount() && cxStringsEqual(ItemText(FListIndex), text, false)) return;
  String tail;
  // The search works on local copies, so its completion is discarded and only the key and
  // highlight move.
  SearchItems(text, tail, false, true);
}

void TcxCustomTextEditLookupData::MoveSelection(TcxLookupMove ADirection, bool ACircular) {
  Integer n = ItemCount();
  if (n == 0) return;
  // Moves start from the highlight, which can be ahead of the key while the popup is open.
  Integer i = FListIndex != -1 ? FListIndex : FCurrentKey;
  Integer page = FEdit->ActiveProperties()->GetLookupPageSize();
  Integer index = i;
  switch (ADirection) {
    case lmFirst: index = 0; break;
    case lmLast: index = n - 1; break;
    case lmNext:
      index = i + 1;
      if (index >= n) index = ACircular ? 0 : i;
      break;
    case lmPrior:
      index = i - 1;
      if (index < 0) index = ACircular ? n - 1 : i;
      break;
    // A page step moves page - 1 rows, so one row stays in common: with a page of 8, row 10 goes
    // up to 3 or down to 17. Steps past an end stop there, and wrap only if circular and already
    // on the end row.
    case lmPageUp:
      if (i == -1)
        index = ACircular ? n - 1 : -1;
      else if (i - page + 1 < 0)
        index = ACircular && i == 0 ? n - 1 : 0;
      else
        index = i - page + 1;
      break;
    case lmPageDown:
      if (i == -1)
        index = page - 1;
      else
        index = i + page - 1;
      if (index >= n) index = ACircular && i == n - 1 ? 0 : n - 1;
      break;
  }
  if (index < -1) index = -1;
  // With the popup hidden the move is committed at once. With it visible only the highlight moves,
  // unless ImmediateUpdateText is set and editing is granted.
  if (!ListVisible() || (FEdit->ActiveProperties()->ImmediateUpdateText() && FEdit->InnerRequestEditing())) {
    WriteCurrentKey(Variant(index));
  } else {
    FListIndex = index;
    if (FList) FList->SetItemIndex(index);
  }
}

void TcxCustomTextEditLookupData::ListIndexChanged(TObject*) {
  if (FList) FListIndex = FList->ItemIndex();
}

// The list is created once and reused; later calls apply the style, parent and rows again. If
// CreateListBox returns null, the lookup carries on without a list.
void TcxCustomTextEditLookupData::CreateList(TWinControl* AParent) {
  if (!FList) {
    FList = CreateListBox();
    if (!FList) return;
  }
  TcxCustomEditStyle* style = FEdit->GetCurrentStyle();
  FList->SetColor(style->Color());
  FList->Font()->Assign(style->GetVisibleTextFont());
  FList->SetParent(AParent);
  FList->OnSelChange = [this](TObject* Sender) { ListIndexChanged(Sender); };
  // Rows must exist before one of them can be selected.
  FList->SetItemCount(ItemCount());
  FList->SetItemIndex(FListIndex);
  FList->RecreateStyle();
  FList->AfterCreated();
  AfterListCreated();
  EditTextChanged();
}

bool TcxCustomTextEditLookupData::IsPointInList(const TPoint& AScreenPoint) {
  if (!FList || !FList->HandleAllocated()) return false;
  RECT r;
  GetWindowRect(FList->Handle(), &r);
  POINT p{AScreenPoint.X, AScreenPoint.Y};
  return PtInRect(&r, p);
}

void TcxCustomTextEditLookupData::PlaceList(const TRect& R) {
  if (!FList) return;
  FList->SetBoundsRect(R);
  if (FList->HandleAllocated()) FList->SetScrollWidth(0);
}

void TcxCustomTextEditLookupData::ItemsChanged() {
  // Only the number of rows is matched, because the texts are read from the lookup when needed.
  if (FList) FList->SetItemCount(ItemCount());
}

// ---------------------------------------------------------------------------
// Edit list box

TcxCustomEditListBox::TcxCustomEditListBox(TComponent* AOwner)
    : TcxCustomInnerListBox(AOwner), FEdit(dynamic_cast<TcxCustomTextEdit*>(AOwner)) {
  SetBorderStyle(bsNone);
  SetStyle(lbOwnerDrawFixed);
  // FEdit is null when the owner is not a text edit; the list then shows its own strings.
  if (FEdit) SetContainer(FEdit);
}

void TcxCustomEditListBox::CreateParams(TCreateParams& Params) {
  TcxCustomInnerListBox::CreateParams(Params);
  Params.Style &= ~DWORD(WS_BORDER);
  Params.ExStyle &= ~DWORD(WS_EX_CLIENTEDGE);
}

void TcxCustomEditListBox::CreateWnd() {
  TcxCustomInnerListBox::CreateWnd();
  if (Style() == lbOwnerDrawFixed) SetItemHeight(GetItemHeight(-1));
}

String TcxCustomEditListBox::GetItemText(Integer AIndex) {
  if (FEdit && FEdit->LookupData()) return FEdit->LookupData()->ItemText(AIndex);
  return AIndex >= 0 && AIndex < Items()->Count() ? Items()->Strings(AIndex) : String();
}

// The index is ignored because all rows share one height. Measuring on the shared screen canvas
// needs no window of the list's own, but the font has to be assigned each time.
Integer TcxCustomEditListBox::GetItemHeight(Integer) {
  TCanvas* c = cxSharedScreenCanvas()->Canvas();
  c->Font()->Assign(Font());
  return c->TextHeight("Wg");
}

Integer TcxCustomEditListBox::GetHeight(Integer ARowCount) { return GetItemHeight(-1) * ARowCount; }

Integer TcxCustomEditListBox::GetItemWidth(Integer AIndex) {
  TCanvas* c = cxSharedScreenCanvas()->Canvas();
  c->Font()->Assign(Font());
  return c->TextWidth(GetItemText(AIndex));
}

void TcxCustomEditListBox::MeasureItem(Integer Index, Integer& Height) { Height = GetItemHeight(Index); }

void TcxCustomEditListBox::DrawItem(Integer Index, TRect Rect, TItemDrawState State) {
  if (DoDrawItem(Index, Rect, State)) return;
  TCanvas* c = Canvas();
  // The background is filled before the index check, so a call with no valid row still erases its
  // rectangle.
  c->FillRect(Rect);
  if (Index < 0 || Index >= Count()) return;
  String text = GetItemText(Index);
  bool rtl = BiDiMode() != bdLeftToRight;
  TRect r = Rect;
  if (rtl)
    r.Right -= 2;
  else
    r.Left += 2;
  RECT rr = *r.AsRECT();
  SetBkMode(c->Handle(), TRANSPARENT);
  SetTextColor(c->Handle(), ColorToRGB(c->Font()->Color()));
  // DT_NOPREFIX keeps an "&" in an item visible instead of turning it into an underline.
  vcl::DrawTextWhole(c->Handle(), text, &rr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | (rtl ? DT_RIGHT | DT_RTLREADING : DT_LEFT));
}

bool TcxCustomEditListBox::IsDrawItemDefault() {
  if (!FEdit) return TcxCustomInnerListBox::IsDrawItemDefault();
  TcxTextEditInputMode mode = FEdit->ActiveProperties()->GetTextInputMode();
  return mode == timFixedList || mode == timNoText;
}

void TcxCustomEditListBox::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TcxCustomInnerListBox::MouseMove(Shift, X, Y);
  if (!FHotTrack || !HandleAllocated() || GetCapture() == Handle()) return;
  Integer index = ItemAtPos(TPoint(X, Y), true);
  // Skipping the row already selected avoids raising OnSelChange on every mouse movement within
  // it.
  if (index != -1 && index != ItemIndex()) TcxCustomEditListBox::SetItemIndex(index);
}

bool TcxCustomEditListBox::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  if (TcxCustomInnerListBox::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  if (!HandleAllocated()) return false;
  UINT lines = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  for (UINT i = 0; i < lines; ++i) SendMessageW(Handle(), WM_VSCROLL, WheelDelta > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
  return true;
}

// Raises OnSelChange for changes made from code too, so the lookup's own calls come back to it
// through ListIndexChanged.
void TcxCustomEditListBox::SetItemIndex(Integer Value) {
  TcxCustomInnerListBox::SetItemIndex(Value);
  UpdateScrollBars();
  cxCallNotifyEvent(this, OnSelChange);
}

void TcxCustomEditListBox::Click() {
  TcxCustomInnerListBox::Click();
  UpdateScrollBars();
  cxCallNotifyEvent(this, OnSelChange);
}

// Adds or removes blank rows at the end until the count matches. EndUpdate runs on the exception
// path as well, to keep the BeginUpdate pair balanced.
void TcxCustomEditListBox::SetItemCount(Integer ACount) {
  TStrings* items = Items();
  if (items->Count() == ACount) return;
  items->BeginUpdate();
  try {
    while (items->Count() < ACount) items->Add("");
    while (items->Count() > ACount) items->Delete(items->Count() - 1);
  } catch (...) {
    items->EndUpdate();
    throw;
  }
  items->EndUpdate();
}

void TcxCustomEditListBox::SetScrollWidth(Integer AWidth) {
  if (HandleAllocated()) SendMessageW(Handle(), LB_SETHORIZONTALEXTENT, WPARAM(AWidth), 0);
}

Integer TcxCustomEditListBox::ScrollWidth() {
  return HandleAllocated() ? Integer(SendMessageW(Handle(), LB_GETHORIZONTALEXTENT, 0, 0)) : 0;
}

void TcxCustomEditListBox::Dispatch(TMessage& Message) {
  TcxCustomInnerListBox::Dispatch(Message);
  // Shown while the focus stays in the editor: painted as focused all the same.
  if (Message.Msg == WM_SHOWWINDOW && Message.WParam) {
    TMessage focus;
    focus.Msg = WM_SETFOCUS;
    // The message goes straight to the inherited default handler, so the list acts as if focused
    // while the real input focus does not move.
    TListBox::DefaultHandler(focus);
  }
}
