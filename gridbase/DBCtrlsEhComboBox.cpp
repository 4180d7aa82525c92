// The combo box edit: a list of item texts that drops down under the edit,
// free text with auto-completion, or key items (each item standing for a
// key that is the control's value) with type-ahead in a read-only edit.
#include <algorithm>
#include "Clipbrd.h"
#include "DBCtrlsEh.h"
#include "Forms.h"
#include "ImgList.h"
#include "PlatformEh.h"
#include "Streaming.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "VclWindows.h"

// Keeps an edit text, an item index and, with key items, a key value matching one another
// whichever of them changes. Entries in FKeyItems switch on key mode, where the edit is read-only,
// FKeyValue is the value and typing becomes a search; otherwise the text is the value and
// SyncItemIndex finds the index from it. Data comes in through DataChanged, choices pass through
// InternalSetItemIndex, and UpdateData and InternalUpdatePostData write back. The popup list is
// made when first needed, filled again at each DropDown, and its choice is taken over in CloseUp.
TOVANI_IMPLEMENT_CLASS_FACTORY(TDropDownBoxEh, TPersistent)
TOVANI_IMPLEMENT_CLASS(TCustomDBComboBoxEh, TCustomDBEditEh)
TOVANI_IMPLEMENT_CLASS_FACTORY(TDBComboBoxEh, TCustomDBComboBoxEh)
TOVANI_IMPLEMENT_ENUM_INFO(TDropDownAlign, "daLeft", "daRight", "daCenter")

TOVANI_PUBLISHED(TDropDownBoxEh) {
  Property("Align", &TDropDownBoxEh::Align, &TDropDownBoxEh::SetAlign).Default(daLeft);
  Property("AutoDrop", &TDropDownBoxEh::AutoDrop, &TDropDownBoxEh::SetAutoDrop).Default(false);
  Property("Rows", &TDropDownBoxEh::Rows, &TDropDownBoxEh::SetRows).Default(7);
  Property("Sizable", &TDropDownBoxEh::Sizable, &TDropDownBoxEh::SetSizable).Default(false);
  // DropDown reads 0 as the width of the control, -1 as the width the items need and a positive
  // number as pixels. The list is never made narrower than the control.
  Property("Width", &TDropDownBoxEh::Width, &TDropDownBoxEh::SetWidth).Default(0);
}

TOVANI_PUBLISHED(TDBComboBoxEh) {
  Property("Alignment", &TCustomDBEditEh::Alignment, &TCustomDBEditEh::SetAlignment)
      .Stored(&TCustomDBEditEh::IsAlignmentStored);
  Property("AlwaysShowBorder", &TCustomDBEditEh::AlwaysShowBorder, &TCustomDBEditEh::SetAlwaysShowBorder).Default(false);
  Property("DataField", &TCustomDBEditEh::DataField, &TCustomDBEditEh::SetDataField);
  Property("DataSource", &TCustomDBEditEh::DataSource, &TCustomDBEditEh::SetDataSource);
  Property("DropDownBox", &TCustomDBComboBoxEh::DropDownBox, &TCustomDBComboBoxEh::SetDropDownBox);
  Property("EditButton", &TCustomDBEditEh::EditButton, &TCustomDBEditEh::SetEditButton);
  Property("EditButtons", &TCustomDBEditEh::EditButtons, &TCustomDBEditEh::SetEditButtons);
  Property("Flat", &TCustomDBEditEh::Flat, &TCustomDBEditEh::SetFlat).Default(false);
  Property("HighlightRequired", &TCustomDBEditEh::HighlightRequired, &TCustomDBEditEh::SetHighlightRequired)
      .Default(false);
  Property("Images", &TCustomDBEditEh::Images, &TCustomDBEditEh::SetImages);
  Property("Items", &TCustomDBComboBoxEh::Items, &TCustomDBComboBoxEh::SetItems);
  Property("KeyItems", &TCustomDBComboBoxEh::KeyItems, &TCustomDBComboBoxEh::SetKeyItems);
  Property("MRUList", &TCustomDBEditEh::MRUList, &TCustomDBEditEh::SetMRUList);
  Property("ReadOnly", &TCustomDBEditEh::ReadOnly, &TCustomDBEditEh::SetReadOnly).Default(false);
  Property("ShowHint", &TCustomDBEditEh::ShowHint, &TCustomDBEditEh::SetShowHint).Default(false);
  Property("Text", &TCustomDBEditEh::Text, &TCustomDBEditEh::SetText)
      .Stored([](TObject* o) { return static_cast<TCustomDBEditEh*>(o)->IsTextStored(); });
  Property("Tooltips", &TCustomDBEditEh::Tooltips, &TCustomDBEditEh::SetTooltips).Default(false);
  Property("Visible", &TCustomDBEditEh::GetVisible, &TCustomDBEditEh::SetVisible).NoDefault();
  Property("OnButtonClick", &TCustomDBEditEh::OnButtonClick);
  Property("OnButtonDown", &TCustomDBEditEh::OnButtonDown);
  Property("OnCloseUp", &TCustomDBComboBoxEh::OnCloseUp);
  Property("OnDropDown", &TCustomDBComboBoxEh::OnDropDown);
  Property("OnGetImageIndex", &TCustomDBEditEh::OnGetImageIndex);
  Property("OnGetItemImageIndex", &TCustomDBComboBoxEh::OnGetItemImageIndex);
  Property("OnNotInList", &TCustomDBComboBoxEh::OnNotInList);
  Property("OnUpdateData", &TCustomDBEditEh::OnUpdateData);
}

void TDropDownBoxEh::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TDropDownBoxEh*>(Source)) {
    FAlign = s->FAlign;
    FRows = s->FRows;
    FWidth = s->FWidth;
    FSizable = s->FSizable;
    return;
  }
  TPersistent::Assign(Source);
}

namespace {

// The first Count UTF-16 units of S (the edit's own text positions).
String HeadUnits(const String& S, size_t Count) {
  // Strings are UTF-8 while the edit counts UTF-16 units, so the cut is made after converting:
  // "Äpfel" with Count 2 gives "Äp", which is three bytes. A Count past the end gives the whole
  // text.
  std::u16string s = Utf8ToUtf16(S);
  return Utf16ToUtf8(s.substr(0, std::min(Count, s.size())));
}

// The length to use with SelStart and EM_SETSEL: "Ä" counts 1 although it takes two bytes, and a
// character outside the basic plane counts 2.
size_t UnitLength(const String& S) { return Utf8ToUtf16(S).size(); }

}  // namespace

// ---------------------------------------------------------------------------
// Construction and the item lists

TCustomDBComboBoxEh::TCustomDBComboBoxEh(TComponent* AOwner) : TCustomDBEditEh(AOwner) {
  FDropDownBox = std::make_unique<TDropDownBoxEh>(this);
  FItems = std::make_unique<TStringList>();
  FItems->OnChange = [this](TObject*) { ItemsChanged(); };
  FKeyItems = std::make_unique<TStringListEh>();
  // Keys that differ only in case, such as "a" and "A", stay separate keys.
  FKeyItems->SetCaseSensitive(true);
  FKeyItems->OnChange = [this](TObject*) { KeyItemsChanged(); };
  InstallEditButton(CreateEditButton());
}

TCustomDBComboBoxEh::~TCustomDBComboBoxEh() {
  // The lists are destroyed after this body has run, and a change reported from there must not
  // reach a control that is already half gone.
  FItems->OnChange = nullptr;
  FKeyItems->OnChange = nullptr;
}

TEditButtonEh* TCustomDBComboBoxEh::CreateEditButton() { return new TVisibleEditButtonEh(this); }

TAlignment TCustomDBComboBoxEh::GetFieldAlignment() {
  // In key mode the field's alignment describes the key, for example a number, and not the item
  // text on show.
  return FKeyItemsMode ? taLeftJustify : TCustomDBEditEh::GetFieldAlignment();
}

bool TCustomDBComboBoxEh::IsValidChar(char32_t Key) { return FKeyItemsMode || TCustomDBEditEh::IsValidChar(Key); }

void TCustomDBComboBoxEh::ItemsChanged() {
  // The count has to be fresh before SyncItemIndex, which compares the index found with
  // FItemsCount.
  UpdateItemsState();
  SyncItemIndex();
  ResetMaxLength();
}

void TCustomDBComboBoxEh::KeyItemsChanged() {
  UpdateItemsState();
  SyncItemIndex();
  ResetMaxLength();
  // UpdateItemsState has blanked the text, so the value is read again to show the item that now
  // belongs to its key.
  DataLinkDataChange();
}

void TCustomDBComboBoxEh::UpdateItemsState() {
  FItemsCount = FItems->Count();
  FKeyItemsMode = FKeyItems->Count() > 0;
  if (FKeyItemsMode) {
    // Texts and keys pair up by position, and an entry without a partner does not count: five
    // texts and three keys make three items.
    FItemsCount = std::min(FItems->Count(), FKeyItems->Count());
    SetLoadedText("", true);
  }
  UpdateReadOnlyState();
}

void TCustomDBComboBoxEh::SyncItemIndex() {
  Integer i = FItems->IndexOf(EditText());
  // IndexOf gives the first equal text. One that lies beyond the usable pairs counts as not found.
  FItemIndex = i < FItemsCount ? i : -1;
  ListFollows();
  UpdateImageIndex();
}

void TCustomDBComboBoxEh::ListFollows() {
  if (FListVisible && FPopupListbox) FPopupListbox->SetItemIndex(FItemIndex);
}

void TCustomDBComboBoxEh::UpdateReadOnlyState() {
  // In key mode the native edit stays read-only, since only item texts may stand in it; keys reach
  // the search through KeyPress instead. The result depends on the link's editing state, so
  // DataChanged calls this again.
  bool ro = !DataLink()->Editing() || ReadOnly() || FKeyItemsMode;
  TCustomEdit::SetReadOnly(ro);
}

void TCustomDBComboBoxEh::ResetMaxLength() {
  // A length limit suits the key and not the text shown: a field of size 2 may hold "DE" while the
  // edit has to show "Germany".
  if (MaxLength() > 0 && FKeyItemsMode) SetMaxLength(0);
  else TCustomDBEditEh::ResetMaxLength();
}

Integer TCustomDBComboBoxEh::GetItemsCount() {
  // OnFillItems gets its chance while the list is empty. What it adds raises ItemsChanged, which
  // brings FItemsCount up to date.
  if (FItems->Count() == 0 && OnFillItems) return OnFillItems(this);
  return FItems->Count();
}

// ---------------------------------------------------------------------------
// Selecting items, value and text

void TCustomDBComboBoxEh::InternalSetItemIndex(Integer Index) {
  if (Index == FItemIndex) return;
  // Called for its effect, not its result: items filled in late must be there before Index is
  // checked against FItemsCount.
  GetItemsCount();
  if (Index < 0 || Index >= FItemsCount) {
    // An index out of range means no selection: the text below becomes empty and the key Null.
    FItemIndex = -1;
    FKeyValue = Variant::Null();
  } else {
    FItemIndex = Index;
    if (FKeyItemsMode) FKeyValue = Variant(FKeyItems->Strings(Index));
  }
  // Setting the text may run Change, whose SyncItemIndex takes the first equal text: with items
  // "A", "B", "A" and Index 2 it would end at 0.
  Integer keep = FItemIndex;
  UpdateImageIndex();
  ListFollows();
  TCustomDBEditEh::InternalSetText(keep >= 0 ? FItems->Strings(keep) : String());
  // The item chosen stays chosen even when an equal text stands earlier.
  FItemIndex = keep;
  ListFollows();
}

void TCustomDBComboBoxEh::SetItemIndex(Integer v) {
  if (Designing() && !IsDataIndependent()) return;
  BeginBoundEdit();
  InternalSetItemIndex(v);
  try {
    UpdateData();
  } catch (...) {
    // The write was refused, so the link reloads its value and the combo does not keep showing an
    // item that was not stored.
    DataLink()->ReloadValue();
    throw;
  }
}

void TCustomDBComboBoxEh::SelectNextItem(bool Up) {
  if (!EditCanModify()) return;
  GetItemsCount();
  Integer i = FItemIndex, count = FItemsCount;
  if (count <= 0) return;
  // Stops at both ends without wrapping. With three items and none selected, up goes to 2 and down
  // to 0.
  if (Up) {
    if (i > 0) --i;
    else if (i < 0) i = count - 1;
  } else if (i < count - 1) {
    ++i;
  }
  if (i == FItemIndex) return;
  InternalSetItemIndex(i);
  SelectAll();
}

void TCustomDBComboBoxEh::InternalSetText(const String& AText) {
  if (FKeyItemsMode) {
    Integer i = FItems->IndexOf(AText);
    if (i < 0 || i >= FItemsCount) return;   // a text that is not an item changes nothing
    // Index and key are set before the text, so that code run by the text change finds a matching
    // pair. The index is set once more afterwards, in case that code moved it.
    FItemIndex = i;
    UpdateImageIndex();
    ListFollows();
    FKeyValue = Variant(FKeyItems->Strings(i));
    TCustomDBEditEh::InternalSetText(AText);
    FItemIndex = i;
    return;
  }
  TCustomDBEditEh::InternalSetText(AText);
  SyncItemIndex();
}

void TCustomDBComboBoxEh::InternalSetValue(const Variant& AValue) {
  if (!FKeyItemsMode) {
    TCustomDBEditEh::InternalSetValue(AValue);
    SyncItemIndex();
    return;
  }
  // The value is kept as given, whether or not an item matches. With keys "1", "2" and items
  // "One", "Two", the value 2 shows "Two", while 7 shows nothing and stays 7.
  FKeyValue = AValue;
  Integer i = -1;
  if (!AValue.IsNull() && !AValue.IsEmpty()) {
    i = FKeyItems->IndexOf(VarToStr(AValue));
    if (i >= FItemsCount) i = -1;
  }
  // A key missing from the key items shows nothing but stays the value.
  TCustomDBEditEh::InternalSetText(i >= 0 ? FItems->Strings(i) : String());
  FItemIndex = i;
  UpdateImageIndex();
  ListFollows();
}

Variant TCustomDBComboBoxEh::GetVariantValue() {
  return FKeyItemsMode ? FKeyValue : TCustomDBEditEh::GetVariantValue();
}

// For a bound combo the link receives text, and a Null key becomes an empty string through
// VarToStr.
void TCustomDBComboBoxEh::InternalUpdatePostData() {
  // An unbound key-items combo keeps its key itself, so that no key (Null)
  // stays Null instead of turning into an empty text.
  if (IsDataIndependent() && FKeyItemsMode) DataLink()->AssignValue(FKeyValue);
  else if (!IsDataIndependent() || FKeyItemsMode) DataLink()->SetText(VarToStr(GetVariantValue()));
  else DataLink()->SetText(EditText());
}

void TCustomDBComboBoxEh::DataChanged() {
  // The earlier flag is saved and put back, also after an exception, so that a load started within
  // another one does not end the outer one's loading state.
  bool old = FLoadingText;
  FLoadingText = true;
  try {
    TField* f = DataLink()->GetMainField();
    if (f) {
      if (f->Alignment() != Alignment()) Invalidate();
      SetMaskUnlessExplicit(f->EditMask());
      // The field's size becomes the limit only where none is set. The designer is left out, and
      // so is key mode, where the item texts may be longer than the field.
      if (!Designing() && (f->DataType() == ftString || f->DataType() == ftWideString) && MaxLength() == 0 &&
          !FKeyItemsMode)
        SetMaxLength(f->Size());
      // A focused, editable combo shows the raw text for editing, and otherwise the formatted one.
      // Key mode takes the raw text in both cases, because that is what the keys are compared
      // with.
      if ((FFocused && DataLink()->LinkCanModify()) || FKeyItemsMode) InternalSetValue(Variant(f->Text()));
      else SetEditText(f->DisplayText());
    } else if (DataLink()->DataIndependent()) {
      SetMaskUnlessExplicit("");
      if (FKeyItemsMode) InternalSetValue(DataLink()->IndependentValue());
      else SetEditText(VarToStr(DataLink()->IndependentValue()));
    } else {
      SetMaskUnlessExplicit("");
      SetEditText("");
    }
  } catch (...) {
    FLoadingText = old;
    throw;
  }
  FLoadingText = old;
  UpdateReadOnlyState();
  // Setting the text may have marked the edit as modified, but a value just loaded is no change by
  // the user.
  SetModified(false);
}

String TCustomDBComboBoxEh::GetDisplayText() {
  TField* f = DataLink()->GetMainField();
  // A painted copy stands for the current record, so the text comes from the field and not from
  // the edit. An unknown key gives an empty text.
  if (ControlState().Contains(csPaintCopy) && f) {
    String s;
    if (FKeyItemsMode) {
      Integer i = FKeyItems->IndexOf(f->Text());
      if (i >= 0 && i < FItems->Count()) s = FItems->Strings(i);
    } else {
      s = f->DisplayText();
    }
    // The edit window's own case conversion plays no part in a painted copy, so it is done by
    // hand.
    if (CharCase() == ecUpperCase) s = AnsiUpperCaseEh(s);
    else if (CharCase() == ecLowerCase) s = AnsiLowerCaseEh(s);
    return s;
  }
  return TCustomDBEditEh::GetDisplayText();
}

void TCustomDBComboBoxEh::UpdateData() {
  // Runs ahead of the base's write, so in free text a handler can still add the text to Items;
  // ItemsChanged then finds its index.
  if (OnNotInList && FItemIndex == -1) {
    bool recheck = false;
    OnNotInList(this, EditText(), recheck);
  }
  TCustomDBEditEh::UpdateData();
}

void TCustomDBComboBoxEh::UpdateImageIndex() {
  FItemImageIndex = -1;
  if (FItemIndex >= 0) {
    // The image has the item's own number unless the handler picks another, and -1 stands for no
    // selection. FItemIndex must therefore be set before this is called.
    FItemImageIndex = FItemIndex;
    if (OnGetItemImageIndex) OnGetItemImageIndex(this, FItemIndex, FItemImageIndex);
  }
  TCustomDBEditEh::UpdateImageIndex();
}

void TCustomDBComboBoxEh::Clear() {
  // Key mode clears by value, because InternalSetText ignores a text that is not an item, as an
  // empty one normally is not.
  if (FKeyItemsMode) SetValue(Variant::Null());
  else SetText("");
}

void TCustomDBComboBoxEh::Change() {
  TCustomDBEditEh::Change();
  // In key mode the index is left alone: two keys may share one text, and a search by text could
  // move the index away from FKeyValue.
  if (!FKeyItemsMode) SyncItemIndex();
}

// ---------------------------------------------------------------------------
// Searching

void TCustomDBComboBoxEh::SelectBackwards(Integer Start, Integer End) {
  // The anchor stays at End and the caret stands at Start, so the typed
  // part (before the caret) stays and the completion is selected.
  FSelAnchor = End;
  FSelCaret = Start;
  if (HandleAllocated()) SendMessageW(Handle(), EM_SETSEL, WPARAM(End), LPARAM(Start));
}

bool TCustomDBComboBoxEh::LocateItemText(const String& S, bool Partial) {
  Integer old = FItemIndex;
  if (!EditCanModify()) return false;
  try {
    GetItemsCount();
    size_t n = UnitLength(S);
    Integer found = -1;
    for (Integer i = 0; i < FItemsCount && found < 0; ++i) {
      String item = FItems->Strings(i);
      // The first match in list order wins. A partial search compares as many units as S has, so
      // an empty S matches the first item.
      if (AnsiCompareTextEh(Partial ? HeadUnits(item, n) : item, S) == 0) found = i;
    }
    // In key mode a miss keeps the present selection, since the edit cannot show a text outside
    // the items.
    if (found < 0) {
      if (!FKeyItemsMode) InternalSetItemIndex(-1);
    } else {
      InternalSetItemIndex(found);
      // Typing "Lo" with an item "London" selects from 6 back to 2. The "ndon" is selected, so the
      // next letter replaces it.
      SelectBackwards(Integer(n), Integer(UnitLength(EditText())));
    }
  } catch (...) {
    // When the change is refused by an exception, the earlier item is put back and the search
    // reports nothing new.
    InternalSetItemIndex(old);
    return false;
  }
  // Tells whether the index moved, not whether something was found: meeting the present item again
  // gives false.
  return FItemIndex != old;
}

bool TCustomDBComboBoxEh::IncrementalSearch(const String& S) {
  if (!(IsDataIndependent() || DataLink()->GetMainField()) || !EditCanModify()) return false;
  if (S == "\b") {
    // The selected tail grows backwards by one whole character.
    std::u16string text = Utf8ToUtf16(EditText());
    Integer len = Integer(text.size());
    Integer start = SelStart(), end = start + SelLength();
    // With all of the text selected there is no typed part to shorten, so backspace starts over
    // from the end: in "London" only the last letter is then selected.
    if (start == 0 && end == len) {
      Integer caret = len;
      if (caret > 0) --caret;
      if (caret > 0 && text[size_t(caret)] >= 0xDC00 && text[size_t(caret)] < 0xE000) --caret;
      SelectBackwards(caret, len);
    } else {
      // Nothing is deleted; the typed part just gets shorter. With "London" and the caret at 3 the
      // selection grows to 2 through 6, and the next letter is searched for after "Lo".
      Integer caret = start;
      if (caret > 0) --caret;
      // A unit from DC00 to DFFF is the second half of a surrogate pair, so one more step back
      // keeps the character whole.
      if (caret > 0 && text[size_t(caret)] >= 0xDC00 && text[size_t(caret)] < 0xE000) --caret;
      SelectBackwards(caret, end);
    }
    return false;
  }
  GetItemsCount();
  // Searches for the part before the caret plus the new character. In free text the character
  // already stands in the edit, and S is empty.
  return LocateItemText(HeadUnits(EditText(), size_t(SelStart())) + S, true);
}

// ---------------------------------------------------------------------------
// Keys and mouse

void TCustomDBComboBoxEh::KeyDown(Word& Key, TShiftState Shift) {
  TCustomDBEditEh::KeyDown(Key, Shift);
  if (Key == VK_UP || Key == VK_DOWN) {
    // In a word-wrapped edit the arrows move between lines, so they change the item only while the
    // whole text is selected.
    bool wholeText = SelStart() == 0 && SelLength() == Integer(UnitLength(EditText()));
    if (!ReadOnly() && !FListVisible && (!WordWrap() || wholeText) && EditCanModify()) {
      SelectNextItem(Key == VK_UP);
      Key = 0;
    }
  } else if (Key == VK_DELETE && FKeyItemsMode) {
    TField* f = DataLink()->GetMainField();
    // Delete sets the key to Null, which a required field could not take. The key is swallowed
    // either way, so the edit does not act on it.
    if ((IsDataIndependent() || (f && !f->Required())) && !ReadOnly() && EditCanModify()) {
      InternalSetValue(Variant::Null());
      DataLink()->SetModified(true);
      SetModified(true);
    }
    Key = 0;
  }
}

void TCustomDBComboBoxEh::KeyPress(char32_t& Key) {
  if (FListVisible && (Key == VK_RETURN || Key == VK_ESCAPE)) {
    CloseUp(Key == VK_RETURN);
    Key = 0;
    return;
  }
  // The list opens before the character is handled, so the search that follows already moves the
  // selection in the open list.
  if (Key >= 32 && FDropDownBox->AutoDrop() && !FListVisible) DropDown();
  TCustomDBEditEh::KeyPress(Key);
  // The base may have rejected the character by setting Key to 0. Free text needs nothing more
  // here, because its completion follows WM_CHAR in Dispatch.
  if (!FKeyItemsMode || Key == 0) return;
  if (Key == 8) {
    IncrementalSearch("\b");
    Key = 0;
  } else if (Key >= 32) {
    String typed = GetTypedText();
    IncrementalSearch(typed.empty() ? Utf8Encode(Key) : typed);
    Key = 0;
  }
}

void TCustomDBComboBoxEh::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (FKeyItemsMode && Button == mbLeft && !GetButtonsRect().Contains({X, Y}) && IsDataLinkUsable() &&
      !FListVisible && !Shift.Contains(ssDouble)) {
    if (CanFocus()) SetFocus();
    // Set before the list opens, because the Click that follows this same press would otherwise
    // close it again.
    FDropDownClick = true;
    DropDown();
  }
  TCustomDBEditEh::MouseDown(Button, Shift, X, Y);
}

void TCustomDBComboBoxEh::Click() {
  if (FListVisible && !FDropDownClick) CloseUp(false);
  FDropDownClick = false;
  TCustomDBEditEh::Click();
}

void TCustomDBComboBoxEh::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (ForwardDragToList(this, X, Y)) return;
  TCustomDBEditEh::MouseMove(Shift, X, Y);
}

bool TCustomDBComboBoxEh::ForwardDragToList(TControl* Sender, Integer X, Integer Y) {
  if (!FListVisible || !FPopupListbox || !FPopupListbox->HandleAllocated() || !Sender) return false;
  bool captured = GetCaptureControl() == Sender ||
                  (dynamic_cast<TWinControl*>(Sender) && GetCapture() == static_cast<TWinControl*>(Sender)->Handle());
  // Only a control that holds the mouse capture is being dragged from; mere movement over the edit
  // must not press on the list.
  if (!captured) return false;
  TPoint p = FPopupListbox->ScreenToClient(Sender->ClientToScreen({X, Y}));
  if (!FPopupListbox->ClientRect().Contains(p)) return false;
  // The sender has to give up the capture first. The list then gets a press of its own at the same
  // spot, in its own coordinates, and carries on the drag.
  Sender->Perform(WM_CANCELMODE);
  SendMessageW(FPopupListbox->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.X, p.Y));
  return true;
}

void TCustomDBComboBoxEh::EditButtonMouseMove(TObject* Sender, TShiftState Shift, Integer X, Integer Y) {
  if (Sender == MainButtonControl()) ForwardDragToList(MainButtonControl(), X, Y);
  TCustomDBEditEh::EditButtonMouseMove(Sender, Shift, X, Y);
}

bool TCustomDBComboBoxEh::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  if (TCustomDBEditEh::DoMouseWheelDown(Shift, MousePos)) return true;
  // Returning false leaves the wheel free for others, for instance a scrolling parent, when the
  // combo cannot change.
  if (!Shift.Empty() || ReadOnly() || !DataLink()->StartEdit()) return false;
  SelectNextItem(false);
  return true;
}

bool TCustomDBComboBoxEh::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  if (TCustomDBEditEh::DoMouseWheelUp(Shift, MousePos)) return true;
  if (!Shift.Empty() || ReadOnly() || !DataLink()->StartEdit()) return false;
  SelectNextItem(true);
  return true;
}

void TCustomDBComboBoxEh::EditButtonDefaultAction(bool Down) {
  if (EditButton()->Style() == ebsUpDownEh) {
    if (EditCanModify()) SelectNextItem(!Down);
    return;
  }
  TCustomDBEditEh::EditButtonDefaultAction(Down);
}

// ---------------------------------------------------------------------------
// The drop-down list

TPopupListboxEh* TCustomDBComboBoxEh::GetPopupListbox() {
  if (!FPopupListbox) {
    FPopupListbox = new TPopupListboxEh(this);
    // Hidden before it gets a parent, so that it does not show up inside the control.
    FPopupListbox->SetVisible(false);
    FPopupListbox->SetCtl3D(true);
    FPopupListbox->SetParent(this);
    FPopupListbox->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, Integer x, Integer y) {
      ListMouseUp(s, b, sh, x, y);
    };
    FPopupListbox->OnGetImageIndex = [this](TObject*, Integer Index, Integer& ImageIndex) {
      if (OnGetItemImageIndex) OnGetItemImageIndex(this, Index, ImageIndex);
    };
  }
  return FPopupListbox;
}

Integer TCustomDBComboBoxEh::CalcItemsWidth() {
  TControlCanvas* canvas = GetPaintCanvas();
  canvas->Font()->Assign(Font());
  Integer widest = 0;
  for (Integer i = 0; i < FItemsCount; ++i) widest = std::max(widest, canvas->TextWidth(FItems->Strings(i)));
  // A widest text of 80 with images 16 wide gives 80 + 5 + 16 + 4 = 105.
  Integer w = widest + 5;
  if (Images()) w += Images()->Width() + 4;
  return w;
}

void TCustomDBComboBoxEh::DropDown() {
  if (FListVisible) return;
  TCustomDBEditEh::DropDown();
  // Raised before the items are counted and copied, so the handler can still fill or change them.
  if (OnDropDown) OnDropDown(this);
  GetItemsCount();
  TPopupListboxEh* lb = GetPopupListbox();
  lb->SetColor(Color());
  lb->SetFont(Font());
  lb->SetImageList(Images());
  Integer itemHeight = lb->GetFontTextHeight();
  if (Images() && EditImage()->UseImageHeight() && itemHeight <= Images()->Height()) itemHeight = Images()->Height();
  lb->SetItemHeight(itemHeight);
  TStrings* items = lb->Items();
  items->BeginUpdate();
  items->Clear();
  for (Integer i = 0; i < FItemsCount; ++i) items->Add(FItems->Strings(i));
  items->EndUpdate();
  // The handle must exist before the index is set and before the difference between outer and
  // client width is taken.
  lb->HandleNeeded();
  lb->SetItemIndex(FItemIndex);
  Integer width = FDropDownBox->Width() == -1 ? CalcItemsWidth() + (lb->Width() - lb->ClientWidth())
                  : FDropDownBox->Width() > 0 ? FDropDownBox->Width()
                                              : Width();
  lb->SetWidth(std::max(width, Width()));
  // Three items with Rows at 7 give three rows, and an empty list still gets one.
  lb->SetRowCount(std::min(FDropDownBox->Rows(), std::max(FItemsCount, 1)));
  Integer align = FDropDownBox->Align();
  if (UseRightToLeftAlignment() && align != daCenter) align = align == daLeft ? daRight : daLeft;
  TPoint p = FitDropDownToControlEh(this, lb, align);
  // SWP_NOACTIVATE shows the list while the focus stays in the edit, which passes the navigation
  // keys on in WndProc.
  SetWindowPos(lb->Handle(), HWND_TOP, p.X, p.Y, lb->Width(), lb->Height(), SWP_NOACTIVATE | SWP_SHOWWINDOW);
  lb->SizeGrip()->SetGripVisible(FDropDownBox->Sizable());
  FListVisible = true;
  FDroppedDown = true;
  // The sizing above may have counted as a change. Without this reset CloseUp would store it as
  // the user's resizing.
  lb->SetSizeChanged(false);
}

void TCustomDBComboBoxEh::CloseUp(bool Accept) {
  if (!FListVisible || !FPopupListbox) return;
  if (HWND cap = GetCapture()) SendMessageW(cap, WM_CANCELMODE, 0, 0);
  TPopupListboxEh* lb = FPopupListbox;
  // Asked before the list is hidden, since a hidden window no longer holds the focus and the edit
  // could not tell that it should take it back.
  bool hadFocus = lb->HandleAllocated() && FocusedWindow() == lb->Handle();
  if (lb->HandleAllocated()) ShowWindow(lb->Handle(), SW_HIDE);
  if (lb->SizeChanged()) {
    // The user's resizing is kept for the next opening.
    FDropDownBox->SetRows(lb->RowCount());
    FDropDownBox->SetWidth(lb->Width());
  }
  if (hadFocus) SetFocus();
  FListVisible = false;
  TCustomDBEditEh::CloseUp(Accept);
  FDroppedDown = false;
  // OnListSelection still sees the old value, while OnCloseUp below sees the one taken over.
  if (OnListSelection) OnListSelection(this, Accept);
  if (Accept && !ReadOnly() && DataLink()->StartEdit()) {
    InternalSetItemIndex(lb->ItemIndex());
    if (Focused()) SelectAll();
  }
  if (OnCloseUp) OnCloseUp(this, Accept);
}

void TCustomDBComboBoxEh::ListMouseUp(TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
  if (Button != mbLeft || !FPopupListbox) return;
  // Letting the button go outside the client area closes the list without taking the item.
  CloseUp(FPopupListbox->ClientRect().Contains({X, Y}));
}

// ---------------------------------------------------------------------------
// Messages

void TCustomDBComboBoxEh::WndProc(TMessage& Message) {
  if (FListVisible && FPopupListbox && FPopupListbox->HandleAllocated() &&
      (Message.Msg == WM_KEYDOWN || Message.Msg == WM_SYSKEYDOWN)) {
    Word key = Word(Message.WParam);
    TShiftState shift = KeyboardStateToShiftState();
    TEditButtonControlEh* control = nullptr;
    bool ctrl = shift.Contains(ssCtrl);
    // The edit keeps the focus while the list is open, so navigation keys are passed on to it,
    // unless a button has the key as its shortcut. Plain Home and End stay with the caret and need
    // Ctrl to reach the list.
    if (!FindButtonByShortCut(::ShortCut(key, shift), control) &&
        (key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN ||
         (ctrl && (key == VK_HOME || key == VK_END)))) {
      SendMessageW(FPopupListbox->Handle(), WM_KEYDOWN, Message.WParam, Message.LParam);
      return;
    }
  }
  TCustomDBEditEh::WndProc(Message);
}

void TCustomDBComboBoxEh::DefaultHandler(TMessage& Message) {
  if (FKeyItemsMode && Message.Msg >= WM_LBUTTONDOWN && Message.Msg <= WM_MBUTTONDBLCLK) {
    // No caret placing or text selection in a list of fixed texts.
    if (Message.Msg == WM_RBUTTONUP && HandleAllocated()) {
      // Swallowing the mouse messages also stops the edit from raising its context menu, so that
      // is sent by hand, in screen coordinates.
      TPoint p = ClientToScreen({Message.XPos(), Message.YPos()});
      SendMessageW(Handle(), WM_CONTEXTMENU, WPARAM(Handle()), MAKELPARAM(p.X, p.Y));
    }
    return;
  }
  TCustomDBEditEh::DefaultHandler(Message);
}

void TCustomDBComboBoxEh::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CHAR: {
      // Taken before the base runs, which may change the message. Afterwards the character stands
      // in the edit and the text can be searched.
      char32_t ch = char32_t(Message.WParam);
      TCustomDBEditEh::Dispatch(Message);
      if (FKeyItemsMode || ch == 0 || ch == U'.' || GetKeyState(VK_CONTROL) < 0 || !HandleAllocated()) return;
      // Free text: typing at the end completes from the items; an edit
      // inside the text selects an item only when the whole text is one.
      Integer len = Integer(UnitLength(EditText()));
      // Backspace is left out, or completion would undo it: shortening "Lon" to "Lo" would bring
      // "London" straight back.
      if (SelStart() == len && SelLength() == 0 && ch != 8) {
        IncrementalSearch("");
      } else {
        Integer caret = SelStart();
        if (LocateItemText(EditText(), false)) SelectBackwards(caret, Integer(UnitLength(EditText())));
      }
      return;
    }
    case WM_PASTE:
      if (FKeyItemsMode) {
        // Pasting in key mode inserts nothing; the clipboard text is used as the beginning of an
        // item to look for.
        if (Clipboard()->HasFormat(CF_UNICODETEXT) || Clipboard()->HasFormat(CF_TEXT))
          LocateItemText(Clipboard()->AsText(), true);
        return;
      }
      break;
    case WM_SETCURSOR:
      if (FKeyItemsMode) {
        ::SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
        Message.Result = 1;
        return;
      }
      break;
    case WM_KILLFOCUS: {
      // WParam names the window receiving the focus. The list stays open when that window is the
      // list itself.
      HWND to = reinterpret_cast<HWND>(Message.WParam);
      if (FListVisible && FPopupListbox && !(FPopupListbox->HandleAllocated() && to == FPopupListbox->Handle()))
        CloseUp(false);
      break;
    }
    case CM_CANCELMODE: {
      TCustomDBEditEh::Dispatch(Message);
      auto* sender = reinterpret_cast<TControl*>(Message.LParam);
      auto* win = dynamic_cast<TWinControl*>(sender);
      // A press in the combo, in its list or in a window belonging to the list leaves it open; one
      // elsewhere closes it without taking the item.
      bool own = sender == this || sender == FPopupListbox ||
                 (win && win->HandleAllocated() && IsOwnWindow(win->Handle(), {FPopupListbox}));
      if (FListVisible && !own) CloseUp(false);
      return;
    }
    case CM_WANTSPECIALKEY:
      // Claims both keys before the form's default and cancel buttons can have them, so that they
      // reach KeyPress and close the list.
      if (FListVisible && (Message.WParam == VK_RETURN || Message.WParam == VK_ESCAPE)) {
        Message.Result = 1;
        return;
      }
      break;
    case CM_MOUSEWHEEL:
      if (FListVisible && FPopupListbox) {
        // An open list gets the wheel first, and only what it leaves unhandled goes on to the
        // base.
        if (FPopupListbox->Perform(Message.Msg, Message.WParam, Message.LParam) != 0) {
          Message.Result = 1;
          return;
        }
      }
      break;
  }
  TCustomDBEditEh::Dispatch(Message);
}
