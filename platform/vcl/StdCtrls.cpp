/*
 * Wraps the system's edit, button, combo box, list box and scroll bar windows, and paints labels
 * and group boxes itself. A control's fields outlive its window: CreateParams turns them into
 * styles, InitializeWindow sends the rest to the new window, and DestroyWnd reads back what the
 * window alone knew, so a setter whose property is a creation style just calls RecreateWnd. The
 * window's notices return to Dispatch as CN_ messages and become Click, Change and the events.
 * List and combo boxes share one item store that keeps the window's copy in step.
 */
#include "StdCtrls.h"
#include <algorithm>
#include <cstring>
#include "Collation.h"
#include "ActnList.h"
#include "Forms.h"
#include "VclUtils.h"
#include "MemoWindow.h"

using vcl::ToUtf16;
using vcl::W;

TOVANI_IMPLEMENT_CLASS(TCustomLabel, TGraphicControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TLabel, TCustomLabel)
TOVANI_IMPLEMENT_CLASS(TCustomEdit, TWinControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TEdit, TCustomEdit)
TOVANI_IMPLEMENT_CLASS(TCustomMemo, TCustomEdit)
TOVANI_IMPLEMENT_CLASS_FACTORY(TMemo, TCustomMemo)
TOVANI_IMPLEMENT_CLASS(TButtonActionLink, TWinControlActionLink)
TOVANI_IMPLEMENT_CLASS(TButtonControl, TWinControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TButton, TButtonControl)
TOVANI_IMPLEMENT_CLASS(TCustomCheckBox, TButtonControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TCheckBox, TCustomCheckBox)
TOVANI_IMPLEMENT_CLASS_FACTORY(TRadioButton, TButtonControl)
TOVANI_IMPLEMENT_CLASS(TCustomListControl, TWinControl)
TOVANI_IMPLEMENT_CLASS(TCustomComboBox, TCustomListControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TComboBox, TCustomComboBox)
TOVANI_IMPLEMENT_CLASS(TCustomListBox, TCustomListControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TListBox, TCustomListBox)
TOVANI_IMPLEMENT_CLASS(TCustomGroupBox, TCustomControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TGroupBox, TCustomGroupBox)
TOVANI_IMPLEMENT_CLASS_FACTORY(TScrollBar, TWinControl)

TOVANI_IMPLEMENT_ENUM_INFO(TTextLayout, "tlTop", "tlCenter", "tlBottom")
TOVANI_IMPLEMENT_ENUM_INFO(TEditCharCase, "ecNormal", "ecUpperCase", "ecLowerCase")
TOVANI_IMPLEMENT_ENUM_INFO(TScrollStyle, "ssNone", "ssHorizontal", "ssVertical", "ssBoth")
TOVANI_IMPLEMENT_ENUM_INFO(TCheckBoxState, "cbUnchecked", "cbChecked", "cbGrayed")
TOVANI_IMPLEMENT_ENUM_INFO(TComboBoxStyle, "csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable")
TOVANI_IMPLEMENT_ENUM_INFO(TListBoxStyle, "lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable", "lbVirtual", "lbVirtualOwnerDraw")
TOVANI_IMPLEMENT_ENUM_INFO(TScrollCode, "scLineUp", "scLineDown", "scPageUp", "scPageDown", "scPosition", "scTrack", "scTop",
                           "scBottom", "scEndScroll")

TOVANI_PUBLISHED(TLabel) {
  Property("Alignment", &TLabel::Alignment, &TLabel::SetAlignment).Default(taLeftJustify);
  Property("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize).Default(true);
  Property("Caption", &TLabel::Caption, &TLabel::SetCaption);
  Property("FocusControl", &TLabel::FocusControl, &TLabel::SetFocusControl);
  Property("Layout", &TLabel::Layout, &TLabel::SetLayout).Default(tlTop);
  Property("ShowAccelChar", &TLabel::ShowAccelChar, &TLabel::SetShowAccelChar).Default(true);
  Property("Transparent", &TLabel::Transparent, &TLabel::SetTransparent).Default(false);
  Property("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap).Default(false);
}

TOVANI_PUBLISHED(TCustomEdit) {
  Property("AutoSelect", &TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect).Default(true);
  Property("AutoSize", &TCustomEdit::AutoSize, &TCustomEdit::SetAutoSize).Default(true);
  Property("BorderStyle", &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle).Default(bsSingle);
  Property("CharCase", &TCustomEdit::CharCase, &TCustomEdit::SetCharCase).Default(ecNormal);
  Property("HideSelection", &TCustomEdit::HideSelection, &TCustomEdit::SetHideSelection).Default(true);
  Property("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength).Default(0);
  Property("OEMConvert", &TCustomEdit::OEMConvert, &TCustomEdit::SetOEMConvert).Default(false);
  Property<char32_t>("PasswordChar", &TCustomEdit::PasswordChar, &TCustomEdit::SetPasswordChar);
  Property("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly).Default(false);
  Property("Text", &TCustomEdit::Text, &TCustomEdit::SetText);
  Property("OnChange", &TCustomEdit::OnChange);
}

TOVANI_PUBLISHED(TCustomMemo) {
  Property("Alignment", &TCustomMemo::Alignment, &TCustomMemo::SetAlignment).Default(taLeftJustify);
  Property("Lines", &TCustomMemo::Lines, &TCustomMemo::SetLines);
  Property("ScrollBars", &TCustomMemo::ScrollBars, &TCustomMemo::SetScrollBars).Default(ssNone);
  Property("WantReturns", &TCustomMemo::WantReturns, &TCustomMemo::SetWantReturns).Default(true);
  Property("WantTabs", &TCustomMemo::WantTabs, &TCustomMemo::SetWantTabs).Default(false);
  Property("WordWrap", &TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap).Default(true);
}

TOVANI_PUBLISHED(TButtonControl) {
  Property("Caption", &TButtonControl::Caption, &TButtonControl::SetCaption);
  Property("WordWrap", &TButtonControl::WordWrap, &TButtonControl::SetWordWrap).Default(false);
}

TOVANI_PUBLISHED(TButton) {
  Property("Cancel", &TButton::Cancel, &TButton::SetCancel).Default(false);
  Property("Default", &TButton::Default, &TButton::SetDefault).Default(false);
  Property("ModalResult", &TButton::ModalResult, &TButton::SetModalResult).Default(0);
}

TOVANI_PUBLISHED(TCustomCheckBox) {
  Property("Alignment", &TCustomCheckBox::Alignment, &TCustomCheckBox::SetAlignment).Default(taRightJustify);
  Property("AllowGrayed", &TCustomCheckBox::AllowGrayed, &TCustomCheckBox::SetAllowGrayed).Default(false);
  Property("Checked", &TCustomCheckBox::Checked, &TCustomCheckBox::SetCheckedValue).Default(false);
  Property("State", &TCustomCheckBox::State, &TCustomCheckBox::SetState).Default(cbUnchecked);
}

TOVANI_PUBLISHED(TRadioButton) {
  Property("Alignment", &TRadioButton::Alignment, &TRadioButton::SetAlignment).Default(taRightJustify);
  Property("Checked", &TRadioButton::Checked, &TRadioButton::SetCheckedValue).Default(false);
}

TOVANI_PUBLISHED(TCustomComboBox) {
  Property("AutoComplete", &TCustomComboBox::AutoComplete, &TCustomComboBox::SetAutoComplete).Default(true);
  Property("CharCase", &TCustomComboBox::CharCase, &TCustomComboBox::SetCharCase).Default(ecNormal);
  Property("DropDownCount", &TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount).Default(8);
  Property("ItemHeight", &TCustomComboBox::ItemHeight, &TCustomComboBox::SetItemHeight);
  Property("ItemIndex", &TCustomComboBox::ItemIndex, &TCustomComboBox::SetItemIndex).Default(-1);
  Property("Items", &TCustomComboBox::Items, &TCustomComboBox::SetItems);
  Property("MaxLength", &TCustomComboBox::MaxLength, &TCustomComboBox::SetMaxLength).Default(0);
  Property("Sorted", &TCustomComboBox::Sorted, &TCustomComboBox::SetSorted).Default(false);
  Property("Style", &TCustomComboBox::Style, &TCustomComboBox::SetStyle).Default(csDropDown);
  Property("Text", &TCustomComboBox::Text, &TCustomComboBox::SetText);
  Property("OnChange", &TCustomComboBox::OnChange);
  Property("OnCloseUp", &TCustomComboBox::OnCloseUp);
  Property("OnDrawItem", &TCustomComboBox::OnDrawItem);
  Property("OnDropDown", &TCustomComboBox::OnDropDown);
  Property("OnMeasureItem", &TCustomComboBox::OnMeasureItem);
  Property("OnSelect", &TCustomComboBox::OnSelect);
}

TOVANI_PUBLISHED(TCustomListBox) {
  Property("BorderStyle", &TCustomListBox::BorderStyle, &TCustomListBox::SetBorderStyle).Default(bsSingle);
  Property("Columns", &TCustomListBox::Columns, &TCustomListBox::SetColumns).Default(0);
  Property("ExtendedSelect", &TCustomListBox::ExtendedSelect, &TCustomListBox::SetExtendedSelect).Default(true);
  Property("IntegralHeight", &TCustomListBox::IntegralHeight, &TCustomListBox::SetIntegralHeight).Default(false);
  Property("ItemHeight", &TCustomListBox::ItemHeight, &TCustomListBox::SetItemHeight);
  Property("ItemIndex", &TCustomListBox::ItemIndex, &TCustomListBox::SetItemIndex).Default(-1);
  Property("Items", &TCustomListBox::Items, &TCustomListBox::SetItems);
  Property("MultiSelect", &TCustomListBox::MultiSelect, &TCustomListBox::SetMultiSelect).Default(false);
  Property("Sorted", &TCustomListBox::Sorted, &TCustomListBox::SetSorted).Default(false);
  Property("Style", &TCustomListBox::Style, &TCustomListBox::SetStyle).Default(lbStandard);
  Property("OnDrawItem", &TCustomListBox::OnDrawItem);
  Property("OnMeasureItem", &TCustomListBox::OnMeasureItem);
}

TOVANI_PUBLISHED(TCustomGroupBox) { Property("Caption", &TCustomGroupBox::Caption, &TCustomGroupBox::SetCaption); }

TOVANI_PUBLISHED(TScrollBar) {
  Property("Kind", &TScrollBar::Kind, &TScrollBar::SetKind).Default(sbHorizontal);
  Property("LargeChange", &TScrollBar::LargeChange, &TScrollBar::SetLargeChange).Default(1);
  Property("Max", &TScrollBar::Max, &TScrollBar::SetMax).Default(100);
  Property("Min", &TScrollBar::Min, &TScrollBar::SetMin).Default(0);
  Property("PageSize", &TScrollBar::PageSize, &TScrollBar::SetPageSize).Default(0);
  Property("Position", &TScrollBar::Position, &TScrollBar::SetPosition).Default(0);
  Property("SmallChange", &TScrollBar::SmallChange, &TScrollBar::SetSmallChange).Default(1);
  Property("OnChange", &TScrollBar::OnChange);
  Property("OnScroll", &TScrollBar::OnScroll);
}

namespace {

// Turns the ODS_ bits of a DRAWITEMSTRUCT into the set the draw events take; bits without a line
// here are dropped.
TItemDrawState DrawStateOf(UINT itemState) {
  TItemDrawState s;
  if (itemState & ODS_SELECTED) s += odsSelected;
  if (itemState & ODS_GRAYED) s += odsGrayed;
  if (itemState & ODS_DISABLED) s += odsDisabled;
  if (itemState & ODS_CHECKED) s += odsChecked;
  if (itemState & ODS_FOCUS) s += odsFocused;
  if (itemState & ODS_DEFAULT) s += odsDefault;
  if (itemState & ODS_COMBOBOXEDIT) s += odsComboBoxEdit;
  return s;
}

// Ctrl+A alone selects the whole text of an edit box, as Windows users
// expect, so that what is typed next replaces it: the system's edit window
// does not take the key itself.
bool IsSelectAllKey(Word Key, TShiftState Shift) {
  // Key is a virtual key code, so Caps Lock makes no difference. The product keeps just the three
  // modifiers, so other members of Shift are ignored, while Ctrl+Shift+A and Ctrl+Alt+A do not
  // count.
  return Key == 'A' && Shift * TShiftState{ssShift, ssCtrl, ssAlt} == TShiftState{ssCtrl};
}

}  // namespace

// ---------------------------------------------------------------------------
// Items of list boxes and combo boxes: our list is the truth, the window a
// copy kept in step (so the items live on while the window is recreated).

class TControlItems : public TStrings {
 public:
  // The combo flag picks the CB_ messages over the LB_ ones for the same work. The owner is a
  // plain pointer back to the control that holds this object.
  TControlItems(TWinControl* owner, bool combo) : FOwner(owner), FCombo(combo) {}
  // Setting this alone moves nothing: SortItems sets it and then calls Resort.
  bool Sorted = false;

  // The edits change FList first and the window second, so an owner-drawn item painted in answer
  // to the message is looked up in the new list.
  void Clear() override {
    FList.Clear();
    if (HWND h = Window()) SendMessageW(h, FCombo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
    Changed();
  }
  void Delete(Integer Index) override {
    CheckIndex(Index);
    FList.Delete(Index);
    if (HWND h = Window()) SendMessageW(h, FCombo ? CB_DELETESTRING : LB_DELETESTRING, WPARAM(Index), 0);
    Changed();
  }
  void Insert(Integer Index, const String& S) override { InsertObject(Index, S, nullptr); }
  void InsertObject(Integer Index, const String& S, TObject* AObject) override {
    // A sorted list decides the place itself and ignores the index asked for. AddObject has worked
    // out the same place from the same unchanged list, so the index it returns is where the item
    // went.
    if (Sorted) Index = SortedIndex(S);
    // An index equal to the count is allowed and appends.
    if (Index < 0 || Index > FList.Count()) Error("List index out of bounds (%d)", Index);
    FList.InsertObject(Index, S, AObject);
    if (HWND h = Window()) InsertInto(h, Index, S);
    Changed();
  }
  Integer Add(const String& S) override { return AddObject(S, nullptr); }
  Integer AddObject(const String& S, TObject* AObject) override {
    Integer index = Sorted ? SortedIndex(S) : FList.Count();
    InsertObject(index, S, AObject);
    return index;
  }
  void Exchange(Integer Index1, Integer Index2) override {
    CheckIndex(Index1);
    CheckIndex(Index2);
    // Texts and objects are read out before the first Put overwrites one of them. The texts go
    // through Put so that the window follows; the objects live in FList alone.
    String a = FList[Index1], b = FList[Index2];
    TObject *oa = FList.Objects(Index1), *ob = FList.Objects(Index2);
    Put(Index1, b);
    Put(Index2, a);
    FList.SetObjects(Index1, ob);
    FList.SetObjects(Index2, oa);
  }
  // The window's copy, made when the window is created.
  void Fill(HWND h) {
    // The reset lets Fill run on a window that already has items, as Resort does, without doubling
    // them.
    SendMessageW(h, FCombo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
    for (Integer i = 0; i < FList.Count(); ++i) InsertInto(h, i, FList[i]);
  }
  // Texts are sorted as pairs with their objects, so each object stays with its text, and the
  // stable sort keeps equal texts in their former order. With Sorted off nothing happens: the
  // items stay in the order the last sort gave them.
  void Resort() {
    if (!Sorted) return;
    std::vector<std::pair<String, TObject*>> v;
    for (Integer i = 0; i < FList.Count(); ++i) v.push_back({FList[i], FList.Objects(i)});
    std::stable_sort(v.begin(), v.end(), [](auto& a, auto& b) { return AnsiCompareText(a.first, b.first) < 0; });
    FList.Clear();
    // FList is not a sorted list itself, so AddObject appends and keeps the order just made.
    for (auto& [s, o] : v) FList.AddObject(s, o);
    if (HWND h = Window()) Fill(h);
  }

 protected:
  String Get(Integer Index) const override {
    if (Index < 0 || Index >= FList.Count()) Error("List index out of bounds (%d)", Index);
    return FList[Index];
  }
  Integer GetCount() const override { return FList.Count(); }
  TObject* GetObject(Integer Index) const override {
    if (Index < 0 || Index >= FList.Count()) Error("List index out of bounds (%d)", Index);
    return FList.Objects(Index);
  }
  void PutObject(Integer Index, TObject* AObject) override {
    CheckIndex(Index);
    FList.SetObjects(Index, AObject);
  }
  void Put(Integer Index, const String& S) override {
    CheckIndex(Index);
    FList.SetStrings(Index, S);
    if (HWND h = Window()) {
      // A list window has no message that replaces an item's text, so the item is deleted and
      // inserted again. Deleting the selected item drops the selection, which is why it is read
      // first and put back when it stood on this index.
      LRESULT sel = SendMessageW(h, FCombo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
      SendMessageW(h, FCombo ? CB_DELETESTRING : LB_DELETESTRING, WPARAM(Index), 0);
      InsertInto(h, Index, S);
      if (sel == Index) SendMessageW(h, FCombo ? CB_SETCURSEL : LB_SETCURSEL, WPARAM(Index), 0);
    }
    Changed();
  }
  void SetUpdateState(bool Updating) override {
    if (HWND h = Window()) {
      // The window does not redraw while a batch of changes runs; the end of the batch draws it
      // once, whole.
      SendMessageW(h, WM_SETREDRAW, !Updating, 0);
      if (!Updating) InvalidateRect(h, nullptr, TRUE);
    }
  }

 private:
  // HandleAllocated is asked first, so changing the items does not itself make a window. Changes
  // made without one go to FList alone, and Fill hands them over when the window is created.
  HWND Window() const { return FOwner->HandleAllocated() ? const_cast<TWinControl*>(FOwner)->Handle() : nullptr; }
  // The window's copy is only drawn (and searched by what is typed into
  // the list): the items themselves are ours.
  void InsertInto(HWND h, Integer Index, const String& S) {
    std::u16string w = vcl::ToDrawnUtf16(S);
    // The INSERTSTRING messages take the place they are given and do no sorting, so the window's
    // order is FList's.
    SendMessageW(h, FCombo ? CB_INSERTSTRING : LB_INSERTSTRING, WPARAM(Index), reinterpret_cast<LPARAM>(w.c_str()));
  }
  // Binary search for the place after the last item not greater than S; it needs the list in the
  // order Resort makes. For a, b, b, c and S = b: mid 2 holds b, so lo = 3; mid 3 holds c, so hi =
  // 3; the answer is 3, behind the equal items, so items added later stay later.
  Integer SortedIndex(const String& S) const {
    Integer lo = 0, hi = FList.Count();
    while (lo < hi) {
      Integer mid = (lo + hi) / 2;
      if (AnsiCompareText(FList[mid], S) <= 0) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
  void CheckIndex(Integer Index) const {
    if (Index < 0 || Index >= FList.Count()) Error("List index out of bounds (%d)", Index);
  }
  void Changed() {
    // During a batch of updates nothing is invalidated here: SetUpdateState redraws at its end.
    if (UpdateCount() == 0 && FOwner->HandleAllocated()) InvalidateRect(const_cast<TWinControl*>(FOwner)->Handle(), nullptr, TRUE);
  }
  TWinControl* FOwner;
  bool FCombo;
  TStringList FList;
};

namespace {

// True for either half of a surrogate pair (D800 to DFFF). A null text counts as one without any.
bool HoldsSurrogate(const char16_t* Text) {
  for (; Text && *Text; ++Text)
    if (*Text >= 0xD800 && *Text < 0xE000) return true;
  return false;
}

// A list window searches its own copy of the items, and that copy is drawn
// text: a character beyond the basic plane stands there as its first half
// alone, which it shares with a thousand other characters. A search for
// text holding such a character (what the user typed into a combo box's
// edit, a list's typed-ahead text) is answered from the items themselves by
// the window's own rules: LB_FINDSTRING the first item from the one after
// WParam on, round to the start, that begins with the text, case aside;
// LB_FINDSTRINGEXACT the first that equals it so; LB_SELECTSTRING selects
// what LB_FINDSTRING finds. Answers whether it answered.
bool AnswerListSearch(TStrings* Items, UINT Msg, WPARAM WParam, LPARAM LParam,
                      const std::function<LRESULT(UINT, WPARAM, LPARAM)>& Default, LRESULT& Result) {
  if (Msg != LB_FINDSTRING && Msg != LB_FINDSTRINGEXACT && Msg != LB_SELECTSTRING) return false;
  const auto* text = reinterpret_cast<const char16_t*>(LParam);
  if (!HoldsSurrogate(text)) return false;
  const Integer count = Items->Count();
  // The answer is an index the window will use on its own rows. When its count differs from the
  // items', as in the middle of an edit, the two do not match and the window answers for itself.
  if (Default(LB_GETCOUNT, 0, 0) != count) return false;
  const std::u16string wanted = text;
  // The start index comes as a 32-bit int in WParam; -1, or one outside the list, means to begin
  // at the first item.
  Integer after = Integer(int(WParam));
  if (after < -1 || after >= count) after = -1;
  Result = LB_ERR;
  for (Integer k = 1; k <= count; ++k) {
    // Goes round the list once, the item at the start index last. With 5 items and after = 3 the
    // order is 4, 0, 1, 2, 3; with after = -1 it is 0 to 4.
    const Integer i = (after + k) % count;
    const std::u16string item = ToUtf16(Items->Strings(i));
    // The exact search compares whole texts by the user's locale. The prefix search compares as
    // many units as were wanted, and checks the item's length first so that the comparison does
    // not read past its end.
    const bool found =
        Msg == LB_FINDSTRINGEXACT
            ? CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, W(wanted), int(wanted.size()), W(item),
                             int(item.size())) == CSTR_EQUAL
            : item.size() >= wanted.size() && CompareStringOrdinal(W(item), int(wanted.size()), W(wanted),
                                                                   int(wanted.size()), TRUE) == CSTR_EQUAL;
    if (!found) continue;
    Result = i;
    break;
  }
  // The window selects the item found from its own copy, searched from it.
  if (Msg == LB_SELECTSTRING && Result != LB_ERR) {
    const std::u16string drawn = vcl::ToDrawnUtf16(Items->Strings(Integer(Result)));
    // LB_SELECTSTRING starts after the index it is given, so Result - 1 makes the item found the
    // first one tried. For item 0 that is -1, the start of the list.
    Result = Default(Msg, WPARAM(Result - 1), reinterpret_cast<LPARAM>(drawn.c_str()));
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TCustomLabel

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  // csOpaque says that the label fills its whole area; SetTransparent takes it out and puts it
  // back along with FTransparent.
  FControlStyle += csOpaque;
  FControlStyle += csReplicatable;
  FAutoSize = true;
  FWidth = 65;
  FHeight = 17;
}

void TCustomLabel::DoDrawText(TRect& Rect, UINT Flags) {
  String text = Caption();
  // When measuring, an empty text, or a lone & that would show as nothing, gets a space, so that
  // it still comes out one line high.
  if ((Flags & DT_CALCRECT) && (text.empty() || (FShowAccelChar && text == "&"))) text += " ";
  if (!FShowAccelChar) Flags |= DT_NOPREFIX;
  TCanvas* c = Canvas();
  c->Font()->Assign(FFont.get());
  HDC dc = c->Handle();
  c->Font()->Handle();
  SelectObject(dc, c->Font()->Handle());
  SetBkMode(dc, TRANSPARENT);
  RECT r{Rect.Left, Rect.Top, Rect.Right, Rect.Bottom};
  if (!IsEnabled() && !(Flags & DT_CALCRECT)) {
    // Disabled text: embossed in highlight and shadow.
    OffsetRect(&r, 1, 1);
    // The highlight copy goes first, one pixel right and down, and the shadow copy over it at the
    // true place. The second offset undoes the first, so the rectangle ends where it began.
    SetTextColor(dc, ColorToRGB(clBtnHighlight));
    vcl::DrawTextWhole(dc, text, &r, Flags);
    OffsetRect(&r, -1, -1);
    SetTextColor(dc, ColorToRGB(clBtnShadow));
    vcl::DrawTextWhole(dc, text, &r, Flags);
  } else {
    SetTextColor(dc, ColorToRGB(FFont->Color()));
    vcl::DrawTextWhole(dc, text, &r, Flags);
  }
  // With DT_CALCRECT this hands the measured box back to Paint; otherwise it changes nothing the
  // callers use.
  Rect = {r.left, r.top, r.right, r.bottom};
}

void TCustomLabel::Paint() {
  // Indexed by TAlignment, so the entries must keep that type's order: left, right, center.
  static const UINT alignments[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  TRect rect = ClientRect();
  if (!FTransparent) {
    Canvas()->Brush()->SetColor(FColor);
    Canvas()->Brush()->SetStyle(bsSolid);
    Canvas()->FillRect(rect);
  }
  UINT flags = DT_EXPANDTABS | alignments[FAlignment] | (FWordWrap ? DT_WORDBREAK : 0);
  // Text at the bottom or in the middle needs its height first, so it is measured on a copy of the
  // rectangle. In a label 50 high, text 20 high starts at 50 - 20 = 30 for tlBottom and at (50 -
  // 20) / 2 = 15 for tlCenter. Text taller than the label gets a negative top.
  if (FLayout != tlTop) {
    TRect calc = rect;
    DoDrawText(calc, flags | DT_CALCRECT);
    Integer h = calc.Height();
    if (FLayout == tlBottom) rect.Top = rect.Bottom - h;
    else rect.Top = (rect.Height() - h) / 2;
  }
  DoDrawText(rect, flags);
}

void TCustomLabel::AdjustBounds() {
  // While a form is loading its properties arrive one by one; Loaded calls this again once they
  // are all there.
  if (ComponentState().Contains(csLoading) || !FAutoSize || !FParent) return;
  static const UINT alignments[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  TRect r = ClientRect();
  // Measure on a screen-compatible scratch canvas (the parent may have no window yet).
  TBitmap scratch(1, 1);
  scratch.Canvas()->Font()->Assign(FFont.get());
  String text = Caption();
  if (text.empty()) text = " ";
  std::u16string w = vcl::ToDrawnUtf16(text);
  // With word wrap the present width is where lines break, and the height follows from it. Without
  // it a width of 0 will do, since DT_CALCRECT widens the rectangle to the longest line.
  RECT rr{0, 0, FWordWrap ? r.Width() : 0, 0};
  // Measured in the label's own font, the one Paint draws with.
  HDC dc = scratch.Canvas()->Handle();
  HGDIOBJ oldFont = SelectObject(dc, scratch.Canvas()->Font()->Handle());
  DrawTextW(dc, W(w), int(w.size()), &rr,
            DT_CALCRECT | DT_EXPANDTABS | alignments[FAlignment] | (FWordWrap ? DT_WORDBREAK : 0) | (FShowAccelChar ? 0 : DT_NOPREFIX));
  // The font belongs to the scratch canvas, so the context gets its old one back before both go.
  SelectObject(dc, oldFont);
  Integer x = FLeft;
  // Right-justified text keeps its right edge. A label at 100 and 60 wide whose text now needs 40
  // moves to 100 + 60 - 40 = 120, and still ends at 160.
  if (FAlignment == taRightJustify) x = FLeft + FWidth - rr.right;
  SetBounds(x, FTop, rr.right, rr.bottom);
}

void TCustomLabel::Loaded() {
  TGraphicControl::Loaded();
  AdjustBounds();
}

void TCustomLabel::SetAutoSize(bool v) {
  if (FAutoSize == v) return;
  FAutoSize = v;
  AdjustBounds();
}

// Adjust tells whether the property changes the size of the text: wrapping and showing the & do,
// while alignment and layout only move it inside the label.
#define LABEL_SETTER(Prop, Type, Field, Adjust) \
  void TCustomLabel::Set##Prop(Type v) {        \
    if (Field == v) return;                     \
    Field = v;                                  \
    if (Adjust) AdjustBounds();                 \
    Invalidate();                               \
  }
LABEL_SETTER(Alignment, TAlignment, FAlignment, false)
LABEL_SETTER(Layout, TTextLayout, FLayout, false)
LABEL_SETTER(WordWrap, bool, FWordWrap, true)
LABEL_SETTER(ShowAccelChar, bool, FShowAccelChar, true)
#undef LABEL_SETTER

void TCustomLabel::SetTransparent(bool v) {
  if (FTransparent == v) return;
  FTransparent = v;
  if (v) FControlStyle -= csOpaque;
  else FControlStyle += csOpaque;
  Invalidate();
}

void TCustomLabel::SetFocusControl(TWinControl* v) {
  // The notification is taken back from the old control and asked of the new one. It is what lets
  // Notification clear the pointer when that control is destroyed before the label.
  if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = v;
  if (v) v->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

void TCustomLabel::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
      // The base class handles the change first, so that AdjustBounds measures with the new text
      // and font.
      TGraphicControl::Dispatch(Message);
      AdjustBounds();
      Invalidate();
      return;
    case CM_DIALOGCHAR:
      // A label cannot take the focus itself, so its accelerator goes to the control it stands
      // for. A result of 1 marks the key as used; it stays unset when that control cannot take the
      // focus.
      if (FFocusControl && IsEnabled() && FShowAccelChar && IsAccel(Word(Message.WParam), Caption()) &&
          FFocusControl->CanFocus()) {
        FFocusControl->SetFocus();
        Message.Result = 1;
      }
      return;
  }
  TGraphicControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TCustomEdit

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
  // csFixedHeight goes with the one-line height that CanAutoSize works out from the font; the memo
  // takes it out again.
  FControlStyle = {csCaptureMouse, csSetCaption, csDoubleClicks, csFixedHeight};
  FWidth = 121;
  FHeight = 21;
  FTabStop = true;
  FParentColor = false;
  FColor = clWindow;
  FBrush->SetColor(FColor);
  FAutoSize = true;
}

namespace {
// A text of more UTF-16 units than this, longer than any text column the
// program's files declare (TEXT(255)), is shown in the memo's own window:
// under Wine the system's edit draws nothing of a line of more than about
// 250 runs of one script (a note of Chinese and other words: some 900
// characters), and measures and lays out its whole text again for every
// key, message and paint (8,000 characters: 60 ms a key; a megabyte:
// seconds), where the memo's window costs what is on the screen. The
// values the fields are made for stay in the system's edit.
constexpr size_t kLongEditText = 255;

bool IsLongEditText(const String& Text) {
  // The text is UTF-8, which never has fewer bytes than the same text has UTF-16 units, so a short
  // text is settled without counting.
  if (Text.size() <= kLongEditText) return false;
  // (UTF-16 units: one for each character, two beyond the basic plane.)
  size_t units = 0;
  // A byte that is not a continuation byte (10xxxxxx) starts a character and counts one; a lead
  // byte of F0 or more starts a character of two units and counts one more. 100 Chinese characters
  // of three bytes are 300 bytes but 100 units, so they stay in the system's edit.
  for (unsigned char c : Text) units += size_t((c & 0xC0) != 0x80) + size_t(c >= 0xF0);
  return units > kLongEditText;
}
}  // namespace

// The class depends on the text, so a new text can call for another window. CreateParams asks at
// each creation, SetTextValue before it puts a text into the window there is.
const char16_t* TCustomEdit::WindowClassFor(const String& Text) {
  // (A password is never long, and the memo's window shows no mask.)
  return FPasswordChar == 0 && IsLongEditText(Text) ? vcl::MemoWindowClassName() : u"EDIT";
}

void TCustomEdit::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, WindowClassFor(Params.Caption));
  Params.Style |= ES_AUTOHSCROLL | ES_AUTOVSCROLL;
  if (FReadOnly) Params.Style |= ES_READONLY;
  if (!FHideSelection) Params.Style |= ES_NOHIDESEL;
  if (FCharCase == ecUpperCase) Params.Style |= ES_UPPERCASE;
  if (FCharCase == ecLowerCase) Params.Style |= ES_LOWERCASE;
  if (FPasswordChar) Params.Style |= ES_PASSWORD;
  if (FBorderStyle == bsSingle) {
    if (FCtl3D) Params.ExStyle |= WS_EX_CLIENTEDGE;
    else Params.Style |= WS_BORDER;
  }
}

void TCustomEdit::InitializeWindow() {
  FKnownTextWindow = nullptr;   // (a new window)
  // The messages below may make the window report a change. While FCreating is set Dispatch does
  // not pass such a report to OnChange, since nobody has edited anything.
  FCreating = true;
  // A limit of 0 gives the window its largest one, so a MaxLength of 0 means no limit of ours.
  SendToWindow(FHandle, EM_LIMITTEXT, WPARAM(FMaxLength), 0);
  // The message takes a single UTF-16 unit, so a mask character beyond the basic plane is replaced
  // by an asterisk.
  if (FPasswordChar) SendToWindow(FHandle, EM_SETPASSWORDCHAR, WPARAM(FPasswordChar < 0x10000 ? FPasswordChar : U'*'), 0);
  // Gives the new window the modified mark that DestroyWnd took from the old one, after the other
  // messages.
  SendToWindow(FHandle, EM_SETMODIFY, FModified, 0);
  FCreating = false;
}

void TCustomEdit::DestroyWnd() {
  // Read while the window still exists: Modified asks the window, and afterwards only the field
  // can carry the answer to the next one.
  FModified = Modified();
  TWinControl::DestroyWnd();
  FKnownTextWindow = nullptr;
  // (The window kept its text in the control; a new text takes its place.)
  if (FTextToShow) {
    // SetTextValue leaves its text here when the window's class must change. It replaces the old
    // window's text before the new window is made, and the emptied pointer tells SetTextValue that
    // it was taken.
    FText = std::move(*FTextToShow);
    FTextToShow.reset();
  }
}

bool TCustomEdit::CanAutoSize(Integer& NewWidth, Integer& NewHeight) {
  // The height follows the font: one line and the border.
  TBitmap scratch(1, 1);
  scratch.Canvas()->Font()->Assign(FFont.get());
  TEXTMETRICW tm{};
  GetTextMetricsW(scratch.Canvas()->Handle(), &tm);
  // With a 3D border and an edge of 2 pixels the border is 2 * 2 + 2 = 6. A font 13 pixels high
  // then gives 13 + 6 + 2 = 21, the height the constructor starts with.
  Integer border = FBorderStyle == bsSingle ? (FCtl3D ? GetSystemMetrics(SM_CYEDGE) * 2 + 2 : GetSystemMetrics(SM_CYBORDER) * 4) : 0;
  NewHeight = tm.tmHeight + border + 2;
  (void)NewWidth;
  return true;
}

void TCustomEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_COMMAND:
      if (HIWORD(Message.WParam) == EN_CHANGE && !FCreating && !FControlState.Contains(csCreating)) Change();
      // What the length limit refused (a key typed into a value at or past
      // it, the rest of a paste) is told with a beep, as the editors tell
      // the characters they refuse; the window itself says nothing.
      if (HIWORD(Message.WParam) == EN_MAXTEXT) MessageBeep(0);
      return;
    case CM_FONTCHANGED:
      TWinControl::Dispatch(Message);
      // While loading, the size read from the form file stands.
      if (FAutoSize && !ComponentState().Contains(csLoading)) AdjustSize();
      return;
    case WM_KEYDOWN:
      // A key that no key handler took gets the edit's own handling, where
      // Ctrl+A selects the whole text.
      if (DoKeyDown(Message)) return;
      if (IsSelectAllKey(Message.CharCode(), KeyDataToShiftState(Message.LParam))) SelectAll();
      else DefaultHandler(Message);
      return;
  }
  TWinControl::Dispatch(Message);
}

namespace {
// Messages the edit window's own procedure answers without changing its
// text: queries, the selection, painting and the pointer.
bool LeavesEditTextAlone(UINT Msg) {
  // A message not listed counts as one that may change the text. Leaving one out costs just
  // another reading of the window; listing one that does change the text would leave GetText
  // answering with an old value.
  switch (Msg) {
    case WM_GETTEXT: case WM_GETTEXTLENGTH: case EM_GETSEL: case EM_SETSEL: case EM_GETLINECOUNT:
    case EM_LINEINDEX: case EM_LINELENGTH: case EM_LINEFROMCHAR: case EM_GETLINE: case EM_POSFROMCHAR:
    case EM_CHARFROMPOS: case EM_GETMODIFY: case EM_GETLIMITTEXT: case EM_GETRECT: case EM_GETMARGINS:
    case EM_GETFIRSTVISIBLELINE: case EM_GETPASSWORDCHAR: case EM_SCROLLCARET: case WM_PAINT: case WM_NCPAINT:
    case WM_ERASEBKGND: case WM_NCHITTEST: case WM_SETCURSOR: case WM_MOUSEMOVE: case WM_NCMOUSEMOVE:
    case WM_GETDLGCODE: case WM_GETFONT: case WM_WINDOWPOSCHANGING: case WM_WINDOWPOSCHANGED: case WM_MOVE:
    case WM_SIZE: case WM_NCCALCSIZE: case WM_SETFOCUS: case WM_KILLFOCUS: case WM_KEYUP:
      return true;
    default:
      return false;
  }
}
}  // namespace

void TCustomEdit::DefaultHandler(TMessage& Message) {
  // What may change the text makes it unknown, before (the procedure's
  // notices read it anew) and after (a menu it showed may have changed it).
  const bool changes = !LeavesEditTextAlone(Message.Msg);
  if (changes) FKnownTextWindow = nullptr;
  // (The memo's own window keeps characters whole itself.)
  if (!FHandle || !TEditWholeChars::Concerns(Message.Msg) || vcl::IsMemoWindow(FHandle)) {
    TWinControl::DefaultHandler(Message);
  } else {
    // The lambda is how FWholeChars reaches the edit's own procedure. Each call gets a TMessage of
    // its own, so Message itself changes only when the final result is stored.
    Message.Result = FWholeChars.Handle(FHandle, Message.Msg, Message.WParam, Message.LParam,
                                        [this](UINT Msg, WPARAM WParam, LPARAM LParam) {
                                          TMessage m{Msg, WParam, LParam, 0};
                                          TWinControl::DefaultHandler(m);
                                          return m.Result;
                                        });
  }
  if (changes) FKnownTextWindow = nullptr;
}

// The text is read from the window once and kept until a message that can
// change it reaches the window (each reading is two messages to the edit
// window, and the editors read the text many times a key).
String TCustomEdit::GetText() {
  if (!FHandle) return TWinControl::GetText();
  // The kept text is valid while FKnownTextWindow is the present window. Setting that pointer to
  // null is how the other methods drop it, without touching the string.
  if (FKnownTextWindow == FHandle) return FKnownText;
  String text = TWinControl::GetText();
  FKnownText = text;
  FKnownTextWindow = FHandle;
  return text;
}

void TCustomEdit::SetTextValue(const String& v) {
  FKnownTextWindow = nullptr;
  // A text the window's class does not suit is shown in a new window of the
  // class that does; a short one stays in the memo's window while the user
  // types there (the window is not pulled from under the keys).
  const bool ownWindow = FHandle && vcl::IsMemoWindow(FHandle);
  // A text of 300 characters given to a system edit needs the memo's window, and a text of 10 in
  // an unfocused memo window goes back to the system's edit. The class names are compared as
  // pointers, so MemoWindowClassName must answer the same pointer at each call.
  if (FHandle && (WindowClassFor(v) == vcl::MemoWindowClassName()) != ownWindow && !(ownWindow && Focused())) {
    // DestroyWnd moves this text into FText during the recreation; if it is still here afterwards,
    // no window was taken down.
    FTextToShow = std::make_unique<String>(v);
    RecreateWnd();
    if (FTextToShow) {
      // (Not made again after all: the text goes to the window there is.)
      FTextToShow.reset();
      TWinControl::SetTextValue(v);
    } else if (FHandle && Focused()) {
      // The new window took the focus back, and the entry selected its text:
      // the caret stands at its start, as a text given to the window leaves it.
      SendToWindow(FHandle, EM_SETSEL, 0, 0);
    }
  } else {
    TWinControl::SetTextValue(v);
  }
  // Dropped again at the end: an OnChange handler that ran during the setting may have read the
  // text and filled the cache meanwhile.
  FKnownTextWindow = nullptr;
}

void TCustomEdit::Change() {
  TWinControl::Changed();
  if (OnChange) OnChange(this);
}

void TCustomEdit::DoEnter() {
  // A click that brings the focus also places the caret, and selecting everything would undo that,
  // so a pressed left button prevents it. Multi-line windows are left alone too.
  if (FAutoSelect && !FControlState.Contains(csLButtonDown) && FHandle &&
      !(GetWindowLongW(FHandle, GWL_STYLE) & ES_MULTILINE))
    SelectAll();
  TWinControl::DoEnter();
}

void TCustomEdit::SetMaxLength(Integer v) {
  FMaxLength = v;
  if (FHandle) SendToWindow(FHandle, EM_LIMITTEXT, WPARAM(v), 0);
}

// Read-only has a message of its own, so the window can stay. The password, case, border and
// hidden-selection settings are creation styles, and their setters make the window again.
void TCustomEdit::SetReadOnly(bool v) {
  FReadOnly = v;
  if (FHandle) SendToWindow(FHandle, EM_SETREADONLY, v, 0);
}

void TCustomEdit::SetPasswordChar(char32_t v) {
  if (FPasswordChar == v) return;
  FPasswordChar = v;
  RecreateWnd();
}

void TCustomEdit::SetCharCase(TEditCharCase v) {
  if (FCharCase == v) return;
  FCharCase = v;
  RecreateWnd();
}

void TCustomEdit::SetBorderStyle(TBorderStyle v) {
  if (FBorderStyle == v) return;
  FBorderStyle = v;
  RecreateWnd();
}

void TCustomEdit::SetHideSelection(bool v) {
  if (FHideSelection == v) return;
  FHideSelection = v;
  RecreateWnd();
}

bool TCustomEdit::Modified() {
  if (FHandle) return SendToWindow(FHandle, EM_GETMODIFY, 0, 0) != 0;
  return FModified;
}

void TCustomEdit::SetModified(bool v) {
  FModified = v;
  if (FHandle) SendToWindow(FHandle, EM_SETMODIFY, v, 0);
}

Integer TCustomEdit::SelStart() {
  DWORD start = 0, end = 0;
  // The message's return value packs both positions into 16 bits each, so they are taken through
  // the pointers instead. Positions count UTF-16 units, not the bytes of a String.
  SendToWindow(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return Integer(start);
}

void TCustomEdit::SetSelStart(Integer v) { SendToWindow(Handle(), EM_SETSEL, WPARAM(v), LPARAM(v)); }

Integer TCustomEdit::SelLength() {
  DWORD start = 0, end = 0;
  SendToWindow(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return Integer(end - start);
}

void TCustomEdit::SetSelLength(Integer v) {
  // The start stays and the end moves: with a start of 5, a length of 3 selects from 5 to 8.
  Integer s = SelStart();
  SendToWindow(Handle(), EM_SETSEL, WPARAM(s), LPARAM(s + v));
}

String TCustomEdit::SelText() {
  // The window counts the selection in UTF-16 units, so the text is cut in that form and converted
  // back. Cutting the String at the same numbers would hit the wrong bytes after the first
  // character that is not ASCII.
  std::u16string all = ToUtf16(Text());
  Integer s = SelStart(), n = SelLength();
  // A start beyond the text read gives an empty answer, where substr would throw.
  if (s < 0 || size_t(s) > all.size()) return {};
  return vcl::FromUtf16(all.substr(size_t(s), size_t(n)));
}

void TCustomEdit::SetSelText(const String& v) {
  std::u16string w = ToUtf16(v);
  // TRUE lets the user undo the replacement.
  SendToWindow(Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(w.c_str()));
}

void TCustomEdit::SelectAll() {
  // From 0 to -1 is the whole text. Without a window nothing is done, and none is made for it.
  if (FHandle) SendToWindow(FHandle, EM_SETSEL, 0, -1);
}
void TCustomEdit::Clear() { SetText(""); }
void TCustomEdit::ClearSelection() { SendToWindow(Handle(), WM_CLEAR, 0, 0); }
void TCustomEdit::CopyToClipboard() { SendToWindow(Handle(), WM_COPY, 0, 0); }
void TCustomEdit::CutToClipboard() { SendToWindow(Handle(), WM_CUT, 0, 0); }
void TCustomEdit::PasteFromClipboard() { SendToWindow(Handle(), WM_PASTE, 0, 0); }
void TCustomEdit::Undo() {
  if (FHandle) SendToWindow(FHandle, WM_UNDO, 0, 0);
}
bool TCustomEdit::CanUndo() { return FHandle && SendToWindow(FHandle, EM_CANUNDO, 0, 0) != 0; }

// ---------------------------------------------------------------------------
// TCustomMemo: Lines are the lines of the text.

namespace {
// A string list with no storage of its own. A read splits the whole text, and an edit splits it,
// changes the lines and joins them again through the two functions. Reading n lines one by one
// therefore splits the text n times, which counts for a long memo.
class TTextLines : public TStrings {
 public:
  TTextLines(std::function<String()> AGetText, std::function<void(const String&)> ASetText)
      : FGetText(std::move(AGetText)), FSetText(std::move(ASetText)) {}
  void Clear() override { FSetText(""); }
  void Delete(Integer Index) override {
    auto lines = Split();
    Check(Index, lines.size());
    lines.erase(lines.begin() + Index);
    Join(lines);
  }
  void Insert(Integer Index, const String& S) override {
    auto lines = Split();
    // An index equal to the number of lines is allowed and adds a line at the end.
    if (Index < 0 || size_t(Index) > lines.size()) Error("List index out of bounds (%d)", Index);
    lines.insert(lines.begin() + Index, S);
    Join(lines);
  }

 protected:
  String Get(Integer Index) const override {
    auto lines = Split();
    Check(Index, lines.size());
    return lines[size_t(Index)];
  }
  Integer GetCount() const override { return Integer(Split().size()); }
  void Put(Integer Index, const String& S) override {
    auto lines = Split();
    Check(Index, lines.size());
    lines[size_t(Index)] = S;
    Join(lines);
  }
  String GetTextStr() const override { return FGetText(); }
  void SetTextStr(const String& Value) override {
    // Line breaks of any kind become CR LF, which the edit control shows.
    // (A text whose breaks are all CR LF, as every text the box gave back,
    // goes as it is: a memo's text may be megabytes long.)
    if (AllBreaksCrLf(Value)) {
      FSetText(Value);
      return;
    }
    String t;
    for (size_t i = 0; i < Value.size(); ++i) {
      char c = Value[i];
      if (c == '\r') {
        t += "\r\n";
        // A CR with an LF behind it is one break, so the LF is skipped; taking it on its own would
        // put an empty line after each line of a CR LF text.
        if (i + 1 < Value.size() && Value[i + 1] == '\n') ++i;
      } else if (c == '\n') {
        t += "\r\n";
      } else {
        t += c;
      }
    }
    FSetText(t);
  }

 private:
  // Two passes, one checking that an LF follows each CR, the other that a CR stands before each
  // LF. The text a, CR, LF, LF passes the first and fails the second, as the last LF follows an
  // LF. A text without breaks passes both.
  static bool AllBreaksCrLf(const String& Value) {
    const char* const p = Value.data();
    const size_t n = Value.size();
    for (const void* at = std::memchr(p, '\r', n); at; ) {
      const size_t i = size_t(static_cast<const char*>(at) - p);
      if (i + 1 >= n || p[i + 1] != '\n') return false;
      at = std::memchr(p + i + 1, '\r', n - i - 1);
    }
    for (const void* at = std::memchr(p, '\n', n); at; ) {
      const size_t i = size_t(static_cast<const char*>(at) - p);
      if (i == 0 || p[i - 1] != '\r') return false;
      at = std::memchr(p + i + 1, '\n', n - i - 1);
    }
    return true;
  }
  static void Check(Integer Index, size_t n) {
    if (Index < 0 || size_t(Index) >= n) Error("List index out of bounds (%d)", Index);
  }
  // Takes CR, LF and CR LF each as one break. A break at the very end closes the last line and
  // opens no other: a, CR LF gives one line; a, CR LF, CR LF gives two, the second empty; an empty
  // text gives none.
  std::vector<String> Split() const {
    String t = FGetText();
    std::vector<String> lines;
    size_t start = 0;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '\r' || t[i] == '\n') {
        lines.push_back(t.substr(start, i - start));
        if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
        start = i + 1;
      }
    }
    if (start < t.size()) lines.push_back(t.substr(start));
    return lines;
  }
  void Join(const std::vector<String>& lines) {
    String t;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i) t += "\r\n";
      t += lines[i];
    }
    FSetText(t);
  }
  std::function<String()> FGetText;
  std::function<void(const String&)> FSetText;
};
}  // namespace

std::unique_ptr<TStrings> NewTextLines(std::function<String()> AGetText, std::function<void(const String&)> ASetText) {
  return std::make_unique<TTextLines>(std::move(AGetText), std::move(ASetText));
}

// FLines holds no text: it reads and writes through this memo's Text and SetText. The functions
// just capture the pointer here and first run when the lines are used.
TCustomMemo::TCustomMemo(TComponent* AOwner)
    : TCustomEdit(AOwner), FLines(NewTextLines([this] { return Text(); }, [this](const String& S) { SetText(S); })) {
  FWidth = 185;
  FHeight = 89;
  // A memo is as high as it is made, not one line high as TCustomEdit would size it.
  FAutoSize = false;
  FControlStyle -= csFixedHeight;
  SetAutoSelect(false);
}

TCustomMemo::~TCustomMemo() = default;

const char16_t* TCustomMemo::WindowClassFor(const String&) { return vcl::MemoWindowClassName(); }

void TCustomMemo::CreateParams(TCreateParams& Params) {
  TCustomEdit::CreateParams(Params);
  // The memo's own multi-line edit window (MemoWindow.h), which shows and
  // edits a long text in time that grows with the text, not its square.
  CreateSubClass(Params, vcl::MemoWindowClassName());
  static const DWORD alignments[] = {ES_LEFT, ES_RIGHT, ES_CENTER};
  Params.Style |= ES_MULTILINE | ES_WANTRETURN | alignments[FAlignment];
  // TCustomEdit has set ES_AUTOHSCROLL, and a multi-line edit wraps its lines only without it. A
  // wrapped text has no use for a horizontal bar, so that is added below only without word wrap.
  if (FWordWrap) Params.Style &= ~DWORD(ES_AUTOHSCROLL);
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) Params.Style |= WS_VSCROLL;
  if ((FScrollBars == ssHorizontal || FScrollBars == ssBoth) && !FWordWrap) Params.Style |= WS_HSCROLL;
}

void TCustomMemo::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_GETDLGCODE) {
    TCustomEdit::Dispatch(Message);
    // The answer tells the form which keys the memo takes for itself. With WantTabs a Tab is
    // typed, without it Tab moves the focus on.
    if (FWantTabs) Message.Result |= DLGC_WANTTAB;
    else Message.Result &= ~LRESULT(DLGC_WANTTAB);
    // Without this bit Enter is left to the form, where it can press the default button.
    if (!FWantReturns) Message.Result &= ~LRESULT(DLGC_WANTALLKEYS);
    return;
  }
  TCustomEdit::Dispatch(Message);
}

void TCustomMemo::KeyPress(char32_t& Key) {
  TCustomEdit::KeyPress(Key);
  // Key 0 means that nothing is typed. Other characters pass whatever WantReturns says.
  if (Key == U'\r' && !FWantReturns) Key = 0;
}

void TCustomMemo::SetScrollBars(TScrollStyle v) {
  if (FScrollBars == v) return;
  FScrollBars = v;
  RecreateWnd();
}

void TCustomMemo::SetWordWrap(bool v) {
  if (FWordWrap == v) return;
  FWordWrap = v;
  RecreateWnd();
}

void TCustomMemo::SetAlignment(TAlignment v) {
  if (FAlignment == v) return;
  FAlignment = v;
  RecreateWnd();
}

// Both numbers count from 0, X in UTF-16 units from the start of the window's line. With a
// selection the end of it is the caret: for a selection from 5 to 12 and a second line starting at
// 10, the answer is X = 12 - 10 = 2 and Y = 1.
TPoint TCustomMemo::CaretPos() {
  DWORD start = 0, end = 0;
  SendToWindow(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // (Without a selection the window's own line of the caret: at the end of
  // a wrapped line, after End, that line, not the next.)
  LRESULT line = SendToWindow(FHandle, EM_LINEFROMCHAR, start == end ? WPARAM(-1) : end, 0);
  LRESULT lineStart = SendToWindow(FHandle, EM_LINEINDEX, WPARAM(line), 0);
  return {Integer(end - DWORD(lineStart)), Integer(line)};
}

void TCustomMemo::SetCaretPos(TPoint p) {
  // The way back from CaretPos: for Y = 1, X = 2 and a line starting at 10 the position is 12, set
  // as an empty selection.
  LRESULT pos = SendToWindow(Handle(), EM_LINEINDEX, WPARAM(p.Y), 0) + p.X;
  SendToWindow(FHandle, EM_SETSEL, WPARAM(pos), LPARAM(pos));
}

// ---------------------------------------------------------------------------
// Buttons

TButtonActionLink::TButtonActionLink(TButtonControl* AClient) : TWinControlActionLink(AClient), FClient(AClient) {}

bool TButtonActionLink::IsCheckedLinked() {
  // The link holds while the button shows what the action says. Once the program has set the
  // button differently, the action's later changes leave it alone.
  return TWinControlActionLink::IsCheckedLinked() && FClient->GetChecked() == CustomAction()->Checked();
}

void TButtonActionLink::SetChecked(bool Value) {
  if (!IsCheckedLinked()) return;
  // The action's state reaches the button without running the click again.
  FClient->FClicksDisabled = true;
  // The flag must come down on the way out by an exception too: left set, it would keep the button
  // from raising clicks from then on.
  try {
    FClient->SetChecked(Value);
  } catch (...) {
    FClient->FClicksDisabled = false;
    throw;
  }
  FClient->FClicksDisabled = false;
}

std::unique_ptr<TControlActionLink> TButtonControl::CreateActionLink() { return std::make_unique<TButtonActionLink>(this); }

void TButtonControl::ActionChange(TObject* Sender, bool CheckDefaults) {
  TWinControl::ActionChange(Sender, CheckDefaults);
  // With CheckDefaults only a button that is still unchecked, its default, takes the action's
  // state; one already checked keeps its own.
  if (auto* a = dynamic_cast<TCustomAction*>(Sender))
    if (!CheckDefaults || !GetChecked()) {
      // The former value is put back, not false, since this can run while clicks are already
      // disabled.
      bool old = FClicksDisabled;
      FClicksDisabled = true;
      SetChecked(a->Checked());
      FClicksDisabled = old;
    }
}

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner) {
  // csClickEvents is not in the set: clicks come from the window's BN_CLICKED notice, and the
  // mouse messages must not raise them a second time.
  FControlStyle = {csSetCaption, csDoubleClicks};
}

void TButtonControl::SetWordWrap(bool v) {
  if (FWordWrap == v) return;
  FWordWrap = v;
  RecreateWnd();
}

void TButtonControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_LBUTTONDBLCLK:
      // A double click is a second press of the button.
      DefaultHandler(Message);
      return;
    case CN_CTLCOLORSTATIC:
    case CN_CTLCOLORBTN: {
      // The parent's background shows around the box and its text.
      HDC dc = reinterpret_cast<HDC>(Message.WParam);
      SetTextColor(dc, ColorToRGB(FFont->Color()));
      SetBkColor(dc, ColorToRGB(FBrush->Color()));
      // The window paints its background with the brush answered here. It stays FBrush's own, so
      // the window must not delete it.
      Message.Result = reinterpret_cast<LRESULT>(FBrush->Handle());
      return;
    }
  }
  TWinControl::Dispatch(Message);
}

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) {
  FWidth = 75;
  FHeight = 25;
  FTabStop = true;
  FColor = clBtnFace;
  FParentColor = false;
  FBrush->SetColor(FColor);
}

void TButton::CreateParams(TCreateParams& Params) {
  TButtonControl::CreateParams(Params);
  CreateSubClass(Params, u"BUTTON");
  Params.Style |= (FActive ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (WordWrap() ? BS_MULTILINE : 0);
}

void TButton::SetButtonStyle(bool ADefault) {
  if (!FHandle) return;
  // The low four bits of a button's style hold its type; the bits above are flags such as
  // BS_MULTILINE.
  LONG style = GetWindowLongW(FHandle, GWL_STYLE) & 0x0F;
  // An owner-drawn button draws its default frame itself.
  if (style == BS_OWNERDRAW) {
    InvalidateRect(FHandle, nullptr, FALSE);
    return;
  }
  LONG want = ADefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
  // Sent only when the type really changes, since the message redraws the button.
  if (style != want) SendMessageW(FHandle, BM_SETSTYLE, WPARAM(want), TRUE);
}

// FDefault is the property; FActive says whether Enter presses this button now. A focused button
// takes that part over, so while one has the focus only FDefault is set here, and CM_FOCUSCHANGED
// reads it once the focus goes elsewhere.
void TButton::SetDefault(bool v) {
  FDefault = v;
  if (FHandle) {
    TCustomForm* form = GetParentForm(this);
    bool focusedButton = form && dynamic_cast<TButton*>(form->ActiveControl());
    if (!focusedButton) {
      FActive = v;
      SetButtonStyle(v);
    }
  } else {
    FActive = v;
  }
}

void TButton::Click() {
  // The form gets its result before the click handler runs, so a handler can still change it or
  // take it back to keep the form open.
  if (TCustomForm* form = GetParentForm(this); form && FModalResult != mrNone) form->SetModalResult(FModalResult);
  TButtonControl::Click();
}

void TButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_COMMAND:
      if (!FClicksDisabled && HIWORD(Message.WParam) == BN_CLICKED) Click();
      return;
    case CM_DIALOGKEY:
      // Enter presses the active button and Escape the Cancel one, each only without Shift, Ctrl
      // or Alt. Anything else goes on to the base class.
      if (((Message.WParam == VK_RETURN && FActive) || (Message.WParam == VK_ESCAPE && FCancel)) &&
          KeyDataToShiftState(Message.LParam).Empty() && CanFocus()) {
        Click();
        Message.Result = 1;
        return;
      }
      break;
    case CM_DIALOGCHAR:
      if (IsAccel(Word(Message.WParam), Caption()) && CanFocus()) {
        Click();
        Message.Result = 1;
        return;
      }
      break;
    case CM_FOCUSCHANGED: {
      auto* focused = reinterpret_cast<TWinControl*>(Message.LParam);
      const bool was = FActive;
      // A focused button is the active one; with the focus on any other control it is the Default
      // button. With OK as Default and the focus moved to Close, Enter presses Close; moved on to
      // an edit, it presses OK again.
      FActive = dynamic_cast<TButton*>(focused) ? focused == this : FDefault;
      // Every button of the form hears of each move of the focus: one that
      // draws itself is drawn again only when its default frame comes or
      // goes (the focused one is drawn anew by its own focus change).
      if (FActive != was || !FHandle || (GetWindowLongW(FHandle, GWL_STYLE) & 0x0F) != BS_OWNERDRAW)
        SetButtonStyle(FActive);
      return;
    }
  }
  TButtonControl::Dispatch(Message);
}

// --- check box

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner) : TButtonControl(AOwner) {
  FWidth = 97;
  FHeight = 17;
  FTabStop = true;
  FControlStyle = {csSetCaption, csDoubleClicks};
}

void TCustomCheckBox::CreateParams(TCreateParams& Params) {
  TButtonControl::CreateParams(Params);
  CreateSubClass(Params, u"BUTTON");
  // BS_3STATE, unlike its automatic form, does not change its own mark on a click. Toggle picks
  // the next state and SetState sends it to the window, so FState leads and the window follows.
  Params.Style |= BS_3STATE | (FAlignment == taLeftJustify ? BS_LEFTTEXT : 0) | (WordWrap() ? BS_MULTILINE : 0);
}

// The enum's values 0, 1 and 2 are the numbers BM_SETCHECK takes for unchecked, checked and
// grayed, so FState is sent as it is; its order must stay.
void TCustomCheckBox::InitializeWindow() { SendMessageW(FHandle, BM_SETCHECK, WPARAM(FState), 0); }

// A change made by the program raises Click as the user's does, except while loading or while an
// action sets it with clicks disabled. Setting the state already there does nothing, which also
// ends a handler's loop of setting it again.
void TCustomCheckBox::SetState(TCheckBoxState v) {
  if (FState == v) return;
  FState = v;
  if (FHandle) SendMessageW(FHandle, BM_SETCHECK, WPARAM(v), 0);
  if (!FClicksDisabled && !ComponentState().Contains(csLoading)) Click();
}

void TCustomCheckBox::SetAllowGrayed(bool v) {
  FAllowGrayed = v;
  // A grayed box may not stay so once gray is forbidden; it goes to unchecked through SetState,
  // which raises Click.
  if (!v && FState == cbGrayed) SetState(cbUnchecked);
}

void TCustomCheckBox::SetAlignment(TAlignment v) {
  if (FAlignment == v) return;
  FAlignment = v;
  RecreateWnd();
}

// With AllowGrayed the round is unchecked, grayed, checked, unchecked; without it the box just
// changes between unchecked and checked.
void TCustomCheckBox::Toggle() {
  switch (FState) {
    case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

void TCustomCheckBox::Dispatch(TMessage& Message) {
  if (Message.Msg == CN_COMMAND) {
    if (HIWORD(Message.WParam) == BN_CLICKED) Toggle();
    return;
  }
  if (Message.Msg == CM_DIALOGCHAR) {
    if (IsAccel(Word(Message.WParam), Caption()) && CanFocus()) {
      SetFocus();
      // The control losing the focus may hold on to it, and the box is then not toggled. The key
      // still counts as used.
      if (Focused()) Toggle();
      Message.Result = 1;
    }
    return;
  }
  TButtonControl::Dispatch(Message);
}

// --- radio button

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner) {
  FWidth = 113;
  FHeight = 17;
  FControlStyle = {csSetCaption, csDoubleClicks};
}

void TRadioButton::CreateParams(TCreateParams& Params) {
  TButtonControl::CreateParams(Params);
  CreateSubClass(Params, u"BUTTON");
  // BS_RADIOBUTTON does not mark itself or clear its neighbours on a click; SetCheckedValue does
  // both.
  Params.Style |= BS_RADIOBUTTON | (FAlignment == taLeftJustify ? BS_LEFTTEXT : 0) | (WordWrap() ? BS_MULTILINE : 0);
}

void TRadioButton::InitializeWindow() { SendMessageW(FHandle, BM_SETCHECK, FChecked, 0); }

// Checking one button unchecks the others through this same method. Each of those calls has v
// false, so it goes no further into the group, and a button that is already off returns at once.
// Click is raised only for the button that goes on, after the others are off.
void TRadioButton::SetCheckedValue(bool v) {
  if (FChecked == v) return;
  FChecked = v;
  // Only the checked button is a tab stop, so that Tab enters the group at the choice made.
  SetTabStop(v);
  if (FHandle) SendMessageW(FHandle, BM_SETCHECK, v, 0);
  if (v) {
    // The other radio buttons of the group (the same parent) go off.
    if (FParent)
      for (TControl* c : FParent->ControlList())
        if (auto* r = dynamic_cast<TRadioButton*>(c); r && r != this) r->SetCheckedValue(false);
    if (!FClicksDisabled && !ComponentState().Contains(csLoading)) Click();
  }
}

void TRadioButton::SetAlignment(TAlignment v) {
  if (FAlignment == v) return;
  FAlignment = v;
  RecreateWnd();
}

void TRadioButton::Dispatch(TMessage& Message) {
  if (Message.Msg == CN_COMMAND) {
    if (HIWORD(Message.WParam) == BN_CLICKED) SetCheckedValue(true);
    else if (HIWORD(Message.WParam) == BN_DOUBLECLICKED) DblClick();
    return;
  }
  if (Message.Msg == CM_DIALOGCHAR) {
    if (IsAccel(Word(Message.WParam), Caption()) && CanFocus()) {
      SetFocus();
      if (Focused()) SetCheckedValue(true);
      Message.Result = 1;
    }
    return;
  }
  TButtonControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TCustomListControl

TCustomListControl::TCustomListControl(TComponent* AOwner, bool AComboItems)
    : TWinControl(AOwner), FItems(new TControlItems(this, AComboItems)), FCanvas(new TControlCanvas) {
  FTabStop = true;
  FParentColor = false;
  FColor = clWindow;
  FBrush->SetColor(FColor);
  FCanvas->SetControl(this);
}

TCustomListControl::~TCustomListControl() = default;

void TCustomListControl::DrawItemText(Integer Index, TRect Rect) {
  // An index outside the items, such as -1 for a box with nothing chosen, gets the background
  // alone.
  FCanvas->FillRect(Rect);
  if (Index >= 0 && Index < FItems->Count()) FCanvas->TextOut(Rect.Left + 2, Rect.Top, FItems->Strings(Index));
}

// Lends the control's canvas to the item's device context for one item. Font and brush are set
// from the control each time, so a selected item's colours do not carry over to the next. The
// focus rectangle comes last, on top of whatever Paint drew.
void TCustomListControl::PaintOwnerDrawnItem(const DRAWITEMSTRUCT& Item,
                                             const std::function<void(const TRect&, TItemDrawState)>& Paint) {
  const TItemDrawState state = DrawStateOf(Item.itemState);
  FCanvas->DrawOn(Item.hDC, [&] {
    FCanvas->Font()->Assign(FFont.get());
    FCanvas->Brush()->Assign(FBrush.get());
    if (state.Contains(odsSelected)) {
      FCanvas->Brush()->SetColor(clHighlight);
      FCanvas->Font()->SetColor(clHighlightText);
    }
    Paint({Item.rcItem.left, Item.rcItem.top, Item.rcItem.right, Item.rcItem.bottom}, state);
    if (state.Contains(odsFocused)) DrawFocusRect(Item.hDC, &Item.rcItem);
  });
}

void TCustomListControl::SortItems(bool Value) {
  FItems->Sorted = Value;
  FItems->Resort();
}

// ---------------------------------------------------------------------------
// TCustomComboBox

TCustomComboBox::TCustomComboBox(TComponent* AOwner) : TCustomListControl(AOwner, true) {
  FControlStyle = {csCaptureMouse, csSetCaption, csDoubleClicks, csFixedHeight};
  FWidth = 145;
  FHeight = 21;
}

// The window is taken down here, while this class's DestroyWnd can still be reached; in a base
// destructor the call would no longer find it.
TCustomComboBox::~TCustomComboBox() {
  DestroyHandle();
  FCanvas->FreeHandle();
}

TStrings* TCustomComboBox::Items() { return FItems.get(); }
void TCustomComboBox::SetItems(TStrings* v) { FItems->Assign(v); }

void TCustomComboBox::CreateParams(TCreateParams& Params) {
  TCustomListControl::CreateParams(Params);
  CreateSubClass(Params, u"COMBOBOX");
  // Indexed by TComboBoxStyle, so the order must match. Both owner-drawn styles are drop-down
  // lists and have no edit inside.
  static const DWORD styles[] = {CBS_DROPDOWN, CBS_SIMPLE, CBS_DROPDOWNLIST, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED,
                                 CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE};
  // CBS_SORT is left out even for a sorted box: the item store does the sorting and gives the
  // window each item's place, and a window sorting by itself would put the two out of step.
  Params.Style |= WS_VSCROLL | CBS_HASSTRINGS | CBS_AUTOHSCROLL | styles[FStyle];
  if (FCharCase == ecUpperCase) Params.Style |= CBS_UPPERCASE;
  if (FCharCase == ecLowerCase) Params.Style |= CBS_LOWERCASE;
  // The window's height gives the dropped-down list room for DropDownCount items.
  Params.Height = FHeight + FItemHeight * std::max(1, FDropDownCount) + 2;
}

void TCustomComboBox::InitializeWindow() {
  // The items go in first, since a selection set on an empty list would be refused.
  FItems->Fill(FHandle);
  if (FMaxLength > 0) SendMessageW(FHandle, CB_LIMITTEXT, WPARAM(FMaxLength), 0);
  if (FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable)
    SendMessageW(FHandle, CB_SETITEMHEIGHT, 0, FItemHeight);
  if (FSavedIndex >= 0) SendMessageW(FHandle, CB_SETCURSEL, WPARAM(FSavedIndex), 0);
  else if (!FText.empty() && FStyle != csDropDownList) {
    std::u16string w = ToUtf16(FText);
    // Sent straight to the window's own procedure, so that restoring the text does not run through
    // the control's message handling as a new text would.
    CallWindowProcW(FDefWndProc, FHandle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()));
  }
  // The edit inside a drop-down combo box passes its keys and focus to us;
  // the list answers searches for rare characters from our items.
  FEditHandle = nullptr;
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  const bool parts = GetComboBoxInfo(FHandle, &info);
  if (parts && info.hwndList) {
    FListWindow = info.hwndList;
    // The property leads the replacement procedure back to this control, so it must be set before
    // the procedure is. Without it ListProc would send messages to DefWindowProcW, and the list's
    // own procedure would miss them. The edit below is taken over in the same order.
    SetPropW(FListWindow, L"TovaniComboList", this);
    FListOwnProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(FListWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TCustomComboBox::ListProc)));
  }
  if (FStyle == csDropDown || FStyle == csSimple) {
    if (parts && info.hwndItem) {
      FEditHandle = info.hwndItem;
      SetPropW(FEditHandle, L"TovaniCombo", this);
      FEditDefProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(FEditHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TCustomComboBox::EditProc)));
    }
  }
}

// The selection is read while the window lives. The list and the edit then get their own
// procedures back before the window goes, so the messages of its destruction do not run through
// this control.
void TCustomComboBox::DestroyWnd() {
  FSavedIndex = Integer(SendMessageW(FHandle, CB_GETCURSEL, 0, 0));
  if (FListWindow) {
    SetWindowLongPtrW(FListWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FListOwnProc));
    RemovePropW(FListWindow, L"TovaniComboList");
    FListWindow = nullptr;
  }
  if (FEditHandle) {
    SetWindowLongPtrW(FEditHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FEditDefProc));
    RemovePropW(FEditHandle, L"TovaniCombo");
    FEditHandle = nullptr;
  }
  TCustomListControl::DestroyWnd();
}

// The window is given room for its list, by the same sum as in CreateParams: a box 21 high with 8
// items of 16 gets 21 + 16 * 8 + 2 = 151.
void TCustomComboBox::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  TCustomListControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  // Windows keeps the closed height itself and takes the height it is
  // given as that of the dropped-down list.
  if (FHandle && FStyle != csSimple)
    SetWindowPos(FHandle, nullptr, 0, 0, FWidth, FHeight + FItemHeight * std::max(1, FDropDownCount) + 2,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// With an edit inside, the focus sits in that edit and not in the box, so either of them counts.
bool TCustomComboBox::Focused() {
  HWND f = FocusedWindow();
  return f && (f == FHandle || (FEditHandle && f == FEditHandle));
}

void TCustomComboBox::SetTextValue(const String& v) {
  if (FStyle == csDropDownList || FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable) {
    // A form file gives the text before the items: Loaded picks the item.
    if (ComponentState().Contains(csLoading)) {
      FText = v;
      return;
    }
    // A box without an edit can only show one of its items: a text that none of them has selects
    // nothing.
    SetItemIndex(FItems->IndexOf(v));
    FText = v;
    return;
  }
  TCustomListControl::SetTextValue(v);
}

String TCustomComboBox::GetText() {
  if (FHandle && (FStyle == csDropDownList || FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable)) {
    // Taken from the items and not from the window, whose copy is drawn text and can differ from
    // the item.
    const Integer i = ItemIndex();
    return i >= 0 && i < FItems->Count() ? FItems->Strings(i) : String();
  }
  return TCustomListControl::GetText();
}

// Makes the window when there is none yet. The styles without an edit answer null.
HWND TCustomComboBox::EditHandle() {
  HandleNeeded();
  return FEditHandle;
}

// Stands in front of the inner edit's procedure, so that keys typed there reach the box's key
// handlers first; answering 0 keeps a key from the edit. Exceptions are caught here because they
// must not pass through the system's window code that called. What goes on to the edit is taken
// from m, not from the arguments.
LRESULT CALLBACK TCustomComboBox::EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* combo = static_cast<TCustomComboBox*>(GetPropW(h, L"TovaniCombo"));
  if (!combo) return DefWindowProcW(h, msg, wParam, lParam);
  WNDPROC def = combo->FEditDefProc;
  TMessage m{msg, wParam, lParam, 0};
  // The edit window's own procedure, through the keeper of whole characters.
  auto pass = [&](UINT Msg, WPARAM WParam, LPARAM LParam) {
    auto own = [&](UINT M, WPARAM W, LPARAM L) { return CallWindowProcW(def, h, M, W, L); };
    if (!TEditWholeChars::Concerns(Msg)) return own(Msg, WParam, LParam);
    return combo->FEditWholeChars.Handle(h, Msg, WParam, LParam, own);
  };
  try {
    switch (msg) {
      case WM_KEYDOWN:
        if (combo->DoKeyDown(m)) return 0;
        if (IsSelectAllKey(m.CharCode(), KeyDataToShiftState(lParam))) {
          combo->SelectAll();
          return 0;
        }
        break;
      case WM_SYSKEYDOWN: {
        // Alt by itself is no combination and is not marked as one, so releasing it can still open
        // the menu.
        if (wParam == VK_MENU) {
          if (combo->DoKeyDown(m)) return 0;
          break;
        }
        // The edit opens and closes the list on Alt+Down and Alt+Up without
        // handing the key to the default window procedure, and so does the
        // box with a combination its key handler takes: releasing Alt would
        // then enter the menu bar, which takes the mouse from the open list.
        LRESULT r = combo->DoKeyDown(m) ? 0 : CallWindowProcW(def, h, m.Msg, m.WParam, m.LParam);
        AltCombinationTaken(h, lParam);
        return r;
      }
      case WM_CHAR:
        if (combo->DoKeyPress(m)) return 0;
        return PassChar(m, [&](WPARAM unit) { return pass(WM_CHAR, unit, lParam); });
      case WM_KEYUP:
      case WM_SYSKEYUP:
        if (combo->DoKeyUp(m)) return 0;
        break;
      case WM_SETFOCUS:
        // When the form refuses to make the box its focused control, the edit is not told that it
        // has the focus.
        if (TCustomForm* f = GetParentForm(combo); f && !f->SetFocusedControl(combo)) return 0;
        break;
      case WM_SETTEXT:
        // The box puts the text of a chosen item into the edit from the
        // list's copy, which is drawn text: the edit takes the item itself.
        if (const auto* text = reinterpret_cast<const char16_t*>(lParam)) {
          const std::u16string given = text;
          bool drawn = false;
          // A first half without a second half behind it marks drawn text; a whole pair does not.
          // For the last unit k + 1 reads the string's closing null, which is allowed.
          for (size_t k = 0; k < given.size() && !drawn; ++k)
            drawn = given[k] >= 0xD800 && given[k] < 0xDC00 && !(given[k + 1] >= 0xDC00 && given[k + 1] < 0xE000);
          if (!drawn) break;
          // Many items can have the same drawn text (the characters of a
          // block share their first half): the chosen one is the item.
          const Integer count = combo->FItems->Count();
          auto drawnAs = [&](Integer i) { return i >= 0 && i < count && vcl::ToDrawnUtf16(combo->FItems->Strings(i)) == given; };
          Integer i = Integer(SendMessageW(combo->FHandle, CB_GETCURSEL, 0, 0));
          // The selected item is tried first, and only if its drawn text is another one is the
          // list searched from the start. When no item matches, the text goes to the edit as it
          // came.
          if (!drawnAs(i)) {
            i = 0;
            while (i < count && !drawnAs(i)) ++i;
          }
          if (i < count) {
            const std::u16string own = ToUtf16(combo->FItems->Strings(i));
            return pass(m.Msg, m.WParam, reinterpret_cast<LPARAM>(own.c_str()));
          }
        }
        break;
    }
    return pass(m.Msg, m.WParam, m.LParam);
  } catch (...) {
    HandleControlException(combo);
    return 0;
  }
}

LRESULT CALLBACK TCustomComboBox::ListProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* combo = static_cast<TCustomComboBox*>(GetPropW(h, L"TovaniComboList"));
  if (!combo) return DefWindowProcW(h, msg, wParam, lParam);
  const WNDPROC def = combo->FListOwnProc;
  // Calls the list's former procedure directly, so the count and the selection that
  // AnswerListSearch asks for do not come back into ListProc.
  auto own = [&](UINT Msg, WPARAM WParam, LPARAM LParam) { return CallWindowProcW(def, h, Msg, WParam, LParam); };
  try {
    LRESULT result = 0;
    if (AnswerListSearch(combo->FItems.get(), msg, wParam, lParam, own, result)) return result;
  } catch (...) {
    HandleControlException(combo);
    return LB_ERR;
  }
  return own(msg, wParam, lParam);
}

Integer TCustomComboBox::ItemIndex() {
  // While the window exists it knows best, as the user may have chosen another item; the saved
  // index stands in when there is no window.
  if (FHandle) return Integer(SendMessageW(FHandle, CB_GETCURSEL, 0, 0));
  return FSavedIndex;
}

void TCustomComboBox::SetItemIndex(Integer v) {
  // A form file gives ItemIndex before the items: keep it for Loaded.
  if (ComponentState().Contains(csLoading)) {
    // Only the lower bound can be held here, since there may be no items to count yet;
    // SetItemIndex checks the upper one when Loaded calls it.
    FSavedIndex = std::max(v, -1);
    return;
  }
  // An index outside the list is no error but selects nothing: with 3 items, 3 and -5 both become
  // -1.
  if (v < -1 || v >= FItems->Count()) v = -1;
  FSavedIndex = v;
  if (FHandle) SendMessageW(FHandle, CB_SETCURSEL, WPARAM(v), 0);
  else FText = v >= 0 ? FItems->Strings(v) : String();
}

void TCustomComboBox::Loaded() {
  TCustomListControl::Loaded();
  // The items are read now: select the item the form file named, by index
  // or, for a drop-down list without one, by its text.
  if (FSavedIndex >= 0)
    SetItemIndex(FSavedIndex);
  else if (!FText.empty() && (FStyle == csDropDownList || FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable))
    SetItemIndex(FItems->IndexOf(FText));
}

void TCustomComboBox::SetStyle(TComboBoxStyle v) {
  if (FStyle == v) return;
  FStyle = v;
  RecreateWnd();
}

void TCustomComboBox::SetDropDownCount(Integer v) {
  FDropDownCount = v;
  // The bounds stay the same, but SetBounds works out the room for the list anew from the changed
  // count.
  if (FHandle) SetBounds(FLeft, FTop, FWidth, FHeight);
}

Integer TCustomComboBox::ItemHeight() {
  if (FHandle && (FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable)) return FItemHeight;
  // In the styles that are not owner-drawn the font decides the height, so the window is asked.
  if (FHandle) return Integer(SendMessageW(FHandle, CB_GETITEMHEIGHT, 0, 0));
  return FItemHeight;
}

void TCustomComboBox::SetItemHeight(Integer v) {
  if (v <= 0) return;
  FItemHeight = v;
  if (FHandle && (FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable)) RecreateWnd();
}

void TCustomComboBox::SetSorted(bool v) {
  if (FSorted == v) return;
  FSorted = v;
  SortItems(v);
}

void TCustomComboBox::SetMaxLength(Integer v) {
  // A negative length counts as 0, which the window takes as no limit.
  FMaxLength = std::max(0, v);
  if (FHandle) SendMessageW(FHandle, CB_LIMITTEXT, WPARAM(FMaxLength), 0);
}

bool TCustomComboBox::DroppedDown() { return FHandle && SendMessageW(FHandle, CB_GETDROPPEDSTATE, 0, 0) != 0; }
void TCustomComboBox::SetDroppedDown(bool v) { SendMessageW(Handle(), CB_SHOWDROPDOWN, v, 0); }

Integer TCustomComboBox::SelStart() {
  DWORD start = 0, end = 0;
  SendMessageW(Handle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return Integer(start);
}
void TCustomComboBox::SetSelStart(Integer v) { SendMessageW(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(v, v)); }
Integer TCustomComboBox::SelLength() {
  DWORD start = 0, end = 0;
  SendMessageW(Handle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return Integer(end - start);
}
void TCustomComboBox::SetSelLength(Integer v) {
  Integer s = SelStart();
  SendMessageW(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(s, s + v));
}
// An end of -1 stands for the end of the text, as long as it may be.
void TCustomComboBox::SelectAll() { SendMessageW(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(0, -1)); }

void TCustomComboBox::Clear() {
  SetText("");
  FItems->Clear();
  FSavedIndex = -1;
}

void TCustomComboBox::Change() {
  TCustomListControl::Changed();
  if (OnChange) OnChange(this);
}

// A handler for OnSelect takes the place of OnChange when an item is chosen; only without one is
// the choice told as a change.
void TCustomComboBox::Select() {
  if (OnSelect) OnSelect(this);
  else Change();
}

void TCustomComboBox::DropDown() {
  if (OnDropDown) OnDropDown(this);
}

void TCustomComboBox::CloseUp() {
  if (OnCloseUp) OnCloseUp(this);
}

void TCustomComboBox::DrawItem(Integer Index, TRect Rect, TItemDrawState State) {
  if (OnDrawItem)
    OnDrawItem(this, Index, Rect, State);
  else
    DrawItemText(Index, Rect);
}

void TCustomComboBox::MeasureItem(Integer Index, Integer& Height) {
  if (OnMeasureItem) OnMeasureItem(this, Index, Height);
}

void TCustomComboBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_COMMAND:
      switch (HIWORD(Message.WParam)) {
        case CBN_SELCHANGE: {
          // This notice comes before the box has put the chosen item into its edit. The text is
          // set here first, so that handlers reading Text find the new choice and not the old one.
          Integer i = ItemIndex();
          if (i >= 0 && FStyle != csDropDownList && FEditHandle) {
            std::u16string w = ToUtf16(FItems->Strings(i));
            SetWindowTextW(FEditHandle, W(w));
          }
          Click();
          Select();
          break;
        }
        case CBN_EDITCHANGE: Change(); break;
        case CBN_DROPDOWN: DropDown(); break;
        case CBN_CLOSEUP: CloseUp(); break;
      }
      return;
    case CN_DRAWITEM: {
      const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(Message.LParam);
      // With nothing chosen itemID has all bits set; the cast through int makes it -1, the index a
      // draw handler can recognise.
      PaintOwnerDrawnItem(*dis, [&](const TRect& r, TItemDrawState state) { DrawItem(Integer(int(dis->itemID)), r, state); });
      Message.Result = 1;
      return;
    }
    case CN_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(Message.LParam);
      Integer h = FItemHeight;
      // An itemID of -1 asks for the height of the closed box's field and belongs to no item, so
      // it gets FItemHeight and the event is not raised.
      if (FStyle == csOwnerDrawVariable && int(mis->itemID) >= 0) MeasureItem(Integer(mis->itemID), h);
      mis->itemHeight = UINT(h);
      Message.Result = 1;
      return;
    }
    case CM_CANCELMODE:
      if (FHandle && DroppedDown()) SendMessageW(FHandle, CB_SHOWDROPDOWN, FALSE, 0);
      return;
  }
  TCustomListControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TCustomListBox

TCustomListBox::TCustomListBox(TComponent* AOwner) : TCustomListControl(AOwner, false) {
  FWidth = 121;
  FHeight = 97;
}

TCustomListBox::~TCustomListBox() {
  DestroyHandle();
  FCanvas->FreeHandle();
}

TStrings* TCustomListBox::Items() { return FItems.get(); }
void TCustomListBox::SetItems(TStrings* v) { FItems->Assign(v); }

void TCustomListBox::CreateParams(TCreateParams& Params) {
  TCustomListControl::CreateParams(Params);
  CreateSubClass(Params, u"LISTBOX");
  // Dispatch needs LBS_NOTIFY: without it the window reports neither selection changes nor double
  // clicks. LBS_SORT is left out because the item store gives each item its place.
  Params.Style |= LBS_NOTIFY | LBS_HASSTRINGS | WS_VSCROLL | LBS_USETABSTOPS;
  if (!FIntegralHeight) Params.Style |= LBS_NOINTEGRALHEIGHT;
  // ExtendedSelect has an effect only together with MultiSelect; alone it leaves a list of single
  // selection.
  if (FMultiSelect) Params.Style |= FExtendedSelect ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
  if (FStyle == lbOwnerDrawFixed || FStyle == lbVirtualOwnerDraw) Params.Style |= LBS_OWNERDRAWFIXED;
  if (FStyle == lbOwnerDrawVariable) Params.Style |= LBS_OWNERDRAWVARIABLE;
  if (FColumns > 0) Params.Style |= LBS_MULTICOLUMN | WS_HSCROLL;
  if (FBorderStyle == bsSingle) {
    if (FCtl3D) Params.ExStyle |= WS_EX_CLIENTEDGE;
    else Params.Style |= WS_BORDER;
  }
}

// The order counts: the item height comes before the items, and the selection and the top item
// after them, since they name rows that must exist.
void TCustomListBox::InitializeWindow() {
  if (FStyle != lbOwnerDrawVariable && FStyle != lbStandard) SendMessageW(FHandle, LB_SETITEMHEIGHT, 0, FItemHeight);
  FItems->Fill(FHandle);
  // The width less 2, shared among the columns and rounded up: 121 wide in 2 columns gives (121 +
  // 2 - 3) / 2 = 60. It is held to at least 1 for a very narrow box.
  if (FColumns > 0) SendMessageW(FHandle, LB_SETCOLUMNWIDTH, WPARAM(std::max(1, (FWidth + FColumns - 3) / FColumns)), 0);
  if (FMultiSelect) {
    // Items may have been added or removed while there was no window, so the loop stops at the
    // shorter of the two lists.
    for (size_t i = 0; i < FSavedSelection.size() && Integer(i) < FItems->Count(); ++i)
      if (FSavedSelection[i]) SendMessageW(FHandle, LB_SETSEL, TRUE, LPARAM(i));
  } else if (FSavedIndex >= 0) {
    SendMessageW(FHandle, LB_SETCURSEL, WPARAM(FSavedIndex), 0);
  }
  SendMessageW(FHandle, LB_SETTOPINDEX, WPARAM(FSavedTop), 0);
}

void TCustomListBox::DestroyWnd() {
  // Selection and scroll place are known to the window alone while it lives; they are read before
  // it goes, and InitializeWindow gives them to the next one.
  FSavedIndex = Integer(SendMessageW(FHandle, LB_GETCURSEL, 0, 0));
  FSavedTop = Integer(SendMessageW(FHandle, LB_GETTOPINDEX, 0, 0));
  FSavedSelection.clear();
  if (FMultiSelect)
    for (Integer i = 0; i < FItems->Count(); ++i) FSavedSelection.push_back(SendMessageW(FHandle, LB_GETSEL, WPARAM(i), 0) > 0);
  TCustomListControl::DestroyWnd();
}

Integer TCustomListBox::ItemIndex() {
  if (!FHandle) return FSavedIndex;
  // With multiple selection this is the item with the caret, which need not be a selected one.
  if (FMultiSelect) return Integer(SendMessageW(FHandle, LB_GETCARETINDEX, 0, 0));
  return Integer(SendMessageW(FHandle, LB_GETCURSEL, 0, 0));
}

void TCustomListBox::SetItemIndex(Integer v) {
  if (v < -1 || v >= FItems->Count()) v = -1;
  FSavedIndex = v;
  if (!FHandle) return;
  if (FMultiSelect) {
    // An index of -1 here means all items: the whole selection is cleared, then the one item is
    // selected and given the caret.
    SendMessageW(FHandle, LB_SETSEL, FALSE, -1);
    if (v >= 0) SendMessageW(FHandle, LB_SETSEL, TRUE, LPARAM(v));
    SendMessageW(FHandle, LB_SETCARETINDEX, WPARAM(v), FALSE);
  } else {
    SendMessageW(FHandle, LB_SETCURSEL, WPARAM(v), 0);
  }
}

void TCustomListBox::SetMultiSelect(bool v) {
  if (FMultiSelect == v) return;
  FMultiSelect = v;
  RecreateWnd();
}

void TCustomListBox::SetExtendedSelect(bool v) {
  if (FExtendedSelect == v) return;
  FExtendedSelect = v;
  RecreateWnd();
}

bool TCustomListBox::Selected(Integer Index) {
  if (Index < 0 || Index >= FItems->Count()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  if (!FHandle) {
    // Without a window the saved marks answer; an item added after they were saved has none and
    // counts as not selected.
    if (FMultiSelect) return size_t(Index) < FSavedSelection.size() && FSavedSelection[size_t(Index)];
    return Index == FSavedIndex;
  }
  // Above 0 is selected and 0 is not; an error answers -1, which also counts as not selected.
  return SendMessageW(FHandle, LB_GETSEL, WPARAM(Index), 0) > 0;
}

void TCustomListBox::SetSelected(Integer Index, bool v) {
  if (Index < 0 || Index >= FItems->Count()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  // A multiple selection is changed in the window alone, so Handle makes one when needed. A single
  // selection goes through ItemIndex, which works without a window.
  if (FMultiSelect) SendMessageW(Handle(), LB_SETSEL, v, LPARAM(Index));
  else if (v) SetItemIndex(Index);
  else if (ItemIndex() == Index) SetItemIndex(-1);
}

Integer TCustomListBox::SelCount() {
  if (!FMultiSelect) return ItemIndex() >= 0 ? 1 : 0;
  return Integer(SendMessageW(Handle(), LB_GETSELCOUNT, 0, 0));
}

void TCustomListBox::SetSorted(bool v) {
  if (FSorted == v) return;
  FSorted = v;
  SortItems(v);
}

void TCustomListBox::SetStyle(TListBoxStyle v) {
  if (FStyle == v) return;
  FStyle = v;
  RecreateWnd();
}

Integer TCustomListBox::ItemHeight() {
  // A standard list takes its height from the font, which the window knows; the other styles use
  // the height set here.
  if (FHandle && FStyle == lbStandard) return Integer(SendMessageW(FHandle, LB_GETITEMHEIGHT, 0, 0));
  return FItemHeight;
}

void TCustomListBox::SetItemHeight(Integer v) {
  if (v <= 0 || v == FItemHeight) return;
  FItemHeight = v;
  // A standard list keeps its window, as it does not use this height.
  if (FHandle && FStyle != lbStandard) RecreateWnd();
}

void TCustomListBox::SetColumns(Integer v) {
  if (FColumns == v) return;
  FColumns = std::max(0, v);
  RecreateWnd();
}

Integer TCustomListBox::TopIndex() {
  if (!FHandle) return FSavedTop;
  return Integer(SendMessageW(FHandle, LB_GETTOPINDEX, 0, 0));
}

void TCustomListBox::SetTopIndex(Integer v) {
  FSavedTop = v;
  if (FHandle) SendMessageW(FHandle, LB_SETTOPINDEX, WPARAM(v), 0);
}

void TCustomListBox::SetIntegralHeight(bool v) {
  if (FIntegralHeight == v) return;
  FIntegralHeight = v;
  RecreateWnd();
}

void TCustomListBox::SetBorderStyle(TBorderStyle v) {
  if (FBorderStyle == v) return;
  FBorderStyle = v;
  RecreateWnd();
}

// Tries the items from the top one shown down to the first that starts below the client area or
// has no rectangle. A point on no item gives -1 when an existing one is wanted, otherwise the
// count, which is the place where a new item would go.
Integer TCustomListBox::ItemAtPos(TPoint Pos, bool Existing) {
  TRect client = ClientRect();
  if (client.Contains(Pos)) {
    Integer count = FItems->Count();
    for (Integer i = TopIndex(); i < count; ++i) {
      TRect r = ItemRect(i);
      if (r.IsEmpty() || r.Top >= client.Bottom) break;
      if (r.Contains(Pos)) return i;
    }
  }
  return Existing ? -1 : FItems->Count();
}

TRect TCustomListBox::ItemRect(Integer Index) {
  RECT r{};
  if (Index >= 0 && Index < FItems->Count() && SendMessageW(Handle(), LB_GETITEMRECT, WPARAM(Index), reinterpret_cast<LPARAM>(&r)) != LB_ERR)
    return {r.left, r.top, r.right, r.bottom};
  if (Index == FItems->Count() && Index > 0) {
    // The place after the last item is taken to lie right below it and be as high: if the last
    // item runs from 16 to 32, the answer runs from 32 to 48. The inner call asks for an item that
    // exists, so this goes one step deep.
    TRect last = ItemRect(Index - 1);
    return {last.Left, last.Bottom, last.Right, last.Bottom + last.Height()};
  }
  return {};
}

void TCustomListBox::Clear() {
  FItems->Clear();
  FSavedIndex = -1;
  FSavedSelection.clear();
}

void TCustomListBox::ClearSelection() {
  if (FMultiSelect) SendMessageW(Handle(), LB_SETSEL, FALSE, -1);
  else SetItemIndex(-1);
}

void TCustomListBox::SelectAll() {
  // A list of single selection cannot have all its items selected, so nothing happens there.
  if (FMultiSelect) SendMessageW(Handle(), LB_SETSEL, TRUE, -1);
}

void TCustomListBox::DrawItem(Integer Index, TRect Rect, TItemDrawState State) {
  if (OnDrawItem)
    OnDrawItem(this, Index, Rect, State);
  else
    DrawItemText(Index, Rect);
}

void TCustomListBox::MeasureItem(Integer Index, Integer& Height) {
  if (OnMeasureItem) OnMeasureItem(this, Index, Height);
}

void TCustomListBox::Dispatch(TMessage& Message) {
  // Goes to DefaultHandler and not to Dispatch, so the questions AnswerListSearch puts to the
  // window do not come back here as new searches.
  auto own = [this](UINT Msg, WPARAM WParam, LPARAM LParam) {
    TMessage m{Msg, WParam, LParam, 0};
    DefaultHandler(m);
    return m.Result;
  };
  if (FHandle && AnswerListSearch(FItems.get(), Message.Msg, Message.WParam, Message.LParam, own, Message.Result))
    return;
  switch (Message.Msg) {
    case CN_COMMAND:
      switch (HIWORD(Message.WParam)) {
        case LBN_SELCHANGE:
          Changed();
          Click();
          break;
        case LBN_DBLCLK: DblClick(); break;
      }
      return;
    case CN_DRAWITEM: {
      // An empty list draws its focus rectangle on an item with no index.
      const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(Message.LParam);
      PaintOwnerDrawnItem(*dis, [&](const TRect& r, TItemDrawState state) {
        if (int(dis->itemID) >= 0)
          DrawItem(Integer(dis->itemID), r, state);
        else
          FCanvas->FillRect(r);
      });
      Message.Result = 1;
      return;
    }
    case CN_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(Message.LParam);
      Integer h = FItemHeight;
      // Only the variable style lets the event set each item's height; the others have one height
      // for all.
      if (FStyle == lbOwnerDrawVariable) MeasureItem(Integer(mis->itemID), h);
      mis->itemHeight = UINT(h);
      Message.Result = 1;
      return;
    }
  }
  TCustomListControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TCustomGroupBox

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csReplicatable};
  FWidth = 185;
  FHeight = 105;
}

void TCustomGroupBox::AdjustClientRect(TRect& Rect) {
  TCustomControl::AdjustClientRect(Rect);
  TBitmap scratch(1, 1);
  scratch.Canvas()->Font()->Assign(FFont.get());
  // Controls aligned inside the box stay below the caption and clear of the frame. With text 13
  // high and a 3D frame the top moves by 13 + 1 + 1 = 15, and the other sides by 2.
  Rect.Top += scratch.Canvas()->TextHeight("0");
  InflateRect(Rect, -1, -1);
  if (FCtl3D) InflateRect(Rect, -1, -1);
}

void TCustomGroupBox::Paint() {
  TCanvas* c = Canvas();
  c->Font()->Assign(FFont.get());
  Integer h = c->TextHeight("0");
  c->Brush()->SetColor(FColor);
  c->FillRect(ClientRect());
  // The frame's top edge runs through the middle of the caption: text 13 high puts it at 13 / 2 -
  // 1 = 5. The caption is painted over the line afterwards.
  TRect frame(0, h / 2 - 1, FWidth, FHeight);
  // The cast relies on TRect having the layout of RECT: left, top, right and bottom, 32 bits each.
  DrawEdge(c->Handle(), reinterpret_cast<RECT*>(&frame), EDGE_ETCHED, BF_RECT);
  String text = Caption();
  if (!text.empty()) {
    std::u16string w = vcl::ToDrawnUtf16(text);
    RECT r{8, 0, 0, h};
    HDC dc = c->Handle();
    // Measured first, so that the rectangle is just as wide as the text. The opaque background
    // then breaks the frame line behind the caption and nowhere else.
    DrawTextW(dc, W(w), int(w.size()), &r, DT_SINGLELINE | DT_CALCRECT);
    c->Brush()->SetColor(FColor);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, ColorToRGB(FColor));
    SetTextColor(dc, ColorToRGB(IsEnabled() ? FFont->Color() : clGrayText));
    vcl::DrawTextWhole(dc, text, &r, DT_SINGLELINE);
  }
}

void TCustomGroupBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_DIALOGCHAR:
      if (IsAccel(Word(Message.WParam), Caption()) && CanFocus()) {
        // The box itself has nothing to type into, so its accelerator moves the focus to the first
        // control inside.
        SelectFirst();
        Message.Result = 1;
        return;
      }
      break;
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
      TCustomControl::Dispatch(Message);
      Invalidate();
      // A new font changes the caption's height and with it the client area, so the aligned
      // controls are placed again.
      Realign();
      return;
  }
  TCustomControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TScrollBar

TScrollBar::TScrollBar(TComponent* AOwner) : TWinControl(AOwner) {
  FWidth = 121;
  FHeight = GetSystemMetrics(SM_CYHSCROLL);
  FTabStop = true;
  FControlStyle = {csFramed, csDoubleClicks};
}

void TScrollBar::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, u"SCROLLBAR");
  Params.Style |= FKind == sbVertical ? SBS_VERT : SBS_HORZ;
}

void TScrollBar::InitializeWindow() { UpdateScrollInfo(); }

void TScrollBar::UpdateScrollInfo() {
  if (!FHandle) return;
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  // Range, page and position go over in one call, so the window does not hold a new position
  // against an old range in between.
  si.fMask = SIF_ALL;
  si.nMin = FMin;
  si.nMax = FMax;
  si.nPage = UINT(FPageSize);
  si.nPos = FPosition;
  SetScrollInfo(FHandle, SB_CTL, &si, TRUE);
}

void TScrollBar::SetKind(TScrollBarKind v) {
  if (FKind == v) return;
  FKind = v;
  // Turning the bar swaps its sides: one of 121 by 17 becomes 17 by 121. While loading this is
  // left out, because the form file gives the size that belongs to its kind.
  if (!ComponentState().Contains(csLoading)) SetBounds(FLeft, FTop, FHeight, FWidth);
  RecreateWnd();
}

void TScrollBar::SetPageSize(Integer v) {
  // The page can be at most the whole range: with Min 0 and Max 100 that is 101 positions.
  if (v < 0 || v > FMax - FMin + 1) throw EInvalidOperation("Property value out of range");
  FPageSize = v;
  UpdateScrollInfo();
}

void TScrollBar::SetParams(Integer APosition, Integer AMin, Integer AMax) {
  if (AMax < AMin || AMax < FPageSize) throw EInvalidOperation("Property value out of range");
  // A position outside the new range is moved to its nearest end, not refused: 150 in a range of 0
  // to 100 becomes 100. The fields and the window are up to date before Change runs, which happens
  // only when the position really moved.
  APosition = std::clamp(APosition, AMin, AMax);
  bool changed = APosition != FPosition;
  FMin = AMin;
  FMax = AMax;
  FPosition = APosition;
  UpdateScrollInfo();
  if (changed) Change();
}

void TScrollBar::Change() {
  TWinControl::Changed();
  if (OnChange) OnChange(this);
}

void TScrollBar::Scroll(TScrollCode ScrollCode, Integer& ScrollPos) {
  if (OnScroll) OnScroll(this, ScrollCode, ScrollPos);
}

void TScrollBar::Dispatch(TMessage& Message) {
  // The scroll bar window reports what the user did but does not move its own thumb, so the new
  // position is worked out here and set.
  if (Message.Msg == CN_HSCROLL || Message.Msg == CN_VSCROLL) {
    Integer pos = FPosition;
    TScrollCode code = scEndScroll;
    switch (LOWORD(Message.WParam)) {
      case SB_LINEUP: code = scLineUp; pos -= FSmallChange; break;
      case SB_LINEDOWN: code = scLineDown; pos += FSmallChange; break;
      case SB_PAGEUP: code = scPageUp; pos -= FLargeChange; break;
      case SB_PAGEDOWN: code = scPageDown; pos += FLargeChange; break;
      case SB_THUMBPOSITION:
      case SB_THUMBTRACK: {
        code = LOWORD(Message.WParam) == SB_THUMBTRACK ? scTrack : scPosition;
        // The message itself carries the thumb's position in 16 bits; asking for the track
        // position gives all 32, so ranges beyond 65535 work.
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_TRACKPOS;
        GetScrollInfo(FHandle, SB_CTL, &si);
        pos = si.nTrackPos;
        break;
      }
      case SB_TOP: code = scTop; pos = FMin; break;
      case SB_BOTTOM: code = scBottom; pos = FMax; break;
      // Other codes, such as the end of scrolling, keep the position and are told to the handler
      // as scEndScroll.
      default: break;
    }
    // The last position leaves a full page in view: with Max 100 and a page of 10 it is 100 - 9 =
    // 91, with a page of 0 it is 100. The outer max keeps this limit from falling below FMin,
    // since std::clamp needs its bounds in order.
    pos = std::clamp(pos, FMin, std::max(FMin, FMax - std::max(0, FPageSize - 1)));
    // The handler gets pos by reference and may change it; the value it leaves is the one set.
    Scroll(code, pos);
    SetPosition(pos);
    return;
  }
  TWinControl::Dispatch(Message);
}
